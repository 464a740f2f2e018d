/*
 * Checks how "TAG:index:name" texts are parsed and refused, how a list of them becomes one flat
 * numbering, and how a sync policy word maps to a handler name. The parser is tested twice: random
 * texts are compared with a separate regex, then a fixed table pins the edge cases and the wording
 * of the refusals. The map cases build on the same texts, so a parsing error also shows up as a
 * failed TagMap::Create. The cases share no state and can run in any order.
 */
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/ids/pipeline/TagMap.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

using namespace zvpipe;
using namespace zvpipe::tool;

namespace {

// Ends in the opening quote, since the refused text follows directly.
const char kInvalidPrefix[] = "TAG:index:name is invalid, \"";

// Independent oracle: the anchored grammar, with the index limit applied afterwards.
bool OracleAccepts(const std::string& text) {
    static const std::regex re(
        "^(([A-Z_][A-Z0-9_]*):((0|[1-9][0-9]*):)?)?[a-zA-Z_.][a-zA-Z0-9_.]*$");
    std::smatch m;
    if (!std::regex_match(text, m, re)) return false;
    // Group 4 holds the index digits alone. The length test must come first: std::stol would throw
    // on a 20-digit index. Leading zeros never match the grammar, so more than five digits already
    // means at least 100000, while "10001" has five and is refused by its value.
    if (m[4].matched && (m[4].length() > 5 || std::stol(m[4].str()) > 10000)) return false;
    return true;
}

TEST(StreamName, RandomTextsAgreeWithGrammar) {
    // The fixed seed repeats the same texts on every run, so a failure can be reproduced and the
    // count of accepted texts stays the same.
    std::mt19937 rng(53);
    const std::string alphabet = "AZ_az.09:1: -";
    int accepted = 0;
    for (int i = 0; i < 500; ++i) {
        std::string text;
        const int len = static_cast<int>(rng() % 10);
        // The colon is in the alphabet twice, which makes separators more frequent.
        for (int k = 0; k < len; ++k) text += alphabet[rng() % alphabet.size()];
        // Random characters rarely form a whole indexed text, so every fifth one is built as such.
        // Its index runs from 0 to 19999 and so falls on both sides of the 10000 limit.
        if (i % 5 == 0) text = "TAG:" + std::to_string(rng() % 20000) + ":n" + text.substr(0, 2);
        // Marker values: a refused text must leave the tag and the index as they were.
        std::string tag = "x", name = "y";
        int32_t index = 77;
        const Status st = ParseTagIndexName(text, &tag, &index, &name);
        ASSERT_EQ(st.ok(), OracleAccepts(text)) << "text: '" << text << "' " << st.ToString();
        if (st.ok()) {
            ++accepted;
            EXPECT_EQ(name,
                      text.substr(text.rfind(':') == std::string::npos ? 0 : text.rfind(':') + 1));
        } else {
            EXPECT_EQ(tag, "x");
            EXPECT_EQ(index, 77);
        }
    }
    // Agreement on refusals alone would prove little, so enough texts must also be accepted.
    EXPECT_GT(accepted, 50);
}

TEST(StreamName, Table) {
    // Tag and index are compared for accepted texts only, the message part for refused ones only.
    // A bare name yields index -1, a tag without an index yields 0.
    struct Case {
        std::string text;
        bool ok;
        std::string tag;
        int32_t index;
        std::string expect_in_message;
    } cases[] = {
        {"name", true, "", -1, ""},
        {"TAG:name", true, "TAG", 0, ""},
        {"VIDEO:2:name_b", true, "VIDEO", 2, ""},
        {"TAG:10000:a", true, "TAG", 10000, ""},
        // A long name after an index is no reason to refuse the index.
        {"IMAGE:3:longer_name", true, "IMAGE", 3, ""},
        {".hidden", true, "", -1, ""},
        {"_x.y", true, "", -1, ""},
        {"TAG:10001:a", false, "", 0, "(index64)<=(internal::kMaxCollectionItemId)"},
        {"TAG:99999999999999999999:a", false, "", 0, "(index64)<=(internal::kMaxCollectionItemId)"},
        {"TAG:1234567:a", false, "", 0, "(index64)<=(internal::kMaxCollectionItemId)"},
        {"TAG:01:a", false, "", 0, kInvalidPrefix},
        {"TAG:-1:a", false, "", 0, kInvalidPrefix},
        {"tag:a", false, "", 0, kInvalidPrefix},
        {"TAG:", false, "", 0, kInvalidPrefix},
        {"name:", false, "", 0, kInvalidPrefix},
        {":name", false, "", 0, kInvalidPrefix},
        {"", false, "", 0, kInvalidPrefix},
        {"A:1:b:c", false, "", 0, kInvalidPrefix},
        {"1abc", false, "", 0, kInvalidPrefix},
        {"a b", false, "", 0, "\"a b\" does not match"},
    };
    for (const auto& c : cases) {
        std::string tag, name;
        int32_t index = 0;
        const Status st = ParseTagIndexName(c.text, &tag, &index, &name);
        EXPECT_EQ(st.ok(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(tag, c.tag) << c.text;
            EXPECT_EQ(index, c.index) << c.text;
        } else {
            EXPECT_NE(st.message().find(c.expect_in_message), std::string::npos)
                << c.text << " -> " << st.message();
        }
    }
    // The whole refusal, with the text as it was given (not escaped).
    std::string tag, name;
    int32_t index = 0;
    EXPECT_EQ(ParseTagIndexName("A:\"b", &tag, &index, &name).message(),
              "TAG:index:name is invalid, \"A:\"b\" does not match "
              "\"([A-Z_][A-Z0-9_]*:((0|[1-9][0-9]*):)?)?[a-zA-Z_.][a-zA-Z0-9_.]*\" (examples: "
              "\"TAG:name\" \"VIDEO:2:name_b\", \"longer_name\").");
    // The text is valid here; the null outputs alone cause the error.
    EXPECT_EQ(ParseTagIndexName("a", nullptr, nullptr, nullptr).code(), kInternal);
    EXPECT_EQ(ValidateTag("a\x01\"").message(),
              "Tag \"a\\001\\\"\" does not match \"[A-Z_][A-Z0-9_]*\".");
    EXPECT_EQ(EscapeForMessage("'?\\\a\b\f\n\r\t\v\xc3"), "\\'\\?\\\\\\a\\b\\f\\n\\r\\t\\v\xc3");
    // Other control bytes are numbered; the blank and everything above it stay as they are.
    EXPECT_EQ(EscapeForMessage(std::string("\x1f \x7f~", 4)), "\\031 \x7f~");
}

TEST(TagMap, FlatOrderAndLookups) {
    auto map = TagMap::Create({"IMAGE:0:a", "IMAGE:1:b", "c", "AUX:x"}).value();
    EXPECT_EQ(map->EntryCount(), 4);
    // Entries are sorted by tag, the empty tag first, then by index, whatever the input order. A
    // flat id is the tag's first id plus the index: "IMAGE" 1 is 2 + 1 = 3.
    EXPECT_EQ(map->flat_names(), (std::vector<std::string>{"c", "x", "a", "b"}));
    EXPECT_EQ(map->tag_ranges().at("").first_id, 0);
    EXPECT_EQ(map->tag_ranges().at("AUX").first_id, 1);
    EXPECT_EQ(map->tag_ranges().at("IMAGE").first_id, 2);
    EXPECT_EQ(map->FlatIndex("IMAGE", 1), 3);
    EXPECT_EQ(map->FlatIndex("IMAGE", 2), -1);
    EXPECT_EQ(map->FlatIndex("IMAGE", -1), -1);
    EXPECT_EQ(map->FlatIndex("NONE", 0), -1);
    EXPECT_EQ(map->TagIndexOf(0), std::make_pair(std::string(), 0));
    EXPECT_EQ(map->TagIndexOf(1), std::make_pair(std::string("AUX"), 0));
    EXPECT_EQ(map->TagIndexOf(2), std::make_pair(std::string("IMAGE"), 0));
    EXPECT_EQ(map->TagIndexOf(3), std::make_pair(std::string("IMAGE"), 1));
    // Index -1 marks an id out of range; the empty tag alone would not, as untagged entries have
    // it too.
    EXPECT_EQ(map->TagIndexOf(-1), std::make_pair(std::string(), -1));
    EXPECT_EQ(map->TagIndexOf(4), std::make_pair(std::string(), -1));

    auto bare = TagMap::Create({"a", "b"}).value();
    EXPECT_EQ(bare->flat_names(), (std::vector<std::string>{"a", "b"}));
    // Untagged names are numbered by their position, so "b" gets index 1.
    EXPECT_EQ(bare->TagIndexOf(1), std::make_pair(std::string(), 1));
    auto none = TagMap::Create({}).value();
    EXPECT_EQ(none->EntryCount(), 0);
    EXPECT_TRUE(none->tag_ranges().empty());
}

TEST(TagMap, Failures) {
    // Without an index both names claim index 0 of "TAG".
    auto twice = TagMap::Create({"TAG:a", "TAG:b"});
    EXPECT_EQ(twice.status().code(), kFailedPrecondition);
    EXPECT_EQ(twice.status().message(),
              "tag \"TAG\" index 0 already had a name \"a\" but is being reassigned a name \"b\"");
    EXPECT_TRUE(TagMap::Create({"TAG:0:a", "TAG:1:b"}).ok());
    // Indexes must run from 0 without gaps; the message lists each slot, including the empty one.
    auto gap = TagMap::Create({"TAG:1:a"});
    EXPECT_EQ(gap.status().message(),
              "Not all indexes were assigned names.  Tag \"TAG\" has the following:\n"
              "index 0 name <missing>\nindex 1 name \"a\"\n");
    EXPECT_EQ(TagMap::Create({"ok", "TAG:01:x"}).status().code(), kInvalidArgument);
}

TEST(SyncPolicy, HandlerNames) {
    EXPECT_EQ(GetIshNameFromSyncPolicy("async").value(), "ImmediateInputStreamHandler");
    EXPECT_EQ(GetIshNameFromSyncPolicy("sync_set").value(), "IntraFrameSyncSet");
    EXPECT_EQ(GetIshNameFromSyncPolicy("sync_set_sort").value(), "IntraFrameSyncSetSort");
    EXPECT_EQ(GetIshNameFromSyncPolicy("sync_all").value(), "DefaultInputStreamHandler");
    // A policy outside the table: a FATAL report naming the function, even with every level of
    // the pipeline switched off.
    test::LogCapture log(0);
    // Differs from "sync_all" only in its capitals, so the lookup is case-sensitive.
    EXPECT_FALSE(GetIshNameFromSyncPolicy("Sync_All").ok());
    EXPECT_TRUE(
        log.Contains("invalid sync_policy, only support async/sync_set/sync_set_sort/sync_all"));
    EXPECT_TRUE(log.Contains("FATAL")) << log.text();
    EXPECT_TRUE(log.Contains("GetIshNameFromSyncPolicy")) << log.text();
    EXPECT_TRUE(log.Contains("Check failed: false ")) << log.text();
}

}  // namespace
