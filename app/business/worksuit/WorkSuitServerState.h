// The work-suit comparison server's state, shared by its source files.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/business/face/WorkSuitCompareServer.h"
#include "platform/components/ExtConfigMgr.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Thread.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

struct CWorkSuitCompareServer::State {
    Deps deps;
    CWorkSuitCompDBServer* db = nullptr;
    std::shared_ptr<IExtConfigMgr> configMgr;
    uint32_t maxGroupNum = 0, maxImportNum = 0, maxWorkSuitNum = 0, maxPicSize = 0, similarity = 0;
    uint64_t maxStorageSpace = 0;
    uint32_t channels = 1;
    std::string picRootPath, initPath, groupAddrPath, sn;
    std::mutex policyLock;  // groupCutoutPolicy
    std::map<uint64_t, uint32_t> groupCutoutPolicy;
    std::atomic<bool> abstractRunning{false};
    std::atomic<uint64_t> curGroupId{0};
    std::mutex groupLock, appendLock, picLock, tokenLock, threadLock;
    std::list<uint64_t> deleteGroupList;  // under picLock
    std::unique_ptr<Infra::CTimer> deleteTimer{new Infra::CTimer("DeleteTimer")};
    std::unique_ptr<Infra::CThreadLite> deleteThread;
    std::atomic<bool> deleteKick{false};
    bool ready = false;
    Component::TComPtr<AppIntelli::IRPCServerRelay> relay;
    std::mutex findLock;  // conditionMap, nextFindToken, algorithm
    std::map<uint32_t, Json::Value> conditionMap;
    uint32_t nextFindToken = 1;
    std::string algorithm;
    CWorkSuitFeatureAnalyser* analyser = nullptr;
    CWorkSuitFeatureCompare* compare = nullptr;
    uint32_t featureSize = 3072;
    // Import and extraction: one extraction job, the picture and its header fields.
    struct CPacketPacked {
        Memory::CPacket packet;
        uint64_t objectId = 0;
        uint64_t groupId = 0;
        std::string path;
        uint32_t token = 0;
        uint8_t kind = 0;  // 0 bytes in the packet, 1 the stored file at the path
        WorkSuitRecord record{};
    };
    struct Result {
        uint64_t groupId = 0;
        int32_t succeed = 0;
        int32_t failed = 0;
        Json::Value failedFiles{Json::arrayValue}, failedUids{Json::arrayValue},
            succeededUids{Json::arrayValue}, codes{Json::arrayValue};
    };
    std::mutex queueLock;  // abstractQueue, downloadList, abstractStatus
    std::list<CPacketPacked> abstractQueue;
    std::list<WorkSuitRecord> downloadList;
    // The download thread holds a record taken off downloadList whose job or failure is not
    // recorded yet (under queueLock).
    bool downloading = false;
    std::vector<uint64_t> reAbstractGroups;  // under queueLock
    std::map<uint32_t, Result> abstractStatus;
    std::atomic<uint32_t> abstractQueuedNum{0};
    std::atomic<uint32_t> abstractDoneNum{0};
    std::atomic<uint32_t> abstractToken{0};
    std::atomic<bool> lastBatch{false};
    std::atomic<int32_t> diffSpace{0};
    std::unique_ptr<Infra::CThreadLite> abstractThread;
    std::unique_ptr<Infra::CThreadLite> downloadThread;
    std::unique_ptr<Infra::CTimer> processStatusTimer{new Infra::CTimer("ProcessStatusTimer")};
    Component::TComPtr<AppIntelli::IEventFrameMgr> eventManager;
    void* curl = nullptr;
    unsigned idlePause = 300;
    unsigned idleRounds = 31;
};

}  // namespace Intelli
}  // namespace Zorvan
