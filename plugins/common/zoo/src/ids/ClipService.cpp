// The IDS build's CLIP model wrapper: creation inside one 1 MiB model memory, the model choice by
// clip_mode (or a direct ".nnx" path, or BLAG_CLIP_MODEL_PREFIX_NAME), the image process over the
// first model and release. A failed creation gives its model memory back.
#include "plugins/common/zoo/zvivs_balg_clip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugins/common/zoo/AlgBase.h"
#include "plugins/common/zoo/Clip.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/OcBase.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/ZooMem.h"

namespace {

struct clip_debug_param_t {
    int32_t reserved[8];
};

struct p_clip_handle_t {
    uint32_t magic_param;
    void* p_sys_mem;
    int32_t mem_size;
    ZVIVS_SDK_Utils_MemHndl hMem;
    balg_ox_param_t* p_nnx_param;
    clip_debug_param_t* p_debug_param;
    balg_ox_models_t* p_models;
    uint32_t* p_mem_check_magic;
};

template <class T>
T* take(uint64_t& p, uint64_t bytes) {
    p = balg_align32(p);
    T* at = reinterpret_cast<T*>(static_cast<uintptr_t>(p));
    p += bytes;
    return at;
}

int32_t resolve(balg_ox_param_t* p, const char* name, char* dst, int32_t len, const char* text) {
    const int32_t r = ZVOP_NNX_Utils_GetModelPath(p->p_model_path, name, dst, len, &p->plat_config);
    if (r != 0) ZOO_LOGE(BALG_OC_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n", text, r);
    return r;
}

void print_param(const balg_ox_param_t* p) {
    zoo_print(ZOO_GREEN, "[param]---------------------%s----------------------\n",
              "select_ivs_clip_model");
    const struct {
        const char* name;
        int32_t value;
    } rows[] = {{"scene_type", p->scene_type},
                {"sub_scene_type", p->sub_scene_type},
                {"image_type", p->image_type},
                {"func_type", p->func_type},
                {"sub_func_type", p->sub_func_type},
                {"channels_enable", p->channels_enable},
                {"channels", p->channels},
                {"batch_size", p->batch_size},
                {"platform_type", static_cast<int32_t>(p->plat_config.platform_type)},
                {"sensity", p->sensity},
                {"clip_mode", p->clip_mode},
                {"max_obj_num", p->max_obj_num}};
    for (const auto& r : rows)
        zoo_print(ZOO_GREEN, "[param]\t%-22s|\t       %d\n", r.name, r.value);
    zoo_print(ZOO_GREEN, "[param]\t%-22s|\t       %s\n", "p_model_path", p->p_model_path);
    zoo_print(ZOO_GREEN, "[param]-------------------balg_ox_param_t_end---------------------\n");
}

int32_t select_ivs_clip_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    ZOO_CHECK_T(BALG_OC_MODULE, m != nullptr, "(nnx_models != NULL)",
                "select_ivs_clip_model nnx_models is null", BALG_OX_EINVAL);
    m->num = 0;
    print_param(p);
    const int32_t len = static_cast<int32_t>(sizeof m->pp_model_path[0]);
    if (p->clip_mode & 1) {
        const int32_t r =
            resolve(p, "clip_image", m->pp_model_path[m->num], len,
                    "ZVOP_NNX_Utils_GetModelPath((zvop_char_t*)p_nnx_param->p_model_path, "
                    "(zvop_char_t*)\"clip_image\", nnx_models->pp_model_path[model_nr], len, "
                    "pplatform_config)");
        if (r < 0) return r;
        if (r == 0) ++m->num;
    }
    if (p->clip_mode & 2) {
        const int32_t r =
            resolve(p, "clip_text", m->pp_model_path[m->num], len,
                    "ZVOP_NNX_Utils_GetModelPath((zvop_char_t*)p_nnx_param->p_model_path, "
                    "(zvop_char_t*)\"clip_text\", nnx_models->pp_model_path[model_nr], len, "
                    "pplatform_config)");
        if (r < 0) return r;
        if (r == 0) ++m->num;
    }
    return 0;
}

int32_t clip_select_model(balg_ox_param_t* p, balg_ox_models_t* m) {
    ZOO_CHECK_T(BALG_OC_MODULE, p != nullptr, "(p_nnx_param != NULL)",
                "clip_select_model  p_nnx_param is null", BALG_OX_EINVAL);
    if (std::strstr(p->p_model_path, ".nnx")) {
        m->num = 1;
        std::snprintf(m->pp_model_path[0], sizeof m->pp_model_path[0], "%s", p->p_model_path);
        ZOO_LOGW(BALG_OX_MODULE, "p_model_path %s end with .nnx will use this .nnx!\n",
                 p->p_model_path);
    } else if (const char* prefix = std::getenv("BLAG_CLIP_MODEL_PREFIX_NAME")) {
        zoo_print(ZOO_YELLOW, "[param]\t[clip]model_prefix_name            |\t       %s\n", prefix);
        const int32_t r = resolve(
            p, prefix, m->pp_model_path[0], static_cast<int32_t>(sizeof m->pp_model_path[0]),
            "ZVOP_NNX_Utils_GetModelPath((zvop_char_t*)p_nnx_param->p_model_path, "
            "model_prefix_name, nnx_models->pp_model_path[0], "
            "sizeof(nnx_models->pp_model_path[0]), pplatform_config)");
        if (r != 0) return r;
        m->num = 1;
    } else {
        const int32_t r = select_ivs_clip_model(p, m);
        if (r < 0) {
            ZOO_LOG_RET(
                BALG_OC_MODULE,
                "select_ivs_clip_model(const_cast<balg_ox_param_t*>(p_nnx_param), nnx_models)", r);
            return r;
        }
    }
    zoo_print(ZOO_YELLOW,
              "********************************chioce model(%d)*******************************\n",
              m->num);
    for (int32_t i = 0; i < m->num; ++i)
        zoo_print(ZOO_YELLOW, "model_name(%d):%s\n", i, m->pp_model_path[i]);
    zoo_print(ZOO_YELLOW,
              "*********************************chioce model*********************************\n\n");
    return 0;
}

int32_t balg_ox_model_init_clip_image(balg_ox_model_t* model, balg_ox_in_out_t* in_out, int32_t end,
                                      int32_t start) {
    ZOO_CHECK_T(BALG_CLIP_MODULE,
                static_cast<uint32_t>(end - start) <= static_cast<uint32_t>(model->batch_size),
                "(((ivs_uint32_t)(end - start)) <= model->batch_size)", "bs<= batch_size error",
                BALG_OX_EINVAL);
    const auto* in = static_cast<const zvivs_balg_clip_image_input_t*>(in_out->input);
    auto* out = static_cast<zvivs_balg_clip_output_t*>(in_out->output);
    for (int32_t i = start; i < end; ++i) {
        const int32_t k = i - start;
        const zvivs_alg_oc_input_obj_t& o = in->obj[i];
        balg_ox_nnx_input_t& mi = model->input[k];
        ZOO_CALL(BALG_CLIP_MODULE,
                 "base_conver_picv1tov2(&image_input->obj[i].image, nnx_input[re_idx].pic_v2, 1)",
                 base_conver_picv1tov2(&o.image, mi.pic_v2, 1));
        mi.roi_rect[0] = o.rect;
        mi.roi_nr = 1;
        std::snprintf(model->output[k].name, sizeof model->output[k].name, "clip");
        model->output[k].result = &out->feature_data[i];
    }
    out->len = in->obj_num;
    return 0;
}

p_clip_handle_t* live(void* handle, const char* who) {
    auto* h = static_cast<p_clip_handle_t*>(handle);
    if (!h) return nullptr;
    if (h->magic_param != ZVIVS_BALG_CLIP_MAGIC) {
        ZOO_LOGE(BALG_CLIP_MODULE, " %s failed. %s\n",
                 "(p_clip_handle->magic_param == g_oc_magic_num)", who);
        return nullptr;
    }
    return h;
}

}  // namespace

extern "C" {

int32_t ZVIVS_BALG_CLIP_Init(void) {
    zoo_print(ZOO_YELLOW, "call func:%s\n", "ZVIVS_BALG_CLIP_Init");
    return 0;
}

int32_t ZVIVS_BALG_CLIP_DeInit(void) {
    return 0;
}

int32_t ZVIVS_BALG_CLIP_Create(void** handle, const zvivs_balg_clip_create_t* prm) {
    ZOO_CHECK_T(BALG_CLIP_MODULE, handle != nullptr, "(pHandle != NULL)",
                "ZVIVS_BALG_CLIP_Create pHandle is null", BALG_OX_EINVAL);
    *handle = nullptr;
    try {
        ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
        void* p_sys_mem =
            create_mem_handle_and_malloc(&hMem, BALG_CLIP_MODULE, ZVIVS_BALG_CLIP_MODEL_MEM);
        ZOO_CHECK_T(BALG_CLIP_MODULE, p_sys_mem != NULL, "p_sys_mem != NULL",
                    "create_mem_handle_and_malloc malloc fail!\n", BALG_OX_EINVAL);
        std::memset(p_sys_mem, 0, ZVIVS_BALG_CLIP_MODEL_MEM);
        uint64_t p = reinterpret_cast<uintptr_t>(p_sys_mem);
        auto* h = take<p_clip_handle_t>(p, sizeof(p_clip_handle_t));
        auto* param = take<balg_ox_param_t>(p, sizeof(balg_ox_param_t));
        auto* debug = take<clip_debug_param_t>(p, sizeof(clip_debug_param_t));
        auto* models = new (take<balg_ox_models_t>(p, sizeof(balg_ox_models_t))) balg_ox_models_t();
        auto* check = take<uint32_t>(p, sizeof(uint32_t));
        h->magic_param = ZVIVS_BALG_CLIP_MAGIC;
        h->p_sys_mem = p_sys_mem;
        h->mem_size = ZVIVS_BALG_CLIP_MODEL_MEM;
        h->hMem = hMem;
        h->p_nnx_param = param;
        h->p_debug_param = debug;
        h->p_models = models;
        h->p_mem_check_magic = check;
        *check = ZVIVS_BALG_CLIP_MAGIC;
        // Every failure after the model memory gives it back, with whatever models were made.
        auto fail = [&](const char* text, int32_t r) {
            ZOO_LOG_RET(BALG_CLIP_MODULE, text, r);
            balg_ox_models_destroy(models);
            models->~balg_ox_models_t();
            h->magic_param = 0;
            base_mem_destroy(hMem, p_sys_mem);
            return r;
        };
        int32_t r = base_conver_alg_param_to_nnx(prm, "clip", param);
        if (r < 0)
            return fail(
                "base_conver_alg_param_to_nnx((const void*)prm, \"clip\", "
                "p_clip_handle->p_nnx_param)",
                r);
        r = clip_select_model(param, models);
        if (r < 0)
            return fail("clip_select_model(p_clip_handle->p_nnx_param, p_clip_handle->p_models)",
                        r);
        char key[BALG_MODEL_KEY_LEN + 1] = {};
        balg_ox_get_model_key(BALG_KEY_CLIP, key, sizeof key);
        r = balg_ox_models_create(models, key, param);
        std::memset(key, 0, sizeof key);
        if (r < 0)
            return fail(
                "balg_ox_models_create(p_clip_handle->p_models, g_clip_key, "
                "p_clip_handle->p_nnx_param)",
                r);
        r = base_mem_check(p, p_sys_mem, BALG_CLIP_MODULE, ZVIVS_BALG_CLIP_MODEL_MEM);
        if (r < 0)
            return fail("base_mem_check(buf_tmp_use, p_sys_mem, ALG_MODULE_NAME, mem_size)", r);
        *handle = h;
        std::printf("[%s] model create success\n", BALG_CLIP_MODULE);
        return 0;
    } catch (const std::bad_alloc&) {
        ZOO_LOGE(BALG_CLIP_MODULE, "out of memory\n");
        return BALG_OX_EINVAL;
    } catch (...) {
        ZOO_LOGE(BALG_CLIP_MODULE, "unexpected failure\n");
        return BALG_OX_EFAIL;
    }
}

int32_t ZVIVS_BALG_CLIP_Image_Process(void* handle, const zvivs_balg_clip_image_input_t* input,
                                      zvivs_balg_clip_output_t* output) {
    ZOO_CHECK_T(BALG_CLIP_MODULE, handle != nullptr, "(p_clip_handle != NULL)",
                "cmd ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM must be after create handle", BALG_OX_EINVAL);
    p_clip_handle_t* h =
        live(handle,
             "ZVIVS_BALG_CLIP_Image_Process please check process handle maybe wrong handle or "
             "memory is trampled");
    if (!h || !input || !output) return BALG_OX_EINVAL;
    output->len = 0;
    if (h->p_models->num < 1) return BALG_OX_EINVAL;
    if (input->obj_num < 0 || (input->obj_num > 0 && (!input->obj || !output->feature_data)))
        return BALG_OX_EINVAL;
    try {
        balg_ox_model_t* model = &h->p_models->p_model[0];
        balg_ox_in_out_t in_out;
        in_out.input = const_cast<zvivs_balg_clip_image_input_t*>(input);
        in_out.output = output;
        in_out.start = 0;
        in_out.end = input->obj_num;
        ZOO_CALL(BALG_CLIP_MODULE,
                 "balg_ox_model_process(model, &in_out, balg_ox_model_init_clip_image)",
                 balg_ox_model_process(model, &in_out, balg_ox_model_init_clip_image));
        output->len = input->obj_num;
        return 0;
    } catch (...) {
        ZOO_LOGE(BALG_CLIP_MODULE, "unexpected failure\n");
        return BALG_OX_EFAIL;
    }
}

int32_t ZVIVS_BALG_CLIP_Release(void* handle) {
    ZOO_CHECK_T(BALG_CLIP_MODULE, handle != nullptr, "(p_clip_handle != NULL)",
                "ZVIVS_BALG_CLIP_Release p_clip_handle is null ", BALG_OX_EINVAL);
    p_clip_handle_t* h =
        live(handle,
             "ZVIVS_BALG_CLIP_Release please check process handle maybe wrong handle or "
             "memory is trampled");
    if (!h) return BALG_OX_EINVAL;
    // The model memory goes back even when a model does not come down cleanly.
    const int32_t destroyed = h->p_models->num > 0 ? balg_ox_models_destroy(h->p_models) : 0;
    if (destroyed < 0)
        ZOO_LOG_RET(BALG_CLIP_MODULE, "balg_ox_models_destroy(p_clip_handle->p_models)", destroyed);
    h->p_models->~balg_ox_models_t();
    h->magic_param = 0;
    ZOO_CALL(BALG_CLIP_MODULE, "base_mem_destroy(p_clip_handle->hMem, p_clip_handle->p_sys_mem)",
             base_mem_destroy(h->hMem, h->p_sys_mem));
    if (destroyed < 0) return destroyed;
    std::printf("[%s] ZVIVS_BALG_CLIP_Release Success\n", BALG_CLIP_MODULE);
    return 0;
}

}  // extern "C"
