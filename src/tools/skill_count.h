#pragma once
#include <cstdint>
#include <filesystem>

namespace vantorel {

// Skills directly in a folder: sub-folders holding SKILL.md, and files whose
// extension is exactly "md". Dot-entries are skipped. Never fails: an
// unreadable folder counts 0 and a listing that breaks off keeps its count.
std::uint64_t count_skills_in_dir(const std::filesystem::path& dir);

}  // namespace vantorel
