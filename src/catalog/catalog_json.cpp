#include "catalog/catalog_json.h"

#include <nlohmann/json.hpp>

namespace vantorel {
namespace {

struct TooDeep {};

// Objects of the sorted kind hold their members in name order already; this copies
// them over into the ordered kind used everywhere else, keeping that order.
Json to_ordered(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::object: {
            Json out = Json::object();
            for (const auto& [key, value] : v.items()) out.emplace(key, to_ordered(value));
            return out;
        }
        case nlohmann::json::value_t::array: {
            Json out = Json::array();
            for (const auto& e : v) out.push_back(to_ordered(e));
            return out;
        }
        case nlohmann::json::value_t::string: return v.get_ref<const std::string&>();
        case nlohmann::json::value_t::boolean: return v.get<bool>();
        case nlohmann::json::value_t::number_integer: return v.get<std::int64_t>();
        case nlohmann::json::value_t::number_unsigned: return v.get<std::uint64_t>();
        case nlohmann::json::value_t::number_float: return v.get<double>();
        default: return nullptr;
    }
}

}  // namespace

std::expected<Json, std::string> read_json_body(std::string_view body) {
    const std::string error = "error decoding response body";
    // The parser would skip a byte-order mark; a reply that starts with one is not JSON.
    if (body.starts_with("\xEF\xBB\xBF")) return std::unexpected(error);
    auto depth_guard = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth)
            throw TooDeep{};
        return true;
    };
    try {
        // Parsing into the sorted kind orders members by name; a repeated name keeps its last value.
        nlohmann::json parsed = nlohmann::json::parse(body.begin(), body.end(), depth_guard, true);
        if (parsed.is_discarded()) return std::unexpected(error);
        return to_ordered(parsed);
    } catch (const TooDeep&) {
        return std::unexpected(error);
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(error);
    }
}

}  // namespace vantorel
