#pragma once
// The folder tree of the skill explorers, with file texts and Markdown
// metadata filled in, and reading one file as text.
#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "tools/frontmatter.h"

namespace vantorel {

struct FolderNode {
    std::string name;
    std::string path;
    bool is_dir = false;
    std::optional<std::vector<FolderNode>> children;  // null for a file
    std::optional<std::string> content;
    std::optional<SkillMetadata> metadata;
};

Json to_json(const FolderNode& node);
// The same answer written straight to wire text, without a document in between.
std::string to_wire_text(const FolderNode& node);

// Whether a file is shown with its text, by extension or whole name.
bool is_text_file_name(std::string_view name);

// Folders first, then names compared after Unicode lower-casing, byte by byte.
std::strong_ordering compare_folder_nodes(const FolderNode& a, const FolderNode& b);

// Never fails: unreadable folders have no children, unreadable files no content.
// One answer holds at most this many nodes; a larger tree is refused.
inline constexpr std::size_t kMaxFolderTreeNodes = 50000;

// A folder already on the path from the root (a link back up) is listed
// with no children rather than walked again.
FolderNode build_folder_tree(const std::filesystem::path& path, std::uint64_t depth, std::uint64_t max_depth);

// Creates a missing root folder first.
std::expected<FolderNode, std::string> get_folder_tree(const std::string& path, std::uint64_t max_depth);

std::expected<std::string, std::string> read_file(const std::string& path);

}  // namespace vantorel
