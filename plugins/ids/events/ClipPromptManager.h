// The text side of the CLIP re-judging plugins: the prompts of "prompt_manager.json" with their
// text features, scored against one object's image feature, ranked, and gathered into groups by
// (main type, sub type) whose averages of their best three prompts order them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct PromptEntry {
    std::string prompt;
    std::string label;
    std::string attr;
    int32_t main_type = 0;
    int32_t sub_type = 0;
    float score = 0.0f;
};

struct PromptGroup {
    int32_t main_type = 0;
    int32_t sub_type = 0;
    std::vector<PromptEntry> entries;
    float average = 0.0f;
};

class ClipPromptManager {
public:
    // Mode 2 reads `path` itself, any other mode path + "/prompt_manager.json". A file that does
    // not open leaves an empty manager; a broken one throws std::runtime_error with
    // "JSON parse error: ...", "JSON type error: ...", "Mismatched feature/prompt count for node"
    // or "Inconsistent feature dimension".
    ClipPromptManager(const std::string& path, int32_t mode);

    // Scores the prompts (of main_type only, unless 0) against feature_dim_ values of the feature
    // and rebuilds ranked_, scores_ and topn_groups_; print_level selects the console listing.
    // Once the first frame has sized the results, a frame allocates only for prompt texts longer
    // than those the same slot held before. Always 0.
    int32_t process(const float* feature, int32_t main_type, int32_t print_level);

    // The owners' self-test listing: every prompt's own feature against all prompts.
    void self_test();

    const float* feature_row(int32_t i) const {
        return features_.get() + static_cast<size_t>(i) * feature_dim_;
    }

    std::string version_ = "V0.0.0";
    std::string solution_ = "default";
    std::vector<PromptEntry> prompts_;
    std::vector<PromptEntry> ranked_;
    std::vector<float> scores_;
    int32_t prompt_num_ = 0;
    int32_t feature_dim_ = 768;
    std::unique_ptr<float[]> features_;
    int32_t main_type_filter_ = 0;
    std::vector<PromptGroup> topn_groups_;

private:
    void load(const std::string& file);
    void index_prompts();
    void rank(int32_t count);
    void gather_groups();
    void add_node(const nlohmann::json& node, const std::string& label, const std::string& attr,
                  int32_t main_type, int32_t sub_type, std::vector<float>& values);
    void print(int32_t print_level) const;

    // Made once at load so that scoring a frame is one matrix-vector product and index sorts:
    // each prompt's feature norm, its group (groups in (main type, sub type) order), and the
    // working arrays the frames reuse.
    std::vector<float> norms_;
    std::vector<int32_t> group_of_;
    std::vector<std::pair<int32_t, int32_t>> group_keys_;
    std::vector<int32_t> order_;
    std::vector<int32_t> group_order_;
    std::vector<int32_t> group_best_;  // three prompt indices per group, best first
    std::vector<int32_t> group_count_;
    std::vector<float> group_average_;
};
