/*
 * Checks URL parsing and component encoding through tables of inputs and expected texts. Accepted
 * addresses are compared after serialize, so one row covers both splitting and joining; refused
 * ones are told apart by whether the error carries a parsed address.
 */
#include "net/url.h"

#include <gtest/gtest.h>

namespace vantorel::url {
namespace {

// A row may exercise several rules at once. In the one with a tab, the outer blanks are trimmed
// and the inner tab is dropped, but the inner space stays and becomes "%20".
TEST(ParseHttpUrl, NormalisesTheWayABrowserDoes) {
    struct Case {
        const char* input;
        const char* sent;
    } cases[] = {
        {"http://127.0.0.1:8080//api/kol?limit=20&sort=", "http://127.0.0.1:8080//api/kol?limit=20&sort="},
        {"HTTP://Example.COM:80/a b?x=1 2#dropped", "http://example.com/a%20b?x=1%202"},
        {"https://h:443/a/./b/../c", "https://h/a/c"},
        {"https://h/a/%2e%2E/c/.", "https://h/c/"},
        {"http://h", "http://h/"},
        {"http://h?", "http://h/?"},
        {"  http://h/\t x\n  ", "http://h/%20x"},
        {"http:\\\\h\\a\\b", "http://h/a/b"},
        {"http:h/x", "http://h/x"},
        {"http://127.1:99/", "http://127.0.0.1:99/"},
        {"http://[::1]:8/p", "http://[::1]:8/p"},
        {"http://h/\xC3\xA4?q=\xC3\xA4'", "http://h/%C3%A4?q=%C3%A4%27"},
        {"http://u:p@h/", "http://u:p@h/"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_http_url(c.input);
        // ASSERT ends the test here, because the next line reads the value and a refused input has
        // none.
        ASSERT_TRUE(parsed.has_value()) << c.input;
        EXPECT_EQ(parsed->serialize(), c.sent) << c.input;
    }
}

// The two outcomes must stay distinct: text that fails as a URL leaves parsed empty, while another
// scheme, such as ftp, hands the address back in it.
TEST(ParseHttpUrl, RefusesWhatCannotBeRequested) {
    struct Case {
        const char* input;
        const char* parsed;  // nullptr when the text is no URL at all
    } cases[] = {
        {"", nullptr},
        {"   ", nullptr},
        {"/api/v1/desktop/catalog", nullptr},
        {"127.0.0.1:8080", nullptr},  // "127.0.0.1" is no scheme
        {"http://", nullptr},
        {"http://h:99999/", nullptr},
        {"http://h:8x/", nullptr},
        {"http://a b/", nullptr},
        {"http://1.2.3.4.5/", nullptr},
        {"ftp://h/x", "ftp://h/x"},
        {"file:///etc/passwd", "file:///etc/passwd"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_http_url(c.input);
        ASSERT_FALSE(parsed.has_value()) << c.input;
        // Comparing optionals also fails when parsed is unset, so a row that expects an address
        // cannot pass on a plain parse error.
        if (c.parsed) EXPECT_EQ(parsed.error().parsed, std::optional<std::string>(c.parsed)) << c.input;
        else EXPECT_FALSE(parsed.error().parsed.has_value()) << c.input;
    }
}

TEST(ParseHttpUrl, OriginIgnoresPathAndDefaultPort) {
    // "H" is lowered and 443 is dropped as the https default; 8080 below differs from http's 80
    // and stays.
    EXPECT_EQ(parse_http_url("https://H:443/x?y")->origin(), "https://h");
    EXPECT_EQ(parse_http_url("http://h:8080/x")->origin(), "http://h:8080");
}

// The last rows show that a two-byte UTF-8 character gives two escapes, and that an empty value
// stays empty.
TEST(PercentEncodeComponent, KeepsOnlyUnreservedCharacters) {
    struct Case {
        const char* value;
        const char* encoded;
    } cases[] = {
        {"a/b?c=d", "a%2Fb%3Fc%3Dd"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"/:?&#% +", "%2F%3A%3F%26%23%25%20%2B"},
        {"\xC3\xA9", "%C3%A9"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_encode_component(c.value), c.encoded) << c.value;
}

}  // namespace
}  // namespace vantorel::url
