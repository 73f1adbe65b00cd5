/*
 * Reads, overwrites and atomically replaces files, returning the system's error code. Reading and
 * overwriting act on the path itself, while replace_file_private fills a temporary file and
 * renames it over the path, so a reader sees the old content or the new.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/fd.h"
#include "platform/platform.h"

namespace vantorel::platform {
namespace {

// Reads errno, so it has to run before another call can change it.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::expected<std::string, std::error_code> read_file_bytes(const std::filesystem::path& p) {
    Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(last_error());
    return read_all_bytes(fd.get());
}

std::expected<void, std::error_code> write_file_bytes(const std::filesystem::path& p, std::string_view data,
                                                      unsigned mode) {
    // The mode counts only when the file is created, and the umask applies to it.
    Fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (fd.get() < 0) return std::unexpected(last_error());
    if (auto ok = write_all_bytes(fd.get(), data); !ok) return ok;
    // release() keeps the destructor from closing the descriptor again; the explicit close lets a
    // late write error be reported.
    if (::close(fd.release()) != 0) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> replace_file_private(const std::filesystem::path& p, std::string_view data,
                                                          unsigned mode) {
    // The temporary file stands beside the target because rename cannot cross file systems.
    std::string tmpl = p.string() + ".tmp-XXXXXX";
    // mkostemp creates the file 0600, so the content is never readable by others.
    Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(last_error());
    auto fail = [&](std::error_code ec) -> std::expected<void, std::error_code> {
        ::unlink(tmpl.c_str());
        return std::unexpected(ec);
    };
    if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return fail(last_error());
    if (auto ok = write_all_bytes(fd.get(), data); !ok) return fail(ok.error());
    // The content must reach the disk before the rename makes it visible under the final name.
    if (::fsync(fd.get()) != 0) return fail(last_error());
    if (::close(fd.release()) != 0) return fail(last_error());
    if (::rename(tmpl.c_str(), p.c_str()) != 0) return fail(last_error());
    return {};
}

}  // namespace vantorel::platform
