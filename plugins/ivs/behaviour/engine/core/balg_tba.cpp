// The engine's entry points in their three layers, its handle with its one block, the frame step
// and release, and the two calibration test functions.
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_check.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_calibrate.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_third.h"
#include "plugins/ivs/behaviour/engine/zvivs_alg_tba.h"

// Gives the entry points C names and puts them in the library's dynamic symbol table even when the
// build hides symbols by default. The BALG_TBA_ functions of the core layer below are defined
// without it.
#define BALG_TBA_API extern "C" __attribute__((visibility("default")))

namespace {

// Start of the size sum in balg_tba_cal_memsize. It stands for what no calc function adds: the
// handle, the two record slots, the heat map, the callback slot and the check word that
// BALG_TBA_Create carves itself. Anything new carved there by hand has to be allowed for here.
constexpr int64_t kBaseBytes = 112356;
// Fixed widths of the slots for the parameter and configuration records. Create places the next
// slot by these numbers and not by sizeof, so a tba_param_t that outgrows 864 bytes would run into
// the configuration, and a tba_config_t that outgrows 8960 would run into the heat map.
constexpr size_t kParamSlot = 864;
constexpr size_t kConfigSlot = 8960;
constexpr size_t kTransBytes = 64;

// Tests the handle from the outside in: the pointer, the mark in its first record, then the mark
// behind the parts carved from the block. A null tail pointer is tested before it is followed,
// because Create sets magic_param long before it places the tail word.
int32_t CHECK_HANDLE(const tba_handle* p_tba_handle) {
    BALG_CHECK(p_tba_handle != nullptr, "(p_tba_handle != NULL)", "CHECK_HANDLE handle is null");
    BALG_CHECK(p_tba_handle->magic_param == BALG_TBA_MAGIC,
               "(p_tba_handle->magic_param == gs_balg_tba_magic_num)",
               "CHECK_HANDLE p_tba_handle->magic_param != gs_balg_tba_magic_num");
    // The tail word lies behind the rule, input and output storage, so a write that runs past
    // those parts and over the word shows up here as a failed check on the next call.
    BALG_CHECK(p_tba_handle->p_mem_check_magic != nullptr &&
                   p_tba_handle->p_mem_check_magic[0] == BALG_TBA_MAGIC,
               "(p_tba_handle->p_mem_check_magic[0] == gs_balg_tba_magic_num)",
               "CHECK_HANDLE p_tba_handle->p_mem_check_magic[0] != gs_balg_tba_magic_num");
    return 0;
}

// Microseconds since the epoch. The cast comes before the multiplication so that the product is
// formed in 64 bits: 2 s and 500000 us give 2500000, while a present-day tv_sec times 1000000 is
// far beyond 32 bits. The value feeds the printed lap times of BALG_TBA_Process.
int64_t nowUs() {
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

// Both work on the heap: the configuration record is too big for a frame of every stack.
struct SizingRecords {
    tba_config_t config;
    tba_param_t param;
};

// Dry run of BALG_TBA_Create: parses the same create record into scratch records, then lets each
// calc function add its part to one running sum. Returns the block size, or the negative code of
// the step that failed, so the caller has to test the sign before using the result as a size.
int64_t balg_tba_cal_memsize(const zvivs_alg_tba_create_t* p_create_prm) {
    ZVIVS_SDK_Printf(
        "\033[1;31m----------------------balg_tba_cal_memsize_start----------------------\n\033[m");
    SizingRecords* r = new (std::nothrow) SizingRecords();
    BALG_CHECK(r != nullptr, "(tba_config != NULL)", "balg_tba_cal_memsize no memory");
    std::memset(r, 0, sizeof *r);
    size_t p_buf_tmp_use = static_cast<size_t>(kBaseBytes);
    int32_t ret = 0;
    // A loop that runs once, so that a failing step can break out to the single delete below. A
    // return from inside it would leak the scratch records.
    do {
        // The last argument is 0 in this sizing pass and 1 when Create parses into the real
        // handle. The configuration goes first because the parameter parse reads it.
        if ((ret = balg_tba_config_parse(&r->config, p_create_prm, 0)) < 0) {
            BALG_REPORT_CALL("balg_tba_config_parse(&tba_config, p_create_prm, 0)", ret);
            break;
        }
        if ((ret = balg_tba_param_parse(&r->param, p_create_prm, &r->config, 0)) < 0) {
            BALG_REPORT_CALL("balg_tba_param_parse(&tba_param, p_create_prm, &tba_config)", ret);
            break;
        }
        // From here each calc call has its alloc call in BALG_TBA_Create, in the same order and
        // with the same capacities. A part added to one side only makes the sum and the carving
        // disagree.
        if ((ret = balg_tba_rule_calc(nullptr, &r->param, &p_buf_tmp_use)) < 0) {
            BALG_REPORT_CALL("balg_tba_rule_calc(NULL, &tba_param, &p_buf_tmp_use)", ret);
            break;
        }
        const balg_cap_param_t& c = r->param.cap_param;
        if ((ret = balg_tba_input_calc(nullptr, c.max_ot_obj_num, c.max_record_frame_num,
                                       &p_buf_tmp_use)) < 0) {
            BALG_REPORT_CALL(
                "balg_tba_input_calc(NULL, tba_param.cap_param.max_ot_obj_num, "
                "tba_param.cap_param.max_record_frame_num, &p_buf_tmp_use)",
                ret);
            break;
        }
        if ((ret = balg_tba_output_calc(nullptr, &c, &p_buf_tmp_use)) < 0) {
            BALG_REPORT_CALL("balg_tba_output_calc(NULL, tba_param.cap_param, &p_buf_tmp_use)",
                             ret);
            break;
        }
        // The PTZ record is taken from the block for function type 8 with sub-type 20 only. Create
        // repeats this condition before it carves the record, so both have to change together.
        if (r->param.basic_param.func_type == 8 && r->param.basic_param.sub_func_type == 20 &&
            (ret = balg_tba_ptzinfo_calc(nullptr, &p_buf_tmp_use)) < 0) {
            BALG_REPORT_CALL("balg_tba_ptzinfo_calc(NULL, &p_buf_tmp_use)", ret);
            break;
        }
    } while (false);
    delete r;
    if (ret < 0) return ret;
    // The size has to exceed the plain sum, since Create moves the start of the block up to an
    // aligned address and aligns the cursor again on its way. The sum is rounded up first and the
    // 64 bytes are added after that.
    const int64_t size = static_cast<int64_t>(balg_align_size(p_buf_tmp_use)) + 64;
    ZVIVS_SDK_Printf(
        "\033[1;31m----------------------balg_tba_cal_memsize_end------------------------\n\033[m");
    return size;
}

// What a failed create took is given back in reverse order.
void releaseParts(tba_handle* h) {
    // Relies on the block arriving zeroed: a part whose step never ran is still null and is passed
    // over. The return codes are dropped here, because the caller already holds the code of the
    // step that failed and reports that one.
    if (h->p_3rd_handle != nullptr) BALG_TBA_THIRD_Destroy(h->p_3rd_handle);
    if (h->p_calibra_handle != nullptr) BALG_TBA_CALIBRATE_Destory(h->p_calibra_handle);
    if (h->p_sub_handle != nullptr) balg_tba_subrule_destroy(h->p_sub_handle, 1);
    // The record itself may be part of the handle's block. Its own hMem tells whether it holds
    // memory that has to be given back separately.
    if (h->p_tba_ptzinfo != nullptr && h->p_tba_ptzinfo->hMem != nullptr)
        balg_tba_ptzinfo_destory(&h->p_tba_ptzinfo);
}

// Runs one step of BALG_TBA_Create and undoes the whole create when the step returns a negative
// code. It uses the local names h, hMem and p_sys_mem, so it works only after all three are set.
// The parts go before the block, because their pointers are stored inside it. Zero and positive
// results count as success.
#define CREATE_STEP(expr, text)                            \
    do {                                                   \
        const int32_t ret_ = (expr);                       \
        if (ret_ < 0) {                                    \
            BALG_REPORT_CALL(text, ret_);                  \
            releaseParts(h);                               \
            mem_handle_destroy_with_free(hMem, p_sys_mem); \
            return ret_;                                   \
        }                                                  \
    } while (0)

// Logs a negative code and hands the result on unchanged, so that CHECK_INPUT can chain calls and
// still decide itself whether to go on.
int32_t step(int32_t ret, const char* text) {
    if (ret < 0) BALG_REPORT_CALL(text, ret);
    return ret;
}

// Lets the engine follow a change of picture size between frames. With 1920x1080 stored and a
// 1280x720 picture arriving, the new size is stored, the history is flushed and the modules are
// told, all before the frame is processed. A picture of the stored size returns at once.
int32_t CHECK_INPUT(tba_handle* h, const zvivs_alg_tba_input_t* input) {
    BALG_CHECK(input != nullptr, "(input != NULL)", "CHECK_INPUT input is null");
    BALG_CHECK(input->image_info != nullptr, "(input->image_info != NULL)",
               "CHECK_INPUT input->image_info is null");
    // A reference into the handle's parameter record, so the assignments below change the size
    // that the rest of the engine works with, and the next frame is compared with the new values.
    balg_video_info_t& v = h->p_tba_param->basic_param.video_info;
    const int32_t w = input->image_info->image_info.width,
                  hh = input->image_info->image_info.height;
    if (w == v.image.width && hh == v.image.height) return 0;
    // A picture without a size is no size to follow: taking it would clear the history and hand
    // every module a width or height it divides by or mirrors its coordinates with.
    BALG_CHECK(w > 0 && hh > 0,
               "((input->image_info->width > 0) && (input->image_info->height > 0))",
               "CHECK_INPUT picture size is not positive");
    BALG_LOGE(
        "input size != video size, input width-height:%d-%d, video_info width-height:%d-%d\n\n", w,
        hh, v.image.width, v.image.height);
    v.image.width = w;
    v.image.height = hh;
    int32_t ret = step(control_flush(h), "control_flush((void*)p_tba_handle)");
    // The video update runs only after a successful flush. A positive code from either call is
    // turned into 0 at the return.
    if (ret >= 0)
        ret = step(control_update_video(h, &v),
                   "control_update_video(p_tba_handle, "
                   "&p_tba_handle->p_tba_param->basic_param.video_info)");
    return ret < 0 ? ret : 0;
}

}  // namespace

// Makes the check available to the engine's other source files, since CHECK_HANDLE itself has
// internal linkage.
int32_t balg_tba_check_handle(const tba_handle* h) {
    return CHECK_HANDLE(h);
}

// ---- core layer --------------------------------------------------------------------------------

int32_t BALG_TBA_Init(void) {
    // Sets up the environment side and the logger; no handle is made here. A negative code from
    // the first call ends the function before the logger is set.
    BALG_CALL_T(env_help(), "env_help()");
    BALG_CALL_T(env_logger_set(), "env_logger_set()");
    return 0;
}

// Prints its line and returns 0. It frees nothing, so handles still open have to go through
// BALG_TBA_Release on their own.
int32_t BALG_TBA_DeInit(void) {
    ZVIVS_SDK_Printf("\033[1;33m%s success\n\033[m", "BALG_TBA_DeInit");
    return 0;
}

// Sizes one block with balg_tba_cal_memsize, allocates it and carves the handle and its records
// out of it front to back, then creates the sub-rule, calibration and third-party parts. *pHandle
// is written at the very end, so after a failure the caller's variable keeps its old value and
// nothing has to be released.
int32_t BALG_TBA_Create(ZVIVS_ALG_TBA_HANDLE* pHandle, const zvivs_alg_tba_create_t* prm) {
    ZVIVS_SDK_Printf(
        "\033[1;31m----------------------balg_tba_start_create----------------------\n\033[m");
    BALG_CHECK(pHandle != nullptr, "(pHandle != NULL)", "BALG_TBA_Create pHandle is null");
    BALG_CALL_T(check_tba_create_prm(prm), "check_tba_create_prm(prm)");
    zvivs_alg_version_s alg_versin;
    std::memset(&alg_versin, 0, sizeof alg_versin);
    // The version record is local and is dropped; what counts is the return code, which stops the
    // create before any memory is taken.
    BALG_CALL_T(control_get_version(&alg_versin), "control_get_version(&alg_versin)");
    const int64_t mem_size = balg_tba_cal_memsize(prm);
    // A negative result is an error code and not a size, and is handed up as it is.
    if (mem_size < 0) return static_cast<int32_t>(mem_size);
    // The upper bound keeps the size within 32 bits, so the cast to int in the log line below
    // cannot change it.
    BALG_CHECK(mem_size > 0 && mem_size < 0x7fffffff, "(mem_size > 0)", "BALG_TBA_Create error\n");
    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    auto* p_sys_mem = static_cast<uint8_t*>(
        mem_handle_create_with_calloc(&hMem, BALG_TBA_MODULE_NAME, static_cast<size_t>(mem_size)));
    // A failed allocation is reported as -1, the code for memory trouble, and not as a failed
    // condition.
    BALG_CHECK_CODE(p_sys_mem != nullptr, "(p_sys_mem != NULL)", "BALG_TBA_Create malloc fail",
                    BALG_TBA_EFAIL);
    ZVIVS_SDK_Printf("\033[0;32;32m[balg_tba]alloc_mem_size:%d, addr:%p\n\033[m",
                     static_cast<int>(mem_size), static_cast<void*>(p_sys_mem));
    // The handle starts at the aligned address, which may lie some bytes behind p_sys_mem. The
    // address the allocator returned is therefore kept in the handle, because that is the one
    // Release has to pass back.
    uint8_t* buf_tmp_use = balg_align_ptr(p_sys_mem);
    auto* h = reinterpret_cast<tba_handle*>(buf_tmp_use);
    h->magic_param = BALG_TBA_MAGIC;
    h->p_sys_mem = p_sys_mem;
    h->hMem = hMem;
    buf_tmp_use = balg_align_ptr(buf_tmp_use + sizeof(tba_handle));
    // Fixed slots counted from the aligned cursor: parameters at 0, configuration at 864, heat map
    // at 864 + 8960 = 9824. The cursor then moves past the heat map, and the alloc functions go on
    // from there.
    h->p_tba_param = reinterpret_cast<tba_param_t*>(buf_tmp_use);
    h->p_tba_config = reinterpret_cast<tba_config_t*>(buf_tmp_use + kParamSlot);
    h->p_heat_map = buf_tmp_use + kParamSlot + kConfigSlot;
    buf_tmp_use = h->p_heat_map + BALG_TBA_HEAT_MAP_BYTES;
    // Has to precede the parameter parse, which takes the configuration as an input. From here on
    // a failure must go through CREATE_STEP, so that the block is given back.
    CREATE_STEP(balg_tba_config_parse(h->p_tba_config, prm, 1),
                "balg_tba_config_parse(p_tba_handle->p_tba_config, prm, 1)");
    CREATE_STEP(
        balg_tba_param_parse(h->p_tba_param, prm, h->p_tba_config, 1),
        "balg_tba_param_parse(p_tba_handle->p_tba_param, prm, p_tba_handle->p_tba_config, 1)");
    // A reference into the handle's own parameter record. Its capacities are usable only now that
    // balg_tba_param_parse has filled them, and the alloc calls below depend on them.
    const balg_cap_param_t& c = h->p_tba_param->cap_param;
    // Each alloc call places its part at buf_tmp_use and moves the cursor behind it. The order of
    // these calls is therefore the layout of the block.
    CREATE_STEP(balg_tba_rule_alloc(&h->p_tba_rule, h->p_tba_param, &buf_tmp_use),
                "balg_tba_rule_alloc((void**)&p_tba_handle->p_tba_rule, p_tba_handle->p_tba_param, "
                "&buf_tmp_use)");
    CREATE_STEP(balg_tba_input_alloc(&h->p_tba_input, c.max_ot_obj_num, c.max_record_frame_num,
                                     &buf_tmp_use),
                "balg_tba_input_alloc((void**)&p_tba_handle->p_tba_input, "
                "p_tba_handle->p_tba_param->cap_param.max_ot_obj_num, "
                "p_tba_handle->p_tba_param->cap_param.max_record_frame_num, &buf_tmp_use)");
    CREATE_STEP(balg_tba_output_alloc(&h->p_tba_output, &c, &buf_tmp_use),
                "balg_tba_output_alloc((void**)&p_tba_handle->p_tba_output, "
                "p_tba_handle->p_tba_param->cap_param, "
                "&buf_tmp_use)");
    // Receives the block's memory handle and not the cursor, so nothing of it counts in the size
    // from balg_tba_cal_memsize. It needs the parsed configuration and parameters.
    CREATE_STEP(
        balg_tba_subrule_createhdl(&h->p_sub_handle, h->p_tba_config, h->p_tba_param, h->hMem),
        "balg_tba_subrule_createhdl((void**)&p_tba_handle->p_sub_handle, "
        "p_tba_handle->p_tba_config, "
        "p_tba_handle->p_tba_param, p_tba_handle->hMem)");
    if (h->p_tba_param->basic_param.func_type == 8 &&
        h->p_tba_param->basic_param.sub_func_type == 20) {
        CREATE_STEP(balg_tba_ptzinfo_alloc(&h->p_tba_ptzinfo, &buf_tmp_use),
                    "balg_tba_ptzinfo_alloc((void**)&p_tba_handle->p_tba_ptzinfo, &buf_tmp_use)");
        // Marks the PTZ record as present. BALG_TBA_Release reads this flag together with the
        // function type to decide whether the record needs a destroy call of its own.
        h->p_tba_param->function_param.scan_create_enable = 1;
    }
    // The alloc calls may leave the cursor at any address, so it is aligned again before a record
    // is placed on it. The check word follows the 64-byte callback slot directly and ends the
    // carved part of the block.
    buf_tmp_use = balg_align_ptr(buf_tmp_use);
    h->p_trans_data_cb = reinterpret_cast<zvivs_trans_data_cb_t*>(buf_tmp_use);
    buf_tmp_use += kTransBytes;
    h->p_mem_check_magic = reinterpret_cast<int32_t*>(buf_tmp_use);
    h->p_mem_check_magic[0] = BALG_TBA_MAGIC;
    buf_tmp_use += sizeof(int32_t);
    // The calibration and third-party parts are made from the parameter record and do not move the
    // cursor. Each has its own destroy call in releaseParts and BALG_TBA_Release.
    CREATE_STEP(
        BALG_TBA_CALIBRATE_Create(&h->p_calibra_handle, h->p_tba_param),
        "BALG_TBA_CALIBRATE_Create(&p_tba_handle->p_calibra_handle, p_tba_handle->p_tba_param)");
    CREATE_STEP(BALG_TBA_THIRD_Create(&h->p_3rd_handle, h->p_tba_param),
                "BALG_TBA_THIRD_Create(&p_tba_handle->p_3rd_handle, p_tba_handle->p_tba_param)");
    // Compares the end of the carving with the allocated size. It comes last because only now has
    // the cursor passed every part; a calc function that counts less than its alloc function takes
    // is noticed here, and the create is undone.
    CREATE_STEP(mem_buffer_check(buf_tmp_use, p_sys_mem, BALG_TBA_MODULE_NAME, mem_size),
                "mem_buffer_check(buf_tmp_use, p_sys_mem, \"balg_tba\", mem_size)");
    *pHandle = h;
    ZVIVS_SDK_Printf(
        "\033[1;31m----------------------balg_tba_end_create------------------------\n\033[m");
    return 0;
}

// Takes one frame through a fixed chain: the host's input goes into p_tba_input, the third-party
// step and the input update work on that record, the sub-rules turn it into p_tba_output, and
// alg_tba_output fills the host's record last. A step with a negative code ends the frame there,
// so the host's output record is not reached after an earlier failure.
int32_t BALG_TBA_Process(ZVIVS_ALG_TBA_HANDLE handle, const zvivs_alg_tba_input_t* input,
                         zvivs_alg_tba_output_t* output) {
    auto* h = static_cast<tba_handle*>(handle);
    BALG_CALL_T(CHECK_HANDLE(h), "CHECK_HANDLE(handle)");
    BALG_CHECK(output != nullptr, "(output != NULL)", "BALG_TBA_Process output is null");
    BALG_LOGI(
        "\n***************************balg_tba_process_start********************************\n");
    // Comes before the frame is taken in, since a changed picture size flushes the history. Run
    // later, the flush would hit data of the frame just stored.
    BALG_CALL_T(CHECK_INPUT(h, input), "CHECK_INPUT(p_tba_handle, input)");
    tba_param_t* p_tba_param = h->p_tba_param;
    // Runs before the time switches are read, because it works on the same parameter record; a
    // switch it changes already counts for this frame.
    balg_tba_debug_param_step(p_tba_param, h->p_tba_config);
    const bool timing =
        p_tba_param->env_param.time_switch != 0 || p_tba_param->debug_param.time_switch != 0;
    int64_t mark = timing ? nowUs() : 0;
    // Prints the time since the previous mark and then moves the mark, so each line covers one
    // step and not the whole frame. With a mark of 1000000 us and a present time of 1002500 us the
    // difference is 2500, printed as 2.500 ms. With timing off it returns before reading the
    // clock.
    const auto lap = [&](const char* label) {
        if (!timing) return;
        const int64_t t = nowUs();
        ZVIVS_SDK_Printf("\033[1;33m%s :\t\tdiff = %.3f ms\n\033[m", label,
                         static_cast<double>(static_cast<float>(t - mark) / 1000.0f));
        mark = t;
    };
    BALG_CALL_T(balg_tba_input_process(h->p_tba_input, input, p_tba_param),
                "balg_tba_input_process(p_tba_handle->p_tba_input, input, p_tba_param)");
    lap("[balg_tba] input_process   ");
    BALG_CALL_T(BALG_TBA_THIRD_Process(h->p_3rd_handle, h->p_tba_input),
                "BALG_TBA_THIRD_Process(p_tba_handle->p_3rd_handle, p_tba_handle->p_tba_input)");
    lap("[balg_tba] third_process   ");
    // Works on the record after the third-party step and brings in the calibration handle. The
    // sub-rules below read the same record, so moving this call behind them would give them the
    // state before the update.
    BALG_CALL_T(balg_tba_input_update(h->p_tba_input, h->p_calibra_handle, p_tba_param),
                "balg_tba_input_update(p_tba_handle->p_tba_input, p_tba_handle->p_calibra_handle, "
                "p_tba_param)");
    lap("[balg_tba] input_update    ");
    BALG_CALL_T(
        balg_tba_subrule_process(h->p_sub_handle, p_tba_param, h->p_tba_input, h->p_tba_output),
        "balg_tba_subrule_process(p_tba_handle->p_sub_handle, p_tba_param, "
        "p_tba_handle->p_tba_input, "
        "p_tba_handle->p_tba_output)");
    lap("[balg_tba] sublib process  ");
    // The second third-party pass sees both the frame's input and what the sub-rules put into
    // p_tba_output. It has to run before the host's record is filled, or its changes to the
    // engine's output would come too late for this frame.
    BALG_CALL_T(
        BALG_TBA_THIRD_Process_After(h->p_3rd_handle, h->p_tba_input, h->p_tba_output),
        "BALG_TBA_THIRD_Process_After(p_tba_handle->p_3rd_handle, p_tba_handle->p_tba_input, "
        "p_tba_handle->p_tba_output)");
    lap("[balg_tba] third_proafter  ");
    BALG_CALL_T(alg_tba_output(output, p_tba_param, input, h->p_tba_input, h->p_tba_output),
                "alg_tba_output(output, p_tba_param, input, p_tba_handle->p_tba_input, "
                "p_tba_handle->p_tba_output)");
    lap("[balg_tba]trd_mod_process  ");
    BALG_LOGI(
        "***************************balg_tba_process_end**********************************\n\n");
    return 0;
}

// Sends each command to the function that handles it and casts prm to that command's record type;
// nothing here checks that the caller passed the matching record. Negative codes are logged with
// the text of the call and returned unchanged, other results become 0.
int32_t BALG_TBA_Control(ZVIVS_ALG_TBA_HANDLE handle, int32_t cmd, void* prm) {
    auto* h = static_cast<tba_handle*>(handle);
    // Shared by the commands through NEED_HANDLE. It adds a log line with the failed call to what
    // CHECK_HANDLE reports.
    const auto checked = [&]() -> int32_t {
        const int32_t ret = CHECK_HANDLE(h);
        if (ret < 0) BALG_REPORT_CALL("CHECK_HANDLE(handle)", ret);
        return ret;
    };
// Returns from BALG_TBA_Control on both paths, which is why the cases below have no break. A case
// that does not end in RUN or a return of its own would fall through into the next command.
#define RUN(expr, text)                 \
    do {                                \
        const int32_t r_ = (expr);      \
        if (r_ < 0) {                   \
            BALG_REPORT_CALL(text, r_); \
            return r_;                  \
        }                               \
        return 0;                       \
    } while (0)
// Returns the check's code when the handle is refused and otherwise lets the case go on. It must
// stand before the first use of a field of h.
#define NEED_HANDLE()                 \
    do {                              \
        const int32_t c_ = checked(); \
        if (c_ < 0) return c_;        \
    } while (0)
    switch (cmd) {
        // The size query and the version query take no handle, so a host can send them before it
        // has created an engine.
        case ZVIVS_ALG_CMD_MEM:
            RUN(control_calc_memsize(static_cast<zvivs_alg_mem_t*>(prm)),
                "control_calc_memsize((zvivs_alg_mem_t *)prm)");
        case ZVIVS_ALG_CMD_GET_VERSION:
            RUN(control_get_version(static_cast<zvivs_alg_version_s*>(prm)),
                "control_get_version((zvivs_alg_version_s *) prm)");
        case ZVIVS_ALG_CMD_FLUSH:
            // A null handle is passed on to control_flush, which decides what to do with it; a
            // handle that is given has to pass the check. Several commands below use the same
            // form.
            if (h != nullptr) NEED_HANDLE();
            RUN(control_flush(handle), "control_flush(handle)");
        // Registration also works without an engine. The same record goes to the core, the
        // calibration and the third-party part in turn, the last two with a null handle. The first
        // failure stops the chain, and parts registered before it stay registered.
        case ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC: {
            ZVIVS_SDK_Printf("\033[0;32;32m-----------BAGL_RULE_LIB_REGFUNC---------\n\033[m");
            int32_t r = control_regfunc(static_cast<zvivs_alg_debugcmd_reg_t*>(prm));
            if (r < 0) {
                BALG_REPORT_CALL("control_regfunc((zvivs_alg_debugcmd_reg_t*)prm)", r);
                return r;
            }
            r = BALG_TBA_CALIBRATE_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm);
            if (r < 0) {
                BALG_REPORT_CALL(
                    "BALG_TBA_CALIBRATE_Control(NULL, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm)", r);
                return r;
            }
            r = BALG_TBA_THIRD_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm);
            if (r < 0) {
                BALG_REPORT_CALL(
                    "BALG_TBA_THIRD_Control(NULL, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm)", r);
                return r;
            }
            ZVIVS_SDK_Printf("\033[0;32;32m-----------------------------------------\n\033[m");
            return 0;
        }
        // This command and three further down belong to the third-party part. They pass cmd on
        // unchanged, so that part tells them apart by the same command number.
        case ZVIVS_ALG_GET_FEATURE_VERSION:
            NEED_HANDLE();
            RUN(BALG_TBA_THIRD_Control(h->p_3rd_handle, cmd, prm),
                "BALG_TBA_THIRD_Control(p_tba_handle->p_3rd_handle, ZVIVS_ALG_GET_FEATURE_VERSION, "
                "prm)");
        case ZVIVS_ALG_CMD_SET_ALERT_POLICY:
            if (h != nullptr) NEED_HANDLE();
            RUN(control_set_alert_policy(handle, static_cast<zvivs_alert_result_policy_t*>(prm)),
                "control_set_alert_policy(handle, (zvivs_alert_result_policy_t*) prm)");
        case ZVIVS_ALG_CMD_UPDATE_TRACK_INFO:
            RUN(control_update_track_info(handle,
                                          static_cast<zvivs_alg_set_single_target_track_t*>(prm)),
                "control_update_track_info(handle, (zvivs_alg_set_single_target_track_t *)prm)");
        case ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK:
            NEED_HANDLE();
            RUN(control_reg_trans_data_callback(handle, static_cast<zvivs_trans_data_cb_t*>(prm)),
                "control_reg_trans_data_callback(handle, (zvivs_trans_data_cb_t *)prm)");
        case ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION:
            if (h != nullptr) NEED_HANDLE();
            RUN(control_solution_function_config(
                    handle, static_cast<zvivs_solution_function_config_t*>(prm)),
                "control_solution_function_config(handle, (zvivs_solution_function_config_t*) "
                "prm)");
        case ZVIVS_ALG_TBA_CMD_UPDATE_RULE:
            if (h != nullptr) NEED_HANDLE();
            RUN(control_update_rule(handle, static_cast<zvivs_alg_tba_rule_config_t*>(prm)),
                "control_update_rule(handle, (zvivs_alg_tba_rule_config_t *)prm)");
        // Kept out of RUN so that the closing banner is printed before a failure returns. It ends
        // in control_update_video, which CHECK_INPUT also calls when the picture size changes.
        case ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO: {
            NEED_HANDLE();
            ZVIVS_SDK_Printf(
                "\033[0;32;32m--------------------UPDATE_VIDEO--------------------\n\033[m");
            const int32_t r = control_update_video(handle, static_cast<balg_video_info_t*>(prm));
            ZVIVS_SDK_Printf(
                "\033[0;32;32m--------------------UPDATE_VIDEO--------------------\n\033[m");
            if (r < 0) {
                BALG_REPORT_CALL("control_update_video(handle, (zvivs_video_info_t *) prm)", r);
                return r;
            }
            return 0;
        }
        case ZVIVS_ALG_TBA_CMD_GET_HEATMAPS:
            if (h != nullptr) NEED_HANDLE();
            RUN(control_get_heatmaps(handle, static_cast<zvivs_alg_tba_heat_map_s*>(prm)),
                "control_get_heatmaps(handle, (zvivs_alg_tba_heat_map_s*)prm)");
        // Calibration commands go straight to the calibration part with the handle kept by Create.
        // The two calibration test functions at the end reach the engine through this command and
        // the next.
        case ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO:
            NEED_HANDLE();
            RUN(BALG_TBA_CALIBRATE_Update(
                    h->p_calibra_handle,
                    static_cast<zvivs_calirect_monocular_algorithm_info_t*>(prm)),
                "BALG_TBA_CALIBRATE_Update(p_tba_handle->p_calibra_handle, "
                "(zvivs_calirect_monocular_algorithm_info_t "
                "*)prm)");
        case ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO:
            NEED_HANDLE();
            RUN(BALG_TBA_CALIBRATE_Verify(
                    h->p_calibra_handle,
                    static_cast<zvivs_calirect_verity_monocular_algorithm_info_t*>(prm)),
                "BALG_TBA_CALIBRATE_Verify(p_tba_handle->p_calibra_handle, "
                "(zvivs_calirect_verity_monocular_algorithm_info_t *)prm)");
        case ZVIVS_ALG_TBA_CMD_GET_OBJECT_IN_REGION:
            if (h != nullptr) NEED_HANDLE();
            RUN(control_get_object_in_region(handle,
                                             static_cast<zvivs_iaa_obj_info_in_region_s*>(prm)),
                "control_get_object_in_region(handle, (zvivs_iaa_obj_info_in_region_s*) prm)");
        case ZVIVS_ALG_TBA_CMD_GET_MOT_OUTPUT_POLICY:
            NEED_HANDLE();
            RUN(control_get_mot_output_policy(handle,
                                              static_cast<zvivs_alg_tba_mot_output_policy_e*>(prm)),
                "control_get_mot_output_policy(handle, (zvivs_alg_tba_mot_output_policy_e*) prm)");
        case ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP:
            NEED_HANDLE();
            RUN(control_update_base_map(handle, static_cast<zvivs_alg_tba_base_map_t*>(prm)),
                "control_update_base_map(handle, (zvivs_alg_tba_base_map_t *)prm)");
        case ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE:
            NEED_HANDLE();
            RUN(BALG_TBA_THIRD_Control(h->p_3rd_handle, cmd, prm),
                "BALG_TBA_THIRD_Control(p_tba_handle->p_3rd_handle, "
                "ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE, prm)");
        case ZVIVS_ALG_TBA_CMD_UPDATE_EXTRACT_FEATURE_HANDLE:
            NEED_HANDLE();
            RUN(BALG_TBA_THIRD_Control(h->p_3rd_handle, cmd, prm),
                "BALG_TBA_THIRD_Control(p_tba_handle->p_3rd_handle, "
                "ZVIVS_ALG_TBA_CMD_UPDATE_EXTRACT_FEATURE_HANDLE, "
                "prm)");
        case ZVIVS_ALG_TBA_CMD_UPDATE_DB:
            NEED_HANDLE();
            RUN(control_update_db(handle, static_cast<zvivs_rule_func_ext_info_t*>(prm)),
                "control_update_db(handle, (zvivs_rule_func_ext_info_t *)prm)");
        case ZVIVS_ALG_TBA_CMD_FILTER_CALIBRATE_RECT:
            NEED_HANDLE();
            RUN(control_filter_calibrate_rect(
                    handle, static_cast<zvivs_filter_calirect_monocular_algorithm_info_t*>(prm)),
                "control_filter_calibrate_rect(handle, "
                "(zvivs_filter_calirect_monocular_algorithm_info_t *)prm)");
        case ZVIVS_BALG_CMD_UPDATE_IMAGE_TYPE:
            NEED_HANDLE();
            RUN(BALG_TBA_THIRD_Control(h->p_3rd_handle, cmd, prm),
                "BALG_TBA_THIRD_Control(p_tba_handle->p_3rd_handle, "
                "ZVIVS_BALG_CMD_UPDATE_IMAGE_TYPE, prm)");
        // An unknown command is logged and answered with -2, which is distinct from the -15 of a
        // failed check.
        default:
            BALG_LOGE("un support ZVIVS_ALG_CMD(%d)\n", cmd);
            return BALG_TBA_EPARAM;
    }
#undef RUN
#undef NEED_HANDLE
}

// Takes the parts down in the reverse of their creation and frees the block last, because their
// pointers and the parameter record live inside it. A step that returns a negative code ends the
// release at that point, with the block still allocated.
int32_t BALG_TBA_Release(ZVIVS_ALG_TBA_HANDLE handle) {
    auto* p_balg_tba = static_cast<tba_handle*>(handle);
    BALG_CALL_T(CHECK_HANDLE(p_balg_tba), "CHECK_HANDLE(handle)");
    BALG_CALL_T(BALG_TBA_THIRD_Destroy(p_balg_tba->p_3rd_handle),
                "BALG_TBA_THIRD_Destroy(p_balg_tba->p_3rd_handle)");
    // Cleared once the part is gone, so that the handle keeps no pointer to a destroyed part if a
    // later step ends the release early. The next two parts are treated the same way.
    p_balg_tba->p_3rd_handle = nullptr;
    BALG_CALL_T(BALG_TBA_CALIBRATE_Destory(p_balg_tba->p_calibra_handle),
                "BALG_TBA_CALIBRATE_Destory(p_balg_tba->p_calibra_handle)");
    p_balg_tba->p_calibra_handle = nullptr;
    BALG_CALL_T(balg_tba_subrule_destroy(p_balg_tba->p_sub_handle, 1),
                "balg_tba_subrule_destroy(p_balg_tba->p_sub_handle)");
    p_balg_tba->p_sub_handle = nullptr;
    const tba_param_t* p = p_balg_tba->p_tba_param;
    // For type 8 with sub-type 20 the PTZ record was carved from the handle's block and goes with
    // it. With the flag set under any other type it was not made by Create, and needs its own
    // destroy call while the handle still exists.
    if (p->function_param.scan_create_enable == 1 &&
        !(p->basic_param.func_type == 8 && p->basic_param.sub_func_type == 20))
        BALG_CALL_T(balg_tba_ptzinfo_destory(&p_balg_tba->p_tba_ptzinfo),
                    "balg_tba_ptzinfo_destory(&(p_balg_tba->p_tba_ptzinfo))");
    // From here CHECK_HANDLE refuses this handle, which matters when the free below reports a
    // failure and the block is still there.
    p_balg_tba->magic_param = 0;
    BALG_CALL_T(mem_handle_destroy_with_free(p_balg_tba->hMem, p_balg_tba->p_sys_mem),
                "mem_handle_destroy_with_free(p_balg_tba->hMem, p_balg_tba->p_sys_mem)");
    ZVIVS_SDK_Printf("\033[1;33m[%s] BALG_TBA_Release Success\n\033[m", BALG_TBA_MODULE_NAME);
    return 0;
}

// ---- the two outer layers -----------------------------------------------------------------------

#define BALG_LAYER(module, expr, text)                                  \
    do {                                                                \
        const int32_t r_ = (expr);                                      \
        if (r_ < 0) {                                                   \
            BALG_MLOGE(module, "%s return error! code:%d\n", text, r_); \
            return r_;                                                  \
        }                                                               \
        return 0;                                                       \
    } while (0)

// Middle layer: each ZVIVS_ALG_TBA_ARTICLE_ function calls its BALG_TBA_ counterpart through
// BALG_LAYER, which contains the return. A negative code passes up unchanged and is logged again
// at each layer, so a -15 from the core leaves one line tagged BalgTBA and one with the outer
// layer's module name. Positive results become 0.
BALG_TBA_API int32_t ZVIVS_ALG_TBA_ARTICLE_Init(void) {
    BALG_LAYER("BalgTBA", BALG_TBA_Init(), "BALG_TBA_Init()");
}
BALG_TBA_API int32_t ZVIVS_ALG_TBA_ARTICLE_DeInit(void) {
    BALG_LAYER("BalgTBA", BALG_TBA_DeInit(), "BALG_TBA_DeInit()");
}
BALG_TBA_API int32_t ZVIVS_ALG_TBA_ARTICLE_Create(ZVIVS_ALG_TBA_HANDLE* pHandle,
                                                  const zvivs_alg_tba_create_t* prm) {
    BALG_LAYER("BalgTBA", BALG_TBA_Create(pHandle, prm), "BALG_TBA_Create(pHandle, prm)");
}
BALG_TBA_API int32_t ZVIVS_ALG_TBA_ARTICLE_Control(ZVIVS_ALG_TBA_HANDLE handle, int32_t cmd,
                                                   void* prm) {
    BALG_LAYER("BalgTBA", BALG_TBA_Control(handle, cmd, prm), "BALG_TBA_Control(handle, cmd, prm)");
}
BALG_TBA_API int32_t ZVIVS_ALG_TBA_ARTICLE_Process(ZVIVS_ALG_TBA_HANDLE handle,
                                                   const zvivs_alg_tba_input_t* input,
                                                   zvivs_alg_tba_output_t* output) {
    BALG_LAYER("BalgTBA", BALG_TBA_Process(handle, input, output),
               "BALG_TBA_Process(handle, input, output)");
}
BALG_TBA_API int32_t ZVIVS_ALG_TBA_ARTICLE_Release(ZVIVS_ALG_TBA_HANDLE handle) {
    BALG_LAYER("BalgTBA", BALG_TBA_Release(handle), "BALG_TBA_Release(handle)");
}

// Outer layer, one call above the ARTICLE functions and with no logic of its own. A change of
// behaviour belongs in the core function, where it takes effect for both sets of names.
BALG_TBA_API int32_t ZVIVS_ALG_TBA_Init(void) {
    BALG_LAYER(BALG_TBA_MODULE_NAME, ZVIVS_ALG_TBA_ARTICLE_Init(), "ZVIVS_ALG_TBA_ARTICLE_Init()");
}
BALG_TBA_API int32_t ZVIVS_ALG_TBA_DeInit(void) {
    BALG_LAYER(BALG_TBA_MODULE_NAME, ZVIVS_ALG_TBA_ARTICLE_DeInit(),
               "ZVIVS_ALG_TBA_ARTICLE_DeInit()");
}
BALG_TBA_API int32_t ZVIVS_ALG_TBA_Create(ZVIVS_ALG_TBA_HANDLE* pHandle,
                                          const zvivs_alg_tba_create_t* prm) {
    BALG_LAYER(BALG_TBA_MODULE_NAME, ZVIVS_ALG_TBA_ARTICLE_Create(pHandle, prm),
               "ZVIVS_ALG_TBA_ARTICLE_Create(pHandle, prm)");
}
BALG_TBA_API int32_t ZVIVS_ALG_TBA_Control(ZVIVS_ALG_TBA_HANDLE handle, int32_t cmd, void* prm) {
    BALG_LAYER(BALG_TBA_MODULE_NAME, ZVIVS_ALG_TBA_ARTICLE_Control(handle, cmd, prm),
               "ZVIVS_ALG_TBA_ARTICLE_Control(handle, cmd, prm)");
}
BALG_TBA_API int32_t ZVIVS_ALG_TBA_Process(ZVIVS_ALG_TBA_HANDLE handle,
                                           const zvivs_alg_tba_input_t* input,
                                           zvivs_alg_tba_output_t* alarm) {
    BALG_LAYER(BALG_TBA_MODULE_NAME, ZVIVS_ALG_TBA_ARTICLE_Process(handle, input, alarm),
               "ZVIVS_ALG_TBA_ARTICLE_Process(handle, input, alarm)");
}
BALG_TBA_API int32_t ZVIVS_ALG_TBA_Release(ZVIVS_ALG_TBA_HANDLE handle) {
    BALG_LAYER(BALG_TBA_MODULE_NAME, ZVIVS_ALG_TBA_ARTICLE_Release(handle),
               "ZVIVS_ALG_TBA_ARTICLE_Release(handle)");
}

// ---- calibration test functions
// ------------------------------------------------------------------

BALG_TBA_API int32_t ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points(
    ZVIVS_ALG_TBA_HANDLE handle, const zvivs_calibrate_line_t* pLine, int32_t type,
    int32_t* pLength) {
    // Measures a screen line with the current calibration: builds a verify record from the line,
    // sends it through ZVIVS_ALG_TBA_Control and gives back one length as a whole number. Type 1
    // asks for a width, any other type for a height.
    BALG_CHECK(handle != nullptr, "(handle!=NULL)",
               "ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points handle is null");
    BALG_CHECK(pLine != nullptr, "(pLine!=NULL)",
               "ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points pLine is null");
    BALG_CHECK(pLength != nullptr, "(pLength!=NULL)",
               "ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points pLength is null");
    ZVIVS_SDK_Printf(
        "\033[0;32;32m[balg_calibrate_test]line start(%d, %d) end(%d, %d), type:%d\n\033[m",
        pLine->start.x, pLine->start.y, pLine->end.x, pLine->end.y, type);
    zvivs_calirect_verity_monocular_algorithm_info_t verity_algorithm_info;
    std::memset(&verity_algorithm_info, 0, sizeof verity_algorithm_info);
    // Set after the memset, which would clear it again. It tells the receiver which size of record
    // it was given.
    verity_algorithm_info.byte_size = sizeof verity_algorithm_info;
    if (type == 1) {
        verity_algorithm_info.mode = 1;
        // For a width the two ends of the line are used as the rectangle's corners just as they
        // come, without sorting.
        verity_algorithm_info.rect = zvivs_rect_t{pLine->start, pLine->end};
    } else {
        // A height is measured on a vertical line only, so both ends must share one x.
        BALG_CHECK(pLine->start.x == pLine->end.x, "(pLine->start.x == pLine->end.x)",
                   "startx !=endx error");
        verity_algorithm_info.mode = 0;
        // Sorts the ends so that the smaller y becomes the top. The line's own x is not used: a
        // line from (300,700) to (300,400) gives the rectangle (200,400) to (250,700).
        const int16_t y0 = pLine->start.y < pLine->end.y ? pLine->start.y : pLine->end.y;
        const int16_t y1 = pLine->start.y < pLine->end.y ? pLine->end.y : pLine->start.y;
        verity_algorithm_info.rect = zvivs_rect_t{{200, y0}, {250, y1}};
    }
    // The record serves both ways: the rectangle goes in, and the measured width and height are
    // read from the same record afterwards.
    const int32_t ret = ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO,
                                              &verity_algorithm_info);
    if (ret < 0) {
        BALG_REPORT_CALL(
            "ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO, "
            "(void*)(&verity_algorithm_info))",
            ret);
        return ret;
    }
    const double v =
        type == 1 ? verity_algorithm_info.rect_width : verity_algorithm_info.rect_height;
    // The cast cuts the fraction off, and the result is then raised to at least 1: 172.9 gives
    // 172, while 0.4 becomes 0 and is returned as 1. The log line below prints the value before
    // this rounding.
    const int32_t len = static_cast<int32_t>(v);
    *pLength = len < 1 ? 1 : len;
    if (type == 1)
        ZVIVS_SDK_Printf("\033[1;33m[cali]objec width %f cm \n\033[m", v);
    else
        ZVIVS_SDK_Printf("\033[1;33m[cali]objec height %f cm \n\033[m", v);
    return 0;
}

BALG_TBA_API int32_t ZVIVS_ALG_TBA_Test_set_calibrate_rect(ZVIVS_ALG_TBA_HANDLE handle,
                                                           const zvivs_staff_info_t* staff,
                                                           const balg_video_info_t* video_info) {
    // Turns the lines of the first staff region into upright rectangles, one for each line, and
    // sends them as calibration input. video_info is only printed; the handle is checked later,
    // inside the control call.
    BALG_CHECK(staff != nullptr && video_info != nullptr, "(staff != NULL)",
               "ZVIVS_ALG_TBA_Test_set_calibrate_rect staff is null");
    ZVIVS_SDK_Printf("\033[1;33m[balg_calibrate]video_info width:%d, height:%d, rate:%d\n\033[m",
                     video_info->image.width, video_info->image.height, video_info->rate);
    if (staff->staff_region_nr != 1)
        BALG_LOGE(" %s failed. %s\n", "(staff->staff_region_nr == 1)", "region_nr must bu 1");
    const zvivs_staff_region_t* region = &staff->regions[0];
    // The record holds 8 lines and 30 points: larger counts are refused, not read past the record.
    BALG_CHECK(region->line_nr >= 0 && region->line_nr <= ZVIVS_STAFF_MAX_LINES,
               "(region->line_nr <= 8)", "staff line_nr must be in [0,8]");
    // Limits the printing loop only: -3 gives 0 and 45 gives 30, while the line below still prints
    // the count as received. The points take no part in the calibration.
    const int32_t points = region->point_num < 0                        ? 0
                           : region->point_num > ZVIVS_STAFF_MAX_POINTS ? ZVIVS_STAFF_MAX_POINTS
                                                                        : region->point_num;
    ZVIVS_SDK_Printf("\033[1;33mregion(0)point_num:%d\n\033[m", region->point_num);
    ZVIVS_SDK_Printf("\033[1;33mpoint info:\n\033[m");
    for (int32_t i = 0; i < points; ++i)
        ZVIVS_SDK_Printf("\033[1;33m%d:(%4d,%4d)\n\033[m", i, region->points[i].x,
                         region->points[i].y);
    ZVIVS_SDK_Printf("\033[1;33mline_nr:%d, world_dist:%d, reference_length:%d\n\033[m",
                     region->line_nr, region->world_dist, region->reference_length);
    for (int32_t i = 0; i < region->line_nr; ++i)
        ZVIVS_SDK_Printf("\033[1;33m%d:[(%4d,%4d), (%4d,%4d)]\n\033[m", i, region->lines[i].start.x,
                         region->lines[i].start.y, region->lines[i].end.x, region->lines[i].end.y);
    ZVIVS_SDK_Printf("\033[1;33mreference line [(%4d,%4d), (%4d,%4d)]\n\033[m",
                     region->reference_line.start.x, region->reference_line.start.y,
                     region->reference_line.end.x, region->reference_line.end.y);
    // The request holds a pointer to this local array, so the rectangles exist only until this
    // function returns. A receiver that needs them longer has to copy them during the call.
    zvivs_rect_t rects[ZVIVS_STAFF_MAX_LINES];
    zvivs_calirect_monocular_algorithm_info_t calirect_monocular;
    std::memset(&calirect_monocular, 0, sizeof calirect_monocular);
    calirect_monocular.byte_size = sizeof calirect_monocular;
    // These three camera values are the same for every call. What varies with the staff record is
    // the object height, taken from world_dist, and the rectangles.
    calirect_monocular.camera_height = 400.0;
    calirect_monocular.camera_focus = 3600.0;
    calirect_monocular.camera_pitch = 0.7853981632499999;
    calirect_monocular.obj_height = region->world_dist;
    calirect_monocular.rects = rects;
    calirect_monocular.rect_num = region->line_nr;
    // The rectangles are in the 1024 x 1024 space, so that is the picture size given here, and not
    // the video's pixel size.
    calirect_monocular.image_width = 1024;
    calirect_monocular.image_height = 1024;
    for (int32_t i = 0; i < region->line_nr; ++i) {
        // Local copies, so that swapping the ends below leaves the caller's staff record as it
        // was.
        zvivs_point_t a = region->lines[i].start, b = region->lines[i].end;
        // Puts the upper end first, since a supplies the top edge and b the bottom edge of the
        // rectangle.
        if (a.y > b.y) {
            const zvivs_point_t t = a;
            a = b;
            b = t;
        }
        // A line has no width, so the rectangle is opened by 5 to each side and kept within 0 to
        // 1023. A line from (3,200) to (3,600) gives (0,200) to (8,600), because 3 - 5 is below 0;
        // at x = 1020 the right edge stops at 1023 instead of 1025. The sums are formed in int and
        // narrowed only after the limit.
        rects[i].ul.x = static_cast<int16_t>(a.x - 5 > 0 ? a.x - 5 : 0);
        rects[i].ul.y = a.y;
        rects[i].lr.x = static_cast<int16_t>(b.x + 5 < 1023 ? b.x + 5 : 1023);
        rects[i].lr.y = b.y;
        ZVIVS_SDK_Printf("\033[1;33mrect(%d):[(%4d,%4d),(%4d,%4d)]\n\033[m", i, rects[i].ul.x,
                         rects[i].ul.y, rects[i].lr.x, rects[i].lr.y);
    }
    const int32_t ret = ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO,
                                              &calirect_monocular);
    if (ret < 0) {
        BALG_REPORT_CALL(
            "ZVIVS_ALG_TBA_Control(handle, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO, "
            "(void*)(&calirect_monocular))",
            ret);
        return ret;
    }
    return 0;
}

// Stricter entry to the function above: checks the record's size and its region count, then wraps
// width and height in a video record.
BALG_TBA_API int32_t ZVIVS_ALG_TBA_Set_calibrate_with_staff(ZVIVS_ALG_TBA_HANDLE handle,
                                                            const zvivs_staff_info_t* staff,
                                                            int32_t width, int32_t height) {
    BALG_CHECK(staff != nullptr, "(staff != NULL)",
               "ZVIVS_ALG_TBA_Set_calibrate_with_staff staff is null");
    // Tested before any other field is read, so that a record laid out with another size is
    // refused and not misread.
    BALG_CHECK(staff->byte_size == sizeof(zvivs_staff_info_t),
               "(staff->byte_size == sizeof(zvivs_staff_info_t))", "staff byte_size is error");
    // A count other than 1 ends the call here, whereas the function called below only logs it and
    // goes on with the first region.
    BALG_CHECK(staff->staff_region_nr == 1, "(staff->staff_region_nr == 1)", "region_nr must bu 1");
    balg_video_info_t video;
    // Only width and height are known here, so the rest of the record, such as the printed rate,
    // stays 0.
    std::memset(&video, 0, sizeof video);
    video.image.width = width;
    video.image.height = height;
    return ZVIVS_ALG_TBA_Test_set_calibrate_rect(handle, staff, &video);
}
