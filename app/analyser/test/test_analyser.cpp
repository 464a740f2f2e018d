#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/analyser/Analyser.h"
#include "app/analyser/PacketHandler.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/analyser/test/FakeVideoAnalyser.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "shared/base/Guard.h"

using namespace Zorvan::Intelli;
using antest::fakeAnls;
using antest::FakeVideoAnalyser;

namespace {

// Records what it gets; a delivery can be held inside handlePacket until released.
class Handler : public IPacketHandler {
public:
    void handlePacket(const VideoAnalysePacket* result, bool realTime, int) override {
        std::unique_lock<std::mutex> lock(mutex);
        paths.push_back(realTime);
        sequences.push_back(result->frameSeq);
        eventNums.push_back(result->eventNum);
        inside = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(5), [this] { return !hold; });
        inside = false;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return paths.size();
    }
    void waitInside() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(5), [this] { return inside; });
    }
    void setHold(bool h) {
        std::lock_guard<std::mutex> lock(mutex);
        hold = h;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> paths;
    std::vector<uint64_t> sequences;
    std::vector<uint32_t> eventNums;
    bool hold = false;
    bool inside = false;
};

class CAnalyserTest : public antest::AnalyserTest {
protected:
    void SetUp() override {
        AnalyserTest::SetUp();
        fakeAnls().reset();
    }
    // A bound analyser and its fake video analyser.
    FakeVideoAnalyser* bind(CAnalyser& analyser, int channel = 0) {
        analyser.bindChannel(channel);
        return fakeAnls().last();
    }
    static VideoAnalysePacket packet(uint64_t sequence) {
        VideoAnalysePacket p;
        std::memset(&p, 0, sizeof p);
        p.frameSeq = sequence;
        return p;
    }
};

struct ForwardCase {
    const char* op;  // the service layer's operation that is called
    std::function<bool(CAnalyser&)> call;
    int64_t u = -1;  // the 32-bit argument the operation receives (-1: none)
};

}  // namespace

TEST_F(CAnalyserTest, forwardersReportTheServiceLayersStatus) {
    uint8_t record[216] = {0};
    int32_t count = 0;
    uint64_t region[2] = {3, 4};
    uint32_t state = 0;
    const std::vector<ForwardCase> cases = {
        {"setSnapStrategy", [&](CAnalyser& a) { return a.setSnapStrategy(record); }},
        {"setRuleConfig", [&](CAnalyser& a) { return a.setRuleConfig(0, nullptr); }, 0},
        {"setClass", [&](CAnalyser& a) { return a.setClass(record); }},
        {"setModuleConfig", [&](CAnalyser& a) { return a.setModuleConfig(3, nullptr); }, 3},
        {"setModuleConfigEx", [&](CAnalyser& a) { return a.setModuleConfigEx(4, nullptr); }, 4},
        {"setCalibrateArea", [&](CAnalyser& a) { return a.setCalibrateArea(5, record); }, 5},
        {"start", [&](CAnalyser& a) { return a.startAnalyse(); }},
        {"stop", [&](CAnalyser& a) { return a.stopAnalyse(); }},
        {"getWideViewPoints", [&](CAnalyser& a) { return a.getWideViewPoints(record, 0, 0); }},
        {"getPtzCoordinate", [&](CAnalyser& a) { return a.getPtzCoordinate(record, 0, 0); }},
        {"getWideViewState", [&](CAnalyser& a) { return a.getWideViewState(record); }},
        {"setMode", [&](CAnalyser& a) { return a.setMode(6); }, 6},
        {"setWorkState", [&](CAnalyser& a) { return a.setWorkState(7); }, 7},
        {"getCamHeightAngle", [&](CAnalyser& a) { return a.getCamHeightAngle(record); }},
        {"setModuleState", [&](CAnalyser& a) { return a.setModuleState(0, 0); }},
        {"setMatchMode", [&](CAnalyser& a) { return a.setMatchMode(8); }, 8},
        {"setAdvancedOptions", [&](CAnalyser& a) { return a.setAdvancedOptions(record, 1); }},
        {"setLightColorRecover", [&](CAnalyser& a) { return a.setLightColorRecover(1, record); },
         1},
        {"setSpeedSource", [&](CAnalyser& a) { return a.setSpeedSource(1); }},
        {"setFormat", [&](CAnalyser& a) { return a.setFormat(record); }},
        {"setSpeedMatch", [&](CAnalyser& a) { return a.setSpeedMatch(record); }},
        {"setTrafficSnapTimes", [&](CAnalyser& a) { return a.setTrafficSnapTimes(9, record); }, 9},
        {"setFramePeriod", [&](CAnalyser& a) { return a.setFramePeriod(40); }, 40},
        {"setAnalyserFrameCaps", [&](CAnalyser& a) { return a.setAnalyserFrameCaps(record); }},
        {"setObjDectectMode", [&](CAnalyser& a) { return a.setObjDectectMode(10); }, 10},
        {"setDayNightMode", [&](CAnalyser& a) { return a.setDayNightMode(11); }, 11},
        {"setSnapShotConfig", [&](CAnalyser& a) { return a.setSnapShotConfig(1, record); }, 1},
        {"setWaterLevelCalibrate",
         [&](CAnalyser& a) { return a.setWaterLevelCalibrate(12, record); }, 12},
        {"getCaliResult", [&](CAnalyser& a) { return a.getCaliResult(13, record); }, 13},
        {"setCalibrateVerify", [&](CAnalyser& a) { return a.setCalibrateVerify(record); }},
        {"getCalibrateVerify", [&](CAnalyser& a) { return a.getCalibrateVerify(14, record); }, 14},
        {"setFaceFocus", [&](CAnalyser& a) { return a.setFaceFocus(record); }},
        {"enableParkingDetect", [&](CAnalyser& a) { return a.enableParkingDetect(15); }, 15},
        {"setSDTrafficSnapCtrl", [&](CAnalyser& a) { return a.setSnapOptinumParam(record); }},
        {"setGangedTrackState", [&](CAnalyser& a) { return a.setGangedTrackState(record); }},
        {"setAnalyseObject", [&](CAnalyser& a) { return a.setAnalyseObject(record, 16); }, 16},
        {"detailSnapShotEx", [&](CAnalyser& a) { return a.detailSnapShotEx(record); }},
        {"enableOptiSnap", [&](CAnalyser& a) { return a.enableOptiSnap(true); }, 1},
        {"setPtzLockCtrl", [&](CAnalyser& a) { return a.setPtzLockCtrl(record); }},
        {"getVideoAnalyseState", [&](CAnalyser& a) { return a.getVideoAnalyseState(state); }},
        {"getFeature", [&](CAnalyser& a) { return a.getFeature(record, record); }},
        {"ftCmpProcess", [&](CAnalyser& a) { return a.ftCmpProcess(record, record, record); }},
        {"setTdsRoiRegion",
         [&](CAnalyser& a) { return a.getVehiclesNumByTempRegion(region, count); }},
        {"setScene", [&](CAnalyser& a) { return a.setScene(record); }},
    };
    CAnalyser present(0, true);
    FakeVideoAnalyser* fake = bind(present);
    for (const ForwardCase& c : cases) {
        fake->setStatus(c.op, 0);
        fake->lastU = 0xdead;
        EXPECT_TRUE(c.call(present)) << c.op;
        if (c.u >= 0) {
            EXPECT_EQ(fake->lastU, static_cast<uint32_t>(c.u)) << c.op;
        }
        fake->setStatus(c.op, -1);
        EXPECT_FALSE(c.call(present)) << c.op;
        EXPECT_EQ(fake->count(c.op), 2) << c.op;
    }
    // The rule blocks reach the service layer byte for byte.
    VideoAnalyseRuleConfig blocks[2];
    std::memset(blocks, 0, sizeof blocks);
    blocks[0].id = 1;
    blocks[1].id = 2;
    blocks[1].ruleType = 9;
    fake->setStatus("setRuleConfig", 0);
    EXPECT_TRUE(present.setRuleConfig(2, blocks));
    EXPECT_EQ(fake->lastU, 2u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(blocks);
    EXPECT_EQ(fake->ruleBlocks, std::vector<uint8_t>(bytes, bytes + sizeof blocks));
    EXPECT_TRUE(present.bSupportSnapOptinumParam());
    // Operations the service layer does not offer fail, but stopAnalyse: with no stop there is
    // no analysis left running, and it succeeds after its "missing" line.
    for (const ForwardCase& c : cases) fakeAnls().absent.insert(c.op);
    CAnalyser absent(1, true);
    FakeVideoAnalyser* none = bind(absent);
    count = -3;
    for (const ForwardCase& c : cases) {
        EXPECT_EQ(c.call(absent), std::string(c.op) == "stop") << c.op;
        EXPECT_EQ(none->count(c.op), 0) << c.op;
    }
    EXPECT_EQ(count, -3);  // no operation, no count written
    EXPECT_FALSE(absent.bSupportSnapOptinumParam());
    // Never created: every operation is missing.
    fakeAnls().createFails = true;
    CAnalyser unbound(2, true);
    unbound.bindChannel(0);
    EXPECT_FALSE(unbound.hasVideoAnalyser());
    for (const ForwardCase& c : cases)
        EXPECT_EQ(c.call(unbound), std::string(c.op) == "stop") << c.op;
    EXPECT_FALSE(present.setVideoAnalyseGlobal(record));
}

TEST_F(CAnalyserTest, argumentsThatDifferFromThePattern) {
    CAnalyser analyser(6, true);
    FakeVideoAnalyser* fake = bind(analyser, 1);
    EXPECT_EQ(analyser.getChannel(), 1);
    EXPECT_EQ(fake->desc.id, 6u);
    EXPECT_EQ(fake->desc.channel, 1);
    EXPECT_EQ(fake->desc.user, &analyser);
    EXPECT_EQ(fake->count("setTime"), 1);
    // The local time in seconds: within a day of the clock, whatever the time zone.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LE(std::llabs(static_cast<int64_t>(fake->timeSent) - now), 26 * 3600) << fake->timeSent;

    // setSnapShotConfig with a zero argument calls nothing.
    uint8_t record[216] = {0};
    EXPECT_FALSE(analyser.setSnapShotConfig(0, record));
    EXPECT_FALSE(analyser.setSnapShotConfig(1, nullptr));
    EXPECT_EQ(fake->count("setSnapShotConfig"), 0);

    // The count is written even when the service layer fails.
    uint64_t region[2] = {11, 12};
    int32_t count = -5;
    fake->setStatus("setTdsRoiRegion", -1);
    EXPECT_FALSE(analyser.getVehiclesNumByTempRegion(region, count));
    EXPECT_EQ(count, 7);
    EXPECT_EQ(fake->lastA, 11u);
    EXPECT_EQ(fake->lastB, 12u);

    // An accepted scene is kept whole; a rejected one keeps the stored record.
    record[0] = 0;
    record[215] = 0x5a;
    EXPECT_TRUE(analyser.setScene(record));
    uint8_t stored[216];
    analyser.getScene(stored);
    EXPECT_EQ(std::memcmp(stored, record, sizeof stored), 0);
    record[0] = 29;
    record[215] = 0;
    fake->setStatus("setScene", -1);
    EXPECT_FALSE(analyser.setScene(record));
    EXPECT_EQ(analyser.getSceneType(), 0);
    analyser.getScene(stored);
    EXPECT_EQ(stored[215], 0x5a);
    record[215] = 0;

    // Calibration points are divided by 8 toward zero; a scene type without a table row fails
    // before the call.
    int32_t start[2] = {8191, -9};
    int32_t end[2] = {16, 15};
    float length = 0;
    EXPECT_TRUE(analyser.testCalibrateWithScreenPoints(2, start, end, length));
    EXPECT_FLOAT_EQ(length, 12.5f);
    EXPECT_EQ(fake->lastA, ANLS_PACK_POINT(1023, -1));
    EXPECT_EQ(fake->lastB, ANLS_PACK_POINT(2, 1));
    EXPECT_EQ(fake->lastChannel, 1u);
    fake->setStatus("setScene", 0);
    record[0] = 200;  // no scene type has this code
    EXPECT_TRUE(analyser.setScene(record));
    EXPECT_FALSE(analyser.testCalibrateWithScreenPoints(2, start, end, length));
    EXPECT_EQ(fake->count("testCalibrateWithScreenPoints"), 1);

    // bindChannel on a prepared analyser only changes the channel; after deinitAnalyser it
    // creates a new video analyser (the scene dropped first).
    size_t created = fakeAnls().created();
    analyser.bindChannel(2);
    EXPECT_EQ(fakeAnls().created(), created);
    EXPECT_EQ(analyser.getChannel(), 2);
    analyser.deinitAnalyser();
    EXPECT_EQ(fake->sceneType, 255);
    EXPECT_TRUE(fake->released);
    analyser.bindChannel(2);
    EXPECT_EQ(fakeAnls().created(), created + 1);
}

TEST_F(CAnalyserTest, callbackDeliveryOnlyBetweenStartAndStop) {
    CAnalyser analyser(0, true);
    FakeVideoAnalyser* fake = bind(analyser);
    Handler handler;
    VideoAnalysePacket p = packet(5);
    // Null packets: real-time -1 even when stopped, non-real-time -1 only while running.
    EXPECT_EQ(fake->deliverRealTime(nullptr), -1);
    EXPECT_EQ(fake->deliverNotRealTime(nullptr), 0);
    EXPECT_EQ(fake->deliverRealTime(&p), 0);
    EXPECT_EQ(handler.count(), 0u);

    EXPECT_FALSE(analyser.start(nullptr));
    fake->setStatus("start", -1);
    EXPECT_FALSE(analyser.start(&handler));
    EXPECT_FALSE(analyser.isRunning());
    // A start that failed delivers nothing, though it kept the handler.
    EXPECT_EQ(fake->deliverRealTime(&p), 0);
    EXPECT_EQ(fake->deliverNotRealTime(&p), 0);
    EXPECT_EQ(handler.count(), 0u);
    fake->setStatus("start", 0);
    ASSERT_TRUE(analyser.start(&handler));
    EXPECT_TRUE(analyser.isRunning());
    EXPECT_EQ(fake->deliverRealTime(&p), 0);
    EXPECT_EQ(fake->deliverNotRealTime(&p), 0);
    EXPECT_EQ(fake->deliverNotRealTime(nullptr), -1);
    EXPECT_EQ(handler.paths, (std::vector<bool>{true, false}));

    // stop returns only when the delivery in flight has returned; it leaves the analyser lock
    // meanwhile, and holds it again afterwards.
    handler.setHold(true);
    std::thread delivery([&] { fake->deliverNotRealTime(&p); });
    handler.waitInside();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        Zorvan::Infra::CGuard guard(analyser);
        analyser.stop();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stopped);
    // The lock is free while stop waits: another thread takes it before the delivery returns.
    std::atomic<bool> locked{false};
    std::thread other([&] {
        Zorvan::Infra::CGuard guard(analyser);
        locked = true;
    });
    EXPECT_TRUE(antest::eventually([&] { return locked.load(); }, 2000));
    EXPECT_FALSE(stopped);
    handler.setHold(false);
    delivery.join();
    stopper.join();
    other.join();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(analyser.isRunning());
    EXPECT_EQ(fake->deliverRealTime(&p), 0);
    EXPECT_EQ(handler.count(), 3u);
    // Stopping an analyser that does not run is true; a running one whose service layer
    // refuses the stop reports it, and delivers no more.
    Zorvan::Infra::CGuard guard(analyser);
    EXPECT_TRUE(analyser.stop());
    ASSERT_TRUE(analyser.start(&handler));
    fake->setStatus("stop", -1);
    EXPECT_FALSE(analyser.stop());
    EXPECT_FALSE(analyser.isRunning());
    EXPECT_EQ(fake->deliverRealTime(&p), 0);
    EXPECT_EQ(handler.count(), 3u);
}

TEST_F(CAnalyserTest, pollingDeliversBothPathsAndDrainsWhileStopped) {
    fakeAnls().packetType = 0;
    CAnalyser analyser(0, false);
    FakeVideoAnalyser* fake = bind(analyser);
    ASSERT_NE(fake->table.getPacket, nullptr);
    EXPECT_EQ(fake->desc.cbRealTime, nullptr);
    Handler handler;
    // A failed start still creates the poll thread: results are drained and dropped.
    fake->setStatus("start", -1);
    EXPECT_FALSE(analyser.start(&handler));
    fake->push(packet(1));
    fake->push(packet(2));
    // the poll thread takes and gives back packets under the fake's lock
    ASSERT_TRUE(antest::eventually([&] {
        std::lock_guard<std::mutex> l(fake->mutex);
        return fake->packets.empty();
    }));
    EXPECT_TRUE(antest::eventually([&] {
        std::lock_guard<std::mutex> l(fake->mutex);
        return fake->releasedPackets == 2;
    }));
    EXPECT_EQ(handler.count(), 0u);

    fake->setStatus("start", 0);
    ASSERT_TRUE(analyser.start(&handler));
    handler.setHold(true);
    fake->push(packet(3));
    handler.waitInside();
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        Zorvan::Infra::CGuard guard(analyser);
        analyser.stop();
        stopped = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(stopped);
    handler.setHold(false);
    stopper.join();
    // The real-time path and then the non-real-time path of the same packet.
    EXPECT_EQ(handler.paths, (std::vector<bool>{true, false}));
    EXPECT_EQ(handler.sequences, (std::vector<uint64_t>{3, 3}));
    // The delivered packet is given back too.
    EXPECT_TRUE(antest::eventually([&] {
        std::lock_guard<std::mutex> l(fake->mutex);
        return fake->releasedPackets == 3;
    }));
    analyser.deinitAnalyser();
    EXPECT_TRUE(fake->released);
}

// The poll block is zeroed before every fetch: a service layer that fills only part of it does
// not hand the scene what the previous result left there.
TEST_F(CAnalyserTest, pollingZeroesTheBlockBeforeEachFetch) {
    fakeAnls().packetType = 0;
    CAnalyser analyser(0, false);
    FakeVideoAnalyser* fake = bind(analyser);
    Handler handler;
    ASSERT_TRUE(analyser.start(&handler));
    VideoAnalysePacket first = packet(1);
    first.eventNum = 5;
    fake->push(first);
    ASSERT_TRUE(antest::eventually([&] { return handler.count() == 2; }));
    {
        std::lock_guard<std::mutex> l(fake->mutex);
        fake->fillSequenceOnly = true;
    }
    fake->push(packet(2));
    ASSERT_TRUE(antest::eventually([&] { return handler.count() == 4; }));
    {
        Zorvan::Infra::CGuard guard(analyser);
        analyser.stop();
    }
    analyser.deinitAnalyser();
    EXPECT_EQ(handler.sequences, (std::vector<uint64_t>{1, 1, 2, 2}));
    EXPECT_EQ(handler.eventNums, (std::vector<uint32_t>{5, 5, 0, 0}));
}
