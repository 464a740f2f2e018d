#include "plugins/common/data/SyncBuffer.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/src/HandleRegistry.h"
#include "plugins/common/data/zvop_buffer.h"

namespace {

SyncBuffer* bufferOf(void* handle) {
    if (!kvdata::isLiveHandle(handle, kvdata::HandleKind::Buffer)) return nullptr;
    auto* b = static_cast<SyncBuffer*>(handle);
    return b->magic == SyncBuffer::kMagic ? b : nullptr;
}

// A matrix's buffer is reachable through the buffer interface but stays owned by its matrix.
bool ownedByMatrix(SyncBuffer* b);

}  // namespace

#define BUFFER_CHECK(h)                            \
    ALG_CHECK_TEXT((h) != NULL, "buffer != NULL"); \
    SyncBuffer* b = bufferOf(h);                   \
    ALG_CHECK_TEXT(b != NULL, "ZVOP_Buffer_Is_Valid(buffer) != 0")

extern "C" {

int ZVOP_Buffer_Is_Valid(zvop_buffer_t buffer) {
    return bufferOf(buffer) ? 1 : 0;
}

int ZVOP_Buffer_Create(zvop_buffer_t* buffer, uint64_t size, void* ptr, void* ptr_HW,
                       uint32_t flags) {
    ALG_CHECK(buffer != NULL);
    *buffer = nullptr;
    ALG_CHECK(size != 0);
    ALG_CHECK_TEXT((flags & 0x03u) != 0x03u, "(flag & mask) != mask");
    if ((flags & 0x01u) && !(flags & 0x20u)) ALG_CHECK(ptr != NULL);
    if ((flags & 0x02u) && !(flags & 0x20u)) ALG_CHECK(ptr_HW != NULL);
    SyncBuffer* b = create_sync_buffer(size, ptr, ptr_HW, flags);
    if (!b) return ZVOP_EFAIL;
    *buffer = b;
    return 0;
}

int ZVOP_Buffer_Destroy(zvop_buffer_t buffer) {
    BUFFER_CHECK(buffer);
    if (ownedByMatrix(b)) {
        ALG_LOGE("buffer %p belongs to a matrix\n", buffer);
        return ZVOP_EFAIL;
    }
    delete b;
    return 0;
}

int ZVOP_Buffer_ReCreate(zvop_buffer_t buffer, uint64_t size, void* ptr, void* ptr_HW) {
    BUFFER_CHECK(buffer);
    return b->re_create(size, ptr, ptr_HW);
}

int ZVOP_Buffer_AddMemHandle(zvop_buffer_t buffer, void* mem_handle) {
    BUFFER_CHECK(buffer);
    if (b->mem_handle && b->mem_handle != mem_handle) return ZVOP_EFAIL;
    b->mem_handle = mem_handle;
    return 0;
}

int ZVOP_Buffer_SetActiveRange(zvop_buffer_t buffer, uint64_t start, uint64_t length) {
    BUFFER_CHECK(buffer);
    uint64_t buffer_size = b->size;
    ALG_CHECK(start < buffer_size);
    ALG_CHECK(length <= buffer_size);
    ALG_CHECK(start + length >= start && start + length <= buffer_size);
    b->set_window(start, length);
    return 0;
}

int ZVOP_Buffer_GetActiveRange(zvop_buffer_t buffer, uint64_t* start, uint64_t* length) {
    BUFFER_CHECK(buffer);
    ALG_CHECK(start != NULL);
    ALG_CHECK(length != NULL);
    *start = b->window_start;
    *length = b->window_length;
    return 0;
}

uint64_t ZVOP_Buffer_Size(zvop_buffer_t buffer) {
    SyncBuffer* b = bufferOf(buffer);
    return b ? b->size : 0;
}

void* ZVOP_Buffer_Ptr(zvop_buffer_t buffer) {
    SyncBuffer* b = bufferOf(buffer);
    if (!b) return nullptr;
    b->alloc_ptr();
    return b->m_ptr;
}

void* ZVOP_Buffer_Ptr_HW(zvop_buffer_t buffer) {
    SyncBuffer* b = bufferOf(buffer);
    if (!b) return nullptr;
    b->alloc_ptr_hw();
    return reinterpret_cast<void*>(b->m_ptr_hw);
}

#define BUFFER_HANDOVER(name, op)    \
    int name(zvop_buffer_t buffer) { \
        BUFFER_CHECK(buffer);        \
        return b->op();              \
    }

BUFFER_HANDOVER(ZVOP_Buffer_Discard, discard)
BUFFER_HANDOVER(ZVOP_Buffer_Read, read)
BUFFER_HANDOVER(ZVOP_Buffer_Write, write)
BUFFER_HANDOVER(ZVOP_Buffer_ReadWrite, read_write)
BUFFER_HANDOVER(ZVOP_Buffer_ReadWrite_HW, read_write_hw)

}  // extern "C"

namespace {
bool ownedByMatrix(SyncBuffer* b) {
    return b->owner != nullptr;
}
}  // namespace
