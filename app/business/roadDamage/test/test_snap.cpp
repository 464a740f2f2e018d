#include <gtest/gtest.h>

#include <memory>

#include "app/analyser/IntelliSnap.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/business/roadDamage/RoadDamageSnap.h"

using namespace Zorvan::Intelli;

namespace {

class RoadDamage_Snap : public antest::AnalyserTest {};

Json::Value event(int index, int sequence) {
    Json::Value e = antest::parse(R"({"Code": "RoadDamage", "Action": "Pulse",
        "Data": {"Class": "RoadDamage", "RuleID": 4, "RuleType": "RoadDamageDetection", "CountInGroup": 3,
                 "FrameSequence": 900, "UTC": 1700000000, "Mark": 1,
                 "Object": {"BoundingBox": [4096, 4096, 8192, 8192], "Text": "crack"}}})");
    e["Data"]["IndexInGroup"] = index;
    e["Data"]["Sequence"] = sequence;
    return e;
}

}  // namespace

TEST_F(RoadDamage_Snap, threePictureGroup) {
    CRoadDamageSnap rule("RoadDamage");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "RoadDamage"), &rule);
    rule.initTask(task, event(1, 1));  // the configurations are absent here: only the task's own information counts
    EXPECT_EQ(task->taskInfoAt("CountInGroup").asInt(), 3);
    EXPECT_EQ(task->taskInfoAt("GroupID").asUInt(), task->getHandler());

    Json::Value info;
    EXPECT_EQ(rule.fillTaskInfo(task, event(1, 0), info), 0);  // sequence 0: not stored, the task goes
    EXPECT_EQ(info["IndexInGroup"].asInt(), 0);
    EXPECT_EQ(task->getFrameCount(), 0u);

    for (int i = 1; i <= 3; ++i) {
        Json::Value taskInfo;
        ASSERT_EQ(rule.fillTaskInfo(task, event(i, i), taskInfo), 1);
        EXPECT_EQ(taskInfo["SnapMode"].asString(), "Evidence");
        EXPECT_EQ(taskInfo["TimeOut"].asUInt(), 30u);
        Json::Value normal;
        rule.fillNormalInfo(task, normal);
        if (i < 3) {
            EXPECT_TRUE(normal.isNull()) << i;  // the group is not complete yet
        } else {
            ASSERT_EQ(normal.size(), 3u);
            for (Json::ArrayIndex p = 0; p < 3; ++p) {
                EXPECT_EQ(normal[p]["Event"]["Events"][0]["Data"]["GroupID"].asUInt(), task->getHandler());
                EXPECT_EQ(normal[p]["PicCompressRate"].asInt(), 60);
                EXPECT_EQ(normal[p]["Storage"]["PositionMark"].asInt(), 0);
            }
        }
    }
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    ASSERT_TRUE(task->getFrameInfo(2, frame, context));
    EXPECT_EQ((*frame)["Data"]["GroupID"].asUInt(), task->getHandler());

    SnapDataItems items;
    Json::Value element;
    EXPECT_TRUE(rule.fillRedundantInfo(task, items, element, nullptr));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].len(), 4704u);

    Json::Value encode;
    EXPECT_TRUE(rule.fillSnapEncodeInfo(task, event(1, 1), encode));
    EXPECT_EQ(encode[0]["UniqueSequence"].asInt(), 1);
    EXPECT_EQ(encode[0]["Sequence"].asInt(), 900);
}
