/*
 * Copies a skill, folder or single file, into a destination folder and refuses if its name is
 * taken there. copy_skill checks the paths, lets copy_tree or copy_one_file fill a private
 * temporary name beside the target, and then renames that into place. copy_tree calls itself for
 * subfolders and passes one Walk along, by which it notices link loops and its own output.
 * Failures travel back as message text.
 */
#include "tools/copy.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "platform/beneath.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tools/path_names.h"

namespace vantorel {
namespace {

namespace fs = std::filesystem;

using FileId = std::pair<dev_t, ino_t>;

constexpr const char* kIntoItself = "Failed to copy skill: the destination lies inside the skill's own folder";

// stat follows links, so a link and the folder behind it give the same id.
std::optional<FileId> file_id(const fs::path& p) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// Folders being walked (for links back to an ancestor) and folders this copy
// made (so the walk never reads its own output).
struct Walk {
    // Used as a stack: it holds just the chain from the top folder down to the current one. A
    // folder linked twice side by side is therefore copied twice and not taken for a loop.
    std::vector<FileId> ancestors;
    std::set<FileId> created;
};

// The system's file copy; a FIFO or device is refused before it is opened.
std::expected<void, std::string> copy_one_file(const fs::path& from, const fs::path& to) {
    // A missing source passes this check on purpose of the message: the copy below then reports
    // the system's own error.
    if (platform::path_exists(from) && !platform::is_regular_file(from))
        return std::unexpected(std::string("Failed to copy file: not a regular file"));
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec) return std::unexpected(fmt::format("Failed to copy file: {}", os_error_text(ec)));
    return {};
}

std::expected<void, std::string> copy_tree(const fs::path& source, const fs::path& target, Walk& walk) {
    const auto source_id = file_id(source);
    // Both checks run before the target is made, so a refused folder gets no empty counterpart.
    if (source_id) {
        if (walk.created.contains(*source_id)) return std::unexpected(std::string(kIntoItself));
        for (const auto& a : walk.ancestors)
            if (a == *source_id) return std::unexpected(fmt::format("Failed to read directory: {}", os_error_text(ELOOP)));
    }

    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) return std::unexpected(fmt::format("Failed to create directory: {}", os_error_text(ec)));
    // Recorded before the source is listed. If a/s is copied to b and holds a link to b, the walk
    // enters b, finds the temporary folder there and knows it by this id.
    if (auto id = file_id(target)) walk.created.insert(*id);

    fs::directory_iterator it(source, ec);
    if (ec) return std::unexpected(fmt::format("Failed to read directory: {}", os_error_text(ec)));
    if (source_id) walk.ancestors.push_back(*source_id);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(fmt::format("Failed to read directory: {}", os_error_text(ec)));
        const fs::path& entry = it->path();
        const fs::path dest = target / entry.filename();
        // A separate code, so that the type check does not overwrite ec, which belongs to the
        // iterator.
        std::error_code type_ec;
        if (fs::is_directory(entry, type_ec)) {  // links followed
            if (auto copied = copy_tree(entry, dest, walk); !copied) return copied;
        } else if (auto copied = copy_one_file(entry, dest); !copied) {
            return copied;
        }
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops and the error
    // is picked up here.
    if (ec) return std::unexpected(fmt::format("Failed to read directory: {}", os_error_text(ec)));
    if (source_id) walk.ancestors.pop_back();
    return {};
}

// A new entry of a random private name in the open folder: an empty folder
// (permissions as a plain mkdir gives) or, for a file copy, just the name.
std::expected<std::string, std::error_code> temp_sibling(int dir, bool folder) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::uint64_t r = 0;
        // Without random bytes the thread id and the attempt number make the name, so a retry
        // still tries another one.
        if (::getrandom(&r, sizeof r, 0) != sizeof r) r = static_cast<std::uint64_t>(::gettid()) * 2654435761u + attempt;
        std::string name = fmt::format(".vantorel-copy-{:016x}", r);
        if (!folder) {
            // For a file the name is just checked to be free; copy_one_file creates it and fails
            // if it has been taken since.
            struct stat st{};
            if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return name;
            continue;
        }
        if (::mkdirat(dir, name.c_str(), 0777) == 0) return name;
        if (errno != EEXIST) return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    return std::unexpected(std::error_code(EEXIST, std::generic_category()));
}

// Compares whole path elements: /a/b and /a/b/c are inside /a/b, /a/bc is not. Both paths must
// already be free of links and dots.
bool is_same_or_inside(const fs::path& p, const fs::path& folder) {
    auto b = p.begin();
    for (auto a = folder.begin(); a != folder.end(); ++a, ++b)
        if (b == p.end() || *a != *b) return false;
    return true;
}

}  // namespace

// Writes straight into the target, with no temporary name, so after an error the part already
// copied stays.
std::expected<void, std::string> copy_dir_recursive(const fs::path& source, const fs::path& target) {
    Walk walk;
    return copy_tree(source, target, walk);
}

std::expected<std::string, std::string> copy_skill(const std::string& source_path, const std::string& dest_dir) {
    std::error_code ec;
    // Comes first because system calls would stop at the NUL and act on the shorter path.
    if (has_nul(dest_dir))
        return std::unexpected(fmt::format("Failed to create destination directory: {}", os_error_text(EINVAL)));
    if (!platform::path_exists(dest_dir)) {
        fs::create_directories(dest_dir, ec);
        if (ec) return std::unexpected(fmt::format("Failed to create destination directory: {}", os_error_text(ec)));
    }
    // A trailing slash is allowed, so skills/folder/ gives folder; "/" or a path ending in ".."
    // gives no name.
    const auto name = final_name(source_path);
    if (!name || has_nul(source_path)) return std::unexpected(std::string("Invalid source path"));
    const fs::path target = fs::path(dest_dir) / *name;
    const auto already_there = [&] {
        return std::unexpected(
            fmt::format("Skill '{}' already exists in destination", platform::path_text(fs::path(*name))));
    };
    // lstat: a link standing at the name, dangling or not, counts as taken.
    struct stat st{};
    if (::lstat(target.c_str(), &st) == 0) return already_there();

    // A missing source counts as a file here, and copy_one_file reports it.
    const bool is_folder = fs::is_directory(source_path, ec);
    if (is_folder) {
        std::error_code source_ec, dest_ec;
        // Resolving links shows where both folders really are. An overlap that arises through a
        // link inside the source is left to copy_tree.
        const fs::path real_source = fs::canonical(source_path, source_ec);
        const fs::path real_dest = fs::canonical(dest_dir, dest_ec);
        if (!source_ec && !dest_ec && is_same_or_inside(real_dest, real_source))
            return std::unexpected(std::string(kIntoItself));
    }

    // The copy is made under a fresh private name beside the target and renamed
    // into place only once whole, so a failed copy leaves nothing that blocks a
    // retry and the target name is never written through.
    auto dest = platform::open_root_dir(dest_dir);
    if (!dest) return std::unexpected(fmt::format("Failed to create destination directory: {}", os_error_text(dest.error())));
    auto temp = temp_sibling(dest->get(), is_folder);
    if (!temp) return std::unexpected(fmt::format("Failed to create directory: {}", os_error_text(temp.error())));
    const fs::path temp_path = fs::path(dest_dir) / *temp;
    auto discard = [&] { (void)platform::remove_tree_at(dest->get(), *temp); };

    if (is_folder) {
        Walk walk;
        if (auto copied = copy_tree(source_path, temp_path, walk); !copied) {
            discard();
            return std::unexpected(copied.error());
        }
    } else if (auto copied = copy_one_file(source_path, temp_path); !copied) {
        discard();
        return std::unexpected(copied.error());
    }
    // The name may have been taken since the lstat above; RENAME_NOREPLACE makes the kernel refuse
    // instead of replacing it.
    if (::renameat2(dest->get(), temp->c_str(), dest->get(), std::string(*name).c_str(), RENAME_NOREPLACE) != 0) {
        // Saved first, since the calls made by discard can change errno.
        const int e = errno;
        discard();
        if (e == EEXIST) return already_there();
        return std::unexpected(fmt::format("Failed to copy file: {}", os_error_text(e)));
    }
    return platform::path_text(target);
}

}  // namespace vantorel
