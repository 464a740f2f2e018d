// The application side of one video analyser of the analysis service layer: it forwards every
// configuration call of its scene to the service layer's VideoAnalyser and hands every analysis
// result to its packet handler (the scene of the business that uses it), between start and stop.
//
// Locking: every caller outside the analyser's owner holds the analyser lock (the CMutex base of
// IAnalyser) around its calls. The analyser never takes it itself; stop leaves it while it waits
// for a delivery in flight and takes it again before it returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/config/ProtectRunning.h"
#include "app/config/RefBase.h"
#include "app/config/RunEvent.h"
#include "shared/base/Mutex.h"
#include "shared/base/Thread.h"
#include "shared/base/Timer.h"

struct VideoAnalyser;
struct VideoAnalysePacket;

namespace Zorvan {
namespace Intelli {

class IPacketHandler;
struct VideoAnalyseRuleConfig;
struct ModuleStruct;
struct ModuleExStruct;

// The size of the scene record handed to setScene; byte 0 is the scene type code, 255 no scene.
enum { analyserSceneRecordSize = 216, analyserNoScene = 255 };

class IAnalyser : public Infra::CMutex, public CRefBase {
public:
    IAnalyser() : CRefBase(false) {}
    ~IAnalyser() override {}

    virtual std::string getName() = 0;

    virtual bool setSnapStrategy(const void* strategy) = 0;
    // count 0 with no array clears the channel's rules.
    virtual bool setRuleConfig(uint32_t count, const VideoAnalyseRuleConfig* rules) = 0;
    virtual bool setClass(const void* classRecord) = 0;
    // The scene record (analyserSceneRecordSize bytes); kept once the service layer accepts it.
    virtual bool setScene(const void* scene) = 0;
    virtual bool setModuleConfig(uint32_t count, const ModuleStruct* modules) = 0;
    virtual bool setModuleConfigEx(uint32_t count, const ModuleExStruct* modules) = 0;
    virtual bool setCalibrateArea(uint32_t count, const void* areas) = 0;
    // Results go to handler from now on; false for a null handler.
    virtual bool start(IPacketHandler* handler) = 0;
    // Returns with no delivery in flight; the caller holds the analyser lock.
    virtual bool stop() = 0;
    virtual bool startAnalyse() = 0;
    virtual bool stopAnalyse() = 0;
    virtual bool getWideViewPoints(void* points, void* count, void* state) = 0;
    virtual bool getPtzCoordinate(void* request, void* coordinate, void* state) = 0;
    virtual bool getWideViewState(void* state) = 0;
    virtual bool setMode(uint32_t mode) = 0;
    // true: triggered detection; false: all-time detection.
    virtual bool setWorkState(uint32_t state) = 0;
    virtual bool getCamHeightAngle(void* out) = 0;
    virtual bool setModuleState(int32_t module, int32_t state) = 0;
    virtual bool setMatchMode(uint32_t mode) = 0;
    virtual bool setAdvancedOptions(const void* options, uint32_t value) = 0;
    // count entries of 128 bytes each.
    virtual bool setLightColorRecover(uint32_t count, const void* entries) = 0;
    virtual bool setSpeedSource(uint32_t source) = 0;
    virtual bool setFormat(const void* format) = 0;
    virtual bool setSpeedMatch(const void* match) = 0;
    virtual bool setTrafficSnapTimes(uint32_t count, const void* times) = 0;
    virtual bool setFramePeriod(uint32_t period) = 0;
    virtual bool setAnalyserFrameCaps(const void* caps) = 0;
    virtual bool setObjDectectMode(uint32_t mode) = 0;
    virtual bool setDayNightMode(uint32_t mode) = 0;
    virtual bool setSnapShotConfig(uint32_t count, const void* configs) = 0;
    virtual bool setWaterLevelCalibrate(uint32_t count, const void* calibrate) = 0;
    virtual bool getCaliResult(uint32_t type, void* out) = 0;
    virtual bool setCalibrateVerify(const void* area) = 0;
    virtual bool getCalibrateVerify(uint32_t type, void* out) = 0;
    virtual bool isRunning() = 0;
    // region: two 64-bit words; count is written whenever the service layer was asked.
    virtual bool getVehiclesNumByTempRegion(const uint64_t region[2], int32_t& count) = 0;
    virtual bool setFaceFocus(const void* focus) = 0;
    virtual bool enableParkingDetect(uint32_t enable) = 0;
    virtual bool setVideoAnalyseGlobal(const void* global) = 0;
};

class CAnalyser : public Infra::CThread, public IAnalyser {
public:
    // callbackMode: results arrive by the service layer's callbacks instead of polling.
    CAnalyser(uint32_t id, bool callbackMode);
    ~CAnalyser() override;

    void threadProc() override;

    std::string getName() override;
    bool setScene(const void* scene) override;
    bool setModuleConfig(uint32_t count, const ModuleStruct* modules) override;
    bool setModuleConfigEx(uint32_t count, const ModuleExStruct* modules) override;
    bool start(IPacketHandler* handler) override;
    bool stop() override;
    bool startAnalyse() override;
    bool stopAnalyse() override;
    bool isRunning() override;
    bool setFormat(const void* format) override;
    bool setMode(uint32_t mode) override;
    bool setWorkState(uint32_t state) override;
    bool setRuleConfig(uint32_t count, const VideoAnalyseRuleConfig* rules) override;
    bool getCamHeightAngle(void* out) override;
    bool setSnapStrategy(const void* strategy) override;
    bool setMatchMode(uint32_t mode) override;
    bool setFramePeriod(uint32_t period) override;
    bool setSpeedSource(uint32_t source) override;
    bool setSpeedMatch(const void* match) override;
    bool setAdvancedOptions(const void* options, uint32_t value) override;
    bool setAnalyserFrameCaps(const void* caps) override;
    bool setLightColorRecover(uint32_t count, const void* entries) override;
    bool setTrafficSnapTimes(uint32_t count, const void* times) override;
    bool setClass(const void* classRecord) override;
    bool setCalibrateArea(uint32_t count, const void* areas) override;
    bool setModuleState(int32_t module, int32_t state) override;
    bool getWideViewPoints(void* points, void* count, void* state) override;
    bool getPtzCoordinate(void* request, void* coordinate, void* state) override;
    bool getWideViewState(void* state) override;
    virtual bool setSnapOptinumParam(const void* param);
    virtual bool bSupportSnapOptinumParam();
    virtual bool setGangedTrackState(const void* state);
    bool enableParkingDetect(uint32_t enable) override;
    bool setObjDectectMode(uint32_t mode) override;
    bool setSnapShotConfig(uint32_t count, const void* configs) override;
    bool setWaterLevelCalibrate(uint32_t count, const void* calibrate) override;
    bool setDayNightMode(uint32_t mode) override;
    bool getCaliResult(uint32_t type, void* out) override;
    bool setCalibrateVerify(const void* area) override;
    bool getCalibrateVerify(uint32_t type, void* out) override;
    bool getVehiclesNumByTempRegion(const uint64_t region[2], int32_t& count) override;
    bool setFaceFocus(const void* focus) override;
    bool setVideoAnalyseGlobal(const void* global) override;

    // Sets the channel; the first time (and after deinitAnalyser) it creates the VideoAnalyser,
    // sends the time and starts the heartbeat.
    void bindChannel(int channel);
    // Ends heartbeat and poll thread, drops the scene (type 255) and releases the VideoAnalyser.
    void deinitAnalyser();
    // The resource manager's analyser id (IAnalyser::getId is the reference-count id).
    uint32_t getAnalyserId() const { return m_id; }
    int getChannel() const { return m_channel; }
    // Copies the stored scene record (analyserSceneRecordSize bytes).
    void getScene(void* out) const;
    uint8_t getSceneType() const { return m_scene[0]; }
    bool hasVideoAnalyser() const { return m_analyser != nullptr; }

    bool getVideoAnalyseState(uint32_t& state);
    // The 64-byte PTZ-lock control record (byte 0: 1 PTZ control allowed, 0 locked).
    bool setPtzLockCtrl(const void* record);
    bool setAnalyseObject(const void* object, uint32_t count);
    // Points on the 0-8191 grid, divided by 8 before the call; true with the measured length.
    bool testCalibrateWithScreenPoints(uint32_t type, const int32_t start[2], const int32_t end[2],
                                       float& length);
    bool enableOptiSnap(bool enable);
    bool detailSnapShotEx(const void* request);
    bool getFeature(void* a, void* b);
    bool ftCmpProcess(void* a, void* b, void* c);

    // The service layer's result callbacks; user is the analyser.
    static int32_t onRealTimePacket(void* user, VideoAnalysePacket* packet);
    static int32_t onNotRealTimePacket(void* user, VideoAnalysePacket* packet);
    int32_t realTimeAnalysePacket(VideoAnalysePacket* packet);
    int32_t notRealTimeAnalysePacket(VideoAnalysePacket* packet);

private:
    bool initAnalyser();
    void syncTime();
    void heartBeat(unsigned long param);
    bool heartBeatOnce();
    // Sets a zeroed scene record of type 255 (the service layer drops the scene's algorithm).
    bool dropScene();

    Infra::CTimer m_heartBeatTimer;
    struct DescHolder;
    DescHolder* m_desc;
    VideoAnalyser* m_analyser;
    uint8_t m_scene[analyserSceneRecordSize];
    uint32_t m_id;
    int32_t m_channel;
    uint32_t m_sleepTime;
    std::atomic<IPacketHandler*> m_pPacketHandler;
    ProtectRunning m_runningProt;
    bool m_callbackMode;
    CRunEvent m_threadEnd;
    bool m_threadCreated;
    VideoAnalysePacket* m_pollBlock;
    std::atomic<bool> m_heartbeatMissingLogged;
};

}  // namespace Intelli
}  // namespace Zorvan
