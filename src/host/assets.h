#pragma once
// The front end's files, brotli-compressed into the executable at build time.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel::host {

struct EmbeddedAsset {
    std::string_view path;        // absolute, "/"-separated
    std::string_view compressed;  // brotli stream
};

struct InlineScriptHash {
    std::string_view page;  // "/index.html"
    std::string_view hash;  // "'sha256-...'"
};

struct EmbeddedAssetTable {
    std::span<const EmbeddedAsset> files;            // sorted by path
    std::span<const std::string_view> global_hashes;  // CSP hashes of the script bundle
    std::span<const InlineScriptHash> inline_hashes;  // per page
};

// The table generated from the front end's build output.
const EmbeddedAssetTable& embedded_asset_table();

std::optional<std::string> brotli_decompress(std::string_view compressed);

// Exact, case-sensitive lookup; the path is made absolute first. Decompresses on each call.
std::optional<std::string> embedded_asset_get(const EmbeddedAssetTable& table, std::string_view path);
std::vector<std::pair<std::string, std::string>> embedded_asset_iter(const EmbeddedAssetTable& table);
// The global script hashes, then the page's own inline-script hashes.
std::vector<std::string> embedded_asset_csp_hashes(const EmbeddedAssetTable& table, std::string_view page);

struct ResolvedAsset {
    std::string path;  // table path that was served
    std::string bytes;
    std::string mime_type;
};

// Answers a request path of the app origin: trailing "/" dropped, percent-decoded,
// then the path, path + ".html", path + "/index.html" and finally "index.html".
std::expected<ResolvedAsset, std::string> resolve_asset(const EmbeddedAssetTable& table,
                                                        std::string_view request_path);

std::string mime_type_for(std::string_view path, std::string_view bytes);

// RFC 3986 percent-decoding; nullopt for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace vantorel::host
