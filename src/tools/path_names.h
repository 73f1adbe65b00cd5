#pragma once
// Name rules shared by the listings, the copy and the folder tree.
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// The last name in a path, trailing separators and "." components ignored;
// nullopt for "/", ".", "" or a path that ends in "..".
std::optional<std::string_view> final_name(std::string_view path);

// The text after the last "."; none when there is no dot or the only dot
// that would count is the name's first character (".env").
std::optional<std::string_view> name_extension(std::string_view name);

// A Markdown skill file: extension exactly "md", case-sensitive.
inline bool has_md_extension(std::string_view name) { return name_extension(name) == std::string_view("md"); }

// File-system calls stop at a NUL byte, so such a path would name another file.
inline bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace vantorel
