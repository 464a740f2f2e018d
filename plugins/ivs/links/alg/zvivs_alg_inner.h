// Records that only a link object and its bridge share. Bridges see their library's own records
// beside these, so nothing here pulls in the business layer's create records: the bridges read
// those by the byte positions static_assert'ed in zvivs_sdk_alg_records.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/ivs/links/zvivs_sdk_alg_results.h"
#include "shared/vds/zvivs_pic.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvivs_alg {

constexpr int kMaxBatch = 16;

// The answer of the staff conversion to a staff list that the engine's record cannot hold.
constexpr int32_t kStaffRefused = -62;

// Detector input of one batch, shared by the detector bridges.
struct OdInput {
    int32_t num;
    int32_t reserved0;
    zvivs_pic_t pics[kMaxBatch];              // 8
    const zvivs_pic_v2_t* picsV2[kMaxBatch];  // the frames' own records, not copies
    int32_t commonType[kMaxBatch];            // 4, 8, or 0 without an algorithm-common record
    void* arenaPool;
    const void* regionFilter[kMaxBatch];
    const void* ruleCfg[kMaxBatch];
};

// A feature layer of the detector result (104 bytes at 8 + 104 i).
constexpr size_t kFeatBuf[3] = {16, 56, 72};
constexpr size_t kFeatLen[3] = {24, 64, 80};
constexpr int kFeatLayers = 8;
// The capacities of a result record's feature buffers, in the record's unused tail: a buffer
// the bridge finds on a record is used again when it is large enough.
constexpr size_t kFeatCapOffset = 11340;
inline int32_t* featCaps(zvivs_od_result_t* r) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(r) + kFeatCapOffset);
}
static_assert(kFeatCapOffset + kFeatLayers * 3 * 4 <= 11520,
              "capacities fit before the arena word");

// Detection-with-motion input of one frame (13264 bytes).
struct OdMovInput {
    uint32_t num;  // 1
    uint32_t reserved0;
    const zvivs_pic_t* pic;       // 8
    const zvivs_pic_v2_t* picV2;  // 16
    zvivs_od_mov_result_t* dets;  // 24: detections in the result layout, or null
    uint32_t regionNum;           // 32
    uint32_t reserved1;
    const uint8_t* regions;  // 40: 104-byte records
    uint32_t extraNum;       // 48
    uint32_t reserved2;
    uint8_t* extras[3];            // 56: 128-byte records, kind at 4
    uint8_t paired[128];           // 80
    uint8_t pairedList[128];       // 208
    uint8_t pairedObjs[100][128];  // 336
    uint8_t pairedImage[128];      // 13136: kind 2, the paired image at 8
};
static_assert(offsetof(OdMovInput, paired) == 80, "mov input 80");
static_assert(offsetof(OdMovInput, pairedObjs) == 336, "mov input 336");
static_assert(sizeof(OdMovInput) == 13264, "mov input is 13264 bytes");

// Behaviour-engine input of one frame (80 bytes).
struct zvivs_tba_input_t {
    int32_t frameId;
    int32_t trkNum;
    uint8_t* trk;    // 8: 256-byte records
    void* reserved;  // 16
    int32_t detNum;  // 24
    int32_t reserved1;
    uint8_t* det;                 // 32: 116-byte records
    const zvivs_pic_t* pic;       // 40
    const zvivs_pic_v2_t* picV2;  // 48
    const uint8_t* motion;        // 56: 128-byte wrapper or null
    const uint8_t* common;        // 64: algorithm-common record
    const void* region;           // 72: objects-in-region configuration
};
static_assert(sizeof(zvivs_tba_input_t) == 80, "behaviour input is 80 bytes");

// Tracker input of one frame: the frame count, the object count and the tracker's own input block.
struct zvivs_ot_input_t {
    uint32_t num;
    uint8_t reserved0[28];
    int32_t objNum;  // 32
    uint8_t reserved1[100];
    uint8_t block[128];  // 136: the tracker's frame input
};
static_assert(offsetof(zvivs_ot_input_t, block) == 136, "tracker input 136");

// Tracker output: entry count and entry pointers.
struct OtOutput {
    uint32_t num;
    uint32_t reserved;
    zvivs_ot_results_t* entries[1];  // 8
};

}  // namespace zvivs_alg
