#include "app/infra/ProductDefinitionMerge.h"

#include "shared/base/InfraLog.h"

#include <algorithm>
#include <regex>

namespace Zorvan {
namespace Infra {
namespace {

const char* const kRulesMember = "__DealDimension";

bool moreSpecific(const DealDimensionRule& a, const DealDimensionRule& b) {
    if (a.tokenCount != b.tokenCount) return a.tokenCount > b.tokenCount;
    auto i = a.wildcardPositions.rbegin(), j = b.wildcardPositions.rbegin();
    for (; i != a.wildcardPositions.rend() && j != b.wildcardPositions.rend(); ++i, ++j)
        if (*i != *j) return *i < *j;
    return a.wildcardPositions.size() < b.wildcardPositions.size();
}

std::string expressionOf(const std::string& pattern) {
    std::string expression = "^";
    for (char c : pattern) {
        if (c == '*')
            expression += ".*";
        else
            expression += c;
    }
    return expression + "$";
}

}  // namespace

bool parseDealDimension(const Json::Value& value, std::vector<DealDimensionRule>& rules) {
    if (!value.isObject() || !value.isMember(kRulesMember) || !value[kRulesMember].isObject())
        return false;
    static const std::regex tokenizer(R"(([^.\[\]]+|\[\*\]|\[\d+\]|\*))");
    const Json::Value& members = value[kRulesMember];
    for (const std::string& pattern : members.getMemberNames()) {
        DealDimensionRule rule;
        rule.pattern = pattern;
        const Json::Value& strategy = members[pattern];
        rule.strategy = strategy.isString() ? strategy.asString() : std::string();
        for (auto it = std::sregex_iterator(pattern.begin(), pattern.end(), tokenizer);
             it != std::sregex_iterator(); ++it) {
            const std::string token = it->str();
            if (token == "*" || token == "[*]") rule.wildcardPositions.push_back(rule.tokenCount);
            ++rule.tokenCount;
        }
        rules.push_back(std::move(rule));
    }
    std::sort(rules.begin(), rules.end(), moreSpecific);
    for (DealDimensionRule& rule : rules) rule.expression = expressionOf(rule.pattern);
    return true;
}

std::string findMergeStrategy(const std::vector<DealDimensionRule>& rules, const std::string& path,
                              const std::string& defaultName) {
    for (const DealDimensionRule& rule : rules) {
        try {
            if (std::regex_match(path, std::regex(rule.expression, std::regex::ECMAScript)))
                return rule.strategy;
        } catch (const std::regex_error&) {
            // A pattern of the definition file that is no valid expression matches nothing.
            INFRA_WARN("merge rule '%s' is not a valid pattern\n", rule.pattern.c_str());
        }
    }
    return defaultName;
}

void mergeJsonValue(Json::Value& target, const Json::Value& source, const std::string& path,
                    const std::vector<DealDimensionRule>& rules) {
    if (source.isNull()) return;
    if (!target.isNull() && target.type() != source.type()) return;

    if (source.isArray()) {
        const std::string strategy = findMergeStrategy(rules, path, "ArrayAppendNotExist");
        if (strategy == "ArrayReplaceForce") {
            target = source;
        } else if (strategy == "ArrayMergeItemIndexExist" || strategy == "ArrayMergeItemAll") {
            const Json::ArrayIndex before = target.isNull() ? 0 : target.size();
            const Json::ArrayIndex common = std::min(before, source.size());
            for (Json::ArrayIndex i = 0; i < common; ++i)
                mergeJsonValue(target[i], source[i], path + "[" + std::to_string(i) + "]", rules);
            if (strategy == "ArrayMergeItemAll")
                for (Json::ArrayIndex i = before; i < source.size(); ++i) target.append(source[i]);
        } else if (strategy == "ArrayAppendAll") {
            for (const Json::Value& item : source) target.append(item);
        } else {
            for (const Json::Value& item : source) {
                bool present = false;
                if (!target.isNull())
                    for (const Json::Value& existing : target)
                        if (existing == item) {
                            present = true;
                            break;
                        }
                if (!present) target.append(item);
            }
        }
        return;
    }

    if (source.isObject()) {
        const std::string strategy = findMergeStrategy(rules, path, "ObjectMerge");
        if (strategy == "ObjectReplaceForce") {
            target = source;
            return;
        }
        std::vector<DealDimensionRule> own;
        const bool hasOwn = parseDealDimension(source, own);
        for (const std::string& name : source.getMemberNames()) {
            if (name == kRulesMember) continue;
            const std::string childPath = hasOwn || path.empty() ? name : path + "." + name;
            mergeJsonValue(target[name], source[name], childPath, hasOwn ? own : rules);
        }
        return;
    }

    const std::string strategy = findMergeStrategy(rules, path, "ReplaceForce");
    if (strategy != "ReplaceEmpty" || target.isNull()) target = source;
}

void removeDealDimension(Json::Value& value) {
    if (value.isObject()) {
        value.removeMember(kRulesMember);
        for (const std::string& name : value.getMemberNames()) removeDealDimension(value[name]);
    } else if (value.isArray()) {
        for (Json::Value& item : value) removeDealDimension(item);
    }
}

void mergeByDealDimension(Json::Value& target, const Json::Value& source) {
    std::vector<DealDimensionRule> rules;
    parseDealDimension(source, rules);
    mergeJsonValue(target, source, "", rules);
    removeDealDimension(target);
}

}  // namespace Infra
}  // namespace Zorvan
