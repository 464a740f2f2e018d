// Result delivery on the real core: real-time and not-real-time callbacks, the flat copies of the
// not-real-time queue, lost packets, slow callbacks, "SPCP" and polling.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <thread>

#include "app/anls/AnalyseManager.h"
#include "app/anls/test/AnlsTestSupport.h"

namespace anlstest {
namespace {

// What a packet of the fake service points to: the service's own storage.
struct Storage {
    VideoAnalyseObject objects[4];
    VideoAnalyseEvent events[3];
    VideoAnalyseObject* eventObjs[4];
    uint32_t ids[4];
    char text[16];
    VideoAnalyseAttr attr;
    uint8_t block64[64];
    uint8_t raw[4096];
};
Storage g_store;

struct Seen {
    std::mutex m;
    std::atomic<int> rt{0}, nrt{0};
    std::vector<std::string> problems;
    std::atomic<bool> block{false};  // the not-real-time callback waits while set
    std::atomic<bool> inCallback{false};
    std::atomic<int> slowMs{0};
    void problem(const std::string& p) {
        std::lock_guard<std::mutex> lock(m);
        problems.push_back(p);
    }
};
Seen* g_seen = nullptr;

int onRt(void* user, VideoAnalysePacket*) {
    static_cast<Seen*>(user)->rt++;
    return 0;
}

bool inside(const void* p, const VideoAnalysePacket* packet, uint32_t size) {
    auto* base = reinterpret_cast<const uint8_t*>(packet) - 192;
    auto* q = static_cast<const uint8_t*>(p);
    return q >= base + 392 && q < base + size;
}

int onNrt(void* user, VideoAnalysePacket* p) {
    auto* s = static_cast<Seen*>(user);
    s->inCallback = true;
    while (s->block.load()) OSA_msleep(1);
    if (s->slowMs.load() > 0) OSA_msleep(static_cast<uint32_t>(s->slowMs.load()));
    // Everything the copy follows lies inside the buffer behind the head.
    const uint32_t size = 262144;
    if (p->objectNum == 2) {
        if (!inside(p->objects, p, size)) s->problem("objects");
        if (p->objects[0].id != 7 || p->objects[1].id != 8) s->problem("object ids");
        if (!inside(p->objects[0].text, p, size) || std::strcmp(p->objects[0].text, "AB123") != 0)
            s->problem("text");
        auto a = reinterpret_cast<uintptr_t>(p->objects[0].attr);
        auto t = reinterpret_cast<uintptr_t>(p->objects[0].text);
        if (a % 8 != 0 || a <= t) s->problem("attribute alignment");
        void* b64 = nullptr;
        std::memcpy(&b64, p->objects[0].attr->bytes + ANLS_ATTR_VEH_BLOCK64, 8);
        if (!inside(b64, p, size) || static_cast<uint8_t*>(b64)[5] != 55)
            s->problem("vehicle block");
        if (reinterpret_cast<uintptr_t>(b64) < a + 256)
            s->problem("blocks overlap the attribute copy");
        if (p->eventNum != 3) s->problem("events");
        if (p->events[0].objects == nullptr || p->events[0].objects[0] != &p->objects[0])
            s->problem("run 0");
        if (p->events[1].objects == nullptr || p->events[1].objects[0] != &p->objects[1])
            s->problem("run 1");
        if (p->events[1].objIds != nullptr) s->problem("null id list followed");
        if (p->events[2].objects != nullptr) s->problem("run past the objects");
        if (p->events[0].objIds == nullptr || p->events[0].objIds[0] != 7) s->problem("id list");
        if (!inside(p->dataA, p, size) || static_cast<uint8_t*>(p->dataA)[99] != 9)
            s->problem("data A");
        if (p->dataB != nullptr) s->problem("unfollowed data B");
    }
    s->inCallback = false;
    s->nrt++;
    return 0;
}

// Two objects, three events (the third's run passes the objects), raw data.
void buildFull(FakeService& svc, const uint8_t* data, uint32_t len) {
    Storage& st = g_store;
    std::memset(&st, 0, sizeof st);
    std::memcpy(st.text, "AB123", 6);
    st.block64[5] = 55;
    void* b = st.block64;
    std::memcpy(st.attr.bytes + ANLS_ATTR_VEH_BLOCK64, &b, 8);
    st.objects[0].id = 7;
    st.objects[0].kind = ANLS_OBJ_VEHICLE;
    st.objects[0].text = st.text;
    st.objects[0].attr = &st.attr;
    st.objects[1].id = 8;
    st.ids[0] = 7;
    st.eventObjs[0] = &st.objects[0];
    for (int i = 0; i < 3; ++i) {
        st.events[i].objNumOfEvent = 1;
        st.events[i].objects = st.eventObjs;
    }
    st.events[0].objIds = st.ids;
    st.events[0].snapMark = data != nullptr && len > 0 ? data[0] : 0;
    st.raw[99] = 9;
    VideoAnalysePacket& p = svc.packet;
    std::memset(&p, 0, sizeof p);
    p.resultData = reinterpret_cast<void*>(1);
    p.frameSeq = 0x100000000ull + 41;  // only the low 32 bits travel
    p.objectNum = 2;
    p.objects = st.objects;
    p.eventNum = 3;
    p.events = st.events;
    p.dataA = st.raw;
    p.dataALen = 100;
    p.dataB = st.raw;  // not followed: its length is 0
    svc.flags = ANLS_PACKET_RT | ANLS_PACKET_NRT;
}

class Anls_Delivery : public AnlsCore {
protected:
    void SetUp() override {
        AnlsCore::SetUp();
        g_seen = &m_seen;
    }
    void TearDown() override {
        m_seen.block = false;
        AnlsCore::TearDown();
        g_seen = nullptr;
    }
    VideoAnalyser* sceneAnalyser(uint8_t type = 0, VideoAnalysePacketCallback rt = onRt,
                                 VideoAnalysePacketCallback nrt = onNrt) {
        VideoAnalyser* a = create(0, rt, nrt, &m_seen);
        if (a == nullptr) return nullptr;
        auto s = scene(type);
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    static void push(uint8_t mark) { Scripted::get().pushBlock(makeBlock({{1, {mark}}})); }
    Seen m_seen;
};

TEST_F(Anls_Delivery, flagsChooseTheWays) {
    fakeHooks().build = [](FakeService& s, const uint8_t* d, uint32_t l) {
        buildFull(s, d, l);
        s.flags = d[0] == 1   ? ANLS_PACKET_RT
                  : d[0] == 3 ? ANLS_PACKET_NRT
                              : ANLS_PACKET_RT | ANLS_PACKET_NRT;
    };
    start();
    ASSERT_NE(sceneAnalyser(), nullptr);
    push(1);
    ASSERT_TRUE(waitFor([&] { return m_seen.rt.load() == 1; }));
    OSA_msleep(50);
    EXPECT_EQ(m_seen.nrt.load(), 0);  // bit 0 only: real time only
    push(2);
    ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == 1; }));
    EXPECT_EQ(m_seen.rt.load(), 2);
    // Bit 1 only: the flags of the packet before are cleared, no real-time call.
    push(3);
    ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == 2; }));
    EXPECT_EQ(m_seen.rt.load(), 2);
}

std::atomic<int> g_generic{0};
int onGeneric(void*, VideoAnalysePacket*) {
    g_generic++;
    return 0;
}

// The generic callback hears only the packets that carry result data; it runs before the
// real-time callback on the same thread.
TEST_F(Anls_Delivery, theGenericCallbackNeedsResultData) {
    g_generic = 0;
    fakeHooks().build = [](FakeService& s, const uint8_t* d, uint32_t l) {
        buildFull(s, d, l);
        if (d[0] == 0) s.packet.resultData = nullptr;
    };
    start();
    VideoAnalyseDesc desc{};
    desc.callback = onGeneric;
    desc.cbRealTime = onRt;
    desc.user = &m_seen;
    VideoAnalyser* a = nullptr;
    ASSERT_EQ(createVideoAnalyser(&desc, &a), 0);
    m_analysers.push_back(a);
    auto s0 = scene(0);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    push(0);
    ASSERT_TRUE(waitFor([&] { return m_seen.rt.load() == 1; }));
    EXPECT_EQ(g_generic.load(), 0);
    push(1);
    ASSERT_TRUE(waitFor([&] { return m_seen.rt.load() == 2; }));
    EXPECT_EQ(g_generic.load(), 1);
}

// A service's getPacket fills only the fields it has: the rest of the packet it is handed is
// clear, not what the packet before left there.
int (*g_fullGetPacket)(VideoAnalyser*, VideoAnalysePacket*) = nullptr;
int sparseGetPacket(VideoAnalyser* t, VideoAnalysePacket* p) {
    VideoAnalysePacket full{};
    const int rc = g_fullGetPacket(t, &full);
    if (rc != 0) return rc;
    if (full.objectNum == 0)
        p->frameSeq = full.frameSeq;  // this result has nothing else
    else
        *p = full;
    return 0;
}

struct RtSeen {
    std::atomic<uint32_t> objectNum{99}, eventNum{99};
    std::atomic<bool> pointersNull{false};
};
RtSeen g_rtSeen;
int onRtRecord(void* user, VideoAnalysePacket* p) {
    g_rtSeen.objectNum = p->objectNum;
    g_rtSeen.eventNum = p->eventNum;
    g_rtSeen.pointersNull = p->objects == nullptr && p->events == nullptr && p->dataA == nullptr;
    static_cast<Seen*>(user)->rt++;
    return 0;
}

TEST_F(Anls_Delivery, eachPacketStartsClear) {
    fakeHooks().build = [](FakeService& s, const uint8_t* d, uint32_t l) {
        buildFull(s, d, l);
        s.flags = ANLS_PACKET_RT;
        if (d[0] == 2) s.packet.objectNum = 0;
    };
    fakeHooks().fill = [](VideoAnalyser* t) {
        g_fullGetPacket = t->getPacket;
        t->getPacket = sparseGetPacket;
    };
    start();
    ASSERT_NE(sceneAnalyser(0, onRtRecord), nullptr);
    push(1);
    ASSERT_TRUE(waitFor([&] { return m_seen.rt.load() == 1; }));
    EXPECT_EQ(g_rtSeen.objectNum.load(), 2u);
    EXPECT_EQ(g_rtSeen.eventNum.load(), 3u);
    push(2);
    ASSERT_TRUE(waitFor([&] { return m_seen.rt.load() == 2; }));
    EXPECT_EQ(g_rtSeen.objectNum.load(), 0u);
    EXPECT_EQ(g_rtSeen.eventNum.load(), 0u);
    EXPECT_TRUE(g_rtSeen.pointersNull.load());
}

TEST_F(Anls_Delivery, notRealTimePacketsAreFlatCopiesAndReleaseTheirFrame) {
    fakeHooks().build = buildFull;
    start();
    ASSERT_NE(sceneAnalyser(), nullptr);
    push(1);  // snap mark 1: the frame waits for "SPCP"
    ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == 1; }));
    EXPECT_TRUE(m_seen.problems.empty()) << ::testing::PrintToString(m_seen.problems);
    EXPECT_EQ(m_log.count("objIndex err! \n"), 1);
    ASSERT_TRUE(Scripted::get().waitReleased(1));
    EXPECT_EQ(Scripted::get().released()[0], 41u);
    EXPECT_TRUE(waitFor([&] { return m_log.count("Snap done, frmSeq:41.\n") == 1; }));

    push(0);  // no snap mark on scene 0: nothing to release
    ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == 2; }));
    OSA_msleep(50);
    EXPECT_EQ(Scripted::get().released().size(), 1u);
}

TEST_F(Anls_Delivery, noFreeBufferDropsThePacketAndStillReleasesItsFrame) {
    configure(R"({"analyserNum": 1})");  // 28 buffers
    fakeHooks().build = buildFull;
    start();
    ASSERT_NE(sceneAnalyser(), nullptr);
    m_seen.block = true;
    for (int i = 0; i < 30; ++i) push(1);
    ASSERT_TRUE(waitFor([&] { return m_seen.rt.load() == 30; }));
    EXPECT_EQ(m_log.count("no buffer, just drop this packet, frameSeq:4294967337\n"), 2);
    ASSERT_TRUE(Scripted::get().waitReleased(2));  // the dropped ones, at once
    OSA_msleep(50);
    EXPECT_EQ(Scripted::get().released().size(), 2u);
    m_seen.block = false;
    ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == 28; }));
    EXPECT_TRUE(Scripted::get().waitReleased(30));
}

TEST_F(Anls_Delivery, fiveSlowCallbacksAreReportedWithTheNextPacket) {
    fakeHooks().build = buildFull;
    start();
    ASSERT_NE(sceneAnalyser(), nullptr);
    m_seen.slowMs = 510;
    for (int i = 1; i <= 5; ++i) {
        push(0);
        ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == i; }));
    }
    ASSERT_TRUE(waitFor([&] { return m_log.count("timeCostExcedCount:5\n") == 1; }));
    m_seen.slowMs = 0;
    push(0);
    ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == 6; }));
    EXPECT_EQ(m_log.count("timeCostExcedCount:5, dataQueCount:0!!!\n"), 1);
    push(0);
    ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == 7; }));
    EXPECT_EQ(m_log.count("dataQueCount:"), 1);  // the count was reset
}

// The report resets the count at once: a slow callback right after it counts from one again.
TEST_F(Anls_Delivery, theSlowReportStartsTheCountAgain) {
    fakeHooks().build = buildFull;
    start();
    ASSERT_NE(sceneAnalyser(), nullptr);
    anls::CAnalyseManager::instance().timeCostExcedCount() = 5;
    m_seen.slowMs = 510;
    push(0);
    ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == 1; }));
    ASSERT_TRUE(waitFor([&] { return m_log.count("timeCostExcedCount:1\n") == 1; }));
    m_seen.slowMs = 0;
    push(0);
    ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == 2; }));
    EXPECT_EQ(m_log.count("dataQueCount:"), 1);
    EXPECT_EQ(m_log.count("timeCostExcedCount:5, dataQueCount:0!!!\n"), 1);
}

// Only consecutive slow callbacks count: a callback within the limit starts the count again.
TEST_F(Anls_Delivery, aCallbackWithinTheLimitStartsTheSlowCountAgain) {
    fakeHooks().build = buildFull;
    start();
    ASSERT_NE(sceneAnalyser(), nullptr);
    const char* slowLine = "cbNotRealTime cost time excceed threshold";
    const int slowAt[] = {1, 2, 3, 4, 6};  // the fifth callback is quick
    int slowSeen = 0;
    for (int i = 1; i <= 6; ++i) {
        const bool slow = std::find(std::begin(slowAt), std::end(slowAt), i) != std::end(slowAt);
        m_seen.slowMs = slow ? 510 : 0;
        push(0);
        ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == i; }));
        if (slow) {
            ++slowSeen;
            ASSERT_TRUE(waitFor([&] { return m_log.count(slowLine) == slowSeen; })) << i;
        }
    }
    EXPECT_EQ(anls::CAnalyseManager::instance().timeCostExcedCount().load(), 1u);
    EXPECT_EQ(m_log.count("timeCostExcedCount:1\n"), 2);  // the first and the sixth
    EXPECT_EQ(m_log.count("timeCostExcedCount:5"), 0);
}

TEST_F(Anls_Delivery, aCopyThatDoesNotFitIsDroppedAfterItsRelease) {
    configure(R"({"packetSize": 480})");
    fakeHooks().build = buildFull;
    start();
    ASSERT_NE(sceneAnalyser(), nullptr);
    push(1);
    ASSERT_TRUE(waitFor([&] { return m_seen.rt.load() == 1; }));
    ASSERT_TRUE(Scripted::get().waitReleased(1));
    EXPECT_EQ(m_log.count("buffer size is too small\n"), 1);
    OSA_msleep(50);
    EXPECT_EQ(m_seen.nrt.load(), 0);
}

// The service prepares the packet for the not-real-time path before it is copied: what it
// changes is what the callback sees, and a preparation that fails delivers nothing.
int prepareAway(VideoAnalyser*, VideoAnalysePacket* p) {
    if (p->objectNum == 0) return -1;
    p->objectNum = 1;  // the copy keeps only the first object
    return 0;
}

TEST_F(Anls_Delivery, thePreparedPacketIsTheOneCopied) {
    fakeHooks().build = [](FakeService& s, const uint8_t* d, uint32_t l) {
        buildFull(s, d, l);
        s.head.prepareNonRealTime = prepareAway;
        if (d[0] == 2) s.packet.objectNum = 0;
    };
    static std::atomic<uint32_t> s_objects{0};
    s_objects = 99;
    auto seenObjects = [](void* user, VideoAnalysePacket* p) {
        s_objects = p->objectNum;
        static_cast<Seen*>(user)->nrt++;
        return 0;
    };
    start();
    ASSERT_NE(sceneAnalyser(0, onRt, seenObjects), nullptr);
    push(1);
    ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == 1; }));
    EXPECT_EQ(s_objects.load(), 1u);
    ASSERT_TRUE(Scripted::get().waitReleased(1));
    // A failed preparation: fatal, nothing delivered, the frame goes back.
    push(2);
    ASSERT_TRUE(waitFor([&] { return m_seen.rt.load() == 2; }));
    EXPECT_TRUE(waitFor([&] { return m_log.count("ASSERT\r\n") == 1; }));
    ASSERT_TRUE(Scripted::get().waitReleased(2));
    OSA_msleep(50);
    EXPECT_EQ(m_seen.nrt.load(), 1);
}

// A packet dropped after it took its buffer (its copy does not fit, its preparation failed)
// gives the buffer back: more such packets than there are buffers leave the path working.
int prepareFailsOnMarkTwo(VideoAnalyser*, VideoAnalysePacket* p) {
    return p->events != nullptr && p->events[0].snapMark == 2 ? -1 : 0;
}

TEST_F(Anls_Delivery, droppedPacketsGiveTheirBufferBack) {
    configure(R"({"analyserNum": 1, "packetSize": 480})");  // 28 buffers
    fakeHooks().build = [](FakeService& s, const uint8_t* d, uint32_t l) {
        buildFull(s, d, l);  // its copy passes 480 bytes
        s.head.prepareNonRealTime = prepareFailsOnMarkTwo;
        if (d[0] == 3) {  // an empty packet: its copy is the head alone
            s.packet.objectNum = s.packet.eventNum = s.packet.dataALen = 0;
            s.packet.objects = nullptr;
            s.packet.events = nullptr;
        }
    };
    start();
    ASSERT_NE(sceneAnalyser(), nullptr);
    int sent = 0;
    for (uint8_t mark : {1, 2}) {
        for (int i = 0; i < 30; ++i) {
            push(mark);
            ++sent;
            ASSERT_TRUE(waitFor([&] { return m_seen.rt.load() == sent; })) << int{mark};
        }
    }
    EXPECT_EQ(m_log.count("no buffer, just drop this packet"), 0);
    push(3);
    ASSERT_TRUE(waitFor([&] { return m_seen.nrt.load() == 1; }));
}

TEST_F(Anls_Delivery, releaseWaitsForTheRunningCallback) {
    fakeHooks().build = buildFull;
    start();
    VideoAnalyser* a = sceneAnalyser();
    ASSERT_NE(a, nullptr);
    m_seen.slowMs = 300;
    push(1);
    ASSERT_TRUE(waitFor([&] { return m_seen.inCallback.load(); }));
    EXPECT_EQ(release(a), 0);
    // The last analyser took the thread down: the callback had finished before.
    EXPECT_EQ(m_seen.nrt.load(), 1);
    EXPECT_FALSE(m_seen.inCallback.load());
    EXPECT_EQ(m_log.count("que get err!!!\n"), 1);
}

TEST_F(Anls_Delivery, objectDetectionReleasesBothObjectFrames) {
    configure(R"({"supportScene": ["videoAnalyseSceneObjectDetect"]})");
    fakeHooks().build = [](FakeService& s, const uint8_t* d, uint32_t l) {
        buildFull(s, d, l);
        g_store.objects[0].frameId = 11;
        g_store.objects[1].frameId = 22;
    };
    start();
    ASSERT_NE(sceneAnalyser(29), nullptr);
    push(1);
    ASSERT_TRUE(Scripted::get().waitReleased(2));
    EXPECT_EQ(Scripted::get().released(), (std::vector<uint32_t>{11, 22}));
}

// One object: its frame alone; no object: the notice carries no frame.
TEST_F(Anls_Delivery, objectDetectionReleasesOnlyTheFramesItHas) {
    configure(R"({"supportScene": ["videoAnalyseSceneObjectDetect"]})");
    fakeHooks().build = [](FakeService& s, const uint8_t* d, uint32_t l) {
        buildFull(s, d, l);
        g_store.objects[0].frameId = 11;
        g_store.objects[1].frameId = 22;
        s.packet.objectNum = d[0] == 1 ? 1 : 0;
        if (d[0] == 3) s.packet.objects = nullptr;
    };
    start();
    ASSERT_NE(sceneAnalyser(29), nullptr);
    push(1);
    ASSERT_TRUE(Scripted::get().waitReleased(1));
    EXPECT_TRUE(waitFor([&] { return m_log.count("Snap done, frmSeq:11.\n") == 1; }));
    for (uint8_t mark : {3, 5}) push(mark);  // no objects: bit 0 still asks for the notice
    ASSERT_TRUE(waitFor([&] { return m_log.count("Snap done, frmSeq:0.\n") == 2; }));
    OSA_msleep(50);
    EXPECT_EQ(Scripted::get().released(), (std::vector<uint32_t>{11}));
}

TEST_F(Anls_Delivery, pollingLeavesThePacketToTheApplication) {
    fakeHooks().build = buildFull;
    start();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->getPacket, nullptr);
    auto s0 = scene(0);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    VideoAnalysePacket p{};
    EXPECT_EQ(a->getPacket(a, &p), -1);
    push(1);
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    EXPECT_EQ(p.objectNum, 2u);
    EXPECT_EQ(a->getPacket(a, &p), -1);
    EXPECT_EQ(Scripted::get().released().size(), 0u);  // the application releases nothing here
}

}  // namespace
}  // namespace anlstest
