#pragma once
// Testing an API key against the maker's Anthropic-compatible endpoint.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantorel::installer {

struct ApiKeyValidation {
    bool valid = false;
    std::optional<std::string> error_code;
    std::optional<std::string> message;
};

Json to_json(const ApiKeyValidation& v);

// GET `base_url` + "/models" with the key. Every HTTP reply gives a record; no reply
// gives "Failed to validate API key: {}".
std::expected<ApiKeyValidation, std::string> validate_api_key(std::string_view api_key, std::string_view base_url,
                                                              std::chrono::milliseconds time_limit = std::chrono::seconds(30));

}  // namespace vantorel::installer
