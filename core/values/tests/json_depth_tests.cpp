// How deeply a JSON value nests: the levels counted, and depths far past any stack.
#include <ostrana/json_depth.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

// The text of `levels` arrays one inside another around `inner`.
std::string nested_text(std::size_t levels, const std::string& inner = "1")
{
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

} // namespace

TEST(JsonDepth, LevelsOfArraysAndObjects)
{
    struct depth_case
    {
        std::string text;
        std::size_t levels; // counted by hand
    };
    const depth_case cases[] = {
        {"1", 0},
        {"\"[[[\"", 0},
        {"null", 0},
        {"[]", 1},
        {"{}", 1},
        {"[1, 2, 3]", 1},
        {R"({"a": [1]})", 2},
        {R"({"a": 1, "b": {"c": {"d": []}}, "e": [[]]})", 4},
        {R"([[], [[]], [[[]]], 1])", 4},
        {R"([{"a": [{"b": 2}]}])", 4},
        {nested_text(256), 256},
    };
    for (const auto& c : cases)
    {
        const json value = json::parse(c.text);
        EXPECT_FALSE(ostrana::json_deeper_than(value, c.levels)) << c.text;
        if (c.levels > 0)
        {
            EXPECT_TRUE(ostrana::json_deeper_than(value, c.levels - 1)) << c.text;
        }
    }
}

TEST(JsonDepth, AnyDepthCanBeAsked)
{
    // Far deeper than a recursive walk could go; the parser and the destructor keep stacks of
    // their own too.
    const json value = json::parse(nested_text(1'000'000));
    EXPECT_TRUE(ostrana::json_deeper_than(value, ostrana::max_json_depth));
    EXPECT_TRUE(ostrana::json_deeper_than(value, 999'999));
    EXPECT_FALSE(ostrana::json_deeper_than(value, 1'000'000));
}

TEST(JsonDepth, MessageNamesTheLimit)
{
    EXPECT_EQ(ostrana::json_too_deep_message("The context"),
              "The context nests deeper than 256 levels of arrays and objects, the most the engine accepts");
}
