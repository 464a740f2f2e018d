// The platform AI configuration: product and service files merged over the built-in defaults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/dsp/anls_caps.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/ivf.h"
#include "app/dsp/test/DspTestSupport.h"
#include "app/dsp/wkf_box.h"

namespace dsptest {
namespace {

// Gives each test its own camera root, a log recorder and a started core, while the configuration
// itself waits for start(). Tests write their files first, as the files are read when the
// configuration is initialised. The recorder is declared after the root and so is destroyed before
// it.
class Anls_Cfg : public ::testing::Test {
protected:
    void SetUp() override {
        // Three channels, 0 to 2: the tests below expect a channel count of 3 and find channel 3
        // refused.
        writeFile(
            m_root.path() + "/scenario/video.json",
            R"({"channels": [{"source": "scene"}, {"source": "scene"}, {"source": "scene"}]})");
        ZVOP_SCENE_reset();
        IVF_INIT_PARAM p{0, 0, 0, 1, 8};
        ASSERT_EQ(IVF_init(&p), 0);
    }
    void TearDown() override {
        // Stops the configuration only if start() succeeded and the test has not stopped it
        // itself, and does so before the core goes down.
        if (m_started) {
            EXPECT_EQ(ANLS_cfgDeInit(), 0);
        }
        IVF_deInit();
    }
    // Records success for TearDown. Tests that call the initialisers directly leave the flag false
    // and must undo them on their own.
    int start() {
        int rc = ANLS_cfgInit();
        m_started = rc == 0;
        return rc;
    }
    // Only writes the file; a configuration already started does not change.
    void pd(const std::string& json) { writeFile(m_root.path() + "/app/pd/sys_ai_pd_cfg", json); }
    void svc(const std::string& json) { writeFile(m_root.path() + "/app/pd/sys_ai_svc_cfg", json); }
    // The algorithm and channel go in through the same record that brings the block back. The
    // tests read its valid field as 1 when the product file supplied the entry and 0 when the
    // built-in defaults did.
    ANLS_PD_ALG_CFG lookup(uint32_t alg, uint32_t chn) {
        ANLS_PD_INFO info;
        ANLS_PD_ALG_CFG a{};
        a.algType = alg;
        a.chnId = chn;
        EXPECT_EQ(ANLS_pdCfgGetInfo(&info, &a), 0);
        return a;
    }
    kv::test::ScopedCameraRoot m_root;
    LogRecorder m_log;
    bool m_started = false;
};

TEST_F(Anls_Cfg, withoutFilesTheDefaultsStand) {
    ASSERT_EQ(start(), 0);
    ANLS_PD_INFO info;
    ASSERT_EQ(ANLS_pdCfgGetInfo(&info, nullptr), 0);
    EXPECT_EQ(info.analyserNum, 2u);
    EXPECT_EQ(info.channelNum, 3u);
    // One bit per scene, so the value 1 means that scene 0, Normal, is the only one in this word.
    EXPECT_EQ(info.supportScene[0], 1u);
    EXPECT_EQ(info.packetSize, 262144u);
    EXPECT_STREQ(info.countryCode, "CN");
    EXPECT_EQ(info.notRealTimeMode, 2u);
    EXPECT_EQ(info.packetNum, 28u);
    EXPECT_EQ(info.dspSums, 1);
    EXPECT_EQ(info.reserved2, 512);
    EXPECT_EQ(ANLS_pdCfgGetInfo(nullptr, nullptr), -1);
    ANLS_PD_ALG_CFG ivs = lookup(0, 2);
    EXPECT_EQ(ivs.u.ivs.rulesMaxNum, 10);
    EXPECT_EQ(ivs.u.ivs.alertMaxNum, 20);
    EXPECT_EQ(ivs.u.ivs.elemPerChn, 100);
    EXPECT_EQ(ivs.u.ivs.detectMaxNum, 100);
    EXPECT_EQ(ivs.u.ivs.dlopenAlgLibEn, 1);
    EXPECT_STREQ(ivs.u.ivs.pAlgLibPath, "libzvivs_sdk_ivs_debug.so");
    EXPECT_STREQ(ivs.u.ivs.pCfgFilePath, "./alg/ivsCfg/model/ivs_model_cfg");

    ANLS_SVC_CFG c{};
    // The key is the channel in the upper 16 bits and the scene in the lower: 0x1001D is channel
    // 1, scene 29.
    ASSERT_EQ(ANLS_svcCfgGet(0x1001D, &c), 0);
    EXPECT_EQ(c.ifIndex, 5u);
    EXPECT_EQ(c.wkflIndex, 8u);
    EXPECT_EQ(c.chnId, 1u);
    EXPECT_EQ(c.viGrpCfg.fixedFps, 12);
    // 1000 / 12 = 83.3, rounded down.
    EXPECT_EQ(c.viGrpCfg.frameIntervalMs, 83);
    EXPECT_EQ(c.viGrpCfg.fmt[0].imgFormat, 4);
    // The bytes are 10, 30, 100 and 0. The explicit length of 4 keeps the final zero in the
    // comparison, where a plain C string would end before it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c.cost), 4), std::string("\x0a\x1e\x64\x00", 4));
    EXPECT_EQ(ANLS_svcCfgGet(0x10011, &c), -1);  // scene 17 has no service
    EXPECT_EQ(m_log.count("[0] Please check config !!!\n"), 1);
    EXPECT_EQ(m_log.count("[13] Please check config !!!\n"), 1);
    WkfBox row{};
    EXPECT_EQ(ANLS_wkfGet(13, &row), -1);  // an empty row is never registered
    EXPECT_EQ(m_log.count("ASSERT\r\n"), 1);

    // The stop clears what the start filled: the general record reads zero, the services and the
    // workflow rows are gone, and a second stop is refused.
    ASSERT_EQ(ANLS_cfgDeInit(), 0);
    // Tells TearDown that the stop has been done, or it would expect a second one to succeed.
    m_started = false;
    ASSERT_EQ(ANLS_pdCfgGetInfo(&info, nullptr), 0);
    const ANLS_PD_INFO zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
    EXPECT_EQ(ANLS_svcCfgGet(0x1001D, &c), -1);
    // Refused with a log line because the first stop already ended the configuration.
    EXPECT_EQ(ANLS_cfgDeInit(), -1);
    EXPECT_EQ(m_log.count("cfg hasn't been inited!!!\n"), 1);
}

// A second start while started is a success that registers nothing again: one stop then leaves
// neither services nor workflow rows behind.
TEST_F(Anls_Cfg, secondStartIsAcceptedWithoutRegisteringTwice) {
    // Fills workflow row 1 for this test and empties it on scope exit, so the row is removed even
    // when an ASSERT leaves the test early.
    struct RowOne {
        RowOne() {
            WkfBox row = testWorkflowRow();
            ANLS_wkfTableSet(1, &row);
        }
        ~RowOne() { ANLS_wkfTableSet(1, nullptr); }
    } rowOne;
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(ANLS_cfgInit(), 0);
    EXPECT_EQ(m_log.count("cfg has been inited!!!\n"), 1);
    WkfBox row{};
    // Shows that row 1 really was registered, without which its absence after the stop would prove
    // nothing.
    ASSERT_EQ(ANLS_wkfGet(1, &row), 0);
    ASSERT_EQ(ANLS_cfgDeInit(), 0);
    m_started = false;
    ANLS_SVC_CFG c{};
    EXPECT_EQ(ANLS_svcCfgGet(0x1001D, &c), -1);
    // Had the second start registered the row again, a copy would still be found here after the
    // single stop.
    EXPECT_EQ(ANLS_wkfGet(1, &row), -1);
}

// Without a service file every scene of the default table runs on any channel with its interface,
// workflow, cost and the default video group.
TEST_F(Anls_Cfg, everyDefaultServiceRow) {
    ASSERT_EQ(start(), 0);
    // Scene, expected interface, expected workflow row and the first four cost bytes. Several
    // scenes share a service, such as 72 and 55 with 15 and 12.
    const struct {
        uint32_t scene, iface, wkf;
        uint8_t cost[4];
    } rows[] = {
        {0, 1, 1, {10, 30, 100, 10}},      {8, 3, 3, {10, 30, 100, 0}},
        {29, 5, 8, {10, 30, 100, 0}},      {135, 1, 1, {10, 30, 100, 10}},
        {79, 22, 19, {10, 30, 100, 100}},  {88, 23, 20, {10, 30, 100, 100}},
        {106, 18, 15, {10, 30, 100, 0}},   {26, 12, 9, {10, 20, 100, 100}},
        {6, 13, 10, {10, 30, 100, 100}},   {34, 14, 11, {10, 30, 100, 100}},
        {72, 15, 12, {10, 30, 100, 100}},  {55, 15, 12, {10, 30, 100, 100}},
        {37, 24, 21, {10, 30, 100, 100}},  {91, 17, 14, {10, 30, 100, 100}},
        {131, 17, 14, {10, 30, 100, 100}}, {193, 26, 23, {10, 30, 100, 100}},
        {64, 27, 24, {10, 30, 100, 100}},  {11, 2, 2, {10, 30, 100, 100}},
        {191, 25, 22, {10, 25, 25, 0}},    {42, 28, 25, {10, 30, 100, 0}},
        {96, 29, 26, {10, 30, 100, 0}},    {69, 30, 27, {10, 30, 100, 0}},
    };
    // The 22 matches the number of rows above, so a default added without a row here shows up as a
    // failure.
    EXPECT_EQ(m_log.count("ANLS svcCfg default cfgNum:22\n"), 1);
    for (const auto& r : rows) {
        ANLS_SVC_CFG c{};
        // Channel 2 stands for any channel. The entries are filed for all channels, yet the answer
        // must carry the channel that was asked for.
        ASSERT_EQ(ANLS_svcCfgGet((2u << 16) | r.scene, &c), 0) << r.scene;
        EXPECT_EQ(c.chnId, 2u) << r.scene;
        EXPECT_EQ(c.sceneType, r.scene);
        EXPECT_EQ(c.ifIndex, r.iface) << r.scene;
        EXPECT_EQ(c.wkflIndex, r.wkf) << r.scene;
        EXPECT_EQ(std::memcmp(c.cost, r.cost, 4), 0) << r.scene;
        // Only four cost bytes are set by default; the one behind them stays zero.
        EXPECT_EQ(c.cost[4], 0) << r.scene;
        EXPECT_EQ(c.viGrpCfg.mode, 0) << r.scene;
        EXPECT_EQ(c.viGrpCfg.fixedFps, 12) << r.scene;
        // Half of the 83 ms frame interval, rounded down.
        EXPECT_EQ(c.viGrpCfg.halfIntervalMs, 41) << r.scene;
        EXPECT_EQ(c.viGrpCfg.fmt[0].imgWidth, 1920) << r.scene;
        EXPECT_EQ(c.viGrpCfg.fmt[0].imgHeight, 1080) << r.scene;
    }
}

// Every name of the seven tables gives its code; an unknown name gives the code of its table's
// first row, a missing name or a table that does not exist 0.
TEST_F(Anls_Cfg, nameTables) {
    // Unknown names sit among the known ones: "I420" gives 4 because NV21 is the first row of
    // table 3, and "ipc" gives 0, the code of "SD". Table 7 does not exist.
    const struct {
        uint32_t table;
        const char* name;
        uint32_t code;
    } cases[] = {
        {0, "videoAnalyseSceneNormal", 0},
        {0, "videoAnalyseSceneTrack", 17},
        {0, "videoAnalyseSenceFaceDetection", 8},
        {0, "videoAnalyseSceneNumberStat", 11},
        {0, "videoAnalyseSceneObjectDetect", 29},
        {0, "videoAnalyseSceneOperateMonitor", 53},
        {0, "videoAnalyseSceneWorkSuitCompare", 100},
        {0, "videoAnalyseSceneSDTraffic", 26},
        {0, "videoAnalyseSceneTraffic", 6},
        {0, "videoAnalyseSceneElecPolice", 34},
        {0, "videoAnalyseSceneRoadEvent", 72},
        {0, "videoAnalyseSceneWeatherMonitor", 66},
        {0, "videoAnalyseSceneIntelliVehicle", 56},
        {0, "videoAnalyseSceneWaterMonitor", 42},
        {0, "videoAnalyseSceneTrafficThrow", 55},
        {0, "videoAnalyseSceneTrafficEventCheck", 91},
        {0, "videoAnalyseSceneIllegalBuilding", 106},
        {0, "videoAnalyseSceneShopTruckDetect", 135},
        {0, "videoAnalyseSceneSmokeFire", 79},
        {0, "videoAnalyseSceneForeignDetect", 88},
        {0, "videoAnalyseSceneCrowdDistriMap", 37},
        {0, "videoAnalyseSceneFaceAnalysis", 31},
        {0, "videoAnalyseSceneFaceCompare", 35},
        {0, "videoAnalyseScenePowerDetection", 191},
        {0, "videoAnalyseSceneTrafficFacility", 193},
        {0, "videoAnalyseSceneParkingSpace", 64},
        {0, "videoAnalyseSceneObjectMonitor", 96},
        {0, "videoAnalyseSceneVehiclesDistri", 69},
        {0, "videoAnalyseSceneRoadDamage", 131},
        {0, "videoAnalyseSceneFaceDetection", 0},  // the table spells it "Sence"
        {1, "Normal", 0},
        {1, "Quessa", 1},
        {1, "Barvo", 2},
        {1, "Morvane", 3},
        {1, "Drelk", 4},
        {1, "Fennor", 5},
        {2, "SD", 0},
        {2, "IPC", 1},
        {2, "ZW", 2},
        {2, "ipc", 0},  // case matters
        {3, "NV21", 4},
        {3, "NV12", 3},
        {3, "I420", 4},
        {4, "fixed", 128},
        {4, "flexible", 129},
        {4, "other", 128},
        {5, "polling", 0},
        {5, "push", 1},
        {5, "direct", 2},
        {5, "pour", 3},
        {6, "shm", 0},
        {6, "net", 2},
        {6, "usb", 1},
        {6, "jpegdec", 3},
        {7, "shm", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ANLS_cfgNameToValue(c.name, c.table), c.code) << c.table << " " << c.name;
    // Table 3 is used because its first row has code 4: a 0 here shows that a missing name is not
    // handled like an unknown one.
    EXPECT_EQ(ANLS_cfgNameToValue(nullptr, 3), 0u);
    EXPECT_EQ(m_log.count("cfgName is Null.\n"), 1);
}

// The built-in blocks of the algorithms that have defaults, written over a zeroed record; an
// algorithm without defaults leaves the record as it was.
TEST_F(Anls_Cfg, defaultBlocksOfEachAlgorithm) {
    // Starts from a zeroed record, so a field that reads non-zero afterwards was written by the
    // defaults.
    auto block = [](uint32_t alg) {
        ANLS_PD_ALG_CFG a{};
        EXPECT_EQ(ANLS_pdCfgSetDefault(alg, &a), 0);
        return a;
    };
    for (uint32_t ivs : {0u, 135u}) {  // the intrusion block serves both scenes
        ANLS_PD_ALG_CFG a = block(ivs);
        EXPECT_EQ(a.u.ivs.rulesMaxNum, 10) << ivs;
        EXPECT_EQ(a.u.ivs.alertMaxNum, 20) << ivs;
        EXPECT_EQ(a.u.ivs.dlopenAlgLibEn, 1) << ivs;
        EXPECT_EQ(a.u.ivs.elemPerChn, 100) << ivs;
        EXPECT_EQ(a.u.ivs.detectMaxNum, 100) << ivs;
        EXPECT_STREQ(a.u.ivs.pAlgLibPath, "libzvivs_sdk_ivs_debug.so") << ivs;
        EXPECT_STREQ(a.u.ivs.pCfgFilePath, "./alg/ivsCfg/model/ivs_model_cfg") << ivs;
    }
    ANLS_PD_ALG_CFG a = block(8);
    EXPECT_EQ(a.u.face.funMask[0], 1311u);
    EXPECT_EQ(a.u.face.funMaskNum, 1);
    EXPECT_EQ(a.u.face.bufferFrames, 26);
    EXPECT_EQ(a.u.face.maxFaceNum, 32);
    EXPECT_EQ(a.u.face.supSnapResCfg, 1);
    EXPECT_EQ(a.u.face.noCutPic, 1);
    EXPECT_EQ(a.u.face.supportFocus, 1);
    EXPECT_STREQ(a.u.face.pCfgFilePath, "./alg/fdCfg/cfg/ivs_model_cfg");
    EXPECT_STREQ(a.u.face.pAlgLibPath, "libzvivs_sdk_face_debug.so");
    a = block(11);
    EXPECT_EQ(a.u.numberStat.algCamType, 1u);
    EXPECT_EQ(a.u.numberStat.algVersion, 2u);
    EXPECT_EQ(a.u.numberStat.numberStatMaxRules, 4);
    EXPECT_EQ(a.u.numberStat.generateGraphMaxRules, 1);
    EXPECT_EQ(a.u.numberStat.maxManNum, 900u);
    EXPECT_STREQ(a.u.numberStat.pAlgLibPath, "libai_sdk_stereopc_debug.so");
    a = block(26);
    EXPECT_EQ(a.u.park.detectFps, 10u);
    EXPECT_EQ(a.u.park.analyseFps, 4u);
    EXPECT_EQ(a.u.park.ptzCtrlChnMask, 1);
    EXPECT_EQ(a.u.park.algOaSceneMask, 256u);
    EXPECT_STREQ(a.u.park.localLogPath, "/mnt/appdata/pdsLog");
    EXPECT_STREQ(a.u.park.cfgFilePath, "./alg/pdsConfig/cfg/ivs_model_cfg_pic");
    a = block(29);
    EXPECT_EQ(a.u.bmd.attrRstNumPerFrame, 40);
    EXPECT_EQ(a.u.bmd.dlopenAlgLibEn, 1);
    // Expected to stay off, while the library loading next to it is switched on.
    EXPECT_EQ(a.u.bmd.algCfgSetEn, 0);
    EXPECT_EQ(a.u.bmd.max_channel_nr, 3);
    EXPECT_EQ(a.u.bmd.batch_size, 2);
    a = block(191);
    EXPECT_EQ(a.u.ptd.rulesMaxNum, 4);
    EXPECT_EQ(a.u.ptd.elemPerChn, 100u);
    EXPECT_STREQ(a.u.ptd.pCfgFilePath, "/mnt/firmware/ptdCfg/cfg/ivs_ptd_cfg");
    a = block(72);
    EXPECT_EQ(a.u.roadEvents.ptzCtrlChnMask, 1);
    EXPECT_STREQ(a.u.roadEvents.cfgFilePath, "./alg/pdsConfig/cfg_tred/ivs_model_cfg_video");
    a = block(64);
    EXPECT_STREQ(a.u.rpsd.algLibPath, "libzvivs_rpsd_vds_debug.so");
    a = block(91);
    EXPECT_STREQ(a.u.tid.tidAlgFilePath, "libzvivs_sdk_tid_debug.so");
    a = block(193);
    EXPECT_STREQ(a.u.trafficFacility.cfgFilePath, "./alg/tfomCfg/cfg/graph.proto");
    ANLS_PD_ALG_CFG untouched{};
    // A non-zero pattern makes any write visible, even a write of zeros, which a cleared record
    // would hide.
    std::memset(&untouched.u, 0x5a, sizeof untouched.u);
    ANLS_PD_ALG_CFG before = untouched;
    // Scene 42 has no default block. The call still succeeds, so the return code alone does not
    // say whether anything was filled in.
    EXPECT_EQ(ANLS_pdCfgSetDefault(42, &untouched), 0);
    EXPECT_EQ(std::memcmp(&before, &untouched, sizeof before), 0);
}

TEST_F(Anls_Cfg, fileSizeLimit) {
    std::string body = R"({"countryCode": "DE"})";
    // Padded with trailing blanks, which JSON allows, to exactly 8191 bytes. That is one less than
    // the buffer, and the largest file accepted.
    pd(body + std::string(8191 - body.size(), ' '));
    char buf[ANLS_CFG_BUF_SIZE];
    EXPECT_EQ(ANLS_readCfgfile(ANLS_PD_CFG_FILE, buf, sizeof buf), 0);
    // One byte more equals the buffer size of 8192 and is refused, so the file must stay smaller
    // than the buffer.
    pd(body + std::string(8192 - body.size(), ' '));
    EXPECT_EQ(ANLS_readCfgfile(ANLS_PD_CFG_FILE, buf, sizeof buf), -1);
    EXPECT_EQ(m_log.count("ANLS_readCfgfile failed! bufsize=8192 is too small!\n"), 1);
    EXPECT_EQ(ANLS_readCfgfile(nullptr, buf, sizeof buf), -1);
}

TEST_F(Anls_Cfg, productFileScenesSlotsAndBlocks) {
    // Filler that uses up algorithm slots. Five entries for channel 1 come before these 26, so the
    // smoke entry after them is number 32 and the foreign-object entry number 33.
    std::string entries;
    for (int i = 0; i < 26; ++i)
        entries += R"({"sceneType": "videoAnalyseSceneObjectDetect", "max_channel_nr": 2},)";
    pd(std::string(
           R"({"countryCode": "FRA!", "deviceType": "Barvo", "analyserNum": 4, "supWorkImgDec": 1,
      "featureCmpMode": 1, "coprocFlag": 1,
      "supportScene": ["videoAnalyseSceneObjectDetect", "videoAnalyseNoSuchScene"],
      "algCfg": [
        {"chnId": 3, "algCaps": [{"sceneType": "videoAnalyseSceneNormal"}]},
        {"algCaps": [{"sceneType": "videoAnalyseSceneNormal"}]},
        {"chnId": 1, "algCaps": [
          {"sceneType": "videoAnalyseSceneNormal", "rulesMaxNum": 300, "algLibPath": "libmine.so", "modelFilePath": ""},
          {"sceneType": "videoAnalyseSceneNormal", "rulesMaxNum": 5},
          {"sceneType": "videoAnalyseSceneParkingSpace"},
          {"sceneType": "videoAnalyseSenceFaceDetection", "funMask": [1, 2, 3, 4, 5, 6, 7, 8]},
          {"sceneType": "videoAnalyseSceneTrafficEventCheck", "algFireEnable": 1},
          )") +
       entries + R"(
          {"sceneType": "videoAnalyseSceneSmokeFire", "rulesMaxNum": 3},
          {"sceneType": "videoAnalyseSceneForeignDetect"}]}]})");
    ASSERT_EQ(start(), 0);
    ANLS_PD_INFO info;
    ANLS_pdCfgGetInfo(&info, nullptr);
    // The field keeps three characters and the terminator, so the "!" is cut off.
    EXPECT_STREQ(info.countryCode, "FRA");
    // "Barvo" has code 2 in name table 1.
    EXPECT_EQ(info.deviceType, 2);
    EXPECT_EQ(info.analyserNum, 4u);
    EXPECT_EQ(info.supWorkImgDec, 1);
    EXPECT_EQ(info.featureCmpMode, 0);                     // no key sets the multi-instance flag
    EXPECT_EQ(info.coprocFlag, 0u);                        // nor the coprocessor flag
    EXPECT_EQ(info.supportScene[0], 1ull | (1ull << 29));  // the unknown name counts as Normal
    uint32_t n = 0;
    ANLS_pdCfgGetSupportSceneNum(info.supportScene, &n);
    // Bits 0 and 29 of the set above.
    EXPECT_EQ(n, 2u);
    // The count takes bits 0 to 234: the last scene bit counts, the bit after it does not.
    uint64_t edges[4] = {1ull, 1ull, 0, (1ull << (234 - 192)) | (1ull << (235 - 192))};
    // Counted are bit 0, bit 64 and bit 234, which is bit 42 of the fourth word. Bit 235, its
    // neighbour, is left out, which gives 3.
    EXPECT_EQ(ANLS_pdCfgGetSupportSceneNum(edges, &n), 0);
    EXPECT_EQ(n, 3u);
    // A missing set or count is refused rather than read or written through.
    EXPECT_EQ(ANLS_pdCfgGetSupportSceneNum(nullptr, &n), -1);
    EXPECT_EQ(ANLS_pdCfgGetSupportSceneNum(edges, nullptr), -1);
    // The refused calls must leave the count from the last good call alone.
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(m_log.count("ANLS platcfg unknow cfg : videoAnalyseNoSuchScene.\n"), 1);
    // The entry for channel 3 and the one without a channel are skipped with a log line each. They
    // neither stop the entries after them nor take up slots.
    EXPECT_EQ(m_log.count("ANLS pdCfg invalid chnId:3.\n"), 1);
    EXPECT_EQ(m_log.count("ANLS pdCfg need set chnId.\n"), 1);

    ANLS_PD_ALG_CFG a = lookup(0, 1);  // the first of two entries, cut to its width
    // 300 is 256 + 44, so 44 remains in the one-byte field. The later entry for the same scene,
    // with 5, does not replace the first.
    EXPECT_EQ(a.u.ivs.rulesMaxNum, 300 & 0xff);
    EXPECT_STREQ(a.u.ivs.pAlgLibPath, "libmine.so");
    EXPECT_EQ(a.u.ivs.pCfgFilePath, nullptr);    // a missing key stays zero
    EXPECT_EQ(a.u.ivs.pModelFilePath, nullptr);  // an empty model path is not copied
    ANLS_PD_ALG_CFG park = lookup(64, 1);
    EXPECT_EQ(park.valid, 1u);
    EXPECT_STREQ(park.u.rpsd.algLibPath, "");  // a slot without a block, not the defaults
    ANLS_PD_ALG_CFG face = lookup(8, 1);
    // The sixth of the eight masks in the file.
    EXPECT_EQ(face.u.face.funMask[5], 6u);
    ANLS_PD_ALG_CFG tid = lookup(91, 1);
    EXPECT_EQ(tid.u.tid.algFireEnable, 1);
    // The entry sets algFireEnable alone, yet this path reads the built-in name, whereas the
    // intrusion block above leaves a missing path null.
    EXPECT_STREQ(tid.u.tid.articleAlgFilePath, "libzvivs_sdk_article_debug.so");
    EXPECT_EQ(lookup(29, 1).u.bmd.max_channel_nr, 2);
    // The 32nd entry (smoke and fire) has the last slot; the 33rd (foreign objects) none, so its
    // lookup gives the (empty) defaults.
    ANLS_PD_ALG_CFG smoke = lookup(79, 1);
    EXPECT_EQ(smoke.valid, 1u);
    EXPECT_EQ(smoke.u.smoke.rulesMaxNum, 3u);
    // The lookup itself still succeeds; valid is what shows that no slot was found.
    EXPECT_EQ(lookup(88, 1).valid, 0u);
    ANLS_PD_ALG_CFG other = lookup(0, 0);  // no slot for channel 0: defaults
    EXPECT_STREQ(other.u.ivs.pAlgLibPath, "libzvivs_sdk_ivs_debug.so");
}

// An array element that is no object (or, among the scenes, no name) ends the reading of its
// array and keeps what was read before it; a broken algorithm entry ends all of "algCfg".
TEST_F(Anls_Cfg, unreadableElementsEndTheirArray) {
    // In the first case the stray element stands between the channels, in the second inside
    // channel 0's list, where it also costs channel 1 its entry. The third has no stray element
    // and shows that all the entries are read otherwise.
    const struct {
        const char* algCfg;
        bool chn0Smoke, chn1Normal;
        const char* log;
    } cases[] = {
        {R"([{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneNormal"}]}, 5,
             {"chnId": 1, "algCaps": [{"sceneType": "videoAnalyseSceneNormal"}]}])",
         false, false, "ANLS pdCfg pAlgCfgItem is Null.\n"},
        {R"([{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneNormal"}, 7,
                                      {"sceneType": "videoAnalyseSceneSmokeFire"}]},
             {"chnId": 1, "algCaps": [{"sceneType": "videoAnalyseSceneNormal"}]}])",
         false, false, "ANLS pdCfg pAlgItem is Null.\n"},
        {R"([{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneNormal"},
                                      {"sceneType": "videoAnalyseSceneSmokeFire"}]},
             {"chnId": 1, "algCaps": [{"sceneType": "videoAnalyseSceneNormal"}]}])",
         true, true, nullptr},
    };
    for (const auto& k : cases) {
        pd(std::string(R"({"supportScene": ["videoAnalyseSceneObjectDetect", 3,
            "videoAnalyseSceneSmokeFire"], "algCfg": )") +
           k.algCfg + "}");
        // The recorder lives for the whole test, so the counts of one case would add to those of
        // the next.
        m_log.clear();
        // Called directly and paired with its own stop at the end of the loop, so each case starts
        // from an unfilled record. The unreadable element does not make the start fail.
        ASSERT_EQ(ANLS_pdCfgInit(), 0);
        ANLS_PD_INFO info;
        ANLS_pdCfgGetInfo(&info, nullptr);
        // Bit 29 comes from the name before the 3. Bit 0 is set although the list does not name
        // Normal; it is also the default without any file.
        EXPECT_EQ(info.supportScene[0], 1ull | (1ull << 29)) << k.algCfg;
        // Bit 79 would be bit 15 of this second word.
        EXPECT_EQ(info.supportScene[1], 0u) << k.algCfg;  // smoke and fire, bit 79, not read
        EXPECT_EQ(m_log.count("ANLS pdCfg pSceneItem is Null.\n"), 1);
        // What was read before the stray element is kept, so this entry is valid in all three
        // cases.
        EXPECT_EQ(lookup(0, 0).valid, 1u) << k.algCfg;
        EXPECT_EQ(lookup(79, 0).valid, k.chn0Smoke ? 1u : 0u) << k.algCfg;
        EXPECT_EQ(lookup(0, 1).valid, k.chn1Normal ? 1u : 0u) << k.algCfg;
        if (k.log != nullptr) {
            EXPECT_EQ(m_log.count(k.log), 1) << k.algCfg;
        }
        EXPECT_EQ(ANLS_pdCfgDeInit(), 0);
    }
}

// Each block takes its fields from its own keys, at their own widths: keys named unlike their
// fields, prefixed text keys and values beyond 16 bits land where they belong.
TEST_F(Anls_Cfg, blocksReadTheirOwnKeys) {
    // 70000 does not fit into 16 bits: a narrower field would keep 70000 - 65536 = 4464, and the
    // checks below would fail.
    pd(R"({"algCfg": [{"chnId": 0, "algCaps": [
        {"sceneType": "videoAnalyseSceneSDTraffic", "detectFps": 70000, "localLogPath": "/x/log"},
        {"sceneType": "videoAnalyseSceneCrowdDistriMap", "pAlgLibPath": "libcdm.so", "vlmRateDen": 7},
        {"sceneType": "videoAnalyseSceneWaterMonitor", "algLibPath": "libw.so", "cfgFilePath": "./w"},
        {"sceneType": "videoAnalyseSceneOperateMonitor", "pAlgLibPath": "libwsm.so", "detectMaxNum": 70000},
        {"sceneType": "videoAnalyseSceneVehiclesDistri", "detectMaxNum": 77, "algLibPath": "libtds.so"},
        {"sceneType": "videoAnalyseSceneSmokeFire", "alertMaxNum": 70000},
        {"sceneType": "videoAnalyseSceneObjectMonitor", "algCfgFilePath": "./atc"},
        {"sceneType": "videoAnalyseSceneWorkSuitCompare", "pCfgFilePath": "./wsfc"}]}]})");
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(lookup(26, 0).u.park.detectFps, 70000u);
    EXPECT_STREQ(lookup(26, 0).u.park.localLogPath, "/x/log");
    EXPECT_STREQ(lookup(37, 0).u.cdm.pAlgLibPath, "libcdm.so");
    EXPECT_EQ(lookup(37, 0).u.cdm.vlmRateDen, 7u);
    // The file's "algLibPath" fills a field called pAlgLibName here, and likewise in the
    // vehicle-distribution block below.
    EXPECT_STREQ(lookup(42, 0).u.water.pAlgLibName, "libw.so");
    EXPECT_STREQ(lookup(42, 0).u.water.pCfgFilePath, "./w");
    EXPECT_STREQ(lookup(53, 0).u.wsm.pAlgLibPath, "libwsm.so");
    EXPECT_EQ(lookup(53, 0).u.wsm.detectMaxNum, 70000u);
    // The file says "detectMaxNum" but the field is maxObjNr, so the name of a field is no guide
    // to its key.
    EXPECT_EQ(lookup(69, 0).u.tds.maxObjNr, 77u);
    EXPECT_STREQ(lookup(69, 0).u.tds.pAlgLibName, "libtds.so");
    EXPECT_EQ(lookup(79, 0).u.smoke.alertMaxNum, 70000u);
    EXPECT_STREQ(lookup(96, 0).u.atc.algCfgFilePath, "./atc");
    EXPECT_STREQ(lookup(100, 0).u.wsFc.pCfgFilePath, "./wsfc");
}

// Numbers beyond the 64-bit range are no values: the defaults stand and the blocks keep zero.
// A one-byte field keeps the low byte of its number and leaves its neighbours alone.
TEST_F(Anls_Cfg, oneByteNumbersKeepTheirLowByte) {
    pd(R"({"dspSums": 259, "supportSvac": 258, "noTracker": 16843009})");  // 0x01010101
    ASSERT_EQ(start(), 0);
    ANLS_PD_INFO info;
    ANLS_pdCfgGetInfo(&info, nullptr);
    // 258 is 256 + 2, so 2 is left; in the same way 259 leaves 3, and 0x01010101 leaves 1.
    EXPECT_EQ(info.supportSvac, 2);
    EXPECT_EQ(info.dspSums, 3);
    // Not in the file, so a non-zero value would be the upper byte of 259 spilling out of dspSums.
    // The supWorkImgDec check below serves the same purpose.
    EXPECT_EQ(info.dspGrade, 0);
    EXPECT_EQ(info.noTracker, 1);
    EXPECT_EQ(info.supWorkImgDec, 0);
}

TEST_F(Anls_Cfg, numbersOutOfRangeLeaveTheDefaults) {
    // 1e300 is valid JSON but fits no 64-bit integer, so the file parses and only the single
    // fields are refused.
    pd(R"({"analyserNum": 1e300, "packetSize": -1e300, "dspSums": 3,
      "algCfg": [{"chnId": 1, "algCaps": [
          {"sceneType": "videoAnalyseSceneNormal", "rulesMaxNum": 1e300},
          {"sceneType": "videoAnalyseSenceFaceDetection", "funMask": [1e300, 2]}]}]})");
    ASSERT_EQ(start(), 0);
    ANLS_PD_INFO info;
    ANLS_pdCfgGetInfo(&info, nullptr);
    EXPECT_EQ(info.analyserNum, 2u);
    EXPECT_EQ(info.packetSize, 262144u);
    // A good value after two refused ones is still taken.
    EXPECT_EQ(info.dspSums, 3);
    EXPECT_EQ(m_log.count("ANLS pdCfg ivs.rulesMaxNum is not a number.\n"), 1);
    // Zero and not the default of 10: an entry from the file does not fall back to the built-in
    // block for a number it could not read.
    EXPECT_EQ(lookup(0, 1).u.ivs.rulesMaxNum, 0);
    ANLS_PD_ALG_CFG face = lookup(8, 1);
    // The refused element keeps its place in the list, so the 2 stays at index 1 and does not move
    // up.
    EXPECT_EQ(face.u.face.funMask[0], 0u);
    EXPECT_EQ(face.u.face.funMask[1], 2u);
}

TEST_F(Anls_Cfg, serviceFileOverridesAddsAndFillsVideoGroups) {
    // Channel 65535 stands for any channel. The "fast" group is found by the tag that a run
    // element names, while the two groups without a tag are found by their scene.
    svc(R"({"dspRunCfg": [
        {"chnId": 65535, "run": [{"sceneType": "videoAnalyseSceneObjectDetect", "service": "Ivs", "cost": [1, 2, 3]}]},
        {"chnId": 2, "run": [{"sceneType": "videoAnalyseSceneNormal", "service": "Pc", "cost": [7], "vigrp": "fast",
                              "chip": 1}]},
        {"chnId": 1, "run": [{"sceneType": "videoAnalyseSceneNormal", "service": "Ivs", "cost": [7], "vigrp": "nosuch"}]}],
      "videoCfg": [{"tag": "fast", "video": {"fps": 25, "ratePolicy": "flexible", "mode": "polling", "dataFormat": [
          {"id": 1, "imgWidth": 640, "imgHeight": 360, "imgFormat": "NV12"}, {"id": 2, "imgWidth": 1, "imgHeight": 1, "imgFormat": "NV21"},
          {"id": 3, "imgWidth": 1, "imgHeight": 1, "imgFormat": "NV21"}, {"id": 4, "imgWidth": 1, "imgHeight": 1, "imgFormat": "NV21"},
          {"id": 5, "imgWidth": 1, "imgHeight": 1, "imgFormat": "NV21"}, {"id": 6, "imgWidth": 1, "imgHeight": 1, "imgFormat": "NV21"},
          {"id": 7, "imgWidth": 1, "imgHeight": 1, "imgFormat": "NV21"}, {"id": 8}]}},
        {"sceneType": "videoAnalyseSceneSmokeFire", "video": {"fps": 0}},
        {"sceneType": "videoAnalyseSceneNumberStat", "video": {"fps": 7}}]})");
    ASSERT_EQ(start(), 0);
    ANLS_SVC_CFG c{};
    ASSERT_EQ(ANLS_svcCfgGet(0x1001D, &c), 0);  // the any-channel default was replaced
    // "Ivs" has interface 1, while the default for object detection is 5.
    EXPECT_EQ(c.ifIndex, 1u);
    EXPECT_EQ(c.cost[2], 3);
    ASSERT_EQ(ANLS_svcCfgGet(0x20000, &c), 0);  // channel 2 only
    EXPECT_EQ(c.ifIndex, 2u);
    EXPECT_EQ(c.chip, 1);
    EXPECT_EQ(c.viGrpCfg.fixedFps, 25);
    // 1000 / 25 = 40, and half of that is 20.
    EXPECT_EQ(c.viGrpCfg.frameIntervalMs, 40);
    EXPECT_EQ(c.viGrpCfg.halfIntervalMs, 20);
    EXPECT_EQ(c.viGrpCfg.ratePolicy, ANLS_RATE_FLEXIBLE);
    // The eighth format lacks its width, height and image format, which would fail the whole load
    // if it were read. The start above succeeded, so reading did stop at six.
    EXPECT_EQ(c.viGrpCfg.inDataNum, 6);  // the seventh and the broken eighth are not read
    EXPECT_EQ(c.viGrpCfg.fmt[0].imgFormat, 3);
    EXPECT_EQ(c.viGrpCfg.fmt[5].id, 6);
    EXPECT_EQ(m_log.count("dataFormat[6].id:7.\n"), 0);
    // The file names scene 0 for channels 1 and 2 only, so channel 0 still finds the any-channel
    // entry.
    ASSERT_EQ(ANLS_svcCfgGet(0x00000, &c), 0);  // channel 0 keeps the default
    EXPECT_EQ(c.ifIndex, 1u);
    EXPECT_EQ(c.viGrpCfg.fixedFps, 12);
    // An unknown group tag is logged and the default group used; it does not fail the start.
    EXPECT_EQ(m_log.count("default vigrp for chn:1 scene:0 tag:nosuch\n"), 1);
    // Key 0x0004F is channel 0, scene 79.
    ASSERT_EQ(ANLS_svcCfgGet(0x0004F, &c), 0);  // smoke and fire: the group of its scene
    EXPECT_EQ(c.viGrpCfg.fixedFps, 0);
    // A rate of 0 gives an interval of 0, so 1000 is not divided by it.
    EXPECT_EQ(c.viGrpCfg.frameIntervalMs, 0);
    ASSERT_EQ(ANLS_svcCfgGet(0x0000B, &c), 0);  // 1000 / 7 and its half, rounded down
    // 1000 / 7 = 142.8 is cut to 142, whose half is 71.
    EXPECT_EQ(c.viGrpCfg.frameIntervalMs, 142);
    EXPECT_EQ(c.viGrpCfg.halfIntervalMs, 71);
}

// Every name of "service" selects its interface slot and workflow row: the first 22 replace the
// any-channel rows of the default scenes, the other five are added for channels of their own.
TEST_F(Anls_Cfg, everyServiceNameSelectsItsInterfaceAndWorkflow) {
    // Names may share a target: "Tid" and "Rdd" both give interface 17 and workflow row 14, so a
    // service name cannot be told from its numbers.
    const struct {
        const char* name;
        uint32_t iface, wkf;
    } names[] = {
        {"Ivs", 1, 1},         {"Bmd", 4, 7},    {"Bmd_V2", 5, 8}, {"Fd", 3, 3},
        {"Fr", 6, 4},          {"Fc", 7, 5},     {"Fe", 8, 6},     {"Ilb", 18, 15},
        {"Park", 12, 9},       {"Gate", 13, 10}, {"Ep", 14, 11},   {"Tred", 15, 12},
        {"Tid", 17, 14},       {"Wsm", 19, 16},  {"Wsfc", 20, 17}, {"Wsfe", 21, 18},
        {"SmokeFire", 22, 19}, {"Fod", 23, 20},  {"Cdm", 24, 21},  {"PTD", 25, 22},
        {"Tfom", 26, 23},      {"Rpsd", 27, 24}, {"Pc", 2, 2},     {"Was", 28, 25},
        {"Atc", 29, 26},       {"Tds", 30, 27},  {"Rdd", 17, 14},
    };
    // One scene for each of the first 22 names, in the same order, so index i pairs scene and
    // service. Each scene appears once, or a later entry would replace an earlier one.
    const char* scenes[] = {
        "videoAnalyseSceneNormal",          "videoAnalyseSenceFaceDetection",
        "videoAnalyseSceneObjectDetect",    "videoAnalyseSceneShopTruckDetect",
        "videoAnalyseSceneSmokeFire",       "videoAnalyseSceneForeignDetect",
        "videoAnalyseSceneIllegalBuilding", "videoAnalyseSceneSDTraffic",
        "videoAnalyseSceneTraffic",         "videoAnalyseSceneElecPolice",
        "videoAnalyseSceneRoadEvent",       "videoAnalyseSceneTrafficThrow",
        "videoAnalyseSceneCrowdDistriMap",  "videoAnalyseSceneTrafficEventCheck",
        "videoAnalyseSceneRoadDamage",      "videoAnalyseSceneTrafficFacility",
        "videoAnalyseSceneParkingSpace",    "videoAnalyseSceneNumberStat",
        "videoAnalyseScenePowerDetection",  "videoAnalyseSceneWaterMonitor",
        "videoAnalyseSceneObjectMonitor",   "videoAnalyseSceneVehiclesDistri"};
    const size_t kScenes = sizeof scenes / sizeof scenes[0];
    std::string runs;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        // The last five names get channels 122 to 126 with scene 0. Replacing 22 entries and
        // adding five makes 27, which still fits the list of 32.
        const uint32_t chn = i < kScenes ? 0xffffu : static_cast<uint32_t>(100 + i);
        const char* scene = i < kScenes ? scenes[i] : scenes[0];
        runs += std::string(i == 0 ? "" : ",") + R"({"chnId": )" + std::to_string(chn) +
                R"(, "run": [{"sceneType": ")" + scene + R"(", "service": ")" + names[i].name +
                R"(", "cost": [1]}]})";
    }
    svc(R"({"dspRunCfg": [)" + runs + "]}");
    ASSERT_EQ(start(), 0);
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        ANLS_SVC_CFG c{};
        // Channel 2 has no entry of its own here and so reads the any-channel rows.
        const uint32_t chn = i < kScenes ? 2u : static_cast<uint32_t>(100 + i);
        // Turns the scene's name back into its number through name table 0, the table whose codes
        // nameTables checks.
        const uint32_t scene = ANLS_cfgNameToValue(i < kScenes ? scenes[i] : scenes[0], 0);
        ASSERT_EQ(ANLS_svcCfgGet((chn << 16) | scene, &c), 0) << names[i].name;
        EXPECT_EQ(c.ifIndex, names[i].iface) << names[i].name;
        EXPECT_EQ(c.wkflIndex, names[i].wkf) << names[i].name;
        // The default rows start with a cost of 10, so the 1 shows that the entry came from the
        // file.
        EXPECT_EQ(c.cost[0], 1) << names[i].name;
    }
}

// The list holds 32 services: the 22 defaults leave room for ten more, the eleventh new one is
// dropped and its channel keeps the default. A pour group takes the video-source record filed
// for its media.
TEST_F(Anls_Cfg, thirtyTwoServicesAndThePourGroupsSourceRecord) {
    std::string runs;
    // Channels 3 to 13 make eleven new entries, one more than the room left. Only channel 3 names
    // the pour group, so that the last checks have an entry to look at.
    for (int chn = 3; chn <= 13; ++chn)
        runs +=
            std::string(chn == 3 ? "" : ",") + R"({"chnId": )" + std::to_string(chn) +
            R"(, "run": [{"sceneType": "videoAnalyseSceneNormal", "service": "Pc", "cost": [7])" +
            (chn == 3 ? R"(, "vigrp": "p")" : "") + "}]}";
    svc(R"({"dspRunCfg": [)" + runs +
        R"(], "videoCfg": [{"tag": "p", "video": {"mode": "pour", "media": "shm"}}]})");
    // The start succeeds although one service found no room.
    ASSERT_EQ(start(), 0);
    ANLS_SVC_CFG c{};
    ASSERT_EQ(ANLS_svcCfgGet(12u << 16, &c), 0);  // the tenth new entry, the 32nd of the list
    EXPECT_EQ(c.ifIndex, 2u);
    ASSERT_EQ(ANLS_svcCfgGet(13u << 16, &c), 0);  // the eleventh: no room, the default stands
    // Interface 1 and cost 10 are the default's values; the dropped entry would have given 2 and
    // 7.
    EXPECT_EQ(c.ifIndex, 1u);
    EXPECT_EQ(c.cost[0], 10);
    // The dropped service must not be logged as added. The blank in the text ends the channel
    // number.
    EXPECT_EQ(m_log.count("add svc chn:13 "), 0);
    ASSERT_EQ(ANLS_svcCfgGet(3u << 16, &c), 0);
    EXPECT_EQ(c.viGrpCfg.mode, SI_DATA_CAP_METHOD_POUR);
    EXPECT_EQ(c.vcCfg.media, 0u);  // the board's record of slot 0, media "shm"
    EXPECT_EQ(c.vcCfg.word2, 0x2FF000u);
    EXPECT_NE(c.vcCfg.word1, 0u);
}

// A run element's own fields reach its entry: placement bytes, the sign-extended scene parameter,
// at most 32 cost bytes (a cost list stops at its first element that is no number) and each
// data format's width and height in their places.
TEST_F(Anls_Cfg, runElementFieldsReachTheirEntry) {
    // 33 costs, one more than an entry holds, each equal to its position, so that a shifted byte
    // would be noticed.
    std::string cost;
    for (int i = 1; i <= 33; ++i) cost += (i == 1 ? "" : ",") + std::to_string(i);
    svc(R"({"dspRunCfg": [{"chnId": 5, "run": [
        {"sceneType": "videoAnalyseSceneNormal", "service": "Pc", "chip": 1, "core": 2, "proc": 259,
         "sceneParam": -2, "vigrp": "g", "cost": [)" +
        cost + R"(]},
        {"sceneType": "videoAnalyseSceneObjectDetect", "service": "Bmd", "cost": [4, "x", 6]}]}],
      "videoCfg": [{"tag": "g", "video": {"dataFormat": [
          {"id": 1, "imgWidth": 704, "imgHeight": 576, "imgFormat": "NV12"}]}}]})");
    ASSERT_EQ(start(), 0);
    ANLS_SVC_CFG c{};
    ASSERT_EQ(ANLS_svcCfgGet(5u << 16, &c), 0);
    EXPECT_EQ(c.chip, 1);
    EXPECT_EQ(c.core, 2);
    // 259 - 256 = 3.
    EXPECT_EQ(c.proc, 3);  // one byte
    EXPECT_EQ(c.sceneParam, -2);
    EXPECT_EQ(c.cost[4], 5);
    // The last byte holds the 32nd number, and the 33rd in the file is dropped without failing the
    // load.
    EXPECT_EQ(c.cost[31], 32);
    EXPECT_EQ(c.viGrpCfg.inDataNum, 1);
    EXPECT_EQ(c.viGrpCfg.fmt[0].imgWidth, 704);
    EXPECT_EQ(c.viGrpCfg.fmt[0].imgHeight, 576);
    ANLS_SVC_CFG d{};
    // The shift binds tighter than the OR, so this is channel 5, scene 8. The file says nothing
    // about that scene.
    ASSERT_EQ(ANLS_svcCfgGet(5u << 16 | 8u, &d), 0);  // a default row: the default group's format
    EXPECT_EQ(d.viGrpCfg.fmt[0].imgWidth, 1920);
    EXPECT_EQ(d.viGrpCfg.fmt[0].imgHeight, 1080);
    EXPECT_EQ(d.viGrpCfg.fmt[0].imgFormat, 4);
    EXPECT_EQ(d.viGrpCfg.fmt[0].reserved, 0);
    EXPECT_EQ(d.viGrpCfg.fmt[0].id, 0);
    const ANLS_IVA_KEY key{5, 0};
    // A missing record or a missing key is refused, even though channel 5, scene 0 has an entry.
    EXPECT_EQ(ANLS_svcCfgGetByIva(&key, nullptr), -1);
    EXPECT_EQ(ANLS_svcCfgGetByIva(nullptr, &d), -1);
    ASSERT_EQ(ANLS_svcCfgGet((5u << 16) | 29u, &c), 0);
    EXPECT_EQ(c.ifIndex, 4u);
    EXPECT_EQ(c.cost[0], 4);
    // Reading stops at the "x", so neither it nor the 6 behind it reaches the entry.
    EXPECT_EQ(c.cost[1], 0);
    EXPECT_EQ(c.cost[2], 0);  // not read past the text
}

// Channel entries without a single service leave the default services.
TEST_F(Anls_Cfg, channelEntriesWithoutServicesLeaveTheDefaults) {
    svc(R"({"dspRunCfg": [{"chnId": 0}, {"chnId": 1, "run": []}]})");
    // Starts the count afresh, so that the single "no svc" line must come from the direct call
    // below.
    m_log.clear();
    // Restarts the core and then loads only the services, without start(), so TearDown has no
    // configuration to stop.
    IVF_deInit();
    IVF_INIT_PARAM p{0, 0, 0, 1, 8};
    ASSERT_EQ(IVF_init(&p), 0);
    EXPECT_EQ(ANLS_svcGetFullCfg(), 0);
    EXPECT_EQ(m_log.count("no svc in json file\n"), 1);
    ANLS_SVC_CFG c{};
    ASSERT_EQ(ANLS_svcCfgGet(0, &c), 0);  // scene 0 of the default table, on any channel
    EXPECT_EQ(c.ifIndex, 1u);
    // Removes the services here, since m_started is false and TearDown will not do it.
    EXPECT_EQ(ANLS_svcCfgDelete(), 0);
}

TEST_F(Anls_Cfg, brokenServiceFilesFailOrLeaveNothing) {
    // The JSON text, the expected return code and the one log line that names the cause.
    struct Case {
        const char* json;
        int rc;
        const char* log;
    } cases[] = {
        {R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneNormal", "service": "Nope", "cost": []}]}]})",
         -1, "no service named Nope\n"},
        {R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneNormal", "service": "Ivs"}]}]})",
         -1, "svc.cost is null, please check json file\n"},
        {R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneNormal", "service": "Ivs", "cost": [1],
             "vigrp": "p"}]}], "videoCfg": [{"tag": "p", "video": {"mode": "pour", "media": "net"}}]})",
         -1, "no vc config for media:2\n"},
        {R"({"videoCfg": []})", -1, "invalid videoCfg, no data\n"},
        {R"({"dspRunCfg": [{"chnId": 0, "run": [5]}]})", -1,
         "pRunItem is null, please check json file\n"},
        {"{not json", 0, "parse json err\n"},
        {R"({"dspRunCfg": [{"chnId": 0, "run": [{"service": "Ivs", "cost": [1]}]}]})", -1,
         "svc.sceneType is null, please check json file\n"},
        {R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneNormal", "cost": [1]}]}]})",
         -1, "svc.service is null, please check json file\n"},
        {R"({"videoCfg": [{"video": {"dataFormat": [{"id": 1, "imgWidth": 2, "imgFormat": "NV21"}]}}]})",
         -1, "dataFormat.imgHeight is null, please check json file\n"},
    };
    for (const Case& k : cases) {
        svc(k.json);
        m_log.clear();
        // Each case gets a restarted core, so a service left by one case could not be mistaken for
        // one registered by the next. TearDown ends the last one.
        IVF_deInit();
        IVF_INIT_PARAM p{0, 0, 0, 1, 8};
        ASSERT_EQ(IVF_init(&p), 0);
        // Text that is not JSON is the exception: it is logged but returns 0, while the other
        // cases return -1.
        EXPECT_EQ(ANLS_svcGetFullCfg(), k.rc) << k.json;
        EXPECT_EQ(m_log.count(k.log), 1) << k.json;
        ANLS_SVC_CFG c{};
        // Scene 0 has a default service when there is no file at all, so this also shows that a
        // broken file does not bring the defaults in.
        EXPECT_EQ(ANLS_svcCfgGet(0, &c), -1) << k.json;  // nothing registered
    }
}

// Extra rules are added only while they fit the array: a list that would overflow it is refused
// whole and the entries already there stay.
TEST(Anls_Caps, extraRulesStayWithinTheirArray) {
    // One element longer than the first limit of 2, so a write past that limit would land in
    // rules[2], where the check below sees it.
    ANLS_CAPS_RULE rules[3] = {};
    VideoAnalyseCaps caps{};
    caps.extraRules = rules;
    const uint16_t two[] = {499, 514}, one[] = {7};
    EXPECT_EQ(ANLS_capsAddRule(&caps, two, 2, 2), 1);
    // Two entries are in use and the limit is 2, so one more does not fit: the call returns 0 and
    // the count stays.
    EXPECT_EQ(ANLS_capsAddRule(&caps, one, 1, 2), 0);
    EXPECT_EQ(caps.extraRuleCnt, 2u);
    EXPECT_EQ(rules[1].typeMask, 514u);
    EXPECT_EQ(rules[2].typeMask, 0u);
    // The same entry fits once the limit is 3, so it was the room and not the entry that was
    // refused.
    EXPECT_EQ(ANLS_capsAddRule(&caps, one, 1, 3), 1);
    EXPECT_EQ(rules[2].typeMask, 7u);
}

TEST_F(Anls_Cfg, channelCapabilityDefaults) {
    ASSERT_EQ(start(), 0);
    auto build = [](std::initializer_list<uint32_t> scenes, VideoAnalyseCaps& caps) {
        uint64_t set[10] = {};
        // Word s / 64, bit s % 64: scene 96 is bit 32 of the second word.
        for (uint32_t s : scenes) set[s / 64] |= 1ull << (s % 64);
        return ANLS_capsInit(set, &caps);
    };
    VideoAnalyseCaps caps;
    ASSERT_EQ(build({0}, caps), 0);
    EXPECT_EQ(caps.sceneCnt, 1);
    EXPECT_EQ(caps.scenes[0].ruleCnt, 10);
    // One bit for each rule type of scene 0: types 0, 1, 3, 6 and 7 make 0xCB, type 9 makes 0x200,
    // types 19 to 21 make 0x380000 and type 27 makes 0x08000000.
    EXPECT_EQ(caps.ruleTypeMask[0], 0x083802CBu);
    EXPECT_EQ(caps.typeMask, 0x106u);
    EXPECT_EQ(caps.limits, 0x14140F04u);
    EXPECT_EQ(caps.scenes[0].rules[1].subMask, 9);
    // Every successful build is paired with this call before the record is filled again.
    ANLS_capsDeInit(&caps);

    ASSERT_EQ(build({0, 96}, caps), 0);
    // Scene 0 alone gives 0x106, and this mask is replaced, not combined.
    EXPECT_EQ(caps.typeMask, 1u);  // ObjectMonitor comes later and replaces it
    ANLS_capsDeInit(&caps);

    // Each scene adds its flag to its word; the flags of earlier scenes stay.
    ASSERT_EQ(build({0, 6, 8}, caps), 0);
    // Scenes 0, 6 and 8 set the bits of their own numbers in the first flag word.
    EXPECT_EQ(caps.feature, 0x1u | 0x40u | 0x100u);
    ANLS_capsDeInit(&caps);
    ASSERT_EQ(build({64, 72}, caps), 0);
    // Scenes 64 and 72 set bits 0 and 8 here, their numbers less 64.
    EXPECT_EQ(caps.flagB, 0x1u | 0x100u);
    ANLS_capsDeInit(&caps);

    ASSERT_EQ(build({91, 193}, caps), 0);
    // Scene 91 adds 14 and scene 193 two more, in that order. The entries carry the rule type in
    // typeMask.
    ASSERT_EQ(caps.extraRuleCnt, 16u);
    EXPECT_EQ(caps.extraRules[0].typeMask, 21u);
    EXPECT_EQ(caps.extraRules[13].typeMask, 460u);
    EXPECT_EQ(caps.extraRules[14].typeMask, 499u);
    EXPECT_EQ(caps.extraRules[15].typeMask, 514u);
    EXPECT_EQ(caps.ruleTypeMask[0], 0u);  // their types stay out of the mask
    EXPECT_EQ(caps.scenes[0].sceneWord, 4u);
    // Type 514 does not fit one byte: the high part is 2 and the low part 2, as 2 * 256 + 2 = 514.
    EXPECT_EQ(caps.scenes[1].rules[1].typeHi, 514 >> 8);
    ANLS_capsDeInit(&caps);

    m_log.clear();
    ASSERT_EQ(build({42, 79, 29}, caps), 0);
    // Scene 42 has no capability defaults: it is logged and takes no entry, and the build goes on.
    EXPECT_EQ(m_log.count("Supported intel-type(42) !\n"), 1);
    EXPECT_EQ(caps.sceneCnt, 2);
    // The scenes come out by rising number, because the bit set does not keep the order in which
    // they were given.
    EXPECT_EQ(caps.scenes[0].scene, 29);
    EXPECT_EQ(caps.scenes[0].sceneFlag, 1);
    EXPECT_EQ(caps.scenes[0].rules[0].flags, 4);
    EXPECT_EQ(caps.scenes[1].ruleCnt, 2);  // smoke and fire: rules 10 and 11
    EXPECT_EQ(caps.scenes[1].rules[1].typeLo, 11);
    ANLS_capsDeInit(&caps);
    // Refused without either argument.
    EXPECT_EQ(ANLS_capsInit(nullptr, nullptr), -1);
}

// Snap modes: the intrusion and crowd-map scenes take theirs from channel 0's product
// configuration (whatever another channel says), the parking-space scene has 2, others none.
TEST_F(Anls_Cfg, capabilitySnapModesComeFromChannelZero) {
    // Channel 1 comes first in the file and has another value, so taking the first matching entry
    // instead of channel 0's would give 9.
    pd(R"({"algCfg": [
      {"chnId": 1, "algCaps": [{"sceneType": "videoAnalyseSceneNormal", "snapModeMask": 9}]},
      {"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneNormal", "snapModeMask": 5},
                               {"sceneType": "videoAnalyseSceneCrowdDistriMap", "snapModeMask": 6},
                               {"sceneType": "videoAnalyseSceneTraffic", "snapModeMask": 7}]}]})");
    ASSERT_EQ(start(), 0);
    uint64_t set[10] = {};
    for (uint32_t s : {0u, 6u, 37u, 64u}) set[s / 64] |= 1ull << (s % 64);
    VideoAnalyseCaps caps;
    ASSERT_EQ(ANLS_capsInit(set, &caps), 0);
    ASSERT_EQ(caps.sceneCnt, 4);
    // Scene and expected snap mode. The 7 configured for scene 6 is ignored, and scene 64 has 2
    // although the file does not mention it.
    const uint8_t want[][2] = {{0, 5}, {6, 0}, {37, 6}, {64, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(caps.scenes[i].scene, want[i][0]) << i;
        EXPECT_EQ(caps.scenes[i].snapMode, want[i][1]) << i;
    }
    ANLS_capsDeInit(&caps);
}

// Every scene of the board's table on its own: its type mask, the flag bits it adds and its
// rules in order (type:type mask, "/sub-mask" where it is not 0), with the entry's capacity.
TEST_F(Anls_Cfg, channelCapabilityTableRowByRow) {
    ASSERT_EQ(start(), 0);
    // Turns a one-scene record into a single line of text, so that a mismatch prints the whole row
    // at once. The # flag of printf writes 0 without the 0x prefix, which is why the expected
    // texts show a plain 0.
    auto describe = [](const VideoAnalyseCaps& c) {
        char head[160];
        std::snprintf(head, sizeof head, "mask %#x F %#x A %#x B %#x C %#x D %#x E %#x |",
                      c.typeMask, c.feature, c.flagA, c.flagB, c.flagC, c.flagD, c.flagE);
        std::string text = head;
        if (c.sceneCnt != 1) return text + " scenes " + std::to_string(c.sceneCnt);
        const ANLS_CAPS_SCENE& s = c.scenes[0];
        for (uint8_t i = 0; i < s.ruleCnt; ++i) {
            const ANLS_CAPS_RULE& r = s.rules[i];
            char rule[48];
            // Joins the two bytes of the type: low 1 and high 1 give 285 - 28 = 257, and 514 comes
            // from 2 and 2.
            std::snprintf(rule, sizeof rule, " %u:%#x", r.typeLo | (r.typeHi << 8), r.typeMask);
            text += rule;
            if (r.subMask != 0) text += "/" + std::to_string(r.subMask);
        }
        return text + " cap " + std::to_string(s.capacity);
    };
    // The leading blank matters: each() copies the blank in front of every type into its output,
    // where it separates the rules.
    const std::string traffic = " 34 43 39 41 42 52 50 57 37 48 49 54 79 70 86";
    auto each = [](const std::string& types, const char* mask) {
        std::string out;
        size_t at = 0;
        while (at < types.size()) {
            // Searches from at + 1 to pass the blank that begins the current type. " 62 63" with
            // the mask 0x1 becomes " 62:0x1 63:0x1".
            size_t next = types.find(' ', at + 1);
            if (next == std::string::npos) next = types.size();
            out += types.substr(at, next - at) + ":" + mask;
            at = next;
        }
        return out;
    };
    // The capacity may exceed the number of rules, as in scene 69 with three rules and room for
    // 16.
    const struct {
        uint32_t scene;
        std::string want;
    } rows[] = {
        {0,
         "mask 0x106 F 0x1 A 0 B 0 C 0 D 0 E 0 | 0:0x106 1:0x106/9 3:0x1 7:0x106/1 6:0x1 "
         "19:0x1 20:0x1 21:0x1 9:0x1 27:0x1 cap 10"},
        {6, "mask 0x20024 F 0x40 A 0 B 0 C 0 D 0 E 0 |" + each(traffic, "0x20024") + " cap 15"},
        {8, "mask 0 F 0x100 A 0 B 0 C 0 D 0 E 0 | 23:0x40 cap 1"},
        {11, "mask 0 F 0x800 A 0 B 0 C 0 D 0 E 0 | 14:0x2 29:0x2 142:0x2 169:0x2 cap 4"},
        {26, "mask 0x24 F 0x4000000 A 0 B 0 C 0 D 0 E 0 |" +
                 each(" 36 83 84 85 155" + traffic + " 65 98 99 33 194", "0x24") + " cap 25"},
        {29,
         "mask 0x20046 F 0x20000000 A 0 B 0 C 0 D 0 E 0 | 23:0x40 151:0x2 152:0x4 "
         "153:0x20000 cap 4"},
        {34, "mask 0x20024 F 0 A 0x4 B 0 C 0 D 0 E 0 |" +
                 each(" 34 43 39 58 41 42 52 50 57 46 38 48 49 54 79 86", "0x20024") + " cap 16"},
        {37, "mask 0x2 F 0 A 0x20 B 0 C 0 D 0 E 0 | 157:0 cap 1"},
        {53, "mask 0x2 F 0 A 0x200000 B 0 C 0 D 0 E 0 | 182:0x2 184:0x2 cap 2"},
        {55, "mask 0x1 F 0 A 0x800000 B 0 C 0 D 0 E 0 | 64:0x1 cap 1"},
        {64,
         "mask 0x20004 F 0 A 0 B 0x1 C 0 D 0 E 0 |" + each(" 62 63 21 213", "0x20004") + " cap 4"},
        {69, "mask 0 F 0 A 0 B 0x20 C 0 D 0 E 0 | 197:0x4 198:0x4 29:0x4 cap 16"},
        {72, "mask 0x20007 F 0 A 0 B 0x100 C 0 D 0 E 0 |" + each(" 65 98 99 33 194", "0x20007") +
                 " cap 5"},
        {79, "mask 0x1 F 0 A 0 B 0x8000 C 0 D 0 E 0 | 10:0x1 11:0x1 cap 2"},
        {88, "mask 0x1 F 0 A 0 B 0x1000000 C 0 D 0 E 0 | 233:0x1 cap 1"},
        {91, "mask 0x1 F 0 A 0 B 0x8000000 C 0 D 0 E 0 |" +
                 each(" 21 33 43 65 37 196 67 64 11 10 98 99 194 460", "0x1") + " cap 14"},
        {96, "mask 0x1 F 0 A 0 B 0 C 0x1 D 0 E 0 | 3:0x1 20:0x1 cap 2"},
        {106, "mask 0 F 0 A 0 B 0 C 0x400 D 0 E 0 | 227:0x1 cap 1"},
        {131, "mask 0x1 F 0 A 0 B 0 C 0 D 0x8 E 0 | 285:0x1 cap 1"},
        {135,
         "mask 0x1 F 0 A 0 B 0 C 0x80 D 0 E 0 | 0:0x1 1:0x1/9 3:0x1 5:0x1 7:0x1/1 6:0x1 "
         "19:0x1 20:0x1 21:0x1 9:0x1 17:0x1/32 27:0x1 cap 12"},
        {191, "mask 0x1 F 0 A 0 B 0 C 0 D 0 E 0x80000000 | 498:0 cap 1"},
        {193, "mask 0x1 F 0 A 0 B 0 C 0 D 0 E 0 | 499:0x1 514:0x1 cap 2"},
    };
    for (const auto& row : rows) {
        uint64_t set[10] = {};
        // A single bit per build, so that nothing in the row can come from another scene.
        set[row.scene / 64] |= 1ull << (row.scene % 64);
        VideoAnalyseCaps caps;
        ASSERT_EQ(ANLS_capsInit(set, &caps), 0) << row.scene;
        EXPECT_EQ(describe(caps), row.want) << "scene " << row.scene;
        EXPECT_EQ(caps.scenes[0].scene, row.scene);
        const bool traffic = row.scene == 6 || row.scene == 26 || row.scene == 34 ||
                             row.scene == 55 || row.scene == 72 || row.scene == 91;
        EXPECT_EQ(caps.scenes[0].sceneWord, traffic ? 4u : 0u) << "scene " << row.scene;
        EXPECT_EQ(caps.scenes[0].sceneFlag, row.scene == 29 ? 1 : 0) << "scene " << row.scene;
        // The rule types go to the mask, or for four scenes to the extra rules instead.
        const bool extra =
            row.scene == 91 || row.scene == 131 || row.scene == 191 || row.scene == 193;
        const ANLS_CAPS_SCENE& sc = caps.scenes[0];
        EXPECT_EQ(caps.extraRuleCnt, extra ? sc.ruleCnt : 0u) << "scene " << row.scene;
        for (uint8_t i = 0; i < sc.ruleCnt; ++i) {
            const unsigned type = sc.rules[i].typeLo | (sc.rules[i].typeHi << 8);
            // The mask has a bit for types up to 255 only; larger ones such as 285 or 499 are left
            // to the check of the extra rules' count.
            if (type > 255) continue;
            // Word type / 32, bit type % 32: type 37 is bit 5 of the second word. For the four
            // extra-rule scenes the bit must be clear.
            EXPECT_EQ((caps.ruleTypeMask[type / 32] >> (type % 32)) & 1u, extra ? 0u : 1u)
                << "scene " << row.scene << " type " << type;
        }
        ANLS_capsDeInit(&caps);
    }
}

// What a record holds beyond the table: the fixed bytes, rule entries that only the object scene
// marks, spare entries and extra entries that hold nothing but their type, and a scene added
// directly that counts only when it has defaults.
TEST_F(Anls_Cfg, capabilityRecordBeyondTheTable) {
    ASSERT_EQ(start(), 0);
    auto build = [](std::initializer_list<uint32_t> scenes, VideoAnalyseCaps& caps) {
        uint64_t set[10] = {};
        for (uint32_t s : scenes) set[s / 64] |= 1ull << (s % 64);
        return ANLS_capsInit(set, &caps);
    };
    VideoAnalyseCaps caps;
    // Blocks of the size that the vehicle-distribution entries take, left dirty for the next one.
    ASSERT_EQ(build({34}, caps), 0);
    ASSERT_EQ(caps.scenes[0].capacity, 16);
    // Fills all 16 entries with a pattern before they are given back. If the next build gets the
    // same memory, a spare entry it does not clear would show the pattern.
    std::memset(caps.scenes[0].rules, 0xa5, 16 * sizeof(ANLS_CAPS_RULE));
    ANLS_capsDeInit(&caps);

    ASSERT_EQ(build({69, 91, 0, 42}, caps), 0);
    EXPECT_EQ(caps.fixed[0], 0x20);
    EXPECT_EQ(caps.fixed[1], 0x02);
    EXPECT_EQ(caps.fixed[2], 0x04);
    // Four scenes were asked for, but 42 has no defaults, so the entries are 0, 69 and 91 in this
    // order.
    ASSERT_EQ(caps.sceneCnt, 3);
    const ANLS_CAPS_SCENE& distri = caps.scenes[1];
    ASSERT_EQ(distri.scene, 69);
    ASSERT_EQ(distri.capacity, 16);
    const ANLS_CAPS_RULE zero{};
    for (int i = 0; i < 16; ++i) {
        if (i < distri.ruleCnt) {
            EXPECT_EQ(distri.rules[i].flags, 0) << i;
        } else {
            // Entries beyond the rule count must be all zero, not merely unused.
            EXPECT_EQ(std::memcmp(&distri.rules[i], &zero, sizeof zero), 0) << "spare " << i;
        }
    }
    ASSERT_EQ(caps.extraRuleCnt, 14u);
    for (uint32_t i = 0; i < caps.extraRuleCnt; ++i) {
        ANLS_CAPS_RULE only{};
        // Copies over the one field that may differ, so the comparison covers every other byte of
        // the entry.
        only.typeMask = caps.extraRules[i].typeMask;
        EXPECT_EQ(std::memcmp(&caps.extraRules[i], &only, sizeof only), 0) << "extra " << i;
    }

    // The slot that the scene without defaults left: it stays free, a scene with defaults fills it.
    EXPECT_EQ(ANLS_capsSetScene(42, &caps), -1);
    EXPECT_EQ(caps.sceneCnt, 3);
    EXPECT_EQ(ANLS_capsSetScene(79, &caps), 0);
    ASSERT_EQ(caps.sceneCnt, 4);
    // The added scene goes behind the others, so entries are in rising order only as far as one
    // build made them.
    EXPECT_EQ(caps.scenes[3].scene, 79);
    EXPECT_EQ(caps.scenes[3].ruleCnt, 2);
    EXPECT_EQ(ANLS_capsSetScene(0, nullptr), -1);
    ANLS_capsDeInit(&caps);
    // Without a supported-scene set there is nothing to count: the build fails.
    EXPECT_EQ(ANLS_capsInit(nullptr, &caps), -1);
    // Without a record there is nothing to build, whatever the scenes.
    m_log.clear();
    // Bit 0 of the first word, scene 0, so the missing record is the only reason left to fail.
    const uint64_t normal[10] = {1};
    EXPECT_EQ(ANLS_capsInit(normal, nullptr), -1);
    EXPECT_EQ(m_log.count("Input param caps is NULL\n"), 1);
}

}  // namespace
}  // namespace dsptest
