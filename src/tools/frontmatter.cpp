#include "tools/frontmatter.h"

#include <yaml-cpp/yaml.h>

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

using Fields = std::array<std::pair<std::string_view, std::optional<std::string>*>, 4>;

Fields fields_of(SkillMetadata& m) {
    return {{{"name", &m.name}, {"description", &m.description}, {"author", &m.author}, {"category", &m.category}}};
}

// The block between the opening "---" and the next "---" (wherever it stands).
std::optional<std::string_view> front_block(std::string_view text) {
    if (!text.starts_with("---")) return std::nullopt;
    const std::string_view rest = text.substr(3);
    const size_t close = rest.find("---");
    if (close == std::string_view::npos) return std::nullopt;
    return rest.substr(0, close);
}

void read_lines(std::string_view block, SkillMetadata& out) {
    const Fields fields = fields_of(out);
    for_each_trimmed_line(block, [&](std::string_view line) {
        for (const auto& [key, field] : fields) {
            if (line.starts_with(key) && line.substr(key.size()).starts_with(':')) {
                *field = std::string(strip_double_quotes(trim_white_space(line.substr(key.size() + 1))));
                break;
            }
        }
        return true;
    });
}

// Blocks of lines "key: value" in printable ASCII, the value plain or quoted without
// escapes, nearly all of them, read here without the YAML parser: the same values a
// YAML reader gives. Anything else (block indicators, comments, nesting, escapes,
// continuation lines, repeated keys) returns nullopt and goes to the parser.
std::optional<SkillMetadata> read_simple_yaml(std::string_view block) {
    constexpr std::string_view kSpecialFirst = "-?:,[]{}#&*!|>%@`";
    SkillMetadata out;
    const Fields fields = fields_of(out);
    std::array<bool, 4> seen{};
    size_t i = 0;
    while (i <= block.size()) {
        size_t end = block.find('\n', i);
        if (end == std::string_view::npos) end = block.size();
        std::string_view line = block.substr(i, end - i);
        i = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) continue;
        const size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, colon);
        for (char c : key)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
                return std::nullopt;
        std::string_view value = line.substr(colon + 1);
        for (char c : value)
            if (c < 0x20 || c > 0x7E) return std::nullopt;
        if (!value.empty()) {
            if (!value.starts_with(' ')) return std::nullopt;
            value.remove_prefix(1);
            if (value.empty() || value.front() == ' ' || value.back() == ' ') return std::nullopt;
            const char q = value.front();
            if (q == '"' || q == '\'') {
                // One quoted scalar with no escape and no inner quote.
                if (value.size() < 2 || value.back() != q) return std::nullopt;
                value = value.substr(1, value.size() - 2);
                if (value.find(q) != std::string_view::npos || (q == '"' && value.find('\\') != std::string_view::npos))
                    return std::nullopt;
            } else if (value.back() == ':' || kSpecialFirst.find(q) != std::string_view::npos ||
                       value.find(": ") != std::string_view::npos || value.find(" #") != std::string_view::npos) {
                return std::nullopt;
            }
        }
        for (size_t k = 0; k < fields.size(); ++k) {
            if (key != fields[k].first) continue;
            if (seen[k]) return std::nullopt;
            seen[k] = true;
            // An empty value is null to YAML: the line rule's empty text stands.
            if (!value.empty() || line.size() > colon + 1) *fields[k].second = std::string(value);
        }
    }
    return out;
}

// yaml-cpp recurses once per nesting level; keep deep or huge blocks away from it.
bool safe_for_yaml(std::string_view block) {
    constexpr size_t kMaxBlock = 256 * 1024;
    constexpr int kMaxDepth = 64;
    if (block.size() > kMaxBlock) return false;
    int flow = 0;
    size_t i = 0;
    while (i <= block.size()) {
        size_t end = block.find('\n', i);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view line = block.substr(i, end - i);
        i = end + 1;
        int indicators = 0;
        size_t indent = 0;
        for (char c : line) {
            if (c == ' ') ++indent;
            else if (c == '-' || c == '?' || c == ':') ++indicators;
            else break;
        }
        if (indent > 2 * kMaxDepth || indicators > kMaxDepth) return false;
        for (char c : line) {
            if (c == '[' || c == '{') ++flow;
            else if ((c == ']' || c == '}') && flow > 0) --flow;
            if (flow > kMaxDepth) return false;
        }
    }
    return true;
}

// Scalars of a block that parses as a YAML mapping (keys unique), or nullopt.
std::optional<SkillMetadata> read_yaml(std::string_view block) {
    if (!safe_for_yaml(block)) return std::nullopt;
    try {
        const YAML::Node root = YAML::Load(std::string(block));
        if (!root.IsMap()) return std::nullopt;
        SkillMetadata out;
        const Fields fields = fields_of(out);
        std::array<bool, 4> seen{};
        for (const auto& entry : root) {
            if (!entry.first.IsScalar()) continue;
            const std::string& key = entry.first.Scalar();
            // yaml-cpp reads a line like "name:x" as a key; a strict reader refuses it.
            if (key.find(':') != std::string::npos) return std::nullopt;
            for (size_t k = 0; k < fields.size(); ++k) {
                if (key != fields[k].first) continue;
                if (seen[k]) return std::nullopt;  // a repeated key is no YAML mapping
                seen[k] = true;
                if (entry.second.IsScalar()) *fields[k].second = entry.second.Scalar();
            }
        }
        return out;
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> first_heading(std::string_view text) {
    std::optional<std::string> name;
    for_each_trimmed_line(text, [&](std::string_view line) {
        if (!line.starts_with("# ")) return true;
        name = std::string(line.substr(2));
        return false;
    });
    return name;
}

SkillMetadata parse(std::string_view text) {
    SkillMetadata out;
    if (auto block = front_block(text)) {
        read_lines(*block, out);
        auto yaml = read_simple_yaml(*block);
        if (!yaml) yaml = read_yaml(*block);
        if (yaml) {
            const Fields from_yaml = fields_of(*yaml);
            const Fields to = fields_of(out);
            for (size_t k = 0; k < to.size(); ++k)
                if (*from_yaml[k].second) *to[k].second = std::move(*from_yaml[k].second);
        }
    }
    if (!out.name) out.name = first_heading(text);
    return out;
}

}  // namespace

SkillFrontmatter parse_skill_frontmatter(std::string_view text) {
    SkillMetadata m = parse(text);
    return {std::move(m.name), std::move(m.description), std::move(m.author)};
}

SkillMetadata read_skill_metadata(std::string_view text) { return parse(text); }

SkillMetadata read_frontmatter_lines(std::string_view text) {
    SkillMetadata out;
    if (auto block = front_block(text)) read_lines(*block, out);
    if (!out.name) out.name = first_heading(text);
    return out;
}

Json to_json(const SkillMetadata& m) {
    Json out = Json::object();
    out["name"] = opt_json(m.name);
    out["description"] = opt_json(m.description);
    out["author"] = opt_json(m.author);
    out["category"] = opt_json(m.category);
    return out;
}

}  // namespace vantorel
