/*
 * Writes small JSON texts to temporary files, loads them through ObjectAttrMap::init and checks
 * the stored objects, the return code, the log and the prompts found by get_attr_prompt. The
 * fixture owns the files and removes them after each test. One sample with repeated entries at
 * every level shows that the first entry wins. Several tests call init twice on one map, because
 * loads add to what is held instead of replacing it, while the path and the solution type follow
 * the latest load.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "plugins/ids/business/ObjectAttrMap.h"
#include "plugins/ids/business/test/IdsLog.h"

namespace {

// init takes a path, so every text has to become a real file. gtest builds a new fixture for each
// test, so the list starts empty, and TearDown also runs after a failed ASSERT.
class ObjectAttrMapTest : public ::testing::Test {
protected:
    // The process id keeps parallel runs apart and the list's size keeps the files of one test
    // apart: the first name ends in _0, the second in _1. The name must therefore be built before
    // the path is appended.
    std::string Write(const std::string& text) {
        std::string p = ::testing::TempDir() + "/ids_attr_" + std::to_string(getpid()) + "_" +
                        std::to_string(m_files.size()) + ".json";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a caller can load it.
        std::ofstream(p, std::ios::binary) << text;
        m_files.push_back(p);
        return p;
    }
    void TearDown() override {
        for (const auto& p : m_files) std::remove(p.c_str());
    }
    std::vector<std::string> m_files;
};

// Holds a duplicate at each level: attribute "red", group "upper" and object "person". "Person"
// differs from "person" only in case, and the empty entry has no type at all.
const char kPerson[] = R"({"solutionType": "VLM2", "objectAttr": [
  {"objectType": "person", "objectName": "Person", "attributeGroups": [
    {"attributeGroupType": "upper", "attributeGroupName": "Upper", "attributes": [
      {"attributeType": "red", "attributeName": "Red", "prompt": "a red coat", "mapPrompt": "m",
       "noMasterType": true, "mapId": [1, 2]},
      {"attributeType": "blue"},
      {"attributeType": "red", "prompt": "a red hat"}]},
    {"attributeGroupType": "upper", "attributes": [{"attributeType": "green", "prompt": "g"}]}]},
  {"objectType": "person", "attributeGroups": [{"attributeGroupType": "lower"}]},
  {"objectType": "Person"},
  {}]})";

TEST_F(ObjectAttrMapTest, ReadsTheFileFirstEntryWins) {
    zvai::ObjectAttrMap map;
    ASSERT_EQ(0, map.init(Write(kPerson)));
    EXPECT_EQ("VLM2", map.solutionType);
    // Four entries give three objects: "person", "Person" and, for the entry without a type,
    // "Unknown".
    ASSERT_EQ(3u, map.objects.size());
    const auto& person = map.objects.at("person");
    EXPECT_EQ("Person", person.objectName);
    EXPECT_EQ(1u, person.attributeGroups.size());  // the second "person" is dropped whole
    const auto& red = person.attributeGroups.at("upper").attributes.at("red");
    EXPECT_TRUE(red.noMasterType);
    EXPECT_EQ("m", red.mapPrompt);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), red.mapId);
    // A name left out of the file is filled with this fixed text, not left empty; the same default
    // serves objects and attributes.
    EXPECT_EQ("\xE6\x9C\xAA\xE7\x9F\xA5",
              person.attributeGroups.at("upper").attributes.at("blue").attributeName);
    EXPECT_EQ("\xE6\x9C\xAA\xE7\x9F\xA5", map.objects.at("Unknown").objectName);
    EXPECT_EQ(1u, map.objects.count("Person"));

    std::string out = "keep";
    EXPECT_EQ(0, zvai::get_attr_prompt(map, "person", "upper", "red", out));
    EXPECT_EQ("a red coat", out);  // the second "red" of the group is dropped
    // An attribute without a prompt is still found: the answer is 0 and the output is overwritten
    // with an empty string, so callers must tell this from a miss by the return code.
    EXPECT_EQ(0, zvai::get_attr_prompt(map, "person", "upper", "blue", out));
    EXPECT_EQ("", out);
    // Set again so that a write on any of the three misses below would show.
    out = "keep";
    // "green" stood only in the second "upper" group, which was dropped and not merged into the
    // first. The next two miss at the group: "lower" went with the second "person", and "Person"
    // has no groups.
    EXPECT_EQ(-1, zvai::get_attr_prompt(map, "person", "upper", "green", out));
    EXPECT_EQ(-1, zvai::get_attr_prompt(map, "person", "lower", "red", out));
    EXPECT_EQ(-1, zvai::get_attr_prompt(map, "Person", "upper", "red", out));
    EXPECT_EQ("keep", out);
}

// The codes separate the causes: -1 for a file that cannot be read, -2 for text that does not
// parse or holds a wrong type or range, and 0 when the section is absent, null or empty.
TEST_F(ObjectAttrMapTest, FilesThatCannotBeUsed) {
    struct Case {
        const char* text;  // null: no file
        int32_t rc;
        const char* log;
    };
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    const std::string deep_id =
        R"({"objectAttr": [{"attributeGroups": [{"attributes": [{"mapId": [)" + deep + "]}]}]}]})";
    // Balanced brackets 1000 deep where a string is expected: the parser must get through the
    // nesting before the type is refused.
    const std::string deep_type = R"({"objectAttr": [{"objectType": )" + deep + "}]}";
    // Numbers are not bent to fit: 1e999 exceeds a double, 4294967296 is 2^32 and exceeds the
    // int32_t elements of mapId, and 1.5 is refused, not truncated. A trailing comment is a parse
    // error too.
    const Case cases[] = {
        {nullptr, -1, "not exist or cannot read"},
        {"{", -2, "is not a valid json filed"},
        {"1e999", -2, "is not a valid json filed"},
        {R"({"objectAttr": [{"attributeGroups": [{"attributes": [{"mapId": [-1e999]}]}]}]})", -2,
         "is not a valid json filed"},
        {R"({"objectAttr": [{"attributeGroups": [{"attributes": [{"mapId": [4294967296]}]}]}]})",
         -2, "out of range"},
        {deep_id.c_str(), -2, "is not a valid json file"},
        {deep_type.c_str(), -2, "type must be string"},
        {"{} // note", -2, "is not a valid json filed"},
        {R"({"objectAttr": {"a": 1}})", -2, "is not a valid json file"},
        {R"({"objectAttr": [{"objectType": 5}]})", -2, "is not a valid json file"},
        {R"({"objectAttr": ["x"]})", -2, "is not a valid json file"},
        {R"({"objectAttr": [{"attributeGroups": [{"attributes": [{"noMasterType": 1}]}]}]})", -2,
         "is not a valid json file"},
        {R"({"objectAttr": [{"attributeGroups": [{"attributes": [{"mapId": [1.5]}]}]}]})", -2,
         "is not a valid json file"},
        {R"({"solutionType": 3})", -2, "is not a valid json file"},
        {"[1]", 0, "No \"objectAttr\" section in this json file"},
        {R"({"solutionType": "X"})", 0, "No \"objectAttr\" section in this json file"},
        {R"({"objectAttr": null})", 0, nullptr},
        {R"({"objectAttr": []})", 0, nullptr},
    };
    for (const auto& c : cases) {
        // A new log and map for each row, so that no message or object of an earlier row can
        // satisfy the checks.
        idstest::IdsLog log;
        zvai::ObjectAttrMap map;
        // Filled first, so that the second load has three objects it could damage.
        ASSERT_EQ(0, map.init(Write(kPerson)));
        const std::string path =
            c.text ? Write(c.text) : ::testing::TempDir() + "/ids_attr_none.json";
        EXPECT_EQ(c.rc, map.init(path)) << (c.text ? c.text : "none");
        if (c.log) {
            EXPECT_TRUE(log.Contains(c.log)) << (c.text ? c.text : "none");
        }
        // What an earlier load stored stays whole.
        EXPECT_EQ(3u, map.objects.size());
        EXPECT_EQ(1u, map.objects.at("person").attributeGroups.size());
        // The path is taken over even when the load fails, so it names the last file tried, not
        // the last one read successfully.
        EXPECT_EQ(path, map.path);
    }
}

// Missing and null sections, and null or non-object entries stored with their defaults.
TEST_F(ObjectAttrMapTest, MissingAndNullSectionsAndEntries) {
    const std::string unknown = "\xE6\x9C\xAA\xE7\x9F\xA5";
    // The three pointers describe one path down the tree, and the first null ends the checks of a
    // row. The 7 among the attributes is stored with defaults, whereas a string in "objectAttr" is
    // refused with -2 in the test above.
    struct Case {
        const char* text;
        const char* solution;
        bool no_section;     // the missing-section message
        const char* object;  // null: no object stored
        const char* group;   // null: the object has no groups
        const char* attr;    // null: the group has no attributes
    } cases[] = {
        {"[1]", "VLM", true, nullptr, nullptr, nullptr},
        {R"({"solutionType": "X"})", "X", true, nullptr, nullptr, nullptr},
        {R"({"objectAttr": null})", "VLM", false, nullptr, nullptr, nullptr},
        {R"({"solutionType": "Y", "objectAttr": [null]})", "Y", false, "Unknown", nullptr, nullptr},
        {R"({"objectAttr": [{"objectType": "car", "attributeGroups": [null]}]})", "VLM", false,
         "car", "Unknown", nullptr},
        {R"({"objectAttr": [{"objectType": "car", "attributeGroups": [{"attributes": [7, null]}]}]})",
         "VLM", false, "car", "Unknown", "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        idstest::IdsLog log;
        zvai::ObjectAttrMap map;
        ASSERT_EQ(0, map.init(Write(c.text)));
        EXPECT_EQ(c.solution, map.solutionType);
        // Compared in both directions: a section that is present but null must not log the
        // missing-section message.
        EXPECT_EQ(c.no_section, log.Contains("No \"objectAttr\" section in this json file"));
        if (c.object == nullptr) {
            EXPECT_TRUE(map.objects.empty());
            continue;
        }
        ASSERT_EQ(1u, map.objects.size());
        const zvai::ObjectAttrInfo& o = map.objects.at(c.object);
        // The default type is stored in the object as well as used for its key.
        EXPECT_EQ(c.object, o.objectType);
        EXPECT_EQ(unknown, o.objectName);
        if (c.group == nullptr) {
            EXPECT_TRUE(o.attributeGroups.empty());
            continue;
        }
        ASSERT_EQ(1u, o.attributeGroups.size());
        const zvai::AttrGroupInfo& g = o.attributeGroups.at(c.group);
        EXPECT_EQ(unknown, g.attributeGroupName);
        if (c.attr == nullptr) {
            EXPECT_TRUE(g.attributes.empty());
            continue;
        }
        ASSERT_EQ(1u, g.attributes.size());  // both entries are "Unknown": the first is kept
        const zvai::AttrInfo& a = g.attributes.at(c.attr);
        EXPECT_EQ(unknown, a.attributeName);
        EXPECT_EQ("", a.prompt);
        EXPECT_FALSE(a.noMasterType);
        EXPECT_TRUE(a.mapId.empty());
    }
}

TEST_F(ObjectAttrMapTest, SecondLoadAddsTypesAndKeepsPath) {
    zvai::ObjectAttrMap map;
    const std::string first = Write(kPerson);
    ASSERT_EQ(0, map.init(first));
    ASSERT_EQ(0, map.init(Write(R"({"objectAttr": [{"objectType": "car"},
        {"objectType": "person", "objectName": "Other"}]})")));
    // The sample set "VLM2"; the second file names no solution type, so the value returns to the
    // default instead of being kept.
    EXPECT_EQ("VLM", map.solutionType);
    // Three objects from the sample plus "car"; the second file's "person" is ignored, so its name
    // "Other" never appears.
    EXPECT_EQ(4u, map.objects.size());
    EXPECT_EQ("Person", map.objects.at("person").objectName);
    // The path held is that of the second file, whose two types are both present by now, so the
    // count stays at 4.
    ASSERT_EQ(0, map.init(""));  // an empty path reads the one held again
    EXPECT_EQ(4u, map.objects.size());
}

}  // namespace
