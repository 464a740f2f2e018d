/*
 * Exercises the road-damage snapshot rule without a camera: settings are pushed as JSON, event()
 * supplies the events, and the cases read back what the rule wrote. A group of pictures goes
 * through initTask, then fillTaskInfo once per event, then fillNormalInfo, which yields picture
 * descriptions and hands the group to CDataBaseManager once the event's "CountInGroup" is reached.
 * The task's handler is the group id that ties the task, its events and the database item
 * together. The pushed configurations, the database manager and the task manager outlive a case,
 * so a case has to take back what it puts there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/analyser/IntelliSnap.h"
#include "app/analyser/TaskMgr.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/business/roadDamage/RoadDamageSnap.h"
#include "app/business/traffic/DataBaseManager.h"
#include "platform/components/StandInPlatform.h"
#include "platform/path/CameraPath.h"
#include "shared/base/Time.h"

using namespace Zorvan::Intelli;

namespace {

class RoadDamage_Snap : public antest::AnalyserTest {};

// Gives a fresh event of rule 4 in a group of three, so callers may change their copy freely. The
// index is the picture's place in the group, counted from 1. The sequence decides whether
// fillTaskInfo stores the event, as 0 is turned away. The object's box runs from 4096 to 8192 on
// both axes, which boxesScaleToTheChannelsSnapshotSize relies on.
Json::Value event(int index, int sequence) {
    Json::Value e = antest::parse(R"({"Code": "RoadDamage", "Action": "Pulse",
        "Data": {"Class": "RoadDamage", "RuleID": 4, "RuleType": "RoadDamageDetection", "CountInGroup": 3,
                 "FrameSequence": 900, "UTC": 1700000000, "Mark": 1,
                 "Object": {"BoundingBox": [4096, 4096, 8192, 8192], "Text": "crack"}}})");
    e["Data"]["IndexInGroup"] = index;
    e["Data"]["Sequence"] = sequence;
    return e;
}

// The TaskConfigs destructor clears exactly these names, so a configuration added to its
// constructor has to be listed here too. "Encode" is not among them, and the case that pushes it
// withdraws it itself.
const char* const kTaskConfigs[] = {"SnapOSD", "TrafficImage", "TrafficViolationCode",
                                    "SceneSnapShotWithRule2", "MultiSceneRecord"};

// The five configurations a road-damage task is made from, for channel 0, preset 0 and rule 4;
// the configuration component outlives the case, so they are withdrawn on the way out.
struct TaskConfigs {
    TaskConfigs();
    // Pushing a null value under the name withdraws the setting. As a destructor this also runs
    // when a failed ASSERT leaves the case early, and it clears later overrides pushed under the
    // same names.
    ~TaskConfigs() {
        for (const char* name : kTaskConfigs) kv::platform::pushConfig(name, Json::Value());
    }
};

TaskConfigs::TaskConfigs() {
    kv::platform::pushConfig("SnapOSD", antest::parse(R"([[{"OSDWithClass": [
        {"RuleType": "RoadDamageDetection", "Class": "RoadDamage", "DetectionFrameEnable": false}]}]])"));
    // "Format" names combined pictures and "FormatEx" the other types. "SaveSnap" becomes the
    // task's "NormalSave", which decides whether the pictures reach the database item.
    kv::platform::pushConfig(
        "TrafficImage",
        antest::parse(R"([{"NamingFormat": {"Format": "combined", "FormatEx": "normal"},
        "PresetImage": [{"PtzPresetId": 0, "Images": [{"RuleId": 4, "NormalSnap": {"SaveSnap": true}}]}]}])"));
    // The description, not the code, is what the stored pictures later carry as their "Event"
    // text.
    kv::platform::pushConfig("TrafficViolationCode", antest::parse(R"([[{"ViolationCode":
        {"RoadDamage": "1901", "RoadDamageDesc": "road damage"}}]])"));
    kv::platform::pushConfig("SceneSnapShotWithRule2", antest::parse(R"([[{"PresetID": 0,
        "SnapShotWithRule": [{"RuleId": 4, "SingleInterval": [0]}]}]])"));
    // "Enable" for rule 4 is what makes fillTaskInfo report "SplitRecord" as true.
    kv::platform::pushConfig("MultiSceneRecord",
                             antest::parse(R"([{"VideoNamingFormat": {"Format": "video"},
        "PresetRecord": [{"PtzPresetId": 0, "Records": [{"RuleId": 4, "Enable": true}]}]}])"));
}

}  // namespace

// Takes one task from its configurations to the stored group. The first picture is added near the
// top and the other two in the loop further down, so the upload name checks in between run on an
// incomplete group.
TEST_F(RoadDamage_Snap, initTaskFillsTheFiveConfigurations) {
    TaskConfigs configs;
    // The task is given the plain address of this rule. Declaring the rule first means it is
    // destroyed last, after the task.
    CRoadDamageSnap rule("RoadDamage");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "RoadDamage"), &rule);
    ASSERT_TRUE(rule.initTask(task, event(1, 1)));
    EXPECT_TRUE(task->taskInfoAt("NormalSave").asBool());
    EXPECT_EQ(task->getContainerValue("OSDCfg")["Class"].asString(), "RoadDamage");
    EXPECT_EQ(task->getContainerValue("ImageCfg")["FormatEx"].asString(), "normal");
    EXPECT_EQ(task->getContainerValue("ViolationCodeCfg")["Desc"].asString(), "road damage");
    EXPECT_EQ(task->getContainerValue("SceneSnapShotCfg")["RuleId"].asInt(), 4);
    EXPECT_EQ(task->getContainerValue("RecordConfig")["Format"].asString(), "video");
    Json::Value info;
    // A result of 1 means the event was stored in the task as a picture, here the first of three.
    ASSERT_EQ(rule.fillTaskInfo(task, event(1, 1), info), 1);
    EXPECT_TRUE(info["SplitRecord"].asBool());
    // An upload of the record splits it too; no recording, no split.
    for (const char* record : {R"({"UploadRecordEnable": true})", "{}"}) {
        // This task skips initTask and gets its record configuration by hand, so nothing but that
        // entry can decide the split: {"UploadRecordEnable": true} gives true and {} gives false.
        auto other = std::make_shared<CSnapTask>(SnapContext(0, 0, "RoadDamage"), &rule);
        other->getContainerValue("RecordConfig") = antest::parse(record);
        Json::Value split;
        rule.fillTaskInfo(other, event(1, 1), split);
        EXPECT_EQ(split["SplitRecord"].asBool(), std::string(record) != "{}") << record;
    }

    // Upload names: "FormatEx" for every picture type but the combined one, a given format first.
    auto e = std::make_shared<Json::Value>(event(1, 1));
    EXPECT_EQ(rule.getFtpFilePath(task, e, ITrafficSnapRule::snapNormal, ""), "normal");
    EXPECT_EQ(rule.getFtpFilePath(task, e, ITrafficSnapRule::snapPreAlarm, ""), "normal");
    EXPECT_EQ(rule.getFtpFilePath(task, e, ITrafficSnapRule::snapCombine, ""), "combined");
    EXPECT_EQ(rule.getFtpFilePath(task, e, ITrafficSnapRule::snapNormal, "given"), "given");

    // The complete group leaves its database item with the database manager, one picture each.
    CDataBaseManager* manager = CDataBaseManager::instance();
    ASSERT_NE(manager, nullptr);
    // The later pictures of the group are of other days: the group is stored under the first's.
    for (int i = 2; i <= 3; ++i) {
        Json::Value more;
        Json::Value later = event(i, i);
        // The second picture is 40 days after the first and the third 80 days, 1706912000 at most,
        // which still fits a 32-bit int. Steps longer than a month keep the three dates different
        // in any time zone, so a group stored under a later picture's date would be noticed.
        later["Data"]["UTC"] = 1700000000 + 40 * 86400 * (i - 1);
        ASSERT_EQ(rule.fillTaskInfo(task, later, more), 1);
    }
    Json::Value normal;
    // This is the third picture's turn, so the call both fills the descriptions and leaves the
    // group with the database manager.
    rule.fillNormalInfo(task, normal);
    ASSERT_EQ(normal.size(), 3u);
    Json::Value group;
    manager->getGroupInfo(task->getHandler(), group);
    // The group is removed before the checks, so that a failed ASSERT cannot leave it in the
    // shared manager for later cases.
    manager->removeGroupInfo(task->getHandler());
    ASSERT_EQ(group["NormalData"].size(), 3u) << group.toStyledString();
    EXPECT_EQ(group["NormalData"][2]["GroupID"].asUInt(), task->getHandler());
    EXPECT_EQ(group["NormalData"][0]["Event"].asString(), "road damage");
    EXPECT_EQ(group["StorageEvent"]["Code"].asString(), "RoadDamage");
    // The first picture's time is 22:13 in UTC, so a zone two hours further east is already on the
    // next day. Building the expected text with CTime keeps it in step with whatever zone that
    // class applies.
    const Zorvan::Infra::CTime t(1700000000);
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", t.year, t.month, t.day);
    EXPECT_EQ(group["StorageEvent"]["Date"].asString(), date);
    EXPECT_EQ(group["ClassName"].asString(), "RoadDamage");

    // A rule whose record configuration is missing gets no task, the others notwithstanding.
    kv::platform::pushConfig("MultiSceneRecord", Json::Value());
    auto second = std::make_shared<CSnapTask>(SnapContext(0, 0, "RoadDamage"), &rule);
    EXPECT_FALSE(rule.initTask(second, event(1, 1)));
    // A false result from initTask does not mean an untouched task: the image setting had already
    // been entered when the record configuration was found missing.
    EXPECT_TRUE(second->taskInfoAt("NormalSave").asBool());
}

TEST_F(RoadDamage_Snap, eventFolderKeepsEventTextsInsideOneComponent) {
    CRoadDamageSnap rule("RoadDamage");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "RoadDamage"), &rule);
    Json::Value e = event(1, 1);
    // The milliseconds are padded to three digits, so 7 ends the time folder as "007" in the text
    // built below.
    e["Data"]["UTCMS"] = 7;
    const Zorvan::Infra::CTime t(1700000000);
    char when[40];
    std::snprintf(when, sizeof when, "%04d%02d%02d/%02d%02d%02d007", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    struct Case {
        const char* text;
        const char* component;  // null: refused
    };
    // Separators in the text turn into underscores and the result is joined to the time with one
    // more. So "../.." becomes the ordinary name ".._..", while a bare ".." or "." has no
    // separator to replace and would still name a directory step, which is why it is refused.
    const Case cases[] = {{"crack", "_crack"},
                          {"a/../b", "_a_.._b"},
                          {"../..", "_.._.."},
                          {"..", nullptr},
                          {".", nullptr}};
    for (const Case& c : cases) {
        e["Data"]["Object"]["Text"] = c.text;
        // The root has no slash at its end here, while the cases after the loop pass "/mnt/sd/".
        // Both forms must lead to a single slash before the class folder.
        std::string path = "/mnt/sd";
        const bool ok = rule.formatSDFilePath(task, e, path, false);
        if (c.component == nullptr) {
            EXPECT_FALSE(ok) << c.text;
            // A refusal leaves the caller's path as it was, not half extended.
            EXPECT_EQ(path, "/mnt/sd") << c.text;
        } else {
            EXPECT_TRUE(ok) << c.text;
            EXPECT_EQ(path, std::string("/mnt/sd/RoadDamage/RoadDamage/") + when + c.component)
                << c.text;
        }
    }
    // A class with a separator stays one directory too; an over-long text is refused, not cut.
    e["Data"]["Object"]["Text"] = "crack";
    e["Data"]["Class"] = "../etc";
    std::string path = "/mnt/sd/";
    ASSERT_TRUE(rule.formatSDFilePath(task, e, path, false));
    // The 22 characters are "/mnt/sd/" (8), ".._etc" (6), a slash and "RoadDam" (7). They show
    // that the event's class is the first folder and that its separator was replaced.
    EXPECT_EQ(path.compare(0, 22, "/mnt/sd/.._etc/RoadDam"), 0) << path;
    e["Data"]["Object"]["Text"] = std::string(120, 'x');
    path = "/mnt/sd/";
    EXPECT_FALSE(rule.formatSDFilePath(task, e, path, false));
    EXPECT_EQ(path, "/mnt/sd/");

    // create: the folder is made under the camera root.
    e["Data"]["Class"] = "RoadDamage";
    // The class was changed to "../etc" above and has just been put back, so the text is the one
    // odd part of this path.
    e["Data"]["Object"]["Text"] = "pot/hole";
    path = "/mnt/sd/";
    ASSERT_TRUE(rule.formatSDFilePath(task, e, path, true));
    // The returned path stays in the camera's own terms. It has to go through kv::cameraPath
    // before the host's file system can be asked about it.
    EXPECT_TRUE(std::filesystem::is_directory(kv::cameraPath(path))) << path;
    // "_pot_hole" is 9 characters long, so this compares just the end and leaves the time out of
    // it.
    EXPECT_EQ(path.substr(path.size() - 9), "_pot_hole");
}

// An event joins the one running task of its rule id; with none or several, a new one is made.
TEST_F(RoadDamage_Snap, eventJoinsTheOneTaskOfItsRule) {
    CRoadDamageSnap rule("RoadDamage"), other("OtherSnap");
    // Takes its tasks out of the shared task manager when the case ends, even after a failed
    // check, since a leftover one could be found by a later search. It is declared after both
    // rules, so the tasks leave the manager before their owners are destroyed.
    struct Tasks {
        std::vector<SnapTaskPtr> added;
        ~Tasks() {
            for (const SnapTaskPtr& t : added) CTaskMgr::instance()->eraseTask(t);
        }
        SnapTaskPtr add(ISnapRule* owner, int ruleId) {
            auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "RoadDamage"), owner);
            // These tasks skip initTask, so the id that findSameTask compares with the event's
            // "RuleID" is entered by hand.
            task->taskInfoAt("RuleID") = ruleId;
            // Tasks the manager did not accept are not remembered for erasing, but the caller gets
            // the task either way.
            if (CTaskMgr::instance()->addTask(task)) added.push_back(task);
            return task;
        }
    } tasks;
    const SnapContext context(0, 0, "RoadDamage");
    EXPECT_FALSE(rule.findSameTask(context, event(1, 1)));
    EXPECT_FALSE(rule.findSameTask(context, Json::Value(Json::objectValue)));  // no "Data"
    // The near misses differ from the wanted task in one point each: this one has the right
    // snapshot rule but rule id 5, the next the right id but another snapshot rule.
    tasks.add(&rule, 5);
    tasks.add(&other, 4);  // the rule id of the event, another snapshot rule
    EXPECT_FALSE(rule.findSameTask(context, event(1, 1)));
    const SnapTaskPtr first = tasks.add(&rule, 4);
    EXPECT_EQ(rule.findSameTask(context, event(1, 1)), first);
    tasks.add(&rule, 4);
    EXPECT_FALSE(rule.findSameTask(context, event(1, 1)));  // two of them: neither
}

TEST_F(RoadDamage_Snap, threePictureGroup) {
    CRoadDamageSnap rule("RoadDamage");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "RoadDamage"), &rule);
    rule.initTask(
        task,
        event(1, 1));  // the configurations are absent here: only the task's own information counts
    // The counts and the group id do not depend on any configuration, so they are checked although
    // initTask had none to read. Its result is ignored for the same reason.
    EXPECT_EQ(task->taskInfoAt("CountInGroup").asInt(), 3);
    EXPECT_EQ(task->taskInfoAt("CountInCombine").asInt(), 3);
    EXPECT_EQ(task->taskInfoAt("GroupID").asUInt(), task->getHandler());

    Json::Value info;
    EXPECT_EQ(rule.fillTaskInfo(task, event(1, 0), info),
              0);  // sequence 0: not stored, the task goes
    // Comparing with a Json::Value checks the type as well as the number: jsoncpp treats a signed
    // 0, an unsigned 0 and a missing member as three different values. The info is written even
    // for an event that is turned away.
    EXPECT_EQ(info["IndexInGroup"], Json::Value(0));
    EXPECT_EQ(task->getFrameCount(), 0u);
    // Without an image configuration nothing switches saving on. The stored group checked below
    // would then have no "NormalData".
    task->taskInfoAt("NormalSave") = true;

    for (int i = 1; i <= 3; ++i) {
        Json::Value taskInfo;
        ASSERT_EQ(rule.fillTaskInfo(task, event(i, i), taskInfo), 1);
        EXPECT_EQ(taskInfo["SnapMode"].asString(), "Evidence");
        EXPECT_EQ(taskInfo["TimeOut"].asUInt(), 30u);
        Json::Value normal;
        // Called after each picture, as the group may be complete at any of them. With a count of
        // 3 the first two calls leave the value null.
        rule.fillNormalInfo(task, normal);
        if (i < 3) {
            EXPECT_TRUE(normal.isNull()) << i;  // the group is not complete yet
            SnapDataItems early;
            Json::Value none;
            // True here means no error, not that there is something to send: the list stays empty
            // until the group is complete.
            EXPECT_TRUE(rule.fillRedundantInfo(task, early, none, nullptr));
            EXPECT_TRUE(early.empty()) << i;
        } else {
            ASSERT_EQ(normal.size(), 3u);
            for (Json::ArrayIndex p = 0; p < 3; ++p) {
                EXPECT_EQ(normal[p]["Event"]["Events"][0]["Data"]["GroupID"].asUInt(),
                          task->getHandler());
                EXPECT_EQ(normal[p]["PicCompressRate"].asInt(), 60);
                // The picture's sequence is the event's "FrameSequence" of 900, not the small
                // "Sequence" number given to event().
                EXPECT_EQ(normal[p]["Sequence"].asInt(), 900);
                EXPECT_EQ(normal[p]["UniqueSequence"].asInt(), 1);
                EXPECT_EQ(normal[p]["Channel"].asInt(), 0);
                EXPECT_EQ(normal[p]["Flag"], Json::Value(0));
                // The mark is 0 although "NormalSave" was set by hand, so it does not follow that
                // flag.
                EXPECT_EQ(normal[p]["Storage"]["PositionMark"].asInt(), 0);
                // Without an encode configuration the snapshot has no size.
                EXPECT_EQ(normal[p]["CoorModifyInEvent"][0]["Box"]["Coor"],
                          antest::parse("[0, 0]"));
            }
        }
    }
    // The stored pictures are numbered from 1.
    Json::Value group;
    CDataBaseManager::instance()->getGroupInfo(task->getHandler(), group);
    ASSERT_EQ(group["NormalData"].size(), 3u);
    EXPECT_EQ(group["NormalData"][0]["IndexInGroup"].asUInt(), 1u);
    EXPECT_EQ(group["NormalData"][2]["IndexInGroup"].asUInt(), 3u);
    CDataBaseManager::instance()->removeGroupInfo(task->getHandler());
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    // Frames are counted from 0, so 2 is the third picture. event() sets no "GroupID"; finding one
    // shows that it was added to the event the task keeps.
    ASSERT_TRUE(task->getFrameInfo(2, frame, context));
    EXPECT_EQ((*frame)["Data"]["GroupID"].asUInt(), task->getHandler());

    SnapDataItems items;
    Json::Value element;
    EXPECT_TRUE(rule.fillRedundantInfo(task, items, element, nullptr));
    // Now that the group is complete, the call that gave nothing before returns one item per
    // picture.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].len(), 4704u);

    Json::Value encode;
    EXPECT_TRUE(rule.fillSnapEncodeInfo(task, event(1, 1), encode));
    // The whole element is compared, so an additional member would fail the case just as a wrong
    // value would.
    EXPECT_EQ(encode[0], antest::parse(R"({"Channel": 0, "Sequence": 900, "UniqueSequence": 1,
        "ObjectId": 0, "Flag": 0, "Rect": [], "EncodePart": 0})"));
}

// A complete one-picture group: the detection box moves to the picture, the event gets its
// extra data, the record window surrounds the event, and a rule that does not save its
// pictures leaves no picture items with the database manager.
TEST_F(RoadDamage_Snap, completePictureTakesBoxRecordAndSaveSettings) {
    TaskConfigs configs;
    // These three pushes replace the values TaskConfigs has just set, so they must come after it.
    // Its destructor still withdraws them because the names are the same.
    kv::platform::pushConfig("SnapOSD", antest::parse(R"([[{"OSDWithClass": [
        {"RuleType": "RoadDamageDetection", "Class": "RoadDamage", "DetectionFrameEnable": true}]}]])"));
    kv::platform::pushConfig("TrafficImage", antest::parse(R"([{"NamingFormat": {"FormatEx": "n"},
        "PresetImage": [{"PtzPresetId": 0, "Images": [{"RuleId": 4,
        "NormalSnap": {"SaveSnap": false, "UploadSnap": true, "ReduceRate": 3}}]}]}])"));
    kv::platform::pushConfig("MultiSceneRecord",
                             antest::parse(R"([{"VideoNamingFormat": {"Format": "video"},
        "PresetRecord": [{"PtzPresetId": 0, "Records": [{"RuleId": 4, "Enable": true,
        "PreRecord": 5, "AfterRecord": 10}]}]}])"));
    CRoadDamageSnap rule("RoadDamage");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "RoadDamage"), &rule);
    Json::Value e = event(1, 1);
    e["PtzPresetId"] = 0;
    // With a count of 1 the first event completes the group, so a single fillTaskInfo is enough
    // before fillNormalInfo.
    e["Data"]["CountInGroup"] = 1;
    e["Data"]["DetectionBox"] = antest::parse("[[1, 2, 3, 4]]");
    ASSERT_TRUE(rule.initTask(task, e));
    EXPECT_FALSE(task->taskInfoAt("NormalSave").asBool());
    // Entered by hand to show that the path is carried from the task into the picture's "Storage"
    // below.
    task->taskInfoAt("PathToRecord") = "/rec/here";
    Json::Value info;
    ASSERT_EQ(rule.fillTaskInfo(task, e, info), 1);
    Json::Value normal;
    rule.fillNormalInfo(task, normal);
    ASSERT_EQ(normal.size(), 1u);
    const Json::Value& pic = normal[0];
    EXPECT_EQ(pic["DetectionBox"], antest::parse("[[1, 2, 3, 4]]"));
    std::shared_ptr<Json::Value> frame;
    SnapContext context;
    ASSERT_TRUE(task->getFrameInfo(0, frame, context));
    // The box is moved, not copied: the picture has it and the event kept by the task no longer
    // does.
    EXPECT_FALSE((*frame)["Data"].isMember("DetectionBox"));
    EXPECT_EQ((*frame)["ExtraData"], antest::parse(R"({"Index": 0, "Code": "RoadDamage",
        "PtzPresetId": 0})"));

    const Json::Value& st = pic["Storage"];
    // Uploading without saving gives 6; qualityAndStorageMarks lists the other combinations.
    EXPECT_EQ(st["PositionMark"].asInt(), 6);
    EXPECT_EQ(st["Format"].asString(), "video");
    // The window is the event's time less "PreRecord" and plus "AfterRecord": 1699999995 to
    // 1700000010.
    EXPECT_EQ(st["RecordBeginUTC"].asInt64(), 1700000000 - 5);
    EXPECT_EQ(st["RecordEndUTC"].asInt64(), 1700000000 + 10);
    EXPECT_EQ(st["PathToRecord"].asString(), "/rec/here");
    EXPECT_TRUE(st["EnableRecord"].asBool());
    EXPECT_TRUE(st["SplitRecord"].asBool());
    EXPECT_EQ(pic["ReduceRate"].asInt(), 3);
    EXPECT_EQ(pic["BitRateControl"].asString(), "VBR");
    EXPECT_EQ(pic["EncodePicSize"].asInt(), 0);

    Json::Value group;
    CDataBaseManager::instance()->getGroupInfo(task->getHandler(), group);
    CDataBaseManager::instance()->removeGroupInfo(task->getHandler());
    // Switching saving off leaves out the picture items alone; the group itself and its event are
    // still stored.
    EXPECT_FALSE(group.isMember("NormalData")) << group.toStyledString();
    EXPECT_EQ(group["StorageEvent"]["Code"].asString(), "RoadDamage");

    // Without the overlay configuration the pictures are not saved, whatever the image says.
    kv::platform::pushConfig("TrafficImage", antest::parse(R"([{"PresetImage": [{"PtzPresetId": 0,
        "Images": [{"RuleId": 4, "NormalSnap": {"SaveSnap": true}}]}]}])"));
    kv::platform::pushConfig("SnapOSD", Json::Value());
    auto bare = std::make_shared<CSnapTask>(SnapContext(0, 0, "RoadDamage"), &rule);
    EXPECT_FALSE(rule.initTask(bare, e));
    // A missing record configuration leaves "NormalSave" true, but a missing overlay configuration
    // does not, even though the image setting asks for saving.
    EXPECT_FALSE(bare->taskInfoAt("NormalSave").asBool());
}

// The pictures map the boxes onto the channel's snapshot size: width and height of the first
// snapshot format of the channel's encode settings.
TEST_F(RoadDamage_Snap, boxesScaleToTheChannelsSnapshotSize) {
    // The second format is there to be ignored: a size of 704 by 576 in the result would mean that
    // the wrong one was taken.
    kv::platform::pushConfig("Encode", antest::parse(R"([{"SnapFormat": [
        {"Video": {"Width": 1920, "Height": 1080}}, {"Video": {"Width": 704, "Height": 576}}]}])"));
    CRoadDamageSnap rule("RoadDamage");
    auto task = std::make_shared<CSnapTask>(SnapContext(0, 0, "RoadDamage"), &rule);
    rule.initTask(task, event(1, 1));
    for (int i = 1; i <= 3; ++i) {
        Json::Value info;
        ASSERT_EQ(rule.fillTaskInfo(task, event(i, i), info), 1);
    }
    Json::Value normal;
    rule.fillNormalInfo(task, normal);
    // Withdrawn before the pictures are checked, so a failure there cannot leave it behind.
    // threePictureGroup expects a size of [0, 0], which holds only while no encode settings are
    // present.
    kv::platform::pushConfig("Encode", Json::Value());
    CDataBaseManager::instance()->removeGroupInfo(task->getHandler());
    ASSERT_EQ(normal.size(), 3u);
    // Event boxes use a grid of 8192 steps per axis. The left edge is 4096 * 1920 / 8192 = 960 and
    // the top 4096 * 1080 / 8192 = 540, while 8192 maps to the full 1920 and 1080.
    EXPECT_EQ(normal[2]["CoorModifyInEvent"][0]["Box"],
              antest::parse(R"({"Rect": [960, 540, 1920, 1080], "Coor": [1920, 1080]})"));
}
