/*
 * Sends one GET to the models address with the key as a header and turns the reply's status into a
 * verdict. The key is checked before the request is built, and the origin of the answer before its
 * status is read. A record means the endpoint gave a verdict; an error text means nothing was
 * learned about the key.
 */
#include "installer/api_key_validation.h"

#include <fmt/format.h>

#include "net/http_client.h"
#include "net/text_decode.h"
#include "net/url.h"

namespace vantorel::installer {
namespace {

std::unexpected<std::string> failed(std::string_view cause) {
    return std::unexpected(fmt::format("Failed to validate API key: {}", cause));
}

// What a header value may hold: no control character but the tab.
bool header_safe(std::string_view value) {
    for (char ch : value) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
        // below 0x20.
        auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    }
    return true;
}

std::string origin_of(std::string_view address) {
    auto parsed = url::parse_http_url(address);
    return parsed ? parsed->origin() : std::string();
}

}  // namespace

Json to_json(const ApiKeyValidation& v) {
    Json j = Json::object();
    // Absent values are written as null, so the three names are present in each object.
    j["valid"] = v.valid;
    j["error_code"] = v.error_code ? Json(*v.error_code) : Json(nullptr);
    j["message"] = v.message ? Json(*v.message) : Json(nullptr);
    return j;
}

std::expected<ApiKeyValidation, std::string> validate_api_key(std::string_view api_key, std::string_view base_url,
                                                              std::chrono::milliseconds time_limit) {
    if (!header_safe(api_key)) return failed("the key cannot be sent as a header value");
    http::Request request;
    request.url = fmt::format("{}/models", base_url);
    request.headers = {{"x-api-key", std::string(api_key)}, {"anthropic-version", "2023-06-01"}};
    http::Options options;
    options.total_timeout = time_limit;
    // Keeps the connect limit within the total one: with 300 ms overall, connecting gets at most
    // 300 ms, while a shorter default stays.
    options.connect_timeout = std::min(options.connect_timeout, time_limit);
    auto reply = http::send(request, options);
    if (!reply) return failed(reply.error().describe());
    // The client never carries the key to another origin; an answer from one says
    // nothing about the key.
    if (origin_of(reply->url) != origin_of(request.url))
        return failed(fmt::format("the endpoint redirected to another origin ({})", origin_of(reply->url)));

    switch (reply->status) {
        case 200: return ApiKeyValidation{true, std::nullopt, std::nullopt};
        case 402:
            return ApiKeyValidation{true, "insufficient_balance",
                                    "API key is valid but your balance is insufficient. Please top up your wallet."};
        case 401: return ApiKeyValidation{false, "invalid_key", "Invalid API key"};
        default:
            // The body is used only here, so one that breaks off midway does not spoil the verdict
            // of a 200, 401 or 402. Other success codes land here too: 204 gives valid false with
            // "http_204".
            if (reply->body_error) return failed(reply->body_error->describe());
            return ApiKeyValidation{false, fmt::format("http_{}", reply->status),
                                    fmt::format("Validation failed: {}", decode_text(reply->body, reply->content_type()))};
    }
}

}  // namespace vantorel::installer
