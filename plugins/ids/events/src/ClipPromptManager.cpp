// Loading of "prompt_manager.json" and the scoring, ranking and grouping of its prompts.
#include "plugins/ids/events/ClipPromptManager.h"

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "plugins/ids/events/BaseFeatureSet.h"
#include "plugins/ids/events/EventPluginLog.h"
#include "plugins/ids/pipeline/JsonNumber.h"

// Loads prompts with their feature rows from JSON, then ranks them by cosine similarity to an
// object's feature and gathers them into groups by main and sub type. Loading flattens the nested
// nodes into parallel arrays, where index i means the same prompt throughout, and precomputes
// norms and group numbers. Each scoring call fills the scores in prompt order, ranks them, builds
// the groups from that ranking and prints on request. The scratch arrays are members sized at load
// time and overwritten by every call, so one instance must not score from two threads at once.
ClipPromptManager::ClipPromptManager(const std::string& path, int32_t mode) {
    // Mode 2 takes the path as the file itself; other modes take it as the directory that holds
    // prompt_manager.json.
    load(mode == 2 ? path : path + "/prompt_manager.json");
}

// A file that can't be opened is only reported, which leaves the manager without loaded prompts.
// Malformed content throws std::runtime_error instead; the errors add_node raises itself already
// have that type and pass through the catch blocks unchanged.
void ClipPromptManager::load(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ep_print(EP_RED, "Failed to open file: %s\n", file.c_str());
        return;
    }
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(text.str(), nullptr, true, false);
    } catch (const nlohmann::json::exception& e) {
        // A syntax error or a number beyond any field (1e999): the file is not valid.
        throw std::runtime_error(std::string("JSON parse error: ") + e.what());
    }
    std::vector<float> values;
    std::vector<PromptEntry> prompts;
    try {
        if (!root.is_object())
            throw nlohmann::json::type_error::create(
                302, "type must be object, but is " + std::string(root.type_name()), &root);
        if (root.contains("Version")) version_ = root.at("Version").get<std::string>();
        if (root.contains("Solution")) solution_ = root.at("Solution").get<std::string>();
        // Must be read before ObjTypeMap is walked, because add_node checks the length of every
        // feature against it. The order of the keys in the file doesn't matter.
        if (root.contains("FeatureDim"))
            feature_dim_ = zvpipe::JsonNumber<int32_t>(root.at("FeatureDim"));
        prompts_.clear();
        if (root.contains("ObjTypeMap")) {
            for (const nlohmann::json& entry : root.at("ObjTypeMap")) {
                if (!entry.is_object())
                    throw nlohmann::json::type_error::create(
                        302, "type must be object, but is " + std::string(entry.type_name()),
                        &entry);
                const int32_t key = zvpipe::JsonNumber<int32_t>(entry.at("Key"));
                const std::string label = entry.at("Label").get<std::string>();
                // Prompts placed directly on an object type get sub type 0 and the attribute name
                // "rejudge"; those under Attribute take their sub type from their own Key.
                add_node(entry, label, "rejudge", key, 0, values);
                if (!entry.contains("Attribute")) continue;
                for (const nlohmann::json& group : entry.at("Attribute")) {
                    const std::string attr = group.at("AttrName").get<std::string>();
                    for (const nlohmann::json& value : group.at("AttrMap")) {
                        if (!value.is_object())
                            throw nlohmann::json::type_error::create(
                                302,
                                "type must be object, but is " + std::string(value.type_name()),
                                &value);
                        add_node(value, label, attr, key,
                                 zvpipe::JsonNumber<int32_t>(value.at("Key")), values);
                    }
                }
            }
        }
    } catch (const nlohmann::json::type_error& e) {
        throw std::runtime_error(std::string("JSON type error: ") + e.what());
    } catch (const nlohmann::json::out_of_range& e) {
        // A required key that is missing: the file is not valid.
        throw std::runtime_error(std::string("JSON type error: ") + e.what());
    }
    // add_node has checked every row's length, so the division is exact: 768000 values at 768
    // dimensions are 1000 prompts. The test keeps a missing or zero dimension from dividing by
    // zero.
    prompt_num_ = feature_dim_ > 0
                      ? static_cast<int32_t>(values.size() / static_cast<size_t>(feature_dim_))
                      : 0;
    // The extra element keeps the array non-empty even when no prompt was loaded.
    features_.reset(new float[values.size() + 1]());
    std::copy(values.begin(), values.end(), features_.get());
    // Gives the ranked list its full length, since rank assigns its elements in place and never
    // grows it.
    ranked_ = prompts_;
    scores_.reserve(prompts_.size());
    index_prompts();
}

// Prepares what depends on the prompts alone, so that scoring need not repeat it. It has to run
// again whenever the prompts or their features change.
void ClipPromptManager::index_prompts() {
    const size_t n = static_cast<size_t>(prompt_num_);
    norms_.assign(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        const float* row = feature_row(static_cast<int32_t>(i));
        float sq = 0.0f;
        for (int32_t k = 0; k < feature_dim_; ++k) sq += row[k] * row[k];
        norms_[i] = std::sqrt(sq);
    }
    group_keys_.clear();
    for (const PromptEntry& e : prompts_) group_keys_.emplace_back(e.main_type, e.sub_type);
    // Sorting serves both the removal of duplicates and the binary search below. Keys (2,3),
    // (1,0), (2,3) become (1,0), (2,3), and the prompts get group numbers 1, 0, 1. The attribute
    // name is not part of the key, so prompts that differ only in it share a group.
    std::sort(group_keys_.begin(), group_keys_.end());
    group_keys_.erase(std::unique(group_keys_.begin(), group_keys_.end()), group_keys_.end());
    group_of_.resize(prompts_.size());
    for (size_t i = 0; i < prompts_.size(); ++i) {
        const auto key = std::make_pair(prompts_[i].main_type, prompts_[i].sub_type);
        group_of_[i] = static_cast<int32_t>(
            std::lower_bound(group_keys_.begin(), group_keys_.end(), key) - group_keys_.begin());
    }
    order_.resize(n);
    group_order_.reserve(group_keys_.size());
    // Three slots per group in one flat array: group g owns slots g*3 to g*3+2, so group 2 uses 6,
    // 7 and 8.
    group_best_.resize(group_keys_.size() * 3);
    group_count_.resize(group_keys_.size());
    group_average_.resize(group_keys_.size());
    topn_groups_.reserve(group_keys_.size());
}

namespace {

// Orders by score, highest first, and by index among equal scores, which is what a stable sort
// of the scores gives; a score that is not a number goes last instead of breaking the order.
struct HigherFirst {
    // Borrowed array indexed by the values being sorted; it must stay in place during the sort. It
    // serves prompt scores and group averages alike.
    const float* score;
    bool operator()(int32_t a, int32_t b) const {
        const float sa = std::isnan(score[a]) ? -INFINITY : score[a];
        const float sb = std::isnan(score[b]) ? -INFINITY : score[b];
        return sa != sb ? sa > sb : a < b;
    }
};

}  // namespace

// Fills order_ so that order_[r] is the index of the prompt at rank r: scores 0.2, 0.7, 0.7 give
// 1, 2, 0. scores_ itself stays in prompt order, which gather_groups relies on.
void ClipPromptManager::rank(int32_t count) {
    for (int32_t i = 0; i < count; ++i) order_[static_cast<size_t>(i)] = i;
    std::sort(order_.begin(), order_.begin() + count, HigherFirst{scores_.data()});
    for (int32_t r = 0; r < count; ++r) {
        const size_t i = static_cast<size_t>(order_[static_cast<size_t>(r)]);
        ranked_[static_cast<size_t>(r)] = prompts_[i];
        // Set after the copy, which brings along the score held in prompts_ and not the one just
        // computed.
        ranked_[static_cast<size_t>(r)].score = scores_[i];
    }
}

// The groups of the prompts the filter keeps, each with its best three in rank order, ordered by
// the average of those three (groups of equal average in (main type, sub type) order).
void ClipPromptManager::gather_groups() {
    std::fill(group_count_.begin(), group_count_.end(), 0);
    for (size_t r = 0; r < order_.size(); ++r) {
        const size_t i = static_cast<size_t>(order_[r]);
        if (main_type_filter_ != 0 && prompts_[i].main_type != main_type_filter_) continue;
        const size_t g = static_cast<size_t>(group_of_[i]);
        // Prompts arrive in rank order, so the first three seen for a group are its best three and
        // later ones can be dropped without comparing.
        if (group_count_[g] < 3)
            group_best_[g * 3 + static_cast<size_t>(group_count_[g]++)] = order_[r];
    }
    group_order_.clear();
    for (size_t g = 0; g < group_keys_.size(); ++g) {
        // Groups left empty by the main type filter are skipped, which also keeps the average from
        // dividing by zero.
        if (group_count_[g] == 0) continue;
        float sum = 0.0f;
        for (int32_t k = 0; k < group_count_[g]; ++k)
            sum += scores_[static_cast<size_t>(group_best_[g * 3 + static_cast<size_t>(k)])];
        // Divides by the number of prompts kept, so a small group isn't penalised: two prompts at
        // 0.6 and 0.3 average 0.45.
        group_average_[g] = sum / static_cast<float>(group_count_[g]);
        group_order_.push_back(static_cast<int32_t>(g));
    }
    // Ties fall back to the group number, which follows (main type, sub type) order because
    // group_keys_ is sorted.
    std::sort(group_order_.begin(), group_order_.end(), HigherFirst{group_average_.data()});
    topn_groups_.resize(group_order_.size());
    for (size_t k = 0; k < group_order_.size(); ++k) {
        const size_t g = static_cast<size_t>(group_order_[k]);
        PromptGroup& out = topn_groups_[k];
        out.main_type = group_keys_[g].first;
        out.sub_type = group_keys_[g].second;
        out.average = group_average_[g];
        out.entries.resize(static_cast<size_t>(group_count_[g]));
        for (size_t e = 0; e < out.entries.size(); ++e) {
            const size_t i = static_cast<size_t>(group_best_[g * 3 + e]);
            out.entries[e] = prompts_[i];
            out.entries[e].score = scores_[i];
        }
    }
}

// Appends one node's feature rows to values and its prompts to prompts_. Both grow by the same
// number of rows, which keeps row i and prompt i together. A node lacking either list is skipped
// without an error, so an object type may carry only attributes.
void ClipPromptManager::add_node(const nlohmann::json& node, const std::string& label,
                                 const std::string& attr, int32_t main_type, int32_t sub_type,
                                 std::vector<float>& values) {
    if (!node.is_object() || !node.contains("features") || !node.contains("prompts")) return;
    const nlohmann::json& features = node.at("features");
    const nlohmann::json& prompts = node.at("prompts");
    if (features.size() != prompts.size())
        throw std::runtime_error("Mismatched feature/prompt count for node");
    for (const nlohmann::json& f : features) {
        if (static_cast<int64_t>(f.size()) != feature_dim_)
            throw std::runtime_error("Inconsistent feature dimension");
        for (const nlohmann::json& v : f) values.push_back(zvpipe::JsonNumber<float>(v));
    }
    for (const nlohmann::json& p : prompts)
        prompts_.push_back({p.get<std::string>(), label, attr, main_type, sub_type, 0.0f});
}

// Runs one full scoring pass and leaves the results in scores_, ranked_ and topn_groups_ until the
// next call. A main type of 0 means no filter. A null or all-zero feature is accepted: every score
// is then 0 and ranking and grouping still run.
int32_t ClipPromptManager::process(const float* feature, int32_t main_type, int32_t print_level) {
    main_type_filter_ = main_type;
    const int32_t count = prompt_num_;
    if (count > 0 && prompts_.empty()) throw std::invalid_argument("prompts_ is empty");
    scores_.assign(static_cast<size_t>(count), 0.0f);
    float object_sq = 0.0f;
    if (feature != nullptr)
        for (int32_t k = 0; k < feature_dim_; ++k) object_sq += feature[k] * feature[k];
    // The zero test protects the division by the object's norm below.
    if (count > 0 && feature != nullptr && object_sq != 0.0f) {
        // Cosine similarity: every prompt's dot product in one product, then the norms.
        using Rows = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
        Eigen::Map<const Rows> rows(features_.get(), count, feature_dim_);
        Eigen::Map<const Eigen::VectorXf> object(feature, feature_dim_);
        Eigen::Map<Eigen::VectorXf> dots(scores_.data(), count);
        // The raw dot products go straight into scores_, and the loop below normalises them in
        // place. noalias lets Eigen skip a temporary, which is valid because the output overlaps
        // neither input.
        dots.noalias() = rows * object;
        const float object_norm = std::sqrt(object_sq);
        for (int32_t i = 0; i < count; ++i) {
            const size_t u = static_cast<size_t>(i);
            const bool skip = main_type_filter_ != 0 && prompts_[u].main_type != main_type_filter_;
            // A dot product of 3 with norms 2 and 3 scores 0.5. Prompts outside the filter score 0
            // but stay in ranked_, where they can stand above prompts with negative scores; only
            // the groups leave them out.
            scores_[u] = skip || norms_[u] == 0.0f ? 0.0f : scores_[u] / (object_norm * norms_[u]);
        }
    }
    // Order matters: gather_groups reads the order_ that rank fills, and print reads the results
    // of both.
    rank(count);
    gather_groups();
    print(print_level);
    clip_compare_last_feature(feature, feature_dim_);
    return 0;
}

// The level packs two choices. A non-zero last digit prints the groups; 10 to 19 list every ranked
// prompt, and from 20 on the level divided by ten is the number listed. So 2 prints groups only,
// 20 the top two prompts, and 35 the groups and the top three.
void ClipPromptManager::print(int32_t level) const {
    if (level == 0) return;
    if (level % 10 != 0) {
        for (const PromptGroup& g : topn_groups_) {
            ep_print(EP_YELLOW, "--------------------------------------------\n");
            ep_print(EP_YELLOW, "主类：%d | 子类：%d | 平均分：%.4f | 共%ld条记录\n", g.main_type,
                     g.sub_type, static_cast<double>(g.average),
                     static_cast<long>(g.entries.size()));
            for (size_t i = 0; i < g.entries.size(); ++i) {
                const PromptEntry& e = g.entries[i];
                ep_print(EP_YELLOW,
                         "第%zu高分数：Score: %.4f | Label: %s | Attr: %s | Prompt: %s\n", i + 1,
                         static_cast<double>(e.score), e.label.c_str(), e.attr.c_str(),
                         e.prompt.c_str());
            }
        }
    }
    int32_t listed = 0;
    if (level >= 10 && level <= 19)
        listed = prompt_num_;
    else if (level >= 20)
        listed = std::min(prompt_num_, level / 10);
    for (int32_t i = 0; i < listed && i < static_cast<int32_t>(ranked_.size()); ++i) {
        const PromptEntry& e = ranked_[i];
        ep_print(EP_GREEN, "--------------------------------------------\n");
        ep_print(EP_GREEN,
                 "第%2d个 分数：Score: %.4f | |MainType: %d  | SubType: %d | Label: %s | Attr: %s "
                 "| Prompt: %s\n",
                 i, static_cast<double>(e.score), e.main_type, e.sub_type, e.label.c_str(),
                 e.attr.c_str(), e.prompt.c_str());
    }
}

// Scores each prompt's own feature row against the whole set and prints the top two. A non-zero
// row should score about 1 against itself, so another prompt beside it with a similar score is
// hard to tell apart. The results of any earlier process call are overwritten.
void ClipPromptManager::self_test() {
    for (int32_t i = 0; i < prompt_num_; ++i) {
        ep_print(EP_GREEN,
                 "-------------Prompt: %s-------Label: %d---SubLabel: %d---------------------\n",
                 prompts_[i].prompt.c_str(), prompts_[i].main_type, prompts_[i].sub_type);
        process(feature_row(i), 0, 20);
        ep_print(EP_GREEN,
                 "---------------------------------------------------------------------------\n\n");
    }
}
