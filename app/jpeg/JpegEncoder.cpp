// The frame encoder: 4:2:0 MCUs, the default fixed-point DCT or the accurate integer DCT, and
// standard or per-frame optimal Huffman tables.
#include "app/jpeg/JpegEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <simde/x86/sse2.h>

#include "app/jpeg/JpegEncoderCore.h"
#include "app/jpeg/JpegFdct.h"
#include "app/jpeg/JpegLanes.h"

using namespace JpegEnc;

struct jpegenc_handle_t {
    uint32_t magic = 0;
    uint32_t format = 0;
    int width = 0, height = 0, yStride = 0, cStride = 0, quality = 0;
    int restartInterval = 0;
    uint8_t qZz[2][64];      // DQT tables, zig-zag order
    uint32_t recip[2][64];   // default quantiser reciprocals, natural order
    uint16_t div[2][4][64];  // integer DCT divisors: reciprocal, correction, scale, shift
    float fdiv[2][64];       // float DCT divisors
    uint64_t adaptiveSums[2][64];
    uint8_t* outStart = nullptr;
    size_t outSize = 0;
    int huffMode = 0;
    bool adaptive = false;
    int dctMode = 0;
    CodeTables codes;
    uint32_t dcCounts[2][16];
    uint32_t acCounts[2][256];
    std::vector<int16_t> wholeCoefs;  // two-pass mode: 384 values per MCU
};

namespace {

void msg(const char* text) {
    printf("%s\n", text);
}
void prefixed(const char* text) {
    printf("Zorvan JPEGENC error ret:\n");
    msg(text);
}

void scaleTable(const uint32_t* base, int quality, bool toZigzag, uint8_t* out) {
    uint32_t scale = quality == 0 ? 5000 : (quality < 50 ? 5000 / quality : 200 - 2 * quality);
    for (int k = 0; k < 64; ++k) {
        uint32_t b = toZigzag ? base[kZigzag[k]] : base[k];
        uint32_t t = scale * b + 50;
        out[k] = static_cast<uint8_t>(t < 100 ? 1 : std::min<uint32_t>(t / 100, 255));
    }
}

void buildReciprocals(jpegenc_handle_t* h) {
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 64; ++k) {
            int Q = h->qZz[t][k];
            h->recip[t][kZigzag[k]] = static_cast<uint32_t>(std::floor(65536.0 / (8.0 * Q))) * 8;
        }
}

const int32_t kAanScale[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520,  22725, 31521, 29692, 26722, 22725,
    17855, 12299, 6270,  21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906,  19266, 26722,
    25172, 22654, 19266, 15137, 10426, 5315,  16384, 22725, 21407, 19266, 16384, 12873, 8867,
    4520,  12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,  8867,  12299, 11585, 10426,
    8867,  6967,  4799,  2446,  4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};
const double kAanFactor[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                              1.0, 0.785694958, 0.541196100, 0.275899379};

void buildDivisors(jpegenc_handle_t* h, const uint8_t natural[2][64]) {
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 64; ++i) {
            h->fdiv[t][i] = static_cast<float>(
                1.0 / (natural[t][i] * kAanFactor[i / 8] * kAanFactor[i % 8] * 8.0));
            uint32_t d = h->dctMode == 2
                             ? static_cast<uint32_t>((natural[t][i] * kAanScale[i] + 1024) >> 11)
                             : natural[t][i] * 8u;
            uint16_t* r = h->div[t][0];
            uint16_t *corr = h->div[t][1], *scale = h->div[t][2], *shift = h->div[t][3];
            if (d == 1) {
                r[i] = 1;
                corr[i] = 0;
                scale[i] = 1;
                shift[i] = static_cast<uint16_t>(-16);
                continue;
            }
            int b = 31 - __builtin_clz(d);
            int rr = 16 + b;
            uint32_t fq = static_cast<uint32_t>((uint64_t{1} << rr) / d);
            uint32_t fr = static_cast<uint32_t>((uint64_t{1} << rr) % d);
            uint32_t c = d / 2;
            if (fr == 0) {
                fq >>= 1;
                --rr;
            } else if (fr <= d / 2) {
                ++c;
            } else {
                ++fq;
            }
            r[i] = static_cast<uint16_t>(fq);
            corr[i] = static_cast<uint16_t>(c);
            scale[i] = static_cast<uint16_t>(1u << (32 - rr));
            shift[i] = static_cast<uint16_t>(rr - 16);
        }
}

void setupTables(jpegenc_handle_t* h) {
    uint32_t base[2][64];
    for (int i = 0; i < 64; ++i) {
        base[0][i] = kBaseLuma[i];
        base[1][i] = kBaseChroma[i];
    }
    for (int t = 0; t < 2; ++t) scaleTable(base[t], h->quality, true, h->qZz[t]);
    if (h->dctMode == 0) {
        buildReciprocals(h);
    } else {
        uint8_t natural[2][64];
        for (int t = 0; t < 2; ++t) scaleTable(base[t], h->quality, false, natural[t]);
        buildDivisors(h, natural);
    }
}

int configure(jpegenc_handle_t* h, const jpegenc_param_t* p, uint8_t* out, bool create) {
    int cStride = p->format == JPEGENC_FMT_YUV420_FULL_CHROMA_PITCH ? p->y_stride : p->y_stride / 2;
    if (p->y_stride % 16 || p->width % 16 || cStride % 8 || p->width <= 0 || p->height <= 0 ||
        p->y_stride < p->width || p->width > 65535 || p->height > 65535) {
        if (create)
            prefixed("width is not 16 multiple.");
        else
            msg("width is not 16 multiple.");
        return JPEGENC_ERR_GEOMETRY;
    }
    h->magic = JPEGENC_HANDLE_MAGIC;
    h->format = p->format;
    h->width = p->width;
    h->height = p->height;
    h->yStride = p->y_stride;
    h->cStride = cStride;
    h->quality = std::min(100, std::max(0, p->quality));
    h->restartInterval = static_cast<int>(std::min<uint32_t>(p->restart_interval, 65535));
    h->outStart = out;
    h->outSize = p->out_size > 0 ? static_cast<size_t>(p->out_size) : 0;
    h->huffMode = p->huff_mode == 1 ? 1 : 0;
    h->adaptive = h->huffMode == 1 && p->adaptive_quant == 1;
    h->dctMode = (p->dct_mode >= 1 && p->dct_mode <= 3 && !h->adaptive) ? p->dct_mode : 0;
    if (h->huffMode == 1) {
        size_t mcus = size_t(h->width / 16) * ((h->height + 15) / 16);
        try {
            h->wholeCoefs.resize(mcus * 384);
        } catch (const std::bad_alloc&) {
            msg("qcofeff_whole_image malloc fail.");
            return JPEGENC_ERR_ALLOC;
        }
        memset(h->dcCounts, 0, sizeof(h->dcCounts));
        memset(h->acCounts, 0, sizeof(h->acCounts));
        memset(h->adaptiveSums, 0, sizeof(h->adaptiveSums));
    }
    if (!h->adaptive) setupTables(h);
    if (h->huffMode == 0) h->codes = standardTables();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Forward DCTs and quantisation

inline int32_t rnd(int32_t x) {
    return (x + 32768) >> 16;
}

void fdctDefaultLanes(const int16_t* in, simde__m128i* x) {
    using L = JpegLanes::Lanes128;
    for (int i = 0; i < 8; ++i) x[i] = L::load(in + i * 8);
    fdct::defaultPass<L, 0>(x);
    fdct::defaultPass<L, 1>(x);
}

void fdctDefault(const int16_t* in, int32_t* out) {
    using V = simde__m128i;
    V x[8];
    fdctDefaultLanes(in, x);
    for (int i = 0; i < 8; ++i) {
        V lo = simde_mm_srai_epi32(simde_mm_unpacklo_epi16(x[i], x[i]), 16);
        V hi = simde_mm_srai_epi32(simde_mm_unpackhi_epi16(x[i], x[i]), 16);
        simde_mm_storeu_si128(reinterpret_cast<V*>(out + i * 8), lo);
        simde_mm_storeu_si128(reinterpret_cast<V*>(out + i * 8 + 4), hi);
    }
}

// Fast integer DCT (AAN, 8 fraction bits, truncating).
void fdctIfast(const int16_t* in, int32_t* data) {
    for (int i = 0; i < 64; ++i) data[i] = in[i];
    auto mul = [](int32_t v, int32_t c) { return (v * c) >> 8; };
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 8; ++k) {
            int32_t* d = pass == 0 ? data + k * 8 : data + k;
            const int st = pass == 0 ? 1 : 8;
            int32_t tmp0 = d[0] + d[7 * st], tmp7 = d[0] - d[7 * st];
            int32_t tmp1 = d[st] + d[6 * st], tmp6 = d[st] - d[6 * st];
            int32_t tmp2 = d[2 * st] + d[5 * st], tmp5 = d[2 * st] - d[5 * st];
            int32_t tmp3 = d[3 * st] + d[4 * st], tmp4 = d[3 * st] - d[4 * st];
            int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2,
                    tmp12 = tmp1 - tmp2;
            d[0] = tmp10 + tmp11;
            d[4 * st] = tmp10 - tmp11;
            int32_t z1 = mul(tmp12 + tmp13, 181);
            d[2 * st] = tmp13 + z1;
            d[6 * st] = tmp13 - z1;
            tmp10 = tmp4 + tmp5;
            tmp11 = tmp5 + tmp6;
            tmp12 = tmp6 + tmp7;
            int32_t z5 = mul(tmp10 - tmp12, 98);
            int32_t z2 = mul(tmp10, 139) + z5;
            int32_t z4 = mul(tmp12, 334) + z5;
            int32_t z3 = mul(tmp11, 181);
            int32_t z11 = tmp7 + z3, z13 = tmp7 - z3;
            d[5 * st] = z13 + z2;
            d[3 * st] = z13 - z2;
            d[st] = z11 + z4;
            d[7 * st] = z11 - z4;
        }
    }
}

// Float DCT (AAN).
void fdctFloat(const int16_t* in, float* data) {
    for (int i = 0; i < 64; ++i) data[i] = in[i];
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 8; ++k) {
            float* d = pass == 0 ? data + k * 8 : data + k;
            const int st = pass == 0 ? 1 : 8;
            float tmp0 = d[0] + d[7 * st], tmp7 = d[0] - d[7 * st];
            float tmp1 = d[st] + d[6 * st], tmp6 = d[st] - d[6 * st];
            float tmp2 = d[2 * st] + d[5 * st], tmp5 = d[2 * st] - d[5 * st];
            float tmp3 = d[3 * st] + d[4 * st], tmp4 = d[3 * st] - d[4 * st];
            float tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2,
                  tmp12 = tmp1 - tmp2;
            d[0] = tmp10 + tmp11;
            d[4 * st] = tmp10 - tmp11;
            float z1 = (tmp12 + tmp13) * 0.707106781f;
            d[2 * st] = tmp13 + z1;
            d[6 * st] = tmp13 - z1;
            tmp10 = tmp4 + tmp5;
            tmp11 = tmp5 + tmp6;
            tmp12 = tmp6 + tmp7;
            float z5 = (tmp10 - tmp12) * 0.382683433f;
            float z2 = 0.541196100f * tmp10 + z5;
            float z4 = 1.306562965f * tmp12 + z5;
            float z3 = tmp11 * 0.707106781f;
            float z11 = tmp7 + z3, z13 = tmp7 - z3;
            d[5 * st] = z13 + z2;
            d[3 * st] = z13 - z2;
            d[st] = z11 + z4;
            d[7 * st] = z11 - z4;
        }
    }
}

void quantFloat(const float* y, const float* divisor, int16_t* out) {
    for (int i = 0; i < 64; ++i)
        out[i] = static_cast<int16_t>(static_cast<int>(y[i] * divisor[i] + 16384.5f) - 16384);
}

void quantDefault(const int32_t* y, const uint32_t* recip, int16_t* out) {
    for (int i = 0; i < 64; ++i)
        out[i] = static_cast<int16_t>((static_cast<int64_t>(y[i]) * recip[i] + 32768) >> 16);
}

void quantDefaultLanes(const simde__m128i* y, const uint16_t* recip8, int16_t* out) {
    using L = JpegLanes::Lanes128;
    L::V r[8];
    for (int i = 0; i < 8; ++i) r[i] = L::load(recip8 + i * 8);
    fdct::quantDefault<L>(y, r, [out](int i, L::V v) { L::store(out + i * 8, v); });
}

void quantDivisors(const int32_t* y, const uint16_t (*dv)[64], int16_t* out) {
    for (int i = 0; i < 64; ++i) {
        int32_t x = y[i];
        uint32_t a = static_cast<uint32_t>(x < 0 ? -x : x);
        uint32_t q = ((a + dv[1][i]) * dv[0][i]) >> (static_cast<int16_t>(dv[3][i]) + 16);
        out[i] = static_cast<int16_t>(x < 0 ? -static_cast<int32_t>(q) : static_cast<int32_t>(q));
    }
}

// Six level-shifted blocks of the MCU at MCU column mx, row my.
void fetchMcu(const jpegenc_handle_t* h, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
              int mx, int my, int16_t blocks[6][64]) {
    using V = simde__m128i;
    const V zero = simde_mm_setzero_si128(), bias = simde_mm_set1_epi16(128),
            low = simde_mm_set1_epi16(0xFF);
    auto load8 = [&](const uint8_t* src) {
        return simde_mm_sub_epi16(
            simde_mm_unpacklo_epi8(simde_mm_loadl_epi64(reinterpret_cast<const V*>(src)), zero),
            bias);
    };
    auto store = [](int16_t* dst, V v) { simde_mm_storeu_si128(reinterpret_cast<V*>(dst), v); };
    // lines below the picture read as grey (0 after the level shift)
    const int lines = std::min(16, h->height - 16 * my);
    const int clines = std::min(8, (h->height - 16 * my + 1) / 2);
    const uint8_t* src = p0 + static_cast<size_t>(16 * my) * h->yStride + 16 * mx;
#pragma GCC unroll 16
    for (int r = 0; r < 16; ++r, src += h->yStride) {
        int16_t* left = blocks[(r >> 3) * 2] + (r & 7) * 8;
        int16_t* right = blocks[(r >> 3) * 2 + 1] + (r & 7) * 8;
        if (r < lines) {
            V v = simde_mm_loadu_si128(reinterpret_cast<const V*>(src));
            store(left, simde_mm_sub_epi16(simde_mm_unpacklo_epi8(v, zero), bias));
            store(right, simde_mm_sub_epi16(simde_mm_unpackhi_epi8(v, zero), bias));
        } else {
            store(left, zero);
            store(right, zero);
        }
    }
    const bool interleaved = h->format == JPEGENC_FMT_NV12 || h->format == JPEGENC_FMT_NV21;
    const size_t line = static_cast<size_t>(8 * my);
    const uint8_t* pair = (h->format == JPEGENC_FMT_NV21 ? p2 : p1) + line * h->yStride + 16 * mx;
    const uint8_t* cbRow = p1 + line * h->cStride + 8 * mx;
    const uint8_t* crRow = p2 + line * h->cStride + 8 * mx;
    int16_t* const first = blocks[h->format == JPEGENC_FMT_NV21 ? 5 : 4];
    int16_t* const second = blocks[h->format == JPEGENC_FMT_NV21 ? 4 : 5];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        if (r >= clines) {
            store(blocks[4] + r * 8, zero);
            store(blocks[5] + r * 8, zero);
        } else if (interleaved) {
            V v = simde_mm_loadu_si128(reinterpret_cast<const V*>(pair));
            store(first + r * 8, simde_mm_sub_epi16(simde_mm_and_si128(v, low), bias));
            store(second + r * 8, simde_mm_sub_epi16(simde_mm_srli_epi16(v, 8), bias));
        } else {
            store(blocks[4] + r * 8, load8(cbRow));
            store(blocks[5] + r * 8, load8(crRow));
        }
        pair += h->yStride;
        cbRow += h->cStride;
        crRow += h->cStride;
    }
}

void toZigzag(const int16_t* natural, int16_t* zz) {
    for (int k = 0; k < 64; ++k) zz[k] = natural[kZigzag[k]];
}

void countBlock(jpegenc_handle_t* h, const int16_t* zz, int cls) {
    h->dcCounts[cls][category(zz[0])]++;
    int last = 63;
    while (last > 0 && zz[last] == 0) --last;
    int run = 0;
    for (int k = 1; k <= last; ++k) {
        if (zz[k] == 0) {
            if (run == 15) {
                h->acCounts[cls][0xF0]++;
                run = 0;
            } else {
                ++run;
            }
            continue;
        }
        h->acCounts[cls][(run << 4) | category(zz[k])]++;
        run = 0;
    }
    if (last < 63) h->acCounts[cls][0]++;
}

// DC differences in place over one MCU of zig-zag blocks.
void differenceDc(int16_t mcu[6][64], int pred[3]) {
    for (int b = 0; b < 4; ++b) {
        int v = mcu[b][0];
        mcu[b][0] = static_cast<int16_t>(v - pred[0]);
        pred[0] = v;
    }
    for (int c = 1; c < 3; ++c) {
        int v = mcu[3 + c][0];
        mcu[3 + c][0] = static_cast<int16_t>(v - pred[c]);
        pred[c] = v;
    }
}

void encodeMcu(BitWriter& bw, const CodeTables& t, int16_t mcu[6][64]) {
    for (int b = 0; b < 6; ++b) {
        int cls = b < 4 ? 0 : 1;
        encodeBlock(bw, mcu[b], t.dc[cls], t.ac[cls]);
    }
}

// An MCU of natural-order blocks with absolute DC values; pred as in differenceDc.
void codeNaturalMcu(BitWriter& bw, const CodeTables& t, const int16_t mcu[6][64], int pred[3],
                    bool bmi2) {
    int dcDiff[6];
    const HuffCode* dc[6];
    const HuffCode* ac[6];
    for (int b = 0; b < 6; ++b) {
        const int cls = b < 4 ? 0 : 1, comp = b < 4 ? 0 : b - 3;
        const int v = mcu[b][0];
        dcDiff[b] = static_cast<int16_t>(v - pred[comp]);
        pred[comp] = v;
        dc[b] = t.dc[cls];
        ac[b] = t.ac[cls];
    }
    JpegEnc::encodeMcuNatural(bw, 6, mcu, dcDiff, dc, ac, bmi2);
}

void restartMarker(BitWriter& bw, int& index) {
    bw.flush();
    bw.rawByte(0xFF);
    bw.rawByte(static_cast<uint8_t>(0xD0 + (index & 7)));
    ++index;
}

}  // namespace

namespace JpegEnc {

void fdctQuantLanes(const int16_t* in, const uint16_t* recip8, int16_t* out) {
    simde__m128i lanes[8];
    fdctDefaultLanes(in, lanes);
    quantDefaultLanes(lanes, recip8, out);
}

void fdctIslowQuantLanes(const int16_t* in, const uint16_t (*div)[64], int16_t* out) {
    using L = JpegLanes::Lanes128;
    L::V x[8];
    for (int i = 0; i < 8; ++i) x[i] = L::load(in + i * 8);
    fdct::islow<L>(x);
    fdct::quantDivisors<L>(
        x, [div](int t, int i) { return L::load(div[t] + i * 8); },
        [out](int i, L::V v) { L::store(out + i * 8, v); });
}

#if !KV_JPEG_AVX2
void fdctQuantPairAvx2(const int16_t* in0, const int16_t* in1, const uint16_t* recip8_0,
                       const uint16_t* recip8_1, int16_t* out0, int16_t* out1) {
    fdctQuantLanes(in0, recip8_0, out0);
    fdctQuantLanes(in1, recip8_1, out1);
}

void fdctIslowQuantPairAvx2(const int16_t* in0, const int16_t* in1, const uint16_t (*div0)[64],
                            const uint16_t (*div1)[64], int16_t* out0, int16_t* out1) {
    fdctIslowQuantLanes(in0, div0, out0);
    fdctIslowQuantLanes(in1, div1, out1);
}
#endif

void reciprocalsFromZigzag(const uint8_t* qZz, uint32_t* recip) {
    for (int k = 0; k < 64; ++k) {
        int Q = qZz[k] ? qZz[k] : 1;
        recip[kZigzag[k]] = static_cast<uint32_t>(std::floor(65536.0 / (8.0 * Q))) * 8;
    }
}

void codeBandMcu(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int width, int height,
                 int mx, int my, const uint32_t* recipLuma, const uint32_t* recipChroma,
                 int16_t zz[6][64]) {
    jpegenc_handle_t h;
    h.format = JPEGENC_FMT_I420;
    h.width = width;
    h.height = height;
    h.yStride = width;
    h.cStride = width / 2;
    alignas(32) int16_t blocks[6][64];
    fetchMcu(&h, y, cb, cr, mx, my, blocks);
    int32_t dct[64];
    for (int b = 0; b < 6; ++b) {
        int16_t q[64];
        fdctDefault(blocks[b], dct);
        quantDefault(dct, b < 4 ? recipLuma : recipChroma, q);
        toZigzag(q, zz[b]);
    }
}

}  // namespace JpegEnc

extern "C" {

void jpegenc_init_huff_tables(void) {
    (void)standardTables();
}

void jpegenc_scale_qtable(const uint8_t* base, int quality, uint8_t* out) {
    uint32_t b[64];
    for (int i = 0; i < 64; ++i) b[i] = base[i];
    scaleTable(b, std::min(100, std::max(0, quality)), false, out);
}

jpegenc_handle_t* Zorvan_jpeg_get_handle(const jpegenc_param_t* param, uint8_t* out) {
    if (!param) return nullptr;
    auto* h = new (std::nothrow) jpegenc_handle_t();
    if (!h) {
        prefixed("Error: malloc jpegencoder");
        return nullptr;
    }
    if (configure(h, param, out, true) != 0) {
        delete h;
        return nullptr;
    }
    return h;
}

int32_t Zorvan_reset_jpeg_parameters(jpegenc_handle_t* h, const jpegenc_param_t* param,
                                     uint8_t* out) {
    if (!h || !param) return JPEGENC_ERR_GEOMETRY;
    return configure(h, param, out, false);
}

void Zorvan_jpeg_release_handle(jpegenc_handle_t* h) {
    if (!h) {
        msg("NULL pointer");
        return;
    }
    h->magic = 0;
    delete h;
}

int32_t Zorvan_jpeg_enc_frame(jpegenc_handle_t* h, const uint8_t* p0, const uint8_t* p1,
                              const uint8_t* p2) {
    if (!h || h->magic != JPEGENC_HANDLE_MAGIC) return 0;
    if (!p0 || (h->format == JPEGENC_FMT_NV12   ? !p1
                : h->format == JPEGENC_FMT_NV21 ? !p2
                                                : (!p1 || !p2)))
        return 0;
    BitWriter bw;
    bw.init(h->outStart, h->outSize);
    const int mcusX = h->width / 16, mcusY = (h->height + 15) / 16;
    int pred[3] = {0, 0, 0};
    int restartLeft = h->restartInterval, rstIndex = 0;
    alignas(32) int16_t blocks[6][64];
    alignas(32) int16_t mcu[6][64];
    int32_t dct[64];
    const bool twoPass = h->huffMode == 1;
    // the default and the accurate transform quantise in vector lanes, two blocks at once where
    // the processor has 256-bit lanes; on one pass their blocks are coded from natural order
    const bool lanes = !h->adaptive && (h->dctMode == 0 || h->dctMode == 1);
    const bool natural = lanes && !twoPass;
    const bool pairs = lanes && JpegLanes::avx2Lanes(), bmi2 = JpegLanes::bmi2();
    uint16_t recip8[2][64];
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 64; ++i) recip8[t][i] = static_cast<uint16_t>(h->recip[t][i] / 8);
    if (!twoPass)
        writeHeaders(bw, h->width, h->height, h->qZz[0], h->qZz[1], nullptr, h->restartInterval);
    for (int my = 0; my < mcusY; ++my) {
        for (int mx = 0; mx < mcusX; ++mx) {
            fetchMcu(h, p0, p1, p2, mx, my, blocks);
            int16_t* store =
                twoPass ? &h->wholeCoefs[(static_cast<size_t>(my) * mcusX + mx) * 384] : nullptr;
            if (lanes) {
                // natural-order blocks, into the MCU itself when they are coded from that order
                alignas(32) int16_t q[6][64];
                int16_t(*nat)[64] = natural ? mcu : q;
                for (int b = 0; b < 6; b += pairs ? 2 : 1) {
                    const int cls = b < 4 ? 0 : 1, next = b + 1 < 4 ? 0 : 1;
                    if (h->dctMode == 1 && pairs)
                        fdctIslowQuantPairAvx2(blocks[b], blocks[b + 1], h->div[cls], h->div[next],
                                               nat[b], nat[b + 1]);
                    else if (h->dctMode == 1)
                        fdctIslowQuantLanes(blocks[b], h->div[cls], nat[b]);
                    else if (pairs)
                        fdctQuantPairAvx2(blocks[b], blocks[b + 1], recip8[cls], recip8[next],
                                          nat[b], nat[b + 1]);
                    else
                        fdctQuantLanes(blocks[b], recip8[cls], nat[b]);
                }
                if (!natural)
                    for (int b = 0; b < 6; ++b) toZigzag(q[b], mcu[b]);
            }
            for (int b = 0; b < 6 && !lanes; ++b) {
                int cls = b < 4 ? 0 : 1;
                int16_t q[64];
                if (h->dctMode == 2) {
                    fdctIfast(blocks[b], dct);
                    quantDivisors(dct, h->div[cls], q);
                } else if (h->dctMode == 3) {
                    float fd[64];
                    fdctFloat(blocks[b], fd);
                    quantFloat(fd, h->fdiv[cls], q);
                } else {
                    // the adaptive tables' first pass: the unquantised transform and its statistics
                    fdctDefault(blocks[b], dct);
                    for (int i = 0; i < 64; ++i) {
                        store[b * 64 + i] =
                            static_cast<int16_t>(std::max(-32768, std::min(32767, dct[i])));
                        if (i) h->adaptiveSums[cls][i] += static_cast<uint64_t>(std::abs(dct[i]));
                    }
                    continue;
                }
                toZigzag(q, mcu[b]);
            }
            if (h->adaptive) continue;
            if (h->restartInterval) {
                if (restartLeft == 0) {
                    if (!twoPass) restartMarker(bw, rstIndex);
                    restartLeft = h->restartInterval;
                    pred[0] = pred[1] = pred[2] = 0;
                }
                --restartLeft;
            }
            if (natural) {
                codeNaturalMcu(bw, h->codes, mcu, pred, bmi2);
                if (bw.full) return JPEGENC_ERR_OUTPUT_FULL;
                continue;
            }
            differenceDc(mcu, pred);
            if (twoPass) {
                memcpy(store, mcu, sizeof(mcu));
                for (int b = 0; b < 6; ++b) countBlock(h, mcu[b], b < 4 ? 0 : 1);
            } else {
                encodeMcu(bw, h->codes, mcu);
                if (bw.full) return JPEGENC_ERR_OUTPUT_FULL;
            }
        }
    }
    if (twoPass) {
        if (h->adaptive) {
            // tables from the picture's own coefficient statistics
            uint32_t adaptiveBase[2][64];
            for (int t = 0; t < 2; ++t) {
                const uint8_t* base = t ? kBaseChroma : kBaseLuma;
                uint64_t mx = 1;
                for (int m = 1; m < 64; ++m) mx = std::max(mx, h->adaptiveSums[t][m]);
                adaptiveBase[t][0] = base[0];
                for (int m = 1; m < 64; ++m) {
                    int i = m / 8, j = m % 8;
                    float f =
                        std::sqrt(float(i * i + j * j)) * float(h->adaptiveSums[t][m]) / float(mx);
                    float v = f > 0 ? base[m] / f : 255.0f;
                    adaptiveBase[t][m] = static_cast<uint32_t>(std::min(v, 255.0f));
                }
                scaleTable(adaptiveBase[t], h->quality, true, h->qZz[t]);
            }
            buildReciprocals(h);
            pred[0] = pred[1] = pred[2] = 0;
            restartLeft = h->restartInterval;
            for (size_t m = 0; m < size_t(mcusX) * mcusY; ++m) {
                int16_t* store = &h->wholeCoefs[m * 384];
                for (int b = 0; b < 6; ++b) {
                    int32_t y[64];
                    for (int i = 0; i < 64; ++i) y[i] = store[b * 64 + i];
                    int16_t q[64];
                    quantDefault(y, h->recip[b < 4 ? 0 : 1], q);
                    toZigzag(q, mcu[b]);
                }
                if (h->restartInterval) {
                    if (restartLeft == 0) {
                        restartLeft = h->restartInterval;
                        pred[0] = pred[1] = pred[2] = 0;
                    }
                    --restartLeft;
                }
                differenceDc(mcu, pred);
                memcpy(store, mcu, sizeof(mcu));
                for (int b = 0; b < 6; ++b) countBlock(h, mcu[b], b < 4 ? 0 : 1);
            }
        }
        HuffTableDef defs[4];
        genOptimalTableDef(h->dcCounts[0], 16, defs[0]);
        genOptimalTableDef(h->dcCounts[1], 16, defs[1]);
        genOptimalTableDef(h->acCounts[0], 256, defs[2]);
        genOptimalTableDef(h->acCounts[1], 256, defs[3]);
        const HuffTableDef* list[4] = {&defs[0], &defs[1], &defs[2], &defs[3]};
        buildCodes(defs[0], h->codes.dc[0], 16);
        buildCodes(defs[1], h->codes.dc[1], 16);
        buildCodes(defs[2], h->codes.ac[0], 256);
        buildCodes(defs[3], h->codes.ac[1], 256);
        writeHeaders(bw, h->width, h->height, h->qZz[0], h->qZz[1], list, h->restartInterval);
        restartLeft = h->restartInterval;
        for (size_t m = 0; m < size_t(mcusX) * mcusY; ++m) {
            if (h->restartInterval) {
                if (restartLeft == 0) {
                    restartMarker(bw, rstIndex);
                    restartLeft = h->restartInterval;
                }
                --restartLeft;
            }
            memcpy(mcu, &h->wholeCoefs[m * 384], sizeof(mcu));
            encodeMcu(bw, h->codes, mcu);
            if (bw.full) return JPEGENC_ERR_OUTPUT_FULL;
        }
        memset(h->dcCounts, 0, sizeof(h->dcCounts));
        memset(h->acCounts, 0, sizeof(h->acCounts));
        memset(h->adaptiveSums, 0, sizeof(h->adaptiveSums));
    }
    bw.flush();
    bw.rawByte(0xFF);
    bw.rawByte(0xD9);
    if (bw.full) return JPEGENC_ERR_OUTPUT_FULL;
    return static_cast<int32_t>(bw.length());
}

}  // extern "C"
