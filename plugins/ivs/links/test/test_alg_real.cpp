// The motion road over the real motion-detection, object-merging and tracker libraries: a square
// moving over a still scene becomes moving-anything objects with tracks once "detect anything" is
// on (the detector finds nothing), and the detector's objects on it pass the merging with their
// class into the tracker.
#include <memory>

#include "platform/path/TestRoot.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/ivs/links/test/alg_test_util.h"

namespace kvalgs {
namespace {

void* volatile g_mediaMemory = nullptr;

class RealEnvironment : public testing::Environment {
public:
    void SetUp() override {
        g_mediaMemory = reinterpret_cast<void*>(&ZV_SDK_memAlloc);
        m_root = std::make_unique<kv::test::ScopedCameraRoot>();
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        ASSERT_EQ(0, ZVIVS_ImgProc_RegisterUnitOps());
        ASSERT_EQ(0, ZVIVS_Kernels_RegisterUnitOps());
    }
    void TearDown() override {
        ZVIVS_SDK_DeInit();
        m_root.reset();
    }

private:
    std::unique_ptr<kv::test::ScopedCameraRoot> m_root;
};

const testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new RealEnvironment);

constexpr int kW = 320, kH = 240;

// A grey NV12 frame with a bright square.
struct Scene {
    std::vector<uint8_t> px = std::vector<uint8_t>((size_t)kW * kH * 3 / 2, 128);
    Buffer buf;
    Scene(uint32_t frame, int squareX) : buf(frame) {
        memset(px.data(), 60, (size_t)kW * kH);
        if (squareX >= 0)
            for (int y = 100; y < 124; ++y)
                memset(px.data() + (size_t)y * kW + (size_t)squareX, 200, 24);
        for (auto* p : {&buf.pic.msg.v2}) {
            p->width = kW;
            p->height = kH;
            p->stride = p->uv_stride = kW;
            p->channel = 3;
            p->color_space = ZVIVS_COLORSPACE_NV12;
            p->buffer_addr1.addr1 = px.data();
            p->buffer_addr1.addr2 = px.data() + (size_t)kW * kH;
        }
        zvivs_pic_t& v1 = buf.pic.msg.v1;
        v1.image_info.width = v1.image_info.stride = v1.image_info.uv_stride = kW;
        v1.image_info.height = kH;
        v1.image_info.color_space = ZVIVS_COLORSPACE_NV12;
        v1.buffer_addr1.addr1 = px.data();
        v1.buffer_addr1.addr2 = px.data() + (size_t)kW * kH;
    }
};

struct RoadResult {
    int movingAnything = 0;  // merged objects of motion alone (detection mode 1, type 0)
    int tracks = 0;
    int detected = 0;       // merged objects of the detector (detection mode 0)
    int detectedHuman = 0;  // ... of its class 1
    int trackedHuman = 0;   // tracked objects of class 1
};

constexpr int32_t kHuman = 1;

// `detectorSees`: the detector finds the square (class 1, confidence 0.9) wherever it is.
RoadResult runRoad(bool anything, bool detectorSees = false, int32_t sensitivity = 0) {
    auto md = mdRecord();
    md.platform.platform_type = 75;
    md.use_scene = 1;
    md.scene_func = 8;
    md.scene_subfunc = 1;
    auto od = odRecord();
    od.pic_num = 1;
    od.channel_batch = 1;
    auto mov = movRecord();
    mov.platform.platform_type = 75;
    mov.use_scene = 1;
    mov.scene_func = 8;
    mov.scene_subfunc = 1;
    mov.sensitivity = sensitivity;
    auto ot = otRecord();
    ot.platform.platform_type = 75;
    ot.model = KV_MOT_CFG_DIR;
    RoadResult r;
    LinkObject mdObj(ZVIVS_SDK_Init_MD_Desc, &md);
    LinkObject odObj(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &od);
    LinkObject movObj(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov);
    LinkObject otObj(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, &ot);
    EXPECT_NE(nullptr, mdObj.h);
    EXPECT_NE(nullptr, movObj.h);
    EXPECT_NE(nullptr, otObj.h);
    if (!mdObj.h || !movObj.h || !otObj.h || !odObj.h) return r;
    if (anything) {
        uint8_t solu[128];
        memset(solu, 0, sizeof(solu));
        reinterpret_cast<int32_t*>(solu)[3] = 2;
        reinterpret_cast<int32_t*>(solu)[4] = 1;
        zvivs_sdk_alg_od_control_t c;
        memset(&c, 0, sizeof(c));
        c.kind = ZVIVS_SDK_ALG_CTRL_SOLU_FUNC;
        c.param = solu;
        EXPECT_EQ(0, movObj.d.Control(movObj.h, &c));
    }
    for (int i = 0; i < 40; ++i) {
        const int x = i < 10 ? -1 : 20 + 6 * (i - 10);
        Scene s((uint32_t)i, x);
        libs().odDets.clear();
        if (detectorSees && x >= 0)
            libs().odDets.push_back(
                {{(int16_t)x, 100, (int16_t)(x + 23), 123}, kHuman, 0.9f, kHuman});
        EXPECT_EQ(0, mdObj.process({&s.buf}, 2));
        EXPECT_EQ(0, odObj.process({&s.buf}, 3));
        EXPECT_EQ(0, movObj.process({&s.buf}, 4));
        EXPECT_EQ(0, otObj.process({&s.buf}, 5));
        if (auto* m = static_cast<const zvivs_od_mov_result_t*>(s.buf.data(81)))
            for (int k = 0; k < m->obj_nr; ++k) {
                r.movingAnything += m->objs[k].det_mode == 1 && m->objs[k].type == 0;
                r.detected += m->objs[k].det_mode == 0;
                r.detectedHuman += m->objs[k].det_mode == 0 && m->objs[k].type == kHuman;
            }
        if (auto* t = static_cast<const zvivs_ot_results_t*>(s.buf.data(62))) {
            r.tracks += (int)t->obj_nr;
            for (uint32_t k = 0; k < t->obj_nr; ++k) r.trackedHuman += t->objs[k]->type == kHuman;
        }
        s.buf.release();
    }
    return r;
}

TEST_F(AlgTest, MotionRoad_aMovingSquareIsAMovingAnythingObjectWithTracksOnlyAfterDetectAnything) {
    RoadResult on = runRoad(true);
    EXPECT_GT(on.movingAnything, 5);
    EXPECT_GT(on.tracks, 0);
    RoadResult off = runRoad(false);
    EXPECT_EQ(0, off.movingAnything);
}

// The fusion reports its tracks with the class in the merging's own type code only: the class must
// come back as the object's type, at the shipped sensitivity (60, full fusion) and at one whose
// level reports the detections alone (10).
TEST_F(AlgTest, MotionRoad_detectionsPassTheMergingWithTheirClassIntoTheTracker) {
    for (int32_t sensitivity : {60, 10}) {
        SCOPED_TRACE(sensitivity);
        RoadResult r = runRoad(false, true, sensitivity);
        EXPECT_GT(r.detected, 20);
        EXPECT_EQ(r.detected, r.detectedHuman);
        EXPECT_EQ(0, r.movingAnything);
        EXPECT_GT(r.trackedHuman, 10);
    }
}

}  // namespace
}  // namespace kvalgs
