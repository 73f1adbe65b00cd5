/*
 * Checks argument extraction, call-text parsing, name lookup and dispatching. Most extraction
 * tests use hand-built specs whose handler echoes the extracted values as a JSON array, so one
 * comparison shows values, defaults and order together. Those specs never enter the command table:
 * extract_args takes the spec directly, and its name only shows up in error texts. Tests that call
 * find_command, command_table or a Dispatcher use the real table instead, so they depend on its
 * rows.
 */
#include "dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <future>

#include "support/temp_home.h"

namespace vantorel {
namespace {

// Args has no size accessor, so the loop runs until json(i) throws out_of_range past the last
// value. With three arguments, i = 3 ends it.
CommandResult echo_args(const Args& a, const CommandContext&) {
    Json out = Json::array();
    for (std::size_t i = 0;; ++i) {
        try {
            out.push_back(a.json(i));
        } catch (const std::out_of_range&) {
            break;
        }
    }
    return out;
}

// Page and limit carry fallbacks; the three text arguments leave theirs at null, which stands for
// no value. Extraction from {} therefore gives [1,20,null,null,null].
const CommandSpec kCatalogLike{"get_catalog", Mode::Task,
                               {{"page", ArgType::OptI32, 1},
                                {"limit", ArgType::OptI32, 20},
                                {"category", ArgType::OptText},
                                {"sortBy", ArgType::OptText},
                                {"type", ArgType::OptText}},
                               echo_args};
const CommandSpec kInstallLike{"install_skill", Mode::Task,
                               {{"skillContent", ArgType::Text},
                                {"skillName", ArgType::Text},
                                {"toolIds", ArgType::TextList}},
                               echo_args};
const CommandSpec kKolDetailLike{"get_kol_detail", Mode::Task,
                                 {{"username", ArgType::Text},
                                  {"includeSkills", ArgType::OptBool, true},
                                  {"skillsLimit", ArgType::OptI32, 20}},
                                 echo_args};
// The path is plain Text here, so the NUL and absolute-path rules do not apply to it;
// PathArgumentsOfTheRealTable tests them on the real rows.
const CommandSpec kTreeLike{"get_folder_tree", Mode::Task,
                            {{"path", ArgType::Text}, {"maxDepth", ArgType::OptU64, 5}}, echo_args};
const CommandSpec kSearchLike{"search_skills", Mode::Task,
                              {{"query", ArgType::Text}, {"limit", ArgType::OptI32, 20}}, echo_args};
const CommandSpec kFilesLike{"install_skill_files", Mode::Task,
                             {{"files", ArgType::SkillFileEntries}, {"skillName", ArgType::Text}}, echo_args};
const CommandSpec kBytesLike{"save_export_file", Mode::Task,
                             {{"data", ArgType::Bytes}, {"savePath", ArgType::Text}}, echo_args};
const CommandSpec kMetaLike{"write_sync_meta", Mode::Task,
                            {{"path", ArgType::Text}, {"meta", ArgType::SyncMetaRecord}}, echo_args};

// Returns a marker on success, so that a wrongly accepted case fails as a readable text mismatch
// instead of reading an error that is not there.
std::string extract_error(const CommandSpec& spec, const char* json) {
    auto r = extract_args(spec, Json::parse(json));
    return r ? std::string("<accepted>") : r.error();
}

// EXPECT_TRUE does not stop the test, so a refused input logs its error and yields a null Json for
// the comparison that follows.
Json extracted(const CommandSpec& spec, const char* json) {
    auto r = extract_args(spec, Json::parse(json));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return r ? echo_args(*r, {}).value() : Json();
}

TEST(Extract, OptionalArgumentsTakeDefaultsWhenMissingOrNull) {
    Json expected = Json::parse(R"([1,20,null,null,null])");
    EXPECT_EQ(extracted(kCatalogLike, "{}"), expected);
    EXPECT_EQ(extracted(kCatalogLike, R"({"page":null})"), expected);
    EXPECT_EQ(extracted(kCatalogLike, R"({"page":1,"extra":[1,2]})"), expected);
    // A negative page passes, since extraction checks only that the number fits an i32 and leaves
    // its meaning to the body.
    EXPECT_EQ(extracted(kCatalogLike, R"({"page":-1})")[0], -1);
    // Snake-case spellings are other keys: ignored, defaults used.
    EXPECT_EQ(extracted(kKolDetailLike, R"({"username":"u","include_skills":false,"skills_limit":3})"),
              Json::parse(R"(["u",true,20])"));
}

TEST(Extract, RefusalsCarryKeyCommandAndCause) {
    // Exact texts are compared, so a change of wording in extraction breaks these cases. The first
    // two rows also pin the order: several required keys are missing, and the first in the spec is
    // the one named. 2147483648 is one above the largest i32, hence an invalid value, while 1.5 is
    // an invalid type.
    struct Case {
        const CommandSpec* spec;
        const char* args;
        const char* error;
    } cases[] = {
        {&kInstallLike, "{}",
         "invalid args `skillContent` for command `install_skill`: command install_skill missing required key skillContent"},
        {&kInstallLike, R"({"skillName":"x"})",
         "invalid args `skillContent` for command `install_skill`: command install_skill missing required key skillContent"},
        {&kInstallLike, R"({"skillContent":null,"skillName":"x","toolIds":[]})",
         "invalid args `skillContent` for command `install_skill`: invalid type: null, expected a string"},
        {&kInstallLike, R"({"skillContent":"c","skillName":"x","toolIds":["a",1]})",
         "invalid args `toolIds` for command `install_skill`: invalid type: integer `1`, expected a string"},
        {&kCatalogLike, R"({"page":1.5})",
         "invalid args `page` for command `get_catalog`: invalid type: floating point `1.5`, expected i32"},
        {&kCatalogLike, R"({"page":2147483648})",
         "invalid args `page` for command `get_catalog`: invalid value: integer `2147483648`, expected i32"},
        {&kCatalogLike, R"({"page":"1"})",
         "invalid args `page` for command `get_catalog`: invalid type: string \"1\", expected i32"},
        {&kTreeLike, R"({"path":"/","maxDepth":-1})",
         "invalid args `maxDepth` for command `get_folder_tree`: invalid value: integer `-1`, expected u64"},
        {&kSearchLike, R"({"query":"q","limit":2147483648})",
         "invalid args `limit` for command `search_skills`: invalid value: integer `2147483648`, expected i32"},
        {&kFilesLike, R"({"files":[["a","b","c"]],"skillName":"s"})",
         "invalid args `files` for command `install_skill_files`: invalid length 3, expected a tuple of size 2"},
        {&kBytesLike, R"({"data":[0,256],"savePath":"/x"})",
         "invalid args `data` for command `save_export_file`: invalid value: integer `256`, expected u8"},
        {&kMetaLike, R"({"path":"/x","meta":{"skill_id":"a","skill_slug":"b","synced_at":"t","platform_url":"u"}})",
         "invalid args `meta` for command `write_sync_meta`: missing field `version`"},
        {&kKolDetailLike, R"({"username":"u","includeSkills":1})",
         "invalid args `includeSkills` for command `get_kol_detail`: invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_error(*c.spec, c.args), c.error) << c.args;
}

TEST(Extract, AcceptedEdgeValues) {
    // 18446744073709551615 is 2^64-1, the largest u64. It survives only because it stays unsigned
    // throughout; read as int64 it would turn into -1.
    EXPECT_EQ(extracted(kTreeLike, R"({"path":"/","maxDepth":18446744073709551615})")[1].get<std::uint64_t>(),
              18446744073709551615ull);
    EXPECT_EQ(extracted(kSearchLike, R"({"query":"q","limit":-5})")[1], -5);
    EXPECT_EQ(extracted(kBytesLike, R"({"data":[0,255],"savePath":"/x"})")[0], Json::parse("[0,255]"));
}

TEST(Extract, BytesPayloadIsRefusedForTheFirstKey) {
    auto r = extract_args(kInstallLike, std::vector<std::uint8_t>{1, 2});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "invalid args `skillContent` for command `install_skill`: command install_skill expected a value for "
              "key skillContent but the IPC call used a bytes payload");
    // A command without arguments takes any payload.
    CommandSpec none{"detect_tools", Mode::Task, {}, echo_args};
    // With no arguments the loop body never runs, so neither the raw bytes nor the array [1] is
    // looked at.
    EXPECT_TRUE(extract_args(none, std::vector<std::uint8_t>{}));
    EXPECT_TRUE(extract_args(none, Json::parse("[1]")));
}

TEST(Extract, MetaRecordKeepsItsFiveFieldsAndBytesMayComeCompact) {
    // The input keys are shuffled and include an extra nested value; the result must hold just the
    // listed fields.
    EXPECT_EQ(extracted(kMetaLike, R"({"path":"/x","meta":{"extra":[[[1]]],"platform_url":"u","skill_id":"a",
                                       "skill_slug":"b","version":1,"synced_at":"t"}})")[1],
              Json::parse(R"({"skill_id":"a","skill_slug":"b","version":1,"synced_at":"t","platform_url":"u"})"));
    // JSON text has no binary type, so the compact form is built in code and not parsed.
    Json args = {{"data", Json::binary({0, 1, 255})}, {"savePath", "/x"}};
    auto r = extract_args(kBytesLike, args);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->bytes(0), (std::vector<std::uint8_t>{0, 1, 255}));
    EXPECT_EQ(extracted(kBytesLike, R"({"data":[7],"savePath":"/x"})")[0], Json::parse("[7]"));
}

// Every path argument of the real table: a NUL is refused everywhere, and where
// the command writes or creates, an empty or relative path too.
TEST(Extract, PathArgumentsOfTheRealTable) {
    // The explicit length of 8 keeps the NUL inside; built from the pointer alone, the string
    // would end after "/tmp/x".
    const std::string nul("/tmp/x\0y", 8);
    // must_be_absolute belongs to an argument, not to a command: copy_skill takes a relative
    // sourcePath but not a relative destDir. The list is kept by hand, so a new path argument is
    // covered only once it gets a row.
    struct Case {
        std::string_view command;
        std::string_view key;
        bool must_be_absolute;
    } cases[] = {
        {"open_folder", "path", false},          {"collect_skill_files_for_sync", "path", false},
        {"write_synced_files", "path", false},   {"read_sync_meta", "path", false},
        {"write_sync_meta", "path", true},       {"save_export_file", "savePath", false},
        {"list_skills_in_dir", "dirPath", false}, {"uninstall_skill", "skillPath", false},
        {"read_skill_content", "skillPath", false}, {"uninstall_temp_skill", "skillPath", false},
        {"cleanup_temp_skill", "path", false},   {"copy_skill", "sourcePath", false},
        {"copy_skill", "destDir", true},         {"get_folder_tree", "path", true},
        {"read_file", "path", false},            {"check_path_exists", "path", false},
        {"install_skill_to_project", "projectPath", true},
        {"install_skill_files_to_project", "projectPath", true},
    };
    for (const auto& c : cases) {
        const CommandSpec* spec = find_command(c.command);
        ASSERT_NE(spec, nullptr) << c.command;
        // A valid value for every argument, then the one under test replaced.
        Json args = Json::object();
        for (const auto& a : spec->args) {
            // Arrays may be empty, since the checks set no minimum length. Everything in the
            // default branch gets a string, which a numeric or boolean argument would refuse, so a
            // row expected to accept relative paths needs a command without such arguments.
            switch (a.type) {
                case ArgType::TextList:
                case ArgType::SkillFileEntries:
                case ArgType::SyncFiles:
                case ArgType::Bytes: args[std::string(a.key)] = Json::array(); break;
                case ArgType::SyncMetaRecord: args[std::string(a.key)] = Json::parse(R"(["a","b",1,"t","u"])"); break;
                default: args[std::string(a.key)] = "/abs";
            }
        }
        const std::string prefix = fmt::format("invalid args `{}` for command `{}`: ", c.key, c.command);
        args[std::string(c.key)] = nul;
        // args is copied into the payload, so moving values out in extract_args leaves it intact
        // for the next round.
        auto r = extract_args(*spec, args);
        ASSERT_FALSE(r) << c.command;
        EXPECT_EQ(r.error(), prefix + "a path must not hold a NUL character");
        for (std::string relative : {"", ".", "..", "rel/dir"}) {
            args[std::string(c.key)] = relative;
            auto rr = extract_args(*spec, args);
            EXPECT_EQ(!rr, c.must_be_absolute) << c.command << " " << relative;
            if (!rr) {
                EXPECT_EQ(rr.error(), prefix + fmt::format("expected an absolute path, got \"{}\"", relative));
            }
        }
    }
}

TEST(CallJson, NestingIsLimitedBeforeParsing) {
    auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    EXPECT_TRUE(parse_call_json(nested(kMaxCallNesting)));
    // Brackets inside strings do not count.
    EXPECT_TRUE(parse_call_json(R"({"a":")" + std::string(1000, '[') + R"("})"));
    for (std::size_t levels : {kMaxCallNesting + 1, std::size_t{100000}}) {
        // The two enclosing objects add two levels, so the inputs are 131 and 100002 deep. Depth
        // is measured before the parser runs, so not even the large one is built.
        auto r = parse_call_json(R"({"cmd":"x","args":{"unused":)" + nested(levels) + "}}");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().cause, "the value nests deeper than 128 levels");
    }
}

TEST(CallJson, RepeatedKeysAreRefusedWithWhereTheyStand) {
    // where lists the keys down to the object with the repeat. In the third row the array
    // contributes "files" and its element nothing, as array positions are not part of the path.
    struct Case {
        const char* text;
        const char* cause;
        std::vector<std::string> where;
    } cases[] = {
        {R"({"a":1,"a":2})", "duplicate field `a`", {}},
        {R"({"args":{"meta":{"version":1,"version":2}}})", "duplicate field `version`", {"args", "meta"}},
        {R"({"args":{"files":[{"filepath":"a","filepath":"b"}]}})", "duplicate field `filepath`", {"args", "files"}},
    };
    for (const auto& c : cases) {
        auto r = parse_call_json(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().cause, c.cause);
        EXPECT_EQ(r.error().where, c.where) << c.text;
    }
    // The same key in sibling objects is no repeat.
    EXPECT_TRUE(parse_call_json(R"({"a":{"k":1},"b":{"k":2},"c":[{"k":1},{"k":2}]})"));
    EXPECT_FALSE(parse_call_json("{"));
}

TEST(Matching, ExactNamesOnly) {
    ASSERT_NE(find_command("check_path_exists"), nullptr);
    // "check_" and the empty name fall below the 9-byte minimum; the others pass the length test
    // and fail the exact comparison.
    for (const char* name : {"Check_path_exists", "check_path_exists ", "check_", "", "check_path_exists_x"})
        EXPECT_EQ(find_command(name), nullptr) << name;
    EXPECT_EQ(not_found_text("Detect_tools"), "Command Detect_tools not found");
}

TEST(Dispatcher, AnswersAtOnceBeforeReturning) {
    Dispatcher d({});
    int calls = 0;
    CommandResult got;
    // Capturing locals by reference works because this command is at-once and the responder has
    // finished when dispatch_command returns; a task would need wait_idle before the locals are
    // read.
    bool known = d.dispatch_command("check_path_exists", Json::parse(R"({"path":"/"})"), [&](CommandResult r) {
        ++calls;
        got = std::move(r);
    });
    EXPECT_TRUE(known);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, true);
}

TEST(Dispatcher, UnknownNameSendsNothing) {
    Dispatcher d({});
    int calls = 0;
    // At 6 bytes, "detect" is refused by the length test. False tells the caller that no answer
    // will come through the responder.
    EXPECT_FALSE(d.dispatch_command("detect", Json::object(), [&](CommandResult) { ++calls; }));
    EXPECT_EQ(calls, 0);
}

TEST(Dispatcher, AtOnceArgumentErrorReadsNothing) {
    Dispatcher d({});
    // A default-constructed result holds a value, so finding an error afterwards proves that the
    // responder was called.
    CommandResult got;
    d.dispatch_command("check_path_exists", Json::object(), [&](CommandResult r) { got = std::move(r); });
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(),
              "invalid args `path` for command `check_path_exists`: command check_path_exists missing required key path");
}

// find_command relies on both properties: it returns nullptr for lengths outside 9 to 31 without
// searching, and it returns the first match, so a second row of the same name would be
// unreachable.
TEST(Dispatcher, TableNamesAreUniqueAndWithinLengthBounds) {
    std::set<std::string_view> names;
    for (const auto& spec : command_table()) {
        EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
        EXPECT_GE(spec.name.size(), 9u) << spec.name;
        EXPECT_LE(spec.name.size(), 31u) << spec.name;
    }
}

}  // namespace
}  // namespace vantorel
