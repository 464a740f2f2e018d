// The class table of the concept detector ("prompt_manager.json" beside the model): concept
// prompts, their feature vectors and the object type and sub type of each, plus the padding of
// the network's feature input beyond them. A malformed file fails the load as a whole with a
// message; nothing is thrown to the caller.
#ifndef KV_PLUGIN_ZOO_PROMPT_MANAGER_H
#define KV_PLUGIN_ZOO_PROMPT_MANAGER_H

#include <cstdint>
#include <string>
#include <vector>

struct PromptRecord {
    std::string prompt;
    std::string label;
    std::string group;  // "rejudge" for an object's own prompts, else the attribute's name
    int32_t key = 0;
    int32_t sub_key = 0;
    float score = 0.0f;
};

enum PromptPaddingMode {
    PROMPT_PAD_DEFAULT = 0,
    PROMPT_PAD_FULL = 1,
    PROMPT_PAD_APPEND = 2,
    PROMPT_PAD_REPEAT = 3
};

class PromptManager {
public:
    // 0, or -1 with the reason in error().
    int32_t Parse(const std::string& text);
    // Fills `rows` rows of `dim` floats; 0 or -1.
    int32_t CopyFeatures(float* dst, int32_t rows, int32_t dim) const;
    int32_t autoCheck();
    const std::string& error() const { return error_; }

    std::string version_ = "V0.0.0";
    std::string solution_ = "default";
    int32_t feature_dimension_ = 768;
    std::vector<PromptRecord> prompts_;
    std::vector<float> base_features_;
    int32_t base_feature_count_ = 0;
    int32_t padding_mode_ = 0;
    int32_t paddings_ = 0;
    std::vector<float> padding_features_;
    std::vector<PromptRecord> ranked_;

private:
    std::string error_;
};

float cosine_similarity(const float* a, const float* b, int32_t n);

#endif
