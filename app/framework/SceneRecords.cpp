#include "app/framework/SceneRecords.h"

#include <cmath>
#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

const Infra::NameValue g_calibrateAreaTypeTable[] = {
    {"Horizontal", 0}, {"Vertical", 1}, {"Any", 2}, {"Cross", 3}, {nullptr, 0}};

const Infra::NameValue g_staffTypeTable[] = {
    {"Groud", 0}, {"Horizontal", 1}, {"Vertical", 2}, {"Any", 3}, {nullptr, 0}};

bool isTrafficSceneCode(unsigned code) {
    return code == 6 || code == 26 || code == 34 || code == 72 || code == 91;
}

namespace {

// Size of a list member; anything but an array counts as empty.
Json::ArrayIndex listSize(const Json::Value& v) {
    return v.isArray() ? v.size() : 0;
}

// Code of a "Type" text in a table; 0 when the table lacks it.
uint8_t typeCode(const Infra::NameValue* table, const Json::Value& type) {
    if (!type.isString()) return 0;
    int i = Infra::getIndex(table, type.asCString());
    return i < 0 ? 0 : static_cast<uint8_t>(table[i].value);
}

AlgPoint recordPoint(const Json::Value& point) {
    return {toRecordCoordinate(jsonInt(jsonElement(point, 0))),
            toRecordCoordinate(jsonInt(jsonElement(point, 1)))};
}

void fillStaff(const Json::Value& config, CalibrateStaff& staff) {
    AlgPoint start = recordPoint(jsonMember(config, "Start"));
    AlgPoint end = recordPoint(jsonMember(config, "End"));
    staff.startX = start.x;
    staff.startY = start.y;
    staff.endX = end.x;
    staff.endY = end.y;
    if (!staffLengthHundredths(jsonMember(config, "Length"), staff.length)) {
        APP_WARN("appwarn staff length out of range: %s\n",
                 jsonCompact(jsonMember(config, "Length")).c_str());
        staff.length = 0;
    }
    staff.type = typeCode(g_staffTypeTable, jsonMember(config, "Type"));
}

void fillArea(const Json::Value& config, CalibrateAreaStruct& area) {
    const Json::Value& method = jsonMember(config, "Method");
    if (method.isString() && method.asString() == "ZoomRt") area.method = 2;
    if (method.isString() && method.asString() == "Stereo" && jsonHas(config, "StereoSubMethod") &&
        jsonInt(jsonMember(config, "StereoSubMethod")) == 1) {
        APP_DEBUG("appdebug2 [Stereo] five points subType .\n");
        area.subType = 5;
    }
    area.valid = 1;
    area.type = typeCode(g_calibrateAreaTypeTable, jsonMember(config, "Type"));

    const Json::Value& points = jsonMember(config, "Area");
    area.pointNumber = listSize(points);
    if (area.pointNumber != 0) {
        area.points = new AlgPoint[area.pointNumber]();
        for (uint32_t k = 0; k < area.pointNumber; ++k) area.points[k] = recordPoint(points[k]);
    }
    const Json::Value& staffs = jsonMember(config, "Staffs");
    area.staffNumber = listSize(staffs);
    if (area.staffNumber != 0) {
        area.staffs = new CalibrateStaff[area.staffNumber]();
        for (uint32_t l = 0; l < area.staffNumber; ++l) fillStaff(staffs[l], area.staffs[l]);
    }
}

}  // namespace

bool staffLengthHundredths(const Json::Value& length, int32_t& hundredths) {
    hundredths = 0;
    if (!length.isNumeric()) return true;
    double value = length.asDouble() * 100 + 0.5;
    // Truncation toward zero, as the field has always been filled; beyond int32 it is refused.
    if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0) return false;
    hundredths = static_cast<int32_t>(value);
    return true;
}

void buildCalibrateAreas(const Json::Value& config, uint32_t effectMask,
                         CalibrateAreaStruct*& areas, uint32_t& count) {
    Json::ArrayIndex size = listSize(config);
    APP_DEBUG("appdebug3 effectMask = %x oriSize = %d...\n", effectMask, static_cast<int>(size));
    areas = nullptr;
    count = 0;
    if (size == 0) return;
    areas = new CalibrateAreaStruct[size]();
    for (Json::ArrayIndex i = 0; i < size; ++i) {
        const Json::Value& element = config[i];
        if (element.isNull() || (effectMask & (1u << (i % 32))) == 0 || !element.isObject())
            continue;
        fillArea(element, areas[count]);
        ++count;
    }
}

void releaseCalibrateAreas(CalibrateAreaStruct*& areas, uint32_t count) {
    if (areas == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        delete[] areas[i].points;
        areas[i].points = nullptr;
        delete[] areas[i].staffs;
        areas[i].staffs = nullptr;
        // Business lines fill the third buffer with the array allocator, like the other two.
        delete[] static_cast<uint8_t*>(areas[i].extra);
        areas[i].extra = nullptr;
    }
    delete[] areas;
    areas = nullptr;
}

}  // namespace Intelli
}  // namespace Zorvan
