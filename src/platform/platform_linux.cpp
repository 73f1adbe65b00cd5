/*
 * Answers questions about the user and about paths from the environment, the passwd database and
 * the file system. The home folder and the shell are looked up in the environment first, then in
 * the passwd entry, and a value that is not an absolute path is passed over. Path text is checked
 * byte by byte.
 */
#include "platform/platform.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vantorel::platform {
namespace {

// The strings in the returned entry lie in `buf` and the entry itself is `pw`, so both must
// outlive its use. Null means a failed lookup or no such user.
const passwd* own_passwd_entry(std::vector<char>& buf, passwd& pw) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no fixed limit.
    buf.resize(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) != 0) return nullptr;
    return result;
}

void append_utf8_replacement(std::string& out) { out += "\xEF\xBF\xBD"; }

}  // namespace

std::optional<std::filesystem::path> home_dir() {
    if (const char* env = std::getenv("HOME"); env && env[0] == '/') return std::filesystem::path(env);
    std::vector<char> buf;
    passwd pw{};
    if (const passwd* entry = own_passwd_entry(buf, pw); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

std::string login_shell() {
    if (const char* env = std::getenv("SHELL"); env && env[0] == '/') return env;
    std::vector<char> buf;
    passwd pw{};
    if (const passwd* entry = own_passwd_entry(buf, pw); entry && entry->pw_shell && entry->pw_shell[0] == '/')
        return entry->pw_shell;
    return "/bin/sh";
}

std::string path_text(const std::filesystem::path& p) {
    const std::string& raw = p.native();
    std::string out;
    out.reserve(raw.size());
    size_t i = 0;
    while (i < raw.size()) {
        auto c = static_cast<unsigned char>(raw[i]);
        // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so 2 bytes; 0xFF fits no
        // pattern and gives 0.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len > 0 && i + len <= raw.size();
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
        if (ok && len > 1) {
            // Reject overlong forms, surrogates and values past U+10FFFF.
            uint32_t cp = c & (0xFF >> (len + 1));
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(raw[i + k]) & 0x3F);
            // Smallest value that needs each length. C0 AF decodes to 0x2F, below 0x80, so it is
            // rejected.
            static constexpr uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= min_for_len[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (ok) {
            out.append(raw, i, len);
            i += len;
        } else {
            append_utf8_replacement(out);
            // Moves on by one byte only, so a valid character right after a bad byte is kept.
            ++i;
        }
    }
    return out;
}

bool path_exists(const std::filesystem::path& p) {
    struct stat st{};
    // A NUL byte would cut the path short and test another one.
    const std::string& native = p.native();
    return !native.empty() && native.find('\0') == std::string::npos && ::stat(native.c_str(), &st) == 0;
}

}  // namespace vantorel::platform
