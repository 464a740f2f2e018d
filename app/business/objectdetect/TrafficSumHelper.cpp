#include "app/business/objectdetect/TrafficSumHelper.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "app/analyser/FrameworkLog.h"
#include "app/business/overlay/TrafficDefinitions.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/infra/NameValue.h"
#include "app/rules/ColorTable.h"
#include "platform/path/CameraPath.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kCarIndexFile = "/usr/data/TrafficGate/carIndexInfo.txt";
// The line reader's buffer holds 127 characters and the terminator.
const size_t kMaxCarIndexLine = 127;

const Infra::NameValue kVehicleCategories[] = {
    {"Unknown", 0},
    {"PassengerCar", 1},
    {"LargeTruck", 2},
    {"MidTruck", 3},
    {"SaloonCar", 4},
    {"Microbus", 5},
    {"MicroTruck", 6},
    {"Tricycle", 7},
    {"Motorcycle", 8},
    {"Passerby", 9},
    {"SuvMpv", 10},
    {"SUV-MPV", 10},
    {"MidPassengerCar", 11},
    {"TankCar", 12},
    {"SUV", 13},
    {"MPV", 14},
    {"Bus", 15},
    {"Pickup", 16},
    {"MiniCarriage", 17},
    {"OilTankTruck", 18},
    {"SlotTankCar", 19},
    {"DregsCar", 21},
    {"ConcreteMixerTruck", 22},
    {"Taxi", 23},
    {"Police", 24},
    {"Ambulance", 25},
    {"General", 26},
    {"WateringCar", 27},
    {"FireEngine", 29},
    {"Tractor", 30},
    {"MachineshopTruck", 31},
    {"PowerLotVehicle", 32},
    {"SuctionSewageTruck", 33},
    {"NormalTankTrunk", 34},
    {"Twocycle", 35},
    {"SchoolBus", 36},
    {"Bicycle", 201},
    {"VanTricycle", 202},
    {"MannedConvertibleTricycle", 203},
    {"NoMannedConvertibleTricycle", 204},
    {"Excavator", 37},
    {"Bulldozer", 38},
    {"Crane", 39},
    {"PumpTruck", 40},
    {"Escort", 41},
    {"ShovelLoader", 42},
    {"Poultry", 46},
    {"ColdChain", 20},
    {"MudTruck", 47},
    {"AgriculturalTricycle", 48},
    {"Ferry", 49},
    {"PassengerElevator", 50},
    {"Food", 51},
    {"PlaneTractor", 52},
    {"Rescue", 53},
    {"PlaneGuidance", 54},
    {"CleanWater", 55},
    {"DirtyWater", 56},
    {"LawEnforceVehicle", 57},
    {"Electricbike", 205},
    {"Refuel", 43},
    {"LuggageTractor", 44},
    {"ConveyerBelt", 45},
    {"Forklift", 200},
    {"ExtraLargeTruck", 212},
    {"ContainerCar", 213},
    {"Scooter", 207},
    {"LightTruck", 58},
    {"HeavyMediumtruck", 59},
    {"ElderScooter", 206},
    {"Trailer", 60},
    {"TowerCrane", 214},
    {"TipperTruck", 215},
    {"NormalTruck", 216},
    {nullptr, 0},
};

bool allZeroBox(const Json::Value& box) {
    if (!box.isArray() || box.size() != 4) return false;
    for (const Json::Value& v : box)
        if (!v.isNumeric() || v.asDouble() != 0) return false;
    return true;
}

// The copy of the documents' own lookup: a missing member is null.
const Json::Value& at(const Json::Value& v, const char* name) {
    return jsonMember(v, name);
}

bool inList(const Json::Value& list, const char* name) {
    if (!list.isArray()) return false;
    for (const Json::Value& e : list)
        if (e.isString() && e.asString() == name) return true;
    return false;
}

void removeFrom(Json::Value* v, const char* name) {
    if (v != nullptr && v->isObject()) v->removeMember(name);
}

Json::Value* objectAt(Json::Value& v, const char* name) {
    if (!v.isObject() || !v.isMember(name)) return nullptr;
    Json::Value& m = v[name];
    return m.isObject() ? &m : nullptr;
}

Json::Value* elementAt(Json::Value* v, const char* name, Json::ArrayIndex i) {
    if (v == nullptr || !v->isObject() || !v->isMember(name)) return nullptr;
    Json::Value& a = (*v)[name];
    if (!a.isArray() || i >= a.size()) return nullptr;
    return &a[i];
}

bool has(const Json::Value* v, const char* name) {
    return v != nullptr && v->isObject() && v->isMember(name);
}

}  // namespace

int ageSegmentOf(int age) {
    return CTrafficSumHelper::getAgeSeg(age);
}

std::string colorNameOf(const Json::Value& rgba) {
    const char* name = colorCodeName(RGB2Color(rgba));
    return name != nullptr ? name : "Unknown";
}

CTrafficSumHelper* CTrafficSumHelper::getInstance() {
    static std::mutex s_mutex;
    static std::atomic<CTrafficSumHelper*> s_instance{nullptr};
    CTrafficSumHelper* helper = s_instance.load();
    if (helper != nullptr) return helper;
    std::lock_guard<std::mutex> lock(s_mutex);
    helper = s_instance.load();
    if (helper == nullptr) {
        Json::Value objectDetect;
        CAppDefinition::instance()->getValue("ObjectDetect", objectDetect);
        // Lives for the process, as its users do.
        helper = new CTrafficSumHelper(objectDetect, kv::cameraPath(kCarIndexFile));
        s_instance.store(helper);
    }
    return helper;
}

CTrafficSumHelper::CTrafficSumHelper(const Json::Value& objectDetect,
                                     const std::string& carIndexPath)
    : m_objectDetect(objectDetect),
      m_vehicleType(Json::objectValue),
      m_vehicleSign(Json::objectValue) {
    loadCarIndexFile(carIndexPath);
}

void CTrafficSumHelper::loadCarIndexFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        APP_ERROR("File[%s] open failed!\n", path.c_str());
        return;
    }
    std::string line;
    unsigned number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A record longer than the reader's line is refused whole, never parsed in pieces.
        if (line.size() > kMaxCarIndexLine) {
            APP_WARN("appwarn car index line %u is %zu characters long, refused\n", number,
                     line.size());
            continue;
        }
        parseCarIndexLine(line);
    }
}

void CTrafficSumHelper::parseCarIndexLine(const std::string& line) {
    const size_t bar = line.find('|');
    if (bar == std::string::npos) return;
    const std::string key = line.substr(bar + 1);
    const std::string record = line.substr(0, bar);
    std::string typeText, signText;
    const size_t last = record.rfind('@');
    if (last != std::string::npos) {
        typeText = record.substr(last + 1);
        const size_t before = last == 0 ? std::string::npos : record.rfind('@', last - 1);
        if (before != std::string::npos) signText = record.substr(before + 1, last - before - 1);
    }
    addVehicleTypeInfo(key, typeText);
    addVehicleSignInfo(key, signText);
}

void CTrafficSumHelper::getVehicleSignInfo(const Json::Value& car, unsigned& sign,
                                           unsigned& type) const {
    sign = 0;
    type = 0;
    const Json::Value& logo = at(car, "CarLogoIndex");
    const Json::Value& sub = at(car, "SubBrand");
    const Json::Value& year = at(car, "BrandYear");
    if (logo.isNull() || sub.isNull() || year.isNull()) return;
    char key[16];
    const int n =
        std::snprintf(key, sizeof key, "%u%u%u", jsonUInt(logo), jsonUInt(sub), jsonUInt(year));
    if (n < 0 || n >= static_cast<int>(sizeof key)) {
        APP_ERROR("GetVehicleSignInfo getVehicleSignIndex is error!\n");
        return;
    }
    const Json::Value& signValue = jsonMember(m_vehicleSign, key);
    if (signValue.isUInt())
        sign = signValue.asUInt();
    else
        APP_ERROR("GetVehicleSignInfo getVehicleSignIndex is error!\n");
    if (std::string(key) != "000") {
        const Json::Value& typeValue = jsonMember(m_vehicleType, key);
        if (typeValue.isUInt())
            type = typeValue.asUInt();
        else
            APP_ERROR("GetVehicleSignInfo getVehicleTypeIndex is error!\n");
    } else if (at(car, "Category").isString()) {
        int i = Infra::getIndex(kVehicleCategories, car["Category"].asCString());
        if (i >= 0)
            type = static_cast<unsigned>(kVehicleCategories[i].value);
        else
            APP_ERROR("GetVehicleSignInfo vehicle type no exist !\n");
    }
}

bool CTrafficSumHelper::tryAddImageInfo(const std::string& type, const Json::Value& picture,
                                        Json::Value& images) {
    if (!images.isArray()) images = Json::Value(Json::arrayValue);
    for (const Json::Value& image : images) {
        const bool sameType = jsonText(jsonMember(image, "Type")) == type;
        const bool listed = type == "ImageInfo"
                                ? sameType && jsonUInt(jsonMember(image, "Flag")) ==
                                                  jsonUInt(jsonMember(picture, "Flag"))
                                : sameType;
        if (listed) {
            APP_DEBUG("appdebug1 tryAddImageInfo failed because image has Type[%s]\n",
                      type.c_str());
            return false;
        }
    }
    Json::Value entry(Json::objectValue);
    entry["Type"] = type;
    for (const char* k : {"Channel", "Sequence", "UniqueSequence", "Flag"})
        entry[k] = jsonMember(picture, k);
    images.append(entry);
    return true;
}

bool CTrafficSumHelper::getMotorUploadInfo(const SnapTaskPtr& task, unsigned channel,
                                           const Json::Value& event, Json::Value& out) {
    const Json::Value& code = jsonMember(event, "Code");
    if (!code.isString() || code.asString() != "TrafficJunction" || !jsonHas(event, "Data") ||
        !jsonMember(event["Data"], "NonMotor").isNull())
        return false;
    convertMotorSummery(task, channel, event, out);
    return true;
}

bool CTrafficSumHelper::convertEventSummery(const SnapTaskPtr& task, unsigned channel,
                                            const Json::Value& events, Json::Value& out) {
    const Json::Value& first = jsonElement(events, 0);
    const std::string code = jsonText(jsonMember(first, "Code"));
    if (code == "TrafficJunction" && !jsonMember(jsonMember(first, "Data"), "NonMotor").isNull()) {
        convertNonMotorSummery(task, channel, events, out);
        return true;
    }
    if (code == "HumanTrait") {
        convertHumanTraitSummery(task, channel, events, out);
        return true;
    }
    if (code == "NonMotorDetect") {
        convertNonMotorSummery(task, channel, events, out);
        return true;
    }
    return false;
}

void CTrafficSumHelper::convertMotorSummery(const SnapTaskPtr& task, unsigned channel,
                                            const Json::Value& in, Json::Value& out) {
    const Json::Value& d = jsonMember(in, "Data");
    out["Code"] = "TrafficJunction";
    out["Index"] = channel;
    out["Paramter"] = at(in, "Paramter");
    out["Action"] = "Pulse";
    Json::Value& o = out["Data"];
    if (!o.isObject()) o = Json::Value(Json::objectValue);
    o["Name"] = at(d, "Name");
    o["Class"] = at(d, "Class");
    if (jsonHas(d, "ClassAlias")) o["ClassAlias"] = d["ClassAlias"];
    o["TriggerType"] = 2;
    o["GroupID"] = at(d, "GroupID");
    o["CountInGroup"] = 1;
    o["IndexInGroup"] = 1;
    for (const char* k : {"PTS", "UTC", "UTCMS"}) o[k] = at(d, k);
    o["EventID"] = at(d, "EventSeq");
    for (const char* k : {"Object", "Vehicle", "Mark", "Source", "FrameSequence", "Lane"})
        o[k] = at(d, k);
    o["mark"] = at(d, "Mark");
    for (const char* k : {"Sequence", "Speed", "JunctionDirection"}) o[k] = at(d, k);
    for (const char* k : {"LightState", "OpenStrobeState", "VehicleDirection"})
        o[k] = Json::Value();
    o["TrafficCar"] = at(d, "TrafficCar");
    o["CardInfo"] = Json::Value();
    for (const char* k : {"NonMotorFeature", "Extension", "CommInfo"}) o[k] = at(d, k);
    o["DirectionStatsResult"] = at(at(d, "Vehicle"), "carTripLineDirection");
    o["screenDirection"] = at(at(at(d, "Vehicle"), "Extra"), "directionRun");

    Json::Value& t = o["TrafficCar"];
    if (!t.isObject()) t = Json::Value(Json::objectValue);
    Json::Value& p = o["Object"];
    unsigned sign = 0, type = 0;
    getVehicleSignInfo(at(d, "TrafficCar"), sign, type);
    t["CarMappingTable"]["VehicleSignIndex"] = sign;
    t["CarMappingTable"]["VehicleTypeIndex"] = type;
    const bool valid = hasValidPlate(p);
    if (!p.isNull()) {
        if (!at(p, "Text").isNull()) t["PlateNumber"] = p["Text"];
        t["PlateColor"] = valid ? colorNameOf(at(p, "MainColor")) : std::string("Unknown");
        t["BoundingBox"] = at(p, "BoundingBox");
    }
    if (jsonText(at(at(d, "Vehicle"), "ObjectType")) == "Vehicle")
        t["VehicleColor"] = colorNameOf(at(d["Vehicle"], "MainColor"));
    const Json::Value& serial = at(p, "SerialUUID");
    if (serial.isString() && !serial.asString().empty() && o["Vehicle"].isObject())
        o["Vehicle"]["SerialUUID"] = serial;
    t["GroupID"] = at(d, "GroupID");
    t["CountInGroup"] = 1;
    t["IndexInGroup"] = 1;
    t["DeviceAddress"] = " ";
    t["Direction"] = 6;
    Json::Value driving(Json::arrayValue);
    driving.append("Approach");
    driving.append(" ");
    driving.append(" ");
    t["DrivingDirection"] = driving;
    t["Event"] = "TrafficJunction";
    t["Lane"] = at(d, "Lane");
    t["LowerSpeedLimit"] = 0;
    t["MachineAddress"] = " ";
    t["MachineGroup"] = " ";
    t["MachineName"] = "Zorvan001";
    t["OverSpeedMargin"] = 0;
    t["PhysicalLane"] = 0;
    t["PlateType"] = at(p, "Category");
    t["SnapshotMode"] = 4;
    t["Speed"] = 0;
    t["UnderSpeedMargin"] = 0;
    t["UpperSpeedLimit"] = 60;
    t["VehicleLength"] = 0.0;
    t["VehicleSize"] = "Light-duty";
    t["ViolationCode"] = " ";
    t["ViolationDesc"] = " ";
    if (!valid && p.isObject()) p.removeMember("MainColor");
    const bool noPlate = allZeroBox(at(p, "BoundingBox"));
    if (noPlate && p.isObject()) {
        p["Image"]["Offset"] = 0;
        p["Image"]["Length"] = 0;
    }

    Json::Value& images = out["Image"];
    if (!images.isArray()) images = Json::Value(Json::arrayValue);
    auto add = [&](const char* role, const Json::Value& picture) {
        Json::Value entry(Json::objectValue);
        entry["Type"] = role;
        for (const char* k : {"Channel", "Sequence", "UniqueSequence", "Flag"})
            entry[k] = jsonMember(picture, k);
        images.append(entry);
    };
    bool body = false;
    const Json::Value& pictures =
        task ? task->getContainerValue("SnapEncodeInfo") : Json::Value::nullSingleton();
    if (pictures.isArray())
        for (Json::ArrayIndex i = 0; i < pictures.size(); ++i) {
            const Json::Value& picture = pictures[i];
            const unsigned flag = jsonUInt(jsonMember(picture, "Flag"));
            if (flag == 0) {
                o["SceneImage"]["IndexInData"] = i;
                add("SceneImage", picture);
            } else if (flag == 1 && !noPlate && p.isObject()) {
                p["Image"]["IndexInData"] = i;
                add("Plate", picture);
            } else if (flag == 2 && o["Vehicle"].isObject()) {
                o["Vehicle"]["Image"]["IndexInData"] = i;
                add("VehicleBody", picture);
                body = true;
            }
        }
    if (!body && o["Vehicle"].isObject()) {
        o["Vehicle"]["Image"]["Offset"] = 0;
        o["Vehicle"]["Image"]["Length"] = 0;
    }
    for (const char* k : {"VehicleSignConfidence", "CategoryConfidence", "VehiclePosture"})
        o[k] = at(d, k);
    splitVehicle(channel, o);
    if (jsonHas(d, "ImageLightType")) o["ImageLightType"] = d["ImageLightType"];
    if (o["Vehicle"].isObject())
        for (const char* k : {"BeginSequence", "EndSequence"})
            if (jsonHas(d, k)) o["Vehicle"][k] = d[k];
}

void CTrafficSumHelper::splitVehicle(unsigned channel, Json::Value& o) const {
    const Json::Value& g = jsonElement(m_objectDetect, channel);
    const Json::Value& extract = jsonMember(g, "SupportAttrExtract");
    const bool stripAll = extract.isBool() && !extract.asBool();
    const Json::Value& list = jsonMember(jsonMember(g, "VehicleDetect"), "FeatureList");
    if (list.isNull() && !stripAll) return;
    auto removed = [&](const char* name) { return stripAll || !inList(list, name); };
    Json::Value* t = objectAt(o, "TrafficCar");
    Json::Value* p = objectAt(o, "Object");
    Json::Value* v = objectAt(o, "Vehicle");
    Json::Value* m = objectAt(o, "CommInfo");
    auto pair = [&](const char* feature, Json::Value* a, const char* aName, Json::Value* b,
                    const char* bName) {
        if (!(has(a, aName) || has(b, bName)) || !removed(feature)) return;
        removeFrom(a, aName);
        removeFrom(b, bName);
    };
    pair("MainColor", p, "MainColor", t, "PlateColor");
    pair("Text", p, "Text", t, "PlateNumber");
    pair("AnnualInspection", m, "AnnualInspection", t, "AnnualInspection");
    if ((has(v, "CarLogoIndex") || has(t, "CarLogoIndex")) && removed("CarLogoIndex"))
        for (Json::Value* x : {v, t}) {
            removeFrom(x, "CarLogoIndex");
            removeFrom(x, "Text");
        }
    if ((has(v, "BrandYear") || has(t, "BrandYear")) && removed("BrandYear")) {
        for (Json::Value* x : {v, t})
            for (const char* k : {"BrandYear", "CarSeriesIndex", "SubBrand"}) removeFrom(x, k);
        removeFrom(t, "CarMappingTable");
    }
    pair("Category", v, "Category", t, "Category");
    pair("VehicleColor", v, "MainColor", t, "VehicleColor");
    pair("Attachment", m, "Attachment", t, "Attachment");
    Json::Value* seat0 = elementAt(m, "Seat", 0);
    Json::Value* seat1 = elementAt(m, "Seat", 1);
    Json::Value* tSeat0 = elementAt(t, "Seat", 0);
    Json::Value* tSeat1 = elementAt(t, "Seat", 1);
    Json::Value* tMain = t != nullptr ? objectAt(*t, "MainSeat") : nullptr;
    Json::Value* vMain = v != nullptr ? objectAt(*v, "MainSeat") : nullptr;
    Json::Value* vSub = v != nullptr ? objectAt(*v, "SubSeat") : nullptr;
    for (const char* feature : {"SunShade", "SafeBelt"}) {
        if (!(has(seat0, feature) || has(seat1, feature)) || !removed(feature)) continue;
        for (Json::Value* x : {seat0, seat1, tMain, tSeat0, tSeat1, t, vMain, vSub})
            removeFrom(x, feature);
    }
    auto status = [](Json::Value* seat, Json::ArrayIndex i) -> bool {
        if (seat == nullptr) return false;
        const Json::Value& s = jsonMember(*seat, "Status");
        return s.isArray() && i < s.size() && !s[i].isNull();
    };
    auto clearStatus = [](Json::Value* seat, Json::ArrayIndex i) {
        if (seat == nullptr || !seat->isObject()) return;
        Json::Value& s = (*seat)["Status"];
        if (s.isArray() && i < s.size()) s[i] = Json::Value();
    };
    if ((status(seat0, 0) || status(seat1, 0)) && removed("Calling")) {
        for (Json::Value* x : {seat0, seat1, tMain, tSeat0, tSeat1}) clearStatus(x, 0);
        removeFrom(t, "Calling");
        removeFrom(vMain, "DriverCalling");
        removeFrom(vSub, "DriverCalling");
    }
    if ((status(seat0, 1) || status(seat1, 1)) && removed("Smoking")) {
        for (Json::Value* x : {seat0, seat1, tMain, tSeat0, tSeat1}) clearStatus(x, 1);
        removeFrom(vMain, "DriverSmoking");
        removeFrom(vSub, "DriverSmoking");
    }
}

}  // namespace Intelli
}  // namespace Zorvan
