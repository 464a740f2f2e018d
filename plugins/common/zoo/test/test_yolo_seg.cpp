// The instance-segmentation model's elevator step on finished results.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "plugins/common/zoo/PolygonGeometry.h"
#include "plugins/common/zoo/YoloSeg.h"
#include "plugins/common/zvivs_vds_api.h"

namespace {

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
    explicit Result(const std::vector<std::pair<zvivs_alg_polygon_t, int>>& items) : polys(items.size()), inst(items.size()) {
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
        if (sign == 0) sign = c;
        else if ((c > 0) != (sign > 0)) return false;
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
        for (uint32_t k = 0; k < 4; ++k) EXPECT_TRUE(covers(*door.polygon, sq.points[k].x, sq.points[k].y));
    std::vector<balg_point16_t> v;
    for (uint32_t k = 0; k < 4; ++k) v.push_back({door.polygon->points[k].x, door.polygon->points[k].y});
    EXPECT_LE(polygon_area(v), 30.0 * 30.0 + 60.0);
}

TEST(Zoo_YoloSeg, elevatorStepWithoutRegionOrWithBadRecords) {
    Result none({{square(10, 10, 10), 3}, {square(30, 10, 10), 4}});
    EXPECT_EQ(0, elevator_segment_postprocess(&none.out, &none.in, 1));
    EXPECT_EQ(0, none.out.num_instances);
    Result empty({});
    EXPECT_EQ(0, elevator_segment_postprocess(&empty.out, &empty.in, 1));
    EXPECT_EQ(0, empty.out.num_instances);
    EXPECT_EQ(-15, elevator_segment_postprocess(nullptr, &none.in, 1));
    Result many({{square(10, 10, 10), 0}});
    many.out.num_instances = BALG_OD_MAX_DETECT_NUM + 1;
    EXPECT_EQ(-15, elevator_segment_postprocess(&many.out, &many.in, 1));
    EXPECT_EQ(BALG_OD_MAX_DETECT_NUM + 1, many.out.num_instances);
}

}  // namespace
