// The base feature set: its two files, the ranking of its labels and the refusal of arrays that do
// not hold whole rows or hold more than the set can.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"
#include "plugins/common/nn/test/NnTest.h"
#include "plugins/ids/events/BaseFeatureSet.h"
#include "plugins/ids/events/test/plugins/RejudgeTest.h"

namespace {

class BaseFeatureTest : public testing::Test {
protected:
    // Rows e_k of the unit basis, or raw bytes, and a label line.
    std::string write(const std::vector<std::vector<float>>& rows, const std::string& labels,
                      size_t extra_bytes = 0) {
        const std::string prefix = m_root.path() + "/set" + std::to_string(m_sets++);
        std::ofstream a(prefix + "_array.bin", std::ios::binary);
        for (const auto& r : rows)
            a.write(reinterpret_cast<const char*>(r.data()),
                    static_cast<std::streamsize>(r.size() * 4));
        for (size_t i = 0; i < extra_bytes; ++i) a.put('\0');
        std::ofstream(prefix + "_text.txt") << labels;
        return prefix;
    }
    static std::vector<float> e(int k) {
        std::vector<float> v(768, 0.0f);
        v[static_cast<size_t>(k)] = 1.0f;
        return v;
    }
    kv::test::ScopedCameraRoot m_root;
    int m_sets = 0;
};

TEST_F(BaseFeatureTest, labelsRankByTheirSimilarity) {
    const std::string prefix = write({e(0), e(1), e(2), e(3), e(4)},
                                     "['人', '机动车', '非机动车', '猫', '垃圾桶']\n['ignored']\n");
    BaseFeatureSet set(prefix);
    ASSERT_EQ(5, set.count);
    EXPECT_EQ((std::vector<std::string>{"人", "机动车", "非机动车", "猫", "垃圾桶"}), set.names);
    EXPECT_EQ(set.names, set.ranked_names) << "before a query the ranking is the file order";
    std::vector<float> f = e(4);
    f[3] = 0.5f;
    f[2] = 0.3f;
    set.query(f.data());
    ASSERT_EQ(5u, set.scores.size());
    EXPECT_EQ((std::vector<std::string>{"垃圾桶", "猫", "非机动车"}),
              std::vector<std::string>(set.ranked_names.begin(), set.ranked_names.begin() + 3));
    EXPECT_NEAR(1.0 / std::sqrt(1.34), set.scores[0], 1e-6);
    EXPECT_EQ("人", set.names[0]);  // file order stays
    // The next query replaces the scores and the ranking.
    set.query(e(1).data());
    ASSERT_EQ(5u, set.scores.size());
    EXPECT_EQ("机动车", set.ranked_names[0]);
    EXPECT_NEAR(1.0, set.scores[0], 1e-6);
    EXPECT_NEAR(0.0, set.scores[1], 1e-6);
}

TEST_F(BaseFeatureTest, brokenArraysLeaveNoRows) {
    struct Case {
        std::vector<std::vector<float>> rows;
        size_t extra;
        const char* message;
    };
    std::vector<std::vector<float>> many(101, e(0));
    const Case cases[] = {
        {{}, 3073, "Error: File size is not a multiple of the expected row size"},
        {many, 0, "more than 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string prefix = write(c.rows, "['人']", c.extra);
        testing::internal::CaptureStderr();
        BaseFeatureSet set(prefix);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(0, set.count);
        EXPECT_NE(std::string::npos, err.find(c.message)) << err;
        set.query(e(0).data());
        EXPECT_TRUE(set.scores.empty());
        EXPECT_EQ((std::vector<std::string>{"人"}), set.ranked_names);
    }
    // An empty array holds no row and is no error; a full set of 100 rows is read whole.
    testing::internal::CaptureStderr();
    BaseFeatureSet empty(write({}, ""));
    EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStderr().find("Error: File"));
    EXPECT_EQ(0, empty.count);
    std::vector<std::vector<float>> hundred(100, e(0));
    BaseFeatureSet full(write(hundred, ""));
    EXPECT_EQ(100, full.count);
    testing::internal::CaptureStderr();
    BaseFeatureSet missing(m_root.path() + "/none");
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStderr().find("Error: Unable to open file"));
}

TEST_F(BaseFeatureTest, labelLineTakesNonEmptyQuotedTexts) {
    testing::internal::CaptureStdout();
    BaseFeatureSet set(write({e(0), e(1), e(2)}, "'''a', 'b c' , x 'd']"));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ((std::vector<std::string>{"a", "b c", "d"}), set.names);
    testing::internal::CaptureStdout();
    BaseFeatureSet more(write({e(0)}, "['a', 'b']"));
    EXPECT_EQ("error\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, more.count);
    EXPECT_EQ(2u, more.names.size());
}

// With the comparison switched on, a feature of no values is compared with the stored one
// (similarity 0) and then stored: the file is left empty.
TEST_F(BaseFeatureTest, anEmptyFeatureIsComparedAndStored) {
    nntest::ScopedEnv env;
    env.set("FEAT_COMPARE", "1");
    const std::string path = kv::cameraPath("last_feat.bin");
    const float stored[2] = {1, 0};
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(stored), sizeof stored);
    BaseFeatureSet set(write({e(0)}, "['a']"));
    testing::internal::CaptureStdout();
    set.compare_last_feature(stored, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("compare last feat:0.000000")) << out;
    EXPECT_EQ(0u, std::filesystem::file_size(path));
    testing::internal::CaptureStdout();
    set.compare_last_feature(stored, -1);  // no feature: nothing is read or written
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0u, std::filesystem::file_size(path));
}

TEST(BaseFeatureCosine, zeroLengthOrZeroNormGivesZero) {
    const float a[3] = {1, 2, 3}, z[3] = {0, 0, 0};
    EXPECT_NEAR(1.0f, clip_cosine_similarity(a, a, 3), 1e-6);
    EXPECT_EQ(0.0f, clip_cosine_similarity(a, z, 3));
    EXPECT_EQ(0.0f, clip_cosine_similarity(a, a, 0));
}

}  // namespace
