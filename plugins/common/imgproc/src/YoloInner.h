// Inner pieces of the YOLO post-processing shared by its paths: dequantising layer views, the
// candidate record, the call's context (thresholds, switches, result rows) and the steps every
// path uses.
#ifndef KV_PLUGIN_IMGPROC_YOLO_INNER_H
#define KV_PLUGIN_IMGPROC_YOLO_INNER_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugins/common/imgproc/YoloPostProc_c.h"
#include "plugins/common/imgproc/src/ImgLog.h"

namespace kvyolo {

#define YOLO_LOGE(...) BASE_LOGE("YoloPostProcess", __VA_ARGS__)

enum Family : uint32_t {
    V2 = 2,
    V3 = 3,
    V2G = 4,
    V3G = 5,
    V4 = 6,
    V5 = 7,
    V5R = 8,
    Poly = 9,
    V7 = 10,
    X = 11,
    V8 = 12,
    V10 = 13,
    V3S = 14,
    V8OBB = 15,
    V26 = 16,
};

// Element kinds of the layers.
enum Kind { kF32, kQ12, kS16, kF16, kUnsupported };

float halfToFloat(uint16_t h);

inline float sigmoid(float v) {
    return 1.0f / (1.0f + std::exp(-v));
}

// One output layer read through its steps, N, C, H, W in logical order.
struct Layer {
    const uint8_t* base = nullptr;
    int64_t st[4] = {};
    int N = 0, C = 0, H = 0, W = 0;
    uint32_t type = 0;
    Kind kind = kUnsupported;
    float scale = 1.0f;  // dequantisation scale of the integer and half kinds

    const uint8_t* at(int b, int c, int h, int w) const {
        return base + b * st[0] + c * st[1] + h * st[2] + w * st[3];
    }
    float value(int b, int c, int h, int w) const {
        const uint8_t* p = at(b, c, h, w);
        switch (kind) {
            case kF32: {
                float v;
                std::memcpy(&v, p, 4);
                return v;
            }
            case kQ12: {
                int32_t v;
                std::memcpy(&v, p, 4);
                return static_cast<float>(v) * scale;
            }
            case kS16: {
                int16_t v;
                std::memcpy(&v, p, 2);
                return static_cast<float>(v) * scale;
            }
            case kF16: {
                uint16_t v;
                std::memcpy(&v, p, 2);
                return halfToFloat(v);
            }
            default:
                return 0.0f;
        }
    }
    // The objectness test in the raw domain: integers against the integer part of the threshold.
    bool above(int b, int c, int h, int w, float u, int64_t uInt) const {
        const uint8_t* p = at(b, c, h, w);
        switch (kind) {
            case kF32: {
                float v;
                std::memcpy(&v, p, 4);
                return v > u;
            }
            case kQ12: {
                int32_t v;
                std::memcpy(&v, p, 4);
                return v > uInt;
            }
            case kS16: {
                int16_t v;
                std::memcpy(&v, p, 2);
                return v > uInt;
            }
            case kF16: {
                uint16_t v;
                std::memcpy(&v, p, 2);
                return halfToFloat(v) > u;
            }
            default:
                return false;
        }
    }
    // Cell index of the result rows: column + row x (row step / column step).
    int cell(int row, int col) const {
        const int64_t per = st[3] != 0 ? st[2] / st[3] : W;
        return static_cast<int>(col + row * per);
    }
};

// The candidate record.
struct Cand {
    float c[8];  // centre x, centre y, angle, spare, width, height, spare, spare; or 8 corners
    float score;
    float* cls;
    int16_t alive;
    int16_t klass;
    int16_t batch;
    int16_t layer;
    int16_t anchor;
    int16_t col;
    int16_t row;
};

struct Ctx {
    const zvivs_alg_utils_yolopost_config_tag* cfg = nullptr;
    uint32_t family = 0;
    int classes = 0, coords = 0, user = 0;
    int activeClasses = 0;
    const float* thresh = nullptr;
    const float* nmsClass = nullptr;
    float* logits = nullptr;  // classes entries, in the work buffer
    float u = 0.0f;
    bool skip = false, multi = false;
    int layerNum = 0;
    Layer layers[MAX_YOLO_LAYER_NUM];
    uint32_t numboxes[MAX_YOLO_LAYER_NUM] = {};
    const float* anchors[MAX_YOLO_LAYER_NUM] = {};
    int dataOrder = 0;  // 1 NCHW, 2 NHWC, 0 other
    // Batch range and groups.
    int batchStart = 0, batchCount = 0, groupSize = 1;
    // Result rows.
    zvop_matrix_t result = nullptr;
    uint8_t* rows = nullptr;
    int64_t rowStep = 0;
    int rowCap = 0;
    int total = 0;  // rows written over all groups

    bool isPoly() const { return family == Poly; }
    int perAnchor() const { return coords + 1 + classes + user + (family == V5R ? 180 : 0); }
};

bool anchorFree(uint32_t family);

// The shared steps.
int thresholdsAndSwitches(Ctx& ctx, const char* threshText, const char* nmsText);
int openResult(Ctx& ctx, bool checkStep);
void correct_boxes(const Ctx& ctx, Cand* recs, int n);
void correct_boxes_v2(const Ctx& ctx, Cand* recs, int n);
void correct_boxes_rot180(const Ctx& ctx, Cand* recs, int n);
// Rows of one group, from `base`; returns the rows written.
int write_results(Ctx& ctx, const Cand* recs, int n, int base);
int write_results_multi(Ctx& ctx, const Cand* recs, int n, int base);
void fill_user_data(Ctx& ctx, int n);
// Keeps the records with a score above 0, moved to the front in order; returns their count.
int compact(Cand* recs, int n, int classes);
void copy_inner_rect(Cand* dst, const Cand* src, int classes);

// Suppression.
float inner_rect_iou(const Cand& a, const Cand& b, int angleRange, uint32_t family);
void inner_rect_extents(const Cand* recs, float* ext, int n, int angleRange, uint32_t family);
void nms_single_class(Cand* recs, int n, const float* nmsClass, int classes, int angleRange,
                      uint32_t family, float nmsAll, float* ext);
void nms_multi_class(Cand* recs, int n, const float* nmsClass, int classes, int angleRange,
                     uint32_t family, float nmsAll);
int nms_near(Cand* recs, int n, const float* nmsClass, int classes, int angleRange, uint32_t family,
             uint8_t* marks, const Ctx& ctx, float nmsAll, float* ext, const int* blockStart);

// Paths.
struct Work {
    Cand* recs = nullptr;
    float* clsScores = nullptr;
    float* ext = nullptr;
    uint8_t* marks = nullptr;
    float* plane = nullptr;
    int capacity = 0;  // records
};

int anchorBasedGroup(Ctx& ctx, Work& w, int b0, int b1, int base);
int yolo_fast(Ctx& ctx, Work& w);
int yolov8_inner_process(Ctx& ctx, Work& w, int regMax);
int yolov10_inner_process(Ctx& ctx, Work& w, int regMax);
int pico_inner_process(Ctx& ctx);

// Score and box decoding of the anchor-based families, shared with the grid-indexed path.
void gatherChannels(const Ctx& ctx, Cand& r);
void scoreRecord(const Ctx& ctx, Cand& r);
void decodeBox(const Ctx& ctx, Cand& r);

}  // namespace kvyolo

#endif
