#include "platform/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vantorel::platform {

std::error_code write_file_nofollow(const std::filesystem::path& path, std::string_view content) {
    const std::string& native = path.native();
    if (native.find('\0') != std::string::npos) return std::make_error_code(std::errc::invalid_argument);
    int fd;
    do {
        fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return {errno, std::generic_category()};
    const char* data = content.data();
    std::size_t left = content.size();
    std::error_code ec;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = {errno, std::generic_category()};
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Cut what is left of a longer old content. Not truncating to zero first
    // spares ext4 the forced flush it does for truncate-and-rewrite.
    if (!ec && ::ftruncate(fd, static_cast<off_t>(content.size())) != 0) ec = {errno, std::generic_category()};
    if (::close(fd) != 0 && !ec && errno != EINTR) ec = {errno, std::generic_category()};
    return ec;
}

}  // namespace vantorel::platform
