/*
 * Checks front matter reading through its public functions, first by the line rule alone, then by
 * the YAML route laid over it. Two tables of input texts and expected fields drive the loops, and
 * a last group covers the category field and the JSON form. The same kind of text can give
 * different answers in the two tables, since a folded ">" stays a bare sign under the line rule
 * but becomes its text as YAML. No test touches disk or shares state, so order does not matter.
 */
#include "tools/frontmatter.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using Opt = std::optional<std::string>;

// One row of either table. It has no category, so that field needs checks outside the loops.
struct Case {
    const char* what;
    // Owned string rather than a literal pointer, because one row builds its text at run time from
    // 100000 brackets.
    std::string text;
    // nullopt means the field was absent and "" that it was present but empty; the comparisons
    // tell the two apart.
    Opt name, description, author;
};

// The line rule on its own: what every block that is no YAML mapping still gets.
TEST(FrontmatterLineRule, Cases) {
    // Several rows follow from the block ending at the next "---" wherever it stands: "name:
    // a---b" is cut to "name: a" and gives "a". The heading search covers the whole text, block
    // included, so "# word" inside the block becomes the name.
    const Case cases[] = {
        {"block with quoted description", "---\nname: pdf-tools\ndescription: \"Work with PDF files\"\n---\nbody",
         "pdf-tools", "Work with PDF files", std::nullopt},
        {"heading without block", "Intro\n# PDF Tools\nmore", "PDF Tools", std::nullopt, std::nullopt},
        {"neither block nor heading", "just text\n## Sub\n#Tag", std::nullopt, std::nullopt, std::nullopt},
        {"unclosed block uses heading", "---\nname: x\ndescription: y\n# Head", "Head", std::nullopt, std::nullopt},
        {"key in capitals or blank before colon", "---\nName: a\nname : b\n---\n", std::nullopt, std::nullopt,
         std::nullopt},
        {"empty name counts as present", "---\nname:\n---\n# Heading", "", std::nullopt, std::nullopt},
        {"closing marker inside a value", "---\nname: a---b\n---\n", "a", std::nullopt, std::nullopt},
        {"byte-order mark: no block", "\xEF\xBB\xBF---\nname: x\n---\n# Title", "Title", std::nullopt, std::nullopt},
        {"comment line in block is a heading", "---\ndescription: d\n# word\n---\n", "word", "d", std::nullopt},
        {"blanks after the number sign stay", "#    Spaced", "   Spaced", std::nullopt, std::nullopt},
        {"later key wins, nested author counts", "---\nname: one\nmetadata:\n  author: Ann\nname: two\n---",
         "two", std::nullopt, "Ann"},
        {"CRLF lines and extra colons", "---\r\nname: a: b\r\nauthor: \"\"Bob\"\r\n---\r\n", "a: b", std::nullopt,
         "Bob"},
        {"quotes stripped, single quotes and spaces inside stay", "---\ndescription: \" 'x' \"\n---", std::nullopt,
         " 'x' ", std::nullopt},
        {"folded indicator is the value", "---\ndescription: >\n  long\n---", std::nullopt, ">", std::nullopt},
        {"Unicode white space trimmed", "---\n\u3000name:\u00A0n\u2003\n---", "n", std::nullopt, std::nullopt},
        {"empty text", "", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto fm = read_frontmatter_lines(c.text);
        EXPECT_EQ(fm.name, c.name) << c.what;
        EXPECT_EQ(fm.description, c.description) << c.what;
        EXPECT_EQ(fm.author, c.author) << c.what;
    }
}

// The line rule fills the fields first and YAML scalars then overwrite them, so a row that YAML
// rejects still expects line-rule values.
TEST(ParseSkillFrontmatter, ReadsTheBlockAsYaml) {
    // In the deep nesting row the block is under the 256 KiB limit, so it is the 65th open bracket
    // that keeps it from the parser. The line rule then returns all 100000 brackets as the name.
    const Case cases[] = {
        {"block scalar, stripped", "---\nname: xlsx\ndescription: |-\n  Reads sheets.\n  Writes them too.\n---\n",
         "xlsx", "Reads sheets.\nWrites them too.", std::nullopt},
        {"folded scalar, clipped", "---\ndescription: >\n  long\n  text\n\n---", std::nullopt, "long text\n",
         std::nullopt},
        {"double quotes with escapes",
         "---\ndescription: \"Open files (like \\\"the xlsx in my downloads\\\") \\u00e9\"\n---",
         std::nullopt, "Open files (like \"the xlsx in my downloads\") \u00e9", std::nullopt},
        {"plain value ending in a quotation mark", "---\ndescription: Posts updates for Slack.\"\n---",
         std::nullopt, "Posts updates for Slack.\"", std::nullopt},
        {"plain value over several lines", "---\ndescription: First part\n  and the rest\nauthor: Ann\n---",
         std::nullopt, "First part and the rest", "Ann"},
        {"single quotes", "---\nname: 'it''s \"x\"'\n---", "it's \"x\"", std::nullopt, std::nullopt},
        {"simple quoted values", "---\nname: 'plain quoted'\ndescription: \"a: b # c\"\nauthor: ''\n---",
         "plain quoted", "a: b # c", ""},
        {"comment after a value", "---\nauthor: Ann # maintainer\n---", std::nullopt, std::nullopt, "Ann"},
        {"blank before the colon is still a key", "---\nname : spaced\n---", "spaced", std::nullopt, std::nullopt},
        {"not YAML (unquoted colon): the line rule", "---\ndescription: Use when: asked\nauthor: \"Ann\"\n---",
         std::nullopt, "Use when: asked", "Ann"},
        {"not YAML (a tab indents): the line rule", "---\ndescription: >\n\tx\n---", std::nullopt, ">",
         std::nullopt},
        {"a list value takes the line rule", "---\nauthor:\n  - Ann\n  - Bob\nname: x\n---", "x", std::nullopt,
         ""},
        {"a nested key takes the line rule", "---\nname: n\nmetadata:\n  author: \"Ann\"\n---", "n", std::nullopt,
         "Ann"},
        {"a repeated key is no mapping: the line rule", "---\nname: 'one'\nname: two\n---", "two", std::nullopt,
         std::nullopt},
        {"a null value takes the line rule", "---\nname: ~\ndescription:\n---", "~", "", std::nullopt},
        {"a scalar document is no mapping", "---\n\"just text\"\n---\n# Head", "Head", std::nullopt, std::nullopt},
        {"heading when YAML has no name", "---\ndescription: |\n  d\n---\n# Title", "Title", "d\n", std::nullopt},
        {"deep nesting is not handed to the parser", "---\nname: " + std::string(100000, '[') + "\n---",
         std::string(100000, '['), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto fm = parse_skill_frontmatter(c.text);
        EXPECT_EQ(fm.name, c.name) << c.what;
        EXPECT_EQ(fm.description, c.description) << c.what;
        EXPECT_EQ(fm.author, c.author) << c.what;
    }
    // Category is read through the wider struct, as SkillFrontmatter drops it. The line rule alone
    // would give "|"; the block scalar keeps its final line feed.
    EXPECT_EQ(read_skill_metadata("---\ncategory: |\n  data\n---").category, "data\n");
}

TEST(ReadSkillMetadata, ReadsCategoryAndWritesEveryKey) {
    // "name:x" has no blank after the colon, so neither YAML reader accepts the block. The line
    // rule reads it instead, and the later "x" replaces the empty name.
    const auto m = read_skill_metadata("---\nname: \"\"\ncategory: devops\nname:x\n---\n# Ignored");
    EXPECT_EQ(m.name, "x");
    EXPECT_EQ(m.category, "devops");
    // Compared as exact text, so key order counts, and an absent field must appear as null rather
    // than be left out.
    EXPECT_EQ(to_json(m).dump(), R"({"name":"x","description":null,"author":null,"category":"devops"})");

    // The heading is used only when the name is absent, so a quoted empty name blocks "Title".
    const auto empty_name = read_skill_metadata("---\nname: \"\"\n---\n# Title");
    EXPECT_EQ(empty_name.name, "");

    EXPECT_EQ(to_json(read_skill_metadata("no heading")).dump(),
              R"({"name":null,"description":null,"author":null,"category":null})");
}

}  // namespace
}  // namespace vantorel
