/*
 * Turns each catalog command into one HTTP request, and the reply into a JSON value or an error
 * string. A call reads the base address, encodes the caller's values into it and sends with a body
 * cap chosen by the kind of reply. Then come transport failure, status where the command tests it,
 * body failure and parsing, in that order, and the first to fail decides the message. get_json
 * carries this path for the plain GETs; search, file content and get_kol_list write it out because
 * their result or tracing differs.
 */
#include "catalog/catalog_client.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "build_config.h"
#include "catalog/catalog_json.h"
#include "net/text_decode.h"
#include "base/unicode.h"
#include "net/url.h"
#include "catalog/vantorel_skill.h"

namespace vantorel::catalog {
namespace {

constexpr std::string_view kParseFailed = "Failed to parse response: {}";

// Values placed in a path or query are encoded whole, so a slug or a category
// can never add a path segment, a parameter or a fragment to the request.
std::string enc(std::string_view value) { return url::percent_encode_component(value); }

// A value placed as a path segment: "", "." and ".." survive the encoding and
// would name the parent resource instead ("/skills/.." is "/").
std::expected<std::string, std::string> segment(std::string_view value, std::string_view prefix,
                                                std::string_view what) {
    // Only the whole value is compared: "../a" passes, because its slash is encoded and "..%2Fa"
    // stays a single segment.
    if (value.empty() || value == "." || value == "..")
        return std::unexpected(fmt::format("{}: invalid {} \"{}\"", prefix, what, value));
    return enc(value);
}

void trace(const Settings& settings, std::string_view command, std::string_view text) {
    std::string line = fmt::format("[{}] {}", command, text);
    // Calling an empty std::function throws, so an unset callback falls back to standard output.
    if (settings.trace) settings.trace(line);
    else trace_to_stdout(line);
}

bool is_success(int status) { return status >= 200 && status <= 299; }

std::string status_failure(std::string_view prefix, int status) {
    return fmt::format("{}: HTTP {}", prefix, http::status_text(status));
}

// A request that got no answer, or an answer past its cap, carries the command's prefix.
std::string send_failure(std::string_view prefix, const http::Error& error) {
    return fmt::format("{}: {}", prefix, error.describe());
}

// True also promises that body_error is set, so callers may dereference it afterwards.
bool too_large(const http::Response& reply) {
    return reply.body_error && reply.body_error->kind == http::ErrorKind::TooLarge;
}

// Works on a copy: the caller's other HTTP options carry over, while a max_body_bytes set in
// settings.http is replaced by the command's cap.
http::Options capped(const Settings& settings, std::size_t cap) {
    http::Options options = settings.http;
    options.max_body_bytes = cap;
    return options;
}

// An answer whose body broke off is unreadable, reported in the body's own words.
CommandResult json_body(const http::Response& reply, std::string_view prefix) {
    // An oversized body has body_error set too, so this test must come first or the failure would
    // be worded as a parse failure.
    if (too_large(reply)) return std::unexpected(send_failure(prefix, *reply.body_error));
    if (reply.body_error) return std::unexpected(fmt::format(kParseFailed, reply.body_error->describe()));
    auto value = read_json_body(reply.body);
    if (!value) return std::unexpected(fmt::format(kParseFailed, value.error()));
    return std::move(*value);
}

// The plain GET-and-hand-on shape of most commands.
CommandResult get_json(const std::string& address, std::string_view prefix, bool test_status, std::size_t cap,
                       const Settings& settings) {
    auto reply = http::send({.url = address}, capped(settings, cap));
    if (!reply) return std::unexpected(send_failure(prefix, reply.error()));
    // The status goes before the body, so a 404 whose body broke off is reported as HTTP 404.
    // Without test_status, a 500 with a JSON body is a successful result.
    if (test_status && !is_success(reply->status)) return std::unexpected(status_failure(prefix, reply->status));
    return json_body(*reply, prefix);
}

}  // namespace

std::string api_base_url() {
    const char* value = std::getenv("VANTOREL_API_URL");
    // The null test must come first, since a string_view cannot be built from a null pointer.
    if (value && is_valid_utf8(value)) return value;
    return VANTOREL_API_URL_DEFAULT;
}

void trace_to_stdout(std::string_view line) {
    // With no console attached the write simply fails; that is fine.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Flushing makes each line visible at once even when standard output is a pipe or a file and
    // therefore buffered.
    std::fflush(stdout);
}

CommandResult search_skills(const std::string& query, std::int32_t limit, const Settings& settings) {
    constexpr std::string_view prefix = "Failed to search skills";
    Json body = Json::object();
    body["limit"] = limit;
    body["query"] = query;
    auto reply = http::send({.method = "POST",
                             .url = api_base_url() + "/api/v1/desktop/search",
                             .headers = {{"Content-Type", "application/json"}},
                             .body = to_wire(body)},
                            capped(settings, settings.caps.list));
    if (!reply) return std::unexpected(send_failure(prefix, reply.error()));
    auto value = json_body(*reply, prefix);
    // Only an unreadable or non-JSON body fails here. The status is not looked at, so a 500
    // carrying {"error":"boom"} goes on and ends as an empty list.
    if (!value) return value;
    // Any other shape, or one bad element, gives the empty list: the search still succeeds.
    Json taken = Json::array();
    // The key is looked up only on an object; otherwise `taken` stays an empty array and takes the
    // same path as a reply with no skills.
    if (value->is_object())
        if (auto it = value->find("skills"); it != value->end()) taken = *it;
    // Reading into records and writing them back leaves out reply fields that a record does not
    // carry, such as tags.
    auto skills = skills_from_json(taken);
    return skills ? skills_to_json(*skills) : Json::array();
}

CommandResult get_catalog(std::int32_t page, std::int32_t limit, const std::optional<std::string>& category,
                          const std::optional<std::string>& sort_by, const std::optional<std::string>& type,
                          const Settings& settings) {
    std::string address = fmt::format("{}/api/v1/desktop/catalog?page={}&limit={}", api_base_url(), page, limit);
    // An absent filter is left out of the query, while an empty one is still sent as "&category=".
    if (category) address += "&category=" + enc(*category);
    if (sort_by) address += "&sortBy=" + enc(*sort_by);
    if (type) address += "&type=" + enc(*type);
    return get_json(address, "Failed to get catalog", false, settings.caps.list, settings);
}

CommandResult get_skill_detail(const std::string& slug, const Settings& settings) {
    constexpr std::string_view prefix = "Failed to get skill detail";
    auto part = segment(slug, prefix, "slug");
    if (!part) return std::unexpected(part.error());
    return get_json(api_base_url() + "/api/v1/desktop/skills/" + *part, prefix, false, settings.caps.record, settings);
}

CommandResult get_skill_files(const std::string& skill_id, const Settings& settings) {
    constexpr std::string_view prefix = "Failed to get skill files";
    auto part = segment(skill_id, prefix, "skill id");
    if (!part) return std::unexpected(part.error());
    // Unlike get_skill_detail, this tests the status, so a 404 is an error even when its body is
    // valid JSON.
    return get_json(api_base_url() + "/api/v1/skills/" + *part + "/files", prefix, true, settings.caps.record, settings);
}

CommandResult get_remote_file_content(const std::string& raw_url, const Settings& settings) {
    constexpr std::string_view prefix = "Failed to fetch file content";
    // raw_url travels as one query value: its own "?x=1&y" becomes "%3Fx%3D1%26y" and cannot split
    // into further parameters.
    auto reply = http::send({.url = api_base_url() + "/api/v1/skills/file-content?url=" + enc(raw_url)},
                            capped(settings, settings.caps.file));
    if (!reply) return std::unexpected(send_failure(prefix, reply.error()));
    if (!is_success(reply->status)) return std::unexpected(status_failure(prefix, reply->status));
    if (too_large(*reply)) return std::unexpected(send_failure(prefix, *reply->body_error));
    if (reply->body_error)
        return std::unexpected(fmt::format("Failed to read response: {}", reply->body_error->describe()));
    // The text is wrapped as one JSON string and not parsed, even when the file itself holds JSON.
    return Json(decode_file_text(reply->body, reply->content_type()));
}

CommandResult get_kol_list(std::int32_t limit, std::int32_t offset, const std::string& sort,
                           const Settings& settings) {
    // Follows the same order of checks as get_json, written out so that each outcome can leave its
    // own trace line.
    constexpr std::string_view name = "get_kol_list";
    std::string address = fmt::format("{}/api/kol?limit={}&offset={}&sort={}", api_base_url(), limit, offset, enc(sort));
    trace(settings, name, "Fetching: " + address);
    auto reply = http::send({.url = address}, capped(settings, settings.caps.list));
    if (!reply) {
        trace(settings, name, "Request failed: " + reply.error().describe());
        return std::unexpected(fmt::format("Failed to get KOL list: {}", reply.error().describe()));
    }
    // The status is traced but not tested: a 404 with a JSON body ends in "Success, got data" and
    // is handed on.
    trace(settings, name, "Response status: " + http::status_text(reply->status));
    if (too_large(*reply)) {
        trace(settings, name, "Request failed: " + reply->body_error->describe());
        return std::unexpected(send_failure("Failed to get KOL list", *reply->body_error));
    }
    if (reply->body_error) {
        // The status line arrived, the body did not.
        trace(settings, name, "Parse failed: " + reply->body_error->describe());
        return std::unexpected(fmt::format(kParseFailed, reply->body_error->describe()));
    }
    auto value = read_json_body(reply->body);
    if (!value) {
        trace(settings, name, "Parse failed: " + value.error());
        return std::unexpected(fmt::format(kParseFailed, value.error()));
    }
    trace(settings, name, "Success, got data");
    return std::move(*value);
}

CommandResult get_kol_detail(const std::string& username, bool include_skills, std::int32_t skills_limit,
                             const Settings& settings) {
    // A refused username returns before the trace call, so it leaves no line.
    auto part = segment(username, "Failed to get KOL detail", "username");
    if (!part) return std::unexpected(part.error());
    std::string address = fmt::format("{}/api/kol/{}?include_skills={}&skills_limit={}", api_base_url(), *part,
                                      include_skills ? "true" : "false", skills_limit);
    // Only the request is traced here; the outcome shows in the result alone.
    trace(settings, "get_kol_detail", "Fetching: " + address);
    return get_json(address, "Failed to get KOL detail", true, settings.caps.list, settings);
}

}  // namespace vantorel::catalog
