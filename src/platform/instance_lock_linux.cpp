/*
 * Takes an flock without waiting and keeps the descriptor inside the InstanceLock, so the lock
 * lasts until release() or destruction gives that descriptor up.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

namespace vantorel::platform {

InstanceLock InstanceLock::take(const std::filesystem::path& file) {
    // Starts out as `failed`, so the error paths below need to set only `error_`.
    InstanceLock lock;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        lock.error_ = ec;
        return lock;
    }
    // Close-on-exec: a program started from the app must not keep the lock after the app ends.
    Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600));
    if (fd.get() < 0) {
        lock.error_ = std::error_code(errno, std::generic_category());
        return lock;
    }
    int rc;
    do rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Another open of the file has the lock: an expected answer, so `error_` stays empty.
        if (errno == EWOULDBLOCK) lock.outcome_ = Outcome::held_elsewhere;
        else lock.error_ = std::error_code(errno, std::generic_category());
        return lock;
    }
    lock.fd_ = std::move(fd);
    lock.outcome_ = Outcome::held;
    return lock;
}

void InstanceLock::release() {
    fd_ = Fd(-1);
}

}  // namespace vantorel::platform
