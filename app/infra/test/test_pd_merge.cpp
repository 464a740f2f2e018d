#include "app/infra/ProductDefinitionMerge.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <sstream>

using Zorvan::Infra::DealDimensionRule;
using Zorvan::Infra::findMergeStrategy;
using Zorvan::Infra::mergeByDealDimension;
using Zorvan::Infra::parseDealDimension;

namespace {
Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors << text;
    return value;
}

std::string merged(const std::string& target, const std::string& source) {
    Json::Value t = parse(target);
    mergeByDealDimension(t, parse(source));
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, t);
}
}  // namespace

TEST(PdMerge_Merge, strategies) {
    struct Case {
        const char* target;
        const char* source;
        const char* expected;
    } cases[] = {
        // Null creates the member and changes nothing else; a differing type is left alone.
        {R"({"a":1})", R"({"b":null})", R"({"a":1,"b":null})"},
        {R"({"a":1})", R"({"a":"x"})", R"({"a":1})"},
        {R"({"a":1})", R"({"a":18446744073709551615})", R"({"a":1})"},  // unsigned: another type
        {R"({"a":1})", R"({"a":2,"c":{"d":true}})", R"({"a":2,"c":{"d":true}})"},
        // Default array merge appends what is not there yet.
        {R"({"a":[2]})", R"({"a":[1,2,2]})", R"({"a":[2,1]})"},
        {R"({"a":[2]})", R"({"__DealDimension":{"a":"ArrayAppendAll"},"a":[1,2]})",
         R"({"a":[2,1,2]})"},
        {R"({"a":[2,3]})", R"({"__DealDimension":{"a":"ArrayReplaceForce"},"a":[1]})",
         R"({"a":[1]})"},
        {R"({"a":[{"x":1}]})",
         R"({"__DealDimension":{"a":"ArrayMergeItemAll"},"a":[{"y":2},{"z":3}]})",
         R"({"a":[{"x":1,"y":2},{"z":3}]})"},
        {R"({"a":[{"x":1}]})",
         R"({"__DealDimension":{"a":"ArrayMergeItemIndexExist"},"a":[{"y":2},{"z":3}]})",
         R"({"a":[{"x":1,"y":2}]})"},
        // Onto an absent array every element is appended as it is, not merged into nothing
        // (which would drop the repeated 1 of the inner array).
        {R"({})", R"({"__DealDimension":{"a":"ArrayMergeItemAll"},"a":[[1,1],2]})",
         R"({"a":[[1,1],2]})"},
        {R"({"o":{"x":1}})", R"({"__DealDimension":{"o":"ObjectReplaceForce"},"o":{"y":2}})",
         R"({"o":{"y":2}})"},
        // "*" with ReplaceEmpty keeps non-null scalars and fills only null or absent ones.
        {R"({"a":1,"b":null,"o":{"x":"keep"}})",
         R"({"__DealDimension":{"*":"ReplaceEmpty"},"a":5,"b":6,"c":7,"o":{"x":"new","y":"fill"}})",
         R"({"a":1,"b":6,"c":7,"o":{"x":"keep","y":"fill"}})"},
        // An unknown name, or one of another kind, acts as the default.
        {R"({"a":[2],"s":1})",
         R"({"__DealDimension":{"a":"ReplaceEmpty","s":"Bogus"},"a":[1,2],"s":3})",
         R"({"a":[2,1],"s":3})"},
        // An inner rules object restarts paths: "x" names o.x there; its parent's rules still
        // choose how o itself merges.
        {R"({"o":{"x":[1],"y":[1]}})",
         R"({"__DealDimension":{"o.y":"ArrayReplaceForce"},"o":{"__DealDimension":{"x":"ArrayReplaceForce"},"x":[9],"y":[8]}})",
         R"({"o":{"x":[9],"y":[1,8]}})"},
        // Indexed paths of item merges.
        {R"({"a":[{"v":[1]},{"v":[1]}]})",
         R"({"__DealDimension":{"a":"ArrayMergeItemAll","a\\[1\\].v":"ArrayReplaceForce"},"a":[{"v":[2]},{"v":[3]}]})",
         R"({"a":[{"v":[1,2]},{"v":[3]}]})"},
        // Rules members vanish at every depth, the target's own included.
        {R"({"__DealDimension":{"q":"x"},"k":{"__DealDimension":{}}})",
         R"({"n":{"__DealDimension":{"a":"b"},"m":1}})", R"({"k":{},"n":{"m":1}})"},
        // The top-level rules also choose for the whole document (the empty path): "*" there
        // replaces the target as a whole.
        {R"({"b":2})", R"({"__DealDimension":{"*":"ObjectReplaceForce"},"a":1})", R"({"a":1})"},
        // A pattern that is no valid expression matches nothing.
        {R"({"a":[1]})", R"({"__DealDimension":{"a(":"ArrayReplaceForce"},"a":[2]})",
         R"({"a":[1,2]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(merged(c.target, c.source), c.expected);
    }
}

TEST(PdMerge_Rules, orderAndMatching) {
    std::vector<DealDimensionRule> rules;
    EXPECT_FALSE(parseDealDimension(parse(R"({"__DealDimension":[1]})"), rules));
    EXPECT_FALSE(parseDealDimension(parse(R"([1])"), rules));
    ASSERT_TRUE(parseDealDimension(
        parse(
            R"({"__DealDimension":{"*.b":"First","a.*":"Second","x":"Short","a.b.c":"Long","*.*":"Two","a[*]":"Idx"}})"),
        rules));
    ASSERT_EQ(rules.size(), 6u);
    EXPECT_EQ(rules[0].pattern, "a.b.c");
    EXPECT_EQ(rules[0].tokenCount, 3);
    EXPECT_EQ(rules[0].expression, "^a.b.c$");
    // Two tokens each: the wildcard further left wins; then fewer wildcards.
    EXPECT_EQ(findMergeStrategy(rules, "a.b", "D"), "First");
    EXPECT_EQ(findMergeStrategy(rules, "a.z", "D"), "Second");
    EXPECT_EQ(findMergeStrategy(rules, "q.r", "D"), "Two");
    // "." is not escaped: "*.*" (two tokens, tried before "x") matches any text of two characters.
    EXPECT_EQ(findMergeStrategy(rules, "x", "D"), "Two");
    const std::vector<DealDimensionRule> shortOnly(rules.end() - 1, rules.end());
    ASSERT_EQ(shortOnly[0].pattern, "x");
    EXPECT_EQ(findMergeStrategy(shortOnly, "x", "D"), "Short");
    EXPECT_EQ(findMergeStrategy(shortOnly, "xy", "D"), "D");  // a full match, not a search
    const auto idx = std::find_if(rules.begin(), rules.end(),
                                  [](const DealDimensionRule& r) { return r.pattern == "a[*]"; });
    ASSERT_NE(idx, rules.end());
    EXPECT_EQ(idx->tokenCount, 2);
    EXPECT_EQ(idx->wildcardPositions, std::vector<int>{1});
    EXPECT_EQ(idx->expression, "^a[.*]$");  // a character class: it does not match "a[3]"
    // The order comes from the wildcard positions, not from the names.
    std::vector<DealDimensionRule> byPosition;
    ASSERT_TRUE(
        parseDealDimension(parse(R"({"__DealDimension":{"a.b.*":"R","b.*.c":"L"}})"), byPosition));
    EXPECT_EQ(byPosition[0].pattern, "b.*.c");
    EXPECT_NE(findMergeStrategy({*idx}, "a[3]", "D"), "Idx");
}
