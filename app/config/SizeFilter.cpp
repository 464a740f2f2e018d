#include "app/config/SizeFilter.h"

#include "app/config/ConfigLog.h"
#include "app/config/JsonAccess.h"
#include "app/config/ValueTables.h"

#include <cstdlib>
#include <string>

namespace Zorvan {
namespace Intelli {

namespace {

const NameValue kFilterTypes[] = {{"ByLength", 0}, {"ByWidthHeight", 1}, {nullptr, 0}};
const NameValue kMeasureModes[] = {
    {"Pixel", 0}, {"Metric", 1}, {"CalibratedPixel", 2}, {nullptr, 0}};

int32_t gridValue(const Json::Value& pair, Json::ArrayIndex i) {
    return jsonInt(jsonElement(pair, i)) / 8;
}

int32_t boundValue(const Json::Value& pair, Json::ArrayIndex i, bool metric) {
    const Json::Value& v = jsonElement(pair, i);
    if (metric) return static_cast<int32_t>(jsonReal(v) * 100.0);
    return jsonInt(v) / 8;
}

AlgBoxList* makeBoxList(const Json::Value& list) {
    AlgBoxList* boxes = static_cast<AlgBoxList*>(std::calloc(1, sizeof(AlgBoxList)));
    if (boxes == nullptr) return nullptr;
    const Json::ArrayIndex count = list.isArray() ? list.size() : 0;
    if (count == 0) return boxes;
    boxes->boxes = static_cast<AlgCalibrateBox*>(std::calloc(count, sizeof(AlgCalibrateBox)));
    if (boxes->boxes == nullptr) return boxes;
    boxes->count = count;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& centre = jsonMember(list[i], "CenterPoint");
        boxes->boxes[i].centerX = gridValue(centre, 0);
        boxes->boxes[i].centerY = gridValue(centre, 1);
        boxes->boxes[i].ratio = static_cast<float>(jsonReal(jsonMember(list[i], "Ratio")));
    }
    return boxes;
}

void freeBoxList(AlgBoxList*& list) {
    if (list == nullptr) return;
    std::free(list->boxes);
    std::free(list);
    list = nullptr;
}

bool fillPoints(AlgPointArray* points, const Json::Value& list, int divisor) {
    if (points == nullptr) return false;
    if (!list.isArray() || list.empty()) return true;
    AlgPoint* array = static_cast<AlgPoint*>(std::calloc(list.size(), sizeof(AlgPoint)));
    if (array == nullptr) return false;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        if (!list[i].isArray()) continue;
        array[i].x = jsonInt(jsonElement(list[i], 0)) / divisor;
        array[i].y = jsonInt(jsonElement(list[i], 1)) / divisor;
    }
    points->points = array;
    points->count = list.size();
    return true;
}

}  // namespace

int GetSizeFilterNew(AlgSizeFilter** filter, const Json::Value& sizeFilter) {
    if (filter == nullptr) return 0;
    AlgSizeFilter record;
    std::memset(&record, 0, sizeof(record));

    const std::string typeText = jsonText(jsonMember(sizeFilter, "Type"));
    const int type = getIndex(kFilterTypes, typeText.c_str());
    if (type < 0) {
        CONFIG_DEBUG("appdebug3 Error SizeFilter Type:%s---------\n", typeText.c_str());
        return 0;
    }
    const std::string modeText = jsonText(jsonMember(sizeFilter, "MeasureMode"));
    const int mode = getIndex(kMeasureModes, modeText.c_str());
    if (mode < 0) {
        CONFIG_DEBUG("appdebug3 Error SizeFilter MeasureMode:%s---------\n", modeText.c_str());
        return 0;
    }
    record.type = static_cast<uint8_t>(kFilterTypes[type].value);
    record.measureMode = static_cast<uint8_t>(kMeasureModes[mode].value);

    const bool metric = record.measureMode == 1;
    if (metric)
        CONFIG_DEBUG("appdebug3 ********************This is Metric\n");
    else
        CONFIG_DEBUG("appdebug3 ********************This is not Metric\n");
    const Json::Value& minSize = jsonMember(sizeFilter, "MinSize");
    const Json::Value& maxSize = jsonMember(sizeFilter, "MaxSize");
    record.minWidth = boundValue(minSize, 0, metric);
    record.minHeight = boundValue(minSize, 1, metric);
    record.maxWidth = boundValue(maxSize, 0, metric);
    record.maxHeight = boundValue(maxSize, 1, metric);

    record.flags = static_cast<uint8_t>((jsonUInt(jsonMember(sizeFilter, "BySize")) & 1u) |
                                        (jsonUInt(jsonMember(sizeFilter, "ByArea")) & 1u) << 1 |
                                        (jsonUInt(jsonMember(sizeFilter, "ByRatio")) & 1u) << 2);

    record.maxArea = static_cast<float>(jsonReal(jsonMember(sizeFilter, "MaxArea")));
    record.minArea = static_cast<float>(jsonReal(jsonMember(sizeFilter, "MinArea")));
    record.maxRatio = static_cast<float>(jsonReal(jsonMember(sizeFilter, "MaxRatio")));
    record.minRatio = static_cast<float>(jsonReal(jsonMember(sizeFilter, "MinRatio")));
    const Json::Value& maxArea = jsonMember(sizeFilter, "MaxAreaSize");
    const Json::Value& minArea = jsonMember(sizeFilter, "MinAreaSize");
    const Json::Value& maxRatio = jsonMember(sizeFilter, "MaxRatioSize");
    const Json::Value& minRatio = jsonMember(sizeFilter, "MinRatioSize");
    record.maxAreaWidth = gridValue(maxArea, 0);
    record.maxAreaHeight = gridValue(maxArea, 1);
    record.minAreaWidth = gridValue(minArea, 0);
    record.minAreaHeight = gridValue(minArea, 1);
    record.maxRatioWidth = gridValue(maxRatio, 0);
    record.maxRatioHeight = gridValue(maxRatio, 1);
    record.minRatioWidth = gridValue(minRatio, 0);
    record.minRatioHeight = gridValue(minRatio, 1);

    if (jsonHas(sizeFilter, "CalibrateBoxs"))
        record.calibrateBoxes = makeBoxList(sizeFilter["CalibrateBoxs"]);
    if (jsonHas(sizeFilter, "AreaCalibrateBoxs"))
        record.areaCalibrateBoxes = makeBoxList(sizeFilter["AreaCalibrateBoxs"]);
    if (jsonHas(sizeFilter, "RatioCalibrateBoxs"))
        record.ratioCalibrateBoxes = makeBoxList(sizeFilter["RatioCalibrateBoxs"]);

    AlgSizeFilter* made = static_cast<AlgSizeFilter*>(std::malloc(sizeof(AlgSizeFilter)));
    if (made == nullptr) {
        freeBoxList(record.calibrateBoxes);
        freeBoxList(record.areaCalibrateBoxes);
        freeBoxList(record.ratioCalibrateBoxes);
        CONFIG_ERROR("size filter allocation failed\n");
        return 0;
    }
    std::memcpy(made, &record, sizeof(record));
    *filter = made;
    return 1;
}

namespace {

// Metric sizes are stored in centimetres in 32 bits.
constexpr double kMetricSizeMax = 21474836.0;

bool checkSwitch(const Json::Value& v, const std::string& member, CValueRefusal& refusal) {
    if (v.isNull() || v.isBool()) return true;
    return checkInteger(v, 0, 1, member, refusal);
}

bool checkMetricSize(const Json::Value& pair, const std::string& member, CValueRefusal& refusal) {
    if (pair.isNull()) return true;
    if (!pair.isArray() || pair.size() != 2) {
        refusal.refuse(member, pair, "a size [width, height] in metres");
        return false;
    }
    return checkNumber(pair[0u], 0.0, kMetricSizeMax, memberPath(member, 0u), refusal) &&
           checkNumber(pair[1u], 0.0, kMetricSizeMax, memberPath(member, 1u), refusal);
}

bool checkBoxList(const Json::Value& list, const std::string& member, CValueRefusal& refusal) {
    if (list.isNull()) return true;
    if (!list.isArray()) {
        refusal.refuse(member, list,
                       "a list of boxes [{\"CenterPoint\": [x, y], \"Ratio\": r}, ...]");
        return false;
    }
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const std::string box = memberPath(member, i);
        if (!list[i].isObject()) {
            refusal.refuse(box, list[i], "a box {\"CenterPoint\": [x, y], \"Ratio\": r}");
            return false;
        }
        if (!checkGridPoint(jsonMember(list[i], "CenterPoint"), memberPath(box, "CenterPoint"),
                            refusal) ||
            !checkNumber(jsonMember(list[i], "Ratio"), 0.0, 3.4e38, memberPath(box, "Ratio"),
                         refusal))
            return false;
    }
    return true;
}

}  // namespace

bool checkSizeFilter(const Json::Value& sizeFilter, const std::string& path,
                     CValueRefusal& refusal) {
    if (sizeFilter.isNull()) return true;
    if (!sizeFilter.isObject()) {
        refusal.refuse(path, sizeFilter, "a size filter object");
        return false;
    }
    auto name = [&](const char* key) { return memberPath(path, key); };
    const Json::Value& mode = jsonMember(sizeFilter, "MeasureMode");
    if (!checkName(mode, kMeasureModes, name("MeasureMode"), refusal)) return false;
    const bool metric = mode.isString() && mode.asString() == "Metric";
    for (const char* key : {"MinSize", "MaxSize"}) {
        const Json::Value& size = jsonMember(sizeFilter, key);
        if (!(metric ? checkMetricSize(size, name(key), refusal)
                     : checkGridPoint(size, name(key), refusal)))
            return false;
    }
    for (const char* key : {"MinAreaSize", "MaxAreaSize", "MinRatioSize", "MaxRatioSize"})
        if (!checkGridPoint(jsonMember(sizeFilter, key), name(key), refusal)) return false;
    for (const char* key : {"MinArea", "MaxArea", "MinRatio", "MaxRatio"})
        if (!checkNumber(jsonMember(sizeFilter, key), 0.0, 3.4e38, name(key), refusal))
            return false;
    for (const char* key : {"BySize", "ByArea", "ByRatio"})
        if (!checkSwitch(jsonMember(sizeFilter, key), name(key), refusal)) return false;
    for (const char* key : {"CalibrateBoxs", "AreaCalibrateBoxs", "RatioCalibrateBoxs"})
        if (!checkBoxList(jsonMember(sizeFilter, key), name(key), refusal)) return false;
    return true;
}

void freeSizeFilter(AlgSizeFilter** filter) {
    if (filter == nullptr || *filter == nullptr) return;
    freeBoxList((*filter)->calibrateBoxes);
    freeBoxList((*filter)->areaCalibrateBoxes);
    freeBoxList((*filter)->ratioCalibrateBoxes);
    std::free(*filter);
    *filter = nullptr;
}

bool getPolygonPoints(AlgPointArray* points, const Json::Value& list) {
    return fillPoints(points, list, 8);
}

bool getPolygonPointsRaw(AlgPointArray* points, const Json::Value& list) {
    return fillPoints(points, list, 1);
}

bool freePolygonPoints(AlgPointArray* points) {
    if (points == nullptr) return true;
    std::free(points->points);
    points->points = nullptr;
    return true;
}

namespace {

bool isPoint(const Json::Value& v) {
    return v.isArray() && v.size() == 2 && v[0u].isNumeric() && v[1u].isNumeric();
}

// Documents come from outside: a nesting deeper than any rule holds is not walked further.
bool findLong(const Json::Value& v, const std::string& name, unsigned limit, int depth,
              std::string& member, unsigned& points) {
    if (depth > 16) return false;
    if (v.isObject()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if (findLong(*it, it.name(), limit, depth + 1, member, points)) return true;
        return false;
    }
    if (!v.isArray() || v.empty()) return false;
    if (isPoint(v[0u])) {
        if (v.size() <= limit) return false;
        member = name;
        points = v.size();
        return true;
    }
    for (const Json::Value& e : v)
        if (findLong(e, name, limit, depth + 1, member, points)) return true;
    return false;
}

}  // namespace

bool findLongPointList(const Json::Value& doc, unsigned limit, std::string& member,
                       unsigned& points) {
    return findLong(doc, std::string(), limit, 0, member, points);
}

const AlgObjectRecord* findObjectById(const AlgObjectRecord* objects, int count, uint32_t id) {
    if (objects == nullptr) return nullptr;
    for (int i = 0; i < count; ++i)
        if (objects[i].objectId == id) return &objects[i];
    return nullptr;
}

void fillObjectTrack(Json::Value& out, const AlgObjectRecord& object) {
    if (object.track == nullptr || object.track->points == nullptr) return;
    for (uint32_t i = 0; i < object.track->count; ++i) {
        out[i][0] = object.track->points[i].x;
        out[i][1] = object.track->points[i].y;
    }
}

void fillCalibrateResult(Json::Value& out, const AlgObjectRecord& object) {
    out["ObjectID"] = object.objectId;
    if (object.attributes == nullptr) return;
    if (object.type < 153 || object.type > 156) return;
    Json::Value& result = out["CalibrateResult"];
    result["Width"] = readAt<float>(object.attributes, 0);
    result["Height"] = readAt<float>(object.attributes, 4);
    result["Area"] = readAt<float>(object.attributes, 8);
}

}  // namespace Intelli
}  // namespace Zorvan
