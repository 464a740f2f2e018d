// Type, size and sensitivity filters, the database exemption and the attribute search.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_filter.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

namespace {

zvivs_rect_t R(int l, int t, int r, int b) {
    return zvivs_rect_t{{static_cast<int16_t>(l), static_cast<int16_t>(t)},
                        {static_cast<int16_t>(r), static_cast<int16_t>(b)}};
}

zvivs_iaa_size_filter_t singlePixel(int method, int coupling, zvivs_rect_t rect) {
    zvivs_iaa_size_filter_t f;
    std::memset(&f, 0, sizeof f);
    f.mode = ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL;
    f.method = method;
    f.coupled_size_filtering = coupling;
    f.filter_rect = rect;
    return f;
}

}  // namespace

TEST(BalgFilter, typesByMaskAndList) {
    balgtest::LogCapture log;
    EXPECT_EQ(0, obj_type_filter(161, 0x1, nullptr, 0));
    {
        balgtest::ScopedLevel debug("balg_tba", 5);
        EXPECT_EQ(1, obj_type_filter(161, 0x2, nullptr, 0));
        EXPECT_TRUE(log.has("[obj_type_filter]obj type(161) is filter"));
    }
    EXPECT_EQ(0, obj_type_filter(1, 0x2, nullptr, 0));
    log.clear();
    EXPECT_EQ(1, obj_type_filter(3, 0x2, nullptr, 0));
    EXPECT_EQ(1, obj_type_filter(5, 0x2, nullptr, 0));
    EXPECT_EQ(2u, log.count("unsupport type("));
    log.clear();
    EXPECT_EQ(1, obj_type_filter(0, 0x2, nullptr, 0));
    EXPECT_EQ(1, obj_type_filter(8, 0x2, nullptr, 0));
    EXPECT_EQ(1, obj_type_filter(0x10000, 0x2, nullptr, 0));
    EXPECT_FALSE(log.has("unsupport type("));
    EXPECT_EQ(0, obj_type_filter(0x10000, 0x80000000u, nullptr, 0));

    // Each supported type passes by its own bit, and by no other type's bit.
    const struct {
        int32_t type;
        uint32_t bit;
    } bits[] = {{0, 0x2000}, {1, 0x2},      {2, 0x4},
                {8, 0x100},  {17, 0x20000}, {24, 0x1000000},
                {31, 0x40},  {34, 0x20},    {0x10000, 0x80000000u}};
    for (const auto& b : bits)
        for (const auto& other : bits)
            EXPECT_EQ(b.bit == other.bit ? 0 : 1, obj_type_filter(b.type, other.bit, nullptr, 0))
                << b.type << " with bit " << std::hex << other.bit;
    // The types a rule module names without the filter's lines: the supported ones but "anything"
    // and the custom types.
    for (const auto& b : bits)
        EXPECT_EQ(b.type != 0 && b.type != 0x10000 ? 1 : 0, obj_type_is_named(b.type)) << b.type;
    EXPECT_EQ(0, obj_type_is_named(161));
    EXPECT_EQ(0, obj_type_is_named(5));

    const int32_t any[2] = {7, 0}, seven[1] = {7};
    EXPECT_EQ(0, obj_type_filter(3, 0, any, 2));
    EXPECT_EQ(0, obj_type_filter(7, 0, seven, 1));
    EXPECT_EQ(1, obj_type_filter(8, 0, seven, 1));
    EXPECT_EQ(-15, obj_type_filter(8, 0, nullptr, 1));
}

TEST(BalgFilter, sizeSingleModes) {
    const zvivs_point_t c{500, 500};
    zvivs_iaa_size_filter_t f = singlePixel(3, 0, R(10, 20, 100, 200));
    EXPECT_EQ(1, obj_size_filter(&f, 50, 300, 0, 0, c, 1));
    f.coupled_size_filtering = 1;
    EXPECT_EQ(0, obj_size_filter(&f, 50, 300, 0, 0, c, 1));
    f.filter_area = zvivs_value_range_t{100, 1000};
    EXPECT_EQ(1, obj_size_filter(&f, 50, 30, 0, 0, c, 1));  // area 1500

    zvivs_iaa_size_filter_t zero = singlePixel(1, 0, R(0, 0, 0, 0));
    EXPECT_EQ(1, obj_size_filter(&zero, 5, 1, 0, 0, c, 1));
    EXPECT_EQ(0, obj_size_filter(&zero, 5, 0, 0, 0, c, 1));  // a height of 0 fits the zero bounds
    zero.coupled_size_filtering = 1;
    EXPECT_EQ(0, obj_size_filter(&zero, 5, 1, 0, 0, c, 1));

    zvivs_iaa_size_filter_t real = singlePixel(1, 0, R(10, 10, 20, 20));
    real.mode = ZVIVS_IAA_FILTER_MODE_SINGLE_USUAL;
    EXPECT_EQ(0, obj_size_filter(&real, 0, 0, 999, 999, c, 2));
    EXPECT_EQ(1, obj_size_filter(&real, 0, 0, 999, 999, c, 1));
    zvivs_iaa_size_filter_t off = real;
    off.mode = 0;
    EXPECT_EQ(0, obj_size_filter(&off, 0, 0, 999, 999, c, 1));
}

TEST(BalgFilter, sizePerspectiveInterpolation) {
    zvivs_iaa_size_filter_t f;
    std::memset(&f, 0, sizeof f);
    f.mode = ZVIVS_IAA_FILTER_MODE_MULTI_PIXEL;
    f.method = 1;
    f.filter_group_num = 2;
    // far group: max 40 high at row 100; near group: max 200 high at row 900
    f.filter_group[0].max_size = R(0, 80, 20, 120);
    f.filter_group[0].min_size = R(0, 95, 2, 105);
    f.filter_group[1].max_size = R(0, 800, 100, 1000);
    f.filter_group[1].min_size = R(0, 890, 10, 910);
    zvivs_rect_t out{};
    ASSERT_EQ(0,
              get_filter_rect(&f.filter_group[0], &f.filter_group[1], zvivs_point_t{0, 500}, &out));
    EXPECT_EQ(120, out.lr.y);
    const zvivs_point_t c{300, 500};
    EXPECT_EQ(0, obj_size_filter(&f, 30, 110, 0, 0, c, 1));
    EXPECT_EQ(1, obj_size_filter(&f, 30, 130, 0, 0, c, 1));

    // widths beyond the space are cut to 1023; negative ones give 0
    zvivs_filter_group_t a{}, b{};
    a.max_size = R(0, 0, 500, 100);
    b.max_size = R(0, 100, 1000, 200);
    ASSERT_EQ(0, get_filter_rect(&a, &b, zvivs_point_t{0, 900}, &out));
    EXPECT_EQ(1023, out.lr.x);
    a.max_size = R(0, 0, 500, 100);
    b.max_size = R(0, 100, 100, 200);
    ASSERT_EQ(0, get_filter_rect(&a, &b, zvivs_point_t{0, 900}, &out));
    EXPECT_EQ(0, out.lr.x);
    // 700 - 4 x row: 20 at row 170, -48 (so 0) at row 187
    ASSERT_EQ(0, get_filter_rect(&a, &b, zvivs_point_t{0, 170}, &out));
    EXPECT_EQ(20, out.lr.x);
    ASSERT_EQ(0, get_filter_rect(&a, &b, zvivs_point_t{0, 187}, &out));
    EXPECT_EQ(0, out.lr.x);
    // areas likewise: 7450 - 49 x row, -47 (so 0) at row 153
    a.max_size = R(0, 0, 50, 100);
    b.max_size = R(0, 100, 1, 200);
    zvivs_value_range_t range{};
    ASSERT_EQ(0, get_filter_area(&a, &b, zvivs_point_t{0, 150}, &range));
    EXPECT_EQ(100, range.max);
    ASSERT_EQ(0, get_filter_area(&a, &b, zvivs_point_t{0, 153}, &range));
    EXPECT_EQ(0, range.max);

    // equal rows: reported, and a finite size
    balgtest::LogCapture log;
    float slope = 1;
    int32_t icpt = 0;
    const zvivs_rect_t F = R(0, 100, 40, 140), N = R(0, 100, 80, 140);
    EXPECT_EQ(0, get_slope_intercept(&F, &N, &slope, &icpt, 0));
    EXPECT_TRUE(log.has("(near)center_y - (far)center_y > 0 is error"));
    EXPECT_EQ(0.0f, slope);
    EXPECT_EQ(60, icpt);

    zvivs_iaa_size_filter_t none = f;
    none.filter_group_num = 0;
    none.filter_group_num_area = 0;
    log.clear();
    EXPECT_EQ(0, obj_size_filter(&none, 1000, 1000, 0, 0, c, 1));
    EXPECT_TRUE(log.has("default no filter"));
}

TEST(BalgFilter, threeGroupsPickThePairAroundTheRow) {
    zvivs_filter_group_t g[3] = {};
    g[0].max_size = R(0, 480, 60, 560);    // mid: 80 high at row 520
    g[1].max_size = R(0, 80, 20, 120);     // far: 40 high
    g[2].max_size = R(0, 800, 100, 1000);  // near: 200 high
    int32_t f = -1, n = -1, m = -1;
    ASSERT_EQ(0, get_far_mid_near_index(g, &f, &n, &m));
    EXPECT_EQ(1, f);
    EXPECT_EQ(2, n);
    EXPECT_EQ(0, m);
}

TEST(BalgFilter, sensitivity) {
    EXPECT_EQ(1, obj_sensity_count_filter(6, 1));
    EXPECT_EQ(0, obj_sensity_count_filter(6, 2));
    EXPECT_EQ(0, obj_sensity_count_filter(1, 10));
    EXPECT_EQ(1, obj_sensity_count_filter(4, 99));  // illegal: as 4..7
    balg_obj_statu_stat_t s{};
    s.motion = 8;
    s.still = 2;
    EXPECT_EQ(1, obj_sensity_motion_filter(&s, 20, 2));
    EXPECT_EQ(1, obj_sensity_motion_filter(&s, 20, 4));
    EXPECT_EQ(0, obj_sensity_motion_filter(&s, 20, 8));
    EXPECT_EQ(0, obj_sensity_motion_filter(&s, 20, 10));
}

// The limits made once for many objects keep the per-object answers: against the motion and count
// rules written out case by case, for every sensitivity (illegal ones too), share and length.
TEST(BalgFilter, sensitivityLimitsKeepTheAnswers) {
    const auto motion = [](int32_t m, int32_t still, int32_t len, int32_t s) {
        const int32_t t = m + still;
        const float r = t > 0 ? static_cast<float>(m) / static_cast<float>(t) : 0.0f;
        if (s == 1) return (r < 0.9f || t < len) ? 1 : 0;
        if (s == 2 || s == 3) return (r < 0.7f || t <= 2 * len / 3) ? 1 : 0;
        if (s == 8) return (r < 0.2f || t <= len / 4) ? 1 : 0;
        if (s == 9) return (r < 0.1f || t <= len / 5) ? 1 : 0;
        if (s == 10) return 0;
        return (r < 0.5f || t <= len / 2) ? 1 : 0;
    };
    const int32_t kMin[11] = {5, 7, 6, 6, 5, 5, 5, 5, 3, 2, INT32_MIN};
    for (int32_t s = 0; s <= 11; ++s) {
        for (const int32_t len : {1, 2, 7, 15, 16, 60}) {
            const balg_motion_limits_t limits = obj_sensity_motion_limits(len, s);
            for (int32_t m = 0; m <= 20; ++m)
                for (int32_t still = 0; still <= 20; still += 3) {
                    balg_obj_statu_stat_t st{};
                    st.motion = m;
                    st.still = still;
                    const int32_t want = motion(m, still, len, s);
                    ASSERT_EQ(want, obj_sensity_motion_filter(&st, len, s)) << s << " " << len;
                    ASSERT_EQ(want, obj_sensity_motion_check(&st, &limits)) << s << " " << len;
                }
        }
        const balg_motion_limits_t off{1, 0.0f, 0};
        EXPECT_EQ(1, obj_sensity_motion_check(nullptr, &off));  // no statistics: filtered out
        const int32_t min = s >= 1 && s <= 10 ? kMin[s] : 5;
        EXPECT_EQ(min, obj_sensity_count_min(s)) << s;
        for (const int32_t count : {INT32_MIN, -1, 0, 1, 2, 3, 5, 6, 7, 8})
            EXPECT_EQ(count < min ? 1 : 0, obj_sensity_count_filter(count, s)) << s;
    }
}

TEST(BalgFilter, databaseExemptionAndAttributeSearch) {
    zvivs_rule_cfg_t rule;
    std::memset(&rule, 0, sizeof rule);
    zvivs_iaa_func_head_t head{};
    head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
    head.status = 1;
    zvivs_alert_info_t alert;
    std::memset(&alert, 0, sizeof alert);
    alert.rule = &rule;
    alert.function_info_ptr[0] = &head;
    EXPECT_EQ(1, base_db_filter(&alert, 1));
    EXPECT_EQ(0, base_db_filter(&alert, 0));
    zvivs_rule_func_ext_db_t db[1] = {};
    zvivs_rule_func_ext_info_t ext{};
    ext.db_info = db;
    ext.db_num = 1;
    rule.function_info_ext = &ext;
    EXPECT_EQ(0, base_db_filter(&alert, 1));
    ext.db_num = 0;  // a database list of no entries is none
    EXPECT_EQ(1, base_db_filter(&alert, 1));
    ext.db_num = 1;
    head.func_type = ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE;
    head.status = ZVIVS_IAA_ALARM_STATUS_TAKEN_AWAY;
    EXPECT_EQ(1, base_db_filter(&alert, 0));

    zvivs_obj_attr_t a45{128, 45}, a46{128, 46};
    zvivs_pub_obj_info_t obj;
    std::memset(&obj, 0, sizeof obj);
    obj.attr_num = 2;
    obj.attr_data[0] = &a45;
    obj.attr_data[1] = &a46;
    zvivs_vds_result_t res;
    std::memset(&res, 0, sizeof res);
    res.obj_nr = 1;
    res.obj_ptr = &obj;
    zvivs_vds_result_t* list[1] = {&res};
    EXPECT_EQ(nullptr, find_result_attr(1, list, 45));
    EXPECT_EQ(&a46, find_result_attr(1, list, 46));
    EXPECT_EQ(nullptr, find_result_attr(1, list, 44));
}

// Objects the re-classification leaves out: small ones, ones at the border (function 8 other than
// sub-function 7), non-vehicles in sub-function 7, and lost ones; the line names the state.
TEST(BalgFilter, reclassificationCandidates) {
    tba_param_t param;
    std::memset(&param, 0, sizeof param);
    param.basic_param.video_info.image.width = 1000;
    param.basic_param.video_info.image.height = 800;
    const struct {
        int32_t func, sub, l, t, r, b, type, state, excluded;
    } cases[] = {
        {8, 1, 100, 100, 200, 200, 1, 2, 0},  // a candidate
        {8, 1, 100, 100, 116, 116, 1, 2, 1},  // 16 x 16: small
        {8, 1, 5, 100, 200, 200, 1, 2, 1},    // within 12 of the left edge
        {8, 1, 100, 100, 200, 790, 1, 2, 1},  // within 12 of the bottom
        {8, 1, 12, 12, 988, 788, 1, 2, 0},    // 12 from every edge: inside
        {8, 1, 100, 11, 200, 200, 1, 2, 1},   // within 12 of the top
        {8, 1, 100, 100, 989, 200, 1, 2, 1},  // within 12 of the right edge
        {3, 1, 5, 100, 200, 200, 1, 2, 0},    // other functions have no border
        {8, 7, 5, 100, 200, 200, 2, 2, 0},    // sub-function 7: no border, vehicles only
        {8, 7, 100, 100, 200, 200, 1, 2, 1}, {8, 1, 100, 100, 200, 200, 1, 3, 1},  // lost
    };
    balgtest::ScopedLevel level("balg_tba", 4);
    for (const auto& c : cases) {
        param.basic_param.func_type = c.func;
        param.basic_param.sub_func_type = c.sub;
        tba_mot_obj obj;
        std::memset(&obj, 0, sizeof obj);
        obj.id = 77;
        obj.base_info.rect = R(c.l, c.t, c.r, c.b);
        obj.base_info.obj_type = c.type;
        obj.base_info.state = c.state;
        balgtest::LogCapture log;
        EXPECT_EQ(c.excluded, rmoc_choice_filter(&obj, &param))
            << c.func << "/" << c.sub << " " << c.l << "," << c.b;
        const std::string mark = "-" + std::to_string(c.state) + "),pri:";
        EXPECT_TRUE(log.has("[rmoc]choice:id:  77,pix_board_type_lost(")) << log.text();
        EXPECT_TRUE(log.has(mark)) << log.text();
    }
}

// The single-size tests at their bounds, each with only the tests its method bits ask for; the
// real-size mode tests the real size.
TEST(BalgFilter, sizeBoundsAndMethods) {
    const zvivs_point_t c{500, 500};
    const struct {
        const char* what;
        int32_t mode, method, coupling;
        zvivs_value_range_t area;
        int32_t w, h, real_w, real_h;
        int32_t filtered;
    } rows[] = {
        {"the maximum width and height are inside", 1, 1, 0, {0, 0}, 100, 200, 0, 0, 0},
        {"either: a height inside keeps a width outside", 1, 1, 1, {0, 0}, 5, 100, 0, 0, 0},
        {"either: both outside", 1, 1, 1, {0, 0}, 5, 300, 0, 0, 1},
        {"an area with a maximum of 0 but a minimum", 1, 2, 0, {100, 0}, 50, 30, 0, 0, 1},
        {"the maximum area is inside", 1, 2, 0, {100, 1500}, 50, 30, 0, 0, 0},
        {"one above the maximum area", 1, 2, 0, {100, 1499}, 50, 30, 0, 0, 1},
        {"no width and height test without its bit", 1, 2, 0, {0, 0}, 500, 500, 0, 0, 0},
        {"no area test without its bit", 1, 1, 0, {1, 2}, 50, 30, 0, 0, 0},
        {"the real size's area", 2, 2, 0, {100, 1000}, 50, 30, 10, 20, 0},
        {"the real size's area too large", 2, 2, 0, {100, 1000}, 5, 3, 50, 30, 1},
    };
    for (const auto& r : rows) {
        zvivs_iaa_size_filter_t f = singlePixel(r.method, r.coupling, R(10, 20, 100, 200));
        f.mode = r.mode;
        f.filter_area = r.area;
        EXPECT_EQ(r.filtered, obj_size_filter(&f, r.w, r.h, r.real_w, r.real_h, c, 1)) << r.what;
    }
}

namespace {

// A perspective filter of three width groups: each group's largest object at a row, its smallest
// 2 wide and 10 high at the same row.
struct Group {
    int row, maxWidth, maxHeight;
};

zvivs_iaa_size_filter_t threeGroups(const Group (&g)[3]) {
    zvivs_iaa_size_filter_t f;
    std::memset(&f, 0, sizeof f);
    f.mode = ZVIVS_IAA_FILTER_MODE_MULTI_PIXEL;
    f.method = ZVIVS_FILTER_METHOD_WIDTH_HEIGHT;
    f.filter_group_num = 3;
    for (int i = 0; i < 3; ++i) {
        f.filter_group[i].max_size =
            R(0, g[i].row - g[i].maxHeight / 2, g[i].maxWidth, g[i].row + g[i].maxHeight / 2);
        f.filter_group[i].min_size = R(0, g[i].row - 5, 2, g[i].row + 5);
    }
    return f;
}

// The widest object (20 high) the filter keeps at the row.
int widestKept(const zvivs_iaa_size_filter_t& f, int row) {
    int w = 2;
    while (w < 1100 &&
           obj_size_filter(&f, w + 1, 20, 0, 0, zvivs_point_t{500, int16_t(row)}, 1) == 0)
        ++w;
    return w;
}

}  // namespace

// With three groups the row of the middle group picks the pair the object's row is interpolated
// between: the middle and the near group below it, the far and the middle one above it. The far
// group is the least tall, the near one the tallest, the lower index on a tie, and the middle one
// the last index that is neither.
TEST(BalgFilter, sizePerspectiveOfThreeGroups) {
    const struct {
        const char* what;
        Group groups[3];
        int row, widest;
    } rows[] = {
        // far 0, mid 1 (row 500), near 2: below the middle row (500:80)-(900:100)
        {"below the middle row", {{100, 20, 40}, {500, 80, 40}, {900, 100, 200}}, 700, 90},
        {"above the middle row", {{100, 20, 40}, {500, 80, 40}, {900, 100, 200}}, 300, 50},
        {"just below the middle row", {{100, 20, 40}, {500, 80, 40}, {900, 100, 200}}, 509, 80},
        // near on a tie: group 1 (row 900), the middle one group 2 (row 500)
        {"near is the lower index", {{100, 20, 40}, {900, 100, 200}, {500, 80, 200}}, 700, 90},
        // all of one height: far and near are group 0, the middle one group 2 (row 900)
        {"far and near coincide", {{100, 20, 40}, {500, 80, 40}, {900, 100, 40}}, 950, 105},
    };
    for (const auto& r : rows) {
        const zvivs_iaa_size_filter_t f = threeGroups(r.groups);
        EXPECT_EQ(r.widest, widestKept(f, r.row)) << r.what;
    }
}

// The middle group's row is the mean of the rows of its largest and its smallest rectangle: an
// object on that row is interpolated between the far and the middle group, one row lower between
// the middle and the near group.
TEST(BalgFilter, theMiddleRowAveragesItsTwoRectangles) {
    zvivs_iaa_size_filter_t f = threeGroups({{100, 20, 40}, {500, 80, 80}, {900, 400, 200}});
    f.filter_group[1].min_size = R(0, 515, 2, 525);  // middle row (500 + 520) / 2 = 510
    EXPECT_EQ(81, widestKept(f, 510)) << "far to middle: 0.15 x 510 + 5";
    EXPECT_EQ(88, widestKept(f, 511)) << "middle to near: 0.8 x 511 - 320";
}

// The area bounds interpolate the groups' areas (width x height) and are cut to 1024 x 1024; the
// rule's own area range is not what is tested.
TEST(BalgFilter, sizePerspectiveOfAreas) {
    zvivs_iaa_size_filter_t f;
    std::memset(&f, 0, sizeof f);
    f.mode = ZVIVS_IAA_FILTER_MODE_MULTI_PIXEL;
    f.method = ZVIVS_FILTER_METHOD_AREA;
    f.filter_group_num_area = 2;
    // far: up to 20 x 40 (800) at row 100; near: up to 100 x 200 (20000) at row 900
    f.filter_group_area[0].max_size = R(0, 80, 20, 120);
    f.filter_group_area[0].min_size = R(0, 95, 2, 105);
    f.filter_group_area[1].max_size = R(0, 800, 100, 1000);
    f.filter_group_area[1].min_size = R(0, 890, 10, 910);
    const zvivs_point_t c{500, 500};  // area 110 to 10400 at row 500
    EXPECT_EQ(0, obj_size_filter(&f, 100, 104, 0, 0, c, 1));
    EXPECT_EQ(1, obj_size_filter(&f, 100, 105, 0, 0, c, 1));
    EXPECT_EQ(0, obj_size_filter(&f, 11, 10, 0, 0, c, 1));
    EXPECT_EQ(1, obj_size_filter(&f, 10, 10, 0, 0, c, 1));

    // near: up to 1000 x 1000 at row 900, so 1153627 at row 1023, cut to 1048576
    f.filter_group_area[1].max_size = R(0, 400, 1000, 1400);
    const zvivs_point_t bottom{500, 1023};
    EXPECT_EQ(0, obj_size_filter(&f, 1000, 1048, 0, 0, bottom, 1));
    EXPECT_EQ(1, obj_size_filter(&f, 1000, 1049, 0, 0, bottom, 1));
    EXPECT_EQ(0, obj_size_filter(&f, 1024, 1024, 0, 0, bottom, 1)) << "the whole space";
}
