/*
 * Turns minisign key and signature text into fixed-size byte arrays and checks Ed25519 signatures
 * with libsodium. Text first goes through unwrap(), which takes off an optional Base64 layer, then
 * is cut into lines and decoded; the decoded length and two algorithm letters decide whether it is
 * accepted. verify() and verify_file() differ in where the bytes come from: both build the signed
 * message, either a hash or the bytes themselves, and leave the decision to check(). Failures come
 * back as text in std::expected.
 */
#include "host/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/errors.h"

namespace vantorel::minisign {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The space at the end belongs to the prefix. parse_signature() cuts off exactly this much, and a
// leftover space would join the comment and make the global signature fail.
constexpr std::string_view kTrusted = "trusted comment: ";

bool sodium_ready() {
    // The static local runs sodium_init() once, even with several threads, and keeps its answer.
    // The call gives 1 when the library was initialised already, so anything from 0 up counts as
    // ready.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
    text = trim(text);
    // Four characters give at most three bytes, and the extra three leave room for an incomplete
    // last group: a 56-character key line gets 45 bytes for its 42.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t len = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium may stop at a character it cannot use and still report
    // success, so the pointer must also have reached the end of the text.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

// The views point into `text`, so the string behind it must outlive them. "a\r\nb\n" gives "a" and
// "b": a closing newline adds no empty line.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// A file's text given as is or wrapped in Base64.
std::string unwrap(std::string_view text) {
    text = trim(text);
    // Only a single line can be a wrapped file. A bare key line is valid Base64 too, so the
    // decoded text is used only if it starts with the comment prefix; otherwise the trimmed input
    // is passed on as it came.
    if (text.find('\n') == std::string_view::npos && !text.starts_with(kUntrusted)) {
        if (auto raw = base64(text)) {
            std::string decoded(raw->begin(), raw->end());
            if (decoded.starts_with(kUntrusted)) return decoded;
        }
    }
    return std::string(text);
}

}  // namespace

std::string key_id_hex(const KeyId& id) {
    // minisign prints the id as a little-endian number.
    std::string out;
    // The bytes 01 02 03 04 05 06 07 08 therefore print as 0807060504030201.
    for (auto it = id.rbegin(); it != id.rend(); ++it) out += fmt::format("{:02X}", *it);
    return out;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
    if (!sodium_ready()) return std::unexpected(std::string("Failed to initialise libsodium"));
    std::string body = unwrap(text);
    std::string_view key_line = trim(body);
    // A key file has its comment on the first line and the key on the second; a bare key line
    // skips this step.
    if (key_line.starts_with(kUntrusted)) {
        auto ls = lines(key_line);
        if (ls.size() < 2) return std::unexpected(std::string("Invalid public key: no key line"));
        key_line = trim(ls[1]);
    }
    auto raw = base64(key_line);
    // The 42 bytes are 2 algorithm letters, 8 of key id and 32 of key. Checking the size first
    // keeps the fixed offsets below within the buffer.
    if (!raw || raw->size() != 42) return std::unexpected(std::string("Invalid public key: malformed key"));
    if ((*raw)[0] != 'E' || (*raw)[1] != 'd')
        return std::unexpected(std::string("Invalid public key: unsupported algorithm"));
    PublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
    if (!sodium_ready()) return std::unexpected(std::string("Failed to initialise libsodium"));
    // `ls` holds views into `body`, so `body` has to live until the last field is copied out.
    std::string body = unwrap(text);
    auto ls = lines(trim(body));
    if (ls.size() < 4 || !ls[0].starts_with(kUntrusted) || !ls[2].starts_with(kTrusted))
        return std::unexpected(std::string("Invalid signature: not a minisign signature"));
    auto raw = base64(ls[1]);
    // 2 algorithm letters, 8 of key id and 64 of signature make 74.
    if (!raw || raw->size() != 74) return std::unexpected(std::string("Invalid signature: malformed signature line"));
    Signature sig;
    // The case of the second letter picks the form: "ED" signs a hash of the data, "Ed" the data
    // itself. verify() and verify_file() branch on this flag.
    if ((*raw)[0] == 'E' && (*raw)[1] == 'D') sig.prehashed = true;
    else if ((*raw)[0] == 'E' && (*raw)[1] == 'd') sig.prehashed = false;
    else return std::unexpected(std::string("Invalid signature: unsupported signature algorithm"));
    std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
    std::memcpy(sig.signature.data(), raw->data() + 10, 64);
    // Taken over unchanged, inner and trailing spaces included, because the global signature
    // covers these very bytes.
    sig.trusted_comment = std::string(ls[2].substr(kTrusted.size()));
    auto global = base64(ls[3]);
    if (!global || global->size() != 64) return std::unexpected(std::string("Invalid signature: malformed global signature"));
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

namespace {

std::expected<std::string, std::string> check(const PublicKey& key, const Signature& sig,
                                              const std::uint8_t* message, std::size_t size) {
    // Comparing ids first gives a message that names both keys. A matching id proves nothing by
    // itself; the signature below still has to verify.
    if (sig.key_id != key.key_id)
        return std::unexpected(fmt::format("Signature was made with another key (key id {}, expected {})",
                                           key_id_hex(sig.key_id), key_id_hex(key.key_id)));
    if (crypto_sign_verify_detached(sig.signature.data(), message, size, key.key.data()) != 0)
        return std::unexpected(std::string("Signature verification failed"));
    // The global signature covers the 64 signature bytes followed directly by the comment, which
    // ties the comment to this one signature. A 22-byte comment makes an 86-byte message.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
        return std::unexpected(std::string("Signature verification failed: the trusted comment was altered"));
    return sig.trusted_comment;
}

}  // namespace

std::expected<std::string, std::string> verify(const PublicKey& key, const Signature& sig, std::string_view data) {
    if (!sodium_ready()) return std::unexpected(std::string("Failed to initialise libsodium"));
    auto bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    if (!sig.prehashed) return check(key, sig, bytes, data.size());
    // The prehashed form signs the full 64-byte BLAKE2b hash, computed without a key. Another
    // output length would give a different hash, not a shortened one.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes, data.size(), nullptr, 0);
    return check(key, sig, hash.data(), hash.size());
}

std::expected<std::string, std::string> verify_file(const PublicKey& key, const Signature& sig,
                                                    const std::filesystem::path& file) {
    if (!sodium_ready()) return std::unexpected(std::string("Failed to initialise libsodium"));
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(fmt::format("Failed to read {}: {}", file.string(), os_error_text(errno)));
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::string whole;  // the legacy form signs the bytes themselves
    // Reads go in 64 KiB pieces. The prehashed form feeds each to the hash, so memory use stays
    // flat; the legacy form has to collect the whole file first.
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved before close(), which may overwrite errno.
            int e = errno;
            ::close(fd);
            return std::unexpected(fmt::format("Failed to read {}: {}", file.string(), os_error_text(e)));
        }
        if (n == 0) break;
        if (sig.prehashed)
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()),
                                      static_cast<std::size_t>(n));
        else
            whole.append(buf.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!sig.prehashed) return check(key, sig, reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size());
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    return check(key, sig, hash.data(), hash.size());
}

}  // namespace vantorel::minisign
