// Masks, platform settings, name tables, pool sizes and coordinate conversions of the IDS layer.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_inner.h"

namespace {

// The index is the algorithm id and kCfgNames uses the same order, so a new algorithm needs its
// name at the same place in both. An entry left out at the end would be a null pointer, which
// strcmp in GetAlgIdByName cannot take.
const char* const kShortNames[ZVIVS_IDS_ALG_NUM] = {
    "0",
    "IDS_ALGID_OD",
    "IDS_ALGID_OT",
    "IDS_ALGID_FAOA",
    "IDS_ALGID_OD_IVS_CNN",
    "IDS_ALGID_OT_IVS_CNN",
    "IDS_ALGID_OD_CNN_MOV",
    "IDS_ALGID_MOTION_DETECTION",
    "IDS_ALGID_TBA",
    "IDS_ALGID_OD_TEXT",
    "IDS_ALGID_VPD",
    "IDS_ALGID_VPR",
    "IDS_ALGID_RVFUSION",
    "IDS_ALGID_TR_VDS",
    "IDS_ALGID_COMMON_VOTE",
    "IDS_ALGID_OBJECT_MEASURE",
    "IDS_ALGID_CBIR_P",
};

// The names the pipeline configuration file gives the algorithms.
const char* const kCfgNames[ZVIVS_IDS_ALG_NUM] = {
    "0",
    "ZVIVS_VDS_ALGID_OD",
    "ZVIVS_VDS_ALGID_OT",
    "ZVIVS_VDS_ALGID_FAOA",
    "ZVIVS_VDS_ALGID_OD_IVS_CNN",
    "ZVIVS_VDS_ALGID_OT_IVS_CNN",
    "ZVIVS_VDS_ALGID_OD_CNN_MOV",
    "ZVIVS_VDS_ALGID_MOTION_DETECTION",
    "ZVIVS_VDS_ALGID_TBA",
    "ZVIVS_VDS_ALGID_OD_TEXT",
    "ZVIVS_VDS_ALGID_VPD",
    "ZVIVS_VDS_ALGID_VPR",
    "ZVIVS_VDS_ALGID_RVFUSION",
    "ZVIVS_VDS_ALGID_TR_VDS",
    "ZVIVS_VDS_ALGID_COMMON_VOTE",
    "ZVIVS_VDS_ALGID_OBJECT_MEASURE",
    "ZVIVS_VDS_ALGID_CBIR_P",
};

// GetContainerName checks against a literal 5, so a further name is reachable when that bound is
// raised as well.
const char* const kContainerNames[] = {
    "VDS_Sca",           "VDS_Vds", "VDS_Alert", "VDS_Custom_Scene_1", "VDS_Custom_Scene_2",
    "VDS_Custom_Scene_3"};

const int32_t kFuncInfoSizes[40] = {292, 308, 296, 308, 272, 184, 164, 292, 256, 256,
                                    256, 256, 256, 256, 256, 320, 128, 256, 256, 256,
                                    256, 256, 256, 256, 256, 256, 256, 256, 256, 128,
                                    256, 256, 256, 296, 256, 256, 256, 256, 512, 256};
const int32_t kRuleBaseSizes[4] = {160, 160, 268, 128};

// The lower bound is applied last and wins when hi is below lo: for an image one pixel wide
// AdjustRect passes a hi of -1 and gets 0.
int16_t clamp16(int32_t v, int32_t lo, int32_t hi) {
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return (int16_t)v;
}

// Adding half of from rounds to the nearest for values from 0 up: 3 of 1920 scaled to 1024 gives
// (3072 + 960) / 1920 = 2. Below 0 the division truncates towards 0 instead. The product is formed
// in 32 bits, so to * v has to fit.
int32_t scale(int32_t v, int32_t from, int32_t to) {
    return from == 0 ? 0 : (to * v + from / 2) / from;
}

}  // namespace

extern "C" {

// Builds a 256-bit exclusion mask, in which a set bit keeps that algorithm out. A funcMask of 0
// copies the configured mask; otherwise everything starts excluded and the requested functions
// clear their bits. Without an object no configured exclusions apply.
int32_t ZVIVS_IDS_SetFuncMsk(const zvivs_ids_obj_t* obj, int64_t funcMask, uint64_t mask[4]) {
    if (!mask) {
        ZVIVS_IDS_ERR("param algMask is null!\n");
        return ZVIVS_VDS_EPARAM;
    }
    uint64_t base[4] = {0, 0, 0, 0};
    if (obj) memcpy(base, obj->cfg_alg_mask, sizeof(base));
    if (funcMask == 0) {
        memcpy(mask, base, sizeof(base));
        return 0;
    }
    for (int i = 0; i < 4; ++i) mask[i] = ~0ull;
    // Bit 0 lets in the ids 1, 2, 4, 5 and 6, and bit 50 the ids 3 and 8; id 7 comes in with
    // either. With bit 0 alone and nothing excluded by configuration, mask[0] ends as
    // 0xFFFFFFFFFFFFFF09 and the other words stay full.
    if (funcMask & 1)
        mask[0] &= ~((1ull << 1) | (1ull << 2) | (1ull << 4) | (1ull << 5) | (1ull << 6));
    if (funcMask & (1ll << 50)) mask[0] &= ~((1ull << 3) | (1ull << 8));
    mask[0] &= ~(1ull << 7);
    // Merged last, so that an algorithm the configuration excludes stays out even when a function
    // asks for it.
    for (int i = 0; i < 4; ++i) mask[i] |= base[i];
    return 0;
}

// Id 70 is bit 6 of word 1. Ids from 256 on have no bit and give 0, as an algorithm that is not
// excluded does.
int32_t ZVIVS_IDS_MaskHas(const uint64_t mask[4], uint32_t algId) {
    if (algId >= 256) return 0;
    return (mask[algId / 64] >> (algId % 64)) & 1 ? 1 : 0;
}

// Fills the general fields and leaves setting and inited as they are; PlatformConfigSet goes by
// inited when it decides whether to load the defaults. chn is tested for null and not used
// further.
int32_t ZVIVS_IDS_GetPlatformConfig(const zvivs_ids_obj_t* obj, zvivs_platform_config_t* cfg,
                                    const void* chn) {
    if (!obj || !cfg || !chn) {
        ZVIVS_IDS_ERR("parameter pObj(%p) or pPlatformConfig(%p) or pChannelObj(%p) is null\n",
                      (const void*)obj, (void*)cfg, chn);
        return ZVIVS_VDS_ENOCHANNEL;
    }
    cfg->byte_size = sizeof(zvivs_platform_config_t);
    cfg->platform_type = 75;
    cfg->zero = 0;
    cfg->batch_size = obj->caps.batch_size;
    return 0;
}

int32_t ZVIVS_IDS_PlatformConfigInit(zvivs_platform_config_t* cfg) {
    static const int32_t defaults[6] = {1, 0, 1, 0, 1, 1};
    memcpy(cfg->setting, defaults, sizeof(defaults));
    cfg->inited = 1;
    return 0;
}

// Settings are numbered from 1, so number 3 is stored in setting[2]. A number outside 1 to 6 is
// ignored with status 0. The defaults have to be loaded before the write, or they would overwrite
// it.
int32_t ZVIVS_IDS_PlatformConfigSet(zvivs_platform_config_t* cfg, int32_t setting, int32_t value) {
    if (cfg->inited != 1) ZVIVS_IDS_PlatformConfigInit(cfg);
    if (setting >= 1 && setting <= 6) cfg->setting[setting - 1] = value;
    return 0;
}

// Maps a preprocessing mode onto the settings 2, 3, 5 and 6. Modes 2 to 4 write all four, so
// nothing of an earlier mode is left over; mode 1 writes 2 and 3 and is the one that uses value.
// An unknown mode, -1 included, changes nothing.
int32_t ZVIVS_IDS_SetPreProcessMode(zvivs_platform_config_t* cfg, int32_t mode, int32_t value) {
    switch (mode) {
        case 1:
            ZVIVS_IDS_WARN("[SD] preprocess use dsp, with dsp core %d\n", value);
            ZVIVS_IDS_PlatformConfigSet(cfg, 3, 0);
            ZVIVS_IDS_PlatformConfigSet(cfg, 2, value);
            break;
        case 2:
            ZVIVS_IDS_WARN("[SD] preprocess use cpu\n");
            ZVIVS_IDS_PlatformConfigSet(cfg, 3, 0);
            ZVIVS_IDS_PlatformConfigSet(cfg, 5, 0);
            ZVIVS_IDS_PlatformConfigSet(cfg, 6, 0);
            ZVIVS_IDS_PlatformConfigSet(cfg, 2, 0);
            break;
        case 3:
            ZVIVS_IDS_WARN("[SD] preprocess use vgs\n");
            ZVIVS_IDS_PlatformConfigSet(cfg, 3, 1);
            ZVIVS_IDS_PlatformConfigSet(cfg, 5, 0);
            ZVIVS_IDS_PlatformConfigSet(cfg, 6, 0);
            ZVIVS_IDS_PlatformConfigSet(cfg, 2, 0);
            break;
        case 4:
            ZVIVS_IDS_WARN("[SD] preprocess use ive\n");
            ZVIVS_IDS_PlatformConfigSet(cfg, 3, 0);
            ZVIVS_IDS_PlatformConfigSet(cfg, 5, 1);
            ZVIVS_IDS_PlatformConfigSet(cfg, 6, 0);
            ZVIVS_IDS_PlatformConfigSet(cfg, 2, 0);
            break;
        default:
            break;
    }
    return 0;
}

int32_t ZVIVS_IDS_SetModelProcessMode(zvivs_platform_config_t*, int32_t, int32_t) {
    return 0;
}

// Applies the configuration section of one algorithm, with -1 for a value its case does not
// supply. cfg should already hold the general batch size from GetPlatformConfig, which remains
// when neither link_cfg nor the section gives one.
int32_t ZVIVS_IDS_SetAlgPlatformConfig(zvivs_platform_config_t* cfg, const zvivs_ids_obj_t* obj,
                                       uint32_t algId) {
    const zvivs_ids_cfg_t& c = obj->cfg;
    int32_t mode = -1, value = -1, batch = -1, gpu = -1, model = -1;
    switch (algId) {
        case ZVIVS_VDS_ALGID_OD:
            mode = c.od.preprocess_mode, value = c.od.preprocess_value, batch = c.od.batch_size,
            gpu = c.od.gpu_id;
            break;
        case ZVIVS_VDS_ALGID_OT:
            mode = c.ot.preprocess_mode, value = c.ot.preprocess_value, batch = c.ot.batch_size;
            break;
        case ZVIVS_VDS_ALGID_FAOA:
            // FAOA takes its batch size from the TBA section and leaves the preprocessing settings
            // alone.
            batch = c.tba.batch_size;
            break;
        case ZVIVS_VDS_ALGID_OD_IVS_CNN:
            mode = c.od_ivs_cnn.preprocess_mode, value = c.od_ivs_cnn.preprocess_value;
            batch = c.od_ivs_cnn.batch_size, gpu = c.od_ivs_cnn.gpu_id,
            model = c.od_ivs_cnn.modelprocess_mode;
            break;
        case ZVIVS_VDS_ALGID_OD_CNN_MOV:
            mode = c.od_cnn_mov.preprocess_mode, value = c.od_cnn_mov.preprocess_value;
            break;
        case ZVIVS_VDS_ALGID_MOTION_DETECTION:
            mode = c.md.preprocess_mode, value = c.md.preprocess_value;
            break;
        case ZVIVS_VDS_ALGID_TBA:
            mode = c.tba.preprocess_mode, batch = c.tba.batch_size, gpu = c.tba.gpu_id,
            model = c.tba.modelprocess_mode;
            break;
        case ZVIVS_VDS_ALGID_OD_TEXT:
            mode = c.od_text.preprocess_mode, value = c.od_text.preprocess_value,
            batch = c.od_text.batch_size;
            gpu = c.od_text.gpu_id, model = c.od_text.modelprocess_mode;
            break;
        // These sections keep the one key preprocess_value in both preprocessing fields: the
        // second serves as the mode.
        case ZVIVS_VDS_ALGID_VPD:
        case ZVIVS_VDS_ALGID_VPR: {
            const zvivs_ids_cfg_vpr_t& v = algId == ZVIVS_VDS_ALGID_VPD ? c.vpd : c.vpr;
            mode = v.preprocess_value2, value = v.preprocess_value, batch = v.batch_size,
            gpu = v.gpu_id, model = v.modelprocess_mode;
            break;
        }
        case ZVIVS_VDS_ALGID_TR_VDS:
            mode = c.tr.preprocess_value2, value = c.tr.preprocess_value, batch = c.tr.batch_size,
            gpu = c.tr.gpu_id, model = c.tr.modelprocess_mode;
            break;
        case ZVIVS_VDS_ALGID_CBIR_P:
            mode = c.cbir.preprocess_value2, value = c.cbir.preprocess_value,
            batch = c.cbir.batch_size, gpu = c.cbir.gpu_id;
            model = c.cbir.modelprocess_mode;
            break;
        default:
            break;
    }
    if (mode != -1 || value != -1) ZVIVS_IDS_SetPreProcessMode(cfg, mode, value);
    ZVIVS_IDS_SetModelProcessMode(cfg, model, gpu);
    // The section's batch size wins over maxBatch, and maxBatch over what cfg held. With maxBatch
    // 4, a section value of 8 gives 8, and one of 0 or -1 gives 4.
    if (algId < ZVIVS_SDK_PIPELINE_MAX_ALGS && obj->link_cfg[algId].maxBatch != 0)
        cfg->batch_size = obj->link_cfg[algId].maxBatch;
    if (batch > 0) cfg->batch_size = batch;
    return 0;
}

const char* ZVIVS_IDS_GetContainerName(int32_t index) {
    if (index < 0 || index > 5) {
        ZVIVS_IDS_ERR("alg id(%d) is invalid\n", index);
        return nullptr;
    }
    return kContainerNames[index];
}

int32_t ZVIVS_IDS_GetAlgIdByName(const char* name, uint32_t* algId) {
    if (!name || !algId) {
        ZVIVS_IDS_ERR("parameter pAlgName(%p) or pAlgID(%p) is null\n", (const void*)name,
                      (void*)algId);
        return ZVIVS_VDS_EPARAM;
    }
    // Both spellings are accepted, compared exactly. The text "0" is the entry of id 0 and is
    // found like the others. When nothing matches, algId is not written.
    for (uint32_t id = 0; id < ZVIVS_IDS_ALG_NUM; ++id) {
        if (strcmp(name, kShortNames[id]) == 0 || strcmp(name, kCfgNames[id]) == 0) {
            *algId = id;
            return 0;
        }
    }
    ZVIVS_IDS_ERR("Can't search algName(%s)\n", name);
    return ZVIVS_VDS_EPARAM;
}

const char* ZVIVS_IDS_GetAlgShortName(uint32_t algId) {
    return algId < ZVIVS_IDS_ALG_NUM ? kShortNames[algId] : nullptr;
}

int32_t ZVIVS_IDS_GetMaxFuncInfoSize(void) {
    int32_t m = 0;
    for (int32_t s : kFuncInfoSizes) m = s > m ? s : m;
    return m;
}

int32_t ZVIVS_IDS_GetMaxRuleBaseInfoSize(void) {
    int32_t m = 0;
    for (int32_t s : kRuleBaseSizes) m = s > m ? s : m;
    return m;
}

int32_t ZVIVS_IDS_GetMaxObjBaseAttrSize(void) {
    return 128;
}

// Takes the larger of the OD_IVS_CNN part depths and the run depth of algId, then adds
// extend_queue_len: part depths 2 and 4, run depth 6 and an extension of 2 give 8. When no depth
// reaches 1, num is not written, so the caller has to set it beforehand.
int32_t ZVIVS_IDS_GetMaxPicNumByAlgID(const zvivs_ids_obj_t* obj, uint32_t algId, int32_t* num) {
    int32_t depth = 0;
    for (uint32_t i = 0; i < obj->part_alg.count; ++i) {
        const zvivs_sdk_alg_part_cfg_t& p = obj->parts[i];
        if (p.algId != ZVIVS_VDS_ALGID_OD_IVS_CNN) {
            ZVIVS_IDS_WARN("unexpect alg id!\n");
            continue;
        }
        if (p.algDepth > depth) depth = p.algDepth;
    }
    if (obj->run_cfg && algId < ZVIVS_SDK_PIPELINE_MAX_ALGS &&
        (int32_t)obj->run_cfg[algId].algDepth > depth)
        depth = (int32_t)obj->run_cfg[algId].algDepth;
    if (depth >= 1) *num = depth + obj->cfg.extend_queue_len;
    return 0;
}

// The greatest depth over the parts and the run configuration, without the extension that
// GetMaxPicNumByAlgID adds. Here too num stays untouched when there is no positive depth.
int32_t ZVIVS_IDS_GetMaxPicNum(const zvivs_ids_obj_t* obj, int32_t* num) {
    int32_t depth = 0;
    for (uint32_t i = 0; i < obj->part_alg.count; ++i)
        if (obj->parts[i].algDepth > depth) depth = obj->parts[i].algDepth;
    for (uint32_t id = 0; obj->run_cfg && id < ZVIVS_IDS_ALG_NUM; ++id)
        if ((int32_t)obj->run_cfg[id].algDepth > depth) depth = (int32_t)obj->run_cfg[id].algDepth;
    if (depth > 0) *num = depth;
    return 0;
}

int32_t ZVIVS_IDS_GetMaxObjNum(const zvivs_ids_obj_t* obj, int32_t* num) {
    int32_t m = obj->max_obj_num;
    if (obj->cfg.tba.input_od_num > m) m = obj->cfg.tba.input_od_num;
    if (obj->cfg.tba.input_ot_num > m) m = obj->cfg.tba.input_ot_num;
    // Adds 28 percent, truncates and limits to 128: 50 objects give 64, 64 give 81, and 101 give
    // 128. When the three numbers are 0, the limit itself is used.
    int32_t v = (int32_t)((double)m * 1.28);
    *num = v < 1 || v > 128 ? 128 : v;
    return 0;
}

int32_t ZVIVS_IDS_GetImageInfoByCamera(const zvivs_ids_obj_t* obj, int32_t cameraId,
                                       uint8_t info[128]) {
    // Starts as a blank descriptor with the camera id at byte 24, which is what a camera without a
    // record gets.
    memset(info, 0, 128);
    memcpy(info + 24, &cameraId, 4);
    for (int32_t i = 0; obj->image_info && i < obj->caps.max_channel_nr; ++i) {
        const uint8_t* e = obj->image_info + ZVIVS_IDS_IMAGE_INFO_BYTES * (size_t)i;
        uint32_t used;
        int32_t cam;
        memcpy(&used, e, 4);
        // The first unused record ends the search, so the table has to be filled from the front
        // without gaps.
        if (used == 0) break;
        const uint8_t* desc = e + ZVIVS_IDS_IMAGE_INFO_DESC;
        memcpy(&cam, desc + 24, 4);
        if (cam == cameraId) {
            memcpy(info, desc, 128);
            break;
        }
    }
    return 0;
}

int32_t ZVIVS_IDS_ConvertPicV2ToPicV1(const zvivs_pic_v2_t* p, zvivs_pic_v1_t* c) {
    memset(c, 0, sizeof(*c));
    c->image_info.width = p->width;
    c->image_info.height = p->height;
    c->image_info.stride = p->stride;
    c->image_info.channel = p->channel;
    c->image_info.color_space = (uint32_t)p->color_space;
    c->image_info.uv_stride = p->uv_stride;
    c->image_info.camera_id = (int32_t)p->camera_id;
    c->image_info.reserved = p->rotate_flags;
    c->image_info.start_x = p->start_x;
    c->image_info.start_y = p->start_y;
    c->image_info.index = (int32_t)p->index;
    // The addresses are copied, not the pixels, so the converted picture is usable as long as the
    // buffers of p are.
    c->buffer_addr1 = p->buffer_addr1;
    c->buffer_addr2 = p->buffer_addr2;
    c->timestamp_low = p->timestamp_low;
    c->timestamp_high = p->timestamp_hight;
    c->priv = (int32_t*)p->pic_ext;
    return 0;
}

// Takes left, top, right and bottom and makes the rectangle at least one unit wide and high. Left
// stops at width - 2 so that right can be one more and still lie inside. At 1024 by 1024, {1030,
// -5, 1100, 300} becomes {1022, 0, 1023, 300}; a right edge of 100 with left at 200 becomes 201.
int32_t ZVIVS_IDS_AdjustRect(int16_t rect[4], int32_t width, int32_t height) {
    if (!rect || width == 0 || height == 0) {
        ZVIVS_IDS_ERR("Parameter rect(%p) or width(%d) or height(%d) is invalid\n", (void*)rect,
                      width, height);
        return ZVIVS_VDS_EPARAM;
    }
    rect[0] = clamp16(rect[0], 0, width - 2);
    rect[1] = clamp16(rect[1], 0, height - 2);
    int32_t r = rect[2] < width - 1 ? rect[2] : width - 1;
    int32_t b = rect[3] < height - 1 ? rect[3] : height - 1;
    rect[2] = (int16_t)(r > rect[0] + 1 ? r : rect[0] + 1);
    rect[3] = (int16_t)(b > rect[1] + 1 ? b : rect[1] + 1);
    return 0;
}

// The image spans 1024 units, and 512 rounds to the nearest pixel: x 300 at width 1920 gives
// 576512 / 1024 = 563.
void ZVIVS_IDS_PointToPixel(zvivs_sdk_point_t* p, int32_t width, int32_t height) {
    p->x = (int16_t)((width * p->x + 512) / 1024);
    p->y = (int16_t)((height * p->y + 512) / 1024);
}

// The results are narrowed to 16 bits, so the target coordinates have to fit; ScalePoint32 does
// the same sum without that limit.
void ZVIVS_IDS_ScalePoint(zvivs_sdk_point_t* p, int32_t fromW, int32_t fromH, int32_t toW,
                          int32_t toH) {
    p->x = (int16_t)scale(p->x, fromW, toW);
    p->y = (int16_t)scale(p->y, fromH, toH);
}

void ZVIVS_IDS_ScalePoint32(int32_t p[2], int32_t fromW, int32_t fromH, int32_t toW, int32_t toH) {
    p[0] = scale(p[0], fromW, toW);
    p[1] = scale(p[1], fromH, toH);
}

int32_t ZVIVS_IDS_RectToPixel(int16_t rect[4], int32_t fromW, int32_t fromH, int32_t toW,
                              int32_t toH) {
    // Adjusting first rejects a null rect and source sizes of 0. It keeps the edges one apart on
    // the source grid, which scaling can undo: at a target width of 100, both 10 and 11 of 1024
    // become 1.
    int32_t st = ZVIVS_IDS_AdjustRect(rect, fromW, fromH);
    if (st != 0) return st;
    if (fromW == 1024 && fromH == 1024) {
        // From the relative grid, every object of a result: the coordinates are at least 0 once
        // adjusted, so the rounding division by 1024 is a shift.
        for (int k = 0; k < 4; k += 2) {
            rect[k] = (int16_t)((toW * rect[k] + 512) >> 10);
            rect[k + 1] = (int16_t)((toH * rect[k + 1] + 512) >> 10);
        }
        return 0;
    }
    for (int k = 0; k < 4; k += 2) {
        zvivs_sdk_point_t p{rect[k], rect[k + 1]};
        ZVIVS_IDS_ScalePoint(&p, fromW, fromH, toW, toH);
        rect[k] = p.x;
        rect[k + 1] = p.y;
    }
    return 0;
}

void ZVIVS_IDS_PolygonToRelative(zvivs_sdk_polygon_t* polygon, int32_t width, int32_t height) {
    // The loop stops at 30 points, while pointNum itself is not corrected. Points change in place,
    // so a second call would scale them again; 960 at width 1920 becomes 512.
    int32_t n = polygon->pointNum < 0 ? 0 : (polygon->pointNum > 30 ? 30 : polygon->pointNum);
    for (int32_t i = 0; i < n; ++i)
        ZVIVS_IDS_ScalePoint(&polygon->points[i], width, height, 1024, 1024);
}

void ZVIVS_IDS_RegionToRelative(zvivs_ids_area_list_t* list, int32_t width, int32_t height) {
    // At most 10 polygons are converted. The cast below needs the list's polygons to have the
    // layout of zvivs_sdk_polygon_t.
    int32_t n = list->polygon_nr < 0 ? 0 : (list->polygon_nr > 10 ? 10 : list->polygon_nr);
    for (int32_t i = 0; i < n; ++i)
        ZVIVS_IDS_PolygonToRelative(reinterpret_cast<zvivs_sdk_polygon_t*>(&list->polygons[i]),
                                    width, height);
}

}  // extern "C"
