// The instance-segmentation model: the size filter, the test packages with disc prototypes end to
// end (instances, outlines, commands, limits, a non-square prototype with the elevator step) and
// the elevator step on finished results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/PolygonGeometry.h"
#include "plugins/common/zoo/YoloSeg.h"
#include "plugins/common/zoo/test/SegModelTest.h"
#include "plugins/common/zoo/test/ZooTest.h"
#include "shared/vds/zvivs_vds_api.h"

namespace {

using namespace zootest;

zvivs_rect_tag R(int a, int b, int c, int d) {
    return {{static_cast<int16_t>(a), static_cast<int16_t>(b)},
            {static_cast<int16_t>(c), static_cast<int16_t>(d)}};
}

zvivs_bbox_filter_s entry(int min_w, int max_w, int min_h = 0, int max_h = 1023, int disabled = 0) {
    zvivs_bbox_filter_s e{};
    e.min_width = min_w;
    e.max_width = max_w;
    e.min_height = min_h;
    e.max_height = max_h;
    e.disabled = disabled;
    return e;
}

TEST(Zoo_YoloSegFilter, sizeFilterTable) {
    struct Case {
        const char* what;
        std::vector<zvivs_bbox_filter_s> entries;
        zvivs_rect_tag rect;
        int pic_w, pic_h;
        bool filtered;
    };
    const zvivs_rect_tag w50 = R(100, 100, 149, 300);  // 50 wide in a 1024 picture
    const std::vector<Case> cases = {
        {"narrow object, width 100..1023", {entry(100, 1023)}, w50, 1024, 1024, true},
        {"second entry switched off",
         {entry(100, 1023), entry(0, 1023, 0, 1023, 1)},
         w50,
         1024,
         1024,
         true},
        {"second applied entry accepts",
         {entry(100, 1023), entry(0, 1023)},
         w50,
         1024,
         1024,
         false},
        {"only switched-off entries", {entry(100, 1023, 0, 1023, 7)}, w50, 1024, 1024, false},
        {"width on the bound", {entry(50, 1023)}, w50, 1024, 1024, false},
        {"too tall", {entry(0, 1023, 0, 100)}, w50, 1024, 1024, true},
        {"half-size picture doubles the units", {entry(60, 1023)}, w50, 512, 512, false},
        {"past the right edge counts to 1023",
         {entry(0, 30)},
         R(1000, 0, 2000, 10),
         1024,
         1024,
         false},
        {"units truncate: 999 of 1000 is 1022, width 1023",
         {entry(0, 1023)},
         R(0, 0, 999, 10),
         1000,
         1000,
         false},
        {"a right edge at the picture's width is cut to 1023",
         {entry(0, 24)},
         R(1000, 0, 1024, 10),
         1024,
         1024,
         false},
        {"too short", {entry(0, 1023, 100, 1023)}, R(100, 100, 300, 149), 1024, 1024, true},
        // 50 rows of a 1024-high picture are 50 units, whatever its width.
        {"heights in units of the picture's height",
         {entry(0, 1023, 40, 1023)},
         R(100, 100, 149, 149),
         2048,
         1024,
         false},
        {"no picture size", {entry(100, 1023)}, w50, 0, 0, false},
        {"no entries", {}, w50, 1024, 1024, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filtered,
                  yolo_seg_size_filtered(c.entries.data(), static_cast<int32_t>(c.entries.size()),
                                         c.rect, c.pic_w, c.pic_h))
            << c.what;
}

bool covers(const zvivs_alg_polygon_t& p, int x, int y);

double area(const zvivs_alg_polygon_t& p) {
    std::vector<balg_point16_t> v;
    for (uint32_t k = 0; k < p.point_num; ++k) v.push_back({p.points[k].x, p.points[k].y});
    return polygon_area(v);
}

class Zoo_YoloSegModel : public SegModelTest {};

TEST_F(Zoo_YoloSegModel, discPrototypesGiveOutlinedInstances) {
    balg_ox_model_t* m = load("yolo_seg");
    ASSERT_NE(nullptr, m);
    zvivs_alg_os_output_t out{};
    ASSERT_EQ(0, frame(m, &out)) << m_log.text();
    // The rows come layer by layer, cell by cell: C, B, A. C has no mask, B and A still take
    // instances 0 and 1.
    EXPECT_TRUE(m_log.has("rect 0, rect:[[80, 16],[112, 48]], bold_type:5")) << m_log.text();
    ASSERT_EQ(2, out.num_instances);
    const struct {
        int type, sub;
        float score;
        zvivs_rect_tag rect;
        double radius;
    } want[2] = {{5, 3, 0.85f, R(16, 80, 48, 112), 12.0}, {0, 0, 0.9f, R(40, 40, 88, 88), 20.0}};
    for (int i = 0; i < 2; ++i) {
        const zvivs_alg_os_instance_t& in = out.instances[i];
        EXPECT_EQ(want[i].type, in.bold_type) << i;
        EXPECT_EQ(want[i].sub, in.sub_type) << i;
        EXPECT_NEAR(want[i].score, in.score, 1e-3) << i;
        EXPECT_NEAR(want[i].rect.ul.x, in.rect.ul.x, 1) << i;
        EXPECT_NEAR(want[i].rect.lr.y, in.rect.lr.y, 1) << i;
        ASSERT_NE(nullptr, in.polygon);
        EXPECT_GE(in.polygon->point_num, 3u) << i;
        EXPECT_LE(in.polygon->point_num, 30u) << i;
        const double disc = M_PI * want[i].radius * want[i].radius;
        EXPECT_NEAR(disc, area(*in.polygon), 0.15 * disc) << i;
        for (uint32_t k = 0; k < in.polygon->point_num; ++k) {
            EXPECT_GE(in.polygon->points[k].x, in.rect.ul.x - 1) << i;
            EXPECT_LE(in.polygon->points[k].x, in.rect.lr.x + 1) << i;
            EXPECT_GE(in.polygon->points[k].y, in.rect.ul.y - 1) << i;
            EXPECT_LE(in.polygon->points[k].y, in.rect.lr.y + 1) << i;
        }
    }
    // Each model object has its own instance table.
    balg_ox_model_t* other = load("yolo_seg");
    ASSERT_NE(nullptr, other);
    zvivs_alg_os_output_t out2{};
    ASSERT_EQ(0, frame(other, &out2));
    EXPECT_NE(out.instances, out2.instances);
    // A second picture in one call is refused before anything is decoded.
    out.num_instances = 77;
    EXPECT_EQ(-15, m->alg->PostProcess(m->input, m->output, 2));
    EXPECT_EQ(77, out.num_instances);
    // The prototype size is that of the first frame.
    auto* seg = dynamic_cast<YoloSeg*>(m->alg);
    ASSERT_NE(nullptr, seg);
    m_log.clear();
    EXPECT_EQ(-2, seg->create_inner_img_first_frames(32, 32, 64, 64));
    EXPECT_TRUE(m_log.has("Feature images's size changed, ERROR!!!"));
    EXPECT_EQ(0, seg->create_inner_img_first_frames(64, 64, 128, 128));
}

TEST_F(Zoo_YoloSegModel, sizeFilterCommandAndTheCommandSet) {
    balg_ox_model_t* m = load("yolo_seg");
    ASSERT_NE(nullptr, m);
    // Width 300..1023 of 1024 keeps A (385 units) and drops B and C (257).
    std::vector<zvivs_bbox_filter_s> entries = {entry(300, 1023)};
    zvivs_rect_filter_s f{};
    f.bbox_filter = entries.data();
    f.num = 1;
    const struct {
        const char* what;
        int camera, num;
        bool null_entries;
        int instances;
    } steps[] = {{"other camera", 3, 1, false, 2},
                 {"this camera", 5, 1, false, 1},
                 {"eleven entries refused, filter kept", 5, 11, false, 1},
                 {"null entries refused, filter kept", 5, 1, true, 1},
                 {"every camera", -1, 1, false, 1},
                 {"no entries", 5, 0, true, 2}};
    for (const auto& s : steps) {
        f.camera_id = s.camera;
        f.num = s.num;
        f.bbox_filter = s.null_entries ? nullptr : entries.data();
        m_log.clear();
        EXPECT_EQ(0, m->alg->Control(ZVIVS_ALG_CMD_SET_SIZE_FILTER, &f)) << s.what;
        EXPECT_EQ(s.num > 10 || (s.null_entries && s.num > 0),
                  m_log.has("bbox_filter is NULL or num is invalid"))
            << s.what;
        zvivs_alg_os_output_t out{};
        ASSERT_EQ(0, frame(m, &out)) << s.what;
        EXPECT_EQ(s.instances, out.num_instances) << s.what;
        EXPECT_EQ(s.instances == 1, m_log.has("is size flitered")) << s.what;
    }
    EXPECT_EQ(0, m->alg->Control(ZVIVS_ALG_CMD_SET_SIZE_FILTER, nullptr));
    int32_t layers = 0;
    EXPECT_EQ(0, m->alg->Control(ZVOP_CMD_GET_MULTI_DET_NUM, &layers));
    EXPECT_EQ(1, layers);
    int32_t types[4] = {-9, -9, -9, -9};
    EXPECT_EQ(0, m->alg->Control(ZVOP_CMD_GET_OBJ_TYPE, types));
    EXPECT_EQ(0, types[0]);
    EXPECT_EQ(5, types[1]);
    EXPECT_EQ(-9, types[2]);
    balg_od_thresh_param_t thresh{};
    thresh.class_num = 42;
    EXPECT_EQ(0, m->alg->Control(ZVOP_CMD_GET_SRC_THRESH, &thresh));
    EXPECT_EQ(42, thresh.class_num);  // no model thresholds kept: nothing written
    EXPECT_EQ(-15, m->alg->Control(ZVOP_CMD_GET_OBJ_TYPE, nullptr));
    m_log.clear();
    EXPECT_EQ(0, m->alg->Control(4242, nullptr));
    EXPECT_TRUE(m_log.has("Control unsupport cmd(4242)"));
}

TEST_F(Zoo_YoloSegModel, modelWithoutMaskBlobsIsRefused) {
    balg_ox_param_t param{};
    param.plat_config.platform_type = 75;
    param.plat_config.device[1] = 1;
    param.batch_size = 1;
    balg_ox_models_t models;
    models.num = 1;
    testing::internal::CaptureStdout();
    EXPECT_NE(0, balg_ox_model_create(&models.p_model[0], modelPath("yolo_seg_nomask").c_str(),
                                      nntest::modelKey().c_str(), &param));
    balg_ox_models_destroy(&models);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(m_log.has("/param/masksc")) << m_log.text();
}

TEST_F(Zoo_YoloSegModel, anOutlineFlattenedToALineGivesNoInstance) {
    // In a picture four rows tall the smaller outline (B) lands on one row: its hull keeps two
    // points, and an object with a two-point outline is no instance. A keeps its place.
    balg_ox_model_t* m = load("yolo_seg");
    ASSERT_NE(nullptr, m);
    zvivs_alg_os_output_t out{};
    out.num_instances = 9;
    ASSERT_EQ(0, frame(m, &out, 128, 4)) << m_log.text();
    EXPECT_TRUE(m_log.has("Polygon is degenerate (all points collinear)")) << m_log.text();
    ASSERT_EQ(1, out.num_instances);
    EXPECT_EQ(0, out.instances[0].bold_type);
    EXPECT_EQ(0, out.instances[0].instanceId);
    EXPECT_GE(out.instances[0].polygon->point_num, 3u);
}

TEST_F(Zoo_YoloSegModel, moreObjectsThanTheTablesFailEveryFrame) {
    balg_ox_model_t* m = load("yolo_seg_201");
    ASSERT_NE(nullptr, m);
    for (int i = 0; i < 2; ++i) {
        zvivs_alg_os_output_t out{};
        m_log.clear();
        EXPECT_EQ(-1, frame(m, &out));
        EXPECT_TRUE(m_log.has("inner_tmp_obj is not enough: 201[200]")) << m_log.text();
    }
}

TEST_F(Zoo_YoloSegModel, twoHundredObjectsFitAndAMissingBusinessStepIsOff) {
    // 200 objects is what the tables hold; a model that names no business step runs none, so
    // both outlined objects stay separate instances.
    balg_ox_model_t* m = load("yolo_seg_200");
    ASSERT_NE(nullptr, m);
    for (int i = 0; i < 2; ++i) {
        zvivs_alg_os_output_t out{};
        m_log.clear();
        ASSERT_EQ(0, frame(m, &out)) << i << m_log.text();
        EXPECT_FALSE(m_log.has("inner_tmp_obj is not enough")) << i;
        ASSERT_EQ(2, out.num_instances) << i;
        EXPECT_EQ(5, out.instances[0].bold_type) << i;
        EXPECT_EQ(0, out.instances[1].bold_type) << i;
    }
}

TEST_F(Zoo_YoloSegModel, nonSquarePrototypesKeepEachOutline) {
    // 160 x 96 prototypes: each mask is read with its own rows and columns, so the outlines keep
    // the discs' size inside their rectangles on every frame.
    balg_ox_model_t* m = load("yolo_seg_wide_off");
    ASSERT_NE(nullptr, m);
    const double radius[2] = {12.0, 20.0};  // B, then A
    for (int f = 0; f < 2; ++f) {
        zvivs_alg_os_output_t out{};
        ASSERT_EQ(0, frame(m, &out)) << f << m_log.text();
        ASSERT_EQ(2, out.num_instances) << f;
        for (int i = 0; i < 2; ++i) {
            const zvivs_alg_os_instance_t& in = out.instances[i];
            const double disc = M_PI * radius[i] * radius[i];
            EXPECT_NEAR(disc, area(*in.polygon), 0.2 * disc) << f << " " << i;
            for (uint32_t k = 0; k < in.polygon->point_num; ++k) {
                EXPECT_GE(in.polygon->points[k].y, in.rect.ul.y - 1) << i;
                EXPECT_LE(in.polygon->points[k].y, in.rect.lr.y + 1) << i;
            }
        }
    }
}

// The prototype size of the first frame stays: a later size that differs in its width alone, or
// in its height alone, is refused.
TEST_F(Zoo_YoloSegModel, nonSquarePrototypesFixTheFeatureImageSize) {
    balg_ox_model_t* m = load("yolo_seg_wide_off");
    ASSERT_NE(nullptr, m);
    zvivs_alg_os_output_t out{};
    ASSERT_EQ(0, frame(m, &out)) << m_log.text();
    auto* seg = dynamic_cast<YoloSeg*>(m->alg);
    ASSERT_NE(nullptr, seg);
    const struct {
        int32_t w, h, result;
    } sizes[] = {{96, 96, -2}, {160, 160, -2}, {96, 160, -2}, {160, 96, 0}};
    for (const auto& c : sizes) {
        m_log.clear();
        EXPECT_EQ(c.result, seg->create_inner_img_first_frames(c.w, c.h, 2 * c.w, 2 * c.h))
            << c.w << "x" << c.h;
        EXPECT_EQ(c.result != 0, m_log.has("Feature images's size changed, ERROR!!!"))
            << c.w << "x" << c.h;
    }
    ASSERT_EQ(0, frame(m, &out)) << m_log.text();
    EXPECT_EQ(2, out.num_instances);
}

// A pre-processing that keeps the aspect ratio letterboxes a 256 x 128 picture into the 64 x 64
// input: the outline of A is mapped back with the bands taken off, a disc of radius 40 picture
// pixels that fills its rectangle, not a flattened one.
TEST_F(Zoo_YoloSegModel, keptAspectRatioMapsOutlinesBackWithoutTheBands) {
    balg_ox_model_t* m = load("yolo_seg_keep");
    ASSERT_NE(nullptr, m);
    zvivs_alg_os_output_t out{};
    ASSERT_EQ(0, frame(m, &out, 256, 128)) << m_log.text();
    const zvivs_alg_os_instance_t* a = nullptr;
    for (int i = 0; i < out.num_instances; ++i)
        if (out.instances[i].bold_type == 0) a = &out.instances[i];
    ASSERT_NE(nullptr, a);
    const double disc = M_PI * 40.0 * 40.0;
    EXPECT_NEAR(disc, area(*a->polygon), 0.15 * disc);
    int top = a->rect.lr.y, bottom = a->rect.ul.y;
    for (uint32_t k = 0; k < a->polygon->point_num; ++k) {
        const balg_point16_t p{a->polygon->points[k].x, a->polygon->points[k].y};
        EXPECT_GE(p.x, a->rect.ul.x - 1);
        EXPECT_LE(p.x, a->rect.lr.x + 1);
        EXPECT_GE(p.y, a->rect.ul.y - 1);
        EXPECT_LE(p.y, a->rect.lr.y + 1);
        top = std::min<int>(top, p.y);
        bottom = std::max<int>(bottom, p.y);
    }
    EXPECT_GE(bottom - top, 70) << "the outline spans the rectangle's height";
}

TEST_F(Zoo_YoloSegModel, anObjectOfALayerWithoutDetectBlobFailsTheFrame) {
    // "detect" names the first layer only: an object decoded on a later layer has no coefficient
    // column, and the frame fails at the first such object (layer 1 of one offset) instead of
    // reading past the offsets.
    balg_ox_model_t* m = load("yolo_seg_short");
    ASSERT_NE(nullptr, m);
    zvivs_alg_os_output_t out{};
    m_log.clear();
    EXPECT_EQ(-1, frame(m, &out));
    EXPECT_TRUE(m_log.has("obj: 1, layerId: 1 big than max, plaesa check it")) << m_log.text();
}

TEST_F(Zoo_YoloSegModel, nonSquarePrototypesWithTheElevatorStep) {
    balg_ox_model_t* m = load("yolo_seg_wide");
    ASSERT_NE(nullptr, m);
    for (int i = 0; i < 3; ++i) {
        zvivs_alg_os_output_t out{};
        ASSERT_EQ(0, frame(m, &out)) << i << m_log.text();
        ASSERT_EQ(1, out.num_instances) << i;
        const zvivs_alg_os_instance_t& door = out.instances[0];
        EXPECT_EQ(0, door.bold_type);
        EXPECT_NEAR(0.85f, door.score, 1e-3);  // instance 0's (B)
        // A rectangle, clipped where it leaves the picture.
        ASSERT_GE(door.polygon->point_num, 4u);
        ASSERT_LE(door.polygon->point_num, 8u);
        // The region holds both outlines: A round (64, 64), B round (32, 96).
        EXPECT_TRUE(covers(*door.polygon, 64, 64));
        EXPECT_TRUE(covers(*door.polygon, 32, 96));
        EXPECT_FALSE(covers(*door.polygon, 120, 8));
    }
}

zvivs_alg_polygon_t square(int x, int y, int s) {
    zvivs_alg_polygon_t p{};
    p.point_num = 4;
    p.points[0] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    p.points[1] = {static_cast<int16_t>(x + s), static_cast<int16_t>(y)};
    p.points[2] = {static_cast<int16_t>(x + s), static_cast<int16_t>(y + s)};
    p.points[3] = {static_cast<int16_t>(x), static_cast<int16_t>(y + s)};
    return p;
}

struct Result {
    explicit Result(const std::vector<std::pair<zvivs_alg_polygon_t, int>>& items)
        : polys(items.size()), inst(items.size()) {
        for (size_t i = 0; i < items.size(); ++i) {
            polys[i] = items[i].first;
            inst[i].polygon = &polys[i];
            inst[i].bold_type = items[i].second;
            inst[i].score = 0.5f + 0.1f * static_cast<float>(i);
            inst[i].rect = {{static_cast<int16_t>(i), 0}, {static_cast<int16_t>(i + 5), 5}};
            inst[i].sub_type = 7 + static_cast<int>(i);
        }
        out.instances = inst.data();
        out.num_instances = static_cast<int32_t>(items.size());
        pic.width = 100;
        pic.height = 100;
        in.pic_v2 = &pic;
    }
    std::vector<zvivs_alg_polygon_t> polys;
    std::vector<zvivs_alg_os_instance_t> inst;
    zvivs_alg_os_output_t out{};
    zvivs_pic_v2_t pic{};
    balg_ox_nnx_input_t in{};
};

// Inside or on the convex polygon, within a pixel.
bool covers(const zvivs_alg_polygon_t& p, int x, int y) {
    double sign = 0;
    for (uint32_t i = 0; i < p.point_num; ++i) {
        const auto& a = p.points[i];
        const auto& b = p.points[(i + 1) % p.point_num];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len == 0) continue;
        const double c = ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / len;
        if (std::fabs(c) <= 1.5) continue;
        if (sign == 0)
            sign = c;
        else if ((c > 0) != (sign > 0))
            return false;
    }
    return true;
}

TEST(Zoo_YoloSeg, elevatorStepFoldsInstancesIntoTheDoorRegion) {
    Result r({{square(10, 10, 10), 3}, {square(30, 10, 10), 0}, {square(10, 30, 10), 5}});
    const zvivs_alg_os_instance_t first = r.inst[0];
    ASSERT_EQ(0, elevator_segment_postprocess(&r.out, &r.in, BALG_OS_BUSINESS_ELEVATOR));
    ASSERT_EQ(1, r.out.num_instances);
    const zvivs_alg_os_instance_t& door = r.out.instances[0];
    EXPECT_EQ(0, door.bold_type);
    EXPECT_FLOAT_EQ(first.score, door.score);
    EXPECT_EQ(first.sub_type, door.sub_type);
    EXPECT_EQ(first.rect.lr.x, door.rect.lr.x);
    ASSERT_EQ(4u, door.polygon->point_num);
    for (const auto& sq : {square(10, 10, 10), square(30, 10, 10), square(10, 30, 10)})
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_TRUE(covers(*door.polygon, sq.points[k].x, sq.points[k].y));
    std::vector<balg_point16_t> v;
    for (uint32_t k = 0; k < 4; ++k)
        v.push_back({door.polygon->points[k].x, door.polygon->points[k].y});
    EXPECT_LE(polygon_area(v), 30.0 * 30.0 + 60.0);
}

TEST(Zoo_YoloSeg, elevatorStepWithoutRegionOrWithBadRecords) {
    Result none({{square(10, 10, 10), 3}, {square(30, 10, 10), 4}});
    EXPECT_EQ(0, elevator_segment_postprocess(&none.out, &none.in, 1));
    EXPECT_EQ(0, none.out.num_instances);
    Result empty({});
    EXPECT_EQ(0, elevator_segment_postprocess(&empty.out, &empty.in, 1));
    EXPECT_EQ(0, empty.out.num_instances);
    // A door instance without outline points is no region either.
    Result pointless({{square(10, 10, 10), 3}, {zvivs_alg_polygon_t{}, 0}});
    EXPECT_EQ(0, elevator_segment_postprocess(&pointless.out, &pointless.in, 1));
    EXPECT_EQ(0, pointless.out.num_instances);
    // A door instance left in the table past the count (an earlier frame's) is no region.
    Result stale({{square(10, 10, 10), 3}, {square(30, 10, 10), 4}, {square(10, 30, 10), 0}});
    stale.out.num_instances = 2;
    EXPECT_EQ(0, elevator_segment_postprocess(&stale.out, &stale.in, 1));
    EXPECT_EQ(0, stale.out.num_instances);
    EXPECT_EQ(-15, elevator_segment_postprocess(nullptr, &none.in, 1));
    Result many({{square(10, 10, 10), 0}});
    many.out.num_instances = BALG_OD_MAX_DETECT_NUM + 1;
    EXPECT_EQ(-15, elevator_segment_postprocess(&many.out, &many.in, 1));
    EXPECT_EQ(BALG_OD_MAX_DETECT_NUM + 1, many.out.num_instances);
}

}  // namespace
