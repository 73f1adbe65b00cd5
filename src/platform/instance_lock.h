#pragma once
// One running copy per data folder: an advisory lock (flock) on a file in it, held for the
// process's life. It goes with the process however that ends, programs the process starts
// do not inherit it, and taking it never waits.
#include <filesystem>
#include <system_error>

#include "platform/fd.h"

namespace vantorel::platform {

class InstanceLock {
public:
    enum class Outcome { held, held_elsewhere, failed };

    // Takes the lock on `file`, creating it and its folders when missing.
    static InstanceLock take(const std::filesystem::path& file);

    InstanceLock() = default;
    InstanceLock(InstanceLock&&) noexcept = default;
    InstanceLock& operator=(InstanceLock&&) noexcept = default;

    // What taking it found; a release leaves it as it was.
    Outcome outcome() const { return outcome_; }
    // Why it failed (outcome failed).
    std::error_code error() const { return error_; }
    // Lets another copy take it, as before a restart.
    void release();

private:
    Fd fd_{-1};
    Outcome outcome_ = Outcome::failed;
    std::error_code error_;
};

}  // namespace vantorel::platform
