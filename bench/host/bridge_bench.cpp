// The bridge's message path for one large call: a 1 MB install_skill as the page
// sends it (message text in, answer text out), its parse alone, and a trivial call.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/app_context.h"
#include "host/bridge.h"

namespace {

namespace fs = std::filesystem;
using namespace vantorel;
using namespace vantorel::host;

struct Home {
    Home() {
        std::string tmpl = (fs::temp_directory_path() / "vantorel-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
        setenv("HOME", path.c_str(), 1);
        fs::create_directories(path / ".claude");
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// A Markdown body of about 1 MB with the quotes and line feeds that need escaping.
std::string install_message() {
    std::string content = "---\nname: big\ndescription: \"A large skill\"\n---\n# Big\n\n";
    while (content.size() < 1'000'000) content += "Some \"quoted\" text, a tab\tand a line of prose to fill it.\n";
    Json message = {{"cmd", "install_skill"},
                    {"args", {{"skillContent", content}, {"skillName", "big"}, {"toolIds", {"claude"}}}}};
    return to_wire(message);
}

struct Rig {
    Rig()
        : permissions(Json::parse(embedded_permission_set()), {{"$HOME", home.path.string()}}),
          dispatcher(CommandContext{}, 2),
          bridge(dispatcher, permissions, [this](std::function<void()> fn) { queue.push_back(std::move(fn)); },
                 [](std::uint64_t, const Json&) {}) {}

    // One call as the web view hands it over; answered once the posted reply runs.
    std::size_t call(std::string_view message) {
        std::size_t answered = 0;
        bridge.handle("vantorel://localhost/", message, [&answered](std::expected<std::string, std::string> a) {
            answered = a ? a->size() : 0;
            if (!a) throw std::runtime_error(a.error());
        });
        dispatcher.wait_idle();
        while (!queue.empty()) {
            auto fn = std::move(queue.front());
            queue.pop_front();
            fn();
        }
        return answered;
    }

    Home home;
    PermissionSet permissions;
    Dispatcher dispatcher;
    std::deque<std::function<void()>> queue;  // only touched from the benchmark thread and the pool's posts
    Bridge bridge;
};

void BM_BridgeInstallSkill1MB(benchmark::State& state) {
    Rig rig;
    const std::string message = install_message();
    for (auto _ : state) benchmark::DoNotOptimize(rig.call(message));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_BridgeInstallSkill1MB)->Unit(benchmark::kMillisecond);

void BM_BridgeParse1MB(benchmark::State& state) {
    const std::string message = install_message();
    for (auto _ : state) benchmark::DoNotOptimize(parse_bridge_message(message));
}
BENCHMARK(BM_BridgeParse1MB)->Unit(benchmark::kMillisecond);

void BM_BridgeTrivialCall(benchmark::State& state) {
    Rig rig;
    const std::string message = R"({"cmd":"check_path_exists","args":{"path":"/"}})";
    for (auto _ : state) benchmark::DoNotOptimize(rig.call(message));
}
BENCHMARK(BM_BridgeTrivialCall)->Unit(benchmark::kMicrosecond);

}  // namespace
