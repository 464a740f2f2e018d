// The face analysis scenario (scenarios/faceanalysis) without the analysis core: a frame of the
// stand-in video is held as the analysis would hold it, the face result of that frame goes to
// the channel's scene, and the snapshot it makes is followed through the stand-in snapshot
// service to the passer-by person with its stored cut-out and feature.
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/analyser/BusinessConfig.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/faceanalysis/FaceAnalysisComponent.h"
#include "app/business/faceanalysis/FaceAnalysisScene.h"
#include "app/business/faceanalysis/FaceAnalysisSnapRule.h"
#include "app/business/facelibrary/FacePasserbyHelper.h"
#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "app/config/JsonAccess.h"
#include "platform/components/test/PictureCheck.h"
#include "platform/sdk/zvop_scene.h"
#include "platform/sdk/zvop_yuv.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

std::string sourceFile(const std::string& relative) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/" + relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FaceAnalysisScenario : public FaceLibraryTest {
protected:
    void SetUp() override {
        FaceLibraryTest::SetUp();
        m_scenario = parse(sourceFile("scenarios/faceanalysis/platform.json"));
        ASSERT_TRUE(m_scenario.isObject());
        writeFile("/scenario/video.json", sourceFile("scenarios/faceanalysis/video.json"));
        ZVOP_SCENE_reset();
        platform(m_scenario["productDefinition"], m_scenario["configs"]);
        m_double.rawFormat = true;
        CObjectCompareServerJson* library = &server();
        m_helper.reset(new CFacePasserbyHelper(0, library, m_compare.get()));
        m_helper->init();
    }
    void TearDown() override {
        if (m_scene != nullptr) {
            m_scene->deinit();
            m_component->destroyScene(m_scene);
        }
        m_component.reset();
        if (m_video != nullptr) ZVOP_YUV_close(&m_video);
        m_rule.reset();
        m_helper.reset();
        FaceLibraryTest::TearDown();
    }
    // The channel's scene with the business configuration of the scenario, and the line's
    // snapshot rule on this camera's library.
    void startScene() {
        m_component.reset(new CFaceAnalysisComponent("FaceAnalysis"));
        m_component->initComponent();
        FaceAnalysisSnapDeps deps;
        CObjectCompareServerJson* library = &server();
        deps.library = [library] { return library; };
        deps.passerby = [this](uint32_t ch) { return ch == 0 ? m_helper.get() : nullptr; };
        deps.alarms = []() -> CObjectAnalysisEventHandler* { return nullptr; };
        CFeatureAnalyser* analyser = m_analyser.get();
        deps.analyser = [analyser] { return analyser; };
        m_rule = std::make_shared<CFaceAnalysisSnapRule>("FaceAnalysis", deps);
        // In place of the line's own rule, which gives its finished groups up as it goes.
        CIntelliSnapMgr::instance()->registerSnapRule("FaceAnalysis", "FaceAnalysis", m_rule);
        m_rule->init();
        const Json::Value& business = m_scenario["businesses"][0];
        m_scene = new CFaceAnalysisScene(m_component.get(), false);
        m_scene->setChannel(business["channel"].asInt());
        m_scene->initConfigHandlers();
        CBusinessConfig config(business["channel"].asInt(), -1, "FaceAnalysis");
        config.setGlobalConfig(business["config"]["Global"]);
        config.setModuleConfig(business["config"]["Module"]);
        config.setRuleConfig(business["config"]["Rule"]);
        m_scene->updateConfig(config, std::make_shared<Json::Value>(business["config"]["Rule"]));
    }
    std::vector<Json::Value> outLines(const std::string& name) {
        std::istringstream in(readFile("/scenario/out/" + name));
        std::vector<Json::Value> out;
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(parse(line));
        return out;
    }

    Json::Value m_scenario;
    std::unique_ptr<CFacePasserbyHelper> m_helper;
    std::unique_ptr<CFaceAnalysisComponent> m_component;
    CFaceAnalysisScene* m_scene = nullptr;
    std::shared_ptr<CFaceAnalysisSnapRule> m_rule;
    ZVOP_YUV_HANDLE m_video = nullptr;
};

TEST_F(FaceAnalysisScenario, aNewFaceBecomesAPasserbyWithItsPictureAndFeature) {
    startScene();
    ZVOP_YUV_OPEN_PARAM open{};
    ASSERT_EQ(ZVOP_YUV_open(&open, &m_video), 0);
    ZVOP_YUV_FRAME frame{};
    ASSERT_EQ(ZVOP_YUV_getFrame(m_video, &frame), 0);
    ZVOP_SCENE_BOX boxes[2];
    ASSERT_EQ(ZVOP_SCENE_objectBoxes(0, frame.frmSeq, boxes, 2), 2);

    // The first box as the face analysis reports it: one face of rule 1 with its feature.
    std::vector<uint8_t> feature(1024, 0x5a);
    VideoAnalyseObject face{};
    face.id = 21;
    face.kind = ANLS_OBJ_FACE;
    face.x1 = boxes[0].left * 1024 / frame.width;
    face.y1 = boxes[0].top * 1024 / frame.height;
    face.x2 = boxes[0].right * 1024 / frame.width;
    face.y2 = boxes[0].bottom * 1024 / frame.height;
    face.cx = (face.x1 + face.x2) / 2;
    face.cy = (face.y1 + face.y2) / 2;
    face.frameId = frame.frmSeq;
    // The face's attributes: an adult the comparison found new ("IsNewPassby").
    VideoAnalyseAttr attributes{};
    attributes.bytes[1] = 30;
    attributes.bytes[42] = 1;
    face.attr = &attributes;
    face.extraData = feature.data();
    face.extraLen = static_cast<uint32_t>(feature.size());
    VideoAnalyseObject* objects[] = {&face};
    uint32_t ids[] = {face.id};
    VideoAnalyseEvent event{};
    event.ruleId = 1;
    event.ruleType = 127;
    event.objectId = face.id;
    event.objNumOfEvent = 1;
    event.objIds = ids;
    event.objects = objects;
    event.snapMark = 1;
    VideoAnalysePacket result{};
    result.objectNum = 1;
    result.objects = &face;
    result.frameSeq = frame.frmSeq;
    result.utc = 1736157600;
    result.eventNum = 1;
    result.events = &event;
    m_scene->handlePacket(&result, true, 0);
    m_scene->handlePacket(&result, false, 0);

    const std::vector<Json::Value> snaps = outLines("snapshots.jsonl");
    ASSERT_EQ(snaps.size(), 1u);
    const Json::Value& doc = snaps[0]["doc"][0];
    ASSERT_EQ(doc["SnapEncodeInfo"].size(), 2u) << compact(doc["SnapEncodeInfo"]);
    const Json::Value& data = doc["NormalInfo"][0]["Event"]["Events"][0]["Data"];
    EXPECT_EQ(data["Name"].asString(), "FaceRecognition");
    // The rule asks for the boxes of the detected faces on the scene picture.
    ASSERT_EQ(doc["NormalInfo"][0]["DetectionBox"].size(), 1u) << compact(doc["NormalInfo"][0]);
    ASSERT_TRUE(data.isMember("PassbyInfos")) << compact(data);
    const std::string uid = data["Passerby"]["UID"].asString();
    ASSERT_FALSE(uid.empty());

    Json::Value answer;
    for (const Json::Value& line : outLines("platform.jsonl"))
        if (line["event"] == "snapAnswer") answer = line["result"];
    const Json::Value& stored = answer["Data"]["SnapPicInfoPaasby"];
    ASSERT_EQ(stored.size(), 1u) << compact(answer);
    const std::string path = stored[0]["passbyPath"]["imagePath"].asString();
    kv::test::DecodedLuma cutout;
    ASSERT_TRUE(kv::test::decodeLumaFile(real(path), cutout)) << path;
    EXPECT_GE(cutout.width, boxes[0].right - boxes[0].left);
    // The copy is the cut-out of the held frame at the face's rectangle (0..8191).
    const Json::Value& rect = doc["SnapEncodeInfo"][1]["Rect"];
    const int x = (rect[0].asInt() * frame.width / 8192) & ~1,
              y = (rect[1].asInt() * frame.height / 8192) & ~1;
    EXPECT_GT(kv::test::lumaPsnr(cutout, reinterpret_cast<const uint8_t*>(frame.virAddr),
                                 frame.stride, x, y),
              30.0);

    // The answer reached the rule: the person has its picture and feature.
    EXPECT_EQ(scalar("select ImagePath from FaceInfoTable where FaceId=" + uid), path);
    EXPECT_EQ(scalar("select length(FeatureValue) from FeatureValueTable where ObjectId=" + uid),
              "1024");
    EXPECT_EQ(m_rule->bundleCount(), 0u);
    ASSERT_EQ(ZVOP_YUV_releaseFrame(m_video, &frame), 0);
}

}  // namespace
}  // namespace facelib_test
