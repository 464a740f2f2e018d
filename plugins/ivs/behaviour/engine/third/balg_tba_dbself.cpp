// The own feature gallery ("balg_tba_dbself"): alarms whose objects all resemble an entry of the
// engine's gallery file are dropped, and only raised alarms (alarm word 1) stay.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/OcBase.h"
#include "plugins/ivs/behaviour/engine/base/base_filter.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_models.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_oc_utils.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_third.h"

// These wrappers bind the module name into the shared logging and check macros, so each message
// from this code carries the same tag. CHECKS also fixes the error code at -15 for each failed
// condition, whereas CALLS is given only the expression and its text.
#define LSE(...) BALG_MLOGE(DBSELF_MODULE_NAME, __VA_ARGS__)
#define LSI(...) BALG_MLOGI(DBSELF_MODULE_NAME, __VA_ARGS__)
#define CHECKS(cond, text, msg) BALG_CHECK_M(DBSELF_MODULE_NAME, cond, text, msg, -15)
#define CALLS(expr, text) BALG_CALL_M(DBSELF_MODULE_NAME, expr, text)

namespace {

constexpr int32_t g_dbself_magic_num = 1234;
// The comparison is strict: a cosine similarity of exactly 0.55f does not flag an object.
constexpr float kThreshSim = 0.55f;
// Alarm word that marks an alert for removal. The process step writes it first and then hands the
// same value to balg_3rd_compact_alerts, so marking and removal must use one constant.
constexpr uint32_t kDrop = 110;
// The debug callback receives only argc and argv, no handle, so its state lives at file level and
// is shared by all instances. The elements are atomic because no lock guards them here.
std::atomic<int32_t> g_dbself_debug[13];

// One gallery vector. The buffer behind data has a fixed capacity of MAX_REID_FEATURE_DIMS floats
// inside the handle's memory block, and dims tells how many of them the file filled. It is never
// freed on its own.
struct galley_entry_t {
    int32_t dims;
    float* data;
};

// The table has MAX_GALLEY_FEATURE_NUM slots with their buffers already attached; only the first
// count of them hold vectors read from the file.
struct galley_feature_t {
    int32_t count;
    galley_entry_t* feature;
};

// Lives at the start of the single block that also holds the parameter, input, output and gallery
// buffers, so p_sys_mem equals the handle's own address. Only the model behind p_oc_handle is
// released separately.
struct balg_dbself_handle_t {
    int32_t magic_num;
    void* p_sys_mem;
    ZVIVS_SDK_Utils_MemHndl hMem;
    tba_param_t tba_param;
    galley_feature_t* p_galley_feature;
    void* p_oc_handle;
    zvivs_alg_oc_create_t* p_creat_param;
    zvivs_alg_oc_input_t* p_input;
    zvivs_alg_oc_wrapper_t* p_outputvx;
    // Second copy of the magic number, placed in the last region carved from the block. A write
    // that runs past the gallery buffers before it changes this value, and check then refuses the
    // handle.
    int32_t* p_check_magic_num;
};

using balg_3rd_mem::take;
using balg_3rd_mem::up;

// The three handle checks, with the messages of the operation that runs them.
int32_t check(const balg_dbself_handle_t* h, const char* op) {
    char a[96], b[96], c[96];
    std::snprintf(a, sizeof a, "%s handle is null", op);
    std::snprintf(b, sizeof b, "%s magic_num !=", op);
    std::snprintf(c, sizeof c, "%s p_check_magic_num [0] !=", op);
    // The null test must stay first, because the two tests after it read through the handle.
    CHECKS(h != nullptr, "(p_dbself_handle != NULL)", a);
    CHECKS(h->magic_num == g_dbself_magic_num, "(p_dbself_handle->magic_num == g_dbself_magic_num)",
           b);
    CHECKS(h->p_check_magic_num && h->p_check_magic_num[0] == g_dbself_magic_num,
           "(p_dbself_handle->p_check_magic_num[0] == g_dbself_magic_num)", c);
    return 0;
}

// Prepares a freshly created model for feature output: both control calls receive the same
// 128-byte record, which points to a zeroed buffer on this stack frame. Create treats a failure
// here as fatal, since the comparison depends on the feature in the model's output.
int32_t classify_disable(void* oc) {
    uint8_t second[128] = {};
    struct {
        int32_t byte_size;
        int32_t count;
        void* info;
        uint8_t reserved[112];
    } extra_feat_info{128, 1, second, {}};
    // With 8-byte pointers the layout is 4 + 4 + 8 + 112 = 128 bytes, matching the size written in
    // the first field. A changed member must be balanced in the reserved part.
    static_assert(sizeof extra_feat_info == 128, "extra feature record of 128 bytes");
    CALLS(ZVIVS_ALG_OC_Control(oc, ZVIVS_BALG_OC_CMD_SET_CLASSIFY_DISABLE, &extra_feat_info),
          "ZVIVS_ALG_OC_Control(handle, ZVIVS_BALG_OC_CMD_SET_CLASSIFY_DISABLE, "
          "(void*)(&extra_feat_info))");
    CALLS(ZVIVS_ALG_OC_Control(oc, ZVIVS_ALG_CMD_GET_IMAGE_OUTPUT_FEATURE, &extra_feat_info),
          "ZVIVS_ALG_OC_Control(handle, "
          "ZVIVS_ALG_CMD_GET_IMAGE_OUTPUT_FEATURE,(void*)(&extra_feat_info))");
    return 0;
}

// Runs the model on one object and compares its feature with each gallery entry, keeping the best
// score. The flag is only ever set to 1, never cleared, so the caller must start it at 0. The
// shared input and output buffers of the handle are overwritten by each call, so two calls on one
// handle must not overlap.
int32_t get_max_similary(balg_dbself_handle_t* h, const zvivs_pic_v2_t* pic,
                         const zvivs_pub_obj_info_t* obj, int32_t* flag) {
    CALLS(alg_oc_input_init(h->p_input, pic, obj),
          "alg_oc_input_init(p_dbself_handle->p_input, pic_v2, obj_info)");
    zvivs_alg_oc_wrapper_t input_vx{};
    // On a little-endian machine these four bytes are the integer 128, written to the start of the
    // wrapper.
    std::memcpy(&input_vx, "\x80\0\0\0", 4);
    input_vx.data = h->p_input;
    CALLS(ZVIVS_BALG_OC_ProcessVx(h->p_oc_handle, &input_vx, h->p_outputvx),
          "ZVIVS_BALG_OC_ProcessVx(p_dbself_handle->p_oc_handle, &input_vx, "
          "p_dbself_handle->p_outputvx)");
    const auto* o = static_cast<const zvivs_alg_oc_output_obj_t*>(h->p_outputvx->data);
    CHECKS(o->feat != nullptr && o->feat_num > 0, "(feat != NULL)", "the model gave no feature");
    const zvivs_alg_oc_feature_t& f = o->feat[0];
    // The feature is flattened to one vector: 1 x 1 x 512, for example, gives 512 values, and a
    // gallery line must then hold exactly 512 numbers.
    const int32_t dims = f.width * f.height * f.channels;
    // Starting at zero means negative similarities never count. Scores of 0.30, 0.62 and 0.48 give
    // 0.62, which exceeds the threshold and flags the object; with an empty gallery nothing is
    // flagged and the call still succeeds.
    float max_sim = 0.0f;
    const galley_feature_t& g = *h->p_galley_feature;
    for (int32_t i = 0; i < g.count; ++i) {
        // Lengths are checked entry by entry during the scan, so one entry of another length makes
        // the whole comparison fail, even if an earlier entry already scored above the threshold.
        if (g.feature[i].dims != dims) {
            LSE(" %s failed. %s\n", "(galley_feature->feature[i].dims == dims)",
                "query dims != galley dims");
            LSE("%s return error! code:%d\n",
                "get_max_similary((ivs_real32_t*)feat->feat_data, feat_size, "
                "p_dbself_handle->p_galley_feature, max_sim)",
                BALG_TBA_ECHECK);
            return BALG_TBA_ECHECK;
        }
        const float sim = math_cosine_similarity(f.data, g.feature[i].data, dims);
        LSI("[get_max_similary]galley[%d],sim:%f \n", i, static_cast<double>(sim));
        if (sim > max_sim) max_sim = sim;
    }
    if (g.count > 0 && max_sim > kThreshSim) {
        ZVIVS_SDK_Printf("\033[1;31mobjid:%d, max_sim:%f >thresh_sim(%f) filter\n\033[m", obj->id,
                         static_cast<double>(max_sim), static_cast<double>(kThreshSim));
        *flag = 1;
    }
    LSI("objid:%d, max_sim:%f:thresh_sim(%f)\n", obj->id, static_cast<double>(max_sim),
        static_cast<double>(kThreshSim));
    return 0;
}

// The length of this table is passed as a literal 4 in dbself_debug; adding a command means
// changing both.
const char* const kCmds[] = {"help", "verison", "loglevel", "time"};

int32_t dbself_debug(int32_t argc, char** argv) {
    // The first argument must be this module's name; the conditions are ordered so that argv is
    // tested before it is read.
    if (argc < 1 || !argv || !argv[0] || std::strcmp(argv[0], DBSELF_MODULE_NAME) != 0) {
        LSE("please check debug cmd \n");
        return BALG_TBA_EPARAM;
    }
    balg_3rd_module_debug(argc, argv, kCmds, 4, g_dbself_debug);
    return 0;
}

}  // namespace

int32_t read_galley_feat(const char* path, galley_feature_t* g);

// Fills the gallery from a text file, one vector per line, into buffers the caller has already
// attached. A missing file is an error, while an empty one gives a count of 0. On failure the
// entries read so far stay in the table, and create discards the block.
int32_t read_galley_feat(const char* path, galley_feature_t* g) {
    CHECKS(path != nullptr, "(path!=NULL)", "src path is null");
    char name[1024];
    // snprintf returns the length the full text would need, so a result of 1024 or more reveals a
    // cut-off path, which is refused instead of opening the wrong file.
    const int n = std::snprintf(name, sizeof name, "%s/galley_feature.txt", path);
    CHECKS(n > 0 && static_cast<size_t>(n) < sizeof name, "(strlen(path) < 1000)",
           "gallery path too long");
    FILE* fp = std::fopen(name, "r");
    if (!fp) {
        LSE("dbself open %s error\n", name);
        return BALG_TBA_EFAIL;
    }
    g->count = 0;
    // A line is read whole, however long its numbers are written; only its values are bounded.
    char* line = nullptr;
    size_t cap = 0;
    int32_t ret = 0;
    while (::getline(&line, &cap, fp) >= 0) {
        // Tested before the slot is touched, so the table cannot be overrun: a line beyond the
        // last slot ends the read with an error rather than being ignored.
        if (g->count >= MAX_GALLEY_FEATURE_NUM) {
            LSE(" %s failed. %s\n", "(count < MAX_GALLEY_FEATURE_NUM)",
                "more than 500 gallery lines");
            // Errors inside the loop are kept in ret and leave by break, because the line buffer
            // and the file still have to be released below.
            ret = BALG_TBA_ECHECK;
            break;
        }
        galley_entry_t& e = g->feature[g->count];
        e.dims = 0;
        char* p = line;
        while (true) {
            char* end = nullptr;
            errno = 0;
            const float v = std::strtof(p, &end);
            // When strtof converts nothing it leaves end at p, which ends the line. "0.12 -0.5
            // 0.33" gives three values; "0.1,0.2" gives just one, as the comma stops the parse, so
            // values must be separated by white space.
            if (end == p) break;
            if (e.dims >= MAX_REID_FEATURE_DIMS) {
                LSE(" %s failed. %s\n", "(feature->dims <= MAX_REID_FEATURE_DIMS)",
                    "more max dimserror");
                ret = BALG_TBA_ECHECK;
                break;
            }
            e.data[e.dims++] = v;
            p = end;
        }
        if (ret < 0) break;
        // Counted only after the whole line was parsed, so a line that broke off with an error is
        // not part of the gallery.
        ++g->count;
    }
    // getline may allocate the buffer even when it reads nothing, so it is freed on each path;
    // free accepts null.
    std::free(line);
    std::fclose(fp);
    return ret;
}

// Measures everything first, takes one zeroed block, carves it up in order, then loads the gallery
// and creates the model. The output handle is null until the last step, so after a failure past
// the argument check the caller holds no half-built object.
int32_t balg_tba_dbself_create(void** pHandle, const tba_param_t* p) {
    CHECKS(pHandle != nullptr && p != nullptr, "(p_tba_param != NULL)",
           "balg_tba_dbself_create argument is null");
    *pHandle = nullptr;
    // The calc calls add their needs to this running total. Each region carved below must be
    // covered here, so a new take needs a matching term in the sum.
    uint64_t size = 1056;
    CALLS(alg_oc_create_calc(nullptr, &size), "alg_oc_create_calc(NULL, &p_buf_tmp_use)");
    CALLS(alg_oc_input_calc(nullptr, 1, DBSELF_MODULE_NAME, &size),
          "alg_oc_input_calc(NULL, 1, DBSELF_MODULE_NAME, &p_buf_tmp_use)");
    CALLS(alg_oc_outputvx_calc(nullptr, 1, DBSELF_MODULE_NAME, MAX_REID_FEATURE_DIMS, &size),
          "alg_oc_outputvx_calc(NULL, 1, DBSELF_MODULE_NAME, MAX_REID_FEATURE_DIMS, "
          "&p_buf_tmp_use)");
    size = up(size) + 32 + MAX_GALLEY_FEATURE_NUM * sizeof(galley_entry_t);
    for (int32_t i = 0; i < MAX_GALLEY_FEATURE_NUM; ++i)
        size = up(size) + MAX_REID_FEATURE_DIMS * sizeof(float);
    size = up(size) + 4 + 64 + up(sizeof(balg_dbself_handle_t));
    // The upper bound keeps the size within int32_t, to which it is cast for the log line.
    CHECKS(size > 0 && size <= 0x7fffffff, "(mem_size > 0)", "balg_tba_dbself_create error\n");
    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    auto* block =
        static_cast<uint8_t*>(mem_handle_create_with_calloc(&hMem, DBSELF_MODULE_NAME, size));
    CHECKS(block != nullptr, "(p_sys_mem != NULL)", "balg_tba_dbself_create malloc fail");
    std::memset(block, 0, size);
    ZVIVS_SDK_Printf("\033[0;32;32m[%s]alloc_mem_size:%d, addr:%p\n\033[m", DBSELF_MODULE_NAME,
                     static_cast<int32_t>(size), static_cast<void*>(block));
    uint8_t* cur = block;
    auto* h = take<balg_dbself_handle_t>(&cur, sizeof(balg_dbself_handle_t));
    h->magic_num = g_dbself_magic_num;
    h->p_sys_mem = block;
    h->hMem = hMem;
    std::memcpy(&h->tba_param, p, sizeof h->tba_param);
    // Once the block exists, errors must go through this helper, which gives the block back and
    // passes on the original code. It does not release the model, so a step after
    // ZVIVS_ALG_OC_Create has to do that itself first.
    auto fail = [&](int32_t r, const char* text) {
        LSE("%s return error! code:%d\n", text, r);
        h->magic_num = 0;
        mem_handle_destroy_with_free(hMem, block);
        return r;
    };
    int32_t r = alg_oc_create_alloc(&h->p_creat_param, &cur);
    if (r < 0)
        return fail(r,
                    "alg_oc_create_alloc((void**)&p_dbself_handle->p_creat_param, &p_buf_tmp_use)");
    r = alg_oc_input_alloc(&h->p_input, 1, DBSELF_MODULE_NAME, &cur);
    if (r < 0)
        return fail(r,
                    "alg_oc_input_alloc((void**)&p_dbself_handle->p_input, 1, DBSELF_MODULE_NAME, "
                    "&p_buf_tmp_use)");
    r = alg_oc_outputvx_alloc(&h->p_outputvx, 1, DBSELF_MODULE_NAME, MAX_REID_FEATURE_DIMS, &cur);
    if (r < 0)
        return fail(r,
                    "alg_oc_outputvx_alloc((void**)&p_dbself_handle->p_outputvx, 1, "
                    "DBSELF_MODULE_NAME, MAX_REID_FEATURE_DIMS, &p_buf_tmp_use)");
    // The gallery takes its regions in three stages: the header, the table of entries, then one
    // full-size float buffer per entry, so that reading the file needs no allocation for the
    // vectors.
    h->p_galley_feature = take<galley_feature_t>(&cur, 32);
    h->p_galley_feature->feature =
        take<galley_entry_t>(&cur, MAX_GALLEY_FEATURE_NUM * sizeof(galley_entry_t));
    for (int32_t i = 0; i < MAX_GALLEY_FEATURE_NUM; ++i)
        h->p_galley_feature->feature[i].data =
            take<float>(&cur, MAX_REID_FEATURE_DIMS * sizeof(float));
    // Must remain the last region taken, since its place behind the other buffers is what lets it
    // reveal an overrun.
    h->p_check_magic_num = take<int32_t>(&cur, 4);
    h->p_check_magic_num[0] = g_dbself_magic_num;
    r = mem_buffer_check(cur, block, DBSELF_MODULE_NAME, static_cast<int64_t>(size));
    if (r < 0)
        return fail(r, "mem_buffer_check(buf_tmp_use, p_sys_mem, DBSELF_MODULE_NAME, mem_size)");
    r = alg_oc_param_init(p, h->p_creat_param, DBSELF_MODULE_NAME);
    if (r < 0)
        return fail(
            r,
            "alg_oc_param_init(p_tba_param, p_dbself_handle->p_creat_param, DBSELF_MODULE_NAME)");
    // The overrides belong between alg_oc_param_init, which is given this parameter record, and
    // ZVIVS_ALG_OC_Create, which receives it. The cast is needed because the record holds the
    // scene as a pointer to const.
    auto* scene = const_cast<zvivs_alg_scene_info_t*>(h->p_creat_param->scene);
    scene->func = 8;
    scene->sub_func = 5;
    // The gallery is loaded before the model is created, so a bad or missing file only costs the
    // block.
    r = read_galley_feat(p->p_src_path, h->p_galley_feature);
    if (r < 0)
        return fail(r,
                    "read_galley_feat(p_tba_param->p_src_path, p_dbself_handle->p_galley_feature)");
    r = ZVIVS_ALG_OC_Create(&h->p_oc_handle, h->p_creat_param);
    if (r < 0)
        return fail(
            r,
            "ZVIVS_ALG_OC_Create(&p_dbself_handle->p_oc_handle, p_dbself_handle->p_creat_param)");
    r = classify_disable(h->p_oc_handle);
    if (r < 0) {
        ZVIVS_BALG_OC_Release(h->p_oc_handle);
        return fail(r, "classify_disable(p_dbself_handle->p_oc_handle)");
    }
    *pHandle = h;
    return 0;
}

// Works in two passes: the first marks alerts whose objects resemble the gallery, the second marks
// whatever is not raised and compacts the list. A frame without results returns 0 after the handle
// check.
int32_t balg_tba_dbself_process(void* handle, tba_input_store_t* in, tba_output_store_t* out) {
    auto* h = static_cast<balg_dbself_handle_t*>(handle);
    CALLS(check(h, "db_self_process_obj_info"), "check_handle(p_dbself_handle)");
    if (!out || !out->result || !out->result->alert_info_ptr) return 0;
    zvivs_alg_tba_output_t* r = out->result;
    const int32_t max_alarm = h->tba_param.cap_param.max_alarm_num;
    // A failed comparison leaves its object unflagged: a gallery or model fault must not stop the
    // frame's other alarms.
    const auto flagged = [&](zvivs_pub_obj_info_t* obj) {
        int32_t flag = 0;
        // With no object or no input store there is nothing to compare, and the object counts as
        // unflagged.
        if (obj != nullptr && in != nullptr && get_max_similary(h, in->pic_v2, obj, &flag) < 0)
            flag = 0;
        return flag == 1;
    };
    // The policy type decides where the objects are: a non-zero type uses the extended list and
    // judges all of its objects together, type 0 looks at the first object alone.
    if (out->policy_type != 0) {
        // Upper limit of model runs per frame over all alerts together: 100 alarms allow 10000
        // comparisons. The product is formed in 64 bits so that it cannot overflow.
        const int64_t budget = static_cast<int64_t>(max_alarm) * max_alarm;
        int64_t compared = 0;
        for (int32_t a = 0; a < r->alert_nr; ++a) {
            zvivs_alert_info_t& alert = r->alert_info_ptr[a];
            // Alerts reported by base_db_filter skip the model run; whether they stay is settled
            // by their alarm word in the last loop.
            if (base_db_filter(&alert, 0) == 1) {
                ZVIVS_SDK_Printf("\033[1;31mbase_db_filter\n\033[m");
                continue;
            }
            bool keep = false;
            for (int32_t k = 0; alert.obj_info_ext && k < alert.obj_nr_ext; ++k) {
                if (compared >= budget) {
                    BALG_MLOGW(DBSELF_MODULE_NAME, "[%s] now_alarm_obj_num >= max_alarm_num.\n",
                               "balg_tba_dbself_process");
                    continue;
                }
                ++compared;
                // One object that does not resemble the gallery saves the alert: flags 1, 1, 0
                // keep it, while 1, 1, 1 drop it.
                if (!flagged(alert.obj_info_ext[k])) keep = true;
            }
            if (!keep) {
                alert.alarm = kDrop;
                LSI("is_dbself_filter set alarm 110 (multi)\n");
            }
        }
    } else {
        // Only the first max_alarm alerts are compared here; later ones go on to the last loop
        // with their alarm word unchanged.
        for (int32_t a = 0; a < r->alert_nr && a < max_alarm; ++a) {
            zvivs_alert_info_t& alert = r->alert_info_ptr[a];
            if (base_db_filter(&alert, 0) == 1) {
                ZVIVS_SDK_Printf("\033[1;31mbase_db_filter\n\033[m");
                continue;
            }
            if (alert.obj_nr > 0 && flagged(alert.obj_info[0])) {
                alert.alarm = kDrop;
                LSI("is_dbself_filter set alarm 110\n");
            }
        }
    }
    // Only raised alarms stay: those marked here and those found in a host database go.
    for (int32_t a = 0; a < r->alert_nr; ++a)
        if (r->alert_info_ptr[a].alarm != 1) r->alert_info_ptr[a].alarm = kDrop;
    // Compaction returns the new number of alerts, so it must follow all the marking, and alert_nr
    // must be set from it.
    r->alert_nr = balg_3rd_compact_alerts(r, kDrop);
    return 0;
}

// The handle is ignored, so the debug command can be registered before any instance exists. No
// other command is accepted.
int32_t balg_tba_dbself_control(void*, int32_t cmd, void* prm) {
    if (cmd != ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC) {
        LSE("un support ZVIVS_ALG_CMD(%d)\n", cmd);
        return BALG_TBA_EPARAM;
    }
    auto* reg = static_cast<const zvivs_alg_debugcmd_reg_t*>(prm);
    CHECKS(reg != nullptr, "(debug_reg !=NULL )", "balg_tba_dbself_control debug_reg is null");
    // Without a callback this module registers nothing, but the request is still passed on to the
    // model library below.
    if (reg->cbFunc) {
        CALLS(balg_console_register(reg, DBSELF_MODULE_NAME, dbself_debug),
              "debug_reg->cbFunc(&balg_rule_callback)");
    }
    CALLS(ZVIVS_BALG_OC_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm),
          "ZVIVS_BALG_OC_Control(NULL, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm)");
    return 0;
}

// Expects a handle that passes check; null is reported as an error rather than ignored.
int32_t balg_tba_dbself_destroy(void* handle) {
    auto* h = static_cast<balg_dbself_handle_t*>(handle);
    CALLS(check(h, "balg_tba_dbself_destroy"), "check_handle(p_dbself_handle)");
    // The model goes first, because its handle is stored in the block that is freed below.
    CALLS(ZVIVS_BALG_OC_Release(h->p_oc_handle),
          "ZVIVS_BALG_OC_Release(p_dbself_handle->p_oc_handle)");
    h->magic_num = 0;
    CALLS(mem_handle_destroy_with_free(h->hMem, h->p_sys_mem),
          "mem_handle_destroy_with_free(p_dbself_handle->hMem, p_dbself_handle->p_sys_mem)");
    ZVIVS_SDK_Printf("\033[1;33m[%s]balg_tba_dbself_destroy success\n\033[m", DBSELF_MODULE_NAME);
    return 0;
}
