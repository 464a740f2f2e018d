/*
 * Turns a float mask into one outline polygon in picture coordinates. mask_to_polygon runs the
 * steps in order: closing_morphology_delete_vertex draws the mask into an image, traces it and
 * picks the largest contour, greedy_fix_self_intersection removes crossings, and
 * validate_fixed_polygon accepts the result or falls back to a convex hull of the first outline.
 * The working images live in balg_mask_polygon_state_t, which must first be created for the mask's
 * size and destroyed at the end. They are overwritten from call to call, so two calls must not use
 * one state at the same time.
 */
#include "plugins/common/zoo/MaskPolygon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/common/zoo/PolygonGeometry.h"
#include "plugins/common/zoo/ZooLog.h"

#define BALG_OS_MODULE "balg_os"

namespace {

[[maybe_unused]] constexpr int kClosingRounds = 10;
constexpr uint64_t kContourBufferBytes = 32768;
constexpr int kMaxOutlinePoints = 10;
constexpr int kMaxFixRounds = 200;

zvivs_alg_polygon_t toPolygon(const std::vector<balg_point16_t>& pts) {
    zvivs_alg_polygon_t p{};
    const size_t n = std::min<size_t>(pts.size(), BALG_OS_POLYGON_POINTS);
    for (size_t i = 0; i < n; ++i) p.points[i] = {pts[i].x, pts[i].y};
    p.point_num = static_cast<uint32_t>(n);
    return p;
}

std::vector<balg_point16_t> toPoints(const zvivs_alg_polygon_t& p) {
    std::vector<balg_point16_t> v;
    const uint32_t n = std::min<uint32_t>(p.point_num, BALG_OS_POLYGON_POINTS);
    for (uint32_t i = 0; i < n; ++i) v.push_back({p.points[i].x, p.points[i].y});
    return v;
}

void zeroImage(const zvivs_pic_t& pic) {
    std::memset(
        pic.buffer_addr1.addr1, 0,
        static_cast<size_t>(pic.image_info.stride) * static_cast<size_t>(pic.image_info.height));
}

// A 5x5 kernel anchored at its centre (2, 2) reaches two pixels to each side, so one dilation
// bridges gaps up to four pixels wide.
[[maybe_unused]] zvivs_alg_utils_dilate_erode_param_tag closingControl() {
    zvivs_alg_utils_dilate_erode_param_tag c{};
    c.kernel_x = 5;
    c.kernel_y = 5;
    c.point_x = 2;
    c.point_y = 2;
    return c;
}

}  // namespace

// state is overwritten, so it must not hold live images when this is called. The utils handle is
// borrowed: destroying the state does not release it. If one of the images or the matrix cannot be
// made, the others are freed and the state is left blank.
int32_t mask_polygon_state_create(balg_mask_polygon_state_t* state, int32_t width, int32_t height,
                                  ZVIVS_ALG_UTILS_HANDLE utils_handle) {
    if (!state || !utils_handle || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return BALG_OX_EINVAL;
    *state = balg_mask_polygon_state_t{};
    state->width = width;
    state->height = height;
    state->utils_handle_ = utils_handle;
    bool ok =
        ZVIVS_ImageCreateEmpty(&state->feature_img_, width, height, ZVIVS_COLORSPACE_GRAY, 0) == 0;
    ok = ok && ZVIVS_ImageCreateEmpty(&state->inner_img_, 2 * width, 2 * height,
                                      ZVIVS_COLORSPACE_GRAY, 0) == 0;
    // inner_mat_ is laid over the memory of inner_img_ with the same stride, so the resize writes
    // through the image and the contour search reads through the matrix. The matrix takes rows
    // before columns.
    ok = ok && ZVOP_Matrix_Create(&state->inner_mat_, 2 * height, 2 * width,
                                  state->inner_img_.image_info.stride, ZVOP_MATRIX_8U,
                                  state->inner_img_.buffer_addr1.addr1, nullptr,
                                  ZVOP_SYNC_CPU_VALID) == 0;
    if (!ok) {
        mask_polygon_state_destroy(state);
        return BALG_OX_EFAIL;
    }
    return 0;
}

void mask_polygon_state_destroy(balg_mask_polygon_state_t* state) {
    if (!state) return;
    // The matrix goes before the image whose memory it uses. The null tests let this clean up a
    // half-built state, and the reset at the end makes a second call do nothing.
    if (state->inner_mat_) ZVOP_Matrix_Destroy(state->inner_mat_);
    if (state->inner_img_.buffer_addr1.addr1) ZVIVS_ImageDestroy(&state->inner_img_);
    if (state->feature_img_.buffer_addr1.addr1) ZVIVS_ImageDestroy(&state->feature_img_);
    *state = balg_mask_polygon_state_t{};
}

// Draws the part of the mask inside rect, enlarges it and returns the largest contour, simplified
// to at most kMaxOutlinePoints points. An empty polygon, with point_num 0, means a failure or no
// contour.
zvivs_alg_polygon_t closing_morphology_delete_vertex(balg_mask_polygon_state_t* state,
                                                     const float* mask, int32_t w, int32_t h,
                                                     const zvivs_rect_tag& rect, int32_t pic_width,
                                                     int32_t pic_height, int32_t keep_aspect) {
    zvivs_alg_polygon_t empty{};
    // The images were made for one prototype size; any other would be written past them.
    if (!state || !state->inner_mat_ || !mask || w != state->width || h != state->height ||
        pic_width <= 0 || pic_height <= 0)
        return empty;
    // Pixels outside the box are not written below, so without this the previous mask would show
    // through.
    zeroImage(state->feature_img_);
    zeroImage(state->inner_img_);

    const bool aspect = keep_aspect != 0;
    const zvivs_rect_tag box = map_rect_to_size(rect, pic_width, pic_height, w, h, aspect);
    const int32_t fstride = state->feature_img_.image_info.stride;
    auto* feat = static_cast<uint8_t*>(state->feature_img_.buffer_addr1.addr1);
    // The box is cut to the mask, and its right and bottom edges are excluded. A box wholly
    // outside gives an empty range and leaves the image black.
    const int32_t top = std::max<int32_t>(0, box.ul.y), bottom = std::min<int32_t>(h, box.lr.y);
    const int32_t left = std::max<int32_t>(0, box.ul.x), right = std::min<int32_t>(w, box.lr.x);
    for (int32_t i = top; i < bottom; ++i)
        for (int32_t j = left; j < right; ++j)
            feat[i * fstride + j] =
                mask[static_cast<size_t>(i) * static_cast<size_t>(w) + j] > 0.0f ? 255 : 0;

    // The part of the prototypes that shows the picture (no letterbox bands) onto the whole inner
    // image.
    zvivs_rect_tag whole{
        {0, 0}, {static_cast<int16_t>(pic_width - 1), static_cast<int16_t>(pic_height - 1)}};
    zvivs_rect_tag src_rect = map_rect_to_size(whole, pic_width, pic_height, w, h, aspect);
    // The upper left corner is clamped first because it is the lower bound for the other one: the
    // rectangle stays ordered, and std::clamp gets its bounds in the order it requires. With w
    // 160, an x of 160 becomes 159.
    src_rect.ul.x = static_cast<int16_t>(std::clamp<int32_t>(src_rect.ul.x, 0, w - 1));
    src_rect.ul.y = static_cast<int16_t>(std::clamp<int32_t>(src_rect.ul.y, 0, h - 1));
    src_rect.lr.x = static_cast<int16_t>(std::clamp<int32_t>(src_rect.lr.x, src_rect.ul.x, w - 1));
    src_rect.lr.y = static_cast<int16_t>(std::clamp<int32_t>(src_rect.lr.y, src_rect.ul.y, h - 1));
    const zvivs_rect_tag dst_rect{
        {0, 0}, {static_cast<int16_t>(2 * w - 1), static_cast<int16_t>(2 * h - 1)}};
    zvivs_csc_param_t csc{};
    ZVIVS_ImageResizeAndConvertExt(&state->feature_img_, &src_rect, &state->inner_img_, &dst_rect,
                                   1, csc, nullptr);

#ifndef KV_ZOO_IDS_BUILD
    // Closing: ten rounds of dilation then erosion. The IDS build goes straight to the contours.
    const int32_t rows = 2 * h;
    const size_t plane_bytes =
        static_cast<size_t>(rows) * static_cast<size_t>(ZVOP_Matrix_Step(state->inner_mat_));
    auto* plane = static_cast<uint8_t*>(state->inner_img_.buffer_addr1.addr1);
    zvop_matrix_t temp = nullptr;
    if (ZVOP_Matrix_Create(&temp, rows, 2 * w, state->inner_img_.image_info.stride, ZVOP_MATRIX_8U,
                           nullptr, nullptr, ZVOP_SYNC_HOST_MEMORY) != 0) {
        ZOO_LOGE(BALG_OS_MODULE,
                 "closing_morphology_delete_vertex create matrix_inner_temp failed\n");
        return empty;
    }
    const zvivs_alg_utils_dilate_erode_param_tag ctrl = closingControl();
    // A round dilates and then erodes. The operators write to temp, and the copy back into plane
    // lets the next one start from the last result. Whole planes can be copied because temp has
    // the same stride.
    for (int round = 0; round < kClosingRounds; ++round) {
        ZVOP_Matrix_Write(state->inner_mat_);
        int rc = ZVIVS_ALG_Utils_Dilate(state->utils_handle_, &state->inner_mat_, 1, &temp, &ctrl);
        if (rc != 0) {
            ZOO_LOGE(
                BALG_OS_MODULE, "%s return error! code:%d\n",
                "ZVIVS_ALG_Utils_Dilate(alg_handle, &matrix_in, 1, &matrix_inner, &ctrl_dilate)",
                rc);
        } else {
            ZVOP_Matrix_Read(temp);
            std::memcpy(plane, ZVOP_Matrix_Ptr(temp, 0, 0), plane_bytes);
        }
        ZVOP_Matrix_Write(state->inner_mat_);
        rc = ZVIVS_ALG_Utils_Erode(state->utils_handle_, &state->inner_mat_, 1, &temp, &ctrl);
        if (rc != 0) {
            ZOO_LOGE(BALG_OS_MODULE, "%s return error! code:%d\n",
                     "ZVIVS_ALG_Utils_Erode(alg_handle, &matrix_in, 1, &matrix_inner, &ctrl_erode)",
                     rc);
            continue;
        }
        ZVOP_Matrix_Read(temp);
        std::memcpy(plane, ZVOP_Matrix_Ptr(temp, 0, 0), plane_bytes);
    }
    ZVOP_Matrix_Destroy(temp);

#endif
    // The plane was last changed outside the matrix, by the resize or a copy, so Write is called
    // before the contour search uses it, as before the operators above.
    ZVOP_Matrix_Write(state->inner_mat_);
    zvivs_alg_utils_find_contours_param_tag cp{};
    cp.mode = ZVIVS_ALG_UTILS_CONTOUR_RETR_EXTERNAL;
    cp.method = ZVIVS_ALG_UTILS_CONTOUR_APPROX_TC89_L1;
    zvop_buffer_t work = nullptr;
    if (ZVOP_Buffer_Create(&work, kContourBufferBytes, nullptr, nullptr, ZVOP_SYNC_HOST_MEMORY) !=
        0) {
        ZOO_LOGE(BALG_OS_MODULE, "%s return error! code:%d\n", "ZVOP_Buffer_Create", -1);
        return empty;
    }
    // The contours' points live in the work buffer until they are copied out below.
    struct Release {
        zvop_buffer_t b;
        ~Release() { ZVOP_Buffer_Destroy(b); }
    } release{work};
    zvivs_alg_utils_find_contours_result_tag found{};
    const int rc =
        ZVIVS_ALG_Utils_FindContours(state->utils_handle_, state->inner_mat_, work, &cp, &found);
    if (rc != 0) {
        ZOO_LOGE(BALG_OS_MODULE, "%s return error! code:%d\n", "ZVIVS_ALG_Utils_FindContours", rc);
        return empty;
    }
    // The first contour with the strictly largest area; with every area 0 the first one.
    std::vector<balg_point16_t> best;
    double best_area = 0.0;
    std::vector<balg_point16_t> contour;
    for (int32_t c = 0; c < found.contour_num; ++c) {
        contour.clear();
        const zvivs_alg_utils_contour_t& ct = found.contours[c];
        for (int32_t k = 0; k < ct.point_num; ++k)
            contour.push_back(
                {static_cast<int16_t>(ct.points[k].x), static_cast<int16_t>(ct.points[k].y)});
        // The tolerance starts at 5 and grows by 1 until at most 10 points remain. Each try starts
        // from the full contour, so errors do not add up: 14 points at 5 and 11 at 6 lead to a
        // third try at 7.
        double tol = 5.0;
        std::vector<balg_point16_t> simple = simplify_polyline(contour, tol);
        while (static_cast<int>(simple.size()) > kMaxOutlinePoints) {
            tol += 1.0;
            simple = simplify_polyline(contour, tol);
        }
        const double area = polygon_area(simple);
        // best is chosen before best_area is updated, or the comparison would not succeed. The
        // area is that of the simplified outline, and c == 0 secures a result even when it is 0.
        if (c == 0 || area > best_area) best = simple;
        if (area > best_area) best_area = area;
    }
    const bool have = found.contour_num > 0;
    if (!have) return empty;
    // The inner image shows the picture without its borders, so a plain scaling from 2w by 2h is
    // enough.
    return scale_polygon(toPolygon(best), 2 * w, 2 * h, pic_width, pic_height);
}

// Removes crossings one at a time: of the four ends of the two crossing edges, the two farthest
// from the crossing are deleted and the crossing point is inserted, so a round shortens the list
// by one. It stops when the polygon is simple, is down to three points, or shows no crossing.
zvivs_alg_polygon_t greedy_fix_self_intersection(const zvivs_alg_polygon_t& polygon) {
    if (polygon.point_num <= 3) return polygon;
    std::vector<balg_point16_t> L = toPoints(polygon);
    for (int round = 0; round < kMaxFixRounds; ++round) {
        if (L.size() <= 3 || polygon_is_simple(L)) break;
        const size_t n = L.size();
        bool crossed = false;
        size_t ci = 0, ck = 0;
        balg_point16_t X{};
        for (size_t i = 0; i < n && !crossed; ++i) {
            for (size_t k = i + 2; k < n; ++k) {
                // The first and last edges meet at point 0, just as the neighbours skipped by k =
                // i + 2 share a point; that is not a crossing.
                if (i == 0 && k == n - 1) continue;
                if (segment_intersection(L[i], L[(i + 1) % n], L[k], L[(k + 1) % n], &X)) {
                    ci = i;
                    ck = k;
                    crossed = true;
                    break;
                }
            }
        }
        if (!crossed) break;
        struct Ends {
            double d;
            size_t idx;
        };
        auto dist = [&](size_t idx) {
            return std::hypot(static_cast<double>(X.x - L[idx].x),
                              static_cast<double>(X.y - L[idx].y));
        };
        Ends e[4] = {{dist(ci), ci},
                     {dist((ci + 1) % n), (ci + 1) % n},
                     {dist(ck), ck},
                     {dist((ck + 1) % n), (ck + 1) % n}};
        // Farthest first; equal distances put the higher index first, so the choice is repeatable.
        // For (0,0), (10,10), (10,0), (0,10) all four ends are equally far from (5,5), and points
        // 3 and 2 go.
        std::stable_sort(e, e + 4, [](const Ends& a, const Ends& b) {
            return a.d != b.d ? a.d > b.d : a.idx > b.idx;
        });
        const size_t r1 = std::max(e[0].idx, e[1].idx), r2 = std::min(e[0].idx, e[1].idx);
        // The higher index is erased first so that the lower one still names the right element.
        L.erase(L.begin() + static_cast<std::ptrdiff_t>(r1));
        if (r2 != r1) L.erase(L.begin() + static_cast<std::ptrdiff_t>(r2));
        size_t w = e[2].idx;
        for (int s = 2; s < 4; ++s) {
            if (e[s].idx != r1 && e[s].idx != r2) {
                w = e[s].idx;
                break;
            }
        }
        const size_t pos = L.empty() ? 0 : (w + 1) % L.size();
        L.insert(L.begin() + static_cast<std::ptrdiff_t>(pos), X);
    }
    return toPolygon(L);
}

zvivs_alg_polygon_t validate_fixed_polygon(const zvivs_alg_polygon_t& before,
                                           const zvivs_alg_polygon_t& after, int32_t pic_width,
                                           int32_t pic_height) {
    // With fewer than three points the loop does not run, so an empty outline also takes the
    // degenerate path to the hull.
    const uint32_t n = std::min<uint32_t>(after.point_num, BALG_OS_POLYGON_POINTS);
    bool spread = false;
    for (uint32_t a = 0; n >= 3 && a < n && !spread; ++a) {
        const zvivs_point_tag& p0 = after.points[a];
        const zvivs_point_tag& p1 = after.points[(a + 1) % n];
        const zvivs_point_tag& p2 = after.points[(a + 2) % n];
        // Cross product test: for (0,0), (5,5), (10,10) both products are 50, so the points lie on
        // a line; with (10,0) as the last point they are 0 and 50. One such corner is enough.
        spread = (p1.x - p0.x) * (p2.y - p0.y) != (p1.y - p0.y) * (p2.x - p0.x);
    }
    if (spread) {
        if (polygon_is_simple(toPoints(after))) return after;
        ZOO_LOGW(BALG_OS_MODULE,
                 "Polygon still has self-intersections after greedy fix, using convex hull as "
                 "fallback\n");
        // The hull is built from the outline before the fix, which still has the points the fix
        // removed.
        return graham_convex_hull(before, pic_width, pic_height);
    }
    ZOO_LOGW(BALG_OS_MODULE,
             "Polygon is degenerate (all points collinear), using convex hull as fallback\n");
    return graham_convex_hull(before, pic_width, pic_height);
}

zvivs_alg_polygon_t mask_to_polygon(balg_mask_polygon_state_t* state, const float* mask, int32_t w,
                                    int32_t h, const zvivs_rect_tag& rect, int32_t pic_width,
                                    int32_t pic_height, int32_t keep_aspect) {
    const zvivs_alg_polygon_t outline = closing_morphology_delete_vertex(
        state, mask, w, h, rect, pic_width, pic_height, keep_aspect);
    return validate_fixed_polygon(outline, greedy_fix_self_intersection(outline), pic_width,
                                  pic_height);
}
