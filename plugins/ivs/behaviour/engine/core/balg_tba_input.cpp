// Object input and output of the engine: the frame's picture, detections and foreground record,
// one persistent record per tracked object with its trajectories, statistics, decided type, real
// size, speed and motion grade; and after the rules, the public output objects with their
// metadata and the caller's output record.
#include <atomic>
#include <cmath>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_debug.h"
#include "plugins/ivs/behaviour/engine/base/base_id_index.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_calibrate.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"

namespace {

// The shared counter goes back to 0 once it is above this value, so 1036800 itself is still handed
// out.
constexpr int32_t kMaxFrameCounter = 1036800;
// Length in entries of the window over the continuous trajectory, used both for the type and
// status votes and as the longest span for the speed.
constexpr int32_t kStatEntries = 15;

// The frame index given to pictures that carry none; shared by all engines of the process.
std::atomic<int32_t> g_frame_counter{0};

// Turns a negative count into 0 before it enters size arithmetic; cast directly, -1 would become a
// huge size_t and wreck the offsets.
size_t un(int32_t v) {
    return v > 0 ? static_cast<size_t>(v) : 0;
}

// Places one ring queue at the cursor: aligned header, then length * stride bytes of entries. The
// cursor is passed by reference and ends behind the buffer, so calls can be chained. Its steps
// must stay equal to those of queueSize, which measures the same room.
loop_queue_t* carveQueue(uint8_t*& p, int32_t stride, int32_t length) {
    p = balg_align_ptr(p);
    auto* q = reinterpret_cast<loop_queue_t*>(p);
    // The header takes a fixed 32 bytes, not sizeof(loop_queue_t). If the struct grows past that,
    // its tail would overlap the first entry, and both this number and the one in queueSize have
    // to change.
    p += 32;
    q->stride = stride;
    q->length = length > 0 ? length : 0;
    q->buffer = p;
    q->front = q->rear = 0;
    p += un(length) * un(stride);
    return q;
}

// Running size after one queue, with the same alignment, 32 header bytes and entry bytes that
// carveQueue steps over.
size_t queueSize(size_t s, int32_t stride, int32_t length) {
    return balg_align_size(s) + 32 + un(length) * un(stride);
}

// Newest value of a per-frame history array. A null or empty history reads as 0, so a caller for
// whom 0 has a meaning of its own has to test the pointer itself, as add_metadata does.
int32_t lastOf(const int32_t* arr, int32_t len) {
    return (arr != nullptr && len >= 1) ? arr[len - 1] : 0;
}

// Decides whether a frame goes into the long-interval queue, where c is the number of frames the
// object had before this one. L of 0 keeps the first frame alone, -1 keeps each frame, and 5 keeps
// c = 0, 5, 10 and so on. The test for 0 has to come first because c % 0 is undefined.
bool pushLong(int32_t c, int32_t L) {
    if (L == 0) return c == 0;
    if (L == -1) return true;
    return c % L == 0;
}

}  // namespace

// ---- stores ------------------------------------------------------------------------------------

int32_t balg_tba_input_calc(void*, int32_t n, int32_t L, size_t* size) {
    // Adds the input store to the size reached so far in *size. Each step here has a twin in
    // balg_tba_input_alloc, in the same order and with the same alignment; a block added to one
    // and not to the other makes the carving run past the memory that was measured.
    size_t s = balg_align_size(*size) + sizeof(tba_input_store_t);
    s = balg_align_size(s) + un(n) * sizeof(zvivs_alg_tba_det_t);
    s = balg_align_size(s) + sizeof(zvivs_pic_v2_t);
    // Detection and tracking rectangles follow the record directly, n of each, with no alignment
    // step between; the alloc function places them the same way.
    s = balg_align_size(s) + sizeof(zvivs_alg_fgbg_info_t) + 2 * un(n) * sizeof(zvivs_rect_t);
    s = balg_align_size(s) + un(n) * sizeof(int32_t);
    s = balg_align_size(s) + un(n) * sizeof(tba_mot_obj);
    // Four queues per object: base and attribute entries, each with a continuous and a
    // long-interval trajectory of L entries.
    for (size_t i = 0; i < un(n); ++i) {
        s = queueSize(s, sizeof(balg_base_info_t), L);
        s = queueSize(s, sizeof(balg_base_info_t), L);
        s = queueSize(s, sizeof(balg_attr_info_t), L);
        s = queueSize(s, sizeof(balg_attr_info_t), L);
    }
    s = balg_align_size(s) + un(n) * sizeof(zvivs_rect_t);
    *size = s;
    return 0;
}

// Carves the input store out of memory the caller owns, starting at *cursor, and moves the cursor
// to the end. Nothing is allocated here, so the blocks live exactly as long as the caller's
// memory, and that memory must be at least as large as balg_tba_input_calc measured.
int32_t balg_tba_input_alloc(tba_input_store_t** out, int32_t n, int32_t L, uint8_t** cursor) {
    uint8_t* p = balg_align_ptr(*cursor);
    auto* in = reinterpret_cast<tba_input_store_t*>(p);
    p += sizeof(tba_input_store_t);
    p = balg_align_ptr(p);
    in->p_det_info = reinterpret_cast<zvivs_alg_tba_det_t*>(p);
    p += un(n) * sizeof(zvivs_alg_tba_det_t);
    p = balg_align_ptr(p);
    in->pic_v2 = reinterpret_cast<zvivs_pic_v2_t*>(p);
    p += sizeof(zvivs_pic_v2_t);
    p = balg_align_ptr(p);
    in->fgbg_info = reinterpret_cast<zvivs_alg_fgbg_info_t*>(p);
    p += sizeof(zvivs_alg_fgbg_info_t);
    // The two rectangle arrays are reachable through this record alone, which is why
    // convert_fgbg_info has to save their pointers before it clears the record.
    in->fgbg_info->det_rects = reinterpret_cast<zvivs_rect_t*>(p);
    p += un(n) * sizeof(zvivs_rect_t);
    in->fgbg_info->track_rects = reinterpret_cast<zvivs_rect_t*>(p);
    p += un(n) * sizeof(zvivs_rect_t);
    p = balg_align_ptr(p);
    in->p_match_flag = reinterpret_cast<int32_t*>(p);
    p += un(n) * sizeof(int32_t);
    p = balg_align_ptr(p);
    in->p_tba_obj = reinterpret_cast<tba_mot_obj*>(p);
    p += un(n) * sizeof(tba_mot_obj);
    for (size_t i = 0; i < un(n); ++i) {
        tba_mot_obj& o = in->p_tba_obj[i];
        // An unused slot gets just its id and its queues here. The other fields are cleared by
        // memset_tba_mot_obj when tba_mot_obj_cache claims the slot for a new object.
        o.id = -1;
        o.p_base_cont_traj = carveQueue(p, sizeof(balg_base_info_t), L);
        o.p_base_inter_traj = carveQueue(p, sizeof(balg_base_info_t), L);
        o.p_attr_cont_traj = carveQueue(p, sizeof(balg_attr_info_t), L);
        o.p_attr_inter_traj = carveQueue(p, sizeof(balg_attr_info_t), L);
    }
    p = balg_align_ptr(p);
    in->p_pub_rect = reinterpret_cast<zvivs_rect_t*>(p);
    p += un(n) * sizeof(zvivs_rect_t);
    // A size of 0 goes with p_pub_rect holding no boxes yet; balg_tba_input_pub_boxes stores the
    // real size when it has converted them.
    in->pub_rect_w = in->pub_rect_h = 0;
    in->max_obj_num = n > 0 ? n : 0;
    in->tba_obj_nr = 0;
    in->det_nr = 0;
    *out = in;
    *cursor = p;
    return 0;
}

namespace {

// The output store with the metadata blocks of every output object kept beside it.
struct OutputStore {
    // Must stay the first member: storeOf turns a pointer to it back into a pointer to the whole
    // store.
    tba_output_store_t pub;
    // One trajectory block and one motion block per output slot, found by the same index as the
    // object in result->obj_ptr.
    zvivs_alg_tba_meta_t** traj;
    zvivs_alg_tba_meta_t** motion;
    int32_t max_obj;
    int32_t max_traj;
};

// Lays out the output store in one walk used for both passes. With b null it just adds up offsets;
// with a base it also sets the pointers on the way. As the offsets come from the same statements,
// measuring and placing cannot drift apart. Returns the offset behind the last block, counted from
// b. Offsets are aligned, not addresses, so b itself must be aligned.
size_t outputWalk(uint8_t* b, OutputStore** out, const balg_cap_param_t* cap, size_t start) {
    const size_t a = un(cap->max_alarm_num), n = un(cap->max_ot_obj_num),
                 T = un(cap->max_ot_traj_len);
    size_t off = balg_align_size(start);
    OutputStore* s = b ? reinterpret_cast<OutputStore*>(b + off) : nullptr;
    off += sizeof(OutputStore);
    off = balg_align_size(off);
    if (s) s->traj = reinterpret_cast<zvivs_alg_tba_meta_t**>(b + off);
    off += n * sizeof(void*);
    off = balg_align_size(off);
    if (s) s->motion = reinterpret_cast<zvivs_alg_tba_meta_t**>(b + off);
    off += n * sizeof(void*);
    off = balg_align_size(off);
    zvivs_alg_tba_output_t* result =
        b ? reinterpret_cast<zvivs_alg_tba_output_t*>(b + off) : nullptr;
    off += sizeof(zvivs_alg_tba_output_t);
    off = balg_align_size(off);
    if (result) result->obj_ptr = reinterpret_cast<zvivs_pub_obj_info_t*>(b + off);
    off += n * sizeof(zvivs_pub_obj_info_t);
    for (size_t i = 0; i < n; ++i) {
        off = balg_align_size(off);
        auto* traj = b ? reinterpret_cast<zvivs_alg_tba_meta_t*>(b + off) : nullptr;
        off += sizeof(zvivs_alg_tba_meta_t);
        // The points start right behind the trajectory block and the width and height pairs right
        // behind the points, T of each, so one block and its arrays form a single stretch of
        // memory.
        if (traj) traj->u.traj.points = reinterpret_cast<zvivs_point_t*>(b + off);
        off += T * sizeof(zvivs_point_t);
        if (traj) traj->u.traj.sizes = reinterpret_cast<int32_t(*)[2]>(b + off);
        off += T * 2 * sizeof(int32_t);
        off = balg_align_size(off);
        auto* motion = b ? reinterpret_cast<zvivs_alg_tba_meta_t*>(b + off) : nullptr;
        off += sizeof(zvivs_alg_tba_meta_t);
        // s is set exactly when b is, so result is valid here too.
        if (s) {
            s->traj[i] = traj;
            s->motion[i] = motion;
            // Slot 0 is wired to the trajectory and slot 1 to the motion block, the same order in
            // which add_metadata and add_alarm_metadata append them.
            result->obj_ptr[i].attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(traj);
            result->obj_ptr[i].attr_data[1] = reinterpret_cast<zvivs_obj_attr_t*>(motion);
        }
    }
    off = balg_align_size(off);
    if (result) result->alert_info_ptr = reinterpret_cast<zvivs_alert_info_t*>(b + off);
    off += a * sizeof(zvivs_alert_info_t);
    for (size_t i = 0; i < a; ++i) {
        off = balg_align_size(off);
        off += sizeof(zvivs_rule_cfg_t) + 268 + 512;  // a copy of the alert's rule with its blocks
        off += 512;
        off = balg_align_size(off);
        zvivs_pub_obj_info_t* obj = b ? reinterpret_cast<zvivs_pub_obj_info_t*>(b + off) : nullptr;
        off += sizeof(zvivs_pub_obj_info_t);
        off = balg_align_size(off);
        // Each alert gets its own pointer array with room for max_alarm_num objects, so the total
        // for these arrays grows with the square of that number: 10 alerts take 100 pointers.
        auto** ext = b ? reinterpret_cast<zvivs_pub_obj_info_t**>(b + off) : nullptr;
        off += a * sizeof(void*);
        if (result) {
            result->alert_info_ptr[i].obj_info[0] = obj;
            result->alert_info_ptr[i].obj_info_ext = ext;
        }
    }
    if (s) {
        s->pub.result = result;
        s->pub.policy_type = 0;
        // The capacities are kept because the output step has to clamp to what was really laid
        // out: convert_obj limits objects by max_obj, add_metadata limits points by max_traj.
        s->max_obj = static_cast<int32_t>(n);
        s->max_traj = static_cast<int32_t>(T);
        result->byte_size = sizeof(zvivs_alg_tba_output_t);
    }
    if (out) *out = s;
    return off;
}

// Valid only for a pointer that came from balg_tba_output_alloc, since it relies on pub being the
// first member of a larger OutputStore.
OutputStore* storeOf(tba_output_store_t* p) {
    return reinterpret_cast<OutputStore*>(p);
}

}  // namespace

// The measuring pass: a null base makes the walk write nothing, and starting from *size makes the
// result the running total including the blocks measured before.
int32_t balg_tba_output_calc(void*, const balg_cap_param_t* cap, size_t* size) {
    *size = outputWalk(nullptr, nullptr, cap, *size);
    return 0;
}

// The placing pass. The base is aligned first and the walk starts at offset 0, because the walk
// aligns offsets relative to the base.
int32_t balg_tba_output_alloc(tba_output_store_t** out, const balg_cap_param_t* cap,
                              uint8_t** cursor) {
    uint8_t* base = balg_align_ptr(*cursor);
    OutputStore* s = nullptr;
    const size_t end = outputWalk(base, &s, cap, 0);
    *out = &s->pub;
    *cursor = base + end;
    return 0;
}

// Prepares the store for a new frame while keeping its layout: counts go to 0 and the first object
// of each alert is zeroed in place, but no pointer is touched. max_alarm_num must not exceed the
// number the store was laid out for, as the loop indexes the alert array with it. The second
// parameter is not used.
int32_t balg_tba_output_clear(tba_output_store_t* p_tba_output, int32_t, int32_t max_alarm_num) {
    BALG_CHECK(p_tba_output != nullptr, "(p_tba_output != NULL)",
               "balg_tba_output_clear  p_tba_output is null");
    zvivs_alg_tba_output_t* result = p_tba_output->result;
    BALG_CHECK(result != nullptr, "(p_tba_output->result != NULL)",
               "balg_tba_output_clear  p_tba_output->result is null");
    BALG_CHECK(result->obj_ptr != nullptr, "(p_tba_output->result->obj_ptr != NULL)",
               "balg_tba_output_clear  p_tba_output->result->obj_ptr is null");
    BALG_CHECK(result->alert_info_ptr != nullptr, "(p_tba_output->result->alert_info_ptr != NULL)",
               "balg_tba_output_clear  p_tba_output->result->alert_info_ptr is null");
    result->alert_nr = 0;
    // Old entries in obj_ptr are left as they are; the count alone hides them, and convert_obj
    // fills the slots again before raising it.
    result->obj_nr = 0;
    for (int32_t i = 0; i < max_alarm_num; ++i)
        if (result->alert_info_ptr[i].obj_info[0] != nullptr)
            std::memset(result->alert_info_ptr[i].obj_info[0], 0, sizeof(zvivs_pub_obj_info_t));
    return 0;
}

// ---- frame input -------------------------------------------------------------------------------

namespace {

// Fills the store's foreground record from the first metadata item of the FGBG kind. Rectangles
// are copied into the store's own arrays, at most m of each, while the picture planes are taken
// over as pointers.
int32_t convert_fgbg_info(const zvivs_alg_tba_input_t* input, zvivs_alg_fgbg_info_t* fgbg,
                          int32_t m) {
    BALG_CHECK(fgbg != nullptr, "(fgbg_info != NULL)", "convert_fgbg_info  fgbg_info is null");
    // Saved before the memset below, which would otherwise wipe the pointers to the arrays carved
    // for this record.
    zvivs_rect_t* det_rects = fgbg->det_rects;
    zvivs_rect_t* track_rects = fgbg->track_rects;
    const zvivs_alg_fgbg_info_t* src = nullptr;
    if (const zvivs_alg_tba_metadata_t* meta = input->metadata) {
        const int32_t n =
            meta->item_num < ZVIVS_ALG_TBA_META_MAX ? meta->item_num : ZVIVS_ALG_TBA_META_MAX;
        // The first item of the right kind ends the search. The item itself is the record here,
        // unlike pictures, which hang on the item's data pointer. A negative item_num simply gives
        // no pass through the loop.
        for (int32_t i = 0; i < n && src == nullptr; ++i)
            if (meta->items[i] != nullptr && meta->items[i]->kind == ZVIVS_ALG_TBA_META_FGBG)
                src = reinterpret_cast<const zvivs_alg_fgbg_info_t*>(meta->items[i]);
    }
    std::memset(fgbg, 0, sizeof *fgbg);
    fgbg->det_rects = det_rects;
    fgbg->track_rects = track_rects;
    fgbg->byte_size = sizeof *fgbg;
    fgbg->type = ZVIVS_ALG_TBA_META_FGBG;
    // A frame without foreground data is normal: the record is marked invalid, with counts of 0,
    // and the call still succeeds.
    if (src == nullptr) {
        fgbg->is_invalid = 1;
        return 0;
    }
    fgbg->height = src->height;
    fgbg->width = src->width;
    fgbg->channels = src->channels;
    fgbg->fg_bg_len = src->fg_bg_len;
    // Pointers into the caller's memory, not copies; that memory has to stay valid for as long as
    // this record is read.
    fgbg->fg_data = src->fg_data;
    fgbg->bg_data = src->bg_data;
    fgbg->is_invalid = src->is_invalid;
    // Keeps a count within the store's array and within reason: with m = 64, 100 becomes 64, -3
    // becomes 0, and a null source array gives 0 whatever its count says, so the copies below
    // never read from null.
    const auto clampCount = [m](int32_t v, const void* arr) {
        return arr == nullptr || v < 0 ? 0 : v > m ? m : v;
    };
    fgbg->ivs_det_num = clampCount(src->ivs_det_num, src->det_rects);
    fgbg->ivs_track_num = clampCount(src->ivs_track_num, src->track_rects);
    if (fgbg->ivs_det_num > 0)
        std::memcpy(det_rects, src->det_rects, un(fgbg->ivs_det_num) * sizeof(zvivs_rect_t));
    if (fgbg->ivs_track_num > 0)
        std::memcpy(track_rects, src->track_rects, un(fgbg->ivs_track_num) * sizeof(zvivs_rect_t));
    return 0;
}

// Fills the store's picture from the best source at hand: a V2 picture in the metadata, else a V1
// picture converted, else the plain image_info with its plane addresses. The process-wide counter
// advances in all three cases.
int32_t convert_image_v2(const zvivs_alg_tba_input_t* input, zvivs_pic_v2_t* pic_v2) {
    // Written before a source is chosen. A V2 picture overwrites it with its own index, since the
    // whole struct is copied.
    pic_v2->index = static_cast<uint32_t>(g_frame_counter.fetch_add(1));
    const zvivs_pic_v2_t* v2 = nullptr;
    const zvivs_pic_v1_t* v1 = nullptr;
    if (const zvivs_alg_tba_metadata_t* meta = input->metadata) {
        const int32_t n =
            meta->item_num < ZVIVS_ALG_TBA_META_MAX ? meta->item_num : ZVIVS_ALG_TBA_META_MAX;
        for (int32_t i = 0; i < n; ++i) {
            const zvivs_alg_tba_meta_item_t* it = meta->items[i];
            // Items without data are passed over. The loop does not stop at a hit, so if several
            // pictures of one kind are present, the last one counts.
            if (it == nullptr || it->data == nullptr) continue;
            if (it->kind == ZVIVS_ALG_TBA_META_PIC_V2)
                v2 = static_cast<const zvivs_pic_v2_t*>(it->data);
            if (it->kind == ZVIVS_ALG_TBA_META_PIC_V1)
                v1 = static_cast<const zvivs_pic_v1_t*>(it->data);
        }
    }
    if (v2 != nullptr) {
        std::memcpy(pic_v2, v2, sizeof *pic_v2);
    } else if (v1 != nullptr) {
        BALG_CALL_T(convert_picv1tov2(pic_v2, v1, 1), "convert_picv1tov2(pic_v2, pic_v1, 1)");
    } else {
        // parse_tba_input has already made sure that image_info is not null. The plane addresses
        // are given apart from it and are set only when the caller supplies the array, which must
        // then hold three entries.
        std::memcpy(pic_v2, input->image_info, 36);
        if (input->plane_addr != nullptr) {
            pic_v2->buffer_addr1.addr1 = input->plane_addr[0];
            pic_v2->buffer_addr1.addr2 = input->plane_addr[1];
            pic_v2->buffer_addr1.addr3 = input->plane_addr[2];
        }
        // Set again after the copy, this time from the value behind the increment. If the counter
        // stood at 7 and no other engine counts in between, the line at the top gives 7 and this
        // one 8.
        pic_v2->index = static_cast<uint32_t>(g_frame_counter.load());
        BALG_LOGW("tba input moetadate  does not have pic info\n");
    }
    // Wraps the counter without a lock. A failed exchange reloads expected with the current value,
    // so if another engine has already set the counter to 0, the condition turns false and the
    // loop ends instead of resetting it twice.
    int32_t expected = g_frame_counter.load();
    while (expected > kMaxFrameCounter && !g_frame_counter.compare_exchange_weak(expected, 0)) {
    }
    return 0;
}

// Checks the caller's frame and copies detections, foreground record and picture into the store.
// Tracked objects are not copied here; tba_mot_obj_cache takes them straight from the input.
int32_t parse_tba_input(const zvivs_alg_tba_input_t* input, int32_t m,
                        tba_input_store_t* p_tba_input) {
    BALG_CHECK(input != nullptr, "(input != NULL)", "parse_tba_input  input is null");
    BALG_CHECK(p_tba_input != nullptr, "(p_tba_input != NULL)",
               "parse_tba_input  p_tba_input is null");
    // Required even if the metadata carries a picture, because the height is read from it below.
    BALG_CHECK(input->image_info != nullptr, "(input->image_info != NULL)",
               "parse_tba_input  input->image_info  is null");
    // Too many objects is an error for the frame, while too many detections are merely cut off
    // further down.
    BALG_CHECK(input->num <= m, "(input->num <= max_ot_obj_num)",
               "parse_tba_input  input->num <= p_tba_input->max_obj_num error");
    const int32_t img_height = input->image_info->image_info.height;
    BALG_CHECK(img_height != 0, "(img_height*img_height != 0)",
               "parse_tba_input  img_height*img_height == 0 error");
    // With m = 64, 80 detections become 64. A negative count or a missing array becomes 0, and the
    // copy below is then skipped.
    int32_t det_nr = input->det_num < m ? input->det_num : m;
    if (det_nr < 0 || input->det_info == nullptr) det_nr = 0;
    p_tba_input->det_nr = det_nr;
    const int32_t ret = convert_fgbg_info(input, p_tba_input->fgbg_info, m);
    if (ret < 0) {
        BALG_REPORT_CALL("convert_fgbg_info(input, p_tba_input->fgbg_info, max_ot_obj_num)", ret);
        return ret;
    }
    if (det_nr > 0)
        std::memcpy(p_tba_input->p_det_info, input->det_info,
                    un(det_nr) * sizeof(zvivs_alg_tba_det_t));
    const int32_t pic = convert_image_v2(input, p_tba_input->pic_v2);
    if (pic < 0) {
        BALG_REPORT_CALL("convert_image_v2(input, p_tba_input->pic_v2)", pic);
        return pic;
    }
    return 0;
}

// Copies an object's record into another slot. A plain struct assignment would also copy the four
// queue pointers, leaving two slots sharing one set of queues and losing the other set, so the
// queue contents are copied and each slot keeps its own buffers.
int32_t tba_mot_cache_copy(tba_mot_obj* dst, const tba_mot_obj* src) {
    dst->id = src->id;
    dst->frame_count = src->frame_count;
    BALG_CALL(loop_queue_memcpy(dst->p_base_cont_traj, src->p_base_cont_traj));
    BALG_CALL(loop_queue_memcpy(dst->p_base_inter_traj, src->p_base_inter_traj));
    BALG_CALL(loop_queue_memcpy(dst->p_attr_cont_traj, src->p_attr_cont_traj));
    BALG_CALL(loop_queue_memcpy(dst->p_attr_inter_traj, src->p_attr_inter_traj));
    dst->base_info = src->base_info;
    dst->attr_info = src->attr_info;
    dst->statistics_info = src->statistics_info;
    return 0;
}

// Removes records in the DELETED state by moving the later ones down, keeping their order. It
// looks at the state stored in the previous frame, so an object reported as deleted stays in the
// store for that frame and goes at the start of the next.
int32_t tba_mot_obj_cache_delete(tba_input_store_t* p_tba_input) {
    BALG_CHECK(p_tba_input != nullptr, "(p_tba_input!=NULL)",
               "tba_mot_obj_cache_delete p_tba_input is null");
    tba_mot_obj* p_tba_objs = p_tba_input->p_tba_obj;
    BALG_CHECK(p_tba_objs != nullptr || p_tba_input->tba_obj_nr == 0, "(p_tba_objs!=NULL)",
               "tba_mot_obj_cache_delete p_tba_objs is null");
    // kept is both the next free slot and the number of survivors. For A, B (deleted), C, the
    // record of C is copied from slot 2 to slot 1 and kept ends at 2. Since kept never passes i, a
    // source is not overwritten before it has been read. Indexes into the array from before this
    // call no longer hold.
    int32_t kept = 0;
    for (int32_t i = 0; i < p_tba_input->tba_obj_nr; ++i) {
        if (p_tba_objs[i].base_info.state == BALG_TBA_OBJ_STATE_DELETED) continue;
        if (kept != i)
            BALG_CALL_T(tba_mot_cache_copy(&p_tba_objs[kept], &p_tba_objs[i]),
                        "tba_mot_cache_copy(p_dst_mot_obj, p_tba_obj)");
        ++kept;
    }
    p_tba_input->tba_obj_nr = kept;
    return 0;
}

// Takes one tracker object over into its engine record. Fields it does not name keep their value,
// which matters for a known object: start_rect, truth_speed and geometry_motion_state carry over
// from frame to frame.
int32_t alg_obj_to_balg_obj(tba_mot_obj* balg_obj, const zvivs_alg_tba_obj_t* alg_obj) {
    const int32_t len = alg_obj->trajectory.val_traj_len;
    // An object without a trajectory entry is refused before anything is written, as its newest
    // flags could not be read.
    if (len < 1) {
        BALG_LOGE(" %s failed. %s\n", "(alg_obj->trajectory.val_traj_len >= 1)",
                  "val_traj_len must >=1");
        BALG_REPORT_CALL("alg_obj_to_baseinfo(&balg_obj->base_info, alg_obj)", BALG_TBA_ECHECK);
        return BALG_TBA_ECHECK;
    }
    balg_obj->id = alg_obj->id;
    balg_base_info_t& b = balg_obj->base_info;
    b.state = alg_obj->state;
    b.rect = alg_obj->rect;
    b.obj_type = alg_obj->type;
    b.sub_type = alg_obj->sub_type;
    b.conf = alg_obj->conf;
    // The tracker keeps these two as histories; the engine record takes the newest entry.
    b.create_by_ot = lastOf(alg_obj->trajectory.create_by_ot, len);
    b.motion_status = lastOf(alg_obj->trajectory.motion_status, len);
    b.val_traj_len = len;
    // A starting value: update_obj_type_sub_type replaces it later in the frame with the type
    // decided over the window.
    balg_obj->attr_info.obj_type = alg_obj->type;
    balg_obj->attr_info.sub_type = alg_obj->sub_type;
    // Cleared so that a width from an earlier frame does not linger when no real size can be
    // worked out for this one.
    balg_obj->attr_info.truth_w = 0.0f;
    return 0;
}

// Copies the camera position of this frame into the object, so that each trajectory entry carries
// the position under which it was seen. Needed only with scan_enable, and then per_frame_info and
// its three values are mandatory.
int32_t setPtz(tba_mot_obj* o, const zvivs_alg_tba_input_t* input) {
    BALG_CHECK(input->per_frame_info != nullptr, "(input->per_frame_info != NULL)",
               "input per_frame_info is null");
    const float* ptz = input->per_frame_info->ptz_info;
    BALG_CHECK(ptz != nullptr, "(input->per_frame_info->ptz_info != NULL)",
               "input per_frame_info ptz_info is null");
    o->base_info.ptz_value_a = ptz[0] / 100.0f;
    o->base_info.ptz_value_b = ptz[1] / 100.0f;
    // The divisor 18000 means the angle comes in hundredths of a degree: 9000 is 90 degrees and
    // gives about 1.5708. The product is formed in double and narrowed at the end.
    o->base_info.ptz_angle_rad =
        static_cast<float>(static_cast<double>(ptz[2]) * 3.14159 / 18000.0);
    return 0;
}

// Empties a slot for a new object part by part. Zeroing the whole struct would destroy the
// pointers to its four queues, which are set once when the store is carved.
void memset_tba_mot_obj(tba_mot_obj* o) {
    o->id = -1;
    o->frame_count = 0;
    std::memset(&o->base_info, 0, sizeof o->base_info);
    std::memset(&o->attr_info, 0, sizeof o->attr_info);
    std::memset(&o->statistics_info, 0, sizeof o->statistics_info);
    loop_queue_memset(o->p_base_cont_traj);
    loop_queue_memset(o->p_base_inter_traj);
    loop_queue_memset(o->p_attr_cont_traj);
    loop_queue_memset(o->p_attr_inter_traj);
}

// Brings the tracker's objects into the persistent records in three steps: find the record of each
// input object, update the known ones, then append the new ones. Matching is finished before
// anything is appended, so the stored indexes refer to the records of earlier frames. Records
// missing from this input are left untouched and stay until their state is DELETED.
int32_t tba_mot_obj_cache(const zvivs_alg_tba_input_t* input, const tba_param_t* p_tba_param,
                          tba_input_store_t* p_tba_input) {
    BALG_CHECK(p_tba_param != nullptr, "(p_tba_param != NULL)",
               "tba_mot_obj_cache p_tba_param is null");
    BALG_CHECK(p_tba_input != nullptr, "(p_tba_input != NULL)",
               "tba_mot_obj_cache p_balg_mot_obj_pack is null");
    BALG_CHECK(input != nullptr, "(input != NULL)", "tba_mot_obj_cache input is null");
    const int32_t m = p_tba_param->cap_param.max_ot_obj_num;
    // A frame without objects needs no object array.
    BALG_CHECK(input->obj_info != nullptr || input->num <= 0, "(input->obj_info != NULL)",
               "tba_mot_obj_cache input->obj_info is null");
    // Also protects p_match_flag, which has room for max_ot_obj_num entries and is written once
    // per input object.
    BALG_CHECK(input->num <= m, "(input->num <= p_tba_param->cap_param.max_ot_obj_num)",
               "tba_mot_obj_cache input->num <= p_tba_param->cap_param.max_ot_obj_num");
    tba_mot_obj* p_tba_obj = p_tba_input->p_tba_obj;
    int32_t* p_match_flag = p_tba_input->p_match_flag;
    if (p_tba_obj == nullptr || p_match_flag == nullptr) {
        BALG_LOGE(" %s failed. %s\n",
                  p_tba_obj == nullptr ? "(p_tba_obj != NULL)" : "(p_match_flag != NULL)",
                  p_tba_obj == nullptr ? "get_match_flag p_tba_obj is null"
                                       : "get_match_flag p_match_flag is null");
        BALG_REPORT_CALL("get_match_flag(input, p_match_flag, p_tba_objs, tba_obj_nr)",
                         BALG_TBA_ECHECK);
        return BALG_TBA_ECHECK;
    }
    const int32_t num = input->num > 0 ? input->num : 0;
    // The last engine object of each identity, through an index instead of every pair.
    const BalgIdIndex engineIds(p_tba_input->tba_obj_nr, BalgIdIndex::kLast,
                                [p_tba_obj](int32_t k) { return p_tba_obj[k].id; });
    for (int32_t i = 0; i < num; ++i) {
        if (engineIds.ok()) {
            p_match_flag[i] = engineIds.find(static_cast<uint32_t>(input->obj_info[i].id));
            continue;
        }
        // The slow way, used if the index could not be built. It has no break on purpose: the last
        // record with the id wins, just as with kLast above.
        p_match_flag[i] = -1;
        for (int32_t k = 0; k < p_tba_input->tba_obj_nr; ++k)
            if (p_tba_obj[k].id == input->obj_info[i].id) p_match_flag[i] = k;
    }
    const int32_t L = p_tba_param->hyper_param.long_interval;
    const bool scan = p_tba_param->function_param.scan_enable != 0;
    for (int32_t i = 0; i < num; ++i) {
        if (p_match_flag[i] < 0) continue;
        tba_mot_obj* o = &p_tba_obj[p_match_flag[i]];
        BALG_CALL_T(alg_obj_to_balg_obj(o, &input->obj_info[i]),
                    "alg_obj_to_balg_obj(p_tba_obj, &p_alg_obj[i])");
        if (scan) BALG_CALL(setPtz(o, input));
        // Pushed after the conversion and the camera position, because the queue entry is taken
        // from base_info as it stands now.
        BALG_CALL(loop_queue_push(o->p_base_cont_traj, &o->base_info));
        // c is the number of frames before this one. With L = 5, a new object is pushed at c = 0,
        // then skipped for c = 1 to 4 and pushed again at c = 5, its sixth frame.
        const int32_t c = o->frame_count;
        o->frame_count = c + 1;
        if (pushLong(c, L)) BALG_CALL(loop_queue_push(o->p_base_inter_traj, &o->base_info));
    }
    for (int32_t i = 0; i < num; ++i) {
        if (p_match_flag[i] >= 0) continue;
        const zvivs_alg_tba_obj_t& a = input->obj_info[i];
        const int32_t len = a.trajectory.val_traj_len;
        // Objects with an id above 100000000 whose newest create_by_ot is 1 get no record, hence
        // no statistics or attributes. convert_obj may still pass one of them straight to the
        // output.
        if (len > 0 && lastOf(a.trajectory.create_by_ot, len) == 1 && a.id > 100000000) continue;
        // A full store is logged and costs only the new object; the known ones were already
        // updated in the loop above.
        if (p_tba_input->tba_obj_nr >= m) {
            BALG_LOGE(" %s failed. %s\n", "(tba_obj_nr < p_tba_param->cap_param.max_ot_obj_num)",
                      "tba_obj_nr is more than max obj num");
            continue;
        }
        tba_mot_obj* o = &p_tba_obj[p_tba_input->tba_obj_nr];
        memset_tba_mot_obj(o);
        BALG_CALL_T(alg_obj_to_balg_obj(o, &a), "alg_obj_to_balg_obj(p_tba_obj, &p_alg_obj[i])");
        // This frame is counted at once, so frame_count - 1 is the c that pushLong expects.
        o->frame_count = 1;
        // Set just here, at the first sighting, since the update of a known object does not write
        // start_rect.
        o->base_info.start_rect = o->base_info.rect;
        if (scan) BALG_CALL(setPtz(o, input));
        BALG_CALL(loop_queue_push(o->p_base_cont_traj, &o->base_info));
        // Needs no pushLong test: for c = 0 it is true whatever the interval is.
        BALG_CALL(loop_queue_push(o->p_base_inter_traj, &o->base_info));
        // Raised after the record is filled, so the count covers finished records only.
        p_tba_input->tba_obj_nr += 1;
    }
    return 0;
}

}  // namespace

void balg_tba_input_pub_boxes(tba_input_store_t* p_tba_input) {
    // A picture without a size leaves them unmade, and each module converts (and fails) as it
    // would alone.
    const int32_t w = p_tba_input && p_tba_input->pic_v2 ? p_tba_input->pic_v2->width : 0;
    const int32_t h = p_tba_input && p_tba_input->pic_v2 ? p_tba_input->pic_v2->height : 0;
    if (p_tba_input == nullptr || p_tba_input->p_pub_rect == nullptr || w == 0 || h == 0) return;
    // Box i belongs to record i, so the array is good only until the next compaction or position
    // update.
    for (int32_t i = 0; i < p_tba_input->tba_obj_nr; ++i)
        convert_image_rect_to_pub(&p_tba_input->p_tba_obj[i].base_info.rect, w, h,
                                  &p_tba_input->p_pub_rect[i]);
    // Tells which picture size the boxes were converted with.
    p_tba_input->pub_rect_w = w;
    p_tba_input->pub_rect_h = h;
}

// Start of a frame. The order matters: parsing checks the input pointer that the later steps use,
// and compaction must come before matching, both to free slots for new objects and because the
// match flags are indexes that moving records would make wrong.
int32_t balg_tba_input_process(tba_input_store_t* p_tba_input, const zvivs_alg_tba_input_t* input,
                               tba_param_t* p_tba_param) {
    BALG_CHECK(p_tba_param != nullptr, "(p_tba_param != NULL)",
               "balg_tba_input_process p_tba_param is null");
    BALG_CALL_T(parse_tba_input(input, p_tba_param->cap_param.max_ot_obj_num, p_tba_input),
                "parse_tba_input(input, p_tba_param->cap_param.max_ot_obj_num, p_tba_input)");
    BALG_CALL_T(tba_mot_obj_cache_delete(p_tba_input), "tba_mot_obj_cache_delete(p_tba_input)");
    BALG_CALL_T(tba_mot_obj_cache(input, p_tba_param, p_tba_input),
                "tba_mot_obj_cache(input, p_tba_param, p_tba_input)");
    debug_dump_frame(p_tba_input, input, p_tba_param);
    return 0;
}

// ---- statistics, attributes --------------------------------------------------------------------

int32_t update_obj_type_sub_type(balg_statistics_info_t* S, balg_attr_info_t* A, int32_t C) {
    // Decides type and sub type from two sources. First the detector's votes over the window give
    // type b, sub type c and their share r; then the classifier's scores give s, tsub and a share
    // q, which may overrule them. What the classifier may change depends on b.
    const balg_obj_type_stat_t& t = S->type_statu_stat.obj_type_stat;
    const int32_t num = t.num < BALG_TBA_MAX_TYPE_STAT ? t.num : BALG_TBA_MAX_TYPE_STAT;
    int32_t od_total_count = 0;
    for (int32_t i = 0; i < num; ++i) od_total_count += t.class_count[i];
    // The votes must add up to the recorded count, since that count is the divisor of r below.
    if (t.count != od_total_count) {
        BALG_LOGE(" %s failed. %s\n", "(p_obj->count == od_total_count)",
                  "check_type_statis check od count");
        BALG_REPORT_CALL("check_type_statis(p_od_statistics)", BALG_TBA_ECHECK);
        return BALG_TBA_ECHECK;
    }
    if (t.count == 0)
        BALG_LOGW("0 == od_total_count, check_type_statis check od count not bu 0 \n");
    int32_t b = 0, c = 0;
    float r = 0.0f;
    if (t.count != 0) {
        // Entries are pairs of type and sub type, so the same type can occur in several of them.
        // With a single voted entry, its type is taken as it is.
        int32_t positive = 0, only = -1;
        for (int32_t i = 0; i < num; ++i)
            if (t.class_count[i] > 0) {
                ++positive;
                only = i;
            }
        if (positive >= 2) {
            int32_t best = -1, runner = -1;
            for (int32_t i = 0; i < num; ++i) {
                if (t.class_count[i] <= 0) continue;
                // The comparison is strict, so on a tie the earlier entry stays in front. The
                // former leader becomes the runner-up.
                if (best < 0 || t.class_count[i] > t.class_count[best]) {
                    runner = best;
                    best = i;
                } else if (runner < 0 || t.class_count[i] > t.class_count[runner]) {
                    runner = i;
                }
            }
            b = t.class_[best];
            // Type 0 gives way to the runner-up even when it has more votes: 9 votes for type 0
            // and 4 for type 2 give b = 2. If the runner-up is also type 0, with another sub type,
            // b stays 0.
            if (b == 0 && runner >= 0) b = t.class_[runner];
        } else if (positive == 1) {
            b = t.class_[only];
        }
        // The sub type comes from the strongest entry whatever b became. With (0, 7) at 9 votes
        // and (2, 48) at 4, b is 2 and c is 7.
        int32_t top = -1;
        for (int32_t i = 0; i < num; ++i)
            if (top < 0 || t.class_count[i] > t.class_count[top]) top = i;
        c = top >= 0 ? t.sub_class[top] : 0;
        // Share of votes that back exactly this pair. (2, 48) at 9 and (2, 50) at 4 give r = 9/13,
        // about 0.69. When b came from the runner-up, the pair may match no entry at all, and r is
        // then 0.
        int32_t agree = 0;
        for (int32_t i = 0; i < num; ++i)
            if (t.class_[i] == b && t.sub_class[i] == c) agree += t.class_count[i];
        r = static_cast<float>(agree) / static_cast<float>(t.count);
    } else {
        BALG_LOGW("p_od_statistics->count is zero \n");
    }
    // The detector's answer is stored first, so each early return below leaves a complete result
    // behind.
    A->obj_type = b;
    A->sub_type = c;

    const balg_oc_statistics_t& oc = S->oc_statistics;
    const int32_t ocn =
        oc.oc_num < BALG_TBA_MAX_OC_CLASS ? (oc.oc_num > 0 ? oc.oc_num : 0) : BALG_TBA_MAX_OC_CLASS;
    // The small start value keeps F above 0, so the division for q is defined even if no score is
    // positive.
    float F = 0.000001f, G4 = 0.000001f, G5 = 0.000001f;
    int32_t best = -1;
    for (int32_t i = 0; i < ocn; ++i) {
        if (oc.oc_score[i] > 0) {
            F += oc.oc_score[i];
            if (oc.oc_class[i] == 4) G4 += oc.oc_score[i];
            if (oc.oc_class[i] == 5) G5 += oc.oc_score[i];
        }
        if (best < 0 || oc.oc_score[i] > oc.oc_score[best]) best = i;
    }
    const int32_t s = best >= 0 ? oc.oc_class[best] : 0;
    const int32_t tsub = best >= 0 ? oc.oc_sub_class[best] : 0;
    float mscore = best >= 0 ? oc.oc_score[best] : 0.0f;
    // Classes 4 and 5 support each other: when one of them wins, the other's scores count for it.
    // With class 5 at 4, class 4 at 3 and class 1 at 3, the winner is 5 and q is about 7/10
    // instead of 4/10. The pooling comes after the winner is chosen, so it raises confidence but
    // does not alter the choice.
    if (s == 5 && G4 > 0) mscore += G4;
    if (s == 4 && G5 > 0) mscore += G5;
    // The classifier needs more than C observations to be heard. Until then q is 0.001, which can
    // beat the detector only when r is below that, as in the case where no vote matches the pair.
    const float q = oc.oc_count > C ? mscore / F : 0.001f;
    BALG_LOGI("oc statis obj score:%3f, bold_type:%d, sub_type:%d\n", static_cast<double>(q), s,
              tsub);
    if (b != 0 && b != 2) {
        // Either being surer than the detector or passing one half is enough: with r = 0.8 and q =
        // 0.6 the classifier's type still replaces b.
        if (s != b && (q > r || q > 0.5f)) A->obj_type = s;
        // A credible classification outranks both the votes and the comparison just made, and
        // brings its sub type along.
        if (oc.credible_oc == 1) {
            A->obj_type = oc.credible_type;
            A->sub_type = oc.credible_sub_type;
            BALG_LOGI("credible_oc is enable, update obj_type(%d), sub_type(%d)\n\n", A->obj_type,
                      A->sub_type);
        }
        // For types other than 14 the decision ends here, with the detector's sub type unless a
        // credible one was set. Type 14 goes on to take the classifier's sub type as well.
        if (b != 14) return 0;
    }
    // Only type 14 and type 2 with a sub type other than 48 get past this line.
    if (b == 0 || (b == 2 && c == 48)) return 0;
    // Without a classification the detector's sub type stands.
    if (best >= 0) A->sub_type = tsub;
    // For type 2 the credible result changes just the sub type; the type itself stays the
    // detector's.
    if (oc.credible_oc == 1) {
        A->sub_type = oc.credible_sub_type;
        BALG_LOGI("credible_oc is enable, sub_type(%d)\n\n", A->sub_type);
    }
    return 0;
}

namespace {

// Updates the geometry statistics with the newest state and recounts the type and status votes. It
// reads the trajectory that balg_tba_input_process has just extended, and its votes are what
// update_obj_type_sub_type decides on.
int32_t balg_tba_update_statistics(tba_input_store_t* p_tba_input, const tba_param_t* p_tba_param) {
    BALG_CHECK(p_tba_input->p_tba_obj != nullptr || p_tba_input->tba_obj_nr < 1,
               "(p_tba_obj != NULL)", "balg_tba_update_statistics_info p_tba_obj is null");
    const int32_t fps = balg_tba_video_fps(p_tba_param);
    const balg_image_size_t img = balg_tba_image_size(p_tba_param);
    for (int32_t i = 0; i < p_tba_input->tba_obj_nr; ++i) {
        tba_mot_obj* o = &p_tba_input->p_tba_obj[i];
        balg_statistics_info_t& st = o->statistics_info;
        // Saved before the updates below change the pack, so the previous frame's figures remain
        // available beside the new ones.
        st.pre_geomotry_pack = st.geomotry_pack;
        balg_geometry_pack_t& g = st.geomotry_pack;
        g.max_local_count = fps;
        // The motion state read here is still that of the previous frame, as balg_tba_update_attr
        // runs later. At 25 frames per second the limit is 125 below state 2 and 2500 from state 2
        // on; the local limit above is 25.
        g.max_global_count = o->attr_info.geometry_motion_state < 2 ? fps * 5 : fps * 100;
        BALG_CALL_T(
            statistics_geometry_update(&g.global_geometry_stat, &o->base_info, img,
                                       g.max_global_count),
            "statistics_geometry_update(geometry_pack.global_geometry_stat, base_info, image_size, "
            "geometry_pack.max_global_count)");
        BALG_CALL_T(statistics_geometry_update(&g.local_geometry_stat, &o->base_info, img,
                                               g.max_local_count),
                    "geometry_update_inner(p_tba_obj->statistics_info.geomotry_pack, "
                    "p_tba_obj->base_info, img_size)");
        // Counted afresh over the window: the pair table is read only up to its count of pairs
        // and a pair is written whole when it is added, so the counts are all that is cleared.
        st.type_statu_stat.obj_type_stat.count = 0;
        st.type_statu_stat.obj_type_stat.num = 0;
        std::memset(&st.type_statu_stat.obj_statu_stat, 0,
                    sizeof st.type_statu_stat.obj_statu_stat);
        const int32_t entries = loop_queue_get_size(o->p_base_cont_traj);
        // The window is the newest 15 entries, or fewer for a young object.
        const int32_t n = entries < kStatEntries ? entries : kStatEntries;
        // n entries are held: each is read in place.
        for (int32_t k = 1; k <= n; ++k) {
            const auto* bi =
                static_cast<const balg_base_info_t*>(loop_queue_peek_k(o->p_base_cont_traj, k));
            // A deleted entry gives no vote but still uses up its place in the window; no older
            // entry is read in its stead.
            if (bi->state == BALG_TBA_OBJ_STATE_DELETED) continue;
            statistics_type_update(bi, &st.type_statu_stat.obj_type_stat);
            statistics_statu_update(bi, &st.type_statu_stat.obj_statu_stat);
        }
    }
    return 0;
}

// Middle of the box's lower edge in public coordinates, taken as the object's position for
// measuring distance. A box from x = 100 to 140 gives x = 120 before conversion.
void bottomCentre(const zvivs_rect_t& r, balg_image_size_t img, zvivs_point_t* out) {
    const zvivs_point_t p{static_cast<int16_t>((r.ul.x + r.lr.x) / 2), r.lr.y};
    convert_image_point_to_pub(&p, img.width, img.height, out);
}

// Works out each object's type, real size, speed and motion grade from the statistics of this
// frame. Calibration failures are reported and skipped, so they do not keep the object from
// getting its motion grade.
int32_t balg_tba_update_attr(tba_input_store_t* p_tba_input, balg_calibra_handle_t* cali,
                             const tba_param_t* p) {
    BALG_CHECK(p_tba_input->p_tba_obj != nullptr || p_tba_input->tba_obj_nr < 1,
               "(p_tba_obj != NULL)", "balg_tba_update_attr p_tba_obj is null");
    const int32_t fps = balg_tba_video_fps(p);
    const balg_image_size_t img = balg_tba_image_size(p);
    for (int32_t i = 0; i < p_tba_input->tba_obj_nr; ++i) {
        tba_mot_obj* o = &p_tba_input->p_tba_obj[i];
        BALG_CALL_T(update_obj_type_sub_type(&o->statistics_info, &o->attr_info, OC_CREDIBLE_COUNT),
                    "update_obj_type_sub_type(&p_tba_obj->statistics_info, &p_tba_obj->attr_info, "
                    "OC_CREDIBLE_COUNT)");
        balg_base_info_t cur;
        if (LOOP_QUEUE_GET_K(o->p_base_cont_traj, &cur, 1) == 0) {
            zvivs_rect_t rect_1024;
            // The calibration works on public coordinates, so the box is converted first; if that
            // fails, the size step is left out.
            if (convert_image_rect_to_pub(&cur.rect, img.width, img.height, &rect_1024) == 0) {
                const int32_t ret = BALG_TBA_CALIBRATE_GetObjSize(
                    cali, rect_1024, &o->attr_info.truth_w, &o->attr_info.truth_h);
                if (ret < 0)
                    BALG_REPORT_CALL(
                        "BALG_TBA_CALIBRATE_GetObjSize(p_calibra_handle, rect_1024, w, h)", ret);
            }
            // A box without width or height gives no usable position, so the speed is set to 0
            // directly instead of being averaged.
            if (cur.rect.lr.x == cur.rect.ul.x || cur.rect.lr.y == cur.rect.ul.y) {
                o->attr_info.truth_speed = 0.0f;
                BALG_LOGD("[get_truth_speed] get cur_rect_info failed, no worries\n");
            } else {
                const int32_t entries = loop_queue_get_size(o->p_base_cont_traj);
                // The speed is measured over up to 15 entries, not between neighbouring frames,
                // which evens out jitter of the box. With one entry, both points are the same.
                const int32_t k = entries < kStatEntries ? entries : kStatEntries;
                balg_base_info_t pre;
                if (k >= 1 && LOOP_QUEUE_GET_K(o->p_base_cont_traj, &pre, k) == 0) {
                    zvivs_point_t p1{}, p2{};
                    bottomCentre(pre.rect, img, &p1);
                    bottomCentre(cur.rect, img, &p2);
                    float d = 0.0f;
                    const int32_t ret = BALG_TBA_CALIBRATE_GetDistance(cali, p1, p2, &d);
                    if (ret < 0) {
                        BALG_REPORT_CALL(
                            "BALG_TBA_CALIBRATE_GetDistance(p_calibra_handle, p1, p2, d)", ret);
                    } else {
                        const float before = o->attr_info.truth_speed;
                        // Distance per frame times frames per second. At 25 frames per second, a
                        // distance of 3 over k = 15 gives 25 * (3 / 15) = 5.
                        const float v = static_cast<float>(fps) * (d / static_cast<float>(k));
                        // The new value is averaged into the stored speed, which is why
                        // alg_obj_to_balg_obj must leave truth_speed alone.
                        math_update_mean(&o->attr_info.truth_speed, k, v);
                        BALG_LOGD(
                            "[get_truth_speed]id:%d,pre_point[%d,%d],curr_point[%d,%d],pre_point_"
                            "1024[%d,%d],"
                            "curr_point_1024[%d,%d],before_speed:%f, vel: %f, "
                            "truth_speed[%f],fps[%d], k[%d], "
                            "k_distance[%f] \n",
                            o->id, (pre.rect.ul.x + pre.rect.lr.x) / 2, pre.rect.lr.y,
                            (cur.rect.ul.x + cur.rect.lr.x) / 2, cur.rect.lr.y, p1.x, p1.y, p2.x,
                            p2.y, static_cast<double>(before), static_cast<double>(v),
                            static_cast<double>(o->attr_info.truth_speed), fps, k,
                            static_cast<double>(d));
                    }
                }
            }
        }
        // The grade is kept in the record and read back in the next frame, where it selects the
        // length of the global geometry statistics.
        BALG_CALL_T(
            compute_geometry_motion(o, p, p->custom_param.sensity,
                                    &o->attr_info.geometry_motion_state),
            "compute_geometry_motion(p_tba_obj, p_tba_param, p_tba_param->custom_param.sensity, "
            "&p_tba_obj->attr_info.geometry_motion_state)");
    }
    return 0;
}

// Appends the finished attributes to the trajectories. It has to run after balg_tba_update_attr,
// or the entries would hold the tracker's raw type and an old speed.
int32_t balg_tba_push_attr(tba_input_store_t* p_tba_input, const tba_param_t* p) {
    const int32_t L = p->hyper_param.long_interval;
    for (int32_t i = 0; i < p_tba_input->tba_obj_nr; ++i) {
        tba_mot_obj* o = &p_tba_input->p_tba_obj[i];
        BALG_CALL_T(loop_queue_push(o->p_attr_cont_traj, &o->attr_info),
                    "loop_queue_push(p_tba_obj->p_attr_cont_traj, (void*)&p_tba_obj->attr_info)");
        // frame_count already includes this frame, so subtracting 1 gives the same c that
        // tba_mot_obj_cache used, and an object seen in this frame gets its long-interval base and
        // attribute entries together.
        if (pushLong(o->frame_count - 1, L))
            BALG_CALL_T(
                loop_queue_push(o->p_attr_inter_traj, &o->attr_info),
                "loop_queue_push(p_tba_obj->p_attr_inter_traj, (void*)&p_tba_obj->attr_info)");
    }
    return 0;
}

}  // namespace

// Second half of the frame's input, after balg_tba_input_process. The three steps feed one
// another: votes and geometry first, then the attributes drawn from them, then the push of those
// attributes.
int32_t balg_tba_input_update(tba_input_store_t* p_tba_input,
                              balg_calibra_handle_t* p_calibra_handle, tba_param_t* p_tba_param) {
    BALG_CHECK(p_tba_input != nullptr && p_tba_param != nullptr, "(p_tba_input != NULL)",
               "balg_tba_input_update p_tba_input is null");
    BALG_CALL_T(balg_tba_update_statistics(p_tba_input, p_tba_param),
                "balg_tba_update_statistics(p_tba_input, p_tba_param)");
    BALG_CALL_T(balg_tba_update_attr(p_tba_input, p_calibra_handle, p_tba_param),
                "balg_tba_update_attr(p_tba_input, p_calibra_handle, p_tba_param)");
    BALG_CALL_T(balg_tba_push_attr(p_tba_input, p_tba_param),
                "balg_tba_push_attr(p_tba_input, p_tba_param)");
    debug_input(p_tba_input, &p_tba_param->debug_param, &p_tba_param->env_param);
    return 0;
}

// ---- output ------------------------------------------------------------------------------------

namespace {

// Scales a pixel length to the public range 0 to 1023. With size 1920, 960 gives 512, while 1920
// gives 1024 and is cut to 1023. A size of 0 gives 0 instead of a division by zero.
int16_t clampScaled(int32_t v, int32_t size) {
    if (size == 0) return 0;
    const float s = static_cast<float>(v) * 1024.0f / static_cast<float>(size);
    const int32_t t = static_cast<int32_t>(s);
    return static_cast<int16_t>(t < 0 ? 0 : t > 1023 ? 1023 : t);
}

// `ids` lists the input's objects (first position of each identity), when it could.
void add_metadata(zvivs_pub_obj_info_t* o, OutputStore* st, int32_t index,
                  const zvivs_alg_tba_input_t* input, balg_image_size_t img,
                  const BalgIdIndex& ids) {
    // Attaches trajectory and motion to an output object. They come from this frame's tracker
    // input, not from the engine's record, so the object is looked up by id first. index must be
    // the object's own slot, because it also selects the metadata blocks.
    const int32_t T = st->max_traj;
    int32_t found = -1;
    if (input != nullptr && input->obj_info != nullptr && ids.ok()) {
        found = ids.find(o->id);
    } else {
        // Used when the index is not available; it stops at the first match, which agrees with the
        // kFirst order of the index.
        for (int32_t i = 0;
             input != nullptr && input->obj_info != nullptr && i < input->num && found < 0; ++i)
            if (static_cast<uint32_t>(input->obj_info[i].id) == o->id) found = i;
    }
    // An object kept in the store but absent from this input gets no attributes, and neither does
    // any object when there is no room for points.
    if (found < 0 || T < 1) {
        BALG_LOGI("add_metadata do nothing, index:%d, max_ot_traj_len:%d \n", found, T);
        return;
    }
    const zvivs_alg_tba_obj_t& a = input->obj_info[found];
    const int32_t V = a.trajectory.val_traj_len;
    // Takes the newest n entries. With V = 50 and T = 30, entries 20 to 49 are copied, oldest
    // first.
    const int32_t n = V < T ? (V > 0 ? V : 0) : T;
    zvivs_alg_tba_meta_t* traj = st->traj[index];
    traj->byte_size = sizeof *traj;
    traj->kind = ZVIVS_OBJ_ATTR_TRAJECTORY;
    const bool have = a.trajectory.points != nullptr && a.trajectory.sizes != nullptr;
    if (have && img.width != 0 && img.height != 0) {
        convert_image_traj_to_pub(&a.trajectory.points[V - n], &a.trajectory.sizes[V - n], n,
                                  img.width, img.height, traj->u.traj.points, traj->u.traj.sizes);
    } else {
        // Taken when the picture has no width or height; clampScaled then yields 0 for a missing
        // dimension. Without both arrays the loop does nothing.
        for (int32_t k = 0; k < n && have; ++k) {
            const int32_t src = V - n + k;
            convert_image_point_to_pub(&a.trajectory.points[src], img.width, img.height,
                                       &traj->u.traj.points[k]);
            traj->u.traj.sizes[k][0] = clampScaled(a.trajectory.sizes[src][0], img.width);
            traj->u.traj.sizes[k][1] = clampScaled(a.trajectory.sizes[src][1], img.height);
        }
    }
    // With missing arrays the trajectory is still attached, but with 0 points, so its old contents
    // are not counted.
    traj->u.traj.num = (a.trajectory.points != nullptr && a.trajectory.sizes != nullptr) ? n : 0;
    // Appends at attr_num, so that count must have been set for this object before the call;
    // trajectory comes first, motion second.
    o->attr_data[o->attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(traj);
    zvivs_alg_tba_meta_t* motion = st->motion[index];
    motion->byte_size = sizeof *motion;
    motion->kind = ZVIVS_OBJ_ATTR_MOTION;
    const int32_t last = lastOf(a.trajectory.motion_status, V);
    // Status 1 becomes 2, status 0 becomes 1 and other values become 0. The null test is separate
    // because lastOf returns 0 for a missing history, which would otherwise be published as 1.
    motion->u.motion = a.trajectory.motion_status == nullptr ? 0
                       : last == 1                           ? 2
                       : last == 0                           ? 1
                                                             : 0;
    o->attr_data[o->attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(motion);
}

// Counterpart of add_metadata for objects made from alerts, which cannot be looked up in the
// tracker input. It builds a trajectory of one point from the alert object's box, already in
// public coordinates.
void add_alarm_metadata(zvivs_pub_obj_info_t* o, OutputStore* st, int32_t index,
                        const zvivs_pub_obj_info_t& a) {
    if (st->max_traj < 1) {
        BALG_LOGI("add_alarm_metadata_base not support, max_ot_traj_len:%d", st->max_traj);
        return;
    }
    zvivs_alg_tba_meta_t* traj = st->traj[index];
    traj->byte_size = sizeof *traj;
    traj->kind = ZVIVS_OBJ_ATTR_TRAJECTORY;
    // The box holds left, top, right, bottom: 100, 200, 140, 300 gives the point (120, 250) with
    // size 40 by 100.
    traj->u.traj.points[0] = zvivs_point_t{static_cast<int16_t>((a.rect[0] + a.rect[2]) / 2),
                                           static_cast<int16_t>((a.rect[1] + a.rect[3]) / 2)};
    traj->u.traj.sizes[0][0] = a.rect[2] - a.rect[0];
    traj->u.traj.sizes[0][1] = a.rect[3] - a.rect[1];
    traj->u.traj.num = 1;
    o->attr_data[o->attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(traj);
    zvivs_alg_tba_meta_t* motion = st->motion[index];
    motion->byte_size = sizeof *motion;
    motion->kind = ZVIVS_OBJ_ATTR_MOTION;
    // Same value that add_metadata publishes for a tracker status of 0.
    motion->u.motion = 1;
    o->attr_data[o->attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(motion);
}

// Leading digit for the id of an alarm object, so that the same id under two listed types gives
// different output ids. Types not listed share the digit 9.
int32_t alarmCode(int32_t type) {
    switch (type) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 17:
            return 3;
        case 8:
            return 4;
        case 0:
            return 5;
        case 24:
            return 6;
        case 202:
            return 7;
        default:
            return 9;
    }
}

// Appends a marker object for an alert's object. The caller must have checked that obj_nr is below
// max_obj, as no limit is tested here.
void addAlarmObject(zvivs_alg_tba_output_t* result, OutputStore* st,
                    const zvivs_pub_obj_info_t& a) {
    zvivs_pub_obj_info_t* o = &result->obj_ptr[result->obj_nr];
    o->byte_size = sizeof *o;
    // An object with id 57 and type 2 becomes 200000057. The offset separates it from the tracked
    // object's own entry, which may be in the same list.
    o->id = a.id + 100000000u * static_cast<uint32_t>(alarmCode(a.type));
    o->rect[0] = a.rect[0];
    o->rect[2] = a.rect[2];
    // The marker keeps the object's horizontal extent but sits in a fixed band near the bottom of
    // the 1024-high public picture. The real vertical position survives only in the trajectory
    // point.
    o->rect[1] = 925;
    o->rect[3] = 994;
    // Type and state are fixed for markers; the object's own type is reflected just in the leading
    // digit of the id.
    o->type = 17;
    o->state = 4;
    o->sub_type = a.sub_type;
    o->conf = a.conf;
    o->attr_num = 0;
    // Called before obj_nr is raised, so the metadata blocks are those of the slot being filled.
    add_alarm_metadata(o, st, result->obj_nr, a);
    result->obj_nr += 1;
}

// Rebuilds the output list for the frame: first the engine's records, slot by slot, then at most
// one object that was kept out of the store. It starts from 0, so it must run before alarm objects
// are appended.
int32_t convert_obj(zvivs_alg_tba_output_t* result, OutputStore* st, const tba_param_t* p,
                    tba_input_store_t* p_tba_input, const zvivs_alg_tba_input_t* input) {
    const int32_t m = st->max_obj;
    const balg_image_size_t img = balg_tba_image_size(p);
    const int32_t n = p_tba_input->tba_obj_nr < m ? p_tba_input->tba_obj_nr : m;
    // The index reads ids through input, so it is given a count of 0 when there is no object array
    // to read.
    const bool listed = input != nullptr && input->obj_info != nullptr;
    const BalgIdIndex ids(listed ? input->num : 0, BalgIdIndex::kFirst,
                          [input](int32_t i) { return input->obj_info[i].id; });
    result->obj_nr = 0;
    for (int32_t obj_nr = 0; obj_nr < n; ++obj_nr) {
        zvivs_pub_obj_info_t* o = &result->obj_ptr[obj_nr];
        BALG_CALL_T(convert_base_to_pub_obj_info(o, &p_tba_input->p_tba_obj[obj_nr], &img),
                    "convert_base_to_pub_obj_info(&result->obj_ptr[obj_nr], "
                    "&p_tba_input->p_tba_obj[obj_nr], &img_size)");
        add_metadata(o, st, obj_nr, input, img, ids);
        result->obj_nr = obj_nr + 1;
    }
    if (result->obj_nr < m && input != nullptr && input->obj_info != nullptr) {
        for (int32_t i = 0; i < input->num; ++i) {
            const zvivs_alg_tba_obj_t& a = input->obj_info[i];
            const int32_t len = a.trajectory.val_traj_len;
            // The objects tba_mot_obj_cache refuses to record, narrowed to those in state 3.
            // Having no engine record, they are converted here directly from the tracker's data.
            if (!(len > 0 && lastOf(a.trajectory.create_by_ot, len) == 1 && a.state == 3 &&
                  a.id > 100000000))
                continue;
            zvivs_pub_obj_info_t* o = &result->obj_ptr[result->obj_nr];
            o->byte_size = sizeof *o;
            o->id = static_cast<uint32_t>(a.id);
            zvivs_rect_t r{};
            convert_image_rect_to_pub(&a.rect, img.width, img.height, &r);
            std::memcpy(o->rect, &r, sizeof r);
            o->state = convert_alg_state_to_pub(static_cast<uint32_t>(a.state));
            o->type = convert_algtype_to_pub(a.type, a.sub_type, a.id);
            o->sub_type = convert_alg_sub_type_to_pub(a.type, a.sub_type, a.id);
            // A fraction becomes whole percent, cut rather than rounded: 0.876 gives 87.
            o->conf = static_cast<int32_t>(a.conf * 100.0f);
            o->attr_num = 0;
            add_metadata(o, st, result->obj_nr, input, img, ids);
            result->obj_nr += 1;
            // One such object per frame is passed on; the rest are left out.
            break;
        }
    }
    return 0;
}

}  // namespace

// Last step of the frame, after the rules have filled the alerts in the store. It converts the
// objects, adds alarm markers if configured, and hands the result to the caller.
int32_t alg_tba_output(zvivs_alg_tba_output_t* output, tba_param_t* p_tba_param,
                       const zvivs_alg_tba_input_t* input, tba_input_store_t* p_tba_input,
                       tba_output_store_t* p_tba_output) {
    BALG_CHECK(output != nullptr, "(output != NULL)", "alg_tba_output output is null");
    BALG_CHECK(p_tba_output != nullptr && p_tba_output->result != nullptr, "(p_tba_output != NULL)",
               "alg_tba_output p_tba_output is null");
    OutputStore* st = storeOf(p_tba_output);
    zvivs_alg_tba_output_t* result = p_tba_output->result;
    BALG_CALL_T(convert_obj(result, st, p_tba_param, p_tba_input, input),
                "convert_obj(p_tba_output->result, p_tba_param, p_tba_input, input)");
    if (p_tba_param->cap_param.add_alarm_obj_to_mot) {
        const int32_t m = st->max_obj;
        for (int32_t i = 0; i < result->alert_nr; ++i) {
            const zvivs_alert_info_t& al = result->alert_info_ptr[i];
            const void* f = al.function_info_ptr[0];
            if (f == nullptr) continue;
            const uint32_t type = BALG_TBA_STRUCT_TYPE(f);
            // Starts at 0 so that the comparison below has a defined value if no status is
            // delivered.
            uint32_t status = 0;
            base_rule_get_alarm_status(f, type, &status);
            // Markers are made for line alerts and for region alerts with a status other than
            // IN_REGION; all other alerts are passed over.
            if (!(type == ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION ||
                  (type == ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION &&
                   status != ZVIVS_IAA_ALARM_STATUS_IN_REGION)))
                continue;
            // A filled extended list takes precedence and the single object is then ignored.
            // Objects beyond max_obj are dropped without a message.
            if (al.obj_nr_ext > 0) {
                for (int32_t k = 0; k < al.obj_nr_ext && result->obj_nr < m; ++k)
                    if (al.obj_info_ext[k] != nullptr)
                        addAlarmObject(result, st, *al.obj_info_ext[k]);
            } else if (al.obj_nr == 1 && result->obj_nr < m && al.obj_info[0] != nullptr) {
                addAlarmObject(result, st, *al.obj_info[0]);
            } else {
                // Also reached when the output list is already full for an alert with one object,
                // not just when its counts do not fit.
                ZVIVS_SDK_Printf(
                    "\033[1;31m[alarm_obj]something must be wrong print_alert_obj_info alert_nr:%d "
                    "obr_nr:%d, "
                    "obr_nr_ext:%d\n\033[m",
                    result->alert_nr, al.obj_nr, al.obj_nr_ext);
            }
        }
    }
    // The caller receives pointers into the engine's store, not copies. The data stays the
    // engine's and is overwritten when a later frame is cleared and converted, so it must be used
    // before then and not freed.
    output->byte_size = sizeof(zvivs_alg_tba_output_t);
    output->alert_nr = result->alert_nr;
    output->alert_info_ptr = result->alert_info_ptr;
    output->obj_nr = result->obj_nr;
    output->obj_ptr = result->obj_ptr;
    // Runs after the output record is filled, because it reads the alerts and objects through it.
    BALG_CALL_T(debug_save_alarm(p_tba_input, output, &p_tba_param->debug_param),
                "debug_save_alarm(p_tba_input, result, &p_tba_param->debug_param)");
    debug_output(output, &p_tba_param->debug_param, &p_tba_param->env_param);
    return 0;
}
