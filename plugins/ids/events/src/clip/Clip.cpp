// The Clip object: construction step by step (each failure logged, the object left partly built
// and judged at its first process), the per-frame image input and the teardown.
#include "plugins/ids/events/Clip.h"

#include <cstdio>
#include <cstring>

#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/ZooIds.h"
#include "plugins/ids/events/EventPluginLog.h"
#include "plugins/ids/events/EventPluginUtils.h"

// Wraps a CLIP model handle together with one buffer that holds both the model's image input and
// its output. The constructor creates the handle, sizes the buffer with work_size and divides it
// through the plugin_utils_clip functions. Each process call refills the input records from a
// frame's detections, runs the model and hands back a pointer into the same buffer. That result
// therefore lasts only until the next process call or the end of the object, and calls on one
// object must not overlap.
#define CLIP_MODULE "pelk_rejudge"

namespace {

void fail_call(const char* text, int32_t code) {
    EP_LOGE_M(CLIP_MODULE, "[BALG_OX]FUNC CALL %s return error code:%d\n", text, code);
}

}  // namespace

// Runs the two calc functions in the order in which the constructor runs their alloc counterparts.
// The result is 0 when either fails, which the constructor takes as a sign to stop.
uint64_t Clip::work_size(int32_t max_alarm_num) {
    // The constructor's cursor starts at the buffer's first byte, not 4096 bytes in, so this
    // amount remains spare and covers the padding needed when the buffer itself is not 32-byte
    // aligned.
    uint64_t size = 4096;
    int32_t r = plugin_utils_clip_imageinput_calc(max_alarm_num, &size);
    if (r != 0) {
        EP_LOGE_M(CLIP_MODULE, "%s return error! code:%d\n",
                  "plugin_utils_clip_imageinput_calc(cap->max_alarm_num, &buf_tmp_use)", r);
        return 0;
    }
    r = plugin_utils_clip_output_calc(max_alarm_num, MAX_CLIP_FEATURE_DIMS * 4, &size);
    if (r != 0) {
        EP_LOGE_M(CLIP_MODULE, "%s return error! code:%d\n",
                  "plugin_utils_clip_output_calc(cap->max_alarm_num, MAX_CLIP_FEATURE_DIMS, "
                  "&buf_tmp_use)",
                  r);
        return 0;
    }
    return size;
}

// A failure to start the library or create the model clears valid but does not end construction,
// so the buffer is still set up. Failing limits or a failed allocation end it at once, as the
// later steps need both.
Clip::Clip(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem) : hMem_(hMem) {
    int32_t r = ZVIVS_BALG_CLIP_Init();
    if (r != 0) {
        valid = false;
        fail_call("ZVIVS_BALG_CLIP_Init()", r);
    }
    zvivs_balg_clip_create_t alg_clip_param{};
    alg_clip_param.byte_size = 128;
    alg_clip_param.clip_mode = 1;
    const zvpipe_create_base_t* base = ptba_param ? ptba_param->base : nullptr;
    if (base) {
        // The record is the platform configuration's own size, not the 256 bytes the model
        // library reserves for it: copying more would read past the caller's record.
        if (base->platform_config_ptr)
            std::memcpy(&platform_config_, base->platform_config_ptr, sizeof platform_config_);
        // The model gets the address of the member copy, which lasts as long as this object,
        // rather than that of the caller's record.
        alg_clip_param.platform_config = &platform_config_;
        alg_clip_param.model_path = base->model_path;
        alg_clip_param.scene = base->scene;
    }
    // Without a base record there is no model path or scene to pass, so the create call is skipped
    // and counts as -15.
    r = base ? ZVIVS_BALG_CLIP_Create(&p_clip_hdl_, &alg_clip_param) : -15;
    if (r != 0) {
        valid = false;
        // A null handle is what process checks for and what keeps the destructor from releasing a
        // model that was not created.
        p_clip_hdl_ = nullptr;
        fail_call("ZVIVS_BALG_CLIP_Create(&p_clip_hdl_, &alg_clip_param)", r);
    }
    EventPluginCap cap{};
    r = plugin_utils_update_cap(&cap, ptba_param);
    if (r != 0) {
        valid = false;
        fail_call("plugin_utils_update_cap(&cap, ptba_param)", r);
        return;
    }
    max_alarm_num = cap.max_alarm_num;
    buffer_size = work_size(max_alarm_num);
    if (buffer_size == 0) return;
    ep_print(EP_YELLOW, "[clip_calmemsize]malloc_size:(%d)\n", static_cast<int>(buffer_size));
    buffer_ = balg_ox_calloc(hMem_, static_cast<int32_t>(buffer_size));
    if (!buffer_) {
        valid = false;
        fail_call("balg_ox_calloc(hMem, buf_size)", -1);
        return;
    }
    // Both alloc calls advance this one cursor, so the output lies directly behind the input.
    uint64_t cursor = reinterpret_cast<uintptr_t>(buffer_);
    r = plugin_utils_clip_imageinput_alloc(reinterpret_cast<void**>(&p_clip_image_input_),
                                           max_alarm_num, &cursor);
    if (r != 0) {
        valid = false;
        fail_call(
            "plugin_utils_clip_imageinput_alloc((void**)&p_clip_image_input_, cap.max_alarm_num, "
            "&buf_tmp_use)",
            r);
    }
    r = plugin_utils_clip_output_alloc(reinterpret_cast<void**>(&p_clip_output_), max_alarm_num,
                                       MAX_CLIP_FEATURE_DIMS * 4, &cursor);
    if (r != 0) {
        valid = false;
        fail_call(
            "plugin_utils_clip_output_alloc((void**)&p_clip_output_, cap.max_alarm_num, "
            "MAX_CLIP_FEATURE_DIMS, "
            "&buf_tmp_use)",
            r);
    }
}

// Returns 0 with *output set, or a negative code with *output untouched. A frame with no objects
// is valid and still reaches the model, with an object count of 0.
int32_t Clip::process(const zvivs_pic_v2_t* pic_v2, const zvpipe_output_od_t* pipe_od,
                      zvivs_balg_clip_output_t** output) {
    EP_CHECK_M(CLIP_MODULE, p_clip_hdl_ != nullptr, "(p_clip_hdl_ != NULL)",
               "Model Not created. please check it", -15);
    EP_CHECK_M(
        CLIP_MODULE,
        p_clip_image_input_ != nullptr && p_clip_output_ != nullptr && pic_v2 && pipe_od && output,
        "(p_clip_image_input_ != NULL && p_clip_output_ != NULL)", "clip buffers not created", -15);
    // The input has exactly max_alarm_num entries, so a larger count would write past them into
    // the output area.
    EP_CHECK_M(
        CLIP_MODULE,
        pipe_od->num >= 0 && pipe_od->num <= max_alarm_num && (pipe_od->num == 0 || pipe_od->obj),
        "(pipe_od->num <= max_alarm_num)", "more objects than the clip buffers hold", -15);
    // 128 here and 224 in each entry are the same sizes plugin_utils_clip_imageinput_calc reserves
    // for header and entry.
    p_clip_image_input_->reserved0 = 128;
    p_clip_image_input_->obj_num = pipe_od->num;
    for (int32_t j = 0; j < pipe_od->num; ++j) {
        zvivs_alg_oc_input_obj_t& o = p_clip_image_input_->obj[j];
        const zvpipe_od_obj_t& src = pipe_od->obj[j];
        *reinterpret_cast<int32_t*>(o.reserved0) = 224;
        // Every entry describes the same whole picture; the object is told apart by its rectangle,
        // which is passed on unscaled. Only a negative result stops the frame, and the model is
        // then not run.
        const int32_t r = base_conver_picv2topicv1(&o.image, pic_v2, 1);
        if (r < 0) {
            EP_LOGE_M(CLIP_MODULE, "%s return error! code:%d\n",
                      "base_conver_picv2topicv1(&obj_info->image, "
                      "const_cast<zvivs_pic_v2_t*>(pic_v2), 1)",
                      r);
            EP_LOGE_M(CLIP_MODULE, "%s return error! code:%d\n", "conv_obj(pic_v2, object, oc_obj)",
                      r);
            EP_LOGE_M(CLIP_MODULE, "%s return error! code:%d\n",
                      "pipe_input_to_clip_image_input(pic_v2, pipe_od, p_clip_image_input_)", r);
            return r;
        }
        o.rect = src.rect;
        o.type = src.type;
        o.id = src.detect_id;
        o.sub_type = src.sub_type;
    }
    const int32_t r =
        ZVIVS_BALG_CLIP_Image_Process(p_clip_hdl_, p_clip_image_input_, p_clip_output_);
    if (r < 0) {
        EP_LOGE_M(CLIP_MODULE, "%s return error! code:%d\n",
                  "ZVIVS_BALG_CLIP_Image_Process(p_clip_hdl_, p_clip_image_input_, p_clip_output_)",
                  r);
        return r;
    }
    *output = p_clip_output_;
    return 0;
}

// Tears down in reverse order: the model handle first, then the buffer, and the library last.
// Errors are logged and do not stop the remaining steps.
Clip::~Clip() {
    if (p_clip_hdl_) {
        const int32_t r = ZVIVS_BALG_CLIP_Release(p_clip_hdl_);
        if (r != 0) fail_call("ZVIVS_BALG_CLIP_Release(p_clip_hdl_)", r);
        p_clip_hdl_ = nullptr;
    }
    // The input and output records both lie inside this buffer, so one free covers them.
    if (buffer_) balg_ox_free(hMem_, buffer_);
    buffer_ = nullptr;
    hMem_ = nullptr;
    const int32_t r = ZVIVS_BALG_CLIP_DeInit();
    if (r != 0) fail_call("ZVIVS_BALG_CLIP_DeInit()", r);
    ep_print(EP_YELLOW, "[%s] free\n", "~Clip");
}
