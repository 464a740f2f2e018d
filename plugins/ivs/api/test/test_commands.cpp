// The command table through the UpdateAlgorithmInfo slot, and the rules through UpdateRuleInfo:
// record checks, which algorithms each command reaches and with what, the paths that refuse, and
// what waits for a camera's first frame.
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "plugins/ivs/api/test/cmd_fixture.h"

namespace ivstest {
namespace {

// Puts a copy of the container's operations in place of the real ones, so a test can answer some
// of them itself. The real ones come back, and the cleanup resets what the fakes read, however the
// test ends, so a failed assertion leaves no fake behind for the next test.
class FakeContainer {
public:
    explicit FakeContainer(zvivs_ids_obj_t* o, std::function<void()> cleanup = {})
        : m_o(o), m_real(o->container), m_ops(*o->container), m_cleanup(std::move(cleanup)) {
        m_o->container = &m_ops;
    }
    ~FakeContainer() {
        m_o->container = m_real;
        if (m_cleanup) m_cleanup();
    }
    FakeContainer(const FakeContainer&) = delete;
    FakeContainer& operator=(const FakeContainer&) = delete;
    zvivs_sdk_container_ops_t* real() const { return m_real; }
    zvivs_sdk_container_ops_t* operator->() { return &m_ops; }

private:
    zvivs_ids_obj_t* m_o;
    zvivs_sdk_container_ops_t* m_real;
    zvivs_sdk_container_ops_t m_ops;
    std::function<void()> m_cleanup;
};

TEST_F(IvsCommands, RecordSizesUnknownCodesAndTheLock) {
    handle();
    firstFrame(0);
    // A size filter: 64 bytes is the wrong size for its code, 128 is processed.
    std::vector<uint8_t> filter(128, 0);
    memcpy(filter.data() + 4, std::vector<int32_t>{0, 10, 0, 20}.data(), 16);
    Record small(64, 0x2001);
    EXPECT_EQ(send(small), -2);
    EXPECT_TRUE(m_log.has("input param byte_size 64 illegal"));
    Record size(128, 0x2001);
    size.at<void*>(8, filter.data()).at<int32_t>(16, 1).at<int32_t>(20, 0);
    CmdRecord::get().clear();
    EXPECT_EQ(send(size), 0);
    EXPECT_EQ(CmdRecord::get().trace(), "4:0:8:0");
    // Each record's arrival is a warning line (the dispatcher's only one) with its code in hex
    // and its size.
    EXPECT_TRUE(m_log.has("): UpdateAlgorithmInfo, AlgType=0x2001, AlgSize=128."));
    EXPECT_TRUE(m_log.has("[ZVIVS_IDS] WARN  (ZVIVS_IDS_UpdateAlgorithmInfo|"));
    EXPECT_FALSE(m_log.has("failed, status:")) << "a command that succeeds logs no failure";
    // Unknown codes are answered 0 with the code in decimal.
    Record unknown(64, 0x2011);
    EXPECT_EQ(send(unknown), 0);
    EXPECT_TRUE(m_log.has("Invalid AlgType(8209), please check!"));
    Record alert(64, 0x2010), alertBig(128, 0x2010);
    EXPECT_EQ(send(alert), 0);
    EXPECT_EQ(send(alertBig), -2);
    // A failing handler leaves the lock free for the next command.
    Record bad(128, 0x2001);
    bad.at<void*>(8, filter.data()).at<int32_t>(16, 11);
    EXPECT_EQ(send(bad), -2);
    EXPECT_TRUE(m_log.has("Set Size filter parameters failed, status:-2"));
    EXPECT_EQ(send(size), 0);
    // A null record is refused before the lock: it answers while another thread holds it.
    ZVIVS_SDK_Osa_MutexLock(obj()->lock);
    std::atomic<int> answer{1};
    std::thread t([&] { answer = m_h->common.UpdateAlgorithmInfo(&m_h->common, nullptr); });
    EXPECT_TRUE(waitFor([&] { return answer.load() != 1; }, 5000));
    ZVIVS_SDK_Osa_MutexUnlock(obj()->lock);
    t.join();
    EXPECT_EQ(answer.load(), -2);
}

}  // namespace
}  // namespace ivstest

namespace ivstest {
namespace {

struct Row {
    const char* what;
    std::function<Record()> make;
    int32_t status;
    const char* reaches;  // "id:kind:cmd:type" in the order the links received them
};

// Camera 0 has delivered its first frame, so its algorithms exist (4 shared, 5, 6, 8 per camera,
// motion detection bound); the pipeline has no OD, OT, FAOA, fusion or measurement link, whose ids
// the inactive mask excludes.
TEST_F(IvsCommands, EachCodeReachesItsAlgorithmsInOrder) {
    handle();
    obj()->cfg.tba.use_heatmap = 1;
    firstFrame(0);
    static uint8_t calData[1968], rectData[64], meaData[64], dbInfo[64];
    static int dummyHandle;
    Picture* base = m_host->picture(0, 99);
    const std::vector<Row> rows = {
        {"calibrate", [] { return Record(64, 0x2003).at<void*>(8, calData).at<int32_t>(16, 0); }, 0,
         "8:0:1024:8"},
        {"test calibrate", [] { return Record(64, 0x2005).at<int32_t>(24, 0); }, 0, "8:0:0:10"},
        {"calibrate rect",
         [] { return Record(128, 0x2028).at<void*>(40, rectData).at<int32_t>(60, 0); }, 0,
         "8:0:1038:19"},
        {"verify rect", [] { return Record(64, 0x2029).at<int32_t>(32, 0); }, 0, "8:0:1039:20"},
        {"sensitivity", [] { return Record(128, 0x200D).at<int32_t>(8, 40).at<int32_t>(12, 0); }, 0,
         "6:0:4:0 5:0:1028:0"},
        {"heat map", [] { return Record(128, 0x200A).at<int32_t>(8, 5).at<int32_t>(12, 0); }, 0,
         "8:0:1027:11"},
        {"base map", [base] { return Record(128, 0x2018).at<void*>(8, &base->pic); }, 0,
         "8:0:1043:23"},
        {"tracking id", [] { return Record(128, 0x201D).at<int32_t>(8, 7).at<int32_t>(12, 0); }, 0,
         "5:0:28:0 8:0:28:22"},
        {"objects in region", [] { return Record(256, 0x2035).at<int32_t>(8, 0); }, 0,
         "8:0:1040:21"},
        {"preset", [] { return Record(128, 0x2038).at<int32_t>(16, 0); }, 0, "8:0:1042:24"},
        {"qbic", [] { return Record(64, 0x2012).at<void*>(8, &dummyHandle).at<int32_t>(16, 0); }, 0,
         "8:0:1045:0"},
        {"accurate", [] { return Record(128, 0x2058).at<int32_t>(12, 0).at<int32_t>(16, 3); }, 0,
         "8:0:0:25"},
        {"feature", [] { return Record(64, 0x206C).at<void*>(8, &dummyHandle).at<int32_t>(16, 0); },
         0, "8:0:1049:28"},
        {"active db",
         [] {
             return Record(128, 0x200E).at<void*>(8, dbInfo).at<int32_t>(16, 1).at<int32_t>(20, 0);
         },
         0, "8:0:1051:29"},
        {"flush", [] { return Record(64, 0x200F).at<int32_t>(8, 0); }, 0,
         "7:1:0:0 4:1:0:0 6:1:0:0 5:1:0:0 8:1:0:0"},
        {"flush option 1", [] { return Record(64, 0x200F).at<int32_t>(8, 0).at<int32_t>(12, 1); },
         0, ""},
        {"background", [] { return Record(128, 0x2015).at<int32_t>(12, 0); }, 0, "7:0:0:0"},
        {"scene", [] { return Record(128, 0x2004).at<int32_t>(8, 0).at<int32_t>(12, 3); }, 0,
         "4:0:0:0"},
        {"image type", [] { return Record(128, 0x200C).at<int32_t>(8, 0).at<int32_t>(12, 2); }, 0,
         "4:0:0:0"},
        {"object limits (OD)", [] { return Record(128, 0x201B).at<int32_t>(12, 0); }, 0, ""},
        {"camera param (measurement)",
         [] { return Record(64, 0x3006).at<void*>(8, meaData).at<int32_t>(16, 0); }, 0, ""},
        {"fusion command 3",
         [] { return Record(64, 0x2057).at<int32_t>(12, 3).at<int64_t>(16, 7); }, 0, ""},
        {"fusion command 2", [] { return Record(64, 0x2057).at<int32_t>(12, 2); }, -2, ""},
        {"calibrate handle", [] { return Record(64, 0x2007); }, 0, ""},
        {"function mask", [] { return Record(128, 0x2014); }, 0, ""},
        {"detect anything",
         [] {
             return Record(64, 0x206A).at<int32_t>(8, 0x1001).at<int32_t>(12, 2).at<int32_t>(16, 1);
         },
         0, "7:1:0:0 4:1:0:0 6:1:0:0 5:1:0:0 8:1:0:0 6:5:0:0 5:5:0:0 8:5:0:0"},
        {"transfer data",
         [] { return Record(64, 0x2039).at<void*>(8, &dummyHandle).at<int32_t>(24, 0); }, 0,
         "5:6:1039:0 8:6:0:0"},
    };
    for (const Row& row : rows) {
        CmdRecord::get().clear();
        Record r = row.make();
        EXPECT_EQ(send(r), row.status) << row.what;
        EXPECT_EQ(CmdRecord::get().trace(), row.reaches) << row.what;
    }
    // The line calibration hands the engine its calibration data, not the command record.
    calData[0] = 0x5A;
    calData[127] = 0xA5;
    CmdRecord::get().clear();
    Record cal = Record(64, 0x2003).at<void*>(8, calData).at<int32_t>(16, 0);
    ASSERT_EQ(send(cal), 0);
    bool seen = false;
    for (const Seen& s : CmdRecord::get().all()) {
        if (s.alg != 8 || s.cmd != 1024) continue;
        seen = true;
        ASSERT_GE(s.param.size(), 128u);
        EXPECT_EQ(memcmp(s.param.data(), calData, 128), 0);
    }
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace ivstest

namespace ivstest {
namespace {

TEST_F(IvsCommands, RefusalsByStateChannelHandleAndMask) {
    handle(3, false);
    // Before the set-up: nothing to address yet; the stored-only commands work.
    std::vector<uint8_t> filter(128, 0);
    Record size(128, 0x2001);
    size.at<void*>(8, filter.data()).at<int32_t>(16, 1);
    EXPECT_EQ(send(size), -1);
    Record test(64, 0x2005);
    EXPECT_EQ(send(test), -2);
    std::vector<uint8_t> image(128, 0);
    memcpy(image.data(), std::vector<int32_t>{320, 180}.data(), 8);
    Record info(128, 0x201F);
    info.at<void*>(8, image.data());
    EXPECT_EQ(send(info), 0);
    Record region(128, 0x2002);
    EXPECT_EQ(send(region), -1) << "no region cache before the set-up";
    Record limits(128, 0x201B);
    EXPECT_EQ(send(limits), -2) << "no container before the set-up";
    static int callback;
    Record trans(64, 0x2039);
    trans.at<void*>(8, &callback);
    EXPECT_EQ(send(trans), -15) << "no container to hand the callback to";
    // The commands that hand the engine a handle or the databases need the set-up first.
    static int earlyHandle;
    static uint8_t earlyDb[64];
    const std::vector<std::pair<const char*, Record>> beforeSetUp = {
        {"qbic", Record(64, 0x2012).at<void*>(8, &earlyHandle)},
        {"feature", Record(64, 0x206C).at<void*>(8, &earlyHandle)},
        {"active db", Record(128, 0x200E).at<void*>(8, earlyDb).at<int32_t>(16, 1)},
    };
    for (auto row : beforeSetUp) {
        m_log.clear();
        EXPECT_EQ(send(row.second), -1) << row.first;
        EXPECT_TRUE(m_log.has("ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT must call first!"))
            << row.first;
    }
    zvivs_rule_cfg_t rule;
    memset(&rule, 0, sizeof(rule));
    EXPECT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, 1, &rule), -91);
    EXPECT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, 1, nullptr), -2);
    EXPECT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, -1, &rule), -2) << "a negative count";
    // An interface that no IDS object stands behind.
    ivs_handle_t blank;
    memset(&blank, 0, sizeof(blank));
    m_log.clear();
    EXPECT_EQ(m_h->common.UpdateRuleInfo(&blank.common, 1, &rule), -2);
    EXPECT_TRUE(m_log.has("pObj is NULL, Check if call update init"));
    // A detector parameter finds the camera its channel place first, then answers 0 without a
    // container; a type the detector does not take answers 0 before that question.
    std::vector<uint8_t> odr(128, 0), prm(128, 0);
    void* odrData = odr.data();
    int32_t eight = 8, nine = 9;
    static const char* detector = "IDS_ALGID_OD_IVS_CNN";
    memcpy(prm.data() + 8, &detector, sizeof(detector));
    memcpy(prm.data() + 16, &odrData, sizeof(odrData));
    memcpy(prm.data() + 24, &nine, 4);
    Record multi(128, 0x201C);
    multi.at<int32_t>(8, 0).at<int32_t>(12, 1).at<void*>(16, prm.data());
    m_log.clear();
    EXPECT_EQ(send(multi), 0);
    EXPECT_FALSE(m_log.has("must call first"));
    memcpy(prm.data() + 24, &eight, 4);
    EXPECT_EQ(send(multi), 0);
    EXPECT_TRUE(m_log.has("must call first"));
    zvivs_ids_channel_t* placed = nullptr;
    EXPECT_EQ(ZVIVS_IDS_GetChannel(obj(), &placed, 0), 0);
    EXPECT_EQ(m_host->setUp(m_h), 0);
    firstFrame(0);
    firstFrame(1);
    // Camera 2 takes the last place; its engine handle does not exist: the query and the preset
    // answer what the check answers (1: no handle for the camera). Camera 5 finds none: -15.
    Record query(256, 0x2035);
    query.at<int32_t>(8, 2);
    m_log.clear();
    EXPECT_EQ(send(query), 1);
    EXPECT_TRUE(m_log.has("GetRtObjInfoInRegion failed with Tba has not been created, status=1"));
    Record preset(128, 0x2038);
    preset.at<int32_t>(16, 2);
    EXPECT_EQ(send(preset), 1);
    // A tracking id for camera 2 finds no tracker handle: -15, and neither algorithm hears it.
    CmdRecord::get().clear();
    Record sot2(128, 0x201D);
    sot2.at<int32_t>(8, 7).at<int32_t>(12, 2);
    EXPECT_EQ(send(sot2), -15);
    EXPECT_TRUE(m_log.has("OT_IVS_CNN may not create yet, status:-15"));
    EXPECT_EQ(CmdRecord::get().trace(), "");
    // With the tracker left out by the function mask the engine is asked alone: -15 as well.
    obj()->caps.func_mask = 1ll << 50;
    m_log.clear();
    EXPECT_EQ(send(sot2), -15);
    EXPECT_TRUE(m_log.has("TBA not create yet, status:-15"));
    EXPECT_FALSE(m_log.has("OT_IVS_CNN may not create yet"));
    EXPECT_EQ(CmdRecord::get().trace(), "");
    obj()->caps.func_mask = 0;
    // A heat map for camera 2 answers 0 without asking the container: its copy waits for the
    // engine's handle in the camera's record.
    obj()->cfg.tba.use_heatmap = 1;
    Record heat2(128, 0x200A);
    heat2.at<int32_t>(8, 6).at<int32_t>(12, 2);
    m_log.clear();
    EXPECT_EQ(send(heat2), 0);
    EXPECT_TRUE(m_log.has("camera id 2's TBA algHandle haven't been created"));
    EXPECT_EQ(CmdRecord::get().trace(), "");
    zvivs_ids_chn_info_t* info2 = ZVIVS_IDS_ChnInfoGet(obj(), 2, 0);
    ASSERT_NE(info2, nullptr);
    EXPECT_EQ(memcmp(reinterpret_cast<uint8_t*>(info2) + 132, heat2.bytes.data(), 128), 0);
    obj()->cfg.tba.use_heatmap = 0;
    // Camera 5 finds no channel: each command that addresses its algorithms answers -15.
    static uint8_t calData5[1968], rectData5[64];
    std::vector<uint8_t> filter5(128, 0);
    const std::vector<std::pair<const char*, Record>> noPlace = {
        {"test calibrate", Record(64, 0x2005).at<int32_t>(24, 5)},
        {"calibrate", Record(64, 0x2003).at<void*>(8, calData5).at<int32_t>(16, 5)},
        {"calibrate rect", Record(128, 0x2028).at<void*>(40, rectData5).at<int32_t>(60, 5)},
        {"verify rect", Record(64, 0x2029).at<int32_t>(32, 5)},
        {"size filter",
         Record(128, 0x2001).at<void*>(8, filter5.data()).at<int32_t>(16, 1).at<int32_t>(20, 5)},
        {"sensitivity", Record(128, 0x200D).at<int32_t>(8, 50).at<int32_t>(12, 5)},
    };
    for (auto row : noPlace) {
        m_log.clear();
        EXPECT_EQ(send(row.second), -15) << row.first;
        EXPECT_TRUE(m_log.has("chnHanle")) << row.first;
    }
    trans.at<int32_t>(24, 5);
    EXPECT_EQ(send(trans), -15);
    // The heat map's copy is kept before the camera is addressed: camera 5's first frame would
    // find it even though the command found no channel.
    obj()->cfg.tba.use_heatmap = 1;
    Record heat5(128, 0x200A);
    heat5.at<int32_t>(8, 4).at<int32_t>(12, 5);
    EXPECT_EQ(send(heat5), -15);
    zvivs_ids_chn_info_t* info5 = ZVIVS_IDS_ChnInfoGet(obj(), 5, 0);
    ASSERT_NE(info5, nullptr);
    EXPECT_EQ(memcmp(reinterpret_cast<uint8_t*>(info5) + 132, heat5.bytes.data(), 128), 0);
    obj()->cfg.tba.use_heatmap = 0;
    Record negative(64, 0x2005);
    negative.at<int32_t>(24, -1);
    EXPECT_EQ(send(negative), -2);
    // A function mask that leaves out the behaviour engine: the test reaches nothing, the
    // sensitivity still reaches the tracker and the merge.
    obj()->caps.func_mask = 1;
    CmdRecord::get().clear();
    Record onZero(64, 0x2005);
    EXPECT_EQ(send(onZero), 0);
    Record sens(128, 0x200D);
    sens.at<int32_t>(8, 0).at<int32_t>(12, 0);
    obj()->cfg.alg_sensitivity = 60;
    EXPECT_EQ(send(sens), 0);
    EXPECT_EQ(CmdRecord::get().trace(), "6:0:4:0 5:0:1028:0");
    EXPECT_EQ(obj()->cfg.alg_sensitivity, 0) << "kept for the handles made later";
    // The engine's own commands then reach nothing and answer 0.
    static uint8_t calData[1968], rectData[64], dbInfo[64];
    static int dummyHandle;
    Picture* base = m_host->picture(0, 98);
    obj()->cfg.tba.use_heatmap = 1;
    const std::vector<std::pair<const char*, std::function<Record()>>> engineOnly = {
        {"calibrate", [] { return Record(64, 0x2003).at<void*>(8, calData); }},
        {"calibrate rect", [] { return Record(128, 0x2028).at<void*>(40, rectData); }},
        {"verify rect", [] { return Record(64, 0x2029); }},
        {"heat map", [] { return Record(128, 0x200A).at<int32_t>(8, 5); }},
        {"base map", [base] { return Record(128, 0x2018).at<void*>(8, &base->pic); }},
        {"objects in region", [] { return Record(256, 0x2035); }},
        {"preset", [] { return Record(128, 0x2038); }},
        {"qbic", [] { return Record(64, 0x2012).at<void*>(8, &dummyHandle); }},
        {"accurate", [] { return Record(128, 0x2058); }},
        {"feature", [] { return Record(64, 0x206C).at<void*>(8, &dummyHandle); }},
        {"active db", [] { return Record(128, 0x200E).at<void*>(8, dbInfo).at<int32_t>(16, 1); }},
    };
    for (const auto& row : engineOnly) {
        CmdRecord::get().clear();
        Record r = row.second();
        EXPECT_EQ(send(r), 0) << row.first;
        EXPECT_EQ(CmdRecord::get().trace(), "") << row.first;
    }
    obj()->cfg.tba.use_heatmap = 0;
    obj()->caps.func_mask = 0;
    // Handles and databases the engine is given must be there, for a camera.
    const std::vector<std::pair<const char*, Record>> refused = {
        {"qbic of camera -1", Record(64, 0x2012).at<void*>(8, &dummyHandle).at<int32_t>(16, -1)},
        {"qbic without handle", Record(64, 0x2012)},
        {"feature of camera -1", Record(64, 0x206C).at<void*>(8, &dummyHandle).at<int32_t>(16, -1)},
        {"feature without handle", Record(64, 0x206C)},
        {"no databases", Record(128, 0x200E).at<void*>(8, dbInfo).at<int32_t>(16, 0)},
        {"databases without information", Record(128, 0x200E).at<int32_t>(16, 1)},
        {"databases of camera -1",
         Record(128, 0x200E).at<void*>(8, dbInfo).at<int32_t>(16, 1).at<int32_t>(20, -1)},
        {"rectangle calibration without its rectangles", Record(128, 0x2028)},
        {"line calibration without its data", Record(64, 0x2003)},
        {"radar fusion command 5", Record(64, 0x2057).at<uint32_t>(12, 5)},
        {"accurate mode of camera -1", Record(128, 0x2058).at<int32_t>(12, -1)},
    };
    for (auto row : refused) EXPECT_EQ(send(row.second), -2) << row.first;
    Record sens101(128, 0x200D);
    sens101.at<int32_t>(8, 101);
    EXPECT_EQ(send(sens101), -2);
    // Heat map without the capability; size filters with 0, 11 and crossed bounds.
    Record heat(128, 0x200A);
    EXPECT_EQ(send(heat), -7);
    for (int32_t n : {0, 11}) {
        Record r(128, 0x2001);
        r.at<void*>(8, filter.data()).at<int32_t>(16, n);
        EXPECT_EQ(send(r), -2) << n;
    }
    memcpy(filter.data() + 4, std::vector<int32_t>{20, 10, 0, 5}.data(), 16);
    EXPECT_EQ(send(size), -2);
    EXPECT_TRUE(m_log.has("invalid parameter. num=1 width[min:20, max:10]"));
    memcpy(filter.data() + 4, std::vector<int32_t>{10, 20, 6, 5}.data(), 16);
    EXPECT_EQ(send(size), -2) << "crossed heights";
    // Only the counted filters are checked.
    std::vector<uint8_t> two(256, 0);
    memcpy(two.data() + 128 + 4, std::vector<int32_t>{20, 10, 0, 5}.data(), 16);
    Record first(128, 0x2001);
    first.at<void*>(8, two.data()).at<int32_t>(16, 1);
    EXPECT_EQ(send(first), 0);
    Record both(128, 0x2001);
    both.at<void*>(8, two.data()).at<int32_t>(16, 2);
    EXPECT_EQ(send(both), -2) << "the second filter's crossed widths";
    // Image information for more cameras than the handle has: the fourth is refused.
    for (int32_t cam : {1, 2}) {
        memcpy(image.data() + 24, &cam, 4);
        EXPECT_EQ(send(info), 0);
    }
    int32_t fourth = 3;
    memcpy(image.data() + 24, &fourth, 4);
    EXPECT_EQ(send(info), -2);
    EXPECT_TRUE(m_log.has("Save too many video info!"));
}

TEST_F(IvsCommands, SolutionFunctionAndCallbackWaitForTheFirstFrame) {
    handle();
    static int callback;
    Record solu(64, 0x206A);
    solu.at<int32_t>(8, 0x1001).at<int32_t>(12, 2).at<int32_t>(16, 1).at<int32_t>(20, 0);
    EXPECT_EQ(send(solu), 0);
    EXPECT_EQ(CmdRecord::get().trace(), "");
    Record trans(64, 0x2039);
    trans.at<void*>(8, &callback).at<int32_t>(24, 0);
    EXPECT_EQ(send(trans), 0);
    EXPECT_EQ(CmdRecord::get().trace(), "");
    firstFrame(0);
    std::string first = CmdRecord::get().trace();
    for (const char* w : {"6:5:0:0", "5:5:0:0", "8:5:0:0", "5:6:1039:0", "8:6:0:0"})
        EXPECT_NE(first.find(w), std::string::npos) << w << " in " << first;
    // Once the handles exist: flushed first, then distributed.
    CmdRecord::get().clear();
    EXPECT_EQ(send(solu), 0);
    EXPECT_EQ(CmdRecord::get().trace(),
              "7:1:0:0 4:1:0:0 6:1:0:0 5:1:0:0 8:1:0:0 6:5:0:0 5:5:0:0 8:5:0:0");
    // Scan mode reaches motion detection through its bound handle as well.
    CmdRecord::get().clear();
    Record scan(64, 0x206A);
    scan.at<int32_t>(8, 0x1001).at<int32_t>(12, 5).at<int32_t>(16, 1).at<int32_t>(20, 0);
    EXPECT_EQ(send(scan), 0);
    EXPECT_NE(CmdRecord::get().trace().find("7:5:0:0"), std::string::npos)
        << CmdRecord::get().trace();
    EXPECT_NE(obj()->fq.alg_comm.que, nullptr);
    // Not in the 0x1000 group: nothing but the flush; a null callback is refused.
    CmdRecord::get().clear();
    Record foreign(64, 0x206A);
    foreign.at<int32_t>(8, 0x2001).at<int32_t>(12, 2).at<int32_t>(20, 0);
    EXPECT_EQ(send(foreign), 0);
    EXPECT_EQ(CmdRecord::get().trace().find(":5:"), std::string::npos);
    Record noCb(64, 0x2039);
    EXPECT_EQ(send(noCb), -2);
}

// What the algorithms receive: a solution function as a copy whose head reads 64 and 5 and whose
// fields are the command's; the transfer-data registration as the host sent it.
TEST_F(IvsCommands, SolutionFunctionCopyAndRegistrationReachTheAlgorithms) {
    handle();
    firstFrame(0);
    CmdRecord::get().clear();
    Record solu(64, 0x206A);
    solu.at<int32_t>(8, 0x1003).at<int32_t>(12, 2).at<int32_t>(16, 1).at<int32_t>(20, 0);
    solu.at<int32_t>(40, 77);
    ASSERT_EQ(send(solu), 0);
    static int callback, context;
    Record trans(64, 0x2039);
    trans.at<void*>(8, &callback).at<void*>(16, &context).at<int32_t>(24, 0).at<int32_t>(60, 5);
    ASSERT_EQ(send(trans), 0);
    int solutions = 0, registrations = 0;
    for (const Seen& s : CmdRecord::get().all()) {
        SCOPED_TRACE(s.alg);
        if (s.kind == 5 || s.kind == 6) {
            ASSERT_EQ(s.param.size(), 64u);
        }
        if (s.kind == 5) {
            ++solutions;
            EXPECT_EQ(s.size, s.alg == ZVIVS_VDS_ALGID_TBA ? 32u : 24u);
            EXPECT_EQ(zvivs_rd<uint32_t>(s.param.data(), 0), 64u);
            EXPECT_EQ(zvivs_rd<uint32_t>(s.param.data(), 4), 5u);
            EXPECT_EQ(memcmp(s.param.data() + 8, solu.bytes.data() + 8, 56), 0);
        } else if (s.kind == 6) {
            ++registrations;
            EXPECT_EQ(s.size, s.alg == ZVIVS_VDS_ALGID_TBA ? 32u : 24u);
            EXPECT_EQ(memcmp(s.param.data(), trans.bytes.data(), 64), 0);
        }
    }
    EXPECT_EQ(solutions, 3) << "tracker, detector and engine";
    EXPECT_EQ(registrations, 2) << "tracker and engine";
}

TEST_F(IvsCommands, RegionFiltersSceneImageTypeAndCameraRemoval) {
    handle();
    zvivs_ids_area_list_t detect;
    memset(&detect, 0, sizeof(detect));
    detect.polygon_nr = 2;
    detect.polygons[0].point_nr = 4;
    auto region = [&](int32_t type, const void* d) {
        Record r(128, 0x2002);
        r.at<const void*>(8, d).at<int32_t>(24, 0).at<int32_t>(40, type);
        return send(r);
    };
    for (int32_t type = 1; type <= 6; ++type) EXPECT_EQ(region(type, nullptr), 0);
    int32_t row = ZVIVS_IDS_GetRegionFilterCacheIndex(obj(), 0);
    ASSERT_GE(row, 0);
    zvivs_ids_region_filter_t& r = obj()->fq.region_cache[row];
    EXPECT_EQ(r.row_nr, 6);
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(r.rows[k].filter_type, k + 1);
    EXPECT_EQ(region(7, nullptr), -1);
    // A slot carries the command's size and camera on to the frames.
    Record other(128, 0x2002);
    other.at<int32_t>(24, 1).at<int32_t>(40, 2);
    ASSERT_EQ(send(other), 0);
    const int32_t otherRow = ZVIVS_IDS_GetRegionFilterCacheIndex(obj(), 1);
    ASSERT_GE(otherRow, 0);
    const zvivs_ids_region_filter_t& o = obj()->fq.region_cache[otherRow];
    EXPECT_EQ(o.camera_id, 1);
    ASSERT_EQ(o.row_nr, 1);
    EXPECT_EQ(o.rows[0].camera_id, 1);
    EXPECT_EQ(o.rows[0].value, 128u);
    EXPECT_EQ(o.rows[0].filter_type, 2);
    EXPECT_EQ(region(3, &detect), 0);
    EXPECT_EQ(r.rows[2].detect->polygon_nr, 2);
    EXPECT_EQ(r.rows[2].mask->polygon_nr, 0);
    // Counts beyond the room are kept as sent: the frames cut them.
    detect.polygons[1].point_nr = 31;
    detect.polygon_nr = 11;
    EXPECT_EQ(region(3, &detect), 0);
    EXPECT_EQ(r.rows[2].detect->polygon_nr, 11);
    EXPECT_EQ(r.rows[2].detect->polygons[1].point_nr, 31);
    // A filter sent again without a mask leaves its slot's mask empty.
    Record masked(128, 0x2002);
    masked.at<const void*>(8, &detect)
        .at<const void*>(16, &detect)
        .at<int32_t>(24, 0)
        .at<int32_t>(40, 3);
    EXPECT_EQ(send(masked), 0);
    EXPECT_EQ(r.rows[2].mask->polygon_nr, 11);
    EXPECT_EQ(region(3, &detect), 0);
    EXPECT_EQ(r.rows[2].mask->polygon_nr, 0);
    EXPECT_EQ(region(0, &detect), 0);
    EXPECT_EQ(r.row_nr, 1);
    EXPECT_EQ(r.rows[0].filter_type, 0) << "type 0 takes slot 0";
    EXPECT_EQ(r.rows[0].detect->polygon_nr, 11);
    // A negative id names no camera: no record is taken.
    Record nobody(128, 0x2002);
    nobody.at<int32_t>(24, -1).at<int32_t>(40, 0);
    EXPECT_EQ(send(nobody), -1);
    EXPECT_TRUE(m_log.has("camID error or channel if full ! camID : -1"));
    for (int32_t i = 0; i < obj()->caps.max_channel_nr; ++i) {
        if (obj()->fq.region_cache[i].camera_id == -1) {
            EXPECT_EQ(obj()->fq.region_cache[i].row_nr, 0) << i;
        }
    }

    firstFrame(0);
    // Scene: kept in the handle, the detector restarts with create information for it.
    CmdRecord::get().clear();
    Record scene(128, 0x2004);
    scene.at<int32_t>(8, 0).at<int32_t>(12, 3).at<int32_t>(16, 2);
    EXPECT_EQ(send(scene), 0);
    EXPECT_EQ(obj()->cfg.alg_scene, 3);
    EXPECT_EQ(obj()->cfg.alg_sub_scene, 2);
    auto seen = CmdRecord::get().all();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(zvivs_rd<int32_t>(seen[0].param.data(), 12), 3);
    obj()->caps.scene_mask |= 0x40;
    scene.at<int32_t>(12, 9);
    EXPECT_EQ(send(scene), 0);
    EXPECT_EQ(obj()->cfg.alg_scene, 3);
    obj()->caps.scene_mask &= ~0x40u;
    // Image type: a new one restarts the detector, the same one does nothing; several image types
    // at once refuse the change, a single one allows it.
    Record image(128, 0x200C);
    image.at<int32_t>(8, 0).at<int32_t>(12, 2);
    CmdRecord::get().clear();
    EXPECT_EQ(send(image), 0);
    EXPECT_EQ(CmdRecord::get().trace(), "4:0:0:0");
    CmdRecord::get().clear();
    EXPECT_EQ(send(image), 0);
    EXPECT_EQ(CmdRecord::get().trace(), "");
    obj()->cfg.multi_image_type = 3;
    image.at<int32_t>(12, 1);
    EXPECT_EQ(send(image), 0);
    EXPECT_EQ(obj()->cfg.alg_image_type, 2);
    // One image type in the mask (a single bit) allows the change.
    obj()->cfg.multi_image_type = 4;
    CmdRecord::get().clear();
    EXPECT_EQ(send(image), 0);
    EXPECT_EQ(obj()->cfg.alg_image_type, 1);
    EXPECT_EQ(CmdRecord::get().trace(), "4:0:0:0");
    obj()->cfg.multi_image_type = 0;
    // With no detector running the new type is kept and nothing is flushed or sent.
    obj()->caps.func_mask = 1ll << 50;
    CmdRecord::get().clear();
    image.at<int32_t>(12, 5);
    EXPECT_EQ(send(image), 0);
    EXPECT_EQ(obj()->cfg.alg_image_type, 5);
    EXPECT_EQ(CmdRecord::get().trace(), "");
    obj()->caps.func_mask = 0;

    // Removal: flags other than 1 do nothing; flag 1 deletes the camera's handles, its region
    // filter and its place; its next frame binds it anew.
    IvsTestProbe* p = ZVIVS_TEST_Probe();
    Record off(128, 0x2006);
    zvivs_ids_channel_t* chn = nullptr;
    for (int32_t flag : {0, 2, -1}) {
        off.at<int32_t>(12, 0).at<int32_t>(16, flag);
        EXPECT_EQ(send(off), 0) << flag;
        EXPECT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0) << "only flag 1 removes: " << flag;
    }
    int tracker = p->creates[5], deleted = p->deletes[5];
    ASSERT_NE(ZVIVS_IDS_ChnInfoGet(obj(), 0, 1), nullptr);
    off.at<int32_t>(16, 1);
    EXPECT_EQ(send(off), 0);
    EXPECT_EQ(p->deletes[5], deleted + 1);
    EXPECT_EQ(ZVIVS_IDS_ChnInfoGet(obj(), 0, 0), nullptr) << "its cached settings go with it";
    EXPECT_NE(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0);
    EXPECT_EQ(r.camera_id, -1);
    firstFrame(0, 2);
    EXPECT_EQ(p->creates[5], tracker + 1);
    EXPECT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0);
}

TEST_F(IvsCommands, MultipleParametersGoToTheDetectorByName) {
    handle();
    firstFrame(0);
    std::vector<uint8_t> odr(128, 0), prms(3 * 128, 0);
    for (size_t k = 0; k < odr.size(); ++k) odr[k] = (uint8_t)(k + 1);
    const char* mov = "IDS_ALGID_OD_CNN_MOV";
    const char* wrong = "ids_algid_od_ivs_cnn";
    memcpy(prms.data() + 8, &wrong, sizeof(wrong));
    memcpy(prms.data() + 128 + 8, &mov, sizeof(mov));
    // Unnamed, type 8: the detector's ODR, through its bound handle when it is a part algorithm.
    void* data = odr.data();
    memcpy(prms.data() + 256 + 16, &data, sizeof(data));
    int32_t eight = 8;
    memcpy(prms.data() + 256 + 24, &eight, 4);
    Record multi(128, 0x201C);
    multi.at<int32_t>(8, 0).at<int32_t>(12, 3).at<void*>(16, prms.data());
    CmdRecord::get().clear();
    m_log.clear();
    EXPECT_EQ(send(multi), 0) << "the last record decides";
    EXPECT_TRUE(m_log.has("Can't find alg_id(ids_algid_od_ivs_cnn)"));
    auto seen = CmdRecord::get().all();
    ASSERT_EQ(seen.size(), 1u) << CmdRecord::get().trace();
    EXPECT_EQ(seen[0].alg, 4u);
    EXPECT_EQ(seen[0].cmd, 6u);
    ASSERT_EQ(seen[0].param.size(), 128u);
    EXPECT_EQ(zvivs_rd<uint32_t>(seen[0].param.data(), 0), 128u);
    EXPECT_EQ(memcmp(seen[0].param.data() + 4, odr.data() + 4, 20), 0) << "bytes 4, 8 and 16";
    EXPECT_EQ(std::vector<uint8_t>(seen[0].param.begin() + 24, seen[0].param.end()),
              std::vector<uint8_t>(104, 0))
        << "nothing else of the data";
    // One named record at a time: what each name and type sends to the detector.
    std::vector<uint8_t> roi(128, 0x33), camInfo(128, 0);
    zvivs_ids_area_list_t area;
    memset(&area, 0, sizeof(area));
    area.polygon_nr = 1;
    const void* areaPtr = &area;
    memcpy(roi.data() + 8, &areaPtr, sizeof(areaPtr));
    camInfo[12] = 250;
    struct One {
        const char* name;
        int32_t type;
        const uint8_t* data;
        const char* trace;
    } ones[] = {
        {"IDS_ALGID_OD_IVS_CNN", 3, roi.data(), "4:0:1:0"},
        {"ZVIVS_VDS_ALGID_OD_IVS_CNN", 5, camInfo.data(), "4:0:4:0"},
        {"IDS_ALGID_OD_IVS_CNN", 9, roi.data(), ""},
        {"ZVIVS_VDS_ALGID_OD_CNN_MOV", 8, odr.data(), ""},
        {"IDS_ALGID_MOTION_DETECTION", 8, odr.data(), ""},
        {"IDS_ALGID_OT_IVS_CNN", 8, odr.data(), ""},
    };
    for (const One& o : ones) {
        std::vector<uint8_t> one(128, 0);
        memcpy(one.data() + 8, &o.name, sizeof(o.name));
        memcpy(one.data() + 16, &o.data, sizeof(o.data));
        memcpy(one.data() + 24, &o.type, 4);
        Record r(128, 0x201C);
        r.at<int32_t>(8, 0).at<int32_t>(12, 1).at<void*>(16, one.data());
        CmdRecord::get().clear();
        EXPECT_EQ(send(r), 0) << o.name << " " << o.type;
        EXPECT_EQ(CmdRecord::get().trace(), o.trace) << o.name << " " << o.type;
        auto got = CmdRecord::get().all();
        if (got.size() != 1) continue;
        if (o.type == 3) {
            EXPECT_EQ(memcmp(got[0].param.data(), roi.data(), 128), 0) << "the data itself";
        } else {
            EXPECT_EQ(zvivs_rd<uint32_t>(got[0].param.data(), 0), 128u);
            EXPECT_EQ(zvivs_rd<const uint8_t*>(got[0].param.data(), 8), camInfo.data());
            EXPECT_NE(zvivs_rd<const uint8_t*>(got[0].param.data(), 16), nullptr);
        }
    }
    multi.at<int32_t>(12, 1);
    EXPECT_EQ(send(multi), -1);
    // An empty list (also a negative count) answers 0; a count without its array is refused.
    CmdRecord::get().clear();
    multi.at<int32_t>(12, -1);
    EXPECT_EQ(send(multi), 0);
    multi.at<int32_t>(12, 0);
    EXPECT_EQ(send(multi), 0);
    EXPECT_EQ(CmdRecord::get().trace(), "");
    multi.at<int32_t>(12, 2).at<void*>(16, nullptr);
    EXPECT_EQ(send(multi), -2);
    // A record of a type the detector takes, without its data: refused, nothing sent.
    std::vector<uint8_t> bare(128, 0);
    memcpy(bare.data() + 24, &eight, 4);
    multi.at<int32_t>(12, 1).at<void*>(16, bare.data());
    EXPECT_EQ(send(multi), -2);
    EXPECT_EQ(CmdRecord::get().trace(), "");
}

}  // namespace
}  // namespace ivstest

namespace ivstest {
namespace {

// A rule of the given camera whose functions have the given types (function blocks of 64 bytes:
// byte size, type, id, enable, alarm status).
struct Rules {
    std::vector<zvivs_rule_cfg_t> rules;
    std::vector<std::vector<uint8_t>> funcs;
    void add(uint32_t camera, std::vector<uint32_t> types, uint32_t baseType = 1,
             uint32_t alarm = 0) {
        zvivs_rule_cfg_t r;
        memset(&r, 0, sizeof(r));
        r.byte_size = sizeof(r);
        r.rule_id = (uint32_t)rules.size() + 1;
        r.base_type = baseType;
        r.camera_id = camera;
        r.word96 = 7;
        r.function_nr = (int32_t)types.size();
        rules.push_back(r);
        for (uint32_t t : types) {
            funcs.emplace_back(64, 0);
            uint32_t head[5] = {64, t, 1, 1, alarm};
            memcpy(funcs.back().data(), head, sizeof(head));
        }
    }
    // Points the rules at their function blocks once all are added.
    zvivs_rule_cfg_t* data() {
        size_t f = 0;
        for (zvivs_rule_cfg_t& r : rules)
            for (int32_t i = 0; i < r.function_nr; ++i) r.function_info_ptr[i] = funcs[f++].data();
        return rules.data();
    }
};

std::vector<Seen> engineLists() {
    std::vector<Seen> out;
    for (Seen& s : CmdRecord::get().all())
        if (s.alg == ZVIVS_VDS_ALGID_TBA && s.cmd == 1024 && s.type == 7) out.push_back(s);
    return out;
}

TEST_F(IvsCommands, RulesReachTheEngineOfTheFirstRulesCamera) {
    handle();
    auto update = [&](Rules& r) {
        return m_h->common.UpdateRuleInfo(&m_h->common, (int32_t)r.rules.size(), r.data());
    };
    // Three rules: one list for camera 1, whose engine handle the rules make.
    Rules three;
    three.add(1, {0x10001});
    three.add(1, {0x10002});
    three.add(0, {0x10001});
    EXPECT_EQ(update(three), 0);
    auto lists = engineLists();
    ASSERT_EQ(lists.size(), 1u);
    // The engine's control record: 0 at 0, sub-command 0 at 4, library command 1024 at 8.
    EXPECT_EQ(lists[0].size, 0u);
    EXPECT_EQ(lists[0].kind, 0u);
    ASSERT_EQ(lists[0].rules.size(), 3u);
    EXPECT_EQ(lists[0].rules[0].camera_id, 1u);
    EXPECT_EQ(lists[0].rules[2].camera_id, 0u);
    EXPECT_EQ(lists[0].rules[0].word96, 7u);
    // More rules than the caps allow are cut; the input log still lists them all.
    CmdRecord::get().clear();
    m_log.clear();
    Rules many;
    for (int i = 0; i < 25; ++i) many.add(0, {0x10001});
    EXPECT_EQ(update(many), 0);
    ASSERT_EQ(engineLists().size(), 1u);
    EXPECT_EQ(engineLists()[0].rules.size(), 20u);
    EXPECT_TRUE(m_log.has(
        "rule_nr=25 greater than pObj->caps.common.max_rule_nr=20, use valid_rule_nr=20"));
    EXPECT_TRUE(m_log.has("Input Rule:rule[25], func_type=0x10001"));
    // Two engine functions keep a rule twice, both with its first function; a function of another
    // kind and an unsupported rule type are dropped; function counts beyond 8 drop the rule.
    CmdRecord::get().clear();
    m_log.clear();
    Rules mixed;
    mixed.add(0, {0x10001, 0x10035});
    mixed.add(0, {0x20001});
    mixed.add(0, {0x10002}, 2);
    // One function counted: an engine function lying beyond the count is not read.
    mixed.add(0, {0x20002});
    std::vector<uint8_t> beyond(64, 0);
    const uint32_t beyondHead[5] = {64, 0x10002, 1, 1, 0};
    memcpy(beyond.data(), beyondHead, sizeof(beyondHead));
    mixed.rules.back().function_info_ptr[1] = beyond.data();
    mixed.add(0, {0x10003}, 8);  // base types 8 and 3 are the engine's as well
    mixed.add(0, {0x10004}, 3);
    EXPECT_EQ(update(mixed), 0);
    ASSERT_EQ(engineLists().size(), 1u);
    auto kept = engineLists()[0].rules;
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[2].base_type, 8u);
    EXPECT_EQ(kept[3].base_type, 3u);
    EXPECT_EQ(kept[0].function_info_ptr[0], kept[1].function_info_ptr[0]);
    EXPECT_EQ(kept[0].function_info_ptr[0], mixed.funcs[0].data()) << "the rule's first function";
    EXPECT_EQ(kept[0].function_info_ptr[1], nullptr) << "the other function pointers stay 0";
    EXPECT_TRUE(m_log.has("unsupport funcType: 131073"));
    EXPECT_TRUE(m_log.has("Rule 65538 base info type 2 not support"));
    Rules broken;
    broken.add(0, {0x10001});
    broken.data();
    broken.rules[0].function_nr = 9;
    CmdRecord::get().clear();
    EXPECT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, 1, broken.rules.data()), 0);
    ASSERT_EQ(engineLists().size(), 1u);
    EXPECT_EQ(engineLists()[0].rules.size(), 0u);
    // The kept list holds 20 copies: eleven rules of two engine functions each fill it.
    CmdRecord::get().clear();
    m_log.clear();
    Rules doubled;
    for (int i = 0; i < 11; ++i) doubled.add(0, {0x10001, 0x10002});
    EXPECT_EQ(update(doubled), 0);
    ASSERT_EQ(engineLists().size(), 1u);
    EXPECT_EQ(engineLists()[0].rules.size(), 20u);
    EXPECT_TRUE(m_log.has("kept rule number is exceed the limit(20)!"));
    // Nothing for the engine at all: camera 0's engine still gets its (empty) list.
    CmdRecord::get().clear();
    Rules none;
    none.add(1, {0x20001});
    EXPECT_EQ(update(none), 0);
    ASSERT_EQ(engineLists().size(), 1u);
    EXPECT_EQ(engineLists()[0].rules.size(), 0u);
}

// With the detector's rule update switched on (video input), the detector gets the kept rules as
// its rule configuration (command 9: a 128-byte record with the kept count) after the engine's
// list; switched off, only the engine hears of them.
TEST_F(IvsCommands, DetectorGetsTheKeptRulesWhenItsRuleUpdateIsOn) {
    handle();
    const int32_t video = obj()->caps.source_mode;
    ASSERT_EQ(video, ZVIVS_SOURCE_VIDEO);
    // Only the switch at 1 on video input: 2 is not on, and picture input never sends them.
    const struct {
        int32_t switchValue, source;
    } cases[] = {{1, video}, {0, video}, {2, video}, {1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.switchValue) + " " + std::to_string(c.source));
        const bool on = c.switchValue == 1 && c.source == video;
        obj()->cfg.od_ivs_cnn.is_update_rule = c.switchValue;
        obj()->caps.source_mode = c.source;
        Rules r;
        r.add(0, {0x10001, 0x10002});
        r.add(0, {0x20001});
        CmdRecord::get().clear();
        ASSERT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, 2, r.data()), 0);
        std::vector<Seen> detector;
        for (const Seen& s : CmdRecord::get().all())
            if (s.alg == ZVIVS_VDS_ALGID_OD_IVS_CNN) detector.push_back(s);
        ASSERT_EQ(engineLists().size(), 1u);
        EXPECT_EQ(engineLists()[0].rules.size(), 2u);
        if (!on) {
            EXPECT_TRUE(detector.empty());
            continue;
        }
        ASSERT_EQ(detector.size(), 1u);
        EXPECT_EQ(detector[0].kind, 0u);
        EXPECT_EQ(detector[0].cmd, 9u);
        ASSERT_EQ(detector[0].param.size(), 128u);
        uint32_t size;
        int32_t count;
        memcpy(&size, detector[0].param.data(), 4);
        memcpy(&count, detector[0].param.data() + 16, 4);
        EXPECT_EQ(size, 128u);
        EXPECT_EQ(count, 2) << "one copy for each engine function of the first rule";
        // Nothing but the size, the list and the count is set in the record.
        std::vector<uint8_t> rest(detector[0].param.begin() + 20, detector[0].param.end());
        rest.insert(rest.end(), detector[0].param.begin() + 4, detector[0].param.begin() + 8);
        EXPECT_EQ(std::count(rest.begin(), rest.end(), 0), (long)rest.size());
    }
    obj()->caps.source_mode = video;
}

// Parameters for a bound algorithm reach its handle for that camera only; an algorithm that is
// not configured gets nothing; without a container, or for a camera without a channel, nothing
// is sent.
TEST_F(IvsCommands, BoundHandleParametersReachTheCamerasHandle) {
    handle(2, false);
    zvivs_sdk_alg_od_control_t ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    ctrl.cmd = 77;
    EXPECT_EQ(ZVIVS_IDS_UpdateBindPartAlgPrm(obj(), ZVIVS_VDS_ALGID_MOTION_DETECTION, 0, &ctrl), -2)
        << "no container yet";
    EXPECT_EQ(m_host->setUp(m_h), 0);
    EXPECT_EQ(ZVIVS_IDS_UpdateBindPartAlgPrm(obj(), ZVIVS_VDS_ALGID_MOTION_DETECTION, 1, &ctrl),
              ZVIVS_VDS_ENOCHANNEL)
        << "camera 1 has no channel yet";
    firstFrame(0);
    firstFrame(1);
    CmdRecord::get().clear();
    EXPECT_EQ(ZVIVS_IDS_UpdateBindPartAlgPrm(obj(), ZVIVS_VDS_ALGID_MOTION_DETECTION, 1, &ctrl), 0);
    EXPECT_EQ(CmdRecord::get().trace(false), "7:0:77:0") << "one handle: camera 1's";
    CmdRecord::get().clear();
    m_log.clear();
    EXPECT_EQ(ZVIVS_IDS_UpdateBindPartAlgPrm(obj(), ZVIVS_VDS_ALGID_OD, 1, &ctrl), 0);
    EXPECT_EQ(CmdRecord::get().trace(false), "");
    EXPECT_TRUE(m_log.has("alg_id:1 not found"));
}

// The batch counter of a call: it rises at every batch_size-th picture and again where a camera
// repeats, and never goes back.
TEST_F(IvsCommands, BatchIndexRisesPerBatchAndAtARepeatedCamera) {
    handle(4);
    struct Case {
        int32_t batch;
        std::vector<uint32_t> cameras;
        uint32_t rise;
        int32_t source;
    } cases[] = {
        {4, {0, 1, 2, 3}, 1, ZVIVS_SOURCE_VIDEO},
        {2, {0, 1, 2, 3}, 2, ZVIVS_SOURCE_VIDEO},
        {4, {0, 0}, 2, ZVIVS_SOURCE_VIDEO},
        {4, {1, 2, 1, 2}, 2, ZVIVS_SOURCE_VIDEO},
        {1, {3}, 1, ZVIVS_SOURCE_VIDEO},
        // Pictures look for a repeated camera only when a call carries more than one.
        {4, {2, 2}, 2, ZVIVS_SOURCE_PICTURE},
    };
    const int32_t batch = obj()->caps.batch_size, source = obj()->caps.source_mode;
    uint32_t frame = 1;
    for (const Case& c : cases) {
        obj()->caps.batch_size = c.batch;
        obj()->caps.source_mode = c.source;
        std::vector<Picture*> pics;
        for (uint32_t cam : c.cameras) pics.push_back(m_host->picture(cam, frame++));
        const uint32_t before = obj()->batch_counter;
        ASSERT_EQ(m_host->submit(m_h, pics), 0);
        EXPECT_EQ(obj()->batch_counter - before, c.rise) << c.batch << "/" << c.cameras.size();
        m_done += (int)pics.size();
        ASSERT_TRUE(waitFor([&] { return m_host->released().done.load() >= m_done; }));
        m_host->drainOnce(m_h);
    }
    obj()->caps.batch_size = batch;
    obj()->caps.source_mode = source;
}

// A camera's first frame makes its handles for the handle's algorithms, also when that frame's
// own function mask leaves some of them out; the frame itself runs without them.
TEST_F(IvsCommands, AFramesFunctionMaskDoesNotThinTheCamerasHandles) {
    handle(2);
    IvsTestProbe* p = ZVIVS_TEST_Probe();
    uint8_t maskRecord[16];
    memset(maskRecord, 0, sizeof(maskRecord));
    const int64_t detectAndTrack = 1;  // leaves out FAOA and the rule engine
    memcpy(maskRecord + 8, &detectAndTrack, sizeof(detectAndTrack));
    zvivs_vds_per_frame_cfg_t pfc;
    memset(&pfc, 0, sizeof(pfc));
    pfc.type = 2;
    pfc.func_mask = maskRecord;
    Picture* first = m_host->picture(0, 1);
    first->pic.per_frame_cfg = &pfc;
    const int engine = p->processed[ZVIVS_VDS_ALGID_TBA];
    ASSERT_EQ(m_host->submit(m_h, {first}), 0);
    ++m_done;
    ASSERT_TRUE(waitFor([&] { return m_host->released().done.load() >= m_done; }));
    m_host->drainOnce(m_h);
    EXPECT_EQ(p->creates[ZVIVS_VDS_ALGID_TBA], 1) << "the engine's handle for camera 0";
    EXPECT_EQ(p->creates[ZVIVS_VDS_ALGID_OT_IVS_CNN], 1);
    EXPECT_EQ(p->processed[ZVIVS_VDS_ALGID_TBA], engine) << "not run for the masked frame";
    firstFrame(0, 2);
    EXPECT_EQ(p->creates[ZVIVS_VDS_ALGID_TBA], 1);
    EXPECT_EQ(p->processed[ZVIVS_VDS_ALGID_TBA], engine + 1) << "the next frame reaches it";
}

// A repeated set-up refreshes the object limits: the maximum object number from the last
// all-objects entry (1..100, else 100), the alert object capacity from it, and the result object
// limit from the tracker's detection maximum; a count beyond 213 keeps the entries it had.
TEST_F(IvsCommands, SetUpObjectLimits) {
    handle(2);
    struct Entry {
        uint32_t size, type;
        int32_t max;
        uint8_t rest[52];
    };
    static_assert(sizeof(Entry) == 64, "object-limit entry");
    struct Case {
        std::vector<Entry> entries;
        int32_t count;  // -1: the number of entries
        int32_t maxObj, alertCap, entriesKept;
    } cases[] = {
        {{}, -1, 100, 128, 0},
        {{{64, 0, 150, {}}}, -1, 100, 128, 1},
        {{{64, 0, 20, {}}}, -1, 20, 25, 1},
        {{{64, 1, 5, {}}, {64, 0, 50, {}}}, -1, 50, 64, 2},
        {{{64, 0, 30, {}}}, 214, 100, 128, 2},
        {{{64, 0, 1, {}}}, -1, 1, 1, 1},
        {{{64, 0, 100, {}}}, -1, 100, 128, 1},
        {{{64, 0, 10, {}}, {64, 1, 7, {}}, {64, 0, 25, {}}}, -1, 25, 32, 3},
        {std::vector<Entry>(213, Entry{64, 1, 5, {}}), -1, 100, 128, 213},
    };
    cases[8].entries.back() = Entry{64, 0, 60, {}};
    cases[8].maxObj = 60, cases[8].alertCap = 76;  // the last of 213 entries still counts
    for (const Case& c : cases) {
        Record r(128, 0x2000);
        r.at<void*>(24, c.entries.empty() ? nullptr : (void*)c.entries.data());
        r.at<int32_t>(32, c.count >= 0 ? c.count : (int32_t)c.entries.size());
        EXPECT_EQ(send(r), 0);
        EXPECT_EQ(obj()->max_obj_num, c.maxObj) << c.entries.size() << "/" << c.count;
        EXPECT_EQ(obj()->alert_obj_cap, c.alertCap) << c.entries.size() << "/" << c.count;
        EXPECT_EQ(obj()->max_out_obj_num, c.maxObj);
        EXPECT_EQ(obj()->max_obj_nr, c.entriesKept) << c.entries.size() << "/" << c.count;
    }
    obj()->cfg.ot_ivs_cnn.max_od_num = 40;
    Record r(128, 0x2000);
    EXPECT_EQ(send(r), 0);
    EXPECT_EQ(obj()->max_out_obj_num, 40) << "the tracker's detection maximum";
    obj()->cfg.od_cnn_mov.is_output = 1;
    EXPECT_EQ(send(r), 0);
    EXPECT_EQ(obj()->max_out_obj_num, 100) << "not while the merged detections are the output";
    obj()->cfg.ot_ivs_cnn.max_od_num = 0;
    obj()->cfg.od_cnn_mov.is_output = 0;
    EXPECT_EQ(send(r), 0);
    // Of the host's extension record only the word at 400 is taken.
    std::vector<uint8_t> ext(512, 0xEE);
    const uint32_t word = 0x01020304;
    memcpy(ext.data() + 400, &word, 4);
    obj()->ext[399] = obj()->ext[404] = 0x11;
    r.at<void*>(8, ext.data());
    EXPECT_EQ(send(r), 0);
    EXPECT_EQ(zvivs_rd<uint32_t>(obj()->ext, 400), word);
    EXPECT_EQ(obj()->ext[399], 0x11);
    EXPECT_EQ(obj()->ext[404], 0x11);
}

// Every set-up decides whether the merged detections go out with the tracks: for the solution
// sub-type 0x1013, or scene function 8 with sub-function 19, and for nothing else.
TEST_F(IvsCommands, SetUpSendsMergedDetectionsWithTracksForTheTrackingSolutions) {
    handle(2);
    struct Case {
        uint32_t subSolu;
        int32_t func, subFunc, want;
    } cases[] = {
        {0, 0, 0, 0}, {0x1013, 0, 0, 1}, {0x1012, 8, 19, 1}, {0x1012, 8, 18, 0}, {0x1012, 7, 19, 0},
    };
    for (const Case& c : cases) {
        obj()->caps.sub_solu_type = c.subSolu;
        obj()->cfg.alg_scene_func = c.func;
        obj()->cfg.alg_scene_sub_func = c.subFunc;
        obj()->cfg.od_cnn_mov.is_output_with_ot = 0;
        Record r(128, 0x2000);
        EXPECT_EQ(send(r), 0);
        EXPECT_EQ(obj()->cfg.od_cnn_mov.is_output_with_ot, c.want)
            << std::hex << c.subSolu << std::dec << " " << c.func << "/" << c.subFunc;
    }
}

// The image-information table: one record a camera, a repeat overwrites, a description without a
// size is kept too (the engine then assumes 1920 x 1080), a camera beyond the handle's is refused.
TEST_F(IvsCommands, ImageInformationTableKeepsOneRecordACamera) {
    handle(3, false);
    auto describe = [](int32_t camera, int32_t width, int32_t fps) {
        std::vector<uint8_t> d(128, 0);
        memcpy(&d[0], &width, 4);
        memcpy(&d[24], &camera, 4);
        memcpy(&d[44], &fps, 4);
        return d;
    };
    struct Case {
        int32_t camera, width, fps, want;
    } cases[] = {{4, 640, 25, 0}, {7, 0, 0, 0}, {4, 800, 30, 0}, {2, 320, 5, 0}, {9, 320, 5, -2}};
    std::vector<std::vector<uint8_t>> keep;
    for (const Case& c : cases) {
        keep.push_back(describe(c.camera, c.width, c.fps));
        Record info(128, 0x201F);
        info.at<void*>(8, keep.back().data());
        m_log.clear();
        EXPECT_EQ(send(info), c.want) << c.camera;
        if (c.want != 0) {
            EXPECT_TRUE(m_log.has("Save too many video info!"));
        }
    }
    uint8_t got[128];
    ZVIVS_IDS_GetImageInfoByCamera(obj(), 4, got);
    EXPECT_EQ(memcmp(got, keep[2].data(), 128), 0) << "the repeat overwrote camera 4's record";
    ZVIVS_IDS_GetImageInfoByCamera(obj(), 7, got);
    EXPECT_EQ(memcmp(got, keep[1].data(), 128), 0) << "kept without a size";
    ZVIVS_IDS_GetImageInfoByCamera(obj(), 9, got);
    int32_t camera;
    memcpy(&camera, got + 24, 4);
    EXPECT_EQ(camera, 9) << "an unknown camera: only its id";
    EXPECT_EQ(got[0] | got[44], 0);
}

// The heat-map switch the engine receives: a skip count with the switch on, or skip -1 and off
// when the command says off or gives a negative skip.
TEST_F(IvsCommands, HeatMapBlockFromSkipAndOffFlag) {
    handle();
    obj()->cfg.tba.use_heatmap = 1;
    firstFrame(0);
    struct Case {
        int32_t skip, off, wantSkip;
        uint32_t wantOn;
    } cases[] = {{5, 0, 5, 1}, {5, 1, -1, 0}, {-1, 0, -1, 0}, {0, 0, 0, 1}};
    for (const Case& c : cases) {
        CmdRecord::get().clear();
        Record heat(128, 0x200A);
        heat.at<int32_t>(8, c.skip).at<int32_t>(12, 0).at<int32_t>(16, c.off);
        ASSERT_EQ(send(heat), 0) << c.skip << "/" << c.off;
        std::vector<Seen> seen = CmdRecord::get().all();
        ASSERT_EQ(seen.size(), 1u);
        ASSERT_EQ(seen[0].param.size(), 128u);
        int32_t skip;
        uint32_t on;
        memcpy(&skip, &seen[0].param[8], 4);
        memcpy(&on, &seen[0].param[16], 4);
        EXPECT_EQ(skip, c.wantSkip) << c.skip << "/" << c.off;
        EXPECT_EQ(on, c.wantOn) << c.skip << "/" << c.off;
    }
}

// One missing handle defers the whole distribution: with the engine's handle made by the rules
// and the tracker's not yet, neither gets the solution function or the transfer-data callback
// before the camera's first frame.
TEST_F(IvsCommands, OneMissingHandleDefersTheWholeSolutionFunctionAndCallback) {
    handle();
    Rules rules;
    rules.add(0, {0x10001});
    ASSERT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, 1, rules.data()), 0);
    IvsTestProbe* p = ZVIVS_TEST_Probe();
    ASSERT_EQ(p->creates[ZVIVS_VDS_ALGID_TBA], 1) << "the rules made the engine's handle";
    ASSERT_EQ(p->creates[ZVIVS_VDS_ALGID_OT_IVS_CNN], 0);
    Record solu(64, 0x206A);
    solu.at<int32_t>(8, 0x1001).at<int32_t>(12, 3).at<int32_t>(16, 1).at<int32_t>(20, 0);
    EXPECT_EQ(send(solu), 0);
    EXPECT_EQ(p->soluControls[ZVIVS_VDS_ALGID_TBA], 0) << "waits with the tracker's";
    static int callback;
    Record trans(64, 0x2039);
    trans.at<void*>(8, &callback).at<int32_t>(24, 0);
    CmdRecord::get().clear();
    EXPECT_EQ(send(trans), 0);
    EXPECT_EQ(CmdRecord::get().trace(), "");
    zvivs_ids_chn_info_t* info = ZVIVS_IDS_ChnInfoGet(obj(), 0, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(memcmp(reinterpret_cast<uint8_t*>(info) + 1416, trans.bytes.data(), 64), 0);
    firstFrame(0);
    EXPECT_EQ(p->soluControls[ZVIVS_VDS_ALGID_TBA], 1);
    EXPECT_EQ(p->soluControls[ZVIVS_VDS_ALGID_OT_IVS_CNN], 1);
    const std::string sent = CmdRecord::get().trace();
    for (const char* w : {"5:6:1039:0", "8:6:0:0"})
        EXPECT_NE(sent.find(w), std::string::npos) << w << " in " << sent;
}

// A negative camera id names no camera: neither the transfer-data registration nor a solution
// function may give it a channel place, a channel-information record or the handle's copy.
TEST_F(IvsCommands, NegativeCameraReachesNoChannel) {
    handle();
    static int callback, context;
    Record kept(64, 0x2039);
    kept.at<void*>(8, &callback).at<void*>(16, &context).at<int32_t>(24, 0);
    ASSERT_EQ(send(kept), 0);
    ASSERT_EQ(memcmp(obj()->trans_data, kept.bytes.data(), 64), 0) << "the handle keeps it whole";
    CmdRecord::get().clear();
    m_log.clear();
    Record trans(64, 0x2039);
    trans.at<void*>(8, &callback).at<int32_t>(24, -1);
    EXPECT_EQ(send(trans), -2);
    EXPECT_TRUE(m_log.has("camera_id(-1) is invaild"));
    EXPECT_EQ(memcmp(obj()->trans_data, kept.bytes.data(), 64), 0) << "the last good one stays";
    Record solu(64, 0x206A);
    solu.at<int32_t>(8, 0x1001).at<int32_t>(12, 5).at<int32_t>(16, 1).at<int32_t>(20, -1);
    EXPECT_EQ(send(solu), 0) << "a solution function reports failures only in the log";
    EXPECT_EQ(ZVIVS_IDS_DistributeSoluFuncConf(obj(), solu.bytes.data()), -2);
    EXPECT_EQ(obj()->fq.alg_comm.que, nullptr) << "refused before the scan mode's queue";
    static uint8_t meaData[64];
    for (uint32_t code : {0x3006u, 0x3007u}) {
        Record measure(64, code);
        measure.at<void*>(8, meaData).at<int32_t>(16, -1);
        m_log.clear();
        EXPECT_EQ(send(measure), -2) << code;
        // Refused by the command's own check, before a channel is looked for.
        EXPECT_TRUE(m_log.has(std::string(code == 0x3006u ? "camera_param" : "measure_cal") +
                              " struct byte_size:64, camera_id:-1"))
            << code;
    }
    Record fusion(64, 0x2057);
    fusion.at<int32_t>(8, -1).at<int32_t>(12, 3).at<int64_t>(16, 7);
    m_log.clear();
    EXPECT_EQ(send(fusion), -2);
    EXPECT_TRUE(m_log.has("rv fusion struct byte_size:64, camera_id:-1"));
    EXPECT_EQ(CmdRecord::get().trace(), "");
    zvivs_ids_channel_t* chn = nullptr;
    EXPECT_NE(ZVIVS_IDS_GetChannel(obj(), &chn, -1), 0);
    EXPECT_EQ(ZVIVS_IDS_ChnInfoGet(obj(), -1, 0), nullptr);
}

// The lists go to the camera of the first record received, also when that record is dropped.
TEST_F(IvsCommands, RulesGoToTheCameraOfTheFirstRecordReceived) {
    handle(4);
    auto update = [&](Rules& r) {
        return m_h->common.UpdateRuleInfo(&m_h->common, (int32_t)r.rules.size(), r.data());
    };
    struct Lead {
        const char* what;
        uint32_t base, type;
    } leads[] = {{"rule type 2", 2, 0x10001}, {"rule type 4", 4, 0x10002}};
    uint32_t camera = 2;
    for (const Lead& l : leads) {
        zvivs_ids_channel_t* chn = nullptr;
        ASSERT_NE(ZVIVS_IDS_GetChannel(obj(), &chn, camera), 0) << l.what;
        CmdRecord::get().clear();
        Rules lead;
        lead.add(camera, {l.type}, l.base);
        lead.add(0, {0x10001});
        EXPECT_EQ(update(lead), 0) << l.what;
        EXPECT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, camera), 0) << l.what;
        ASSERT_EQ(engineLists().size(), 1u) << l.what;
        ASSERT_EQ(engineLists()[0].rules.size(), 1u) << l.what;
        EXPECT_EQ(engineLists()[0].rules[0].camera_id, 0u) << l.what;
        ++camera;
    }
    // A single rule takes its own camera.
    zvivs_ids_channel_t* chn = nullptr;
    ASSERT_NE(ZVIVS_IDS_GetChannel(obj(), &chn, camera), 0);
    Rules one;
    one.add(camera, {0x10001});
    EXPECT_EQ(update(one), 0);
    EXPECT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, camera), 0);
}

// FAOA has no link in this build; what it is sent is seen at the container.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> g_sent;
std::vector<uint8_t> g_faoaBlock;  // FAOA's 24-byte control block as last sent
zvivs_sdk_container_ops_t* g_real = nullptr;

int32_t recordConfig(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm) {
    for (int32_t i = 0; i < prm->count; ++i) {
        const uint8_t* d = static_cast<const uint8_t*>(prm->entries[i].data);
        uint32_t alg = prm->entries[i].algId;
        // Both list headers are copied with the records they point to.
        std::vector<uint8_t> bytes;
        if (alg == ZVIVS_VDS_ALGID_FAOA) {
            g_faoaBlock.assign(d, d + 24);
            const uint8_t* list = zvivs_rd<const uint8_t*>(d, 8);
            int32_t n = zvivs_rd<int32_t>(list, 0);
            auto* rules = zvivs_rd<const uint8_t*>(list, 8);
            bytes.assign(rules, rules + 224 * (size_t)n);
        } else if (alg == ZVIVS_VDS_ALGID_TBA) {
            const uint8_t* list = zvivs_rd<const uint8_t*>(d, 16);
            auto* rules = zvivs_rd<const uint8_t*>(list, 0);
            int32_t n = zvivs_rd<int32_t>(list, 8);
            bytes.assign(rules, rules + 224 * (size_t)n);
        }
        g_sent.emplace_back(alg, bytes);
    }
    return g_real->ConfigChannel(g_real, prm);
}

int32_t updateWithoutFaoa(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm) {
    if (prm->count == 1 && prm->entries[0].algId == ZVIVS_VDS_ALGID_FAOA) return 0;
    return g_real->UpdateChannel(g_real, prm);
}

// The container's channel configurations are recorded, FAOA's binding (it has no link here)
// answers 0, and FAOA is taken out of the configured algorithms.
void recordRules(FakeContainer& fake, zvivs_ids_obj_t* o) {
    g_real = fake.real();
    fake->ConfigChannel = recordConfig;
    fake->UpdateChannel = updateWithoutFaoa;
    o->cfg_alg_mask[0] &= ~(1ull << ZVIVS_VDS_ALGID_FAOA);
}

TEST_F(IvsCommands, RulesForTheObjectSurveillanceSplitToFaoa) {
    handle();
    FakeContainer fake(obj());
    recordRules(fake, obj());
    static uint8_t ext[64];
    Rules r;
    r.add(0, {0x10003}, 1, 0x1000);
    r.add(0, {0x10003}, 1, 0x1);
    r.add(0, {0x10001});
    r.data();
    for (zvivs_rule_cfg_t& x : r.rules)
        x.function_info_ext = reinterpret_cast<zvivs_rule_func_ext_info_t*>(ext);
    g_sent.clear();
    EXPECT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, 3, r.rules.data()), 0);
    auto listOf = [](uint32_t alg) {
        for (auto& s : g_sent)
            if (s.first == alg) return s.second;
        return std::vector<uint8_t>();
    };
    auto faoa = listOf(ZVIVS_VDS_ALGID_FAOA), tba = listOf(ZVIVS_VDS_ALGID_TBA);
    ASSERT_EQ(faoa.size(), 224u);
    ASSERT_EQ(tba.size(), 2 * 224u);
    auto* f = reinterpret_cast<const zvivs_rule_cfg_t*>(faoa.data());
    auto* t = reinterpret_cast<const zvivs_rule_cfg_t*>(tba.data());
    EXPECT_EQ(f[0].rule_id, 1u);
    EXPECT_EQ(f[0].word96, 0u) << "FAOA's copy leaves the alarm position";
    EXPECT_EQ(t[0].rule_id, 2u);
    EXPECT_EQ(t[0].function_info_ext, nullptr)
        << "a surveillance rule for the engine leaves the extension";
    EXPECT_EQ(t[1].rule_id, 3u);
    EXPECT_EQ(t[1].word96, 7u);
    EXPECT_EQ((const void*)t[1].function_info_ext, (const void*)ext);
    // FAOA's list has room for ten rules; the rest are refused with the warning.
    Rules twelve;
    for (int i = 0; i < 12; ++i) twelve.add(0, {0x10003}, 1, 0x800);
    g_sent.clear();
    m_log.clear();
    EXPECT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, 12, twelve.data()), 0);
    EXPECT_EQ(listOf(ZVIVS_VDS_ALGID_FAOA).size(), 10 * 224u);
    EXPECT_EQ(m_log.count("faoa rule number is exceed the limit"), 2);
    // With FAOA left out by the mask, the surveillance rule goes to the engine whole.
    obj()->cfg_alg_mask[0] |= 1ull << ZVIVS_VDS_ALGID_FAOA;
    g_sent.clear();
    EXPECT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, 1, r.rules.data()), 0);
    tba = listOf(ZVIVS_VDS_ALGID_TBA);
    ASSERT_EQ(tba.size(), 224u);
    EXPECT_EQ(reinterpret_cast<const zvivs_rule_cfg_t*>(tba.data())->word96, 7u);
    EXPECT_TRUE(listOf(ZVIVS_VDS_ALGID_FAOA).empty());
}

// Both lists carry the first word, the id, the rule type, the enable word, the geometry, the
// function count, the first function and the camera, and nothing else but what the engine's own
// rules add; FAOA's block names its library command.
TEST_F(IvsCommands, RuleCopiesCarryTheirFieldsAndNothingElse) {
    handle();
    FakeContainer fake(obj());
    recordRules(fake, obj());
    static uint8_t geometry[160], ext[64];
    Rules r;
    r.add(0, {0x10003, 0x10001}, 1, 0x800);
    r.add(0, {0x10003}, 1, 0x2);
    r.add(0, {0x10001, 0x10002});
    r.data();
    for (zvivs_rule_cfg_t& x : r.rules) {
        x.byte_size = 0x5A5A;
        x.word12 = 1;
        x.base_info = geometry;
        x.word104 = 9;
        x.reserved1 = 9;
        memset(x.reserved2, 0xEE, sizeof(x.reserved2));
        x.function_info_ext = reinterpret_cast<zvivs_rule_func_ext_info_t*>(ext);
    }
    g_sent.clear();
    g_faoaBlock.clear();
    ASSERT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, 3, r.rules.data()), 0);
    std::vector<uint8_t> faoa, tba;
    for (auto& s : g_sent) (s.first == ZVIVS_VDS_ALGID_FAOA ? faoa : tba) = s.second;
    // The first rule twice to FAOA, the second to the engine as a surveillance rule, the third
    // twice as the engine's own.
    ASSERT_EQ(faoa.size(), 2 * 224u);
    ASSERT_EQ(tba.size(), 3 * 224u);
    struct Copy {
        const zvivs_rule_cfg_t* copy;
        const zvivs_rule_cfg_t* from;
        bool engine;
    };
    auto* f = reinterpret_cast<const zvivs_rule_cfg_t*>(faoa.data());
    auto* t = reinterpret_cast<const zvivs_rule_cfg_t*>(tba.data());
    const Copy copies[] = {{&f[0], &r.rules[0], false},
                           {&f[1], &r.rules[0], false},
                           {&t[0], &r.rules[1], false},
                           {&t[1], &r.rules[2], true},
                           {&t[2], &r.rules[2], true}};
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.from->rule_id);
        zvivs_rule_cfg_t want;
        memset(&want, 0, sizeof(want));
        want.byte_size = c.from->byte_size;
        want.rule_id = c.from->rule_id;
        want.base_type = c.from->base_type;
        want.word12 = c.from->word12;
        want.base_info = c.from->base_info;
        want.function_nr = c.from->function_nr;
        want.function_info_ptr[0] = c.from->function_info_ptr[0];
        want.camera_id = c.from->camera_id;
        if (c.engine) {
            want.word96 = c.from->word96;
            want.function_info_ext = c.from->function_info_ext;
        }
        EXPECT_EQ(memcmp(c.copy, &want, sizeof(want)), 0);
    }
    ASSERT_EQ(g_faoaBlock.size(), 24u);
    EXPECT_EQ(zvivs_rd<int32_t>(g_faoaBlock.data(), 0), 1024);
    EXPECT_EQ(zvivs_rd<int32_t>(g_faoaBlock.data(), 16), 0);
}

// A rule cap below the kept copies: the engine's list stops at the cap, with the warning of the
// engine's own rules or that of the surveillance rules.
TEST_F(IvsCommands, TheEnginesListStopsAtTheRuleCap) {
    handle();
    FakeContainer fake(obj());
    recordRules(fake, obj());
    obj()->caps.max_rule_nr = 2;
    struct Case {
        uint32_t first, alarm, alg;
        const char* warning;
    } cases[] = {
        {0x10001, 0, ZVIVS_VDS_ALGID_TBA, "tba rule number is exceed the limit(2)!"},
        {0x10003, 0, ZVIVS_VDS_ALGID_TBA, "tba rule number is exceed the limit!"},
        {0x10003, 0x800, ZVIVS_VDS_ALGID_FAOA, "faoa rule number is exceed the limit(2)!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        Rules r;
        r.add(0, {c.first, 0x10002}, 1, c.alarm);
        r.add(0, {c.first, 0x10002}, 1, c.alarm);
        g_sent.clear();
        m_log.clear();
        ASSERT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, 2, r.data()), 0);
        size_t bytes = 0;
        for (auto& s : g_sent)
            if (s.first == c.alg) bytes = s.second.size();
        EXPECT_EQ(bytes, 2 * 224u);
        EXPECT_EQ(m_log.count(c.warning), 2);
        EXPECT_FALSE(m_log.has("Set IAA rules failed")) << "the call succeeded";
    }
}

// A refused binding or channel configuration is the call's answer; an engine that the binding
// did not make answers not ready.
int32_t g_bindFailure = 0, g_configFailure = 0;
uint32_t g_failingAlg = 0;
int32_t failingBind(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm) {
    if (prm->count == 1 && prm->entries[0].algId == g_failingAlg) return g_bindFailure;
    if (prm->count == 1 && prm->entries[0].algId == ZVIVS_VDS_ALGID_FAOA) return 0;  // no link
    return g_real->UpdateChannel(g_real, prm);
}
int32_t failingConfig(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t*) {
    return g_configFailure;
}

// Rules for a camera that no channel can take any more are refused as "not ready", and no
// algorithm hears of them.
TEST_F(IvsCommands, RulesForACameraNoChannelTakesAreNotReady) {
    handle();
    int32_t cameras = 0;
    for (int32_t i = 0; i < obj()->chn_nr; ++i) cameras += obj()->channels[i].camera_nr;
    const int32_t saved = obj()->caps.max_channel_nr;
    obj()->caps.max_channel_nr = cameras;
    Rules r;
    r.add(9, {0x10001});
    CmdRecord::get().clear();
    m_log.clear();
    EXPECT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, 1, r.data()), -91);
    EXPECT_TRUE(m_log.has("chnHanle is NULL, call updateAlgorithm with cmd INIT first"));
    EXPECT_TRUE(engineLists().empty());
    obj()->caps.max_channel_nr = saved;
}

TEST_F(IvsCommands, RefusedBindingsAndConfigurationsAreTheRulesAnswer) {
    handle();
    FakeContainer fake(obj());
    g_real = fake.real();
    fake->UpdateChannel = failingBind;
    fake->ConfigChannel = failingConfig;
    obj()->cfg_alg_mask[0] &= ~(1ull << ZVIVS_VDS_ALGID_FAOA);
    struct Case {
        uint32_t alg;
        int32_t bind, config, status;
        const char* log;
    } cases[] = {
        {ZVIVS_VDS_ALGID_TBA, 0, 0, -91, "TBA may not create yet"},
        {ZVIVS_VDS_ALGID_TBA, -9, 0, -9, "Update channel to create alg handle failed, status:-9"},
        {ZVIVS_VDS_ALGID_FAOA, 0, -7, -7, "Set rules failed, status:-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        g_failingAlg = c.alg;
        g_bindFailure = c.bind;
        g_configFailure = c.config;
        Rules r;
        r.add(0, {0x10001});
        m_log.clear();
        EXPECT_EQ(m_h->common.UpdateRuleInfo(&m_h->common, 1, r.data()), c.status);
        EXPECT_TRUE(m_log.has(c.log));
        EXPECT_TRUE(m_log.has("Set IAA rules failed, status:" + std::to_string(c.status)));
    }
}

}  // namespace
}  // namespace ivstest

namespace ivstest {
namespace {

// Unbinding an algorithm a camera has no handle of changes nothing and succeeds with the warning.
TEST_F(IvsCommands, UnbindingAHandleTheCameraDoesNotHaveChangesNothing) {
    handle();
    firstFrame(0);
    zvivs_ids_channel_t* chn = nullptr;
    ASSERT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0);
    const int32_t bindings = chn->binding_nr;
    uint8_t camera[128] = {};
    const int32_t id = 5;
    memcpy(camera + 24, &id, sizeof(id));
    m_log.clear();
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel_CreateAndBindPartAlg(
                  obj(), chn, camera, 1, ZVIVS_VDS_ALGID_MOTION_DETECTION, nullptr),
              0);
    EXPECT_TRUE(m_log.has("alg handle for 7 is NULL for channel"));
    EXPECT_EQ(chn->binding_nr, bindings);
}

int g_flushCalls = 0;
int32_t g_flushStatus = 0;
int32_t countFlush(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t*) {
    ++g_flushCalls;
    return g_flushStatus;
}

// Switching processing off flushes the channels once; a second switch-off finds the state and
// flushes nothing; a channel that cannot be flushed fails the call.
TEST_F(IvsCommands, DisablingFlushesOnceAndAFailedFlushFailsTheCall) {
    handle();
    firstFrame(0);
    zvivs_sdk_container_ops_t* real = obj()->container;
    zvivs_sdk_container_ops_t fake = *real;
    fake.FlushChannel = countFlush;
    obj()->container = &fake;
    g_flushCalls = 0, g_flushStatus = 0;
    const int32_t off = m_h->common.SetEnable(&m_h->common, 0);
    const int firstCalls = g_flushCalls;
    const int32_t again = m_h->common.SetEnable(&m_h->common, 0);
    const int secondCalls = g_flushCalls - firstCalls;
    const int32_t on = m_h->common.SetEnable(&m_h->common, 1);
    g_flushStatus = -1;
    const int32_t refused = m_h->common.SetEnable(&m_h->common, 0);
    g_flushStatus = 0;
    obj()->container = real;
    EXPECT_EQ(off, 0);
    EXPECT_EQ(firstCalls, obj()->chn_nr) << "every channel once";
    EXPECT_EQ(again, 0);
    EXPECT_EQ(secondCalls, 0) << "already off";
    EXPECT_EQ(on, 0);
    EXPECT_EQ(refused, -1);
}

// A handle of two container channels.
class IvsTwoChannels : public IvsCommands {
protected:
    IvsTwoChannels() {
        m_edit = [](std::string& cfg) { setKey(cfg, "common", "container_channels", "2"); };
    }
};

// A channel that cannot be flushed ends the switch-off at once: the later channels are not
// flushed and its status is the answer.
TEST_F(IvsTwoChannels, AFailedFlushEndsTheSwitchOffAtItsChannel) {
    handle(4);
    firstFrame(0);
    ASSERT_EQ(obj()->chn_nr, 2) << "the case needs a channel after the failing one";
    zvivs_sdk_container_ops_t* real = obj()->container;
    zvivs_sdk_container_ops_t fake = *real;
    fake.FlushChannel = countFlush;
    obj()->container = &fake;
    g_flushCalls = 0, g_flushStatus = -1;
    const int32_t refused = m_h->common.SetEnable(&m_h->common, 0);
    const int calls = g_flushCalls;
    g_flushStatus = 0;
    obj()->container = real;
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(calls, 1);
}

// What a camera's binding hands the container: the entries of its channel record with the image
// type of the create records that carry one.
struct BindEntry {
    uint32_t alg;
    int32_t camera, previous, imageType;
};
std::vector<BindEntry> g_bindEntries;
int32_t g_configStatus = 0;
int32_t recordUpdateChannel(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm) {
    for (int32_t i = 0; i < (int32_t)prm->count; ++i) {
        const zvivs_sdk_chn_alg_t& e = prm->entries[i];
        int32_t type = -1;
        if (e.data && e.algId == ZVIVS_VDS_ALGID_TBA)
            type = static_cast<zvivs_tba_create_t*>(e.data)->image_type;
        if (e.data && e.algId == ZVIVS_VDS_ALGID_OD_CNN_MOV)
            type = static_cast<zvivs_od_cnn_mov_create_t*>(e.data)->image_type;
        if (e.data && e.algId == ZVIVS_VDS_ALGID_OT_IVS_CNN)
            type = static_cast<zvivs_ot_ivs_cnn_create_t*>(e.data)->image_type;
        if (e.data && e.algId == ZVIVS_VDS_ALGID_OD_IVS_CNN)
            type = static_cast<zvivs_od_ivs_cnn_create_t*>(e.data)->image_type;
        g_bindEntries.push_back({e.algId, e.cameraId, e.prevCameraId, type});
    }
    return 0;
}
// The container's answer to "does the algorithm serve the camera": 1 (not yet) for the algorithms
// of the mask, 0 for the others.
uint64_t g_notServing = 0;
int32_t answerServing(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm,
                      zvivs_sdk_cam_compare_fn, uint32_t* state) {
    *state = (g_notServing >> prm->entries[0].algId) & 1;
    return 0;
}
int32_t failConfig(zvivs_sdk_container_ops_t*, zvivs_sdk_container_cfg_t*) {
    return g_configStatus;
}

// Updates a channel with the algorithm mask given and checks that it binds `first` then `second`,
// each on camera 0 with no previous camera; the entries stay in g_bindEntries for more checks.
void expectBindsTwo(zvivs_ids_obj_t* o, zvivs_ids_channel_t* chn, const uint8_t* camera,
                    const uint64_t* mask, uint32_t first, uint32_t second) {
    g_bindEntries.clear();
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel(o, chn, camera, mask, 0, 0), 0);
    ASSERT_EQ(g_bindEntries.size(), 2u);
    EXPECT_EQ(g_bindEntries[0].alg, first);
    EXPECT_EQ(g_bindEntries[1].alg, second);
    for (const BindEntry& e : g_bindEntries) {
        EXPECT_EQ(e.camera, 0) << e.alg;
        EXPECT_EQ(e.previous, -1) << e.alg;
    }
}

// Binding a bound camera again sends only the engine, and only when forced; an unbinding names the
// camera as the previous one; the light and lens of the camera choose the image type of the
// engine, the merging and the tracker; a failed motion-detection step fails the binding.
TEST_F(IvsCommands, ABindingsEntriesFollowForceDeleteAndLight) {
    handle();
    firstFrame(0);
    zvivs_ids_channel_t* chn = nullptr;
    ASSERT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0);
    zvivs_pic_v2_t pic = m_host->picture(0, 2)->pic;
    pic.light = 3;
    pic.lens = 0;
    const uint8_t* camera = reinterpret_cast<const uint8_t*>(&pic);
    FakeContainer fake(obj(), [] { g_configStatus = 0; });
    fake->UpdateChannel = recordUpdateChannel;
    uint64_t onlyTba[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    onlyTba[0] &= ~(1ull << ZVIVS_VDS_ALGID_TBA);
    g_bindEntries.clear();
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel(obj(), chn, camera, onlyTba, 0, 0), 0);
    EXPECT_TRUE(g_bindEntries.empty()) << "the engine serves the camera already";
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel(obj(), chn, camera, onlyTba, 0, 1), 0);
    ASSERT_EQ(g_bindEntries.size(), 1u);
    EXPECT_EQ(g_bindEntries[0].alg, (uint32_t)ZVIVS_VDS_ALGID_TBA);
    EXPECT_EQ(g_bindEntries[0].camera, 0);
    EXPECT_EQ(g_bindEntries[0].previous, -1);

    uint64_t three[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    for (uint32_t id :
         {ZVIVS_VDS_ALGID_TBA, ZVIVS_VDS_ALGID_OD_CNN_MOV, ZVIVS_VDS_ALGID_OT_IVS_CNN})
        three[0] &= ~(1ull << id);
    obj()->cfg.multil_alg_need_light_type = 1;
    g_bindEntries.clear();
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel(obj(), chn, camera, three, 1, 0), 0);
    ASSERT_EQ(g_bindEntries.size(), 3u) << "an unbinding sends every algorithm of the mask";
    for (const BindEntry& e : g_bindEntries) {
        EXPECT_EQ(e.camera, -1) << e.alg;
        EXPECT_EQ(e.previous, 0) << e.alg;
        EXPECT_EQ(e.imageType, 1) << e.alg << ": light 3, lens 0";
    }

    uint64_t onlyMd[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    onlyMd[0] &= ~(1ull << ZVIVS_VDS_ALGID_MOTION_DETECTION);
    fake->Config = failConfig;
    g_configStatus = -1;
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel(obj(), chn, camera, onlyMd, 0, 0), -1);
}

// What a command binds per camera: channel 0 once camera 0 has had its first frame, that camera's
// picture as its information, and a container that records its update entries and serves none of
// g_notServing's algorithms; the real container comes back before the handle goes.
class IvsBindings : public IvsCommands {
protected:
    void SetUp() override {
        IvsCommands::SetUp();
        handle();
        firstFrame(0);
        ASSERT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0);
        camera = reinterpret_cast<const uint8_t*>(&m_host->picture(0, 2)->pic);
        m_fake.emplace(obj(), [] { g_notServing = 0; });
        (*m_fake)->UpdateChannel = recordUpdateChannel;
        (*m_fake)->CheckCameraInfo = answerServing;
    }
    void TearDown() override {
        m_fake.reset();
        IvsCommands::TearDown();
    }
    zvivs_ids_channel_t* chn = nullptr;
    const uint8_t* camera = nullptr;
    std::optional<FakeContainer> m_fake;
};

// A one-algorithm update leaves an algorithm of the mask alone and sends nothing; without the
// mask it sends the algorithm's entry for the camera. A camera's video information and a
// per-camera binding pass the container's refusals back, and a refused binding records nothing.
zvivs_sdk_container_ops_t* g_bindReal = nullptr;
int32_t refuseBind(zvivs_sdk_container_ops_t*, zvivs_sdk_container_cfg_t* cfg) {
    if (reinterpret_cast<const zvivs_sdk_cfg_bind_camera_t*>(cfg)->cmd ==
        ZVIVS_SDK_CONTAINER_CMD_BIND_CAMERA)
        return -5;
    return g_bindReal->Config(g_bindReal, cfg);
}
int32_t refuseConfigChannel(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t*) {
    return -7;
}
TEST_F(IvsBindings, OneAlgorithmUpdatesVideoInformationAndBindingsPassRefusalsOn) {
    FakeContainer& fake = *m_fake;
    g_notServing = 1ull << ZVIVS_VDS_ALGID_TBA;
    uint64_t tbaMasked[4] = {1ull << ZVIVS_VDS_ALGID_TBA, 0, 0, 0};
    g_bindEntries.clear();
    void* none = nullptr;
    EXPECT_EQ(
        ZVIVS_IDS_UpdateAlgForChannel(obj(), chn, ZVIVS_VDS_ALGID_TBA, camera, none, tbaMasked), 0);
    EXPECT_TRUE(g_bindEntries.empty()) << "the mask's algorithm is left alone";
    EXPECT_EQ(ZVIVS_IDS_UpdateAlgForChannel(obj(), chn, ZVIVS_VDS_ALGID_TBA, camera, none, nullptr),
              -91)
        << "still not serving after the update";
    ASSERT_EQ(g_bindEntries.size(), 1u);
    EXPECT_EQ(g_bindEntries[0].alg, (uint32_t)ZVIVS_VDS_ALGID_TBA);
    EXPECT_EQ(g_bindEntries[0].camera, 0);
    EXPECT_EQ(g_bindEntries[0].previous, -1);

    uint64_t all[4] = {0, 0, 0, 0};
    fake->ConfigChannel = refuseConfigChannel;
    EXPECT_EQ(ZVIVS_IDS_UpdateVideoInfo(obj(), all, camera, chn), -7);

    g_bindReal = fake.real();
    fake->Config = refuseBind;
    uint8_t other[128] = {};
    const int32_t id = 5;
    memcpy(other + 24, &id, sizeof(id));
    const int32_t bindings = chn->binding_nr;
    zvivs_md_create_t md;
    memset(&md, 0, sizeof(md));
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel_CreateAndBindPartAlg(obj(), chn, other, 0,
                                                           ZVIVS_VDS_ALGID_MOTION_DETECTION, &md),
              -5);
    EXPECT_EQ(chn->binding_nr, bindings) << "a refused binding is not recorded";
}

// The per-camera algorithms after the engine, each alone and all together: one entry each for a
// camera they do not serve yet, in the order merging, tracker, object surveillance, fusion and
// measurement.
TEST_F(IvsBindings, TheLaterPerCameraAlgorithmsAreBoundInTheirOrder) {
    const uint32_t kOrder[] = {ZVIVS_VDS_ALGID_OD_CNN_MOV, ZVIVS_VDS_ALGID_OT_IVS_CNN,
                               ZVIVS_VDS_ALGID_FAOA, ZVIVS_VDS_ALGID_RVFUSION,
                               ZVIVS_VDS_ALGID_OBJECT_MEASURE};
    uint64_t all[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    for (uint32_t id : kOrder) {
        uint64_t one[4] = {~0ull, ~0ull, ~0ull, ~0ull};
        one[0] &= ~(1ull << id);
        all[0] &= ~(1ull << id);
        g_notServing = 1ull << id;
        g_bindEntries.clear();
        EXPECT_EQ(ZVIVS_IDS_UpdateChannel(obj(), chn, camera, one, 0, 0), 0) << id;
        ASSERT_EQ(g_bindEntries.size(), 1u) << id;
        EXPECT_EQ(g_bindEntries[0].alg, id);
        EXPECT_EQ(g_bindEntries[0].camera, 0) << id;
        EXPECT_EQ(g_bindEntries[0].previous, -1) << id;
    }
    g_notServing = all[0] ^ ~0ull;
    g_bindEntries.clear();
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel(obj(), chn, camera, all, 0, 0), 0);
    ASSERT_EQ(g_bindEntries.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(g_bindEntries[i].alg, kOrder[i]) << i;
}

// A per-camera handle made again goes to the container with the handle it has, and deleting a
// binding in the middle of the table moves the later ones down: they stay found.
void* g_addHandle = nullptr;
int32_t recordAdd(zvivs_sdk_container_ops_t*, zvivs_sdk_container_cfg_t* cfg) {
    const auto* add = reinterpret_cast<const zvivs_sdk_cfg_add_algchl_t*>(cfg);
    if (add->cmd == ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL) g_addHandle = add->algHandle;
    return g_bindReal->Config(g_bindReal, cfg);
}
TEST_F(IvsCommands, ARemadeHandleKeepsItsHandleAndADeletionMovesTheLaterBindingsDown) {
    handle();
    firstFrame(0);
    zvivs_ids_channel_t* chn = nullptr;
    ASSERT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0);
    ASSERT_GE(chn->binding_nr, 1);
    const zvivs_ids_binding_t first = chn->bindings[0];
    ASSERT_EQ(first.alg_id, (uint32_t)ZVIVS_VDS_ALGID_MOTION_DETECTION);
    FakeContainer fake(obj(), [] { g_addHandle = nullptr; });
    g_bindReal = fake.real();
    fake->Config = recordAdd;
    uint8_t camera[128] = {};
    memcpy(camera + 24, &first.camera_id, sizeof(first.camera_id));
    zvivs_md_create_t md;
    memset(&md, 0, sizeof(md));
    const int32_t before = chn->binding_nr;
    ASSERT_EQ(
        ZVIVS_IDS_UpdateChannel_CreateAndBindPartAlg(obj(), chn, camera, 0, first.alg_id, &md), 0);
    EXPECT_EQ(g_addHandle, first.handle) << "the binding at the table's start is remade in place";
    EXPECT_EQ(chn->binding_nr, before);
    // The container may hand the remade handle back at another address (it does under the address
    // checker, whose allocator does not reuse a freed block at once).
    void* const remade = chn->bindings[0].handle;
    // Two more cameras' bindings, then the middle one goes.
    for (int32_t id : {5, 6}) {
        memcpy(camera + 24, &id, sizeof(id));
        ASSERT_EQ(ZVIVS_IDS_UpdateChannel_CreateAndBindPartAlg(
                      obj(), chn, camera, 0, ZVIVS_VDS_ALGID_MOTION_DETECTION, &md),
                  0);
    }
    const zvivs_ids_binding_t last = chn->bindings[chn->binding_nr - 1];
    ASSERT_EQ(last.camera_id, 6);
    const int32_t id5 = 5;
    memcpy(camera + 24, &id5, sizeof(id5));
    ASSERT_EQ(ZVIVS_IDS_UpdateChannel_CreateAndBindPartAlg(obj(), chn, camera, 1,
                                                           ZVIVS_VDS_ALGID_MOTION_DETECTION, &md),
              0);
    ASSERT_EQ(chn->binding_nr, before + 1);
    EXPECT_EQ(chn->bindings[chn->binding_nr - 1].camera_id, 6);
    EXPECT_EQ(chn->bindings[chn->binding_nr - 1].handle, last.handle);
    EXPECT_EQ(chn->bindings[0].handle, remade) << "the bindings before it stay";
    const int32_t id6 = 6;
    memcpy(camera + 24, &id6, sizeof(id6));
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel_CreateAndBindPartAlg(obj(), chn, camera, 1,
                                                           ZVIVS_VDS_ALGID_MOTION_DETECTION, &md),
              0);
    EXPECT_EQ(chn->binding_nr, before);
}

// In run mode 1 the detectors take their handles per camera: the detector when it does not serve
// the camera yet, the CNN detector on every binding (it is sent without asking whether it serves
// the camera) and with the camera's light code; in run mode 0 neither is sent.
TEST_F(IvsCommands, RunModeOneDetectorsAreBoundPerCamera) {
    handle();
    firstFrame(0);
    zvivs_ids_channel_t* chn = nullptr;
    ASSERT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0);
    zvivs_pic_v2_t pic = m_host->picture(0, 2)->pic;
    pic.light = 2;
    pic.lens = 0;
    const uint8_t* camera = reinterpret_cast<const uint8_t*>(&pic);
    zvivs_sdk_alg_link_cfg_t* od = &obj()->link_cfg[ZVIVS_VDS_ALGID_OD];
    zvivs_sdk_alg_link_cfg_t* cnn = &obj()->link_cfg[ZVIVS_VDS_ALGID_OD_IVS_CNN];
    FakeContainer fake(obj(), [od, cnn, odWas = *od, cnnWas = *cnn] {
        *od = odWas;
        *cnn = cnnWas;
    });
    fake->UpdateChannel = recordUpdateChannel;
    fake->CheckCameraInfo = answerServing;
    obj()->cfg.multil_alg_need_light_type = 1;
    uint64_t detectors[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    detectors[0] &= ~(1ull << ZVIVS_VDS_ALGID_OD);
    detectors[0] &= ~(1ull << ZVIVS_VDS_ALGID_OD_IVS_CNN);
    detectors[0] |= 1ull << ZVIVS_VDS_ALGID_MOTION_DETECTION;
    g_notServing = 1ull << ZVIVS_VDS_ALGID_OD;
    od->runFlags = 0;
    cnn->runFlags = 0;
    g_bindEntries.clear();
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel(obj(), chn, camera, detectors, 0, 0), 0);
    EXPECT_TRUE(g_bindEntries.empty()) << "run mode 0 binds the detectors per channel";
    od->runFlags = 1;
    cnn->runFlags = 1;
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_NO_FATAL_FAILURE(expectBindsTwo(obj(), chn, camera, detectors, ZVIVS_VDS_ALGID_OD,
                                               ZVIVS_VDS_ALGID_OD_IVS_CNN));
        EXPECT_EQ(g_bindEntries[1].imageType, 2) << "light 2, lens 0";
    }
    g_notServing = 0;
    g_bindEntries.clear();
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel(obj(), chn, camera, detectors, 0, 0), 0);
    ASSERT_EQ(g_bindEntries.size(), 1u) << "the detector serves the camera already";
    EXPECT_EQ(g_bindEntries[0].alg, (uint32_t)ZVIVS_VDS_ALGID_OD_IVS_CNN);
}

// A camera's first frame hands its video information to the engine (command 1025, type 9) and the
// merging (command 5) as a video record, and to the tracker (command 14) as an image record.
TEST_F(IvsCommands, AFirstFrameHandsTheCamerasVideoInformationOn) {
    handle();
    CmdRecord::get().clear();
    // A picture that starts at (8, 4) and carries a time stamp: the video record takes both, the
    // tracker's image record neither.
    Picture* pic = m_host->picture(1, 1);
    pic->pic.start_x = 8;
    pic->pic.start_y = 4;
    pic->pic.timestamp_low = 77;
    pic->pic.timestamp_hight = 5;
    pic->pic.light = 2;
    ASSERT_EQ(m_host->submit(m_h, {pic}), 0);
    ++m_done;
    ASSERT_TRUE(waitFor([&] { return m_host->released().done.load() >= m_done; }));
    m_host->drainOnce(m_h);
    int found = 0, images = 0;
    for (const Seen& s : CmdRecord::get().all()) {
        if (s.kind != 0 || s.param.empty()) continue;
        const bool video = (s.alg == ZVIVS_VDS_ALGID_TBA && s.cmd == 1025) ||
                           (s.alg == ZVIVS_VDS_ALGID_OD_CNN_MOV && s.cmd == 5);
        const bool image = s.alg == ZVIVS_VDS_ALGID_OT_IVS_CNN && s.cmd == 14;
        if (!video && !image) continue;
        SCOPED_TRACE(testing::Message() << s.alg << ":" << s.cmd);
        ++found;
        images += image;
        EXPECT_EQ(zvivs_rd<int32_t>(s.param.data(), 0), 320);
        EXPECT_EQ(zvivs_rd<int32_t>(s.param.data(), 4), 180);
        EXPECT_EQ(zvivs_rd<int32_t>(s.param.data(), 24), 1) << "the camera id";
        if (video) {
            EXPECT_EQ(zvivs_rd<int32_t>(s.param.data(), 36), 2500) << "the frame rate";
            EXPECT_EQ(zvivs_rd<int16_t>(s.param.data(), 32), 8);
            EXPECT_EQ(zvivs_rd<int16_t>(s.param.data(), 34), 4);
            EXPECT_EQ(zvivs_rd<uint32_t>(s.param.data(), 40), 77u)
                << "the description's word at 36";
            EXPECT_EQ(s.type, s.alg == ZVIVS_VDS_ALGID_TBA ? 9u : 0u);
            for (size_t k = 44; k < sizeof(zvivs_video_info_t); ++k)
                EXPECT_EQ(s.param[k], 0) << "the rest of the video record, byte " << k;
        } else {
            EXPECT_EQ(zvivs_rd<int32_t>(s.param.data(), 44), 2500) << "the frame rate";
            for (size_t k = 32; k < 44; ++k) EXPECT_EQ(s.param[k], 0) << k;
            EXPECT_EQ(s.param[48], 0) << "the light is past the image record's 48 bytes";
        }
    }
    EXPECT_GE(found, 2);
    if (!ZVIVS_IDS_MaskHas(obj()->cfg_alg_mask, ZVIVS_VDS_ALGID_OT_IVS_CNN)) {
        EXPECT_EQ(images, 1) << "the tracker's image record";
    }
}

// The engine's commands that make its handle first fail, and send nothing, when it cannot be made.
TEST_F(IvsCommands, EngineCommandsFailWhenTheEngineCannotBeMade) {
    handle();
    ZVIVS_TEST_Probe()->failCreate = ZVIVS_VDS_ALGID_TBA;
    static int other;
    static uint8_t db[64];
    Picture* base = m_host->picture(0, 9);
    const std::vector<std::pair<const char*, Record>> rows = {
        {"qbic", Record(64, 0x2012).at<void*>(8, &other)},
        {"feature", Record(64, 0x206C).at<void*>(8, &other)},
        {"active db", Record(128, 0x200E).at<void*>(8, db).at<int32_t>(16, 1)},
        {"accurate", Record(128, 0x2058)},
        {"base map", Record(128, 0x2018).at<void*>(8, &base->pic)},
    };
    for (auto row : rows) {
        CmdRecord::get().clear();
        EXPECT_EQ(send(row.second), -1) << row.first;  // the failed creation's status
        EXPECT_EQ(CmdRecord::get().trace(), "") << row.first;
    }
    ZVIVS_TEST_Probe()->failCreate = 0;
    CmdRecord::get().clear();
    Record qbic(64, 0x2012);
    qbic.at<void*>(8, &other);
    EXPECT_EQ(send(qbic), 0);
    EXPECT_EQ(CmdRecord::get().trace(), "8:0:1045:0");
}

// What a picture's change does to its camera's algorithms: a new camera is bound, not flushed; a
// later frame with only a new frame rate makes no handle and flushes nothing, the algorithms only
// hear the new video information; a new size flushes them; a new light flushes them only while
// image-type updates are on.
TEST_F(IvsCommands, APicturesChangeDecidesBetweenFlushAndVideoInformation) {
    handle();
    auto flushes = [] {
        int n = 0;
        for (const Seen& s : CmdRecord::get().all()) n += s.kind == 1;
        return n;
    };
    CmdRecord::get().clear();
    firstFrame(0);
    EXPECT_EQ(flushes(), 0) << "a new camera";
    IvsTestProbe* p = ZVIVS_TEST_Probe();
    int before[17];
    for (int i = 0; i < 17; ++i) before[i] = p->creates[i];
    auto next = [&](uint32_t frame, int32_t width, int32_t fps, int8_t light) {
        CmdRecord::get().clear();
        Picture* pic = m_host->picture(0, frame, width, width * 9 / 16);
        pic->pic.fps = fps;
        pic->pic.light = light;
        ASSERT_EQ(m_host->submit(m_h, {pic}), 0);
        ++m_done;
        ASSERT_TRUE(waitFor([&] { return m_host->released().done.load() >= m_done; }))
            << "the frame came back through its result";
        m_host->drainOnce(m_h);
    };
    next(2, 320, 1250, 0);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(p->creates[i], before[i]) << i;
    EXPECT_EQ(flushes(), 0);
    int told = 0;
    for (const Seen& s : CmdRecord::get().all())
        if (s.alg == ZVIVS_VDS_ALGID_TBA && s.cmd == 1025 && !s.param.empty()) {
            EXPECT_EQ(zvivs_rd<int32_t>(s.param.data(), 36), 1250);
            ++told;
        }
    EXPECT_EQ(told, 1);
    next(3, 640, 1250, 0);
    EXPECT_GT(flushes(), 0) << "a new size";
    next(4, 640, 1250, 2);
    EXPECT_EQ(flushes(), 0) << "a new light while image-type updates are off";
    obj()->cfg.image_type_update_channel = 1;
    next(5, 640, 1250, 3);
    EXPECT_GT(flushes(), 0) << "a new light while they are on";
    next(6, 640, 1250, 3);
    EXPECT_EQ(flushes(), 0) << "the same light again";
    // Picture input: a picture of another size is no change of the camera's stream.
    obj()->caps.source_mode = 2;
    next(7, 320, 1250, 3);
    EXPECT_EQ(flushes(), 0) << "a new size of picture input";
    obj()->caps.source_mode = 1;
}

// Whether a shared handle still has to be bound to a picture's camera: the first entry that holds
// the handle, or holds none yet, decides (0 bound, 1 not yet); no such entry, -1. A handle that
// already serves 256 cameras binds no more and answers 0.
TEST_F(IvsCommands, SharedHandleBindingQuestions) {
    handle();
    const uint32_t savedCount = obj()->part_alg.count;
    const zvivs_sdk_alg_part_cfg_t savedParts[2] = {obj()->parts[0], obj()->parts[1]};
    const zvivs_ids_part_state_t savedStates[2] = {obj()->part_state[0], obj()->part_state[1]};
    static int first, second, stranger;
    for (int i = 0; i < 2; ++i) {
        obj()->parts[i].algId = ZVIVS_VDS_ALGID_OD_IVS_CNN;
        memset(&obj()->part_state[i], 0, sizeof(obj()->part_state[i]));
    }
    obj()->part_state[0].handle = &first;
    obj()->part_state[0].camera_nr = 2;
    obj()->part_state[0].cameras[0] = 4;
    obj()->part_state[0].cameras[1] = 7;
    obj()->part_state[1].handle = &second;
    obj()->part_alg.count = 2;
    zvivs_pic_v2_t* seven = &m_host->picture(7, 1)->pic;
    zvivs_pic_v2_t* five = &m_host->picture(5, 1)->pic;
    EXPECT_EQ(ZVIVS_IDS_CheckCameraByPartAlgHdl(obj(), seven, &first), 0);
    EXPECT_EQ(ZVIVS_IDS_CheckCameraByPartAlgHdl(obj(), five, &first), 1);
    EXPECT_EQ(ZVIVS_IDS_CheckCameraByPartAlgHdl(obj(), seven, &second), 1);
    EXPECT_EQ(ZVIVS_IDS_CheckCameraByPartAlgHdl(obj(), seven, &stranger), -1);
    EXPECT_EQ(ZVIVS_IDS_CheckCameraByPartAlgHdl(obj(), seven, nullptr), -2);
    EXPECT_EQ(ZVIVS_IDS_CheckCameraByPartAlgHdl(nullptr, seven, &first), -2);
    obj()->part_state[0].handle = nullptr;
    EXPECT_EQ(ZVIVS_IDS_CheckCameraByPartAlgHdl(obj(), five, &second), 1)
        << "an entry without a handle decides first";
    EXPECT_EQ(ZVIVS_IDS_CheckCameraByPartAlgHdl(obj(), seven, &second), 0);
    obj()->part_state[1].camera_nr = ZVIVS_IDS_PART_MAX_CAMERAS;
    CmdRecord::get().clear();
    EXPECT_EQ(ZVIVS_IDS_BindAlgHandleToCamera(obj(), &obj()->channels[0], five, &second), 0);
    EXPECT_EQ(obj()->part_state[1].camera_nr, ZVIVS_IDS_PART_MAX_CAMERAS) << "bound no more";
    EXPECT_EQ(ZVIVS_IDS_BindAlgHandleToCamera(obj(), &obj()->channels[0], five, &stranger), 0);
    obj()->part_alg.count = savedCount;
    for (int i = 0; i < 2; ++i) {
        obj()->parts[i] = savedParts[i];
        obj()->part_state[i] = savedStates[i];
    }
}

// The flush looks the camera up without adding it, and refuses a negative id even when a channel
// holds one (no command puts one there, the flush does not rely on that); the removal first drops
// what the detector holds for the camera, through the detector's link alone.
TEST_F(IvsCommands, FlushFindsItsCameraAndRemovalFlushesTheDetectorFirst) {
    handle();
    firstFrame(0);
    zvivs_ids_channel_t* chn = nullptr;
    Record stranger(64, 0x200F);
    stranger.at<int32_t>(8, 5);
    CmdRecord::get().clear();
    EXPECT_EQ(send(stranger), -15);
    EXPECT_EQ(ZVIVS_IDS_Process_FlushAlgCache(obj(), 5), -15);
    EXPECT_TRUE(m_log.has("flush channel(5) failed, return -15"));
    EXPECT_NE(ZVIVS_IDS_GetChannel(obj(), &chn, 5), 0) << "a flush adds no camera";
    EXPECT_EQ(CmdRecord::get().trace(), "");

    ASSERT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0);
    ASSERT_LT(chn->camera_nr, ZVIVS_MAX_CAMERAS);
    chn->cameras[chn->camera_nr++] = -1;
    Record negative(64, 0x200F);
    negative.at<int32_t>(8, -1);
    EXPECT_EQ(send(negative), -2);
    EXPECT_TRUE(m_log.has("Flush option for camera id -1 invalid"));
    EXPECT_EQ(ZVIVS_IDS_Process_FlushAlgCache(obj(), -1), -2);
    EXPECT_EQ(CmdRecord::get().trace(), "");
    chn->camera_nr--;

    Record off(128, 0x2006);
    off.at<int32_t>(12, 0).at<int32_t>(16, 1);
    EXPECT_EQ(send(off), 0);
    EXPECT_EQ(CmdRecord::get().trace(), "4:1:0:0");
    EXPECT_TRUE(m_log.has("flush channel, camera_id: 0, alg_id: 4"));
}

// Before the set-up command there is no container, region-filter cache or frame tree: the flush
// and the background rebuild refuse, the removal of a camera has nothing to do.
// The flush the plug-in runs itself: refused without an IDS object, and a flush that succeeds says
// nothing about failing.
TEST_F(IvsCommands, TheInnerFlushRefusesNoObjectAndReportsOnlyFailures) {
    handle();
    firstFrame(0);
    m_log.clear();
    EXPECT_EQ(ZVIVS_IDS_Process_FlushAlgCache(nullptr, 0), -2);
    EXPECT_TRUE(m_log.has("param pObj is null, before flush alg cache!"));
    CmdRecord::get().clear();
    m_log.clear();
    EXPECT_EQ(ZVIVS_IDS_Process_FlushAlgCache(obj(), 0), 0);
    EXPECT_EQ(CmdRecord::get().trace(), "7:1:0:0 4:1:0:0 6:1:0:0 5:1:0:0 8:1:0:0");
    EXPECT_TRUE(m_log.has("Flush finished of camera id 0"));
    EXPECT_FALSE(m_log.has("flush channel(0) failed"));
}

// A background rebuild when neither FAOA nor motion detection runs sends nothing and does not
// bind the camera it names.
TEST_F(IvsCommands, BackgroundRebuildWithoutItsAlgorithmsTouchesNothing) {
    handle();
    firstFrame(0);
    const uint64_t saved = obj()->cfg_alg_mask[0];
    obj()->cfg_alg_mask[0] |=
        (1ull << ZVIVS_VDS_ALGID_FAOA) | (1ull << ZVIVS_VDS_ALGID_MOTION_DETECTION);
    CmdRecord::get().clear();
    m_log.clear();
    Record background(128, 0x2015);
    background.at<int32_t>(12, 6);
    const int32_t answer = send(background);
    obj()->cfg_alg_mask[0] = saved;
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(CmdRecord::get().trace(), "");
    EXPECT_FALSE(m_log.has("rebuild backgroud"));
    zvivs_ids_channel_t* chn = nullptr;
    EXPECT_NE(ZVIVS_IDS_GetChannel(obj(), &chn, 6), 0) << "camera 6 is not bound by it";
}

TEST_F(IvsCommands, ResetCommandsBeforeTheSetUpTouchNothing) {
    handle(2, false);
    Record off(128, 0x2006);
    off.at<int32_t>(12, 0).at<int32_t>(16, 1);
    EXPECT_EQ(send(off), 0);
    Record flush(64, 0x200F);
    flush.at<int32_t>(8, 0);
    EXPECT_EQ(send(flush), -2);
    Record background(128, 0x2015);
    background.at<int32_t>(12, 0);
    EXPECT_EQ(send(background), -2);
    EXPECT_EQ(ZVIVS_IDS_Process_FlushAlgCache(obj(), 0), -2);
    EXPECT_EQ(m_host->setUp(m_h), 0);
    firstFrame(0);
    zvivs_ids_channel_t* chn = nullptr;
    EXPECT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0) << "the camera binds as usual afterwards";
}

// A part algorithm (here the detector, listed first) is flushed through its own handles, not
// through the channel record that carries the others.
TEST_F(IvsCommands, FlushReachesAPartAlgorithmThroughItsOwnHandles) {
    handle();
    firstFrame(0);
    ASSERT_EQ(obj()->part_alg.count, 0u);
    const zvivs_sdk_alg_part_cfg_t savedPart = obj()->parts[0];
    const zvivs_ids_part_state_t savedState = obj()->part_state[0];
    obj()->parts[0].algId = ZVIVS_VDS_ALGID_OD_IVS_CNN;
    memset(&obj()->part_state[0], 0, sizeof(obj()->part_state[0]));
    obj()->part_alg.count = 1;
    CmdRecord::get().clear();
    m_log.clear();
    Record flush(64, 0x200F);
    flush.at<int32_t>(8, 0).at<int32_t>(12, 2);
    EXPECT_EQ(send(flush), 0);
    obj()->part_alg.count = 0;
    obj()->parts[0] = savedPart;
    obj()->part_state[0] = savedState;
    EXPECT_EQ(CmdRecord::get().trace(), "7:1:0:0 6:1:0:0 5:1:0:0 8:1:0:0");
    EXPECT_TRUE(m_log.has("alg handle for 4 is NULL for channel 0"));
}

TEST_F(IvsCommands, CameraRemovalWaitsForTheHostToGiveItsFramesBack) {
    handle();
    firstFrame(0);
    ASSERT_EQ(m_host->submit(m_h, {m_host->picture(0, 2), m_host->picture(1, 2)}), 0);
    ASSERT_TRUE(waitFor([&] { return m_host->released().done.load() >= 3; }));
    std::atomic<int> answer{1};
    std::thread remover([&] {
        Record off(128, 0x2006);
        off.at<int32_t>(12, 0).at<int32_t>(16, 1);
        answer = send(off);
    });
    // The host still holds camera 0's frame: the removal waits and says so about once a second.
    EXPECT_FALSE(waitFor([&] { return answer.load() != 1; }, 1200));
    EXPECT_TRUE(m_log.has("has not been released, wait for img release"));
    m_host->drainOnce(m_h);
    EXPECT_TRUE(waitFor([&] { return answer.load() != 1; }, 10000));
    remover.join();
    EXPECT_EQ(answer.load(), 0);
    zvivs_ids_channel_t* chn = nullptr;
    EXPECT_NE(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0);
    EXPECT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 1), 0);
}

// A host that keeps a removed camera's frame does not hold the removal for ever: after the flush
// wait the camera leaves its channel, the caller learns the frame is still out, and the frame
// still comes back when the host releases it.
TEST_F(IvsCommands, CameraRemovalGivesUpOnAFrameTheHostKeeps) {
    handle();
    firstFrame(0);
    ASSERT_EQ(m_host->submit(m_h, {m_host->picture(0, 2), m_host->picture(1, 2)}), 0);
    ASSERT_TRUE(waitFor([&] { return m_host->released().done.load() >= 3; }));
    const uint32_t savedWait = obj()->flush_wait_ms;
    obj()->flush_wait_ms = 300;
    Record off(128, 0x2006);
    off.at<int32_t>(12, 0).at<int32_t>(16, 1);
    const int32_t answer = send(off);
    obj()->flush_wait_ms = savedWait;
    EXPECT_EQ(answer, ZVIVS_IDS_ERR_FRAMES_OUT);
    EXPECT_TRUE(m_log.has("still not released by the host"));
    zvivs_ids_channel_t* chn = nullptr;
    EXPECT_NE(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0) << "the camera is removed all the same";
    m_host->drainOnce(m_h);
    ZVIVS_SDK_Osa_MutexLock(obj()->frame_tree_lock);
    const int32_t left = ZVIVS_SDK_Utils_RbTreeGetCount(obj()->frame_tree);
    ZVIVS_SDK_Osa_MutexUnlock(obj()->frame_tree_lock);
    EXPECT_EQ(left, 0) << "the kept frames come back when the host releases them";
}

// The channel's own list makes the detector's handle at once; motion detection is listed with
// its creation put off, and gets one handle per camera when the camera is bound.
TEST_F(IvsCommands, MotionHandlesAreMadePerCameraNotWithTheChannel) {
    handle(2);
    IvsTestProbe* p = ZVIVS_TEST_Probe();
    EXPECT_EQ(p->creates[4], 1) << "one detector handle for the one container channel";
    EXPECT_EQ(p->creates[7], 0) << "no motion handle before a camera is bound";
    firstFrame(0);
    EXPECT_EQ(p->creates[7], 1);
    firstFrame(1);
    EXPECT_EQ(p->creates[7], 2);
    EXPECT_EQ(p->creates[4], 1);
}

}  // namespace
}  // namespace ivstest

namespace ivstest {
namespace {

// What the container is asked to deliver, entry by entry: the algorithm, its control record and
// the parameter that record points to (the FAOA and measurement forms keep it at 8, the others at
// 16; radar fusion carries a value there).
struct Delivered {
    uint32_t alg;
    std::vector<uint8_t> ctrl, param;
};
std::vector<Delivered> g_delivered;
zvivs_sdk_container_ops_t* g_container = nullptr;

int32_t deliverAll(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm) {
    for (int32_t i = 0; i < prm->count; ++i) {
        uint32_t alg = prm->entries[i].algId;
        const uint8_t* c = static_cast<const uint8_t*>(prm->entries[i].data);
        size_t ctrlBytes = alg == ZVIVS_VDS_ALGID_FAOA             ? 24
                           : alg == ZVIVS_VDS_ALGID_OBJECT_MEASURE ? 16
                                                                   : 32;
        Delivered d{alg, std::vector<uint8_t>(c, c + ctrlBytes), {}};
        bool atEight = alg == ZVIVS_VDS_ALGID_FAOA || alg == ZVIVS_VDS_ALGID_OBJECT_MEASURE;
        // Fusion carries a value, and the measurement forms pass the caller's block on unread,
        // whatever its size: only the pointer is checked.
        const uint8_t* p = alg == ZVIVS_VDS_ALGID_RVFUSION || alg == ZVIVS_VDS_ALGID_OBJECT_MEASURE
                               ? nullptr
                               : zvivs_rd<const uint8_t*>(c, atEight ? 8 : 16);
        if (p) d.param.assign(p, p + (alg == ZVIVS_VDS_ALGID_FAOA ? 2352 : 128));
        g_delivered.push_back(d);
    }
    return g_container->ConfigChannel(g_container, prm);
}

// Fusion and measurement have no link to make their handles: their check answers State (0, made;
// 1, not made); the other algorithms are checked by the real container.
template <uint32_t State>
int32_t linklessHandlesAre(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm,
                           zvivs_sdk_cam_compare_fn cmp, uint32_t* state) {
    uint32_t alg = prm->entries[0].algId;
    if (alg == ZVIVS_VDS_ALGID_RVFUSION || alg == ZVIVS_VDS_ALGID_OBJECT_MEASURE) {
        *state = State;
        return 0;
    }
    return g_container->CheckCameraInfo(g_container, prm, cmp, state);
}
// They count as made.
constexpr auto handlesOfTheLinklessExist = &linklessHandlesAre<0>;
// Fusion and measurement handles that never come.
constexpr auto handlesOfTheLinklessAreMissing = &linklessHandlesAre<1>;

// Puts fake, a copy of the object's container, in front of it: configurations go through config
// and the linkless algorithms' handles count as made. The rest of the copy is the test's to
// change; the real container stays in g_container for the test to put back.
void frontLinkless(zvivs_ids_obj_t* o, zvivs_sdk_container_ops_t& fake,
                   int32_t (*config)(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t*)) {
    g_container = o->container;
    fake = *g_container;
    fake.ConfigChannel = config;
    fake.CheckCameraInfo = handlesOfTheLinklessExist;
    o->container = &fake;
}

struct LinklessRow {
    const char* what;
    std::function<Record()> make;
    const char* order;  // the algorithms addressed, in order
    std::function<void(const std::vector<Delivered>&)> check;
};

// OD, OT, FAOA, fusion and measurement have only placeholder descriptors in this build; when the
// handle's mask lets them run, the commands still build their entries, seen here at the
// container.
// Each registration keeps its own pair, names its callback in its line and overwrites the pair
// before it; a Destroy while no handle lives does nothing and answers 0.
TEST_F(IvsCommands, CallbackRegistrationsKeepTheirOwnPairs) {
    ivs_handle_t none;
    memset(&none, 0, sizeof(none));
    EXPECT_EQ(ZVIVS_IDS_DestoryHandle(&none.common), 0) << "no handle exists";
    handle(2, false);
    int a = 0, b = 0;
    const struct {
        int32_t (*reg)(ivs_handle_t*, const zvivs_cb_info_t*);
        zvivs_cb_info_t zvivs_ids_obj_t::*slot;
        const char* line;
    } table[] = {
        {m_h->RegProcessDoneCallBack, &zvivs_ids_obj_t::cb_done, "register processdone callback"},
        {m_h->RegReleaseImageCallBack, &zvivs_ids_obj_t::cb_release,
         "register release image callback"},
        {m_h->RegInputSignalCallback, &zvivs_ids_obj_t::cb_signal, "register inputsignal callback"},
    };
    for (const auto& t : table) {
        zvivs_cb_info_t first{&a, &b}, second{nullptr, &a};
        m_log.clear();
        EXPECT_EQ(t.reg(m_h, &first), 0) << t.line;
        EXPECT_TRUE(m_log.has(t.line));
        EXPECT_EQ((obj()->*t.slot).fn, &a) << t.line;
        EXPECT_EQ((obj()->*t.slot).user, &b) << t.line;
        EXPECT_EQ(t.reg(m_h, &second), 0) << t.line;
        EXPECT_EQ((obj()->*t.slot).fn, nullptr) << t.line;
        EXPECT_EQ((obj()->*t.slot).user, &a) << t.line;
        EXPECT_EQ(t.reg(m_h, nullptr), ZVIVS_VDS_EPARAM) << t.line;
        EXPECT_EQ(t.reg(&none, &first), ZVIVS_VDS_EPARAM) << "a block without its object";
    }
    EXPECT_EQ(obj()->cb_done.user, &a) << "the others left their pairs alone";
}

// The handle's scene type names the container and the pipeline it is built from; a pipeline the
// file does not hold leaves the handle without a container.
TEST_F(IvsCommands, TheSceneTypeChoosesTheContainersPipeline) {
    handle(2, false);
    const struct {
        uint32_t scene;
        const char* name;
    } table[] = {{0x4, "VDS_Sca"},
                 {0x8, "VDS_Vds"},
                 {0x10, "VDS_Alert"},
                 {0x100000, "VDS_Custom_Scene_1"},
                 {0x200000, "VDS_Custom_Scene_2"},
                 {0x400000, "VDS_Custom_Scene_3"}};
    const uint32_t saved = obj()->caps.scene_mask;
    for (const auto& t : table) {
        obj()->caps.scene_mask = t.scene;
        m_log.clear();
        const int32_t st = ZVIVS_IDS_CreateContainer(obj());
        const std::string n = t.name;
        EXPECT_TRUE(m_log.has("Create pipeline, name:" + n + "\n") ||
                    m_log.has("pPipelineName(" + n + ")"))
            << n;
        EXPECT_EQ(st == 0, obj()->container != nullptr) << n;
        EXPECT_EQ(ZVIVS_IDS_DeleteContainer(obj()), 0);
    }
    obj()->caps.scene_mask = saved;
}

TEST_F(IvsCommands, CommandsForAlgorithmsWithoutALinkStillBuildTheirEntries) {
    handle();
    firstFrame(0);
    zvivs_sdk_container_ops_t fake;
    frontLinkless(obj(), fake, deliverAll);
    for (uint32_t id : {1u, 2u, 3u, 12u, 15u}) obj()->cfg_alg_mask[0] &= ~(1ull << id);
    obj()->cfg.od.alg_type_valid = 5;
    static uint8_t faoaA[128], faoaB[4 + 124 * 11], measure[64];
    static const char* faoaName = "IDS_ALGID_FAOA";
    static uint8_t prms[128];
    auto i32 = [](const std::vector<uint8_t>& v, size_t off) {
        return zvivs_rd<int32_t>(v.data(), off);
    };
    auto faoa = [](int32_t type, const void* data) {
        memset(prms, 0, sizeof(prms));
        memcpy(prms + 8, &faoaName, sizeof(faoaName));
        memcpy(prms + 16, &data, sizeof(data));
        memcpy(prms + 24, &type, 4);
        return Record(128, 0x201C).at<int32_t>(8, 0).at<int32_t>(12, 1).at<void*>(16, prms);
    };
    static int32_t value = -57;
    static uint8_t twoLists[24];
    const std::vector<LinklessRow> rows = {
        {"scene", [] { return Record(128, 0x2004).at<int32_t>(8, 0).at<int32_t>(12, 3); }, "1 2 4",
         [&](const std::vector<Delivered>& d) {
             EXPECT_EQ(i32(d[0].ctrl, 0), 24);
             EXPECT_EQ(i32(d[1].ctrl, 8), 1028) << "OT takes the scene block";
             EXPECT_EQ(i32(d[1].param, 16), 3) << "the OD create information's scene";
             EXPECT_EQ(obj()->cfg.od.alg_type_valid, 0);
         }},
        {"image type", [] { return Record(128, 0x200C).at<int32_t>(8, 0).at<int32_t>(12, 6); },
         "4 1",
         [&](const std::vector<Delivered>& d) {
             // Both detectors restart with create information built for the new type.
             for (const Delivered& e : d) {
                 EXPECT_EQ(i32(e.ctrl, 0), 24) << e.alg;
                 EXPECT_EQ(i32(e.ctrl, 8), 0) << e.alg;
             }
             EXPECT_EQ(i32(d[0].param, offsetof(zvivs_od_ivs_cnn_create_t, image_type)), 6);
             EXPECT_EQ(i32(d[1].param, offsetof(zvivs_ids_od_create_t, image_type)), 6);
         }},
        {"sensitivity at its top",
         [] { return Record(128, 0x200D).at<int32_t>(8, 100).at<int32_t>(12, 0); }, "",
         [&](const std::vector<Delivered>& d) {
             // The tracker's block carries the scene the scene command above left in the handle.
             ASSERT_EQ(d.size(), 2u);
             for (const Delivered& e : d) {
                 EXPECT_EQ(i32(e.param, 0), 128) << e.alg;
                 EXPECT_EQ(i32(e.param, 8), 100) << e.alg;
                 if (e.alg == ZVIVS_VDS_ALGID_OT_IVS_CNN) {
                     EXPECT_EQ(i32(e.ctrl, 8), 1028);
                     EXPECT_EQ(i32(e.param, 4), 1028);
                     EXPECT_EQ(i32(e.param, 16), 3);
                 } else {
                     EXPECT_EQ(e.alg, ZVIVS_VDS_ALGID_OD_CNN_MOV);
                     EXPECT_EQ(i32(e.ctrl, 8), 4);
                 }
             }
         }},
        {"object limits",
         [] {
             return Record(128, 0x201B)
                 .at<int32_t>(8, 11)
                 .at<int32_t>(12, 0)
                 .at<int32_t>(16, 22)
                 .at<int32_t>(20, 33);
         },
         "1",
         [&](const std::vector<Delivered>& d) {
             EXPECT_EQ(i32(d[0].ctrl, 8), 5);
             EXPECT_EQ(i32(d[0].param, 0), 128);
             EXPECT_EQ(i32(d[0].param, 8), 11);
             EXPECT_EQ(i32(d[0].param, 16), 22);
             EXPECT_EQ(i32(d[0].param, 20), 33);
         }},
        {"FAOA value", [&] { return faoa(1, &value); }, "3",
         [&](const std::vector<Delivered>& d) {
             EXPECT_EQ(i32(d[0].ctrl, 0), 1026);
             EXPECT_EQ(i32(d[0].ctrl, 16), 3);
             EXPECT_EQ(i32(d[0].param, 0), 2352);
             EXPECT_EQ(i32(d[0].param, 2064), 1);
             EXPECT_EQ(i32(d[0].param, 2068), -5) << "-57 / 10 toward zero";
         }},
        {"FAOA regions",
         [&] {
             memset(faoaA, 0, sizeof(faoaA));
             memset(faoaB, 0, sizeof(faoaB));
             faoaA[0] = 1, faoaA[4] = 0xA1, faoaA[127] = 0xA2;
             faoaB[0] = 2, faoaB[4] = 0xB1, faoaB[4 + 2 * 124 - 1] = 0xB2,
             faoaB[4 + 2 * 124] = 0xB3;
             const void* a = faoaA;
             const void* b = faoaB;
             memcpy(twoLists + 8, &a, sizeof(a));
             memcpy(twoLists + 16, &b, sizeof(b));
             return faoa(3, twoLists);
         },
         "3",
         [&](const std::vector<Delivered>& d) {
             EXPECT_EQ(i32(d[0].param, 8), 6) << "both flags";
             EXPECT_EQ(d[0].param[16], 0xA1);
             EXPECT_EQ(d[0].param[16 + 123], 0xA2);
             EXPECT_EQ(i32(d[0].param, 140), 2);
             EXPECT_EQ(d[0].param[144], 0xB1);
             EXPECT_EQ(d[0].param[144 + 2 * 124 - 1], 0xB2);
             EXPECT_EQ(d[0].param[144 + 2 * 124], 0) << "only the counted regions";
         }},
        {"FAOA eleven regions",
         [&] {
             faoaA[0] = 0;
             faoaB[0] = 11;
             return faoa(3, twoLists);
         },
         "3",
         [&](const std::vector<Delivered>& d) {
             EXPECT_EQ(i32(d[0].param, 8), 0) << "no flag";
             EXPECT_EQ(i32(d[0].param, 140), 11);
             EXPECT_EQ(d[0].param[144], 0);
             EXPECT_EQ(d[0].param[16], 0);
         }},
        {"FAOA ten regions",
         [&] {
             faoaB[0] = 10;
             faoaB[4 + 10 * 124 - 1] = 0xBA;
             faoaB[4 + 10 * 124] = 0xBB;
             return faoa(3, twoLists);
         },
         "3",
         [&](const std::vector<Delivered>& d) {
             EXPECT_EQ(i32(d[0].param, 8), 4) << "the region flag alone";
             EXPECT_EQ(i32(d[0].param, 140), 10);
             EXPECT_EQ(d[0].param[144], 0xB1);
             EXPECT_EQ(d[0].param[144 + 10 * 124 - 1], 0xBA);
             EXPECT_EQ(d[0].param[144 + 10 * 124], 0) << "only the counted regions";
         }},
        {"background", [] { return Record(128, 0x2015).at<int32_t>(12, 0); }, "3 7",
         [&](const std::vector<Delivered>& d) {
             EXPECT_EQ(i32(d[0].ctrl, 0), 0);
             EXPECT_EQ(i32(d[0].ctrl, 16), 1);
             EXPECT_TRUE(d[0].param.empty());
         }},
        {"fusion 1", [] { return Record(64, 0x2057).at<int32_t>(12, 1).at<int64_t>(16, 7); }, "12",
         [&](const std::vector<Delivered>& d) {
             EXPECT_EQ(i32(d[0].ctrl, 0), 32);
             EXPECT_EQ(i32(d[0].ctrl, 8), 2);
             EXPECT_EQ(zvivs_rd<int64_t>(d[0].ctrl.data(), 16), 7);
         }},
        {"fusion 3", [] { return Record(64, 0x2057).at<int32_t>(12, 3).at<int64_t>(16, -9); }, "12",
         [&](const std::vector<Delivered>& d) {
             EXPECT_EQ(i32(d[0].ctrl, 8), 1);
             EXPECT_EQ(zvivs_rd<int64_t>(d[0].ctrl.data(), 16), -9);
         }},
        {"fusion 4", [] { return Record(64, 0x2057).at<int32_t>(12, 4); }, "12",
         [&](const std::vector<Delivered>& d) { EXPECT_EQ(i32(d[0].ctrl, 8), 3); }},
        {"camera parameter", [] { return Record(64, 0x3006).at<void*>(8, measure); }, "15",
         [&](const std::vector<Delivered>& d) {
             EXPECT_EQ(i32(d[0].ctrl, 0), 0x3006);
             EXPECT_EQ(zvivs_rd<const void*>(d[0].ctrl.data(), 8), (const void*)measure);
         }},
        {"measure calibration", [] { return Record(64, 0x3007).at<void*>(8, measure); }, "15",
         [&](const std::vector<Delivered>& d) { EXPECT_EQ(i32(d[0].ctrl, 0), 0x3007); }},
    };
    for (const LinklessRow& row : rows) {
        g_delivered.clear();
        Record r = row.make();
        EXPECT_EQ(send(r), 0) << row.what;
        std::string order;
        for (const Delivered& d : g_delivered)
            if (d.alg != ZVIVS_VDS_ALGID_TBA && d.alg != ZVIVS_VDS_ALGID_OT_IVS_CNN &&
                d.alg != ZVIVS_VDS_ALGID_OD_CNN_MOV)
                order += (order.empty() ? "" : " ") + std::to_string(d.alg);
        EXPECT_EQ(order, row.order) << row.what;
        for (const Delivered& d : g_delivered) {
            // Every form is a configure (word 4 is 0); the common form leaves 12, 24, 28 at 0.
            EXPECT_EQ(i32(d.ctrl, 4), 0) << row.what << " " << d.alg;
            if (d.ctrl.size() == 32) {
                EXPECT_EQ(i32(d.ctrl, 12), 0) << row.what << " " << d.alg;
                if (d.alg != ZVIVS_VDS_ALGID_TBA) {
                    EXPECT_EQ(i32(d.ctrl, 24), 0) << row.what << " " << d.alg;
                }
                EXPECT_EQ(i32(d.ctrl, 28), 0) << row.what << " " << d.alg;
            }
        }
        if (order == row.order) row.check(g_delivered);
    }
    obj()->container = g_container;
}

// The container's answer to the scene-geometry commands: the calibrations and their tests pass it
// on, measurement and fusion answer 0 whatever it was. A calibration reaching a camera before its
// first frame makes the camera's engine handle first, and a failure to make it is answered before
// anything is sent. A measurement whose handle cannot be made is refused with -91, and the
// measurement's own size check holds for a direct call.
int32_t g_configAnswer = 0;
int32_t g_updateAnswer = 0;
int32_t g_sentCount = 0;
int32_t answerConfig(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm) {
    ++g_sentCount;
    const int32_t st = g_container->ConfigChannel(g_container, prm);
    return g_configAnswer != 0 ? g_configAnswer : st;
}
int32_t answerUpdate(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm) {
    return g_updateAnswer != 0 ? g_updateAnswer : g_container->UpdateChannel(g_container, prm);
}

TEST_F(IvsCommands, GeometryCommandsPassOnTheContainersAnswerAsTheirKindDoes) {
    handle();
    firstFrame(0);
    zvivs_sdk_container_ops_t fake;
    frontLinkless(obj(), fake, answerConfig);
    fake.UpdateChannel = answerUpdate;
    for (uint32_t id : {12u, 15u}) obj()->cfg_alg_mask[0] &= ~(1ull << id);
    static uint8_t calData[1968], rectData[64], meaData[64];
    const struct {
        const char* what;
        std::function<Record()> make;
        bool passesOn;
    } rows[] = {
        {"calibrate", [] { return Record(64, 0x2003).at<void*>(8, calData).at<int32_t>(16, 0); },
         true},
        {"test calibrate", [] { return Record(64, 0x2005).at<int32_t>(24, 0); }, true},
        {"calibrate rect",
         [] { return Record(128, 0x2028).at<void*>(40, rectData).at<int32_t>(60, 0); }, true},
        {"verify rect", [] { return Record(64, 0x2029).at<int32_t>(32, 0); }, true},
        {"camera param", [] { return Record(64, 0x3006).at<void*>(8, meaData); }, false},
        {"measure cal", [] { return Record(64, 0x3007).at<void*>(8, meaData); }, false},
        {"fusion", [] { return Record(64, 0x2057).at<int32_t>(12, 4); }, false},
    };
    for (int32_t answer : {0, -9, 3}) {
        g_configAnswer = answer;
        for (const auto& row : rows) {
            g_sentCount = 0;
            Record r = row.make();
            EXPECT_EQ(send(r), row.passesOn ? answer : 0) << row.what << " " << answer;
            EXPECT_EQ(g_sentCount, 1) << row.what;
        }
        // The line calibration tells the user whether the engine took it.
        m_log.clear();
        Record cal = Record(64, 0x2003).at<void*>(8, calData).at<int32_t>(16, 0);
        send(cal);
        EXPECT_EQ(m_log.has("Set calibrate parameter successfully"), answer >= 0) << answer;
        EXPECT_EQ(m_log.has("Set calibrate parameter failed"), answer < 0) << answer;
    }
    g_configAnswer = 0;
    // Camera 1 has had no frame: the calibration makes its engine handle, then sends; a failed
    // make is the answer and nothing is sent.
    for (int32_t update : {-11, 0}) {
        g_updateAnswer = update;
        for (bool rect : {false, true}) {
            CmdRecord::get().clear();
            Record r = rect ? Record(128, 0x2028).at<void*>(40, rectData).at<int32_t>(60, 1)
                            : Record(64, 0x2003).at<void*>(8, calData).at<int32_t>(16, 1);
            EXPECT_EQ(send(r), update) << rect;
            EXPECT_EQ(CmdRecord::get().trace(), update != 0 ? ""
                                                : rect      ? "8:0:1038:19"
                                                            : "8:0:1024:8")
                << rect;
        }
    }
    g_updateAnswer = 0;
    zvivs_ids_channel_t* chn = nullptr;
    ASSERT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 1), 0);
    uint8_t info[128] = {};
    ZVIVS_IDS_GetImageInfoByCamera(obj(), 1, info);
    EXPECT_EQ(ZVIVS_IDS_CheckAlgStatusByChannel(obj(), chn, info, ZVIVS_VDS_ALGID_TBA), 0)
        << "camera 1 has its engine handle";
    // Measurement and fusion handles that cannot be made: -91, nothing sent.
    fake.CheckCameraInfo = handlesOfTheLinklessAreMissing;
    for (uint32_t code : {0x3006u, 0x3007u, 0x2057u}) {
        g_sentCount = 0;
        Record r = code == 0x2057u ? Record(64, code).at<int32_t>(12, 1)
                                   : Record(64, code).at<void*>(8, meaData);
        m_log.clear();
        EXPECT_EQ(send(r), -91) << code;
        EXPECT_EQ(g_sentCount, 0) << code;
        EXPECT_TRUE(m_log.has("may not create yet")) << code;
    }
    // A direct call checks the size the dispatcher checks first.
    Record big = Record(128, 0x3006).at<void*>(8, meaData);
    Record bigCal = Record(128, 0x3007).at<void*>(8, meaData);
    EXPECT_EQ(ZVIVS_IDS_UpdateAlgorithm_SetCameraParam(obj(), big.head()), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_UpdateAlgorithm_SetMeasureCalParam(obj(), bigCal.head()), ZVIVS_VDS_EPARAM);
    Record bigFusion = Record(128, 0x2057).at<int32_t>(12, 3);
    g_sentCount = 0;
    EXPECT_EQ(ZVIVS_IDS_UpdateAlgorithm_SetRVFusion(obj(), bigFusion.head()), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(g_sentCount, 0);
    // Without a container each of them refuses, before anything is sent.
    obj()->container = nullptr;
    const struct {
        int32_t (*fn)(zvivs_ids_obj_t*, zvivs_vds_algorithm_t*);
        Record rec;
    } noContainer[] = {
        {ZVIVS_IDS_UpdateAlgorithm_SetCalibrateParam, Record(64, 0x2003).at<void*>(8, calData)},
        {ZVIVS_IDS_UpdateAlgorithm_TestCalibrateParam, Record(64, 0x2005)},
        {ZVIVS_IDS_UpdateAlgorithm_SetCalibrateRectParam,
         Record(128, 0x2028).at<void*>(40, rectData)},
        {ZVIVS_IDS_UpdateAlgorithm_VerifyCalibrateRectParam, Record(64, 0x2029)},
        {ZVIVS_IDS_UpdateAlgorithm_SetCameraParam, Record(64, 0x3006).at<void*>(8, meaData)},
        {ZVIVS_IDS_UpdateAlgorithm_SetMeasureCalParam, Record(64, 0x3007).at<void*>(8, meaData)},
        {ZVIVS_IDS_UpdateAlgorithm_SetRVFusion, Record(64, 0x2057).at<int32_t>(12, 3)},
    };
    g_sentCount = 0;
    for (auto row : noContainer) EXPECT_EQ(row.fn(obj(), row.rec.head()), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(g_sentCount, 0);
    obj()->container = &fake;
    // A missing object or record is refused by each of them.
    for (auto row : noContainer) {
        EXPECT_EQ(row.fn(nullptr, row.rec.head()), ZVIVS_VDS_EPARAM);
        EXPECT_EQ(row.fn(obj(), nullptr), ZVIVS_VDS_EPARAM);
    }
    EXPECT_EQ(g_sentCount, 0);
    obj()->container = g_container;
}

// The detection parameters answer what the container answers; the sensitivity is kept, in the
// handle and in the camera's channel information, whatever the container said.
TEST_F(IvsCommands, DetectionParametersPassOnTheContainersAnswer) {
    handle();
    firstFrame(0);
    zvivs_sdk_container_ops_t fake;
    frontLinkless(obj(), fake, answerConfig);
    obj()->cfg_alg_mask[0] &= ~(1ull << 1);  // the OD detector runs as well
    static uint8_t filters[10 * 128];        // ten filters: the most a record may carry
    Record sens = Record(128, 0x200D).at<int32_t>(8, 70).at<int32_t>(12, 0);
    const struct {
        const char* what;
        std::function<Record()> make;
    } rows[] = {
        {"ten size filters",
         [] {
             return Record(128, 0x2001)
                 .at<void*>(8, filters)
                 .at<int32_t>(16, 10)
                 .at<int32_t>(20, 0);
         }},
        {"sensitivity", [&] { return sens; }},
        {"object limits", [] { return Record(128, 0x201B).at<int32_t>(12, 0); }},
    };
    for (int32_t answer : {0, -9, 3}) {
        g_configAnswer = answer;
        obj()->cfg.alg_sensitivity = 0;
        for (const auto& row : rows) {
            g_sentCount = 0;
            Record r = row.make();
            EXPECT_EQ(send(r), answer) << row.what << " " << answer;
            EXPECT_EQ(g_sentCount, 1) << row.what;
        }
        EXPECT_EQ(obj()->cfg.alg_sensitivity, 70) << answer;
        // No ASSERT here: the handle must get its own container back before the test ends.
        zvivs_ids_chn_info_t* info = ZVIVS_IDS_ChnInfoGet(obj(), 0, 0);
        EXPECT_NE(info, nullptr) << answer;
        if (info) {
            EXPECT_EQ(memcmp(reinterpret_cast<uint8_t*>(info) + 4, sens.bytes.data(), 128), 0)
                << answer;
        }
    }
    g_configAnswer = 0;
    // Called directly, each refuses a missing object or record.
    for (auto fn :
         {ZVIVS_IDS_UpdateAlgorithm_SetSizeFilter, ZVIVS_IDS_UpdateAlgorithm_SetRegionFilter,
          ZVIVS_IDS_UpdateAlgorithm_UpdateAlgSensitivity,
          ZVIVS_IDS_UpdateAlgorithm_SetMaximumObjectNum, ZVIVS_IDS_UpdateAlgorithm_SetImageInfo}) {
        EXPECT_EQ(fn(nullptr, sens.head()), ZVIVS_VDS_EPARAM);
        EXPECT_EQ(fn(obj(), nullptr), ZVIVS_VDS_EPARAM);
    }
    obj()->container = g_container;
}

}  // namespace
}  // namespace ivstest

namespace ivstest {
namespace {

// What a solution function does in the handle itself, before any handle of the camera exists
// (so the record waits in the camera's channel information, by its function type).
TEST_F(IvsCommands, SolutionFunctionActionsInTheHandleAndItsCache) {
    handle();
    zvivs_ids_cfg_tba_t& tba = obj()->cfg.tba;
    for (int32_t& t : tba.output_attr_type) t = -1;
    tba.output_attr_type_num = 0;
    auto solu = [&](int32_t type, int32_t enable) {
        Record r(64, 0x206A);
        r.at<int32_t>(8, 0x1001).at<int32_t>(12, type).at<int32_t>(16, enable).at<int32_t>(20, 0);
        EXPECT_EQ(send(r), 0) << type << "/" << enable;
        return r;
    };
    auto queueOf = [&](int32_t attr) {
        zvivs_ids_tba_attr_que_t* slot = nullptr;
        ZVIVS_IDS_GetTBAAttrInfoQue(obj(), attr, &slot);
        return slot;
    };
    m_log.clear();
    // A solution function outside the 0x1000 group does nothing and answers 0.
    for (int32_t other : {0x2001, 0x0001}) {
        Record r(64, 0x206A);
        r.at<int32_t>(8, other).at<int32_t>(12, 1).at<int32_t>(16, 1).at<int32_t>(20, 0);
        EXPECT_EQ(send(r), 0) << other;
        EXPECT_TRUE(m_log.has("solu_func(" + std::to_string(other) + ") is not supported"));
    }
    EXPECT_EQ(tba.output_attr_type_num, 0);
    solu(1, 0);
    solu(4, 1);
    solu(5, 0);
    EXPECT_EQ(tba.output_attr_type_num, 0) << "the other enable value does nothing";
    EXPECT_EQ(obj()->fq.alg_comm.que, nullptr);
    solu(1, 1);
    EXPECT_EQ(tba.output_attr_type[0], 44);
    EXPECT_NE(queueOf(44), nullptr);
    EXPECT_EQ(obj()->fq.alg_comm.que, nullptr) << "only the scan mode makes the common queue";
    solu(1, 1);
    EXPECT_TRUE(m_log.has("tba output attribute tye(44) has been existed."));
    solu(4, 0);
    EXPECT_EQ(tba.output_attr_type[1], 171);
    EXPECT_EQ(tba.output_attr_type_num, 2);
    EXPECT_NE(queueOf(171), nullptr);
    solu(5, 2);
    EXPECT_TRUE(m_log.has("Unsupport scan mode function_enable: 2"));
    EXPECT_EQ(obj()->fq.alg_comm.que, nullptr);
    solu(5, 1);
    EXPECT_NE(obj()->fq.alg_comm.que, nullptr);
    // The command's own record waits under its type; types without a slot are not kept.
    Record kept = solu(3, 1);
    zvivs_ids_chn_info_t* info = ZVIVS_IDS_ChnInfoGet(obj(), 0, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(memcmp(reinterpret_cast<uint8_t*>(info) + 388 + 64 * 3, kept.bytes.data(), 64), 0);
    EXPECT_EQ(obj()->cfg.od.solu_func_cached, 1);
    for (int32_t type : {0, 16}) {
        m_log.clear();
        solu(type, 1);
        EXPECT_TRUE(m_log.has("invalid solu func type:" + std::to_string(type) + ", camera id:0"));
    }
    // The engine's create information takes the cached values of types 1, 3 and 4.
    solu(1, 0);
    solu(4, 0);
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    uint8_t camera[128];
    memset(camera, 0, sizeof(camera));  // camera 0
    zvivs_video_info_t video;
    memset(&video, 0, sizeof(video));
    zvivs_tba_create_t create;
    memset(&create, 0, sizeof(create));
    create.video = &video;
    create.tag4 = 9;
    ASSERT_EQ(ZVIVS_IDS_SetTbaCreateInfo(obj(), &create, &platform, camera), 0);
    EXPECT_EQ(create.attr_feature_disabled, 1) << "one minus type 1's enable";
    EXPECT_EQ(create.tag3, 1);
    EXPECT_EQ(create.tag4, 0);
}

// With the heat map on, the engine's create information takes the camera's kept heat-map
// command: an enabled value gives the scene block {value, 0, 1}; a camera without a record gets
// {0, 0, 0}; a switched-off command leaves the block as the caller cleared it.
TEST_F(IvsCommands, EngineSceneBlockFollowsTheCamerasHeatMapRecord) {
    handle();
    obj()->cfg.tba.use_heatmap = 1;
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    auto build = [&](int32_t camera, int32_t prefill) {
        uint8_t desc[128];
        memset(desc, 0, sizeof(desc));
        memcpy(desc + 24, &camera, 4);
        zvivs_video_info_t video;
        memset(&video, 0, sizeof(video));
        std::vector<int32_t> scene(3, prefill);
        zvivs_tba_create_t create;
        memset(&create, 0, sizeof(create));
        create.video = &video;
        create.scene = scene.data();
        EXPECT_EQ(ZVIVS_IDS_SetTbaCreateInfo(obj(), &create, &platform, desc), 0);
        return scene;
    };
    auto keep = [&](int32_t camera, int32_t value, int32_t off) {
        uint8_t rec[128];
        memset(rec, 0, sizeof(rec));
        memcpy(rec + 8, &value, 4);
        memcpy(rec + 16, &off, 4);
        ASSERT_EQ(ZVIVS_IDS_ChnInfoStore(obj(), camera, 132, rec, sizeof(rec)), 0);
    };
    EXPECT_EQ(build(6, 7), std::vector<int32_t>({0, 0, 0})) << "no record of camera 6";
    keep(1, 5, 0);
    EXPECT_EQ(build(1, 7), std::vector<int32_t>({5, 0, 1}));
    keep(1, 5, 1);
    EXPECT_EQ(build(1, 7), std::vector<int32_t>({7, 7, 7})) << "switched off";
    keep(1, -1, 0);
    EXPECT_EQ(build(1, 7), std::vector<int32_t>({7, 7, 7})) << "a negative value";
    obj()->cfg.tba.use_heatmap = 0;
    EXPECT_EQ(build(6, 7), std::vector<int32_t>({7, 7, 7})) << "heat map off";
    obj()->cfg.od.solu_func_cached = 1;
    EXPECT_EQ(build(6, 7), std::vector<int32_t>({7, 7, 7})) << "only the cached solution values";
}

// The engine's list of output attribute types: five slots, each type once.
TEST(IvsSolution, OutputAttributeTypesFillFiveSlotsOnce) {
    auto obj = std::make_unique<zvivs_ids_obj_t>();
    memset(obj.get(), 0, sizeof(*obj));
    zvivs_ids_cfg_tba_t& t = obj->cfg.tba;
    for (int32_t& s : t.output_attr_type) s = 0;
    t.output_attr_type[1] = 213;  // not a type: free
    EXPECT_EQ(ZVIVS_IDS_AddTbaOutAttrType(obj.get(), 0), -2);
    EXPECT_EQ(ZVIVS_IDS_AddTbaOutAttrType(obj.get(), 213), -2);
    for (int32_t type : {1, 212, 44, 171, 7})
        EXPECT_EQ(ZVIVS_IDS_AddTbaOutAttrType(obj.get(), type), 0);
    const int32_t want[5] = {1, 212, 44, 171, 7};
    EXPECT_EQ(memcmp(t.output_attr_type, want, sizeof(want)), 0);
    EXPECT_EQ(t.output_attr_type_num, 5);
    EXPECT_EQ(ZVIVS_IDS_AddTbaOutAttrType(obj.get(), 44), 0) << "present";
    EXPECT_EQ(ZVIVS_IDS_AddTbaOutAttrType(obj.get(), 9), -1) << "full";
    EXPECT_EQ(t.output_attr_type_num, 5);
}

}  // namespace
}  // namespace ivstest

namespace ivstest {
namespace {

// The algorithm ids of each channel record the container is handed, and the answer it gives.
std::vector<std::vector<uint32_t>> g_sentIds;
int32_t g_sendStatus = 0;
int32_t recordIds(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm) {
    std::vector<uint32_t> ids;
    for (int32_t i = 0; i < prm->count; ++i) ids.push_back(prm->entries[i].algId);
    g_sentIds.push_back(ids);
    return g_sendStatus;
}

// The flush reaches every id from 1 to 16 but motion detection (bound handles) in one channel
// record; the flush of one algorithm refuses an algorithm that does not run and a camera without
// a channel; container failures are logged, and only the background rebuild passes them on.
TEST_F(IvsCommands, FlushIdsAndTheAnswersOfTheContainer) {
    handle();
    firstFrame(0);
    zvivs_sdk_container_ops_t* real = obj()->container;
    zvivs_sdk_container_ops_t fake = *real;
    fake.ConfigChannel = recordIds;
    obj()->container = &fake;
    g_sentIds.clear();
    g_sendStatus = 0;
    Record flush(64, 0x200F);
    flush.at<int32_t>(8, 0);
    const int32_t flushed = send(flush);
    const std::vector<std::vector<uint32_t>> flushIds = g_sentIds;

    g_sentIds.clear();
    g_sendStatus = -7;
    m_log.clear();
    const int32_t failedFlush = send(flush);
    const bool flushLogged = m_log.has("config_channel return error code: -7");
    m_log.clear();
    const int32_t failedOne = ZVIVS_IDS_FlushAlgCacheByAlgID(obj(), 0, ZVIVS_VDS_ALGID_OD_IVS_CNN);
    const bool oneLogged = m_log.has("config_channel return error code: -7");
    Record background(128, 0x2015);
    background.at<int32_t>(12, 0);
    m_log.clear();
    const int32_t failedBackground = send(background);
    const bool backgroundLogged = m_log.has("rebuild backgroud failed status:-7");
    g_sendStatus = 0;

    g_sentIds.clear();
    const int32_t noChannel = ZVIVS_IDS_FlushAlgCacheByAlgID(obj(), 5, ZVIVS_VDS_ALGID_OD_IVS_CNN);
    obj()->caps.func_mask = 1ll << 50;  // the detector does not run
    m_log.clear();
    const int32_t notRunning = ZVIVS_IDS_FlushAlgCacheByAlgID(obj(), 0, ZVIVS_VDS_ALGID_OD_IVS_CNN);
    const bool notFoundLogged = m_log.has("alg_id:4 not found");
    obj()->caps.func_mask = 0;
    const size_t sentAfterRefusals = g_sentIds.size();
    obj()->container = real;

    EXPECT_EQ(flushed, 0);
    ASSERT_EQ(flushIds.size(), 1u) << "one channel record for all of them";
    std::vector<uint32_t> want;
    for (uint32_t id = 1; id <= 16; ++id)
        if (id != ZVIVS_VDS_ALGID_MOTION_DETECTION) want.push_back(id);
    EXPECT_EQ(flushIds[0], want);
    EXPECT_EQ(failedFlush, 0);
    EXPECT_TRUE(flushLogged);
    EXPECT_EQ(failedOne, 0);
    EXPECT_TRUE(oneLogged);
    EXPECT_EQ(failedBackground, -7);
    EXPECT_TRUE(backgroundLogged);
    EXPECT_EQ(noChannel, -15);
    EXPECT_EQ(notRunning, 0);
    EXPECT_TRUE(notFoundLogged);
    EXPECT_EQ(sentAfterRefusals, 0u) << "nothing reaches the container after a refusal";
}

// The container's configuration answers -7 to the parameter command of a bound handle and passes
// every other configuration on.
zvivs_sdk_container_ops_t* g_paramReal = nullptr;
int32_t refuseHandleParams(zvivs_sdk_container_ops_t*, zvivs_sdk_container_cfg_t* cfg) {
    if (cfg->cmd == ZVIVS_SDK_CONTAINER_CMD_CONFIG_ALGHDL) return -7;
    return g_paramReal->Config(g_paramReal, cfg);
}

// Binding a camera's motion detection again keeps one binding, with the handle made again; a
// parameter the container refuses for the bound handle fails the update with its status.
TEST_F(IvsCommands, RebindingKeepsOneBindingAndARefusedParameterFails) {
    handle();
    firstFrame(1);
    Picture* pic = m_host->picture(1, 2);
    zvivs_ids_channel_t* chn = nullptr;
    ASSERT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 1), 0);
    auto mdBindings = [&] {
        int found = 0;
        for (int32_t i = 0; i < chn->binding_nr; ++i)
            found += chn->bindings[i].alg_id == ZVIVS_VDS_ALGID_MOTION_DETECTION &&
                     chn->bindings[i].camera_id == 1;
        return found;
    };
    ASSERT_EQ(mdBindings(), 1);
    const int32_t bindings = chn->binding_nr;
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    ZVIVS_IDS_GetPlatformConfig(obj(), &platform, chn);
    zvivs_md_create_t md;
    memset(&md, 0, sizeof(md));
    ZVIVS_IDS_SetMdCreateInfo(obj(), &md, &platform);
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel_CreateAndBindPartAlg(
                  obj(), chn, reinterpret_cast<const uint8_t*>(&pic->pic), 0,
                  ZVIVS_VDS_ALGID_MOTION_DETECTION, &md),
              0);
    EXPECT_EQ(chn->binding_nr, bindings);
    EXPECT_EQ(mdBindings(), 1);

    zvivs_sdk_container_ops_t* real = obj()->container;
    zvivs_sdk_container_ops_t fake = *real;
    fake.Config = refuseHandleParams;
    g_paramReal = real;
    obj()->container = &fake;
    zvivs_sdk_alg_od_control_t ctrl;
    memset(&ctrl, 0, sizeof(ctrl));
    ctrl.cmd = 77;
    m_log.clear();
    const int32_t refused =
        ZVIVS_IDS_UpdateBindPartAlgPrm(obj(), ZVIVS_VDS_ALGID_MOTION_DETECTION, 1, &ctrl);
    obj()->container = real;
    EXPECT_EQ(refused, -7);
    EXPECT_TRUE(m_log.has("config alg_id:7 in camera_id: 1 failed, ret:-7"));
}

// The fusion and the measurement take their per-camera handles on a binding, after the others;
// a calibration for a camera whose engine cannot be made is refused with -91.
TEST_F(IvsCommands, FusionAndMeasureBindPerCameraAndAnEngineThatIsNotMadeRefusesCalibration) {
    handle();
    firstFrame(0);
    zvivs_ids_channel_t* chn = nullptr;
    ASSERT_EQ(ZVIVS_IDS_GetChannel(obj(), &chn, 0), 0);
    zvivs_pic_v2_t pic = m_host->picture(0, 2)->pic;
    const uint8_t* camera = reinterpret_cast<const uint8_t*>(&pic);
    FakeContainer fake(obj(), [] { g_notServing = 0; });
    fake->UpdateChannel = recordUpdateChannel;
    fake->CheckCameraInfo = answerServing;
    uint64_t two[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    two[0] &= ~((1ull << ZVIVS_VDS_ALGID_RVFUSION) | (1ull << ZVIVS_VDS_ALGID_OBJECT_MEASURE));
    g_notServing = (1ull << ZVIVS_VDS_ALGID_RVFUSION) | (1ull << ZVIVS_VDS_ALGID_OBJECT_MEASURE);
    ASSERT_NO_FATAL_FAILURE(expectBindsTwo(obj(), chn, camera, two, ZVIVS_VDS_ALGID_RVFUSION,
                                           ZVIVS_VDS_ALGID_OBJECT_MEASURE));

    // The engine does not serve camera 0 and the channel update makes nothing.
    g_notServing = 1ull << ZVIVS_VDS_ALGID_TBA;
    static uint8_t cal[1968];
    Record r = Record(64, 0x2003).at<void*>(8, cal).at<int32_t>(16, 0);
    CmdRecord::get().clear();
    m_log.clear();
    EXPECT_EQ(send(r), -91);
    EXPECT_TRUE(m_log.has("alg 8 may not create yet"));
    EXPECT_EQ(CmdRecord::get().trace(), "") << "no calibration reaches the engine";
}

}  // namespace
}  // namespace ivstest

namespace ivstest {
namespace {

// The container's failures: the scene command answers 0 whatever the restart gave; the image type
// is flushed before the restart, a failed flush or restart is the command's answer, and the new
// type stays stored either way, so the same type again is answered 0 with nothing flushed or sent.
TEST_F(IvsCommands, SceneAndImageTypeAnswerTheContainersFailureAsTheirKindDoes) {
    handle();
    firstFrame(0);
    FakeContainer fake(obj(), [] { g_configAnswer = 0, g_flushStatus = 0; });
    g_container = fake.real();
    fake->ConfigChannel = answerConfig;
    fake->FlushChannel = countFlush;
    g_sentCount = 0, g_flushCalls = 0, g_flushStatus = 0, g_configAnswer = -5;
    Record scene(128, 0x2004);
    scene.at<int32_t>(8, 0).at<int32_t>(12, 3).at<int32_t>(16, 2);
    EXPECT_EQ(send(scene), 0) << "a failed restart is only logged";
    EXPECT_EQ(g_sentCount, 1);
    EXPECT_EQ(obj()->cfg.alg_scene, 3);
    EXPECT_EQ(g_flushCalls, 0) << "the scene restarts without a flush";

    const int32_t before = obj()->cfg.alg_image_type;
    const struct {
        const char* what;
        int32_t type, flushStatus, configAnswer;
        int32_t answer, flushes, sent;
    } steps[] = {
        {"restart fails", before + 1, 0, -5, -5, 1, 1},
        {"same type after a failed restart", before + 1, 0, 0, 0, 0, 0},
        {"flush fails", before + 2, -7, 0, -7, 1, 0},
        {"same type after a failed flush", before + 2, 0, 0, 0, 0, 0},
        {"both succeed", before + 3, 0, 0, 0, 1, 1},
    };
    Record image(128, 0x200C);
    image.at<int32_t>(8, 0);
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        g_sentCount = 0, g_flushCalls = 0;
        g_flushStatus = s.flushStatus, g_configAnswer = s.configAnswer;
        image.at<int32_t>(12, s.type);
        EXPECT_EQ(send(image), s.answer);
        EXPECT_EQ(obj()->cfg.alg_image_type, s.type);
        EXPECT_EQ(g_flushCalls, s.flushes);
        EXPECT_EQ(g_sentCount, s.sent);
    }
}

// The container's answer to an engine command, counted, with a status of the test's choice in
// place of the real one's when set.
std::atomic<int> g_engineSends{0};
int32_t g_engineSendStatus = 0;
zvivs_sdk_container_ops_t* g_engineReal = nullptr;
int32_t countingConfigChannel(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm) {
    ++g_engineSends;
    const int32_t st = g_engineReal->ConfigChannel(g_engineReal, prm);
    return g_engineSendStatus != 0 ? g_engineSendStatus : st;
}

// What the engine receives from a tracking id and the accurate mode, which commands still ask the
// container without an entry, and what each answers when the container fails.
TEST_F(IvsCommands, EngineCommandsCarryTheirValuesAndAnswerAsTheirKindDoes) {
    handle();
    firstFrame(0);
    // A tracking id the host marks as not enabled is logged and still reaches both algorithms.
    CmdRecord::get().clear();
    m_log.clear();
    Record sot(128, 0x201D);
    sot.at<int32_t>(8, 7).at<int32_t>(12, 0).at<int32_t>(16, 1);
    EXPECT_EQ(send(sot), 0);
    EXPECT_TRUE(m_log.has("sot obj id(7) is invalid or not enable(1)"));
    std::vector<Seen> seen = CmdRecord::get().all();
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        ASSERT_GE(s.param.size(), 12u) << s.alg;
        uint32_t head[2];
        int32_t id;
        memcpy(head, s.param.data(), sizeof(head));
        memcpy(&id, &s.param[8], 4);
        EXPECT_EQ(head[0], 128u) << s.alg;
        EXPECT_EQ(head[1], 28u) << s.alg;
        EXPECT_EQ(id, 7) << s.alg;
        EXPECT_EQ(s.size, 0u) << s.alg;
    }
    // Id 0 is invalid: logged, and both still receive it.
    CmdRecord::get().clear();
    m_log.clear();
    Record sot0(128, 0x201D);
    EXPECT_EQ(send(sot0), 0);
    EXPECT_TRUE(m_log.has("sot obj id(0) is invalid or not enable(0)"));
    EXPECT_EQ(CmdRecord::get().trace(), "5:0:28:0 8:0:28:22");
    // The accurate mode hands the engine the value, not the mode.
    CmdRecord::get().clear();
    Record acc(128, 0x2058);
    acc.at<int32_t>(8, 2).at<int32_t>(12, 0).at<int32_t>(16, 3);
    EXPECT_EQ(send(acc), 0);
    seen = CmdRecord::get().all();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_GE(seen[0].param.size(), 20u);
    int32_t value, at12;
    uint32_t size;
    memcpy(&size, seen[0].param.data(), 4);
    memcpy(&at12, &seen[0].param[12], 4);
    memcpy(&value, &seen[0].param[16], 4);
    EXPECT_EQ(size, 128u);
    EXPECT_EQ(at12, 0);
    EXPECT_EQ(value, 3);
    // The commands that hand the engine a handle or a setting say 32 bytes; the others 0.
    static int handleOfTheHost;
    static uint8_t dbInfo[64];
    Record qbic(64, 0x2012);
    qbic.at<void*>(8, &handleOfTheHost);
    Record feature(64, 0x206C);
    feature.at<void*>(8, &handleOfTheHost);
    Record db(128, 0x200E);
    db.at<void*>(8, dbInfo).at<int32_t>(16, 1);
    for (Record* r : {&acc, &qbic, &feature, &db}) {
        CmdRecord::get().clear();
        EXPECT_EQ(send(*r), 0);
        seen = CmdRecord::get().all();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].size, 32u) << seen[0].cmd;
    }
    // A base map without its picture is refused before anything is addressed.
    CmdRecord::get().clear();
    Record noPicture(128, 0x2018);
    EXPECT_EQ(send(noPicture), -2);
    EXPECT_EQ(CmdRecord::get().trace(), "");

    FakeContainer fake(obj(), [] { g_engineSendStatus = 0, g_engineSends = 0; });
    fake->ConfigChannel = countingConfigChannel;
    g_engineReal = fake.real();
    g_engineSendStatus = -7;
    // A failing container: the accurate mode still answers 0, the others its status; the preset
    // warns of a negative one.
    EXPECT_EQ(send(acc), 0);
    EXPECT_EQ(send(qbic), -7);
    m_log.clear();
    Record preset(128, 0x2038);
    EXPECT_EQ(send(preset), -7);
    EXPECT_TRUE(m_log.has("config_channel failed status=-7"));
    // Without the engine in the function mask the two handles still go to the container (which
    // fails here); the databases and the accurate mode do not.
    obj()->caps.func_mask = 1;
    g_engineSends = 0;
    EXPECT_EQ(send(qbic), -7);
    EXPECT_EQ(send(feature), -7);
    EXPECT_EQ(g_engineSends.load(), 2);
    EXPECT_EQ(send(db), 0);
    EXPECT_EQ(send(acc), 0);
    EXPECT_EQ(g_engineSends.load(), 2);
    obj()->caps.func_mask = 0;
}

// The bounds of the detection parameters: a size-filter count of 11 is refused even when every
// filter is sound, the detector gets the record itself under its own size, and a size filter for
// a camera without the detector answers 0. A sensitivity value must lie in 0 to 100; before the
// tracker exists nothing is sent and the value is kept for its creation.
TEST_F(IvsCommands, DetectionParameterBoundsAndWhatTheDetectorGets) {
    handle();
    static uint8_t filters[11 * 128];  // sound filters: every bound 0
    m_log.clear();
    CmdRecord::get().clear();
    Record sens = Record(128, 0x200D).at<int32_t>(8, 0).at<int32_t>(12, 0);
    obj()->cfg.alg_sensitivity = 60;
    EXPECT_EQ(send(sens), 0) << "sensitivity 0 of camera 0";
    EXPECT_EQ(CmdRecord::get().trace(), "") << "no handle yet to take it";
    EXPECT_TRUE(m_log.has("OT CNN algHandle haven't been created"));
    EXPECT_TRUE(m_log.has("OD MOV algHandle haven't been created"));
    EXPECT_EQ(obj()->cfg.alg_sensitivity, 0);
    firstFrame(0);
    struct Refused {
        const char* what;
        Record r;
    } refused[] = {
        {"11 filters",
         Record(128, 0x2001).at<void*>(8, filters).at<int32_t>(16, 11).at<int32_t>(20, 0)},
        {"sensitivity -1", Record(128, 0x200D).at<int32_t>(8, -1).at<int32_t>(12, 0)},
    };
    for (Refused& row : refused) {
        CmdRecord::get().clear();
        EXPECT_EQ(send(row.r), -2) << row.what;
        EXPECT_EQ(CmdRecord::get().trace(), "") << row.what;
    }
    CmdRecord::get().clear();
    Record ten = Record(128, 0x2001).at<void*>(8, filters).at<int32_t>(16, 10).at<int32_t>(20, 0);
    EXPECT_EQ(send(ten), 0);
    bool seen = false;
    for (const Seen& s : CmdRecord::get().all()) {
        if (s.alg != ZVIVS_VDS_ALGID_OD_IVS_CNN) continue;
        seen = true;
        EXPECT_EQ(s.size, 24u);
        EXPECT_EQ(s.kind, 0u);
        EXPECT_EQ(s.cmd, 8u);
        ASSERT_GE(s.param.size(), 128u);
        EXPECT_EQ(memcmp(s.param.data(), ten.bytes.data(), 128), 0);
    }
    EXPECT_TRUE(seen);
    // Without the detector the size filter reaches nobody and answers 0.
    obj()->cfg_alg_mask[0] |= 1ull << ZVIVS_VDS_ALGID_OD_IVS_CNN;
    CmdRecord::get().clear();
    EXPECT_EQ(send(ten), 0);
    EXPECT_EQ(CmdRecord::get().trace(), "");
    obj()->cfg_alg_mask[0] &= ~(1ull << ZVIVS_VDS_ALGID_OD_IVS_CNN);
}

// A region filter sent again without its detect region leaves the slot's detect region empty.
TEST_F(IvsCommands, RegionFilterWithoutDetectRegionEmptiesIt) {
    handle();
    zvivs_ids_area_list_t detect;
    memset(&detect, 0, sizeof(detect));
    detect.polygon_nr = 2;
    Record with =
        Record(128, 0x2002).at<const void*>(8, &detect).at<int32_t>(24, 0).at<int32_t>(40, 4);
    ASSERT_EQ(send(with), 0);
    const int32_t row = ZVIVS_IDS_GetRegionFilterCacheIndex(obj(), 0);
    ASSERT_GE(row, 0);
    const zvivs_ids_region_filter_t& r = obj()->fq.region_cache[row];
    ASSERT_EQ(r.row_nr, 1);
    EXPECT_EQ(r.rows[0].detect->polygon_nr, 2);
    Record without = Record(128, 0x2002).at<int32_t>(24, 0).at<int32_t>(40, 4);
    ASSERT_EQ(send(without), 0);
    EXPECT_EQ(r.row_nr, 1);
    EXPECT_EQ(r.rows[0].detect->polygon_nr, 0);
}

}  // namespace
}  // namespace ivstest
