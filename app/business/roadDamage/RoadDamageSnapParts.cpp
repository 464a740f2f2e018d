#include "app/business/roadDamage/RoadDamageSnapParts.h"

#include <algorithm>
#include <cstdio>

#include "app/analyser/FrameworkLog.h"
#include "app/business/traffic/TrafficPath.h"
#include "app/config/JsonAccess.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

int roadDamagePicCompressRate(const Json::Value& normalSnap) {
    const Json::Value& rate = jsonMember(normalSnap, "PicCompressRate");
    if (!rate.isInt()) return 60;
    return std::clamp(60 - (100 - rate.asInt()) / 2, 20, 60);
}

int roadDamagePositionMark(const Json::Value& normalSnap) {
    const int save = jsonBool(jsonMember(normalSnap, "SaveSnap")) ? 1 : 0;
    return jsonBool(jsonMember(normalSnap, "UploadSnap")) ? (6 | save) : save;
}

bool roadDamageEventFolder(const Json::Value& event, std::string& folder) {
    const Json::Value& data = jsonMember(event, "Data");
    std::string cls, code, text;
    if (!makePathComponent(jsonText(jsonMember(data, "Class")), cls) ||
        !makePathComponent(jsonText(jsonMember(event, "Code")), code) ||
        !makePathComponent(jsonText(jsonMember(jsonMember(data, "Object"), "Text")), text))
        return false;
    const Json::Value& utc = jsonMember(data, "UTC");
    const Infra::CTime t(utc.isUInt64() ? utc.asUInt64() : 0);
    const unsigned ms = jsonUInt(jsonMember(data, "UTCMS")) % 1000;
    char when[40];
    std::snprintf(when, sizeof when, "/%04d%02d%02d/%02d%02d%02d%03u_", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, ms);
    folder += cls + "/" + code + when + text;
    return true;
}

bool roadDamageSDPath(const std::string& cardMount, const Json::Value& event, std::string& path) {
    path.clear();
    std::string full = cardMount;
    if (full.compare(0, 8, "/mnt/sd/") == 0) full.erase(0, 8);
    APP_INFO("appinfo sr sdpathsub:%s\n", full.c_str());
    if (!roadDamageEventFolder(event, full)) return false;
    const Json::Value& indexValue = jsonMember(jsonMember(event, "Data"), "IndexInGroup");
    full += "/" + std::to_string(indexValue.isInt() ? indexValue.asInt() : 0) + ".jpg";
    if (!checkPathLength(full, "road damage picture")) return false;
    path = full;
    return true;
}

void fillRoadDamageEventPart(const Json::Value& event, int channel, unsigned groupId,
                             const Json::Value& general, Json::Value& eventPart) {
    Json::Value& ev = eventPart["Events"][0];
    ev["Code"] = jsonMember(event, "Code");
    ev["Action"] = jsonMember(event, "Action");
    ev["Index"] = channel;
    ev["Data"] = jsonMember(event, "Data");
    Json::Value& d = ev["Data"];
    if (!d.isObject()) d = Json::Value(Json::objectValue);
    d["TextSource"] = 0;
    d["GroupID"] = groupId;
    Json::Value& car = d["TrafficCar"];
    car["GroupID"] = d["GroupID"];
    car["CountInGroup"] = d["CountInGroup"];
    car["IndexInGroup"] = d["IndexInGroup"];
    if (d.isMember("Lane")) car["Lane"] = jsonUInt(d["Lane"]);

    // The lane: the element of "GlobalLanes" whose "Number" is the lane, else the one at that
    // place.
    const int n = d["Lane"].isInt() ? d["Lane"].asInt() : 0;
    const Json::Value& lanes = jsonMember(d, "GlobalLanes");
    int index = n;
    if (lanes.isArray())
        for (Json::ArrayIndex i = 0; i < lanes.size(); ++i) {
            const Json::Value& number = jsonMember(lanes[i], "Number");
            if (number.isInt() && number.asInt() == n) {
                index = static_cast<int>(i);
                break;
            }
        }
    if (lanes.isArray() && index >= 0 && static_cast<Json::ArrayIndex>(index) < lanes.size()) {
        const Json::Value& lane = lanes[static_cast<Json::ArrayIndex>(index)];
        if (jsonHas(lane, "RoadwayNumber")) {
            d["Lane"] = lane["RoadwayNumber"];
            car["Lane"] = lane["RoadwayNumber"];
        } else {
            APP_WARN("VideoAnalyseGlobal hasn't the member of RoadwayNumber\n");
        }
        car["Direction"] = jsonMember(lane, "RoadwayDirection");
        if (jsonHas(lane, "CustomRoadwayDirection"))
            car["CustomRoadwayDirection"] = lane["CustomRoadwayDirection"];
        const Json::Value& run =
            jsonMember(jsonMember(jsonMember(d, "Vehicle"), "Extra"), "directionRun");
        const int direction = run.isInt() ? run.asInt() : 0;
        if (direction == 1) {
            car["DrivingDirection"][0] = "Leave";
        } else if (direction == 2) {
            car["DrivingDirection"][0] = "Approach";
        } else {
            const Json::Value& left = jsonMember(lane, "LeftLine");
            const Json::Value& y0 = jsonElement(jsonElement(left, 0), 1);
            const Json::Value& y1 = jsonElement(jsonElement(left, 1), 1);
            const bool approach = y0.isNumeric() && y1.isNumeric() && y0.asDouble() < y1.asDouble();
            car["DrivingDirection"][0] = approach ? "Approach" : "Leave";
        }
        const Json::Value& driving = jsonMember(lane, "DrivingDirection");
        const Json::Value& custom = jsonMember(lane, "CustomFlowDirection");
        if (driving.isArray()) {
            car["DrivingDirection"][1] = jsonElement(driving, 1);
            car["DrivingDirection"][2] = jsonElement(driving, 2);
        } else if (custom.isArray()) {
            car["DrivingDirection"][1] = jsonElement(custom, 1);
            car["DrivingDirection"][2] = jsonElement(custom, 0);
        } else {
            car["DrivingDirection"][1] = "";
            car["DrivingDirection"][2] = "";
        }
    } else {
        APP_WARN("[Traffic] Invalid lane number:%d !!!!\n", n);
    }

    car["MachineName"] = jsonMember(general, "MachineName");
    car["MachineGroup"] = jsonMember(general, "MachineGroup");
    car["DeviceAddress"] = jsonMember(general, "MachineAddress");

    for (const char* key :
         {"CfgRuleId", "RuleId", "DetectLine", "EventValid", "InYellowLine", "Picture", "Priority",
          "SpeedTypeInternal", "HumanFace", "HumanBody", "PtzID", "MergeMd5", "NormalMd5",
          "Calibration", "DeviceAddress", "Address", "Parameter", "YuvPacket", "GlobalLanes"})
        d.removeMember(key);
    if (d["Vehicle"].isObject()) {
        d["Vehicle"].removeMember("Posture");
        d["Vehicle"].removeMember("DriverFace");
    } else if (d["Vehicle"].isNull()) {
        d.removeMember("Vehicle");
    }
}

}  // namespace Intelli
}  // namespace Zorvan
