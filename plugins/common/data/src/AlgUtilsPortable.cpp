// Portable operator bodies this library carries itself: CRC-32 and CNN input preparation.
// The other portable bodies come from the kernel libraries through AlgUtils_SetUnitOps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/SyncImage.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/src/AlgUtilsPortableUnit.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// ---- CRC-32 (reflected polynomial 0xEDB88320), eight bytes per step with slicing tables.

struct CrcTables {
    uint32_t t[8][256];
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    }
};

const CrcTables kCrc;

int crc32Portable(IAlgUtils*, const uint8_t* buf, uint64_t len, uint32_t* crc) {
    uint32_t c = ~*crc;
    if (len > 64) {
        while (len >= 8) {
            uint32_t lo, hi;
            std::memcpy(&lo, buf, 4);
            std::memcpy(&hi, buf + 4, 4);
            lo ^= c;
            c = kCrc.t[7][lo & 0xFF] ^ kCrc.t[6][(lo >> 8) & 0xFF] ^ kCrc.t[5][(lo >> 16) & 0xFF] ^
                kCrc.t[4][lo >> 24] ^ kCrc.t[3][hi & 0xFF] ^ kCrc.t[2][(hi >> 8) & 0xFF] ^
                kCrc.t[1][(hi >> 16) & 0xFF] ^ kCrc.t[0][hi >> 24];
            buf += 8;
            len -= 8;
        }
    }
    while (len--) c = kCrc.t[0][(c ^ *buf++) & 0xFF] ^ (c >> 8);
    *crc = ~c;
    return 0;
}

// ---- CNN input preparation: colour conversion, bilinear resize and normalisation in one pass.

// YUV to RGB in 20-bit fixed point: R = (cy*(Y-off) + crv*V) >> 20 and so on, rounded.
struct Csc {
    int cy, yoff, crv, cgu, cgv, cbu;
};

Csc cscFor(uint32_t mode) {
    auto q = [](double v) { return static_cast<int>(std::lround(v * (1 << 20))); };
    switch (mode) {
        case 2:
            return {1 << 20, 0, q(1.402), q(-0.344136), q(-0.714136), q(1.772)};
        case 3:
            return {q(1.164), 16, q(1.793), q(-0.213), q(-0.533), q(2.112)};
        default:  // BT.601 limited range
            return {1220542, 16, 1673527, -409993, -852492, 2116026};
    }
}

inline uint8_t sat(float v) {
    return static_cast<uint8_t>(v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<int>(v + 0.5f)));
}

inline uint8_t satShift(int v) {
    v >>= 20;
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Reads source pixels as R, G, B (grey sources give three equal values).
struct Source {
    int code = 0;
    int width = 0, height = 0;
    const uint8_t* p[3] = {};
    int s[3] = {};
    Csc csc{};

    inline void yuv(int Y, int U, int V, uint8_t* out) const {
        const int y = std::max(0, Y - csc.yoff) * csc.cy + (1 << 19);
        U -= 128;
        V -= 128;
        out[0] = satShift(y + csc.crv * V);
        out[1] = satShift(y + csc.cgu * U + csc.cgv * V);
        out[2] = satShift(y + csc.cbu * U);
    }

    // The pixels at columns xs[0..n) of row y, as R, G, B triples.
    void row(int y, const int* xs, int n, uint8_t* out) const {
        switch (code) {
            case 12:
            case 15: {
                const uint8_t* ly = p[0] + static_cast<ptrdiff_t>(y) * s[0];
                const uint8_t* luv = p[1] + static_cast<ptrdiff_t>(y / 2) * s[1];
                const int ui = code == 12 ? 0 : 1, vi = 1 - ui;
                for (int i = 0; i < n; ++i) {
                    const int x = xs[i];
                    const uint8_t* uv = luv + (x & ~1);
                    yuv(ly[x], uv[ui], uv[vi], out + i * 3);
                }
                return;
            }
            case 0: {
                const uint8_t* ly = p[0] + static_cast<ptrdiff_t>(y) * s[0];
                const uint8_t* lu = p[1] + static_cast<ptrdiff_t>(y / 2) * s[1];
                const uint8_t* lv = p[2] + static_cast<ptrdiff_t>(y / 2) * s[2];
                for (int i = 0; i < n; ++i) {
                    const int x = xs[i];
                    yuv(ly[x], lu[x / 2], lv[x / 2], out + i * 3);
                }
                return;
            }
            case 8:
            case 17: {
                const uint8_t* l = p[0] + static_cast<ptrdiff_t>(y) * s[0];
                const int r = code == 8 ? 0 : 2;
                for (int i = 0; i < n; ++i) {
                    const uint8_t* px = l + xs[i] * 3;
                    out[i * 3] = px[r];
                    out[i * 3 + 1] = px[1];
                    out[i * 3 + 2] = px[2 - r];
                }
                return;
            }
            case 16:
            case 18: {
                const uint8_t* a = p[code == 16 ? 0 : 2] + static_cast<ptrdiff_t>(y) * s[0];
                const uint8_t* b = p[1] + static_cast<ptrdiff_t>(y) * s[1];
                const uint8_t* c = p[code == 16 ? 2 : 0] + static_cast<ptrdiff_t>(y) * s[2];
                for (int i = 0; i < n; ++i) {
                    out[i * 3] = a[xs[i]];
                    out[i * 3 + 1] = b[xs[i]];
                    out[i * 3 + 2] = c[xs[i]];
                }
                return;
            }
            default: {
                const uint8_t* l = p[0] + static_cast<ptrdiff_t>(y) * s[0];
                for (int i = 0; i < n; ++i) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = l[xs[i]];
                return;
            }
        }
    }
};

bool openSource(zvop_image_t image, uint32_t cscMode, Source* src) {
    SyncImage* img = syncImageOf(image);
    if (!img || img->num_matrix < 1) return false;
    src->code = img->color_space;
    src->csc = cscFor(cscMode);
    src->width = img->width;
    src->height = img->height;
    const int code = src->code;
    const bool supported = code == 0 || code == 3 || code == 8 || code == 12 || code == 15 ||
                           code == 16 || code == 17 || code == 18;
    if (!supported) return false;
    for (int i = 0; i < img->num_matrix; ++i) ZVOP_Matrix_Read(img->matrices[i]);
    zvivs_pic_t pic;
    if (ZVOP_Image_Construct_ZvivsPicImg(image, &pic, 0x01, 0) != 0) return false;
    src->p[0] = static_cast<const uint8_t*>(pic.buffer_addr1.addr1);
    src->p[1] = static_cast<const uint8_t*>(pic.buffer_addr1.addr2);
    src->p[2] = static_cast<const uint8_t*>(pic.buffer_addr1.addr3);
    src->s[0] = pic.image_info.stride;
    src->s[1] = src->s[2] =
        pic.image_info.uv_stride ? pic.image_info.uv_stride : pic.image_info.stride;
    if (code == 16 || code == 18) src->s[1] = src->s[2] = pic.image_info.stride;
    if (code == 0 && img->num_matrix == 3) {
        src->s[1] = img->matrices[1]->steps[0];
        src->s[2] = img->matrices[2]->steps[0];
    }
    return src->p[0] != nullptr;
}

// Two source taps and their weights per destination coordinate, as a bilinear resize centres them.
struct Taps {
    std::vector<int> i0, i1,
        both;  // both: i0 and i1 interleaved, the columns a row conversion reads
    std::vector<float> w1;
    void build(int dstLen, int srcStart, int srcLen) {
        i0.resize(dstLen);
        i1.resize(dstLen);
        w1.resize(dstLen);
        const double scale = static_cast<double>(srcLen) / dstLen;
        for (int d = 0; d < dstLen; ++d) {
            double f = (d + 0.5) * scale - 0.5;
            int s = static_cast<int>(std::floor(f));
            float w = static_cast<float>(f - s);
            if (s < 0) {
                s = 0;
                w = 0;
            }
            if (s >= srcLen - 1) {
                s = srcLen - 1;
                w = 0;
            }
            i0[d] = srcStart + s;
            i1[d] = srcStart + std::min(s + 1, srcLen - 1);
            w1[d] = w;
        }
        both.resize(static_cast<size_t>(dstLen) * 2);
        for (int d = 0; d < dstLen; ++d) {
            both[2 * d] = i0[d];
            both[2 * d + 1] = i1[d];
        }
    }
};

void meanAndScale(const CNNPreProcessParam* param, uint32_t dstCs, float* m, float* s) {
    for (int c = 0; c < 3; ++c) {
        m[c] = 0;
        s[c] = 1;
    }
    if (param->mean_mode == 1 && param->mean_value) m[0] = m[1] = m[2] = param->mean_value[0];
    if (param->mean_mode == 2 && param->mean_value)
        for (int c = 0; c < 3; ++c) m[c] = param->mean_value[c];
    switch (param->norm_mode) {
        case 1:
            s[0] = s[1] = s[2] = 0.00392157f;
            break;
        case 2:
            s[0] = s[1] = s[2] = 0.0078125f;
            break;
        case 3:
            if (param->norm_value) s[0] = s[1] = s[2] = param->norm_value[0];
            break;
        case 4:
            if (param->norm_value)
                for (int c = 0; c < 3; ++c) s[c] = param->norm_value[c];
            break;
        default:
            break;
    }
    if (dstCs == ZVOP_IVS_COLORSPACE_BGR || dstCs == ZVOP_IVS_COLORSPACE_BGRP) {
        std::swap(m[0], m[2]);
        std::swap(s[0], s[2]);
    }
}

// Writes one destination pixel (R, G, B in 0..255) at byte address px, normalised as asked.
struct PixelWriter {
    bool grey, isFloat, bgr;
    int64_t cstep;
    const float* mean;
    const float* scale;
    inline void put(uint8_t* px, const float* rgb) const {
        if (grey) {
            float g = 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2];
            if (isFloat)
                *reinterpret_cast<float*>(px) = (g - mean[0]) * scale[0];
            else
                *px = sat(g);
            return;
        }
        for (int c = 0; c < 3; ++c) {
            const int from = bgr ? 2 - c : c;
            uint8_t* out = px + c * cstep;
            if (isFloat)
                *reinterpret_cast<float*>(out) = (rgb[from] - mean[c]) * scale[c];
            else
                *out = sat(rgb[from]);
        }
    }
};

inline uint8_t lerp8(const uint8_t* a, const uint8_t* b, int i0, int i1, float wx, float wy,
                     int stride) {
    const float top = a[i0 * stride] + (a[i1 * stride] - a[i0 * stride]) * wx;
    const float bot = b[i0 * stride] + (b[i1 * stride] - b[i0 * stride]) * wx;
    return sat(top + (bot - top) * wy);
}

// 4:2:0 sources resized in their own colour space first (the default order): the luminance at the
// destination grid, the chroma at half of it, then one conversion per destination pixel.
int resizeThenConvert420(const Source& src, int x0, int y0, int x1, int y1, uint8_t* img,
                         const SyncMatrix* m, const PixelWriter& w) {
    const int H = m->sizes[2], W = m->sizes[3];
    if ((W & 1) || (H & 1)) return -1;
    // The source rectangle is made even so that its chroma starts on a chroma sample.
    x0 &= ~1;
    y0 &= ~1;
    int sw = (x1 - x0 + 1) & ~1, sh = (y1 - y0 + 1) & ~1;
    if (sw < 2 || sh < 2) return -1;
    Taps lx, ly, cx, cy;
    lx.build(W, x0, sw);
    ly.build(H, y0, sh);
    cx.build(W / 2, x0 / 2, sw / 2);
    cy.build(H / 2, y0 / 2, sh / 2);
    std::vector<uint8_t> u(static_cast<size_t>(W / 2)), v(static_cast<size_t>(W / 2));
    const bool semi = src.code != 0;
    const int ui = src.code == 15 ? 1 : 0, vi = 1 - ui;
    for (int y = 0; y < H; ++y) {
        if ((y & 1) == 0) {
            const int r0 = cy.i0[y / 2], r1 = cy.i1[y / 2];
            const float wy = cy.w1[y / 2];
            for (int x = 0; x < W / 2; ++x) {
                const int i0 = cx.i0[x], i1 = cx.i1[x];
                const float wx = cx.w1[x];
                if (semi) {
                    const uint8_t* a = src.p[1] + static_cast<ptrdiff_t>(r0) * src.s[1];
                    const uint8_t* b = src.p[1] + static_cast<ptrdiff_t>(r1) * src.s[1];
                    u[x] = lerp8(a + ui, b + ui, i0, i1, wx, wy, 2);
                    v[x] = lerp8(a + vi, b + vi, i0, i1, wx, wy, 2);
                } else {
                    u[x] =
                        lerp8(src.p[1] + static_cast<ptrdiff_t>(r0) * src.s[1],
                              src.p[1] + static_cast<ptrdiff_t>(r1) * src.s[1], i0, i1, wx, wy, 1);
                    v[x] =
                        lerp8(src.p[2] + static_cast<ptrdiff_t>(r0) * src.s[2],
                              src.p[2] + static_cast<ptrdiff_t>(r1) * src.s[2], i0, i1, wx, wy, 1);
                }
            }
        }
        const uint8_t* a = src.p[0] + static_cast<ptrdiff_t>(ly.i0[y]) * src.s[0];
        const uint8_t* b = src.p[0] + static_cast<ptrdiff_t>(ly.i1[y]) * src.s[0];
        const float wy = ly.w1[y];
        uint8_t* line = img + static_cast<int64_t>(y) * m->steps[2];
        if (!w.grey && w.isFloat && w.cstep > 0 && m->steps[3] == 4) {
            // Planar float: one pass per row straight into the three planes.
            float* out[3];
            for (int c = 0; c < 3; ++c)
                out[w.bgr ? 2 - c : c] = reinterpret_cast<float*>(line + c * w.cstep);
            const float m0 = w.mean[w.bgr ? 2 : 0], m1 = w.mean[1], m2 = w.mean[w.bgr ? 0 : 2];
            const float s0 = w.scale[w.bgr ? 2 : 0], s1 = w.scale[1], s2 = w.scale[w.bgr ? 0 : 2];
            for (int x = 0; x < W; ++x) {
                const uint8_t Y = lerp8(a, b, lx.i0[x], lx.i1[x], lx.w1[x], wy, 1);
                uint8_t rgb8[3];
                src.yuv(Y, u[x >> 1], v[x >> 1], rgb8);
                out[0][x] = (rgb8[0] - m0) * s0;
                out[1][x] = (rgb8[1] - m1) * s1;
                out[2][x] = (rgb8[2] - m2) * s2;
            }
            continue;
        }
        for (int x = 0; x < W; ++x) {
            const uint8_t Y = lerp8(a, b, lx.i0[x], lx.i1[x], lx.w1[x], wy, 1);
            uint8_t rgb8[3];
            src.yuv(Y, u[x / 2], v[x / 2], rgb8);
            const float rgb[3] = {static_cast<float>(rgb8[0]), static_cast<float>(rgb8[1]),
                                  static_cast<float>(rgb8[2])};
            w.put(line + static_cast<int64_t>(x) * m->steps[3], rgb);
        }
    }
    return 0;
}

int cnnPreProcessPortable(IAlgUtils* self, zvop_image_t* src_image, const ZVOP_Rect_t* rect,
                          uint32_t src_num, void* dst, const CNNPreProcessParam* param,
                          zvivs_alg_utils_cnnpre_param_tag* ctrl) {
    (void)self;
    // Placement into destination rectangles, letterboxing, YUV targets and the Q12 and
    // half-precision types belong to the full kernel library; this body prepares stretched
    // RGB/BGR/grey inputs.
    const zvivs_csc_param_t* csc = param->csc_param;
    const bool letterbox = csc ? csc->is_fixed_scale != 0 : param->fixed_scale == 1;
    if (ctrl->dst_matrix_num != 0 || ctrl->dst_rect_flag != 0 || letterbox ||
        (csc && csc->resize_mode != 0))
        return -1;
    const uint32_t dt = param->dest_data_type;
    if (dt != CNN_PREPROCESS_DEST_FLOAT32 && dt != CNN_PREPROCESS_DEST_INT8 &&
        dt != CNN_PREPROCESS_DEST_FOLLOW)
        return -1;
    SyncMatrix* m = syncMatrixOf(dst);
    if (!m || m->ndims != 4) return -1;
    const uint32_t cs = ctrl->dst_cs;
    const bool planar = cs == ZVOP_IVS_COLORSPACE_RGBP || cs == ZVOP_IVS_COLORSPACE_BGRP;
    const bool packed = cs == ZVOP_IVS_COLORSPACE_RGB || cs == ZVOP_IVS_COLORSPACE_BGR;
    const bool grey = cs == ZVOP_IVS_COLORSPACE_Y;
    if (!planar && !packed && !grey) return -1;
    const bool bgr = cs == ZVOP_IVS_COLORSPACE_BGR || cs == ZVOP_IVS_COLORSPACE_BGRP;
    const bool isFloat = ZVOP_MATRIX_TYPE_BASE(m->type) == ZVOP_MATRIX_32F;
    const int H = m->sizes[2], W = m->sizes[3];
    // Channel c of pixel (y, x) of image n lies at n*steps0 + y*steps2 + x*steps3 + c*cstep.
    const int64_t cstep = planar ? m->steps[1] : (packed ? m->elem_size / 3 : 0);
    float mean[3], scale[3];
    meanAndScale(param, cs, mean, scale);

    ZVOP_Matrix_Write(dst);
    auto* base = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(dst, nullptr));
    if (!base) return -1;
    Taps tx, ty;
    std::vector<uint8_t> row0, row1;
    for (uint32_t i = 0; i < src_num; ++i) {
        Source src;
        if (!openSource(src_image[i], csc ? csc->csc_mode : 0, &src)) return -1;
        int x0 = 0, y0 = 0, x1 = src.width - 1, y1 = src.height - 1;
        if (rect) {
            x0 = rect[i].ul.x, y0 = rect[i].ul.y, x1 = rect[i].lr.x, y1 = rect[i].lr.y;
        } else if (!ctrl->disable_roi) {
            int32_t r[4];
            ZVOP_Image_GetROI(src_image[i], r);
            x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
        }
        uint8_t* img = base + static_cast<int64_t>(i) * m->steps[0];
        const bool cvtFirst = csc && csc->is_cvt_first == 1;
        if (!cvtFirst && (src.code == 0 || src.code == 12 || src.code == 15)) {
            const PixelWriter w{grey, isFloat, bgr, cstep, mean, scale};
            if (resizeThenConvert420(src, x0, y0, x1, y1, img, m, w) != 0) return -1;
            continue;
        }
        tx.build(W, x0, x1 - x0 + 1);
        ty.build(H, y0, y1 - y0 + 1);
        // Converted source rows are kept for the two taps of each destination row.
        row0.resize(static_cast<size_t>(W) * 6);
        row1.resize(static_cast<size_t>(W) * 6);
        int cached0 = -1, cached1 = -1;
        auto convertRow = [&](int sy, uint8_t* out) { src.row(sy, tx.both.data(), 2 * W, out); };
        for (int y = 0; y < H; ++y) {
            const int sy0 = ty.i0[y], sy1 = ty.i1[y];
            if (cached0 != sy0) {
                if (cached1 == sy0) {
                    std::swap(row0, row1);
                    std::swap(cached0, cached1);
                } else {
                    convertRow(sy0, row0.data());
                    cached0 = sy0;
                }
            }
            if (cached1 != sy1) {
                convertRow(sy1, row1.data());
                cached1 = sy1;
            }
            const float wy = ty.w1[y];
            uint8_t* line = img + static_cast<int64_t>(y) * m->steps[2];
            if (planar && isFloat && m->steps[3] == 4) {
                float* out[3];
                for (int c = 0; c < 3; ++c) out[c] = reinterpret_cast<float*>(line + c * cstep);
                const int from[3] = {bgr ? 2 : 0, 1, bgr ? 0 : 2};
                for (int c = 0; c < 3; ++c) {
                    const uint8_t* a = row0.data() + from[c];
                    const uint8_t* b = row1.data() + from[c];
                    const float mc = mean[c], sc = scale[c];
                    float* o = out[c];
                    for (int x = 0; x < W; ++x) {
                        const float wx = tx.w1[x];
                        const float a0 = a[x * 6], a1 = a[x * 6 + 3], b0 = b[x * 6],
                                    b1 = b[x * 6 + 3];
                        const float top = a0 + (a1 - a0) * wx;
                        const float bot = b0 + (b1 - b0) * wx;
                        o[x] = (top + (bot - top) * wy - mc) * sc;
                    }
                }
                continue;
            }
            const PixelWriter w{grey, isFloat, bgr, cstep, mean, scale};
            for (int x = 0; x < W; ++x) {
                const float wx = tx.w1[x];
                const uint8_t* a = &row0[x * 6];
                const uint8_t* b = &row1[x * 6];
                float rgb[3];
                for (int c = 0; c < 3; ++c) {
                    float top = a[c] + (a[c + 3] - a[c]) * wx;
                    float bot = b[c] + (b[c + 3] - b[c]) * wx;
                    rgb[c] = top + (bot - top) * wy;
                }
                w.put(line + static_cast<int64_t>(x) * m->steps[3], rgb);
            }
        }
    }
    return 0;
}

const AlgUnitOps kBuiltin = [] {
    AlgUnitOps ops;
    ops.CRC32 = &crc32Portable;
    ops.CnnPreProcess = &cnnPreProcessPortable;
    ops.Transpose = &Transpose_common;
    ops.MagAndAng = &MagAndAng_c;
    ops.Bit16ToBit8 = &Bit16ToBit8_c;
    ops.ImageCopy = &ImageCopy_c;
    ops.GMM2_IVE = &GMM2_IVE_placeholder;
    return ops;
}();

}  // namespace

const AlgUnitOps& AlgUtils_BuiltinPortableOps() {
    return kBuiltin;
}
