/*
 * Picks names out of paths purely as text; the returned views point into the caller's string,
 * which must outlive them.
 */
#include "tools/path_names.h"

namespace vantorel {

std::optional<std::string_view> final_name(std::string_view path) {
    std::optional<std::string_view> last;
    size_t i = 0;
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(i, end - i);
        if (!part.empty() && part != ".") last = part;
        i = end + 1;
    }
    // A later ".." replaces the name before it, so "/a/.." ends here with ".." and gives nothing.
    if (!last || *last == "..") return std::nullopt;
    return last;
}

std::optional<std::string_view> name_extension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

}  // namespace vantorel
