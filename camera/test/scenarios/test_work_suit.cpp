// scenarios/work-suit on the real program: before the video starts the platform creates the
// work-suit group "overalls", binds it to channel 0 and imports the picture of the registered
// overall over the request relay; the library cuts the overall out, stores it and its feature
// and loads the feature into the comparison. Then a worker in that overall walks by (his suit
// matches the group: no alarm) and one in other clothes (no match: the work-clothes alarm), and
// the library answers searches while the program runs.
#include <fstream>
#include <initializer_list>

#include "camera/test/scenarios/FaceRunChecks.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 260;
const char* const kLibrary = "mnt/appdata/WorkSuitData/database/WorkSuitCompData.db";

Json::Value request(const ScenarioRun& s, const std::string& method, const Json::Value& params) {
    return libraryRequest(s, "WorkSuitCompareServer", method, params);
}

Json::Value list(std::initializer_list<Json::Value> items) {
    Json::Value a(Json::arrayValue);
    for (const Json::Value& v : items) a.append(v);
    return a;
}

TEST(Scenario, workSuit) {
    ScenarioRun s("work-suit");
    // At the scene's pace, as operate-monitor: unpaced, a loaded machine's work-suit road leaves
    // the pictures of the worker in other clothes out (not analysed yet) and no alarm comes.
    s.keepPacing();
    Json::Value found, page, groups, space;
    // The searches are asked while the program still runs.
    ASSERT_TRUE(s.play(kFrames, ScenarioRun::kPlayLimit, [&] {
        Json::Value params(Json::objectValue);
        params["Condition"]["GroupID"].append("1");
        params["WorkSuit"]["FeatureState"] = 2;
        found = request(s, "startFind", params);
        Json::Value next(Json::objectValue);
        next["Condition"]["Token"] = found["reply"]["Token"].asInt();
        next["Condition"]["BeginNumber"] = 0;
        next["Condition"]["Count"] = 10;
        page = request(s, "doFind", next);
        groups = request(s, "findGroup", Json::Value(Json::objectValue));
        space = request(s, "getGroupSpaceInfo", Json::Value(Json::objectValue));
        return true;
    })) << s.error();
    expectFaceRunChecks(s, kFrames);

    // The platform's set-up requests were answered: the group, its binding, the token, the import.
    const std::vector<Json::Value> setUp = setUpAnswers(s);
    ASSERT_EQ(setUp.size(), 4u);
    for (const Json::Value& a : setUp) EXPECT_TRUE(a["answer"]["result"].asBool()) << a;
    EXPECT_EQ(setUp[0]["answer"]["reply"]["GroupID"].asString(), "1");
    EXPECT_EQ(setUp[2]["answer"]["reply"]["Token"].asUInt(), 1u);
    EXPECT_EQ(setUp[3]["answer"]["reply"]["ErrCode"], list({0}));

    // The extraction's final report of the import token; then one alarm, of the worker in other
    // clothes (truth object 1, luma 180): the worker in the registered overall raises none.
    std::vector<Json::Value> reports, alarms;
    for (const Json::Value& line : s.run().lines("events.jsonl")) {
        const Json::Value& e = line["doc"]["Event"][0];
        if (e["Code"].asString() == "WorkSuitFeatureAbstract") reports.push_back(e);
        if (e["Code"].asString() == "WorkClothesDetection") alarms.push_back(e);
    }
    ASSERT_EQ(reports.size(), 1u);
    const Json::Value& info = reports[0]["Data"]["Infos"][0];
    EXPECT_EQ(info["Process"].asInt(), 100);
    EXPECT_EQ(info["Token"].asUInt(), 1u);
    EXPECT_EQ(info["SucceedCnt"].asInt(), 1);
    EXPECT_EQ(info["FailedCnt"].asInt(), 0);
    EXPECT_EQ(info["SucceedSourceUID"], list({"overall-blue"}));
    ASSERT_EQ(alarms.size(), 1u) << s.tail();
    const Json::Value& alarm = alarms[0]["Data"];
    EXPECT_EQ(alarm["Name"].asString(), "overalls");
    EXPECT_EQ(alarm["RuleID"].asInt(), 1);
    ASSERT_EQ(alarm["Objects"].size(), 1u);
    EXPECT_EQ(truthObjectAt(s, alarm["FrameSequence"].asUInt(), alarm["Objects"][0]["BoundingBox"]),
              1)
        << alarm.toStyledString();
    // It names the rule's linked group ("overalls", group 1) and the comparison's verdict: his
    // clothes are not a registered suit.
    EXPECT_EQ(alarm["GroupID"].asInt(), 1) << alarm.toStyledString();
    EXPECT_EQ(alarm["Type"].asString(), "Clothes");
    EXPECT_EQ(alarm["Clothes"]["HasLegalClothes"].asInt(), 0) << alarm.toStyledString();
    Json::Value linked(Json::objectValue);
    linked["GroupID"] = "1";
    EXPECT_EQ(alarm["Clothes"]["LinkGroupInfo"], list({linked})) << alarm.toStyledString();
    EXPECT_FALSE(alarm.isMember("Helmet"));
    // Its snapshot: the scene picture and the worker's cut-out.
    const std::vector<Json::Value> snaps = s.run().lines("snapshots.jsonl");
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0]["doc"][0]["NormalInfo"].size(), 2u);

    // The library's rows: the group bound to channel 0 with its one overall, whose cut-out and
    // feature (valid, made from the bright overall) were stored.
    std::vector<Json::Value> rows;
    std::string error;
    ASSERT_TRUE(queryRows(s, kLibrary,
                          "SELECT GroupName, GroupSize, Channels, Similarity FROM GroupInfoTable",
                          rows, error))
        << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["GroupName"].asString(), "overalls");
    EXPECT_EQ(rows[0]["GroupSize"].asString(), "1");
    EXPECT_EQ(rows[0]["Channels"].asString(), "1");
    EXPECT_EQ(rows[0]["Similarity"].asString(), "80");
    ASSERT_TRUE(queryRows(s, kLibrary,
                          "SELECT w.WorkSuitId, w.WorkSuitGroupId, w.ImagePath, w.SourceUID, "
                          "f.FeatureStat, length(f.FeatureValue) AS Len, "
                          "hex(substr(f.FeatureValue, 1, 1)) AS First FROM WorkSuitInfoTable w "
                          "JOIN FeatureValueTable f ON f.ObjectId = w.WorkSuitId",
                          rows, error))
        << error;
    ASSERT_EQ(rows.size(), 1u);
    const Json::Value& suit = rows[0];
    EXPECT_EQ(suit["WorkSuitId"].asString(), "1");
    EXPECT_EQ(suit["WorkSuitGroupId"].asString(), "1");
    EXPECT_EQ(suit["SourceUID"].asString(), "overall-blue");
    EXPECT_EQ(suit["FeatureStat"].asString(), "2");
    EXPECT_EQ(suit["Len"].asString(), "3180");
    const int first = std::stoi(suit["First"].asString(), nullptr, 16);
    EXPECT_NEAR(first, 230, 8);  // the overall's brightness
    const std::string path = suit["ImagePath"].asString();
    EXPECT_EQ(path.rfind("/mnt/appdata/WorkSuitData/pic/1/", 0), 0u) << path;
    std::ifstream cutout(s.run().root() + path, std::ios::binary);
    unsigned char soi[2] = {};
    cutout.read(reinterpret_cast<char*>(soi), 2);
    EXPECT_TRUE(soi[0] == 0xFF && soi[1] == 0xD8) << "no JPEG cut-out at " << path;

    // The searches were answered while it ran.
    EXPECT_EQ(found["reply"]["TotalCount"].asInt(), 1);
    ASSERT_EQ(page["reply"]["Results"]["Found"].asUInt(), 1u) << page;
    const Json::Value& c = page["reply"]["Results"]["Candidates"][0]["WorkSuit"];
    EXPECT_EQ(c["UID"].asString(), "1");
    EXPECT_EQ(c["GroupName"].asString(), "overalls");
    EXPECT_EQ(c["SourceUID"].asString(), "overall-blue");
    EXPECT_EQ(c["FeatureState"].asInt(), 2);
    EXPECT_EQ(c["Imagepath"].asString(), path);
    ASSERT_EQ(groups["reply"]["GroupList"].size(), 1u);
    EXPECT_EQ(groups["reply"]["GroupList"][0]["Channels"], list({0}));
    EXPECT_EQ(space["reply"]["totalCount"].asUInt(), 100u);
    EXPECT_EQ(space["reply"]["freeCount"].asUInt(), 99u);
}

}  // namespace
