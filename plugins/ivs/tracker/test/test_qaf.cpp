// The face-quality filter over a hand-made tracker output, with the test network "qaf_face"
// (score = a crop's mean brightness / 255).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/ivs/tracker/src/mot_qaf.h"
#include "plugins/ivs/tracker/test/mot_scene.h"
#include "shared/vds/zvivs_pic.h"

namespace zvmot {
namespace {

class MotQaf : public ::testing::Test {
protected:
    static constexpr int W = 640, H = 360;
    void SetUp() override {
        static int (*volatile soc_init)(int32_t*) = &ZV_SDK_Init;
        ASSERT_NE(soc_init, nullptr);
        const std::string ini = ini_.write("platform.ini", "[3516dv500]\nwork_size = 0x10000\n");
        ASSERT_EQ(0, ZVIVS_SDK_PlatformInit(ini.c_str()));
        std::ifstream f(std::string(KV_MOT_TEST_MODELS_DIR) + "/model.key");
        std::getline(f, key_);
        std::memset(&platform_, 0, sizeof(platform_));
        platform_.byte_size = sizeof(platform_);
        platform_.platform_type = 75;
        plane_.assign(static_cast<size_t>(W * H), 128);
        std::memset(&pic_, 0, sizeof(pic_));
        pic_.image_info.width = W;
        pic_.image_info.height = H;
        pic_.image_info.stride = W;
        pic_.image_info.color_space = ZVIVS_COLORSPACE_GRAY;
        pic_.buffer_addr1.addr1 = plane_.data();
    }
    void TearDown() override {
        if (h_) {
            EXPECT_EQ(0, QAF_Release(h_));
        }
        ZVIVS_SDK_PlatformDeinit();
    }
    int32_t create(const std::string& dir) {
        std::memset(&c_, 0, sizeof(c_));
        c_.size = 128;
        c_.platform = &platform_;
        dir_ = dir;
        c_.model_path = dir_.c_str();
        c_.is_mot_input = 1;
        c_.model_key = key_.c_str();
        return QAF_Create(&h_, &c_);
    }
    // One entry per face: a body major object and the face as its minor object.
    void addFace(int id, int x, int y, uint8_t grey, int state = 2, bool detected = true) {
        for (int r = y - 20; r < y + 40; ++r)
            for (int c = x - 20; c < x + 40; ++c)
                if (r >= 0 && c >= 0 && r < H && c < W)
                    plane_[static_cast<size_t>(r * W + c)] = grey;
        faces_.push_back(mot_output_obj_t{});
        mot_output_obj_t& o = faces_.back();
        o.obj_id = id;
        o.type = 6;
        o.state = state;
        o.rect[0] = static_cast<int16_t>(x);
        o.rect[1] = static_cast<int16_t>(y);
        o.rect[2] = static_cast<int16_t>(x + 20);
        o.rect[3] = static_cast<int16_t>(y + 20);
        o.userdata = detected ? &plane_ : nullptr;
    }
    void run() {
        slots_.assign(faces_.size(), mot_output_slot_t{});
        bodies_.assign(faces_.size(), mot_output_obj_t{});
        for (size_t i = 0; i < faces_.size(); ++i) {
            bodies_[i].obj_id = faces_[i].obj_id;
            bodies_[i].type = 1;
            slots_[i].major_obj = &bodies_[i];
            slots_[i].sec_obj_num = 1;
            slots_[i].sec_objs = &faces_[i];
        }
        mot_output_t out;
        std::memset(&out, 0, sizeof(out));
        out.obj_trk_num = static_cast<int32_t>(slots_.size());
        out.obj_trk = slots_.data();
        qaf_process_in_t in;
        std::memset(&in, 0, sizeof(in));
        in.size = 128;
        in.image = &pic_;
        in.vds_mot_output = &out;
        ASSERT_EQ(0, QAF_Process(h_, &in, nullptr, &pic_));
        EXPECT_EQ(-2, QAF_Process(h_, &in, &out, &pic_));  // an output record is not taken
    }
    mottest::TempDir ini_;
    std::string key_, dir_;
    zvivs_platform_config_t platform_;
    std::vector<uint8_t> plane_;
    zvivs_pic_t pic_;
    qaf_create_t c_;
    void* h_ = nullptr;
    std::vector<mot_output_obj_t> faces_, bodies_;
    std::vector<mot_output_slot_t> slots_;
};

TEST_F(MotQaf, darkFacesLoseTheirDetection) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    addFace(1, 40, 40, 99);             // 0.388: demoted
    addFace(2, 140, 40, 103);           // 0.404: kept
    addFace(3, 240, 40, 20, 1);         // a new track: not judged
    addFace(4, 340, 40, 20, 2, false);  // no detection this frame: not judged
    run();
    EXPECT_EQ(3, faces_[0].state);
    EXPECT_EQ(nullptr, faces_[0].userdata);
    EXPECT_EQ(2, faces_[1].state);
    EXPECT_NE(nullptr, faces_[1].userdata);
    EXPECT_EQ(1, faces_[2].state);
    EXPECT_EQ(2, faces_[3].state);
}

TEST_F(MotQaf, atMostTenFacesAFrame) {
    ASSERT_EQ(0, create(KV_MOT_TEST_MODELS_DIR));
    for (int i = 0; i < 11; ++i) addFace(i + 1, 30 + 55 * i, 200, 10);
    run();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(3, faces_[static_cast<size_t>(i)].state) << i;
    EXPECT_EQ(2, faces_[10].state);
}

TEST_F(MotQaf, tooManyLabelsRefuseTheModel) {
    EXPECT_EQ(-1, create(std::string(KV_MOT_TEST_MODELS_DIR) + "/bad_labels"));
    EXPECT_EQ(nullptr, h_);
    EXPECT_EQ(-2, QAF_Create(nullptr, &c_));
    EXPECT_EQ(-2, QAF_Release(nullptr));
    EXPECT_EQ(-3, QAF_Control(nullptr, 7, &c_));
}

}  // namespace
}  // namespace zvmot
