// The general matrix-multiply seam of the NEON unit's matrix multiply: the operations it uses of a
// GEMM object (create from the arguments, working space, B pretransposition, arrays, work window,
// execute). Arm's compute library is not on this machine; the object here runs Eigen on the
// calling thread: float products, and signed 8-bit products summed exactly in integers (wrapping
// to 32 bits as the library's accumulators do).
#ifndef KV_PLUGIN_UNITS_GEMM_SEAM_H
#define KV_PLUGIN_UNITS_GEMM_SEAM_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kvunits {

struct GemmArgs {
    int32_t M = 0;
    int32_t N = 0;
    int32_t K = 0;
    int32_t batches = 1;
    int32_t multis = 1;
    bool transA = false;
    bool transB = false;
    int32_t maxThreads = 1;
    bool pretransposeHint = false;
};

// Operand element To (float or int8_t), result Tr (float or int32_t).
template <typename To, typename Tr>
class Gemm {
public:
    // Null when no implementation serves these arguments.
    static std::unique_ptr<Gemm> create(const GemmArgs& args);

    size_t workingSpaceSize() const { return 0; }
    void setWorkingSpace(void*) {}
    bool bNeedsPretranspose() const { return false; }
    size_t pretransposedBSize() const { return 0; }
    void pretransposeB(void*, const To*, int32_t, int32_t) {}
    bool bIsPretransposed() const { return false; }
    void setArrays(const To* A, int32_t lda, const To* B, int32_t ldb, Tr* C, int32_t ldc);
    // The whole work window on the calling thread.
    void execute();

private:
    explicit Gemm(const GemmArgs& args) : m_args(args) {}
    GemmArgs m_args;
    const To* m_A = nullptr;
    const To* m_B = nullptr;
    Tr* m_C = nullptr;
    int32_t m_lda = 0, m_ldb = 0, m_ldc = 0;
};

}  // namespace kvunits

#endif
