#pragma once
// The skill folder walks and the write-back of a pulled file set.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vantorel::sync {

struct SyncFile {
    std::string filepath;  // relative to the skill folder, "/" between components
    std::string content;
    std::string content_hash;  // SHA-256, 64 lower-case hex digits
    std::uint64_t file_size = 0;
};

Json to_json(const SyncFile& f);

// ".git", ".DS_Store", ".gitignore", ".vantorel.json", "Thumbs.db"; exact bytes.
bool is_ignored_sync_name(std::string_view name);

std::string sha256_hex(std::string_view bytes);

// Every UTF-8 text file under `dir`, depth first in listing order; links and
// ignored names are passed over. Fails on anything it cannot read.
std::expected<void, std::string> collect_sync_files(const std::filesystem::path& dir, std::vector<SyncFile>& out);

// The relative paths of every regular file under `dir`, with the same passes.
// A folder that cannot be listed counts as empty.
std::expected<void, std::string> list_existing_files(const std::filesystem::path& dir,
                                                     std::vector<std::filesystem::path>& out);

// A pulled file: where it goes and what it holds.
struct IncomingFile {
    std::string filepath;
    std::string content;
};

// Makes `folder` hold exactly `files` (ignored names, links and files that are
// not UTF-8 text left alone), or leaves it unchanged: the set is judged whole
// (it must hold a top-level SKILL.md), then the new content is built beside
// the folder and swapped in at once.
std::expected<void, std::string> write_synced_files(const std::string& folder, const std::vector<IncomingFile>& files);

// Test hook: runs once the folder's links are resolved and checked, before it
// is opened.
void set_resolved_hook_for_testing(std::function<void()> hook);

}  // namespace vantorel::sync
