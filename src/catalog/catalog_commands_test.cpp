/*
 * Runs the catalog commands against local servers and compares requests, answers, error texts and
 * trace lines exactly. A scoped guard points VANTOREL_API_URL at the server, invoke goes through
 * the dispatcher, and wire flattens the result so that success and failure compare as plain
 * strings. CatalogServer answers with a reply the test can change and keeps the requests it
 * received, while raw servers send replies that stop short of their declared length. Tests that
 * need a trace callback or a short time-out call the catalog functions directly, because invoke
 * has no way to pass Settings.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>

#include "build_config.h"
#include "catalog/catalog_client.h"
#include "dispatch/dispatcher.h"
#include "support/call_command.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace vantorel {
namespace {

using testing::LoopbackServer;
using testing::ScopedEnv;

// One call through the real dispatcher, as the front end makes it.
CommandResult invoke(const std::string& name, const char* args) {
    // Arguments are given as JSON text, so that a case can show an explicit null, a wrong type or
    // a misspelt key just as a caller would send it.
    return testing::call_command(name, Json::parse(args));
}

// No JSON text starts with a bare "error", so a failure marked this way cannot be mistaken for a
// successful value.
std::string wire(const CommandResult& r) { return r ? to_wire(*r) : "error: " + r.error(); }

// A server whose next replies the test sets.
struct Canned {
    // Cases fill these fields by position as well as by name, so their order matters: {404, body}
    // sets the first two and keeps the JSON content type.
    int status = 200;
    std::string body = "{}";
    std::string content_type = "application/json";
};

// A loopback server that gives the same canned reply to each request until reply() changes it.
// While it lives, the commands are aimed at it through the environment; a CatalogServer built
// later takes the address over.
class CatalogServer : public LoopbackServer {
public:
    // The base class receives the handler before mutex_ and canned_ are constructed, so no request
    // may arrive until they are. Setting the environment variable comes last, once origin() is
    // known and both members exist.
    CatalogServer()
        : LoopbackServer([this](const httplib::Request&, httplib::Response& res) {
              // Requests are handled on a server thread while the test thread may be changing the
              // reply, so both sides take the lock.
              std::lock_guard lock(mutex_);
              res.status = canned_.status;
              res.set_content(canned_.body, canned_.content_type);
          }),
          env_("VANTOREL_API_URL", origin()) {}
    void reply(Canned c) {
        // The new reply holds for all later requests, not just the next one, so a loop over
        // several commands needs to set it only once.
        std::lock_guard lock(mutex_);
        canned_ = std::move(c);
    }

private:
    std::mutex mutex_;
    Canned canned_;
    // Declared last so that it is initialised after the members the handler reads and is destroyed
    // before them.
    ScopedEnv env_;
};

// Both members point to string literals in the tables here, so a Call owns nothing and can be
// copied freely into the case lists.
struct Call {
    const char* command;
    const char* args;
};

// Tests pick entries by index and keep expected texts in this same order, so inserting or moving
// an entry breaks them: index 3 is get_skill_files and index 5 is get_kol_list.
const Call kOneOfEach[] = {
    {"search_skills", R"({"query":"pdf"})"},
    {"get_catalog", "{}"},
    {"get_skill_detail", R"({"slug":"pdf"})"},
    {"get_skill_files", R"({"skillId":"s1"})"},
    {"get_remote_file_content", R"({"rawUrl":"https://raw.example/a.md"})"},
    {"get_kol_list", "{}"},
    {"get_kol_detail", R"({"username":"ann"})"},
};

// Targets are compared as sent, which pins both the encoding and the parameter order: category,
// sortBy and type keep that order even when the arguments name them in reverse. An explicit null
// counts as absent, so a null page gives page=1, while negative numbers such as -5 go out
// unchanged.
TEST(CatalogCommands, BuildRequestsFromArgumentsAndDefaults) {
    CatalogServer server;
    struct Case {
        Call call;
        const char* method;
        // Path and query before any decoding, so "%2F" in a slug stays distinct from a real slash.
        const char* target;
        const char* body;
    } cases[] = {
        {{"search_skills", R"({"query":"pdf tools"})"}, "POST", "/api/v1/desktop/search",
         R"({"limit":20,"query":"pdf tools"})"},
        {{"search_skills", R"({"query":"q","limit":12})"}, "POST", "/api/v1/desktop/search", R"({"limit":12,"query":"q"})"},
        {{"search_skills", R"({"query":"q","limit":-5})"}, "POST", "/api/v1/desktop/search", R"({"limit":-5,"query":"q"})"},
        {{"get_catalog", "{}"}, "GET", "/api/v1/desktop/catalog?page=1&limit=20", ""},
        {{"get_catalog", R"({"page":null,"limit":null})"}, "GET", "/api/v1/desktop/catalog?page=1&limit=20", ""},
        {{"get_catalog", R"({"page":-1,"limit":5})"}, "GET", "/api/v1/desktop/catalog?page=-1&limit=5", ""},
        {{"get_catalog", R"({"type":"official"})"}, "GET", "/api/v1/desktop/catalog?page=1&limit=20&type=official", ""},
        {{"get_catalog", R"({"category":""})"}, "GET", "/api/v1/desktop/catalog?page=1&limit=20&category=", ""},
        {{"get_catalog", R"({"type":"a&b","sortBy":"stars","category":"dev ops"})"}, "GET",
         "/api/v1/desktop/catalog?page=1&limit=20&category=dev%20ops&sortBy=stars&type=a%26b", ""},
        {{"get_skill_detail", R"({"slug":"pdf-tools"})"}, "GET", "/api/v1/desktop/skills/pdf-tools", ""},
        {{"get_skill_detail", R"({"slug":"../a/b?c#d"})"}, "GET", "/api/v1/desktop/skills/..%2Fa%2Fb%3Fc%23d", ""},
        {{"get_skill_files", R"({"skillId":"s 1"})"}, "GET", "/api/v1/skills/s%201/files", ""},
        {{"get_remote_file_content", R"({"rawUrl":"https://raw.example/a b/c.md?x=1&y#z%"})"}, "GET",
         "/api/v1/skills/file-content?url=https%3A%2F%2Fraw.example%2Fa%20b%2Fc.md%3Fx%3D1%26y%23z%25", ""},
        {{"get_kol_list", "{}"}, "GET", "/api/kol?limit=20&offset=0&sort=followers", ""},
        {{"get_kol_list", R"({"limit":5,"offset":10,"sort":""})"}, "GET", "/api/kol?limit=5&offset=10&sort=", ""},
        {{"get_kol_detail", R"({"username":"ann"})"}, "GET", "/api/kol/ann?include_skills=true&skills_limit=20", ""},
        {{"get_kol_detail", R"({"username":"ann","includeSkills":false,"skillsLimit":3})"}, "GET",
         "/api/kol/ann?include_skills=false&skills_limit=3", ""},
        {{"get_kol_detail", R"({"username":"ann","include_skills":false,"skills_limit":3})"}, "GET",
         "/api/kol/ann?include_skills=true&skills_limit=20", ""},
        {{"get_kol_detail", R"({"username":"a b/c"})"}, "GET", "/api/kol/a%20b%2Fc?include_skills=true&skills_limit=20",
         ""},
    };
    // The server's request list grows over the whole loop, so this counts the requests already
    // checked and gives the index of the new one.
    std::size_t seen = 0;
    for (const auto& c : cases) {
        auto result = invoke(c.call.command, c.call.args);
        EXPECT_TRUE(result.has_value()) << c.call.command << " " << c.call.args << ": " << wire(result);
        auto requests = server.requests();
        // Each call must add exactly one request. The test stops here otherwise, since the index
        // below would run past the end or pair a case with another case's request.
        ASSERT_EQ(requests.size(), seen + 1) << c.call.args;
        const auto& req = requests[seen++];
        EXPECT_EQ(req.method, c.method) << c.call.args;
        EXPECT_EQ(req.target, c.target) << c.call.args;
        EXPECT_EQ(req.body, c.body) << c.call.args;
        EXPECT_EQ(req.header("Accept"), "*/*");
        EXPECT_FALSE(req.has_header("User-Agent"));
        EXPECT_FALSE(req.has_header("Authorization"));
        // A GET has no body and so no type to declare; the empty string is what header() is
        // expected to give then.
        EXPECT_EQ(req.header("Content-Type"), std::string(c.method) == "POST" ? "application/json" : "");
    }
}

// Two layers refuse these calls. Missing keys and wrong types are caught while arguments are read
// and say "invalid args"; bad path segments are caught by the client and carry the command's own
// prefix. 2147483648 is one more than the largest i32, so it is an invalid value and not an
// invalid type.
TEST(CatalogCommands, ArgumentErrorsStopBeforeAnyRequest) {
    CatalogServer server;
    struct Case {
        Call call;
        const char* error;
    } cases[] = {
        {{"search_skills", "{}"}, "invalid args `query` for command `search_skills`: command search_skills missing required key query"},
        {{"get_catalog", R"({"page":1.5})"}, "invalid args `page` for command `get_catalog`: invalid type: floating point `1.5`, expected i32"},
        {{"get_catalog", R"({"page":2147483648})"}, "invalid args `page` for command `get_catalog`: invalid value: integer `2147483648`, expected i32"},
        {{"get_kol_detail", R"({"username":"ann","includeSkills":"no"})"}, "invalid args `includeSkills` for command `get_kol_detail`: invalid type: string \"no\", expected a boolean"},
        // A path segment of "", "." or ".." would name another resource.
        {{"get_skill_detail", R"({"slug":".."})"}, "Failed to get skill detail: invalid slug \"..\""},
        {{"get_skill_detail", R"({"slug":"."})"}, "Failed to get skill detail: invalid slug \".\""},
        {{"get_skill_detail", R"({"slug":""})"}, "Failed to get skill detail: invalid slug \"\""},
        {{"get_skill_files", R"({"skillId":".."})"}, "Failed to get skill files: invalid skill id \"..\""},
        {{"get_kol_detail", R"({"username":".."})"}, "Failed to get KOL detail: invalid username \"..\""},
        {{"get_kol_detail", R"({"username":""})"}, "Failed to get KOL detail: invalid username \"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(wire(invoke(c.call.command, c.call.args)), std::string("error: ") + c.error);
    // The error texts alone would not show when the call stopped; the empty request list proves
    // that nothing was sent.
    EXPECT_TRUE(server.requests().empty());
}

// The base address and the path are joined as they stand: an origin ending in "/" followed by
// "/api/kol" gives "//api/kol", and no slash is merged away.
TEST(CatalogCommands, TrailingSlashInTheAddressGivesADoubleSlash) {
    CatalogServer server;
    // Overrides the address that the server's constructor has just set, for the rest of this test.
    ScopedEnv env("VANTOREL_API_URL", server.origin() + "/");
    for (const auto& c : kOneOfEach) invoke(c.command, c.args);
    auto requests = server.requests();
    // Also protects the fixed index used at the end of this test.
    ASSERT_EQ(requests.size(), std::size(kOneOfEach));
    for (const auto& req : requests) EXPECT_TRUE(req.target.starts_with("//api/")) << req.target;
    EXPECT_EQ(requests[5].target, "//api/kol?limit=20&offset=0&sort=followers");
}

// A variable that is set but empty does not fall back to the built-in address. The request address
// is then a bare path such as "/api/kol?limit=20", which names no scheme or host, so the call
// fails before anything can be sent.
TEST(CatalogCommands, EmptyAddressFailsWithBuilderErrorAndSendsNothing) {
    CatalogServer server;
    ScopedEnv env("VANTOREL_API_URL", "");
    // Matched with kOneOfEach by index, so both lists must keep the same order.
    const char* expected[] = {
        "Failed to search skills: builder error",  "Failed to get catalog: builder error",
        "Failed to get skill detail: builder error", "Failed to get skill files: builder error",
        "Failed to fetch file content: builder error", "Failed to get KOL list: builder error",
        "Failed to get KOL detail: builder error",
    };
    for (std::size_t i = 0; i < std::size(kOneOfEach); ++i)
        EXPECT_EQ(wire(invoke(kOneOfEach[i].command, kOneOfEach[i].args)), std::string("error: ") + expected[i]);
    EXPECT_TRUE(server.requests().empty());
}

TEST(CatalogCommands, AddressIsReadAtEveryCall) {
    {
        // nullopt takes the variable out of the environment, which is a different case from
        // setting it to an empty value. The guards that follow in this block stack on the same
        // variable, each hiding the one before it.
        ScopedEnv unset("VANTOREL_API_URL", std::nullopt);
        EXPECT_EQ(catalog::api_base_url(), VANTOREL_API_URL_DEFAULT);
        ScopedEnv not_utf8("VANTOREL_API_URL", "http://h\xFF/");
        EXPECT_EQ(catalog::api_base_url(), VANTOREL_API_URL_DEFAULT);
        // The surrounding spaces must survive: the value is used as stored and is not trimmed.
        ScopedEnv kept("VANTOREL_API_URL", " http://h/ ");
        EXPECT_EQ(catalog::api_base_url(), " http://h/ ");
    }
    CatalogServer first;
    CatalogServer second;  // its address is now the one set
    first.reply({.body = R"({"from":"first"})"});
    second.reply({.body = R"({"from":"second"})"});
    EXPECT_EQ(wire(invoke("get_catalog", "{}")), R"({"from":"second"})");
    {
        // The first server is reached again by changing the variable alone, which shows that no
        // address is remembered from the call before.
        ScopedEnv back("VANTOREL_API_URL", first.origin());
        EXPECT_EQ(wire(invoke("get_catalog", "{}")), R"({"from":"first"})");
    }
}

// Handing on means parsing and writing anew, not copying bytes: keys come out sorted, the later of
// two repeated keys wins, so b is 2, and 4.50 is written as 4.5.
TEST(CatalogCommands, HandOnTheReplyRewritten) {
    CatalogServer server;
    server.reply({.body = R"({"b":1,"a":{"d":4.50,"c":[3,1]},"b":2})"});
    for (const auto& c : kOneOfEach) {
        std::string name = c.command;
        // These two shape their own answer, a list of records and a single string, so the common
        // expectation does not fit them.
        if (name == "search_skills" || name == "get_remote_file_content") continue;
        EXPECT_EQ(wire(invoke(c.command, c.args)), R"({"a":{"c":[3,1],"d":4.5},"b":2})") << name;
    }
}

// The commands fall into two groups. get_skill_files, get_kol_detail and get_remote_file_content
// turn a status outside 200 to 299 into an error. The others read the body whatever the status, so
// a 500 with JSON succeeds, with search reducing it to an empty list, and a 500 with HTML is a
// parse failure.
TEST(CatalogCommands, StatusIsTestedOnlyWhereItShouldBe) {
    CatalogServer server;
    const Canned json404{404, R"({"error":"no such thing"})"};
    const Canned json500{500, R"({"error":"boom"})"};
    const Canned html500{500, "<html><body>Server Error</body></html>", "text/html"};
    // 599 has no standard reason phrase, so this reply brings out the fallback text after the
    // number.
    const Canned json599{599, R"({"error":"odd"})"};
    // An HTML page and the text "not json" give this same message; it names neither a position nor
    // a cause.
    const std::string parse_failure = "error: Failed to parse response: error decoding response body";
    struct Case {
        Call call;
        Canned reply;
        std::string answer;
    } cases[] = {
        {{"get_skill_files", R"({"skillId":"nope"})"}, json404, "error: Failed to get skill files: HTTP 404 Not Found"},
        {{"get_skill_files", R"({"skillId":"s1"})"}, json599,
         "error: Failed to get skill files: HTTP 599 <unknown status code>"},
        {{"get_kol_detail", R"({"username":"nobody"})"}, json404, "error: Failed to get KOL detail: HTTP 404 Not Found"},
        {{"get_kol_detail", R"({"username":"ann"})"}, html500,
         "error: Failed to get KOL detail: HTTP 500 Internal Server Error"},
        {{"get_remote_file_content", R"({"rawUrl":"x"})"}, json404,
         "error: Failed to fetch file content: HTTP 404 Not Found"},
        {{"get_remote_file_content", R"({"rawUrl":"x"})"}, json599,
         "error: Failed to fetch file content: HTTP 599 <unknown status code>"},
        {{"get_catalog", "{}"}, json500, R"({"error":"boom"})"},
        {{"get_catalog", "{}"}, html500, parse_failure},
        {{"get_skill_detail", R"({"slug":"nope"})"}, json404, R"({"error":"no such thing"})"},
        {{"get_skill_detail", R"({"slug":"a/b"})"}, html500, parse_failure},
        {{"get_kol_list", "{}"}, json404, R"({"error":"no such thing"})"},
        {{"get_kol_list", "{}"}, html500, parse_failure},
        {{"search_skills", R"({"query":"q"})"}, json500, "[]"},
        {{"search_skills", R"({"query":"q"})"}, html500, parse_failure},
        {{"get_skill_files", R"({"skillId":"s1"})"}, Canned{200, "not json"}, parse_failure},
    };
    for (const auto& c : cases) {
        server.reply(c.reply);
        EXPECT_EQ(wire(invoke(c.call.command, c.call.args)), c.answer) << c.call.command << " " << c.reply.status;
    }
}

// Search succeeds for any JSON reply. Good elements come back as records, and repeated ones are
// kept. One element without a slug empties the whole list, even beside a good one, and so does a
// reply in which "skills" is missing or not an array.
TEST(SearchSkills, AnswersRecordsOrTheEmptyList) {
    CatalogServer server;
    const std::string good =
        R"({"id":"s1","name":"Pdf","slug":"pdf","description":"d","author":"ann","category":"docs",)"
        R"("simple_score":4,"github_stars":12,"repo_url":"https://github.com/a/b","tags":["x"],"skill_md_raw":"---"})";
    const std::string no_slug = R"({"id":"s2","name":"N","description":"d","author":"a","category":"c","repo_url":""})";
    // What `good` turns into: tags and skill_md_raw are gone, the absent simple_rating appears as
    // null, and the score 4 is written as 4.0.
    const std::string record =
        R"({"id":"s1","name":"Pdf","slug":"pdf","description":"d","author":"ann","category":"docs",)"
        R"("simple_score":4.0,"simple_rating":null,"github_stars":12,"repo_url":"https://github.com/a/b"})";
    struct Case {
        std::string reply;
        std::string answer;
    } cases[] = {
        {R"({"total":1,"skills":[)" + good + "]}", "[" + record + "]"},
        {R"({"skills":[)" + good + "," + good + "]}", "[" + record + "," + record + "]"},
        {R"({"skills":[)" + good + "," + no_slug + "]}", "[]"},
        {"[" + good + "]", "[]"},
        {R"({"skills":{"0":1}})", "[]"},
        {R"({"skills":null})", "[]"},
        {R"({"results":[]})", "[]"},
        {R"("text")", "[]"},
    };
    for (const auto& c : cases) {
        server.reply({.body = c.reply});
        EXPECT_EQ(wire(invoke("search_skills", R"({"query":"pdf"})")), c.answer) << c.reply;
    }
}

// Expected answers are JSON texts, so their outer quotes and backslashes come from writing the
// string out, not from the file. The Latin-1 byte E9 becomes the UTF-8 pair C3 A9, and the stray
// byte FF becomes U+FFFD, written EF BF BD.
TEST(RemoteFileContent, DecodesTheBodyAsText) {
    CatalogServer server;
    struct Case {
        Canned reply;
        std::string answer;
    } cases[] = {
        {{200, "", "text/plain"}, R"("")"},
        {{200, "# Title\n\xC3\xA9t\xC3\xA9", "text/markdown; charset=utf-8"}, "\"# Title\\n\xC3\xA9t\xC3\xA9\""},
        {{200, "caf\xE9", "text/plain; charset=ISO-8859-1"}, "\"caf\xC3\xA9\""},
        // A file's UTF-8 mark stays, byte for byte, and decides the encoding.
        {{200, "\xEF\xBB\xBF{\"a\":1}", "application/json"}, "\"\xEF\xBB\xBF{\\\"a\\\":1}\""},
        {{200, "\xEF\xBB\xBF# caf\xC3\xA9", "text/plain; charset=ISO-8859-1"}, "\"\xEF\xBB\xBF# caf\xC3\xA9\""},
        {{200, "bad \xFF byte", "text/plain"}, "\"bad \xEF\xBF\xBD byte\""},
    };
    // The requested address stays the same throughout, because the canned reply does not depend on
    // it.
    for (const auto& c : cases) {
        server.reply(c.reply);
        EXPECT_EQ(wire(invoke("get_remote_file_content", R"({"rawUrl":"https://raw.example/a.md"})")), c.answer);
    }
}

// The message repeats the full address as it was sent, so the file-content case shows its
// parameter still percent-encoded.
TEST(CatalogCommands, SendFailuresCarryPrefixAndAddress) {
    std::string dead = testing::refused_origin();
    ScopedEnv env("VANTOREL_API_URL", dead);
    struct Case {
        Call call;
        std::string answer;
    } cases[] = {
        {kOneOfEach[0], "Failed to search skills: error sending request for url (" + dead + "/api/v1/desktop/search)"},
        {kOneOfEach[1],
         "Failed to get catalog: error sending request for url (" + dead + "/api/v1/desktop/catalog?page=1&limit=20)"},
        {kOneOfEach[2], "Failed to get skill detail: error sending request for url (" + dead + "/api/v1/desktop/skills/pdf)"},
        {kOneOfEach[3], "Failed to get skill files: error sending request for url (" + dead + "/api/v1/skills/s1/files)"},
        {kOneOfEach[4], "Failed to fetch file content: error sending request for url (" + dead +
                            "/api/v1/skills/file-content?url=https%3A%2F%2Fraw.example%2Fa.md)"},
        {kOneOfEach[5],
         "Failed to get KOL list: error sending request for url (" + dead + "/api/kol?limit=20&offset=0&sort=followers)"},
        {kOneOfEach[6], "Failed to get KOL detail: error sending request for url (" + dead +
                            "/api/kol/ann?include_skills=true&skills_limit=20)"},
    };
    for (const auto& c : cases) EXPECT_EQ(wire(invoke(c.call.command, c.call.args)), "error: " + c.answer);
}

// The headers promise 100 bytes and only three follow, so status and headers are fine while the
// body is not. Commands that parse JSON report a parse failure; file content has its own wording,
// because it reads text and parses nothing.
TEST(CatalogCommands, ABodyThatBreaksOffIsUnreadable) {
    testing::RawReplyServer cut("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\nabc");
    ScopedEnv env("VANTOREL_API_URL", cut.origin());
    const std::string parse = "error: Failed to parse response: request or response body error";
    struct Case {
        Call call;
        std::string answer;
    } cases[] = {
        {kOneOfEach[0], parse},
        {kOneOfEach[1], parse},
        {kOneOfEach[3], parse},
        {kOneOfEach[4], "error: Failed to read response: request or response body error"},
        {kOneOfEach[6], parse},
    };
    for (const auto& c : cases) EXPECT_EQ(wire(invoke(c.call.command, c.call.args)), c.answer) << c.call.command;
}

// invoke passes no Settings, so the default caps are the ones in force: 64 MB for lists, 16 MB for
// records and 128 MB for a file. Declaring the size is enough, so no large body has to be
// produced.
TEST(CatalogCommands, AReplyPastItsCapFailsWithTheCommandsPrefixBeforeItIsRead) {
    struct Case {
        Call call;
        std::size_t cap_mb;
        // The first pair of braces takes the size text and the second the origin of the server,
        // which is known only once that server runs.
        std::string message;  // the prefix and the path the request went to
    } cases[] = {
        {kOneOfEach[0], 64, "Failed to search skills: {} for url ({}/api/v1/desktop/search)"},
        {kOneOfEach[1], 64, "Failed to get catalog: {} for url ({}/api/v1/desktop/catalog?page=1&limit=20)"},
        {kOneOfEach[2], 16, "Failed to get skill detail: {} for url ({}/api/v1/desktop/skills/pdf)"},
        {kOneOfEach[3], 16, "Failed to get skill files: {} for url ({}/api/v1/skills/s1/files)"},
        {kOneOfEach[4], 128,
         "Failed to fetch file content: {} for url ({}/api/v1/skills/file-content?url=https%3A%2F%2Fraw.example%2Fa.md)"},
        {kOneOfEach[5], 64, "Failed to get KOL list: {} for url ({}/api/kol?limit=20&offset=0&sort=followers)"},
        {kOneOfEach[6], 64, "Failed to get KOL detail: {} for url ({}/api/kol/ann?include_skills=true&skills_limit=20)"},
    };
    // Builds the headers alone, so the declared length is not backed by any body bytes.
    auto head = [](const char* status, std::size_t length) {
        return fmt::format("HTTP/1.1 {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n", status, length);
    };
    for (const auto& c : cases) {
        // A megabyte is 1024 * 1024 bytes here: a cap of 64 is 67,108,864 bytes, and the oversized
        // reply declares 67,108,865.
        const std::size_t cap = c.cap_mb * 1024 * 1024;
        // One byte more than the cap is declared and none is sent: the headers alone end the call.
        testing::RawReplyServer over(head("200 OK", cap + 1), true);
        {
            ScopedEnv env("VANTOREL_API_URL", over.origin());
            // fmt checks format strings at compile time, so a pattern taken from the case table
            // has to be wrapped in fmt::runtime.
            EXPECT_EQ(wire(invoke(c.call.command, c.call.args)),
                      "error: " + fmt::format(fmt::runtime(c.message), fmt::format("response body larger than {} MB", c.cap_mb),
                                              over.origin()));
        }
        // The cap itself may be declared: that reply breaks off as an ordinary one does.
        testing::RawReplyServer at(head("200 OK", cap));
        ScopedEnv env("VANTOREL_API_URL", at.origin());
        // Only the absence of the size message matters here, since the call still fails on the
        // missing body. It shows that the limit is inclusive.
        EXPECT_EQ(wire(invoke(c.call.command, c.call.args)).find("larger than"), std::string::npos) << c.call.command;
    }
    // A command that tests the status still tells it first.
    testing::RawReplyServer missing(head("404 Not Found", 1'000'000'000), true);
    ScopedEnv env("VANTOREL_API_URL", missing.origin());
    // A billion bytes is far past the 16 MB cap for a file list, yet the 404 is what the caller
    // hears about.
    EXPECT_EQ(wire(invoke("get_skill_files", kOneOfEach[3].args)), "error: Failed to get skill files: HTTP 404 Not Found");
}

// Collects trace lines for exact comparison. The callback made by settings() holds a pointer to
// this object, so the object must outlive every call that uses those settings.
struct Traced {
    std::vector<std::string> lines;
    std::mutex mutex;
    catalog::Settings settings() {
        return {.trace = [this](std::string_view line) {
            // Guards appending only; tests read `lines` without the lock, after the call that
            // filled it has returned.
            std::lock_guard lock(mutex);
            // The line must be copied, because the view points into a string that ends with the
            // trace call.
            lines.emplace_back(line);
        }};
    }
};

// This reply fails twice over, with a 404 and with a body that breaks off after three of 100
// bytes, so the answer shows which check comes first. Commands that test the status report the
// 404; the others get as far as the body.
TEST(CatalogCommands, AStatusIsTestedBeforeABodyThatBreaksOff) {
    testing::RawReplyServer cut("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\nabc");
    ScopedEnv env("VANTOREL_API_URL", cut.origin());
    const std::string parse = "error: Failed to parse response: request or response body error";
    struct Case {
        Call call;
        std::string answer;
    } cases[] = {
        {kOneOfEach[1], parse},  // takes the body whatever the status
        {kOneOfEach[3], "error: Failed to get skill files: HTTP 404 Not Found"},
        {kOneOfEach[4], "error: Failed to fetch file content: HTTP 404 Not Found"},
        {kOneOfEach[6], "error: Failed to get KOL detail: HTTP 404 Not Found"},
    };
    for (const auto& c : cases) EXPECT_EQ(wire(invoke(c.call.command, c.call.args)), c.answer) << c.call.command;

    Traced traced;
    // get_kol_list only traces the status, so the 404 appears in the lines while the broken body
    // decides the answer.
    EXPECT_EQ(wire(catalog::get_kol_list(20, 0, "followers", traced.settings())), parse);
    EXPECT_EQ(traced.lines, (std::vector<std::string>{
                                "[get_kol_list] Fetching: " + cut.origin() + "/api/kol?limit=20&offset=0&sort=followers",
                                "[get_kol_list] Response status: 404 Not Found",
                                "[get_kol_list] Parse failed: request or response body error"}));
}

// The 300 ms limit ends the call, and the message is the same as for a refused connection: nothing
// in it tells the caller that time ran out.
TEST(CatalogCommands, ADeadServerTimesOutLikeASendFailure) {
    testing::SilentPort silent;
    ScopedEnv env("VANTOREL_API_URL", silent.origin());
    catalog::Settings quick{.http = {.total_timeout = std::chrono::milliseconds(300)}, .trace = [](std::string_view) {}};
    EXPECT_EQ(wire(catalog::get_catalog(1, 20, std::nullopt, std::nullopt, std::nullopt, quick)),
              "error: Failed to get catalog: error sending request for url (" + silent.origin() +
                  "/api/v1/desktop/catalog?page=1&limit=20)");
    // The short limit above is the test's own. These two lines check that callers who pass no
    // Settings are given positive limits as well.
    EXPECT_GT(catalog::Settings{}.http.total_timeout.count(), 0);
    EXPECT_GT(catalog::Settings{}.http.connect_timeout.count(), 0);
}

// Covers a relative redirect within one server (302) and an absolute one to another server (308).
// In both cases the caller gets the body of the final reply and no sign of the detour.
TEST(CatalogCommands, FollowRedirects) {
    // Echoes the path it was asked for, so the answer itself proves where the redirected request
    // arrived.
    LoopbackServer target([](const httplib::Request& req, httplib::Response& res) {
        res.set_content(R"({"z":1,"path":")" + req.path + R"("})", "application/json");
    });
    // The handler refers to `target`, which is declared first and so outlives this server.
    LoopbackServer server([&target](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/api/v1/desktop/catalog") res.set_redirect("/moved/catalog", 302);
        else if (req.path.starts_with("/api/kol")) res.set_redirect(target.origin() + "/elsewhere", 308);
        else res.set_content(R"({"moved":true})", "application/json");
    });
    ScopedEnv env("VANTOREL_API_URL", server.origin());
    EXPECT_EQ(wire(invoke("get_catalog", "{}")), R"({"moved":true})");
    EXPECT_EQ(wire(invoke("get_kol_detail", R"({"username":"ann"})")), R"({"path":"/elsewhere","z":1})");
}

// Holds one catalog reply back on purpose and checks that an unrelated command still gets its
// answer meanwhile. If both shared one queue, the second dispatch would wait for a release that
// comes only after it.
TEST(CatalogCommands, ASlowRequestDoesNotHoldUpCommandsAnsweredAtOnce) {
    std::promise<void> release;
    // A shared_future can be copied into the handler and waited on by more than one request; a
    // plain future can only be moved.
    std::shared_future<void> released = release.get_future().share();
    LoopbackServer slow([released](const httplib::Request&, httplib::Response& res) {
        released.wait();
        res.set_content(R"({"late":true})", "application/json");
    });
    // Locals are destroyed in reverse, so `let_go` goes before the dispatcher, and the dispatcher
    // before the slow server. Moving this declaration below `let_go` would leave it waiting for a
    // task the server still holds.
    Dispatcher dispatcher(CommandContext{});
    // However the test ends, the server lets go before the dispatcher waits for its task.
    std::shared_ptr<void> let_go(nullptr, [&release](void*) { release.set_value(); });
    ScopedEnv env("VANTOREL_API_URL", slow.origin());
    // The slow answer is waited for at the end of the test, so it needs a promise; a plain
    // variable would not let the test block until it arrives.
    std::promise<CommandResult> catalog_answer;
    ASSERT_TRUE(dispatcher.dispatch_command("get_catalog", Json::object(),
                                            [&](CommandResult r) { catalog_answer.set_value(std::move(r)); }));
    // A plain optional is enough here, because the callback is expected to run before
    // dispatch_command returns.
    std::optional<CommandResult> exists_answer;
    ASSERT_TRUE(dispatcher.dispatch_command("check_path_exists", Json{{"path", "/"}},
                                            [&](CommandResult r) { exists_answer = std::move(r); }));
    ASSERT_TRUE(exists_answer.has_value());  // answered before dispatch_command returned
    EXPECT_EQ(wire(*exists_answer), "true");
    // Runs the deleter, which a shared_ptr built with one calls even for a null pointer, and so
    // releases the server. The pointer is empty afterwards, so the end of the test does not set
    // the promise a second time, which would throw.
    let_go.reset();
    EXPECT_EQ(wire(catalog_answer.get_future().get()), R"({"late":true})");
}

// "Success" in the trace means that the body was parsed, not that the status was good: the 404
// with JSON leaves the same last line as the 200. Only the 502, whose body is HTML, ends in "Parse
// failed".
TEST(KolTraces, EachOutcomeLeavesItsLines) {
    CatalogServer server;
    // Shared by all cases, since neither the address nor the arguments change between them.
    const std::string fetching = "[get_kol_list] Fetching: " + server.origin() + "/api/kol?limit=20&offset=0&sort=followers";
    struct Case {
        Canned reply;
        std::vector<std::string> lines;
        std::string answer;
    } cases[] = {
        {{200, R"({"kols":[]})"},
         {fetching, "[get_kol_list] Response status: 200 OK", "[get_kol_list] Success, got data"},
         R"({"kols":[]})"},
        {{404, R"({"error":"x"})"},
         {fetching, "[get_kol_list] Response status: 404 Not Found", "[get_kol_list] Success, got data"},
         R"({"error":"x"})"},
        {{502, "<html>bad gateway</html>", "text/html"},
         {fetching, "[get_kol_list] Response status: 502 Bad Gateway",
          "[get_kol_list] Parse failed: error decoding response body"},
         "error: Failed to parse response: error decoding response body"},
    };
    for (const auto& c : cases) {
        server.reply(c.reply);
        // A fresh collector for each case keeps the lines of earlier cases out of the comparison.
        Traced traced;
        EXPECT_EQ(wire(catalog::get_kol_list(20, 0, "followers", traced.settings())), c.answer);
        EXPECT_EQ(traced.lines, c.lines);
    }
}

// A request that gets no answer leaves two lines, the address and the failure, with no status line
// between them. The traced failure lacks the command's prefix, which only the returned error
// carries.
TEST(KolTraces, SendFailureAndDetail) {
    std::string dead = testing::refused_origin();
    {
        ScopedEnv env("VANTOREL_API_URL", dead);
        Traced traced;
        auto result = catalog::get_kol_list(20, 0, "followers", traced.settings());
        // Kept apart from the prefixes because the same description must appear in both the
        // returned error and the trace.
        std::string described = "error sending request for url (" + dead + "/api/kol?limit=20&offset=0&sort=followers)";
        EXPECT_EQ(wire(result), "error: Failed to get KOL list: " + described);
        EXPECT_EQ(traced.lines, (std::vector<std::string>{
                                    "[get_kol_list] Fetching: " + dead + "/api/kol?limit=20&offset=0&sort=followers",
                                    "[get_kol_list] Request failed: " + described}));
    }
    {
        ScopedEnv env("VANTOREL_API_URL", "");
        Traced traced;
        EXPECT_EQ(wire(catalog::get_kol_list(20, 0, "followers", traced.settings())),
                  "error: Failed to get KOL list: builder error");
        // With an empty base address, the trace shows the bare path that was handed to the HTTP
        // client.
        EXPECT_EQ(traced.lines, (std::vector<std::string>{"[get_kol_list] Fetching: /api/kol?limit=20&offset=0&sort=followers",
                                                          "[get_kol_list] Request failed: builder error"}));
    }
    CatalogServer server;
    server.reply({404, R"({"error":"x"})"});
    Traced traced;
    EXPECT_EQ(wire(catalog::get_kol_detail("no body", true, 20, traced.settings())),
              "error: Failed to get KOL detail: HTTP 404 Not Found");
    // get_kol_detail leaves its request line and nothing more, even though the call failed with a
    // 404. The space in the name is already encoded as %20 there, since the trace shows the
    // finished address.
    EXPECT_EQ(traced.lines, (std::vector<std::string>{"[get_kol_detail] Fetching: " + server.origin() +
                                                      "/api/kol/no%20body?include_skills=true&skills_limit=20"}));
}

}  // namespace
}  // namespace vantorel
