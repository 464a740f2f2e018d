// The semantic segmentation model and its class map.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/OsBase.h"
#include "plugins/common/zoo/test/SegModelTest.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

TEST(Zoo_OsMask, argMaxOverAtMostOneHundredClasses) {
    const int C = 21, H = 512, W = 512;
    std::vector<float> v(static_cast<size_t>(C) * H * W, 0.0f);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            v[static_cast<size_t>((x + y) % C) * H * W + static_cast<size_t>(y) * W + x] = 1.0f;
    std::vector<uint8_t> px(static_cast<size_t>(H) * W, 0xEE);
    zvivs_alg_os_mask_t mask{128, W, H, 8, W, px.data()};
    ASSERT_EQ(0, matrix_to_mask(&mask, W, H, C, v.data()));
    EXPECT_EQ(512, mask.stride);
    EXPECT_EQ(8, mask.bits);
    EXPECT_EQ(5, px[5]);
    EXPECT_EQ((511 + 511) % C, px[static_cast<size_t>(H) * W - 1]);
    // Ties take the smaller index; 150 classes, only the first 100 take part.
    std::vector<float> wide(150 * 1, 0.0f);
    wide[120] = 9.0f;
    wide[100] = 5.0f;  // the 101st class: left out too
    wide[7] = 1.0f;
    wide[9] = 1.0f;
    uint8_t one = 0;
    zvivs_alg_os_mask_t m1{128, 1, 1, 8, 1, &one};
    ASSERT_EQ(0, matrix_to_mask(&m1, 1, 1, 150, wide.data()));
    EXPECT_EQ(7, one);
    // Exactly W x H bytes are written: the row after the map keeps its bytes.
    std::vector<float> two(2 * 2 * 2 + 2, 0.0f);  // 2 classes of 2 x 2, and slack
    two[4 + 3] = 1.0f;                            // class 1 wins at (1, 1)
    std::vector<uint8_t> rows(3 * 2, 0xEE);
    zvivs_alg_os_mask_t m2{128, 2, 2, 8, 2, rows.data()};
    ASSERT_EQ(0, matrix_to_mask(&m2, 2, 2, 2, two.data()));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 1, 0xEE, 0xEE}), rows);
    // A record sized larger (and with more bits) than the map ends with the map's own size.
    std::vector<uint8_t> roomy(4 * 3, 0xEE);
    zvivs_alg_os_mask_t m3{128, 4, 3, 16, 4, roomy.data()};
    ASSERT_EQ(0, matrix_to_mask(&m3, 2, 2, 2, two.data()));
    EXPECT_EQ(2, m3.width);
    EXPECT_EQ(2, m3.height);
    EXPECT_EQ(8, m3.bits);
    EXPECT_EQ(2, m3.stride);
    // A mask smaller than the map is refused, nothing written.
    zvivs_alg_os_mask_t small{128, 1, 1, 8, 1, &one};
    EXPECT_EQ(-15, matrix_to_mask(&small, 2, 2, 1, wide.data()));
    // As is one of the map's width but a row short: its second row would be written past.
    std::vector<uint8_t> oneRow(2, 0xEE);
    zvivs_alg_os_mask_t shortRows{128, 2, 1, 8, 2, oneRow.data()};
    EXPECT_EQ(-15, matrix_to_mask(&shortRows, 2, 2, 2, two.data()));
    EXPECT_EQ((std::vector<uint8_t>{0xEE, 0xEE}), oneRow);
    EXPECT_EQ(1, shortRows.height);
}

class Zoo_OsSem : public ZooTest {};

TEST_F(Zoo_OsSem, classMapFromThePictureAndTheMaskCommand) {
    balg_ox_param_t param{};
    param.plat_config.platform_type = 75;
    param.plat_config.device[1] = 1;
    param.batch_size = 1;
    balg_ox_models_t models;
    models.num = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, balg_ox_model_create(&models.p_model[0], modelPath("os_sem").c_str(),
                                      nntest::modelKey().c_str(), &param))
        << m_log.text();
    testing::internal::GetCapturedStdout();
    balg_ox_model_t& m = models.p_model[0];
    zvivs_alg_os_mask_t info{};
    info.width = 20;
    ASSERT_EQ(0, m.alg->Control(ZVOP_CMD_GET_MASK_INFO, &info));
    EXPECT_EQ(128, info.tag);
    EXPECT_EQ(20, info.width);
    EXPECT_EQ(16, info.height);
    EXPECT_EQ(20, info.stride);
    EXPECT_EQ(nullptr, info.data);
    // A record larger than the map keeps its sizes and stride: the command only widens.
    zvivs_alg_os_mask_t larger{};
    larger.width = 8;
    larger.height = 40;
    larger.stride = 32;
    larger.bits = 16;
    ASSERT_EQ(0, m.alg->Control(ZVOP_CMD_GET_MASK_INFO, &larger));
    EXPECT_EQ(16, larger.width);
    EXPECT_EQ(40, larger.height);
    EXPECT_EQ(32, larger.stride);
    EXPECT_EQ(16, larger.bits);
    // A record wider than the map with a stride below its own width: the stride grows to the
    // width, and the pixel pointer is cleared (the caller sizes the memory).
    uint8_t stale = 0;
    zvivs_alg_os_mask_t wide{};
    wide.width = 40;
    wide.height = 8;
    wide.stride = 30;
    wide.data = &stale;
    ASSERT_EQ(0, m.alg->Control(ZVOP_CMD_GET_MASK_INFO, &wide));
    EXPECT_EQ(40, wide.width);
    EXPECT_EQ(16, wide.height);
    EXPECT_EQ(40, wide.stride);
    EXPECT_EQ(nullptr, wide.data);
    EXPECT_EQ(-15, m.alg->Control(ZVOP_CMD_GET_MASK_INFO, nullptr));
    EXPECT_TRUE(m_log.has("get_mask_info(nnx_model_->hEngine, bottom_names_")) << m_log.text();
    std::vector<uint8_t> px(static_cast<size_t>(info.stride) * info.height);
    info.data = px.data();
    zvivs_alg_os_output_t out{};
    out.mask = &info;
    out.num_instances = 7;
    auto pic = nv12(64, 64, {Box{0, 0, 32, 64}});  // left half bright
    base_conver_picv1tov2(&pic->pic, m.input[0].pic_v2, 1);
    m.input[0].roi_nr = 0;
    m.output[0].result = &out;
    testing::internal::CaptureStdout();
    // The outputs are cleared first: a record without its kind word is refused.
    EXPECT_EQ(-15, balg_ox_model_forward(m.alg, m.input, m.output, 1));
    std::snprintf(m.output[0].name, sizeof m.output[0].name, "os");
    ASSERT_EQ(0, balg_ox_model_forward(m.alg, m.input, m.output, 1)) << m_log.text();
    EXPECT_EQ(0, out.num_instances);
    EXPECT_EQ(-15,
              balg_ox_model_forward(m.alg, m.input, m.output, 2));  // more pictures than the batch
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(16, info.width);
    EXPECT_EQ(16, info.stride);
    EXPECT_EQ(8, info.bits);
    EXPECT_EQ(0, px[8 * 16 + 2]);   // bright: class 0
    EXPECT_EQ(1, px[8 * 16 + 13]);  // grey: class 1
    // The shared steps log under the segmentation module.
    m_log.clear();
    testing::internal::CaptureStdout();
    balg_ox_models_destroy(&models);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_log.has("[balg_os Warning]")) << m_log.text();
    EXPECT_TRUE(m_log.has("[Destroy]")) << m_log.text();
    EXPECT_FALSE(m_log.has("balg_oc")) << m_log.text();
}

class Zoo_OsSemModel : public SegModelTest {};

// More pictures than the engine's batch and a model with two bottoms are refused before any mask
// is written; commands other than the mask command are answered with 0.
TEST_F(Zoo_OsSemModel, refusalsLeaveTheMasksAndOtherCommandsAreAnswered) {
    balg_ox_model_t* pm = load("os_sem");
    ASSERT_NE(nullptr, pm);
    balg_ox_model_t& m = *pm;
    zvivs_alg_os_mask_t info{};
    m_log.clear();
    EXPECT_EQ(0, m.alg->Control(ZVOP_CMD_GET_MASK_INFO + 1, &info));
    EXPECT_EQ(0, info.tag);  // untouched
    EXPECT_TRUE(m_log.has("[balg_os   Error]")) << m_log.text();
    EXPECT_TRUE(m_log.has("Control unsupport cmd(2057)")) << m_log.text();
    m.alg->bottom_names_.push_back("map");
    EXPECT_EQ(-15, m.alg->Control(ZVOP_CMD_GET_MASK_INFO, &info));
    EXPECT_TRUE(m_log.has("un support multi bottom")) << m_log.text();
    EXPECT_EQ(0, info.tag);
    m.alg->bottom_names_.pop_back();
    std::vector<uint8_t> px(16 * 16, 9);
    info = zvivs_alg_os_mask_t{128, 16, 16, 8, 16, px.data()};
    zvivs_alg_os_output_t out{};
    out.mask = &info;
    auto pic = nv12(64, 64, {Box{0, 0, 32, 64}});
    base_conver_picv1tov2(&pic->pic, m.input[0].pic_v2, 1);
    m.input[0].roi_nr = 0;
    m.output[0].result = &out;
    std::snprintf(m.output[0].name, sizeof m.output[0].name, "os");
    testing::internal::CaptureStdout();
    const int32_t ran = balg_ox_model_forward(m.alg, m.input, m.output, 1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, ran) << m_log.text();
    // The engine ran one picture: a post-processing of two is refused, picture 0 left as it was.
    px.assign(px.size(), 9);
    std::vector<uint8_t> px1(16 * 16, 9);
    zvivs_alg_os_mask_t info1{128, 16, 16, 8, 16, px1.data()};
    zvivs_alg_os_output_t out1{};
    out1.mask = &info1;
    balg_ox_nnx_output_t two[2]{};
    two[0].result = &out;
    two[1].result = &out1;
    std::snprintf(two[0].name, sizeof two[0].name, "os");
    std::snprintf(two[1].name, sizeof two[1].name, "os");
    EXPECT_EQ(-15, m.alg->PostProcess(m.input, two, 2));
    EXPECT_TRUE(m_log.has("process num > engine batch error")) << m_log.text();
    EXPECT_EQ(std::vector<uint8_t>(16 * 16, 9), px);
    m.alg->bottom_names_.push_back("map");
    testing::internal::CaptureStdout();
    EXPECT_EQ(-15, balg_ox_model_forward(m.alg, m.input, m.output, 1));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_log.has("bottom_names_.size() !=1 error")) << m_log.text();
    EXPECT_EQ(std::vector<uint8_t>(16 * 16, 9), px);
    m.alg->bottom_names_.pop_back();
}

// A map of 16 rows by 8 columns: the mask command sizes the record to it, and the frame writes it.
TEST_F(Zoo_OsSemModel, aMapOfMoreRowsThanColumns) {
    balg_ox_model_t* pm = load("os_sem_narrow");
    ASSERT_NE(nullptr, pm);
    zvivs_alg_os_mask_t info{};
    ASSERT_EQ(0, pm->alg->Control(ZVOP_CMD_GET_MASK_INFO, &info));
    EXPECT_EQ(8, info.width);
    EXPECT_EQ(16, info.height);
    EXPECT_EQ(8, info.stride);
    EXPECT_EQ(8, info.bits);
    std::vector<uint8_t> px(8 * 16, 9);
    info.data = px.data();
    zvivs_alg_os_output_t out{};
    out.mask = &info;
    std::snprintf(pm->output[0].name, sizeof pm->output[0].name, "os");
    ASSERT_EQ(0, frame(pm, &out, 64, 64)) << m_log.text();
    EXPECT_EQ(8, info.width);
    EXPECT_EQ(16, info.height);
    EXPECT_EQ(0, std::count(px.begin(), px.end(), 9));  // every byte of the map written
}

// A bottom of 16-bit integers is no class map: the mask command and the frame are refused
// and the caller's record and memory keep what they held (read as floats, the map would be
// read past its end).
TEST_F(Zoo_OsSemModel, aBottomOfIntegersIsRefused) {
    balg_ox_model_t* pm = load("os_sem_int16");
    ASSERT_NE(nullptr, pm);
    std::vector<uint8_t> px(16 * 16, 9);
    zvivs_alg_os_mask_t info{7, 16, 16, 8, 16, px.data()};
    zvivs_alg_os_output_t out{};
    out.mask = &info;
    std::snprintf(pm->output[0].name, sizeof pm->output[0].name, "os");
    m_log.clear();
    EXPECT_EQ(-15, frame(pm, &out, 64, 64));
    EXPECT_TRUE(m_log.has("data_type != ZVOP_MATRIX_32F")) << m_log.text();
    EXPECT_TRUE(m_log.has("PostProcess(input, output, bs) return error! code:-15")) << m_log.text();
    EXPECT_EQ(std::vector<uint8_t>(16 * 16, 9), px);
    m_log.clear();
    EXPECT_EQ(-15, pm->alg->Control(ZVOP_CMD_GET_MASK_INFO, &info));
    EXPECT_TRUE(m_log.has("data_type != ZVOP_MATRIX_32F")) << m_log.text();
    EXPECT_EQ(7, info.tag);
    EXPECT_EQ(px.data(), info.data);
}

// Show prints the parameters read under the segmentation header (the colour sequences are
// dropped off a terminal).
TEST_F(Zoo_OsSemModel, showPrintsTheParametersRead) {
    balg_ox_model_t* pm = load("os_sem");
    ASSERT_NE(nullptr, pm);
    testing::internal::CaptureStdout();
    const int32_t r = pm->alg->Show();
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, r);
    for (const char* line :
         {"-----------------------------------------------------balg_os-------------------"
          "-----------------\n\tnode_name:",
          "\talg_name:OsSem\n\tclass_num:3\n\tbold_type(3)\t 0\t 1\t 2\n\tsub_type(3)\t 0\t 0\t "
          "0\n\tbottom_name:\t map\n\ttop_name:\t map\n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\nin\n" << text;
}

// Without the class count the reading is logged and the model still loads and answers.
TEST_F(Zoo_OsSemModel, aMissingClassCountStillLoads) {
    balg_ox_model_t* pm = load("os_sem_no_class_num");
    ASSERT_NE(nullptr, pm);
    EXPECT_TRUE(m_log.has("\"/param/classes/num\", ZVOP_ValueInt, &class_num_)")) << m_log.text();
    zvivs_alg_os_mask_t info{};
    EXPECT_EQ(0, pm->alg->Control(ZVOP_CMD_GET_MASK_INFO, &info));
    EXPECT_EQ(16, info.width);
}

// Each picture of a batch gets the class map of its own batch element.
TEST_F(Zoo_OsSem, eachPictureOfABatchHasItsOwnMap) {
    balg_ox_param_t param{};
    param.plat_config.platform_type = 75;
    param.plat_config.device[1] = 2;  // an engine batch of 2
    param.batch_size = 2;
    balg_ox_models_t models;
    models.num = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, balg_ox_model_create(&models.p_model[0], modelPath("os_sem_batch2").c_str(),
                                      nntest::modelKey().c_str(), &param))
        << m_log.text();
    testing::internal::GetCapturedStdout();
    balg_ox_model_t& m = models.p_model[0];
    ASSERT_EQ(2, m.batch_size);
    zvivs_alg_os_mask_t info[2]{};
    std::vector<uint8_t> px[2];
    zvivs_alg_os_output_t out[2]{};
    auto left = nv12(64, 64, {Box{0, 0, 32, 64}}), right = nv12(64, 64, {Box{32, 0, 32, 64}});
    const zvivs_pic_t* pics[2] = {&left->pic, &right->pic};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(0, m.alg->Control(ZVOP_CMD_GET_MASK_INFO, &info[i]));
        px[i].assign(static_cast<size_t>(info[i].stride) * info[i].height, 9);
        info[i].data = px[i].data();
        out[i].mask = &info[i];
        base_conver_picv1tov2(pics[i], m.input[i].pic_v2, 1);
        m.input[i].roi_nr = 0;
        m.output[i].result = &out[i];
        std::snprintf(m.output[i].name, sizeof m.output[i].name, "os");
    }
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, balg_ox_model_forward(m.alg, m.input, m.output, 2)) << m_log.text();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, px[0][8 * 16 + 2]);  // the left half is bright in the first picture
    EXPECT_EQ(1, px[0][8 * 16 + 13]);
    EXPECT_EQ(1, px[1][8 * 16 + 2]);  // and the right half in the second
    EXPECT_EQ(0, px[1][8 * 16 + 13]);
    testing::internal::CaptureStdout();
    balg_ox_models_destroy(&models);
    testing::internal::GetCapturedStdout();
}

}  // namespace
