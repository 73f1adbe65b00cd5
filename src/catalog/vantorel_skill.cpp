/*
 * Converts skill records between JSON and the typed struct, singly or as lists, and reports a
 * rejection as text instead of throwing. Text is parsed first, with a watch for repeated members,
 * and then takes the same path as an already parsed value. That path walks one fixed table of
 * names, whose positions choose the rule for each member. Reading stops at the first member that
 * fails, in table order and not in the order of the input.
 */
#include "catalog/vantorel_skill.h"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <set>

#include "base/json_mismatch.h"

namespace vantorel {
namespace {

// Positions matter: the cases in read_field, the range in is_optional and the array form all count
// by them. A change here must be matched there, in skill_to_json and in the count written into the
// length message.
constexpr std::array<std::string_view, 10> kFields = {
    "id", "name", "slug", "description", "author", "category", "simple_score", "simple_rating", "github_stars",
    "repo_url"};

std::string invalid_type(const Json& v, std::string_view expected) { return invalid_type_text(v, expected); }

using Field = std::expected<void, std::string>;

// Reads one member into its field, by the field's rule.
Field read_field(VantorelSkill& s, std::size_t index, const Json& v) {
    // Required strings go through here, so null is refused like any other non-string.
    auto text = [&](std::string& out) -> Field {
        if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
        out = v.get<std::string>();
        return {};
    };
    switch (index) {
        case 0: return text(s.id);
        case 1: return text(s.name);
        case 2: return text(s.slug);
        case 3: return text(s.description);
        case 4: return text(s.author);
        case 5: return text(s.category);
        case 6:
            // Null leaves the optional empty, the same result as an absent member. Integers are
            // accepted too: 4 becomes 4.0.
            if (v.is_null()) s.simple_score.reset();
            else if (v.is_number()) s.simple_score = v.get<double>();
            else return std::unexpected(invalid_type(v, "f64"));
            return {};
        case 7:
            if (v.is_null()) s.simple_rating.reset();
            else if (v.is_string()) s.simple_rating = v.get<std::string>();
            else return std::unexpected(invalid_type(v, "a string"));
            return {};
        case 8:
            if (v.is_null()) {
                s.github_stars.reset();
            } else if (v.is_number_unsigned()) {
                // This branch comes first because is_number_integer is also true for unsigned
                // values. Read as signed, 18446744073709551615 would turn into -1 and pass the
                // range check below.
                auto n = v.get<std::uint64_t>();
                if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                    return std::unexpected(invalid_value_text(v, "i32"));
                s.github_stars = static_cast<std::int32_t>(n);
            } else if (v.is_number_integer()) {
                auto n = v.get<std::int64_t>();
                if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
                    return std::unexpected(invalid_value_text(v, "i32"));
                s.github_stars = static_cast<std::int32_t>(n);
            } else {
                // Fractional notation lands here even for whole values, so 12.0 is a wrong type
                // and not 12 stars.
                return std::unexpected(invalid_type(v, "i32"));
            }
            return {};
        default: return text(s.repo_url);
    }
}

bool is_optional(std::size_t index) { return index >= 6 && index <= 8; }

}  // namespace

std::expected<VantorelSkill, std::string> skill_from_json(const Json& value) {
    VantorelSkill skill;
    if (value.is_array()) {
        // The array form has no names, so nothing can be left out: an absent optional must be
        // written as null to keep later elements in place.
        if (value.size() != kFields.size())
            return std::unexpected(
                fmt::format("invalid length {}, expected struct VantorelSkill with 10 elements", value.size()));
        for (std::size_t i = 0; i < kFields.size(); ++i)
            if (auto ok = read_field(skill, i, value[i]); !ok) return std::unexpected(ok.error());
        return skill;
    }
    if (!value.is_object()) return std::unexpected(invalid_type(value, "struct VantorelSkill"));
    // Looping over the known names, not the input's members, is what ignores unknown ones. If slug
    // is missing and github_stars is bad, the error names slug, which comes earlier.
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        auto it = value.find(kFields[i]);
        if (it == value.end()) {
            if (is_optional(i)) continue;
            return std::unexpected(fmt::format("missing field `{}`", kFields[i]));
        }
        if (auto ok = read_field(skill, i, *it); !ok) return std::unexpected(ok.error());
    }
    return skill;
}

std::expected<VantorelSkill, std::string> skill_from_text(std::string_view text) {
    // Holds the first repeated name only; later repeats do not replace it.
    std::string duplicate;
    std::set<std::string> seen;
    // Members of the record itself must not repeat; names it does not know are ignored anyway.
    auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        // Depth 1 is a key of the outermost object. Keys of nested objects arrive with a larger
        // depth and may share a name with a field.
        if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
            const auto& key = parsed.get_ref<const std::string&>();
            bool known = std::find(kFields.begin(), kFields.end(), key) != kFields.end();
            if (known && !seen.insert(key).second && duplicate.empty()) duplicate = key;
        }
        return true;
    };
    Json value;
    try {
        value = Json::parse(text.begin(), text.end(), watch, true);
    } catch (const Json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    // Checked only after a complete parse, so a syntax error wins over a repeat, and a repeat wins
    // over a missing or mistyped field.
    if (!duplicate.empty()) return std::unexpected(fmt::format("duplicate field `{}`", duplicate));
    return skill_from_json(value);
}

Json skill_to_json(const VantorelSkill& s) {
    // Members are written in the order they are assigned here.
    Json out = Json::object();
    out["id"] = s.id;
    out["name"] = s.name;
    out["slug"] = s.slug;
    out["description"] = s.description;
    out["author"] = s.author;
    out["category"] = s.category;
    out["simple_score"] = s.simple_score ? Json(*s.simple_score) : Json(nullptr);
    out["simple_rating"] = s.simple_rating ? Json(*s.simple_rating) : Json(nullptr);
    out["github_stars"] = s.github_stars ? Json(*s.github_stars) : Json(nullptr);
    out["repo_url"] = s.repo_url;
    return out;
}

std::expected<std::vector<VantorelSkill>, std::string> skills_from_json(const Json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<VantorelSkill> out;
    out.reserve(value.size());
    for (const auto& e : value) {
        // The error is passed on as it is, without the element's position in the list.
        auto skill = skill_from_json(e);
        if (!skill) return std::unexpected(skill.error());
        out.push_back(std::move(*skill));
    }
    return out;
}

Json skills_to_json(const std::vector<VantorelSkill>& skills) {
    // Starting from an explicit array makes an empty list come out as [] and not null.
    Json out = Json::array();
    for (const auto& s : skills) out.push_back(skill_to_json(s));
    return out;
}

}  // namespace vantorel
