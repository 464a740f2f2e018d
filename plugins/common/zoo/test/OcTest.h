// What the classification and retrieval tests share: create records of the classification
// service over this build's test packages, frames of objects with their output storage sized as
// command 1288 asks, and a fixture that sets the classification key and releases its handles.
#ifndef KV_PLUGIN_ZOO_TEST_OC_TEST_H
#define KV_PLUGIN_ZOO_TEST_OC_TEST_H

#include <memory>
#include <string>
#include <vector>

#include "plugins/common/zoo/OcBase.h"
#include "plugins/common/zoo/test/ZooTest.h"
#include "plugins/common/zoo/zvivs_balg_oc.h"

namespace zootest {

// imagelight: 1 visible, 3 thermal, 2 infrared.
struct OcRecord {
    zvivs_alg_oc_create_t rec{};
    zvivs_alg_scene_info_t scene{};
    zvivs_platform_config_t platform{};
    std::string path;
};
std::unique_ptr<OcRecord> ocRecord(int func, int sub_func, int scene = 0, int imagelight = 1,
                                   int subscene = 0, int batch = 4);

// The objects of one call and their output objects with attribute and feature storage.
struct OcFrame {
    zvivs_alg_oc_wrapper_t in_wrapper{};
    zvivs_alg_oc_input_t input{};
    std::vector<zvivs_alg_oc_input_obj_t> objs;
    std::vector<uint8_t> out_area;
    zvivs_alg_oc_wrapper_t* out = nullptr;
    zvivs_alg_oc_output_obj_t* object(int i) {
        return static_cast<zvivs_alg_oc_output_obj_t*>(out->data) + i;
    }
};
// One object per rectangle over the picture; output storage as `mem` gives.
std::unique_ptr<OcFrame> ocFrame(const zvivs_pic_t& pic, const std::vector<zvivs_rect_tag>& rects,
                                 const balg_oc_output_mem_t& mem, int type = 1);
zvivs_rect_tag rect(int l, int t, int r, int b);

class OcTest : public ZooTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A handle released with the test (null when the create fails; status gets its code).
    void* ocCreate(const OcRecord& rec, int32_t* status = nullptr);
    balg_oc_output_mem_t outputMem(void* handle);
    std::vector<void*> m_oc;

private:
    int32_t m_oc_level = 0;
};

}  // namespace zootest

#endif
