// Sobel derivatives of the portable unit and the gradient magnitude and angle built on them. The
// filter is a direct n x n convolution of a bordered copy, each tap one fused multiply-add in
// double precision with the accumulator wrapped to 16 bits. When both kernel vectors hold
// integers every step is exact, so the accumulator is the 16-bit wrap of the exact sum: that case
// runs as a row pass and a column pass in integers and gives the same bits. The bordered copy and
// the row sums live in one block of the image, freed before the next.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/Deriv_c"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "plugins/common/data/alg_utils_inner.h"
#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

using kvkern::Plane;

constexpr int kMaxKsize = 31;

void kernelVector(double* v, int len, int order) {
    if (len == 1) {
        v[0] = 1;
        return;
    }
    if (len == 3) {
        static const double k3[3][3] = {{1, 2, 1}, {-1, 0, 1}, {1, -2, 1}};
        for (int j = 0; j < 3; ++j) v[j] = k3[order][j];
        return;
    }
    double t[kMaxKsize] = {1};
    for (int j = 1; j < len; ++j) t[j] = 0;
    for (int step = 0; step < len - order - 1; ++step)
        for (int j = len - 1; j >= 1; --j) t[j] = t[j - 1] + t[j];
    for (int step = 0; step < order; ++step) {
        double old = t[0];
        t[0] = -t[0];
        for (int j = 1; j < len; ++j) {
            const double cur = t[j];
            t[j] = old - cur;
            old = cur;
        }
    }
    for (int j = 0; j < len; ++j) v[j] = t[j];
}

inline int16_t wrap16(int64_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v)));
}

inline int16_t finish(int16_t acc, float delta) {
    if (delta == 0.0f) return acc;
    const double v = static_cast<double>(acc) + static_cast<double>(delta);
    if (!(std::fabs(v) < 9.2e18)) return 0;
    return wrap16(static_cast<int64_t>(v));
}

// The bordered copy of the source: r extra pixels on every side, filled by the border type.
bool borderInto(const Plane& s, int r, int borderType, uint8_t* b, int bcols) {
    const int rows = s.rows, cols = s.cols;
    for (int y = -r; y < rows + r; ++y) {
        uint8_t* out = b + static_cast<ptrdiff_t>(y + r) * bcols;
        int sy = y;
        if (y < 0 || y >= rows) {
            if (borderType == ZVIVS_ALG_BORDER_CONSTANT) {
                std::memset(out, 0, static_cast<size_t>(bcols));
                continue;
            }
            sy = borderInterpolate(y, rows, borderType);
            if (sy < 0) return false;
        }
        const uint8_t* in = s.row<uint8_t>(sy);
        std::memcpy(out + r, in, static_cast<size_t>(cols));
        for (int x = 1; x <= r; ++x) {
            if (borderType == ZVIVS_ALG_BORDER_CONSTANT) {
                out[r - x] = 0;
                out[r + cols - 1 + x] = 0;
                continue;
            }
            const int lx = borderInterpolate(-x, cols, borderType);
            const int rx = borderInterpolate(cols - 1 + x, cols, borderType);
            if (lx < 0 || rx < 0) return false;
            out[r - x] = in[lx];
            out[r + cols - 1 + x] = in[rx];
        }
    }
    return true;
}

struct Kernel {
    double kx[kMaxKsize], ky[kMaxKsize];
    int lx, ly, n;
};

// Integer vectors whose products with a byte stay well inside the doubles' exact integers, so
// that every tap of the direct form is exact.
bool integral(const double* v, int len, double* maxAbs) {
    *maxAbs = 0;
    for (int j = 0; j < len; ++j) {
        if (v[j] != std::trunc(v[j])) return false;
        *maxAbs = std::max(*maxAbs, std::fabs(v[j]));
    }
    return true;
}

// The direct form, tap by tap, as specified.
void directFilter(const uint8_t* b, int bcols, const Kernel& k, const Plane& d, float delta) {
    const int n = k.n;
    double K[kMaxKsize * kMaxKsize];
    for (int m = 0; m < n; ++m)
        for (int j = 0; j < n; ++j)
            K[m * n + j] = (m < k.ly ? k.ky[m] : 0.0) * (j < k.lx ? k.kx[j] : 0.0);
    for (int y = 0; y < d.rows; ++y) {
        int16_t* out = d.row<int16_t>(y);
        for (int x = 0; x < d.cols; ++x) {
            int16_t acc = 0;
            for (int m = 0; m < n; ++m) {
                const uint8_t* row = b + static_cast<ptrdiff_t>(y + m) * bcols + x;
                for (int j = 0; j < n; ++j) {
                    const double v = std::fma(static_cast<double>(row[j]), K[m * n + j],
                                              static_cast<double>(acc));
                    acc = std::fabs(v) < 9.2e18 ? wrap16(static_cast<int64_t>(v)) : 0;
                }
            }
            out[x] = finish(acc, delta);
        }
    }
}

// Integer kernels: the 16-bit wrap of the exact sum is the sum taken modulo 2^16 all along, so
// the row sums and the column sums run in 16-bit unsigned arithmetic.
KV_ROW_CLONES void separableFilter(const uint8_t* b, int bcols, const Kernel& k, const Plane& d,
                                   float delta, uint16_t* ring) {
    const int n = k.n;
    uint32_t kx[kMaxKsize], ky[kMaxKsize];
    for (int j = 0; j < n; ++j) {
        kx[j] = static_cast<uint16_t>(static_cast<int64_t>(std::fmod(k.kx[j], 65536.0)));
        ky[j] = static_cast<uint16_t>(static_cast<int64_t>(std::fmod(k.ky[j], 65536.0)));
    }
    const int cols = d.cols;
    int computed = -1;
    for (int y = 0; y < d.rows; ++y) {
        for (int r = std::max(computed + 1, y); r < y + n; ++r) {
            const uint8_t* in = b + static_cast<ptrdiff_t>(r) * bcols;
            uint16_t* h = ring + static_cast<ptrdiff_t>(r % n) * cols;
            if (n == 3) {
                const uint32_t c0 = kx[0], c1 = kx[1], c2 = kx[2];
                for (int x = 0; x < cols; ++x)
                    h[x] = static_cast<uint16_t>(c0 * in[x] + c1 * in[x + 1] + c2 * in[x + 2]);
            } else {
                for (int x = 0; x < cols; ++x) h[x] = static_cast<uint16_t>(kx[0] * in[x]);
                for (int j = 1; j < n; ++j) {
                    const uint32_t c = kx[j];
                    if (c == 0) continue;
                    const uint8_t* p = in + j;
                    for (int x = 0; x < cols; ++x) h[x] = static_cast<uint16_t>(h[x] + c * p[x]);
                }
            }
            computed = r;
        }
        auto* out = reinterpret_cast<uint16_t*>(d.row<int16_t>(y));
        const uint16_t* h0 = ring + static_cast<ptrdiff_t>(y % n) * cols;
        if (n == 3) {
            const uint16_t* h1 = ring + static_cast<ptrdiff_t>((y + 1) % n) * cols;
            const uint16_t* h2 = ring + static_cast<ptrdiff_t>((y + 2) % n) * cols;
            const uint32_t c0 = ky[0], c1 = ky[1], c2 = ky[2];
            for (int x = 0; x < cols; ++x)
                out[x] = static_cast<uint16_t>(c0 * h0[x] + c1 * h1[x] + c2 * h2[x]);
        } else {
            const uint32_t c0 = ky[0];
            for (int x = 0; x < cols; ++x) out[x] = static_cast<uint16_t>(c0 * h0[x]);
            for (int m = 1; m < n; ++m) {
                const uint32_t c = ky[m];
                const uint16_t* h = ring + static_cast<ptrdiff_t>((y + m) % n) * cols;
                for (int x = 0; x < cols; ++x) out[x] = static_cast<uint16_t>(out[x] + c * h[x]);
            }
        }
        if (delta != 0.0f) {
            int16_t* o = d.row<int16_t>(y);
            for (int x = 0; x < cols; ++x) o[x] = finish(o[x], delta);
        }
    }
}

// One image: 0, or -1 when the scratch cannot hold the bordered copy.
int sobelPlane(const Plane& s, const Plane& d, const Kernel& k,
               const zvivs_alg_utils_sobel_param_tag* ctrl) {
    const int r = k.n / 2;
    const int bcols = s.cols + 2 * r, brows = s.rows + 2 * r;
    double mx = 0, my = 0;
    const bool exact = integral(k.kx, k.n, &mx) && integral(k.ky, k.n, &my) &&
                       mx * my * 512 < 9.0e15 && k.lx == k.n && k.ly == k.n;
    const size_t bordered = static_cast<size_t>(brows) * bcols;
    const size_t ringBytes =
        exact ? static_cast<size_t>(k.n) * std::max(d.cols, 1) * sizeof(uint16_t) : 0;
    const size_t align = (bordered + 15) & ~static_cast<size_t>(15);
    kvkern::CallBlock block;
    uint8_t* scratch = block.reset(align + ringBytes);
    if (!scratch || !borderInto(s, r, ctrl->border_type, scratch, bcols)) {
        KERN_LOGE("sobel_inner", "copyMakeBorder failed.\n");
        return ZVOP_EFAIL;
    }
    if (exact)
        separableFilter(scratch, bcols, k, d, ctrl->delta,
                        reinterpret_cast<uint16_t*>(scratch + align));
    else
        directFilter(scratch, bcols, k, d, ctrl->delta);
    return 0;
}

int buildKernel(Kernel* k, int dx, int dy, const zvivs_alg_utils_sobel_param_tag* ctrl) {
    if (getSobelKernels(k->kx, &k->lx, k->ky, &k->ly, dx, dy, ctrl->ksize, ctrl->scale) != 0) {
        KERN_LOGE("Sobel", "The kernel size get fail !!\r\n");
        return ZVOP_EFAIL;
    }
    k->n = ctrl->ksize;
    return 0;
}

uint8_t directionCode(double a) {
    const double r = 360.0 - a;
    if (r < 22.5 || r >= 337.5) return 0;
    if (r < 67.5) return 7;
    if (r < 112.5) return 6;
    if (r < 157.5) return 5;
    if (r <= 202.5) return 4;
    if (r < 247.5) return 3;
    if (r < 292.5) return 2;
    return 1;
}

}  // namespace

// ksize 1 takes no derivative order: its vectors would be longer than the 1 x 1 kernel.
int getSobelKernels(double* kx, int* lx, double* ky, int* ly, int dx, int dy, int ksize,
                    float scale) {
    if (ksize < 1 || (ksize & 1) == 0 || ksize > kMaxKsize) {
        KERN_LOGE("getSobelKernels", "The kernel size must be odd and not larger than 31\r\n");
        return ZVOP_EFAIL;
    }
    const int lenX = ksize, lenY = ksize;
    if (dx < 0 || dy < 0 || dx >= lenX || dy >= lenY || (ksize == 1 && (dx > 0 || dy > 0))) {
        KERN_LOGE("getSobelKernels", " dx/dy should be less than ksize !!\r\n");
        return ZVOP_EFAIL;
    }
    kernelVector(kx, lenX, dx);
    kernelVector(ky, lenY, dy);
    if (scale != 1.0f) {
        double* v = dx != 0 ? ky : kx;
        for (int j = 0; j < ksize; ++j) v[j] *= scale;
    }
    *lx = lenX;
    *ly = lenY;
    return 0;
}

int Sobel(AlgUtilsACCUnit*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* dst, int dx, int dy,
          const zvivs_alg_utils_sobel_param_tag* ctrl) {
    Kernel k;
    if (buildKernel(&k, dx, dy, ctrl) != 0) return ZVOP_EFAIL;
    for (uint32_t i = 0; i < num; ++i) {
        if (ZVOP_Matrix_Type(src[i]) != ZVOP_MATRIX_8U ||
            ZVOP_Matrix_Type(dst[i]) != ZVOP_MATRIX_16S)
            return ZVOP_EFAIL;
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        const Plane s = kvkern::planeOf(src[i]);
        const Plane d = kvkern::planeOf(dst[i]);
        if (!s.data || !d.data || d.rows > s.rows || d.cols > s.cols) return ZVOP_EFAIL;
        if (sobelPlane(s, d, k, ctrl) != 0) return ZVOP_EFAIL;
    }
    return 0;
}

int MagAndAng_c(IAlgUtils* self, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* mag,
                zvop_matrix_t* ang, const zvivs_alg_utils_mag_and_ang_param_tag* ctrl) {
    AlgUtilsACCUnit* unit = kvkern::unitOf(self);
    // The work area is sized for the largest pair, not only the first.
    uint64_t need = 0;
    for (uint32_t p = 0; p < num; ++p)
        need = std::max<uint64_t>(
            need, static_cast<uint64_t>(ZVOP_Matrix_Rows(src[p])) * ZVOP_Matrix_Cols(src[p]) * 4);
    auto* area = static_cast<int16_t*>(kvkern::workArea(unit, need));
    if (!area) {
        KERN_LOGE("MagAndAng", "create matrix failed\n");
        return ZVOP_EFAIL;
    }
    const zvivs_alg_utils_sobel_param_tag sobel{static_cast<int32_t>(ctrl->ksize), 1.0f, 0.0f,
                                                ZVIVS_ALG_UTILS_BORDER_REFLECT};
    Kernel kx, ky;
    if (buildKernel(&kx, 1, 0, &sobel) != 0 || buildKernel(&ky, 0, 1, &sobel) != 0)
        return ZVOP_EFAIL;
    for (uint32_t p = 0; p < num; ++p) {
        ZVOP_Matrix_Read(src[p]);
        const Plane s = kvkern::planeOf(src[p]);
        if (!s.data) return ZVOP_EFAIL;
        Plane gx;
        gx.data = reinterpret_cast<uint8_t*>(area);
        gx.rows = s.rows;
        gx.cols = s.cols;
        gx.step = s.cols;
        gx.type = ZVOP_MATRIX_16S;
        gx.esize = 2;
        Plane gy = gx;
        gy.data = reinterpret_cast<uint8_t*>(area + static_cast<ptrdiff_t>(s.rows) * s.cols);
        if (sobelPlane(s, gx, kx, &sobel) != 0 || sobelPlane(s, gy, ky, &sobel) != 0)
            return ZVOP_EFAIL;
        ZVOP_Matrix_Write(mag[p]);
        if (ang) ZVOP_Matrix_Write(ang[p]);
        const Plane mp = kvkern::planeOf(mag[p]);
        const Plane ap = ang ? kvkern::planeOf(ang[p]) : Plane{};
        if (!mp.data || (ang && !ap.data)) return ZVOP_EFAIL;
        const uint16_t low = static_cast<uint16_t>(ctrl->mag_thresh);
        for (int y = 0; y < s.rows; ++y) {
            const int16_t* hx = gx.row<int16_t>(y);
            const int16_t* hy = gy.row<int16_t>(y);
            uint16_t* m = mp.row<uint16_t>(y);
            if (ctrl->mag_calc_flag == 0) {
                for (int x = 0; x < s.cols; ++x) {
                    const uint16_t v = static_cast<uint16_t>(std::abs(hx[x]) + std::abs(hy[x]));
                    m[x] = v < low ? 0 : v;
                }
            } else {
                for (int x = 0; x < s.cols; ++x) {
                    const float sq = static_cast<float>(hx[x] * hx[x] + hy[x] * hy[x]);
                    const uint16_t v = static_cast<uint16_t>(static_cast<int>(std::sqrt(sq)));
                    m[x] = v < ctrl->mag_thresh ? 0 : v;
                }
            }
            if (!ang) continue;
            uint8_t* a = ap.row<uint8_t>(y);
            for (int x = 0; x < s.cols; ++x) {
                double deg = std::atan2(static_cast<double>(hy[x]), static_cast<double>(hx[x])) *
                             180.0 / 3.14159265;
                if (deg < 0) deg += 360.0;
                a[x] = ctrl->ang_calc_flag == 1
                           ? static_cast<uint8_t>(static_cast<int>(deg * 0.7111111 + 0.5))
                           : directionCode(deg);
            }
        }
    }
    return 0;
}

void kvkern::addDerivRows(AlgUnitOps& ops) {
    ops.MagAndAng = &MagAndAng_c;
}
