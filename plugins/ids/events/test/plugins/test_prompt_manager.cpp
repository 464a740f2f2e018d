// The prompt manager: its ranking against numpy's on random unit prompts, the groups of the best
// three, the main-type filter, the listing levels, the refusals of broken files and the
// last-feature comparison.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/ids/events/ClipPromptManager.h"
#include "plugins/ids/events/test/plugins/RejudgeTest.h"

namespace {

// A file that cannot be opened reads as empty input, which parse rejects with an exception, so the
// test fails instead of going on without data.
nlohmann::json readJson(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

class PromptManagerTest : public testing::Test {
protected:
    // The counter gives each call a new name (prompts0.json, prompts1.json), so managers built in
    // one test never share a file.
    std::string write(const std::string& text) {
        const std::string path = m_root.path() + "/prompts" + std::to_string(m_files++) + ".json";
        std::ofstream(path) << text;
        return path;
    }
    // Captures only what this one process call prints. Captures cannot nest, so the caller must
    // have ended its own before calling.
    std::string capture(ClipPromptManager& m, const std::vector<float>& f, int32_t main,
                        int32_t level) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, m.process(f.data(), main, level));
        return testing::internal::GetCapturedStdout();
    }
    void SetUp() override { std::filesystem::create_directories(m_root.path() + "/tmp"); }
    kv::test::ScopedCameraRoot m_root;
    nntest::ScopedEnv m_env;
    int m_files = 0;
};

TEST_F(PromptManagerTest, groupsAndScoresAgreeWithNumpy) {
    testing::internal::CaptureStdout();
    // With mode 2 the first argument is the prompt file itself.
    ClipPromptManager m(rjtest::sideFile("numpy_prompts.json"), 2);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(24, m.prompt_num_);
    const nlohmann::json expected = readJson(rjtest::sideFile("numpy_expected.json"));
    const std::vector<float> object = expected["object"].get<std::vector<float>>();
    // Main type 0 applies no filter, and level 0 prints no listing.
    ASSERT_EQ(0, m.process(object.data(), 0, 0));
    const auto& scores = expected["scores"];
    // scores_ stays in load order, so index i is the same prompt in both files; only ranked_ is
    // sorted.
    for (int i = 0; i < 24; ++i) EXPECT_NEAR(scores[i].get<double>(), m.scores_[i], 1e-5) << i;
    const auto& groups = expected["groups"];
    // Fatal on purpose: the loop below indexes both lists by the same g.
    ASSERT_EQ(groups.size(), m.topn_groups_.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(groups[g]["main"].get<int>(), m.topn_groups_[g].main_type);
        EXPECT_EQ(groups[g]["sub"].get<int>(), m.topn_groups_[g].sub_type);
        EXPECT_NEAR(groups[g]["average"].get<double>(), m.topn_groups_[g].average, 1e-5);
        // entries holds at most the best three of a group, so every group expected here has three
        // prompts or more.
        EXPECT_EQ(3u, m.topn_groups_[g].entries.size());
    }
    // The object lies near prompt 5 (main type 1, sub type 1), which leads.
    EXPECT_EQ(1, m.topn_groups_[0].main_type);
    EXPECT_EQ(1, m.topn_groups_[0].sub_type);
    EXPECT_EQ("p5", m.ranked_[0].prompt);
}

TEST_F(PromptManagerTest, brokenFilesEndTheLoadWithTheirReason) {
    // These texts name no FeatureDim, so the default of 768 applies and 767 values are one too
    // few.
    std::string f767 = "[";
    for (int i = 0; i < 767; ++i) f767 += (i ? ",0.1" : "0.1");
    f767 += "]";
    // Drops the closing bracket and adds two values: 767 + 2 = 769, one too many.
    const std::string f769 = f767.substr(0, f767.size() - 1) + ",0.1,0.1]";
    // Numbers fail at two stages. 1e999 does not fit a double and is already a parse error.
    // 4294967296 (2 to the 32nd) and 1e300 parse, but do not fit the 32-bit integer or the float
    // they are meant for, and are type errors. Nesting of 1000 brackets is valid JSON of the wrong
    // type, so it must end as a type error too.
    struct Case {
        std::string text;
        const char* error;
    } const cases[] = {
        {R"({"ObjTypeMap": [{"Key": 1, "Label": "a", "prompts": ["x"], "features": [)" + f767 +
             "]}]}",
         "Inconsistent feature dimension"},
        {R"({"ObjTypeMap": [{"Key": 1, "Label": "a", "prompts": ["x"], "features": [)" + f769 +
             "]}]}",
         "Inconsistent feature dimension"},
        {R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": 1, "Label": "a", "prompts": ["x", "y"],
            "features": [[1, 0], [0, 1], [1, 1]]}]})",
         "Mismatched feature/prompt count for node"},
        {R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": "1", "Label": "a"}]})", "JSON type error: "},
        {R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": 1, "Label": "a", "Attribute": [{"AttrName": "k",
            "AttrMap": [3]}]}]})",
         "JSON type error: "},
        {R"({"FeatureDim": "768"})", "JSON type error: "},
        {R"([1, 2])", "JSON type error: "},
        {R"({"FeatureDim": 2, /* a comment */ "ObjTypeMap": []})", "JSON parse error: "},
        {R"({"FeatureDim": 2)", "JSON parse error: "},
        {"1e999", "JSON parse error: "},
        {R"({"FeatureDim": 1e999})", "JSON parse error: "},
        {R"({"FeatureDim": 4294967296})", "JSON type error: "},
        {R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": 1e300, "Label": "a"}]})", "JSON type error: "},
        {R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": 1, "Label": "a", "prompts": ["x"],
            "features": [[1, 1e300]]}]})",
         "JSON type error: "},
        {R"({"FeatureDim": )" + std::string(1000, '[') + std::string(1000, ']') + "}",
         "JSON type error: "},
        {R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": 1, "Label": )" + std::string(1000, '[') +
             std::string(1000, ']') + "}]}",
         "JSON type error: "},
    };
    for (const Case& c : cases) {
        // Cut to 60 characters because some texts run to thousands.
        SCOPED_TRACE(c.text.substr(0, 60));
        const std::string path = write(c.text);
        try {
            // Loading happens in the constructor, so a broken file yields no object at all.
            ClipPromptManager m(path, 2);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            // Position 0 means the message starts with the reason; whatever detail follows it is
            // left open.
            EXPECT_EQ(0u, std::string(e.what()).find(c.error)) << e.what();
        }
    }
}

TEST_F(PromptManagerTest, filesWithoutPromptsLoadEmpty) {
    testing::internal::CaptureStdout();
    // With mode 1 the argument is a directory and prompt_manager.json is looked up inside it. A
    // missing file is only reported on stdout, whereas a malformed one throws.
    ClipPromptManager missing(m_root.path() + "/nowhere", 1);
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("Failed to open file: " + m_root.path() +
                                                          "/nowhere/prompt_manager.json"));
    EXPECT_EQ(0, missing.prompt_num_);
    // Without ObjTypeMap the header fields are still taken over.
    ClipPromptManager none(write(R"({"Version": "V2", "Solution": "s"})"), 2);
    EXPECT_EQ(0, none.prompt_num_);
    EXPECT_EQ("V2", none.version_);
    EXPECT_EQ("s", none.solution_);
    const std::vector<float> f(768, 1.0f);
    // Having no prompts is a success with no groups, not an error.
    EXPECT_EQ(0, none.process(f.data(), 0, 0));
    EXPECT_TRUE(none.topn_groups_.empty());
    // Prompts without features, or features without prompts, add nothing; the entry's attribute
    // values are read all the same.
    ClipPromptManager partial(
        write(R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": 1, "Label": "a", "prompts": ["x"],
        "Attribute": [{"AttrName": "k", "AttrMap": [{"Key": 3, "features": [[1, 0]]},
        {"Key": -2, "prompts": ["y"], "features": [[0, 1]]}]}]}]})"),
        2);
    // Of three candidates only the value with key -2 has both a prompt and a feature. The entry's
    // own "x" lacks a feature and value 3 lacks a prompt.
    ASSERT_EQ(1, partial.prompt_num_);
    EXPECT_EQ("y", partial.prompts_[0].prompt);
    EXPECT_EQ("k", partial.prompts_[0].attr);
    EXPECT_EQ(-2, partial.prompts_[0].sub_type);
    // The file names neither version nor solution, so these are the defaults.
    EXPECT_EQ("V0.0.0", partial.version_);
    EXPECT_EQ("default", partial.solution_);
    // A dimension of 0 holds no prompt whatever the file lists.
    ClipPromptManager flat(
        write(R"({"FeatureDim": 0, "ObjTypeMap": [{"Key": 1, "Label": "a", "prompts": ["x"],
        "features": [[]]}]})"),
        2);
    EXPECT_EQ(0, flat.prompt_num_);
    EXPECT_EQ(0, flat.process(f.data(), 0, 0));
    EXPECT_TRUE(flat.topn_groups_.empty());
}

TEST_F(PromptManagerTest, groupsAverageTheirBestThreeWithinTheMainType) {
    // Two dimensions: a prompt at angle a scores cos(a - b) against a feature at angle b.
    ClipPromptManager m(write(R"({"FeatureDim": 2, "ObjTypeMap": [
        {"Key": 1, "Label": "p", "prompts": ["a", "b"], "features": [[0.9, 0.43589], [0.5, 0.86603]]},
        {"Key": 7, "Label": "q", "prompts": ["c", "d", "e", "f", "g"],
         "features": [[1, 0], [0.8, 0.6], [0.6, 0.8], [0, 1], [-1, 0]]}]})"),
                        2);
    // Two prompts under key 1 and five under key 7; all later counts rest on this.
    ASSERT_EQ(7, m.prompt_num_);
    const std::vector<float> x{1, 0}, zero{0, 0};
    ASSERT_EQ(0, m.process(x.data(), 0, 0));
    ASSERT_EQ(2u, m.topn_groups_.size());
    EXPECT_EQ(7, m.topn_groups_[0].main_type);
    // This is 0.8; averaging all five scores (1, 0.8, 0.6, 0, -1) would give 0.28.
    EXPECT_NEAR((1.0 + 0.8 + 0.6) / 3, m.topn_groups_[0].average, 1e-5);  // the best three of five
    EXPECT_EQ(1, m.topn_groups_[1].main_type);
    // A group of fewer than three divides by its own size: (0.9 + 0.5) / 2.
    EXPECT_NEAR(0.7, m.topn_groups_[1].average, 1e-5);  // 0.9 and 0.5
    EXPECT_EQ("c", m.ranked_[0].prompt);
    EXPECT_NEAR(1.0, m.ranked_[0].score, 1e-5);
    // Entries within a group are in descending order of score, so index 1 is "d".
    EXPECT_NEAR(0.8, m.topn_groups_[0].entries.at(1).score, 1e-5);
    EXPECT_EQ("rejudge", m.ranked_[0].attr);  // an entry's own prompts
    ASSERT_EQ(0, m.process(x.data(), 7, 0));
    ASSERT_EQ(1u, m.topn_groups_.size());
    EXPECT_EQ(7, m.topn_groups_[0].main_type);
    // Index 0 is "a" of main type 1, which scored 0.9 without the filter.
    EXPECT_EQ(0.0f, m.scores_[0]);  // other main types score 0 and stay in the ranking
    EXPECT_EQ(7u, m.ranked_.size());
    // A feature of zero length has no direction; its similarity is defined as 0, not as the NaN of
    // a division by zero.
    ASSERT_EQ(0, m.process(zero.data(), 0, 0));
    for (float s : m.scores_) EXPECT_EQ(0.0f, s);
    // A single prompt is scored like any other; neither vector needs to be of unit length.
    ClipPromptManager one(
        write(R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": 1, "Label": "p", "prompts": ["a"],
        "features": [[1.2, 1.6]]}]})"),
        2);
    ASSERT_EQ(1, one.prompt_num_);
    const std::vector<float> x3{3, 0};
    ASSERT_EQ(0, one.process(x3.data(), 0, 0));
    ASSERT_EQ(1u, one.scores_.size());
    // The dot product 3 x 1.2 = 3.6 is divided by both lengths, 3 and 2.
    EXPECT_NEAR(0.6, one.scores_[0], 1e-6);

    // In these rows the tens digit selects the prompt listing (0 none, 1 all seven, 2 the best
    // two), and a units digit other than 0 adds the groups. So 25 prints groups and two prompts,
    // while 10 prints seven prompts alone.
    struct Level {
        int32_t level;
        bool groups;
        int prompts;
    } const levels[] = {{20, false, 2}, {25, true, 2}, {11, true, 7}, {10, false, 7},
                        {19, true, 7},  {1, true, 0},  {0, false, 0}};
    for (const Level& l : levels) {
        SCOPED_TRACE(l.level);
        const std::string out = capture(m, x, 0, l.level);
        EXPECT_EQ(l.groups, out.find("主类：") != std::string::npos) << out;
        size_t n = 0;
        // Each listed prompt prints this text once, so counting its occurrences counts prompts;
        // searching on from at + 1 steps past the last hit.
        for (size_t at = out.find("个 分数：Score"); at != std::string::npos;
             at = out.find("个 分数：Score", at + 1))
            ++n;
        EXPECT_EQ(static_cast<size_t>(l.prompts), n) << out;
    }
    // The self-test scores every prompt's own feature and lists its two best matches.
    testing::internal::CaptureStdout();
    m.self_test();
    const std::string listing = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              listing.find("-------------Prompt: c-------Label: 7---SubLabel: 0------"))
        << listing;
    size_t listed = 0;
    for (size_t at = listing.find("个 分数：Score"); at != std::string::npos;
         at = listing.find("个 分数：Score", at + 1))
        ++listed;
    // Seven prompts with two matches each.
    EXPECT_EQ(14u, listed);
}

// Equal scores keep the load order among prompts and the (main type, sub type) order among
// groups; an attribute value of a negative sub type is a group like any other.
TEST_F(PromptManagerTest, equalScoresKeepTheirOrderAndNegativeSubTypesFormGroups) {
    // Key 3 stands before key 2 in the file so that load order and key order differ and each tie
    // rule can be told apart.
    ClipPromptManager m(write(R"({"FeatureDim": 2, "ObjTypeMap": [
        {"Key": 3, "Label": "r", "prompts": ["late"], "features": [[1, 0]],
         "Attribute": [{"AttrName": "fake", "AttrMap": [
             {"Key": -2, "prompts": ["not"], "features": [[1, 0]]}]}]},
        {"Key": 2, "Label": "s", "prompts": ["early", "other"], "features": [[1, 0], [0, 1]]}]})"),
                        2);
    ASSERT_EQ(4, m.prompt_num_);
    const std::vector<float> x{1, 0};
    ASSERT_EQ(0, m.process(x.data(), 0, 0));
    // Three prompts score 1: in load order.
    ASSERT_EQ(4u, m.ranked_.size());
    EXPECT_EQ("late", m.ranked_[0].prompt);
    // An entry's own prompts load before those of its attribute values, so "late" precedes "not",
    // and both precede the next entry's "early".
    EXPECT_EQ("not", m.ranked_[1].prompt);
    EXPECT_EQ("early", m.ranked_[2].prompt);
    // Groups (3, -2) and (3, 0) average 1; (2, 0) averages 0.5: ascending keys among equals.
    ASSERT_EQ(3u, m.topn_groups_.size());
    EXPECT_EQ(3, m.topn_groups_[0].main_type);
    // Among groups the key decides a tie: -2 comes before 0 although "not" was loaded after
    // "late".
    EXPECT_EQ(-2, m.topn_groups_[0].sub_type);
    EXPECT_EQ("not", m.topn_groups_[0].entries.at(0).prompt);
    EXPECT_EQ(3, m.topn_groups_[1].main_type);
    EXPECT_EQ(0, m.topn_groups_[1].sub_type);
    // The average ranks before the key: (2, 0) has the lowest key but comes last, with (1 + 0) /
    // 2.
    EXPECT_EQ(2, m.topn_groups_[2].main_type);
    EXPECT_NEAR(0.5, m.topn_groups_[2].average, 1e-6);
}

// The steps build on each other: each process call with the switch on compares with the file left
// by the step before and then writes its own feature there, so their order matters.
TEST_F(PromptManagerTest, lastFeatureComparisonKeepsOneFileInTheWorkingDirectory) {
    ClipPromptManager m(
        write(R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": 1, "Label": "p", "prompts": ["a"],
        "features": [[1, 0]]}]})"),
        2);
    const std::vector<float> a{1, 0}, b{0, 1};
    EXPECT_EQ(std::string::npos, capture(m, a, 0, 0).find("first nothing to compare"));
    m_env.set("FEAT_COMPARE", "1");
    // No file exists yet, so the open fails, nothing is compared, and a is stored.
    std::string out = capture(m, a, 0, 0);
    EXPECT_NE(std::string::npos, out.find("无法打开文件")) << out;
    EXPECT_NE(std::string::npos, out.find("first nothing to compare"));
    std::ifstream stored(kv::cameraPath("last_feat.bin"), std::ios::binary);
    float values[2] = {};
    stored.read(reinterpret_cast<char*>(values), sizeof values);
    // values started as zeros, so a 1 proves that the file was written and read back.
    EXPECT_EQ(1.0f, values[0]);
    // The stored a and the new b are at right angles, hence exactly 0. Afterwards the file holds
    // b.
    out = capture(m, b, 0, 0);
    EXPECT_NE(std::string::npos, out.find("compare last feat:0.000000")) << out;
    // A file shorter than the feature is nothing to compare with; it is written anew.
    {
        // The inner scope closes the stream, so the four bytes are on disk before process reads
        // them.
        std::ofstream shorter(kv::cameraPath("last_feat.bin"), std::ios::binary);
        shorter.write(reinterpret_cast<const char*>(a.data()), sizeof(float));
    }
    out = capture(m, b, 0, 0);
    // The message reports that only one element was read, out of the two the feature has.
    EXPECT_NE(std::string::npos, out.find("只读取了 1 个元素")) << out;
    EXPECT_NE(std::string::npos, out.find("first nothing to compare")) << out;
    EXPECT_EQ(std::string::npos, out.find("compare last feat:")) << out;
    // Eight bytes again: the short file was replaced by the whole feature even though no
    // comparison took place.
    EXPECT_EQ(2 * sizeof(float), std::filesystem::file_size(kv::cameraPath("last_feat.bin")));
    // Set to anything, even nothing, the switch is on.
    m_env.set("FEAT_COMPARE", "");
    out = capture(m, a, 0, 0);
    EXPECT_NE(std::string::npos, out.find("compare last feat:")) << out;
}

}  // namespace
