// The small operations of the traffic summary helper: the car index tables and the attribute
// helpers the summaries are built with.
#include <cstdlib>

#include "app/analyser/FrameworkLog.h"
#include "app/business/objectdetect/TrafficSumHelper.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

namespace {

// The leading decimal number of a text as an unsigned 32-bit value (0 without digits).
uint32_t leadingNumber(const std::string& text) {
    return static_cast<uint32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// Adds a number to a car index table unless the key holds one already or the text is empty.
void addIndex(Json::Value& table, const std::string& key, const std::string& text,
              const char* what) {
    if (!table.isObject()) table = Json::Value(Json::objectValue);
    Json::Value& entry = table[key];
    if (entry.isNull() && !text.empty()) {
        entry = leadingNumber(text);
        return;
    }
    APP_WARN("add%sInfo , vehicle %s is [%u] ,info:%s \n",
             what[0] == 't' ? "VehicleType" : "VehicleSign", what, jsonUInt(entry), text.c_str());
}

bool getIndex(const Json::Value& table, const std::string& key, uint32_t& index) {
    if (!jsonHas(table, key)) return false;
    const Json::Value& entry = table[key];
    if (!entry.isUInt()) return false;
    index = entry.asUInt();
    return true;
}

}  // namespace

void CTrafficSumHelper::addVehicleNameInfo(const std::string& key, const std::string& name) {
    if (!m_vehicleName.isObject()) m_vehicleName = Json::Value(Json::objectValue);
    Json::Value& entry = m_vehicleName[key];
    if (entry.isNull()) entry = name;
}

void CTrafficSumHelper::addVehicleTypeInfo(const std::string& key, const std::string& type) {
    addIndex(m_vehicleType, key, type, "type");
}

void CTrafficSumHelper::addVehicleSignInfo(const std::string& key, const std::string& sign) {
    addIndex(m_vehicleSign, key, sign, "sign");
}

bool CTrafficSumHelper::getVehicleTypeIndex(const std::string& key, uint32_t& index) const {
    return getIndex(m_vehicleType, key, index);
}

bool CTrafficSumHelper::getVehicleSignIndex(const std::string& key, uint32_t& index) const {
    return getIndex(m_vehicleSign, key, index);
}

bool CTrafficSumHelper::hasNonNullMember(const Json::Value& object, const char* name) {
    return jsonHas(object, name) && !object[name].isNull();
}

void CTrafficSumHelper::copyPresentMembers(Json::Value& to, const Json::Value& from,
                                           const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (jsonHas(from, names[i])) to[names[i]] = from[names[i]];
}

void CTrafficSumHelper::convertBagInfo(const Json::Value& from, Json::Value& to) {
    for (const char* k : {"CarrierBag", "ShoulderBag", "MessengerBag"}) to[k] = jsonMember(from, k);
    const unsigned bag = jsonUInt(jsonMember(from, "Bag")),
                   carrier = jsonUInt(jsonMember(from, "CarrierBag")),
                   shoulder = jsonUInt(jsonMember(from, "ShoulderBag")),
                   messenger = jsonUInt(jsonMember(from, "MessengerBag"));
    const unsigned hasBag = (bag == 2 || carrier == 2 || shoulder == 2 || messenger == 2)   ? 2
                            : (bag == 1 || carrier == 1 || shoulder == 1 || messenger == 1) ? 1
                                                                                            : 0;
    to["HasBag"] = hasBag;
    if (hasBag == 2) to["Bag"] = bag == 2 ? 3u : carrier == 2 ? 1u : shoulder == 2 ? 2u : 5u;
}

int CTrafficSumHelper::getAgeSeg(int age) {
    if (age <= 0) return 0;
    if (age <= 6) return 2;
    if (age <= 13) return 10;
    if (age <= 28) return 28;
    if (age <= 59) return 50;
    return 60;
}

void CTrafficSumHelper::convertFaceAttributes(Json::Value& to, const Json::Value& from) {
    to["Age"] = jsonMember(from, "Age");
    to["AgeSeg"] = getAgeSeg(jsonInt(jsonMember(from, "Age")));
    for (const char* k : {"ArgResv2", "Eye", "Mouth", "Mask", "Glass", "Beard", "Attractive",
                          "BoundingBox", "OriginalBoundingBox"})
        to[k] = jsonMember(from, k);
    static const char* const kPresent[] = {"Strabismus",          "Angle",
                                           "FaceDetectConf",      "AngleStatus",
                                           "OriginalHeight",      "OriginalWidth",
                                           "LeftEyeCoverConf",    "LeftCheekCoverConf",
                                           "MouthCoverConf",      "RightEyeCoverConf",
                                           "RightCheekCoverConf", "ChinCoverConf",
                                           "IsCompleteFace",      "SaturationScore",
                                           "IlluminationScore",   "BrowCoverConf",
                                           "NoseCoverConf",       "AgeSeg"};
    copyPresentMembers(to, from, kPresent, 18);
    for (const char* k : {"FaceQuality", "FaceAlignScore", "FaceClarity"})
        if (jsonHas(from, k)) to[k] = jsonUInt(from[k]) * 100u;
}

bool CTrafficSumHelper::hasValidPlate(const Json::Value& object) {
    const Json::Value& box = jsonMember(object, "BoundingBox");
    if (!box.isArray() || box.empty()) return false;
    bool allZero = true;
    for (Json::ArrayIndex i = 0; i < 4; ++i)
        allZero = allZero && jsonUInt(jsonElement(box, i)) == 0;
    if (allZero) return false;
    const Json::Value& text = jsonMember(object, "Text");
    if (text.isNull()) return false;
    if (text.isString()) return !text.asString().empty();
    // A number or a switch reads as a text that is never empty; an array or an object reads as
    // no text at all (the library would throw).
    return text.isNumeric() || text.isBool();
}

}  // namespace Intelli
}  // namespace Zorvan
