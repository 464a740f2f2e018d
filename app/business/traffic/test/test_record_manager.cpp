#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/business/traffic/RecordManager.h"
#include "app/business/traffic/SplitGroup.h"
#include "app/business/traffic/test/TrafficTestEnv.h"
#include "shared/base/Time.h"

using namespace Zorvan::Intelli;
using trtest::parse;

namespace {

// A snapshot rule that keeps the records handed to it.
class RecordingRule : public ISnapRule {
public:
    RecordingRule() : ISnapRule("RecordTest") {}
    int fillTaskInfo(const SnapTaskPtr&, const Json::Value&, Json::Value&) override { return 1; }
    bool fillSnapEncodeInfo(const SnapTaskPtr&, const Json::Value&, Json::Value&) override {
        return false;
    }
    void fillNormalInfo(const SnapTaskPtr&, Json::Value&) override {}
    void fillCombineInfo(const SnapTaskPtr&, Json::Value&) override {}
    bool fillRedundantInfo(SnapTaskPtr, SnapDataItems&, Json::Value&,
                           const VideoAnalysePacket*) override {
        return false;
    }
    bool fillMailInfo(const SnapTaskPtr&, const Json::Value&, Json::Value&) override {
        return false;
    }
    // Called on the record service's thread.
    void onRecordComplete(const Json::Value& frame, const SnapTaskPtr& task) override {
        std::lock_guard<std::mutex> l(m_mutex);
        m_completed.emplace_back(frame, task->getHandler());
    }
    std::vector<std::pair<Json::Value, uint32_t>> completed() {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_completed;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<Json::Value, uint32_t>> m_completed;
};

class RecordManagerTest : public trtest::TrafficTest {
protected:
    SnapTaskPtr task(const SnapContext& context = SnapContext(0, 1, "Traffic")) {
        auto t = std::make_shared<CSnapTask>(context, &m_rule);
        t->setStopOnDestruction(false);
        return t;
    }
    RecordParam param(bool oneBusiness, uint32_t recordTime = 100) {
        RecordParam p;
        p.pts = 1000;
        p.recordTime = recordTime;
        p.preRecord = 2;
        p.isOneBusiness = oneBusiness;
        p.owner = &m_rule;
        p.baseDirectory = "/mnt/sd/card/rec";
        return p;
    }
    std::string recordFile(uint32_t group) {
        return local("/mnt/sd/card/rec/" + std::to_string(group) + "/record.dav");
    }
    // Two tasks recording in `manager`, one that times out after 1 s and one after 60 s: the split
    // groups' tests hold them and let the first expire.
    void fastAndSlow(CRecordManager* manager, SnapTaskPtr& fast, SnapTaskPtr& slow) {
        fast = task();
        slow = task();
        fast->setTimeOut(1);
        slow->setTimeOut(60);
        manager->updateRecordCfg(fast->getHandler(), fast, param(false));
        manager->updateRecordCfg(slow->getHandler(), slow, param(false));
    }
    size_t events(const char* name) {
        size_t n = 0;
        for (const Json::Value& line : outputLines("platform.jsonl")) n += line["event"] == name;
        return n;
    }

    RecordingRule m_rule;
};

}  // namespace

TEST_F(RecordManagerTest, recordsStartStopAndEndWithTheirService) {
    CRecordManager manager(1);
    ASSERT_TRUE(manager.updateRecordCfg(5, task(), param(false)));
    EXPECT_TRUE(trtest::exists(recordFile(5)));
    EXPECT_TRUE(manager.isRecording(5));
    auto starts = outputLines("platform.jsonl");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]["doc"]["channel"].asInt(), 1);
    EXPECT_EQ(starts[0]["doc"]["PreRecord"].asInt(), 2);
    EXPECT_EQ(starts[0]["doc"]["path"].asString(), "/mnt/sd/card/rec/5/record.dav");
    EXPECT_EQ(starts[0]["doc"]["append"], Json::Value(false));
    // The event's time stamp, the record length and the group go to the service unchanged.
    EXPECT_EQ(starts[0]["doc"]["pts"].asUInt64(), 1000u);
    EXPECT_EQ(starts[0]["doc"]["recordTime"].asUInt(), 100u);
    EXPECT_EQ(starts[0]["doc"]["GroupID"].asUInt(), 5u);
    EXPECT_EQ(starts[0]["doc"]["appName"].asString(), "Kestravo");
    // A second start of the group replaces the first task, which was complete.
    manager.setCompleteTask(5);
    RecordParam appended = param(true);
    appended.append = true;
    ASSERT_TRUE(manager.updateRecordCfg(5, task(SnapContext(0, 2, "Traffic")), appended));
    EXPECT_EQ(manager.taskCount(), 1u);
    EXPECT_FALSE(manager.isCompleteRecord(5));
    EXPECT_EQ(outputLines("platform.jsonl").back()["doc"]["append"], Json::Value(true));

    // Stopping every record is one stop at the service and clears each task's running mark.
    // (A group's own stop after it would race the end notice of this one: the group stop is
    // the cases' below.)
    manager.stopAllRecord();
    EXPECT_FALSE(manager.isRecording(5));
    manager.stopGroupRecord(6);  // unknown: nothing is sent
    EXPECT_EQ(events("recordStop"), 1u);
    EXPECT_FALSE(manager.removeRecodeFile(6));
    // An erased task is gone at once: nothing of it is left to stop or delete.
    ASSERT_TRUE(manager.updateRecordCfg(7, task(), param(false, 100000)));
    manager.eraseRecordTask(7);
    EXPECT_FALSE(manager.isRecording(7));
    EXPECT_FALSE(manager.removeRecodeFile(7));

    // The end notice of the stopped record ends its task; the record is kept.
    EXPECT_TRUE(trtest::eventually([&] { return manager.taskCount() == 0; }));
    EXPECT_TRUE(trtest::exists(recordFile(5)));
    EXPECT_TRUE(m_rule.completed().empty());  // the task was not complete

    // A complete task hands its record to its owner with the task's first frame.
    SnapTaskPtr complete = task();
    int index = 0;
    complete->addFrame(std::make_shared<Json::Value>(parse(R"({"Data": {"UTC": 9}})")),
                       SnapContext(0, 1, "Traffic"), index);
    ASSERT_TRUE(manager.updateRecordCfg(complete->getHandler(), complete, param(false, 1)));
    manager.setCompleteTask(complete->getHandler());
    ASSERT_TRUE(trtest::eventually([&] { return m_rule.completed().size() == 1; }));
    EXPECT_EQ(m_rule.completed()[0].first["Data"]["UTC"].asInt(), 9);
    EXPECT_EQ(m_rule.completed()[0].second, complete->getHandler());
    // A complete task without frames loses its record.
    SnapTaskPtr empty = task();
    ASSERT_TRUE(manager.updateRecordCfg(empty->getHandler(), empty, param(false, 1)));
    manager.setCompleteTask(empty->getHandler());
    EXPECT_TRUE(trtest::eventually([&] { return manager.taskCount() == 0; }));
    EXPECT_FALSE(trtest::exists(recordFile(empty->getHandler())));

    // An upload answers what the record service answers.
    EXPECT_TRUE(manager.uploadRecord(parse(R"({"Channel": 1})")));
    writeScenario(R"({"recordService": {"refuseUpload": true}})");
    EXPECT_FALSE(manager.uploadRecord(parse(R"({"Channel": 1})")));
}

TEST_F(RecordManagerTest, aManagerGoneLeavesNoRecordsBehind) {
    {
        CRecordManager manager(4);
        ASSERT_TRUE(manager.updateRecordCfg(11, task(), param(false, 100000)));
        ASSERT_TRUE(manager.updateRecordCfg(12, task(), param(true, 100000)));
        ASSERT_TRUE(trtest::exists(recordFile(11)));
    }
    // Every record was stopped at once and each group's directory deleted.
    EXPECT_EQ(events("recordStop"), 1u);
    EXPECT_FALSE(trtest::exists(local("/mnt/sd/card/rec/11")));
    EXPECT_FALSE(trtest::exists(local("/mnt/sd/card/rec/12")));
}

TEST_F(RecordManagerTest, endNoticesOfUnknownGroupsDeleteOnlyOnTheCard) {
    CRecordManager manager(2);
    trtest::writeFile(local("/mnt/sd/card/lost/record.dav"), "r");
    trtest::writeFile(local("/mnt/appdata/keep.dav"), "k");
    // Another channel's notice is not this manager's.
    manager.endRecord(
        parse(R"({"GroupID": 77, "channel": 1, "path": "/mnt/sd/card/lost/record.dav"})"));
    EXPECT_TRUE(trtest::exists(local("/mnt/sd/card/lost/record.dav")));
    manager.endRecord(
        parse(R"({"GroupID": 77, "channel": 2, "path": "/mnt/sd/card/lost/record.dav"})"));
    EXPECT_FALSE(trtest::exists(local("/mnt/sd/card/lost/record.dav")));
    for (const char* path : {"/mnt/appdata/keep.dav", "/mnt/sd/card/../../appdata/keep.dav",
                             "/mnt/sd/card", "/mnt/sd/card/."}) {
        manager.endRecord(parse(std::string(R"({"GroupID": 78, "path": ")") + path + "\"}"));
        EXPECT_TRUE(trtest::exists(local("/mnt/appdata/keep.dav"))) << path;
    }
    EXPECT_TRUE(trtest::exists(local("/mnt/sd/card")));
    // A link on the card is removed, its target stays.
    std::filesystem::create_symlink(local("/mnt/appdata"), local("/mnt/sd/card/link"));
    manager.endRecord(parse(R"({"GroupID": 79, "path": "/mnt/sd/card/link"})"));
    EXPECT_FALSE(trtest::exists(local("/mnt/sd/card/link")));
    EXPECT_TRUE(trtest::exists(local("/mnt/appdata/keep.dav")));
    // A known group whose record path differs still ends.
    manager.updateRecordCfg(8, task(), param(false));
    manager.endRecord(parse(R"({"GroupID": 8, "path": "/elsewhere/record.dav"})"));
    EXPECT_EQ(manager.taskCount(), 0u);
    EXPECT_TRUE(trtest::exists(recordFile(8)));
}

TEST_F(RecordManagerTest, cleaningByBusinessAndByTaskKey) {
    CRecordManager manager(3);
    manager.updateRecordCfg(1, task(SnapContext(0, 1, "Traffic")), param(true));
    manager.updateRecordCfg(2, task(SnapContext(0, 1, "Traffic")), param(false));
    manager.updateRecordCfg(3, task(SnapContext(0, 2, "Traffic")), param(false));
    manager.cleanRecordTask(false);  // the one-business tasks only
    EXPECT_EQ(manager.taskCount(), 2u);
    EXPECT_FALSE(trtest::exists(recordFile(1)));
    EXPECT_TRUE(trtest::exists(recordFile(2)));
    manager.cleanRecordTask(SnapContext(0, 2, "Traffic"));
    EXPECT_EQ(manager.taskCount(), 1u);
    EXPECT_FALSE(trtest::exists(recordFile(3)));
    manager.cleanRecordTask(true);
    EXPECT_EQ(manager.taskCount(), 0u);
    EXPECT_FALSE(trtest::exists(recordFile(2)));
    EXPECT_EQ(events("recordStop"), 3u);

    // The end notice of a stopped record may come before its deletion: it still goes. The
    // record service sends that notice on its own thread as soon as the record stops.
    manager.updateRecordCfg(4, task(), param(false));
    manager.stopGroupRecord(4);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (manager.taskCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(manager.taskCount(), 0u) << "no end notice of the stopped record";
    EXPECT_TRUE(manager.removeRecodeFile(4));
    EXPECT_FALSE(trtest::exists(recordFile(4)));
    manager.eraseRecordTask(4);
    EXPECT_FALSE(manager.removeRecodeFile(4));
}

// The timer's callback expires on the current clock; a pass with nothing due keeps the timer while
// groups are held, and clearing reports how many groups it drops.
TEST_F(RecordManagerTest, splitGroupsExpireOnTheCurrentClock) {
    CSplitGroup groups;
    CRecordManager* manager = CRecordManager::getInstance(0);
    SnapTaskPtr fast, slow;
    fastAndSlow(manager, fast, slow);
    groups.addTask(4, fast);
    groups.addTask(5, slow);
    groups.expire(fast->getActiveTime());
    EXPECT_EQ(groups.taskCount(4), 1u);
    EXPECT_TRUE(groups.isTimerRunning());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (groups.taskCount(4) != 0 && std::chrono::steady_clock::now() < deadline) {
        groups.onTimer(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(groups.taskCount(4), 0u) << "the one-second task never expired";
    EXPECT_EQ(groups.taskCount(5), 1u);
    EXPECT_FALSE(manager->isRecording(fast->getHandler()));
    testing::internal::CaptureStdout();
    groups.clear();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("will drop service task num[2]"), std::string::npos) << out;
    EXPECT_EQ(groups.groupCount(), 0u);
    manager->cleanRecordTask(true);
}

TEST_F(RecordManagerTest, splitGroupsExpireOnADrivenClock) {
    CSplitGroup groups;
    groups.clear();  // empty: a count of 0, the timer stays stopped
    EXPECT_FALSE(groups.isTimerRunning());

    CRecordManager* manager = CRecordManager::getInstance(0);
    SnapTaskPtr fast, slow;
    fastAndSlow(manager, fast, slow);
    groups.addTask(4, fast);
    groups.addTask(4, slow);
    EXPECT_TRUE(groups.isTimerRunning());

    groups.expire(fast->getActiveTime() + 500);
    EXPECT_EQ(groups.taskCount(4), 2u);
    const size_t stops = events("recordStop");
    groups.expire(fast->getActiveTime() + 1500);
    EXPECT_EQ(groups.taskCount(4), 1u);
    // The expired task's record is stopped at the record service, by its own path.
    ASSERT_EQ(events("recordStop"), stops + 1);
    std::string stopped;
    for (const Json::Value& line : outputLines("platform.jsonl"))
        if (line["event"] == "recordStop") stopped = line["doc"]["path"].asString();
    const std::string own = "/" + std::to_string(fast->getHandler()) + "/record.dav";
    EXPECT_EQ(stopped.substr(stopped.size() - std::min(stopped.size(), own.size())), own)
        << stopped;
    EXPECT_FALSE(manager->isRecording(fast->getHandler()));
    EXPECT_FALSE(trtest::exists(recordFile(fast->getHandler())));
    // The expired task left the manager: it has no directory to delete any more.
    EXPECT_FALSE(manager->removeRecodeFile(fast->getHandler()));
    EXPECT_TRUE(manager->isRecording(slow->getHandler()));
    // A group whose tasks all expired stays, and so does the timer, until the holder is cleared.
    groups.expire(slow->getActiveTime() + 61000);
    EXPECT_EQ(groups.groupCount(), 1u);
    EXPECT_EQ(groups.taskCount(4), 0u);
    EXPECT_TRUE(groups.isTimerRunning());
    groups.clear();
    EXPECT_EQ(groups.groupCount(), 0u);
    EXPECT_FALSE(groups.isTimerRunning());
    manager->cleanRecordTask(true);
}
