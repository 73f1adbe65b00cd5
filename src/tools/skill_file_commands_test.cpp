/*
 * Holds the command table to a hand-written list of names and argument keys, then calls each
 * command without arguments to see how it is refused.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dispatch/dispatcher.h"
#include "support/call_command.h"

namespace vantorel {
namespace {

TEST(SkillFileCommands, TasksWithArgumentsInOrder) {
    struct Case {
        const char* name;
        // In the order in which the handlers index them; a swapped pair would hand content over as
        // a name.
        std::vector<const char*> keys;
    } cases[] = {
        {"get_installed_skills", {"toolId"}},
        {"list_skills_in_dir", {"dirPath"}},
        {"get_tool_directories", {"toolId"}},
        {"uninstall_skill", {"skillPath"}},
        {"read_skill_content", {"skillPath"}},
        {"install_temp_skill", {"skillName", "content"}},
        {"uninstall_temp_skill", {"skillPath"}},
        {"write_temp_skill", {"skillId", "content"}},
        {"cleanup_temp_skill", {"path"}},
        {"copy_skill", {"sourcePath", "destDir"}},
        {"get_folder_tree", {"path", "maxDepth"}},
        {"read_file", {"path"}},
    };
    for (const auto& c : cases) {
        const CommandSpec* row = find_command(c.name);
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->mode, Mode::Task) << c.name;
        // Has to stop the test on a mismatch, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(row->args.size(), c.keys.size()) << c.name;
        for (size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(row->args[i].key, c.keys[i]) << c.name;

        // With nothing given, the first argument is the one refused.
        auto r = testing::call_command(c.name, Json::object());
        // The refusal names just the first key: copy_skill reports sourcePath although destDir is
        // missing too.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                                         c.keys[0], c.name, c.name, c.keys[0]));
    }
}

}  // namespace
}  // namespace vantorel
