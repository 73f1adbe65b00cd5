#include "platform/beneath.h"

#include <dirent.h>
#include <stdio.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <cerrno>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace vantorel::platform {
namespace {

std::atomic<bool> g_force_walk{false};
std::atomic<bool> g_no_openat2{false};

std::error_code err(int e) { return {e, std::generic_category()}; }
std::error_code last() { return err(errno); }

// Components of `rel`; nullopt for an absolute path or a ".." component.
std::optional<std::vector<std::string>> components(std::string_view rel) {
    if (!rel.empty() && rel.front() == '/') return std::nullopt;
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rel.size(); ++i) {
        if (i == rel.size() || rel[i] == '/') {
            std::string_view part = rel.substr(start, i - start);
            if (part == "..") return std::nullopt;
            if (!part.empty() && part != ".") out.emplace_back(part);
            start = i + 1;
        }
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

int retry_openat(int dir, const char* name, int flags, mode_t mode) {
    int fd;
    do fd = ::openat(dir, name, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// How links on the way are treated: those that stay beneath the root are
// followed, or none at all.
enum class Links { Beneath, None };

// One kernel call; -1 with errno ENOSYS where openat2 is missing.
int try_openat2(int root, const char* path, int flags, mode_t mode, Links links) {
    if (g_force_walk.load(std::memory_order_relaxed) || g_no_openat2.load(std::memory_order_relaxed)) {
        errno = ENOSYS;
        return -1;
    }
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (links == Links::None ? RESOLVE_NO_SYMLINKS : 0);
    long fd;
    do fd = ::syscall(SYS_openat2, root, path, &how, sizeof how);
    while (fd < 0 && errno == EINTR);
    // EPERM comes from seccomp filters that forbid the call outright.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
        g_no_openat2.store(true, std::memory_order_relaxed);
        errno = ENOSYS;
    }
    return static_cast<int>(fd);
}

// The O_NOFOLLOW walk: every folder on the way opened without following a link.
std::expected<Fd, std::error_code> walk_open(int root, const std::vector<std::string>& parts, int flags, mode_t mode) {
    if (parts.empty()) {
        int fd = retry_openat(root, ".", flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW | O_TRUNC), 0);
        if (fd < 0) return std::unexpected(last());
        return Fd(fd);
    }
    Fd cur(-1);
    int at = root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        int fd = retry_openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
        if (fd < 0) return std::unexpected(last());
        cur = Fd(fd);
        at = cur.get();
    }
    int fd = retry_openat(at, parts.back().c_str(), flags | O_NOFOLLOW, mode);
    if (fd < 0) return std::unexpected(last());
    return Fd(fd);
}

std::expected<Fd, std::error_code> open_parts(int root, const std::vector<std::string>& parts, int flags,
                                              mode_t mode, Links links = Links::Beneath) {
    flags |= O_CLOEXEC;
    const std::string path = parts.empty() ? std::string(".") : join(parts, parts.size());
    int fd = try_openat2(root, path.c_str(), flags, mode, links);
    if (fd >= 0) return Fd(fd);
    if (errno != ENOSYS) return std::unexpected(last());
    // Without openat2 a link at the last component is refused too: the walk
    // cannot tell where it leads without a race.
    return walk_open(root, parts, flags, mode);
}

std::string temp_name() {
    std::uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != sizeof r) {
        static std::atomic<std::uint64_t> counter{0};
        r = (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1) ^ static_cast<std::uint64_t>(::gettid());
    }
    return fmt::format("{}{:016x}", kTempNamePrefix, r);
}

std::expected<void, std::error_code> remove_children(int dir_fd) {
    auto names = list_names_at(dir_fd);
    if (!names) return std::unexpected(names.error());
    for (const auto& n : *names)
        if (auto ok = remove_tree_at(dir_fd, n); !ok) return ok;
    return {};
}

// Opens the folder `parts` beneath `root`, creating missing folders one
// mkdirat at a time.
std::expected<Fd, std::error_code> make_parts(int root, const std::vector<std::string>& parts, Links links) {
    const int flags = O_RDONLY | O_DIRECTORY | (links == Links::None ? O_NOFOLLOW : 0);
    // Fast path: the folder is usually there already.
    if (auto whole = open_parts(root, parts, flags, 0, links); whole || whole.error().value() != ENOENT)
        return whole;
    Fd cur(-1);
    int at = root;
    for (const auto& part : parts) {
        // Each step is opened beneath the folder just opened, itself opened
        // beneath the root, so no step can leave it.
        if (::mkdirat(at, part.c_str(), 0777) != 0 && errno != EEXIST) return std::unexpected(last());
        std::vector<std::string> one{part};
        auto next = open_parts(at, one, flags, 0, links);
        if (!next) return std::unexpected(next.error());
        cur = std::move(*next);
        at = cur.get();
    }
    return cur;
}

}  // namespace

void force_component_walk(bool on) { g_force_walk.store(on); }

std::expected<Fd, std::error_code> open_root_dir(const std::filesystem::path& dir) {
    if (dir.native().find('\0') != std::string::npos) return std::unexpected(err(EINVAL));
    int fd = retry_openat(AT_FDCWD, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(last());
    return Fd(fd);
}

std::expected<Fd, std::error_code> open_beneath(int root, std::string_view rel, int flags, mode_t mode) {
    if (rel.find('\0') != std::string_view::npos) return std::unexpected(err(EINVAL));
    auto parts = components(rel);
    if (!parts) return std::unexpected(err(EXDEV));
    return open_parts(root, *parts, flags, mode);
}

std::expected<Fd, std::error_code> make_dirs_beneath(int root, std::string_view rel) {
    if (rel.find('\0') != std::string_view::npos) return std::unexpected(err(EINVAL));
    auto parts = components(rel);
    if (!parts) return std::unexpected(err(EXDEV));
    return make_parts(root, *parts, Links::Beneath);
}

std::expected<Fd, std::error_code> open_resolved_dir(const std::filesystem::path& dir, bool create) {
    if (!dir.is_absolute()) return std::unexpected(err(EINVAL));
    if (dir.native().find('\0') != std::string::npos) return std::unexpected(err(EINVAL));
    auto parts = components(dir.relative_path().native());
    if (!parts) return std::unexpected(err(EXDEV));
    Fd top(retry_openat(AT_FDCWD, "/", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (top.get() < 0) return std::unexpected(last());
    if (!create) return open_parts(top.get(), *parts, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, Links::None);
    return make_parts(top.get(), *parts, Links::None);
}

std::expected<std::vector<std::string>, std::error_code> list_names_at(int dir) {
    int dup = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return std::unexpected(last());
    DIR* d = ::fdopendir(dup);
    if (!d) {
        ::close(dup);
        return std::unexpected(last());
    }
    // The duplicate shares the offset: start from the top whatever read it before.
    ::rewinddir(d);
    std::vector<std::string> names;
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    const int read_errno = errno;
    ::closedir(d);
    if (read_errno) return std::unexpected(err(read_errno));
    return names;
}

std::expected<void, std::error_code> replace_file_at(int dir, std::string_view name, std::string_view bytes,
                                                     mode_t new_mode) {
    const std::string target(name);
    if (target.empty() || target == "." || target == ".." || target.find('/') != std::string::npos ||
        target.find('\0') != std::string::npos)
        return std::unexpected(err(EINVAL));
    struct stat old{};
    bool had_file = false;
    if (::fstatat(dir, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(old.st_mode)) return std::unexpected(err(EISDIR));
        // A FIFO, socket or device is someone's on purpose: refused, as opening
        // one without a reader would be.
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) return std::unexpected(err(ENXIO));
        had_file = S_ISREG(old.st_mode);
    }
    std::string tmp;
    Fd fd(-1);
    for (int attempt = 0; attempt < 8 && fd.get() < 0; ++attempt) {
        tmp = temp_name();
        fd = Fd(retry_openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             had_file ? 0600 : new_mode));
        if (fd.get() < 0 && errno != EEXIST) return std::unexpected(last());
    }
    if (fd.get() < 0) return std::unexpected(err(EEXIST));
    auto fail = [&](std::error_code ec) -> std::expected<void, std::error_code> {
        ::unlinkat(dir, tmp.c_str(), 0);
        return std::unexpected(ec);
    };
    if (had_file && ::fchmod(fd.get(), old.st_mode & 07777) != 0) return fail(last());
    if (auto ok = write_all_bytes(fd.get(), bytes); !ok) return fail(ok.error());
    if (::close(fd.release()) != 0) return fail(last());
    // Over an existing entry the two names are exchanged and the old one then
    // removed: a rename over a file makes ext4 flush the new one at once (its
    // replace-via-rename heuristic), which made installing again ~30x slower.
    // Readers see the old file or the new one, never a part or nothing.
    if (::renameat2(dir, tmp.c_str(), dir, target.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat swapped{};
        if (::fstatat(dir, tmp.c_str(), &swapped, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(swapped.st_mode)) {
            // A folder was put there meanwhile: put it back and fail as above.
            ::renameat2(dir, tmp.c_str(), dir, target.c_str(), RENAME_EXCHANGE);
            return fail(err(EISDIR));
        }
        ::unlinkat(dir, tmp.c_str(), 0);
        return {};
    }
    // ENOENT: nothing at the name yet; EINVAL: a file system without exchange.
    if (errno != ENOENT && errno != EINVAL) return fail(last());
    if (::renameat(dir, tmp.c_str(), dir, target.c_str()) != 0) return fail(last());
    return {};
}

std::expected<void, std::error_code> replace_file_beneath(int root, std::string_view rel, std::string_view bytes,
                                                          mode_t new_mode) {
    if (rel.find('\0') != std::string_view::npos) return std::unexpected(err(EINVAL));
    auto parts = components(rel);
    if (!parts) return std::unexpected(err(EXDEV));
    if (parts->empty()) return std::unexpected(err(EISDIR));
    auto parent = make_dirs_beneath(root, join(*parts, parts->size() - 1));
    if (!parent) return std::unexpected(parent.error());
    return replace_file_at(parent->get(), parts->back(), bytes, new_mode);
}

std::expected<void, std::error_code> remove_tree_at(int dir, std::string_view name) {
    const std::string entry(name);
    if (entry.empty() || entry == "." || entry == ".." || entry.find('/') != std::string::npos)
        return std::unexpected(err(EINVAL));
    struct stat st{};
    if (::fstatat(dir, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return std::unexpected(last());
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(dir, entry.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(last());
        return {};
    }
    int fd = retry_openat(dir, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(last());
    Fd sub(fd);
    if (auto ok = remove_children(sub.get()); !ok) return ok;
    if (::unlinkat(dir, entry.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return std::unexpected(last());
    return {};
}

std::expected<void, std::error_code> remove_beneath(int root, std::string_view rel) {
    if (rel.find('\0') != std::string_view::npos) return std::unexpected(err(EINVAL));
    auto parts = components(rel);
    if (!parts) return std::unexpected(err(EXDEV));
    if (parts->empty()) return std::unexpected(err(EINVAL));
    auto parent = open_parts(root, std::vector<std::string>(parts->begin(), parts->end() - 1),
                             O_RDONLY | O_DIRECTORY, 0);
    if (!parent) {
        if (parent.error().value() == ENOENT) return {};
        return std::unexpected(parent.error());
    }
    return remove_tree_at(parent->get(), parts->back());
}

}  // namespace vantorel::platform
