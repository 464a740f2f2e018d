// Byte-offset access to the records the result code reads by layout, and its arena allocation
// with the "Failed to malloc %s!!!" line (no line for a null name).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_utils_arena.h"
#include "plugins/ids/business/IdsCommon.h"

namespace zvai {
namespace result_bytes {

template <class T>
T rd(const void* base, size_t off) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + off, sizeof(T));
    return v;
}

template <class T>
void wr(void* base, size_t off, T v) {
    std::memcpy(static_cast<uint8_t*>(base) + off, &v, sizeof(T));
}

inline void* ArenaAlloc(ZVIVS_SDK_Utils_ArenaHndl arena, int64_t bytes, const char* name) {
    void* p = bytes > 0 && bytes <= INT32_MAX
                  ? ZVIVS_SDK_Utils_Arena_Alloc(arena, static_cast<int32_t>(bytes))
                  : nullptr;
    if (p == nullptr && name != nullptr) {
        char line[128];
        std::snprintf(line, sizeof line, "Failed to malloc %s!!!", name);
        IDS_LOG(ERROR) << line;
    }
    return p;
}

}  // namespace result_bytes
}  // namespace zvai
