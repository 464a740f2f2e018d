// The object-classification service: handle creation over the selected models, the process
// calls of the inner and attribute paths with their batch conversion and debug steps, the
// control commands, release, and the debug console "balg_oc".
#include "plugins/common/zoo/zvivs_balg_oc.h"

#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/OcBase.h"
#include "plugins/common/zoo/OcSelect.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/ZooMem.h"
#include "plugins/common/zoo/src/ZooConsole.h"
#include "plugins/common/zoo/zvivs_alg_cmd.h"

namespace {

constexpr uint32_t g_oc_magic_num = 1314522;
constexpr uint64_t kBlock = 1048576;
constexpr auto kRelaxed = std::memory_order_relaxed;

// The service's switches, one record for every handle: the console writes single words, each
// process call copies them.
struct OcSwitches {
    std::atomic<int32_t> time_e{0}, input_e{0}, param_e{0}, output_e{0};
    std::atomic<int32_t> result_e{0}, show_e{0}, profile_e{0}, mem_e{0};
    std::atomic<int32_t> disforward{0};
};
OcSwitches sg_oc_debug_parma;

struct oc_model_param_t {
    int32_t result_e, show_e, profile_e, mem_e;
};
struct oc_debug_param_t {
    int32_t time_e, input_e, param_e, output_e;
    oc_model_param_t model_param;
    int32_t disforward;
};

struct p_oc_handle {
    uint32_t magic_param;
    void* p_sys_mem;
    uint32_t mem_size;
    ZVIVS_SDK_Utils_MemHndl hMem;
    balg_ox_param_t* p_nnx_param;
    oc_debug_param_t* p_debug_param;
    balg_ox_models_t* p_models;
    uint32_t* p_mem_check_magic;
    balg_od_debug_param_t* wrapper_debug;  // what the model wrapper reads (disforward)
};

template <class T>
T* take(uint64_t& p, uint64_t bytes) {
    p = balg_align32(p);
    T* at = reinterpret_cast<T*>(static_cast<uintptr_t>(p));
    p += bytes;
    return at;
}

// A live handle: its magic and its check word.
p_oc_handle* handleOf(void* h) {
    auto* p = static_cast<p_oc_handle*>(h);
    if (!p) return nullptr;
    if (p->magic_param != g_oc_magic_num || !p->p_mem_check_magic ||
        *p->p_mem_check_magic != g_oc_magic_num) {
        ZOO_LOGE(BALG_OC_MODULE, " %s failed. %s\n", "(p_oc_handle->magic_param == g_oc_magic_num)",
                 "please check process handle maybe wrong handle or memory is trampled");
        return nullptr;
    }
    return p;
}

double nowMs() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

int32_t oc_debug_param_copy(oc_debug_param_t* debug_param) {
    ZOO_CHECK(BALG_OC_MODULE, (debug_param != NULL), "oc_debug_param_copy", BALG_OX_EINVAL);
    oc_debug_param_t* d = debug_param;
    const OcSwitches& s = sg_oc_debug_parma;
    d->time_e = s.time_e.load(kRelaxed);
    d->input_e = s.input_e.load(kRelaxed);
    d->param_e = s.param_e.load(kRelaxed);
    d->output_e = s.output_e.load(kRelaxed);
    d->model_param = {s.result_e.load(kRelaxed), s.show_e.load(kRelaxed),
                      s.profile_e.load(kRelaxed), s.mem_e.load(kRelaxed)};
    d->disforward = s.disforward.load(kRelaxed);
    return 0;
}

void oc_in_obj_converto_out_obj(const zvivs_alg_oc_input_obj_t& o, zvivs_alg_oc_output_obj_t* r) {
    r->tag = 256;
    r->id = o.id;
    r->rect = o.rect;
    r->bold_type = o.type;
    r->sub_type = o.sub_type;
    r->score = o.confidence;
    r->cleared = 0;
}

int32_t balg_ox_model_init_oc(balg_ox_model_t* model, balg_ox_in_out_t* in_out, int32_t end,
                              int32_t start) {
    ZOO_CHECK_T(BALG_OC_MODULE,
                static_cast<uint32_t>(end - start) <= static_cast<uint32_t>(model->batch_size),
                "(((ivs_uint32_t)(end - start)) <= model->batch_size)", "bs<= batch_size error",
                BALG_OX_EINVAL);
    const auto* in = static_cast<const zvivs_alg_oc_input_t*>(in_out->input);
    auto* out = static_cast<zvivs_alg_oc_output_obj_t*>(
        static_cast<zvivs_alg_oc_wrapper_t*>(in_out->output)->data);
    for (int32_t i = start; i < end; ++i) {
        const int32_t k = i - start;
        const zvivs_alg_oc_input_obj_t& o = in->obj[i];
        balg_ox_nnx_input_t& mi = model->input[k];
        ZOO_CALL(BALG_OC_MODULE,
                 "base_conver_picv1tov2(&oc_input->obj[i].image, nnx_input[re_idx].pic_v2, 1)",
                 base_conver_picv1tov2(&o.image, mi.pic_v2, 1));
        zvivs_alg_oc_output_obj_t& r = out[i];
        oc_in_obj_converto_out_obj(o, &r);
        mi.extinput = o.extinput;
        mi.roi_rect[0] = o.rect;
        mi.roi_nr = 1;
        std::snprintf(model->output[k].name, sizeof model->output[k].name, "oc");
        model->output[k].result = &r;
    }
    return 0;
}

void debug_after(p_oc_handle* h, balg_ox_model_t* model, const zvivs_alg_oc_input_t* input,
                 zvivs_alg_oc_wrapper_t* output) {
    const oc_debug_param_t& d = *h->p_debug_param;
    if (d.param_e) base_io_nnx_param(h->p_nnx_param, d.param_e, "oc_debug");
    if (d.input_e) {
        zvivs_alg_oc_wrapper_t w{};
        w.data = const_cast<zvivs_alg_oc_input_t*>(input);
        base_io_oc_input(&w, d.input_e);
    }
    if (d.output_e) base_io_oc_output(output, d.output_e);
    if (d.model_param.show_e) model_debug_nnx_show(model);
    if (d.model_param.mem_e) model_debug_nnx_meminfo(model->hEngine);
    if (d.model_param.profile_e > 0) {
        model_debug_nnx_profile(model->hEngine, d.model_param.profile_e);
        sg_oc_debug_parma.profile_e.store(0, kRelaxed);
    } else if (d.model_param.profile_e < 0) {
        model_debug_nnx_profile_off(model->hEngine, d.model_param.profile_e);
        sg_oc_debug_parma.profile_e.store(0, kRelaxed);
    }
}

int32_t process(void* handle, const zvivs_alg_oc_input_t* input, zvivs_alg_oc_wrapper_t* output,
                bool all) {
    p_oc_handle* h = handleOf(handle);
    ZOO_CHECK_T(BALG_OC_MODULE, h != NULL, "(p_oc_handle != NULL)",
                "process handle is null or trampled", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OC_MODULE, (input != NULL), "oc input is null", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OC_MODULE, (output != NULL && output->data != NULL), "oc output is null",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OC_MODULE, (input->obj_num >= 0 && input->obj_num <= ZVIVS_OC_MAX_OBJ_NUM),
              "object count outside 0..100", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OC_MODULE, (input->obj_num == 0 || input->obj != NULL),
              "oc input objects are null", BALG_OX_EINVAL);
    double mark = 0.0;
    ZOO_CALL(BALG_OC_MODULE, "oc_debug_param_copy(p_oc_handle->p_debug_param)",
             oc_debug_param_copy(h->p_debug_param));
    if (h->p_debug_param->time_e) mark = nowMs();
    h->wrapper_debug->disforward = h->p_debug_param->disforward;
    auto* objs = static_cast<zvivs_alg_oc_output_obj_t*>(output->data);
    for (int32_t i = 0; i < input->obj_num; ++i) {
        objs[i].feat_num = 0;
        objs[i].attr_num = 0;
    }
    const int32_t models = all ? h->p_models->num : (h->p_models->num > 0 ? 1 : 0);
    for (int32_t m = 0; m < models; ++m) {
        balg_ox_model_t* model = &h->p_models->p_model[m];
        balg_ox_in_out_t in_out;
        in_out.input = const_cast<zvivs_alg_oc_input_t*>(input);
        in_out.output = output;
        in_out.start = 0;
        in_out.end = input->obj_num;
        in_out.debug_param = h->wrapper_debug;
        ZOO_CALL(BALG_OC_MODULE, "balg_ox_model_process(model, &in_out, balg_ox_model_init_oc)",
                 balg_ox_model_process(model, &in_out, balg_ox_model_init_oc));
        debug_after(h, model, input, output);
        if (h->p_debug_param->time_e && input->obj_num > 0) {
            const double now = nowMs();
            std::printf("%s :\t\tcost = %.3f ms\n",
                        all ? "[OC-TIME] balg_oc_process " : "[OC-TIME] balg_ox_process ",
                        (now - mark) / input->obj_num);
            mark = now;
        }
    }
    return 0;
}

int32_t unsupported(int32_t cmd) {
    zoo_print(ZOO_RED, "oc unsupport cmd: %x\n", static_cast<unsigned>(cmd));
    return 0;
}

// `call` is the text of the model-control call as the command's step makes it.
int32_t each_model(
    p_oc_handle* h, int32_t cmd, void* prm, const char* step,
    const char* call = "balg_ox_model_control(&p_oc_handle->p_models->p_model[i], cmd, prm)") {
    for (int32_t i = 0; i < h->p_models->num; ++i) {
        const int32_t r = balg_ox_model_control(&h->p_models->p_model[i], cmd, prm);
        if (r < 0) {
            ZOO_LOG_RET(BALG_OC_MODULE, call, r);
            ZOO_LOG_RET(BALG_OC_MODULE, step, r);
            return r;
        }
    }
    return 0;
}

int32_t oc_control_get_alg_version(zvivs_alg_version_s* v) {
    ZOO_CHECK_T(BALG_OC_MODULE, v != NULL, "(alg_version != NULL)",
                "oc_control_get_alg_version alg_version is  null", BALG_OX_EINVAL);
    v->version = balg_ox_version_text();
    return 0;
}

int32_t oc_control_debug_regfunc(const zvivs_alg_debugcmd_reg_t* debug_reg) {
    ZOO_CHECK_T(BALG_OC_MODULE, debug_reg != NULL && debug_reg->cbFunc != NULL,
                "(debug_reg != NULL)", "oc_control_cmd_debug_regfunc debug_reg is  null",
                BALG_OX_EINVAL);
    zoo_print(ZOO_YELLOW, "**************************!\n");
    zoo_print(ZOO_YELLOW, "oc got alg param!\n");
    zoo_print(ZOO_YELLOW, "**************************!\n");
    zvivs_alg_debug_callback_t cb;
    std::memset(&cb, 0, sizeof cb);
    std::snprintf(cb.cmd.name, sizeof cb.cmd.name, "%s", BALG_OC_MODULE);
    cb.cmd.func = oc_debug_callback;
    ZOO_CALL(BALG_OC_MODULE, "debug_reg->cbFunc(&oc_debug_callback)", debug_reg->cbFunc(&cb.cmd));
    return 0;
}

constexpr int MAX_OC_DEBUG_CMD_NUM = 15;

const char support_cmd_list[MAX_OC_DEBUG_CMD_NUM][32] = {"help",   "loglevel", "version", "sys",
                                                         "env",    "time",     "param",   "input",
                                                         "output", "model",    "cmd"};

void model_help() {
    zoo_print(ZOO_YELLOW,
              "[model_help]eg: *** alg %s model [help, show, profile, mem, thresh, result]\n",
              BALG_OC_MODULE);
    zoo_print(ZOO_YELLOW, "[model_help]eg: *** alg %s model help      \n", BALG_OC_MODULE);
    zoo_print(ZOO_YELLOW, "[model_help]eg: *** alg %s model show    1 \n", BALG_OC_MODULE);
    zoo_print(ZOO_YELLOW, "[model_help]eg: *** alg %s model profile 1 [1, -1]\n", BALG_OC_MODULE);
    zoo_print(ZOO_YELLOW, "[model_help]eg: *** alg %s model mem     1 \n", BALG_OC_MODULE);
    zoo_print(ZOO_YELLOW, "[model_help]eg: *** alg %s model result  help \n", BALG_OC_MODULE);
    print_support_model();
}

int32_t model_process_inner(int32_t argc, char** argv) {
    using zooconsole::is;
    if (argc < 4 || is(argv[3], "help")) {
        if (argc >= 4 && is(argv[2], "result")) {
            for (const char* l : {"[model thresh]eg: %s model result help \n",
                                  "[model thresh]eg: %s model result 1 \n",
                                  "[model thresh]eg: %s model result 2 \n",
                                  "[model thresh]eg: %s model result [0, dis, disabled]  \n"})
                zoo_print(ZOO_YELLOW, l, BALG_OC_MODULE);
            return BALG_OX_EUNSUPPORTED;
        }
        model_help();
        return BALG_OX_EUNSUPPORTED;
    }
    struct Sub {
        const char* word;
        std::atomic<int32_t> OcSwitches::*field;
    };
    static const Sub subs[] = {{"show", &OcSwitches::show_e},
                               {"profile", &OcSwitches::profile_e},
                               {"mem", &OcSwitches::mem_e},
                               {"result", &OcSwitches::result_e}};
    for (const Sub& s : subs) {
        if (!is(argv[2], s.word)) continue;
        const int32_t v = zooconsole::value(argv[3]);
        (sg_oc_debug_parma.*s.field).store(v, kRelaxed);
        zoo_print(ZOO_YELLOW, "[%s]******************************\n", s.word);
        zoo_print(ZOO_YELLOW, "[%s][%s]%s_e:%d\n", s.word, BALG_OC_MODULE, s.word, v);
        zoo_print(ZOO_YELLOW, "[%s]******************************\n", s.word);
        zoo_print(ZOO_YELLOW, "[model]******************************\n");
        zoo_print(ZOO_YELLOW, "[model][%s]show:%d, profile:%d, mem:%d\n", BALG_OC_MODULE,
                  sg_oc_debug_parma.show_e.load(kRelaxed),
                  sg_oc_debug_parma.profile_e.load(kRelaxed),
                  sg_oc_debug_parma.mem_e.load(kRelaxed));
        zoo_print(ZOO_YELLOW, "[model]******************************\n");
        return 0;
    }
    model_help();
    return BALG_OX_EUNSUPPORTED;
}

}  // namespace

extern "C" int32_t oc_debug_callback(int32_t argc, char** argv) {
    using zooconsole::is;
    zoo_print(ZOO_YELLOW, "-=-=-=-=-=-=-=-=-=oc_debug_funcptr-=-=-=-=-=-=-=-=-=\n");
    if (argc < 2 || !argv || !argv[1]) {
        zooconsole::cmd_help(BALG_OC_MODULE, support_cmd_list, MAX_OC_DEBUG_CMD_NUM);
        zoo_print(ZOO_RED, "debug cmd argc must >2\n");
        return BALG_OX_EUNSUPPORTED;
    }
    const char* cmd = argv[1];
    OcSwitches& s = sg_oc_debug_parma;
    if (is(cmd, "help")) {
        zooconsole::cmd_help(BALG_OC_MODULE, support_cmd_list, MAX_OC_DEBUG_CMD_NUM);
        return 0;
    }
    if (is(cmd, "loglevel")) return zooconsole::loglevel(BALG_OC_MODULE, argc, argv);
    if (is(cmd, "version")) {
        zvivs_alg_version_s v{};
        return oc_control_get_alg_version(&v);
    }
    if (is(cmd, "sys")) return zooconsole::sys();
    if (is(cmd, "env")) {
        zoo_print(ZOO_YELLOW, "[env]******************************\n");
        zoo_print(ZOO_YELLOW, "[%s]support env name list:\n", BALG_OC_MODULE);
        zoo_print(ZOO_YELLOW, "\t\t PARSE_CONST_PARAM_MODE\n");
        zoo_print(ZOO_YELLOW, "\t\t BLAG_OC_MODEL_PREFIX_NAME\n");
        zoo_print(ZOO_YELLOW, "[env]******************************\n");
        return 0;
    }
    if (is(cmd, "time")) return zooconsole::toggle(BALG_OC_MODULE, "time", s.time_e, argc, argv);
    if (is(cmd, "param")) return zooconsole::toggle(BALG_OC_MODULE, "param", s.param_e, argc, argv);
    if (is(cmd, "input")) return zooconsole::toggle(BALG_OC_MODULE, "input", s.input_e, argc, argv);
    if (is(cmd, "output"))
        return zooconsole::toggle(BALG_OC_MODULE, "output", s.output_e, argc, argv);
    if (is(cmd, "model")) {
        if (argc < 3 || is(argv[2], "help")) {
            model_help();
            return BALG_OX_EUNSUPPORTED;
        }
        return model_process_inner(argc, argv);
    }
    if (is(cmd, "cmd")) {
        zoo_print(ZOO_YELLOW, "[cmd]eg:   %s cmd   0 \n", BALG_OC_MODULE);
        if (argc > 2 && zooconsole::value(argv[2]) == 0) {
            for (auto* f : {&s.time_e, &s.input_e, &s.param_e, &s.output_e, &s.result_e, &s.show_e,
                            &s.profile_e, &s.mem_e, &s.disforward})
                f->store(0, kRelaxed);
        }
        return 0;
    }
    zooconsole::cmd_help(BALG_OC_MODULE, support_cmd_list, MAX_OC_DEBUG_CMD_NUM);
    ZOO_LOGE(BALG_OC_MODULE, "please check debug cmd(%d) \n", argc);
    return BALG_OX_EUNSUPPORTED;
}

extern "C" int32_t ZVIVS_BALG_OC_Create(void** pHandle, const void* pParam) {
    ZOO_CHECK_T(BALG_OC_MODULE, pHandle != NULL, "(pHandle != NULL)",
                "ZVIVS_BALG_OC_Create pHandle is null", BALG_OX_EINVAL);
    *pHandle = nullptr;
    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    void* block = create_mem_handle_and_malloc(&hMem, BALG_OC_MODULE, kBlock);
    ZOO_CHECK_T(BALG_OC_MODULE, block != NULL, "p_sys_mem != NULL",
                "create_mem_handle_and_malloc malloc fail!\n", BALG_OX_EINVAL);
    std::memset(block, 0, kBlock);
    uint64_t p = reinterpret_cast<uintptr_t>(block);
    auto* h = take<p_oc_handle>(p, sizeof(p_oc_handle));
    auto* models = new (take<balg_ox_models_t>(p, sizeof(balg_ox_models_t))) balg_ox_models_t();
    auto* param = take<balg_ox_param_t>(p, sizeof(balg_ox_param_t));
    auto* debug = take<oc_debug_param_t>(p, sizeof(oc_debug_param_t));
    auto* wrapper_debug = take<balg_od_debug_param_t>(p, sizeof(balg_od_debug_param_t));
    auto* check = take<uint32_t>(p, sizeof(uint32_t));
    h->magic_param = g_oc_magic_num;
    h->p_sys_mem = block;
    h->mem_size = static_cast<uint32_t>(kBlock);
    h->hMem = hMem;
    h->p_nnx_param = param;
    h->p_debug_param = debug;
    h->p_models = models;
    h->p_mem_check_magic = check;
    h->wrapper_debug = wrapper_debug;
    *check = g_oc_magic_num;
    // A failed step gives back what the earlier ones took.
    auto fail = [&](const char* text, int32_t r) {
        ZOO_LOG_RET(BALG_OC_MODULE, text, r);
        balg_ox_models_destroy(models);
        models->~balg_ox_models_t();
        h->magic_param = 0;
        base_mem_destroy(hMem, block);
        return r;
    };
    int32_t r = base_conver_alg_param_to_nnx(pParam, "oc", param);
    if (r < 0)
        return fail("base_conver_alg_param_to_nnx(pParam, \"oc\", p_oc_handle->p_nnx_param)", r);
    r = oc_select_model(param, models);
    if (r < 0) return fail("oc_select_model(p_oc_handle->p_nnx_param, p_oc_handle->p_models)", r);
    char key[BALG_MODEL_KEY_LEN + 1] = {};
    balg_ox_get_model_key(BALG_KEY_OC, key, sizeof key);
    r = balg_ox_models_create(models, key, param);
    std::memset(key, 0, sizeof key);
    if (r < 0)
        return fail(
            "balg_ox_models_create(p_oc_handle->p_models, g_oc_key, p_oc_handle->p_nnx_param)", r);
    r = base_mem_check(p - reinterpret_cast<uintptr_t>(block), block, BALG_OC_MODULE,
                       static_cast<int32_t>(kBlock));
    if (r < 0) return fail("base_mem_check(buf_tmp_use, p_sys_mem, \"balg_oc\", mem_size)", r);
    *pHandle = h;
    zoo_print(ZOO_YELLOW, "[%s] model create success\n", BALG_OC_MODULE);
    return 0;
}

extern "C" int32_t ZVIVS_BALG_OC_ProcessInner(void* handle, const zvivs_alg_oc_input_t* input,
                                              zvivs_alg_oc_wrapper_t* output) {
    return process(handle, input, output, false);
}

extern "C" int32_t ZVIVS_BALG_OC_ProcessAttr(void* handle, const zvivs_alg_oc_input_t* input,
                                             zvivs_alg_oc_wrapper_t* output) {
    p_oc_handle* h = handleOf(handle);
    ZOO_CHECK_T(BALG_OC_MODULE, h != NULL, "(p_oc_handle != NULL)",
                "process handle is null or trampled", BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_OC_MODULE, h->p_nnx_param->sub_func_type >= ZVIVS_ALG_SUB_FUNC_SUPPLE_PED_ATTR,
                "(p_oc_handle->p_nnx_param->sub_func_type >= ZVIVS_ALG_SUB_FUNC_SUPPLE_PED_ATTR)",
                "sub_func_type must >=128", BALG_OX_EINVAL);
    return process(handle, input, output, true);
}

extern "C" int32_t ZVIVS_BALG_OC_ProcessVx(void* handle, const zvivs_alg_oc_wrapper_t* input,
                                           zvivs_alg_oc_wrapper_t* output) {
    ZOO_CHECK(BALG_OC_MODULE, (input != NULL), "ZVIVS_BALG_OC_ProcessVx input is null error",
              BALG_OX_EINVAL);
    p_oc_handle* h = handleOf(handle);
    ZOO_CHECK_T(BALG_OC_MODULE, h != NULL, "(p_oc_handle != NULL)",
                "process handle is null or trampled", BALG_OX_EINVAL);
    const auto* in = static_cast<const zvivs_alg_oc_input_t*>(input->data);
    if (h->p_nnx_param->sub_func_type >= ZVIVS_ALG_SUB_FUNC_SUPPLE_PED_ATTR) {
        ZOO_CALL(BALG_OC_MODULE, "ZVIVS_BALG_OC_ProcessAttr(handle, input->oc_input, output)",
                 ZVIVS_BALG_OC_ProcessAttr(handle, in, output));
    } else {
        ZOO_CALL(BALG_OC_MODULE, "ZVIVS_BALG_OC_ProcessInner(handle, input->oc_input, output)",
                 ZVIVS_BALG_OC_ProcessInner(handle, in, output));
    }
    return 0;
}

extern "C" int32_t ZVIVS_BALG_OC_Control(void* handle, int32_t cmd, void* prm) {
    // Commands that name a handle get a live one.
    auto need = [&](const char* msg) -> p_oc_handle* {
        p_oc_handle* h = handleOf(handle);
        if (!h) ZOO_LOGE(BALG_OC_MODULE, " %s failed. %s\n", "(p_oc_handle != NULL)", msg);
        return h;
    };
    switch (cmd) {
        case ZVIVS_ALG_CMD_MEM: {
            ZOO_CHECK_T(BALG_OC_MODULE, prm != NULL, "(prm != NULL)", "memory record is null",
                        BALG_OX_EINVAL);
            std::memset(prm, 0, 3 * sizeof(int32_t));
            return 0;
        }
        case ZVIVS_ALG_CMD_GET_VERSION:
            ZOO_CALL(BALG_OC_MODULE, "oc_control_get_alg_version((zvivs_alg_version_s*)prm)",
                     oc_control_get_alg_version(static_cast<zvivs_alg_version_s*>(prm)));
            return 0;
        case ZVIVS_ALG_CMD_FLUSH: {
            p_oc_handle* h = need("cmd ZVIVS_ALG_CMD_FLUSH must be after create handle");
            if (!h) return BALG_OX_EINVAL;
            ZOO_CHECK_T(BALG_OC_MODULE, prm != NULL, "(prm != NULL)", "flush record is null",
                        BALG_OX_EINVAL);
            if (static_cast<const zvivs_alg_flush_t*>(prm)->option_type != 0) return 0;
            ZOO_CALL(BALG_OC_MODULE, "set_oc_param_flush(handle, cmd, prm)",
                     each_model(h, ZVOP_CMD_HIDX_RESET, nullptr,
                                "set_oc_param_flush(handle, cmd, prm)"));
            return 0;
        }
        case ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC:
            ZOO_CALL(BALG_OC_MODULE, "oc_control_debug_regfunc((zvivs_alg_debugcmd_reg_t*)prm)",
                     oc_control_debug_regfunc(static_cast<const zvivs_alg_debugcmd_reg_t*>(prm)));
            return 0;
        case ZVIVS_ALG_CMD_GET_IMAGE_OUTPUT_FEATURE:
        case ZVIVS_BALG_OC_CMD_SET_CLASSIFY_DISABLE:
        case 1282:
        case 1283:
        case ZVIVS_BALG_CMD_UPDATE_IMAGE_TYPE:
        case 110119:
            return unsupported(cmd);
        case ZVIVS_BALG_OC_CMD_GET_OUTPUT_CLASSIFY_LAYER_INFO: {
            p_oc_handle* h = need(
                "cmd ZVIVS_BALG_OC_CMD_GET_OUTPUT_CLASSIFY_LAYER_INFO must be after create handle");
            if (!h) return BALG_OX_EINVAL;
            ZOO_CHECK_T(BALG_OC_MODULE, prm != NULL, "(prm != NULL)",
                        "classify layer record is null", BALG_OX_EINVAL);
            std::memset(prm, 0, sizeof(zvivs_balg_oc_classify_layer_t));
            return each_model(h, cmd, prm, "get_oc_output_classify_layer_info(handle, cmd, prm)");
        }
        case ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION: {
            p_oc_handle* h = need(
                "cmd ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION must be after create handle");
            if (!h) return BALG_OX_EINVAL;
            auto* v = static_cast<zvivs_feature_version_t*>(prm);
            ZOO_CHECK_T(BALG_OC_MODULE, v != NULL && v->items != NULL, "(prm != NULL)",
                        "version array is null", BALG_OX_EINVAL);
            std::memset(v->items, 0, 128);
            return each_model(h, cmd, prm, "get_oc_output_model_version(handle, cmd, prm)");
        }
        case ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM: {
            p_oc_handle* h =
                need("cmd ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM must be after create handle");
            if (!h) return BALG_OX_EINVAL;
            ZOO_CHECK_T(BALG_OC_MODULE, prm != NULL, "(prm != NULL)",
                        "output memory record is null", BALG_OX_EINVAL);
            std::memset(prm, 0, sizeof(zvivs_balg_oc_output_vx_mem_t));
            return each_model(
                h, cmd, prm,
                "get_oc_output_vx_mem(handle, cmd, (zvivs_balg_oc_output_vx_mem_t*)prm)",
                "balg_ox_model_control(&p_oc_handle->p_models->p_model[i], cmd, "
                "(void*)output_vx_mem)");
        }
        default:
            ZOO_LOGE(BALG_OC_MODULE, "[OC] Invalid cmd: %x\n", static_cast<unsigned>(cmd));
            return BALG_OX_EBADCMD;
    }
}

extern "C" int32_t ZVIVS_BALG_OC_Release(void* handle) {
    auto* raw = static_cast<p_oc_handle*>(handle);
    ZOO_CHECK_T(BALG_OC_MODULE, raw != NULL, "(p_oc_handle != NULL)",
                "ZVIVS_BALG_OC_Release p_oc_handle is null ", BALG_OX_EINVAL);
    p_oc_handle* h = handleOf(handle);
    ZOO_CHECK_T(BALG_OC_MODULE, h != NULL, "(p_oc_handle->magic_param == g_oc_magic_num)",
                "ZVIVS_BALG_OC_Release please check process handle maybe wrong handle or memory is "
                "trampled",
                BALG_OX_EINVAL);
    ZOO_CALL(BALG_OC_MODULE, "balg_ox_models_destroy(p_oc_handle->p_models)",
             balg_ox_models_destroy(h->p_models));
    h->p_models->~balg_ox_models_t();
    h->magic_param = 0;
    ZVIVS_SDK_Utils_MemHndl hMem = h->hMem;
    ZOO_CALL(BALG_OC_MODULE, "base_mem_destroy(p_oc_handle->hMem, p_oc_handle->p_sys_mem)",
             base_mem_destroy(hMem, h->p_sys_mem));
    zoo_print(ZOO_YELLOW, "[%s] ZVIVS_BALG_OC_Release Success\n", BALG_OC_MODULE);
    return 0;
}

extern "C" int32_t ZVIVS_ALG_OC_Create(void** pHandle, const void* prm) {
    const int32_t r = ZVIVS_BALG_OC_Create(pHandle, prm);
    if (r < 0) {
        ZOO_LOG_RET(BALG_OC_MODULE, "ZVIVS_BALG_OC_Create(pHandle, prm)", r);
        return r;
    }
    return 0;
}

extern "C" int32_t ZVIVS_ALG_OC_Control(void* handle, int32_t cmd, void* prm) {
    const int32_t r = ZVIVS_BALG_OC_Control(handle, cmd, prm);
    if (r < 0) {
        ZOO_LOG_RET(BALG_OC_MODULE, "ZVIVS_BALG_OC_Control(handle, cmd, prm)", r);
        return r;
    }
    return 0;
}
