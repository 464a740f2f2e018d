/*
 * Lays out a rule's memory, turns its configuration into one common record, follows the frame's
 * objects, filters them and writes the alerts. A calc call adds a record's size to a running total
 * and the matching alloc call carves it from a cursor; both use one walk, so they need the same
 * arguments. In a frame, input conversion appends tracked objects to their trajectories, the
 * filters set verdicts for each object, decided alerts are noted by identity, and the fill step
 * turns them into public records. What lasts between frames lives in the rule objects and their
 * queues.
 */
#include "plugins/ivs/behaviour/rules/balg_rule_common.h"

#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_filter.h"
#include "plugins/ivs/behaviour/engine/base/base_id_index.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"

static_assert(sizeof(impl_rule_traj) == 36, "trajectory element is 36 bytes");
static_assert(sizeof(iaa_common) == 2824, "common configuration record is 2824 bytes");
// The walks below step over the heads by the plain numbers 64 and 32, not by sizeof. A head that
// outgrew its number would overlap the array carved right after it, so these stop the build first.
static_assert(sizeof(rule_output_t) <= 64, "output record fits its 64-byte head");
static_assert(sizeof(rule_input_t) <= 32, "input record fits its 32-byte head");
static_assert(sizeof(loop_queue_t) <= 32, "queue head fits its 32 bytes");

namespace {

constexpr size_t kAlertBytes = sizeof(zvivs_alert_info_t);
constexpr size_t kRuleBytes = sizeof(zvivs_rule_cfg_t);

// A count or size as an unsigned factor. Zero and negative values give 0; a plain cast would turn
// -1 into a huge size and wreck the running offset.
size_t un(int32_t v) {
    return v > 0 ? static_cast<size_t>(v) : 0;
}

// Reads a word at a byte offset of a configuration block. The copy through memcpy keeps the read
// valid whatever type the block was declared with and however the offset is aligned.
int32_t rd32(const void* block, int off) {
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + off, sizeof v);
    return v;
}

// A sensitivity given in tenths: 0 stands for 5.
int32_t scaled(int32_t v) {
    // The division drops the remainder: 70 and 79 both give 7. Values of 1 to 9 give 0, which the
    // type filter later replaces with 5.
    return v == 0 ? 5 : v / 10;
}
// The object-crowd block's sensitivity word is unsigned.
int32_t scaledUnsigned(int32_t v) {
    // Only words with the top bit set come out differently from the signed version: -10 reads as
    // 4294967286 and gives 429496728, where the signed division gives -1.
    return v == 0 ? 5 : static_cast<int32_t>(static_cast<uint32_t>(v) / 10u);
}
// For blocks whose sensitivity is taken as it stands, not in tenths: 7 stays 7, and 0 becomes 5.
int32_t orFive(int32_t v) {
    return v == 0 ? 5 : v;
}
// Seconds to frames: 2 seconds at 25 frames a second give 50. The fallback is already in frames
// and is taken only for 0 seconds, so a nonzero time with a rate of 0 gives 0 and not the
// fallback.
int32_t framesOr(int32_t sec, int32_t fps, int32_t fallback) {
    return sec == 0 ? fallback : sec * fps;
}

// A box with all four fields 0 counts as no box. The position updates use this to keep the last
// real position instead of overwriting it with an empty one.
bool allZero(const point_size_t& p) {
    return p.x == 0 && p.y == 0 && p.width == 0 && p.height == 0;
}

// Walks the output layout: with a null block only sizes are added.
size_t outputWalk(uint8_t* block, rule_output_t** out, int32_t cap, int32_t base_size,
                  int32_t func_size, int32_t copies, size_t start) {
    // Every step that moves the offset stands outside the tests of o, so the sizing pass and the
    // carving pass take the same path. A new field needs its step added in both roles: the pointer
    // under the test, the bytes outside it. Sizing starts at the caller's running total, carving
    // at 0 from a base that is already aligned.
    size_t off = balg_align_size(start);
    rule_output_t* o = block ? reinterpret_cast<rule_output_t*>(block + off) : nullptr;
    off += 64;
    off = balg_align_size(off);
    if (o) o->p_alert_status = reinterpret_cast<int32_t*>(block + off);
    off += un(cap) * 4;
    off = balg_align_size(off);
    if (o) o->p_alert_id = reinterpret_cast<int32_t*>(block + off);
    off += un(cap) * 4;
    off = balg_align_size(off);
    if (o) o->alert_info_ptr = reinterpret_cast<zvivs_alert_info_t*>(block + off);
    off += un(cap) * kAlertBytes;
    off = balg_align_size(off);
    if (o) o->rule = reinterpret_cast<zvivs_rule_cfg_t*>(block + off);
    off += un(copies) * kRuleBytes;
    for (int32_t i = 0; i < copies; ++i) {
        off = balg_align_size(off);
        // Each rule copy gets its own base block and function block behind the array of rule
        // records. Only entry 0 of function_info_ptr is set; the walk writes nothing else in the
        // rule record, so its contents are the caller's to fill.
        if (o) o->rule[i].base_info = block + off;
        off += un(base_size);
        off = balg_align_size(off);
        if (o) o->rule[i].function_info_ptr[0] = block + off;
        off += un(func_size);
    }
    off = balg_align_size(off);
    if (o) o->pp_function_info_ptr = reinterpret_cast<void**>(block + off);
    off += un(cap) * sizeof(void*);
    // Each possible alert owns one object slot and one function block for the life of the record.
    // The pointers are set once here, and alertHead writes through them for every alert, so they
    // must not be replaced later.
    for (int32_t i = 0; i < cap; ++i) {
        off = balg_align_size(off);
        if (o)
            o->alert_info_ptr[i].obj_info[0] = reinterpret_cast<zvivs_pub_obj_info_t*>(block + off);
        off += BALG_RULE_ALERT_OBJ_SLOT;
        off = balg_align_size(off);
        if (o) o->pp_function_info_ptr[i] = block + off;
        off += un(func_size);
    }
    // The limits are kept in the record because balg_rule_decide_alert and alertHead check their
    // indexes against them; no alert is pending at first.
    if (o) {
        o->max_alarm_num = cap;
        o->rule_copy_nr = copies;
        o->alert_nr = 0;
    }
    if (out) *out = o;
    return off;
}

size_t inputWalk(uint8_t* block, rule_input_t** out, int32_t n, int32_t len, int32_t record,
                 size_t start) {
    // Carves the head, then the array of rule objects, then for each object a queue head, its
    // trajectory entries and its private record. As in the output walk, the offset moves in the
    // same way with or without a block.
    size_t off = balg_align_size(start);
    rule_input_t* in = block ? reinterpret_cast<rule_input_t*>(block + off) : nullptr;
    off += 32;
    off = balg_align_size(off);
    rule_obj* objs = block ? reinterpret_cast<rule_obj*>(block + off) : nullptr;
    off += un(n) * sizeof(rule_obj);
    for (int32_t i = 0; i < n; ++i) {
        off = balg_align_size(off);
        loop_queue_t* q = block ? reinterpret_cast<loop_queue_t*>(block + off) : nullptr;
        off += 32;
        off = balg_align_size(off);
        uint8_t* data = block ? block + off : nullptr;
        off += un(len) * sizeof(impl_rule_traj);
        off = balg_align_size(off);
        uint8_t* rec = block ? block + off : nullptr;
        off += un(record);
        if (block) {
            q->stride = sizeof(impl_rule_traj);
            q->length = len;
            q->buffer = data;
            // Equal front and rear mean an empty queue, which is where the first push expects to
            // begin. The stride is the size of a trajectory entry, which is what later lets the
            // queue be read and written in place.
            q->front = q->rear = 0;
            objs[i].max_traj_len = len;
            objs[i].id = -1;
            objs[i].p_rule_traj_que = q;
            // A rule that keeps nothing per object passes a record size of 0 and gets a null
            // pointer; the copy and reset steps test for that before they touch the record.
            objs[i].p_rule_record = record > 0 ? rec : nullptr;
            objs[i].record_size = record;
        }
    }
    if (in) {
        in->max_obj_num = n;
        in->p_rule_obj = objs;
        // All n objects are carved and given their storage, but none is in use yet: rule_obj_nr
        // counts the live ones, which fill the array from its start.
        in->rule_obj_nr = 0;
    }
    if (out) *out = in;
    return off;
}

size_t commonWalk(uint8_t* block, iaa_common** out, int32_t base_size, int32_t count,
                  size_t start) {
    // The records lie side by side so that they can be indexed, and the base blocks follow one by
    // one. Only p_base_info is written here; the other fields keep whatever the memory held until
    // a conversion fills them.
    size_t off = balg_align_size(start);
    iaa_common* c = block ? reinterpret_cast<iaa_common*>(block + off) : nullptr;
    off += un(count) * sizeof(iaa_common);
    for (int32_t i = 0; i < count; ++i) {
        off = balg_align_size(off);
        if (c) c[i].p_base_info = block + off;
        off += un(base_size);
    }
    if (out) *out = c;
    return off;
}

}  // namespace

// ---- records -------------------------------------------------------------------------------

int32_t balg_rule_output_calc(void*, int32_t max_alert_num, int32_t max_inner_rule_num,
                              int32_t base_size, int32_t func_size, size_t* size, const char* name,
                              int32_t rule_copy_nr) {
    // The checks stand before the first write to *size, which is a running total: several calc
    // calls can be chained on one variable. max_inner_rule_num is only checked; the number of rule
    // blocks in the layout comes from rule_copy_nr.
    BALG_CHECK(max_alert_num > 0, "(max_alert_num > 0)",
               "balg_rule_output_calc max_alert_num <=0 error");
    BALG_CHECK(max_inner_rule_num >= 1, "(max_inner_rule_num >= 1)",
               "balg_rule_output_calc max_inner_rule_num <1 error");
    BALG_CHECK(func_size > 0, "(func_size > 0)", "balg_rule_output_calc func_size <=0 error");
    BALG_CHECK(base_size > 0, "(base_size > 0)", "balg_rule_output_calc base_size <=0 error");
    // Kept so that the log shows this record's own share, the padding up to its first aligned byte
    // included, and not the whole total.
    const size_t start = *size;
    *size = outputWalk(nullptr, nullptr, max_alert_num, base_size, func_size, rule_copy_nr, start);
    BALG_RULE_LOGI(name ? name : "", "[ CALC][%30s][%25s]memsize:%6d \n", name ? name : "",
                   "balg_rule_output_calc", static_cast<int>(*size - start));
    return 0;
}

int32_t balg_rule_output_alloc(rule_output_t** out, int32_t max_alert_num,
                               int32_t max_inner_rule_num, int32_t base_size, int32_t func_size,
                               uint8_t** cursor, const char* name, int32_t rule_copy_nr) {
    BALG_CHECK(max_alert_num > 0, "(max_alert_num > 0)",
               "impl_output_calc max_alert_num <=0 error");
    BALG_CHECK(max_inner_rule_num >= 1, "(max_inner_rule_num >= 1)",
               "impl_output_calc max_inner_rule_num <1 error");
    BALG_CHECK(func_size > 0, "(func_size > 0)", "impl_output_calc func_size <=0 error");
    BALG_CHECK(base_size > 0, "(base_size > 0)", "impl_output_calc base_size <=0 error");
    // The cursor is aligned first and the walk then starts from 0, so every offset is relative to
    // an aligned base. Afterwards the cursor moves to the end of the record, where the next alloc
    // call goes on. The arguments must equal those of the calc call, or the records outgrow the
    // memory that was sized for them.
    uint8_t* base = balg_align_ptr(*cursor);
    const size_t end = outputWalk(base, out, max_alert_num, base_size, func_size, rule_copy_nr, 0);
    BALG_RULE_LOGI(name ? name : "", "[ALLOC][%30s][%25s]memsize:%d addr[%p--%p)\n",
                   name ? name : "", "balg_rule_output_alloc", static_cast<int>(end),
                   static_cast<void*>(base), static_cast<void*>(base + end));
    *cursor = base + end;
    return 0;
}

int32_t balg_rule_input_calc(void*, int32_t max_ot_obj_num, int32_t max_traj_len,
                             int32_t record_size, size_t* size, const char* name) {
    BALG_CHECK(max_ot_obj_num > 0, "(max_ot_obj_num > 0)",
               "balg_rule_input_calc max_ot_obj_num <=0 error");
    BALG_CHECK(max_traj_len > 0, "(max_traj_len > 0)",
               "balg_rule_input_calc max_traj_len <=0 error");
    // Grows the same running total as the other calc calls. A record_size of 0 or less is accepted
    // here, unlike the two counts, and simply adds no bytes.
    const size_t start = *size;
    *size = inputWalk(nullptr, nullptr, max_ot_obj_num, max_traj_len, record_size, start);
    BALG_RULE_LOGI(name ? name : "", "[CALC][%30s][%25s]memsize:%d addr[%p--%p)\n",
                   name ? name : "", "balg_rule_input_calc", static_cast<int>(*size - start),
                   nullptr, nullptr);
    return 0;
}

int32_t balg_rule_input_alloc(rule_input_t** out, int32_t max_ot_obj_num, int32_t max_traj_len,
                              int32_t record_size, uint8_t** cursor, const char* name) {
    BALG_CHECK(max_ot_obj_num > 0, "(max_ot_obj_num > 0)",
               "balg_rule_input_calc max_ot_obj_num <=0 error");
    BALG_CHECK(max_traj_len > 0, "(max_traj_len > 0)",
               "balg_rule_input_calc max_traj_len <=0 error");
    // The same order as for the output record: align, carve, then move the cursor on. The log's
    // end address is one past the last byte.
    uint8_t* base = balg_align_ptr(*cursor);
    const size_t end = inputWalk(base, out, max_ot_obj_num, max_traj_len, record_size, 0);
    BALG_RULE_LOGI(name ? name : "", "[ALLOC][%30s][%25s]memsize:%d addr[%p--%p)\n",
                   name ? name : "", "balg_rule_input_alloc", static_cast<int>(end),
                   static_cast<void*>(base), static_cast<void*>(base + end));
    *cursor = base + end;
    return 0;
}

int32_t balg_rule_common_calc(void*, int32_t base_size, size_t* size, const char* name,
                              int32_t count) {
    BALG_CHECK(base_size > 0, "(base_size > 0)", "balg_rule_common_alloc base_size <=0 error");
    const size_t start = *size;
    *size = commonWalk(nullptr, nullptr, base_size, count, start);
    BALG_RULE_LOGI(name ? name : "", "[ CALC][%30s][%25s]memsize:%6d \n", name ? name : "",
                   "balg_rule_common_calc", static_cast<int>(*size - start));
    return 0;
}

int32_t balg_rule_common_alloc(iaa_common** out, int32_t base_size, uint8_t** cursor,
                               const char* name, int32_t count) {
    BALG_CHECK(base_size > 0, "(base_size > 0)", "balg_rule_common_alloc base_size <=0 error");
    // The count is not checked: 0 or less carves no record and leaves *out at the aligned cursor,
    // which then belongs to whatever is carved next.
    uint8_t* base = balg_align_ptr(*cursor);
    const size_t end = commonWalk(base, out, base_size, count, 0);
    BALG_RULE_LOGI(name ? name : "", "[ALLOC][%30s][%25s]memsize:%d addr[%p--%p)\n",
                   name ? name : "", "balg_rule_common_alloc", static_cast<int>(end),
                   static_cast<void*>(base), static_cast<void*>(base + end));
    *cursor = base + end;
    return 0;
}

// ---- the function block in the common record -------------------------------------------------

int32_t common_funcfg_iaa_alert_convert(const void* function_info_ptr, const void* base_info,
                                        iaa_common* c, int32_t fps) {
    BALG_CHECK(function_info_ptr != nullptr, "(function_info_ptr != NULL)",
               "common_funcfg_iaa_alert_convert function_info_ptr is NUll");
    BALG_CHECK(base_info != nullptr, "(base_info != NULL)",
               "common_funcfg_iaa_alert_convert base_info is NUll");
    BALG_CHECK(c != nullptr, "(iaa_common != NULL)",
               "common_funcfg_iaa_alert_convert iaa_common is NUll");
    // The block is read by byte offsets, since each function type keeps its words in different
    // places. The type read from its head decides which offsets apply, so a wrong type makes every
    // following read take the wrong word.
    const void* F = function_info_ptr;
    const uint32_t type = BALG_TBA_STRUCT_TYPE(F);
    const auto* bytes = static_cast<const uint8_t*>(F);
    // The fields every standard block gives; the rows below change what their type says. A block
    // without explicit types (types_off < 0) leaves the record's as they are: the reverse block
    // ends at 184, before where the others keep theirs.
    const auto standard = [&](int types_off, int base_bytes) {
        // base_bytes is how much of the base block is copied, so both base_info and the storage
        // behind p_base_info must hold at least that much. A record without such storage skips the
        // copy and still gets its other fields.
        c->size = sizeof(iaa_common);
        c->alarm_status = static_cast<uint32_t>(rd32(F, 16));
        c->iaa_type = static_cast<uint32_t>(rd32(F, 20));
        std::memcpy(&c->size_filter, bytes + 24, sizeof c->size_filter);
        if (types_off >= 0) std::memcpy(c->ext_type, bytes + types_off, sizeof c->ext_type);
        if (c->p_base_info) std::memcpy(c->p_base_info, base_info, static_cast<size_t>(base_bytes));
    };
    switch (type) {
        case ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION:
            standard(172, 160);
            c->ext_typ_nr = rd32(F, 168);
            // Word 164 holds the sensitivity in tenths: 70 gives 7, and 0 gives 5. The alert then
            // needs 3 frames and is not repeated.
            c->sensity = scaled(rd32(F, 164));
            c->thresh_frame = 3;
            c->repeat_frame = BALG_RULE_REPEAT_NEVER;
            return 0;
        case ZVIVS_IAA_FUNC_TYPE_FENSE_THROUGH_DETECTION:
            // The one row that copies 268 bytes of base block instead of 160, so a common record
            // for this type must have been carved with a base_size of at least 268.
            standard(172, 268);
            c->ext_typ_nr = rd32(F, 168);
            c->sensity = scaled(rd32(F, 164));
            c->thresh_frame = 3;
            return 0;
        case ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION:
            standard(192, 160);
            c->ext_typ_nr = rd32(F, 188);
            c->sensity = scaled(rd32(F, 180));
            c->min_object_num = rd32(F, 172);
            c->max_object_num = rd32(F, 176);
            c->thresh_frame = 3;
            c->repeat_frame = BALG_RULE_REPEAT_NEVER;
            c->every_flag = 0;
            // Reads alarm_status, which the standard step has just filled, so it must come after
            // it. Only the in-region status uses the block's times: 10 seconds at 25 frames a
            // second give 250 frames. Other statuses keep the 3 frames and no repeat set above. A
            // time of 0 gives 0 frames here, as framesOr is not used.
            if (c->alarm_status & ZVIVS_IAA_ALARM_STATUS_IN_REGION) {
                c->thresh_frame = rd32(F, 164) * fps;
                c->repeat_frame = rd32(F, 168) * fps;
                c->every_flag = rd32(F, 184);
            }
            return 0;
        case ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE:
            standard(180, 160);
            c->ext_typ_nr = rd32(F, 176);
            c->sensity = scaled(rd32(F, 172));
            c->thresh_frame = rd32(F, 164) * fps;
            c->repeat_frame = rd32(F, 168) * fps;
            c->rel_human = rd32(F, 224);
            // This switch wins over the times of the block, so it has to come after them. With
            // word 220 equal to 1, a 10 second threshold gives way to 3 frames, and the repeat
            // becomes 1 frame; other values leave the times alone.
            if (rd32(F, 220) == 1) {
                c->thresh_frame = 3;
                c->repeat_frame = 1;
            }
            return 0;
        case ZVIVS_IAA_FUNC_TYPE_REVERSE_MOVE_DETETION:
            // The offset of -1 keeps the type list from being copied. ext_typ_nr is then set to 0,
            // so the type filter does not look at the stale list and goes by iaa_type.
            standard(-1, 160);
            c->ext_typ_nr = 0;
            c->sensity = orFive(rd32(F, 180));
            c->thresh_frame = framesOr(rd32(F, 164), fps, 3);
            c->repeat_frame = framesOr(rd32(F, 168), fps, BALG_RULE_REPEAT_NEVER);
            std::memcpy(c->value8, bytes + 172, sizeof c->value8);
            return 0;
        case ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION:
            standard(-1, 160);
            c->ext_typ_nr = 0;
            c->value_speed = rd32(F, 164);
            c->sensity = orFive(rd32(F, 176));
            // A time left at 0 means the default here: 3 frames to confirm, and no repeat. A given
            // 2 seconds at 25 frames a second means 50 frames.
            c->thresh_frame = framesOr(rd32(F, 168), fps, 3);
            c->repeat_frame = framesOr(rd32(F, 172), fps, BALG_RULE_REPEAT_NEVER);
            return 0;
        case ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION:
            standard(188, 160);
            c->sensity = scaled(rd32(F, 176));
            c->ext_typ_nr = rd32(F, 184);
            c->min_object_num = rd32(F, 172);
            c->thresh_frame = framesOr(rd32(F, 164), fps, 3);
            c->repeat_frame = framesOr(rd32(F, 168), fps, BALG_RULE_REPEAT_NEVER);
            // Any nonzero value replaces both times just computed, so the assignments above must
            // stay before it. The region surveillance row differs: it asks for exactly 1.
            if (rd32(F, 180) != 0) {
                c->thresh_frame = 3;
                c->repeat_frame = 1;
            }
            return 0;
        case ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION:  // a 164-byte block: nothing beyond it is read
            c->size = sizeof(iaa_common);
            c->iaa_type = 2;
            c->alarm_status = ZVIVS_IAA_ALARM_STATUS_RIOTER;
            // The block carries no size filter and no type list, so both are cleared; otherwise
            // the values of an earlier conversion into the same record would go on filtering. The
            // type and the alarm status are fixed for the same reason.
            std::memset(&c->size_filter, 0, sizeof c->size_filter);
            c->ext_typ_nr = 0;
            std::memset(c->ext_type, 0, sizeof c->ext_type);
            if (c->p_base_info) std::memcpy(c->p_base_info, base_info, 160);
            c->sensity = orFive(rd32(F, 16));
            std::memcpy(&c->min_detect_region, bytes + 20, sizeof c->min_detect_region);
            c->min_object_num = rd32(F, 36);
            c->thresh_frame = framesOr(rd32(F, 28), fps, 3);
            c->repeat_frame = framesOr(rd32(F, 32), fps, BALG_RULE_REPEAT_NEVER);
            return 0;
        case ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION:
            c->size = sizeof(iaa_common);
            c->alarm_status = static_cast<uint32_t>(rd32(F, 16));
            c->iaa_type = static_cast<uint32_t>(rd32(F, 24));
            c->sensity = scaledUnsigned(rd32(F, 20));
            std::memset(&c->size_filter, 0, sizeof c->size_filter);
            c->ext_typ_nr = 0;
            // The list is copied, but with ext_typ_nr at 0 the type filter does not consult it and
            // tests iaa_type instead.
            std::memcpy(c->ext_type, bytes + 172, sizeof c->ext_type);
            if (c->p_base_info) std::memcpy(c->p_base_info, base_info, 160);
            c->min_object_num = rd32(F, 188);
            c->thresh_frame = framesOr(rd32(F, 176), fps, 3);
            c->repeat_frame = framesOr(rd32(F, 180), fps, BALG_RULE_REPEAT_NEVER);
            if (rd32(F, 184) != 0) {
                c->thresh_frame = 3;
                c->repeat_frame = 1;
            }
            return 0;
        case ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION: {
            standard(188, 160);
            c->ext_typ_nr = rd32(F, 184);
            c->sensity = scaled(rd32(F, 180));
            const int32_t thresh = rd32(F, 164), repeat = rd32(F, 168);
            c->thresh_frame = thresh * fps;
            c->repeat_frame = repeat * fps;
            c->min_object_num = rd32(F, 172);
            // A maximum of 0 in the block stands for 1000 objects, not for none.
            c->max_object_num = rd32(F, 176) == 0 ? 1000 : rd32(F, 176);
            // One zero is enough to replace both values: a 10 second threshold with a repeat of 0
            // gives 250 and 0 at 25 frames a second, and ends as 3 and 1. The products are tested
            // and not the seconds, so a frame rate of 0 leads here too.
            if (c->thresh_frame == 0 || c->repeat_frame == 0) {
                c->thresh_frame = 3;
                c->repeat_frame = 1;
                c->every_flag = 1;
            }
            return 0;
        }
        case ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE: {
            const auto* nb = static_cast<const zvivs_funcfg_iaa_numeric_analysis_rule_t*>(F);
            c->size = sizeof(iaa_common);
            c->sensity = orFive(nb->sensity);
            c->size_filter = nb->size_filter;
            if (c->p_base_info) std::memcpy(c->p_base_info, base_info, 160);
            c->thresh_frame = framesOr(nb->thresh_sec, fps, 3);
            c->repeat_frame = framesOr(nb->repeat_sec, fps, BALG_RULE_REPEAT_NEVER);
            c->sub_func_type = nb->sub_func_type;
            // The list's length is brought into the range the record can hold before anything is
            // copied: too many entries are cut at MAX_NUMERIC_ALARM_NR, and a negative count or a
            // missing list becomes 0. The entries are copied into the record, so later reads do
            // not depend on the caller's list.
            int32_t n = nb->p_numeric_alarm_nr;
            if (n > MAX_NUMERIC_ALARM_NR) n = MAX_NUMERIC_ALARM_NR;
            if (n < 0 || nb->p_numeric_alarm == nullptr) n = 0;
            c->numeric_alarm_nr = n;
            if (n > 0)
                std::memcpy(c->numeric_alarm, nb->p_numeric_alarm,
                            static_cast<size_t>(n) * sizeof(zvivs_numeric_alarm_t));
            // A single explicit type, 2, is set. A count above 0 sends the type filter down its
            // list path, which looks at the object's current type alone and not at its history.
            c->ext_typ_nr = 1;
            std::memset(c->ext_type, 0, sizeof c->ext_type);
            c->ext_type[0] = 2;
            return 0;
        }
        // These types are accepted, but nothing is written to the common record: every field keeps
        // what it held before the call. They are listed so that they do not fall into the error
        // below.
        case ZVIVS_IAA_FUNC_TYPE_ILLEGAL_PARKING_DETECTION:
        case ZVIVS_IAA_FUNC_TYPE_LINE_COUNT:
        case ZVIVS_IAA_FUNC_TYPE_REGION_ASSOCIATED_OBJ_DETECTION:
        case ZVIVS_IAA_FUNC_TYPE_TRAFFIC_JAM_DETECTION:
        case ZVIVS_IAA_FUNC_TYPE_TRAFFIC_STATISTICS:
        case ZVIVS_IAA_FUNC_TYPE_SMART_ELEVATOR:
        case ZVIVS_IAA_FUNC_TYPE_OCCUPY_FIRE_PASSAGE:
        case ZVIVS_IAA_FUNC_TYPE_IN_REGION_OBJECT_NUM:
        case ZVIVS_IAA_FUNC_TYPE_TOUCH_ELECTROSTATIC_BALL:
        case ZVIVS_IAA_FUNC_TYPE_COMMON_REGION_RULE:
            return 0;
        default:
            BALG_LOGE("%s iaa_func_type un support zvivs_iaa_func_type_t(%d) :\n",
                      "common_funcfg_iaa_alert_convert", static_cast<int>(type));
            return BALG_TBA_EFUNCTYPE;
    }
}

// ---- following the frame's objects ------------------------------------------------------------

int32_t updata_traj_positio_size(const loop_queue_t* p_loop_queue, point_size_t* position) {
    BALG_CHECK(p_loop_queue != nullptr && position != nullptr, "(p_loop_queue != NULL)",
               "updata_traj_positio_size p_loop_queue is null");
    // The queue may be read in place only if its entries have the size expected here. Another
    // stride counts as 0 held entries and so takes the copying route below, as an empty queue
    // does.
    const int32_t held = p_loop_queue->stride == static_cast<int32_t>(sizeof(impl_rule_traj))
                             ? loop_queue_get_size(p_loop_queue)
                             : 0;
    if (held > 0) {
        // A queue of trajectory entries that holds some: its oldest and newest read in place.
        const auto* front =
            static_cast<const impl_rule_traj*>(loop_queue_peek_k(p_loop_queue, held));
        const auto* newest = static_cast<const impl_rule_traj*>(loop_queue_peek_k(p_loop_queue, 1));
        // loop_queue_peek_k counts back from the newest entry, so 1 is the newest and the number
        // held is the oldest. An empty box leaves the position as it was, and the alarm position
        // is not touched here.
        if (!allZero(front->point_size)) position[BALG_POS_START] = front->point_size;
        if (!allZero(newest->point_size)) position[BALG_POS_CURRENT] = newest->point_size;
        return 0;
    }
    // The slower route copies each entry out through the queue's own calls and leaves it to them
    // to report a queue that cannot be read.
    impl_rule_traj impl_rule_traj_v;
    BALG_CALL_T(loop_queue_get_front_data(p_loop_queue, &impl_rule_traj_v),
                "loop_queue_get_front_data(p_loop_queue, (void*)&impl_rule_traj)");
    if (!allZero(impl_rule_traj_v.point_size))
        position[BALG_POS_START] = impl_rule_traj_v.point_size;
    BALG_CALL_T(LOOP_QUEUE_GET_K(p_loop_queue, &impl_rule_traj_v, 1),
                "loop_queue_get_k_curr_data(p_loop_queue, (void*)&impl_rule_traj)");
    if (!allZero(impl_rule_traj_v.point_size))
        position[BALG_POS_CURRENT] = impl_rule_traj_v.point_size;
    return 0;
}

namespace {

// The trajectory entry's words from the engine object (all but its position).
__attribute__((always_inline)) inline void entryWords(const tba_mot_obj& o, impl_rule_traj* t) {
    t->state = o.base_info.state;
    t->type = o.base_info.obj_type;
    t->sub_type = o.base_info.sub_type;
    t->words[0] = o.base_info.motion_status;
    t->words[1] = o.base_info.create_by_ot;
    // The confidence is kept as its raw bits in an integer word, so a reader has to copy it back
    // into a float; a cast of the word would give a meaningless number.
    std::memcpy(&t->words[2], &o.base_info.conf, 4);
}

// `pub`: the box already in the public space (the engine's of this frame), or null.
int32_t makeTraj(const tba_mot_obj& o, balg_image_size_t image_size, uint32_t alarm_position,
                 const zvivs_rect_t* pub, impl_rule_traj* t) {
    entryWords(o, t);
    // A box already in the public space only needs turning into a point and size; the other route
    // converts from picture pixels first and needs a valid picture size.
    if (pub != nullptr) return convert_rect_to_point_size(pub, &t->point_size, alarm_position);
    return convert_image_rect_to_pub_point_size_with_position(&o.base_info.rect, image_size,
                                                              &t->point_size, alarm_position);
}

// A sound queue of trajectory entries, which is pushed and read in place (what loop_queue_push and
// updata_traj_positio_size do, with the entry's size known).
__attribute__((always_inline)) inline bool soundQueue(const loop_queue_t* q) {
    // Each test guards the in-place arithmetic that follows: the stride for the slot address, the
    // index ranges against a write outside the buffer. The length must exceed 1 because one slot
    // always stays unused, so a queue of 1 could never hold an entry.
    return q != nullptr && q->buffer != nullptr &&
           q->stride == static_cast<int32_t>(sizeof(impl_rule_traj)) && q->length > 1 &&
           q->front >= 0 && q->front < q->length && q->rear >= 0 && q->rear < q->length;
}

// The push onto a sound queue of the entry in its newest slot: the start and current positions
// from the oldest and that one.
__attribute__((always_inline)) inline void pushedInPlace(rule_obj* p_rule_obj, loop_queue_t* q,
                                                         const impl_rule_traj& newest) {
    // The new entry already lies in the rear slot; this step only makes it count. With length 4,
    // front 0 and rear 3, next is 0 and meets front, so the oldest entry is given up: front
    // becomes 1 and rear 0. Slots 1, 2 and 3 are then held, so a queue keeps at most length - 1
    // entries.
    const int32_t next = q->rear + 1 == q->length ? 0 : q->rear + 1;
    if (q->front == next && !(q->front == 0 && q->rear == 0))
        q->front = q->front + 1 == q->length ? 0 : q->front + 1;
    q->rear = next;
    // Read after front has moved, so that the start position is that of the oldest entry still
    // held and slides along once the queue is full. With a single entry, start and current come
    // from the same slot.
    const auto* front = reinterpret_cast<const impl_rule_traj*>(
        q->buffer + static_cast<size_t>(q->front) * sizeof(impl_rule_traj));
    if (!allZero(front->point_size))
        p_rule_obj->traj_position_size[BALG_POS_START] = front->point_size;
    if (!allZero(newest.point_size))
        p_rule_obj->traj_position_size[BALG_POS_CURRENT] = newest.point_size;
}

// The rear index names the slot that the next entry goes into. Between the write and pushedInPlace
// this is the newest entry; once rear has moved, the same call gives a different slot, so take the
// pointer first.
__attribute__((always_inline)) inline impl_rule_traj* newestSlot(const loop_queue_t* q) {
    return reinterpret_cast<impl_rule_traj*>(q->buffer +
                                             static_cast<size_t>(q->rear) * sizeof(impl_rule_traj));
}

int32_t pushTraj(rule_obj* p_rule_obj, const impl_rule_traj& traj) {
    loop_queue_t* q = p_rule_obj->p_rule_traj_que;
    // Both routes leave the same result, the entry queued and the start and current positions
    // renewed. A queue that fails the test goes to the general calls, which have their own checks.
    if (soundQueue(q)) {
        std::memcpy(newestSlot(q), &traj, sizeof traj);
        pushedInPlace(p_rule_obj, q, *newestSlot(q));
        return 0;
    }
    BALG_CALL_T(loop_queue_push(p_rule_obj->p_rule_traj_que, &traj),
                "loop_queue_push(p_rule_obj->p_rule_traj_que, (void*)&impl_rule_traj)");
    BALG_CALL_T(
        updata_traj_positio_size(p_rule_obj->p_rule_traj_que, p_rule_obj->traj_position_size),
        "updata_traj_positio_size(p_rule_obj->p_rule_traj_que, &p_rule_obj->traj_position_size)");
    return 0;
}

// The object's entry of this frame onto its trajectory. With the engine's public box and a sound
// queue (the engine's frames) it is made in its slot, without a copy; otherwise made, then pushed.
__attribute__((always_inline)) inline int32_t followObject(rule_obj* p_rule_obj,
                                                           const tba_mot_obj& o,
                                                           balg_image_size_t image_size,
                                                           uint32_t alarm_position,
                                                           const zvivs_rect_t* pub) {
    loop_queue_t* q = p_rule_obj->p_rule_traj_que;
    // The in-place route skips the checked conversion, so it needs a ready box and leaves out the
    // foreground mask position, which goes through makeTraj and can return its failure from there.
    if (pub != nullptr && alarm_position != ZVIVS_ALARM_TRIGGER_FG_MASK && soundQueue(q)) {
        impl_rule_traj* t = newestSlot(q);
        // The slot still holds an old entry or raw memory, and nothing clears it first. Every
        // field of the entry that is read later must therefore be written here or by the
        // conversion on the next line.
        entryWords(o, t);
        balg_rect_point_size(pub, &t->point_size, alarm_position);
        pushedInPlace(p_rule_obj, q, *t);
        return 0;
    }
    impl_rule_traj traj;
    // The entry is built in a local first, so a failed conversion returns before the queue has
    // changed.
    BALG_CALL_T(makeTraj(o, image_size, alarm_position, pub, &traj),
                "convert_image_rect_to_pub_point_size_with_position(&p_tba_obj[i].base_info."
                "rect, image_size, "
                "&impl_rule_traj.point_size, alarm_position)");
    BALG_CALL(pushTraj(p_rule_obj, traj));
    return 0;
}

// Moves an object into another slot by contents. The queue and the record are copied, not their
// pointers, because every slot owns the storage that inputWalk gave it; sharing the pointers would
// leave two slots writing to one trajectory. Only p_tba_obj is shared, as it points to the
// engine's object.
int32_t rule_mot_cache_copy(rule_obj* dst, const rule_obj* src) {
    dst->id = src->id;
    dst->max_traj_len = src->max_traj_len;
    dst->p_tba_obj = src->p_tba_obj;
    BALG_CALL_T(loop_queue_memcpy(dst->p_rule_traj_que, src->p_rule_traj_que),
                "loop_queue_memcpy(p_dst->p_rule_traj_que, p_src->p_rule_traj_que)");
    // The smaller of the two sizes bounds the copy, so slots with different record sizes cannot
    // overrun each other.
    const int32_t n = src->record_size < dst->record_size ? src->record_size : dst->record_size;
    if (n > 0 && dst->p_rule_record && src->p_rule_record)
        std::memcpy(dst->p_rule_record, src->p_rule_record, un(n));
    std::memcpy(dst->filter, src->filter, sizeof dst->filter);
    // The priority moves with its object, as its record does.
    dst->priority = src->priority;
    std::memcpy(dst->traj_position_size, src->traj_position_size, sizeof dst->traj_position_size);
    return 0;
}

// Closes the gaps left by deleted objects and keeps the order of the rest. With live, deleted and
// live objects, slot 2 is copied down to slot 1 and the count becomes 2. An object without an
// engine object is kept. Since kept never passes i, no unread slot is overwritten; the slots left
// over keep old contents until inputCache resets them for a new object.
int32_t rule_mot_cache_delete(rule_input_t* p_rule_input) {
    int32_t kept = 0;
    for (int32_t i = 0; i < p_rule_input->rule_obj_nr; ++i) {
        rule_obj* p_rule_obj = &p_rule_input->p_rule_obj[i];
        if (p_rule_obj->p_tba_obj != nullptr &&
            p_rule_obj->p_tba_obj->base_info.state == BALG_TBA_OBJ_STATE_DELETED)
            continue;
        if (kept != i)
            BALG_CALL_T(rule_mot_cache_copy(&p_rule_input->p_rule_obj[kept], p_rule_obj),
                        "rule_mot_cache_copy(dst, p_rule_obj)");
        ++kept;
    }
    p_rule_input->rule_obj_nr = kept;
    return 0;
}

// For each tracked object, the last kept rule object of its identity (-1 for none).
void matchById(const rule_input_t* in, const tba_mot_obj* objs, int32_t n, int32_t* match) {
    // Writes one entry of match per tracked object, so the array must hold at least n. The index
    // is built from the objects held before this frame adds any.
    const int32_t kept = in->rule_obj_nr;
    const BalgIdIndex index(kept, BalgIdIndex::kLast,
                            [in](int32_t k) { return in->p_rule_obj[k].id; });
    for (int32_t i = 0; i < n; ++i) {
        if (index.ok()) {
            match[i] = index.find(static_cast<uint32_t>(objs[i].id));
            continue;
        }
        // Used when the index could not be made. The scan does not stop at the first hit, so that
        // with a repeated identity the last one wins, just as kLast asks of the index.
        match[i] = -1;
        for (int32_t k = 0; k < kept; ++k)
            if (in->p_rule_obj[k].id == objs[i].id) match[i] = k;
    }
}

int32_t inputCache(tba_input_store_t* p_tba_input, rule_input_t* p_rule_input,
                   balg_image_size_t image_size, uint32_t alarm_position, int32_t max_traj_len) {
    BALG_CHECK(p_tba_input != nullptr && p_rule_input != nullptr, "(p_tba_input != NULL)",
               "balg_rule_input_cache p_tba_input is null");
    const int32_t n = p_tba_input->tba_obj_nr;
    tba_mot_obj* p_tba_obj = p_tba_input->p_tba_obj;
    if (n > 0)
        BALG_CHECK(p_tba_obj != nullptr, "(p_tba_obj != NULL)",
                   "balg_rule_input_cache p_tba_obj is null");
    // Must run before the entries are made, because entryWords copies motion_status into the
    // trajectory. It changes the engine's own objects and not a copy, so whatever reads this input
    // afterwards sees the cleared status as well.
    if (p_rule_input->flag)
        for (int32_t i = 0; i < n; ++i)
            if (p_tba_obj[i].base_info.state > 2) p_tba_obj[i].base_info.motion_status = 0;
    // The input store lends this array as working space for the matches; it needs room for one
    // index per tracked object.
    int32_t* p_match_index = p_tba_input->p_match_flag;
    BALG_CHECK(p_match_index != nullptr || n == 0, "(p_match_index != NULL)",
               "rule_mot_match_tba_mot p_match_index is null");
    // All matches are settled before an object is appended. The indexes therefore stay valid
    // through the next loop, and two new objects with the same identity both count as unmatched.
    matchById(p_rule_input, p_tba_obj, n, p_match_index);
    // The engine's public boxes of this frame, when made for this picture size.
    const zvivs_rect_t* pub = p_tba_input->p_pub_rect != nullptr &&
                                      p_tba_input->pub_rect_w == image_size.width &&
                                      p_tba_input->pub_rect_h == image_size.height &&
                                      image_size.width != 0 && image_size.height != 0
                                  ? p_tba_input->p_pub_rect
                                  : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        if (p_match_index[i] < 0) continue;
        rule_obj* p_rule_obj =
            p_rule_input->p_rule_obj ? &p_rule_input->p_rule_obj[p_match_index[i]] : nullptr;
        BALG_CHECK(p_rule_obj != nullptr, "(p_rule_obj != NULL)",
                   "balg_rule_input_cache p_rule_obj is null");
        // The match was made by identity, so a difference here means that the index or the list is
        // out of step; going on would mix the trajectories of two objects.
        BALG_CHECK(p_rule_obj->id == p_tba_obj[i].id, "(p_rule_obj->id == p_tba_obj[i].id)",
                   "balg_rule_input_cache p_rule_obj->id != p_tba_obj[i].id error");
        BALG_CHECK(p_rule_obj->max_traj_len == max_traj_len,
                   "(p_rule_obj->max_traj_len == max_traj_len)",
                   "balg_rule_input_cache p_rule_obj->max_traj_len == max_traj_len error");
        // Renewed in each frame in which the object is matched, since the rule object holds only a
        // pointer into the engine's list.
        p_rule_obj->p_tba_obj = &p_tba_obj[i];
        // It has said what failed.
        const int32_t followed = followObject(p_rule_obj, p_tba_obj[i], image_size, alarm_position,
                                              pub ? &pub[i] : nullptr);
        if (followed < 0) return followed;
    }
    // New objects come second, once the known ones have been followed. With the list full, an
    // object is logged and passed over, not treated as an error; it stays unmatched and is tried
    // again in the next frame. Slots of objects deleted in this frame do not help yet, because
    // they are freed only at the end.
    for (int32_t i = 0; i < n; ++i) {
        if (p_match_index[i] >= 0) continue;
        if (p_rule_input->rule_obj_nr >= p_rule_input->max_obj_num) {
            BALG_LOGE(" %s failed. %s\n", "(p_rule_input->rule_obj_nr < p_rule_input->max_obj_num)",
                      "tba_obj_nr is more than max obj num");
            continue;
        }
        // The slot may have served an earlier object, so its queue, verdicts, positions and record
        // are reset before the new identity is set. The pointers to its storage are left alone.
        rule_obj* rule_obj_p = &p_rule_input->p_rule_obj[p_rule_input->rule_obj_nr];
        rule_obj_p->id = -1;
        rule_obj_p->p_tba_obj = nullptr;
        rule_obj_p->priority = 2;
        const int32_t ret = loop_queue_memset(rule_obj_p->p_rule_traj_que);
        if (ret < 0) {
            BALG_REPORT_CALL("loop_queue_memset(rule_obj->p_rule_traj_que)", ret);
        } else {
            std::memset(rule_obj_p->filter, 0, sizeof rule_obj_p->filter);
            std::memset(rule_obj_p->traj_position_size, 0, sizeof rule_obj_p->traj_position_size);
            if (rule_obj_p->p_rule_record && rule_obj_p->record_size > 0)
                std::memset(rule_obj_p->p_rule_record, 0, un(rule_obj_p->record_size));
        }
        rule_obj_p->id = p_tba_obj[i].id;
        rule_obj_p->max_traj_len = max_traj_len;
        rule_obj_p->p_tba_obj = &p_tba_obj[i];
        // It has said what failed.
        const int32_t followed = followObject(rule_obj_p, p_tba_obj[i], image_size, alarm_position,
                                              pub ? &pub[i] : nullptr);
        if (followed < 0) return followed;
        // Raised only after the entry has been made: a failed conversion returns with the
        // half-filled slot still outside the counted objects.
        p_rule_input->rule_obj_nr += 1;
    }
    // Comes last, so that objects the engine reports as deleted are gone before a filter or rule
    // looks at the list, and their slots are free for the next frame.
    BALG_CALL_T(rule_mot_cache_delete(p_rule_input), "rule_mot_cache_delete(p_rule_input)");
    return 0;
}

}  // namespace

int32_t balg_rule_input_convert(tba_input_store_t* p_tba_input, rule_input_t* p_rule_input,
                                balg_image_size_t image_size, uint32_t alarm_position,
                                int32_t max_traj_len) {
    BALG_CALL_T(inputCache(p_tba_input, p_rule_input, image_size, alarm_position, max_traj_len),
                "balg_rule_input_cache(p_tba_input, p_rule_input, image_size, alarm_position, "
                "max_traj_len)");
    return 0;
}

int32_t balg_rule_input_convert_img(const tba_input_store_t* p_tba_input,
                                    rule_input_t* p_rule_input, balg_image_size_t image_size,
                                    uint32_t alarm_position) {
    BALG_CHECK(p_tba_input != nullptr && p_rule_input != nullptr, "(p_tba_input != NULL)",
               "balg_rule_input_convert_img p_tba_input is null");
    // A count of detections without their list is a broken frame, not a picture of nobody.
    BALG_CHECK(p_tba_input->p_det_info != nullptr || p_tba_input->det_nr <= 0,
               "(p_tba_input->p_det_info != NULL)",
               "balg_rule_input_convert_img p_det_info is null");
    int32_t n = p_tba_input->det_nr;
    // Detections beyond the capacity of the rule input are left out without a message: with 40
    // detections and room for 32, the first 32 are used.
    if (n > p_rule_input->max_obj_num) n = p_rule_input->max_obj_num;
    p_rule_input->rule_obj_nr = n;
    for (int32_t i = 0; i < n; ++i) {
        rule_obj& o = p_rule_input->p_rule_obj[i];
        // The identity is only the place in this frame's list. The same number in the next frame
        // may be another object, so nothing can be followed over time from it.
        o.id = i;
        zvivs_pub_obj_info_t obj_info;
        std::memset(&obj_info, 0, sizeof obj_info);
        convert_rule_to_pub_obj_info(&obj_info, &p_tba_input->p_det_info[i], &image_size);
        zvivs_rect_t rect;
        std::memcpy(&rect, obj_info.rect, sizeof rect);
        point_size_t point_size;
        BALG_CALL_T(convert_rect_to_point_size(&rect, &point_size, alarm_position),
                    "convert_rect_to_point_size(&obj_info.rect, &point_size, alarm_position)");
        // Only the current position and the identity are set. Queues, filter verdicts, the start
        // position and p_tba_obj are not touched, so a rule fed this way must work from the
        // current position alone.
        o.traj_position_size[BALG_POS_CURRENT] = point_size;
    }
    return 0;
}

// ---- object filters --------------------------------------------------------------------------

namespace {

// The type filter; `named_type` is the object's public type when the caller has it and it is a
// named one (its conversion logs nothing), else -1.
int32_t typeRatioFilterFull(const iaa_common* p_iaa_common, const rule_obj* p_rule_obj,
                            int32_t named_type) {
    // The answer is 0 to keep the object and 1 to filter it out. Missing input of any kind,
    // including an object with no type history, filters the object out and logs why, so a caller
    // need not tell an error from a verdict.
    const char* M = BALG_RULE_MODULE_NAME;
    if (p_iaa_common == nullptr || p_rule_obj == nullptr) {
        BALG_RULE_LOGW(M, "calc_type_ratio_filter: invalid input, p_iaa_common=%p, p_rule_obj=%p\n",
                       static_cast<const void*>(p_iaa_common),
                       static_cast<const void*>(p_rule_obj));
        return 1;
    }
    const tba_mot_obj* obj = p_rule_obj->p_tba_obj;
    if (obj == nullptr) {
        BALG_RULE_LOGW(M, "calc_type_ratio_filter: p_tba_obj is null\n");
        return 1;
    }
    if (obj->p_attr_cont_traj == nullptr) {
        BALG_RULE_LOGW(M, "calc_type_ratio_filter: p_attr_cont_traj is null, obj_id:%d\n", obj->id);
        return 1;
    }
    const int32_t cur_type =
        named_type >= 0
            ? named_type
            : convert_algtype_to_pub(obj->attr_info.obj_type, obj->attr_info.sub_type, obj->id);
    int32_t ext_nr = p_iaa_common->ext_typ_nr;
    // An explicit list settles the matter by the current type alone, and neither the history nor
    // the sensitivity plays a part. The count is cut to the array's capacity first, so that the
    // test cannot read past ext_type.
    if (ext_nr > 0) {
        const int32_t validated =
            ext_nr > ZVIVS_IAA_MAX_EXT_TYPE_NR ? ZVIVS_IAA_MAX_EXT_TYPE_NR : ext_nr;
        if (ext_nr > ZVIVS_IAA_MAX_EXT_TYPE_NR)
            BALG_RULE_LOGW(M, "obj_type_ext_num(%d) exceeds max(%d), truncating\n", ext_nr,
                           ZVIVS_IAA_MAX_EXT_TYPE_NR);
        BALG_RULE_LOGI(M, "obj_id:%d, obj_type_ext_num=%d (validated:%d)\n", obj->id, ext_nr,
                       validated);
        return obj_type_filter(cur_type, 0, p_iaa_common->ext_type, validated) == 0 ? 0 : 1;
    }
    const uint32_t iaa = p_iaa_common->iaa_type;
    if (iaa == 1) {
        BALG_RULE_LOGI(M, "obj_id:%d, fast pass: only ANYTHING type configured\n", obj->id);
        return 0;
    }
    // Bit 0 is exchanged for 0x2000 when it comes with other types: 5 becomes 0x2004. Bit 0 alone
    // has already returned above.
    const uint32_t mask = (iaa & 1u) ? ((iaa & ~1u) | 0x2000u) : iaa;
    const int32_t n = loop_queue_get_size(obj->p_attr_cont_traj);
    // At most 15 entries are examined, and one fewer than are held: 6 held give 5. With one entry
    // or none the loop does not run, the ratio stays 0 and the run 0, so the object ends up
    // filtered out.
    const int32_t examined = (n - 1) < 15 ? (n - 1) : 15;
    int32_t passed = 0, run = 0;
    // The entries are held (examined < n): read in place when the queue holds these records.
    const bool inPlace =
        obj->p_attr_cont_traj->stride == static_cast<int32_t>(sizeof(balg_attr_info_t));
    // A history mostly repeats one type: the answer for the previous entry's engine type is kept
    // when its conversion and test say nothing in the log (named types).
    bool known = false;
    int32_t known_type = 0, known_sub = 0, known_pass = 0;
    // k counts back from the newest entry, and a miss sets run to 0. At the end run is therefore
    // the length of the streak that reaches the oldest examined entry.
    for (int32_t k = 1; k <= examined; ++k) {
        balg_attr_info_t copy;
        const balg_attr_info_t* a = &copy;
        if (inPlace) {
            a = static_cast<const balg_attr_info_t*>(loop_queue_peek_k(obj->p_attr_cont_traj, k));
        } else if (LOOP_QUEUE_GET_K(obj->p_attr_cont_traj, &copy, k) != 0) {
            // An entry that cannot be read breaks the streak like a miss. It also lowers the
            // ratio, as the division below is by all the examined entries.
            run = 0;
            continue;
        }
        if (!known || a->obj_type != known_type || a->sub_type != known_sub) {
            const int32_t t = convert_algtype_to_pub(a->obj_type, a->sub_type, obj->id);
            known_pass = obj_type_filter(t, mask, nullptr, 0) == 0 ? 1 : 0;
            known = obj_type_is_named(t) != 0;
            known_type = a->obj_type;
            known_sub = a->sub_type;
        }
        if (known_pass) {
            ++passed;
            ++run;
        } else {
            run = 0;
        }
    }
    const float ratio =
        examined > 0 ? static_cast<float>(passed) / static_cast<float>(examined) : 0.0f;
    int32_t s = p_iaa_common->sensity;
    // The tables below are indexed by s - 1, so anything outside 1 to 10 has to be replaced before
    // it is used. Only this filter's local value changes, not the configuration.
    if (s < 1 || s > 10) {
        BALG_RULE_LOGW(M, "obj_id:%d, sensity(%d) out of range[%d,%d], using default(%d)\n",
                       obj->id, s, 1, 10, 5);
        s = 5;
    }
    // One value per sensitivity from 1 to 10, and the higher the sensitivity, the less is asked.
    // At 5 the strict pair asks for a ratio of 0.80 or a run of 8, the sensitive pair for 0.50 or
    // 3.
    static const float kStrictRatio[10] = {0.90f, 0.85f, 0.82f, 0.80f, 0.80f,
                                           0.80f, 0.70f, 0.60f, 0.55f, 0.50f};
    static const float kSensitiveRatio[10] = {0.60f, 0.57f, 0.54f, 0.50f, 0.50f,
                                              0.50f, 0.42f, 0.39f, 0.36f, 0.33f};
    static const int32_t kStrictRun[10] = {15, 12, 10, 8, 8, 8, 6, 4, 3, 2};
    static const int32_t kSensitiveRun[10] = {5, 4, 4, 3, 3, 3, 3, 2, 2, 2};
    // Either bit selects the looser tables, even when other types are configured beside it.
    const bool sensitive = (iaa & 1u) || (iaa & 0x2000u);
    float ratio_th = sensitive ? kSensitiveRatio[s - 1] : kStrictRatio[s - 1];
    int32_t run_th = sensitive ? kSensitiveRun[s - 1] : kStrictRun[s - 1];
    // The present table values already lie within these bounds, so the clamps change a threshold
    // only if a table is edited beyond them.
    ratio_th = ratio_th < 0.3f ? 0.3f : ratio_th > 0.9f ? 0.9f : ratio_th;
    run_th = run_th < 2 ? 2 : run_th > 15 ? 15 : run_th;
    const bool cur_match = obj_type_filter(cur_type, mask, nullptr, 0) == 0;
    int32_t filter;
    // The current type has to match in both branches; the history only decides whether that is
    // enough. In strict mode at sensitivity 5, 12 hits in 15 give 0.80 and the object is kept.
    // With 10 in 15 the ratio is about 0.67, and it is kept only if run is at least 8.
    if (ratio >= ratio_th)
        filter = cur_match ? 0 : 1;
    else
        filter = (!cur_match || run < run_th) ? 1 : 0;
    BALG_RULE_LOGI(M,
                   "obj_id:%d, mode:%s, ratio:%.2f/%.2f, consecutive:%d/%d, cur_match:%d, "
                   "sensity:%d, filter:%d\n",
                   obj->id, sensitive ? "sensitive" : "strict", static_cast<double>(ratio),
                   static_cast<double>(ratio_th), run, run_th, cur_match ? 1 : 0, s, filter);
    return filter;
}

// A rule of the "anything" type alone keeps every object that has a type history, whatever its
// type; said without the full filter's setup, as most rules are of that type (every object, every
// frame).
inline int32_t typeRatioFilter(const iaa_common* p_iaa_common, const rule_obj* p_rule_obj,
                               int32_t named_type) {
    // All that the full filter would test before its own quick exit is repeated here, so both give
    // the same answer. An unnamed type, passed as -1, goes the full way because its conversion may
    // write to the log.
    if (named_type >= 0 && p_iaa_common != nullptr && p_iaa_common->ext_typ_nr <= 0 &&
        p_iaa_common->iaa_type == 1 && p_rule_obj != nullptr && p_rule_obj->p_tba_obj != nullptr &&
        p_rule_obj->p_tba_obj->p_attr_cont_traj != nullptr) {
        BALG_RULE_LOGI(BALG_RULE_MODULE_NAME,
                       "obj_id:%d, fast pass: only ANYTHING type configured\n",
                       p_rule_obj->p_tba_obj->id);
        return 0;
    }
    return typeRatioFilterFull(p_iaa_common, p_rule_obj, named_type);
}

}  // namespace

int32_t calc_type_ratio_filter(const iaa_common* p_iaa_common, const rule_obj* p_rule_obj) {
    // The -1 says that no converted type is at hand, so the full filter makes the conversion
    // itself.
    return typeRatioFilter(p_iaa_common, p_rule_obj, -1);
}

namespace {

// What the sensitivity filters ask of every object, made once a frame; an illegal sensitivity is
// left to the filters themselves, which say so for each object.
struct SensityLimits {
    explicit SensityLimits(int32_t s) : legal(s >= 1 && s <= 10), sensity(s) {
        // Made only for a legal sensitivity. Otherwise count_min stays 0 and is not read, because
        // count then calls the full filter.
        if (legal) count_min = obj_sensity_count_min(s);
    }
    int32_t count(int32_t grade) const {
        // Gives 1, filtered out, for a grade below the minimum; a grade equal to the minimum
        // passes.
        return legal ? (grade < count_min ? 1 : 0) : obj_sensity_count_filter(grade, sensity);
    }
    int32_t motion(const balg_obj_statu_stat_t* stat, int32_t max_len) {
        if (!legal) return obj_sensity_motion_filter(stat, max_len, sensity);
        // The limits depend on the trajectory length as well as the sensitivity, so they are made
        // at the first object and again whenever the length changes. Objects that went through
        // inputCache share one length, so once a frame is enough for them.
        if (!motion_made || max_len != motion_len) {
            motion_limits = obj_sensity_motion_limits(max_len, sensity);
            motion_len = max_len;
            motion_made = true;
        }
        return obj_sensity_motion_check(stat, &motion_limits);
    }
    bool legal;
    int32_t sensity;
    int32_t count_min = 0;
    bool motion_made = false;
    int32_t motion_len = 0;
    balg_motion_limits_t motion_limits{};
};

// The public type of the frame's last engine type converted to a named one: a frame's objects are
// mostly of a few types. The conversion of a named type depends on the type and sub-type alone
// (not on the identity, as type 3's does) and logs nothing, so the kept one is the same.
struct NamedTypeMemo {
    int32_t type = -1, sub_type = -1, pub_type = -1;
    // The public type and whether it is named.
    int32_t of(const tba_mot_obj* o, bool* named) {
        const int32_t t = o->attr_info.obj_type, st = o->attr_info.sub_type;
        // A pub_type of -1 marks the memo as empty, so this test comes first: an engine type of -1
        // must not match the starting values.
        if (pub_type >= 0 && t == type && st == sub_type) {
            *named = true;
            return pub_type;
        }
        const int32_t pub = convert_algtype_to_pub(t, st, o->id);
        *named = obj_type_is_named(pub) != 0;
        // Only a conversion that is certain to repeat is kept. Type 3 and unnamed types are
        // converted afresh for each object, and they leave the kept entry in place for the next
        // object that fits it.
        if (*named && t != 3) {
            type = t;
            sub_type = st;
            pub_type = pub;
        }
        return pub;
    }
};

// Sets the four verdicts of one object, where 0 keeps it and 1 filters it out. The return value
// tells only whether the step worked; a filtered object is still a success and stays in the list,
// so a rule has to read the verdicts itself.
int32_t object_filter_inner(rule_obj* p_rule_obj, const iaa_common* p_iaa_common,
                            balg_image_size_t image_size, const tba_param_t* p_tba_param,
                            bool line_region, SensityLimits* limits, NamedTypeMemo* types) {
    const tba_mot_obj* p_tba_obj = p_rule_obj->p_tba_obj;
    if (p_tba_obj == nullptr) {
        // The verdicts are single bytes, so filling with 1 sets every one of them to filtered out:
        // an object without engine data passes no filter.
        std::memset(p_rule_obj->filter, 1, sizeof p_rule_obj->filter);
        return 0;
    }
    bool named = false;
    const int32_t pub_type = types->of(p_tba_obj, &named);
    p_rule_obj->filter[BALG_FILTER_TYPE] =
        static_cast<int8_t>(typeRatioFilter(p_iaa_common, p_rule_obj, named ? pub_type : -1));
    // The box in the public space is the size filter's input: a filter that reads no box (off, or
    // by real size) takes none, unless the conversion would fail (no picture size), which fails
    // the step as it does with any filter.
    point_size_t ps{};
    const int32_t mode = p_iaa_common->size_filter.mode;
    if ((mode != ZVIVS_IAA_FILTER_MODE_DISABLE && mode != ZVIVS_IAA_FILTER_MODE_SINGLE_USUAL) ||
        image_size.width == 0 || image_size.height == 0)
        BALG_CALL_T(
            convert_image_rect_to_pub_point_size(&p_tba_obj->base_info.rect, image_size, &ps),
            "convert_image_rect_to_pub_point_size(&p_tba_obj->base_info.rect, image_size, "
            "&point_size)");
    // A mode the size filter does not know (off) keeps every object: no call for it.
    const bool sized = mode == ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL ||
                       mode == ZVIVS_IAA_FILTER_MODE_SINGLE_USUAL ||
                       mode == ZVIVS_IAA_FILTER_MODE_MULTI_PIXEL;
    const int32_t size = sized ? obj_size_filter(&p_iaa_common->size_filter, ps.width, ps.height,
                                                 static_cast<int32_t>(p_tba_obj->attr_info.truth_w),
                                                 static_cast<int32_t>(p_tba_obj->attr_info.truth_h),
                                                 zvivs_point_t{ps.x, ps.y}, pub_type)
                               : 0;
    // The size filter returns a verdict or a negative error in one number. Only the negative is
    // handed on as a failure; a verdict of 1 goes on into the filter array.
    BALG_CALL_T(size < 0 ? size : 0, "obj_size_filter(&p_iaa_common->size_filter, ...)");
    p_rule_obj->filter[BALG_FILTER_SIZE] = static_cast<int8_t>(size);
    int32_t grade = p_tba_obj->attr_info.geometry_motion_state;
    const int32_t s = p_iaa_common->sensity;
    // For sensitivities 4, 5 and 6 the grade the engine has already worked out is used. Outside
    // them a line or region rule computes its own grade from the tracker parameters, so
    // p_tba_param matters only on this path.
    if (line_region && (s < 4 || s > 6)) {
        BALG_CALL_T(compute_geometry_motion(p_tba_obj, p_tba_param, s, &grade),
                    "compute_geometry_motion(p_tba_obj, p_tba_param, p_iaa_common->sensity, "
                    "&geometry_motion_state)");
    }
    p_rule_obj->filter[BALG_FILTER_GEOMETRY] = static_cast<int8_t>(limits->count(grade));
    p_rule_obj->filter[BALG_FILTER_MOT] = static_cast<int8_t>(limits->motion(
        &p_tba_obj->statistics_info.type_statu_stat.obj_statu_stat, p_rule_obj->max_traj_len));
    return 0;
}

int32_t objectsFilter(rule_input_t* p_rule_input, const iaa_common* p_iaa_common,
                      balg_image_size_t image_size, const tba_param_t* p_tba_param,
                      bool line_region) {
    BALG_CHECK(p_rule_input != nullptr && p_iaa_common != nullptr, "(p_rule_input != NULL)",
               "common_objects_filter p_rule_input is null");
    // Shared by all objects of this call, so the limits and the last converted type are worked out
    // once and reused. Both end with the call, so a changed configuration takes effect at the next
    // one.
    SensityLimits limits(p_iaa_common->sensity);
    NamedTypeMemo types;
    for (int32_t i = 0; i < p_rule_input->rule_obj_nr; ++i) {
        rule_obj* o = &p_rule_input->p_rule_obj[i];
        BALG_CALL_T(object_filter_inner(o, p_iaa_common, image_size, p_tba_param, line_region,
                                        &limits, &types),
                    "object_filter_inner(&p_rule_input->p_rule_obj[i], p_iaa_common, image_size)");
        // Must follow the inner filter, which has just written this verdict. It lifts the geometry
        // test for every object of such an input, even for one without engine data; the other
        // three verdicts stand.
        if (p_rule_input->flag) o->filter[BALG_FILTER_GEOMETRY] = 0;
    }
    return 0;
}

}  // namespace

int32_t common_objects_filter(rule_input_t* p_rule_input, const iaa_common* p_iaa_common,
                              balg_image_size_t image_size) {
    // The null parameters are never read, because false keeps the inner filter from computing a
    // grade of its own.
    return objectsFilter(p_rule_input, p_iaa_common, image_size, nullptr, false);
}

int32_t line_region_objects_filter(rule_input_t* p_rule_input, const iaa_common* p_iaa_common,
                                   balg_image_size_t image_size, const tba_param_t* p_tba_param) {
    return objectsFilter(p_rule_input, p_iaa_common, image_size, p_tba_param, true);
}

// ---- output ----------------------------------------------------------------------------------

int32_t balg_rule_decide_alert(rule_output_t* p_rule_output, int32_t id, uint32_t status,
                               const char* module) {
    // Returns 1 when the alert was taken and 0 when the list is full. A rule that keeps its own
    // alarmed state should change it only on 1, or the object would count as alarmed without an
    // alert having gone out.
    if (p_rule_output->alert_nr >= p_rule_output->max_alarm_num) {
        BALG_RULE_LOGW(
            module ? module : BALG_RULE_MODULE_NAME,
            "[%s]decided alerts reach max_alarm_num(%d), id:%d alarms in a later frame\n",
            module ? module : "", p_rule_output->max_alarm_num, id);
        return 0;
    }
    // Only the identity and the status are noted. The public record is made later by
    // balg_rule_output_fill, which looks the object up again by this identity.
    p_rule_output->p_alert_id[p_rule_output->alert_nr] = id;
    p_rule_output->p_alert_status[p_rule_output->alert_nr] = static_cast<int32_t>(status);
    p_rule_output->alert_nr += 1;
    return 1;
}

namespace {
// Declared ahead because the three public calls below stand before its body; both belong to the
// same unnamed namespace, so this is the same function.
int32_t alertHead(rule_output_t* out, int32_t rule_idx, int32_t at, int32_t slot, uint32_t status,
                  int32_t with_object, zvivs_pub_obj_info_t** obj, const char* copy_text,
                  const char* status_text);
}  // namespace

int32_t balg_rule_alert_head(rule_output_t* out, int32_t at, int32_t slot, uint32_t status,
                             int32_t with_object, zvivs_pub_obj_info_t** obj) {
    // Uses rule copy 0, the one that every output record is expected to have filled in.
    return balg_rule_alert_head_of(out, 0, at, slot, status, with_object, obj);
}

int32_t balg_rule_alert_head_of(rule_output_t* out, int32_t rule_idx, int32_t at, int32_t slot,
                                uint32_t status, int32_t with_object, zvivs_pub_obj_info_t** obj) {
    return alertHead(out, rule_idx, at, slot, status, with_object, obj, nullptr, nullptr);
}

int32_t balg_rule_alert_head_texts(rule_output_t* out, int32_t at, int32_t slot, uint32_t status,
                                   int32_t with_object, zvivs_pub_obj_info_t** obj,
                                   const char* copy_text, const char* status_text) {
    // The texts replace only the wording of the two error reports, so that a rule's log can name
    // its own call; null keeps the usual text.
    return alertHead(out, 0, at, slot, status, with_object, obj, copy_text, status_text);
}

namespace {

int32_t alertHead(rule_output_t* out, int32_t rule_idx, int32_t at, int32_t slot, uint32_t status,
                  int32_t with_object, zvivs_pub_obj_info_t** obj, const char* copy_text,
                  const char* status_text) {
    // at is the place in the alert list and slot picks the function block, and the two may differ.
    // Rule copy 0 is accepted whatever rule_copy_nr says; higher ones must lie below it.
    BALG_CHECK(out != nullptr && at >= 0 && at < out->max_alarm_num && slot >= 0 &&
                   slot < out->max_alarm_num && rule_idx >= 0 &&
                   (rule_idx == 0 || rule_idx < out->rule_copy_nr),
               "(at < max_alarm_num)", "fill_alert_out_info alert index out of range");
    const zvivs_rule_cfg_t* rule = &out->rule[rule_idx];
    const void* func = rule->function_info_ptr[0];
    zvivs_alert_info_t& a = out->alert_info_ptr[at];
    // Taken from the pointer that outputWalk set, so the object record is written in place and
    // nothing is allocated for an alert.
    zvivs_pub_obj_info_t* object = a.obj_info[0];
    a.word0 = sizeof(zvivs_alert_info_t);
    a.alarm = 1;
    a.obj_nr = with_object ? 1 : 0;
    a.function_nr = 1;
    a.obj_nr_ext = 0;
    // The alert points to the rule in the output record instead of holding a copy, so it is good
    // only as long as that record and its memory are.
    a.rule = const_cast<zvivs_rule_cfg_t*>(rule);
    // The slot is used again for later alerts, so old fields are cleared first. The caller gets
    // the pointer before the steps that can fail, and fills in the object itself.
    std::memset(object, 0, sizeof *object);
    if (obj != nullptr) *obj = object;
    // Each alert gets its own copy of the function block, because the next step writes this
    // alert's status into it. The order matters: copying after the status was set would put the
    // configured status back.
    const int32_t r1 = base_rule_copy_func(out->pp_function_info_ptr[slot], func,
                                           BALG_TBA_STRUCT_TYPE(func), nullptr);
    if (r1 < 0) {
        BALG_REPORT_CALL(
            copy_text != nullptr
                ? copy_text
                : "base_rule_copy_func(p_rule_output->pp_function_info_ptr[i], "
                  "p_rule_output->rule->function_info_ptr[0], "
                  "(zvivs_iaa_func_type_t)BALG_TBA_STRUCT_TYPE(p_rule_output->rule->function_info_"
                  "ptr[0]))",
            r1);
        return r1;
    }
    const int32_t r2 = base_rule_set_alarm_status(out->pp_function_info_ptr[slot],
                                                  BALG_TBA_STRUCT_TYPE(func), status);
    if (r2 < 0) {
        BALG_REPORT_CALL(status_text != nullptr
                             ? status_text
                             : "base_rule_set_alarm_status(p_rule_output->pp_function_info_ptr[i], "
                               "func_type, p_rule_output->p_alert_status[i])",
                         r2);
        return r2;
    }
    a.function_info_ptr[0] = out->pp_function_info_ptr[slot];
    return 0;
}

}  // namespace

void balg_rule_output_result(const rule_output_t* out, rule_lib_output* p_output) {
    // Hands out the list itself and not a copy, so the result stays valid only until this output
    // record is filled again.
    p_output->result->alert_nr = out->alert_nr;
    p_output->result->alert_info_ptr = out->alert_info_ptr;
}

int32_t balg_rule_output_fill(rule_output_t* p_rule_output, const rule_input_t* p_rule_input,
                              balg_image_size_t image_size, rule_lib_output* p_output) {
    BALG_CHECK(p_rule_output != nullptr && p_rule_input != nullptr && p_output != nullptr,
               "(p_rule_output != NULL)", "fill_alert_out_info p_rule_output is null");
    // Counts the alerts really written. It trails i once an object has been passed over, which
    // keeps the public list free of gaps.
    int32_t filled = 0;
    const int32_t n = p_rule_output->alert_nr < p_rule_output->max_alarm_num
                          ? p_rule_output->alert_nr
                          : p_rule_output->max_alarm_num;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = p_rule_output->p_alert_id[i];
        const rule_obj* found = nullptr;
        for (int32_t k = 0; k < p_rule_input->rule_obj_nr && found == nullptr; ++k)
            if (p_rule_input->p_rule_obj[k].id == id) found = &p_rule_input->p_rule_obj[k];
        // An alert whose object has left the list, or has no engine data, is dropped with a
        // warning and the others still go out.
        if (found == nullptr || found->p_tba_obj == nullptr) {
            BALG_RULE_LOGW(BALG_RULE_MODULE_NAME, "find_obj_by_id failed, can't find obj_id = %d\n",
                           id);
            continue;
        }
        zvivs_pub_obj_info_t* slot = nullptr;
        // With three decided alerts and the second one's object gone, the third is written at
        // place 1 with function block 2. Blocks go by i, so no two alerts of a frame share one.
        const int32_t r =
            balg_rule_alert_head(p_rule_output, filled, i,
                                 static_cast<uint32_t>(p_rule_output->p_alert_status[i]), 1, &slot);
        if (r < 0) {
            BALG_REPORT_CALL("fill_alert_out_info(p_rule_output, p_rule_input, image_size)", r);
            return r;
        }
        convert_base_to_pub_obj_info(slot, found->p_tba_obj, &image_size);
        ++filled;
    }
    // From here on the count is that of the written alerts and no longer that of the decided ones.
    // p_alert_id and p_alert_status are not moved up, so their indexes match the alert list only
    // if nothing was dropped.
    p_rule_output->alert_nr = filled;
    // Levels are given for every followed object, with or without an alert, so p_obj_level must
    // have room for rule_obj_nr entries.
    for (int32_t i = 0; i < p_rule_input->rule_obj_nr; ++i) {
        p_output->p_obj_level[i].id = p_rule_input->p_rule_obj[i].id;
        p_output->p_obj_level[i].level = p_rule_input->p_rule_obj[i].priority;
        p_output->p_obj_level[i].level2 = 0;
    }
    p_output->obj_level_nr = p_rule_input->rule_obj_nr;
    p_output->result->alert_nr = p_rule_output->alert_nr;
    p_output->result->alert_info_ptr = p_rule_output->alert_info_ptr;
    return 0;
}

// The printed order relies on the verdicts lying in the array as type, size, geometry and motion;
// a null array is passed over without an error.
int32_t balg_rule_print_filter(const int8_t* filter, int32_t id) {
    if (filter == nullptr) return 0;
    BALG_RULE_LOGI(BALG_RULE_MODULE_NAME,
                   "id:%4d filter::type:%d size:%d geometry_motion:%d mot_motion:%d\n", id,
                   filter[0], filter[1], filter[2], filter[3]);
    return 0;
}

int32_t balg_rule_print_position(const point_size_t* p, int32_t id) {
    if (p == nullptr) return 0;
    // The point is the centre of the box, so the corners lie half a size away on each side. Halves
    // are whole numbers: x 100 with width 51 gives 75 and 125. Three positions are read from p,
    // the start, current and alarm ones, so a shorter array must not be passed.
    const auto box = [](const point_size_t& q, int i) {
        return i == 0   ? q.x - q.width / 2
               : i == 1 ? q.y - q.height / 2
               : i == 2 ? q.x + q.width / 2
                        : q.y + q.height / 2;
    };
    BALG_RULE_LOGI(BALG_RULE_MODULE_NAME,
                   "id:%4d, start:[(%4d, %4d),(%4d, %4d)] cur:[(%4d, %4d),(%4d, %4d)] alarm:[(%4d, "
                   "%4d),(%4d, %4d)]\n",
                   id, box(p[0], 0), box(p[0], 1), box(p[0], 2), box(p[0], 3), box(p[1], 0),
                   box(p[1], 1), box(p[1], 2), box(p[1], 3), box(p[2], 0), box(p[2], 1),
                   box(p[2], 2), box(p[2], 3));
    return 0;
}

// Tests a handle before a rule uses it: the magic number in its head and a second copy behind a
// pointer must both equal the caller's. The order counts, since each test reads through what the
// one before has checked.
int32_t balg_rule_check_handle(const balg_rule_handle_head_t* h, int32_t magic) {
    BALG_CHECK(h != nullptr, "(p_rule_handle !=NULL)", "check_handle handle is null");
    BALG_CHECK(h->magic_num == magic, "(p_rule_handle->magic_num == g_magic_num)",
               "check_handle p_rule_handle->magic_num == g_magic_num");
    BALG_CHECK(h->p_recheck_magic_num != nullptr && h->p_recheck_magic_num[0] == magic,
               "(p_rule_handle->p_recheck_magic_num[0] == g_magic_num)",
               "check_handle p_recheck_magic_num[0] == g_magic_num");
    return 0;
}
