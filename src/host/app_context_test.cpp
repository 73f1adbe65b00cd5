/*
 * Checks the start-up data in two ways: some tests build the full context from the embedded
 * constants and look at the result, others call the parsing and policy helpers directly with small
 * inputs. The policy tests search the finished text, mostly one directive at a time, because a
 * source that is right in one directive can be wrong in another.
 */
#include "host/app_context.h"

#include <gtest/gtest.h>

#include "build_config.h"
#include "support/temp_home.h"

namespace vantorel::host {
namespace {

TEST(AppContext, HoldsTheConfiguredIdentityWindowAndIcon) {
    testing::TempHome home;
    // Has to be set before the context is built, as the variable is read during that call.
    testing::ScopedEnv data("XDG_DATA_HOME", (home.path() / "data").string());
    const AppContext ctx = build_app_context();
    EXPECT_EQ(ctx.product_name, "Vantorel Desktop");
    EXPECT_EQ(ctx.identifier, "com.vantorel.desktop");
    EXPECT_EQ(ctx.version, "0.2.7");
    EXPECT_EQ(ctx.description, "Vantorel Desktop - Manage AI coding skills across all your tools");

    EXPECT_EQ(ctx.window.label, "main");
    EXPECT_EQ(ctx.window.title, "Vantorel Desktop");
    EXPECT_EQ(ctx.window.url, "index.html");
    EXPECT_EQ(std::pair(ctx.window.width, ctx.window.height), std::pair(1200, 800));
    EXPECT_EQ(std::pair(ctx.window.min_width, ctx.window.min_height), std::pair(900, 600));
    EXPECT_TRUE(ctx.window.center && ctx.window.resizable && ctx.window.decorations && ctx.window.visible);

    EXPECT_EQ(ctx.package.name, "Vantorel Desktop");
    EXPECT_EQ(ctx.package.author, "Vantorel");
    EXPECT_EQ(ctx.package.package_name, "vantorel-desktop");
    EXPECT_EQ(std::tuple(ctx.package.major, ctx.package.minor, ctx.package.patch), std::tuple(0, 2, 7));

    EXPECT_EQ(ctx.plugin_settings["shell"], Json({{"open", true}}));
    EXPECT_EQ(ctx.plugin_settings["updater"]["endpoints"].size(), 1u);

    // The 16 x 16 window icon as 8-bit RGBA.
    EXPECT_EQ(std::pair(ctx.icon.width, ctx.icon.height), std::pair(16, 16));
    // 16 * 16 pixels of 4 bytes make 1024; row padding copied by mistake would make it larger.
    EXPECT_EQ(ctx.icon.rgba.size(), 1024u);

    EXPECT_EQ(ctx.data_dir, home.path() / "data" / "com.vantorel.desktop");
    ASSERT_TRUE(ctx.permissions);
    EXPECT_TRUE(ctx.permissions->path_in_scope(ctx.data_dir / "state.json"));
    // The scope reaches beyond the data folder, to skill files below the home folder.
    EXPECT_TRUE(ctx.permissions->path_in_scope(home.path() / ".claude" / "skills" / "x" / "SKILL.md"));
}

TEST(AppContext, PolicyAllowsOnlyTheBundleAndTheThemeScript) {
    const AppContext ctx = build_app_context();
    const std::string& csp = ctx.content_security_policy;
    // Cut from the directive's name to its semicolon, because style-src does contain
    // 'unsafe-inline' and would fail the check for "unsafe" below.
    const auto script = csp.substr(csp.find("script-src"), csp.find(';', csp.find("script-src")) - csp.find("script-src"));
    for (const auto& hash : embedded_asset_csp_hashes(*ctx.assets, "/index.html"))
        EXPECT_NE(script.find(hash), std::string::npos) << hash;
    EXPECT_EQ(script.find("unsafe"), std::string::npos) << script;
    // Frames may show the maker's site (the top-up page) and nothing else.
    EXPECT_NE(csp.find("frame-src " + origin_of(VANTOREL_SITE_URL) + ";"), std::string::npos) << csp;
    EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
}

TEST(AppContext, SignedUploadsReachOnlyTheConfiguredOrigin) {
    // Binding the reference to a member of the temporary keeps the whole context alive until the
    // test ends.
    const std::string& csp = build_app_context().content_security_policy;
    const auto start = csp.find("connect-src");
    // Only connect-src is examined, since img-src does hold a bare https: for outside images.
    const auto connect = csp.substr(start, csp.find(';', start) - start);
    EXPECT_NE(connect.find(origin_of(VANTOREL_UPLOAD_ORIGIN)), std::string::npos) << connect;
    EXPECT_EQ(connect.find("https:;"), std::string::npos) << connect;
    EXPECT_EQ(connect.find("https: "), std::string::npos) << connect;
    // A wildcard would let the page send data to hosts other than the configured ones.
    EXPECT_EQ(connect.find('*'), std::string::npos) << connect;
}

TEST(AppContext, PolicyNamesOriginsNotAddresses) {
    struct Case {
        const char* url;
        const char* origin;
    };
    // The cases end the origin at a slash, at a question mark and at the end of the text; a port
    // stays part of it. Text without "://" has no origin.
    const Case cases[] = {
        {"https://api.github.com", "https://api.github.com"},
        {"http://127.0.0.1:47831/github-raw", "http://127.0.0.1:47831"},
        {"https://example.com/a?b#c", "https://example.com"},
        {"https://example.com?x", "https://example.com"},
        {"not a url", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
    // The origin given twice must appear once and the empty one not at all. The semicolon in the
    // expected text proves that nothing follows, and the omitted frame origin must give 'none'.
    const auto csp = build_content_security_policy({"'sha256-a'"}, {"https://x.test", "https://x.test", ""}, {});
    EXPECT_NE(csp.find("script-src 'self' 'sha256-a';"), std::string::npos) << csp;
    EXPECT_NE(csp.find("connect-src 'self' https://x.test;"), std::string::npos) << csp;
    EXPECT_NE(csp.find("frame-src 'none';"), std::string::npos) << csp;
    const auto framed = build_content_security_policy({}, {}, {}, "https://site.test");
    EXPECT_NE(framed.find("frame-src https://site.test;"), std::string::npos) << framed;
}

TEST(AppContext, FramesShowOnlyTheSite) {
    // Port 40000 and the longer host name both begin with the allowed origin's text, so a plain
    // prefix comparison would let them through. The other refusals differ in port or scheme, or
    // have no origin at all.
    struct Case {
        const char* uri;
        bool allowed;
    } cases[] = {
        {"http://127.0.0.1:4000/web/account/developer?embed=1", true},
        {"http://127.0.0.1:4000", true},
        {"http://127.0.0.1:4000?x", true},
        {"http://127.0.0.1:4001/web", false},
        {"https://127.0.0.1:4000/web", false},
        {"http://127.0.0.1:40000/web", false},
        {"http://127.0.0.1:4000.evil.example/web", false},
        {"vantorel://localhost/", false},
        {"about:blank", false},
    };
    // The site address carries a path on purpose: only its origin may count, so pages outside that
    // path are still allowed.
    for (const auto& c : cases) EXPECT_EQ(may_show_in_frame(c.uri, "http://127.0.0.1:4000/ignored/path"), c.allowed) << c.uri;
    // Without a configured site no frame may load, not even an otherwise valid address.
    EXPECT_FALSE(may_show_in_frame("http://127.0.0.1:4000/", ""));
}

TEST(AppContext, MalformedConstantsAreRefused) {
    // "0.2" lacks the second dot and is refused before a number is parsed; "0.x.7" below splits
    // correctly and fails on its middle part.
    EXPECT_THROW(parse_package_info(Json::parse(
                     R"({"description":"d","package":{"name":"n","version":"0.2","author":"a","packageName":"p"}})")),
                 std::exception);
    EXPECT_THROW(parse_package_info(Json::parse(
                     R"({"description":"d","package":{"name":"n","version":"0.x.7","author":"a","packageName":"p"}})")),
                 std::exception);
    // All required fields are present here, so it is the zero width that is refused. The last case
    // has only a label and already stops at the missing url.
    EXPECT_THROW(parse_window_config(Json::parse(R"({"label":"main","url":"index.html","title":"t","width":0,"height":1})")),
                 std::exception);
    EXPECT_THROW(parse_window_config(Json::parse(R"({"label":"main"})")), std::exception);
}

}  // namespace
}  // namespace vantorel::host
