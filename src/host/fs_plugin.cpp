/*
 * Writes a whole text file for the page, the one operation the plugin offers. The path comes from
 * a request header and the text from a binary body; both are checked before the disk is touched.
 * The write then resolves the folder, tests it against the scope, opens the file relative to that
 * folder, and only then replaces its contents. Failures come back as text and reach the page
 * through the responder, and success answers null.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <system_error>

#include "host/assets.h"
#include "host/plugins.h"
#include "base/errors.h"
#include "platform/fd.h"

namespace vantorel::host {
namespace {

std::expected<std::string, std::string> target_path(const Json& args) {
    const Json* headers = args.is_object() && args.contains("headers") ? &args["headers"] : nullptr;
    if (!headers || !headers->is_object() || !headers->contains("path") || !(*headers)["path"].is_string())
        return std::unexpected(std::string("write_text_file: missing `path` header"));
    auto path = percent_decode((*headers)["path"].get<std::string>());
    if (!path) return std::unexpected(std::string("write_text_file: malformed `path` header"));
    if (path->starts_with("file://")) {
        auto local = percent_decode(path->substr(7));
        if (!local) return std::unexpected(std::string("write_text_file: malformed `path` header"));
        return *local;
    }
    return *path;
}

std::string failure(std::string_view what, const std::string& path, int e) {
    return fmt::format("failed to {} file at path: {} with error: {}", what, path,
                       os_error_text(std::error_code(e, std::generic_category())));
}

// The scope test is on the path as written; here the folder it lands in, links
// resolved, is tested again, and the file itself is never a link followed out.
std::expected<void, std::string> write_whole(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                             const PermissionSet* scope) {
    const std::filesystem::path given(path);
    const std::string name = given.filename().native();
    // A path ending in a slash has an empty file name and is refused here as a folder.
    if (name.empty() || name == "." || name == "..") return std::unexpected(failure("open", path, EISDIR));
    // The folder must already exist, as nothing here creates it. The string returned is malloc'd,
    // hence the free once it is copied.
    char* real = ::realpath(given.parent_path().c_str(), nullptr);
    if (!real) return std::unexpected(failure("open", path, errno));
    const std::filesystem::path parent(real);
    std::free(real);
    if (scope && !scope->resolved_path_in_scope(parent / name)) return std::unexpected("forbidden path: " + path);
    platform::Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) return std::unexpected(failure("open", path, errno));
    // O_NONBLOCK: a FIFO fails at once instead of blocking the main loop.
    platform::Fd fd(::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (fd.get() < 0) return std::unexpected(failure("open", path, errno));
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(failure("open", path, errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected("failed to open file at path: " + path + " with error: not a regular file");
    // Emptied only now, rather than with O_TRUNC at the open, so nothing is cut before the file is
    // known to be a regular one.
    if (::ftruncate(fd.get(), 0) != 0) return std::unexpected(failure("write", path, errno));
    if (auto ok = platform::write_all_bytes(fd.get(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())); !ok)
        return std::unexpected(failure("write", path, ok.error().value()));
    // Closed by hand because a file system may report a failed write only here; release keeps the
    // destructor from closing the descriptor again.
    if (::close(fd.release()) != 0) return std::unexpected(failure("write", path, errno));
    return {};
}

class FsPlugin final : public Plugin {
public:
    explicit FsPlugin(const PermissionSet* scope) : scope_(scope) {}
    std::string_view name() const override { return "fs"; }
    void call(std::string_view op, const Json& args, PluginResponder respond) override {
        if (op != "write_text_file")
            return respond(std::unexpected("fs: operation " + std::string(op) + " is not available"));
        auto path = target_path(args);
        if (!path) return respond(std::unexpected(path.error()));
        auto body = args.find("body");
        if (body == args.end() || !body->is_binary())
            return respond(std::unexpected(std::string("write_text_file: the text must be sent as the request body")));
        if (auto written = write_whole(*path, body->get_binary(), scope_); !written)
            return respond(std::unexpected(written.error()));
        respond(Json(nullptr));
    }

private:
    const PermissionSet* scope_;
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin(const HostServices& host) { return std::make_unique<FsPlugin>(host.permissions); }

}  // namespace vantorel::host
