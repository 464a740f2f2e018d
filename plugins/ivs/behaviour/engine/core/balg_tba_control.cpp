// The engine's control handlers: what each command's record holds, what the handler checks and
// what it changes.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_calibrate.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_third.h"

#ifndef KV_BALG_TBA_GIT_BRANCH
// Fallbacks for builds that pass no branch, commit or build command. They are string literals
// because control_get_version prints them with %s.
#define KV_BALG_TBA_GIT_BRANCH "unknown"
#endif
#ifndef KV_BALG_TBA_GIT_COMMIT
#define KV_BALG_TBA_GIT_COMMIT "unknown"
#endif
#ifndef KV_BALG_TBA_BUILD_CMD
#define KV_BALG_TBA_BUILD_CMD "cmake"
#endif

namespace {

// Turns the opaque handle of the public interface back into the engine's record. Nothing is
// checked here and null comes out as null, so a handler has to test the handle before its first
// dereference.
tba_handle* H(void* handle) {
    return static_cast<tba_handle*>(handle);
}

// Console listing for control_filter_calibrate_rect. A null array or a count of zero or less still
// prints the head and foot lines, but no rows.
void printObjects(const char* head, const zvivs_pub_obj_info_t* objs, int32_t n,
                  const char* colour) {
    // The colour sequence is opened here and stays in force for the rows, until the foot line ends
    // it with the reset code.
    ZVIVS_SDK_Printf("%s--------------------------%10s::obj_nr(%d)-----------------------\n",
                     colour, head, n);
    for (int32_t i = 0; i < n && objs != nullptr; ++i)
        std::printf("index:%3d/%3d, id:%6d, type:%2d, state=%d, rect[%4d, %4d, %4d, %4d]\n", i, n,
                    static_cast<int>(objs[i].id), objs[i].type, objs[i].state, objs[i].rect[0],
                    objs[i].rect[1], objs[i].rect[2], objs[i].rect[3]);
    ZVIVS_SDK_Printf(
        "------------------------------------------------------------------------\n\033[m");
}

}  // namespace

// Reports sizes through a record the caller supplies. Both levels, the outer record and its
// mem_cfg, must exist beforehand because nothing is allocated here. No handle is needed, so the
// query can come before an engine is created.
int32_t control_calc_memsize(zvivs_alg_mem_t* p_mem_handle) {
    BALG_CHECK(p_mem_handle != nullptr, "(p_mem_handle !=NULL)",
               "control_calc_memsize p_mem_handle is null");
    zvivs_tba_mem_cfg_t* p_mem_info = p_mem_handle->mem_cfg;
    BALG_CHECK(p_mem_info != nullptr, "(p_mem_info != NULL)",
               "control_calc_memsize p_mem_info is null");
    p_mem_info->heap_size = 64;
    p_mem_info->byte_size = sizeof(zvivs_tba_mem_cfg_t);
    return 0;
}

// Hands out a pointer to a text that is built once per process. Callers share that one buffer, so
// they must neither free nor change it, and the pointer stays valid for as long as the library is
// loaded.
int32_t control_get_version(zvivs_alg_version_s* alg_version) {
    BALG_CHECK(alg_version != nullptr, "(alg_version != NULL)",
               "control_get_version alg_version is null");
    static char version[1024];
    static std::once_flag once;
    // call_once keeps two threads that ask at the same time from formatting into the buffer
    // together. Later calls skip the formatting and reuse the text, which starts with
    // "balg_tba-2.12.0-" and the date and time this source was compiled. snprintf cuts the text at
    // 1023 characters plus the terminator.
    std::call_once(once, [] {
        std::snprintf(version, sizeof version,
                      "%s-%d.%d.%d-%s %s\n[git-branch]:%s\n[commit-id]:%s\n[build-cmd]:%s",
                      "balg_tba", 2, 12, 0, __DATE__, __TIME__, KV_BALG_TBA_GIT_BRANCH,
                      KV_BALG_TBA_GIT_COMMIT, KV_BALG_TBA_BUILD_CMD);
    });
    alg_version->version = version;
    ZVIVS_SDK_Printf(
        "\033[1;33m---------------------------------------------\n[version]:%s\n"
        "---------------------------------------------\n\033[m",
        version);
    return 0;
}

// Drops what has accumulated from the frames so far: the current objects, the stored output, the
// heat map and whatever the rule modules clear on the flush command. The handler itself changes
// neither the rule store nor the parameters, so the engine needs no new set-up afterwards.
int32_t control_flush(void* handle) {
    BALG_CHECK(handle != nullptr, "(handle != NULL)", "control_flush  handle is null");
    tba_handle* h = H(handle);
    ZVIVS_SDK_Printf("\033[0;32;32m[balg_tba] clear flush success!\n\033[m");
    // Setting the count to zero is enough to empty the input. The object array stays allocated,
    // and readers such as control_get_object_in_region loop up to this count and then find
    // nothing.
    h->p_tba_input->tba_obj_nr = 0;
    // The two limits come from the capability parameters, since the clearing function is given no
    // array sizes other than these.
    BALG_CALL_T(balg_tba_output_clear(h->p_tba_output, h->p_tba_param->cap_param.max_ot_obj_num,
                                      h->p_tba_param->cap_param.max_alarm_num),
                "balg_tba_output_clear(p_tba_handle->p_tba_output, "
                "p_tba_handle->p_tba_param->cap_param.max_ot_obj_num, "
                "p_tba_handle->p_tba_param->cap_param.max_alarm_num)");
    // Clears 288 * 352 = 101376 bytes, so the map's block must never be smaller than
    // BALG_TBA_HEAT_MAP_BYTES.
    std::memset(h->p_heat_map, 0, BALG_TBA_HEAT_MAP_BYTES);
    // The flush command goes to the modules with a zeroed 128-byte buffer as its argument, so a
    // module that reads the argument finds defined bytes.
    uint8_t flush[128] = {0};
    BALG_CALL_T(
        balg_tba_subrule_control(h->p_sub_handle, ZVIVS_ALG_CMD_FLUSH, flush),
        "balg_tba_subrule_control(p_tba_handle->p_sub_handle, ZVIVS_ALG_CMD_FLUSH, (void*)&flush)");
    return 0;
}

// Puts balg_rule_callback on the host's debug console under the module's name. No engine handle is
// involved, so the console commands belong to the process and not to one engine.
int32_t control_regfunc(zvivs_alg_debugcmd_reg_t* debug_reg) {
    BALG_CHECK(debug_reg != nullptr, "(debug_reg !=NULL )",
               "zvivs_balg_rule_regfunc debug_reg is null");
    // cbFunc is the host's own function, so a record that lacks it is turned down before the
    // registration.
    BALG_CHECK(debug_reg->cbFunc != nullptr, "(debug_reg->cbFunc != NULL)",
               "zvivs_balg_rule_regfunc cbFunc is null");
    return balg_console_register(debug_reg, BALG_TBA_MODULE_NAME, balg_rule_callback);
}

// Stores the alert policy in the output store, where it stays until the next call that changes it.
int32_t control_set_alert_policy(void* handle, const zvivs_alert_result_policy_t* p_policy) {
    BALG_CHECK(handle != nullptr, "(handle != NULL)", "control_set_alert_policy handle is null");
    BALG_CHECK(p_policy != nullptr, "(p_policy != NULL)",
               "control_set_alert_policy p_policy is null");
    // Only records of kind 44 change anything. With another kind the handler still returns 0, so
    // the return value does not tell a caller whether the policy was taken over.
    if (p_policy->kind == 44) {
        H(handle)->p_tba_output->policy_type = p_policy->policy_type;
        ZVIVS_SDK_Printf("\033[1;33m[balg_tba] set alert type success policy_type:%d\n\033[m",
                         p_policy->policy_type);
    }
    return 0;
}

// Accepts the command and does nothing: neither argument is read, and the result is 0 whatever is
// passed.
int32_t control_update_track_info(void*, const zvivs_alg_set_single_target_track_t*) {
    return 0;
}

// Copies the callback and its user pointer into the engine's own record, so the caller's record
// may go away after the call. What user points to is not copied and must live as long as the
// callback can be called.
int32_t control_reg_trans_data_callback(void* handle, const zvivs_trans_data_cb_t* p_param_info) {
    BALG_CHECK(handle != nullptr, "(p_tba_handle != NULL)",
               "control_reg_trans_data_callback handle is null");
    BALG_CHECK(p_param_info != nullptr, "(p_param_info != NULL)",
               "control_reg_trans_data_callback p_param_info is null");
    zvivs_trans_data_cb_t* cb = H(handle)->p_trans_data_cb;
    cb->cb = p_param_info->cb;
    cb->user = p_param_info->user;
    BALG_LOGW("[balg_tba]control_reg_trans_data_callback success! get cb:%p, %p\n", cb->user,
              cb->cb);
    return 0;
}

// Switches one optional function on or off, chosen by solution_function_type. An illegal or
// unsupported type is only logged and still gives 0, so a caller has to read the log to notice it.
int32_t control_solution_function_config(void* handle, const zvivs_solution_function_config_t* p) {
    BALG_CHECK(handle != nullptr, "(handle != NULL)", "control_set_alert_policy handle is null");
    BALG_CHECK(p != nullptr, "(p_solu_config != NULL)",
               "control_set_alert_policy p_policy is null");
    tba_handle* h = H(handle);
    // A bit mask of the third-party functions this engine was set up with. For example, 0x12 has
    // bit 0x2, tested for type 1, and also bit 0x10, which is part of the 0x110 tested for type 4.
    const int32_t capability = h->p_tba_param->function_param.third_module;
    switch (p->solution_function_type) {
        case 0:
            BALG_LOGE("[balg_tba] config_solution_function solution_function_type(%d) is illegal\n",
                      0);
            return 0;
        case 1:
            if (p->enable != 0) {
                // The switch value runs opposite to enable: a nonzero enable writes 0, and enable
                // 0 writes 1 in the other branch.
                balg_tba_third_set_switch(h->p_3rd_handle, BALG_3RD_SWITCH_SMD_ATTR, 0);
                if (capability & 0x2)
                    BALG_LOGW("[balg_tba] solution_function_type SMD ATTR enable!\n");
                else
                    BALG_LOGE(
                        "[balg_tba] zvivs_solution_function_config_t enable smd attr is not "
                        "allowed beyond alg "
                        "capability\n");
            } else {
                balg_tba_third_set_switch(h->p_3rd_handle, BALG_3RD_SWITCH_SMD_ATTR, 1);
                BALG_LOGW("[balg_tba] solution_function_type SMD ATTR disabled!\n");
            }
            return 0;
        case 2:
        // Types 2 and 3 are acknowledged in the log only; no engine state changes.
        case 3:
            BALG_LOGW(
                "[balg_tba] config_solution_function solution_function_type(%d) enable(%d) control "
                "success!\n",
                p->solution_function_type, p->enable);
            return 0;
        case 4:
            // This type reads enable the other way round from type 1: the value 1 is handed on as
            // 1 and logged as disabled, while any other value writes 0 and takes the enable
            // branch.
            if (p->enable == 1) {
                balg_tba_third_set_switch(h->p_3rd_handle, BALG_3RD_SWITCH_DB_COMPARE, 1);
                BALG_LOGW("[balg_tba] solution_function_type DB COMPARE disabled!\n");
            } else {
                balg_tba_third_set_switch(h->p_3rd_handle, BALG_3RD_SWITCH_DB_COMPARE, 0);
                if ((capability & 0x110) == 0)
                    BALG_LOGE(
                        "[balg_tba] zvivs_solution_function_config_t enable db compare is not "
                        "allowed beyond alg "
                        "capability\n");
                else
                    BALG_LOGW("[balg_tba] solution_function_type DB COMPARE enable!\n");
            }
            return 0;
        // Two fields work together here: scan_enable follows each request, while
        // scan_create_enable remembers that the PTZ data has already been obtained.
        case 5:
            h->p_tba_param->function_param.scan_enable = p->enable;
            BALG_LOGW("[balg_tba] solution_function_type SCAN MODE enable:%d\n", p->enable);
            if (p->enable != 0) {
                BALG_LOGW("[balg_tba] solution_function_type SCAN MODE enable\n");
                // Going on, off and on again allocates once: the first "on" sets
                // scan_create_enable to 1, "off" leaves it alone, and the second "on" skips the
                // allocation. Without this test each "on" would allocate again into the same slot.
                if (h->p_tba_param->function_param.scan_create_enable == 0) {
                    BALG_CALL_T(balg_tba_ptzinfo_calloccpu(&h->p_tba_ptzinfo),
                                "balg_tba_ptzinfo_calloccpu((void**)&p_tba_handle->p_tba_ptzinfo)");
                    // Set after the allocation call, so that the flag stands for data that is
                    // really there.
                    h->p_tba_param->function_param.scan_create_enable = 1;
                }
            } else {
                BALG_LOGW("[balg_tba] solution_function_type SCAN MODE disabled\n");
            }
            return 0;
        default:
            BALG_LOGE(
                "[balg_tba] config_solution_function solution_function_type(%d) is unsupported!\n",
                p->solution_function_type);
            return 0;
    }
}

// Replaces the whole rule set. The host's rules are first turned into the engine's own copies,
// then the old modules are destroyed and new ones are created from those copies. State held inside
// the old modules does not carry over.
int32_t control_update_rule(void* handle, const zvivs_alg_tba_rule_config_t* p_rule_config) {
    BALG_CHECK(p_rule_config != nullptr && handle != nullptr,
               "((p_rule_config != NULL) && (handle != NULL))",
               "control_update_rule p_rule_config or handle is null");
    tba_handle* h = H(handle);
    // Comes before the teardown because the new modules are built from the rule store and not from
    // the caller's record.
    BALG_CALL_T(
        balg_tba_rule_preprocess(h->p_tba_rule, p_rule_config, h->p_tba_config, h->p_tba_param),
        "balg_tba_rule_preprocess(p_tba_handle->p_tba_rule, p_rule_config, "
        "p_tba_handle->p_tba_config, "
        "p_tba_handle->p_tba_param)");
    // The flag 0 goes with keeping the container itself: the very next statements write to
    // p_sub_handle and create new modules in it.
    BALG_CALL_T(balg_tba_subrule_destroy(h->p_sub_handle, 0),
                "balg_tba_subrule_destroy(p_tba_handle->p_sub_handle, 0)");
    // The container must count as empty before creation starts, otherwise entries of destroyed
    // modules would still be counted.
    h->p_sub_handle->sub_lib_num = 0;
    const int32_t ret =
        balg_tba_subrule_create(h->p_sub_handle, h->p_tba_config, h->p_tba_param, h->p_tba_rule);
    // Handled by hand and not with BALG_CALL_T because a failure needs an extra step before
    // returning.
    if (ret != 0) {
        BALG_REPORT_CALL(
            "balg_tba_subrule_create(p_tba_handle->p_sub_handle, p_tba_handle->p_tba_config, "
            "p_tba_handle->p_tba_param, p_tba_handle->p_tba_rule)",
            ret);
        // A failed creation can stop part-way, so the container is reset and the engine is not
        // left with half a set of modules.
        balg_tba_subrule_reset(h->p_sub_handle);
        // The detailed code goes only into the report; the caller gets BALG_TBA_EPARAM whatever
        // the creation returned.
        return BALG_TBA_EPARAM;
    }
    return 0;
}

// Takes over a new picture size or frame rate and passes it on to the rule modules and the
// calibration. It serves two kinds of caller: the host with its own record, and the engine with a
// pointer to the record it already stores.
int32_t control_update_video(void* handle, const balg_video_info_t* video_info) {
    BALG_CHECK(video_info != nullptr && handle != nullptr,
               "((video_info != NULL) && (handle != NULL))",
               "control_update_video video_info or handle is null");
    // A rate or width of zero is turned down before anything is stored, so the previous video
    // information stays in force.
    BALG_CHECK(video_info->rate != 0, "(video_info->rate != 0)",
               "control_update_video video_info->rate ==0");
    BALG_CHECK(video_info->image.width != 0,
               "(video_info->image.width*video_info->image.width != 0)",
               "control_update_video width*height ==0");
    tba_handle* h = H(handle);
    balg_video_info_t* p_video_info = &h->p_tba_param->basic_param.video_info;
    // A caller's record brings the camera's rate; the engine's own record (a picture size that
    // changed) holds it in frames per second already.
    const bool fromCaller = p_video_info != video_info;
    // Skipped when source and destination are the same record, as memcpy must not be given
    // overlapping memory.
    if (fromCaller) std::memcpy(p_video_info, video_info, sizeof *p_video_info);
    ZVIVS_SDK_Printf(
        "\033[0;32;32m[balg_tba] update video info success width:%d, height:%d, rate:%d\n\n\033[m",
        video_info->image.width, video_info->image.height, video_info->rate);
    // Must run once per host record. Converting the stored rate again each time the engine reports
    // a new picture size would treat frames per second as a camera rate.
    if (fromCaller) p_video_info->rate = balg_tba_fps(p_video_info->rate);
    // Both receivers get the stored record, not the caller's, because only the stored one holds
    // the converted rate.
    BALG_CALL_T(
        balg_tba_subrule_control(h->p_sub_handle, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, p_video_info),
        "balg_tba_subrule_control(p_tba_handle->p_sub_handle, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, "
        "(void "
        "*)p_video_info)");
    BALG_CALL_T(BALG_TBA_CALIBRATE_Control(h->p_calibra_handle, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO,
                                           p_video_info),
                "BALG_TBA_CALIBRATE_Control(p_tba_handle->p_calibra_handle, "
                "ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO, (void "
                "*)p_video_info)");
    return 0;
}

// Passes the request to balg_tba_heatmap along with the current objects, the accumulated map and
// the picture size.
int32_t control_get_heatmaps(void* handle, zvivs_alg_tba_heat_map_s* pmaps) {
    BALG_CHECK(handle != nullptr, "(handle != NULL)", "control_get_heatmaps handle is null");
    tba_handle* h = H(handle);
    BALG_CALL_T(
        balg_tba_heatmap(pmaps, h->p_tba_input, h->p_heat_map, balg_tba_image_size(h->p_tba_param)),
        "balg_tba_heatmap(pmaps, p_tba_handle->p_tba_input, p_tba_handle->p_heat_map, "
        "p_tba_handle->p_tba_param->basic_param.get_image_size())");
    return 0;
}

// Lists the objects of the latest input whose centre lies inside the caller's polygon. The caller
// supplies the output array and its capacity in max_obj_num; obj_nr is written at the end, so it
// is not updated when a check fails.
int32_t control_get_object_in_region(void* handle,
                                     zvivs_iaa_obj_info_in_region_s* p_obj_in_region) {
    BALG_CHECK(handle != nullptr, "(handle != NULL)",
               "control_get_object_in_region handle is null");
    BALG_CHECK(p_obj_in_region != nullptr, "(p_obj_in_region != NULL)",
               "control_get_object_in_region p_obj_in_region is null");
    BALG_CHECK(p_obj_in_region->max_obj_num > 0, "(p_obj_in_region->max_obj_num > 0)",
               "control_get_object_in_region max_obj_num <= 0");
    BALG_CHECK(p_obj_in_region->obj != nullptr, "(p_obj_in_region->obj != NULL)",
               "control_get_object_in_region obj array is null");
    tba_handle* h = H(handle);
    const tba_input_store_t* p_tba_input = h->p_tba_input;
    BALG_CHECK(p_tba_input != nullptr, "(p_tba_input != NULL)",
               "control_get_object_in_region p_tba_handle->p_tba_input is null");
    BALG_CHECK(p_tba_input->p_tba_obj != nullptr, "(p_tba_input->p_tba_obj != NULL)",
               "control_get_object_in_region p_tba_handle->p_tba_input->p_obj_info is null");
    // The record holds at most 31 points.
    int32_t n = p_obj_in_region->point_num;
    // Keeps the polygon test inside the points array: a point_num of 40 is used as 31, and the
    // remaining points are ignored.
    if (n > 31) n = 31;
    const balg_image_size_t img = balg_tba_image_size(h->p_tba_param);
    int32_t written = 0;
    // Stops when the caller's array is full. With max_obj_num 2 and five matching objects, the
    // first two in input order are returned and obj_nr is 2.
    for (int32_t i = 0; i < p_tba_input->tba_obj_nr && written < p_obj_in_region->max_obj_num;
         ++i) {
        const tba_mot_obj& o = p_tba_input->p_tba_obj[i];
        // Only objects with state 2 and type 2 are reported; the cheap test comes before the
        // conversion and the polygon test.
        if (o.base_info.state != 2 || o.base_info.obj_type != 2) continue;
        zvivs_rect_t r{};
        // The box is converted first because the centre has to be in the same public coordinates
        // as the caller's points. An object whose box cannot be converted is left out, and the
        // search goes on.
        if (convert_image_rect_to_pub(&o.base_info.rect, img.width, img.height, &r) != 0) continue;
        // Integer centre of the box: corners (100, 200) and (301, 400) give (200, 300), as 401 / 2
        // drops the half.
        const int32_t cx = (r.ul.x + r.lr.x) / 2, cy = (r.ul.y + r.lr.y) / 2;
        if (!math_point_in_polygon(cx, cy, p_obj_in_region->points, n)) continue;
        // written moves on only for accepted objects, so the output has no gaps where others were
        // skipped.
        convert_base_to_pub_obj_info(&p_obj_in_region->obj[written++], &o, &img);
    }
    p_obj_in_region->obj_nr = written;
    BALG_LOGW("[balg_tba]get_object_in_region_info obj_nr:%d \n", written);
    return 0;
}

// Derives the answer from the trajectory length the engine was set up with: a max_ot_traj_len of 1
// or more gives 3, and 0 gives 0.
int32_t control_get_mot_output_policy(void* handle, zvivs_alg_tba_mot_output_policy_e* prm) {
    BALG_CHECK(prm != nullptr, "(prm != NULL)", "control_get_mot_output_policy prm is null");
    *prm = H(handle)->p_tba_param->cap_param.max_ot_traj_len >= 1 ? 3 : 0;
    return 0;
}

// Stores the base map in the engine's parameters and then informs the rule modules.
int32_t control_update_base_map(void* handle, const zvivs_alg_tba_base_map_t* p_base_map) {
    BALG_CHECK(p_base_map != nullptr && handle != nullptr,
               "((p_base_map != NULL) && (handle != NULL))",
               "control_update_base_map bg_img or handle is null");
    tba_handle* h = H(handle);
    zvivs_alg_tba_base_map_t* _p_base_map = &h->p_tba_param->base_map;
    // A plain byte copy into the engine's record. The modules are then given the address of this
    // copy, which still exists after the caller's record is gone.
    std::memcpy(_p_base_map, p_base_map, sizeof *_p_base_map);
    std::printf("control_update_base_map success!!!\n");
    BALG_CALL_T(
        balg_tba_subrule_control(h->p_sub_handle, ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP, _p_base_map),
        "balg_tba_subrule_control(p_tba_handle->p_sub_handle, ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP, "
        "(void "
        "*)_p_base_map)");
    return 0;
}

// Replaces the extension data of the rules already loaded, without destroying or creating a module
// as control_update_rule does.
int32_t control_update_db(void* handle, const zvivs_rule_func_ext_info_t* func_ext) {
    BALG_CHECK(handle != nullptr, "(p_tba_handle != NULL)", "control_update_db handle is null");
    tba_handle* h = H(handle);
    BALG_CHECK(h->p_tba_rule != nullptr, "(p_tba_handle->p_tba_rule != NULL)",
               "control_update_db p_tba_handle->p_tba_rule is null");
    BALG_CHECK(func_ext != nullptr, "(func_ext != NULL)", "control_update_db func_ext is null");
    tba_rule_store_t* p_tba_rule = h->p_tba_rule;
    // Either bit of 0x110 is enough: a third_module of 0x10 or 0x100 passes, 0x2 does not. The
    // copy area must exist too. A refusal is logged and returns 0, so the result alone does not
    // show that the data was taken.
    if ((h->p_tba_param->function_param.third_module & 0x110) == 0 ||
        p_tba_rule->func_ext_bak == nullptr) {
        BALG_LOGE("[balg_tba]control_update_db failed! Not allowed beyond alg capability\n");
        return 0;
    }
    // The data is copied into the store first and the rules are then updated from that copy, so
    // the update does not work from the caller's record.
    BALG_CALL_T(base_rule_copy_func_ext(p_tba_rule->func_ext_bak, func_ext),
                "base_rule_copy_func_ext(p_tba_rule->func_ext_bak, func_ext)");
    BALG_CALL_T(
        base_rule_update_func_ext(p_tba_rule->rules, p_tba_rule->num, p_tba_rule->func_ext_bak),
        "base_rule_update_func_ext(p_tba_rule->rules, p_tba_rule->num, func_ext)");
    BALG_CALL_T(base_rule_print_rules(p_tba_rule->rules, p_tba_rule->num),
                "base_rule_print_rules(p_tba_rule->rules, p_tba_rule->num)");
    // Marks the stored copy as usable. It is set last, after the copy and the update of the rules.
    p_tba_rule->func_ext_valid = 1;
    BALG_LOGW("[balg_tba]control_update_db success! func_ext->db_num:%d\n",
              p_tba_rule->func_ext_bak->db_num);
    return 0;
}

// Filters the caller's objects for calibration, with input and output arrays both in the caller's
// record. The handle is only tested for null; the engine's state is neither read nor changed.
int32_t control_filter_calibrate_rect(void* handle,
                                      zvivs_filter_calirect_monocular_algorithm_info_t* p) {
    BALG_CHECK(handle != nullptr, "(p_tba_handle != NULL)",
               "control_filter_calibrate_rect handle is null");
    BALG_CHECK(p != nullptr, "(p_calirect_info != NULL)", "control_filter_calirect_info is null");
    BALG_CHECK(p->in_obj_nr > 0, "(p_calirect_info->in_obj_nr > 0)",
               "input object count must be > 0");
    BALG_CHECK(p->in_obj != nullptr, "(p_calirect_info->in_obj != NULL)",
               "input objects array is null");
    BALG_CHECK(p->out_obj != nullptr, "(p_calirect_info->out_obj != NULL)",
               "output objects array is null");
    printObjects("FilterInObj", p->in_obj, p->in_obj_nr, "\033[1;33m");
    const int32_t ret = filter_calirect_select_objs(p);
    // A failure is passed on unchanged, and the output list is not printed because its count and
    // contents may not have been filled in.
    if (ret != 0) return ret;
    printObjects("FilterOutObj", p->out_obj, p->out_obj_nr, "\033[1;31m");
    return 0;
}
