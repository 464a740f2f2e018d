// Per-frame records of the IDS business operator: the host's multi-data input and per-frame
// detections as the plug-in interface lays them out, and the records the business operator builds
// from them for the graph's operators (frame information, rule set, detections, video information,
// image-generation input). Layouts are fixed byte by byte: the operators that read them are built
// apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/ids/host/ZvpipeRecords.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvai {

// ---- host records --------------------------------------------------------------------------
// One item of a multi-data input (64 bytes).
struct IdsInputItem {
    uint64_t word0;
    int32_t data_type;  // 8
    uint32_t reserved0;
    void* data_ptr;  // 16
    uint8_t reserved1[40];
};

// The host's multi-data input (64 bytes).
struct IdsInputRecord {
    uint32_t byte_size;  // 64
    uint32_t reserved0;
    int32_t num;  // 8
    uint32_t reserved1;
    IdsInputItem* data_pool;  // 16
    uint8_t reserved2[40];
};

// Data types of the items.
constexpr int32_t kIdsDataPicture = 1;
constexpr int32_t kIdsDataIr = 0x500;
constexpr int32_t kIdsDataSignal = 0x600;
constexpr int32_t kIdsDataAudio = 0x700;
constexpr int32_t kIdsDataCheckPicture = 0xd00;
constexpr int32_t kIdsDataIgnored = 0xd01;
constexpr int32_t kIdsDataIg = 0xf00;
constexpr int32_t kIdsDataPictureLists = 0x1700;

// One detection of a per-frame configuration (1152 bytes).
struct zvivs_vds_per_frame_cfg_detect_t {
    uint32_t byte_size;
    uint32_t word4;
    int32_t type;     // 8
    int16_t rect[4];  // 12
    int32_t conf;     // 20: percent
    uint8_t reserved0[1028];
    int32_t id;  // 1052
    uint32_t reserved1;
    int32_t sub_type;  // 1060
    uint8_t reserved2[64];
    void** attrs;             // 1128
    int32_t attr_num;         // 1136
    int32_t coord_norm_type;  // 1140
    uint8_t reserved3[8];
};

// The vision-language item of a per-frame configuration (type 7).
struct IdsVlmText {
    uint32_t byte_size;
    uint32_t word4;
    char* value;  // 8
    uint32_t word16;
    int32_t len;  // 20
    uint32_t word24;
    uint8_t reserved[100];
};
struct zvivs_vlm_rejudge_info_t {
    uint32_t byte_size;
    int32_t rejudge_mode;                // 4: 1 filter, 2 complement
    zvivs_alert_info_t* alert_info_ptr;  // 8
    int32_t alert_nr;                    // 16
    uint8_t reserved[108];
};
struct IdsVlmItem {
    uint32_t byte_size;
    int32_t type;      // 4: 7
    IdsVlmText* text;  // 8
    uint64_t word16;
    zvivs_vlm_rejudge_info_t* rejudge_info;  // 24
    uint8_t reserved[96];
};

// Every configuration item starts with {byte size, type}.
constexpr int32_t kIdsItemActiveDb = 1;
constexpr int32_t kIdsItemSceneType = 3;
constexpr int32_t kIdsItemVlm = 7;
constexpr int32_t kIdsItemSensitivity = 9;

// ---- records built for the operators --------------------------------------------------------
// Frame information ("per_frame_info", 128 bytes).
struct IdsPerFrameInfo {
    uint32_t byte_size;  // 128
    uint32_t reserved0;
    void* region_filter;  // 8: region_filter_num records of 128 bytes
    void* pSizeFilter;    // 16
    uint8_t reserved1[12];
    int32_t region_filter_num;  // 36
    uint32_t reserved2;
    int32_t word44;  // 44: copied from the per-frame configuration
    uint8_t reserved3[24];
    void* pSceneType;  // 72
    uint8_t reserved4[24];
    void* pAlgSensitivity;  // 104
    void* pPtztCfg;         // 112
    uint64_t* ext;          // 120: 256 bytes; [1] active db, [2] compare, [3] vlm prompt
};

// Region filter (128 bytes) with its four 1244-byte region blocks.
struct zvivs_region_filter_s {
    uint32_t byte_size;
    int32_t cmd;          // 4
    void* region_detect;  // 8
    void* region_mask;    // 16
    int32_t camera_id;    // 24
    int32_t word28;
    uint8_t reserved0[8];
    int32_t filter_id;  // 40
    int32_t word44;
    void* region_snap;       // 48
    void* region_snap_mask;  // 56
    uint8_t reserved1[64];
};
constexpr size_t kIdsRegionBlockBytes = 1244;

// Size filter (128 bytes) and its 128-byte boxes.
struct IdsSizeFilter {
    uint32_t byte_size;
    int32_t cmd;           // 4
    uint8_t* bbox_filter;  // 8
    int32_t bbox_num;      // 16
    int32_t camera_id;     // 20
    uint8_t reserved[104];
};

// Image-generation input record ("ig_out", 128 bytes) and its second block.
typedef struct zvpipe_output_ig_tag {
    uint32_t byte_size;  // 128
    uint32_t reserved0;
    uint8_t* data;    // 8: 128 bytes {.., source pointer at 8, 1 at 16}
    uint32_t word16;  // 3
    uint8_t reserved1[108];
} zvpipe_output_ig_t;

// The records the graph's operators share ("rule_cfg", "od_out" and its objects), under the
// business operator's names.
using IdsRuleSet = zvivs_rule_setrule_t;
using IdsOdObj = zvpipe_od_obj_t;
using IdsOdOut = zvpipe_output_od_t;

// Video information of a camera (60 bytes).
constexpr size_t kIdsVideoInfoBytes = 60;

static_assert(sizeof(IdsInputItem) == 64 && offsetof(IdsInputItem, data_ptr) == 16, "input item");
static_assert(sizeof(IdsInputRecord) == 64 && offsetof(IdsInputRecord, data_pool) == 16, "input");
static_assert(sizeof(zvivs_vds_per_frame_cfg_detect_t) == 1152, "detection is 1152 bytes");
static_assert(offsetof(zvivs_vds_per_frame_cfg_detect_t, rect) == 12 &&
                  offsetof(zvivs_vds_per_frame_cfg_detect_t, conf) == 20,
              "det");
static_assert(offsetof(zvivs_vds_per_frame_cfg_detect_t, id) == 1052 &&
                  offsetof(zvivs_vds_per_frame_cfg_detect_t, sub_type) == 1060,
              "detection ids");
static_assert(offsetof(zvivs_vds_per_frame_cfg_detect_t, attrs) == 1128 &&
                  offsetof(zvivs_vds_per_frame_cfg_detect_t, attr_num) == 1136 &&
                  offsetof(zvivs_vds_per_frame_cfg_detect_t, coord_norm_type) == 1140,
              "detection attributes");
static_assert(offsetof(IdsVlmText, len) == 20 && offsetof(IdsVlmText, word24) == 24, "vlm text");
static_assert(offsetof(zvivs_vlm_rejudge_info_t, alert_nr) == 16, "rejudge information");
static_assert(offsetof(IdsVlmItem, rejudge_info) == 24, "vlm item");
static_assert(sizeof(IdsPerFrameInfo) == 128, "frame information is 128 bytes");
static_assert(offsetof(IdsPerFrameInfo, region_filter_num) == 36 &&
                  offsetof(IdsPerFrameInfo, word44) == 44 &&
                  offsetof(IdsPerFrameInfo, pSceneType) == 72 &&
                  offsetof(IdsPerFrameInfo, pAlgSensitivity) == 104 &&
                  offsetof(IdsPerFrameInfo, ext) == 120,
              "frame information members");
static_assert(sizeof(zvivs_region_filter_s) == 128 &&
                  offsetof(zvivs_region_filter_s, camera_id) == 24 &&
                  offsetof(zvivs_region_filter_s, filter_id) == 40 &&
                  offsetof(zvivs_region_filter_s, region_snap) == 48,
              "region filter");
static_assert(sizeof(IdsSizeFilter) == 128 && offsetof(IdsSizeFilter, bbox_num) == 16 &&
                  offsetof(IdsSizeFilter, camera_id) == 20,
              "size filter");
static_assert(sizeof(zvpipe_output_ig_t) == 128 && offsetof(zvpipe_output_ig_t, word16) == 16,
              "ig record");
static_assert(sizeof(zvivs_pic_v2_t) == 536, "host picture is 536 bytes");

}  // namespace zvai
