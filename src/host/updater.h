#pragma once
// Self-update: the release manifest, the version order, the download and the
// verified, atomic replacement of the running executable.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vantorel::updater {

// Semantic version; leading "v" characters are ignored when parsing.
struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;    // pre-release identifiers
    std::vector<std::string> build;  // build metadata identifiers

    static std::expected<SemVer, std::string> parse(std::string_view text);
    std::string text() const;
};

// Major, minor, patch, then the pre-release part (none sorts last), then the
// build metadata (none sorts first).
int compare(const SemVer& a, const SemVer& b);

bool is_rfc3339(std::string_view text);

struct Release {
    SemVer version;
    std::string current_version;
    std::optional<std::string> date;   // pub_date
    std::optional<std::string> notes;  // notes
    std::string url;
    std::string signature;  // Base64 of the signature file
    Json raw;               // the manifest as read
};

// nullopt: no newer release. Fails on a manifest that cannot be read, an
// unreadable pub_date or version, and a newer release without `target`.
std::expected<std::optional<Release>, std::string> parse_manifest(std::string_view body,
                                                                  std::string_view current_version,
                                                                  std::string_view target);

struct Config {
    std::string endpoint;  // must be HTTPS
    std::string pubkey;    // Base64 of the minisign public-key file
    // Trusted beside the system's authorities (test builds only).
    std::optional<std::filesystem::path> extra_ca;
    std::string current_version;
    std::string target = "linux-x86_64";
    std::filesystem::path install_path;  // the executable that an update replaces
};

// Settings of this build; the executable is the running one.
Config build_config();

std::expected<std::optional<Release>, std::string> check(const Config& config);

struct DownloadEvents {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::uint64_t chunk_length)> progress;
    std::function<void()> finished;
};

// Downloads into a private folder beside the executable, verifies exactly
// those bytes, then renames them over the executable. Nothing is replaced
// unless every check passes. `cancel` aborts a running download.
std::expected<void, std::string> download_and_install(const Config& config, const Release& release,
                                                      const DownloadEvents& events,
                                                      const std::atomic<bool>* cancel = nullptr);

// Removes the download folders that an update cut short (the app ended
// mid-download) left beside the executable. Folders in use stay.
void sweep_update_leftovers(const std::filesystem::path& install_path);

}  // namespace vantorel::updater
