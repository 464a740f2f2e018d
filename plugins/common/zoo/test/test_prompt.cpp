// The concept detector's prompt table: load errors, record order and the feature copy modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/common/zoo/PromptManager.h"

namespace {

std::string withPadding(const std::string& padding) {
    return R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": 1, "Label": "person", "prompts": ["a", "b", "c"],
               "features": [[1, 0], [0, 1], [1, 1]]}], "FeaturePadding": )" +
           padding + "}";
}

TEST(Zoo_Prompt, loadErrors) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"{", "JSON parse error: "},
        {R"({"FeatureDim": "x"})", "JSON type error: "},
        {R"({"FeatureDim": 4, "ObjTypeMap": [{"Key": 1, "Label": "p", "prompts": ["a", "b"], "features": [[1,2,3,4]]}]})",
         "Mismatched feature/prompt count for node"},
        {R"({"FeatureDim": 4, "ObjTypeMap": [{"Key": 1, "Label": "p", "prompts": ["a"], "features": [[1,2,3]]}]})",
         "Inconsistent feature dimension"},
        {R"({"FeatureDim": 1, "ObjTypeMap": [{"Key": 1, "Label": "p", "prompts": ["a"], "features": [["x"]]}]})",
         "JSON type error: "},
        {R"({"FeatureDim": 1, "ObjTypeMap": [{"Key": 1, "Label": "p", "prompts": [3], "features": [[1]]}]})",
         "JSON type error: "},
        {R"({"ObjTypeMap": [{"Label": "p"}]})", "JSON type error: "},  // missing "Key"
        {R"({"ObjTypeMap": [{"Key": 1, "Label": "p", "Attribute": [{"AttrName": "c", "AttrMap": [3]}]}]})",
         "JSON type error: "},
        {R"({"ObjTypeMap": [{"Key": 1, "Label": "p", "Attribute": [{"AttrMap": []}]}]})",
         "JSON type error: "},
        {withPadding(R"({"Mode": 2, "Paddings": 2, "Features": [1,1, 2,2, 3,3]})"),
         "FeaturePadding APPEND mode: N=3 must equal paddings=2"},
        {withPadding(R"({"Mode": 1, "Features": [1, 2, 3]})"),
         "FeaturePadding features length 3 is not divisible"},
        // Outside numbers, nesting and types.
        {"1e999", "JSON parse error: "},
        {R"({"FeatureDim": 66e666})", "JSON parse error: "},
        {R"({"FeatureDim": 1e300})", "FeatureDim out of the 32-bit range"},
        {R"({"FeatureDim": 4294967298})", "FeatureDim out of the 32-bit range"},
        {R"({"ObjTypeMap": [{"Key": -2147483649, "Label": "p"}]})", "Key out of the 32-bit range"},
        {R"({"FeatureDim": 1, "ObjTypeMap": [{"Key": 1, "Label": "p", "prompts": ["a"], "features": [[1e39]]}]})",
         "Feature value out of the float range"},
        {withPadding(R"({"Mode": 18446744073709551615, "Features": [1, 2]})"),
         "Mode out of the 32-bit range"},
        {withPadding(R"({"Mode": 0, "Features": [1, -1e300]})"),
         "Feature value out of the float range"},
        {std::string(1000, '[') + std::string(1000, ']'), "JSON type error: "},
        {R"({"FeatureDim": )" + std::string(1000, '[') + std::string(1000, ']') + "}",
         "JSON type error: "},
        {R"({"ObjTypeMap": {"Key": 1}})", "JSON type error: "},
    };
    for (const Case& c : cases) {
        PromptManager m;
        testing::internal::CaptureStdout();
        EXPECT_EQ(-1, m.Parse(c.text)) << c.text;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(0u, m.error().find(c.error)) << c.text << " -> " << m.error();
        EXPECT_TRUE(m.prompts_.empty());
    }
}

TEST(Zoo_Prompt, recordsInOrderAndFeaturesWithoutPromptsIgnored) {
    PromptManager m;
    const char* text = R"({"FeatureDim": 2, "ObjTypeMap": [
        {"Key": 5, "Label": "car", "prompts": ["car", "auto"], "features": [[1, 0], [0.9, 0.1]],
         "Attribute": [{"AttrName": "colour", "AttrMap": [
            {"Key": 1, "prompts": ["red car", "crimson car"], "features": [[0, 1], [0.1, 0.9]]},
            {"Key": 2, "prompts": ["blue car", "navy car"], "features": [[1, 1], [0.5, 0.5]]}]}]},
        {"Key": 6, "Label": "lonely", "features": [[1, 1]]}]})";
    ASSERT_EQ(0, m.Parse(text)) << m.error();
    ASSERT_EQ(6u, m.prompts_.size());
    EXPECT_EQ(6, m.base_feature_count_);
    EXPECT_EQ("rejudge", m.prompts_[1].group);
    EXPECT_EQ("crimson car", m.prompts_[3].prompt);
    EXPECT_EQ(1, m.prompts_[3].sub_key);
    EXPECT_EQ("colour", m.prompts_[4].group);
    EXPECT_EQ(2, m.prompts_[5].sub_key);
    EXPECT_EQ(5, m.prompts_[5].key);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, m.autoCheck());
    testing::internal::GetCapturedStdout();
}

TEST(Zoo_Prompt, copyModes) {
    auto rows = [](const PromptManager& m, int R) {
        std::vector<float> dst(static_cast<size_t>(R) * 2, -7.0f);
        testing::internal::CaptureStdout();
        const int32_t r = m.CopyFeatures(dst.data(), R, 2);
        testing::internal::GetCapturedStdout();
        return std::make_pair(r, dst);
    };
    PromptManager full;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, full.Parse(withPadding(R"({"Mode": 1, "Features": [5,5, 6,6, 7,7, 8,8, 9,9]})")));
    PromptManager repeat;
    ASSERT_EQ(0,
              repeat.Parse(withPadding(R"({"Mode": 3, "Paddings": 2, "Features": [4,4, 3,3]})")));
    PromptManager deflt;
    ASSERT_EQ(0, deflt.Parse(withPadding(R"({"Mode": 0, "Features": [4,4]})")));
    PromptManager append;
    ASSERT_EQ(0, append.Parse(withPadding(R"({"Mode": 2, "Paddings": 1, "Features": [4,4]})")));
    testing::internal::GetCapturedStdout();
    // FULL: rows 0..4 hold the padding vectors, the base rows are not copied.
    auto f = rows(full, 5);
    EXPECT_EQ(0, f.first);
    EXPECT_EQ((std::vector<float>{5, 5, 6, 6, 7, 7, 8, 8, 9, 9}), f.second);
    EXPECT_EQ(-1, rows(full, 4).first);
    // REPEAT with two vectors repeats only the first.
    auto r = rows(repeat, 5);
    EXPECT_EQ(0, r.first);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 1, 1, 1, 4, 4, 4, 4}), r.second);
    // DEFAULT never copies the padding; rows beyond stay as they were.
    auto d = rows(deflt, 4);
    EXPECT_EQ(0, d.first);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 1, 1, 1, -7, -7}), d.second);
    EXPECT_EQ(0, rows(append, 4).first);
    EXPECT_EQ(-1, rows(append, 3).first);
    // Refusals.
    std::vector<float> dst(8);
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, deflt.CopyFeatures(nullptr, 4, 2));
    EXPECT_EQ(-1, deflt.CopyFeatures(dst.data(), 4, 3));
    EXPECT_EQ(-1, deflt.CopyFeatures(dst.data(), -1, 2));
    EXPECT_EQ(-1, deflt.CopyFeatures(dst.data(), 2, 2));
    PromptManager empty;
    EXPECT_EQ(-1, empty.CopyFeatures(dst.data(), 4, 768));
    testing::internal::GetCapturedStdout();
}

}  // namespace
