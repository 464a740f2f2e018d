// The detection service on the NPU stand-in: creation from a create record, the road of
// ProcessV1 through the real framework, refusals, limits and the per-call switches.
#include <algorithm>
#include <cstring>

#include "platform/npu/svp_acl.h"
#include "plugins/common/nn/test/AllocationCount.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/OdSwitches.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/src/OdHandle.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

// Drives the detection service end to end: a create record becomes a handle, pictures go through
// ProcessV1, and the tests read back objects, statuses, log lines, memory sizes and allocation
// counts. The model comes either from the directory modelDir(), where the selection tables pick
// the file, or from one named by modelPath(). The "planted" model reports four objects for a blank
// picture, which gives the limit, guard and allocation tests a known count. Model keys and log
// levels belong to no handle, so a test that changes them sets them back.
class Zoo_Service : public ZooTest {};

TEST_F(Zoo_Service, brightSquaresComeBackAsObjectsOfTheirFrames) {
    auto rec = odRecord(modelDir());  // func 8, sub 1, scene 0, visible: "od-visible-universal"
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    auto a = nv12(1920, 1080, {{300, 200, 96, 96}});
    auto b = nv12(1920, 1080, {{1200, 600, 120, 150}, {100, 800, 90, 90}});
    auto c = nv12(1920, 1080, {});
    zvivs_pic_t pics[3] = {a->pic, b->pic, c->pic};
    zvivs_od_result_v1_t results[3];
    // The pattern makes sure that the count 0 of the empty frame and the zero field of the object
    // were written by the call and not just left over.
    std::memset(results, 0xAB, sizeof results);
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, pics, results, 3)) << m_log.text();
    ASSERT_EQ(results[0].num, 1);
    ASSERT_EQ(results[1].num, 2);
    EXPECT_EQ(results[2].num, 0);
    const zvivs_od_object_v1_t& o = results[0].objects[0];
    EXPECT_EQ(o.bold_type, 1);
    EXPECT_GT(o.confidence, 0.5f);
    // The square starts at (300, 200) and is 96 wide and high, so its far corner is (396, 296);
    // each edge may be off by 12 pixels.
    EXPECT_NEAR(o.rect.ul.x, 300, 12);
    EXPECT_NEAR(o.rect.ul.y, 200, 12);
    EXPECT_NEAR(o.rect.lr.x, 396, 12);
    EXPECT_NEAR(o.rect.lr.y, 296, 12);
    EXPECT_EQ(o.zero, 0);
}

TEST_F(Zoo_Service, aFrameResultHoldsNoMoreThanTheHandlesMaximum) {
    auto rec = odRecord(modelDir());
    // Set before create(), since the limit belongs to the handle; without it the same picture b
    // gives two objects in the test above.
    rec->info.max_det_num = 1;
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    auto b = nv12(1920, 1080, {{1200, 600, 120, 150}, {100, 800, 90, 90}});
    zvivs_pic_t pics[1] = {b->pic};
    zvivs_od_result_v1_t results[1];
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, pics, results, 1)) << m_log.text();
    EXPECT_EQ(results[0].num, 1) << "two squares, one allowed";
}

TEST_F(Zoo_Service, aCallTakesOneToThirtyTwoPictures) {
    auto rec = odRecord(modelPath("planted"));
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    auto pic = nv12(320, 180, {});
    // 33 entries, so that even the refused count of 33 has real pictures and results behind it.
    std::vector<zvivs_pic_t> pics(33, pic->pic);
    std::vector<zvivs_od_result_v1_t> results(33);
    for (int32_t num : {0, 33}) {
        EXPECT_EQ(-15, ZV_OD_IVS_CNN_ProcessV1(h, pics.data(), results.data(), num));
        EXPECT_TRUE(m_log.has("ZV_OD_Process num is wrong"));
    }
    EXPECT_EQ(-15, ZV_OD_IVS_CNN_ProcessV1(h, nullptr, results.data(), 1));
    EXPECT_EQ(-15, ZV_OD_IVS_CNN_ProcessV1(h, pics.data(), nullptr, 1));
    EXPECT_EQ(-15, ZV_OD_IVS_CNN_ProcessV1(nullptr, pics.data(), results.data(), 1));
    // 32 pictures run in batches of the model's 4, each frame with its own objects.
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, pics.data(), results.data(), 32)) << m_log.text();
    // 32 pictures make 8 batches of 4, and checking each frame also covers the joins, such as
    // frames 3 and 4.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(results[i].num, 4) << i;
}

TEST_F(Zoo_Service, aDamagedGuardWordFailsTheCall) {
    auto rec = odRecord(modelPath("planted"));
    auto* h = static_cast<p_od_handle*>(create(*rec));
    ASSERT_NE(h, nullptr) << m_log.text();
    auto pic = nv12(320, 180, {});
    zvivs_od_result_v1_t r;
    // Overwriting the guard word plays the part of a stray write into the handle's memory.
    h->p_mem_check_magic[0] = 0;
    EXPECT_EQ(-15, ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &r, 1));
    EXPECT_TRUE(m_log.has("ZV_OD_IVS_CNN_Process maybe memory is trampled"));
    EXPECT_EQ(r.num, 4) << "the results were written before the check";
    zvivs_value_filter_s f{};
    f.value = 50;
    EXPECT_EQ(-15, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_SENSITY, &f));
    // Put back so that anything which uses the handle after this test body finds the word whole.
    h->p_mem_check_magic[0] = BALG_OD_MAGIC;
}

TEST_F(Zoo_Service, aWrongOrMissingKeyFailsCreationAndLeavesNothing) {
    const uint32_t before = kv_npu_loaded_models();
    auto rec = odRecord(modelPath("planted"));
    for (const char* key : {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                            "AAAAAAAAAAAAAAAA==",
                            static_cast<const char*>(nullptr)}) {
        // The setter accepts both the wrong key and null; the failure shows only when a handle is
        // created with it.
        ASSERT_EQ(0, balg_ox_set_model_key(BALG_KEY_OD, key));
        int32_t status = 0;
        EXPECT_EQ(create(*rec, &status), nullptr);
        EXPECT_LT(status, 0);
        EXPECT_EQ(kv_npu_loaded_models(), before);
    }
    // Unlike a wrong key, one of 89 characters or a key number of 7 is turned down by the setter
    // itself.
    EXPECT_EQ(-15, balg_ox_set_model_key(BALG_KEY_OD, std::string(89, 'A').c_str()));
    EXPECT_EQ(-15, balg_ox_set_model_key(7, "A"));
    // With the right key the same record now gives a handle, so the key alone caused the failures;
    // the setting also stays for later tests in the process.
    ASSERT_EQ(0, balg_ox_set_model_key(BALG_KEY_OD, nntest::modelKey().c_str()));
    EXPECT_NE(create(*rec), nullptr);
    EXPECT_FALSE(m_log.has(nntest::modelKey()));
}

TEST_F(Zoo_Service, theRuleModulesWrappersAndTheServiceLifeCycle) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ZV_OD_Init());
    EXPECT_EQ(0, ZV_OD_Uninit());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("call ZV_OD_Init success"), std::string::npos);
    EXPECT_NE(out.find("ZV_OD_IVS_CNN_Init end"), std::string::npos);
    EXPECT_NE(out.find("************BALG_OX_VERSION**************"), std::string::npos);
    // The variable takes effect during Init, so it has to be set before, and the old level saved
    // before Init replaces it.
    m_env.set("BALG_OD_LOG_LEVEL", "2");
    const int32_t level = alg_log_get_level(BALG_OD_MODULE);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ZV_OD_IVS_CNN_Init());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("old_log_level:"), std::string::npos);
    EXPECT_EQ(alg_log_get_level(BALG_OD_MODULE), 2);
    alg_log_set_level(BALG_OD_MODULE, level);
    auto rec = odRecord(modelPath("planted"));
    const int32_t size = ZV_OD_CalcMemSize(&rec->info);
    EXPECT_EQ(size, OD_IVS_CNN_CalcMemSize(&rec->info));
    EXPECT_GT(size, 0x400000);
    // The region settings hold one entry per camera, and one without cameras.
    const auto sizeFor = [](int channels) {
        auto r = odRecord(modelPath("planted"), 8, 1, 0, 1, channels);
        return OD_IVS_CNN_CalcMemSize(&r->info);
    };
    EXPECT_EQ(sizeFor(0), size);
    // A difference of at least one entry leaves room for alignment, so the sizes need not grow by
    // exactly sizeof.
    EXPECT_GE(sizeFor(2) - size, static_cast<int32_t>(sizeof(zvivs_od_roi_rect_t)));
    EXPECT_GE(sizeFor(3) - sizeFor(2), static_cast<int32_t>(sizeof(zvivs_od_roi_rect_t)));
    void* h = nullptr;
    ASSERT_EQ(0, ZV_OD_Create(&h, &rec->info));
    EXPECT_EQ(0, ZV_OD_Destroy(h));
    EXPECT_NE(0, ZV_OD_Destroy(nullptr));
}

TEST_F(Zoo_Service, framesAllocateNothing) {
    auto rec = odRecord(modelPath("planted"));
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    auto pic = nv12(640, 360, {});
    zvivs_od_result_v1_t r[4];
    zvivs_pic_t pics[4] = {pic->pic, pic->pic, pic->pic, pic->pic};
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, pics, r, 4));  // first run: the framework's own set-up
    // No lines reach the captured log while counting: its text would allocate.
    const char* modules[4] = {BALG_OX_MODULE, BALG_OD_MODULE, BALG_COMMON_OD_MODULE, "zvnnx"};
    int32_t saved[4];
    // alg_log_set_level returns the level it replaces, which the loop after the measurement puts
    // back.
    for (int i = 0; i < 4; ++i) saved[i] = alg_log_set_level(modules[i], 1);
    // The NPU stand-in's executor (OpenCV) and the framework's own calls allocate in every run:
    // the calls allocate what the same number of bare framework frames (input, run, results)
    // allocate, and nothing more. OpenCV's thread pool now and then allocates once more in a
    // round, so each side keeps its smallest round of three.
    balg_ox_model_t* m = &static_cast<p_od_handle*>(h)->p_models->p_model[0];
    // -1 stands for no round yet, so the first count is taken as it is and later rounds can only
    // lower it: 12, 10, 11 keeps 10.
    long calls = -1, bare = -1;
    for (int round = 0; round < 3; ++round) {
        long c = 0, b = 0;
        {
            nntest::AllocationCount count;
            for (int i = 0; i < 5; ++i) ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, pics, r, 4));
            c = count.stop();
        }
        {
            nntest::AllocationCount count;
            for (int i = 0; i < 5; ++i) {
                // The bare side uses the handle's own engine, input name and image with the same 4
                // frames, so the two counts differ only by what the service adds.
                ASSERT_EQ(0, ZVOP_NNX_Engine_SetInputImg(m->hEngine, m->input_names[0].c_str(),
                                                         m->sync_image, 4));
                ASSERT_EQ(0, ZVOP_NNX_Engine_Run(m->hEngine));
                for (const std::string& name : m->output_names) {
                    int32_t type = 0;
                    zvop_matrix_t out = nullptr;
                    ASSERT_EQ(0, ZVOP_NNX_Engine_GetResult(m->hEngine, name.c_str(), &type, &out));
                }
            }
            b = count.stop();
        }
        calls = calls < 0 ? c : std::min(calls, c);
        bare = bare < 0 ? b : std::min(bare, b);
    }
    for (int i = 0; i < 4; ++i) alg_log_set_level(modules[i], saved[i]);
    EXPECT_LE(calls, bare);
    // Four planted objects in the last frame show that the counted calls still did the full work.
    EXPECT_EQ(r[3].num, 4);
}

TEST_F(Zoo_Service, theHogPeopleDetectorRunsInThePackagesYoloTensors) {
    auto rec = odRecord(modelPath("hog"));
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    // Plain pictures and bright squares hold no people; two people are found where they stand,
    // in picture pixels of the 1280 x 720 frame (letterboxed into the 640 x 640 input).
    auto grey = nv12(1280, 720, {}, 0, 160);
    auto squares = nv12(1280, 720, {{100, 100, 80, 80}, {700, 300, 120, 120}}, 0, 160);
    auto people = nv12(1280, 720, {}, 0, 160);
    drawPerson(*people, 200, 150, 400, 40);
    drawPerson(*people, 800, 250, 400, 40);
    zvivs_pic_t pics[3] = {grey->pic, squares->pic, people->pic};
    zvivs_od_result_v1_t r[3];
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, pics, r, 3)) << m_log.text();
    EXPECT_EQ(r[0].num, 0);
    EXPECT_EQ(r[1].num, 0);
    ASSERT_EQ(r[2].num, 2);
    struct Centre {
        int x, y;
    };
    // Each centre is the drawing position plus half of 200 by 400: (300, 350) and (900, 450).
    for (const Centre& c : {Centre{200 + 100, 150 + 200}, Centre{800 + 100, 250 + 200}}) {
        int hits = 0;
        for (int i = 0; i < r[2].num; ++i) {
            const zvivs_od_object_v1_t& o = r[2].objects[i];
            if (o.rect.ul.x < c.x && c.x < o.rect.lr.x && o.rect.ul.y < c.y && c.y < o.rect.lr.y) {
                ++hits;
                EXPECT_EQ(o.bold_type, 1);
                // The figure is 400 pixels high in the picture but 200 in the model input (640 /
                // 1280 = 0.5), so a box not scaled back would miss the lower bound of 300.
                EXPECT_GT(o.rect.lr.y - o.rect.ul.y, 300);
                EXPECT_LT(o.rect.lr.y - o.rect.ul.y, 600);
            }
        }
        // Exactly one hit each: two boxes on the same person would also give num 2, but count 2
        // here and 0 for the other.
        EXPECT_EQ(hits, 1) << c.x << "," << c.y;
    }
}

}  // namespace
