#include "app/business/normal/NotifyEventStrip.h"

namespace Zorvan {
namespace Intelli {

const char* const g_notifyDataStrip[notifyDataStripCount] = {
    "EventSeq", "RuleId", "CfgRuleId", "Mark", "Priority", "Source", "FrameSequence", "Image"};
const char* const g_notifyObjectStrip[notifyObjectStripCount] = {
    "FrameSequence",  "Source",     "NonMotorFeature", "SpeedTypeInternal",
    "Plate",          "DriverFace", "SubSeat",         "Extra",
    "CarSeriesIndex", "MainSeat",   "Posture",         "Helmet",
    "Angle",          "UpClothes",  "SerialUUID",      "HasHat",
    "ShoulderBag",    "Umbrella",   "Phone",           "Express",
    "DownClothes",    "HumanRect",  "Glass",           "CarrierBag",
    "HairStyle",      "Age",        "UpperBodyColor",  "Bag",
    "UpperPattern",   "BagType",    "FaceFlag",        "MessengerBag",
    "FaceRect",       "Gender"};
const char* const g_notifyObjectsStrip[notifyObjectsStripCount] = {
    "Helmet",        "Angle",          "UpClothes", "SerialUUID",   "HasHat",
    "FrameSequence", "ShoulderBag",    "Umbrella",  "Phone",        "Express",
    "DownClothes",   "HumanRect",      "Glass",     "CarrierBag",   "HairStyle",
    "Age",           "UpperBodyColor", "Bag",       "UpperPattern", "SpeedTypeInternal",
    "BagType",       "FaceFlag",       "Source",    "MessengerBag", "FaceRect",
    "Gender"};

namespace {

template <size_t N>
void removeMembers(Json::Value& v, const char* const (&names)[N]) {
    if (!v.isObject()) return;
    for (const char* name : names) v.removeMember(name);
}

}  // namespace

void stripNotifyEvent(Json::Value& event) {
    if (!event.isObject() || !event.isMember("Data")) return;
    Json::Value& data = event["Data"];
    if (!data.isObject()) return;
    removeMembers(data, g_notifyDataStrip);
    if (data.isMember("Object")) removeMembers(data["Object"], g_notifyObjectStrip);
    if (data.isMember("Objects") && data["Objects"].isArray())
        for (Json::Value& object : data["Objects"]) removeMembers(object, g_notifyObjectsStrip);
}

}  // namespace Intelli
}  // namespace Zorvan
