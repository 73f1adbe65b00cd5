#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "host/assets.h"
#include "host/plugins.h"
#include "base/errors.h"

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

std::expected<void, std::string> write_whole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected("failed to open file at path: " + path + " with error: " +
                               os_error_text(std::error_code(errno, std::generic_category())));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string message = os_error_text(std::error_code(errno, std::generic_category()));
            ::close(fd);
            return std::unexpected("failed to write file at path: " + path + " with error: " + message);
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
        return std::unexpected("failed to write file at path: " + path + " with error: " +
                               os_error_text(std::error_code(errno, std::generic_category())));
    return {};
}

class FsPlugin final : public Plugin {
public:
    std::string_view name() const override { return "fs"; }
    void call(std::string_view op, const Json& args, PluginResponder respond) override {
        if (op != "write_text_file")
            return respond(std::unexpected("fs: operation " + std::string(op) + " is not available"));
        auto path = target_path(args);
        if (!path) return respond(std::unexpected(path.error()));
        auto body = args.find("body");
        if (body == args.end() || !body->is_binary())
            return respond(std::unexpected(std::string("write_text_file: the text must be sent as the request body")));
        if (auto written = write_whole(*path, body->get_binary()); !written)
            return respond(std::unexpected(written.error()));
        respond(Json(nullptr));
    }
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin(const HostServices&) { return std::make_unique<FsPlugin>(); }

}  // namespace vantorel::host
