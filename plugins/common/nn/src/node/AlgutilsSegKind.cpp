// The Algutils op's YOLO segmentation kind ("matmul_with_yoloseg"): one instance mask per YOLO
// detection, its mask coefficients times the prototype masks of its image. Small boxes are
// computed inside their window of the prototype map; large ones over the whole map by the
// operator framework's matrix product, in chunks of 32 rows.
#define KV_SOURCE_NAME "src/node/AlgutilsNode"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxCommands.h"
#include "plugins/common/nn/NnxLog.h"
#include "plugins/common/nn/src/node/AlgutilsOp.h"
#include "plugins/common/nn/src/node/NodeUtil.h"
#include "plugins/common/nn/src/node/RegisterOpUtil.h"

namespace ZVOP {
namespace NNX {
namespace algutils {

namespace {

// In this file the value only fills the log text of SEG_Create; the reads themselves go by
// sizeof(SegRecord), which is 36 bytes.
constexpr int32_t kRecordBytes = 76;
// This command passes a yolo_rectify_param whose images give the width and height stored per batch
// entry. kCmdSkip passes an int32 that is kept as it is, and any nonzero value turns the masks
// off.
constexpr uint32_t kCmdSetSizes = 0;
constexpr uint32_t kCmdSkip = 1024;

// The head of one detection row, filled by memcpy, so the order and width of the fields are the
// data layout: five floats and four int32 make 36 bytes. The box is a centre and a size as
// fractions of the image. The field map counts coefficient inputs from input_blob[2], and pos is
// the flat cell in that map, row times width plus column.
struct SegRecord {
    float cx, cy, w, h, score;
    int32_t cls, image, map, pos;
};

// A 2-D float32 matrix of the op's own, bound to the memory handle.
int32_t make2(RegisterNodeShare* s, Handle* h, int32_t rows, int32_t cols, zvop_matrix_t* out,
              const char* fn, const char* text) {
    *out = nullptr;
    if (ZVOP_Matrix_Create(out, rows, cols, 0, ZVOP_MATRIX_32F, nullptr, nullptr, 0) != 0 ||
        !*out) {
        *out = nullptr;
        NNX_LOGE_FN(fn, "%s", text);
        return ZVOP_NNX_EFAIL;
    }
    // The matrix enters the created list before the memory handle is attached, so if attaching
    // fails the handle still owns it and can release it later.
    h->created.push_back(*out);
    if (s->memory_handle && ZVOP_Matrix_AddMemHandle(*out, s->memory_handle) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

// The entry is erased after the destroy succeeded, so a failed destroy keeps the matrix on record.
// A null handle is not found in the list and counts as success, which lets SEG_ReCreate run again
// after a partial failure.
int32_t dropCreated(Handle* h, zvop_matrix_t m) {
    auto it = std::find(h->created.begin(), h->created.end(), m);
    if (it == h->created.end()) return 0;  // not the op's: the workspace's owner keeps it
    if (ZVOP_Matrix_Destroy(m) != 0) return ZVOP_NNX_EFAIL;
    h->created.erase(it);
    return 0;
}

// The rows a detection list of n records needs: coefficients, window records, masks.
int32_t makeRows(RegisterNodeShare* s, Handle* h, int32_t n, bool own_output, const char* fn,
                 uint64_t* host, uint64_t* dev) {
    if (make2(s, h, n, h->C, &h->yolo_seg_mat, fn, "create yolo_seg_mat failed\n") != 0)
        return ZVOP_NNX_EFAIL;
    countMatrix(h->yolo_seg_mat, host, dev);
    // With own_output false the workspace has already supplied the output matrix; it is used as it
    // stands and its bytes are not counted here.
    if (own_output) {
        if (make2(s, h, n, h->Hp * h->Wp, &s->output_blob[0], fn, "create dst_mat failed\n") != 0)
            return ZVOP_NNX_EFAIL;
        countMatrix(s->output_blob[0], host, dev);
    }
    h->dst_mat = s->output_blob[0];
    // A creation tried again keeps no block of the attempt before.
    if (!freeBlock(s, reinterpret_cast<void**>(&h->seg_rect_info))) return ZVOP_NNX_EFAIL;
    // The count drops to zero before the new block is requested, so a failed allocation never
    // leaves a count larger than the block. SEG_Process uses this count as one of its row limits.
    h->seg_rect_num = 0;
    if (n > 0) {
        h->seg_rect_info = static_cast<SegRectInfo*>(
            allocBlock(s, static_cast<size_t>(n) * sizeof(SegRectInfo), fn, "seg_rect_info"));
        if (!h->seg_rect_info) return ZVOP_NNX_EFAIL;
        h->seg_rect_num = n;
    }
    // SEG_Process lists at most one index per detection row, so reserving n entries here means the
    // push_back calls of a run need no reallocation.
    h->max_rect_index.clear();
    h->max_rect_index.reserve(static_cast<size_t>(n));
    *host += static_cast<uint64_t>(n) * sizeof(SegRectInfo);
    return 0;
}

}  // namespace

// Checks the inputs, then builds what SEG_Process needs: input 0 holds the detections, input 1 the
// prototypes, and inputs 2 onward the coefficient maps. Matrices made before a failure stay in the
// created list of the handle.
int32_t SEG_Create(RegisterNodeShare* s, Handle* h, uint64_t* host, uint64_t* dev) {
    const char* fn = "SEG_Create";
    if (s->output_num != 1) {
        NNX_LOGE_FN(fn, "%s\n", "p_shared->output_num == 1");
        return ZVOP_NNX_EFAIL;
    }
    // Three to seven inputs are accepted, which leaves room for one to five coefficient maps after
    // the detections and the prototypes.
    if (!(s->input_num > 2 && s->input_num < 8)) {
        NNX_LOGE_FN(fn, "%s\n", "((p_shared->input_num > 2) && (p_shared->input_num < 8))");
        return ZVOP_NNX_EFAIL;
    }
    // Detection records are read 36 bytes at a time.
    zvop_matrix_t post = s->input_blob[0];
    if (ZVOP_Matrix_Ndims(post) != 2 || ZVOP_Matrix_Stepi(post, 0) < 36 ||
        static_cast<int64_t>(ZVOP_Matrix_Size(post, 1)) * ZVOP_Matrix_ElementSize(post) < 36) {
        NNX_LOGE_FN(fn, "input 0 must hold detection records of %d bytes\n", kRecordBytes);
        return ZVOP_NNX_EFAIL;
    }
    zvop_matrix_t feat = s->input_blob[1];
    if (ZVOP_Matrix_Ndims(feat) != 4) {
        NNX_LOGE_FN(fn, "%s\n", "feature_dims == 4");
        return ZVOP_NNX_EFAIL;
    }
    const int32_t B = ZVOP_Matrix_Size(feat, 0), C = ZVOP_Matrix_Size(feat, 1);
    static const int32_t order_NCHW[5] = {0, 1, 2, 3, 4};
    // The loop starts at 1, so the prototypes pass the same checks as the coefficient maps. The
    // shared channel count C is what lets one coefficient be multiplied with one prototype plane.
    for (int32_t i = 1; i < s->input_num; ++i) {
        zvop_matrix_t m = s->input_blob[i];
        if (ZVOP_Matrix_Ndims(m) != 4) {
            NNX_LOGE_FN(fn, "%s\n", "feature_dims == 4");
            return ZVOP_NNX_EFAIL;
        }
        if (ZVOP_Matrix_Size(m, 0) != B) {
            NNX_LOGE_FN(fn, "%s\n", "ZVOP_Matrix_Size(p_shared->input_blob[i], 0) == batch_size");
            return ZVOP_NNX_EFAIL;
        }
        if (ZVOP_Matrix_Size(m, 1) != C) {
            NNX_LOGE_FN(fn, "%s\n",
                        "feature_sizes[1] == ZVOP_Matrix_Size(p_shared->input_blob[i], 1)");
            return ZVOP_NNX_EFAIL;
        }
        if (ZVOP_Matrix_CheckStorageOrder(m, order_NCHW) != 1) {
            NNX_LOGE_FN(fn, "%s\n",
                        "ZVOP_Matrix_CheckStorageOrder(p_shared->input_blob[i], order_NCHW) == 1");
            return ZVOP_NNX_EFAIL;
        }
        // Coefficients and prototypes are read as float32.
        if (ZVOP_Matrix_Type(m) != ZVOP_MATRIX_32F) {
            NNX_LOGE_FN(fn, "input %d is not float32\n", i);
            return ZVOP_NNX_EFAIL;
        }
    }
    h->seg_batch = B;
    h->C = C;
    h->Hp = ZVOP_Matrix_Size(feat, 2);
    h->Wp = ZVOP_Matrix_Size(feat, 3);
    // The product is formed in 64 bits because the test below must see its true value before it is
    // narrowed to an int32 row step. For 160 x 160 prototypes the plane has 25600 values, so the
    // steps must be 4, 640 and 102400 bytes.
    const int64_t plane = static_cast<int64_t>(h->Hp) * h->Wp;
    // The per-image views take C rows of Hp x Wp values as one dense run.
    if (ZVOP_Matrix_Stepi(feat, 3) != 4 || ZVOP_Matrix_Stepi(feat, 2) != 4 * h->Wp ||
        ZVOP_Matrix_Stepi(feat, 1) != 4 * plane || plane * 4 > INT32_MAX) {
        NNX_LOGE_FN(fn, "the prototype masks must be dense rows of %d x %d\n", h->Hp, h->Wp);
        return ZVOP_NNX_EFAIL;
    }
    // Zero sizes mark images whose dimensions were not given yet. SEG_Process writes zero masks
    // for their detections until SEG_Control fills these arrays.
    h->heights.assign(static_cast<size_t>(B), 0);
    h->widths.assign(static_cast<size_t>(B), 0);
    h->pad_x.assign(static_cast<size_t>(B), 0);
    h->pad_y.assign(static_cast<size_t>(B), 0);
    h->trans_feature_mask_mat.clear();
    // Each view lays a C x plane matrix over the prototype memory of one image, without copying,
    // so that it can be the right-hand side of the matrix product. The views depend on the memory
    // of input 1 staying where it is.
    for (int32_t b = 0; b < B; ++b) {
        const int32_t at[4] = {b, 0, 0, 0};
        void* cpu = ZVOP_Matrix_Ptr2(feat, at);
        void* hw = ZVOP_Matrix_Has_Ptr_HW(feat) ? ZVOP_Matrix_Ptr2_HW(feat, at) : nullptr;
        zvop_matrix_t view = nullptr;
        if (!cpu ||
            ZVOP_Matrix_Create(&view, C, static_cast<int32_t>(plane),
                               static_cast<int32_t>(plane * 4), ZVOP_MATRIX_32F, cpu, hw, 1) != 0 ||
            !view) {
            NNX_LOGE_FN(fn, "create trans_feature_mask_mat failed\n");
            return ZVOP_NNX_EFAIL;
        }
        h->created.push_back(view);
        h->trans_feature_mask_mat.push_back(view);
        if (s->memory_handle && ZVOP_Matrix_AddMemHandle(view, s->memory_handle) != 0) {
            NNX_LOGE_FN(fn, "%s\n", "ret == 0");
            return ZVOP_NNX_EFAIL;
        }
    }
    // The row capacity comes from the full size of input 0, not from its active range, so later
    // runs with more active detections still fit.
    const int32_t N = ZVOP_Matrix_Size(s->input_blob[0], 0);
    if (makeRows(s, h, N, s->output_blob[0] == nullptr, fn, host, dev) != 0) return ZVOP_NNX_EFAIL;
    // These two work matrices hold one chunk: the coefficients gathered from scattered rows go in,
    // and the full masks come out before they are copied to their own rows.
    if (make2(s, h, kSegChunk, static_cast<int32_t>(plane), &h->max_rect_mat, fn,
              "create dst_mat failed\n") != 0)
        return ZVOP_NNX_EFAIL;
    countMatrix(h->max_rect_mat, host, dev);
    if (make2(s, h, kSegChunk, C, &h->tmp_yolo_seg_mat, fn, "create tmp_yolo_seg_mat failed\n") !=
        0)
        return ZVOP_NNX_EFAIL;
    countMatrix(h->tmp_yolo_seg_mat, host, dev);
    // The control block is raw storage that SEG_Process hands over as the parameter struct of the
    // matrix product. All of it is zero except the four bytes at element 2, which receive the bit
    // pattern of the float 1.0.
    std::memset(h->mm_ctrl, 0, sizeof h->mm_ctrl);
    const float one = 1.0f;
    std::memcpy(&h->mm_ctrl[2], &one, 4);
    h->skip = 0;
    return 0;
}

// Runs in two passes. The first walks the detections, gathers their coefficients and computes
// small boxes directly; the second takes the large boxes it set aside, image by image, through the
// matrix product. Mask row i belongs to detection start + i in both passes.
int32_t SEG_Process(RegisterNodeShare* s, Handle* h) {
    const char* fn = "SEG_Process";
    zvop_matrix_t dst = h->dst_mat;
    // Skipping still sets the output range, to zero rows, so that the masks of an earlier run are
    // not counted again.
    if (h->skip) {
        nodeutil::setBatch(dst, 0);
        return 0;
    }
    zvop_matrix_t post = s->input_blob[0];
    int32_t start = 0, N = 0, fstart = 0, Bn = 0;
    int ret = ZVOP_Matrix_GetActiveRange(post, 0, &start, &N);
    if (ret != 0) {
        NNX_LOGE_FN(fn, "get yolo_post_mat dim0 active length failed, ret:%d\n", ret);
        return ret;
    }
    ret = ZVOP_Matrix_GetActiveRange(s->input_blob[1], 0, &fstart, &Bn);
    if (ret != 0) {
        NNX_LOGE_FN(fn, "get feature_mat dim0 active length failed, ret:%d\n", ret);
        return ret;
    }
    // Image indices address the views and the size arrays from zero, so an active range that
    // begins later would pair detections with the wrong prototypes.
    if (fstart != 0) {
        NNX_LOGE_FN(fn, "%s\n", "act_start == 0");
        return ZVOP_NNX_EFAIL;
    }
    Bn = std::min(Bn, h->seg_batch);
    // Records past the row capacity of the work matrices have no row to go to.
    const int32_t cap = std::min({ZVOP_Matrix_Size(post, 0) - start, ZVOP_Matrix_Size(dst, 0),
                                  ZVOP_Matrix_Size(h->yolo_seg_mat, 0), h->seg_rect_num});
    // The max with zero covers a start at or past the end of the detections. With 300 active
    // detections and 100 mask rows, N becomes 100 and the last 200 get no mask.
    if (N > cap) N = std::max(cap, 0);
    ZVOP_Matrix_Read(post);
    for (int32_t i = 2; i < s->input_num; ++i) ZVOP_Matrix_Read(s->input_blob[i]);
    for (int32_t b = 0; b < Bn; ++b) ZVOP_Matrix_Read(h->trans_feature_mask_mat[b]);
    ZVOP_Matrix_Write(h->yolo_seg_mat);
    ZVOP_Matrix_Write(dst);
    const int32_t Hp = h->Hp, Wp = h->Wp, C = h->C;
    const int64_t plane = static_cast<int64_t>(Hp) * Wp;
    // Width over height of the prototype map. The padding below extends each image to this ratio,
    // so that image pixels and prototype cells differ by one scale factor.
    const float r = static_cast<float>(Wp) / static_cast<float>(Hp);
    for (int32_t b = 0; b < Bn; ++b) {
        const int32_t H = h->heights[b], W = h->widths[b];
        NNX_LOGI_FN(fn, "i:%d orig_h:%d orig_w:%d\n", b, H, W);
        h->pad_x[b] = h->pad_y[b] = 0;
        if (H <= 0 || W <= 0) continue;
        // The image is taken as centred in a padded frame. With a 160 x 160 map, a 1920 x 1080
        // image is wider than the ratio 1, so pad_y is (1920 - 1080) / 2 = 420 and the frame is
        // 1920 x 1920. The total padding is truncated to an integer before it is halved, so 421
        // gives 210.
        if (static_cast<float>(W) / static_cast<float>(H) > r)
            h->pad_y[b] =
                static_cast<int32_t>(static_cast<int32_t>(static_cast<double>(W) / r - H) / 2);
        else
            h->pad_x[b] = static_cast<int32_t>(static_cast<int32_t>(r * H - W) / 2);
    }
    h->max_rect_index.clear();
    int32_t seg_num = 0;
    for (int32_t i = 0; i < N; ++i) {
        const int32_t rat[2] = {start + i, 0};
        SegRecord rec;
        // The record is copied out rather than read through a cast pointer, so the row needs no
        // particular alignment.
        std::memcpy(&rec, ZVOP_Matrix_Ptr2(post, rat), sizeof rec);
        const int32_t oat[2] = {i, 0};
        float* row = static_cast<float*>(ZVOP_Matrix_Ptr2(dst, oat));
        SegRectInfo& info = h->seg_rect_info[static_cast<size_t>(i)];
        info = SegRectInfo{0, 0, 0, 0, 0};
        // An empty label list means that every class gets a mask.
        const bool wanted = h->labels.empty() || std::find(h->labels.begin(), h->labels.end(),
                                                           rec.cls) != h->labels.end();
        // A record naming no image, no coefficient map or no cell of it addresses no data; so
        // does an image whose size was never given (its window would divide by zero).
        const int32_t map = 2 + rec.map;
        const bool addressable =
            rec.image >= 0 && rec.image < Bn && rec.map >= 0 && map < s->input_num &&
            rec.pos >= 0 &&
            rec.pos < static_cast<int64_t>(ZVOP_Matrix_Size(s->input_blob[map], 2)) *
                          ZVOP_Matrix_Size(s->input_blob[map], 3) &&
            h->heights[rec.image] > 0 && h->widths[rec.image] > 0;
        // A rejected detection still takes its row, filled with zeros, and its window record stays
        // all zero. Dropping the row instead would shift the later masks away from their
        // detections.
        if (!wanted || !addressable) {
            std::memset(row, 0, static_cast<size_t>(plane) * 4);
            continue;
        }
        const int32_t b = rec.image, H = h->heights[b], W = h->widths[b];
        const int32_t px = h->pad_x[b], py = h->pad_y[b];
        // The box edges become whole image pixels, truncated toward zero. They may still lie
        // outside the image; the clamps below take care of that.
        const int32_t x1 = static_cast<int32_t>(W * (rec.cx - 0.5f * rec.w));
        const int32_t x2 = static_cast<int32_t>(W * (rec.cx + 0.5f * rec.w));
        const int32_t y1 = static_cast<int32_t>(H * (rec.cy - 0.5f * rec.h));
        const int32_t y2 = static_cast<int32_t>(H * (rec.cy + 0.5f * rec.h));
        const int64_t dw = W + 2 * px, dh = H + 2 * py;
        // The edges are clamped to the image, shifted by the padding, scaled to prototype cells
        // and widened by one cell. In the 1920 x 1080 example a box with cx 0.5 and w 0.125 spans
        // pixels 840 to 1080, cells 70 to 90, and so gets x1 = 69 and x2 = 91. The products are
        // 64-bit.
        info.x1 = static_cast<int32_t>(
            std::max<int64_t>(0, (std::max(x1, 0) + px) * int64_t{Wp} / dw - 1));
        info.x2 = static_cast<int32_t>(
            std::min<int64_t>(Wp - 1, (std::min(x2, W - 1) + px) * int64_t{Wp} / dw + 1));
        info.y1 = static_cast<int32_t>(
            std::max<int64_t>(0, (std::max(y1, 0) + py) * int64_t{Hp} / dh - 1));
        info.y2 = static_cast<int32_t>(
            std::min<int64_t>(Hp - 1, (std::min(y2, H - 1) + py) * int64_t{Hp} / dh + 1));
        // A flag of 1 says the mask was computed inside the window alone. It goes back to 0 below
        // for a large box, whose row is filled completely.
        info.flag = 1;
        const int32_t sat[2] = {i, 0};
        float* coef = static_cast<float*>(ZVOP_Matrix_Ptr2(h->yolo_seg_mat, sat));
        zvop_matrix_t cm = s->input_blob[map];
        const int32_t cw = ZVOP_Matrix_Size(cm, 3);
        // Collects the C coefficients stored at one cell across the channels. In a map 80 cells
        // wide, pos 165 is row 2, column 5.
        for (int32_t k = 0; k < C; ++k) {
            const int32_t at[4] = {b, k, rec.pos / cw, rec.pos % cw};
            coef[k] = *static_cast<const float*>(ZVOP_Matrix_Ptr2(cm, at));
        }
        ++seg_num;
        // A window reaching half the map in either direction is put off to the second pass; on a
        // 160 x 160 map that is 80 cells. The list holds detection indices, not record addresses.
        if (info.y2 - info.y1 >= Hp / 2 || info.x2 - info.x1 >= Wp / 2) {
            h->max_rect_index.push_back(i);
            info.flag = 0;
            continue;
        }
        const float* proto =
            static_cast<const float*>(ZVOP_Matrix_Ptr2(h->trans_feature_mask_mat[b], nullptr));
        // The window is half open: x2 and y2 are not computed. Cells outside it keep what the row
        // held before, so these masks have to be read together with their window.
        for (int32_t y = info.y1; y < info.y2; ++y)
            for (int32_t x = info.x1; x < info.x2; ++x) {
                const int64_t cell = static_cast<int64_t>(y) * Wp + x;
                // The dot product of the coefficients with one cell of every prototype; plane k
                // begins k * plane values into the view.
                float acc = 0.0f;
                for (int32_t k = 0; k < C; ++k)
                    acc = std::fma(coef[k], proto[k * plane + cell], acc);
                row[cell] = acc;
            }
    }
    NNX_LOGI_FN(fn, "length:%d seg_num:%d max_rect_index num:%d alg_obj_num:%d\n", N, seg_num,
                static_cast<int>(h->max_rect_index.size()), N);
    const zvivs_alg_utils_matrix_multiply_param_tag* ctrl =
        reinterpret_cast<const zvivs_alg_utils_matrix_multiply_param_tag*>(h->mm_ctrl);
    // The images are handled one at a time because each product has a single right-hand side, the
    // prototypes of image b.
    for (int32_t b = 0; b < Bn; ++b) {
        int32_t batch_num = 0;
        for (int32_t i : h->max_rect_index) {
            const int32_t rat[2] = {start + i, 0};
            SegRecord rec;
            std::memcpy(&rec, ZVOP_Matrix_Ptr2(post, rat), sizeof rec);
            if (rec.image == b) ++batch_num;
        }
        NNX_LOGI_FN(fn, "batchId:%d alg_batch_num:%d\n", b, batch_num);
        // The position carries over from chunk to chunk, so no box is taken twice, and starts anew
        // for each image because the list mixes all images. With chunks of 32 rows, 70 large boxes
        // take rounds of 32, 32 and 6.
        size_t next = 0;
        while (batch_num > 0) {
            int32_t rows[kSegChunk];
            int32_t n = 0;
            for (; next < h->max_rect_index.size() && n < kSegChunk; ++next) {
                const int32_t i = h->max_rect_index[next];
                const int32_t rat[2] = {start + i, 0};
                SegRecord rec;
                std::memcpy(&rec, ZVOP_Matrix_Ptr2(post, rat), sizeof rec);
                if (rec.image == b) rows[n++] = i;
            }
            // Without this exit a count that no longer matched the list would keep the loop going
            // forever.
            if (n == 0) break;
            batch_num -= n;
            ZVOP_Matrix_Write(h->tmp_yolo_seg_mat);
            // The product wants its coefficient rows next to each other, while the large boxes are
            // scattered over yolo_seg_mat. The rows array remembers which detection each packed
            // row came from.
            for (int32_t k = 0; k < n; ++k) {
                const int32_t from[2] = {rows[k], 0}, to[2] = {k, 0};
                std::memcpy(ZVOP_Matrix_Ptr2(h->tmp_yolo_seg_mat, to),
                            ZVOP_Matrix_Ptr2(h->yolo_seg_mat, from), static_cast<size_t>(C) * 4);
            }
            // Both ranges shrink to n, so a last chunk that is not full does not bring in rows
            // left over from the chunk before.
            ret = ZVOP_Matrix_SetActiveRange(h->tmp_yolo_seg_mat, 0, 0, n);
            if (ret == 0) ret = ZVOP_Matrix_SetActiveRange(h->max_rect_mat, 0, 0, n);
            if (ret != 0) {
                NNX_LOGE_FN(fn,
                            "tmp_yolo_seg_mat or max_rect_mat set active range faile, "
                            "cur_rect_num:%d max_rect_num:%d ret:%d\n",
                            n, kSegChunk, ret);
                return ZVOP_NNX_EFAIL;
            }
            zvop_matrix_t a = h->tmp_yolo_seg_mat, bm = h->trans_feature_mask_mat[b],
                          c = h->max_rect_mat;
            // Multiplies n x C coefficients by C x plane prototypes and gets n x plane values, one
            // complete mask per row.
            if (ZVIVS_ALG_Utils_MatrixMultiply(s->alg_utils, &a, 1, &bm, 1, &c, ctrl) != 0) {
                NNX_LOGE_FN(fn, "rect_num :%d matrixmultiply faield\n", n);
                return ZVOP_NNX_EFAIL;
            }
            ZVOP_Matrix_Read(h->max_rect_mat);
            ZVOP_Matrix_Write(dst);
            for (int32_t k = 0; k < n; ++k) {
                const int32_t from[2] = {k, 0}, to[2] = {rows[k], 0};
                std::memcpy(ZVOP_Matrix_Ptr2(dst, to), ZVOP_Matrix_Ptr2(h->max_rect_mat, from),
                            static_cast<size_t>(plane) * 4);
            }
        }
    }
    // The consumer counts the masks by this range: a run that cannot set it is no success.
    ret = nodeutil::setBatch(dst, N);
    if (ret != 0) {
        NNX_LOGW_FN(fn, "m_result_mat set active range faile, ret:%d\n", ret);
        return ZVOP_NNX_EFAIL;
    }
    return 0;
}

namespace {

int32_t SEG_ReCreate(RegisterNodeShare* s, Handle* h) {
    const char* fn = "SEG_ReCreate";
    // The old sizes are taken first, because the matrices they are read from are destroyed further
    // down.
    const uint64_t old_host = oputil::matrixBytes(h->yolo_seg_mat) +
                              static_cast<uint64_t>(h->seg_rect_num) * sizeof(SegRectInfo);
    const bool own_output =
        std::find(h->created.begin(), h->created.end(), h->dst_mat) != h->created.end();
    const uint64_t old_out = own_output ? oputil::matrixBytes(h->dst_mat) : 0;
    if (dropCreated(h, h->yolo_seg_mat) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ZVOP_NNX_SOK == ret");
        return ZVOP_NNX_EFAIL;
    }
    h->yolo_seg_mat = nullptr;
    if (!freeBlock(s, reinterpret_cast<void**>(&h->seg_rect_info))) {
        NNX_LOGE_FN(fn, "%s\n",
                    "0 == ZVIVS_SDK_Utils_Mem_FreeCpu(p_shared->memory_handle, "
                    "seg_Handle->seg_rect_info)");
        return ZVOP_NNX_EFAIL;
    }
    h->seg_rect_num = 0;
    // The output is replaced by one of the op's own; a matrix the workspace supplied stays its
    // maker's.
    if (dropCreated(h, h->dst_mat) != 0) {
        NNX_LOGE_FN(fn, "%s\n", "ret == 0");
        return ZVOP_NNX_EFAIL;
    }
    // Both references to the old output are cleared before makeRows, so that neither points to a
    // destroyed matrix if the rebuild fails.
    h->dst_mat = nullptr;
    s->output_blob[0] = nullptr;
    uint64_t host = 0, dev = 0;
    const int32_t N = ZVOP_Matrix_Size(s->input_blob[0], 0);
    if (makeRows(s, h, N, true, fn, &host, &dev) != 0) return ZVOP_NNX_EFAIL;
    // The min keeps the unsigned subtraction from wrapping when the recorded total is smaller than
    // the bytes being given up.
    const uint64_t was = oputil::hostBytes(s);
    const uint64_t now = was - std::min(was, old_host + old_out) + host;
    oputil::storeMemory(s, now, oputil::devBytes(s) + dev);
    return 0;
}

}  // namespace

// Every command needs a non-null parameter, even the input update, which does not read it.
int32_t SEG_Control(RegisterNodeShare* s, Handle* h) {
    const char* fn = "AlgutilsNode_Control";
    if (!s->control_param) {
        NNX_LOGE_FN(fn, "%s\n", "(NULL != (p_shared->control_param))");
        return ZVOP_NNX_EFAIL;
    }
    const uint32_t cmd = static_cast<uint32_t>(s->cmd);
    if (cmd == kCmdSkip) {
        h->skip = *static_cast<const int32_t*>(s->control_param);
        return 0;
    }
    if (cmd == NODE_CMD_UPDATE_INPUT) {
        if (SEG_ReCreate(s, h) != 0) {
            NNX_LOGE_FN(fn, "SEG_ReCreate failed\n");
            return ZVOP_NNX_EFAIL;
        }
        return 0;
    }
    if (cmd == kCmdSetSizes) {
        const yolo_rectify_param* p = static_cast<const yolo_rectify_param*>(s->control_param);
        // The unsigned count is widened to 64 bits so that a huge value cannot turn negative and
        // pass. A count equal to the batch size is accepted.
        if (static_cast<int64_t>(p->imgNum) > h->seg_batch) {
            NNX_LOGE_FN(fn, "error pParam->imgNum : %d  should be less than batch_size: %d\n",
                        static_cast<int>(p->imgNum), h->seg_batch);
            return ZVOP_NNX_EFAIL;
        }
        if (!p->pImage) {
            NNX_LOGE_FN(fn, "error pParam->pImage is null\n");
            return ZVOP_NNX_EFAIL;
        }
        // Entries from imgNum onward keep the sizes of an earlier call. The padding is not
        // computed here but at the start of each SEG_Process.
        for (uint32_t i = 0; i < p->imgNum; ++i) {
            h->widths[i] = ZVOP_Image_Width(p->pImage[i]);
            h->heights[i] = ZVOP_Image_Height(p->pImage[i]);
        }
        return 0;
    }
    NNX_LOGE_FN(fn, "unsupport cmd : 0x%x\n", cmd);
    return ZVOP_NNX_EFAIL;
}

}  // namespace algutils
}  // namespace NNX
}  // namespace ZVOP
