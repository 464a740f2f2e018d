// Meta-buffer objects, their module, the algorithm-type names and the statistics; the link manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <vector>

#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/links/test/links_test_util.h"
#include "plugins/ivs/links/zvivs_sdk_container.h"
#include "plugins/ivs/links/zvivs_sdk_hostlink.h"
#include "plugins/ivs/links/zvivs_sdk_link.h"
#include "plugins/ivs/links/zvivs_sdk_metabuf.h"

namespace {

class MetaBuf : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufInit());
        ASSERT_EQ(0, ZVIVS_SDK_Utils_MetabufDebug_Init());
        m_bufs.resize(64);
        for (auto& b : m_bufs) memset(&b, 0, sizeof(b));
    }
    void TearDown() override {
        EXPECT_EQ(0, ZVIVS_SDK_Utils_MetabufDebugDeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDeInit());
        EXPECT_EQ(0, ZVIVS_SDK_DeInit());
    }
    zvivs_sdk_metabuf_obj_t* make(const char* name, uint32_t queues, uint32_t depth) {
        zvivs_sdk_metabuf_create_prm_t p;
        memset(&p, 0, sizeof(p));
        p.emptyQueNum = queues;
        p.queDepth = depth;
        snprintf(p.name, sizeof(p.name), "%s", name);
        zvivs_sdk_metabuf_obj_t* o = nullptr;
        EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufCreate(&o, &p));
        return o;
    }
    std::vector<zvivs_sdk_metabuf_t> m_bufs;
};

}  // namespace

TEST_F(MetaBuf, Queues_listsMoveAtMost16AndBuffersGoHomeToTheirEmptyQueue) {
    kvpos::LogCapture log;
    zvivs_sdk_metabuf_obj_t* o = make("mb", 2, 32);
    for (uint32_t i = 0; i < 20; ++i) {
        m_bufs[i].emptyQIdx = 0;
        ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufPutEmptyBuf(o, &m_bufs[i]));
    }
    m_bufs[20].emptyQIdx = 1;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufPutEmptyBuf(o, &m_bufs[20]));
    EXPECT_EQ(20u, ZVIVS_SDK_Utils_MetaBufGetQueCount(o, 1));
    EXPECT_EQ(32u, ZVIVS_SDK_Utils_MetaBufGetEmptyQueMaxLen(o));

    zvivs_sdk_metabuf_list_t list;
    memset(&list, 0, sizeof(list));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufGetEmpty(o, &list, 0, 0));
    EXPECT_EQ(0u, list.count) << "count 0 asks for nothing";
    list.count = 20;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufGetEmpty(o, &list, 0, 0));
    EXPECT_EQ(16u, list.count);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufPutFull(o, &list));
    zvivs_sdk_metabuf_list_t full;
    memset(&full, 0, sizeof(full));
    full.count = 16;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufGetFull(o, &full, 0));
    EXPECT_EQ(16u, full.count);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(list.bufs[i], full.bufs[i]) << "full queue keeps list order";
    full.count = 16;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufGetFull(o, &full, 0));
    EXPECT_EQ(0u, full.count) << "empty full queue, timeout 0";
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufPutEmpty(o, &list));

    zvivs_sdk_metabuf_t* one = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufGetEmptyBuf(o, &one, 1, 0));
    EXPECT_EQ(&m_bufs[20], one);
    zvivs_sdk_metabuf_list_t carry;
    memset(&carry, 0, sizeof(carry));
    carry.bufs[0] = one;
    carry.count = 1;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufPutFull(o, &carry));
    carry.count = 1;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufGetFull(o, &carry, 0));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufPutEmpty(o, &carry));
    one = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufGetEmptyBuf(o, &one, 1, 0)) << "back in empty queue 1";
    EXPECT_EQ(&m_bufs[20], one);
    EXPECT_NE(0, ZVIVS_SDK_Utils_MetaBufGetEmptyBuf(o, &one, 1, 0));
    EXPECT_EQ(nullptr, one);

    // A list get names the queue in every buffer it takes, whatever index the buffer carried;
    // a list mixing both queues' buffers sends each to its own.
    m_bufs[20].emptyQIdx = 1;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufPutEmptyBuf(o, &m_bufs[20]));
    m_bufs[20].emptyQIdx = 0;
    zvivs_sdk_metabuf_list_t fromOne;
    memset(&fromOne, 0, sizeof(fromOne));
    fromOne.count = 4;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufGetEmpty(o, &fromOne, 1, 0));
    ASSERT_EQ(1u, fromOne.count);
    EXPECT_EQ(1u, m_bufs[20].emptyQIdx);
    for (uint32_t i = 0; i < 20; ++i) m_bufs[i].emptyQIdx = 1;
    zvivs_sdk_metabuf_list_t fromZero;
    memset(&fromZero, 0, sizeof(fromZero));
    fromZero.count = 2;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufGetEmpty(o, &fromZero, 0, 0));
    ASSERT_EQ(2u, fromZero.count);
    EXPECT_EQ(0u, fromZero.bufs[0]->emptyQIdx) << "empty queue 0 is named as well";
    EXPECT_EQ(0u, fromZero.bufs[1]->emptyQIdx);
    zvivs_sdk_metabuf_list_t mixed;
    memset(&mixed, 0, sizeof(mixed));
    mixed.bufs[0] = fromZero.bufs[0];
    mixed.bufs[1] = fromOne.bufs[0];
    mixed.bufs[2] = fromZero.bufs[1];
    mixed.count = 3;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufPutEmpty(o, &mixed));
    EXPECT_EQ(20u, ZVIVS_SDK_Utils_MetaBufGetQueCount(o, 1));
    // A single get names its queue too, whatever the waiting buffer carried.
    m_bufs[20].emptyQIdx = 0;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufGetEmptyBuf(o, &one, 1, 0));
    ASSERT_EQ(&m_bufs[20], one);
    EXPECT_EQ(1u, one->emptyQIdx);

    ZVIVS_SDK_DebugPrm prm{};
    prm.cmd = 2;
    ZVIVS_SDK_Osa_QueDebug(nullptr, &prm);
    EXPECT_TRUE(log.has("mb_emptyQ 0")) << "empty queues: name, emptyQ and the index in two places";
    EXPECT_TRUE(log.has("mb_fullQ"));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDelete(o));
}

TEST_F(MetaBuf, Module_deInitRefusesLeakedObjectsAndCountsReferences) {
    kvpos::LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufInit());
    EXPECT_TRUE(log.has("Module refCnt:2"));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDeInit());
    zvivs_sdk_metabuf_obj_t* o = make("leaky", 1, 4);
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_MetaBufDeInit());
    EXPECT_TRUE(log.has("res leak,pls check"));
    EXPECT_TRUE(log.has("obj name:leaky"));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDeInit());
    EXPECT_TRUE(log.has("invalid refCnt:0"));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDelete(o));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufInit()) << "the module came back for the fixture";
}

TEST_F(MetaBuf, Names_tableHasItsNumberingAndNamelessTypes) {
    kvpos::LogCapture log;
    struct {
        uint32_t type;
        const char* name;
    } cases[] = {{0, "none"},        {1, "frame"},        {26, ""},           {48, ""},
                 {63, "frame-v2"},   {131, "alg_common"}, {157, "od_fusion"}, {170, "od_fusion"},
                 {182, "od_fusion"}, {188, "unkonw"}};
    for (auto& c : cases)
        EXPECT_STREQ(c.name, ZVIVS_SDK_Utils_MetaBufDebug_GetAlgName(c.type)) << c.type;
    EXPECT_EQ(nullptr, ZVIVS_SDK_Utils_MetaBufDebug_GetAlgName(189));
    EXPECT_EQ(nullptr, ZVIVS_SDK_Utils_MetaBufDebug_GetAlgName(254));
    EXPECT_STREQ("none", ZVIVS_SDK_Utils_MetaBufDebug_GetAlgName(300));
    EXPECT_TRUE(log.has("Invalid algType:300"));
    EXPECT_STREQ("none", ZVIVS_SDK_Utils_MetaBufDebug_GetAlgName(255)) << "the table ends at 254";
    EXPECT_TRUE(log.has("Invalid algType:255"));
}

TEST_F(MetaBuf, Stats_measure256ChannelsAndPrintNamelessTypes) {
    kvpos::LogCapture log;
    zvivs_sdk_metabuf_debug_prm_t p;
    memset(&p, 0, sizeof(p));
    snprintf(p.name, sizeof(p.name), "stat");
    p.frameStat = 1;
    p.algStat = 1;
    p.frameAlgType = 189;
    zvivs_sdk_metabuf_debug_t* s = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Create(&s, &p));
    zvivs_sdk_metabuf_t b;
    memset(&b, 0, sizeof(b));
    b.elemCount = 1;
    b.elems[0].algType = 189;
    b.time[0] = {};
    b.time[0].recv = 100;
    b.time[0].outIn = 130;
    b.time[0].algIn = 110;
    b.time[0].algOut = 120;
    b.time[0].batch = 1;
    zvivs_sdk_alg_time_report_t r{1, 8, 2, 0};
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufAddAlgTime(&b, 0, &r));
    EXPECT_EQ(8u, b.time[0].reportTime);
    for (uintptr_t c = 1; c <= 256; ++c) {
        b.chnHandle = reinterpret_cast<void*>(c);
        EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Process(s, &b)) << c;
    }
    b.chnHandle = reinterpret_cast<void*>(257);
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_MetaBufDebug_ProcessFrame(s, &b));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_MetaBufDebug_ProcessAlg(s, &b));
    ZVIVS_SDK_DebugPrm req{};
    req.cmd = 2;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Debug(nullptr, &req));
    EXPECT_TRUE(log.has("MetaBuf Start"));
    EXPECT_TRUE(log.has("metabuf-frame-0x1"));
    req.cmd = 9;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_MetaBufDebug_Debug(nullptr, &req));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Delete(s));
}

namespace {

// The "|curr" row (current average, max, min) printed under the statistic of that name.
std::string currentRow(const std::string& text, const std::string& name) {
    size_t p = text.find(name + " time cost(ms):");
    if (p == std::string::npos) return "";
    size_t c = text.find("|curr", p);
    return c == std::string::npos ? "" : text.substr(c, text.find('\n', c) - c);
}

}  // namespace

// Each row measures one buffer on a channel of its own: the algorithm sample is
// (Alg_Out - Alg_In) / batch when both stamps are set, the report sample time / count A, else
// time / count B; the frame sample is the frame type's "Out_In" less entry 0's "recv".
TEST_F(MetaBuf, Stats_samplesFollowTheStampsAndTheReportCounts) {
    struct Row {
        uint32_t type;
        uint32_t algIn, algOut, batch, reportTime, countA, countB;
        const char* alg;     // expected current row of the algorithm statistic
        const char* report;  // of the report statistic
    } rows[] = {
        {10, 100, 120, 2, 27, 3, 0, "[ 10.00]  [    10]", "[  9.00]  [     9]"},
        {11, 0, 50, 1, 40, 0, 4, "[  0.00]  [     0]", "[ 10.00]  [    10]"},
        {12, 60, 0, 1, 0, 5, 5, "[  0.00]  [     0]", "[  0.00]  [     0]"},
    };
    zvivs_sdk_metabuf_debug_prm_t p;
    memset(&p, 0, sizeof(p));
    snprintf(p.name, sizeof(p.name), "st");
    p.frameStat = 1;
    p.algStat = 1;
    p.frameAlgType = 10;
    zvivs_sdk_metabuf_debug_t* s = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Create(&s, &p));
    uintptr_t chn = 0x10;
    for (const Row& r : rows) {
        zvivs_sdk_metabuf_t b;
        memset(&b, 0, sizeof(b));
        b.chnHandle = reinterpret_cast<void*>(chn++);
        b.elemCount = 1;
        b.elems[0].algType = r.type;
        b.time[0].recv = 1000;
        b.time[0].outIn = 1040;
        b.time[0].algIn = r.algIn;
        b.time[0].algOut = r.algOut;
        b.time[0].batch = r.batch;
        zvivs_sdk_alg_time_report_t rep{1, r.reportTime, r.countA, r.countB};
        ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufAddAlgTime(&b, 0, &rep));
        // Past the element count nothing is measured.
        b.elems[1].algType = 15;
        b.time[1] = b.time[0];
        EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Process(s, &b));
    }
    kvpos::LogCapture log;
    ZVIVS_SDK_DebugPrm req{};
    req.cmd = 2;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Print(s, &req));
    std::string text = log.text();
    chn = 0x10;
    for (const Row& r : rows) {
        char name[64];
        const char* t = ZVIVS_SDK_Utils_MetaBufDebug_GetAlgName(r.type);
        snprintf(name, sizeof(name), "st-%p-%s", reinterpret_cast<void*>(chn), t);
        EXPECT_NE(std::string::npos, currentRow(text, name).find(r.alg)) << name;
        snprintf(name, sizeof(name), "st-%p-reg_%s", reinterpret_cast<void*>(chn), t);
        EXPECT_NE(std::string::npos, currentRow(text, name).find(r.report)) << name;
        snprintf(name, sizeof(name), "metabuf-frame-%p", reinterpret_cast<void*>(chn));
        std::string frameRow = currentRow(text, name);
        EXPECT_NE(std::string::npos,
                  frameRow.find(r.type == 10 ? "[ 40.00]  [    40]" : "[  0.00]  [     0]"))
            << name << ": only buffers with an element of the frame type end a frame";
        ++chn;
    }
    EXPECT_EQ(std::string::npos, text.find("-od time cost")) << "type 15 lies past the count";
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Delete(s));
}

namespace {

// The head line of the statistic of that name: its cycle, frame count and frames per cycle.
std::string headRow(const std::string& text, const std::string& name) {
    size_t p = text.find(name + " time cost(ms):");
    if (p == std::string::npos) return "";
    size_t c = text.find("current cycle:", p);
    return c == std::string::npos ? "" : text.substr(c, text.find('\n', c) - c);
}

zvivs_sdk_metabuf_debug_t* makeStats(const char* name, uint32_t frameStat, uint32_t algStat,
                                     int32_t interval) {
    zvivs_sdk_metabuf_debug_prm_t p;
    memset(&p, 0, sizeof(p));
    snprintf(p.name, sizeof(p.name), "%s", name);
    p.frameStat = frameStat;
    p.algStat = algStat;
    p.interval = interval;
    p.frameAlgType = 10;
    zvivs_sdk_metabuf_debug_t* s = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Create(&s, &p));
    return s;
}

}  // namespace

// The frame sample ends at the "Out_In" of the frame type's own element and needs both stamps;
// only switch value 1 turns a half on; empty elements are not measured; a statistic keeps five
// cycles of the object's interval (100 when below 1).
TEST_F(MetaBuf, Stats_frameStampsSwitchesAndCycles) {
    zvivs_sdk_metabuf_debug_t* fs = makeStats("fs", 1, 0, 0);
    zvivs_sdk_metabuf_t b;
    memset(&b, 0, sizeof(b));
    b.chnHandle = reinterpret_cast<void*>(0x30);
    b.elemCount = 2;
    b.elems[0].algType = 5;
    b.elems[1].algType = 10;
    b.time[0].recv = 1000;
    b.time[0].outIn = 1010;
    b.time[1].outIn = 1030;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Process(fs, &b));
    b.chnHandle = reinterpret_cast<void*>(0x31);
    b.time[0].recv = 0;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Process(fs, &b));

    zvivs_sdk_metabuf_debug_t* sw = makeStats("sw", 2, 1, 1);
    memset(&b, 0, sizeof(b));
    b.chnHandle = reinterpret_cast<void*>(0x40);
    b.elemCount = 2;
    b.elems[1].algType = 10;
    for (int k = 0; k < 2; ++k) {
        b.time[k].recv = 100;
        b.time[k].outIn = 140;
        b.time[k].algIn = 100;
        b.time[k].algOut = 110;
        b.time[k].batch = 1;
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Process(sw, &b));

    kvpos::LogCapture log;
    ZVIVS_SDK_DebugPrm req{};
    req.cmd = 2;
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Print(nullptr, &req));
    std::string text = log.text();
    char name[64];
    snprintf(name, sizeof(name), "metabuf-frame-%p", reinterpret_cast<void*>(0x30));
    EXPECT_NE(std::string::npos, currentRow(text, name).find("[ 30.00]  [    30]")) << name;
    EXPECT_NE(std::string::npos, headRow(text, name).find(" 100 frame per cycle")) << name;
    snprintf(name, sizeof(name), "metabuf-frame-%p", reinterpret_cast<void*>(0x31));
    EXPECT_NE(std::string::npos, currentRow(text, name).find("[  0.00]  [     0]"))
        << name << ": without a receive stamp nothing is measured";
    snprintf(name, sizeof(name), "metabuf-frame-%p", reinterpret_cast<void*>(0x40));
    EXPECT_EQ(std::string::npos, text.find(name)) << "frame switch 2 is off";
    snprintf(name, sizeof(name), "sw-%p-none", reinterpret_cast<void*>(0x40));
    EXPECT_EQ(std::string::npos, text.find(name)) << "an empty element has no statistic";
    snprintf(name, sizeof(name), "sw-%p-%s", reinterpret_cast<void*>(0x40),
             ZVIVS_SDK_Utils_MetaBufDebug_GetAlgName(10));
    EXPECT_NE(std::string::npos, headRow(text, name).find("current cycle: 0,"))
        << name << ": five one-frame cycles came round to the first";
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Delete(sw));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_MetaBufDebug_Delete(fs));
}

TEST_F(MetaBuf, Stats_algorithmReportsAddUpInTheirElementsTimingEntry) {
    zvivs_sdk_metabuf_t b;
    memset(&b, 0, sizeof(b));
    b.time[2].reportTime = 5;
    b.time[2].reportCountA = 1;
    b.time[2].reportCountB = 2;
    zvivs_sdk_alg_time_report_t rep{1, 3, 4, 6};
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufAddAlgTime(&b, 2, &rep));
    ASSERT_EQ(0, ZVIVS_SDK_Utils_MetaBufAddAlgTime(&b, 2, &rep));
    EXPECT_EQ(11u, b.time[2].reportTime);
    EXPECT_EQ(9u, b.time[2].reportCountA);
    EXPECT_EQ(14u, b.time[2].reportCountB);
    EXPECT_EQ(0u, b.time[0].reportTime + b.time[1].reportTime + b.time[3].reportTime);
}

namespace {

std::atomic<int> g_seen{0};

int32_t countingTask(ZVIVS_SDK_Osa_TskHndl, ZVIVS_SDK_Osa_MsgHndl msg) {
    g_seen++;
    ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, (int32_t)ZVIVS_SDK_Osa_MsgGetCmd(msg) == 77 ? 5 : 0);
    return 0;
}

struct TestLink {
    zvivs_sdk_link_obj_t obj{};
    explicit TestLink(uint32_t id) {
        obj.linkId = id;
        snprintf(obj.name, sizeof(obj.name), "t%u", id);
        ZVIVS_SDK_Osa_TskAttr a{};
        a.handler = countingTask;
        a.priority = 1;
        snprintf(a.name, sizeof(a.name), "tlink%u", id);
        ZVIVS_SDK_Osa_TskCreate(&obj.tsk, &a);
    }
    ~TestLink() { ZVIVS_SDK_Osa_TskDelete(obj.tsk); }
};

}  // namespace

TEST_F(MetaBuf, LinkManager_registersDeliversAndForwardsDebugToRegisteredLinksOnly) {
    kvpos::LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    EXPECT_EQ(-1, ZVIVS_SDK_Link_Control(7, 77, nullptr, 0, 1)) << "empty slot";
    EXPECT_EQ(-1, ZVIVS_SDK_Link_Control(7, 77, nullptr, 0, 1)) << "the manager lock was left free";
    {
        TestLink a(3), b(9), c(200), other(9);
        ASSERT_EQ(0, ZVIVS_SDK_Link_Register(3, &a.obj));
        ASSERT_EQ(0, ZVIVS_SDK_Link_Register(9, &b.obj));
        ASSERT_EQ(0, ZVIVS_SDK_Link_Register(200, &c.obj));
        EXPECT_EQ(5, ZVIVS_SDK_Link_Control(9, 77, nullptr, 0, 1)) << "the acknowledgement";
        EXPECT_EQ(0, ZVIVS_SDK_Link_SendCmd(9, 4));
        EXPECT_EQ(5, ZVIVS_SDK_Link_Control(9, 77, nullptr, 0, 1))
            << "the unwaited command went first";
        EXPECT_EQ(-1, ZVIVS_SDK_Link_UnRegister(9, &other.obj));
        EXPECT_TRUE(log.has("unmatch register Link:9"));
        EXPECT_EQ(b.obj.tsk, ZVIVS_SDK_Link_GetTskHndl(9));
        uint32_t count = 0;
        EXPECT_EQ(-1, ZVIVS_SDK_Link_InQueGetEmptyCount(9, 0, &count)) << "no queue operations";
        zvivs_sdk_metabuf_list_t list;
        memset(&list, 0, sizeof(list));
        EXPECT_EQ(-1, ZVIVS_SDK_Link_GetFullMetaBufs(9, 0, &list)) << "no queue operations";
        EXPECT_EQ(-1, ZVIVS_SDK_Link_PutEmptyMetaBufs(7, 0, &list)) << "empty slot";
        g_seen = 0;
        ZVIVS_SDK_DebugPrm req{};
        req.cmd = 2;
        EXPECT_EQ(0, ZVIVS_SDK_Link_Debug(0xFFFFFFFFu, &req));
        EXPECT_TRUE(kvlinks::waitFor([] { return g_seen.load() == 3; }));
        EXPECT_EQ(0, ZVIVS_SDK_Link_UnRegister(3, &a.obj));
        EXPECT_EQ(0, ZVIVS_SDK_Link_UnRegister(9, &b.obj));
        EXPECT_EQ(0, ZVIVS_SDK_Link_UnRegister(200, &c.obj));
    }
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
    EXPECT_FALSE(log.has("Module Deinited!"));
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
    EXPECT_TRUE(log.has("Module Deinited!"));
}

namespace {

// Queue operations that say which task and queue they were called for, each with its own result.
struct QueueCall {
    ZVIVS_SDK_Osa_TskHndl tsk = nullptr;
    int queId = -1;
    zvivs_sdk_metabuf_list_t* list = nullptr;
};
QueueCall g_calls[5];

int32_t countOp(ZVIVS_SDK_Osa_TskHndl tsk, uint16_t queId) {
    g_calls[0] = {tsk, queId, nullptr};
    return 11;
}
template <int N>
int32_t queueOp(ZVIVS_SDK_Osa_TskHndl tsk, uint16_t queId, zvivs_sdk_metabuf_list_t* list) {
    g_calls[N] = {tsk, queId, list};
    return 20 + N;
}

// The debug request a link's task received, with its payload.
std::atomic<uint32_t> g_debugCmd{0};
std::atomic<void*> g_debugPrm{nullptr};
int32_t debugTask(ZVIVS_SDK_Osa_TskHndl, ZVIVS_SDK_Osa_MsgHndl msg) {
    g_debugPrm = ZVIVS_SDK_Osa_MsgGetPrm(msg);
    g_debugCmd = ZVIVS_SDK_Osa_MsgGetCmd(msg);
    ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, 0);
    return 0;
}

}  // namespace

// The manager forwards every queue request to the link's own operation, with the link's task and
// the caller's queue id and list, and hands back what the operation answered.
TEST_F(MetaBuf, LinkManager_queueRequestsReachTheLinksOwnOperationsWithItsTask) {
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    {
        TestLink a(12);
        a.obj.inGetEmptyCount = countOp;
        a.obj.inGetEmptyBufs = queueOp<1>;
        a.obj.inPutFullBufs = queueOp<2>;
        a.obj.outGetFullBufs = queueOp<3>;
        a.obj.outPutEmptyBufs = queueOp<4>;
        ASSERT_EQ(0, ZVIVS_SDK_Link_Register(12, &a.obj));
        for (auto& c : g_calls) c = QueueCall{};
        zvivs_sdk_metabuf_list_t list;
        memset(&list, 0, sizeof(list));
        uint32_t count = 0;
        EXPECT_EQ(0, ZVIVS_SDK_Link_InQueGetEmptyCount(12, 3, &count));
        EXPECT_EQ(11u, count);
        EXPECT_EQ(-1, ZVIVS_SDK_Link_InQueGetEmptyCount(12, 3, nullptr)) << "no out pointer";
        EXPECT_EQ(21, ZVIVS_SDK_Link_InQueGetEmptyMetaBufs(12, 3, &list));
        EXPECT_EQ(22, ZVIVS_SDK_Link_InQuePutFullMetaBufs(12, 3, &list));
        EXPECT_EQ(23, ZVIVS_SDK_Link_GetFullMetaBufs(12, 3, &list));
        EXPECT_EQ(24, ZVIVS_SDK_Link_PutEmptyMetaBufs(12, 3, &list));
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a.obj.tsk, g_calls[i].tsk);
            EXPECT_EQ(3, g_calls[i].queId);
            EXPECT_EQ(i ? &list : nullptr, g_calls[i].list);
        }
        EXPECT_EQ(0, ZVIVS_SDK_Link_UnRegister(12, &a.obj));
        EXPECT_EQ(-1, ZVIVS_SDK_Link_InQueGetEmptyMetaBufs(12, 3, &list)) << "unregistered";
        EXPECT_EQ(nullptr, ZVIVS_SDK_Link_GetTskHndl(12));
    }
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

// A debug request for one link goes to that link only, as its command word and payload.
TEST_F(MetaBuf, LinkManager_debugOfOneLinkSendsTheRequestToItsTask) {
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    {
        TestLink a(4), b(5);
        ZVIVS_SDK_Osa_TskDelete(b.obj.tsk);
        ZVIVS_SDK_Osa_TskAttr attr{};
        attr.handler = debugTask;
        attr.priority = 1;
        snprintf(attr.name, sizeof(attr.name), "tdebug5");
        ASSERT_EQ(0, ZVIVS_SDK_Osa_TskCreate(&b.obj.tsk, &attr));
        ASSERT_EQ(0, ZVIVS_SDK_Link_Register(4, &a.obj));
        ASSERT_EQ(0, ZVIVS_SDK_Link_Register(5, &b.obj));
        g_seen = 0;
        g_debugCmd = 0;
        uint32_t value = 3;
        ZVIVS_SDK_DebugPrm req{};
        req.cmd = 2;
        req.param = &value;
        req.paramLen = sizeof(value);
        EXPECT_EQ(0, ZVIVS_SDK_Link_Debug(5, &req));
        EXPECT_TRUE(kvlinks::waitFor([] { return g_debugCmd.load() == 2; }));
        EXPECT_EQ(&value, g_debugPrm.load());
        EXPECT_EQ(5, ZVIVS_SDK_Link_Control(4, 77, nullptr, 0, 1)) << "the other link's mailbox";
        EXPECT_EQ(1, g_seen.load()) << "only the waited command reached link 4";
        EXPECT_EQ(0, ZVIVS_SDK_Link_UnRegister(4, &a.obj));
        EXPECT_EQ(0, ZVIVS_SDK_Link_UnRegister(5, &b.obj));
    }
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

// A link wakes the next one from its own task's mailbox: both links must be registered, and the
// receiver gets the command with the sender's payload. A request for every link answers what the
// last link answered, and reaches a link of number 0 too.
TEST_F(MetaBuf, LinkManager_linkToLinkCommandsAndTheAnswerOfADebugOfEveryLink) {
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    {
        TestLink from(0), to(4);
        ZVIVS_SDK_Osa_TskDelete(to.obj.tsk);
        ZVIVS_SDK_Osa_TskAttr attr{};
        attr.handler = debugTask;
        attr.priority = 1;
        snprintf(attr.name, sizeof(attr.name), "tdebug4");
        ASSERT_EQ(0, ZVIVS_SDK_Osa_TskCreate(&to.obj.tsk, &attr));
        ASSERT_EQ(0, ZVIVS_SDK_Link_Register(4, &to.obj));
        uint32_t value = 9;
        g_debugCmd = 0;
        EXPECT_EQ(-1, ZVIVS_SDK_Link_SendLinkCmd(0, 4, 77, &value, ZVIVS_SDK_LINK_NO_WAIT))
            << "the sender is not registered";
        EXPECT_EQ(-1, ZVIVS_SDK_Link_SendLinkCmd(4, 7, 77, &value, ZVIVS_SDK_LINK_NO_WAIT))
            << "the receiver is not registered";
        ASSERT_EQ(0, ZVIVS_SDK_Link_Register(0, &from.obj));
        EXPECT_EQ(0, ZVIVS_SDK_Link_SendLinkCmd(0, 4, 78, &value, ZVIVS_SDK_LINK_NO_WAIT));
        EXPECT_TRUE(kvlinks::waitFor([] { return g_debugCmd.load() == 78; }))
            << "the refused sends reached nothing, this one arrived";
        EXPECT_EQ(&value, g_debugPrm.load());

        g_seen = 0;
        ZVIVS_SDK_DebugPrm req{};
        req.cmd = 2;
        EXPECT_EQ(0, ZVIVS_SDK_Link_Debug(0xFFFFFFFFu, &req));
        EXPECT_TRUE(kvlinks::waitFor([] { return g_seen.load() == 1 && g_debugCmd.load() == 2; }))
            << "link 0 and link 4";
        req.cmd = ZVIVS_SDK_LINK_CMD_DELETE;
        EXPECT_EQ(-1, ZVIVS_SDK_Link_Debug(0xFFFFFFFFu, &req)) << "the links' refusal";
        EXPECT_EQ(0, ZVIVS_SDK_Link_UnRegister(0, &from.obj));
        EXPECT_EQ(0, ZVIVS_SDK_Link_UnRegister(4, &to.obj));
    }
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

// A link debug request comes from an engineer's console: a link id that no link holds (an empty
// slot, a number past the last slot, another processor) or a command word that is a real link
// command is refused with -1 and a line, the process goes on, and the link that is there receives
// nothing.
TEST_F(MetaBuf, LinkManager_debugRequestForAMissingLinkOrALinkCommandIsRefused) {
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    {
        TestLink a(4);
        ZVIVS_SDK_Osa_TskDelete(a.obj.tsk);
        ZVIVS_SDK_Osa_TskAttr attr{};
        attr.handler = debugTask;
        attr.priority = 1;
        snprintf(attr.name, sizeof(attr.name), "tdebug4");
        ASSERT_EQ(0, ZVIVS_SDK_Osa_TskCreate(&a.obj.tsk, &attr));
        ASSERT_EQ(0, ZVIVS_SDK_Link_Register(4, &a.obj));
        const struct {
            uintptr_t id;
            uint32_t cmd;
            const char* line;
        } rows[] = {
            {7, 2, "debug Link:0x7 is not exist"},
            {0x100, 2, "debug Link:0x100 is not exist"},
            {0x10000004, 2, "debug Link:0x10000004 is not exist"},
            {4, ZVIVS_SDK_LINK_CMD_CHN_CREATE, "Invalid debug cmd:8 for Link:4"},
            {4, ZVIVS_SDK_LINK_CMD_DELETE, "Invalid debug cmd:3 for Link:4"},
            {4, ZVIVS_SDK_LINK_CMD_NEW_DATA, "Invalid debug cmd:4 for Link:4"},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.line);
            kvpos::LogCapture log;
            uint32_t value = 1;
            zvivs_sdk_debug_req_t req;
            memset(&req, 0, sizeof(req));
            req.cmd = r.cmd;
            req.param = &value;
            req.paramLen = sizeof(value);
            req.module = 3;
            req.object = reinterpret_cast<void*>(r.id);
            EXPECT_EQ(-1, ZVIVS_SDK_Container_Debug_Wrap(&req));
            EXPECT_TRUE(log.has(r.line));
            g_debugCmd = 0;
            EXPECT_EQ(0, ZVIVS_SDK_Link_Control(4, 77, nullptr, 0, 1));
            EXPECT_EQ(77u, g_debugCmd.load()) << "the waited command was the first to arrive";
        }
        // A registered record whose task does not exist is passed over by a request for every
        // link: the links that are there get it, and the answer is theirs.
        zvivs_sdk_link_obj_t taskless{};
        taskless.linkId = 6;
        snprintf(taskless.name, sizeof(taskless.name), "taskless");
        ASSERT_EQ(0, ZVIVS_SDK_Link_Register(6, &taskless));
        g_debugCmd = 0;
        ZVIVS_SDK_DebugPrm all{};
        all.cmd = 2;
        EXPECT_EQ(0, ZVIVS_SDK_Link_Debug(0xFFFFFFFFu, &all));
        EXPECT_TRUE(kvlinks::waitFor([] { return g_debugCmd.load() == 2; }));
        EXPECT_EQ(0, ZVIVS_SDK_Link_UnRegister(6, &taskless));
        EXPECT_EQ(0, ZVIVS_SDK_Link_UnRegister(4, &a.obj));
        EXPECT_EQ(0, ZVIVS_SDK_Link_Debug(0xFFFFFFFFu, &all)) << "no link: nothing failed";
    }
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

namespace {

// A link task held in its first message until the test lets it go, counting what it handled.
std::atomic<bool> g_release{false};
std::atomic<int> g_handled{0};
int32_t heldTask(ZVIVS_SDK_Osa_TskHndl, ZVIVS_SDK_Osa_MsgHndl msg) {
    kvlinks::waitFor([] { return g_release.load(); });
    g_handled++;
    ZVIVS_SDK_Osa_TskAckOrFreeMsg(msg, 0);
    return 0;
}

}  // namespace

// A debug request the link's mailbox has no room for is a failure the caller hears of, not a
// success.
TEST_F(MetaBuf, LinkManager_debugRequestAFullMailboxCannotTakeIsAFailure) {
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    {
        TestLink a(4);
        ZVIVS_SDK_Osa_TskDelete(a.obj.tsk);
        ZVIVS_SDK_Osa_TskAttr attr{};
        attr.handler = heldTask;
        attr.priority = 1;
        snprintf(attr.name, sizeof(attr.name), "theld4");
        g_release = false;
        g_handled = 0;
        ASSERT_EQ(0, ZVIVS_SDK_Osa_TskCreate(&a.obj.tsk, &attr));
        ASSERT_EQ(0, ZVIVS_SDK_Link_Register(4, &a.obj));
        kvpos::LogCapture log;
        ZVIVS_SDK_DebugPrm req{};
        req.cmd = 2;
        int sent = 0, refused = 0;
        for (int i = 0; i < 600 && refused == 0; ++i) {
            if (ZVIVS_SDK_Link_Debug(4, &req) == 0)
                sent++;
            else
                refused++;
        }
        EXPECT_EQ(1, refused);
        EXPECT_TRUE(log.has("debug cmd:2 to Link:4 failed"));
        g_release = true;
        EXPECT_TRUE(kvlinks::waitFor([&] { return g_handled.load() == sent; }));
        EXPECT_EQ(0, ZVIVS_SDK_Link_UnRegister(4, &a.obj));
    }
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

namespace {

// A previous link that has two finished buffers, the second a clone, and then none.
zvivs_sdk_metabuf_t g_done[2];
std::atomic<int> g_fetches{0}, g_returned{0}, g_handedOut{0}, g_countedOut{0};

int32_t twoFinished(ZVIVS_SDK_Osa_TskHndl, uint16_t, zvivs_sdk_metabuf_list_t* list) {
    list->count = g_fetches++ == 0 ? 2 : 0;
    list->bufs[0] = &g_done[0];
    list->bufs[1] = &g_done[1];
    return 0;
}
int32_t takeBack(ZVIVS_SDK_Osa_TskHndl, uint16_t, zvivs_sdk_metabuf_list_t* list) {
    g_returned += (int)list->count;
    return 0;
}
int32_t handOut(void*, zvivs_sdk_metabuf_t*) {
    g_handedOut++;
    return 0;
}
int32_t countOut(void*, void*, uint32_t) {
    g_countedOut++;
    return 0;
}

// The previous link 5, whose finished buffers come from `full` and go back to takeBack, with the
// host link under test behind it; leaving the scope destroys the host link and unregisters 5
// also when an assertion stopped the test half-way.
struct HostLinkRig {
    TestLink prev{5};
    zvivs_sdk_hostlink_t* h = nullptr;
    bool registered = false;

    void open(decltype(zvivs_sdk_link_obj_t::outGetFullBufs) full, uint32_t linkId = 6) {
        prev.obj.outGetFullBufs = full;
        prev.obj.outPutEmptyBufs = takeBack;
        ASSERT_EQ(0, ZVIVS_SDK_Link_Register(5, &prev.obj));
        registered = true;
        zvivs_sdk_hostlink_create_prm_t prm{};
        prm.linkId = linkId;
        snprintf(prm.name, sizeof(prm.name), "Hostlink[t]");
        ASSERT_EQ(0, ZVIVS_SDK_HostLink_Create(&prm, &h));
    }
    // Starts the task of link 6 and gives it countOut and `data` as its out callbacks.
    void connect(int32_t (*data)(void*, zvivs_sdk_metabuf_t*)) {
        ASSERT_EQ(0, ZVIVS_SDK_Link_Control(6, ZVIVS_SDK_LINK_CMD_CREATE, nullptr, 0, 1));
        zvivs_sdk_out_cb_t cb{nullptr, countOut, data};
        ASSERT_EQ(0, ZVIVS_SDK_Link_Control(6, ZVIVS_SDK_LINK_CMD_SET_OUT_CB, &cb, sizeof(cb), 1));
    }
    ~HostLinkRig() {
        if (h) ZVIVS_SDK_HostLink_Destroy(h);
        if (registered) {
            EXPECT_EQ(0, ZVIVS_SDK_Link_UnRegister(5, &prev.obj));
        }
    }
};

}  // namespace

// The host link hands every finished buffer out and back, and counts out all but the clones.
TEST_F(MetaBuf, HostLink_handsOutEveryBufferAndCountsOutAllButClones) {
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    memset(g_done, 0, sizeof(g_done));
    g_done[1].cloneFlag = 1;
    g_fetches = g_returned = g_handedOut = g_countedOut = 0;
    {
        HostLinkRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open(twoFinished));
        zvivs_sdk_hostlink_t* h = rig.h;
        ASSERT_NO_FATAL_FAILURE(rig.connect(handOut));
        EXPECT_EQ(-1, ZVIVS_SDK_HostLink_Process(h)) << "no previous link yet";
        ZVIVS_SDK_HostLink_SetPrevLinkId(h, 5);
        EXPECT_EQ(0, ZVIVS_SDK_HostLink_Process(h));
        EXPECT_EQ(2, g_handedOut.load());
        EXPECT_EQ(2, g_returned.load()) << "each buffer goes back";
        EXPECT_EQ(1, g_countedOut.load()) << "the clone is not counted out";
        EXPECT_EQ(0, ZVIVS_SDK_HostLink_Process(h)) << "nothing more";
        EXPECT_EQ(2, g_handedOut.load());
        EXPECT_EQ(0, ZVIVS_SDK_Link_Control(6, ZVIVS_SDK_LINK_CMD_DELETE, nullptr, 0, 1));
    }
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

namespace {

// A previous link with a backlog of finished buffers, handed out at most as many as asked for.
zvivs_sdk_metabuf_t g_backlog[16];
std::atomic<int> g_left{0};

int32_t fromBacklog(ZVIVS_SDK_Osa_TskHndl, uint16_t, zvivs_sdk_metabuf_list_t* list) {
    g_fetches++;
    int n = std::min<int>((int)list->count, g_left.load());
    for (int i = 0; i < n; ++i) list->bufs[i] = &g_backlog[i];
    list->count = (uint32_t)n;
    g_left -= n;
    return 0;
}

}  // namespace

// One announcement drains a backlog pass by pass: a pass that got 16 buffers wakes the host link
// again, a shorter one ends it.
TEST_F(MetaBuf, HostLink_aFullPassWakesItselfUntilTheBacklogIsDrained) {
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    struct Row {
        int backlog, fetches;
    };
    for (const Row& r : {Row{40, 3}, Row{16, 2}, Row{15, 1}}) {
        SCOPED_TRACE(r.backlog);
        memset(g_backlog, 0, sizeof(g_backlog));
        g_fetches = g_returned = g_handedOut = g_countedOut = 0;
        g_left = r.backlog;
        HostLinkRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open(fromBacklog));
        zvivs_sdk_hostlink_t* h = rig.h;
        ASSERT_NO_FATAL_FAILURE(rig.connect(handOut));
        ZVIVS_SDK_HostLink_SetPrevLinkId(h, 5);
        EXPECT_EQ(0, ZVIVS_SDK_Link_SendCmd(6, ZVIVS_SDK_LINK_CMD_NEW_DATA));
        EXPECT_TRUE(kvlinks::waitFor([&] { return g_fetches.load() == r.fetches; }));
        // A waited command is served after every pass the host link has announced to itself.
        EXPECT_EQ(0, ZVIVS_SDK_Link_Control(6, ZVIVS_SDK_LINK_CMD_CHN_FLUSH, nullptr, 0, 1));
        EXPECT_EQ(r.fetches, g_fetches.load()) << "no pass after the one that came up short";
        EXPECT_EQ(r.backlog, g_handedOut.load());
        EXPECT_EQ(r.backlog, g_returned.load());
        EXPECT_EQ(r.backlog, g_countedOut.load());
        EXPECT_EQ(0, ZVIVS_SDK_Link_Control(6, ZVIVS_SDK_LINK_CMD_DELETE, nullptr, 0, 1));
    }
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

// The host link acknowledges a command it has no handler for with 0, and a task whose first
// message is not CREATE refuses it and ends.
TEST_F(MetaBuf, HostLink_unknownCommandsAreAcknowledgedAndOnlyCreateStartsTheTask) {
    kvpos::LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    zvivs_sdk_hostlink_create_prm_t prm{};
    prm.linkId = 6;
    snprintf(prm.name, sizeof(prm.name), "Hostlink[t]");
    zvivs_sdk_hostlink_t* h = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_HostLink_Create(&prm, &h));
    ASSERT_EQ(0, ZVIVS_SDK_Link_Control(6, ZVIVS_SDK_LINK_CMD_CREATE, nullptr, 0, 1));
    EXPECT_EQ(0, ZVIVS_SDK_Link_Control(6, 77, nullptr, 0, 1));
    EXPECT_TRUE(log.has("Invalid cmd:77"));
    EXPECT_EQ(0, ZVIVS_SDK_Link_Control(6, ZVIVS_SDK_LINK_CMD_DELETE, nullptr, 0, 1));
    EXPECT_EQ(0, ZVIVS_SDK_HostLink_Destroy(h));

    prm.linkId = 7;
    ASSERT_EQ(0, ZVIVS_SDK_HostLink_Create(&prm, &h));
    EXPECT_EQ(-1, ZVIVS_SDK_Link_Control(7, ZVIVS_SDK_LINK_CMD_SET_OUT_CB, nullptr, 0, 1));
    EXPECT_TRUE(log.has("first cmd must be create!"));
    EXPECT_EQ(-1, ZVIVS_SDK_Link_Control(7, ZVIVS_SDK_LINK_CMD_CREATE, nullptr, 0, 1))
        << "the task has ended";
    ZVIVS_SDK_HostLink_Destroy(h);
    EXPECT_EQ(-1, ZVIVS_SDK_HostLink_Destroy(nullptr));
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

// Debug requests: set and reset answer 0, print answers 0 also for a subcommand it does not
// know, any other command is refused.
TEST_F(MetaBuf, HostLink_debugRequestsByCommandAndSubcommand) {
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    zvivs_sdk_hostlink_create_prm_t prm{};
    prm.linkId = 6;
    snprintf(prm.name, sizeof(prm.name), "Hostlink[t]");
    zvivs_sdk_hostlink_t* h = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_HostLink_Create(&prm, &h));
    struct Row {
        uint32_t cmd;
        int32_t words[2];
        int32_t len;
        int32_t result;
        const char* line;
    };
    const Row rows[] = {
        {0, {5, 0}, 4, 0, "Hostlink[t] Set debugMetabuf 1"},
        {1, {0, 0}, 4, 0, nullptr},
        {2, {9, 0}, 4, 0, "Invalid param"},
        {2, {7, 0}, 8, 0, "time_interval value is change 0 to 100"},
        {2, {7, 25}, 8, 0, "Hostlink[t] Set time interval 25"},
        {5, {0, 0}, 4, -1, "Invalid cmd:0x5"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.cmd << "/" << r.words[0]);
        kvpos::LogCapture log;
        int32_t words[2] = {r.words[0], r.words[1]};
        ZVIVS_SDK_DebugPrm req{};
        req.cmd = r.cmd;
        req.param = words;
        req.paramLen = r.len;
        EXPECT_EQ(r.result, ZVIVS_SDK_HostLink_Debug(h, &req));
        if (r.line) {
            EXPECT_TRUE(log.has(r.line)) << log.text();
        }
    }
    EXPECT_EQ(0, ZVIVS_SDK_HostLink_Destroy(h));
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

namespace {

// A previous link that hands out one prepared list per pass.
std::vector<std::vector<zvivs_sdk_metabuf_t*>> g_passes;
int32_t fromPasses(ZVIVS_SDK_Osa_TskHndl, uint16_t, zvivs_sdk_metabuf_list_t* list) {
    size_t pass = (size_t)g_fetches++;
    list->count = 0;
    if (pass < g_passes.size())
        for (zvivs_sdk_metabuf_t* b : g_passes[pass]) list->bufs[list->count++] = b;
    return 0;
}

// Empties the buffers a pass hands out (they are static: the link may touch them after a test).
void clearBufs(std::initializer_list<zvivs_sdk_metabuf_t*> bufs) {
    for (zvivs_sdk_metabuf_t* b : bufs) memset(b, 0, sizeof(*b));
}

// One algorithm element that ran from `in` to `out` milliseconds.
void timed(zvivs_sdk_metabuf_t* b, uint32_t in, uint32_t out) {
    memset(b, 0, sizeof(*b));
    b->elemCount = 1;
    b->elems[0].algType = 4;
    zvivs_sdk_metabuf_time_t& t = b->time[0];
    t.recv = t.frameOut = t.chListIn = in;
    t.algIn = in;
    t.algOut = t.outOut = out;
}

}  // namespace

// Only the first buffer of a pass is measured: its 1200 ms in the algorithm print the abnormal
// table once; the same slow buffer later in a pass prints nothing.
TEST_F(MetaBuf, HostLink_aSlowFirstBufferOfAPassPrintsTheAbnormalTableOnce) {
    kvpos::LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    static zvivs_sdk_metabuf_t slow1, fast1, fast2, slow2;
    timed(&slow1, 100, 1300);
    timed(&fast1, 100, 110);
    timed(&fast2, 100, 110);
    timed(&slow2, 100, 1300);
    g_passes = {{&slow1, &fast1}, {&fast2, &slow2}};
    g_fetches = g_returned = g_handedOut = g_countedOut = 0;
    {
        HostLinkRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open(fromPasses));
        zvivs_sdk_hostlink_t* h = rig.h;
        ZVIVS_SDK_HostLink_SetPrevLinkId(h, 5);
        EXPECT_EQ(0, ZVIVS_SDK_HostLink_Process(h));
        EXPECT_EQ(1u, log.count("Abnormal Info"));
        EXPECT_TRUE(log.has("scheduleTime:0, commAlgConsume:1200"));
        EXPECT_EQ(0, ZVIVS_SDK_HostLink_Process(h));
        EXPECT_EQ(1u, log.count("Abnormal Info")) << "the slow buffer was second";
        EXPECT_EQ(4, g_returned.load());
    }
    g_passes.clear();
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

// What a pass measures and stamps: the schedule time of its first buffer (frame out - recv) also
// counts without any algorithm time and raises the abnormal table; the schedule statistic gets
// that time per buffer of the pass; the stamping switch marks the callback-out time only of
// buffers with more than one element; a link id loses its processor part.
TEST_F(MetaBuf, HostLink_aPassMeasuresItsFirstBufferAndStampsOnlyMultiElementBuffers) {
    kvpos::LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    static zvivs_sdk_metabuf_t waited, one, two;
    clearBufs({&waited, &one, &two});
    waited.elemCount = 1;
    waited.elems[0].algType = 4;
    waited.time[0].recv = 100;
    waited.time[0].frameOut = 1600;
    waited.time[0].chListIn = waited.time[0].algIn = 2000;
    waited.time[0].algOut = waited.time[0].outOut = 2010;
    one.elemCount = 1;
    two.elemCount = 2;
    // The clock counts from the module's start and may read 0: a stamp is seen by what it replaces.
    const uint32_t unstamped = 0xFFFFFFFFu;
    one.time[0].cbOut = two.time[0].cbOut = two.time[1].cbOut = unstamped;
    g_passes = {{&waited, &one, &two}};
    g_fetches = g_returned = g_handedOut = g_countedOut = 0;
    {
        HostLinkRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open(fromPasses, 6 | (3u << 28)));
        zvivs_sdk_hostlink_t* h = rig.h;
        EXPECT_EQ(6u, ZVIVS_SDK_HostLink_GetLinkId(h));
        ZVIVS_SDK_HostLink_SetPrevLinkId(h, 5);
        uint32_t words[2] = {1, 0};
        ZVIVS_SDK_DebugPrm req{};
        req.param = words;
        req.paramLen = 4;
        ASSERT_EQ(0, ZVIVS_SDK_HostLink_Debug(h, &req)) << "stamping on";
        req.cmd = 2;
        words[0] = 3;
        ASSERT_EQ(0, ZVIVS_SDK_HostLink_Debug(h, &req)) << "time printing on";
        EXPECT_EQ(0, ZVIVS_SDK_HostLink_Process(h));
        EXPECT_TRUE(log.has("scheduleTime:1500, commAlgConsume:10")) << log.text();
        EXPECT_EQ(unstamped, one.time[0].cbOut) << "a single element is not stamped";
        EXPECT_NE(unstamped, two.time[1].cbOut) << "the last entry of two is";
        EXPECT_EQ(unstamped, two.time[0].cbOut);
        ASSERT_EQ(0, ZVIVS_SDK_HostLink_Debug(h, &req)) << "time printing off prints the statistic";
        EXPECT_TRUE(log.has("Hostlink[t]-scheduleTime time cost(ms):")) << log.text();
        EXPECT_TRUE(log.has("|curr     [500.00]  [   500]  [   500]")) << "1500 ms over 3 buffers";
        EXPECT_TRUE(log.has("MetaBuf Start")) << "the meta-buffer statistic as well";
        EXPECT_GE(log.count("time cost(ms):"), 2u) << "fed with the first buffer: " << log.text();
        EXPECT_EQ(3, g_returned.load());
    }
    g_passes.clear();
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

namespace {

// An out data callback that asks the host link for its counters while it hands a buffer out.
zvivs_sdk_hostlink_t* g_asked = nullptr;
int32_t askWhileHandingOut(void*, zvivs_sdk_metabuf_t*) {
    uint32_t sub = 2;
    ZVIVS_SDK_DebugPrm req{};
    req.cmd = 2;
    req.param = &sub;
    req.paramLen = 4;
    ZVIVS_SDK_HostLink_Debug(g_asked, &req);
    return 0;
}

}  // namespace

// The console sees where a pass stands and what it has counted: the progress marker of a buffer's
// out callback, the timing table of the first buffer after time printing starts, and the buffers
// received next to those handed out (the colour switch only when they differ).
TEST_F(MetaBuf, HostLink_theConsoleReadsTheProgressAndTheBufferCounts) {
    kvpos::LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    static zvivs_sdk_metabuf_t a, b, c;
    clearBufs({&a, &b, &c});
    g_passes = {{&a, &b, &c}};
    g_fetches = g_returned = g_handedOut = g_countedOut = 0;
    {
        HostLinkRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open(fromPasses));
        zvivs_sdk_hostlink_t* h = rig.h;
        g_asked = h;
        uint32_t print = 3;
        ZVIVS_SDK_DebugPrm on{};
        on.cmd = 2;
        on.param = &print;
        on.paramLen = 4;
        ASSERT_EQ(0, ZVIVS_SDK_HostLink_Debug(h, &on)) << "time printing on, every 100th buffer";
        ASSERT_NO_FATAL_FAILURE(rig.connect(askWhileHandingOut));
        ZVIVS_SDK_HostLink_SetPrevLinkId(h, 5);
        ASSERT_EQ(0, ZVIVS_SDK_Link_SendCmd(6, ZVIVS_SDK_LINK_CMD_NEW_DATA));
        ASSERT_TRUE(kvlinks::waitFor([] { return g_returned.load() == 3; }));
        uint32_t sub = 1;
        ZVIVS_SDK_DebugPrm req{};
        req.cmd = 2;
        req.param = &sub;
        req.paramLen = 4;
        ASSERT_EQ(0, ZVIVS_SDK_HostLink_Debug(h, &req));
        // Log lines may reach the capture after the call that wrote them; the counters' line,
        // written last, brings the pass's lines before it.
        EXPECT_TRUE(kvlinks::waitFor([&] {
            return log.has("|         3|\033[m         3\033[m|");
        })) << log.text();
        EXPECT_EQ(3u, log.count("running line:57")) << log.text();
        EXPECT_EQ(1u, log.count("|         Channel|camId|")) << "the first of three buffers only";
        EXPECT_EQ(0, ZVIVS_SDK_Link_Control(6, ZVIVS_SDK_LINK_CMD_DELETE, nullptr, 0, 1));
    }
    g_asked = nullptr;
    g_passes.clear();
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

// Time printing prints the timing table of every interval-th buffer handed out, counted from the
// first one; switching it on sets the interval back to 100. A set request for the thread tracer
// leaves the stamping switch alone.
TEST_F(MetaBuf, HostLink_timePrintingFollowsTheIntervalAndSwitchingOnResetsIt) {
    kvpos::LogCapture log;
    ASSERT_EQ(0, ZVIVS_SDK_Link_Init());
    static zvivs_sdk_metabuf_t bufs[6], two;
    memset(bufs, 0, sizeof(bufs));
    memset(&two, 0, sizeof(two));
    two.elemCount = 2;
    two.time[1].cbOut = 0xFFFFFFFFu;
    g_passes = {{&bufs[0], &bufs[1], &bufs[2]}, {&bufs[3], &bufs[4], &bufs[5]}, {&two}};
    g_fetches = g_returned = g_handedOut = g_countedOut = 0;
    {
        HostLinkRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.open(fromPasses));
        zvivs_sdk_hostlink_t* h = rig.h;
        ZVIVS_SDK_HostLink_SetPrevLinkId(h, 5);
        int32_t words[2] = {7, 2};
        ZVIVS_SDK_DebugPrm req{};
        req.cmd = 2;
        req.param = words;
        req.paramLen = 8;
        ASSERT_EQ(0, ZVIVS_SDK_HostLink_Debug(h, &req)) << "interval 2";
        words[0] = 3;
        ASSERT_EQ(0, ZVIVS_SDK_HostLink_Debug(h, &req)) << "on: the interval is 100 again";
        EXPECT_EQ(0, ZVIVS_SDK_HostLink_Process(h));
        EXPECT_EQ(1u, log.count("|         Channel|camId|")) << "the first of three only";
        words[0] = 7;
        ASSERT_EQ(0, ZVIVS_SDK_HostLink_Debug(h, &req)) << "interval 2 while printing";
        log.clear();
        EXPECT_EQ(0, ZVIVS_SDK_HostLink_Process(h));
        // The counter went on from 3: buffers 3, 4 and 5, of which 4 is a multiple of 2.
        EXPECT_EQ(1u, log.count("|         Channel|camId|")) << log.text();
        EXPECT_EQ(6, g_returned.load());

        uint32_t on = 1;
        ZVIVS_SDK_DebugPrm set{};
        set.cmd = 0;
        set.subModule = 2;
        set.param = &on;
        set.paramLen = 4;
        log.clear();
        EXPECT_EQ(0, ZVIVS_SDK_HostLink_Debug(h, &set));
        EXPECT_FALSE(log.has("Set debugMetabuf")) << "the thread tracer's request";
        EXPECT_EQ(0, ZVIVS_SDK_HostLink_Process(h));
        EXPECT_EQ(0xFFFFFFFFu, two.time[1].cbOut) << "stamping stayed off";
        // A pass that finds nothing ends there, and the console says so.
        EXPECT_EQ(0, ZVIVS_SDK_HostLink_Process(h));
        uint32_t sub = 2;
        ZVIVS_SDK_DebugPrm progress{};
        progress.cmd = 2;
        progress.param = &sub;
        progress.paramLen = 4;
        log.clear();
        EXPECT_EQ(0, ZVIVS_SDK_HostLink_Debug(h, &progress));
        EXPECT_TRUE(log.has("running line:101")) << log.text();
    }
    g_passes.clear();
    EXPECT_EQ(0, ZVIVS_SDK_Link_DeInit());
}

TEST(LinkManager_Assert, aSecondRegistrationOfASlotIsABrokenInvariant) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            kvpos::logToStderr();
            ZVIVS_SDK_Init();
            ZVIVS_SDK_Link_Init();
            static zvivs_sdk_link_obj_t first{};
            static zvivs_sdk_link_obj_t second{};
            ZVIVS_SDK_Link_Register(3, &first);
            ZVIVS_SDK_Link_Register(3, &second);
        },
        "Already register Link:3");
}

// Only processor 0 exists: a command for a link of another processor is a broken invariant.
TEST(LinkManager_Assert, aLinkIdOfAnotherProcessorIsABrokenInvariant) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            kvpos::logToStderr();
            ZVIVS_SDK_Init();
            uint32_t mask = 0xF;  // the refusal is a plain line
            ZVIVS_SDK_Utils_LogCtrl ctrl;
            ctrl.cmd = 1;
            ctrl.param = &mask;
            ZVIVS_SDK_Utils_Log2File_init(&ctrl);
            ZVIVS_SDK_Link_Init();
            ZVIVS_SDK_Link_Control(0x10000003u, 77, nullptr, 0, 0);
        },
        "Invalid proc ID \\( procID = 1, linkID = 0x10000003, cmd = 0x0000004d\\)");
}

// A buffer naming an empty queue the object does not have is a broken invariant, also for the
// first index past the end.
TEST(MetaBuf_Assert, anEmptyQueueIndexPastTheObjectsQueuesIsABrokenInvariant) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            kvpos::logToStderr();
            ZVIVS_SDK_Init();
            ZVIVS_SDK_Utils_MetaBufInit();
            zvivs_sdk_metabuf_create_prm_t p{};
            p.emptyQueNum = 1;
            p.queDepth = 2;
            zvivs_sdk_metabuf_obj_t* o = nullptr;
            ZVIVS_SDK_Utils_MetaBufCreate(&o, &p);
            static zvivs_sdk_metabuf_t buf{};
            buf.emptyQIdx = 1;
            ZVIVS_SDK_Utils_MetaBufPutEmptyBuf(o, &buf);
        },
        "ASSERT \\(ZVIVS_SDK_Utils_MetaBufPutEmptyBuf\\|");
}
