// Blocks and their carving. The running pointer is raised to a 32-byte boundary before every
// area; the size twins apply the same arithmetic to a running size.
#include "plugins/common/zoo/ZooMem.h"

#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/ZooLog.h"

namespace {

template <class T>
T* place(uint64_t* running, uint64_t bytes) {
    *running = balg_align32(*running);
    T* at = reinterpret_cast<T*>(static_cast<uintptr_t>(*running));
    *running += bytes;
    return at;
}

// One OD input v2 array: the records back to back, then per record its picture area and, right
// behind it, its rectangles, flags and 32-bit rectangles. Writes only when carve is set.
void odInputPlan(bool carve, zvivs_od_input_v2_t** out, int32_t count, int32_t a,
                 uint64_t* running) {
    const uint64_t n = count > 0 ? static_cast<uint64_t>(count) : 0;
    const uint64_t objs = a > 0 ? static_cast<uint64_t>(a) : 0;
    zvivs_od_input_v2_t* recs =
        place<zvivs_od_input_v2_t>(running, n * sizeof(zvivs_od_input_v2_t));
    if (carve) *out = recs;
    for (uint64_t i = 0; i < n; ++i) {
        auto* pic = place<zvivs_pic_v2_t>(running, BALG_OX_PIC_AREA);
        auto* rect = reinterpret_cast<zvivs_rect_tag*>(static_cast<uintptr_t>(*running));
        *running += objs * sizeof(zvivs_rect_tag);
        auto* flag = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(*running));
        *running += objs * sizeof(int32_t);
        auto* rect32 = reinterpret_cast<ZVOP_Rect_t*>(static_cast<uintptr_t>(*running));
        *running += objs * sizeof(ZVOP_Rect_t);
        if (carve) {
            recs[i].pic_v2 = pic;
            recs[i].rect = rect;
            recs[i].rect_flag = flag;
            recs[i].rect32 = rect32;
        }
    }
}

void odOutputPlan(bool carve, zvivs_od_output_v2_t** out, int32_t count, int32_t a,
                  uint64_t* running) {
    const uint64_t n = count > 0 ? static_cast<uint64_t>(count) : 0;
    const uint64_t objs = a > 0 ? static_cast<uint64_t>(a) : 0;
    zvivs_od_output_v2_t* recs =
        place<zvivs_od_output_v2_t>(running, n * sizeof(zvivs_od_output_v2_t));
    if (carve) *out = recs;
    for (uint64_t i = 0; i < n; ++i) {
        auto* objects = reinterpret_cast<zvivs_od_object_t*>(static_cast<uintptr_t>(*running));
        *running += objs * sizeof(zvivs_od_object_t);
        if (carve) recs[i].objects = objects;
    }
}

}  // namespace

extern "C" {

void* create_mem_handle_and_malloc(ZVIVS_SDK_Utils_MemHndl* h_mem_handle, const char* name,
                                   uint64_t size) {
    if (!name || !h_mem_handle) return nullptr;
    zvivs_mem_cfg_t cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.track = 1;
    std::snprintf(cfg.name, sizeof cfg.name, "%s", name);
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_ANY;
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    if (ZVIVS_SDK_Utils_Mem_Create(&h, &cfg) != 0 || !h) {
        ZOO_LOGE(BALG_OX_MODULE, "%s(%d): ZVIVS_SDK_Utils_Mem_Create malloc fail\n", __FILE__,
                 __LINE__);
        return nullptr;
    }
    *h_mem_handle = h;
    void* block = size > 0 && size <= SIZE_MAX
                      ? ZVIVS_SDK_Utils_Mem_CallocCpu(h, static_cast<size_t>(size))
                      : nullptr;
    if (!block) {
        ZOO_LOGE(BALG_OX_MODULE, "%s(%d): ZVIVS_SDK_Utils_Mem_CallocCpu malloc fail\n", __FILE__,
                 __LINE__);
        ZVIVS_SDK_Utils_Mem_Delete(h);
        *h_mem_handle = nullptr;
        return nullptr;
    }
    return block;
}

int32_t base_mem_destroy(ZVIVS_SDK_Utils_MemHndl h_mem_handle, void* p_sys_mem) {
    ZOO_CALL(BALG_OX_MODULE, "ZVIVS_SDK_Utils_Mem_FreeCpu(h_mem_handle, p_sys_mem)",
             ZVIVS_SDK_Utils_Mem_FreeCpu(h_mem_handle, p_sys_mem));
    ZOO_CALL(BALG_OX_MODULE, "ZVIVS_SDK_Utils_Mem_Delete(h_mem_handle)",
             ZVIVS_SDK_Utils_Mem_Delete(h_mem_handle));
    return 0;
}

int32_t base_mem_check(uint64_t buf_tmp_use, const void* p_sys_mem, const char* name,
                       int32_t mem_size) {
    const int64_t used = static_cast<int64_t>(buf_tmp_use - reinterpret_cast<uintptr_t>(p_sys_mem));
    ZVIVS_SDK_Printf("\033[1m\033[40;33m[%s]alloc memsize:%d, use_memsize:%d ok!\033[0m\n",
                     name ? name : "", mem_size, static_cast<int32_t>(used));
    if (used > mem_size) {
        ZOO_LOGE(BALG_OX_MODULE, "[%s] out of memory use_memsize(%d) > malloc(%d)\n",
                 name ? name : "", static_cast<int32_t>(used), mem_size);
        return BALG_OX_EFAIL;
    }
    return 0;
}

int32_t base_mem_alg_utils_create(ZVIVS_ALG_UTILS_HANDLE* pp_handle,
                                  ZVIVS_SDK_Utils_MemHndl p_mem_handle,
                                  const zvivs_platform_config_t* plat_config, const char* name) {
    ZVIVS_ALG_Utils_CreatePrm create_param;
    std::memset(&create_param, 0, sizeof create_param);
    create_param.platform_config = plat_config;
    create_param.handle_name = name;
    create_param.mem_handle = p_mem_handle;
    ZOO_CALL(BALG_OX_MODULE, "ZVIVS_ALG_Utils_Create(pp_handle, &create_param)",
             ZVIVS_ALG_Utils_Create(pp_handle, &create_param));
    return 0;
}

int32_t base_mem_alg_utils_destory(ZVIVS_ALG_UTILS_HANDLE handle) {
    if (!handle) return 0;
    ZOO_CALL(BALG_OX_MODULE, "ZVIVS_ALG_Utils_Destroy(handle)", ZVIVS_ALG_Utils_Destroy(handle));
    return 0;
}

int32_t base_mem_alloc_od_inputv2(zvivs_od_input_v2_t** out, int32_t count, int32_t a,
                                  uint64_t* running) {
    if (!out || !running) return BALG_OX_EINVAL;
    odInputPlan(true, out, count, a, running);
    return 0;
}

int32_t base_mem_cal_od_inputv2(int32_t count, int32_t a, uint64_t* running) {
    if (!running) return BALG_OX_EINVAL;
    odInputPlan(false, nullptr, count, a, running);
    return 0;
}

int32_t base_mem_alloc_od_outputv2(zvivs_od_output_v2_t** out, int32_t count, int32_t a,
                                   uint64_t* running) {
    if (!out || !running) return BALG_OX_EINVAL;
    odOutputPlan(true, out, count, a, running);
    return 0;
}

int32_t base_mem_cal_od_outputv2(int32_t count, int32_t a, uint64_t* running) {
    if (!running) return BALG_OX_EINVAL;
    odOutputPlan(false, nullptr, count, a, running);
    return 0;
}

int32_t base_mem_alloc_oc_create(zvivs_alg_oc_create_t** out, uint64_t* running) {
    if (!out || !running) return BALG_OX_EINVAL;
    auto* base = place<uint8_t>(running, 832);
    auto* rec = reinterpret_cast<zvivs_alg_oc_create_t*>(base);
    rec->platform_config = reinterpret_cast<zvivs_platform_config_t*>(base + 192);
    rec->model_path = reinterpret_cast<const char*>(base + 320);
    rec->scene = reinterpret_cast<const zvivs_alg_scene_info_t*>(base + 576);
    *out = rec;
    return 0;
}

int32_t base_mem_alloc_oc_inputvx(zvivs_alg_oc_wrapper_t** out, int32_t max_obj_num,
                                  uint64_t* running) {
    ZOO_CHECK(BALG_OX_MODULE, (max_obj_num > 0), "base_mem_alloc_oc_input max_obj_num must >0",
              BALG_OX_EINVAL);
    if (!out || !running) return BALG_OX_EINVAL;
    auto* wrapper = place<zvivs_alg_oc_wrapper_t>(running, sizeof(zvivs_alg_oc_wrapper_t));
    auto* input = reinterpret_cast<zvivs_alg_oc_input_t*>(static_cast<uintptr_t>(*running));
    *running += sizeof(zvivs_alg_oc_input_t);
    auto* objs = reinterpret_cast<zvivs_alg_oc_input_obj_t*>(static_cast<uintptr_t>(*running));
    *running += static_cast<uint64_t>(max_obj_num) * sizeof(zvivs_alg_oc_input_obj_t);
    wrapper->data = input;
    input->obj = objs;
    *out = wrapper;
    return 0;
}

int32_t base_mem_alloc_oc_outputvx(zvivs_alg_oc_wrapper_t** out, const balg_oc_output_mem_t* mem,
                                   int32_t count, uint64_t* running) {
    ZOO_CHECK_T(BALG_OX_MODULE, count > 0, "(max_obj_num > 0)",
                "base_mem_alloc_oc_outputvx max_obj_num must >0", BALG_OX_EINVAL);
    if (!out || !mem || !running || mem->feat_num > BALG_OC_MAX_FEAT_LAYER) return BALG_OX_EINVAL;
    auto* wrapper = place<zvivs_alg_oc_wrapper_t>(running, sizeof(zvivs_alg_oc_wrapper_t));
    auto* objs = reinterpret_cast<zvivs_alg_oc_output_obj_t*>(static_cast<uintptr_t>(*running));
    *running += static_cast<uint64_t>(count) * sizeof(zvivs_alg_oc_output_obj_t);
    wrapper->data = objs;
    for (int32_t i = 0; i < count; ++i) {
        zvivs_alg_oc_output_obj_t& o = objs[i];
        o.feat_num = mem->feat_num;
        if (mem->attr_num > 0) {
            o.attr = place<zvivs_alg_oc_attr_t>(
                running, static_cast<uint64_t>(mem->attr_num) * sizeof(zvivs_alg_oc_attr_t));
            o.attr_capacity = mem->attr_num;
        }
        if (mem->feat_num > 0) {
            o.feat = place<zvivs_alg_oc_feature_t>(
                running, static_cast<uint64_t>(mem->feat_num) * sizeof(zvivs_alg_oc_feature_t));
            for (int32_t j = 0; j < mem->feat_num; ++j) {
                const int32_t bytes = mem->feat_bytes[j] > 0 ? mem->feat_bytes[j] : 0;
                o.feat[j].data = place<float>(running, static_cast<uint64_t>(bytes));
                o.feat[j].capacity = bytes;
            }
        }
    }
    *out = wrapper;
    return 0;
}

int32_t base_cap_get_batch_size(int32_t batch_size) {
    if (batch_size >= 1 && batch_size <= BALG_OX_MAX_BATCH_SIZE) return batch_size;
    ZOO_LOGW(BALG_OX_MODULE, "[%s] actual batch_size(=%d) is invalid,has been changed as %d\n",
             "base_cap_get_batch_size", batch_size, 1);
    return 1;
}

int32_t base_cap_get_camera_num(int32_t channels) {
    if (channels >= 1 && channels <= BALG_OX_MAX_CAMERA_NUM) return channels;
    ZOO_LOGW(BALG_OX_MODULE, "[%s] actual channels(=%d) is invalid,has been changed as %d\n",
             "base_cap_get_camera_num", channels, 1);
    return 1;
}

int32_t max_od_num_check(int32_t valid, int32_t max_det_num) {
    const int32_t limit = valid ? 999999 : 800;
    if (max_det_num >= 1 && max_det_num <= limit) {
        std::printf("max_od_num is set pParam->max_det_num(%d)\n\n", max_det_num);
        std::printf("\n");
        return max_det_num;
    }
    std::printf(valid ? "warning pParam->max_det_num: %d is error and set as default %d \n\n"
                      : "warnign pParam->max_det_num: %d is error and set as default %d \n\n",
                max_det_num, 100);
    std::printf("\n");
    return 100;
}

}  // extern "C"
