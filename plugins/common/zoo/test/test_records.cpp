// Records, conversions, region settings, capability corrections, memory blocks and the detection
// utilities: pure functions, checked against the values their rules give.
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/DetUtils.h"
#include "plugins/common/zoo/ZooMem.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

class Zoo_Records : public ZooTest {};

zvivs_pic_t pictureV1() {
    zvivs_pic_t v1{};
    v1.image_info = {1920, 1080, 2048, 2, 12, 2048, 5, 77, 3, 4, 1234};
    v1.buffer_addr1 = {reinterpret_cast<void*>(0x1000), reinterpret_cast<void*>(0x2000),
                       reinterpret_cast<void*>(0x3000)};
    v1.buffer_addr2 = {0x4000, 0x5000, 0x6000};
    v1.timestamp_low = 11;
    v1.timestamp_high = 22;
    v1.priv = reinterpret_cast<int32_t*>(0x7000);
    return v1;
}

TEST_F(Zoo_Records, picturesKeepTheirSharedFieldsBothWays) {
    const zvivs_pic_t v1 = pictureV1();
    zvivs_pic_v2_t v2;
    std::memset(&v2, 0x5A, sizeof v2);
    v2.fps = 2500;
    v2.byte_size = 999;
    ASSERT_EQ(0, base_conver_picv1tov2(&v1, &v2, 1));
    EXPECT_EQ(v2.fps, 2500);  // not a shared field
    EXPECT_EQ(v2.byte_size, 999u);
    zvivs_pic_t back{};
    ASSERT_EQ(0, base_conver_picv2topicv1(&back, &v2, 1));
    EXPECT_EQ(0, std::memcmp(&back, &v1, sizeof v1));
    zvivs_od_input_v2_t in{};
    uint8_t area[BALG_OX_PIC_AREA];
    std::memset(area, 0x5A, sizeof area);
    in.pic_v2 = reinterpret_cast<zvivs_pic_v2_t*>(area);
    in.rect_num = 9;
    ASSERT_EQ(0, base_conver_picv1toodinputv2(&in, &v1, 1));
    EXPECT_EQ(in.rect_num, 0);
    EXPECT_EQ(in.tag, 128);
    EXPECT_EQ(in.pic_v2->byte_size, 536u);
    EXPECT_EQ(in.pic_v2->fps, 0);
    EXPECT_EQ(in.pic_v2->crop[2], 0);
    EXPECT_EQ(in.pic_v2->priv, nullptr);
    EXPECT_EQ(in.pic_v2->per_frame_cfg, nullptr);
    EXPECT_EQ(in.pic_v2->index, 1234u);
    EXPECT_EQ(in.pic_v2->pic_ext, v1.priv);
    // Checks, in order.
    EXPECT_EQ(-15, base_conver_picv1tov2(nullptr, &v2, 1));
    EXPECT_TRUE(m_log.has("base_conver_picv1tov2 image_v1 is null"));
    EXPECT_EQ(-15, base_conver_picv2topicv1(&back, &v2, 0));
    EXPECT_TRUE(m_log.has("base_conver_picv2topicv1 num<=0"));
}

TEST_F(Zoo_Records, frameResultsKeepAtMostTheObjectLimit) {
    std::vector<zvivs_od_object_t> objs(150);
    for (size_t i = 0; i < objs.size(); ++i) {
        objs[i] = {};
        objs[i].bold_type = static_cast<int32_t>(i);
        objs[i].confidence = 0.5f;
        objs[i].det_type = 2;
    }
    zvivs_od_output_v2_t out{};
    out.objects = objs.data();
    zvivs_od_result_v1_t res;
    struct Case {
        int32_t found, limit, kept;
    };
    for (const Case& c : {Case{120, 150, 100}, Case{120, 20, 20}, Case{150, 200, 100},
                          Case{150, 30, 30}, Case{5, 100, 5}}) {
        out.num = c.found;
        std::memset(&res, 0xAB, sizeof res);
        ASSERT_EQ(0, base_conver_outputv2toresult(&res, &out, 1, c.limit));
        EXPECT_EQ(res.num, c.kept);
        EXPECT_EQ(res.objects[c.kept - 1].bold_type, c.kept - 1);
        EXPECT_EQ(res.objects[c.kept - 1].det_type, 2);
        EXPECT_EQ(res.objects[c.kept - 1].zero, 0);
    }
}

TEST_F(Zoo_Records, createRecordsBecomeModelParameters) {
    auto rec = odRecord("/models", 8, 18, 7, 3, 4, 33, 900, true);
    rec->info.sensity = 60;
    rec->scene.subscene = 2;
    balg_ox_param_t p{};
    ASSERT_EQ(0, base_conver_alg_param_to_nnx(&rec->info, "od", &p));
    EXPECT_EQ(p.func_type, 8);
    EXPECT_EQ(p.sub_func_type, 18);
    EXPECT_EQ(p.scene_type, 7);
    EXPECT_EQ(p.sub_scene_type, 2);
    EXPECT_EQ(p.image_type, 1);  // picture kind 3: thermal
    EXPECT_EQ(p.channels, 4);
    EXPECT_EQ(p.channels_enable, 1);
    EXPECT_EQ(p.batch_size, 1);  // 33 is corrected
    EXPECT_EQ(p.plat_config.device[1], 1u);
    EXPECT_EQ(p.sensity, 60);
    EXPECT_EQ(p.max_obj_num, 900);
    EXPECT_STREQ(p.p_model_path, "/models");
    struct Case {
        int32_t max_det;
        bool valid;
        int32_t expect;
    };
    for (const Case& c :
         {Case{900, true, 900}, Case{900, false, 100}, Case{0, true, 100}, Case{0, false, 100},
          Case{800, false, 800}, Case{999999, true, 999999}, Case{1000000, true, 100}}) {
        auto r = odRecord("/m", 8, 1, 0, 1, 1, 4, c.max_det, c.valid);
        ASSERT_EQ(0, base_conver_alg_param_to_nnx(&r->info, "od", &p));
        EXPECT_EQ(p.max_obj_num, c.expect) << c.max_det << (c.valid ? " valid" : "");
    }
    // Other kinds.
    zvivs_alg_scene_info_t scene{};
    scene.imagelight = 2;
    zvivs_platform_config_t plat{};
    plat.device[1] = 32;
    zvivs_alg_oc_create_t oc{};
    oc.scene = &scene;
    oc.model_path = "/oc";
    oc.platform_config = &plat;
    ASSERT_EQ(0, base_conver_alg_param_to_nnx(&oc, "oc", &p));
    EXPECT_EQ(p.max_obj_num, 0);
    EXPECT_EQ(p.batch_size, 32);
    EXPECT_EQ(p.image_type, 2);
    EXPECT_EQ(p.channels, 1);
    EXPECT_EQ(p.channels_enable, 0);
    zvivs_alg_os_create_t os{};
    os.scene = &scene;
    os.model_path = "/os";
    os.platform_config_ptr = &plat;
    ASSERT_EQ(0, base_conver_alg_param_to_nnx(&os, "os", &p));
    EXPECT_EQ(p.max_obj_num, 100);
    zvivs_balg_clip_create_t clip{};
    clip.scene = &scene;
    clip.model_path = "/clip";
    clip.platform_config = &plat;
    clip.clip_mode = 3;
    ASSERT_EQ(0, base_conver_alg_param_to_nnx(&clip, "clip", &p));
    EXPECT_EQ(p.max_obj_num, 100);
    EXPECT_EQ(p.clip_mode, 3);
    for (const char* kind : {"odx", "Clip", ""}) {
        EXPECT_EQ(-1, base_conver_alg_param_to_nnx(&rec->info, kind, &p)) << kind;
    }
    EXPECT_TRUE(m_log.has("not support alg:Clip"));
    // Missing parts, and a path that does not fit.
    rec->info.scene = nullptr;
    EXPECT_EQ(-15, base_conver_alg_param_to_nnx(&rec->info, "od", &p));
    EXPECT_TRUE(m_log.has("base_conver_od_param_to_nnx pParam->scene is null"));
    rec->info.scene = &rec->scene;
    const std::string longPath(256, 'p');
    rec->info.weight_path = longPath.c_str();
    EXPECT_EQ(-15, base_conver_alg_param_to_nnx(&rec->info, "od", &p));
    const std::string fits(255, 'p');
    rec->info.weight_path = fits.c_str();
    EXPECT_EQ(0, base_conver_alg_param_to_nnx(&rec->info, "od", &p));
    EXPECT_EQ(std::string(p.p_model_path), fits);
}

TEST_F(Zoo_Records, capabilityCorrections) {
    for (int32_t b : {0, 33, -1}) EXPECT_EQ(1, base_cap_get_batch_size(b));
    EXPECT_EQ(32, base_cap_get_batch_size(32));
    EXPECT_EQ(1, base_cap_get_camera_num(129));
    EXPECT_EQ(128, base_cap_get_camera_num(128));
    EXPECT_TRUE(m_log.has("actual channels(=129) is invalid,has been changed as 1"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(100, max_od_num_check(0, 900));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("warnign pParam->max_det_num: 900"),
              std::string::npos);
}

TEST_F(Zoo_Records, publicTypesMapToAlgorithmTypes) {
    const int32_t table[][2] = {{1, 1},   {2, 2},   {65536, 65536}, {8, 4},   {17, 3},  {24, 14},
                                {27, 11}, {29, 17}, {30, 18},       {31, 19}, {34, 20}, {50, 36},
                                {63, 37}, {64, 38}, {83, 55},       {88, 72}, {3, 0},   {-1, 0}};
    for (const auto& row : table)
        EXPECT_EQ(base_conver_pubtype_to_algtype(row[0]), row[1]) << row[0];
    EXPECT_TRUE(m_log.has("src_type:3 unsupport"));
}

TEST_F(Zoo_Records, regionsOfTheConsoleAndOfTheRegionList) {
    struct Debug {
        int32_t mode;
        zvivs_rect_tag rect, expect;
        int32_t enable;
    };
    const Debug debug[] = {{1, {{256, 256}, {767, 767}}, {{480, 270}, {1438, 808}}, 1},
                           {2, {{10, 10}, {1920, 50}}, {{10, 10}, {1920, 50}}, 0},
                           {2, {{10, 10}, {1919, 50}}, {{10, 10}, {1919, 50}}, 1},
                           {2, {{10, 10}, {50, 1080}}, {{10, 10}, {50, 1080}}, 0},
                           {2, {{10, 10}, {50, 1079}}, {{10, 10}, {50, 1079}}, 1},
                           {2, {{50, 10}, {50, 20}}, {{50, 10}, {50, 20}}, 0},
                           {2, {{10, 20}, {50, 20}}, {{10, 20}, {50, 20}}, 0},
                           {2, {{-1, 10}, {50, 20}}, {{-1, 10}, {50, 20}}, 0},
                           {2, {{10, -1}, {50, 20}}, {{10, -1}, {50, 20}}, 0},
                           {0, {{1, 2}, {3, 4}}, {{9, 9}, {9, 9}}, 0},
                           {3, {{1, 2}, {3, 4}}, {{9, 9}, {9, 9}}, 0}};
    for (const Debug& d : debug) {
        balg_debug_roi_t roi{d.mode, d.rect};
        zvivs_rect_tag out{{9, 9}, {9, 9}};
        int32_t enable = -1;
        ASSERT_EQ(0, base_conver_debug_roi(&roi, 1920, 1080, &out, &enable));
        EXPECT_EQ(enable, d.enable) << "mode " << d.mode;
        EXPECT_EQ(0, std::memcmp(&out, &d.expect, sizeof out)) << "mode " << d.mode;
    }
    zvivs_rect_tag r3{{100, 100}, {400, 400}}, rAny{{0, 0}, {512, 512}};
    zvivs_od_roi_rect_t entries[2] = {};
    entries[0].rect = &r3;
    entries[0].camera_id = 3;
    entries[0].axis_type = 3;
    entries[1].rect = &rAny;
    entries[1].camera_id = -1;
    entries[1].axis_type = 1;
    zvivs_od_roi_rects_t list{entries, 2, 0};
    zvivs_rect_tag out;
    int32_t enable = 0;
    ASSERT_EQ(0, resert_roi_rect(&list, 1920, 1080, 5, &out, &enable));
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(out.lr.x, 960);  // the -1 entry, from the 0..1024 space
    EXPECT_EQ(out.lr.y, 540);
    ASSERT_EQ(0, resert_roi_rect(&list, 1920, 1080, 3, &out, &enable));
    EXPECT_EQ(out.ul.x, 100);  // camera 3's own entry, in pixels
    entries[0].axis_type = 2;
    ASSERT_EQ(0, resert_roi_rect(&list, 1920, 1080, 3, &out, &enable));
    EXPECT_EQ(out.lr.x, 400 * 1920 / 8192);
    entries[0].axis_type = 0;
    // In the 0..1024 space every corner value must lie below 1024.
    struct Corner {
        int16_t* at;
        const char* line;
    } corners[] = {
        {&r3.ul.x, "axis_type is default, but ulx not in [0, 1024]"},
        {&r3.ul.y, "axis_type is default, but uly not in [0, 1024]"},
        {&r3.lr.x, "axis_type is default, but lrx not in [0, 1024]"},
        {&r3.lr.y, "axis_type is default, but lry not in [0, 1024]"},
    };
    for (const Corner& c : corners) {
        SCOPED_TRACE(c.line);
        const int16_t was = *c.at;
        *c.at = 1024;
        EXPECT_EQ(-15, resert_roi_rect(&list, 1920, 1080, 3, &out, &enable));
        EXPECT_TRUE(m_log.has(c.line));
        *c.at = 1023;
        EXPECT_EQ(0, resert_roi_rect(&list, 1920, 1080, 3, &out, &enable));
        *c.at = 0;  // the lower edge of the space is inside it
        EXPECT_EQ(0, resert_roi_rect(&list, 1920, 1080, 3, &out, &enable));
        *c.at = was;
    }
    // Accepted corners are scaled from the 0..1024 space.
    ASSERT_EQ(0, resert_roi_rect(&list, 1920, 1080, 3, &out, &enable));
    EXPECT_EQ(out.lr.x, 400 * 1920 / 1024);
    EXPECT_EQ(out.lr.y, 400 * 1080 / 1024);
    EXPECT_EQ(enable, 1);
    // A pixel rectangle that leaves the picture is written but not enabled.
    entries[0].axis_type = 3;
    r3.lr.x = 1920;
    ASSERT_EQ(0, resert_roi_rect(&list, 1920, 1080, 3, &out, &enable));
    EXPECT_EQ(out.lr.x, 1920);
    EXPECT_EQ(enable, 0);
    r3.lr.x = 1024;
    entries[0].axis_type = 7;
    ASSERT_EQ(0, resert_roi_rect(&list, 1920, 1080, 3, &out, &enable));
    EXPECT_EQ(enable, 0);
    list.num = 0;
    ASSERT_EQ(0, resert_roi_rect(&list, 1920, 1080, 3, &out, &enable));
    EXPECT_EQ(enable, 0);
}

TEST_F(Zoo_Records, polygonsBoundTheirRectangle) {
    zvivs_alg_polygon_t poly{};
    zvivs_rect_tag r;
    poly.point_num = 2;
    poly.points[0] = {100, 100};
    poly.points[1] = {200, 200};
    ASSERT_EQ(0, polygon_to_rect1024(&poly, &r));
    EXPECT_EQ(r.ul.x, 0);
    EXPECT_EQ(r.lr.y, 1023);
    poly.point_num = 3;
    poly.points[0] = {-5, 10};
    poly.points[1] = {600, 1500};
    poly.points[2] = {300, 40};
    ASSERT_EQ(0, polygon_to_rect1024(&poly, &r));
    EXPECT_EQ(r.ul.x, 0);
    EXPECT_EQ(r.ul.y, 10);
    EXPECT_EQ(r.lr.x, 600);
    EXPECT_EQ(r.lr.y, 1023);
    poly.point_num = 31;  // more than the record holds
    EXPECT_EQ(-1, polygon_to_rect1024(&poly, &r));
    EXPECT_EQ(-1, polygon_to_rect1024(nullptr, &r));
}

TEST_F(Zoo_Records, outputsAreClearedByTheirKindWord) {
    zvivs_od_output_v2_t od[2];
    std::memset(od, 0x5A, sizeof od);
    balg_ox_nnx_output_t outs[2] = {};
    for (int i = 0; i < 2; ++i) {
        std::strcpy(outs[i].name, "od");
        outs[i].result = &od[i];
    }
    ASSERT_EQ(0, balg_ox::clear(outs, 2));
    for (const zvivs_od_output_v2_t& o : od) {
        EXPECT_EQ(o.tag, 128);
        EXPECT_EQ(o.num, 0);
        EXPECT_EQ(o.cleared[7], 0);
    }
    zvivs_alg_os_output_t os;
    std::memset(&os, 0x5A, sizeof os);
    std::strcpy(outs[0].name, "os");
    outs[0].result = &os;
    ASSERT_EQ(0, balg_ox::clear(outs, 1));
    EXPECT_EQ(os.num_instances, 0);
    std::strcpy(outs[0].name, "oc");
    EXPECT_EQ(-15, balg_ox::clear(outs, 1));
    EXPECT_TRUE(m_log.has("(iter != alg_name_map_out.end()) failed. please init name"));
    outs[0].name[0] = '\0';
    EXPECT_EQ(-15, balg_ox::clear(outs, 1));
    EXPECT_TRUE(m_log.has("(key_name.size() != 0) failed. please init name"));
}

TEST_F(Zoo_Records, blocksAreCarvedOn32ByteBoundariesAsTheirTwinsPlan) {
    std::vector<uint8_t> block(1 << 20);
    const uint64_t base = (reinterpret_cast<uintptr_t>(block.data()) + 31) & ~uint64_t(31);
    uint64_t running = base + 1, planned = base + 1;
    zvivs_od_input_v2_t* in = nullptr;
    ASSERT_EQ(0, base_mem_alloc_od_inputv2(&in, 3, 10, &running));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(in), base + 32);
    ASSERT_EQ(0, base_mem_cal_od_inputv2(3, 10, &planned));
    EXPECT_EQ(running, planned);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(in[i].pic_v2) % 32, 0u);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(in[i].rect),
                  reinterpret_cast<uint8_t*>(in[i].pic_v2) + 544);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(in[i].rect_flag),
                  reinterpret_cast<uint8_t*>(in[i].rect) + 80);
    }
    zvivs_od_output_v2_t* out = nullptr;
    ASSERT_EQ(0, base_mem_alloc_od_outputv2(&out, 2, 5, &running));
    ASSERT_EQ(0, base_mem_cal_od_outputv2(2, 5, &planned));
    EXPECT_EQ(running, planned);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(out[0].objects), reinterpret_cast<uint8_t*>(out) + 256);
    EXPECT_EQ(out[1].objects, out[0].objects + 5);
    // One object a frame still gets its room: 2 x 128 + 2 x 128 bytes, and 128 + 544 + 8 + 4 + 16.
    uint64_t one = base;
    ASSERT_EQ(0, base_mem_cal_od_outputv2(2, 1, &one));
    EXPECT_EQ(base + 512, one);
    one = base;
    ASSERT_EQ(0, base_mem_cal_od_inputv2(1, 1, &one));
    EXPECT_EQ(base + 700, one);
    // Classification areas.
    zvivs_alg_oc_create_t* oc = nullptr;
    ASSERT_EQ(0, base_mem_alloc_oc_create(&oc, &running));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(oc->platform_config),
              reinterpret_cast<uint8_t*>(oc) + 192);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(oc->model_path),
              reinterpret_cast<uint8_t*>(oc) + 320);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(oc->scene), reinterpret_cast<uint8_t*>(oc) + 576);
    EXPECT_EQ(running, reinterpret_cast<uintptr_t>(oc) + 832) << "the scene's 256 bytes end it";
    zvivs_alg_oc_wrapper_t* w = nullptr;
    EXPECT_EQ(-15, base_mem_alloc_oc_inputvx(&w, 0, &running));
    balg_oc_output_mem_t mem{0, 2, {64, 100}};
    ASSERT_EQ(0, base_mem_alloc_oc_outputvx(&w, &mem, 2, &running));
    auto* objs = static_cast<zvivs_alg_oc_output_obj_t*>(w->data);
    EXPECT_EQ(objs[1].feat_num, 2);
    EXPECT_EQ(objs[1].attr, nullptr);  // no attribute groups
    EXPECT_EQ(reinterpret_cast<uintptr_t>(objs[1].feat[1].data) % 32, 0u);
    EXPECT_LT(running, reinterpret_cast<uintptr_t>(block.data() + block.size()));
    // The use against the size.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, base_mem_check(base + 100, reinterpret_cast<void*>(base), "t", 100));
    EXPECT_EQ(-1, base_mem_check(base + 101, reinterpret_cast<void*>(base), "t", 100));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("[t]alloc memsize:100, use_memsize:101 ok!"), std::string::npos);
    EXPECT_TRUE(m_log.has("[t] out of memory use_memsize(101) > malloc(100)"));
}

// The size of the detection areas by frame count and objects per frame; the carving ends where
// its twin planned. No frames (or a negative count) take no room.
TEST_F(Zoo_Records, detectionAreasGrowWithFramesAndObjects) {
    std::vector<uint8_t> block(1 << 16);
    const uint64_t base = (reinterpret_cast<uintptr_t>(block.data()) + 31) & ~uint64_t(31);
    struct Case {
        int32_t count, objects;
        uint64_t outputBytes, inputBytes;
    } cases[] = {
        {1, 3, 128 + 3 * 128, 128 + 544 + 3 * 8 + 3 * 4 + 3 * 16},
        {2, 0, 2 * 128, 2 * 128 + 544 + 544},
        {0, 3, 0, 0},
        {-1, 3, 0, 0},
    };
    for (const Case& c : cases) {
        uint64_t planned = base, running = base;
        ASSERT_EQ(0, base_mem_cal_od_outputv2(c.count, c.objects, &planned));
        EXPECT_EQ(planned - base, c.outputBytes) << c.count << " x " << c.objects;
        zvivs_od_output_v2_t* out = nullptr;
        ASSERT_EQ(0, base_mem_alloc_od_outputv2(&out, c.count, c.objects, &running));
        EXPECT_EQ(running, planned) << c.count << " x " << c.objects;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(out), base);
        planned = running = base;
        ASSERT_EQ(0, base_mem_cal_od_inputv2(c.count, c.objects, &planned));
        EXPECT_EQ(planned - base, c.inputBytes) << c.count << " x " << c.objects;
        zvivs_od_input_v2_t* in = nullptr;
        ASSERT_EQ(0, base_mem_alloc_od_inputv2(&in, c.count, c.objects, &running));
        EXPECT_EQ(running, planned) << c.count << " x " << c.objects;
        if (c.count == 1) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(out[0].objects), base + 128);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(in[0].pic_v2), base + 128);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(in[0].rect32), base + 128 + 544 + 24 + 12);
        }
    }
}

// Each output object in turn gets its attribute records, its feature records and then each
// feature's data, every area on its own 32-byte boundary, directly after the previous one.
TEST_F(Zoo_Records, classificationOutputsAreCarvedObjectByObject) {
    std::vector<uint8_t> block(1 << 16);
    const uint64_t base = (reinterpret_cast<uintptr_t>(block.data()) + 31) & ~uint64_t(31);
    uint64_t running = base + 3;
    const balg_oc_output_mem_t mem{2, 2, {40, 64}};
    zvivs_alg_oc_wrapper_t* w = nullptr;
    ASSERT_EQ(0, base_mem_alloc_oc_outputvx(&w, &mem, 2, &running));
    const auto at = [base](const void* p) { return reinterpret_cast<uintptr_t>(p) - base; };
    EXPECT_EQ(at(w), 32u);
    EXPECT_EQ(at(w->data), 32u + 128) << "the objects right behind the wrapper";
    const auto* objs = static_cast<const zvivs_alg_oc_output_obj_t*>(w->data);
    // Objects end at 160 + 2 x 256 = 672; per object 2 x 512 attributes, 2 x 128 feature records,
    // then 40 bytes (rounded up to 64 by the next boundary) and 64 bytes of data.
    const uint64_t first = 672, perObject = 1024 + 256 + 64 + 64;
    for (int i = 0; i < 2; ++i) {
        const uint64_t o = first + i * perObject;
        EXPECT_EQ(objs[i].feat_num, 2) << i;
        EXPECT_EQ(at(objs[i].attr), o) << i;
        EXPECT_EQ(at(objs[i].feat), o + 1024) << i;
        EXPECT_EQ(at(objs[i].feat[0].data), o + 1280) << i;
        EXPECT_EQ(at(objs[i].feat[1].data), o + 1344) << i;
    }
    EXPECT_EQ(running - base, first + 2 * perObject) << "the last data area ends the carving";

    // Counts below 1 and missing places are refused before anything is carved.
    const uint64_t before = running;
    struct Refusal {
        const char* what;
        std::function<int32_t()> call;
        const char* text;
    } refusals[] = {
        {"outputs 0", [&] { return base_mem_alloc_oc_outputvx(&w, &mem, 0, &running); },
         "(max_obj_num > 0) failed. base_mem_alloc_oc_outputvx max_obj_num must >0"},
        {"inputs -2", [&] { return base_mem_alloc_oc_inputvx(&w, -2, &running); },
         "(max_obj_num > 0) failed. base_mem_alloc_oc_input max_obj_num must >0"},
        {"inputs without a place", [&] { return base_mem_alloc_oc_inputvx(nullptr, 1, &running); },
         nullptr},
        {"inputs without a pointer", [&] { return base_mem_alloc_oc_inputvx(&w, 1, nullptr); },
         nullptr},
        {"outputs without a memory record",
         [&] { return base_mem_alloc_oc_outputvx(&w, nullptr, 1, &running); }, nullptr},
        {"create without a place", [&] { return base_mem_alloc_oc_create(nullptr, &running); },
         nullptr},
        {"od inputs without a place",
         [&] { return base_mem_alloc_od_inputv2(nullptr, 1, 1, &running); }, nullptr},
        {"od outputs without a pointer",
         [&] { return base_mem_alloc_od_outputv2(nullptr, 1, 1, &running); }, nullptr},
    };
    for (const Refusal& r : refusals) {
        m_log.clear();
        EXPECT_EQ(-15, r.call()) << r.what;
        if (r.text) {
            EXPECT_TRUE(m_log.has(r.text)) << r.what << "\n" << m_log.text();
        }
        EXPECT_EQ(running, before) << r.what;
    }
}

TEST_F(Zoo_Records, blocksComeFromANamedMemoryHandle) {
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    EXPECT_EQ(nullptr, create_mem_handle_and_malloc(&h, nullptr, 64));
    void* block = create_mem_handle_and_malloc(&h, "zoo_test", 4096);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(block)[4095], 0);
    EXPECT_EQ(0, base_mem_destroy(h, block));
}

// A block that cannot be had leaves no handle behind for the caller to free; an input area is the
// wrapper, its input record and the object entries back to back; no framework handle is no work.
TEST_F(Zoo_Records, failedBlocksInputAreasAndNoFrameworkHandle) {
    auto* stale = reinterpret_cast<ZVIVS_SDK_Utils_MemHndl>(uintptr_t(0x1000));
    ZVIVS_SDK_Utils_MemHndl h = stale;
    EXPECT_EQ(nullptr, create_mem_handle_and_malloc(&h, "zoo_test", 0));
    EXPECT_EQ(h, nullptr) << "the handle is deleted and cleared";
    EXPECT_TRUE(m_log.has("ZVIVS_SDK_Utils_Mem_CallocCpu malloc fail"));

    std::vector<uint8_t> block(1 << 14);
    const uint64_t base = (reinterpret_cast<uintptr_t>(block.data()) + 31) & ~uint64_t(31);
    uint64_t running = base + 5;
    zvivs_alg_oc_wrapper_t* w = nullptr;
    ASSERT_EQ(0, base_mem_alloc_oc_inputvx(&w, 3, &running));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w), base + 32);
    auto* in = static_cast<zvivs_alg_oc_input_t*>(w->data);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(in), base + 32 + 128);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(in->obj), base + 32 + 256);
    EXPECT_EQ(running, base + 32 + 256 + 3 * 224) << "three entries of 224 bytes end it";

    EXPECT_EQ(0, base_mem_alg_utils_destory(nullptr));

    // Only the layers the record counts get data areas, whatever sizes follow in the record.
    running = base;
    const balg_oc_output_mem_t oneLayer{0, 1, {40, 64}};
    ASSERT_EQ(0, base_mem_alloc_oc_outputvx(&w, &oneLayer, 1, &running));
    EXPECT_EQ(running - base, 128u + 256 + 128 + 40) << "one feature record and its 40 bytes";
}

// ---- detection utilities ----

zvivs_rect_tag R(int a, int b, int c, int d) {
    return {{static_cast<int16_t>(a), static_cast<int16_t>(b)},
            {static_cast<int16_t>(c), static_cast<int16_t>(d)}};
}

TEST_F(Zoo_Records, rectangleAreasAndOverlaps) {
    zvivs_rect_tag r = R(10, 10, 10, 20);
    EXPECT_EQ(utils_zvivs_rect_area(&r), 0);
    r = R(20, 10, 10, 20);
    EXPECT_EQ(utils_zvivs_rect_area(&r), -15);
    EXPECT_TRUE(m_log.has("utils_zvivs_rect_area rect not correct"));
    const zvivs_rect_tag a = R(0, 0, 10, 10), b = R(10, 0, 20, 10), big = R(0, 0, 20, 20);
    for (uint32_t mode = 0; mode <= 6; ++mode)
        EXPECT_EQ(utils_rect_overlap_ratio(&a, &b, mode), 0.0f) << mode;
    EXPECT_FLOAT_EQ(utils_rect_overlap_ratio(&big, &a, 0), 0.25f);
    EXPECT_FLOAT_EQ(utils_rect_overlap_ratio(&big, &a, 1), 0.25f);
    EXPECT_FLOAT_EQ(utils_rect_overlap_ratio(&big, &a, 2), 1.0f);
    EXPECT_FLOAT_EQ(utils_rect_overlap_ratio(&big, &a, 3), 1.0f);
    EXPECT_FLOAT_EQ(utils_rect_overlap_ratio(&big, &a, 4), 0.25f);
    EXPECT_FLOAT_EQ(utils_rect_overlap_ratio(&big, &a, 5), 0.25f);
    EXPECT_FLOAT_EQ(utils_rect_overlap_ratio(&a, &big, 5), 0.0f);
    EXPECT_FLOAT_EQ(utils_rect_overlap_ratio(&big, &a, 9), 0.0f);
}

TEST_F(Zoo_Records, rectanglesGrowAboutTheirCentreInsideThePicture) {
    zvivs_rect_tag src = R(10, 10, 19, 19), dst{};
    ASSERT_EQ(0, utils_pad_rect(1, 2.0f, 2.0f, &src, &dst, 100, 100));
    EXPECT_EQ(0, std::memcmp(&dst, &(const zvivs_rect_tag&)R(5, 5, 24, 24), sizeof dst));
    src = R(0, 0, 9, 9);
    ASSERT_EQ(0, utils_pad_rect(1, 2.0f, 2.0f, &src, &src, 100, 100));
    EXPECT_EQ(0, std::memcmp(&src, &(const zvivs_rect_tag&)R(0, 0, 14, 14), sizeof src));
    src = R(90, 90, 99, 99);
    ASSERT_EQ(0, utils_pad_rect(1, 3.0f, 3.0f, &src, &dst, 100, 100));
    EXPECT_EQ(dst.lr.x, 99);
    ASSERT_EQ(0, utils_pad_rect(0, 3.0f, 3.0f, &src, &dst, 100, 100));
    EXPECT_EQ(0, std::memcmp(&dst, &src, sizeof dst));
    dst = R(1, 1, 1, 1);
    ASSERT_EQ(0, utils_pad_rect(4, 3.0f, 3.0f, &src, &dst, 100, 100));
    EXPECT_EQ(dst.lr.x, 1);
    EXPECT_TRUE(m_log.has("not support mode(4)"));
    EXPECT_EQ(-15, utils_pad_rect(1, 1.0f, 1.0f, nullptr, &dst, 100, 100));
}

zvivs_od_object_t obj(int type, zvivs_rect_tag r) {
    zvivs_od_object_t o{};
    o.bold_type = type;
    o.rect = r;
    return o;
}

// An area is refused as soon as a corner passes the other by one pixel on either axis; boxes a
// pixel apart share nothing; two objects are already a list to merge.
TEST_F(Zoo_Records, areasOneOffTheEdgeAndTheSmallestMerge) {
    struct Case {
        zvivs_rect_tag r;
        int32_t area;
        const char* line;
    } const cases[] = {
        {R(10, 10, 10, 10), 0, nullptr},
        {R(11, 10, 10, 20), -15, "(rect->lr.x >= rect->ul.x) failed"},
        {R(10, 11, 20, 10), -15, "(rect->lr.y >= rect->ul.y) failed"},
    };
    for (const Case& c : cases) {
        m_log.clear();
        EXPECT_EQ(utils_zvivs_rect_area(&c.r), c.area) << c.r.ul.x << "," << c.r.ul.y;
        if (c.line) {
            EXPECT_TRUE(m_log.has(c.line)) << c.line;
        }
    }
    const zvivs_rect_tag a = R(0, 0, 10, 10), apart = R(11, 0, 20, 10), below = R(0, 11, 10, 20);
    for (uint32_t mode = 0; mode <= 5; ++mode) {
        EXPECT_EQ(utils_rect_overlap_ratio(&a, &apart, mode), 0.0f) << mode;
        EXPECT_EQ(utils_rect_overlap_ratio(&a, &below, mode), 0.0f) << mode;
    }
    // A box of a single pixel still has an area to measure by.
    const zvivs_rect_tag pixel = R(3, 3, 4, 4);
    EXPECT_FLOAT_EQ(utils_rect_overlap_ratio(&pixel, &a, 1), 1.0f);
    EXPECT_FLOAT_EQ(utils_rect_overlap_ratio(&a, &pixel, 2), 1.0f);
    std::vector<zvivs_od_object_t> two = {obj(3, R(0, 0, 10, 10)), obj(1, R(1, 1, 9, 9))};
    zvivs_od_output_v2_t out{};
    out.objects = two.data();
    out.num = 2;
    const balg_merge_info_t info{3, 1, 5, 0.4f};
    ASSERT_EQ(0, utils_merge_two_object(&out, &info));
    EXPECT_EQ(out.num, 1);
    EXPECT_EQ(two[0].bold_type, 3);
}

TEST_F(Zoo_Records, objectsOfOneTypeInsideAnotherAreMergedAway) {
    std::vector<zvivs_od_object_t> objs = {obj(3, R(0, 0, 10, 10)), obj(1, R(2, 2, 8, 8)),
                                           obj(1, R(1, 1, 9, 9)), obj(2, R(0, 0, 10, 10))};
    zvivs_od_output_v2_t out{};
    out.objects = objs.data();
    out.num = 4;
    const balg_merge_info_t info{3, 1, 5, 0.4f};
    ASSERT_EQ(0, utils_merge_two_object(&out, &info));
    ASSERT_EQ(out.num, 3);
    EXPECT_EQ(objs[1].rect.ul.x, 2);  // 0.36 stays, 0.64 goes
    EXPECT_EQ(objs[2].bold_type, 2);
    EXPECT_TRUE(m_log.has("before merge obj num:4, after merge obj num:3"));
    std::vector<zvivs_od_object_t> many(801, obj(1, R(0, 0, 1, 1)));
    out.objects = many.data();
    out.num = 801;
    EXPECT_EQ(-15, utils_merge_two_object(&out, &info));
    EXPECT_EQ(out.num, 801);
}

TEST_F(Zoo_Records, theBestClassOfAStridedScoreArray) {
    const float one[] = {0.1f, 0.7f, 0.7f};
    float dst[16];
    balg_cls_size_t size{0, 1, 1, 3};
    EXPECT_EQ(1, utils_get_max_cls_with_stride(one, &size, dst, 3));
    const float rows[] = {0.1f, 0.2f, 9.0f, 0.3f, 0.9f, 9.0f};  // two rows of 2 scores, stride 3
    balg_cls_size_t two{0, 1, 2, 2};
    EXPECT_EQ(3, utils_get_max_cls_with_stride(rows, &two, dst, 3));
    EXPECT_FLOAT_EQ(dst[2], 0.3f);
    EXPECT_EQ(-1, utils_get_max_cls_with_stride(nullptr, &two, dst, 3));
}

TEST_F(Zoo_Records, overlapRatiosOfUnequalRectanglesByMode) {
    // a has area 100, b area 200, they share 50; the zero-width rectangle meets a but has no area.
    const zvivs_rect_tag a = R(0, 0, 10, 10), b = R(5, 0, 25, 10), line = R(5, 0, 5, 10);
    struct Case {
        const zvivs_rect_tag *first, *second;
        uint32_t mode;
        float ratio;
    } const cases[] = {
        {&a, &b, 0, 0.2f},  {&a, &b, 1, 0.5f},  {&a, &b, 2, 0.25f},   {&a, &b, 3, 0.5f},
        {&a, &b, 4, 0.25f}, {&a, &b, 5, 0.0f},  {&b, &a, 1, 0.25f},   {&b, &a, 2, 0.5f},
        {&b, &a, 3, 0.5f},  {&b, &a, 4, 0.25f}, {&a, &line, 2, 0.0f}, {&line, &a, 1, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(utils_rect_overlap_ratio(c.first, c.second, c.mode), c.ratio)
            << "mode " << c.mode << (c.first == &a ? " a first" : " a second");
    EXPECT_EQ(utils_rect_overlap_ratio(nullptr, &a, 0), 0.0f);
    EXPECT_EQ(utils_rect_overlap_ratio(&a, nullptr, 0), 0.0f);
}

TEST_F(Zoo_Records, rectangleScalingByCase) {
    struct Case {
        zvivs_rect_tag src;
        float rw, rh;
        int32_t W, H;
        zvivs_rect_tag want;
    } const cases[] = {
        {R(10, 10, 19, 19), 1.0f, 3.0f, 100, 100, R(10, 0, 19, 29)},   // each scale on its own axis
        {R(10, 10, 19, 19), 1.5f, 1.5f, 100, 100, R(7, 7, 21, 21)},    // halves truncate
        {R(90, 90, 99, 99), 3.0f, 3.0f, 100, 100, R(80, 80, 99, 99)},  // both far edges held in
        {R(40, 10, 49, 19), 2.0f, 2.0f, 50, 20, R(35, 5, 49, 19)},     // width and height apart
        {R(90, 0, 99, 9), 1.25f, 1.0f, 100, 100, R(88, 0, 99, 9)},     // exactly W becomes W - 1
        {R(0, 90, 9, 99), 1.0f, 1.25f, 100, 100, R(0, 88, 9, 99)},     // exactly H becomes H - 1
        {R(0, 0, 9, 9), 1.0f, 1.3f, 100, 100, R(0, 0, 9, 10)},         // a top of -1 becomes 0
        {R(0, 0, 9, 9), 1.3f, 1.0f, 100, 100, R(0, 0, 10, 9)},         // a left of -1 becomes 0
        {R(10, 10, 19, 19), 0.0f, 0.0f, 100, 100, R(10, 10, 19, 19)},  // inverted: source kept
        {R(10, 10, 19, 19), 0.1f, 0.1f, 100, 100, R(14, 14, 14, 14)},  // no area: still scaled
    };
    for (const Case& c : cases) {
        zvivs_rect_tag dst = R(-1, -1, -1, -1);
        ASSERT_EQ(0, utils_pad_rect(1, c.rw, c.rh, &c.src, &dst, c.W, c.H));
        EXPECT_EQ(std::vector<int>({dst.ul.x, dst.ul.y, dst.lr.x, dst.lr.y}),
                  std::vector<int>({c.want.ul.x, c.want.ul.y, c.want.lr.x, c.want.lr.y}))
            << c.src.ul.x << "," << c.src.ul.y << " scales " << c.rw << " x " << c.rh;
    }
    EXPECT_TRUE(m_log.has("utils_zvivs_rect_area rect not correct"));  // the inverted case
    zvivs_rect_tag dst{};
    const zvivs_rect_tag src = R(1, 2, 3, 4);
    EXPECT_EQ(-15, utils_pad_rect(1, 1.0f, 1.0f, &src, nullptr, 100, 100));
    EXPECT_TRUE(m_log.has("(dst != NULL) failed. dst rect is null error"));
    EXPECT_EQ(-15, utils_pad_rect(0, 1.0f, 1.0f, nullptr, &dst, 100, 100));
    EXPECT_TRUE(m_log.has("(src != NULL) failed. src rect is null error"));
}

TEST_F(Zoo_Records, anObjectCopyCarriesItsTailButNotTheSpareAfterIt) {
    zvivs_od_object_t src, dst;
    std::memset(&src, 0xAB, sizeof src);
    std::memset(&dst, 0x11, sizeof dst);
    ASSERT_EQ(0, balg_utils_copy_obj_info_v2(&dst, &src));
    const auto* d = reinterpret_cast<const uint8_t*>(&dst);
    const size_t end = offsetof(zvivs_od_object_t, tail) + sizeof dst.tail;
    ASSERT_EQ(end, 92u);
    for (size_t i = offsetof(zvivs_od_object_t, rect); i < sizeof dst; ++i)
        ASSERT_EQ(d[i], i < end ? 0xAB : 0x11) << "byte " << i;
}

zvivs_od_object_t tagged(int type, zvivs_rect_tag r, int id) {
    zvivs_od_object_t o = obj(type, r);
    o.index = id;
    o.tail[15] = static_cast<uint8_t>(id);
    return o;
}

TEST_F(Zoo_Records, typeBObjectsLyingOnATypeAObjectAreFlaggedEitherOrder) {
    // Mode 2 measures the share of the type-B box: the type-A box is always the first argument.
    const int A = 3, B = 65536;
    std::vector<zvivs_od_object_t> objs = {
        tagged(B, R(0, 0, 10, 10), 0),    // before its A and wholly on it: flagged
        tagged(A, R(0, 0, 20, 20), 1),    //
        tagged(B, R(10, 10, 30, 30), 2),  // a quarter on it: stays
        tagged(7, R(0, 0, 10, 10), 3),    // another type: never compared
        tagged(B, R(0, 0, 10, 10), 4),    // after its A, the last one: flagged
    };
    zvivs_od_output_v2_t out{};
    out.objects = objs.data();
    out.num = 5;
    int32_t flags[BALG_OD_MAX_DETECT_NUM] = {};
    flags[3] = 1;  // set before: flags are only ever set
    const balg_merge_info_t info{A, B, 2, 0.9f}, exact{A, B, 2, 1.0f};
    ASSERT_EQ(0, utils_merge_object_match_flag(&out, &exact, flags));
    EXPECT_EQ(std::vector<int32_t>(flags, flags + 5), std::vector<int32_t>({0, 0, 0, 1, 0}))
        << "a ratio equal to the threshold does not flag";
    ASSERT_EQ(0, utils_merge_object_match_flag(&out, &info, flags));
    EXPECT_EQ(std::vector<int32_t>(flags, flags + 5), std::vector<int32_t>({1, 0, 0, 1, 1}));
    out.num = 1;
    int32_t one[BALG_OD_MAX_DETECT_NUM] = {};
    ASSERT_EQ(0, utils_merge_object_match_flag(&out, &info, one));
    EXPECT_EQ(one[0], 0);

    out.num = 5;
    ASSERT_EQ(0, utils_merge_two_object(&out, &info));
    ASSERT_EQ(out.num, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(objs[i].index, std::vector<int>({1, 2, 3})[i]) << i;
        EXPECT_EQ(objs[i].tail[15], objs[i].index) << "the tail moves with its object";
    }
}

TEST_F(Zoo_Records, mergeRefusesBadListsAndTakesAFullOne) {
    const balg_merge_info_t info{3, 1, 5, 0.4f};
    EXPECT_EQ(-15, utils_merge_two_object(nullptr, &info));
    EXPECT_TRUE(m_log.has("(output != NULL) failed. person_motor_merge output is null"));
    std::vector<zvivs_od_object_t> full(801, obj(2, R(0, 0, 1, 1)));
    zvivs_od_output_v2_t out{};
    out.objects = full.data();
    out.num = 801;
    EXPECT_EQ(-15, utils_merge_two_object(&out, &info));
    EXPECT_TRUE(
        m_log.has("(output->num <= BALG_OD_MAX_DETECT_NUM) failed. person_motor_merge "
                  "detect num is more than BALG_OD_MAX_DETECT_NUM"));
    full[799] = obj(1, R(1, 1, 9, 9));  // the last of 800, inside the non-motor box before it
    full[798] = obj(3, R(0, 0, 10, 10));
    out.num = BALG_OD_MAX_DETECT_NUM;
    ASSERT_EQ(0, utils_merge_two_object(&out, &info));
    EXPECT_EQ(out.num, BALG_OD_MAX_DETECT_NUM - 1);
    EXPECT_EQ(-15, utils_merge_two_object(&out, nullptr));
    EXPECT_TRUE(m_log.has(
        "utils_merge_object_match_flag(output, merge_info, match_flag) return error! code:-15"));
    EXPECT_EQ(out.num, BALG_OD_MAX_DETECT_NUM - 1);
}

TEST_F(Zoo_Records, theBestScoreAcrossBlocksAndRows) {
    // Two blocks of two rows of two scores, rows 3 floats apart: block 1 starts at float 6.
    const float src[] = {0.1f, 0.2f, 8.0f, 0.3f, 0.4f, 8.0f, 0.5f, 0.6f, 8.0f, 0.9f, 0.7f, 8.0f};
    float dst[16];
    const balg_cls_size_t size{0, 2, 2, 2};
    EXPECT_EQ(6, utils_get_max_cls_with_stride(src, &size, dst, 3));
    EXPECT_EQ(std::vector<float>(dst, dst + 8),
              std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.9f, 0.7f}));
    // Counts below 1 count as 1: one score only, although a larger one lies beyond it each way.
    const float lone[] = {0.5f, 0.9f, 0.9f, 0.9f, 0.9f};
    for (const balg_cls_size_t& low :
         {balg_cls_size_t{5, 0, 0, 0}, balg_cls_size_t{5, -1, -1, -1}}) {
        dst[0] = -1.0f;
        EXPECT_EQ(0, utils_get_max_cls_with_stride(lone, &low, dst, 3));
        EXPECT_EQ(dst[0], 0.5f);
    }
    EXPECT_EQ(-1, utils_get_max_cls_with_stride(src, nullptr, dst, 3));
    EXPECT_EQ(-1, utils_get_max_cls_with_stride(src, &size, nullptr, 3));
    EXPECT_TRUE(m_log.has("utils_get_max_cls_with_stride error!"));
}

TEST_F(Zoo_Records, timeTextAndVersionText) {
    const std::string t = get_time_string();
    EXPECT_EQ(t.size(), std::string("2024-01-01 00:00:00.000.000").size());
    testing::internal::CaptureStdout();
    const char* v1 = balg_ox_version_text();
    const char* v2 = balg_ox_version_text();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(v1, v2);
    EXPECT_NE(std::string(v1).find("balg_ox"), std::string::npos);
    EXPECT_NE(std::string(v1).find("1.0.0"), std::string::npos);
    EXPECT_NE(out.find("************BALG_OX_VERSION**************"), std::string::npos);
}

}  // namespace
