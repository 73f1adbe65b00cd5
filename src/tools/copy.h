#pragma once
// Copying a skill (folder or single file) into another folder, never over an
// existing entry.
#include <expected>
#include <filesystem>
#include <string>

namespace vantorel {

std::expected<std::string, std::string> copy_skill(const std::string& source_path, const std::string& dest_dir);

// Copies a folder's whole content, links followed. Stops with an error on a
// link back to a folder being copied, and on reaching the copy itself.
std::expected<void, std::string> copy_dir_recursive(const std::filesystem::path& source,
                                                    const std::filesystem::path& target);

}  // namespace vantorel
