// The CLIP image encoder of the re-judging plugins: one CLIP model handle and one work buffer
// sized at construction for max_alarm_num objects, turning a frame's detection list into one
// 768-value feature per object without allocating per frame.
#pragma once

#include <cstdint>

#include "plugins/common/zoo/zvivs_balg_clip.h"
#include "plugins/ids/events/EventPlugin.h"

class Clip {
public:
    Clip(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem);
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    // One feature per object of pipe_od (feature i = output->feature_data[i].data), valid until
    // the next process. 0, -15 without a model handle or with more objects than the buffer holds,
    // or the failing step's code.
    int32_t process(const zvivs_pic_v2_t* pic_v2, const zvpipe_output_od_t* pipe_od,
                    zvivs_balg_clip_output_t** output);

    bool check_is_valid() const { return valid; }

    // The work buffer's size for max_alarm_num objects; 0 with a log line when it cannot be sized.
    static uint64_t work_size(int32_t max_alarm_num);

    bool valid = true;
    int32_t max_alarm_num = 0;
    uint64_t buffer_size = 0;
    void* p_clip_hdl_ = nullptr;
    zvivs_balg_clip_image_input_t* p_clip_image_input_ = nullptr;
    zvivs_balg_clip_output_t* p_clip_output_ = nullptr;

private:
    ZVIVS_SDK_Utils_MemHndl hMem_ = nullptr;
    void* buffer_ = nullptr;
    zvivs_platform_config_t platform_config_{};
};
