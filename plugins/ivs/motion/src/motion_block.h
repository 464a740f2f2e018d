// One block per handle: a dry run adds up the pieces, create carves them in the same order. Every
// piece starts on a 32-byte boundary; sizes are counted from a 32-byte aligned start, the slack for
// the block's own alignment is part of the fixed reserve each module adds.
#ifndef KV_IVS_MOTION_SRC_MOTION_BLOCK_H
#define KV_IVS_MOTION_SRC_MOTION_BLOCK_H

#include <sys/time.h>
#include <cstddef>
#include <cstdint>

namespace kvmotion {

constexpr uintptr_t kAlign = 32;

inline int64_t alignUp(int64_t v) {
    return (v + static_cast<int64_t>(kAlign - 1)) & ~static_cast<int64_t>(kAlign - 1);
}

inline uint8_t* alignPtr(uint8_t* p) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + (kAlign - 1)) &
                                      ~(kAlign - 1));
}

// Running size of a dry run: one more piece at the next boundary.
inline void addPiece(int64_t* size, int64_t bytes) {
    *size = alignUp(*size) + bytes;
}

// The next piece of a block at or after the cursor; the cursor moves to its end.
inline void* carve(uint8_t** cursor, size_t bytes) {
    uint8_t* p = alignPtr(*cursor);
    *cursor = p + bytes;
    return p;
}

template <typename T>
inline T* carveOf(uint8_t** cursor, size_t count = 1) {
    return static_cast<T*>(carve(cursor, sizeof(T) * count));
}

// Stage timing marks: the time since the previous mark, printed twice (as the "avg" too).
struct StageClock {
    timeval last{};
};

void clockStart(StageClock* clock, const char* label);
void clockMark(StageClock* clock, const char* label);

// A decimal console value inside int32 range; false for any other text.
bool parseDecimal(const char* text, int32_t* out);

}  // namespace kvmotion

#endif
