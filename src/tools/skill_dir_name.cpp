/*
 * Turns a display name into a folder name by filtering its lower-cased text byte by byte, with a
 * hash of the trimmed name when no byte survives.
 */
#include "tools/skill_dir_name.h"

#include <fmt/format.h>

#include "base/unicode.h"

namespace vantorel {

std::uint64_t fnv1a_64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char b : bytes) {
        hash ^= b;
        // Wraps modulo 2^64, which the hash relies on; unsigned overflow is well defined.
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string sanitize_skill_dir_name(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    if (trimmed.empty()) return "skill";
    std::string out;
    // Lower-casing comes first because it can produce ASCII: the Kelvin sign becomes "k" and is
    // kept, while bytes of multi-byte characters are dropped.
    for (char c : utf8_to_lower(trimmed)) {
        // Only U+0020 becomes a hyphen; other white space inside is dropped below.
        if (c == ' ') c = '-';
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_';
        if (keep) out.push_back(c);
    }
    if (!out.empty()) return out;
    return fmt::format("skill-{:x}", fnv1a_64(trimmed));
}

}  // namespace vantorel
