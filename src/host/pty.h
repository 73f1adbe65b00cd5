#pragma once
// Programs run in pseudo terminals. Each session has one I/O thread, so no
// call here ever blocks its caller (the GTK main loop among them); answers to
// waiting reads and exit waits come back through callbacks on that thread.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::host {

struct PtySpawnRequest {
    std::string file;               // program name (looked up on PATH) or path
    std::vector<std::string> args;  // passed to exec as they are, no shell
    std::optional<std::uint16_t> cols;
    std::optional<std::uint16_t> rows;
    std::optional<std::string> cwd;  // used when it is an existing folder
    std::vector<std::pair<std::string, std::string>> env;  // added to the app's
};

// Text of a read that finds the output ended.
inline constexpr const char* kPtyEofText = "EOF: the terminal's output has ended";

// Incremental UTF-8 decoding: a sequence split across reads is carried over;
// invalid bytes become U+FFFD.
class Utf8Carry {
public:
    std::string feed(std::string_view bytes);
    std::string finish();  // what is left at the end of the stream

private:
    std::string pending_;
};

class PtySession;

class PtyManager {
public:
    using TextCallback = std::function<void(std::expected<std::string, std::string>)>;
    using ExitCallback = std::function<void(std::expected<int, std::string>)>;

    PtyManager();
    ~PtyManager();  // hangs up every session still running
    PtyManager(const PtyManager&) = delete;
    PtyManager& operator=(const PtyManager&) = delete;

    std::expected<pid_t, std::string> spawn(const PtySpawnRequest& req);
    // Next output text; fails with a text containing "EOF" once all output was read.
    void read(pid_t pid, TextCallback done);
    std::expected<void, std::string> write(pid_t pid, std::string data);
    std::expected<void, std::string> resize(pid_t pid, std::uint16_t cols, std::uint16_t rows);
    std::expected<void, std::string> kill(pid_t pid);
    // Exit code once the process has ended and all of its output was read.
    void exit_status(pid_t pid, ExitCallback done);

    // After the child has exited, output is still drained until the terminal
    // closes, no output arrives for `quiet_ms`, or `limit_ms` have passed.
    void set_drain_bounds(int quiet_ms, int limit_ms);

private:
    std::shared_ptr<PtySession> find(pid_t pid);
    void collect_finished();

    std::mutex mutex_;
    std::map<pid_t, std::shared_ptr<PtySession>> sessions_;
    int drain_quiet_ms_ = 300;
    int drain_limit_ms_ = 3000;
};

}  // namespace vantorel::host
