// The generated stand-in scene through the whole road of the behaviour analysis: the platform's
// scene generator draws bright squares on their known paths, the camera's bright-shape detector
// finds them, the tracker follows them and the engine judges them against a tripwire; the alarms
// are counted against the crossings of the generator's paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "platform/sdk/zvop_scene.h"
#include "platform/sdk/zvop_yuv.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/ivs/behaviour/engine/test/balg_engine_fixture.h"
#include "plugins/ivs/behaviour/rules/test/scene_detector.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"

using balgtest::HostRule;
using balgtest::TrackedObject;

namespace {

constexpr int W = 640, H = 360, kFrames = 150;
// The tripwire's two wires (1024 space) and where they lie in the picture.
constexpr int16_t kWireA = 480, kWireB = 540;
// Integer scaling from the 1024 space to pixels: 480 * 640 / 1024 = 300, and 540 * 640 / 1024 =
// 337.5, cut to 337.
constexpr int kWireAx = kWireA * W / 1024, kWireBx = kWireB * W / 1024;

// Three squares: one crossing left to right, one right to left, one turning back before the
// first wire is reached (it bounces off the left border and ends short of it).
const char* const kVideo = R"({
  "paced": false,
  "channels": [ { "source": "scene", "width": 640, "height": 360, "fps": 25,
    "background": 64, "noise": 6, "seed": 3, "frames": 0,
    "objects": [
      { "x": 20,  "y": 40,  "w": 40, "h": 40, "vx": 5,  "vy": 0, "bounce": false, "luma": 230 },
      { "x": 580, "y": 160, "w": 40, "h": 40, "vx": -4, "vy": 0, "bounce": false, "luma": 230 },
      { "x": 40,  "y": 280, "w": 40, "h": 40, "vx": -1, "vy": 0, "luma": 230 } ] } ]
})";

// The tracker of the intrusion link with the shipped settings.
class SceneTracker {
public:
    // Two steps against the same create record: a memory query with no handle, then the creation
    // with a heap of the size the query gave. A failure in either leaves m_handle null, which ok()
    // reports and the destructor respects.
    SceneTracker() {
        m_image.width = W;
        m_image.height = H;
        m_image.stride = W;
        m_image.fps = 2500;
        m_image.byte_size = sizeof m_image;
        std::memset(&m_create, 0, sizeof m_create);
        m_create.struct_size = sizeof m_create;
        m_create.max_det_obj_num = 64;
        m_create.max_trk_obj_num = 64;
        m_create.max_trajectory_num = 100;
        m_create.cfg_path = KV_MOT_SHIPPED_CONFIG;
        m_create.model_path = KV_MOT_SHIPPED_CONFIG;
        // The create record points into this object, so a SceneTracker has to stay where it was
        // built and must not be copied.
        m_create.image_info = &m_image;
        // Static, so that the pointer stored in the create record stays valid after the
        // constructor returns.
        static const uint8_t kPlatform[112] = {112};
        m_create.platform = kPlatform;
        zvivs_alg_mem_cfg_t mem{};
        zvivs_alg_mot_mem_prm_t prm{0, &m_create, &mem};
        if (ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_MEM, &prm) != 0) return;
        // The vector gets 64 bytes more than the query asked for, while the tracker is told only
        // the queried size.
        m_heap.assign(mem.heap_size + 64, 0);
        m_create.mem_cfg.heap_addr = m_heap.data();
        m_create.mem_cfg.heap_size = mem.heap_size;
        if (ZVIVS_ALG_MOT_Create(&m_handle, &m_create) != 0) m_handle = nullptr;
    }
    // The body runs before the members are destroyed, so the tracker is released while its heap in
    // m_heap still exists.
    ~SceneTracker() {
        if (m_handle != nullptr) ZVIVS_ALG_MOT_Release(m_handle);
    }
    bool ok() const { return m_handle != nullptr; }
    // Runs one frame through the tracker and returns its output, or null when the call fails. The
    // detections are copied into m_items, so the caller's list is only read here.
    const mot_output_t* track(const std::vector<rulestest::DetectedBox>& dets, uint8_t* luma,
                              uint32_t index) {
        // Assigning fresh items clears each field, so nothing of the previous frame's detections
        // stays in a reused element.
        m_items.assign(dets.size(), mot_det_item_t{});
        for (size_t i = 0; i < dets.size(); ++i) {
            mot_det_item_t& it = m_items[i];
            it.type = dets[i].type;
            it.rect[0] = dets[i].x0;
            it.rect[1] = dets[i].y0;
            it.rect[2] = dets[i].x1;
            it.rect[3] = dets[i].y1;
            it.conf = dets[i].score;
            // det_id counts from 0, but the user word below is i + 1: detection 0 carries 1, which
            // is not a null pointer.
            it.det_id = static_cast<int32_t>(i);
            // the tracker outputs a track only with its detection's user word
            it.ud = reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1));
        }
        m_image.buffer_addr1.addr1 = luma;
        m_image.index = index;
        mot_input_t in{};
        in.image = &m_image;
        in.obj_info_num = static_cast<int32_t>(m_items.size());
        in.obj_info = m_items.data();
        // The input and this parameter block live on the stack and serve this call only; the
        // output pointer is read out before they go.
        mot_multifused_process_t prm{};
        prm.struct_size = sizeof prm;
        prm.ot_input = &in;
        if (ZVIVS_ALG_MOT_Control(m_handle, ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, &prm) != 0)
            return nullptr;
        return prm.ot_output;
    }

private:
    zvivs_pic_v2_t m_image{};
    zvivs_alg_mot_create_t m_create{};
    std::vector<uint8_t> m_heap;
    std::vector<mot_det_item_t> m_items;
    void* m_handle = nullptr;
};

// Puts the generated scene in place around the engine fixture: a platform configuration, the
// registered image and kernel operations, and a scenario directory that the environment variable
// names.
class RuleScene : public balgtest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Reading the address through a volatile pointer forces a real reference to ZV_SDK_Init
        // without calling it; with a plain address the compiler could take the check below as true
        // and drop it.
        static int (*volatile soc_init)(int32_t*) = &ZV_SDK_Init;
        ASSERT_NE(soc_init, nullptr);
        const std::string ini = root.path() + "/platform.ini";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the platform initialisation gets its path.
        std::ofstream(ini) << "[3516dv500]\nwork_size = 0x10000\n";
        ASSERT_EQ(0, ZVIVS_SDK_PlatformInit(ini.c_str()));
        ASSERT_EQ(0, ZVIVS_ImgProc_RegisterUnitOps());
        ASSERT_EQ(0, ZVIVS_Kernels_RegisterUnitOps());
        m_scenario = root.path() + "/scenario";
        std::filesystem::create_directories(m_scenario);
        std::ofstream(m_scenario + "/video.json") << kVideo;
        ::setenv("KESTRAVO_SCENARIO", m_scenario.c_str(), 1);
        // Comes last, once the scenario file and the variable are both in place.
        ZVOP_SCENE_reset();
    }
    // Undoes the set-up with the base fixture last, and unsets the variable so that later tests in
    // this process don't inherit the scenario.
    void TearDown() override {
        ZVOP_SCENE_reset();
        ::unsetenv("KESTRAVO_SCENARIO");
        ZVIVS_SDK_PlatformDeinit();
        EngineFixture::TearDown();
    }
    std::string m_scenario;
};

}  // namespace

TEST_F(RuleScene, TripwireCrossingsOfTheGeneratedPathsAreCounted) {
    // The crossings the generator's known paths make: the box centre from before the first wire
    // to past the second (left to right) or the other way round.
    int want_l2r = 0, want_r2l = 0;
    // Only the first and last centres of each path are compared. Square 0 starts with its centre
    // near 40 and gains 5 a frame, ending beyond 337; square 1 starts near 600 and loses 4 a
    // frame, ending near 4, below 300.
    for (int k = 0; k < 3; ++k) {
        int first = -1, last = -1;
        for (uint32_t seq = 1; seq <= kFrames; ++seq) {
            ZVOP_SCENE_BOX boxes[3];
            ASSERT_EQ(ZVOP_SCENE_objectBoxes(0, seq, boxes, 3), 3);
            const int cx = (boxes[k].left + boxes[k].right) / 2;
            if (first < 0) first = cx;
            last = cx;
        }
        if (first < kWireAx && last > kWireBx) ++want_l2r;
        if (first > kWireBx && last < kWireAx) ++want_r2l;
    }
    // These check the scene itself: a changed path that no longer crosses fails here, before the
    // detector or tracker is involved.
    ASSERT_EQ(want_l2r, 1);
    ASSERT_EQ(want_r2l, 1);

    rulestest::SceneDetector detector(KV_ZOO_DETECTOR_PACKAGES_DIR "/bright_square",
                                      KV_ZOO_DETECTOR_PACKAGES_DIR "/model.key");
    ASSERT_TRUE(detector.ok());
    SceneTracker tracker;
    ASSERT_TRUE(tracker.ok());
    video.image.width = W;
    video.image.height = H;
    picture.image_info.width = W;
    picture.image_info.height = H;
    picture.image_info.stride = W;
    ASSERT_EQ(0, createEngine());
    // The flags 0x1 and 0x4 are the same bits that the loop below reads from an alert's status:
    // left to right and right to left.
    std::vector<HostRule> rules{HostRule::tripwire(7, kWireA, kWireB, 0x1 | 0x4)};
    ASSERT_EQ(0, balgtest::sendRules(handle, rules));

    // NV12 needs one and a half bytes a pixel: 640 * 360 = 230400 of luma, then 115200 of
    // interleaved chroma, 345600 in all. The luma comes first, so the tracker can be given the
    // start of the buffer.
    std::vector<uint8_t> frame_data(static_cast<size_t>(W) * H * 3 / 2);
    // Keyed by track id and kept across frames, so a track goes on with the same TrackedObject for
    // as long as it lives.
    std::map<int32_t, std::unique_ptr<TrackedObject>> objects;
    std::vector<rulestest::DetectedBox> dets;
    int got_l2r = 0, got_r2l = 0, detected = 0;
    for (uint32_t seq = 1; seq <= kFrames; ++seq) {
        ASSERT_GT(ZVOP_SCENE_renderFrame(0, seq, W, H, ZVOP_YUV_FMT_NV12, frame_data.data(),
                                         static_cast<uint32_t>(frame_data.size())),
                  0);
        ASSERT_EQ(0, detector.detect(frame_data.data(), W, H, &dets));
        detected += static_cast<int>(dets.size());
        const mot_output_t* out = tracker.track(dets, frame_data.data(), seq);
        ASSERT_NE(out, nullptr);
        std::vector<TrackedObject*> live;
        for (int i = 0; i < out->obj_trk_num; ++i) {
            const mot_output_obj_t* o = out->obj_trk[i].major_obj;
            // A lost track is left out of this frame, but its entry stays in the map and is taken
            // up again if the track returns.
            if (o == nullptr || o->is_invalid || o->state == MOT_OUT_STATE_LOST) continue;
            auto& slot = objects[o->obj_id];
            if (!slot) slot = std::make_unique<TrackedObject>(o->obj_id, 1);
            slot->obj.state = o->state;
            // A deleted track keeps its last box, yet is still passed on in this frame with its
            // deleted state.
            if (o->state != MOT_OUT_STATE_DELETED)
                slot->at(o->rect[0], o->rect[1], o->rect[2], o->rect[3]);
            live.push_back(slot.get());
        }
        ASSERT_EQ(0, frame(live)) << "frame " << seq;
        for (int a = 0; a < output.alert_nr; ++a) {
            const auto* head = static_cast<const zvivs_iaa_func_head_t*>(
                output.alert_info_ptr[a].function_info_ptr[0]);
            if (head->status & 0x1) ++got_l2r;
            if (head->status & 0x4) ++got_r2l;
        }
        // Erasing waits until the frame has been judged, because live holds plain pointers to the
        // objects owned by the map.
        for (auto it = objects.begin(); it != objects.end();)
            it = it->second->obj.state == MOT_OUT_STATE_DELETED ? objects.erase(it) : std::next(it);
    }
    // Three squares over 150 frames could give 450 boxes; the test asks for more than 300.
    EXPECT_GT(detected, 2 * kFrames) << "the squares are seen in most frames";
    EXPECT_EQ(got_l2r, want_l2r);
    EXPECT_EQ(got_r2l, want_r2l);
}
