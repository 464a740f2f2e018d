// Left and taken objects "iaa_alert_object" (object-surveillance rules, function type 0x10003 with
// the left, taken or preserved state): it judges the picture, not the tracked objects, through the
// image sub-algorithm, which it creates in its own heap (5 MiB of it) and whose per-rule reports
// it turns into alerts (2048 left, 4096 taken). At most four rules share one instance.
#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_check.h"
#include "plugins/ivs/behaviour/engine/base/base_filter.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/rules/balg_rule_common.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/behaviour/rules/balg_rule_toa.h"

namespace {

// Runs one object-surveillance module around the ZVIVS_TOA image sub-algorithm. ZVIVS_ALG_CMD_MEM
// yields the heap size, impl_create carves that heap and fills the sub-algorithm's parameters from
// the accepted rules, and impl_process then feeds one picture per call and turns the reports into
// alerts. Accepted rules are packed into slots, and the same slot number indexes the arrays in
// prm, p_impl_output->rule and p_toa_output, which is how convertOutput finds the rule behind a
// report. The sizing, the heap check and the carving share layout, so a new block has to be added
// there.
#define IMPL_MODULE_NAME "iaa_alert_object"
// Stamped twice, in the handle and in the last word carved from the heap. impl_process refuses to
// run when either copy differs, so a write that runs past the arrays into the last word is
// noticed.
constexpr uint32_t g_magic_num = 16;
// The status bits handled here, 2048, 4096 and 8192 in decimal. The same mask decides which rules
// are accepted and which reports become alerts.
constexpr uint32_t kObjectStates = 0x0800u | 0x1000u | 0x2000u;

// Sits at the first 32-byte boundary of the heap. The output record and the arrays its pointers
// name lie behind it in the same heap, so none of them is released on its own.
typedef struct {
    uint32_t magic_num;
    // Start of the heap as handed over, which can lie up to 31 bytes before the handle itself.
    void* p_sys_mem;
    rule_output_t* p_impl_output;
    balg_toa_handle_t* p_toa_handle;
    int32_t max_support_alert_num;
    // Number of accepted rules and, while impl_create runs, the next free slot. It can be smaller
    // than rule_nr, because rules of other kinds are skipped.
    int32_t now_rule_num;
    toa_create_prm prm;
    toa_input* p_toa_input;
    // One entry per rule slot, each pointing at its own rects, types and ids arrays.
    toa_output* p_toa_output;
    zvivs_rect_t* p_det_rects;
    float* p_det_conf;
    // Number of entries in p_det_rects and p_det_conf; impl_process cuts the detection list to it.
    int32_t max_od_num;
    int32_t img_width;
    int32_t img_height;
    int32_t fps;
    // Points at the last word of the carved area, behind all the arrays.
    int32_t* p_recheck_magic_num;
} object_handle_t;

// The engine hands its rate over in frames per second: taken as it is, so that neither a camera of
// 100 frames per second or more nor one of 66 to 99 runs its seconds at another rate.
int32_t rateOf(int32_t rate) {
    return rate;
}

// The rules one module takes: one per region of the sub-algorithm.
constexpr int32_t MAX_OBJECT_SURVEILLANCE_RULE_NUM = BALG_TOA_MAX_ROI;

// Number of rule slots to carve: the configured limit, but no more than the sub-algorithm has
// regions. With four regions, a limit of 10 gives 4 and a limit of 2 gives 2. impl_create accepts
// rules against the same number, so a slot index stays within the carved arrays.
int32_t ruleCopies(const tba_param_t* p) {
    return p->cap_param.max_rule_num < MAX_OBJECT_SURVEILLANCE_RULE_NUM
               ? p->cap_param.max_rule_num
               : MAX_OBJECT_SURVEILLANCE_RULE_NUM;
}

// Turns a zero or negative count into 0, since a negative value converted straight to size_t would
// become a huge size.
size_t un(int32_t v) {
    return v > 0 ? static_cast<size_t>(v) : 0;
}

// Lays the module out behind the output record; with a null heap only the size is walked.
size_t layout(uint8_t* heap, object_handle_t* h, const tba_param_t* p, size_t off) {
    const int32_t n = ruleCopies(p), alerts = p->cap_param.max_alarm_num,
                  dets = p->cap_param.max_od_obj_num;
    // Offsets count from the start of the heap, and each block begins at a rounded-up offset. The
    // steps of off must not depend on h, otherwise the size-only walk and the carving walk would
    // disagree.
    off = balg_align_size(off);
    if (h) h->prm.heap = heap + off;
    // The same constant goes into prm.heap_size in impl_create; the two must stay equal, or the
    // sub-algorithm would be told a size other than the one reserved.
    off += BALG_TOA_MEM_SIZE;
    off = balg_align_size(off);
    if (h) h->p_toa_input = reinterpret_cast<toa_input*>(heap + off);
    off += sizeof(toa_input);
    off = balg_align_size(off);
    if (h) h->p_det_rects = reinterpret_cast<zvivs_rect_t*>(heap + off);
    off += un(dets) * sizeof(zvivs_rect_t);
    off = balg_align_size(off);
    if (h) h->p_det_conf = reinterpret_cast<float*>(heap + off);
    off += un(dets) * sizeof(float);
    off = balg_align_size(off);
    if (h) h->p_toa_output = reinterpret_cast<toa_output*>(heap + off);
    // The headers of all the rules come first as one array, and the arrays they point to follow
    // rule by rule.
    off += un(n) * sizeof(toa_output);
    // For two rules and 64 alerts this adds 64 rects, 64 types and 64 ids for rule 0, then the
    // same three blocks for rule 1.
    for (int32_t r = 0; r < n; ++r) {
        off = balg_align_size(off);
        // Null during the size-only walk, so that just the offset advances.
        toa_output* o = h ? &h->p_toa_output[r] : nullptr;
        if (o) o->rects = reinterpret_cast<zvivs_rect_t*>(heap + off);
        off += un(alerts) * sizeof(zvivs_rect_t);
        off = balg_align_size(off);
        if (o) o->types = reinterpret_cast<int32_t*>(heap + off);
        off += un(alerts) * sizeof(int32_t);
        off = balg_align_size(off);
        if (o) o->ids = reinterpret_cast<int32_t*>(heap + off);
        off += un(alerts) * sizeof(int32_t);
        // The number of entries for which each of the three arrays above was sized.
        if (o) o->capacity = alerts;
    }
    off = balg_align_size(off);
    // Has to stay the last block: its place behind the arrays is what makes it a check on them.
    if (h) h->p_recheck_magic_num = reinterpret_cast<int32_t*>(heap + off);
    off += sizeof(int32_t);
    // The end offset, not a length: it includes the off passed in, so callers can compare it with
    // the heap size directly.
    return off;
}

// The capacities of the output store, checked before those of the sub-algorithm's part.
int32_t checkOutputCaps(const tba_param_t* p) {
    BALG_CHECK(p->cap_param.max_alarm_num >= 1, "(max_alert_num > 0)",
               "impl_output_calc max_alert_num <=0 error");
    BALG_CHECK(p->cap_param.max_rule_num >= 1, "(max_inner_rule_num > 0)",
               "impl_output_calc max_inner_rule_num <=0 error");
    return 0;
}

// Tests the alert and rule limits again under the sub-algorithm's own messages and adds the
// detection limit. Both callers run checkOutputCaps first, so the detection limit is the one test
// that can still fail here.
int32_t checkCaps(const tba_param_t* p) {
    BALG_CHECK(p->cap_param.max_alarm_num >= 1, "(max_alert_num > 0)",
               "impl_toa_calc_memsize max_alert_num <=0 error");
    BALG_CHECK(p->cap_param.max_od_obj_num >= 1, "(max_od_num > 0)",
               "impl_toa_calc_memsize max_od_num <=0 error");
    BALG_CHECK(p->cap_param.max_rule_num >= 1, "(max_rule_num > 0)",
               "impl_toa_calc_memsize max_rule_num <=0 error");
    return 0;
}

// Adds up the handle, the output record and the layout blocks without touching any heap, and
// leaves the sum in p_mem_cfg->heap_size, the field impl_create later checks its need against.
int32_t memsize(sub_lib_param* prm) {
    BALG_CHECK(prm->p_mem_cfg != nullptr, "(p_prm->p_mem_cfg !=NULL)",
               "impl_alert_region_detection_calc_memsize p_prm->p_mem_cfg is null");
    BALG_CHECK(prm->p_tba_param != nullptr, "(p_prm->p_tba_param !=NULL)",
               "impl_alert_region_detection_calc_memsize p_prm->p_tba_param is null");
    const tba_param_t* p = prm->p_tba_param;
    BALG_CALL(checkOutputCaps(p));
    // The extra 32 bytes pay for moving the handle up to a 32-byte boundary, which costs at most
    // 31 bytes when the heap starts unaligned.
    size_t size = balg_align_size(sizeof(object_handle_t)) + 32;
    // Adds the output record to size, so the layout walk below can start where that record ends.
    BALG_CALL(balg_rule_output_calc(
        nullptr, p->cap_param.max_alarm_num, 1, sizeof(zvivs_alert_region_info_t),
        sizeof(zvivs_funcfg_iaa_alert_region_t), &size, IMPL_MODULE_NAME, ruleCopies(p)));
    BALG_CALL(checkCaps(p));
    int32_t toa = 0;
    BALG_CALL(ZVIVS_TOA_Control(ZVIVS_ALG_CMD_MEM, &toa));
    // Kept so that the log can show the share of the sub-algorithm's blocks apart from the total.
    const size_t toa_start = size;
    size = layout(nullptr, nullptr, p, size) + 32;
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "[ CALC][%30s][%25s]memsize:%6d \n", IMPL_MODULE_NAME,
                   "impl_toa_calc_memsize", static_cast<int>(size - toa_start));
    prm->p_mem_cfg->heap_size = static_cast<uint32_t>(size);
    return 0;
}

// Tells whether a rule belongs to this module. One matching status bit is enough: 0x1800 is
// accepted, while a status with none of the three bits is passed over. A null rule or an empty
// first function slot counts as not accepted, not as an error.
bool accepted(const zvivs_rule_cfg_t* rule) {
    if (rule == nullptr || rule->function_info_ptr[0] == nullptr) return false;
    // Read through the common head, because the full structure may be assumed only once func_type
    // is known.
    const auto* head = static_cast<const zvivs_iaa_func_head_t*>(rule->function_info_ptr[0]);
    return head->func_type == ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE &&
           (head->status & kObjectStates) != 0;
}

// Works in a fixed order: check the arguments, walk the size, clear and carve the heap, copy the
// rules, create the sub-algorithm, and check the regions. The caller's handle is written as the
// last step, so a failed creation leaves it as it was.
int32_t impl_create(void** pHandle, sub_lib_param* param, void*) {
    BALG_CHECK(param != nullptr && pHandle != nullptr, "(param!=NULL)",
               "iaa_alert_object_create param is null");
    BALG_CHECK(param->p_mem_cfg != nullptr, "(param->p_mem_cfg !=NULL)",
               "iaa_alert_object_create param->p_mem_cfg is null");
    BALG_CHECK(param->p_mem_cfg->heap_size != 0, "(param->p_mem_cfg->heap_size !=0)",
               "iaa_alert_object_create param->p_mem_cfg->heap_size is 0");
    BALG_CHECK(param->p_mem_cfg->heap_addr != nullptr, "(param->p_mem_cfg->heap_addr !=NULL)",
               "iaa_alert_object_create param->p_mem_cfg heap_addr is null");
    BALG_CHECK(param->p_tba_param != nullptr, "(param->p_tba_param !=NULL)",
               "iaa_alert_object_create param->p_tba_param is null");
    const tba_param_t* p = param->p_tba_param;
    BALG_CALL(checkOutputCaps(p));
    // An empty rule list is read no further: the rule count's check refuses it.
    BALG_CHECK(param->pp_rules != nullptr && (param->rule_nr < 1 || param->pp_rules[0] != nullptr),
               "(param->pp_rules[0] !=NULL)", " pp_rules is null");
    BALG_CALL(checkCaps(p));
    BALG_CHECK(param->rule_nr >= 1, "(param->rule_nr > 0)",
               "impl_toa_inner_create param->rule_nr <=0 error");
    auto* heap = static_cast<uint8_t*>(param->p_mem_cfg->heap_addr);
    const size_t heap_size = param->p_mem_cfg->heap_size;
    // Everything below is carved from the heap. The bytes it will use (to the end of the recheck
    // word) are walked out before anything is written, so that a short heap is refused untouched.
    const auto start = reinterpret_cast<uintptr_t>(heap);
    // Rounds the address itself, not an offset: a heap at 0x1005 puts the handle at 0x1020, 27
    // bytes in.
    const uintptr_t handle_at = BALG_ALIGN32(start);
    // Converted back to an offset from the heap start, the unit that layout counts in.
    const size_t output_at = BALG_ALIGN32(handle_at + sizeof(object_handle_t)) - start;
    size_t output_size = 0;
    BALG_CALL(balg_rule_output_calc(
        nullptr, p->cap_param.max_alarm_num, 1, sizeof(zvivs_alert_region_info_t),
        sizeof(zvivs_funcfg_iaa_alert_region_t), &output_size, IMPL_MODULE_NAME, ruleCopies(p)));
    const size_t need = layout(nullptr, nullptr, p, output_at + output_size);
    // An exact fit is accepted. The test must come before the carving, which would otherwise place
    // blocks beyond the end of the heap.
    if (need > heap_size) {
        BALG_RULE_LOGE(IMPL_MODULE_NAME, "[%s] out of memory use_memsize(%d) > malloc(%d)\n",
                       IMPL_MODULE_NAME, static_cast<int>(need), static_cast<int>(heap_size));
        return BALG_TBA_EFAIL;
    }
    // The handle lies inside this memory, so clearing has to come before its first field is set.
    // The zeros also start now_rule_num and prm.rule_rect_num, which the rule loop only
    // increments.
    std::memset(heap, 0, heap_size);
    auto* h = reinterpret_cast<object_handle_t*>(handle_at);
    h->magic_num = g_magic_num;
    h->p_sys_mem = heap;
    h->img_width = p->basic_param.video_info.image.width;
    h->img_height = p->basic_param.video_info.image.height;
    h->fps = rateOf(p->basic_param.video_info.rate);
    h->max_support_alert_num = p->cap_param.max_alarm_num;
    h->max_od_num = p->cap_param.max_od_obj_num;
    // Starts right behind the handle; balg_rule_output_alloc moves it past the output record, and
    // layout goes on from there.
    uint8_t* cursor = reinterpret_cast<uint8_t*>(h) + sizeof(object_handle_t);
    BALG_CALL_T(balg_rule_output_alloc(&h->p_impl_output, p->cap_param.max_alarm_num, 1,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_alert_region_t), &cursor,
                                       IMPL_MODULE_NAME, ruleCopies(p)),
                "impl_output_alloc(p_impl_handle->p_impl_output)");
    // The same walk as the one for need, this time with the heap and handle given, so the pointers
    // are really set. Nothing may use p_toa_input, p_toa_output or prm.heap before this line.
    const size_t used = layout(heap, h, p, static_cast<size_t>(cursor - heap));
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "[ALLOC][%30s][%25s]memsize:%6d \n", IMPL_MODULE_NAME,
                   "impl_toa_inner_alloc",
                   static_cast<int>(used - static_cast<size_t>(cursor - heap)));
    // Possible only now, as layout has just set the pointer.
    h->p_recheck_magic_num[0] = static_cast<int32_t>(g_magic_num);
    h->prm.byte_size = 128;
    h->prm.heap_size = BALG_TOA_MEM_SIZE;
    h->prm.width = h->img_width;
    h->prm.height = h->img_height;
    h->prm.fps = h->fps;
    h->p_toa_input->byte_size = 128;
    const int32_t copies = ruleCopies(p);
    // i runs over the caller's list and k over the accepted rules. With a rule of another kind
    // first and two object rules after it, i = 1 goes to slot 0 and i = 2 to slot 1.
    for (int32_t i = 0; i < param->rule_nr; ++i) {
        const zvivs_rule_cfg_t* rule = param->pp_rules[i];
        if (!accepted(rule)) continue;
        // One accepted rule too many makes the whole creation fail; it is not dropped silently.
        // The second condition keeps k inside the slots carved when the configured limit is lower
        // than the region limit.
        BALG_CHECK(h->now_rule_num < MAX_OBJECT_SURVEILLANCE_RULE_NUM && h->now_rule_num < copies,
                   "(prm->rule_rect_num <= MAX_ROI)", "object rule should less than");
        const int32_t k = h->now_rule_num;
        // convertOutput reads the size filter from this slot later on, not from the caller's list.
        BALG_CALL_T(
            base_rule_copy_rule_cfg(&h->p_impl_output->rule[k], rule, 0, nullptr),
            "base_rule_copy_rule_cfg(&p_impl_handle->p_impl_output->p_rule_cfg[now_rule_num], "
            "param->pp_rules[i], 0)");
        // The cast relies on accepted having checked func_type.
        const auto* f =
            static_cast<const zvivs_funcfg_iaa_object_surveillance_t*>(rule->function_info_ptr[0]);
        // Seconds become frames: at 25 frames per second a threshold of 10 seconds gives 250
        // frames, and a repeat time of 60 seconds gives 1500.
        h->prm.alarm_frames[k] = h->fps * f->thresh_sec;
        h->prm.repeat_frames[k] = f->repeat_sec * h->fps;
        // The full status word is passed on, including bits outside kObjectStates.
        h->prm.rule_types[k] = f->head.status;
        // Without base_info the polygon keeps the zeros left by the memset.
        if (rule->base_info != nullptr)
            h->prm.polygons[k] =
                static_cast<const zvivs_alert_region_info_t*>(rule->base_info)->alert_region;
        // Must move in step with now_rule_num, since the sub-algorithm's outputs are later read
        // back by the same slot number.
        h->prm.rule_rect_num += 1;
        h->now_rule_num += 1;
    }
    // Comes after the loop because prm must hold all the slots and their count by then.
    BALG_CALL_T(ZVIVS_TOA_Create(&h->p_toa_handle, &h->prm),
                "ZVIVS_TOA_Create(&p_impl_handle->p_toa_handle, prm)");
    // The region check takes an array of pointers, so one is built over the copied rules. Entries
    // from now_rule_num on stay unset and must not be read.
    zvivs_rule_cfg_t* accepted_rules[BALG_TOA_MAX_ROI];
    for (int32_t k = 0; k < h->now_rule_num; ++k) accepted_rules[k] = &h->p_impl_output->rule[k];
    BALG_CALL_T(check_rules_base_info(accepted_rules, h->now_rule_num),
                "check_rules_base_info(param->pp_rules, p_impl_handle->now_rule_num)");
    ZVIVS_SDK_Printf("\033[0;32;32m[CRATE][%30s][     alloc memsize:%6d]use_memsize:%d ok!\n\033[m",
                     IMPL_MODULE_NAME, static_cast<int>(heap_size), static_cast<int>(used));
    *pHandle = h;
    return 0;
}

// Writes report l of rule k as the alert in the given slot. It does not advance any count: the
// caller decides afterwards whether the slot is kept.
int32_t fillAlert(object_handle_t* h, int32_t slot, int32_t k, const toa_output& o, int32_t l,
                  uint32_t status) {
    rule_output_t* out = h->p_impl_output;
    zvivs_pub_obj_info_t* obj = nullptr;
    // Sets obj, so it has to succeed before the object fields below are written. The slot serves
    // as both alert index and object index.
    BALG_CALL_T(balg_rule_alert_head_of(out, k, slot, slot, status, 1, &obj),
                "base_rule_copy_func(p_impl_output->alert_info_ptr[now_alert_num].function_info_"
                "ptr[0], ...)");
    obj->byte_size = sizeof *obj;
    obj->id = static_cast<uint32_t>(o.ids[l]);
    // The rectangle is stored as two corners, ul and then lr, not as a corner with width and
    // height.
    obj->rect[0] = o.rects[l].ul.x;
    obj->rect[1] = o.rects[l].ul.y;
    obj->rect[2] = o.rects[l].lr.x;
    obj->rect[3] = o.rects[l].lr.y;
    obj->state = 2;
    out->p_alert_status[slot] = static_cast<int32_t>(status);
    BALG_RULE_LOGD(IMPL_MODULE_NAME, "[%s]Type:OBJECT alarm status: %d, rect[%d,%d,%d,%d] \n",
                   IMPL_MODULE_NAME, static_cast<int>(status), obj->rect[0], obj->rect[1],
                   obj->rect[2], obj->rect[3]);
    return 0;
}

// Gathers the reports of all the rules into one alert list, in slot order. The limit is shared, so
// many reports from an early rule can leave no room for a later one.
int32_t convertOutput(object_handle_t* h) {
    BALG_CHECK(h->now_rule_num >= 1, "(p_handle->now_rule_num > 0)",
               "impl_convert_ouput_toa_to_tba p_handle->now_rule_num <=0 error");
    // Both the next free alert slot and, at the end, the number of alerts.
    int32_t count = 0;
    for (int32_t k = 0; k < h->now_rule_num; ++k) {
        const toa_output& o = h->p_toa_output[k];
        const auto* f = static_cast<const zvivs_funcfg_iaa_object_surveillance_t*>(
            h->p_impl_output->rule[k].function_info_ptr[0]);
        for (int32_t l = 0; l < o.num; ++l) {
            // Reports beyond the limit are logged and dropped one by one; the alerts gathered so
            // far remain.
            if (count >= h->max_support_alert_num) {
                BALG_RULE_LOGW(IMPL_MODULE_NAME, "[%s] now_alert_num >= max_support_alert_num \n",
                               IMPL_MODULE_NAME);
                continue;
            }
            const int32_t t = o.types[l];
            if ((t & static_cast<int32_t>(kObjectStates)) == 0) continue;
            // An alert carries a single status even if the report has several bits, and the lowest
            // bit wins: 0x1800 becomes 2048.
            const uint32_t status = (t & 0x0800) ? 2048u : (t & 0x1000) ? 4096u : 8192u;
            // The slot is filled before the size is judged. If the object is then filtered out,
            // count stands still and the next report overwrites the slot: after a refusal in slot
            // 3, slot 3 is used again.
            BALG_CALL_T(fillAlert(h, count, k, o, l, status),
                        "fill_toa_alert_output_info(p_handle, now_alert_num, rule_idx, obj_idx)");
            const zvivs_rect_t& r = o.rects[l];
            // Corners (100,200) and (180,260) give a width of 80, a height of 60 and the centre
            // (140,230).
            const int32_t w = r.lr.x - r.ul.x, hh = r.lr.y - r.ul.y;
            const zvivs_point_t c{static_cast<int16_t>((r.ul.x + r.lr.x) / 2),
                                  static_cast<int16_t>((r.ul.y + r.lr.y) / 2)};
            // Besides the rule's own filter, the area must exceed 3600: 60 by 60 is dropped, 61 by
            // 60 is large enough.
            if (obj_size_filter(&f->size_filter, w, hh, w, hh, c, 0) != 0 || w * hh <= 3600) {
                BALG_RULE_LOGD(IMPL_MODULE_NAME,
                               "[%s] OBJ ID:%d, alarm status: %d, has been size filter\n",
                               IMPL_MODULE_NAME, o.ids[l], static_cast<int>(status));
                continue;
            }
            ++count;
        }
    }
    // Set only after all the reports are through; a failure above returns before the count is
    // stored.
    h->p_impl_output->alert_nr = count;
    return 0;
}

int32_t impl_process(void* handle, rule_lib_input* p_input, rule_lib_output* p_output) {
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "*******************sub_lib_start*************************\n");
    auto* h = static_cast<object_handle_t*>(handle);
    BALG_CHECK(h != nullptr, "(p_impl_handle != NULL)", "iaa_alert_object_process handle is null");
    // Tested before the handle's pointers are followed, since the second magic number is reached
    // through one of them.
    BALG_CHECK(h->magic_num == g_magic_num, "(p_impl_handle->magic_num == g_magic_num)",
               "iaa_alert_object_process magic_num error");
    BALG_CHECK(h->p_recheck_magic_num != nullptr &&
                   h->p_recheck_magic_num[0] == static_cast<int32_t>(g_magic_num),
               "(p_impl_handle->p_recheck_magic_num[0] == g_magic_num)",
               "iaa_alert_object_process recheck magic error");
    BALG_CHECK(p_input != nullptr && p_input->p_tba_input != nullptr &&
                   p_input->p_tba_input->pic_v2 != nullptr,
               "(p_input->p_tba_input != NULL)", "iaa_alert_object_process input is null");
    BALG_CHECK(p_output != nullptr && p_output->result != nullptr, "(p_output != NULL)",
               "iaa_alert_object_process output is null");
    const tba_input_store_t* in = p_input->p_tba_input;
    // The sub-algorithm was created for one picture size, so a picture of another size is refused
    // before anything is passed on.
    BALG_CHECK(h->img_width == in->pic_v2->width,
               "(p_impl_handle->img_width == p_input->p_tba_input->pic_v2->image_info.width)",
               "iaa_alert_object_process img_width != width");
    BALG_CHECK(h->img_height == in->pic_v2->height,
               "(p_impl_handle->img_height == p_input->p_tba_input->pic_v2->image_info.height)",
               "iaa_alert_object_process img_height != height");
    toa_input* ti = h->p_toa_input;
    ti->byte_size = 128;
    // The picture and the foreground data are lent from the caller's input for this call, whereas
    // the detections are copied below.
    ti->image = in->pic_v2;
    ti->fg_bg_info = in->fgbg_info;
    ti->fps = h->fps;
    // No detection list counts as zero detections. A longer list is cut: with room for 256, a list
    // of 300 gives its first 256.
    const int32_t dets =
        in->p_det_info ? (in->det_nr < h->max_od_num ? in->det_nr : h->max_od_num) : 0;
    // Splits each detection into two parallel arrays; index i must mean the same detection in
    // both.
    for (int32_t i = 0; i < dets; ++i) {
        h->p_det_rects[i] = in->p_det_info[i].rect;
        h->p_det_conf[i] = in->p_det_info[i].conf;
    }
    ti->det_num = dets;
    ti->det_rects = h->p_det_rects;
    ti->det_conf = h->p_det_conf;
    ti->time_switch = p_input->p_debug_param ? p_input->p_debug_param->time_switch : 0;
    BALG_CALL_T(ZVIVS_TOA_Process(h->p_toa_handle, ti, h->p_toa_output),
                "ZVIVS_TOA_Process(p_impl_handle->p_toa_handle, p_impl_handle->p_toa_input, "
                "p_impl_handle->p_toa_output)");
    // Reads p_toa_output, so it has to follow the sub-algorithm's run on the same picture.
    BALG_CALL_T(convertOutput(h), "impl_convert_ouput_toa_to_tba(p_impl_handle)");
    rule_output_t* out = h->p_impl_output;
    // p_obj_level is optional; when it is null the loop ends before its first step.
    for (int32_t i = 0; i < out->alert_nr && p_output->p_obj_level != nullptr; ++i)
        p_output->p_obj_level[i].id = static_cast<int32_t>(out->alert_info_ptr[i].obj_info[0]->id);
    balg_rule_output_result(out, p_output);
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "*******************sub_lib_end*************************\n");
    return 0;
}

// Releases nothing, as the module's blocks are carved from the heap passed to impl_create and are
// not its own to free.
int32_t impl_destroy(void*) {
    std::printf("[%s] function:%s free success ! \n", IMPL_MODULE_NAME, "iaa_alert_object_destory");
    return 0;
}

// The memory query and the log registration use only param, so they work without a handle, which
// is what lets the size be asked for before creation.
int32_t impl_control(void* handle, int32_t cmd, void* param) {
    auto* h = static_cast<object_handle_t*>(handle);
    switch (cmd) {
        case ZVIVS_ALG_CMD_MEM:
            BALG_CHECK(param != nullptr, "(param !=NULL)", "iaa_alert_object_control is null");
            return memsize(static_cast<sub_lib_param*>(param));
        // Changes nothing in the module and still returns 0.
        case ZVIVS_ALG_CMD_FLUSH:
            std::printf("iaa_alert_object_control now cmd not support!\n");
            return 0;
        // From the next picture on, impl_process compares against the size stored here and passes
        // the new rate along in p_toa_input.
        case ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO: {
            BALG_CHECK(h != nullptr && param != nullptr, "(handle != NULL && param != NULL)",
                       "object_surveillance video_info or handle is null");
            const auto* v = static_cast<const balg_video_info_t*>(param);
            h->fps = rateOf(v->rate);
            h->prm.fps = h->fps;
            h->img_width = v->image.width;
            h->img_height = v->image.height;
            return 0;
        }
        case ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE:
            BALG_CHECK(param != nullptr, "(param !=NULL)", "iaa_alert_object_control is null");
            BALG_CALL_T(balg_rule_log_register_regname(
                            static_cast<zvivs_alg_debugcmd_reg_t*>(param), IMPL_MODULE_NAME),
                        "base_logger_module_name((zvivs_alg_debugcmd_reg_t *)param, (ivs_char_t "
                        "*)IMPL_MODULE_NAME)");
            return 0;
        default:
            return BALG_TBA_EPARAM;
    }
}

}  // namespace

// The entries are positional: name, create, process, destroy, control.
const BalgTbaOperatorFunc g_iaa_alert_object = {IMPL_MODULE_NAME, impl_create, impl_process,
                                                impl_destroy, impl_control};
