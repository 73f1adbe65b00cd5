/*
 * Finds programs on $PATH and starts them with posix_spawn, without a shell. Both ways of starting
 * share SpawnSetup for descriptors and signals and make_argv for the arguments. run_program then
 * polls the two output pipes and the process together until all three are finished or the deadline
 * passes, and reaps the program before it returns. start_detached returns at once and leaves the
 * reaping to a thread.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace vantorel::platform {
namespace {

std::error_code errno_code(int e) { return {e, std::generic_category()}; }

// The regular-file test matters because X_OK also succeeds on a folder that may be searched. stat
// follows links, so a link to a program counts.
bool is_executable_file(const std::filesystem::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Owns the two spawn objects and destroys them on each return path. Copying is off because a copy
// would destroy them a second time.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Default signal dispositions and an empty mask, whatever the host set for itself.
    void reset_signals(short extra_flags) {
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setsigmask(&attr, &none);
        // setflags replaces the whole set, so the caller's flags have to go in with these. Without
        // its flag, a signal set, mask or process group stored in `attr` is ignored.
        posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | extra_flags));
    }
};

// The pointers borrow from `program` and `args`, which must stay alive and unchanged until the
// spawn returns. The two extra places are for the program name and the closing null.
std::vector<char*> make_argv(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// -1 marks an end that is not open. Ends closed early must be set to -1, or the destructor would
// close a number that may by then belong to another file.
struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
};

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    const char* env = std::getenv("PATH");
    // The default applies only when PATH is unset. A PATH that is set but empty is one empty
    // entry, so nothing is found.
    std::string_view path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto colon = path.find(':');
        // With no colon left, substr takes the rest. "/a::b" gives "/a", which is searched, then
        // "" and "b", which are skipped.
        std::string_view dir = path.substr(0, colon);
        // Empty and relative entries would search the working folder: never trusted.
        if (!dir.empty() && dir.front() == '/') {
            std::filesystem::path candidate = std::filesystem::path(dir) / std::string(name);
            if (is_executable_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        path.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::expected<ProgramOutput, std::error_code> run_program(const std::filesystem::path& program,
                                                          const std::vector<std::string>& args,
                                                          std::chrono::milliseconds time_limit) {
    Pipe out, err;
    int fds[2];
    // Close-on-exec keeps these ends out of programs that other threads start meanwhile. The
    // copies made by dup2 below do not carry the flag, so the program keeps its output.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno_code(errno));
    out.read = fds[0], out.write = fds[1];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno_code(errno));
    err.read = fds[0], err.write = fds[1];

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err.write, 2);
    // Actions run in the order they were added: the pipes must be copied to 1 and 2 before
    // everything from 3 up is closed.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    // A group of its own, so a time-out also ends whatever the program started.
    posix_spawnattr_setpgroup(&setup.attr, 0);
    setup.reset_signals(POSIX_SPAWN_SETPGROUP);

    const std::string prog = program.string();
    auto argv = make_argv(prog, args);
    pid_t pid = -1;
    // posix_spawn returns the error code itself, so errno is not consulted.
    if (int rc = ::posix_spawn(&pid, prog.c_str(), &setup.actions, &setup.attr, argv.data(), environ); rc != 0)
        return std::unexpected(errno_code(rc));
    ::close(std::exchange(out.write, -1));
    ::close(std::exchange(err.write, -1));

    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    // A pidfd becomes readable when the process ends, so one poll can wait for output and exit
    // together. On failure it is -1 and the loop falls back to short waits.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ProgramOutput result;
    bool exited = false;
    int status = 0;
    char buf[16384];
    // Output can remain after the exit, and a program can close its output and run on, so all
    // three conditions count. A pipe reports its end only when no write end is open, which is why
    // the parent closed its own copies above.
    while (out.read >= 0 || err.read >= 0 || !exited) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd pfds[3];
        int n = 0;
        // Slots are packed, so positions change: once `out` is closed, `err` takes slot 0. -1
        // means not polled this round.
        int out_i = -1, err_i = -1, pid_i = -1;
        if (out.read >= 0) out_i = n, pfds[n++] = {out.read, POLLIN, 0};
        if (err.read >= 0) err_i = n, pfds[n++] = {err.read, POLLIN, 0};
        if (!exited && pidfd >= 0) pid_i = n, pfds[n++] = {pidfd, POLLIN, 0};
        // Without a pidfd the exit is noticed by polling every few milliseconds.
        int wait_ms = (!exited && pidfd < 0) ? std::min<long>(left.count(), 10) : static_cast<int>(left.count());
        int ready = ::poll(pfds, static_cast<nfds_t>(n), wait_ms);
        if (ready < 0 && errno != EINTR) break;
        auto drain = [&](int idx, Pipe& p, std::string& into) {
            // A pipe whose writers are gone may report POLLHUP without POLLIN; the read then
            // returns 0 and the end is closed.
            if (idx < 0 || !(pfds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            // One read per round, so a busy stream cannot hold up the other or the deadline check.
            // 40000 waiting bytes take three rounds: 16384, 16384 and 7232.
            ssize_t got = ::read(p.read, buf, sizeof buf);
            if (got > 0) into.append(buf, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR) ::close(std::exchange(p.read, -1));
        };
        if (ready > 0) {
            drain(out_i, out, result.out);
            drain(err_i, err, result.err);
        }
        if (!exited && (pidfd < 0 || (pid_i >= 0 && (pfds[pid_i].revents & POLLIN)))) {
            // WNOHANG because without a pidfd this is tried while the program may still be
            // running. Once reaped, the pid is not waited for again.
            if (::waitpid(pid, &status, WNOHANG) == pid) exited = true;
        }
    }
    if (!exited) {
        result.timed_out = true;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        // SIGKILL cannot be caught or ignored; this wait collects the program so that it does not
        // stay a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else if (out.read >= 0 || err.read >= 0) {
        ::kill(-pid, SIGKILL);  // the program ended but left children holding its output open
    }
    if (pidfd >= 0) ::close(pidfd);
    // A program that exits with 0 after 50 ms but leaves a child holding its output is waited on
    // until the limit, yet still reports exit code 0 and no time-out.
    if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
}

std::expected<void, std::error_code> start_detached(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args) {
    SpawnSetup setup;
    // Detached for good: it must not hold the host's own output open either.
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    // A new session also takes the program out of the host's process group and away from its
    // terminal, so signals sent there do not reach it.
    setup.reset_signals(POSIX_SPAWN_SETSID);
    const std::string prog = program.string();
    auto argv = make_argv(prog, args);
    pid_t pid = -1;
    if (int rc = ::posix_spawn(&pid, prog.c_str(), &setup.actions, &setup.attr, argv.data(), environ); rc != 0)
        return std::unexpected(errno_code(rc));
    // Nobody waits for the program; this thread only reaps it so it leaves no zombie.
    std::thread([pid] {
        // `pid` is captured by value because the function returns while this thread still waits.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace vantorel::platform
