// The process-wide work-suit comparison server: the library of registered work suits (groups
// of reference pictures with one feature vector each) and the groups' bindings to channels. Its
// operations take the request's "params" object and the reply document; it answers the request
// service "WorkSuitCompareServer" and is made by the component registry under
// "Intelli::WorkSuitCompareServer" (class id "Local"). Operations it does not offer set the
// last error 0x10030010 and return false.
#pragma once

#include <json/json.h>

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "shared/base/Component.h"
#include "shared/base/LastError.h"
#include "shared/base/Packet.h"

namespace BPTool {
class CBinaryData;
}

namespace Zorvan {
namespace Infra {
class CThreadLite;
}
namespace Intelli {

class IWorkSuitCompareServer : public Component::IUnknown {
public:
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IWorkSuitCompareServer* create() = 0;
        static const char* iid() { return "Intelli::WorkSuitCompareServer"; }
    };
    enum { notImplemented = 0x10030010 };

    virtual bool createGroup(const Json::Value& p, Json::Value& reply) {
        return reserved(&p, &reply);
    }
    virtual bool modifyGroup(const Json::Value& p) { return reserved(&p); }
    virtual bool deleteGroup(const Json::Value& p) { return reserved(&p); }
    virtual bool findGroup(const Json::Value& p, Json::Value& reply) {
        return reserved(&p, &reply);
    }
    virtual bool getGroupSpaceInfo(Json::Value& reply) { return reserved(&reply); }
    virtual bool getGroup(const Json::Value& p, Json::Value& reply) { return reserved(&p, &reply); }
    virtual bool setGroup(const Json::Value& p) { return reserved(&p); }
    virtual bool multiAppend(const Json::Value& p, const std::list<Memory::CPacket>& pictures,
                             Json::Value& reply) {
        return reserved(&p, &pictures, &reply);
    }
    virtual bool reAbstract(const Json::Value& p) { return reserved(&p); }
    virtual bool stopReAbstract() { return reserved<void>(); }
    virtual bool startFind(const Json::Value& p, Json::Value& reply) {
        return reserved(&p, &reply);
    }
    virtual bool doFind(const Json::Value& p, Json::Value& reply, Memory::CPacket& packet) {
        return reserved(&p, &reply, &packet);
    }
    virtual bool stopFind(const Json::Value& p) { return reserved(&p); }
    virtual bool deleteByUID(const Json::Value& p, Json::Value& reply) {
        return reserved(&p, &reply);
    }
    virtual bool deleteBySourceUID(const Json::Value& p, Json::Value& reply) {
        return reserved(&p, &reply);
    }
    virtual bool getAppendToken(Json::Value& reply) { return reserved(&reply); }
    virtual bool groupReAbstract(const Json::Value& p, Json::Value& reply) {
        return reserved(&p, &reply);
    }
    virtual bool getCaps(Json::Value& reply) { return reserved(&reply); }

protected:
    ~IWorkSuitCompareServer() override = default;

private:
    template <class... T>
    static bool reserved(const T*...) {
        Infra::setLastError(notImplemented);
        return false;
    }
    template <class T>
    static bool reserved() {
        Infra::setLastError(notImplemented);
        return false;
    }
};

class CWorkSuitCompDBServer;
class CWorkSuitCompDBOpt;
class CWorkSuitFeatureAnalyser;
class CWorkSuitFeatureCompare;

class CWorkSuitCompareServer : public IWorkSuitCompareServer {
public:
    enum : int {
        errGroupLimit = 0x11340400,
        errChannel = 0x11340401,
        errNoGroup = 0x11340402,
        errDatabase = 0x11340403,
        errToken = 0x11340404,
        errBegin = 0x11340405,
        errRunning = 0x11340406,
        errImportCount = 0x11340407,
        errSuitLimit = 0x11340408,
        errNoSpace = 0x11340409,
        errNothing = 0x1134040A,
        errBadParam = 0x1134040B,
    };
    struct Deps {
        CWorkSuitCompDBServer* dbServer = nullptr;
        CWorkSuitCompDBOpt* dbOpt = nullptr;
        std::string root = "/mnt/appdata/WorkSuitData";
        unsigned deleteTimerDelay = 30000;
        unsigned batchPause = 100;
        // The extraction thread's wait for more jobs: pause and number of pauses.
        unsigned idlePause = 300;
        unsigned idleRounds = 31;
        bool registerService = true;
        // The analysis stack's channels (the program's instances unless a test gives its own).
        std::function<CWorkSuitFeatureAnalyser*()> analyser;
        std::function<CWorkSuitFeatureCompare*()> compare;
    };

    // Created under a mutex on first use; lives until the process ends.
    static CWorkSuitCompareServer* instance();

    explicit CWorkSuitCompareServer(const Deps& deps);
    ~CWorkSuitCompareServer() override;
    CWorkSuitCompareServer(const CWorkSuitCompareServer&) = delete;
    CWorkSuitCompareServer& operator=(const CWorkSuitCompareServer&) = delete;

    void destroy() override {}
    Infra::CVersion getVersion() override;
    bool ready() const;
    bool workersIdle() const;

    bool workSuitCompareServerFunc(int client, const std::string& service,
                                   const std::string& method, const Json::Value& request,
                                   const BPTool::CBinaryData& data, Json::Value& reply,
                                   BPTool::CBinaryData& replyData);

    bool createGroup(const Json::Value& p, Json::Value& reply) override;
    bool modifyGroup(const Json::Value& p) override;
    bool deleteGroup(const Json::Value& p) override;
    bool findGroup(const Json::Value& p, Json::Value& reply) override;
    bool getGroup(const Json::Value& p, Json::Value& reply) override;
    bool setGroup(const Json::Value& p) override;
    bool getAppendToken(Json::Value& reply) override;
    bool getCaps(Json::Value& reply) override;
    bool startFind(const Json::Value& p, Json::Value& reply) override;
    bool doFind(const Json::Value& p, Json::Value& reply, Memory::CPacket& packet) override;
    bool stopFind(const Json::Value& p) override;
    bool deleteByUID(const Json::Value& p, Json::Value& reply) override;
    bool deleteBySourceUID(const Json::Value& p, Json::Value& reply) override;
    bool multiAppend(const Json::Value& p, const std::list<Memory::CPacket>& pictures,
                     Json::Value& reply) override;
    bool getGroupSpaceInfo(Json::Value& reply) override;
    bool reAbstract(const Json::Value& p) override;
    bool groupReAbstract(const Json::Value& p, Json::Value& reply) override;
    bool stopReAbstract() override;
    // The algorithm text of the current model (set with the extraction channel).
    void setAlgorithm(const std::string& algorithm);

    // The work-suit document record and its parsing.
    struct WorkSuitRecord {
        char GroupID[64];
        char GroupName[128];
        uint64_t UID;
        char SourceUID[64];
        char SourceFileName[64];
        int32_t FeatureState;
        uint32_t Token;
        char FilePath[256];
    };
    static int parseWorkSuit(const Json::Value& doc, WorkSuitRecord& out, int32_t defaultState = 0);
    static std::string trimWildcard(std::string text);
    static bool checkForbiddenChar(const std::string& text);
    // The progress event data of a run with done of queued pictures of a group; false when
    // there is nothing to report (no picture queued, or all of them done).
    static bool progressData(uint32_t done, uint32_t queued, uint64_t groupId,
                             const std::string& sn, Json::Value& data);

private:
    // Cancels the extraction thread and waits until it is over.
    void stopAbstractThread();
    // The space already taken while the library was empty: read back, or measured when empty.
    void initDiffSpace(int64_t groupSizeSum);
    void startDeleteThread();
    void deleteThreadProc(Infra::CThreadLite& thread);
    void onDeleteTimer(unsigned long);
    void rewriteGroupAddr();
    int deleteOne(uint64_t groupId, uint64_t uid, const std::string& picture);
    void sendScenes(uint64_t groupId, uint32_t policy, bool enable, uint32_t channelMask,
                    uint8_t similarity);
    void setFeaturedbScene();
    void abstractThreadProc(Infra::CThreadLite& thread);
    void downloadThreadProc(Infra::CThreadLite& thread);
    void startAbstractThread(uint32_t token);
    void startDownloadThread();

    struct State;
    struct Worker;  // import, download and extraction work
    friend struct Worker;
    std::unique_ptr<State> m;
};

// Registers the factory of "Intelli::WorkSuitCompareServer" (the start-up's hook calls it).
void registerWorkSuitCompareServerFactory();

}  // namespace Intelli
}  // namespace Zorvan

// The start-up hook: registers the factory of the work-suit comparison server.
void initCWorkSuitCompareServerFactory();
