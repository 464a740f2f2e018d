// CNN motion detection: handle, per-camera models, processing, merge, flush and release.
#include "plugins/common/zoo/CnnMd.h"

#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/DetUtils.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/OdSelect.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/ZooMem.h"

namespace {

constexpr int32_t kResetFrames = 2000;

double nowMs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

[[maybe_unused]] bool climbing(const balg_ox_param_t* p) {
    return (p->func_type == 8 && p->sub_func_type == 4) ||
           (p->func_type == 26 && p->sub_func_type == 5);
}

// The fixed part and the result arrays, in carving order; carve = false only sums.
struct Layout {
    cnnmd_handle_t* handle = nullptr;
    balg_ox_param_t* param = nullptr;
    balg_ox_models_t* models = nullptr;
    int32_t* counters = nullptr;
    balg_od_debug_param_t* debug = nullptr;
    uint32_t* check = nullptr;
    cnnmd_api_result_t* result = nullptr;
};

template <class T>
T* take(uint64_t& p, uint64_t bytes) {
    p = balg_align32(p);
    T* at = reinterpret_cast<T*>(static_cast<uintptr_t>(p));
    p += bytes;
    return at;
}

uint64_t plan(uint64_t start, const balg_ox_param_t* param, bool carve, Layout* out) {
    uint64_t p = start;
    Layout l;
    l.handle = take<cnnmd_handle_t>(p, sizeof(cnnmd_handle_t));
    l.param = take<balg_ox_param_t>(p, sizeof(balg_ox_param_t));
    l.models = take<balg_ox_models_t>(p, sizeof(balg_ox_models_t));
    l.counters = take<int32_t>(p, sizeof(int32_t) * (MAX_MODEL_NUM + 1));
    l.debug = take<balg_od_debug_param_t>(p, sizeof(balg_od_debug_param_t));
    l.check = take<uint32_t>(p, sizeof(uint32_t));
    l.result = take<cnnmd_api_result_t>(p, sizeof(cnnmd_api_result_t));
    if (carve) {
        base_mem_alloc_od_inputv2(&l.result->inputv2, param->batch_size, param->max_obj_num, &p);
        base_mem_alloc_od_outputv2(&l.result->outputv2, param->batch_size, param->max_obj_num, &p);
        base_mem_alloc_od_outputv2(&l.result->outputv2_spare, param->batch_size, param->max_obj_num,
                                   &p);
        *out = l;
    } else {
        base_mem_cal_od_inputv2(param->batch_size, param->max_obj_num, &p);
        base_mem_cal_od_outputv2(param->batch_size, param->max_obj_num, &p);
        base_mem_cal_od_outputv2(param->batch_size, param->max_obj_num, &p);
    }
    return p;
}

cnnmd_handle_t* checked(void* handle) {
    auto* h = static_cast<cnnmd_handle_t*>(handle);
    return h && h->magic_param == g_cnnmd_magic_num ? h : nullptr;
}

// The model of a camera: with one model always model 0, else the one bound to the camera.
int32_t balg_nnx_select_os_model_index(const cnnmd_handle_t* h, int32_t camera_id) {
    const balg_ox_models_t* m = h->p_models;
    const int32_t modle_num = m->num;
    ZOO_CHECK_T(BALG_OD_MODULE, modle_num > 0 && modle_num <= MAX_MODEL_NUM,
                "(modle_num > 0 && modle_num <= MAX_MODEL_NUM)",
                "balg_nnx_od_choice_model_index must 0 < modle_num <= MAX_OS_DETS_MODEL_NUM",
                BALG_OX_EINVAL);
    if (modle_num == 1) return 0;
    for (int32_t i = 0; i < modle_num; ++i)
        if (m->p_model_channelID_record[i] == camera_id) return i;
    ZOO_LOGE(BALG_OD_MODULE, "not find any model with camera %d matched\n", camera_id);
    return -1;
}

int32_t cnnmd_match_camera_slot(cnnmd_handle_t* h, int32_t camera_id) {
    balg_ox_models_t* m = h->p_models;
    if (m->num == 1) return 0;
    for (int32_t i = 0; i < m->num; ++i)
        if (m->p_model_channelID_record[i] == camera_id) return i;
    for (int32_t i = 0; i < m->num; ++i)
        if (m->p_model_channelID_record[i] == -1) {
            m->p_model_channelID_record[i] = camera_id;
            return i;
        }
    ZOO_LOGE(BALG_OD_MODULE, "can not find right model matched with camera id %d\n", camera_id);
    return -1;
}

int32_t balg_cnnmd_process(cnnmd_handle_t* h, zvivs_od_input_v2_t* entry,
                           zvivs_od_output_v2_t* motion, int32_t b) {
    const bool timed = h->p_debug_param->time_e != 0;
    const double t0 = timed ? nowMs() : 0.0;
    const int32_t camera = entry->pic_v2 ? static_cast<int32_t>(entry->pic_v2->camera_id) : -1;
    const int32_t index = balg_nnx_select_os_model_index(h, camera);
    if (index < 0 || index >= h->p_models->num) {
        ZOO_LOGE(BALG_OD_MODULE, "model_index(%d) is invalid\n", index);
        return BALG_OX_EUNSUPPORTED;
    }
    balg_ox_model_t* model = &h->p_models->p_model[index];
    int32_t& counter = h->p_frame_count[1 + index];
    ++counter;
    balg_ox_in_out_t in_out;
    in_out.input = entry;
    in_out.output = motion;
    in_out.start = 0;
    in_out.end = b;
    in_out.debug_param = h->p_debug_param;
    in_out.roi_rects = nullptr;
    ZOO_CALL(BALG_OD_MODULE, "balg_ox_model_process(model, &in_out, balg_ox_model_init_cnnmd)",
             balg_ox_model_process(model, &in_out, balg_ox_model_init_cnnmd));
    model_process_inner(model, &h->p_debug_param->model_param);
    ZOO_LOGI(BALG_OD_MODULE,
             "***************************model index(%d) has count (%d) "
             "frames*************************\n",
             index, counter);
    if (counter > kResetFrames) {
        ZOO_LOGW(BALG_OD_MODULE,
                 "video_changed lead to flush camera_id(%d) od_handle frame_nr to zero: %d\n",
                 camera, counter);
        ZOO_CALL(BALG_OD_MODULE, "balg_ox_model_control(model, ZVOP_CMD_HIDX_RESET, 0)",
                 balg_ox_model_control(model, ZVOP_CMD_HIDX_RESET, nullptr));
        counter = 0;
    }
    if (timed)
        std::printf("\t%s :\tcost = %.3f ms\n", "[MD-TIME] balg_md_process ", (nowMs() - t0) / b);
    return 0;
}

// Releases what a creation obtained: the models made so far and the block.
void releaseCreated(cnnmd_handle_t* h, bool models) {
    if (models && h->p_models->num > 0) balg_ox_models_destroy(h->p_models);
    h->p_models->~balg_ox_models_t();
    h->magic_param = 0;
    base_mem_destroy(h->hMem, h->p_sys_mem);
}

// ---- operator tables ----

int32_t cnnmd_public_create(void** handle, const balg_ox_param_t* param) {
    const int32_t r = ZVIVS_ALG_INNER_CNNMD_Create(handle, param);
    if (r < 0) {
        ZOO_LOG_RET(BALG_OD_MODULE, "ZVIVS_ALG_INNER_CNNMD_Create(handle, (balg_ox_param_t*)param)",
                    r);
        return r;
    }
    return 0;
}

int32_t cnnmd_public_control(void* handle, int32_t cmd, void* prm) {
    const int32_t r = ZVIVS_ALG_INNER_CNNMD_Control(handle, cmd, prm);
    if (r < 0) {
        ZOO_LOG_RET(BALG_OD_MODULE, "ZVIVS_ALG_INNER_CNNMD_Control(handle, cmd, prm)", r);
        return r;
    }
    return 0;
}

int32_t cnnmd_public_process(void* handle, void* input, void* output, int32_t num) {
    const int32_t r =
        ZVIVS_ALG_INNER_CNNMD_Process(handle, static_cast<cnnmd_input_t*>(input),
                                      static_cast<zvivs_od_output_v2_t*>(output), num);
    if (r < 0) {
        ZOO_LOG_RET(BALG_OD_MODULE,
                    "ZVIVS_ALG_INNER_CNNMD_Process(handle, (cnnmd_input_t*)input, "
                    "(zvivs_od_output_v2_t*)output, num)",
                    r);
        return r;
    }
    return 0;
}

int32_t cnnmd_public_release(void* handle) {
    const int32_t r = ZVIVS_ALG_INNER_CNNMD_Release(handle);
    if (r < 0) {
        ZOO_LOG_RET(BALG_OD_MODULE, "ZVIVS_ALG_INNER_CNNMD_Release(handle)", r);
        return r;
    }
    return 0;
}

int32_t ZVIVS_ALG_INNER_CNNMD_Create_empty(void**, const balg_ox_param_t*) {
    ZOO_LOGI(BALG_OD_MODULE, "ZVIVS_ALG_INNER_CNNMD_Create_empty\n");
    return 0;
}
int32_t ZVIVS_ALG_INNER_CNNMD_Control_empty(void*, int32_t, void*) {
    ZOO_LOGI(BALG_OD_MODULE, "ZVIVS_ALG_INNER_CNNMD_Control_empty\n");
    return 0;
}
int32_t ZVIVS_ALG_INNER_CNNMD_Process_empty(void*, void*, void*, int32_t) {
    ZOO_LOGI(BALG_OD_MODULE, "ZVIVS_ALG_INNER_CNNMD_Process_empty\n");
    return 0;
}
int32_t ZVIVS_ALG_INNER_CNNMD_Release_empty(void*) {
    ZOO_LOGI(BALG_OD_MODULE, "ZVIVS_ALG_INNER_CNNMD_Release_empty\n");
    return 0;
}

#ifdef KV_ZOO_IDS_BUILD
// The IDS build's selection: the IVS function type only, at most five channels, one batch; with a
// model prefix only the first model gets a path.
constexpr int32_t kIdsCnnmdChannels = 5;

int32_t select_ivs_cnnmd_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    ZOO_CHECK_T(BALG_OD_MODULE, p != nullptr, "(p_nnx_param != NULL)",
                "select_ivs_od_model p_nnx_param is null", BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_OD_MODULE, m != nullptr, "(nnx_models != NULL)",
                "select_ivs_od_model nnx_models is null", BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_OD_MODULE, p->func_type == 8,
                "(ZVIVS_ALG_FUNC_TYPE_IVS == p_nnx_param->func_type)",
                "select_smd_func_od_model p_nnx_param->func_type not ZVIVS_ALG_FUNC_TYPE_IVS",
                BALG_OX_EINVAL);
    if (p->channels < 1 || p->channels > kIdsCnnmdChannels) {
        m->num = -1;
        ZOO_LOGE(BALG_OD_MODULE, " %s failed. %s\n",
                 "(nnx_models->num > 0 && nnx_models->num <= MAX_MODEL_NUM)",
                 "0 < cnnmd max channels must <= 5");
        return BALG_OX_EINVAL;
    }
    m->num = p->channels;
    p->plat_config.device[1] = 1;
    ZOO_LOGW(BALG_OD_MODULE, "os model only support choose 1 batch model \n");
    const char* prefix = std::getenv("BLAG_OD_MODEL_PREFIX_NAME");
    for (int32_t ind = 0; ind < m->num; ++ind) {
        std::printf("nnx_models->p_model_channelID_record[ind]:%d\n",
                    m->p_model_channelID_record[ind]);
        m->p_model_channelID_record[ind] = -1;
        zoo_print(ZOO_YELLOW,
                  "[%s]  alg_func:%d, alg_sub_func:%d scene_type:%d,sub_scene_type:%d, "
                  "img_type:%d, palt_type:%d, "
                  "batch_size:%d, channels:%d,channels_model_enable:%d\n",
                  "balg_od", p->func_type, p->sub_func_type, p->scene_type, p->sub_scene_type,
                  p->image_type, static_cast<int32_t>(p->plat_config.platform_type), p->batch_size,
                  p->channels, p->channels_enable);
        const int32_t len = static_cast<int32_t>(sizeof m->pp_model_path[ind]);
        if (prefix) {
            const int32_t r = ZVOP_NNX_Utils_GetModelPath(
                p->p_model_path, prefix, m->pp_model_path[ind], len, &p->plat_config);
            if (r != 0) {
                ZOO_LOGE(BALG_OD_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n",
                         "ZVOP_NNX_Utils_GetModelPath((zvop_char_t*)p_nnx_param->p_model_path, "
                         "model_prefix_name, "
                         "model_path, len, &p_nnx_param->plat_config)",
                         r);
                return r;
            }
            return 0;
        }
        const int32_t r = ZVOP_NNX_Utils_GetModelPath(p->p_model_path, "os-cnn-md",
                                                      m->pp_model_path[ind], len, &p->plat_config);
        if (r < 0) {
            ZOO_LOG_RET(BALG_OD_MODULE,
                        "ZVOP_NNX_Utils_GetModelPath((zvop_char_t*)p_nnx_param->p_model_path, "
                        "(zvop_char_t*)\"os-cnn-md\", model_path, len, &p_nnx_param->plat_config)",
                        r);
            return r;
        }
    }
    return 0;
}
#else
int32_t select_ivs_cnnmd_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    ZOO_CHECK_T(BALG_OD_MODULE, p != nullptr, "(p_nnx_param != NULL)",
                "select_ivs_od_model p_nnx_param is null", BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_OD_MODULE, m != nullptr, "(nnx_models != NULL)",
                "select_ivs_od_model nnx_models is null", BALG_OX_EINVAL);
    if (p->channels < 1 || p->channels > MAX_MODEL_NUM) {
        m->num = -1;
        ZOO_LOGE(BALG_OD_MODULE, " %s failed. %s\n",
                 "(nnx_models->num > 0 && nnx_models->num <= MAX_MODEL_NUM)",
                 "0 < cnnmd max channels must <= MAX_MODEL_NUM");
        return BALG_OX_EINVAL;
    }
    m->num = p->channels;
    p->plat_config.device[1] = 1;
    ZOO_LOGW(BALG_OD_MODULE, "os model only support choose 1 batch model \n");
    const char* prefix = std::getenv("BLAG_OD_MODEL_PREFIX_NAME");
    const char* name = prefix ? prefix : (climbing(p) ? "os-cnn-md_climb" : "os-cnn-md");
    for (int32_t ind = 0; ind < m->num; ++ind) {
        std::printf("nnx_models->p_model_channelID_record[ind]:%d\n",
                    m->p_model_channelID_record[ind]);
        m->p_model_channelID_record[ind] = -1;
        zoo_print(ZOO_YELLOW,
                  "[%s]  alg_func:%d, alg_sub_func:%d scene_type:%d,sub_scene_type:%d, "
                  "img_type:%d, palt_type:%d, "
                  "batch_size:%d, channels:%d,channels_model_enable:%d\n",
                  "select_ivs_cnnmd_model", p->func_type, p->sub_func_type, p->scene_type,
                  p->sub_scene_type, p->image_type,
                  static_cast<int32_t>(p->plat_config.platform_type),
                  static_cast<int32_t>(p->plat_config.device[1]), p->channels, p->channels_enable);
        const int32_t r = ZVOP_NNX_Utils_GetModelPath(
            p->p_model_path, name, m->pp_model_path[ind],
            static_cast<int32_t>(sizeof m->pp_model_path[ind]), &p->plat_config);
        if (r != 0) {
            ZOO_LOGE(
                BALG_OD_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n",
                "ZVOP_NNX_Utils_GetModelPath((zvop_char_t*)p_nnx_param->p_model_path, model_name, "
                "nnx_models->pp_model_path[ind], sizeof(nnx_models->pp_model_path[ind]), "
                "pplatform_config)",
                r);
            return r;
        }
    }
    return 0;
}
#endif

}  // namespace

const OperatorFunc_s cnnmd_public_func = {"CNNMD", cnnmd_public_create, cnnmd_public_control,
                                          cnnmd_public_process, cnnmd_public_release};
const OperatorFunc_s cnnmd_table_empty = {
    "CNNMD", ZVIVS_ALG_INNER_CNNMD_Create_empty, ZVIVS_ALG_INNER_CNNMD_Control_empty,
    ZVIVS_ALG_INNER_CNNMD_Process_empty, ZVIVS_ALG_INNER_CNNMD_Release_empty};

int32_t _cnnmd_register_func(OperatorFunc_s* slot, const balg_ox_param_t* param) {
    if (!slot || !param) return BALG_OX_EINVAL;
    const bool working =
        (param->func_type == 8 && param->sub_func_type == 18) ||
        (param->func_type == 26 && (param->sub_func_type == 2 || param->sub_func_type == 5));
    const char* name = working ? "select cnnmd_public_func" : "select cnnmd_table_empty";
    for (int i = 0; i < 3; ++i) std::printf("%s\n", name);
    *slot = working ? cnnmd_public_func : cnnmd_table_empty;
    return 0;
}

int32_t ZVIVS_ALG_CNNMD_Init() {
    return 0;
}
int32_t ZVIVS_ALG_CNNMD_DeInit() {
    return 0;
}

int32_t ZVIVS_ALG_INNER_CNNMD_CalcMemSize(const balg_ox_param_t* param) {
    if (!param) return BALG_OX_EINVAL;
    const uint64_t used = plan(0, param, false, nullptr);
    const uint64_t total = used + 1024;
    zoo_print(ZOO_YELLOW,
              "[%s] %s total mem size(%d) = use_size(%d) + rev_size(%d) actual_batch_size=%d, "
              "max_obj_num=%d \n",
              "balg_od", "ZVIVS_ALG_INNER_CNNMD_CalcMemSize", static_cast<int32_t>(total),
              static_cast<int32_t>(used), 1024, param->batch_size, param->max_obj_num);
    return total > 0x7FFFFFFF ? BALG_OX_EINVAL : static_cast<int32_t>(total);
}

int32_t cnnmd_select_model(balg_ox_param_t* p_nnx_param, balg_ox_models_t* nnx_models) {
    ZOO_CHECK(BALG_OD_MODULE, (p_nnx_param != NULL), "od_select_model  p_nnx_param is null",
              BALG_OX_EINVAL);
    const int32_t f = p_nnx_param->func_type;
#ifdef KV_ZOO_IDS_BUILD
    // 11, 20 and 21 reach the selection, which takes only 8, and fail there.
    if (f != 8 && f != 11 && f != 20 && f != 21) {
#else
    if (f != 8 && f != 11 && f != 20 && f != 21 && f != 26) {
#endif
        ZOO_LOGE(BALG_OD_MODULE, "[OS]balg_nnx_select_od_model func_type:%d unsupported!\n", f);
        return BALG_OX_EUNSUPPORTED;
    }
    ZOO_CALL(BALG_OD_MODULE,
             "select_ivs_cnnmd_model(const_cast<balg_ox_param_t*>(p_nnx_param), nnx_models)",
             select_ivs_cnnmd_model(p_nnx_param, nnx_models));
    zoo_print(ZOO_YELLOW,
              "********************************chioce model(%d)*******************************\n",
              nnx_models->num);
    for (int32_t i = 0; i < nnx_models->num; ++i)
        zoo_print(ZOO_YELLOW, "model_name(%d):%s\n", i, nnx_models->pp_model_path[i]);
    zoo_print(ZOO_YELLOW,
              "*********************************chioce model*********************************\n\n");
    return 0;
}

int32_t ZVIVS_ALG_INNER_CNNMD_Create(void** handle, const balg_ox_param_t* param) {
    ZOO_LOGI(BALG_OD_MODULE, "ZVIVS_ALG_INNER_CNNMD_Create\n");
    if (!handle || !param) return BALG_OX_EINVAL;
    const int32_t mem_size = ZVIVS_ALG_INNER_CNNMD_CalcMemSize(param);
    if (mem_size < 0) return mem_size;
    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    void* p_sys_mem =
        create_mem_handle_and_malloc(&hMem, "balg_od", static_cast<uint64_t>(mem_size));
    ZOO_CHECK_T(BALG_OD_MODULE, p_sys_mem != NULL, "p_sys_mem != NULL",
                "create_mem_handle_and_malloc malloc fail!\n", BALG_OX_EINVAL);
    Layout l;
    const uint64_t buf_tmp_use = plan(reinterpret_cast<uintptr_t>(p_sys_mem), param, true, &l);
    cnnmd_handle_t* h = l.handle;
    h->magic_param = g_cnnmd_magic_num;
    h->p_sys_mem = p_sys_mem;
    h->mem_size = mem_size;
    h->hMem = hMem;
    h->p_nnx_param = l.param;
    h->p_debug_param = l.debug;
    h->p_models = new (l.models) balg_ox_models_t();
    h->p_api_result = l.result;
    h->p_frame_count = l.counters;
    h->p_mem_check_magic = l.check;
    *h->p_mem_check_magic = g_cnnmd_magic_num;
    *h->p_nnx_param = *param;
    // A creation that fails releases its models and block: nothing is left behind.
    int32_t r = cnnmd_select_model(h->p_nnx_param, h->p_models);
    if (r != 0) {
        ZOO_LOG_RET(BALG_OD_MODULE,
                    "cnnmd_select_model(p_cnnmd_handle->p_nnx_param, p_cnnmd_handle->p_models)", r);
        h->p_models->num = 0;
        releaseCreated(h, false);
        return r;
    }
    char key[BALG_MODEL_KEY_LEN + 1] = {};
    balg_ox_get_model_key(BALG_KEY_CNNMD, key, sizeof key);
    r = balg_ox_models_create(h->p_models, key, h->p_nnx_param);
    std::memset(key, 0, sizeof key);
    if (r != 0) {
        ZOO_LOG_RET(BALG_OD_MODULE,
                    "balg_ox_models_create(p_cnnmd_handle->p_models, g_cnnmd_key, "
                    "p_cnnmd_handle->p_nnx_param)",
                    r);
        releaseCreated(h, true);
        return r;
    }
    r = base_mem_check(buf_tmp_use, p_sys_mem, BALG_OD_MODULE, mem_size);
    if (r != 0) {
        ZOO_LOG_RET(BALG_OD_MODULE,
                    "base_mem_check(buf_tmp_use, p_sys_mem, ALG_MODULE_NAME, mem_size)", r);
        releaseCreated(h, true);
        return r;
    }
    *handle = h;
    return 0;
}

int32_t _alg_cnnmd_obj_merge(const balg_ox_param_t* param, zvivs_od_output_v2_t* det,
                             const zvivs_od_output_v2_t* motion, int32_t max_obj_num) {
    if (!param || !det || !motion) return BALG_OX_EINVAL;
    const int32_t n_det = det->num;
#ifdef KV_ZOO_IDS_BUILD
    // The IDS build turns motion over any person-class overlap into a person, whatever the scene.
    const bool climb = true;
#else
    const bool climb = climbing(param);
#endif
    for (int32_t m = 0; m < motion->num && motion->objects; ++m) {
        zvivs_od_object_t obj = motion->objects[m];
        float last = 0.0f;
        for (int32_t d = 0; d < n_det; ++d) {
            const zvivs_od_object_t& o = det->objects[d];
            float ov = utils_rect_overlap_ratio(&o.rect, &obj.rect, 0);
            if (climb && ov > 0 && o.bold_type == 1 && o.sub_type >= 1 && o.sub_type <= 3) {
                obj.bold_type = 1;
                obj.sub_type = 0;
                last = 0.0f;
                continue;
            }
            last = ov;
            if (ov > 0) break;
        }
        if (std::fabs(last) < 1e-6f && det->num < max_obj_num && det->objects) {
            balg_utils_copy_obj_info_v2(&det->objects[det->num], &obj);
            ++det->num;
        }
    }
    return 0;
}

int32_t ZVIVS_ALG_INNER_CNNMD_Process(void* handle, cnnmd_input_t* input,
                                      zvivs_od_output_v2_t* output, int32_t num) {
    ZOO_LOGI(BALG_OD_MODULE, "ZVIVS_ALG_INNER_CNNMD_Process\n");
    ZOO_CHECK(BALG_OD_MODULE, (handle != NULL), "ZVIVS_ALG_INNER_CNNMD_Process pHandle is null ",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (input != NULL), "ZVIVS_ALG_INNER_CNNMD_Process input is null",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (num > 0 && num <= BALG_OX_MAX_BATCH_SIZE),
              "ZVIVS_ALG_INNER_CNNMD_Process num is wrong", BALG_OX_EINVAL);
    auto* p_cnnmd_handle = static_cast<cnnmd_handle_t*>(handle);
    ZOO_CHECK(BALG_OD_MODULE, (p_cnnmd_handle->magic_param == g_cnnmd_magic_num),
              "ZVIVS_ALG_INNER_CNNMD_Process please check process pHandle maybe wrong handle or "
              "memory is trampled",
              BALG_OX_EINVAL);
    if (!output || !input->cnnmd_input) return BALG_OX_EINVAL;
    const balg_od_debug_param_t none{};
    const balg_od_debug_param_t* dbg = input->debug_param ? input->debug_param : &none;
    if (dbg->disforward) {
        ZOO_LOGW(BALG_OD_MODULE,
                 "[cnnmd]set in_out->debug_param->disforward, now pass model forward:%d\n",
                 dbg->disforward);
        return 0;
    }
    *p_cnnmd_handle->p_debug_param = *dbg;
    zvivs_od_output_v2_t* motion = p_cnnmd_handle->p_api_result->outputv2;
    for (int32_t j = 0; j < num; ++j) {
        zvivs_od_input_v2_t* entry = &input->cnnmd_input[j];
        const int32_t camera = entry->pic_v2 ? static_cast<int32_t>(entry->pic_v2->camera_id) : -1;
        if (cnnmd_match_camera_slot(p_cnnmd_handle, camera) < 0) return BALG_OX_EFAIL;
        ZOO_CALL(BALG_OD_MODULE,
                 "balg_cnnmd_process(p_cnnmd_handle, &input->cnnmd_input[j], "
                 "p_cnnmd_handle->p_api_result->outputv2, 1)",
                 balg_cnnmd_process(p_cnnmd_handle, entry, motion, 1));
        const int32_t mode = dbg->cnnmd_mode;
        int32_t r = 0;
        switch (mode) {
            case 0:
                r = _alg_cnnmd_obj_merge(p_cnnmd_handle->p_nnx_param, &output[j], motion,
                                         p_cnnmd_handle->p_nnx_param->max_obj_num);
                ZOO_LOGI(BALG_OD_MODULE,
                         "***************************export od+cnnmd result(%d) "
                         "**********************************\n",
                         mode);
                break;
            case 1:
                output[j].num = 0;
                r = _alg_cnnmd_obj_merge(p_cnnmd_handle->p_nnx_param, &output[j], motion,
                                         p_cnnmd_handle->p_nnx_param->max_obj_num);
                ZOO_LOGI(BALG_OD_MODULE,
                         "***************************export only cnnmd result(%d) "
                         "**********************************\n",
                         mode);
                break;
            case 2:
                ZOO_LOGI(BALG_OD_MODULE,
                         "***************************export only od result(%d) "
                         "**********************************\n",
                         mode);
                break;
            default:
                ZOO_LOGE(BALG_OD_MODULE, "NOT_SUPPORT CNNMODE OF: %d\n", mode);
                break;
        }
        if (r < 0) {
            ZOO_LOG_RET(BALG_OD_MODULE,
                        "_alg_cnnmd_obj_merge(p_nnx_param, &output[j], cnnmd_output, max_obj_num)",
                        r);
            ZOO_LOG_RET(BALG_OD_MODULE,
                        "_alg_merge_cnnmd_and_od_results(p_cnnmd_handle, output, j)", r);
            return r;
        }
    }
    ZOO_CHECK(BALG_OD_MODULE, (p_cnnmd_handle->p_mem_check_magic[0] == g_cnnmd_magic_num),
              "ZVIVS_ALG_INNER_CNNMD_Process maybe memory is trampled", BALG_OX_EINVAL);
    ZOO_LOGI(BALG_OD_MODULE,
             "*****************************ZVIVS_ALG_INNER_CNNMD_Process "
             "END*****************************\n");
    return 0;
}

int32_t ZVIVS_ALG_INNER_CNNMD_Control(void* handle, int32_t cmd, void* prm) {
    ZOO_LOGI(BALG_OD_MODULE, "ZVIVS_ALG_INNER_CNNMD_Control\n");
    cnnmd_handle_t* h = checked(handle);
    if (!h) return BALG_OX_EINVAL;
    if (cmd != ZVIVS_ALG_CMD_FLUSH) {
        ZOO_LOGE(BALG_OD_MODULE, "[OS] Invalid cmd: %x\n", cmd);
        return BALG_OX_EBADCMD;
    }
    ZOO_CHECK(BALG_OD_MODULE, (prm != NULL), "ZVIVS_ALG_CMD_FLUSH please check prm mem",
              BALG_OX_EINVAL);
    const auto* flush = static_cast<const zvivs_alg_flush_t*>(prm);
    if (flush->option_type != 0) {
        ZOO_LOGE(BALG_OD_MODULE, "ONLY SUPPORT  option_type type 0\n");
        return BALG_OX_EFAIL;
    }
    balg_ox_models_t* m = h->p_models;
    int32_t sel_index = -1;
    if (m->num == 1) {
        sel_index = 0;
    } else {
        for (int32_t i = 0; i < m->num && sel_index < 0; ++i)
            if (m->p_model_channelID_record[i] == flush->camera_id) sel_index = i;
    }
    if (sel_index < 0) {
        if (!h->p_frame_count[0]) {
            ZOO_LOGW(BALG_OD_MODULE, "first time flush, Done nothing\n");
            h->p_frame_count[0] = 1;
            return 0;
        }
        ZOO_LOGE(BALG_OD_MODULE, "os cmd flush failed\n");
        return BALG_OX_EUNSUPPORTED;
    }
    m->p_model_channelID_record[sel_index] = -1;
    ZOO_CALL(BALG_OD_MODULE,
             "balg_ox_model_control(&p_cnnmd_handle->p_models->p_model[sel_index], "
             "ZVOP_CMD_HIDX_RESET, 0)",
             balg_ox_model_control(&m->p_model[sel_index], ZVOP_CMD_HIDX_RESET, nullptr));
    h->p_frame_count[1 + sel_index] = 0;
    return 0;
}

int32_t ZVIVS_ALG_INNER_CNNMD_Release(void* handle) {
    ZOO_LOGI(BALG_OD_MODULE, "ZVIVS_ALG_INNER_CNNMD_Release\n");
    auto* p_cnnmd_handle = static_cast<cnnmd_handle_t*>(handle);
    ZOO_CHECK(BALG_OD_MODULE, (p_cnnmd_handle != NULL),
              "ZVIVS_ALG_INNER_CNNMD_Release p_cnnmd_handle is null ", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (p_cnnmd_handle->magic_param == g_cnnmd_magic_num),
              "ZVIVS_ALG_INNER_CNNMD_Release please check process pHandle maybe wrong handle or "
              "memory is trampled",
              BALG_OX_EINVAL);
    ZOO_CALL(BALG_OD_MODULE, "balg_ox_models_destroy(p_cnnmd_handle->p_models)",
             balg_ox_models_destroy(p_cnnmd_handle->p_models));
    p_cnnmd_handle->p_models->~balg_ox_models_t();
    p_cnnmd_handle->magic_param = 0;
    ZOO_CALL(BALG_OD_MODULE, "base_mem_destroy(p_cnnmd_handle->hMem, p_cnnmd_handle->p_sys_mem)",
             base_mem_destroy(p_cnnmd_handle->hMem, p_cnnmd_handle->p_sys_mem));
    zoo_print(ZOO_YELLOW, "[%s] INNER_CNN_MD_Destroy Success\n", "balg_od");
    return 0;
}
