// Keeps the people counts of one channel as running totals per plan and area, and answers searches
// over the rows stored in its databases. A search takes two steps: startFind checks the condition,
// works out how many items it will give and stores it under a token, and doFind looks the token up
// and reads pages by the condition's rule type and granularity. Both steps align the time range
// with alignRange, so that period counts and pages agree. Relay requests find their server through
// a router indexed by channel and hold its lock shared while they run, which makes a server's
// destructor wait for them.
#define KV_SOURCE_NAME "Src/business/videoStatServer/VideoStatServer"

#include "app/business/videostatserver/CVideoStatServer.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <shared_mutex>
#include <tuple>

#include "app/analyser/FrameworkLog.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/config/SpecialConfigTool.h"
#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/LastError.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kService = "videoStatServer";
// The limit is checked after a search was added, so 511 stay open and the 512th pushes one out.
const size_t kMaxSearches = 511;
// The oldest stay is dropped before a new one is added, so the history never grows past 101
// entries.
const uint32_t kMaxStayHistory = 101;
// Used for reading conditions and for writing items, so a time taken from an item can be used in a
// new condition.
const char* const kTimeForm = "yyyy-MM-dd HH:mm:ss";

// The servers requests reach, by channel; requests hold it shared while they run.
struct Router {
    // Taken shared by requests and by find(), and exclusively where a slot changes: in enlist and
    // in the destructor.
    std::shared_timed_mutex mutex;
    // The pointers are not owned. Null means that the channel has no server, and the braces make
    // all slots start that way.
    std::array<CVideoStatServer*, videoStatServerChannels> servers{};
};

Router& router() {
    static Router* r = new Router;  // process lifetime: relay threads may still call in at exit
    return *r;
}

// The one procedure the relay calls for all channels. It answers two methods itself and hands the
// others to the channel's server, which must already exist: apart from "factory.instance", a
// request does not make one.
bool serviceProc(int channel, const std::string&, const std::string& method,
                 const Json::Value& request, const BPTool::CBinaryData&, Json::Value& reply,
                 BPTool::CBinaryData&) {
    // These two are answered before the router's lock is taken. instance() may call enlist, which
    // needs that lock exclusively; under a shared lock of the same thread it would wait for ever.
    if (method == "listMethod" || method == "factory.instance") {
        APP_INFO("appinfo frServerFunc %s %s\n", method.c_str(), jsonStyled(request).c_str());
        bool ok = true;
        if (method == "listMethod")
            reply["method"] = CVideoStatServer::methodList();
        else if (channel < 0 ||
                 CVideoStatServer::instance(static_cast<unsigned>(channel)) == nullptr)
            ok = false;
        else
            reply["result"] = 1;
        APP_INFO("appinfo frServerFunc %s %s\n", method.c_str(), jsonStyled(reply).c_str());
        return ok;
    }
    // Held until handleRequest has returned. The destructor needs the lock exclusively before it
    // ends, so a server's members stay alive while a request runs in it.
    std::shared_lock<std::shared_timed_mutex> guard(router().mutex);
    // The range is tested before the slot is read, because the channel comes from the request and
    // is used as an index.
    if (channel < 0 || channel >= videoStatServerChannels || router().servers[channel] == nullptr) {
        APP_WARN("appwarn videoStatServer no server of channel %d\n", channel);
        return false;
    }
    return router().servers[channel]->handleRequest(method, request, reply);
}

void enlist(CVideoStatServer* server) {
    {
        // The inner block ends the lock before the relay is looked up, so running requests are not
        // held up by registration.
        std::unique_lock<std::shared_timed_mutex> guard(router().mutex);
        // The newest server of a channel replaces the one before it in the router; the replaced
        // one is not deleted.
        router().servers[server->channel()] = server;
    }
    // Without a relay the server is still in the router and find() returns it. The next enlist
    // tries the registration again.
    auto relay = Component::getComponentInstance<AppIntelli::IRPCServerRelay>(
        Component::ClassID::local, Component::ServerInfo::none);
    // One procedure serves every channel; a relay that has it already answers false.
    if (relay) relay->setServiceProc(kService, &serviceProc);
}

class CZV3VideoStatServerFactory : public Component::TLocalFactory<IVideoStatServer::IFactory> {
public:
    // A negative channel is turned away before the cast, which would make 4294967295 of -1. The
    // server handed out belongs to instance(), not to the caller.
    IVideoStatServer* create(int channel) override {
        return channel < 0 ? nullptr : CVideoStatServer::instance(static_cast<unsigned>(channel));
    }
};

// The type is tested first because asCString is meant for text values. A number or a list
// therefore counts as an unreadable time, and time keeps its value.
bool parseTime(const Json::Value& value, Infra::CTime& time) {
    return value.isString() && time.parse(value.asCString(), kTimeForm);
}

// The period arithmetic below runs on these seconds, with timeOf as the way back. Cutting days at
// multiples of 86400 relies on the count starting at a midnight.
uint64_t secondsOf(const Infra::CTime& t) {
    return Infra::CTime::calendarSeconds(t);
}

Infra::CTime timeOf(uint64_t s) {
    return Infra::CTime::fromCalendarSeconds(s);
}

// The length in minutes of a search's "Minute" periods: "GranularityExt", 5 when absent or 0.
int minutesOf(const Json::Value& condition) {
    // Other lengths are passed on as they are; alignRange then refuses "Minute" periods that are
    // not 1 or 5 minutes long.
    const int ext = jsonInt(jsonMember(condition, "GranularityExt"));
    return ext == 0 ? 5 : ext;
}

// The start of the period after the one that starts at s.
uint64_t nextPeriodStart(const std::string& granularity, int minutes, uint64_t s) {
    // Hours, days and minutes have a fixed length, so a step is an addition. The name has to be
    // one that alignRange accepted, since what is not recognised here is stepped as a month.
    if (granularity == "Hour") return s + 3600;
    if (granularity == "Day") return s + 86400;
    if (granularity == "Minute") return s + 60ull * static_cast<uint64_t>(minutes);
    // Months differ in length, so the step goes through the calendar: 2026-01-01 leads to
    // 2026-02-01, and 2026-12-01 to 2027-01-01.
    const Infra::CTime t = timeOf(s);
    return secondsOf(t.month == 12 ? Infra::CTime(t.year + 1, 1, 1, 0, 0, 0)
                                   : Infra::CTime(t.year, t.month + 1, 1, 0, 0, 0));
}

}  // namespace

// Adds a count to the period fromPeriod and to the ones after it, up to and including total. One
// call with hour thus raises the section and total figures too, and this works only as long as the
// enumeration keeps the finer periods first and total last.
void AreaCountRecord::add(unsigned kind, unsigned fromPeriod, uint32_t v) {
    // The kind is an index into counts, so a kind past the eight known ones is ignored.
    if (kind >= 8) return;
    for (unsigned p = fromPeriod; p <= total; ++p) counts[kind][p] += v;
}

void registerVideoStatServerFactory() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    static CZV3VideoStatServerFactory* factory = nullptr;
    // The factory is made on the first call; later calls find the pointer set and do nothing. The
    // lock keeps two threads from both making one.
    if (factory == nullptr) factory = new CZV3VideoStatServerFactory;  // process lifetime
}

const Json::Value& CVideoStatServer::methodList() {
    // Built once on first use and then shared, so the reference handed out stays valid for the
    // life of the process.
    static const Json::Value list = [] {
        Json::Value l(Json::arrayValue);
        for (const char* m :
             {"videoStatServer.listMethod", "videoStatServer.factory.instance",
              "videoStatServer.destroy", "videoStatServer.start", "videoStatServer.stop",
              "videoStatServer.getSummary", "videoStatServer.startFind", "videoStatServer.doFind",
              "videoStatServer.stopFind", "videoStatServer.clearSectionStat",
              "videoStatServer.attach", "videoStatServer.detach", "videoStatServer.getHeatMap",
              "videoStatServer.attachHeatMapProc", "videoStatServer.detachHeatMapProc",
              "videoStatServer.getAreaInfo", "videoStatServer.attachStatistics",
              "videoStatServer.detachStatistics"})
            l.append(m);
        return l;
    }();
    return list;
}

// Gives the channel's server, making and enlisting it on first use. Null comes back only for a
// channel outside the router's range.
CVideoStatServer* CVideoStatServer::instance(unsigned channel) {
    if (channel >= videoStatServerChannels) {
        APP_WARN("appwarn CVideoStatServer::instance() The channel[%d] is illegal! \n",
                 static_cast<int>(channel));
        return nullptr;
    }
    static std::mutex mutex;
    static std::array<CVideoStatServer*, videoStatServerChannels> servers{};
    // The lock is held over the lookup, the construction and the enlisting, so a channel gets one
    // process-wide server. It is taken before the router's lock, never after it, and it does not
    // nest: code reached from the constructor must not call instance().
    std::lock_guard<std::mutex> guard(mutex);
    // A server made over a directory of its own and put in for the channel (tests) answers for
    // the channel while it lives; afterwards the process-wide one is put back.
    CVideoStatServer* current = find(channel);
    if (current != nullptr && current != servers[channel]) return current;
    if (servers[channel] == nullptr)
        servers[channel] = new CVideoStatServer(channel);  // process lifetime
    // True right after the server was made, and also when a test's server has left the slot empty.
    // On the usual path both pointers are equal and nothing is registered again.
    if (current != servers[channel]) enlist(servers[channel]);
    return servers[channel];
}

// Puts a server made by its owner in charge of its channel. The constructor does not do this, so a
// server that never calls it stays out of reach of requests.
void CVideoStatServer::serveChannel() {
    if (m_channel < videoStatServerChannels) enlist(this);
}

CVideoStatServer* CVideoStatServer::find(unsigned channel) {
    if (channel >= videoStatServerChannels) return nullptr;
    // The lock covers the lookup only. A caller that gets a server which is not process-wide has
    // to make sure that it outlives the use.
    std::shared_lock<std::shared_timed_mutex> guard(router().mutex);
    return router().servers[channel];
}

// The values set here are the fallbacks for whatever the product definition leaves out. The
// definition is read next, then the data path is set up, and the rule configuration is applied
// last, because its handler looks at m_directionExclusive from the definition.
CVideoStatServer::CVideoStatServer(unsigned channel, const std::string& directory)
    : m_interval(60),
      m_delayedUpdate(false),
      m_channel(channel),
      m_insideCount(0),
      m_nextToken(0),
      m_findByChannel(false),
      m_passed(false),
      m_autoClear(false),
      m_scheduleReport(false),
      m_storageMode(0),
      m_duplicateRemoval(false),
      m_aiMode(false),
      m_timeCfgNum(0),
      m_manStaySync(300),
      m_manStayInsert(2000),
      m_queueSync(300),
      m_queueInsert(2000),
      m_specialFilter(false),
      m_directionExclusive(false),
      m_timer("VideoStatTimer"),
      m_delayTimer("VideoStatDelayTimer"),
      m_periodMs(0),
      m_directory(directory) {
    readProductDefinition();
    initDataPath();
    // The manager is kept in a member so that the destructor detaches from the same one.
    m_configMgr = Platform::configMgr();
    if (m_configMgr) {
        // The rules in force are fetched and passed to the handler by hand; the attach after it is
        // for later changes.
        Json::Value rules;
        if (currentConfig(*m_configMgr, "VideoAnalyseRule", rules))
            onConfigVideoAnalyseRule("VideoAnalyseRule", std::make_shared<Json::Value>(rules));
        m_configMgr->attach(
            "VideoAnalyseRule",
            AppIntelli::IExtConfigMgr::Proc(&CVideoStatServer::onConfigVideoAnalyseRule, this),
            this);
    }
}

CVideoStatServer::~CVideoStatServer() {
    // Both timers are stopped and waited for before anything else, so no update runs while the
    // databases are flushed or the object goes away.
    m_timer.StopAndWait();
    m_delayTimer.StopAndWait();
    flushDatabases();
    if (m_configMgr)
        m_configMgr->detach(
            "VideoAnalyseRule",
            AppIntelli::IExtConfigMgr::Proc(&CVideoStatServer::onConfigVideoAnalyseRule, this),
            this);
    else
        APP_WARN("appwarn CVideoStatServer::~CVideoStatServer() get config manager failed\n");
    // Waits for the requests that hold the lock shared. The slot is emptied only if it still holds
    // this server, so a newer server of the channel stays reachable.
    std::unique_lock<std::shared_timed_mutex> guard(router().mutex);
    if (m_channel < videoStatServerChannels && router().servers[m_channel] == this)
        router().servers[m_channel] = nullptr;
}

Infra::CVersion CVideoStatServer::getVersion() {
    return Infra::CVersion("VideoStatServer", 1, 0, 0, "", "May 23 2026");
}

void CVideoStatServer::readProductDefinition() {
    Json::Value multi;
    // "NumberStatMult" has one entry per channel, and the entry at m_channel is this server's own.
    // A setting that is absent, or often one of the wrong type, leaves the constructor's value.
    CAppDefinition::instance()->getValue("NumberStatMult", multi);
    // With no definition at all, area 1 of plan 0 is registered for counting, so that there is one
    // area to count into.
    if (multi.empty()) registerStatRule(0, 1, 0, Json::Value());
    const Json::Value& own = jsonElement(multi, m_channel);
    const Json::Value& interval = jsonMember(own, "NumberStatInterval");
    // The interval is in seconds and never below 60: a value of 30 becomes 60, and 300 stays 300.
    if (!interval.isNull()) m_interval = jsonUInt(interval) > 60 ? jsonUInt(interval) : 60;
    if (jsonMember(own, "SupportDelayUpdateNumber").isBool())
        m_delayedUpdate = own["SupportDelayUpdateNumber"].asBool();
    if (jsonHas(own, "SupportSpecialPersonFilter"))
        m_specialFilter = jsonBool(own["SupportSpecialPersonFilter"]);
    const Json::Value& accurate = jsonMember(own, "AccurateNumberStat");
    // The key is looked up by its exact text, so its spelling here must stay the one the
    // definition uses.
    if (jsonHas(accurate, "SupporDirectionExclusive"))
        m_directionExclusive = jsonBool(accurate["SupporDirectionExclusive"]);
    // Later entries win: each one that carries a setting overwrites what an earlier entry set.
    // "ManNumDetection" is looked at only in entries without "NumberStat".
    for (const Json::Value& rule : jsonMember(own, "SupportedRules")) {
        if (jsonHas(rule, "NumberStat")) {
            const Json::Value& n = rule["NumberStat"];
            if (jsonMember(n, "SupportPassed").isBool()) m_passed = n["SupportPassed"].asBool();
            if (jsonMember(n, "SupportAutoClear").isBool())
                m_autoClear = n["SupportAutoClear"].asBool();
            // Mode 1 keeps rows of five minutes and mode 2 rows of one minute beside the hourly
            // ones. With another mode there are no such rows, and appendInsideManEx and
            // periodRecord pass over them.
            if (jsonMember(n, "SupportStoragePeriod").isUInt())
                m_storageMode = n["SupportStoragePeriod"].asUInt();
            const Json::Value& dup = jsonMember(jsonMember(n, "SupportDuplicateRemove"), "Enable");
            if (dup.isBool()) {
                m_duplicateRemoval = dup.asBool();
                if (m_duplicateRemoval) {
                    // With duplicate removal on, the number is at least 1; a positive "TimeCfgNum"
                    // replaces it. Without duplicate removal it stays 0.
                    m_timeCfgNum = 1;
                    const Json::Value& cfg = jsonMember(accurate, "TimeCfgNum");
                    if (cfg.isIntegral() && jsonInt(cfg) > 0) m_timeCfgNum = jsonInt(cfg);
                }
            }
        } else if (jsonMember(jsonMember(rule, "ManNumDetection"), "SupportAIMode").isBool()) {
            m_aiMode = rule["ManNumDetection"]["SupportAIMode"].asBool();
        }
    }
    const Json::Value& schedule = jsonMember(own, "SupportScheduleReport");
    if (!schedule.isNull()) {
        m_scheduleReport = jsonBool(jsonMember(schedule, "Enable"));
        for (const Json::Value& p : jsonMember(schedule, "SupportPeriod"))
            m_schedulePeriods.push_back(jsonInt(p));
    }
    // Unlike the settings above, this one is taken from the first entry that states it, whichever
    // channel that entry belongs to.
    for (const Json::Value& entry : multi)
        if (jsonMember(entry, "SupportFindDBbyChannel").isBool()) {
            m_findByChannel = entry["SupportFindDBbyChannel"].asBool();
            break;
        }
    Json::Value db;
    CAppDefinition::instance()->getValue("NumberStatDB", db);
    // Periods are raised to at least 60: 10 becomes 60, and 300 stays. A value that is not an
    // integer leaves the default in place.
    auto sync = [](const Json::Value& v, uint32_t& out) {
        if (v.isInt()) out = v.asInt() > 60 ? static_cast<uint32_t>(v.asInt()) : 60;
    };
    // Here 0 is accepted as a value of its own, while a negative number leaves the default.
    auto count = [](const Json::Value& v, uint32_t& out) {
        if (v.isInt() && v.asInt() >= 0) out = static_cast<uint32_t>(v.asInt());
    };
    sync(jsonMember(jsonMember(db, "ManNumDetection"), "SyncPeriod"), m_manStaySync);
    count(jsonMember(jsonMember(db, "ManNumDetection"), "MaxInsertCount"), m_manStayInsert);
    sync(jsonMember(jsonMember(db, "QueueDetection"), "SyncPeriod"), m_queueSync);
    count(jsonMember(jsonMember(db, "QueueDetection"), "MaxInsertCount"), m_queueInsert);
}

void CVideoStatServer::onConfigVideoAnalyseRule(const char*,
                                                const std::shared_ptr<Json::Value>& config) {
    // A missing configuration is treated as an empty one: the loops find nothing and the method
    // ends with the warning below.
    const Json::Value& all = config ? *config : Json::Value::nullSingleton();
    const Json::Value* found = nullptr;
    // The search covers all channels and stops at the first counting or people-number rule, so the
    // rule checked below need not be one of this server's channel.
    for (const Json::Value& channel : all) {
        for (const Json::Value& rule : channel) {
            const std::string type = jsonText(jsonMember(rule, "Type"));
            if (type == "NumberStat" || type == "StereoNumberStat" || type == "ManNumDetection") {
                found = &rule;
                break;
            }
        }
        if (found != nullptr) break;
    }
    if (found == nullptr) {
        APP_WARN("appwarn CVideoStatServer::onConfigVideoAnalyseRule rule NumberStat not exsit \n");
        return;
    }
    // Done before the time sections are checked, so that an unreadable section does not keep the
    // directions from being loaded.
    if (m_directionExclusive) loadDuplicateRemoveConfig(all);
    const Json::Value& sections = jsonMember(jsonMember(*found, "EventHandler"), "TimeSection");
    // A week is seven lists, and in each of them six texts are read. A text such as "1
    // 00:00:00-23:59:59" is readable because it fills all seven numbers: the leading one and two
    // times of three. The first bad text ends both loops.
    bool readable = sections.isArray() && sections.size() == 7;
    for (Json::ArrayIndex d = 0; readable && d < 7; ++d)
        for (Json::ArrayIndex i = 0; readable && i < 6; ++i) {
            int v[7];
            const std::string text = jsonText(jsonElement(sections[d], i));
            readable = std::sscanf(text.c_str(), "%d %02d:%02d:%02d-%02d:%02d:%02d", &v[0], &v[1],
                                   &v[2], &v[3], &v[4], &v[5], &v[6]) == 7;
        }
    if (!readable) {
        APP_WARN("appwarn CVideoStatServer::onConfigVideoAnalyseRule get timesection failed %s\n",
                 jsonStyled(sections).c_str());
        return;
    }
    const Json::Value& cfg = jsonMember(*found, "Config");
    if (!jsonMember(cfg, "EnterThreshold").isInt() || !jsonMember(cfg, "ExitThreshold").isInt() ||
        !jsonMember(cfg, "InsideThreshold").isInt())
        APP_WARN(
            "appwarn CVideoStatServer::onConfigVideoAnalyseRule, number stat config is not "
            "right,cfgNumStat is %s\n",
            jsonStyled(*found).c_str());
}

void CVideoStatServer::loadDuplicateRemoveConfig(const Json::Value& rules) {
    // Unlike the search for a rule in the handler, this reads the rules of the server's own
    // channel only.
    const Json::Value& own = jsonElement(rules, m_channel);
    std::lock_guard<std::mutex> guard(m_directionMutex);
    for (const Json::Value& rule : own) {
        if (!jsonHas(rule, "Config") || jsonText(jsonMember(rule, "Type")) != "NumberStat")
            continue;
        const Json::Value& dup = jsonMember(jsonMember(rule, "Config"), "DuplicateRemove");
        // Rules without duplicate removal leave no entry, and getDuplicateDirection then answers 0
        // for their area.
        if (!jsonBool(jsonMember(dup, "Enable"))) continue;
        const uint32_t plan = jsonUInt(jsonMember(rule, "PtzPresetId"));
        const uint32_t area = jsonUInt(jsonMember(rule["Config"], "AreaID"));
        // 1 stands for "Enter", 2 for "Leave" and 0 for neither. The first recognised name
        // decides: a list of "Leave" and "Enter" gives 2.
        uint32_t direction = 0;
        for (const Json::Value& d : jsonMember(dup, "Direction")) {
            const std::string name = jsonText(d);
            if (name == "Enter" || name == "Leave") {
                direction = name == "Enter" ? 1 : 2;
                break;
            }
        }
        m_duplicateDirection[plan].emplace(area, direction);
    }
}

uint32_t CVideoStatServer::getDuplicateDirection(uint32_t plan, uint32_t area) {
    // The lookups use find and not the index operator, so that asking for an unknown plan or area
    // adds nothing to the map. Such a question is answered with 0, no direction.
    std::lock_guard<std::mutex> guard(m_directionMutex);
    auto p = m_duplicateDirection.find(plan);
    if (p == m_duplicateDirection.end()) return 0;
    auto a = p->second.find(area);
    return a == p->second.end() ? 0 : a->second;
}

// ---- count input --------------------------------------------------------------------------------

AreaCountRecord CVideoStatServer::newAreaRecord(uint32_t plan, uint32_t area) {
    // The braces set all counts to 0; the fields that need another value follow.
    AreaCountRecord record{};
    record.planId = static_cast<uint8_t>(plan);
    record.areaId = static_cast<uint8_t>(area);
    record.ruleKind = 0;
    record.clearSetting[0] = 7;
    record.lastRefresh = Infra::CTime::getCurrentTime();
    return record;
}

// Prepares an area for input of one kind: 0 for entered and exited counts, 1 for people numbers, 2
// for queues. Counts for an area that was not registered are dropped, so this has to come before
// the append calls. Another kind changes nothing and is answered with true as well.
bool CVideoStatServer::registerStatRule(uint32_t plan, uint32_t area, int32_t kind,
                                        const Json::Value&) {
    if (kind == 0) {
        // The per-period record is registered first, under a lock of its own, so that it is not
        // nested inside m_areaMutex.
        if (m_storageMode == 1)
            registerPeriodStat(plan, area, m_fiveMinAreas, m_fiveMinMutex, 1, fiveMinDb().get());
        else if (m_storageMode == 2)
            registerPeriodStat(plan, area, m_oneMinAreas, m_oneMinMutex, 0, oneMinDb().get());
        std::lock_guard<std::mutex> guard(m_areaMutex);
        auto& areas = m_areas[plan];
        auto it = areas.find(area);
        // A new area starts from what loadHourStat puts into its record. An area that is already
        // known keeps its counts, and just its clear settings, refresh time and real-number flags
        // are set back.
        if (it == areas.end()) {
            AreaCountRecord record = newAreaRecord(plan, area);
            loadHourStat(plan, area, record);
            areas.emplace(area, record);
        } else {
            it->second.clearSetting[0] = 7;
            it->second.clearSetting[1] = it->second.clearSetting[2] = 0;
            it->second.lastRefresh = Infra::CTime::getCurrentTime();
            it->second.realNumberFromEntered = it->second.realNumberFromExited = 0;
        }
    } else if (kind == 1) {
        std::lock_guard<std::mutex> guard(m_manNumMutex);
        // emplace leaves an existing entry alone, so registering an area twice does not set its
        // present number back to 0. The same holds for the queues below.
        m_manNumInside[plan].emplace(area, 0u);
    } else if (kind == 2) {
        std::lock_guard<std::mutex> guard(m_queueMutex);
        m_queueInside[plan].emplace(area, 0u);
    }
    return true;
}

bool CVideoStatServer::appendEnterExitNum(uint32_t, uint32_t entered, uint32_t exited) {
    // The two numbers are wrapped in a "NumberStat" record so that they take the same lock and the
    // same way in as other counts. The remaining values keep their initial state.
    InsideMan m{};
    m.channel = static_cast<uint16_t>(m_channel);
    m.ruleType = "NumberStat";
    m.values[0] = entered;
    m.values[1] = exited;
    return appendInsideMan(m);
}

bool CVideoStatServer::appendInsideMan(InsideMan& m) {
    // Serialises this input with appendInsideManEx. It is always taken before the lock of an area
    // map; new code must keep that order.
    std::lock_guard<std::mutex> count(m_countMutex);
    // A null type becomes an empty text, which matches none of the known types and ends in the
    // warning.
    const std::string type = m.ruleType != nullptr ? m.ruleType : "";
    if (type == "ManNumDetection" || type == "QueueDetection")
        return appendStayInsideMan(m, type == "ManNumDetection");
    if (type != "NumberStat") {
        APP_WARN("appwarn ruleType is not correct\n");
        return true;
    }
    return appendNumberStatInsideMan(m);
}

bool CVideoStatServer::appendNumberStatInsideMan(const InsideMan& m) {
    std::lock_guard<std::mutex> guard(m_areaMutex);
    auto p = m_areas.find(m.plan);
    // An unknown plan or area is not an error here: the counts are dropped and the answer is true.
    if (p == m_areas.end()) return true;
    auto a = p->second.find(m.area);
    if (a == p->second.end()) return true;
    // entered, exited, passed (kind 3), entered and exited duplicates (kinds 4, 5)
    const unsigned kinds[5] = {0, 1, 3, 4, 5};
    // Values of 5, 3, 1, 2 and 0 raise kinds 0, 1, 3, 4 and 5 by these amounts, from the hour up
    // to the total.
    for (unsigned i = 0; i < 5; ++i) a->second.add(kinds[i], AreaCountRecord::hour, m.values[i]);
    return true;
}

// In contrast to appendNumberStatInsideMan, the eight values here are indexed by kind already, so
// no mapping is needed. The counts also go into the per-period record of the storage mode.
bool CVideoStatServer::appendInsideManEx(InsideMan& m) {
    std::lock_guard<std::mutex> count(m_countMutex);
    if (m.ruleType == nullptr || std::strcmp(m.ruleType, "NumberStat") != 0) {
        APP_WARN("appwarn ruleType is not correct\n");
        return true;
    }
    if (m_storageMode == 1 || m_storageMode == 2) {
        const bool five = m_storageMode == 1;
        // The choice of lock and the choice of map go together: the five-minute map has one lock,
        // the one-minute map the other. The lock ends with this block, before m_areaMutex is
        // taken.
        std::lock_guard<std::mutex> guard(five ? m_fiveMinMutex : m_oneMinMutex);
        AreaMap& periods = five ? m_fiveMinAreas : m_oneMinAreas;
        auto p = periods.find(m.plan);
        if (p != periods.end()) {
            auto a = p->second.find(m.area);
            // An area missing from the per-period map is passed over, and its hourly record below
            // is still raised.
            if (a != p->second.end())
                for (unsigned k = 0; k < 8; ++k)
                    a->second.add(k, five ? AreaCountRecord::fiveMinutes : AreaCountRecord::minute,
                                  m.values[k]);
        }
    }
    std::lock_guard<std::mutex> guard(m_areaMutex);
    auto p = m_areas.find(m.plan);
    if (p == m_areas.end()) return true;
    auto a = p->second.find(m.area);
    if (a == p->second.end()) return true;
    // The hourly record is counted from the hour upwards; the finer periods live in the per-period
    // record above.
    for (unsigned k = 0; k < 8; ++k) a->second.add(k, AreaCountRecord::hour, m.values[k]);
    return true;
}

// Takes one finished stay: the times of entry and exit in seconds, and how many people were inside
// at the entry. The stay always goes into the short history, and into the database only where
// stays are stored.
bool CVideoStatServer::appendInsideMan(const char*, uint32_t insideAtEntry, uint32_t enterTime,
                                       uint32_t exitTime) {
    {
        // The lock covers the history alone, so the database insert below does not block readers
        // of the history.
        std::lock_guard<std::mutex> guard(m_stayMutex);
        if (m_stayHistory.size() >= kMaxStayHistory) m_stayHistory.pop_front();
        m_stayHistory.emplace_back(enterTime, exitTime);
    }
    if (!isStereoManNumStored()) return true;
    Json::Value row(Json::objectValue);
    // The start of the hour of entry, by integer division: 7325 / 3600 * 3600 = 7200.
    // doStayPeriodFind groups hours, days and months by this column.
    row["StartHour"] = enterTime / 3600 * 3600;
    row["StartTime"] = enterTime;
    row["StayTime"] = exitTime - enterTime;
    // Two numbers share one column: the upper 16 bits hold the people inside at the entry, the
    // lower 16 bits those inside now, at the exit. With 3 and 2 this is 3 x 65536 + 2 = 196610,
    // and doInstantFind takes it apart again.
    row["InstantNum"] = (insideAtEntry << 16) | (m_insideCount.load() & 0xFFFF);
    // A failing storage chip gets no more writes. The stay is in the history by then, but the
    // caller is told false.
    if (SpecialConfigTool::instance()->isEmmcDying()) {
        APP_WARN("Emmc Is Dying\n");
        return false;
    }
    // The order of the tests decides the answer: without a database, or with no space left, the
    // row is skipped and the result is true. False is left for an insert that was tried and
    // failed.
    if (manStayDb() && CheckFreeSpace(1) && !manStayDb()->insert(row)) {
        // The signature as the log has always named it, whatever the compiler spells.
        APP_WARN("appwarn %s insert manNum db failed\n",
                 "virtual bool Zorvan::Intelli::CVideoStatServer::appendInsideMan(const char*, "
                 "uint32_t, uint32_t, uint32_t)");
        return false;
    }
    return true;
}

bool CVideoStatServer::clearAreaSectionStat(int32_t plan, int32_t area) {
    std::lock_guard<std::mutex> guard(m_areaMutex);
    auto p = m_areas.find(static_cast<uint32_t>(plan));
    if (p == m_areas.end()) return false;
    auto a = p->second.find(static_cast<uint32_t>(area));
    if (a == p->second.end()) return false;
    // Sets back the section figure of every kind and leaves the other periods of the record, such
    // as hour and total, as they are.
    for (auto& kind : a->second.counts) kind[AreaCountRecord::section] = 0;
    return true;
}

// Copies the record out under the lock, so the caller reads a consistent state without holding it.
// When the area is unknown, out is left untouched.
bool CVideoStatServer::areaRecord(uint32_t plan, uint32_t area, AreaCountRecord& out) {
    std::lock_guard<std::mutex> guard(m_areaMutex);
    auto p = m_areas.find(plan);
    if (p == m_areas.end() || p->second.count(area) == 0) return false;
    out = p->second[area];
    return true;
}

bool CVideoStatServer::periodRecord(uint32_t plan, uint32_t area, AreaCountRecord& out) {
    // Other storage modes have no per-period record, so there is nothing to copy.
    if (m_storageMode != 1 && m_storageMode != 2) return false;
    const bool five = m_storageMode == 1;
    std::lock_guard<std::mutex> guard(five ? m_fiveMinMutex : m_oneMinMutex);
    const AreaMap& periods = five ? m_fiveMinAreas : m_oneMinAreas;
    auto p = periods.find(plan);
    if (p == periods.end() || p->second.count(area) == 0) return false;
    // at() is used because the map is reached through a constant reference, on which the index
    // operator is not available. The count test above guarantees that the entry exists.
    out = p->second.at(area);
    return true;
}

void CVideoStatServer::getAreaSectionCounts(uint32_t plan, uint32_t area, uint32_t out[8]) {
    AreaCountRecord record;
    // For an unknown area the array stays as the caller passed it, so the caller has to set it
    // beforehand.
    if (!areaRecord(plan, area, record)) return;
    const unsigned s = AreaCountRecord::section;
    out[0] = record.counts[0][s];
    out[1] = record.counts[1][s];
    // Slot 2 is the number still inside, kept from going below 0. 5 entered and 3 exited give 2; 3
    // entered and 5 exited give 0, where the plain unsigned difference would be a number near
    // 2^32.
    out[2] =
        record.counts[0][s] > record.counts[1][s] ? record.counts[0][s] - record.counts[1][s] : 0;
    for (unsigned kind = 3; kind < 8; ++kind) out[kind] = record.counts[kind][s];
}

void CVideoStatServer::getAreaRealNumberFlags(uint32_t plan, uint32_t area, bool& entered,
                                              bool& exited) {
    // Both flags keep the caller's values when duplicates are not removed or the area is unknown,
    // so they need a start value at the call.
    if (!m_duplicateRemoval) return;
    AreaCountRecord record;
    if (!areaRecord(plan, area, record)) return;
    entered = record.realNumberFromEntered != 0;
    exited = record.realNumberFromExited != 0;
}

size_t CVideoStatServer::stayHistorySize() {
    std::lock_guard<std::mutex> guard(m_stayMutex);
    return m_stayHistory.size();
}

// ---- subscribers and the parts not built yet ----------------------------------------------------

bool CVideoStatServer::start() {
    // A second start is answered with true and changes nothing, so the running period is not begun
    // anew.
    if (m_timer.IsStarted()) {
        APP_WARN("appwarn CVideoStatServer::startTimer() numstat timer has been started\n");
        return true;
    }
    // In milliseconds. A non-zero m_periodMs takes precedence; otherwise the interval of the
    // definition counts, so 60 seconds give 60000.
    const unsigned period = m_periodMs != 0 ? m_periodMs : m_interval * 1000;
    // With delayed updates the first tick comes after a whole period, else at once.
    if (m_timer.Start(&CVideoStatServer::onTimer, this, m_delayedUpdate ? period : 0, period, 0,
                      60000))
        APP_INFO("appinfo CVideoStatServer::startTimer() start num stat timer succeed\n");
    else
        APP_WARN("appwarn CVideoStatServer::startTimer() start num stat timer failed\n");
    return true;
}

// Ends the periodic updates and sees to one last one, so that counts since the last tick are not
// left out. When the timer is not running it returns early, and the present numbers are not
// cleared.
bool CVideoStatServer::stop() {
    if (!m_timer.IsStarted()) {
        APP_WARN("appwarn CVideoStatServer::stopTimer() numstat timer has not been started\n");
        return true;
    }
    // Waiting for a running tick matters: the last update below must not run at the same time as
    // one from the timer.
    if (m_timer.StopAndWait())
        APP_INFO("appinfo CVideoStatServer::stopTimer() stop num stat timer succeed\n");
    else
        APP_WARN("appwarn CVideoStatServer::stopTimer() stop num stat timer failed\n");
    // Without delayed updates the last one runs here, on the caller's thread, before stop returns.
    if (!m_delayedUpdate) {
        onNumStatTimerProc(Infra::CTime::getCurrentTime());
    } else if (!m_delayTimer.IsStarted()) {
        // One last update, one period later.
        const unsigned period = m_periodMs != 0 ? m_periodMs : m_interval * 1000;
        if (m_delayTimer.Start(&CVideoStatServer::onDelayTimer, this, period, period, 0, 60000))
            APP_INFO(
                "appinfo CVideoStatServer::starNumberDelaytTimer() start num stat timer succeed\n");
    }
    {
        // Clearing removes the registered areas as well as their numbers; registerStatRule has to
        // be called again before they are present in these maps.
        std::lock_guard<std::mutex> guard(m_manNumMutex);
        m_manNumInside.clear();
    }
    std::lock_guard<std::mutex> guard(m_queueMutex);
    m_queueInside.clear();
    return true;
}

bool CVideoStatServer::isTimerRunning() {
    return m_timer.IsStarted();
}

// Runs on the timer's thread, so what it reaches takes part in the locking of the count maps.
void CVideoStatServer::onTimer(unsigned long) {
    onNumStatTimerProc(Infra::CTime::getCurrentTime());
}

void CVideoStatServer::onDelayTimer(unsigned long) {
    // The delay timer is started with a repeat period, so it is stopped on its first tick to make
    // it fire once. This is the timer's own callback, and so it uses Stop: StopAndWait would wait
    // for the very call it is made from.
    if (m_delayTimer.IsStarted()) m_delayTimer.Stop();
    onNumStatTimerProc(Infra::CTime::getCurrentTime());
}

bool CVideoStatServer::isDelayPending() {
    // True from a stop with delayed updates until the last update begins.
    return m_delayTimer.IsStarted();
}

bool CVideoStatServer::attach(const SummaryProc& proc) {
    APP_INFO("appinfo [%s] proc . %p, %s\n", "attach", proc.object(),
             proc.typeName() != nullptr ? proc.typeName() : "");
    // An empty handler is refused before it reaches the list, after the call has been logged.
    if (proc.empty()) return false;
    const int count = m_summary.attach(proc);
    // A negative count says that the handler is in the list already. That is logged, and the
    // answer is false, so a caller can tell a new subscription from a repeated one.
    if (count < 0) APP_WARN("appwarn proc is attached\n");
    return count > 0;
}

bool CVideoStatServer::detach(const SummaryProc& proc) {
    // An empty handler is sorted out first; otherwise a result of 0 or more means that the handler
    // was removed, with 0 when none is left.
    return !proc.empty() && m_summary.detach(proc) >= 0;
}

bool CVideoStatServer::getMethodAlias(Json::Value& alias) {
    alias["getSummary"] = "getSummaryEx";
    return true;
}

// ---- requests and searches ----------------------------------------------------------------------

bool CVideoStatServer::handleRequest(const std::string& method, const Json::Value& request,
                                     Json::Value& reply) {
    // Calls from the relay arrive here with the router's lock held shared. Code below must
    // therefore not enlist a server or make one through instance(), which would wait for that same
    // lock.
    APP_INFO("appinfo frServerFunc %s %s\n", method.c_str(), jsonStyled(request).c_str());
    const Json::Value& params = jsonMember(request, "params");
    bool ok = false;
    if (method == "startFind") {
        uint32_t token = 0;
        int32_t total = 0;
        ok = startFind(jsonMember(params, "condition"), token, total);
        // A refused search still gets both members, set to 0. As 0 is also the first valid token,
        // the caller has to look at the result and not at the token.
        reply["token"] = ok ? static_cast<int>(token) : 0;
        reply["totalCount"] = ok ? total : 0;
    } else if (method == "doFind") {
        uint64_t found = 0;
        // doFind makes this an empty list before its first check, so "info" is a list in a refused
        // reply too.
        Json::Value items;
        ok = doFind(jsonUInt(jsonMember(params, "token")), 0, jsonUInt(jsonMember(params, "count")),
                    found, items);
        reply["info"] = items;
    } else if (method == "stopFind") {
        // This method and clearSectionStat return at once: their answer is the result alone, with
        // no reply members and no second log line.
        return stopFind(jsonUInt(jsonMember(params, "token")));
    } else if (method == "clearSectionStat") {
        return clearSectionStat();
    } else {
        APP_WARN(
            "appwarn videoStatServer does not serve \"%s\" (it serves startFind, doFind, "
            "stopFind, clearSectionStat)\n",
            method.c_str());
    }
    APP_INFO("appinfo frServerFunc %s %s\n", method.c_str(), jsonStyled(reply).c_str());
    return ok;
}

// Widens a range to whole periods and counts them. It needs start before end, which startFind
// checks, since the end is lowered by one second in unsigned arithmetic. On return end is the last
// second of the last period; on false both times are unchanged.
bool CVideoStatServer::alignRange(const std::string& granularity, int minutes, Infra::CTime& start,
                                  Infra::CTime& end, uint64_t& periods) {
    // One alignment for the count and the pages: the end instant itself is not part of the range.
    uint64_t s = secondsOf(start), e = secondsOf(end) - 1;
    if (granularity == "Hour") {
        s = s / 3600 * 3600;
        e = e / 3600 * 3600 + 3599;
        periods = (e - s) / 3600 + 1;
    } else if (granularity == "Day") {
        // Days are cut by plain division; this is right for calendar seconds, where each day has
        // 86400 of them.
        s = s / 86400 * 86400;
        e = e / 86400 * 86400 + 86399;
        periods = (e - s) / 86400 + 1;
    } else if (granularity == "Month") {
        Infra::CTime a = timeOf(s), b = timeOf(e);
        s = secondsOf(Infra::CTime(a.year, a.month, 1, 0, 0, 0));
        const int ny = b.month == 12 ? b.year + 1 : b.year, nm = b.month == 12 ? 1 : b.month + 1;
        // Counted from years and months, not from seconds. 2025-11-15 to 2026-02-01 ends, lowered
        // by a second, in January: 12 x 1 + (1 - 11) + 1 = 3 months.
        periods = static_cast<uint64_t>(12 * (b.year - a.year) + (b.month - a.month) + 1);
        // The last second of a month is one before the first of the next, which spares a table of
        // month lengths and leap years.
        e = secondsOf(Infra::CTime(ny, nm, 1, 0, 0, 0)) - 1;
    } else if (granularity == "Minute" && (minutes == 5 || minutes == 1)) {
        const uint64_t length = 60ull * static_cast<uint64_t>(minutes);
        // With five minutes, 10:02 to 10:11 becomes 10:00:00 to 10:14:59, and 899 / 300 + 1 = 3
        // periods.
        s = s / length * length;
        e = e / length * length + length - 1;
        periods = (e - s) / length + 1;
    } else {
        return false;
    }
    start = timeOf(s);
    end = timeOf(e);
    return true;
}

bool CVideoStatServer::startFind(const Json::Value& condition, uint32_t& token,
                                 int32_t& totalCount) {
    // Opens a search: the condition is checked, its items are counted, and it is stored under a
    // new token. Stay searches by "Instant" or "Person" count database rows, the others count
    // periods without reading rows. Nothing is stored and no token is used up when a check fails.
    Infra::CTime start, end;
    const bool parsed = parseTime(jsonMember(condition, "StartTime"), start) &&
                        parseTime(jsonMember(condition, "EndTime"), end);
    const std::string granularity = jsonText(jsonMember(condition, "Granularity"));
    const std::string ruleType = jsonText(jsonMember(condition, "RuleType"));
    const int ext = minutesOf(condition);
    APP_WARN("appwarn CVideoStatServer::startFind endtime 2 over %lu %lu \n",
             static_cast<unsigned long>(parsed ? secondsOf(start) : 0),
             static_cast<unsigned long>(parsed ? secondsOf(end) : 0));
    // The start has to lie before the end; equal times are refused too. alignRange relies on this
    // check.
    if (!parsed || !(start < end) || start.year < 2000) {
        APP_WARN("appwarn CVideoStatServer::startFind condition error %s\n",
                 jsonStyled(condition).c_str());
        return false;
    }
    const Json::Value& areas = jsonMember(condition, "AreaID");
    uint64_t total = 0;
    // Stay searches by hour, day, month or minute do not come in here. They give one item per
    // period and area, like the counting searches, and are counted in the other branch.
    if ((ruleType == "ManNumDetection" || ruleType == "QueueDetection") &&
        (granularity == "Instant" || granularity == "Person")) {
        // An hour exactly is still accepted: 10:00:00 to 11:00:00 differs by 3600, and one second
        // more is refused.
        if (secondsOf(end) - secondsOf(start) > 3600) {
            APP_WARN(
                "appwarn CVideoStatServer::startFind ManNumDetection:time range must<=1 hour\n");
            return false;
        }
        // Areas are numbered from 1 in a condition, so 0 is refused. An "AreaID" that is no list
        // skips the loop and counts as a search without areas.
        for (Json::ArrayIndex i = 0; areas.isArray() && i < areas.size(); ++i)
            if (!areas[i].isUInt() || areas[i].asUInt() == 0) {
                APP_WARN(
                    "appwarn [%s--%s--%d] jsonArea[%d] ManNumDetection condition data is error\n",
                    KV_SOURCE_FILE_NAME, "startFind", __LINE__, static_cast<int>(i));
                return false;
            }
        if (granularity == "Instant" && ruleType == "QueueDetection") {
            APP_WARN(
                "appwarn CVideoStatServer::doFind QueueDetection is not support granularity = "
                "Instant\n");
            return false;
        }
        // The conditions of this query have to match those of doStayFind and doInstantFind. A
        // limit changed here alone would make the announced total differ from the pages.
        Json::Value query(Json::objectValue);
        query["Orders"][0]["Field"] = "StartTime";
        query["Orders"][0]["Type"] = "Ascent";
        query["StartTime"] = Json::Value(Json::arrayValue);
        query["StartTime"].append("<>");
        query["StartTime"].append(static_cast<Json::UInt64>(secondsOf(start)));
        query["StartTime"].append(static_cast<Json::UInt64>(secondsOf(end)));
        // Stays from "MinStayTime" up to 20000 seconds are counted; the page queries use the same
        // two limits.
        query["StayTime"] = Json::Value(Json::arrayValue);
        query["StayTime"].append("<>");
        query["StayTime"].append(jsonUInt(jsonMember(condition, "MinStayTime")));
        query["StayTime"].append(20000);
        const bool manNum = ruleType == "ManNumDetection";
        // Stored stay tables do not all have the area and channel columns, and a query must not
        // name a column that is missing. Queue rows always carry an area, but not always a
        // channel.
        const bool hasArea = manNum ? m_manStayHasArea : true;
        const bool hasChannel = manNum ? m_manStayHasChannel : m_queueHasChannel;
        if (hasArea) {
            for (Json::ArrayIndex i = 0; areas.isArray() && i < areas.size(); ++i)
                query["Or"][0][i]["AreaID"] = areas[i];
            // The count keeps to the plan the pages keep to (a search of areas, and every queue
            // search, reads one plan: the preset named, else plan 0), so that the total is the
            // number of items the pages give.
            if (!manNum || (areas.isArray() && !areas.empty()))
                query["PlanID"] = jsonMember(condition, "PtzPresetId").isUInt()
                                      ? condition["PtzPresetId"].asUInt()
                                      : 0u;
        }
        if (hasChannel) query["Channel"] = m_channel;
        Database::IDatabaseHelper* db =
            ruleType == "ManNumDetection" ? manStayDb().get() : queueDb().get();
        // Tells a query that failed from one that found no rows; both return 0. A database that is
        // not there counts as no rows.
        bool failed = false;
        const uint64_t rows = db != nullptr ? countStays(*db, query, failed) : 0;
        if (failed) {
            APP_WARN("appwarn CVideoStatServer::startFind() query failed.\n%s\n",
                     jsonStyled(query).c_str());
            return false;
        }
        // A stay has an entry and an exit moment, so by "Instant" 3 rows are announced as 6 items.
        total = granularity == "Instant" ? 2 * rows : rows;
    } else {
        if (granularity == "Minute") {
            // Minute periods are read from the per-period rows of the storage mode.
            if (ext == 5 && !fiveMinDb() && !oneMinDb()) {
                APP_WARN(
                    "appwarn CVideoStatServer::startFind granulity not support %s "
                    "granularityExt:%d\n",
                    granularity.c_str(), 5);
                return false;
            }
            if (ext == 1 && !oneMinDb()) {
                APP_WARN(
                    "appwarn CVideoStatServer::startFind granulity not support %s granularityExt "
                    "not support %d\n",
                    granularity.c_str(), 1);
                return false;
            }
        }
        // start and end are aligned in these local copies for the count alone. The stored
        // condition keeps the original texts, and the pages align them again in the same way.
        if (!alignRange(granularity, ext, start, end, total)) {
            APP_WARN("appwarn CVideoStatServer::startFind granulity not support %s\n",
                     granularity.c_str());
            return false;
        }
        if (granularity == "Minute")
            APP_DEBUG("appdebug2 CVideoStatServer::doFind, startTime:%lu, endTime:%lu\n",
                      static_cast<unsigned long>(secondsOf(start)),
                      static_cast<unsigned long>(secondsOf(end)));
        // An empty list means the whole channel, counted once, and so leaves the number of periods
        // as it is.
        if (areas.isArray() && !areas.empty()) {
            for (const Json::Value& a : areas)
                if (!a.isUInt() || a.asUInt() == 0) {
                    APP_WARN(
                        "appwarn CVideoStatServer::startFind AreaID entries must be unsigned and "
                        "non-zero\n");
                    return false;
                }
            // One item per period and area: 24 hours and 3 areas give 72.
            total *= areas.size();
        }
    }
    // The sum is kept in 64 bits up to here and compared before it is narrowed, because the total
    // is handed out as a signed 32-bit number.
    if (total > static_cast<uint64_t>(INT32_MAX)) {
        APP_WARN("appwarn CVideoStatServer::startFind too many items %" PRIu64 "\n", total);
        return false;
    }
    // The lock is taken after the counting, so a slow database query does not hold up other
    // searches.
    std::lock_guard<std::mutex> guard(m_tokenMutex);
    totalCount = static_cast<int32_t>(total);
    token = m_nextToken++;
    Json::Value stored = condition;
    // Overwrites a "TotalCount" that the caller may have sent, so doFind can rely on the number
    // worked out here.
    stored["TotalCount"] = totalCount;
    m_conditionMap[token] = stored;
    if (m_conditionMap.size() > kMaxSearches) {
        // The map is ordered by token and tokens count upwards, so the first entry is the oldest
        // search. Its token is answered like an unknown one from then on.
        m_conditionMap.erase(m_conditionMap.begin());
        APP_DEBUG("appdebug1 %s[%d][%s] m_conditionMap Count[%d].\n", KV_SOURCE_FILE_NAME, __LINE__,
                  "startFind", static_cast<int>(m_conditionMap.size()));
    }
    return true;
}

bool CVideoStatServer::doFind(uint32_t token, uint64_t begin, uint64_t count, uint64_t& found,
                              Json::Value& items) {
    // Both results are set before the first check, so a refused page leaves no items of an earlier
    // call behind.
    found = 0;
    items = Json::Value(Json::arrayValue);
    // The three databases and the per-period one of the storage mode.
    if (!databasesReady() || !periodDatabaseReady()) {
        APP_WARN("appwarn CVideoStatServer hasnot init !!! \n");
        return false;
    }
    // The condition is copied under the lock and the lock is released before the databases are
    // read. A stopFind or a push-out meanwhile does not disturb the running page.
    Json::Value stored;
    {
        std::lock_guard<std::mutex> guard(m_tokenMutex);
        auto it = m_conditionMap.find(token);
        if (it == m_conditionMap.end()) {
            APP_WARN("appwarn CVideoStatServer::doFind() no such token %d\n",
                     static_cast<int>(token));
            return false;
        }
        stored = it->second;
    }
    const uint64_t total = static_cast<uint64_t>(std::max(0, jsonInt(stored["TotalCount"])));
    // begin counts from 0, so it has to be below the total. A search that found nothing has no
    // valid page at all.
    if (total <= begin) {
        APP_WARN("appwarn CVideoStatServer::doFind() beginnumber invalid %ld %d\n",
                 static_cast<long>(begin), static_cast<int>(total));
        return false;
    }
    // Compared without the sum: a request's count near 2^64 would wrap begin + count.
    if (count > total - begin) {
        APP_WARN("appwarn CVideoStatServer::doFind() begin(%lu) + count(%lu) > totalCount(%u)\n",
                 static_cast<unsigned long>(begin), static_cast<unsigned long>(count),
                 static_cast<unsigned>(total));
        // With a total of 10, a page of 5 from position 8 is shortened to 2 and is not refused.
        count = total - begin;
    }
    Infra::CTime start, end;
    // The results are not tested, because startFind stored the condition only after reading these
    // same two texts.
    parseTime(stored["StartTime"], start);
    parseTime(stored["EndTime"], end);
    const std::string granularity = jsonText(stored["Granularity"]);
    const std::string ruleType = jsonText(stored["RuleType"]);
    const int minutes = minutesOf(stored);
    // Stay searches go to their own tables. Other rule types, also unknown or missing ones, are
    // answered from the counting rows.
    if (ruleType == "ManNumDetection" || ruleType == "QueueDetection")
        return doStayFind(stored, start, end, begin, count, found, items);
    const Json::Value& areas = jsonMember(stored, "AreaID");
    if (areas.isArray() && !areas.empty()) {
        // Without an area column the rows cannot be told apart by area, so the search is refused
        // instead of giving the channel's sums for each area.
        if (!m_hourHasArea) {
            APP_WARN(
                "appwarn CVideoStatServer::doFind the hour rows of this camera carry no area\n");
            return false;
        }
        // One page per area, each with its share of the count.
        const uint32_t plan =
            jsonMember(stored, "PtzPresetId").isUInt() ? stored["PtzPresetId"].asUInt() : 0;
        // A count of 72 over 3 areas gives each area 24 items, which follow one another in the
        // order of the list.
        const uint64_t share = count / areas.size();
        for (const Json::Value& area : areas) {
            // Starts at 0 for each area, because periodItems runs until its found reaches the
            // share. The sum is taken from the list at the end.
            uint64_t areaFound = 0;
            if (!periodItems(granularity, minutes, start, end, begin, share, true, plan,
                             jsonUInt(area), areaFound, items))
                return false;
        }
        found = items.size();
        return true;
    }
    return periodItems(granularity, minutes, start, end, begin, count, false, 0, 0, found, items);
}

Database::IDatabaseHelper* CVideoStatServer::minuteDatabase(int minutes) const {
    // Five-minute periods sum the one-minute rows where those are kept.
    if (minutes == 5) return oneMinDb() ? oneMinDb().get() : fiveMinDb().get();
    return minutes == 1 ? oneMinDb().get() : nullptr;
}

bool CVideoStatServer::periodItems(const std::string& granularity, int minutes, Infra::CTime start,
                                   Infra::CTime end, uint64_t begin, uint64_t count, bool byArea,
                                   uint32_t plan, uint32_t area, uint64_t& found,
                                   Json::Value& items) {
    // Appends one item for each period of a counting search, whether or not it has rows. The
    // bounds come from the same alignment as the total, and each period is read with a query of
    // its own and summed up here.
    uint64_t periods = 0;
    if (!alignRange(granularity, minutes, start, end, periods)) return true;
    uint64_t periodStart = secondsOf(start);
    const uint64_t last = secondsOf(end);
    auto nextStart = [&granularity, minutes](uint64_t s) {
        return nextPeriodStart(granularity, minutes, s);
    };
    const bool minute = granularity == "Minute";
    // Days and months have no table of their own; they are summed from the hourly rows, like the
    // hours themselves.
    Database::IDatabaseHelper* db = minute ? minuteDatabase(minutes) : hourDb().get();
    // The periods before the page are stepped over one by one, since months differ in length and
    // have no fixed offset.
    for (uint64_t i = 0; i < begin; ++i) periodStart = nextStart(periodStart);
    // On an area's page the direction is the same for all rows, so it is looked up once. On a
    // channel's page it depends on the row.
    const uint32_t areaDirection = byArea ? getDuplicateDirection(plan, area) : 0;
    while (found < count) {
        const uint64_t periodEnd = nextStart(periodStart) - 1;
        // Ends the page at the last aligned period even if more items were asked for. A period
        // that would reach past the range is not given in part.
        if (periodEnd > last) {
            APP_WARN("appwarn CVideoStatServer::doFind endtime over %lu %lu\n",
                     static_cast<unsigned long>(periodEnd), static_cast<unsigned long>(last));
            break;
        }
        Json::Value query(Json::objectValue);
        query["Channel"] = m_channel;
        if (byArea) {
            query["AreaID"] = area;
            query["PlanID"] = plan;
        }
        query["Orders"][0]["Field"] = "BeginTime";
        query["Orders"][0]["Type"] = "Ascent";
        // Both bounds belong to the period. The upper one is a second before the next start, so a
        // row on a boundary is counted in one period only.
        query["BeginTime"] = Json::Value(Json::arrayValue);
        query["BeginTime"].append("<>");
        query["BeginTime"].append(static_cast<Json::UInt64>(periodStart));
        query["BeginTime"].append(static_cast<Json::UInt64>(periodEnd));
        Component::TComPtr<Database::IQueryHelper> helper;
        // The order of the tests matters: without a database the query is not tried, helper stays
        // empty, and the period comes out with zeros. With one, a failed query ends the page.
        if (db != nullptr && (!db->query(query, helper) || !helper)) {
            // An area's five-minute periods name the database they read; its one-minute
            // periods do not.
            if (minute && byArea && minutes == 5)
                APP_WARN("appwarn CVideoStatServer::doAreaFind() query %s failed.\n%s\n",
                         db == fiveMinDb().get() ? "5min" : "1min", jsonStyled(query).c_str());
            else if (minute && byArea)
                APP_WARN("appwarn CVideoStatServer::doAreaFind() query failed.\n%s\n",
                         jsonStyled(query).c_str());
            else
                APP_WARN("appwarn CVideoStatServer::doFind() query failed.\n%s\n",
                         jsonStyled(query).c_str());
            return false;
        }
        // 64-bit sums, so that a month of 32-bit row values does not overflow them.
        uint64_t in = 0, out = 0, pass = 0, inDup = 0, outDup = 0, inFilter = 0, outFilter = 0;
        int64_t real = 0;
        bool directed = false;
        Json::Value rows;
        // A missing database gives an empty period.
        while (helper && helper->getNext(rows, 64) && rows.isArray() && !rows.empty()) {
            for (const Json::Value& row : rows) {
                const uint32_t rin = jsonUInt(row["PeopleIn"]), rout = jsonUInt(row["PeopleOut"]);
                in += rin;
                out += rout;
                // Columns of optional features are read only where the product has the feature;
                // otherwise their sums stay 0.
                if (m_passed) pass += jsonUInt(row["PeoplePass"]);
                const uint32_t rinF = m_specialFilter ? jsonUInt(row["PeopleInFilter"]) : 0;
                const uint32_t routF = m_specialFilter ? jsonUInt(row["PeopleOutFilter"]) : 0;
                inFilter += rinF;
                outFilter += routF;
                if (m_duplicateRemoval) {
                    const uint32_t rinD = jsonUInt(row["PeopleInDup"]),
                                   routD = jsonUInt(row["PeopleOutDup"]);
                    inDup += rinD;
                    outDup += routD;
                    const uint32_t direction = byArea
                                                   ? areaDirection
                                                   : getDuplicateDirection(jsonUInt(row["PlanID"]),
                                                                           jsonUInt(row["AreaID"]));
                    // Counts for the area's direction alone, less duplicates and filtered people.
                    // The cast makes the subtraction signed: a row with 5 entered and 7 duplicates
                    // gives -2 and not a number near 2^32, and other rows can make up for it.
                    if (direction == 1) real += static_cast<int64_t>(rin) - rinD - rinF;
                    if (direction == 2) real += static_cast<int64_t>(rout) - routD - routF;
                    // Remembers that a row had a direction. Without one there is no real number to
                    // state, and "RealNumber" is left out instead of being given as 0.
                    directed = directed || direction == 1 || direction == 2;
                }
            }
            // Fewer than 64 rows mean that the batch was the last. A full one needs another read,
            // which may come back empty and ends the loop as well.
            if (rows.size() < 64) break;
            rows = Json::Value();
        }
        Json::Value& item = items.append(Json::Value(Json::objectValue));
        item["Channel"] = static_cast<int>(m_channel);
        item["RuleName"] = "NumberStat";
        if (byArea) {
            item["AreaID"] = area;
            item["PtzPresetId"] = plan;
        }
        // The text has 19 characters, so 32 bytes leave room for the ending zero.
        char text[32] = {0};
        timeOf(periodStart).format(text, kTimeForm);
        item["StartTime"] = text;
        char text2[32] = {0};
        timeOf(periodEnd).format(text2, kTimeForm);
        item["EndTime"] = text2;
        item["EnteredSubtotal"] = static_cast<Json::UInt64>(in);
        item["ExitedSubtotal"] = static_cast<Json::UInt64>(out);
        if (m_passed) item["PassedSubtotal"] = static_cast<Json::UInt64>(pass);
        if (m_duplicateRemoval) {
            item["EnteredDupSubtotal"] = static_cast<Json::UInt64>(inDup);
            item["ExitedDupSubtotal"] = static_cast<Json::UInt64>(outDup);
            // 10 entered with 3 duplicates and 2 filtered leave 5. When the deductions exceed the
            // count, the result is 0, and the log keeps the two numbers. The comparison comes
            // first because the values are unsigned.
            item["EnteredNoDupSubtotal"] =
                static_cast<Json::UInt64>(in >= inDup + inFilter ? in - inDup - inFilter : 0);
            if (in < inDup + inFilter) {
                if (byArea)
                    APP_DEBUG("appdebug2 [%s] drop data[0] num:%u dup:%u\n", "doAreaFind",
                              static_cast<unsigned>(in), static_cast<unsigned>(inDup + inFilter));
                else
                    APP_DEBUG("appdebug2 [%s] drop data[EnteredNoDupSubtotal][0] num:%u dup:%u\n",
                              "doFind", static_cast<unsigned>(in),
                              static_cast<unsigned>(inDup + inFilter));
            }
            item["ExitedNoDupSubtotal"] =
                static_cast<Json::UInt64>(out >= outDup + outFilter ? out - outDup - outFilter : 0);
            if (out < outDup + outFilter) {
                if (byArea)
                    APP_DEBUG("appdebug2 [%s] drop data[0] num:%u dup:%u\n", "doAreaFind",
                              static_cast<unsigned>(out),
                              static_cast<unsigned>(outDup + outFilter));
                else
                    APP_DEBUG("appdebug2 [%s] drop data[ExitedNoDupSubtotal][0] num:%u dup:%u\n",
                              "doFind", static_cast<unsigned>(out),
                              static_cast<unsigned>(outDup + outFilter));
            }
        }
        if (byArea && m_directionExclusive) {
            // An area's page: the no-duplicate count of the area's direction (null where
            // duplicates are not removed).
            if (areaDirection == 1) item["RealNumber"] = item["EnteredNoDupSubtotal"];
            if (areaDirection == 2) item["RealNumber"] = item["ExitedNoDupSubtotal"];
        } else if (m_directionExclusive && directed) {
            // The signed sum of the rows is limited to 0 here, after all of them were added, and
            // not row by row.
            item["RealNumber"] = static_cast<Json::Int64>(real < 0 ? 0 : real);
            if (real < 0)
                APP_DEBUG("appdebug2 [%s] drop data[RealNumber][0] num:%d\n", "doFind",
                          static_cast<int>(real));
        }
        if (m_specialFilter) {
            item["EnteredFilterSubtotal"] = static_cast<Json::UInt64>(inFilter);
            item["ExitedFilterSubtotal"] = static_cast<Json::UInt64>(outFilter);
        }
        ++found;
        // The periods join without a gap: the next starts one second after this one ends.
        periodStart = periodEnd + 1;
    }
    return true;
}

bool CVideoStatServer::doStayFind(const Json::Value& stored, const Infra::CTime& start,
                                  const Infra::CTime& end, uint64_t begin, uint64_t count,
                                  uint64_t& found, Json::Value& items) {
    // Chooses the kind of stay page. "Instant" gives the moments of entry and exit and the period
    // granularities give sums, each in a method of its own; "Person" gives one item per stay and
    // is handled below.
    const std::string granularity = jsonText(stored["Granularity"]);
    const bool manNum = jsonText(stored["RuleType"]) == "ManNumDetection";
    if (start > end) {
        if (manNum)
            APP_WARN("appwarn CVideoStatServer::doFind endtime 2 over %lu %lu \n",
                     static_cast<unsigned long>(secondsOf(start)),
                     static_cast<unsigned long>(secondsOf(end)));
        else
            APP_WARN("appwarn CVideoStatServer::doFind  QueueDetection endtime 2 over %lu %lu",
                     static_cast<unsigned long>(secondsOf(start)),
                     static_cast<unsigned long>(secondsOf(end)));
        return false;
    }
    if (granularity == "Instant")
        return doInstantFind(stored, start, end, begin, count, found, items);
    if (granularity == "Hour" || granularity == "Day" || granularity == "Month" ||
        (granularity == "Minute" && manNum))
        return doStayPeriodFind(stored, start, end, begin, count, found, items);
    if (granularity != "Person") return true;
    // The searched areas narrow the stays where the rows carry areas (queue rows always do).
    const bool hasArea = manNum ? m_manStayHasArea : true;
    const Json::Value& areas = jsonMember(stored, "AreaID");
    // Where the people rows have no area column, a list of areas does not narrow the search, and
    // the items carry no area.
    const bool withAreas = hasArea && areas.isArray() && !areas.empty();
    const uint32_t plan =
        jsonMember(stored, "PtzPresetId").isUInt() ? stored["PtzPresetId"].asUInt() : 0;
    Json::Value query(Json::objectValue);
    // The database library selects columns only: the times are formatted here.
    query["Fields"].append("StartTime");
    query["Fields"].append("StayTime");
    if (withAreas || !manNum) {
        // These columns are asked for only where the query also filters or orders by them, as
        // people tables without areas do not have them.
        query["Fields"].append("PlanID");
        query["Fields"].append("AreaID");
    }
    query["StartTime"] = Json::Value(Json::arrayValue);
    query["StartTime"].append("<>");
    query["StartTime"].append(static_cast<Json::UInt64>(secondsOf(start)));
    query["StartTime"].append(static_cast<Json::UInt64>(secondsOf(end)));
    query["StayTime"] = Json::Value(Json::arrayValue);
    query["StayTime"].append("<>");
    // The same stay limits as in startFind's count, which the announced total depends on.
    query["StayTime"].append(jsonUInt(jsonMember(stored, "MinStayTime")));
    query["StayTime"].append(20000);
    if (manNum ? m_manStayHasChannel : m_queueHasChannel) query["Channel"] = m_channel;
    query["Orders"][0]["Field"] = "StartTime";
    query["Orders"][0]["Type"] = "Ascent";
    if (withAreas)
        for (Json::ArrayIndex i = 0; i < areas.size(); ++i) query["Or"][0][i]["AreaID"] = areas[i];
    if (withAreas || !manNum) {
        query["PlanID"] = plan;
        // Area is the second sort key, so that stays with the same start second come in a more
        // settled order from one page to the next.
        query["Orders"][1]["Field"] = "AreaID";
        query["Orders"][1]["Type"] = "Ascent";
    }
    // The database skips the rows before the page, so the loop below can start with the first row
    // wanted.
    query["QueryResultBegin"] = static_cast<Json::UInt64>(begin);
    Component::TComPtr<Database::IQueryHelper> helper;
    Database::IDatabaseHelper* db = manNum ? manStayDb().get() : queueDb().get();
    // The pointer is used without a test because doFind has checked databasesReady() before it
    // gets here.
    if (!db->query(query, helper) || !helper) {
        if (manNum)
            APP_WARN("appwarn CVideoStatServer::doFind() query Person failed.\n%s\n",
                     jsonStyled(query).c_str());
        else
            APP_WARN("appwarn CVideoStatServer::doFind() QueueDetection query Person failed.\n%s\n",
                     jsonStyled(query).c_str());
        return false;
    }
    Json::Value rows;
    // Rows are fetched singly, so reading stops exactly at the count and no row is fetched for
    // nothing.
    while (found < count && helper->getNext(rows, 1) && rows.isArray() && !rows.empty()) {
        Json::Value& item = items.append(Json::Value(Json::objectValue));
        item["Channel"] = static_cast<int>(m_channel);
        item["RuleName"] = jsonText(stored["RuleType"]);
        const uint64_t enter = jsonUInt(jsonMember(rows[0], "StartTime"));
        char text[32] = {0}, text2[32] = {0};
        timeOf(enter).format(text, kTimeForm);
        // The table holds the length and not the exit: an entry at 12:00:00 with a stay of 90
        // gives 12:01:30.
        timeOf(enter + jsonUInt(jsonMember(rows[0], "StayTime"))).format(text2, kTimeForm);
        item["StartTime"] = text;
        item["EndTime"] = text2;
        if (withAreas) {
            item["PtzPresetId"] = jsonUInt(jsonMember(rows[0], "PlanID"));
            item["AreaID"] = jsonUInt(jsonMember(rows[0], "AreaID"));
        }
        ++found;
        // Emptied before the next read, so the loop's test never sees the row just handled.
        rows = Json::Value();
    }
    return true;
}

bool CVideoStatServer::doStayPeriodFind(const Json::Value& stored, Infra::CTime start,
                                        Infra::CTime end, uint64_t begin, uint64_t count,
                                        uint64_t& found, Json::Value& items) {
    // Gives the number of stays and their average length for each period and area. One query
    // fetches the stays of the whole range, they are summed in memory, and the page is then cut
    // from the grid of areas and periods.
    const std::string granularity = jsonText(stored["Granularity"]);
    const std::string ruleName = jsonText(stored["RuleType"]);
    const bool manNum = ruleName == "ManNumDetection";
    const bool hasArea = manNum ? m_manStayHasArea : true;
    // The areas of the search, in its order; without areas the whole channel is one area 0.
    std::vector<uint32_t> areas;
    const Json::Value& named = jsonMember(stored, "AreaID");
    // The entries can be taken as unsigned without a test, because startFind refuses lists with
    // others.
    for (Json::ArrayIndex i = 0; named.isArray() && i < named.size(); ++i)
        areas.push_back(named[i].asUInt());
    const bool withAreas = !areas.empty();
    if (withAreas && !hasArea) {
        APP_WARN("appwarn CVideoStatServer::doFind the stay rows of this camera carry no area\n");
        return false;
    }
    if (!withAreas) areas.push_back(0);
    uint64_t periods = 0;
    const int minutes = minutesOf(stored);
    if (!alignRange(granularity, minutes, start, end, periods)) return true;
    const uint64_t first = secondsOf(start), last = secondsOf(end);
    const uint32_t plan =
        jsonMember(stored, "PtzPresetId").isUInt() ? stored["PtzPresetId"].asUInt() : 0;
    // Minute periods group the stays by their start, longer ones by their start hour.
    const char* const at = granularity == "Minute" ? "StartTime" : "StartHour";
    // The database library selects columns only: the rows are grouped into periods here, with
    // the same period bounds and item order as the counting pages, so that the count announced
    // by startFind (periods x areas) is the count of items, empty periods included.
    Json::Value query(Json::objectValue);
    query["Fields"].append(at);
    query["Fields"].append("StayTime");
    if (hasArea) query["Fields"].append("AreaID");
    query[at] = Json::Value(Json::arrayValue);
    query[at].append("<>");
    query[at].append(static_cast<Json::UInt64>(first));
    query[at].append(static_cast<Json::UInt64>(last));
    // The stay limits are dropped for a people search whose "OtherRule" is "AverageStayTime", so
    // its average takes in short and very long stays too.
    if (!manNum || jsonText(jsonMember(stored, "OtherRule")) != "AverageStayTime") {
        query["StayTime"] = Json::Value(Json::arrayValue);
        query["StayTime"].append("<>");
        query["StayTime"].append(jsonUInt(jsonMember(stored, "MinStayTime")));
        query["StayTime"].append(20000);
    }
    if (withAreas)
        for (size_t i = 0; i < areas.size(); ++i)
            query["Or"][0][static_cast<Json::ArrayIndex>(i)]["AreaID"] = areas[i];
    // Plan 0 is a real plan for queues, but in a people search it means no limit, so that query
    // then reads the stays of all plans.
    if (hasArea && (plan != 0 || !manNum)) query["PlanID"] = plan;
    if (manNum ? m_manStayHasChannel : m_queueHasChannel) query["Channel"] = m_channel;
    query["Orders"][0]["Field"] = at;
    query["Orders"][0]["Type"] = "Ascent";
    Database::IDatabaseHelper* db = manNum ? manStayDb().get() : queueDb().get();
    Component::TComPtr<Database::IQueryHelper> helper;
    if (!db->query(query, helper) || !helper) {
        APP_WARN("appwarn CVideoStatServer::doFind() query %s failed.\n%s\n",
                 manNum ? "manNumHour" : "queueNumHour", jsonStyled(query).c_str());
        return false;
    }
    auto nextStart = [&granularity, minutes](uint64_t s) {
        return nextPeriodStart(granularity, minutes, s);
    };
    std::vector<uint64_t> starts;
    // Lists the start of each period in rising order, which the binary search below needs. The
    // second condition keeps the list at the number of periods that alignRange counted.
    for (uint64_t s = first; s <= last && starts.size() < periods; s = nextStart(s))
        starts.push_back(s);
    // (area index, period index) -> {stays, sum of stay times}
    std::map<std::pair<size_t, size_t>, std::pair<uint64_t, uint64_t>> sums;
    Json::Value rows;
    while (helper->getNext(rows, 64) && rows.isArray() && !rows.empty()) {
        for (const Json::Value& row : rows) {
            const uint64_t when = jsonUInt(row[at]);
            // upper_bound finds the first start after the row, so the row's period is the one
            // before it. With starts at 10:00, 11:00 and 12:00, a row of 11:30 gives p = 2, and
            // its period is index 1.
            const size_t p = static_cast<size_t>(
                std::upper_bound(starts.begin(), starts.end(), when) - starts.begin());
            // A row before the first start belongs to no period, and p - 1 would wrap round.
            if (p == 0) continue;
            size_t a = 0;
            if (withAreas) {
                // The sums are kept by the area's position in the search and not by its number, so
                // the items follow the order of the list. A row of an area that was not asked for
                // is passed over.
                a = static_cast<size_t>(
                    std::find(areas.begin(), areas.end(), jsonUInt(row["AreaID"])) - areas.begin());
                if (a == areas.size()) continue;
            }
            // The index operator makes a missing entry with zeros, so the first stay of a period
            // needs no special case.
            auto& sum = sums[std::make_pair(a, p - 1)];
            ++sum.first;
            sum.second += jsonUInt(row["StayTime"]);
        }
        if (rows.size() < 64) break;
        rows = Json::Value();
    }
    // Numbers the items through, area by area. With no periods the upper limit is 0, so the
    // divisions by starts.size() are never reached.
    for (uint64_t index = begin; index < uint64_t{areas.size()} * starts.size() && found < count;
         ++index) {
        // With 24 periods, index 30 is area 1 and period 6: 30 / 24 = 1, remainder 6.
        const size_t a = static_cast<size_t>(index / starts.size()),
                     p = static_cast<size_t>(index % starts.size());
        const auto it = sums.find(std::make_pair(a, p));
        // A period without stays has no entry in the map and is given as an item with zeros, since
        // the announced total counts it.
        const uint64_t stays = it == sums.end() ? 0 : it->second.first;
        const uint64_t total = it == sums.end() ? 0 : it->second.second;
        Json::Value& item = items.append(Json::Value(Json::objectValue));
        item["Channel"] = static_cast<int>(m_channel);
        item["RuleName"] = ruleName;
        char text[32] = {0}, text2[32] = {0};
        timeOf(starts[p]).format(text, kTimeForm);
        timeOf(nextStart(starts[p]) - 1).format(text2, kTimeForm);
        item["StartTime"] = text;
        item["EndTime"] = text2;
        item["InsideSubtotal"] = static_cast<Json::UInt64>(stays);
        // Whole seconds, rounded down: 3 stays with 100 seconds together give 33. The test for 0
        // avoids a division by zero.
        item["AverageStayTime"] = static_cast<Json::UInt64>(stays == 0 ? 0 : total / stays);
        if (withAreas) {
            item["PtzPresetId"] = plan;
            item["AreaID"] = areas[a];
        }
        if (granularity == "Hour")
            APP_INFO("appinfo CVideoStatServer::doFind() Hour found=%d, item= %s\n",
                     static_cast<int>(found), jsonStyled(item).c_str());
        ++found;
    }
    return true;
}

bool CVideoStatServer::doInstantFind(const Json::Value& stored, const Infra::CTime& start,
                                     const Infra::CTime& end, uint64_t begin, uint64_t count,
                                     uint64_t& found, Json::Value& items) {
    if (jsonText(stored["RuleType"]) == "QueueDetection") {
        APP_WARN("appwarn CVideoStatServer::doFind QueueDetection is not support \n");
        return false;
    }
    Json::Value query(Json::objectValue);
    // Lists how many people were inside at each moment someone came or went. Both moments of a
    // stay are in one row, so the rows of the search are read in full, spread into a map ordered
    // by time, and the page is cut from that.
    for (const char* f : {"StartTime", "StayTime", "InstantNum"}) query["Fields"].append(f);
    const Json::Value& areas = jsonMember(stored, "AreaID");
    if (m_manStayHasArea) {
        query["Fields"].append("PlanID");
        query["Fields"].append("AreaID");
        // A search of areas keeps to one plan: the preset it names, else plan 0.
        if (areas.isArray() && !areas.empty()) {
            // The same area and plan conditions as in startFind's count.
            for (Json::ArrayIndex i = 0; i < areas.size(); ++i)
                query["Or"][0][i]["AreaID"] = areas[i];
            query["PlanID"] =
                jsonMember(stored, "PtzPresetId").isUInt() ? stored["PtzPresetId"].asUInt() : 0u;
        }
    }
    query["StartTime"] = Json::Value(Json::arrayValue);
    query["StartTime"].append("<>");
    query["StartTime"].append(static_cast<Json::UInt64>(secondsOf(start)));
    query["StartTime"].append(static_cast<Json::UInt64>(secondsOf(end)));
    // The stays the search's count took (its shortest and longest stay), so that the pages give
    // the moments of those stays and not of stays the count left out.
    query["StayTime"] = Json::Value(Json::arrayValue);
    query["StayTime"].append("<>");
    query["StayTime"].append(jsonUInt(jsonMember(stored, "MinStayTime")));
    query["StayTime"].append(20000);
    if (m_manStayHasChannel) query["Channel"] = m_channel;
    query["Orders"][0]["Field"] = "StartTime";
    query["Orders"][0]["Type"] = "Ascent";
    Component::TComPtr<Database::IQueryHelper> helper;
    if (!manStayDb()->query(query, helper) || !helper) {
        APP_WARN("appwarn CVideoStatServer::doFind() query3 failed.\n%s\n",
                 jsonStyled(query).c_str());
        return false;
    }
    // Each stay gives its entry and its exit moment; moments are kept apart by plan and area,
    // so the rows of several areas at one moment do not merge.
    std::map<std::tuple<uint64_t, uint32_t, uint32_t>, uint32_t> moments;
    Json::Value rows;
    while (helper->getNext(rows, 64) && rows.isArray() && !rows.empty()) {
        for (const Json::Value& row : rows) {
            const uint32_t instant = jsonUInt(row["InstantNum"]);
            const uint32_t plan = jsonUInt(jsonMember(row, "PlanID")),
                           area = jsonUInt(jsonMember(row, "AreaID"));
            // The upper half of the column is the number at the entry. A second value for the same
            // second, plan and area replaces the first, so one moment gives one item.
            moments[std::make_tuple(jsonUInt(row["StartTime"]), plan, area)] = instant >> 16;
            // Added in 64 bits, so that a late start plus a stay cannot wrap.
            const uint64_t exit = uint64_t{jsonUInt(row["StartTime"])} + jsonUInt(row["StayTime"]);
            // The lower half is the number at the exit: 196610 gives 3 for the entry above and 2
            // here.
            moments[std::make_tuple(exit, plan, area)] = instant & 0xffff;
        }
        if (rows.size() < 64) break;
        rows = Json::Value();
    }
    const bool withAreas = jsonMember(stored, "AreaID").isArray() && !stored["AreaID"].empty();
    uint64_t skipped = 0;
    // begin is applied here and not in the query, because rows are sorted by entry and moments are
    // not: one stay's exit can lie after the next stay's entry. The map gives the moments by time,
    // then plan, then area.
    for (const auto& moment : moments) {
        if (skipped++ < begin) continue;
        if (found >= count) break;
        Json::Value& item = items.append(Json::Value(Json::objectValue));
        item["Channel"] = static_cast<int>(m_channel);
        item["RuleName"] = "ManNumDetection";
        char text[32] = {0};
        timeOf(std::get<0>(moment.first)).format(text, kTimeForm);
        // An item stands for a moment, so its start and end are the same text.
        item["StartTime"] = text;
        item["EndTime"] = text;
        item["InsideSubtotal"] = moment.second;
        // Plan and area are written only when areas were searched for; in other searches the key
        // may hold zeros for columns the table does not have.
        if (withAreas) {
            item["PtzPresetId"] = std::get<1>(moment.first);
            item["AreaID"] = std::get<2>(moment.first);
        }
        ++found;
    }
    return true;
}

bool CVideoStatServer::stopFind(uint32_t token) {
    std::lock_guard<std::mutex> guard(m_tokenMutex);
    // True only while the token is open. A second stop, or one for a search that newer ones have
    // pushed out, gives false.
    return m_conditionMap.erase(token) > 0;
}

size_t CVideoStatServer::openSearches() {
    std::lock_guard<std::mutex> guard(m_tokenMutex);
    return m_conditionMap.size();
}

}  // namespace Intelli
}  // namespace Zorvan
