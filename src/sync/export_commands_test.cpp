/*
 * Sends save_export_file and open_folder through the command layer by name with JSON arguments,
 * then checks the reply and what is left on disk. Saving depends on a context whose callback
 * approves paths, so each save test builds its own. Opening a folder ends in a separate program,
 * replaced here by a script that logs its arguments; since the command does not wait for it, the
 * tests poll that log. Refusals are also checked for side effects, such as folders that must not
 * appear.
 */
#include <gtest/gtest.h>

#include <set>

#include "support/call_command.h"
#include "support/stand_in.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::read_file;
using testing::StandInPath;
using testing::TempDir;
using testing::write_file;

// A context whose save dialog picked exactly these paths.
CommandContext picked(std::set<std::string> paths) {
    // The lambda owns a copy of the set, because the context outlives this function's parameter.
    // Paths match by exact text, with no normalising.
    return {.site_origin = "", .save_path_allowed = [paths](const std::string& p) { return paths.contains(p); }};
}

CommandResult save(const fs::path& target, Json data, CommandContext ctx) {
    return call_command("save_export_file", {{"data", std::move(data)}, {"savePath", target.string()}}, std::move(ctx));
}

TEST(SaveExportFile, WritesPickedPathCreatingFolders) {
    TempDir d;
    const auto target = d / "a/b/skill.zip";
    // Neither a nor b exists yet. The values 0 and 255 show that the data is handled as raw bytes,
    // not as text.
    auto r = save(target, Json::array({80, 75, 3, 4, 0, 255}), picked({target.string()}));
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
    EXPECT_EQ(read_file(target), std::string("PK\x03\x04\x00\xff", 6));

    // Over a longer file only the new bytes remain; no bytes gives an empty file.
    ASSERT_TRUE(save(target, Json::array({65}), picked({target.string()})));
    EXPECT_EQ(read_file(target), "A");
    ASSERT_TRUE(save(target, Json::array(), picked({target.string()})));
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(SaveExportFile, RefusesAPathNotPickedInASaveDialog) {
    TempDir d;
    const auto target = d / "sub/evil.sh";
    // The first context has no approval callback at all and the second approves only another path;
    // both must refuse with the same message.
    for (CommandContext ctx : {CommandContext{}, picked({(d / "other.zip").string()})}) {
        auto r = save(target, Json::array({1}), ctx);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Failed to save export file: " + target.string() + " was not chosen in a save dialog");
    }
    // The approval check comes before folder creation, so even the parent folder must be absent.
    EXPECT_FALSE(fs::exists(d / "sub"));
}

TEST(SaveExportFile, Failures) {
    TempDir d;
    write_file(d / "file", "x");
    // The parent of this path exists, so folder creation succeeds and the error comes from the
    // write itself.
    auto folder = save(d.path(), Json::array({1}), picked({d.path().string()}));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Failed to save export file: Is a directory (os error 21)");
    const auto under_file = d / "file/sub/x.zip";
    auto parent = save(under_file, Json::array({1}), picked({under_file.string()}));
    ASSERT_FALSE(parent);
    EXPECT_TRUE(parent.error().starts_with("Failed to create directory: ")) << parent.error();

    const auto target = d / "new/x.zip";
    // One value above 255, one below 0, a fraction and a string. Each follows a valid 1, so
    // checking only the first element would not be enough.
    for (Json bad : {Json(256), Json(-1), Json(1.5), Json("1")}) {
        auto r = save(target, Json::array({1, bad}), picked({target.string()}));
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("invalid args `data` for command `save_export_file`: ")) << r.error();
    }
    // Bad data is rejected before the command creates the target's parent folder.
    EXPECT_FALSE(fs::exists(d / "new"));
}

// xdg-open stand-in: one line per call, "<argc>:<first argument>".
class OpenFolder : public ::testing::Test {
protected:
    void SetUp() override {
        bin.add("xdg-open", "printf '%s:%s\\n' \"$#\" \"$1\" >> '" + log().string() + "'\n");
    }
    fs::path log() const { return logs / "calls"; }
    // Waits for `n` calls and answers the log.
    std::string calls(std::size_t n) {
        // The wait's result is ignored: on a timeout the caller's comparison then shows what the
        // log really holds.
        testing::wait_until([&] {
            auto text = read_file(log());
            return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= n;
        });
        return read_file(log());
    }
    CommandResult open(const std::string& path) { return call_command("open_folder", {{"path", path}}); }

    // The log lives apart from d, so it never counts among the entries of a folder under test.
    TempDir logs;
    TempDir d;
    StandInPath bin;
};

TEST_F(OpenFolder, CreatesAMissingFolderAndOpensIt) {
    const auto target = d / "a b/c";
    auto r = open(target.string());
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
    EXPECT_TRUE(fs::is_directory(target));
    // The leading 1 shows that the path arrived as a single argument despite its space.
    EXPECT_EQ(calls(1), "1:" + target.string() + "\n");
}

TEST_F(OpenFolder, AFileOpensItsFolderNotTheFile) {
    write_file(d / "notes/run.sh", "echo hi");
    ASSERT_TRUE(open((d / "notes/run.sh").string()));
    EXPECT_EQ(calls(1), "1:" + (d / "notes").string() + "\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(d / "notes"), {}), 1);
}

TEST_F(OpenFolder, RefusalsStartNothing) {
    write_file(d / "file", "x");
    auto under_file = open((d / "file/sub").string());
    ASSERT_FALSE(under_file);
    EXPECT_TRUE(under_file.error().starts_with("Failed to create directory: ")) << under_file.error();
    // None of these starts with a slash, so they are refused before any folder is created or
    // program looked up.
    for (std::string path : {"", "relative/dir", "--help", "-"}) {
        auto r = open(path);
        ASSERT_FALSE(r) << path;
        EXPECT_EQ(r.error(), "Failed to open folder: not an absolute path: " + path);
    }
    EXPECT_FALSE(fs::exists("relative"));
    // Only the last, good call reached the file manager.
    ASSERT_TRUE(open(d.path().string()));
    EXPECT_EQ(calls(1), "1:" + d.path().string() + "\n");
}

TEST(OpenFolderWithoutOpener, FailsClearly) {
    TempDir d;
    // PATH names only an empty folder, so the lookup fails, while the requested folder exists and
    // the earlier steps pass.
    testing::ScopedEnv path("PATH", d.path().string());
    auto r = call_command("open_folder", {{"path", d.path().string()}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to open folder: xdg-open was not found on PATH");
}

}  // namespace
}  // namespace vantorel
