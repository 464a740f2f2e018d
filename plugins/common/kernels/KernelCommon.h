// What the portable kernels share: their error lines, the unit behind the framework's object, its
// work memory, and a plain view of a 2-D matrix.
#ifndef KV_PLUGIN_KERNELS_KERNEL_COMMON_H
#define KV_PLUGIN_KERNELS_KERNEL_COMMON_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/AlgUtilsOps.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_matrix.h"

// Row loops built once for the processor's wider vectors too, picked when the library loads: the
// same operations, so the same results. Not under ThreadSanitizer: the resolvers run while the
// library is relocated, before its runtime is up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(KV_KERNELS_NO_CLONES) && !defined(__SANITIZE_THREAD__)
#define KV_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KV_ROW_CLONES
#endif

// Error and warning lines of the kernels under "AlgBaseFunc", named by the kernel's function.
#define KERN_LOGE(fn, ...) ALG_LOG_AT_FN(1, "Error", fn, __VA_ARGS__)
#define KERN_LOGW(fn, ...) ALG_LOG_AT_FN(2, "Warning", fn, __VA_ARGS__)

namespace kvkern {

inline AlgUtilsACCUnit* unitOf(IAlgUtils* self) {
    return static_cast<AlgUtilsACCUnit*>(self);
}

// Memory of one call, freed when the call returns on any path: kernels whose scratch grows with
// the picture give it back at once rather than keep the largest picture's worth in the unit.
class CallBlock {
public:
    CallBlock() = default;
    CallBlock(const CallBlock&) = delete;
    CallBlock& operator=(const CallBlock&) = delete;
    ~CallBlock() { delete[] m_data; }
    // At least `bytes` (16-byte aligned), the old contents dropped; null when memory runs out.
    uint8_t* reset(size_t bytes) {
        delete[] m_data;
        m_data = new (std::nothrow) uint8_t[bytes ? bytes : 1];
        m_size = m_data ? bytes : 0;
        return m_data;
    }
    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

// The unit's work buffer, at least `bytes` long, handed over for CPU use; null when it cannot grow.
inline void* workArea(AlgUtilsACCUnit* unit, uint64_t bytes) {
    zvop_buffer_t b = unit->update_zvop_buffer(bytes);
    if (!b) return nullptr;
    ZVOP_Buffer_Discard(b);
    ZVOP_Buffer_ReadWrite(b);
    return ZVOP_Buffer_Ptr(b);
}

// A 2-D matrix seen from element (0, 0): rows, columns, step in elements.
struct Plane {
    uint8_t* data = nullptr;
    int rows = 0;
    int cols = 0;
    ptrdiff_t step = 0;  // elements
    int type = 0;
    int esize = 0;

    template <typename T>
    T* row(int y) const {
        return reinterpret_cast<T*>(data) + static_cast<ptrdiff_t>(y) * step;
    }
};

// Geometry of a matrix (the CPU view is handed over by the caller first).
inline Plane planeOf(zvop_matrix_t m) {
    Plane p;
    p.type = ZVOP_Matrix_Type(m);
    p.esize = ZVOP_Matrix_ElementSize(m);
    p.rows = ZVOP_Matrix_Rows(m);
    p.cols = ZVOP_Matrix_Cols(m);
    const int step = ZVOP_Matrix_Step(m);
    p.step = p.esize > 0 ? step / p.esize : 0;
    p.data = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, 0, 0));
    return p;
}

}  // namespace kvkern

#endif
