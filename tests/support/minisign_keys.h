/*
 * Runs the minisign program to make a throwaway key pair and sign test data with it. Construction
 * creates both keys in a temporary folder, and later signing uses that secret key and returns the
 * signature file's text. In-memory bytes are first written to a file there, then signed the same
 * way.
 */
#pragma once
// Key pairs and signatures made with Debian's minisign at test time.
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_home.h"

namespace vantorel::testing {

inline std::string base64_of(const std::string& text) {
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the NUL: 3 input bytes give size 5, leaving 4 characters.
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

class MinisignKeys {
public:
    MinisignKeys() {
        // -W stores the secret key without a password, so signing never waits at a prompt.
        std::string cmd = "minisign -G -W -p '" + (dir_ / "key.pub").string() + "' -s '" +
                          (dir_ / "key.sec").string() + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("minisign -G failed");
    }
    std::string public_key_file() const { return read_file(dir_ / "key.pub"); }
    // The form the app's settings and release manifests carry.
    std::string public_key_base64() const { return base64_of(public_key_file()); }

    // Signature file text for `file`; `legacy` makes the "Ed" form.
    std::string sign(const std::filesystem::path& file, const std::string& trusted_comment,
                     bool legacy = false) const {
        // Every call overwrites this one file, so its text is read back before returning.
        auto sig = dir_ / "out.minisig";
        std::string cmd = std::string("minisign -S ") + (legacy ? "-l " : "") + "-s '" + (dir_ / "key.sec").string() +
                          "' -m '" + file.string() + "' -x '" + sig.string() + "' -t '" + trusted_comment +
                          "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("minisign -S failed");
        return read_file(sig);
    }
    std::string sign_bytes(const std::string& bytes, const std::string& trusted_comment, bool legacy = false) const {
        write_file(dir_ / "payload", bytes);
        return sign(dir_ / "payload", trusted_comment, legacy);
    }

private:
    // Deletes the keys, payload and last signature on destruction.
    TempDir dir_;
};

}  // namespace vantorel::testing
