#include "tools/frontmatter.h"

#include <array>
#include <utility>

#include "base/unicode.h"

namespace vantorel {
namespace {

// Calls fn with each line of text (split at line feeds), trimmed of white space.
template <typename Fn>
void for_each_trimmed_line(std::string_view text, Fn&& fn) {
    size_t i = 0;
    while (i <= text.size()) {
        size_t end = text.find('\n', i);
        if (end == std::string_view::npos) end = text.size();
        if (!fn(trim_white_space(text.substr(i, end - i)))) return;
        i = end + 1;
    }
}

std::string_view strip_double_quotes(std::string_view v) {
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    return v;
}

SkillMetadata parse(std::string_view text) {
    SkillMetadata out;
    if (text.starts_with("---")) {
        const std::string_view rest = text.substr(3);
        // The block ends at the next "---" wherever it stands, even mid-line.
        if (size_t close = rest.find("---"); close != std::string_view::npos) {
            const std::array<std::pair<std::string_view, std::optional<std::string>*>, 4> keys = {{
                {"name:", &out.name},
                {"description:", &out.description},
                {"author:", &out.author},
                {"category:", &out.category},
            }};
            for_each_trimmed_line(rest.substr(0, close), [&](std::string_view line) {
                for (const auto& [key, field] : keys) {
                    if (line.starts_with(key)) {
                        *field = std::string(strip_double_quotes(trim_white_space(line.substr(key.size()))));
                        break;
                    }
                }
                return true;
            });
        }
    }
    if (!out.name) {
        for_each_trimmed_line(text, [&](std::string_view line) {
            if (!line.starts_with("# ")) return true;
            out.name = std::string(line.substr(2));
            return false;
        });
    }
    return out;
}

}  // namespace

SkillFrontmatter parse_skill_frontmatter(std::string_view text) {
    SkillMetadata m = parse(text);
    return {std::move(m.name), std::move(m.description), std::move(m.author)};
}

SkillMetadata read_skill_metadata(std::string_view text) { return parse(text); }

Json to_json(const SkillMetadata& m) {
    Json out = Json::object();
    out["name"] = opt_json(m.name);
    out["description"] = opt_json(m.description);
    out["author"] = opt_json(m.author);
    out["category"] = opt_json(m.category);
    return out;
}

}  // namespace vantorel
