#include "app/framework/IntelliModule.h"

#include <cstring>

#include "app/config/JsonAccess.h"
#include "app/config/ValueTables.h"
#include "app/framework/FrameworkLog.h"

namespace Zorvan {
namespace Intelli {

const Infra::NameValue g_moduleAttributeTable[] = {
    {"Category", 1}, {"Size", 2}, {"Color", 4}, {"Speed", 8}, {"Sign", 16}, {"Action", 32},
    {"VehicleType", 64}, {"DriverFace", 128}, {"SafeBelt", 256}, {"SunShade", 512},
    {"CarSeries", 1024}, {"YellowLine", 2048}, {"CarWindow", 4096},
    {"AnnualInspection", 8192}, {"Attachment", 16384}, {"TissueBox", 65536},
    {"PerfumeBox", 131072}, {"Pendant", 1048576}, {"HighBeam", 2097152},
    {"HumanAttribute", 8388608}, {"NonMotorAttribute", 16777216}, {"Plate", 524288},
    {"FaceAttribute", 67108864}, {"SpecialVehicleType", 33554432}, {"NormalVehicleType", 64},
    {nullptr, 0}};

const Infra::NameValue g_moduleCategoryTable[] = {
    {"Unknown", 0},    {"Motor", 1},      {"Non-Motor", 2},       {"Bus", 3},
    {"Bicycle", 4},    {"Motorcycle", 5}, {"UnlicensedMotor", 6}, {nullptr, 0}};

const Infra::NameValue g_moduleActionTable[] = {
    {"DriverSmoking", 1}, {"DriverCalling", 2}, {nullptr, 0}};

const Infra::NameValue g_moduleSizeFilterTable[] = {
    {"ByLength", 0}, {"ByArea", 1}, {"ByWidthHeight", 0}, {nullptr, 0}};

namespace {
enum { objectTypeVehicle = 2, attributeCategory = 1u << 0, attributeAction = 1u << 5 };
}

IIntelliModule::IIntelliModule()
    : m_coordinateMode(0), m_sizeFilter{0, 0, 0, 0, 0}, m_objectType(objectTypeVehicle),
      m_attributeMask(0), m_categoryMask(0), m_sensitivity(0), m_plateAnalyseMode(0),
      m_lineByte1(0), m_lineByte2(0), m_plateDiffZeroOrD(false), m_actionMask(0),
      m_maxTrackZoom(0.0f), m_speedSource(0), m_fisheye{0, 0, 0, 0, 0}, m_fisheyeIntelliMode(0),
      m_objectFeature(0), m_yellowLineSensitivity(0), m_scene(nullptr), m_channel(0) {}

IIntelliModule::~IIntelliModule() {}

void IIntelliModule::resetCoordinateMode() { m_coordinateMode = 0; }

bool IIntelliModule::check() { return true; }

int IIntelliModule::getValue(const Infra::NameValue* table, const char* name) {
    int i = Infra::getIndex(table, name);
    if (i < 0) {
        APP_ERROR("apperror get value error, %d\n", -1);
        return -1;
    }
    return table[i].value;
}

void IIntelliModule::setConfig(const Json::Value& config) {
    m_config = config;
    parselModuleConfig(m_config);
}

bool IIntelliModule::reloadDetectRegion(std::vector<AlgPoint>& points, const Json::Value& region) {
    for (const Json::Value& p : region) {
        if (!p.isArray() || p.size() != 2 || !p[0].isNumeric() || !p[1].isNumeric()) continue;
        points.push_back(AlgPoint{jsonInt(p[0]) / 8, jsonInt(p[1]) / 8});
    }
    return true;
}

bool IIntelliModule::reloadobjectType(const Json::Value& type) {
    std::string name = jsonText(type);
    int value = getValue(sg_cfgObjectType, name.c_str());
    if (value < 0) {
        APP_ERROR("apperror IntelliModuleConfig::reloadobjectType, unknown "
                  "VideoAnalyseObjectType:%s\n",
                  name.c_str());
        return false;
    }
    m_objectType = static_cast<uint32_t>(value);
    return true;
}

bool IIntelliModule::reloadAttributes(const Json::Value& names) {
    m_attributeMask = 0;
    for (const Json::Value& n : names) {
        std::string name = jsonText(n);
        int value = getValue(g_moduleAttributeTable, name.c_str());
        if (value < 0) {
            APP_ERROR("apperror IntelliModuleConfig::reloadAttributes, unknown "
                      "VideoAnalyseObjectAttribute:%s\n",
                      name.c_str());
            return false;
        }
        m_attributeMask |= static_cast<uint32_t>(value);
    }
    return true;
}

bool IIntelliModule::reloadCategory(const Json::Value& names) {
    if (m_objectType != objectTypeVehicle || (m_attributeMask & attributeCategory) == 0)
        return true;
    m_categoryMask = 0;
    for (const Json::Value& n : names) {
        std::string name = jsonText(n);
        int value = getValue(g_moduleCategoryTable, name.c_str());
        if (value < 0) {
            APP_ERROR("apperror IntelliModuleConfig::reloadCategory get category failed. %s\n",
                      name.c_str());
            return false;
        }
        m_categoryMask |= 1u << (static_cast<unsigned>(value) % 32);
        APP_DEBUG("appdebug3 category: %d, m_categoryMsk: %d\n", value,
                  static_cast<int>(m_categoryMask));
    }
    APP_DEBUG("appdebug3 IntelliModuleConfig::reloadCategory m_categoryMsk:%d\n",
              static_cast<int>(m_categoryMask));
    return true;
}

bool IIntelliModule::reloadAction(const Json::Value& names) {
    m_actionMask = 0;
    if (m_objectType != objectTypeVehicle || (m_attributeMask & attributeAction) == 0)
        return true;
    for (const Json::Value& n : names) {
        std::string name = jsonText(n);
        int value = getValue(g_moduleActionTable, name.c_str());
        if (value < 0) {
            APP_WARN("appwarn get action failed. %d\n", value);
            return false;
        }
        m_actionMask |= static_cast<uint32_t>(value);
        APP_DEBUG("appdebug3 action:%d\n", value);
    }
    return true;
}

bool IIntelliModule::reloadSizeFilter(const Json::Value& filter) {
    std::string type = jsonText(jsonMember(filter, "Type"));
    int value = getValue(g_moduleSizeFilterTable, type.c_str());
    if (value < 0) {
        APP_ERROR("apperror IntelliModuleConfig::reloadSizeFilter, unknown "
                  "VideoAnalyseSizeFilterType:%s\n",
                  type.c_str());
        return false;
    }
    m_sizeFilter.type = value;
    const Json::Value& maxSize = jsonMember(filter, "MaxSize");
    const Json::Value& minSize = jsonMember(filter, "MinSize");
    m_sizeFilter.maxWidth = jsonInt(jsonElement(maxSize, 0));
    m_sizeFilter.maxHeight = jsonInt(jsonElement(maxSize, 1));
    m_sizeFilter.minWidth = jsonInt(jsonElement(minSize, 0));
    m_sizeFilter.minHeight = jsonInt(jsonElement(minSize, 1));
    return true;
}

bool IIntelliModule::parselModuleConfig(const Json::Value& config) {
    resetCoordinateMode();
    const Json::Value& objectType = jsonMember(config, "ObjectType");
    if (objectType.isString()) reloadobjectType(objectType);
    const Json::Value& attributes = jsonMember(config, "Attributes");
    if (attributes.isArray()) reloadAttributes(attributes);
    const Json::Value& category = jsonMember(config, "Category");
    if (category.isArray()) reloadCategory(category);
    const Json::Value& action = jsonMember(config, "Action");
    if (action.isArray()) reloadAction(action);
    const Json::Value& sensitivity = jsonMember(config, "Sensitivity");
    if (sensitivity.isIntegral()) m_sensitivity = static_cast<uint8_t>(jsonInt64(sensitivity));
    const Json::Value& plateMode = jsonMember(config, "PlateAnalyseMode");
    if (plateMode.isIntegral()) m_plateAnalyseMode = static_cast<uint8_t>(jsonInt64(plateMode));
    const Json::Value& plateDiff = jsonMember(config, "PlateDiffZeroOrD");
    if (plateDiff.isBool()) m_plateDiffZeroOrD = plateDiff.asBool();
    const Json::Value& region = jsonMember(config, "DetectRegion");
    if (region.isArray()) {
        m_detectRegion.clear();
        reloadDetectRegion(m_detectRegion, region);
    }
    const Json::Value& sizeFilter = jsonMember(config, "SizeFilter");
    if (sizeFilter.isObject()) reloadSizeFilter(sizeFilter);
    const Json::Value& zoom = jsonMember(config, "MaxTrackZoom");
    if (zoom.isDouble()) m_maxTrackZoom = static_cast<float>(zoom.asDouble());
    const Json::Value& yellow = jsonMember(jsonMember(config, "YellowLineDetect"), "Sensitivity");
    if (yellow.isInt()) m_yellowLineSensitivity = static_cast<uint8_t>(yellow.asInt());
    const Json::Value& fisheye = jsonMember(config, "FisheyeDetectRegion");
    if (fisheye.isObject()) {
        m_fisheye.x = jsonInt(jsonMember(fisheye, "X"));
        m_fisheye.y = jsonInt(jsonMember(fisheye, "Y"));
        m_fisheye.hAngle = jsonInt(jsonMember(fisheye, "HAngle"));
        m_fisheye.vAngle = jsonInt(jsonMember(fisheye, "VAngle"));
        m_fisheye.mount = jsonUInt(jsonMember(fisheye, "IntelliPlaceHolder"));
        if (jsonHas(fisheye, "FisheyeIntelliMode")) {
            std::string mode = jsonText(jsonMember(fisheye, "FisheyeIntelliMode"));
            if (mode == "Original") {
                m_fisheyeIntelliMode = 0;
            } else if (mode == "Calibrate") {
                m_fisheyeIntelliMode = 1;
            } else {
                APP_ERROR("apperror unknow FisheyeIntelliMode mode, value == %s\n", mode.c_str());
                return false;
            }
            APP_DEBUG("appdebug3 cfgFisheye[\"FisheyeIntelliMode\"] == %s, "
                      "m_fisheyeIntelliMode == %d\n ",
                      mode.c_str(), static_cast<int>(m_fisheyeIntelliMode));
        }
    } else {
        APP_DEBUG("appdebug3 json has no member \"FisheyeDetectRegion\"  \n");
    }
    const Json::Value& dedup = jsonMember(
        jsonMember(jsonMember(config, "ObjectDetectLinkLocation"), "LocateDirection"),
        "RemoveDuplication");
    if (dedup.isBool()) {
        m_objectFeature = dedup.asBool() ? 1 : 0;
        APP_DEBUG("appdebug3 m_objectFeature:%d\n", static_cast<int>(m_objectFeature));
    }
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
