/*
 * Checks asset lookup, request resolution, MIME types, CSP hashes and percent-decoding, mostly
 * against a small table compressed in memory. The fixture owns the strings and builds the views
 * that the table's spans refer to, so it has to outlive any use of that table. One shared instance
 * serves most asset tests, and tests for a missing or damaged entry page build their own table.
 * The front-end test reads the embedded table instead and is skipped in placeholder builds.
 */
#include "host/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>

namespace vantorel::host {
namespace {

// size goes in as the buffer's capacity and comes back as the compressed length, which is why the
// string is trimmed afterwards.
std::string compress(const std::string& text) {
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
    size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// A small table shaped like the generated one.
class Fixture {
public:
    // The std::map hands over its paths in ascending order, which gives the sorted table that the
    // binary search needs.
    explicit Fixture(std::map<std::string, std::string> files) {
        for (auto& [path, text] : files) {
            storage_.push_back({path, compress(text)});
        }
        // Views are taken in a second pass, once storage_ has stopped growing. Taken during the
        // first, they could dangle when the vector reallocates and moves its strings.
        for (const auto& [path, bytes] : storage_) entries_.push_back({path, bytes});
        table_.files = entries_;
        table_.global_hashes = globals_;
        table_.inline_hashes = inline_;
    }
    const EmbeddedAssetTable& table() const { return table_; }

private:
    // Owns the path and compressed bytes that entries_ points at; table_ in turn spans entries_,
    // globals_ and inline_.
    std::vector<std::pair<std::string, std::string>> storage_;
    std::vector<EmbeddedAsset> entries_;
    std::vector<std::string_view> globals_{"'sha256-bundle'"};
    std::vector<InlineScriptHash> inline_{{"/index.html", "'sha256-theme'"}};
    EmbeddedAssetTable table_;
};

// Built on first use and then shared, so the files are compressed once for the tests that use it.
const Fixture& fixture() {
    static const Fixture f({
        {"/index.html", "<!doctype html><title>entry</title>"},
        {"/about.html", "<p>about</p>"},
        {"/docs/index.html", "<p>docs</p>"},
        {"/assets/index-abc.js", "console.log(1)"},
        {"/logo.svg", "<svg/>"},
        {"/black_icon/SVG.svg", "<svg/>"},
        {"/with space.txt", "spaced"},
        {"/data", "\x89PNG...."},
    });
    return f;
}

TEST(AssetResolver, ServesFilesAndFallsBackToTheEntryPage) {
    struct Case {
        std::string request;
        std::string served;
    };
    // "/docs" misses /docs and /docs.html before it reaches /docs/index.html. "//logo.svg" loses
    // one slash and gets one back, so it is looked up as "//logo.svg", misses, and ends at the
    // entry page.
    const Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/assets/index-abc.js", "/assets/index-abc.js"},
        {"/logo.svg/", "/logo.svg"},
        {"/about", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/settings", "/index.html"},
        {"/my-skills/a/b", "/index.html"},
        {"/Logo.svg", "/index.html"},       // case-sensitive, then the last fallback
        {"/with%20space.txt", "/with space.txt"},
        {"/%zz", "/index.html"},            // a malformed escape is looked up as is
        {"//logo.svg", "/index.html"},
    };
    for (const auto& c : cases) {
        auto asset = resolve_asset(fixture().table(), c.request);
        ASSERT_TRUE(asset.has_value()) << c.request;
        EXPECT_EQ(asset->path, c.served) << c.request;
    }
}

// With no /index.html in the table even the last candidate misses, so resolving fails. The error
// quotes the path without its leading slash.
TEST(AssetResolver, ReportsAMissingEntryPage) {
    Fixture empty(std::map<std::string, std::string>{{"/logo.svg", "<svg/>"}});
    auto asset = resolve_asset(empty.table(), "/settings");
    ASSERT_FALSE(asset.has_value());
    EXPECT_EQ(asset.error(), "asset not found: settings");
}

TEST(AssetResolver, DecompressesAndTypesEachFile) {
    struct Case {
        std::string request;
        std::string bytes;
        std::string type;
    };
    // "/data" has no extension, so its type comes from the PNG signature; the others are typed by
    // extension.
    const Case cases[] = {
        {"/", "<!doctype html><title>entry</title>", "text/html"},
        {"/assets/index-abc.js", "console.log(1)", "text/javascript"},
        {"/logo.svg", "<svg/>", "image/svg+xml"},
        {"/with space.txt", "spaced", "text/plain"},
        {"/data", "\x89PNG....", "image/png"},
    };
    for (const auto& c : cases) {
        auto asset = resolve_asset(fixture().table(), c.request);
        ASSERT_TRUE(asset.has_value()) << c.request;
        EXPECT_EQ(asset->bytes, c.bytes) << c.request;
        EXPECT_EQ(asset->mime_type, c.type) << c.request;
    }
}

TEST(AssetTable, LookupIsExactAfterMakingThePathAbsolute) {
    EXPECT_EQ(embedded_asset_get(fixture().table(), "logo.svg"), "<svg/>");
    EXPECT_EQ(embedded_asset_get(fixture().table(), "/logo.svg"), "<svg/>");
    EXPECT_EQ(embedded_asset_get(fixture().table(), "/LOGO.svg"), std::nullopt);
    // resolve_asset would answer this path with the entry page, but the plain lookup has no
    // fallback.
    EXPECT_EQ(embedded_asset_get(fixture().table(), "/settings"), std::nullopt);
    // Equal counts show that no fixture file was dropped for failing to decompress.
    EXPECT_EQ(embedded_asset_iter(fixture().table()).size(), fixture().table().files.size());
}

TEST(AssetTable, CspHashesAreGlobalThenThePagesOwn) {
    EXPECT_EQ(embedded_asset_csp_hashes(fixture().table(), "/index.html"),
              (std::vector<std::string>{"'sha256-bundle'", "'sha256-theme'"}));
    EXPECT_EQ(embedded_asset_csp_hashes(fixture().table(), "/about.html"), (std::vector<std::string>{"'sha256-bundle'"}));
}

TEST(AssetTable, CorruptDataIsNotServed) {
    // The entry exists, so the lookup succeeds and it is the decompression that fails, in both
    // functions.
    EmbeddedAsset broken[] = {{"/index.html", "not brotli at all"}};
    EmbeddedAssetTable table{broken, {}, {}};
    EXPECT_EQ(embedded_asset_get(table, "/index.html"), std::nullopt);
    EXPECT_FALSE(resolve_asset(table, "/").has_value());
}

// With the placeholder macro defined, GTEST_SKIP returns here and the checks below do not run.
TEST(EmbeddedFrontEnd, HoldsTheEntryPageWithItsThemeScriptHash) {
#ifdef VANTOREL_PLACEHOLDER_FRONTEND
    GTEST_SKIP() << "built without the front end";
#endif
    const auto& table = embedded_asset_table();
    auto index = embedded_asset_get(table, "/index.html");
    ASSERT_TRUE(index.has_value());
    EXPECT_NE(index->find("<title>Vantorel Desktop</title>"), std::string::npos);
    EXPECT_NE(index->find("vantorel-desktop-storage"), std::string::npos);
    EXPECT_EQ(embedded_asset_get(table, "/logo.svg"), embedded_asset_get(table, "/black_icon/SVG.svg"));
    EXPECT_EQ(embedded_asset_get(table, "/logo-light.svg"), embedded_asset_get(table, "/white_icon/SVG.svg"));
    auto hashes = embedded_asset_csp_hashes(table, "/index.html");
    // One bundle hash and one inline hash of the page make two.
    ASSERT_GE(hashes.size(), 2u);
    // A SHA-256 digest has 32 bytes, ten groups of three and two left over, so its Base64 form
    // ends in exactly one "=".
    for (const auto& h : hashes) EXPECT_TRUE(h.starts_with("'sha256-") && h.ends_with("='")) << h;
}

TEST(PercentDecode, DecodesEscapesAndRejectsBrokenOnes) {
    EXPECT_EQ(percent_decode("a%20b%2Fc"), "a b/c");
    // Three escapes give three raw bytes; the decoder works on bytes and does not check UTF-8.
    EXPECT_EQ(percent_decode("%E4%B8%AD"), "\xE4\xB8\xAD");
    EXPECT_EQ(percent_decode("plain"), "plain");
    // The first two end before both digits are there; "%g0" is long enough but g is no hex digit.
    EXPECT_EQ(percent_decode("%"), std::nullopt);
    EXPECT_EQ(percent_decode("%4"), std::nullopt);
    EXPECT_EQ(percent_decode("%g0"), std::nullopt);
}

}  // namespace
}  // namespace vantorel::host
