/*
 * Builds a folder's new version under a stage name and renames it into place. The caller takes a
 * SwapLock, begins a FolderSwap, fills the stage, partly through carry_over, and then commits. The
 * state records which name holds the version to throw away, and both undo and the destructor act
 * on it. Folder modes are loosened while the stage is filled and set at commit. The swap borrows
 * the lock's descriptor for its renames and removals, so the lock has to live longer.
 */
#include "platform/folder_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fmt/format.h>

#include "platform/beneath.h"

namespace vantorel::platform {
namespace {

std::error_code err(int e) { return {e, std::generic_category()}; }
std::error_code last() { return err(errno); }

// Appends 16 hex digits, so the value 1 ends in 0000000000000001. Uniqueness is not promised;
// begin tries again when a stage name is taken.
std::string random_name(std::string_view prefix) {
    std::uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != sizeof r) {
        static std::atomic<std::uint64_t> counter{0};
        // Without random bytes, the process id fills the upper half, and the counter and thread id
        // vary the lower one.
        r = (static_cast<std::uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1) ^
            static_cast<std::uint64_t>(::gettid());
    }
    return fmt::format("{}{:016x}", prefix, r);
}

int open_dir_at(int dir, const char* name) {
    int fd;
    do fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Removes a version nobody needs any more. Unlike remove_tree_at it opens up
// folders that are closed to writing first (a copy of a read-only folder is
// still ours to delete); whatever will not go stays for the next try.
void discard(int dir, const std::string& name) {
    struct stat st{};
    // The entry itself is examined, so a link is unlinked below and its target is never entered.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(dir, name.c_str(), 0);
        return;
    }
    Fd sub(open_dir_at(dir, name.c_str()));
    if (sub.get() < 0) return;
    // Removing entries needs write and search rights on the folder: 0555 becomes 0755 here.
    if ((st.st_mode & 0700) != 0700) ::fchmod(sub.get(), (st.st_mode & 07777) | 0700);
    // The contents go first, since AT_REMOVEDIR takes only an empty folder. Anything that stays
    // below therefore keeps this folder too.
    if (auto names = list_names_at(sub.get()))
        for (const auto& n : *names) discard(sub.get(), n);
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

// Copies content and mode for link_or_copy. The source is opened anew, so its type is checked
// again on the descriptor in case the entry was swapped since its lstat.
std::expected<void, std::error_code> copy_regular(int src, const char* name, const struct stat& st, int dst) {
    Fd in(::openat(src, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0) return std::unexpected(last());
    struct stat now{};
    if (::fstat(in.get(), &now) != 0) return std::unexpected(last());
    if (!S_ISREG(now.st_mode)) return std::unexpected(err(ENXIO));
    // O_EXCL refuses a name already in the stage, and 0600 keeps the copy private until it is
    // complete.
    Fd out(::openat(dst, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) return std::unexpected(last());
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last());
        }
        if (n == 0) break;
        if (auto ok = write_all_bytes(out.get(), std::string_view(buf, static_cast<std::size_t>(n))); !ok) return ok;
    }
    // The mode is set after the content: openat's mode passes through the umask, and writing can
    // clear set-user-ID bits.
    if (::fchmod(out.get(), st.st_mode & 07777) != 0) return std::unexpected(last());
    if (::close(out.release()) != 0) return std::unexpected(last());
    return {};
}

// A hard link leaves the entry exactly as it is (content, mode, times) for
// the cost of one call; a copy where the file system or its owner refuses one.
std::expected<void, std::error_code> link_or_copy(int src, const char* name, const struct stat& st, int dst) {
    // With flags of 0, linkat links a symbolic link itself and not what it points to.
    if (::linkat(src, name, dst, name, 0) == 0) return {};
    const int link_errno = errno;
    if (link_errno == ENOENT) return {};  // gone since it was listed
    if (link_errno == EEXIST) return std::unexpected(err(EEXIST));
    if (S_ISREG(st.st_mode)) return copy_regular(src, name, st, dst);
    if (S_ISLNK(st.st_mode)) {
        // One byte more than the expected length shows truncation: a target of 5 bytes gets a
        // buffer of 6, and a result of 6 means it may have been cut. Where the size is given as 0,
        // the buffer is 257.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        ssize_t n = ::readlinkat(src, name, target.data(), target.size());
        if (n < 0) return std::unexpected(last());
        if (static_cast<std::size_t>(n) >= target.size()) return std::unexpected(err(ENAMETOOLONG));
        target.resize(static_cast<std::size_t>(n));
        if (::symlinkat(target.c_str(), dst, name) != 0) return std::unexpected(last());
        return {};
    }
    if (S_ISFIFO(st.st_mode)) {
        if (::mkfifoat(dst, name, st.st_mode & 07777) != 0) return std::unexpected(last());
        return {};
    }
    // Sockets and devices are not made anew, so the reason the link failed is returned.
    return std::unexpected(err(link_errno));
}

// Fills dst from src, going down into kept folders. rel is one buffer shared by all levels: each
// cuts it back to its own mark before adding a name, so with "a/b" the entries c and d give
// "a/b/c" and "a/b/d".
std::expected<void, std::error_code> carry_dir(int src, int dst, std::string& rel, const CarryFilter& keep,
                                               std::vector<std::pair<std::string, mode_t>>& modes) {
    auto names = list_names_at(src);
    if (!names) return std::unexpected(names.error());
    const std::size_t mark = rel.size();
    for (const auto& name : *names) {
        struct stat st{};
        if (::fstatat(src, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished after the listing is passed over, as in link_or_copy.
            if (errno == ENOENT) continue;
            return std::unexpected(last());
        }
        rel.resize(mark);
        if (mark) rel += '/';
        rel += name;
        // For a folder this skips the whole subtree, so the filter is not asked about anything
        // inside it.
        if (keep(rel, st, src, name.c_str()) == Carry::Drop) continue;
        if (!S_ISDIR(st.st_mode)) {
            if (auto ok = link_or_copy(src, name.c_str(), st, dst); !ok) return ok;
            continue;
        }
        // Made open to us while the new version is filled; its own mode is put
        // back at commit.
        if (::mkdirat(dst, name.c_str(), (st.st_mode | 0700) & 0777) != 0) return std::unexpected(last());
        Fd from(open_dir_at(src, name.c_str()));
        if (from.get() < 0) return std::unexpected(last());
        Fd to(open_dir_at(dst, name.c_str()));
        if (to.get() < 0) return std::unexpected(last());
        struct stat made{};
        if (::fstat(to.get(), &made) != 0) return std::unexpected(last());
        // Compares with the mode really made, since the umask and the added 0700 both change it:
        // under umask 022, 0555 is made as 0755 and noted, while 0755 needs no note. Noting a
        // folder before its contents puts parents ahead of children, which commit relies on.
        if ((made.st_mode & 07777) != (st.st_mode & 07777)) modes.emplace_back(rel, st.st_mode & 07777);
        if (auto ok = carry_dir(from.get(), to.get(), rel, keep, modes); !ok) return ok;
    }
    rel.resize(mark);
    return {};
}

}  // namespace

std::expected<SwapLock, std::error_code> SwapLock::take(int parent) {
    // flock belongs to the open file description. Opening "." anew gives each caller its own, so
    // threads of one process exclude each other too; a dup would share the lock. Closing the
    // descriptor releases it.
    Fd fd(::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(last());
    int rc;
    do rc = ::flock(fd.get(), LOCK_EX);
    while (rc != 0 && errno == EINTR);
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(last());
    // Without the lock (a file system without flock) a stage cannot be told
    // from one another run is filling: none is removed.
    if (rc == 0) {
        if (auto names = list_names_at(fd.get()))
            for (const auto& n : *names)
                if (std::string_view(n).starts_with(kStageNamePrefix)) discard(fd.get(), n);
    }
    return SwapLock(std::move(fd), {st.st_dev, st.st_ino});
}

FolderSwap::FolderSwap(int parent, std::string name, std::string stage_name, Fd current, Fd stage, mode_t mode)
    : parent_(parent),
      name_(std::move(name)),
      stage_name_(std::move(stage_name)),
      current_(std::move(current)),
      stage_(std::move(stage)),
      mode_(mode) {}

// The parent of -1 tells the other object's destructor to do nothing, so just one object cleans
// up.
FolderSwap::FolderSwap(FolderSwap&& other) noexcept
    : parent_(std::exchange(other.parent_, -1)),
      name_(std::move(other.name_)),
      stage_name_(std::move(other.stage_name_)),
      old_name_(std::move(other.old_name_)),
      current_(std::move(other.current_)),
      stage_(std::move(other.stage_)),
      mode_(other.mode_),
      modes_(std::move(other.modes_)),
      state_(other.state_) {}

FolderSwap::~FolderSwap() {
    if (parent_ < 0) return;
    switch (state_) {
        // Before commit, or after undo, the stage name holds the unfinished version; after an
        // exchange it holds the old one. The same removal serves both.
        case State::Staging:
        case State::Exchanged: discard(parent_, stage_name_); break;
        case State::Replaced: discard(parent_, old_name_); break;
        // There was no old version, and the stage now stands under the final name.
        case State::Created: break;
    }
}

std::expected<FolderSwap, std::error_code> FolderSwap::begin(const SwapLock& lock, std::string_view name) {
    // The name must be a single component, or the swap could reach outside the locked parent.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return std::unexpected(err(EINVAL));
    const int parent = lock.parent();
    const std::string target(name);
    Fd current(open_dir_at(parent, target.c_str()));
    mode_t mode = 0777;
    if (current.get() >= 0) {
        struct stat st{};
        if (::fstat(current.get(), &st) != 0) return std::unexpected(last());
        // Remembered for commit, because the stage is made with owner access added and without the
        // special bits.
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return std::unexpected(last());
    }
    std::string stage_name;
    for (int attempt = 0; attempt < 8; ++attempt) {
        stage_name = random_name(kStageNamePrefix);
        // A new folder gets what mkdir gives (the umask applies); a new version
        // the mode of the old, open to us until commit.
        if (::mkdirat(parent, stage_name.c_str(), current.get() >= 0 ? ((mode | 0700) & 0777) : 0777) == 0) break;
        if (errno != EEXIST) return std::unexpected(last());
        // Cleared so that an empty name after the loop means all eight attempts met an existing
        // entry.
        stage_name.clear();
    }
    if (stage_name.empty()) return std::unexpected(err(EEXIST));
    Fd stage(open_dir_at(parent, stage_name.c_str()));
    if (stage.get() < 0) {
        // Saved first, since unlinkat may overwrite errno.
        const auto ec = last();
        ::unlinkat(parent, stage_name.c_str(), AT_REMOVEDIR);
        return std::unexpected(ec);
    }
    // For a new folder, the mode mkdir really gave is read back, so that commit does not undo the
    // umask: 0777 under 022 stays 0755.
    if (current.get() < 0) {
        struct stat st{};
        if (::fstat(stage.get(), &st) == 0) mode = st.st_mode & 07777;
    }
    return FolderSwap(parent, target, std::move(stage_name), std::move(current), std::move(stage), mode);
}

std::expected<void, std::error_code> FolderSwap::carry_over(const CarryFilter& keep) {
    // With no folder in place there is nothing to carry, and the stage stays as the caller fills
    // it.
    if (current_.get() < 0) return {};
    std::string rel;
    return carry_dir(current_.get(), stage_.get(), rel, keep, modes_);
}

std::expected<void, std::error_code> FolderSwap::commit() {
    // A second commit would exchange the old version back in, so it is refused.
    if (state_ != State::Staging) return std::unexpected(err(EINVAL));
    // Deepest first: a folder closed to us would hide those below it.
    for (auto it = modes_.rbegin(); it != modes_.rend(); ++it)
        if (auto dir = open_beneath(stage_.get(), it->first, O_RDONLY | O_DIRECTORY | O_NOFOLLOW))
            ::fchmod(dir->get(), it->second);
    ::fchmod(stage_.get(), mode_);
    const char* stage = stage_name_.c_str();
    const char* name = name_.c_str();
    // The exchange needs both names to exist and swaps them in one step; the old version then
    // stands under the stage name.
    if (::renameat2(parent_, stage, parent_, name, RENAME_EXCHANGE) == 0) {
        state_ = State::Exchanged;
        return {};
    }
    if (errno == ENOENT) {  // nothing at the name (any more)
        // RENAME_NOREPLACE fails if something has appeared at the name meanwhile, so it is not
        // overwritten.
        if (::renameat2(parent_, stage, parent_, name, RENAME_NOREPLACE) == 0) {
            state_ = State::Created;
            return {};
        }
        // EINVAL here means the file system does not know the flag; only then is a plain rename
        // used.
        if (errno != EINVAL) return std::unexpected(last());
        if (::renameat(parent_, stage, parent_, name) != 0) return std::unexpected(last());
        state_ = State::Created;
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last());
    // No exchange on this file system: two renames, with the old version put
    // back when the second fails.
    std::string old_name = random_name(kOldNamePrefix);
    if (::renameat(parent_, name, parent_, old_name.c_str()) != 0) return std::unexpected(last());
    if (::renameat(parent_, stage, parent_, name) != 0) {
        // Kept before the rename back, so that the caller gets the cause of the failure. The state
        // is still Staging, and the destructor removes the stage.
        const auto ec = last();
        ::renameat(parent_, old_name.c_str(), parent_, name);
        return std::unexpected(ec);
    }
    // Recorded only after both renames succeeded, since the destructor deletes whatever old_name_
    // names in this state.
    old_name_ = std::move(old_name);
    state_ = State::Replaced;
    return {};
}

// Moves the new version back under the stage name, reversing the renames that commit made. Before
// a commit there is nothing to reverse, and the call succeeds.
std::expected<void, std::error_code> FolderSwap::undo() {
    const char* stage = stage_name_.c_str();
    const char* name = name_.c_str();
    switch (state_) {
        case State::Staging: return {};
        case State::Exchanged:
            if (::renameat2(parent_, stage, parent_, name, RENAME_EXCHANGE) != 0) return std::unexpected(last());
            break;
        case State::Created:
            if (::renameat(parent_, name, parent_, stage) != 0) return std::unexpected(last());
            break;
        case State::Replaced:
            // The new version has to leave the name first, so that the old one can return to it.
            if (::renameat(parent_, name, parent_, stage) != 0) return std::unexpected(last());
            if (::renameat(parent_, old_name_.c_str(), parent_, name) != 0) return std::unexpected(last());
            break;
    }
    // The new version is a stage again, which makes the destructor discard it and leave the
    // restored folder alone.
    state_ = State::Staging;
    return {};
}

}  // namespace vantorel::platform
