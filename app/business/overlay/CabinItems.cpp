// The cabin and equipment items: seat belts, sun visors, phoning and smoking per seat, the
// attachments on the windscreen, tissue and perfume boxes and the inspection stickers. The seat
// items keep translated seat names and state texts, rebuilt when the language changes.
#include <map>
#include <string>

#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDCatalogue.h"
#include "app/business/overlay/OSDText.h"
#include "app/config/JsonAccess.h"

namespace Zorvan {
namespace Intelli {

using namespace OSDText;

namespace {

typedef std::map<std::string, std::string> TextMap;

// The text of key; empty for a key the map lacks.
std::string textOf(const TextMap& map, const std::string& key) {
    auto found = map.find(key);
    return found != map.end() ? found->second : std::string();
}

std::string haveText() {
    return trOr("&traffic_title.Have", "&Glasses_Y");
}
std::string noneText() {
    return trOr("&traffic_title.None", "&Glasses_N");
}

std::string mainSeatName() {
    return trOr("&trafficOSDMainSeat", "&ivs.MainSeat");
}
std::string subSeatName() {
    return trOr("&trafficOSDSlaveSeat", "&ivs.CoSeat");
}

const Json::Value& vehicleOf(const Json::Value& data) {
    return jsonMember(data, "Vehicle");
}

// "seat(label state)".
std::string seatText(const TextMap& seats, const std::string& seat, const std::string& label,
                     const std::string& state) {
    return textOf(seats, seat) + "(" + label + state + ")";
}

class CSafeBeltState : public COSDBase {
public:
    explicit CSafeBeltState(int channel) : COSDBase(channel), m_seatSelect(0) { reloadLanguage(); }
    void setOsdConfig(const Json::Value& section) override {
        m_seatSelect = jsonUInt(jsonMember(section, "MainSlaveSafeBeltIdentify"));
    }
    void reloadLanguage() override {
        m_seatNames = {{"MainSeat", mainSeatName()}, {"SubSeat", subSeatName()}};
        m_stateNames = {
            {"unknow", trOr("&traffic_title.safeBeltInvalid", "&traffic_title.unknown")},
            {"WithSafeBelt", trOr("&traffic_title.safeBeltYes", "&com.Yes")},
            {"WithoutSafeBelt", trOr("&traffic_title.safeBeltNo", "&com.No")},
        };
    }
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const std::string label = isClass(data, {"ObjectDetect", "Gate", "ObjectArming", "Traffic"})
                                      ? tr("&ivs.SafetyBelt") + ":"
                                      : std::string();
        bool first = true;
        for (const char* seat : {"MainSeat", "SubSeat"}) {
            const Json::Value& belt = jsonMember(jsonMember(vehicleOf(data), seat), "SafeBelt");
            const std::string state = belt.isString() ? textOf(m_stateNames, belt.asString())
                                                      : textOf(m_stateNames, "WithSafeBelt");
            const bool sub = std::string(seat) == "SubSeat";
            const bool shown = m_seatSelect == 1 ? sub : m_seatSelect == 2 ? true : !sub;
            if (shown) text += seatText(m_seatNames, seat, label, state);
            if (first) text += " ";
            first = false;
        }
    }

private:
    TextMap m_seatNames;
    TextMap m_stateNames;
    uint32_t m_seatSelect;
};

class CSunShadeState : public COSDBase {
public:
    explicit CSunShadeState(int channel) : COSDBase(channel) { reloadLanguage(); }
    void reloadLanguage() override {
        m_seatNames = {{"MainSeat", mainSeatName()}, {"SlaveSeat", subSeatName()}};
        m_stateNames = {
            {"unknow", trOr("&traffic_title.unknown", "&Unknown")},
            {"WithSunShade", trOr("&traffic_title.WithSunShade", "&Glasses_Y")},
            {"WithoutSunShade", trOr("&traffic_title.WithoutSunShade", "&Glasses_N")},
        };
    }
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const std::string label =
            isClass(data, {"ObjectDetect", "Gate"}) ? tr("&ivs.SunLouver") + ":" : std::string();
        bool first = true;
        for (const char* seat : {"MainSeat", "SlaveSeat"}) {
            const Json::Value& shade = jsonMember(jsonMember(vehicleOf(data), seat), "SunShade");
            const std::string state = shade.isString() ? textOf(m_stateNames, shade.asString())
                                                       : textOf(m_stateNames, "WithoutSunShade");
            text += seatText(m_seatNames, seat, label, state);
            if (first) text += " ";
            first = false;
        }
    }

private:
    TextMap m_seatNames;
    TextMap m_stateNames;
};

// The driver's seat of "CommInfo"."Seat": the first status text that contains the word.
class CDriverStatusState : public COSDBase {
public:
    CDriverStatusState(int channel, const char* word, const char* labelKey, bool armingLabel)
        : COSDBase(channel), m_word(word), m_labelKey(labelKey), m_armingLabel(armingLabel) {}
    void reloadLanguage() override {
        const std::string word = m_word;
        const std::string yes = trOr("&traffic_title.Yes", "&com.Yes");
        const std::string no = trOr("&traffic_title.No", "&com.No");
        m_seatNames = {{"Main", mainSeatName()}, {"Sub", subSeatName()}};
        m_stateNames = {
            {word + "Unknown", tr("&traffic_title.unknown")},
            {word, yes},
            {"Not" + word, no},
            {"Do" + word, yes},
            {"Donot" + word, no},
        };
    }
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        std::string key = std::string(m_word) + "Unknown";
        const Json::Value& seats = jsonMember(jsonMember(data, "CommInfo"), "Seat");
        bool found = false;
        if (seats.isArray()) {
            for (const Json::Value& seat : seats) {
                if (jsonText(jsonMember(seat, "Type")) != "Main") continue;
                const Json::Value& status = jsonMember(seat, "Status");
                if (status.isArray()) {
                    for (const Json::Value& state : status) {
                        if (state.isString() &&
                            state.asString().find(m_word) != std::string::npos) {
                            key = state.asString();
                            found = true;
                            break;
                        }
                    }
                }
                if (found) break;
            }
        }
        const bool labelled =
            m_armingLabel ? isClass(data, {"ObjectDetect", "Gate", "ObjectArming", "Traffic"})
                          : isClass(data, {"ObjectDetect", "Gate", "Traffic"});
        const std::string label = labelled ? tr(m_labelKey) + ":" : std::string();
        text += seatText(m_seatNames, "Main", label, textOf(m_stateNames, key));
    }

private:
    const char* m_word;
    const char* m_labelKey;
    bool m_armingLabel;
    TextMap m_seatNames;
    TextMap m_stateNames;
};

class CDriverCallState : public CDriverStatusState {
public:
    explicit CDriverCallState(int channel)
        : CDriverStatusState(channel, "Calling", "&ivs_osd.TitleBit60", true) {
        reloadLanguage();
    }
};

class CDriverSmokeState : public CDriverStatusState {
public:
    explicit CDriverSmokeState(int channel)
        : CDriverStatusState(channel, "Smoking", "&ivs_osd.TitleBit59", false) {
        reloadLanguage();
    }
};

class CDriverCallType : public COSDBase {
public:
    explicit CDriverCallType(int channel) : COSDBase(channel) { reloadLanguage(); }
    void reloadLanguage() override {
        m_seatNames = {{"Main", mainSeatName()}, {"Sub", subSeatName()}};
        m_stateNames = {
            {"Unknown", tr("&com.Unknow")},
            {"CallByEar", tr("&itc.CallEar")},
            {"CallHandHold", tr("&itc.CallHand")},
        };
    }
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        std::string key = "Unknown";
        const Json::Value& seats = jsonMember(jsonMember(data, "CommInfo"), "Seat");
        if (seats.isArray())
            for (const Json::Value& seat : seats)
                if (jsonText(jsonMember(seat, "Type")) == "Main")
                    key = jsonText(jsonMember(seat, "CallingType"));
        text += seatText(m_seatNames, "Main", std::string(), textOf(m_stateNames, key));
    }

private:
    TextMap m_seatNames;
    TextMap m_stateNames;
};

class CAttachment : public COSDBase {
public:
    explicit CAttachment(int channel) : COSDBase(channel) { reloadLanguage(); }
    void reloadLanguage() override {
        m_itemNames = {
            {"TissueBox", tr("&ivs.TissueBox")},
            {"PerfumeBox", tr("&ivs.PerfumeBox")},
            {"Pendant", tr("&ivs.Pendant")},
        };
    }
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        const uint32_t flag = getChannelFlag();
        if (flag == osdLayoutTraffic) {
            text += jsonHas(jsonMember(vehicleOf(data), "Attachment"), "BoundingBox") ? haveText()
                                                                                      : noneText();
        } else if (flag == osdLayoutObjectDetect) {
            text += tr("&ivs.CarItems") + ":";
            const Json::Value& items = jsonMember(jsonMember(data, "CommInfo"), "Attachment");
            if (items.isArray() && !items.empty()) {
                text += " ";
                for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
                    if (i > 0) text += ", ";
                    auto name = m_itemNames.find(jsonText(jsonMember(items[i], "Type")));
                    text += name != m_itemNames.end() ? name->second : unknownWord();
                }
            } else {
                text += tr("&None");
            }
        }
    }

private:
    TextMap m_itemNames;
};

// Whether data."Vehicle".(member) was found: Have or None, whatever the layout.
class CVehicleThing : public COSDBase {
public:
    CVehicleThing(int channel, const char* member) : COSDBase(channel), m_member(member) {}
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        text +=
            jsonHas(jsonMember(vehicleOf(data), m_member), "BoundingBox") ? haveText() : noneText();
    }

private:
    const char* m_member;
};

class CPaperbox : public CVehicleThing {
public:
    explicit CPaperbox(int channel) : CVehicleThing(channel, "Paperbox") {}
};

class CPerfumebox : public CVehicleThing {
public:
    explicit CPerfumebox(int channel) : CVehicleThing(channel, "Perfumebox") {}
};

class CAnnualInspection : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value& data, const Json::Value&) override {
        if (isClass(data, {"ObjectDetect", "Gate"})) text += tr("&ivs.InspectionSticker") + ":";
        text += jsonMember(jsonMember(data, "CommInfo"), "AnnualInspection").isArray() ? haveText()
                                                                                       : noneText();
    }
};

}  // namespace

void addCabinItems(int channel, OSDItemMap& items) {
    addOSDItem<CSafeBeltState>(items, 55, channel);
    addOSDItem<CSunShadeState>(items, 56, channel);
    addOSDItem<CDriverSmokeState>(items, 58, channel);
    addOSDItem<CDriverCallState>(items, 59, channel);
    addOSDItem<CAnnualInspection>(items, 107, channel);
    addOSDItem<CAttachment>(items, 108, channel);
    addOSDItem<CPerfumebox>(items, 109, channel);
    addOSDItem<CPaperbox>(items, 110, channel);
    addOSDItem<CAttachment>(items, 141, channel);
    addOSDItem<CDriverCallType>(items, 183, channel);
}

}  // namespace Intelli
}  // namespace Zorvan
