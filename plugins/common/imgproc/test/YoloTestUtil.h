// Output layers with planted values and a decoding set-up over the operator's public entry.
#ifndef KV_PLUGIN_IMGPROC_TEST_YOLO_UTIL_H
#define KV_PLUGIN_IMGPROC_TEST_YOLO_UTIL_H

#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/YoloPostProc_c.h"

namespace kvyolotest {

// Evaluated in double and narrowed once at the end; an input of 0 gives exactly 0.5.
inline float sig(double v) {
    return static_cast<float>(1.0 / (1.0 + std::exp(-v)));
}

// A float layer N x C x H x W, stored NCHW or NHWC, filled with one value.
struct Layer {
    Layer(int n, int c, int h, int w, float fill, bool nhwc = false) : N(n), C(c), H(h), W(w) {
        std::vector<int32_t> steps;
        const int32_t sizes[4] = {n, c, h, w};
        if (nhwc) {
            // The steps are listed in N, C, H, W order although the memory runs N, H, W, C. For
            // c=18, h=2, w=3 they are 432, 4, 216 and 72 bytes, so neighbouring channels lie one
            // float apart. This st hides the member only inside this block.
            const int32_t st[4] = {h * w * c * 4, 4, w * c * 4, c * 4};
            ZVOP_Matrix_Create2(&m, 4, sizes, st, ZVOP_MATRIX_32FC1, nullptr, nullptr,
                                ZVOP_SYNC_HOST_MEMORY);
        } else {
            ZVOP_Matrix_Create2(&m, 4, sizes, nullptr, ZVOP_MATRIX_32FC1, nullptr, nullptr,
                                ZVOP_SYNC_HOST_MEMORY);
        }
        ZVOP_Matrix_Write(m);
        base = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
        // Taking the steps back from the matrix lets set() use one address formula for every
        // layout.
        st = ZVOP_Matrix_Steps(m);
        for (int b = 0; b < n; ++b)
            for (int k = 0; k < c; ++k)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) set(b, k, y, x, fill);
    }
    // A float layer with the caller's byte steps (of N, C, H, W), filled with one value.
    Layer(int n, int c, int h, int w, float fill, const std::vector<int32_t>& steps)
        : N(n), C(c), H(h), W(w) {
        const int32_t sizes[4] = {n, c, h, w};
        // Only the pointer is passed, so steps must hold at least four entries.
        ZVOP_Matrix_Create2(&m, 4, sizes, steps.data(), ZVOP_MATRIX_32FC1, nullptr, nullptr,
                            ZVOP_SYNC_HOST_MEMORY);
        ZVOP_Matrix_Write(m);
        base = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
        st = ZVOP_Matrix_Steps(m);
        for (int b = 0; b < n; ++b)
            for (int k = 0; k < c; ++k)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) set(b, k, y, x, fill);
    }
    // An integer layer (Q12 or 16-bit), NCHW, filled with one raw value.
    Layer(int n, int c, int h, int w, uint32_t type, int32_t fill)
        : N(n), C(c), H(h), W(w), bytes(type == ZVOP_MATRIX_32S_Q12 ? 4 : 2) {
        const int32_t sizes[4] = {n, c, h, w};
        ZVOP_Matrix_Create2(&m, 4, sizes, nullptr, type, nullptr, nullptr, ZVOP_SYNC_HOST_MEMORY);
        ZVOP_Matrix_Write(m);
        base = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
        st = ZVOP_Matrix_Steps(m);
        for (int b = 0; b < n; ++b)
            for (int k = 0; k < c; ++k)
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) setRaw(b, k, y, x, fill);
    }
    // Stores v unscaled, so a Q12 layer needs the value already multiplied by 4096.
    void setRaw(int b, int c, int y, int x, int32_t v) {
        uint8_t* p = base + b * st[0] + c * st[1] + y * st[2] + x * st[3];
        if (bytes == 4) {
            std::memcpy(p, &v, 4);
        } else {
            // Only the low 16 bits are kept: 40000 would be stored as -25536.
            const int16_t h16 = static_cast<int16_t>(v);
            std::memcpy(p, &h16, 2);
        }
    }
    ~Layer() { ZVOP_Matrix_Destroy(m); }
    // The destructor destroys m, so a copy would destroy the same matrix twice.
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;
    // For float layers only, since it always stores four bytes of float; integer layers go through
    // setRaw(). Indices are not checked.
    void set(int b, int c, int y, int x, float v) {
        std::memcpy(base + b * st[0] + c * st[1] + y * st[2] + x * st[3], &v, 4);
    }
    int N, C, H, W;
    int bytes = 4;
    zvop_matrix_t m = nullptr;
    uint8_t* base = nullptr;
    const int32_t* st = nullptr;
};

// Mirrors the first 48 bytes of a result row, twelve fields of four bytes. row() copies them in
// one block, so field order and sizes must follow the operator's record.
struct Row {
    float x, y, w, h, score;
    int cls, batch, layer, cell, anchor;
    float angle;
    int offset;
};

// The parameter record and the arrays of one decoding.
struct Decode {
    explicit Decode(uint32_t family, int classes, int coords = 4) : thresh(classes, 0.5f) {
        cfg.proc_type = family;
        cfg.coords = coords;
        cfg.classes = classes;
        cfg.nms_all = 0.45f;
        // cfg borrows the vector's storage; a test that resizes thresh must set this pointer
        // again.
        cfg.thresh = thresh.data();
        // Equal sizes keep the scale between network and original picture at 1 unless a test
        // changes them.
        cfg.orig_width = cfg.net_width = 640;
        cfg.orig_height = cfg.net_height = 640;
        cfg.maxObjectNum = 16;
        platform.byte_size = sizeof platform;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &platform;
        ZVIVS_ALG_Utils_Create(&handle, &prm);
    }
    ~Decode() {
        if (result) ZVOP_Matrix_Destroy(result);
        ZVIVS_ALG_Utils_Destroy(handle);
    }
    // A copy would share the handle and the result, and its cfg.thresh would point into the other
    // object's vector.
    Decode(const Decode&) = delete;
    Decode& operator=(const Decode&) = delete;

    // Can be called repeatedly: each call builds a new result matrix and returns the operator's
    // status. Change cfg, anchors and numboxes before calling.
    int run(std::vector<Layer*> layers, int groups = 1) {
        std::vector<zvop_matrix_t> mats;
        for (Layer* l : layers) mats.push_back(l->m);
        while (anchors.size() < layers.size()) anchors.push_back({10, 13, 16, 30, 33, 23});
        while (numboxes.size() < layers.size()) numboxes.push_back(1);
        std::vector<const void*> bias;
        for (size_t i = 0; i < layers.size(); ++i) bias.push_back(anchors[i].data());
        // Row size in bytes: with two user data channels, family 9 takes 92 + 8 = 100 and the
        // others 76 + 8 = 84.
        const int step = (cfg.proc_type == 9 ? 92 : 76) + 4 * cfg.user_data_chn_num;
        // Pointers obtained from raw() end here.
        if (result) ZVOP_Matrix_Destroy(result);
        ZVOP_Matrix_Create(&result, cfg.maxObjectNum * groups, step, step, ZVOP_MATRIX_8UC1,
                           nullptr, nullptr, ZVOP_SYNC_HOST_MEMORY);
        ZVOP_Matrix_Write(result);
        // A known fill in every row lets a test tell bytes the decoding wrote from those it left
        // alone.
        std::memset(ZVOP_Matrix_Ptr(result, 0, 0), resultFill,
                    static_cast<size_t>(step) * cfg.maxObjectNum * groups);
        return ZVIVS_ALG_Utils_YoloPostProcess(handle, &cfg, mats.data(), bias.data(),
                                               static_cast<uint32_t>(layers.size()),
                                               numboxes.data(), result);
    }
    // Counts the rows marked active, not the maxObjectNum * groups allocated. Needs a run() first,
    // as result is null until then.
    int rows() const {
        int32_t s = 0, n = 0;
        ZVOP_Matrix_GetActiveRange(result, 0, &s, &n);
        return n;
    }
    Row row(int i) const {
        ZVOP_Matrix_Read(result);
        const uint8_t* p = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(result, i, 0));
        Row r;
        std::memcpy(&r, p, sizeof r);
        return r;
    }
    const uint8_t* raw(int i) const {
        return static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(result, i, 0));
    }

    zvivs_alg_utils_yolopost_config_tag cfg{};
    int resultFill = 0;  // the byte the result rows hold before the decoding
    std::vector<float> thresh;
    // One entry per layer. run() appends defaults only for layers without one, and they stay for
    // later runs: with one entry and two layers, only the second gets the default six values.
    std::vector<std::vector<float>> anchors;
    std::vector<uint32_t> numboxes;
    zvivs_platform_config_t platform{};
    ZVIVS_ALG_UTILS_HANDLE handle = nullptr;
    zvop_matrix_t result = nullptr;
};

}  // namespace kvyolotest

#endif
