/*
 * Checks the text form of the sync record and the two commands that read and write it in a skill
 * folder. The text tests call render_sync_meta and parse_sync_meta on strings alone, while the
 * command tests go through call_command, so argument checks and error prefixes are covered too.
 * kMeta and kMetaText are the same record in both forms and have to be changed together. Tests
 * that touch the disk work in temporary folders of their own.
 */
#include "sync/sync_meta.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "support/call_command.h"
#include "support/temp_home.h"

namespace vantorel::sync {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Values stand in the order SyncMeta declares its fields, which is also the order of the bare
// array form.
const SyncMeta kMeta{"sk_1", "my-skill", 7, "2026-01-02T03:04:05.678Z", "https://site/skills/my-skill"};
// The raw string begins at the opening brace and stops right after the closing one, so a line feed
// added at the end would break the comparisons.
const char* kMetaText = R"({
  "skill_id": "sk_1",
  "skill_slug": "my-skill",
  "version": 7,
  "synced_at": "2026-01-02T03:04:05.678Z",
  "platform_url": "https://site/skills/my-skill"
})";

TEST(SyncMetaText, RendersSevenLinesWithOnlyTheNeededEscapes) {
    EXPECT_EQ(render_sync_meta(kMeta), kMetaText);
    SyncMeta odd{"q\"b\\s", "t\tn\nr\rf\fb\b", 4294967295u, std::string("\x01\x1f\x7f/", 4), "\xE4\xB8\xAD\xE6\x96\x87"};
    const std::string text = render_sync_meta(odd);
    EXPECT_EQ(text,
              "{\n  \"skill_id\": \"q\\\"b\\\\s\",\n  \"skill_slug\": \"t\\tn\\nr\\rf\\fb\\b\",\n"
              "  \"version\": 4294967295,\n  \"synced_at\": \"\\u0001\\u001f\x7f/\",\n"
              "  \"platform_url\": \"\xE4\xB8\xAD\xE6\x96\x87\"\n}");
    EXPECT_EQ(parse_sync_meta(text), odd);
}

TEST(SyncMetaText, AcceptsWhatTheRulesAllow) {
    // In turn: keys in another order, an unknown nested key with white space around the object,
    // and the array form. The second text is two adjacent literals joined by the compiler, so the
    // list holds three entries, not four.
    const char* ok[] = {
        R"({"platform_url":"https://site/skills/my-skill","version":7,"synced_at":"2026-01-02T03:04:05.678Z","skill_slug":"my-skill","skill_id":"sk_1"})",
        R"( {"skill_id":"sk_1","skill_slug":"my-skill","version":7,"synced_at":"2026-01-02T03:04:05.678Z","platform_url":"https://site/skills/my-skill","extra":{"a":[1,2,{"x":null}]}} )"
        "\r\n\t",
        R"(["sk_1","my-skill",7,"2026-01-02T03:04:05.678Z","https://site/skills/my-skill"])",
    };
    for (auto text : ok) {
        auto m = parse_sync_meta(text);
        ASSERT_TRUE(m) << text << " -> " << m.error();
        EXPECT_EQ(*m, kMeta);
    }
    // Both ends of the version range are accepted, and so are empty strings in the text fields.
    EXPECT_EQ(parse_sync_meta(R"(["","",4294967295,"",""])")->version, 4294967295u);
    EXPECT_EQ(parse_sync_meta(R"(["","",0,"",""])")->version, 0u);
}

TEST(SyncMetaText, RefusesEverythingElse) {
    // The first six vary just the version: one past 4294967295, negative, minus zero, a fraction,
    // an exponent and a quoted number. Then come a null field, four and six elements, a missing, a
    // repeated and a wrongly cased key, a lone surrogate, a byte-order mark, trailing text, empty
    // text and values that are neither object nor array.
    const std::string bad[] = {
        R"(["","",4294967296,"",""])",
        R"(["","",-1,"",""])",
        R"(["","",-0,"",""])",
        R"(["","",3.0,"",""])",
        R"(["","",1e3,"",""])",
        R"(["","","3","",""])",
        R"(["","",3,"",null])",
        R"(["","",3,""])",
        R"(["","",3,"","",""])",
        R"({"skill_id":"a","skill_slug":"b","version":1,"synced_at":"c"})",
        R"({"skill_id":"a","skill_id":"a","skill_slug":"b","version":1,"synced_at":"c","platform_url":"d"})",
        R"({"Skill_id":"a","skill_slug":"b","version":1,"synced_at":"c","platform_url":"d"})",
        R"(["\ud800","",3,"",""])",
        std::string("\xEF\xBB\xBF") + kMetaText,
        std::string(kMetaText) + "x",
        std::string(kMetaText) + "{}",
        "",
        "null",
        "\"text\"",
        "7",
    };
    for (const auto& text : bad) EXPECT_FALSE(parse_sync_meta(text)) << text;
    // The two versions differ, and neither the first nor the last wins: the repeat itself is the
    // error.
    auto dup = parse_sync_meta(R"({"skill_id":"a","skill_slug":"b","version":1,"version":2,"synced_at":"c","platform_url":"d"})");
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error(), "duplicate field `version`");
    // The value is missing on the second line of the text, so the message has to count lines from
    // 1. The column is left open.
    auto syntax = parse_sync_meta("{\n  \"skill_id\": }");
    ASSERT_FALSE(syntax);
    EXPECT_NE(syntax.error().find("line 2, column"), std::string::npos) << syntax.error();
}

TEST(ReadSyncMeta, AbsentFileReadsAsNull) {
    TempDir d;
    write_file(d / "file.txt", "x");
    // Three ways to have no file: a folder without it, a folder that does not exist, and a path
    // that is itself a plain file. A lookup below a plain file gives ENOTDIR instead of ENOENT,
    // and that has to read as absent too.
    for (auto path : {d.path(), d / "missing-folder", d / "file.txt"}) {
        auto r = call_command("read_sync_meta", {{"path", path.string()}});
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(r->is_null()) << path;
    }
}

TEST(ReadSyncMeta, AnswersTheRecordInFieldOrder) {
    TempDir d;
    write_file(d / ".vantorel.json", R"({"platform_url":"u","version":3,"synced_at":"t","skill_slug":"s","skill_id":"i","x":1})");
    auto r = call_command("read_sync_meta", {{"path", d.path().string()}});
    ASSERT_TRUE(r) << r.error();
    // Comparing the wire text checks the key order as well as the loss of the unknown key x.
    EXPECT_EQ(to_wire(*r), R"({"skill_id":"i","skill_slug":"s","version":3,"synced_at":"t","platform_url":"u"})");
}

TEST(ReadSyncMeta, UnreadableOrInvalidFilesAreErrors) {
    // The prefix tells the two stages apart. A folder at the name or bytes that are not UTF-8 fail
    // as reading; an empty file, a byte-order mark or a version past 32 bits fail as parsing.
    struct Case {
        std::string content;  // empty with folder=true: a folder stands at the name
        bool folder;
        std::string prefix;
    } cases[] = {
        {"", true, "Failed to read sync metadata: "},
        {"{\"skill_id\":\"\xff\"}", false, "Failed to read sync metadata: "},
        {"", false, "Failed to parse sync metadata: "},
        {std::string("\xEF\xBB\xBF") + kMetaText, false, "Failed to parse sync metadata: "},
        {R"(["a","b",4294967296,"c","d"])", false, "Failed to parse sync metadata: "},
    };
    for (const auto& c : cases) {
        TempDir d;
        if (c.folder) fs::create_directories(d / ".vantorel.json");
        else write_file(d / ".vantorel.json", c.content);
        auto r = call_command("read_sync_meta", {{"path", d.path().string()}});
        ASSERT_FALSE(r) << c.content;
        EXPECT_TRUE(r.error().starts_with(c.prefix)) << r.error();
    }
}

TEST(ReadSyncMeta, APipeAtTheNameIsRefusedNotWaitedOn) {
    TempDir d;
    // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes here, so
    // a regression would show as a hung test.
    ASSERT_EQ(::mkfifo((d / ".vantorel.json").c_str(), 0600), 0);
    auto r = call_command("read_sync_meta", {{"path", d.path().string()}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Failed to read sync metadata: ")) << r.error();
}

TEST(WriteSyncMeta, ReplacesTheFileWholeInFieldOrder) {
    TempDir d;
    // The old content is longer than the new text, so writing over it without cutting the rest
    // would leave a tail and fail the comparison.
    write_file(d / ".vantorel.json", std::string(500, ' ') + R"({"extra":true})");
    Json meta = Json::parse(R"({"platform_url":"https://site/skills/my-skill","extra":1,"synced_at":"2026-01-02T03:04:05.678Z",
                               "version":7,"skill_slug":"my-skill","skill_id":"sk_1"})");
    auto r = call_command("write_sync_meta", {{"path", d.path().string()}, {"meta", meta}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
    EXPECT_EQ(read_file(d / ".vantorel.json"), kMetaText);
}

TEST(WriteSyncMeta, ArgumentFormsAndRefusals) {
    TempDir d;
    // A key repeated in the request text is refused where calls are parsed.
    auto dup = parse_call_json(R"({"path":")" + d.path().string() +
                               R"(","meta":{"skill_id":"a","skill_id":"b","skill_slug":"s","version":1,"synced_at":"t","platform_url":"u"}})");
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().cause, "duplicate field `skill_id`");
    // The location names the object that holds the repeated key, not the key itself.
    EXPECT_EQ(dup.error().where, std::vector<std::string>{"meta"});
    auto array = call_command("write_sync_meta",
                              {{"path", d.path().string()}, {"meta", Json::parse(R"(["x","y",2,"t","u"])")}});
    ASSERT_TRUE(array) << array.error();
    // The arrow reaches the optional inside the result, and value() throws if no file was found,
    // so a write that did nothing fails here too.
    EXPECT_EQ(read_sync_meta(d.path().string())->value(), (SyncMeta{"x", "y", 2, "t", "u"}));

    // One version past 32 bits, one missing version, an array of four and a bare string. They are
    // refused as arguments, before the write, which is why no file may exist afterwards.
    for (auto meta : {R"({"skill_id":"a","skill_slug":"s","version":4294967296,"synced_at":"t","platform_url":"u"})",
                      R"({"skill_id":"a","skill_slug":"s","synced_at":"t","platform_url":"u"})",
                      R"(["x","y",2,"t"])", R"("meta")"}) {
        TempDir e;
        auto r = call_command("write_sync_meta", {{"path", e.path().string()}, {"meta", Json::parse(meta)}});
        ASSERT_FALSE(r) << meta;
        EXPECT_TRUE(r.error().starts_with("invalid args `meta` for command `write_sync_meta`: ")) << r.error();
        EXPECT_FALSE(fs::exists(e / ".vantorel.json"));
    }
}

// Whatever stands at the name is replaced, never followed or waited on; a
// path that is empty, relative or holds a NUL never reaches the disk.
TEST(WriteSyncMeta, HostileTargetsAndPaths) {
    testing::TempHome home;
    TempDir outside;
    write_file(home / ".bashrc", "rc");
    const auto skill = home / ".claude/skills/s";
    fs::create_directories(skill);
    const auto meta = to_json(kMeta);
    struct Case {
        std::string name;
        std::function<void()> prepare;
    } cases[] = {
        {"link to a file outside", [&] { fs::create_symlink(home / ".bashrc", skill / ".vantorel.json"); }},
        {"dangling link", [&] { fs::create_symlink(outside / "created", skill / ".vantorel.json"); }},
    };
    for (const auto& c : cases) {
        // Removes a link itself and not what it points to; on the first round there is nothing to
        // remove, which is not an error.
        fs::remove(skill / ".vantorel.json");
        c.prepare();
        auto r = call_command("write_sync_meta", {{"path", skill.string()}, {"meta", meta}});
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        // symlink_status does not follow links, so a link to a regular file would fail this check.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(skill / ".vantorel.json"))) << c.name;
        EXPECT_EQ(read_file(skill / ".vantorel.json"), kMetaText) << c.name;
        EXPECT_EQ(read_file(home / ".bashrc"), "rc") << c.name;
        EXPECT_FALSE(fs::exists(outside / "created")) << c.name;
    }

    // A FIFO at the name fails at once instead of taking a task thread for good.
    fs::remove(skill / ".vantorel.json");
    ASSERT_EQ(::mkfifo((skill / ".vantorel.json").c_str(), 0600), 0);
    auto fifo = call_command("write_sync_meta", {{"path", skill.string()}, {"meta", meta}});
    ASSERT_FALSE(fifo);
    // Error 6 is ENXIO, which Linux gives when a FIFO without a reader is opened for writing in
    // non-blocking mode.
    EXPECT_EQ(fifo.error(), "Failed to write sync metadata: No such device or address (os error 6)");

    // The working directory moves into the home so that a relative path that slipped through would
    // leave its file inside the compared tree. Cut at its NUL, the last path would name the
    // existing .bashrc.
    const auto before = testing::tree_snapshot(home.path());
    const auto cwd = fs::current_path();
    fs::current_path(home.path());
    for (const std::string path : {std::string(), std::string("."), std::string("rel"),
                                   (home / ".bashrc").string() + std::string(1, '\0')}) {
        auto r = call_command("write_sync_meta", {{"path", path}, {"meta", meta}});
        ASSERT_FALSE(r) << path;
        EXPECT_TRUE(r.error().starts_with("invalid args `path` for command `write_sync_meta`: ")) << r.error();
    }
    fs::current_path(cwd);
    EXPECT_EQ(testing::tree_snapshot(home.path()), before);
}

// Neither the folder nor its missing parent may be made on the way to the error.
TEST(WriteSyncMeta, MissingFolderFailsAndCreatesNothing) {
    TempDir d;
    auto r = call_command("write_sync_meta", {{"path", (d / "none/skill").string()}, {"meta", to_json(kMeta)}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Failed to write sync metadata: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(d / "none"));
}

}  // namespace
}  // namespace vantorel::sync
