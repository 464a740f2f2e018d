// The open-vocabulary YOLO detector: the text-feature file beside the model and the class lists.
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "plugins/common/zoo/OdBase.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

class Zoo_YoloWorld : public ZooTest {
protected:
    void SetUp() override {
        ZooTest::SetUp();
        dir = std::filesystem::path(::testing::TempDir()) / ("world_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        for (const char* name : {"world", "world_strict", "world_base"}) {
            const std::string file = std::string(name) + "_3516dv500_npu.nnx";
            std::filesystem::remove(dir / file);
            std::filesystem::create_symlink(modelPath(name), dir / file);
        }
        m_env.set("BLAG_OD_MODEL_PREFIX_NAME", "world");
    }
    void TearDown() override {
        ZooTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    void features(size_t bytes) {
        std::ofstream f(dir / "text_feature.bin", std::ios::binary);
        const std::vector<char> zeros(bytes, 0);
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    // The file's floats, then zero bytes up to its length.
    void features(const std::vector<float>& values, size_t bytes) {
        std::vector<char> data(bytes, 0);
        std::memcpy(data.data(), values.data(), std::min(bytes, values.size() * sizeof(float)));
        std::ofstream f(dir / "text_feature.bin", std::ios::binary);
        f.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    void* open(int32_t* status, const std::string& path = "", std::string* out = nullptr,
               int maxDet = 100) {
        auto rec = odRecord(path.empty() ? dir.string() : path, 8, 1, 0, 1, 1, 1, maxDet);
        testing::internal::CaptureStdout();
        void* h = create(*rec, status);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (out != nullptr) *out = printed;
        return h;
    }
    // (type, sub type, left, top) of each detection in a 64 x 64 picture, sorted.
    std::vector<std::array<int, 4>> detect(void* h) {
        auto pic = nv12(64, 64, {});
        zvivs_od_result_v1_t r;
        std::memset(&r, 0, sizeof r);
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &r, 1));
        testing::internal::GetCapturedStdout();
        std::vector<std::array<int, 4>> got;
        for (int i = 0; i < r.num; ++i)
            got.push_back({r.objects[i].bold_type, r.objects[i].sub_type, r.objects[i].rect.ul.x,
                           r.objects[i].rect.ul.y});
        std::sort(got.begin(), got.end());
        return got;
    }
    std::filesystem::path dir;
};

TEST_F(Zoo_YoloWorld, textFeaturesLoadAndClassesMapByIndex) {
    int32_t status = 0;
    EXPECT_EQ(nullptr, open(&status));  // no text_feature.bin
    EXPECT_EQ(-1, status);
    features(161);  // longer than the first three dimensions of its input (1 x 10 x 4 floats)
    EXPECT_EQ(nullptr, open(&status));
    EXPECT_EQ(-1, status);
    features(160);  // exactly as long
    EXPECT_NE(nullptr, open(&status)) << m_log.text();
    m_env.set("BLAG_OD_MODEL_PREFIX_NAME", "world_strict");
    m_log.clear();
    EXPECT_EQ(nullptr, open(&status)) << "two types for five classes, and no ignore_check";
    EXPECT_EQ(-1, status);
    EXPECT_TRUE(m_log.has("obj_type_ 2 or sub_type_ 2 size not match class_num_ 5"))
        << m_log.text();
    m_env.set("BLAG_OD_MODEL_PREFIX_NAME", "world");
    features(100);  // shorter: the rest stays zero
    void* h = open(&status);
    ASSERT_NE(nullptr, h) << m_log.text();
    auto pic = nv12(64, 64, {});
    zvivs_od_result_v1_t r;
    std::memset(&r, 0, sizeof r);
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &r, 1));
    testing::internal::GetCapturedStdout();
    std::vector<std::pair<int, int>> got;
    for (int i = 0; i < r.num; ++i) got.emplace_back(r.objects[i].bold_type, r.objects[i].sub_type);
    std::sort(got.begin(), got.end());
    // Class 4 -> type 1, class 0 -> type 2 sub type 7, class 2 named by no index: dropped.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0}, {2, 7}}), got);
}

TEST_F(Zoo_YoloWorld, classListRules) {
    YoloWorld w;
    w.class_num_ = 3;
    w.obj_type_ = {1};
    w.sub_type_ = {0};
    w.class_base_ = 10;
    ASSERT_EQ(0, w.ModidiedClassName_());
    EXPECT_EQ((std::vector<int32_t>{10, 11, 12}), w.obj_type_);
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), w.sub_type_);
    YoloWorld uneven;  // a sub type list of another length rebuilds both lists
    uneven.class_num_ = 2;
    uneven.obj_type_ = {5, 6};
    uneven.sub_type_ = {0};
    ASSERT_EQ(0, uneven.ModidiedClassName_());
    EXPECT_EQ((std::vector<int32_t>{0, 1}), uneven.obj_type_);
    EXPECT_EQ((std::vector<int32_t>{0, 0}), uneven.sub_type_);
    YoloWorld indexed;
    indexed.class_num_ = 5;
    indexed.obj_type_ = {1, 2};
    indexed.sub_type_ = {0, 7};
    indexed.obj_index_ = {4, 0};
    ASSERT_EQ(0, indexed.ModidiedClassName_());
    EXPECT_EQ((std::vector<int32_t>{2, -1, -1, -1, 1}), indexed.obj_type_);
    EXPECT_EQ((std::vector<int32_t>{7, -1, -1, -1, 0}), indexed.sub_type_);
    YoloWorld bad;
    bad.class_num_ = 5;
    bad.obj_type_ = {1};
    bad.sub_type_ = {0};
    bad.obj_index_ = {5};
    EXPECT_EQ(-1, bad.ModidiedClassName_());
    bad.obj_index_ = {-1};
    EXPECT_EQ(-1, bad.ModidiedClassName_());
    bad.obj_index_ = {0, 1};  // more indices than configured types
    bad.obj_type_ = {1};
    bad.sub_type_ = {0};
    EXPECT_EQ(-1, bad.ModidiedClassName_());
    bad.obj_type_ = {1, 2};  // or than configured sub types
    bad.sub_type_ = {0};
    EXPECT_EQ(-1, bad.ModidiedClassName_());
    EXPECT_EQ(0, w.Control(4242, nullptr));
    YoloWorld matching;  // lists as long as the class count, no index: kept as configured
    matching.class_num_ = 2;
    matching.obj_type_ = {5, 6};
    matching.sub_type_ = {1, 2};
    matching.class_base_ = 10;
    ASSERT_EQ(0, matching.ModidiedClassName_());
    EXPECT_EQ((std::vector<int32_t>{5, 6}), matching.obj_type_);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), matching.sub_type_);
}

// The file is looked up beside the model: one '/' between directory and name, whether the
// model path ends in one or not.
TEST_F(Zoo_YoloWorld, featureFileBesideTheModelWithOneSlash) {
    features(160);
    const std::string expected = "Read Feature_path: " + dir.string() + "/text_feature.bin \n";
    for (const std::string& path : {dir.string(), dir.string() + "/"}) {
        int32_t status = 0;
        std::string out;
        EXPECT_NE(nullptr, open(&status, path, &out)) << path << ": " << m_log.text();
        EXPECT_NE(out.find(expected), std::string::npos) << path << ": " << out;
    }
}

// The table in the file is the network's second input: here it is added to the box offsets,
// so the same picture gives the same classes at other places.
TEST_F(Zoo_YoloWorld, featureTableReachesTheNetwork) {
    features(160);
    int32_t status = 0;
    void* plain = open(&status);
    ASSERT_NE(nullptr, plain) << m_log.text();
    const auto base = detect(plain);
    ASSERT_EQ(2u, base.size());
    features(std::vector<float>(16, 0.25f), 160);  // the x offset of every cell
    void* shifted = open(&status);
    ASSERT_NE(nullptr, shifted) << m_log.text();
    const auto moved = detect(shifted);
    ASSERT_EQ(base.size(), moved.size());
    for (size_t i = 0; i < base.size(); ++i) {
        EXPECT_EQ(base[i][0], moved[i][0]);
        EXPECT_EQ(base[i][1], moved[i][1]);
        EXPECT_NE(base[i][2], moved[i][2]) << "left of detection " << i;
        EXPECT_EQ(base[i][3], moved[i][3]) << "top of detection " << i;
    }
}

// Without "/param/classes/obj_index" and "/param/class_base", five classes and two configured
// types (the check ignored): class k is type k, sub type 0.
TEST_F(Zoo_YoloWorld, withoutAnIndexClassesAreTypesFromZero) {
    m_env.set("BLAG_OD_MODEL_PREFIX_NAME", "world_base");
    features(160);
    int32_t status = 0;
    void* h = open(&status);
    ASSERT_NE(nullptr, h) << m_log.text();
    std::vector<std::pair<int, int>> got;
    for (const auto& d : detect(h)) got.emplace_back(d[0], d[1]);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {4, 0}}), got);
}

// The detection count follows the model record's limit one to one.
TEST_F(Zoo_YoloWorld, detectionsStopAtTheRecordsLimit) {
    m_env.set("BLAG_OD_MODEL_PREFIX_NAME", "world_base");
    features(160);
    int32_t status = 0;
    void* h = open(&status, "", nullptr, 2);
    ASSERT_NE(nullptr, h) << m_log.text();
    EXPECT_EQ(2u, detect(h).size());
}

}  // namespace
