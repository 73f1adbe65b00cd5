#pragma once
// Replacing a folder whole. The new version is built beside it under a hidden
// name and swapped in with one rename, so the folder is always all old or all
// new, whatever fails and even when the process dies half-way. Every step is
// made relative to the parent folder opened once.
#include <sys/stat.h>
#include <sys/types.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fd.h"

namespace vantorel::platform {

// Names of versions being built. Listings pass over names starting with "."
// already; what an interrupted run left is removed by the next lock taken on
// the same parent folder.
inline constexpr std::string_view kStageNamePrefix = ".vantorel-stage-";

// Where a file system cannot exchange two names, the old version is kept under
// this name while the new one moves in; a crash there leaves it for the user.
inline constexpr std::string_view kOldNamePrefix = ".vantorel-old-";

// Serialises the swaps inside one parent folder, across threads and processes
// (flock): a new version is always built from the one in place, never from one
// another swap is about to discard. Taking it removes abandoned stages.
class SwapLock {
public:
    static std::expected<SwapLock, std::error_code> take(int parent);
    int parent() const { return fd_.get(); }
    // The parent folder's identity: locks on several parents are taken in this
    // order, and two targets in one parent share one lock.
    std::pair<dev_t, ino_t> id() const { return id_; }

private:
    SwapLock(Fd fd, std::pair<dev_t, ino_t> id) : fd_(std::move(fd)), id_(id) {}
    Fd fd_;
    std::pair<dev_t, ino_t> id_;
};

// What carry_over does with one entry of the folder in place.
enum class Carry { Keep, Drop };

// `rel`: the entry's path inside the folder, "/" between components; `st`: its
// lstat; `dir` and `name`: where it stands, to read it. A folder kept is walked
// (its entries asked for in turn); one dropped goes with all it holds.
using CarryFilter = std::function<Carry(std::string_view rel, const struct stat& st, int dir, const char* name)>;

class FolderSwap {
public:
    // Starts a new version of the folder `name` in the lock's parent; the lock
    // must outlive the swap. Nothing at the name is no error (commit creates
    // it); a link or anything else that is no folder fails (ELOOP, ENOTDIR).
    static std::expected<FolderSwap, std::error_code> begin(const SwapLock& lock, std::string_view name);

    FolderSwap(FolderSwap&& other) noexcept;
    FolderSwap& operator=(FolderSwap&&) = delete;
    // Removes the unfinished stage, or after commit the old version.
    ~FolderSwap();

    int current() const { return current_.get(); }  // the folder in place; -1 when there is none
    int stage() const { return stage_.get(); }

    // Copies into the stage what `keep` accepts of the folder in place: folders
    // are made anew with their modes, everything else is hard-linked (copied
    // where no link can be made), so nothing in place is touched.
    std::expected<void, std::error_code> carry_over(const CarryFilter& keep);

    // Swaps the stage in.
    std::expected<void, std::error_code> commit();

    // Puts the old version back after commit (a later part of the same change
    // failed). The new one is removed with the swap.
    std::expected<void, std::error_code> undo();

private:
    enum class State { Staging, Exchanged, Created, Replaced };
    FolderSwap(int parent, std::string name, std::string stage_name, Fd current, Fd stage, mode_t mode);

    int parent_;
    std::string name_;
    std::string stage_name_;
    std::string old_name_;  // State::Replaced only
    Fd current_;
    Fd stage_;
    mode_t mode_;                                        // the folder's own
    std::vector<std::pair<std::string, mode_t>> modes_;  // folders carried over, applied at commit
    State state_ = State::Staging;
};

}  // namespace vantorel::platform
