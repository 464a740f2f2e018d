// The engine side of the rule-module interface: the container's records, forwarding of commands,
// one frame of every module with the merge of their alerts and the per-object feedback, and
// destruction.
#include <sys/time.h>

#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_id_index.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"

namespace {

// Records get fixed slots instead of their own sizes. The asserts below keep each slot large
// enough, so a record that outgrows its slot stops the build instead of running into its
// neighbour.
constexpr size_t kOperatorSlot = 64;
constexpr size_t kResultSlot = 192;
constexpr size_t kParamSlot = 864;
constexpr size_t kMemCfgSlot = 48;

static_assert(sizeof(BalgTbaOperatorFunc) <= kOperatorSlot, "module record fits its slot");
static_assert(sizeof(zvivs_alg_tba_output_t) <= kResultSlot, "result record fits its slot");
static_assert(sizeof(tba_param_t) <= kParamSlot, "parameter copy fits its slot");
static_assert(sizeof(zvivs_tba_mem_cfg_t) <= kMemCfgSlot, "memory configuration fits its slot");

// A negative count becomes 0. Cast directly to size_t it would turn into a huge number and blow up
// the computed size.
size_t un(int32_t v) {
    return v > 0 ? static_cast<size_t>(v) : 0;
}

// Walks the layout once; with a null block only the size is added.
size_t walk(uint8_t* block, sub_lib_rule** out, int32_t max_sub_lib_num, int32_t max_rule_num,
            int32_t max_ot_obj_num, size_t start) {
    const size_t n = un(max_sub_lib_num);
    // The sizing pass starts from the bytes already counted, the carving pass from 0 on an aligned
    // base. Both go through the same additions, so a new part must advance the offset whether or
    // not there is a block.
    size_t off = balg_align_size(start);
    sub_lib_rule* arr = block ? reinterpret_cast<sub_lib_rule*>(block + off) : nullptr;
    off += n * sizeof(sub_lib_rule);
    for (size_t i = 0; i < n; ++i) {
        off = balg_align_size(off);
        uint8_t* op = block ? block + off : nullptr;
        off += kOperatorSlot;
        uint8_t* in = block ? block + off : nullptr;
        off += sizeof(rule_lib_input);
        uint8_t* outp = block ? block + off : nullptr;
        off += sizeof(rule_lib_output);
        uint8_t* levels = block ? block + off : nullptr;
        // Room for one level entry per tracked object; a module's obj_level_nr has to stay within
        // max_ot_obj_num.
        off += un(max_ot_obj_num) * sizeof(rule_lib_obj_level);
        off = balg_align_size(off);
        uint8_t* result = block ? block + off : nullptr;
        off += kResultSlot;
        uint8_t* param = block ? block + off : nullptr;
        off += sizeof(sub_lib_param);
        uint8_t* pp_rules = block ? block + off : nullptr;
        // Only the table of rule pointers lies here, not the rules themselves.
        off += un(max_rule_num) * sizeof(zvivs_rule_cfg_t*);
        // The table's length depends on max_rule_num, so its end can fall anywhere. With 8-byte
        // pointers and 3 rules it takes 24 bytes, and the next slot moves up to the following
        // boundary.
        off = balg_align_size(off);
        uint8_t* tba_param = block ? block + off : nullptr;
        off += kParamSlot;
        uint8_t* mem_cfg = block ? block + off : nullptr;
        off += kMemCfgSlot;
        if (block) {
            sub_lib_rule& r = arr[i];
            // Only the pointers are set here; the contents of the slots stay as the block had
            // them. The null handle marks a record to which no module instance belongs yet.
            r.p_handle = nullptr;
            r.p_operator = reinterpret_cast<BalgTbaOperatorFunc*>(op);
            r.p_input = reinterpret_cast<rule_lib_input*>(in);
            r.p_output = reinterpret_cast<rule_lib_output*>(outp);
            // Written through p_output into the block, so p_output has to be set first. The same
            // holds for p_param below.
            r.p_output->p_obj_level = reinterpret_cast<rule_lib_obj_level*>(levels);
            r.p_output->result = reinterpret_cast<zvivs_alg_tba_output_t*>(result);
            r.p_param = reinterpret_cast<sub_lib_param*>(param);
            r.p_param->pp_rules = reinterpret_cast<zvivs_rule_cfg_t**>(pp_rules);
            r.p_param->p_tba_param = reinterpret_cast<tba_param_t*>(tba_param);
            r.p_param->p_mem_cfg = reinterpret_cast<zvivs_tba_mem_cfg_t*>(mem_cfg);
        }
    }
    if (out) *out = arr;
    // The end offset includes the start value and is not rounded up; the next user of the block
    // aligns for itself.
    return off;
}

// Wall-clock time in microseconds, used only for the printed costs: 2 s and 500 us give 2000500.
int64_t nowUs() {
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

// The status comes from the alert's first function record alone. An alert without one has status 0
// and so falls into the same group as other alerts of status 0.
uint32_t alertStatus(const zvivs_alert_info_t& a) {
    uint32_t s = 0;
    if (a.function_info_ptr[0] != nullptr)
        base_rule_get_alarm_status(a.function_info_ptr[0], 0, &s);
    return s;
}

// An engine alert from a module alert: the words the merge carries, no extended objects yet.
void copyAlert(zvivs_alert_info_t& dst, const zvivs_alert_info_t& src) {
    // The size word is that of the engine's record, whatever the module wrote in its own.
    dst.word0 = sizeof(zvivs_alert_info_t);
    dst.alarm = src.alarm;
    dst.obj_nr = src.obj_nr;
    // Pointers are copied, not what they point to: the merged alert refers to the module's own
    // object, rule and function records, which must stay in place as long as the output is read.
    dst.obj_info[0] = src.obj_info[0];
    dst.rule = src.rule;
    dst.function_nr = src.function_nr;
    dst.function_info_ptr[0] = src.function_info_ptr[0];
    // These two copies go by byte offset: 176 to 187 here and 200 to 203 below, while 188 to 199
    // are not taken over by them. A change to the layout of zvivs_alert_info_t must be followed
    // here.
    std::memcpy(reinterpret_cast<uint8_t*>(&dst) + 176,
                reinterpret_cast<const uint8_t*>(&src) + 176, 12);
    std::memcpy(reinterpret_cast<uint8_t*>(&dst) + 200,
                reinterpret_cast<const uint8_t*>(&src) + 200, 4);
    // Clears the count left from an earlier frame, so that the one-to-many merge appends from
    // index 0. The destination's obj_info_ext pointer is not touched, as the list it leads to
    // belongs to the engine's alert.
    dst.obj_nr_ext = 0;
}

// Copies the alerts one by one in module order, so earlier modules have precedence when room runs
// out. With room for 3 and modules giving 2, 2 and 1 alerts, the second module loses one and the
// third gets none in.
int32_t mergeOneToOne(sub_rule_handle* p_sub_handle, zvivs_alg_tba_output_t* result,
                      int32_t max_alert_num) {
    BALG_CHECK(max_alert_num > 0, "(max_alert_num > 0)", "max_alert_num <=0 error");
    BALG_CHECK(p_sub_handle != nullptr, "(p_sub_handle != NULL)", "p_sub_handle is null  error");
    BALG_CHECK(result != nullptr, "(result != NULL)", "result is null error");
    int32_t merged = 0;
    for (int32_t i = 0; i < p_sub_handle->sub_lib_num; ++i) {
        const rule_lib_output* p_output = p_sub_handle->p_sub_lib[i].p_output;
        BALG_CHECK(p_output != nullptr, "(p_output != NULL)", "p_output is null  error");
        BALG_CHECK(p_output->result != nullptr, "(p_output->result != NULL)",
                   "p_output->result is null error");
        const zvivs_alg_tba_output_t& mod = *p_output->result;
        // A module without an alert array counts as having no alerts, even if its alert_nr says
        // otherwise.
        for (int32_t k = 0; k < mod.alert_nr && mod.alert_info_ptr != nullptr; ++k) {
            if (merged >= max_alert_num) {
                BALG_LOGI("[balg_tba] alert_nr(%d) >= max_alert_num(%d), stop alert merge\n",
                          merged, max_alert_num);
                // Leaves only this module's loop. Each later module that has alerts comes here on
                // its first one and logs the message again.
                break;
            }
            copyAlert(result->alert_info_ptr[merged++], mod.alert_info_ptr[k]);
        }
    }
    result->alert_nr = merged;
    return 0;
}

// Makes one engine alert per distinct status within a module; equal statuses of two modules stay
// separate. Statuses 1, 4, 1 give two alerts, the first holding the objects of alerts 0 and 2. It
// appends at result->alert_nr, so the caller must have set that to 0.
int32_t mergeOneToMany(sub_rule_handle* p_sub_handle, zvivs_alg_tba_output_t* result,
                       int32_t max_alert_num, int32_t ext_capacity) {
    // No capacity merges nothing here; only the one-to-one mode refuses it.
    BALG_CHECK(p_sub_handle != nullptr, "(p_sub_handle != NULL)", "p_sub_handle is null  error");
    BALG_CHECK(result != nullptr, "(result != NULL)", "result is null error");
    for (int32_t i = 0; i < p_sub_handle->sub_lib_num; ++i) {
        const rule_lib_output* p_output = p_sub_handle->p_sub_lib[i].p_output;
        BALG_CHECK(p_output != nullptr, "(p_output != NULL)", "p_output is null  error");
        BALG_CHECK(p_output->result != nullptr, "(p_output->result != NULL)",
                   "p_output->result is null error");
        const zvivs_alg_tba_output_t& mod = *p_output->result;
        if (mod.alert_info_ptr == nullptr) continue;
        // Distinct statuses in order of first appearance (at most one per alert).
        for (int32_t k = 0; k < mod.alert_nr && result->alert_nr < max_alert_num; ++k) {
            const uint32_t status = alertStatus(mod.alert_info_ptr[k]);
            bool seen = false;
            // Looking back over the earlier alerts replaces a list of seen statuses, so no extra
            // memory is needed. The cost grows with the square of the module's alert count.
            for (int32_t j = 0; j < k && !seen; ++j)
                seen = alertStatus(mod.alert_info_ptr[j]) == status;
            if (seen) continue;
            zvivs_alert_info_t& dst = result->alert_info_ptr[result->alert_nr];
            int32_t first_flag = 1;
            // Starts at k itself, the first alert with this status, which becomes the base of the
            // merged alert.
            for (int32_t j = k; j < mod.alert_nr; ++j) {
                const zvivs_alert_info_t& src = mod.alert_info_ptr[j];
                if (alertStatus(src) != status) continue;
                if (first_flag) {
                    first_flag = 0;
                    copyAlert(dst, src);
                    // The objects go into the extended list only. An obj_nr of 0 tells a reader
                    // such as merge_alert_debug to look there.
                    dst.obj_nr = 0;
                    // every object of the first alert starts the extended list
                    const int32_t n =
                        src.obj_nr < ZVIVS_ALERT_OBJ_MAX ? src.obj_nr : ZVIVS_ALERT_OBJ_MAX;
                    // The first alert is limited only by the list's capacity, not by
                    // max_alert_num.
                    for (int32_t o = 0; o < n && dst.obj_nr_ext < ext_capacity; ++o)
                        dst.obj_info_ext[dst.obj_nr_ext++] = src.obj_info[o];
                } else if (dst.obj_nr_ext < max_alert_num && dst.obj_nr_ext < ext_capacity) {
                    // Later alerts add just their first object. If the first alert brought 2
                    // objects and max_alert_num is 3, one more alert fits and the rest are
                    // dropped.
                    dst.obj_info_ext[dst.obj_nr_ext++] = src.obj_info[0];
                }
            }
            if (first_flag)
                BALG_LOGE(" %s failed. %s\n", "(first_flag == 0)", "something must be wrong");
            // Counted only once the group is complete; until then dst is the first free entry.
            result->alert_nr += 1;
        }
    }
    return 0;
}

void merge_alert_debug(const zvivs_alg_tba_output_t* result) {
    if (!BALG_LEVEL_ABOVE(BALG_TBA_MODULE_NAME, 4)) return;
    BALG_LOGD("[merge_alert] alert_nr:%d\n", result->alert_nr);
    for (int32_t i = 0; i < result->alert_nr; ++i) {
        const zvivs_alert_info_t& a = result->alert_info_ptr[i];
        // Tells the two merge modes apart: one-to-many alerts have obj_nr 0 and are printed from
        // the extended list. The loop below stops at ZVIVS_ALERT_OBJ_MAX for both, so a longer
        // extended list is printed only in part.
        const int32_t n = a.obj_nr >= 1 ? a.obj_nr : a.obj_nr_ext;
        for (int32_t k = 0; k < n && k < ZVIVS_ALERT_OBJ_MAX; ++k) {
            const zvivs_pub_obj_info_t* o = a.obj_nr >= 1 ? a.obj_info[k] : a.obj_info_ext[k];
            if (o == nullptr) continue;
            BALG_LOGD(
                "[merge_alert] id:%d, obj_nr:%d, obj_nr_ext:%d, rect[%d %d %d %d], "
                "alarm_status:%d\n",
                static_cast<int>(o->id), a.obj_nr, a.obj_nr_ext, o->rect[0], o->rect[1], o->rect[2],
                o->rect[3], static_cast<int>(alertStatus(a)));
        }
    }
}

int32_t subrule_process(sub_rule_handle* handle, tba_param_t* p_tba_param,
                        tba_input_store_t* p_tba_input) {
    BALG_CHECK(handle != nullptr, "(p_sub_handle != NULL)", "subrule_process p_sub_handle is null");
    BALG_CHECK(p_tba_input != nullptr, "(p_tba_input != NULL)",
               "subrule_process p_tba_input is null");
    // p_tba_param is used without a check here because balg_tba_subrule_process has already made
    // one.
    balg_debug_param_t* p_debug_param = &p_tba_param->debug_param;
    // Bit 0x2 alone decides: a time_switch of 2 or 3 turns the timing on, 1 or 4 does not.
    const bool timing = (p_debug_param->time_switch & 0x2) && p_debug_param->time_switch != 0;
    const int64_t start = timing ? nowUs() : 0;
    if (handle->sub_lib_num <= 0) return 0;
    BALG_CALL_T(debug_print_sub_lib_rule(handle, p_debug_param->rule_switch),
                "debug_print_sub_lib_rule(p_sub_handle, p_debug_param->rule_switch)");
    BALG_CALL_T(debug_print_sub_lib_memsize(handle, p_debug_param->memsize_switch),
                "debug_print_sub_lib_memsize(p_sub_handle, p_debug_param->memsize_switch)");
    for (int32_t i = 0; i < handle->sub_lib_num; ++i) {
        sub_lib_rule* p_sub_lib = &handle->p_sub_lib[i];
        const int64_t t0 = timing ? nowUs() : 0;
        // Every module gets a pointer to the same input store, not a copy, so whatever one module
        // changed in it the next would see.
        p_sub_lib->p_input->p_tba_input = p_tba_input;
        p_sub_lib->p_input->p_debug_param = p_debug_param;
        BALG_CALL_T(p_sub_lib->p_operator->Process(p_sub_lib->p_handle, p_sub_lib->p_input,
                                                   p_sub_lib->p_output),
                    "p_sub_lib->p_operator->Process(p_sub_lib->p_handle, p_sub_lib->p_input, "
                    "p_sub_lib->p_output)");
        BALG_LOGI("\33[1m\33[40;33m[sub_rule_lib]:%s alert_nr:%d\33[0m\n",
                  p_sub_lib->p_operator->name,
                  p_sub_lib->p_output->result ? p_sub_lib->p_output->result->alert_nr : 0);
        if (timing)
            ZVIVS_SDK_Printf("\33[1;33m\t%s\t: cost = %.3f ms\n\33[m", p_sub_lib->p_operator->name,
                             static_cast<double>(static_cast<float>(nowUs() - t0) / 1000.0f));
    }
    if (timing)
        ZVIVS_SDK_Printf("\33[1;33m\t%s\t: cost = %.3f ms\n\33[m", "inner_sub_total_lib",
                         static_cast<double>(static_cast<float>(nowUs() - start) / 1000.0f));
    return 0;
}

int32_t subrule_merge_output(sub_rule_handle* handle, tba_param_t* p_tba_param,
                             tba_output_store_t* p_tba_output) {
    BALG_CHECK(p_tba_output != nullptr && p_tba_output->result != nullptr, "(p_tba_output != NULL)",
               "subrule_merge_output p_tba_output is null");
    zvivs_alg_tba_output_t* result = p_tba_output->result;
    // Must come before either merge: one-to-many counts up from this value, and a frame without
    // alerts has to report 0.
    result->alert_nr = 0;
    const int32_t real_max = p_tba_param->cap_param.real_max_alarm_num;
    if (p_tba_output->policy_type == 0) {
        BALG_CALL_T(mergeOneToOne(handle, result, real_max),
                    "merge_alert_one_to_one(p_sub_handle, p_tba_output->result, "
                    "p_tba_param->cap_param.real_max_alarm_num)");
    } else {
        // Two limits are passed: real_max_alarm_num for the number of alerts, max_alarm_num for
        // the length of each extended object list.
        BALG_CALL_T(mergeOneToMany(handle, result, real_max, p_tba_param->cap_param.max_alarm_num),
                    "merge_alert_one_to_many(p_sub_handle, p_tba_output->result, "
                    "p_tba_param->cap_param.real_max_alarm_num)");
    }
    merge_alert_debug(result);
    return 0;
}

}  // namespace

// size is both input and output: the records are added to the total already in it.
int32_t sub_lib_rule_calc(void*, int32_t max_sub_lib_num, int32_t max_rule_num,
                          int32_t max_ot_obj_num, size_t* size) {
    *size = walk(nullptr, nullptr, max_sub_lib_num, max_rule_num, max_ot_obj_num, *size);
    return 0;
}

int32_t sub_lib_rule_alloc(sub_lib_rule** out, int32_t max_sub_lib_num, int32_t max_rule_num,
                           int32_t max_ot_obj_num, uint8_t** cursor) {
    // Offsets from the cursor's next 32-byte boundary are 32-byte boundaries themselves.
    uint8_t* base = balg_align_ptr(*cursor);
    // The counts must be those given to sub_lib_rule_calc, otherwise the cursor moves past the
    // space that was reserved.
    const size_t end = walk(base, out, max_sub_lib_num, max_rule_num, max_ot_obj_num, 0);
    *cursor = base + end;
    return 0;
}

// Offers the command to every module. One that has no Control or returns an error is only logged,
// and the result is still 0, so a caller can't learn from it whether a module accepted the
// command.
int32_t balg_tba_subrule_control(sub_rule_handle* p_sub_handle, int32_t cmd, void* prm) {
    BALG_CHECK(p_sub_handle != nullptr && prm != nullptr,
               "((p_sub_handle != NULL) && (prm != NULL))",
               "BALG_SUB_LIB_RULE_Control p_global_handle， or prm is null");
    BALG_LOGI("*********************************************************\n");
    BALG_LOGI("[balg_tba]sub_lib_num:%d\n", p_sub_handle->sub_lib_num);
    for (int32_t i = 0; i < p_sub_handle->sub_lib_num; ++i) {
        const sub_lib_rule& s = p_sub_handle->p_sub_lib[i];
        BALG_LOGI("i(%d), rule_name(%s), sub_method(%p), sub_handle(%p) cmd(%d), prm(%p)\n", i,
                  s.p_operator->name, static_cast<void*>(s.p_operator), s.p_handle, cmd, prm);
    }
    BALG_LOGI("*********************************************************\n");
    for (int32_t i = 0; i < p_sub_handle->sub_lib_num; ++i) {
        const sub_lib_rule& s = p_sub_handle->p_sub_lib[i];
        if (s.p_operator->Control == nullptr || s.p_operator->Control(s.p_handle, cmd, prm) != 0)
            BALG_LOGW(
                "i(%d),rule_name(%s), sub_method(%p), sub_handle(%p) cmd(%d), prm(%p) control un "
                "success\n",
                i, s.p_operator->name, static_cast<void*>(s.p_operator), s.p_handle, cmd, prm);
    }
    return 0;
}

int32_t balg_tba_subrule_process(sub_rule_handle* handle, tba_param_t* p_tba_param,
                                 tba_input_store_t* p_tba_input, tba_output_store_t* p_tba_output) {
    BALG_CHECK(p_tba_param != nullptr, "(p_tba_param != NULL)",
               "balg_tba_subrule_process p_tba_param is null");
    balg_tba_input_pub_boxes(p_tba_input);
    const int32_t ran = subrule_process(handle, p_tba_param, p_tba_input);
    // The converted boxes hold for this frame only, and a zero size marks them invalid. This is
    // done before the result is checked, so it also happens when a module failed.
    if (p_tba_input != nullptr) p_tba_input->pub_rect_w = p_tba_input->pub_rect_h = 0;
    BALG_CALL_T(ran, "subrule_process(handle, p_tba_param, p_tba_input, p_tba_output)");
    BALG_CALL_T(subrule_merge_output(handle, p_tba_param, p_tba_output),
                "subrule_merge_output(handle, p_tba_param, p_tba_input, p_tba_output)");
    for (int32_t i = 0; i < handle->sub_lib_num; ++i) {
        const rule_lib_output* out = handle->p_sub_lib[i].p_output;
        const int32_t n = out->obj_level_nr;
        // Each object takes the first level entry of its identity.
        const BalgIdIndex levels(n, BalgIdIndex::kFirst,
                                 [out](int32_t j) { return out->p_obj_level[j].id; });
        for (int32_t k = 0; k < p_tba_input->tba_obj_nr; ++k) {
            tba_mot_obj& obj = p_tba_input->p_tba_obj[k];
            int32_t j = -1;
            if (levels.ok()) {
                j = levels.find(static_cast<uint32_t>(obj.id));
            } else {
                // Fallback when the index could not be used: a plain scan that stops at the first
                // match and so picks the same entry as the index.
                for (int32_t q = 0; q < n && j < 0; ++q)
                    if (out->p_obj_level[q].id == obj.id) j = q;
            }
            if (j < 0) continue;
            const rule_lib_obj_level& e = out->p_obj_level[j];
            // Values are only ever raised here, so the highest one wins whatever the module order:
            // an object at 1 that gets 3 and then 2 ends at 3. An object without an entry keeps
            // its values.
            if (e.level > obj.attr_info.rm_priority) obj.attr_info.rm_priority = e.level;
            if (e.level2 > obj.attr_info.geometry_motion_state)
                obj.attr_info.geometry_motion_state = e.level2;
        }
    }
    return 0;
}

// Ends the module instances first and releases the memory last. With a free_flag other than 1 the
// memory stays with the caller. The module count is not cleared here.
int32_t balg_tba_subrule_destroy(sub_rule_handle* p_sub_handle, int32_t free_flag) {
    BALG_CHECK(p_sub_handle != nullptr, "(p_sub_handle != NULL)",
               "balg_tba_subrule_destroy p_sub_handle");
    for (int32_t i = 0; i < p_sub_handle->sub_lib_num; ++i) {
        sub_lib_rule& s = p_sub_handle->p_sub_lib[i];
        if (s.p_operator->Destroy != nullptr)
            BALG_CALL_T(s.p_operator->Destroy(s.p_handle), "p_operator_func->Destroy(p_handle)");
    }
    if (free_flag == 1 && p_sub_handle->p_sys_mem != nullptr && p_sub_handle->hMem != nullptr)
        BALG_CALL_T(mem_free(p_sub_handle->hMem, p_sub_handle->p_sys_mem),
                    "mem_free(p_sub_handle->hMem, p_sub_handle->p_sys_mem)");
    return 0;
}

// Only forgets the modules: nothing is destroyed or released. With a count of 0 the loops for
// commands, frames and destruction do nothing.
int32_t balg_tba_subrule_reset(sub_rule_handle* p_sub_handle) {
    if (p_sub_handle != nullptr) p_sub_handle->sub_lib_num = 0;
    return 0;
}

int32_t find_lib_index_by_func_ptr(const balg_lib_rule_t* lib_rules, int32_t lib_rule_nr,
                                   const void* func_ptr) {
    if (lib_rules == nullptr || func_ptr == nullptr || lib_rule_nr <= 0) return -1;
    const uint32_t func_type = BALG_TBA_STRUCT_TYPE(func_ptr);
    uint32_t alarm_states = 0;
    BALG_CALL_T(base_rule_get_alarm_status(func_ptr, func_type, &alarm_states),
                "base_rule_get_alarm_status(func_ptr, func_type, alarm_states)");
    // Both sides are mapped before the comparison, so the rioter type and 0x10007 match each other
    // whichever of them the rule or the table uses.
    const auto sameType = [](uint32_t a, uint32_t b) {
        const auto norm = [](uint32_t t) {
            return t == ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION ? 0x10007u : t;
        };
        return norm(a) == norm(b);
    };
    for (int32_t i = 0; i < lib_rule_nr; ++i) {
        const balg_lib_rule_t& e = lib_rules[i];
        if (!sameType(static_cast<uint32_t>(e.iaa_func_type), func_type)) continue;
        // An entry must cover all of the rule's states. States 0x5 match an entry with 0x7 but not
        // one with 0x4, and the first match wins, so table order matters. A rule with no states
        // takes the first entry of its type.
        if ((alarm_states & e.alarm_states) == alarm_states) return i;
    }
    // States are not split over entries: 0x5 against one entry with 0x1 and another with 0x4 ends
    // here.
    return -1;
}
