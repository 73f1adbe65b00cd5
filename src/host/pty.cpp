/*
 * Starts programs in pseudo terminals and moves their text between the terminal and callbacks.
 * PtyManager prepares and forks the child, then keeps a PtySession for it in a map by pid; its
 * other calls look the session up and forward to it. Each session runs one thread that polls the
 * terminal, decodes output to UTF-8, writes queued input and notices the exit. Callers and that
 * thread share the session's queues and flags under its mutex, and callbacks run only after that
 * mutex is released. Output is handed out before EOF, and the exit code is withheld until all
 * output was read.
 */
#include "host/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/errors.h"
#include "platform/platform.h"

extern char** environ;

namespace vantorel::host {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// Output waiting to be read beyond this stops reading the terminal, so a
// program that writes faster than the page reads is held back by the kernel.
constexpr std::size_t kMaxQueuedBytes = 1 << 20;
constexpr std::uint16_t kDefaultCols = 80;
constexpr std::uint16_t kDefaultRows = 24;

// Sequence length for a lead byte and the allowed range of the second byte.
struct Lead {
    // Zero marks a byte that cannot start a sequence; lo and hi have no use when len is 1.
    int len;
    unsigned char lo, hi;
};

// The narrowed second-byte ranges reject overlong forms (after E0 and F0), surrogates (after ED)
// and values above U+10FFFF (after F4). E0 and ED must be tested before the general E1 to EF line,
// which would otherwise accept ED with its full range.
Lead lead_of(unsigned char b) {
    if (b < 0x80) return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Decodes `s`; an incomplete but so far valid sequence at the end is left in
// `rest` unless `final`.
std::string decode(std::string_view s, bool final, std::string& rest) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        Lead lead = lead_of(b);
        if (lead.len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        // k counts the bytes accepted so far, the lead included. For E2 82 41 the loop stops at k
        // = 2, one U+FFFD replaces E2 82, and 41 is then decoded on its own as "A".
        int k = 1;
        bool bad = false;
        for (; k < lead.len; ++k) {
            if (i + k >= s.size()) break;
            auto c = static_cast<unsigned char>(s[i + k]);
            unsigned char lo = k == 1 ? lead.lo : 0x80, hi = k == 1 ? lead.hi : 0xBF;
            if (c < lo || c > hi) {
                bad = true;
                break;
            }
        }
        if (bad) {
            out += kReplacement;
            // The offending byte is not skipped, since it may start a valid sequence itself.
            i += k;
        } else if (k < lead.len) {  // ran out of input
            // E2 82 at the end of a read goes to `rest` and waits for its third byte; with `final`
            // it becomes a single U+FFFD.
            if (!final) {
                rest.assign(s.substr(i));
                return out;
            }
            out += kReplacement;
            i = s.size();
        } else {
            out.append(s.substr(i, lead.len));
            i += lead.len;
        }
    }
    // All input was used, so an old carry must not be put in front of the next read again.
    rest.clear();
    return out;
}

// A death by signal follows the shell convention: SIGKILL, number 9, gives 137.
int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A name with a slash is returned unchecked, so a bad path shows up later as the errno of execve.
// Other names are tried in each PATH folder in turn, and only regular executable files count,
// which keeps folders with the x bit out.
std::optional<std::string> find_program(const std::string& file, const std::string& path_var) {
    auto runnable = [](const std::string& p) {
        struct stat st{};
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    if (file.find('/') != std::string::npos) return file;
    std::size_t start = 0;
    // The <= lets a trailing colon count as an empty entry, meaning the current folder: "/bin:"
    // has size 5, and the second turn starts at 5.
    while (start <= path_var.size()) {
        std::size_t end = path_var.find(':', start);
        if (end == std::string::npos) end = path_var.size();
        std::string dir = path_var.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + file;
        if (runnable(candidate)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// execve fails with E2BIG, which says neither what nor by how much, when one argument or
// environment entry (with its closing NUL) passes 32 pages, or when all of them with their
// pointers pass a quarter of the stack limit (at least 32 pages, at most 6 MiB). Checked
// before the fork, so the caller learns which one and what the limit is.
std::optional<std::string> exec_size_problem(const std::string& program, const std::vector<std::string>& argv,
                                             const std::vector<std::string>& env) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages this is 131072 bytes including the NUL, so the messages give 131071 as
    // the largest usable length.
    const std::size_t one_max = 32 * page;
    std::size_t total = program.size() + 1;
    // Index 0 is the program name that spawn puts in front, so "argument 1" is the first one of
    // the request.
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::size_t size = argv[i].size() + 1;
        if (size > one_max)
            return fmt::format("argument {} is {} bytes, more than the {} bytes the system allows in one argument", i,
                               argv[i].size(), one_max - 1);
        total += size;
    }
    for (const auto& entry : env) {
        const std::size_t size = entry.size() + 1;
        if (size > one_max)
            return fmt::format("the environment variable {} is {} bytes, more than the {} bytes the system allows in one",
                               entry.substr(0, entry.find('=')), entry.size(), one_max - 1);
        total += size;
    }
    // A stack limit of 8 MiB gives 2 MiB here; an unlimited one leaves the 6 MiB cap.
    std::size_t all_max = 6 * 1024 * 1024;
    struct rlimit stack{};
    if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
        all_max = std::min<std::size_t>(all_max, stack.rlim_cur / 4);
    // A small stack limit does not go below the floor: 256 KiB would give 64 KiB and is raised to
    // 128 KiB with 4096-byte pages.
    all_max = std::max(all_max, one_max);
    total += (argv.size() + env.size()) * sizeof(char*);
    if (total > all_max)
        return fmt::format("its arguments and environment come to {} bytes, more than the {} bytes the system allows",
                           total, all_max);
    return std::nullopt;
}

}  // namespace

// Works on a copy because decode overwrites pending_ while still reading its input. Feeding C3
// returns an empty string and keeps the byte; feeding BC next returns "ü".
std::string Utf8Carry::feed(std::string_view bytes) {
    std::string all = pending_;
    all.append(bytes);
    return decode(all, false, pending_);
}

// pending_ holds at most one incomplete sequence, so this returns either nothing or one U+FFFD.
std::string Utf8Carry::finish() {
    std::string all = std::move(pending_);
    pending_.clear();
    return decode(all, true, pending_);
}

// One running program and its terminal. The I/O thread holds a plain pointer to the session, so
// the session must outlive it; stop() joins the thread and therefore must not be called from a
// callback running on it.
class PtySession : public std::enable_shared_from_this<PtySession> {
public:
    PtySession(pid_t pid, int master, int pidfd, int quiet_ms, int limit_ms)
        : pid_(pid), master_(master), pidfd_(pidfd), quiet_ms_(quiet_ms), limit_ms_(limit_ms) {
        // Non-blocking ends let run() empty the pipe without getting stuck and keep wake() from
        // blocking on a full one. If the pipe cannot be made, both ends stay -1, which poll,
        // wake() and the destructor skip.
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    }

    // The thread must be joined before the descriptors it polls are closed. master_ is already -1
    // when run() has closed it.
    ~PtySession() {
        stop();
        for (int fd : {master_, pidfd_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
    }

    void start() { thread_ = std::thread([self = this] { self->run(); }); }

    // Hangs up the program (when still running) and ends the I/O thread.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            // forkpty makes the child a session leader, so its pid is also its process group and
            // the negative pid reaches its children in that group too.
            if (!reaped_) ::kill(-pid_, SIGHUP);
            stopping_ = true;
        }
        // Without this the thread could sit in a poll without timeout and the join would never
        // return.
        wake();
        if (thread_.joinable()) thread_.join();
        if (!reaped_) {
            // The program ignored the hang-up: it must not outlive the app's session.
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            // SIGKILL cannot be caught, so this wait ends and leaves no zombie; reaped_ then makes
            // a second stop(), such as the destructor's, do nothing here.
            int status = 0;
            ::waitpid(pid_, &status, 0);
            reaped_ = true;
        }
    }

    // Answers at once on the caller's thread with all text queued so far, or with EOF; otherwise
    // the callback waits in line for deliver().
    void read(PtyManager::TextCallback done) {
        std::unique_lock lock(mutex_);
        if (!text_.empty()) {
            std::string chunk = std::move(text_);
            text_.clear();
            // Taken after text_ was emptied, because this read may be the last thing the exit
            // waiters were waiting for. They are still answered after the text.
            auto exits = take_exit_waiters_locked();
            lock.unlock();
            wake();  // reading may lift the hold on the terminal
            done(std::move(chunk));
            answer_exit(std::move(exits));
            return;
        }
        if (ended_) {
            eof_given_ = true;
            lock.unlock();
            done(std::unexpected(std::string(kPtyEofText)));
            return;
        }
        readers_.push_back(std::move(done));
    }

    // Queues first and then applies the common test, so early and late callers follow the same
    // path.
    void exit_status(PtyManager::ExitCallback done) {
        std::unique_lock lock(mutex_);
        exit_waiters_.push_back(std::move(done));
        auto exits = take_exit_waiters_locked();
        lock.unlock();
        answer_exit(std::move(exits));
    }

    // Success means queued, not written: the I/O thread sends the bytes when the terminal accepts
    // them.
    std::expected<void, std::string> write(std::string data) {
        {
            std::lock_guard lock(mutex_);
            if (reaped_ || input_closed_) return std::unexpected(std::string("The process has ended"));
            input_.append(data);
        }
        wake();
        return {};
    }

    std::expected<void, std::string> resize(std::uint16_t cols, std::uint16_t rows) {
        struct winsize ws{};
        ws.ws_col = cols;
        ws.ws_row = rows;
        // Held across the ioctl so that run() cannot close master_ between the check and its use.
        std::lock_guard lock(mutex_);
        if (master_closed_) return std::unexpected(std::string("The terminal is closed"));
        if (::ioctl(master_, TIOCSWINSZ, &ws) != 0)
            return std::unexpected(fmt::format("Failed to resize the terminal: {}", os_error_text(errno)));
        return {};
    }

    // Tries the process group first and the single process if that fails. ESRCH counts as success,
    // as the process is gone already. The exit code still arrives through exit_status().
    std::expected<void, std::string> kill() {
        std::lock_guard lock(mutex_);
        if (reaped_) return {};  // already ended; its pid may belong to someone else now
        if (::kill(-pid_, SIGKILL) != 0 && ::kill(pid_, SIGKILL) != 0 && errno != ESRCH)
            return std::unexpected(fmt::format("Failed to kill the process: {}", os_error_text(errno)));
        return {};
    }

    // True only after the thread has ended and both EOF and the exit code were given out, so a
    // late read or exit wait still finds its session.
    bool finished() {
        std::lock_guard lock(mutex_);
        return thread_done_ && eof_given_ && exit_given_;
    }

private:
    using Clock = std::chrono::steady_clock;

    // Ends the thread's poll early. A failed write to a full pipe does no harm, since the bytes
    // already in it wake the thread.
    void wake() {
        if (wake_[1] >= 0) {
            char c = 1;
            [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
        }
    }

    // The caller must hold mutex_ and call the returned waiters only after releasing it.
    // exit_given_ is set only when somebody actually gets the code.
    std::vector<PtyManager::ExitCallback> take_exit_waiters_locked() {
        std::vector<PtyManager::ExitCallback> out;
        // The exit comes after the output: only once everything was handed out.
        if (exit_code_ && ended_ && text_.empty()) {
            out.swap(exit_waiters_);
            if (!out.empty()) exit_given_ = true;
        }
        return out;
    }

    // Needs no lock: waiters are taken only once exit_code_ is set, and it does not change
    // afterwards.
    void answer_exit(std::vector<PtyManager::ExitCallback> waiters) {
        for (auto& w : waiters) w(*exit_code_);
    }

    // Appends output and hands it to a waiting read.
    void deliver(std::string text, bool end) {
        std::unique_lock lock(mutex_);
        text_ += text;
        if (end) ended_ = true;
        std::vector<PtyManager::TextCallback> eof_readers;
        PtyManager::TextCallback reader;
        std::string chunk;
        // One read takes the whole text. An empty string, such as from half a character, answers
        // nobody.
        if (!readers_.empty() && !text_.empty()) {
            reader = std::move(readers_.front());
            readers_.pop_front();
            chunk = std::move(text_);
            text_.clear();
        }
        // Readers left over once the text is gone all get EOF, because no more output can follow.
        if (ended_ && text_.empty()) {
            while (!readers_.empty()) {
                eof_readers.push_back(std::move(readers_.front()));
                readers_.pop_front();
            }
            if (!eof_readers.empty()) eof_given_ = true;
        }
        auto exits = take_exit_waiters_locked();
        lock.unlock();
        // Called without the lock, so a callback may call read() or write() on the same session;
        // the order is text, EOF, exit code.
        if (reader) reader(std::move(chunk));
        for (auto& r : eof_readers) r(std::unexpected(std::string(kPtyEofText)));
        answer_exit(std::move(exits));
    }

    // Each turn copies the shared state, polls, checks for the exit, writes input, reads output
    // and tests whether draining is over. The thread finishes when the program has exited and its
    // output is done, when stop() asks for it, or when poll fails.
    void run() {
        std::vector<char> buf(64 * 1024);
        Utf8Carry utf8;
        bool exited = false;
        int status = 0;
        bool output_done = false;
        Clock::time_point last_data{}, last_tick = Clock::now();
        // Time spent draining since the exit, not counting turns in which a full queue held
        // reading back.
        Clock::duration drained{};

        // Closes the input, so that write() fails from now on, and flushes a cut-off character.
        // EOF is not announced yet: a program may close its terminal and keep running, and ended_
        // waits for its exit.
        auto end_output = [&] {
            output_done = true;
            std::string tail = utf8.finish();
            {
                std::lock_guard lock(mutex_);
                input_closed_ = true;
                input_.clear();
            }
            deliver(std::move(tail), false);
        };

        for (;;) {
            bool want_read, want_write, held;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                // With 1 MiB unread, POLLIN is no longer requested; the kernel's buffer then fills
                // and the program's own writes block.
                held = text_.size() >= kMaxQueuedBytes;
                want_read = !output_done && !held;
                want_write = !input_.empty() && !output_done;
            }
            // poll ignores entries with a negative descriptor, so each slot stays fixed whether it
            // is in use or not.
            pollfd fds[3] = {{wake_[0], POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
            if (want_read || want_write) {
                fds[1].fd = master_;
                fds[1].events = static_cast<short>((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0));
            }
            // A pidfd stays readable after the exit, so polling it any longer would make every
            // poll return at once.
            if (!exited && pidfd_ >= 0) {
                fds[2].fd = pidfd_;
                fds[2].events = POLLIN;
            }
            int timeout = -1;
            // Without a pidfd nothing signals the exit, so it is looked for every 50 ms.
            if (!exited && pidfd_ < 0) timeout = 50;
            if (exited && !output_done) {
                auto now = Clock::now();
                auto quiet_left = std::chrono::milliseconds(quiet_ms_) - (now - last_data);
                auto limit_left = std::chrono::milliseconds(limit_ms_) - drained;
                auto left = std::min(quiet_left, limit_left);
                // Wakes when the nearer bound runs out. With bounds of 300 and 3000 ms, data 100
                // ms ago and 2950 ms drained, 200 and 50 ms are left, so the timeout is 51. The
                // extra millisecond makes up for the truncation, which would otherwise cause turns
                // with a zero timeout.
                timeout = held ? 50
                               : static_cast<int>(std::max<long long>(
                                     0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1));
            }
            int rc = ::poll(fds, 3, timeout);
            if (rc < 0 && errno != EINTR) break;

            char sink[64];
            // Many wakes collapse into one turn. The shared state is read again after this, so a
            // change announced by a byte removed here is still seen.
            while (wake_[0] >= 0 && ::read(wake_[0], sink, sizeof sink) > 0) {
            }

            auto now = Clock::now();
            // A page that reads slowly does not use up the drain limit.
            if (exited && !held) drained += now - last_tick;
            last_tick = now;

            if (!exited) {
                // Asked on every turn, whatever ended the poll. ECHILD means the child was already
                // collected and also counts as an exit.
                pid_t r = ::waitpid(pid_, &status, WNOHANG);
                if (r == pid_ || (r < 0 && errno == ECHILD)) {
                    exited = true;
                    // The quiet period starts at the exit, not at output that may be long past.
                    last_data = now;
                    std::lock_guard lock(mutex_);
                    reaped_ = true;
                }
            }

            if (fds[1].fd >= 0 && (fds[1].revents & POLLOUT)) {
                std::lock_guard lock(mutex_);
                ssize_t n = ::write(master_, input_.data(), input_.size());
                // A partial write keeps the remainder for the next turn. After a lasting error the
                // input is dropped, as it would otherwise be retried forever.
                if (n > 0) input_.erase(0, static_cast<std::size_t>(n));
                else if (n < 0 && errno != EAGAIN && errno != EINTR) input_.clear();
            }

            if (fds[1].fd >= 0 && want_read && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                // Read what is there now, without waiting for more.
                for (int round = 0; round < 16; ++round) {
                    ssize_t n = ::read(master_, buf.data(), buf.size());
                    if (n > 0) {
                        last_data = Clock::now();
                        deliver(utf8.feed(std::string_view(buf.data(), static_cast<std::size_t>(n))), false);
                        // Checked after deliver(), since a waiting reader may just have emptied
                        // the queue.
                        std::lock_guard lock(mutex_);
                        if (text_.size() >= kMaxQueuedBytes) break;
                        continue;
                    }
                    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
                    // EIO: every holder of the terminal has closed it; 0: likewise.
                    end_output();
                    break;
                }
            } else if (fds[1].fd >= 0 && !want_read && (fds[1].revents & (POLLHUP | POLLERR))) {
                // poll reports a hang-up even when unasked. Reading is on hold here, so the master
                // is polled only for pending input; dropping that input keeps the loop from
                // spinning.
                std::lock_guard lock(mutex_);
                input_.clear();
            }

            // Comes after the reading step, so output that waited in the terminal during a hold is
            // taken before the silence is judged.
            if (exited && !output_done && !held) {
                // A grandchild may keep the terminal open forever: drain with a bound.
                if (Clock::now() - last_data >= std::chrono::milliseconds(quiet_ms_) ||
                    drained >= std::chrono::milliseconds(limit_ms_))
                    end_output();
            }

            if (exited && output_done) {
                {
                    std::lock_guard lock(mutex_);
                    // The descriptor is closed and marked under the same lock that resize() takes,
                    // so resize() never uses a closed one.
                    exit_code_ = exit_code_of(status);
                    ::close(master_);
                    master_ = -1;
                    master_closed_ = true;
                }
                // Must follow exit_code_: this call sets ended_ and releases the exit waiters, who
                // need both.
                deliver({}, true);
                break;
            }
        }
        std::lock_guard lock(mutex_);
        // Set last, so a join after finished() returned true has next to nothing to wait for.
        thread_done_ = true;
    }

    // Also the id of the process group that stop() and kill() signal.
    pid_t pid_;
    int master_;
    // -1 when the kernel gave none; run() then checks on a timer.
    int pidfd_;
    int wake_[2] = {-1, -1};
    int quiet_ms_, limit_ms_;
    std::thread thread_;

    // Guards the members below it.
    std::mutex mutex_;
    std::string text_;  // decoded output not yet read
    std::string input_;  // bytes waiting to be written to the terminal
    std::deque<PtyManager::TextCallback> readers_;
    std::vector<PtyManager::ExitCallback> exit_waiters_;
    // Set once by run(), after the output is done.
    std::optional<int> exit_code_;
    bool ended_ = false, eof_given_ = false, exit_given_ = false;
    bool reaped_ = false, input_closed_ = false, master_closed_ = false;
    bool stopping_ = false, thread_done_ = false;
};

PtyManager::PtyManager() = default;

// Sessions are moved out of the map first, because stop() joins threads whose callbacks may call
// the manager and need mutex_.
PtyManager::~PtyManager() {
    std::map<pid_t, std::shared_ptr<PtySession>> all;
    {
        std::lock_guard lock(mutex_);
        all.swap(sessions_);
    }
    for (auto& [pid, s] : all) s->stop();
}

// Applies to programs spawned later; a running session keeps the bounds it was created with.
void PtyManager::set_drain_bounds(int quiet_ms, int limit_ms) {
    std::lock_guard lock(mutex_);
    drain_quiet_ms_ = quiet_ms;
    drain_limit_ms_ = limit_ms;
}

// The returned pointer keeps the session alive even if another thread removes it from the map
// meanwhile.
std::shared_ptr<PtySession> PtyManager::find(pid_t pid) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(pid);
    return it == sessions_.end() ? nullptr : it->second;
}

// Takes each session's mutex while holding the manager's; the reverse order does not occur, as
// callbacks run unlocked. The joins happen after the manager's lock is released.
void PtyManager::collect_finished() {
    std::vector<std::shared_ptr<PtySession>> done;
    {
        std::lock_guard lock(mutex_);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if (it->second->finished()) {
                done.push_back(it->second);
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& s : done) s->stop();
}

// Everything that allocates or can be checked is done before the fork, because the child of a
// threaded process may not allocate. Returns only after exec has succeeded or failed, so a failure
// reaches the caller as an error text.
std::expected<pid_t, std::string> PtyManager::spawn(const PtySpawnRequest& req) {
    collect_finished();
    if (req.file.empty()) return std::unexpected(std::string("Failed to spawn: no program given"));

    // Environment: the app's, then the caller's entries over it.
    std::vector<std::string> env;
    // The "=" in the prefix keeps TERM from matching TERMINFO.
    auto set_var = [&env](const std::string& name, const std::string& value) {
        std::string prefix = name + "=";
        auto it = std::find_if(env.begin(), env.end(), [&](const std::string& e) { return e.starts_with(prefix); });
        if (it != env.end()) *it = prefix + value;
        else env.push_back(prefix + value);
    };
    for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    // A GUI app often has no TERM; the page's terminal speaks xterm.
    set_var("TERM", "xterm-256color");
    // Applied after TERM, so the caller may override it. A "=" in a name would move the border
    // between name and value, and a NUL would cut the entry short.
    for (const auto& [k, v] : req.env) {
        if (k.empty() || k.find('=') != std::string::npos || k.find('\0') != std::string::npos)
            return std::unexpected(fmt::format("Failed to spawn {}: invalid environment name \"{}\"", req.file, k));
        set_var(k, v);
    }
    // With no locale named at all, a shell between the app and the program may take every byte
    // above ASCII for a character of its own and pass on the bytes of that character
    // (fish turns "\xC3\xBC" into "\xC3\x83\xC2\xBC"); the page speaks UTF-8. A locale the
    // user named, C included, is theirs and is kept.
    auto named = [&env](std::string_view name) {
        return std::ranges::any_of(env, [name](const std::string& e) {
            // An entry without a value does not count: "LANG=" has size 5 and fails the test,
            // "LANG=C" has 6 and passes.
            return e.size() > name.size() + 1 && e[name.size()] == '=' && e.starts_with(name);
        });
    };
    if (!named("LC_ALL") && !named("LC_CTYPE") && !named("LANG")) set_var("LC_CTYPE", "C.UTF-8");

    std::string path_var = "/usr/local/bin:/usr/bin:/bin";
    // Taken from the finished environment, so a PATH in the request also decides where the program
    // is looked up.
    for (const auto& e : env)
        if (e.starts_with("PATH=")) path_var = e.substr(5);

    auto program = find_program(req.file, path_var);
    if (!program) return std::unexpected(fmt::format("Failed to spawn {}: program not found", req.file));

    std::string cwd;
    std::error_code ec;
    // A missing folder is no error: the home folder and then "/" take its place. The error_code
    // overload keeps the check from throwing.
    if (req.cwd && !req.cwd->empty() && std::filesystem::is_directory(*req.cwd, ec)) cwd = *req.cwd;
    else if (auto home = platform::home_dir()) cwd = home->string();
    else cwd = "/";

    std::vector<std::string> args = req.args;
    args.insert(args.begin(), req.file);
    if (auto problem = exec_size_problem(*program, args, env))
        return std::unexpected(fmt::format("Failed to spawn {}: {}", req.file, *problem));
    // These pointers lead into args and env, which must stay unchanged until the fork.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Carries the child's errno back. Close-on-exec makes a successful exec close the child's end,
    // which the parent sees as end of file.
    int err_pipe[2];
    if (::pipe2(err_pipe, O_CLOEXEC) != 0)
        return std::unexpected(fmt::format("Failed to spawn {}: {}", req.file, os_error_text(errno)));

    struct winsize ws{};
    ws.ws_col = req.cols.value_or(kDefaultCols);
    ws.ws_row = req.rows.value_or(kDefaultRows);
    // An explicit zero gets the default as well.
    if (ws.ws_col == 0) ws.ws_col = kDefaultCols;
    if (ws.ws_row == 0) ws.ws_row = kDefaultRows;

    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        // Saved because close may overwrite errno.
        int e = errno;
        ::close(err_pipe[0]);
        ::close(err_pipe[1]);
        return std::unexpected(fmt::format("Failed to spawn {}: {}", req.file, os_error_text(e)));
    }
    if (pid == 0) {
        // Child: only async-signal-safe calls from here to exec.
        ::close(err_pipe[0]);
        // A signal mask and ignored signals survive exec, so both are reset for the new program.
        // Descriptors from 3 up are only marked close-on-exec, as err_pipe[1] is still needed if
        // exec fails.
        sigset_t all;
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        int e = 0;
        if (::chdir(cwd.c_str()) != 0) e = errno;
        if (e == 0) {
            ::execve(program->c_str(), argv.data(), envp.data());
            e = errno;
        }
        // Reached only on failure. _exit skips the exit handlers and stdio buffers inherited from
        // the app.
        [[maybe_unused]] auto n = ::write(err_pipe[1], &e, sizeof e);
        ::_exit(127);
    }

    ::close(err_pipe[1]);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The parent's write end had to be closed first, or this read would never reach end of file.
    int child_errno = 0;
    ssize_t n;
    do {
        n = ::read(err_pipe[0], &child_errno, sizeof child_errno);
    } while (n < 0 && errno == EINTR);
    ::close(err_pipe[0]);
    // A full int means chdir or exec failed; the child is collected here because no session will
    // do it.
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master);
        return std::unexpected(fmt::format("Failed to spawn {}: {}", req.file, os_error_text(child_errno)));
    }

    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);

    int quiet, limit;
    {
        std::lock_guard lock(mutex_);
        quiet = drain_quiet_ms_;
        limit = drain_limit_ms_;
    }
    auto session = std::make_shared<PtySession>(pid, master, pidfd, quiet, limit);
    {
        std::lock_guard lock(mutex_);
        sessions_[pid] = session;
    }
    session->start();
    return pid;
}

namespace {
std::string unknown(pid_t pid) { return fmt::format("No terminal process with pid {}", pid); }
}  // namespace

// An unknown pid is answered at once on the caller's thread, with a text that does not contain
// "EOF".
void PtyManager::read(pid_t pid, TextCallback done) {
    auto s = find(pid);
    if (!s) return done(std::unexpected(unknown(pid)));
    s->read(std::move(done));
}

std::expected<void, std::string> PtyManager::write(pid_t pid, std::string data) {
    auto s = find(pid);
    if (!s) return std::unexpected(unknown(pid));
    return s->write(std::move(data));
}

std::expected<void, std::string> PtyManager::resize(pid_t pid, std::uint16_t cols, std::uint16_t rows) {
    auto s = find(pid);
    if (!s) return std::unexpected(unknown(pid));
    // Zero is refused here, whereas spawn replaces it with a default.
    if (cols == 0 || rows == 0) return std::unexpected(std::string("Failed to resize the terminal: size must be positive"));
    return s->resize(cols, rows);
}

std::expected<void, std::string> PtyManager::kill(pid_t pid) {
    auto s = find(pid);
    if (!s) return std::unexpected(unknown(pid));
    return s->kill();
}

// The code is held back while output is unread, so a caller that wants it must also keep reading.
void PtyManager::exit_status(pid_t pid, ExitCallback done) {
    auto s = find(pid);
    if (!s) return done(std::unexpected(unknown(pid)));
    s->exit_status(std::move(done));
}

}  // namespace vantorel::host
