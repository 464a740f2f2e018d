// The object-detection service: initialisation, the memory plan and creation of a handle, the
// process calls with their sub-operator and debug steps, feature export and destruction.
#include <sys/time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/CnnMd.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/OdSelect.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/ZooMem.h"
#include "plugins/common/zoo/src/OdHandle.h"

namespace {

constexpr uint64_t kReserve = 0x400000;
std::atomic<int32_t> g_frame_counter{0};

double nowMs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

template <class T>
T* take(uint64_t& p, uint64_t bytes) {
    p = balg_align32(p);
    T* at = reinterpret_cast<T*>(static_cast<uintptr_t>(p));
    p += bytes;
    return at;
}

// The memory plan, carved in this order: the fixed part, the work areas of one batch, the region
// settings. carve = false only sums.
uint64_t plan(uint64_t start, const balg_ox_param_t& prm, p_od_handle** out, bool carve) {
    uint64_t p = start;
    auto* h = take<p_od_handle>(p, sizeof(p_od_handle));
    auto* models = take<balg_ox_models_t>(p, sizeof(balg_ox_models_t));
    auto* param = take<balg_ox_param_t>(p, sizeof(balg_ox_param_t));
    auto* debug = take<balg_od_debug_param_t>(p, sizeof(balg_od_debug_param_t));
    auto* guard = take<uint32_t>(p, sizeof(uint32_t));
    auto* bond = take<OperatorBondHandle_s>(p, sizeof(OperatorBondHandle_s));
    auto* result = take<od_api_result_t>(p, sizeof(od_api_result_t));
    // The work areas hold every frame a call may bring (32), not only one batch of the model: a
    // call of more frames than the batch is cut into batches by the model wrapper.
    const int32_t bs = BALG_OX_MAX_BATCH_SIZE, objs = prm.max_obj_num;
    if (carve) {
        h->p_models = new (models) balg_ox_models_t();
        h->p_nnx_param = param;
        h->debug_param = debug;
        h->p_mem_check_magic = guard;
        h->selfdata = bond;
        h->p_api_result = result;
        base_mem_alloc_od_inputv2(&result->inputv2, bs, objs, &p);
        base_mem_alloc_od_outputv2(&result->outputv2, bs, objs, &p);
        base_mem_alloc_od_outputv2(&result->reserved, bs, objs, &p);
    } else {
        base_mem_cal_od_inputv2(bs, objs, &p);
        base_mem_cal_od_outputv2(bs, objs, &p);
        base_mem_cal_od_outputv2(bs, objs, &p);
    }
    const int32_t entries = prm.channels > 1 ? prm.channels : 1;
    auto* head = take<zvivs_od_roi_rects_t>(p, 32);
    auto* rects = reinterpret_cast<zvivs_od_roi_rect_t*>(static_cast<uintptr_t>(p));
    p += static_cast<uint64_t>(entries) * sizeof(zvivs_od_roi_rect_t);
    if (carve) {
        h->p_roi_rects = head;
        head->rects = rects;
        head->num = 0;
    }
    for (int32_t i = 0; i < entries; ++i) {
        auto* r = take<zvivs_rect_tag>(p, sizeof(zvivs_rect_tag));
        if (carve) {
            rects[i].rect = r;
            rects[i].camera_id = -1;
        }
    }
    if (out) *out = h;
    return p;
}

int32_t register_sub_func_and_create(OperatorBondHandle_s* bond, const balg_ox_param_t* pParam) {
    bond->num = 0;
    ZOO_CALL(BALG_OD_MODULE, "_cnnmd_register_func(&bond->OperatorFunc[bond->num], pParam)",
             _cnnmd_register_func(&bond->OperatorFunc[bond->num], pParam));
    bond->num = 1;
    for (int32_t i = 0; i < bond->num; ++i) {
        const int32_t r = bond->OperatorFunc[i].Create(&bond->Handle[i], pParam);
        if (r < 0) {
            ZOO_LOG_RET(BALG_OD_MODULE, "bond->OperatorFunc[i].Create(&bond->Handle[i], pParam)",
                        r);
            // The operators made before it are released; the failed one made nothing.
            for (int32_t k = i - 1; k >= 0; --k) bond->OperatorFunc[k].Destroy(bond->Handle[k]);
            bond->num = 0;
            return r;
        }
    }
    return 0;
}

int32_t deregister_sub_func_and_release(OperatorBondHandle_s* bond) {
    for (int32_t i = bond->num - 1; i >= 0; --i) {
        ZOO_CALL(BALG_OD_MODULE, "bond->OperatorFunc[i].Destroy(bond->Handle[i])",
                 bond->OperatorFunc[i].Destroy(bond->Handle[i]));
        std::memset(&bond->OperatorFunc[i], 0, sizeof bond->OperatorFunc[i]);
        bond->Handle[i] = nullptr;
        bond->num = i;
    }
    return 0;
}

int32_t balg_od_sub_func_process(p_od_handle* h, zvivs_od_input_v2_t* input,
                                 zvivs_od_output_v2_t* result, int32_t num) {
    OperatorBondHandle_s* bond = h->selfdata;
    cnnmd_input_t cnn_md_input{input, h->debug_param};
    for (int32_t i = 0; i < bond->num; ++i) {
        if (std::strcmp(bond->OperatorFunc[i].name, "CNNMD") != 0) continue;
        ZOO_CALL(BALG_OD_MODULE,
                 "bond->OperatorFunc[i].Process(bond->Handle[i], (void*)&cnn_md_input, "
                 "(void*)result, num)",
                 bond->OperatorFunc[i].Process(bond->Handle[i], &cnn_md_input, result, num));
    }
    return 0;
}

// The synthetic pattern of "generate": a grid of up to 98 boxes circling by 10 degrees a frame.
void generate_pattern(zvivs_od_output_v2_t* out, int32_t W, int32_t H, int32_t M) {
    std::atomic<int32_t>& counter = od_debug_switches().pattern_counter;
    int32_t c = counter.load(std::memory_order_relaxed);
    if (c > 0x4000) c = 0;
    const float angle = static_cast<float>((c * 10) % 360) * 3.14159265358979f / 180.0f;
    const float k = std::cos(angle), s = std::sin(angle);
    out->num = 0;
    const int32_t hx = W * 40 / 2048, hy = H * 40 / 2048;
    for (int32_t x0 = 55; x0 <= 965; x0 += 70)
        for (int32_t y0 = 55; y0 <= 895 && out->num < M; y0 += 140) {
            const int32_t x = W * static_cast<int32_t>(static_cast<float>(x0) + 35.0f * k) / 1024;
            const int32_t y = H * static_cast<int32_t>(static_cast<float>(y0) + 35.0f * s) / 1024;
            zvivs_od_object_t& o = out->objects[out->num];
            std::memset(&o, 0, sizeof o);
            o.rect = {{static_cast<int16_t>(x - hx), static_cast<int16_t>(y - hy)},
                      {static_cast<int16_t>(x + hx), static_cast<int16_t>(y + hy)}};
            o.bold_type = 1;
            o.sub_type = 0;
            const uint32_t bits = 0x3EED3847u;
            std::memcpy(&o.confidence, &bits, sizeof bits);
            o.index = out->num;
            ++out->num;
        }
    counter.store(c + 1, std::memory_order_relaxed);
}

int32_t process_inner(p_od_handle* h, zvivs_od_input_v2_t* input, zvivs_od_output_v2_t* output,
                      int32_t num, bool change) {
    balg_ox_model_t* model = &h->p_models->p_model[0];
    const bool timed = h->debug_param->time_e != 0;
    const double t0 = timed ? nowMs() : 0.0;
    balg_ox_in_out_t in_out;
    in_out.input = input;
    in_out.output = output;
    in_out.start = 0;
    in_out.end = num;
    in_out.debug_param = h->debug_param;
    in_out.roi_rects = change ? nullptr : h->p_roi_rects;
    if (change) {
        ZOO_CALL(BALG_OD_MODULE, "balg_ox_model_process(model, &in_out, balg_ox_model_init_change)",
                 balg_ox_model_process(model, &in_out, balg_ox_model_init_change));
        ZOO_CALL(BALG_OD_MODULE, "od_debug_param_process_change(p_od_handle, model, in, out, num)",
                 od_debug_param_process_change(h, model, input, output, num));
    } else {
        ZOO_CALL(BALG_OD_MODULE, "balg_ox_model_process(model, &in_out, balg_ox_model_init_od)",
                 balg_ox_model_process(model, &in_out, balg_ox_model_init_od));
        ZOO_CALL(BALG_OD_MODULE, "balg_od_sub_func_process(p_od_handle, input, result, num)",
                 balg_od_sub_func_process(h, input, output, num));
        od_debug_param_process(h, model, input, output, num);
    }
    if (timed)
        std::printf("%s :\t\tcost = %.3f ms\n",
                    change ? "[OD-TIME] BALG_OD_Process   " : "[OD-TIME] balg_od_process ",
                    (nowMs() - t0) / num);
    return 0;
}

// Releases what a creation obtained, in reverse order.
void releaseHandle(p_od_handle* h, bool models, bool subs) {
    if (subs) deregister_sub_func_and_release(h->selfdata);
    if (models && h->p_models->num > 0) balg_ox_models_destroy(h->p_models);
    h->p_models->~balg_ox_models_t();
    base_mem_destroy(h->hMem, h->p_sys_mem);
}

int32_t create(void** pHandle, const zvivs_od_algorithm_info_t* pParam) {
    if (!pHandle) return BALG_OX_EINVAL;
    const int32_t mem_size = OD_IVS_CNN_CalcMemSize(pParam);
    if (mem_size < 0) return mem_size;
    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    void* p_sys_mem =
        create_mem_handle_and_malloc(&hMem, BALG_OD_MODULE, static_cast<uint64_t>(mem_size));
    ZOO_CHECK_T(BALG_OD_MODULE, p_sys_mem != NULL, "p_sys_mem != NULL",
                "create_mem_handle_and_malloc malloc fail!\n", BALG_OX_EINVAL);
    // The plan needs the converted record's sizes: convert into a local record first.
    balg_ox_param_t local;
    std::memset(&local, 0, sizeof local);
    int32_t r = base_conver_alg_param_to_nnx(pParam, "od", &local);
    p_od_handle* p_od_handle_ = nullptr;
    const uint64_t buf_tmp_use =
        plan(reinterpret_cast<uintptr_t>(p_sys_mem), local, &p_od_handle_, true);
    p_od_handle* h = p_od_handle_;
    h->magic_param = BALG_OD_MAGIC;
    h->p_sys_mem = p_sys_mem;
    h->mem_size = mem_size;
    h->hMem = hMem;
    *h->p_mem_check_magic = BALG_OD_MAGIC;
    if (r == 0) *h->p_nnx_param = local;
    if (r != 0) {
        ZOO_LOG_RET(
            BALG_OD_MODULE,
            "base_conver_alg_param_to_nnx((const void*)pParam, \"od\", p_od_handle->p_nnx_param)",
            r);
        releaseHandle(h, false, false);
        return r;
    }
    r = od_select_model(h->p_nnx_param, h->p_models);
    if (r != 0) {
        ZOO_LOG_RET(BALG_OD_MODULE,
                    "od_select_model(p_od_handle->p_nnx_param, p_od_handle->p_models)", r);
        h->p_models->num = 0;
        releaseHandle(h, false, false);
        return r;
    }
    char key[BALG_MODEL_KEY_LEN + 1] = {};
    balg_ox_get_model_key(BALG_KEY_OD, key, sizeof key);
    r = balg_ox_models_create(h->p_models, key, h->p_nnx_param);
    std::memset(key, 0, sizeof key);
    if (r != 0) {
        ZOO_LOG_RET(
            BALG_OD_MODULE,
            "balg_ox_models_create(p_od_handle->p_models, g_od_key, p_od_handle->p_nnx_param)", r);
        releaseHandle(h, true, false);
        return r;
    }
    r = register_sub_func_and_create(h->selfdata, h->p_nnx_param);
    if (r != 0) {
        ZOO_LOG_RET(BALG_OD_MODULE,
                    "register_sub_func_and_create((OperatorBondHandle_s*)p_od_handle->selfdata, "
                    "p_od_handle->p_nnx_param)",
                    r);
        releaseHandle(h, true, false);
        return r;
    }
    r = base_mem_check(buf_tmp_use, p_sys_mem, BALG_OD_MODULE, mem_size);
    if (r != 0) {
        ZOO_LOG_RET(BALG_OD_MODULE,
                    "base_mem_check(buf_tmp_use, p_sys_mem, ALG_MODULE_NAME, mem_size)", r);
        releaseHandle(h, true, true);
        return r;
    }
    *pHandle = h;
    return 0;
}

int32_t processV1(void* pHandle, const zvivs_pic_t* input, zvivs_od_result_v1_t* result,
                  int32_t num) {
    int32_t count = g_frame_counter.load(std::memory_order_relaxed) + num;
    if (count > 0x40000000) count = 0;
    g_frame_counter.store(count, std::memory_order_relaxed);
    ZOO_LOGI(BALG_OD_MODULE,
             "\033[1;33m----------------------------------------ZV_OD_IVS_CNN_ProcessV1 "
             "START(%8d)[%s]--------------------------------------\033[m\n",
             count, get_time_string());
    ZOO_CHECK(BALG_OD_MODULE, (pHandle != NULL), "ZV_OD_Process pHandle is null ", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (input != NULL), "ZV_OD_Process input is null", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (result != NULL), "ZV_OD_Process result is null", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (num > 0 && num <= BALG_OX_MAX_BATCH_SIZE),
              "ZV_OD_Process num is wrong", BALG_OX_EINVAL);
    auto* p_od_handle_ = static_cast<p_od_handle*>(pHandle);
    ZOO_CHECK_T(BALG_OD_MODULE, p_od_handle_->magic_param == BALG_OD_MAGIC,
                "(p_od_handle->magic_param == 0x140ED8)",
                "ZV_OD_IVS_CNN_Process please check process pHandle maybe wrong handle or memory "
                "is trampled",
                BALG_OX_EINVAL);
    p_od_handle* h = p_od_handle_;
    zvivs_od_input_v2_t* inputv2 = h->p_api_result->inputv2;
    zvivs_od_output_v2_t* outputv2 = h->p_api_result->outputv2;
    ZOO_CALL(BALG_OD_MODULE,
             "base_conver_picv1toodinputv2(p_od_handle->p_api_result->inputv2, input, num)",
             base_conver_picv1toodinputv2(inputv2, input, num));
    ZOO_CALL(BALG_OD_MODULE, "balg_od_process(p_od_handle, inputv2, outputv2, num)",
             process_inner(h, inputv2, outputv2, num, false));
    ZOO_CALL(BALG_OD_MODULE, "base_conver_outputv2toresult(result, outputv2, num, max_obj_num)",
             base_conver_outputv2toresult(result, outputv2, num, h->p_nnx_param->max_obj_num));
    ZOO_CHECK_T(BALG_OD_MODULE, h->p_mem_check_magic[0] == BALG_OD_MAGIC,
                "(p_od_handle->p_mem_check_magic[0] == 0x140ED8)",
                "ZV_OD_IVS_CNN_Process maybe memory is trampled", BALG_OX_EINVAL);
    ZOO_LOGI(BALG_OD_MODULE,
             "\033[1;33m----------------------------------------ZV_OD_IVS_CNN_ProcessV1 "
             "END(%8d)[%s]-----------------------------------------\033[m\n\n",
             count, get_time_string());
    return 0;
}

#ifdef KV_ZOO_IDS_BUILD
// The counter of the IDS build's per-frame entry; it feeds only the log lines.
int32_t advanceCounter(int32_t num) {
    int32_t seen = g_frame_counter.load(std::memory_order_relaxed);
    int32_t next;
    do {
        const int64_t sum = static_cast<int64_t>(seen) + num;
        next = sum > 0x40000000 ? 0 : static_cast<int32_t>(sum);
    } while (!g_frame_counter.compare_exchange_weak(seen, next, std::memory_order_relaxed));
    return next;
}

// The IDS build's per-frame entry on ready detection inputs and outputs.
int32_t processV3(void* pHandle, zvivs_od_input_v2_t* input, zvivs_od_output_v2_t* result,
                  int32_t num) {
    const int32_t count = advanceCounter(num);
    ZOO_LOGI(BALG_OD_MODULE,
             "\033[1;33m----------------------------------------ZV_OD_IVS_CNN_ProcessV3 "
             "START(%8d)[%s]--------------------------------------\033[m\n",
             count, get_time_string());
    ZOO_CHECK(BALG_OD_MODULE, (pHandle != NULL), "ZV_OD_ProcessV3 pHandle is null ",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (input != NULL), "ZV_OD_ProcessV3 input is null", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (result != NULL), "ZV_OD_ProcessV3 result is null", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (num > 0 && num <= BALG_OX_MAX_BATCH_SIZE),
              "ZV_OD_ProcessV3 num is wrong", BALG_OX_EINVAL);
    auto* h = static_cast<p_od_handle*>(pHandle);
    ZOO_CHECK_T(BALG_OD_MODULE, h->magic_param == BALG_OD_MAGIC,
                "(p_od_handle->magic_param == 0x140ED8)",
                "ZV_OD_IVS_CNN_ProcessV3 please check process pHandle maybe wrong handle or memory "
                "is trampled",
                BALG_OX_EINVAL);
    ZOO_CALL(BALG_OD_MODULE, "balg_od_process(p_od_handle, input, result, num)",
             process_inner(h, input, result, num, false));
    ZOO_CHECK_T(BALG_OD_MODULE, h->p_mem_check_magic[0] == BALG_OD_MAGIC,
                "(p_od_handle->p_mem_check_magic[0] == 0x140ED8)",
                "ZV_OD_IVS_CNN_ProcessV3 maybe memory is trampled", BALG_OX_EINVAL);
    ZOO_LOGI(BALG_OD_MODULE,
             "\033[1;33m----------------------------------------ZV_OD_IVS_CNN_ProcessV3 "
             "END(%8d)[%s]-----------------------------------------\033[m\n\n",
             count, get_time_string());
    return 0;
}
#endif

int32_t destroy(void* pHandle) {
    auto* p_od_handle_ = static_cast<p_od_handle*>(pHandle);
    ZOO_CHECK_T(BALG_OD_MODULE, p_od_handle_ != nullptr, "(p_od_handle != NULL)",
                "ZV_OD_IVS_CNN_Destroy p_od_handle is null ", BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_OD_MODULE, p_od_handle_->magic_param == BALG_OD_MAGIC,
                "(p_od_handle->magic_param == 0x140ED8)",
                "ZV_OD_IVS_CNN_Destroy please check process pHandle maybe wrong handle or memory "
                "is trampled",
                BALG_OX_EINVAL);
    p_od_handle* h = p_od_handle_;
    ZOO_CALL(BALG_OD_MODULE,
             "deregister_sub_func_and_release((OperatorBondHandle_s*)p_od_handle->selfdata)",
             deregister_sub_func_and_release(h->selfdata));
    ZOO_CALL(BALG_OD_MODULE, "balg_ox_models_destroy(p_od_handle->p_models)",
             balg_ox_models_destroy(h->p_models));
    h->p_models->~balg_ox_models_t();
    ZOO_CALL(BALG_OD_MODULE, "base_mem_destroy(p_od_handle->hMem, p_od_handle->p_sys_mem)",
             base_mem_destroy(h->hMem, h->p_sys_mem));
    std::printf("[%s] ZV_OD_IVS_CNN_Destroy Success\n", "balg_od");
    return 0;
}

// No exception of a callee crosses the flat interface.
template <class F>
int32_t guarded(F f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        ZOO_LOGE(BALG_OD_MODULE, "out of memory\n");
        return BALG_OX_EINVAL;
    } catch (...) {
        ZOO_LOGE(BALG_OD_MODULE, "unexpected failure\n");
        return BALG_OX_EFAIL;
    }
}

}  // namespace

int32_t od_debug_param_process(void* handle, balg_ox_model_t* model, zvivs_od_input_v2_t* input,
                               zvivs_od_output_v2_t* output, int32_t num) {
    auto* h = static_cast<p_od_handle*>(handle);
    if (od_debug_param_copy(h->debug_param) != 0) return 0;
    balg_od_debug_param_t* d = h->debug_param;
    if (d->generate_mode > 0)
        for (int32_t f = 0; f < num; ++f)
            if (input[f].pic_v2 && output[f].objects)
                generate_pattern(&output[f], input[f].pic_v2->width, input[f].pic_v2->height,
                                 h->p_nnx_param->max_obj_num);
    if (d->param_e) base_io_nnx_param(h->p_nnx_param, 1, "od_debug_param_process");
    if (d->input_e) base_io_od_inputv2(input, num, 1);
    if (d->output_e) base_io_od_outputv2(output, num, 1);
    model_process_inner(model, &d->model_param);
    return 0;
}

int32_t od_debug_param_process_change(void* handle, balg_ox_model_t* model, zvivs_od_input_v2_t*,
                                      zvivs_od_output_v2_t* output, int32_t num) {
    auto* h = static_cast<p_od_handle*>(handle);
    if (od_debug_param_copy(h->debug_param) != 0) return 0;
    balg_od_debug_param_t* d = h->debug_param;
    if (d->param_e) base_io_nnx_param(h->p_nnx_param, 1, "od_debug_param_process_change");
    if (d->output_e) base_io_od_outputv2(output, num, 1);
    model_process_inner(model, &d->model_param);
    return 0;
}

extern "C" {

int32_t ZV_OD_IVS_CNN_Init(void) {
    return guarded([] {
        ZVIVS_SDK_Printf(
            "\033[0;32m-------------------*ZV_OD_IVS_CNN_Init------------------------\n\033[m");
        balg_ox_version_text();
        ZVIVS_SDK_Printf("\033[0;32m***************************\n\033[m");
        if (const char* v = std::getenv("BALG_OD_LOG_LEVEL")) {
            const int32_t level = static_cast<int32_t>(std::strtol(v, nullptr, 10));
            std::printf("BALG_OD_LOG_LEVEL:%d\n", level);
            const int32_t old = alg_log_set_level(BALG_OD_MODULE, level);
            std::printf("old_log_level:%d\n\n", old);
        }
        ZOO_LOGF(BALG_OD_MODULE, "only for test log level ignore print\n");
        ZOO_LOGE(BALG_OD_MODULE, "only for test log level ignore print\n");
        ZOO_LOGW(BALG_OD_MODULE, "only for test log level ignore print\n");
        ZOO_LOGI(BALG_OD_MODULE, "only for test log level ignore print\n");
        ZVIVS_SDK_Printf(
            "\033[0;32m-------------------*ZV_OD_IVS_CNN_Init end--------------------\n\n\033[m");
        ZOO_CALL(BALG_OD_MODULE, "ZVIVS_ALG_CNNMD_Init()", ZVIVS_ALG_CNNMD_Init());
        return 0;
    });
}

int32_t ZV_OD_IVS_CNN_Uninit(void) {
    return guarded([] {
        ZOO_CALL(BALG_OD_MODULE, "ZVIVS_ALG_CNNMD_DeInit()", ZVIVS_ALG_CNNMD_DeInit());
        std::printf("[%s]call %s success\n", "balg_od", "ZV_OD_IVS_CNN_Uninit");
        return 0;
    });
}

int32_t OD_IVS_CNN_CalcMemSize(const zvivs_od_algorithm_info_t* pParam) {
    return guarded([pParam] {
        balg_ox_param_t nnx_param;
        std::memset(&nnx_param, 0, sizeof nnx_param);
        ZOO_CALL(BALG_OD_MODULE,
                 "base_conver_alg_param_to_nnx((const void*)pParam, \"od\", &nnx_param)",
                 base_conver_alg_param_to_nnx(pParam, "od", &nnx_param));
        const uint64_t use_size = plan(0, nnx_param, nullptr, false);
        const uint64_t total = use_size + kReserve;
        ZOO_CHECK_T(BALG_OD_MODULE, total <= 0x7FFFFFFF, "(mem_size <= INT32_MAX)",
                    "memory plan too large", BALG_OX_EINVAL);
        ZVIVS_SDK_Printf(
            "\033[1;33m[%s] %s total mem size(%d) = use_size(%d) + rev_size(%d) "
            "actual_batch_size=%d, max_obj_num=%d \n\033[m",
            "balg_od", "OD_IVS_CNN_CalcMemSize", static_cast<int32_t>(total),
            static_cast<int32_t>(use_size), static_cast<int32_t>(kReserve), nnx_param.batch_size,
            nnx_param.max_obj_num);
        return static_cast<int32_t>(total);
    });
}

int32_t ZV_OD_IVS_CNN_Create(void** pHandle, const zvivs_od_algorithm_info_t* pParam) {
    return guarded([=] { return create(pHandle, pParam); });
}

int32_t ZV_OD_IVS_CNN_ProcessV1(void* pHandle, const zvivs_pic_t* input,
                                zvivs_od_result_v1_t* result, int32_t num) {
    return guarded([=] { return processV1(pHandle, input, result, num); });
}

int32_t ZVIVS_BALG_OD_Process(void* pHandle, zvivs_od_input_v2_t* input,
                              zvivs_od_output_v2_t* output, int32_t num) {
    return guarded([=]() -> int32_t {
        p_od_handle* h = od_handle_of(pHandle);
        if (!h || !input || !output || num <= 0 || num > BALG_OX_MAX_BATCH_SIZE)
            return BALG_OX_EINVAL;
        return process_inner(h, input, output, num, true);
    });
}

#ifdef KV_ZOO_IDS_BUILD
int32_t ZV_OD_IVS_CNN_ProcessV3(void* pHandle, zvivs_od_input_v2_t* input,
                                zvivs_od_output_v2_t* result, int32_t num) {
    return guarded([=] { return processV3(pHandle, input, result, num); });
}

int32_t ZV_OD_ProcessV3(void* pHandle, zvivs_od_input_v2_t* input, zvivs_od_output_v2_t* output,
                        int32_t num) {
    const int32_t r = ZV_OD_IVS_CNN_ProcessV3(pHandle, input, output, num);
    if (r < 0) {
        ZOO_LOG_RET(BALG_OD_MODULE, "ZV_OD_IVS_CNN_ProcessV3(pHandle, input, output, num)", r);
        return r;
    }
    return 0;
}
#endif

int32_t ZV_OD_IVS_CNN_Destroy(void* pHandle) {
    return guarded([=] { return destroy(pHandle); });
}

int32_t ZV_OD_IVS_CNN_GetFeatureByLayerid(void* pHandle, int32_t layer_id,
                                          zvivs_od_feature_t** feature, int32_t num) {
    return guarded([=]() -> int32_t {
        ZOO_LOGI(BALG_OD_MODULE, "[%s]call %s success\n", "balg_od",
                 "ZV_OD_IVS_CNN_GetFeatureByLayerid");
        p_od_handle* h = od_handle_of(pHandle);
        if (!h || !feature) return BALG_OX_EINVAL;
        const bool timed = h->debug_param->time_e != 0;
        const double t0 = timed ? nowMs() : 0.0;
        balg_ox_model_t* model = &h->p_models->p_model[0];
        const int32_t r = balg_ox_model_get_feat(model, layer_id, feature, num);
        if (r < 0) {
            ZOO_LOG_RET(BALG_OD_MODULE, "balg_ox_model_get_feat(model, layer_id, feature, num)", r);
            return r;
        }
        if (timed) {
            char label[64];
            std::snprintf(label, sizeof label, "[OD-TIME] GetFeature_%d    ", layer_id);
            std::printf("%s :\t\tcost = %.3f ms\n", label, (nowMs() - t0) / (num > 0 ? num : 1));
        }
        return 0;
    });
}

int32_t ZV_OD_Init(void) {
    const int32_t r = ZV_OD_IVS_CNN_Init();
    if (r != 0) {
        ZOO_LOG_RET(BALG_OD_MODULE, "ZV_OD_IVS_CNN_Init()", r);
        return r;
    }
    std::printf("call %s success\n", "ZV_OD_Init");
    return 0;
}

int32_t ZV_OD_Uninit(void) {
    const int32_t r = ZV_OD_IVS_CNN_Uninit();
    if (r != 0) {
        ZOO_LOG_RET(BALG_OD_MODULE, "ZV_OD_IVS_CNN_Uninit()", r);
        return r;
    }
    std::printf("call %s success\n", "ZV_OD_Uninit");
    return 0;
}

int32_t ZV_OD_CalcMemSize(const zvivs_od_algorithm_info_t* pParam) {
    const int32_t buf_size = OD_IVS_CNN_CalcMemSize(pParam);
    ZOO_CHECK(BALG_OD_MODULE, (buf_size >= 0), "ZV_OD_CalcMemSize is error\n", BALG_OX_EINVAL);
    return buf_size;
}

int32_t ZV_OD_Create(void** pHandle, const zvivs_od_algorithm_info_t* pParam) {
    const int32_t r = ZV_OD_IVS_CNN_Create(pHandle, pParam);
    if (r != 0) ZOO_LOG_RET(BALG_OD_MODULE, "ZV_OD_IVS_CNN_Create(pHandle, pParam)", r);
    return r;
}

int32_t ZV_OD_Destroy(void* pHandle) {
    const int32_t r = ZV_OD_IVS_CNN_Destroy(pHandle);
    if (r != 0) ZOO_LOG_RET(BALG_OD_MODULE, "ZV_OD_IVS_CNN_Destroy(pHandle)", r);
    return r;
}

}  // extern "C"
