#include "plugins/ids/business/IdsVlmPrompt.h"

#include <cstdio>
#include <regex>

#include "plugins/ids/business/IdsCommon.h"

namespace zvai {

namespace {

const std::regex& LogicPattern() {
    static const std::regex r(R"(\|(?!.*\|)\[(.*?)\])");
    return r;
}
const std::regex& OrPattern() {
    static const std::regex r(R"(\[OR\])");
    return r;
}
const std::regex& AndPattern() {
    static const std::regex r(R"(\[AND\])");
    return r;
}
const std::regex& ObjectPattern() {
    static const std::regex r(R"(\[(.*?)\])");
    return r;
}
const std::regex& CondPattern() {
    static const std::regex r(R"(\[(\w+)\s*(>=|<=|=|!=|>|<)\s*(\w+)\])");
    return r;
}

// The text before every separator (also when empty), then the rest when it is not empty; a
// text without a separator is one piece.
std::vector<std::string> Split(const std::string& text, const std::regex& sep) {
    std::vector<std::string> out;
    size_t at = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), sep), end; it != end; ++it) {
        const size_t pos = static_cast<size_t>(it->position(0));
        out.push_back(text.substr(at, pos - at));
        at = pos + static_cast<size_t>(it->length(0));
    }
    if (out.empty()) return {text};
    if (at < text.size()) out.push_back(text.substr(at));
    return out;
}

// The name of an object type in the map; false with its line when the map lacks it.
bool ObjectName(const ObjectAttrMap& map, const std::string& type, std::string& name) {
    auto it = map.objects.find(type);
    if (it == map.objects.end()) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "cannot find name of type %.200s", type.c_str());
        IDS_LOG(ERROR) << buf;
        return false;
    }
    name = it->second.objectName;
    return true;
}

}  // namespace

int32_t prompt_analysis(const ObjectAttrMap& map, bool initialised, const std::string& prompt,
                        PromptInfo& info) {
    // Without a loaded map there is nothing to analyse by: answering 0 would hand the operators
    // an empty record as an analysed prompt.
    if (!initialised) {
        IDS_LOG(ERROR) << "init first!!";
        return IDS_EFAIL;
    }
    if (prompt.size() > kVlmPromptMaxBytes) {
        IDS_LOG(ERROR) << "prompt of" << prompt.size() << "bytes is longer than"
                       << kVlmPromptMaxBytes;
        return IDS_EFAIL;
    }
    info.prompt = prompt;
    std::string question = prompt;
    std::smatch logic;
    if (std::regex_search(prompt, logic, LogicPattern())) {
        info.logic = logic.str(1);
        question = prompt.substr(0, prompt.rfind(logic.str(0)));
    } else {
        IDS_LOG(ERROR) << "No logic section in string";
        info.logic = "unknown";
    }
    std::vector<std::string> terms = Split(question, OrPattern());
    if (terms.size() > 1) {
        info.logicOp = "OR";
    } else {
        terms = Split(question, AndPattern());
        if (terms.size() > 1) {
            info.logicOp = "AND";
        } else {
            char buf[256];
            std::snprintf(buf, sizeof buf, "No [OR] and [AND] in prompt %.200s", prompt.c_str());
            IDS_LOG(WARN) << buf;
        }
    }
    int32_t object_index = 0;
    for (const std::string& term : terms) {
        const size_t colon = term.find(':');
        std::smatch m;
        if (colon == std::string::npos) {
            if (!std::regex_search(term, m, ObjectPattern())) continue;
            const std::string type = m.str(1);
            std::string name;
            if (!ObjectName(map, type, name)) return IDS_EFAIL;
            PromptObject o;
            o.objectType = type;
            o.objectName = name;
            o.index = object_index++;
            info.objects.emplace(type, std::move(o));
            continue;
        }
        const std::string head = term.substr(0, colon);
        const std::string tail = term.substr(colon + 1);
        std::string type;
        std::string name;
        if (std::regex_search(head, m, ObjectPattern())) {
            type = m.str(1);
            if (!ObjectName(map, type, name)) return IDS_EFAIL;
        }
        PromptObject o;
        o.objectType = type;
        o.objectName = name;
        int32_t cond_index = 0;
        for (const std::string& piece : Split(tail, std::regex("&"))) {
            std::smatch c;
            if (!std::regex_search(piece, c, CondPattern())) continue;
            PromptCondition cond;
            cond.attributeGroupType = c.str(1);
            cond.op = c.str(2);
            cond.attributeType = c.str(3);
            if (get_attr_prompt(map, type, cond.attributeGroupType, cond.attributeType,
                                cond.prompt) != 0) {
                char buf[512];
                std::snprintf(
                    buf, sizeof buf,
                    "prompt of objdect %.120s attrgroup type %.120s attr %.120s not found",
                    type.c_str(), cond.attributeGroupType.c_str(), cond.attributeType.c_str());
                IDS_LOG(ERROR) << buf;
                return IDS_EFAIL;
            }
            cond.expression = cond.attributeGroupType + cond.op + cond.attributeType;
            cond.index = cond_index++;
            o.conditions.emplace(cond.attributeGroupType, std::move(cond));
        }
        o.index = object_index++;
        info.objects.emplace(type, std::move(o));
    }
    return 0;
}

int32_t prompt_analysis(const ObjectAttrMap& map, bool initialised,
                        const std::vector<std::string>& prompts, VlmPromptConfig& config) {
    int32_t n = 0;
    for (const std::string& prompt : prompts) {
        PromptInfo info;
        if (prompt_analysis(map, initialised, prompt, info) != 0) {
            char buf[256];
            std::snprintf(buf, sizeof buf, "analysis prompt %.200s failed", prompt.c_str());
            IDS_LOG(ERROR) << buf;
            return IDS_EFAIL;
        }
        info.index = n++;
        config.prompts.push_back(info);
        merge_prompt_objects(info, config.objects);
    }
    return 0;
}

void merge_prompt_objects(const PromptInfo& info, std::map<std::string, PromptObject>& objects) {
    for (const auto& entry : info.objects) {
        const PromptObject& p = entry.second;
        auto it = objects.find(p.objectType);
        if (it == objects.end()) {
            auto added = objects.emplace(p.objectType, p).first;
            added->second.index = static_cast<int32_t>(objects.size()) - 1;
            continue;
        }
        for (const auto& c : p.conditions) {
            if (it->second.conditions.count(c.first)) continue;
            auto added = it->second.conditions.emplace(c.first, c.second).first;
            added->second.index = static_cast<int32_t>(it->second.conditions.size()) - 1;
        }
    }
}

int32_t PromptManager::init(const std::string& path) {
    if (!path.empty()) configPath = path;
    const int32_t ret = attrMap.init(configPath);
    if (ret != 0) {
        IDS_LOG(ERROR) << "object attribute map init failed";
        return ret;
    }
    initialised = true;
    return 0;
}

}  // namespace zvai
