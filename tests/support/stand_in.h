#pragma once
// Stand-in programs on a temporary PATH, and waiting for a condition.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/temp_home.h"

namespace vantorel::testing {

// Writes an executable /bin/sh script.
inline void write_script(const std::filesystem::path& p, const std::string& body) {
    write_file(p, "#!/bin/sh\n" + body);
    ::chmod(p.c_str(), 0755);
}

// A folder of stand-in programs on PATH for the scope, after it the system folders
// (so scripts can use cat, sleep...) unless `alone`, when it is the whole PATH.
class StandInPath {
public:
    explicit StandInPath(bool alone = false)
        : env_("PATH", dir_.path().string() + (alone ? "" : ":/usr/bin:/bin")) {}
    void add(const std::string& name, const std::string& body) { write_script(dir_ / name, body); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
    ScopedEnv env_;
};

// Polls until the condition holds or the limit passes; true when it held.
inline bool wait_until(const std::function<bool()>& cond,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace vantorel::testing
