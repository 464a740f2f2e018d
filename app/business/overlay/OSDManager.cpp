/*
 * Turns a channel's configured order strings into a list of overlay pieces. A configuration update
 * stores the order strings, separators and prefix settings for single and merged pictures. An
 * event request then splits each order string into tokens, maps them to type numbers, drops types
 * that do not fit the event's category, and asks the matching item for its text. Managers are
 * created on demand, one per channel, and share nothing but the table that holds them. Their item
 * map is fixed after construction, which lets language changes walk it without the manager's lock.
 */
#include "app/business/overlay/OSDManager.h"

#include <cstdio>
#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDCatalogue.h"
#include "app/business/overlay/OSDText.h"
#include "app/business/overlay/TrafficDefinitions.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/framework/IntelliManager.h"
#include "shared/base/Guard.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

namespace {

enum { kManagerSlots = 32 };

// Serialises the creation of managers only; finding an existing one takes no lock.
Infra::CMutex& instanceMutex() {
    static Infra::CMutex* mutex = new Infra::CMutex;
    return *mutex;
}

std::atomic<COSDManager*> g_managers[kManagerSlots] = {};

// Types whose empty text leaves no piece at all (speed over limit, red light, under speed).
bool dropsWhenEmpty(int32_t type) {
    return type == 8 || type == 14 || type == 51 || type == 52;
}

// CTime::format adds at most four characters per pattern character.
std::string formatCapture(const CaptureTime& capture, const std::string& pattern) {
    // The extra 16 bytes leave room for the terminator even with an empty pattern; a pattern of 19
    // characters gets 92 bytes.
    std::vector<char> buffer(pattern.size() * 4 + 16, '\0');
    capture.time.format(
        buffer.data(), pattern.c_str(),
        Infra::CTime::fmtKeepSeparators | Infra::CTime::fmtDateOrder | Infra::CTime::fmtHourMode);
    std::string text = buffer.data();
    OSDText::cutUtf8(text, 63);
    return text;
}

}  // namespace

void strReplace(std::string& text, const std::string& find, const std::string& put) {
    if (find.empty()) {
        APP_WARN("appwarn strReplace failed: src empty\n");
        return;
    }
    for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at)) {
        text.replace(at, find.size(), put);
        // Continues behind the inserted text, so a replacement that contains the searched text is
        // not replaced again: "a" by "aa" turns "aba" into "aabaa" and ends.
        at += put.size();
    }
}

COSDManager* COSDManager::instance(int channel) {
    if (channel < 0 || channel >= kManagerSlots ||
        static_cast<unsigned>(channel) >= getVideoChannelNum()) {
        APP_WARN("appwarn COSDManager::instance() The channel[%d] is illegal! \n", channel);
        return nullptr;
    }
    COSDManager* manager = g_managers[channel].load(std::memory_order_acquire);
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the fully built manager.
    if (manager != nullptr) return manager;
    Infra::CGuard guard(instanceMutex());
    // Looked up again under the lock, because another thread may have created the manager since
    // the first load. Relaxed order is enough here, as the mutex already orders the two threads.
    manager = g_managers[channel].load(std::memory_order_relaxed);
    if (manager == nullptr) {
        manager = new COSDManager(channel);
        g_managers[channel].store(manager, std::memory_order_release);
    }
    return manager;
}

COSDManager::COSDManager(int channel)
    : m_channel(channel),
      m_redLightTimeAll(false),
      m_redLightStartTimeAll(false),
      m_configMgr(OSDText::configManager()) {
    // The items must exist before the language callback is attached at the end, since a
    // notification walks the whole map.
    createOSDItems(channel, m_mapOSDObject);
    for (const auto& item : m_mapOSDObject) {
        switch (getOSDGroup(item.first)) {
            case osdGroupVehicle:
                m_vehicleTypes.insert(item.first);
                break;
            case osdGroupHuman:
                m_humanTypes.insert(item.first);
                break;
            case osdGroupNonMotor:
                m_nonMotorTypes.insert(item.first);
                break;
            default:
                break;
        }
    }
    // "%06" maps to 5, so with this entry the token is filtered out for non-motor vehicles and
    // pedestrians like the other vehicle types.
    m_vehicleTypes.insert(5);  // a vehicle token without an item
    if (m_configMgr)
        m_configMgr->attach("Language",
                            AppIntelli::IExtConfigMgr::Proc(&COSDManager::onLanguage, this), this);
}

COSDManager::~COSDManager() {
    // Detached before the items are deleted, because the callback uses them.
    if (m_configMgr)
        m_configMgr->detach("Language",
                            AppIntelli::IExtConfigMgr::Proc(&COSDManager::onLanguage, this), this);
    for (auto& item : m_mapOSDObject) delete item.second;
}

void COSDManager::onLanguage(const char*, const std::shared_ptr<Json::Value>&) {
    // Takes no manager lock: the map does not change after construction, and each item guards its
    // own texts.
    for (auto& item : m_mapOSDObject) item.second->reloadTexts();
}

void COSDManager::setOsdType(const std::string& sceneType,
                             const std::shared_ptr<Json::Value>& config) {
    // The scene type is only checked for being non-empty; the settings that follow do not depend
    // on it.
    if (!config || sceneType.empty()) {
        APP_WARN("appwarn COSDManager::setOsdType, para wrong, pSnapOSD[%p], sceneType[%s]\n",
                 static_cast<const void*>(config.get()), sceneType.c_str());
        return;
    }
    updateOsdParm(*config);
}

void COSDManager::takeSection(const Json::Value& section, const char* warning,
                              Json::Value& customizeSort, std::string& separator,
                              std::vector<std::string>& orders) {
    // Without a sort array the customize settings and separator keep their previous values, while
    // the orders are still read below.
    const Json::Value& sort = jsonMember(section, "OSDCustomizeSort");
    if (sort.isArray()) {
        customizeSort = sort;
        separator = jsonText(jsonMember(section, "Seperater"));
    } else {
        APP_WARN("%s", warning);
    }
    // "Every Item" gives one order string per array element; any other scheme gives exactly one
    // for the section. They are appended, so the caller clears the list first.
    if (jsonText(jsonMember(section, "OSDAttrScheme")) == "Every Item") {
        const Json::Value& items = jsonMember(section, "OSDItemAttr");
        if (items.isArray())
            for (const Json::Value& item : items)
                orders.push_back(jsonText(jsonMember(item, "OSDOrder")));
    } else {
        orders.push_back(jsonText(jsonMember(section, "OSDOrder")));
    }
}

void COSDManager::updateOsdParm(const Json::Value& config) {
    const Json::Value& osd = jsonMember(config, "OSD");
    if (osd.isNull()) {
        APP_WARN("appwarn COSDManager::updateOsdParm 1, para wrong\n");
        return;
    }
    const Json::Value& redLight = jsonMember(osd, "RedLightTimeDisplay");
    // The two red light switches are taken before the comparison below and keep their value when
    // the setting is not a string. "All" is matched exactly.
    if (redLight.isString()) m_redLightTimeAll = redLight.asString() == "All";
    const Json::Value& redLightStart = jsonMember(osd, "RedLightStartTimeDisplay");
    if (redLightStart.isString()) m_redLightStartTimeAll = redLightStart.asString() == "All";

    Infra::CGuard guard(m_mutex);
    // An unchanged configuration ends here, so the stored orders are not rebuilt on repeated
    // calls.
    if (config == m_lastCfg) return;
    m_lastCfg = config;
    m_osdOrders.clear();
    m_mergeOrders.clear();
    takeSection(osd, "appwarn COSDManager::updateOsdParm 2, para wrong\n", m_osdCustomizeSort,
                m_osdSeperater, m_osdOrders);
    const Json::Value& merge = jsonMember(config, "MergeOSD");
    // Both order lists were cleared above, so without this section a merged picture has no orders
    // and yields no pieces.
    if (merge.isNull()) {
        APP_WARN("appwarn COSDManager::updateOsdParm 1, para wrong\n");
        return;
    }
    takeSection(merge, "appwarn COSDManager::updateOsdParm 3, para wrong\n", m_mergeCustomizeSort,
                m_mergeSeperater, m_mergeOrders);
}

// Splits at each "%" and "|", keeping literal text with the token before it: "%09 km|%y-" gives
// "%09 km", "|" and "%y-".
void COSDManager::getOsdNames(std::vector<std::string>& tokens, const std::string& order) {
    std::string rest = order;
    while (!rest.empty()) {
        if (rest[0] == '|') {
            tokens.push_back("|");
            rest.erase(0, 1);
            continue;
        }
        // Reached by text at the start of the order or directly after a bar. The tokens found so
        // far are kept and the rest is dropped.
        if (rest[0] != '%') {
            APP_WARN("appwarn COSDManager::getOsdNames, parm wrong, order:%s\n", rest.c_str());
            return;
        }
        // The search starts behind the token's own "%". When nothing follows, the end is npos, so
        // substr takes the whole rest and erase empties it, which ends the loop.
        const size_t end = rest.find_first_of("%|", 1);
        tokens.push_back(rest.substr(0, end));
        rest.erase(0, end);
    }
}

// Only the first element of the sort array is consulted. The outputs are left untouched when
// nothing matches, so the caller must initialise them.
void COSDManager::getOsdfix(std::string& prefix, std::string& postfix, uint32_t& separatorCount,
                            const std::string& token, const Json::Value& customizeSort) {
    const Json::Value& elements = jsonMember(jsonElement(customizeSort, 0), "Element");
    if (!elements.isArray()) {
        APP_WARN("appwarn COSDManager::getOsdfix, parm wrong, osdName:%s, customizeSort: %s\n",
                 token.c_str(), jsonStyled(customizeSort).c_str());
        return;
    }
    for (const Json::Value& element : elements) {
        const std::string name = jsonText(jsonMember(element, "Name"));
        // An element applies when its name contains the token, so one element named with a whole
        // time pattern serves the time token that opens a run. The first match wins.
        if (name.find(token) == std::string::npos) continue;
        prefix = jsonText(jsonMember(element, "Prefix"));
        postfix = jsonText(jsonMember(element, "Postfix"));
        separatorCount = jsonUInt(jsonMember(element, "SeperaterCount"));
        return;
    }
}

// Drops the types of the other groups once the category is recognised. Types without a group pass
// for every category, and an unrecognised category filters nothing.
bool COSDManager::filteredOut(int32_t type, const Json::Value& data) const {
    switch (
        getVehicleCategoryClass(jsonText(jsonMember(jsonMember(data, "Vehicle"), "Category")))) {
        case vehicleClassMotor:
            return m_nonMotorTypes.count(type) || m_humanTypes.count(type);
        case vehicleClassNonMotor:
            return m_vehicleTypes.count(type) != 0;
        case vehicleClassPedestrian:
            return m_vehicleTypes.count(type) || m_nonMotorTypes.count(type);
        default:
            return false;
    }
}

void COSDManager::getOSDStrVec(std::vector<std::string>& pieces, const Json::Value& customizeSort,
                               const std::vector<std::string>& orders, const std::string& separator,
                               const Json::Value& section, const Json::Value& data,
                               const Json::Value& extraData, uint32_t pictureKind) {
    // Time token -> whether it opened the current run; kept across all order strings.
    std::map<std::string, bool> timeTokens;
    // Works through the orders token by token; most tokens become one piece, with breaks and
    // blanks as pieces of their own.
    for (const std::string& order : orders) {
        std::vector<std::string> tokens;
        getOsdNames(tokens, order);
        for (size_t i = 0; i < tokens.size(); ++i) {
            const std::string& token = tokens[i];
            if (token == "|" || token == "%|") {
                pieces.push_back("\n");
                continue;
            }
            if (token == "%~") {
                pieces.push_back("  ");
                continue;
            }
            // A bare "%" comes from input such as "%|", which splits into "%" and "|"; it adds
            // nothing.
            if (token == "%") continue;

            int32_t type = osdTypeNotFound;
            bool askItem = true;
            const int index = Infra::getIndex(sg_osdTypeAttr, token.c_str());
            // Row 0 is excluded, as capture time is chosen through the time tokens below.
            if (index >= 1) {
                type = sg_osdTypeAttr[index].value;
            } else if (isOSDTimeToken(token)) {
                auto seen = timeTokens.find(token);
                // In "%y-%M-%d " the first token prints the whole capture time and marks all
                // others false, so "%M-" and "%d " are skipped here. When "%y-" comes again it is
                // the opener, marked true, and starts a new run that prints the time once more.
                if (seen != timeTokens.end() && !seen->second) continue;
                if (seen != timeTokens.end()) timeTokens.clear();
                for (const char* time : g_osdTimeTokens) timeTokens[time] = false;
                timeTokens[token] = true;
                type = 0;
            } else {
                APP_WARN("appwarn OSDTypeAttr not find vecOsdNames:%s %d\n", token.c_str(), index);
                // The token still runs on with type 185, which has no group, so it gives a piece
                // made of its configured prefix and postfix alone.
                askItem = false;
            }
            APP_DEBUG("appdebug3 osdType(%d),vecOsdNames(%s),index(%d)\n", type, token.c_str(),
                      index);
            if (filteredOut(type, data)) continue;

            std::string text;
            if (askItem) {
                auto item = m_mapOSDObject.find(type);
                if (item != m_mapOSDObject.end())
                    item->second->request(text, pictureKind, section, data, extraData);
                else
                    APP_WARN("appwarn getOSDInfo, can't find the osdName[%s] in m_mapOSDObject\n",
                             token.c_str());
            }
            // Skipped before the prefix is looked up, so no label or separator is left standing
            // without a value.
            if (dropsWhenEmpty(type) && text.empty()) continue;

            std::string prefix;
            std::string postfix;
            uint32_t separatorCount = 0;
            getOsdfix(prefix, postfix, separatorCount, token, customizeSort);
            // For the capture time a postfix is not trailing text but the time pattern, and the
            // result replaces the item's own text. "%y-%M-%d" becomes "yyyy-MM-dd" before
            // formatting.
            if (type == 0 && !postfix.empty()) {
                static const char* const replacements[][2] = {
                    {"%y", "yyyy"}, {"%M", "MM"}, {"%d", "dd"}, {"%h", "HH"},
                    {"%m", "mm"},   {"%s", "ss"}, {"%~", " "},
                };
                for (const auto& r : replacements) strReplace(postfix, r[0], r[1]);
                const CaptureTime capture = getCapTime(data, extraData);
                text = formatCapture(capture, postfix);
                // Milliseconds are held apart from the formatted time, so "%S" is filled in
                // afterwards, padded to three digits: 7 gives "007". The postfix is then cleared,
                // or the pattern would be appended to the piece.
                strReplace(text, "%S", OSDText::format("%03d", capture.milliSecond));
                postfix.clear();
            }
            std::string piece = prefix + text + postfix;
            // Separators go into the piece itself, after every token but the last of its order
            // string. Position alone decides, even if the tokens that follow yield nothing.
            if (i + 1 < tokens.size())
                for (uint32_t s = 0; s < separatorCount; ++s) piece += separator;
            pieces.push_back(piece);
        }
    }
}

// The result refers into the stored configuration, so the lock must be held for as long as it is
// used, not just for this call. Every kind but the merged one uses "OSD".
const Json::Value& COSDManager::sectionOf(uint32_t pictureKind) const {
    return jsonMember(m_lastCfg, pictureKind == osdPictureMerged ? "MergeOSD" : "OSD");
}

namespace {

// The event's "Data" and "ExtraData", made empty objects in the event when missing.
struct EventParts {
    Json::Value* data = nullptr;
    Json::Value* extra = nullptr;
    Json::Value dataStandIn;
    Json::Value extraStandIn;
    explicit EventParts(const std::shared_ptr<Json::Value>& event) {
        if (event) {
            data = jsonMakeMember(*event, "Data");
            extra = jsonMakeMember(*event, "ExtraData");
        }
        if (data == nullptr) data = &dataStandIn;
        if (extra == nullptr) extra = &extraStandIn;
    }
};

}  // namespace

void COSDManager::getEventOSDStrVec(std::vector<std::string>& pieces,
                                    const std::shared_ptr<Json::Value>& event,
                                    uint32_t pictureKind) {
    pieces.clear();
    EventParts parts(event);
    // Held until all pieces are made, since orders and section are passed by reference. Item locks
    // are taken inside it, so code called from an item must not wait for this lock.
    Infra::CGuard guard(m_mutex);
    const bool merged = pictureKind == osdPictureMerged;
    const std::string code = jsonText(jsonMember(*parts.data, "Code"));
    if (code == "TrafficRunRedLight" || code == "TrafficRunYellowLight" ||
        code == "TrafficPedestrianRunRedLight" || code == "TrafficNonMotorRunRedLight") {
        // The switches are written into the event's own data, which the items receive. A merged
        // picture sets both to true whatever the configuration says.
        if (Json::Value* flag = jsonMakeMember(*parts.data, "RedLightTimeOsdAll"))
            *flag = merged || m_redLightTimeAll.load();
        if (Json::Value* flag = jsonMakeMember(*parts.data, "RedLightStartTimeOsdAll"))
            *flag = merged || m_redLightStartTimeAll.load();
    }
    getOSDStrVec(pieces, merged ? m_mergeCustomizeSort : m_osdCustomizeSort,
                 merged ? m_mergeOrders : m_osdOrders, merged ? m_mergeSeperater : m_osdSeperater,
                 sectionOf(pictureKind), *parts.data, *parts.extra, pictureKind);
}

bool COSDManager::getOneOSDStrByType(std::string& text, int32_t type,
                                     const std::shared_ptr<Json::Value>& event,
                                     uint32_t pictureKind) {
    // Missing "Data" and "ExtraData" are added to the event even when no item of the type is
    // found.
    EventParts parts(event);
    Infra::CGuard guard(m_mutex);
    auto item = m_mapOSDObject.find(type);
    if (item == m_mapOSDObject.end()) return false;
    item->second->request(text, pictureKind, sectionOf(pictureKind), *parts.data, *parts.extra);
    return true;
}

// Takes no manager lock, as the caller supplies the section and the item serialises the request.
// An unknown type gives an empty text.
std::string COSDManager::getOneOSDInfoByType(int32_t type, const Json::Value& section,
                                             const Json::Value& data, const Json::Value& extraData,
                                             uint32_t pictureKind) {
    std::string text;
    auto item = m_mapOSDObject.find(type);
    if (item == m_mapOSDObject.end()) {
        APP_WARN("appwarn getOSDInfo, can't find the osdType[%d] in m_mapOSDObject\n", type);
        return text;
    }
    item->second->request(text, pictureKind, section, data, extraData);
    return text;
}

void COSDManager::getTimeTitleText(int channel, const Json::Value& channelTitles, int utc,
                                   Json::Value& timeTitle, std::string& text) {
    // Zero and negative times are shown as the start of the epoch.
    const Infra::CTime time(static_cast<uint64_t>(utc > 0 ? utc : 0));
    char buffer[64] = {};
    time.format(buffer, "yyyy-MM-dd HH:mm:ss", 0);
    text = buffer;
    // From here on each early return leaves the plain date and time as the result.
    if (!channelTitles.isArray() || channel < 0 ||
        static_cast<unsigned>(channel) >= channelTitles.size())
        return;
    const Json::Value& title = channelTitles[static_cast<Json::ArrayIndex>(channel)];
    if (!jsonHas(title, "TimeTitle")) return;
    timeTitle = title["TimeTitle"];
    if (!jsonBool(jsonMember(timeTitle, "ShowWeek"))) return;

    // Seven names from Sunday, each held to 31 bytes.
    std::string names[7];
    const std::string list = OSDText::tr("&conf_tim.weekday");
    for (int day = 0; day < 7; ++day) {
        OSDText::appendField(list, day, names[day]);
        OSDText::cutUtf8(names[day], 31);
    }
    // Day 0 is Sunday, matching the order of the list; a day outside 0 to 6 falls back to the
    // first name.
    const std::string& name = time.wday >= 0 && time.wday < 7 ? names[time.wday] : names[0];
    const std::string whole = text;
    // The format above puts one blank between date and clock, so the first blank separates them.
    const size_t blank = whole.find(' ');
    const std::string date = whole.substr(0, blank);
    const std::string clock = blank == std::string::npos ? std::string() : whole.substr(blank + 1);
    // The position is matched by part of its name, in the order tested, so a value containing
    // "Left" puts the weekday first. "Newline" puts a bar before the weekday, and any other value
    // places it at the end.
    const std::string position = jsonText(jsonMember(timeTitle, "WeekPosition"));
    if (position.find("Mid") != std::string::npos)
        text = OSDText::format("%s %s%s", date.c_str(), name.c_str(), clock.c_str());
    else if (position.find("Left") != std::string::npos)
        text = OSDText::format("%s %s %s", name.c_str(), date.c_str(), clock.c_str());
    else if (position.find("Newline") != std::string::npos)
        text = OSDText::format("%s %s|%s", date.c_str(), clock.c_str(), name.c_str());
    else
        text = OSDText::format("%s %s %s", date.c_str(), clock.c_str(), name.c_str());
    OSDText::cutUtf8(text, 127);
}

}  // namespace Intelli
}  // namespace Zorvan
