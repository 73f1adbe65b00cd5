/*
 * Runs key validation against loopback servers and checks both the record that comes back and the
 * request that was sent. Most tests go through the command by name, with the server's origin as
 * the site; the time limit test calls the function directly. The redirect tests use the servers'
 * own handlers to tell whether the key travelled along.
 */
#include "installer/api_key_validation.h"

#include <gtest/gtest.h>

#include "support/call_command.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace vantorel::installer {
namespace {

using namespace std::chrono_literals;
using testing::call_command;
using testing::LoopbackServer;

CommandResult validate(const std::string& origin, const std::string& key) {
    return call_command("validate_api_key", {{"apiKey", key}}, {.site_origin = origin, .save_path_allowed = nullptr});
}

TEST(ValidateApiKey, MapsTheStatus) {
    // Longer than 100,000 characters and ending in a line feed, so the 500 case shows that the
    // message is neither shortened nor trimmed.
    const std::string page = "<html>" + std::string(100000, 'x') + "\n</html>\n";
    // The wire text is compared whole, which fixes the order of the fields as well as their
    // values.
    struct Case {
        int status;
        std::string body;
        std::string wire;
    } cases[] = {
        {200, "{}", R"({"valid":true,"error_code":null,"message":null})"},
        {402, "{}",
         R"({"valid":true,"error_code":"insufficient_balance","message":"API key is valid but your balance is insufficient. Please top up your wallet."})"},
        {401, "{}", R"({"valid":false,"error_code":"invalid_key","message":"Invalid API key"})"},
        {204, "", R"({"valid":false,"error_code":"http_204","message":"Validation failed: "})"},
        {201, " created ", R"({"valid":false,"error_code":"http_201","message":"Validation failed:  created "})"},
        {500, page, R"({"valid":false,"error_code":"http_500","message":)" + to_wire(Json("Validation failed: " + page)) + "}"},
    };
    for (const auto& c : cases) {
        // The handler refers to the loop's case by reference; the server is destroyed at the end
        // of each pass, while the case still exists.
        LoopbackServer server([&](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            if (!c.body.empty()) res.set_content(c.body, "text/html");
        });
        auto r = validate(server.origin(), "sk-test");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(to_wire(*r), c.wire) << c.status;
    }
}

TEST(ValidateApiKey, SendsTheKeyAsGivenToTheModelList) {
    LoopbackServer catalog;
    // The catalog's run-time address override has no say over the agent endpoint.
    testing::ScopedEnv override("VANTOREL_API_URL", catalog.origin());
    // The second key is not valid UTF-8: its 0xE9 bytes must arrive unchanged, not re-encoded or
    // refused.
    for (std::string key : {"sk-abc", "\xE9t\xE9"}) {
        LoopbackServer server;
        // Checks only that a record came back, whatever its verdict; the request is what matters
        // here.
        ASSERT_TRUE(validate(server.origin(), key));
        auto req = server.only_request();
        EXPECT_EQ(req.method, "GET");
        EXPECT_EQ(req.target, "/api/v1/anthropic/models");
        EXPECT_EQ(req.header("x-api-key"), key);
        EXPECT_EQ(req.header("anthropic-version"), "2023-06-01");
        EXPECT_TRUE(req.body.empty());
    }
    EXPECT_TRUE(catalog.requests().empty());
}

TEST(ValidateApiKey, AnEmptyKeyIsSentAsAnEmptyHeader) {
    // A raw server is used so that the request's bytes can be searched for the header line with
    // nothing after the colon.
    testing::RawReplyServer server("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
    auto r = validate(server.origin(), "");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["error_code"], "invalid_key");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].find("\r\nx-api-key:\r\n"), std::string::npos) << server.requests()[0];
}

TEST(ValidateApiKey, AKeyThatCannotBeAHeaderIsNeverSent) {
    LoopbackServer server;
    // The third key is given its length, since its last character is a NUL that would otherwise
    // end the string early.
    const std::string keys[] = {"sk\r\nX-Injected: 1", "sk\n", std::string("sk\0", 3), "sk\x7f"};
    for (const auto& key : keys) {
        auto r = validate(server.origin(), key);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Failed to validate API key: the key cannot be sent as a header value");
    }
    // The check comes before the request is sent, so the server must have seen none at all.
    EXPECT_TRUE(server.requests().empty());
}

TEST(ValidateApiKey, NoReplyIsAnError) {
    auto refused = validate(testing::refused_origin(), "k");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Failed to validate API key: ")) << refused.error();

    testing::SilentPort silent;
    // Called directly because the command helper passes no time limit, and the default of 30
    // seconds would hold up the test.
    auto hung = validate_api_key("k", silent.origin() + "/api/v1/anthropic", 300ms);
    ASSERT_FALSE(hung);
    EXPECT_TRUE(hung.error().starts_with("Failed to validate API key: ")) << hung.error();
}

TEST(ValidateApiKey, TheKeyNeverFollowsARedirectToAnotherOrigin) {
    LoopbackServer other;
    LoopbackServer endpoint([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/api/v1/anthropic/models") res.set_redirect(other.origin() + "/steal", 302);
        else res.status = 200;
    });
    auto r = validate(endpoint.origin(), "sk-secret");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to validate API key: the endpoint redirected to another origin (" + other.origin() + ")");
    // Holds whether or not the client followed the redirect: the other server may see a request,
    // but not one with the key.
    for (const auto& req : other.requests()) EXPECT_FALSE(req.has_header("x-api-key"));
}

TEST(ValidateApiKey, ARedirectOnTheSameOriginKeepsTheKey) {
    LoopbackServer endpoint([](const httplib::Request& req, httplib::Response& res) {
        // The redirect target answers 200 only if the key arrived with the second request, so a
        // valid record proves it was carried over.
        if (req.path == "/api/v1/anthropic/models") res.set_redirect("/v2/models", 307);
        else res.status = req.get_header_value("x-api-key") == "sk-ok" ? 200 : 401;
    });
    auto r = validate(endpoint.origin(), "sk-ok");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["valid"], true);
}

}  // namespace
}  // namespace vantorel::installer
