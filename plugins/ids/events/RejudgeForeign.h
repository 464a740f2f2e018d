// The algorithm handles of other plug-ins that TextAlarm and MoreAccu call (the host hands them
// over with Control 6018 and 6019): the handle-information record, the four table entries used,
// the result-memory record, and a reader of their result lists that trusts no pointer or count
// the peer wrote outside the result memory the plugin gave it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "shared/vds/zvivs_vds_api.h"

// Control 6018 / 6019 argument: the host's handle-information record, which the business
// operator passes on as it came (handle at 8, camera at 16).
struct EventPluginAlgHandleInfo {
    uint32_t byte_size;
    uint32_t reserved0;
    ivs_handle_t* alg_handle;
    int32_t camera_id;
    int32_t reserved;
};
static_assert(offsetof(EventPluginAlgHandleInfo, alg_handle) == 8 &&
                  offsetof(EventPluginAlgHandleInfo, camera_id) == 16,
              "the host's handle-information record");

// {size word 128, second word, result_mem_size, result_mem_ptr}.
struct ForeignMemInfo {
    int32_t byte_size;
    int32_t word4;
    int32_t result_mem_size;
    int32_t reserved;
    void* result_mem_ptr;
    uint8_t reserved1[104];
};
static_assert(sizeof(ForeignMemInfo) == 128, "result-memory record is 128 bytes");
static_assert(offsetof(ForeignMemInfo, result_mem_size) == 8, "result_mem_size is the third word");

// Result memory a peer may ask for: more is refused rather than allocated.
#define FOREIGN_RESULT_MEM_MAX (64 * 1024 * 1024)

using ForeignProcessImageMulti = int32_t (*)(ivs_handle_t*, uint32_t, zvivs_pic_v2_t**, void**);
using ForeignFeatureCompare = int32_t (*)(ivs_handle_t*, int32_t, void*, void**);
using ForeignMemInfoFn = int32_t (*)(ivs_handle_t*, ForeignMemInfo*);

// The table entry at byte `offset` of the handle (520, 640, 672, 688); null when the handle or
// the entry is missing.
template <class Fn>
Fn foreign_entry(const ivs_handle_t* h, size_t offset) {
    if (!h || offset + sizeof(Fn) > sizeof(ivs_handle_t)) return nullptr;
    Fn f = nullptr;
    __builtin_memcpy(&f, reinterpret_cast<const uint8_t*>(h) + offset, sizeof f);
    return f;
}

// GetResultMemInfo / GetFrameResultMemInfo through the entry, then result memory of that size
// from hMem: 0, -15 (no handle, size below 1 or above the limit, no memory) or the peer's code.
// The record's second word becomes word4 unless that is negative (the peer's value stays); `who`
// names the allocation in its lines.
int32_t foreign_calloc_result(ivs_handle_t* h, size_t entry, ZVIVS_SDK_Utils_MemHndl hMem,
                              ForeignMemInfo* info, int32_t word4, const char* who);

// Reading a result list inside [base, base + size): the first item of a type, with its payload.
class ForeignResult {
public:
    ForeignResult(const void* base, int32_t size)
        : base_(static_cast<const uint8_t*>(base)), size_(size) {}
    // True when [p, p + bytes) lies inside the result memory.
    bool inside(const void* p, size_t bytes) const;
    // The first item of this type (second 32-bit word) over all groups, or null.
    const uint8_t* find_item(const void* list, uint32_t type) const;
    // The pointer at byte `at` of a record, when the record and the pointer's target (bytes long)
    // lie inside; else null.
    const uint8_t* pointer_at(const uint8_t* record, size_t at, size_t bytes) const;

private:
    const uint8_t* base_;
    int32_t size_;
};
