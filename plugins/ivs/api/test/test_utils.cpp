// The layer's small rules: masks, names, conversions of coordinates, solution types, and the
// contract header against the program's own view of the interface.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dsp/zvivs_handle.h"
#include "plugins/ivs/api/src/zvivs_ids_inner.h"

namespace {

// The program's header and the contract describe the same bytes.
static_assert(ZVIVS_CAPS_SIZE == sizeof(zvivs_caps_t), "caps");
static_assert(ZVIVS_HANDLE_SIZE == sizeof(ivs_handle_t), "handle");
static_assert(ZVIVS_CAPS_SCHEDULE_MODE == offsetof(zvivs_caps_t, schedule_mode), "caps 4");
static_assert(ZVIVS_CAPS_MAX_CHANNEL == offsetof(zvivs_caps_t, max_channel_nr), "caps 16");
static_assert(ZVIVS_CAPS_MAX_RULE == offsetof(zvivs_caps_t, max_rule_nr), "caps 20");
static_assert(ZVIVS_CAPS_BATCH_SIZE == offsetof(zvivs_caps_t, batch_size), "caps 672");
static_assert(ZVIVS_CAPS_PIPELINE_TYPE == offsetof(zvivs_caps_t, scene_mask), "caps 676");
static_assert(ZVIVS_CAPS_SOURCE_MODE == offsetof(zvivs_caps_t, source_mode), "caps 680");
static_assert(ZVIVS_CAPS_FUNC_MASK == offsetof(zvivs_caps_t, func_mask), "caps 688");
static_assert(ZVIVS_CAPS_CFG_PATH == offsetof(zvivs_caps_t, pcfg_file), "caps 712");
static_assert(ZVIVS_CAPS_WORD_720 == offsetof(zvivs_caps_t, sub_solu_type), "caps 720");
static_assert(ZVIVS_SLOT_SET_ENABLE == offsetof(ivs_handle_t, common.SetEnable), "slot 24");
static_assert(ZVIVS_SLOT_SET_PARAM_CONSOLE == offsetof(ivs_handle_t, common.SetParamConsole),
              "slot 48");
static_assert(ZVIVS_SLOT_UPDATE_ALG_INFO == offsetof(ivs_handle_t, common.UpdateAlgorithmInfo),
              "slot 72");
static_assert(ZVIVS_SLOT_DESTROY == offsetof(ivs_handle_t, common.Destroy), "slot 112");
static_assert(ZVIVS_SLOT_DEBUG == offsetof(ivs_handle_t, common.Debug), "slot 144");
static_assert(ZVIVS_SLOT_GET_VERSION == offsetof(ivs_handle_t, common.GetVersion), "slot 160");
static_assert(ZVIVS_SLOT_PROCESS_IMAGE_MULTI == offsetof(ivs_handle_t, ProcessImageMulti),
              "slot 520");
static_assert(ZVIVS_SLOT_REG_PROCESS_DONE == offsetof(ivs_handle_t, RegProcessDoneCallBack),
              "slot 528");
static_assert(ZVIVS_SLOT_REG_RELEASE_IMAGE == offsetof(ivs_handle_t, RegReleaseImageCallBack),
              "slot 536");
static_assert(ZVIVS_SLOT_REG_INPUT_SIGNAL == offsetof(ivs_handle_t, RegInputSignalCallback),
              "slot 544");
static_assert(ZVIVS_SLOT_RELEASE_RESULTS == offsetof(ivs_handle_t, ReleaseResults), "slot 560");
static_assert(ZVIVS_SLOT_GET_RESULTS_V2 == offsetof(ivs_handle_t, GetResultsV2), "slot 568");
static_assert(ZVIVS_SLOT_REG_INPUT_SP == offsetof(ivs_handle_t, RegInputSPCallBack), "slot 584");
static_assert(sizeof(ZVIVS_IMAGE_S) == sizeof(zvivs_pic_v2_t), "image record");
static_assert(offsetof(ZVIVS_IMAGE_S, width) == offsetof(zvivs_pic_v2_t, width), "image 0");
static_assert(offsetof(ZVIVS_IMAGE_S, stride) == offsetof(zvivs_pic_v2_t, stride), "image 8");
static_assert(offsetof(ZVIVS_IMAGE_S, imgFormat) == offsetof(zvivs_pic_v2_t, color_space),
              "image 16");
static_assert(offsetof(ZVIVS_IMAGE_S, uvStride) == offsetof(zvivs_pic_v2_t, uv_stride), "image 20");
static_assert(offsetof(ZVIVS_IMAGE_S, cameraId) == offsetof(zvivs_pic_v2_t, camera_id), "image 24");
static_assert(offsetof(ZVIVS_IMAGE_S, fps) == offsetof(zvivs_pic_v2_t, fps), "image 44");
static_assert(offsetof(ZVIVS_IMAGE_S, virAddr) == offsetof(zvivs_pic_v2_t, buffer_addr1),
              "image 128");
static_assert(offsetof(ZVIVS_IMAGE_S, phyAddr) == offsetof(zvivs_pic_v2_t, buffer_addr2),
              "image 256");
static_assert(offsetof(ZVIVS_IMAGE_S, hostPriv) == offsetof(zvivs_pic_v2_t, priv), "image 384");
static_assert(offsetof(ZVIVS_IMAGE_S, perFrameCfg) == offsetof(zvivs_pic_v2_t, per_frame_cfg),
              "image 400");
static_assert(offsetof(ZVIVS_IMAGE_S, byteSize) == offsetof(zvivs_pic_v2_t, byte_size),
              "image 408");
static_assert(offsetof(ZVIVS_IMAGE_S, frmSeq) == offsetof(zvivs_pic_v2_t, index), "image 412");
static_assert(sizeof(ZVIVS_RESULT_S) == sizeof(zvivs_vds_result_t), "result");
static_assert(offsetof(ZVIVS_RESULT_S, image) == offsetof(zvivs_vds_result_t, image), "result 56");

TEST(IvsContract, ProgramAndPluginHeadersAgree) {
    // One record written through the program's names reads back through the contract's.
    ZVIVS_IMAGE_S img;
    memset(&img, 0, sizeof(img));
    img.cameraId = 3;
    img.hostPriv = &img;
    img.imgFormat = 15;
    const auto* pic = reinterpret_cast<const zvivs_pic_v2_t*>(&img);
    EXPECT_EQ(pic->camera_id, 3u);
    EXPECT_EQ(pic->priv, &img);
    EXPECT_EQ(pic->color_space, 15);
}

TEST(IvsUtils, FunctionMaskGivesTheInactiveAlgorithms) {
    uint64_t m[4];
    ASSERT_EQ(ZVIVS_IDS_SetFuncMsk(nullptr, 1, m), 0);
    for (uint32_t id : {1u, 2u, 4u, 5u, 6u, 7u}) EXPECT_EQ(ZVIVS_IDS_MaskHas(m, id), 0) << id;
    for (uint32_t id : {3u, 8u, 9u, 16u, 200u}) EXPECT_EQ(ZVIVS_IDS_MaskHas(m, id), 1) << id;
    ASSERT_EQ(ZVIVS_IDS_SetFuncMsk(nullptr, 1ll << 50, m), 0);
    for (uint32_t id = 0; id < 20; ++id)
        EXPECT_EQ(ZVIVS_IDS_MaskHas(m, id), id == 3 || id == 7 || id == 8 ? 0 : 1) << id;
    ASSERT_EQ(ZVIVS_IDS_SetFuncMsk(nullptr, 0, m), 0);
    EXPECT_EQ(m[0] | m[1] | m[2] | m[3], 0u);
    EXPECT_EQ(ZVIVS_IDS_MaskHas(m, 300), 0) << "ids of 256 and more are never skipped";
    EXPECT_EQ(ZVIVS_IDS_SetFuncMsk(nullptr, 0, nullptr), -2);

    // The algorithms the pipeline leaves out stay inactive whatever the function mask turns on.
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    obj->cfg_alg_mask[0] = (1ull << 2) | (1ull << 8);
    obj->cfg_alg_mask[3] = 1ull << 1;
    ASSERT_EQ(ZVIVS_IDS_SetFuncMsk(obj.get(), 1 | (1ll << 50), m), 0);
    for (uint32_t id = 0; id < 20; ++id) {
        const bool on = id == 1 || id == 3 || id == 4 || id == 5 || id == 6 || id == 7;
        EXPECT_EQ(ZVIVS_IDS_MaskHas(m, id), on ? 0 : 1) << id;
    }
    EXPECT_EQ(ZVIVS_IDS_MaskHas(m, 193), 1);
    ASSERT_EQ(ZVIVS_IDS_SetFuncMsk(obj.get(), 0, m), 0);
    EXPECT_EQ(m[0], obj->cfg_alg_mask[0]);
    EXPECT_EQ(m[3], obj->cfg_alg_mask[3]);
}

TEST(IvsUtils, NamesAndTables) {
    uint32_t id = 0;
    EXPECT_EQ(ZVIVS_IDS_GetAlgIdByName("IDS_ALGID_TBA", &id), 0);
    EXPECT_EQ(id, 8u);
    EXPECT_EQ(ZVIVS_IDS_GetAlgIdByName("ZVIVS_VDS_ALGID_TBA", &id), 0);
    EXPECT_EQ(id, 8u);
    EXPECT_EQ(ZVIVS_IDS_GetAlgIdByName("ZVIVS_VDS_ALGID_MOTION_DETECTION", &id), 0);
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(ZVIVS_IDS_GetAlgIdByName("TBA", &id), -2);
    EXPECT_EQ(ZVIVS_IDS_GetAlgIdByName("0", &id), 0);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(ZVIVS_IDS_GetContainerName(6), nullptr);
    EXPECT_EQ(ZVIVS_IDS_GetContainerName(-1), nullptr);
    EXPECT_STREQ(ZVIVS_IDS_GetContainerName(5), "VDS_Custom_Scene_3");
    EXPECT_EQ(ZVIVS_IDS_GetContainerAlgDesc(17), nullptr);
    EXPECT_EQ(ZVIVS_IDS_GetContainerAlgDesc(0), nullptr) << "row 0 is no algorithm's";
    for (uint32_t a = 1; a <= 16; ++a) {
        const zvivs_ids_desc_row_t* row = ZVIVS_IDS_GetContainerAlgDesc(a);
        ASSERT_NE(row, nullptr) << a;
        EXPECT_STREQ(row->name, ZVIVS_IDS_GetAlgShortName(a)) << a;
        EXPECT_NE(row->init, nullptr) << a;
        EXPECT_EQ(row->post, nullptr) << a;
    }
    EXPECT_STREQ(ZVIVS_IDS_GetContainerAlgDesc(8)->name, "IDS_ALGID_TBA");
    EXPECT_STREQ(ZVIVS_IDS_GetContainerName(2), "VDS_Alert");
    EXPECT_EQ(ZVIVS_IDS_GetMaxFuncInfoSize(), 512);
    EXPECT_EQ(ZVIVS_IDS_GetMaxRuleBaseInfoSize(), 268);
    EXPECT_EQ(ZVIVS_IDS_GetMaxObjBaseAttrSize(), 128);
    zvivs_sdk_alg_desc_t d;
    memset(&d, 0, sizeof(d));
    EXPECT_EQ(ZVIVS_IDS_GetAlgDesc(17, &d), -1);
    EXPECT_EQ(ZVIVS_IDS_GetAlgDesc(0, &d), -2);
    EXPECT_EQ(ZVIVS_IDS_GetAlgDesc(3, &d), 0) << "a stub: the descriptor stays untouched";
    EXPECT_EQ(d.Create, nullptr);
    d.resCount = 3;
    EXPECT_EQ(ZVIVS_IDS_GetAlgDesc(5, &d), 0);
    EXPECT_NE(d.Create, nullptr);
    EXPECT_EQ(d.resCount, 3u) << "the pipeline's result count stays";
    EXPECT_EQ(d.PostProcess, nullptr);
}

TEST(IvsUtils, CoordinateConversions) {
    struct Case {
        int16_t in[4];
        int32_t fw, fh, tw, th;
        int16_t out[4];
    } cases[] = {
        {{0, 0, 1919, 1079}, 1920, 1080, 1024, 1024, {0, 0, 1023, 1023}},
        {{2000, 5, 2100, 9}, 1920, 1080, 1024, 1024, {1023, 5, 1023, 9}},
        {{0, 0, 1023, 1023}, 1024, 1024, 1920, 1080, {0, 0, 1918, 1079}},
        {{-5, 10, 5000, 9}, 1920, 1080, 1920, 1080, {0, 10, 1919, 11}},
        {{512, 512, 600, 600}, 1024, 1024, 1920, 1080, {960, 540, 1125, 633}},
    };
    for (const Case& c : cases) {
        int16_t r[4];
        memcpy(r, c.in, sizeof(r));
        ASSERT_EQ(ZVIVS_IDS_RectToPixel(r, c.fw, c.fh, c.tw, c.th), 0);
        EXPECT_EQ(memcmp(r, c.out, sizeof(r)), 0)
            << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
    }
    // From the relative grid, every coordinate and the picture sizes of the program: the same
    // rounding as a point's scaling.
    for (int32_t size : {352, 640, 1080, 1920, 3840, 8191}) {
        for (int16_t v = 0; v < 1023; ++v) {
            int16_t r[4] = {v, v, (int16_t)(v + 1), (int16_t)(v + 1)};
            ASSERT_EQ(ZVIVS_IDS_RectToPixel(r, 1024, 1024, size, size), 0);
            zvivs_sdk_point_t a{v, v}, b{(int16_t)(v + 1), (int16_t)(v + 1)};
            ZVIVS_IDS_ScalePoint(&a, 1024, 1024, size, size);
            ZVIVS_IDS_ScalePoint(&b, 1024, 1024, size, size);
            ASSERT_TRUE(r[0] == a.x && r[1] == a.y && r[2] == b.x && r[3] == b.y)
                << "size " << size << " at " << v;
        }
    }
    int16_t r[4] = {0, 0, 0, 0};
    EXPECT_EQ(ZVIVS_IDS_AdjustRect(r, 0, 10), -2);
    EXPECT_EQ(ZVIVS_IDS_AdjustRect(nullptr, 10, 10), -2);
    zvivs_sdk_point_t p{512, 512};
    ZVIVS_IDS_PointToPixel(&p, 1920, 1080);
    EXPECT_EQ(p.x, 960);
    EXPECT_EQ(p.y, 540);
    zvivs_sdk_point_t rounded{3, 1023};
    ZVIVS_IDS_PointToPixel(&rounded, 1920, 1080);
    EXPECT_EQ(rounded.x, 6) << "5.6 pixels round to 6";
    EXPECT_EQ(rounded.y, 1079) << "1078.9 pixels round to 1079";
    zvivs_sdk_point_t q{960, 540};
    ZVIVS_IDS_ScalePoint(&q, 1920, 1080, 1024, 1024);
    EXPECT_EQ(q.x, 512);
    EXPECT_EQ(q.y, 512);
    ZVIVS_IDS_ScalePoint(&q, 0, 1080, 1024, 1024);
    EXPECT_EQ(q.x, 0) << "a zero source size gives 0";
    int32_t w[2] = {1920, 1080};
    ZVIVS_IDS_ScalePoint32(w, 1920, 1080, 1024, 1024);
    EXPECT_EQ(w[0], 1024);
    EXPECT_EQ(w[1], 1024);
    zvivs_ids_area_list_t list;
    memset(&list, 0, sizeof(list));
    list.polygon_nr = 12;
    list.polygons[9].point_nr = 40;
    list.polygons[9].points[29] = {960, 540};
    ZVIVS_IDS_RegionToRelative(&list, 1920, 1080);
    EXPECT_EQ(list.polygons[9].points[29].x, 512)
        << "counts beyond the room are cut, the rest converted";
    // Only the counted polygons and points are converted.
    memset(&list, 0, sizeof(list));
    list.polygon_nr = 1;
    list.polygons[0].point_nr = 1;
    list.polygons[0].points[0] = {960, 540};
    list.polygons[0].points[1] = {960, 540};
    list.polygons[1].point_nr = 1;
    list.polygons[1].points[0] = {960, 540};
    ZVIVS_IDS_RegionToRelative(&list, 1920, 1080);
    EXPECT_EQ(list.polygons[0].points[0].x, 512);
    EXPECT_EQ(list.polygons[0].points[0].y, 512);
    EXPECT_EQ(list.polygons[0].points[1].x, 960) << "beyond the point count";
    EXPECT_EQ(list.polygons[1].points[0].x, 960) << "beyond the polygon count";
    // A point count beyond the room of 30 stops at the polygon's end: the next polygon's count,
    // right behind its last point, is no point to convert.
    memset(&list, 0, sizeof(list));
    list.polygon_nr = 1;
    list.polygons[0].point_nr = 31;
    list.polygons[1].point_nr = 3;
    ZVIVS_IDS_RegionToRelative(&list, 1920, 1080);
    EXPECT_EQ(list.polygons[1].point_nr, 3);
}

// A frame's box scaling gives what the conversion of one box gives, for every coordinate of the
// source (and beyond it on both sides), both ways, at the program's picture sizes and at the
// edges of the sizes it takes on itself, and passes other sizes on to the conversion.
// The compact picture the algorithms get carries the whole head, the frame index, both plane
// address sets, both halves of the time stamp and the extension word.
TEST(IvsUtils, CompactPictureKeepsEveryWordTheAlgorithmsRead) {
    zvivs_pic_v2_t p;
    memset(&p, 0, sizeof(p));
    p.width = 1920, p.height = 1080, p.stride = 2048, p.channel = 3, p.color_space = 12;
    p.uv_stride = 1024, p.camera_id = 5, p.rotate_flags = 2, p.start_x = 8, p.start_y = 6;
    p.timestamp_low = 0x11223344u, p.timestamp_hight = 0x55667788u, p.index = 77;
    int planes[6];
    p.buffer_addr1 = {&planes[0], &planes[1], &planes[2]};
    p.buffer_addr2 = {0x1000, 0x2000, 0x3000};
    p.pic_ext = &planes[3];
    zvivs_pic_v1_t c;
    memset(&c, 0xA5, sizeof(c));
    ASSERT_EQ(ZVIVS_IDS_ConvertPicV2ToPicV1(&p, &c), 0);
    EXPECT_EQ(c.image_info.width, 1920);
    EXPECT_EQ(c.image_info.height, 1080);
    EXPECT_EQ(c.image_info.stride, 2048);
    EXPECT_EQ(c.image_info.channel, 3);
    EXPECT_EQ(c.image_info.color_space, 12u);
    EXPECT_EQ(c.image_info.uv_stride, 1024);
    EXPECT_EQ(c.image_info.camera_id, 5);
    EXPECT_EQ(c.image_info.start_x, 8);
    EXPECT_EQ(c.image_info.start_y, 6);
    EXPECT_EQ(c.image_info.index, 77);
    EXPECT_EQ(c.buffer_addr1.addr1, &planes[0]);
    EXPECT_EQ(c.buffer_addr1.addr3, &planes[2]);
    EXPECT_EQ(c.buffer_addr2.addr2, 0x2000u);
    EXPECT_EQ(c.buffer_addr2.addr3, 0x3000u);
    EXPECT_EQ(c.timestamp_low, 0x11223344u);
    EXPECT_EQ(c.timestamp_high, 0x55667788u);
    EXPECT_EQ(reinterpret_cast<void*>(c.priv), &planes[3]);
}

// A picture count is the deepest stage of the algorithm (its part entries or its own depth) with
// the configured extension; without any depth the count is left as it was.
TEST(IvsUtils, PictureCountIsTheDeepestStagePlusTheExtension) {
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    zvivs_ids_obj_t* o = obj.get();
    std::vector<zvivs_sdk_alg_run_cfg_t> run(ZVIVS_SDK_PIPELINE_MAX_ALGS);
    memset(run.data(), 0, run.size() * sizeof(run[0]));
    o->run_cfg = run.data();
    o->part_alg.parts = o->parts;
    o->cfg.extend_queue_len = 12;
    int32_t num = 99;
    ASSERT_EQ(ZVIVS_IDS_GetMaxPicNumByAlgID(o, ZVIVS_VDS_ALGID_TBA, &num), 0);
    EXPECT_EQ(num, 99) << "no depth: the count stays";
    o->parts[0].algId = ZVIVS_VDS_ALGID_OD_IVS_CNN;
    o->parts[0].algDepth = 3;
    o->parts[1].algId = ZVIVS_VDS_ALGID_TBA;
    o->parts[1].algDepth = 9;
    o->part_alg.count = 2;
    ASSERT_EQ(ZVIVS_IDS_GetMaxPicNumByAlgID(o, ZVIVS_VDS_ALGID_TBA, &num), 0);
    EXPECT_EQ(num, 3 + 12) << "only the detector's part entries count";
    run[ZVIVS_VDS_ALGID_TBA].algDepth = 5;
    ASSERT_EQ(ZVIVS_IDS_GetMaxPicNumByAlgID(o, ZVIVS_VDS_ALGID_TBA, &num), 0);
    EXPECT_EQ(num, 5 + 12);
}

TEST(IvsUtils, FrameBoxScalingIsTheBoxConversion) {
    const int32_t sizes[][2] = {{1920, 1080},   {352, 288},   {3840, 2160},  {2, 3},
                                {32767, 32767}, {1024, 1024}, {1, 5},        {0, 10},
                                {40000, 1080},  {-4, 7},      {65536, 65536}};
    auto same = [](int32_t fw, int32_t fh, int32_t tw, int32_t th, const int16_t in[4]) {
        int16_t a[4], b[4];
        memcpy(a, in, sizeof(a));
        memcpy(b, in, sizeof(b));
        const int32_t st = ZVIVS_IDS_RectToPixel(a, fw, fh, tw, th);
        const ZvivsBoxScale scale(fw, fh, tw, th);
        return scale.apply(b) == st && memcmp(a, b, sizeof(a)) == 0;
    };
    for (const auto& sz : sizes) {
        for (int32_t to : {1024, 1920, 32767, 0}) {
            const int32_t lo = -3, hi = (sz[0] > sz[1] ? sz[0] : sz[1]) + 3;
            const int32_t step = hi > 5000 ? 7 : 1;
            for (int32_t v = lo; v <= hi && v < 32767; v += step) {
                const int16_t in[4] = {(int16_t)v, (int16_t)(v / 2), (int16_t)(v + 9),
                                       (int16_t)(v + 1)};
                ASSERT_TRUE(same(sz[0], sz[1], to, to, in)) << sz[0] << "x" << sz[1] << " at " << v;
                ASSERT_TRUE(same(to, to, sz[0], sz[1], in)) << sz[0] << "x" << sz[1] << " at " << v;
            }
        }
    }
    const int16_t extreme[4] = {-32768, 32767, 32767, -32768};
    EXPECT_TRUE(same(1920, 1080, 1024, 1024, extreme));
    EXPECT_TRUE(same(32767, 2, 32767, 32767, extreme));
}

// The platform record each algorithm is created with: the pre-processing engine its section
// names (the sections that keep one preprocess_value in both fields take it as the mode too), and
// the batch size of the pipeline or, when positive, of the section.
TEST(IvsUtils, EachAlgorithmsSectionChoosesItsPreprocessingAndBatch) {
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    obj->caps.batch_size = 16;
    zvivs_ids_cfg_t& c = obj->cfg;
    c.od.preprocess_mode = 1, c.od.preprocess_value = 2, c.od.batch_size = 4;
    c.ot.preprocess_mode = 2, c.ot.preprocess_value = 0;
    obj->link_cfg[2].maxBatch = 3;
    c.tba.batch_size = 5, c.tba.preprocess_mode = 3;
    c.md.preprocess_mode = 4, c.md.preprocess_value = 0;
    c.vpd.preprocess_value = c.vpd.preprocess_value2 = 3;
    c.tr.preprocess_value = c.tr.preprocess_value2 = 4, c.tr.batch_size = 0;
    c.cbir.preprocess_value = c.cbir.preprocess_value2 = 1;
    obj->link_cfg[12].maxBatch = 7;
    c.od_text.preprocess_mode = c.od_text.preprocess_value = -1, c.od_text.batch_size = 1;
    obj->link_cfg[9].maxBatch = 6;
    const int32_t none[6] = {0, 0, 0, 0, 0, 0};
    struct Case {
        uint32_t alg;
        int32_t settings[6];
        int32_t batch;
    } cases[] = {
        {1, {1, 2, 0, 0, 1, 1}, 4},    // DSP with core 2
        {2, {1, 0, 0, 0, 0, 0}, 3},    // CPU; the pipeline's batch
        {3, {0, 0, 0, 0, 0, 0}, 5},    // nothing chosen; the behaviour section's batch
        {7, {1, 0, 0, 0, 1, 0}, 16},   // IVE
        {8, {1, 0, 1, 0, 0, 0}, 5},    // VGS from the mode alone
        {10, {1, 0, 1, 0, 0, 0}, 16},  // VGS from the one value
        {13, {1, 0, 0, 0, 1, 0}, 16},  // IVE from the one value
        {16, {1, 1, 0, 0, 1, 1}, 16},  // DSP with core 1
        {12, {0, 0, 0, 0, 0, 0}, 7},   // fusion takes no pre-processing
        {9, {0, 0, 0, 0, 0, 0}, 1},    // a section's batch of 1 outranks the pipeline's
    };
    for (const Case& k : cases) {
        zvivs_platform_config_t p;
        memset(&p, 0, sizeof(p));
        int dummy = 0;
        ASSERT_EQ(ZVIVS_IDS_GetPlatformConfig(obj.get(), &p, &dummy), 0);
        EXPECT_EQ(p.byte_size, 112u);
        EXPECT_EQ(p.platform_type, 75u);
        ASSERT_EQ(ZVIVS_IDS_SetAlgPlatformConfig(&p, obj.get(), k.alg), 0);
        EXPECT_EQ(memcmp(p.setting, k.settings, sizeof(p.setting)), 0) << "alg " << k.alg;
        EXPECT_EQ(p.inited, memcmp(k.settings, none, sizeof(none)) ? 1u : 0u) << "alg " << k.alg;
        EXPECT_EQ(p.batch_size, k.batch) << "alg " << k.alg;
    }
    zvivs_platform_config_t p;
    EXPECT_EQ(ZVIVS_IDS_GetPlatformConfig(obj.get(), &p, nullptr), -15);
    EXPECT_EQ(ZVIVS_IDS_GetPlatformConfig(nullptr, &p, &p), -15);
}

TEST(IvsUtils, SolutionTypeAndMultiImageRules) {
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    obj->cfg.use_alg_scene = 1;
    obj->cfg.alg_scene_func = 5;
    obj->cfg.alg_scene_sub_func = 6;
    struct Case {
        int32_t use;
        uint32_t sub;
        uint32_t func, subfunc;
    } cases[] = {{1, 0x1013, 8, 19},     {1, 0x2005, 5, 6}, {1, 0x3001, 11, 1},
                 {1, 0xA0FF, 26, 0xFF},  {1, 0, 5, 6},      {0, 0x1013, 0, 0},
                 {1, 0x80001013, 8, 19}, {1, 0x4007, 3, 7}};
    for (const Case& c : cases) {
        obj->cfg.use_alg_scene = c.use;
        obj->caps.sub_solu_type = c.sub;
        uint32_t use, func, sub;
        ZVIVS_IDS_ParseSolutionType(obj.get(), &use, &func, &sub);
        EXPECT_EQ(func, c.func) << std::hex << c.sub;
        EXPECT_EQ(sub, c.subfunc) << std::hex << c.sub;
    }
    struct M {
        int32_t func, subfunc;
        uint32_t in, out;
    } masks[] = {{20, 0, 6, 0}, {8, 16, 6, 6}, {3, 0, 6, 6},  {20, 0, 4, 4},
                 {8, 1, 3, 0},  {8, 2, 6, 6},  {21, 0, 6, 0}, {8, 3, 6, 0}};
    for (const M& m : masks) {
        obj->cfg.alg_scene_func = m.func;
        obj->cfg.alg_scene_sub_func = m.subfunc;
        uint32_t v = m.in;
        ZVIVS_IDS_ModifyMultiImageType(obj.get(), &v);
        EXPECT_EQ(v, m.out) << m.func << "/" << m.subfunc << " " << m.in;
    }
    EXPECT_EQ(ZVIVS_IDS_LightToImageType(3, 0), 1);
    EXPECT_EQ(ZVIVS_IDS_LightToImageType(1, 0), 0);
    EXPECT_EQ(ZVIVS_IDS_LightToImageType(1, 1), 3);
    obj->max_obj_num = 50;
    int32_t n = 0;
    ZVIVS_IDS_GetMaxObjNum(obj.get(), &n);
    EXPECT_EQ(n, 64);
    obj->max_obj_num = 120;
    ZVIVS_IDS_GetMaxObjNum(obj.get(), &n);
    EXPECT_EQ(n, 128);
    // The engine's detected or tracked capacity counts when it is the largest.
    obj->max_obj_num = 10;
    obj->cfg.tba.input_od_num = 25;
    ZVIVS_IDS_GetMaxObjNum(obj.get(), &n);
    EXPECT_EQ(n, 32);
    obj->cfg.tba.input_ot_num = 50;
    ZVIVS_IDS_GetMaxObjNum(obj.get(), &n);
    EXPECT_EQ(n, 64);
}

TEST(IvsUtils, RepeatedCamerasStartANewBatch) {
    uint32_t ids[16], len = 0;
    zvivs_pic_v2_t p;
    memset(&p, 0, sizeof(p));
    p.camera_id = 4;
    EXPECT_EQ(ZVIVS_IDS_CheckCameraIdDuplicates(ids, &len, 16, &p), 0);
    p.camera_id = 5;
    EXPECT_EQ(ZVIVS_IDS_CheckCameraIdDuplicates(ids, &len, 16, &p), 0);
    p.camera_id = 4;
    EXPECT_EQ(ZVIVS_IDS_CheckCameraIdDuplicates(ids, &len, 16, &p), 1);
    EXPECT_EQ(len, 1u);
    EXPECT_EQ(ZVIVS_IDS_CheckCameraIdDuplicates(nullptr, &len, 16, &p), 0);
}

}  // namespace

namespace {

// The video records of the engine and FAOA create information and the capacities the engine's
// record derives, built on a bare object (no pipeline: every picture count stays 16).
// The detector's pictures per channel: 16 shared out over the container channels, rounded up,
// only when there are fewer channels than pictures.
TEST(IvsCreateInfo, PicturesPerChannelAreSharedOverFewerChannels) {
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    obj->max_obj_num = 100;
    obj->caps.max_channel_nr = 16;
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    const struct {
        int32_t channels, pictures;
    } cases[] = {{1, 16}, {3, 6}, {4, 4}, {15, 2}, {16, 16}, {0, 16}};
    for (const auto& c : cases) {
        obj->chn_nr = c.channels;
        zvivs_od_ivs_cnn_create_t r;
        ASSERT_EQ(ZVIVS_IDS_SetOdIvsCnnCreateInfo(obj.get(), &r, &platform, 1), 0);
        EXPECT_EQ(r.pic_num, c.pictures) << c.channels << " channels";
    }
    // The trackers and the motion detector keep the whole count whatever the channels.
    obj->chn_nr = 4;
    zvivs_ids_ot_create_t ot;
    ASSERT_EQ(ZVIVS_IDS_SetOtCreateInfo(obj.get(), &ot, nullptr, &platform), 0);
    EXPECT_EQ(ot.pic_num, 16);
    zvivs_ot_ivs_cnn_create_t cnnOt;
    ASSERT_EQ(ZVIVS_IDS_SetOtIvsCnnCreateInfo(obj.get(), &cnnOt, nullptr, &platform), 0);
    EXPECT_EQ(cnnOt.result_depth, 16);
    zvivs_od_cnn_mov_create_t mov;
    ASSERT_EQ(ZVIVS_IDS_SetOdCnnMovCreateInfo(obj.get(), &mov, &platform), 0);
    EXPECT_EQ(mov.result_depth, 16);
}

// The engine's detected- and tracked-object capacities are the section's counts when those are
// above 0, else the handle's object limit.
TEST(IvsCreateInfo, EngineCapacitiesComeFromTheSectionWhenAbove0) {
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    obj->max_obj_num = 100;
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    const struct {
        int32_t od, ot, det, trk;
    } cases[] = {{0, 0, 100, 100}, {1, 1, 1, 1}, {-2, 30, 100, 30}, {250, -1, 250, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.od);
        obj->cfg.tba.input_od_num = c.od;
        obj->cfg.tba.input_ot_num = c.ot;
        zvivs_tba_create_t tba;
        memset(&tba, 0, sizeof(tba));
        ASSERT_EQ(ZVIVS_IDS_SetTbaCreateInfo(obj.get(), &tba, &platform, nullptr), 0);
        EXPECT_EQ(tba.det_capacity, c.det);
        EXPECT_EQ(tba.trk_capacity, c.trk);
    }
}

// The detector takes its object, face and body limits from the last set-up entry of object type
// 0, 6 and 1; a missing limit, or one below 1, is 100, 32 and 100.
TEST(IvsCreateInfo, DetectorRecordLimitsAndFixedWords) {
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    std::vector<zvivs_vds_max_obj_t> table(4);
    obj->max_obj = table.data();
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    const struct {
        std::vector<std::pair<uint32_t, int32_t>> entries;  // object type, limit
        int32_t objects, faces, bodies;
    } cases[] = {
        {{}, 100, 32, 100},
        {{{0, 20}, {6, 5}, {1, 7}}, 20, 5, 7},
        {{{0, 0}, {6, -3}, {1, 0}}, 100, 32, 100},
        {{{0, 20}, {0, 30}, {1, 9}, {1, -1}}, 30, 32, 100},
        {{{2, 40}}, 100, 32, 100},
        {{{0, 1}, {6, 1}, {1, 1}}, 1, 1, 1},
    };
    for (const auto& c : cases) {
        memset(table.data(), 0, table.size() * sizeof(table[0]));
        for (size_t i = 0; i < c.entries.size(); ++i) {
            table[i].byte_size = 64;
            table[i].obj_type = c.entries[i].first;
            table[i].max_num = c.entries[i].second;
        }
        obj->max_obj_nr = (int32_t)c.entries.size();
        zvivs_ids_od_create_t r;
        ASSERT_EQ(ZVIVS_IDS_SetOdCreateInfo(obj.get(), &r, &platform, 1), 0);
        EXPECT_EQ(r.max_obj_num, c.objects) << c.entries.size();
        EXPECT_EQ(r.max_face_num, c.faces) << c.entries.size();
        EXPECT_EQ(r.max_body_num, c.bodies) << c.entries.size();
    }
    // The fixed words: 1, the switch, and 4 for video sources where pictures give 8; the
    // network detector's image-source code is 2 for video, 1 for pictures, else 0.
    obj->cfg.alg_scene = 3;
    const struct {
        int32_t mode, word, code;
    } modes[] = {{1, 4, 2}, {2, 8, 1}, {0, 8, 0}, {3, 8, 0}};
    for (const auto& m : modes) {
        obj->caps.source_mode = m.mode;
        zvivs_ids_od_create_t r;
        ASSERT_EQ(ZVIVS_IDS_SetOdCreateInfo(obj.get(), &r, &platform, 1), 0);
        EXPECT_EQ(r.source_word, m.word) << "source mode " << m.mode;
        zvivs_od_ivs_cnn_create_t cnn;
        ASSERT_EQ(ZVIVS_IDS_SetOdIvsCnnCreateInfo(obj.get(), &cnn, &platform, 1), 0);
        EXPECT_EQ(cnn.frame_rule_source, m.code) << "source mode " << m.mode;
        EXPECT_EQ(r.word1, 1);
        EXPECT_EQ(r.sw, 1);
        EXPECT_EQ(r.scene_type, 3);
        EXPECT_EQ(r.scene_type2, 3);
    }
}

// What the create-information builders read: a cleared object of `objects` objects and `channels`
// channels of at most `maxChannels`, a cleared platform configuration and camera record.
struct BuilderInputs {
    BuilderInputs(int32_t objects, int32_t maxChannels, int32_t channels)
        : obj(std::make_unique<zvivs_ids_obj_t>()) {
        memset(obj.get(), 0, sizeof(*obj));
        obj->max_obj_num = objects;
        obj->caps.max_channel_nr = maxChannels;
        obj->chn_nr = channels;
        memset(&p, 0, sizeof(p));
        memset(camera, 0, sizeof(camera));
    }
    std::unique_ptr<zvivs_ids_obj_t> obj;
    zvivs_platform_config_t p;
    uint8_t camera[128];
};

// Every builder but the engine's and FAOA's (their callers clear those, with the records they point
// to) clears its record first: what the table leaves out is 0 whatever the stack held.
template <typename R, typename Build>
bool buildsTheSameFromAnyStack(Build build) {
    R dirty, clean;
    memset(&dirty, 0xA5, sizeof(R));
    memset(&clean, 0, sizeof(R));
    return build(&dirty) == 0 && build(&clean) == 0 && memcmp(&dirty, &clean, sizeof(R)) == 0;
}

TEST(IvsCreateInfo, EveryBuilderClearsItsRecordFirst) {
    BuilderInputs in(100, 4, 1);
    zvivs_ids_obj_t* o = in.obj.get();
    zvivs_platform_config_t& p = in.p;
    uint8_t* camera = in.camera;
    camera[24] = 3;
    EXPECT_TRUE(buildsTheSameFromAnyStack<zvivs_ids_od_create_t>(
        [&](zvivs_ids_od_create_t* r) { return ZVIVS_IDS_SetOdCreateInfo(o, r, &p, 1); }));
    EXPECT_TRUE(buildsTheSameFromAnyStack<zvivs_ids_od_create_t>(
        [&](zvivs_ids_od_create_t* r) { return ZVIVS_IDS_SetOdTextCreateInfo(o, r, &p, 1); }));
    EXPECT_TRUE(
        buildsTheSameFromAnyStack<zvivs_od_ivs_cnn_create_t>([&](zvivs_od_ivs_cnn_create_t* r) {
            return ZVIVS_IDS_SetOdIvsCnnCreateInfo(o, r, &p, 1);
        }));
    EXPECT_TRUE(buildsTheSameFromAnyStack<zvivs_ids_ot_create_t>(
        [&](zvivs_ids_ot_create_t* r) { return ZVIVS_IDS_SetOtCreateInfo(o, r, camera, &p); }));
    EXPECT_TRUE(
        buildsTheSameFromAnyStack<zvivs_ot_ivs_cnn_create_t>([&](zvivs_ot_ivs_cnn_create_t* r) {
            return ZVIVS_IDS_SetOtIvsCnnCreateInfo(o, r, camera, &p);
        }));
    EXPECT_TRUE(buildsTheSameFromAnyStack<zvivs_od_cnn_mov_create_t>(
        [&](zvivs_od_cnn_mov_create_t* r) { return ZVIVS_IDS_SetOdCnnMovCreateInfo(o, r, &p); }));
    EXPECT_TRUE(buildsTheSameFromAnyStack<zvivs_md_create_t>(
        [&](zvivs_md_create_t* r) { return ZVIVS_IDS_SetMdCreateInfo(o, r, &p); }));
    EXPECT_TRUE(buildsTheSameFromAnyStack<zvivs_ids_plate_create_t>(
        [&](zvivs_ids_plate_create_t* r) { return ZVIVS_IDS_SetVprCreateInfo(o, r, &p); }));
    EXPECT_TRUE(buildsTheSameFromAnyStack<zvivs_ids_vpd_create_t>(
        [&](zvivs_ids_vpd_create_t* r) { return ZVIVS_IDS_SetVpdCreateInfo(o, r, &p); }));
    EXPECT_TRUE(buildsTheSameFromAnyStack<zvivs_ids_rvfusion_create_t>(
        [&](zvivs_ids_rvfusion_create_t* r) { return ZVIVS_IDS_SetRvFusionCreateInfo(o, r, &p); }));
    EXPECT_TRUE(buildsTheSameFromAnyStack<zvivs_ids_tr_create_t>(
        [&](zvivs_ids_tr_create_t* r) { return ZVIVS_IDS_SetTrVdsCreateInfo(o, r, &p); }));
    EXPECT_TRUE(buildsTheSameFromAnyStack<zvivs_ids_vote_create_t>(
        [&](zvivs_ids_vote_create_t* r) { return ZVIVS_IDS_SetCommonVoteCreateInfo(o, r, &p); }));
    EXPECT_TRUE(
        buildsTheSameFromAnyStack<zvivs_ids_measure_create_t>([&](zvivs_ids_measure_create_t* r) {
            return ZVIVS_IDS_SetMeasureCreateInfo(o, r, &p, camera);
        }));
    EXPECT_TRUE(buildsTheSameFromAnyStack<zvivs_ids_cbir_create_t>(
        [&](zvivs_ids_cbir_create_t* r) { return ZVIVS_IDS_SetCbirPCreateInfo(o, r, &p); }));
}

// The tracker's record: its fixed words, the camera's description twice, the object number twice
// then 0, and when a camera is bound with the handle's extension record, that record's word at
// 400 as its static-object switch.
TEST(IvsCreateInfo, TrackerRecordWordsAndTheExtensionsSwitch) {
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    obj->max_obj_num = 40;
    obj->cfg.ot.suppress_static_obj = 3;
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    uint8_t camera[128];
    for (int i = 0; i < 128; ++i) camera[i] = (uint8_t)i;
    zvivs_ids_ot_create_t r;
    ASSERT_EQ(ZVIVS_IDS_SetOtCreateInfo(obj.get(), &r, nullptr, &platform), 0);
    EXPECT_EQ(r.flag, 1);
    EXPECT_EQ(r.word1, 1);
    EXPECT_EQ(r.word4, 4);
    EXPECT_EQ(r.max_obj[0], 40);
    EXPECT_EQ(r.max_obj[1], 40);
    EXPECT_EQ(r.max_obj[2], 0);
    EXPECT_EQ(r.suppress_static, 3) << "no camera: the configured switch";
    const uint8_t zeros[128] = {};
    EXPECT_EQ(memcmp(r.camera36, zeros, sizeof(r.camera36)), 0) << "no camera: no description";
    EXPECT_EQ(memcmp(r.camera, zeros, sizeof(r.camera)), 0);
    ASSERT_EQ(ZVIVS_IDS_SetOtCreateInfo(obj.get(), &r, camera, &platform), 0);
    EXPECT_EQ(memcmp(r.camera36, camera, 36), 0);
    EXPECT_EQ(memcmp(r.camera, camera, 128), 0);
    EXPECT_EQ(r.suppress_static, 3) << "no extension record";
    std::vector<uint8_t> ext(512, 0);
    const int32_t word = 9;
    memcpy(ext.data() + 400, &word, 4);
    obj->ext = ext.data();
    ASSERT_EQ(ZVIVS_IDS_SetOtCreateInfo(obj.get(), &r, camera, &platform), 0);
    EXPECT_EQ(r.suppress_static, 9);
    // The extension's word is a camera binding's: the channel's tracker keeps the configured one.
    ASSERT_EQ(ZVIVS_IDS_SetOtCreateInfo(obj.get(), &r, nullptr, &platform), 0);
    EXPECT_EQ(r.suppress_static, 3);
}

// The vote runs on the text recogniser's output and takes that one's batch; the measurement takes
// the camera's frame rate from its description.
TEST(IvsCreateInfo, VoteTakesTheTextRecognisersBatchAndMeasureTheFrameRate) {
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    obj->cfg.tr.batch_size = 5;
    obj->cfg.common_vote.obj_max_num = 200;
    obj->cfg.common_vote.max_pic_num = 3;
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    platform.batch_size = 2;
    zvivs_ids_vote_create_t vote;
    ASSERT_EQ(ZVIVS_IDS_SetCommonVoteCreateInfo(obj.get(), &vote, &platform), 0);
    EXPECT_EQ(vote.batch_size, 5);
    EXPECT_EQ(vote.obj_max_num, 200);
    EXPECT_EQ(vote.max_pic_num, 3);
    uint8_t camera[128];
    memset(camera, 0, sizeof(camera));
    const int32_t head[2] = {1280, 720}, rate = 30, word40 = 7;
    memcpy(camera, head, sizeof(head));
    memcpy(camera + 40, &word40, 4);
    memcpy(camera + 44, &rate, 4);
    zvivs_ids_measure_create_t m;
    ASSERT_EQ(ZVIVS_IDS_SetMeasureCreateInfo(obj.get(), &m, &platform, camera), 0);
    EXPECT_EQ(m.flag, 1);
    EXPECT_EQ(m.fps, 30);
    EXPECT_EQ(memcmp(m.camera36, camera, sizeof(m.camera36)), 0);
}

TEST(IvsCreateInfo, EngineAndFaoaVideoRecordsAndCapacities) {
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    obj->max_obj_num = 100;
    obj->caps.max_alert_nr = 7;
    obj->caps.max_rule_nr = 9;
    obj->cfg.tba.input_ot_num = 64;
    obj->cfg.tba.output_attr_type_num = 3;
    int32_t types[5] = {44, 137, 46, -1, -1};
    memcpy(obj->cfg.tba.output_attr_type, types, sizeof(types));
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    uint8_t camera[128];
    memset(camera, 0, sizeof(camera));
    const int32_t words[11] = {0, 720, 4096, 12, 16, 20, 5, 28, 0x00220020, 36, 0};
    memcpy(camera, words, sizeof(words));
    zvivs_video_info_t video;
    memset(&video, 0, sizeof(video));
    zvivs_tba_create_t tba;
    memset(&tba, 0, sizeof(tba));
    tba.video = &video;
    ASSERT_EQ(ZVIVS_IDS_SetTbaCreateInfo(obj.get(), &tba, &platform, camera), 0);
    EXPECT_EQ(video.width, 1920) << "a zero width gives 1920 x 1080";
    EXPECT_EQ(video.height, 1080);
    EXPECT_EQ(video.stride, 1920);
    EXPECT_EQ(video.word12, 12);
    EXPECT_EQ(video.color_space, 16);
    EXPECT_EQ(video.word20, 20);
    EXPECT_EQ(video.fps, 1234) << "a zero frame rate";
    EXPECT_EQ(video.camera_id, 0) << "the description's other words are not the engine's";
    EXPECT_EQ(video.word28, 0);
    EXPECT_EQ(video.start_x, 0);
    EXPECT_EQ(tba.det_capacity, 100);
    EXPECT_EQ(tba.trk_capacity, 64);
    EXPECT_EQ(tba.objs_per_alert, 128) << "the larger capacity times 1.28";
    EXPECT_EQ(tba.attr_types[0], 44);
    EXPECT_EQ(tba.attr_types[1], 46) << "the trajectory type is skipped";
    EXPECT_EQ(tba.attr_types[2], 0);
    EXPECT_EQ(tba.max_alert_nr, 7);
    EXPECT_EQ(tba.max_rule_nr, 9);
    EXPECT_EQ(tba.result_depth, 16);
    const int32_t rate[1] = {25};
    memcpy(camera + 44, rate, 4);
    const int32_t size[2] = {640, 480};
    memcpy(camera, size, sizeof(size));
    memset(&video, 0, sizeof(video));
    obj->max_obj_num = 50;
    ASSERT_EQ(ZVIVS_IDS_SetTbaCreateInfo(obj.get(), &tba, &platform, camera), 0);
    EXPECT_EQ(video.width, 640);
    EXPECT_EQ(video.height, 480);
    EXPECT_EQ(video.stride, 640);
    EXPECT_EQ(video.fps, 25);
    EXPECT_EQ(tba.det_capacity, 50);
    EXPECT_EQ(tba.objs_per_alert, 81) << "the tracked capacity 64 is the larger one now";
    // A zero height alone gives the default size as well.
    const int32_t noHeight[2] = {640, 0};
    memcpy(camera, noHeight, sizeof(noHeight));
    memset(&video, 0, sizeof(video));
    ASSERT_EQ(ZVIVS_IDS_SetTbaCreateInfo(obj.get(), &tba, &platform, camera), 0);
    EXPECT_EQ(video.width, 1920);
    EXPECT_EQ(video.height, 1080);
    EXPECT_EQ(video.stride, 1920);
    obj->max_obj_num = 100;

    zvivs_ids_faoa_create_t faoa;
    memset(&faoa, 0, sizeof(faoa));
    memset(&video, 0, sizeof(video));
    faoa.video = &video;
    obj->cfg.faoa.resize_width = 500;
    ASSERT_EQ(ZVIVS_IDS_SetFaoaCreateInfo(obj.get(), &faoa, &platform), 0);
    EXPECT_EQ(video.width, 352) << "a missing height gives 352 x 288";
    EXPECT_EQ(video.height, 288);
    EXPECT_EQ(video.stride, 352);
    EXPECT_EQ(video.word12, 2);
    EXPECT_EQ(video.color_space, 15);
    EXPECT_EQ(video.word20, 176);
}

// Each builder copies its own section of the configuration and the handle's limits into the
// fields its link object reads; a bare object (no pipeline) leaves every picture count at 16.
// The plate detector's record holds its own copy of the model path: it stays what the
// configuration said when the record was built, and a path filling the whole configuration text
// (no terminator) is cut to 1023 characters rather than read past its end.
TEST(IvsCreateInfo, PlateDetectorCopiesItsModelPathCutAt1023) {
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    zvivs_ids_obj_t* o = obj.get();
    zvivs_platform_config_t p;
    memset(&p, 0, sizeof(p));
    snprintf(o->cfg.vpd.model_path, sizeof(o->cfg.vpd.model_path), "/models/vpd.bin");
    snprintf(o->cfg.vpr.model_path, sizeof(o->cfg.vpr.model_path), "/models/vpr.bin");
    auto vpd = std::make_unique<zvivs_ids_vpd_create_t>();
    ASSERT_EQ(ZVIVS_IDS_SetVpdCreateInfo(o, vpd.get(), &p), 0);
    snprintf(o->cfg.vpd.model_path, sizeof(o->cfg.vpd.model_path), "/models/other.bin");
    EXPECT_STREQ(vpd->model_path, "/models/vpd.bin");

    memset(o->cfg.vpd.model_path, 'm', sizeof(o->cfg.vpd.model_path));
    memset(vpd.get(), 0xA5, sizeof(*vpd));
    ASSERT_EQ(ZVIVS_IDS_SetVpdCreateInfo(o, vpd.get(), &p), 0);
    EXPECT_EQ(strnlen(vpd->model_path, sizeof(vpd->model_path)), 1023u);
    EXPECT_EQ(std::string(vpd->model_path), std::string(1023, 'm'));

    // The recogniser still points into the configuration.
    zvivs_ids_plate_create_t vpr;
    ASSERT_EQ(ZVIVS_IDS_SetVprCreateInfo(o, &vpr, &p), 0);
    EXPECT_EQ(vpr.model_path, o->cfg.vpr.model_path);
}

TEST(IvsCreateInfo, BuildersCopyTheirOwnSectionAndLimits) {
    BuilderInputs in(40, 10, 4);
    zvivs_ids_obj_t* o = in.obj.get();
    zvivs_platform_config_t& p = in.p;
    uint8_t* camera = in.camera;

    zvivs_ids_od_create_t od;
    ASSERT_EQ(ZVIVS_IDS_SetOdCreateInfo(o, &od, &p, 1), 0);
    EXPECT_EQ(od.pic_num, 4) << "16 pictures over 4 container channels";
    ASSERT_EQ(ZVIVS_IDS_SetOdTextCreateInfo(o, &od, &p, 1), 0);
    EXPECT_EQ(od.max_obj_num, 40);
    EXPECT_EQ(od.pic_num, 4);

    // The network detector: cameras per channel rounded up; the kept-region switch is 1 when
    // the configuration leaves it at -1.
    const int32_t keep[][2] = {{-1, 1}, {0, 0}, {2, 2}};
    for (const auto& k : keep) {
        o->cfg.od_ivs_cnn.saveOutRegionObj = k[0];
        zvivs_od_ivs_cnn_create_t cnn;
        ASSERT_EQ(ZVIVS_IDS_SetOdIvsCnnCreateInfo(o, &cnn, &p, 1), 0);
        EXPECT_EQ(cnn.keep_filtered, k[1]) << k[0];
        EXPECT_EQ(cnn.cams_per_channel, 3) << "10 cameras over 4 channels";
        EXPECT_EQ(cnn.max_det_num, 40);
    }

    // The network tracker: the handle's limit unless its section sets one; the configured
    // result depth or the picture count; a multi-image mask that the scene function clears.
    o->cfg.multi_image_type = 3;
    o->cfg.alg_scene_func = 20;
    zvivs_ot_ivs_cnn_create_t ot;
    ASSERT_EQ(ZVIVS_IDS_SetOtIvsCnnCreateInfo(o, &ot, camera, &p), 0);
    EXPECT_EQ(ot.max_det_obj_num, 40);
    EXPECT_EQ(ot.max_trk_obj_num, 40);
    EXPECT_EQ(ot.result_depth, 16);
    EXPECT_EQ(ot.multi_image_type, 0u);
    o->cfg.ot_ivs_cnn.max_od_num = 7;
    o->cfg.ot_ivs_cnn.max_pic_num = 5;
    ASSERT_EQ(ZVIVS_IDS_SetOtIvsCnnCreateInfo(o, &ot, camera, &p), 0);
    EXPECT_EQ(ot.max_det_obj_num, 7);
    EXPECT_EQ(ot.max_trk_obj_num, 7);
    EXPECT_EQ(ot.result_depth, 5);

    // Detection with motion carries the host's transfer-data registration and its switches.
    for (size_t i = 0; i < sizeof(o->trans_data); ++i) o->trans_data[i] = (uint8_t)(i + 1);
    o->cfg.od_cnn_mov.gen_fgbg_data = 3;
    zvivs_od_cnn_mov_create_t mov;
    ASSERT_EQ(ZVIVS_IDS_SetOdCnnMovCreateInfo(o, &mov, &p), 0);
    EXPECT_EQ(memcmp(mov.trans_data, o->trans_data, sizeof(mov.trans_data)), 0);
    EXPECT_EQ(mov.gen_fgbg_data, 3);
    EXPECT_EQ(mov.max_obj_num, 40);
    EXPECT_EQ(mov.result_depth, 16) << "not shared over the channels";

    // The engine's capacities are the handle's limit where its section sets none.
    zvivs_tba_create_t tba;
    memset(&tba, 0, sizeof(tba));
    ASSERT_EQ(ZVIVS_IDS_SetTbaCreateInfo(o, &tba, &p, nullptr), 0);
    EXPECT_EQ(tba.det_capacity, 40);
    EXPECT_EQ(tba.trk_capacity, 40);
    EXPECT_EQ(tba.objs_per_alert, 51);

    // Motion detection has no picture count without a pipeline stage.
    zvivs_md_create_t md;
    ASSERT_EQ(ZVIVS_IDS_SetMdCreateInfo(o, &md, &p), 0);
    EXPECT_EQ(md.pic_num, 0);

    // The plate recognisers take their own sections; only VPR has a picture count. Each section
    // gets the numbers from `first` on, so a value read from the other section shows.
    auto fillSection = [](auto& section, int first) {
        section = {};
        section.alg_mode = first, section.country_code = first + 1;
        section.area_code = first + 2, section.scene_type = first + 3;
    };
    auto expectSection = [](const auto& rec, int first, int pics) {
        EXPECT_EQ(rec.alg_mode, first);
        EXPECT_EQ(rec.country_code, first + 1);
        EXPECT_EQ(rec.area_code, first + 2);
        EXPECT_EQ(rec.scene_type, first + 3);
        EXPECT_EQ(rec.pic_num, pics);
        EXPECT_EQ(rec.max_obj_num, 40);
    };
    fillSection(o->cfg.vpr, 1);
    fillSection(o->cfg.vpd, 5);
    zvivs_ids_plate_create_t plate;
    ASSERT_EQ(ZVIVS_IDS_SetVprCreateInfo(o, &plate, &p), 0);
    {
        SCOPED_TRACE("vpr");
        expectSection(plate, 1, 16);
    }
    zvivs_ids_vpd_create_t vpd;
    ASSERT_EQ(ZVIVS_IDS_SetVpdCreateInfo(o, &vpd, &p), 0);
    {
        SCOPED_TRACE("vpd");
        expectSection(vpd, 5, 0);
    }

    o->cfg.rvfusion.max_video_obj = 11, o->cfg.rvfusion.max_radar_obj = 12;
    o->cfg.rvfusion.max_output_obj = 13, o->cfg.rvfusion.rv_fusion_method = 14;
    zvivs_ids_rvfusion_create_t rv;
    ASSERT_EQ(ZVIVS_IDS_SetRvFusionCreateInfo(o, &rv, &p), 0);
    EXPECT_EQ(rv.max_video_obj, 11);
    EXPECT_EQ(rv.max_radar_obj, 12);
    EXPECT_EQ(rv.max_output_obj, 13);
    EXPECT_EQ(rv.rv_fusion_method, 14);

    o->cfg.use_alg_scene = 1;
    o->cfg.alg_scene_sub_func = 6;
    zvivs_ids_tr_create_t tr;
    ASSERT_EQ(ZVIVS_IDS_SetTrVdsCreateInfo(o, &tr, &p), 0);
    EXPECT_EQ(tr.use_alg_scene, 1);
    EXPECT_EQ(tr.alg_scene_sub_func, 6);

    zvivs_ids_cbir_create_t cbir;
    ASSERT_EQ(ZVIVS_IDS_SetCbirPCreateInfo(o, &cbir, &p), 0);
    EXPECT_EQ(cbir.flag, 1);
    EXPECT_EQ(cbir.flags, 8) << "bit 3 only";
    EXPECT_EQ(cbir.max_obj_num, 40);

    o->cfg.faoa.fps = 12;
    zvivs_video_info_t video;
    memset(&video, 0, sizeof(video));
    zvivs_ids_faoa_create_t faoa;
    memset(&faoa, 0, sizeof(faoa));
    faoa.video = &video;
    ASSERT_EQ(ZVIVS_IDS_SetFaoaCreateInfo(o, &faoa, &p), 0);
    EXPECT_EQ(video.fps, 12);
}

}  // namespace

namespace {

// A frame's function mask narrows the handle's when both are set (two masks without a common bit
// leave no function mask at all) and stands in for it when the handle has none; without one the
// handle's mask holds.
TEST(IvsFrameCfg, FrameFunctionMaskAgainstTheHandles) {
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    struct Case {
        int64_t frame, handle, effective;
        bool record;
    } cases[] = {
        {0x1, 0x4, 0x0, true}, {0x1, 0x3, 0x1, true},  {0x6, 0x0, 0x6, true},
        {0x0, 0x3, 0x3, true}, {0x2, 0x3, 0x3, false},
    };
    for (const Case& c : cases) {
        uint8_t maskRecord[16];
        memset(maskRecord, 0, sizeof(maskRecord));
        memcpy(maskRecord + 8, &c.frame, sizeof(c.frame));
        zvivs_vds_per_frame_cfg_t pfc;
        memset(&pfc, 0, sizeof(pfc));
        pfc.type = 2;
        pfc.func_mask = c.record ? maskRecord : nullptr;
        zvivs_pic_v2_t pic;
        memset(&pic, 0, sizeof(pic));
        pic.per_frame_cfg = &pfc;
        obj->caps.func_mask = c.handle;
        uint64_t got[4], want[4];
        ASSERT_EQ(ZVIVS_IDS_Process_SetAlgMaskAccordingToFrameCfg(obj.get(), &pic, got), 0);
        ASSERT_EQ(ZVIVS_IDS_SetFuncMsk(obj.get(), c.effective, want), 0);
        EXPECT_EQ(0, memcmp(got, want, sizeof(got))) << c.frame << "/" << c.handle;
    }
}

// The host's log writer gets every line with its category and format, and what it answers is the
// line's result; switched off, a line has nowhere to go (-2).
struct HostLog {
    int calls = 0;
    int32_t answer = 0;
    int32_t category = -1;
    char line[64] = {};
    static int32_t write(void* user, int32_t category, const char* format, va_list args) {
        auto* self = static_cast<HostLog*>(user);
        ++self->calls;
        self->category = category;
        vsnprintf(self->line, sizeof(self->line), format, args);
        return self->answer;
    }
};

int32_t logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t rc = ZVIVS_IDS_LogWrite(2, 8, format, args);
    va_end(args);
    return rc;
}

TEST(IvsLog, ALineGoesToTheHostsWriterAndBringsBackItsAnswer) {
    ASSERT_EQ(ZVIVS_IDS_VdsInit(), 0);
    ivs_handle_t h;
    memset(&h, 0, sizeof(h));
    HostLog log;
    zvivs_cb_info_t cb{reinterpret_cast<void*>(&HostLog::write), &log};
    ASSERT_EQ(ZVIVS_IDS_RegLogWrite(&h.common, &cb), 0);
    for (int32_t answer : {0, 7, -3}) {
        log.answer = answer;
        log.calls = 0;
        EXPECT_EQ(logLine("line %d", answer), answer);
        EXPECT_EQ(log.calls, 1) << "one call, not retried";
        EXPECT_EQ(log.category, 8);
        EXPECT_EQ(std::string(log.line), "line " + std::to_string(answer));
    }
    cb.fn = nullptr;
    ASSERT_EQ(ZVIVS_IDS_RegLogWrite(&h.common, &cb), 0);
    log.calls = 0;
    EXPECT_EQ(logLine("after"), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(ZVIVS_IDS_VdsUnInit(), 0);
}

// A picture is taken only with both buffers, a size within 1..65536, a positive stride, a chroma
// stride of at most 65536, a start point within 0..256 on both axes and colour space 0, 12 or 15.
TEST(IvsFrameCheck, PicturesOutsideTheirBoundsAreRefused) {
    static uint8_t pixels[16];
    struct Case {
        const char* what;
        void (*edit)(zvivs_pic_v2_t&);
        int32_t want;
    } cases[] = {
        {"as it is", [](zvivs_pic_v2_t&) {}, 0},
        {"no first buffer", [](zvivs_pic_v2_t& p) { p.buffer_addr1.addr1 = nullptr; }, -2},
        {"no second buffer", [](zvivs_pic_v2_t& p) { p.buffer_addr2.addr1 = 0; }, -2},
        {"width and height 1", [](zvivs_pic_v2_t& p) { p.width = p.height = 1; }, 0},
        {"width 65536", [](zvivs_pic_v2_t& p) { p.width = 65536; }, 0},
        {"width 65537", [](zvivs_pic_v2_t& p) { p.width = 65537; }, ZVIVS_VDS_EPICSIZE},
        {"height 0", [](zvivs_pic_v2_t& p) { p.height = 0; }, ZVIVS_VDS_EPICSIZE},
        {"stride 0", [](zvivs_pic_v2_t& p) { p.stride = 0; }, ZVIVS_VDS_EPICSIZE},
        {"chroma stride 65537", [](zvivs_pic_v2_t& p) { p.uv_stride = 65537; }, ZVIVS_VDS_EPICSIZE},
        {"start 256, 256", [](zvivs_pic_v2_t& p) { p.start_x = p.start_y = 256; }, 0},
        {"start x 257", [](zvivs_pic_v2_t& p) { p.start_x = 257; }, ZVIVS_VDS_EPICSIZE},
        {"start y 257", [](zvivs_pic_v2_t& p) { p.start_y = 257; }, ZVIVS_VDS_EPICSIZE},
        {"start y -1", [](zvivs_pic_v2_t& p) { p.start_y = -1; }, ZVIVS_VDS_EPICSIZE},
        {"colour space 15", [](zvivs_pic_v2_t& p) { p.color_space = 15; }, 0},
        {"colour space 13", [](zvivs_pic_v2_t& p) { p.color_space = 13; }, ZVIVS_VDS_ECOLORSPACE},
    };
    EXPECT_EQ(ZVIVS_IDS_Process_CheckImageInfo(nullptr), -2);
    for (const Case& c : cases) {
        zvivs_pic_v2_t pic;
        memset(&pic, 0, sizeof(pic));
        pic.width = 320;
        pic.height = 180;
        pic.stride = pic.uv_stride = 320;
        pic.color_space = 12;
        pic.buffer_addr1.addr1 = pixels;
        pic.buffer_addr2.addr1 = reinterpret_cast<uintptr_t>(pixels);
        c.edit(pic);
        EXPECT_EQ(ZVIVS_IDS_Process_CheckImageInfo(&pic), c.want) << c.what;
    }
}

}  // namespace
