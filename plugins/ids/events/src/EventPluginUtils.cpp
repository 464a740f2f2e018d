// Capability, event-pool and CLIP-buffer layout, rule copies and conversions of the event plugins.
#include "plugins/ids/events/EventPluginUtils.h"

#include <algorithm>
#include <cstring>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/ids/events/EventPluginLog.h"

namespace {
// Rounds up to the next multiple of 32 and keeps a value that already is one: 33 gives 64, 64
// gives 64. The calc functions below apply it to a running size and the alloc functions to a
// running address, at the same places in the walk. That keeps a computed size in step with the
// layout it pays for; an alignment added on one side only lets the layout outgrow its buffer.
uint64_t align32(uint64_t p) {
    return (p + 31u) & ~static_cast<uint64_t>(31u);
}
// Turns a cursor value into a typed pointer. Nothing here checks that the address has room behind
// it, so callers depend on a buffer sized by the matching calc function.
template <class T>
T* at(uint64_t p) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(p));
}
// Alerts that get an array of extended objects: one per rule, as far as there are alerts.
int32_t extAlerts(int32_t a, int32_t r) {
    // With 300 alerts and 16 rules, 16 alerts get such an array. The calc and alloc functions both
    // loop to this bound and have to agree on it.
    return std::min(a, r);
}
}  // namespace

// Derives the limits that buffers are sized with from the creation parameters. A missing base
// record or platform configuration is an error (-15), while absent or out-of-range alarm and rule
// counts are replaced by defaults.
int32_t plugin_utils_update_cap(EventPluginCap* cap, const zvpipe_create_tba_tag* p) {
    EP_CHECK(cap != nullptr, "(cap != NULL)", "plugin_utils_update_cap cap is null", -15);
    EP_CHECK(p != nullptr && p->base != nullptr, "(ptba_param->base != NULL)",
             "plugin_utils_update_cap ptba_param->base is null", -15);
    EP_CHECK(p->base->platform_config_ptr != nullptr,
             "(ptba_param->base->platform_config_ptr != NULL)",
             "plugin_utils_update_cap platform_config_ptr is null", -15);
    const zvpipe_create_base_t* base = p->base;
    // The batch size is the platform record's batch word.
    cap->batch_size =
        std::min<int32_t>(static_cast<int32_t>(base->platform_config_ptr->device[1]), 32);
    // Depths above 128 are cut to 128, and a zero or negative depth also gives 128.
    cap->max_que_length = base->max_frame_depth > 0 ? std::min(base->max_frame_depth, 128) : 128;
    // The object limit of the base record is the starting point; the optional capability record
    // can only raise it, since the largest of the three values is taken. Without that record the
    // rule count stays 0 and takes its default below.
    int32_t alarms = base->max_obj_num;
    int32_t rules = 0;
    if (p->pcapability != nullptr) {
        alarms = std::max({alarms, p->pcapability->max_alarmno, p->pcapability->max_od_objno});
        rules = p->pcapability->max_ruleno;
    }
    // A value out of range goes to the upper limit, not to the nearest end: 0 and 500 alarms both
    // become 300, and 0 and 20 rules both become 16.
    cap->max_alarm_num = (alarms >= 1 && alarms <= 300) ? alarms : 300;
    cap->max_rule_num = (rules >= 1 && rules <= 16) ? rules : 16;
    ep_print(EP_YELLOW, "[event_plugin] capability max_alarm_num: %d, max_rule_num:%d\n",
             cap->max_alarm_num, cap->max_rule_num);
    return 0;
}

// Adds the bytes of one alert array, for A alerts of R rules, to the size already in *size, so
// calls can be chained. It repeats the walk of plugin_utils_alert_out_alloc without touching
// memory; a change to the layout has to be made in both.
int32_t plugin_utils_alert_out_calc(int32_t A, int32_t R, uint64_t* size) {
    EP_CHECK(A > 0, "(max_alarm_num > 0)", "plugin_utils_alert_out_calc max_alarm_num must >0",
             -15);
    EP_CHECK(R > 0 && size != nullptr, "(max_rule_num > 0)",
             "plugin_utils_alert_out_calc max_rule_num must >0", -15);
    uint64_t s = align32(*size) + static_cast<uint64_t>(EP_ALERT_BYTES) * A;
    // Each alert owns one aligned run: R rule slots, R rule blocks, then a single object record.
    for (int32_t a = 0; a < A; ++a)
        s = align32(s) + static_cast<uint64_t>(EP_RULE_BYTES) * R +
            static_cast<uint64_t>(EP_RULE_BLOCK_BYTES) * R + EP_PUB_OBJ_BYTES;
    // Extended part: a table of A 8-byte pointers and A separately aligned objects for each alert
    // that gets one. With A = 300 and R = 16 that is 16 tables of 2400 bytes and 4800 objects.
    for (int32_t a = 0; a < extAlerts(A, R); ++a) {
        s = align32(s) + 8ull * A;
        for (int32_t k = 0; k < A; ++k) s = align32(s) + EP_PUB_OBJ_BYTES;
    }
    *size = s;
    return 0;
}

// Lays the alert array out from *cursor and links its pointers. The memory belongs to the caller's
// buffer, so none of these pointers may be freed on its own. *out and *cursor are set only once
// the whole array is laid out, and *cursor then stands at the first byte after it.
int32_t plugin_utils_alert_out_alloc(zvivs_alert_info_t** out, int32_t A, int32_t R,
                                     uint64_t* cursor) {
    EP_CHECK(A > 0, "(max_alarm_num > 0)", "plugin_utils_alert_out_alloc max_alarm_num must >0",
             -15);
    EP_CHECK(R > 0 && out != nullptr && cursor != nullptr, "(max_rule_num > 0)",
             "plugin_utils_alert_out_alloc max_rule_num must >0", -15);
    uint64_t c = align32(*cursor);
    zvivs_alert_info_t* alerts = at<zvivs_alert_info_t>(c);
    // The cursor moves by the EP_ constants while alerts[a] and slots[k] step by the size of their
    // types, so each constant must equal the size of its type.
    c += static_cast<uint64_t>(EP_ALERT_BYTES) * A;
    for (int32_t a = 0; a < A; ++a) {
        zvivs_alert_info_t& alert = alerts[a];
        c = align32(c);
        zvivs_rule_cfg_info_t* slots = at<zvivs_rule_cfg_info_t>(c);
        c += static_cast<uint64_t>(EP_RULE_BYTES) * R;
        alert.rule = slots;
        // Each rule slot gets one block, divided at fixed offsets into base data, function data,
        // extension header with its entries, and the alert's function data. plugin_utils_copy_rule
        // later copies into these places, so the pointers must be set before a rule is copied in.
        for (int32_t k = 0; k < R; ++k) {
            uint8_t* block = at<uint8_t>(c);
            c += EP_RULE_BLOCK_BYTES;
            slots[k].base_info = block + EP_RULE_BLOCK_BASE;
            slots[k].function_info_ptr[0] = block + EP_RULE_BLOCK_FUNC;
            auto* ext = reinterpret_cast<zvivs_rule_func_ext_info_t*>(block + EP_RULE_BLOCK_EXT);
            ext->db_info =
                reinterpret_cast<zvivs_rule_func_ext_db_t*>(block + EP_RULE_BLOCK_EXT_ENTRIES);
            slots[k].function_info_ext = ext;
            // The alert has only ZVIVS_RULE_FUNC_MAX function pointers, so rules past that number
            // keep their block but get no pointer in the alert.
            if (k < ZVIVS_RULE_FUNC_MAX)
                alert.function_info_ptr[k] = block + EP_RULE_BLOCK_ALERT_FUNC;
        }
        alert.obj_info[0] = at<zvivs_pub_obj_info_t>(c);
        c += EP_PUB_OBJ_BYTES;
    }
    // The extended arrays follow after all alerts' own runs, in the order the calc function counts
    // them. Alerts from the bound on get no table, and their obj_info_ext is not written here.
    for (int32_t a = 0; a < extAlerts(A, R); ++a) {
        c = align32(c);
        alerts[a].obj_info_ext = at<zvivs_pub_obj_info_t*>(c);
        c += 8ull * A;
        for (int32_t k = 0; k < A; ++k) {
            c = align32(c);
            alerts[a].obj_info_ext[k] = at<zvivs_pub_obj_info_t>(c);
            c += EP_PUB_OBJ_BYTES;
        }
    }
    *out = alerts;
    *cursor = c;
    return 0;
}

// Adds the bytes of a pool of Q events to *size: the event array first, then one alert array per
// event. Passing the running size through plugin_utils_alert_out_calc includes the alignment gaps
// between the arrays.
int32_t plugin_utils_zvpipe_event_calc(int32_t Q, int32_t A, int32_t R, uint64_t* size) {
    EP_CHECK(Q > 0 && size != nullptr, "(max_que_length > 0)",
             "plugin_utils_zvpipe_event_calc max_que_length must >0", -15);
    uint64_t s = align32(*size) + static_cast<uint64_t>(EP_EVENT_BYTES) * Q;
    for (int32_t i = 0; i < Q; ++i)
        EP_CALL("plugin_utils_alert_out_calc(max_alarm_num, max_rule_num, &p_tmp_buf)",
                plugin_utils_alert_out_calc(A, R, &s));
    *size = s;
    return 0;
}

// Builds the event pool that plugin_utils_zvpipe_event_calc sizes and puts the address of each
// event in the queue. The events stay part of the caller's buffer, so that buffer has to outlive
// the use of the queue.
int32_t plugin_utils_zvpipe_event_alloc(zvpipe_event_t** out, ZVIVS_SDK_Osa_QueHndl que, int32_t Q,
                                        int32_t A, int32_t R, uint64_t* cursor) {
    EP_CHECK(out != nullptr && que != nullptr && cursor != nullptr && Q > 0,
             "(out_que_hdl != NULL)", "plugin_utils_zvpipe_event_alloc argument is null", -15);
    uint64_t c = align32(*cursor);
    zvpipe_event_t* events = at<zvpipe_event_t>(c);
    c += static_cast<uint64_t>(EP_EVENT_BYTES) * Q;
    for (int32_t i = 0; i < Q; ++i) {
        events[i].byte_size = EP_EVENT_BYTES;
        events[i].kind = 5;
        // The wait has no time limit, so the queue needs room for all Q events or this loop
        // blocks.
        EP_CALL("ZVIVS_SDK_Osa_QuePut(out_que_hdl, &output[i], OSA_TIMEOUT_FOREVER)",
                ZVIVS_SDK_Osa_QuePut(que, &events[i], ZVIVS_SDK_WAIT_FOREVER));
        EP_CALL(
            "plugin_utils_alert_out_alloc((void **)&output[i].alert_info_ptr, max_alarm_num, "
            "max_rule_num, "
            "&p_tmp_buf)",
            plugin_utils_alert_out_alloc(&events[i].alert_info_ptr, A, R, &c));
    }
    *out = events;
    *cursor = c;
    return 0;
}

// Counts a 128-byte header and 224 bytes per object: N = 300 adds 67328 bytes after alignment.
int32_t plugin_utils_clip_imageinput_calc(int32_t N, uint64_t* size) {
    EP_CHECK(N > 0 && size != nullptr, "(max_obj_num >0)",
             "plugin_utils_clip_imageinput_calc max_obj_num must >0", -15);
    *size = align32(*size) + 128 + 224ull * N;
    return 0;
}

int32_t plugin_utils_clip_imageinput_alloc(void** out, int32_t N, uint64_t* cursor) {
    EP_CHECK(N > 0 && out != nullptr && cursor != nullptr, "(max_obj_num >0)",
             "plugin_utils_clip_imageinput_alloc max_obj_num must >0", -15);
    const uint64_t header = align32(*cursor);
    // The second 8-byte word of the header, at offset 8, takes the address of the object array
    // right behind the header. As 128 is a multiple of 32, the array is aligned without further
    // padding.
    at<uint64_t>(header)[1] = header + 128;
    *out = at<void>(header);
    *cursor = header + 128 + 224ull * N;
    return 0;
}

// D is the size of one feature buffer in bytes, not a count of values; the Clip class passes its
// dimension count times 4. A negative D counts as 0.
int32_t plugin_utils_clip_output_calc(int32_t N, int32_t D, uint64_t* size) {
    EP_CHECK(N > 0 && size != nullptr, "(max_obj_num > 0)",
             "plugin_utils_clip_output_calc max_obj_num must >0", -15);
    uint64_t s = align32(*size) + 128 + 128ull * N;
    for (int32_t k = 0; k < N; ++k) s = align32(s) + static_cast<uint64_t>(std::max(D, 0));
    *size = s;
    return 0;
}

// Places header, N entries of 128 bytes and N feature buffers in that order. With the header at
// 4096, N = 2 and D = 100, the entries start at 4224 and the feature buffers at 4480 and 4608, and
// the cursor ends at 4708.
int32_t plugin_utils_clip_output_alloc(void** out, int32_t N, int32_t D, uint64_t* cursor) {
    EP_CHECK(N > 0 && out != nullptr && cursor != nullptr, "(max_obj_num > 0)",
             "plugin_utils_clip_output_alloc max_obj_num must >0", -15);
    const uint64_t header = align32(*cursor);
    const uint64_t entries = header + 128;
    at<uint64_t>(header)[1] = entries;
    uint64_t c = entries + 128ull * N;
    // Each entry holds the address of its own feature buffer at byte offset 32.
    for (int32_t k = 0; k < N; ++k) {
        c = align32(c);
        *at<uint64_t>(entries + 128ull * k + 32) = c;
        c += static_cast<uint64_t>(std::max(D, 0));
    }
    *out = at<void>(header);
    *cursor = c;
    return 0;
}

// Gives the number of bytes a flat copy takes for a function type. Zero means the type is unknown,
// and a negative value means that a flat copy is not enough because the structure holds pointers.
// plugin_utils_copy_func branches on that sign, so EVENT_PLUGIN_EFAIL has to stay below zero.
int32_t plugin_utils_func_bytes(uint32_t t) {
    switch (t) {
        case 65537:
        case 65547:
            return 292;
        case 65538:
        case 65541:
            return 308;
        case 65539:
            return 296;
        case 65540:
            return 184;
        case 65542:
            return 272;
        case 65543:
            return 164;
        case 65561:
        case 65610:
            return 128;
        case 65562:
        case 65569:
        case 65570:
        case 65571:
        case 65572:
        case 65573:
        case 65574:
        case 65575:
        case 65576:
        case 65577:
        case 65589:
        case 65625:
        case 65632:
        case 65639:
        case 65640:
        case 65652:
        case 65656:
            return 256;
        case 65609:
            return 320;
        case 65681:
            return 512;
        case ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE:
            return EVENT_PLUGIN_EFAIL;
        default:
            return 0;
    }
}

// The rule type alone decides the length: 160 bytes for types 0 and 1, 268 for type 3. Another
// type is logged and refused before dst is touched, so dst must have room for the length its type
// selects.
int32_t plugin_utils_copy_base(void* dst, const void* src, int32_t rule_type) {
    EP_CHECK(dst != nullptr, "(pDst != NULL)", "plugin_utils_copy_base pDst is NUll", -15);
    EP_CHECK(src != nullptr, "(pSrc != NULL)", "plugin_utils_copy_base pSrc is NUll", -15);
    size_t bytes = 0;
    if (rule_type == 0 || rule_type == 1)
        bytes = 160;
    else if (rule_type == 3)
        bytes = 268;
    if (bytes == 0) {
        EP_LOGE("%s rule_type un support zvivs_iaa_func_type_t(%d) :\n", "plugin_utils_copy_base",
                rule_type);
        return EVENT_PLUGIN_ERULETYPE;
    }
    std::memcpy(dst, src, bytes);
    return 0;
}

// Makes a deep copy: dst gets its own allocations for text, size filter and entries, to be freed
// with plugin_utils_release_vlm_func. Pointers already in dst are not freed, and one that src
// lacks is left as it was, so dst should come in zeroed or released.
int32_t plugin_utils_copy_vlm_func(zvivs_iaa_vlm_func_t* dst, const zvivs_iaa_vlm_func_t* src) {
    EP_CHECK(dst != nullptr, "(pDst != NULL)", "plugin_utils_copy_vlm_func pDst is NUll", -15);
    EP_CHECK(src != nullptr, "(pSrc != NULL)", "plugin_utils_copy_vlm_func pSrc is NUll", -15);
    std::memcpy(dst->word, src->word, sizeof(dst->word));
    // Word 7 is the text length without a terminator. The extra zeroed byte ends the string:
    // length 5 allocates 6 bytes, length 0 gives an empty string, and a negative length copies no
    // text.
    const int32_t len = src->word[7];
    if (src->alarm_rule != nullptr && len >= 0) {
        char* text = static_cast<char*>(ZVIVS_SDK_MemCalloc(static_cast<size_t>(len) + 1));
        EP_CHECK(text != nullptr, "(alarm_rule != NULL)", "plugin_utils_copy_vlm_func malloc fail",
                 -1);
        std::memcpy(text, src->alarm_rule, static_cast<size_t>(len));
        dst->alarm_rule = text;
    }
    if (src->size_filter != nullptr) {
        void* f = ZVIVS_SDK_MemCalloc(sizeof(zvivs_iaa_size_filter_t));
        EP_CHECK(f != nullptr, "(size_filter != NULL)", "plugin_utils_copy_vlm_func malloc fail",
                 -1);
        std::memcpy(f, src->size_filter, sizeof(zvivs_iaa_size_filter_t));
        dst->size_filter = f;
    }
    // Entries are 64 bytes each, so an entry_num of 3 copies 192 bytes.
    if (src->ext_entries != nullptr && src->entry_num > 0) {
        auto* e =
            static_cast<uint8_t*>(ZVIVS_SDK_MemCalloc(static_cast<size_t>(src->entry_num) * 64));
        EP_CHECK(e != nullptr, "(ext_entries != NULL)", "plugin_utils_copy_vlm_func malloc fail",
                 -1);
        std::memcpy(e, src->ext_entries, static_cast<size_t>(src->entry_num) * 64);
        dst->ext_entries = e;
    }
    dst->entry_num = src->entry_num;
    dst->sub_func_type = src->sub_func_type;
    // Marks the pointers as owned by this copy. It is set last, after the allocations are in
    // place.
    dst->copy_marker = EP_VLM_COPY_MARKER;
    return 0;
}

// Frees only what plugin_utils_copy_vlm_func allocated. A structure without the marker may point
// to memory owned by someone else and is left alone. The type is tested first, as the same room
// can hold another function type with other data where the marker would be.
void plugin_utils_release_vlm_func(zvivs_iaa_vlm_func_t* f) {
    if (f == nullptr || static_cast<uint32_t>(f->word[1]) != ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE ||
        f->copy_marker != EP_VLM_COPY_MARKER)
        return;
    if (f->alarm_rule != nullptr) ZVIVS_SDK_MemFree(f->alarm_rule);
    if (f->size_filter != nullptr) ZVIVS_SDK_MemFree(f->size_filter);
    if (f->ext_entries != nullptr) ZVIVS_SDK_MemFree(f->ext_entries);
    // Clearing the pointers and the marker makes a second release do nothing and leaves the
    // structure ready for another copy.
    f->alarm_rule = nullptr;
    f->size_filter = nullptr;
    f->ext_entries = nullptr;
    f->copy_marker = 0;
}

// Picks the copy by the sign of plugin_utils_func_bytes: negative goes to the deep copy, zero is
// refused with EVENT_PLUGIN_EFUNCTYPE, and a positive value is the length to copy.
int32_t plugin_utils_copy_func(void* dst, const void* src, uint32_t func_type) {
    EP_CHECK(dst != nullptr, "(pDst != NULL)", "plugin_utils_copy_func pDst is NUll", -15);
    EP_CHECK(src != nullptr, "(pSrc != NULL)", "plugin_utils_copy_func pSrc is NUll", -15);
    const int32_t bytes = plugin_utils_func_bytes(func_type);
    if (bytes < 0)
        return plugin_utils_copy_vlm_func(static_cast<zvivs_iaa_vlm_func_t*>(dst),
                                          static_cast<const zvivs_iaa_vlm_func_t*>(src));
    if (bytes == 0) {
        EP_LOGE("%s func_type un support zvivs_iaa_func_type_t(%d) :\n", "plugin_utils_copy_func",
                static_cast<int32_t>(func_type));
        return EVENT_PLUGIN_EFUNCTYPE;
    }
    std::memcpy(dst, src, static_cast<size_t>(bytes));
    return 0;
}

// Copies the extension header and its entries. dst->db_info is never replaced, so it must already
// point to room for the entries, as plugin_utils_alert_out_alloc arranges.
int32_t plugin_utils_copy_func_ext(zvivs_rule_func_ext_info_t* dst,
                                   const zvivs_rule_func_ext_info_t* src) {
    EP_CHECK(dst != nullptr, "(pDst != NULL)", "base_rule_copy_func_ext pDst is NUll", -15);
    EP_CHECK(src != nullptr, "(pSrc != NULL)", "base_rule_copy_func_ext pSrc is NUll", -15);
    // The pool holds room for ten entries per rule.
    EP_CHECK(src->db_num <= EP_EXT_ENTRY_MAX, "(pSrc->db_num <= 10)",
             "base_rule_copy_func_ext db_num above 10", -15);
    EP_CHECK(src->db_num <= 0 || (src->db_info != nullptr && dst->db_info != nullptr),
             "(pSrc->db_info != NULL)", "base_rule_copy_func_ext db_info is NUll", -15);
    dst->byte_size = 256;
    dst->word4 = src->word4;
    dst->db_num = src->db_num;
    // The first 4 bytes of an entry take the fixed size 256 and the next 28 come from the source,
    // so 32 bytes per entry are carried over. A zero or negative db_num copies none.
    for (int32_t i = 0; i < src->db_num; ++i) {
        dst->db_info[i].byte_size = 256;
        std::memcpy(reinterpret_cast<uint8_t*>(&dst->db_info[i]) + 4,
                    reinterpret_cast<const uint8_t*>(&src->db_info[i]) + 4, 28);
    }
    return 0;
}

// Copies one rule into a slot whose base_info and function_info_ptr[0] already point to room of
// their own. The plain fields are written first, so a failure in a later step leaves dst partly
// updated.
int32_t plugin_utils_copy_rule(zvivs_rule_cfg_info_t* dst, const zvivs_rule_cfg_info_t* src) {
    EP_CHECK(dst != nullptr, "(pDst != NULL)", "plugin_utils_copy_rule pDst is NUll", -15);
    EP_CHECK(src != nullptr, "(pSrc != NULL)", "plugin_utils_copy_rule pSrc is NUll", -15);
    // Without its function information a rule cannot be copied.
    EP_CHECK(src->function_info_ptr[0] != nullptr, "(src->function_info_ptr[0] != NULL)",
             "plugin_utils_copy_rule function info is NUll", -15);
    const uint32_t func_type =
        static_cast<const zvivs_func_info_head_t*>(src->function_info_ptr[0])->func_type;
    dst->byte_size = src->byte_size;
    dst->rule_id = src->rule_id;
    dst->type = src->type;
    dst->rule_en = src->rule_en;
    dst->function_nr = src->function_nr;
    dst->alarm_pos = src->alarm_pos;
    dst->camera_id = src->camera_id;
    dst->word104 = src->word104;
    // With room on both sides the extension is copied. If dst has none it takes the source's
    // pointer, and the source must then stay alive as long as dst is used. If only src lacks one,
    // dst keeps its extension unchanged.
    if (dst->function_info_ext != nullptr && src->function_info_ext != nullptr)
        EP_CALL("plugin_utils_copy_func_ext(dst->function_info_ext, src->function_info_ext)",
                plugin_utils_copy_func_ext(dst->function_info_ext, src->function_info_ext));
    else if (dst->function_info_ext == nullptr && src->function_info_ext != nullptr)
        dst->function_info_ext = src->function_info_ext;
    EP_CALL(
        "plugin_utils_copy_base(dst->base_info, src->base_info, src->type)",
        plugin_utils_copy_base(dst->base_info, src->base_info, static_cast<int32_t>(src->type)));
    EP_CALL(
        "plugin_utils_copy_func(dst->function_info_ptr[0], src->function_info_ptr[0], func_type)",
        plugin_utils_copy_func(dst->function_info_ptr[0], src->function_info_ptr[0], func_type));
    return 0;
}

// Maps algorithm object types to public ones. Values from 65536 up and 0 to 2 pass unchanged, and
// a type without an entry, such as 6, becomes 0. The mapping cannot be reversed, as 9 and 72 both
// give 88.
int32_t base_conver_algtype_to_pubtype(uint32_t alg_type, int32_t id) {
    if (alg_type > 65536) {
        EP_LOGI(
            "[BALG_RULE] id:%d, src_type  > ZVIVS_ALG_OBJ_TYPE_CUSTOM_BASE set src_type = "
            "dst_type(%d) \n",
            id, static_cast<int32_t>(alg_type));
        return static_cast<int32_t>(alg_type);
    }
    switch (alg_type) {
        case 0:
        case 1:
        case 2:
        case 65536:
            return static_cast<int32_t>(alg_type);
        case 3:
            return 17;
        case 4:
            return 8;
        case 5:
            return 161;
        case 7:
            return 20;
        case 8:
            return 21;
        case 9:
            return 88;
        case 10:
            return 23;
        case 11:
            return 27;
        case 14:
            return 24;
        case 17:
            return 29;
        case 18:
            return 30;
        case 19:
            return 31;
        case 20:
            return 34;
        case 22:
            return 33;
        case 30:
            return 44;
        case 36:
            return 50;
        case 37:
            return 63;
        case 38:
            return 64;
        case 47:
            return 73;
        case 55:
            return 83;
        case 61:
            return 56;
        case 72:
            return 88;
        case 86:
            return 109;
        case 95:
            return 116;
        case 148:
            return 156;
        case 149:
            return 157;
        case 194:
            return 202;
        default:
            return 0;
    }
}

// Scales a pixel rectangle to a 1024 by 1024 grid. At width 1920, x = 960 gives 512 and x = 100
// gives 53, the fraction being dropped.
int32_t ImageRectConvertToRect1024(zvivs_rect_tag* out, const zvivs_rect_tag* in, int32_t w,
                                   int32_t h) {
    EP_CHECK(out != nullptr, "(rect1024 != NULL)", "ImageRectConvertToRect1024: rect1024 is null.",
             -15);
    EP_CHECK(in != nullptr, "(rect != NULL)", "ImageRectConvertToRect1024: rect is null.", -15);
    // The product is formed in 64 bits; in 32 bits 65536 by 65536 would wrap to 0 and be refused.
    EP_CHECK(static_cast<int64_t>(w) * h != 0, "(img_width*img_height != 0)",
             "ImageRectConvertToRect1024: img_width*img_height is 0 error.", -15);
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const float l = in->ul.x * 1024.0f / fw;
    const float t = in->ul.y * 1024.0f / fh;
    const float r = in->lr.x * 1024.0f / fw;
    const float b = in->lr.y * 1024.0f / fh;
    // The upper-left corner is held at 0 or above and the lower-right at 1023 or below, so a right
    // edge at the full width, which scales to 1024, becomes 1023. All four values are computed
    // beforehand, so out may be the same rectangle as in.
    out->ul.x = static_cast<int16_t>(l > 0 ? static_cast<int32_t>(l) : 0);
    out->ul.y = static_cast<int16_t>(t > 0 ? static_cast<int32_t>(t) : 0);
    out->lr.x = static_cast<int16_t>(r < 1023 ? static_cast<int32_t>(r) : 1023);
    out->lr.y = static_cast<int16_t>(b < 1023 ? static_cast<int32_t>(b) : 1023);
    return 0;
}
