// Listing and folder-tree cost on a home folder whose Claude Code skills
// folder holds 1,000 skills (SKILL.md with front matter, a reference file and
// a script each).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "base/json.h"
#include "tools/folder_tree.h"
#include "tools/listing.h"

namespace {

namespace fs = std::filesystem;
using namespace vantorel;

constexpr int kSkills = 1000;

// Makes the parent folders first, since an output stream does not create them. The stream is a
// temporary, so the file is closed when the statement ends.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class SkillsHome {
public:
    SkillsHome() {
        std::string tmpl = (fs::temp_directory_path() / "vantorel-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer, and tmpl holds the real path afterwards.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        home_ = tmpl;
        // The listing is given only a tool id and no path, so HOME has to point at this folder
        // before it runs.
        setenv("HOME", home_.c_str(), 1);
        const std::string body(1500, 'x');
        for (int i = 0; i < kSkills; ++i) {
            // Zero padding gives names of equal length, skill-0000 to skill-0999, so name order is
            // also number order.
            const fs::path skill = skills_dir() / fmt::format("skill-{:04}", i);
            write(skill / "SKILL.md", fmt::format("---\nname: Skill {0}\ndescription: \"Does thing {0}\"\n"
                                                  "author: bench\ncategory: development\n---\n# Skill {0}\n\n{1}\n",
                                                  i, body));
            write(skill / "references/guide.md", "# Guide\n\n" + body);
            write(skill / "scripts/run.sh", "#!/bin/sh\necho run\n");
        }
    }
    ~SkillsHome() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the process.
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    fs::path skills_dir() const { return home_ / ".claude" / "skills"; }

private:
    fs::path home_;
};

// Builds the 3,000 files on the first call and shares them among the benchmarks here until the
// process exits. A benchmark that changes the folder would therefore alter what the later ones
// measure.
SkillsHome& fixture() {
    static SkillsHome home;
    return home;
}

void BM_GetInstalledSkills1000(benchmark::State& state) {
    // Called for its effect alone: the files and HOME are ready before the timed loop starts.
    fixture();
    for (auto _ : state) {
        auto skills = get_installed_skills("claude");
        if (!skills || skills->size() != kSkills) state.SkipWithError("unexpected listing");
        benchmark::DoNotOptimize(to_wire(to_json(*skills)));
    }
}
BENCHMARK(BM_GetInstalledSkills1000)->Unit(benchmark::kMillisecond);

void BM_GetFolderTreeDepth5With1000Skills(benchmark::State& state) {
    const std::string root = fixture().skills_dir().string();
    for (auto _ : state) {
        auto tree = get_folder_tree(root, 5);
        if (!tree || tree->children->size() != kSkills) state.SkipWithError("unexpected tree");
        benchmark::DoNotOptimize(to_wire(Json(wire_text(to_wire_text(*tree)))));  // as the command answers
    }
}
BENCHMARK(BM_GetFolderTreeDepth5With1000Skills)->Unit(benchmark::kMillisecond);

// The walk and reads alone, without writing the answer.
void BM_BuildFolderTreeDepth5With1000Skills(benchmark::State& state) {
    const std::string root = fixture().skills_dir().string();
    for (auto _ : state) benchmark::DoNotOptimize(get_folder_tree(root, 5));
}
BENCHMARK(BM_BuildFolderTreeDepth5With1000Skills)->Unit(benchmark::kMillisecond);

// Writing the answer alone: straight to wire text, and through a document as before.
void BM_WriteFolderTree(benchmark::State& state) {
    // Built once before the loop, so neither the walk nor the file reads are timed.
    const auto tree = get_folder_tree(fixture().skills_dir().string(), 5);
    for (auto _ : state) {
        // The argument picks the path: 1 writes the tree straight to text and wraps it, so that
        // to_wire can move it out; 0 builds a whole JSON document and dumps it.
        if (state.range(0)) benchmark::DoNotOptimize(to_wire(Json(wire_text(to_wire_text(*tree)))));
        else benchmark::DoNotOptimize(to_wire(to_json(*tree)));
    }
}
BENCHMARK(BM_WriteFolderTree)->ArgName("direct")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
