// The video statistics server of one channel. The request service "videoStatServer" is
// registered once per process and routes every request to the server of the request's channel.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/business/statistics/StatDatabase.h"
#include "app/business/vehiclesDistri/ProcList.h"
#include "app/business/videostatserver/VideoStatServer.h"
#include "app/database/CompatDataBase.h"
#include "app/infra/CompatTimer.h"
#include "platform/components/ExtConfigMgr.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

// Registers "Intelli::VideoStatServer" (once per process).
void registerVideoStatServerFactory();

enum { videoStatServerChannels = 32 };

// The counters of one counting area: eight kinds by six periods.
struct AreaCountRecord {
    enum { minute = 0, fiveMinutes = 1, hour = 2, today = 3, section = 4, total = 5 };
    uint32_t counts[8][6];
    uint32_t periodRowId;
    uint32_t sectionRowId;
    uint32_t lastPeriodValues[8];
    uint32_t lastSectionValues[8];
    uint8_t planId;
    uint8_t areaId;
    uint8_t ruleKind;
    Infra::CTime periodStart;
    int32_t clearSetting[3];  // weekday (7 every day), hour, minute
    Infra::CTime lastRefresh;
    uint8_t realNumberFromEntered;
    uint8_t realNumberFromExited;

    // Adds v to a kind from a period on to the total.
    void add(unsigned kind, unsigned fromPeriod, uint32_t v);
};

class CVideoStatServer : public IVideoStatServer {
public:
    typedef std::map<uint32_t, std::map<uint32_t, AreaCountRecord>> AreaMap;

    // The channel's server, made on first use; null for a channel of 32 or more.
    static CVideoStatServer* instance(unsigned channel);
    // The channel's server when one was made, else null (requests never make one, except
    // "factory.instance").
    static CVideoStatServer* find(unsigned channel);
    // The method names of "listMethod".
    static const Json::Value& methodList();
    // Makes this server the one instance, find and the request service answer with for its
    // channel, until it is destroyed.
    void serveChannel();

    // Tests make their own over a database directory of their own (not reachable through the
    // request service).
    explicit CVideoStatServer(unsigned channel,
                              const std::string& directory = "/mnt/appdata/Database");
    ~CVideoStatServer() override;

    void destroy() override {}
    Infra::CVersion getVersion() override;

    bool start() override;
    bool stop() override;
    bool appendEnterExitNum(uint32_t ignored, uint32_t entered, uint32_t exited) override;
    bool attach(const SummaryProc& proc) override;
    bool detach(const SummaryProc& proc) override;
    bool getChannelSummary(Json::Value& summary) override;
    bool startFind(const Json::Value& condition, uint32_t& token, int32_t& totalCount) override;
    bool doFind(uint32_t token, uint64_t begin, uint64_t count, uint64_t& found,
                Json::Value& items) override;
    bool stopFind(uint32_t token) override;
    bool clearSectionStat() override;
    bool updateInsideCount(uint32_t ignored, int32_t count) override;
    bool appendInsideMan(const char* ruleType, uint32_t insideAtEntry, uint32_t enterTime,
                         uint32_t exitTime) override;
    bool appendInsideMan(InsideMan& record) override;
    bool clearAreaSectionStat(int32_t plan, int32_t area) override;
    bool getAreaInfo(Json::Value& info) override;
    bool attachStatistics(const Json::Value& condition, const SummaryProc& proc) override;
    bool detachStatistics(const SummaryProc& proc) override;
    bool getSummary(const Json::Value& condition, Json::Value& summary) override;
    bool getMethodAlias(Json::Value& alias) override;

    bool appendInsideManEx(InsideMan& record);
    // kind 0 NumberStat, 1 ManNumDetection, 2 QueueDetection.
    bool registerStatRule(uint32_t plan, uint32_t area, int32_t kind, const Json::Value& config);
    void onConfigVideoAnalyseRule(const char* name, const std::shared_ptr<Json::Value>& config);
    // One request of "videoStatServer" for this server.
    bool handleRequest(const std::string& method, const Json::Value& request, Json::Value& reply);

    // ---- what the task handlers and tests read
    unsigned channel() const { return m_channel; }
    uint32_t updateInterval() const { return m_interval; }
    bool isPassCounted() const { return m_passed; }
    // The duplicate-removal switch; timeCfgNum gets the time-configuration count.
    bool getDuplicateRemoval(uint32_t& timeCfgNum) const {
        timeCfgNum = static_cast<uint32_t>(m_timeCfgNum);
        return m_duplicateRemoval;
    }
    bool isManNumAIMode() const { return m_aiMode; }
    int32_t timeCfgNum() const { return m_timeCfgNum; }
    uint32_t manStaySyncPeriod() const { return m_manStaySync; }
    uint32_t storageMode() const { return m_storageMode; }
    uint32_t getDuplicateDirection(uint32_t plan, uint32_t area);
    bool areaRecord(uint32_t plan, uint32_t area, AreaCountRecord& out);
    // The time-section counts of one area: entered, exited, inside (never below 0), passed and
    // the other four kinds; out is left alone when the area is not held.
    void getAreaSectionCounts(uint32_t plan, uint32_t area, uint32_t out[8]);
    // The area's real-number flags, only with duplicate removal on and the area held.
    void getAreaRealNumberFlags(uint32_t plan, uint32_t area, bool& entered, bool& exited);
    size_t stayHistorySize();
    size_t openSearches();

    // ---- the periodic update (the timer runs it every interval; tests call it with a time)
    void onNumStatTimerProc(const Infra::CTime& now);
    bool isTimerRunning();

    // ---- databases
    // The free-space probe of the database directory (tests set their own; null: the file
    // system's): available bytes and total bytes, false when it cannot be asked.
    typedef std::function<bool(const std::string& path, uint64_t& available, uint64_t& total)>
        SpaceProbe;
    static void setSpaceProbe(SpaceProbe probe);
    // 0 hour database, 1 man-stay database, 2 queue database: true when a write may go ahead.
    bool CheckFreeSpace(int ruleType);
    // Writes the stays the databases still buffer (also done when the server goes).
    void flushDatabases();
    bool databasesReady() const {
        return m_databases[hourDatabase].isOpen() && m_databases[manStayDatabase].isOpen() &&
               m_databases[queueDatabase].isOpen();
    }
    // The per-period database of the storage mode (five-minute rows in mode 1, one-minute rows
    // in mode 2) is open, or the mode keeps none.
    bool periodDatabaseReady() const {
        return m_storageMode == 1   ? m_databases[fiveMinuteDatabase].isOpen()
               : m_storageMode == 2 ? m_databases[oneMinuteDatabase].isOpen()
                                    : true;
    }
    // The counters of an area in the per-period map of the storage mode.
    bool periodRecord(uint32_t plan, uint32_t area, AreaCountRecord& out);
    const Json::Value& channelHourRow() const { return m_hourRow; }
    const Json::Value& channelSectionRow() const { return m_sectionRow; }
    static bool isAreaCameraType();
    static bool isStereoManNumStored();
    // Whether the stays of "ManNumDetection" and of "QueueDetection" areas are stored.
    static bool isManNumStored();
    static bool isQueueNumStored();
    // A "VideoAnalyse" object names the people-counting scene (or, without scenes, its rule).
    static bool hasNumberStatScene(const Json::Value& videoAnalyse);
    // The product supports people counting (single or multiple video analysis).
    static bool isNumberStatSupported();
    // The stereo, man-stay and queue storage switches and the people-counting support are
    // worked out on their first call and kept for the process; this makes the next calls read
    // the product definition again (a test that changes it).
    static void forgetPeopleCountingSwitches();

    // The aligned range of a search: the end moved back a second, then both ends rounded to
    // their periods; the number of periods in it. minutes is the length of a "Minute" period (5
    // or 1). False for a granularity without periods.
    // Whether a section end time t lies in the clearing period of the setting that holds now:
    // every period is [its clear moment, the next clear moment).
    // The scheduled reports due at now (called by the update at an hour change).
    void sendStatisticsInfo(const Infra::CTime& now);
    size_t statisticsSubscriptions();
    // Test seam: the timers' period in milliseconds (the interval otherwise).
    void setTimerPeriod(unsigned milliseconds) { m_periodMs = milliseconds; }
    // Whether the delayed last update of a stop is still to run.
    bool isDelayPending();
    static bool checkSectionTime(uint64_t t, const int32_t setting[3], const Infra::CTime& now);
    // Whether the setting's clear moment fell after lastRefresh and not after now; lastRefresh =
    // now.
    static bool checkClearTime(Infra::CTime& lastRefresh, const Infra::CTime& now,
                               const int32_t setting[3]);
    static bool alignRange(const std::string& granularity, int minutes, Infra::CTime& start,
                           Infra::CTime& end, uint64_t& periods);

private:
    void readProductDefinition();
    bool doStayFind(const Json::Value& stored, const Infra::CTime& start, const Infra::CTime& end,
                    uint64_t begin, uint64_t count, uint64_t& found, Json::Value& items);
    bool periodItems(const std::string& granularity, int minutes, Infra::CTime start,
                     Infra::CTime end, uint64_t begin, uint64_t count, bool byArea, uint32_t plan,
                     uint32_t area, uint64_t& found, Json::Value& items);
    bool doStayPeriodFind(const Json::Value& stored, Infra::CTime start, Infra::CTime end,
                          uint64_t begin, uint64_t count, uint64_t& found, Json::Value& items);
    bool doInstantFind(const Json::Value& stored, const Infra::CTime& start,
                       const Infra::CTime& end, uint64_t begin, uint64_t count, uint64_t& found,
                       Json::Value& items);
    void initDataPath();
    // The builders of the three databases, each with its own columns; the hour database's
    // table layout also serves the period database of the storage mode.
    void createHourDatabase(bool area);
    void createManStayDatabase(bool area);
    void createQueueDatabase();
    enum {
        hourDatabase,
        manStayDatabase,
        queueDatabase,
        fiveMinuteDatabase,
        oneMinuteDatabase,
        databaseKinds
    };
    // Opens a database of the directory (file: its path below the directory).
    bool openDatabase(int which, const std::string& file, const char* table, uint32_t maxItems,
                      const Json::Value& columns,
                      const std::vector<std::pair<const char*, std::vector<const char*>>>& indexes,
                      int syncPeriod, int insertCount);
    Component::TComPtr<Database::IDatabaseHelper> hourDb() const {
        return m_databases[hourDatabase].helper();
    }
    Component::TComPtr<Database::IDatabaseHelper> manStayDb() const {
        return m_databases[manStayDatabase].helper();
    }
    Component::TComPtr<Database::IDatabaseHelper> queueDb() const {
        return m_databases[queueDatabase].helper();
    }
    Component::TComPtr<Database::IDatabaseHelper> fiveMinDb() const {
        return m_databases[fiveMinuteDatabase].helper();
    }
    Component::TComPtr<Database::IDatabaseHelper> oneMinDb() const {
        return m_databases[oneMinuteDatabase].helper();
    }
    // Finds or writes the channel's rows; true when the channel's summary is to be pushed.
    bool init();
    void pushChannelSummary();
    // False when the hour database is not open (nothing loaded).
    bool loadHourStat(uint32_t plan, uint32_t area, AreaCountRecord& record);
    // Per-period records and rows (dataType 0 one minute, 1 five minutes).
    void registerPeriodStat(uint32_t plan, uint32_t area, AreaMap& map, std::mutex& lock,
                            int dataType, Database::IDatabaseHelper* db);
    void loadStatByType(uint32_t plan, uint32_t area, AreaCountRecord& record, int dataType,
                        Database::IDatabaseHelper* db);
    void insertDBHelpByType(AreaCountRecord& record, uint64_t periodStart, int dataType,
                            Database::IDatabaseHelper* db);
    // true when some area started a new period row.
    bool updateStatDataByType(const Infra::CTime& now, int dataType, AreaMap& map, std::mutex& lock,
                              Database::IDatabaseHelper* db);
    // A "NumberStat" area's new record: every counter zero, the section cleared daily at midnight.
    static AreaCountRecord newAreaRecord(uint32_t plan, uint32_t area);
    // The database a "Minute" search of minutes-long periods reads, or null.
    Database::IDatabaseHelper* minuteDatabase(int minutes) const;
    Json::Value sectionValues(const AreaCountRecord& record) const;
    // The area's time-section row found (its counts kept while the section is current, else
    // reset) or written; d is the day start in seconds.
    bool loadAreaSection(uint32_t plan, uint32_t area, AreaCountRecord& record, uint64_t d,
                         const Infra::CTime& now);
    Json::Value areaCondition(uint32_t plan, uint32_t area) const;
    void loadTotalStat(uint64_t bound, uint32_t plan, uint32_t area, uint32_t totals[8]);
    void insertHour(AreaCountRecord& record, uint64_t hourStart);
    Json::Value hourValues(const AreaCountRecord& record, bool withTotals) const;
    // The record's counters of one period under the columns the table has.
    Json::Value countValues(const AreaCountRecord& record, unsigned period, bool withTotals) const;
    // Whether the rows carry the period counts of kind k: passes, duplicates and filtered persons
    // only while the server counts them.
    bool kindInRows(unsigned k) const;
    void onTimer(unsigned long);
    void onDelayTimer(unsigned long);
    // true when some area started a new hour row.
    bool updateAreaRows(const Infra::CTime& now);
    void writeSubtotals(const uint64_t (&counts)[8][6], Json::Value& summary) const;
    Json::Value areaSummary(const AreaCountRecord& record, uint64_t utc) const;
    // Pushes an area's summary; called with the area lock held (released around the push).
    void sendAreaSummary(const AreaCountRecord& record, uint64_t utc);
    bool appendStayInsideMan(InsideMan& record, bool manNum);
    // A "NumberStat" record onto its area's hour counts; an unknown area is ignored.
    bool appendNumberStatInsideMan(const InsideMan& record);
    bool getHourDBRecord(const Infra::CTime& time, Json::Value& row);
    bool getTimeSectionDBRecord(Json::Value& row);
    // Stores a fresh record of the hour database as row (failure: false with the warning; no
    // database or no room: true with row as it was).
    bool insertHourRecord(Json::Value& record, Json::Value& row, const char* failure);
    // The hour database's record meeting cond as row: 1 found, -1 the query failed (warned with
    // the failure format and the condition), 0 none or no database.
    int findHourRecord(const Json::Value& cond, Json::Value& row, const char* failure);
    int checkSpace();
    bool removeData(int ruleType);
    bool queryOne(Database::IDatabaseHelper& db, const Json::Value& condition, Json::Value& row,
                  bool& failed);
    uint64_t countStays(Database::IDatabaseHelper& db, const Json::Value& condition, bool& failed);
    void loadDuplicateRemoveConfig(const Json::Value& rules);
    // One scheduled-statistics subscription (times as calendar seconds).
    struct StatisticsCondition {
        bool activated;
        uint32_t cycle;  // minutes
        std::string ruleType, granularity;
        uint64_t startTime, cycleTime, cycleEndTime;
        uint64_t period() const { return uint64_t{cycle} * 60; }
    };
    struct Subscription {
        SummaryProc proc;
        StatisticsCondition condition;
    };
    // The rows of [cycleTime, cycleEndTime) summed per plan and area into report documents.
    bool queryAndFillInfo(const StatisticsCondition& condition, std::vector<Json::Value>& reports);

    uint32_t m_interval;
    bool m_delayedUpdate;
    unsigned m_channel;
    TProcList<SummaryProc> m_summary;
    std::atomic<uint32_t> m_insideCount;
    std::mutex m_countMutex;
    std::mutex m_tokenMutex;
    std::map<uint32_t, Json::Value> m_conditionMap;
    uint32_t m_nextToken;
    std::mutex m_areaMutex;
    AreaMap m_areas;
    std::mutex m_manNumMutex;
    std::map<uint32_t, std::map<uint32_t, uint32_t>> m_manNumInside;
    std::mutex m_queueMutex;
    std::map<uint32_t, std::map<uint32_t, uint32_t>> m_queueInside;
    std::mutex m_stayMutex;
    std::deque<std::pair<uint32_t, uint32_t>> m_stayHistory;
    bool m_findByChannel;
    bool m_passed;
    bool m_autoClear;
    bool m_scheduleReport;
    std::list<int> m_schedulePeriods;
    uint32_t m_storageMode;
    bool m_duplicateRemoval;
    bool m_aiMode;
    int32_t m_timeCfgNum;
    uint32_t m_manStaySync, m_manStayInsert, m_queueSync, m_queueInsert;
    bool m_specialFilter;
    bool m_directionExclusive;
    std::mutex m_directionMutex;
    std::map<uint32_t, std::map<uint32_t, uint32_t>> m_duplicateDirection;
    std::shared_ptr<IExtConfigMgr> m_configMgr;
    std::mutex m_stateMutex;
    std::mutex m_spaceMutex;
    // The statistics databases, shared by the channels' servers (a server that goes leaves them
    // running); a kind the camera keeps none of stays closed. A handle only ever goes from empty
    // to open while the server lives.
    CStatJsonDatabase m_databases[databaseKinds] = {
        CStatJsonDatabase("people-counting", {}, false),
        CStatJsonDatabase("people-counting", {}, false),
        CStatJsonDatabase("people-counting", {}, false),
        CStatJsonDatabase("people-counting", {}, false),
        CStatJsonDatabase("people-counting", {}, false)};
    std::mutex m_fiveMinMutex;
    AreaMap m_fiveMinAreas;
    std::mutex m_oneMinMutex;
    AreaMap m_oneMinAreas;
    CTimer m_timer;
    CTimer m_delayTimer;
    unsigned m_periodMs;
    std::mutex m_subscriptionMutex;
    std::vector<Subscription> m_subscriptions;
    Json::Value m_hourRow;
    Json::Value m_sectionRow;
    std::string m_directory;
    // Columns the stay tables have beyond the stay itself (their conditions may name no other).
    bool m_hourHasArea = false;
    bool m_manStayHasArea = false;
    bool m_manStayHasChannel = false;
    bool m_queueHasChannel = false;
};

}  // namespace Intelli
}  // namespace Zorvan
