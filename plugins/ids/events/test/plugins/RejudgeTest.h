// What the re-judging plugins' tests share: the zoo's test set-up on this folder's models (keys of
// the OC and CLIP models set), the rule engine's creation record over the model directory, NV12
// frames of grey boxes, detection lists and one-rule sets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugins/common/zoo/test/ZooTest.h"
#include "plugins/ids/events/EventPlugin.h"

namespace rjtest {

std::string modelDir();
std::string sideFile(const std::string& name);

// The rule engine's creation record with its base, platform (type 74) and scene records.
struct TbaRecord {
    zvpipe_create_tba_tag tba{};
    zvpipe_create_base_t base{};
    zvpipe_tba_capability_t cap{};
    zvivs_platform_config_t platform{};
    zvivs_alg_scene_info_t scene{};
    std::string path;
};
std::unique_ptr<TbaRecord> tbaRecord(const std::string& model_path, int max_alarms = 300);

struct GreyBox {
    int x, y, w, h;
    uint8_t luma;
};

// A 320 x 180 NV12 frame of luma 128 (chroma 128) with boxes of their own luma, as the pipeline's
// second picture form.
struct Frame {
    std::vector<uint8_t> data;
    zvivs_pic_t v1{};
    zvivs_pic_v2_t v2{};
};
std::unique_ptr<Frame> frame(const std::vector<GreyBox>& boxes, int width = 320, int height = 180);

// A detection list of the boxes (pixels, the given type each).
struct Detections {
    std::vector<zvpipe_od_obj_t> objs;
    zvpipe_output_od_t od{};
};
std::unique_ptr<Detections> detections(const std::vector<GreyBox>& boxes,
                                       const std::vector<int>& types);

// A rule set of n zeroed rules.
struct Rules {
    std::vector<zvivs_rule_cfg_info_t> rules;
    zvivs_rule_setrule_t set{};
};
std::unique_ptr<Rules> rules(int n);

class RejudgeTest : public zootest::ZooTest {
protected:
    void SetUp() override;
    void TearDown() override;
    ZVIVS_SDK_Utils_MemHndl hMem() const { return m_hMem; }

private:
    ZVIVS_SDK_Utils_MemHndl m_hMem = nullptr;
    void* m_block = nullptr;
    int32_t m_levels[4] = {};
};

}  // namespace rjtest
