/*
 * Exercises the folder tree and file reading on scratch folders, for the most part through the
 * commands, so argument checks and JSON conversion are covered along with the walk. The tree
 * helper makes the call, and child and child_names pick nodes out of the answer. The direct calls
 * to the library check node ordering and that the two ways of producing wire text agree. Links,
 * pipes and bytes that are not UTF-8 are created on purpose, since the walk must get past them
 * without failing.
 */
#include "tools/folder_tree.h"

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/call_command.h"
#include "support/temp_home.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using vantorel::testing::call_command;
using vantorel::testing::TempDir;
using vantorel::testing::write_file;

// A null max_depth leaves the key out of the arguments, so the command's own default applies.
CommandResult tree(const fs::path& path, Json max_depth = nullptr) {
    Json args = {{"path", path.string()}};
    if (!max_depth.is_null()) args["maxDepth"] = max_depth;
    return call_command("get_folder_tree", std::move(args));
}

std::vector<std::string> child_names(const Json& node) {
    std::vector<std::string> out;
    for (const auto& c : node["children"]) out.push_back(c["name"]);
    return out;
}

// Returns a pointer into node, so the answer must stay alive while it is used. A missing name
// gives null, which callers check where absence is a plausible failure.
const Json* child(const Json& node, std::string_view name) {
    for (const auto& c : node["children"])
        if (c["name"] == name) return &c;
    return nullptr;
}

TEST(FolderTree, MissingRootIsCreatedAndFileRootIsOneNode) {
    TempDir dir;
    auto created = tree(dir / "new/deeper");
    ASSERT_TRUE(created) << created.error();
    EXPECT_TRUE(fs::is_directory(dir / "new/deeper"));
    EXPECT_EQ(to_wire(*created), R"({"name":"deeper","path":")" + (dir / "new/deeper").string() +
                                     R"(","is_dir":true,"children":[],"content":null,"metadata":null})");

    write_file(dir / "blocker", "x");
    // The parent is a regular file, so the missing root cannot be created and the system's reason
    // must reach the caller.
    auto failed = tree(dir / "blocker/sub");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Failed to create directory: Not a directory (os error 20)");

    write_file(dir / "note.md", "# Title");
    auto file = tree(dir / "note.md");
    ASSERT_TRUE(file);
    EXPECT_EQ(to_wire(*file), R"({"name":"note.md","path":")" + (dir / "note.md").string() +
                                  R"(","is_dir":false,"children":null,"content":"# Title","metadata":)" +
                                  R"({"name":"Title","description":null,"author":null,"category":null}})");
}

TEST(FolderTree, SortsFoldersFirstThenLowerCasedNames) {
    TempDir dir;
    write_file(dir / "b.txt", "b");
    fs::create_directories(dir / "B");
    write_file(dir / "a.md", "a");
    fs::create_directories(dir / "A");
    write_file(dir / "Zeta.txt", "z");
    write_file(dir / "\u00C9cole.txt", "e");  // É lower-cases to é, after every ASCII letter
    // These three hidden entries must be absent from the list below, even .env, whose name counts
    // as a text file.
    write_file(dir / ".git/HEAD", "x");
    write_file(dir / ".DS_Store", "x");
    write_file(dir / ".env", "x");
    auto r = tree(dir.path());
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(child_names(*r), (std::vector<std::string>{"A", "B", "a.md", "b.txt", "Zeta.txt", "\u00C9cole.txt"}));
}

// At limit 0 the root is a folder with no children. At 1 it lists sub and top.md, but sub stays
// empty. At 2 sub also lists inner.txt, and the default must reach at least that far.
TEST(FolderTree, DepthLimit) {
    TempDir dir;
    write_file(dir / "top.md", "---\nname: top\n---");
    write_file(dir / "sub/inner.txt", "inner");
    struct Case {
        Json max_depth;
        size_t root_children;
        bool sub_listed;
    } cases[] = {{0, 0, false}, {1, 2, false}, {2, 2, true}, {nullptr, 2, true}};
    for (const auto& c : cases) {
        auto r = tree(dir.path(), c.max_depth);
        ASSERT_TRUE(r) << r.error();
        ASSERT_EQ((*r)["children"].size(), c.root_children) << c.max_depth;
        if (c.root_children == 0) continue;
        const Json* sub = child(*r, "sub");
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ((*sub)["children"].size(), c.sub_listed ? 1u : 0u) << c.max_depth;
        EXPECT_TRUE((*sub)["children"].is_array());
        const Json* top = child(*r, "top.md");  // files at the limit still carry content
        EXPECT_EQ((*top)["metadata"]["name"], "top");
    }
    auto negative = call_command("get_folder_tree", Json{{"path", dir.path().string()}, {"maxDepth", -1}});
    ASSERT_FALSE(negative);
    EXPECT_TRUE(negative.error().starts_with("invalid args `maxDepth` for command `get_folder_tree`: "));
}

TEST(FolderTree, ContentAndMetadataByName) {
    TempDir root_parent;
    const fs::path dir = root_parent / ".claude";  // a dot root is listed in full
    struct Case {
        const char* name;
        std::string bytes;
        bool content;
        bool metadata;
    } cases[] = {
        {"Makefile", "all:", true, false},
        {"DOCKERFILE", "FROM x", true, false},
        {"makefile.bak", "x", false, false},
        {"local.ENV", "A=1", true, false},
        {"README.MD", "# R", true, false},
        {"doc.mdx", "# D", true, false},
        {"rule.mdc", "# R", true, false},
        {"notes.md", "plain", true, true},
        {"image.png", "\x89PNG", false, false},
        {"legacy.txt", "caf\xE9", false, false},
        {"bom.md", "\xEF\xBB\xBF---\nname: hidden\n---\n# Shown", true, true},
    };
    for (const auto& c : cases) write_file(dir / c.name, c.bytes);
    // Opening a pipe for reading normally waits for a writer, so a walk that opened this one would
    // hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    fs::create_symlink(dir / "gone", dir / "broken.txt");
    write_file(root_parent / "linked/x.txt", "x");
    fs::create_directory_symlink(root_parent / "linked", dir / "link-dir");

    auto r = tree(dir);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)["name"], ".claude");
    for (const auto& c : cases) {
        const Json* node = child(*r, c.name);
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ((*node)["content"].is_string(), c.content) << c.name;
        if (c.content) {
            EXPECT_EQ((*node)["content"], c.bytes) << c.name;
        }
        EXPECT_EQ((*node)["metadata"].is_object(), c.metadata) << c.name;
    }
    // The byte order mark keeps the frontmatter from being recognised, so the name comes from the
    // heading and not from "hidden".
    EXPECT_EQ((*child(*r, "bom.md"))["metadata"]["name"], "Shown");
    // Plain text without frontmatter or heading still gives a metadata object with four nulls, as
    // distinct from null metadata.
    EXPECT_EQ((*child(*r, "notes.md"))["metadata"],
              Json::parse(R"({"name":null,"description":null,"author":null,"category":null})"));
    EXPECT_EQ((*child(*r, "pipe.txt"))["content"], nullptr);  // passed over, never opened
    const Json* broken = child(*r, "broken.txt");
    EXPECT_EQ((*broken)["is_dir"], false);
    EXPECT_EQ((*broken)["content"], nullptr);
    const Json* link = child(*r, "link-dir");
    EXPECT_EQ((*link)["is_dir"], true);
    EXPECT_EQ(child_names(*link), std::vector<std::string>{"x.txt"});
    EXPECT_EQ((*link)["children"][0]["path"], (dir / "link-dir/x.txt").string());
}

// The root's path repeats the argument with its slash, while the name ignores the slash and child
// paths do not double it.
TEST(FolderTree, RootNameAndChildPathsFollowTheArgument) {
    TempDir dir;
    write_file(dir / "f.txt", "x");
    auto trailing = tree(dir.path().string() + "/");
    ASSERT_TRUE(trailing);
    EXPECT_EQ((*trailing)["name"], dir.path().filename().string());
    EXPECT_EQ((*trailing)["path"], dir.path().string() + "/");
    EXPECT_EQ((*trailing)["children"][0]["path"], (dir / "f.txt").string());

    // Limit 0 keeps the walk from descending into the real file system.
    auto root = tree("/", 0);
    ASSERT_TRUE(root);
    EXPECT_EQ((*root)["name"], "/");
}

// Links back to a folder on the current path are listed but not walked again.
TEST(FolderTree, LinksBackUpAreNotWalkedAgain) {
    TempDir dir;
    const auto skill = dir / "skills/s";
    write_file(skill / "SKILL.md", "x");
    write_file(skill / "sub/a.md", "a");
    for (int i = 0; i < 6; ++i) fs::create_directory_symlink(skill, skill / ("self" + std::to_string(i)));
    // A relative target is resolved from the folder holding the link, so up inside sub leads back
    // to skill.
    fs::create_directory_symlink("..", skill / "sub/up");
    // The limit of 50 is far deeper than the real folders, so the ancestor check has to stop the
    // walk. Followed freely, the six self links would multiply the tree by six at every level.
    auto r = tree(skill, 50);
    ASSERT_TRUE(r) << r.error();
    for (int i = 0; i < 6; ++i) {
        const Json* self = child(*r, "self" + std::to_string(i));
        ASSERT_NE(self, nullptr);
        EXPECT_TRUE((*self)["is_dir"].get<bool>());
        EXPECT_EQ((*self)["children"], Json::array());
    }
    const Json* up = child(*child(*r, "sub"), "up");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ((*up)["children"], Json::array());
    // A small answer shows that no loop was unrolled, not even for a few levels.
    EXPECT_LT(to_wire(*r).size(), 4096u);
}

TEST(FolderTree, TooManyEntriesIsAClearError) {
    TempDir dir;
    // Each level links twice to the next: no loop, but the tree doubles per level.
    const auto root = dir / "d0";
    // Folder d0 leads to d1 through both a and b, and so on down to d18. The full tree would have
    // 1 + 2 + 4 + ... + 262144 = 524287 nodes, well past the limit of 50000, although only 19 real
    // folders exist.
    for (int i = 0; i < 18; ++i) {
        const auto next = dir / ("d" + std::to_string(i + 1));
        fs::create_directories(next);
        fs::create_directories(dir / ("d" + std::to_string(i)));
        fs::create_directory_symlink(next, dir / ("d" + std::to_string(i)) / "a");
        fs::create_directory_symlink(next, dir / ("d" + std::to_string(i)) / "b");
    }
    // A depth of 200 exceeds the 18 levels, so the node limit is what ends this walk.
    auto r = tree(root, 200);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), fmt::format("Failed to read folder tree: {} holds more than {} entries", root.string(),
                                     kMaxFolderTreeNodes));
}

// The names and texts hold quotes, a tab, control characters and a byte that is not UTF-8, where
// two separate writers could escape differently. Comparing them with each other avoids fixing the
// exact escapes here.
TEST(FolderTree, WireTextIsTheDocumentsWireForm) {
    TempDir dir;
    write_file(dir / "skill/SKILL.md", "---\nname: \"q\\\"uoted\"\ndescription: |\n  two\n  lines\n---\n");
    write_file(dir / "skill/tab\tand \"quote\".txt", "line\r\n\x01\x7f caf\u00e9");
    write_file(dir / "skill/broken-\xFF.md", "# Title");
    write_file(dir / "skill/image.png", "\x89PNG");
    fs::create_directories(dir / "skill/empty");
    const FolderNode node = build_folder_tree(dir.path(), 0, 5);
    EXPECT_EQ(to_wire_text(node), to_wire(to_json(node)));
    // The command runs with its default depth, which must cover this small tree just as the
    // explicit 5 does.
    EXPECT_EQ(to_wire(*tree(dir.path())), to_wire(to_json(node)));
}

TEST(CompareFolderNodes, UnicodeLowerCaseByteOrder) {
    auto node = [](std::string name, bool dir) { return FolderNode{std::move(name), "", dir, {}, {}, {}}; };
    // The folder flag outweighs the name, so "z" as a folder precedes "a" as a file.
    EXPECT_EQ(compare_folder_nodes(node("z", true), node("a", false)), std::strong_ordering::less);
    EXPECT_EQ(compare_folder_nodes(node("ABC", false), node("abc", false)), std::strong_ordering::equal);
    EXPECT_EQ(compare_folder_nodes(node("ab", false), node("abc", false)), std::strong_ordering::less);
    EXPECT_EQ(compare_folder_nodes(node("_x", false), node("A", false)), std::strong_ordering::less);  // "A" compares as "a"
    // U+0130 lower-cases to an i followed by a combining dot, so plain "i" is a prefix of it and
    // sorts first.
    EXPECT_EQ(compare_folder_nodes(node("\u0130", false), node("i", false)), std::strong_ordering::greater);
}

// The first row keeps its \r\n, so line endings must pass through unchanged. The others pin the
// error text after the common prefix.
TEST(ReadFile, Cases) {
    TempDir dir;
    write_file(dir / "ok.txt", "line\r\n");
    write_file(dir / "legacy.txt", "caf\xE9");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        std::string answer;
        bool ok;
    } cases[] = {
        {dir / "ok.txt", "line\r\n", true},
        {dir / "legacy.txt", "Failed to read file: stream did not contain valid UTF-8", false},
        {dir / "missing", "Failed to read file: No such file or directory (os error 2)", false},
        {dir.path(), "Failed to read file: Is a directory (os error 21)", false},
        {dir / "pipe", "Failed to read file: not a regular file", false},
    };
    for (const auto& c : cases) {
        auto r = call_command("read_file", Json{{"path", c.path.string()}});
        ASSERT_EQ(r.has_value(), c.ok) << c.path;
        // The answer column holds the file's text for a successful row and the full error message
        // for a failing one.
        EXPECT_EQ(c.ok ? r->get<std::string>() : r.error(), c.answer);
    }
}

}  // namespace
}  // namespace vantorel
