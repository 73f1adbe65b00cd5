#pragma once
// The catalog's skill record as the back end keeps it: exactly ten members.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vantorel {

struct VantorelSkill {
    std::string id;
    std::string name;
    std::string slug;
    std::string description;
    std::string author;
    std::string category;
    std::optional<double> simple_score;
    std::optional<std::string> simple_rating;
    std::optional<std::int32_t> github_stars;
    std::string repo_url;

    bool operator==(const VantorelSkill&) const = default;
};

// From an object (unknown members ignored) or a ten-element array in field order.
// The error describes the rejection; it is never shown to the user.
std::expected<VantorelSkill, std::string> skill_from_json(const Json& value);
// From JSON text; unlike a parsed value, text may repeat a member, which is refused.
std::expected<VantorelSkill, std::string> skill_from_text(std::string_view text);
// All ten members in field order; an absent optional is null.
Json skill_to_json(const VantorelSkill& skill);

// An array whose every element reads; the first element that does not rejects the whole list.
std::expected<std::vector<VantorelSkill>, std::string> skills_from_json(const Json& value);
Json skills_to_json(const std::vector<VantorelSkill>& skills);

}  // namespace vantorel
