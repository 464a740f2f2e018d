// The two halves of a CLIP-style vision-language network: ClipText turns texts into text
// embeddings (WordPiece ids of "vocab.txt" beside the model), ClipImage image regions into image
// embeddings. They share the classification models' picture pre-processing, batch layout and
// bottom reader; output record j receives its own element of the batch.
#ifndef KV_PLUGIN_ZOO_CLIP_H
#define KV_PLUGIN_ZOO_CLIP_H

#include <memory>

#include "plugins/common/zoo/OcBase.h"
#include "plugins/common/zoo/Tokenizer.h"

#define BALG_CLIP_MODULE "balg_clip"

class ClipBase : public OcBase {
public:
    int32_t Show() override;
    int32_t PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                        int32_t bs) override;
    int32_t Control(int32_t cmd, void* prm) override;
    int32_t Destroy() override { return destroy_common(BALG_CLIP_MODULE); }
    int32_t parse_alg_param() override;
};

class ClipImage : public ClipBase {
public:
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
};

class ClipText : public ClipBase {
public:
    int32_t Create(const std::string& alg_type, const std::string& node_name,
                   balg_ox_model_t* model) override;
    int32_t PreProcess(balg_ox_nnx_input_t* input, int32_t bs) override;
    int32_t Destroy() override;

    zvop_matrix_t textualInMat_ = nullptr;
    balg_ox_mat_info_t input_zvop_data_{};
    std::unique_ptr<wp::FullTokenizer> tokenizer_;
};

#endif
