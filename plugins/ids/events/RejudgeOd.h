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
