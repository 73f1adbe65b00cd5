#pragma once
// A cheap pass over one folder: the entry types come from the listing itself,
// and only links and entries of unknown type cost a stat.
#include <filesystem>
#include <optional>
#include <string_view>

namespace vantorel::platform {

class DirScan {
public:
    struct Entry {
        std::string_view name;  // valid until the next call to next()
        bool is_dir;            // links followed; a broken link is no folder
    };

    explicit DirScan(const std::filesystem::path& dir);
    ~DirScan();
    DirScan(const DirScan&) = delete;
    DirScan& operator=(const DirScan&) = delete;

    bool is_open() const { return dir_ != nullptr; }
    // The next entry other than "." and "..", or nullopt at the end or on a read error.
    std::optional<Entry> next();
    // Whether a path relative to the folder exists (links followed).
    bool exists(const char* relative) const;

private:
    void* dir_ = nullptr;
};

}  // namespace vantorel::platform
