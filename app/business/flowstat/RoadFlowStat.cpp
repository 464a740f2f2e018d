/*
 * Counts road traffic per channel, preset and lane, stores the counts in two databases and draws
 * the day's totals as overlay text. An event passes through count(), which adds it to a
 * five-minute map and a day map under m_dataMutex and raises m_osdUpdate; one worker then writes
 * the maps out and the other redraws the text and rolls the day over. Configuration handlers
 * rebuild scenes, lanes, titles and enable flags, then redraw and start the workers. The mutexes
 * are not recursive, so overlay updates run with none of them held, and where two are nested
 * m_dataMutex comes before m_laneMutex.
 */
#include "app/business/flowstat/RoadFlowStat.h"

#include "app/business/flowstat/StatCommon.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/config/SpecialConfigTool.h"
#include "app/framework/AppIntelliMgr.h"
#include "app/framework/Locales.h"
#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PlatformInterfaces.h"

namespace Zorvan {
namespace Intelli {

namespace {

// Shared by setOsd and clearOsd, so the blank text goes out under the same kind as the text it
// replaces.
const int kOsdKind = 2;

}  // namespace

// ---- the base -----------------------------------------------------------------------------------

CTrafficFlowStatImpl::CTrafficFlowStatImpl(FlowStatOptions options)
    : m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : std::function<std::time_t()>(&localClockSeconds)),
      m_classType(0),
      m_channelNum(1),
      m_flowStatInterval(60),
      m_flowTitles(Json::arrayValue),
      m_osdUpdate(false),
      m_threads(
          {CStatThreads::Worker{[this] { updatePass(); }, [this] { return m_flowStatInterval; },
                                "TrafficFlowStatUpdateThread", "appinfo createThread",
                                "appinfo m_isexport", "m_thread createThread fail"},
           CStatThreads::Worker{[this] { osdPass(); }, [] { return 2; }, "TfsOsdUpdateThread",
                                "appinfo createOsdThread", "appinfo m_isexport",
                                "m_osdThread createThread fail"}}) {
    // The overlay stays off for a channel until applyRules or applyVideoWidget has worked out its
    // flag from both the title and the rules.
    for (auto& f : m_osdEnable) f = false;
    // A count of zero or less keeps the initial 1, because the database openers multiply by this
    // number and would otherwise pass on zero.
    if (Platform::videoChannelCount() > 0) m_channelNum = Platform::videoChannelCount();
    m_configMgr = Platform::configMgr();
    if (!m_configMgr) APP_ERROR("m_configMgr is NULL\n");
    // The update worker's function reads this field when it is called, so a value that a derived
    // constructor sets later still takes effect.
    m_flowStatInterval = Intelli::flowStatInterval();  // the product's, not the member
}

// The workers' functions hold this object's address, so they must end before it does. A derived
// class has to join them in its own destructor, because its part of the object, buildOsdText
// included, is already gone when this body runs.
CTrafficFlowStatImpl::~CTrafficFlowStatImpl() {
    m_threads.stopAndJoin();
}

// The last argument grows with the channel count: 2016 for one channel, 8064 for four.
bool CTrafficFlowStatImpl::openFlowDataBase() {
    return m_flowDataBase.open(m_options.directory, kFlow5MinFile, kFlow5MinTable,
                               static_cast<uint32_t>(m_channelNum) * 2016);
}

bool CTrafficFlowStatImpl::openShowDataBase() {
    return m_showDataBase.open(m_options.directory, kFlowShowFile, kFlowShowTable,
                               static_cast<uint32_t>(m_channelNum) * 20);
}

// Called after configuration changes as well as from start(), so it may run while the workers are
// already going. With runThreads off, no worker is started here and neither pass runs by itself.
void CTrafficFlowStatImpl::switchThread() {
    if (m_options.runThreads) m_threads.start();
}

// The order matters. The workers are joined first so that the overlay worker cannot draw again
// after the blanking; the overlays are blanked while m_scenes still lists the channels; the scenes
// go last. The lock is taken after updateAllScenesOsd because that method locks m_sceneMutex
// itself.
bool CTrafficFlowStatImpl::stop() {
    m_threads.stopAndJoin();
    updateAllScenesOsd(true);
    std::lock_guard<std::mutex> guard(m_sceneMutex);
    m_scenes.clear();
    return true;
}

// Runs on the update worker. Changed day totals are written on each pass, five-minute rows when
// the period is over. The period includes its start and excludes its end: with 600 to 900, a pass
// at 899 keeps it open and one at 900 closes it. A clock set back before the start closes it too.
void CTrafficFlowStatImpl::updatePass() {
    const uint64_t t = now();
    if (t < m_data5Min.startTime || t >= m_data5Min.endTime) saveFlowData(t);
    saveShowFlowData(t);
}

// Closes the five-minute period. Rows are built and counts reset in one locked step, so no event
// falls between the two; the inserts follow after the lock is released, so count() does not wait
// for storage.
bool CTrafficFlowStatImpl::saveFlowData(uint64_t t) {
    // Leaving before the map is touched keeps the counts and the period bounds as they are, so the
    // next pass finds the period still due.
    if (SpecialConfigTool::instance()->isEmmcDying()) {
        APP_WARN("Emmc Is Dying\n");
        return false;
    }
    Json::Value rows(Json::arrayValue);
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        for (auto& entry : m_data5Min.flowNum) {
            Json::Value& row = rows.append(Json::Value(Json::objectValue));
            row["StartTime"] = static_cast<Json::UInt>(m_data5Min.startTime);
            row["PresetID"] = entry.first.presetID;
            row["Channel"] = entry.first.channel;
            row["Lane"] = entry.first.lane;
            row["Revert0"] = entry.first.tag;
            row["VehicleFlow"] = entry.second.vehicleFlow;
            row["NonVehicleFlow"] = entry.second.nonVehicleFlow;
            row["HumanFlow"] = entry.second.humanFlow;
            // The class of this object, not of the count: a count reset by an earlier period
            // holds class 0 and would put a road key's row of zeros among the object rows.
            row["ClassType"] = static_cast<Json::UInt>(m_classType);
            // The key stays in the map with zeros, so a lane without traffic still gets a row for
            // the next period.
            entry.second = FlowCount();
        }
        // Rounds down to a multiple of 300: t = 1000 gives 900 to 1200. The new period is the one
        // that holds t, not the one after the old period, so a long gap between passes leaves no
        // rows for the periods skipped.
        m_data5Min.startTime = t / 300 * 300;
        m_data5Min.endTime = m_data5Min.startTime + 300;
    }
    bool ok = true;
    // A failed insert turns the result to false but does not keep the remaining rows from being
    // tried.
    for (const Json::Value& row : rows)
        if (!m_flowDataBase.insert(row)) {
            APP_WARN("appwarn %s[%d][%s] insert failed!\n", __FILE__, __LINE__, "saveFlowData");
            ok = false;
        }
    if (!rows.empty()) m_flowDataBase.flush();
    return ok;
}

// Brings the show table in line with the day map: for each changed total the stored row of its key
// and class is removed and a new one inserted. The condition has no StartTime, so a row left from
// an earlier day is replaced as well. As in saveFlowData, the database work is done outside
// m_dataMutex.
bool CTrafficFlowStatImpl::saveShowFlowData(uint64_t t) {
    if (SpecialConfigTool::instance()->isEmmcDying()) {
        APP_WARN("Emmc Is Dying\n");
        return false;
    }
    Json::Value conditions(Json::arrayValue), rows(Json::arrayValue);
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        for (auto& entry : m_data1Day.flowNum) {
            // Totals that have not moved since the last save already have their row, so they cost
            // no write.
            if (!entry.second.changed) continue;
            Json::Value cond(Json::objectValue);
            cond["PresetID"] = entry.first.presetID;
            cond["Channel"] = entry.first.channel;
            cond["Lane"] = entry.first.lane;
            cond["Revert0"] = entry.first.tag;
            // Only this class's row of the key is replaced. The class of this object, not of the
            // count: a total zeroed at midnight holds class 0 and would take the object flow's
            // row of the key in its place.
            cond["ClassType"] = static_cast<Json::UInt>(m_classType);
            Json::Value row = cond;
            // The day is rolled over by osdPass on the other worker, so this pass can run after
            // midnight with the old day's totals still in the map. The time is then held at the
            // last second of that day: with endTime 172800 and t = 172830 the row gets 172799.
            // Otherwise getCurrentDayFlowData would load yesterday's totals as today's.
            row["StartTime"] =
                static_cast<Json::UInt>(t < m_data1Day.endTime ? t : m_data1Day.endTime - 1);
            row["VehicleFlow"] = entry.second.vehicleFlow;
            row["NonVehicleFlow"] = entry.second.nonVehicleFlow;
            row["HumanFlow"] = entry.second.humanFlow;
            conditions.append(cond);
            rows.append(row);
            // Cleared under the same lock that read the counts, so an event arriving during the
            // database work sets it again and is written by a later pass.
            entry.second.changed = false;
        }
    }
    bool ok = true;
    for (const Json::Value& cond : conditions) m_showDataBase.remove(cond);
    for (const Json::Value& row : rows)
        if (!m_showDataBase.insert(row)) {
            APP_WARN("appwarn %s[%d][%s] insert failed!\n", __FILE__, __LINE__, "saveShowFlowData");
            ok = false;
        }
    if (!rows.empty()) m_showDataBase.flush();
    return ok;
}

// Runs on the overlay worker and does nothing unless an event was counted or the day has changed.
// The day rollover happens here, so the totals are zeroed and redrawn in the same pass.
void CTrafficFlowStatImpl::osdPass() {
    const uint64_t t = now();
    bool newDay;
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        newDay = t < m_data1Day.startTime || t >= m_data1Day.endTime;
    }
    if (!newDay && !m_osdUpdate) return;
    // Lowered before the counts are read. An event that comes in later raises it again and is
    // drawn by the next pass; lowering it at the end could wipe out that request.
    m_osdUpdate = false;
    std::set<int32_t> channels;
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        // Channels are added here and not taken out, so one whose entries have since left the day
        // map is still refreshed.
        for (auto& entry : m_data1Day.flowNum) m_osdChannels.insert(entry.first.channel);
        if (newDay) {
            // The counts are zeroed but the keys kept, so after midnight the configured lanes are
            // shown with 0 instead of vanishing until their first vehicle.
            for (auto& entry : m_data1Day.flowNum) entry.second = FlowCount();
            // Rounds down to a multiple of 86400 on the clock behind now(): t = 200000 gives a day
            // from 172800 to 259200.
            m_data1Day.startTime = t / 86400 * 86400;
            m_data1Day.endTime = m_data1Day.startTime + 86400;
        }
        channels = m_osdChannels;
    }
    // Drawn from a copy of the set with the lock released, because setOsd ends in buildOsdText,
    // which locks m_dataMutex itself.
    for (int32_t channel : channels) setOsd(channel);
}

// Copies out one channel's entries so that text can be built from them without the lock. It does
// no locking, so a caller passing the live day map must hold m_dataMutex. CRoadFlowStatImpl has
// its own form, which filters by lane too.
std::map<CTrafficFlowStatImpl::FlowKey, CTrafficFlowStatImpl::FlowCount>
CTrafficFlowStatImpl::getChannelFlowData(const std::map<FlowKey, FlowCount>& map, int32_t channel) {
    std::map<FlowKey, FlowCount> out;
    for (const auto& entry : map)
        if (entry.first.channel == channel) out.insert(entry);
    return out;
}

// Returns a copy. An unknown key gives an empty count and is not added to the map, so asking about
// a lane does not make it appear in the stored rows.
CTrafficFlowStatImpl::FlowCount CTrafficFlowStatImpl::dayCount(const FlowKey& key) {
    std::lock_guard<std::mutex> guard(m_dataMutex);
    auto it = m_data1Day.flowNum.find(key);
    return it != m_data1Day.flowNum.end() ? it->second : FlowCount();
}

// Gives the text to draw for a channel, or an empty string where its scene kinds do not qualify or
// its overlay is off. setOsd sends that empty string like any other text, which blanks what was
// drawn before.
std::string CTrafficFlowStatImpl::getOsdText(int32_t channel) {
    APP_INFO("appinfo CTrafficFlowStatImpl::getOsdText\n");
    {
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        if (!checkSceneType(m_scenes[static_cast<uint32_t>(channel)].kinds)) {
            APP_WARN("appwarn checkSceneType fail\n");
            return std::string();
        }
    }
    if (channel < 0 || channel >= 16) {
        APP_WARN("invalid channel: %d\n", channel);
        return std::string();
    }
    if (!m_osdEnable[channel]) {
        APP_INFO("appinfo !isOsdEnable\n");
        return std::string();
    }
    const std::string text = buildOsdText(channel);
    APP_INFO("appinfo text:%s\n", text.c_str());
    return text;
}

// Sends the channel's text if it differs from the one sent last. The comparison does not cover the
// title, so after a title change the remembered text has to be dropped first, as
// updateAllScenesOsd does. It locks the scene, data, lane, text and config mutexes in turn, so the
// caller must hold none of them.
void CTrafficFlowStatImpl::setOsd(int32_t channel) {
    const std::string text = getOsdText(channel);
    APP_DEBUG("appdebug3 setOsd titles:%s\n", text.c_str());
    {
        // The last text is kept per channel: channels with other counts never resend each other.
        std::lock_guard<std::mutex> guard(m_textMutex);
        auto it = m_lastOsdText.find(channel);
        if (it != m_lastOsdText.end() && it->second == text) {
            APP_DEBUG("appdebug3 osd text equal %s\n", text.c_str());
            return;
        }
        m_lastOsdText[channel] = text;
    }
    Json::Value title;
    {
        // The title is copied under the lock because applyVideoWidget replaces the whole array
        // when the configuration changes.
        std::lock_guard<std::mutex> guard(m_configMutex);
        title = jsonElement(m_flowTitles, static_cast<Json::ArrayIndex>(channel));
    }
    if (channel >= 0) sendOverlayText(static_cast<unsigned>(channel), kOsdKind, title, text);
}

// Leaves m_lastOsdText alone, so the callers drop the channel's entry themselves. If it stayed, a
// later setOsd with the same text would take it as still on screen and send nothing.
void CTrafficFlowStatImpl::clearOsd(int32_t channel) {
    if (channel >= 0)
        sendOverlayText(static_cast<unsigned>(channel), kOsdKind, Json::Value(), std::string());
}

// Redraws or blanks the overlay of each channel in m_scenes. With clearAll set, or where a
// channel's flag is off, the overlay is blanked. Channels that are no longer in m_scenes are not
// reached from here.
void CTrafficFlowStatImpl::updateAllScenesOsd(bool clearAll) {
    {
        std::lock_guard<std::mutex> guard(m_textMutex);
        // Forgetting the sent texts forces a resend even where the counts are unchanged, which is
        // what carries a new title or position to the screen.
        m_lastOsdText.clear();
    }
    std::map<uint32_t, FlowSceneEntry> scenes;
    {
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        // Worked from a copy because setOsd locks m_sceneMutex again through getOsdText; holding
        // it over the loop would deadlock.
        scenes = m_scenes;
    }
    APP_DEBUG("appdebug3 updateAllScenesOsd enter:%d[%zu]\n", clearAll ? 1 : 0, scenes.size());
    for (const auto& scene : scenes) {
        // The channel is about to be used as an index into m_osdEnable, so 16 and above are
        // skipped.
        if (scene.first >= 16) {
            APP_WARN("invalid channel: %d\n", static_cast<int>(scene.first));
            continue;
        }
        if (!clearAll && m_osdEnable[scene.first])
            setOsd(static_cast<int32_t>(scene.first));
        else
            clearOsd(static_cast<int32_t>(scene.first));
    }
    APP_DEBUG("appdebug3 updateAllScenesOsd leave:%d[%zu]\n", clearAll ? 1 : 0, scenes.size());
}

// Runs the query once and keeps its rows under a token. doFind then serves pages from those rows,
// so counts saved in the meantime do not shift the pages, and stopFind gives the rows up. On
// failure neither token nor totalCount is set.
bool CTrafficFlowStatImpl::startFind(const Json::Value& condition, uint64_t& token,
                                     int64_t& totalCount) {
    if (!openFlowDataBase()) return false;
    FlowSearch search;
    // The road search keeps to the road rows.
    if (!parseFlowSearch(condition, true, m_classType, search)) return false;
    Json::Value entries;
    if (!runFlowSearch(m_flowDataBase, search, entries)) return false;
    // The size is taken before the rows are moved into m_findResults, as entries can't be relied
    // on afterwards.
    totalCount = static_cast<int64_t>(entries.size());
    token = m_findResults.keep(std::move(entries));
    return true;
}

bool CTrafficFlowStatImpl::doFind(uint64_t token, uint64_t begin, uint64_t count, uint32_t& found,
                                  Json::Value& info) {
    return m_findResults.page(token, begin, count, found, info);
}

bool CTrafficFlowStatImpl::stopFind(uint64_t token) {
    return m_findResults.release(token);
}

// ---- road ---------------------------------------------------------------------------------------

CRoadFlowStatImpl::CRoadFlowStatImpl(FlowStatOptions options)
    : CTrafficFlowStatImpl(std::move(options)), m_flowRules(Json::arrayValue) {
    // Marks this object's rows in both tables and limits its searches and reloads to them. It has
    // to be set before the handlers below run, since they already build delete conditions and a
    // query from it.
    m_classType = 1;
    Json::Value flowStat;
    CAppDefinition::instance()->getValue("FlowStat", flowStat);
    // A missing, zero or negative setting leaves the interval chosen by the base constructor.
    if (flowStat.isObject() && flowStat.isMember("FlowStatInterval") &&
        jsonInt(flowStat["FlowStatInterval"]) > 0)
        m_flowStatInterval = jsonInt(flowStat["FlowStatInterval"]);
    // Both periods need bounds before the handlers below, because a handler can start the workers
    // while this constructor is still running. For t = 100000 the short period is 99900 to 100200
    // and the day 86400 to 172800.
    const uint64_t t = now();
    m_data5Min.startTime = t / 300 * 300;
    m_data5Min.endTime = m_data5Min.startTime + 300;
    m_data1Day.startTime = t / 86400 * 86400;
    m_data1Day.endTime = m_data1Day.startTime + 86400;
    if (m_configMgr) {
        // The default document is registered once per process, by the first object that gets here,
        // and so with that object's channel count.
        static std::once_flag registered;
        std::call_once(registered, [this] {
            m_configMgr->setDefaultAndConfig("RoadFlowStat", defaultFlowStatConfig(m_channelNum),
                                             Json::Value());
        });
        Json::Value doc;
        // Each document is passed through its handler before the handler is attached, so the state
        // is in place when the first change arrives. The scenes come first because the redraw at
        // the end of the later handlers goes through m_scenes.
        currentConfig(*m_configMgr, "VideoAnalyseGlobal", doc);
        onConfigVideoAnalyseGlobal("VideoAnalyseGlobal", std::make_shared<Json::Value>(doc));
        m_configMgr->attach(
            "VideoAnalyseGlobal",
            AppIntelli::IExtConfigMgr::Proc(&CRoadFlowStatImpl::onConfigVideoAnalyseGlobal, this),
            this);
        doc = Json::Value();
        currentConfig(*m_configMgr, "RoadFlowStat", doc);
        onConfigRoadFlowStat("RoadFlowStat", std::make_shared<Json::Value>(doc));
        // The verify function is given without an object, so it can't use members; this serves as
        // the tag by which detachVerifyProc finds it again.
        m_configMgr->attachVerifyProc("RoadFlowStat",
                                      &CRoadFlowStatImpl::onVerifyConfigRoadFlowStat, this);
        m_configMgr->attach(
            "RoadFlowStat",
            AppIntelli::IExtConfigMgr::Proc(&CRoadFlowStatImpl::onConfigRoadFlowStat, this), this);
        doc = Json::Value();
        currentConfig(*m_configMgr, "VideoWidget", doc);
        onConfigVideoWidget("VideoWidget", std::make_shared<Json::Value>(doc));
        m_configMgr->attach(
            "VideoWidget",
            AppIntelli::IExtConfigMgr::Proc(&CRoadFlowStatImpl::onConfigVideoWidget, this), this);
    }
    // A failure is logged and the object stays usable; counting and the overlay work from the maps
    // in memory.
    if (!openFlowDataBase() || !openShowDataBase())
        APP_ERROR("%s[%d][%s] openDatabase failed!\n", __FILE__, __LINE__, "CRoadFlowStatImpl");
}

// The handlers are detached before stop(), since a handler running later would call switchThread
// and start the workers again. The workers are joined here, while buildOsdText and the lane list
// they use still exist.
CRoadFlowStatImpl::~CRoadFlowStatImpl() {
    if (m_configMgr) {
        m_configMgr->detach(
            "VideoAnalyseGlobal",
            AppIntelli::IExtConfigMgr::Proc(&CRoadFlowStatImpl::onConfigVideoAnalyseGlobal, this),
            this);
        m_configMgr->detach(
            "RoadFlowStat",
            AppIntelli::IExtConfigMgr::Proc(&CRoadFlowStatImpl::onConfigRoadFlowStat, this), this);
        m_configMgr->detachVerifyProc("RoadFlowStat", this);
        m_configMgr->detach(
            "VideoWidget",
            AppIntelli::IExtConfigMgr::Proc(&CRoadFlowStatImpl::onConfigVideoWidget, this), this);
    }
    stop();
    m_threads.stopAndJoin();
}

// The overlay needs all three: blending switched on in the title, the motor flow display switched
// on, and a toll-gate rule among the channel's rule types. Title and rules come from different
// sources, so applyRules and applyVideoWidget each work the flag out again when their half
// changes.
bool CRoadFlowStatImpl::isOsdEnable(const Json::Value& title, const Json::Value& rules) {
    if (!jsonBool(jsonMember(title, "EncodeBlend"))) {
        APP_DEBUG("appdebug3 EncodeBlend is 0\n");
        return false;
    }
    if (!jsonBool(jsonMember(jsonMember(title, "MotorOrNon"), "ShowMotorFlowStat"))) {
        APP_DEBUG("appdebug3 ShowMotorFlowStat is 0\n");
        return false;
    }
    return rulesHold(rules, "TrafficTollGate");
}

// The caller must hold m_configMutex. The type of each Traffic rule is kept at the rule's own
// index, so other classes leave null gaps: a Traffic, a foreign and a Traffic rule give type,
// null, type.
void CRoadFlowStatImpl::applyRules(int32_t channel, const Json::Value& rules) {
    if (channel < 0 || channel >= 16) return;
    Json::Value& types = m_flowRules[static_cast<Json::ArrayIndex>(channel)];
    for (Json::ArrayIndex i = 0; rules.isArray() && i < rules.size(); ++i)
        if (jsonText(jsonMember(rules[i], "Class")) == "Traffic")
            types[i] = jsonMember(rules[i], "Type");
    m_osdEnable[channel] =
        isOsdEnable(jsonElement(m_flowTitles, static_cast<Json::ArrayIndex>(channel)), types);
}

// Brings the configuration up to date, applies the channel's rules and starts the workers. The
// preset and scene are just logged; the scene table is filled by applyVideoAnalyseGlobal and
// count(). The result is true even if a database could not be opened.
bool CRoadFlowStatImpl::start(int32_t channel, int32_t presetID, const std::string& scene,
                              const Json::Value& rules) {
    APP_INFO("appinfo CRoadFlowStat::start channel:%d presetID:%d scene:%s ruleCfg:%s\n", channel,
             presetID, scene.c_str(), jsonCompact(rules).c_str());
    if (m_configMgr) {
        // The current documents go through the handlers again, without a verify step; one the
        // configuration component cannot give is applied as an empty one (currentConfig leaves
        // null there).
        Json::Value doc;
        currentConfig(*m_configMgr, "VideoAnalyseGlobal", doc);
        onConfigVideoAnalyseGlobal("VideoAnalyseGlobal", std::make_shared<Json::Value>(doc));
        currentConfig(*m_configMgr, "RoadFlowStat", doc);
        onConfigRoadFlowStat("RoadFlowStat", std::make_shared<Json::Value>(doc));
        currentConfig(*m_configMgr, "VideoWidget", doc);
        onConfigVideoWidget("VideoWidget", std::make_shared<Json::Value>(doc));
    }
    // Opened into two variables so that a failure of the first does not keep the second from being
    // opened.
    const bool flowOpen = openFlowDataBase();
    const bool showOpen = openShowDataBase();
    if (!flowOpen || !showOpen)
        APP_ERROR("%s[%d][%s] openDatabase failed!\n", __FILE__, __LINE__, "start");
    {
        std::lock_guard<std::mutex> guard(m_configMutex);
        // Comes after the handlers because the enable flag is worked out from the title that the
        // VideoWidget handler stores.
        applyRules(channel, rules);
    }
    // Has to wait until m_configMutex is released, as setOsd locks it to read the title.
    updateAllScenesOsd(false);
    switchThread();
    return true;
}

// The base part goes first, so the workers are joined and the overlays blanked before the rules
// are emptied. Day totals, titles and enabled statistics are left in place.
bool CRoadFlowStatImpl::stop() {
    CTrafficFlowStatImpl::stop();
    APP_INFO("appinfo CRoadFlowStat::stop\n");
    std::lock_guard<std::mutex> guard(m_configMutex);
    m_flowRules = Json::Value(Json::arrayValue);
    return true;
}

// Applies new rules without reading the configuration documents again. The redraw follows outside
// the locked block for the same reason as in start().
void CRoadFlowStatImpl::updateConfig(int32_t channel, const Json::Value& rules) {
    APP_INFO("appinfo CRoadFlowStatImpl::updateConfig ruleCfg:%s\n", jsonCompact(rules).c_str());
    {
        std::lock_guard<std::mutex> guard(m_configMutex);
        m_flowRules = Json::Value(Json::arrayValue);
        applyRules(channel, rules);
        APP_INFO("appinfo m_flowRules:%s\n", jsonCompact(m_flowRules).c_str());
    }
    updateAllScenesOsd(false);
    switchThread();
}

// Both appendFlowStat forms end here. The parameters and the enable table are checked first, so a
// refused event changes neither the scene table nor the counts. The three locks are taken one
// after another, not nested.
bool CRoadFlowStatImpl::count(int32_t lane, int32_t n, int32_t typeMask, const std::string& scene,
                              int32_t presetID, int32_t channel) {
    APP_INFO("appinfo CRoadFlowStat::appendFlowStat\n");
    if (n <= 0 || channel < 0) {
        APP_WARN("%s[%d][%s] invalid param.\n", __FILE__, __LINE__, __func__);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(m_configMutex);
        if (!statEnabled(m_statEnable, static_cast<uint32_t>(channel),
                         static_cast<uint32_t>(presetID), typeMask)) {
            APP_INFO("appinfo %s[%d][%s] objectFlowStat isn't enable.\n", __FILE__, __LINE__,
                     __func__);
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        FlowSceneEntry& entry = m_scenes[static_cast<uint32_t>(channel)];
        // The kinds belong to one preset: a change of preset starts the set afresh, while events
        // of the same preset add to it. The preset stored here is also the one buildOsdText looks
        // at.
        if (entry.presetID != presetID || entry.kinds.empty()) {
            entry.presetID = presetID;
            entry.kinds.clear();
        }
        entry.kinds.insert(getSceneKind(scene));
    }
    // The tag is left empty, as in applyVideoAnalyseGlobal and getCurrentDayFlowData. All three
    // must build the key alike, or an event would open a second entry beside the configured or
    // reloaded one.
    const FlowKey key{channel, static_cast<uint32_t>(presetID), lane, std::string()};
    std::lock_guard<std::mutex> guard(m_dataMutex);
    // The same amount goes to the day and the five-minute entry, each created on first use. The
    // mask is compared as a whole, not bit by bit: mask 2 with n = 3 adds 3 to vehicleFlow in both
    // maps.
    for (FlowCount* c : {&m_data1Day.flowNum[key], &m_data5Min.flowNum[key]}) {
        c->classType = static_cast<uint32_t>(m_classType);
        c->changed = true;
        const uint32_t v = static_cast<uint32_t>(n);
        if (typeMask == 2) c->vehicleFlow += v;
        if (typeMask == 4) c->nonVehicleFlow += v;
        if (typeMask == 1) c->humanFlow += v;
    }
    // Raised after the counts are in, so an overlay pass that sees the flag also finds the new
    // numbers.
    m_osdUpdate = true;
    return true;
}

// There is no event to read a lane from, so the count goes to lane 0, which is stored but left out
// of the overlay.
bool CRoadFlowStatImpl::appendFlowStat(int32_t n, int32_t typeMask, uint32_t,
                                       const std::string& scene, int32_t presetID,
                                       int32_t channel) {
    return count(0, n, typeMask, scene, presetID, channel);
}

bool CRoadFlowStatImpl::appendFlowStat(const Json::Value& event, int32_t n, int32_t typeMask,
                                       uint32_t, const std::string& scene, int32_t presetID,
                                       int32_t channel) {
    const Json::Value& lane = jsonMember(jsonMember(event, "Data"), "Lane");
    // The event numbers lanes from 0 and the keys from 1, which keeps 0 free for an unknown lane:
    // 0 becomes 1 and 3 becomes 4. A missing or non-integer lane gives 0.
    return count(lane.isInt() ? lane.asInt() + 1 : 0, n, typeMask, scene, presetID, channel);
}

// Zeroes day totals that match the request; the current five-minute counts are not touched.
// Channel -1 returns true with nothing cleared. A real redraw is done only if some entry matched.
bool CRoadFlowStatImpl::clearStat(const Traffic::StatInfo& info) {
    APP_INFO("appinfo CRoadFlowStat::clearStat channel:%d, presetId:%d, typeMask:%d\n",
             info.channel, info.presetID, static_cast<int>(info.typeMask));
    if (info.channel == -1) return true;
    // Preset -1 is turned into 0, which matches any preset in the test below; an entry stored
    // under preset 0 likewise matches any request. For lanes, -1 plays that part on either side.
    const uint32_t preset = info.presetID == -1 ? 0 : static_cast<uint32_t>(info.presetID);
    bool matched = false;
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        for (auto& entry : m_data1Day.flowNum) {
            const FlowKey& k = entry.first;
            if (k.channel != info.channel) continue;
            if (k.presetID != preset && k.presetID != 0 && preset != 0) continue;
            if (k.lane != info.lane && k.lane != -1 && info.lane != -1) continue;
            // Has the next update pass replace the stored row, so that a reload does not bring the
            // old total back.
            entry.second.changed = true;
            // Here the mask is read bit by bit, unlike in count(): 6 clears vehicles and non-motor
            // vehicles and keeps the people.
            if (info.typeMask & 1) entry.second.humanFlow = 0;
            if (info.typeMask & 2) entry.second.vehicleFlow = 0;
            if (info.typeMask & 4) entry.second.nonVehicleFlow = 0;
            matched = true;
        }
    }
    if (matched) {
        updateAllScenesOsd(false);
        switchThread();
    }
    return true;
}

// Joins one piece per configured lane with a bar between them. Each piece shows vehicles and
// non-motor vehicles added together, so 7 and 2 show as 9; people are not included.
std::string CRoadFlowStatImpl::buildOsdText(int32_t channel) {
    int32_t preset;
    {
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        preset = m_scenes[static_cast<uint32_t>(channel)].presetID;
    }
    if (preset == 1000) return std::string();
    std::map<FlowKey, FlowCount> entries;
    {
        std::lock_guard<std::mutex> guard(m_dataMutex);
        // getChannelFlowData locks m_laneMutex while m_dataMutex is held here. Code that needs
        // both has to take them in this order, or the two could block each other.
        entries = getChannelFlowData(m_data1Day.flowNum, channel);
    }
    std::string text;
    for (const auto& entry : entries) {
        if (entry.first.lane == 0) continue;
        char piece[128];
        std::snprintf(piece, sizeof piece, "%s%u :%u|", Manager::CLocales::translate("&ivs.CarWay"),
                      static_cast<unsigned>(entry.first.lane),
                      entry.second.vehicleFlow + entry.second.nonVehicleFlow);
        text += piece;
    }
    // Takes off the bar after the last lane. The test is needed because pop_back on an empty
    // string is undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

// Keeps the entries whose lane is configured for their own preset. A count can arrive for a lane
// that is not in the configuration; it is stored, but it does not reach the overlay. m_laneMutex
// is taken here, so the caller must not hold it.
std::map<CTrafficFlowStatImpl::FlowKey, CTrafficFlowStatImpl::FlowCount>
CRoadFlowStatImpl::getChannelFlowData(const std::map<FlowKey, FlowCount>& map, int32_t channel) {
    std::map<FlowKey, FlowCount> out;
    std::lock_guard<std::mutex> guard(m_laneMutex);
    for (const auto& entry : map) {
        if (entry.first.channel != channel) continue;
        const auto& lanes = m_laneNumbers[static_cast<uint32_t>(channel)][entry.first.presetID];
        if (lanes.count(entry.first.lane) != 0) out.insert(entry);
    }
    return out;
}

void CRoadFlowStatImpl::onVerifyConfigRoadFlowStat(const Json::Value& config, int& result) {
    verifyFlowStatConfig(config, result, "onVerifyConfigRoadFlowStat");
}

// The table is parsed before the lock and swapped in whole, so count() sees either the old or the
// new one and waits no longer than the swap takes.
void CRoadFlowStatImpl::applyRoadFlowStat(const Json::Value& config) {
    // People are never counted on the road: "Human" enables nothing here.
    StatEnableMap map = parseStatEnable(config, false, "onConfigRoadFlowStat");
    std::lock_guard<std::mutex> guard(m_configMutex);
    m_statEnable.swap(map);
}

void CRoadFlowStatImpl::onConfigRoadFlowStat(const char*,
                                             const std::shared_ptr<Json::Value>& config) {
    // A null pointer is handled like an empty document, here and in the other two handlers.
    applyRoadFlowStat(config ? *config : Json::Value());
    updateAllScenesOsd(false);
    switchThread();
}

// Takes the position in the array as the channel, up to the 16 that m_osdEnable is used for, and
// works out each channel's flag again from the new title and the rules already held.
void CRoadFlowStatImpl::applyVideoWidget(const Json::Value& config) {
    APP_INFO("appinfo RoadFlowTitle:%s\n",
             jsonCompact(jsonMember(jsonElement(config, 0), "RoadFlowTitle")).c_str());
    std::lock_guard<std::mutex> guard(m_configMutex);
    m_flowTitles = Json::Value(Json::arrayValue);
    const Json::ArrayIndex n = config.isArray() ? std::min<Json::ArrayIndex>(config.size(), 16) : 0;
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        m_flowTitles[i] = jsonMember(config[i], "RoadFlowTitle");
        m_osdEnable[i] = isOsdEnable(m_flowTitles[i], jsonElement(m_flowRules, i));
    }
}

void CRoadFlowStatImpl::onConfigVideoWidget(const char*,
                                            const std::shared_ptr<Json::Value>& config) {
    applyVideoWidget(config ? *config : Json::Value());
    updateAllScenesOsd(false);
    switchThread();
}

// The first entry with a boolean SupportSnapTraffic decides, even if it is false; later ones are
// not looked at. Without one the answer is false.
bool CRoadFlowStatImpl::isSupportSnapTraffic() {
    Json::Value traffic;
    CAppDefinition::instance()->getValue("MultiTraffic", traffic);
    for (const Json::Value& entry : traffic)
        if (entry.isObject() && entry.isMember("SupportSnapTraffic") &&
            entry["SupportSnapTraffic"].isBool())
            return entry["SupportSnapTraffic"].asBool();
    return false;
}

// Gives each lane of the channel's Traffic scenes a toll-gate rule if it has none for the same
// preset and lane number. Added rules go into the local document too, so a repeated lane number,
// or a later call, finds the rule and adds no second one.
void CRoadFlowStatImpl::setDefaultTrafficTollGateRule(const Json::Value& channelDoc,
                                                      Json::ArrayIndex channel) {
    if (!m_configMgr) return;
    Json::Value rules;
    currentConfig(*m_configMgr, "VideoAnalyseRule", rules);
    for (const std::string& name : jsonMemberNames(channelDoc)) {
        const Json::Value& scene = channelDoc[name];
        if (name.find("Scene") == std::string::npos ||
            jsonText(jsonMember(scene, "Type")) != "Traffic")
            continue;
        const Json::Value& lanes = jsonMember(jsonMember(scene, "Detail"), "Lanes");
        if (!lanes.isArray()) continue;
        const int32_t preset = jsonInt(jsonMember(scene, "PtzPresetId"));
        for (const Json::Value& lane : lanes) {
            // Compared and stored as the configuration has it, without the shift by one used for
            // the count keys. A lane without a number is handled as -1.
            const int32_t laneNumber = jsonHas(lane, "Number") ? jsonInt(lane["Number"]) : -1;
            bool present = false;
            for (const Json::Value& rule : jsonElement(rules, channel))
                present |=
                    jsonText(jsonMember(rule, "Type")) == "TrafficTollGate" &&
                    jsonInt(jsonMember(rule, "PtzPresetId")) == preset &&
                    jsonInt(jsonMember(jsonMember(rule, "Config"), "LaneNumber")) == laneNumber;
            if (present) continue;
            Json::Value templates;
            CAppIntelliMgr::instance()->getTemplateRule("Traffic", templates);
            const Json::Value& gate = jsonMember(templates, "TrafficTollGate");
            // Without the product's toll-gate template the lane gets no rule, and the rules
            // stay as the user left them.
            if (!jsonHas(gate, "PtzPresetId")) continue;
            Json::Value rule = gate;
            rule["PtzPresetId"] = preset;
            rule["Config"]["LaneNumber"] = laneNumber;
            // Anything that is not an array is replaced first, since append needs an array or
            // null.
            if (!rules.isArray()) rules = Json::Value(Json::arrayValue);
            if (!rules[channel].isArray()) rules[channel] = Json::Value(Json::arrayValue);
            rules[channel].append(rule);
            APP_INFO("appinfo setDefaultAndConfig VideoAnalyseRule Cfg:%s\n",
                     jsonStyled(rules).c_str());
            // The whole document is handed over after each added rule, with the user's existing
            // rules still in it.
            m_configMgr->setDefaultAndConfig("VideoAnalyseRule", Json::Value(), rules);
        }
    }
}

// Rebuilds scenes and lanes from the document, fits the day totals to the configured lanes and
// reloads today's stored counts. Returns false when no channel has a Traffic scene, which tells
// the handler that nothing is left to draw.
bool CRoadFlowStatImpl::applyVideoAnalyseGlobal(const Json::Value& config) {
    {
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        m_scenes.clear();
    }
    std::map<uint32_t, std::map<uint32_t, std::set<int32_t>>> lanes;
    Json::Value removed(Json::arrayValue);
    const bool snapTraffic = config.isArray() && isSupportSnapTraffic();
    for (Json::ArrayIndex c = 0; config.isArray() && c < config.size(); ++c) {
        if (snapTraffic) setDefaultTrafficTollGateRule(config[c], c);
        const Json::Value* scene = nullptr;
        // The first scene of type Traffic, in the order of the member names, stands for the
        // channel; further ones are not used for counting.
        for (const std::string& name : jsonMemberNames(config[c]))
            if (name.find("Scene") != std::string::npos &&
                jsonText(jsonMember(config[c][name], "Type")) == "Traffic") {
                scene = &config[c][name];
                break;
            }
        // The channel is no longer in m_scenes, so updateAllScenesOsd would pass it by and its
        // last text would stay on screen. It is blanked here, and the remembered text dropped so
        // that the same text can be drawn again later.
        if (scene == nullptr) {
            APP_DEBUG("appdebug3 disableVideoOsd channel:%u\n", c);
            {
                std::lock_guard<std::mutex> guard(m_textMutex);
                m_lastOsdText.erase(static_cast<int32_t>(c));
            }
            clearOsd(static_cast<int32_t>(c));
            continue;
        }
        const uint32_t preset = jsonUInt(jsonMember(*scene, "PtzPresetId"));
        std::set<int32_t>& laneSet = lanes[c][preset];
        // Shifted by one to match the keys made from events: configured lanes 0, 1 and 2 become 1,
        // 2 and 3.
        for (const Json::Value& lane : jsonMember(jsonMember(*scene, "Detail"), "Lanes"))
            laneSet.insert(jsonInt(jsonMember(lane, "Number")) + 1);
        {
            std::lock_guard<std::mutex> guard(m_dataMutex);
            for (int32_t lane : laneSet) {
                const FlowKey key{static_cast<int32_t>(c), preset, lane, std::string()};
                // A lane that already has a total keeps it. A new one gets an entry of zeros, so
                // it shows on the overlay before its first vehicle, and is marked changed so that
                // its row is written.
                if (m_data1Day.flowNum.count(key) != 0) continue;
                FlowCount& count = m_data1Day.flowNum[key];
                count.classType = static_cast<uint32_t>(m_classType);
                count.changed = true;
                APP_INFO("appinfo m_data1Day.flowNum lane:%d\n", lane);
            }
            for (auto it = m_data1Day.flowNum.begin(); it != m_data1Day.flowNum.end();) {
                const FlowKey& k = it->first;
                // Drops totals of lanes that are not configured for this preset; entries of the
                // channel's other presets stay. The database rows are just noted here and removed
                // after the loop, outside the lock.
                if (k.channel == static_cast<int32_t>(c) && k.presetID == preset &&
                    laneSet.count(k.lane) == 0) {
                    APP_INFO("appinfo delete lane:%d from m_data1Day.flowNum \n", k.lane);
                    Json::Value cond(Json::objectValue);
                    cond["PresetID"] = preset;
                    cond["Channel"] = k.channel;
                    cond["Lane"] = k.lane;
                    cond["Revert0"] = k.tag;
                    // Only the road's row goes: the object flow keeps rows of lane 0 under
                    // the same channel and preset in this table.
                    cond["ClassType"] = m_classType;
                    removed.append(cond);
                    // erase returns the next valid position; stepping on from the erased entry
                    // would be undefined.
                    it = m_data1Day.flowNum.erase(it);
                } else {
                    ++it;
                }
            }
        }
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        FlowSceneEntry& entry = m_scenes[c];
        // The table was emptied at the top, but count() may have put the channel back since then,
        // perhaps under another preset, whose kinds must not carry over.
        if (entry.presetID != static_cast<int32_t>(preset)) entry.kinds.clear();
        entry.presetID = static_cast<int32_t>(preset);
        // Gives the channel a scene kind before any event has arrived, as getOsdText checks this
        // set before it builds a text.
        entry.kinds.insert(5);
    }
    {
        std::lock_guard<std::mutex> guard(m_laneMutex);
        // The list is built aside and swapped in whole, so an overlay pass does not see it half
        // filled. Channels without a Traffic scene lose their lanes by the same step.
        m_laneNumbers.swap(lanes);
    }
    bool none;
    {
        std::lock_guard<std::mutex> guard(m_sceneMutex);
        none = m_scenes.empty();
    }
    if (none) return false;
    if (!openShowDataBase())
        APP_ERROR("%s[%d][%s] openDatabase failed!\n", __FILE__, __LINE__,
                  "onConfigVideoAnalyseGlobal");
    // Must come before the reload on the next line, which would otherwise read the dropped lanes
    // back into the day map.
    for (const Json::Value& cond : removed) m_showDataBase.remove(cond);
    getCurrentDayFlowData();
    return true;
}

void CRoadFlowStatImpl::onConfigVideoAnalyseGlobal(const char*,
                                                   const std::shared_ptr<Json::Value>& config) {
    APP_DEBUG("appdebug3 CRoadFlowStatImpl::onConfigVideoAnalyseGlobal\n");
    if (!applyVideoAnalyseGlobal(config ? *config : Json::Value())) return;
    updateAllScenesOsd(false);
    switchThread();
}

// Reads today's rows of this class back into the day map, so the totals go on from the stored
// values after a restart. If the query fails, the map and the day bounds stay as they were.
bool CRoadFlowStatImpl::getCurrentDayFlowData() {
    APP_INFO("appinfo CRoadFlowStatImpl::getCurrentDayFlowData\n");
    // For a clock of 200000 the day runs from 172800 up to but not including 259200.
    // saveShowFlowData keeps its StartTime within the day of the totals, so this range does not
    // pick up yesterday's rows.
    const uint64_t day = now() / 86400 * 86400;
    char condition[160];
    std::snprintf(condition, sizeof condition,
                  "PresetID >= 0 and ClassType = %d and StartTime >= %" PRIu64
                  " and StartTime < %" PRIu64,
                  m_classType, day, day + 86400);
    Json::Value rows;
    if (!queryDayTotals(m_showDataBase, condition, true, rows)) return false;
    APP_INFO("appinfo queryBySql info:%s\n", jsonCompact(rows).c_str());
    std::lock_guard<std::mutex> guard(m_dataMutex);
    for (const Json::Value& row : rows) {
        const FlowKey key{jsonInt(row["Channel"]), jsonUInt(row["PresetID"]), jsonInt(row["Lane"]),
                          std::string()};
        FlowCount& c = m_data1Day.flowNum[key];
        c.vehicleFlow = jsonUInt(row["VehicleFlow"]);
        c.nonVehicleFlow = jsonUInt(row["NonVehicleFlow"]);
        c.humanFlow = jsonUInt(row["HumanFlow"]);
        c.classType = static_cast<uint32_t>(m_classType);
        // The count now equals its stored row, so there is nothing to write back.
        c.changed = false;
    }
    m_data1Day.startTime = day;
    m_data1Day.endTime = day + 86400;
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
