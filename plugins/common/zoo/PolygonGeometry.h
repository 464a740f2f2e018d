// Plane geometry of the segmentation models: the union of two polygons as the hull of both, the
// minimum-area rotated rectangle of a polygon clipped to the picture, and the steps that turn a
// traced mask outline into a clean polygon (simplification, self-intersection test, segment
// crossing, hull, area, scaling between picture sizes). No state; every call runs on the caller's
// thread.
#ifndef KV_PLUGIN_ZOO_POLYGON_GEOMETRY_H
#define KV_PLUGIN_ZOO_POLYGON_GEOMETRY_H

#include <cstdint>
#include <vector>

#include "plugins/common/zoo/ZooRecords.h"

#define ZVIVS_AXIS_COORDINATE_NORM_1024 1
#define ZVIVS_AXIS_COORDINATE_NORM_8192 2
#define ZVIVS_AXIS_COORDINATE_NORM_NO 3

struct balg_pointf_t {
    float x;
    float y;
};
struct balg_point16_t {
    int16_t x;
    int16_t y;
};
struct balg_rect_rotated_t {
    float cx, cy, w, h, angle;
};

// 0, -1 when the union has fewer than 3 points or more than the record's 30 (output untouched),
// -15 on a bad argument.
int32_t utils_combine2polygon(const zvivs_alg_polygon_t* polygon1,
                              const zvivs_alg_polygon_t* polygon2,
                              zvivs_alg_polygon_t* polygon_combined, int32_t axis_type,
                              int32_t width, int32_t height);
int32_t utils_polygon2rectrotated(const zvivs_alg_polygon_t* polygon_ori,
                                  zvivs_alg_polygon_t* rect_rotated, int32_t axis_type,
                                  int32_t width, int32_t height);
std::vector<balg_pointf_t> utils_convex_hull(const std::vector<balg_pointf_t>& points);
std::vector<balg_pointf_t> utils_rectrotated2points(const balg_rect_rotated_t& r);
std::vector<balg_pointf_t> clip_polygon_edge(const std::vector<balg_pointf_t>& points, int32_t v,
                                             int32_t side);
bool segment_intersection(balg_point16_t p1, balg_point16_t p2, balg_point16_t p3,
                          balg_point16_t p4, balg_point16_t* out);
bool polygon_is_simple(const std::vector<balg_point16_t>& points);
std::vector<balg_point16_t> simplify_polyline(const std::vector<balg_point16_t>& points,
                                              double tolerance);
double polygon_area(const std::vector<balg_point16_t>& points);
zvivs_alg_polygon_t graham_convex_hull(const zvivs_alg_polygon_t& polygon, int32_t width,
                                       int32_t height);
zvivs_rect_tag map_rect_to_size(const zvivs_rect_tag& rect, int32_t sw, int32_t sh, int32_t tw,
                                int32_t th, bool keep_aspect);
zvivs_alg_polygon_t scale_polygon(const zvivs_alg_polygon_t& polygon, int32_t sw, int32_t sh,
                                  int32_t tw, int32_t th);

#endif
