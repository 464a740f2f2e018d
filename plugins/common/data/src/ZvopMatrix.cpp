/*
 * Implements the C matrix API: a handle points to a SyncMatrix, which holds the layout (sizes,
 * byte steps, active range), while its SyncBuffer holds the memory. The creating calls check their
 * arguments, work out steps, capacity and span, then attach a buffer and register the handle.
 * Later calls resolve the handle through syncMatrixOf before touching the object. Changing the
 * active range recomputes the byte window passed to the buffer, and the handover calls forward to
 * that buffer. Re-creation keeps the handle and replaces its layout; destruction unregisters it
 * and deletes both objects.
 */
#include <cstring>
#include <new>

#include "plugins/common/data/HandleRegistry.h"
#include "plugins/common/data/SyncMatrix.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// Bytes per channel, indexed by the base part of a type. A zero entry makes element_size return 0,
// which the creating functions reject.
const int kBaseBytes[16] = {1, 1, 2, 2, 4, 4, 8, 2, 0, 0, 0, 0, 0, 0, 0, 0};
// Flag bits 0x01 and 0x02 may each be set alone or both be clear, but not set together.
const uint32_t kValidMask = 0x03u;

// Fills steps (given or dense) and checks their layout; 0 or -2 with the failed condition logged.
int prepareSteps(const char* fn, int ndims, const int32_t* sizes, const int32_t* given,
                 uint32_t type, int32_t* out) {
    int es = SyncMatrix::element_size(type);
    // Without given steps the layout is packed with the last dimension innermost: sizes {2, 3, 4}
    // with 4-byte elements give steps {48, 16, 4}.
    if (!given) {
        int64_t s = es;
        for (int k = ndims - 1; k >= 0; --k) {
            out[k] = static_cast<int32_t>(s);
            s *= sizes[k];
        }
        return 0;
    }
    std::memcpy(out, given, sizeof(int32_t) * ndims);
    // Strictly falling steps mean the dimensions are already stored in index order, so no sorting
    // is needed. One dimension counts as falling.
    bool decreasing = true;
    for (int k = 0; k + 1 < ndims; ++k) decreasing = decreasing && given[k + 1] < given[k];
    if (decreasing) {
        ALG_CHECK_TEXT(out[ndims - 1] >= es, "steps[ndims - 1] >= SyncMatrix::element_size(type)");
        // A step must cover the whole extent of the next inner dimension, or elements would
        // overlap. Larger steps are accepted and leave padding.
        for (int d = ndims - 2; d >= 0; --d)
            ALG_CHECK_TEXT(
                static_cast<int64_t>(out[d]) >= static_cast<int64_t>(out[d + 1]) * sizes[d + 1],
                "steps[d] >= steps[d + 1] * sizes[d + 1]");
        return 0;
    }
    // Lists dimensions from largest to smallest step. The array has max_dim slots, so callers
    // check ndims before calling.
    int order[SyncMatrix::max_dim];
    for (int k = 0; k < ndims; ++k) order[k] = k;
    for (int pass = 0; pass < ndims; ++pass) {
        for (int j = 0; j + 1 < ndims; ++j) {
            int a = order[j], b = order[j + 1];
            // On equal steps a dimension of size 1 must end up further in, since it adds no
            // extent. Sizes {1, 8} with steps {4, 4} and 4-byte elements sort to order {1, 0} and
            // pass, because 4 >= 4 * 1; order {0, 1} would fail with 4 >= 4 * 8. Two equal steps
            // with sizes above 1 keep swapping, but the fixed number of passes ends the loop and
            // the check below rejects them.
            if (out[a] < out[b] || (out[a] == out[b] && sizes[b] != 1)) {
                order[j] = b;
                order[j + 1] = a;
            }
        }
    }
    // The smallest step must hold one element. As the element size is positive, this and the next
    // loop also rule out zero and negative steps.
    ALG_CHECK_TEXT(out[order[ndims - 1]] >= es,
                   "steps[storage_order[ndims - 1]] >= SyncMatrix::element_size(type)");
    for (int d = 0; d + 1 < ndims; ++d) {
        int d1 = order[d + 1];
        ALG_CHECK_TEXT(
            static_cast<int64_t>(out[order[d]]) >= static_cast<int64_t>(out[d1]) * sizes[d1],
            "steps[storage_order[d]] >= steps[d1] * sizes[d1]");
    }
    (void)fn;
    return 0;
}

// Writes the layout and resets the active range to the full matrix, but leaves the buffer alone,
// so it also works on a scratch object. Sizes must be at least 1 because the span uses sizes[k] -
// 1. Sizes {3, 5} with steps {8, 1} and 1-byte elements give capacity 24 and span 21.
void fillShape(SyncMatrix* m, int ndims, const int32_t* sizes, const int32_t* steps, uint32_t type,
               uint64_t* capacity, uint64_t* span) {
    m->ndims = ndims;
    m->type = type;
    m->elem_size = SyncMatrix::element_size(type);
    // Runs over all max_dim slots so that re-creating with fewer dimensions leaves no old values
    // behind.
    for (int k = 0; k < SyncMatrix::max_dim; ++k) {
        bool in = k < ndims;
        m->sizes[k] = in ? sizes[k] : 0;
        m->steps[k] = in ? steps[k] : 0;
        m->starts[k] = 0;
        m->lengths[k] = m->sizes[k];
    }
    if (ndims == 2) {
        m->rows = sizes[0];
        m->cols = sizes[1];
        // A single row step describes the layout only if the elements within a row are adjacent;
        // otherwise step is -1 and callers need the per-dimension steps.
        m->step = steps[1] == m->elem_size ? steps[0] : -1;
    } else {
        m->rows = m->cols = m->step = -1;
    }
    uint64_t cap = 0, sp = static_cast<uint64_t>(m->elem_size);
    for (int k = 0; k < ndims; ++k) {
        uint64_t c = static_cast<uint64_t>(sizes[k]) * static_cast<uint64_t>(steps[k]);
        // In a checked layout the dimension with the outermost storage position has the largest
        // product, whatever its index, so the maximum covers permuted orders too.
        if (c > cap) cap = c;
        // Adds the distance to the last element; together with the initial element size this ends
        // just past its final byte, without trailing padding.
        sp += static_cast<uint64_t>(sizes[k] - 1) * static_cast<uint64_t>(steps[k]);
    }
    *capacity = cap;
    *span = sp;
}

// Unregistering comes first so that the handle stops resolving before its memory goes away. The
// matrix owns its buffer, so a pointer from ZVOP_Matrix_GetBuffer dies here as well.
void destroyMatrix(SyncMatrix* m) {
    kvdata::unregisterHandle(m);
    m->magic = SyncMatrix::kDeadMagic;
    delete m->m_sync_buffer;
    m->m_sync_buffer = nullptr;
    delete m;
}

}  // namespace

// Multiplies bytes per channel by the channel count: a base entry of 4 with 3 channels gives 12.
int SyncMatrix::element_size(uint32_t type) {
    return kBaseBytes[ZVOP_MATRIX_TYPE_BASE(type)] * ZVOP_MATRIX_TYPE_CHANNEL(type);
}

// Turns the per-dimension ranges into one contiguous byte window, which includes any gaps between
// rows. With sizes {3, 5}, steps {8, 1}, 1-byte elements and rows 1 to 2 active, start is 8 and
// length is 1 + 8 + 4 = 13.
void SyncMatrix::update_window() {
    uint64_t start = 0;
    bool empty = false;
    uint64_t length = static_cast<uint64_t>(elem_size);
    for (int k = 0; k < ndims; ++k) {
        start += static_cast<uint64_t>(starts[k]) * static_cast<uint64_t>(steps[k]);
        // A zero length must skip the sum, as lengths[k] - 1 would wrap to a huge unsigned value.
        // One empty dimension makes the whole window empty.
        if (lengths[k] == 0)
            empty = true;
        else
            length += static_cast<uint64_t>(lengths[k] - 1) * static_cast<uint64_t>(steps[k]);
    }
    m_sync_buffer->set_window(start, empty ? 0 : length);
}

// The registry is asked before the pointer is dereferenced, so a handle it does not know is turned
// down without reading its memory. The magic value is a second test on the object itself.
SyncMatrix* syncMatrixOf(void* handle) {
    if (!kvdata::isLiveHandle(handle, kvdata::HandleKind::Matrix)) return nullptr;
    auto* m = static_cast<SyncMatrix*>(handle);
    return m->magic == SyncMatrix::kMagic ? m : nullptr;
}

// Declares the local m that the rest of the function uses, so it can appear only once per scope. A
// null handle and an unknown one fail with different texts.
#define MATRIX_CHECK(h)                            \
    ALG_CHECK_TEXT((h) != NULL, "matrix != NULL"); \
    SyncMatrix* m = syncMatrixOf(h);               \
    ALG_CHECK_TEXT(m != NULL, "ZVOP_Matrix_Is_Valid(matrix) != 0")

extern "C" {

int ZVOP_Matrix_Is_Valid(zvop_matrix_t matrix) {
    return syncMatrixOf(matrix) ? 1 : 0;
}

// Creates a two-dimensional matrix whose step is the row distance in bytes; 0 asks for packed
// rows. The output is cleared before the other checks, so a failed call leaves a null handle.
int ZVOP_Matrix_Create(zvop_matrix_t* matrix, int32_t rows, int32_t cols, int32_t step,
                       uint32_t type, void* ptr, void* ptr_HW, uint32_t flags) {
    ALG_CHECK(matrix != NULL);
    *matrix = nullptr;
    ALG_CHECK(rows > 0);
    ALG_CHECK(cols > 0);
    ALG_CHECK(SyncMatrix::element_size(type) > 0);
    int es = SyncMatrix::element_size(type);
    // The product is formed in 64 bits so that a large cols cannot overflow it and slip past the
    // comparison.
    ALG_CHECK_TEXT(step == 0 || static_cast<int64_t>(step) >= static_cast<int64_t>(cols) * es,
                   "step == 0 || step >= cols * SyncMatrix::element_size(type)");
    ALG_CHECK_TEXT((flags & kValidMask) != kValidMask, "(flag & mask) != mask");
    // Flag 0x20 lifts the demand for a pointer that 0x01 or 0x02 otherwise makes.
    if ((flags & 0x01u) && !(flags & 0x20u)) ALG_CHECK(ptr != NULL);
    if ((flags & 0x02u) && !(flags & 0x20u)) ALG_CHECK(ptr_HW != NULL);
    if (step == 0) step = cols * es;
    int32_t sizes[2] = {rows, cols};
    int32_t steps[2] = {step, es};
    // The nothrow form turns a failed allocation of the matrix object into an error code for C
    // callers.
    auto* m = new (std::nothrow) SyncMatrix();
    if (!m) return ZVOP_EFAIL;
    uint64_t cap, span;
    fillShape(m, 2, sizes, steps, type, &cap, &span);
    // Whole rows including padding: 3 rows with step 16 and 10 one-byte columns give capacity 48,
    // while the span ends at 42.
    cap = static_cast<uint64_t>(step) * static_cast<uint64_t>(rows);
    m->m_sync_buffer = create_sync_buffer(cap, ptr, ptr_HW, flags);
    m->m_sync_buffer->set_window(0, span);
    m->m_sync_buffer->owner = m;
    // Until it is registered, syncMatrixOf rejects the handle, so this follows once layout and
    // buffer are complete.
    kvdata::registerHandle(m, kvdata::HandleKind::Matrix);
    *matrix = m;
    return 0;
}

// General form for up to max_dim dimensions. Null steps select the packed layout; given steps may
// follow any storage order that prepareSteps accepts.
int ZVOP_Matrix_Create2(zvop_matrix_t* matrix, int32_t ndims, const int32_t* sizes,
                        const int32_t* steps, uint32_t type, void* ptr, void* ptr_HW,
                        uint32_t flags) {
    ALG_CHECK(matrix != NULL);
    *matrix = nullptr;
    ALG_CHECK(sizes != NULL);
    ALG_CHECK(ndims > 0);
    for (int i = 0; i < ndims; ++i) ALG_CHECK_TEXT(sizes[i] > 0, "sizes[i] > 0");
    ALG_CHECK(SyncMatrix::element_size(type) > 0);
    ALG_CHECK_TEXT((flags & kValidMask) != kValidMask, "(flag & mask) != mask");
    // Protects the max_dim-sized step arrays that are filled next.
    ALG_CHECK(1 <= ndims && ndims <= SyncMatrix::max_dim);
    if ((flags & 0x01u) && !(flags & 0x20u)) ALG_CHECK(ptr != NULL);
    if ((flags & 0x02u) && !(flags & 0x20u)) ALG_CHECK(ptr_HW != NULL);
    int32_t st[SyncMatrix::max_dim];
    int rc = prepareSteps(__func__, ndims, sizes, steps, type, st);
    if (rc != 0) return rc;
    auto* m = new (std::nothrow) SyncMatrix();
    if (!m) return ZVOP_EFAIL;
    uint64_t cap, span;
    fillShape(m, ndims, sizes, st, type, &cap, &span);
    m->m_sync_buffer = create_sync_buffer(cap, ptr, ptr_HW, flags);
    m->m_sync_buffer->set_window(0, span);
    m->m_sync_buffer->owner = m;
    kvdata::registerHandle(m, kvdata::HandleKind::Matrix);
    *matrix = m;
    return 0;
}

// Gives an existing matrix a new shape and type under the same handle. The active range returns to
// the full matrix.
int ZVOP_Matrix_ReCreate2(zvop_matrix_t matrix, int32_t ndims, const int32_t* sizes,
                          const int32_t* steps, uint32_t type, void* ptr, void* ptr_HW) {
    MATRIX_CHECK(matrix);
    ALG_CHECK(sizes != NULL);
    ALG_CHECK(ndims > 0);
    for (int i = 0; i < ndims; ++i) ALG_CHECK_TEXT(sizes[i] > 0, "sizes[i] > 0");
    ALG_CHECK(SyncMatrix::element_size(type) > 0);
    ALG_CHECK(1 <= ndims && ndims <= SyncMatrix::max_dim);
    int32_t st[SyncMatrix::max_dim];
    int rc = prepareSteps(__func__, ndims, sizes, steps, type, st);
    if (rc != 0) return rc;
    // Capacity and span are measured on a scratch object, so if re_create fails, the matrix still
    // has its old shape and active range.
    SyncMatrix shape;
    uint64_t cap, span;
    fillShape(&shape, ndims, sizes, st, type, &cap, &span);
    rc = m->m_sync_buffer->re_create(cap, ptr, ptr_HW);
    if (rc != 0) {
        ALG_LOGE("m_sync_buffer->re_create failed with ret = %d\n", rc);
        return rc;
    }
    uint64_t c2, s2;
    // Repeats the fill with the same inputs, now on the real matrix; c2 and s2 equal cap and span
    // and are not needed.
    fillShape(m, ndims, sizes, st, type, &c2, &s2);
    m->m_sync_buffer->set_window(0, span);
    return 0;
}

// The caller must initialise *matrix: null creates, anything else re-creates. In the second case
// flags is ignored, and an invalid handle yields an error instead of a new matrix.
int ZVOP_Matrix_SmartCreate2(zvop_matrix_t* matrix, int32_t ndims, const int32_t* sizes,
                             const int32_t* steps, uint32_t type, void* ptr, void* ptr_HW,
                             uint32_t flags) {
    ALG_CHECK(matrix != NULL);
    if (*matrix == nullptr)
        return ZVOP_Matrix_Create2(matrix, ndims, sizes, steps, type, ptr, ptr_HW, flags);
    return ZVOP_Matrix_ReCreate2(*matrix, ndims, sizes, steps, type, ptr, ptr_HW);
}

// The handle comes by value, so the caller's variable keeps the old pointer. Set it to null before
// passing it to ZVOP_Matrix_SmartCreate2, which would otherwise try to re-create it.
int ZVOP_Matrix_Destroy(zvop_matrix_t matrix) {
    MATRIX_CHECK(matrix);
    destroyMatrix(m);
    return 0;
}

// The buffer is borrowed; the matrix still owns and deletes it.
zvop_buffer_t ZVOP_Matrix_GetBuffer(zvop_matrix_t matrix) {
    SyncMatrix* m = syncMatrixOf(matrix);
    return m ? m->m_sync_buffer : nullptr;
}

int ZVOP_Matrix_AddMemHandle(zvop_matrix_t matrix, void* mem_handle) {
    MATRIX_CHECK(matrix);
    ALG_CHECK(mem_handle != NULL);
    // Adding the same handle again succeeds, but a different one is refused while one is set.
    if (m->m_sync_buffer->mem_handle && m->m_sync_buffer->mem_handle != mem_handle)
        return ZVOP_EFAIL;
    m->m_sync_buffer->mem_handle = mem_handle;
    return 0;
}

int ZVOP_Matrix_Type(zvop_matrix_t matrix) {
    MATRIX_CHECK(matrix);
    return static_cast<int>(m->type);
}

int ZVOP_Matrix_ElementSize(zvop_matrix_t matrix) {
    MATRIX_CHECK(matrix);
    return m->elem_size;
}

int ZVOP_Matrix_Rows(zvop_matrix_t matrix) {
    MATRIX_CHECK(matrix);
    return m->rows;
}

int ZVOP_Matrix_Cols(zvop_matrix_t matrix) {
    MATRIX_CHECK(matrix);
    return m->cols;
}

// Yields -1 for a valid matrix that is not two-dimensional or has gaps between the elements of a
// row.
int ZVOP_Matrix_Step(zvop_matrix_t matrix) {
    MATRIX_CHECK(matrix);
    return m->step;
}

int ZVOP_Matrix_Ndims(zvop_matrix_t matrix) {
    MATRIX_CHECK(matrix);
    return m->ndims;
}

int ZVOP_Matrix_Size(zvop_matrix_t matrix, int32_t i) {
    MATRIX_CHECK(matrix);
    return (i >= 0 && i < m->ndims) ? m->sizes[i] : -1;
}

int ZVOP_Matrix_Stepi(zvop_matrix_t matrix, int32_t i) {
    MATRIX_CHECK(matrix);
    return (i >= 0 && i < m->ndims) ? m->steps[i] : -1;
}

// Points into the matrix itself, so the contents change on re-creation and the pointer ends with
// the matrix. Entries from ndims onward are 0.
const int32_t* ZVOP_Matrix_Sizes(zvop_matrix_t matrix) {
    SyncMatrix* m = syncMatrixOf(matrix);
    return m ? m->sizes : nullptr;
}

const int32_t* ZVOP_Matrix_Steps(zvop_matrix_t matrix) {
    SyncMatrix* m = syncMatrixOf(matrix);
    return m ? m->steps : nullptr;
}

// Re-creation through fillShape leaves both values as they were.
int ZVOP_Matrix_GetScaleAndBias(zvop_matrix_t matrix, float* scale, float* bias) {
    MATRIX_CHECK(matrix);
    ALG_CHECK(scale != NULL && bias != NULL);
    *scale = m->scale;
    *bias = m->bias;
    return 0;
}

int ZVOP_Matrix_TypeElementSize(uint32_t type) {
    return SyncMatrix::element_size(type);
}

// Only looks at the current pointer, whereas ZVOP_Matrix_Ptr asks the buffer to allocate.
int ZVOP_Matrix_Has_Ptr(zvop_matrix_t matrix) {
    SyncMatrix* m = syncMatrixOf(matrix);
    return (m && m->m_sync_buffer->m_ptr) ? 1 : 0;
}

int ZVOP_Matrix_Has_Ptr_HW(zvop_matrix_t matrix) {
    SyncMatrix* m = syncMatrixOf(matrix);
    return (m && m->m_sync_buffer->m_ptr_hw) ? 1 : 0;
}

// Narrows one dimension and keeps the ranges of the others. A length of 0 is allowed and empties
// the window, but start must still lie inside the dimension.
int ZVOP_Matrix_SetActiveRange(zvop_matrix_t matrix, int32_t index, int32_t start, int32_t length) {
    MATRIX_CHECK(matrix);
    ALG_CHECK_TEXT(0 <= index && index < m->ndim(),
                   "0 <= index && index < ((SyncMatrix *)matrix)->ndim()");
    int32_t dim_size = m->sizes[index];
    ALG_CHECK_TEXT(start < dim_size && start >= 0, "start < dim_size");
    ALG_CHECK(0 <= length && length <= dim_size);
    // With size 10, start 8 and length 3 reach 11 and are rejected. The 64-bit sum cannot wrap.
    ALG_CHECK_TEXT(static_cast<int64_t>(start) + length <= dim_size,
                   "start + length >= start && start + length <= dim_size");
    m->starts[index] = start;
    m->lengths[index] = length;
    // Must follow both assignments, since the window is computed from the stored ranges.
    m->update_window();
    return 0;
}

int ZVOP_Matrix_GetActiveRange(zvop_matrix_t matrix, int32_t index, int32_t* start,
                               int32_t* length) {
    MATRIX_CHECK(matrix);
    ALG_CHECK_TEXT(0 <= index && index < m->ndim(),
                   "0 <= index && index < ((SyncMatrix *)matrix)->ndim()");
    ALG_CHECK(start != NULL && length != NULL);
    *start = m->starts[index];
    *length = m->lengths[index];
    return 0;
}

// Returns 1 as soon as one matrix has a range smaller than its full size. Invalid handles are
// skipped, and a null array counts as having none.
int ZVOP_Matrix_HasSubRange(const zvop_matrix_t* matrices, int32_t count) {
    if (!matrices) return 0;
    for (int32_t i = 0; i < count; ++i) {
        SyncMatrix* m = syncMatrixOf(matrices[i]);
        if (!m) continue;
        for (int k = 0; k < m->ndims; ++k)
            if (m->starts[k] != 0 || m->lengths[k] != m->sizes[k]) return 1;
    }
    return 0;
}

// A null index means the first element. Indices are checked against the full sizes, not the active
// range, and no read or write handover takes place here.
static void* elementAt(SyncMatrix* m, const int32_t* index, bool hw) {
    int64_t off = 0;
    if (index) {
        for (int k = 0; k < m->ndims; ++k) {
            if (index[k] < 0 || index[k] >= m->sizes[k]) return nullptr;
            off += static_cast<int64_t>(index[k]) * m->steps[k];
        }
    }
    SyncBuffer* b = m->m_sync_buffer;
    if (hw) {
        // Asks the buffer for memory before the pointer is read; if there is still none, the
        // result is null instead of a bare offset.
        b->alloc_ptr_hw();
        return b->m_ptr_hw ? reinterpret_cast<uint8_t*>(b->m_ptr_hw) + off : nullptr;
    }
    b->alloc_ptr();
    return b->m_ptr ? static_cast<uint8_t*>(b->m_ptr) + off : nullptr;
}

static void* element2d(zvop_matrix_t matrix, int32_t row, int32_t col, bool hw) {
    SyncMatrix* m = syncMatrixOf(matrix);
    if (!m || m->ndims != 2 || row < 0 || row >= m->rows || col < 0 || col >= m->cols)
        return nullptr;
    int32_t idx[2] = {row, col};
    return elementAt(m, idx, hw);
}

void* ZVOP_Matrix_Ptr(zvop_matrix_t matrix, int32_t row, int32_t col) {
    return element2d(matrix, row, col, false);
}

void* ZVOP_Matrix_Ptr_HW(zvop_matrix_t matrix, int32_t row, int32_t col) {
    return element2d(matrix, row, col, true);
}

// A non-null index must hold ndims entries.
void* ZVOP_Matrix_Ptr2(zvop_matrix_t matrix, const int32_t* index) {
    SyncMatrix* m = syncMatrixOf(matrix);
    return m ? elementAt(m, index, false) : nullptr;
}

void* ZVOP_Matrix_Ptr2_HW(zvop_matrix_t matrix, const int32_t* index) {
    SyncMatrix* m = syncMatrixOf(matrix);
    return m ? elementAt(m, index, true) : nullptr;
}

// Passes the buffer operation's result straight back to the caller.
#define MATRIX_HANDOVER(name, op)      \
    int name(zvop_matrix_t matrix) {   \
        MATRIX_CHECK(matrix);          \
        return m->m_sync_buffer->op(); \
    }

MATRIX_HANDOVER(ZVOP_Matrix_Discard, discard)
MATRIX_HANDOVER(ZVOP_Matrix_Read, read)
MATRIX_HANDOVER(ZVOP_Matrix_Write, write)
MATRIX_HANDOVER(ZVOP_Matrix_ReadWrite, read_write)
MATRIX_HANDOVER(ZVOP_Matrix_Read_HW, read_hw)
MATRIX_HANDOVER(ZVOP_Matrix_Write_HW, write_hw)
MATRIX_HANDOVER(ZVOP_Matrix_ReadWrite_HW, read_write_hw)

int ZVOP_Matrix_CalcSteps(int32_t* steps, const int32_t* sizes, const int32_t* storage_order,
                          uint32_t type, int32_t ndims) {
    ALG_CHECK(steps != NULL);
    ALG_CHECK(sizes != NULL);
    ALG_CHECK(storage_order != NULL);
    ALG_CHECK(SyncMatrix::element_size(type) > 0);
    ALG_CHECK(1 <= ndims && ndims <= SyncMatrix::max_dim);
    // One bit per dimension shows that storage_order is a permutation: {0, 0, 1} sets only bits 0
    // and 1, giving 3 where three dimensions need 7.
    uint32_t mask = 0;
    for (int i = 0; i < ndims; ++i) {
        ALG_CHECK_TEXT(sizes[i] > 0, "sizes[i] > 0");
        ALG_CHECK_TEXT(0 <= storage_order[i] && storage_order[i] < ndims,
                       "0 <= storage_order[i] && storage_order[i] < ndims");
        mask |= 1u << storage_order[i];
    }
    ALG_CHECK_TEXT(mask == (1u << ndims) - 1, "mask == (1 << ndims) - 1");
    // The last entry of storage_order is innermost and gets the element size; the loop then works
    // outwards. Sizes {2, 3, 4}, order {0, 2, 1} and 1-byte elements give steps {12, 1, 3}.
    steps[storage_order[ndims - 1]] = SyncMatrix::element_size(type);
    for (int k = ndims - 2; k >= 0; --k)
        steps[storage_order[k]] = steps[storage_order[k + 1]] * sizes[storage_order[k + 1]];
    return 0;
}

// Tells whether steps never grow when the dimensions are walked in the given order. Equal steps
// pass either way round, so a matrix can match several orders. Bad arguments and repeated
// dimensions return 0.
int ZVOP_Matrix_CheckStorageOrder(zvop_matrix_t matrix, const int32_t* storage_order) {
    SyncMatrix* m = syncMatrixOf(matrix);
    if (!m || !storage_order) return 0;
    uint32_t mask = 0;
    for (int i = 0; i < m->ndims; ++i) {
        if (storage_order[i] < 0 || storage_order[i] >= m->ndims) return 0;
        mask |= 1u << storage_order[i];
    }
    if (mask != (1u << m->ndims) - 1) return 0;
    for (int k = 0; k + 1 < m->ndims; ++k)
        if (m->steps[storage_order[k]] < m->steps[storage_order[k + 1]]) return 0;
    return 1;
}

}  // extern "C"

// Internal accessors of the operator library, with their own check texts.
#define SYNC_MATRIX_CHECK(h)                            \
    ALG_CHECK_TEXT((h) != NULL, "sync_matrix != NULL"); \
    SyncMatrix* m = syncMatrixOf(h);                    \
    ALG_CHECK_TEXT(m != NULL, "ZVIVS_ALG_SyncMatrix_Is_Valid(sync_matrix) != 0")

extern "C" {

int ZVIVS_ALG_SyncMatrix_Type(zvop_matrix_t sync_matrix) {
    SYNC_MATRIX_CHECK(sync_matrix);
    return static_cast<int>(m->type);
}

int ZVIVS_ALG_SyncMatrix_ElementSize(zvop_matrix_t sync_matrix) {
    SYNC_MATRIX_CHECK(sync_matrix);
    return m->elem_size;
}

int ZVIVS_ALG_SyncMatrix_Step(zvop_matrix_t sync_matrix) {
    SYNC_MATRIX_CHECK(sync_matrix);
    return m->step;
}

int ZVIVS_ALG_SyncMatrix_Ndims(zvop_matrix_t sync_matrix) {
    SYNC_MATRIX_CHECK(sync_matrix);
    return m->ndims;
}

int ZVIVS_ALG_SyncMatrix_Size(zvop_matrix_t sync_matrix, int32_t i) {
    SYNC_MATRIX_CHECK(sync_matrix);
    return (i >= 0 && i < m->ndims) ? m->sizes[i] : -1;
}

// Needs its own macro because the check texts name sync_matrix; the buffer operations are the same
// ones the ZVOP calls use.
#define SYNC_MATRIX_HANDOVER(name, op)    \
    int name(zvop_matrix_t sync_matrix) { \
        SYNC_MATRIX_CHECK(sync_matrix);   \
        return m->m_sync_buffer->op();    \
    }

SYNC_MATRIX_HANDOVER(ZVIVS_ALG_SyncMatrix_Read, read)
SYNC_MATRIX_HANDOVER(ZVIVS_ALG_SyncMatrix_Write, write)
SYNC_MATRIX_HANDOVER(ZVIVS_ALG_SyncMatrix_Read_HW, read_hw)
SYNC_MATRIX_HANDOVER(ZVIVS_ALG_SyncMatrix_Write_HW, write_hw)

void* ZVIVS_ALG_SyncMatrix_Ptr2(zvop_matrix_t sync_matrix, const int32_t* index) {
    // Skips SYNC_MATRIX_CHECK, so an invalid handle gives null with no check text from here.
    return ZVOP_Matrix_Ptr2(sync_matrix, index);
}

void* ZVIVS_ALG_SyncMatrix_Ptr2_HW(zvop_matrix_t sync_matrix, const int32_t* index) {
    return ZVOP_Matrix_Ptr2_HW(sync_matrix, index);
}

}  // extern "C"
