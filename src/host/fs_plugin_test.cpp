/*
 * Drives the fs plugin through its public call against real folders, links and a FIFO, using the
 * permission set embedded in the program. $HOME in that set is pointed at a temp folder, so the
 * rules apply to the test's own tree. One test lays traps inside an allowed folder and checks that
 * nothing outside it changes; the other runs a table of link layouts, some to be accepted and some
 * refused. The plugin answers before its call returns, which lets the tests read the result
 * straight away.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host/app_context.h"
#include "host/plugins.h"
#include "support/temp_home.h"

namespace vantorel::host {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The scope is tested on the path as written; the write itself must not be
// carried out of the scope by a link on the way or at the name.
TEST(FsPlugin, WriteTextFileStaysInTheScopeThroughLinks) {
    testing::TempHome home;
    PermissionSet permissions(Json::parse(embedded_permission_set()), {{"$HOME", home.path()}, {"$APPDATA", "/x"}});
    HostServices services;
    services.permissions = &permissions;
    auto plugin = make_fs_plugin(services);
    // Sends the path as a header and the text as a binary body, the form the plugin insists on.
    // The starting value "no answer" makes a responder that was not called look like a failure
    // rather than a success.
    auto write = [&](const fs::path& path, const std::string& text) {
        Json args = {{"headers", {{"path", path.string()}}},
                     {"body", Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()))}};
        std::expected<Json, std::string> out = std::unexpected(std::string("no answer"));
        plugin->call("write_text_file", args, [&](std::expected<Json, std::string> r) { out = std::move(r); });
        return out;
    };
    write_file(home / ".bashrc", "rc");
    write_file(home / ".claude/settings.json", "{}");
    // Four ways out of an allowed folder: a link to an existing file, a link to a file not there
    // yet, a link to a whole folder, and a pipe in place of a file.
    fs::create_symlink(home / ".bashrc", home / ".claude/lnk");
    fs::create_symlink(home / "created-outside", home / ".claude/dangling");
    fs::create_directory_symlink(home.path(), home / ".claude/home");
    // Nobody reads from the pipe, so opening it for writing without O_NONBLOCK would hang the
    // test.
    ASSERT_EQ(::mkfifo((home / ".claude/pipe").c_str(), 0600), 0);

    for (const fs::path& p : {home / ".claude/lnk", home / ".claude/dangling", home / ".claude/home/.bashrc",
                              home / ".claude/pipe"}) {
        auto r = write(p, "evil");
        EXPECT_FALSE(r) << p;
    }
    EXPECT_EQ(read_file(home / ".bashrc"), "rc");
    // Opening a dangling link with O_CREAT would create its target, so the refusal alone does not
    // prove enough; the target must be absent too.
    EXPECT_FALSE(fs::exists(home / "created-outside"));

    // The same folder without a link still accepts a write, so the refusals above are not simply a
    // scope that refuses everything.
    auto ok = write(home / ".claude/settings.json", "{\"a\":1}");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(read_file(home / ".claude/settings.json"), "{\"a\":1}");
}

// A home or tool folder reached through a link (dotfiles) is in the scope once
// resolved; a link inside it that leads out still is not.
TEST(FsPlugin, WriteTextFileFollowsALinkedHomeOrToolFolder) {
    // One layout of links and one write through it. Paths are relative to a temp folder made
    // afresh for each case, so links from one row cannot affect another.
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, const char*>> links;  // link -> target, below the temp folder
        const char* home;                                        // $HOME of the scope
        const char* path;                                        // what the page writes
        bool allowed;
        bool picked = false;  // chosen in a save dialog first
    } cases[] = {
        {"linked home", {{"home-link", "home"}}, "home-link", "home-link/.claude/settings.json", true},
        {"linked ~/.claude", {{"home/.claude", "dotfiles/claude"}}, "home", "home/.claude/settings.json", true},
        {"linked home and ~/.config",
         {{"home-link", "home"}, {"home/.config", "dotfiles/config"}}, "home-link", "home-link/.config/app.json", true},
        {"a link out of a linked ~/.claude",
         {{"home/.claude", "dotfiles/claude"}, {"dotfiles/claude/out", "home"}}, "home", "home/.claude/out/.bashrc",
         false},
        {"a link out of a linked home",
         {{"home-link", "home"}, {"home/.claude/out", "elsewhere"}}, "home-link", "home-link/.claude/out/x.json",
         false},
        {"saved through a linked folder", {{"home/docs", "elsewhere"}}, "home", "home/docs/export.json", true, true},
    };
    for (const auto& c : cases) {
        testing::TempDir tmp;
        write_file(tmp / "home/.bashrc", "rc");
        fs::create_directories(tmp / "elsewhere");
        // Links are made in the order listed, since a later one may lie inside the target of an
        // earlier one: dotfiles/claude/out is placed in the folder that home/.claude already
        // points to. The target is created first so that the link does not dangle.
        for (const auto& [link, target] : c.links) {
            fs::create_directories(tmp / target);
            fs::create_directories((tmp / link).parent_path());
            fs::create_directory_symlink(tmp / target, tmp / link);
        }
        // The plugin does not create folders, and a missing one would fail as an open error before
        // the scope is tested.
        fs::create_directories((tmp / c.path).parent_path());
        PermissionSet permissions(Json::parse(embedded_permission_set()), {{"$HOME", tmp / c.home}, {"$APPDATA", "/x"}});
        // The same flags the dialog plugin passes for a save: not a folder, and saving. Without
        // this step home/docs/export.json would resolve into elsewhere with no pick to allow it.
        if (c.picked) permissions.record_picked(tmp / c.path, false, true);
        HostServices services;
        services.permissions = &permissions;
        auto plugin = make_fs_plugin(services);
        Json args = {{"headers", {{"path", (tmp / c.path).string()}}},
                     {"body", Json::binary(std::vector<std::uint8_t>{'{', '}'})}};
        std::expected<Json, std::string> out = std::unexpected(std::string("no answer"));
        plugin->call("write_text_file", args, [&](std::expected<Json, std::string> r) { out = std::move(r); });
        if (c.allowed) {
            ASSERT_TRUE(out) << c.label << ": " << out.error();
            EXPECT_EQ(read_file(tmp / c.path), "{}") << c.label;
        } else {
            ASSERT_FALSE(out) << c.label;
            // The exact text shows that the scope refused the write, not a failed open, and that
            // the message gives the path as the page wrote it, not the resolved one.
            EXPECT_EQ(out.error(), "forbidden path: " + (tmp / c.path).string()) << c.label;
        }
        // Checked in every case, but it matters most for the link out of a linked ~/.claude: there
        // home/.claude/out/.bashrc resolves to this very file.
        EXPECT_EQ(read_file(tmp / "home/.bashrc"), "rc") << c.label;
    }
}

}  // namespace
}  // namespace vantorel::host
