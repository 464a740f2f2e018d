/*
 * Runs a rule module from its description: it sizes and carves one heap supplied by the caller,
 * answers commands, and takes a frame from the input checks to the filled output. The memory query
 * comes first, because create lays the handle, the working records, a second magic word and the
 * optional extra area into a heap of that size. Processing converts the frame's objects into the
 * input record, lets a filter and the module's judge work on that record, then fills the output.
 * The magic words tie a handle to its module; the video command replaces the stored frame rate and
 * picture size.
 */
#include "plugins/ivs/behaviour/rules/balg_rule_frame.h"

#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_check.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/base/base_rule.h"

namespace {

// Adds up what balg_rule_frame_create later carves, with the same capacities and record sizes. A
// block added to one of the two functions has to be added to the other, or the carve no longer
// fits the heap. The result is written at the end, so a failing step leaves *out untouched.
int32_t heapSize(const balg_rule_module_desc_t* d, const tba_param_t* p, size_t* out) {
    size_t size = static_cast<size_t>(d->base_mem_size);
    BALG_CALL(balg_rule_output_calc(nullptr, p->cap_param.max_alarm_num, 1, d->base_info_size,
                                    d->func_size, &size, d->name, 1));
    // A module in image mode (record_size 0) has no input record. Create skips the allocation
    // under the same condition, which leaves the handle's p_rule_input null from the zeroed heap.
    if (d->record_size > 0)
        BALG_CALL(balg_rule_input_calc(nullptr, p->cap_param.max_ot_obj_num, MAX_RECORD_FRAME_NUM,
                                       d->record_size, &size, d->name));
    BALG_CALL(balg_rule_common_calc(nullptr, d->base_info_size, &size, d->name, 1));
    // The 32 bytes on top leave room for create's alignment step before the extra area: an
    // extra_size of 1000 adds 1032 here.
    if (d->extra_size != nullptr) size += 32 + d->extra_size(p);
    *out = size;
    return 0;
}

}  // namespace

int32_t balg_rule_frame_memsize(const balg_rule_module_desc_t* d, sub_lib_param* p_prm) {
    return balg_rule_frame_memsize_as(d, d->name, p_prm);
}

// The caller's memory configuration and engine parameters are checked before either is read. The
// texts are built at run time because they carry reg_name; snprintf cuts a name too long for the
// buffer instead of overrunning it.
int32_t balg_rule_frame_memsize_as(const balg_rule_module_desc_t* d, const char* reg_name,
                                   sub_lib_param* p_prm) {
    char text[96];
    std::snprintf(text, sizeof text, "%s_calc_memsize p_prm->p_mem_cfg is null", reg_name);
    BALG_CHECK(p_prm->p_mem_cfg != nullptr, "(p_prm->p_mem_cfg !=NULL)", text);
    std::snprintf(text, sizeof text, "%s_calc_memsize p_prm->p_tba_param is null", reg_name);
    BALG_CHECK(p_prm->p_tba_param != nullptr, "(p_prm->p_tba_param !=NULL)", text);
    size_t size = 0;
    const int32_t ret = heapSize(d, p_prm->p_tba_param, &size);
    if (ret < 0) {
        std::snprintf(text, sizeof text, "%s_calc_memsize(p_mem_handle)", reg_name);
        BALG_REPORT_CALL(text, ret);
        return ret;
    }
    // This is the size create reads back as the length of the heap, so the capacities in
    // p_tba_param must not grow between the query and create.
    p_prm->p_mem_cfg->heap_size = static_cast<uint32_t>(size);
    return 0;
}

// Carves the heap front to back with p_tmp_buf as the moving end, in the order handle, output
// record, input record, common record, second magic word, extra area. The rule is copied and
// converted once its records exist. *out is set after the last check, so a failing create hands
// over no handle.
int32_t balg_rule_frame_create(const balg_rule_module_desc_t* d, sub_lib_param* param,
                               balg_rule_handle_head_t** out) {
    BALG_CHECK(out != nullptr, "(pHandle != NULL)", "create handle slot is null");
    BALG_CALL_T(check_sub_lib_param(param, d->rule_limit), "check_sub_lib_param(param)");
    // Whatever number of rules rule_limit admits, the frame reads the first one alone.
    zvivs_rule_cfg_t* rule = param->pp_rules[0];
    if (rule->type != d->rule_type) {
        // The module reads its own geometry layout: another rule type would be read as garbage.
        BALG_LOGE("%s rule_type un support zvivs_iaa_func_type_t(%d) :\n", d->name,
                  static_cast<int>(rule->type));
        return BALG_TBA_ERULETYPE;
    }
    const tba_param_t* p_tba_param = param->p_tba_param;
    uint8_t* heap = static_cast<uint8_t*>(param->p_mem_cfg->heap_addr);
    const size_t heap_size = param->p_mem_cfg->heap_size;
    // The zeroing is relied on later: fields the module adds behind the head start as zero, and
    // optional pointers such as p_extra stay null when their part is skipped.
    std::memset(heap, 0, heap_size);
    // The handle sits at the aligned address, which may lie past the start of the heap, so
    // p_sys_mem keeps the raw address.
    auto* h = reinterpret_cast<balg_rule_handle_head_t*>(balg_align_ptr(heap));
    // handle_size is the module's whole handle, not just the common head; with the head's size
    // alone the output record would overlap the module's own fields.
    uint8_t* p_tmp_buf = reinterpret_cast<uint8_t*>(h) + d->handle_size;
    h->magic_num = d->magic;
    h->p_sys_mem = heap;
    h->fps = p_tba_param->basic_param.video_info.rate;  // the engine's frames per second
    h->img_size = balg_tba_image_size(p_tba_param);
    char text[256];
    std::snprintf(text, sizeof text,
                  "balg_rule_output_alloc((void**)&p_rule_handle->p_rule_output, "
                  "p_tba_param->cap_param.max_alarm_num, "
                  "1, %s, %s, &p_tmp_buf, (ivs_char_t*)IMPL_MODULE_NAME)",
                  d->base_info_text, d->func_text);
    BALG_CALL_T(balg_rule_output_alloc(&h->p_rule_output, p_tba_param->cap_param.max_alarm_num, 1,
                                       d->base_info_size, d->func_size, &p_tmp_buf, d->name, 1),
                text);
    if (d->record_size > 0)
        BALG_CALL_T(
            balg_rule_input_alloc(&h->p_rule_input, p_tba_param->cap_param.max_ot_obj_num,
                                  MAX_RECORD_FRAME_NUM, d->record_size, &p_tmp_buf, d->name),
            "balg_rule_input_alloc((void**)&p_rule_handle->p_rule_input, "
            "p_tba_param->cap_param.max_ot_obj_num, "
            "MAX_RECORD_FRAME_NUM, sizeof(rule_record), &p_tmp_buf, "
            "(ivs_char_t*)IMPL_MODULE_NAME)");
    BALG_CALL_T(balg_rule_common_alloc(&h->p_iaa_common, d->base_info_size, &p_tmp_buf, d->name, 1),
                "balg_rule_common_alloc((void**)&p_rule_handle->p_iaa_common, sizeof(base_info), "
                "&p_tmp_buf, "
                "(ivs_char_t*)IMPL_MODULE_NAME, 1)");
    // The copy needs the output record allocated above and must come before the conversion, which
    // reads it. The video command converts from this copy again, without the create parameter.
    BALG_CALL_T(
        base_rule_copy_rule_cfg(h->p_rule_output->rule, rule, 0, nullptr),
        "base_rule_copy_rule_cfg(p_rule_handle->p_rule_output->rule, param->pp_rules[0], 0)");
    // The second magic word lies directly behind the working records, so a write running past the
    // last of them is likely to change it, and the check on the next frame then rejects the
    // handle.
    p_tmp_buf = balg_align_ptr(p_tmp_buf);
    h->p_recheck_magic_num = reinterpret_cast<int32_t*>(p_tmp_buf);
    h->p_recheck_magic_num[0] = d->magic;
    p_tmp_buf += 4;
    if (d->extra_size != nullptr) {
        // The four bytes just taken can leave the pointer unaligned for the module's own types,
        // hence a second alignment before p_extra is set.
        p_tmp_buf = balg_align_ptr(p_tmp_buf);
        h->p_extra = p_tmp_buf;
        p_tmp_buf += d->extra_size(p_tba_param);
    }
    BALG_CALL_T(
        common_funcfg_iaa_alert_convert(h->p_rule_output->rule->function_info_ptr[0],
                                        h->p_rule_output->rule->base_info, h->p_iaa_common, h->fps),
        "common_funcfg_iaa_alert_convert(param->pp_rules[0]->function_info_ptr[0], "
        "param->pp_rules[0]->base_info, p_rule_handle->p_iaa_common, p_rule_handle->fps)");
    // The module's change goes on top of the converted record, so it has to follow every
    // conversion, here and in the video command.
    if (d->after_convert != nullptr) d->after_convert(h->p_iaa_common);
    // p_tmp_buf now marks the end of all that was carved, so this compares the bytes really used
    // with the heap size the query gave.
    BALG_CALL_T(
        mem_buffer_check(p_tmp_buf, heap, d->name, static_cast<int64_t>(heap_size)),
        "mem_buffer_check(p_tmp_buf, p_sys_mem, IMPL_MODULE_NAME,param->p_mem_cfg->heap_size)");
    *out = h;
    return 0;
}

int32_t balg_rule_frame_control(const balg_rule_module_desc_t* d, void* handle, int32_t cmd,
                                void* param) {
    return balg_rule_frame_control_as(d, d->name, handle, cmd, param);
}

// A null param is refused for every command, even for the flush, which does not read it. The
// memory query and the log name work without a handle, so the handle is checked inside the cases
// that use it.
int32_t balg_rule_frame_control_as(const balg_rule_module_desc_t* d, const char* reg_name,
                                   void* handle, int32_t cmd, void* param) {
    char text[96];
    std::snprintf(text, sizeof text, "%s_control is null", reg_name);
    BALG_CHECK(param != nullptr, "(param !=NULL)", text);
    auto* h = static_cast<balg_rule_handle_head_t*>(handle);
    switch (cmd) {
        case ZVIVS_ALG_CMD_MEM:
            return balg_rule_frame_memsize_as(d, reg_name, static_cast<sub_lib_param*>(param));
        case ZVIVS_ALG_CMD_FLUSH:
            BALG_CALL_T(balg_rule_check_handle(h, d->magic), "check_handle(p_rule_handle)");
            // Setting the count to zero drops the tracked objects; the rule, the converted record
            // and the video settings stay as they are.
            h->p_rule_input->rule_obj_nr = 0;
            return 0;
        case ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO: {
            BALG_CALL_T(balg_rule_check_handle(h, d->magic), "check_handle(p_rule_handle)");
            const auto* v = static_cast<const balg_video_info_t*>(param);
            // Rate and size are stored before the conversion below because it takes h->fps. After
            // a change from 25 to 10 frames per second the record is built again with 10, and
            // frames must from then on have the new picture size.
            h->fps = v->rate;  // the engine's record: frames per second
            h->img_size.width = v->image.width;
            h->img_size.height = v->image.height;
            ZVIVS_SDK_Printf("\033[0;32;32m[%30s]rate:%d width:%d height:%d fps:%d ok!\n\033[m",
                             d->name, v->rate, v->image.width, v->image.height, h->fps);
            BALG_CALL_T(
                common_funcfg_iaa_alert_convert(h->p_rule_output->rule->function_info_ptr[0],
                                                h->p_rule_output->rule->base_info, h->p_iaa_common,
                                                h->fps),
                "common_funcfg_iaa_alert_convert(p_rule_handle->p_rule_output->rule->function_info_"
                "ptr[0], "
                "p_rule_handle->p_rule_output->rule->base_info, p_rule_handle->p_iaa_common, "
                "p_rule_handle->fps)");
            // The conversion has just written the common record anew, so the module's change is
            // applied again.
            if (d->after_convert != nullptr) d->after_convert(h->p_iaa_common);
            return 0;
        }
        case ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE:
            BALG_CALL_T(balg_rule_log_register_regname(
                            static_cast<zvivs_alg_debugcmd_reg_t*>(param), d->name),
                        "base_logger_module_name((zvivs_alg_debugcmd_reg_t *)param, (ivs_char_t "
                        "*)IMPL_MODULE_NAME)");
            return 0;
        default:
            BALG_RULE_LOGW(d->name, "[%s]cmd %d not support!\n", d->name, cmd);
            return BALG_TBA_EPARAM;
    }
}

// The tests run from the outside in, each guarding the pointer the next one reads. The first
// failure is logged with its condition and ends the check with BALG_TBA_ECHECK.
int32_t balg_rule_frame_check_input(const balg_rule_module_desc_t* d,
                                    const balg_rule_handle_head_t* h,
                                    const rule_lib_input* p_input) {
    const char* fail = "check_handle_input(p_rule_handle, p_input)";
    const auto check = [&](bool ok, const char* cond, const char* msg) {
        if (ok) return true;
        BALG_LOGE(" %s failed. %s\n", cond, msg);
        BALG_LOGE("%s return error! code:%d\n", fail, BALG_TBA_ECHECK);
        return false;
    };
    if (!check(h != nullptr, "(p_rule_handle !=NULL)", "check_handle_input handle is null"))
        return BALG_TBA_ECHECK;
    if (!check(h->magic_num == d->magic, "(p_rule_handle->magic_num == g_magic_num)",
               "check_handle_input p_rule_handle->magic_num == g_magic_num"))
        return BALG_TBA_ECHECK;
    if (!check(h->p_recheck_magic_num != nullptr && h->p_recheck_magic_num[0] == d->magic,
               "(p_rule_handle->p_recheck_magic_num[0] == g_magic_num)",
               "check_handle_input p_recheck_magic_num[0] == g_magic_num"))
        return BALG_TBA_ECHECK;
    if (!check(p_input != nullptr, "(p_input != NULL)", "check_handle_input input is null"))
        return BALG_TBA_ECHECK;
    if (!check(p_input->p_tba_input != nullptr, "(p_input->p_tba_input != NULL)",
               "check_handle_input p_input->p_tba_input is null"))
        return BALG_TBA_ECHECK;
    const zvivs_pic_v2_t* pic = p_input->p_tba_input->pic_v2;
    // A missing picture is reported as a width mismatch, and the height test below can then read
    // pic without its own null test. A handle set to 1920x1080 refuses a 1280x720 picture until
    // the video command has brought the new size.
    if (!check(pic != nullptr && h->img_size.width == pic->width,
               "(p_rule_handle->img_size.width == p_input->p_tba_input->pic_v2->image_info.width)",
               "check_handle_input img_width != width"))
        return BALG_TBA_ECHECK;
    if (!check(
            h->img_size.height == pic->height,
            "(p_rule_handle->img_size.height == p_input->p_tba_input->pic_v2->image_info.height)",
            "check_handle_input img_height != height"))
        return BALG_TBA_ECHECK;
    return 0;
}

// Nothing is released here: the handle and its records lie in the heap the caller passed to
// create, which remains the caller's to free.
int32_t balg_rule_frame_destroy_as(const balg_rule_module_desc_t* d, const char* destroy_name) {
    std::printf("[%s] function:%s free success ! \n", d->name, destroy_name);
    return 0;
}

int32_t balg_rule_frame_process(const balg_rule_module_desc_t* d, void* handle,
                                rule_lib_input* p_input, rule_lib_output* p_output,
                                const tba_param_t* line_region_param, balg_rule_judge_fn judge) {
    return balg_rule_frame_process_ex(d, handle, p_input, p_output, line_region_param, nullptr,
                                      judge);
}

// Handle and input are checked before the handle is read. The order of the steps matters: the
// judge relies on objects that were converted and filtered in this same frame.
int32_t balg_rule_frame_process_ex(const balg_rule_module_desc_t* d, void* handle,
                                   rule_lib_input* p_input, rule_lib_output* p_output,
                                   const tba_param_t* line_region_param,
                                   balg_rule_prepare_fn prepare, balg_rule_judge_fn judge) {
    BALG_RULE_LOGI(d->name, "---------------------sub_lib_start(%s)----------------------\n",
                   d->name);
    auto* h = static_cast<balg_rule_handle_head_t*>(handle);
    BALG_CALL_T(balg_rule_frame_check_input(d, h, p_input),
                "check_handle_input(p_rule_handle, p_input)");
    BALG_CHECK(
        p_output != nullptr && p_output->result != nullptr && p_output->p_obj_level != nullptr,
        "(p_output != NULL)", "process p_output is null");
    BALG_CALL_T(balg_rule_input_convert(p_input->p_tba_input, h->p_rule_input, h->img_size,
                                        h->p_rule_output->rule->alarm_pos, MAX_RECORD_FRAME_NUM),
                "balg_rule_input_convert(p_input->p_tba_input, p_rule_handle->p_rule_input, "
                "p_rule_handle->img_size, "
                "(zvivs_alarm_cfg_position_t)p_rule_handle->p_rule_output->rule->alarm_position, "
                "MAX_RECORD_FRAME_NUM)");
    // At this point the input record holds the objects as converted, before any was filtered. The
    // step returns nothing, so it cannot stop the frame.
    if (prepare != nullptr) prepare(h, p_input);
    // The parameter chooses the filter: null takes the common one, anything else the line and
    // region one. Either way filter_text, when set, replaces the failure text.
    if (line_region_param != nullptr) {
        BALG_CALL_T(line_region_objects_filter(h->p_rule_input, h->p_iaa_common, h->img_size,
                                               line_region_param),
                    d->filter_text != nullptr
                        ? d->filter_text
                        : "line_region_objects_filter(p_rule_handle->p_rule_input, "
                          "p_rule_handle->p_iaa_common, p_rule_handle->img_size, "
                          "p_rule_handle->p_tba_param)");
    } else {
        BALG_CALL_T(
            common_objects_filter(h->p_rule_input, h->p_iaa_common, h->img_size),
            d->filter_text != nullptr
                ? d->filter_text
                : "common_objects_filter(p_rule_handle->p_rule_input, p_rule_handle->p_iaa_common, "
                  "p_rule_handle->img_size)");
    }
    // The status is kept because it is used twice: a negative one fails the frame, and a positive
    // one may say who fills the output.
    const int32_t judged = judge(h, p_input, p_output);
    BALG_CALL_T(judged, d->run_text != nullptr
                            ? d->run_text
                            : "rule_run(p_rule_handle->p_rule_input, p_rule_handle->p_rule_output, "
                              "p_rule_handle->p_iaa_common)");
    // With 0 the alerts are turned into output here. With BALG_RULE_OUTPUT_FILLED the judge has
    // written p_output itself, and filling it again would overwrite that.
    if (judged != BALG_RULE_OUTPUT_FILLED)
        BALG_CALL_T(
            balg_rule_output_fill(h->p_rule_output, h->p_rule_input, h->img_size, p_output),
            "balg_rule_output_fill(p_rule_handle->p_rule_output, p_rule_handle->p_rule_input, "
            "p_rule_handle->img_size, p_output)");
    BALG_RULE_LOGI(d->name, "----------------------sub_lib_end(%s)-----------------------\n",
                   d->name);
    return 0;
}

// Goes through a typed local head, so *pHandle is written on success alone and keeps its old value
// when create fails.
int32_t balg_rule_frame_create_handle(const balg_rule_module_desc_t* d, void** pHandle,
                                      sub_lib_param* param) {
    BALG_CHECK(pHandle != nullptr, "(pHandle != NULL)", "create handle slot is null");
    balg_rule_handle_head_t* head = nullptr;
    const int32_t ret = balg_rule_frame_create(d, param, &head);
    if (ret < 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%s_create(pHandle, param)", d->name);
        BALG_REPORT_CALL(text, ret);
        return ret;
    }
    *pHandle = head;
    return 0;
}
