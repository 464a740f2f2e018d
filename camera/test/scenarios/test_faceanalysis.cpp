// scenarios/faceanalysis on the real program with the face stand-in: the two passers-by are
// snapped (scene picture and one cut-out per face, each face's box on its truth box), and every
// snapped face that matched no library becomes a person of the passer-by group "AllPeople", with
// its cut-out copied under the root and its feature in the library's database.
#include <sys/stat.h>

#include <set>

#include "camera/test/scenarios/FaceRunChecks.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 300;
const char* const kLibrary = "mnt/appdata/database/ObjCfData.db";

TEST(Scenario, faceanalysis) {
    ScenarioRun s("faceanalysis");
    std::vector<Json::Value> persons;
    std::string error;
    // The passer-by rows are written once the platform answered the snapshot.
    ASSERT_TRUE(s.play(kFrames, ScenarioRun::kPlayLimit, [&] {
        return queryRows(s, kLibrary, "SELECT FaceId FROM FaceInfoTable", persons, error) &&
               persons.size() >= 2;
    })) << s.error();
    expectFaceRunChecks(s, kFrames);

    // One snapshot document per event: the scene picture and one cut-out per face, every face on
    // a box of the frame's truth, each marked for the passer-by library.
    const std::vector<Json::Value> snaps = s.run().lines("snapshots.jsonl");
    ASSERT_FALSE(snaps.empty()) << s.tail();
    size_t faces = 0;
    for (const Json::Value& snap : snaps) {
        const Json::Value& data = snap["doc"][0]["NormalInfo"][0]["Event"]["Events"][0]["Data"];
        EXPECT_EQ(data["Name"].asString(), "FaceRecognition");
        const uint32_t frame = data["FrameSequence"].asUInt();
        ASSERT_GT(data["Faces"].size(), 0u);
        for (const Json::Value& face : data["Faces"]) {
            EXPECT_EQ(face["ObjectType"].asString(), "HumanFace");
            EXPECT_TRUE(centreOnTruth(s, frame, face["BoundingBox"])) << face.toStyledString();
        }
        EXPECT_EQ(data["CountInGroup"].asUInt(), data["Faces"].size() + 1);
        EXPECT_EQ(snap["pictures"].size(), data["Faces"].size() + 1);
        EXPECT_EQ(data["PassbyInfos"]["Groupid"].asInt(), 1);
        faces += data["Faces"].size();
    }
    EXPECT_GE(faces, 2u);  // both passers-by

    // The passer-by group holds one person per snapped face, each with its picture under the
    // root and its feature.
    std::vector<Json::Value> groups;
    ASSERT_TRUE(queryRows(s, kLibrary,
                          "SELECT GroupId, GroupName, GroupType, GroupSize FROM GroupInfoTable "
                          "ORDER BY GroupId",
                          groups, error))
        << error;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]["GroupName"].asString(), "AllPeople");
    EXPECT_EQ(groups[0]["GroupType"].asString(), "PasserbyDB");
    EXPECT_EQ(groups[1]["GroupType"].asString(), "ExcludeDB");
    ASSERT_TRUE(queryRows(s, kLibrary, "SELECT FaceId, FaceGroupId, ImagePath FROM FaceInfoTable",
                          persons, error))
        << error;
    EXPECT_EQ(persons.size(), faces);
    EXPECT_EQ(groups[0]["GroupSize"].asString(), std::to_string(persons.size()));
    for (const Json::Value& p : persons) {
        EXPECT_EQ(p["FaceGroupId"].asString(), "1");
        struct stat st {};
        const std::string path = s.run().root() + p["ImagePath"].asString();
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        int w = 0, h = 0;
        std::string why;
        EXPECT_TRUE(decodeJpeg(path, w, h, why)) << path << ": " << why;
    }
    std::vector<Json::Value> features;
    ASSERT_TRUE(queryRows(s, kLibrary,
                          "SELECT ObjectId, FeatureStat FROM FeatureValueTable WHERE "
                          "ObjectGroupId = 1",
                          features, error))
        << error;
    std::set<std::string> withFeature;
    for (const Json::Value& f : features) {
        EXPECT_EQ(f["FeatureStat"].asString(), "2");
        withFeature.insert(f["ObjectId"].asString());
    }
    for (const Json::Value& p : persons) EXPECT_EQ(withFeature.count(p["FaceId"].asString()), 1u);
}

}  // namespace
