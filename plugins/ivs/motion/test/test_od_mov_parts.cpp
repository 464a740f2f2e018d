// Parts of object merging on their own: the utility routines, the fusion handle's conversions and
// measures, the feature-layer reader and the trajectory measures.
#include <algorithm>
#include <climits>
#include <functional>

#include "plugins/ivs/motion/src/od_mov_thermal.h"
#include "plugins/ivs/motion/test/od_mov_test_util.h"

namespace kvmotion::test {
namespace {

TEST(OdMovUtils, ArgmaxQueueAndRing) {
    const float v[5] = {1.0f, 3.0f, 2.0f, 3.0f, 0.5f};
    int32_t idx = -1;
    od_mov_argmax(v, 5, &idx);
    EXPECT_EQ(idx, 1);
    od_mov_argmax(v, 1, &idx);
    EXPECT_EQ(idx, 0);

    search_obj_queue_t q;
    search_obj_queue_init(&q);
    EXPECT_EQ(q.valid, -1);
    EXPECT_EQ(q.best, nullptr);
    search_obj_node_t nodes[3] = {};
    for (auto& n : nodes) search_obj_queue_push(&q, &n);
    EXPECT_EQ(q.count, 3);
    EXPECT_EQ(q.head, &nodes[0]);
    EXPECT_EQ(nodes[0].next, &nodes[1]);
    EXPECT_EQ(nodes[1].next, &nodes[2]);
    EXPECT_EQ(q.tail, &nodes[2]);

    // A ring of 10 keeps the newest 9; one pushed a few times holds them from its first slot on.
    struct Case {
        int32_t pushes;
        std::vector<int32_t> held;
    } rings[] = {{25, {16, 17, 18, 19, 20, 21, 22, 23, 24}}, {3, {0, 1, 2}}, {0, {}}};
    for (const Case& c : rings) {
        int32_t slots[10];
        std::fill(std::begin(slots), std::end(slots), -7);
        od_mov_ring_t ring;
        od_mov_ring_init(&ring, 10, sizeof(int32_t), slots);
        for (int32_t i = 0; i < c.pushes; ++i) od_mov_ring_push(&ring, &i);
        std::vector<int32_t> held;
        for (int32_t r = ring.read; r != ring.write; r = (r + 1) % 10) held.push_back(slots[r]);
        EXPECT_EQ(held, c.held) << c.pushes;
    }
}

TEST(OdMovUtils, LogitSigmoidAndCounts) {
    EXPECT_FLOAT_EQ(od_mov_sigmoid_or_logit(1, 0.0f), -1000000.0f);
    EXPECT_FLOAT_EQ(od_mov_sigmoid_or_logit(1, 1.0f), 1000000.0f);
    EXPECT_NEAR(od_mov_sigmoid_or_logit(1, 0.5f), 0.0f, 1e-6f);
    EXPECT_NEAR(od_mov_sigmoid_or_logit(0, 0.0f), 0.5f, 1e-6f);
    std::vector<uint8_t> mask(10 * 8, 0);
    for (int y = 0; y < 8; ++y) mask[y * 10 + 9] = 1;
    {
        LogCapture log;
        EXPECT_EQ(od_mov_count_fg_in_rect(mask.data(), 10, 8, 5, 0, 10, 8), 8);
        EXPECT_EQ(od_mov_count_fg_in_rect(mask.data(), 10, 8, 5, 0, 11, 8), -1);
        EXPECT_TRUE(log.has("[od_mov]  coords is error"));
        EXPECT_EQ(od_mov_count_fg_in_rect(mask.data(), 10, 8, 5, 3, 10, 3), 0);
    }
    const od_rect_t box{0, 0, 20, 16};
    EXPECT_FLOAT_EQ(od_mov_fg_ratio(box, 20, 16, mask.data(), 10, 8), 0.1f);
    // A one-pixel box on the foreground is all foreground; a box without area has ratio 0.
    EXPECT_FLOAT_EQ(od_mov_fg_ratio(od_rect_t{9, 2, 10, 3}, 10, 8, mask.data(), 10, 8), 1.0f);
    EXPECT_FLOAT_EQ(od_mov_fg_ratio(od_rect_t{9, 2, 9, 6}, 10, 8, mask.data(), 10, 8), 0.0f);
    std::vector<uint8_t> m2 = mask;
    od_mov_clear_rects_in_mask(&box, 1, 20, 16, m2.data(), 10, 8);
    for (uint8_t b : m2) EXPECT_EQ(b, 0);
}

TEST(OdMovUtils, OverlapModes) {
    const od_rect_t a{0, 0, 10, 10}, b{5, 0, 25, 10}, flat{0, 0, 10, 0}, thin{3, 0, 3, 10},
        apart{20, 0, 30, 10}, below{0, 12, 10, 20};
    EXPECT_EQ(od_mov_rect_overlap_1024(a, b, 1), 512);  // 50 of 100
    EXPECT_EQ(od_mov_rect_overlap_1024(a, b, 2), 50 * 1024 / 250);
    EXPECT_EQ(od_mov_rect_overlap_1024(a, b, 3), 50 * 1024 / 200);
    EXPECT_EQ(od_mov_rect_overlap_1024(a, b, 0), 50 * 1024 / 200);
    for (int mode = 0; mode < 4; ++mode) {
        EXPECT_EQ(od_mov_rect_overlap_1024(a, flat, mode), 0);
        EXPECT_EQ(od_mov_rect_overlap_1024(thin, a, mode), 0);
        EXPECT_EQ(od_mov_rect_overlap_1024(a, apart, mode), 0) << "apart in x only";
        EXPECT_EQ(od_mov_rect_overlap_1024(below, a, mode), 0) << "apart in y only";
    }
    od_rect_t out;
    rect_linear_trans_respose_rect(&a, 100, 100, &out, 33, 33);
    EXPECT_EQ(out.ulx, 0);
    EXPECT_EQ(out.lrx, 4);  // ceil(3.3)
    // The far corner is held inside the target.
    const od_rect_t whole{0, 0, 100, 100};
    rect_linear_trans_respose_rect(&whole, 100, 100, &out, 33, 20);
    EXPECT_EQ(std::vector<int32_t>({out.ulx, out.uly, out.lrx, out.lry}),
              std::vector<int32_t>({0, 0, 32, 19}));
    const od_rect_t boxes[2] = {{0, 0, 4, 4}, {2, 2, 8, 8}};
    EXPECT_EQ(od_mov_find_rect_of_point(4, 4, boxes, 2), 0);
    EXPECT_EQ(od_mov_find_rect_of_point(7, 8, boxes, 2), 1);
    EXPECT_EQ(od_mov_find_rect_of_point(9, 8, boxes, 2), -1);
    EXPECT_EQ(od_mov_find_rect_of_point(1, 1, boxes, 0), -1);
}

TEST(OdMovUtils, MapIntoTheNetworkAndRegions) {
    od_rect_t out;
    // 1920 x 1080 letterboxed into 640 x 640: k = 3, rows 140 .. 500.
    const od_rect_t centre{900, 480, 1020, 600};
    od_mov_map_rect_to_net(&centre, 1920, 1080, &out, 640, 640, 1, 0, nullptr);
    EXPECT_EQ(out.ulx, 300);
    EXPECT_EQ(out.uly, 140 + 160);
    EXPECT_EQ(out.lrx, 340);
    EXPECT_EQ(out.lry, 140 + 200);
    od_mov_map_rect_to_net(&centre, 1920, 1080, &out, 640, 640, 0, 0, nullptr);
    // Stretched: x by 3, y by 1.6875 (height 71.1 -> 71).
    EXPECT_EQ(std::vector<int32_t>({out.ulx, out.uly, out.lrx, out.lry}),
              std::vector<int32_t>({300, 284, 340, 355}));
    const od_region_t whole{1, {0, 0, 1023, 1023}};
    int32_t rw = 0, rh = 0;
    get_roi_size(1920, 1080, &whole, &rw, &rh);
    EXPECT_EQ(rw, 1919);
    EXPECT_EQ(rh, 1079);
    const od_region_t right{1, {512, 0, 1023, 1023}};
    od_rect_t b{100, 10, 200, 20};
    const od_region_t off{0, {512, 0, 1023, 1023}};
    roi_rect_to_src(&b, 1920, 1080, &off);
    EXPECT_EQ(b.ulx, 100) << "a region that is not enabled moves nothing";
    roi_rect_to_src(&b, 1920, 1080, &right);
    EXPECT_EQ(b.ulx, 1060);
    src_rect_to_roi(&b, 1920, 1080, &right);
    EXPECT_EQ(b.ulx, 100);
    // The lower half starts at row 540: a box above it is cut at the region's top.
    const od_region_t lower{1, {0, 512, 1023, 1023}};
    od_rect_t c{100, 500, 200, 700};
    src_rect_to_roi(&c, 1920, 1080, &lower);
    EXPECT_EQ(std::vector<int32_t>({c.ulx, c.uly, c.lrx, c.lry}),
              std::vector<int32_t>({100, 0, 200, 160}));
    // A taller picture letterboxed: 1080 x 1920 into 640 x 640, k = 3, columns 140 .. 500.
    const od_rect_t tall{480, 900, 600, 1020};
    od_mov_map_rect_to_net(&tall, 1080, 1920, &out, 640, 640, 1, 0, nullptr);
    EXPECT_EQ(std::vector<int32_t>({out.ulx, out.uly, out.lrx, out.lry}),
              std::vector<int32_t>({300, 300, 340, 340}));
}

// The edges of the box routines: a pushed node ends the queue whatever its link held; boxes held
// inside the target grid; bounds included in the point search; refused boxes counted as no
// foreground and left uncleared; a clear that stops short of the box's far row and column.
TEST(OdMovUtils, EdgesOfTheBoxRoutines) {
    search_obj_queue_t q;
    search_obj_queue_init(&q);
    search_obj_node_t nodes[3] = {};
    for (auto& n : nodes) n.next = &nodes[0];  // a link left from an earlier frame
    for (auto& n : nodes) search_obj_queue_push(&q, &n);
    EXPECT_EQ(nodes[1].next, &nodes[2]);
    EXPECT_EQ(nodes[2].next, nullptr);

    const struct {
        od_rect_t box;
        std::vector<int32_t> out;
    } grids[] = {
        {{-20, -20, -10, -10}, {0, 0, 0, 0}},      // wholly before the grid: its first cell
        {{100, 100, 100, 100}, {32, 32, 32, 32}},  // at the source's far edge: the last cell
    };
    for (const auto& g : grids) {
        od_rect_t out;
        rect_linear_trans_respose_rect(&g.box, 100, 100, &out, 33, 33);
        EXPECT_EQ(std::vector<int32_t>({out.ulx, out.uly, out.lrx, out.lry}), g.out) << g.box.ulx;
    }
    const od_rect_t boxes[2] = {{0, 0, 4, 4}, {2, 2, 8, 8}};
    EXPECT_EQ(od_mov_find_rect_of_point(6, 2, boxes, 2), 1) << "on the top edge";

    std::vector<uint8_t> mask(10 * 8, 1);
    {
        LogCapture log;
        EXPECT_EQ(od_mov_count_fg_in_rect(mask.data(), 10, 8, 5, 4, 10, 3), -1) << "upside down";
        EXPECT_FLOAT_EQ(od_mov_fg_ratio(od_rect_t{0, 0, 30, 8}, 10, 8, mask.data(), 10, 8), 0.0f)
            << "past the mask's right edge";
        // One row more than the mask holds: skipped, not cleared.
        std::vector<uint8_t> tall(10 * 9, 1);
        const od_rect_t below{0, 0, 10, 9};
        od_mov_clear_rects_in_mask(&below, 1, 10, 8, tall.data(), 10, 8);
        EXPECT_EQ(std::count(tall.begin(), tall.end(), 0), 0);
    }
    const od_rect_t part{2, 2, 5, 4};
    od_mov_clear_rects_in_mask(&part, 1, 10, 8, mask.data(), 10, 8);
    std::vector<int32_t> cleared;
    for (int32_t i = 0; i < 80; ++i)
        if (mask[i] == 0) cleared.push_back(i);
    EXPECT_EQ(cleared, std::vector<int32_t>({22, 23, 24, 32, 33, 34}));
}

// A box mapped with the region flag is taken in the region's own frame: relative to its origin
// and stretched from its size.
TEST(OdMovUtils, MapFromTheRegion) {
    // the right half: columns 960 .. 1918 (959 wide), rows 0 .. 1078 (1079 high)
    const od_region_t right{1, {512, 0, 1023, 1023}};
    int32_t rw = 0, rh = 0;
    get_roi_size(1920, 1080, &right, &rw, &rh);
    EXPECT_EQ(rw, 959);
    EXPECT_EQ(rh, 1079);
    const od_rect_t box{1060, 100, 1160, 300};
    od_rect_t out;
    od_mov_map_rect_to_net(&box, 1920, 1080, &out, 640, 640, 0, 1, &right);
    // centre (150, 200) and size (100, 200) of the region divided by 959 / 640 and 1079 / 640
    EXPECT_EQ(std::vector<int32_t>({out.ulx, out.uly, out.lrx, out.lry}),
              std::vector<int32_t>({67, 59, 133, 177}));
    // without the flag the region is not looked at
    od_mov_map_rect_to_net(&box, 1920, 1080, &out, 640, 640, 0, 0, &right);
    EXPECT_EQ(out.ulx, 353);  // centre 1110 / 3, less half of 100 / 3 (33), truncated
}

// The sigmoid away from its midpoint, the rounding of a box's near corner into a coarser grid and
// the centre of a box taken by integer halving before it is scaled into a larger network.
TEST(OdMovUtils, SigmoidSidesGridCornersAndHalvedCentres) {
    EXPECT_NEAR(od_mov_sigmoid_or_logit(0, 2.0f), 0.880797f, 1e-5f);
    EXPECT_NEAR(od_mov_sigmoid_or_logit(0, -2.0f), 0.119203f, 1e-5f);

    // 5 x 0.33 = 1.65: the near corner goes down to cell 1, the far one up to cell 5.
    const od_rect_t box{5, 5, 15, 15};
    od_rect_t out;
    rect_linear_trans_respose_rect(&box, 100, 100, &out, 33, 33);
    EXPECT_EQ(std::vector<int32_t>({out.ulx, out.uly, out.lrx, out.lry}),
              std::vector<int32_t>({1, 1, 5, 5}));

    // 320 x 320 stretched into 640 x 640: the centre (101 / 2 = 50, 101 / 2 = 50) doubles to
    // 100 and the size 101 to 202.
    const od_rect_t odd{0, 0, 101, 101};
    od_mov_map_rect_to_net(&odd, 320, 320, &out, 640, 640, 0, 0, nullptr);
    EXPECT_EQ(std::vector<int32_t>({out.ulx, out.uly, out.lrx, out.lry}),
              std::vector<int32_t>({-1, -1, 201, 201}));

    // A push answers 0; the ratios of two boxes fill two slots and leave the next one alone.
    search_obj_queue_t q;
    search_obj_queue_init(&q);
    search_obj_node_t node{};
    EXPECT_EQ(search_obj_queue_push(&q, &node), 0);
    const std::vector<uint8_t> mask(10 * 8, 1);
    const od_rect_t two[3] = {{0, 0, 10, 8}, {0, 0, 5, 8}, {0, 0, 10, 8}};
    float ratios[3] = {-7.0f, -7.0f, -7.0f};
    od_mov_fg_ratio_of_rects(two, ratios, 2, 10, 8, mask.data(), 10, 8);
    EXPECT_EQ(std::vector<float>(ratios, ratios + 3), std::vector<float>({1.0f, 1.0f, -7.0f}));
}

// A conversion writes the records it counts and no more; the smallest motion image is sized.
TEST(OdMovFusionBase, ConversionStopsAtTheCountAndTheSmallestImageIsSized) {
    ObjList src(3);
    for (int i = 0; i < 3; ++i) src.objs[i] = makeObj(i, i, i + 10, i + 10, 0.5f, 3);
    src.list.count = 2;
    zvivs_od_frame_result_t old;
    std::memset(&old, 0, sizeof old);
    old.objs[2].bold_type = 77;
    ASSERT_EQ(memcpy_zvivs_od_frame_result_v2_t_to_zvivs_od_frame_result_t(&src.list, &old), 0);
    EXPECT_EQ(old.count, 2);
    EXPECT_EQ(old.objs[1].bold_type, 3);
    EXPECT_EQ(old.objs[2].bold_type, 77);
    EXPECT_GT(zvivs_od_mov_fusion_calc_memsize(1, 1, 1), 0);
}

TEST(OdMovFusionBase, ListConversions) {
    ObjList src(101);
    for (int i = 0; i < 101; ++i) src.objs[i] = makeObj(i, i, i + 10, i + 10, 0.5f, 3);
    zvivs_od_frame_result_t old;
    std::memset(&old, 0, sizeof old);
    old.count = 7;
    src.list.count = 101;
    EXPECT_EQ(memcpy_zvivs_od_frame_result_v2_t_to_zvivs_od_frame_result_t(&src.list, &old), -2);
    EXPECT_EQ(old.count, 7);
    src.list.count = 100;
    src.objs[0] = makeObj(-4, 5, 60, 70, 0.25f, 2, 1, 9);
    src.objs[0].layerId = 2;
    src.objs[0].cellId = 345;
    src.objs[0].anchorId = 1;
    EXPECT_EQ(memcpy_zvivs_od_frame_result_v2_t_to_zvivs_od_frame_result_t(&src.list, &old), 0);
    EXPECT_EQ(old.count, 100);
    EXPECT_EQ(old.objs[99].ulx, 99);
    EXPECT_EQ(old.objs[99].bold_type, 3);
    const zvivs_od_obj_info_t& first = old.objs[0];
    EXPECT_EQ(std::vector<int32_t>({first.ulx, first.uly, first.lrx, first.lry, first.bold_type,
                                    first.detmode, first.sub_type, first.layerId, first.cellId,
                                    first.anchorId}),
              std::vector<int32_t>({-4, 5, 60, 70, 2, 1, 9, 2, 345, 1}));
    EXPECT_EQ(first.conf, 0.25f);
    ObjList dst(5);
    src.list.count = 5;
    EXPECT_EQ(memcpy_zvivs_od_frame_result_v2_t(&src.list, &dst.list, 5), 0);
    EXPECT_EQ(dst.list.count, 5);
    src.list.count = 6;
    EXPECT_EQ(memcpy_zvivs_od_frame_result_v2_t(&src.list, &dst.list, 5), -2);
    EXPECT_EQ(memcpy_zvivs_od_frame_result_v2_t(nullptr, &dst.list, 5), -2);
    EXPECT_EQ(dst.list.count, 5) << "a refused copy leaves the destination";
    EXPECT_EQ(od_result_to_search_obj_info(nullptr, nullptr), -2);
}

// A trajectory point is the box and its centre, each half-sum truncated toward zero.
TEST(OdMovFusionBase, TrackPointCentres) {
    struct Case {
        od_rect_t box;
        int32_t cx, cy;
    } cases[] = {
        {{10, 20, 31, 41}, 20, 30},
        {{0, 0, 1, 1}, 0, 0},
        {{-7, -9, 0, 2}, -3, -3},
        {{100, 50, 300, 250}, 200, 150},
    };
    for (const Case& c : cases) {
        const track_point p = make_track_point(c.box);
        EXPECT_EQ(std::memcmp(&p.box, &c.box, sizeof c.box), 0);
        EXPECT_EQ(p.cx, c.cx) << c.box.ulx;
        EXPECT_EQ(p.cy, c.cy) << c.box.uly;
    }
}

TEST(OdMovFusionBase, FloatOverlapAndBoxStatistics) {
    const od_rect_t a{0, 0, 10, 10}, b{10, 0, 20, 10};
    EXPECT_EQ(rect_iou_float(a, b), 0.0f);
    EXPECT_FLOAT_EQ(rect_iou_float(a, a), 100.0f / (100.0f + 1e-6f));
    EXPECT_NEAR(rect_cover_ratio_float(a, od_rect_t{5, 0, 15, 10}), 0.5f, 1e-5f);
    od_mov_fusion_track t{};
    t.box = {10, 10, 10, 40};  // zero width
    start_track_size_statistics(&t);
    for (int i = 0; i < 3; ++i) update_track_size_statistics(&t);
    EXPECT_EQ(t.mean_w, 0.0f);
    EXPECT_EQ(t.var_w, 0.0f);
    t.box = {40, 10, 10, 40};  // right of its left edge: no width either
    start_track_size_statistics(&t);
    EXPECT_EQ(t.mean_w, 0.0f);
    EXPECT_EQ(t.mean_w2, 0.0f);
    update_track_size_statistics(&t);
    EXPECT_EQ(t.mean_w, 0.0f);
    EXPECT_EQ(t.var_w, 0.0f);
    t.box = {0, 0, 40, 20};
    start_track_size_statistics(&t);
    t.box = {0, 0, 30, 10};
    for (int i = 0; i < 11; ++i) update_track_size_statistics(&t);
    EXPECT_NEAR(t.mean_w, 30.0f, 1e-3f);
    EXPECT_NEAR(t.mean_h, 10.0f, 1e-3f);
    EXPECT_NEAR(t.var_w, 0.0f, 0.05f);
    EXPECT_NEAR(t.var_h, 0.0f, 0.05f);
    EXPECT_EQ(t.stat_count, 11);
}

// The handle's lists hold three tracks per creation count, and the size covers everything
// create carves plus the fixed reserve.
TEST(OdMovFusionBase, CreateSetsTheCapacitiesWithinItsSize) {
    struct Case {
        int32_t w, h, max;
    } cases[] = {{192, 144, 4}, {64, 36, 1}, {352, 288, 100}, {1, 1, 1}};
    for (const Case& k : cases) {
        const int64_t need = zvivs_od_mov_fusion_calc_memsize(k.w, k.h, k.max);
        std::vector<uint8_t> block(static_cast<size_t>(need) + 64, 0);
        uint8_t* start = block.data() + (32 - reinterpret_cast<uintptr_t>(block.data()) % 32) % 32;
        uint8_t* cursor = start;
        od_mov_fusion_handle* h = nullptr;
        ASSERT_EQ(zvivs_od_mov_fusion_create(&h, &cursor, k.w, k.h, k.max), 0) << k.max;
        ASSERT_NE(h, nullptr);
        const int64_t used = cursor - start;
        EXPECT_LE(used, need - 23288) << k.max;
        EXPECT_GT(used, need - 23288 - 32) << "the size is the carving, padded, and the reserve";
        const od_mov_fusion_control_param* c = h->pfusion_control_handle;
        EXPECT_EQ(c, &h->control);
        EXPECT_EQ(std::vector<int32_t>({h->md_width, h->md_height, c->max_rect_num,
                                        c->max_search_rect_num, c->one_cell_max_search_rect_num,
                                        c->max_track_num}),
                  std::vector<int32_t>({k.w, k.h, k.max, 5000, 300, 3 * k.max}));
        const od_mov_fusion_input* in = h->pfusion_input_handle;
        EXPECT_EQ(std::vector<int32_t>({in->max_det, in->max_md, in->mask_width, in->mask_height}),
                  std::vector<int32_t>({k.max, k.max, k.w, k.h}));
        const od_mov_fusion_process_handle* p = h->pFusionProcessHandle;
        EXPECT_EQ(std::vector<int32_t>({p->max_md, p->max_det, p->max_cell_result_num,
                                        p->pInner_fusion_track_handle->capacity,
                                        p->pInner_fusion_md_track_handle->capacity}),
                  std::vector<int32_t>({k.max, k.max, 2400, 3 * k.max, 3 * k.max}));
        EXPECT_EQ(zvivs_od_mov_fusion_release(h), 0);
    }
}

// A flush forgets the fusion tracks and the motion tracks, and the ids of new fusion tracks run on.
TEST(OdMovFusionBase, FlushesForgetTracksButFusionIdsRunOn) {
    FusionBox box(192, 144, 2);
    od_mov_fusion_process_handle* p = box.p();
    inner_fusion_track_handle* tl = p->pInner_fusion_track_handle;
    inner_fusion_md_track_handle* ml = p->pInner_fusion_md_track_handle;
    tl->count = 3;
    tl->next_id = 7;
    ml->count = 2;
    ml->next_id = 4;
    for (int i = 0; i < ml->capacity; ++i) {
        ml->tracks[i].id = 9 + i;
        ml->tracks[i].box = od_rect_t{1, 2, 30, 40};
    }
    EXPECT_EQ(zvivs_od_mov_fusion_flush_cache_data(box.h()), 0);
    EXPECT_EQ(std::vector<int32_t>({tl->count, tl->next_id, ml->count, ml->next_id}),
              std::vector<int32_t>({0, 7, 0, 0}));
    const md_track_result zero{};
    for (int i = 0; i < ml->capacity; ++i)
        EXPECT_EQ(std::memcmp(&ml->tracks[i], &zero, sizeof zero), 0) << i;
    EXPECT_EQ(zvivs_od_mov_fusion_flush_cache_data(nullptr), -15);
    EXPECT_EQ(zvivs_od_mov_fusion_flush_md_track_cache_data(nullptr), -15);
    tl->count = 2;
    p->pInner_fusion_md_track_handle = nullptr;
    EXPECT_EQ(zvivs_od_mov_fusion_flush_cache_data(box.h()), -15);
    EXPECT_EQ(tl->count, 0) << "the fusion tracks go before the missing motion list is seen";
    p->pInner_fusion_md_track_handle = ml;
    EXPECT_EQ(zvivs_od_mov_fusion_release(nullptr), -2);
    box.h()->pFusionProcessHandle = nullptr;
    EXPECT_EQ(zvivs_od_mov_fusion_flush_cache_data(box.h()), -15);
    EXPECT_EQ(zvivs_od_mov_fusion_release(box.h()), -2);
    box.h()->pFusionProcessHandle = p;
}

// A search record made from an object carries every field that names the object's place.
TEST(OdMovFusionBase, SearchRecordFromAnObject) {
    zvivs_od_obj_info_v2_t o = makeObj(-3, 4, 50, 61, 0.75f, 2, 1, 6);
    o.cellId = 812;
    o.layerId = 2;
    o.anchorId = 1;
    search_obj_info s;
    std::memset(&s, 0, sizeof s);
    s.reserved1 = 77;
    ASSERT_EQ(od_result_to_search_obj_info(&o, &s), 0);
    EXPECT_EQ(
        std::vector<int32_t>({s.box.ulx, s.box.uly, s.box.lrx, s.box.lry, s.bold_type, s.sub_type,
                              s.cellId, s.layerId, s.anchorId, s.detmode, s.reserved1}),
        std::vector<int32_t>({-3, 4, 50, 61, 2, 6, 812, 2, 1, 1, 0}));
    EXPECT_EQ(od_result_to_search_obj_info(&o, nullptr), -2);
    zvivs_od_frame_result_t old;
    std::memset(&old, 0, sizeof old);
    EXPECT_EQ(memcpy_zvivs_od_frame_result_v2_t_to_zvivs_od_frame_result_t(nullptr, &old), -2);
}

// The running statistics: the first update replaces the starting values, then each box has
// weight 1 / k; a record never started is zeroed.
TEST(OdMovFusionBase, BoxStatisticsFollowTheirRunningMeans) {
    od_mov_fusion_track t{};
    t.box = {0, 0, 12, 5};
    start_track_size_statistics(&t);
    EXPECT_EQ(std::vector<float>({t.mean_w, t.mean_w2, t.var_w, t.mean_h, t.mean_h2, t.var_h}),
              std::vector<float>({12, 144, 0, 5, 25, 0}));
    EXPECT_EQ(t.stat_count, 1);
    // Widths 10, 20, 30 and heights 4, 8, 12, each update with k = 1, 2, 3.
    const int16_t widths[] = {10, 20, 30};
    for (int16_t w : widths) {
        t.box = {0, 0, w, static_cast<int16_t>(w * 2 / 5)};
        update_track_size_statistics(&t);
    }
    EXPECT_EQ(t.stat_count, 4);
    EXPECT_NEAR(t.mean_w, 20.0f, 1e-3f);
    EXPECT_NEAR(t.mean_w2, 1400.0f / 3.0f, 1e-2f);
    EXPECT_NEAR(t.var_w, 200.0f / 3.0f, 1e-2f);
    EXPECT_NEAR(t.mean_h, 8.0f, 1e-3f);
    EXPECT_NEAR(t.mean_h2, 224.0f / 3.0f, 1e-2f);
    EXPECT_NEAR(t.var_h, 32.0f / 3.0f, 1e-2f);
    od_mov_fusion_track never{};
    never.box = {0, 0, 40, 30};
    never.mean_w = never.mean_w2 = never.var_w = 9.0f;
    never.mean_h = never.mean_h2 = never.var_h = 9.0f;
    update_track_size_statistics(&never);
    EXPECT_EQ(std::vector<float>({never.mean_w, never.mean_w2, never.var_w, never.mean_h,
                                  never.mean_h2, never.var_h}),
              std::vector<float>({0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(never.stat_count, 1);
    // A steady size leaves a variance of zero, never a rounding error below it.
    for (int16_t side = 1; side < 200; ++side) {
        od_mov_fusion_track s{};
        s.box = {0, 0, side, side};
        start_track_size_statistics(&s);
        for (int i = 0; i < 12; ++i) {
            update_track_size_statistics(&s);
            ASSERT_GE(s.var_w, 0.0f) << side << " " << i;
            ASSERT_GE(s.var_h, 0.0f) << side << " " << i;
        }
    }
}

// A row's non-negative code is success; a negative one is handed back.
TEST(OdMovFusionBase, RowCodesBelowZeroAreFailures) {
    static int code = 0;
    const od_mov_fusion_function_row row = {
        [](const od_mov_fusion_create_info*) -> int64_t { return 64; },
        [](void**, uint8_t**, const od_mov_fusion_create_info*) { return code; },
        [](void*, od_mov_interface_fusion_input*, zvivs_od_frame_result_v2_t*,
           od_mov_interface_fusion_control_param*) { return code; },
        [](void*) { return 0; }};
    const od_mov_fusion_create_info info{10, 144, 192};
    uint8_t buf[64];
    for (int c : {1, 0, -1, -5}) {
        code = c;
        void* slot = nullptr;
        uint8_t* cursor = buf;
        EXPECT_EQ(od_mov_fusion_create(&row, &slot, &cursor, &info), c < 0 ? c : 0) << c;
        EXPECT_EQ(od_mov_fusion_process(&row, nullptr, nullptr, nullptr, nullptr), c < 0 ? c : 0)
            << c;
    }
    EXPECT_EQ(od_mov_fusion_process(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    void* slot = nullptr;
    uint8_t* cursor = buf;
    EXPECT_EQ(od_mov_fusion_create(nullptr, &slot, &cursor, &info), -1);
}

TEST(OdMovFusionBase, RowsBySubFunction) {
    zvivs_alg_scene_info_t scene = makeScene(8, 14);
    zvivs_od_mov_create_prm_t prm;
    std::memset(&prm, 0, sizeof prm);
    prm.scene = &scene;
    const od_mov_fusion_function_row* row = nullptr;
    ASSERT_EQ(od_mov_fusion_select_func(&prm, &row), 0);
    EXPECT_EQ(row, &kEmptyFusionRow);
    void* slot = reinterpret_cast<void*>(0x5);
    uint8_t buf[64];
    uint8_t* cursor = buf;
    const od_mov_fusion_create_info info{10, 144, 192};
    EXPECT_EQ(od_mov_fusion_create(row, &slot, &cursor, &info), 0);
    EXPECT_EQ(slot, reinterpret_cast<void*>(0x5));
    scene.sub_func = 1;
    ASSERT_EQ(od_mov_fusion_select_func(&prm, &row), 0);
    EXPECT_EQ(row, &kThermalFusionRow);
    scene.sub_func = 15;
    ASSERT_EQ(od_mov_fusion_select_func(&prm, &row), 0);
    EXPECT_EQ(row, &kEmptyFusionRow);
    EXPECT_EQ(od_mov_fusion_calc_memsize(nullptr, &info), -1);
    {
        LogCapture log;
        scene.func = 11;
        ASSERT_EQ(od_mov_fusion_select_func(&prm, &row), 0);
        EXPECT_TRUE(log.has("invalid func, now only support func of ZVIVS_ALG_FUNC_TYPE_IVS"));
    }
}

// ---- feature-layer reader ----------------------------------------------------------------

// A cell result container of 2 layers x 8 records in a buffer of its own, as the reads below take.
struct CellHandle {
    CellHandle() {
        uint8_t* cursor = buf.data();
        created = feature_utils_create_cell_result_handle(&cells, &cursor, 2, 8);
    }
    std::vector<uint8_t> buf = std::vector<uint8_t>(64 + 16 * 220);
    feature_cell_result_handle* cells = nullptr;
    int32_t created = -1;
};

// A search result container of `layers` layers x `records` records in a buffer of what its size
// query asks and a margin; `used` is how much of the buffer the creation took.
struct SearchHandle {
    SearchHandle(int32_t layers, int32_t records)
        : need(feature_utils_calc_memsize_search_result_handle(layers, records)),
          buf(static_cast<size_t>(need) + 64) {
        uint8_t* cursor = buf.data();
        created = feature_utils_create_search_result_handle(&s, &cursor, layers, records);
        used = cursor - buf.data();
    }
    int64_t need;
    std::vector<uint8_t> buf;
    feature_search_result_handle* s = nullptr;
    int32_t created = -1;
    int64_t used = 0;
};

// The layer as a frame's only one over a width x height picture, its cell (x, y) read: one record.
void readOneCell(feature_utils_handle* h, const Layer& l, int width, int height, int x, int y,
                 feature_cell_result_handle* cells) {
    ASSERT_EQ(feature_utils_get_feature_info(h, &l.rec, 1, width, height), 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(h, 0, x, y, cells), 0);
    ASSERT_EQ(cells->count, 1);
}

TEST(OdMovFeature, LayerCountsAndCellRenumbering) {
    feature_utils_handle h;
    Layer l(20, 10, 1, 2);
    std::vector<zvivs_od_feature_t> layers(11, l.rec);
    EXPECT_EQ(feature_utils_get_feature_info(&h, layers.data(), 11, 1920, 1080), -2);
    EXPECT_EQ(feature_utils_get_feature_info(&h, layers.data(), -1, 1920, 1080), -2);
    EXPECT_EQ(feature_utils_get_feature_info(&h, layers.data(), 10, 1920, 1080), 0);
    EXPECT_EQ(h.layer_num, 10);
    EXPECT_EQ(feature_utils_get_feature_info(&h, nullptr, 0, 1920, 1080), 0);
    EXPECT_EQ(h.layer_num, 0);
    l.meta.width_stride = 32;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 1920, 1080), 0);
    search_obj_info so{};
    so.layerId = 0;
    so.cellId = 70;
    ASSERT_EQ(feature_utils_modify_od_result_cellid(&h, &so), 0);
    EXPECT_EQ(so.cellId, 46);
    l.meta.width_stride = 21;  // one cell more than the grid: still renumbered
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 1920, 1080), 0);
    so.cellId = 70;
    ASSERT_EQ(feature_utils_modify_od_result_cellid(&h, &so), 0);
    EXPECT_EQ(so.cellId, 7 + 3 * 20);
    l.meta.width_stride = 20;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 1920, 1080), 0);
    so.cellId = 70;
    ASSERT_EQ(feature_utils_modify_od_result_cellid(&h, &so), 0);
    EXPECT_EQ(so.cellId, 70);
    EXPECT_EQ(feature_utils_modify_od_result_cellid(nullptr, &so), -2);
    EXPECT_EQ(feature_utils_modify_od_result_cellid(&h, nullptr), -2);
    EXPECT_EQ(so.cellId, 70);
    for (auto spoil :
         {+[](Layer* x) { x->meta.version = 518; }, +[](Layer* x) { x->meta.magic = 511; }}) {
        Layer old(20, 10, 1, 2);
        spoil(&old);
        LogCapture log;
        EXPECT_EQ(feature_utils_get_feature_info(&h, &old.rec, 1, 1920, 1080), -1);
        EXPECT_TRUE(log.has("only support BASE STRUCT FEATURE")) << log.text();
    }
}

TEST(OdMovFeature, SingleCellDecodesIntoTheSourcePicture) {
    Layer l(20, 20, 2, 3);
    l.meta.is_use_letterbox = 1;
    l.plant(10, 10, 1, 0.8f, 2);
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 1920, 1080), 0);
    std::vector<uint8_t> buf(64 + 2400 * 220);
    uint8_t* cursor = buf.data();
    feature_cell_result_handle* cells = nullptr;
    ASSERT_EQ(feature_utils_create_cell_result_handle(&cells, &cursor, 300, 8), 0);
    EXPECT_EQ(cells->capacity, 2400);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 10, 10, cells), 0);
    ASSERT_EQ(cells->count, 2);  // no threshold: both anchors
    const search_obj_info& r = cells->records[1];
    EXPECT_EQ(r.cellId, 210);
    EXPECT_EQ(r.anchorId, 1);
    EXPECT_EQ(r.bold_type, 3);
    EXPECT_NEAR(r.score, 0.8f * (1.0f / (1.0f + std::exp(-10.0f))), 1e-4f);
    // Centre (10.5 / 20) of the network, letterboxed: x 0.525 of 1920; y 0.525 of 640 = 336
    // inside rows 140 .. 500, which is (336 - 140) / 360 of 1080.
    const float cx = 0.525f * 1920, cy = (336.0f - 140.0f) / 360.0f * 1080.0f;
    const float half_w = 64.0f / 640.0f * 1920.0f / 2.0f, half_h = 64.0f / 360.0f * 1080.0f / 2.0f;
    EXPECT_NEAR(r.box.ulx, cx - half_w, 1.5f);
    EXPECT_NEAR(r.box.lrx, cx + half_w, 1.5f);
    EXPECT_NEAR(r.box.uly, cy - half_h, 1.5f);
    EXPECT_NEAR(r.box.lry, cy + half_h, 1.5f);
    search_obj_info back{};
    ASSERT_EQ(feature_utils_get_result_by_cell_id(&l.rec, 210, 1, 0, &back,
                                                  &h.feature_inner_control_params[0]),
              1);
    EXPECT_EQ(back.box.ulx, r.box.ulx);
    // With the doubled-sigmoid activation box terms of 0 still give half a cell and the anchor's
    // size: the same box.
    const od_rect_t plain = r.box;
    l.meta.is_change_act = 1;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 1920, 1080), 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 10, 10, cells), 0);
    ASSERT_EQ(cells->count, 2);
    EXPECT_EQ(std::memcmp(&cells->records[1].box, &plain, sizeof plain), 0);
    l.meta.is_change_act = 0;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 1920, 1080), 0);
    // The grid's corner cells decode; cells beyond it do not.
    struct Cell {
        int32_t x, y, count;
    } corners[] = {{0, 0, 2}, {19, 19, 2}, {0, 19, 2}, {20, 0, 0}, {0, 20, 0}, {-1, 3, 0}};
    for (const Cell& c : corners) {
        ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, c.x, c.y, cells), 0);
        EXPECT_EQ(cells->count, c.count) << c.x << "," << c.y;
    }
    EXPECT_EQ(feature_utils_get_result_by_cell_id(&l.rec, 400, 0, 0, &back,
                                                  &h.feature_inner_control_params[0]),
              0);
    // A layer whose values are fewer than its grid needs decodes nothing.
    l.rec.data_len = 100;
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 10, 10, cells), 0);
    EXPECT_EQ(cells->count, 0);
    // A source picture without width is refused.
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 0, 1080), 0);
    EXPECT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 10, 10, cells), -2);
    // A grid of one cell decodes.
    Layer one(1, 1, 1, 1);
    one.plant(0, 0, 0, 0.8f);
    ASSERT_EQ(feature_utils_get_feature_info(&h, &one.rec, 1, 1920, 1080), 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 0, 0, cells), 0);
    EXPECT_EQ(cells->count, 1);
}

TEST(OdMovFeature, SearchByRectanglesAndBand) {
    Layer l(20, 20, 1, 1, 640);
    l.plant(2, 2, 0, 0.3f);
    l.plant(5, 5, 0, 0.3f);
    l.plant(15, 15, 0, 0.6f);  // above the band
    l.plant(16, 4, 0, 0.1f);   // outside every rectangle
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 640, 640), 0);
    SearchHandle handle(4, 5000);
    ASSERT_EQ(handle.created, 0);
    feature_search_result_handle* const s = handle.s;
    EXPECT_LE(handle.used, handle.need + 32);
    // Two overlapping search rectangles: a cell inside both feeds the first only.
    const od_rect_t rects[2] = {{0, 0, 200, 200}, {100, 100, 640, 640}};
    ASSERT_EQ(
        feature_utils_get_result_by_multi_layer_multi_rects(&h, 2, rects, 0, 1, s, 0.3f, 0.5f), 0);
    ASSERT_EQ(s->now_queue_num, 2);
    EXPECT_EQ(s->p_queue[0].count, 2);
    EXPECT_EQ(s->p_queue[1].count, 0);
    ASSERT_EQ(s->result_num, 2);
    ASSERT_NE(s->p_queue[0].head, nullptr);
    EXPECT_NEAR(s->p_queue[0].head->record->obj_conf, 0.3f, 1e-4f);
    // The band holds its upper end too.
    ASSERT_EQ(
        feature_utils_get_result_by_multi_layer_multi_rects(&h, 2, rects, 0, 1, s, 0.1f, 0.3f), 0);
    EXPECT_EQ(s->p_queue[0].count, 2);
    ASSERT_EQ(
        feature_utils_get_result_by_multi_layer_multi_rects(&h, 2, rects, 0, 0, s, 0.0f, 1.0f), 0);
    EXPECT_EQ(s->result_num, 0);
    EXPECT_EQ(
        feature_utils_get_result_by_multi_layer_multi_rects(&h, 2, rects, 1, 0, s, 0.0f, 1.0f), -2);
    // So is it in a frame without layers.
    ASSERT_EQ(feature_utils_get_feature_info(&h, nullptr, 0, 640, 640), 0);
    EXPECT_EQ(
        feature_utils_get_result_by_multi_layer_multi_rects(&h, 2, rects, 1, 0, s, 0.0f, 1.0f), -2);
    EXPECT_EQ(
        feature_utils_get_result_by_multi_layer_multi_rects(&h, 2, rects, 0, 1, s, 0.0f, 1.0f), 0);
    EXPECT_EQ(s->result_num, 0);
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 640, 640), 0);
    // A missing rectangle list is refused whatever count comes with it.
    EXPECT_EQ(
        feature_utils_get_result_by_multi_layer_multi_rects(&h, 0, nullptr, 0, 1, s, 0.0f, 1.0f),
        -2);
}

// Letterbox correction: the scaled side and its padding are rounded down to even numbers. A 1920 x
// 1090 picture in a 640 x 640 network: nh = 363 -> 362, pad = 139 -> 138; the taller 1090 x 1920
// picture the same across.
TEST(OdMovFeature, LetterboxSidesAndPaddingAreEven) {
    struct Case {
        int32_t W, H;
        float cx, cy, w, h;
    } cases[] = {
        {1920, 1090, 0.5f, (0.3f - 138.0f / 640) * 640 / 362, 64.0f / 640, 64.0f / 362},
        {1090, 1920, (0.3f - 138.0f / 640) * 640 / 362, 0.5f, 64.0f / 362, 64.0f / 640},
        {1920, 1080, 0.5f, (0.3f - 140.0f / 640) * 640 / 360, 64.0f / 640, 64.0f / 360},
    };
    for (const Case& c : cases) {
        search_obj_info r;
        std::memset(&r, 0, sizeof r);
        r.cx = c.W > c.H ? 0.5f : 0.3f;
        r.cy = c.W > c.H ? 0.3f : 0.5f;
        r.w = 64.0f;
        r.h = 64.0f;
        ASSERT_EQ(correct_rects_utils(&r, 1, c.W, c.H, 640, 640, 1, 2), 0);
        EXPECT_NEAR(r.cx, c.cx, 1e-5f) << c.W << "x" << c.H;
        EXPECT_NEAR(r.cy, c.cy, 1e-5f) << c.W << "x" << c.H;
        EXPECT_NEAR(r.w, c.w, 1e-6f) << c.W << "x" << c.H;
        EXPECT_NEAR(r.h, c.h, 1e-6f) << c.W << "x" << c.H;
    }
}

TEST(OdMovFeature, AnchorFreeEdges) {
    // One anchor, regmax 1: channels 4 distances then 1 class score, planar.
    Layer l(8, 8, 1, 1, 64, false, 5);
    const int P = 64;
    auto set = [&](int x, int y, float left, float top, float right, float bottom, float cls) {
        const int m = x + y * 8;
        l.data[0 * P + m] = left;
        l.data[1 * P + m] = top;
        l.data[2 * P + m] = right;
        l.data[3 * P + m] = bottom;
        l.data[4 * P + m] = cls;
    };
    set(7, 3, 1.0f, 1.0f, 0.5f, 1.0f, 3.0f);  // x1 = 8.0: the grid's right edge, kept
    set(6, 3, 1.0f, 1.0f, 1.6f, 1.0f, 3.0f);  // x1 = 8.1: past it, dropped
    set(0, 5, 0.5f, 1.0f, 1.0f, 1.0f, 3.0f);  // x0 = 0.0: the left edge, kept
    set(1, 5, 1.6f, 1.0f, 1.0f, 1.0f, 3.0f);  // x0 = -0.1: dropped
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 64, 64), 0);
    CellHandle handle;
    ASSERT_EQ(handle.created, 0);
    feature_cell_result_handle* const cells = handle.cells;
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 7, 3, cells), 0);
    EXPECT_EQ(cells->count, 1);
    // Without an objectness the class probability is all three confidences.
    const float p = 1.0f / (1.0f + std::exp(-3.0f));
    EXPECT_FLOAT_EQ(cells->records[0].obj_conf, p);
    EXPECT_FLOAT_EQ(cells->records[0].cls_conf, p);
    EXPECT_FLOAT_EQ(cells->records[0].score, p);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 6, 3, cells), 0);
    EXPECT_EQ(cells->count, 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 0, 5, cells), 0);
    EXPECT_EQ(cells->count, 1);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 1, 5, cells), 0);
    EXPECT_EQ(cells->count, 0);
}

// The anchor-free layout's channel count must be 4 x anchors x regmax plus the classes, with
// regmax at most 16: with every bin alike each side's distance is (regmax - 1) / 2.
TEST(OdMovFeature, AnchorFreeChannelCounts) {
    struct Case {
        int32_t channels, count;
        const char* what;
    } cases[] = {
        {65, 1, "regmax 16"},
        {69, 0, "regmax 17"},
        {66, 0, "65 distance channels"},
        {9, 1, "regmax 2"},
    };
    CellHandle handle;
    ASSERT_EQ(handle.created, 0);
    feature_cell_result_handle* const cells = handle.cells;
    for (const Case& c : cases) {
        Layer l(40, 40, 1, 1, 640, false, c.channels);
        feature_utils_handle h;
        ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 640, 640), 0) << c.what;
        ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 20, 20, cells), 0);
        ASSERT_EQ(cells->count, c.count) << c.what;
        if (c.count == 0) continue;
        const float wide = (c.channels - 1) / 4 - 1;  // regmax - 1 cells of 16 pixels
        EXPECT_NEAR(rectWidth(cells->records[0].box), wide * 16, 1.5) << c.what;
    }
}

// The per-layer settings: the anchors of all earlier layers give each layer's anchor offset; a
// layer of more than 30 classes is logged and left out of every read.
TEST(OdMovFeature, LayerSettingsAnchorOffsetsAndClassCount) {
    Layer a(10, 10, 2, 1), b(10, 10, 3, 1), c(10, 10, 1, 1);
    const zvivs_od_feature_t layers[3] = {a.rec, b.rec, c.rec};
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, layers, 3, 640, 640), 0);
    EXPECT_EQ(h.feature_inner_control_params[0].anchor_offset, 0);
    EXPECT_EQ(h.feature_inner_control_params[1].anchor_offset, 2);
    EXPECT_EQ(h.feature_inner_control_params[2].anchor_offset, 5);
    CellHandle handle;
    ASSERT_EQ(handle.created, 0);
    feature_cell_result_handle* const cells = handle.cells;
    for (int32_t classes : {30, 31}) {
        SCOPED_TRACE(classes);
        Layer wide(10, 10, 1, classes);
        wide.meta.class_num = classes;
        wide.plant(5, 5, 0, 0.8f, classes - 1);
        LogCapture log;
        ASSERT_EQ(feature_utils_get_feature_info(&h, &wide.rec, 1, 640, 640), 0);
        EXPECT_EQ(log.has("[od_mov] class_num 31 is illegal in "), classes == 31) << log.text();
        ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 5, 5, cells), 0);
        EXPECT_EQ(cells->count, classes == 31 ? 0 : 1);
    }
}

// A layer that fails one of its settings checks still leaves the frame's result at 0 and says
// why, but nothing of it decodes.
TEST(OdMovFeature, LayersFailingTheirSettingsChecksDecodeNothing) {
    const struct {
        const char* what;
        void (*spoil)(Layer*);
        const char* line;
    } cases[] = {
        {"as the detector writes it", [](Layer*) {}, nullptr},
        {"a block class count above the layer's", [](Layer* l) { l->meta.class_num = 3; },
         "[od_mov] feature class_num 3 is illegal in "},
        {"a later layout version", [](Layer* l) { l->meta.version = 520; },
         "[od_mov] verity is error! in "},
        {"a letterbox flag of 2", [](Layer* l) { l->meta.is_use_letterbox = 2; },
         "[od_mov] is_use_letterbox 2 is illegal in "},
        {"an interleave flag of 2", [](Layer* l) { l->meta.is_nhwc = 2; },
         "[od_mov] is_nhwc 2 is illegal in "},
        {"an activation flag of 2", [](Layer* l) { l->meta.is_change_act = 2; },
         "[od_mov] is_change_act 2 is illegal in "},
        {"a row stride below the width", [](Layer* l) { l->meta.width_stride = 19; },
         "[od_mov] width_stride 19 is illegal in "},
    };
    CellHandle handle;
    ASSERT_EQ(handle.created, 0);
    feature_cell_result_handle* const cells = handle.cells;
    for (const auto& c : cases) {
        Layer l(20, 10, 1, 2);
        l.plant(5, 5, 0, 0.8f);
        c.spoil(&l);
        feature_utils_handle h;
        LogCapture log;
        ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 640, 640), 0) << c.what;
        if (c.line != nullptr) {
            EXPECT_TRUE(log.has(c.line)) << c.what << ": " << log.text();
        }
        ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 5, 5, cells), 0);
        EXPECT_EQ(cells->count, c.line == nullptr ? 1 : 0) << c.what;
    }
}

// Reads keep their boxes inside the picture and their records inside their container: a tiny box
// past the grid's right edge ends on the last column, one before its left edge on the first; a
// cell container of one record takes the first anchor only; a read by cell id carries the layer
// index it was given.
TEST(OdMovFeature, ReadsStayInsideThePictureAndTheirContainers) {
    Layer l(20, 20, 2, 1, 640);
    l.meta.is_change_act = 1;  // offsets from -0.5 to 1.5 cells
    for (int a = 0; a < 2; ++a) {
        l.plant(19, 5, a, 0.8f);
        l.at(19, 5, a, 0) = 20.0f;   // 1.5 cells: past the right edge
        l.at(19, 5, a, 2) = -20.0f;  // no width
        l.plant(0, 5, a, 0.8f);
        l.at(0, 5, a, 0) = -20.0f;  // -0.5 cells: before the left edge
        l.at(0, 5, a, 2) = -20.0f;
    }
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 640, 640), 0);
    std::vector<uint8_t> buf(64 + 2 * 220 + 64);
    uint8_t* cursor = buf.data();
    feature_cell_result_handle* cells = nullptr;
    ASSERT_EQ(feature_utils_create_cell_result_handle(&cells, &cursor, 1, 1), 0);
    ASSERT_EQ(cells->capacity, 1);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 19, 5, cells), 0);
    ASSERT_EQ(cells->count, 1);
    EXPECT_EQ(cells->records[0].anchorId, 0);
    EXPECT_EQ(cells->records[0].box.ulx, 639);
    EXPECT_EQ(cells->records[0].box.lrx, 639);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 0, 5, cells), 0);
    ASSERT_EQ(cells->count, 1);
    EXPECT_EQ(cells->records[0].box.ulx, 0);
    EXPECT_EQ(cells->records[0].box.lrx, 0);
    search_obj_info back{};
    ASSERT_EQ(feature_utils_get_result_by_cell_id(&l.rec, 5 * 20, 1, 2, &back,
                                                  &h.feature_inner_control_params[0]),
              1);
    EXPECT_EQ(back.layerId, 2);
    EXPECT_EQ(back.anchorId, 1);
    // A layer without a network size is not corrected (its sizes stay in network pixels, far
    // wider than the picture) but still read: the box spans the picture's whole width.
    Layer bare(20, 20, 1, 1, 0);
    bare.plant(10, 10, 0, 0.8f);
    ASSERT_NO_FATAL_FAILURE(readOneCell(&h, bare, 640, 640, 10, 10, cells));
    EXPECT_EQ(cells->records[0].box.ulx, 0);
    EXPECT_EQ(cells->records[0].box.lrx, 639);
}

// The search rectangles are mapped into the network as layer 0 letterboxes the picture, and an end
// layer past the frame's layers stops at its last one.
TEST(OdMovFeature, SearchFollowsTheLetterboxAndStopsAtTheLastLayer) {
    Layer l(20, 20, 1, 1, 640);
    l.meta.is_use_letterbox = 1;
    // Rows 0 .. 200 of 1920 x 1080 are network rows 140 .. 206 (cells 4 .. 7) letterboxed, but
    // 0 .. 118 (cells 0 .. 4) stretched.
    l.plant(10, 6, 0, 0.5f);
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 1920, 1080), 0);
    SearchHandle handle(2, 100);
    ASSERT_EQ(handle.created, 0);
    feature_search_result_handle* const s = handle.s;
    const od_rect_t rect{900, 0, 1020, 200};
    for (int32_t end : {1, 5}) {
        ASSERT_EQ(feature_utils_get_result_by_multi_layer_multi_rects(&h, 1, &rect, 0, end, s, 0.4f,
                                                                      0.6f),
                  0)
            << end;
        ASSERT_EQ(s->result_num, 1) << end;
        EXPECT_EQ(s->records[0].cellId, 10 + 6 * 20) << end;
        EXPECT_EQ(s->p_queue[0].count, 1) << end;
    }
    // A negative rectangle count is the caller's mistake, refused whether or not a layer would be
    // searched.
    for (int32_t end : {0, 1}) {
        LogCapture log;
        EXPECT_EQ(feature_utils_get_result_by_multi_layer_multi_rects(&h, -1, &rect, 0, end, s,
                                                                      0.4f, 0.6f),
                  -2)
            << end;
        EXPECT_TRUE(log.has("[od_mov] src_rect_num: -1 ! in ")) << log.text();
    }
}

// A decoded anchor: the x offset from the first box term, the y offset from the second; the score
// is the objectness times the class probability. A box that falls wholly into the letterbox's
// top padding ends on the picture's first row, not above it.
TEST(OdMovFeature, AnchorTermsScoreAndBoxesAboveThePicture) {
    Layer l(20, 20, 1, 1, 640);
    l.plant(10, 10, 0, 0.8f);
    l.at(10, 10, 0, 0) = 0.5f;
    l.at(10, 10, 0, 1) = -0.5f;
    l.at(10, 10, 0, 5) = 0.0f;  // class probability 0.5
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 640, 640), 0);
    CellHandle handle;
    ASSERT_EQ(handle.created, 0);
    feature_cell_result_handle* const cells = handle.cells;
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 10, 10, cells), 0);
    ASSERT_EQ(cells->count, 1);
    const search_obj_info& r = cells->records[0];
    EXPECT_NEAR(r.score, 0.4f, 1e-5f);
    EXPECT_NEAR(r.cls_conf, 0.5f, 1e-5f);
    auto sig = [](float v) { return 1.0f / (1.0f + std::exp(-v)); };
    const float cx = (10 + sig(0.5f)) / 20 * 640, cy = (10 + sig(-0.5f)) / 20 * 640;
    EXPECT_NEAR(r.box.ulx, cx - 32, 1.0f);
    EXPECT_NEAR(r.box.uly, cy - 32, 1.0f);
    EXPECT_NEAR(r.box.lry, cy + 32, 1.0f);
    // Row 0 of a letterboxed 640 network over 1920 x 1080 lies at 16 +- 32 of the 140 padding rows.
    Layer top(20, 20, 1, 1, 640);
    top.meta.is_use_letterbox = 1;
    top.plant(10, 0, 0, 0.8f);
    ASSERT_NO_FATAL_FAILURE(readOneCell(&h, top, 1920, 1080, 10, 0, cells));
    EXPECT_EQ(cells->records[0].box.uly, 0);
    EXPECT_EQ(cells->records[0].box.lry, 0);
}

// An anchor-free box's size is in network pixels: its width by the network's width, its height by
// the network's height, whatever the other side.
TEST(OdMovFeature, AnchorFreeSizeFollowsEachNetworkSide) {
    Layer l(8, 8, 1, 1, 640, false, 5);
    l.rec.net_height = 320;
    const int P = 64, m = 4 + 4 * 8;
    for (int side = 0; side < 4; ++side) l.data[side * P + m] = 1.0f;
    l.data[4 * P + m] = 3.0f;
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 640, 640), 0);
    CellHandle handle;
    ASSERT_EQ(handle.created, 0);
    feature_cell_result_handle* const cells = handle.cells;
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 4, 4, cells), 0);
    ASSERT_EQ(cells->count, 1);
    // Two cells of eight on either side: a quarter of the 640 x 640 picture each way.
    EXPECT_NEAR(rectWidth(cells->records[0].box), 160, 1.5);
    EXPECT_NEAR(cells->records[0].box.lry - cells->records[0].box.uly, 160, 1.5);
}

// The planar anchor-based layout: anchor a's values are channels a x L .. a x L + L - 1 of the
// cell, box terms, objectness, classes, as in the interleaved layout.
TEST(OdMovFeature, PlanarAnchorsDecodeLikeInterleavedOnes) {
    Layer planar(20, 20, 2, 2, 640, false), packed(20, 20, 2, 2, 640, true);
    const int L = 4 + 1 + 2, P = 400, m = 10 + 10 * 20;
    const float values[L] = {0.3f, -0.2f, 0.1f, 0.4f, 1.0f, -1.0f, 2.0f};
    for (int k = 0; k < L; ++k) {
        planar.data[static_cast<size_t>((1 * L + k) * P + m)] = values[k];
        packed.at(10, 10, 1, k) = values[k];
    }
    feature_utils_handle hp, hq;
    ASSERT_EQ(feature_utils_get_feature_info(&hp, &planar.rec, 1, 640, 640), 0);
    ASSERT_EQ(feature_utils_get_feature_info(&hq, &packed.rec, 1, 640, 640), 0);
    std::vector<uint8_t> buf(2 * (64 + 16 * 220));
    uint8_t* cursor = buf.data();
    feature_cell_result_handle *a = nullptr, *b = nullptr;
    ASSERT_EQ(feature_utils_create_cell_result_handle(&a, &cursor, 2, 8), 0);
    ASSERT_EQ(feature_utils_create_cell_result_handle(&b, &cursor, 2, 8), 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&hp, 0, 10, 10, a), 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&hq, 0, 10, 10, b), 0);
    ASSERT_EQ(a->count, 2);
    ASSERT_EQ(b->count, 2);
    const search_obj_info &r = a->records[1], &q = b->records[1];
    EXPECT_EQ(std::memcmp(&r.box, &q.box, sizeof r.box), 0);
    EXPECT_FLOAT_EQ(r.score, q.score);
    EXPECT_EQ(r.bold_type, 2);  // class 1 wins
    EXPECT_NEAR(r.score, 1.0f / (1.0f + std::exp(-1.0f)) / (1.0f + std::exp(-2.0f)), 1e-5f);
}

// The anchor-free distance of a side is the expectation of the softmax over its bins, each bin
// taken after subtracting the side's maximum: large scores (100 on bin 2, 0 elsewhere) still
// give a distance of 2 cells, not the flat mean that clamped exponents would give.
TEST(OdMovFeature, AnchorFreeSoftmaxSubtractsEachSidesMaximum) {
    Layer l(40, 40, 1, 1, 640, false, 65);  // regmax 16
    const int P = 1600, m = 20 + 20 * 40;
    for (int side = 0; side < 4; ++side)
        for (int j = 0; j < 16; ++j)
            l.data[static_cast<size_t>((side * 16 + j) * P + m)] = j == 2 ? 100.0f : 0.0f;
    l.data[static_cast<size_t>(64 * P + m)] = 3.0f;
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 640, 640), 0);
    CellHandle handle;
    ASSERT_EQ(handle.created, 0);
    feature_cell_result_handle* const cells = handle.cells;
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 20, 20, cells), 0);
    ASSERT_EQ(cells->count, 1);
    EXPECT_NEAR(rectWidth(cells->records[0].box), 4 * 16, 1.5);  // cells of 16 pixels
    EXPECT_NEAR(cells->records[0].box.ulx, 18.5 * 16, 1.5);
}

// The settings print: the banner, the network size, layer 0's classes, then per layer its grid
// and anchors (truncated to integers), and a closing line of 69 stars.
TEST(OdMovFeature, PrintShowsEveryLayersGridAndAnchors) {
    Layer a(20, 10, 2, 3), b(5, 4, 1, 3);
    a.meta.anchors[1][0] = 12.7f;
    a.meta.anchors[1][1] = 30.2f;
    const zvivs_od_feature_t layers[2] = {a.rec, b.rec};
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, layers, 2, 640, 640), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(feature_utils_print_feature_info(&h), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const char* lines[] = {"************************[od_mov] feature_info*************************",
                           "net_w:640 net_h:640",
                           "class_num:3",
                           "layer_0 feat_w:  20 feat_h:  10 anchor_num:2: (  64,  64) (  12,  30) ",
                           "layer_1 feat_w:   5 feat_h:   4 anchor_num:1: (  64,  64) ",
                           "*********************************************************************"};
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found + std::strlen(line);
    }
}

// Search containers: the size is the sum of the pieces, each rounded up to 32 bytes, and a create
// stays inside it; sizes that do not fit are refused; a full container stops the search.
TEST(OdMovFeature, SearchContainerSizesAndCapacity) {
    EXPECT_EQ(feature_utils_calc_memsize_search_result_handle(4, 5000), 1100064 + 80000 + 160 + 32);
    EXPECT_EQ(feature_utils_calc_memsize_search_result_handle(100, 5000),
              1100064 + 80000 + 4000 + 800);
    EXPECT_EQ(feature_utils_calc_memsize_search_result_handle(4, -10), -2);
    EXPECT_EQ(feature_utils_calc_memsize_search_result_handle(1, INT32_MAX), -2);
    EXPECT_EQ(feature_utils_calc_memsize_cell_result_handle(300, 8), 32 + 2400 * 220);
    EXPECT_EQ(feature_utils_calc_memsize_cell_result_handle(-1, 8), -2);
    SearchHandle handle(100, 3);
    ASSERT_EQ(handle.created, 0);
    feature_search_result_handle* const s = handle.s;
    EXPECT_LE(handle.used, handle.need + 31);
    // Two anchors in each of two cells: four candidates for three records.
    Layer l(20, 20, 2, 1, 640);
    l.plant(2, 2, 0, 0.3f);
    l.plant(2, 2, 1, 0.3f);
    l.plant(3, 2, 0, 0.3f);
    l.plant(3, 2, 1, 0.3f);
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 640, 640), 0);
    const od_rect_t all{0, 0, 639, 639};
    ASSERT_EQ(feature_utils_get_result_by_multi_layer_multi_rects(&h, 1, &all, 0, 1, s, 0.2f, 0.4f),
              0);
    EXPECT_EQ(s->result_num, 3);
    EXPECT_EQ(s->p_queue[0].count, 3);
}

// A layer that saw only the right half of the picture reads its cells into that half: a cell read
// and a search both take the region's size and origin, and the search maps its rectangles into
// the region before it looks at the cells.
TEST(OdMovFeature, RegionLayersReadIntoTheirPartOfThePicture) {
    // The lower half of a 1920 x 1080 picture: rows 540 .. 1078, 539 rows.
    const od_region_t lower{1, {0, 512, 1023, 1023}};
    int32_t rw = 0, rh = 0;
    get_roi_size(1920, 1080, &lower, &rw, &rh);
    EXPECT_EQ(rw, 1919);
    EXPECT_EQ(rh, 539);

    // The right half: columns 960 .. 1918 (959 wide), rows 0 .. 1078 (1079 high).
    Layer l(20, 20, 1, 1, 640);
    l.meta.roi_enable = 1;
    const int16_t right[4] = {512, 0, 1023, 1023};
    std::memcpy(l.meta.roi_rect, right, sizeof right);
    l.plant(10, 10, 0, 0.8f);
    l.plant(5, 10, 0, 0.3f);
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 1920, 1080), 0);
    CellHandle cell;
    ASSERT_EQ(cell.created, 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 10, 10, cell.cells), 0);
    ASSERT_EQ(cell.cells->count, 1);
    // centre 10.5 / 20 and size 64 / 640 of the region, moved by its origin
    const od_rect_t& b = cell.cells->records[0].box;
    EXPECT_NEAR(b.ulx, 960 + 0.475 * 959, 1.5);
    EXPECT_NEAR(b.lrx, 960 + 0.575 * 959, 1.5);
    EXPECT_NEAR(b.uly, 0.475 * 1079, 1.5);
    EXPECT_NEAR(b.lry, 0.575 * 1079, 1.5);

    // The whole region as the search rectangle covers cell column 5, which the same rectangle
    // taken in the whole picture (network columns 320 and up) would not.
    SearchHandle search(2, 100);
    ASSERT_EQ(search.created, 0);
    const od_rect_t half{960, 0, 1919, 1079};
    ASSERT_EQ(feature_utils_get_result_by_multi_layer_multi_rects(&h, 1, &half, 0, 1, search.s,
                                                                  0.2f, 0.4f),
              0);
    ASSERT_EQ(search.s->result_num, 1);
    const search_obj_info& r = search.s->records[0];
    EXPECT_EQ(r.cellId, 5 + 10 * 20);
    EXPECT_NEAR(r.box.ulx, 960 + 0.225 * 959, 1.5);
    EXPECT_NEAR(r.box.uly, 0.475 * 1079, 1.5);

    // Letterboxed, the region (taller than the network) is the picture the padding is taken
    // from: the search's record is the cell read's box.
    l.meta.is_use_letterbox = 1;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 1920, 1080), 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 5, 10, cell.cells), 0);
    ASSERT_EQ(cell.cells->count, 1);
    ASSERT_EQ(feature_utils_get_result_by_multi_layer_multi_rects(&h, 1, &half, 0, 1, search.s,
                                                                  0.2f, 0.4f),
              0);
    ASSERT_EQ(search.s->result_num, 1);
    const od_rect_t& c = cell.cells->records[0].box;
    const od_rect_t& f = search.s->records[0].box;
    EXPECT_EQ(std::vector<int32_t>({f.ulx, f.uly, f.lrx, f.lry}),
              std::vector<int32_t>({c.ulx, c.uly, c.lrx, c.lry}));
}

// Layers after the first: a search from layer 1 reads layer 1 only, every record takes its own
// layer's class tables, a cell read takes its layer's own network size, and the reader keeps the
// network's two sides as layer 0 gives them.
TEST(OdMovFeature, LaterLayersKeepTheirOwnSettings) {
    Layer a(20, 20, 1, 1, 640), b(10, 10, 1, 1, 320);
    b.meta.bold_type[0] = 7;
    a.plant(4, 4, 0, 0.3f);
    b.plant(2, 2, 0, 0.3f);
    const zvivs_od_feature_t layers[2] = {a.rec, b.rec};
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, layers, 2, 640, 640), 0);
    SearchHandle search(2, 100);
    ASSERT_EQ(search.created, 0);
    const od_rect_t all{0, 0, 639, 639};
    ASSERT_EQ(feature_utils_get_result_by_multi_layer_multi_rects(&h, 1, &all, 0, 2, search.s, 0.2f,
                                                                  0.4f),
              0);
    ASSERT_EQ(search.s->result_num, 2);
    EXPECT_EQ(search.s->records[0].bold_type, 1);
    EXPECT_EQ(search.s->records[1].layerId, 1);
    EXPECT_EQ(search.s->records[1].bold_type, 7);
    ASSERT_EQ(feature_utils_get_result_by_multi_layer_multi_rects(&h, 1, &all, 1, 2, search.s, 0.2f,
                                                                  0.4f),
              0);
    ASSERT_EQ(search.s->result_num, 1);
    EXPECT_EQ(search.s->records[0].layerId, 1);

    // The 64-pixel anchor of the 320-pixel network is a fifth of the picture.
    CellHandle cell;
    ASSERT_EQ(cell.created, 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 1, 2, 2, cell.cells), 0);
    ASSERT_EQ(cell.cells->count, 1);
    EXPECT_NEAR(rectWidth(cell.cells->records[0].box), 128, 1.5);

    // A 640 x 384 network over a 640 x 384 picture, cells of 32 pixels: the rectangle
    // (0, 0) - (100, 100) reaches cell row 4 (100 x 12 / 384, rounded up).
    Layer wide(20, 12, 1, 1, 640);
    wide.rec.net_height = 384;
    wide.plant(1, 3, 0, 0.3f);
    ASSERT_EQ(feature_utils_get_feature_info(&h, &wide.rec, 1, 640, 384), 0);
    EXPECT_EQ(h.net_width, 640);
    EXPECT_EQ(h.net_height, 384);
    const od_rect_t corner{0, 0, 100, 100};
    ASSERT_EQ(feature_utils_get_result_by_multi_layer_multi_rects(&h, 1, &corner, 0, 1, search.s,
                                                                  0.2f, 0.4f),
              0);
    EXPECT_EQ(search.s->result_num, 1);
}

// The anchor-free layout: the band applies to the best class score in a search too; bins so
// large that the exponents would clamp still give the distance of the largest bin; a box ending
// on the grid's right edge ends on the picture's last column.
TEST(OdMovFeature, AnchorFreeBandsClampedBinsAndTheLastColumn) {
    Layer l(8, 8, 1, 1, 64, false, 5);
    const int P = 64;
    auto set = [&](int x, int y, float left, float top, float right, float bottom, float cls) {
        const int m = x + y * 8;
        const float v[5] = {left, top, right, bottom, cls};
        for (int k = 0; k < 5; ++k) l.data[static_cast<size_t>(k * P + m)] = v[k];
    };
    set(7, 3, 1.0f, 1.0f, 0.5f, 1.0f, 0.0f);  // x1 = 8.0, class probability 0.5
    feature_utils_handle h;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 64, 64), 0);
    CellHandle cell;
    ASSERT_EQ(cell.created, 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 7, 3, cell.cells), 0);
    ASSERT_EQ(cell.cells->count, 1);
    EXPECT_EQ(cell.cells->records[0].box.lrx, 63);
    SearchHandle search(1, 10);
    ASSERT_EQ(search.created, 0);
    const od_rect_t all{0, 0, 63, 63};
    struct Band {
        float lo, hi;
        int32_t found;
    } bands[] = {{0.4f, 0.6f, 1}, {0.6f, 1.0f, 0}, {0.0f, 0.4f, 0}};
    for (const Band& band : bands) {
        ASSERT_EQ(feature_utils_get_result_by_multi_layer_multi_rects(&h, 1, &all, 0, 1, search.s,
                                                                      band.lo, band.hi),
                  0);
        EXPECT_EQ(search.s->result_num, band.found) << band.lo << " .. " << band.hi;
    }

    // regmax 16, bin 2 at 200 and every other bin at 100: a distance of 2 cells on each side.
    Layer big(40, 40, 1, 1, 640, false, 65);
    const int BP = 1600, m = 20 + 20 * 40;
    for (int side = 0; side < 4; ++side)
        for (int j = 0; j < 16; ++j)
            big.data[static_cast<size_t>((side * 16 + j) * BP + m)] = j == 2 ? 200.0f : 100.0f;
    big.data[static_cast<size_t>(64 * BP + m)] = 3.0f;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &big.rec, 1, 640, 640), 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 20, 20, cell.cells), 0);
    ASSERT_EQ(cell.cells->count, 1);
    EXPECT_NEAR(rectWidth(cell.cells->records[0].box), 4 * 16, 1.5);
}

// Reads that the reader refuses or bounds: a source picture without height, a layer index past
// the frame's ten layers, a search container created on no memory, more rectangles than the
// container has queues (held to its queues), the network boxes right behind the queues; an
// interleaved layer decodes as such whatever channel count it announces; a cell read back by its
// index is the cell read's box in a letterboxed picture too.
TEST(OdMovFeature, RefusalsBoundsAndLayouts) {
    Layer l(20, 20, 1, 1, 640);
    l.plant(3, 3, 0, 0.8f);
    feature_utils_handle h;
    CellHandle cell;
    ASSERT_EQ(cell.created, 0);
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 640, 0), 0);
    EXPECT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 3, 3, cell.cells), -2);
    std::vector<zvivs_od_feature_t> ten(10, l.rec);
    ASSERT_EQ(feature_utils_get_feature_info(&h, ten.data(), 10, 640, 640), 0);
    EXPECT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 9, 3, 3, cell.cells), 0);
    EXPECT_EQ(cell.cells->count, 1);
    EXPECT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 10, 3, 3, cell.cells), -2);

    feature_search_result_handle* none = nullptr;
    uint8_t* nowhere = nullptr;
    EXPECT_EQ(feature_utils_create_search_result_handle(&none, &nowhere, 2, 10), -2);
    EXPECT_EQ(none, nullptr);
    SearchHandle search(4, 10);
    ASSERT_EQ(search.created, 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(search.s->p_queue_rect),
              reinterpret_cast<uint8_t*>(search.s->p_queue) + 4 * 32);
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 640, 640), 0);
    const od_rect_t rects[5] = {
        {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 639, 639}};
    ASSERT_EQ(feature_utils_get_result_by_multi_layer_multi_rects(&h, 5, rects, 0, 1, search.s,
                                                                  0.0f, 1.0f),
              0);
    EXPECT_EQ(search.s->now_queue_num, 4);
    // the band [0, 1] takes the four cells of the first rectangles; the record after them is
    // left as the search cleared it
    ASSERT_EQ(search.s->result_num, 4);
    EXPECT_EQ(search.s->records[3].bold_type, 1);
    EXPECT_EQ(search.s->records[4].bold_type, 0);
    // cell 0 reads back by its index
    Layer first(20, 20, 1, 1, 640);
    first.plant(0, 0, 0, 0.8f);
    ASSERT_EQ(feature_utils_get_feature_info(&h, &first.rec, 1, 640, 640), 0);
    search_obj_info zero{};
    EXPECT_EQ(feature_utils_get_result_by_cell_id(&first.rec, 0, 0, 0, &zero,
                                                  &h.feature_inner_control_params[0]),
              1);

    Layer odd(20, 20, 1, 1, 640);
    odd.rec.channel_num = 3;
    odd.plant(3, 3, 0, 0.8f);
    ASSERT_EQ(feature_utils_get_feature_info(&h, &odd.rec, 1, 640, 640), 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 3, 3, cell.cells), 0);
    EXPECT_EQ(cell.cells->count, 1);

    l.meta.is_use_letterbox = 1;
    ASSERT_EQ(feature_utils_get_feature_info(&h, &l.rec, 1, 1920, 1080), 0);
    ASSERT_EQ(feature_utils_get_result_by_single_layer_single_cell(&h, 0, 3, 3, cell.cells), 0);
    ASSERT_EQ(cell.cells->count, 1);
    search_obj_info back{};
    ASSERT_EQ(feature_utils_get_result_by_cell_id(&l.rec, 3 + 3 * 20, 0, 0, &back,
                                                  &h.feature_inner_control_params[0]),
              1);
    const od_rect_t& b = cell.cells->records[0].box;
    EXPECT_EQ(std::vector<int32_t>({back.box.ulx, back.box.uly, back.box.lrx, back.box.lry}),
              std::vector<int32_t>({b.ulx, b.uly, b.lrx, b.lry}));
}

// ---- trajectory measures -----------------------------------------------------------------
std::vector<track_trajectory_info> path(std::initializer_list<std::pair<int, int>> pts,
                                        int size = 40) {
    std::vector<track_trajectory_info> v;
    for (const auto& p : pts) {
        track_trajectory_info e{};
        e.ncx = static_cast<int16_t>(p.first);
        e.ncy = static_cast<int16_t>(p.second);
        e.nwidth = e.nheight = size;
        e.nbox = {
            static_cast<int16_t>(p.first - size / 2), static_cast<int16_t>(p.second - size / 2),
            static_cast<int16_t>(p.first + size / 2), static_cast<int16_t>(p.second + size / 2)};
        v.push_back(e);
    }
    return v;
}

TEST(OdMovTrajectory, AnglesAndRamp) {
    EXPECT_EQ(od_mov_cal_vector_angle(1, 1), 45);
    EXPECT_EQ(od_mov_cal_vector_angle(-1, 1), 135);
    EXPECT_EQ(od_mov_cal_vector_angle(1, -1), 315);
    EXPECT_EQ(od_mov_cal_vector_angle(-1, -1), 225);
    EXPECT_EQ(od_mov_cal_vector_angle(0, 0), -1);
    EXPECT_EQ(od_mov_cal_vector_angle(0, 5), 90);
    EXPECT_EQ(od_mov_cal_vector_angle(-3, 0), 180);
    EXPECT_EQ(od_mov_cal_vector_angle(0, -5), 270);
    EXPECT_EQ(od_mov_cal_vector_angle(4, 0), 0);
    EXPECT_EQ(od_mov_linear_ramp(80, 20, 90, 15, 85), 17);
    EXPECT_EQ(od_mov_linear_ramp(80, 20, 90, 15, 80), 20);
    EXPECT_EQ(od_mov_linear_ramp(5, 1, 5, 9, 3), 0);
}

// A turn counts as sharp above 135 degrees: right, then back left and down at 135 degrees (45 just
// above 45 before truncation) is not one; left and down at 136 or 137 degrees is.
TEST(OdMovTrajectory, SharpTurnsAreThoseAbove135Degrees) {
    struct Case {
        int16_t cy;
        int32_t turns;
    } cases[] = {{140, 0}, {139, 1}, {138, 1}};
    for (const Case& c : cases) {
        const auto turn = path({{100, 100}, {140, 100}, {100, c.cy}});
        EXPECT_EQ(od_mov_cal_track_break_angle(turn.data(), 3), c.turns) << c.cy;
    }
}

// Both steps of a turn must be long: a short shuffle before or after a long step back is jitter,
// not a sharp turn.
TEST(OdMovTrajectory, SharpTurnsNeedTwoLongSteps) {
    struct Case {
        int bx, cx;  // A at x 100; all on one row
        int32_t turns;
        const char* what;
    } cases[] = {
        {120, 20, 0, "short step, then long back"},
        {200, 180, 0, "long step, then short back"},
        {130, 30, 0, "30 units is not long"},
        {131, 31, 1, "31 units, then long back"},
    };
    for (const Case& c : cases) {
        const auto p = path({{100, 100}, {c.bx, 100}, {c.cx, 100}});
        EXPECT_EQ(od_mov_cal_track_break_angle(p.data(), 3), c.turns) << c.what;
    }
}

TEST(OdMovTrajectory, VectorAngleRows) {
    struct Case {
        int32_t dx, dy, angle;
    } cases[] = {{1, 0, 0},   {-1, 0, 180},  {0, 1, 90},     {0, -1, 270},
                 {1, 50, 88}, {-50, 1, 179}, {-1, -50, 268}, {50, -1, 359},
                 {3, 4, 53},  {152, 163, 47}};  // 46.99999... with the true pi, 47.00005
                                                // with 3.14159
    for (const Case& c : cases)
        EXPECT_EQ(od_mov_cal_vector_angle(c.dx, c.dy), c.angle) << c.dx << "," << c.dy;
}

// Whether the first and the last of three long steps cross: only a proper crossing counts, not an
// end point on the other segment nor lines that meet beyond a segment's end.
TEST(OdMovTrajectory, CrossingsOfLongSteps) {
    struct Case {
        int16_t x2, y2, x3, y3;
        int32_t crossings;
        const char* what;
    } cases[] = {
        {200, 100, 100, 200, 1, "an X"},
        {200, 100, 150, 150, 0, "ends on the first step"},
        {150, 100, 250, 140, 0, "both ends on one side"},
        {250, 190, 190, 250, 0, "the lines meet beyond the first step"},
        {120, 60, 60, 140, 0, "the lines meet before the first step"},
        {180, 60, 110, 170, 1, "crossing near the start"},
        {150, 150, 250, 60, 0, "starts on the first step"},
        {110, 170, 150, 150, 0, "ends on the first step from its other side"},
    };
    for (const Case& c : cases) {
        const auto p = path({{100, 100}, {200, 200}, {c.x2, c.y2}, {c.x3, c.y3}});
        EXPECT_EQ(od_mov_cal_track_break_across(p.data(), 4), c.crossings) << c.what;
    }
}

// An outlier step must be more than 4 times the mean of the others and, below 225 times, longer
// than 900 squared units.
TEST(OdMovTrajectory, LineJumpBounds) {
    struct Case {
        int16_t dx, dy;  // the last step; the two before are (small, small / 3)
        int16_t small;
        int32_t jumps;
    } cases[] = {
        {30, 0, 3, 0},    // 900 against a mean of 10: not above 900
        {30, 1, 3, 1},    // 901
        {30, 0, 2, 0},    // 900 against a mean of 4: 225 times, not more
        {31, 0, 2, 1},    // 961: 240 times
        {30, 10, 15, 0},  // 1000 against a mean of 250: 4 times, not more
        {35, 5, 15, 1},   // 1250: 5 times
        {15, 1, 1, 1},    // 226 against a mean of 1: 226 times
        {15, 0, 1, 0},    // 225: 225 times, not more
    };
    for (const Case& c : cases) {
        const int16_t s = c.small, t = static_cast<int16_t>(c.small / 3);
        const auto p = path(
            {{100, 100},
             {static_cast<int16_t>(100 + s), static_cast<int16_t>(100 + t)},
             {static_cast<int16_t>(100 + 2 * s), static_cast<int16_t>(100 + 2 * t)},
             {static_cast<int16_t>(100 + 2 * s + c.dx), static_cast<int16_t>(100 + 2 * t + c.dy)}});
        EXPECT_EQ(od_mov_is_track_line_jump(p.data(), 4), c.jumps) << c.dx << "," << c.dy;
    }
}

// The size test keeps the last height (or the widest width while the height is 0 or less).
TEST(OdMovTrajectory, RectSizeChangeRows) {
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> wh;
        int32_t result;
    } cases[] = {
        {{{50, 0}}, 0},                   // no height: widest 50 against 0
        {{{-5, -10}}, 1},                 // 0 against -10
        {{{-5, -11}}, 0},                 // 0 against -11
        {{{40, 30}, {90, 31}}, 1},        // a height: high and low are that height
        {{{40, 0}, {20, 0}}, 0},          // widest 40 against 0
        {{{5, 0}, {9, 0}}, 1},            // widest 9 against 0
        {{{7, 10000}}, 0},                // a huge height: 10000 against min(10000, 7)
        {{{0, 9980}, {9995, 10000}}, 0},  // 10000 against min(9980, 9995)
    };
    for (const Case& c : cases) {
        std::vector<track_trajectory_info> v(c.wh.size());
        for (size_t i = 0; i < c.wh.size(); ++i) {
            v[i].nwidth = c.wh[i].first;
            v[i].nheight = c.wh[i].second;
        }
        EXPECT_EQ(od_mov_is_track_rect_size_change(v.data(), static_cast<int32_t>(v.size())),
                  c.result)
            << c.wh.front().first << "x" << c.wh.front().second;
    }
}

TEST(OdMovTrajectory, Measures) {
    const int16_t first[2] = {100, 100};
    const auto still = path({{100, 100}, {110, 105}, {95, 120}, {120, 90}});
    EXPECT_EQ(od_mov_cal_track_sector_angle(still.data(), 4, 60, first), 360);
    const auto line = path({{100, 100}, {140, 100}, {180, 100}, {220, 100}});
    EXPECT_EQ(od_mov_cal_track_sector_angle(line.data(), 4, 60, first), 0);
    // Once away, an entry back near the first point counts too (at 45 degrees).
    const auto returns = path({{100, 100}, {140, 100}, {110, 110}, {180, 100}});
    EXPECT_EQ(od_mov_cal_track_sector_angle(returns.data(), 4, 60, first), 45);
    EXPECT_EQ(od_mov_cal_track_break_across(line.data(), 4), 0);
    EXPECT_EQ(od_mov_cal_track_break_angle(line.data(), 4), 0);
    EXPECT_EQ(od_mov_is_track_line_jump(line.data(), 4), 0);
    int32_t inc = 0, dec = 0, equ = 0;
    ASSERT_EQ(od_mov_is_track_increase_extern(line.data(), 4, 60, &inc, &dec, &equ), 0);
    EXPECT_EQ(inc, 3);
    EXPECT_EQ(dec, 0);
    EXPECT_EQ(equ, 1);
    // Right, left, right in long steps: the turn is taken back at once and not counted.
    const auto zigzag = path({{100, 100}, {150, 100}, {110, 100}, {160, 100}});
    EXPECT_EQ(od_mov_cal_track_break_angle(zigzag.data(), 4), 0);
    const auto back = path({{100, 100}, {150, 100}, {110, 100}, {60, 100}});
    EXPECT_EQ(od_mov_cal_track_break_angle(back.data(), 4), 1);
    const auto cross = path({{100, 100}, {200, 200}, {200, 100}, {100, 200}});
    EXPECT_EQ(od_mov_cal_track_break_across(cross.data(), 4), 1);
    // Two long steps with a short one between them are neighbours among the segments; their
    // crossing is one pair, counted once.
    const auto across = path({{100, 100}, {200, 200}, {205, 200}, {100, 160}});
    EXPECT_EQ(od_mov_cal_track_break_across(across.data(), 4), 1);
    const auto jump =
        path({{100, 100}, {104, 100}, {108, 100}, {148, 100}, {152, 100}, {156, 100}});
    EXPECT_EQ(od_mov_is_track_line_jump(jump.data(), 6), 1);
    EXPECT_EQ(od_mov_cal_track_rect_overlap_change(still.data(), 1), 0);
    const auto same = path({{100, 100}, {100, 100}, {100, 100}});
    EXPECT_EQ(od_mov_cal_track_rect_overlap_change(same.data(), 3), 0);
    EXPECT_EQ(od_mov_is_track_rect_size_change(same.data(), 3), 1);
    // An entry 30 from the first point is still near it; one direction alone gives no sector.
    const auto near = path({{100, 100}, {130, 100}, {100, 140}, {100, 180}});
    EXPECT_EQ(od_mov_cal_track_sector_angle(near.data(), 4, 60, first), 0);
    const auto once = path({{100, 100}, {100, 110}, {100, 200}});
    EXPECT_EQ(od_mov_cal_track_sector_angle(once.data(), 3, 60, first), 360);
    // Two short of the farthest distance still counts as equal, three as a decrease.
    const auto back2 = path({{100, 100}, {140, 100}, {138, 100}, {137, 100}});
    ASSERT_EQ(od_mov_is_track_increase_extern(back2.data(), 4, 60, &inc, &dec, &equ), 0);
    EXPECT_EQ(std::vector<int32_t>({inc, equ, dec}), std::vector<int32_t>({1, 2, 1}));
    // A vertical long step has an x range of no width: it crosses nothing.
    const auto upright = path({{100, 100}, {100, 200}, {50, 150}, {150, 150}});
    EXPECT_EQ(od_mov_cal_track_break_across(upright.data(), 4), 0);
    // A turn taken back exactly 30 degrees off the first direction still counts.
    const auto off30 = path({{100, 100}, {150, 100}, {100, 100}, {200, 158}});
    ASSERT_EQ(od_mov_cal_vector_angle(100, 58), 30);
    EXPECT_EQ(od_mov_cal_track_break_angle(off30.data(), 4), 2);
    // Steps of exactly 30 are not long: turning back on them is no sharp turn.
    const auto short30 = path({{100, 100}, {130, 100}, {100, 100}});
    EXPECT_EQ(od_mov_cal_track_break_angle(short30.data(), 3), 0);
    // The overlap change takes the smaller share of each pair of boxes: 512, then 1024.
    std::vector<track_trajectory_info> shrink(3);
    shrink[0].nbox = {0, 0, 100, 100};
    shrink[1].nbox = {0, 0, 50, 100};
    shrink[2].nbox = {0, 0, 50, 100};
    EXPECT_EQ(od_mov_cal_track_rect_overlap_change(shrink.data(), 3), 256);
    // Only the n entries count: 1024, then 512; an entry beyond them would pull the mean up.
    std::vector<track_trajectory_info> beyond(4);
    beyond[0].nbox = beyond[1].nbox = {0, 0, 100, 100};
    beyond[2].nbox = beyond[3].nbox = {0, 0, 50, 100};
    EXPECT_EQ(od_mov_cal_track_rect_overlap_change(beyond.data(), 3), 256);
    // The directions are taken from the track's first point, also after its entry left the list.
    const auto later = path({{140, 100}, {180, 100}, {100, 140}});
    EXPECT_EQ(od_mov_cal_track_sector_angle(later.data(), 3, 60, first), 90);
    // No entries: the three counts are written as 0.
    inc = dec = equ = 7;
    ASSERT_EQ(od_mov_is_track_increase_extern(line.data(), 0, 60, &inc, &dec, &equ), 0);
    EXPECT_EQ(std::vector<int32_t>({inc, equ, dec}), std::vector<int32_t>({0, 0, 0}));
    EXPECT_EQ(od_mov_cal_track_sector_angle(nullptr, 3, 60, first), -15);
    EXPECT_EQ(od_mov_is_track_increase_extern(line.data(), 4, 60, &inc, nullptr, &equ), -15);
}

// A missing list or output is refused with -15 and the function's own line, before anything is
// read or written.
TEST(OdMovTrajectory, MissingArgumentsAreRefused) {
    const int16_t first[2] = {100, 100};
    int32_t inc = 7, dec = 7, equ = 7;
    struct Case {
        std::function<int32_t()> call;
        const char* line;
    } cases[] = {
        {[&] { return od_mov_cal_track_sector_angle(nullptr, 3, 60, first); },
         "check p_track_trajectory_info_list is NULL in od_mov_cal_track_sector_angle"},
        {[&] { return od_mov_is_track_increase_extern(nullptr, 3, 60, &inc, &dec, &equ); },
         "check p_track_trajectory_info_list is NULL in od_mov_is_track_increase_extern"},
        {[] { return od_mov_cal_track_break_across(nullptr, 3); },
         "check p_track_trajectory_info_list is NULL in od_mov_cal_track_break_across"},
        {[] { return od_mov_cal_track_break_angle(nullptr, 3); },
         "check p_track_trajectory_info_list is NULL in od_mov_cal_track_break_angle"},
        {[] { return od_mov_is_track_line_jump(nullptr, 3); },
         "check p_track_trajectory_info_list is NULL in od_mov_is_track_line_jump"},
        {[] { return od_mov_is_track_rect_size_change(nullptr, 3); },
         "check p_track_trajectory_info_list is NULL in od_mov_is_track_rect_size_change"},
        {[] { return od_mov_cal_track_rect_overlap_change(nullptr, 3); },
         "check p_track_trajectory_info_list is NULL in od_mov_cal_track_rect_overlap_change"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(c.call(), -15) << c.line;
        EXPECT_TRUE(
            log.has(std::string("(p_track_trajectory_info_list != NULL) failed. ") + c.line))
            << log.text();
    }
    const auto line = path({{100, 100}, {140, 100}, {180, 100}});
    {
        LogCapture log;
        EXPECT_EQ(od_mov_cal_track_sector_angle(line.data(), 3, 60, nullptr), -15);
        EXPECT_TRUE(
            log.has("check p_first_rect_point_1024 is NULL in od_mov_cal_track_sector_angle"));
    }
    struct Out {
        int32_t *inc, *dec, *equ;
        const char* text;
    } outs[] = {
        {nullptr, &dec, &equ, "(p_inc_num != NULL)"},
        {&inc, nullptr, &equ, "(p_dec_num != NULL)"},
        {&inc, &dec, nullptr, "(p_equ_num != NULL)"},
    };
    for (const Out& o : outs) {
        inc = dec = equ = 7;
        LogCapture log;
        EXPECT_EQ(od_mov_is_track_increase_extern(line.data(), 3, 60, o.inc, o.dec, o.equ), -15);
        EXPECT_TRUE(log.has(o.text)) << o.text;
        // Nothing is counted when one of the outputs is missing.
        EXPECT_EQ(std::vector<int32_t>({inc, dec, equ}), std::vector<int32_t>({7, 7, 7})) << o.text;
    }
}

// The track's list always has room for 60 entries; only the first n are its trajectory, the rest
// are left over from earlier frames and must not count.
TEST(OdMovTrajectory, EntriesBeyondTheCountAreNotRead) {
    auto list = path({{100, 100}, {140, 100}, {180, 100}});
    const auto stale =
        path({{300, 300}, {400, 400}, {400, 300}, {300, 400}, {500, 300}, {300, 300}});
    list.insert(list.end(), stale.begin(), stale.end());
    list.resize(60, stale.back());
    EXPECT_EQ(od_mov_cal_track_break_across(list.data(), 3), 0);
    EXPECT_EQ(od_mov_cal_track_break_angle(list.data(), 3), 0);
    EXPECT_EQ(od_mov_is_track_line_jump(list.data(), 3), 0);
    EXPECT_EQ(od_mov_cal_track_rect_overlap_change(list.data(), 3), 0);
    const int16_t first[2] = {100, 100};
    EXPECT_EQ(od_mov_cal_track_sector_angle(list.data(), 3, 60, first), 0);
    int32_t inc = 0, dec = 0, equ = 0;
    EXPECT_EQ(od_mov_is_track_increase_extern(list.data(), 3, 60, &inc, &dec, &equ), 0);
    EXPECT_EQ(inc + dec + equ, 3);
    EXPECT_EQ(dec, 0);
}

// Directions on either side of 0 degrees are close: 10 and 350 are 20 apart, not 340.
TEST(OdMovTrajectory, DirectionsFoldAcrossZero) {
    const int16_t first[2] = {100, 100};
    ASSERT_EQ(od_mov_cal_vector_angle(100, 18), 10);
    ASSERT_EQ(od_mov_cal_vector_angle(100, -18), 350);
    const auto fan = path({{100, 100}, {200, 118}, {200, 82}});
    EXPECT_EQ(od_mov_cal_track_sector_angle(fan.data(), 3, 60, first), 20);
    // Right a little down, back left, right a little up: the turn is taken back within 30.
    const auto back = path({{100, 100}, {200, 118}, {100, 118}, {200, 100}});
    EXPECT_EQ(od_mov_cal_track_break_angle(back.data(), 4), 0);
}

// A track without entries counts as one of steady size.
TEST(OdMovTrajectory, NoEntriesKeepASteadySize) {
    const auto one = path({{100, 100}});
    EXPECT_EQ(od_mov_is_track_rect_size_change(one.data(), 0), 1);
    EXPECT_EQ(od_mov_is_track_rect_size_change(one.data(), -1), 1);
}

}  // namespace
}  // namespace kvmotion::test
