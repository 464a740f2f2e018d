// The concept detector's prompt table: load errors, record order and the feature copy modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path/CameraPath.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/zoo/PromptManager.h"

namespace {

// Wraps one FeaturePadding value in a table that is otherwise valid: three base rows (1,0), (0,1)
// and (1,1) of dimension 2. What a test then sees comes from the padding alone. The argument is
// spliced in as it stands, so it must be a complete JSON value; the brace that closes the table is
// added here.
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
    // The expected texts are beginnings of messages, so a JSON library's own wording after the
    // colon is not pinned. The range cases use numbers that a plain narrowing would disguise:
    // 4294967298 is 2^32 + 2 and would wrap to a believable dimension of 2, and
    // 18446744073709551615 would become -1. 1e39 fits a double but not a float, whose largest
    // value is about 3.4e38. The 1000 nested brackets are closed, so they are well-formed and fail
    // by type.
    const Case cases[] = {
        {"{", "JSON parse error: "},
        {R"({"FeatureDim": "x"})", "JSON type error: "},
        {R"({"FeatureDim": 4, "ObjTypeMap": [{"Key": 1, "Label": "p", "prompts": ["a", "b"], "features": [[1,2,3,4]]}]})",
         "Mismatched feature/prompt count for node"},
        {R"({"FeatureDim": 4, "ObjTypeMap": [{"Key": 1, "Label": "p", "prompts": ["a"], "features": [[1,2,3,4], [5,6,7,8]]}]})",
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
        // Without "Paddings" an APPEND table announces no padding vector.
        {withPadding(R"({"Mode": 2, "Features": [4, 4]})"),
         "FeaturePadding APPEND mode: N=1 must equal paddings=0"},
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
    // A fresh manager for each case keeps an error or a record of one text from showing up in the
    // next.
    for (const Case& c : cases) {
        PromptManager m;
        testing::internal::CaptureStdout();
        EXPECT_EQ(-1, m.Parse(c.text)) << c.text;
        testing::internal::GetCapturedStdout();
        // Position 0 means that the message starts with the expected text; finding it further on,
        // or not at all, fails.
        EXPECT_EQ(0u, m.error().find(c.error)) << c.text << " -> " << m.error();
        // A refused table leaves no records behind, even where the error sits in the padding after
        // three well-formed rows.
        EXPECT_TRUE(m.prompts_.empty());
    }
}

// Without "FeatureDim" a feature row has 768 values.
TEST(Zoo_Prompt, theDefaultDimensionIs768) {
    // The first value stands outside the loop so that 767 times ",0" completes 768 values with no
    // trailing comma, which JSON does not allow.
    std::string row = "0";
    for (int i = 1; i < 768; ++i) row += ",0";
    PromptManager m;
    testing::internal::CaptureStdout();
    const int32_t r =
        m.Parse(R"({"ObjTypeMap": [{"Key": 1, "Label": "p", "prompts": ["a"], "features": [[)" +
                row + "]]}]}");
    // The row's own length does not set the dimension: two values without "FeatureDim" are
    // measured against 768 and refused.
    const int32_t shorter = PromptManager().Parse(
        R"({"ObjTypeMap": [{"Key": 1, "Label": "p", "prompts": ["a"], "features": [[0, 0]]}]})");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, r) << m.error();
    EXPECT_EQ(768, m.feature_dimension_);
    EXPECT_EQ(-1, shorter);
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
    // An entry's own prompts come first, then those of its attribute values in table order: 0 car,
    // 1 auto, 2 red car, 3 crimson car, 4 blue car, 5 navy car. "lonely" has a feature but no
    // prompts and adds nothing, without counting as a mismatch.
    ASSERT_EQ(6u, m.prompts_.size());
    EXPECT_EQ(6, m.base_feature_count_);
    // Prompts directly under an entry get the fixed group "rejudge"; those of an attribute get its
    // AttrName.
    EXPECT_EQ("rejudge", m.prompts_[1].group);
    EXPECT_EQ("crimson car", m.prompts_[3].prompt);
    EXPECT_EQ(1, m.prompts_[3].sub_key);
    EXPECT_EQ("colour", m.prompts_[4].group);
    EXPECT_EQ(2, m.prompts_[5].sub_key);
    // An attribute's record keeps the key of the entry around it, 5 here, and holds the attribute
    // value's own key in sub_key.
    EXPECT_EQ(5, m.prompts_[5].key);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, m.autoCheck());
    testing::internal::GetCapturedStdout();
}

TEST(Zoo_Prompt, copyModes) {
    // Copies into R rows of two values and returns the result code with the buffer, also after a
    // refusal. The buffer starts at -7, a value in none of the tables, so a row that was not
    // written can be told from a copied one.
    auto rows = [](const PromptManager& m, int R) {
        std::vector<float> dst(static_cast<size_t>(R) * 2, -7.0f);
        testing::internal::CaptureStdout();
        const int32_t r = m.CopyFeatures(dst.data(), R, 2);
        testing::internal::GetCapturedStdout();
        return std::make_pair(r, dst);
    };
    PromptManager full, repeat, deflt, append;
    // The capture ends before any assertion: a failing one must not leave stdout captured.
    testing::internal::CaptureStdout();
    const int32_t parsed[4] = {
        full.Parse(withPadding(R"({"Mode": 1, "Features": [5,5, 6,6, 7,7, 8,8, 9,9]})")),
        repeat.Parse(withPadding(R"({"Mode": 3, "Paddings": 2, "Features": [4,4, 3,3]})")),
        deflt.Parse(withPadding(R"({"Mode": 0, "Features": [4,4]})")),
        append.Parse(withPadding(R"({"Mode": 2, "Paddings": 1, "Features": [4,4]})"))};
    testing::internal::GetCapturedStdout();
    ASSERT_EQ((std::vector<int32_t>{0, 0, 0, 0}), std::vector<int32_t>(parsed, parsed + 4));
    // FULL: rows 0..4 hold the padding vectors, the base rows are not copied.
    auto f = rows(full, 5);
    EXPECT_EQ(0, f.first);
    EXPECT_EQ((std::vector<float>{5, 5, 6, 6, 7, 7, 8, 8, 9, 9}), f.second);
    // Five padding vectors do not fit four rows, and FULL refuses them instead of copying the
    // first four.
    EXPECT_EQ(-1, rows(full, 4).first);
    // REPEAT with two vectors repeats only the first.
    auto r = rows(repeat, 5);
    EXPECT_EQ(0, r.first);
    // Three base rows and "Paddings" 2 make exactly five rows; (3,3) appears nowhere.
    EXPECT_EQ((std::vector<float>{1, 0, 0, 1, 1, 1, 4, 4, 4, 4}), r.second);
    // One row short of the base rows and both repeats: refused after the base rows, no repeat
    // written past the rows the input has.
    auto shortRepeat = rows(repeat, 4);
    EXPECT_EQ(-1, shortRepeat.first);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 1, 1, 1, -7, -7}), shortRepeat.second);
    // DEFAULT never copies the padding; rows beyond stay as they were.
    auto d = rows(deflt, 4);
    EXPECT_EQ(0, d.first);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 1, 1, 1, -7, -7}), d.second);
    // APPEND: the padding vectors follow the base rows.
    auto a = rows(append, 4);
    EXPECT_EQ(0, a.first);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 1, 1, 1, 4, 4}), a.second);
    // Three base rows and one padding vector need four rows, so an input of three is refused.
    EXPECT_EQ(-1, rows(append, 3).first);
    // Refusals.
    std::vector<float> dst(8);
    testing::internal::CaptureStdout();
    // In turn: no destination, a width of 3 against the table's 2, a negative row count, and two
    // rows where the base alone needs three. The buffer's 8 values are the four rows of two that a
    // valid call would use.
    EXPECT_EQ(-1, deflt.CopyFeatures(nullptr, 4, 2));
    EXPECT_EQ(-1, deflt.CopyFeatures(dst.data(), 4, 3));
    EXPECT_EQ(-1, deflt.CopyFeatures(dst.data(), -1, 2));
    EXPECT_EQ(-1, deflt.CopyFeatures(dst.data(), 2, 2));
    PromptManager empty;
    // A manager that has parsed nothing must refuse before it writes: 4 rows of 768 values would
    // run far past the 8 that dst holds.
    EXPECT_EQ(-1, empty.CopyFeatures(dst.data(), 4, 768));
    // One value per row: every padding length divides, and the single vector is repeated.
    PromptManager narrow;
    // The number of repeats comes from "Paddings", not from the number of vectors: one vector and
    // "Paddings" 2 give 5, 4, 4.
    const int32_t narrowParsed = narrow.Parse(R"({"FeatureDim": 1, "ObjTypeMap": [{"Key": 1,
        "Label": "p", "prompts": ["a"], "features": [[5]]}],
        "FeaturePadding": {"Mode": 3, "Paddings": 2, "Features": [4]}})");
    std::vector<float> three(3, -7.0f);
    const int32_t narrowCopied = narrow.CopyFeatures(three.data(), 3, 1);
    // A mode of none of the four loads, but its copy is refused.
    PromptManager unknown;
    const int32_t unknownParsed = unknown.Parse(withPadding(R"({"Mode": 5, "Features": [4,4]})"));
    // Four rows of two are room enough for the base rows, so it is the mode that is refused here
    // and not the size.
    const int32_t unknownCopied = unknown.CopyFeatures(dst.data(), 4, 2);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, narrowParsed) << narrow.error();
    EXPECT_EQ(0, narrowCopied);
    EXPECT_EQ((std::vector<float>{5, 4, 4}), three);
    EXPECT_EQ(0, unknownParsed) << unknown.error();
    EXPECT_EQ(-1, unknownCopied);
    EXPECT_NE(std::string::npos, said.find("Unsupported FeaturePadding mode: 5\n")) << said;
}

TEST(Zoo_Prompt, cosineSimilarity) {
    struct Case {
        std::vector<float> a, b;  // one value more than compared: it must not count
        float cosine;
    };
    const Case cases[] = {
        {{1, 0, 9}, {0, 1, 9}, 0.0f},   {{1, 1, 9}, {2, 2, -9}, 1.0f},
        {{1, 0, 9}, {-3, 0, 9}, -1.0f}, {{0, 0, 9}, {1, 0, 9}, 0.0f},  // a zero norm
        {{1, 2, 9}, {0, 0, 9}, 0.0f},
    };
    for (const Case& c : cases) {
        const float r = cosine_similarity(c.a.data(), c.b.data(), 2);
        // A zero vector would make the quotient 0/0; the expected answer is 0, not NaN.
        EXPECT_FALSE(std::isnan(r));
        EXPECT_NEAR(r, c.cosine, 1e-6)
            << c.a[0] << "," << c.a[1] << " . " << c.b[0] << "," << c.b[1];
    }
    PromptManager m;  // a dimension of 0 loads, with no rows
    ASSERT_EQ(0, m.Parse(R"({"FeatureDim": 0, "ObjTypeMap": [{"Key": 1, "Label": "p"}]})"))
        << m.error();
    EXPECT_EQ(0, m.base_feature_count_);
}

// The search moves on by one character, so overlapping matches would count too. The separator
// looked for below ends in a newline and therefore matches at most once per line, however long its
// run of dashes.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// GoogleTest wants one fixture class for all tests of a suite, so the test that needs NnTest
// cannot join the plain TEST cases of Zoo_Prompt.
class Zoo_PromptCheck : public nntest::NnTest {};

TEST_F(Zoo_PromptCheck, ranksEveryPromptAgainstAllAndComparesWithTheLastRun) {
    PromptManager m;
    ASSERT_EQ(0, m.Parse(R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": 1, "Label": "person",
        "prompts": ["a", "b"], "features": [[1, 0], [0, 1]],
        "Attribute": [{"AttrName": "colour", "AttrMap": [{"Key": 3, "prompts": ["c"],
                       "features": [[1, 1]]}]}]}]})"))
        << m.error();
    const std::string last = kv::cameraPath("last_feat.bin");
    std::filesystem::create_directories(std::filesystem::path(last).parent_path());
    // Four bytes are one float where a row has two. The short read is reported and the first row
    // then counts as having nothing to compare with.
    nntest::writeFile(last, {1, 2, 3, 4});  // one float of two: a short read
    m_env.set("FEAT_COMPARE", "1");
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, m.autoCheck());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(3u, count(out, "-------------Prompt: ")) << out;
    EXPECT_NE(std::string::npos, out.find("-------------Prompt: c-------Label: 1---SubLabel: 3"));
    EXPECT_EQ(6u, count(out, "分数")) << "the first two of every ranking";
    // Three prompts with two entries each: 3 * (2 + 1) = 9.
    EXPECT_EQ(9u, count(out, "----------------------------------------\n"))
        << "a separator before each entry and one closing each prompt";
    // Ranks count from 0, and a prompt is ranked against itself as well, which gives the 1.0000.
    EXPECT_NE(
        std::string::npos,
        out.find("第 0个 分数：Score: 1.0000 | |  MainType: 1  | SubType: 0 | Label: person | "
                 "Attr: rejudge | Prompt: a"));
    // (1,0) against (1,1) is 1 / sqrt(2) = 0.7071, ahead of b, whose score against a is 0.
    EXPECT_NE(
        std::string::npos,
        out.find("第 1个 分数：Score: 0.7071 | |  MainType: 1  | SubType: 3 | Label: person | "
                 "Attr: colour | Prompt: c"));
    // Each row against the row written before it; the file keeps the last row.
    EXPECT_NE(std::string::npos, out.find("读取数据失败，只读取了 1 个元素"));
    EXPECT_EQ(1u, count(out, "first nothing to compare"));
    // b against a is 0, then c against b is 0.707107; the damaged file leaves a without a
    // comparison.
    EXPECT_NE(std::string::npos, out.find("compare last feat:0.000000"));
    EXPECT_NE(std::string::npos, out.find("compare last feat:0.707107"));
    const std::vector<uint8_t> kept = nntest::readFile(last);
    // The file holds one row as bare floats with no header: c's (1,1), the last one written.
    ASSERT_EQ(kept.size(), 2 * sizeof(float));
    float v[2];
    std::memcpy(v, kept.data(), sizeof v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 1.0f);
    // Without a file the first row has nothing to compare with.
    std::filesystem::remove(last);
    PromptManager one;
    ASSERT_EQ(0, one.Parse(R"({"FeatureDim": 1, "ObjTypeMap": [{"Key": 2, "Label": "car",
        "prompts": ["car"], "features": [[5]]}]})"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, one.autoCheck());
    const std::string solo = testing::internal::GetCapturedStdout();
    // FEAT_COMPARE is still set from above, so the missing file is tried and reported before the
    // row is passed over.
    EXPECT_NE(std::string::npos, solo.find("无法打开文件\nfirst nothing to compare")) << solo;
    // The ranking stops at the number of rows when there are fewer than two.
    EXPECT_EQ(1u, count(solo, "分数")) << "one entry when there is one row";
}

}  // namespace
