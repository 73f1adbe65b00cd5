/*
 * Table-driven checks of the JSON body reader, with one table of accepted bodies and one of
 * refused ones. Accepted bodies are read and written back as text, and refused ones must all give
 * the same message. The nesting limit is probed from both sides, with 127 and 128 levels.
 */
#include "catalog/catalog_json.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// nested(2) gives "[[]]", so the argument is the number of array levels.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ReadJsonBody, RewritesIntoCanonicalForm) {
    struct Case {
        std::string body;
        // Null when the body must come back unchanged.
        const char* written;
    } cases[] = {
        {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
        {R"({"a":1,"c":{"z":true,"y":null},"a":3})", R"({"a":3,"c":{"y":null,"z":true}})"},
        {R"([{"b":"x","B":"y","a":[]}])", R"([{"B":"y","a":[],"b":"x"}])"},
        {R"({"price":4.50,"n":4.0,"e":1e2,"i":-7})", R"({"e":100.0,"i":-7,"n":4.0,"price":4.5})"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"18446744073709551616", "1.8446744073709552e+19"},
        {R"("caf\u00e9\t\/")", "\"caf\xC3\xA9\\t/\""},
        {" \t\r\n [1] \n", "[1]"},
        {"null", "null"},
        {nested(127), nullptr},
    };
    for (const auto& c : cases) {
        auto value = read_json_body(c.body);
        ASSERT_TRUE(value.has_value()) << c.body;
        // Text is compared because 4 and 4.0 are equal as JSON values, so a double turned into an
        // integer would go unnoticed.
        EXPECT_EQ(to_wire(*value), c.written ? std::string(c.written) : c.body);
    }
}

TEST(ReadJsonBody, RefusesWhatIsNotOneJsonValue) {
    const std::string bodies[] = {
        "",
        "   ",
        "<html><body>Internal error</body></html>",
        "{} {}",
        "{\"a\":1} x",
        "\xEF\xBB\xBF{}",
        "[1,]",
        "1e400",
        "\"\xFF\"",
        nested(128),
        "[" + nested(200) + "]",
    };
    for (const auto& body : bodies) {
        auto value = read_json_body(body);
        ASSERT_FALSE(value.has_value()) << body;
        EXPECT_EQ(value.error(), "error decoding response body");
    }
}

}  // namespace
}  // namespace vantorel
