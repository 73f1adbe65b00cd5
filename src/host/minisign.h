#pragma once
// minisign signatures over Ed25519: the prehashed form ("ED", BLAKE2b-512 of
// the file) and the legacy form ("Ed", the file itself).
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantorel::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = true;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// Accepts the key line, the text of a public-key file, or Base64 of that text.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// Accepts the text of a signature file or Base64 of that text.
std::expected<Signature, std::string> parse_signature(std::string_view text);

// Checks the signature over `data` and the trusted comment's global
// signature; answers the trusted comment.
std::expected<std::string, std::string> verify(const PublicKey& key, const Signature& sig, std::string_view data);

// The same over a file's bytes, read once as they are now.
std::expected<std::string, std::string> verify_file(const PublicKey& key, const Signature& sig,
                                                    const std::filesystem::path& file);

std::string key_id_hex(const KeyId& id);

}  // namespace vantorel::minisign
