/*
 * Looks up brotli-compressed files in a read-only table and turns request paths into bytes plus a
 * MIME type. A request goes through percent-decoding, a short list of candidate names, a binary
 * search, decompression and type detection, in that order. Nothing is cached, so asking twice for
 * a file decompresses it twice. The functions share no state: the caller passes in the table,
 * whose files must be sorted by path for the search to work.
 */
#include "host/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>

namespace vantorel::host {
namespace {

// Binary search, so table.files has to be in ascending byte order of path. lower_bound gives the
// first entry not less than the path, which may be the end or just a neighbour, hence the second
// test. The returned pointer refers into the table.
const EmbeddedAsset* find_asset(const EmbeddedAssetTable& table, std::string_view path) {
    auto it = std::lower_bound(table.files.begin(), table.files.end(), path,
                               [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
    if (it == table.files.end() || it->path != path) return nullptr;
    return &*it;
}

// For example, docs\a.txt becomes /docs/a.txt, and an empty path becomes "/".
std::string absolute(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view extension(std::string_view path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory name: "/v1.2/readme" has no extension,
    // rather than "2/readme".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

}  // namespace

std::optional<std::string> brotli_decompress(std::string_view compressed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    std::array<uint8_t, 64 * 1024> buffer;
    size_t available_in = compressed.size();
    auto next_in = reinterpret_cast<const uint8_t*>(compressed.data());
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // The whole input is handed over at once, so a decoder that asks for more input has met a
    // truncated stream. That ends the loop too and becomes nullopt below.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        // The decoder advances next_out and lowers available_out, so both start afresh for each
        // round of up to 64 KiB.
        size_t available_out = buffer.size();
        uint8_t* next_out = buffer.data();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

std::optional<std::string> embedded_asset_get(const EmbeddedAssetTable& table, std::string_view path) {
    const EmbeddedAsset* asset = find_asset(table, absolute(path));
    if (!asset) return std::nullopt;
    return brotli_decompress(asset->compressed);
}

// Keeps table order. A file that does not decompress is left out, so the result can be shorter
// than the table.
std::vector<std::pair<std::string, std::string>> embedded_asset_iter(const EmbeddedAssetTable& table) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& a : table.files)
        if (auto bytes = brotli_decompress(a.compressed)) out.emplace_back(std::string(a.path), std::move(*bytes));
    return out;
}

std::vector<std::string> embedded_asset_csp_hashes(const EmbeddedAssetTable& table, std::string_view page) {
    std::vector<std::string> out(table.global_hashes.begin(), table.global_hashes.end());
    const std::string key = absolute(page);
    for (const auto& h : table.inline_hashes)
        if (h.page == key) out.emplace_back(h.hash);
    return out;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be present. For "%4", 0 + 2 >= 2 holds and decoding fails; "%20" has
        // size 3 and goes on.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, a slash, so decoding can add separators to a path.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string mime_type_for(std::string_view path, std::string_view bytes) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"html", "text/html"},         {"htm", "text/html"},          {"js", "text/javascript"},
        {"mjs", "text/javascript"},    {"css", "text/css"},           {"json", "application/json"},
        {"svg", "image/svg+xml"},      {"png", "image/png"},          {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},        {"gif", "image/gif"},          {"webp", "image/webp"},
        {"ico", "image/vnd.microsoft.icon"}, {"woff", "font/woff"},   {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},           {"txt", "text/plain"},         {"wasm", "application/wasm"},
        {"map", "application/json"},
    };
    // The extension is compared in lower case and wins over the content: "A.PNG" is image/png
    // whatever its bytes are.
    std::string ext(extension(path));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [e, type] : kTypes)
        if (e == ext) return std::string(type);
    // No known extension: sniff the few kinds the bundle could hold.
    if (bytes.starts_with("\x89PNG")) return "image/png";
    if (bytes.starts_with("<!doctype html") || bytes.starts_with("<!DOCTYPE html")) return "text/html";
    if (bytes.starts_with("<svg") || bytes.starts_with("<?xml")) return "image/svg+xml";
    return "application/octet-stream";
}

std::expected<ResolvedAsset, std::string> resolve_asset(const EmbeddedAssetTable& table,
                                                        std::string_view request_path) {
    std::string_view raw = request_path;
    // One slash goes at most: "/docs/" becomes "/docs", and "/" becomes empty, which selects
    // index.html below.
    if (raw.ends_with('/')) raw.remove_suffix(1);
    auto decoded = percent_decode(raw);
    std::string path = decoded ? *decoded : std::string(raw);
    if (path.empty()) path = "index.html";
    else if (path.front() == '/') path.erase(0, 1);

    // "docs" tries /docs, /docs.html, /docs/index.html and then /index.html. Because of the last
    // one, an unknown path gets the entry page instead of an error.
    const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
    for (const auto& candidate : candidates) {
        const EmbeddedAsset* asset = find_asset(table, "/" + candidate);
        if (!asset) continue;
        auto bytes = brotli_decompress(asset->compressed);
        // A damaged match ends the search; falling through would hide it behind the entry page.
        if (!bytes) return std::unexpected("asset is corrupt: " + candidate);
        // The type has to be worked out before the bytes are moved into the result.
        std::string mime = mime_type_for(asset->path, *bytes);
        return ResolvedAsset{std::string(asset->path), std::move(*bytes), std::move(mime)};
    }
    return std::unexpected("asset not found: " + path);
}

}  // namespace vantorel::host
