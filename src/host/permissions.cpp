/*
 * Decides whether a window may run a plug-in operation and whether the file paths it names lie in
 * scope. The constructor turns the JSON definition into sets of windows and operations and into
 * four folder lists, deny and allow, each exact or recursive. check() tests window and operation
 * first, then, for "fs" calls, sends each path it collects through in_scope(). Paths recorded by
 * record_picked() widen that scope at run time, under a mutex. Paths are compared in the form
 * normal_absolute() gives them, so both sides must pass through it.
 */
#include "host/permissions.h"

#include <fmt/format.h>

#include <stdexcept>

#include "host/assets.h"

namespace vantorel::host {
namespace {

// Compares whole path components, not characters: "/home/u/.claudex" shares a text prefix with
// "/home/u/.claude" but is not within it.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

bool is_strictly_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    return path != folder && is_within(path, folder);
}

std::filesystem::path expand(std::string pattern, const std::map<std::string, std::filesystem::path>& vars) {
    for (const auto& [name, value] : vars) {
        // The name must be the whole pattern or end at a slash, so "$HOMEX/a" does not match
        // "$HOME". With "$HOME" as "/home/u", "$HOME/.claude" becomes "/home/u/.claude".
        if (pattern == name || pattern.starts_with(name + "/")) {
            pattern = value.string() + pattern.substr(name.size());
            break;
        }
    }
    // A folder that cannot be found here (no home) grants nothing.
    if (pattern.starts_with("$")) return {};
    return pattern;
}

void add_pattern(const std::string& pattern, const std::map<std::string, std::filesystem::path>& vars,
                 std::vector<std::filesystem::path>& recursive, std::vector<std::filesystem::path>& exact) {
    const bool deep = pattern.ends_with("/**");
    const std::string base = deep ? pattern.substr(0, pattern.size() - 3) : pattern;
    // Any other wildcard throws, which also ends the constructor, rather than being taken as a
    // literal name.
    if (base.find('*') != std::string::npos) throw std::runtime_error("unsupported file scope: " + pattern);
    auto folder = normal_absolute(expand(base, vars));
    // An empty folder must not reach the lists: it has no components to compare, so is_within()
    // would accept every path.
    if (folder.empty()) return;
    (deep ? recursive : exact).push_back(std::move(folder));
}

constexpr std::string_view kPathKeys[] = {"path", "fromPath", "toPath", "oldPath", "newPath"};

}  // namespace

std::optional<PluginOp> parse_plugin_op(std::string_view wire) {
    if (!wire.starts_with("plugin:")) return std::nullopt;
    wire.remove_prefix(7);
    auto bar = wire.find('|');
    // Splits at the first bar, and both halves must be non-empty. A plug-in name thus holds no
    // bar, which keeps the joined "plugin|op" key unambiguous.
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == wire.size()) return std::nullopt;
    return PluginOp{std::string(wire.substr(0, bar)), std::string(wire.substr(bar + 1))};
}

std::filesystem::path normal_absolute(const std::filesystem::path& p) {
    if (p.empty() || !p.is_absolute()) return {};
    // Works on the text alone, without touching the disk or following links:
    // "/home/u/.claude/../.ssh/id_rsa" becomes "/home/u/.ssh/id_rsa".
    auto n = p.lexically_normal();
    // "/a/b/" and "/a/b" name the same folder.
    if (!n.has_filename() && n != n.root_path()) n = n.parent_path();
    return n;
}

PermissionSet::PermissionSet(const Json& def, std::map<std::string, std::filesystem::path> vars) {
    // at() and get() throw on a missing key or a wrong type, so no half-filled set comes into use.
    for (const auto& w : def.at("windows")) windows_.insert(w.get<std::string>());
    for (const auto& [plugin, ops] : def.at("operations").items())
        for (const auto& op : ops) allowed_.insert(plugin + "|" + op.get<std::string>());
    const auto& scope = def.at("fsScope");
    for (const auto& p : scope.at("allow")) add_pattern(p.get<std::string>(), vars, allow_recursive_, allow_exact_);
    for (const auto& p : scope.at("deny")) add_pattern(p.get<std::string>(), vars, deny_recursive_, deny_exact_);
}

bool PermissionSet::applies_to_window(std::string_view label) const { return windows_.contains(std::string(label)); }

bool PermissionSet::operation_allowed(const PluginOp& op) const { return allowed_.contains(op.plugin + "|" + op.op); }

bool PermissionSet::path_in_scope(const std::filesystem::path& raw) const { return in_scope(raw, false); }

bool PermissionSet::resolved_path_in_scope(const std::filesystem::path& real_path) const {
    return in_scope(real_path, true);
}

bool PermissionSet::in_scope(const std::filesystem::path& raw, bool resolve_scope) const {
    const auto path = normal_absolute(raw);
    if (path.empty()) return false;
    // Resolved at each test: a tool folder may be created, or linked, after start-up.
    auto folder = [&](const std::filesystem::path& f) {
        if (!resolve_scope) return f;
        std::error_code ec;
        // weakly_canonical() resolves the part of the path that exists and keeps the rest, so a
        // folder not created yet can still be compared. On an error the folder is used as written.
        auto real = std::filesystem::weakly_canonical(f, ec);
        return ec ? f : normal_absolute(real);
    };
    // Denials come first and return at once, so they win over the allow lists and over picked
    // paths.
    for (const auto& d : deny_exact_)
        if (path == folder(d)) return false;
    for (const auto& d : deny_recursive_)
        if (is_strictly_within(path, folder(d))) return false;
    for (const auto& a : allow_exact_)
        if (path == folder(a)) return true;
    for (const auto& a : allow_recursive_)
        if (is_strictly_within(path, folder(a))) return true;
    // The lists above are not changed after construction; only the picked sets are, so the lock
    // starts here.
    std::lock_guard lock(picked_mutex_);
    for (const auto& f : picked_files_)
        if (path == folder(f)) return true;
    for (const auto& d : picked_dirs_)
        if (path == folder(d) || is_strictly_within(path, folder(d))) return true;
    return false;
}

std::expected<void, std::string> PermissionSet::check(std::string_view window, const PluginOp& op,
                                                      const Json& args) const {
    if (!applies_to_window(window) || !operation_allowed(op))
        return std::unexpected(fmt::format("plugin:{}|{} not allowed: the operation is not granted to window \"{}\"",
                                           op.plugin, op.op, window));
    if (op.plugin != "fs") return {};
    std::vector<std::string> paths;
    if (args.is_object()) {
        for (auto key : kPathKeys)
            if (auto it = args.find(key); it != args.end() && it->is_string()) paths.push_back(it->get<std::string>());
        if (auto h = args.find("headers"); h != args.end() && h->is_object())
            if (auto p = h->find("path"); p != h->end() && p->is_string()) {
                // The header travels percent-encoded and the scope compares plain names:
                // "%2Ftmp%2Fa.md" has to become "/tmp/a.md" first.
                auto decoded = percent_decode(p->get<std::string>());
                if (!decoded) return std::unexpected(std::string("forbidden path: malformed path header"));
                paths.push_back(*decoded);
            }
    }
    for (const auto& p : paths) {
        std::string text = p;
        if (text.starts_with("file://")) {
            auto decoded = percent_decode(text.substr(7));
            // A malformed file address becomes an empty path, which in_scope() refuses.
            text = decoded ? *decoded : std::string();
        }
        // One path out of scope refuses the whole call, so a copy needs both its source and its
        // target in scope.
        if (!path_in_scope(text)) return std::unexpected("forbidden path: " + p);
    }
    return {};
}

void PermissionSet::record_picked(const std::filesystem::path& raw, bool is_directory, bool from_save_dialog) {
    const auto path = normal_absolute(raw);
    // A relative or empty path is dropped without an error and grants nothing.
    if (path.empty()) return;
    std::lock_guard lock(picked_mutex_);
    (is_directory ? picked_dirs_ : picked_files_).insert(path);
    // Kept in addition to the picked sets, so picked_in_save_dialog() can tell a save target from
    // something merely opened.
    if (from_save_dialog) saved_paths_.insert(path);
}

bool PermissionSet::picked_in_save_dialog(const std::filesystem::path& raw) const {
    const auto path = normal_absolute(raw);
    if (path.empty()) return false;
    std::lock_guard lock(picked_mutex_);
    return saved_paths_.contains(path);
}

}  // namespace vantorel::host
