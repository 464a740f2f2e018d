// RejudgeOd and RejudgeOdClip: a second detector run on the frame keeps an alarm object that one
// of its boxes of a fitting class overlaps; RejudgeOdClip trusts only a confident best box and
// otherwise asks the CLIP feature's top base labels. RejudgeOc keeps an object whose classifier
// class equals the pipeline's. ImgOd holds the second detector.
#pragma once

#include <memory>

#include "plugins/common/zoo/ZooRecords.h"
#include "plugins/ids/events/BaseFeatureSet.h"
#include "plugins/ids/events/Clip.h"
#include "plugins/ids/events/EventPlugin.h"
#include "plugins/ids/events/RejudgeOcClip.h"

class ImgOd {
public:
    explicit ImgOd(const zvpipe_create_tba_tag* ptba_param);
    ~ImgOd();
    ImgOd(const ImgOd&) = delete;
    ImgOd& operator=(const ImgOd&) = delete;

    // The detector on the whole frame; the boxes are then od_output_inner.
    int32_t process_vx(const zvivs_pic_v2_t* pic_v2);

    void* p_od_handle_ = nullptr;
    zvivs_od_output_v2_t* od_output_inner = nullptr;
    int32_t max_obj_num = 0;
};

// Whether a box of the second detector fits an alarm object: an overlap (IoU, stored in *overlap)
// above 0.4 and a class check that func_type selects (bit value 1: the box's class or sub class is
// the object's; 2: the box's class is 1, 2 or 4).
bool rejudge_od_fits(const zvpipe_od_obj_t& obj, const zvivs_od_object_t& box, int32_t func_type,
                     double* overlap);
// The detector's verdict on an alarm object for RejudgeOdClip: the box of largest overlap above 0.5
// (the first of equals) decides when its confidence is above 0.8, 0 when its class and sub class
// are the object's, 1 otherwise; -1 leaves the object to the CLIP labels.
int32_t rejudge_od_box_verdict(const zvpipe_od_obj_t& obj, const zvivs_od_output_v2_t& boxes);

class RejudgeOd : public EventPlugin {
public:
    int32_t Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                   const nlohmann::json& content) override;
    int32_t Process(const EventPluginInput& input, EventPluginOutput& output) override;
    int32_t Control(int32_t, void*) override { return 0; }
    int32_t Destroy() override;
    ~RejudgeOd() override { Destroy(); }

    std::unique_ptr<ImgOd> img_od_;
};

class RejudgeOdClip : public EventPlugin {
public:
    int32_t Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                   const nlohmann::json& content) override;
    int32_t Process(const EventPluginInput& input, EventPluginOutput& output) override;
    int32_t Control(int32_t, void*) override { return 0; }
    int32_t Destroy() override;
    ~RejudgeOdClip() override { Destroy(); }

    std::unique_ptr<BaseFeatureSet> base_feat_;
    std::unique_ptr<Clip> oc_clip_;
    std::unique_ptr<ImgOd> img_od_;
};

class RejudgeOc : public EventPlugin {
public:
    int32_t Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                   const nlohmann::json& content) override;
    int32_t Process(const EventPluginInput& input, EventPluginOutput& output) override;
    int32_t Control(int32_t, void*) override { return 0; }
    int32_t Destroy() override;
    ~RejudgeOc() override { Destroy(); }

    std::unique_ptr<ImgClass> img_class_;
};
