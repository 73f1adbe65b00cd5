/*
 * Reads, writes and creates files through Linux system calls, giving failures as text where a
 * function returns an expected. The open flags keep a FIFO from blocking and, for writes, refuse a
 * link at the last component. Type and owner are then checked on the open descriptor, which stays
 * bound to the same file even if the path is changed meanwhile. user_temp_dir only chooses a path;
 * ensure_private_dir can create such a folder, and write_file_in_dir_no_follow expects its folder
 * to exist.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/errors.h"
#include "base/unicode.h"
#include "platform/fd.h"
#include "platform/platform.h"

namespace vantorel::platform {
namespace {

namespace fs = std::filesystem;

// Turns the error code of write_all_bytes into the cause text used by the functions here.
std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    if (auto ok = write_all_bytes(fd, bytes); !ok) return std::unexpected(os_error_text(ok.error()));
    return {};
}

constexpr const char* kNotRegular = "not a regular file";

}  // namespace

std::expected<std::string, std::string> read_text_file(const fs::path& p) {
    // The system call would see the path only up to the NUL and could open a different file.
    if (p.native().find('\0') != std::string::npos) return std::unexpected(os_error_text(EINVAL));
    struct stat st{};
    // Checked before the open because opening a device can itself have effects. stat follows
    // links, so a link to a regular file is accepted.
    if (::stat(p.c_str(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(kNotRegular));

    // O_NONBLOCK: should the path have been swapped for a FIFO since the stat,
    // the open still returns at once and the fstat below refuses it.
    Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(kNotRegular));

    std::string out;
    // The size only saves reallocations; the loop reads to the real end, so a file that grows or
    // shrinks meanwhile is still read correctly.
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    // Checked on the whole content, since a character may be split between two reads.
    if (!is_valid_utf8(out)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return out;
}

std::expected<void, std::string> write_whole_file(const fs::path& p, std::string_view bytes) {
    if (p.native().find('\0') != std::string::npos) return std::unexpected(os_error_text(EINVAL));
    // O_NONBLOCK: a FIFO without a reader fails at once instead of blocking.
    // No O_TRUNC: the old content is overwritten and its tail cut after, which
    // spares ext4 the forced flush it does when a file is truncated to zero and
    // rewritten (several times faster when a skill is installed again).
    Fd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666));
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    // A FIFO that has a reader, or a device, opens without error, so the type is checked before
    // the first byte is written.
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(kNotRegular));
    if (auto written = write_all(fd.get(), bytes); !written) return written;
    // Writing "short" over 20 bytes leaves 15 old ones behind it; this cuts the file to 5.
    if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) != 0) return std::unexpected(os_error_text(errno));
    return {};
}

bool is_regular_file(const fs::path& p) {
    struct stat st{};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<fs::path> user_temp_dir() {
    if (const char* env = std::getenv("XDG_RUNTIME_DIR"); env && env[0] == '/') {
        struct stat st{};
        // lstat looks at the link itself, so a link fails S_ISDIR. The mask 077 covers the group
        // and other bits: 0700 leaves 0 and passes, 0741 leaves 041 and is refused.
        if (::lstat(env, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
            return fs::path(env);
    }
    // A relative value is passed over, as it would depend on the working directory.
    if (const char* env = std::getenv("XDG_CACHE_HOME"); env && env[0] == '/') return fs::path(env) / "tmp";
    if (auto home = home_dir()) return *home / ".cache" / "tmp";
    return std::nullopt;
}

std::expected<void, std::string> ensure_private_dir(const fs::path& dir) {
    std::error_code ec;
    if (dir.has_parent_path()) {
        fs::create_directories(dir.parent_path(), ec);
        if (ec) return std::unexpected(os_error_text(ec));
    }
    // EEXIST is no failure yet: the open and the checks below decide whether what stands there
    // will do.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(os_error_text(errno));

    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        // ELOOP/ENOTDIR: a link or a file sits where the folder should be.
        if (errno == ELOOP || errno == ENOTDIR)
            return std::unexpected(fmt::format("{} is not a private folder of this user", path_text(dir)));
        return std::unexpected(os_error_text(errno));
    }
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    // The owner is checked before the mode is changed, because root could otherwise tighten a
    // folder that belongs to someone else.
    if (st.st_uid != ::geteuid())
        return std::unexpected(fmt::format("{} is not a private folder of this user", path_text(dir)));
    // Only bits for group and others trigger the change: 0777 becomes 0700, while 0500 is left as
    // it is.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) return std::unexpected(os_error_text(errno));
    return {};
}

std::expected<void, std::string> write_file_in_dir_no_follow(const fs::path& dir, std::string_view name,
                                                            std::string_view bytes) {
    Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dfd.get() < 0) return std::unexpected(os_error_text(errno));
    const std::string file(name);
    // Opening relative to dfd keeps the write in the folder checked above, even if its path is
    // renamed or replaced in between.
    Fd fd(::openat(dfd.get(), file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(kNotRegular));
    return write_all(fd.get(), bytes);
}

}  // namespace vantorel::platform
