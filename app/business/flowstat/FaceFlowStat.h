// The face flow statistics ("Intelli::FaceFlowStat"): the faces the face business lines detect
// and recognise, per channel and day, shown as one overlay line on channels that run a face
// scene, kept in "FaceFlowShow_V1.db" across restarts, and, with a passer-by library, hourly
// statements by sex and age group in "FaceStatements.db" with their search.
#pragma once

#include <json/value.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/business/flowstat/FlowStatDataBase.h"
#include "app/business/flowstat/StatThreads.h"
#include "app/business/statistics/StatDatabase.h"
#include "platform/components/ExtConfigMgr.h"
#include "shared/base/Component.h"

namespace Zorvan {
namespace Intelli {

// One counted face report: kind 0 a detected face, 1 a recognised face.
struct FaceFlowInfo {
    int32_t channel;
    int32_t count;
    int32_t kind;
    int64_t utc;
};

struct FaceFlowCaps {
    uint8_t support;  // 0 none, 1 detection, 3 detection and recognition
    uint8_t reserved[63];
};

class IFaceFlowStat : public Component::IUnknown {
public:
    virtual int reservedOperation6();
    virtual bool stop() = 0;
    virtual bool clearOSD(int channel) = 0;
    virtual bool getCaps(FaceFlowCaps& caps) = 0;
    virtual bool addFaceFlowCount(int count, int kind) = 0;
    virtual bool addFaceFlowInfo(const FaceFlowInfo& info) = 0;
    virtual bool addStatementsInfo(const Json::Value& report) = 0;
    virtual bool startFind(const Json::Value& request, uint32_t& token, uint64_t& total) = 0;
    virtual bool doFind(uint32_t token, uint64_t begin, uint64_t count, uint64_t& found,
                        Json::Value& rows) = 0;
    virtual bool stopFind(uint32_t token) = 0;

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IFaceFlowStat* create() = 0;
        static const char* iid() { return "Intelli::FaceFlowStat"; }
    };
};

// Registers "Intelli::FaceFlowStat" (once per process).
void registerFaceFlowStatFactory();

class CFaceFlowStat : public IFaceFlowStat {
public:
    struct Options {
        std::function<std::time_t()> clock;  // local time as seconds counted like UTC; null: system
        bool runThreads = true;
        std::string directory = "/mnt/appdata/Database";
    };
    struct FaceFlowRecord {
        uint32_t det = 0;
        uint32_t rec = 0;
        uint32_t repeat = 0;
        uint64_t dayStart = 0;
        uint32_t det2 = 0;
    };

    // The process's service; null on a product without face flow statistics.
    static CFaceFlowStat* instance();
    // Reads "IPCFaceFlowStat": 0, 1 or 3.
    static int supportLevel();

    explicit CFaceFlowStat(Options options);
    ~CFaceFlowStat() override;

    void destroy() override {}
    Infra::CVersion getVersion() override;

    bool stop() override;
    bool clearOSD(int channel) override;
    bool getCaps(FaceFlowCaps& caps) override;
    bool addFaceFlowCount(int count, int kind) override;
    bool addFaceFlowInfo(const FaceFlowInfo& info) override;
    bool addStatementsInfo(const Json::Value& report) override;
    bool startFind(const Json::Value& request, uint32_t& token, uint64_t& total) override;
    bool doFind(uint32_t token, uint64_t begin, uint64_t count, uint64_t& found,
                Json::Value& rows) override;
    bool stopFind(uint32_t token) override;

    // A face business starts on the channel.
    bool process(int channel, int presetID, const std::string& scene);
    // One request of "FaceFlowStat".
    bool handleRequest(const std::string& method, const Json::Value& request, Json::Value& reply);

    // One pass of each thread (the threads run them; tests drive them).
    void updatePass();
    void osdPass();

    FaceFlowRecord record(int channel);
    std::string getFaceFlowStatTitleString(int channel);
    int writeInterval() const { return m_interval; }
    bool passerBy() const { return m_passerBy; }

    void onConfigFaceStat(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigLanguage(const char* name, const std::shared_ptr<Json::Value>& config);
    void onConfigVideoAnalyseGlobal(const Json::Value& config);
    static void onVerifyConfigFaceStat(const Json::Value& config, int& result);

private:
    enum { channels = 16 };
    struct StatementRow {
        int id, start, end, fd, fr, repeat, preset, channel, sex, age;
    };
    typedef std::array<int, 63> StatementCounters;

    const std::vector<int>& getChannelFaceKinds(int channel);
    bool twoKinds(int channel) { return getChannelFaceKinds(channel).size() >= 2; }
    int judgeBeforeFaceStat();
    Json::Value getChannelOsdConfig(int channel);
    bool isOsdEnabled(int channel);
    void recomputeOsdFlags();
    void setOsd(int channel);
    void updateAllScenesOsd(bool remove);
    // Clears the stale day of the preset the caller found stale.
    void clearDay(int channel, int preset);
    void switchTimer();
    void registerDefaults();
    Json::Value setDefaultExtConfig(int ch, const std::string& beforeName);
    // Elements of the older one-kind form move into the element of their class.
    void convertOldConfig(const Json::Value& defaults);
    void getDefConfig();
    bool initDB();
    // The day-count database.
    bool createDBby1x();
    void releaseShowDB();
    // The statements database (passer-by only).
    bool initStatementsDB();
    void stopStatementsDB();
    bool readOsdDataFromDB();
    bool writeOsdDataToDB();
    bool writeStatementsToDB();
    int queryStatementsData(const std::string& condition, StatementRow& row);
    bool updateStatementsData(const StatementRow& row);
    bool insertStatementsData(const StatementRow& row);
    bool queryCountOpt(const std::string& expression, const std::string& condition, int64_t& value);
    uint64_t today() const { return static_cast<uint64_t>(m_clock()) / 86400 * 86400; }

    Options m_options;
    std::function<std::time_t()> m_clock;
    std::atomic<int> m_channel;
    // Set by the business that starts, read by the service's threads.
    std::atomic<int> m_presetID;
    int m_channelNum;
    int m_interval;
    std::array<std::atomic<int>, channels> m_sceneType;
    std::array<std::atomic<bool>, channels> m_osdEnable;
    std::mutex m_configMutex;
    Json::Value m_config;
    std::mutex m_dataMutex;
    std::map<int, std::map<int, FaceFlowRecord>> m_records;
    std::atomic<bool> m_osdChanged;
    std::atomic<bool> m_recordsDirty;
    std::atomic<bool> m_statementsDirty;
    bool m_passerBy;
    std::mutex m_textMutex;
    std::string m_lastText;
    std::mutex m_kindsMutex;
    std::map<int, std::vector<int>> m_faceKinds;
    int m_beforeFaceStat;

    std::mutex m_showMutex;
    CStatJsonDatabase m_showDB;
    // The statements table, with a passer-by library only.
    std::unique_ptr<CStatTable> m_statements;
    std::mutex m_statementMutex;
    std::map<std::pair<int, int>, std::map<uint64_t, StatementCounters>> m_buckets;

    std::mutex m_searchMutex;
    std::map<uint32_t, Json::Value> m_searches;
    uint32_t m_nextToken;

    std::shared_ptr<IExtConfigMgr> m_configMgr;
    bool m_serving;
    // "UpdateThread" and "FaceOsdUpdateThread" (last member: they stop before the rest goes).
    CStatThreads m_threads;
};

}  // namespace Intelli
}  // namespace Zorvan
