// Copies of attributes that own buffers: a feature (type 44) and a feature-compare result (type
// 46). The elements that receive them come from attribute queues and live as long as their queue;
// the buffers an element gets on first use stay with it (its queue frees them) and grow when a
// later content is longer, so no content is cut and nothing is written past a buffer.
#pragma once

#include <stdint.h>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "shared/vds/zvivs_vds_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// Byte of a feature element where it keeps the size of its feature buffer (an unused word).
#define ZVIVS_SDK_FEATURE_ROOM_AT (120)
// Byte of a compare-result block where it keeps the number of records its buffer holds.
#define ZVIVS_SDK_QBIC_ROOM_AT (24)

// Puts len feature bytes and, when version is given, its 16-byte version block into the element's
// own buffers (the feature buffer at 16, the version block at 32), allocated from mem on first use
// and grown for a longer feature. Sets the length at 24. false when memory runs out (logged); the
// element's other words are the caller's.
bool ZVIVS_SDK_AttrFeatureInto(ZVIVS_SDK_Utils_MemHndl mem, zvivs_attr_feature_t* elem,
                               const uint8_t* bytes, int32_t len, const uint8_t* version);

// Copies a compare result (16 bytes: two words, then at 8 a pointer to a 64-byte block {two
// words, at 8 the records of 64 bytes, at 16 their count}) into the element: the two words, and
// the block and its records into the element's own block and record buffer. false when the source
// holds no records or memory runs out: the element is then not to be attached.
bool ZVIVS_SDK_AttrQbicInto(ZVIVS_SDK_Utils_MemHndl mem, uint8_t* elem, const uint8_t* src);

#ifdef __cplusplus
}
#endif
