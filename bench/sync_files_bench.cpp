// The local half of a My Skills status check: collecting a 500-file skill
// folder with the SHA-256 of every file (about 4 KB each, 2 MB in all).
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
            const fs::path file = root_ / fmt::format("part-{}", i % 10) / fmt::format("file-{:03}.md", i);
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << fmt::format("# File {}\n{}\n", i, body);
        }
    }
    ~SkillFolder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

void BM_CollectSyncFiles500(benchmark::State& state) {
    static SkillFolder folder;
    for (auto _ : state) {
        std::vector<sync::SyncFile> files;
        if (!sync::collect_sync_files(folder.root(), files) || files.size() != kFiles) {
            state.SkipWithError("collection failed");
            break;
        }
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_CollectSyncFiles500)->Unit(benchmark::kMillisecond);

}  // namespace
