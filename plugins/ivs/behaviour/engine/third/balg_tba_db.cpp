// Comparison of alarm objects with the host's feature databases: one instance per wrapper bit
// (the plain and the crowd-gathering one), each with its own block, the host's two handles and
// their result memories, and a table of kind-171 attachments rewritten every frame.
#include "plugins/ivs/behaviour/engine/third/balg_tba_db.h"

#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_filter.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_third.h"
#include "shared/vds/zvivs_vds_api.h"

#define DB BALG_TBA_DB_MODULE_NAME
#define LDE(...) BALG_MLOGE(DB, __VA_ARGS__)
#define LDW(...) BALG_MLOGW(DB, __VA_ARGS__)
#define LDI(...) BALG_MLOGI(DB, __VA_ARGS__)
#define LDD(...) BALG_MLOGD(DB, __VA_ARGS__)
#define CHECKD(cond, text, msg) BALG_CHECK_M(DB, cond, text, msg, -15)
#define CALLD(expr, text) BALG_CALL_M(DB, expr, text)

struct balg_db_handle {
    int32_t magic_num;
    ZVIVS_SDK_Utils_MemHndl hMem;
    void* p_sys_mem;
    tba_param_t* tba_param;
    ivs_handle_t* p_fea_hdl;
    balg_db_fea_mem_t* fea_mem_info;
    ivs_handle_t* p_qbic_hdl;
    balg_db_qbic_mem_t* qbic_mem_info;
    uint8_t* vds_per_frame;
    uint8_t* compare_feature;
    zvivs_vds_result_t** pp_result; /* one entry: the comparer's result memory */
    balg_db_filter_info_t* filter_info;
    int32_t filter_info_num;
    int32_t* p_check_magic_num;
};

namespace {

constexpr size_t kBaseBytes = 1320;

// The module's console record, shared by both instances (word 0 time, word 12 the update flag).
std::atomic<int32_t> g_db_debug[13];

bool timing() {
    return g_db_debug[0].load() != 0 && g_db_debug[12].load() != 0;
}

int64_t nowUs() {
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

void lap(const char* label, int64_t since) {
    ZVIVS_SDK_Printf("\033[1;33m%s :\t\tdiff = %.3f ms\n\033[m", label,
                     static_cast<double>(nowUs() - since) / 1000.0);
}

// The host handle's function at a fixed slot of its table.
template <typename Fn>
Fn slot(const ivs_handle_t* h, size_t offset) {
    Fn fn = nullptr;
    std::memcpy(&fn, reinterpret_cast<const uint8_t*>(h) + offset, sizeof fn);
    return fn;
}
using MemInfoFn = int32_t (*)(ivs_handle_t*, void*);
using CompareFn = int32_t (*)(ivs_handle_t*, int32_t, void*, zvivs_vds_result_t**);

int32_t check_handle(const balg_db_handle_t* h, const char* who) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "%s handle is null", who);
    CHECKD(h != nullptr, "(p_db_handle != NULL)", msg);
    std::snprintf(msg, sizeof msg, "%s magic_num !=", who);
    CHECKD(h->magic_num == BALG_TBA_DB_MAGIC, "(p_db_handle->magic_num == g_db_magic_num)", msg);
    std::snprintf(msg, sizeof msg, "%s p_check_magic_num [0] != g_db_magic_num", who);
    CHECKD(h->p_check_magic_num != nullptr && h->p_check_magic_num[0] == BALG_TBA_DB_MAGIC,
           "(p_db_handle->p_check_magic_num[0] == g_db_magic_num)", msg);
    return 0;
}

void put32(uint8_t* p, size_t off, int32_t v) {
    std::memcpy(p + off, &v, sizeof v);
}
void putPtr(uint8_t* p, size_t off, const void* v) {
    std::memcpy(p + off, &v, sizeof v);
}
void* getPtr(const uint8_t* p, size_t off) {
    void* v = nullptr;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

int32_t malloc_qbic_info(ivs_handle_t* hdl, ZVIVS_SDK_Utils_MemHndl hMem,
                         balg_db_qbic_mem_t* mem_info) {
    MemInfoFn get = slot<MemInfoFn>(hdl, BALG_TBA_DB_SLOT_RESULT_MEM_INFO);
    CHECKD(get != nullptr, "(p_qbic_hdl->GetResultMemInfo != NULL)",
           "malloc_qbic_info GetResultMemInfo is null");
    CALLD(get(hdl, mem_info), "p_qbic_hdl->GetResultMemInfo(p_qbic_hdl, mem_info)");
    ZVIVS_SDK_Printf("\033[1;33mmalloc_qbic_info result_mem_size=%d.\n\033[m",
                     mem_info->result_mem_size);
    CHECKD(mem_info->result_mem_size > 0, "(mem_info->result_mem_size > 0)", "memsize <=0 error");
    mem_info->byte_size = sizeof *mem_info;
    mem_info->result_mem_ptr = mem_malloc(hMem, static_cast<size_t>(mem_info->result_mem_size));
    CHECKD(mem_info->result_mem_ptr != nullptr, "(mem_info->result_mem_ptr != NULL)",
           "malloc_qbic_info result_mem_ptr error");
    return 0;
}

int32_t malloc_fea_info(ivs_handle_t* hdl, ZVIVS_SDK_Utils_MemHndl hMem,
                        balg_db_fea_mem_t* mem_info) {
    MemInfoFn get = slot<MemInfoFn>(hdl, BALG_TBA_DB_SLOT_FRAME_RESULT_MEM_INFO);
    CHECKD(get != nullptr, "(p_fea_hdl->GetFrameResultMemInfo != NULL)",
           "malloc_fea_info GetFrameResultMemInfo is null");
    CALLD(get(hdl, mem_info), "p_fea_hdl->GetFrameResultMemInfo(p_fea_hdl, mem_info)");
    ZVIVS_SDK_Printf("\033[1;33mmalloc_fea_info result_mem_size=%d.\n\033[m",
                     mem_info->result_mem_size);
    CHECKD(mem_info->result_mem_size > 0, "(mem_info->result_mem_size > 0)", "memsize <=0 error");
    mem_info->byte_size = sizeof *mem_info;
    mem_info->word4 = 4;
    mem_info->result_mem_ptr = mem_malloc(hMem, static_cast<size_t>(mem_info->result_mem_size));
    CHECKD(mem_info->result_mem_ptr != nullptr, "(mem_info->result_mem_ptr != NULL)",
           "malloc_fea_info result_mem_ptr error");
    return 0;
}

int32_t updateHandle(balg_db_handle_t* h, const zvivs_alg_tba_handle_info_t* info, bool compare) {
    const char* kind = compare ? "qbic_hdl" : "fea_hdl";
    LDW(compare ? "[%s][UPDATE_QBIC_HANDLE]p_alg_hdl_info->alg_handle:%p, camera_id:%d, enable:%d\n"
                : "[%s][UPDATE_EXTRACT_FEATURE_HANDLE]p_alg_hdl_info->alg_handle:%p, camera_id:%d, "
                  "enable:%d\n",
        DB, info->alg_handle, info->camera_id, info->enable);
    ivs_handle_t*& slotRef = compare ? h->p_qbic_hdl : h->p_fea_hdl;
    void*& memPtr = compare ? h->qbic_mem_info->result_mem_ptr : h->fea_mem_info->result_mem_ptr;
    if (info->enable == 2) {
        if (memPtr != nullptr) mem_free(h->hMem, memPtr);
        memPtr = nullptr;
        if (compare) h->pp_result[0] = nullptr;
        slotRef = nullptr;
        LDW("[%s]disable p_db_handle->p_%s\n", DB, kind);
        return 0;
    }
    if (info->enable > 2 || info->enable < 0) {
        LDE("[%s] balg_tba_db_control %s enable is not (0 1 2) \n", DB, kind);
        return 0;
    }
    char msg[64];
    std::snprintf(msg, sizeof msg, "balg_tba_db_control %s is null", kind);
    CHECKD(info->alg_handle != nullptr, "(p_alg_hdl_info->alg_handle != NULL)", msg);
    auto* hdl = static_cast<ivs_handle_t*>(info->alg_handle);
    if (slotRef != nullptr && memPtr != nullptr) {
        slotRef = hdl;  // the result memory already taken stays
        LDW("[%s]update p_db_handle->p_%s:%p\n", DB, kind, static_cast<void*>(hdl));
        return 0;
    }
    LDW(compare ? "[%s]Fisrt update p_db_handle->p_%s:%p\n"
                : "[%s] Fisrt update p_db_handle->p_%s:%p\n",
        DB, kind, static_cast<void*>(hdl));
    if (compare) {
        CALLD(malloc_qbic_info(hdl, h->hMem, h->qbic_mem_info),
              "malloc_qbic_info(p_db_handle->p_qbic_hdl, p_db_handle->hMem, "
              "&p_db_handle->qbic_mem_info)");
        h->pp_result[0] = static_cast<zvivs_vds_result_t*>(h->qbic_mem_info->result_mem_ptr);
    } else {
        CALLD(malloc_fea_info(hdl, h->hMem, h->fea_mem_info),
              "malloc_fea_info(p_db_handle->p_fea_hdl, p_db_handle->hMem, "
              "&p_db_handle->fea_mem_info)");
    }
    slotRef = hdl;
    LDW("[%s]update p_db_handle->p_%s:%p\n", DB, kind, static_cast<void*>(hdl));
    return 0;
}

int32_t init_compare_feature(uint8_t* req, uint32_t id, const zvivs_attr_feature_t* feature,
                             const zvivs_rule_func_ext_info_t* ext) {
    CHECKD(req != nullptr && feature != nullptr && ext != nullptr, "(compare_feature != NULL)",
           "init_compare_feature argument is null");
    put32(req, 0, 128);
    put32(req, 8, static_cast<int32_t>(id));
    put32(req, 12, feature->length);
    putPtr(req, 16, feature->feature);
    put32(req, 24, 1);
    put32(req, 28, 0);
    int32_t word12 = 0;
    std::memcpy(&word12, reinterpret_cast<const uint8_t*>(feature) + 12, sizeof word12);
    put32(req, 32, word12);
    const int32_t n = ext->db_num < BALG_TBA_DB_MAX_DB ? ext->db_num : BALG_TBA_DB_MAX_DB;
    put32(req, 36, n);
    auto* ids = static_cast<int32_t*>(getPtr(req, 40));
    auto* thresh = static_cast<float*>(getPtr(req, 48));
    for (int32_t k = 0; k < n; ++k) {
        ids[k] = ext->db_info[k].db_id;
        thresh[k] = static_cast<float>(ext->db_info[k].db_thresh);
    }
    return 0;
}

int32_t balg_tba_db_process_inner(balg_db_handle_t* h, zvivs_pic_v2_t* image,
                                  const zvivs_pub_obj_info_t* obj_info,
                                  const zvivs_rule_func_ext_info_t* func_ext,
                                  zvivs_vds_result_t** pp_result) {
    CALLD(check_handle(h, "balg_tba_db_destroy"), "check_handle(pHandle)");
    CHECKD(image != nullptr, "(image != NULL)", "balg_tba_db_process_inner image is null");
    uint8_t* v = h->vds_per_frame;
    auto** memList = static_cast<balg_db_fea_mem_t**>(getPtr(v, 112));
    memList[0] = h->fea_mem_info;
    put32(v, 120, 1);
    if (const int32_t r = convert_pub_obj_to_vds_per_detect(getPtr(v, 24), obj_info, 1); r < 0) {
        LDE("%s return error! code:%d\n",
            "convert_pub_obj_to_vds_per_detect(vds_per_frame->detect_cfg, obj_info, 1)", r);
        LDE("%s return error! code:%d\n",
            "init_vds_per_frame_cfg(p_db_handle->vds_per_frame, &p_db_handle->fea_mem_info, "
            "obj_info)",
            r);
        return r;
    }
    put32(v, 32, 1);
    put32(v, 0, 128);
    put32(v, 4, 2);
    image->per_frame_cfg = v;
    const bool t = timing();
    int64_t mark = t ? nowUs() : 0;
    zvivs_vds_result_t** pp_feature_result = nullptr;
    CHECKD(h->p_fea_hdl->ProcessImageMulti != nullptr, "(ProcessImageMulti != NULL)",
           "extractor without ProcessImageMulti");
    CALLD(h->p_fea_hdl->ProcessImageMulti(h->p_fea_hdl, 1, &image, &pp_feature_result),
          "p_db_handle->p_fea_hdl->ProcessImageMulti(p_db_handle->p_fea_hdl, 1, &image, "
          "&pp_feature_result)");
    if (t) lap("[balg_tba][balg_rule_db] inner process ProcessImageMulti ", mark);
    CHECKD(pp_feature_result != nullptr, "(pp_feature_result != NULL)",
           "balg_tba_db_process_inner ProcessImageMulti result is null");
    const auto* obj_feature = reinterpret_cast<const zvivs_attr_feature_t*>(
        find_result_attr(1, pp_feature_result, ZVIVS_OBJ_ATTR_FEATURE));
    CHECKD(obj_feature != nullptr, "(obj_feature!=NULL)",
           "ProcessImageMulti parsed result obj_feature is null");
    CALLD(
        init_compare_feature(h->compare_feature, obj_info->id, obj_feature, func_ext),
        "init_compare_feature(p_db_handle->compare_feature, obj_info->id, obj_feature, func_ext)");
    CompareFn compare = slot<CompareFn>(h->p_qbic_hdl, BALG_TBA_DB_SLOT_FEATURE_COMPARE);
    CHECKD(compare != nullptr, "(featureCompareSyncV2 != NULL)",
           "comparer without featureCompareSyncV2");
    mark = t ? nowUs() : 0;
    CALLD(compare(h->p_qbic_hdl, 1, h->compare_feature, pp_result),
          "p_db_handle->p_qbic_hdl->featureCompareSyncV2(p_db_handle->p_qbic_hdl, 1, "
          "p_db_handle->compare_feature, "
          "pp_result)");
    if (t) lap("[balg_rule_db] inner process featureCompareSyncV2 ", mark);
    return 0;
}

// One object: extracted and compared; the comparer's answer, or null when it stays uncompared.
const balg_db_qbic_attr_t* compareObject(balg_db_handle_t* h, zvivs_pic_v2_t* pic,
                                         const zvivs_pub_obj_info_t* o,
                                         const zvivs_rule_func_ext_info_t* ext) {
    const bool t = timing();
    const int64_t mark = t ? nowUs() : 0;
    const int32_t r = balg_tba_db_process_inner(h, pic, o, ext, h->pp_result);
    if (t) lap("[balg_tba][balg_rule_db] inner process   ", mark);
    if (r != 0) {
        ZVIVS_SDK_Printf("\033[1;31mqbic pass\n\033[m");
        return nullptr;
    }
    const auto* q = reinterpret_cast<const balg_db_qbic_attr_t*>(
        find_result_attr(1, h->pp_result, ZVIVS_OBJ_ATTR_QBIC));
    if (q == nullptr) {
        ZVIVS_SDK_Printf("\033[1;31mqbic_results is NULL, please check db library\n\033[m");
        return nullptr;
    }
    if (q->result == nullptr) {
        ZVIVS_SDK_Printf("\033[1;31mqbic_results->result is NULL, please check db library\n\033[m");
        return nullptr;
    }
    return q;
}

// Fills table entry *i for an object and attaches it; the index never leaves the table.
void attachFilterInfo(balg_db_handle_t* h, int32_t* i, zvivs_pub_obj_info_t* o,
                      const balg_db_qbic_attr_t* q) {
    if (*i >= h->filter_info_num) return;
    balg_db_filter_info_t* info = &h->filter_info[*i];
    if (fill_obj_alarm_filter_info(info, q, o->type, o->sub_type) != 0) {
        ZVIVS_SDK_Printf("\033[1;31mfill_obj_alarm_filter_info->result return error\n\033[m");
        return;
    }
    if (o->attr_num >= 0 && o->attr_num < ZVIVS_OBJ_ATTR_MAX)
        o->attr_data[o->attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(info);
    ++*i;
}

int32_t minObjectNum(const zvivs_alert_info_t& a) {
    const void* block = a.rule != nullptr ? a.rule->function_info_ptr[0] : a.function_info_ptr[0];
    if (block == nullptr) return 0;
    const uint32_t type = static_cast<const zvivs_iaa_func_head_t*>(block)->func_type;
    int32_t v = 0;
    if (type == ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION)
        std::memcpy(&v, static_cast<const uint8_t*>(block) + 36, sizeof v);
    else if (type == ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION)
        std::memcpy(&v, static_cast<const uint8_t*>(block) + 188, sizeof v);
    return v;
}

int32_t debugHandler(int32_t argc, char** argv) {
    if (argc >= 1 && argv != nullptr && argv[0] != nullptr && std::strcmp(argv[0], DB) == 0) {
        static const char* const kTable[] = {"help", "verison", "loglevel", "time"};
        balg_3rd_module_debug(argc, argv, kTable, 4, g_db_debug);
        return 0;
    }
    LDE("please check debug cmd \n");
    return BALG_TBA_EPARAM;
}

}  // namespace

int32_t fill_obj_alarm_filter_info(balg_db_filter_info_t* info, const balg_db_qbic_attr_t* q,
                                   int32_t obj_type, int32_t sub_type) {
    CHECKD(info != nullptr, "(p_filter_info != NULL)",
           "fill_obj_alarm_filter_info p_filter_info is null");
    CHECKD(q != nullptr, "(qbic_results != NULL)", "qbic_results is null");
    CHECKD(q->result != nullptr, "(qbic_results->result != NULL)", "qbic_results->result is null");
    std::memset(info, 0, sizeof *info);
    const int32_t n = q->result->qbic_num;
    if (n < 1) {
        LDD("[%s] fill_obj_alarm_filter_info failed, qbic_num > 0 error!, qbic_num:%d\n", DB, n);
        return 0;
    }
    const balg_db_compare_entry_t* e = q->result->pstFeatureCompareResult;
    CHECKD(e != nullptr, "(qbic_results->result->pstFeatureCompareResult != NULL)",
           "qbic_results->result->pstFeatureCompareResult is null");
    info->byte_size = sizeof *info;
    info->attrType = BALG_TBA_ATTR_FILTER_INFO;
    info->count = 1;
    info->id = e[0].id;
    info->dbId = e[0].dbId;
    info->similar = e[0].similar;
    info->obj_type = obj_type;
    info->sub_type = sub_type;
    if (BALG_LEVEL_ABOVE(DB, 4))
        for (int32_t k = 0; k < n; ++k)
            LDD("[%s] compare_result: dbId:%d, id:%d, obj_type:%d, sub_type:%d, similar:%f\n", DB,
                e[k].dbId, e[k].id, e[k].obj_type, e[k].sub_type,
                static_cast<double>(e[k].similar));
    return 0;
}

int32_t balg_tba_db_create(void** pHandle, const tba_param_t* p) {
    CHECKD(pHandle != nullptr && p != nullptr, "(pHandle != NULL)",
           "balg_tba_db_create prm is null");
    const int64_t table =
        static_cast<int64_t>(p->cap_param.max_alarm_num) * p->cap_param.max_ot_obj_num;
    size_t size = kBaseBytes;
    mem_cal_vds_per_frame(nullptr, 1, &size);
    mem_cal_compare_feature(nullptr, BALG_TBA_DB_MAX_DB, &size);
    size = balg_align_size(size);
    const int64_t mem_size = static_cast<int64_t>(size) + (table > 0 ? table : 0) * 128 + 36;
    CHECKD(mem_size > 0 && table >= 0 && mem_size < 0x7fffffff, "(mem_size > 0)",
           "balg_tba_db_create mem_size error");
    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    auto* block = static_cast<uint8_t*>(
        mem_handle_create_with_calloc(&hMem, DB, static_cast<size_t>(mem_size)));
    CHECKD(block != nullptr, "(p_sys_mem != NULL)", "balg_tba_db_create malloc fail");
    uint8_t* c = balg_align_ptr(block);
    auto* h = reinterpret_cast<balg_db_handle_t*>(c);
    c = balg_align_ptr(c + sizeof *h);
    h->magic_num = BALG_TBA_DB_MAGIC;
    h->hMem = hMem;
    h->p_sys_mem = block;
    h->tba_param = reinterpret_cast<tba_param_t*>(c);
    std::memcpy(h->tba_param, p, sizeof *p);
    c = balg_align_ptr(c + sizeof(tba_param_t));
    h->fea_mem_info = reinterpret_cast<balg_db_fea_mem_t*>(c);
    c = balg_align_ptr(c + sizeof(balg_db_fea_mem_t));
    h->qbic_mem_info = reinterpret_cast<balg_db_qbic_mem_t*>(c);
    c = balg_align_ptr(c + sizeof(balg_db_qbic_mem_t));
    h->pp_result = reinterpret_cast<zvivs_vds_result_t**>(c);
    c = balg_align_ptr(c + sizeof(void*));
    void* out = nullptr;
    mem_alloc_vds_per_frame(&out, 1, &c);
    h->vds_per_frame = static_cast<uint8_t*>(out);
    mem_alloc_compare_feature(&out, BALG_TBA_DB_MAX_DB, &c);
    h->compare_feature = static_cast<uint8_t*>(out);
    c = balg_align_ptr(c);
    h->filter_info = reinterpret_cast<balg_db_filter_info_t*>(c);
    h->filter_info_num = static_cast<int32_t>(table > 0 ? table : 0);
    c += static_cast<size_t>(h->filter_info_num) * sizeof(balg_db_filter_info_t);
    h->p_check_magic_num = reinterpret_cast<int32_t*>(c);
    h->p_check_magic_num[0] = BALG_TBA_DB_MAGIC;
    c += sizeof(int32_t);
    if (mem_buffer_check(c, block, DB, mem_size) < 0) {
        mem_handle_destroy_with_free(hMem, block);
        LDE("%s return error! code:%d\n",
            "mem_buffer_check(buf_tmp_use, p_sys_mem, \"balg_tba_db\", mem_size)", BALG_TBA_EFAIL);
        return BALG_TBA_EFAIL;
    }
    ZVIVS_SDK_Printf("\033[1;31m[%s] balg_tba_db_create success, p_db_handle: %p\n\033[m", DB,
                     static_cast<void*>(h));
    *pHandle = h;
    return 0;
}

int32_t balg_tba_db_control(void* handle, int32_t cmd, void* prm) {
    auto* h = static_cast<balg_db_handle_t*>(handle);
    switch (cmd) {
        case ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE:
        case ZVIVS_ALG_TBA_CMD_UPDATE_EXTRACT_FEATURE_HANDLE: {
            CALLD(check_handle(h, "balg_tba_db_destroy"), "check_handle(pHandle)");
            CHECKD(prm != nullptr, "(p_alg_hdl_info != NULL)",
                   "balg_tba_db_control p_alg_hdl_info is null");
            return updateHandle(h, static_cast<const zvivs_alg_tba_handle_info_t*>(prm),
                                cmd == ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE);
        }
        case ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC: {
            auto* debug_reg = static_cast<zvivs_alg_debugcmd_reg_t*>(prm);
            CHECKD(debug_reg != nullptr && debug_reg->cbFunc != nullptr, "(debug_reg !=NULL )",
                   "balg_tba_db_control debug_reg is null");
            return balg_console_register(debug_reg, DB, debugHandler);
        }
        default:
            LDE("[%s] un support ZVIVS_ALG_CMD(%d)\n", DB, cmd);
            return BALG_TBA_EPARAM;
    }
}

int32_t balg_tba_db_process(void* handle, tba_input_store_t* p_tba_input,
                            tba_output_store_t* p_tba_output) {
    auto* h = static_cast<balg_db_handle_t*>(handle);
    CALLD(check_handle(h, "balg_tba_db_process"), "check_handle(pHandle)");
    const bool t = timing();
    const int64_t start = t ? nowUs() : 0;
    if (h->p_fea_hdl == nullptr || h->p_qbic_hdl == nullptr) {
        LDD("[%s] p_fea_hdl or p_qbic_hdl is null. do nothing\n", DB);
        return 0;
    }
    CHECKD(p_tba_input != nullptr && p_tba_output != nullptr && p_tba_output->result != nullptr,
           "(p_tba_output != NULL)", "balg_tba_db_process store is null");
    zvivs_alg_tba_output_t* result = p_tba_output->result;
    zvivs_pic_v2_t* pic = p_tba_input->pic_v2;
    const int32_t max_alarm = h->tba_param->cap_param.max_alarm_num;
    int32_t i = 0;
    if (p_tba_output->policy_type != 0) {
        const int64_t budget = static_cast<int64_t>(max_alarm) * max_alarm;
        for (int32_t a = 0; a < result->alert_nr && a < max_alarm; ++a) {
            zvivs_alert_info_t& al = result->alert_info_ptr[a];
            if (base_db_filter(&al, 1) == 1) {
                ZVIVS_SDK_Printf("\033[1;31mbase_db_filter\n\033[m");
                continue;
            }
            const zvivs_rule_func_ext_info_t* ext = al.rule->function_info_ext;
            // "Found" needs every object compared and hit: an alert whose objects could not be
            // compared (none, beyond the budget, or a failed extraction) was not found.
            bool miss = false;
            int32_t compared = 0, uncompared = 0;
            for (int32_t k = 0; al.obj_info_ext != nullptr && k < al.obj_nr_ext; ++k) {
                if (i >= budget || i >= h->filter_info_num) {
                    LDW("[%s] now_alarm_obj_num >= max_alarm_num.\n", DB);
                    ++uncompared;
                    continue;
                }
                zvivs_pub_obj_info_t* o = al.obj_info_ext[k];
                if (o == nullptr) continue;
                const balg_db_qbic_attr_t* q = compareObject(h, pic, o, ext);
                if (q == nullptr) {
                    ++uncompared;
                    continue;
                }
                ++compared;
                if (q->result->qbic_num < 1) miss = true;
                attachFilterInfo(h, &i, o, q);
            }
            if (!miss && compared > 0 && uncompared == 0 && al.alarm == 1) {
                al.alarm = 2;
                LDI("db set alarm = 2\n");
            }
        }
    } else {
        for (int32_t a = 0; a < result->alert_nr && a < max_alarm; ++a) {
            zvivs_alert_info_t& al = result->alert_info_ptr[a];
            if (base_db_filter(&al, 1) == 1) {
                ZVIVS_SDK_Printf("\033[1;31mbase_db_filter\n\033[m");
                continue;
            }
            zvivs_pub_obj_info_t* o = al.obj_info[0];
            if (o == nullptr) continue;
            const balg_db_qbic_attr_t* q = compareObject(h, pic, o, al.rule->function_info_ext);
            if (q == nullptr) continue;
            if (al.alarm == 1 && q->result->qbic_num > 0) {
                al.alarm = 2;
                LDI("db set alarm = 2\n");
            }
            int32_t slotIndex = a;  // one entry per alert
            attachFilterInfo(h, &slotIndex, o, q);
        }
    }
    if (t) lap("[balg_tba][balg_rule_db] process   ", start);
    return 0;
}

int32_t balg_tba_db_process_rioter(void* handle, tba_input_store_t* p_tba_input,
                                   tba_output_store_t* p_tba_output) {
    auto* h = static_cast<balg_db_handle_t*>(handle);
    CALLD(check_handle(h, "balg_tba_db_process"), "check_handle(pHandle)");
    const bool t = timing();
    const int64_t start = t ? nowUs() : 0;
    LDI("balg_tba_db_process_rioter stage 1\n");
    if (h->p_fea_hdl == nullptr || h->p_qbic_hdl == nullptr) {
        LDD("[%s] p_fea_hdl or p_qbic_hdl is null. do nothing\n", DB);
        return 0;
    }
    LDI("balg_tba_db_process_rioter stage 2\n");
    CHECKD(p_tba_input != nullptr && p_tba_output != nullptr && p_tba_output->result != nullptr,
           "(p_tba_output != NULL)", "balg_tba_db_process_rioter store is null");
    if (p_tba_output->policy_type != 1) {
        LDE("rioter db only support one-to-many mode\n");
        return BALG_TBA_EPARAM;
    }
    LDI("balg_tba_db_process_rioter stage 3\n");
    zvivs_alg_tba_output_t* result = p_tba_output->result;
    zvivs_pic_v2_t* pic = p_tba_input->pic_v2;
    const int32_t max_alarm = h->tba_param->cap_param.max_alarm_num;
    const int64_t budget = static_cast<int64_t>(max_alarm) * max_alarm;
    int32_t i = 0;
    bool anyRemoved = false;
    constexpr uint32_t kRemove = 110;
    for (int32_t a = 0; a < result->alert_nr && a < max_alarm; ++a) {
        LDI("balg_tba_db_process_rioter stage 4\n");
        zvivs_alert_info_t& al = result->alert_info_ptr[a];
        const void* block = al.function_info_ptr[0];
        if (block == nullptr) continue;
        const auto* head = static_cast<const zvivs_iaa_func_head_t*>(block);
        const bool rioter = head->func_type == ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION ||
                            (head->func_type != ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE &&
                             head->status == ZVIVS_IAA_ALARM_STATUS_RIOTER);
        if (!rioter) continue;
        if (base_db_filter(&al, 1) == 1) {
            ZVIVS_SDK_Printf("\033[1;31mbase_db_filter\n\033[m");
            continue;
        }
        const zvivs_rule_func_ext_info_t* ext = al.rule->function_info_ext;
        int32_t kept = 0, apart = 0;
        for (int32_t k = 0; al.obj_info_ext != nullptr && k < al.obj_nr_ext; ++k) {
            LDI("balg_tba_db_process_rioter stage 5\n");
            zvivs_pub_obj_info_t* o = al.obj_info_ext[k];
            if (o == nullptr) continue;
            if (i >= budget || i >= h->filter_info_num) {
                LDW("[%s] now_alarm_obj_num >= max_alarm_num.\n", DB);
                continue;  // dropped from the alert
            }
            const balg_db_qbic_attr_t* q = compareObject(h, pic, o, ext);
            if (q == nullptr) continue;  // uncompared: dropped
            LDI("balg_tba_db_process_rioter stage 6\n");
            bool stays = q->result->qbic_num < 1 || o->type == 161;
            if (stays) {
                LDI("balg_tba_db_process_rioter pass\n");
                if (o->type == 161) ++apart;
            } else {
                const balg_db_compare_entry_t* e = q->result->pstFeatureCompareResult;
                CHECKD(e != nullptr, "(p_qbic_res != NULL)",
                       "fill_obj_alarm_filter_info p_qbic_res is null");
                LDI("[%s] delete obj by db, top 1 compare_result: dbId:%d, id:%d, obj_type:%d, "
                    "sub_type:%d, "
                    "similar:%f\n",
                    DB, e[0].dbId, e[0].id, e[0].obj_type, e[0].sub_type,
                    static_cast<double>(e[0].similar));
            }
            attachFilterInfo(h, &i, o, q);
            if (stays) al.obj_info_ext[kept++] = o;
        }
        al.obj_nr_ext = kept;
        if (kept - apart < minObjectNum(al)) {
            al.alarm = kRemove;
            anyRemoved = true;
        }
    }
    if (anyRemoved) balg_3rd_compact_alerts(result, kRemove);
    if (t) lap("[balg_tba][balg_rule_db] process   ", start);
    return 0;
}

int32_t balg_tba_db_destroy(void* handle) {
    auto* h = static_cast<balg_db_handle_t*>(handle);
    CALLD(check_handle(h, "balg_tba_db_destroy"), "check_handle(pHandle)");
    if (h->qbic_mem_info->result_mem_ptr != nullptr)
        mem_free(h->hMem, h->qbic_mem_info->result_mem_ptr);
    if (h->fea_mem_info->result_mem_ptr != nullptr)
        mem_free(h->hMem, h->fea_mem_info->result_mem_ptr);
    h->magic_num = 0;
    CALLD(mem_handle_destroy_with_free(h->hMem, h->p_sys_mem),
          "mem_handle_destroy_with_free(p_db_handle->hMem, p_db_handle->p_sys_mem)");
    std::printf("[%s]balg_tba_db_destroy success\n", DB);
    return 0;
}
