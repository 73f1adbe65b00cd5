/*
 * Walks a folder into a tree of nodes, attaching text to recognised files and metadata to Markdown
 * ones, and turns the tree into JSON. The recursive build does the walking and shares one TreeWalk
 * through the whole recursion, which stops link loops and counts nodes. Its callers start it at
 * the root, and get_folder_tree also creates a missing root and refuses a tree that is too large.
 * The finished tree can become a JSON document or be written directly as text, and both forms must
 * agree.
 */
#include "tools/folder_tree.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "base/errors.h"
#include "base/unicode.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tools/path_names.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

// Entries are lower case and have no leading dot, because they are compared with a lower-cased
// extension. An entry with capitals would never match.
constexpr std::array<std::string_view, 43> kTextExtensions = {
    "md",  "mdx",   "txt",  "json", "yaml",  "yml",    "toml",    "ini",  "xml",         "py",  "js",
    "ts",  "jsx",   "tsx",  "rs",   "go",    "rb",     "java",    "kt",   "scala",       "c",   "cpp",
    "h",   "hpp",   "cs",   "php",  "swift", "sh",     "bash",    "zsh",  "sql",         "graphql", "css",
    "scss", "less", "html", "vue",  "svelte", "mdc",   "cursorrules", "env", "gitignore", "dockerignore",
};
constexpr std::array<std::string_view, 4> kTextNames = {".env", "makefile", "dockerfile", ".gitignore"};

// ASCII names (nearly all) skip the ICU round trip.
std::string lower(std::string_view text) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // for ASCII.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    return utf8_to_lower(text);
}

// Expects keys that are already lower-cased. The case matters for the order: "_x" sorts before "a"
// but after a raw "A".
std::strong_ordering compare_keys(bool a_dir, std::string_view a_key, bool b_dir, std::string_view b_key) {
    if (a_dir != b_dir) return a_dir ? std::strong_ordering::less : std::strong_ordering::greater;
    // string_view compares as unsigned bytes (char_traits<char>::compare is memcmp-like).
    const int c = a_key.compare(b_key);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// A path such as "/" has no final name, so the path itself serves as the name.
std::string root_name(const std::string& path_text) {
    if (auto name = final_name(path_text)) return std::string(*name);
    return path_text;
}

// The folders on the path from the root down (by device and inode), so a link
// back to one of them is shown but not walked again, and the nodes made so far.
struct TreeWalk {
    std::vector<std::pair<dev_t, ino_t>> ancestors;
    std::size_t nodes = 0;
    // A tree of exactly kMaxFolderTreeNodes is accepted. The next node trips the limit, and every
    // loop still open in the recursion then stops, so the count goes no further than one above it.
    bool too_many() const { return nodes > kMaxFolderTreeNodes; }
};

FolderNode build(const fs::path& path, std::string name, std::string text, std::uint64_t depth, std::uint64_t max_depth,
                 TreeWalk& walk) {
    FolderNode node{std::move(name), std::move(text), false, std::nullopt, std::nullopt, std::nullopt};
    ++walk.nodes;
    struct stat st{};
    // When stat fails, as on a broken link, the entry is treated as a file and stays in the tree.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {  // links followed
        node.is_dir = true;
        std::vector<std::pair<std::string, FolderNode>> keyed;
        const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
        const bool on_path = std::find(walk.ancestors.begin(), walk.ancestors.end(), id) != walk.ancestors.end();
        // A folder that is not walked still gets an empty child list. With max_depth 1 the root at
        // depth 0 lists its entries, while a subfolder at depth 1 stays empty. Only ancestors are
        // checked, so two sibling links to the same folder are both walked, and the node limit is
        // what bounds such trees.
        if (depth < max_depth && !on_path && !walk.too_many()) {
            walk.ancestors.push_back(id);
            std::error_code ec;
            fs::directory_iterator it(path, ec);
            // An error on opening or advancing ends the loop, and the entries read so far are
            // kept.
            for (; !ec && it != fs::directory_iterator() && !walk.too_many(); it.increment(ec)) {
                const fs::path& entry = it->path();
                std::string entry_name = platform::path_text(entry.filename());
                // Hidden entries are dropped before build, so they do not count as nodes. The root
                // never passes this test, which is why a root like .claude is listed.
                if (entry_name.starts_with('.')) continue;
                // The key is taken before entry_name is moved into the child.
                std::string key = lower(entry_name);
                keyed.emplace_back(std::move(key), build(entry, std::move(entry_name), platform::path_text(entry),
                                                         depth + 1, max_depth, walk));
            }
            // Must match the push above, or a sibling subtree would find this folder among its
            // ancestors.
            walk.ancestors.pop_back();
        }
        // Names with equal keys, such as "ABC" and "abc", stay in the order the directory gave
        // them.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return compare_keys(a.second.is_dir, a.first, b.second.is_dir, b.first) < 0;
        });
        // Set even when there are no entries: an empty list marks a folder, a null one a file.
        node.children.emplace();
        node.children->reserve(keyed.size());
        for (auto& [key, child] : keyed) node.children->push_back(std::move(child));
        return node;
    }
    if (is_text_file_name(path.filename().native())) {
        if (auto read = platform::read_text_file(path)) node.content = std::move(*read);
    }
    // Metadata needs content, so a Markdown file that could not be read has neither.
    if (node.content && has_md_extension(path.filename().native())) node.metadata = read_skill_metadata(*node.content);
    return node;
}

}  // namespace

Json to_json(const FolderNode& n) {
    Json out = Json::object();
    out["name"] = n.name;
    out["path"] = n.path;
    out["is_dir"] = n.is_dir;
    if (n.children) {
        Json list = Json::array();
        for (const auto& c : *n.children) list.push_back(to_json(c));
        out["children"] = std::move(list);
    } else {
        out["children"] = nullptr;
    }
    out["content"] = opt_json(n.content);
    out["metadata"] = n.metadata ? to_json(*n.metadata) : Json(nullptr);
    return out;
}

namespace {

void append_optional(std::string& out, const std::optional<std::string>& value) {
    if (value) append_wire_string(out, *value);
    else out += "null";
}

// Must write the same keys in the same order as to_json, metadata included. A field added to one
// has to be added to the other.
void append_node(std::string& out, const FolderNode& n) {
    out += "{\"name\":";
    append_wire_string(out, n.name);
    out += ",\"path\":";
    append_wire_string(out, n.path);
    out += n.is_dir ? ",\"is_dir\":true,\"children\":" : ",\"is_dir\":false,\"children\":";
    if (n.children) {
        out += '[';
        for (std::size_t i = 0; i < n.children->size(); ++i) {
            if (i) out += ',';
            append_node(out, (*n.children)[i]);
        }
        out += ']';
    } else {
        out += "null";
    }
    out += ",\"content\":";
    append_optional(out, n.content);
    out += ",\"metadata\":";
    if (n.metadata) {
        out += "{\"name\":";
        append_optional(out, n.metadata->name);
        out += ",\"description\":";
        append_optional(out, n.metadata->description);
        out += ",\"author\":";
        append_optional(out, n.metadata->author);
        out += ",\"category\":";
        append_optional(out, n.metadata->category);
        out += '}';
    } else {
        out += "null";
    }
    out += '}';
}

// Nearly the size of the answer, so the text grows in place.
std::size_t estimated_size(const FolderNode& n) {
    std::size_t size = 160 + n.name.size() + n.path.size() + (n.content ? n.content->size() : 0);
    if (n.metadata)
        for (const auto* v : {&n.metadata->name, &n.metadata->description, &n.metadata->author, &n.metadata->category})
            size += *v ? (*v)->size() : 0;
    if (n.children)
        for (const auto& c : *n.children) size += estimated_size(c);
    return size;
}

}  // namespace

std::string to_wire_text(const FolderNode& node) {
    std::string out;
    // Escaping can make strings longer than the sizes counted, and the extra sixteenth leaves room
    // for that: an estimate of 1600 reserves 1700 bytes. Falling short costs only a reallocation.
    out.reserve(estimated_size(node) + estimated_size(node) / 16);
    append_node(out, node);
    return out;
}

bool is_text_file_name(std::string_view name) {
    if (auto ext = name_extension(name)) {
        const std::string e = lower(*ext);
        if (std::find(kTextExtensions.begin(), kTextExtensions.end(), e) != kTextExtensions.end()) return true;
    }
    // Catches names without a listed extension, so "Makefile" matches as "makefile" while
    // "makefile.bak" fails both lookups.
    const std::string whole = lower(name);
    return std::find(kTextNames.begin(), kTextNames.end(), whole) != kTextNames.end();
}

std::strong_ordering compare_folder_nodes(const FolderNode& a, const FolderNode& b) {
    return compare_keys(a.is_dir, lower(a.name), b.is_dir, lower(b.name));
}

FolderNode build_folder_tree(const fs::path& path, std::uint64_t depth, std::uint64_t max_depth) {
    const std::string text = platform::path_text(path);
    TreeWalk walk;
    return build(path, root_name(text), text, depth, max_depth, walk);
}

std::expected<FolderNode, std::string> get_folder_tree(const std::string& path, std::uint64_t max_depth) {
    // System calls end a path at its first NUL, so a shortened path would be created instead of
    // the one given.
    if (has_nul(path)) return std::unexpected(fmt::format("Failed to create directory: {}", os_error_text(EINVAL)));
    if (!platform::path_exists(path)) {
        std::error_code ec;
        fs::create_directories(path, ec);
        if (ec) return std::unexpected(fmt::format("Failed to create directory: {}", os_error_text(ec)));
    }
    TreeWalk walk;
    // The path is passed as given, so a trailing slash stays in the root node's path.
    FolderNode tree = build(path, root_name(path), path, 0, max_depth, walk);
    if (walk.too_many())
        return std::unexpected(fmt::format("Failed to read folder tree: {} holds more than {} entries", path,
                                           kMaxFolderTreeNodes));
    return tree;
}

std::expected<std::string, std::string> read_file(const std::string& path) {
    auto text = platform::read_text_file(path);
    if (!text) return std::unexpected(fmt::format("Failed to read file: {}", text.error()));
    return std::move(*text);
}

}  // namespace vantorel
