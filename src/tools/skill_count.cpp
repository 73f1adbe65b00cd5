/*
 * Counts skills in one pass over a folder's direct entries, judging files by name alone and
 * folders by a probe for SKILL.md.
 */
#include "tools/skill_count.h"

#include <string>

#include "platform/dir_scan.h"

namespace vantorel {

std::uint64_t count_skills_in_dir(const std::filesystem::path& dir) {
    platform::DirScan scan(dir);
    std::uint64_t count = 0;
    // Reused between entries; holds a path relative to the scanned folder, such as
    // "with/SKILL.md".
    std::string probe;
    while (auto entry = scan.next()) {
        const std::string_view name = entry->name;
        if (name.starts_with('.')) continue;
        if (entry->is_dir) {
            probe.assign(name);
            probe += "/SKILL.md";
            if (scan.exists(probe.c_str())) ++count;
            continue;
        }
        auto dot = name.rfind('.');
        if (dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "md") ++count;
    }
    return count;
}

}  // namespace vantorel
