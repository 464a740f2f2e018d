// The face library server: groups of persons with their pictures on flash and their feature
// vectors, the dispositions that arm groups on channels, the download, deletion and extraction
// workers, and the request service "faceRecognitionServer" over the platform's relay.
#pragma once

#include <json/json.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/business/face/FaceLibraryTypes.h"
#include "app/business/face/FaceRecognitionServerRtt.h"
#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Thread.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

class CObjectCfDBServer;
class CObjectCfDBOpt;
class CObjectCompareRegData;
class CFeatureAnalyser;
class CFeatureCompare;
class CObjectAnalysisEventHandler;

// The converted person document.
struct PersonDocInfo {
    char Name[64];
    uint8_t CertType;
    char Country[3];
    char IdNum[32];
    char Province[64];
    char City[64];
    char GroupID[64];
    char GroupName[128];
    char Birthday[12];
    char PicUrl[128];
    uint8_t Sex;
    uint8_t FeatureState;
    uint64_t UID;
    uint8_t Age;
    uint8_t ArgFS;
    char HomeAddress[128];
    char Comment[100];
};

// A calendar day; day number 1 is 1900-01-01.
struct CDay {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    bool parse(const char* text, const char* format);
    int32_t dayNumber() const;
    // "yyyy-MM-dd" of a day number; the empty text for 0.
    static std::string format(int32_t dayNumber);
};

// The parsed "condition" object of a search; texts not given are empty.
struct FindCondition {
    uint32_t startTime;
    uint32_t endTime;
    char birthdayFrom[12];
    char birthdayTo[12];
    char groups[16][64];
    uint32_t groupCount;  // how many of `groups` the request named
};

struct SpecialGroupInfo {
    int32_t GroupId = 0;
    std::string GroupType;
    std::string GroupName;
    std::string TimeSection;
    bool armed = false;
};

// What the server is built on; the program's objects unless a test gives its own.
struct FaceLibraryDeps {
    CObjectCfDBServer* dbServer = nullptr;
    CObjectCfDBOpt* dbOpt = nullptr;
    CObjectCompareRegData* regData = nullptr;
    std::function<CFeatureAnalyser*()> analyser;
    std::function<CFeatureCompare*(int channel)> compare;
    std::string root = "/mnt/appdata";
    // Delays of the workers, in milliseconds.
    unsigned deleteTimerDelay = 30000;
    unsigned recoveryWait = 180000;
    unsigned downloadRetryPause = 200;
    unsigned idlePause = 300;
    unsigned idleRounds = 100;
    unsigned batchPause = 100;
    unsigned progressPeriod = 5000;
    // Called by the delete thread once it has found no group left, just before it ends (a test's
    // hold on that moment; none in the program).
    std::function<void()> deleteThreadLeaving;
    // The same for the download thread once it has found no start request left.
    std::function<void()> downloadThreadLeaving;
    // The same for the extraction thread once it has found no start request or item left.
    std::function<void()> abstractThreadLeaving;
    // Local time in seconds since 1970 (time sections, search times).
    std::function<int64_t()> now;
    // Set up the feature channels when the server is made.
    bool registerService = true;
};

class CObjectCompareServerJson : public IFaceRecognitionServerRtt {
public:
    enum : int {
        errGroupLimit = 0x11340002,
        errParam = 0x11340003,
        errTextLong = 0x11340005,
        errTimeSection = 0x11340006,
        errRemoveDir = 0x11340007,
        errFile = 0x11340008,
        errWriteFile = 0x11340009,
        errPicture = 0x1134000C,
        errDatabase = 0x1134000D,
        errFull = 0x1134000E,
        errBirthday = 0x1134000F,
        errPerson = 0x11340010,
        errToken = 0x11340011,
        errBegin = 0x11340012,
        errNothing = 0x11340013,
        errChannels = 0x11340014,
        errBusy = 0x11340016,
        errDeletePic = 0x11340018,
        errNoSpace = 0x11340019,
        errOverflow = 0x1134002A,
        errNoGroup = 0x1134002B,
        errDeletePerson = 0x1134002D,
        errTextField = 0x1134002F,
        errBadParam = 0x1134040B,
    };

    static CObjectCompareServerJson* instance();

    explicit CObjectCompareServerJson(const FaceLibraryDeps& deps);
    ~CObjectCompareServerJson() override;

    // IUnknown: the server lives until the process ends.
    void destroy() override {}
    Infra::CVersion getVersion() override;

    // True when construction completed (its request service is then registered).
    bool ready() const { return m_ready; }

    bool frServerFunc(int client, const std::string& service, const std::string& method,
                      const Json::Value& request, const BPTool::CBinaryData& data,
                      Json::Value& reply, BPTool::CBinaryData& replyData);
    static const std::vector<std::string>& methodNames();

    // Groups and dispositions.
    bool getCaps(Json::Value& reply) override;
    bool createGroup(const Json::Value& group, std::string& groupId) override;
    bool modifyGroup(const Json::Value& group) override;
    bool deleteGroup(const std::string& groupId) override;
    bool findGroup(const std::string& groupId, Json::Value& list) override;
    bool getGroupSpaceInfo(Json::Value& reply) override;
    bool getPasserbyGroupSpaceInfo(Json::Value& reply);
    bool getGroup(Json::Value& reply) override;
    bool setGroup(const Json::Value& params) override;
    bool putDisposition(const Json::Value& params, Json::Value& report) override;
    bool deleteDisposition(const Json::Value& params, Json::Value& report) override;
    void updateSpecialGroup(int32_t groupId, const std::string& type, const std::string& name,
                            bool armed, const std::string& timeSection);
    SpecialGroupInfo findSpecialGroup(const std::string& type);
    bool isInTimeSection(const Json::Value& schedule);
    static uint8_t getGroupKind(const std::string& type);
    static bool checkText(const std::string& text);

    // Persons.
    bool multiAppend(const Json::Value& persons, const Json::Value& info,
                     const std::list<Memory::CPacket>& pictures, Json::Value& reply) override;
    bool deletePerson(const Json::Value& person) override;
    bool modifyPerson(const Json::Value& person, const Memory::CPacket& picture) override;
    bool modifyPersonByToken(const Json::Value& person, const Json::Value& info,
                             const Memory::CPacket& picture) override;
    bool deleteByUID(const Json::Value& uids, Json::Value& reply) override;
    bool getAppendToken(uint32_t& token) override;
    static int8_t transferJson2Person(const Json::Value& person, PersonDocInfo& out);

    // Search.
    bool startFind(const Json::Value& params, uint32_t& token, int& totalCount) override;
    bool doFind(const Json::Value& condition, Json::Value& results, Json::Value& pictures,
                std::list<Memory::CPacket>& packets) override;
    bool stopFind(uint32_t token) override;

    // Pictures.
    bool downloadPiece(const std::string& fileName, uint32_t offset, uint32_t needLength,
                       uint64_t& fileLength, Memory::CPacket& packet) override;
    // One HTTP download into memory (no packet for an empty body).
    bool httpsDonwnAndWrite(const std::string& url, Memory::CPacket& packet, uint64_t& size);

    // Extraction.
    bool reAbstract(const Json::Value& persons) override;
    bool groupReAbstract(const Json::Value& groupIds, uint32_t token) override;
    bool stopGroupReAbstract(uint32_t token) override;
    bool stopReAbstract() override;
    bool init() override;
    bool setFaceParam(const char* name, const FeatureThreshold& params);
    bool getFaceParam(const char* name, FeatureThreshold& params);
    bool onFaceRecognitionParam(const char* name, const std::shared_ptr<Json::Value>& config);
    void onVideoAnalyseGlobal(const char* name, const std::shared_ptr<Json::Value>& config);
    static bool checkFaceAnalysisEnable(const Json::Value& global);
    bool queryGroupFeatureState(const char* groupId, std::array<int32_t, 4>& counts);
    bool optFeatureDataBase(uint32_t* replaced, const FaceFeatureInfo& feature);

    // Loads every group's vectors into the comparison channel and arms the groups' scenes;
    // closes them again.
    void setFeaturedbScene();
    void closeFeaturedbScene();

    // Free storage for the library holding n persons, in MiB.
    uint32_t getFreeStorageSpace(int64_t n);

    // The alarm outputs of the groups (made by init in the program).
    void setEventHandler(CObjectAnalysisEventHandler* handler) { m_eventHandler = handler; }
    // The passer-by library's deletion of its n oldest persons (answers the number deleted).
    void setPasserbyDeleter(std::function<uint32_t(uint32_t)> deleter) {
        m_passerbyDeleteOldest = std::move(deleter);
    }

    // Work state, for the tests and the passer-by library.
    bool workersIdle();
    CFeatureCompare* featureCompare() const { return m_featureCompare.load(); }
    CObjectCfDBServer* dbServer() const { return sm_pCompareDBServer; }
    CFeatureAnalyser* featureAnalyser() const { return m_featureAnalyser.load(); }
    uint32_t maxFaceNum() const { return m_maxFaceNum; }
    uint32_t maxPicSize() const { return m_maxPicSize; }
    const std::string& algorithm() const { return m_algorithm; }

private:
    friend struct FaceServerAccess;
    struct AbstractStatus {
        int32_t success = 0;
        int32_t failure = 0;
        int32_t error = 0;
    };

    bool channelsReady();
    bool passerbySupported();
    void faceParamListener(const char* name, const std::shared_ptr<Json::Value>& config) {
        onFaceRecognitionParam(name, config);
    }
    std::string path(const char* relative) const;
    void dealwithFeatureCreater();
    void initFeatureCompare();
    void initFeatureAnalyse();
    bool getAlgorithm();
    void sendScenes(std::vector<FeaturedbScene> scenes);
    void initDiffSpace(int64_t groupSizeSum);
    void powerOffRecovery(int64_t groupSizeSum);
    void readStatusFile(uint32_t& lastToken);
    void writeStatusFile();
    void countResult(uint32_t token, bool success, int32_t error, bool writeFile);
    // Writes the job item back with the given status; a failure is logged (callers go on).
    void updateRegData(RegDataItem& item, uint8_t status);
    void addFeatureState(uint32_t groupId, int index, int32_t delta);
    bool writePicture(const Memory::CPacket& picture, uint32_t groupId, std::string& written);
    bool pictureValid(const Memory::CPacket& picture, uint64_t limit) const;
    void fillPerson(const PersonDocInfo& doc, FacePersonInfo& person, bool appendRules);
    bool removeStoredPerson(const FacePersonInfo& stored, uint32_t groupId);
    void startAbstractThread(bool resetCounters);
    // Zeroes the counts of a token whose run has not begun yet.
    void restartTokenCounts(uint32_t token);
    void startDownloadThread();
    void startDeleteThread();
    void cancalThread();
    void onNoticeEvent(const Json::Value& data);
    void onProcess(unsigned long);
    void reportFinalResult();
    void onDeleteTimer(unsigned long);
    void downLoadThreadProc(Infra::CThreadLite& thread);
    void deleteThreadProc(Infra::CThreadLite& thread);
    void abstractThreadProc(Infra::CThreadLite& thread);
    void onReAbstract(Infra::CThreadLite& thread);
    void onGroupReAbstract(Infra::CThreadLite& thread);
    // 0: extracted and stored; extractFailed (error: the stored code); storeFailed.
    enum { extractDone = 0, extractFailed = 1, storeFailed = 2 };
    int extractOne(uint64_t objectId, uint32_t groupId, const char* picturePath, int32_t& error,
                   uint32_t& op);
    void rewriteGroupAddr();
    // Adds the pending-deletion file's group numbers that the list lacks (picture lock held).
    void loadGroupAddr();
    // Fills `out` (zeroed by the caller); always 0.
    int parseFindCondition(FindCondition& out, const Json::Value& condition);
    bool buildFindCondition(const Json::Value& search, std::vector<FaceQueryCondition>& conds,
                            unsigned limit, unsigned offset);
    void initCurl();
    void releaseCurl();
    void sleepMs(unsigned ms);

    FaceLibraryDeps m_deps;
    std::mutex m_findLock;  // m_conditionMap, m_findToken
    std::map<uint32_t, Json::Value> m_conditionMap;
    uint32_t m_findToken = 1;
    std::atomic<bool> m_powerOffRecovery{false};
    uint32_t m_maxPicSize = 0;
    uint32_t m_maxFaceNum = 0;
    uint32_t m_maxGroupNum = 0;
    std::atomic<uint32_t> m_abstractToken{0};
    std::atomic<uint32_t> m_abstractDoneNum{0};
    std::atomic<uint32_t> m_abstractQueuedNum{0};
    std::atomic<int32_t> m_curGroupId{0};
    std::recursive_mutex m_groupLock;
    std::mutex m_appendLock;
    std::recursive_mutex m_picLock;
    std::string m_algorithm;
    std::string m_picRootPath;
    std::unique_ptr<Infra::CTimer> m_processStatusTimer;
    std::unique_ptr<Infra::CTimer> m_deleteTimer;
    std::atomic<CFeatureAnalyser*> m_featureAnalyser{nullptr};
    std::atomic<CFeatureCompare*> m_featureCompare{nullptr};
    CObjectCfDBServer* sm_pCompareDBServer = nullptr;
    CObjectCfDBOpt* sm_pCompareDBOpt = nullptr;
    std::atomic<bool> m_upgrading{false};
    std::vector<uint32_t> m_reAbstractGroups;  // under the append lock
    std::atomic<bool> m_reAbstractPending{false};
    std::atomic<bool> m_featureThreadRunning{false};
    std::list<uint32_t> m_deleteGroupList;  // under the picture lock
    std::shared_ptr<IExtConfigMgr> m_configMgr;
    uint32_t m_maxPassbyFaceNum = 0;
    std::mutex m_tokenLock;  // the append counter, m_abstractStatus
    std::map<uint32_t, AbstractStatus> m_abstractStatus;
    std::atomic<uint32_t> m_statusToken{0};
    uint32_t m_appendCounter = 1;
    std::atomic<uint32_t> m_reserveUnit{2048};
    uint32_t m_channels = 1;
    std::atomic<uint64_t> m_appendPicCount{0};
    std::string m_powerOffPath;
    std::atomic<int32_t> m_diffSpace{0};
    std::string m_diffSpacePath;
    std::string m_groupAddrPath;
    std::mutex m_featureStateLock;
    std::map<uint32_t, std::array<int32_t, 4>> m_featureState;
    std::map<uint32_t, std::array<int32_t, 4>> m_featureStateDelta;
    std::mutex m_specialGroupsLock;
    std::vector<SpecialGroupInfo> m_specialGroups;
    CObjectCompareRegData* m_regData = nullptr;
    std::atomic<CObjectAnalysisEventHandler*> m_eventHandler{nullptr};
    void* m_curl = nullptr;
    bool m_notSupportAutoDelete = false;
    // Deletes the passer-by library's n oldest persons; the number deleted.
    std::function<uint32_t(uint32_t)> m_passerbyDeleteOldest;
    bool m_ready = false;
    bool m_featuresLoaded = false;
    Component::TComPtr<AppIntelli::IRPCServerRelay> m_relay;
    Component::TComPtr<AppIntelli::IEventFrameMgr> m_eventManager;
    std::mutex m_threadLock;  // starting and cancelling the workers
    std::atomic<bool> m_downloadKick{false};
    std::atomic<bool> m_deleteKick{false};
    // Set by the delete thread when it has decided to end (under the picture lock).
    std::atomic<bool> m_deleteLeaving{false};
    // Set by the download thread when it has decided to end (under the thread lock).
    std::atomic<bool> m_downloadLeaving{false};
    std::atomic<bool> m_abstractKick{false};
    // Set by the extraction thread when it has decided to end (under the thread lock).
    std::atomic<bool> m_abstractLeaving{false};
    std::unique_ptr<Infra::CThreadLite> m_deleteThread;
    std::unique_ptr<Infra::CThreadLite> m_abstractThread;
    std::unique_ptr<Infra::CThreadLite> m_downloadThread;
};

// Registers the factory of "Intelli::FaceRecognitionServerRtt" (the start-up's hook).
void registerFaceRecognitionServerFactory();

}  // namespace Intelli
}  // namespace Zorvan

// The start-up hook: registers the factory of the face library server.
void initCObjectCompareServerJsonFactory();
