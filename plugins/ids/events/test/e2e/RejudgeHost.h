// The re-judging plugins inside the plug-in's whole solution: the committed graph file (business
// operator, "pelk_rejudge", result operator) driven through ZVAI on the real host and pipeline.
// Each case gets its own camera root holding the graph with its model directories resolved there,
// the node table, and a "pelk_rejudge" directory of this build's test models with the plugin's own
// "event_plugin.json".
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/ids/events/EventPluginUtils.h"
#include "plugins/ids/events/RejudgeForeign.h"
#include "plugins/ids/events/test/plugins/RejudgeTest.h"
#include "plugins/ids/host/IdsFrameRecords.h"
#include "plugins/ids/host/Zvai.h"
#include "shared/vds/zvivs_vds_api.h"

namespace rjhost {

// One alarm of a re-judging request: a rule and its objects (pixel boxes, host types), as the
// host hands them in a per-frame configuration item of kind 7.
struct Alarm {
    std::vector<zvivs_pub_obj_info_t> objs;
    zvivs_rule_cfg_t rule{};
    uint8_t base[160] = {};
    uint8_t func[308] = {};
    zvivs_alert_info_t alert{};
    zvai::zvivs_vlm_rejudge_info_t rejudge{};
    zvai::IdsVlmItem item{};
    void* items[1] = {};
    zvivs_vds_per_frame_cfg_t cfg{};

    zvivs_iaa_vlm_func_t vlm{};
    uint8_t entries[64] = {};

    Alarm(const std::vector<rjtest::GreyBox>& boxes, const std::vector<int32_t>& types,
          uint32_t rule_id);
    // The rule becomes a vision-language rule whose one entry names the classifier's handle.
    void UseVlmRule(ivs_handle_t* classifier);
    // Instead of the kind-7 item: the objects as the frame's own detections, each with a feature
    // attribute, and the rule as the frame's rule list.
    void UseFrameDetections(const std::vector<rjtest::GreyBox>& boxes);
    std::vector<zvai::zvivs_vds_per_frame_cfg_detect_t> dets;
    std::vector<float> feature = std::vector<float>(16, 0.25f);
    uint8_t feature_rec[128] = {};
    void* feature_attrs[1] = {};
    zvai::IdsRuleSet rules{};
};

// What a result record said about the frame's one alert.
struct Verdict {
    int32_t alerts = -1;
    std::vector<uint32_t> ids;  // the alert's objects
    // Per object: the verdict attribute's count of objects, and the alarm-filter attribute's flag;
    // -1 without the attribute.
    std::vector<int32_t> verdicts;
    std::vector<int32_t> filtered;
};

class RejudgeHostTest : public rjtest::RejudgeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The camera root's files for a plugin document (event_plugin.json of "pelk_rejudge"); a scene
    // record given replaces the one "pelk_rejudge" is created with (it selects the models).
    void WriteSolution(const nlohmann::json& plugin_doc,
                       const nlohmann::json& business = {{"max_obj_num", 100}},
                       const nlohmann::json& scene = nullptr);
    // ZVAI over the written graph; false (with the reason logged by the host) when it fails.
    bool Create();
    // One frame of grey boxes with the alarm, its result read and released, the picture back.
    bool Run(const std::vector<rjtest::GreyBox>& boxes, Alarm& alarm, Verdict* verdict);

    std::string m_graph_file;
    zvai_interface_tag* m_handle = nullptr;
    uint8_t m_cus_create[1024 + 4] = {};
    struct {
        uint64_t word0;
        const uint8_t* cus;
    } m_adapter{};
    zvai_create_t m_create{};
    uint32_t m_index = 0;
    std::vector<std::unique_ptr<rjtest::Frame>> m_frames;  // kept until the instance is gone
};

// Pictures the host handed back through the release callback, over the whole process.
std::atomic<int>& ReleasedPictures();

}  // namespace rjhost
