// The open-vocabulary YOLO detector: the text-feature file beside the model and the class lists.
#include <algorithm>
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
        for (const char* name : {"world", "world_strict"}) {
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
    void* open(int32_t* status) {
        auto rec = odRecord(dir.string(), 8, 1, 0, 1, 1, 1, 100);
        testing::internal::CaptureStdout();
        void* h = create(*rec, status);
        testing::internal::GetCapturedStdout();
        return h;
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
}

}  // namespace
