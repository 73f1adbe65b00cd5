/*
 * Exercises the permission rules with the embedded permission set and made-up folders for its
 * variables. The scope tests compare path text only, so none of the named files has to exist. The
 * tests go from parsing operation names, through the window and operation lists, to the file scope
 * and the paths that dialogs add to it. Each test builds its own set, so a path picked in one does
 * not widen the scope in another.
 */
#include "host/permissions.h"

#include <gtest/gtest.h>

#include "host/app_context.h"

namespace vantorel::host {
namespace {

// The application data folder lies below the home folder, as on a usual Linux desktop, yet it is
// reached through its own variable.
const std::map<std::string, std::filesystem::path> kVars{{"$HOME", "/home/u"},
                                                         {"$APPDATA", "/home/u/.local/share/com.vantorel.desktop"}};

PermissionSet app_permissions() { return PermissionSet(Json::parse(embedded_permission_set()), kVars); }

TEST(PluginOp, ParsesWireNames) {
    auto op = parse_plugin_op("plugin:dialog|open");
    ASSERT_TRUE(op.has_value());
    EXPECT_EQ(op->plugin, "dialog");
    EXPECT_EQ(op->op, "open");
    // These lack the prefix, the bar, the plug-in name, the operation name, and both prefix and
    // bar.
    for (auto bad : {"dialog|open", "plugin:dialog", "plugin:|open", "plugin:dialog|", "detect_tools"})
        EXPECT_FALSE(parse_plugin_op(bad).has_value()) << bad;
}

TEST(PermissionSet, AllowsTheListedOperationsOnly) {
    auto set = app_permissions();
    const char* allowed[] = {"plugin:dialog|open", "plugin:dialog|save", "plugin:dialog|message",
                             "plugin:dialog|confirm", "plugin:shell|open", "plugin:process|restart",
                             "plugin:resources|close", "plugin:pty|spawn", "plugin:pty|exitstatus",
                             "plugin:updater|check", "plugin:updater|download_and_install",
                             "plugin:secrets|get", "plugin:secrets|set", "plugin:secrets|delete",
                             "plugin:fs|write_text_file", "plugin:window|title"};
    // Several of these belong to plug-ins that have other operations allowed, such as "shell" with
    // "open" but not "execute": a grant covers one operation, not its plug-in.
    const char* refused[] = {"plugin:fs|write_file", "plugin:fs|stat", "plugin:fs|open", "plugin:fs|truncate",
                             "plugin:shell|execute", "plugin:shell|spawn", "plugin:window|set_title",
                             "plugin:window|close", "plugin:webview|create_webview", "plugin:unknown|x"};
    // The result is dereferenced unchecked, so the names in both tables must be well formed.
    for (auto name : allowed) EXPECT_TRUE(set.operation_allowed(*parse_plugin_op(name))) << name;
    for (auto name : refused) EXPECT_FALSE(set.operation_allowed(*parse_plugin_op(name))) << name;
}

TEST(PermissionSet, AppliesToTheMainWindowOnly) {
    auto set = app_permissions();
    // The same operation is used for both windows, so only the label can make the difference. It
    // is not a file operation, so the scope plays no part.
    EXPECT_TRUE(set.check("main", *parse_plugin_op("plugin:shell|open"), Json::object()).has_value());
    auto other = set.check("second", *parse_plugin_op("plugin:shell|open"), Json::object());
    ASSERT_FALSE(other.has_value());
    EXPECT_NE(other.error().find("not allowed"), std::string::npos);
}

TEST(PermissionSet, FileScopeCoversTheToolFoldersAndAppData) {
    auto set = app_permissions();
    struct Case {
        const char* path;
        bool in_scope;
    };
    // The table pairs folders that are granted with near misses: a name that only begins like a
    // granted one, a path that leaves its folder through "..", and relative or empty input, which
    // normalises to nothing.
    const Case cases[] = {
        {"/home/u/.claude/skills/a/SKILL.md", true},
        {"/home/u/.cursor/x", true},
        {"/home/u/.opencode/x", true},
        {"/home/u/.vscode/x", true},
        {"/home/u/.config/deep/er/x.json", true},
        {"/home/u/.local/share/com.vantorel.desktop/state.json", true},
        {"/home/u/.codex/x", false},
        {"/home/u/.claude", false},                 // the folder itself is not below it
        {"/home/u/.claude/../.ssh/id_rsa", false},  // normalised before the test
        {"/home/u/.claudex/x", false},
        {"/home/u/notes.md", false},
        {"/etc/passwd", false},
        {"relative/.claude/x", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(set.path_in_scope(c.path), c.in_scope) << c.path;
}

TEST(PermissionSet, PathArgumentsOfFileOperationsAreChecked) {
    auto set = app_permissions();
    const auto write = *parse_plugin_op("plugin:fs|write_text_file");
    const auto copy = *parse_plugin_op("plugin:fs|copy_file");
    // The nested braces build a JSON object with a "headers" object inside. The path is
    // percent-encoded there, and decodes to "/home/u/.claude/a.md".
    EXPECT_TRUE(set.check("main", write, {{"headers", {{"path", "%2Fhome%2Fu%2F.claude%2Fa.md"}}}}).has_value());
    auto refused = set.check("main", write, {{"headers", {{"path", "%2Ftmp%2Fa.md"}}}});
    ASSERT_FALSE(refused.has_value());
    // The message shows the decoded path, not the form in the header.
    EXPECT_EQ(refused.error(), "forbidden path: /tmp/a.md");
    // The source is in scope and the target is not, which is enough to refuse the copy. The next
    // call changes only the target.
    EXPECT_FALSE(set.check("main", copy, {{"fromPath", "/home/u/.claude/a"}, {"toPath", "/tmp/a"}}).has_value());
    EXPECT_TRUE(set.check("main", copy, {{"fromPath", "/home/u/.claude/a"}, {"toPath", "/home/u/.cursor/a"}}).has_value());
    EXPECT_TRUE(set.check("main", *parse_plugin_op("plugin:fs|read_text_file"), {{"path", "file:///home/u/.claude/a"}}).has_value());
}

TEST(PermissionSet, PathsPickedInDialogsJoinTheScope) {
    auto set = app_permissions();
    // Shows that the path is out of scope to begin with, so the later success can only come from
    // the pick.
    EXPECT_FALSE(set.path_in_scope("/data/export/skills.json"));
    set.record_picked("/data/export/skills.json", false, true);
    EXPECT_TRUE(set.path_in_scope("/data/export/skills.json"));
    EXPECT_FALSE(set.path_in_scope("/data/export/other.json"));  // a picked file grants itself only
    EXPECT_TRUE(set.picked_in_save_dialog("/data/export/skills.json"));

    set.record_picked("/work/project", true, false);
    // A picked folder grants everything below it, at any depth.
    EXPECT_TRUE(set.path_in_scope("/work/project/sub/file.md"));
    EXPECT_FALSE(set.picked_in_save_dialog("/work/project"));  // opened, not saved
    // "projects" merely begins with the picked name "project"; components must match whole.
    EXPECT_FALSE(set.path_in_scope("/work/projects/file.md"));
}

TEST(PermissionSet, NoHomeGrantsNoHomeFolders) {
    // Only "$APPDATA" is given, so patterns under "$HOME" cannot be expanded and are left out.
    PermissionSet set(Json::parse(embedded_permission_set()), {{"$APPDATA", "/data/app"}});
    // If the missing variable were replaced by empty text, "$HOME/.claude" would turn into
    // "/.claude" and this path would be granted.
    EXPECT_FALSE(set.path_in_scope("/.claude/x"));
    // Patterns whose variable is known keep working without the other one.
    EXPECT_TRUE(set.path_in_scope("/data/app/x"));
}

}  // namespace
}  // namespace vantorel::host
