#pragma once
// A small HTTP client over libcurl: one request in, one response (or one error value) out.
// Every call is independent: no connection, cookie or cache outlives it.
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::http {

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;  // sent as given; nothing of our own is added
    std::string body;             // sent when not empty
};

inline constexpr std::size_t kMiB = 1024 * 1024;

struct Options {
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{60'000};  // the whole exchange, redirects included
    bool follow_redirects = true;
    int max_redirects = 10;
    // The most a reply's body may carry: a declared length above it stops the exchange at the
    // headers, a body that grows past it as the bytes pass it. Never read whole first.
    std::size_t max_body_bytes = 16 * kMiB;
};

enum class ErrorKind {
    Builder,   // the address cannot be used; nothing was sent
    Send,      // connection, name lookup, TLS, or the peer closed before answering
    Timeout,   // connect or total time-out before the reply's headers
    Redirect,  // too many redirects or an unusable target
    Body,      // the reply's body could not be read (only in Response::body_error)
    TooLarge,  // the reply's body is larger than Options::max_body_bytes (only in Response::body_error)
};

struct Error {
    ErrorKind kind;
    std::optional<std::string> url;  // the request address, when it parsed
    std::string detail;              // libcurl's own reason, for logs
    std::size_t limit = 0;           // the cap passed, for TooLarge

    // One line: "error sending request for url (http://...)" and the like.
    // Time-outs read like the other send failures.
    std::string describe() const;
};

struct Response {
    int status = 0;
    std::string reason;  // the phrase the server wrote on its status line (may be empty)
    std::vector<Header> headers;
    std::string body;  // raw bytes
    std::string url;   // the address that answered, after redirects
    // Set when the status line and headers arrived but the body broke off or passed its cap;
    // `body` then holds what came. Callers test the status first.
    std::optional<Error> body_error;

    // First header of that name, compared case-insensitively.
    std::optional<std::string> header(std::string_view name) const;
    std::string content_type() const;  // empty when absent
};

std::expected<Response, Error> send(const Request& request, const Options& options = {});

// The standard reason phrase of a status code, empty when it has none.
std::string_view canonical_reason(int status);
// "404 Not Found"; "599 <unknown status code>" for a code without a standard phrase.
std::string status_text(int status);

}  // namespace vantorel::http
