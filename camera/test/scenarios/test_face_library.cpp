// scenarios/face-library on the real program: before the video starts the platform creates the
// group "staff", imports Alice with her picture over the request relay and deploys the group on
// channel 0; the library extracts her feature. Then Alice walks by and is matched (the event
// names her), a stranger walks by and becomes a passer-by, and the library answers searches.
#include "camera/test/scenarios/FaceRunChecks.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 250;
const char* const kLibrary = "mnt/appdata/database/ObjCfData.db";

// One request to the face library and the relay's answer (null when none came).
Json::Value request(const ScenarioRun& s, const std::string& method, const Json::Value& params) {
    return libraryRequest(s, "faceRecognitionServer", method, params);
}

// The names of a search's candidates: startFind with the condition, then one page of doFind.
std::vector<std::string> search(const ScenarioRun& s, const Json::Value& condition, int& total) {
    Json::Value params(Json::objectValue);
    params["person"] = Json::Value(Json::objectValue);
    params["options"] = Json::Value(Json::objectValue);
    params["condition"] = condition;
    const Json::Value found = request(s, "startFind", params);
    total = found["result"].asBool() ? found["reply"]["totalCount"].asInt() : -1;
    std::vector<std::string> names;
    if (total <= 0) return names;
    Json::Value page(Json::objectValue);
    page["condition"]["token"] = found["reply"]["token"];
    page["condition"]["beginNumber"] = 0;
    page["condition"]["count"] = 10;
    const Json::Value result = request(s, "doFind", page);
    for (const Json::Value& c : result["reply"]["results"]["candidates"])
        names.push_back(c["Person"]["Name"].asString());
    return names;
}

TEST(Scenario, faceLibrary) {
    ScenarioRun s("face-library");
    int staffTotal = -2, passerbyTotal = -2;
    std::vector<std::string> staff;
    Json::Value caps;
    // The searches are asked while the program still runs.
    ASSERT_TRUE(s.play(kFrames, ScenarioRun::kPlayLimit, [&] {
        Json::Value staffGroup(Json::objectValue), passersBy(Json::objectValue);
        staffGroup["GroupID"].append("3");
        passersBy["GroupID"].append("1");
        staff = search(s, staffGroup, staffTotal);
        search(s, passersBy, passerbyTotal);
        caps = request(s, "getCaps", Json::Value(Json::objectValue));
        return true;
    })) << s.error();
    expectFaceRunChecks(s, kFrames);

    // The platform's set-up requests were answered: the group, Alice's person id, the deployment.
    const std::vector<Json::Value> setUp = setUpAnswers(s);
    ASSERT_EQ(setUp.size(), 3u);
    EXPECT_EQ(setUp[0]["answer"]["reply"]["groupID"].asString(), "3");
    EXPECT_EQ(setUp[1]["answer"]["reply"]["ErrCode"][0].asInt(), 0);
    EXPECT_EQ(setUp[1]["answer"]["reply"]["UID"][0].asUInt(), 1u);
    EXPECT_TRUE(setUp[2]["answer"]["reply"]["report"][0].asBool());

    // Alice's event names her (group "staff", her person id); the stranger's names nobody and
    // makes him a passer-by. Which event is whose is told by the truth object at its face box
    // (Alice is the scene's object 0, the stranger its object 1), not by their order.
    const std::vector<Json::Value> snaps = s.run().lines("snapshots.jsonl");
    ASSERT_EQ(snaps.size(), 2u) << s.tail();
    Json::Value byObject[2];
    for (const Json::Value& snap : snaps) {
        const Json::Value& d = snap["doc"][0]["NormalInfo"][0]["Event"]["Events"][0]["Data"];
        EXPECT_EQ(d["Name"].asString(), "FaceRecognition");
        ASSERT_EQ(d["Faces"].size(), 1u) << d.toStyledString();
        const int object =
            truthObjectAt(s, d["FrameSequence"].asUInt(), d["Faces"][0]["BoundingBox"]);
        ASSERT_TRUE(object == 0 || object == 1)
            << "a face box on no truth object (" << object << ")\n"
            << d.toStyledString();
        EXPECT_TRUE(byObject[object].isNull()) << "two events of object " << object;
        byObject[object] = d;
    }
    const Json::Value& alice = byObject[0];
    const Json::Value& stranger = byObject[1];
    ASSERT_EQ(alice["Candidates"].size(), 1u) << alice.toStyledString();
    EXPECT_EQ(alice["Candidates"][0]["Person"]["Name"].asString(), "Alice");
    EXPECT_EQ(alice["Candidates"][0]["Person"]["GroupName"].asString(), "staff");
    EXPECT_EQ(alice["Candidates"][0]["Person"]["UID"].asString(), "1");
    EXPECT_GE(alice["Candidates"][0]["Similarity"].asInt(), 80);
    EXPECT_TRUE(alice["Passerby"].isNull()) << alice.toStyledString();
    EXPECT_TRUE(stranger["Candidates"].isNull()) << stranger.toStyledString();
    EXPECT_EQ(stranger["Passerby"]["GroupName"].asString(), "AllPeople");
    EXPECT_LT(alice["FrameSequence"].asUInt(), stranger["FrameSequence"].asUInt());

    // The library's rows: Alice in "staff" with her picture and feature, the stranger (and Alice,
    // who is no passer-by of the day yet either) among the passers-by.
    std::vector<Json::Value> rows;
    std::string error;
    ASSERT_TRUE(
        queryRows(s, kLibrary,
                  "SELECT f.FaceId, f.FaceGroupId, l.Name, v.FeatureStat FROM FaceInfoTable f "
                  "JOIN FaceLikeInfoTable l ON l.LikeFaceId = f.FaceId LEFT JOIN "
                  "FeatureValueTable v ON v.ObjectId = f.FaceId ORDER BY f.FaceId",
                  rows, error))
        << error;
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0]["FaceGroupId"].asString(), "3");
    EXPECT_EQ(rows[0]["Name"].asString(), "Alice");
    EXPECT_EQ(rows[0]["FeatureStat"].asString(), "2");
    size_t passers = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["FaceGroupId"].asString(), "1");
        EXPECT_EQ(rows[i]["FeatureStat"].asString(), "2");
        ++passers;
    }
    std::vector<Json::Value> groups;
    ASSERT_TRUE(queryRows(
        s, kLibrary, "SELECT GroupName, GroupSize, Channels FROM GroupInfoTable WHERE GroupId = 3",
        groups, error))
        << error;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]["GroupName"].asString(), "staff");
    EXPECT_EQ(groups[0]["GroupSize"].asString(), "1");
    EXPECT_EQ(groups[0]["Channels"].asString(), "1");  // deployed on channel 0

    // The searches were answered while it ran.
    EXPECT_EQ(staffTotal, 1);
    EXPECT_EQ(staff, (std::vector<std::string>{"Alice"}));
    EXPECT_EQ(passerbyTotal, static_cast<int>(passers));
    EXPECT_TRUE(caps["result"].asBool());
    EXPECT_EQ(caps["reply"]["MaxGroupNum"].asUInt(), 5u);
}

}  // namespace
