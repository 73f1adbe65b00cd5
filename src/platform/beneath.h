#pragma once
// Opening, writing and removing entries beneath a folder that was opened once.
// Every write and removal inside a skill, sync or scope folder goes through
// here: the kernel (openat2 RESOLVE_BENEATH) refuses any escape through ".."
// or a link, so no check can go stale between the test and the use. Where
// openat2 is missing, each component is opened with O_NOFOLLOW instead, which
// refuses every link on the way.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/fd.h"

namespace vantorel::platform {

// `rel` below holds components separated by "/"; empty and "." components are
// skipped, a ".." or a leading "/" fails with EXDEV. A link that would lead
// out of the root fails with EXDEV (or ELOOP on the fallback path).

// Opens a folder to work beneath. Links in `dir` itself are followed: it is
// the caller's trusted root.
std::expected<Fd, std::error_code> open_root_dir(const std::filesystem::path& dir);

// Opens the folder at the absolute path `dir` following no link anywhere on
// it, creating missing folders when `create`. Meant for a path whose links were
// resolved already: a link swapped in since fails (ELOOP, ENOTDIR) instead of
// leading elsewhere.
std::expected<Fd, std::error_code> open_resolved_dir(const std::filesystem::path& dir, bool create);

// openat beneath `root`, with `flags` (O_CLOEXEC added) and `mode` for O_CREAT.
// Pass O_NOFOLLOW to refuse a link at the last component as well.
std::expected<Fd, std::error_code> open_beneath(int root, std::string_view rel, int flags, mode_t mode = 0);

// Opens the folder `rel` beneath `root`, creating missing folders one mkdirat
// at a time. An empty `rel` opens the root itself.
std::expected<Fd, std::error_code> make_dirs_beneath(int root, std::string_view rel);

// Writes `bytes` as the whole file at `name` inside the open folder `dir`: a
// private sibling is written, then renamed over the name. A link standing at
// the name is replaced, never written through; a folder there fails with
// EISDIR, a FIFO, socket or device with ENXIO (never waited on). A regular file replaced keeps its mode;
// a new file gets `new_mode` (before the umask).
std::expected<void, std::error_code> replace_file_at(int dir, std::string_view name, std::string_view bytes,
                                                     mode_t new_mode = 0666);

// replace_file_at for `rel` beneath `root`, its missing folders created.
std::expected<void, std::error_code> replace_file_beneath(int root, std::string_view rel, std::string_view bytes,
                                                          mode_t new_mode = 0666);

// Removes the entry `name` of the open folder `dir`: a file or link is
// unlinked, a folder removed with all it holds. No link is ever followed.
// A missing entry is no error.
std::expected<void, std::error_code> remove_tree_at(int dir, std::string_view name);

// remove_tree_at for `rel` beneath `root`.
std::expected<void, std::error_code> remove_beneath(int root, std::string_view rel);

// The names in the open folder `dir`, without "." and "..".
std::expected<std::vector<std::string>, std::error_code> list_names_at(int dir);

// The private siblings replace_file_at writes begin with this; a folder walk
// that deletes must pass them over (they belong to a write in progress).
inline constexpr std::string_view kTempNamePrefix = ".vantorel-tmp-";

// Test hook: take the O_NOFOLLOW component walk even where openat2 exists.
void force_component_walk(bool on);

}  // namespace vantorel::platform
