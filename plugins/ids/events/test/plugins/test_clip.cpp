// The Clip object and the CLIP model wrapper on the test image encoder: one unit feature per
// object in detection-list order, the work buffer's size, the model choice, and the failures that
// leave a Clip without model or refuse a trampled handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <opencv2/core.hpp>

#include "plugins/common/nn/test/AllocationCount.h"
#include "plugins/ids/events/BaseFeatureSet.h"
#include "plugins/ids/events/Clip.h"
#include "plugins/ids/events/test/plugins/RejudgeTest.h"

namespace {

using namespace rjtest;

// A handle made without a model: its image process refuses to run.
bool out_has_no_model(void* h) {
    zvivs_balg_clip_image_input_t in{};
    zvivs_balg_clip_output_t out{};
    return ZVIVS_BALG_CLIP_Image_Process(h, &in, &out) == -15;
}

class ClipTest : public RejudgeTest {
protected:
    std::vector<float> labelRow(int i) {
        std::ifstream in(sideFile("all_array.bin"), std::ios::binary);
        std::vector<float> row(768);
        in.seekg(static_cast<std::streamoff>(i) * 3072);
        in.read(reinterpret_cast<char*>(row.data()), 3072);
        return row;
    }
};

TEST_F(ClipTest, featuresFollowTheObjectsAndTheirColours) {
    auto rec = tbaRecord(modelDir());
    testing::internal::CaptureStdout();
    Clip clip(&rec->tba, hMem());
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(clip.valid) << m_log.text();
    ASSERT_NE(nullptr, clip.p_clip_hdl_);
    // Bright (the person row), dark (the motor-vehicle row), mid grey (the cat row).
    const std::vector<GreyBox> boxes{
        {20, 20, 40, 60, 220}, {120, 40, 60, 40, 40}, {220, 60, 50, 50, 128}};
    auto f = frame(boxes);
    auto d = detections(boxes, {1, 2, 4});
    zvivs_balg_clip_output_t* out = nullptr;
    ASSERT_EQ(0, clip.process(&f->v2, &d->od, &out)) << m_log.text();
    ASSERT_EQ(3, out->len);
    const int rows[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const zvivs_alg_oc_feature_t& feat = out->feature_data[i];
        EXPECT_EQ(768, feat.channels);
        double norm = 0;
        for (int k = 0; k < 768; ++k) norm += static_cast<double>(feat.data[k]) * feat.data[k];
        EXPECT_NEAR(1.0, std::sqrt(norm), 1e-3);
        EXPECT_GT(clip_cosine_similarity(feat.data, labelRow(rows[i]).data(), 768), 0.99f);
    }
    // The buffers were sized at construction: a frame allocates no more than the model library's
    // own run over the same blocks (the NPU stand-in's executor allocates in every run). No line
    // reaches the captured log while counting; each side keeps its smallest of eight rounds
    {
        const char* modules[4] = {"pelk_rejudge", "balg_clip", "balg_ox", "zvnnx"};
        int32_t saved[4];
        for (int i = 0; i < 4; ++i) saved[i] = alg_log_set_level(modules[i], 1);
        // One executor thread: the pool's own allocations would otherwise come and go by chance.
        const int threads = cv::getNumThreads();
        cv::setNumThreads(0);
        long object = -1, library = -1;
        for (int round = 0; round < 8; ++round) {
            long a = 0, b = 0;
            {
                nntest::AllocationCount count;
                clip.process(&f->v2, &d->od, &out);
                a = count.stop();
            }
            {
                nntest::AllocationCount count;
                ZVIVS_BALG_CLIP_Image_Process(clip.p_clip_hdl_, clip.p_clip_image_input_,
                                              clip.p_clip_output_);
                b = count.stop();
            }
            object = object < 0 ? a : std::min(object, a);
            library = library < 0 ? b : std::min(library, b);
        }
        cv::setNumThreads(threads);
        for (int i = 0; i < 4; ++i) alg_log_set_level(modules[i], saved[i]);
        EXPECT_EQ(library, object);
    }
    // A frame without objects runs no object.
    d->od.num = 0;
    ASSERT_EQ(0, clip.process(&f->v2, &d->od, &out));
    EXPECT_EQ(0, out->len);
    // More objects than the buffers hold are refused.
    d->od.num = clip.max_alarm_num + 1;
    EXPECT_EQ(-15, clip.process(&f->v2, &d->od, &out));
}

TEST_F(ClipTest, workBufferHoldsEveryObjectOfTheCapability) {
    EXPECT_EQ(1031552u, Clip::work_size(300));
    EXPECT_EQ(0u, Clip::work_size(0));
    auto rec = tbaRecord(modelDir(), 3);
    testing::internal::CaptureStdout();
    Clip clip(&rec->tba, hMem());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(3, clip.max_alarm_num);
    EXPECT_NE(std::string::npos, out.find("[clip_calmemsize]malloc_size:(" +
                                          std::to_string(Clip::work_size(3)) + ")"));
    // As many objects as the capability: each is encoded from its own whole rectangle. A dark half
    // beside a bright half: the two halves, and the whole (its mean grey lies near the cat row).
    auto f = frame({{120, 40, 60, 40, 40}, {150, 40, 30, 40, 220}});
    auto d = detections({{120, 40, 60, 40, 0}, {120, 40, 30, 40, 0}, {150, 40, 30, 40, 0}}, {});
    zvivs_balg_clip_output_t* encoded = nullptr;
    ASSERT_EQ(0, clip.process(&f->v2, &d->od, &encoded)) << m_log.text();
    ASSERT_EQ(3, encoded->len);
    const int rows[3] = {3, 1, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(
            clip_cosine_similarity(encoded->feature_data[i].data, labelRow(rows[i]).data(), 768),
            0.99f);
    }
    EXPECT_LT(clip_cosine_similarity(encoded->feature_data[0].data, labelRow(1).data(), 768),
              0.99f);
}

TEST_F(ClipTest, aClipWithoutModelFailsEachProcess) {
    auto rec = tbaRecord(m_root.path() + "/empty");
    testing::internal::CaptureStdout();
    Clip clip(&rec->tba, hMem());
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(clip.valid);
    EXPECT_EQ(nullptr, clip.p_clip_hdl_);
    EXPECT_TRUE(m_log.has("ZVIVS_BALG_CLIP_Create(&p_clip_hdl_, &alg_clip_param)")) << m_log.text();
    const std::vector<GreyBox> boxes{{20, 20, 40, 60, 220}};
    auto f = frame(boxes);
    auto d = detections(boxes, {1});
    zvivs_balg_clip_output_t* out = nullptr;
    m_log.clear();
    EXPECT_EQ(-15, clip.process(&f->v2, &d->od, &out));
    EXPECT_TRUE(m_log.has("Model Not created. please check it"));
}

TEST_F(ClipTest, modelChoiceFollowsThePathThePrefixOrTheMode) {
    zvivs_platform_config_t platform{};
    platform.byte_size = sizeof platform;
    platform.platform_type = 74;
    platform.device[1] = 2;  // the text encoder runs batches of two
    zvivs_alg_scene_info_t scene{};
    struct Case {
        std::string path;
        int mode;
        const char* prefix;
        int models;
    } const cases[] = {
        {modelDir(), 1, nullptr, 1},
        {modelDir(), 3, nullptr, 2},
        {modelDir() + "/clip_image_3519dv500_npu.nnx", 2, nullptr, 1},
        {modelDir(), 2, "clip_image", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.mode));
        if (c.prefix)
            m_env.set("BLAG_CLIP_MODEL_PREFIX_NAME", c.prefix);
        else
            m_env.unset("BLAG_CLIP_MODEL_PREFIX_NAME");
        zvivs_balg_clip_create_t prm{};
        prm.byte_size = 128;
        prm.clip_mode = c.mode;
        prm.platform_config = &platform;
        prm.model_path = c.path.c_str();
        prm.scene = &scene;
        void* h = nullptr;
        testing::internal::CaptureStdout();
        const int32_t r = ZVIVS_BALG_CLIP_Create(&h, &prm);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(0, r) << m_log.text();
        EXPECT_NE(std::string::npos, out.find("chioce model(" + std::to_string(c.models) + ")"))
            << out;
        EXPECT_NE(std::string::npos, out.find("clip_image_3519dv500_npu.nnx"));
        testing::internal::CaptureStdout();
        const int32_t released = ZVIVS_BALG_CLIP_Release(h);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(0, released);
    }
    // No model chosen: the creation fails and gives its model memory back.
    m_env.unset("BLAG_CLIP_MODEL_PREFIX_NAME");
    zvivs_balg_clip_create_t prm{};
    prm.byte_size = 128;
    prm.clip_mode = 0;
    prm.platform_config = &platform;
    const std::string dir = modelDir();
    prm.model_path = dir.c_str();
    prm.scene = &scene;
    void* h = reinterpret_cast<void*>(1);
    testing::internal::CaptureStdout();
    const int32_t r = ZVIVS_BALG_CLIP_Create(&h, &prm);
    testing::internal::GetCapturedStdout();
    // The model library decides whether nothing to create is a failure; either way nothing stays.
    if (r != 0) {
        EXPECT_EQ(nullptr, h);
    } else {
        EXPECT_TRUE(out_has_no_model(h));
        testing::internal::CaptureStdout();
        const int32_t released = ZVIVS_BALG_CLIP_Release(h);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(0, released);
    }
}

TEST_F(ClipTest, releaseRefusesATrampledHandle) {
    EXPECT_EQ(-15, ZVIVS_BALG_CLIP_Release(nullptr));
    uint32_t fake[64] = {0x140ED9};
    m_log.clear();
    EXPECT_EQ(-15, ZVIVS_BALG_CLIP_Release(fake));
    EXPECT_TRUE(m_log.has("(p_clip_handle->magic_param == g_oc_magic_num)")) << m_log.text();
}

}  // namespace
