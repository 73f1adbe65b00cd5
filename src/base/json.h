#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vantorel {

// Records keep their keys in the order they are written.
using Json = nlohmann::ordered_json;

// An answer already written in wire form, for large answers that skip building a
// document. It travels through the dispatcher as an object whose one key holds a NUL
// (no command writes such a key) and to_wire writes the text out unchanged.
inline constexpr std::string_view kWireTextKey{"\0wire", 5};

inline Json wire_text(std::string text) {
    Json out = Json::object();
    out[std::string(kWireTextKey)] = std::move(text);  // moved, not copied
    return out;
}

inline const std::string* wire_text_of(const Json& value) {
    if (!value.is_object() || value.size() != 1) return nullptr;
    const auto it = value.begin();
    if (it.key() != kWireTextKey || !it.value().is_string()) return nullptr;
    return &it.value().get_ref<const std::string&>();
}

inline bool is_wire_text(const Json& value) { return wire_text_of(value) != nullptr; }

// Compact wire form. Invalid UTF-8 in a string becomes U+FFFD instead of throwing.
inline std::string to_wire(const Json& value) {
    if (const std::string* text = wire_text_of(value)) return *text;
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// As to_wire, moving a wire text out instead of copying it.
inline std::string to_wire(Json&& value) {
    if (is_wire_text(value)) return std::move(value.begin().value().get_ref<std::string&>());
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Appends a string in exactly the form to_wire writes it.
void append_wire_string(std::string& out, std::string_view text);

}  // namespace vantorel
