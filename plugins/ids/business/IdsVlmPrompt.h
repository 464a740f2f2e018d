// Vision-language prompt analysis: a host prompt such as "[person]:[color=red][OR][car]|[alarm]"
// becomes the object terms it names (with their names from the object-attribute map), their
// attribute conditions (with each attribute's own prompt), how the terms are joined and the logic
// section's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plugins/ids/business/ObjectAttrMap.h"

namespace zvai {

struct PromptCondition {
    std::string attributeGroupType;
    std::string op;
    std::string attributeType;
    std::string expression;
    std::string prompt;
    int32_t index = 0;
};

struct PromptObject {
    std::string objectType;
    std::string objectName;
    std::map<std::string, PromptCondition> conditions;
    int32_t index = 0;
};

struct PromptInfo {
    std::string prompt;
    std::map<std::string, PromptObject> objects;
    std::string logic;
    std::string logicOp;
    int32_t index = 0;
};

// What an operator receives with 51001 (one per receiver, shared, freed by its last holder).
struct VlmPromptConfig {
    std::vector<PromptInfo> prompts;
    std::map<std::string, PromptObject> objects;
};

// Longest prompt text analysed: the regular-expression matcher recurses per character, so host
// text beyond this is refused before it reaches the matcher.
constexpr size_t kVlmPromptMaxBytes = 4096;

// Both forms answer 0, or -1 (before a successful init, for a text longer than
// kVlmPromptMaxBytes, or a type or attribute the map lacks).
int32_t prompt_analysis(const ObjectAttrMap& map, bool initialised, const std::string& prompt,
                        PromptInfo& info);
int32_t prompt_analysis(const ObjectAttrMap& map, bool initialised,
                        const std::vector<std::string>& prompts, VlmPromptConfig& config);
void merge_prompt_objects(const PromptInfo& info, std::map<std::string, PromptObject>& objects);

class PromptManager {
public:
    // An empty path keeps the one held. 0, or the map's failure after "object attribute map init
    // failed".
    int32_t init(const std::string& path);
    int32_t prompt_analysis(const std::string& prompt, PromptInfo& info) const {
        return zvai::prompt_analysis(attrMap, initialised, prompt, info);
    }
    int32_t prompt_analysis(const std::vector<std::string>& prompts,
                            VlmPromptConfig& config) const {
        return zvai::prompt_analysis(attrMap, initialised, prompts, config);
    }
    bool valid() const { return initialised; }
    const ObjectAttrMap& map() const { return attrMap; }

private:
    std::string configPath;
    ObjectAttrMap attrMap;
    bool initialised = false;
};

}  // namespace zvai
