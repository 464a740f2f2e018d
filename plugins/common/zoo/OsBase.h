// The segmentation models: OsBase gives them the segmentation flow (pre-process, engine run,
// post-process and, outside the IDS build, the business step), the generic picture
// pre-processing and the basic parameters; OsSem writes per picture a map of class indices.
#ifndef KV_PLUGIN_ZOO_OS_BASE_H
#define KV_PLUGIN_ZOO_OS_BASE_H

#include "plugins/common/zoo/OcBase.h"

#define BALG_OS_MODULE "balg_os"
#define ZVOP_CMD_GET_MASK_INFO 2056

class OsBase : public OcBase {
public:
    int32_t Forward(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs) override;
    int32_t Show() override;
    int32_t PreProcess(balg_ox_nnx_input_t* input, int32_t bs) override;
    int32_t parse_alg_param() override;
#ifndef KV_ZOO_OS_NO_BUSINESS
    virtual int32_t BusinessLogic(balg_ox_nnx_input_t*, balg_ox_nnx_output_t*, int32_t) {
        return 0;
    }
#endif
};

class OsSem : public OsBase {
public:
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override { return destroy_common(BALG_OS_MODULE); }
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
    int32_t parse_alg_param() override;
};

// Class index per pixel (arg max over at most 100 classes, the first largest wins) into the mask's
// memory; -15 when the mask's size from command 2056 cannot hold W x H.
int32_t matrix_to_mask(zvivs_alg_os_mask_t* mask, int32_t width, int32_t height, int32_t channels,
                       const float* values);

#endif
