#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel {

// A skill's display name to the folder it is installed in: trimmed, lower-cased,
// spaces to "-", only [a-z0-9_-] kept. Never empty, never "." or "..", never a
// separator. A name with nothing left falls back to "skill-<FNV-1a 64 hex>".
std::string sanitize_skill_dir_name(std::string_view name);

// FNV-1a, 64-bit, over the bytes as given.
std::uint64_t fnv1a_64(std::string_view bytes);

}  // namespace vantorel
