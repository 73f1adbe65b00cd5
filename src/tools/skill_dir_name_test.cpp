#include "tools/skill_dir_name.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(SkillDirName, NamesBecomeFolderNames) {
    struct Case {
        std::string name;
        std::string folder;
    } cases[] = {
        {"My Skill", "my-skill"},
        {"  Data_Tool Kit \t", "data_tool-kit"},
        {"Skill: Hello, World!", "skill-hello-world"},
        {"a/b", "ab"},
        {"a  b", "a--b"},
        {"\xC4\xB0stanbul", "istanbul"},             // capital I with dot above
        {"\xE2\x84\xAA", "k"},                        // Kelvin sign
        {"", "skill"},
        {" \t\r\n\xC2\xA0\xE3\x80\x80", "skill"},     // only white space, NBSP and ideographic space included
        {"..", "skill-7da1a07b4a03f2d"},
        {"-- __ --", "---__---"},                     // hyphens are neither collapsed nor trimmed
        {"a\tb\xC2\xA0" "c", "abc"},                  // inner white space other than U+0020 is dropped
        {"C:\\Windows\\..\\x.y", "cwindowsxy"},
        {"\xE6\x8A\x80\xE8\x83\xBD Skill 2", "-skill-2"},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_skill_dir_name(c.name), c.folder) << c.name;
}

TEST(SkillDirName, FallbackHashesTheTrimmedNameBeforeLowerCasing) {
    // Names with nothing ASCII left differ by their hash, and surrounding blanks do not count.
    const std::string upper = sanitize_skill_dir_name("\xC3\x84");  // A with diaeresis
    const std::string lower = sanitize_skill_dir_name("\xC3\xA4");
    EXPECT_NE(upper, lower);
    EXPECT_EQ(sanitize_skill_dir_name("  \xC3\x84  "), upper);
    EXPECT_EQ(upper, fmt::format("skill-{:x}", fnv1a_64("\xC3\x84")));
    // Known FNV-1a 64 values.
    EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cull);
}

TEST(SkillDirName, NamesDifferingInCaseOrDroppedCharactersShareAFolder) {
    EXPECT_EQ(sanitize_skill_dir_name("My Skill"), sanitize_skill_dir_name("my skill!"));
}

}  // namespace
}  // namespace vantorel
