// The multi-camera YOLO detector: camera slots, per-camera warm-up and the per-camera reset.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/zoo/OdBase.h"
#include "plugins/common/zoo/src/OdHandle.h"
#include "plugins/common/zoo/test/ZooTest.h"
#include "plugins/common/zoo/zvivs_alg_cmd.h"

namespace {

using namespace zootest;

class Zoo_YoloMMd : public ZooTest {
protected:
    p_od_handle* open(int batch, const char* package = "recurrent_mmd", int32_t* status = nullptr) {
        auto rec = odRecord(modelPath(package), 8, 1, 0, 1, 1, batch, 100);
        return static_cast<p_od_handle*>(create(*rec, status));
    }
    static YoloMMd* mmd(p_od_handle* h) {
        return dynamic_cast<YoloMMd*>(h->p_models->p_model[0].alg);
    }
    // The sorted object types of one frame of camera `cam`, or {-1} when the call fails.
    std::vector<int> frame(p_od_handle* h, int cam) {
        auto pic = nv12(320, 180, {}, cam);
        zvivs_od_result_v1_t r;
        std::memset(&r, 0, sizeof r);
        if (ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &r, 1) < 0) return {-1};
        std::vector<int> t;
        for (int i = 0; i < r.num; ++i) t.push_back(r.objects[i].bold_type);
        std::sort(t.begin(), t.end());
        return t;
    }
    int32_t reset(p_od_handle* h, int cam, int option = 0) {
        zvivs_alg_flush_t f{};
        f.byte_size = 128;
        f.camera_id = cam;
        f.option_type = option;
        testing::internal::CaptureStdout();
        const int32_t r = balg_ox_model_control(&h->p_models->p_model[0], ZVOP_CMD_HIDX_RESET, &f);
        testing::internal::GetCapturedStdout();
        return r;
    }
};

const std::vector<int> kDetection = {2}, kBoth = {1, 2};

TEST_F(Zoo_YoloMMd, camerasTakeSlotsAndWarmUpOnTheirOwn) {
    p_od_handle* h = open(4);
    ASSERT_NE(nullptr, h) << m_log.text();
    ASSERT_NE(nullptr, mmd(h));
    testing::internal::CaptureStdout();
    for (int cam : {7, 3, 9}) frame(h, cam);
    EXPECT_EQ(0, mmd(h)->cid_matchList.at(7));
    EXPECT_EQ(1, mmd(h)->cid_matchList.at(3));
    EXPECT_EQ(2, mmd(h)->cid_matchList.at(9));
    // Camera 7 on its own: frames 2..6 still warm up, frame 7 adds the motion layer.
    for (int k = 2; k <= 6; ++k) EXPECT_EQ(kDetection, frame(h, 7)) << k;
    EXPECT_EQ(kBoth, frame(h, 7));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, reset(h, 3));
    testing::internal::CaptureStdout();
    EXPECT_EQ(kDetection, frame(h, 12));  // camera 12 takes slot 1, zeroed, its own warm-up
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, mmd(h)->cid_matchList.at(12));
    EXPECT_EQ(0u, mmd(h)->cid_matchList.count(3));
    testing::internal::CaptureStdout();
    EXPECT_EQ(kBoth, frame(h, 7));  // camera 7 goes on with its own count
    testing::internal::GetCapturedStdout();
    // Resets: option 1 and a missing record are refused; an unknown camera only warns.
    EXPECT_EQ(-15, reset(h, 7, 1));
    EXPECT_EQ(-15, reset(h, 7, -1));
    EXPECT_EQ(-15, balg_ox_model_control(&h->p_models->p_model[0], ZVOP_CMD_HIDX_RESET, nullptr));
    EXPECT_EQ(1u, mmd(h)->cid_matchList.count(7));
    // Another command with the same record is not a reset: answered 0, the camera keeps its slot.
    zvivs_alg_flush_t other{};
    other.byte_size = 128;
    other.camera_id = 7;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, balg_ox_model_control(&h->p_models->p_model[0], 2049, &other));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, mmd(h)->cid_matchList.at(7));
    EXPECT_EQ(0, reset(h, 99));
    EXPECT_TRUE(m_log.has("camid:99 not found in alg's mem"));
}

TEST_F(Zoo_YoloMMd, fullSlotsRefuseANewCameraUntilOneLeaves) {
    p_od_handle* h = open(2);
    ASSERT_NE(nullptr, h) << m_log.text();
    testing::internal::CaptureStdout();
    EXPECT_EQ(kDetection, frame(h, 1));
    EXPECT_EQ(kDetection, frame(h, 2));
    EXPECT_EQ(std::vector<int>{-1}, frame(h, 3));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_log.has("cameraId is Full,please check if delete camearaid correctly"));
    EXPECT_EQ(0, reset(h, 1));
    testing::internal::CaptureStdout();
    EXPECT_EQ(kDetection, frame(h, 3));
    testing::internal::GetCapturedStdout();
    // Two pictures in one call are refused.
    auto a = nv12(320, 180, {}, 2), b = nv12(320, 180, {}, 2);
    zvivs_pic_t pics[2] = {a->pic, b->pic};
    zvivs_od_result_v1_t r[2];
    testing::internal::CaptureStdout();
    EXPECT_LT(ZV_OD_IVS_CNN_ProcessV1(h, pics, r, 2), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_log.has("ONLY support bs==1"));
    EXPECT_EQ(-1, mmd(h)->PreProcess(nullptr, 0)) << "nor is an empty batch";
}

}  // namespace

// A class that maps to a negative type yields objects of that type here, where the other YOLO
// detectors drop them.
TEST_F(Zoo_YoloMMd, classesOfNegativeTypesAreKept) {
    p_od_handle* h = open(2);
    ASSERT_NE(nullptr, h) << m_log.text();
    for (int32_t& t : mmd(h)->obj_type_)
        if (t == 2) t = -7;
    testing::internal::CaptureStdout();
    EXPECT_EQ(std::vector<int>{-7}, frame(h, 4));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(m_log.has("skip it"));
}

// A model without hidden-state blobs still serves its cameras: each takes a slot and warms its
// motion layer up on its own frames.
TEST_F(Zoo_YoloMMd, aModelWithoutHiddenStateKeepsTheCamerasWarmUp) {
    p_od_handle* h = open(2, "recurrent_mmd_plain");
    ASSERT_NE(nullptr, h) << m_log.text();
    ASSERT_NE(nullptr, mmd(h));
    EXPECT_TRUE(mmd(h)->hid_in_names_.empty());
    testing::internal::CaptureStdout();
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(kDetection, frame(h, 5)) << k;
    EXPECT_EQ(kDetection, frame(h, 8)) << "camera 8's first frame";
    EXPECT_EQ(kBoth, frame(h, 5)) << "camera 5's seventh frame";
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, mmd(h)->cid_matchList.at(5));
    EXPECT_EQ(1, mmd(h)->cid_matchList.at(8));
}

// A hidden-state output whose size differs from its input's refuses the model.
TEST_F(Zoo_YoloMMd, hiddenStateSizesThatDifferRefuseTheModel) {
    int32_t status = 0;
    EXPECT_EQ(nullptr, open(2, "recurrent_mmd_mismatch", &status));
    EXPECT_NE(0, status);
    EXPECT_TRUE(m_log.has("input hid's size is not match with output hid's size")) << m_log.text();
    EXPECT_TRUE(m_log.has("Create_feature_Buffer() return error! code:-1"));
}

namespace {

// The first value of a slot's stored hidden state (the test network adds 1 per frame).
float storedState(YoloMMd* m, int slot) {
    zvop_matrix_t x = m->feature_buffer_[static_cast<size_t>(slot)][0];
    ZVOP_Matrix_Read(x);
    const auto* p = static_cast<const float*>(ZVOP_Matrix_Ptr2(x, nullptr));
    return p ? p[0] : -1.0f;
}

}  // namespace

// Each camera's hidden state goes on from its own last frame; a camera that takes a freed slot
// starts from a zeroed state.
TEST_F(Zoo_YoloMMd, eachCameraCarriesItsOwnHiddenState) {
    p_od_handle* h = open(4);
    ASSERT_NE(nullptr, h) << m_log.text();
    testing::internal::CaptureStdout();
    for (int cam : {7, 7, 3, 7}) frame(h, cam);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(3.0f, storedState(mmd(h), 0)) << "camera 7: three frames";
    EXPECT_EQ(1.0f, storedState(mmd(h), 1)) << "camera 3: one frame";
    EXPECT_EQ(0, reset(h, 3));
    testing::internal::CaptureStdout();
    frame(h, 12);
    frame(h, 7);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, mmd(h)->cid_matchList.at(12));
    EXPECT_EQ(1.0f, storedState(mmd(h), 1)) << "camera 12 started from zero";
    EXPECT_EQ(4.0f, storedState(mmd(h), 0));
}

// Counted from a camera's first frame: the motion layer is silent on frames 1 to 6, speaks from 7,
// is silent on frame 2000, the state is zeroed on frame 2001 and the layer warms up again.
TEST_F(Zoo_YoloMMd, aCameraRestartsItsStateAfter1999Frames) {
    p_od_handle* h = open(2);
    ASSERT_NE(nullptr, h) << m_log.text();
    testing::internal::CaptureStdout();
    std::map<int, std::vector<int>> seen;
    for (int k = 1; k <= 2007; ++k) {
        std::vector<int> t = frame(h, 5);
        if (k <= 7 || k >= 1999) seen[k] = t;
    }
    testing::internal::GetCapturedStdout();
    for (int k : {1, 6, 2000, 2001, 2006}) EXPECT_EQ(kDetection, seen[k]) << k;
    for (int k : {7, 1999, 2007}) EXPECT_EQ(kBoth, seen[k]) << k;
    EXPECT_EQ(7.0f, storedState(mmd(h), 0)) << "seven frames since the state was zeroed";
}

// A picture the image layer cannot take fails the frame with the index-0 text of that step.
TEST_F(Zoo_YoloMMd, aPictureTheImageLayerRefusesNamesIndexZero) {
    p_od_handle* h = open(2);
    ASSERT_NE(nullptr, h) << m_log.text();
    auto pic = nv12(320, 180, {}, 4);
    pic->pic.image_info.color_space = 999;
    zvivs_od_result_v1_t r;
    std::memset(&r, 0, sizeof r);
    testing::internal::CaptureStdout();
    EXPECT_LT(ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &r, 1), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(
        m_log.has("ZVOP_Image_SmartCreate_FromZVivsPicImg(&nnx_model_->sync_image[0], "
                  "&pic, ZVOP_BUFFER_F_READ_KEEP) return error!"))
        << m_log.text();
}
