// Matrix multiply on the NEON unit: the products of float matrices and of signed 8-bit matrices
// into 32-bit integers through the GEMM seam, alpha and beta applied afterwards with the kit's
// element-wise sums; every other result is computed by the portable kernel in one call at the end.
// 8-bit products are exact integer sums (the portable kernel sums them in float); with beta 0 the
// old C is never read.
#include <cstring>
#include <vector>

#include "platform/carotene/carotene.h"
#include "plugins/common/units/AlgUtilsArmKernels.h"
#include "plugins/common/units/src/UnitCommon.h"
#include "plugins/common/units/src/arm/GemmSeam.h"

namespace {

struct Geometry {
    const uint8_t* a;
    int32_t lda, K, typeA;
    const uint8_t* b;
    int32_t ldb, typeB;
    uint8_t* c;
    int32_t ldc, M, N, typeC;
};

// ldT = min(next power of two >= N, N rounded up to 16).
int32_t resultLeading(int32_t N) {
    int32_t p = 1;
    while (p < N) p <<= 1;
    const int32_t r16 = (N + 15) & ~15;
    return p < r16 ? p : r16;
}

template <typename To, typename Tr>
bool product(const Geometry& g, const zvivs_alg_utils_matrix_multiply_param_tag* ctrl,
             AlgUtilsACCUnit* unit) {
    kvunits::GemmArgs args;
    args.M = g.M;
    args.N = g.N;
    args.K = g.K;
    args.transA = ctrl->transA != 0;
    args.transB = ctrl->transB != 0;
    auto gemm = kvunits::Gemm<To, Tr>::create(args);
    if (!gemm) return false;
    auto* C = reinterpret_cast<Tr*>(g.c);
    Tr* target = C;
    int32_t ldTarget = g.ldc;
    const bool direct = ctrl->beta == 0.0f;
    const int32_t ldT = resultLeading(g.N);
    // The result buffer, working space and pretransposed B in the unit's host scratch, which
    // only grows: 64-byte aligned result, 4096-aligned working space, 128-aligned B.
    const size_t resultBytes = direct ? 0 : (static_cast<size_t>(g.M) * ldT + 16) * sizeof(Tr);
    const size_t work = gemm->workingSpaceSize();
    const size_t preB = gemm->bNeedsPretranspose() ? gemm->pretransposedBSize() : 0;
    uint8_t* scratch =
        unit->update_scratch(resultBytes + 64 + (work ? work + 4096 : 0) + (preB ? preB + 128 : 0));
    if (!scratch) return false;
    auto alignTo = [](uint8_t* p, uintptr_t a) {
        return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
    };
    uint8_t* cursor = scratch;
    if (!direct) {
        std::memset(cursor, 0, resultBytes + 64);
        target = reinterpret_cast<Tr*>(alignTo(cursor, 64));
        ldTarget = ldT;
        cursor += resultBytes + 64;
    }
    if (work) {
        gemm->setWorkingSpace(alignTo(cursor, 4096));
        cursor += work + 4096;
    }
    const To* B = reinterpret_cast<const To*>(g.b);
    int32_t ldb = g.ldb;
    if (preB) {
        gemm->pretransposeB(alignTo(cursor, 128), B, g.ldb, 0);
        if (gemm->bIsPretransposed()) {
            B = nullptr;
            ldb = 0;
        }
    }
    gemm->setArrays(reinterpret_cast<const To*>(g.a), g.lda, B, ldb, target, ldTarget);
    gemm->execute();
    const kvcarotene::Size2D size{static_cast<size_t>(g.N), static_cast<size_t>(g.M)};
    const ptrdiff_t cs = static_cast<ptrdiff_t>(g.ldc) * sizeof(Tr);
    const ptrdiff_t ts = static_cast<ptrdiff_t>(ldTarget) * sizeof(Tr);
    if (ctrl->alpha == 1.0f && ctrl->beta == 0.0f) return true;
    if (ctrl->alpha == 1.0f && ctrl->beta == 1.0f) {
        kvcarotene::add(size, target, ts, C, cs, C, cs);
        return true;
    }
    kvcarotene::addWeighted(size, target, ts, C, cs, C, cs, ctrl->alpha, ctrl->beta, 0.0f);
    return true;
}

}  // namespace

int MatrixMultiply_arm(IAlgUtils* self, zvop_matrix_t* matA, uint32_t numA, zvop_matrix_t* matB,
                       uint32_t numB, zvop_matrix_t* matC,
                       const zvivs_alg_utils_matrix_multiply_param_tag* ctrl) {
    AlgUtilsACCUnit* unit = kvunits::unitOf(self);
    const uint32_t n = numA > numB ? numA : numB;
    // Growing lists: a call may carry any number of results, and every one is computed.
    std::vector<zvop_matrix_t> deferA, deferB, deferC;
    for (uint32_t i = 0; i < n; ++i) {
        zvop_matrix_t A = matA[numA >= numB ? i : 0];
        zvop_matrix_t B = matB[numA <= numB ? i : 0];
        zvop_matrix_t C = matC[i];
        Geometry g{};
        int32_t start = 0, length = 0;
        ZVOP_Matrix_GetActiveRange(A, ctrl->transA ? 1 : 0, &start, &length);
        g.typeA = ZVOP_Matrix_Type(A);
        g.K = ctrl->transA ? ZVOP_Matrix_Rows(A) : ZVOP_Matrix_Cols(A);
        g.a = static_cast<const uint8_t*>(ctrl->transA ? ZVOP_Matrix_Ptr(A, 0, start)
                                                       : ZVOP_Matrix_Ptr(A, start, 0));
        const int32_t ea = ZVOP_Matrix_ElementSize(A);
        g.lda = ea > 0 ? ZVOP_Matrix_Step(A) / ea : 0;
        ZVOP_Matrix_Read(A);
        g.typeB = ZVOP_Matrix_Type(B);
        g.b = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(B, 0, 0));
        const int32_t eb = ZVOP_Matrix_ElementSize(B);
        g.ldb = eb > 0 ? ZVOP_Matrix_Step(B) / eb : 0;
        ZVOP_Matrix_Read(B);
        g.N = ZVOP_Matrix_Cols(C);
        g.typeC = ZVOP_Matrix_Type(C);
        int32_t cstart = 0;
        ZVOP_Matrix_GetActiveRange(C, 0, &cstart, &g.M);
        g.c = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(C, cstart, 0));
        const int32_t ec = ZVOP_Matrix_ElementSize(C);
        g.ldc = ec > 0 ? ZVOP_Matrix_Step(C) / ec : 0;
        ZVOP_Matrix_ReadWrite(C);
        bool done = false;
        if (g.a && g.b && g.c) {
            if (g.typeA == ZVOP_MATRIX_32F && g.typeB == ZVOP_MATRIX_32F &&
                g.typeC == ZVOP_MATRIX_32F)
                done = product<float, float>(g, ctrl, unit);
            else if (g.typeA == ZVOP_MATRIX_8S && g.typeB == ZVOP_MATRIX_8S &&
                     g.typeC == ZVOP_MATRIX_32S)
                done = product<int8_t, int32_t>(g, ctrl, unit);
        }
        if (!done) {
            deferA.push_back(A);
            deferB.push_back(B);
            deferC.push_back(C);
        }
    }
    if (deferA.empty()) return 0;
    const auto deferred = static_cast<uint32_t>(deferA.size());
    return kvunits::portableOps().MatrixMultiply(self, deferA.data(), deferred, deferB.data(),
                                                 deferred, deferC.data(), ctrl);
}
