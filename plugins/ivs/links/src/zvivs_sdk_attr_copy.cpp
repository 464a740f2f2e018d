// Feature and feature-compare copies into attribute elements with buffers of their own.
#include "plugins/ivs/links/zvivs_sdk_attr_copy.h"

#include <cstring>

#include "plugins/ivs/links/zvivs_sdk_core_log.h"

namespace {

// Copies features and compare results into attribute elements that own their buffers, so that an
// element can be filled again and again without a new allocation each time. Both public functions
// get their room from bufferFor, which keeps a buffer that is large enough and replaces one that
// is not. Pointers and counts at byte offsets go through rd and wr, which copy bytes and so need
// no alignment.
template <typename T>
T rd(const void* base, size_t off) {
    T v;
    memcpy(&v, static_cast<const uint8_t*>(base) + off, sizeof(v));
    return v;
}

template <typename T>
void wr(void* base, size_t off, T v) {
    memcpy(static_cast<uint8_t*>(base) + off, &v, sizeof(v));
}

// The element's buffer at `at` (its room in records of `unit` bytes at `roomAt` of `roomBase`),
// grown to hold n records; null when memory runs out (the old buffer stays with the element).
uint8_t* bufferFor(ZVIVS_SDK_Utils_MemHndl mem, void* owner, size_t at, void* roomBase,
                   size_t roomAt, int32_t n, size_t unit) {
    uint8_t* buf = rd<uint8_t*>(owner, at);
    int32_t room = buf ? rd<int32_t>(roomBase, roomAt) : 0;
    // A buffer with room for 512 records serves a request for 256 as it is, and its recorded room
    // stays 512.
    if (buf && n <= room) return buf;
    uint8_t* grown = static_cast<uint8_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, (size_t)n * unit));
    if (!grown) {
        ZVIVS_IDS_ERR("malloc %lu bytes for an attribute element failed\n",
                      (unsigned long)((size_t)n * unit));
        return nullptr;
    }
    // The old buffer goes only after the new one exists. Its content is not carried over, since
    // the callers overwrite all n records.
    if (buf) ZVIVS_SDK_Utils_Mem_FreeCpu(mem, buf);
    wr(owner, at, grown);
    wr(roomBase, roomAt, n);
    return grown;
}

}  // namespace

extern "C" {

bool ZVIVS_SDK_AttrFeatureInto(ZVIVS_SDK_Utils_MemHndl mem, zvivs_attr_feature_t* elem,
                               const uint8_t* bytes, int32_t len, const uint8_t* version) {
    // A negative length counts as 0. Length 0 leaves the feature buffer alone and still sets the
    // version and the length.
    if (len < 0) len = 0;
    if (len > 0) {
        uint8_t* buf = bufferFor(mem, elem, offsetof(zvivs_attr_feature_t, feature), elem,
                                 ZVIVS_SDK_FEATURE_ROOM_AT, len, 1);
        if (!buf) return false;
        if (bytes)
            memcpy(buf, bytes, (size_t)len);
        else
            memset(buf, 0, (size_t)len);
    }
    if (!elem->version) {
        elem->version = static_cast<uint8_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, 16));
        if (!elem->version) {
            ZVIVS_IDS_ERR("malloc the version block of a feature attribute failed\n");
            return false;
        }
    }
    if (version)
        memcpy(elem->version, version, 16);
    else
        memset(elem->version, 0, 16);
    // Set last, so a false return leaves the element with its former length.
    elem->length = len;
    return true;
}

bool ZVIVS_SDK_AttrQbicInto(ZVIVS_SDK_Utils_MemHndl mem, uint8_t* elem, const uint8_t* src) {
    const uint8_t* sblock = rd<const uint8_t*>(src, 8);
    const int32_t n = sblock ? rd<int32_t>(sblock, 16) : 0;
    const uint8_t* srecs = sblock ? rd<const uint8_t*>(sblock, 8) : nullptr;
    memcpy(elem, src, 8);
    // False therefore also means that the source had no records. The first 8 bytes of the element
    // are already replaced by then, while its own result block stays as it was.
    if (n <= 0 || !srecs) return false;
    uint8_t* block = rd<uint8_t*>(elem, 8);
    if (!block) {
        block = static_cast<uint8_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(mem, 64));
        if (!block) {
            ZVIVS_IDS_ERR("malloc the result block of a compare attribute failed\n");
            return false;
        }
        wr(elem, 8, block);
    }
    uint8_t* recs = bufferFor(mem, block, 8, block, ZVIVS_SDK_QBIC_ROOM_AT, n, 64);
    if (!recs) return false;
    // Only 8 bytes are taken: the next 8 hold the record pointer, and copying them would replace
    // the element's own buffer by the source's.
    memcpy(block, sblock, 8);
    wr(block, 16, n);
    memcpy(recs, srecs, (size_t)n * 64);
    return true;
}

}  // extern "C"
