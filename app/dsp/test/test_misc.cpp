// The result cascade, the dated log files and the text encodings.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/dsp/llog.h"
#include "app/dsp/test/DspTestSupport.h"
#include "app/dsp/unicode.h"
#include "app/dsp/utils_cascade.h"
#include "platform/path/CameraPath.h"

namespace dsptest {
namespace {

struct Packet {
    uint8_t head[20];
    uint32_t count;
    UTILS_CASCADE_OBJ objs[2];
};

std::atomic<int> g_recv{0};
std::atomic<uint32_t> g_matched{0};
int onRecv(void*, void*) {
    return ++g_recv, 5;
}
int onMatch(void*, void* data) {
    g_matched = static_cast<UTILS_CASCADE_MATCH*>(data)->matchedId;
    return 0;
}

TEST(Utils_Cascade, transmitBindAndMatch) {
    g_recv = 0;
    LogRecorder log;
    UTILS_CASCADE_PARAM pa{{0, 1}, nullptr, nullptr, onRecv, nullptr};
    UTILS_CASCADE_PARAM pb{{0, 29}, onMatch, nullptr, onRecv, nullptr};
    UTILS_CASCADE_NODE *a = nullptr, *b = nullptr;
    ASSERT_EQ(UTILS_CascadeCreate(&pa, &a), 0);
    ASSERT_EQ(UTILS_CascadeCreate(&pb, &b), 0);
    UTILS_NODE_NAME nobody{3, 3};
    Packet pk{};
    EXPECT_EQ(UTILS_CascadeTransmit(a, &nobody, &pk), -1);
    EXPECT_EQ(log.count("The node [chn: 3][sence:3] is not exist!\n"), 1);
    EXPECT_EQ(g_recv.load(), 0);
    UTILS_NODE_NAME toB{0, 29};
    EXPECT_EQ(UTILS_CascadeTransmit(a, &toB, &pk), 5);
    UTILS_CASCADE_NODE* found = nullptr;
    EXPECT_EQ(UTILS_NodeFind(&toB, &found), 0);
    EXPECT_EQ(found, b);
    EXPECT_EQ(UTILS_NodeFind(&nobody, &found), -1);
    EXPECT_EQ(UTILS_NodeFind(nullptr, &found), -1);
    EXPECT_EQ(UTILS_NodeFind(&toB, nullptr), -1);
    UTILS_NODE_INFO self{0, 1, 0}, infoB{0, 29, 0};
    EXPECT_EQ(UTILS_CascadeBind(a, &self), -1);
    EXPECT_EQ(UTILS_CascadeBind(a, &infoB), 0);
    EXPECT_EQ(UTILS_CascadeBind(a, &infoB), 0);
    EXPECT_EQ(log.count("The alg is already in bind list!\n"), 1);
    EXPECT_EQ(UTILS_CascadeTransmit(a, nullptr, &pk), 5);
    EXPECT_EQ(g_recv.load(), 2);  // one entry, one call

    // Stored results of b, matched against a query box of 10 x 10.
    pk.count = 2;
    pk.objs[0] =
        UTILS_CASCADE_OBJ{7, 0, 0, 0, 20, 10};  // 20 x 10 containing it: large area difference
    pk.objs[1] = UTILS_CASCADE_OBJ{8, 0, 0, 0, 15, 10};  // 15 x 10 containing it: 1.0
    ASSERT_EQ(UTILS_CascadeResultAdd(b, 42, &pk), 0);
    UTILS_CASCADE_QUERY q{};
    q.key = 42;
    q.objId = 99;
    q.x = 0, q.y = 0, q.w = 10, q.h = 10;
    EXPECT_EQ(UTILS_CascadeMatchTarget(a, &q), 0);
    EXPECT_EQ(g_matched.load(), 8u);
    // The first object of a stored packet is scored as well.
    pk.count = 1;
    pk.objs[0] = pk.objs[1];
    ASSERT_EQ(UTILS_CascadeResultAdd(b, 43, &pk), 0);
    g_matched = 0;
    q.key = 43;
    EXPECT_EQ(UTILS_CascadeMatchTarget(a, &q), 0);
    EXPECT_EQ(g_matched.load(), 8u);
    q.key = 41;
    EXPECT_EQ(UTILS_CascadeMatchTarget(a, &q), -1);
    EXPECT_EQ(UTILS_CascadeResultDel(b, 42), 0);
    EXPECT_EQ(UTILS_CascadeResultDel(b, 42), -1);

    UTILS_NODE_INFO active{0, 29, 1};
    ASSERT_EQ(UTILS_NodeInfoUpdate(&active), 0);
    uint32_t n = 0;
    UTILS_NodeCountActive(0, &n);
    EXPECT_EQ(n, 1u);
    // Deleting b: later transmissions to it fail and a's bind entry goes at its next transmit.
    ASSERT_EQ(UTILS_CascadeDelete(b), 0);
    EXPECT_EQ(UTILS_NodeExist(&toB), -1);
    UTILS_NODE_NAME toA{0, 1};
    EXPECT_EQ(UTILS_NodeExist(&toA), 0);  // only the deleted node left the registry
    EXPECT_EQ(UTILS_CascadeDelete(nullptr), -1);
    EXPECT_EQ(UTILS_CascadeTransmit(a, nullptr, &pk), -1);
    log.clear();
    UTILS_CascadeCheckBind(a);
    EXPECT_EQ(log.count("Bind list is null\n"), 1);
    ASSERT_EQ(UTILS_CascadeDelete(a), 0);

    char id[22];
    ASSERT_EQ(UTILS_makeObjUuid(nullptr, 123456, id), 0);
    EXPECT_EQ(std::strlen(id), 21u);
    EXPECT_EQ(std::string(id).substr(16), "00000");
}

// The object nearest the frame centre wins, among those within a quarter of the frame of it on
// both axes; none there leaves the id as it was.
TEST(Utils_Cascade, centreMatchKeepsToTheMiddleOfTheFrame) {
    const uint16_t frame[2] = {1000, 800};  // centre (500, 400), window 250 x 200
    struct Case {
        std::vector<UTILS_CASCADE_OBJ> objs;
        uint32_t expected;
    } cases[] = {
        // boxes {id, pad, x, y, w, h}; centre = x + w / 2, y + h / 2
        {{{1, 0, 580, 380, 40, 40}, {2, 0, 460, 390, 40, 40}}, 2},  // (600,400) vs (480,410)
        {{{3, 0, 480, 590, 40, 40}, {4, 0, 720, 380, 40, 40}}, 4},  // (500,610) lies outside
        {{{5, 0, 0, 0, 40, 40}, {6, 0, 900, 700, 40, 40}}, 77},     // none inside: unchanged
        {{{7, 0, 480, 380, 40, 40}, {8, 0, 480, 380, 40, 40}}, 7},  // a tie: the first
        {{{9, 0, 740, 380, 40, 40}}, 77},   // (760,400): 260 to the side is outside
        {{{10, 0, 730, 380, 40, 40}}, 10},  // (750,400): exactly a quarter is inside
        {{{11, 0, 480, 590, 40, 40}}, 77},  // (500,610): 210 below is outside
    };
    for (const Case& c : cases) {
        Packet pk{};
        pk.count = static_cast<uint32_t>(c.objs.size());
        for (size_t i = 0; i < c.objs.size(); ++i) pk.objs[i] = c.objs[i];
        uint32_t id = 77;
        ASSERT_EQ(UTILS_NodeCenterMatch(&pk, frame, &id), 0);
        EXPECT_EQ(id, c.expected);
    }
}

// Scores of boxes away from the origin against a 10 x 10 query at (100, 50): the intersection
// over the query's area, 0 for boxes that only touch or are twice its size or more.
int onMatchInto(void* user, void* data) {
    *static_cast<UTILS_CASCADE_MATCH*>(user) = *static_cast<UTILS_CASCADE_MATCH*>(data);
    return 0;
}

TEST(Utils_Cascade, matchScoresBoxesAnywhereInTheFrame) {
    UTILS_CASCADE_MATCH got{};
    UTILS_CASCADE_PARAM pa{{7, 1}, nullptr, nullptr, nullptr, nullptr};
    UTILS_CASCADE_PARAM pb{{7, 2}, onMatchInto, &got, nullptr, nullptr};
    UTILS_CASCADE_NODE *a = nullptr, *b = nullptr;
    ASSERT_EQ(UTILS_CascadeCreate(&pa, &a), 0);
    ASSERT_EQ(UTILS_CascadeCreate(&pb, &b), 0);
    UTILS_NODE_INFO toB{7, 2, 0};
    ASSERT_EQ(UTILS_CascadeBind(a, &toB), 0);
    const struct {
        std::vector<UTILS_CASCADE_OBJ> objs;
        int rc;
        uint32_t matched;
    } cases[] = {
        {{{1, 0, 98, 48, 15, 10}}, 0, 1},                             // 10 x 8 of it: 0.8
        {{{2, 0, 98, 50, 15, 10}}, 0, 2},                             // contains it: 1.0
        {{{3, 0, 95, 50, 20, 10}}, -1, 0},                            // twice its area
        {{{4, 0, 105, 50, 10, 10}}, 0, 4},                            // half of it: 0.5
        {{{5, 0, 110, 50, 10, 10}}, -1, 0},                           // touches its right edge
        {{{6, 0, 100, 60, 10, 10}}, -1, 0},                           // touches its bottom edge
        {{{7, 0, 105, 50, 10, 10}, {8, 0, 102, 52, 10, 10}}, 0, 8},   // 0.5 against 0.64
        {{{9, 0, 102, 52, 10, 10}, {10, 0, 102, 52, 10, 10}}, 0, 9},  // a tie: the first
    };
    EXPECT_EQ(UTILS_CascadeMatchTarget(a, nullptr), -1);
    uint64_t key = 500;
    for (const auto& c : cases) {
        Packet pk{};
        pk.count = static_cast<uint32_t>(c.objs.size());
        for (size_t i = 0; i < c.objs.size(); ++i) pk.objs[i] = c.objs[i];
        ASSERT_EQ(UTILS_CascadeResultAdd(b, ++key, &pk), 0);
        UTILS_CASCADE_QUERY q{};
        q.key = key;
        q.objId = 77;
        q.x = 100, q.y = 50, q.w = 10, q.h = 10;
        got = UTILS_CASCADE_MATCH{};
        EXPECT_EQ(UTILS_CascadeMatchTarget(a, &q), c.rc) << c.objs[0].objId;
        EXPECT_EQ(got.matchedId, c.matched) << c.objs[0].objId;
        if (c.rc == 0) {
            EXPECT_EQ(got.queryId, 77u);
            const UTILS_CASCADE_OBJ& won = c.objs[c.matched == c.objs[0].objId ? 0 : 1];
            EXPECT_EQ(got.x, won.x);
            EXPECT_EQ(got.y, won.y);
            EXPECT_EQ(got.w, won.w);
            EXPECT_EQ(got.h, won.h);
        }
    }
    ASSERT_EQ(UTILS_CascadeDelete(a), 0);
    ASSERT_EQ(UTILS_CascadeDelete(b), 0);
}

// The query key is compared on its low 32 bits; each bound node answers for itself, the call's
// result is the last entry's, and a node that left is dropped from the list at the first match.
TEST(Utils_Cascade, matchTakesTheLastEntrysResultAndDropsNodesThatLeft) {
    LogRecorder log;
    UTILS_CASCADE_MATCH fromB{}, fromC{};
    UTILS_CASCADE_PARAM pa{{5, 1}, nullptr, nullptr, nullptr, nullptr};
    UTILS_CASCADE_PARAM pb{{5, 2}, onMatchInto, &fromB, nullptr, nullptr};
    UTILS_CASCADE_PARAM pc{{5, 3}, onMatchInto, &fromC, nullptr, nullptr};
    UTILS_CASCADE_NODE *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(UTILS_CascadeCreate(&pa, &a), 0);
    ASSERT_EQ(UTILS_CascadeCreate(&pb, &b), 0);
    ASSERT_EQ(UTILS_CascadeCreate(&pc, &c), 0);
    for (UTILS_NODE_INFO t : {UTILS_NODE_INFO{5, 2, 0}, UTILS_NODE_INFO{5, 3, 0}})
        ASSERT_EQ(UTILS_CascadeBind(a, &t), 0);
    Packet pk{};
    pk.count = 1;
    pk.objs[0] = UTILS_CASCADE_OBJ{31, 0, 0, 0, 10, 10};
    ASSERT_EQ(UTILS_CascadeResultAdd(b, 42, &pk), 0);
    UTILS_CASCADE_QUERY q{};
    q.key = (uint64_t{1} << 32) | 42;
    q.objId = 9;
    q.w = 10, q.h = 10;
    // c holds no result for the key: the last entry fails although b matched.
    EXPECT_EQ(UTILS_CascadeMatchTarget(a, &q), -1);
    EXPECT_EQ(fromB.matchedId, 31u) << "the high half of the key is not compared";
    EXPECT_EQ(fromC.matchedId, 0u);
    EXPECT_EQ(log.count("Can not find target result packet!\n"), 1);
    // c leaves: its entry fails once more and goes; then b alone answers.
    ASSERT_EQ(UTILS_CascadeDelete(c), 0);
    fromB = UTILS_CASCADE_MATCH{};
    EXPECT_EQ(UTILS_CascadeMatchTarget(a, &q), -1);
    EXPECT_EQ(fromB.matchedId, 31u);
    EXPECT_EQ(log.count("The node [chn: 5][sence:3] is not exist!\n"), 1);
    EXPECT_EQ(UTILS_CascadeMatchTarget(a, &q), 0);
    EXPECT_EQ(log.count("The node [chn: 5][sence:3] is not exist!\n"), 1);
    ASSERT_EQ(UTILS_CascadeDelete(a), 0);
    ASSERT_EQ(UTILS_CascadeDelete(b), 0);
}

// A second node of the same name is accepted and found first; the self check of a bind compares
// the whole node information, state included.
int answer7(void*, void*) {
    return 7;
}
int answer8(void*, void*) {
    return 8;
}

TEST(Utils_Cascade, theNewestNodeOfANameAnswers) {
    UTILS_CASCADE_PARAM older{{6, 4}, nullptr, nullptr, answer7, nullptr};
    UTILS_CASCADE_PARAM newer{{6, 4}, nullptr, nullptr, answer8, nullptr};
    UTILS_CASCADE_NODE *o = nullptr, *n = nullptr;
    ASSERT_EQ(UTILS_CascadeCreate(&older, &o), 0);
    ASSERT_EQ(UTILS_CascadeCreate(&newer, &n), 0);
    UTILS_NODE_NAME name{6, 4};
    Packet pk{};
    EXPECT_EQ(UTILS_CascadeTransmit(o, &name, &pk), 8);
    UTILS_CASCADE_NODE* found = nullptr;
    ASSERT_EQ(UTILS_NodeFind(&name, &found), 0);
    EXPECT_EQ(found, n);
    ASSERT_EQ(UTILS_CascadeDelete(n), 0);
    EXPECT_EQ(UTILS_CascadeTransmit(o, &name, &pk), 7);

    UTILS_NODE_INFO sameState{6, 4, 0}, otherState{6, 4, 1};
    EXPECT_EQ(UTILS_CascadeBind(o, &sameState), -1);
    EXPECT_EQ(UTILS_CascadeUnBind(o, &sameState), -1);
    EXPECT_EQ(UTILS_CascadeBind(o, &otherState), 0);
    EXPECT_EQ(UTILS_CascadeUnBind(o, &otherState), 0);
    ASSERT_EQ(UTILS_CascadeDelete(o), 0);
}

// The number closes the id text; 99999 and more are written as 0, and the running ids count on.
TEST(Utils_Cascade, objectIdsEndInTheirNumber) {
    const struct {
        uint32_t number;
        const char* tail;
    } cases[] = {{0, "00000"}, {99998, "99998"}, {99999, "00000"}, {123456, "00000"}};
    for (const auto& c : cases) {
        char id[32];
        std::memset(id, 'x', sizeof id);
        ASSERT_EQ(UTILS_makeObjUuid(nullptr, c.number, id), 0);
        EXPECT_EQ(std::strlen(id), 21u) << c.number;
        EXPECT_EQ(std::string(id).substr(0, 2), "02");
        EXPECT_EQ(std::string(id).substr(16), c.tail) << c.number;
    }
    char first[22], second[22];
    ASSERT_EQ(UTILS_makeSeqUuid(first), 0);
    ASSERT_EQ(UTILS_makeSeqUuid(second), 0);
    const int n1 = std::atoi(first + 16), n2 = std::atoi(second + 16);
    EXPECT_EQ(n2, (n1 + 1) % 32768);
    EXPECT_LT(n1, 32768);
}

// Nodes of one channel: several scenes bind side by side, a receiver without a callback takes a
// packet as delivered, stored results are checked, and only nodes with a state count as active.
TEST(Utils_Cascade, scenesOfOneChannelBindAndCount) {
    g_recv = 0;
    UTILS_CASCADE_PARAM ps{{8, 1}, nullptr, nullptr, nullptr, nullptr};
    UTILS_CASCADE_PARAM p2{{8, 2}, nullptr, nullptr, onRecv, nullptr};
    UTILS_CASCADE_PARAM p3{{8, 3}, nullptr, nullptr, onRecv, nullptr};
    UTILS_CASCADE_PARAM p9{{9, 2}, nullptr, nullptr, onRecv, nullptr};
    UTILS_CASCADE_NODE *s = nullptr, *n2 = nullptr, *n3 = nullptr, *n9 = nullptr;
    ASSERT_EQ(UTILS_CascadeCreate(&ps, &s), 0);
    ASSERT_EQ(UTILS_CascadeCreate(&p2, &n2), 0);
    ASSERT_EQ(UTILS_CascadeCreate(&p3, &n3), 0);
    ASSERT_EQ(UTILS_CascadeCreate(&p9, &n9), 0);
    Packet pk{};
    UTILS_NODE_NAME toS{8, 1};
    EXPECT_EQ(UTILS_CascadeTransmit(n2, &toS, &pk), 0);  // no receive callback: delivered
    for (UTILS_NODE_INFO t :
         {UTILS_NODE_INFO{8, 2, 0}, UTILS_NODE_INFO{8, 3, 0}, UTILS_NODE_INFO{9, 2, 0}})
        ASSERT_EQ(UTILS_CascadeBind(s, &t), 0);
    EXPECT_EQ(UTILS_CascadeTransmit(s, nullptr, &pk), 5);
    EXPECT_EQ(g_recv.load(), 3);  // every scene bound, each once
    UTILS_NODE_INFO gone{8, 3, 0};
    EXPECT_EQ(UTILS_CascadeUnBind(s, &gone), 0);
    EXPECT_EQ(UTILS_CascadeUnBind(s, &gone), -1);
    EXPECT_EQ(UTILS_CascadeTransmit(s, nullptr, &pk), 5);
    EXPECT_EQ(g_recv.load(), 5);

    EXPECT_EQ(UTILS_CascadeResultAdd(s, 1, nullptr), -1);  // no packet: nothing to store
    EXPECT_EQ(UTILS_CascadeResultCheck(s), -1);            // nothing stored
    ASSERT_EQ(UTILS_CascadeResultAdd(s, 1, &pk), 0);
    EXPECT_EQ(UTILS_CascadeResultCheck(s), 0);

    uint32_t count = 99;
    ASSERT_EQ(UTILS_NodeCountActive(8, &count), 0);
    EXPECT_EQ(count, 0u);  // every node starts with state 0
    UTILS_NODE_INFO on{8, 2, 3};
    ASSERT_EQ(UTILS_NodeInfoUpdate(&on), 0);
    ASSERT_EQ(UTILS_NodeCountActive(8, &count), 0);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(UTILS_NodeCountActive(9, &count), 0);
    EXPECT_EQ(count, 0u);  // another channel's nodes do not count
    UTILS_NODE_INFO unknown{8, 7, 1};
    EXPECT_EQ(UTILS_NodeInfoUpdate(&unknown), -1);
    EXPECT_EQ(UTILS_NodeInfoUpdate(nullptr), -1);
    ASSERT_EQ(UTILS_NodeCountActive(8, &count), 0);
    EXPECT_EQ(count, 1u);
    for (UTILS_CASCADE_NODE* n : {s, n2, n3, n9}) ASSERT_EQ(UTILS_CascadeDelete(n), 0);
}

TEST(LLog_Files, linesReachTheDayFileAndOldFilesGo) {
    kv::test::ScopedCameraRoot root;
    std::string dir = kv::cameraPath("/mnt/appdata/pdsLog");
    std::filesystem::create_directories(dir);
    for (int d = 1; d <= 15; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "/2020-01-%02d.log", d);
        std::ofstream(dir + name) << "old";
        OSA_msleep(12);  // distinct change times (file times are as coarse as a clock tick)
    }
    std::ofstream(dir + "/notes.txt") << "keep";
    LLOG_PARAM p{};
    std::strcpy(p.dir, "/mnt/appdata/pdsLog");
    p.maxFileCnt = 14;
    LLOG *a = nullptr, *b = nullptr;
    ASSERT_EQ(LLog_create(&p, &a), 0);
    ASSERT_EQ(LLog_create(&p, &b), 0);
    EXPECT_EQ(a, b);  // one writer per directory
    ASSERT_EQ(LLog_write(a, "hello %d\n", 7), 0);
    ASSERT_EQ(LLog_enable(a, 0), 0);
    ASSERT_EQ(LLog_write(a, "dropped\n"), 0);
    ASSERT_EQ(LLog_enable(a, 1), 0);
    EXPECT_GT(LLog_pending(a), 0u);
    ASSERT_EQ(LLog_flush(a), 0);
    for (int i = 0; i < 2000 && LLog_pending(a) > 0; ++i) OSA_msleep(1);
    EXPECT_EQ(LLog_pending(a), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/2020-01-01.log"));  // the oldest went
    EXPECT_TRUE(std::filesystem::exists(dir + "/2020-01-02.log"));   // only the oldest
    EXPECT_TRUE(std::filesystem::exists(dir + "/2020-01-15.log"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/notes.txt"));  // not a log file: kept
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char today[32];
    std::snprintf(today, sizeof today, "/%04d-%02d-%02d.log", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday);
    std::ifstream in(dir + today);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("hello 7\n"), std::string::npos);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_EQ(text[2], ':');
    // A later save appends to the day's file.
    ASSERT_EQ(LLog_write(a, "again %d\n", 8), 0);
    ASSERT_EQ(LLog_flush(a), 0);
    for (int i = 0; i < 2000 && LLog_pending(a) > 0; ++i) OSA_msleep(1);
    EXPECT_EQ(LLog_pending(a), 0u);
    std::ifstream again(dir + today);
    text.assign(std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("hello 7\n"), std::string::npos);
    EXPECT_NE(text.find("again 8\n"), std::string::npos);
    EXPECT_EQ(LLog_destroy(a), 0);
    EXPECT_EQ(LLog_destroy(b), 0);
    EXPECT_EQ(LLog_write(nullptr, "x"), -1);
    EXPECT_EQ(LLog_flush(nullptr), -1);
    EXPECT_EQ(LLog_enable(nullptr, 1), -1);
    EXPECT_EQ(LLog_destroy(nullptr), -1);
    EXPECT_EQ(PDS_logSave(nullptr), -1);
}

// Text that runs past the end of the 1 MiB ring continues at its start, and the save writes both
// parts in order: two batches of 600 kB, each saved, reach the file byte for byte.
TEST(LLog_Files, aBatchAcrossTheRingsEndReachesTheFileWhole) {
    kv::test::ScopedCameraRoot root;
    std::filesystem::create_directories(kv::cameraPath("/mnt/appdata/ringLog"));
    LLOG_PARAM p{};
    std::strcpy(p.dir, "/mnt/appdata/ringLog");
    p.maxFileCnt = 4;
    LLOG* l = nullptr;
    ASSERT_EQ(LLog_create(&p, &l), 0);
    std::string expected;
    int line = 0;
    for (int batch = 0; batch < 2; ++batch) {
        for (int i = 0; i < 600; ++i, ++line) {
            ASSERT_EQ(LLog_write(l, "%06d %0990d\n", line, line), 0);
        }
        ASSERT_EQ(LLog_flush(l), 0);
        for (int i = 0; i < 5000 && LLog_pending(l) > 0; ++i) OSA_msleep(1);
        ASSERT_EQ(LLog_pending(l), 0u) << batch;
    }
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char today[32];
    std::snprintf(today, sizeof today, "/%04d-%02d-%02d.log", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday);
    std::ifstream in(kv::cameraPath("/mnt/appdata/ringLog") + today);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text.size(), 1200u * (9 + 6 + 1 + 990 + 1));
    for (int k = 0; k < 1200; ++k) {
        char want[32];
        std::snprintf(want, sizeof want, "%06d ", k);
        ASSERT_EQ(text.compare(static_cast<size_t>(k) * 1007 + 9, 7, want), 0) << k;
        ASSERT_EQ(text[static_cast<size_t>(k) * 1007 + 1006], '\n') << k;
    }
    EXPECT_EQ(LLog_destroy(l), 0);
}

// A log whose directory cannot be made reports no free space, and a missing log none either.
TEST(LLog_Files, cleanupWithoutADirectoryItCanMake) {
    kv::test::ScopedCameraRoot root;
    std::filesystem::create_directories(kv::cameraPath("/mnt/appdata"));
    std::ofstream(kv::cameraPath("/mnt/appdata/plain")) << "a file, not a directory";
    LLOG_PARAM p{};
    std::strcpy(p.dir, "/mnt/appdata/plain/logs");
    p.maxFileCnt = 4;
    LLOG* l = nullptr;
    ASSERT_EQ(LLog_create(&p, &l), 0);
    EXPECT_EQ(LLog_cleanup(l, 1), 0u);
    EXPECT_FALSE(std::filesystem::exists(kv::cameraPath("/mnt/appdata/plain/logs")));
    EXPECT_EQ(LLog_cleanup(nullptr, 1), 0u);
    EXPECT_EQ(LLog_destroy(l), 0);
}

// UTF-8 sequences of one to three bytes at the edges of each length, overlong and broken ones.
TEST(Unicode_Text, utf8UnitsAtTheEdgesOfEachLength) {
    const struct {
        const char* text;
        int used;  // -1: refused
        uint16_t unit;
    } cases[] = {
        {"\x7F", 1, 0x7F},           {"\xC2\x80", 2, 0x80},
        {"\xDF\xBF", 2, 0x7FF},      {"\xE0\xA0\x80", 3, 0x800},
        {"\xEF\xBF\xBF", 3, 0xFFFF}, {"\xC1\xBF", -1, 0},
        {"\xE0\x9F\xBF", -1, 0},     {"\xE4\xB8", -1, 0},
        {"\xC3\x28", -1, 0},         {"\x80", -1, 0},
        {"\xF0\x90\x80\x80", -1, 0},
    };
    for (const auto& c : cases) {
        uint16_t u = 0;
        const auto* s = reinterpret_cast<const uint8_t*>(c.text);
        EXPECT_EQ(Unicode_utf8CharToUcs2(&u, s, std::strlen(c.text)), c.used) << c.text;
        if (c.used > 0) {
            EXPECT_EQ(u, c.unit) << c.text;
        }
    }
    // A whole text: an invalid byte is skipped, the rest decoded.
    uint16_t units[8] = {};
    const char text[] = "a\x80\xE0\xA0\x80z";
    ASSERT_EQ(Unicode_utf8ToUcs2(units, text, sizeof text - 1), 3);
    EXPECT_EQ(units[0], 'a');
    EXPECT_EQ(units[1], 0x800);
    EXPECT_EQ(units[2], 'z');
    // To GBK: units converted while the output keeps room for its terminator; an unmapped unit
    // fails the whole text.
    const uint16_t zhongA[] = {0x4E2D, 0x41, 0}, bad[] = {0x41, 0xFFFF, 0};
    uint8_t g[4];
    ASSERT_EQ(Unicode_ucs2ToGbk(zhongA, 8, g, sizeof g), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g)),
              "\xD6\xD0"
              "A");
    EXPECT_EQ(Unicode_ucs2ToGbk(zhongA, 8, g, 3), 1);
    EXPECT_EQ(Unicode_ucs2ToGbk(bad, 8, g, sizeof g), -1);
}

TEST(Unicode_Text, conversions) {
    uint32_t euro = 0x20AC;
    uint8_t out[8] = {};
    EXPECT_EQ(UCS4ToUtf8(&euro, 4, out, sizeof out), 3);
    EXPECT_EQ(out[0], 0xE2);
    EXPECT_EQ(out[1], 0x82);
    EXPECT_EQ(out[2], 0xAC);
    LogRecorder log;
    EXPECT_EQ(UCS4ToUtf8(&euro, 4, out, 2), 0);
    EXPECT_EQ(log.count("UCS4ToUtf8 utf8Size error\n"), 1);
    EXPECT_EQ(UCS4ToUtf8(&euro, 3, out, 8), 0);

    uint16_t units[8] = {1, 1};
    EXPECT_EQ(Unicode_gbkToUcs2("", units, 8), 0);
    EXPECT_EQ(units[0], 0);
    const char gbkZhong[] = "\xD6\xD0";  // U+4E2D in GBK
    ASSERT_EQ(Unicode_gbkToUcs2(gbkZhong, units, 8), 1);
    EXPECT_EQ(units[0], 0x4E2D);
    uint8_t g[4];
    EXPECT_EQ(Unicode_ucs2ToGbkChar(0x4E2D, g, sizeof g), 2);
    EXPECT_EQ(g[0], 0xD6);
    EXPECT_EQ(Unicode_ucs2ToGbkChar(0x41, g, sizeof g), 1);
    // CP936's one non-ASCII single byte: 0x80 is the euro sign, both ways.
    ASSERT_EQ(Unicode_gbkToUcs2("\x80", units, 8), 1);
    EXPECT_EQ(units[0], 0x20AC);
    EXPECT_EQ(Unicode_ucs2ToGbkChar(0x20AC, g, sizeof g), 1);
    EXPECT_EQ(g[0], 0x80);
    uint8_t utf[16];
    EXPECT_EQ(Unicode_gbkToUtf8(gbkZhong, utf, sizeof utf), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(utf)), "\xE4\xB8\xAD");

    char c[8];
    const uint8_t b80[] = {0x80}, b81[] = {0x81};
    EXPECT_EQ(Unicode_cp1252ToUtf8(c, sizeof c, b80, 1), 0);
    EXPECT_STREQ(c, "\xE2\x82\xAC");
    EXPECT_EQ(Unicode_cp1252ToUtf8(c, sizeof c, b81, 1), 0);
    EXPECT_STREQ(c, "");
    EXPECT_EQ(Unicode_cp1252ToUtf8(c, 2, b80, 1), 4);  // the needed size, nothing copied
    // The lead byte's length at each edge of each class.
    const struct {
        uint8_t lead;
        int len;
    } leads[] = {{0x7F, 0}, {0x80, -1}, {0xBF, -1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
                 {0xF0, 4}, {0xF7, 4},  {0xF8, 5},  {0xFB, 5}, {0xFC, 6}, {0xFE, 6}};
    for (const auto& l : leads) EXPECT_EQ(Unicode_utf8SeqLen(l.lead), l.len) << int(l.lead);
    // A code point's encoded length at each edge, up to the six-byte forms.
    const struct {
        uint32_t cp;
        int len;
    } points[] = {{0x7F, 1},    {0x80, 2},     {0x7FF, 2},    {0x800, 3},     {0xFFFF, 3},
                  {0x10000, 4}, {0x1FFFFF, 4}, {0x200000, 5}, {0x3FFFFFF, 5}, {0x4000000, 6}};
    for (const auto& pt : points) {
        uint8_t enc[8] = {};
        EXPECT_EQ(UCS4ToUtf8(&pt.cp, 4, enc, sizeof enc), pt.len) << pt.cp;
        EXPECT_EQ(Unicode_utf8SeqLen(enc[0]), pt.len == 1 ? 0 : pt.len) << pt.cp;
    }
    uint8_t back[4];
    EXPECT_EQ(Unicode_utf8ToCp1252(reinterpret_cast<const uint8_t*>("\xE2\x82\xAC"
                                                                    "A"),
                                   4, back),
              2);
    EXPECT_EQ(back[0], 0x80);
    int len = 0;
    EXPECT_EQ(Unicode_utf8FirstChar("\xE4\xB8\xADx", &len), 0x4E2Du);
    EXPECT_EQ(len, 3);
    uint16_t u;
    EXPECT_EQ(Unicode_utf8CharToUcs2(&u, reinterpret_cast<const uint8_t*>("\xC0\x80"), 2),
              -1);  // overlong
}

// Past the first character and at the edges of the input: a two-byte GBK character consumes both
// bytes, missing or empty texts give nothing, and Windows-1252 output is searched among all 256
// bytes of the code page, 0xFF too (its "ÿ" is a character like any other).
TEST(Unicode_Text, laterCharactersAndMissingTexts) {
    uint16_t units[8] = {};
    ASSERT_EQ(Unicode_gbkToUcs2("\xD6\xD0"
                                "A"
                                "\xD6\xD0",
                                units, 8),
              3);
    EXPECT_EQ(units[0], 0x4E2D);
    EXPECT_EQ(units[1], 'A');
    EXPECT_EQ(units[2], 0x4E2D);
    EXPECT_EQ(units[3], 0);
    uint16_t u = 0;
    const auto* zhong = reinterpret_cast<const uint8_t*>("\xD6\xD0");
    EXPECT_EQ(Unicode_gbkCharToUcs2(zhong, 2, &u), 2);
    EXPECT_EQ(u, 0x4E2D);

    const auto* a = reinterpret_cast<const uint8_t*>("a");
    EXPECT_EQ(Unicode_utf8CharToUcs2(&u, a, 0), -1);
    EXPECT_EQ(Unicode_utf8CharToUcs2(&u, nullptr, 1), -1);
    EXPECT_EQ(Unicode_utf8CharToUcs2(nullptr, a, 1), -1);
    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        int len = 5;
        EXPECT_EQ(Unicode_utf8FirstChar(text, &len), 0u);
        EXPECT_EQ(len, 0);
    }

    uint8_t out[4] = {};
    ASSERT_EQ(Unicode_utf8ToCp1252(reinterpret_cast<const uint8_t*>("\xC3\xBE\xC3\xBF"
                                                                    "B"),
                                   5, out),
              3);
    EXPECT_EQ(out[0], 0xFE);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 'B');
}

// What each helper leaves where the text ends or breaks off: terminators written over what the
// caller's buffer held, a lone byte where a pair was expected, and the inputs refused as a whole.
TEST(Unicode_Text, endsAndBreaksOfTheText) {
    // A length that is no whole number of code points is refused, even with whole ones before.
    const uint32_t a5[2] = {0x41, 0x42};
    uint8_t out[16];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(UCS4ToUtf8(a5, 5, out, sizeof out), 0);
    EXPECT_EQ(out[0], 'x');

    // Units up to 255 without a two-byte GBK character are one byte of their own.
    uint8_t g[4] = {};
    for (uint16_t unit : {uint16_t{0xA5}, uint16_t{0xFF}}) {
        EXPECT_EQ(Unicode_ucs2ToGbkChar(unit, g, sizeof g), 1) << unit;
        EXPECT_EQ(g[0], unit);
    }

    // A lead byte followed by the string's end is a single byte, not a pair.
    uint16_t u = 0;
    const uint8_t leadThenZero[] = {0xD6, 0x00};
    EXPECT_EQ(Unicode_gbkCharToUcs2(leadThenZero, 2, &u), 1);
    EXPECT_EQ(u, 0xD6);

    // The zero unit after the last one is written over what the output held.
    uint16_t units[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    ASSERT_EQ(Unicode_gbkToUcs2("A", units, 4), 1);
    EXPECT_EQ(units[0], 'A');
    EXPECT_EQ(units[1], 0);
    // The UTF-8 text ends in a zero byte: the output is cleared before the conversion.
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(Unicode_gbkToUtf8("\xD6\xD0", out, sizeof out), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "\xE4\xB8\xAD");

    char c[8] = {};
    EXPECT_EQ(Unicode_cp1252ToUtf8(c, sizeof c, nullptr, 3), -1);
    // The length ends the input: the byte after it is not read.
    const uint8_t ab[] = {'A', 'B'};
    EXPECT_EQ(Unicode_cp1252ToUtf8(c, sizeof c, ab, 1), 0);
    EXPECT_STREQ(c, "A");

    // To Windows-1252: a character the code page lacks is dropped (U+0452 is no "R"), and an
    // invalid sequence ends the text.
    uint8_t back[8] = {};
    ASSERT_EQ(Unicode_utf8ToCp1252(reinterpret_cast<const uint8_t*>("A\xD1\x92"
                                                                    "B"),
                                   4, back),
              2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 2), "AB");
    EXPECT_EQ(Unicode_utf8ToCp1252(reinterpret_cast<const uint8_t*>("A\x80"
                                                                    "B"),
                                   3, back),
              1);
}

// Units read one at a time from a zero-ended array; 0xDEAD reads as a failure.
int readUnit(const void* src, size_t pos, int n, uint16_t* unit) {
    const uint16_t v = static_cast<const uint16_t*>(src)[pos];
    if (n != 1 || v == 0xDEAD) return -1;
    *unit = v;
    return 0;
}

// The helpers the other workflows call: code points the encoding cannot hold are skipped, output
// that would not fit ends the text there, unmapped characters are refused, and the unit reader
// gives back what it consumed and produced.
TEST(Unicode_Text, otherHelpersStopOrSkipWhereTheTextCannotGo) {
    const uint32_t high[] = {0x41, 0x80000000u, 0x42};
    uint8_t out[16] = {};
    ASSERT_EQ(UCS4ToUtf8(high, sizeof high, out, sizeof out), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "AB");
    const uint32_t tight[] = {0x41, 0x20AC, 0x42};
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(UCS4ToUtf8(tight, sizeof tight, out, 3), 1);  // stops at the euro, B not written
    EXPECT_EQ(out[1], 0);

    uint8_t g[8];
    ASSERT_EQ(Unicode_utf8ToGbk("\xE4\xB8\xAD"
                                "A",
                                g, 16, sizeof g),
              2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g)),
              "\xD6\xD0"
              "A");
    EXPECT_EQ(Unicode_utf8ToGbk("\xE4\xB8\xAD"
                                "A",
                                g, 3, sizeof g),
              1);  // the length limit ends the text
    EXPECT_EQ(Unicode_utf8ToGbk("", g, 16, sizeof g), 0);
    EXPECT_EQ(Unicode_ucs2ToGbkChar(0xFFFF, g, sizeof g), -1);
    EXPECT_EQ(Unicode_ucs2ToGbkChar(0x4E2D, g, 1), -1);
    uint16_t u = 0;
    const auto* unmapped = reinterpret_cast<const uint8_t*>("\x81\x7F");
    EXPECT_EQ(Unicode_gbkCharToUcs2(unmapped, 2, &u), -1);
    uint16_t units[4] = {};
    ASSERT_EQ(Unicode_gbkToUcs2("\x81\x7F"
                                "A",
                                units, 4),
              1);  // the unmapped pair goes whole: its second byte is no character of its own
    EXPECT_EQ(units[0], 'A');
    EXPECT_EQ(Unicode_gbkToUcs2(nullptr, units, 4), 0);  // no string, nothing read
    char c[8];
    std::memset(c, 'x', sizeof c);
    const uint8_t undefinedInside[] = {'A', 0x81, 'B'};
    EXPECT_EQ(Unicode_cp1252ToUtf8(c, sizeof c, undefinedInside, sizeof undefinedInside), 0);
    EXPECT_EQ(std::string(c, 3), std::string("A\0x", 3));  // it ends at the undefined byte
    EXPECT_EQ(Unicode_gbkToUtf8("", out, sizeof out), 0);

    EXPECT_EQ(Unicode_ucs2CharToUtf8(out, 0x4E2D, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "\xE4\xB8\xAD");
    EXPECT_EQ(Unicode_ucs2CharToUtf8(out, 0x4E2D, 2), -1);
    const uint16_t text[] = {0x41, 0x4E2D, 0x42, 0};
    std::memset(out, 0, sizeof out);
    ASSERT_EQ(Unicode_ucs2ToUtf8(out, text, sizeof out), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)),
              "A\xE4\xB8\xAD"
              "B");
    EXPECT_EQ(Unicode_ucs2ToUtf8(out, text, 3), 1);

    const struct {
        std::vector<uint16_t> units;
        size_t outSize;
        int count;
        int rc, consumed;
        size_t produced;
        std::string bytes;
    } reads[] = {
        {{0x41, 0x4E2D, 0x42},
         8,
         3,
         0,
         3,
         5,
         "A\xE4\xB8\xAD"
         "B"},
        {{0x41, 0xDEAD, 0x42}, 8, 3, 0, 3, 2, "AB"},  // an unreadable unit is skipped
        {{0x41, 0x4E2D, 0x42}, 3, 3, 0, 1, 1, "A"},   // the character that does not fit ends it
        {{0x41}, 8, 0, -1, 0, 8, ""},
        {{0x41, 0x42, 0x43}, 2, 3, -1, 3, 2, ""},  // more units than bytes of output
        {{0x41, 0x42}, 2, 2, 0, 2, 2, "AB"},       // the last character fills the output exactly
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.bytes + "/" + std::to_string(r.outSize));
        uint8_t buf[16] = {};
        size_t size = r.outSize;
        int count = r.count;
        ASSERT_EQ(Unicode_readUcs2ToUtf8(buf, &size, r.units.data(), &count, readUnit), r.rc);
        EXPECT_EQ(count, r.consumed);
        EXPECT_EQ(size, r.produced);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), r.bytes);
    }
    size_t size = 8;
    int count = 1;
    EXPECT_EQ(Unicode_readUcs2ToUtf8(out, &size, text, &count, nullptr), -1);
}

}  // namespace
}  // namespace dsptest
