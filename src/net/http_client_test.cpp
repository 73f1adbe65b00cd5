/*
 * Drives send() end to end against servers on the local machine, checking both the request that
 * reached the server and the value that came back. The tests rest on one split. Once a status line
 * and headers arrive, the result is a Response whatever its status, and trouble with the body goes
 * into body_error; a failure before that, or a redirect that cannot be followed, gives an Error.
 * LoopbackServer answers through httplib handlers, while RawReplyServer takes the literal bytes of
 * a reply, which allows broken or misleading ones. Tests build their own servers, so they share no
 * state.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include "support/loopback_server.h"

namespace vantorel::http {
namespace {

using testing::LoopbackServer;

TEST(HttpClient, SendsOnlyTheGivenHeadersAndReadsTheWholeReply) {
    LoopbackServer server([](const httplib::Request&, httplib::Response& res) {
        res.status = 201;
        res.set_header("X-Reply", "yes");
        res.set_content("hello \xC3\xA9", "text/plain; charset=utf-8");
    });
    auto reply = send({.url = server.origin() + "/models?x=1",
                       .headers = {{"x-api-key", "k-123"}, {"anthropic-version", "2023-06-01"}}});
    ASSERT_TRUE(reply.has_value()) << reply.error().describe();
    EXPECT_EQ(reply->status, 201);
    EXPECT_EQ(reply->reason, "Created");
    // The accented letter comes back as the same two bytes, C3 A9: the declared charset does not
    // change the body, and decoding is left to the caller.
    EXPECT_EQ(reply->body, "hello \xC3\xA9");
    EXPECT_EQ(reply->content_type(), "text/plain; charset=utf-8");
    EXPECT_EQ(reply->header("x-reply"), "yes");
    EXPECT_EQ(reply->url, server.origin() + "/models?x=1");

    auto req = server.only_request();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.target, "/models?x=1");
    EXPECT_EQ(req.header("x-api-key"), "k-123");
    EXPECT_EQ(req.header("anthropic-version"), "2023-06-01");
    // libcurl adds this header by default, so it arrives although the request did not list it.
    EXPECT_EQ(req.header("Accept"), "*/*");
    EXPECT_FALSE(req.has_header("User-Agent"));
    EXPECT_FALSE(req.has_header("Authorization"));
}

TEST(HttpClient, PostCarriesItsBodyWithoutHeadersOfItsOwn) {
    LoopbackServer server;
    auto with_type = send({.method = "POST", .url = server.origin() + "/a",
                           .headers = {{"Content-Type", "application/json"}}, .body = R"({"limit":20})"});
    auto without_type = send({.method = "POST", .url = server.origin() + "/b", .body = "raw"});
    ASSERT_TRUE(with_type.has_value());
    ASSERT_TRUE(without_type.has_value());
    auto reqs = server.requests();
    // Ends the test here when a request is missing, before the indexes below could run past the
    // vector.
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].body, R"({"limit":20})");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(reqs[0].has_header("Expect"));
    EXPECT_EQ(reqs[1].body, "raw");
    // libcurl labels a posted body application/x-www-form-urlencoded by default. This request
    // named no type, so the server must see none instead of that default.
    EXPECT_FALSE(reqs[1].has_header("Content-Type"));
}

// A server's refusal is still a completed exchange, so has_value() says nothing about success and
// callers must look at the status. The handler uses 599, which has no standard phrase, to show
// that unusual codes pass through too.
TEST(HttpClient, ErrorStatusesAreRepliesNotFailures) {
    LoopbackServer server([](const httplib::Request&, httplib::Response& res) {
        res.status = 599;
        res.set_content("<html>down</html>", "text/html");
    });
    auto reply = send({.url = server.origin() + "/"});
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 599);
    EXPECT_EQ(reply->body, "<html>down</html>");
}

// The first two addresses do not parse, so their descriptions carry no url. The ftp address parses
// but has an unusable scheme, so it is named. The address shown is the parsed form, not the
// caller's text: "/x y" appears as "/x%20y". The silent port never answers, so the 300 ms limit
// ends that call; its description reads like a refused connection and only the kind tells them
// apart.
TEST(HttpClient, FailuresAreValuesWithOneLineDescriptions) {
    std::string refused = testing::refused_origin();
    testing::SilentPort silent;
    struct Case {
        std::string url;
        Options options;
        ErrorKind kind;
        std::string description;
    } cases[] = {
        {"", {}, ErrorKind::Builder, "builder error"},
        {"not a url", {}, ErrorKind::Builder, "builder error"},
        {"ftp://127.0.0.1/x", {}, ErrorKind::Builder, "builder error for url (ftp://127.0.0.1/x)"},
        {refused + "/x y", {}, ErrorKind::Send, "error sending request for url (" + refused + "/x%20y)"},
        {silent.origin() + "/slow", {.total_timeout = std::chrono::milliseconds(300)}, ErrorKind::Timeout,
         "error sending request for url (" + silent.origin() + "/slow)"},
    };
    for (const auto& c : cases) {
        auto reply = send({.url = c.url}, c.options);
        ASSERT_FALSE(reply.has_value()) << c.url;
        EXPECT_EQ(reply.error().kind, c.kind) << c.url;
        EXPECT_EQ(reply.error().describe(), c.description);
        // The exact match above leaves no room for libcurl's reason in the description, so a log
        // that needs it must read detail.
        EXPECT_FALSE(reply.error().detail.empty()) << c.url;
    }
}

// The first server promises 100 bytes and delivers 3. The headers were complete, so the 404,
// X-Seen and "abc" all survive next to the Body error, and a caller can still act on the status.
TEST(HttpClient, RepliesThatBreakOffKeepTheirStatusOrAreSendFailures) {
    testing::RawReplyServer cut("HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\nX-Seen: yes\r\n\r\nabc");
    auto partial = send({.url = cut.origin() + "/x"});
    ASSERT_TRUE(partial.has_value());
    EXPECT_EQ(partial->status, 404);
    EXPECT_EQ(partial->header("x-seen"), "yes");
    EXPECT_EQ(partial->body, "abc");
    ASSERT_TRUE(partial->body_error.has_value());
    EXPECT_EQ(partial->body_error->kind, ErrorKind::Body);
    EXPECT_EQ(partial->body_error->describe(), "request or response body error");

    // With no status line there is no Response to keep, so the same kind of break becomes an
    // Error.
    testing::RawReplyServer hang_up("");
    auto nothing = send({.url = hang_up.origin() + "/x"});
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error().kind, ErrorKind::Send);
    EXPECT_EQ(nothing.error().describe(), "error sending request for url (" + hang_up.origin() + "/x)");
}

// Covers both ways of passing the cap, by declared length and by counting bytes. 65536 bytes are
// accepted and 65537 are not, so the cap itself is an allowed size.
TEST(HttpClient, ABodyPastItsCapStopsAsItPassesIt) {
    constexpr std::size_t cap = 64 * 1024;
    // Sent in pieces of 1 KB without a declared length, as a reply made on the fly comes.
    LoopbackServer server([](const httplib::Request& req, httplib::Response& res) {
        const std::size_t total = std::stoul(req.get_param_value("bytes"));
        // The counter lives in the closure, which must be mutable to carry it from one call to the
        // next. The offset argument is not needed.
        res.set_chunked_content_provider("application/json", [total, sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
            if (sent == total) {
                sink.done();
                return true;
            }
            // The last piece may be shorter: 65537 bytes go out as 64 pieces of 1024 and one of 1,
            // so the cap is passed by a single byte.
            const std::size_t n = std::min<std::size_t>(1024, total - sent);
            sent += n;
            return sink.write(std::string(n, ' ').data(), n);
        });
    });
    // Declares more than the cap and then sends nothing: only the declared length can end it.
    testing::RawReplyServer declared("HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\n\r\n", true);
    testing::RawReplyServer declared_exact("HTTP/1.1 200 OK\r\nContent-Length: 65536\r\n\r\n" + std::string(cap, 'x'));
    // Shorter than the default 60 seconds, so a declared length that failed to stop the exchange
    // would not hold up the run for a whole minute.
    const Options capped{.total_timeout = std::chrono::seconds(20), .max_body_bytes = cap};
    struct Case {
        std::string method;
        std::string url;
        bool too_large;
        // Compared only when the body fits; the zeros in the too_large rows are placeholders.
        std::size_t body;
    } cases[] = {
        {"GET", server.origin() + "/stream?bytes=1048576", true, 0},
        {"GET", server.origin() + "/stream?bytes=65537", true, 0},
        {"GET", server.origin() + "/stream?bytes=65536", false, cap},
        {"GET", declared.origin() + "/declared", true, 0},
        {"GET", declared_exact.origin() + "/exact", false, cap},
        {"HEAD", declared.origin() + "/head", false, 0},  // the length of a body never sent
    };
    for (const auto& c : cases) {
        auto reply = send({.method = c.method, .url = c.url}, capped);
        // The message after << is evaluated only when the check fails, so error() is not called on
        // a result that holds a reply.
        ASSERT_TRUE(reply.has_value()) << c.url << ": " << reply.error().describe();
        EXPECT_EQ(reply->status, 200) << c.url;
        if (!c.too_large) {
            EXPECT_FALSE(reply->body_error.has_value()) << c.url << ": " << reply->body_error->describe();
            EXPECT_EQ(reply->body.size(), c.body) << c.url;
            continue;
        }
        ASSERT_TRUE(reply->body_error.has_value()) << c.url;
        EXPECT_EQ(reply->body_error->kind, ErrorKind::TooLarge) << c.url;
        EXPECT_EQ(reply->body_error->describe(), "response body larger than 65536 bytes for url (" + c.url + ")");
        // How much was kept before stopping is left open, from nothing up to the cap, but it may
        // not exceed the cap.
        EXPECT_LE(reply->body.size(), cap) << c.url;
    }
}

TEST(HttpClient, RedirectsAreFollowedWithoutCarryingHeadersToAnotherOrigin) {
    // Declared before first, whose handler holds a reference to it, so that it is destroyed after
    // first.
    LoopbackServer other;
    LoopbackServer first([&other](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/here") res.set_redirect("/there", 302);
        else if (req.path == "/away") res.set_redirect(other.origin() + "/landed?from=first", 307);
        else if (req.path == "/see-other") res.set_redirect("/there", 303);
        else res.set_content("{}", "application/json");
    });
    std::vector<Header> secret{{"x-api-key", "k-123"}, {"Content-Type", "application/json"}};

    auto same = send({.url = first.origin() + "/here", .headers = secret});
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->status, 200);
    EXPECT_EQ(same->url, first.origin() + "/there");
    // back() is the request for /there, the second one this server saw. The origin did not change,
    // so the key goes along.
    EXPECT_EQ(first.requests().back().header("x-api-key"), "k-123");

    auto away = send({.method = "POST", .url = first.origin() + "/away", .headers = secret, .body = "{}"});
    ASSERT_TRUE(away.has_value());
    auto landed = other.only_request();
    EXPECT_EQ(landed.target, "/landed?from=first");
    EXPECT_EQ(landed.method, "POST");  // 307 keeps method and body
    EXPECT_EQ(landed.body, "{}");
    // The new port makes this another origin, so the caller's key must not reach it even though
    // the method and body do.
    EXPECT_FALSE(landed.has_header("x-api-key"));

    auto see_other = send({.method = "POST", .url = first.origin() + "/see-other", .body = "{}"});
    ASSERT_TRUE(see_other.has_value());
    // A 303 asks for the result to be fetched, so the POST turns into a GET and its body is
    // dropped.
    EXPECT_EQ(first.requests().back().method, "GET");
    EXPECT_EQ(first.requests().back().body, "");

    auto not_followed = send({.url = first.origin() + "/here"}, {.follow_redirects = false});
    ASSERT_TRUE(not_followed.has_value());
    EXPECT_EQ(not_followed->status, 302);
    // With following off, the 302 is an ordinary reply and Location is returned as the server
    // wrote it, not resolved to a full address.
    EXPECT_EQ(not_followed->header("location"), "/there");
}

TEST(HttpClient, RedirectLoopsAndUnusableTargetsFail) {
    LoopbackServer server([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/loop") res.set_redirect("/loop", 302);
        else res.set_redirect("ftp://127.0.0.1/file", 301);
    });
    // /loop points at itself, so the call ends only when the default max_redirects of 10 is used
    // up.
    auto loop = send({.url = server.origin() + "/loop"});
    ASSERT_FALSE(loop.has_value());
    EXPECT_EQ(loop.error().kind, ErrorKind::Redirect);
    EXPECT_EQ(loop.error().describe(), "error following redirect for url (" + server.origin() + "/loop)");

    auto ftp = send({.url = server.origin() + "/ftp"});
    ASSERT_FALSE(ftp.has_value());
    EXPECT_EQ(ftp.error().kind, ErrorKind::Redirect);
    // Only the opening words are checked, which leaves open which address the message names.
    EXPECT_TRUE(ftp.error().describe().starts_with("error following redirect")) << ftp.error().describe();
}

// 299 lies in the success range and still has no phrase of its own, so the lookup goes by exact
// code and not by class.
TEST(StatusText, UsesTheStandardPhrase) {
    struct Case {
        int status;
        const char* text;
    } cases[] = {
        {200, "200 OK"},
        {404, "404 Not Found"},
        {500, "500 Internal Server Error"},
        {599, "599 <unknown status code>"},
        {299, "299 <unknown status code>"},
    };
    for (const auto& c : cases) EXPECT_EQ(status_text(c.status), c.text);
}

}  // namespace
}  // namespace vantorel::http
