// The labelled CLIP features that RejudgeOdClip and RejudgeClip compare an object with: one
// 768-value row per label, read from "<prefix>_array.bin" (rows of float32, machine order) and the
// quoted labels of the first line of "<prefix>_text.txt"; and the last-feature comparison both
// this set and the prompt manager run when FEAT_COMPARE is set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define BASE_FEATURE_MAX_ROWS (100)

// Dot over the product of the norms, single precision in index order; 0 for n <= 0 or a zero norm.
float clip_cosine_similarity(const float* a, const float* b, int32_t n);

// With FEAT_COMPARE set: prints the similarity with "last_feat.bin" of the working directory (or
// why there is none) and replaces the file by this feature. One process-wide lock orders the
// callers.
void clip_compare_last_feature(const float* feature, int32_t n);

class BaseFeatureSet {
public:
    // Never fails as a whole: a missing or malformed array leaves count 0, a missing label file no
    // names; the reasons go to standard error.
    explicit BaseFeatureSet(const std::string& prefix);

    float cosine_similarity(const float* a, const float* b, int32_t n) const {
        return clip_cosine_similarity(a, b, n);
    }
    // Scores every row against the feature (dim values) and ranks the labels, highest first.
    void query(const float* feature);
    void rank_labels();
    void compare_last_feature(const float* feature, int32_t n) const {
        clip_compare_last_feature(feature, n);
    }

    int32_t count = 0;
    int32_t dim = 768;
    std::unique_ptr<float[]> features;  // BASE_FEATURE_MAX_ROWS x dim
    std::vector<float> scores;
    std::vector<std::string> names;
    std::vector<std::string> ranked_names;
};
