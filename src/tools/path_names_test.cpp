/*
 * Checks the name rules against tables of inputs and expected results, printing the input of a
 * failing case.
 */
#include "tools/path_names.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

TEST(FinalName, Cases) {
    // Covers repeated and trailing separators, "." at either end, and the paths that have no final
    // name.
    struct Case {
        const char* path;
        std::optional<std::string_view> name;
    } cases[] = {
        {"/a/skills/my-skill", "my-skill"}, {"/a/skills/my-skill/", "my-skill"}, {"/a/b//", "b"},
        {"/a/b/.", "b"},                    {"rel", "rel"},                      {"./rel", "rel"},
        {"/", std::nullopt},                {"", std::nullopt},                  {".", std::nullopt},
        {"/a/..", std::nullopt},            {"..", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(final_name(c.path), c.name) << c.path;
}

TEST(NameExtension, Cases) {
    // "notes." has an empty extension, which differs from having none, as "Makefile" does. In
    // ".a.b" the last dot is not the first character, so "b" counts.
    struct Case {
        const char* name;
        std::optional<std::string_view> ext;
    } cases[] = {
        {"a.md", "md"}, {"notes.final.md", "md"}, {".env", std::nullopt}, {"local.env", "env"},
        {"notes.", ""}, {"Makefile", std::nullopt}, {".a.b", "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(name_extension(c.name), c.ext) << c.name;
    EXPECT_TRUE(has_md_extension("x.md"));
    EXPECT_FALSE(has_md_extension("README.MD"));
    // The only dot comes first, so this is a dot-name without an extension.
    EXPECT_FALSE(has_md_extension(".md"));
}

}  // namespace
}  // namespace vantorel
