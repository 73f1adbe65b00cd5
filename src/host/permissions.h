#pragma once
// What the page may ask of the host besides the application's own commands:
// the list of allowed plug-in operations, then the file scope for file operations.
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vantorel::host {

// "plugin:NAME|OP" split in two; nullopt for anything else.
struct PluginOp {
    std::string plugin;
    std::string op;
};
std::optional<PluginOp> parse_plugin_op(std::string_view wire_name);

class PermissionSet {
public:
    // `definition` is the permission file's JSON; `variables` maps "$HOME" and
    // "$APPDATA" to folders. Throws on a malformed definition.
    PermissionSet(const Json& definition, std::map<std::string, std::filesystem::path> variables);

    bool applies_to_window(std::string_view label) const;
    bool operation_allowed(const PluginOp& op) const;
    bool path_in_scope(const std::filesystem::path& path) const;
    // For a path whose links are resolved already: the scope's folders are resolved
    // the same way, so a linked home or tool folder counts and a link out of one does not.
    bool resolved_path_in_scope(const std::filesystem::path& real_path) const;

    // Both tests in order. `args` is the call's argument object; file paths travel
    // in it (path, fromPath, toPath, oldPath, newPath) or in the "path" header.
    std::expected<void, std::string> check(std::string_view window, const PluginOp& op, const Json& args) const;

    // Paths the user picked in a dialog join the file scope until the app ends.
    void record_picked(const std::filesystem::path& path, bool is_directory, bool from_save_dialog);
    bool picked_in_save_dialog(const std::filesystem::path& path) const;

    std::size_t operation_count() const { return allowed_.size(); }

private:
    bool in_scope(const std::filesystem::path& raw, bool resolve_scope) const;

    std::set<std::string> windows_;
    std::set<std::string> allowed_;  // "plugin|op"
    std::vector<std::filesystem::path> allow_recursive_;
    std::vector<std::filesystem::path> allow_exact_;
    std::vector<std::filesystem::path> deny_recursive_;
    std::vector<std::filesystem::path> deny_exact_;

    mutable std::mutex picked_mutex_;
    std::set<std::filesystem::path> picked_files_;
    std::set<std::filesystem::path> picked_dirs_;
    std::set<std::filesystem::path> saved_paths_;
};

// Absolute and lexically normal, or empty for a relative or empty path.
std::filesystem::path normal_absolute(const std::filesystem::path& p);

}  // namespace vantorel::host
