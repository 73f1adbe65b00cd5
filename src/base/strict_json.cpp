/*
 * Parses JSON text under stricter rules than the library's and reads fields out of the result with
 * errors as text. parse_strict_json feeds the library's event parser into StrictSax, which passes
 * events on to a DOM builder and stops on a repeated key. record_members then turns an object or
 * an array into one list of pointers in the order of the names, and the field functions check one
 * such pointer each, where null stands for a missing member. json_quote goes the other way and
 * writes a string.
 */
#include "base/strict_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace vantorel {
namespace {

// The DOM builder, with an eye on the top-level object's keys.
class StrictSax {
public:
    // The false turns off exceptions in the DOM builder, so failures travel as return values.
    StrictSax(Json& root, std::initializer_list<std::string_view> unique_keys)
        : dom_(root, false), unique_keys_(unique_keys) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const std::string& s) { return dom_.number_float(v, s); }
    bool string(std::string& v) { return dom_.string(v); }
    bool binary(Json::binary_t& v) { return dom_.binary(v); }
    bool start_object(std::size_t n) {
        if (depth_++ == 0) top_object_ = true;
        return dom_.start_object(n);
    }
    bool key(std::string& k) {
        // Depth 1 means directly inside the top-level object. In {"a":{"a":1}} the inner key
        // arrives at depth 2 and is not a repeat. The insert comes last, so just listed keys are
        // remembered, and it fails on the second sight of one.
        if (depth_ == 1 && top_object_ &&
            std::find(unique_keys_.begin(), unique_keys_.end(), k) != unique_keys_.end() && !seen_.insert(k).second) {
            error_ = fmt::format("duplicate field `{}`", k);
            // Returning false makes the parser stop at once, with error_ as set here.
            return false;
        }
        return dom_.key(k);
    }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) {
        // Arrays count as a level too, so the keys of an object inside a top-level array are never
        // seen at depth 1.
        ++depth_;
        return dom_.start_array(n);
    }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    // Handled here and not passed to the DOM builder, so that the message is kept for the caller.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        std::string_view what = ex.what();
        // Keep the reader's own words ("parse error at line L, column C: ...").
        if (auto close = what.find("] "); what.starts_with("[json.exception") && close != std::string_view::npos)
            what.remove_prefix(close + 2);
        error_ = what;
        return false;
    }

    const std::string& error() const { return error_; }

private:
    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    // A view of the caller's list that owns nothing, so the object must not outlive the call that
    // received the list.
    std::initializer_list<std::string_view> unique_keys_;
    std::set<std::string, std::less<>> seen_;
    int depth_ = 0;
    bool top_object_ = false;
    std::string error_;
};

}  // namespace

std::expected<Json, std::string> parse_strict_json(std::string_view text,
                                                   std::initializer_list<std::string_view> unique_keys) {
    // The library would skip a byte-order mark silently.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::unexpected(std::string("byte-order mark is not allowed at line 1, column 1"));
    Json root;
    StrictSax sax(root, unique_keys);
    // The final true demands the end of input after the value, so "{} x" fails.
    bool ok = Json::sax_parse(text, &sax, nlohmann::detail::input_format_t::json, true);
    if (!ok) return std::unexpected(sax.error().empty() ? std::string("invalid JSON") : sax.error());
    return root;
}

// The pointers lead into value, which must outlive the result and stay unchanged while they are in
// use.
std::expected<std::vector<const Json*>, std::string> record_members(const Json& value,
                                                                    std::initializer_list<std::string_view> names,
                                                                    std::string_view record) {
    std::vector<const Json*> out;
    if (value.is_object()) {
        for (auto name : names) {
            auto it = value.find(name);
            // A missing name still takes its place as null, so entry i belongs to names[i] in both
            // forms.
            out.push_back(it == value.end() ? nullptr : &*it);
        }
        return out;
    }
    if (value.is_array()) {
        // In an array only the position tells which field a value is, so two values for three
        // names are refused instead of being padded.
        if (value.size() != names.size())
            return std::unexpected(
                fmt::format("invalid length {}, expected {} with {} elements", value.size(), record, names.size()));
        for (const auto& v : value) out.push_back(&v);
        return out;
    }
    return std::unexpected(fmt::format("invalid type: {}, expected {}", value.type_name(), record));
}

std::expected<std::string, std::string> string_field(const Json* v, std::string_view what) {
    if (!v) return std::unexpected(fmt::format("missing field `{}`", what));
    if (!v->is_string()) return std::unexpected(fmt::format("invalid type: {} for `{}`, expected a string", v->type_name(), what));
    return v->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_string_field(const Json* v) {
    // A missing member and an explicit null both succeed with an empty optional; only another type
    // is an error.
    if (!v || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return std::unexpected(fmt::format("invalid type: {}, expected a string or null", v->type_name()));
    return std::optional<std::string>(v->get<std::string>());
}

std::expected<std::uint64_t, std::string> unsigned_field(const Json* v, std::string_view what, std::uint64_t max,
                                                         std::string_view type_name) {
    if (!v) return std::unexpected(fmt::format("missing field `{}`", what));
    // The reader keeps "-0" and every negative number apart from unsigned ones.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() <= max) return v->get<std::uint64_t>();
    // Reached by whole numbers that are negative or too large. With a max of 255, 256 and -1 are
    // invalid values, while 1.5 and "7" fall through to the invalid type text.
    if (v->is_number_integer() || v->is_number_unsigned())
        return std::unexpected(fmt::format("invalid value: {} for `{}`, expected {}", v->dump(), what, type_name));
    return std::unexpected(fmt::format("invalid type: {} {} for `{}`, expected {}", v->type_name(),
                                       to_wire(*v), what, type_name));
}

std::string json_quote(std::string_view text) {
    std::string out;
    // Room for the text and its two quotes; escapes make the string grow beyond this.
    out.reserve(text.size() + 2);
    out += '"';
    for (char ch : text) {
        // Where char is signed, the bytes of multi-byte UTF-8 characters would be negative and
        // pass the test for control characters below.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) out += fmt::format("\\u{:04x}", c);
                else out += ch;
        }
    }
    out += '"';
    return out;
}

}  // namespace vantorel
