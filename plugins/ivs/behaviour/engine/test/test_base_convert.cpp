// Public-space conversions, alarm points, picture records and type tables.
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

namespace {
zvivs_rect_t R(int l, int t, int r, int b) {
    return zvivs_rect_t{{static_cast<int16_t>(l), static_cast<int16_t>(t)},
                        {static_cast<int16_t>(r), static_cast<int16_t>(b)}};
}
void expectRect(const zvivs_rect_t& r, int l, int t, int rr, int b) {
    EXPECT_EQ(l, r.ul.x);
    EXPECT_EQ(t, r.ul.y);
    EXPECT_EQ(rr, r.lr.x);
    EXPECT_EQ(b, r.lr.y);
}
}  // namespace

TEST(BalgConvert, imageToPublicAndBack) {
    struct Case {
        zvivs_rect_t in;
        int l, t, r, b;
    } cases[] = {
        {R(0, 0, 1919, 1079), 0, 0, 1023, 1023},
        {R(960, 540, 1920, 1080), 512, 512, 1023, 1023},
        {R(-5, 10, 100, 100), 0, 9, 53, 94},
        {R(10, 10, -5, 100), 5, 9, -2, 94},
    };
    for (const Case& c : cases) {
        zvivs_rect_t out{};
        ASSERT_EQ(0, convert_image_rect_to_pub(&c.in, 1920, 1080, &out));
        expectRect(out, c.l, c.t, c.r, c.b);
    }
    zvivs_rect_t img{};
    const zvivs_rect_t full = R(0, 0, 1023, 1023);
    ASSERT_EQ(0, convert_rectpub_to_alg(&full, 1920, 1080, &img));
    expectRect(img, 0, 0, 1918, 1078);
    const zvivs_rect_t thin = R(10, 10, 10, 20);
    EXPECT_EQ(-15, convert_rectpub_to_alg(&thin, 1920, 1080, &img));
    const zvivs_rect_t tiny = R(0, 0, 1, 1);
    EXPECT_EQ(110, convert_rectpub_to_alg(&tiny, 100, 100, &img));
    expectRect(img, 0, 0, 0, 0);
    EXPECT_EQ(-15, convert_image_rect_to_pub(nullptr, 10, 10, &img));
    // A point as a rectangle's upper left corner; no picture size gives no quotient to take.
    zvivs_point_t pt{};
    const zvivs_point_t mid{960, 540}, off{-4, 2000};
    ASSERT_EQ(0, convert_image_point_to_pub(&mid, 1920, 1080, &pt));
    EXPECT_EQ(512, pt.x);
    EXPECT_EQ(512, pt.y);
    ASSERT_EQ(0, convert_image_point_to_pub(&off, 1920, 1080, &pt));
    EXPECT_EQ(0, pt.x);
    EXPECT_EQ(1023, pt.y);
    EXPECT_EQ(-15, convert_image_point_to_pub(&mid, 0, 1080, &pt));
    EXPECT_EQ(-15, convert_image_point_to_pub(&mid, 1920, 0, &pt));
    EXPECT_EQ(-15, convert_image_rect_to_pub(&full, 0, 1080, &img));
}

// Public rectangles back to picture pixels: the upper corner clamped at 0 (and only below 0), the
// lower corner cut to the last pixel, an empty source refused, an empty result still written.
TEST(BalgConvert, publicToPicture) {
    struct Case {
        zvivs_rect_t in;
        int w, h, ret, l, t, r, b;
    } cases[] = {
        {R(0, 0, 1023, 1023), 1920, 1080, 0, 0, 0, 1918, 1078},
        {R(-10, -20, 512, 512), 1920, 1080, 0, 0, 0, 960, 540},
        {R(1, 1, 100, 100), 1024, 1024, 0, 1, 1, 100, 100},
        {R(2, 3, 1100, 1200), 1024, 1024, 0, 2, 3, 1023, 1023},
        {R(0, 0, 1, 1), 100, 100, 110, 0, 0, 0, 0},
        {R(10, 10, 10, 20), 1920, 1080, -15, 18, 10, 18, 21},
        // a corner beyond the space lands on the picture's last pixel, not one past it
        {R(0, 0, 1024, 1024), 100, 100, 0, 0, 0, 99, 99},
    };
    for (const Case& c : cases) {
        zvivs_rect_t out{};
        EXPECT_EQ(c.ret, convert_rectpub_to_alg(&c.in, c.w, c.h, &out)) << c.in.ul.x;
        expectRect(out, c.l, c.t, c.r, c.b);
    }
    zvivs_rect_t out{};
    const zvivs_rect_t any = R(0, 0, 100, 100);
    EXPECT_EQ(-15, convert_rectpub_to_alg(&any, 0, 1080, &out));
    EXPECT_EQ(-15, convert_rectpub_to_alg(&any, 1920, 0, &out));
    EXPECT_EQ(-15, convert_rectpub_to_alg(nullptr, 1920, 1080, &out));
    EXPECT_EQ(-15, convert_rectpub_to_alg(&any, 1920, 1080, nullptr));
}

TEST(BalgConvert, alarmPoints) {
    const zvivs_rect_t r = R(100, 200, 300, 400);
    struct Case {
        uint32_t pos;
        int x, y;
    } cases[] = {{0, 200, 300},   {1, 200, 300},   {2, 200, 200},  {4, 200, 400},
                 {8, 100, 300},   {16, 300, 300},  {32, 300, 400}, {64, 100, 400},
                 {128, 300, 200}, {256, 100, 200}, {5, 200, 300}};
    for (const Case& c : cases) {
        point_size_t ps{};
        ASSERT_EQ(0, convert_rect_to_point_size(&r, &ps, c.pos)) << c.pos;
        EXPECT_EQ(c.x, ps.x) << c.pos;
        EXPECT_EQ(c.y, ps.y) << c.pos;
        EXPECT_EQ(200, ps.width);
        EXPECT_EQ(200, ps.height);
    }
    point_size_t ps{};
    EXPECT_EQ(-1, convert_rect_to_point_size(&r, &ps, 512));
    EXPECT_EQ(200, ps.x);  // the centre stays filled

    // A picture rectangle's centre and size in the public space: the upper half of the picture.
    const zvivs_rect_t upper = R(0, 0, 1920, 540);
    ASSERT_EQ(0, convert_image_rect_to_pub_point_size(&upper, balg_image_size_t{1920, 1080}, &ps));
    EXPECT_EQ(511, ps.x);
    EXPECT_EQ(256, ps.y);
    EXPECT_EQ(1023, ps.width);
    EXPECT_EQ(512, ps.height);
}

TEST(BalgConvert, typesStatesAndObjects) {
    EXPECT_EQ(1, convert_algtype_to_pub(3, 0, 99999999));
    EXPECT_EQ(10000, convert_alg_sub_type_to_pub(3, 4, 99999999));
    EXPECT_EQ(17, convert_algtype_to_pub(3, 0, 100000000));
    EXPECT_EQ(4, convert_alg_sub_type_to_pub(3, 4, 100000000));
    EXPECT_EQ(1, convert_algtype_to_pub(2, 48, 1));
    EXPECT_EQ(2, convert_algtype_to_pub(2, 0, 1));
    EXPECT_EQ(70000, convert_algtype_to_pub(70000, 0, 1));
    EXPECT_EQ(65537, convert_algtype_to_pub(65537, 0, 1));  // the first type past the table
    EXPECT_EQ(65537, convert_pubtype_to_alg(65537, 1));
    EXPECT_EQ(0, convert_algtype_to_pub(65, 0, 1));
    EXPECT_EQ(88, convert_algtype_to_pub(9, 0, 1));
    EXPECT_EQ(88, convert_algtype_to_pub(72, 0, 1));
    EXPECT_EQ(72, convert_pubtype_to_alg(88, 1));
    EXPECT_EQ(1, convert_pubtype_to_alg(1, 1));
    EXPECT_EQ(14, convert_pubtype_to_alg(24, 1));
    EXPECT_EQ(5, convert_pubtype_to_alg(161, 1));
    EXPECT_EQ(3, convert_pubtype_to_alg(17, 1));
    EXPECT_EQ(0, convert_pubtype_to_alg(3, 1));
    // The published table, both ways (a table read back from itself would round-trip any typo).
    const int32_t pairs[][2] = {
        {0, 0},     {1, 1},     {4, 8},     {5, 161},          {6, 6},    {7, 20},    {8, 21},
        {10, 23},   {11, 27},   {12, 28},   {13, 5},           {14, 24},  {17, 29},   {18, 30},
        {19, 31},   {20, 34},   {21, 32},   {22, 33},          {30, 44},  {36, 50},   {37, 63},
        {38, 64},   {47, 73},   {55, 83},   {72, 88},          {95, 116}, {108, 131}, {148, 156},
        {149, 157}, {203, 209}, {204, 210}, {0x10000, 0x10000}};
    for (const auto& pr : pairs) {
        EXPECT_EQ(pr[1], convert_algtype_to_pub(pr[0], 0, 1)) << pr[0];
        EXPECT_EQ(pr[0], convert_pubtype_to_alg(pr[1], 1)) << pr[1];
    }
    // every engine type but 9 comes back from its public type
    for (int t : {0,  4,  5,  6,  7,  8,  10, 11, 12, 13,  14,  17,  18,  19,  20,     21,
                  22, 30, 36, 37, 38, 47, 55, 72, 95, 108, 148, 149, 203, 204, 0x10000})
        EXPECT_EQ(t, convert_pubtype_to_alg(convert_algtype_to_pub(t, 0, 1), 1)) << t;

    balgtest::LogCapture log;
    EXPECT_EQ(0, convert_alg_state_to_pub(7));
    EXPECT_TRUE(log.has("unsupport src_state(7)"));
    EXPECT_EQ(4, convert_alg_state_to_pub(3));
    EXPECT_EQ(3, convert_alg_state_to_pub(4));

    tba_mot_obj obj;
    std::memset(&obj, 0, sizeof obj);
    obj.id = 42;
    obj.base_info.state = 3;
    obj.base_info.rect = R(960, 540, 1920, 1080);
    obj.base_info.conf = 0.999f;
    obj.attr_info.obj_type = 3;
    obj.attr_info.sub_type = 4;
    zvivs_pub_obj_info_t pub;
    std::memset(&pub, 0xAB, sizeof pub);
    balg_image_size_t size{1920, 1080};
    ASSERT_EQ(0, convert_base_to_pub_obj_info(&pub, &obj, &size));
    EXPECT_EQ(216u, pub.byte_size);
    EXPECT_EQ(42u, pub.id);
    EXPECT_EQ(512, pub.rect[0]);
    EXPECT_EQ(4, pub.state);
    EXPECT_EQ(1, pub.type);
    EXPECT_EQ(10000, pub.sub_type);
    EXPECT_EQ(99, pub.conf);
    EXPECT_EQ(0, pub.attr_num);

    uint8_t detect[2 * 1152];
    std::memset(detect, 0x55, sizeof detect);
    zvivs_pub_obj_info_t two[2] = {pub, pub};
    two[1].id = 7;
    ASSERT_EQ(0, convert_pub_obj_to_vds_per_detect(detect, two, 2));
    int32_t v;
    std::memcpy(&v, detect + 1152 + 1052, 4);
    EXPECT_EQ(7, v);
    std::memcpy(&v, detect + 0, 4);
    EXPECT_EQ(1152, v);
    std::memcpy(&v, detect + 8, 4);
    EXPECT_EQ(1, v);
    EXPECT_EQ(0, std::memcmp(detect + 1152 + 12, two[1].rect, 8));
    std::memcpy(&v, detect + 1152 + 20, 4);
    EXPECT_EQ(two[1].conf, v);
    std::memcpy(&v, detect + 1152 + 1056, 4);
    EXPECT_EQ(two[1].state, v);
    std::memcpy(&v, detect + 1152 + 1060, 4);
    EXPECT_EQ(0, v);
    EXPECT_EQ(0x55, detect[4]);  // untouched
    EXPECT_EQ(2, convert_image_type_to_alg(2));
    EXPECT_EQ(1, convert_image_type_to_alg(3));
    EXPECT_EQ(0, convert_image_type_to_alg(1));
    EXPECT_EQ(3, convert_image_type_to_pub(1));
    EXPECT_EQ(1, convert_image_type_to_pub(0));
}

TEST(BalgConvert, pictureRecordsKeepTheirFields) {
    zvivs_pic_v1_t v1;
    std::memset(&v1, 0, sizeof v1);
    v1.image_info.width = 1920;
    v1.image_info.height = 1080;
    v1.image_info.stride = 1984;
    v1.image_info.color_space = 12;
    v1.image_info.index = 77;
    v1.image_info.start_x = 3;
    v1.buffer_addr1.addr1 = &v1;
    v1.timestamp_low = 1234;
    int32_t ext = 0;
    v1.priv = &ext;
    zvivs_pic_v2_t v2;
    std::memset(&v2, 0x11, sizeof v2);
    ASSERT_EQ(0, convert_picv1tov2(&v2, &v1, 1));
    EXPECT_EQ(1920, v2.width);
    EXPECT_EQ(1984, v2.stride);
    EXPECT_EQ(77u, v2.index);
    EXPECT_EQ(3, v2.start_x);
    EXPECT_EQ(1234u, v2.timestamp_low);
    EXPECT_EQ(536u, v2.byte_size);
    EXPECT_EQ(0, v2.fps);
    EXPECT_EQ(0, v2.crop[0]);
    EXPECT_EQ(0x1111, static_cast<uint16_t>(v2.crop[1]));  // the other crop values stay
    EXPECT_EQ(static_cast<void*>(&v1), v2.buffer_addr1.addr1);
    zvivs_pic_v1_t back;
    std::memset(&back, 0, sizeof back);
    ASSERT_EQ(0, convert_picv2tov1(&back, &v2, 1));
    EXPECT_EQ(0, std::memcmp(&back, &v1, sizeof back));
    EXPECT_EQ(-15, convert_picv1tov2(&v2, &v1, 0));
    EXPECT_EQ(-15, convert_picv2tov1(nullptr, &v2, 1));
}

// A detection entry as a public object: its id, the public rectangle, state 2 and the public types;
// the confidence is left as it was.
TEST(BalgConvert, detectionEntryToPublicObject) {
    zvivs_alg_tba_det_t det;
    std::memset(&det, 0, sizeof det);
    det.rect = R(960, 540, 1920, 1080);
    det.bold_type = 3;
    det.sub_type = 4;
    det.id = 12;
    det.conf = 0.5f;
    zvivs_pub_obj_info_t pub;
    std::memset(&pub, 0xAB, sizeof pub);
    const int32_t untouched = pub.conf;
    balg_image_size_t size{1920, 1080};
    ASSERT_EQ(0, convert_rule_to_pub_obj_info(&pub, &det, &size));
    EXPECT_EQ(216u, pub.byte_size);
    EXPECT_EQ(12u, pub.id);
    EXPECT_EQ(512, pub.rect[0]);
    EXPECT_EQ(512, pub.rect[1]);
    EXPECT_EQ(1023, pub.rect[2]);
    EXPECT_EQ(1023, pub.rect[3]);
    EXPECT_EQ(2, pub.state);
    EXPECT_EQ(1, pub.type);
    EXPECT_EQ(10000, pub.sub_type);
    EXPECT_EQ(0, pub.attr_num);
    EXPECT_EQ(untouched, pub.conf);
}
