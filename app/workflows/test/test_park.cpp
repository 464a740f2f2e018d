// The parking workflow through "ICRT"/"IDLT" with the traffic stand-in plug-in and the PTZ
// stand-in: the configuration commands' edges as one table, the traffic area and the
// configuration file the plug-in sees, a parked vehicle's alarm, the PTZ locate run with the
// plate vote and its report, and every frame given back once.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "app/dsp/ivf.h"
#include "app/dsp/ivf_debug.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/pds_record.h"
#include "app/workflows/test/TrafficEventsEnv.h"
#include "app/workflows/test/TrafficTestEnv.h"
#include "app/workflows/test/WkflTestSupport.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/workflow_park.h"
#include "platform/ptz/ptz.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

constexpr uint32_t kScene = 26;

// The location scale: staff type 0 zooms a car to 30 percent of the picture.
std::vector<uint8_t> scal() {
    std::vector<uint8_t> b(13, 0);
    return b;
}

class ParkEnv : public EventsEnv {
public:
    ParkEnv(const std::string& script, const std::string& country = "CN", uint32_t ptzMask = 1,
            uint32_t cascade = 0)
        : EventsEnv(pd(country, ptzMask, cascade), svc(), kScene, "alg/pdsCfg/cfg.json", script) {}

    static std::string pd(const std::string& country, uint32_t mask, uint32_t cascade) {
        return R"({"countryCode": ")" + country +
               R"(", "algCfg": [{"chnId": 0, "algCaps": [{"sceneType":
            "videoAnalyseSceneSDTraffic", "cfgFilePath": "./alg/pdsCfg/cfg.json", "algFilePath":
            "libzvivs_sdk_traffic_debug.so", "localLogPath": "", "detectFps": 25, "analyseFps": 25,
            "ptzCtrlChnMask": )" +
               std::to_string(mask) + R"(, "cascadeType": )" + std::to_string(cascade) + "}]}]}";
    }
    static std::string svc() {
        return R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneSDTraffic",
            "service": "Park", "cost": [1], "vigrp": "v"}]}], "videoCfg": [{"tag": "v", "video":
            {"mode": "polling", "fps": 25, "dataFormat": [{"id": 0, "imgWidth": 320, "imgHeight": 180,
            "imgFormat": "NV21"}]}}]})";
    }
};

// An "ISET" body: count, then 136-byte rules {enable, id, type, sensitivity, noMove, 0, 0, link,
// point count, points}.
struct PRule {
    uint8_t id, type = 1, sens = 10, noMove = 0, link = 0, enable = 1;
    std::vector<std::pair<int16_t, int16_t>> pts = {{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}};
};
std::vector<uint8_t> iset(const std::vector<PRule>& rules, int32_t count = -1) {
    std::vector<uint8_t> b(4 + 136 * rules.size(), 0);
    const int32_t n = count < 0 ? static_cast<int32_t>(rules.size()) : count;
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < rules.size(); ++i) {
        uint8_t* e = b.data() + 4 + 136 * i;
        e[0] = rules[i].enable, e[1] = rules[i].id, e[2] = rules[i].type, e[3] = rules[i].sens,
        e[4] = rules[i].noMove;
        e[7] = rules[i].link;
        const uint32_t pn = static_cast<uint32_t>(rules[i].pts.size());
        std::memcpy(e + 8, &pn, 4);
        for (size_t k = 0; k < rules[i].pts.size(); ++k) {
            std::memcpy(e + 12 + 4 * k, &rules[i].pts[k].first, 2);
            std::memcpy(e + 14 + 4 * k, &rules[i].pts[k].second, 2);
        }
    }
    return b;
}
// A "SHOT" body: plans {shot count, intervals, types at 44, rule id at 57, rule type at 58}.
std::vector<uint8_t> shot(uint8_t ruleId, const std::vector<std::pair<uint32_t, uint8_t>>& shots,
                          int32_t count = 1) {
    std::vector<uint8_t> b(4 + 64 * (count > 0 ? static_cast<size_t>(count) : 1), 0);
    std::memcpy(b.data(), &count, 4);
    uint8_t* e = b.data() + 4;
    const uint32_t n = static_cast<uint32_t>(shots.size());
    std::memcpy(e, &n, 4);
    for (size_t i = 0; i < shots.size(); ++i) {
        std::memcpy(e + 4 + 4 * i, &shots[i].first, 4);
        e[44 + i] = shots[i].second;
    }
    e[57] = ruleId, e[58] = 1, e[59] = 10;
    return b;
}
std::vector<uint8_t> isce(const char* code, uint32_t chnChar = 0) {
    std::vector<uint8_t> b(48, 0);
    std::memcpy(b.data() + 4, &chnChar, 4);
    std::memcpy(b.data() + 42, code, std::strlen(code));
    return b;
}

// A vehicle at the picture's centre with a plate, in every analysed image.
std::string parkedCar(const char* plate = "AB1234", int conf = 90) {
    return R"({"byIndex": [{"from": 0, "to": 100000000, "objects": [{"id": 7, "class": 2, "conf": )" +
           std::to_string(conf) +
           R"(, "rect": [400, 380, 624, 640], "vehicle": {"type": 3, "logo": 5},
        "plate": {"rect": [470, 560, 560, 600], "text": ")" +
           plate + R"(", "type": 1, "color": 2}}]}]})";
}

uint32_t alarms(const std::vector<uint8_t>& r) {
    return u32(r.data() + PDS_RZT_ALARM_NUM);
}
const uint8_t* entry(const std::vector<uint8_t>& r, uint32_t i) {
    return r.data() + PDS_RZT_HEAD_BYTES + i * PDS_ALARM_ENTRY_BYTES;
}
// The first alarm entry with the detection state ds, or null.
const uint8_t* withState(const std::vector<uint8_t>& r, uint32_t ds) {
    for (uint32_t i = 0; i < alarms(r) && i < 32; ++i)
        if (u32(entry(r, i) + 16) == ds) return entry(r, i);
    return nullptr;
}

// Creates the workflow with the location scale, one whole-picture rule 1 (noMove: the PTZ
// stays) and a plan of one shot of snapshot type snapType for it.
void configureShot(ParkEnv& env, uint8_t snapType, uint8_t noMove = 0) {
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('S', 'C', 'A', 'L'), scal()), 0);
    PRule r{1};
    r.noMove = noMove;
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({r})), 0);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(1, {{0, snapType}})), 0);
}

// Switches the workflow on, waits for the parking shot (an alarm entry of detection state
// shotState), selects the vehicle and waits for its report (state reportState).
// from: where later waits go on.
struct ShotAndReport {
    std::vector<std::vector<uint8_t>> shots, reports;
    size_t from = 0;
};
ShotAndReport shootAndSelect(ParkEnv& env, uint32_t shotState, uint32_t reportState) {
    ShotAndReport out;
    size_t& from = out.from;
    from = env.an.received();  // before the switch-on: its first records count
    EXPECT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    out.shots = env.until(
        60000, [&](const std::vector<uint8_t>& r) { return withState(r, shotState) != nullptr; },
        &from);
    EXPECT_EQ(env.u32cmd(T('S', 'E', 'L', 'C'), 1), 0);
    out.reports = env.until(
        15000, [&](const std::vector<uint8_t>& r) { return withState(r, reportState) != nullptr; },
        &from);
    return out;
}

// Waits up to a minute for an alarm entry of detection state ds at shot index `index` (its word
// at 12). from: where the wait starts, and where later waits go on.
std::vector<std::vector<uint8_t>> untilShot(ParkEnv& env, uint32_t ds, uint32_t index,
                                            size_t* from) {
    return env.until(
        60000,
        [=](const std::vector<uint8_t>& r) {
            const uint8_t* e = withState(r, ds);
            return e != nullptr && u32(e + 12) == index;
        },
        from);
}

TEST(Park_Config, commandEdgesAsOneTable) {
    ParkEnv env("{}", "CN", 0);
    ASSERT_EQ(env.create(), 0);
    std::vector<PRule> r18, r19;
    for (uint8_t i = 0; i < 19; ++i) (i < 18 ? r18 : r19).push_back({static_cast<uint8_t>(i + 1)});
    r19.insert(r19.begin(), r18.begin(), r18.end());
    std::vector<uint8_t> gnrl(4 + 160, 0);
    const uint32_t three = 3;
    std::memcpy(gnrl.data(), &three, 4);
    std::strcpy(reinterpret_cast<char*>(gnrl.data() + 4), "print");
    std::strcpy(reinterpret_cast<char*>(gnrl.data() + 20), "printall");
    std::strcpy(reinterpret_cast<char*>(gnrl.data() + 36), "on");
    std::vector<uint8_t> snpoShort(4, 0);
    const uint32_t two = 2;
    std::memcpy(snpoShort.data(), &two, 4);
    snpoShort.resize(4 + 60);  // says two entries, holds one
    const uint32_t mode030a = 0x0000030A, mode0 = 0;
    struct Case {
        const char* what;
        uint32_t tag;
        std::vector<uint8_t> body;
        int rc;
        const char* line;  // a log line it must leave, or null
    } cases[] = {
        {"unknown tag", T('Q', 'Q', 'Q', 'Q'), {1, 2, 3, 4}, 0, nullptr},
        {"IVEN too short", T('I', 'V', 'E', 'N'), {1, 0}, -1, nullptr},
        {"ICLS", T('I', 'C', 'L', 'S'), {7, 0, 0, 0}, 0, "classType:7"},
        {"19 rules", T('I', 'S', 'E', 'T'), iset(r19), -1, "rules Out of range:19"},
        {"18 rules", T('I', 'S', 'E', 'T'), iset(r18), 0, "rulesTotal: 18"},
        {"count past the body", T('I', 'S', 'E', 'T'), iset({{1}}, 2), -1, nullptr},
        {"19 plans", T('S', 'H', 'O', 'T'), shot(1, {{0, 1}}, 19), -1,
         "snapShot param out of range:19"},
        {"one plan", T('S', 'H', 'O', 'T'), shot(1, {{0, 1}, {500, 2}}), 0, "snapShotTotal:1"},
        {"MODE 0", T('M', 'O', 'D', 'E'),
         std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&mode0),
                              reinterpret_cast<const uint8_t*>(&mode0) + 4),
         0, "plateConfThr:0, vehicleTypeConfThr:0"},
        {"MODE 0x30A", T('M', 'O', 'D', 'E'),
         std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&mode030a),
                              reinterpret_cast<const uint8_t*>(&mode030a) + 4),
         0, "plateConfThr:10, vehicleTypeConfThr:3"},
        {"SGTS outside the cascade", T('S', 'G', 'T', 'S'), std::vector<uint8_t>(44, 0), -1,
         "unsupport cmd:SGTS"},
        {"SNPO past its body", T('S', 'N', 'P', 'O'), snpoShort, -1, nullptr},
        {"SNCT too short", T('S', 'N', 'C', 'T'), {1, 0, 7, 0}, -1, nullptr},
        {"SNCT", T('S', 'N', 'C', 'T'), {1, 0, 7, 0, 5, 0, 1, 0}, 0, nullptr},
        {"GNRL printall", T('G', 'N', 'R', 'L'), gnrl, 0, "debugPrint:1"},
        {"GNRL without words", T('G', 'N', 'R', 'L'), {0, 0, 0, 0}, 0, "help info:"},
        {"PCAL", T('P', 'C', 'A', 'L'), {40, 0, 0, 0}, 0, "CMD_TYPE_PCAL pixel:40"},
        {"SCAL", T('S', 'C', 'A', 'L'), scal(), 0, "PDS_cmdScalFunc staffType:0"},
        {"SNPV any nonzero is on", T('S', 'N', 'P', 'V'), {5, 0, 0, 0}, 0, "NewVecEnable:1"},
        {"ISCN", T('I', 'S', 'C', 'N'), {1}, 0, nullptr},
        {"ISCE while disabled", T('I', 'S', 'C', 'E'), isce("CN"), 0, "countryCode CN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(env.send(c.tag, c.body), c.rc) << c.what;
        if (c.line != nullptr) {
            EXPECT_GE(env.log.count(c.line), 1) << c.what;
        }
    }
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    EXPECT_EQ(env.send(T('I', 'S', 'C', 'E'), isce("FR")), -1) << "refused while enabled";
    EXPECT_GE(env.log.count("algHotSwap fail"), 1);
    EXPECT_EQ(env.u32cmd(T('S', 'E', 'L', 'C'), 1), 0) << "ignored outside mode 1";
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Park_Area, countryCodesSendOneAreaAndTheOverseasFile) {
    {
        ParkEnv env("{}", "DE", 0);
        ASSERT_EQ(env.create(), 0);
        const std::string seen = envOfLast();
        EXPECT_NE(seen.find("pdsCfg/cfg.json_overseas"), std::string::npos) << seen;
        for (const char* c : {"FR", "RU", "CN"})
            EXPECT_EQ(env.send(T('I', 'S', 'C', 'E'), isce(c)), 0) << c;
        std::vector<uint32_t> areas;
        for (const auto& c : commands())
            if (c[0] == 0x2027) areas.push_back(c[1]);
        EXPECT_EQ(areas, (std::vector<uint32_t>{23}))
            << "DE and FR share an area, RU is 23, CN is never sent";
        EXPECT_EQ(env.destroy(), 0);
    }
    {
        ParkEnv env("{}", "CN", 0);
        ASSERT_EQ(env.create(), 0);
        const std::string seen = envOfLast();
        EXPECT_NE(seen.find("pdsCfg/cfg.json"), std::string::npos);
        EXPECT_EQ(seen.find("_overseas"), std::string::npos) << seen;
        EXPECT_EQ(env.send(T('I', 'S', 'C', 'E'), isce("RU", 0x41)), 0);
        bool chnChar = false, area = false;
        for (const auto& c : commands()) {
            if (c[0] == 0x2013 && c[2] == 0x41 && c[3] == 64) chnChar = true;
            if (c[0] == 0x2027) area = true;
        }
        EXPECT_TRUE(chnChar) << "a domestic instance sends the channel character";
        EXPECT_FALSE(area);
        EXPECT_EQ(env.destroy(), 0);
    }
}

TEST(Park_Frames, theEnableDrivesTheFeedAndDecidesWhetherFramesReachThePlugin) {
    ParkEnv env(parkedCar(), "CN", 0);
    expectEnableDrivesTheFeed(WKFL_pdsRow(), kScene, 1);
}

// Every change of the mode drops the frame that follows it: on a cascade slave "SWST" moves
// between waiting (8) and detection (0), and the first frame back in detection goes back to the
// channel before the plug-in sees it.
TEST(Park_Frames, theFirstFrameAfterAModeChangeGoesBackUnanalysed) {
    ParkEnv env(parkedCar(), "CN", 0, 2);
    DirectRow w(WKFL_pdsRow(), kScene);
    ASSERT_EQ(w.create(), 0);
    ASSERT_EQ(w.config(T('I', 'V', 'E', 'N'), {1}), 0);
    uint32_t seq = 100;
    // true once the plug-in took the frame, false when it went back before the call returned
    auto analysed = [&] {
        const uint64_t before = kitStats()[0];
        WKFL_FRAME_REC d = w.frame(++seq, 3);
        w.process(&d);
        if (w.released(seq)) return false;
        EXPECT_TRUE(waitUntil([&] { return kitStats()[0] > before; }, 10000));
        return true;
    };
    EXPECT_FALSE(analysed()) << "the frame after creation";
    EXPECT_TRUE(analysed());
    ASSERT_EQ(w.config(T('S', 'W', 'S', 'T'), {1}), 0);
    EXPECT_FALSE(analysed()) << "waiting for the master";
    EXPECT_FALSE(analysed());
    ASSERT_EQ(w.config(T('S', 'W', 'S', 'T'), {0}), 0);
    EXPECT_FALSE(analysed()) << "the first frame in detection again";
    EXPECT_TRUE(analysed());
    ASSERT_EQ(w.config(T('S', 'W', 'S', 'T'), {0}), 0);
    EXPECT_TRUE(analysed()) << "the same mode again is no change";
    EXPECT_EQ(w.remove(), 0);
}

// The service with a video group that holds no picture format.
std::string svcWithoutFormats() {
    std::string svc = ParkEnv::svc();
    const std::string formats = "\"dataFormat\": [";
    const size_t from = svc.find(formats) + formats.size();
    svc.erase(from, svc.find(']', from) - from);
    return svc;
}

// A service whose video group holds no picture format has no result size; with one, the size is
// one fmm section and the analyse record's room.
TEST(Park_Frames, theResultSizeNeedsAVideoFormat) {
    {
        ParkEnv env(parkedCar(), "CN", 0);
        DirectRow w(WKFL_pdsRow(), kScene);
        ASSERT_EQ(w.create(), 0);
        EXPECT_EQ(WKFL_pdsRow()->OpGetResultSize(w.h),
                  static_cast<int>(IVF_fmmCalcSize(1) + 14356));
        EXPECT_EQ(w.remove(), 0);
    }
    EventsEnv env(ParkEnv::pd("CN", 0, 0), svcWithoutFormats(), kScene, "alg/pdsCfg/cfg.json",
                  parkedCar());
    DirectRow w(WKFL_pdsRow(), kScene);
    ASSERT_EQ(w.create(), 0);
    EXPECT_EQ(WKFL_pdsRow()->OpGetResultSize(w.h), 0);
    EXPECT_EQ(env.log.count("ViGrp config error"), 1);
    EXPECT_EQ(w.remove(), 0);
}

// With that size of 0 the core has no room for a block: the service delivers none, and its
// frames still go back.
TEST(Park_Frames, aGroupWithoutFormatsDeliversNoBlockButGivesItsFramesBack) {
    EventsEnv env(ParkEnv::pd("CN", 0, 0), svcWithoutFormats(), kScene, "alg/pdsCfg/cfg.json",
                  parkedCar());
    const std::vector<uint64_t> before = kitStats();
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{1}})), 0);
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    ASSERT_TRUE(waitUntil([&] { return kitStats()[1] - before[1] >= 20; })) << "frames analysed";
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
    const std::vector<uint64_t> after = kitStats();
    EXPECT_EQ(after[0] - before[0], after[1] - before[1]);
    EXPECT_EQ(env.an.received(), 0u);
    EXPECT_EQ(env.log.count("ASSERT"), 0) << "a block past the stated size";
}

TEST(Park_Frames, disabledReleasesEveryFrameAndEnabledGivesEachBackOnce) {
    ParkEnv env(parkedCar(), "CN", 0);
    const std::vector<uint64_t> before = kitStats();
    ASSERT_EQ(env.create(), 0);
    OSA_msleep(400);
    EXPECT_EQ(kitStats()[0], before[0]) << "nothing reaches the plug-in while disabled";
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{1}})), 0);
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    auto recs = env.until(3000, [](const std::vector<uint8_t>&) { return false; });
    EXPECT_GE(recs.size(), 10u);
    for (const auto& r : recs) {
        ASSERT_GE(r.size(), PDS_RZT_HEAD_BYTES);
        EXPECT_EQ(u32(r.data()) + PDS_RZT_HEAD_BYTES, r.size()) << "the section is the record";
    }
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
    const std::vector<uint64_t> after = kitStats();
    EXPECT_GT(after[0], before[0]);
    EXPECT_EQ(after[0] - before[0], after[1] - before[1]);
    EXPECT_EQ(after[2], before[2]);
}

// The console's "printall" while frames run: its counter dump is taken on the console's thread
// while the data and result threads count, and the flags it sets are read by those threads. The
// dumped counts are those of the frames that ran.
TEST(Park_Frames, theConsoleDumpsTheCountersWhileFramesRun) {
    ParkEnv env(parkedCar(), "CN", 0);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{1}})), 0);
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    size_t from = env.an.received();
    EXPECT_GE(
        env.until(
               10000, [n = 0](const std::vector<uint8_t>&) mutable { return ++n >= 3; }, &from)
            .size(),
        3u);
    for (int i = 0; i < 40; ++i) {
        std::string line = std::string("pds_0 print printall ") + (i % 2 == 0 ? "on" : "off");
        EXPECT_EQ(IVF_debugDealCmd(&line[0]), 0);
        env.until(
            5, [](const std::vector<uint8_t>&) { return false; }, &from);
    }
    uint32_t in = 0, out = 0, dumps = 0;
    for (const std::string& l : env.log.lines()) {
        const size_t a = l.find("algIn "), b = l.find("algOut ");
        if (a == std::string::npos || b == std::string::npos) continue;
        ++dumps;
        in = static_cast<uint32_t>(std::strtoul(l.c_str() + a + 6, nullptr, 10));
        out = static_cast<uint32_t>(std::strtoul(l.c_str() + b + 7, nullptr, 10));
    }
    EXPECT_EQ(dumps, 40u);
    EXPECT_GE(in, 3u);
    EXPECT_GE(out, 3u);
    // the flags reach the result thread
    std::string on = "pds_0 print printall on", off = "pds_0 print printall off";
    EXPECT_EQ(IVF_debugDealCmd(&on[0]), 0);
    env.until(
        30000,
        [&](const std::vector<uint8_t>&) { return env.log.count("pObj->algOutputCnt:") > 0; },
        &from);
    EXPECT_GE(env.log.count("pObj->algOutputCnt:"), 1);
    EXPECT_EQ(IVF_debugDealCmd(&off[0]), 0);
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
}

int okFormat(SI_SERVICE*, const SI_FORMAT_REQ*) {
    return 0;
}
int okRelease(SI_SERVICE*, uint32_t) {
    return 0;
}

// GetResult without a finished slot answers -1 whatever the wait, on a fresh instance and after
// frames that a disabled instance gave straight back.
TEST(Park_Frames, getResultWithoutAFinishedSlotAnswersMinusOne) {
    ParkEnv env(parkedCar(), "CN", 0);
    const WkfBox* row = WKFL_pdsRow();
    SubIliParam p{};
    p.srvId = kScene, p.sceneType = kScene;
    p.OpSetFormat = okFormat, p.OpReleaseData = okRelease;
    void* h = nullptr;
    ASSERT_EQ(row->OpCreate(&p, &h), 0);
    const int size = row->OpGetResultSize(h);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> out(static_cast<size_t>(size) + 8, 0xA5);
    EXPECT_EQ(row->OpGetResult(h, out.data(), 0), -1);
    std::vector<uint8_t> pixels(320 * 180 * 3 / 2, 60);
    WKFL_FRAME_REC d{};
    d.width = 320, d.height = 180, d.stride = 320, d.format = 4;
    d.virAddr = reinterpret_cast<uint64_t>(pixels.data()), d.phyAddr = d.virAddr;
    for (uint32_t seq = 1; seq <= 3; ++seq) {
        d.frmSeq = seq;
        EXPECT_EQ(row->OpProcess(h, &d), 0);
    }
    EXPECT_EQ(row->OpGetResult(h, out.data(), 20), -1);
    EXPECT_EQ(out[0], 0xA5) << "nothing written without a result";
    EXPECT_EQ(row->OpDelete(h), 0);
}

// Deletion says each step of the plug-in's teardown, in order.
TEST(Park_Delete, eachTeardownStepIsSaidInOrder) {
    ParkEnv env(parkedCar(), "CN", 0);
    ASSERT_EQ(env.create(), 0);
    env.log.clear();
    ASSERT_EQ(env.destroy(), 0);
    const std::vector<std::string> steps = {
        "PDS[chn:0] Analyser delete",      "PDS[chn:0] pds result task exit success",
        "PDS[chn:0] Alg DeInit.",          "PDS[chn:0] SOT_destroyHandle success.",
        "PDS[chn:0] Vds Destroy Success.", "PDS[chn:0] Vds Uninit success.",
        "PDS[chn:0] Alg DeInit success.",  "WKFL_pdsDelete Successful."};
    const std::vector<std::string> lines = env.log.lines();
    size_t at = 0;
    for (const std::string& step : steps) {
        while (at < lines.size() && lines[at].find(step) == std::string::npos) ++at;
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << step;
    }
}

TEST(Park_Detect, parkedVehicleWithoutPtzTakesItsShotsAndEnds) {
    // No PTZ control outside the cascade: a type-1 shot still waits for the selection, a type-2
    // shot is written at once.
    ParkEnv env(parkedCar(), "CN", 0);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{3}})), 0);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(3, {{0, 2}, {200, 2}})), 0);
    size_t from = env.an.received();  // before the switch-on: its first records count
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    std::vector<const uint8_t*> got;
    auto recs = untilShot(env, 1, 2, &from);
    std::vector<uint32_t> idx;
    bool idle = false, tracked = false;
    for (const auto& r : recs) {
        if (const uint8_t* e = withState(r, 1)) {
            idx.push_back(u32(e + 12));
            EXPECT_EQ(u32(e), 3u);
            EXPECT_EQ(u32(e + 8), 1u);
            EXPECT_GT(u32(e + 48 + 12), 0u) << "a tracker id";
            EXPECT_LT(u32(e + 48 + 12), 2000000u);
            EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(e + 24)), 21u)
                << "uuid: channel, 26, id and time";
        }
        if (withState(r, 7) != nullptr) idle = true;
        if (u32(r.data() + PDS_RZT_TRACK_LEN) > 0) tracked = true;
    }
    EXPECT_EQ(idx, (std::vector<uint32_t>{1, 2})) << "two shots of the plan, in order";
    EXPECT_TRUE(idle) << "frames before the vehicle parked carry the idle entry";
    EXPECT_TRUE(tracked);
    EXPECT_GE(env.log.count("Vehicle park id:"), 1);
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
}

// A user target over the vehicle's box in rule 3: of type 1 a filter target, of type 2 a located
// shot with its own uuid.
std::vector<uint8_t> filterTarget(uint32_t type = 1, const char* uuid = "") {
    std::vector<uint8_t> b(4 + 60, 0);
    const uint32_t one = 1, rule = 3;
    std::memcpy(b.data(), &one, 4);
    std::memcpy(b.data() + 4, &rule, 4);
    const int16_t box[4] = {400, 380, 624, 640};
    std::memcpy(b.data() + 8, box, sizeof box);
    std::memcpy(b.data() + 16, &type, 4);
    std::memcpy(b.data() + 24, uuid, std::strlen(uuid));
    return b;
}

TEST(Park_Detect, confidenceAndFilterTargetsDecideWhetherAVehicleIsJudged) {
    struct Case {
        const char* what;
        int conf;
        bool filter;
        bool shoots;
    } cases[] = {{"confidence 39 never reaches the tracker", 39, false, false},
                 {"confidence 40 does", 40, false, true},
                 {"a filter target over the vehicle excludes it", 90, true, false}};
    for (const Case& c : cases) {
        ParkEnv env(parkedCar("AB1234", c.conf), "CN", 0);
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{3}})), 0);
        ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(3, {{0, 2}})), 0);
        if (c.filter) {
            ASSERT_EQ(env.send(T('S', 'N', 'P', 'O'), filterTarget()), 0);
        }
        size_t from = env.an.received();  // before the switch-on: its first records count
        ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
        auto recs = env.until(
            c.shoots ? 60000 : 3000,
            [](const std::vector<uint8_t>& r) { return withState(r, 1) != nullptr; }, &from);
        bool shot = false;
        for (const auto& r : recs) shot = shot || withState(r, 1) != nullptr;
        EXPECT_EQ(shot, c.shoots) << c.what;
        EXPECT_FALSE(recs.empty()) << c.what;
        EXPECT_EQ(env.destroy(), 0);
    }
}

// A user target of type 2 is taken at once while nobody is being located: its park entry carries
// the uuid it came with and the user-target id, with no vehicle in the picture.
TEST(Park_Detect, aUserTargetOfType2IsShotAtOnce) {
    ParkEnv env(parkedCar("AB1234", 39), "CN", 0);  // a car the tracker never sees
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{3}})), 0);
    ASSERT_EQ(env.send(T('S', 'N', 'P', 'O'), filterTarget(2, "USERTARGET0042")), 0);
    const auto userEntry = [](const std::vector<uint8_t>& r) -> const uint8_t* {
        for (uint32_t i = 0; i < alarms(r) && i < 32; ++i)
            if (std::strcmp(reinterpret_cast<const char*>(entry(r, i) + 24), "USERTARGET0042") == 0)
                return entry(r, i);
        return nullptr;
    };
    size_t from = env.an.received();
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    auto recs = env.until(
        30000, [&](const std::vector<uint8_t>& r) { return userEntry(r) != nullptr; }, &from);
    ASSERT_FALSE(recs.empty());
    const uint8_t* e = userEntry(recs.back());
    ASSERT_NE(e, nullptr) << "the user target's park entry";
    EXPECT_GE(u32(e + 48 + 12), 2000000u) << "a user-target id";
    EXPECT_GE(env.log.count("UserTarget usrType:2"), 1);
    EXPECT_EQ(env.destroy(), 0);
}

// A car in two enabled rules' regions is judged only in the rule of its running alarm: rule 3
// (listed first) takes both its shots, rule 5 none meanwhile.
TEST(Park_Detect, aCarWithAnAlarmInOneRuleIsNotJudgedInAnother) {
    ParkEnv env(parkedCar(), "CN", 0);
    ASSERT_EQ(env.create(), 0);
    PRule other{5};
    other.type = 2;
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{3}, other})), 0);
    std::vector<uint8_t> plans = shot(3, {{0, 2}, {2000, 2}}, 2);
    const std::vector<uint8_t> second = shot(5, {{0, 2}});
    std::memcpy(plans.data() + 4 + 64, second.data() + 4, 64);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), plans), 0);
    size_t from = env.an.received();
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    auto recs = untilShot(env, 1, 2, &from);
    ASSERT_FALSE(recs.empty());
    std::vector<uint32_t> shotsOf3;
    for (const auto& r : recs) {
        for (uint32_t i = 0; i < alarms(r) && i < 32; ++i) {
            const uint8_t* e = entry(r, i);
            if (u32(e + 16) != 1) continue;
            EXPECT_NE(u32(e), 5u) << "a shot in the second rule";
            if (u32(e) == 3u) shotsOf3.push_back(u32(e + 12));
        }
    }
    EXPECT_EQ(shotsOf3, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(env.destroy(), 0);
}

// The same car whose running alarm is in the rule listed second: a plan for the first rule sent
// meanwhile gives no shot there until that alarm is done.
TEST(Park_Detect, aPlanForTheOtherRuleWaitsForTheRunningAlarm) {
    ParkEnv env(parkedCar(), "CN", 0);
    ASSERT_EQ(env.create(), 0);
    PRule other{5};
    other.type = 2;
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{3}, other})), 0);
    std::vector<uint8_t> plan5 = shot(5, {{0, 2}, {3000, 2}});
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), plan5), 0);  // rule 3 has no plan yet
    const auto shotOf = [](const std::vector<uint8_t>& r, uint32_t rule, uint32_t index) {
        for (uint32_t i = 0; i < alarms(r) && i < 32; ++i) {
            const uint8_t* e = entry(r, i);
            if (u32(e + 16) == 1 && u32(e) == rule && (index == 0 || u32(e + 12) == index))
                return true;
        }
        return false;
    };
    size_t from = env.an.received();
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    auto recs = env.until(
        60000, [&](const std::vector<uint8_t>& r) { return shotOf(r, 5, 1); }, &from);
    ASSERT_FALSE(recs.empty());
    ASSERT_TRUE(shotOf(recs.back(), 5, 1)) << "the first shot in rule 5";
    std::vector<uint8_t> both = shot(3, {{0, 2}}, 2);
    std::memcpy(both.data() + 4 + 64, plan5.data() + 4, 64);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), both), 0);
    recs = env.until(
        60000, [&](const std::vector<uint8_t>& r) { return shotOf(r, 5, 2); }, &from);
    ASSERT_FALSE(recs.empty());
    EXPECT_TRUE(shotOf(recs.back(), 5, 2)) << "the second shot in rule 5";
    for (const auto& r : recs) EXPECT_FALSE(shotOf(r, 3, 0)) << "a shot in rule 3";
    EXPECT_EQ(env.destroy(), 0);
}

// A frame without alarms carries the idle entry of the first enabled rule; with no rule enabled,
// rule 0 of type 1.
TEST(Park_Detect, theIdleEntryNamesTheFirstEnabledRule) {
    PRule off{5}, second{7}, third{9};
    off.enable = 0;
    second.type = 2;
    third.type = 3;
    PRule offToo = second;
    offToo.enable = 0;
    struct Case {
        std::vector<PRule> rules;
        uint32_t id, type;
    } cases[] = {{{off, second, third}, 7, 2}, {{off, offToo}, 0, 1}};
    for (const Case& c : cases) {
        ParkEnv env(parkedCar("AB1234", 39), "CN", 0);  // a car the tracker never sees
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset(c.rules)), 0);
        size_t from = env.an.received();
        ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
        auto recs = env.until(
            30000, [](const std::vector<uint8_t>& r) { return withState(r, 7) != nullptr; }, &from);
        const uint8_t* idle = nullptr;
        for (const auto& r : recs)
            if (const uint8_t* e = withState(r, 7)) idle = e;
        ASSERT_NE(idle, nullptr) << c.id;
        EXPECT_EQ(u32(idle), c.id);
        EXPECT_EQ(u32(idle + 4), c.type);
        EXPECT_EQ(env.destroy(), 0);
    }
}

// With the part-box flag ("ISCN" 1), a tracked car of which only the rear part box (sub-type
// 4097) is seen is listed a second time in the track list, as (id + 1500000) x 2 + 1 with that box.
TEST(Park_Detect, aRearPartBoxListsTheCarASecondTime) {
    ParkEnv env(R"({"byIndex": [{"from": 0, "to": 100000000, "objects": [
        {"id": 7, "class": 2, "conf": 90, "rect": [400, 380, 624, 640]},
        {"id": 8, "class": 2, "sub": 4097, "conf": 90, "rect": [420, 400, 600, 620]}]}]})",
                "CN", 0);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{3}})), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'C', 'N'), std::vector<uint8_t>{1}), 0);
    // The ids of a record's track entries: each entry carries 0x01001084 eight bytes after its id.
    const auto trackIds = [](const std::vector<uint8_t>& r) {
        std::vector<uint32_t> ids;
        for (size_t i = 12; i + 4 <= r.size(); ++i)
            if (u32(r.data() + i) == 0x01001084u) ids.push_back(u32(r.data() + i - 8));
        return ids;
    };
    const auto hasPart = [&](const std::vector<uint8_t>& r) {
        const std::vector<uint32_t> ids = trackIds(r);
        for (uint32_t car : ids)
            for (uint32_t part : ids)
                if (car < 2000000u && part == (car + 1500000u) * 2u + 1u) return true;
        return false;
    };
    size_t from = env.an.received();
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    auto recs = env.until(30000, hasPart, &from);
    bool listed = false;
    for (const auto& r : recs) listed = listed || hasPart(r);
    EXPECT_TRUE(listed);
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Park_Ptz, locateRecogniseAndReportThePlate) {
    ParkEnv env(parkedCar("CD5678"), "CN", 1);
    ASSERT_NO_FATAL_FAILURE(configureShot(env, 1));
    const uint32_t thr = 0x0000010A;  // plate votes 10, vehicle-type votes 1
    ASSERT_EQ(env.u32cmd(T('M', 'O', 'D', 'E'), thr), 0);
    // The vehicle waits for the selection; with it the PTZ zooms onto the car and recognises.
    const ShotAndReport run = shootAndSelect(env, 4, 6);
    ASSERT_FALSE(run.shots.empty());
    const uint8_t* shotEntry = withState(run.shots.back(), 4);
    ASSERT_NE(shotEntry, nullptr) << "the parking shot of type 1";
    EXPECT_EQ(u32(shotEntry + 12), 1u);
    const auto& recs = run.reports;
    ASSERT_FALSE(recs.empty());
    const uint8_t* rep = withState(recs.back(), 6);
    ASSERT_NE(rep, nullptr) << "the recognition report";
    EXPECT_EQ(u32(rep), 1u);
    EXPECT_EQ(u32(rep + 48), 1u) << "alarm state";
    EXPECT_EQ(u32(rep + 48 + 8), 3u) << "type mask: a vehicle with its plate";
    EXPECT_STREQ(reinterpret_cast<const char*>(rep + 48 + 52), "CD5678");
    EXPECT_EQ(u16(rep + 48 + 16), 3u) << "the voted vehicle type";
    EXPECT_GE(env.log.count("set Mode = 2 success"), 1);
    EXPECT_GE(env.log.count("set Mode = 4 success"), 1);
    // The first plate read locates the plate: a locate entry (detection state 5, frame sequence
    // 0) before the recognition at the plate's zoom.
    const std::vector<uint8_t>* located = nullptr;
    for (const auto& r : recs)
        if (withState(r, 5) != nullptr) located = &r;
    ASSERT_NE(located, nullptr) << "the plate's locate entry";
    EXPECT_EQ(u32(withState(*located, 5) + 48), 1u) << "alarm state";
    EXPECT_EQ(u32(withState(*located, 5) + 48 + 8), 1u) << "type mask";
    EXPECT_EQ(u32(located->data() + PDS_RZT_FRAME_SEQ), 0u);
    EXPECT_GE(env.log.count("set Mode = 5 success"), 1);
    // After a PTZ move the workflow switches itself off until enabled again.
    OSA_msleep(300);
    const std::vector<uint64_t> s0 = kitStats();
    OSA_msleep(400);
    EXPECT_EQ(kitStats()[0], s0[0]);
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
}

// While the PTZ moves onto the selected car the frames go back to the channel untouched: with the
// focus held the move does not end, and neither the plug-in nor the plate locate sees any of the
// frames that arrive.
TEST(Park_Ptz, framesGoBackUnanalysedWhileThePtzMoves) {
    ParkEnv env(parkedCar("CD5678"), "CN", 1);
    ASSERT_NO_FATAL_FAILURE(configureShot(env, 1));
    ASSERT_EQ(env.u32cmd(T('M', 'O', 'D', 'E'), 0x0000010A), 0);
    size_t from = env.an.received();
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    ASSERT_FALSE(env.until(
                        60000,
                        [](const std::vector<uint8_t>& r) { return withState(r, 4) != nullptr; },
                        &from)
                     .empty());
    struct Hold {
        Hold() { PTZ_SIM_holdFocus(0, 1); }
        ~Hold() { PTZ_SIM_holdFocus(0, 0); }
    } hold;
    ASSERT_EQ(env.u32cmd(T('S', 'E', 'L', 'C'), 1), 0);
    ASSERT_TRUE(waitUntil([&] { return env.log.count("start to locate car/plate") >= 1; }, 15000));
    const auto delivered = [] {
        ZVOP_SCENE_STATS st{};
        ZVOP_SCENE_stats(0, &st);
        return st.delivered;
    };
    // A frame the plug-in took before the move began may still be on its way back.
    const uint64_t d0 = delivered();
    ASSERT_TRUE(waitUntil([&] { return delivered() >= d0 + 5; }, 10000));
    const uint64_t seen = kitStats()[0];
    env.log.clear();
    const uint64_t d1 = delivered();
    ASSERT_TRUE(waitUntil([&] { return delivered() >= d1 + 20; }, 10000));
    EXPECT_EQ(kitStats()[0], seen) << "a frame reached the plug-in while the PTZ moved";
    EXPECT_EQ(env.log.count("ls is busy"), 0)
        << "a frame went to a locate step while the PTZ moved";
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
}

// Snapshot type 3 (car and plate): the car is located, the first close view's plate sets the
// zoom of the plate locate, and the position there is reported (detection state 3); no vote.
TEST(Park_Ptz, carAndPlateShotZoomsOntoThePlateAndReportsThePosition) {
    ParkEnv env(parkedCar("GH3456"), "CN", 1);
    ASSERT_NO_FATAL_FAILURE(configureShot(env, 3));
    std::vector<uint8_t> gnrl(4 + 48, 0);
    const uint32_t three = 3;
    std::memcpy(gnrl.data(), &three, 4);
    std::strcpy(reinterpret_cast<char*>(gnrl.data() + 4), "print");
    std::strcpy(reinterpret_cast<char*>(gnrl.data() + 20), "result");
    std::strcpy(reinterpret_cast<char*>(gnrl.data() + 36), "on");
    ASSERT_EQ(env.send(T('G', 'N', 'R', 'L'), gnrl), 0);
    const ShotAndReport run = shootAndSelect(env, 2, 3);
    ASSERT_FALSE(run.shots.empty());
    ASSERT_NE(withState(run.shots.back(), 2), nullptr) << "the parking shot of type 3";
    const auto& recs = run.reports;
    ASSERT_FALSE(recs.empty());
    const uint8_t* pos = withState(recs.back(), 3);
    ASSERT_NE(pos, nullptr) << "the position report";
    EXPECT_EQ(u32(pos), 1u);
    EXPECT_EQ(u32(pos + 48), 1u) << "alarm state";
    EXPECT_GE(env.log.count("double zoom and plate reset x"), 1) << "the plate of the close view";
    EXPECT_GE(env.log.count("mid cam_zoom_mul"), 1);
    EXPECT_GE(env.log.count("set Mode = 3 success"), 1);
    EXPECT_GE(env.log.count("set Mode = 6 success"), 1);
    EXPECT_EQ(env.log.count("set Mode = 5 success"), 0);
    EXPECT_EQ(env.log.count("locPlateProcess fail"), 0);
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
}

TEST(Park_Ptz, votesBelowThePlateThresholdReportNoPlate) {
    ParkEnv env(parkedCar("EF9012"), "CN", 1);
    // the PTZ stays; the 19th frame completes the vote
    ASSERT_NO_FATAL_FAILURE(configureShot(env, 1, 1));
    const uint32_t thr = 0x00000114;  // 20 plate votes can never be reached in 19 frames
    ASSERT_EQ(env.u32cmd(T('M', 'O', 'D', 'E'), thr), 0);
    ShotAndReport run = shootAndSelect(env, 4, 6);
    const auto& recs = run.reports;
    ASSERT_FALSE(recs.empty());
    const uint8_t* rep = withState(recs.back(), 6);
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(u32(rep + 48 + 8), 1u) << "no plate";
    EXPECT_EQ(rep[48 + 52], 0);
    EXPECT_GE(env.log.count("no plate result"), 1);
    // the no-move rule keeps the workflow enabled
    auto more = env.until(
        1500, [](const std::vector<uint8_t>&) { return false; }, &run.from);
    EXPECT_FALSE(more.empty());
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
}

// A plate threshold of 0 in the module switches stands for 9 votes, not eight: a plate read
// differently in every image (one vote each), or one read in eight of every 19 images (any 19
// images in a row hold it eight times), is no plate; read in nine of them it is the plate. The
// vehicle-type threshold 20 is never reached, so the 19th image completes the vote.
TEST(Park_Ptz, aZeroPlateThresholdStandsForNineVotes) {
    for (const int reads : {0, 8, 9}) {
        SCOPED_TRACE(reads);
        std::string script = R"({"byIndex": [)";
        for (int i = 0; i < 4000; ++i) {
            char plate[16];
            if (i % 19 < reads)
                std::snprintf(plate, sizeof plate, "KV8899");
            else
                std::snprintf(plate, sizeof plate, "Q%05d", i);
            if (i != 0) script += ",";
            script += R"({"from": )" + std::to_string(i) + R"(, "to": )" + std::to_string(i) +
                      R"(, "objects": [{"id": 7, "class": 2, "conf": 90, "rect": [400, 380, 624,
                      640], "vehicle": {"type": 3, "logo": 5}, "plate": {"rect": [470, 560, 560,
                      600], "text": ")" +
                      plate + R"(", "type": 1, "color": 2}}]})";
        }
        script += "]}";
        ParkEnv env(script, "CN", 1);
        ASSERT_NO_FATAL_FAILURE(configureShot(env, 1, 1));
        ASSERT_EQ(env.u32cmd(T('M', 'O', 'D', 'E'), 0x00001400), 0);
        ShotAndReport run = shootAndSelect(env, 4, 6);
        ASSERT_FALSE(run.reports.empty());
        const uint8_t* rep = withState(run.reports.back(), 6);
        ASSERT_NE(rep, nullptr);
        if (reads < 9) {
            EXPECT_EQ(u32(rep + 48 + 8), 1u) << "no plate";
            EXPECT_EQ(rep[48 + 52], 0);
        } else {
            EXPECT_EQ(u32(rep + 48 + 8), 3u) << "a vehicle with its plate";
            EXPECT_STREQ(reinterpret_cast<const char*>(rep + 48 + 52), "KV8899");
        }
        EXPECT_EQ(env.destroy(), 0);
    }
}

// A vehicle voted type 206 more than eight times loses its plate in the report; eight votes, or
// another type with the same votes, keep it. The vote completes at the plate threshold.
TEST(Park_Ptz, aVehicleVotedType206MoreThanEightTimesLosesItsPlate) {
    const struct {
        int type;
        uint32_t votes;
        bool plate;
    } cases[] = {{206, 9, false}, {206, 8, true}, {3, 9, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " votes " << c.votes);
        std::string script = parkedCar("KL2345");
        const std::string from = R"("type": 3, "logo")";
        script.replace(script.find(from), from.size(),
                       "\"type\": " + std::to_string(c.type) + ", \"logo\"");
        ParkEnv env(script, "CN", 1);
        ASSERT_NO_FATAL_FAILURE(configureShot(env, 1, 1));
        ASSERT_EQ(env.u32cmd(T('M', 'O', 'D', 'E'), 0x00000100u | c.votes), 0);  // 1 type vote
        ShotAndReport run = shootAndSelect(env, 4, 6);
        ASSERT_FALSE(run.reports.empty());
        const uint8_t* rep = withState(run.reports.back(), 6);
        ASSERT_NE(rep, nullptr);
        EXPECT_EQ(u16(rep + 48 + 16), static_cast<uint32_t>(c.type)) << "the voted vehicle type";
        EXPECT_EQ(u32(rep + 48 + 8), c.plate ? 3u : 1u) << "type mask";
        EXPECT_STREQ(reinterpret_cast<const char*>(rep + 48 + 52), c.plate ? "KL2345" : "");
        EXPECT_EQ(env.destroy(), 0);
    }
}

std::vector<uint8_t> sgts(uint32_t id, uint32_t rule, uint32_t type, uint32_t group, uint32_t state,
                          const char* uuid) {
    std::vector<uint8_t> b(20 + 24, 0);
    const uint32_t w[5] = {id, rule, type, group, state};
    std::memcpy(b.data(), w, sizeof w);
    std::memcpy(b.data() + 20, uuid, std::strlen(uuid));
    return b;
}

TEST(Park_Cascade, slaveAnalysesEachTrackObjectOnceAndWaitsAgain) {
    // the plate vote and the vehicle-type vote with their thresholds: 1 type vote is reached, 20
    // never are (the 19th frame completes, the report's vehicle type is then 0)
    const struct {
        uint32_t thr;
        uint16_t vehicleType;
    } kCases[] = {{0x0000010A, 3}, {0x0000140A, 0}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.thr);
        ParkEnv env(parkedCar("GH3456"), "CN", 1, 2);
        ASSERT_EQ(env.create(), 0);
        const uint32_t thr = k.thr;
        ASSERT_EQ(env.u32cmd(T('M', 'O', 'D', 'E'), thr), 0);
        ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
        EXPECT_EQ(env.send(T('S', 'G', 'T', 'S'), sgts(77, 4, 1, 3, 2, "X")), 0)
            << "state 2 is ignored";
        size_t from = env.an.received();
        EXPECT_TRUE(env.until(
                           600, [](const std::vector<uint8_t>&) { return false; }, &from)
                        .empty())
            << "the waiting slave analyses nothing";
        ASSERT_EQ(env.send(T('S', 'G', 'T', 'S'), sgts(77, 4, 1, 3, 1, "UUID-OF-THE-MASTER")), 0);
        auto recs = env.until(
            15000, [](const std::vector<uint8_t>& r) { return withState(r, 6) != nullptr; }, &from);
        ASSERT_FALSE(recs.empty());
        const uint8_t* rep = withState(recs.back(), 6);
        ASSERT_NE(rep, nullptr) << "the one-off report";
        EXPECT_EQ(u32(rep), 4u) << "the track object's rule";
        EXPECT_EQ(u32(rep + 4), 1u);
        EXPECT_EQ(u32(rep + 12), 3u) << "its index in the group";
        EXPECT_EQ(u32(rep + 20), 2u);
        EXPECT_STREQ(reinterpret_cast<const char*>(rep + 24), "UUID-OF-THE-MASTER");
        EXPECT_EQ(u32(rep + 48 + 12), 77u);
        EXPECT_STREQ(reinterpret_cast<const char*>(rep + 48 + 52), "GH3456");
        EXPECT_EQ(u16(rep + 48 + 16), k.vehicleType) << "the voted vehicle type";
        EXPECT_GE(env.log.count("bestidx:"), 1);
        EXPECT_GE(env.log.count("set Mode = 7 success"), 1);
        EXPECT_GE(env.log.count("set Mode = 8 success"), 1);
        EXPECT_EQ(env.destroy(), 0);
        const ZVOP_SCENE_STATS st = framesBack();
        EXPECT_EQ(st.delivered, st.released);
    }
}

// With the extended print, each close view of the one-off analysis also goes out as a record
// holding only the track list of the vehicles the plug-in saw in it; without it, none does.
TEST(Park_Cascade, extendedPrintSendsEachCloseViewsVehiclesAsATrackList) {
    const struct {
        const char* print;
        size_t lists;  // the views before the report: 10 plate votes complete it
    } kCases[] = {{"off", 0}, {"on", 10}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.print);
        ParkEnv env(parkedCar("JK7890"), "CN", 1, 2);
        ASSERT_EQ(env.create(), 0);
        std::string line = std::string("pds_0 print resultex ") + k.print;
        ASSERT_EQ(IVF_debugDealCmd(&line[0]), 0);
        ASSERT_EQ(env.u32cmd(T('M', 'O', 'D', 'E'), 0x0000010A), 0);
        ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
        size_t from = env.an.received();
        ASSERT_EQ(env.send(T('S', 'G', 'T', 'S'), sgts(77, 4, 1, 3, 1, "U")), 0);
        auto recs = env.until(
            15000, [](const std::vector<uint8_t>& r) { return withState(r, 6) != nullptr; }, &from);
        ASSERT_FALSE(recs.empty());
        ASSERT_NE(withState(recs.back(), 6), nullptr) << "the one-off report";
        EXPECT_EQ(u32(recs.back().data() + PDS_RZT_TRACK_LEN), 0u) << "the report carries no list";
        size_t lists = 0;
        for (const auto& r : recs) {
            if (u32(r.data() + PDS_RZT_TRACK_LEN) == 0) continue;
            ++lists;
            SCOPED_TRACE(lists);
            EXPECT_EQ(alarms(r), 0u);
            EXPECT_EQ(u32(r.data() + PDS_RZT_CASCADE_NUM), 0u);
            EXPECT_NE(u32(r.data() + PDS_RZT_FRAME_SEQ), 0u) << "the view's own frame";
            ASSERT_EQ(u32(r.data()), 32u + 36u) << "data length: the list alone";
            ASSERT_EQ(u32(r.data() + PDS_RZT_TRACK_LEN), 32u + 36u);
            const uint8_t* l = r.data() + PDS_RZT_HEAD_BYTES;
            EXPECT_EQ(l[0], 116);
            EXPECT_EQ(u16(l + 2), 32u + 36u);
            EXPECT_EQ(l[4], 1) << "the one vehicle of the view";
            const uint8_t* t = l + 32;
            EXPECT_EQ(u32(t + 12), 7u) << "the plug-in's id, not the track object's";
            EXPECT_EQ(t[16], 2) << "the plug-in's state";
            EXPECT_EQ(u32(t + 20), 0x01001084u);
            // box (400, 380, 624, 640): centre (512, 510), halves 112 and 130, each x 8
            EXPECT_EQ(u16(t + 28), 4096u);
            EXPECT_EQ(u16(t + 30), 4080u);
            EXPECT_EQ(u16(t + 32), 896u);
            EXPECT_EQ(u16(t + 34), 1040u);
        }
        EXPECT_EQ(lists, k.lists) << "one list per counted view";
        EXPECT_EQ(env.log.count("pickpic id 7, state 2"), static_cast<int>(k.lists));
        EXPECT_EQ(env.log.count("pickpic numOfVehicle 1"), static_cast<int>(k.lists));
        EXPECT_EQ(env.destroy(), 0);
        const ZVOP_SCENE_STATS st = framesBack();
        EXPECT_EQ(st.delivered, st.released);
    }
}

TEST(Park_Cascade, masterWaitsForTheSlavesVerdictPerShot) {
    ParkEnv env(parkedCar(), "CN", 0, 2);  // no PTZ here: this channel is the master
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{3}})), 0);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(3, {{0, 1}, {300, 1}})), 0);
    size_t from = env.an.received();  // before the switch-on: its first records count
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    const auto shotOf = [](uint32_t index) {
        return [index](const std::vector<uint8_t>& r) {
            const uint8_t* e = withState(r, 4);
            return e != nullptr && u32(e + 12) == index && u32(e + 48) == 1;
        };
    };
    auto recs = env.until(60000, shotOf(1), &from);
    ASSERT_FALSE(recs.empty());
    const uint8_t* e = withState(recs.back(), 4);
    ASSERT_NE(e, nullptr);
    const uint32_t id = u32(e + 48 + 12);
    EXPECT_EQ(env.log.count("set Mode = 1 success"), 0)
        << "the master does not wait for a selection";
    for (const auto& r : env.until(800, shotOf(2), &from))
        EXPECT_FALSE(shotOf(2)(r)) << "the second shot waits for the slave's verdict on the first";
    EXPECT_EQ(env.send(T('S', 'G', 'T', 'S'), sgts(id, 3, 1, 2, 3, "")), -1)
        << "not the running shot";
    ASSERT_EQ(env.send(T('S', 'G', 'T', 'S'), sgts(id, 3, 1, 1, 3, "")), 0);
    recs = env.until(60000, shotOf(2), &from);
    ASSERT_FALSE(recs.empty());
    ASSERT_TRUE(shotOf(2)(recs.back())) << "the second shot after the verdict";
    // a failed verdict ends the alarm
    ASSERT_EQ(env.send(T('S', 'G', 'T', 'S'), sgts(id, 3, 1, 2, 6, "")), 0);
    recs = env.until(
        60000,
        [](const std::vector<uint8_t>& r) {
            const uint8_t* x = withState(r, 4);
            return x != nullptr && u32(x + 48) == 2;
        },
        &from);
    ASSERT_FALSE(recs.empty());
    const uint8_t* end = withState(recs.back(), 4);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(u32(end + 48), 2u) << "alarm ended";
    EXPECT_GE(env.log.count("recognize time out or failed"), 1);
    EXPECT_EQ(env.destroy(), 0);
    const ZVOP_SCENE_STATS st = framesBack();
    EXPECT_EQ(st.delivered, st.released);
}

// Rule 3 with the link byte, shot on preset 2, and the analysis enabled.
void startLinkedRule(ParkEnv& env) {
    ASSERT_EQ(env.create(), 0);
    PRule r{3};
    r.link = 1;
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({r})), 0);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(3, {{0, 2}, {100000, 2}})), 0);
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
}

// The first drive entry (index 101) of a record, of any alarm state or of the one given; or null.
const uint8_t* driveEntry(const std::vector<uint8_t>& rec, int state = -1) {
    for (uint32_t i = 0; i < alarms(rec) && i < 32; ++i)
        if (u32(entry(rec, i) + 12) == PDS_DRIVE_IN_INDEX &&
            (state < 0 || u32(entry(rec, i) + 48) == static_cast<uint32_t>(state)))
            return entry(rec, i);
    return nullptr;
}

// The first drive-out entry (index 102) of a record, or null.
const uint8_t* driveOutEntry(const std::vector<uint8_t>& rec) {
    for (uint32_t i = 0; i < alarms(rec) && i < 32; ++i)
        if (u32(entry(rec, i) + 12) == PDS_DRIVE_OUT_INDEX) return entry(rec, i);
    return nullptr;
}

// Waits up to a minute for a drive-out entry and checks it stands in rule `rule`. from: where the
// wait starts, and where later waits go on.
void expectDriveOut(ParkEnv& env, uint32_t rule, size_t* from) {
    auto recs = env.until(
        60000, [](const std::vector<uint8_t>& rec) { return driveOutEntry(rec) != nullptr; }, from);
    ASSERT_FALSE(recs.empty());
    const uint8_t* out = driveOutEntry(recs.back());
    ASSERT_NE(out, nullptr) << "the drive-out entry";
    EXPECT_EQ(u32(out), rule);
}

// On the cascade master without PTZ control, a car in a linked rule that has taken all its shots
// and then drives off is a drive-out: a drive entry of index 102 in its rule. The car is wide, so
// it never stands as a car about to drive out while it is parked.
TEST(Park_Drive, aCarDrivingOffAfterItsLastShotOnTheMasterIsADriveOut) {
    ParkEnv env(R"({"byIndex": [{"from": 0, "to": 59, "objects": [{"id": 7, "class": 2, "conf": 90,
        "rect": [400, 380, 700, 600]}]}, {"from": 60, "to": 100000000, "dx": 4, "objects": [{"id": 7,
        "class": 2, "conf": 90, "rect": [400, 380, 700, 600]}]}]})",
                "CN", 0, 2);
    ASSERT_EQ(env.create(), 0);
    PRule r{3};
    r.link = 1;
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({r})), 0);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(3, {{0, 2}})), 0);
    size_t from = env.an.received();
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    ASSERT_NO_FATAL_FAILURE(expectDriveOut(env, 3, &from));
    EXPECT_EQ(env.destroy(), 0);
}

// A car whose first shot the slave has answered and whose link it has confirmed, and whose
// remaining shots a stop control ends, never had its last shot: it is still judged, so driving
// off is a drive-out. The feed is paused while the answers and the stop are sent, so the car
// (which moves only from its 300th analysed picture on) is still standing when they take effect.
TEST(Park_Drive, aConfirmedCarWhoseShotsWereStoppedStillDrivesOut) {
    ParkEnv env(R"({"byIndex": [{"from": 0, "to": 299, "objects": [{"id": 7, "class": 2, "conf": 90,
        "rect": [400, 380, 700, 600]}]}, {"from": 300, "to": 100000000, "dx": 4, "objects": [{"id":
        7, "class": 2, "conf": 90, "rect": [400, 380, 700, 600]}]}]})",
                "CN", 0, 2);
    ASSERT_EQ(env.create(), 0);
    PRule r{3};
    r.link = 1;
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({r})), 0);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(3, {{0, 1}, {100000, 1}})), 0);
    size_t from = env.an.received();
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    auto recs = untilShot(env, 4, 1, &from);
    ASSERT_FALSE(recs.empty());
    const uint8_t* first = withState(recs.back(), 4);
    ASSERT_NE(first, nullptr) << "the first shot";
    const uint32_t id = u32(first + 48 + 12);
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 0), 0);
    ASSERT_EQ(env.send(T('S', 'G', 'T', 'S'), sgts(id, 3, 1, 1, 3, "")), 0) << "slave done";
    ASSERT_EQ(env.send(T('S', 'G', 'T', 'S'), sgts(id, 3, 1, 1, 10, "")), 0) << "link confirmed";
    std::vector<uint8_t> stop = {
        1, 0, static_cast<uint8_t>(id & 0xff), static_cast<uint8_t>((id >> 8) & 0xff), 0, 0, 0, 0};
    ASSERT_EQ(env.send(T('S', 'N', 'C', 'T'), stop), 0);
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    ASSERT_NO_FATAL_FAILURE(expectDriveOut(env, 3, &from));
    EXPECT_GE(env.log.count("stop snap"), 1);
    EXPECT_EQ(env.log.count("shotCnt 1,"), 0) << "no second shot after the stop";
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Park_Drive, aCarComingInAboveAParkedOneInALinkedRuleIsADriveIn) {
    // b stands; a moves slowly right just above it, in the same rule with the link byte
    ParkEnv env(R"({"byIndex": [
        {"from": 0, "to": 100000000, "objects": [{"id": 2, "class": 2, "conf": 90, "rect": [300, 450, 500, 650]}]},
        {"from": 0, "to": 100000000, "dx": 3, "objects": [{"id": 1, "class": 2, "conf": 90, "rect": [200, 200, 400, 400]}]}]})",
                "CN", 0);
    ASSERT_NO_FATAL_FAILURE(startLinkedRule(env));
    auto recs = env.until(
        60000, [](const std::vector<uint8_t>& rec) { return driveEntry(rec) != nullptr; });
    ASSERT_FALSE(recs.empty());
    const uint8_t* in = driveEntry(recs.back());
    ASSERT_NE(in, nullptr) << "the drive-in entry";
    EXPECT_EQ(u32(in), 3u);
    EXPECT_EQ(u32(in + 16), 4u);
    EXPECT_EQ(u32(in + 48), 1u) << "drive alarm starts";
    EXPECT_GE(env.log.count("Vehicle drive In alarm"), 1);
    EXPECT_EQ(env.destroy(), 0);
}

// The vehicle of a drive-in alarm that the tracker then loses ends its drive alarm: a drive entry
// with index 101 and alarm state 2.
TEST(Park_Drive, aDriveInWhoseVehicleIsLostEndsWithADriveEntry) {
    ParkEnv env(R"({"byIndex": [
        {"from": 0, "to": 100000000, "objects": [{"id": 2, "class": 2, "conf": 90, "rect": [300, 450, 500, 650]}]},
        {"from": 0, "to": 40, "dx": 3, "objects": [{"id": 1, "class": 2, "conf": 90, "rect": [200, 200, 400, 400]}]}]})",
                "CN", 0);
    ASSERT_NO_FATAL_FAILURE(startLinkedRule(env));
    auto recs = env.until(
        60000, [](const std::vector<uint8_t>& rec) { return driveEntry(rec, 2) != nullptr; });
    ASSERT_FALSE(recs.empty());
    const uint8_t* end = driveEntry(recs.back(), 2);
    ASSERT_NE(end, nullptr) << "the drive alarm ends with its vehicle";
    EXPECT_EQ(u32(end), 3u);
    EXPECT_EQ(u32(end + 16), 4u);
    EXPECT_GE(env.log.count("Vehicle drive In alarm"), 1);
    EXPECT_GE(env.log.count("Vehicle lost id:"), 1);
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Park_Detect, aStopControlEndsTheVehiclesShots) {
    // The second shot is due 6 s after the first: the stop, sent once the first is seen, comes
    // long before it however busy the machine is; the workflow's log tells the order.
    constexpr uint32_t kSecondAfterMs = 6000;
    ParkEnv env(parkedCar(), "CN", 0);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{3}})), 0);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(3, {{0, 2}, {kSecondAfterMs, 2}})), 0);
    size_t from = env.an.received();
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    auto recs = env.until(
        60000, [](const std::vector<uint8_t>& r) { return withState(r, 1) != nullptr; }, &from);
    ASSERT_FALSE(recs.empty());
    const uint8_t* first = withState(recs.back(), 1);
    ASSERT_NE(first, nullptr);
    const uint64_t firstSeen = OSA_getTimeOfJiffies();
    const uint16_t id = static_cast<uint16_t>(u32(first + 48 + 12));
    std::vector<uint8_t> stop = {
        1, 0, static_cast<uint8_t>(id & 0xff), static_cast<uint8_t>(id >> 8), 0, 0, 0, 0};
    ASSERT_EQ(env.send(T('S', 'N', 'C', 'T'), stop), 0);
    const uint64_t end = OSA_getTimeOfJiffies() + 60000;
    while (env.log.count("stop snap") == 0 && OSA_getTimeOfJiffies() < end) OSA_msleep(10);
    ASSERT_GE(env.log.count("stop snap"), 1);
    EXPECT_EQ(env.log.count("shotCnt 1,"), 0) << "the second shot came before the stop";
    // Past the second shot's time (counted from when the first was seen, which is later than
    // when it was taken): nothing more.
    const uint64_t since = OSA_getTimeOfJiffies() - firstSeen;
    const int rest =
        since < kSecondAfterMs + 1000 ? static_cast<int>(kSecondAfterMs + 1000 - since) : 0;
    for (const auto& r : env.until(
             rest, [](const std::vector<uint8_t>&) { return false; }, &from)) {
        const uint8_t* e = withState(r, 1);
        EXPECT_TRUE(e == nullptr || u32(e + 12) != 2) << "no second shot after the stop";
    }
    EXPECT_EQ(env.log.count("shotCnt 1,"), 0) << "no second shot after the stop";
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Park_Drop, plateTypesDroppedOnSmallVehicles) {
    const uint32_t kCases[][3] = {{2, 4, 1}, {3, 0, 1},   {47, 205, 1}, {2, 3, 0},
                                  {1, 4, 0}, {2, 212, 0}, {70, 4, 0}};
    for (const auto& c : kCases)
        EXPECT_EQ(PDS_isDropPlate(c[0], c[1]), static_cast<int>(c[2])) << c[0] << "/" << c[1];
}

// A parked vehicle that drives off ends its running alarm with an end entry of snapshot type 2
// (detection state 1, its own box); its second shot never comes.
TEST(Park_Detect, aParkedVehicleDrivingOffEndsItsAlarm) {
    ParkEnv env(R"({"byIndex": [{"from": 0, "to": 59, "objects": [{"id": 7, "class": 2, "conf": 90,
        "rect": [400, 380, 624, 640]}]}, {"from": 60, "to": 100000000, "dx": 4, "objects": [{"id": 7,
        "class": 2, "conf": 90, "rect": [400, 380, 624, 640]}]}]})",
                "CN", 0);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{3}})), 0);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(3, {{0, 2}, {600000, 2}})), 0);
    size_t from = env.an.received();
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    const auto ended = [](const std::vector<uint8_t>& r) {
        for (uint32_t i = 0; i < alarms(r) && i < 32; ++i)
            if (u32(entry(r, i) + 48) == 2) return true;
        return false;
    };
    auto recs = env.until(60000, ended, &from);
    ASSERT_FALSE(recs.empty());
    const uint8_t* end = nullptr;
    for (uint32_t i = 0; i < alarms(recs.back()) && i < 32; ++i)
        if (u32(entry(recs.back(), i) + 48) == 2) end = entry(recs.back(), i);
    ASSERT_NE(end, nullptr) << "the alarm ends";
    EXPECT_EQ(u32(end), 3u);
    EXPECT_EQ(u32(end + 12), 1u) << "index: the shots taken";
    EXPECT_EQ(u32(end + 16), 1u) << "detection state of snapshot type 2";
    EXPECT_GE(env.log.count("Vehicle move id:"), 1);
    EXPECT_EQ(env.log.count("Vehicle lost id:"), 0) << "it ended by moving, not by being lost";
    EXPECT_EQ(env.log.count("shotCnt 1,"), 0) << "no second shot";
    EXPECT_EQ(env.destroy(), 0);
}

TEST(Park_Detect, aVehicleLostWithShotsStillDueEndsItsAlarm) {
    // Present for the first 60 analysed images: it parks and takes the first of two shots (the
    // second is ten minutes later); once gone, the tracker reports it lost.
    ParkEnv env(R"({"byIndex": [{"from": 0, "to": 60, "objects": [{"id": 7, "class": 2, "conf": 90,
        "rect": [400, 380, 624, 640]}]}]})",
                "CN", 0);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(T('I', 'S', 'E', 'T'), iset({{3}})), 0);
    ASSERT_EQ(env.send(T('S', 'H', 'O', 'T'), shot(3, {{0, 2}, {600000, 2}})), 0);
    size_t from = env.an.received();
    ASSERT_EQ(env.u32cmd(T('I', 'V', 'E', 'N'), 1), 0);
    const auto ended = [](const std::vector<uint8_t>& r) {
        const uint8_t* e = withState(r, 1);
        return e != nullptr && u32(e + 48) == 2;
    };
    auto recs = env.until(60000, ended, &from);
    const uint8_t* end = nullptr;
    uint32_t started = 0;
    for (const auto& r : recs) {
        if (const uint8_t* e = withState(r, 1)) {
            if (u32(e + 48) == 1) ++started;
            if (u32(e + 48) == 2) end = e;
        }
    }
    EXPECT_EQ(started, 1u) << "the first shot only";
    ASSERT_NE(end, nullptr) << "the lost vehicle's alarm ends";
    EXPECT_EQ(u32(end), 3u);
    EXPECT_EQ(u32(end + 12), 1u) << "index: the shots taken";
    EXPECT_GE(env.log.count("Vehicle lost id:"), 1);
    EXPECT_EQ(env.destroy(), 0);
}

}  // namespace
}  // namespace wkfltest
