#pragma once
// OS services behind one seam. The Linux implementation is built here.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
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

}  // namespace vantorel::platform
