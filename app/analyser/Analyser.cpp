#include "app/analyser/Analyser.h"

#include <cstring>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/PacketHandler.h"
#include "app/anls/VideoAnalyse.h"
#include "app/config/SceneTypeTables.h"
#include "shared/base/Time.h"

namespace Zorvan {
namespace Intelli {

namespace {

const int D = Infra::logLevelDebug;
const int W = Infra::logLevelWarn;
const int E = Infra::logLevelError;

struct Line {
    int level;
    const char* text;  // null: no line
};

void say(const Line& line) {
    if (line.text != nullptr) APP_LOG(line.level, "%s", line.text);
}

// The forwarder pattern: entry line, "missing" line when the operation is absent, then the
// success or failure line by the service layer's status.
struct Forward {
    Line entry;
    Line missing;
    Line success;
    Line failure;
};

template <class Op, class Call>
bool forward(const Forward& lines, Op op, Call call) {
    say(lines.entry);
    if (op == nullptr) {
        say(lines.missing);
        say(lines.failure);
        return false;
    }
    if (call(op) == 0) {
        say(lines.success);
        return true;
    }
    say(lines.failure);
    return false;
}

const Line noLine = {0, nullptr};
const Line enterLine = {D, "appdebug1 Enter\n"};
const Line succeedLine = {D, "appdebug1 succeed\n"};
const Line failLine = {W, "appwarn fail\n"};

int32_t div8(int32_t v) {
    return v / 8;  // signed division toward zero
}

}  // namespace

struct CAnalyser::DescHolder {
    VideoAnalyseDesc desc;
};

#define KV_OP(name) (m_analyser != nullptr ? m_analyser->name : nullptr)

CAnalyser::CAnalyser(uint32_t id, bool callbackMode)
    : Infra::CThread("CAnalyser", 1, Infra::CThread::policyRealtime),
      m_heartBeatTimer("DSPHearBeat"),
      m_desc(nullptr),
      m_analyser(nullptr),
      m_id(id),
      m_channel(-1),
      m_sleepTime(40),
      m_pPacketHandler(nullptr),
      m_callbackMode(callbackMode),
      m_threadCreated(false),
      m_pollBlock(new VideoAnalysePacket),
      m_heartbeatMissingLogged(false) {
    std::memset(m_scene, 0, sizeof m_scene);
    std::memset(m_pollBlock, 0, sizeof *m_pollBlock);
    RunEvent::init(&m_threadEnd, true);
}

CAnalyser::~CAnalyser() {
    destroyThread();
    m_runningProt.stop();
    m_heartBeatTimer.stopAndWait();
    if (m_analyser != nullptr && m_analyser->release != nullptr) m_analyser->release(m_analyser);
    m_analyser = nullptr;
    delete m_desc;
    delete m_pollBlock;
    RunEvent::destroy(&m_threadEnd);
}

std::string CAnalyser::getName() {
    return "CAnalyser";
}

// ---- creation, binding, release ----

void CAnalyser::bindChannel(int channel) {
    m_channel = channel;
    if (m_analyser != nullptr) return;
    initAnalyser();
    syncTime();
    m_heartBeatTimer.start(Infra::CTimer::Proc(&CAnalyser::heartBeat, this), 0, 500, 0, 60000);
}

bool CAnalyser::initAnalyser() {
    APP_DEBUG("appdebug1 CAnalyser initAnalyser enter m_channel[%d] m_id[%u]\n", m_channel, m_id);
    if (m_desc == nullptr) m_desc = new DescHolder;
    std::memset(&m_desc->desc, 0, sizeof m_desc->desc);
    m_desc->desc.id = m_id;
    m_desc->desc.channel = m_channel;
    m_desc->desc.user = this;
    if (m_callbackMode) {
        m_desc->desc.cbRealTime = &CAnalyser::onRealTimePacket;
        m_desc->desc.cbNotRealTime = &CAnalyser::onNotRealTimePacket;
    } else {
        APP_WARN("appwarn cbRealTime and cbNotRealTime is NULL\n");
    }
    VideoAnalyser* created = nullptr;
    int ret = createVideoAnalyser(&m_desc->desc, &created);
    bool ok = ret == 0 && created != nullptr;
    if (ok) {
        m_analyser = created;
        APP_DEBUG("appdebug1 channel :%d createVideoAnalyser success. m_analyser:%p this:%p\n",
                  m_channel, static_cast<void*>(m_analyser), static_cast<void*>(this));
    } else {
        APP_ERROR("apperror channel :%d  CreateVideoAnalyser failed!\n", m_channel);
    }
    APP_DEBUG("appdebug3 CreateVideoAnalyser ret[%d]\n", ret);
    return ok;
}

void CAnalyser::syncTime() {
    uint32_t seconds = static_cast<uint32_t>(Infra::CTime::getCurrentTime().makeTime());
    auto op = KV_OP(setTime);
    if (op == nullptr) {
        APP_DEBUG("appdebug1 setTime Handler Null!\n");
        return;
    }
    if (op(m_analyser, &seconds) == 0)
        APP_DEBUG("appdebug1 succeed\n");
    else
        APP_DEBUG("appdebug1 fail\n");
}

void CAnalyser::heartBeat(unsigned long) {
    (void)heartBeatOnce();
}

bool CAnalyser::heartBeatOnce() {
    // The service layer offers no heartbeat operation: say so once per analyser, not every
    // half second.
    if (!m_heartbeatMissingLogged.exchange(true)) APP_ERROR("apperror heartbeat Handler Null!\n");
    return false;
}

bool CAnalyser::dropScene() {
    uint8_t none[analyserSceneRecordSize];
    std::memset(none, 0, sizeof none);
    none[0] = analyserNoScene;
    return setScene(none);
}

void CAnalyser::deinitAnalyser() {
    APP_DEBUG("appdebug3 deinitAnalyser enter\n");
    m_heartBeatTimer.stopAndWait();
    if (!m_callbackMode && m_threadCreated) {
        cancelThread();
        RunEvent::wait(&m_threadEnd);
        m_threadCreated = false;
    }
    dropScene();
    // A caller may still be in a call on the analyser (a reconfiguration whose plug-in call the
    // stop gave up on): it holds the analyser lock around the call, so the service is taken out
    // under the lock (later calls find none) and released once nobody can be using it.
    enter();
    VideoAnalyser* analyser = m_analyser;
    m_analyser = nullptr;
    leave();
    if (analyser != nullptr && analyser->release != nullptr) {
        APP_DEBUG("appdebug3 deinitAnalyser release analyser\n");
        analyser->release(analyser);
    }
    m_heartbeatMissingLogged = false;
    APP_DEBUG("appdebug3 deinitAnalyser leave\n");
}

void CAnalyser::getScene(void* out) const {
    std::memcpy(out, m_scene, sizeof m_scene);
}

// ---- result delivery ----

void CAnalyser::threadProc() {
    APP_DEBUG("appdebug3 start threadProc\n");
    while (looping()) {
        std::memset(m_pollBlock, 0, sizeof *m_pollBlock);
        VideoAnalyser* a = m_analyser;
        if (a != nullptr && a->getPacket != nullptr && a->getPacket(a, m_pollBlock) == 0) {
            ProtectRunning::ScopedToken token(m_runningProt);
            if (!token.entered()) {
                // Results that come while stopped are drained and dropped without a pause.
                if (a->releasePacket != nullptr) a->releasePacket(a);
                continue;
            }
            if (IPacketHandler* h = m_pPacketHandler.load()) h->handlePacket(m_pollBlock, true, 0);
            if (IPacketHandler* h = m_pPacketHandler.load()) h->handlePacket(m_pollBlock, false, 0);
            if (a->releasePacket != nullptr) a->releasePacket(a);
        }
        Infra::CThread::sleep(static_cast<int>(m_sleepTime));
    }
    RunEvent::set(&m_threadEnd);
}

int32_t CAnalyser::onRealTimePacket(void* user, VideoAnalysePacket* packet) {
    return user != nullptr ? static_cast<CAnalyser*>(user)->realTimeAnalysePacket(packet) : -1;
}

int32_t CAnalyser::onNotRealTimePacket(void* user, VideoAnalysePacket* packet) {
    return user != nullptr ? static_cast<CAnalyser*>(user)->notRealTimeAnalysePacket(packet) : -1;
}

int32_t CAnalyser::realTimeAnalysePacket(VideoAnalysePacket* packet) {
    if (packet == nullptr) return -1;
    ProtectRunning::ScopedToken token(m_runningProt);
    if (token.entered()) {
        if (IPacketHandler* h = m_pPacketHandler.load()) h->handlePacket(packet, true, 0);
    }
    return 0;
}

int32_t CAnalyser::notRealTimeAnalysePacket(VideoAnalysePacket* packet) {
    ProtectRunning::ScopedToken token(m_runningProt);
    if (!token.entered()) {
        APP_ERROR("apperror notRealTimeAnalysePacket, m_runningProt failed\n");
        return 0;
    }
    if (packet == nullptr) {
        APP_DEBUG("appdebug1 *****************************");
        return -1;
    }
    IPacketHandler* h = m_pPacketHandler.load();
    if (h == nullptr) {
        APP_ERROR("apperror CAnalyser::notRealTimeAnalysePacket m_pPacketHandler is NULL\n");
        return 0;
    }
    h->handlePacket(packet, false, 0);
    return 0;
}

// ---- start and stop ----

bool CAnalyser::start(IPacketHandler* handler) {
    APP_DEBUG("appdebug2 start\n");
    if (handler == nullptr) return false;
    m_pPacketHandler = handler;
    bool ok = startAnalyse();
    if (!m_callbackMode && !m_threadCreated) m_threadCreated = createThread();
    if (!ok) return false;
    m_runningProt.start();
    return true;
}

bool CAnalyser::stop() {
    APP_DEBUG("appdebug2 stop\n");
    bool result = true;
    if (isRunning()) {
        result = stopAnalyse();
        // A delivery in flight may take the analyser lock meanwhile.
        leave();
        m_runningProt.stop();
        enter();
        APP_DEBUG("appdebug2 stopAndWait succeed\n");
    }
    m_pPacketHandler = nullptr;
    return result;
}

bool CAnalyser::isRunning() {
    return m_runningProt.isRunning();
}

bool CAnalyser::startAnalyse() {
    APP_DEBUG("appdebug1 VideoAnalyser startAnalyse start Enter. channel:%d this:%p\n", m_channel,
              static_cast<void*>(this));
    auto op = KV_OP(start);
    if (op == nullptr) {
        APP_ERROR("apperror start Handler Null!\n");
        APP_WARN("appwarn fail[%d]\n", m_channel);
        return false;
    }
    if (op(m_analyser) == 0) {
        APP_DEBUG("appdebug1 succeed[%d]\n", m_channel);
        return true;
    }
    APP_WARN("appwarn fail[%d]\n", m_channel);
    return false;
}

// Without the operation (or the VideoAnalyser) there is no analysis that could still run, so the
// stop has nothing left to do and succeeds, unlike a start without it.
bool CAnalyser::stopAnalyse() {
    APP_DEBUG("appdebug1 VideoAnalyser stopAnalyse Enter. this:%p channel:%d\n",
              static_cast<void*>(this), m_channel);
    auto op = KV_OP(stop);
    if (op == nullptr) APP_ERROR("apperror stop Handler Null!\n");
    if (op == nullptr || op(m_analyser) == 0) {
        APP_DEBUG("appdebug1 succeed[%d]\n", m_channel);
        return true;
    }
    APP_WARN("appwarn fail[%d]\n", m_channel);
    return false;
}

// ---- configuration ----

bool CAnalyser::setScene(const void* scene) {
    APP_DEBUG("appdebug1 CAnalyser::setScene Enter \n");
    auto op = KV_OP(setScene);
    if (op == nullptr || scene == nullptr) {
        APP_ERROR("apperror setScene Handler Null!\n");
    } else {
        APP_DEBUG("appdebug1 scene type is %d\n", static_cast<const uint8_t*>(scene)[0]);
        if (op(m_analyser, scene) == 0) {
            std::memcpy(m_scene, scene, sizeof m_scene);
            APP_DEBUG("appdebug2 succeed,  scene->type:%d, m_sleepTime=%d\n", m_scene[0],
                      m_sleepTime);
            return true;
        }
    }
    APP_WARN("appwarn fail. channel:%d\n", m_channel);
    return false;
}

bool CAnalyser::setRuleConfig(uint32_t count, const VideoAnalyseRuleConfig* rules) {
    APP_DEBUG("appdebug1 CAnalyser::setRuleConfig Enter count=%d\n", static_cast<int>(count));
    return forward({noLine, {E, "apperror setRuleConfig Handler Null!\n"}, succeedLine, failLine},
                   KV_OP(setRuleConfig), [&](auto op) { return op(m_analyser, count, rules); });
}

bool CAnalyser::setSnapStrategy(const void* strategy) {
    return forward(
        {enterLine, {W, "appwarn setSnapStrategy Handler Null!\n"}, succeedLine, failLine},
        KV_OP(setSnapStrategy), [&](auto op) { return op(m_analyser, strategy); });
}

bool CAnalyser::setClass(const void* classRecord) {
    return forward({enterLine, {E, "apperror setClass Handler Null!\n"}, succeedLine, failLine},
                   KV_OP(setClass), [&](auto op) { return op(m_analyser, classRecord); });
}

bool CAnalyser::setModuleConfig(uint32_t count, const ModuleStruct* modules) {
    return forward({{D, "appdebug1 CAnalyser::setModuleConfig Enter \n"},
                    {W, "appwarn setModuleConfig Handler Null!\n"},
                    succeedLine,
                    failLine},
                   KV_OP(setModuleConfig), [&](auto op) { return op(m_analyser, count, modules); });
}

bool CAnalyser::setModuleConfigEx(uint32_t count, const ModuleExStruct* modules) {
    auto op = m_analyser != nullptr && m_analyser->videoanalyserEx != nullptr
                  ? m_analyser->videoanalyserEx->setModuleConfigEx
                  : nullptr;
    return forward({{D, "appdebug1 CAnalyser::setModuleConfigEx Enter \n"},
                    {W, "appwarn CAnalyser::setModuleConfigEx Handler Null!\n"},
                    {D, "appdebug1 CAnalyser::setModuleConfigEx succeed\n"},
                    {W, "appwarn CAnalyser::setModuleConfigEx fail\n"}},
                   op, [&](auto f) { return f(m_analyser, count, modules); });
}

bool CAnalyser::setCalibrateArea(uint32_t count, const void* areas) {
    return forward({noLine, {W, "appwarn set CalibrateArea Null!\n"}, succeedLine, failLine},
                   KV_OP(setCalibrateArea), [&](auto op) { return op(m_analyser, count, areas); });
}

bool CAnalyser::getWideViewPoints(void* points, void*, void*) {
    return forward({noLine, {W, "appwarn getWideViewPoints Null!\n"}, succeedLine, failLine},
                   KV_OP(getWideViewPoints), [&](auto op) { return op(m_analyser, points); });
}

bool CAnalyser::getPtzCoordinate(void* request, void*, void*) {
    return forward({noLine, {W, "appwarn getPtzCoordinate Null!\n"}, succeedLine, failLine},
                   KV_OP(getPtzCoordinate), [&](auto op) { return op(m_analyser, request); });
}

bool CAnalyser::getWideViewState(void* state) {
    return forward({noLine, {W, "appwarn getWideViewState Null!\n"}, succeedLine, failLine},
                   KV_OP(getWideViewState), [&](auto op) { return op(m_analyser, state); });
}

bool CAnalyser::setMode(uint32_t mode) {
    auto op = KV_OP(setMode);
    if (op == nullptr) {
        APP_ERROR("apperror setMode Handler Null!\n");
    } else if (op(m_analyser, mode) == 0) {
        APP_DEBUG("appdebug1 succeed mode:%d\n", static_cast<int>(mode));
        return true;
    }
    APP_WARN("appwarn fail mode:%d\n", static_cast<int>(mode));
    return false;
}

bool CAnalyser::setWorkState(uint32_t state) {
    auto op = KV_OP(setWorkState);
    if (op == nullptr) {
        APP_ERROR("apperror setWorkState Null!\n");
    } else if (op(m_analyser, state) == 0) {
        APP_DEBUG("appdebug1 succeed workState:%d\n", static_cast<int>(state));
        return true;
    }
    APP_WARN("appwarn fail workState:%d\n", static_cast<int>(state));
    return false;
}

bool CAnalyser::getCamHeightAngle(void* out) {
    return forward({{D, "appdebug3 Enter\n"},
                    {W, "appwarn getCamHeightAngle Handler Null!\n"},
                    succeedLine,
                    failLine},
                   KV_OP(getCamHeightAngle), [&](auto op) { return op(m_analyser, out); });
}

bool CAnalyser::setModuleState(int32_t module, int32_t state) {
    return forward(
        {noLine, {D, "appdebug1 setModuleState Null!\n"}, succeedLine, {D, "appdebug1 fail\n"}},
        KV_OP(setModuleState), [&](auto op) { return op(m_analyser, module, state); });
}

bool CAnalyser::setMatchMode(uint32_t mode) {
    return forward({enterLine, {W, "appwarn setMatchMode Handler Null!\n"}, succeedLine, failLine},
                   KV_OP(setMatchMode), [&](auto op) { return op(m_analyser, mode); });
}

bool CAnalyser::setAdvancedOptions(const void* options, uint32_t) {
    return forward(
        {enterLine, {W, "appwarn setAdvancedOptions Handler Null!\n"}, succeedLine, failLine},
        KV_OP(setAdvancedOptions), [&](auto op) { return op(m_analyser, options); });
}

bool CAnalyser::setLightColorRecover(uint32_t count, const void* entries) {
    APP_DEBUG("appdebug1 Enter\n");
    APP_DEBUG("appdebug3 ^^^^^^^^^^^print lightColorRecover: count = %u^^^^^^^^^^^\n", count);
    const uint8_t* bytes = static_cast<const uint8_t*>(entries);
    for (uint32_t i = 0; bytes != nullptr && i < count; ++i) {
        const uint8_t* e = bytes + static_cast<size_t>(i) * 128;
        int32_t rect[6];
        std::memcpy(rect, e, sizeof rect);
        APP_DEBUG(
            "appdebug3 lightColorRecover[%u].rect[left, top,right,bottom] = [%d, %d, %d, "
            "%d]\n",
            i, rect[0], rect[1], rect[2], rect[3]);
        APP_DEBUG("appdebug3 lightColorRecover[%u].directionMask = %d\n", i, rect[4]);
        APP_DEBUG("appdebug3 lightColorRecover[%u].shapeMask = %d\n", i, rect[5]);
        APP_DEBUG("appdebug3 lightColorRecover[%u].enable = %d\n", i, e[24]);
        APP_DEBUG("appdebug3 lightColorRecover[%u].colorMask = %d\n", i, e[25]);
    }
    return forward(
        {noLine, {W, "appwarn setLightColorRecover Handler Null!\n"}, succeedLine, failLine},
        KV_OP(setLightColorRecover), [&](auto op) { return op(m_analyser, count); });
}

bool CAnalyser::setSpeedSource(uint32_t source) {
    return forward({enterLine, noLine, succeedLine, failLine}, KV_OP(setSpeedSource),
                   [&](auto op) { return op(m_analyser, &source); });
}

bool CAnalyser::setFormat(const void* format) {
    return forward({noLine, {W, "appwarn setFormat Handler Null!\n"}, succeedLine, failLine},
                   KV_OP(setFormat), [&](auto op) { return op(m_analyser, format); });
}

bool CAnalyser::setSpeedMatch(const void* match) {
    return forward({enterLine, noLine, succeedLine, failLine}, KV_OP(setSpeedMatch),
                   [&](auto op) { return op(m_analyser, match); });
}

bool CAnalyser::setTrafficSnapTimes(uint32_t count, const void* times) {
    return forward(
        {enterLine, {W, "appwarn setTrafficSnapTimes Handler Null!\n"}, succeedLine, failLine},
        KV_OP(setTrafficSnapTimes), [&](auto op) { return op(m_analyser, count, times); });
}

bool CAnalyser::setFramePeriod(uint32_t period) {
    return forward({enterLine, noLine, succeedLine, failLine}, KV_OP(setFramePeriod),
                   [&](auto op) { return op(m_analyser, period); });
}

bool CAnalyser::setAnalyserFrameCaps(const void* caps) {
    return forward(
        {enterLine, {W, "appwarn setAnalyserFrameCaps Handler Null!\n"}, succeedLine, failLine},
        KV_OP(setAnalyserFrameCaps), [&](auto op) { return op(m_analyser, caps); });
}

bool CAnalyser::setDayNightMode(uint32_t mode) {
    return forward({noLine, {W, "appwarn setDayNightMode Handler Null!\n"}, succeedLine, failLine},
                   KV_OP(setDayNightMode), [&](auto op) { return op(m_analyser, mode); });
}

bool CAnalyser::setWaterLevelCalibrate(uint32_t count, const void* calibrate) {
    return forward(
        {noLine, {W, "appwarn setWaterLevelCalibrate Handler Null!\n"}, succeedLine, failLine},
        KV_OP(setWaterLevelCalibrate), [&](auto op) { return op(m_analyser, count, calibrate); });
}

bool CAnalyser::getCaliResult(uint32_t type, void* out) {
    return forward({enterLine, {W, "appwarn getCaliResult Handler Null!\n"}, succeedLine, failLine},
                   KV_OP(getCaliResult), [&](auto op) { return op(m_analyser, type, out); });
}

bool CAnalyser::setCalibrateVerify(const void* area) {
    return forward(
        {enterLine, {W, "appwarn setCalibrateVerify Handler Null!\n"}, succeedLine, failLine},
        KV_OP(setCalibrateVerify), [&](auto op) { return op(m_analyser, area); });
}

bool CAnalyser::getCalibrateVerify(uint32_t type, void* out) {
    return forward(
        {enterLine, {W, "appwarn getCalibrateVerify Handler Null!\n"}, succeedLine, failLine},
        KV_OP(getCalibrateVerify), [&](auto op) { return op(m_analyser, type, out); });
}

bool CAnalyser::setFaceFocus(const void* focus) {
    return forward({enterLine, {W, "appwarn setFaceFocus Handler Null!\n"}, succeedLine, failLine},
                   KV_OP(setFaceFocus), [&](auto op) { return op(m_analyser, focus); });
}

bool CAnalyser::enableParkingDetect(uint32_t enable) {
    auto op = KV_OP(enableParkingDetect);
    if (op == nullptr) {
        APP_WARN("appwarn enableParkDetect Null!\n");
    } else if (op(m_analyser, enable) == 0) {
        APP_DEBUG("appdebug1 succeed channel:%d this:%p m_analyser:%p\n", m_channel,
                  static_cast<void*>(this), static_cast<void*>(m_analyser));
        return true;
    }
    APP_WARN("appwarn fail\n");
    return false;
}

bool CAnalyser::setSnapOptinumParam(const void* param) {
    return forward({noLine, {W, "appwarn setSnapOptinumParam !\n"}, succeedLine, failLine},
                   KV_OP(setSDTrafficSnapCtrl), [&](auto op) { return op(m_analyser, param); });
}

bool CAnalyser::bSupportSnapOptinumParam() {
    if (KV_OP(setSDTrafficSnapCtrl) != nullptr) {
        APP_DEBUG("appdebug1 support setSDSnapCtrl \n");
        return true;
    }
    APP_ERROR("apperror setSDSnapCtrl Null!\n");
    return false;
}

bool CAnalyser::setGangedTrackState(const void* state) {
    auto op = KV_OP(setGangedTrackState);
    if (op == nullptr) {
        APP_WARN("appwarn setGangedTrackState Null!\n");
    } else if (op(m_analyser, state) == 0) {
        APP_DEBUG("appdebug1 succeed channel:%d this:%p m_analyser:%p\n", m_channel,
                  static_cast<void*>(this), static_cast<void*>(m_analyser));
        return true;
    }
    APP_WARN("appwarn fail\n");
    return false;
}

bool CAnalyser::setAnalyseObject(const void* object, uint32_t count) {
    return forward({noLine, {E, "apperror Handler Null!\n"}, succeedLine, failLine},
                   KV_OP(setAnalyseObject), [&](auto op) { return op(m_analyser, object, count); });
}

bool CAnalyser::detailSnapShotEx(const void* request) {
    return forward({noLine, {W, "appwarn m_analyser is null\n"}, succeedLine, failLine},
                   KV_OP(detailSnapShotEx), [&](auto op) { return op(m_analyser, request); });
}

bool CAnalyser::enableOptiSnap(bool enable) {
    APP_DEBUG("appdebug1 enableOptiSnap: %u\n", enable ? 1u : 0u);
    return forward(
        {noLine, {D, "appdebug1 m_analyser is null\n"}, succeedLine, {D, "appdebug1 fail\n"}},
        KV_OP(enableOptiSnap),
        [&](auto op) { return op(m_analyser, static_cast<uint8_t>(enable ? 1 : 0)); });
}

bool CAnalyser::setObjDectectMode(uint32_t mode) {
    APP_DEBUG("appdebug1 Enter\n");
    auto op = KV_OP(setObjDectectMode);
    if (op == nullptr) {
        APP_WARN("appwarn setObjDectectMode pointer invalid\n");
        return false;
    }
    if (op(m_analyser, mode) == 0) {
        APP_DEBUG("appdebug1 setObjDectectMode mode:%d\n", static_cast<int>(mode));
        return true;
    }
    APP_WARN("appwarn setObjDectectMode fail\n");
    return false;
}

bool CAnalyser::setSnapShotConfig(uint32_t count, const void* configs) {
    if (count == 0 || configs == nullptr) return false;
    auto op = KV_OP(setSnapShotConfig);
    if (op != nullptr && op(m_analyser, count, configs) == 0) {
        APP_DEBUG("appdebug1 succeed\n");
        return true;
    }
    APP_WARN("appwarn fail\n");
    return false;
}

bool CAnalyser::getVehiclesNumByTempRegion(const uint64_t region[2], int32_t& count) {
    static const char* name = "getVehiclesNumByTempRegion";
    auto op = KV_OP(setTdsRoiRegion);
    if (op == nullptr || region == nullptr) {
        APP_WARN("appwarn m_analyser or m_analyser->getRoiRegionInfo is null\n");
        APP_WARN("appwarn %s fail\n", name);
        return false;
    }
    uint64_t out[5] = {0, 0, 0, 0, 0};
    int ret = op(m_analyser, reinterpret_cast<void*>(static_cast<uintptr_t>(region[0])),
                 reinterpret_cast<void*>(static_cast<uintptr_t>(region[1])), out);
    int32_t n;
    std::memcpy(&n, out, sizeof n);
    count = n;
    if (ret == 0) {
        APP_INFO("appinfo %s succeed, count: %d\n", name, count);
        return true;
    }
    APP_WARN("appwarn %s fail\n", name);
    return false;
}

bool CAnalyser::setVideoAnalyseGlobal(const void*) {
    // The service layer's extension table has no such operation.
    APP_ERROR("setVideoAnalyseGlobal error\n");
    return false;
}

bool CAnalyser::setPtzLockCtrl(const void* record) {
    auto op = KV_OP(setPtzLockCtrl);
    return op != nullptr && op(m_analyser, record) == 0;
}

bool CAnalyser::getVideoAnalyseState(uint32_t& state) {
    auto op = KV_OP(getVideoAnalyseState);
    if (op == nullptr) {
        APP_WARN("appwarn m_analyser is null or getVideoAnalyseState is null\n");
        return false;
    }
    return op(m_analyser, &state) == 0;
}

bool CAnalyser::getFeature(void* a, void* b) {
    auto op = KV_OP(getFeature);
    if (op == nullptr) {
        APP_ERROR("apperror getFeature, m_analyser is null or getFeature is null\n");
        return false;
    }
    if (op(m_analyser, a, b) == 0) return true;
    APP_ERROR("apperror getFeature fail\n");
    return false;
}

bool CAnalyser::ftCmpProcess(void* a, void* b, void* c) {
    auto op = KV_OP(ftCmpProcess);
    if (op == nullptr) {
        APP_ERROR("apperror ftCmpProcess m_analyser is null or ftCmpProcess is null\n");
        return false;
    }
    if (op(m_analyser, a, b, c) == 0) return true;
    APP_ERROR("apperror ftCmpProcess fail\n");
    return false;
}

bool CAnalyser::testCalibrateWithScreenPoints(uint32_t type, const int32_t start[2],
                                              const int32_t end[2], float& length) {
    auto op = KV_OP(testCalibrateWithScreenPoints);
    if (op == nullptr) {
        APP_ERROR("apperror testCalibrateWithScreenPoints Handler Null!\n");
        return false;
    }
    if (Infra::getIndex(g_sceneTypeTable, static_cast<int>(m_scene[0])) < 0) return false;
    uint64_t a = ANLS_PACK_POINT(div8(start[0]), div8(start[1]));
    uint64_t b = ANLS_PACK_POINT(div8(end[0]), div8(end[1]));
    return op(m_analyser, type, a, b, &length, static_cast<uint32_t>(m_channel)) == 0;
}

#undef KV_OP

}  // namespace Intelli
}  // namespace Zorvan
