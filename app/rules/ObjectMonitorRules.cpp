/*
 * Turns the JSON of an object-placement or object-removal rule into the algorithm's detail block,
 * and an algorithm event into a JSON document. The detail block owns three heap parts (region
 * points, type codes, size filter), so a fill starts with releaseDetail and the destructor runs it
 * once more. Both rule classes share this code and differ in the type name of their default
 * document, their rule type number and the log level used while filling.
 */
#include "app/rules/ObjectMonitorRules.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/config/JsonAccess.h"
#include "app/config/SizeFilter.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

namespace {

// The row with the null name ends the table, since getIndex is given no length. New names go above
// it.
const NameValue kObjectTypes[] = {
    {"Other", 21},       {"Box", 6},      {"Bag", 5},          {"Luggage", 7}, {"Bicycle", 1},
    {"Electricbike", 4}, {"Tricycle", 2}, {"MobilePhone", 13}, {"Laptop", 14}, {nullptr, 0}};

// The extra type names of both rules, built at program start.
const std::vector<std::string>& extraTypeNames() {
    // A function-local static: the vector is constructed at the first call, and later calls return
    // that same object.
    static const std::vector<std::string> names{"Other"};
    return names;
}

bool isExtraType(const Json::Value& name) {
    const std::vector<std::string>& extra = extraTypeNames();
    // The string test comes first because asString throws on an array or object.
    return name.isString() && std::find(extra.begin(), extra.end(), name.asString()) != extra.end();
}

}  // namespace

CObjectMonitorRule::~CObjectMonitorRule() {
    releaseDetail();
}

// The three heap parts are freed before the memset, which would otherwise wipe the only pointers
// to them. Afterwards the pointers are null and the counts zero, so running this again from the
// destructor finds nothing left to delete.
void CObjectMonitorRule::releaseDetail() {
    ObjectMonitorRuleDetail& d = ruleBlockOf(m_ruleBlock).detail.objectMonitor;
    freePointList(d.region);
    delete[] d.objectTypes;
    freeSizeFilter(&d.newSizeFilter);
    std::memset(&d, 0, sizeof d);
}

bool CObjectMonitorRule::fillDetailRuleStruct(const Json::Value& rule,
                                              VideoAnalyseRuleConfig& block) {
    releaseDetail();
    ObjectMonitorRuleDetail& d = ruleBlockOf(block).detail.objectMonitor;
    // A rule without a Config object is accepted, with no types, region or filter filled in.
    if (!jsonMember(rule, "Config").isObject()) return true;
    const RuleKeys cfg{jsonMember(rule, "Config"), std::string(), m_refusal};

    // The sub-type lists in member-name order, then one "Other" for the extra names listed.
    Json::Value list(Json::arrayValue);
    const Json::Value& sub = cfg["SubObjTypes"];
    if (sub.isObject()) {
        Json::Value::Members members = sub.getMemberNames();
        // The order of the codes in the block follows this sort. With SubObjTypes {"B": ["Bag"],
        // "A": ["Box", "Laptop"]} and ObjTypes ["Other"], the list is Box, Laptop, Bag, Other and
        // the codes are 6, 14, 5, 21.
        std::sort(members.begin(), members.end());
        for (const std::string& member : members) {
            const Json::Value& types = sub[member];
            for (Json::ArrayIndex k = 0; types.isArray() && k < types.size(); ++k) {
                // A bad name is reported here but still appended; the loop that writes the codes
                // deals with it.
                checkName(types[k], kObjectTypes,
                          memberPath(memberPath("SubObjTypes", member.c_str()), k), m_refusal);
                list.append(types[k]);
            }
        }
    }
    const Json::Value& types = cfg["ObjTypes"];
    bool extra = false;
    for (Json::ArrayIndex i = 0; types.isArray() && i < types.size(); ++i)
        extra = extra || isExtraType(types[i]);
    if (extra) list.append("Other");

    // The limit is tested before the count is narrowed to uint8_t. A list that is too long is
    // dropped whole, while the region, filter and numbers below are still filled.
    if (list.size() > rulePolygonLimit) {
        APP_WARN("appwarn %u object types, more than %u: ignored\n",
                 static_cast<unsigned>(list.size()), static_cast<unsigned>(rulePolygonLimit));
    } else if (!list.empty()) {
        d.objectTypeNum = static_cast<uint8_t>(list.size());
        // The trailing () zeroes the array. An entry skipped below therefore keeps its slot with
        // code 0, and objectTypeNum still counts it.
        d.objectTypes = new uint32_t[list.size()]();
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            if (!list[i].isString()) {
                APP_ERROR("ObjectTypes error1\n");
                continue;
            }
            const int row = getIndex(kObjectTypes, list[i].asCString());
            if (row < 0) {
                APP_ERROR("index is error, no type!\n");
                continue;
            }
            d.objectTypes[i] = static_cast<uint32_t>(kObjectTypes[row].value);
            if (m_placement)
                APP_INFO("jsonObjectType %s value %d \n", list[i].asCString(),
                         kObjectTypes[row].value);
            else
                APP_DEBUG("appdebug3 jsonObjectType %s value %d \n", list[i].asCString(),
                          kObjectTypes[row].value);
        }
    } else {
        APP_WARN(">>lecho:;ObjectTypes error\n");
    }
    fillRegionPointList(d.region, cfg, "DetectRegion");
    // The filter belongs to the block from here on and is freed by releaseDetail. It is null when
    // the rule has no SizeFilter.
    d.newSizeFilter = makeNewSizeFilter(cfg);
    setUnsigned(d.minDuration, cfg, "MinDuration");
    setUnsigned(d.sensitivity, cfg, "Sensitivity");
    return true;
}

void CObjectMonitorRule::packetDetailInfo(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    doc["Action"] = "Start";
    if (!e.hasRecord()) return;
    Json::Value& data = doc["Data"];
    data["CountInGroup"] = 1;
    data["PreRecord"] = e.detailWord(0);
    doc["CtrlMask"] = e.ctrlMask();
    // With track and speed off, the objects go out without track points and with their speed
    // unconverted.
    ObjectSteps steps;
    steps.track = false;
    steps.speed = false;
    writeEventObjects(e, data, steps);
}

void CObjectMonitorRule::fillDefault(Json::Value& doc, const char* type) {
    doc["Name"] = "ObjectMonitor1";
    doc["Type"] = type;
    doc["PtzPresetId"] = 0;
    doc["Enable"] = false;
    doc["ObjectTypes"] = Json::Value(Json::arrayValue);
    for (const std::string& name : extraTypeNames()) doc["ObjectTypes"].append(name);
    Json::Value& cfg = doc["Config"];
    Json::Value& sizeFilter = cfg["SizeFilter"];
    fillDefaultSizeFilter(sizeFilter);
    // These assignments must follow fillDefaultSizeFilter, so that this rule's values replace the
    // common ones.
    sizeFilter["MinSize"][0] = 0;
    sizeFilter["MinSize"][1] = 0;
    sizeFilter["MaxSize"][0] = 4096;
    sizeFilter["MaxSize"][1] = 4096;
    sizeFilter["MeasureMode"] = "Pixel";
    sizeFilter["Type"] = "BySize";
    sizeFilter["BySize"] = 1;
    cfg["MinDuration"] = 6;
    // The fill reads the types from Config, not from the top-level ObjectTypes, hence the copy. A
    // default rule so yields one type, "Other", code 21.
    cfg["ObjTypes"] = doc["ObjectTypes"];
    const int corners[4][2] = {{500, 500}, {4096, 500}, {4096, 4096}, {500, 4096}};
    for (const auto& c : corners) {
        Json::Value point(Json::arrayValue);
        point.append(c[0]);
        point.append(c[1]);
        cfg["DetectRegion"].append(point);
    }
    fillDefaultEventHandler(doc["EventHandler"]);
}

bool CObjectPlacementRule::getDefaultConfig(void*, Json::Value& doc) {
    fillDefault(doc, "ObjectPlacement");
    return true;
}

bool CObjectRemovalRule::getDefaultConfig(void*, Json::Value& doc) {
    fillDefault(doc, "ObjectRemoval");
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
