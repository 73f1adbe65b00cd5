/*
 * Checks reading and writing of skill records in object, array, text and list form. Most inputs
 * are variations of one complete record, made by replacing or removing a single member, so a
 * failure points to that member's rule. Results are compared as written text or as the exact error
 * message, which pins member order, number form and wording.
 */
#include "catalog/vantorel_skill.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// Members stand in field order here, and the tests that turn this record into an array rely on
// that.
const char* kFull = R"({"id":"s1","name":"Pdf","slug":"pdf","description":"Reads PDFs","author":"ann",
  "category":"docs","simple_score":4.5,"simple_rating":"A","github_stars":12,"repo_url":"https://github.com/a/b"})";

// Returns a copy of the base record with one member replaced in place, or removed when the value
// is the discarded marker.
Json with(const char* base, const char* key, Json value) {
    Json v = Json::parse(base);
    if (value.is_discarded()) v.erase(key);
    else v[key] = std::move(value);
    return v;
}
// A discarded value serves as the marker because null is itself an input under test: a null
// description is a wrong type, while a removed slug is a missing field.
const Json kRemove = Json(Json::value_t::discarded);

TEST(VantorelSkill, WritesTheTenMembersInOrderAndDropsOthers) {
    Json element = Json::parse(kFull);
    // Names the record does not know, of several kinds; none may reach the output.
    element["description_zh"] = "x";
    element["tags"] = {"a", "b"};
    element["skill_path"] = "skills/pdf";
    element["skill_md_raw"] = "---\nname: pdf\n---";
    auto skill = skill_from_json(element);
    ASSERT_TRUE(skill.has_value()) << skill.error();
    EXPECT_EQ(to_wire(skill_to_json(*skill)),
              R"({"id":"s1","name":"Pdf","slug":"pdf","description":"Reads PDFs","author":"ann","category":"docs",)"
              R"("simple_score":4.5,"simple_rating":"A","github_stars":12,"repo_url":"https://github.com/a/b"})");
}

TEST(VantorelSkill, ReadsOptionalMembersByTheirRules) {
    // Each row gives the written form of the three optional members. Absent and null must both
    // come out as null, the integer 4 as 4.0, and 2147483647 is the largest star count that fits.
    struct Case {
        Json element;
        const char* score;
        const char* rating;
        const char* stars;
    } cases[] = {
        {with(kFull, "simple_score", kRemove), "null", "\"A\"", "12"},
        {with(with(with(kFull, "simple_score", nullptr).dump().c_str(), "simple_rating", kRemove).dump().c_str(),
              "github_stars", kRemove),
         "null", "null", "null"},
        {with(kFull, "simple_score", 4), "4.0", "\"A\"", "12"},
        {with(kFull, "simple_score", Json::parse("1e2")), "100.0", "\"A\"", "12"},
        {with(kFull, "github_stars", -1), "4.5", "\"A\"", "-1"},
        {with(kFull, "github_stars", 2147483647), "4.5", "\"A\"", "2147483647"},
    };
    for (const auto& c : cases) {
        auto skill = skill_from_json(c.element);
        ASSERT_TRUE(skill.has_value()) << c.element.dump() << ": " << skill.error();
        Json written = skill_to_json(*skill);
        // Must come before the lookups below: indexing a non-const object inserts null for a
        // missing name, which would look like a properly written empty optional.
        EXPECT_EQ(written.size(), 10u);
        EXPECT_EQ(to_wire(written["simple_score"]), c.score);
        EXPECT_EQ(to_wire(written["simple_rating"]), c.rating);
        EXPECT_EQ(to_wire(written["github_stars"]), c.stars);
    }
}

TEST(VantorelSkill, RejectsBadElements) {
    const Json full = Json::parse(kFull);
    Json as_array = Json::array();
    // Iterating over an object yields its values, so this builds the array form in field order.
    // Dropping the last value gives nine elements and adding one gives eleven, one off on either
    // side of the accepted length.
    for (const auto& member : full) as_array.push_back(member);
    Json nine = as_array;
    nine.erase(nine.size() - 1);
    Json eleven = as_array;
    eleven.push_back("extra");
    // The rows separate a wrong type from a wrong value: 12.0 is not an integer at all, while
    // 3000000000 is one but lies above 2147483647.
    struct Case {
        Json element;
        const char* why;
    } cases[] = {
        {with(kFull, "simple_score", "4.5"), "invalid type: string \"4.5\", expected f64"},
        {with(kFull, "github_stars", Json::parse("12.0")), "invalid type: floating point `12.0`, expected i32"},
        {with(kFull, "github_stars", 3000000000LL), "invalid value: integer `3000000000`, expected i32"},
        {with(kFull, "github_stars", -3000000000LL), "invalid value: integer `-3000000000`, expected i32"},
        {with(kFull, "github_stars", "12"), "invalid type: string \"12\", expected i32"},
        {with(kFull, "simple_rating", 5), "invalid type: integer `5`, expected a string"},
        {with(kFull, "description", nullptr), "invalid type: null, expected a string"},
        {with(kFull, "repo_url", kRemove), "missing field `repo_url`"},
        {with(kFull, "slug", kRemove), "missing field `slug`"},
        {nine, "invalid length 9, expected struct VantorelSkill with 10 elements"},
        {eleven, "invalid length 11, expected struct VantorelSkill with 10 elements"},
        {Json("s1"), "invalid type: string \"s1\", expected struct VantorelSkill"},
        {Json(7), "invalid type: integer `7`, expected struct VantorelSkill"},
    };
    for (const auto& c : cases) {
        auto skill = skill_from_json(c.element);
        ASSERT_FALSE(skill.has_value()) << c.element.dump();
        // The full text is compared, so a change of wording in the messages fails here too.
        EXPECT_EQ(skill.error(), c.why);
    }
}

TEST(VantorelSkill, ReadsTheArrayFormInFieldOrder) {
    auto skill = skill_from_json(Json::parse(
        R"(["s1","Pdf","pdf","Reads PDFs","ann","docs",null,null,null,"https://github.com/a/b"])"));
    ASSERT_TRUE(skill.has_value()) << skill.error();
    // One field near the start and the one at the end show that the three nulls between them did
    // not shift the positions.
    EXPECT_EQ(skill->slug, "pdf");
    EXPECT_EQ(skill->repo_url, "https://github.com/a/b");
    EXPECT_FALSE(skill->simple_score.has_value());
}

TEST(VantorelSkill, TextWithARepeatedMemberIsRefused) {
    // Position 1 is just after the opening brace, so the record holds slug twice, first as "first"
    // and later as "pdf".
    std::string repeated = std::string(kFull).insert(1, R"("slug":"first",)");
    auto skill = skill_from_text(repeated);
    ASSERT_FALSE(skill.has_value());
    EXPECT_EQ(skill.error(), "duplicate field `slug`");

    // A name the record does not know may repeat: it is ignored anyway.
    EXPECT_TRUE(skill_from_text(std::string(kFull).insert(1, R"("tags":[],"tags":1,)")).has_value());
    // Without repeats, both ways in must give equal records.
    EXPECT_EQ(skill_from_text(kFull), skill_from_json(Json::parse(kFull)));
    // Broken JSON comes back as an error and does not throw.
    EXPECT_FALSE(skill_from_text("{").has_value());
}

TEST(VantorelSkillList, OneBadElementRejectsTheList) {
    Json good = Json::parse(kFull);
    Json list = Json::array({good, with(kFull, "id", "s2")});
    auto skills = skills_from_json(list);
    ASSERT_TRUE(skills.has_value());
    // Asserted, not just expected, because the next line indexes the second element.
    ASSERT_EQ(skills->size(), 2u);
    EXPECT_EQ((*skills)[1].id, "s2");
    EXPECT_EQ(skills_to_json(*skills)[1]["id"], "s2");

    // The first element is good, yet no partial list is returned.
    EXPECT_FALSE(skills_from_json(Json::array({good, with(kFull, "slug", kRemove)})).has_value());
    // A single record is not accepted as a list of one.
    EXPECT_FALSE(skills_from_json(good).has_value());
    EXPECT_EQ(to_wire(skills_to_json({})), "[]");
}

}  // namespace
}  // namespace vantorel
