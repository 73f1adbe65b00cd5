#include "tools/frontmatter.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

using Opt = std::optional<std::string>;

struct Case {
    const char* what;
    std::string text;
    Opt name, description, author;
};

TEST(ParseSkillFrontmatter, Cases) {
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
        const auto fm = parse_skill_frontmatter(c.text);
        EXPECT_EQ(fm.name, c.name) << c.what;
        EXPECT_EQ(fm.description, c.description) << c.what;
        EXPECT_EQ(fm.author, c.author) << c.what;
    }
}

TEST(ReadSkillMetadata, ReadsCategoryAndWritesEveryKey) {
    const auto m = read_skill_metadata("---\nname: \"\"\ncategory: devops\nname:x\n---\n# Ignored");
    EXPECT_EQ(m.name, "x");
    EXPECT_EQ(m.category, "devops");
    EXPECT_EQ(to_json(m).dump(), R"({"name":"x","description":null,"author":null,"category":"devops"})");

    const auto empty_name = read_skill_metadata("---\nname: \"\"\n---\n# Title");
    EXPECT_EQ(empty_name.name, "");

    EXPECT_EQ(to_json(read_skill_metadata("no heading")).dump(),
              R"({"name":null,"description":null,"author":null,"category":null})");
}

}  // namespace
}  // namespace vantorel
