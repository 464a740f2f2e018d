// The object-detection workflow (row 8) through "ICRT"/"IDLT" and its service node, with the
// stand-in "libzvivs_sdk_bmd_debug.so" as DS and RS: commands, the track-information block, a
// human snapshot through selection and the attribute stage, the ganged shot's base point and
// type match, and the linked mode with a partner registered as a cascade node.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "app/dsp/ivf_debug.h"
#include "app/dsp/ivf_fmm.h"
#include "app/dsp/utils_cascade.h"
#include "app/dsp/wkf_box.h"
#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/test/WkflTestSupport.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_bmd_v2.h"
#include "platform/osa/osa.h"
#include "platform/sdk/zvop_scene.h"

namespace wkfltest {
namespace {

constexpr uint32_t kScene = 29;

std::string odPd(int records = 3, const std::string& country = "CN") {
    return R"({"countryCode": ")" + country +
           R"(", "algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneObjectDetect",
        "dlopenAlgLibEn": 1, "algLibPath": "./alg/libzvivs_sdk_bmd_debug.so", "cfgFilePath": "./alg/od/cfg.json",
        "attrRstNumPerFrame": )" +
           std::to_string(records) + R"(, "max_channel_nr": 4}]}]})";
}

std::string odSvc(int sceneParam) {
    return R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneObjectDetect", "service": "Bmd_V2",
    "cost": [1], "vigrp": "v", "sceneParam": )" +
           std::to_string(sceneParam) +
           R"(}]}], "videoCfg": [{"tag": "v", "video": {"mode": "polling", "fps": 25,
    "dataFormat": [{"id": 0, "imgWidth": 320, "imgHeight": 180, "imgFormat": "NV21"}]}}]})";
}

const char* kPaced = R"({"paced": true, "depth": 8, "channels": [
    {"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 2, "background": 60,
     "objects": [{"x": 140, "y": 70, "w": 40, "h": 40, "vx": 0, "vy": 0, "luma": 240}]}]})";

struct Rule {
    uint8_t type, id, snapMode = 0;
    uint16_t optimal = 0;
    uint8_t threshold = 0;
    uint8_t dir = 0;
    int16_t line[4] = {0, 0, 0, 0};
    uint8_t flags = 0;  // byte 160
};

std::vector<uint8_t> rules(const std::vector<Rule>& list) {
    std::vector<uint8_t> b(8 + 3 * 208, 0);
    uint32_t n = static_cast<uint32_t>(list.size());
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < list.size(); ++i) {
        uint8_t* r = b.data() + 8 + 208 * i;
        r[0] = 1, r[1] = list[i].id, r[2] = list[i].type, r[4] = list[i].threshold;
        std::memcpy(r + 6, &list[i].optimal, 2);
        r[8] = list[i].snapMode;
        r[165] = list[i].dir;
        r[160] = list[i].flags;
        std::memcpy(r + 168, list[i].line, 8);
        int32_t size[4] = {0, 0, 1023, 1023};
        std::memcpy(r + 144, size, 16);
    }
    return b;
}

class OdEnv {
public:
    explicit OdEnv(const std::string& plugin, int sceneParam = 0, const std::string& scene = kPaced,
                   int records = 3, const std::string& country = "CN")
        : core(odPd(records, country), odSvc(sceneParam), scene) {
        writeFile(core.root() + "/app/alg/od/cfg.json", plugin);
    }
    int create() { return an.create(0, kScene, 0); }
    int cmd(uint32_t tag, std::vector<uint8_t> body) {
        return an.execute(tag, body.data(), static_cast<uint32_t>(body.size()));
    }
    int word(uint32_t tag, uint32_t v) { return an.execute(tag, &v, 4); }
    int setRules(const std::vector<Rule>& r) { return cmd(IVF_TAG('I', 'S', 'E', 'T'), rules(r)); }
    // The first block whose section 0 has the given length. The bound is generous: on a loaded
    // machine the attribute stage behind a snapshot can take seconds to come round.
    bool waitSection0(uint32_t len, std::vector<uint8_t>* out) {
        for (int i = 0; i < 3000; ++i) {
            for (const Block& b : an.blocks()) {
                FmmView v = readFmm(b.bytes);
                const Section* s = v.ok ? v.find(0) : nullptr;
                if (s != nullptr && s->len == len && v.areaType == 18) {
                    *out = b.bytes;
                    return true;
                }
            }
            OSA_msleep(10);
        }
        return false;
    }

    // Creates the context with the rules, enables it and gives the first of the records of the
    // first snapshot block that holds n of them (null when none came); the block stays in snap.
    const uint8_t* snapshot(const std::vector<Rule>& r, uint32_t n) {
        if (create() != 0 || setRules(r) != 0 || word(IVF_TAG('I', 'V', 'E', 'N'), 1) != 0 ||
            !waitSection0(16 + 304 * n, &snap))
            return nullptr;
        const FmmView v = readFmm(snap);
        const Section* s0 = v.find(0);
        return s0 != nullptr ? s0->data + 16 : nullptr;  // points into snap
    }

    CoreFixture core;
    LogRecorder log;
    AnalyserNode an;
    std::vector<uint8_t> snap;
};

// Every test of this binary creates its first context with three records per frame.
TEST(Od_Create, theResultSizeIsFixedByTheFirstContextOfTheProcess) {
    const uint32_t three = 3 * (304 + 8232) + 24;
    const uint32_t expected = (three > 11256 ? three : 11256) + IVF_fmmCalcSize(4);
    {
        OdEnv env("{}");
        ASSERT_EQ(env.create(), 0);
        EXPECT_EQ(WKFL_bmdVdsV2SharedResultSize(), expected);
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
    OdEnv env("{}", 0, kPaced, 20);
    ASSERT_EQ(env.create(), 0);
    EXPECT_GE(env.log.count("set attrRstNumPerFrame 20"), 1);
    EXPECT_EQ(WKFL_bmdVdsV2SharedResultSize(), expected);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

int okFormat(SI_SERVICE*, const SI_FORMAT_REQ*) {
    return 0;
}

TEST(Od_Create, theBlockPoolTakesAtMost128FramesAndZeroMeansTwenty) {
    OdEnv env("{}");
    const WkfBox* row = WKFL_bmdV2Row();
    SubIliParam p{};
    p.srvId = kScene;  // channel 0 in the high half
    p.sceneType = kScene;
    p.OpSetFormat = okFormat;
    p.bufDepth = 129;
    void* h = nullptr;
    EXPECT_EQ(row->OpCreate(&p, &h), -1);
    EXPECT_GE(env.log.count("UTILS_blkCreatePool fail"), 1);
    EXPECT_EQ(h, nullptr);
    p.bufDepth = 0;
    ASSERT_EQ(row->OpCreate(&p, &h), 0);
    EXPECT_GE(env.log.count("set default vb num 20"), 1);
    // The non-real-time hook answers 0 for a live context and -1 with its line without one.
    EXPECT_EQ(row->OpFrameReleaseHook(h, 1), 0);
    EXPECT_EQ(row->OpFrameReleaseHook(nullptr, 1), -1);
    EXPECT_EQ(env.log.count("invalid args, hWkf is null\n"), 1);
    EXPECT_EQ(row->OpDelete(nullptr), -1);
    EXPECT_EQ(env.log.count("invalid args, phWkf:"), 1);
    EXPECT_EQ(row->OpDelete(h), 0);
    auto s = env.core.kitStats("libzvivs_sdk_bmd_debug.so");
    EXPECT_EQ(s[5], 0u);  // DS and RS handles gone
}

TEST(Od_Commands, thresholdsStrategyModesAndTheGangedShotSemaphore) {
    OdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    // Rules with no record at all: only the count.
    ASSERT_EQ(env.cmd(IVF_TAG('I', 'S', 'E', 'T'), std::vector<uint8_t>(8, 0)), 0);
    EXPECT_GE(env.log.count("bmd set faceSnapThreshold 15 by default"), 1);
    ASSERT_EQ(env.setRules({{151, 3, 1, 1, 60}}), 0);
    EXPECT_GE(env.log.count("bmd set faceSnapThreshold 18 from human rule"), 1);
    ASSERT_EQ(env.setRules({{153, 4, 1, 1, 40}}), 0);
    EXPECT_GE(env.log.count("bmd set faceSnapThreshold 12 from nonmotor rule"), 1);
    // A rule of a type the workflow does not know takes no rule's place.
    const size_t byDefault = env.log.count("bmd set faceSnapThreshold 15 by default");
    ASSERT_EQ(env.setRules({{150, 5, 1, 1, 60}}), 0);
    EXPECT_GE(env.log.count("not support rule type 150"), 1);
    EXPECT_EQ(env.log.count("bmd set faceSnapThreshold 15 by default"), byDefault + 1);
    EXPECT_EQ(env.log.count("bmd set faceSnapThreshold 18 from human rule"), 1);
    EXPECT_EQ(env.cmd(IVF_TAG('S', 'P', 'S', 'G'), std::vector<uint8_t>(168, 0)), -1);
    EXPECT_EQ(env.word(IVF_TAG('S', 'N', 'A', 'P'), 1), 0);
    EXPECT_EQ(env.word(IVF_TAG('G', 'N', 'R', 'L'), 0), -1);
    std::vector<uint8_t> snps(192, 0);
    snps[3] = 2;
    EXPECT_EQ(env.cmd(IVF_TAG('S', 'N', 'P', 'S'), snps), -1);  // video mode
    EXPECT_GE(env.log.count("ds is not in pic mode"), 1);
    ASSERT_EQ(env.word(IVF_TAG('S', 'W', 'S', 'T'), 1), 0);
    EXPECT_EQ(env.word(IVF_TAG('S', 'W', 'S', 'T'), 5), 0);   // no work state: nothing changes
    EXPECT_EQ(env.word(IVF_TAG('D', 'S', 'P', 'P'), 1), -1);  // picture mode
    // A body too short for its points is refused with -1 and leaves the semaphore free.
    EXPECT_EQ(env.cmd(IVF_TAG('S', 'N', 'P', 'S'), std::vector<uint8_t>(39, 0)), -1);
    EXPECT_EQ(env.cmd(IVF_TAG('S', 'N', 'P', 'S'), snps), 0);
    EXPECT_EQ(env.cmd(IVF_TAG('S', 'N', 'P', 'S'), snps), -1);
    EXPECT_GE(env.log.count("ganged shot is busy"), 1);
    ASSERT_EQ(env.setRules({}), 0);  // "ISET" gives the semaphore back
    EXPECT_EQ(env.cmd(IVF_TAG('S', 'N', 'P', 'S'), snps), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// A DS the plug-in refuses to make fails the creation before the RS is asked for, and leaves no
// handle behind.
TEST(Od_Create, aDsThePlugInCannotMakeFailsTheCreation) {
    OdEnv env(R"({"fail": {"CreateHandle": -1}})");
    EXPECT_EQ(env.create(), -1);
    EXPECT_EQ(env.log.count("DS_init fail\n"), 1);
    EXPECT_EQ(env.log.count("RS_init fail"), 0);
    EXPECT_EQ(env.core.kitStats("libzvivs_sdk_bmd_debug.so")[5], 0u);
}

// A work-state switch whose new DS the plug-in cannot make answers -1 and leaves no DS mode, so
// neither mode's commands are taken; the next switch builds the DS again.
TEST(Od_Commands, aModeSwitchWhoseDsCannotBeMadeFailsAndTheNextOneBuildsItAgain) {
    OdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    // The picture-mode DS is a new plug-in handle: it reads the configuration file anew.
    writeFile(env.core.root() + "/app/alg/od/cfg.json", R"({"fail": {"CreateHandle": -1}})");
    EXPECT_EQ(env.word(IVF_TAG('S', 'W', 'S', 'T'), 1), -1);
    EXPECT_EQ(env.log.count("DS_init fail, status:"), 1);
    EXPECT_EQ(env.log.count("set ds mode 2"), 0);
    std::vector<uint8_t> snps(192, 0);
    snps[3] = 2;
    EXPECT_EQ(env.cmd(IVF_TAG('S', 'N', 'P', 'S'), snps), -1);
    EXPECT_EQ(env.word(IVF_TAG('D', 'S', 'P', 'P'), 1), -1);
    writeFile(env.core.root() + "/app/alg/od/cfg.json", "{}");
    EXPECT_EQ(env.word(IVF_TAG('S', 'W', 'S', 'T'), 0), 0);
    EXPECT_EQ(env.log.count("set ds mode 1"), 1);
    EXPECT_EQ(env.word(IVF_TAG('D', 'S', 'P', 'P'), 1), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    EXPECT_EQ(env.core.kitStats("libzvivs_sdk_bmd_debug.so")[5], 0u);
}

// "SFMT" sets the video format from its width and height and answers the format call's result; a
// body too short for both is refused.
TEST(Od_Commands, aVideoFormatIsTakenFromAFullBodyOnly) {
    OdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> fmt(8, 0);
    const uint32_t wh[2] = {640, 360};
    std::memcpy(fmt.data(), wh, sizeof wh);
    EXPECT_EQ(env.cmd(IVF_TAG('S', 'F', 'M', 'T'), fmt), 0);
    EXPECT_EQ(env.cmd(IVF_TAG('S', 'F', 'M', 'T'), std::vector<uint8_t>(4, 0)), -1);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// "DSPP" 0 stops the DS and flushes it (channel value 0); "DSPP" 1 only starts it.
TEST(Od_Commands, dsppOffFlushesTheDs) {
    OdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    auto fn = reinterpret_cast<int (*)(uint32_t(*)[2], int)>(
        env.core.pluginSymbol("libzvivs_sdk_bmd_debug.so", "KVALG_bmdCommands"));
    ASSERT_NE(fn, nullptr);
    std::unique_ptr<uint32_t[][2]> cmds(new uint32_t[65536][2]);
    auto flushes = [&](uint32_t value) {
        int n = std::min(fn(cmds.get(), 65536), 65536), k = 0;
        for (int i = 0; i < n; ++i) k += cmds[i][0] == 0x200F && cmds[i][1] == value;
        return k;
    };
    const int before = flushes(0);
    ASSERT_EQ(env.word(IVF_TAG('D', 'S', 'P', 'P'), 1), 0);
    EXPECT_EQ(flushes(0), before);
    ASSERT_EQ(env.word(IVF_TAG('D', 'S', 'P', 'P'), 0), 0);
    EXPECT_EQ(flushes(0), before + 1);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

int console(const std::string& line) {
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    return IVF_debugDealCmd(buf.data());
}

// How many algorithm commands of the code with the word `value` at byte 12 the stand-in
// plug-in took so far, over every handle of the process.
int algCommands(OdEnv& env, uint32_t code, uint32_t value) {
    auto fn = reinterpret_cast<int (*)(uint32_t(*)[2], int)>(
        env.core.pluginSymbol("libzvivs_sdk_bmd_debug.so", "KVALG_bmdCommands"));
    if (fn == nullptr) return -1;
    std::unique_ptr<uint32_t[][2]> cmds(new uint32_t[65536][2]);
    const int n = std::min(fn(cmds.get(), 65536), 65536);
    int k = 0;
    for (int i = 0; i < n; ++i) k += cmds[i][0] == code && cmds[i][1] == value;
    return k;
}

// "ISCE" gives the RS the plate hint the body leads with, but not in Australia.
TEST(Od_Commands, theSceneGivesTheRsItsPlateHintButInAustralia) {
    for (const char* country : {"CN", "AU"}) {
        OdEnv env("{}", 0, kPaced, 3, country);
        ASSERT_EQ(env.create(), 0) << country;
        std::vector<uint8_t> isce(136, 0);
        isce[0] = 0x34, isce[1] = 0x12;
        const int before = algCommands(env, 0x2013, 0x1234);
        ASSERT_GE(before, 0);
        EXPECT_EQ(env.cmd(IVF_TAG('I', 'S', 'C', 'E'), isce), 0) << country;
        EXPECT_EQ(algCommands(env, 0x2013, 0x1234), before + (country[0] == 'A' ? 0 : 1))
            << country;
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
}

// "IVEN" 0 flushes the DS, "IVEN" 1 does not; the privacy mask of "ICEX" is what the console
// shows.
TEST(Od_Commands, disablingFlushesTheDsAndThePrivacyMaskIsKept) {
    OdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    const int before = algCommands(env, 0x200F, 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    EXPECT_EQ(algCommands(env, 0x200F, 0), before);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(algCommands(env, 0x200F, 0), before + 1);
    std::vector<uint8_t> icex(8, 0);
    icex[0] = 1, icex[4] = 0x06;
    ASSERT_EQ(env.cmd(IVF_TAG('I', 'C', 'E', 'X'), icex), 0);
    console("bmd_0 show privacy");
    EXPECT_EQ(env.log.count("[0] privacyMaskParam enable:1 typeMask:0x6"), 1);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// "DSPP" 1 and "SWST" 0 let the frames through to the DS again after "DSPP" 0 and "SWST" 1
// stopped them: blocks come again.
TEST(Od_Commands, theDsRunsAgainAfterDsppOneOrTheVideoWorkState) {
    OdEnv env(R"({"boxType": 2})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{152, 7}}), 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    ASSERT_TRUE(env.an.waitBlocks(1));
    // Whatever was under way when the DS stopped may still come: well beyond the frames that
    // can be in flight, so that only a running DS gets there.
    const size_t past = 100;
    ASSERT_EQ(env.word(IVF_TAG('D', 'S', 'P', 'P'), 0), 0);
    size_t n = env.an.received();
    ASSERT_EQ(env.word(IVF_TAG('D', 'S', 'P', 'P'), 1), 0);
    EXPECT_TRUE(waitUntil([&] { return env.an.received() >= n + past; }))
        << env.an.received() << " of " << n + past;
    ASSERT_EQ(env.word(IVF_TAG('S', 'W', 'S', 'T'), 1), 0);
    n = env.an.received();
    ASSERT_EQ(env.word(IVF_TAG('S', 'W', 'S', 'T'), 0), 0);
    EXPECT_TRUE(waitUntil([&] { return env.an.received() >= n + past; }))
        << env.an.received() << " of " << n + past;
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

TEST(Od_Console, statisticsPrintFlagsAndAPictureSavedOnlyInsideTheDumpDirectory) {
    OdEnv env(R"({"boxType": 2})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{152, 7}}), 0);
    console("bmd_0 print proc on");
    console("bmd_0 savepic /mnt/appdata/../../etc/od.yuv");
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    // The path is refused as the frame comes in, its process line follows once it went through
    // the detector: wait for both.
    EXPECT_TRUE(waitUntil([&] {
        return env.log.count("save path /mnt/appdata/../../etc/od.yuv refused") > 0 &&
               env.log.count("ds process seq:") > 0;
    }));
    EXPECT_EQ(env.log.count("save path /mnt/appdata/../../etc/od.yuv refused"), 1);
    EXPECT_GE(env.log.count("ds process seq:"), 1);
    mkdir((env.core.root() + "/mnt").c_str(), 0755);
    mkdir((env.core.root() + "/mnt/appdata").c_str(), 0755);
    console("bmd_0 savepic /mnt/appdata/od.yuv");
    const std::string saved = env.core.root() + "/mnt/appdata/od.yuv";
    waitUntil([&] { return readFile(saved).size() >= 320 * 180 * 3 / 2; });
    EXPECT_EQ(readFile(saved).size(), 320u * 180u * 3u / 2u);  // one NV21 frame
    console("bmd_0 savepic");                                  // without a path: the default file
    const std::string byDefault = env.core.root() + "/mnt/appdata/test.img";
    waitUntil([&] { return readFile(byDefault).size() >= 320 * 180 * 3 / 2; });
    EXPECT_EQ(readFile(byDefault).size(), 320u * 180u * 3u / 2u);
    console("bmd_0 show debug");
    EXPECT_GE(env.log.count("debug.statistics frame info in:"), 1);
    console("bmd_0 what");
    EXPECT_GE(env.log.count("help info:"), 1);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// "print all on" sets every print flag: the track records' lines come with the frames' own.
TEST(Od_Console, printAllSetsEveryFlag) {
    OdEnv env(R"({"boxType": 2})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{152, 7}}), 0);
    console("bmd_0 print all on");
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    EXPECT_TRUE(waitUntil([&] {
        return env.log.count("record objId:") > 0 && env.log.count("ds process seq:") > 0;
    }));
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// "ISET" gives every tracking record back: the vehicle seen before it gets a new record after.
TEST(Od_Commands, newRulesStartTheVehicleRecordsAgain) {
    OdEnv env(R"({"script": [{"from": 0, "replace": 1, "objects": [
        {"id": 1, "type": 2, "rect": [450, 450, 550, 550]}]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{152, 7}}), 0);
    console("bmd_0 print record on");
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    auto made = [&] { return env.log.count("record objId:1 new"); };
    ASSERT_TRUE(waitUntil([&] { return made() > 0; }));
    const int before = made();
    ASSERT_EQ(env.setRules({{152, 7}}), 0);
    EXPECT_TRUE(waitUntil([&] { return made() > before; }));
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// How many algorithm commands of the code the stand-in plug-in took so far, whatever their word.
int algCommandsOf(OdEnv& env, uint32_t code) {
    auto fn = reinterpret_cast<int (*)(uint32_t(*)[2], int)>(
        env.core.pluginSymbol("libzvivs_sdk_bmd_debug.so", "KVALG_bmdCommands"));
    if (fn == nullptr) return -1;
    std::unique_ptr<uint32_t[][2]> cmds(new uint32_t[65536][2]);
    const int n = std::min(fn(cmds.get(), 65536), 65536);
    int k = 0;
    for (int i = 0; i < n; ++i) k += cmds[i][0] == code;
    return k;
}

// A new module configuration ("ISCN") reaches the DS: the next frame hands it the region filter
// again.
TEST(Od_Commands, aModuleConfigurationGivesTheDsItsRegionsAgain) {
    constexpr uint32_t kRegionFilter = 0x2002;
    OdEnv env(R"({"boxType": 2})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{152, 7}}), 0);
    const int before = algCommandsOf(env, kRegionFilter);
    ASSERT_GE(before, 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    ASSERT_TRUE(waitUntil([&] { return algCommandsOf(env, kRegionFilter) > before; }));
    ASSERT_TRUE(env.an.waitBlocks(3));  // frames went on after the first filter
    const int once = algCommandsOf(env, kRegionFilter);
    std::vector<uint8_t> iscn(1448, 0);
    const uint32_t four = 4;
    std::memcpy(iscn.data() + 4, &four, 4);
    EXPECT_EQ(env.cmd(IVF_TAG('I', 'S', 'C', 'N'), iscn), 0);
    EXPECT_TRUE(waitUntil([&] { return algCommandsOf(env, kRegionFilter) > once; }));
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// "alg" reaches the named service's Debug and "algParam" its SetParamConsole, with the words
// after the service; another service name reaches neither and prints no help. The stand-in
// refuses both, so that each call shows by its service's failure line.
TEST(Od_Console, algAndAlgParamReachTheNamedServiceOnly) {
    OdEnv env(R"({"fail": {"Debug": -5, "SetParamConsole": -6}})");
    ASSERT_EQ(env.create(), 0);
    const struct {
        const char* line;
        int debugFails, consoleFails;
    } cases[] = {
        {"bmd_0 alg ds help", 1, 0},          {"bmd_0 alg rs que", 1, 0},
        {"bmd_0 algParam ds DebugApp", 0, 1}, {"bmd_0 algParam rs DebugOD", 0, 1},
        {"bmd_0 alg xx help", 0, 0},          {"bmd_0 algParam xx DebugApp", 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        const size_t debug = env.log.count("Debug fail, status:-5");
        const size_t param = env.log.count("SetParamConsole fail, status:-6");
        const size_t help = env.log.count("help info:");
        console(k.line);
        EXPECT_EQ(env.log.count("Debug fail, status:-5"), debug + k.debugFails);
        EXPECT_EQ(env.log.count("SetParamConsole fail, status:-6"), param + k.consoleFails);
        EXPECT_EQ(env.log.count("help info:"), help);
    }
    EXPECT_GE(env.log.count("console DebugOD"), 1);  // the words after the service name
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

TEST(Od_Track, everyOtherResultIsATrackInformationBlock) {
    OdEnv env(R"({"boxType": 2})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{152, 7}}), 0);
    OSA_TimeVal before{}, after{};
    OSA_getTimeOfDay(&before);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    std::vector<uint8_t> blk;
    ASSERT_TRUE(env.waitSection0(16, &blk));
    OSA_getTimeOfDay(&after);
    FmmView v = readFmm(blk);
    const Section* s0 = v.find(0);
    const Section* s1 = v.find(1);
    const Section* s2 = v.find(2);
    ASSERT_NE(s1, nullptr);
    // Section 0: the frame's sequence (as section 1 has it) and the time of day it came in.
    EXPECT_EQ(u32(s0->data + 4), u32(s1->data));
    EXPECT_GE(u32(s0->data + 8), static_cast<uint32_t>(before.tv_sec));
    EXPECT_LE(u32(s0->data + 8), static_cast<uint32_t>(after.tv_sec));
    EXPECT_LT(u32(s0->data + 12), 1000000u);
    EXPECT_EQ(s1->len, 8u);  // no human rule: no humans
    EXPECT_EQ(u32(s1->data + 4), 0u);
    ASSERT_NE(s2, nullptr);
    ASSERT_EQ(s2->len, 32u + 44u);  // one vehicle element
    EXPECT_EQ(s2->data[0], 103);
    EXPECT_EQ(u16(s2->data + 2), 76u);
    EXPECT_EQ(s2->data[4], 1);
    EXPECT_EQ(s2->data[32 + 8], 2);  // type vehicle
    EXPECT_EQ(u32(s2->data + 32 + 28), 0x01001084u);
    // Its box in 0..8191 units: centre and half size four times the sums and differences of the
    // 0..1023 box, in the element and again after it.
    const uint8_t* el = s2->data + 32;
    const int cx = i16(el + 16), cy = i16(el + 18), hw = i16(el + 20), hh = i16(el + 22);
    EXPECT_EQ(std::memcmp(el + 16, el + 36, 8), 0);
    EXPECT_GT(hw, 0);
    EXPECT_GT(hh, 0);
    EXPECT_GE(cx - hw, 0);
    EXPECT_GE(cy - hh, 0);
    EXPECT_LE(cx + hw, 8 * 1023);
    EXPECT_LE(cy + hh, 8 * 1023);
    EXPECT_EQ((cx - hw) % 8, 0);
    EXPECT_EQ((cy - hh) % 8, 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// A vehicle with only the human rule on: nothing to overlay, so the block has no section 2 and
// nothing asked the frame memory for an empty one.
TEST(Od_Track, aBlockWithNothingToOverlayHasNoOverlaySection) {
    OdEnv env(R"({"boxType": 2})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{150, 7}}), 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    std::vector<uint8_t> blk;
    ASSERT_TRUE(env.waitSection0(16, &blk));
    FmmView v = readFmm(blk);
    ASSERT_NE(v.find(1), nullptr);
    EXPECT_EQ(v.find(2), nullptr);
    EXPECT_EQ(env.log.count("IVF_fmmAddShdr fail"), 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// A human in the frame is listed in section 1 with the human rule's id and type and drawn only
// while that rule is on: with only the vehicle rule, section 1 lists nobody and nothing is drawn.
TEST(Od_Track, aHumanIsListedAndDrawnOnlyWithTheHumanRule) {
    for (uint8_t ruleType : {151, 152}) {
        SCOPED_TRACE(static_cast<int>(ruleType));
        const bool on = ruleType == 151;
        OdEnv env(R"({"boxType": 1})");
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.setRules({{ruleType, 7}}), 0);
        ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
        std::vector<uint8_t> blk;
        ASSERT_TRUE(env.waitSection0(16, &blk));
        FmmView v = readFmm(blk);
        const Section* s1 = v.find(1);
        ASSERT_NE(s1, nullptr);
        EXPECT_EQ(s1->len, on ? 8u + 24u : 8u);
        EXPECT_EQ(u32(s1->data + 4), on ? 1u : 0u);
        if (on) {
            EXPECT_EQ(u32(s1->data + 8 + 4), 1u);     // a human
            EXPECT_EQ(u16(s1->data + 8 + 16), 7u);    // the rule's id
            EXPECT_EQ(u16(s1->data + 8 + 18), 151u);  // and type
            ASSERT_NE(v.find(2), nullptr);
            EXPECT_EQ(v.find(2)->data[32 + 8], 1);  // drawn as a human
        } else {
            EXPECT_EQ(v.find(2), nullptr);
        }
        ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
}

// A face with no object of its own is drawn when either rule that owns faces is on (human or
// non-motor), and not for the vehicle rule alone.
TEST(Od_Track, aLoneFaceIsDrawnWithTheHumanOrTheNonMotorRule) {
    const struct {
        uint8_t ruleType;
        bool drawn;
    } cases[] = {{151, true}, {153, true}, {152, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ruleType));
        OdEnv env(R"({"boxType": 6})");
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.setRules({{c.ruleType, 7}}), 0);
        ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
        std::vector<uint8_t> blk;
        ASSERT_TRUE(env.waitSection0(16, &blk));
        FmmView v = readFmm(blk);
        const Section* s2 = v.find(2);
        if (c.drawn) {
            ASSERT_NE(s2, nullptr);
            ASSERT_EQ(s2->len, 32u + 36u);
            EXPECT_EQ(s2->data[4], 1);
            EXPECT_EQ(s2->data[32 + 8], 6);  // type face
        } else {
            EXPECT_EQ(s2, nullptr);
        }
        ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
}

// The platform gets the face of a human-and-face pair doubled about its centre; with the privacy
// mask on (face first) a human without a face box of its own gets its body box, widened by a
// quarter on each side and limited to 8191.
TEST(Od_Track, pushedBoxesAreTheDoubledFaceOrTheWidenedPrivacyBox) {
    const struct {
        bool privacy;
        const char* rect;
    } cases[] = {{false, R"("rect":[3200,1320,4800,3080])"},
                 {true, R"("rect":[2800,200,5200,8191])"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.privacy);
        OdEnv env(R"({"script": [{"from": 0, "replace": 1, "objects": [
            {"id": 7, "type": 1, "state": 2, "rect": [400, 200, 600, 900]},
            {"id": 7, "type": 6, "state": 2, "rect": [450, 220, 550, 330]}]}]})");
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.setRules({{151, 9, 1, 1, 0}}), 0);
        if (c.privacy) {
            std::vector<uint8_t> icex(8, 0);
            icex[0] = 1, icex[4] = 0x40;
            ASSERT_EQ(env.cmd(IVF_TAG('I', 'C', 'E', 'X'), icex), 0);
        }
        ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
        const std::string path = env.core.root() + "/scenario/out/inter_ai.jsonl";
        EXPECT_TRUE(waitUntil([&] { return readFile(path).find(c.rect) != std::string::npos; }))
            << readFile(path).substr(0, 400);
        ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
}

TEST(Od_Snapshot, aSelectedHumanComesBackWithItsRuleAndACropOfAtLeast64Pixels) {
    // The attribute stage answers gender 1 and age class 2 (flag bits 5 and 6), hair-style class
    // 2 and orientation 3.
    OdEnv env(
        R"({"boxType": 1, "rs": {"flags": 96, "set": [[72, 1], [116, 2]], "hair": 2, "orientation": 3}})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{151, 5, 1, 1, 0}}), 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    std::vector<uint8_t> blk;
    ASSERT_TRUE(env.waitSection0(16 + 304, &blk));
    FmmView v = readFmm(blk);
    const Section* s0 = v.find(0);
    ASSERT_NE(s0, nullptr);
    EXPECT_EQ(u16(s0->data), 1u);
    const uint8_t* r = s0->data + 16;
    EXPECT_EQ(u32(r + 4), 1u);              // human
    EXPECT_EQ(r[60], 5);                    // rule id
    EXPECT_EQ(r[61], 151);                  // rule type
    EXPECT_EQ(u32(r + 16), 0u);             // single snapshot
    EXPECT_EQ(u16(r + 72), 2u | 3u << 10);  // gender code, orientation
    EXPECT_EQ(r[74], 20);                   // age
    EXPECT_EQ(r[79], 1);                    // hair style class 2
    int16_t x1 = i16(r + 8), y1 = i16(r + 10), x2 = i16(r + 12), y2 = i16(r + 14);
    EXPECT_EQ(x2 - x1, 65536 / 320);  // widened to exactly 64 pixels
    EXPECT_GE(x1, 0);
    EXPECT_LE(x2, 1023);
    EXPECT_GE(y1, 0);
    EXPECT_LE(y2, 1023);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

struct GangCase {
    const char* name;
    uint32_t boxType, wanted;
    std::vector<std::pair<int16_t, int16_t>> points;
    bool found;
    const char* log;
};

class Od_Ganged : public ::testing::TestWithParam<GangCase> {};

TEST_P(Od_Ganged, theNearestObjectOfTheTypeIsShotOnce) {
    const GangCase& c = GetParam();
    OdEnv env(std::string(R"({"boxType": )") + std::to_string(c.boxType) + "}");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{151, 1}, {152, 2}, {153, 3}}), 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);  // starts the frames
    ASSERT_EQ(env.word(IVF_TAG('S', 'W', 'S', 'T'), 1), 0);
    std::vector<uint8_t> snps(192, 0);
    snps[3] = static_cast<uint8_t>(c.wanted);
    std::memcpy(snps.data() + 8, "gang-uuid", 9);
    uint32_t n = static_cast<uint32_t>(c.points.size());
    std::memcpy(snps.data() + 32, &n, 4);
    for (uint32_t i = 0; i < n; ++i) {
        std::memcpy(snps.data() + 40 + 4 * i, &c.points[i].first, 2);
        std::memcpy(snps.data() + 42 + 4 * i, &c.points[i].second, 2);
    }
    ASSERT_EQ(env.cmd(IVF_TAG('S', 'N', 'P', 'S'), snps), 0);
    waitUntil([&] { return env.log.count("basePoint:") > 0; });
    EXPECT_GE(env.log.count(c.log), 1) << c.name;
    std::vector<uint8_t> blk;
    if (c.found) {
        ASSERT_TRUE(env.waitSection0(16 + 304, &blk)) << c.name;
        FmmView v = readFmm(blk);
        ASSERT_NE(v.find(0), nullptr);
        const uint8_t* r = v.find(0)->data + 16;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 32)), "gang-uuid");
        EXPECT_EQ(u32(r + 4), c.boxType);
    } else {
        waitUntil([&] { return env.log.count("no obj in region") > 0; });
        EXPECT_GE(env.log.count("no obj in region"), 1) << c.name;
    }
    EXPECT_EQ(env.cmd(IVF_TAG('S', 'N', 'P', 'S'), snps), 0) << c.name;  // the semaphore came back
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Od_Ganged,
    ::testing::Values(
        GangCase{"twoPointsGiveTheCentre", 2, 2, {{0, 0}, {100, 100}}, true, "basePoint:512,512"},
        GangCase{"fourPointsGiveTheirMean",
                 2,
                 2,
                 {{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}},
                 true,
                 "basePoint:511,511"},
        GangCase{"typeOneFindsANonMotor", 17, 1, {}, true, "basePoint:512,512"},
        GangCase{"typeSeventeenFindsNothing", 17, 17, {}, false, "basePoint:512,512"}),
    [](const ::testing::TestParamInfo<GangCase>& i) { return std::string(i.param.name); });

// Of three vehicles in the shot frame, the one whose centre is nearest the base point is taken:
// the centre of the picture without a region, the mean of a region's points (three are a
// region) with only the objects whose centres lie inside it.
TEST(Od_Ganged, theShotTakesTheObjectNearestTheBasePointInsideTheRegion) {
    const struct {
        const char* name;
        std::vector<std::pair<int16_t, int16_t>> points;
        int centreX;  // of the vehicle shot
    } cases[] = {
        {"noRegion", {}, 500},
        {"triangleAroundTheFarOne", {{600, 600}, {900, 600}, {750, 900}}, 750},
        {"squareAroundTheFirst", {{0, 0}, {300, 0}, {300, 300}, {0, 300}}, 150},
        // A slanted left edge passes just right of the middle one (at 516 on its line) and left
        // of the far one; the repeated corner draws the base point near the middle one, so that
        // a middle one wrongly taken in would be shot instead.
        {"slantedEdgeLeavesTheMiddleOneOut",
         {{480, 400},
          {480, 400},
          {480, 400},
          {480, 400},
          {480, 400},
          {480, 400},
          {480, 400},
          {480, 400},
          {480, 400},
          {480, 400},
          {1000, 400},
          {1000, 1000},
          {700, 1000}},
         750},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OdEnv env(R"({"script": [{"from": 0, "replace": 1, "objects": [
            {"id": 1, "type": 2, "rect": [100, 100, 200, 200]},
            {"id": 2, "type": 2, "rect": [700, 700, 800, 800]},
            {"id": 3, "type": 2, "rect": [450, 450, 550, 550]}]}]})");
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.setRules({{151, 1}, {152, 2}, {153, 3}}), 0);
        ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
        ASSERT_EQ(env.word(IVF_TAG('S', 'W', 'S', 'T'), 1), 0);
        std::vector<uint8_t> snps(192, 0);
        snps[3] = 2;
        const uint32_t n = static_cast<uint32_t>(c.points.size());
        std::memcpy(snps.data() + 32, &n, 4);
        for (uint32_t i = 0; i < n; ++i) {
            std::memcpy(snps.data() + 40 + 4 * i, &c.points[i].first, 2);
            std::memcpy(snps.data() + 42 + 4 * i, &c.points[i].second, 2);
        }
        ASSERT_EQ(env.cmd(IVF_TAG('S', 'N', 'P', 'S'), snps), 0);
        std::vector<uint8_t> blk;
        ASSERT_TRUE(env.waitSection0(16 + 304, &blk));
        const FmmView v = readFmm(blk);
        ASSERT_NE(v.find(0), nullptr);
        const uint8_t* r = v.find(0)->data + 16;
        EXPECT_EQ(u32(r + 4), 2u);
        // The box is widened to 64 pixels about its centre (across: far from the edges).
        EXPECT_NEAR((i16(r + 8) + i16(r + 12)) / 2, c.centreX, 3);
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
}

// The snapshot blocks so far (section 0 of one or two records).
std::vector<std::vector<uint8_t>> snapshots(OdEnv& env) {
    std::vector<std::vector<uint8_t>> out;
    for (const Block& b : env.an.blocks()) {
        FmmView v = readFmm(b.bytes);
        const Section* s = v.ok ? v.find(0) : nullptr;
        if (s != nullptr && (s->len == 16 + 304 || s->len == 16 + 2 * 304))
            out.emplace_back(s->data, s->data + s->len);
    }
    return out;
}

struct CountryCase {
    const char* country;
    bool snapshot;
};

class Od_Country : public ::testing::TestWithParam<CountryCase> {};

// "AU" turns the vehicle and plate modes off: a vehicle without a plate is exported after
// optimalTime x fps updates, not after 300 x fps, and no plate hint goes to the RS.
TEST_P(Od_Country, vehicleModeWaitsForAPlateExceptInAustralia) {
    const CountryCase& c = GetParam();
    OdEnv env(R"({"boxType": 2})", 0, kPaced, 3, c.country);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{152, 2, 1, 1}}), 0);
    std::vector<uint8_t> scene(136, 0);
    scene[0] = 0x34, scene[1] = 0x12;
    ASSERT_EQ(env.cmd(IVF_TAG('I', 'S', 'C', 'E'), scene), 0);
    EXPECT_EQ(env.log.count("rs set plateHint 0x34 0x12"), c.snapshot ? 0 : 1);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    std::vector<uint8_t> blk;
    bool got = env.waitSection0(16 + 304, &blk);
    EXPECT_EQ(got, c.snapshot) << c.country;
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Od_Country,
                         ::testing::Values(CountryCase{"AU", true}, CountryCase{"CN", false}),
                         [](const ::testing::TestParamInfo<CountryCase>& i) {
                             return std::string(i.param.country);
                         });

// A vehicle's snapshot carries the way its track went (+86): 1 up, 2 down, 3 left, 4 right.
struct DirCase {
    const char* name;
    int x, y, vx, vy;
    uint8_t dir;
};
class Od_Direction : public ::testing::TestWithParam<DirCase> {};

TEST_P(Od_Direction, aVehicleSnapshotTellsTheWayItWent) {
    const DirCase& k = GetParam();
    const std::string scene =
        R"({"paced": true, "depth": 8, "channels": [{"source": "scene", "width": 320, "height": 180,
        "fps": 25, "noise": 2, "background": 60, "objects": [{"w": 40, "h": 40, "luma": 240, "x": )" +
        std::to_string(k.x) + R"(, "y": )" + std::to_string(k.y) + R"(, "vx": )" +
        std::to_string(k.vx) + R"(, "vy": )" + std::to_string(k.vy) + "}]}]}";
    OdEnv env(R"({"boxType": 2})", 0, scene, 3, "AU");
    const uint8_t* r = env.snapshot({{152, 2, 1, 1}}, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(u32(r + 4), 2u);
    EXPECT_EQ(r[86], k.dir);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Od_Direction,
                         ::testing::Values(DirCase{"up", 140, 130, 0, -2, 1},
                                           DirCase{"down", 140, 10, 0, 2, 2},
                                           DirCase{"left", 260, 70, -3, 0, 3},
                                           DirCase{"right", 20, 70, 3, 0, 4}),
                         [](const auto& i) { return std::string(i.param.name); });

struct LineCase {
    const char* name;
    int vx;
    uint8_t dir;
    int exports;
};

class Od_CrossLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(Od_CrossLine, aVehicleIsExportedOnceWhenItHasMovedAcrossTheLineInItsDirection) {
    const LineCase& c = GetParam();
    std::string scene =
        R"({"paced": true, "depth": 8, "channels": [{"source": "scene", "width": 320, "height": 180,
        "fps": 25, "noise": 2, "background": 60, "objects": [{"x": )" +
        std::string(c.vx == 0 ? "140" : "60") + R"(, "y": 70, "w": 40, "h": 40, "vx": )" +
        std::to_string(c.vx) + R"(, "vy": 0, "luma": 240}]}]})";
    OdEnv env(R"({"boxType": 2})", 0, scene);
    ASSERT_EQ(env.create(), 0);
    Rule veh{152, 2, 4, 1};
    veh.dir = c.dir;
    int16_t line[4] = {512, 0, 512, 1023};
    std::memcpy(veh.line, line, 8);
    ASSERT_EQ(env.setRules({veh}), 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    auto fn = reinterpret_cast<int (*)(uint32_t*, uint32_t*, uint64_t*, int)>(
        env.core.pluginSymbol("libzvivs_sdk_bmd_debug.so", "KVALG_bmdDecisions"));
    ASSERT_NE(fn, nullptr);
    std::vector<uint32_t> seqs(8192), ids(8192);
    std::vector<uint64_t> ds(8192);
    int before = fn(seqs.data(), ids.data(), ds.data(), 8192);
    // 40 frames decided (the moving box passes the line at about frame 14), however long they take.
    EXPECT_TRUE(waitUntil([&] {
        int n = fn(seqs.data(), ids.data(), ds.data(), 8192);
        return n > before && seqs[n - 1] >= seqs[before] + 40;
    }));
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    int n = fn(seqs.data(), ids.data(), ds.data(), 8192), exports = 0;
    for (int i = before; i < n && i < 8192; ++i) exports += (ds[i] & 4) != 0;
    EXPECT_EQ(exports, c.exports) << c.name;
    EXPECT_GE(env.log.count("CrossSnapLine moveThreshold:5"), 1);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Od_CrossLine,
                         ::testing::Values(LineCase{"bothWays", 6, 2, 1},
                                           LineCase{"notMoved", 0, 2, 0},
                                           LineCase{"againstTheDirection", 6, 0, 0},
                                           LineCase{"inTheDirection", 6, 1, 1}),
                         [](const ::testing::TestParamInfo<LineCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(Od_Pairing, aHumanAndItsFaceArePairedIntoOneSnapshot) {
    OdEnv env(R"({"script": [{"from": 0, "replace": 1, "objects": [
        {"id": 7, "type": 1, "rect": [400, 200, 600, 900]}, {"id": 7, "type": 6, "rect": [450, 220, 550, 330]}]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{151, 9, 1, 1, 0}}), 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    std::vector<uint8_t> blk;
    ASSERT_TRUE(env.waitSection0(16 + 2 * 304, &blk));
    FmmView v = readFmm(blk);
    const Section* s0 = v.find(0);
    ASSERT_NE(s0, nullptr);
    EXPECT_EQ(u16(s0->data), 2u);
    const uint8_t* human = s0->data + 16;
    const uint8_t* face = human + 304;
    EXPECT_EQ(u32(human + 4), 1u);
    EXPECT_EQ(u32(face + 4), 6u);
    EXPECT_EQ(u32(human), 7u);
    EXPECT_EQ(u32(face), 100007u);
    EXPECT_EQ(u32(human + 16), 100007u);  // each other's id
    EXPECT_EQ(u32(face + 16), 7u);
    EXPECT_EQ(face[60], 9);  // the face takes the human's rule
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// The crops of a human and its face on 320 x 180 frames: the human made three heights to one
// width in pixels (then 64 pixels wide at least), the face by the strategy's cut-out mode; a
// crop reaching past the picture ends at 1023, even by one unit.
struct OdCropCase {
    uint8_t cutMode;
    float iw, fh, bh;
    int16_t face[4];
    int16_t faceIn[4] = {450, 220, 550, 330};  // the detected face
};

class Od_Crop : public ::testing::TestWithParam<OdCropCase> {};

TEST_P(Od_Crop, theHumanAndItsFaceAreCroppedByTheirRules) {
    const OdCropCase& c = GetParam();
    const std::string detected = std::to_string(c.faceIn[0]) + ", " + std::to_string(c.faceIn[1]) +
                                 ", " + std::to_string(c.faceIn[2]) + ", " +
                                 std::to_string(c.faceIn[3]);
    OdEnv env(R"({"script": [{"from": 0, "replace": 1, "objects": [
        {"id": 7, "type": 1, "rect": [400, 200, 600, 900]}, {"id": 7, "type": 6, "rect": [)" +
              detected + "]}]}]}");
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> sg(168, 0);
    sg[2] = c.cutMode;
    std::memcpy(&sg[12], &c.iw, 4), std::memcpy(&sg[16], &c.fh, 4), std::memcpy(&sg[20], &c.bh, 4);
    EXPECT_EQ(env.cmd(IVF_TAG('S', 'P', 'S', 'G'), sg), -1);  // stored, and answered -1
    ASSERT_EQ(env.setRules({{151, 9, 1, 1, 0}}), 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    std::vector<uint8_t> blk;
    ASSERT_TRUE(env.waitSection0(16 + 2 * 304, &blk));
    const FmmView v = readFmm(blk);
    const Section* s0 = v.find(0);
    ASSERT_NE(s0, nullptr);
    const uint8_t* human = s0->data + 16;
    const uint8_t* face = human + 304;
    ASSERT_EQ(u32(face + 4), 6u);
    const int16_t body[4] = {398, 16, 602, 1023};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(i16(human + 8 + 2 * k), body[k]) << k;
        EXPECT_EQ(i16(face + 8 + 2 * k), c.face[k]) << k;
    }
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Od_Crop,
    ::testing::Values(OdCropCase{0, 0, 0, 0, {398, 93, 602, 457}},
                      OdCropCase{1, 0, 0, 0, {367, 165, 633, 605}},
                      OdCropCase{2, 0, 0, 0, {360, 165, 640, 1023}},
                      OdCropCase{3, 0, 0, 0, {398, 93, 602, 457}},
                      OdCropCase{4, 2.0f, 1.5f, 2.0f, {398, 165, 602, 550}},
                      // 933 + 182 / 2 is 1024
                      OdCropCase{3, 0, 0, 0, {398, 660, 602, 1023}, {450, 751, 550, 933}}));

TEST(Od_Pairing, aVehicleTakesItsPlatesTextAndCarBox) {
    OdEnv env(R"({"script": [{"from": 0, "replace": 1, "objects": [
        {"id": 8, "type": 2, "relate": 1, "rect": [300, 300, 700, 700],
         "plate": {"text": "AB123", "rect": [450, 600, 550, 650], "carRect": [310, 310, 690, 690], "color": 2}},
        {"id": 8, "type": 5, "rect": [450, 600, 550, 650]}]}],
        "rs": {"plate": {"text": "AB123", "rect": [450, 600, 550, 650], "carRect": [310, 310, 690, 690], "color": 2,
                         "conf": 88},
               "series": 7, "year": 2019, "reference": [400, 600],
               "window": {"rect": [320, 330, 480, 400], "rect2": [500, 330, 680, 400], "belt": 1,
                          "belt2": 0, "driverPhone": 0, "passengerPhone": 1, "smoking": 1},
               "decos": [[3, 90, 10, 11, 20, 21], [6, 50, 0, 0, 1, 1], [99, 40, 1, 2, 3, 4], [6, 50, 700, 10, 800, 20]]}})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{152, 4, 1, 1, 0}}), 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    std::vector<uint8_t> blk;
    ASSERT_TRUE(env.waitSection0(16 + 304, &blk));
    FmmView v = readFmm(blk);
    const Section* s0 = v.find(0);
    ASSERT_NE(s0, nullptr);
    const uint8_t* veh = s0->data + 16;
    EXPECT_EQ(u32(veh + 4), 2u);
    EXPECT_EQ(u32(veh), 8u);
    EXPECT_EQ(u32(veh + 192), 200008u);  // the plate's id
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(veh + 216)), "AB123");
    EXPECT_EQ(i16(veh + 8), 310);  // the plate's car box
    EXPECT_EQ(i16(veh + 14), 690);
    EXPECT_EQ(veh[61], 152);
    EXPECT_EQ(veh[87], 2);  // widgets: the side marker (kind 6) adds none
    EXPECT_EQ(veh[88], 4);  // kind 3
    EXPECT_EQ(veh[89], 6);  // an unknown kind
    EXPECT_EQ(veh[96], 90);
    EXPECT_EQ(i16(veh + 104), 10);
    EXPECT_EQ(veh[84], 3);  // bits 0 and 1 always set
    EXPECT_EQ(veh[85], 3);  // side markers left (bit 1) and right (bit 0) of the reference centre
    EXPECT_EQ(u16(veh + 76), 7u);
    EXPECT_EQ(u16(veh + 78), 2019u);
    EXPECT_EQ(veh[168], 2);  // two window boxes
    EXPECT_EQ(i16(veh + 176), 320);
    EXPECT_EQ(i16(veh + 184), 500);
    EXPECT_EQ(veh[169], 3);  // both seat belts judged
    EXPECT_EQ(veh[170], 1);  // the front one worn, the second not
    EXPECT_EQ(veh[171], 3);  // both phones judged
    EXPECT_EQ(veh[172], 2);  // the passenger's found
    EXPECT_EQ(veh[173], 1);
    EXPECT_EQ(veh[174], 1);
    EXPECT_EQ(veh[208], 0);  // the one-row text
    EXPECT_EQ(veh[209], 16);
    EXPECT_EQ(veh[297], 88);  // the plate's confidence
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// Every widget kind of the plug-in has its code in the vehicle record; an unknown kind is 6. A
// side marker centred on the reference box's centre is not right of it: bit 1 alone.
TEST(Od_Pairing, widgetKindsFollowTheirTable) {
    OdEnv env(R"({"script": [{"from": 0, "replace": 1, "objects": [
        {"id": 8, "type": 2, "relate": 1, "rect": [300, 300, 700, 700],
         "plate": {"text": "AB123", "rect": [450, 600, 550, 650], "carRect": [310, 310, 690, 690]}},
        {"id": 8, "type": 5, "rect": [450, 600, 550, 650]}]}],
        "rs": {"plate": {"text": "AB123", "rect": [450, 600, 550, 650], "carRect": [310, 310, 690, 690]},
               "reference": [400, 600],
               "decos": [[1, 10, 0, 0, 1, 1], [3, 11, 0, 0, 1, 1], [4, 12, 0, 0, 1, 1], [5, 13, 0, 0, 1, 1],
                         [7, 14, 0, 0, 1, 1], [11, 15, 0, 0, 1, 1], [99, 16, 0, 0, 1, 1],
                         [6, 50, 450, 0, 550, 1]]}})");
    const uint8_t* veh = env.snapshot({{152, 4, 1, 1, 0}}, 1);
    ASSERT_NE(veh, nullptr);
    ASSERT_EQ(u32(veh + 4), 2u);
    ASSERT_EQ(veh[87], 7);
    const uint8_t codes[7] = {0, 4, 2, 3, 5, 1, 6};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(veh[88 + k], codes[k]) << k;
        EXPECT_EQ(veh[96 + k], 10 + k) << k;
    }
    EXPECT_EQ(veh[85], 2);
}

TEST(Od_Pairing, aSmallVehicleTakesItsPlatesWidenedCarBoxAndPlateBox) {
    // At 320 x 180 pixels 64 pixels are 204 units across and 364 units down.
    OdEnv env(R"({"script": [{"from": 0, "replace": 1, "objects": [
        {"id": 8, "type": 2, "relate": 1, "rect": [500, 500, 540, 540],
         "plate": {"text": "AB123", "rect": [510, 520, 530, 530], "carRect": [500, 500, 540, 540]}},
        {"id": 8, "type": 5, "rect": [510, 520, 530, 530]}]}],
        "rs": {"plate": {"text": "AB123", "rect": [510, 520, 530, 530], "carRect": [500, 500, 540, 540]}}})");
    const uint8_t* veh = env.snapshot({{152, 4, 1, 1, 0}}, 1);
    ASSERT_NE(veh, nullptr);
    ASSERT_EQ(u32(veh + 4), 2u);
    ASSERT_EQ(u32(veh + 192), 200008u);  // paired with its plate
    struct {
        const char* what;
        uint32_t at;
        int16_t box[4];
    } boxes[] = {
        {"the vehicle's box, from the plate's car box", 8, {418, 338, 622, 702}},
        {"the plate's box", 200, {418, 343, 622, 707}},
    };
    for (const auto& b : boxes)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(i16(veh + b.at + 2 * k), b.box[k]) << b.what << ", coordinate " << k;
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

struct AngleCase {
    const char* name;
    const char* angles;  // the face's members
    int8_t pitch, yaw, roll;
};

class Od_FaceAngles : public ::testing::TestWithParam<AngleCase> {};

TEST_P(Od_FaceAngles, aFaceSnapshotCarriesItsThreeAngles) {
    const AngleCase& tc = GetParam();
    OdEnv env(std::string(R"({"script": [{"from": 0, "replace": 1, "objects": [
        {"id": 3, "type": 6, "rect": [450, 220, 550, 330], )") +
              tc.angles + "}]}]}");
    const uint8_t* face = env.snapshot({{151, 9, 1, 1, 0}}, 1);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(u32(face + 4), 6u);
    EXPECT_EQ(static_cast<int8_t>(face[83]), tc.pitch);
    EXPECT_EQ(static_cast<int8_t>(face[84]), tc.yaw);
    EXPECT_EQ(static_cast<int8_t>(face[85]), tc.roll);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Od_FaceAngles,
    ::testing::Values(AngleCase{"fromTheAttributeRecord", R"("angles": [5, -20, 7])", 5, -20, 7},
                      AngleCase{"thePoseRelationWins",
                                R"("angles": [5, -20, 7], "pose": [-3, 12, 1])", -3, 12, 1}),
    [](const ::testing::TestParamInfo<AngleCase>& i) { return std::string(i.param.name); });

// The plug-in's orientation of a non-motor vehicle and the record's: 1 front, 3 behind, 2 a side.
struct SideCase {
    int given, kept;
};
class Od_NonMotorSide : public ::testing::TestWithParam<SideCase> {};

TEST_P(Od_NonMotorSide, aNonMotorWithoutAFaceGetsItsHeadAndShouldersAsTheFace) {
    OdEnv env(
        R"({"boxType": 17, "rs": {"headShoulder": [460, 300, 540, 420], "riderFlags": 32, "riders": 1,
                   "riderHair": 1, "orientation": )" +
        std::to_string(GetParam().given) + R"(,
                   "plate": {"text": "X", "text2": "\u4eacA1234567890123456789", "rect": [470, 700, 530, 730]}}})");
    ASSERT_EQ(env.create(), 0);
    Rule nm{153, 6, 1, 1, 0};
    nm.flags = 0x8;  // head-shoulder snap enable
    ASSERT_EQ(env.setRules({nm}), 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    std::vector<uint8_t> blk;
    ASSERT_TRUE(env.waitSection0(16 + 2 * 304, &blk));
    FmmView v = readFmm(blk);
    const Section* s0 = v.find(0);
    ASSERT_NE(s0, nullptr);
    const uint8_t* nonMotor = s0->data + 16;
    const uint8_t* face = nonMotor + 304;
    EXPECT_EQ(u32(nonMotor + 4), 17u);
    EXPECT_EQ(nonMotor[78], 1);         // one rider
    EXPECT_EQ(u16(nonMotor + 80), 1u);  // the rider's gender code (valid, value 0)
    EXPECT_EQ(nonMotor[79], GetParam().kept);
    EXPECT_EQ(nonMotor[87], 2);  // the rider's hair style class 1
    EXPECT_EQ(u32(nonMotor + 128), u32(nonMotor) + 200000);
    // The plate box (60 x 30 units) widened to 64 pixels each way around its centre.
    EXPECT_EQ(i16(nonMotor + 136), 398);
    EXPECT_EQ(i16(nonMotor + 138), 533);
    EXPECT_EQ(i16(nonMotor + 140), 602);
    EXPECT_EQ(i16(nonMotor + 142), 897);
    EXPECT_EQ(u16(nonMotor + 144), 0x4001u);
    EXPECT_EQ(u16(nonMotor + 152), 0x4eacu);  // the plate text in UTF-16, at most 16 units
    EXPECT_EQ(u16(nonMotor + 154), 0x41u);
    EXPECT_EQ(u16(nonMotor + 152 + 2 * 15), 0x34u);  // "4"
    EXPECT_EQ(u16(nonMotor + 152 + 2 * 16), 0u);
    EXPECT_EQ(nonMotor[224], 3);  // head and shoulders present
    EXPECT_EQ(u32(face + 4), 6u);
    EXPECT_EQ(u32(face), u32(nonMotor) + 100000);
    EXPECT_EQ(i16(face + 8), 460);
    EXPECT_EQ(face[61], 153);
    EXPECT_GE(env.log.count("snap non motor head shoulder faceId:"), 1);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// Seen from behind (3) the non-motor vehicle would get no face; the other sides and a value the
// plug-in does not name (0) do.
INSTANTIATE_TEST_SUITE_P(Sides, Od_NonMotorSide,
                         ::testing::Values(SideCase{1, 1}, SideCase{3, 2}, SideCase{4, 2},
                                           SideCase{5, 0}),
                         [](const auto& i) {
                             return "orientation" + std::to_string(i.param.given);
                         });

// The console switch "debug nmhsenable" does what the rule's flag 0x8 does: a non-motor vehicle
// without a face gets its head and shoulders as the face; switched off it goes out alone.
TEST(Od_Pairing, theConsoleSwitchGivesANonMotorItsHeadAndShoulders) {
    for (const char* state : {"on", "off"}) {
        SCOPED_TRACE(state);
        const bool on = std::strcmp(state, "on") == 0;
        OdEnv env(
            R"({"boxType": 17, "rs": {"headShoulder": [460, 300, 540, 420], "orientation": 1}})");
        ASSERT_EQ(env.create(), 0);
        ASSERT_EQ(env.setRules({{153, 6, 1, 1, 0}}), 0);  // flag 0x8 clear
        console(std::string("bmd_0 debug nmhsenable ") + state);
        ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
        std::vector<uint8_t> blk;
        ASSERT_TRUE(env.waitSection0(16 + (on ? 2 : 1) * 304, &blk));
        const FmmView v = readFmm(blk);
        const Section* s0 = v.find(0);
        ASSERT_NE(s0, nullptr);
        const uint8_t* nonMotor = s0->data + 16;
        EXPECT_EQ(u32(nonMotor + 4), 17u);
        if (on) {
            const uint8_t* face = nonMotor + 304;
            EXPECT_EQ(u32(face + 4), 6u);
            EXPECT_EQ(u32(face), u32(nonMotor) + 100000);
            EXPECT_EQ(i16(face + 8), 460);
        }
        ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
        for (const auto& snap : snapshots(env)) EXPECT_EQ(u16(snap.data()), on ? 2u : 1u);
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
}

TEST(Od_Pairing, aSnapshotWhosePartnerNeverComesIsDroppedAfter4000msWithItsFrame) {
    OdEnv env(R"({"boxType": 1, "script": [{"from": 0, "objects": [], "selCount": 2}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{151, 9, 1, 1, 0}}), 0);
    console("bmd_0 print snap on");
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    ASSERT_TRUE(waitUntil([&] { return env.log.count("SnapObj_insertToRelList") > 0; }));
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    ZVOP_SCENE_STATS st{};
    ZVOP_SCENE_stats(0, &st);
    EXPECT_GT(st.delivered, st.released);  // the waiting snapshot holds its frame
    waitUntil([&] {
        ZVOP_SCENE_stats(0, &st);
        return st.delivered == st.released;
    });
    EXPECT_EQ(st.delivered, st.released);
    EXPECT_TRUE(snapshots(env).empty());
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// The filters of the snapshot itself: a vehicle without a plate under the rule's no-plate filter,
// a non-motor vehicle seen from behind, a human without a face, each under its console switch,
// are dropped once their attributes came back.
TEST(Od_Pairing, theSnapshotFiltersDropTheirObjects) {
    const struct {
        const char* name;
        const char* plugin;
        Rule rule;
        uint32_t ruleByte;  // set to 1 in the rule (0: none)
        const char* debug;  // console switch (null: none)
        const char* dropped;
    } cases[] = {
        {"vehicleWithoutPlate",
         R"({"boxType": 2})",
         {152, 4, 1, 1, 0},
         163,
         nullptr,
         "filter vehicle without plate"},
        {"nonMotorFromBehind",
         R"({"boxType": 17, "rs": {"orientation": 2}})",
         {153, 6, 1, 1, 0},
         0,
         "nmbfilter",
         "filter nonmotor orientation is back"},
        {"humanWithoutFace",
         R"({"boxType": 1})",
         {151, 5, 1, 1, 0},
         0,
         "hrffilter",
         "filter human no rel face"},
        {"vehicleWithAPlateWithoutText",
         R"({"boxType": 2, "rs": {"plate": {"text": "", "rect": [450, 600, 550, 650]}}})",
         {152, 4, 1, 1, 0},
         164,
         nullptr,
         "filter vehicle invalid plate"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        OdEnv env(k.plugin, 0, kPaced, 3, "AU");  // no vehicle mode: a vehicle does not wait
        ASSERT_EQ(env.create(), 0);
        std::vector<uint8_t> body = rules({k.rule});
        if (k.ruleByte != 0) body[8 + k.ruleByte] = 1;
        ASSERT_EQ(env.cmd(IVF_TAG('I', 'S', 'E', 'T'), body), 0);
        if (k.debug != nullptr) console(std::string("bmd_0 debug ") + k.debug + " on");
        ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
        ASSERT_TRUE(waitUntil([&] { return env.log.count(k.dropped) > 0; }));
        ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
        EXPECT_TRUE(snapshots(env).empty());
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
}

// The scene's face filter at the snapshot ("ISCE" byte 80 on, 81 the greatest yaw, 88 the least
// clarity): a face less clear or turned further leaves its human to be reported alone; a lone
// face that fails leaves nothing.
TEST(Od_Pairing, theSceneFaceFilterDropsBlurredOrTurnedFaces) {
    const struct {
        const char* name;
        uint8_t on;
        int8_t maxYaw;
        float least;
        float clarity;  // what the attribute stage answers
        int yaw;        // the face's own yaw
        uint32_t reported;
    } cases[] = {
        {"aBlurredFace", 1, 0, 0.5f, 0.3f, 0, 1},
        {"aTurnedFace", 1, 30, 0.0f, 0.9f, -40, 1},
        {"aClearFaceTurnedAsFarAsAllowed", 1, 30, 0.5f, 0.5f, -30, 2},
        {"theFilterOff", 0, 30, 0.5f, 0.3f, -40, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The selection output of a face reads the first entry of its id, the human's.
        const std::string plugin =
            R"({"script": [{"from": 0, "replace": 1, "objects": [
            {"id": 7, "type": 1, "rect": [400, 200, 600, 900], "angles": [2, )" +
            std::to_string(k.yaw) + R"(, 3]},
            {"id": 7, "type": 6, "rect": [450, 220, 550, 330]}]}], "rs": {"quality": )" +
            std::to_string(k.clarity) + "}}";
        OdEnv env(plugin);
        ASSERT_EQ(env.create(), 0);
        std::vector<uint8_t> isce(136, 0);
        isce[80] = k.on, isce[81] = static_cast<uint8_t>(k.maxYaw);
        std::memcpy(&isce[88], &k.least, 4);
        ASSERT_EQ(env.cmd(IVF_TAG('I', 'S', 'C', 'E'), isce), 0);
        const uint8_t* human = env.snapshot({{151, 9, 1, 1, 0}}, k.reported);
        ASSERT_NE(human, nullptr);
        EXPECT_EQ(u32(human), 7u);
        EXPECT_EQ(u32(human + 4), 1u);
        EXPECT_EQ(u32(human + 16), k.reported == 2 ? 100007u : 0u);  // the related id
        EXPECT_EQ(human[20], k.reported - 1);                        // the relation count
        if (k.reported == 2) {
            EXPECT_EQ(u32(human + 304 + 4), 6u);
        }
        ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
        for (const auto& s : snapshots(env)) EXPECT_EQ(u16(s.data()), k.reported);
        EXPECT_EQ(env.an.destroy(0, kScene), 0);
    }
}

TEST(Od_Pairing, aLoneFaceTheFaceFilterDropsLeavesNothing) {
    OdEnv env(R"({"script": [{"from": 0, "replace": 1, "objects": [
        {"id": 3, "type": 6, "rect": [450, 220, 550, 330]}]}], "rs": {"quality": 0.2}})");
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> isce(136, 0);
    const float least = 0.5f;
    isce[80] = 1;
    std::memcpy(&isce[88], &least, 4);
    ASSERT_EQ(env.cmd(IVF_TAG('I', 'S', 'C', 'E'), isce), 0);
    ASSERT_EQ(env.setRules({{151, 9, 1, 1, 0}}), 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    ASSERT_TRUE(waitUntil([&] { return env.log.count("no obj need snap") > 0; }));
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_TRUE(snapshots(env).empty());
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// A face its relation gives to the non-motor rule, paired with a human, is reported under the
// human's rule.
TEST(Od_Pairing, theSecondOfAPairTakesTheFirstsRule) {
    OdEnv env(R"({"script": [{"from": 0, "replace": 1, "objects": [
        {"id": 7, "type": 1, "relative": 2, "rect": [400, 200, 600, 900]},
        {"id": 7, "type": 6, "relative": 2, "rect": [450, 220, 550, 330]}]}]})");
    const uint8_t* human = env.snapshot({{151, 9, 1, 1, 0}, {153, 6, 1, 1, 0}}, 2);
    ASSERT_NE(human, nullptr);
    const uint8_t* face = human + 304;
    ASSERT_EQ(u32(human + 4), 1u);
    ASSERT_EQ(u32(face + 4), 6u);
    EXPECT_EQ(human[60], 9);
    EXPECT_EQ(face[60], 9);
    EXPECT_EQ(face[61], 151);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// ---- linked mode
// ----------------------------------------------------------------------------------
std::atomic<int> g_partnerReleases{0}, g_partnerHooks{0};
int partnerRelease(SI_SERVICE*, uint32_t) {
    g_partnerReleases++;
    return 0;
}
int partnerHook(SI_SERVICE*, uint32_t) {
    g_partnerHooks++;
    return 0;
}

struct Partner {
    explicit Partner(uint16_t scene) {
        UTILS_CASCADE_PARAM cp{};
        cp.name = UTILS_NODE_NAME{0, scene};
        UTILS_CascadeCreate(&cp, &node);
        this->scene = scene;
    }
    ~Partner() { UTILS_CascadeDelete(node); }
    int send(uint32_t command, const void* payload, size_t len) {
        std::vector<uint8_t> m(32 + len, 0);
        uint16_t s = scene, t = kScene;
        std::memcpy(m.data() + 2, &s, 2), std::memcpy(m.data() + 8, &t, 2);
        uint32_t type = 11;
        std::memcpy(m.data() + 12, &type, 4), std::memcpy(m.data() + 24, &command, 4);
        uint32_t l = static_cast<uint32_t>(len);
        std::memcpy(m.data() + 28, &l, 4);
        if (len > 0 && payload != nullptr) std::memcpy(m.data() + 32, payload, len);
        UTILS_NODE_NAME target{0, static_cast<uint16_t>(kScene)};
        return UTILS_CascadeTransmit(node, &target, m.data());
    }
    int bind() {
        SubIliParam p{};
        p.bufDepth = 8;
        p.OpReleaseData = partnerRelease;
        p.OpNonRtResultHook = partnerHook;
        return send(0, &p, sizeof p);
    }
    UTILS_CASCADE_NODE* node = nullptr;
    uint16_t scene;
};

TEST(Od_Linked, bindsOnceTakesThePartnersFramesAndGivesEveryOneBackAtUnbind) {
    g_partnerReleases = 0, g_partnerHooks = 0;
    OdEnv env(R"({"boxType": 1, "hold": {"max": 6, "seed": 3}})", 24);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{151, 1}}), 0);
    Partner ivs(1), other(5);
    EXPECT_EQ(ivs.send(2, nullptr, 48), -1);  // frames before the binding are refused
    ASSERT_EQ(ivs.bind(), 0);
    EXPECT_EQ(ivs.bind(), 0);  // the same sender again
    EXPECT_EQ(other.bind(), -1);
    EXPECT_GE(env.log.count("bind fail, bmd bind with scene:1 chn:0"), 1);
    // Frames of a bright square, with one detected object each.
    const int W = 320, H = 180, frames = 12;
    std::vector<std::vector<uint8_t>> pics(frames, std::vector<uint8_t>(W * H * 3 / 2, 60));
    std::vector<uint8_t> objects(216, 0), motion(1, 1);
    const uint8_t* motionPtr = motion.data();
    uint32_t objId = 4, objType = 1;
    std::memcpy(objects.data() + 4, &objId, 4), std::memcpy(objects.data() + 16, &objType, 4);
    for (int f = 0; f < frames; ++f) {
        for (int y = 70; y < 110; ++y) std::memset(pics[f].data() + y * W + 140, 240, 40);
        WKFL_FRAME_REC d{};
        d.frmSeq = 1000 + static_cast<uint32_t>(f), d.width = W, d.height = H, d.stride = W,
        d.format = 4;
        d.virAddr = reinterpret_cast<uintptr_t>(pics[f].data());
        uint8_t payload[48] = {};
        uint32_t n1 = 0, n2 = 1;
        const void* first = objects.data();
        const void* second = objects.data();
        const void* mp = &motionPtr;
        const void* dp = &d;
        std::memcpy(payload, &n1, 4), std::memcpy(payload + 4, &n2, 4);
        std::memcpy(payload + 8, &first, 8), std::memcpy(payload + 16, &second, 8);
        std::memcpy(payload + 24, &mp, 8), std::memcpy(payload + 32, &dp, 8);
        // A frame the workflow has no block for yet (on a slow run the earlier ones are still in
        // the plug-in) reached nothing of the partner's: it is sent again once a block is free.
        auto noBlock = env.log.count("Bmd_getFrameInfo fail");
        int rc = ivs.send(2, payload, sizeof payload);
        for (int i = 0; rc != 0 && i < 2000 && env.log.count("Bmd_getFrameInfo fail") > noBlock;
             ++i) {
            OSA_msleep(5);
            noBlock = env.log.count("Bmd_getFrameInfo fail");
            rc = ivs.send(2, payload, sizeof payload);
        }
        EXPECT_EQ(rc, 0) << f;
        EXPECT_EQ(other.send(2, payload, sizeof payload), -1);
        OSA_msleep(5);
    }
    EXPECT_EQ(g_partnerHooks.load(), frames);
    EXPECT_EQ(ivs.send(1, nullptr, 0), 0);  // unbind, with frames still in the services
    EXPECT_GE(env.log.count("trovix unbind"), 1);
    EXPECT_EQ(g_partnerReleases.load(), frames);  // every partner frame came back first
    EXPECT_EQ(other.send(1, nullptr, 0), 0);      // nothing bound: answered 0
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

// A plug-in that never hands images back (its result release fails): after ten 100 ms waits for
// the DS the unbind gives every partner frame back itself, and the blocks that come back later
// owe nothing more.
TEST(Od_Linked, framesThePlugInKeepsAreGivenBackOnceAtTheUnbind) {
    g_partnerReleases = 0, g_partnerHooks = 0;
    OdEnv env(R"({"boxType": 1, "fail": {"ReleaseResults": -3}})", 24);
    ASSERT_EQ(env.create(), 0);
    Partner ivs(1);
    ASSERT_EQ(ivs.bind(), 0);
    const int W = 320, H = 180, frames = 3;
    std::vector<std::vector<uint8_t>> pics(frames, std::vector<uint8_t>(W * H * 3 / 2, 60));
    std::vector<uint8_t> objects(216, 0);
    for (int f = 0; f < frames; ++f) {
        WKFL_FRAME_REC d{};
        d.frmSeq = 2000 + static_cast<uint32_t>(f), d.width = W, d.height = H, d.stride = W,
        d.format = 4;
        d.virAddr = reinterpret_cast<uintptr_t>(pics[f].data());
        uint8_t payload[48] = {};
        uint32_t n1 = 0, n2 = 0;
        const void* list = objects.data();
        const void* dp = &d;
        std::memcpy(payload, &n1, 4), std::memcpy(payload + 4, &n2, 4);
        std::memcpy(payload + 8, &list, 8), std::memcpy(payload + 16, &list, 8);
        std::memcpy(payload + 32, &dp, 8);
        EXPECT_EQ(ivs.send(2, payload, sizeof payload), 0) << f;
    }
    const int flushes = algCommands(env, 0x200F, 0);
    EXPECT_EQ(ivs.send(1, nullptr, 0), 0);
    EXPECT_EQ(algCommands(env, 0x200F, 0), flushes + 2);  // the DS, then the RS
    EXPECT_EQ(env.log.count("wait ds flush"), 10);
    EXPECT_EQ(env.log.count("wait rs flush"), 0);  // nothing went to the RS
    EXPECT_GE(env.log.count("3 partner frames still held at unbind, given back"), 1);
    EXPECT_EQ(g_partnerReleases.load(), frames);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);  // the plug-in's images come back now
    EXPECT_EQ(g_partnerReleases.load(), frames);
}

// A snapshot of a partner frame carries the attribute stage's feature in section 3, under the
// record's id; a feature longer than 8192 bytes is left out and the snapshot goes out without it.
struct FeatureCase {
    const char* name;
    int reportLen;
    bool kept;
};
class Od_LinkedFeature : public ::testing::TestWithParam<FeatureCase> {};

// A one-record snapshot block of a partner frame (sequence 3000 and up).
bool partnerSnapshot(OdEnv& env, std::vector<uint8_t>* out) {
    for (const Block& b : env.an.blocks()) {
        const FmmView v = readFmm(b.bytes);
        const Section* s0 = v.ok ? v.find(0) : nullptr;
        if (s0 == nullptr || s0->len != 16 + 304 || v.areaType != 18) continue;
        if (u32(s0->data + 16 + 56) < 3000) continue;
        *out = b.bytes;
        return true;
    }
    return false;
}

TEST_P(Od_LinkedFeature, aPartnerFramesSnapshotCarriesItsFeature) {
    const FeatureCase& k = GetParam();
    OdEnv env(
        R"({"script": [{"from": 3000, "replace": 1, "objects": [
            {"id": 7, "type": 1, "rect": [400, 200, 600, 900]}]}],
        "rs": {"feature": {"len": 64, "fill": 3, "step": 2, "reportLen": )" +
            std::to_string(k.reportLen) + "}}}",
        24);
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.setRules({{151, 6, 1, 1, 0}}), 0);
    ASSERT_EQ(env.word(IVF_TAG('I', 'V', 'E', 'N'), 1), 0);
    // The channel's own frames stay away from the DS ("DSPP" 0; the attribute stage stays on):
    // the DS tracks the partner's object across every frame it gets, and the one snapshot of the
    // object would otherwise be taken on whichever frame comes first once its time is up, on a
    // loaded machine now and then one of the channel's own, where the partner's object is not.
    ASSERT_EQ(env.word(IVF_TAG('D', 'S', 'P', 'P'), 0), 0);
    Partner ivs(1);
    ASSERT_EQ(ivs.bind(), 0);
    const int W = 320, H = 180, frames = 40;
    std::vector<std::vector<uint8_t>> pics(frames, std::vector<uint8_t>(W * H * 3 / 2, 60));
    std::vector<WKFL_FRAME_REC> descs(frames);
    std::vector<uint8_t> objects(216, 0);
    uint32_t objId = 4, objType = 1;
    std::memcpy(objects.data() + 4, &objId, 4), std::memcpy(objects.data() + 16, &objType, 4);
    std::vector<uint8_t> blk;
    bool snapped = false;
    for (int f = 0; f < frames && !snapped; ++f) {
        for (int y = 70; y < 110; ++y) std::memset(pics[f].data() + y * W + 140, 240, 40);
        WKFL_FRAME_REC& d = descs[f];
        d.frmSeq = 3000 + static_cast<uint32_t>(f), d.width = W, d.height = H, d.stride = W,
        d.format = 4;
        d.virAddr = reinterpret_cast<uintptr_t>(pics[f].data());
        uint8_t payload[48] = {};
        uint32_t n1 = 0, n2 = 1;
        const void* list = objects.data();
        const void* dp = &d;
        std::memcpy(payload, &n1, 4), std::memcpy(payload + 4, &n2, 4);
        std::memcpy(payload + 8, &list, 8), std::memcpy(payload + 16, &list, 8);
        std::memcpy(payload + 32, &dp, 8);
        int rc = ivs.send(2, payload, sizeof payload);
        for (int i = 0; rc != 0 && i < 2000; ++i) {  // no free block yet: the same frame again
            OSA_msleep(5);
            rc = ivs.send(2, payload, sizeof payload);
        }
        ASSERT_EQ(rc, 0) << f;
        OSA_msleep(5);
        snapped = partnerSnapshot(env, &blk);
    }
    for (int i = 0; !snapped && i < 3000; ++i) {
        OSA_msleep(10);
        snapped = partnerSnapshot(env, &blk);
    }
    ASSERT_TRUE(snapped);
    const FmmView v = readFmm(blk);
    const uint8_t* r = v.find(0)->data + 16;
    EXPECT_EQ(u32(r), 7u);
    EXPECT_EQ(u32(r + 4), 1u);
    EXPECT_EQ(r[60], 6);
    const Section* s3 = v.find(3);
    if (!k.kept) {
        EXPECT_EQ(s3, nullptr);
        EXPECT_GE(env.log.count("feature len 9000 > 8192"), 1);
    } else {
        ASSERT_NE(s3, nullptr);
        ASSERT_EQ(s3->len, 8u + 8232u);
        const uint8_t zero[7] = {};
        EXPECT_EQ(s3->data[0], 1);
        EXPECT_EQ(std::memcmp(s3->data + 1, zero, 7), 0);
        const uint8_t* fr = s3->data + 8;
        EXPECT_EQ(u32(fr), 7u);  // the record's id, not the attribute stage's
        EXPECT_EQ(u16(fr + 4), 1u);
        EXPECT_EQ(u16(fr + 6), 64u);
        std::vector<uint8_t> want(8192, 0);
        for (int i = 0; i < 64; ++i) want[i] = static_cast<uint8_t>(3 + 2 * i);
        EXPECT_EQ(std::memcmp(fr + 40, want.data(), 8192), 0);
    }
    EXPECT_EQ(ivs.send(1, nullptr, 0), 0);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Od_LinkedFeature,
                         ::testing::Values(FeatureCase{"kept", 64, true},
                                           FeatureCase{"tooLong", 9000, false}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Od_Linked, messagesOutsideTheLinkedModeAreRefused) {
    OdEnv env("{}", 0);
    ASSERT_EQ(env.create(), 0);
    Partner ivs(1);
    EXPECT_EQ(ivs.bind(), -1);
    EXPECT_GE(env.log.count("bmd is not in trovix mode"), 1);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
}

TEST(Od_Commands, theEnableDrivesTheFeedAndARefusalFailsIt) {
    OdEnv env("{}");
    expectEnableControlsTheFeed(WKFL_bmdV2Row(), kScene, {-1, -1, SI_CTRL_START, false});
}

// Deleting the context flushes each instance of the shared service before it goes: the DS is
// flushed and its channel removed, then the same for the RS.
TEST(Od_Create, deletingFlushesTheDsAndThenTheRsBeforeEachGoes) {
    OdEnv env("{}");
    ASSERT_EQ(env.create(), 0);
    auto fn = reinterpret_cast<int (*)(uint32_t(*)[2], int)>(
        env.core.pluginSymbol("libzvivs_sdk_bmd_debug.so", "KVALG_bmdCommands"));
    ASSERT_NE(fn, nullptr);
    std::unique_ptr<uint32_t[][2]> cmds(new uint32_t[65536][2]);
    const int before = fn(cmds.get(), 65536);
    EXPECT_EQ(env.an.destroy(0, kScene), 0);
    const int after = std::min(fn(cmds.get(), 65536), 65536);
    std::vector<uint32_t> sent;
    for (int i = before; i < after; ++i) {
        sent.push_back(cmds[i][0]);
        if (cmds[i][0] == 0x200F) {
            EXPECT_EQ(cmds[i][1], 0u) << i;  // a flush of every frame
        }
    }
    EXPECT_EQ(sent, (std::vector<uint32_t>{0x200F, 0x2006, 0x200F, 0x2006}));
}
}  // namespace
}  // namespace wkfltest
