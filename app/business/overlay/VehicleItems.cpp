// The vehicle attribute items: colour and its depth, plate number, colour and type, vehicle type
// and size class, make (sign and series), measured size and length.
#include <string>

#include "app/analyser/FrameworkLog.h"
#include "app/business/overlay/CarIndexInfoDataBase.h"
#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDCatalogue.h"
#include "app/business/overlay/OSDLayoutItem.h"
#include "app/business/overlay/OSDText.h"
#include "app/business/overlay/TrafficDefinitions.h"
#include "app/business/overlay/VehicleNames.h"
#include "app/config/JsonAccess.h"
#include "app/config/ValueTables.h"
#include "shared/base/TextConvert.h"

namespace Zorvan {
namespace Intelli {

using namespace OSDText;

namespace {

const Json::Value& vehicleOf(const Json::Value& data) {
    return jsonMember(data, "Vehicle");
}

bool triggeredByUnknown(const Json::Value& data) {
    const Json::Value& trigger = jsonMember(data, "TriggerType");
    return present(trigger) && jsonInt(trigger) == 1;
}

// The current "Language" when it is a text.
bool languageText(const Component::TComPtr<AppIntelli::IExtConfigMgr>& manager,
                  std::string& language) {
    const Json::Value value = currentConfig(manager, "Language");
    if (!value.isString()) return false;
    language = value.asString();
    return true;
}

class CCarColor : public COSDLayoutItem {
public:
    using COSDLayoutItem::COSDLayoutItem;

protected:
    static void addColor(std::string& text, const Json::Value& color, bool carListOnly) {
        const int code = RGB2Color(color);
        const bool selected = carListOnly ? appendListField("&traffic_title.car_color", code, text)
                                          : appendColorName(code, text);
        if (!selected) APP_WARN("appwarn CCarColor parseArrayString Color: %d failed!\n", code);
    }
    std::string traffic(const Json::Value& data, const Json::Value&) override {
        int kind = vehicleClassMotor;
        const Json::Value& category = jsonMember(vehicleOf(data), "Category");
        if (category.isString()) {
            kind = getVehicleCategoryClass(category.asString());
            if (kind == vehicleClassNone) return std::string();
        }
        const Json::Value* color = nullptr;
        if (kind == vehicleClassMotor)
            color = &jsonMember(vehicleOf(data), "MainColor");
        else if (kind == vehicleClassNonMotor)
            color = &jsonMember(jsonMember(data, "NonMotorFeature"), "MainColor");
        std::string value;
        if (color != nullptr && present(*color)) addColor(value, *color, false);
        if (value.empty() || triggeredByUnknown(data)) value = unknownWord();
        return value;
    }
    std::string objectDetect(const Json::Value& data, const Json::Value&) override {
        std::string text = tr("&itc.CarColor") + ":";
        const Json::Value& nonMotor = jsonMember(data, "NonMotor");
        const Json::Value* color = nullptr;
        if (nonMotor.isArray()) {
            color = &jsonMember(jsonElement(nonMotor, 0), "MainColor");
            APP_DEBUG("appdebug3 data has NonMotor color: %s\n", jsonStyled(*color).c_str());
        } else if (present(jsonMember(vehicleOf(data), "MainColor"))) {
            color = &jsonMember(vehicleOf(data), "MainColor");
            APP_DEBUG("appdebug3 data has no NonMotor cfgMainColor: %s\n",
                      jsonStyled(*color).c_str());
        } else {
            text += unknownWord();
        }
        if (color != nullptr && present(*color)) addColor(text, *color, true);
        return text;
    }
};

class CCarDeepColor : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const Json::Value& color = jsonMember(vehicleOf(data), "MainColor");
        if (!present(color)) {
            text += unknownWord();
            return;
        }
        const int code = RGB2Color(color);
        const bool light = code == 0 || code == 3 || code == 4 || code == 7 || code == 12;
        text += tr(light ? "&traffic_title.lightColor" : "&traffic_title.deepColor");
    }
};

std::string plateNumber(const Json::Value& data) {
    std::string plate;
    const Json::Value& object = jsonMember(data, "Object");
    if (present(object))
        plate = jsonText(jsonMember(object, "Text"));
    else if (jsonHas(data, "NonMotorFeature"))
        plate = tr("&trafficNonMotor");
    return plate.empty() ? tr("&Unknown") : plate;
}

class CPlateNumber : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const uint32_t flag = getChannelFlag();
        if (flag == osdLayoutTraffic) {
            text += plateNumber(data);
        } else if (flag == osdLayoutObjectDetect) {
            if (isClass(data, {"ObjectDetect", "Gate", "ParkingSpace", "Traffic"})) {
                if (isClass(data, {"ParkingSpace"})) text += " ";
                text += tr("&itc.PlateNo") + ":";
            }
            text += plateNumber(data);
        }
    }
};

class CPlateColor : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const uint32_t flag = getChannelFlag();
        if (flag != osdLayoutTraffic && flag != osdLayoutObjectDetect) return;
        const std::string label =
            flag == osdLayoutObjectDetect ? tr("&itc.LicenseColor") + ":" : std::string();
        const Json::Value& plate = jsonMember(data, "Object");
        if (!present(plate) || !present(jsonMember(plate, "MainColor")) ||
            jsonText(jsonMember(plate, "Text")).empty()) {
            text += label + tr("&Unknown");
            return;
        }
        const std::string type = jsonText(jsonMember(plate, "Category"));
        int code = 0;
        if (type == "PureNewEnergyMicroCar" || type == "MixedNewEnergyMicroCar")
            code = 28;
        else if (type == "PureNewEnergyLargeCar" || type == "MixedNewEnergyLargeCar")
            code = 29;
        else
            code = RGB2Color(jsonMember(plate, "MainColor"));
        if (isClass(data, {"ParkingSpace"})) text += " ";
        std::string name;
        if (!appendColorName(code, name)) return;
        text += label + (triggeredByUnknown(data) ? unknownWord() : name);
    }
};

class CPlateType : public COSDBase {
public:
    explicit CPlateType(int channel) : COSDBase(channel), m_configMgr(configManager()) {}
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const Json::Value& category = jsonMember(jsonMember(data, "Object"), "Category");
        if (!present(category)) return;
        const std::string type = jsonText(category);
        std::string language;
        if (!languageText(m_configMgr, language)) {
            text += tr("&Unknown");
            return;
        }
        std::string name;
        const int row = getIndex(sg_cfgPlateCategory, type.c_str());
        if (language == "SimpChinese") {
            if (row >= 0) name = chinesePlateTypeName(sg_cfgPlateCategory[row].value);
        } else if (row >= 0) {
            name = type;
        }
        text += name.empty() ? tr("&Unknown") : name;
    }

private:
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
};

class CVehicleType : public COSDLayoutItem {
public:
    explicit CVehicleType(int channel) : COSDLayoutItem(channel), m_configMgr(configManager()) {}

protected:
    std::string traffic(const Json::Value& data, const Json::Value&) override {
        const Json::Value& category = jsonMember(vehicleOf(data), "Category");
        std::string name;
        if (present(category)) {
            const std::string categoryText = jsonText(category);
            const int row = getIndex(sg_cfgVideoAnalyseVehicleType, categoryText.c_str());
            std::string language;
            if (!languageText(m_configMgr, language)) APP_WARN("appwarn getExtConfig failed\n");
            if (row >= 0 && language == "SimpChinese")
                name = chineseVehicleTypeName(sg_cfgVideoAnalyseVehicleType[row].value);
            else
                name = categoryText;
        } else if (jsonHas(data, "NonMotorFeature")) {
            name = tr("&trafficNonMotor");
        }
        return name.empty() ? tr("&Unknown") : name;
    }
    std::string objectDetect(const Json::Value& data, const Json::Value&) override {
        const std::string label = tr("&itc.CarType");
        if (label == "&itc.CarType")
            APP_WARN("appwarn CVehicleType::GetParsedString itc.CarType failed\n");
        std::string text = label + ":";
        const Json::Value& nonMotor = jsonMember(data, "NonMotor");
        const Json::Value& category = jsonMember(vehicleOf(data), "Category");
        if (nonMotor.isArray()) {
            static const char* const names[][2] = {
                {"Tricycle", "&Tricycle"},
                {"Motorcycle", "&Motorcycle"},
                {"Bicycle", "&ivs.Bicycle"},
                {"VanTricycle", "&ivs.VanTricycle"},
                {"MannedConvertibleTricycle", "&ivs.MannedConvertibleTricycle"},
                {"NoMannedConvertibleTricycle", "&ivs.NoMannedConvertibleTricycle"},
            };
            const Json::Value& kind = jsonMember(jsonElement(nonMotor, 0), "Category");
            const char* key = nullptr;
            if (kind.isString())
                for (const auto& row : names)
                    if (kind.asString() == row[0]) key = row[1];
            if (key == nullptr) {
                if (kind.isString())
                    APP_WARN("appwarn Invalid NonMotor category:%s.\n", kind.asCString());
                key = "&Unknown";
            }
            text += tr(key);
        } else if (category.isString()) {
            const int row = getIndex(sg_cfgVideoAnalyseVehicleType, category.asCString());
            const int value = row >= 0 ? sg_cfgVideoAnalyseVehicleType[row].value : 0;
            if (!appendListField("&traffic_title.vehicle_type", value, text))
                APP_WARN("appwarn CVehicleType::getOSDString parse typeValue: %d failed\n", value);
        } else {
            text += unknownWord();
        }
        return text;
    }

private:
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
};

// Size class names: the first row of a value names it.
const Infra::NameValue kSizeClassNames[] = {
    {"Unknown", 0},    {"Oversize", 1},   {"Light-duty", 2},  {"Light-duty", 3},  {"Light-duty", 4},
    {"Light-duty", 5}, {"Light-duty", 6}, {"Light-duty", 21}, {"Light-duty", 22}, {"Oversize", 23},
    {"Oversize", 24},  {"Unknown", 29},   {nullptr, 0},
};

class CVehicleSize : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const int row = getIndex(kSizeClassNames, getVehicleSizeClass(data));
        const std::string key =
            std::string("&") + (row >= 0 ? kSizeClassNames[row].name : "Light-duty");
        text += tr(key.c_str());
    }
};

// The make of data."Vehicle" from the car index table.
bool makeOf(const Json::Value& data, CarIndexInfo& info) {
    const Json::Value& vehicle = vehicleOf(data);
    const Json::Value& logo = jsonMember(vehicle, "CarLogoIndex");
    const Json::Value& subBrand = jsonMember(vehicle, "SubBrand");
    const Json::Value& year = jsonMember(vehicle, "BrandYear");
    if (!present(logo) || !present(subBrand) || !present(year)) return false;
    CarIndexKey key;
    key.logoIndex = jsonUInt(logo);
    key.subBrand = jsonUInt(subBrand);
    key.brandYear = jsonUInt(year);
    return CCarIndexInfoDataBase::instance()->getCarIndexInfo(key, info);
}

class CVehicleSign : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const uint32_t flag = getChannelFlag();
        if (flag == osdLayoutTraffic) {
            CarIndexInfo info;
            text += makeOf(data, info) && !info.logoName.empty() ? info.logoName : tr("&Unknown");
        } else if (flag == osdLayoutObjectDetect) {
            objectDetect(text, data);
        }
    }

private:
    static void objectDetect(std::string& text, const Json::Value& data) {
        const std::string sign = jsonText(jsonMember(vehicleOf(data), "Text"));
        std::string name;
        if (!sign.empty()) {
            const int row = getIndex(sg_cfgCarLogo, sign.c_str());
            if (row < 0) {
                APP_WARN(
                    "appwarn CVehicleSign::getOSDString Zorvan::Auxs::getIndex failed, data "
                    ": %s not in signTable\n",
                    sign.c_str());
                return;
            }
            if (!appendListField("&traffic_title.plate_sign", sg_cfgCarLogo[row].value, name)) {
                APP_WARN(
                    "appwarn CVehicleSign::getOSDString parseArrayString %d in %s "
                    "parsedCStringArray failed\n",
                    sg_cfgCarLogo[row].value, sign.c_str());
                return;
            }
        } else {
            name = trOr("&w_others", "&traffic_title.unknown");
        }
        text += trOr("&traffic_title.vehicle_sign", "&ivs_traffic.vehicle_sign") + ":" + name;
    }
};

class CVehicleSeries : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const uint32_t flag = getChannelFlag();
        CarIndexInfo info;
        if (flag == osdLayoutTraffic) {
            text += makeOf(data, info) && !info.brandYearName.empty() ? info.brandYearName
                                                                      : tr("&Unknown");
        } else if (flag == osdLayoutObjectDetect) {
            const std::string series = makeOf(data, info) ? info.brandYearName : tr("&Unknown");
            std::string language;
            if (languageText(configManager(), language) && language == "SimpChinese")
                text += tr("&itc.CarSeries") + ":" + series;
        }
    }
};

class CVehicleLWH : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const Json::Value& vehicle = vehicleOf(data);
        if (!present(vehicle)) return;
        const Json::Value& size = jsonMember(vehicle, "ObjectSize");
        const unsigned length = jsonUInt(jsonMember(size, "Length"));
        const unsigned width = jsonUInt(jsonMember(size, "Width"));
        const unsigned height = jsonUInt(jsonMember(size, "Height"));
        if (length > 0 && width > 0 && height > 0) {
            std::string value = format("%u cm x %u cm x %u cm", length, width, height);
            cutUtf8(value, 99);
            text += value;
        } else {
            text += tr("&Unknow") + " ";
        }
    }
};

class CCarLength : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        if (getChannelFlag() != osdLayoutTraffic) return;
        const Json::Value& vehicle = vehicleOf(data);
        const Json::Value& mode = jsonMember(vehicle, "carLenMode");
        const Json::Value& length = jsonMember(vehicle, "carLength");
        if (!mode.isInt() || !length.isInt()) return;
        // The sign goes in front once: a signed remainder would print -45 as "-4.-5 m".
        const int64_t l = length.asInt();
        const uint64_t a = static_cast<uint64_t>(l < 0 ? -l : l);
        const std::string metres =
            format("%s%llu.%llu m", l < 0 ? "-" : "", static_cast<unsigned long long>(a / 10),
                   static_cast<unsigned long long>(a % 10));
        switch (mode.asInt()) {
            case 1:
                text += "< " + metres;
                break;
            case 2:
                text += "> " + metres;
                break;
            case 3:
                text += metres;
                break;
            default:
                text += tr("&traffic_title.no_car_length");
                break;
        }
    }
};

}  // namespace

void addVehicleItems(int channel, OSDItemMap& items) {
    addOSDItem<CPlateNumber>(items, 2, channel);
    addOSDItem<CCarLength>(items, 3, channel);
    addOSDItem<CCarColor>(items, 11, channel);
    addOSDItem<CPlateType>(items, 12, channel);
    addOSDItem<CPlateColor>(items, 13, channel);
    addOSDItem<CVehicleSize>(items, 19, channel);
    addOSDItem<CCarDeepColor>(items, 21, channel);
    addOSDItem<CVehicleSign>(items, 32, channel);
    addOSDItem<CVehicleType>(items, 44, channel);
    addOSDItem<CVehicleSeries>(items, 57, channel);
    addOSDItem<CVehicleLWH>(items, 112, channel);
}

}  // namespace Intelli
}  // namespace Zorvan
