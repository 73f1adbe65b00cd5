/*
 * Checks minisign parsing and verification against keys and signatures made on the spot by
 * MinisignKeys. Texts pass through key_of() and sig_of(), which report a parse failure at once,
 * and then go to verify() or verify_file(). The refusal tests start from a good signature and
 * change one thing, so that a particular check has to catch it. with_line() and line_of() do such
 * edits on the signature text, counting lines from 0.
 */
#include "host/minisign.h"

#include <gtest/gtest.h>

#include "support/minisign_keys.h"

using namespace vantorel;
namespace vt = vantorel::testing;
using vantorel::testing::MinisignKeys;

namespace {

minisign::PublicKey key_of(const MinisignKeys& keys) {
    auto key = minisign::parse_public_key(keys.public_key_base64());
    // error() is evaluated only when the expectation fails, so it is not called on a result that
    // holds a key. The default key returned then lets the test go on to report more.
    EXPECT_TRUE(key.has_value()) << key.error();
    return key.value_or(minisign::PublicKey{});
}

minisign::Signature sig_of(const std::string& text) {
    auto sig = minisign::parse_signature(text);
    EXPECT_TRUE(sig.has_value()) << sig.error();
    return sig.value_or(minisign::Signature{});
}

// Swaps one line of a signature file.
std::string with_line(const std::string& sig_text, int index, const std::string& line) {
    std::vector<std::string> ls;
    std::size_t start = 0;
    while (start < sig_text.size()) {
        auto nl = sig_text.find('\n', start);
        // On a last line without a newline, `nl` is npos and the length becomes huge; substr()
        // cuts it to what is left.
        ls.push_back(sig_text.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    ls.at(static_cast<std::size_t>(index)) = line;
    std::string out;
    for (const auto& l : ls) out += l + "\n";
    return out;
}

std::string line_of(const std::string& text, int index) {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

}  // namespace

TEST(MinisignTest, VerifiesBothSignatureForms) {
    MinisignKeys keys;
    const std::string data = "release bytes\n";
    for (bool legacy : {false, true}) {
        std::string sig_text = keys.sign_bytes(data, "version:1.2.3 file:app", legacy);
        // The Base64 form goes through the unwrapping step first; the plain text is parsed further
        // down, and both must give a signature that verifies.
        auto sig = sig_of(vt::base64_of(sig_text));
        EXPECT_EQ(sig.prehashed, !legacy);
        auto ok = minisign::verify(key_of(keys), sig, data);
        ASSERT_TRUE(ok.has_value()) << ok.error();
        EXPECT_EQ(*ok, "version:1.2.3 file:app");
        // The plain file texts are accepted as well as their Base64 forms.
        auto plain_key = minisign::parse_public_key(keys.public_key_file());
        ASSERT_TRUE(plain_key.has_value());
        EXPECT_TRUE(minisign::verify(*plain_key, sig_of(sig_text), data).has_value());
    }
}

TEST(MinisignTest, VerifiesAFileOnDisk) {
    MinisignKeys keys;
    vt::TempDir dir;
    // 3 MiB fills the 64 KiB read buffer 48 times, so the file must be hashed, or collected,
    // correctly across many reads.
    std::string big(3 << 20, 'z');
    vt::write_file(dir / "app", big);
    for (bool legacy : {false, true}) {
        auto sig = sig_of(keys.sign(dir / "app", "c", legacy));
        EXPECT_TRUE(minisign::verify_file(key_of(keys), sig, dir / "app").has_value());
        // The signature is good here; the failure has to come from opening the file.
        EXPECT_FALSE(minisign::verify_file(key_of(keys), sig, dir / "missing").has_value());
    }
}

TEST(MinisignTest, RefusesWhatDoesNotVerify) {
    MinisignKeys keys, other;
    const std::string data = "the real bytes";
    const std::string sig_text = keys.sign_bytes(data, "version:1.0.0");
    const auto key = key_of(keys);

    // Another key with the same id: the signature itself must fail.
    auto same_id = key_of(other);
    // With equal ids the early id comparison passes, which leaves the Ed25519 check to refuse the
    // key.
    same_id.key_id = key.key_id;

    auto other_id = sig_of(sig_text);
    // One flipped bit changes the id while the signature bytes stay valid for the key, so only the
    // id comparison can refuse this.
    other_id.key_id[0] ^= 1;

    auto altered_comment = sig_of(sig_text);
    // The signature over the data still verifies; only the global signature notices the new
    // comment.
    altered_comment.trusted_comment = "version:9.9.9";

    struct Case {
        const char* what;
        minisign::PublicKey key;
        minisign::Signature sig;
        std::string data;
    };
    for (const Case& c : {
             Case{"tampered bytes", key, sig_of(sig_text), "the real bytez"},
             Case{"wrong key", key_of(other), sig_of(sig_text), data},
             Case{"wrong key, same id", same_id, sig_of(sig_text), data},
             Case{"wrong key id", key, other_id, data},
             Case{"altered trusted comment", key, altered_comment, data},
             Case{"legacy signature of other bytes", key, sig_of(keys.sign_bytes("other", "c", true)), data},
         }) {
        EXPECT_FALSE(minisign::verify(c.key, c.sig, c.data).has_value()) << c.what;
    }
}

TEST(MinisignTest, RefusesMalformedSignaturesAndKeys) {
    MinisignKeys keys;
    const std::string sig_text = keys.sign_bytes("x", "c");
    // The signature line with an algorithm minisign never made.
    std::string raw_line = line_of(sig_text, 1);
    // "RXq" decodes to the letters "Ez". Replacing three characters with three keeps the line at
    // 74 bytes, so the refusal comes from the algorithm check and not from the length.
    std::string unknown_alg = with_line(sig_text, 1, "RXq" + raw_line.substr(3));
    // In order: nothing, only blanks, too few lines, an unknown algorithm, a line that does not
    // decode, a missing prefix, and "AAAA", which decodes to 3 bytes where 64 are needed.
    for (const std::string& bad : {std::string(), std::string("   "), std::string("untrusted comment: x\n"),
                                   unknown_alg, with_line(sig_text, 1, "not base64!"),
                                   with_line(sig_text, 2, "no trusted comment prefix"),
                                   with_line(sig_text, 3, "AAAA")}) {
        EXPECT_FALSE(minisign::parse_signature(bad).has_value()) << bad;
    }
    // A signature text starts like a key file, but its second line decodes to 74 bytes and not 42.
    // The wrapped "hello" gives 5 bytes without the comment prefix, so it is tried as a key line
    // and fails on length.
    for (const std::string& bad : {std::string(), std::string("RWQ"), sig_text, vt::base64_of("hello")}) {
        EXPECT_FALSE(minisign::parse_public_key(bad).has_value()) << bad;
    }
}
