// The local half of a My Skills status check: collecting a 500-file skill
// folder with the SHA-256 of every file (about 4 KB each, 2 MB in all); and a
// pull of the same 500 files over the copy already in place.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sync/sync_files.h"

namespace {

namespace fs = std::filesystem;
using namespace vantorel;

constexpr int kFiles = 500;

class SkillFolder {
public:
    SkillFolder() {
        std::string tmpl = (fs::temp_directory_path() / "vantorel-sync-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        root_ = tmpl;
        const std::string body(4000, 'x');
        for (int i = 0; i < kFiles; ++i) {
            // Spreads the files over ten folders of 50 each: file 137 becomes part-7/file-137.md.
            const fs::path file = root_ / fmt::format("part-{}", i % 10) / fmt::format("file-{:03}.md", i);
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << fmt::format("# File {}\n{}\n", i, body);
        }
    }
    ~SkillFolder() {
        std::error_code ec;
        // Removal errors are dropped, because a throw from the destructor would end the process.
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

void BM_CollectSyncFiles500(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count;
    // being static, the folder is written once and before the timed loop.
    static SkillFolder folder;
    for (auto _ : state) {
        // A new vector each round, so files from one round cannot count towards the size check of
        // the next.
        std::vector<sync::SyncFile> files;
        if (!sync::collect_sync_files(folder.root(), files) || files.size() != kFiles) {
            state.SkipWithError("collection failed");
            // SkipWithError only marks the run as failed; leaving the loop is up to the code.
            break;
        }
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_CollectSyncFiles500)->Unit(benchmark::kMillisecond);

void BM_WriteSyncedFiles500(benchmark::State& state) {
    static SkillFolder source;
    std::vector<sync::SyncFile> collected;
    if (!sync::collect_sync_files(source.root(), collected)) {
        state.SkipWithError("collection failed");
        return;
    }
    // The generated folder has no SKILL.md at its root, so one is put in front, which makes 501
    // files to write.
    std::vector<sync::IncomingFile> files{{"SKILL.md", "---\nname: bench\n---\n"}};
    // The contents are held in memory from here on, so reading the source is not part of the
    // timing.
    for (auto& f : collected) files.push_back({f.filepath, f.content});
    std::string tmpl = (fs::temp_directory_path() / "vantorel-pull-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const fs::path home = tmpl;
    const std::string folder = (home / ".claude/skills/bench").string();
    // Copied into a string before setenv runs, since the pointer from getenv may not stay valid
    // after it.
    std::string old_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    // The first round finds an empty home; later rounds write over the files it left.
    for (auto _ : state) {
        if (auto ok = sync::write_synced_files(folder, files); !ok) {
            state.SkipWithError(ok.error().c_str());
            // Leaves by break and not by return, so that HOME is put back and the temporary home
            // removed below.
            break;
        }
    }
    setenv("HOME", old_home.c_str(), 1);
    std::error_code ec;
    fs::remove_all(home, ec);
}
BENCHMARK(BM_WriteSyncedFiles500)->Unit(benchmark::kMillisecond);

}  // namespace
