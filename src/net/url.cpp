/*
 * Splits the text of an http or https address into parts, brings each into one spelling and joins
 * them again for sending. parse_http_url works on a cleaned copy: scheme, then authority
 * (userinfo, host, port), then query and path, with the fragment cut off. Userinfo, path and query
 * go through append_encoded, each with its own set of bytes to escape, while parse_host decodes
 * the host first and then checks it. The parts are views into the local copy until they are
 * written into owned strings, so the result does not depend on the input's lifetime.
 */
#include "net/url.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <vector>

namespace vantorel::url {
namespace {

// Plain ASCII ranges, so the current locale cannot change what counts as a letter in a scheme.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_c0_or_nonascii(unsigned char c) { return c < 0x20 || c >= 0x7F; }

// '%' is in none of the three sets, so an escape already present passes through: "a%20b" does not
// turn into "a%2520b".
bool in_query_set(unsigned char c) {
    return is_c0_or_nonascii(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
}
bool in_path_set(unsigned char c) {
    return is_c0_or_nonascii(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' ||
           c == '`' || c == '{' || c == '}';
}
// ':' and '@' must be escaped here, since a literal one would move the border between user,
// password and host when the serialized text is parsed again.
bool in_userinfo_set(unsigned char c) {
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' ||
           c == '\\' || c == ']' || c == '^' || c == '|';
}

template <typename Pred>
void append_encoded(std::string& out, std::string_view text, Pred in_set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The unsigned type keeps the table index in range: 0xC3 shifts to 12 and masks to 3, giving
    // "%C3", where a signed char could go negative.
    for (unsigned char c : text) {
        if (in_set(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
}

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    c = to_lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decodes once, left to right, and copies a malformed or cut-off escape unchanged. "%2541" gives
// "%41", which is not decoded again; parse_host then refuses the '%' that is left.
std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool is_single_dot(std::string_view seg) {
    return seg == "." || seg == "%2e" || seg == "%2E";
}
// Lower-casing first lets four spellings cover each mix of case, such as "%2e%2E". Only a whole
// segment counts, so "..." stays an ordinary name.
bool is_double_dot(std::string_view seg) {
    std::string lower;
    for (char c : seg) lower += to_lower(c);
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Decimal dotted IPv4 with one to four parts, as a browser reads "127.1".
std::optional<std::string> parse_ipv4(std::string_view host, bool& failed) {
    // A nullopt with failed unset means a name the caller may keep; with failed set it means a
    // broken address that must be refused.
    failed = false;
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // One trailing dot is dropped, so "127.0.0.1." still has four parts.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
    auto numeric = [](std::string_view p) {
        if (p.empty()) return false;
        for (char c : p)
            if (!is_digit(c)) return false;
        return true;
    };
    // The last part alone decides: "1.example" is a name, while "example.1" is taken for an
    // address and fails below.
    if (!numeric(parts.back())) return std::nullopt;  // a domain name
    if (parts.size() > 4) {
        failed = true;
        return std::nullopt;
    }
    std::vector<std::uint64_t> nums;
    for (auto p : parts) {
        std::uint64_t n = 0;
        auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), n);
        // An empty middle part, as in "1..2", fails the digit test; a number too large for 64 bits
        // is reported through ec.
        if (!numeric(p) || ec != std::errc() || ptr != p.data() + p.size()) {
            failed = true;
            return std::nullopt;
        }
        nums.push_back(n);
    }
    for (std::size_t i = 0; i + 1 < nums.size(); ++i)
        if (nums[i] > 255) {
            failed = true;
            return std::nullopt;
        }
    // The last part fills all bytes the earlier ones leave: with two parts it must be below 1 <<
    // 24, with four below 256. A single part gives 1 << 32, which needs the 64-bit type.
    std::uint64_t limit = std::uint64_t{1} << (8 * (5 - nums.size()));
    if (nums.back() >= limit) {
        failed = true;
        return std::nullopt;
    }
    std::uint64_t value = nums.back();
    // "127.1" becomes (127 << 24) + 1, printed as 127.0.0.1.
    for (std::size_t i = 0; i + 1 < nums.size(); ++i) value += nums[i] << (8 * (3 - i));
    return fmt::format("{}.{}.{}.{}", (value >> 24) & 255, (value >> 16) & 255, (value >> 8) & 255, value & 255);
}

std::optional<std::string> parse_host(std::string_view raw) {
    if (raw.empty()) return std::nullopt;
    if (raw.front() == '[') {
        // The size check refuses "[]", which has nothing between the brackets.
        if (raw.back() != ']' || raw.size() < 3) return std::nullopt;
        std::string out = "[";
        for (char c : raw.substr(1, raw.size() - 2)) {
            if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return std::nullopt;
            out += to_lower(c);
        }
        return out + "]";
    }
    // Decoding comes before the checks, so "%2F" is refused as '/' and "%41" ends up as 'a'.
    std::string host = percent_decode(raw);
    std::string lower;
    for (unsigned char c : host) {
        // Names outside ASCII would need IDNA; they are refused rather than guessed at.
        if (c <= 0x20 || c >= 0x7F) return std::nullopt;
        static constexpr std::string_view kForbidden = "#%/:<>?@[\\]^|";
        if (kForbidden.find(static_cast<char>(c)) != std::string_view::npos) return std::nullopt;
        lower += to_lower(static_cast<char>(c));
    }
    if (lower.empty()) return std::nullopt;
    bool failed = false;
    if (auto v4 = parse_ipv4(lower, failed)) return v4;
    if (failed) return std::nullopt;
    return lower;
}

}  // namespace

std::string HttpUrl::origin() const {
    std::string out = scheme + "://" + host;
    if (port) out += fmt::format(":{}", *port);
    return out;
}

std::string HttpUrl::serialize() const {
    std::string out = scheme + "://";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    if (port) out += fmt::format(":{}", *port);
    out += path;
    if (query) out += "?" + *query;
    return out;
}

std::expected<HttpUrl, UrlError> parse_http_url(std::string_view text) {
    // Leading and trailing C0 controls and blanks go; tabs and line breaks go everywhere.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    std::string input;
    for (char c : text)
        if (c != '\t' && c != '\n' && c != '\r') input += c;

    std::size_t colon = input.find(':');
    if (colon == std::string::npos || colon == 0 || !is_alpha(input[0])) return std::unexpected(UrlError{});
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = input[i];
        if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) return std::unexpected(UrlError{});
        scheme += to_lower(c);
    }
    // rest points into input, which must not be changed from here on.
    std::string_view rest = std::string_view(input).substr(colon + 1);
    // The first colon ends the scheme, so "localhost:8080" has the scheme "localhost" and is
    // returned in the error's parsed field.
    if (scheme != "http" && scheme != "https") {
        // Parses, but is not something the client may send.
        return std::unexpected(UrlError{scheme + ":" + std::string(rest)});
    }

    HttpUrl url;
    url.scheme = scheme;
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);

    std::size_t auth_end = rest.find_first_of("/\\?#");
    std::string_view authority = rest.substr(0, auth_end);
    rest = auth_end == std::string_view::npos ? std::string_view{} : rest.substr(auth_end);

    // The last '@' ends the userinfo; in "a@b@h" the host is "h" and the earlier '@' is written as
    // "%40".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view info = authority.substr(0, at);
        // Only the first ':' separates user from password. Later ones belong to the password and
        // become "%3A".
        std::size_t sep = info.find(':');
        append_encoded(url.userinfo, info.substr(0, sep), in_userinfo_set);
        if (sep != std::string_view::npos) {
            url.userinfo += ':';
            append_encoded(url.userinfo, info.substr(sep + 1), in_userinfo_set);
        }
        authority = authority.substr(at + 1);
    }
    std::string_view host_text = authority;
    std::string_view port_text;
    std::size_t port_colon = authority.rfind(':');
    // A colon with a ']' after it lies inside an IPv6 address: "[::1]" has no port, "[::1]:8" has
    // port 8.
    if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
        host_text = authority.substr(0, port_colon);
        port_text = authority.substr(port_colon + 1);
    }
    auto host = parse_host(host_text);
    if (!host) return std::unexpected(UrlError{});
    url.host = *host;
    if (!port_text.empty()) {
        int port = 0;
        for (char c : port_text) {
            if (!is_digit(c)) return std::unexpected(UrlError{});
            port = port * 10 + (c - '0');
            // Checked after each digit, so port stays small enough for the next multiplication not
            // to overflow an int.
            if (port > 65535) return std::unexpected(UrlError{});
        }
        int default_port = scheme == "http" ? 80 : 443;
        if (port != default_port) url.port = port;
    }

    // The fragment goes first, since a '?' behind '#' does not start a query: "/a#b?c" is just the
    // path "/a".
    std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::size_t qmark = rest.find('?');
    std::string_view path_text = rest.substr(0, qmark);
    if (qmark != std::string_view::npos) {
        url.query.emplace();
        append_encoded(*url.query, rest.substr(qmark + 1), in_query_set);
    }

    std::vector<std::string> segments;
    if (!path_text.empty()) {
        path_text.remove_prefix(1);  // the leading separator
        std::size_t start = 0;
        while (true) {
            std::size_t sep = path_text.find_first_of("/\\", start);
            std::string_view seg = path_text.substr(start, sep == std::string_view::npos ? sep : sep - start);
            bool last = sep == std::string_view::npos;
            if (is_double_dot(seg)) {
                // At the top there is nothing to remove, so extra ".." segments are dropped.
                if (!segments.empty()) segments.pop_back();
                // The empty segment keeps the trailing slash: "/a/b/.." becomes "/a/", not "/a".
                if (last) segments.emplace_back();
            } else if (is_single_dot(seg)) {
                if (last) segments.emplace_back();
            } else {
                std::string enc;
                append_encoded(enc, seg, in_path_set);
                segments.push_back(std::move(enc));
            }
            if (last) break;
            start = sep + 1;
        }
    }
    url.path.clear();
    for (const auto& s : segments) url.path += "/" + s;
    if (url.path.empty()) url.path = "/";
    return url;
}

std::string percent_encode_component(std::string_view value) {
    std::string out;
    // Unlike the URL sets, this one escapes '%' too, so the value must be raw text; encoding it
    // twice gives "%2520" for a space.
    append_encoded(out, value, [](unsigned char c) {
        return !(is_alpha(static_cast<char>(c)) || is_digit(static_cast<char>(c)) || c == '-' || c == '.' ||
                 c == '_' || c == '~');
    });
    return out;
}

}  // namespace vantorel::url
