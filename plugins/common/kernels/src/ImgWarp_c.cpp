// Affine warp of the portable unit: every destination pixel is sampled bilinearly, in 1/32 pixel
// fixed point, at the source position of a 2 x 3 map (the forward map inverted, the inverse map as
// given, or the map solved from three point pairs), with a constant or replicated border. The
// destination is walked in 32 x 32 tiles whose column terms are computed once per tile.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/ImgWarp_c"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

using kvkern::Plane;

// Resamples planes under an affine map. WarpAffine_c first checks the types of all sources and the
// shapes of all transforms, then takes the items one by one. For each it derives six coefficients
// that lead from a destination position back to a source position, in float or double after the
// element type of the transform. warpPlane turns the runtime pixel type into a template instance
// of warp_affine_tile, which computes positions with roundTerm and addWrap and mixes four
// neighbours with blend. addWarpRows puts the entry point into the operator record.
constexpr int kTile = 32;

// Half away from zero, saturated to 32 bits.
template <typename P>
inline int32_t roundTerm(P v) {
    // Both range tests are negated so that a NaN, which fails every comparison, ends at the 32-bit
    // minimum instead of reaching the cast. With P = float the upper limit rounds to 2147483648,
    // so the strict test still keeps the cast in range.
    const P r = std::round(v);
    if (!(r > static_cast<P>(-2147483648.0))) return std::numeric_limits<int32_t>::min();
    if (!(r < static_cast<P>(2147483647.0))) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// Adds in unsigned arithmetic because the terms may already be saturated by roundTerm, and signed
// overflow would be undefined. A sum beyond 32 bits wraps around.
inline int32_t addWrap(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Drops the fraction and keeps the low byte, so 300.7 becomes 300 and then 44. Negative values and
// NaN give 0, and values from 4294967295 up give 255, which also keeps the cast to uint32_t in
// range.
uint8_t borderByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 255;
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu);
}

template <typename T, int CN>
struct Pixel {
    T c[CN];
};

// Mixes four neighbours with weights that sum to 1024 for fx and fy in 0..32. The value 32 is
// legal and puts the whole weight on the second neighbour, which the replicated border relies on.
template <typename T, int CN>
inline void blend(const T* p00, const T* p10, const T* p01, const T* p11, int fx, int fy, T* out) {
    const int w00 = (32 - fx) * (32 - fy), w10 = fx * (32 - fy), w01 = (32 - fx) * fy,
              w11 = fx * fy;
    for (int c = 0; c < CN; ++c) {
        if constexpr (std::is_same<T, uint8_t>::value) {
            const int s = w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c];
            // Adding 512 before the shift rounds to nearest. With fx = 8 and fy = 0 the weights
            // are 768 and 256, so samples 100 and 200 give 128000, and (128000 + 512) >> 10 is
            // 125.
            out[c] = static_cast<uint8_t>((s + 512) >> 10);
        } else {
            const float s = static_cast<float>(w00) * p00[c] + static_cast<float>(w10) * p10[c] +
                            static_cast<float>(w01) * p01[c] + static_cast<float>(w11) * p11[c];
            out[c] = s * (1.0f / 1024.0f);
        }
    }
}

// Fills d from s, where T and CN describe one pixel and P is the precision of the coefficients. k
// maps destination to source: source x = k[0] * x + k[1] * y + k[2], source y = k[3] * x + k[4] *
// y + k[5]. The steps of both planes must count elements of T, not bytes.
template <typename T, int CN, typename P>
void warp_affine_tile(const Plane& s, const Plane& d, const P* k, uint32_t borderType,
                      const double* borderValue) {
    // The border is kept as a whole pixel so that blend can take its address in place of a
    // neighbour outside the image. Only the first CN entries of borderValue are read.
    T border[4] = {};
    for (int c = 0; c < CN; ++c) {
        if constexpr (std::is_same<T, uint8_t>::value)
            border[c] = borderByte(borderValue[c]);
        else
            border[c] = static_cast<float>(borderValue[c]);
    }
    const P a = k[0], b = k[1], cc = k[2], dd = k[3], e = k[4], f = k[5];
    const int W = s.cols, H = s.rows;
    const bool replicate = borderType == ZVIVS_ALG_UTILS_BORDER_REPLICATE;
    int32_t cx1[kTile], cx2[kTile];
    for (int ty = 0; ty < d.rows; ty += kTile) {
        const int th = std::min(kTile, d.rows - ty);
        for (int tx = 0; tx < d.cols; tx += kTile) {
            const int tw = std::min(kTile, d.cols - tx);
            for (int j = 0; j < tw; ++j) {
                const P x = static_cast<P>(tx + j);
                // Positions are held in 1/1024 pixel here. Column and row terms are rounded
                // separately and then added, so folding them into one expression would change
                // results in the last bits.
                cx1[j] = roundTerm<P>(a * x * static_cast<P>(1024));
                cx2[j] = roundTerm<P>(dd * x * static_cast<P>(1024));
            }
            for (int i = 0; i < th; ++i) {
                const int y = ty + i;
                const P py = static_cast<P>(y);
                const int32_t ry1 = roundTerm<P>(std::fma(b, py, cc) * static_cast<P>(1024));
                const int32_t ry2 = roundTerm<P>(std::fma(e, py, f) * static_cast<P>(1024));
                T* out = d.row<T>(y) + static_cast<ptrdiff_t>(tx) * CN;
                int32_t Xs[kTile], Ys[kTile];
                for (int j = 0; j < tw; ++j) {
                    // Adding 16 and shifting by 5 rounds 1/1024 steps to 1/32 steps. A source x of
                    // 2.3 is 2355, (2355 + 16) >> 5 is 74, and 74 splits into pixel 2 and fraction
                    // 10/32.
                    Xs[j] = addWrap(addWrap(ry1, cx1[j]), 16) >> 5;
                    Ys[j] = addWrap(addWrap(ry2, cx2[j]), 16) >> 5;
                }
                // Positions are monotonic along a row: when both ends have all four neighbours
                // inside, every pixel between them has.
                auto inside = [&](int j) {
                    // The unsigned comparison tests both limits at once, since a negative pixel
                    // index turns into a huge number. The limit is W - 1 and not W because the
                    // right neighbour is read too, and likewise for the row below.
                    return static_cast<unsigned>(Xs[j] >> 5) < static_cast<unsigned>(W - 1) &&
                           static_cast<unsigned>(Ys[j] >> 5) < static_cast<unsigned>(H - 1);
                };
                if (W > 1 && H > 1 && inside(0) && inside(tw - 1)) {
                    for (int j = 0; j < tw; ++j, out += CN) {
                        const int X = Xs[j], Y = Ys[j];
                        const T* r0 = s.row<T>(Y >> 5) + (X >> 5) * CN;
                        // The next row is reached by adding the step to a T pointer, which is why
                        // WarpAffine_c converts the steps to elements first.
                        const T* r1 = r0 + s.step;
                        blend<T, CN>(r0, r0 + CN, r1, r1 + CN, X & 31, Y & 31, out);
                    }
                    // The row segment is finished, so this goes on to the next row of the tile and
                    // skips the loop with border handling.
                    continue;
                }
                for (int j = 0; j < tw; ++j, out += CN) {
                    int32_t X = Xs[j];
                    int32_t Y = Ys[j];
                    if (replicate) {
                        // Clamps to the centre of the last pixel, then keeps x0 at most W - 2 so
                        // that both neighbours exist. With W = 4 a position far to the right
                        // becomes X = 96, x0 = 2 and fx = 32, which takes column 3 alone. A plane
                        // one pixel wide or high uses the same pixel twice with fraction 0.
                        X = std::min(std::max(X, 0), 32 * (W - 1));
                        Y = std::min(std::max(Y, 0), 32 * (H - 1));
                        const int x0 = W > 1 ? std::min(X, 32 * (W - 2)) >> 5 : 0;
                        const int y0 = H > 1 ? std::min(Y, 32 * (H - 2)) >> 5 : 0;
                        const int fx = W > 1 ? X - 32 * x0 : 0, fy = H > 1 ? Y - 32 * y0 : 0;
                        const int x1 = W > 1 ? x0 + 1 : x0, y1 = H > 1 ? y0 + 1 : y0;
                        const T* r0 = s.row<T>(y0);
                        const T* r1 = s.row<T>(y1);
                        blend<T, CN>(r0 + x0 * CN, r0 + x1 * CN, r1 + x0 * CN, r1 + x1 * CN, fx, fy,
                                     out);
                        continue;
                    }
                    // Shift and mask also split negative positions correctly: X = -1 gives x0 = -1
                    // and fx = 31, so 31/32 of the weight falls on column 0 and 1/32 on the
                    // border.
                    const int x0 = X >> 5, y0 = Y >> 5, fx = X & 31, fy = Y & 31;
                    const int x1 = x0 + 1, y1 = y0 + 1;
                    const bool in0x = x0 >= 0 && x0 < W, in1x = x1 >= 0 && x1 < W;
                    const bool in0y = y0 >= 0 && y0 < H, in1y = y1 >= 0 && y1 < H;
                    // Each neighbour is tested on its own, so pixels at the edge fade between
                    // image and border. A row address is formed only for coordinates inside the
                    // source.
                    const T* p00 = in0x && in0y ? s.row<T>(y0) + x0 * CN : border;
                    const T* p10 = in1x && in0y ? s.row<T>(y0) + x1 * CN : border;
                    const T* p01 = in0x && in1y ? s.row<T>(y1) + x0 * CN : border;
                    const T* p11 = in1x && in1y ? s.row<T>(y1) + x1 * CN : border;
                    blend<T, CN>(p00, p10, p01, p11, fx, fy, out);
                }
            }
        }
    }
}

// Chooses the instance by the source type alone. The default branch is meant for 32FC3, the one
// type accepted by warpType that has no case of its own, so a type added there needs a case here.
template <typename P>
void warpPlane(const Plane& s, const Plane& d, const P* k,
               const zvivs_alg_utils_warp_param_tag* c) {
    switch (s.type) {
        case ZVOP_MATRIX_8UC1:
            warp_affine_tile<uint8_t, 1, P>(s, d, k, c->borderType, c->borderValue);
            break;
        case ZVOP_MATRIX_8UC2:
            warp_affine_tile<uint8_t, 2, P>(s, d, k, c->borderType, c->borderValue);
            break;
        case ZVOP_MATRIX_8UC3:
            warp_affine_tile<uint8_t, 3, P>(s, d, k, c->borderType, c->borderValue);
            break;
        case ZVOP_MATRIX_8UC4:
            warp_affine_tile<uint8_t, 4, P>(s, d, k, c->borderType, c->borderValue);
            break;
        case ZVOP_MATRIX_32FC1:
            warp_affine_tile<float, 1, P>(s, d, k, c->borderType, c->borderValue);
            break;
        default:
            warp_affine_tile<float, 3, P>(s, d, k, c->borderType, c->borderValue);
            break;
    }
}

bool warpType(int t) {
    return t == ZVOP_MATRIX_8UC1 || t == static_cast<int>(ZVOP_MATRIX_8UC2) ||
           t == ZVOP_MATRIX_8UC3 || t == ZVOP_MATRIX_8UC4 || t == ZVOP_MATRIX_32FC1 ||
           t == static_cast<int>(ZVOP_MATRIX_32FC3);
}

// Reads a transform of either float type into out as doubles, row after row without gaps, so
// element (r, c) lies at r * cols + c. It returns false for another type, a size outside 2..3 by
// 3..4 or a row without a pointer.
bool readMatrix(zvop_matrix_t M, double* out, int* rows, int* cols) {
    const int t = ZVOP_Matrix_Type(M);
    if (t != ZVOP_MATRIX_32FC1 && t != ZVOP_MATRIX_64FC1) return false;
    *rows = ZVOP_Matrix_Rows(M);
    *cols = ZVOP_Matrix_Cols(M);
    // The upper limits keep the copy within the 12 doubles that the caller provides.
    if (*rows < 2 || *rows > 3 || *cols < 3 || *cols > 4) return false;
    ZVOP_Matrix_Read(M);
    for (int r = 0; r < *rows; ++r) {
        const void* p = ZVOP_Matrix_Ptr(M, r, 0);
        if (!p) return false;
        for (int c = 0; c < *cols; ++c)
            out[r * *cols + c] = t == ZVOP_MATRIX_32FC1 ? static_cast<const float*>(p)[c]
                                                        : static_cast<const double*>(p)[c];
    }
    return true;
}

// Point pairs need a 3 x 4 matrix, one pair per row, and both kinds of map need 2 x 3. These
// shapes must agree with the tests in warp_affine_coefficients_from.
bool shapeMatches(zvop_matrix_t M, uint32_t flags) {
    const int t = ZVOP_Matrix_Type(M);
    if (t != ZVOP_MATRIX_32FC1 && t != ZVOP_MATRIX_64FC1) return false;
    const bool pairs = (flags & ZVIVS_ALG_UTILS_WARP_POINT_PAIRS) != 0;
    return ZVOP_Matrix_Rows(M) == (pairs ? 3 : 2) && ZVOP_Matrix_Cols(M) == (pairs ? 4 : 3);
}

}  // namespace

// Produces the destination-to-source map in coef for each of the three inputs. The point pair flag
// is tested first and wins over the inverse map flag. On a wrong shape coef is left unwritten.
int warp_affine_coefficients_from(const double* m, int rows, int cols, double coef[6],
                                  uint32_t flags) {
    if (flags & ZVIVS_ALG_UTILS_WARP_POINT_PAIRS) {
        if (rows != 3 || cols != 4) return ZVOP_EFAIL;
        // Each pair gives two equations: rows 0 to 2 hold the source x values and rows 3 to 5 the
        // source y values. A pair with source (10, 20) and destination (1, 2) adds a + 2b + c = 10
        // and d + 2e + f = 20 for the six unknowns in coef order.
        Eigen::Matrix<double, 6, 6> A = Eigen::Matrix<double, 6, 6>::Zero();
        Eigen::Matrix<double, 6, 1> rhs;
        for (int r = 0; r < 3; ++r) {
            const double* p = m + r * 4;  // source x, source y, destination x, destination y
            A(r, 0) = p[2];
            A(r, 1) = p[3];
            A(r, 2) = 1;
            rhs(r) = p[0];
            A(3 + r, 3) = p[2];
            A(3 + r, 4) = p[3];
            A(3 + r, 5) = 1;
            rhs(3 + r) = p[1];
        }
        // Full pivoting: without any pivot above the threshold the solution is 0, and the
        // variables beyond the rank of a deficient system are 0.
        const Eigen::FullPivLU<Eigen::Matrix<double, 6, 6>> lu(A);
        const Eigen::Matrix<double, 6, 1> x = lu.solve(rhs);
        for (int i = 0; i < 6; ++i) coef[i] = x(i);
        return 0;
    }
    if (rows != 2 || cols != 3) return ZVOP_EFAIL;
    const double m00 = m[0], m01 = m[1], m02 = m[2], m10 = m[3], m11 = m[4], m12 = m[5];
    if (flags & ZVIVS_ALG_UTILS_WARP_INVERSE_MAP) {
        for (int i = 0; i < 6; ++i) coef[i] = m[i];
        return 0;
    }
    // Inverts the forward map. For a scale of 2 with a shift of 10 in x, det is 4, coef[0] is 0.5
    // and coef[2] is -5, so destination x = 10 reads source x = 0. A zero determinant sets h to 0,
    // and for finite input all coefficients are then 0, so every destination pixel samples source
    // position (0, 0).
    const double det = std::fma(m00, m11, -(m01 * m10));
    const double h = det != 0.0 ? 1.0 / det : 0.0;
    coef[0] = m11 * h;
    coef[1] = -m01 * h;
    coef[2] = (m01 * m12 - m02 * m11) * h;
    coef[3] = -m10 * h;
    coef[4] = m00 * h;
    coef[5] = (m10 * m02 - m00 * m12) * h;
    return 0;
}

int warp_affine_coefficients(zvop_matrix_t M, double coef[6], uint32_t flags) {
    double m[12];
    int rows = 0, cols = 0;
    if (!readMatrix(M, m, &rows, &cols)) return ZVOP_EFAIL;
    return warp_affine_coefficients_from(m, rows, cols, coef, flags);
}

// Works in double through the other overload and narrows only the finished coefficients, so a
// float transform does not lose precision during the inversion or the solve.
int warp_affine_coefficients(zvop_matrix_t M, float coef[6], uint32_t flags) {
    double d[6];
    const int rc = warp_affine_coefficients(M, d, flags);
    if (rc != 0) return rc;
    for (int i = 0; i < 6; ++i) coef[i] = static_cast<float>(d[i]);
    return 0;
}

// Every item is looked at before any is written: a source of another pixel type refuses the call
// with -2, a transform of another type or shape than its flags say with -1 (it would otherwise
// leave its destination untouched while the call answers done).
int WarpAffine_c(IAlgUtils*, zvop_matrix_t* src, uint32_t num, zvop_matrix_t* M, zvop_matrix_t* dst,
                 const zvivs_alg_utils_warp_param_tag* ctrl) {
    // With num = 0 none of the loops runs and the call returns 0 without touching the arrays or
    // ctrl.
    for (uint32_t i = 0; i < num; ++i) {
        const int t = ZVOP_Matrix_Type(src[i]);
        if (!warpType(t)) {
            KERN_LOGE("WarpAffine",
                      "support datatype 8UC1,8UC2,8UC3,8UC4,32FC1,32FC3, current index[%d] "
                      "datatype is %d\n",
                      static_cast<int>(i), t);
            return ZVOP_EPARAM;
        }
    }
    for (uint32_t i = 0; i < num; ++i) {
        if (!shapeMatches(M[i], ctrl->flags)) {
            KERN_LOGE("WarpAffine", "M[%d] of type %d and %d x %d does not match flags 0x%x\n",
                      static_cast<int>(i), ZVOP_Matrix_Type(M[i]), ZVOP_Matrix_Rows(M[i]),
                      ZVOP_Matrix_Cols(M[i]), ctrl->flags);
            return ZVOP_EFAIL;
        }
    }
    for (uint32_t i = 0; i < num; ++i) {
        ZVOP_Matrix_Read(src[i]);
        ZVOP_Matrix_Write(dst[i]);
        Plane s = kvkern::planeOf(src[i]);
        Plane d = kvkern::planeOf(dst[i]);
        // An item without data or with an empty source is skipped, and the remaining items are
        // still processed.
        if (!s.data || !d.data || s.rows <= 0 || s.cols <= 0) continue;
        // Rows are walked in channel elements.
        const int base = ZVOP_MATRIX_TYPE_BASE(s.type) == ZVOP_MATRIX_32F ? 4 : 1;
        // Steps come in bytes and are divided by the channel size: a 32FC3 row of 7680 bytes has
        // step 1920. The size is taken from the source for both planes, so the destination must
        // have the same pixel type.
        s.step = ZVOP_Matrix_Step(src[i]) / base;
        d.step = ZVOP_Matrix_Step(dst[i]) / base;
        // The element type of the transform also sets the precision in which positions are
        // computed. The shapes were checked above, so the coefficients can fail here only when a
        // matrix row has no pointer; items handled before that stay written.
        if (ZVOP_Matrix_Type(M[i]) == ZVOP_MATRIX_32FC1) {
            float k[6];
            if (warp_affine_coefficients(M[i], k, ctrl->flags) != 0) return ZVOP_EFAIL;
            warpPlane<float>(s, d, k, ctrl);
        } else {
            double k[6];
            if (warp_affine_coefficients(M[i], k, ctrl->flags) != 0) return ZVOP_EFAIL;
            warpPlane<double>(s, d, k, ctrl);
        }
    }
    return 0;
}

void kvkern::addWarpRows(AlgUnitOps& ops) {
    ops.WarpAffine = &WarpAffine_c;
}
