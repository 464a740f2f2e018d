/*
 * Multiplies two row-major matrices with Eigen, directly on the caller's memory. A caller obtains
 * an object from create, hands over the arrays and then executes; only pointers are kept in
 * between, so the arrays must outlive the execute call. Float products go straight into C, while
 * 8-bit ones pass through 64-bit copies. C is overwritten, not added to.
 */
#include "plugins/common/units/src/arm/GemmSeam.h"

#include <Eigen/Core>
#include <new>

namespace kvunits {

namespace {

template <typename T>
using RowMajor = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
template <typename T>
using ConstMap = Eigen::Map<const RowMajor<T>, 0, Eigen::OuterStride<>>;
template <typename T>
using Map = Eigen::Map<RowMajor<T>, 0, Eigen::OuterStride<>>;

}  // namespace

template <typename To, typename Tr>
std::unique_ptr<Gemm<To, Tr>> Gemm<To, Tr>::create(const GemmArgs& args) {
    // Empty sizes and batched work yield null, as does a failed allocation below, so callers have
    // one result to test.
    if (args.M <= 0 || args.N <= 0 || args.K <= 0 || args.batches != 1 || args.multis != 1)
        return nullptr;
    return std::unique_ptr<Gemm>(new (std::nothrow) Gemm(args));
}

template <typename To, typename Tr>
void Gemm<To, Tr>::setArrays(const To* A, int32_t lda, const To* B, int32_t ldb, Tr* C,
                             int32_t ldc) {
    m_A = A;
    m_B = B;
    m_C = C;
    m_lda = lda;
    m_ldb = ldb;
    m_ldc = ldc;
}

template <typename To, typename Tr>
void Gemm<To, Tr>::execute() {
    const GemmArgs& g = m_args;
    // op(A) is M x K, op(B) is K x N, both row-major with their leading dimensions.
    const ConstMap<To> a(m_A, g.transA ? g.K : g.M, g.transA ? g.M : g.K,
                         Eigen::OuterStride<>(m_lda));
    // With transB the stored B is N x K and is transposed in the product. Leading dimensions count
    // elements, not bytes.
    const ConstMap<To> b(m_B, g.transB ? g.N : g.K, g.transB ? g.K : g.N,
                         Eigen::OuterStride<>(m_ldb));
    Map<Tr> c(m_C, g.M, g.N, Eigen::OuterStride<>(m_ldc));
    if constexpr (std::is_same_v<To, float>) {
        // noalias writes without a temporary, so C must not overlap A or B.
        if (!g.transA && !g.transB)
            c.noalias() = a * b;
        else if (g.transA && !g.transB)
            c.noalias() = a.transpose() * b;
        else if (!g.transA)
            c.noalias() = a * b.transpose();
        else
            c.noalias() = a.transpose() * b.transpose();
    } else {
        // Exact integer sums (64-bit), then the accumulator's 32 bits.
        const RowMajor<int64_t> wa = g.transA
                                         ? RowMajor<int64_t>(a.transpose().template cast<int64_t>())
                                         : RowMajor<int64_t>(a.template cast<int64_t>());
        const RowMajor<int64_t> wb = g.transB
                                         ? RowMajor<int64_t>(b.transpose().template cast<int64_t>())
                                         : RowMajor<int64_t>(b.template cast<int64_t>());
        // Widening comes first because Eigen would otherwise sum in int8_t.
        const RowMajor<int64_t> p = wa * wb;
        // Keeps the low 32 bits: 131072 products of -128 * -128 sum to 2^31, stored as -2^31.
        for (int32_t r = 0; r < g.M; ++r)
            for (int32_t col = 0; col < g.N; ++col)
                c(r, col) = static_cast<int32_t>(static_cast<uint32_t>(p(r, col)));
    }
}

// The member templates are defined here, so other element pairs need their own instantiation.
template class Gemm<float, float>;
template class Gemm<int8_t, int32_t>;

}  // namespace kvunits
