// What every rule class needs to read its rule document into its block: guarded key readers
// (a key of the wrong type counts as absent, nothing throws), point lists with one upper bound,
// the shared name tables and the older perimeter size filter.
#pragma once

#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "app/analyser/FrameworkLog.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/config/JsonAccess.h"
#include "app/config/SizeFilter.h"
#include "app/config/ValueRefusal.h"
#include "app/config/ValueTables.h"

namespace Zorvan {
namespace Intelli {

// Rule documents come from outside: lists longer than these are refused with a warning and
// left empty instead of being allocated or stored with a wrapped count.
enum {
    rulePointListLimit = kPointListLimit,  // points of one point list
    rulePolygonLimit = 255,  // polygons, spaces, colour entries, groups and types per list
};

// The rule's own block (m_ruleBlock) or the one fillDetailRuleStruct is handed.
inline VideoAnalyseRuleConfig& ruleBlockOf(VideoAnalyseRuleConfig& block) {
    return block;
}

// n points [0, 0] (the default geometry of the rules).
Json::Value zeroPoints(unsigned n);

// The common top level of a default rule document: "Id" 0, "Name" type + "0", "Enable" false,
// "Type", "ObjectTypes" ["Unknown"], "PtzPresetId" 0, "TrackEnable" false.
void fillCommonDefaultConfig(Json::Value& doc, const char* type);

// Log call sites as "[file--function--line]".
#define RULE_SITE KV_SOURCE_FILE_NAME, __func__, __LINE__

// ---- key readers: true and the value only when the key holds what the kind accepts ----------

// A JSON integer (or integral number) that fits 32 bits unsigned / signed.
bool unsignedValue(const Json::Value& v, uint32_t& out);
bool integerValue(const Json::Value& v, int32_t& out);
// A key read without a type test: any number, truncated toward zero; texts, booleans, arrays
// and objects count as absent.
bool numberValue(const Json::Value& v, int64_t& out);
// A JSON boolean.
bool booleanValue(const Json::Value& v, bool& out);
// A key read as boolean without a type test: a boolean or a number (not 0 is true).
bool truthValue(const Json::Value& v, bool& out);

template <class T>
inline bool setUnsigned(T& field, const Json::Value& v) {
    uint32_t x;
    if (!unsignedValue(v, x)) return false;
    field = static_cast<T>(x);
    return true;
}
template <class T>
inline bool setInteger(T& field, const Json::Value& v) {
    int32_t x;
    if (!integerValue(v, x)) return false;
    field = static_cast<T>(x);
    return true;
}
template <class T>
inline bool setNumber(T& field, const Json::Value& v) {
    int64_t x;
    if (!numberValue(v, x)) return false;
    field = static_cast<T>(x);
    return true;
}
inline bool setFlag(uint8_t& field, const Json::Value& v) {
    bool x;
    if (!booleanValue(v, x)) return false;
    field = x ? 1 : 0;
    return true;
}
inline bool setTruth(uint8_t& field, const Json::Value& v) {
    bool x;
    if (!truthValue(v, x)) return false;
    field = x ? 1 : 0;
    return true;
}

// A coordinate of the 8192 grid in the 1024 grid (signed division, toward zero); 0 for a value
// that is not a number.
int32_t toGrid(const Json::Value& v);

// ---- reading with the rule's refusal ------------------------------------------------------

// An object of the rule document as a fill reads it. A member whose value is present but not what
// the member takes is recorded in the refusal under its path from "Config" ("Sensitivity",
// "SizeFilter.MinSize", "ParkingGroup[0].ParkingArray[1].Region"); the block is filled as the
// keys' kinds say all the same, and the refusal decides whether the rule runs at all.
struct RuleKeys {
    const Json::Value& object;
    std::string path;
    CValueRefusal& refusal;

    const Json::Value& operator[](const char* key) const { return jsonMember(object, key); }
    std::string name(const char* key) const { return memberPath(path, key); }
    RuleKeys member(const char* key) const { return RuleKeys{(*this)[key], name(key), refusal}; }
    RuleKeys element(Json::ArrayIndex i) const {
        return RuleKeys{jsonElement(object, i), memberPath(path, i), refusal};
    }
};

// The range a key of [min, max] has once stored in a field of type T.
template <class T>
bool checkKeyFits(const RuleKeys& keys, const char* key, int64_t min, int64_t max) {
    static_assert(std::is_integral<T>::value, "integer fields");
    using Limits = std::numeric_limits<T>;
    const int64_t high = static_cast<uint64_t>(Limits::max()) > static_cast<uint64_t>(INT64_MAX)
                             ? INT64_MAX
                             : static_cast<int64_t>(Limits::max());
    return checkInteger(keys[key], std::max<int64_t>(min, static_cast<int64_t>(Limits::min())),
                        std::min(max, high), keys.name(key), keys.refusal);
}

// Keys of the three kinds: unsigned (a JSON integer from 0 to 2^32 - 1), integer (one that fits
// 32 bits signed) and number (any number, truncated toward zero); each must also fit its field.
template <class T>
inline bool setUnsigned(T& field, const RuleKeys& keys, const char* key) {
    checkKeyFits<T>(keys, key, 0, UINT32_MAX);
    return setUnsigned(field, keys[key]);
}
template <class T>
inline bool setInteger(T& field, const RuleKeys& keys, const char* key) {
    checkKeyFits<T>(keys, key, INT32_MIN, INT32_MAX);
    return setInteger(field, keys[key]);
}
template <class T>
inline bool setNumber(T& field, const RuleKeys& keys, const char* key) {
    static_assert(std::is_integral<T>::value, "integer fields");
    using Limits = std::numeric_limits<T>;
    checkNumber(keys[key], static_cast<double>(Limits::min()), static_cast<double>(Limits::max()),
                keys.name(key), keys.refusal);
    return setNumber(field, keys[key]);
}

// toGrid of a coordinate that must lie on the grid.
int32_t toGrid(const Json::Value& v, const std::string& member, CValueRefusal& refusal);

// Where a name member stands: left out (or not a text, which is refused), in the table, or not.
enum class NameRead { absent, known, unknown };
// The code of the name under key; an unknown name is refused (the caller logs its own line).
NameRead readName(const RuleKeys& keys, const char* key, const NameValue* table, int& code);
// The code of a known name into field; false only for a name the table lacks.
template <class T>
bool setName(T& field, const RuleKeys& keys, const char* key, const NameValue* table) {
    int code = 0;
    const NameRead read = readName(keys, key, table, code);
    if (read == NameRead::known) field = static_cast<T>(code);
    return read != NameRead::unknown;
}

// ---- point lists --------------------------------------------------------------------------

// pointNumber := the array size; an element that is not an array stays (0, 0), otherwise
// x = [0] / 8, y = [1] / 8. An empty array leaves the list empty; an array above the limit is
// refused with a warning naming the key and leaves it empty (false).
bool fillPointList(RulePointList& list, const Json::Value& points, const char* key);
// The same for the member key, whose points must lie on the grid.
bool fillPointList(RulePointList& list, const RuleKeys& keys, const char* key);
// The same for a region of a rule whose validity test does not look at it: a list that draws no
// region (one or two points, points all on one line: checkShape) is refused; an empty list and
// the untouched default of four zero points stay no region.
bool fillRegionPointList(RulePointList& list, const RuleKeys& keys, const char* key);
// x0, y0, x1, y1 (/ 8) of a key of two grid points; another shape is refused and leaves them 0.
void fillTwoPoints(int32_t (&out)[4], const RuleKeys& keys, const char* key);
// The same for points given unscaled as {"x": int, "y": int} objects (smart motion): count
// entries, the missing ones (0, 0).
bool fillRawPointList(RulePointList& list, uint32_t count, const Json::Value& points);
void freePointList(RulePointList& list);
// True when the list has exactly n points whose coordinates are all 0 (the untouched default).
bool isZeroPointList(const Json::Value& points, Json::ArrayIndex n);
// What a rule's point list draws: a line (two zero points by default, two points at least) or a
// region (four zero points by default, three points at least).
using Drawn = DrawnShape;
// The validity test of the rules: a null rule document is valid; otherwise the rule's
// "Config"[key] must not be the untouched default of zero points. When it is, `why` names the
// member for the line that says the rule is not analysed. A drawn list that draws no shape (too
// few points, a line of no length, a region of no area: checkShape) is refused.
bool isDrawn(const Json::Value& rule, const char* key, Drawn shape, std::string& why,
             CValueRefusal& refusal);

// ---- name tables --------------------------------------------------------------------------

extern const NameValue g_ruleTriggerPositions[];  // "Center" 1 ... "BottomCenter" 16
extern const NameValue g_ruleDirections[];        // "LeftToRight" 0, "RightToLeft" 1, "Both" 2
extern const NameValue g_ruleSizeFilterTypes[];   // "ByLength" 0, "ByArea" 1, "ByWidthHeight" 0

// Where a name list stopped.
struct NameListError {
    Json::ArrayIndex index = 0;
    bool notText = false;  // the element is null or not a string; else `name` is unknown
    std::string name;
};
// ORs the value of every name of the list into mask (asBit: 1 << value). Stops with false at the
// first element that is not a string or not in the table; the mask keeps the names before it.
bool orNameList(const Json::Value& list, const NameValue* table, bool asBit, uint64_t& mask,
                NameListError& error);
// The same for the member key, with the element that stopped it refused (a value that is not a
// list is refused too, and changes nothing).
bool orNameList(const RuleKeys& keys, const char* key, const NameValue* table, bool asBit,
                uint64_t& mask, NameListError& error);

// ---- size filters -------------------------------------------------------------------------

// When "SizeFilter" of cfg is an object: a zeroed RuleSizeFilter is referenced; when its "Type"
// is a string it is looked up (unknown: false, the name in badType) and the type, "MinSize" and
// "MaxSize" / 8 are filled. A filter that is not an object leaves the reference null (true). The
// filter's values are checked (checkSizeFilter) and an unknown type refused.
bool fillRuleSizeFilter(RuleSizeFilter*& out, const RuleKeys& cfg, std::string& badType);
// Both size filters of a perimeter rule from "Config"."SizeFilter": fillRuleSizeFilter, then,
// when that succeeded, the newer filter (makeNewSizeFilter).
bool fillSizeFilters(const RuleKeys& cfg, RuleSizeFilter*& filter, AlgSizeFilter*& newFilter,
                     std::string& badType);
// "Config"."TriggerPosition" into the mask (orNameList with the trigger-position table).
bool fillTriggerPositions(const RuleKeys& cfg, uint64_t& mask, NameListError& error);
// GetSizeFilterNew of the filter when it is present, else null (also when that fails).
AlgSizeFilter* makeNewSizeFilter(const Json::Value& sizeFilter);
// The same for cfg's "SizeFilter", whose values are checked first.
AlgSizeFilter* makeNewSizeFilter(const RuleKeys& cfg);
// A zeroed record of the GetSizeFilterNew format, freed with freeSizeFilter.
AlgSizeFilter* makeEmptySizeFilter();
void releaseSizeFilters(RuleSizeFilter*& filter, AlgSizeFilter*& newFilter);

// ---- the drawn perimeter rules ------------------------------------------------------------

// The drawn perimeter rules' records own their point list and both size filters: a refill or the
// end of the rule frees them and leaves the record zeroed.
template <typename Detail>
void releaseDrawnDetail(Detail& d, RulePointList Detail::*geometry = &Detail::region) {
    freePointList(d.*geometry);
    releaseSizeFilters(d.sizeFilter, d.newSizeFilter);
    std::memset(&d, 0, sizeof d);
}

// What every drawn perimeter rule reads first: regression 5, then from an object "Config" the
// track duration and the geometry under key. Null when "Config" is not an object (the record then
// holds the regression only); what that means is the rule's own.
template <typename Detail>
const Json::Value* readDrawnHead(Detail& d, const Json::Value& rule, const char* key,
                                 CValueRefusal& refusal,
                                 RulePointList Detail::*geometry = &Detail::region) {
    d.regression = 5;
    const Json::Value& cfg = jsonMember(rule, "Config");
    if (!cfg.isObject()) return nullptr;
    const RuleKeys keys{cfg, std::string(), refusal};
    setUnsigned(d.trackDuration, keys, "TrackDuration");
    fillPointList(d.*geometry, keys, key);
    return &cfg;
}

}  // namespace Intelli
}  // namespace Zorvan
