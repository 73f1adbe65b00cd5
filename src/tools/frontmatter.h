#pragma once
// Markdown front matter of skills: the "---" block and the "# " heading.
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantorel {

struct SkillFrontmatter {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> author;
};

// Declared metadata of a Markdown file as the folder tree shows it.
struct SkillMetadata {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> author;
    std::optional<std::string> category;
};

// The block is read as YAML when it is a YAML mapping; a key whose value there is
// not a scalar (or is missing), and a block that is no YAML mapping, take the line rule.
SkillFrontmatter parse_skill_frontmatter(std::string_view text);
SkillMetadata read_skill_metadata(std::string_view text);

// The line rule alone: "key:" at the start of a trimmed line, value trimmed and
// stripped of double quotes at both ends; nothing else interpreted.
SkillMetadata read_frontmatter_lines(std::string_view text);

Json to_json(const SkillMetadata& metadata);

// An optional text as JSON: the text, or null.
inline Json opt_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

}  // namespace vantorel
