/*
 * Puts the model zoo's object detector behind a few plain calls: one builds a detector from a
 * model path, one runs it on pictures into the caller's buffer, one reads a single result back out
 * of that buffer. No state is kept here, so the caller holds the handle, the inited flag and the
 * output record between calls. The order is create, process, spot for indexes below the count
 * process gave, then destroy and uninit.
 */
#include "plugins/ivs/behaviour/rules/balg_rule_change_od.h"

#include <cstdio>
#include <cstring>

#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/ZooRecords.h"
#include "plugins/common/zoo/zv_od_ivs_cnn.h"
#include "plugins/ivs/behaviour/engine/base/base_status.h"

// The module carves the output record with the engine's detector output layout.
static_assert(sizeof(zvivs_od_output_v2_t) == 128 && offsetof(zvivs_od_output_v2_t, num) == 4 &&
                  offsetof(zvivs_od_output_v2_t, objects) == 8,
              "detector output record of 128 bytes: count at 4, objects at 8");
static_assert(sizeof(zvivs_od_object_t) == 128, "detector objects of 128 bytes");

int32_t balg_change_od_create(void** handle, int32_t* inited, const char* model_path,
                              int32_t scene_type, int32_t image_type, void* platform_config,
                              const zvivs_alg_scene_info_t* scene, int32_t max_det) {
    zvivs_od_algorithm_info_t prm;
    std::memset(&prm, 0, sizeof prm);
    prm.byte_size = sizeof prm;
    prm.scene_type = scene_type;
    prm.image_type = image_type;
    prm.weight_path = model_path;
    prm.word24 = reinterpret_cast<uintptr_t>(model_path);
    prm.platform_config_ptr = static_cast<zvivs_platform_config_t*>(platform_config);
    prm.scene = scene;
    prm.max_det_num = max_det;
    prm.max_det_num_valid = BALG_OX_MAX_DET_VALID;
    // The size is worked out from the fields above, so they must be filled before this call.
    prm.memsize = ZV_OD_CalcMemSize(&prm);
    if (prm.memsize < 0) {
        std::printf(" %s failed. %s\n", "(od_create_param.memsize >= 0)",
                    "ZV_OD_CalcMemSize is error\n");
        return BALG_TBA_ECHECK;
    }
    int32_t r = ZV_OD_Init();
    if (r != 0) return r;
    *inited = 1;
    // *inited is already 1 here, so a failing create still leaves the service for the caller to
    // take down.
    return ZV_OD_Create(handle, &prm);
}

int32_t balg_change_od_process(void* handle, zvivs_pic_v2_t* pics, void* output, int32_t cap,
                               int32_t* num) {
    zvivs_od_input_v2_t in;
    std::memset(&in, 0, sizeof in);
    in.tag = 128;
    in.pic_v2 = pics;
    in.rect32 = nullptr;
    auto* out = static_cast<zvivs_od_output_v2_t*>(output);
    out->tag = 128;
    out->num = 0;
    // Only negative codes count as failures; a positive one goes on and the caller gets 0.
    const int32_t r = ZVIVS_BALG_OD_Process(handle, &in, out, 1);
    if (r < 0) return r;
    *num = out->num < cap ? out->num : cap;
    return 0;
}

int32_t balg_change_od_spot(const void* output, int32_t i, balg_change_spot_t* spot) {
    const auto* out = static_cast<const zvivs_od_output_v2_t*>(output);
    // The index is not checked: i must lie in 0 to *num - 1 of the last run.
    const zvivs_od_object_t& o = out->objects[i];
    spot->x0 = o.rect.ul.x;
    spot->y0 = o.rect.ul.y;
    spot->x1 = o.rect.lr.x;
    spot->y1 = o.rect.lr.y;
    spot->conf = o.confidence;
    spot->type = o.bold_type;
    spot->sub_type = o.sub_type;
    return 0;
}

int32_t balg_change_od_destroy(void* handle) {
    return ZV_OD_Destroy(handle);
}

int32_t balg_change_od_uninit(void) {
    return ZV_OD_Uninit();
}
