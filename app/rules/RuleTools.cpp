/*
 * Shared helpers that turn rule JSON into the fields and heap structures of the algorithm blocks,
 * and that write default values. Typed readers set their output on success alone. Helpers taking
 * RuleKeys also record bad values in its refusal, often without stopping, so a recorded refusal
 * and a false return are separate things. Point lists and size filters are allocated here for the
 * caller, who gives them back through freePointList, releaseSizeFilters or freeSizeFilter.
 */
#include "app/rules/RuleTools.h"

#include <cmath>
#include <cstdlib>

#include "app/config/JsonAccess.h"
#include "app/config/SizeFilter.h"

namespace Zorvan {
namespace Intelli {

// One bit per position, for ORing into a mask: Center and BottomCenter give 1 | 16 = 17.
const NameValue g_ruleTriggerPositions[] = {{"Center", 1},        {"LeftCenter", 2},
                                            {"TopCenter", 4},     {"RightCenter", 8},
                                            {"BottomCenter", 16}, {nullptr, 0}};
const NameValue g_ruleDirections[] = {
    {"LeftToRight", 0}, {"RightToLeft", 1}, {"Both", 2}, {nullptr, 0}};
// ByLength and ByWidthHeight share code 0, so the name can't be recovered from the code.
const NameValue g_ruleSizeFilterTypes[] = {
    {"ByLength", 0}, {"ByArea", 1}, {"ByWidthHeight", 0}, {nullptr, 0}};

// zeroPoints(2) gives [[0, 0], [0, 0]], the form that isZeroPointList recognises as a shape not
// drawn yet.
Json::Value zeroPoints(unsigned n) {
    Json::Value points(Json::arrayValue);
    Json::Value zero(Json::arrayValue);
    zero.append(0);
    zero.append(0);
    for (unsigned i = 0; i < n; ++i) points.append(zero);
    return points;
}

void fillCommonDefaultConfig(Json::Value& doc, const char* type) {
    doc["Id"] = 0;
    doc["Name"] = std::string(type) + "0";
    doc["Enable"] = false;
    doc["Type"] = type;
    // Assigning a new array first means that a document filled twice still holds a single
    // "Unknown".
    doc["ObjectTypes"] = Json::Value(Json::arrayValue);
    doc["ObjectTypes"].append("Unknown");
    doc["PtzPresetId"] = 0;
    doc["TrackEnable"] = false;
}

bool unsignedValue(const Json::Value& v, uint32_t& out) {
    // JsonCpp tests the value, not just the stored kind: 5.0 passes, while 5.5, -1 and anything
    // above 32 bits are refused and leave out unchanged.
    if (!v.isUInt()) return false;
    out = v.asUInt();
    return true;
}

bool integerValue(const Json::Value& v, int32_t& out) {
    if (!v.isInt()) return false;
    out = v.asInt();
    return true;
}

bool numberValue(const Json::Value& v, int64_t& out) {
    if (v.isInt64()) {
        out = v.asInt64();
        return true;
    }
    if (v.isUInt64()) {
        out = static_cast<int64_t>(v.asUInt64());
        return true;
    }
    if (!v.isDouble()) return false;
    const double d = v.asDouble();
    // Converting a double outside the int64 range is undefined, so such values, infinities and NaN
    // are refused first. What remains is cut towards zero: 3.9 gives 3.
    if (!std::isfinite(d) || d <= -9.2e18 || d >= 9.2e18) return false;
    out = static_cast<int64_t>(d);
    return true;
}

bool booleanValue(const Json::Value& v, bool& out) {
    if (!v.isBool()) return false;
    out = v.asBool();
    return true;
}

bool truthValue(const Json::Value& v, bool& out) {
    if (v.isBool()) {
        out = v.asBool();
        return true;
    }
    if (!v.isNumeric()) return false;
    // Any number other than zero is true, 0.5 included. Text such as "true" is refused.
    out = v.asDouble() != 0.0;
    return true;
}

int32_t toGrid(const Json::Value& v) {
    // Eight configuration units make one cell, and integer division drops the rest: 4096 gives
    // 512, 500 gives 62, 8191 gives 1023.
    return jsonInt(v) / 8;
}

int32_t toGrid(const Json::Value& v, const std::string& member, CValueRefusal& refusal) {
    // The check just records a refusal; the value is converted either way.
    checkGridValue(v, member, refusal);
    return toGrid(v);
}

NameRead readName(const RuleKeys& keys, const char* key, const NameValue* table, int& code) {
    const Json::Value& v = keys[key];
    if (v.isNull()) return NameRead::absent;
    // Text outside the table is unknown, while a value that isn't text is reported and then
    // treated like a missing one. In both cases code keeps its value.
    if (!checkName(v, table, keys.name(key), keys.refusal))
        return v.isString() ? NameRead::unknown : NameRead::absent;
    // The row isn't tested here: this relies on checkName accepting nothing that getIndex cannot
    // find in the same table.
    code = table[getIndex(table, v.asCString())].value;
    return NameRead::known;
}

bool fillPointList(RulePointList& list, const Json::Value& points, const char* key) {
    // Nothing to fill counts as success and leaves the list as it was. Over the limit, the whole
    // list is ignored rather than cut short, and the result is false.
    if (!points.isArray() || points.empty()) return true;
    if (points.size() > rulePointListLimit) {
        APP_WARN("appwarn %s has %u points, more than %u: ignored\n", key,
                 static_cast<unsigned>(points.size()), static_cast<unsigned>(rulePointListLimit));
        return false;
    }
    return getPolygonPoints(&list, points);
}

bool fillPointList(RulePointList& list, const RuleKeys& keys, const char* key) {
    checkGridPoints(keys[key], keys.name(key), keys.refusal);
    return fillPointList(list, keys[key], key);
}

bool fillRegionPointList(RulePointList& list, const RuleKeys& keys, const char* key) {
    const bool filled = fillPointList(list, keys, key);
    const Json::Value& points = keys[key];
    // Four zero points are the default of a region not drawn, which isDrawn reports, so they are
    // not also refused as a bad shape.
    if (points.isArray() && !points.empty() && !isZeroPointList(points, 4))
        checkShape(points, DrawnShape::region, keys.name(key), keys.refusal);
    return filled;
}

void fillTwoPoints(int32_t (&out)[4], const RuleKeys& keys, const char* key) {
    const Json::Value& points = keys[key];
    // A missing key is no error. A value with other than two points is refused, and out keeps its
    // content in both cases.
    if (points.isNull()) return;
    checkGridPoints(points, keys.name(key), keys.refusal);
    if (!points.isArray() || points.size() != 2) {
        keys.refusal.refuse(keys.name(key), points,
                            "two points [[x, y], [x, y]] of the 0..8191 grid");
        return;
    }
    // The index is written 0u because a plain 0 is ambiguous between JsonCpp's index and
    // string-key overloads of operator[].
    out[0] = toGrid(jsonElement(points[0u], 0));
    out[1] = toGrid(jsonElement(points[0u], 1));
    out[2] = toGrid(jsonElement(points[1u], 0));
    out[3] = toGrid(jsonElement(points[1u], 1));
}

// For points given as {"x", "y"} objects with a separate count. The coordinates are stored as they
// come, without the division by 8 that toGrid does.
bool fillRawPointList(RulePointList& list, uint32_t count, const Json::Value& points) {
    if (count == 0) return true;
    if (count > rulePointListLimit) {
        APP_WARN("appwarn pointNumber %u is more than %u: ignored\n", count,
                 static_cast<unsigned>(rulePointListLimit));
        return false;
    }
    AlgPoint* array = static_cast<AlgPoint*>(std::calloc(count, sizeof(AlgPoint)));
    if (array == nullptr) return false;
    for (uint32_t j = 0; j < count; ++j) {
        const Json::Value& point = jsonElement(points, j);
        array[j].x = jsonInt(jsonMember(point, "x"));
        array[j].y = jsonInt(jsonMember(point, "y"));
    }
    // The list takes ownership of the array only once it is complete, so the failing returns above
    // leave the list untouched. An array it already held is not freed here; release it first with
    // freePointList.
    list.points = array;
    list.count = count;
    return true;
}

void freePointList(RulePointList& list) {
    freePolygonPoints(&list);
    list.count = 0;
}

bool isZeroPointList(const Json::Value& points, Json::ArrayIndex n) {
    // The number of points must match exactly: five zero points are not the default of a
    // four-point region.
    if (!points.isArray() || points.size() != n) return false;
    for (const Json::Value& point : points)
        if (jsonInt64(jsonElement(point, 0)) != 0 || jsonInt64(jsonElement(point, 1)) != 0)
            return false;
    return true;
}

bool isDrawn(const Json::Value& rule, const char* key, Drawn shape, std::string& why,
             CValueRefusal& refusal) {
    // Without a rule document there is nothing to object to, so the rule passes.
    if (rule.isNull()) return true;
    const bool line = shape == Drawn::line;
    const Json::Value& points = jsonMember(jsonMember(rule, "Config"), key);
    if (!isZeroPointList(points, line ? 2 : 4)) {
        // A doubtful shape is recorded in refusal but still counts as drawn. False is kept for the
        // untouched default: two zero points for a line, four for a region.
        checkShape(points, shape, key, refusal);
        return true;
    }
    why = std::string(key) + " is " + jsonCompact(points) + ", the default of a rule not drawn";
    return false;
}

// Bits are added to mask, which is not cleared here, so the caller sets its starting value. On
// failure the bits of the earlier names stay in it, and error tells the index and either the bad
// name or that the element was not text.
bool orNameList(const Json::Value& list, const NameValue* table, bool asBit, uint64_t& mask,
                NameListError& error) {
    if (!list.isArray()) return true;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& element = list[i];
        error.index = i;
        if (!element.isString()) {
            error.notText = true;
            return false;
        }
        const int row = getIndex(table, element.asCString());
        if (row < 0) {
            error.notText = false;
            error.name = element.asString();
            return false;
        }
        const uint64_t value = static_cast<uint64_t>(table[row].value);
        // With asBit the code is a bit number, so 3 adds 8; without it the code is ORed as it is,
        // so 3 adds bits 0 and 1. The modulo keeps the shift below 64, beyond which it would be
        // undefined.
        mask |= asBit ? (uint64_t(1) << (value % 64)) : value;
    }
    return true;
}

bool orNameList(const RuleKeys& keys, const char* key, const NameValue* table, bool asBit,
                uint64_t& mask, NameListError& error) {
    const Json::Value& list = keys[key];
    // A value that is not a list is recorded here, yet the call below accepts it and leaves mask
    // alone, so the function returns true.
    if (!list.isNull() && !list.isArray())
        keys.refusal.refuse(keys.name(key), list, "a list of names, each " + oneOfNames(table));
    if (orNameList(list, table, asBit, mask, error)) return true;
    keys.refusal.refuse(memberPath(keys.name(key), error.index), list[error.index],
                        oneOfNames(table));
    return false;
}

bool fillRuleSizeFilter(RuleSizeFilter*& out, const RuleKeys& cfg, std::string& badType) {
    const Json::Value& sizeFilter = cfg["SizeFilter"];
    checkSizeFilter(sizeFilter, cfg.name("SizeFilter"), cfg.refusal);
    if (!sizeFilter.isObject()) return true;
    // An existing filter is reused. A new one is zeroed and stays with the caller even when an
    // unknown type makes this return false, so release it in that case too.
    if (out == nullptr) out = new RuleSizeFilter();
    const Json::Value& type = jsonMember(sizeFilter, "Type");
    // Without a type name the sizes are not read either, and the filter keeps what it held.
    if (!type.isString()) {
        checkName(type, g_ruleSizeFilterTypes, memberPath(cfg.name("SizeFilter"), "Type"),
                  cfg.refusal);
        return true;
    }
    const int row = getIndex(g_ruleSizeFilterTypes, type.asCString());
    if (row < 0) {
        checkName(type, g_ruleSizeFilterTypes, memberPath(cfg.name("SizeFilter"), "Type"),
                  cfg.refusal);
        badType = type.asString();
        return false;
    }
    out->type = static_cast<uint32_t>(g_ruleSizeFilterTypes[row].value);
    const Json::Value& minSize = jsonMember(sizeFilter, "MinSize");
    const Json::Value& maxSize = jsonMember(sizeFilter, "MaxSize");
    out->minSize.w = toGrid(jsonElement(minSize, 0));
    out->minSize.h = toGrid(jsonElement(minSize, 1));
    out->maxSize.w = toGrid(jsonElement(maxSize, 0));
    out->maxSize.h = toGrid(jsonElement(maxSize, 1));
    return true;
}

bool fillSizeFilters(const RuleKeys& cfg, RuleSizeFilter*& filter, AlgSizeFilter*& newFilter,
                     std::string& badType) {
    // On failure newFilter is not touched. On success it is overwritten without being freed, so a
    // block being refilled must go through releaseSizeFilters first.
    if (!fillRuleSizeFilter(filter, cfg, badType)) return false;
    newFilter = makeNewSizeFilter(cfg["SizeFilter"]);
    return true;
}

bool fillTriggerPositions(const RuleKeys& cfg, uint64_t& mask, NameListError& error) {
    return orNameList(cfg, "TriggerPosition", g_ruleTriggerPositions, false, mask, error);
}

AlgSizeFilter* makeNewSizeFilter(const Json::Value& sizeFilter) {
    // Null stands for a missing SizeFilter as well as for one that GetSizeFilterNew could not
    // build, so callers must allow for it. A filter that is returned belongs to the caller.
    if (sizeFilter.isNull()) return nullptr;
    AlgSizeFilter* made = nullptr;
    if (GetSizeFilterNew(&made, sizeFilter) == 0) return nullptr;
    return made;
}

AlgSizeFilter* makeNewSizeFilter(const RuleKeys& cfg) {
    checkSizeFilter(cfg["SizeFilter"], cfg.name("SizeFilter"), cfg.refusal);
    return makeNewSizeFilter(cfg["SizeFilter"]);
}

AlgSizeFilter* makeEmptySizeFilter() {
    // All fields start at 0, and the result is null when memory runs out.
    return static_cast<AlgSizeFilter*>(std::calloc(1, sizeof(AlgSizeFilter)));
}

void releaseSizeFilters(RuleSizeFilter*& filter, AlgSizeFilter*& newFilter) {
    // The two filters are released differently: RuleSizeFilter comes from new and needs delete,
    // while AlgSizeFilter goes through freeSizeFilter. Don't swap them.
    delete filter;
    filter = nullptr;
    freeSizeFilter(&newFilter);
}

}  // namespace Intelli
}  // namespace Zorvan
