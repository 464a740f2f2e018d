/*
 * Replaces the analysis service's C entry points with in-memory fakes whose answers a test sets
 * beforehand and whose calls it inspects afterwards. getVideoAnalyseManager hands out a static
 * manager table that reads the shared FakeAnls settings, and createVideoAnalyser builds a
 * FakeVideoAnalyser with a table of function pointers leading back to it through priv. Most
 * operations store their interesting arguments, then go through hit, which logs the name and looks
 * up the answer. Settings that shape creation, such as absent, createFails and packetType, must be
 * in place before an analyser is created. Each fake has a mutex for its own records, separate from
 * the one guarding FakeAnls.
 */
#include "app/analyser/test/FakeVideoAnalyser.h"

#include <algorithm>
#include <cstring>

#include "app/anls/VideoAnalyseRuleConfig.h"

namespace antest {

namespace {

// Relies on createVideoAnalyser having put the owning fake into priv; the operations reach their
// state through this alone.
FakeVideoAnalyser* self(VideoAnalyser* thiz) {
    return static_cast<FakeVideoAnalyser*>(thiz->priv);
}

// Logs the call even when the answer is a failure, so a test can count refused calls too. It takes
// the fake's mutex, which is not recursive, so a caller must have let go of it first.
int hit(VideoAnalyser* thiz, const char* op) {
    FakeVideoAnalyser* f = self(thiz);
    std::lock_guard<std::mutex> lock(f->mutex);
    f->calls.push_back(op);
    auto it = f->status.find(op);
    return it == f->status.end() ? 0 : it->second;
}

int hitU(VideoAnalyser* thiz, const char* op, uint32_t value) {
    {
        // The inner block ends this lock before hit takes the same mutex; without it the second
        // lock would deadlock.
        std::lock_guard<std::mutex> lock(self(thiz)->mutex);
        self(thiz)->lastU = value;
    }
    return hit(thiz, op);
}

// Analysers are kept for the whole process: a CAnalyser of an earlier case may still point to
// its table.
std::vector<std::unique_ptr<FakeVideoAnalyser>>& allFakes() {
    // Allocated and never deleted, so the fakes also outlive static destruction at exit.
    static auto* all = new std::vector<std::unique_ptr<FakeVideoAnalyser>>;
    return *all;
}

// The operation name is turned into the logged string, so the name a test passes to count or
// setStatus is the table member's own spelling. The pointer argument is ignored: getters made this
// way leave the caller's buffer untouched even when they answer 0.
#define KV_FAKE_P(name, T)          \
    int name(VideoAnalyser* t, T) { \
        return hit(t, #name);       \
    }
// As above, but the 32-bit argument is kept in lastU, where the next operation with such an
// argument overwrites it.
#define KV_FAKE_UP(name, T)                     \
    int name(VideoAnalyser* t, uint32_t u, T) { \
        return hitU(t, #name, u);               \
    }
#define KV_FAKE_U(name)                      \
    int name(VideoAnalyser* t, uint32_t u) { \
        return hitU(t, #name, u);            \
    }

KV_FAKE_UP(setCalibrateArea, const void*)
KV_FAKE_UP(setModuleConfig, const void*)
KV_FAKE_P(setFormat, const void*)
int setTime(VideoAnalyser* t, const void* seconds) {
    {
        std::lock_guard<std::mutex> lock(self(t)->mutex);
        // Reads four bytes, the size of timeSent, so the pointer must not be null.
        std::memcpy(&self(t)->timeSent, seconds, sizeof self(t)->timeSent);
    }
    return hit(t, "setTime");
}
KV_FAKE_U(setMode)
int setRuleConfig(VideoAnalyser* t, uint32_t count, const void* blocks) {
    {
        std::lock_guard<std::mutex> lock(self(t)->mutex);
        const auto* bytes = static_cast<const uint8_t*>(blocks);
        // Replaces the blocks of the previous call. A null pointer gives an empty range whatever
        // the count is; otherwise a count of 2 copies two whole VideoAnalyseRuleConfig structures.
        self(t)->ruleBlocks.assign(
            bytes,
            bytes +
                (bytes != nullptr ? count * sizeof(Zorvan::Intelli::VideoAnalyseRuleConfig) : 0));
    }
    return hitU(t, "setRuleConfig", count);
}
KV_FAKE_UP(setTrafficSnapTimes, const void*)
KV_FAKE_U(setMatchMode)
KV_FAKE_P(setAdvancedOptions, const void*)
KV_FAKE_P(setAnalyserFrameCaps, const void*)
KV_FAKE_UP(setSnapShotConfig, const void*)
KV_FAKE_U(setFramePeriod)
KV_FAKE_P(setSpeedSource, const void*)
KV_FAKE_P(setSpeedMatch, const void*)
KV_FAKE_P(getWideViewPoints, void*)
KV_FAKE_P(getPtzCoordinate, void*)
KV_FAKE_P(getWideViewState, void*)
KV_FAKE_U(setLightColorRecover)
KV_FAKE_U(setDayNightMode)
KV_FAKE_P(setClass, const void*)
KV_FAKE_P(getCamHeightAngle, void*)
KV_FAKE_P(setSnapStrategy, const void*)
KV_FAKE_P(setSDTrafficSnapCtrl, const void*)
KV_FAKE_U(setObjDectectMode)
KV_FAKE_P(setGangedTrackState, const void*)
KV_FAKE_U(setWorkState)
KV_FAKE_UP(setWaterLevelCalibrate, const void*)
KV_FAKE_P(detailSnapShotEx, const void*)
KV_FAKE_UP(getCaliResult, void*)
KV_FAKE_P(setCalibrateVerify, const void*)
KV_FAKE_UP(getCalibrateVerify, void*)
KV_FAKE_P(setFaceFocus, const void*)
KV_FAKE_U(enableParkingDetect)
#undef KV_FAKE_P
#undef KV_FAKE_UP
#undef KV_FAKE_U

int setScene(VideoAnalyser* t, const void* scene) {
    // The status is asked first, so a refused scene leaves sceneType as it was, which is 255 if
    // none was ever accepted.
    int status = hit(t, "setScene");
    if (status == 0) {
        std::lock_guard<std::mutex> lock(self(t)->mutex);
        self(t)->sceneType = static_cast<const uint8_t*>(scene)[0];
    }
    return status;
}
int start(VideoAnalyser* t) {
    return hit(t, "start");
}
int stop(VideoAnalyser* t) {
    return hit(t, "stop");
}
int getPacket(VideoAnalyser* t, VideoAnalysePacket* packet) {
    FakeVideoAnalyser* f = self(t);
    std::lock_guard<std::mutex> lock(f->mutex);
    // An empty queue answers -1. Polls are not logged and ignore any status set for them, so a
    // polling thread does not swell the call list.
    if (f->packets.empty()) return -1;
    // With fillSequenceOnly the rest of the caller's block keeps its former content, so a test can
    // see what the caller had left there.
    if (f->fillSequenceOnly)
        packet->frameSeq = f->packets.front().frameSeq;
    else
        *packet = f->packets.front();
    f->packets.pop_front();
    return 0;
}
int releasePacket(VideoAnalyser* t) {
    std::lock_guard<std::mutex> lock(self(t)->mutex);
    // Counted here only: count("releasePacket") stays 0, and a status set for it has no effect.
    ++self(t)->releasedPackets;
    return 0;
}
int release(VideoAnalyser* t) {
    // Any status set for the release is dropped and 0 is returned. The fake is marked, not
    // deleted, so a test can still read its records.
    hit(t, "release");
    std::lock_guard<std::mutex> lock(self(t)->mutex);
    self(t)->released = true;
    return 0;
}
int setModuleState(VideoAnalyser* t, int32_t, int32_t) {
    return hit(t, "setModuleState");
}
int setModuleConfigEx(VideoAnalyser* t, uint32_t u, const void*) {
    return hitU(t, "setModuleConfigEx", u);
}
int testCalibrateWithScreenPoints(VideoAnalyser* t, uint32_t type, uint64_t a, uint64_t b,
                                  float* length, uint32_t channel) {
    FakeVideoAnalyser* f = self(t);
    {
        std::lock_guard<std::mutex> lock(f->mutex);
        f->lastChannel = channel;
        f->lastA = a;
        f->lastB = b;
        f->lastU = type;
    }
    int status = hit(t, "testCalibrateWithScreenPoints");
    // The length is written only on success; on a failing status the caller's variable keeps its
    // value.
    if (status == 0) *length = f->calibrateLength;
    return status;
}
int setAnalyseObject(VideoAnalyser* t, const void* objects, uint32_t u) {
    FakeVideoAnalyser* f = self(t);
    {
        std::lock_guard<std::mutex> lock(f->mutex);
        const uint8_t* bytes = static_cast<const uint8_t*>(objects);
        // Copies one run of objectBytes * u bytes from the start of the array: with objectBytes 8
        // and three objects, 24 bytes. Nothing is kept for a null pointer or while objectBytes is
        // 0.
        f->lastObjects.assign(bytes, bytes + (bytes != nullptr ? f->objectBytes * u : 0));
    }
    return hitU(t, "setAnalyseObject", u);
}
int enableOptiSnap(VideoAnalyser* t, uint8_t enable) {
    return hitU(t, "enableOptiSnap", enable);
}
int setTdsRoiRegion(VideoAnalyser* t, void* a, void* b, void* out) {
    FakeVideoAnalyser* f = self(t);
    {
        std::lock_guard<std::mutex> lock(f->mutex);
        // Both pointers are kept as plain numbers, since the first may carry a count instead of an
        // address.
        f->lastA = reinterpret_cast<uintptr_t>(a);
        f->lastB = reinterpret_cast<uintptr_t>(b);
        // Here the first argument is the number of points: 3 copies six integers, x and y in turn.
        // With copyRoiPoints off, the second argument is never dereferenced.
        if (f->copyRoiPoints && b != nullptr) {
            const int32_t* p = static_cast<const int32_t*>(b);
            f->roiPoints.assign(p, p + 2 * static_cast<uint32_t>(f->lastA));
        }
        // The count is written before the status is looked up, so the caller receives it even when
        // the call answers a failure.
        std::memcpy(out, &f->roiCount, sizeof f->roiCount);
    }
    return hit(t, "setTdsRoiRegion");
}
int getVideoAnalyseState(VideoAnalyser* t, uint32_t* state) {
    *state = self(t)->analyseState;
    // The state has already been written by now, whatever status is answered.
    return hit(t, "getVideoAnalyseState");
}
int setPtzLockCtrl(VideoAnalyser* t, const void* record) {
    {
        std::lock_guard<std::mutex> lock(self(t)->mutex);
        self(t)->ptzLocks.push_back(static_cast<const uint8_t*>(record)[0]);
    }
    return hit(t, "setPtzLockCtrl");
}
int getFeature(VideoAnalyser* t, void*, void*) {
    return hit(t, "getFeature");
}
int ftCmpProcess(VideoAnalyser* t, void*, void*, void*) {
    return hit(t, "ftCmpProcess");
}

// ---- manager ----

int getCaps(VideoAnalyseMgrCaps* caps) {
    FakeAnls& a = fakeAnls();
    std::lock_guard<std::mutex> lock(a.mutex);
    caps->channelNum = a.channels;
    caps->analyserNum = a.analyserNum;
    caps->getPacketType = a.packetType;
    return 0;
}

// The table points straight into costs and is used after the lock is gone, so a test must not
// change costs while a caller still reads it. With costCountZero the count is 0 but the table
// pointer stays set.
int getCostInfo(uint32_t* count, const VideoAnalyseCost** table) {
    FakeAnls& a = fakeAnls();
    std::lock_guard<std::mutex> lock(a.mutex);
    *count = a.costCountZero ? 0 : static_cast<uint32_t>(a.costs.size());
    *table = a.costs.empty() ? nullptr : a.costs.data();
    return 0;
}

int getChannelCaps(uint32_t channel, VideoAnalyseCaps* caps) {
    FakeAnls& a = fakeAnls();
    std::lock_guard<std::mutex> lock(a.mutex);
    auto scenes = a.channelScenes.find(channel);
    // A channel without configured scenes leaves the caller's record untouched and still answers
    // 0. The scene list stays owned by channelScenes, and its length must fit in eight bits.
    if (caps != nullptr && scenes != a.channelScenes.end()) {
        caps->scenes = scenes->second.data();
        caps->sceneCnt = static_cast<uint8_t>(scenes->second.size());
    }
    return 0;
}

VideoAnalyseManager& managerTable() {
    static VideoAnalyseManager* table = [] {
        auto* t = new VideoAnalyseManager;
        // Operations not assigned below stay null, which tells callers that the manager lacks
        // them.
        std::memset(t, 0, sizeof *t);
        t->getCaps = &getCaps;
        t->getCostInfo = &getCostInfo;
        t->getChannelCaps = &getChannelCaps;
        return t;
    }();
    return *table;
}

VideoAnalyseManager& managerTableWithoutCosts() {
    static VideoAnalyseManager* table = [] {
        // A separate copy, so clearing the cost operation does not affect the full table that
        // other cases receive.
        auto* t = new VideoAnalyseManager(managerTable());
        t->getCostInfo = nullptr;
        return t;
    }();
    return *table;
}

}  // namespace

int FakeVideoAnalyser::count(const std::string& op) {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    for (const std::string& c : calls) n += c == op ? 1 : 0;
    return n;
}

// The value stays in force for later calls until it is set again: setStatus("stop", -1) makes each
// following stop answer -1.
void FakeVideoAnalyser::setStatus(const std::string& op, int value) {
    std::lock_guard<std::mutex> lock(mutex);
    status[op] = value;
}

void FakeVideoAnalyser::push(const VideoAnalysePacket& packet) {
    std::lock_guard<std::mutex> lock(mutex);
    packets.push_back(packet);
}

// No lock is held during the callback, so it may call operations of this same analyser. The -100
// marks a creation record that had no such callback.
int FakeVideoAnalyser::deliverRealTime(VideoAnalysePacket* packet) {
    return desc.cbRealTime != nullptr ? desc.cbRealTime(desc.user, packet) : -100;
}

int FakeVideoAnalyser::deliverNotRealTime(VideoAnalysePacket* packet) {
    return desc.cbNotRealTime != nullptr ? desc.cbNotRealTime(desc.user, packet) : -100;
}

VideoAnalyseCost costEntry(uint8_t channel, uint8_t scene, std::initializer_list<int> values) {
    VideoAnalyseCost c;
    // Cost slots without a given value stay 0, while costNum is 4 however many values are passed.
    std::memset(&c, 0, sizeof c);
    c.channel = channel;
    c.sceneType = scene;
    c.costNum = 4;
    int i = 0;
    for (int v : values) c.cost[i++] = static_cast<uint8_t>(v);
    return c;
}

void FakeAnls::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    channels = 4;
    analyserNum = 32;
    packetType = 2;
    managerMissing = false;
    costOpMissing = false;
    costCountZero = false;
    createFails = false;
    absent.clear();
    // Only the list is emptied; the fakes themselves live on in allFakes. Indexes of later
    // analysers start from 0 again.
    analysers.clear();
    costs.clear();
    channelScenes.clear();
    // The default service table (scene: cost values).
    static const struct {
        uint8_t scene;
        int cost[4];
    } table[] = {
        {0, {10, 30, 100, 10}},    {8, {10, 30, 100, 0}},    {29, {10, 30, 100, 0}},
        {135, {10, 30, 100, 10}},  {79, {10, 30, 100, 100}}, {88, {10, 30, 100, 100}},
        {106, {10, 30, 100, 0}},   {26, {10, 20, 100, 100}}, {6, {10, 30, 100, 100}},
        {34, {10, 30, 100, 100}},  {72, {10, 30, 100, 100}}, {55, {10, 30, 100, 100}},
        {37, {10, 30, 100, 100}},  {91, {10, 30, 100, 100}}, {131, {10, 30, 100, 100}},
        {193, {10, 30, 100, 100}}, {64, {10, 30, 100, 100}}, {11, {10, 30, 100, 100}},
        {191, {10, 25, 25, 0}},    {42, {10, 30, 100, 0}},   {96, {10, 30, 100, 0}},
        {69, {10, 30, 100, 0}},
    };
    // Every channel gets all 22 rows, channel by channel: 88 records for the four default
    // channels. Raising channels after a reset adds no costs for the new ones.
    for (uint8_t ch = 0; ch < channels; ++ch)
        for (const auto& row : table)
            costs.push_back(
                costEntry(ch, row.scene, {row.cost[0], row.cost[1], row.cost[2], row.cost[3]}));
}

FakeVideoAnalyser* FakeAnls::last() {
    std::lock_guard<std::mutex> lock(mutex);
    return analysers.empty() ? nullptr : analysers.back();
}

// Counts creations since the last reset, released analysers included.
size_t FakeAnls::created() {
    std::lock_guard<std::mutex> lock(mutex);
    return analysers.size();
}

FakeAnls& fakeAnls() {
    static FakeAnls* anls = [] {
        auto* a = new FakeAnls;
        // The first use already applies the defaults, because the member initialisers alone would
        // leave the cost table empty.
        a->reset();
        return a;
    }();
    return *anls;
}

}  // namespace antest

using namespace antest;

extern "C" int getVideoAnalyseManager(VideoAnalyseManager** manager) {
    if (manager == nullptr) return -1;
    if (fakeAnls().managerMissing) return -1;
    *manager = fakeAnls().costOpMissing ? &managerTableWithoutCosts() : &managerTable();
    return 0;
}

extern "C" int createVideoAnalyser(const VideoAnalyseDesc* desc, VideoAnalyser** analyser) {
    FakeAnls& a = fakeAnls();
    if (desc == nullptr || analyser == nullptr) return -1;
    std::lock_guard<std::mutex> lock(a.mutex);
    // The negative check comes before the cast, which would turn -1 into a huge number. With four
    // channels, 0 to 3 are accepted.
    if (a.createFails || desc->channel < 0 || static_cast<uint32_t>(desc->channel) >= a.channels)
        return -1;
    // Each fake is allocated on its own, so growth of the vector never moves one and the table
    // pointers handed out stay valid.
    allFakes().emplace_back(new FakeVideoAnalyser);
    FakeVideoAnalyser* f = allFakes().back().get();
    // Zeroing comes before the assignments below, so that an operation listed in absent is left as
    // a null pointer.
    std::memset(&f->table, 0, sizeof f->table);
    std::memset(&f->ex, 0, sizeof f->ex);
    f->desc = *desc;
    f->index = static_cast<int>(a.analysers.size());
    VideoAnalyser& t = f->table;
    t.priv = f;
// The same name serves as key in absent, as table member and as function, so the three spellings
// must agree.
#define KV_SET(name) \
    if (a.absent.count(#name) == 0) t.name = &antest::name;
    KV_SET(release)
    KV_SET(setScene)
    KV_SET(setCalibrateArea)
    KV_SET(setModuleConfig)
    KV_SET(start)
    KV_SET(stop)
    KV_SET(releasePacket)
    KV_SET(setFormat)
    KV_SET(setTime)
    KV_SET(setMode)
    KV_SET(setRuleConfig)
    KV_SET(setModuleState)
    KV_SET(setTrafficSnapTimes)
    KV_SET(setMatchMode)
    KV_SET(setAdvancedOptions)
    KV_SET(testCalibrateWithScreenPoints)
    KV_SET(setAnalyserFrameCaps)
    KV_SET(setAnalyseObject)
    KV_SET(setSnapShotConfig)
    KV_SET(setFramePeriod)
    KV_SET(setSpeedSource)
    KV_SET(setSpeedMatch)
    KV_SET(getWideViewPoints)
    KV_SET(getPtzCoordinate)
    KV_SET(getWideViewState)
    KV_SET(setLightColorRecover)
    KV_SET(setDayNightMode)
    KV_SET(setClass)
    KV_SET(getCamHeightAngle)
    KV_SET(setSnapStrategy)
    KV_SET(setSDTrafficSnapCtrl)
    KV_SET(setObjDectectMode)
    KV_SET(setGangedTrackState)
    KV_SET(setWorkState)
    KV_SET(setWaterLevelCalibrate)
    KV_SET(detailSnapShotEx)
    KV_SET(getCaliResult)
    KV_SET(setCalibrateVerify)
    KV_SET(getCalibrateVerify)
    KV_SET(enableOptiSnap)
    KV_SET(setTdsRoiRegion)
    KV_SET(getVideoAnalyseState)
    KV_SET(setFaceFocus)
    KV_SET(setPtzLockCtrl)
    KV_SET(getFeature)
    KV_SET(ftCmpProcess)
    KV_SET(enableParkingDetect)
#undef KV_SET
    // Polling only without callbacks, as the service layer decides.
    if (a.absent.count("getPacket") == 0 &&
        (a.packetType == 0 || (desc->cbRealTime == nullptr && desc->callback == nullptr)))
        t.getPacket = &antest::getPacket;
    // Listing this operation as absent also leaves the pointer to the extension table null, not
    // just the entry in it.
    if (a.absent.count("setModuleConfigEx") == 0) {
        f->ex.setModuleConfigEx = &antest::setModuleConfigEx;
        t.videoanalyserEx = &f->ex;
    }
    // Registered only once the table is filled, still under the lock, so last() cannot return a
    // half-built analyser.
    a.analysers.push_back(f);
    *analyser = &t;
    return 0;
}

// The rest of the module's C entry set, so that a test linking a library which also calls these
// (the feature services) never pulls the real module in beside the fake.
extern "C" int getVideoAnalyseChannels(void) {
    return static_cast<int>(fakeAnls().channels);
}

extern "C" int getVideoAnalyseAbility(uint32_t* ability, uint32_t count) {
    // The array must have exactly one entry per channel; any other count is refused before
    // anything is written.
    if (ability == nullptr || count != fakeAnls().channels) return -1;
    std::fill(ability, ability + count, 0u);
    return 0;
}

// Answers success without touching any fake, so a test cannot see this call in the records.
extern "C" int ANLS_enableAllAnalysers(uint32_t /*pause*/) {
    return 0;
}

extern "C" int ANLS_updateAnalyserState(void) {
    return 0;
}
