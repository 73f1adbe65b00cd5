#include "tools/skill_count.h"

#include "platform/platform.h"

namespace vantorel {

namespace fs = std::filesystem;

std::uint64_t count_skills_in_dir(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return 0;
    std::uint64_t count = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path name = it->path().filename();
        const std::string& raw = name.native();
        if (raw.starts_with('.')) continue;
        std::error_code type_ec;
        if (fs::is_directory(it->path(), type_ec)) {  // links followed
            if (platform::path_exists(it->path() / "SKILL.md")) ++count;
            continue;
        }
        auto dot = raw.rfind('.');
        if (dot != std::string::npos && dot != 0 && raw.substr(dot + 1) == "md") ++count;
    }
    return count;
}

}  // namespace vantorel
