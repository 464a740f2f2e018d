// scenarios/face-detection on the real program with the face stand-in: each of the two faces is
// snapped once, with the scene picture and its cut-out; the cut-out is the face's box around the
// truth box of its frame, cut from that frame at the box's size.
#include <cstdlib>
#include <set>

#include "camera/test/ScenarioRun.h"
#include "camera/test/scenarios/FaceRunChecks.h"

namespace {

using namespace kv::e2e;

const uint32_t kFrames = 250;

TEST(Scenario, faceDetection) {
    ScenarioRun s("face-detection");
    ASSERT_TRUE(s.play(kFrames)) << s.error();
    expectRunChecks(s, kFrames);  // nothing of the face library here: a clean exit

    const std::vector<Json::Value> snaps = s.run().lines("snapshots.jsonl");
    ASSERT_EQ(snaps.size(), 2u) << s.tail();
    std::set<uint32_t> ids;
    std::set<int> faces;  // the truth objects snapped
    for (const Json::Value& snap : snaps) {
        const Json::Value& doc = snap["doc"][0];
        const Json::Value& data = doc["NormalInfo"][0]["Event"]["Events"][0]["Data"];
        EXPECT_EQ(data["Name"].asString(), "FaceDetection");
        ASSERT_EQ(data["Faces"].size(), 1u);
        const Json::Value& box = data["Faces"][0]["BoundingBox"];
        const uint32_t frame = data["FrameSequence"].asUInt();
        const int face = truthObjectAt(s, frame, box);
        EXPECT_GE(face, 0) << "frame " << frame << ": no face at " << box.toStyledString();
        faces.insert(face);
        ids.insert(data["Faces"][0]["ObjectID"].asUInt());

        // The scene picture and the face's cut-out, both of the event's frame.
        const Json::Value& encode = doc["SnapEncodeInfo"];
        ASSERT_EQ(encode.size(), 2u);
        ASSERT_EQ(snap["pictures"].size(), 2u);
        EXPECT_TRUE(encode[0]["Rect"].isNull());
        EXPECT_EQ(encode[1]["Rect"], box);
        for (const Json::Value& e : encode) EXPECT_EQ(e["Sequence"].asUInt(), frame);
        int w = 0, h = 0;
        std::string why;
        ASSERT_TRUE(decodeJpeg(s.run().outDir() + "/" + snap["pictures"][1].asString(), w, h, why))
            << why;
        // The cut-out's size is the box's on the 640 x 360 picture, widened to whole blocks.
        const int bw = (box[2].asInt() - box[0].asInt()) * 640 / 8192;
        const int bh = (box[3].asInt() - box[1].asInt()) * 360 / 8192;
        EXPECT_NEAR(w, bw, 16) << w << " x " << h;
        EXPECT_NEAR(h, bh, 16) << w << " x " << h;
    }
    // One snapshot per face of the scene, each under an object id of its own.
    EXPECT_EQ(faces, (std::set<int>{0, 1}));
    EXPECT_EQ(ids.size(), 2u);

    // Each event is also notified once.
    int notified = 0;
    for (const SeenEvent& e : seenEvents(s.run()))
        if (e.code == "FaceDetection" && e.pictures.empty()) ++notified;
    EXPECT_EQ(notified, 2);
}

}  // namespace
