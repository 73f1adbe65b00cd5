/*
 * Runs the folder walks and the write-back of a pulled file set against real temporary folders.
 * The walk tests mostly call the two walk functions directly and compare ordered containers, while
 * the write tests send JSON through the "write_synced_files" command, so argument decoding and
 * error text are covered along with the file work. The refusal tests largely share one shape: lay
 * out a tree, record its state, send a reply, then check the exact error and that the tree is the
 * same. The working directory, HOME and the resolved hook are process-wide, so the tests that
 * change them cannot share a process with others running at the same time.
 */
#include "sync/sync_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include <fmt/ranges.h>

#include "support/call_command.h"
#include "support/temp_home.h"

namespace vantorel::sync {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Shared by the direct hash check and the record of an empty file, so both must give the same
// digest for zero bytes.
const std::string kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Keys the records by relative path for lookup. Order and duplicate paths are lost here, so the
// order test works on the vector itself. The streamed ok.error() is evaluated only when the
// expectation fails, which matters because a successful result has no error to read.
std::map<std::string, SyncFile> collect_map(const fs::path& dir) {
    std::vector<SyncFile> files;
    auto ok = collect_sync_files(dir, files);
    EXPECT_TRUE(ok) << ok.error();
    std::map<std::string, SyncFile> out;
    for (auto& f : files) out[f.filepath] = f;
    return out;
}

// A set makes the comparison independent of listing order, which the file system decides.
std::set<std::string> listed(const fs::path& dir) {
    std::vector<fs::path> files;
    auto ok = list_existing_files(dir, files);
    EXPECT_TRUE(ok) << ok.error();
    std::set<std::string> out;
    for (auto& f : files) out.insert(f.string());
    return out;
}

TEST(IgnoredNames, ExactBytesOnly) {
    for (auto name : {".git", ".DS_Store", ".gitignore", ".vantorel.json", "Thumbs.db"})
        EXPECT_TRUE(is_ignored_sync_name(name)) << name;
    // Near misses for each kind of loose matching: other case ("thumbs.db", ".GIT"), untrimmed
    // spaces (".git "), and a mere prefix (".gitattributes" begins with ".git").
    for (auto name : {"", "thumbs.db", ".GIT", ".git ", " .git", ".gitattributes", "SKILL.md"})
        EXPECT_FALSE(is_ignored_sync_name(name)) << name;
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256_hex(""), kEmptySha);
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Walks, EmptyOrIgnoredOnlyFoldersYieldNothing) {
    TempDir d;
    EXPECT_TRUE(collect_map(d.path()).empty());
    EXPECT_TRUE(listed(d.path()).empty());
    // An ignored name hides everything below it: "config" is an ordinary name, but it sits under
    // ".git". The two "sub" entries show that the names count at any depth, and that folders which
    // hold nothing else give no entry of their own.
    write_file(d / ".git/config", "x");
    write_file(d / ".DS_Store", "x");
    write_file(d / ".vantorel.json", "{}");
    write_file(d / "Thumbs.db", "x");
    write_file(d / "sub/.gitignore", "x");
    write_file(d / "sub/deeper/.git/HEAD", "x");
    EXPECT_TRUE(collect_map(d.path()).empty());
    EXPECT_TRUE(listed(d.path()).empty());
}

TEST(Walks, CollectRecordsTextFilesAndListSeesEveryRegularFile) {
    TempDir d;
    TempDir outside;
    write_file(d / "SKILL.md", "# Skill\n");
    write_file(d / "empty.txt", "");
    // Three bytes of byte order mark and two letters, hence the size of 5 expected below.
    write_file(d / "bom.md", "\xEF\xBB\xBFhi");
    write_file(d / "thumbs.db", "lower-case name is not ignored");
    // The explicit length of 10 takes in the two bytes after the signature. The leading 0x89
    // cannot start a UTF-8 sequence, so the file is regular but not text.
    write_file(d / "img.png", std::string("\x89PNG\r\n\x1a\n\xff\xfe", 10));
    // Two characters of three bytes each: file_size counts 6 bytes, not 2 characters.
    write_file(d / "docs/guide/intro.md", "\xE4\xBD\xA0\xE5\xA5\xBD");
    write_file(outside / "secret.txt", "outside");
    write_file(outside / "dir/inner.txt", "outside");
    // Both links lead to readable text, so following them would show up as "link.txt" or
    // "linked-dir/inner.txt" in the results.
    fs::create_symlink(outside / "secret.txt", d / "link.txt");
    fs::create_symlink(outside / "dir", d / "linked-dir");
    ::mkfifo((d / "pipe").c_str(), 0600);

    // The pipe has no writer, so a walk that opened it for reading in the usual blocking way would
    // hang here. It has to be passed over by its type, not by its content.
    auto files = collect_map(d.path());
    std::set<std::string> names;
    for (auto& [k, _] : files) names.insert(k);
    EXPECT_EQ(names, (std::set<std::string>{"SKILL.md", "empty.txt", "bom.md", "thumbs.db", "docs/guide/intro.md"}));
    EXPECT_EQ(files["SKILL.md"].content, "# Skill\n");
    EXPECT_EQ(files["SKILL.md"].file_size, 8u);
    EXPECT_EQ(files["SKILL.md"].content_hash, sha256_hex("# Skill\n"));
    EXPECT_EQ(files["empty.txt"].content, "");
    EXPECT_EQ(files["empty.txt"].file_size, 0u);
    EXPECT_EQ(files["empty.txt"].content_hash, kEmptySha);
    EXPECT_EQ(files["bom.md"].content, "\xEF\xBB\xBFhi");  // the mark stays part of the text
    EXPECT_EQ(files["bom.md"].file_size, 5u);
    EXPECT_EQ(files["bom.md"].content_hash, sha256_hex("\xEF\xBB\xBFhi"));
    EXPECT_EQ(files["docs/guide/intro.md"].file_size, 6u);

    // The only difference from the collected names is "img.png": the listing does not judge
    // content, so binary files appear in it.
    EXPECT_EQ(listed(d.path()), (std::set<std::string>{"SKILL.md", "empty.txt", "bom.md", "thumbs.db", "img.png",
                                                       "docs/guide/intro.md"}));
}

// True when the paths that start with `prefix` stand in one unbroken run.
bool contiguous(const std::vector<std::string>& order, const std::string& prefix) {
    auto in = [&](const std::string& p) { return p.starts_with(prefix); };
    // Finds the first match, then the end of its run, then looks for a match after that. For "x.md
    // a/1 y.md a/2" and "a/", the run is just "a/1" and the later "a/2" makes the answer false.
    // With no match at all the answer is true, so a caller must check separately that the paths
    // are there.
    auto first = std::find_if(order.begin(), order.end(), in);
    auto after = std::find_if_not(first, order.end(), in);
    return std::find_if(after, order.end(), in) == order.end();
}

TEST(Walks, SubfolderFilesStandWhereTheirFolderStands) {
    TempDir d;
    // Files in "a" are created before and after those in "a/b", and root files on both sides. The
    // exact order is up to the file system, so only the grouping is checked.
    for (auto p : {"x.md", "a/one.md", "a/b/two.md", "a/b/four.md", "a/three.md", "y.md", "z.md"}) write_file(d / p, p);
    std::vector<SyncFile> files;
    ASSERT_TRUE(collect_sync_files(d.path(), files));
    std::vector<std::string> order;
    for (auto& f : files) order.push_back(f.filepath);
    // Guards the two checks below, which would also pass on an empty list.
    ASSERT_EQ(order.size(), 7u);
    EXPECT_TRUE(contiguous(order, "a/")) << fmt::format("{}", fmt::join(order, " "));
    EXPECT_TRUE(contiguous(order, "a/b/")) << fmt::format("{}", fmt::join(order, " "));
}

TEST(Walks, UnreadableSubfolderFailsCollectButListSkipsIt) {
    // Root can list a folder whatever its mode, so the expected failure would not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir d;
    write_file(d / "ok.md", "x");
    write_file(d / "locked/inner.md", "x");
    ::chmod((d / "locked").c_str(), 0);
    std::vector<SyncFile> files;
    auto r = collect_sync_files(d.path(), files);
    ::chmod((d / "locked").c_str(), 0755);
    // The mode is put back before this check because a failed ASSERT leaves the test at once,
    // which would otherwise leave the folder locked.
    ASSERT_FALSE(r);
    // The error names the subfolder that could not be listed, not the folder the walk began at.
    EXPECT_EQ(r.error(), "Failed to read directory " + (d / "locked").string() + ": Permission denied (os error 13)");
    ::chmod((d / "locked").c_str(), 0);
    auto l = listed(d.path());
    ::chmod((d / "locked").c_str(), 0755);
    // The same locked folder counts as empty here, and the walk still succeeds with the files it
    // can see.
    EXPECT_EQ(l, std::set<std::string>{"ok.md"});
}

TEST(CollectCommand, MissingFolderAndFileAreErrors) {
    TempDir d;
    write_file(d / "file.md", "x");
    // A missing path gets its own message. An existing file gets past that check and fails only
    // when it is read as a directory, with the system's error 20.
    auto missing = call_command("collect_skill_files_for_sync", {{"path", (d / "nope").string()}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Path does not exist: " + (d / "nope").string());
    auto file = call_command("collect_skill_files_for_sync", {{"path", (d / "file.md").string()}});
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "Failed to read directory " + (d / "file.md").string() + ": Not a directory (os error 20)");
}

TEST(CollectCommand, AnswersRecordsWithKeysInOrder) {
    TempDir d;
    write_file(d / "SKILL.md", "abc");
    // A lone 0xff byte is never valid UTF-8, so this file must leave no record and cause no error.
    write_file(d / "bin.dat", "\xff");
    auto r = call_command("collect_skill_files_for_sync", {{"path", d.path().string()}});
    ASSERT_TRUE(r) << r.error();
    // Compares the serialized text and not the parsed values, so key order, spacing and file_size
    // being a bare number all count.
    EXPECT_EQ(to_wire(*r), R"([{"filepath":"SKILL.md","content":"abc","content_hash":")" + sha256_hex("abc") +
                               R"(","file_size":3}])");
}

// ---- write_synced_files ----

Json sync_file(const std::string& filepath, const std::string& content) {
    // The size stays 0 whatever the content is. Writes succeed with it, so the command does not
    // hold the size against the content. The keys themselves are required: the bridge refuses a
    // record that lacks content_hash.
    return {{"filepath", filepath}, {"content", content}, {"content_hash", ""}, {"file_size", 0}};
}

// Sends the folder as folder.string(), the same spelling the expected error messages are built
// from.
CommandResult write_files(const fs::path& folder, Json files) {
    return call_command("write_synced_files", {{"path", folder.string()}, {"files", std::move(files)}});
}

TEST(WriteSyncedFiles, WritesCreatesAndSweepsStaleFiles) {
    TempDir d;
    TempDir outside;
    // The folder has to sit below a tool's skills folder, or the command refuses it before it
    // looks at the files.
    const auto folder = d / ".claude/skills/my-skill";
    write_file(folder / "old.md", "stale");
    write_file(folder / "keep/stale.txt", "stale");
    write_file(folder / "binary.bin", "\xff\xfe");
    write_file(folder / ".git/HEAD", "ref");
    write_file(folder / ".vantorel.json", "{}");
    write_file(folder / "sub/.gitignore", "*.log");
    write_file(folder / "run.sh", "old");
    ::chmod((folder / "run.sh").c_str(), 0750);
    write_file(outside / "target.md", "outside");
    fs::create_symlink(outside / "target.md", folder / "link.md");

    // Paths are normalized before use: a backslash separates components, and "." and empty
    // components drop out, so "./nested//deep/file.md" lands at nested/deep/file.md. When a path
    // comes twice the later record wins, so "twice.md" ends as "second".
    auto r = write_files(folder, Json::array({sync_file("SKILL.md", "new skill"),
                                              sync_file("docs\\guide.md", "backslash"),
                                              sync_file("./nested//deep/file.md", "dots"),
                                              sync_file("twice.md", "first"), sync_file("twice.md", "second"),
                                              sync_file("run.sh", "new")}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
    EXPECT_EQ(read_file(folder / "SKILL.md"), "new skill");
    EXPECT_EQ(read_file(folder / "docs/guide.md"), "backslash");
    EXPECT_EQ(read_file(folder / "nested/deep/file.md"), "dots");
    EXPECT_EQ(read_file(folder / "twice.md"), "second");
    EXPECT_EQ(read_file(folder / "run.sh"), "new");
    struct stat st{};
    ASSERT_EQ(::stat((folder / "run.sh").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0750u);  // a replaced file keeps its mode
    // Stale files go, folders stay; ignored names and links survive.
    EXPECT_FALSE(fs::exists(folder / "old.md"));
    EXPECT_FALSE(fs::exists(folder / "keep/stale.txt"));
    EXPECT_TRUE(fs::is_directory(folder / "keep"));
    // A file that is not text was never synced, so it is not swept either.
    EXPECT_EQ(read_file(folder / "binary.bin"), "\xff\xfe");
    EXPECT_EQ(read_file(folder / ".git/HEAD"), "ref");
    EXPECT_EQ(read_file(folder / ".vantorel.json"), "{}");
    EXPECT_EQ(read_file(folder / "sub/.gitignore"), "*.log");
    EXPECT_TRUE(fs::is_symlink(folder / "link.md"));
    // The link survives as a link, and the sweep must not have reached through it to the target
    // either.
    EXPECT_EQ(read_file(outside / "target.md"), "outside");
}

// The sweep leaves the folder holding only what the reply names: a reply
// without a top-level SKILL.md (an empty one above all) would leave no skill,
// so it is refused before anything is touched, whatever the folder holds.
TEST(WriteSyncedFiles, ASetWithoutATopLevelSkillMdIsRefused) {
    // The name must match exactly and stand at the top: neither "docs/SKILL.md" nor "skill.md"
    // meets the rule.
    const std::vector<std::vector<std::pair<std::string, std::string>>> replies = {
        {},
        {{"notes.md", "x"}},
        {{"docs/SKILL.md", "nested"}},
        {{"skill.md", "other case"}},
    };
    for (const auto& reply : replies) {
        testing::TempHome home;
        const auto d = home / "project/.cursor/skills/s";  // a project's skills folder counts too
        write_file(d / "SKILL.md", "local");
        write_file(d / "a.md", "x");
        Json files = Json::array();
        for (const auto& [path, content] : reply) files.push_back(sync_file(path, content));
        const auto before = testing::tree_snapshot(home.path());
        // One folder exists with files in it, the other does not exist yet. Because the snapshot
        // covers the whole home, it would also show a newly created folder or a leftover build
        // folder.
        for (const auto& folder : {d, home / ".claude/skills/new"}) {
            auto r = write_files(folder, files);
            ASSERT_FALSE(r) << files.dump();
            EXPECT_EQ(r.error(), "The server sent no SKILL.md for \"" + folder.filename().string() +
                                     "\"; nothing was changed");
            EXPECT_EQ(testing::tree_snapshot(home.path()), before) << files.dump();
        }
    }
}

TEST(WriteSyncedFiles, FolderThatIsAFileFailsAndChangesNothing) {
    TempDir tmp;
    const auto d = tmp / ".claude/skills";
    write_file(d / "file", "content");
    auto r = write_files(d / "file", Json::array({sync_file("SKILL.md", "x")}));
    ASSERT_FALSE(r);
    // Only the start of the message is fixed here, as the rest carries the reason for the failure.
    EXPECT_TRUE(r.error().starts_with("Failed to create directory " + (d / "file").string() + ": ")) << r.error();
    EXPECT_EQ(read_file(d / "file"), "content");
}

TEST(WriteSyncedFiles, UnsafePathsAreRefusedBeforeAnythingIsWritten) {
    TempDir d;
    const auto folder = d / ".claude/skills/skill";
    write_file(folder / "stale.md", "stays when refused");
    // The groups are: climbing out with ".." in either slash style, absolute paths, drive letters,
    // paths with no file name left once normalized, and ignored names as any component, not just
    // the last. The final entry holds a NUL byte; its length of 6 is given because a plain literal
    // would end at the NUL and arrive as "a".
    const std::string unsafe[] = {
        "../escape.md",  "a/../../escape.md", "a\\..\\..\\escape.md", "/etc/escape.md", "\\escape.md",
        "C:\\escape.md", "c:escape.md",       "",                     ".",              "./",
        "a/..",          ".git/hooks/pre-commit", "sub/.vantorel.json", ".vantorel.json", "x/Thumbs.db/y",
        std::string("a\0b.md", 6),
    };
    for (const auto& path : unsafe) {
        // The good record comes first, so writing records one by one as they are checked would
        // leave first.md behind. The set also lacks SKILL.md, yet the path error is the one
        // expected, so paths are judged before that rule.
        auto r = write_files(folder, Json::array({sync_file("first.md", "x"), sync_file(path, "evil")}));
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error(), "Refusing unsafe file path: " + path);
        EXPECT_FALSE(fs::exists(folder / "first.md")) << path;
        EXPECT_TRUE(fs::exists(folder / "stale.md")) << path;
    }
    // This is where "../escape.md" would land: one level above the skill folder, among its
    // siblings.
    EXPECT_FALSE(fs::exists(d / ".claude/skills/escape.md"));
}

TEST(WriteSyncedFiles, NoWriteThroughALink) {
    TempDir d;
    TempDir outside;
    const auto real = d / ".claude/skills/real-skill";
    const auto folder = d / ".claude/skills/skill";  // the folder itself may be a link
    write_file(real / "inner/file.md", "old");
    write_file(outside / "victim.md", "untouched");
    fs::create_symlink(real, folder);
    fs::create_symlink(outside.path(), real / "out");
    fs::create_symlink(outside / "victim.md", real / "victim.md");
    // This link stays inside the skill folder, so "alias/file.md" shows that passing through a
    // link is refused in itself, not just when it leads outside.
    fs::create_symlink(real / "inner", real / "alias");
    for (std::string path : {"out/new.md", "victim.md", "out\\victim.md", "alias/file.md"}) {
        auto r = write_files(folder, Json::array({sync_file("SKILL.md", "s"), sync_file(path, "evil")}));
        ASSERT_FALSE(r) << path;
        // The message repeats the path as it was sent, so "out\\victim.md" keeps its backslash
        // although it is checked as two components.
        EXPECT_EQ(r.error(), "Refusing unsafe file path: " + path + " (it passes through a link)");
    }
    EXPECT_EQ(read_file(outside / "victim.md"), "untouched");
    EXPECT_FALSE(fs::exists(outside / "new.md"));
    EXPECT_EQ(read_file(real / "inner/file.md"), "old");
    // The same file is accepted under its direct path, although the skill folder is itself reached
    // by a link: the rule concerns links below the folder, not the one that names it.
    ASSERT_TRUE(write_files(folder, Json::array({sync_file("SKILL.md", "s"), sync_file("inner/file.md", "new")})));
    EXPECT_EQ(read_file(real / "inner/file.md"), "new");
    // The links stay as they were, the skill folder's own among them.
    EXPECT_TRUE(fs::is_symlink(folder));
    EXPECT_TRUE(fs::is_symlink(real / "out"));
    EXPECT_TRUE(fs::is_symlink(real / "alias"));
}

TEST(WriteSyncedFiles, RelativeOrEmptyFolderIsRefused) {
    TempDir d;
    auto cwd = fs::current_path();
    // With the process inside the temp folder, "." names a folder that really holds stale.md, so
    // accepting a relative path would give the sweep something to remove.
    fs::current_path(d.path());
    write_file(d / "stale.md", "x");
    for (std::string folder : {"", "rel/skill", "."}) {
        // The file list is empty, which is refused on its own account, but the error is about the
        // folder: the folder is checked first.
        auto r = call_command("write_synced_files", {{"path", folder}, {"files", Json::array()}});
        ASSERT_FALSE(r) << folder;
        EXPECT_EQ(r.error(), "Failed to write synced files: not an absolute folder path: " + folder);
    }
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(d / "rel"));
    EXPECT_TRUE(fs::exists(d / "stale.md"));
}

// The sweep empties the folder it is given: only a folder strictly inside a
// tool's skills folder, links resolved, is accepted, and nothing is touched
// when it is refused.
TEST(WriteSyncedFiles, FolderOutsideASkillsFolderIsRefusedUntouched) {
    testing::TempHome home;
    TempDir other;
    write_file(home / ".bashrc", "rc");
    write_file(home / ".ssh/id_ed25519", "key");
    write_file(home / "Documents/notes.md", "notes");
    write_file(home / ".claude/settings.json", "{}");
    write_file(home / ".claude/skills/real/SKILL.md", "skill");
    // Both links have names inside the skills folder but lead out of it, so a comparison of the
    // spelled paths alone would accept them.
    fs::create_symlink(home.path(), home / ".claude/skills/h");
    fs::create_symlink(home / "Documents", home / ".claude/skills/docs");
    write_file(other / "victim.txt", "other");
    const auto before = testing::tree_snapshot(home.path());
    // Besides plain outside folders, this holds the skills folder itself with and without a
    // trailing slash, which is not strictly inside itself, and ways back out of it. In
    // "skills/x/../../.." the steps undo x, skills and .claude in turn and end at the home.
    // "h/.ssh" goes through the link to the home's own .ssh.
    const std::string refused[] = {
        home.path().string(),
        "/",
        (home / ".claude").string(),
        (home / ".claude/skills").string(),
        (home / ".claude/skills/").string(),
        (home / ".claude/skills/x/../../..").string(),
        (home / ".claude/skills/h").string(),
        (home / ".claude/skills/h/.ssh").string(),
        (home / ".claude/skills/docs").string(),
        (home / "Documents").string(),
        home.path().parent_path().string(),
        other.path().string(),
    };
    for (const auto& folder : refused) {
        auto r = write_files(folder, Json::array());
        ASSERT_FALSE(r) << folder;
        // The message quotes the folder as the caller spelled it, not where its links lead.
        EXPECT_EQ(r.error(),
                  "Failed to write synced files: " + folder + " is not inside a coding tool's skills folder");
        EXPECT_EQ(testing::tree_snapshot(home.path()), before) << folder;
    }
    EXPECT_EQ(read_file(other / "victim.txt"), "other");
}

// Dotfiles set-ups link the tool folder, its skills folder or the home itself
// elsewhere: the folder and the skills folder are compared resolved alike.
TEST(WriteSyncedFiles, LinkedToolFoldersAndHomesCount) {
    // The accepted rows move the skill folder and the skills folder together, so one is still
    // inside the other once resolved. In the "link out" rows only the skill folder leaves. In the
    // last two rows the resolved folder is strictly inside the resolved skills folder, such as
    // home/.ssh inside home, and is still refused: containment is not enough when the skills
    // folder leads to the home or a folder above it.
    struct Case {
        const char* label;
        // Made in the order given, so a later link may lie below an earlier one's target, as
        // "dotfiles/claude/skills/s" does.
        std::vector<std::pair<const char*, const char*>> links;  // link -> target, both below the temp folder
        const char* home;    // HOME, below the temp folder
        const char* folder;  // the skill folder as the page names it
        bool accepted;
    } cases[] = {
        {"linked ~/.claude", {{"home/.claude", "dotfiles/claude"}}, "home", "home/.claude/skills/s", true},
        {"linked skills folder", {{"home/.claude/skills", "dotfiles/skills"}}, "home", "home/.claude/skills/s", true},
        {"linked home", {{"home-link", "home"}}, "home-link", "home-link/.claude/skills/s", true},
        {"linked home and ~/.claude",
         {{"home-link", "home"}, {"home/.claude", "dotfiles/claude"}}, "home-link", "home-link/.claude/skills/s", true},
        {"a link out of a linked ~/.claude",
         {{"home/.claude", "dotfiles/claude"}, {"dotfiles/claude/skills/s", "elsewhere"}}, "home",
         "home/.claude/skills/s", false},
        {"a link out of a linked skills folder",
         {{"home/.claude/skills", "dotfiles/skills"}, {"dotfiles/skills/s", "home"}}, "home", "home/.claude/skills/s",
         false},
        {"a skills folder linked to the home", {{"home/.claude/skills", "home"}}, "home", "home/.claude/skills/.ssh",
         false},
        {"a skills folder linked to the root", {{"home/.claude/skills", "."}}, "home", "home/.claude/skills/elsewhere",
         false},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        fs::create_directories(tmp / "home");
        fs::create_directories(tmp / "elsewhere");
        write_file(tmp / "elsewhere/keep.md", "elsewhere");
        write_file(tmp / "home/keep.md", "home");
        for (const auto& [link, target] : c.links) {
            // The target is created before the link so that the link never dangles. The parent is
            // needed too: for "home/.claude/skills" the folder "home/.claude" must exist first.
            fs::create_directories(tmp / target);
            fs::create_directories((tmp / link).parent_path());
            fs::create_directory_symlink(tmp / target, tmp / link);
        }
        // HOME keeps the unresolved spelling, "home-link" in two cases, so the command has to
        // resolve it itself.
        testing::ScopedEnv home("HOME", (tmp / c.home).string());
        const auto folder = tmp / c.folder;
        // Written through the links, so its removal shows that the sweep worked on the resolved
        // folder.
        if (c.accepted) write_file(folder / "stale.md", "stale");
        const auto before = testing::tree_snapshot(tmp.path());
        auto r = write_files(folder, Json::array({sync_file("SKILL.md", "pulled")}));
        if (c.accepted) {
            ASSERT_TRUE(r) << c.label << ": " << r.error();
            EXPECT_EQ(read_file(folder / "SKILL.md"), "pulled") << c.label;
            EXPECT_FALSE(fs::exists(folder / "stale.md")) << c.label;
        } else {
            ASSERT_FALSE(r) << c.label;
            EXPECT_EQ(r.error(), "Failed to write synced files: " + folder.string() +
                                     " is not inside a coding tool's skills folder");
            EXPECT_EQ(testing::tree_snapshot(tmp.path()), before) << c.label;
        }
        // Checked for accepted cases as well, which have no snapshot comparison to show that the
        // sweep stayed inside the skill folder.
        EXPECT_EQ(read_file(tmp / "elsewhere/keep.md"), "elsewhere") << c.label;
        EXPECT_EQ(read_file(tmp / "home/keep.md"), "home") << c.label;
    }
}

// A pull ends with the folder exactly as the reply says, or leaves it as it
// was: the reply is checked against itself before anything is written, and
// what stands in its way on disk (a file where it needs a folder, a folder
// where it has a file) is replaced.
TEST(WriteSyncedFiles, APullGoesInWholeOrNotAtAll) {
    using Tree = std::map<std::string, std::string>;
    // Longer than the 255 bytes that common Linux file systems allow in a name. Nothing is wrong
    // with the path as such, so it passes the checks and fails only when the file is created.
    const std::string too_long(300, 'n');
    // Clashes are found on normalized paths but reported as sent: "./docs" and "docs\\a.md" meet
    // as docs and docs/a.md. The last two rows succeed and show where the rule that spares
    // non-text files ends: templates/keep.bin stays because nothing in the reply needs its place,
    // while docs/b.bin goes because "docs" itself has to become a file.
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> local;
        std::vector<std::pair<std::string, std::string>> reply;
        std::string error;  // empty: the folder ends as `after`
        // Folders appear in a snapshot with "<dir>" as their content. Refused cases leave this
        // empty, as they are compared with the snapshot taken before the call.
        Tree after;
    } cases[] = {
        {"a path that is also a folder of another",
         {{"SKILL.md", "local"}},
         {{"SKILL.md", "pulled"}, {"a", "file"}, {"a/b", "in a folder"}},
         "Refusing unsafe file path: a (it is also a folder of a/b)",
         {}},
        {"the same, spelt differently",
         {{"SKILL.md", "local"}},
         {{"SKILL.md", "pulled"}, {"docs\\a.md", "x"}, {"./docs", "x"}},
         "Refusing unsafe file path: ./docs (it is also a folder of docs\\a.md)",
         {}},
        {"a write that fails half-way",
         {{"SKILL.md", "local"}, {"a.md", "a"}},
         {{"SKILL.md", "pulled"}, {too_long, "x"}},
         "Failed to write file {folder}/" + too_long + ": File name too long (os error 36)",
         {}},
        {"a file turned into a folder",
         {{"SKILL.md", "local"}, {"templates/notes.md", "old notes"}, {"templates/keep.bin", "\xff"}},
         {{"SKILL.md", "pulled"}, {"templates/notes.md/x", "x"}},
         "",
         {{"SKILL.md", "pulled"},
          {"templates", "<dir>"},
          {"templates/keep.bin", "\xff"},
          {"templates/notes.md", "<dir>"},
          {"templates/notes.md/x", "x"}}},
        {"a folder turned into a file",
         {{"SKILL.md", "local"}, {"docs/a.md", "a"}, {"docs/b.bin", "\xff"}},
         {{"SKILL.md", "pulled"}, {"docs", "now a file"}},
         "",
         {{"SKILL.md", "pulled"}, {"docs", "now a file"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempHome home;
        const auto folder = home / ".claude/skills/s";
        for (const auto& [path, content] : c.local) write_file(folder / path, content);
        Json reply = Json::array();
        for (const auto& [path, content] : c.reply) reply.push_back(sync_file(path, content));
        const auto before = testing::tree_snapshot(home.path());
        auto r = write_files(folder, reply);
        if (!c.error.empty()) {
            ASSERT_FALSE(r);
            std::string error = c.error;
            // The temporary home is new for each case, so the table holds a marker of eight
            // characters that is replaced here by the real folder.
            if (auto at = error.find("{folder}"); at != std::string::npos) error.replace(at, 8, folder.string());
            EXPECT_EQ(r.error(), error);
            EXPECT_EQ(testing::tree_snapshot(home.path()), before);
        } else {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(testing::tree_snapshot(folder), c.after);
            // And the next pull of the same reply goes in as well.
            ASSERT_TRUE(write_files(folder, reply));
            // The second pull starts from the swapped-in tree, where for example
            // templates/notes.md is already a folder, and must end in the same state.
            EXPECT_EQ(testing::tree_snapshot(folder), c.after);
        }
        // Only "s" itself may remain. A build folder left beside it, after either a success or a
        // failure, would raise the count to 2.
        EXPECT_EQ(std::distance(fs::directory_iterator(home / ".claude/skills"), fs::directory_iterator()), 1)
            << "nothing is left beside the folder";
    }
}

// The folder's links are resolved and checked, then the resolved folder is
// opened once and used from there: a component of the resolved path swapped
// for a link in between makes the pull fail instead of writing (and sweeping)
// where the link leads.
TEST(WriteSyncedFiles, ALinkSwappedInAfterTheChecksLeadsNowhere) {
    // Swaps each level in turn, since a check of the last component alone would miss a link higher
    // up.
    for (const std::string swapped : {".claude", ".claude/skills", ".claude/skills/s"}) {
        SCOPED_TRACE(swapped);
        testing::TempHome home;
        const auto folder = home / ".claude/skills/s";
        write_file(folder / "SKILL.md", "local");
        // Each victim stands where one of the swaps would lead: foo itself replaces "s", foo/s is
        // reached when "skills" is swapped, and foo/skills/s when ".claude" is.
        write_file(home / "foo/victim.txt", "victim");
        write_file(home / "foo/s/victim.txt", "victim");
        write_file(home / "foo/skills/s/victim.txt", "victim");
        // Moves the real folder away and puts a link under its old name, just after the path was
        // resolved and before it is opened.
        set_resolved_hook_for_testing([&] {
            fs::rename(home / swapped, home / "moved");
            fs::create_directory_symlink(home / "foo", home / swapped);
        });
        // Only foo is compared, because the hook itself changes the rest of the home.
        const auto foo_before = testing::tree_snapshot(home / "foo");
        auto r = write_files(folder, Json::array({sync_file("SKILL.md", "pulled")}));
        // The hook holds references to locals of this loop pass, so it is cleared before they go
        // out of scope.
        set_resolved_hook_for_testing(nullptr);
        EXPECT_FALSE(r);
        if (!r) {
            EXPECT_TRUE(r.error().starts_with("Failed to create directory " + folder.string() + ": ")) << r.error();
        }
        EXPECT_EQ(testing::tree_snapshot(home / "foo"), foo_before);
    }
}

TEST(WriteSyncedFiles, ConcurrentSyncsLeaveWholeFiles) {
    TempDir d;
    const auto folder = d / ".claude/skills/s";
    // The contents differ in both letter and length, so a mixed or cut-off file equals neither.
    const std::string a(200000, 'a'), b(300000, 'b');
    for (int round = 0; round < 5; ++round) {
        std::vector<std::thread> threads;
        // Each thread writes only its own slot, so no lock is needed, and the results are read
        // after the joins.
        std::vector<std::string> errors(8);
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] {
                auto r = write_files(folder, Json::array({sync_file("SKILL.md", i % 2 ? a : b)}));
                if (!r) errors[i] = r.error();
            });
        for (auto& t : threads) t.join();
        // No caller may fail because another swapped the folder first. In the first round the
        // folder does not exist yet; later rounds replace one that does.
        for (const auto& e : errors) EXPECT_EQ(e, "");
        const auto text = read_file(folder / "SKILL.md");
        EXPECT_TRUE(text == a || text == b) << text.size();
    }
}

TEST(WriteSyncedFiles, BadRecordsAreRefusedByTheBridge) {
    TempDir d;
    Json bad_size = sync_file("a.md", "x");
    bad_size["file_size"] = -1;
    Json no_hash = sync_file("a.md", "x");
    no_hash.erase("content_hash");
    for (const Json& f : {bad_size, no_hash}) {
        // This folder is not inside a skills folder, yet the error is about the arguments: records
        // are decoded before the folder is looked at.
        auto r = write_files(d / "skill", Json::array({f}));
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("invalid args `files` for command `write_synced_files`: ")) << r.error();
    }
    EXPECT_FALSE(fs::exists(d / "skill"));
}

}  // namespace
}  // namespace vantorel::sync
