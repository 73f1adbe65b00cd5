/*
 * Sends one HTTP request through libcurl and follows redirects itself, so that it decides what
 * each further server receives. Each hop resets the same curl handle and collects its reply in a
 * fresh Exchange, which the header and body callbacks fill. One deadline covers all hops, and the
 * body size is capped both by the declared length and by the bytes that arrive. A failure before
 * the final headers is returned as an Error; a later one leaves a Response with body_error set.
 * Status lines and errors are also turned into text here.
 */
#include "net/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "net/url.h"

namespace vantorel::http {
namespace {

// The size check comes first because std::equal reads b for the full length of a. The casts are
// needed since tolower is undefined for negative char values.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns a view into the caller's buffer, so the result must be copied before that buffer goes
// away. Line ends are cut only from the back, where libcurl's header lines carry them.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

void global_init() {
    // Global set-up is not thread-safe in every libcurl build, so concurrent first calls to send
    // must go through a single run of it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one hop, handed to both callbacks as their user pointer. It must stay in place until
// curl_easy_perform returns.
struct Exchange {
    Response response;
    bool headers_done = false;  // a final (non-1xx) header block has ended
    std::size_t cap = 0;
    bool declared_counts = true;  // false for HEAD, whose length describes a body never sent
    bool too_large = false;
};

// A declared length above the cap (or too long to read as a number).
bool declares_more_than(const Response& response, std::size_t cap) {
    auto length = response.header("content-length");
    if (!length || length->empty()) return false;
    std::size_t value = 0;
    for (char c : *length) {
        // A value that isn't a plain number decides nothing here; on_body still enforces the cap
        // on what arrives.
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::size_t>(c - '0');
        // With a cap of 100, "1500" goes 1, 15, 150 and stops at the third digit. A length equal
        // to the cap is allowed.
        if (value > cap) return true;  // before it could overflow
    }
    return false;
}

// libcurl calls this once for each header line, including the status line and the blank line that
// ends a block. Returning a count other than the one received makes libcurl abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    std::string_view t = trim(line);
    if (t.starts_with("HTTP/")) {
        // A new status line (an interim 1xx reply came before): start over.
        ex->response.headers.clear();
        ex->response.reason.clear();
        auto sp1 = t.find(' ');
        // "HTTP/1.1 404 Not Found" gives status 404 and reason "Not Found". HTTP/2 sends no
        // reason, so there is no second space after trimming and the reason stays empty.
        if (sp1 != std::string_view::npos) {
            auto sp2 = t.find(' ', sp1 + 1);
            if (sp2 != std::string_view::npos) ex->response.reason = std::string(trim(t.substr(sp2 + 1)));
            int code = 0;
            for (char c : t.substr(sp1 + 1, sp2 == std::string_view::npos ? std::string_view::npos : sp2 - sp1 - 1))
                if (c >= '0' && c <= '9') code = code * 10 + (c - '0');
            ex->response.status = code;
        }
        ex->headers_done = false;
    } else if (t.empty()) {
        // The blank line after an interim 1xx block doesn't count, as the final reply is still to
        // come.
        if (ex->response.status >= 200) {
            ex->headers_done = true;
            // Stopped here, before a byte of a body that may not be taken is read.
            if (ex->declared_counts && declares_more_than(ex->response, ex->cap)) {
                // headers_done is already set, so send returns this as a Response with its status
                // and headers, and puts TooLarge in body_error.
                ex->too_large = true;
                return 0;
            }
        }
    } else if (auto colon = t.find(':'); colon != std::string_view::npos) {
        ex->response.headers.push_back({std::string(trim(t.substr(0, colon))), std::string(trim(t.substr(colon + 1)))});
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    // The subtraction can't wrap, since the body never grows past the cap. A piece that would
    // cross it is dropped whole, and the short return aborts the transfer.
    if (n > ex->cap - ex->response.body.size()) {
        ex->too_large = true;
        return 0;
    }
    ex->response.body.append(data, n);
    return n;
}

// Lets unique_ptr release the handle on every return path of send.
struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool has_header(const std::vector<Header>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const Header& h) { return iequals(h.name, name); });
}

// Other 3xx codes, such as 304, go back to the caller as ordinary responses.
bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// Names match without regard to case, and the first of several equal names wins.
std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return h.value;
    return std::nullopt;
}

std::string Response::content_type() const { return header("content-type").value_or(""); }

// Send and Timeout share one text, so callers that must tell them apart have to look at kind. The
// address is added only when the error carries one.
std::string Error::describe() const {
    std::string_view what;
    switch (kind) {
        case ErrorKind::Builder: what = "builder error"; break;
        case ErrorKind::Send:
        case ErrorKind::Timeout: what = "error sending request"; break;
        case ErrorKind::Redirect: what = "error following redirect"; break;
        case ErrorKind::Body: what = "request or response body error"; break;
        case ErrorKind::TooLarge: {
            // Whole multiples of kMiB read as "N MB"; any other limit is given in bytes.
            std::string size = limit % kMiB == 0 ? fmt::format("{} MB", limit / kMiB) : fmt::format("{} bytes", limit);
            if (url) return fmt::format("response body larger than {} for url ({})", size, *url);
            return fmt::format("response body larger than {}", size);
        }
    }
    if (url) return fmt::format("{} for url ({})", what, *url);
    return std::string(what);
}

// An HTTP error status such as 404 is still a Response, not an Error. Callers must also look at
// body_error, because a reply whose body broke off or was too large comes back with a usable
// status and headers.
std::expected<Response, Error> send(const Request& request, const Options& options) {
    auto parsed = url::parse_http_url(request.url);
    if (!parsed) return std::unexpected(Error{ErrorKind::Builder, parsed.error().parsed, "unusable address"});

    global_init();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return std::unexpected(Error{ErrorKind::Builder, parsed->serialize(), "curl_easy_init failed"});

    using Clock = std::chrono::steady_clock;
    // Fixed once before the loop, so a chain of redirects can't stretch the total time: if two
    // hops use 8 of 10 seconds, the third has 2 left.
    const auto deadline = Clock::now() + options.total_timeout;

    url::HttpUrl current = *parsed;
    const std::string first_origin = current.origin();
    // Working copies, because a redirect may change the method, empty the body and drop headers
    // while the caller's request stays as it was.
    std::string method = request.method;
    std::string body = request.body;
    std::vector<Header> headers = request.headers;
    int redirects = 0;

    while (true) {
        const std::string address = current.serialize();
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Must come before the time-outs are set: libcurl takes a time-out of 0 as no limit, and
        // less than one millisecond left rounds down to 0 here.
        if (remaining.count() <= 0) return std::unexpected(Error{ErrorKind::Timeout, address, "time-out"});

        CURL* c = curl.get();
        // Clears the options of the previous hop, such as its method and header list, but keeps
        // open connections for reuse.
        curl_easy_reset(c);
        char errbuf[CURL_ERROR_SIZE] = {};
        Exchange ex{.cap = options.max_body_bytes, .declared_counts = method != "HEAD"};
        curl_easy_setopt(c, CURLOPT_URL, address.c_str());
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // followed here, to control what is carried
        // Connecting may not take longer than what is left of the total time.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::min(options.connect_timeout, remaining).count()));
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);

        if (method == "GET") {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            // NOBODY makes libcurl send HEAD and not wait for the body that a declared length
            // would announce.
            curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        } else {
            if (method == "POST") curl_easy_setopt(c, CURLOPT_POST, 1L);
            else curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
            // The size is set explicitly, so a body with zero bytes is sent whole. POSTFIELDS does
            // not copy, so body must stay unchanged until the transfer ends.
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
        }

        curl_slist* raw = nullptr;
        for (const auto& h : headers) {
            // libcurl's notation: "Name;" sends the header with an empty value, whereas "Name:"
            // would remove it.
            std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
            raw = curl_slist_append(raw, line.c_str());
        }
        // No header of libcurl's own beyond Accept: no form content type, no Expect.
        if (method != "GET" && method != "HEAD" && !has_header(headers, "content-type"))
            raw = curl_slist_append(raw, "Content-Type:");
        raw = curl_slist_append(raw, "Expect:");
        // libcurl doesn't copy the list, so the owner has to outlive curl_easy_perform.
        std::unique_ptr<curl_slist, SlistDeleter> list(raw);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());

        CURLcode rc = curl_easy_perform(c);
        if (rc != CURLE_OK) {
            // The error buffer holds the more specific message but may be empty, in which case the
            // general text for the code is used.
            std::string detail = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
            // Tested first because a capped transfer also has headers_done set and would otherwise
            // be reported as a plain Body error.
            if (ex.too_large)
                ex.response.body_error = Error{ErrorKind::TooLarge, address, std::move(detail), ex.cap};
            else if (ex.headers_done)
                ex.response.body_error = Error{ErrorKind::Body, std::nullopt, std::move(detail)};
        }
        // No final headers arrived, so there is no response to return and the cause becomes the
        // Error. Once they have arrived, even a time-out is reported through body_error.
        if (rc != CURLE_OK && !ex.headers_done) {
            std::string detail = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
            if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL)
                return std::unexpected(Error{ErrorKind::Builder, address, detail});
            if (rc == CURLE_OPERATION_TIMEDOUT) return std::unexpected(Error{ErrorKind::Timeout, address, detail});
            return std::unexpected(Error{ErrorKind::Send, address, detail});
        }
        long code = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
        ex.response.status = static_cast<int>(code);
        ex.response.url = address;

        auto location = ex.response.header("location");
        // A redirect status without a Location header is returned as it is, since there is nowhere
        // to go.
        if (!options.follow_redirects || !is_redirect(ex.response.status) || !location)
            return std::move(ex.response);

        char* target_raw = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &target_raw);
        if (!target_raw) return std::unexpected(Error{ErrorKind::Redirect, address, "unusable redirect target"});
        auto next = url::parse_http_url(target_raw);
        if (!next) return std::unexpected(Error{ErrorKind::Redirect, std::string(target_raw), "unusable redirect target"});
        // With max_redirects at 2, two hops are followed and a third redirect is an error.
        if (++redirects > options.max_redirects)
            return std::unexpected(Error{ErrorKind::Redirect, next->serialize(), "too many redirects"});

        int status = ex.response.status;
        // After 303 everything but HEAD becomes GET; after 301 or 302 only POST does, so a PUT
        // stays a PUT. 307 and 308 keep method and body. The headers that described the dropped
        // body go with it.
        if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
            method = "GET";
            body.clear();
            std::erase_if(headers, [](const Header& h) {
                return iequals(h.name, "content-type") || iequals(h.name, "content-length");
            });
        }
        // Compared with the first origin, not the previous one. Dropped headers don't come back,
        // even if a later hop returns to the first server.
        if (next->origin() != first_origin) {
            // Headers were meant for the server first asked; never hand them to another.
            std::erase_if(headers, [](const Header& h) { return !iequals(h.name, "content-type"); });
        }
        current = std::move(*next);
    }
}

// Gives an empty view for a code it doesn't know, which status_text relies on.
std::string_view canonical_reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 102: return "Processing";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 203: return "Non Authoritative Information";
        case 204: return "No Content";
        case 205: return "Reset Content";
        case 206: return "Partial Content";
        case 207: return "Multi-Status";
        case 208: return "Already Reported";
        case 226: return "IM Used";
        case 300: return "Multiple Choices";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 305: return "Use Proxy";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Entity";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return "";
    }
}

// 404 gives "404 Not Found"; 599 gives "599 <unknown status code>".
std::string status_text(int status) {
    auto reason = canonical_reason(status);
    return fmt::format("{} {}", status, reason.empty() ? std::string_view("<unknown status code>") : reason);
}

}  // namespace vantorel::http
