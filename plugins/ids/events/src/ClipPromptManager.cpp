// Loading of "prompt_manager.json" and the scoring, ranking and grouping of its prompts.
#include "plugins/ids/events/ClipPromptManager.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "plugins/ids/events/BaseFeatureSet.h"
#include "plugins/ids/events/EventPluginLog.h"
#include "plugins/ids/pipeline/JsonNumber.h"

ClipPromptManager::ClipPromptManager(const std::string& path, int32_t mode) {
    load(mode == 2 ? path : path + "/prompt_manager.json");
}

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
        if (root.contains("FeatureDim")) feature_dim_ = zvpipe::JsonNumber<int32_t>(root.at("FeatureDim"));
        prompts_.clear();
        if (root.contains("ObjTypeMap")) {
            for (const nlohmann::json& entry : root.at("ObjTypeMap")) {
                if (!entry.is_object())
                    throw nlohmann::json::type_error::create(
                        302, "type must be object, but is " + std::string(entry.type_name()),
                        &entry);
                const int32_t key = zvpipe::JsonNumber<int32_t>(entry.at("Key"));
                const std::string label = entry.at("Label").get<std::string>();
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
                        add_node(value, label, attr, key, zvpipe::JsonNumber<int32_t>(value.at("Key")), values);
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
    prompt_num_ = feature_dim_ > 0
                      ? static_cast<int32_t>(values.size() / static_cast<size_t>(feature_dim_))
                      : 0;
    features_.reset(new float[values.size() + 1]());
    std::copy(values.begin(), values.end(), features_.get());
    ranked_ = prompts_;
    scores_.reserve(prompts_.size());
}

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

int32_t ClipPromptManager::process(const float* feature, int32_t main_type, int32_t print_level) {
    main_type_filter_ = main_type;
    scores_.clear();
    for (int32_t i = 0; i < prompt_num_; ++i) {
        if (prompts_.empty()) throw std::invalid_argument("prompts_ is empty");
        const bool skip = main_type_filter_ != 0 && prompts_[i].main_type != main_type_filter_;
        scores_.push_back(skip ? 0.0f
                               : clip_cosine_similarity(feature, feature_row(i), feature_dim_));
    }
    for (int32_t i = 0; i < prompt_num_; ++i) {
        ranked_[i] = prompts_[i];
        ranked_[i].score = scores_[i];
    }
    const auto higher = [](const PromptEntry& a, const PromptEntry& b) {
        return a.score > b.score;
    };
    std::stable_sort(ranked_.begin(), ranked_.end(), higher);
    std::map<std::pair<int32_t, int32_t>, std::vector<PromptEntry>> table;
    for (const PromptEntry& e : ranked_)
        if (main_type_filter_ == 0 || e.main_type == main_type_filter_)
            table[{e.main_type, e.sub_type}].push_back(e);
    topn_groups_.clear();
    for (auto& [key, entries] : table) {
        std::stable_sort(entries.begin(), entries.end(), higher);
        PromptGroup g;
        g.main_type = key.first;
        g.sub_type = key.second;
        const size_t keep = std::min<size_t>(entries.size(), 3);
        g.entries.assign(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(keep));
        float sum = 0.0f;
        for (const PromptEntry& e : g.entries) sum += e.score;
        g.average = keep > 0 ? sum / static_cast<float>(keep) : 0.0f;
        topn_groups_.push_back(std::move(g));
    }
    std::stable_sort(
        topn_groups_.begin(), topn_groups_.end(),
        [](const PromptGroup& a, const PromptGroup& b) { return a.average > b.average; });
    print(print_level);
    clip_compare_last_feature(feature, feature_dim_);
    return 0;
}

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
