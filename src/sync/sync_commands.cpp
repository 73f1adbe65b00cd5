/*
 * Connects named commands to the sync and platform functions that do the work. The table at the
 * end gives each command its run mode, its typed arguments and its handler; a handler reads
 * arguments by position, calls the lower layer and turns a failure into an error text. Success
 * replies with JSON, or with null where there is nothing to return. The order of arguments in the
 * table must therefore match the indexes used in the handlers.
 */
#include <fmt/format.h>

#include "dispatch/command_groups.h"
#include "base/errors.h"
#include "platform/platform.h"
#include "sync/sync_files.h"
#include "sync/sync_meta.h"

namespace vantorel {
namespace fs = std::filesystem;
namespace {

CommandResult fail(std::string text) { return std::unexpected(std::move(text)); }

CommandResult collect_skill_files_for_sync(const Args& a, const CommandContext&) {
    const std::string& path = a.text(0);
    if (!platform::path_exists(path)) return fail(fmt::format("Path does not exist: {}", path));
    std::vector<sync::SyncFile> files;
    // One unreadable file fails the whole command, and the records gathered before it are dropped.
    if (auto ok = sync::collect_sync_files(path, files); !ok) return fail(ok.error());
    Json out = Json::array();
    for (const auto& f : files) out.push_back(sync::to_json(f));
    return out;
}

CommandResult write_synced_files(const Args& a, const CommandContext&) {
    std::vector<sync::IncomingFile> files;
    for (const auto& f : a.json(1))
        files.push_back({f.at("filepath").get<std::string>(), f.at("content").get<std::string>()});
    // The sync:: qualifier matters: this handler has the same name as the function it calls.
    if (auto ok = sync::write_synced_files(a.text(0), files); !ok) return fail(ok.error());
    return nullptr;
}

CommandResult read_sync_meta(const Args& a, const CommandContext&) {
    // The result has two layers: an outer error becomes the error text, while an empty inner value
    // means there is no record and replies null.
    auto meta = sync::read_sync_meta(a.text(0));
    if (!meta) return fail(meta.error());
    if (!*meta) return nullptr;
    return sync::to_json(**meta);
}

CommandResult write_sync_meta(const Args& a, const CommandContext&) {
    auto meta = sync::sync_meta_from_json(a.json(1));
    if (!meta) return fail(meta.error());  // the bridge has checked it already
    if (auto ok = sync::write_sync_meta(a.text(0), *meta); !ok) return fail(ok.error());
    return nullptr;
}

CommandResult save_export_file(const Args& a, const CommandContext& ctx) {
    const std::string& save_path = a.text(1);
    // Only a path the user picked in a save dialog of this run may be written.
    if (!ctx.save_path_allowed || !ctx.save_path_allowed(save_path))
        return fail(fmt::format("Failed to save export file: {} was not chosen in a save dialog", save_path));
    const fs::path target(save_path);
    std::error_code ec;
    // A bare file name such as x.zip has an empty parent, for which there is no folder to create.
    if (auto parent = target.parent_path(); !parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) return fail(fmt::format("Failed to create directory: {}", os_error_text(ec)));
    }
    // Bytes from the page's bridge arrive compact and are written without a copy.
    std::vector<std::uint8_t> from_array;
    const Json& arg = a.json(0);
    // An array of numbers is converted into from_array, which is declared out here because the
    // data view below points into it until the write ends.
    if (!arg.is_binary()) from_array = a.bytes(0);
    // The cast gives both branches the same vector type, so bytes is a reference to one of them;
    // without it the binary branch would be copied.
    const auto& bytes = arg.is_binary() ? static_cast<const std::vector<std::uint8_t>&>(arg.get_binary()) : from_array;
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (auto ok = platform::write_file_bytes(target, data); !ok)
        return fail(fmt::format("Failed to save export file: {}", os_error_text(ok.error())));
    return nullptr;
}

CommandResult open_folder(const Args& a, const CommandContext&) {
    const std::string& text = a.text(0);
    // Absolute only, so the file manager can never read the argument as an option.
    if (text.empty() || text.front() != '/') return fail(fmt::format("Failed to open folder: not an absolute path: {}", text));
    fs::path folder(text);
    std::error_code ec;
    // Only a missing path is created. An existing file must skip this step, since creating a
    // folder over it would fail.
    if (!platform::path_exists(folder)) {
        fs::create_directories(folder, ec);
        if (ec) return fail(fmt::format("Failed to create directory: {}", os_error_text(ec)));
    }
    // A file would be opened with its default program: show its folder instead.
    if (!fs::is_directory(folder, ec)) folder = folder.parent_path();
    auto opener = platform::find_program("xdg-open");
    if (!opener) return fail("Failed to open folder: xdg-open was not found on PATH");
    // Only a failure to start is reported; the opener is not waited for, so its own exit code is
    // never seen.
    if (auto ok = platform::start_detached(*opener, {folder.string()}); !ok)
        return fail(fmt::format("Failed to open folder: {}", os_error_text(ok.error())));
    return nullptr;
}

}  // namespace

// Position in the argument list is the index handlers use: savePath comes second in
// save_export_file, so it is read with a.text(1). Swapping two entries here means changing the
// handler too.
std::vector<CommandSpec> sync_commands() {
    return {
        {"open_folder", Mode::AtOnce, {{"path", ArgType::Path}}, open_folder},
        {"collect_skill_files_for_sync", Mode::Task, {{"path", ArgType::Path}}, collect_skill_files_for_sync},
        {"write_synced_files", Mode::Task, {{"path", ArgType::Path}, {"files", ArgType::SyncFiles}}, write_synced_files},
        {"read_sync_meta", Mode::Task, {{"path", ArgType::Path}}, read_sync_meta},
        {"write_sync_meta", Mode::Task, {{"path", ArgType::AbsPath}, {"meta", ArgType::SyncMetaRecord}}, write_sync_meta},
        {"save_export_file", Mode::Task, {{"data", ArgType::Bytes}, {"savePath", ArgType::Path}}, save_export_file},
    };
}

}  // namespace vantorel
