#pragma once
// File services that guard against special files and links.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::platform {

// Reads a regular file whole as UTF-8. A FIFO, socket or device is refused
// without being opened, so a read never blocks on one. The error is the cause
// text: "<message> (os error N)", or "stream did not contain valid UTF-8".
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& p);

// Writes the bytes whole, creating the file when missing; never through a
// link at the last component. Error: the cause.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& p, std::string_view bytes);

// True when the path (links followed) is a regular file.
bool is_regular_file(const std::filesystem::path& p);

// The per-user private folder for short-lived files: $XDG_RUNTIME_DIR when it
// is an absolute folder of this user, closed to others and not a link, else the cache
// folder ($XDG_CACHE_HOME or ~/.cache) joined with "tmp". Not created here.
std::optional<std::filesystem::path> user_temp_dir();

// Creates the folder (mode 0700; missing parents created) and checks that it
// is a folder of this user, not a link, closed to others. Error: the cause.
std::expected<void, std::string> ensure_private_dir(const std::filesystem::path& dir);

// Writes a file (mode 0600) inside a folder without following a link at
// either the folder or the file. Error: the cause.
std::expected<void, std::string> write_file_in_dir_no_follow(const std::filesystem::path& dir, std::string_view name,
                                                            std::string_view bytes);

}  // namespace vantorel::platform
