// The scene items: the event type, the preset, the parking space and its state, the region and
// the parking time. They read the same event document whatever the layout flag.
#include <string>

#include "app/analyser/FrameworkLog.h"
#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDCatalogue.h"
#include "app/business/overlay/OSDText.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

using namespace OSDText;

namespace {

// Finds the display name of the event's code in the violation table. CViolationType does the same
// lookup, but replaces the code for pre-alarm pictures, which this class does not.
class CEventType : public COSDBase {
public:
    explicit CEventType(int channel) : COSDBase(channel), m_configMgr(configManager()) {}
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        Json::Value selector;
        // The table is selected by channel as well as by code, so one code can have different
        // names on different channels.
        selector["Channel"] = static_cast<unsigned>(m_channel);
        selector["Code"] = jsonText(jsonMember(data, "Code"));
        Json::Value result;
        // A failed lookup leaves the text unchanged, with no label or placeholder.
        if (!AppIntelli::getSplitConfig(m_configMgr, "TrafficViolationCode", selector, result))
            return;
        const std::string showName = jsonText(jsonMember(result, "ShowName"));
        APP_DEBUG("CEventType::getOSDString showName:%s\n", showName.c_str());
        text += showName;
    }

private:
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
};

class CPresetID : public COSDBase {
public:
    explicit CPresetID(int channel) : COSDBase(channel), m_configMgr(configManager()) {}
    void getOSDString(std::string& text, const Json::Value& data,
                      const Json::Value& extraData) override {
        // All three members must match. The test comes before "Index" and the preset are read, so
        // such an event gets its label even when both are missing.
        if (jsonText(jsonMember(data, "Class")) == "Traffic" &&
            jsonText(jsonMember(data, "Code")) == "TrafficJunction" &&
            jsonText(jsonMember(data, "ClassAlias")) == "Gate") {
            text += tr("&com.Place") + ":";
            return;
        }
        if (!jsonHas(extraData, "Index")) return;
        int64_t preset = 0;
        // Presence decides here, not the value: a PtzID of 0 is used as it is, and PtzPresetId is
        // not asked. With neither member nothing is written, whereas CAddress goes on with preset
        // 0.
        if (jsonHas(data, "PtzID"))
            preset = jsonInt64(jsonMember(data, "PtzID"));
        else if (jsonHas(extraData, "PtzPresetId"))
            preset = jsonInt64(jsonMember(extraData, "PtzPresetId"));
        else
            return;
        text += presetName(m_configMgr, jsonInt(jsonMember(extraData, "Index"), -1), preset);
    }

private:
    Component::TComPtr<AppIntelli::IExtConfigMgr> m_configMgr;
};

class CCarposName : public COSDBase {
public:
    using COSDBase::COSDBase;
    // The label and the colon are written whatever "Name" holds.
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        text += tr("&ivs.CarposName") + ":" + jsonText(jsonMember(data, "Name"));
    }
};

class CComState : public COSDBase {
public:
    using COSDBase::COSDBase;
    // The label comes first and a space last for every event. A state that is none of the three
    // below puts no word between them.
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        text += tr("&com.State") + ":";
        const std::string state = jsonText(jsonMember(data, "ComState"));
        if (state == "TrafficParkingSpaceParking") {
            text += tr("&com.Enter");
        } else if (state == "TrafficParkingSpaceNoParking") {
            text += tr("&com.Leave");
        } else if (state == "ParkingDetection") {
            // This state does not tell by itself whether the space is taken, so the detected
            // object decides. Anything but "Vehicle", a missing object included, gives the text
            // for no motor vehicle.
            const bool vehicle =
                jsonText(jsonMember(jsonMember(data, "Object"), "ObjectType")) == "Vehicle";
            text += tr(vehicle ? "&com.Enter" : "&ivs.NoMotorVehicle");
        }
        text += " ";
    }
};

// Holds number 182 in the item map and adds no text.
class CCustomFlowDirection : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string&, const Json::Value&, const Json::Value&) override {}
};

// The country is shown as the event gives it, without a translation.
class CRegion : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        text += jsonText(jsonMember(jsonMember(data, "CommInfo"), "Country"));
    }
};

class CParkingTime : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const Json::Value& parking = jsonMember(data, "ParkingTime");
        // The warning does not end the method, so the units are still written for an event without
        // the member.
        if (!jsonHas(data, "ParkingTime")) APP_WARN("There is no member \"ParkingTime\"\n");
        const int64_t value = jsonInt64(parking);
        // Negative values are set to 0 before the conversion, because -1 as an unsigned 64-bit
        // number would show as an enormous parking time.
        const unsigned long long seconds = value > 0 ? static_cast<unsigned long long>(value) : 0;
        // Hours are not carried into days, and no part is padded. 93784 seconds give 26 hours,
        // then 93784 % 3600 = 184 and 184 / 60 = 3 minutes, then 4 seconds.
        text += format("%llu", seconds / 3600) + tr("&com.Hour") +
                format("%llu", seconds % 3600 / 60) + tr("&com.Minute") +
                format("%llu", seconds % 60) + tr("&com.Second");
    }
};

}  // namespace

// The numbers differ from those in addPlaceItems() and addTrafficEventItems(). A class moved to
// another number would put its text in the place of another item.
void addSceneItems(int channel, OSDItemMap& items) {
    addOSDItem<CRegion>(items, 78, channel);
    addOSDItem<CComState>(items, 80, channel);
    addOSDItem<CPresetID>(items, 86, channel);
    addOSDItem<CCarposName>(items, 160, channel);
    addOSDItem<CParkingTime>(items, 171, channel);
    addOSDItem<CEventType>(items, 174, channel);
    addOSDItem<CCustomFlowDirection>(items, 182, channel);
}

}  // namespace Intelli
}  // namespace Zorvan
