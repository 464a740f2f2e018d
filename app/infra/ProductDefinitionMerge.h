// Folds one JSON document (the source: the program's private product definition) into another
// (the target: the definition fetched from the platform). How each value combines is chosen by a
// strategy name from the rules that the source carries in "__DealDimension" members: each maps a
// path pattern ("a.b", "list[*]", "*") to a strategy. Afterwards no "__DealDimension" member
// remains in the target.
//
// Strategies: arrays "ArrayAppendNotExist" (default), "ArrayAppendAll", "ArrayReplaceForce",
// "ArrayMergeItemIndexExist", "ArrayMergeItemAll"; objects "ObjectMerge" (default),
// "ObjectReplaceForce"; other values "ReplaceForce" (default), "ReplaceEmpty". An unknown name, or
// one of another kind of value, acts as the default of the source value's kind. A value whose type
// differs from a non-null target value is left alone.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace Zorvan {
namespace Infra {

struct DealDimensionRule {
    std::string pattern;
    std::string strategy;
    std::string expression;  // ECMAScript: "^" + pattern with "*" as ".*" + "$"
    int tokenCount = 0;
    std::vector<int> wildcardPositions;
};

// True when value carries a "__DealDimension" object; its rules are then in rules, most specific
// first (more tokens; then wildcards further left; then fewer wildcards).
bool parseDealDimension(const Json::Value& value, std::vector<DealDimensionRule>& rules);
// The strategy of the first rule whose expression matches the whole path, else defaultName.
std::string findMergeStrategy(const std::vector<DealDimensionRule>& rules, const std::string& path,
                              const std::string& defaultName);
void mergeJsonValue(Json::Value& target, const Json::Value& source, const std::string& path,
                    const std::vector<DealDimensionRule>& rules);
void removeDealDimension(Json::Value& value);
void mergeByDealDimension(Json::Value& target, const Json::Value& source);

}  // namespace Infra
}  // namespace Zorvan
