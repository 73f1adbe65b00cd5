/*
 * Writes, parses and reads the agent's stored API settings. Reading goes from the home folder to
 * the file text to the strict parser, and a failure on the way yields an empty record. An unset
 * value and an empty string stay distinct throughout.
 */
#include "installer/vantorel_config.h"

#include <fmt/format.h>

#include "base/strict_json.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tools/registry.h"

namespace vantorel::installer {
namespace {

std::string json_value(const std::optional<std::string>& v) { return v ? json_quote(*v) : "null"; }

}  // namespace

std::expected<std::filesystem::path, std::string> vantorel_dir() {
    auto home = resolve_home_dir();
    if (!home) return std::unexpected(home.error());
    return *home / ".vantorel";
}

// Doubled braces are fmt's escape for literal ones. An unset value is written as null, an empty
// one as "".
std::string render_vantorel_config(const VantorelConfig& config) {
    return fmt::format("{{\n  \"anthropic_base_url\": {},\n  \"anthropic_api_key\": {}\n}}",
                       json_value(config.anthropic_base_url), json_value(config.anthropic_api_key));
}

std::optional<VantorelConfig> parse_vantorel_config(std::string_view text) {
    auto value = parse_strict_json(text, {"anthropic_base_url", "anthropic_api_key"});
    if (!value) return std::nullopt;
    // Members come back in the order of the names given here, which the indexes below rely on.
    auto members = record_members(*value, {"anthropic_base_url", "anthropic_api_key"}, "struct VantorelConfig");
    if (!members) return std::nullopt;
    auto base = optional_string_field((*members)[0]);
    auto key = optional_string_field((*members)[1]);
    // The outer optional tells a wrong type from a usable field; the inner one is empty for null
    // or a missing member. One bad field rejects the whole record.
    if (!base || !key) return std::nullopt;
    return VantorelConfig{std::move(*base), std::move(*key)};
}

VantorelConfig read_vantorel_config() {
    auto dir = vantorel_dir();
    if (!dir) return {};
    const auto path = *dir / kConfigFileName;
    if (!platform::path_exists(path)) return {};
    auto text = platform::read_text_file(path);  // never waits on a pipe
    if (!text) return {};
    return parse_vantorel_config(*text).value_or(VantorelConfig{});
}

Json claude_env_vars(const VantorelConfig& config) {
    Json out = Json::array();
    if (config.anthropic_base_url) out.push_back({"ANTHROPIC_BASE_URL", *config.anthropic_base_url});
    if (config.anthropic_api_key) out.push_back({"ANTHROPIC_API_KEY", *config.anthropic_api_key});
    return out;
}

}  // namespace vantorel::installer
