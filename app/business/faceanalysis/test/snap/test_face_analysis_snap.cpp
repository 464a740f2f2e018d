// The face analysis snapshot rule on a real face library (SQLCipher tables, passer-by library,
// alarm outputs through the stand-in adapter): pictures and event documents, candidates from the
// matched persons, exclusion, children and time sections, group alarms, the passer-by road from
// the first sighting to the picture and feature rows, and the overlay items.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/analyser/SnapServiceResponder.h"
#include "app/anls/VideoAnalysePacket.h"
#include "app/business/faceanalysis/FaceAnalysisSnapRule.h"
#include "app/business/facelibrary/FacePasserbyHelper.h"
#include "app/business/facelibrary/ObjectAnalysisEventHandler.h"
#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "app/business/flowstat/FaceFlowStat.h"
#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/framework/Locales.h"
#include "platform/components/StandInPlatform.h"
#include "platform/components/StandInServices.h"
#include "platform/components/test/PictureCheck.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

// The 6th of January 2025 is a Monday.
int64_t at(int day, int h, int m, int s) {
    return januaryTime(day, h, m, s);
}

class RecordingFaceFlow : public IFaceFlowStat {
public:
    void destroy() override {}
    Zorvan::Infra::CVersion getVersion() override {
        return Zorvan::Infra::CVersion("test", 1, 0, 0, "", __DATE__);
    }
    bool stop() override { return true; }
    bool clearOSD(int) override { return true; }
    bool getCaps(FaceFlowCaps&) override { return true; }
    bool addFaceFlowCount(int, int) override { return true; }
    bool addFaceFlowInfo(const FaceFlowInfo& info) override {
        kinds.push_back(info.kind);
        return true;
    }
    bool addStatementsInfo(const Json::Value&) override { return true; }
    bool startFind(const Json::Value&, uint32_t&, uint64_t&) override { return true; }
    bool doFind(uint32_t, uint64_t, uint64_t, uint64_t&, Json::Value&) override { return true; }
    bool stopFind(uint32_t) override { return true; }
    std::vector<int32_t> kinds;
    int count(int32_t kind) const {
        int n = 0;
        for (int32_t k : kinds) n += k == kind;
        return n;
    }
};

struct Face {
    uint32_t id;
    int age;
    std::vector<std::pair<uint64_t, unsigned>> results;  // person id, similarity
    bool compared = true;                                // carries "Recnum"
};

class FaceAnalysisSnap : public FaceLibraryTest {
protected:
    // The library and the passer-by library of channels 0 and 1 at `now`.
    void start(bool snapshotEnable = true, const Json::Value& extraConfigs = Json::Value(),
               unsigned outputs = 0, const char* faceProduct = R"({"Modes": ["Precise"]})") {
        Json::Value product = defaultProduct();
        product["FaceAnalysis"] = parse(faceProduct);
        product["AlgCapsReport"]["FeatureEncodeSN"] = "AB";
        product["PasserbyDB"]["PersonNumber"] = 100;
        Json::Value rule = parse(R"({"Type": "FaceAnalysis", "Enable": true,
            "Config": {"FaceAnalysisMode": 1, "DuplicateRemoval": {"Enable": false, "Time": 5}}})");
        rule["Config"]["DuplicateRemoval"]["Enable"] = m_duplicateRemoval;
        rule["EventHandler"]["SnapshotEnable"] = snapshotEnable;
        Json::Value configs = extraConfigs.isNull() ? Json::Value(Json::objectValue) : extraConfigs;
        configs["VideoAnalyseRule"][0][0] = rule;
        configs["VideoAnalyseRule"][1][0] = rule;
        if (!configs.isMember("Encode"))
            configs["Encode"] =
                parse(R"([{"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]},
                                          {"SnapFormat": [{"Video": {"Width": 1920, "Height": 1080}}]}])");
        platform(product, configs, outputs);
        m_double.rawFormat = true;  // the lookup of matched persons is on
        CObjectCompareServerJson* library = &server();
        for (uint32_t ch = 0; ch < 2; ++ch) {
            m_helpers[ch].reset(
                new CFacePasserbyHelper(ch, library, m_compare.get(), [this] { return m_now; }));
            m_helpers[ch]->init();
        }
        m_alarms.reset(new CObjectAnalysisEventHandler(library, 3600 * 1000, 3600 * 1000));
    }
    void TearDown() override {
        m_rule.reset();
        m_alarms.reset();
        for (auto& h : m_helpers) h.reset();
        FaceLibraryTest::TearDown();
    }
    CFaceAnalysisSnapRule& rule(bool passerbyEnabled = true, size_t maxBundles = 256) {
        FaceAnalysisSnapDeps deps;
        CObjectCompareServerJson* library = &server();
        deps.library = [library] { return library; };
        deps.passerby = [this, passerbyEnabled](uint32_t ch) -> CFacePasserbyHelper* {
            m_asked.insert(ch);
            return passerbyEnabled && ch < 2 ? m_helpers[ch].get() : nullptr;
        };
        deps.alarms = [this] { return m_alarms.get(); };
        CFeatureAnalyser* analyser = m_analyser.get();
        deps.analyser = [analyser] { return analyser; };
        deps.now = [this] { return m_now; };
        deps.flowStat = &m_flow;
        deps.maxBundles = maxBundles;
        m_rule.reset(new CFaceAnalysisSnapRule("FaceAnalysis", deps));
        return *m_rule;
    }
    uint32_t group(const char* name) {
        std::string id;
        EXPECT_TRUE(
            server().createGroup(parse(std::string(R"({"GroupName": ")") + name + "\"}"), id));
        return static_cast<uint32_t>(std::stoul(id));
    }
    uint64_t person(uint32_t groupId, const char* name) {
        FacePersonInfo p{};
        p.GroupId = groupId;
        std::snprintf(p.Name, sizeof p.Name, "%s", name);
        std::snprintf(p.ImagePath, sizeof p.ImagePath, "/mnt/appdata/IPCPersonData/%u/%s.jpg",
                      groupId, name);
        p.Packed = personPacked(2, 2, 0, 1);
        p.Birthday = 45292;
        uint64_t id = 0;
        EXPECT_TRUE(m_dbServer->insertFace(p, id));
        FaceFeatureInfo f{};
        f.ObjectId = id;
        f.ObjectGroupId = groupId;
        f.FeatureStat = 2;
        uint64_t row = 0;
        EXPECT_TRUE(m_dbServer->insertFeatureValue(f, row));
        return id;
    }
    static Json::Value event(const std::vector<Face>& faces, unsigned sequence = 500) {
        Json::Value e =
            parse(R"({"Code": "FaceAnalysis", "Index": 0, "Paramter": {"SnapshotEnable": true,
            "MailEnable": true}, "ExtraData": {}, "Data": {"CountInGroup": 1, "RuleType": "FaceAnalysis",
            "RuleID": 1, "RuleId": 1, "Class": "FaceAnalysis", "Code": "FaceAnalysis", "Source": 9,
            "UTC": 1736157600, "Faces": [], "Objects": []}})");
        e["Data"]["FrameSequence"] = sequence;
        for (const Face& f : faces) {
            Json::Value face =
                parse(R"({"BoundingBox": [1024, 2048, 3072, 4096], "Center": [2048, 3072],
                                         "ObjectType": "HumanFace", "Sex": "Woman", "Feature": "00ff"})");
            face["ObjectID"] = f.id;
            face["Age"] = f.age;
            face["IndexInGroup"] = 2;
            e["Data"]["Faces"].append(face);
            Json::Value object = parse(R"({"FaceQuality": 87, "Angle": [1, 2, 3], "Confidence": 90,
                                           "BoundingBox": [0, 0, 100, 100], "IsNewPassby": 1})");
            object["ObjectID"] = f.id;
            if (f.compared) {
                object["Recnum"] = static_cast<Json::UInt>(f.results.size());
                object["Recresult"] = Json::Value(Json::arrayValue);
                for (const auto& r : f.results) {
                    Json::Value result;
                    result["FeatureId"] = static_cast<Json::UInt64>(r.first);
                    result["Similarity"] = r.second;
                    object["Recresult"].append(result);
                }
            }
            e["Data"]["Objects"].append(object);
        }
        return e;
    }
    // One event through the rule's template operation: element 0 of the document.
    Json::Value snap(const Json::Value& e, int channel = 0,
                     const VideoAnalysePacket* result = nullptr) {
        std::shared_ptr<Json::Value> doc;
        m_items.clear();
        m_alarmList = Json::Value(Json::arrayValue);
        m_rule->setSceneCallback(nullptr, ISnapRule::SceneProc());
        EXPECT_TRUE(m_rule->getSnapInfo(SnapContext(channel, 0, "FaceAnalysis"), e, doc, m_items,
                                        m_alarmList, result));
        return doc ? (*doc)[0] : Json::Value();
    }
    int64_t m_now = at(6, 10, 0, 0);
    bool m_duplicateRemoval = false;  // the line's rules remove repeated passers-by
    std::unique_ptr<CFacePasserbyHelper> m_helpers[2];
    std::unique_ptr<CObjectAnalysisEventHandler> m_alarms;
    std::unique_ptr<CFaceAnalysisSnapRule> m_rule;
    std::set<uint32_t> m_asked;
    std::vector<std::string> lines(const std::string& cameraPath) {
        std::istringstream in(readFile(cameraPath));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(line);
        return out;
    }
    RecordingFaceFlow m_flow;
    SnapDataItems m_items;
    Json::Value m_alarmList;
};

TEST_F(FaceAnalysisSnap, threeFacesGiveFourPicturesAndTheEventDocument) {
    start();
    rule();
    const Json::Value doc =
        snap(event({{10, 30, {}, false}, {11, 30, {}, false}, {12, 30, {}, false}}));
    EXPECT_EQ(doc["TaskInfo"]["SnapMode"].asString(), "Precise");
    const unsigned groupId = doc["TaskInfo"]["GroupID"].asUInt();
    EXPECT_NE(groupId, 500u);  // the task's handler, not the frame
    const Json::Value& encode = doc["SnapEncodeInfo"];
    ASSERT_EQ(encode.size(), 4u);
    for (Json::ArrayIndex i = 0; i < 4; ++i) EXPECT_EQ(encode[i]["Flag"].asUInt(), i);
    const Json::Value& normal = doc["NormalInfo"];
    ASSERT_EQ(normal.size(), 4u);
    EXPECT_EQ(normal[0]["ModifyInEventPathByType"].asString(), ".Events.[0].Data.ImageInfo");
    EXPECT_EQ(normal[3]["ModifyInEventPathByType"].asString(), ".Events.[0].Data.Object.Image");
    EXPECT_EQ(normal[2]["Type"].asString(), "FaceImage");
    const Json::Value& out = normal[0]["Event"]["Events"][0];
    const Json::Value& data = out["Data"];
    EXPECT_FALSE(out.isMember("Image"));
    EXPECT_EQ(data["Name"].asString(), "FaceRecognition");
    EXPECT_EQ(data["CountInGroup"].asInt(), 4);
    EXPECT_EQ(data["IndexInGroup"].asInt(), 1);
    EXPECT_TRUE(data["IsGlobalScene"].asBool());
    EXPECT_EQ(data["Mode"].asInt(), 1);  // no candidates
    EXPECT_EQ(data["Object"]["Image"]["Width"].asInt(), 480);
    EXPECT_EQ(data["Object"]["Image"]["Height"].asInt(), 270);
    EXPECT_EQ(data["FaceQuality"].asInt(), 8700);
    EXPECT_EQ(data["FaceAlignScore"].asInt(), 8700);
    EXPECT_EQ(data["Object"]["FaceQuality"].asInt(), 87);
    // The event carries its face whole: the last one of the frame, as the object describes.
    EXPECT_EQ(data["Face"]["ObjectID"].asUInt(), 12u);
    EXPECT_EQ(data["Face"]["BoundingBox"], data["Object"]["BoundingBox"]);
    EXPECT_EQ(data["Face"]["Sex"].asString(), "Woman");
    // Adult faces without a match: new passers-by for the library.
    EXPECT_EQ(data["PassbyInfos"]["Groupid"].asInt(),
              server().findSpecialGroup("PasserbyDB").GroupId);
    EXPECT_EQ(data["PassbyInfos"]["NeedPushPasserby"].asInt(), 1);
    Json::Value caps;
    server().getCaps(caps);
    EXPECT_EQ(data["PassbyInfos"]["SinglePicMaxLength"].asUInt(),
              caps["SinglePicMaxLength"].isUInt() ? caps["SinglePicMaxLength"].asUInt() : 0u);
    EXPECT_FALSE(data["Passerby"]["UID"].asString().empty());
    EXPECT_EQ(data["IsDuplicateRemove"].asInt(), 0);  // a new passer-by is no repeat
    EXPECT_EQ(normal[0]["Storage"]["PositionMark"].asInt(), 7);
    EXPECT_EQ(doc["MailInfo"]["GroupID"].asUInt(), 500u);
    EXPECT_EQ(doc["MailInfo"]["MailTimeout"].asInt(), 10);
    ASSERT_EQ(m_alarmList.size(), 1u);
    EXPECT_TRUE(m_alarmList[0]["Data"]["WithSnap"].asBool());
    EXPECT_FALSE(m_alarmList[0]["Data"].isMember("Candidates"));
    EXPECT_FALSE(m_alarmList[0].isMember("Paramter"));
    // The alarm's faces are numbered as their pictures.
    for (Json::ArrayIndex i = 0; i < 3; ++i)
        EXPECT_EQ(m_alarmList[0]["Data"]["Faces"][i]["Flag"].asUInt(), i + 1);
    EXPECT_EQ(m_flow.count(0), 3);

    // Snapshots off in the event's handler: no pictures, and the alarm says so.
    Json::Value off = event({{20, 30, {}, false}}, 501);
    off["Paramter"] = parse(R"({"SnapshotEnable": false})");
    const Json::Value none = snap(off);
    EXPECT_TRUE(none["SnapEncodeInfo"].isNull() || none["SnapEncodeInfo"].empty());
    EXPECT_FALSE(none["MailInfo"].isMember("MailEnable"));
    ASSERT_EQ(m_alarmList.size(), 1u);
    EXPECT_FALSE(m_alarmList[0]["Data"]["WithSnap"].asBool());

    // A handler that says nothing of snapshots: pictures as usual, mail, no "WithSnap".
    Json::Value mail = event({{20, 30, {}, false}}, 502);
    mail["Paramter"] = parse(R"({"MailEnable": true})");
    const Json::Value mailed = snap(mail);
    EXPECT_EQ(2u, mailed["SnapEncodeInfo"].size());
    EXPECT_TRUE(mailed["MailInfo"]["MailEnable"].asBool());
    ASSERT_EQ(m_alarmList.size(), 1u);
    EXPECT_FALSE(m_alarmList[0]["Data"].isMember("WithSnap"));
}

TEST_F(FaceAnalysisSnap, matchedPersonsGiveCandidatesAndTheirPictures) {
    start();
    const uint32_t staff = group("staff");
    const uint64_t alice = person(staff, "alice"), bob = person(staff, "bob");
    const uint64_t walker =
        person(static_cast<uint32_t>(server().findSpecialGroup("PasserbyDB").GroupId), "walker");
    struct Case {
        const char* what;
        bool passerbyEnabled;
        std::vector<std::pair<uint64_t, unsigned>> results;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"library person wins over passer-by", true, {{walker, 90}, {alice, 80}}, {"alice"}},
        {"equal similarities: the first", true, {{bob, 80}, {alice, 80}}, {"bob"}},
        {"similarity 0: nobody", true, {{bob, 0}, {alice, 0}}, {}},
        {"without the passer-by library: all in order",
         false,
         {{walker, 90}, {bob, 70}, {alice, 80}},
         {"walker", "bob", "alice"}},
    };
    unsigned sequence = 600;
    for (const Case& c : cases) {
        rule(c.passerbyEnabled);
        m_flow.kinds.clear();
        const Json::Value doc = snap(event({{10, 40, c.results}}, ++sequence));
        const Json::Value& scene = doc["NormalInfo"][0];
        const Json::Value& candidates = scene["Event"]["Events"][0]["Data"]["Candidates"];
        ASSERT_EQ(candidates.size(), c.names.size()) << c.what;
        EXPECT_EQ(scene["ExtraPicture"].size(), c.names.size()) << c.what;
        for (Json::ArrayIndex k = 0; k < c.names.size(); ++k) {
            EXPECT_EQ(candidates[k]["Person"]["Name"].asString(), c.names[k]) << c.what;
            EXPECT_EQ(candidates[k]["Person"]["Image"][0]["IndexInData"].asUInt(), k);
            const Json::Value& picture = scene["ExtraPicture"][k];
            EXPECT_EQ(picture["Path"].asString(),
                      "/mnt/appdata/IPCPersonData/" +
                          candidates[k]["Person"]["GroupID"].asString() + "/" + c.names[k] +
                          ".jpg");
            EXPECT_EQ(
                picture["ModifyInEvent"][1]["Path"].asString(),
                ".Events.[0].Data.Candidates.[" + std::to_string(k) + "].Person.Image.[0].Length");
        }
        EXPECT_EQ(m_flow.count(1), static_cast<int>(c.results.size()))
            << c.what;  // all in their sections
        EXPECT_EQ(m_flow.count(0), 1) << c.what;
        EXPECT_EQ(m_alarmList[0]["Data"]["Candidates"], candidates) << c.what;
        EXPECT_FALSE(m_alarmList[0]["Data"].isMember("PassbyInfos"))
            << c.what;  // matched: no new passer-by
        // A passer-by among the candidates is named in the event, not as a duplicate; without
        // candidates the face is recorded as a new passer-by instead.
        const Json::Value& data = scene["Event"]["Events"][0]["Data"];
        const bool walks = std::find(c.names.begin(), c.names.end(), "walker") != c.names.end();
        ASSERT_EQ(data.isMember("Passerby"), walks || c.names.empty()) << c.what;
        EXPECT_EQ(data.isMember("PassbyInfos"), c.names.empty()) << c.what;
        if (walks) {
            EXPECT_EQ(data["Passerby"]["UID"].asString(), std::to_string(walker)) << c.what;
            EXPECT_EQ(data["IsDuplicateRemove"].asInt(), 0) << c.what;
        }
    }

    // The person document of the library.
    Json::Value doc;
    ASSERT_TRUE(m_rule->findObject(alice, doc));
    EXPECT_EQ(doc["Birthday"].asString(), "2024-01-02");
    EXPECT_EQ(doc["Sex"].asString(), "Female");
    EXPECT_EQ(doc["CertificateType"].asString(), "Passport");
    EXPECT_EQ(doc["GroupName"].asString(), "staff");
    EXPECT_EQ(doc["UID"].asString(), std::to_string(alice));
    EXPECT_FALSE(m_rule->findObject(99999, doc));
}

TEST_F(FaceAnalysisSnap, exclusionChildrenAndTimeSections) {
    start();
    const uint32_t staff = group("staff");
    const uint64_t alice = person(staff, "alice");
    const uint64_t barred =
        person(static_cast<uint32_t>(server().findSpecialGroup("ExcludeDB").GroupId), "barred");
    rule();
    // An excluded person among the results: nothing for the face.
    Json::Value doc = snap(event({{10, 40, {{alice, 80}, {barred, 95}}}}, 700));
    const Json::Value& data = doc["NormalInfo"][0]["Event"]["Events"][0]["Data"];
    EXPECT_FALSE(data.isMember("Candidates"));
    EXPECT_TRUE(m_flow.kinds.empty());
    const std::string passersBy = "select count(*) from FaceInfoTable where FaceGroupId=" +
                                  std::to_string(server().findSpecialGroup("PasserbyDB").GroupId);
    EXPECT_EQ(scalar(passersBy), "0");

    // A child that matched nobody is no passer-by.
    doc = snap(event({{11, 12, {}}}, 701));
    EXPECT_EQ(scalar(passersBy), "0");
    const Json::Value& child = doc["NormalInfo"][0]["Event"]["Events"][0]["Data"];
    EXPECT_FALSE(child.isMember("PassbyInfos"));
    EXPECT_FALSE(child.isMember("Passerby"));
    doc = snap(event({{14, 17, {}}}, 705));
    EXPECT_EQ(scalar(passersBy), "0") << "17 is still a child's age";
    EXPECT_FALSE(doc["NormalInfo"][0]["Event"]["Events"][0]["Data"].isMember("PassbyInfos"));
    // At 18 the face is an adult's: it becomes a passer-by.
    doc = snap(event({{13, 18, {}}}, 702));
    EXPECT_EQ(scalar(passersBy), "1");
    EXPECT_TRUE(doc["NormalInfo"][0]["Event"]["Events"][0]["Data"].isMember("PassbyInfos"));

    // At 00:00:00 the whole-day section "00:00:00-23:59:59" has not begun.
    m_now = at(6, 0, 0, 0);
    m_flow.kinds.clear();
    doc = snap(event({{12, 40, {{alice, 80}}}}, 702));
    EXPECT_FALSE(doc["NormalInfo"][0]["Event"]["Events"][0]["Data"].isMember("Candidates"));
    EXPECT_EQ(m_flow.count(1), 0);
    m_now = at(6, 0, 0, 1);
    doc = snap(event({{13, 40, {{alice, 80}}}}, 703));
    EXPECT_EQ(doc["NormalInfo"][0]["Event"]["Events"][0]["Data"]["Candidates"].size(), 1u);
}

TEST_F(FaceAnalysisSnap, groupAlarmsReachTheAdapterOutputs) {
    start(true, Json::Value(), 2);
    const uint32_t staff = group("staff"), guests = group("guests");
    const uint64_t alice = person(staff, "alice");
    // "guests" is armed on channel 3 only, "staff" on no channel at first.
    auto arm = [this](uint32_t id, int32_t channels) {
        FaceGroupInfo g{};
        FaceQueryCondition cond{};
        const std::string byId = "GroupId=" + std::to_string(id);
        ASSERT_TRUE(makeFaceCondition(cond, byId.c_str()));
        ASSERT_EQ(m_dbServer->queryGroupData(&cond, 1, &g, 1), 1);
        g.Channels = channels;
        ASSERT_TRUE(m_dbServer->modifyGroupData(g));
    };
    arm(guests, 1 << 3);
    arm(staff, 0);
    // Output 0 on a mismatch of "guests", output 1 on a match of "staff".
    kv::platform::pushConfig(
        "FaceRecognitionAlarm",
        parse(
            R"([{"GroupName": "guests", "GroupID": ")" + std::to_string(guests) +
            R"(", "AlarmOutEnable": true, "AlarmChannel": [{"AlarmRuleMask": 2, "AlarmOutLatch": 5},
                                   {"AlarmRuleMask": 0, "AlarmOutLatch": 5}]},
                                   {"GroupName": "staff", "GroupID": ")" +
            std::to_string(staff) +
            R"(", "AlarmOutEnable": true, "AlarmChannel": [{"AlarmRuleMask": 0, "AlarmOutLatch": 5},
                                   {"AlarmRuleMask": 1, "AlarmOutLatch": 5}]}])"));
    m_alarms.reset(new CObjectAnalysisEventHandler(&server(), 3600 * 1000, 3600 * 1000));
    rule();
    snap(event({{10, 40, {{alice, 80}}}}, 800));
    // "staff" is armed nowhere: its match switches nothing; "guests" did not match on channel 0.
    EXPECT_EQ(outputSwitches(), "0+ ");
    // Armed on channel 2, the match of "staff" (an earlier face of the event) reaches output 1.
    arm(staff, 1 << 2);
    snap(event({{11, 40, {{alice, 80}}}, {12, 40, {}}}, 801));
    EXPECT_EQ(outputSwitches(), "0+ 1+ ");
}

TEST_F(FaceAnalysisSnap, passerbyFromFirstSightingToPictureAndFeature) {
    start();
    rule();
    const uint32_t passerby =
        static_cast<uint32_t>(server().findSpecialGroup("PasserbyDB").GroupId);
    std::vector<uint8_t> vectors[2] = {std::vector<uint8_t>(64, 0x11),
                                       std::vector<uint8_t>(64, 0x22)};
    Json::Value docs[2];
    for (int ch = 0; ch < 2; ++ch) {
        ASSERT_TRUE(m_helpers[ch]->isUsable()) << ch;
        VideoAnalyseObject object{};
        object.id = 30 + ch;
        object.extraData = vectors[ch].data();
        object.extraLen = static_cast<uint32_t>(vectors[ch].size());
        VideoAnalysePacket result;
        std::memset(&result, 0, sizeof result);
        result.objects = &object;
        result.objectNum = 1;
        docs[ch] = snap(event({{30u + ch, 40, {}}}, 900 + ch), ch, &result);
        ASSERT_EQ(m_items.size(), 1u) << ch;  // the face's encrypted block
        EXPECT_EQ(docs[ch]["NormalInfo"][1]["RedundantInfo"]["vectorIndex"].asInt(), 0);
    }
    EXPECT_EQ(m_rule->bundleCount(), 2u);
    EXPECT_EQ(
        scalar("select count(*) from FaceInfoTable where FaceGroupId=" + std::to_string(passerby)),
        "2");
    // The snapshot service stores each cut-out in the passer-by folder and reports it; the
    // reports come after both events, channel 0's first.
    m_asked.clear();
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<kv::platform::HeldPicture> pictures(2);
        const std::string scene = jpeg(64, 48, ch), cutout = jpeg(32, 32, ch + 5);
        pictures[0].jpeg.assign(scene.begin(), scene.end());
        pictures[1].jpeg.assign(cutout.begin(), cutout.end());
        Json::Value document(Json::arrayValue);
        document.append(docs[ch]);
        kv::platform::answerSnapshot(document, {}, &pictures);
        Json::Value report;
        for (const std::string& line : lines("/scenario/out/platform.jsonl")) {
            Json::Value l = parse(line);
            if (l["event"] == "snapAnswer" &&
                l["result"]["Data"]["GroupID"].asUInt() == docs[ch]["TaskInfo"]["GroupID"].asUInt())
                report = l["result"];
        }
        const Json::Value& stored = report["Data"]["SnapPicInfoPaasby"];
        ASSERT_EQ(stored.size(), 1u) << compact(report);
        EXPECT_EQ(stored[0]["ObjectId"].asUInt(), 30u + ch);
        EXPECT_EQ(stored[0]["Length"].asUInt(), cutout.size());
        const std::string path = stored[0]["passbyPath"]["imagePath"].asString();
        EXPECT_EQ(path.rfind("/mnt/appdata/IPCPersonData/" + std::to_string(passerby) + "/", 0), 0u)
            << path;
        kv::test::DecodedLuma decoded;
        ASSERT_TRUE(kv::test::decodeLumaFile(real(path), decoded));
        EXPECT_EQ(decoded.width, 32);

        EXPECT_TRUE(m_rule->writePasserbyDatabase(report)) << ch;
        const std::string uid =
            docs[ch]["NormalInfo"][0]["Event"]["Events"][0]["Data"]["Passerby"]["UID"].asString();
        EXPECT_EQ(scalar("select ImagePath from FaceInfoTable where FaceId=" + uid), path);
        EXPECT_EQ(
            scalar("select length(FeatureValue) from FeatureValueTable where ObjectId=" + uid),
            "64");
        EXPECT_EQ(1u, m_double.library[passerby].count(static_cast<uint32_t>(std::stoul(uid))));
    }
    // Each bundle went to the helper of its own channel.
    EXPECT_EQ(m_asked, (std::set<uint32_t>{0, 1}));
    EXPECT_EQ(m_rule->bundleCount(), 0u);
}

TEST_F(FaceAnalysisSnap, passerbyBundlesAreGatedAndBounded) {
    start(false);  // the line's rules take no snapshots
    rule();
    const uint32_t passerby =
        static_cast<uint32_t>(server().findSpecialGroup("PasserbyDB").GroupId);
    Json::Value doc = snap(event({{40, 40, {}}}, 1000));
    // No bundle would ever complete the person: none is added.
    EXPECT_FALSE(doc["NormalInfo"][0]["Event"]["Events"][0]["Data"].isMember("PassbyInfos"));
    EXPECT_EQ(
        scalar("select count(*) from FaceInfoTable where FaceGroupId=" + std::to_string(passerby)),
        "0");
    EXPECT_EQ(m_rule->bundleCount(), 0u);

    start(true);
    rule(true, 2);
    std::vector<unsigned> groups;
    for (unsigned i = 0; i < 3; ++i)
        groups.push_back(snap(event({{50 + i, 40, {}}}, 1100 + i))["TaskInfo"]["GroupID"].asUInt());
    EXPECT_EQ(m_rule->bundleCount(), 2u);  // the oldest went
    Json::Value report;
    report["Data"]["GroupID"] = groups[0];
    report["Data"]["SnapPicInfoPaasby"] = parse(R"([{"Flag": 1, "ObjectId": 50}])");
    EXPECT_FALSE(m_rule->writePasserbyDatabase(report));
    // A report with the scene picture only completes nobody and ends the bundle.
    report["Data"]["GroupID"] = groups[1];
    report["Data"]["SnapPicInfoPaasby"] = parse(R"([{"Flag": 0, "ObjectId": 51}])");
    EXPECT_TRUE(m_rule->writePasserbyDatabase(report));
    EXPECT_EQ(m_rule->bundleCount(), 1u);
    // A finished group without passer-by pictures ends its bundle too.
    report["Data"].removeMember("SnapPicInfoPaasby");
    report["Data"]["GroupID"] = groups[2];
    EXPECT_FALSE(m_rule->writePasserbyDatabase(report));
    EXPECT_EQ(m_rule->bundleCount(), 0u);
}

// A product that says the line's scenes are not global ones: every event says so. The group of
// each event waits an hour for the snapshot service under the rule's name.
TEST_F(FaceAnalysisSnap, productSceneKindAndTheGroupsWait) {
    start(true, Json::Value(), 0, R"({"Modes": ["Precise"], "IsGlobalScene": false})");
    rule();
    const Json::Value doc = snap(event({{60, 40, {}}}, 1200));
    EXPECT_FALSE(doc["NormalInfo"][0]["Event"]["Events"][0]["Data"]["IsGlobalScene"].asBool());
    Json::Value result;
    result["Data"]["GroupID"] = doc["TaskInfo"]["GroupID"];
    const auto waiting = CSnapServiceResponder::instance()->takeWaitGroup(result);
    ASSERT_TRUE(waiting);
    EXPECT_EQ((*waiting)["TimeOut"].asUInt(), 3600u);
    EXPECT_EQ((*waiting)["RuleType"].asString(), "FaceAnalysis");
}

// With repeated passers-by removed (within 5 minutes), a passer-by seen again a minute later is
// named in its event as a repeat.
TEST_F(FaceAnalysisSnap, aPasserbySeenAgainSoonIsARepeat) {
    m_duplicateRemoval = true;
    start();
    const uint64_t walker =
        person(static_cast<uint32_t>(server().findSpecialGroup("PasserbyDB").GroupId), "walker");
    rule();
    const int repeats[] = {0, 1};
    for (int k = 0; k < 2; ++k) {
        Json::Value e = event({{70, 40, {{walker, 90}}}}, 1300 + k);
        e["Data"]["UTC"] = 1736157600 + 60 * k;
        const Json::Value doc = snap(e);
        const Json::Value& data = doc["NormalInfo"][0]["Event"]["Events"][0]["Data"];
        EXPECT_EQ(data["Passerby"]["UID"].asString(), std::to_string(walker)) << k;
        EXPECT_EQ(data["IsDuplicateRemove"].asInt(), repeats[k]) << k;
    }
}

// The channel title goes to slot 1 with the channel's name and margin adaption, the location
// (second custom title) to slot 2 without it, each at the computed font height.
TEST_F(FaceAnalysisSnap, channelTitleAndLocationTakeSlotsOneAndTwo) {
    Json::Value configs(Json::objectValue);
    configs["VideoWidget"] = parse(R"([{"FontSize": 10,
        "TimeTitle": {"EncodeBlend": false},
        "ChannelTitle": {"EncodeBlend": true, "FontSize": 99, "TextAlign": 1},
        "CustomTitle": [{"EncodeBlend": true, "Text": "first"},
                        {"EncodeBlend": true, "Text": "Dock|West", "TextAlign": 2}]}])");
    configs["ChannelTitle"] = parse(R"([{"Name": "Lobby"}])");
    configs["Encode"] = parse(R"([{"SnapFormat": [{"Video": {"Width": 704, "Height": 576}}]}])");
    start(true, configs);
    rule();
    const Json::Value osd = snap(event({{10, 40, {}, false}}))["NormalInfo"][0]["Osd"];
    ASSERT_EQ(osd.size(), 3u);
    EXPECT_TRUE(osd[0].isNull());  // time title not blended
    EXPECT_EQ(osd[1]["Text"][0].asString(), "Lobby");
    EXPECT_EQ(osd[1]["MarginAdaptEnable"].asUInt(), 1u);
    EXPECT_EQ(osd[1]["FontSize"].asInt(), 24) << "the computed height, not the widget's own";
    EXPECT_EQ(osd[1]["TextAlign"].asInt(), 1);
    EXPECT_EQ(osd[2]["Text"][0].asString(), "Dock\nWest");
    EXPECT_EQ(osd[2]["MarginAdaptEnable"].asUInt(), 0u);
    EXPECT_EQ(osd[2]["FontSize"].asInt(), 24);
    EXPECT_EQ(osd[2]["TextAlign"].asInt(), 2);
    for (int i : {1, 2}) EXPECT_FALSE(osd[i].isMember("Index")) << i;
}

TEST_F(FaceAnalysisSnap, overlayItemsTakeTheirFixedSlots) {
    Json::Value configs(Json::objectValue);
    configs["VideoWidget"] = parse(R"([{"FontSize": 10,
        "TimeTitle": {"EncodeBlend": true, "ShowWeek": true, "WeekPosition": "Newline", "FrontColor": [1, 2, 3, 0],
                      "Rect": [0, 0, 10, 10]},
        "ChannelTitle": {"EncodeBlend": false},
        "CustomTitle": [{"EncodeBlend": true, "Text": "x"}],
        "UserDefinedTitle": [{"EncodeBlend": true, "Text": "North|Gate", "TextAlign": 2}]}])");
    configs["Encode"] = parse(R"([{"SnapFormat": [{"Video": {"Width": 704, "Height": 576}}]}])");
    start(true, configs);
    writeFile("/app/pd/ProductDefinition", R"({"Languages": ["English"]})");
    writeFile("/app/web/lang/English.txt",
              "\xEF\xBB\xBF{\"conf_tim.weekday\": \"Sun|Mon|Tue|Wed|Thu|Fri|Sat\"}");
    kv::platform::pushConfig("Language", Json::Value("English"));
    CAppDefinition::destroyInstance();
    ASSERT_TRUE(Zorvan::Manager::CLocales::instance()->config(Json::Value()));
    rule();
    Json::Value e = event({{10, 40, {}, false}});
    const time_t utc = 1736157600;
    e["Data"]["UTC"] = static_cast<Json::UInt64>(utc);
    const Json::Value osd = snap(e)["NormalInfo"][0]["Osd"];
    ASSERT_EQ(osd.size(), 4u);
    struct tm local;
    localtime_r(&utc, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    EXPECT_EQ(osd[0]["Text"][0].asString(), std::string(text) + "|" + days[local.tm_wday]);
    EXPECT_TRUE(osd[0]["MarginAdaptEnable"].isUInt());
    EXPECT_EQ(osd[0]["MarginAdaptEnable"].asUInt(), 1u);
    EXPECT_EQ(osd[0]["FontSize"].asInt(), 24);  // 704 x 576
    EXPECT_FLOAT_EQ(osd[0]["Ratio"].asFloat(), 1.0f);
    EXPECT_FALSE(osd[0].isMember("Index"));
    EXPECT_TRUE(osd[1].isNull());  // channel title not blended
    EXPECT_TRUE(osd[2].isNull());  // one custom title: no location
    EXPECT_EQ(osd[3]["Text"][0].asString(), "North\nGate");
    EXPECT_EQ(osd[3]["Index"].asInt(), 3);
    EXPECT_EQ(osd[3]["MarginAdaptEnable"].asUInt(), 0u);
}

// Only the time title is held to the snapshot service's length; the location and the user
// title come whole however long they are.
TEST_F(FaceAnalysisSnap, locationAndUserTitlesOfAnyLengthComeWhole) {
    const std::string half(70, 'a'), other(70, 'b');
    Json::Value configs(Json::objectValue);
    configs["VideoWidget"] = parse(R"([{"FontSize": 10,
        "CustomTitle": [{"EncodeBlend": false}, {"EncodeBlend": true}],
        "UserDefinedTitle": [{"EncodeBlend": true}]}])");
    configs["VideoWidget"][0]["CustomTitle"][1]["Text"] = half + "|" + other;
    configs["VideoWidget"][0]["UserDefinedTitle"][0]["Text"] = other + half;
    configs["Encode"] = parse(R"([{"SnapFormat": [{"Video": {"Width": 704, "Height": 576}}]}])");
    start(true, configs);
    rule();
    const Json::Value osd = snap(event({{10, 40, {}, false}}))["NormalInfo"][0]["Osd"];
    ASSERT_EQ(osd.size(), 4u);
    EXPECT_EQ(osd[2]["Text"][0].asString(), half + "\n" + other);
    EXPECT_EQ(osd[3]["Text"][0].asString(), other + half);
}

}  // namespace
}  // namespace facelib_test
