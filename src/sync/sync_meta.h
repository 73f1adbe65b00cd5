#pragma once
// ".vantorel.json": which server skill a folder holds and at which version.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantorel::sync {

inline constexpr std::string_view kSyncMetaFileName = ".vantorel.json";

struct SyncMeta {
    std::string skill_id;
    std::string skill_slug;
    std::uint32_t version = 0;
    std::string synced_at;
    std::string platform_url;
    bool operator==(const SyncMeta&) const = default;
};

Json to_json(const SyncMeta& m);

// The file's seven lines, no line feed after the closing brace.
std::string render_sync_meta(const SyncMeta& m);

// From a parsed value: an object (other keys skipped) or an array of the five values.
std::expected<SyncMeta, std::string> sync_meta_from_json(const Json& value);

// From the file's text, strictly: no byte-order mark, no repeated key, no trailing text.
std::expected<SyncMeta, std::string> parse_sync_meta(std::string_view text);

// None when the file does not exist.
std::expected<std::optional<SyncMeta>, std::string> read_sync_meta(const std::string& folder);
// Writes into an existing folder only.
std::expected<void, std::string> write_sync_meta(const std::string& folder, const SyncMeta& meta);

}  // namespace vantorel::sync
