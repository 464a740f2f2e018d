#include "plugins/ivs/behaviour/engine/base/base_mem.h"

#include <cstdio>
#include <cstring>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"

size_t balg_align_size(size_t size) {
    return (size + 31u) & ~static_cast<size_t>(31u);
}

uint8_t* balg_align_ptr(uint8_t* p) {
    return reinterpret_cast<uint8_t*>(BALG_ALIGN32(reinterpret_cast<uintptr_t>(p)));
}

namespace {

int32_t createHandle(ZVIVS_SDK_Utils_MemHndl* out, const char* name) {
    zvivs_mem_cfg_t cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.track = 1;
    std::snprintf(cfg.name, sizeof cfg.name, "%.127s", name);
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_ANY;
    return ZVIVS_SDK_Utils_Mem_Create(out, &cfg);
}

}  // namespace

void* mem_handle_create_with_malloc(ZVIVS_SDK_Utils_MemHndl* out, const char* name, size_t size) {
    if (name == nullptr || out == nullptr) return nullptr;
    *out = nullptr;
    if (createHandle(out, name) != 0 || *out == nullptr) {
        BALG_LOGE("%s(%d): ZVIVS_SDK_Utils_Mem_Create malloc fail\n", __FILE__, __LINE__);
        *out = nullptr;
        return nullptr;
    }
    void* p = size > 0 ? ZVIVS_SDK_Utils_Mem_CallocCpu(*out, size) : nullptr;
    if (p == nullptr) {
        BALG_LOGE("%s(%d): ZVIVS_SDK_Utils_Mem_CallocCpu malloc fail\n", __FILE__, __LINE__);
        ZVIVS_SDK_Utils_Mem_Delete(*out);
        *out = nullptr;
        return nullptr;
    }
    return p;
}

void* mem_malloc(ZVIVS_SDK_Utils_MemHndl hndl, size_t size) {
    if (hndl == nullptr || size == 0) return nullptr;
    return ZVIVS_SDK_Utils_Mem_CallocCpu(hndl, size);
}

int32_t mem_free(ZVIVS_SDK_Utils_MemHndl hndl, void* ptr) {
    BALG_CHECK(hndl != nullptr, "(hndl != NULL)", "mem_free hndl is null");
    const int32_t ret = ZVIVS_SDK_Utils_Mem_FreeCpu(hndl, ptr);
    if (ret != 0) {
        BALG_REPORT_CALL("ZVIVS_SDK_Utils_Mem_FreeCpu(hndl, ptr)", ret);
        return ret < 0 ? ret : BALG_TBA_EFAIL;
    }
    return 0;
}

int32_t mem_handle_destroy_with_free(ZVIVS_SDK_Utils_MemHndl h_mem_handle, void* p_sys_mem) {
    BALG_CHECK(h_mem_handle != nullptr, "(h_mem_handle != NULL)",
               "mem_handle_destroy_with_free handle is null");
    int32_t ret = ZVIVS_SDK_Utils_Mem_FreeCpu(h_mem_handle, p_sys_mem);
    if (ret != 0) {
        BALG_REPORT_CALL("ZVIVS_SDK_Utils_Mem_FreeCpu(h_mem_handle, p_sys_mem)", ret);
        return ret < 0 ? ret : BALG_TBA_EFAIL;
    }
    ret = ZVIVS_SDK_Utils_Mem_Delete(h_mem_handle);
    if (ret != 0) {
        BALG_REPORT_CALL("ZVIVS_SDK_Utils_Mem_Delete(h_mem_handle)", ret);
        return ret < 0 ? ret : BALG_TBA_EFAIL;
    }
    return 0;
}

int32_t mem_two_handle_create(ZVIVS_SDK_Utils_MemHndl* pp_mem_handle, void** pp_alg_handle,
                              const char* name, const void* platform_config) {
    BALG_CHECK(pp_mem_handle != nullptr && pp_alg_handle != nullptr && name != nullptr,
               "(pp_mem_handle != NULL)", "mem_two_handle_create argument is null");
    BALG_CALL_T(createHandle(pp_mem_handle, name),
                "ZVIVS_SDK_Utils_Mem_Create(pp_mem_handle, &sdk_mem_utils)");
    ZVIVS_ALG_Utils_CreatePrm create_param;
    std::memset(&create_param, 0, sizeof create_param);
    create_param.platform_config = static_cast<const zvivs_platform_config_t*>(platform_config);
    create_param.handle_name = name;
    create_param.mem_handle = *pp_mem_handle;
    BALG_CALL_T(ZVIVS_ALG_Utils_Create(pp_alg_handle, &create_param),
                "ZVIVS_ALG_Utils_Create(pp_alg_handle, &create_param)");
    return 0;
}

int32_t mem_two_handle_destroy(ZVIVS_SDK_Utils_MemHndl h_mem_handle, void* h_util_handle) {
    if (h_util_handle != nullptr) BALG_CALL(ZVIVS_ALG_Utils_Destroy(h_util_handle));
    if (h_mem_handle != nullptr) BALG_CALL(ZVIVS_SDK_Utils_Mem_Delete(h_mem_handle));
    return 0;
}

int32_t mem_buffer_check(const void* cursor, const void* block, const char* name, int64_t size) {
    const int64_t used = static_cast<const uint8_t*>(cursor) - static_cast<const uint8_t*>(block);
    ZVIVS_SDK_Printf("\33[1;33m[%s]alloc memsize:%d, use_memsize:%d ok!\n\33[m", name ? name : "",
                     static_cast<int>(size), static_cast<int>(used));
    if (size >= used) return 0;
    BALG_LOGE("[%s] out of memory use_memsize(%d) > malloc(%d)\n", name ? name : "",
              static_cast<int>(used), static_cast<int>(size));
    return BALG_TBA_EFAIL;
}

// ---- shared records --------------------------------------------------------------------------

namespace {
constexpr size_t kOdRecord = 128;
constexpr size_t kOdObject = 128;
}  // namespace

int32_t balg_sdk_od_alloc_output_memsize(void*, int32_t batch_size, int32_t max_obj_num,
                                         size_t* size) {
    BALG_CHECK(batch_size > 0, "(batch_size >0)",
               "balg_sdk_od_alloc_output_memsize batch_size must >0");
    BALG_CHECK(max_obj_num > 0, "(max_obj_num >0)",
               "balg_sdk_od_alloc_output_memsize max_obj_num must >0");
    const size_t b = static_cast<size_t>(batch_size), m = static_cast<size_t>(max_obj_num);
    *size = balg_align_size(*size) + b * kOdRecord + b * m * kOdObject;
    return 0;
}

int32_t balg_sdk_od_alloc_output_buffer(balg_od_output_t** out, int32_t batch_size,
                                        int32_t max_obj_num, uint8_t** cursor) {
    BALG_CHECK(batch_size > 0, "(batch_size >0)",
               "balg_sdk_od_alloc_output_buffer batch_size must >0");
    BALG_CHECK(max_obj_num > 0, "(max_obj_num >0)",
               "balg_sdk_od_alloc_output_buffer max_obj_num must >0");
    uint8_t* p = balg_align_ptr(*cursor);
    auto* recs = reinterpret_cast<balg_od_output_t*>(p);
    p += static_cast<size_t>(batch_size) * kOdRecord;
    for (int32_t i = 0; i < batch_size; ++i) {
        recs[i].objs = p;
        p += static_cast<size_t>(max_obj_num) * kOdObject;
    }
    *out = recs;
    *cursor = p;
    return 0;
}

static_assert(sizeof(balg_od_output_t) == 128, "detector output record is 128 bytes");

namespace {
// Byte positions of the pointers in the tracker's create (208 bytes), input and output records
// (plugins/ivs/tracker/zvivs_alg_mot.h).
constexpr size_t kMotCreatePlatform = 8, kMotCreateScene = 128, kMotCreateModelPath = 136,
                 kMotCreateCfgPath = 144, kMotCreateImage = 152, kMotCreateExt = 168;
constexpr size_t kMotInImage = 8, kMotInObj = 32, kMotInFace = 40, kMotInPlate = 48, kMotInMov = 64;
constexpr size_t kMotOutTrk = 16, kMotOutRel = 24;

void setPtr(uint8_t* rec, size_t off, const void* value) {
    std::memcpy(rec + off, &value, sizeof value);
}
}  // namespace

int32_t mem_cal_mot_param(void*, int32_t path_len, size_t* size) {
    const size_t L = path_len > 0 ? static_cast<size_t>(path_len) : 0;
    size_t s = balg_align_size(*size) + 224 + 128 + L;
    s = balg_align_size(s) + L;
    s = balg_align_size(s) + 128 + 256 + 256;
    *size = s;
    return 0;
}

int32_t mem_alloc_mot_param(void** out, int32_t path_len, uint8_t** cursor) {
    const size_t L = path_len > 0 ? static_cast<size_t>(path_len) : 0;
    uint8_t* rec = balg_align_ptr(*cursor);
    uint8_t* p = rec + 224;
    setPtr(rec, kMotCreatePlatform, p);
    p += 128;
    setPtr(rec, kMotCreateModelPath, p);
    p += L;
    p = balg_align_ptr(p);
    setPtr(rec, kMotCreateCfgPath, p);
    p += L;
    p = balg_align_ptr(p);
    setPtr(rec, kMotCreateImage, p);
    p += 128;
    setPtr(rec, kMotCreateExt, p);
    p += 256;
    setPtr(rec, kMotCreateScene, p);
    p += 256;
    *out = rec;
    *cursor = p;
    return 0;
}

int32_t mem_cal_mot_inputv2(void*, int32_t n, size_t* size) {
    const size_t c = n > 0 ? static_cast<size_t>(n) : 0;
    *size = balg_align_size(*size) + 128 + 544 + 3 * c * 128 + 128;
    return 0;
}

int32_t mem_alloc_mot_inputv2(void** out, int32_t n, uint8_t** cursor) {
    const size_t c = n > 0 ? static_cast<size_t>(n) : 0;
    uint8_t* rec = balg_align_ptr(*cursor);
    uint8_t* p = rec + 128;
    setPtr(rec, kMotInImage, p);
    p += 544;
    setPtr(rec, kMotInObj, p);
    p += c * 128;
    setPtr(rec, kMotInFace, p);
    p += c * 128;
    setPtr(rec, kMotInPlate, p);
    p += c * 128;
    setPtr(rec, kMotInMov, p);
    p += 128;
    *out = rec;
    *cursor = p;
    return 0;
}

int32_t mem_cal_mot_outputfuse(void*, int32_t n, size_t* size) {
    const size_t c = n > 0 ? static_cast<size_t>(n) : 0;
    *size = balg_align_size(*size) + 128 + 256 * c;
    return 0;
}

int32_t mem_alloc_mot_outputfuse(void** out, int32_t n, uint8_t** cursor) {
    const size_t c = n > 0 ? static_cast<size_t>(n) : 0;
    uint8_t* rec = balg_align_ptr(*cursor);
    uint8_t* p = rec + 128;
    setPtr(rec, kMotOutTrk, p);
    p += c * 128;
    setPtr(rec, kMotOutRel, p);
    p += c * 128;
    *out = rec;
    *cursor = p;
    return 0;
}

int32_t mem_cal_vds_per_frame(void*, int32_t n, size_t* size) {
    const size_t c = n > 0 ? static_cast<size_t>(n) : 0;
    *size = balg_align_size(*size) + 160 + 1152 * c;
    return 0;
}

int32_t mem_alloc_vds_per_frame(void** out, int32_t n, uint8_t** cursor) {
    const size_t c = n > 0 ? static_cast<size_t>(n) : 0;
    uint8_t* p = balg_align_ptr(*cursor);
    void* entries = p + 160;
    void* area = p + 128;
    std::memcpy(p + 24, &entries, sizeof entries);
    std::memcpy(p + 112, &area, sizeof area);
    *out = p;
    *cursor = p + 160 + 1152 * c;
    return 0;
}

int32_t mem_cal_compare_feature(void*, int32_t n, size_t* size) {
    const size_t c = n > 0 ? static_cast<size_t>(n) : 0;
    size_t s = balg_align_size(*size) + 128 + 4 * c;
    *size = balg_align_size(s) + 4 * c;
    return 0;
}

int32_t mem_alloc_compare_feature(void** out, int32_t n, uint8_t** cursor) {
    const size_t c = n > 0 ? static_cast<size_t>(n) : 0;
    uint8_t* head = balg_align_ptr(*cursor);
    uint8_t* ids = head + 128;
    uint8_t* thresh = balg_align_ptr(ids + 4 * c);
    std::memcpy(head + 40, &ids, sizeof ids);
    std::memcpy(head + 48, &thresh, sizeof thresh);
    *out = head;
    *cursor = thresh + 4 * c;
    return 0;
}

// ---- per-object statistics -------------------------------------------------------------------

int32_t statistics_geometry_update(balg_geometry_stat_t* stat, const balg_base_info_t* base_info,
                                   balg_image_size_t image_size, int32_t max_count) {
    BALG_CHECK(stat != nullptr && base_info != nullptr, "(pobj != NULL)",
               "statistics_geometry_update pobj is null");
    BALG_CHECK(max_count > 0, "(max_count > 0)",
               "statistics_geometry_update  max_count <= 0 error");
    const zvivs_rect_t& r = base_info->rect;
    if (r.ul.x == 0 && r.ul.y == 0 && r.lr.x == 0 && r.lr.y == 0) {
        BALG_LOGI("[statistics_geometry_update]obj rect is all 0, return \n");
        return 0;
    }
    BALG_CHECK(image_size.width != 0 && image_size.height != 0,
               "(image_size.width*image_size.height != 0)",
               "statistics_geometry_update image size is 0");
    balg_geometry_stat_t& s = *stat;
    s.count = s.count + 1 < max_count ? s.count + 1 : max_count;
    const float W = static_cast<float>(image_size.width), H = static_cast<float>(image_size.height);
    const float cx = static_cast<float>(r.ul.x + r.lr.x) / 2.0f / W * 1024.0f;
    const float cy = static_cast<float>(r.ul.y + r.lr.y) / 2.0f / H * 1024.0f;
    const float w = static_cast<float>(r.lr.x - r.ul.x) / W * 1024.0f;
    const float h = static_cast<float>(r.lr.y - r.ul.y) / H * 1024.0f;
    const int32_t n = s.count;
    BALG_CALL_T(math_update_mean(&s.center_x_mean, n, cx),
                "math_update_mean(&pobj.center_x_mean, pobj.count, rect32f.cx)");
    BALG_CALL_T(math_update_mean(&s.center_y_mean, n, cy),
                "math_update_mean(&pobj.center_y_mean, pobj.count, rect32f.cy)");
    BALG_CALL_T(math_update_mean(&s.width_mean, n, w),
                "math_update_mean(&pobj.width_mean, pobj.count, rect32f.w)");
    BALG_CALL_T(math_update_mean(&s.height_mean, n, h),
                "math_update_mean(&pobj.height_mean, pobj.count, rect32f.h)");
    BALG_CALL_T(math_update_mean(&s.velocity_x_mean, n - 1, 0.0f),
                "math_update_mean(&pobj.velocity_x_mean, pobj.count - 1, 0)");
    BALG_CALL_T(math_update_mean(&s.velocity_y_mean, n - 1, 0.0f),
                "math_update_mean(&pobj.velocity_y_mean, pobj.count - 1, 0)");
    BALG_CALL_T(math_update_mean(&s.center_x_2_mean, n, cx * cx),
                "math_update_mean(&pobj.center_x_2_mean, pobj.count, cx2)");
    BALG_CALL_T(math_update_mean(&s.center_y_2_mean, n, cy * cy),
                "math_update_mean(&pobj.center_y_2_mean, pobj.count, cy2)");
    BALG_CALL_T(math_update_mean(&s.width_2_mean, n, w * w),
                "math_update_mean(&pobj.width_2_mean, pobj.count, w2)");
    BALG_CALL_T(math_update_mean(&s.height_2_mean, n, h * h),
                "math_update_mean(&pobj.height_2_mean, pobj.count, h2)");
    BALG_CALL_T(math_update_mean(&s.velocity_x_2_mean, n - 1, 0.0f),
                "math_update_mean(&pobj.velocity_x_2_mean, pobj.count - 1, 0)");
    BALG_CALL_T(math_update_mean(&s.velocity_y_2_mean, n - 1, 0.0f),
                "math_update_mean(&pobj.velocity_y_2_mean, pobj.count - 1, 0)");
    const auto var = [](float m2, float m) {
        const float v = m2 - m * m;
        return v > 0.0f ? v : 0.0f;
    };
    s.center_x_var = var(s.center_x_2_mean, s.center_x_mean);
    s.center_y_var = var(s.center_y_2_mean, s.center_y_mean);
    s.width_var = var(s.width_2_mean, s.width_mean);
    s.height_var = var(s.height_2_mean, s.height_mean);
    s.velocity_y_var = var(s.velocity_y_2_mean, s.velocity_y_mean);
    s.velocity_x_var = var(s.velocity_x_2_mean, s.velocity_x_mean);
    return 0;
}

int32_t statistics_statu_update(const balg_base_info_t* base_info, balg_obj_statu_stat_t* stat) {
    if (base_info == nullptr || stat == nullptr) return 0;
    stat->count += 1;
    if (base_info->state == BALG_TBA_OBJ_STATE_DELETED) {
        BALG_LOGE("obj_statu_statistics_update: invalid deleted object");
        return 0;
    }
    if (base_info->motion_status == 0)
        stat->still += 1;
    else if (base_info->motion_status == 1)
        stat->motion += 1;
    else
        BALG_LOGW("update_obj_status_stats: invalid motion status %d", base_info->motion_status);
    if (base_info->create_by_ot == 0)
        stat->cnn += 1;
    else if (base_info->create_by_ot == 1)
        stat->acc += 1;
    else if (base_info->create_by_ot == 2)
        stat->md += 1;
    else if (base_info->state != 3)
        BALG_LOGE("update_obj_status_stats: invalid create source %d for active object",
                  base_info->create_by_ot);
    return 0;
}

int32_t statistics_type_update(const balg_base_info_t* base_info, balg_obj_type_stat_t* stat) {
    if (base_info == nullptr || stat == nullptr) return 0;
    stat->count += 1;
    if (stat->num < 0) stat->num = 0;
    for (int32_t i = 0; i < stat->num && i < BALG_TBA_MAX_TYPE_STAT; ++i) {
        if (stat->class_[i] == base_info->obj_type && stat->sub_class[i] == base_info->sub_type) {
            stat->class_count[i] += 1;
            return 0;
        }
    }
    if (stat->num >= BALG_TBA_MAX_TYPE_STAT) {
        BALG_LOGE("Max object types reached: %d", BALG_TBA_MAX_TYPE_STAT);
        return 0;
    }
    stat->class_[stat->num] = base_info->obj_type;
    stat->sub_class[stat->num] = base_info->sub_type;
    stat->class_count[stat->num] = 1;
    stat->num += 1;
    return 0;
}
