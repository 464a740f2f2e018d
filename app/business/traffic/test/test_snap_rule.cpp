#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include <memory>
#include <string>
#include <vector>

#include "app/analyser/SnapServiceResponder.h"
#include "app/analyser/TaskMgr.h"
#include "app/business/traffic/DataBaseManager.h"
#include "app/business/traffic/TrafficSnapRule.h"
#include "app/business/traffic/test/TrafficTestEnv.h"
#include "platform/components/StandInRecords.h"

using namespace Zorvan::Intelli;
using trtest::parse;

namespace {

// A traffic rule whose concrete steps take what the tests give them.
class TestTrafficRule : public ITrafficSnapRule {
public:
    explicit TestTrafficRule(const std::string& name = "Traffic") : ITrafficSnapRule(name) {}
    int fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                     Json::Value& info) override {
        int index = 0;
        task->addFrame(std::make_shared<Json::Value>(event), task->getSnapContext(), index);
        task->taskInfoAt("CountInGroup") = 2;
        task->taskInfoAt("GroupID") = task->getHandler();
        info = task->getTaskInfo();
        return 1;
    }
    bool fillSnapEncodeInfo(const SnapTaskPtr&, const Json::Value&, Json::Value&) override {
        return false;
    }
    void fillNormalInfo(const SnapTaskPtr&, Json::Value&) override {}
    void fillCombineInfo(const SnapTaskPtr&, Json::Value&) override {}
    bool fillRedundantInfo(SnapTaskPtr, SnapDataItems&, Json::Value&,
                           const VideoAnalysePacket*) override {
        return true;
    }
    bool onTaskComplete(const SnapTaskPtr& task) override {
        ++completions;
        return ITrafficSnapRule::onTaskComplete(task);
    }
    int completions = 0;
};

class TrafficSnapRuleTest : public trtest::TrafficTest {
protected:
    // Made once the platform is there: the rule takes its components when it is constructed.
    void SetUp() override {
        trtest::TrafficTest::SetUp();
        m_rule.reset(new TestTrafficRule);
    }
    void TearDown() override {
        m_rule.reset();
        trtest::TrafficTest::TearDown();
    }
    SnapTaskPtr task(const char* info = R"({"Class": "Traffic", "Code": "TrafficGate"})") {
        auto t = std::make_shared<CSnapTask>(SnapContext(0, 1, "Traffic"), m_rule.get());
        t->setStopOnDestruction(false);
        t->getTaskInfo() = parse(info);
        return t;
    }
    static std::shared_ptr<Json::Value> event(const char* text) {
        return std::make_shared<Json::Value>(parse(text));
    }
    std::string expand(const SnapTaskPtr& t, const std::string& format, unsigned type = 0) {
        return m_rule->getFtpFilePath(t, m_event, type, format);
    }

    std::unique_ptr<TestTrafficRule> m_rule;
    // 5 March 2026, 12:00:00 UTC.
    std::shared_ptr<Json::Value> m_event =
        event(R"({"Data": {"UTC": 1772712000, "UTCMS": 7, "Code": "TrafficGate", "GroupID": 12,
                           "Speed": 88, "CountInGroup": 3, "IndexInGroup": 2,
                           "Object": {"Text": "../../x", "BoundingBox": [1, 2, 3, 4]}}})");
};

}  // namespace

TEST_F(TrafficSnapRuleTest, eventsTasksMailAndAlarms) {
    EXPECT_FALSE(m_rule->acceptEvent(parse(R"({"Data": {"Mark": 0}})")));
    EXPECT_FALSE(m_rule->acceptEvent(parse(R"({"Data": {"Mark": 7}})")));
    EXPECT_FALSE(m_rule->acceptEvent(parse(R"({})")));
    EXPECT_TRUE(m_rule->acceptEvent(parse(R"({"Data": {"Mark": 1}})")));
    EXPECT_EQ(m_rule->getSnapTimeOut(), 30u);
    EXPECT_EQ(m_rule->getRedundantBoxPositions()[4], 2410);
    EXPECT_FALSE(m_rule->reservedCheck());
    EXPECT_TRUE(m_rule->isRecordSvrMode());

    // Complete once the frames reach "CountInGroup"; the hook runs once.
    SnapTaskPtr t = task();
    t->taskInfoAt("CountInGroup") = 2;
    int index = 0;
    auto frame = std::make_shared<Json::Value>(
        parse(R"({"Data": {"UTC": 5}, "Paramter": {"x": 1}, "ExtraData": {}, "Action": "Pulse"})"));
    t->addFrame(frame, t->getSnapContext(), index);
    EXPECT_FALSE(m_rule->isTaskComplete(t));
    t->addFrame(frame, t->getSnapContext(), index);
    EXPECT_TRUE(m_rule->isTaskComplete(t));
    EXPECT_TRUE(m_rule->isTaskComplete(t));  // asked again at the same count
    t->addFrame(frame, t->getSnapContext(), index);
    EXPECT_TRUE(m_rule->isTaskComplete(t));
    EXPECT_EQ(m_rule->completions, 1);

    // The alarm is the task's last frame.
    t->addFrame(std::make_shared<Json::Value>(parse(R"({"Data": {"UTC": 9}, "ExtraData": 1})")),
                t->getSnapContext(), index);
    Json::Value alarms;
    m_rule->fillAlarm(t, alarms);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0]["Data"]["UTC"].asInt(), 9);
    EXPECT_EQ(alarms[0]["Action"].asString(), "Start");
    EXPECT_FALSE(alarms[0].isMember("Paramter"));
    EXPECT_FALSE(alarms[0].isMember("ExtraData"));

    // A bool "MailEnable", even false, gives the block; anything else none.
    Json::Value mail;
    EXPECT_TRUE(m_rule->fillMailInfo(
        t, parse(R"({"Index": 3, "Paramter": {"MailEnable": false}, "Data": {"CountInGroup": 2}})"),
        mail));
    EXPECT_TRUE(mail.isMember("MailEnable"));
    EXPECT_FALSE(mail["MailEnable"].asBool());
    EXPECT_EQ(mail["Index"].asInt(), 3);
    EXPECT_EQ(mail["CountInGroup"].asInt(), 2);
    EXPECT_EQ(mail["Event"].asString(), "TrafficGate");
    EXPECT_EQ(mail["MailTimeout"].asInt(), 10);
    const unsigned group = mail["GroupID"].asUInt();
    Json::Value second;
    m_rule->fillMailInfo(t, parse(R"({"Paramter": {"MailEnable": true}})"), second);
    EXPECT_EQ(second["GroupID"].asUInt(), group + 1);
    Json::Value none;
    EXPECT_FALSE(m_rule->fillMailInfo(t, parse(R"({"Paramter": {"MailEnable": 1}})"), none));
    EXPECT_TRUE(none.isNull());
}

TEST_F(TrafficSnapRuleTest, picturesQualitiesMarksAndPositions) {
    EXPECT_EQ(m_rule->getPicQuality(parse(R"({"PicCompressRate": 60})"), 80, 90, 40), 70);
    EXPECT_EQ(m_rule->getPicQuality(parse(R"({"PicCompressRate": 0})"), 80, 90, 60), 60);
    EXPECT_EQ(m_rule->getPicQuality(parse(R"({"PicCompressRate": 140})"), 80, 90, 60), 90);
    EXPECT_EQ(m_rule->getPicQuality(parse(R"({})"), 80, 90, 60), 80);
    // The object box fields of the redundant block, for the derived rules' coordinate requests.
    const int32_t* positions = m_rule->getRedundantBoxPositions();
    EXPECT_EQ(std::vector<int32_t>(positions, positions + 8),
              (std::vector<int32_t>{308, 312, 316, 320, 2410, 2412, 2414, 2416}));
    // Exactly on the circle matches: across the whole width is 1920, the whole height 1080;
    // each of the four coordinates is scaled on its own.
    const struct {
        int oldX, oldY, nowX, nowY;
        unsigned onCircle;
    } moves[] = {
        {0, 0, 8192, 0, 1920}, {8192, 0, 0, 0, 1920}, {0, 0, 0, 8192, 1080}, {0, 8192, 0, 0, 1080}};
    for (const auto& m : moves) {
        EXPECT_TRUE(m_rule->bPosInRange(m.oldX, m.oldY, m.nowX, m.nowY, m.onCircle)) << m.onCircle;
        EXPECT_FALSE(m_rule->bPosInRange(m.oldX, m.oldY, m.nowX, m.nowY, m.onCircle - 1))
            << m.onCircle;
    }

    SnapTaskPtr t = task();
    t->getContainerValue("ImageCfg") =
        parse(R"({"NormalSnap": {"SaveSnap": true}, "CombinSnap": {"UploadSnap": true}})");
    EXPECT_EQ(m_rule->getUploadMark(t, 0), 1);
    EXPECT_EQ(m_rule->getUploadMark(t, 1), 6);
    EXPECT_EQ(m_rule->getUploadMark(t, 4), 6);
    EXPECT_EQ(m_rule->getUploadMark(t, 3), 1);  // records other than the pre-alarm: normal marks
    t->getContainerValue("ImageCfg")["NormalSnap"]["UploadSnap"] = true;
    EXPECT_EQ(m_rule->getUploadMark(t, 0), 7);  // stored and uploaded

    // Single intervals: no frame passes; with [0, 5] and two frames the configuration is short.
    EXPECT_TRUE(m_rule->checkSingleInterval(t, parse(R"({"Data": {"UTC": 10}})")));
    t->getContainerValue("SceneSnapShotCfg") = parse(R"({"SingleInterval": [0, 5]})");
    int index = 0;
    t->addFrame(std::make_shared<Json::Value>(parse(R"({"Data": {"UTC": 10}})")), SnapContext(),
                index);
    EXPECT_FALSE(m_rule->checkSingleInterval(t, parse(R"({"Data": {"UTC": 14}})")));
    EXPECT_TRUE(m_rule->checkSingleInterval(t, parse(R"({"Data": {"UTC": 15}})")));
    t->addFrame(std::make_shared<Json::Value>(parse(R"({"Data": {"UTC": 15}})")), SnapContext(),
                index);
    EXPECT_FALSE(m_rule->checkSingleInterval(t, parse(R"({"Data": {"UTC": 99}})")));
}

TEST_F(TrafficSnapRuleTest, directoriesAndRecordsStayOnTheCard) {
    SnapTaskPtr t = task(R"({"Class": "Traffic", "Code": "TrafficGate", "MergeCount": 3,
                             "NormalMD5": ["m0", "m1"], "CombineMD5": ["c0", "c1", "c2"]})");
    Zorvan::Infra::CTime when(1772712000ull);
    char day[32];
    std::snprintf(day, sizeof day, "/%04d%02d%02d/%02d%02d%02d_", when.year, when.month, when.day,
                  when.hour, when.minute, when.second);
    const std::string dir = std::string("/mnt/sd/card/Traffic/TrafficGate") + day + ".._.._x";

    Json::Value record;
    ASSERT_TRUE(m_rule->dataBaseRecord(t, *m_event, record, 0, 1));
    EXPECT_EQ(record["FilePath"].asString(), dir + "/1.jpg");
    EXPECT_EQ(record["Md5"].asString(), "m1");
    EXPECT_EQ(record["CountInGroup"].asInt(), 3);
    EXPECT_TRUE(trtest::exists(local(dir)));
    // The plate "../../x" made nothing outside the card.
    EXPECT_FALSE(trtest::exists(local("/mnt/sd/x")));
    EXPECT_FALSE(trtest::exists(local("/mnt/x")));
    ASSERT_TRUE(m_rule->dataBaseRecord(t, *m_event, record, 1, 2));
    EXPECT_EQ(record["FilePath"].asString(), dir + "/combine_1.jpg");
    EXPECT_EQ(record["CountInGroup"].asInt(), 3);
    EXPECT_EQ(record["Md5"].asString(), "c2");  // a combined picture's own checksum
    t->taskInfoAt("MergeCount") = 1;
    ASSERT_TRUE(m_rule->dataBaseRecord(t, *m_event, record, 1, 0));
    EXPECT_EQ(record["FilePath"].asString(), dir + "/combine.jpg");
    trtest::writeFile(local(dir + "/record.avi"), "12345");
    ASSERT_TRUE(m_rule->dataBaseRecord(t, *m_event, record, 3, 0));
    EXPECT_EQ(record["FilePath"].asString(), dir + "/record.avi");
    EXPECT_EQ(record["Length"].asInt(), 5);
    // A recording is one file of its own, whatever the group holds.
    EXPECT_EQ(record["CountInGroup"].asInt(), 1);
    EXPECT_EQ(record["Type"].asInt(), 3);
    EXPECT_EQ(record["EventDate"].asUInt(), 1772712000u);
    // A recording not on the card (yet) has length 0.
    std::remove(local(dir + "/record.avi").c_str());
    ASSERT_TRUE(m_rule->dataBaseRecord(t, *m_event, record, 3, 0));
    EXPECT_EQ(record["Length"].asInt(), 0);
    // Each record kind has its file name; pictures have no length.
    const struct {
        unsigned type, index;
        const char* file;
    } kinds[] = {{0, 0, "/0.jpg"},
                 {1, 1, "/combine.jpg"},
                 {2, 4, "/record.dav"},
                 {4, 5, "/record.mp4"},
                 {9, 6, "/record.dav"}};
    for (const auto& k : kinds) {
        Json::Value r;
        ASSERT_TRUE(m_rule->dataBaseRecord(t, *m_event, r, k.type, k.index)) << k.type;
        EXPECT_EQ(r["FilePath"].asString(), dir + k.file) << k.type;
        EXPECT_EQ(r["Type"].asUInt(), k.type);
        EXPECT_EQ(r["IndexInGroup"].asUInt(), k.index) << k.type;
        EXPECT_EQ(r["Length"], Json::Value(0)) << k.type;
    }

    // A class or code that is no plain name, an event without "UTC", a path over 127
    // characters: refused, nothing made.
    EXPECT_FALSE(
        m_rule->dataBaseRecord(task(R"({"Class": "..", "Code": "x"})"), *m_event, record, 0, 1));
    EXPECT_FALSE(m_rule->dataBaseRecord(t, parse(R"({"Data": {"UTC": "1"}})"), record, 0, 1));
    Json::Value longPlate = *m_event;
    longPlate["Data"]["Object"]["Text"] = std::string(100, 'p');
    EXPECT_FALSE(m_rule->dataBaseRecord(t, longPlate, record, 0, 1));
    EXPECT_FALSE(trtest::exists(local(dir.substr(0, dir.rfind('/')) + "/" +
                                      std::string(day).substr(10) + std::string(100, 'p'))));
    // A directory within the bound whose picture name reaches past it: the record is refused
    // at the first character over.
    const size_t room = 127 - std::strlen("/mnt/sd/card/Traffic/TrafficGate") - std::strlen(day) -
                        std::strlen("/1.jpg");
    for (size_t extra : {0u, 1u}) {
        Json::Value edge = *m_event;
        edge["Data"]["Object"]["Text"] = std::string(room + extra, 'q');
        EXPECT_EQ(m_rule->dataBaseRecord(t, edge, record, 0, 1), extra == 0) << extra;
    }
}

TEST_F(TrafficSnapRuleTest, recordingsThroughTheRecordService) {
    SnapTaskPtr t = task();
    t->setTimeOut(30);
    t->taskInfoAt("GroupID") = 55;
    m_rule->startRecord(t, *m_event);     // no "RecordConfig": recording is off
    m_rule->onTaskFinished(t, *m_event);  // nor is a recording stopped
    t->getContainerValue("RecordConfig") =
        parse(R"({"Enable": true, "PreRecord": 3, "AfterRecord": 4})");
    t->getContainerValue("SceneSnapShotCfg") = parse(R"({"SingleInterval": [5]})");
    EXPECT_TRUE(m_rule->isStartRecord(t, parse(R"({"Data": {"IndexInGroup": 1}})")));
    EXPECT_FALSE(m_rule->isStartRecord(t, *m_event));
    m_rule->startRecord(t, *m_event);
    m_rule->onTaskFinished(t, *m_event);
    std::vector<Json::Value> docs;
    for (const Json::Value& line : outputLines("platform.jsonl"))
        if (line["event"] == "recordStart" || line["event"] == "recordStop") docs.push_back(line);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[0]["doc"]["recordTime"].asInt(), 1);  // one single interval
    EXPECT_EQ(docs[0]["doc"]["preRecord"].asInt(), 3);
    EXPECT_EQ(docs[0]["doc"]["GroupID"].asInt(), 55);
    // The whole documents the record service reads.
    Json::Value started = parse(R"({"appName": "Kestravo", "channel": 0, "pts": 1772712000,
        "recordTime": 1, "splitRecord": true, "preRecord": 3, "afterRecord": 4, "GroupID": 55})");
    started["path"] = docs[0]["doc"]["path"];
    EXPECT_EQ(docs[0]["doc"], started);
    EXPECT_EQ(docs[1]["doc"], parse(R"({"appName": "Kestravo", "channel": 0, "pts": 1772712000,
        "splitRecord": true, "afterRecord": 4, "GroupID": 55})"));
    EXPECT_EQ(t->taskInfoAt("PathToRecord").asString(), docs[0]["doc"]["path"].asString());
    EXPECT_TRUE(trtest::exists(local(docs[0]["doc"]["path"].asString())));
    EXPECT_EQ(docs[1]["doc"]["afterRecord"].asInt(), 4);
    EXPECT_EQ(docs[1]["doc"]["GroupID"].asInt(), 55);
    // An erased task stops its recording too.
    m_rule->eraseTask(t);
    docs.clear();
    for (const Json::Value& line : outputLines("platform.jsonl"))
        if (line["event"] == "recordStop") docs.push_back(line);
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1]["doc"]["GroupID"].asInt(), 55);

    // Uploading records alone turns recording on; two or more single intervals (or none) record
    // for the task's time-out.
    for (const char* intervals : {R"({"SingleInterval": [0, 5]})", "{}"}) {
        SnapTaskPtr upload = task();
        upload->setTimeOut(30);
        upload->getContainerValue("RecordConfig") = parse(R"({"UploadRecordEnable": true})");
        upload->getContainerValue("SceneSnapShotCfg") = parse(intervals);
        // The record service's own lines (a record ending) come at any time: left out.
        auto requests = [&] {
            std::vector<Json::Value> asked;
            for (const Json::Value& line : outputLines("platform.jsonl"))
                if (line["event"] == "recordStart" || line["event"] == "recordStop")
                    asked.push_back(line);
            return asked;
        };
        const size_t before = requests().size();
        m_rule->startRecord(upload, *m_event);
        m_rule->onTaskFinished(upload, *m_event);
        std::vector<Json::Value> asked = requests();
        ASSERT_EQ(asked.size(), before + 2) << intervals;
        EXPECT_EQ(asked[before]["event"].asString(), "recordStart");
        EXPECT_EQ(asked[before]["doc"]["recordTime"].asInt(), 30) << intervals;
        EXPECT_EQ(asked[before + 1]["event"].asString(), "recordStop");
    }

    // The group waits an hour for its snapshot result.
    CSnapServiceResponder* responder = CSnapServiceResponder::instance();
    const size_t waiting = responder->waitGroupCount();
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    Json::Value info = parse(R"({"GroupID": 56})");
    m_rule->registerWaitGroup(t, info);
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    responder->sweep(before + 3600);
    EXPECT_EQ(responder->waitGroupCount(), waiting + 1);
    responder->sweep(after + 3601);
    EXPECT_EQ(responder->waitGroupCount(), waiting);

    // The finished snapshot's result goes to the database manager under the rule's name.
    CDataBaseManager::instance()->setGroupInfo(55, parse(R"({"NormalData": []})"), "Traffic");
    m_rule->onSnapFinished(Json::Value(), parse(R"({"Data": {"GroupID": 55}})"));
    EXPECT_EQ(CDataBaseManager::instance()->groupCount(), 0u);
}

TEST_F(TrafficSnapRuleTest, searchesAndStoredResultsUseTheRulesName) {
    // A name of its own: the database manager and the file-find service live as long as the
    // process.
    TestTrafficRule rule("TrafficRuleName");
    ASSERT_TRUE(rule.init());
    Json::Value reply;
    // The rule's scene has its search handler.
    EXPECT_TRUE(
        kv::platform::callStandInFileFind("TrafficRuleName", "GetCount", parse("{}"), reply));

    const std::string picture = "/mnt/sd/card/TrafficRuleName/1.jpg";
    CDataBaseManager::instance()->setGroupInfo(
        57, parse(R"({"NormalData": [{"FilePath": ")" + picture + R"(", "Type": 0}]})"),
        "TrafficRuleName");
    EXPECT_TRUE(rule.saveSnapResult(parse(R"({"Data": {"GroupID": 57}})")));
    flushDatabases();
    auto rows = trtest::sqlRows("/mnt/appdata/TrafficRuleName.db",
                                "select FilePath from TrafficRuleName_TrafficCar");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["FilePath"].asString(), picture);
}

TEST_F(TrafficSnapRuleTest, uploadNamesFromTheFormats) {
    writeScenario(R"({"configs": {
        "General": {"MachineName": "North/Gate", "MachineName1": "N1", "LocalNo": "L7",
                    "MachineGroup": "G5"},
        "DeviceInfo": {"Serial": "SN9", "Mode": "M9"}, "ChannelTitle": [{"Name": "Main"}],
        "Network": {"DefaultInterface": "eth0", "eth0": {"IPAddress": "10.1.2.3"}}}})");
    SnapTaskPtr t =
        task(R"({"Class": "Traffic", "Code": "TrafficGate", "MergeCount": 4, "MergeIndex": 3})");
    Zorvan::Infra::CTime when(1772712000ull);
    char date[16];
    std::snprintf(date, sizeof date, "%02d%02d%02d", when.year % 100, when.month, when.day);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d-%02d-%02d", when.hour, when.minute, when.second);
    struct Case {
        const char* format;
        std::string expected;
    } cases[] = {
        {"%Y%M%d", date},
        {"%y", std::to_string(when.year)},
        {"%q", "q"},
        {"%qz", "qz"},
        {"%%", "%"},
        {"a%", "a"},
        {"plain/name.jpg", "plain/name.jpg"},
        {"%S", "007"},
        {"%7", "[unsupport-07]"},
        {"%10", "&Unknown"},        // in the escape table, not served by the overlay manager
        {"%09.jpg", "A_1234.jpg"},  // the overlay text, without line breaks, is one component
        {"%03", "GateNorth"},
        {"%22/x", "North_Gate/x"},
        {"%2", "10.1.2.3"},
        {"%5_%13_%14", "88_3_2"},
        {"%17", "1_2_3_4"},
        {"%23", "0"},
        {"%24", "12"},
        {"%66", "0"},
        {"%63x", "x"},
        {"%h-%m-%s", clock},
        {"%1_%28_%57_%19", "L7_SN9_N1_Main"},
        {"%15", "10.1.2.3"},
        {"%46_%47", "M9_M9"},
        {"%36", std::to_string(when.wday)},
        {"%20", "G5"},
        {"%3_%6_%8", "&Unknown_0_0"},
        {"%26", "&ivs.EastTWest"},
        // Each overlay escape names its overlay type.
        {"%04 %11 %12 %16 %18 %21 %25 %34 %41 %56", "o10 o19 o11 o13 o9 o86 o14 o19 o27 o42"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(t, c.format), c.expected) << c.format;
    EXPECT_EQ(expand(t, "%13", 1), "4");  // combined pictures count the merged ones
    EXPECT_EQ(expand(t, "%14", 1), "3");
    // A year of another century keeps its last two digits; milliseconds keep three; a violation
    // in the index table gives its number. 1 July 1999.
    EXPECT_EQ(
        m_rule->getFtpFilePath(
            t, event(R"({"Data": {"UTC": 930787200, "UTCMS": 1234, "Code": "TrafficOverSpeed"}})"),
            0, "%Y_%S_%23"),
        "99_234_1");
    EXPECT_EQ(expand(t, "%66", 4), "2");
    EXPECT_EQ(expand(t, "%66", 2), "plate");
    Zorvan::Infra::CTime later(1772712062ull);
    char minuteSecond[8];
    std::snprintf(minuteSecond, sizeof minuteSecond, "%02d%02d", later.minute, later.second);
    EXPECT_EQ(m_rule->getFtpFilePath(t, event(R"({"Data": {"UTC": 1772712062}})"), 0, "%m%s"),
              minuteSecond);
    EXPECT_EQ(expand(t, "%66", 3), "other");
    // %07 of a red-light event is the violation's name; of another event its overlay text.
    t->getContainerValue("ViolationCodeCfg") = parse(R"({"ShowName": "RedLight"})");
    EXPECT_EQ(expand(t, "%07"), "[unsupport-07]");
    EXPECT_EQ(
        m_rule->getFtpFilePath(
            t, event(R"({"Data": {"Code": "TrafficRunRedLight", "UTC": 1772712000}})"), 0, "%07"),
        "RedLight");
    // An empty format takes the task's own; type 5 has none.
    t->getContainerValue("ImageCfg") = parse(R"({"Format": "c%y", "FormatEx": "n%q"})");
    EXPECT_EQ(expand(t, "", 1), "c" + std::to_string(when.year));
    EXPECT_EQ(expand(t, "", 2), "nq");
    EXPECT_EQ(expand(t, "", 0), "nq");  // normal pictures and the other kinds share FormatEx
    EXPECT_EQ(expand(t, "", 3), "nq");
    EXPECT_EQ(expand(t, "", 5), "");
    t->getContainerValue("ImageCfg")["PreAlarmFTPFormat"] = "p%q";
    EXPECT_EQ(expand(t, "", 4), "pq");

    // Without an address or a title: the zero address and the default label.
    writeScenario(R"({"configs": {"Network": {"DefaultInterface": "eth9"}}})");
    EXPECT_EQ(expand(t, "%2_%19"), "0.0.0.0_&Unknown");
}

// A task is complete only when its frame count equals "CountInGroup" (one past it is not); an
// erased task leaves the task manager; the alarm drops the last frame's "Paramter"; the wait group
// is the task information's "GroupID".
TEST_F(TrafficSnapRuleTest, completionErasureAlarmAndWaitGroupDetails) {
    SnapTaskPtr t = task();
    t->taskInfoAt("CountInGroup") = 2;
    int index = 0;
    auto frame = std::make_shared<Json::Value>(
        parse(R"({"Data": {"UTC": 5}, "Paramter": {"MailEnable": true}, "Index": 4})"));
    for (int i = 0; i < 3; ++i) t->addFrame(frame, t->getSnapContext(), index);
    EXPECT_FALSE(m_rule->isTaskComplete(t));
    EXPECT_EQ(m_rule->completions, 0);

    Json::Value alarms(Json::arrayValue);
    m_rule->fillAlarm(t, alarms);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_FALSE(alarms[0].isMember("Paramter"));
    EXPECT_EQ(alarms[0]["Index"].asInt(), 4);

    CTaskMgr* tasks = CTaskMgr::instance();
    const size_t held = tasks->size();
    ASSERT_TRUE(tasks->addTask(t));
    ASSERT_EQ(tasks->size(), held + 1);
    m_rule->eraseTask(t);
    EXPECT_EQ(tasks->size(), held);

    CSnapServiceResponder* responder = CSnapServiceResponder::instance();
    const size_t waiting = responder->waitGroupCount();
    Json::Value info = parse(R"({"GroupID": 57, "CountInGroup": 3})");
    m_rule->registerWaitGroup(t, info);
    ASSERT_EQ(responder->waitGroupCount(), waiting + 1);
    responder->releaseWaitGroup(57);
    EXPECT_EQ(responder->waitGroupCount(), waiting);

    // An event whose time is no unsigned number names no directory: no recording starts.
    SnapTaskPtr r = task();
    r->getContainerValue("RecordConfig") = parse(R"({"Enable": true})");
    m_rule->startRecord(r, parse(R"({"Data": {"UTC": -5, "IndexInGroup": 1}})"));
    for (const Json::Value& line : outputLines("platform.jsonl"))
        EXPECT_NE(line["event"].asString(), "recordStart");
    EXPECT_FALSE(r->getTaskInfo().isMember("PathToRecord"));

    // A last frame the task cannot hand out fails the single-interval check, whatever the times.
    SnapTaskPtr gap = task();
    gap->getContainerValue("SceneSnapShotCfg") = parse(R"({"SingleInterval": [0, 0, 0]})");
    gap->addFrame(nullptr, gap->getSnapContext(), index);
    EXPECT_FALSE(m_rule->checkSingleInterval(gap, parse(R"({"Data": {"UTC": 99}})")));
}
