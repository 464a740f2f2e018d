// Box, rectangle, line and region geometry of the tracker: overlaps in their modes, plate text
// similarity, the leaving line, the berth area of roadside parking and the parked-car projection.
// Rectangles are (x0, y0, x1, y1), boxes (cx, cy, w, h), both four signed 16-bit values.
#pragma once

#include <stdint.h>

#include "plugins/ivs/tracker/zvivs_alg_mot.h"

namespace zvmot {

// ---- small pure helpers shared by all stages ----------------------------------------------------
int32_t mot_box_overlap_ratio(const int16_t* a, const int16_t* b, int32_t mode);
int32_t mot_box_overlap_ratio_cwh(const int16_t* a, const int16_t* b, int32_t mode);
int32_t mot_plate_text_match(const char* pattern, const char* text);
int32_t mot_clamp(int32_t value, int32_t lo, int32_t hi);

// ---- lines
// ---------------------------------------------------------------------------------------
struct mot_line_t {
    float A;
    float B;
    float C;
    float D;
    float E;
    int32_t max_distance;
};

struct mot_region_rec_t {
    uint32_t words[2];
    int32_t enable;
    int32_t camera_id;
    int32_t region_id;
    int32_t region_type;
    int32_t point_num;
    mot_point16_t points[30];
    int32_t region_dir;
};

struct mot_region_cfg_t {
    uint32_t words[2];
    mot_region_rec_t* regions;  // ten records, carved with the environment
    int32_t region_num;
};

struct mot_parking_store_t {
    uint32_t record_size;
    int32_t camera_id;
    float leaving_line_slope;
    int32_t point_num;
    mot_point16_t points[30];
    mot_point16_t leaving_line[2];
    int32_t parking_area_type;
    int32_t camera_height_fix_type;
    int32_t parking_map_sensity;
    int32_t set;
};

struct mot_berth_area_t {
    mot_line_t left;
    mot_line_t right;
    mot_line_t t_line;
    mot_line_t d_line;
    mot_point16_t left_seg[2];
    mot_point16_t right_seg[2];
    mot_point16_t exp_left_seg[2];
    mot_point16_t exp_right_seg[2];
};

inline uint32_t mot_pack_point(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(x))) |
           (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
}

struct mot_enviro_t;
void MOT_SetInputRegions(mot_enviro_t* env, const mot_region_cfg_prm_t* prm);
int32_t create_line_function(const mot_region_cfg_t* regions, mot_line_t* line,
                             int32_t image_height);
int32_t MOT_LineDistance(uint32_t packed_point, mot_line_t* line);
void MOT_SetParkingRule(mot_parking_store_t* stored, mot_line_t* line, int32_t width,
                        int32_t height, const mot_parking_rule_t* rule);
void MOT_BerthExpandArea(mot_berth_area_t* area, int32_t width, int32_t height,
                         const mot_parking_store_t* rule);
float MOT_VectorCos(const float a[2], const float b[2]);
uint32_t MOT_LineIntersect(const float l1[3], const float l2[3]);
float MOT_ParkingProjThreshold(const mot_parking_store_t* rule);
int32_t MOT_ProjectBox3D(const int16_t* rect, mot_point16_t out[8], float t, float b, float c);

// ---- boxes and rectangles
// ------------------------------------------------------------------------
void MOT_RectToBox(const int16_t* rect, int16_t* box);
void MOT_BoxToRect(const int16_t* box, int16_t* rect);
int32_t MOT_BoxArea(const int16_t* box);
// A centre box's edges in whole numbers, doubled (its edges are halves of 16-bit values, exact in
// floating point too, so tests on these agree with the overlap measures' own).
struct mot_edges_t {
    int32_t x0, x1, y0, y1;
};
inline mot_edges_t MOT_BoxEdges(const int16_t* b) {
    return {2 * b[0] - b[2], 2 * b[0] + b[2], 2 * b[1] - b[3], 2 * b[1] + b[3]};
}
inline bool MOT_EdgesMeet(const mot_edges_t& a, const mot_edges_t& b) {
    return (a.x1 < b.x1 ? a.x1 : b.x1) > (a.x0 > b.x0 ? a.x0 : b.x0) &&
           (a.y1 < b.y1 ? a.y1 : b.y1) > (a.y0 > b.y0 ? a.y0 : b.y0);
}
// Whether two centre boxes share some area. Checked inline first: the pairwise passes over
// detections and tracks mostly meet boxes apart.
inline bool MOT_BoxesMeet(const int16_t* a, const int16_t* b) {
    return MOT_EdgesMeet(MOT_BoxEdges(a), MOT_BoxEdges(b));
}
// The most boxes a pairwise pass keeps edges of (the detection and track limits).
constexpr int32_t MOT_MAX_PAIR_BOXES = 600;

// The boxes that meet each box, for pairwise passes that act on meeting pairs only: found by a
// sweep over the boxes sorted by their left edges instead of testing every pair. Partners come in
// increasing index order, so a pass over them visits the meeting pairs as its plain double loop
// does. When the boxes or their pairs do not fit, ok() is false and the pass tests every pair.
class MOT_MeetingPairs {
public:
    MOT_MeetingPairs(const mot_edges_t* edges, int32_t n);
    bool ok() const { return ok_; }
    const int16_t* begin(int32_t i) const { return partners_ + start_[i]; }
    const int16_t* end(int32_t i) const { return partners_ + start_[i + 1]; }

private:
    static constexpr int32_t kPartners = 4096;
    bool ok_ = false;
    int16_t start_[MOT_MAX_PAIR_BOXES + 1];
    int16_t partners_[kPartners];
};
void MOT_BoxOverlapRatiosMet(const int16_t* a, const int16_t* b, int16_t out[3]);
// Per cent of a's area, of b's area, and IoU per cent; all 0 for boxes apart.
inline void MOT_BoxOverlapRatios(const int16_t* a, const int16_t* b, int16_t out[3]) {
    if (!MOT_BoxesMeet(a, b)) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    MOT_BoxOverlapRatiosMet(a, b, out);
}
void MOT_BoxIoU(const int16_t* a, const int16_t* b, float* out);
int32_t MOT_RectContains(const int16_t* a, const int16_t* b);
int32_t MOT_RectIntersect(const int16_t* a, const int16_t* b, int16_t* out);
int32_t MOT_RectIntersection(const int16_t* a, const int16_t* b, int16_t* out);
int32_t MOT_RectCoverage(const int16_t* a, const int16_t* b);
int32_t MOT_RectMinAreaOverlap(const int16_t* a, const int16_t* b);
int32_t MOT_TopAlignedOverlap(const int16_t* a, const int16_t* b);
int32_t MOT_RectOverlap1D(const int16_t* a, const int16_t* b, int32_t mode);
int32_t MOT_RectNearBorder(const int16_t* r, int32_t w, int32_t h, int32_t mx, int32_t my);
int32_t MOT_RectNearBorderX(const int16_t* r, int32_t w, int32_t h, int32_t mx, int32_t my);
int32_t MOT_RectNearBorderY(const int16_t* r, int32_t w, int32_t h, int32_t mx, int32_t my);
int32_t MOT_PointInPolygon(mot_point16_t p, int32_t count, const mot_point16_t* points);
int32_t MOT_PointDistance(uint32_t a, uint32_t b);
float MOT_TopCentreDistance(const int16_t* a_box, const int16_t* b_box, int32_t image_height,
                            int32_t min_overlap);

// Box IoU in whole percent over corner boxes, as association measures it.
int32_t mot_box_iou_pct(const int16_t* a, const int16_t* b);

}  // namespace zvmot
