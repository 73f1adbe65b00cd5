// Detection over a full home, and a multi-file install into every tool.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/detect.h"
#include "tools/install.h"
#include "tools/registry.h"

namespace {

namespace fs = std::filesystem;
using namespace vantorel;

// A temporary home with every tool installed, HOME pointed at it for the run.
class GeneratedHome {
public:
    explicit GeneratedHome(int skills_per_tool) {
        std::string tmpl = (fs::temp_directory_path() / "vantorel-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        root_ = tmpl;
        // Read before HOME is overwritten. When HOME was not set the optional stays empty, and the
        // destructor then has nothing to put back.
        if (const char* old = getenv("HOME")) old_home_ = old;
        setenv("HOME", root_.c_str(), 1);
        for (const auto& tool : TOOL_REGISTRY) {
            // Needs at least one config directory in each registry entry, as front() on an empty
            // list is undefined.
            const fs::path skills = default_skills_dir(tool, root_ / tool.config_dirs.front());
            for (int i = 0; i < skills_per_tool; ++i) {
                const fs::path skill = skills / ("skill-" + std::to_string(i));
                fs::create_directories(skill);
                std::ofstream(skill / "SKILL.md") << "---\nname: skill " << i << "\n---\n";
            }
            // Matters when skills_per_tool is 0: the loop then creates nothing, and the tool would
            // be left without a skills folder.
            fs::create_directories(skills);
        }
    }
    ~GeneratedHome() {
        std::error_code ec;
        // The error_code form does not throw, so HOME is still put back when the removal fails.
        fs::remove_all(root_, ec);
        if (old_home_) setenv("HOME", old_home_->c_str(), 1);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
    std::optional<std::string> old_home_;
};

std::vector<std::string> all_tool_ids() {
    std::vector<std::string> ids;
    for (const auto& tool : TOOL_REGISTRY) ids.emplace_back(tool.id);
    return ids;
}

std::vector<SkillFileEntry> sample_files(int count) {
    // SKILL.md counts as file 0 and the loop starts at 1, so count files come back for a count of
    // 1 or more.
    std::vector<SkillFileEntry> files{{"SKILL.md", "---\nname: bench\n---\n" + std::string(2000, 'x')}};
    for (int i = 1; i < count; ++i) {
        // The remainder by 3 picks the folder. For 50 files that puts 16 in scripts/, 17 in
        // references/deep/ and 16 beside SKILL.md.
        const char* dir = i % 3 == 0 ? "scripts/" : i % 3 == 1 ? "references/deep/" : "";
        // The fill letter cycles through the alphabet, so neighbouring files differ: file 4 is
        // references/deep/file-4.md, holding 1,024 times the letter e.
        files.emplace_back(dir + std::string("file-") + std::to_string(i) + ".md", std::string(1024, 'a' + i % 26));
    }
    return files;
}

void BM_DetectTools(benchmark::State& state) {
    GeneratedHome home(200);
    for (auto _ : state) {
        auto tools = detect_tools();
        // The size is checked before front() is called, so an empty list cannot be read. The 16 is
        // a literal and not taken from TOOL_REGISTRY, and the 200 has to match the number given to
        // GeneratedHome above.
        if (!tools || tools->size() != 16 || tools->front().skills_count != 200) state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(tools);
    }
}
BENCHMARK(BM_DetectTools)->Unit(benchmark::kMillisecond);

// Argument 1: a first install (the skill folders are removed between runs,
// untimed); 0: installing again over the skill already in place.
void BM_InstallSkillFiles(benchmark::State& state) {
    GeneratedHome home(200);
    const auto files = sample_files(50);
    const auto ids = all_tool_ids();
    const bool fresh = state.range(0) == 1;
    for (auto _ : state) {
        auto folders = install_skill_files(files, "Bench Skill", ids);
        if (!folders) {
            state.SkipWithError(folders.error().c_str());
            // Ends the loop before the failed result is dereferenced below.
            break;
        }
        if (fresh) {
            // Removing the folders just reported makes the next round a first install again; the
            // pause keeps the deletion out of the measured time.
            state.PauseTiming();
            for (const auto& dir : *folders) fs::remove_all(dir);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_InstallSkillFiles)->ArgName("fresh")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
