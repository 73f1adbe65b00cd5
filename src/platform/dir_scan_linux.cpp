/*
 * Lists one folder through opendir and readdir, keeping the DIR handle as an opaque pointer from
 * construction to destruction.
 */
#include "platform/dir_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace vantorel::platform {

DirScan::DirScan(const std::filesystem::path& dir) {
    const std::string& native = dir.native();
    // c_str() ends at the first NUL, so a path holding one would open another folder; the scan
    // stays closed instead.
    if (native.find('\0') == std::string::npos) dir_ = ::opendir(native.c_str());
}

DirScan::~DirScan() {
    if (dir_) ::closedir(static_cast<DIR*>(dir_));
}

std::optional<DirScan::Entry> DirScan::next() {
    if (!dir_) return std::nullopt;
    DIR* d = static_cast<DIR*>(dir_);
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) return std::nullopt;
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        bool is_dir = e->d_type == DT_DIR;
        // For these types the listing gives no answer. Flags of 0 make fstatat follow the link,
        // and a failed stat counts as no folder.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st{};
            is_dir = ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        return Entry{name, is_dir};
    }
}

bool DirScan::exists(const char* relative) const {
    struct stat st{};
    return dir_ && ::fstatat(::dirfd(static_cast<DIR*>(dir_)), relative, &st, 0) == 0;
}

}  // namespace vantorel::platform
