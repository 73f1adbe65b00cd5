#pragma once
// Request addresses: the subset of the WHATWG URL rules that http(s) requests need,
// and percent-encoding of values placed in a path or query.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::url {

struct HttpUrl {
    std::string scheme;    // "http" or "https"
    std::string userinfo;  // "user:pass" or empty
    std::string host;      // lower-case; IPv6 kept in brackets
    std::optional<int> port;  // none when absent or the scheme's default
    std::string path;      // starts with "/"; dot segments resolved
    std::optional<std::string> query;  // without "?"; the fragment is never kept

    std::string origin() const;      // scheme://host[:port]
    std::string serialize() const;   // what is sent
};

struct UrlError {
    // Set when the text parsed as a URL but cannot be requested (scheme not http or https).
    std::optional<std::string> parsed;
};

// Parses an absolute http(s) URL the way a browser would: blanks trimmed, tabs and
// line breaks dropped, characters not allowed where they stand percent-encoded,
// "\" as "/" , "." and ".." segments resolved, default ports dropped, fragment dropped.
std::expected<HttpUrl, UrlError> parse_http_url(std::string_view text);

// Every UTF-8 byte except the RFC 3986 unreserved characters becomes %XX (upper-case).
std::string percent_encode_component(std::string_view value);

}  // namespace vantorel::url
