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
    auto write = [&](const fs::path& path, const std::string& text) {
        Json args = {{"headers", {{"path", path.string()}}},
                     {"body", Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()))}};
        std::expected<Json, std::string> out = std::unexpected(std::string("no answer"));
        plugin->call("write_text_file", args, [&](std::expected<Json, std::string> r) { out = std::move(r); });
        return out;
    };
    write_file(home / ".bashrc", "rc");
    write_file(home / ".claude/settings.json", "{}");
    fs::create_symlink(home / ".bashrc", home / ".claude/lnk");
    fs::create_symlink(home / "created-outside", home / ".claude/dangling");
    fs::create_directory_symlink(home.path(), home / ".claude/home");
    ASSERT_EQ(::mkfifo((home / ".claude/pipe").c_str(), 0600), 0);

    for (const fs::path& p : {home / ".claude/lnk", home / ".claude/dangling", home / ".claude/home/.bashrc",
                              home / ".claude/pipe"}) {
        auto r = write(p, "evil");
        EXPECT_FALSE(r) << p;
    }
    EXPECT_EQ(read_file(home / ".bashrc"), "rc");
    EXPECT_FALSE(fs::exists(home / "created-outside"));

    auto ok = write(home / ".claude/settings.json", "{\"a\":1}");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(read_file(home / ".claude/settings.json"), "{\"a\":1}");
}

}  // namespace
}  // namespace vantorel::host
