// The flat interface of the analysis service layer: the manager functions, createVideoAnalyser
// and the words of the analyser's method table, each a thin entry in front of the classes.
#include <cstring>
#include <mutex>

#include "app/anls/AnalyseManager.h"
#include "app/anls/AnlsLog.h"
#include "app/anls/VideoAnalyser.h"

namespace anls {

namespace {

enum class IfNull { Zero, Fail };

// The common shape of a forwarded word: check, lock, require a scene and a service, call the same
// word of the service, log a failure.
template <typename... P, typename... A>
int forward(VideoAnalyser* thiz, int (*VideoAnalyser::*word)(VideoAnalyser*, P...),
            const char* name, IfNull ifNull, bool needScene, A... args) {
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    if (a == nullptr) return -1;
    std::lock_guard<std::timed_mutex> lock(a->mutex);
    if (a->service == nullptr || (needScene && a->algType == ANLS_SCENE_NONE)) {
        ANLS_ERR("algType err!\n");
        return -1;
    }
    auto fn = a->service->*word;
    if (fn == nullptr) {
        ANLS_WARN("analysers[%u] %s is NULL!\n", a->index, name);
        return ifNull == IfNull::Zero ? 0 : -1;
    }
    int rc = fn(a->service, args...);
    if (rc != 0) ANLS_ERR("analysers[%u] %s error!!!\n", a->index, name);
    return rc;
}

bool required(const void* p) {
    if (p != nullptr) return true;
    ANLS_ERR("paramter is NULL!\n");
    return false;
}

#define FWD(word, name, ...) \
    forward(thiz, &VideoAnalyser::word, name, IfNull::Zero, true, ##__VA_ARGS__)
#define FWD_FAIL(word, name, ...) \
    forward(thiz, &VideoAnalyser::word, name, IfNull::Fail, true, ##__VA_ARGS__)

int wAddRef(VideoAnalyser* thiz) {
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    if (a == nullptr) return -1;
    std::lock_guard<std::mutex> lock(CAnalyseManager::instance().mutex());
    ++a->refCount;
    return 0;
}
int ANLS_release(VideoAnalyser* thiz) {
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    return a == nullptr ? -1 : a->release();
}
int wGetChannelCaps(VideoAnalyser* thiz, VideoAnalyseCaps* caps) {
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    if (a == nullptr || !required(caps)) return -1;
    CAnalyseManager& m = CAnalyseManager::instance();
    std::lock_guard<std::mutex> lock(m.mutex());
    const VideoAnalyseCaps* c = m.caps(a->channel);
    if (c == nullptr) return -1;
    *caps = *c;
    return 0;
}
int ANLS_setScene(VideoAnalyser* thiz, const void* scene) {
    if (thiz == nullptr || scene == nullptr) {
        ANLS_ERR("thiz:%p, scene:%p!\n", static_cast<void*>(thiz), scene);
        return -1;
    }
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    return a == nullptr ? -1 : a->setScene(scene);
}
int wSetCalibrateArea(VideoAnalyser* thiz, uint32_t count, const void* areas) {
    if (count >= 1 && (thiz == nullptr || areas == nullptr)) {
        ANLS_ERR("paramter is error! count %d, thiz %p, area %p\n", static_cast<int>(count),
                 static_cast<void*>(thiz), areas);
        return -1;
    }
    return FWD(setCalibrateArea, "setCalibrateArea", count, areas);
}
int wSetModuleConfig(VideoAnalyser* thiz, uint32_t count, const void* configs) {
    if (!required(configs)) return -1;
    return FWD(setModuleConfig, "setModule", count, configs);
}
int wStart(VideoAnalyser* thiz) {
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    return a == nullptr ? -1 : a->start(true);
}
int wStop(VideoAnalyser* thiz) {
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    return a == nullptr ? -1 : a->start(false);
}
int wReleasePacket(VideoAnalyser*) {
    return 0;
}
int wConsole(VideoAnalyser* thiz, int argc, char** argv) {
    if (argc <= 0 || !required(argv)) return -1;
    return FWD(console, "console", argc - 1, argv + 1);
}
int wGetResource(VideoAnalyser*, void*, void*, void*) {
    return 0;
}
int wSetFormat(VideoAnalyser* thiz, const void* format) {
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    return a == nullptr ? -1 : a->setFormat(format);
}
int wSetMode(VideoAnalyser* thiz, uint32_t mode) {
    return FWD(setMode, "ANLS_setMode", mode);
}
int wSetRuleConfig(VideoAnalyser* thiz, uint32_t count, const void* rules) {
    if (count > 0 && !required(rules)) return -1;
    return FWD(setRuleConfig, "setRule", count, rules);
}
int wSetTrafficSnapTimes(VideoAnalyser* thiz, uint32_t count, const void* times) {
    return FWD(setTrafficSnapTimes, "setTrafficSnapTimes", count, times);
}
int wTestScreen(VideoAnalyser* thiz, uint32_t type, uint64_t pa, uint64_t pb, float* len,
                uint32_t) {
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    if (a == nullptr || !required(len)) return -1;
    return FWD(testCalibrateWithScreenPoints, "testCalibrateWithScreenPoints", type, pa, pb, len,
               a->channel);
}
int wTestMetric(VideoAnalyser* thiz, uint32_t type, uint64_t start, uint64_t dir, int32_t* end,
                float metres, uint32_t) {
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    if (a == nullptr || !required(end)) return -1;
    return FWD(testCalibrateWithMetricLength, "testCalibrateWithMetricLength", type, start, dir,
               end, metres, a->channel);
}
int wSetAnalyseObject(VideoAnalyser* thiz, const void* obj, uint32_t count) {
    return FWD(setAnalyseObject, "setAnalyseObject", obj, count);
}
int wSetSnapShotConfig(VideoAnalyser* thiz, uint32_t count, const void* cfg) {
    return FWD(setSnapShotConfig, "setSnapShotConfig", count, cfg);
}
int wSetCalibratePixel(VideoAnalyser* thiz, uint32_t pixel) {
    return FWD(setCalibratePixel, "setCalibratePixel", pixel);
}
int wSetClass(VideoAnalyser* thiz, const void* rec) {
    if (!required(rec)) return -1;
    return FWD(setClass, "setClass", rec);
}
int wSetEvent(VideoAnalyser* thiz, const void* ev) {
    return FWD(setEvent, "setEvent", ev);
}
int wGetCamHeightAngle(VideoAnalyser* thiz, void* out) {
    if (!required(out)) return -1;
    return FWD(getCamHeightAngle, "getCamHeightAngle", out);
}
int wSetSnapStrategy(VideoAnalyser* thiz, const void* s) {
    if (!required(s)) return -1;
    return FWD(setSnapStrategy, "setSnapStrategy", s);
}
int wDetailSnapShot(VideoAnalyser* thiz, uint32_t x, uint32_t y) {
    return FWD(detailSnapShot, "ANLS_detailSnapShot", x, y);
}
int wSetSDTrafficSnapCtrl(VideoAnalyser* thiz, const void* c) {
    return FWD(setSDTrafficSnapCtrl, "setSDTrafficSnapCtrl", c);
}
int wFindFace(VideoAnalyser* thiz, void* x, void* y) {
    if (!required(x) || !required(y)) return -1;
    return FWD(findFace, "findFace", x, y);
}
void wReleaseFace(VideoAnalyser* thiz, void* face) {
    if (!required(face)) return;
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    if (a == nullptr) return;
    std::lock_guard<std::timed_mutex> lock(a->mutex);
    if (!a->hasScene()) {
        ANLS_ERR("algType err!\n");
        return;
    }
    if (a->service->releaseFace == nullptr) {
        ANLS_WARN("analysers[%u] %s is NULL!\n", a->index, "releaseFace");
        return;
    }
    a->service->releaseFace(a->service, face);
}
int wSetGangedTrackState(VideoAnalyser* thiz, const void* s) {
    if (!required(s)) return -1;
    return FWD(setGangedTrackState, "setGangedTrackState", s);
}
int wSetWorkState(VideoAnalyser* thiz, uint32_t state) {
    return FWD(setWorkState, "ANLS_setWorkState", state);
}
int wSetWaterLevelCalibrate(VideoAnalyser* thiz, uint32_t count, const void* cali) {
    if (count == 0 || !required(cali)) {
        ANLS_ERR("paramter is NULL!\n");
        return -1;
    }
    return forward(thiz, &VideoAnalyser::setWaterLevelCalibrate, "setWaterLevelCalibrate",
                   IfNull::Zero, false, count, cali);
}
int wDetailSnapShotEx(VideoAnalyser* thiz, const void* r) {
    return FWD(detailSnapShotEx, "ANLS_detailSnapShotEx", r);
}
int wSetTrafficLocCtrl(VideoAnalyser* thiz, const void* c) {
    if (!required(c)) return -1;
    return FWD(setTrafficLocCtrl, "setTrafficLocCtrl", c);
}
int wGetCaliResult(VideoAnalyser* thiz, uint32_t type, void* out) {
    if (!required(out)) return -1;
    return FWD(getCaliResult, "getCaliResult", type, out);
}
int wSetCalibrateVerify(VideoAnalyser* thiz, const void* area) {
    if (!required(area)) return -1;
    return FWD(setCalibrateVerify, "setCalibrateVerify", area);
}
int wGetCalibrateVerify(VideoAnalyser* thiz, uint32_t type, void* out) {
    if (!required(out)) return -1;
    return FWD(getCalibrateVerify, "getCalibrateVerify", type, out);
}
int wEnableOptiSnap(VideoAnalyser* thiz, uint8_t en) {
    return FWD_FAIL(enableOptiSnap, "enableOptiSnap", en);
}
int wGetServiceParam(VideoAnalyser* thiz, uint64_t* out) {
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    return a == nullptr ? -1 : a->getServiceParam(out);
}
int wSetTdsRoiRegion(VideoAnalyser* thiz, void* x, void* y, void* z) {
    uint64_t t0 = OSA_getTimeOfJiffies();
    int rc = FWD_FAIL(setTdsRoiRegion, "setTdsRoiRegion", x, y, z);
    ANLS_INFO("ANLS_setRoiRegion timeuse %u ms\n",
              static_cast<unsigned>(OSA_getTimeOfJiffies() - t0));
    return rc;
}
int wGetVideoAnalyseState(VideoAnalyser* thiz, uint32_t* state) {
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    if (a == nullptr || !required(state)) return -1;
    std::lock_guard<std::timed_mutex> lock(a->mutex);
    if (a->service == nullptr || a->service->getVideoAnalyseState == nullptr) {
        *state = 0;
        ANLS_WARN("analysers[%u] getVideoAnalyseState is NULL!\n", a->index);
        return 0;
    }
    int rc = a->service->getVideoAnalyseState(a->service, state);
    if (rc != 0) ANLS_ERR("analysers[%u] getVideoAnalyseState error!!!\n", a->index);
    if (*state != 0)
        ANLS_WARN(
            "analysers[%u] getVideoAnalyseState isn't Normal, Please check analyseState[%d]\n",
            a->index, static_cast<int>(*state));
    return rc;
}
int wSetVideoAnalysePicConfig(VideoAnalyser* thiz, const void* c) {
    if (!required(c)) return -1;
    return FWD_FAIL(setVideoAnalysePicConfig, "setVideoAnalysePicConfig", c);
}
int wSetFaceFocus(VideoAnalyser* thiz, const void* f) {
    if (!required(f)) return -1;
    return FWD_FAIL(setFaceFocus, "setFaceFocus", f);
}
int wSetPtzLockCtrl(VideoAnalyser* thiz, const void* c) {
    return FWD(setPtzLockCtrl, "ANLS_setPtzLockCtrl", c);
}
int wGetFeature(VideoAnalyser* thiz, void* x, void* y) {
    return FWD(getFeature, "ANLS_getFeature", x, y);
}
int wFtCmpProcess(VideoAnalyser* thiz, void* x, void* y, void* z) {
    return FWD(ftCmpProcess, "ANLS_ftCmpProcess", x, y, z);
}
int wSetRelayTrackInfo(VideoAnalyser* thiz, const void* i) {
    return FWD(setRelayTrackInfo, "setRelayTrackInfo", i);
}
int wSetFaceCalibrate(VideoAnalyser* thiz, const void* c) {
    if (!required(c)) return -1;
    return FWD(setFaceCalibrate, "setFaceCalibrate", c);
}
int wEnableParkingDetect(VideoAnalyser* thiz, uint32_t en) {
    return FWD(enableParkingDetect, "enableParkingDetect", en);
}

// Second table: forwards to the same word of the service's second table.
template <typename... P, typename... A>
int forwardEx(VideoAnalyser* thiz, int (*VideoAnalyserEx::*word)(VideoAnalyser*, P...),
              const char* name, int ifNone, A... args) {
    CVideoAnalyser* a = CVideoAnalyser::of(thiz);
    if (a == nullptr) return -1;
    std::lock_guard<std::timed_mutex> lock(a->mutex);
    if (!a->hasScene()) {
        ANLS_ERR("algType err!\n");
        return -1;
    }
    VideoAnalyserEx* ex = a->service->videoanalyserEx;
    if (ex == nullptr) {
        ANLS_ERR("analyser->videoanalyserEx is null!\n");
        return ifNone;
    }
    auto fn = ex->*word;
    if (fn == nullptr) {
        ANLS_WARN("analysers[%u] %s is NULL!\n", a->index, name);
        return 0;
    }
    int rc = fn(a->service, args...);
    if (rc != 0) ANLS_ERR("analysers[%u] %s error!!!\n", a->index, name);
    return rc;
}
int wSetRecordPlate(VideoAnalyser* thiz, uint32_t count, const void* req) {
    return forwardEx(thiz, &VideoAnalyserEx::setRecordPlate, "setRecordPlate", 0, count, req);
}
int wSetModuleConfigEx(VideoAnalyser* thiz, uint32_t count, const void* cfg) {
    if (!required(cfg)) return -1;
    return forwardEx(thiz, &VideoAnalyserEx::setModuleConfigEx, "setModuleConfigEx", -1, count,
                     cfg);
}

}  // namespace

int analyserGetPacket(VideoAnalyser* thiz, VideoAnalysePacket* packet) {
    if (!required(packet)) return -1;
    return forward(thiz, &VideoAnalyser::getPacket, "getPacket", IfNull::Fail, true, packet);
}

void fillAnalyserTable(VideoAnalyser* t, VideoAnalyserEx* ex) {
    t->addRef = wAddRef;
    t->release = ANLS_release;
    t->getChannelCaps = wGetChannelCaps;
    t->setScene = ANLS_setScene;
    t->setCalibrateArea = wSetCalibrateArea;
    t->setModuleConfig = wSetModuleConfig;
    t->start = wStart;
    t->stop = wStop;
    t->getPacket = analyserGetPacket;
    t->releasePacket = wReleasePacket;
    t->console = wConsole;
    t->getResource = wGetResource;
    t->setFormat = wSetFormat;
    t->setMode = wSetMode;
    t->setRuleConfig = wSetRuleConfig;
    t->setTrafficSnapTimes = wSetTrafficSnapTimes;
    t->testCalibrateWithScreenPoints = wTestScreen;
    t->testCalibrateWithMetricLength = wTestMetric;
    t->setAnalyseObject = wSetAnalyseObject;
    t->setSnapShotConfig = wSetSnapShotConfig;
    t->setCalibratePixel = wSetCalibratePixel;
    t->setClass = wSetClass;
    t->setEvent = wSetEvent;
    t->getCamHeightAngle = wGetCamHeightAngle;
    t->setSnapStrategy = wSetSnapStrategy;
    t->detailSnapShot = wDetailSnapShot;
    t->setSDTrafficSnapCtrl = wSetSDTrafficSnapCtrl;
    t->findFace = wFindFace;
    t->releaseFace = wReleaseFace;
    t->setGangedTrackState = wSetGangedTrackState;
    t->setWorkState = wSetWorkState;
    t->setWaterLevelCalibrate = wSetWaterLevelCalibrate;
    t->detailSnapShotEx = wDetailSnapShotEx;
    t->setTrafficLocCtrl = wSetTrafficLocCtrl;
    t->getCaliResult = wGetCaliResult;
    t->setCalibrateVerify = wSetCalibrateVerify;
    t->getCalibrateVerify = wGetCalibrateVerify;
    t->enableOptiSnap = wEnableOptiSnap;
    t->getServiceParam = wGetServiceParam;
    t->setTdsRoiRegion = wSetTdsRoiRegion;
    t->getVideoAnalyseState = wGetVideoAnalyseState;
    t->setVideoAnalysePicConfig = wSetVideoAnalysePicConfig;
    t->setFaceFocus = wSetFaceFocus;
    t->setPtzLockCtrl = wSetPtzLockCtrl;
    t->getFeature = wGetFeature;
    t->ftCmpProcess = wFtCmpProcess;
    t->setRelayTrackInfo = wSetRelayTrackInfo;
    t->setFaceCalibrate = wSetFaceCalibrate;
    t->enableParkingDetect = wEnableParkingDetect;
    ex->setRecordPlate = wSetRecordPlate;
    ex->setModuleConfigEx = wSetModuleConfigEx;
}

}  // namespace anls

using anls::CAnalyseManager;
using anls::CVideoAnalyser;

extern "C" {

int getVideoAnalyseManager(VideoAnalyseManager** manager) {
    if (manager == nullptr) {
        ANLS_ERR("Paramter is NULL!\n");
        return -1;
    }
    CAnalyseManager& m = CAnalyseManager::instance();
    if (m.init() != 0) return -1;
    *manager = m.table();
    return 0;
}

int getVideoAnalyseChannels(void) {
    CAnalyseManager& m = CAnalyseManager::instance();
    if (m.init() != 0) return -1;
    std::lock_guard<std::mutex> lock(m.mutex());
    int n = static_cast<int>(m.cfg().channelNum);
    ANLS_INFO("getVideoAnalyseChannels(%d)\n", n);
    return n;
}

int getVideoAnalyseAbility(uint32_t* ability, uint32_t count) {
    CAnalyseManager& m = CAnalyseManager::instance();
    if (m.init() != 0) return -1;
    std::lock_guard<std::mutex> lock(m.mutex());
    if (ability == nullptr || count == 0 || count != m.cfg().channelNum) {
        ANLS_ERR("Param err !!!\n");
        return -1;
    }
    static const struct {
        uint32_t scene, bit;
    } kBits[] = {{0, 0x1},      {6, 0x20},      {8, 0x2},       {11, 0x8},       {17, 0x4},
                 {21, 0x400},   {25, 0x1000},   {27, 0x2000},   {28, 0x4000},    {29, 0x800000},
                 {31, 0x10000}, {37, 0x200000}, {38, 0x400000}, {42, 0x2000000}, {53, 0x40000000}};
    uint32_t value = 0;
    for (const auto& b : kBits)
        if ((m.cfg().supportScene[b.scene / 64] >> (b.scene % 64)) & 1u) value |= b.bit;
    for (uint32_t i = 0; i < count; ++i) ability[i] = value;
    return 0;
}

int createVideoAnalyser(const VideoAnalyseDesc* desc, VideoAnalyser** analyser) {
    return CVideoAnalyser::create(desc, analyser);
}

int ANLS_enableAllAnalysers(uint32_t pause) {
    CAnalyseManager::instance().forEach(
        [](CVideoAnalyser* a, void* ctx) {
            std::lock_guard<std::timed_mutex> lock(a->mutex);
            ANLS_SVC_HEAD* head = anls::svcHead(a->service);
            if (head != nullptr && head->enable != 0)
                a->sendEnable(*static_cast<uint32_t*>(ctx) == 0 ? 1 : 0);
        },
        &pause);
    return 0;
}

int ANLS_updateAnalyserState(void) {
    struct States {
        ANLS_ANALYSER_STATE list[ANLS_STATE_MAX];
        uint32_t num = 0;
        bool warned = false;
    } st;
    CAnalyseManager& m = CAnalyseManager::instance();
    m.forEach(
        [](CVideoAnalyser* a, void* ctx) {
            auto* s = static_cast<States*>(ctx);
            std::lock_guard<std::mutex> lock(a->sceneMutex);
            ANLS_ANALYSER_STATE one;
            if (!a->stateOf(one)) return;
            if (s->num == ANLS_STATE_MAX) {
                if (!s->warned) ANLS_WARN("nAnlsNum is out of range!\n");
                s->warned = true;
                return;
            }
            s->list[s->num++] = one;
        },
        &st);
    m.forEach(
        [](CVideoAnalyser* a, void* ctx) {
            auto* s = static_cast<States*>(ctx);
            std::lock_guard<std::mutex> lock(a->sceneMutex);
            ANLS_SVC_HEAD* head = anls::svcHead(a->service);
            ANLS_ANALYSER_STATE own;
            if (head != nullptr && head->sendAnalyserState != nullptr && a->stateOf(own) &&
                head->sendAnalyserState(a->service, s->list, s->num, &own) != 0)
                ANLS_ERR("analysers[%u] sendAnalyserState error!!!\n", a->index);
        },
        &st);
    return 0;
}

}  // extern "C"
