// The linkage strategy of scene value 29 ("ObjectDetect"): it keeps a position history of every
// person the master's object detection sees; its own thread ("selectObjThread"), woken by each
// result, picks one inside the group's control rectangle that was seen for a second of frames
// and moves in a wanted direction, and has the slave locate it, once per person. While a locate
// runs it waits up to three seconds of results before it picks the next. The platform's results
// end a locate early, lock the strategy for a while, or name the target the slave captured
// (feature comparison on the master's analyser, or rectangle overlap) so it is not located again.
//
// Threads: onIntelliData on the analysis thread, the selection thread, track results on the
// platform's thread, the lock timer on a timer worker, configuration on the configuration
// thread. m_infoMutex guards the object map and the current target (copied whole each time);
// lock order: m_infoMutex, then an object's own mutex. The analyser's mutex is never taken
// together with m_infoMutex.
#pragma once

#include <atomic>
#include <map>
#include <memory>

#include "app/business/linkage/ILinkageStrategy.h"
#include "app/business/linkage/ObjectInfo.h"
#include "app/config/RunEvent.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/ComPtr.h"
#include "shared/base/Mutex.h"
#include "shared/base/Thread.h"
#include "shared/base/Timer.h"

namespace Zorvan {
namespace Intelli {

// The analyser's feature records (feature extraction and comparison of the analysis stack).
struct FeatureRegion {
    uint32_t pointCount;
    int32_t* points;  // pointCount (x, y) pairs
};

struct FeatureItem {
    uint32_t kind;
    uint32_t length;
    const uint8_t* data;
};

struct FeatureItemList {
    uint32_t count;
    FeatureItem* items;
};

struct FeatureCompareResult {
    uint32_t count;
    int32_t* pairs;  // (object id, score)
};

class CObjectDetectLinkageStrategy : public ILinkageStrategy {
public:
    // Status of the current target.
    enum LocateStatus { locateIdle = 0, locateRunning = 1, locateLocked = 3, locateChosen = 5 };

    CObjectDetectLinkageStrategy(int mainChannel, int sceneType);
    ~CObjectDetectLinkageStrategy() override;

    bool stop() override;
    void onIntelliData(const Json::Value& data, Memory::CPacket* packet) override;
    void setLinkGroupCfg(const Json::Value& group) override;
    void setVideoAnalyseModuleCfg(const Json::Value& module) override;
    void initSupportRules() override;
    void onActiveChanged() override;
    virtual std::shared_ptr<CObjectInfo> getLocateGoal();

    unsigned getMainFPS();
    bool updateObject(const Json::Value& data, Memory::CPacket* packet, int& processed);
    std::shared_ptr<CObjectInfo> selectLocateObject(const int region[4]);
    bool sendLocateCommand(int action);
    bool openTrackInstance();
    bool closeLocateInstance();
    void getCurLinkageInfo(MainSubLinkageInfo& out);
    void setCurLinkageInfo(const MainSubLinkageInfo& in);
    int onLocateStatusResult(void* handler, const AppIntelli::TrackResult* result);
    void getEigenvalue(int analyserType, FeatureRegion& region);
    bool compareFeature(int analyserType, FeatureItemList& items, FeatureCompareResult& out);
    bool isDuplicate(const AppIntelli::TrackResult* result);
    static float getDuplicateRatio(const int a[4], const int b[4]);
    // The master object a feature comparison names: its id when the best score is above 750,
    // else -1 (the position match decides then).
    static int64_t comparedObjectId(const FeatureCompareResult& out);
    bool getDetectTargetMask(const Json::Value& data, unsigned eventIndex, int& mask);
    static int zvopInterLocateOnResult(void* handler, const AppIntelli::TrackResult* result,
                                       void* owner);

    // Test views.
    size_t objectCount();
    std::shared_ptr<CObjectInfo> findObject(uint32_t id);
    bool snapBack() const { return m_snapBack; }
    bool supportRemoveDuplication() const { return m_supportRemoveDuplication; }
    // The slave region of the latest group setting (0..8191).
    void controlRect(int out[4]);

private:
    void selectObjThread(Infra::CThreadLite& thread);
    void onTrackLockTimer(unsigned long param);

    std::atomic<unsigned> m_masterFPS;
    CRunEvent m_runEvent;
    Infra::CThreadLite m_selectThread;
    Infra::CMutex m_infoMutex;
    std::map<uint32_t, std::shared_ptr<CObjectInfo>> m_linkageInfoMap;
    int m_controlRects[4];
    MainSubLinkageInfo m_curLinkageInfo;
    std::atomic<bool> m_snapBack;
    std::atomic<bool> m_supportRemoveDuplication;
    Component::TComPtr<AppIntelli::IIntelliAppAdapter> m_intelliAppAdapter;
    Infra::CTimer m_lockTimer;
    std::atomic<bool> m_quit{false};
};

}  // namespace Intelli
}  // namespace Zorvan
