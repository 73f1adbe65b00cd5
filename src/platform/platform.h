#pragma once
// OS services behind one seam. The Linux implementation is built here.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantorel::platform {

// $HOME when set and absolute, else the passwd entry; nullopt when neither.
std::optional<std::filesystem::path> home_dir();

// The user's login shell: $SHELL, else the passwd entry, else /bin/sh.
std::string login_shell();

// Path text with invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& p);

// Exists when its attributes can be read with links followed.
bool path_exists(const std::filesystem::path& p);

// ---- files (file_bytes_linux.cpp) ----

// Whole-file read and write with the system's error code on failure.
std::expected<std::string, std::error_code> read_file_bytes(const std::filesystem::path& p);
// Creates or truncates in place; a newly created file gets `mode` (before umask).
std::expected<void, std::error_code> write_file_bytes(const std::filesystem::path& p, std::string_view data,
                                                      unsigned mode = 0666);
// Writes a sibling temporary file with exactly `mode`, then renames it over `p`.
std::expected<void, std::error_code> replace_file_private(const std::filesystem::path& p, std::string_view data,
                                                          unsigned mode = 0600);

// ---- programs (process_linux.cpp) ----

// Searches the absolute folders of $PATH for an executable regular file, in-process.
// A name holding "/" is never searched.
std::optional<std::filesystem::path> find_program(std::string_view name);

struct ProgramOutput {
    int exit_code = -1;  // -1 when killed by a signal or stopped at the time limit
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Runs a program without a shell: argv as given, stdin from /dev/null, output captured.
// At the time limit the program's process group is killed and the output so far returned.
// Fails only when the program cannot be started.
std::expected<ProgramOutput, std::error_code> run_program(const std::filesystem::path& program,
                                                          const std::vector<std::string>& args,
                                                          std::chrono::milliseconds time_limit);

// Starts a program in a session of its own and does not wait for it.
std::expected<void, std::error_code> start_detached(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args);

}  // namespace vantorel::platform
