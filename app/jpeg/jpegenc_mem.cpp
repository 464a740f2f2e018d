// The encoder's allocator: zero-filled blocks on 32-byte boundaries for the vector loads, the
// distance to the raw block kept in the byte just before each block so that the free finds it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/jpeg/JpegEncoder.h"

namespace {

constexpr uintptr_t PADDING_SIZE = JPEGENC_PADDING_SIZE;
// Requests of 0 bytes and of more than this (less one) are refused: the padded size stays below
// 2 GiB.
constexpr uint64_t kLargestRequestLessOne = 0x7FFFFFDE;

}  // namespace

extern "C" {

void* jpegenc_aligned_alloc(size_t size) {
    if (static_cast<uint64_t>(size - 1) > kLargestRequestLessOne) return nullptr;
    // calloc: a large block comes zeroed from the system without being touched here
    auto* raw = static_cast<uint8_t*>(std::calloc(1, size + PADDING_SIZE));
    if (!raw) return nullptr;
    // the next boundary strictly above, so that there is always a byte for the distance
    const uintptr_t skip = PADDING_SIZE - (reinterpret_cast<uintptr_t>(raw) & (PADDING_SIZE - 1));
    uint8_t* block = raw + skip;
    block[-1] = static_cast<uint8_t>(skip);
    return block;
}

void jpegenc_aligned_free(void* ptr) {
    if (!ptr) return;
    auto* block = static_cast<uint8_t*>(ptr);
    const unsigned v = block[-1];
    if (!(v > 0 && v <= PADDING_SIZE)) {
        // not a block of ours, or its pad byte was overwritten: freeing it would corrupt the heap
        // the check's place is named as the encoder's own sources name it, not by a build path
        printf("ZV_JPEGENC:%s failed at %s:%d.\n", "v>0 && v<=PADDING_SIZE", "jpegenc_mem", 78);
        return;
    }
    std::free(block - v);
}

}  // extern "C"
