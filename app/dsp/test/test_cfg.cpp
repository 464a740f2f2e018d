// The platform AI configuration: product and service files merged over the built-in defaults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/dsp/anls_caps.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/ivf.h"
#include "app/dsp/test/DspTestSupport.h"
#include "app/dsp/wkf_box.h"

namespace dsptest {
namespace {

class Anls_Cfg : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(
            m_root.path() + "/scenario/video.json",
            R"({"channels": [{"source": "scene"}, {"source": "scene"}, {"source": "scene"}]})");
        ZVOP_SCENE_reset();
        IVF_INIT_PARAM p{0, 0, 0, 1, 8};
        ASSERT_EQ(IVF_init(&p), 0);
    }
    void TearDown() override {
        if (m_started) {
            EXPECT_EQ(ANLS_cfgDeInit(), 0);
        }
        IVF_deInit();
    }
    int start() {
        int rc = ANLS_cfgInit();
        m_started = rc == 0;
        return rc;
    }
    void pd(const std::string& json) { writeFile(m_root.path() + "/app/pd/sys_ai_pd_cfg", json); }
    void svc(const std::string& json) { writeFile(m_root.path() + "/app/pd/sys_ai_svc_cfg", json); }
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
    EXPECT_EQ(info.supportScene[0], 1u);
    EXPECT_EQ(info.packetSize, 262144u);
    EXPECT_STREQ(info.countryCode, "CN");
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
    ASSERT_EQ(ANLS_svcCfgGet(0x1001D, &c), 0);
    EXPECT_EQ(c.ifIndex, 5u);
    EXPECT_EQ(c.wkflIndex, 8u);
    EXPECT_EQ(c.chnId, 1u);
    EXPECT_EQ(c.viGrpCfg.fixedFps, 12);
    EXPECT_EQ(c.viGrpCfg.frameIntervalMs, 83);
    EXPECT_EQ(c.viGrpCfg.fmt[0].imgFormat, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(c.cost), 4), std::string("\x0a\x1e\x64\x00", 4));
    EXPECT_EQ(ANLS_svcCfgGet(0x10011, &c), -1);  // scene 17 has no service
    EXPECT_EQ(m_log.count("[0] Please check config !!!\n"), 1);
    EXPECT_EQ(m_log.count("[13] Please check config !!!\n"), 1);
}

TEST_F(Anls_Cfg, fileSizeLimit) {
    std::string body = R"({"countryCode": "DE"})";
    pd(body + std::string(8191 - body.size(), ' '));
    char buf[ANLS_CFG_BUF_SIZE];
    EXPECT_EQ(ANLS_readCfgfile(ANLS_PD_CFG_FILE, buf, sizeof buf), 0);
    pd(body + std::string(8192 - body.size(), ' '));
    EXPECT_EQ(ANLS_readCfgfile(ANLS_PD_CFG_FILE, buf, sizeof buf), -1);
    EXPECT_EQ(m_log.count("ANLS_readCfgfile failed! bufsize=8192 is too small!\n"), 1);
    EXPECT_EQ(ANLS_readCfgfile(nullptr, buf, sizeof buf), -1);
}

TEST_F(Anls_Cfg, productFileScenesSlotsAndBlocks) {
    std::string entries;
    for (int i = 0; i < 31; ++i)
        entries += R"({"sceneType": "videoAnalyseSceneObjectDetect", "max_channel_nr": 2},)";
    pd(std::string(
           R"({"countryCode": "FRA!", "deviceType": "Barvo", "analyserNum": 4, "supWorkImgDec": 1,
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
          {"sceneType": "videoAnalyseSceneSmokeFire"}]}]})");
    ASSERT_EQ(start(), 0);
    ANLS_PD_INFO info;
    ANLS_pdCfgGetInfo(&info, nullptr);
    EXPECT_STREQ(info.countryCode, "FRA");
    EXPECT_EQ(info.deviceType, 2);
    EXPECT_EQ(info.analyserNum, 4u);
    EXPECT_EQ(info.supWorkImgDec, 1);
    EXPECT_EQ(info.supportScene[0], 1ull | (1ull << 29));  // the unknown name counts as Normal
    uint32_t n = 0;
    ANLS_pdCfgGetSupportSceneNum(info.supportScene, &n);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(m_log.count("ANLS platcfg unknow cfg : videoAnalyseNoSuchScene.\n"), 1);
    EXPECT_EQ(m_log.count("ANLS pdCfg invalid chnId:3.\n"), 1);
    EXPECT_EQ(m_log.count("ANLS pdCfg need set chnId.\n"), 1);

    ANLS_PD_ALG_CFG a = lookup(0, 1);  // the first of two entries, cut to its width
    EXPECT_EQ(a.u.ivs.rulesMaxNum, 300 & 0xff);
    EXPECT_STREQ(a.u.ivs.pAlgLibPath, "libmine.so");
    EXPECT_EQ(a.u.ivs.pCfgFilePath, nullptr);    // a missing key stays zero
    EXPECT_EQ(a.u.ivs.pModelFilePath, nullptr);  // an empty model path is not copied
    ANLS_PD_ALG_CFG park = lookup(64, 1);
    EXPECT_EQ(park.valid, 1u);
    EXPECT_STREQ(park.u.rpsd.algLibPath, "");  // a slot without a block, not the defaults
    ANLS_PD_ALG_CFG face = lookup(8, 1);
    EXPECT_EQ(face.u.face.funMask[5], 6u);
    ANLS_PD_ALG_CFG tid = lookup(91, 1);
    EXPECT_EQ(tid.u.tid.algFireEnable, 1);
    EXPECT_STREQ(tid.u.tid.articleAlgFilePath, "libzvivs_sdk_article_debug.so");
    EXPECT_EQ(lookup(29, 1).u.bmd.max_channel_nr, 2);
    // The 33rd entry (smoke and fire) found no slot: its lookup gives the (empty) defaults.
    EXPECT_EQ(lookup(79, 1).valid, 0u);
    ANLS_PD_ALG_CFG other = lookup(0, 0);  // no slot for channel 0: defaults
    EXPECT_STREQ(other.u.ivs.pAlgLibPath, "libzvivs_sdk_ivs_debug.so");
}

// Numbers beyond the 64-bit range are no values: the defaults stand and the blocks keep zero.
TEST_F(Anls_Cfg, numbersOutOfRangeLeaveTheDefaults) {
    pd(R"({"analyserNum": 1e300, "packetSize": -1e300, "dspSums": 3,
      "algCfg": [{"chnId": 1, "algCaps": [
          {"sceneType": "videoAnalyseSceneNormal", "rulesMaxNum": 1e300},
          {"sceneType": "videoAnalyseSenceFaceDetection", "funMask": [1e300, 2]}]}]})");
    ASSERT_EQ(start(), 0);
    ANLS_PD_INFO info;
    ANLS_pdCfgGetInfo(&info, nullptr);
    EXPECT_EQ(info.analyserNum, 2u);
    EXPECT_EQ(info.packetSize, 262144u);
    EXPECT_EQ(info.dspSums, 3);
    EXPECT_EQ(m_log.count("ANLS pdCfg ivs.rulesMaxNum is not a number.\n"), 1);
    EXPECT_EQ(lookup(0, 1).u.ivs.rulesMaxNum, 0);
    ANLS_PD_ALG_CFG face = lookup(8, 1);
    EXPECT_EQ(face.u.face.funMask[0], 0u);
    EXPECT_EQ(face.u.face.funMask[1], 2u);
}

TEST_F(Anls_Cfg, serviceFileOverridesAddsAndFillsVideoGroups) {
    svc(R"({"dspRunCfg": [
        {"chnId": 65535, "run": [{"sceneType": "videoAnalyseSceneObjectDetect", "service": "Ivs", "cost": [1, 2, 3]}]},
        {"chnId": 2, "run": [{"sceneType": "videoAnalyseSceneNormal", "service": "Pc", "cost": [7], "vigrp": "fast",
                              "chip": 1}]},
        {"chnId": 1, "run": [{"sceneType": "videoAnalyseSceneNormal", "service": "Ivs", "cost": [7], "vigrp": "nosuch"}]}],
      "videoCfg": [{"tag": "fast", "video": {"fps": 25, "ratePolicy": "flexible", "mode": "polling", "dataFormat": [
          {"id": 1, "imgWidth": 640, "imgHeight": 360, "imgFormat": "NV12"}, {"id": 2, "imgWidth": 1, "imgHeight": 1, "imgFormat": "NV21"},
          {"id": 3, "imgWidth": 1, "imgHeight": 1, "imgFormat": "NV21"}, {"id": 4, "imgWidth": 1, "imgHeight": 1, "imgFormat": "NV21"},
          {"id": 5, "imgWidth": 1, "imgHeight": 1, "imgFormat": "NV21"}, {"id": 6, "imgWidth": 1, "imgHeight": 1, "imgFormat": "NV21"},
          {"id": 7, "imgWidth": 1, "imgHeight": 1, "imgFormat": "NV21"}]}},
        {"sceneType": "videoAnalyseSceneSmokeFire", "video": {"fps": 0}}]})");
    ASSERT_EQ(start(), 0);
    ANLS_SVC_CFG c{};
    ASSERT_EQ(ANLS_svcCfgGet(0x1001D, &c), 0);  // the any-channel default was replaced
    EXPECT_EQ(c.ifIndex, 1u);
    EXPECT_EQ(c.cost[2], 3);
    ASSERT_EQ(ANLS_svcCfgGet(0x20000, &c), 0);  // channel 2 only
    EXPECT_EQ(c.ifIndex, 2u);
    EXPECT_EQ(c.chip, 1);
    EXPECT_EQ(c.viGrpCfg.fixedFps, 25);
    EXPECT_EQ(c.viGrpCfg.frameIntervalMs, 40);
    EXPECT_EQ(c.viGrpCfg.halfIntervalMs, 20);
    EXPECT_EQ(c.viGrpCfg.ratePolicy, ANLS_RATE_FLEXIBLE);
    EXPECT_EQ(c.viGrpCfg.inDataNum, 6);
    EXPECT_EQ(c.viGrpCfg.fmt[0].imgFormat, 3);
    ASSERT_EQ(ANLS_svcCfgGet(0x00000, &c), 0);  // channel 0 keeps the default
    EXPECT_EQ(c.ifIndex, 1u);
    EXPECT_EQ(c.viGrpCfg.fixedFps, 12);
    EXPECT_EQ(m_log.count("default vigrp for chn:1 scene:0 tag:nosuch\n"), 1);
    ASSERT_EQ(ANLS_svcCfgGet(0x0004F, &c), 0);  // smoke and fire: the group of its scene
    EXPECT_EQ(c.viGrpCfg.fixedFps, 0);
    EXPECT_EQ(c.viGrpCfg.frameIntervalMs, 0);
}

TEST_F(Anls_Cfg, brokenServiceFilesFailOrLeaveNothing) {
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
        {"{not json", 0, "parse json err\n"},
    };
    for (const Case& k : cases) {
        svc(k.json);
        m_log.clear();
        IVF_deInit();
        IVF_INIT_PARAM p{0, 0, 0, 1, 8};
        ASSERT_EQ(IVF_init(&p), 0);
        EXPECT_EQ(ANLS_svcGetFullCfg(), k.rc) << k.json;
        EXPECT_EQ(m_log.count(k.log), 1) << k.json;
        ANLS_SVC_CFG c{};
        EXPECT_EQ(ANLS_svcCfgGet(0, &c), -1) << k.json;  // nothing registered
    }
}

TEST_F(Anls_Cfg, channelCapabilityDefaults) {
    ASSERT_EQ(start(), 0);
    auto build = [](std::initializer_list<uint32_t> scenes, VideoAnalyseCaps& caps) {
        uint64_t set[10] = {};
        for (uint32_t s : scenes) set[s / 64] |= 1ull << (s % 64);
        return ANLS_capsInit(set, &caps);
    };
    VideoAnalyseCaps caps;
    ASSERT_EQ(build({0}, caps), 0);
    EXPECT_EQ(caps.sceneCnt, 1);
    EXPECT_EQ(caps.scenes[0].ruleCnt, 10);
    EXPECT_EQ(caps.ruleTypeMask[0], 0x083802CBu);
    EXPECT_EQ(caps.typeMask, 0x106u);
    EXPECT_EQ(caps.limits, 0x14140F04u);
    EXPECT_EQ(caps.scenes[0].rules[1].subMask, 9);
    ANLS_capsDeInit(&caps);

    ASSERT_EQ(build({0, 96}, caps), 0);
    EXPECT_EQ(caps.typeMask, 1u);  // ObjectMonitor comes later and replaces it
    ANLS_capsDeInit(&caps);

    ASSERT_EQ(build({91, 193}, caps), 0);
    ASSERT_EQ(caps.extraRuleCnt, 16u);
    EXPECT_EQ(caps.extraRules[0].typeMask, 21u);
    EXPECT_EQ(caps.extraRules[13].typeMask, 460u);
    EXPECT_EQ(caps.extraRules[14].typeMask, 499u);
    EXPECT_EQ(caps.extraRules[15].typeMask, 514u);
    EXPECT_EQ(caps.ruleTypeMask[0], 0u);  // their types stay out of the mask
    EXPECT_EQ(caps.scenes[0].sceneWord, 4u);
    EXPECT_EQ(caps.scenes[1].rules[1].typeHi, 514 >> 8);
    ANLS_capsDeInit(&caps);

    m_log.clear();
    ASSERT_EQ(build({42, 79, 29}, caps), 0);
    EXPECT_EQ(m_log.count("Supported intel-type(42) !\n"), 1);
    EXPECT_EQ(caps.sceneCnt, 2);
    EXPECT_EQ(caps.scenes[0].scene, 29);
    EXPECT_EQ(caps.scenes[0].sceneFlag, 1);
    EXPECT_EQ(caps.scenes[0].rules[0].flags, 4);
    EXPECT_EQ(caps.scenes[1].ruleCnt, 2);  // smoke and fire: rules 10 and 11
    EXPECT_EQ(caps.scenes[1].rules[1].typeLo, 11);
    ANLS_capsDeInit(&caps);
    EXPECT_EQ(ANLS_capsInit(nullptr, nullptr), -1);
}

}  // namespace
}  // namespace dsptest
