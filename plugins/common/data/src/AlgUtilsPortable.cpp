// Portable operator bodies this library carries itself: CRC-32 and CNN input preparation.
// The other portable bodies come from the kernel libraries through AlgUtils_SetUnitOps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/SyncImage.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// ---- CRC-32 (reflected polynomial 0xEDB88320), eight bytes per step with slicing tables.

struct CrcTables {
    uint32_t t[8][256];
    CrcTables()
    {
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

int crc32Portable(IAlgUtils*, const uint8_t* buf, uint64_t len, uint32_t* crc)
{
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

struct Csc {
    float cy, yoff, crv, cgu, cgv, cbu;
};

Csc cscFor(uint32_t mode)
{
    switch (mode) {
    case 2: return {1.0f, 0.0f, 1.402f, -0.344136f, -0.714136f, 1.772f};
    case 3: return {1.164f, 16.0f, 1.793f, -0.213f, -0.533f, 2.112f};
    default: // BT.601 limited range, the coefficients of the camera's own converters
        return {1220542 / 1048576.0f, 16.0f, 1673527 / 1048576.0f, -409993 / 1048576.0f, -852492 / 1048576.0f,
                2116026 / 1048576.0f};
    }
}

inline uint8_t sat(float v)
{
    return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, std::nearbyint(v))));
}

// Reads one source pixel as R, G, B (grey sources give three equal values).
struct Source {
    int code = 0;
    int width = 0, height = 0;
    const uint8_t* p[3] = {};
    int s[3] = {};
    Csc csc{};

    void rgb(int x, int y, uint8_t* out) const
    {
        switch (code) {
        case 12: case 15: case 0: {
            float Y = p[0][y * s[0] + x];
            float U, V;
            if (code == 0) {
                U = p[1][(y / 2) * s[1] + x / 2];
                V = p[2][(y / 2) * s[2] + x / 2];
            } else {
                const uint8_t* uv = p[1] + (y / 2) * s[1] + (x / 2) * 2;
                U = code == 12 ? uv[0] : uv[1];
                V = code == 12 ? uv[1] : uv[0];
            }
            float yy = std::max(0.0f, Y - csc.yoff) * csc.cy;
            U -= 128.0f;
            V -= 128.0f;
            out[0] = sat(yy + csc.crv * V);
            out[1] = sat(yy + csc.cgu * U + csc.cgv * V);
            out[2] = sat(yy + csc.cbu * U);
            return;
        }
        case 8: case 17: {
            const uint8_t* px = p[0] + y * s[0] + x * 3;
            out[0] = code == 8 ? px[0] : px[2];
            out[1] = px[1];
            out[2] = code == 8 ? px[2] : px[0];
            return;
        }
        case 16: case 18: {
            uint8_t a = p[0][y * s[0] + x], b = p[1][y * s[1] + x], c = p[2][y * s[2] + x];
            out[0] = code == 16 ? a : c;
            out[1] = b;
            out[2] = code == 16 ? c : a;
            return;
        }
        default: // grey
            out[0] = out[1] = out[2] = p[0][y * s[0] + x];
            return;
        }
    }
};

bool openSource(zvop_image_t image, uint32_t cscMode, Source* src)
{
    SyncImage* img = syncImageOf(image);
    if (!img || img->num_matrix < 1) return false;
    src->code = img->color_space;
    src->csc = cscFor(cscMode);
    src->width = img->width;
    src->height = img->height;
    const int code = src->code;
    const bool supported = code == 0 || code == 3 || code == 8 || code == 12 || code == 15 || code == 16 ||
                           code == 17 || code == 18;
    if (!supported) return false;
    for (int i = 0; i < img->num_matrix; ++i) ZVOP_Matrix_Read(img->matrices[i]);
    zvvis_pic_v2_tag pic;
    if (ZVOP_Image_Construct_ZvivsPicImg(image, &pic, 0x01, 0) != 0) return false;
    src->p[0] = static_cast<const uint8_t*>(pic.buffer_addr1.addr1);
    src->p[1] = static_cast<const uint8_t*>(pic.buffer_addr1.addr2);
    src->p[2] = static_cast<const uint8_t*>(pic.buffer_addr1.addr3);
    src->s[0] = pic.image_info.stride;
    src->s[1] = src->s[2] = pic.image_info.chroma_stride ? pic.image_info.chroma_stride : pic.image_info.stride;
    if (code == 16 || code == 18) src->s[1] = src->s[2] = pic.image_info.stride;
    if (code == 0 && img->num_matrix == 3) {
        src->s[1] = img->matrices[1]->steps[0];
        src->s[2] = img->matrices[2]->steps[0];
    }
    return src->p[0] != nullptr;
}

// Two source taps and their weights per destination coordinate, as a bilinear resize centres them.
struct Taps {
    std::vector<int> i0, i1;
    std::vector<float> w1;
    void build(int dstLen, int srcStart, int srcLen)
    {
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
    }
};

void meanAndScale(const CNNPreProcessParam* param, uint32_t dstCs, float* m, float* s)
{
    for (int c = 0; c < 3; ++c) {
        m[c] = 0;
        s[c] = 1;
    }
    if (param->mean_mode == 1 && param->mean_value) m[0] = m[1] = m[2] = param->mean_value[0];
    if (param->mean_mode == 2 && param->mean_value)
        for (int c = 0; c < 3; ++c) m[c] = param->mean_value[c];
    switch (param->norm_mode) {
    case 1: s[0] = s[1] = s[2] = 0.00392157f; break;
    case 2: s[0] = s[1] = s[2] = 0.0078125f; break;
    case 3:
        if (param->norm_value) s[0] = s[1] = s[2] = param->norm_value[0];
        break;
    case 4:
        if (param->norm_value)
            for (int c = 0; c < 3; ++c) s[c] = param->norm_value[c];
        break;
    default: break;
    }
    if (dstCs == ZVOP_IVS_COLORSPACE_BGR || dstCs == ZVOP_IVS_COLORSPACE_BGRP) {
        std::swap(m[0], m[2]);
        std::swap(s[0], s[2]);
    }
}

int cnnPreProcessPortable(IAlgUtils* self, zvop_image_t* src_image, const ZVOP_Rect_t* rect, uint32_t src_num,
                          void* dst, const CNNPreProcessParam* param, zvivs_alg_utils_cnnpre_param_tag* ctrl)
{
    (void)self;
    // Placement into destination rectangles, letterboxing, YUV targets and the Q12 and half-precision
    // types belong to the full kernel library; this body prepares stretched RGB/BGR/grey inputs.
    const CNNPreProcessCscParam* csc = param->csc_param;
    const bool letterbox = csc ? csc->is_fixed_scale != 0 : param->fixed_scale == 1;
    if (ctrl->dst_matrix_num != 0 || ctrl->dst_rect_flag != 0 || letterbox || (csc && csc->resize_mode != 0))
        return -1;
    const uint32_t dt = param->dest_data_type;
    if (dt != CNN_PREPROCESS_DEST_FLOAT32 && dt != CNN_PREPROCESS_DEST_INT8 && dt != CNN_PREPROCESS_DEST_FOLLOW)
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
        tx.build(W, x0, x1 - x0 + 1);
        ty.build(H, y0, y1 - y0 + 1);
        // Converted source rows are kept for the two taps of each destination row.
        row0.resize(static_cast<size_t>(W) * 6);
        row1.resize(static_cast<size_t>(W) * 6);
        int cached0 = -1, cached1 = -1;
        auto convertRow = [&](int sy, uint8_t* out) {
            for (int x = 0; x < W; ++x) {
                src.rgb(tx.i0[x], sy, out + x * 6);
                src.rgb(tx.i1[x], sy, out + x * 6 + 3);
            }
        };
        uint8_t* img = base + static_cast<int64_t>(i) * m->steps[0];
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
                uint8_t* px = line + static_cast<int64_t>(x) * m->steps[3];
                if (grey) {
                    float g = 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2];
                    if (isFloat)
                        *reinterpret_cast<float*>(px) = (g - mean[0]) * scale[0];
                    else
                        *px = sat(g);
                    continue;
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
        }
    }
    return 0;
}

const AlgUnitOps kBuiltin = [] {
    AlgUnitOps ops;
    ops.CRC32 = &crc32Portable;
    ops.CnnPreProcess = &cnnPreProcessPortable;
    return ops;
}();

} // namespace

const AlgUnitOps& AlgUtils_BuiltinPortableOps()
{
    return kBuiltin;
}
