#pragma once
// The catalog server's client side: seven requests, each with a fresh HTTP client.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/dispatcher.h"
#include "net/http_client.h"

namespace vantorel::catalog {

// VANTOREL_API_URL, read at every call and used exactly as stored (even empty);
// the built-in address when it is absent or not valid UTF-8.
std::string api_base_url();

// The most each kind of reply may carry, with room to spare: a catalog page of 20,000 skills is
// about 15 MB. A reply past its cap fails as soon as it passes it, never read whole.
struct ReplyCaps {
    std::size_t list = 64 * http::kMiB;     // search, catalog pages, author lists and pages
    std::size_t record = 16 * http::kMiB;   // one skill's detail or file list
    std::size_t file = 128 * http::kMiB;    // a file's content
};

struct Settings {
    http::Options http;  // default time-outs: a dead server must not leave the caller waiting
    ReplyCaps caps;
    // Receives diagnostic lines such as "[get_kol_list] Fetching: ..."; standard output by default.
    std::function<void(std::string_view)> trace;
};

// Writes one "[command] text" line to standard output, ignoring write errors.
void trace_to_stdout(std::string_view line);

CommandResult search_skills(const std::string& query, std::int32_t limit, const Settings& = {});
CommandResult get_catalog(std::int32_t page, std::int32_t limit, const std::optional<std::string>& category,
                          const std::optional<std::string>& sort_by, const std::optional<std::string>& type,
                          const Settings& = {});
CommandResult get_skill_detail(const std::string& slug, const Settings& = {});
CommandResult get_skill_files(const std::string& skill_id, const Settings& = {});
CommandResult get_remote_file_content(const std::string& raw_url, const Settings& = {});
CommandResult get_kol_list(std::int32_t limit, std::int32_t offset, const std::string& sort, const Settings& = {});
CommandResult get_kol_detail(const std::string& username, bool include_skills, std::int32_t skills_limit,
                             const Settings& = {});

}  // namespace vantorel::catalog
