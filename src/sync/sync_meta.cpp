/*
 * Converts the sync record of a skill folder to and from JSON and keeps it in one file inside that
 * folder. Reading goes through a presence check, a text read, a strict parse and a check of each
 * field, and the first error comes back as text with a prefix for the stage that failed. Writing
 * renders the whole text first and then replaces the file in one step.
 */
#include "sync/sync_meta.h"

#include <fmt/format.h>

#include <limits>

#include "base/errors.h"
#include "platform/beneath.h"
#include "platform/files.h"
#include "base/strict_json.h"
#include "platform/platform.h"

namespace vantorel::sync {
namespace {

// The order is part of the contract: sync_meta_from_json takes values by position, with version at
// index 2, and uses the same index to name a field in errors.
const std::initializer_list<std::string_view> kFields = {"skill_id", "skill_slug", "version", "synced_at",
                                                         "platform_url"};

std::filesystem::path meta_path(const std::string& folder) {
    return std::filesystem::path(folder) / kSyncMetaFileName;
}

}  // namespace

Json to_json(const SyncMeta& m) {
    Json j = Json::object();
    j["skill_id"] = m.skill_id;
    j["skill_slug"] = m.skill_slug;
    j["version"] = m.version;
    j["synced_at"] = m.synced_at;
    j["platform_url"] = m.platform_url;
    return j;
}

// The layout is fixed: two-space indent, this key order and no newline at the end. Doubled braces
// are how fmt writes a literal brace. The string placeholders have no quotes around them because
// json_quote supplies them, and version goes in as a bare number.
std::string render_sync_meta(const SyncMeta& m) {
    return fmt::format(
        "{{\n  \"skill_id\": {},\n  \"skill_slug\": {},\n  \"version\": {},\n  \"synced_at\": {},\n  \"platform_url\": {}\n}}",
        json_quote(m.skill_id), json_quote(m.skill_slug), m.version, json_quote(m.synced_at), json_quote(m.platform_url));
}

std::expected<SyncMeta, std::string> sync_meta_from_json(const Json& value) {
    auto members = record_members(value, kFields, "struct SyncMeta");
    if (!members) return std::unexpected(members.error());
    const auto& v = *members;
    SyncMeta m;
    // The index picks both the value and its name, so the two cannot drift apart.
    auto text = [&](std::size_t i, std::string& into) -> std::expected<void, std::string> {
        auto s = string_field(v[i], *(kFields.begin() + i));
        if (!s) return std::unexpected(s.error());
        into = std::move(*s);
        return {};
    };
    if (auto ok = text(0, m.skill_id); !ok) return std::unexpected(ok.error());
    if (auto ok = text(1, m.skill_slug); !ok) return std::unexpected(ok.error());
    // The limit is the largest 32-bit value, 4294967295, which is what lets the cast below keep
    // the number intact.
    auto version = unsigned_field(v[2], "version", std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!version) return std::unexpected(version.error());
    m.version = static_cast<std::uint32_t>(*version);
    if (auto ok = text(3, m.synced_at); !ok) return std::unexpected(ok.error());
    if (auto ok = text(4, m.platform_url); !ok) return std::unexpected(ok.error());
    return m;
}

std::expected<SyncMeta, std::string> parse_sync_meta(std::string_view text) {
    auto value = parse_strict_json(text, kFields);
    if (!value) return std::unexpected(value.error());
    return sync_meta_from_json(*value);
}

// There are three outcomes: an empty optional when no file exists, a record, or an error when the
// file is there but cannot be read or parsed. Callers must test for the error before looking at
// the optional.
std::expected<std::optional<SyncMeta>, std::string> read_sync_meta(const std::string& folder) {
    const auto path = meta_path(folder);
    if (!platform::path_exists(path)) return std::optional<SyncMeta>();
    // A pipe or device at the name is refused rather than waited on.
    auto text = platform::read_text_file(path);
    if (!text) return std::unexpected(fmt::format("Failed to read sync metadata: {}", text.error()));
    auto meta = parse_sync_meta(*text);
    if (!meta) return std::unexpected(fmt::format("Failed to parse sync metadata: {}", meta.error()));
    return std::optional<SyncMeta>(std::move(*meta));
}

std::expected<void, std::string> write_sync_meta(const std::string& folder, const SyncMeta& meta) {
    // Written beside and renamed into place: a link, FIFO or device standing at
    // the name is replaced, never written through or waited on.
    auto dir = platform::open_root_dir(folder);
    // The opened folder is held until the function returns, because replace_file_at works relative
    // to its descriptor.
    if (!dir) return std::unexpected(fmt::format("Failed to write sync metadata: {}", os_error_text(dir.error())));
    if (auto ok = platform::replace_file_at(dir->get(), kSyncMetaFileName, render_sync_meta(meta)); !ok)
        return std::unexpected(fmt::format("Failed to write sync metadata: {}", os_error_text(ok.error())));
    return {};
}

}  // namespace vantorel::sync
