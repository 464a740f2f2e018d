// Re-identification: the feature similarity, the rectangle clip, and features of the test network
// ("mot_reid_ped": the means of a crop's left and right halves) on real crops.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_reid.h"
#include "plugins/ivs/tracker/test/mot_scene.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {
namespace {

std::string modelKey() {
    std::ifstream f(std::string(KV_MOT_TEST_MODELS_DIR) + "/model.key");
    std::string k;
    std::getline(f, k);
    return k;
}

TEST(MotReid, similarityOfFeatures) {
    // t: a feature so short that the guard added to the norms halves its self-similarity.
    const float a[2] = {1, 0}, b[2] = {-1, 0}, c[2] = {0, 1}, d[3] = {1, 0, 0}, t[2] = {1e-3f, 0};
    struct Case {
        const float* x;
        int lx;
        const float* y;
        int ly;
        float want;
    } cases[] = {{a, 2, a, 2, 1.0f}, {a, 2, b, 2, 0.0f},  {a, 2, c, 2, 0.5f},
                 {a, 0, b, 0, 0.5f}, {a, 2, d, 3, -1.0f}, {nullptr, 2, a, 2, -1.0f},
                 {t, 2, t, 2, 0.75f}};
    for (const Case& k : cases)
        EXPECT_NEAR(k.want, ZV_REID_FeatureSimilarity(k.x, k.lx, k.y, k.ly, 1), 1e-5) << k.lx;
    EXPECT_FLOAT_EQ(-1.0f, ZV_REID_FeatureSimilarity(a, 2, a, 2, 2));
    EXPECT_FLOAT_EQ(-1.0f, FeatureCompare(nullptr, a, 2));
    EXPECT_NEAR(1.0f, FeatureCompare(a, a, 2), 1e-5);
}

TEST(MotReid, clipRectToImage) {
    const int32_t size[2] = {100, 50};
    struct Case {
        int16_t in[4], out[4];
        int rc;
    } cases[] = {{{120, 10, 150, 20}, {99, 10, 99, 20}, 0}, {{-5, -5, 30, 60}, {0, 0, 30, 49}, 1},
                 {{10, 10, -3, 20}, {10, 10, 0, 20}, 1},    {{10, 70, 20, 80}, {10, 49, 20, 49}, 0},
                 {{0, 0, 100, 50}, {0, 0, 99, 49}, 1},      {{0, 0, 99, 49}, {0, 0, 99, 49}, 1},
                 {{5, 8, 40, 8}, {5, 8, 40, 8}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.in[0] << "," << c.in[1] << "," << c.in[2] << "," << c.in[3]);
        int16_t out[4];
        EXPECT_EQ(c.rc, ClipRectToImage(c.in, out, size));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.out[i], out[i]) << i;
    }
    int16_t out[4];
    EXPECT_EQ(-1, ClipRectToImage(cases[0].in, out, nullptr));
}

// A grey picture with painted halves per crop.
class MotReidNet : public ::testing::Test {
protected:
    static constexpr int W = 320, H = 240;
    void SetUp() override {
        plane_.assign(static_cast<size_t>(W * H), 128);
        std::memset(&pic_, 0, sizeof(pic_));
        pic_.width = W;
        pic_.height = H;
        pic_.stride = W;
        pic_.color_space = 3;
        pic_.byte_size = sizeof(pic_);
        pic_.buffer_addr1.addr1 = plane_.data();
        std::memset(&platform_, 0, sizeof(platform_));
        platform_.byte_size = sizeof(platform_);
        platform_.platform_type = 75;
        key_ = modelKey();
        // The NPU of the platform, as the plug-in's bring-up starts it.
        static int (*volatile soc_init)(int32_t*) = &ZV_SDK_Init;
        ASSERT_NE(soc_init, nullptr);
        const std::string ini = ini_.write("platform.ini", "[3516dv500]\nwork_size = 0x10000\n");
        ASSERT_EQ(0, ZVIVS_SDK_PlatformInit(ini.c_str()));
    }
    void TearDown() override { ZVIVS_SDK_PlatformDeinit(); }
    // Paints a crop of 32 x 64 at (x, y) with the given left and right values.
    void paint(int x, int y, uint8_t left, uint8_t right) {
        for (int r = y; r < y + 64; ++r)
            for (int c = x; c < x + 32; ++c)
                plane_[static_cast<size_t>(r * W + c)] = c < x + 16 ? left : right;
    }
    mottest::TempDir ini_;
    std::vector<uint8_t> plane_;
    zvivs_pic_v2_t pic_;
    zvivs_platform_config_t platform_;
    std::string key_;
};

TEST_F(MotReidNet, featuresOfCropsCompareByAppearance) {
    zv_reid_create_t c{40, &platform_, KV_MOT_TEST_MODELS_DIR, 8, key_.c_str()};
    zv_reid_t* m = nullptr;
    ASSERT_EQ(0, ZV_REID_Create(&m, &c));
    paint(10, 10, 255, 128);    // bright left
    paint(100, 10, 255, 128);   // the same
    paint(10, 100, 1, 128);     // dark left: the opposite
    paint(100, 100, 128, 255);  // bright right: orthogonal
    paint(200, 100, 255, 128);  // the fifth crop goes into a second batch
    std::vector<reid_request_t> req;
    const int16_t at[5][2] = {{10, 10}, {100, 10}, {10, 100}, {100, 100}, {200, 100}};
    for (int i = 0; i < 5; ++i)
        req.push_back({&pic_,
                       {at[i][0], at[i][1], int16_t(at[i][0] + 32), int16_t(at[i][1] + 64)},
                       10 + i,
                       nullptr});
    reid_request_list_t in{req.data(), 5};
    reid_feature_list_t out{0, nullptr};
    ASSERT_EQ(0, ZV_REID_Process(m, &in, &out));
    ASSERT_EQ(5, out.count);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(10 + i, out.items[i].index);
        EXPECT_EQ(2, out.items[i].length);
    }
    auto sim = [&](int i, int j) {
        return FeatureCompare(out.items[i].feature, out.items[j].feature, 2);
    };
    EXPECT_NEAR(1.0f, sim(0, 1), 0.02);
    EXPECT_NEAR(0.0f, sim(0, 2), 0.02);
    EXPECT_NEAR(0.5f, sim(0, 3), 0.02);
    EXPECT_NEAR(1.0f, sim(0, 4), 0.02);
    // The network's step refuses a missing handle, request list or result list.
    reid_result_list_t res{};
    EXPECT_EQ(ZVIVS_ALG_RET_ERROR_INVALID_HANDLE, ZV_DL_CNNProcess(nullptr, &in, &res));
    EXPECT_EQ(0, ZV_REID_Delete(m));
}

// The model takes at most its item count of requests, and a crop that cannot be read fails the
// call without touching what the caller holds.
TEST_F(MotReidNet, requestsAreCutToTheModelAndAFailedCropLeavesTheAnswerAlone) {
    zv_reid_create_t c{40, &platform_, KV_MOT_TEST_MODELS_DIR, 2, key_.c_str()};
    zv_reid_t* m = nullptr;
    ASSERT_EQ(0, ZV_REID_Create(&m, &c));
    paint(10, 10, 255, 128);
    paint(100, 10, 128, 255);
    std::vector<reid_request_t> req;
    for (int i = 0; i < 3; ++i)
        req.push_back({&pic_, {int16_t(10 + 90 * i), 10, int16_t(42 + 90 * i), 74}, 20 + i, &req});
    reid_request_list_t in{req.data(), 3};
    reid_feature_list_t out{0, nullptr};
    ASSERT_EQ(0, ZV_REID_Process(m, &in, &out));
    ASSERT_EQ(2, out.count);
    EXPECT_EQ(20, out.items[0].index);
    EXPECT_EQ(21, out.items[1].index);
    EXPECT_EQ(static_cast<void*>(&req), out.items[1].object);
    EXPECT_NEAR(0.5f, FeatureCompare(out.items[0].feature, out.items[1].feature, 2), 0.02);

    req[1].image = nullptr;
    reid_feature_list_t kept{-7, nullptr};
    EXPECT_NE(0, ZV_REID_Process(m, &in, &kept));
    EXPECT_EQ(-7, kept.count);
    EXPECT_EQ(nullptr, kept.items);
    EXPECT_EQ(0, ZV_REID_Delete(m));
}

TEST_F(MotReidNet, withoutKeyOrPackageThereIsNoModel) {
    zv_reid_create_t c{40, &platform_, KV_MOT_TEST_MODELS_DIR, 8, ""};
    zv_reid_t* m = nullptr;
    EXPECT_EQ(-1, ZV_REID_Create(&m, &c));
    mottest::TempDir empty;
    zv_reid_create_t d{40, &platform_, empty.path().c_str(), 8, key_.c_str()};
    EXPECT_EQ(-1, ZV_REID_Create(&m, &d));
    EXPECT_EQ(-1, ZV_REID_Process(nullptr, nullptr, nullptr));
}

// The tracker's model: the largest eligible detections, at most max_reid_num of them.
TEST_F(MotReidNet, detectionsGetFeaturesLargestFirst) {
    mottest::TempDir dir;
    const std::string cfg = dir.write("cfg.json", "{ \"common\": { \"EnableReid\": true } }");
    mot_create_ext_t ext;
    std::memset(&ext, 0, sizeof(ext));
    ext.model_key = key_.c_str();
    zvivs_pic_v2_t info = pic_;
    zvivs_alg_mot_create_t prm;
    std::memset(&prm, 0, sizeof(prm));
    prm.max_det_obj_num = 16;
    prm.max_trk_obj_num = 3;
    prm.cfg_path = cfg.c_str();
    prm.model_path = KV_MOT_TEST_MODELS_DIR;
    prm.image_info = &info;
    prm.create_ext = &ext;
    prm.platform = &platform_;
    std::vector<uint8_t> heap(1 << 20);
    prm.mem_cfg.heap_addr = heap.data();
    prm.mem_cfg.heap_size = static_cast<uint32_t>(heap.size());
    mot_enviro_t* env = ZV_MOT_EnviroCreate(&prm, 0);
    ASSERT_NE(nullptr, env);
    ASSERT_EQ(1, env->enable_reid);
    env->max_reid_num = 3;  // the track limit is raised to its floor; three is the point here
    dec_reid_t* r = Model_REIDCreate(env);
    ASSERT_NE(nullptr, r);
    ASSERT_NE(nullptr, r->model);
    struct D {
        int type, sub, w, h;
        bool valid;
        bool wants;
    } ds[] = {{1, 0, 20, 40, true, false},   // smallest body: over the limit of 3
              {1, 1, 60, 60, true, false},   // a head never
              {2, 0, 90, 90, true, false},   // a vehicle never
              {6, 0, 30, 40, true, true},    // face
              {1, 5, 40, 80, true, true},    // body
              {3, 0, 50, 70, false, false},  // invalid
              {3, 0, 44, 60, true, true}};   // non-motor vehicle
    std::vector<mot_det_t> dets(sizeof(ds) / sizeof(ds[0]));
    for (size_t i = 0; i < dets.size(); ++i) {
        std::memset(&dets[i], 0, sizeof(dets[i]));
        dets[i].type = ds[i].type;
        dets[i].sub_type = ds[i].sub;
        const int16_t rect[4] = {int16_t(10 + 40 * i), 10, int16_t(10 + 40 * i + ds[i].w),
                                 int16_t(10 + ds[i].h)};
        mot_det_set_rect(&dets[i], rect);
        dets[i].valid = ds[i].valid;
    }
    ASSERT_EQ(0, ProcODInput(r, &pic_, static_cast<int32_t>(dets.size()), dets.data()));
    for (size_t i = 0; i < dets.size(); ++i) {
        EXPECT_EQ(ds[i].wants ? 1 : 0, dets[i].has_feature) << i;
        if (ds[i].wants) {
            EXPECT_EQ(2, dets[i].feature_length) << i;
        }
    }
    // Four of one size: the first three in the list, a body of sub-type 0 among them.
    const int types[4][2] = {{1, 0}, {6, 0}, {1, 5}, {3, 0}};
    std::vector<mot_det_t> same(4);
    for (size_t i = 0; i < same.size(); ++i) {
        std::memset(&same[i], 0, sizeof(same[i]));
        same[i].type = types[i][0];
        same[i].sub_type = types[i][1];
        const int16_t rect[4] = {int16_t(10 + 60 * i), 10, int16_t(50 + 60 * i), 90};
        mot_det_set_rect(&same[i], rect);
        same[i].valid = 1;
    }
    ASSERT_EQ(0, ProcODInput(r, &pic_, 4, same.data()));
    for (size_t i = 0; i < same.size(); ++i) EXPECT_EQ(i < 3 ? 1 : 0, same[i].has_feature) << i;
    // No detections is no work; a missing model, list or picture is an error.
    EXPECT_EQ(0, ProcODInput(r, &pic_, 0, nullptr));
    EXPECT_EQ(-1, ProcODInput(nullptr, &pic_, 2, dets.data()));
    EXPECT_EQ(-1, ProcODInput(r, &pic_, 2, nullptr));
    EXPECT_NE(0, ProcODInput(r, nullptr, static_cast<int32_t>(dets.size()), dets.data()));
    // A feature of the longest accepted length is attached; a longer one is not.
    auto(*const process)(zv_reid_t*, const reid_request_list_t*, reid_feature_list_t*) =
        r->FeatProcess;
    r->FeatProcess = [](zv_reid_t*, const reid_request_list_t* in, reid_feature_list_t* out) {
        static float values[MOT_OBJ_FEATURE_LENGTH + 1];
        static reid_feature_t items[8];
        for (int32_t j = 0; j < in->count && j < 8; ++j) {
            items[j].index = in->items[j].index;
            items[j].feature = values;
            items[j].length = MOT_OBJ_FEATURE_LENGTH + j;  // 256, 257, ...
            items[j].object = in->items[j].object;
        }
        out->count = in->count < 8 ? in->count : 8;
        out->items = items;
        return 0;
    };
    for (auto& d : same) d.has_feature = 0;
    ASSERT_EQ(0, ProcODInput(r, &pic_, 2, same.data()));
    EXPECT_EQ(1, same[0].has_feature);
    EXPECT_EQ(MOT_OBJ_FEATURE_LENGTH, same[0].feature_length);
    EXPECT_EQ(0, same[1].has_feature);
    r->FeatProcess = process;
    EXPECT_EQ(0, Model_REIDRelease(&r));
    EXPECT_EQ(nullptr, r);
    ZV_MOT_EnviroRelease(env);
}

// The model's share of the tracker's carve: 4 bytes per detection and 32 per object, both rounded
// to 64, and 256 for the record (counts below five are raised to five by the environment); the
// creation never takes more than that.
TEST_F(MotReidNet, sizeCoversWhatTheCreationTakes) {
    const struct {
        int det, trk;
        uint32_t bytes;
    } cases[] = {{16, 3, 64 + 512 + 256}, {1, 1, 64 + 192 + 256}, {20, 40, 128 + 1280 + 256}};
    mottest::TempDir dir;
    const std::string cfg = dir.write("cfg.json", "{ \"common\": { \"EnableReid\": true } }");
    mot_create_ext_t ext;
    std::memset(&ext, 0, sizeof(ext));
    ext.model_key = key_.c_str();
    for (const auto& c : cases) {
        zvivs_pic_v2_t info = pic_;
        zvivs_alg_mot_create_t prm;
        std::memset(&prm, 0, sizeof(prm));
        prm.max_det_obj_num = c.det;
        prm.max_trk_obj_num = c.trk;
        prm.cfg_path = cfg.c_str();
        prm.model_path = KV_MOT_TEST_MODELS_DIR;
        prm.image_info = &info;
        prm.create_ext = &ext;
        prm.platform = &platform_;
        std::vector<uint8_t> heap(1 << 20);
        prm.mem_cfg.heap_addr = heap.data();
        prm.mem_cfg.heap_size = static_cast<uint32_t>(heap.size());
        mot_enviro_t* env = ZV_MOT_EnviroCreate(&prm, 0);
        ASSERT_NE(nullptr, env);
        EXPECT_EQ(c.bytes, Model_REIDCalcMem(env)) << c.det << "/" << c.trk;
        const uint32_t before = env->env_pool.used;
        dec_reid_t* r = Model_REIDCreate(env);
        ASSERT_NE(nullptr, r);
        EXPECT_LE(env->env_pool.used - before, Model_REIDCalcMem(env)) << c.det << "/" << c.trk;
        EXPECT_EQ(0, Model_REIDRelease(&r));
        ZV_MOT_EnviroRelease(env);
    }
}

}  // namespace
}  // namespace zvmot
