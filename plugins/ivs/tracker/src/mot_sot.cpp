// The correlation-filter tracker: one MOSSE-style filter per target on 8-bit luma, in the
// frequency domain over a 64 x 64 Hann-windowed patch, with integer spectra between the passes and
// single-precision FFTs of its own.
#include "plugins/ivs/tracker/src/mot_sot.h"

#include <cmath>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_log.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {

namespace {

// The masks with 63, the 63.0f of the window and the 8 x 8 split of the FFT all hold for this size
// alone.
constexpr int32_t N = 64;
constexpr int32_t NN = N * N;
constexpr int32_t TW = 28, TH = 24;
constexpr uint32_t kTargetRecord = 640;
constexpr uint32_t kTargetBuffer = 51904;
constexpr float kPi = 3.14159265358979f;

static_assert(sizeof(sot_tracker_t) <= kTargetRecord, "a target record fits its slot");
// A target's buffer holds A, B and the template back to back: 32768 + 16384 + 2688 = 51840 bytes,
// which leaves 64 to spare. A larger patch or template needs a larger kTargetBuffer.
static_assert(NN * sizeof(sot_complex_t) + NN * sizeof(int32_t) + TW * TH * sizeof(int32_t) <=
                  kTargetBuffer,
              "a target's filter and template fit its buffer");

uint32_t SOT_ScratchSize() {
    // Comes to (64 * 65 + 128) * 32 = 137216 bytes. The largest user is SOT_TrackerUpdate, which
    // holds 16384 + 32768 + 16384 = 65536 bytes at once.
    return static_cast<uint32_t>((N * (N + 1) + N + N) * 32);
}

struct Tables {
    // The window product in Q15 times 64, so a windowed pixel carries six fraction bits. It is
    // zero on the outer rows and columns, which avoids a jump where the FFT wraps around.
    int32_t hann[N][N];
    // The wanted response in Q15: 32768 at row 31, column 31, and about 27085 one pixel away.
    // Displacements read from a response are therefore counted from 31, not 32.
    int32_t gauss[N][N];
    float cosT[N], sinT[N];  // e^{-2 pi i k / 64}
    Tables() {
        float h[N];
        for (int32_t i = 0; i < N; ++i) h[i] = 0.5f * (1.0f - std::cos(2.0f * kPi * i / 63.0f));
        for (int32_t i = 0; i < N; ++i)
            for (int32_t j = 0; j < N; ++j)
                hann[i][j] = 64 * static_cast<int32_t>(std::lround(32768.0f * h[i] * h[j]));
        for (int32_t r = 0; r < N; ++r)
            for (int32_t c = 0; c < N; ++c) {
                const double d2 = double((r - 31) * (r - 31) + (c - 31) * (c - 31));
                gauss[r][c] = static_cast<int32_t>(std::lround(32768.0 * std::exp(-d2 / 5.25)));
            }
        for (int32_t k = 0; k < N; ++k) {
            cosT[k] = static_cast<float>(std::cos(2.0 * 3.14159265358979323846 * k / N));
            sinT[k] = static_cast<float>(-std::sin(2.0 * 3.14159265358979323846 * k / N));
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

// 64 points as 8 x 8: eight-point transforms over the strided inputs, the twiddles, eight-point
// transforms across.
void fft64(sot_fcomplex_t* x, bool inverse) {
    // With n = 8 n1 + n2 and k = k1 + 8 k2, the product n k is 8 n1 k1 + n2 k1 + 8 n2 k2 + 64 n1
    // k2. The last term is a whole number of turns and drops out; the others are the first pass,
    // the twiddle and the second pass.
    const Tables& T = tables();
    // The inverse flips the sign of the sine and does not divide by 64; SOT_IFFT2D makes up for
    // that at its end.
    const float sgn = inverse ? -1.0f : 1.0f;
    sot_fcomplex_t y[8][8];
    for (int32_t n2 = 0; n2 < 8; ++n2)
        for (int32_t k1 = 0; k1 < 8; ++k1) {
            float re = 0, im = 0;
            for (int32_t n1 = 0; n1 < 8; ++n1) {
                const int32_t e = (n1 * k1 * 8) & 63;
                const float c = T.cosT[e], s = sgn * T.sinT[e];
                const sot_fcomplex_t v = x[8 * n1 + n2];
                re += v.re * c - v.im * s;
                im += v.re * s + v.im * c;
            }
            const int32_t e = (n2 * k1) & 63;
            const float c = T.cosT[e], s = sgn * T.sinT[e];
            y[n2][k1] = {re * c - im * s, re * s + im * c};
        }
    for (int32_t k1 = 0; k1 < 8; ++k1)
        for (int32_t k2 = 0; k2 < 8; ++k2) {
            float re = 0, im = 0;
            for (int32_t n2 = 0; n2 < 8; ++n2) {
                const int32_t e = (n2 * k2 * 8) & 63;
                const float c = T.cosT[e], s = sgn * T.sinT[e];
                re += y[n2][k1].re * c - y[n2][k1].im * s;
                im += y[n2][k1].re * s + y[n2][k1].im * c;
            }
            x[k1 + 8 * k2] = {re, im};
        }
}

// Swaps each pair above the diagonal once. Starting c at 0 would swap every pair back again.
void transpose(sot_fcomplex_t* d) {
    for (int32_t r = 0; r < N; ++r)
        for (int32_t c = r + 1; c < N; ++c) {
            const sot_fcomplex_t t = d[r * N + c];
            d[r * N + c] = d[c * N + r];
            d[c * N + r] = t;
        }
}

// Converting a float beyond the range of int32_t is undefined in C++, so both ends are caught
// first; 2147483520 is the largest float below 2^31. NaN, the one value unequal to itself, gives
// 0. Other values are cut toward zero.
int32_t clampToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// Scratch blocks in stack order.
struct Scratch {
    // The destructor sets scratch_used back to the mark, which frees all blocks taken since, on
    // early returns too. No block may outlive its Scratch, and nested ones must end in reverse
    // order.
    sot_handle_t* h;
    uint32_t mark;
    explicit Scratch(sot_handle_t* hh) : h(hh), mark(hh->scratch_used) {}
    ~Scratch() { h->scratch_used = mark; }
    template <typename T>
    T* take(uint32_t count) {
        // Sizes are rounded up to 64 bytes, so each block starts at a multiple of 64 from the
        // scratch base. The contents are whatever the last user left.
        const uint32_t bytes = (count * static_cast<uint32_t>(sizeof(T)) + 63u) & ~63u;
        if (h->scratch_used + bytes > h->scratch_size) return nullptr;
        T* p = reinterpret_cast<T*>(h->scratch + h->scratch_used);
        h->scratch_used += bytes;
        return p;
    }
};

int32_t SOT_GetFeature(const sot_image_t* img, const sot_tracker_t* t, int32_t* patch,
                       int32_t* intensity) {
    // Cuts the patch around (cx_s, cy_s) out of a frame that exists only as a size: ws x hs is the
    // picture scaled until the box measures about 28 x 24, and pixels are fetched from the source
    // one by one. These fields must be set before the call.
    const Tables& T = tables();
    const int32_t Ws = t->ws, Hs = t->hs;
    const int32_t x0 = t->cx_s - 32, y0 = t->cy_s - 32;
    // An empty image from frameImage or workImage is refused here by its null data, and a scaled
    // size of zero before the divisions by Ws and Hs.
    if (!img || !img->data || Ws <= 0 || Hs <= 0) return MOT_RET_SOT_NO_FEATURE;
    const bool patchIn = x0 < Ws && y0 < Hs && x0 + N > 0 && y0 + N > 0;
    // The 28 x 24 box has to touch the frame as well. A patch that overlaps it with its margin
    // alone is refused, and the intensity mean below has at least one pixel.
    const bool boxIn =
        t->cx_s - 14 < Ws && t->cy_s - 12 < Hs && t->cx_s + 14 > 0 && t->cy_s + 12 > 0;
    if (!patchIn || !boxIn) return MOT_RET_SOT_NO_FEATURE;
    // Source pixels per scaled pixel, with ten fraction bits: 1920 over a scaled width of 960
    // gives 2048, so scaled column 100 reads source column 200. There is no interpolation.
    const int64_t sx = (int64_t(img->width) << 10) / Ws, sy = (int64_t(img->height) << 10) / Hs;
    // Places outside the frame stay 0, the value that mid-grey 128 gives, so a patch over the
    // border is padded with grey.
    std::memset(patch, 0, NN * sizeof(int32_t));
    auto pixel = [&](int32_t x, int32_t y) -> int32_t {
        int64_t ix = (x * sx) >> 10, iy = (y * sy) >> 10;
        if (ix >= img->width) ix = img->width - 1;
        if (iy >= img->height) iy = img->height - 1;
        return img->data[iy * img->stride + ix];
    };
    for (int32_t r = 0; r < N; ++r) {
        const int32_t y = y0 + r;
        if (y < 0 || y >= Hs) continue;
        for (int32_t c = 0; c < N; ++c) {
            const int32_t x = x0 + c;
            if (x < 0 || x >= Ws) continue;
            // At row 31, column 31 a pixel of 200 gives 2094528 * 72 >> 15 = 4602, close to 64
            // times its distance from 128.
            patch[r * N + c] =
                static_cast<int32_t>((int64_t(T.hann[r][c]) * (pixel(x, y) - 128)) >> 15);
        }
    }
    if (intensity) {
        // Mean luma times 64 over the part of the box inside the frame: an even area of luma 100
        // gives 6400.
        int64_t sum = 0, n = 0;
        for (int32_t y = t->cy_s - 12; y < t->cy_s + 12; ++y) {
            if (y < 0 || y >= Hs) continue;
            for (int32_t x = t->cx_s - 14; x < t->cx_s + 14; ++x) {
                if (x < 0 || x >= Ws) continue;
                sum += pixel(x, y);
                ++n;
            }
        }
        *intensity = n > 0 ? static_cast<int32_t>(sum * 64 / n) : 16384;
    }
    return 0;
}

// The tracking step needs only the patch, not its intensity.
int32_t SOT_GetFeatureFast(const sot_image_t* img, const sot_tracker_t* t, int32_t* patch) {
    return SOT_GetFeature(img, t, patch, nullptr);
}

void spectrum(sot_handle_t* h, const int32_t* patch, sot_complex_t* out) {
    // Works in h->fft, so what that buffer held is lost; anything that must last goes to out.
    sot_fcomplex_t* f = h->fft;
    for (int32_t i = 0; i < NN; ++i) f[i] = {static_cast<float>(patch[i]), 0.0f};
    SOT_FFT2D(h, f);
    for (int32_t i = 0; i < NN; ++i) out[i] = {clampToInt(f[i].re), clampToInt(f[i].im)};
}

void SOT_FilterInit(const sot_complex_t* G, const sot_complex_t* F, sot_complex_t* A, int32_t* B) {
    // A is G times the conjugate of F and B the power of F, both shifted back to Q15, so A / B
    // turns F into G. The products need 64 bits: an all-black patch sums to about -8.13 million at
    // frequency zero, and its square fits 32 bits only after the shift, as about 2.02 billion.
    for (int32_t i = 0; i < NN; ++i) {
        const int64_t fr = F[i].re, fi = F[i].im, gr = G[i].re, gi = G[i].im;
        A[i].re = static_cast<int32_t>((fi * gi + fr * gr) >> 15);
        A[i].im = static_cast<int32_t>((fr * gi - fi * gr) >> 15);
        B[i] = static_cast<int32_t>((fr * fr + fi * fi) >> 15);
    }
}

void SOT_FilterUpdate(const sot_complex_t* G, const sot_complex_t* F, sot_complex_t* A,
                      int32_t* B) {
    // A running average with 85 percent of the old model and 15 percent of the new: a B of 1000
    // and a new power of 2000 give about 1150. The shift by 15 of SOT_FilterInit is contained in
    // s.
    const float eta = 0.15f, keep = 1.0f - eta, s = eta / 32768.0f;
    for (int32_t i = 0; i < NN; ++i) {
        const float fr = static_cast<float>(F[i].re), fi = static_cast<float>(F[i].im);
        const float gr = static_cast<float>(G[i].re), gi = static_cast<float>(G[i].im);
        A[i].re = clampToInt(keep * A[i].re + s * (fr * gr + fi * gi));
        A[i].im = clampToInt(keep * A[i].im + s * (fr * gi - fi * gr));
        B[i] = clampToInt(keep * B[i] + s * (fr * fr + fi * fi));
    }
}

void centralTemplate(const int32_t* patch, int32_t* T) {
    // The margins are (64 - 24) / 2 = 20 rows and (64 - 28) / 2 = 18 columns, so the template
    // covers the pixels that SOT_GetFeature averages for the intensity.
    for (int32_t r = 0; r < TH; ++r)
        for (int32_t c = 0; c < TW; ++c) T[r * TW + c] = patch[(20 + r) * N + 18 + c];
}

void SOT_TemplateSmooth(int32_t* T) {
    // A summed-area table with a zero row and column in front, so each 3 x 3 sum below takes four
    // reads.
    int64_t I[TH + 1][TW + 1];
    std::memset(I, 0, sizeof(I));
    for (int32_t r = 0; r < TH; ++r)
        for (int32_t c = 0; c < TW; ++c)
            I[r + 1][c + 1] = T[r * TW + c] + I[r][c + 1] + I[r + 1][c] - I[r][c];
    int32_t out[TH * TW];
    for (int32_t r = 0; r < TH; ++r)
        for (int32_t c = 0; c < TW; ++c) {
            // On the border the 3 x 3 window would leave the table. These cells are 0 in both
            // templates that SOT_TrackerUpdate compares, so they add nothing to the change.
            if (r == 0 || c == 0 || r == TH - 1 || c == TW - 1) {
                out[r * TW + c] = 0;
                continue;
            }
            const int64_t s = I[r + 2][c + 2] - I[r - 1][c + 2] - I[r + 2][c - 1] + I[r - 1][c - 1];
            out[r * TW + c] = static_cast<int32_t>(s / 9);
        }
    std::memcpy(T, out, sizeof(out));
}

void SOT_TemplateBlend(int32_t* T, const int32_t* Nw) {
    // The filter's rate of 15 percent in Q15: an old 1000 and a new 2000 give 37683000 >> 15 =
    // 1149.
    for (int32_t i = 0; i < TW * TH; ++i)
        T[i] = static_cast<int32_t>((4915LL * Nw[i] + (32768LL - 4915LL) * T[i]) >> 15);
}

int32_t roundHalfUp(float v) {
    return static_cast<int32_t>(v + 0.5f);
}

int32_t trainTarget(sot_handle_t* h, sot_tracker_t* t, const int16_t* box, const sot_image_t* img) {
    // The box is centre x, centre y, width and height in the image's pixels. One below 28 x 24 is
    // widened to that, which also keeps wb and hb from being zero divisors.
    const int32_t wb = box[2] > TW ? box[2] : TW, hb = box[3] > TH ? box[3] : TH;
    t->tmpl_w = TW;
    t->tmpl_h = TH;
    t->patch_w = t->patch_h = N;
    t->box_w = wb;
    t->box_h = hb;
    t->box_wf = static_cast<float>(wb);
    t->box_hf = static_cast<float>(hb);
    // In 1920 x 1080 a 56 x 48 box at (400, 300) gives the scaled centre (200, 150) and a scaled
    // frame of 960 x 540. The scaled width is rounded up to a multiple of four: a box 58 wide
    // gives 926, then 928.
    t->cx_s = roundHalfUp(static_cast<float>(box[0]) * TW / wb);
    t->cy_s = roundHalfUp(static_cast<float>(box[1]) * TH / hb);
    t->ws = (img->width * TW / wb + 3) & ~3;
    t->hs = img->height * TH / hb;
    t->ref_y = box[1];
    t->countdown = 6;
    t->hist_newest = t->hist_oldest = t->hist_count = 0;
    t->G = h->G;
    Scratch s(h);
    int32_t* patch = s.take<int32_t>(NN);
    if (!patch) return MOT_RET_FAIL;
    int32_t intensity = 0;
    // Comes after the geometry, which it reads from the record, and before the model is written:
    // when it finds no feature, A, B and T keep what they held.
    if (SOT_GetFeature(img, t, patch, &intensity) != 0) return MOT_RET_SOT_NO_FEATURE;
    t->intensity = intensity;
    centralTemplate(patch, t->T);
    SOT_TemplateSmooth(t->T);
    sot_complex_t* F = s.take<sot_complex_t>(NN);
    if (!F) return MOT_RET_FAIL;
    spectrum(h, patch, F);
    SOT_FilterInit(h->G, F, t->A, t->B);
    t->cx = box[0];
    t->cy = box[1];
    // With a single position in the ring, the next update without a prior has no step to average
    // and predicts no motion.
    t->hist[0][0] = box[0];
    t->hist[0][1] = box[1];
    t->hist_count = 1;
    return 0;
}

void pushHistory(sot_tracker_t* t, int32_t x, int32_t y) {
    // A ring of 50 positions. Once it is full, a push overwrites the oldest: newest 49 and oldest
    // 0 become newest 0 and oldest 1.
    t->hist_newest = (t->hist_newest + 1) % 50;
    t->hist[t->hist_newest][0] = x;
    t->hist[t->hist_newest][1] = y;
    if (t->hist_count >= 50) {
        t->hist_oldest = (t->hist_oldest + 1) % 50;
    } else {
        ++t->hist_count;
    }
}

sot_image_t frameImage(const void* frame) {
    // A missing picture gives an image without data, which SOT_GetFeature refuses, so the callers
    // pass it on unchecked.
    sot_image_t im{0, 0, 0, nullptr};
    if (!frame) return im;
    const auto* p = static_cast<const zvivs_pic_v2_t*>(frame);
    im.width = p->width;
    im.height = p->height;
    im.stride = p->stride;
    im.data = static_cast<const uint8_t*>(p->buffer_addr1.addr1);
    return im;
}

sot_image_t workImage(const zvivs_pic_t* p) {
    sot_image_t im{0, 0, 0, nullptr};
    if (!p) return im;
    im.width = p->image_info.width;
    im.height = p->image_info.height;
    im.stride = p->image_info.stride;
    im.data = static_cast<const uint8_t*>(p->buffer_addr1.addr1);
    return im;
}

int32_t frameIndex(const sot_inout_t& it) {
    return it.frame ? static_cast<int32_t>(static_cast<const zvivs_pic_v2_t*>(it.frame)->index)
                    : MOT_RET_FAIL;
}

void copyResult(sot_inout_t& it, const sot_result_t& r) {
    it.out_cx = r.cx;
    it.out_cy = r.cy;
    it.out_dx = r.dx;
    it.out_dy = r.dy;
    it.out_w = r.w;
    it.out_h = r.h;
    it.res = r.res;
    it.psr = r.psr;
    it.intensity = r.intensity;
    it.fast = r.fast;
}

}  // namespace

int32_t SOT_HannWindow(int32_t i, int32_t j) {
    // The mask wraps the indices: 64 reads row 0 and -1 reads row 63.
    return tables().hann[i & 63][j & 63];
}

int32_t SOT_GaussTarget(int32_t r, int32_t c) {
    return tables().gauss[r & 63][c & 63];
}

void SOT_FFT2D(sot_handle_t*, sot_fcomplex_t* d) {
    // There is no second transpose, so the spectrum lies with its columns as rows. All spectra
    // share this layout, which is enough for products element by element, and the transpose in
    // SOT_IFFT2D turns the result upright again.
    for (int32_t r = 0; r < N; ++r) fft64(d + r * N, false);
    transpose(d);
    for (int32_t r = 0; r < N; ++r) fft64(d + r * N, false);
}

void SOT_IFFT2D(sot_handle_t*, sot_fcomplex_t* d) {
    for (int32_t r = 0; r < N; ++r) fft64(d + r * N, true);
    transpose(d);
    for (int32_t r = 0; r < N; ++r) fft64(d + r * N, true);
    // A factor of 64 for each direction, as fft64 does not scale. A forward and an inverse pass
    // then give back the input up to rounding.
    const float k = 1.0f / 4096.0f;
    for (int32_t i = 0; i < NN; ++i) {
        d[i].re *= k;
        d[i].im *= k;
    }
}

float SOT_CalcPSR(const int32_t* r, int32_t pc, int32_t pr) {
    // The result is the peak's height above the mean in standard deviations of the rest. The 11 x
    // 11 area around the peak is left out, clipped at the border: a peak at (31, 31) leaves 4096 -
    // 121 = 3975 values, one at (2, 2) leaves 4096 - 64 = 4032.
    const int32_t r0 = pr - 5 > 0 ? pr - 5 : 0, r1 = pr + 5 < 63 ? pr + 5 : 63;
    const int32_t c0 = pc - 5 > 0 ? pc - 5 : 0, c1 = pc + 5 < 63 ? pc + 5 : 63;
    int64_t s1 = 0, s2 = 0;
    int32_t k = 0;
    for (int32_t y = 0; y < N; ++y)
        for (int32_t x = 0; x < N; ++x) {
            if (y >= r0 && y <= r1 && x >= c0 && x <= c1) continue;
            const int64_t v = r[y * N + x];
            s1 += v;
            // Shifting each square keeps s2 in Q15 like s1 and leaves room for the sum: at most
            // 2^47 each, 2^59 over the patch.
            s2 += (v * v) >> 15;
            ++k;
        }
    if (k < 1) return 0.0f;
    const float inv = k == 3975 ? 0.00025157232f : 1.0f / static_cast<float>(k);
    const float mean = static_cast<float>(s1) / 32768.0f * inv;
    const float var = static_cast<float>(s2) / 32768.0f * inv - mean * mean;
    // The shifts in s2 round down, so a nearly flat response can give a variance just below zero.
    // The small term keeps the division defined when the variance is zero.
    if (var + 1e-7f < 0.0f) return 0.0f;
    const float peak = static_cast<float>(r[pr * N + pc]) / 32768.0f;
    return (peak - mean) / std::sqrt(var + 1e-7f);
}

uint32_t ZV_SOT_CalcMem(int32_t n) {
    const uint32_t S = SOT_ScratchSize();
    // Has to cover what ZV_SOT_Create takes from the pool: S + 64 bytes of scratch, 51904 + 640
    // bytes for each target, the handle and the work arrays. A new allocation there needs its
    // share here.
    const uint32_t k = n > 0 ? static_cast<uint32_t>(n) : 0u;
    return ((S + 127u) & ~63u) + k * (kTargetBuffer + kTargetRecord) + 132288u;
}

int32_t ZV_SOT_Create(sot_handle_t** out, const sot_create_t* prm) {
    if (!out || !prm || !prm->pool || prm->n < 0) return MOT_RET_FAIL;
    MOT_MemPool* pool = prm->pool;
    static const char kTag[] = "ZV_SOT_Create";
    auto* h = static_cast<sot_handle_t*>(MOT_ALLOC(pool, sizeof(sot_handle_t), kTag));
    if (!h) return MOT_RET_FAIL;
    std::memset(h, 0, sizeof(*h));
    h->n = prm->n;
    h->image_w = prm->width;
    h->image_h = prm->height;
    h->scratch_size = SOT_ScratchSize() + 64;
    h->scratch = static_cast<uint8_t*>(MOT_ALLOC(pool, h->scratch_size, kTag));
    const uint32_t n = static_cast<uint32_t>(prm->n);
    h->targets = static_cast<sot_tracker_t*>(MOT_ALLOC(pool, uint64_t(n) * kTargetRecord, kTag));
    h->target_buffers = static_cast<uint8_t*>(MOT_ALLOC(pool, uint64_t(n) * kTargetBuffer, kTag));
    h->workA = static_cast<sot_complex_t*>(MOT_ALLOC(pool, NN * sizeof(sot_complex_t), kTag));
    h->workB = static_cast<int32_t*>(MOT_ALLOC(pool, NN * sizeof(int32_t), kTag));
    h->fft = static_cast<sot_fcomplex_t*>(MOT_ALLOC(pool, NN * sizeof(sot_fcomplex_t), kTag));
    h->G = static_cast<sot_complex_t*>(MOT_ALLOC(pool, NN * sizeof(sot_complex_t), kTag));
    // With n of zero the two target blocks may be null, since SOT_TrackerInit then hands out no
    // record.
    if (!h->scratch || (n && (!h->targets || !h->target_buffers)) || !h->workA || !h->workB ||
        !h->fft || !h->G)
        return MOT_RET_FAIL;
    if (n) {
        std::memset(h->targets, 0, uint64_t(n) * kTargetRecord);
        std::memset(h->target_buffers, 0, uint64_t(n) * kTargetBuffer);
    }
    // The spectrum of the Gaussian target.
    const Tables& T = tables();
    for (int32_t r = 0; r < N; ++r)
        for (int32_t c = 0; c < N; ++c)
            h->fft[r * N + c] = {static_cast<float>(T.gauss[r][c]), 0.0f};
    SOT_FFT2D(h, h->fft);
    // Plain casts are enough: no coefficient exceeds the sum of the Gaussian, about 32768 * 3.1416
    // * 5.25 = 540000.
    for (int32_t i = 0; i < NN; ++i)
        h->G[i] = {static_cast<int32_t>(h->fft[i].re), static_cast<int32_t>(h->fft[i].im)};
    *out = h;
    return 0;
}

int32_t ZV_SOT_Release(sot_handle_t*) {
    return 0;
}

sot_tracker_t* SOT_TrackerInit(sot_handle_t* h, const int16_t* box, const sot_image_t* img) {
    if (!h || !box || !img) return nullptr;
    if (h->next_target >= h->n) {
        MOT_LOGW("[SOT] no target record left (%d of %d taken)\n", h->next_target, h->n);
        return nullptr;
    }
    // Records are handed out in order and stay taken for the life of the handle; SOT_TrackerReInit
    // with keep set trains an existing one again.
    const int32_t k = h->next_target;
    // Records lie 640 bytes apart, not sizeof(sot_tracker_t), so h->targets[k] would not find
    // record k.
    auto* t = reinterpret_cast<sot_tracker_t*>(reinterpret_cast<uint8_t*>(h->targets) +
                                               uint64_t(k) * kTargetRecord);
    std::memset(t, 0, sizeof(*t));
    uint8_t* buf = h->target_buffers + uint64_t(k) * kTargetBuffer;
    t->A = reinterpret_cast<sot_complex_t*>(buf);
    t->B = reinterpret_cast<int32_t*>(buf + NN * sizeof(sot_complex_t));
    t->T = reinterpret_cast<int32_t*>(buf + NN * sizeof(sot_complex_t) + NN * sizeof(int32_t));
    // A failed initialisation gives its record back, so records are only ever held by targets.
    if (trainTarget(h, t, box, img) != 0) return nullptr;
    ++h->next_target;
    ++h->counter;
    return t;
}

int32_t SOT_TrackerReInit(sot_handle_t* h, sot_tracker_t** pt, const int16_t* box,
                          const sot_image_t* img, int32_t keep) {
    if (!h || !pt || !box || !img) return MOT_RET_FAIL;
    // Without a tracker, or with keep at 0, a fresh record is taken, and *pt changes only if that
    // succeeds. Otherwise the same record is trained anew, so the caller's pointer stays good and
    // no slot is spent.
    if (!*pt || !keep) {
        sot_tracker_t* t = SOT_TrackerInit(h, box, img);
        if (!t) return MOT_RET_FAIL;
        *pt = t;
        return 8;
    }
    const int32_t rc = trainTarget(h, *pt, box, img);
    if (rc == MOT_RET_SOT_NO_FEATURE) return MOT_RET_SOT_NO_FEATURE;
    return rc == 0 ? 8 : MOT_RET_FAIL;
}

int32_t SOT_TrackerUpdate(sot_handle_t* h, sot_tracker_t* t, const sot_image_t* img, int32_t scale,
                          int32_t update, const int16_t* prior, sot_result_t* out) {
    if (!h || !t || !img || !out) return MOT_RET_FAIL;
    // Cleared before a step can fail, because ZV_SOT_Process_V2 logs the result of failed steps
    // too.
    std::memset(out, 0, sizeof(*out));
    // 1. Motion prior.
    int32_t dx = 0, dy = 0;
    if (prior) {
        dx = prior[0];
        dy = prior[1];
    } else if (t->hist_count >= 2) {
        // The mean of the last one to three steps, walking the ring back from the newest: x
        // positions 100, 104 and 110 give (6 + 4) / 2 = 5.
        const int32_t steps = t->hist_count - 1 < 3 ? t->hist_count - 1 : 3;
        int32_t sx = 0, sy = 0;
        for (int32_t k = 0; k < steps; ++k) {
            const int32_t a = (t->hist_newest - k + 50) % 50,
                          b = (t->hist_newest - k - 1 + 50) % 50;
            sx += t->hist[a][0] - t->hist[b][0];
            sy += t->hist[a][1] - t->hist[b][1];
        }
        dx = roundHalfUp(static_cast<float>(sx) / steps);
        dy = roundHalfUp(static_cast<float>(sy) / steps);
    }
    // 2. Prediction in the scaled frame.
    const int32_t hx =
        static_cast<int32_t>(static_cast<float>(int64_t(dx) * 917504 / t->box_w) / 32768.0f);
    // 917504 is 28 * 32768 and 786432 is 24 * 32768, so the motion is scaled like the box, in Q15.
    // With box_w at 56 a dx of 12 gives 196608 / 32768 = 6 scaled pixels.
    const int32_t hy =
        static_cast<int32_t>(static_cast<float>(int64_t(dy) * 786432 / t->box_h) / 32768.0f);
    out->fast = (hx >= 14 || hx <= -14) ? 1 : 0;
    t->cx_s += hx;
    t->cy_s += hy;
    const int32_t oldX = t->cx, oldY = t->cy;
    Scratch s(h);
    int32_t* patch = s.take<int32_t>(NN);
    sot_complex_t* Z = s.take<sot_complex_t>(NN);
    int32_t* resp = s.take<int32_t>(NN);
    if (!patch || !Z || !resp) return MOT_RET_FAIL;
    // 3. The patch at the predicted place.
    if (SOT_GetFeatureFast(img, t, patch) != 0) return MOT_RET_SOT_NO_FEATURE;
    spectrum(h, patch, Z);
    // 4. Response.
    sot_fcomplex_t* f = h->fft;
    for (int32_t i = 0; i < NN; ++i) {
        // The added 3277, about 0.1 in Q15, keeps the divisor away from zero and damps frequencies
        // the target hardly has. The factor 2 raises peak and surroundings alike, so it all but
        // cancels in SOT_CalcPSR.
        const float D = static_cast<float>(t->B[i]) + 3277.0f;
        const float qa = 2.0f * t->A[i].re / D, qb = 2.0f * t->A[i].im / D;
        const float zr = static_cast<float>(Z[i].re), zi = static_cast<float>(Z[i].im);
        f[i] = {static_cast<float>(clampToInt(qa * zr - qb * zi)),
                static_cast<float>(clampToInt(qa * zi + qb * zr))};
    }
    SOT_IFFT2D(h, f);
    for (int32_t i = 0; i < NN; ++i) resp[i] = clampToInt(f[i].re);
    // 5. Peak, first in row-major order.
    int32_t best = 0;
    for (int32_t i = 1; i < NN; ++i)
        if (resp[i] > resp[best]) best = i;
    const int32_t pr = best / N, pc = best % N;
    // 6. Confidence.
    const float psr = SOT_CalcPSR(resp, pc, pr);
    // 7. Move.
    t->cx_s += pc - 31;
    t->cy_s += pr - 31;
    const int32_t x = roundHalfUp(t->cx_s * t->box_wf / TW);
    const int32_t y = roundHalfUp(t->cy_s * t->box_hf / TH);
    // 8. Model update.
    float change = 0.0f;
    if (update) {
        // Outside 0 to 80 the model is left as it is, yet position and history still follow the
        // peak.
        const bool confident = psr >= 0.0f && psr <= 80.0f;
        const bool moved = pc != 31 || pr != 31;
        // After a move the patch of step 3 is off centre and is cut and transformed again at the
        // new place. With the peak at (31, 31) patch and Z still fit, which saves the second FFT.
        if (confident && moved) {
            int32_t intensity = t->intensity;
            if (SOT_GetFeature(img, t, patch, &intensity) != 0) return MOT_RET_SOT_NO_FEATURE;
            t->intensity = intensity;
            spectrum(h, patch, Z);
        }
        if (confident) {
            int32_t Nw[TW * TH];
            centralTemplate(patch, Nw);
            SOT_TemplateSmooth(Nw);
            int64_t sum = 0;
            // The squared difference to the old template over its lower half, rows 12 to 23. It
            // has to be taken before SOT_TemplateBlend mixes the new template in.
            for (int32_t r = 12; r < TH; ++r)
                for (int32_t c = 0; c < TW; ++c) {
                    const int64_t d = int64_t(Nw[r * TW + c]) - t->T[r * TW + c];
                    sum += (d * d) >> 15;
                }
            change = t->intensity != 0 ? static_cast<float>(sum) / t->intensity : 0.0f;
            SOT_TemplateBlend(t->T, Nw);
            SOT_FilterUpdate(h->G, Z, t->A, t->B);
        }
    }
    out->intensity = static_cast<float>(t->intensity) / 32768.0f;
    // 9. History.
    t->cx = x;
    t->cy = y;
    pushHistory(t, x, y);
    // 10. Result.
    out->cx = static_cast<int16_t>(x);
    out->cy = static_cast<int16_t>(y);
    out->dx = static_cast<int16_t>(x - oldX);
    out->dy = static_cast<int16_t>(y - oldY);
    // This is the box before step 11, so a shrink shows from the next result on.
    out->w = t->box_w;
    out->h = t->box_h;
    out->res = change;
    out->psr = psr;
    // 11. Perspective: a target moving up shrinks.
    if (!scale) return 1;
    // An 8-bit countdown: from 0 it runs on from 255, so a target followed that long without a
    // restart gets its next chance at the short rise 255 steps later.
    const int32_t c = t->countdown;
    t->countdown = static_cast<uint8_t>(c - 1);
    const int32_t rise = t->ref_y - y;
    // Rows grow downward, so a rise is positive. More than 30 rows shrink the box at once; 16 to
    // 30 do so when c is 1, the sixth step after the countdown was set to 6.
    if (rise <= 15 || (c != 1 && rise <= 30)) return 1;
    // The height goes first, as its factor depends on the old width: 100 x 50 becomes 92 x 47, and
    // 50 x 100 becomes 46 x 92.
    t->box_hf *= t->box_wf >= t->box_hf ? 0.94f : 0.92f;
    t->box_wf *= 0.92f;
    if (t->box_wf < TW) t->box_wf = TW;
    if (t->box_hf < TH) t->box_hf = TH;
    t->countdown = 6;
    t->box_w = static_cast<int32_t>(std::lround(t->box_wf));
    t->box_h = static_cast<int32_t>(std::lround(t->box_hf));
    // A smaller box means a larger scaled frame, so its size and the centre in it are worked out
    // again together. The filter stays, being tied to the 28 x 24 template and not to image
    // pixels.
    t->ws = (static_cast<int32_t>(std::lround(TW / t->box_wf * img->width)) + 3) & ~3;
    t->hs = static_cast<int32_t>(std::lround(TH / t->box_hf * img->height));
    t->ref_y = y;
    t->cx_s = static_cast<int32_t>(x * TW / t->box_wf + 0.5f);
    t->cy_s = static_cast<int32_t>(y * TH / t->box_hf + 0.5f);
    return 3;
}

int32_t ZV_SOT_Process(sot_handle_t* h, sot_call_t* call) {
    if (!h || !call) return MOT_RET_FAIL;
    // A bad item is marked in failed and the loop goes on; the return value reports null arguments
    // alone.
    for (int32_t k = 0; k < call->count && call->items; ++k) {
        sot_inout_t& it = call->items[k];
        if (!it.cur_img) {
            it.failed = 1;
            continue;
        }
        it.result_id = it.id;
        if (it.mode == 0) {
            const sot_image_t img = frameImage(it.frame);
            if (it.handle) {
                const int32_t rc = SOT_TrackerReInit(h, &it.handle, it.box, &img, 1);
                MOT_LOGI(
                    "[ZV_SOT_Process] (Init)(tracker_handle) image_index: %d "
                    "obj_input_roi_rect: (%d %d %d %d) ret_code: %d.\n",
                    frameIndex(it), it.box[0], it.box[1], it.box[2], it.box[3], rc);
                if (rc < 0) {
                    it.failed = 1;
                } else {
                    it.result_mode = 0;
                }
            } else {
                MOT_LOGI(
                    "[ZV_SOT_Process] (Init)(!tracker_handle) image_index: %d "
                    "obj_input_roi_rect: (%d %d %d %d).\n",
                    frameIndex(it), it.box[0], it.box[1], it.box[2], it.box[3]);
                it.handle = SOT_TrackerInit(h, it.box, &img);
                if (!it.handle) {
                    it.failed = 1;
                } else {
                    it.result_mode = 0;
                }
            }
        } else if (it.mode == 1) {
            it.result_mode = 1;
            if (!it.handle) {
                it.failed = 1;
                continue;
            }
            const sot_image_t img = workImage(it.cur_img);
            sot_result_t r;
            const int32_t rc = SOT_TrackerUpdate(h, it.handle, &img, 1, 1, it.prior, &r);
            MOT_LOGI(
                "[ZV_SOT_Process] (GETINFO) image_index: %d obj_input_roi_rect: (%d %d %d %d) "
                "ret_code: %d.\n",
                frameIndex(it), it.box[0], it.box[1], it.box[2], it.box[3], rc);
            if (rc < 0) {
                it.failed = 1;
            } else {
                copyResult(it, r);
            }
        }
    }
    return 0;
}

int32_t ZV_SOT_Process_V2(sot_handle_t* h, sot_call_t* call) {
    if (!h || !call) return MOT_RET_FAIL;
    for (int32_t k = 0; k < call->count && call->items; ++k) {
        sot_inout_t& it = call->items[k];
        if (!it.cur_img || !it.prev_img) {
            it.failed = 1;
            continue;
        }
        it.result_id = it.id;
        const sot_image_t cur = workImage(it.cur_img), prev = workImage(it.prev_img);
        sot_result_t r;
        int32_t rc = 0;
        // A start trains on the previous picture and steps at once to the current one, so its
        // result belongs to the current frame like that of a followed item.
        if (it.mode == 0) {
            if (it.handle) {
                rc = SOT_TrackerReInit(h, &it.handle, it.box, &prev, 1);
                MOT_LOGI(
                    "[ZV_SOT_Process_V2] (Init)(1.2) image_index: %d obj_input_roi_rect: (%d %d "
                    "%d %d) ret_code: %d.\n",
                    frameIndex(it), it.box[0], it.box[1], it.box[2], it.box[3], rc);
            } else {
                it.handle = SOT_TrackerInit(h, it.box, &prev);
                MOT_LOGI(
                    "[ZV_SOT_Process_V2] (Init)(1.1) image_index: %d obj_input: (%d %d %d %d) "
                    "out_handle: %p.\n",
                    frameIndex(it), it.box[0], it.box[1], it.box[2], it.box[3],
                    static_cast<void*>(it.handle));
                rc = it.handle ? 0 : MOT_RET_FAIL;
            }
            if (rc < 0) {
                it.failed = 1;
                continue;
            }
            // The prior is needed here, because a history of one position cannot predict.
            rc = SOT_TrackerUpdate(h, it.handle, &cur, 1, 1, it.prior, &r);
            MOT_LOGI(
                "[ZV_SOT_Process_V2] (Init)(2) ret_code: %d image_index: %d obj_input: (%d %d "
                "%d %d) trk_out: (%d %d %d %d).\n",
                rc, frameIndex(it), it.box[0], it.box[1], it.box[2], it.box[3], r.cx, r.cy, r.w,
                r.h);
            it.reliable_used = 1;
        } else if (it.mode == 1) {
            if (!it.handle) {
                it.failed = 1;
                continue;
            }
            // Without a prior the target's own history gives the motion. With reliable at 0 the
            // target is followed but its model stays as it was.
            rc = SOT_TrackerUpdate(h, it.handle, &cur, 1, it.reliable, nullptr, &r);
            MOT_LOGI(
                "[ZV_SOT_Process_V2] (GETINFO) ret_code: %d image_index: %d obj_input: (%d %d "
                "%d %d) trk_out: (%d %d %d %d).\n",
                rc, frameIndex(it), it.box[0], it.box[1], it.box[2], it.box[3], r.cx, r.cy, r.w,
                r.h);
            it.reliable_used = it.reliable;
        } else {
            it.reliable_used = 1;
            continue;
        }
        if (rc < 0) {
            it.failed = 1;
            continue;
        }
        copyResult(it, r);
        it.result_mode = 1;
    }
    return 0;
}

}  // namespace zvmot
