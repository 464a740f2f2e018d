// Inverse DCTs of the decoder: the default AP-922 integer transform and the accurate LL&M integer
// transform (bit-exact with the IJG "islow" method).
#include <algorithm>
#include <cstdint>

#include "app/jpeg/JpegDecoderContext.h"

namespace JpegDec {
namespace {

inline int16_t sat16(int64_t v) {
    return static_cast<int16_t>(std::min<int64_t>(32767, std::max<int64_t>(-32768, v)));
}
inline int16_t wrap16(int32_t v) { return static_cast<int16_t>(v); }
inline int16_t mulHi(int32_t k, int16_t x) { return static_cast<int16_t>((k * x) >> 16); }
inline uint8_t clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

struct RowTable {
    int32_t w0, w2, w6, w1, w3, w5, w7;
};
const RowTable kTa = {16384, 21407, 8867, 22725, 19266, 12873, 4520};
const RowTable kTb = {22725, 29692, 12299, 31521, 26722, 17855, 6270};
const RowTable kTc = {21407, 27969, 11585, 29692, 25172, 16819, 5906};
const RowTable kTd = {19266, 25172, 10426, 26722, 22654, 15137, 5315};
const RowTable* const kRowTables[8] = {&kTa, &kTb, &kTc, &kTd, &kTa, &kTd, &kTc, &kTb};
const int32_t kRowRounder[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};

}  // namespace

void idctAp922(const int16_t* coef, const uint16_t* quant, bool levelShiftInDc, uint8_t* out,
               int pitch) {
    int16_t rows[64];
    for (int r = 0; r < 8; ++r) {
        int64_t c[8];
        for (int i = 0; i < 8; ++i) c[i] = sat16(int64_t{coef[r * 8 + i]} * quant[r * 8 + i]);
        if (r == 0 && levelShiftInDc) c[0] = sat16(c[0] + 1024);
        const RowTable& t = *kRowTables[r];
        const int64_t R = kRowRounder[r];
        int64_t e0 = t.w0 * (c[0] + c[4]) + t.w2 * c[2] + t.w6 * c[6] + R;
        int64_t e1 = t.w0 * (c[0] - c[4]) + t.w6 * c[2] - t.w2 * c[6] + R;
        int64_t e2 = t.w0 * (c[0] - c[4]) - t.w6 * c[2] + t.w2 * c[6] + R;
        int64_t e3 = t.w0 * (c[0] + c[4]) - t.w2 * c[2] - t.w6 * c[6] + R;
        int64_t o0 = t.w1 * c[1] + t.w3 * c[3] + t.w5 * c[5] + t.w7 * c[7];
        int64_t o1 = t.w3 * c[1] - t.w7 * c[3] - t.w1 * c[5] - t.w5 * c[7];
        int64_t o2 = t.w5 * c[1] - t.w1 * c[3] + t.w7 * c[5] + t.w3 * c[7];
        int64_t o3 = t.w7 * c[1] - t.w5 * c[3] + t.w3 * c[5] - t.w1 * c[7];
        int16_t* o = rows + r * 8;
        o[0] = sat16((e0 + o0) >> 11);
        o[7] = sat16((e0 - o0) >> 11);
        o[1] = sat16((e1 + o1) >> 11);
        o[6] = sat16((e1 - o1) >> 11);
        o[2] = sat16((e2 + o2) >> 11);
        o[5] = sat16((e2 - o2) >> 11);
        o[3] = sat16((e3 + o3) >> 11);
        o[4] = sat16((e3 - o3) >> 11);
    }
    const int32_t k1 = 13036, k2 = 27146, k3 = -21746, k4 = 23170;
    for (int col = 0; col < 8; ++col) {
        int16_t R[8];
        for (int i = 0; i < 8; ++i) R[i] = rows[i * 8 + col];
        int16_t s04 = wrap16(R[0] + R[4]), d04 = wrap16(R[0] - R[4]);
        int16_t e26 = wrap16(mulHi(k2, R[6]) + R[2]);
        int16_t f26 = wrap16(mulHi(k2, R[2]) - R[6]);
        int16_t a0 = wrap16(s04 + e26), a3 = wrap16(s04 - e26);
        int16_t a1 = wrap16(d04 + f26), a2 = wrap16(d04 - f26);
        int16_t p = wrap16(mulHi(k1, R[7]) + R[1]);
        int16_t m = wrap16(mulHi(k1, R[1]) - R[7]);
        int16_t q = wrap16(mulHi(k3, R[5]) + R[5] + R[3]);
        int16_t n = wrap16(mulHi(k3, R[3]) + R[3] - R[5]);
        int16_t b0 = wrap16(p + q), b3 = wrap16(m - n);
        int16_t pq = wrap16(p - q), mn = wrap16(m + n);
        int16_t u = wrap16(pq + mn), t = wrap16(pq - mn);
        int16_t b1 = sat16(2 * mulHi(k4, u)), b2 = sat16(2 * mulHi(k4, t));
        const int16_t res[8] = {sat16(a0 + b0), sat16(a1 + b1), sat16(a2 + b2), sat16(a3 + b3),
                                sat16(a3 - b3), sat16(a2 - b2), sat16(a1 - b1), sat16(a0 - b0)};
        for (int i = 0; i < 8; ++i) out[i * pitch + col] = clamp255(res[i] >> 6);
    }
}

namespace {
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr int32_t FIX_0_298631336 = 2446, FIX_0_390180644 = 3196, FIX_0_541196100 = 4433,
                  FIX_0_765366865 = 6270, FIX_0_899976223 = 7373, FIX_1_175875602 = 9633,
                  FIX_1_501321110 = 12299, FIX_1_847759065 = 15137, FIX_1_961570560 = 16069,
                  FIX_2_053119869 = 16819, FIX_2_562915447 = 20995, FIX_3_072711026 = 25172;
inline int64_t descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }
}  // namespace

void idctIslow(const int16_t* coef, const uint16_t* quant, uint8_t* out, int pitch) {
    int64_t ws[64];
    for (int col = 0; col < 8; ++col) {
        const int16_t* in = coef + col;
        const uint16_t* q = quant + col;
        if (!in[8] && !in[16] && !in[24] && !in[32] && !in[40] && !in[48] && !in[56]) {
            int64_t dc = (in[0] * q[0]) * (1 << kPass1Bits);
            for (int i = 0; i < 8; ++i) ws[i * 8 + col] = dc;
            continue;
        }
        int64_t z2 = in[16] * q[16], z3 = in[48] * q[48];
        int64_t z1 = (z2 + z3) * FIX_0_541196100;
        int64_t tmp2 = z1 + z3 * (-FIX_1_847759065);
        int64_t tmp3 = z1 + z2 * FIX_0_765366865;
        z2 = in[0] * q[0];
        z3 = in[32] * q[32];
        int64_t tmp0 = (z2 + z3) * (1 << kConstBits);
        int64_t tmp1 = (z2 - z3) * (1 << kConstBits);
        int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        tmp0 = in[56] * q[56];
        tmp1 = in[40] * q[40];
        tmp2 = in[24] * q[24];
        tmp3 = in[8] * q[8];
        z1 = tmp0 + tmp3;
        z2 = tmp1 + tmp2;
        z3 = tmp0 + tmp2;
        int64_t z4 = tmp1 + tmp3;
        int64_t z5 = (z3 + z4) * FIX_1_175875602;
        tmp0 *= FIX_0_298631336;
        tmp1 *= FIX_2_053119869;
        tmp2 *= FIX_3_072711026;
        tmp3 *= FIX_1_501321110;
        z1 *= -FIX_0_899976223;
        z2 *= -FIX_2_562915447;
        z3 *= -FIX_1_961570560;
        z4 *= -FIX_0_390180644;
        z3 += z5;
        z4 += z5;
        tmp0 += z1 + z3;
        tmp1 += z2 + z4;
        tmp2 += z2 + z3;
        tmp3 += z1 + z4;
        const int sh = kConstBits - kPass1Bits;
        ws[0 * 8 + col] = descale(tmp10 + tmp3, sh);
        ws[7 * 8 + col] = descale(tmp10 - tmp3, sh);
        ws[1 * 8 + col] = descale(tmp11 + tmp2, sh);
        ws[6 * 8 + col] = descale(tmp11 - tmp2, sh);
        ws[2 * 8 + col] = descale(tmp12 + tmp1, sh);
        ws[5 * 8 + col] = descale(tmp12 - tmp1, sh);
        ws[3 * 8 + col] = descale(tmp13 + tmp0, sh);
        ws[4 * 8 + col] = descale(tmp13 - tmp0, sh);
    }
    const int sh = kConstBits + kPass1Bits + 3;
    for (int row = 0; row < 8; ++row) {
        const int64_t* w = ws + row * 8;
        uint8_t* o = out + row * pitch;
        if (!w[1] && !w[2] && !w[3] && !w[4] && !w[5] && !w[6] && !w[7]) {
            uint8_t v = clamp255(descale(w[0], kPass1Bits + 3) + 128);
            for (int i = 0; i < 8; ++i) o[i] = v;
            continue;
        }
        int64_t z2 = w[2], z3 = w[6];
        int64_t z1 = (z2 + z3) * FIX_0_541196100;
        int64_t tmp2 = z1 + z3 * (-FIX_1_847759065);
        int64_t tmp3 = z1 + z2 * FIX_0_765366865;
        int64_t tmp0 = (w[0] + w[4]) * (1 << kConstBits);
        int64_t tmp1 = (w[0] - w[4]) * (1 << kConstBits);
        int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
        tmp0 = w[7];
        tmp1 = w[5];
        tmp2 = w[3];
        tmp3 = w[1];
        z1 = tmp0 + tmp3;
        z2 = tmp1 + tmp2;
        z3 = tmp0 + tmp2;
        int64_t z4 = tmp1 + tmp3;
        int64_t z5 = (z3 + z4) * FIX_1_175875602;
        tmp0 *= FIX_0_298631336;
        tmp1 *= FIX_2_053119869;
        tmp2 *= FIX_3_072711026;
        tmp3 *= FIX_1_501321110;
        z1 *= -FIX_0_899976223;
        z2 *= -FIX_2_562915447;
        z3 *= -FIX_1_961570560;
        z4 *= -FIX_0_390180644;
        z3 += z5;
        z4 += z5;
        tmp0 += z1 + z3;
        tmp1 += z2 + z4;
        tmp2 += z2 + z3;
        tmp3 += z1 + z4;
        o[0] = clamp255(descale(tmp10 + tmp3, sh) + 128);
        o[7] = clamp255(descale(tmp10 - tmp3, sh) + 128);
        o[1] = clamp255(descale(tmp11 + tmp2, sh) + 128);
        o[6] = clamp255(descale(tmp11 - tmp2, sh) + 128);
        o[2] = clamp255(descale(tmp12 + tmp1, sh) + 128);
        o[5] = clamp255(descale(tmp12 - tmp1, sh) + 128);
        o[3] = clamp255(descale(tmp13 + tmp0, sh) + 128);
        o[4] = clamp255(descale(tmp13 - tmp0, sh) + 128);
    }
}

void idctBlock(MJpegDecodeContext* s, const int16_t* coef, int tq, uint8_t* out, int pitch) {
    if (s->idctflag == JPEG_IDCT_ZV_DEFAULT)
        idctAp922(coef, s->quant[tq], true, out, pitch);
    else
        idctIslow(coef, s->quant[tq], out, pitch);
}

}  // namespace JpegDec
