#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/analyser/AnalyserCommon.h"
#include "app/analyser/IntelliSnap.h"
#include "app/analyser/IntelliSnapMgr.h"
#include "app/analyser/SnapServiceResponder.h"
#include "app/analyser/TaskMgr.h"
#include "app/analyser/test/AnalyserTestEnv.h"
#include "app/config/ExtConfigAccess.h"
#include "app/config/PlatformComponents.h"
#include "app/framework/IntelliManager.h"
#include "app/framework/test/NeighbourDoubles.h"
#include "platform/components/PlatformInterfaces.h"
#include "shared/base/Time.h"

using namespace Zorvan::Intelli;
using antest::parse;

namespace {

// A rule whose steps record themselves and answer as a case sets.
class StepRule : public ISnapRule {
public:
    explicit StepRule(const std::string& name = "StepRule") : ISnapRule(name) {}

    bool acceptEvent(const Json::Value&) override { return step("accept", accept); }
    SnapTaskPtr findSameTask(const SnapContext&, const Json::Value&) override {
        steps.push_back("find");
        return reuse;
    }
    bool initTask(const SnapTaskPtr& task, const Json::Value&) override {
        task->setTimeOut(timeOut);
        return step("init", init);
    }
    bool isEnterSnapTask(const SnapTaskPtr&, const Json::Value&,
                         const VideoAnalysePacket*) override {
        return step("enter", enter);
    }
    int fillTaskInfo(const SnapTaskPtr& task, const Json::Value& event,
                     Json::Value& info) override {
        steps.push_back("taskInfo");
        info["SnapMode"] = "Precise";
        info["GroupID"] = event["Data"]["FrameSequence"];
        info["IndexInGroup"] = 1;
        task->taskInfoAt("CountInGroup") = 1;
        return filled;
    }
    bool fillSnapEncodeInfo(const SnapTaskPtr&, const Json::Value&, Json::Value& info) override {
        info[0]["Channel"] = 0;
        return step("encode", encode);
    }
    void onTaskInfoFilled(const SnapTaskPtr&, const Json::Value&, std::shared_ptr<Json::Value>&,
                          SnapDataItems&, Json::Value&, const VideoAnalysePacket*) override {
        steps.push_back("filled");
    }
    bool isTaskComplete(const SnapTaskPtr&) override { return step("complete", complete); }
    void fillNormalInfo(const SnapTaskPtr&, Json::Value& info) override {
        info["Normal"] = true;
        steps.push_back("normal");
    }
    void fillCombineInfo(const SnapTaskPtr&, Json::Value&) override { steps.push_back("combine"); }
    bool fillRedundantInfo(SnapTaskPtr, SnapDataItems&, Json::Value&,
                           const VideoAnalysePacket*) override {
        return step("redundant", true);
    }
    bool fillMailInfo(const SnapTaskPtr&, const Json::Value&, Json::Value&) override {
        return step("mail", true);
    }
    void fillAlarm(const SnapTaskPtr&, Json::Value& alarms) override {
        alarms.append("alarm");
        steps.push_back("alarm");
    }
    void registerWaitGroup(const SnapTaskPtr&, Json::Value&) override { steps.push_back("wait"); }
    bool isStartRecord(const SnapTaskPtr&, const Json::Value&) override {
        return step("isRecord", record);
    }
    void startRecord(const SnapTaskPtr&, const Json::Value&) override { steps.push_back("record"); }
    void onTaskFinished(const SnapTaskPtr&, const Json::Value&) override {
        steps.push_back("finished");
    }
    void onSnapFinished(const Json::Value& group, const Json::Value& result) override {
        results.push_back({group, result});
    }

    bool step(const char* name, bool answer) {
        steps.push_back(name);
        return answer;
    }

    std::vector<std::string> steps;
    std::vector<std::pair<Json::Value, Json::Value>> results;
    bool accept = true, init = true, enter = true, encode = true, complete = true, record = false;
    int filled = 1;
    uint32_t timeOut = 0;
    SnapTaskPtr reuse;
};

// A rule that fills only what every rule must: the base answers every other step.
class PlainRule : public ISnapRule {
public:
    PlainRule() : ISnapRule("PlainRule") {}
    int fillTaskInfo(const SnapTaskPtr&, const Json::Value&, Json::Value& info) override {
        info["SnapMode"] = "Precise";
        return 1;
    }
    bool fillSnapEncodeInfo(const SnapTaskPtr&, const Json::Value&, Json::Value&) override {
        return true;
    }
    void fillNormalInfo(const SnapTaskPtr&, Json::Value& info) override { info["Normal"] = true; }
    void fillCombineInfo(const SnapTaskPtr&, Json::Value&) override {}
    bool fillRedundantInfo(SnapTaskPtr, SnapDataItems&, Json::Value&,
                           const VideoAnalysePacket*) override {
        return true;
    }
    bool fillMailInfo(const SnapTaskPtr&, const Json::Value&, Json::Value&) override {
        return true;
    }
    // The base never asks for a recording, so this is never reached.
    void startRecord(const SnapTaskPtr&, const Json::Value&) override { ++records; }
    int records = 0;
};

class SnapshotTest : public antest::AnalyserTest {
protected:
    // Close messages are snapshot documents with "IndexInGroup" 0 and "SnapMode" "Evidence".
    size_t closeMessages() {
        size_t n = 0;
        for (const Json::Value& line : outputLines("snapshots.jsonl")) {
            const Json::Value& info = line["doc"][0]["TaskInfo"];
            if (info["SnapMode"].asString() == "Evidence" && info["IndexInGroup"].asUInt() == 0)
                ++n;
        }
        return n;
    }
    Json::Value frame(int sequence) {
        return parse(R"({"Data": {"FrameSequence": )" + std::to_string(sequence) + "}}");
    }
};

}  // namespace

TEST_F(SnapshotTest, getSnapInfoStepsForPreciseAndErasedTasks) {
    StepRule rule;
    SnapContext context(1, 3, "Normal");
    SnapDataItems items;
    Json::Value alarms;
    std::shared_ptr<Json::Value> doc;
    ASSERT_TRUE(rule.getSnapInfo(context, frame(77), doc, items, alarms, nullptr));
    EXPECT_EQ(rule.steps,
              (std::vector<std::string>{"accept", "find", "init", "isRecord", "enter", "taskInfo",
                                        "encode", "filled", "complete", "normal", "combine",
                                        "redundant", "mail", "alarm", "wait", "finished"}));
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)[0]["TaskInfo"]["IndexInGroup"].asUInt(), 1u);
    EXPECT_EQ((*doc)[0]["TaskInfo"]["GroupID"].asUInt(), 77u);
    EXPECT_TRUE((*doc)[0]["NormalInfo"]["Normal"].asBool());
    EXPECT_EQ(alarms.size(), 1u);
    // Finished in the same call: no task left and no close message.
    EXPECT_EQ(CTaskMgr::instance()->size(), 0u);
    EXPECT_EQ(closeMessages(), 0u);

    // fillTaskInfo 0 erases the task (which then closes its group) and still answers true; a
    // failed encode leaves no "SnapEncodeInfo" at all.
    rule.steps.clear();
    rule.filled = 0;
    doc.reset();
    EXPECT_TRUE(rule.getSnapInfo(context, frame(78), doc, items, alarms, nullptr));
    EXPECT_EQ((*doc)[0]["TaskInfo"]["IndexInGroup"].asUInt(), 0u);
    EXPECT_EQ(rule.steps.back(), "taskInfo");
    EXPECT_EQ(closeMessages(), 1u);
    rule.filled = 1;
    rule.encode = false;
    rule.complete = false;
    doc.reset();
    EXPECT_TRUE(rule.getSnapInfo(context, frame(79), doc, items, alarms, nullptr));
    EXPECT_FALSE((*doc)[0].isMember("SnapEncodeInfo"));
    EXPECT_EQ(CTaskMgr::instance()->size(), 1u);  // not complete: the task waits
    CTaskMgr::instance()->eraseTasks();           // before its rule goes
}

// The base accepts every event, makes a new task for each and enters it, but never finds a task
// complete: the task stays in the manager, unfinished, and the document has no "NormalInfo".
TEST_F(SnapshotTest, theBaseRuleKeepsItsTasksOpen) {
    PlainRule rule;
    SnapContext context(0, 2, "Plain");
    SnapDataItems items;
    Json::Value alarms;
    std::shared_ptr<Json::Value> doc;
    ASSERT_TRUE(rule.getSnapInfo(context, frame(5), doc, items, alarms, nullptr));
    ASSERT_TRUE(doc);
    EXPECT_FALSE((*doc)[0].isMember("NormalInfo"));
    EXPECT_TRUE((*doc)[0].isMember("SnapEncodeInfo"));
    EXPECT_EQ(CTaskMgr::instance()->size(), 1u);
    EXPECT_EQ(rule.records, 0);
    EXPECT_TRUE(rule.needSendSnap(frame(5), doc));
    EXPECT_TRUE(rule.isMarkWithChannel());
    EXPECT_FALSE(rule.needZoomStay());
    EXPECT_TRUE(rule.reservedQuery());
    // A second event of the same context makes a task of its own.
    doc.reset();
    ASSERT_TRUE(rule.getSnapInfo(context, frame(6), doc, items, alarms, nullptr));
    EXPECT_EQ(CTaskMgr::instance()->size(), 2u);
    clearUnCompleteTask(context);
    EXPECT_EQ(CTaskMgr::instance()->size(), 0u);
    EXPECT_EQ(closeMessages(), 2u);
}

TEST_F(SnapshotTest, refusedEventsAndTaskLimits) {
    StepRule rule;
    SnapContext context(0, 1, "Normal");
    SnapDataItems items;
    Json::Value alarms;
    std::shared_ptr<Json::Value> doc;

    rule.accept = false;
    EXPECT_FALSE(rule.getSnapInfo(context, frame(1), doc, items, alarms, nullptr));
    EXPECT_EQ(CTaskMgr::instance()->size(), 0u);

    rule.accept = true;
    rule.init = false;  // the new task is dropped and closes its group
    EXPECT_FALSE(rule.getSnapInfo(context, frame(1), doc, items, alarms, nullptr));
    EXPECT_EQ(CTaskMgr::instance()->size(), 0u);
    EXPECT_EQ(closeMessages(), 1u);

    rule.init = true;
    rule.enter = false;  // the task created stays in the manager
    EXPECT_FALSE(rule.getSnapInfo(context, frame(1), doc, items, alarms, nullptr));
    EXPECT_EQ(CTaskMgr::instance()->size(), 1u);
    EXPECT_FALSE(doc);

    // Task numbers follow one another; frames are kept with their contexts.
    CSnapTask first(context, &rule);
    CSnapTask second(context, &rule);
    EXPECT_EQ(second.getHandler(), first.getHandler() + 1);
    EXPECT_GT(first.getHandler(), 10000u);
    int index = -1;
    EXPECT_TRUE(first.addFrame(std::make_shared<Json::Value>(7), SnapContext(2, 2, "x"), index));
    EXPECT_EQ(index, 0);
    std::shared_ptr<Json::Value> got;
    SnapContext gotContext;
    EXPECT_TRUE(first.getFrameInfo(0, got, gotContext));
    EXPECT_EQ(got->asInt(), 7);
    EXPECT_EQ(gotContext, SnapContext(2, 2, "x"));
    EXPECT_FALSE(first.getFrameInfo(1, got, gotContext));
    // A new frame is activity: the task's activity time follows the clock.
    const uint64_t created = second.getActiveTime();
    ASSERT_TRUE(
        antest::eventually([&] { return Zorvan::Infra::getCurrentMilliSecond() > created; }));
    EXPECT_TRUE(second.addFrame(std::make_shared<Json::Value>(8), context, index));
    EXPECT_GT(second.getActiveTime(), created);
    // A time-out of 0 never runs out; seconds are kept as milliseconds.
    EXPECT_FALSE(first.isTimeOut(first.getActiveTime() + 100000000));
    first.setTimeOut(3);
    EXPECT_EQ(first.getTimeOut(), 3u);
    EXPECT_FALSE(first.isTimeOut(first.getActiveTime() + 3000));
    EXPECT_TRUE(first.isTimeOut(first.getActiveTime() + 3001));
    // Containers: a JSON value made on first use; typed look-ups.
    first.getContainerValue("RecordConfig")["Enable"] = true;
    EXPECT_TRUE(first.getContainerValue("RecordConfig")["Enable"].asBool());
    first.getContainer()["n"] = std::make_shared<ObjectContainer::TContainer2<int>>(5);
    int n = 0;
    EXPECT_TRUE(ObjectContainer::getValue(first.getContainer(), "n", n));
    EXPECT_EQ(n, 5);
    std::string wrong;
    EXPECT_FALSE(ObjectContainer::getValue(first.getContainer(), "n", wrong));
    EXPECT_FALSE(ObjectContainer::getValue(first.getContainer(), "none", n));
    // Either container kind answers by name; a value of another type is replaced by a new one.
    first.getContainer()["held"] =
        std::make_shared<ObjectContainer::TContainer2<Json::Value>>(Json::Value(4));
    first.getContainer()["text"] =
        std::make_shared<ObjectContainer::TContainer2<std::string>>(std::string("plate"));
    EXPECT_EQ(first.getContainerValue("held"), Json::Value(4));
    EXPECT_EQ(first.getContainerString("text"), "plate");
    first.getContainerString("made") = "kept";
    EXPECT_EQ(first.getContainerString("made"), "kept");
    EXPECT_TRUE(first.getContainerValue("n").isNull());
    EXPECT_FALSE(ObjectContainer::getValue(first.getContainer(), "n", n));
    first.setStopOnDestruction(false);
    second.setStopOnDestruction(false);
    CTaskMgr::instance()->eraseTasks();  // before their rule goes
}

// A task that goes without being finished frees its group and closes it with the service: one
// "Evidence" message of TaskInfo alone under the task's number, "IndexInGroup" 0, the group's
// picture count and a minute to wait, and no pictures. Told not to stop, it goes silently.
TEST_F(SnapshotTest, aTaskGoingUnfinishedReleasesAndClosesItsGroup) {
    StepRule rule;
    fwtest::neighbours().releasedGroups.clear();
    uint32_t handler = 0;
    {
        auto task = std::make_shared<CSnapTask>(SnapContext(1, 4, "Traffic"), &rule);
        handler = task->getHandler();
        task->taskInfoAt("GroupID") = 812;
        task->taskInfoAt("CountInGroup") = 3;
        CSnapServiceResponder::instance()->addWaitGroup(812, "StepRule", 3600);
        ASSERT_EQ(CSnapServiceResponder::instance()->waitGroupCount(), 1u);
    }
    EXPECT_EQ(CSnapServiceResponder::instance()->waitGroupCount(), 0u);
    EXPECT_EQ(fwtest::neighbours().releasedGroups, std::vector<uint32_t>{812});
    auto lines = outputLines("snapshots.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    const Json::Value& doc = lines[0]["doc"];
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc[0].getMemberNames(), std::vector<std::string>{"TaskInfo"});
    EXPECT_EQ(doc[0]["TaskInfo"],
              parse(R"({"SnapMode": "Evidence", "GroupID": )" + std::to_string(handler) +
                    R"(, "TimeOut": 60, "CountInGroup": 3, "IndexInGroup": 0})"));
    EXPECT_EQ(lines[0]["pictures"].size(), 0u);

    fwtest::neighbours().releasedGroups.clear();
    {
        auto task = std::make_shared<CSnapTask>(SnapContext(1, 4, "Traffic"), &rule);
        task->taskInfoAt("GroupID") = 813;
        CSnapServiceResponder::instance()->addWaitGroup(813, "StepRule", 3600);
        task->setStopOnDestruction(false);
    }
    EXPECT_EQ(CSnapServiceResponder::instance()->waitGroupCount(), 1u);
    EXPECT_TRUE(fwtest::neighbours().releasedGroups.empty());
    EXPECT_EQ(outputLines("snapshots.jsonl").size(), 1u);
    CSnapServiceResponder::instance()->releaseWaitGroup(813);

    // A rule that asks for a recording starts it before the task is entered.
    rule.record = true;
    SnapDataItems items;
    Json::Value alarms;
    std::shared_ptr<Json::Value> doc2;
    ASSERT_TRUE(
        rule.getSnapInfo(SnapContext(1, 4, "Traffic"), frame(9), doc2, items, alarms, nullptr));
    EXPECT_EQ(std::vector<std::string>(rule.steps.begin(), rule.steps.begin() + 6),
              (std::vector<std::string>{"accept", "find", "init", "isRecord", "record", "enter"}));
}

// A rule attaches its result procedure and its language handling once, under its registration
// name, and takes both away when it goes.
TEST_F(SnapshotTest, anInitedRuleIsAttachedUntilItGoes) {
    CSnapServiceResponder& responder = *CSnapServiceResponder::instance();
    {
        StepRule rule("AttachedRule");
        EXPECT_FALSE(rule.isRegistered());
        EXPECT_FALSE(responder.findSignal("AttachedRule"));
        EXPECT_TRUE(rule.ISnapRule::init());
        EXPECT_TRUE(rule.isRegistered());
        EXPECT_TRUE(rule.ISnapRule::init()) << "a second init is no second attach";
        ASSERT_TRUE(responder.findSignal("AttachedRule"));
        responder.addWaitGroup(900, "AttachedRule", 60);
        responder.onSnapResult(parse(R"({"Data": {"GroupID": 900}})"));
        ASSERT_EQ(rule.results.size(), 1u);
        EXPECT_EQ(rule.results[0].first["GroupID"].asUInt(), 900u);
    }
    EXPECT_FALSE(responder.findSignal("AttachedRule"));
    { StepRule never("NeverInited"); }
    EXPECT_FALSE(responder.findSignal("NeverInited"));
}

// A camera without the platform's configuration component still gets its snapshots: the rule is
// made (the missing component is logged, not fatal), composes and finishes its tasks and attaches
// to the responder; only its language handling is missing.
TEST_F(SnapshotTest, aRuleWithoutTheConfigurationComponentStillComposes) {
    using namespace Zorvan::Component;
    const char* iid = Zorvan::AppIntelli::IExtConfigMgr::IFactory::iid();
    IClient* client = nullptr;
    IFactoryUnknown* original = Detail::CComponentHelper::getComponentFactory(
        iid, ClassID::local, ServerInfo::none, client);
    ASSERT_NE(original, nullptr);
    struct NoComponent : Zorvan::AppIntelli::IExtConfigMgr::IFactory {
        const char* clsid() override { return ClassID::local.text; }
        IUnknown* create() override { return nullptr; }
    } none;
    // The platform's factory comes back however the case ends.
    struct Restore {
        IFactoryUnknown* factory;
        const char* iid;
        ~Restore() { factory->registerFactory(iid); }
    } restore{original, iid};
    none.registerFactory(iid);
    ASSERT_FALSE(Zorvan::AppIntelli::getExtConfigMgr());

    {
        StepRule rule("Unconfigured");
        EXPECT_TRUE(rule.ISnapRule::init());
        EXPECT_TRUE(CSnapServiceResponder::instance()->findSignal("Unconfigured"));
        SnapDataItems items;
        Json::Value alarms;
        std::shared_ptr<Json::Value> doc;
        ASSERT_TRUE(
            rule.getSnapInfo(SnapContext(0, 1, "Normal"), frame(31), doc, items, alarms, nullptr));
        EXPECT_EQ((*doc)[0]["TaskInfo"]["GroupID"].asUInt(), 31u);
        EXPECT_EQ(CTaskMgr::instance()->size(), 0u);
    }
    EXPECT_FALSE(CSnapServiceResponder::instance()->findSignal("Unconfigured"));
}

TEST_F(SnapshotTest, taskManagerSweepsReplacesAndErasesByContext) {
    CTaskMgr& manager = *CTaskMgr::instance();
    StepRule rule;
    auto a = std::make_shared<CSnapTask>(SnapContext(0, 1, "Normal"), &rule);
    auto b = std::make_shared<CSnapTask>(SnapContext(0, 2, "Normal"), &rule);
    auto c = std::make_shared<CSnapTask>(SnapContext(1, 1, "Normal"), &rule);
    a->setTimeOut(1);
    b->setTimeOut(0);
    c->setTimeOut(1);
    a->taskInfoAt("GroupID") = 41;
    for (const SnapTaskPtr& t : {a, b, c}) EXPECT_TRUE(manager.addTask(t));
    EXPECT_EQ(manager.size(), 3u);
    EXPECT_TRUE(manager.isTimerRunning());
    uint64_t active = a->getActiveTime();
    uint32_t handlerA = a->getHandler();
    a.reset();

    // 999 ms after the last frame nothing goes; past 1000 ms a and c go, b (no time-out) stays.
    fwtest::neighbours().recordCalls.clear();
    fwtest::neighbours().releasedGroups.clear();
    manager.sweep(active + 999);
    EXPECT_EQ(manager.size(), 3u);
    manager.sweep(active + 1000);  // exactly the time-out is not past it
    EXPECT_EQ(manager.size(), 3u);
    manager.sweep(c->getActiveTime() + 1001);
    EXPECT_EQ(manager.size(), 1u);
    // The timed-out tasks' recordings were wound down; a, released now, freed its group.
    ASSERT_EQ(fwtest::neighbours().recordCalls.size(), 6u);
    // Each on the record manager of its own task's channel.
    const std::string onA = std::to_string(handlerA) + " on 0",
                      onC = std::to_string(c->getHandler()) + " on 1";
    EXPECT_EQ(fwtest::neighbours().recordCalls,
              (std::vector<std::string>{"stop " + onA, "remove " + onA, "erase " + onA,
                                        "stop " + onC, "remove " + onC, "erase " + onC}));
    EXPECT_EQ(fwtest::neighbours().releasedGroups, std::vector<uint32_t>{41});
    EXPECT_EQ(closeMessages(), 1u);  // c is still held here

    // eraseTasks by context takes exactly channel, preset and scene type; so does a business's
    // clearing of its unfinished tasks.
    manager.addTask(c);
    c.reset();
    manager.eraseTasks(SnapContext(0, 1, "Normal"));
    EXPECT_EQ(manager.size(), 2u);
    clearUnCompleteTask(SnapContext(1, 1, "Normal"));
    EXPECT_EQ(manager.size(), 1u);

    std::vector<SnapTaskPtr> found;
    auto all = CTaskMgr::Predicate(+[](const SnapTaskPtr&) { return true; });
    auto none = CTaskMgr::Predicate(+[](const SnapTaskPtr&) { return false; });
    EXPECT_FALSE(manager.findTasks(none, found, true));
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(manager.findTasks(all, found, false));
    EXPECT_EQ(manager.size(), 1u);
    found.clear();
    // By task the timer stops with the last one.
    manager.eraseTask(b);
    EXPECT_FALSE(manager.isTimerRunning());
    EXPECT_TRUE(manager.addTask(b));
    // By number the timer is left to its next sweep, which stops it.
    manager.eraseTask(b->getHandler());
    EXPECT_TRUE(manager.isTimerRunning());
    manager.sweep(Zorvan::Infra::getCurrentMilliSecond());
    EXPECT_FALSE(manager.isTimerRunning());
    // By context the timer stops with the last task.
    EXPECT_TRUE(manager.addTask(b));
    EXPECT_TRUE(manager.isTimerRunning());
    manager.eraseTasks(SnapContext(0, 2, "Normal"));
    EXPECT_EQ(manager.size(), 0u);
    EXPECT_FALSE(manager.isTimerRunning());
    // A search that takes the last task away stops it too.
    EXPECT_TRUE(manager.addTask(b));
    EXPECT_TRUE(manager.findTasks(all, found, true));
    EXPECT_EQ(found, std::vector<SnapTaskPtr>{b});
    EXPECT_EQ(manager.size(), 0u);
    EXPECT_FALSE(manager.isTimerRunning());
    found.clear();
    b->setStopOnDestruction(false);
}

// Nobody calls the sweep in service: the manager's own one-second timer does. A task that gets no
// frame past its time-out leaves on its own, its recording is wound down and the timer stops.
TEST_F(SnapshotTest, taskManagerTimerSweepsOnItsOwn) {
    CTaskMgr& manager = *CTaskMgr::instance();
    StepRule rule;
    auto a = std::make_shared<CSnapTask>(SnapContext(2, 1, "Normal"), &rule);
    a->setTimeOut(1);
    {
        std::lock_guard<std::mutex> lock(fwtest::neighbours().mutex);
        fwtest::neighbours().recordCalls.clear();
    }
    ASSERT_TRUE(manager.addTask(a));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool wound = false;
    while (!wound && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> lock(fwtest::neighbours().mutex);
        wound = fwtest::neighbours().recordCalls.size() == 3;
    }
    ASSERT_TRUE(wound) << "no sweep within 30 s";
    EXPECT_EQ(manager.size(), 0u);
    EXPECT_FALSE(manager.isTimerRunning());
    std::lock_guard<std::mutex> lock(fwtest::neighbours().mutex);
    EXPECT_EQ(fwtest::neighbours().recordCalls.front(),
              "stop " + std::to_string(a->getHandler()) + " on 2");
}

// A search starts from an empty list, and the process-wide helpers of the traffic line reach the
// one manager: by number only that task goes, the full clearing also stops the timer.
TEST_F(SnapshotTest, taskManagerHelpersAndASearchIntoAFilledList) {
    CTaskMgr& manager = *CTaskMgr::instance();
    StepRule rule;
    auto a = std::make_shared<CSnapTask>(SnapContext(0, 1, "Normal"), &rule);
    auto b = std::make_shared<CSnapTask>(SnapContext(0, 2, "Normal"), &rule);
    EXPECT_TRUE(manager.addTask(a));
    EXPECT_TRUE(manager.addTask(b));
    std::vector<SnapTaskPtr> found{a, b};
    auto none = CTaskMgr::Predicate(+[](const SnapTaskPtr&) { return false; });
    EXPECT_FALSE(manager.findTasks(none, found, false));
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(manager.size(), 2u);

    eraseSnapTask(a->getHandler());
    auto all = CTaskMgr::Predicate(+[](const SnapTaskPtr&) { return true; });
    EXPECT_TRUE(manager.findTasks(all, found, false));
    EXPECT_EQ(found, std::vector<SnapTaskPtr>{b});
    found.clear();
    EXPECT_TRUE(manager.isTimerRunning());
    eraseAllSnapTasks();
    EXPECT_EQ(manager.size(), 0u);
    EXPECT_FALSE(manager.isTimerRunning());
    a.reset();
    b.reset();
}

TEST_F(SnapshotTest, registryMapsRuleTypesToRules) {
    CIntelliSnapMgr registry;
    auto first = std::make_shared<StepRule>("Line");
    auto second = std::make_shared<StepRule>("Line");
    registry.mappingSnapRule("Normal", "CrossLineDetection", "Line");
    EXPECT_FALSE(registry.getSnapRule("Normal", "CrossLineDetection"));  // not registered yet
    registry.registerSnapRule("Normal", "Line", first);
    EXPECT_EQ(registry.getSnapRule("Normal", "CrossLineDetection"), first);
    EXPECT_EQ(registry.getSnapRule("Normal", "Line"), first);  // its own name
    EXPECT_FALSE(registry.getSnapRule("Face", "CrossLineDetection"));
    registry.registerSnapRule("Face", "Line", second);
    registry.mappingSnapRule("Face", "CrossLineDetection", "Line");
    EXPECT_EQ(registry.getSnapRule("Face", "CrossLineDetection"), second);
    EXPECT_EQ(registry.getSnapRule("Normal", "CrossLineDetection"), first);
    registry.registerSnapRule("Normal", "Line", second);  // replaces for every mapped type
    EXPECT_EQ(registry.getSnapRule("Normal", "CrossLineDetection"), second);
    // A later mapping of a rule type replaces the earlier one.
    registry.registerSnapRule("Normal", "Other", first);
    registry.mappingSnapRule("Normal", "CrossLineDetection", "Other");
    EXPECT_EQ(registry.getSnapRule("Normal", "CrossLineDetection"), first);
}

TEST_F(SnapshotTest, responderRoutesResultsSplitRecordsAndExpiry) {
    writeScenario(R"({"snapAnswers": {"splitRecord": true}})");
    std::unique_ptr<CSnapServiceResponder> responder(CSnapServiceResponder::create());
    StepRule rule("Traffic");
    CSnapServiceResponder::Proc proc(&StepRule::onSnapFinished, &rule);
    EXPECT_TRUE(responder->attachSnapRule("Traffic", proc));
    EXPECT_FALSE(responder->attachSnapRule("Traffic", proc));  // one signal per name

    responder->addWaitGroup(500, "Other", 60);
    responder->addWaitGroup(500, "Traffic", 3600);  // the second record counts
    EXPECT_EQ(responder->waitGroupCount(), 1u);
    EXPECT_TRUE(responder->isWaitTimerRunning());
    fwtest::neighbours().insertedRecords.clear();

    // The stand-in answers marked "SplitRecord", then the record service, then finally.
    auto snap = Zorvan::Component::getComponentInstance<Zorvan::AppIntelli::ISnapService>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(snap);
    snap->sendSnap(parse(R"([{"TaskInfo": {"GroupID": 500}}])"), SnapDataItems());
    ASSERT_EQ(rule.results.size(), 2u);
    EXPECT_TRUE(rule.results[0].second["Data"]["SplitRecord"].asBool());
    EXPECT_EQ(rule.results[0].first["RuleType"].asString(), "Traffic");
    EXPECT_FALSE(rule.results[1].second["Data"].isMember("SplitRecord"));
    ASSERT_EQ(fwtest::neighbours().insertedRecords.size(), 1u);
    EXPECT_EQ(fwtest::neighbours().insertedRecords[0].first, "Traffic");
    EXPECT_EQ(responder->waitGroupCount(), 0u);
    auto answers = outputLines("platform.jsonl");
    EXPECT_EQ(answers.size(), 3u);

    // Only a boolean true marks a split record: any other mark ends the group.
    for (const char* mark : {"false", "1", R"("yes")"}) {
        responder->addWaitGroup(504, "Traffic", 60);
        responder->onSnapResult(
            parse(std::string(R"({"Data": {"GroupID": 504, "SplitRecord": )") + mark + "}}"));
        EXPECT_EQ(responder->waitGroupCount(), 0u) << mark;
    }
    ASSERT_EQ(rule.results.size(), 5u);
    rule.results.resize(2);
    // Groups taken by results leave the timer running; a sweep that ends nothing keeps it so.
    EXPECT_TRUE(responder->isWaitTimerRunning());
    responder->sweep(static_cast<uint32_t>(std::time(nullptr)));
    EXPECT_TRUE(responder->isWaitTimerRunning());

    // A group released before its time-out never reaches the rule; one that waited an hour gets
    // a null result.
    responder->addWaitGroup(501, "Traffic", 3600);
    responder->addWaitGroup(502, "Traffic", 3600);
    responder->releaseWaitGroup(502);
    uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    responder->sweep(now + 3599);
    EXPECT_EQ(rule.results.size(), 2u);
    // A split answer shows the record kept: exactly at its time-out it still waits.
    CSnapServiceResponder::GroupPtr kept =
        responder->takeWaitGroup(parse(R"({"Data": {"GroupID": 501, "SplitRecord": true}})"));
    ASSERT_TRUE(kept);
    responder->sweep((*kept)["UTC"].asUInt() + 3600);
    EXPECT_EQ(rule.results.size(), 2u);
    responder->sweep(now + 3602);
    ASSERT_EQ(rule.results.size(), 3u);
    EXPECT_TRUE(rule.results[2].second.isNull());
    EXPECT_EQ(rule.results[2].first["GroupID"].asUInt(), 501u);
    EXPECT_FALSE(responder->isWaitTimerRunning());

    // Unknown groups and detached rules: dropped.
    responder->onSnapResult(parse(R"({"Data": {"GroupID": 9}})"));
    responder->addWaitGroup(503, "Traffic", 60);
    responder->detachSnapRule("Traffic", proc);
    responder->onSnapResult(parse(R"({"Data": {"GroupID": 503}})"));
    EXPECT_EQ(rule.results.size(), 3u);

    // A detach with another rule's procedure still takes the name away.
    StepRule other("Other");
    EXPECT_TRUE(responder->attachSnapRule("Traffic", proc));
    responder->detachSnapRule("Traffic",
                              CSnapServiceResponder::Proc(&StepRule::onSnapFinished, &other));
    EXPECT_FALSE(responder->findSignal("Traffic"));
    EXPECT_TRUE(responder->attachSnapRule("Traffic", proc));
    responder->detachSnapRule("Traffic", proc);
}

// A responder that goes takes its result procedures off both platform services.
TEST_F(SnapshotTest, aResponderDetachesFromTheServicesWhenItGoes) {
    CSnapServiceResponder* responder = CSnapServiceResponder::create();
    delete responder;
    auto snap = localComponent<Zorvan::AppIntelli::ISnapService>();
    auto record = localComponent<Zorvan::AppIntelli::IIntelliRecordSvr>();
    ASSERT_TRUE(snap);
    ASSERT_TRUE(record);
    // Only compared, never called: nothing of the responder is still attached.
    EXPECT_FALSE(snap->detachResultProc(Zorvan::AppIntelli::ISnapService::ResultProc(
        &CSnapServiceResponder::onSnapResult, responder)));
    EXPECT_FALSE(record->detachRecordResultProc(Zorvan::AppIntelli::IIntelliRecordSvr::ResultProc(
        &CSnapServiceResponder::onRecordResult, responder)));
}

TEST_F(SnapshotTest, languageChangeRebuildsTheOverlayConfigurations) {
    StepRule rule;
    Json::Value tmpl;
    tmpl["Normal"]["OSDWithClass"] =
        parse(R"([{"RuleType": "CrossLineDetection", "OSD": {"OSDCustomizeSort": [9]}}])");
    EXPECT_TRUE(ISnapRule::findOneOSDWithClassMember(tmpl, "Face", "X").isNull());
    EXPECT_TRUE(ISnapRule::findOneOSDWithClassMember(tmpl, "Normal", "X").isNull());
    // A class whose list is no list finds nothing, not even an item it holds by another shape.
    Json::Value shapes;
    shapes["Face"]["OSDWithClass"] = parse(R"({"one": {"RuleType": "X"}})");
    shapes["Human"]["OSDWithClass"] = Json::Value(Json::arrayValue);
    EXPECT_TRUE(ISnapRule::findOneOSDWithClassMember(shapes, "Face", "X").isNull());
    EXPECT_TRUE(ISnapRule::findOneOSDWithClassMember(shapes, "Human", "X").isNull());
    EXPECT_EQ(ISnapRule::findOneOSDWithClassMember(
                  tmpl, "Normal", "CrossLineDetection")["OSD"]["OSDCustomizeSort"][0]
                  .asInt(),
              9);

    fwtest::neighbours().languageFields.clear();
    // The custom templates are the program's app manager's, found in the registry as the program
    // registers it at start-up.
    registerAppIntelliMgrFactory();
    rule.onLanguageChanged("Language", nullptr);
    // Both configurations, in name order, with their fields.
    EXPECT_EQ(fwtest::neighbours().languageFields,
              (std::vector<std::string>{"Prefix[|:]", "Desc*,ShowName*"}));
    auto manager = Zorvan::Component::getComponentInstance<IExtConfigMgr>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(manager);
    Json::Value osd;
    ASSERT_TRUE(currentConfig(*manager.get(), "SnapOSD", osd));
    const Json::Value& items = osd[0][0]["OSDWithClass"];
    // The matching item takes the template's sorts; the unmatched one keeps its own.
    EXPECT_EQ(items[0]["OSD"]["OSDCustomizeSort"][0].asInt(), 9);
    EXPECT_EQ(items[0]["MergeOSD"]["OSDCustomizeSort"][0].asInt(), 8);
    EXPECT_EQ(items[1]["OSD"]["OSDCustomizeSort"][0].asInt(), 3);
    // Every channel's element is reverted; a part the item lacks, or whose sorts it lacks, is
    // not added from the template.
    Json::Value twoChannels = parse(R"([
        [{"OSDWithClass": [{"Class": "Normal", "RuleType": "CrossLineDetection",
                            "OSD": {"OSDCustomizeSort": [1]}, "MergeOSD": {}}]}],
        [{"OSDWithClass": [{"Class": "Normal", "RuleType": "CrossLineDetection",
                            "OSD": {"OSDCustomizeSort": [4]}}]}]])");
    ISnapRule::revertPrefixString(twoChannels);
    EXPECT_EQ(twoChannels[0][0]["OSDWithClass"][0]["OSD"]["OSDCustomizeSort"][0].asInt(), 9);
    EXPECT_FALSE(twoChannels[0][0]["OSDWithClass"][0]["MergeOSD"].isMember("OSDCustomizeSort"));
    EXPECT_EQ(twoChannels[1][0]["OSDWithClass"][0]["OSD"]["OSDCustomizeSort"][0].asInt(), 9);
    EXPECT_FALSE(twoChannels[1][0]["OSDWithClass"][0].isMember("MergeOSD"));
    // Malformed elements and items stay as they are, but for the class list looked up in an
    // element's first object, which is then there as null.
    Json::Value malformed = parse(R"([[{"Other": 1}],
        [{"OSDWithClass": [{"RuleType": "CrossLineDetection", "OSD": {"OSDCustomizeSort": [5]}}]}]])");
    const Json::Value before = malformed;
    ISnapRule::revertPrefixString(malformed);
    EXPECT_TRUE(malformed[0][0].isMember("OSDWithClass"));
    EXPECT_TRUE(malformed[0][0]["OSDWithClass"].isNull());
    malformed[0][0].removeMember("OSDWithClass");
    EXPECT_EQ(malformed, before) << malformed.toStyledString();
    // A class list that is no list is not walked: its items keep their sorts; a configuration
    // shorter than the channels gains no elements.
    Json::Value unlisted = parse(R"([[{"OSDWithClass": {"one": {"Class": "Normal",
        "RuleType": "CrossLineDetection", "OSD": {"OSDCustomizeSort": [5]}}}}]])");
    const Json::Value unlistedBefore = unlisted;
    ISnapRule::revertPrefixString(unlisted);
    EXPECT_EQ(unlisted, unlistedBefore) << unlisted.toStyledString();
    Json::Value codes;
    ASSERT_TRUE(currentConfig(*manager.get(), "TrafficViolationCode", codes));
    ASSERT_EQ(codes.size(), 2u);  // one element per channel, each the template
    for (Json::ArrayIndex channel = 0; channel < codes.size(); ++channel)
        EXPECT_EQ(codes[channel][0]["Codes"][0]["Desc"].asString(), "&Red") << channel;
    // The encoder's object type of a cut-out, by the object's type name; any other name is 0.
    const std::pair<const char*, int> encodeTypes[] = {
        {"HumanFace", 1}, {"Human", 2},     {"NonMotor", 3}, {"Vehicle", 4},
        {"Plate", 5},     {"HumanHead", 7}, {"Boat", 0},
    };
    for (const auto& t : encodeTypes)
        EXPECT_EQ(ISnapRule::getVideoEncPartObjectType(t.first), t.second) << t.first;
    EXPECT_EQ(ISnapRule::getConfigText(Zorvan::AppIntelli::getExtConfigMgr(), "General", "LocalNo",
                                       "dflt"),
              "dflt");
}

// A configuration member as overlay text: an integer as its decimal text, a text as it is; a
// missing configuration, member or manager gives the default.
TEST_F(SnapshotTest, configTextsForOverlayItems) {
    auto manager = Zorvan::Component::getComponentInstance<IExtConfigMgr>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(manager);
    ASSERT_TRUE(manager->setDefaultAndConfig("TestOverlayTexts", Json::Value(),
                                             parse(R"({"Number": 12, "Name": "Gate 3"})")));
    auto texts = Zorvan::AppIntelli::getExtConfigMgr();
    EXPECT_EQ(ISnapRule::getConfigText(texts, "TestOverlayTexts", "Number", "dflt"), "12");
    EXPECT_EQ(ISnapRule::getConfigText(texts, "TestOverlayTexts", "Name", "dflt"), "Gate 3");
    EXPECT_EQ(ISnapRule::getConfigText(texts, "TestOverlayTexts", "Missing", "dflt"), "");
    EXPECT_EQ(ISnapRule::getConfigText(texts, "NoSuchConfig", "Number", "dflt"), "dflt");
    EXPECT_EQ(
        ISnapRule::getConfigText(Zorvan::Component::TComPtr<Zorvan::AppIntelli::IExtConfigMgr>(),
                                 "TestOverlayTexts", "Number", "dflt"),
        "dflt");
}

// A rule that goes away while its result procedure runs on another thread: the detach waits for
// that call to return, so the procedure never runs on a destroyed rule.
TEST_F(SnapshotTest, detachWaitsForAResultInProgress) {
    std::unique_ptr<CSnapServiceResponder> responder(CSnapServiceResponder::create());
    std::mutex mutex;
    std::condition_variable changed;
    bool inProc = false, release = false, detached = false;
    struct Blocking {
        std::mutex* mutex;
        std::condition_variable* changed;
        bool *inProc, *release;
        void onResult(const Json::Value&, const Json::Value&) {
            std::unique_lock<std::mutex> lock(*mutex);
            *inProc = true;
            changed->notify_all();
            changed->wait_for(lock, std::chrono::seconds(10), [this] { return *release; });
        }
    } blocking{&mutex, &changed, &inProc, &release};
    CSnapServiceResponder::Proc proc(&Blocking::onResult, &blocking);
    ASSERT_TRUE(responder->attachSnapRule("Blocking", proc));
    responder->addWaitGroup(700, "Blocking", 60);
    std::thread result([&] { responder->onSnapResult(parse(R"({"Data": {"GroupID": 700}})")); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inProc; }));
    }
    std::thread detach([&] {
        responder->detachSnapRule("Blocking", proc);
        std::lock_guard<std::mutex> lock(mutex);
        detached = true;
        changed.notify_all();
    });
    {
        // Whatever the machine's speed, the detach cannot end while the call is held.
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_FALSE(
            changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return detached; }));
        release = true;
        changed.notify_all();
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return detached; }));
    }
    result.join();
    detach.join();
}

// A record service result reaches the database only for a pending group, under the rule type
// the group was announced with; a result without "Data" stands for group 0.
TEST_F(SnapshotTest, recordResultsReachTheDatabaseForPendingGroups) {
    std::unique_ptr<CSnapServiceResponder> responder(CSnapServiceResponder::create());
    struct Case {
        const char* name;
        int pending;  // the group announced first, -1: none
        const char* result;
        const char* inserted;  // rule type handed on, null: nothing
        size_t pendingAfter;
    } cases[] = {
        {"pending", 600, R"({"Data": {"GroupID": 600}})", "Traffic", 0},
        {"unknown", 600, R"({"Data": {"GroupID": 601}})", nullptr, 1},
        {"split", 600, R"({"Data": {"GroupID": 600, "SplitRecord": true}})", "Traffic", 1},
        {"no data", 0, R"({"Result": 0})", "Traffic", 0},
        {"nothing pending", -1, R"({"Data": {"GroupID": 0}})", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::neighbours().insertedRecords.clear();
        if (c.pending >= 0)
            responder->addWaitGroup(static_cast<uint32_t>(c.pending), "Traffic", 60);
        responder->onRecordResult(parse(c.result));
        if (c.inserted == nullptr) {
            EXPECT_TRUE(fwtest::neighbours().insertedRecords.empty());
        } else {
            ASSERT_EQ(fwtest::neighbours().insertedRecords.size(), 1u);
            EXPECT_EQ(fwtest::neighbours().insertedRecords[0].first, c.inserted);
            EXPECT_EQ(fwtest::neighbours().insertedRecords[0].second, parse(c.result));
        }
        EXPECT_EQ(responder->waitGroupCount(), c.pendingAfter);
        if (c.pending >= 0) responder->releaseWaitGroup(static_cast<uint32_t>(c.pending));
    }
    // Groups taken by results leave the sweep running until a release or an expiry.
    EXPECT_EQ(responder->waitGroupCount(), 0u);
    EXPECT_TRUE(responder->isWaitTimerRunning());
}

// The sweep runs while groups wait: the first announcement starts it, releasing or expiring the
// last one stops it, a release of an absent group or a group taken by a result leaves it.
TEST_F(SnapshotTest, theSweepRunsWhileGroupsWait) {
    std::unique_ptr<CSnapServiceResponder> responder(CSnapServiceResponder::create());
    StepRule rule("Sweep");
    CSnapServiceResponder::Proc proc(&StepRule::onSnapFinished, &rule);
    ASSERT_TRUE(responder->attachSnapRule("Sweep", proc));
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    const struct {
        const char* step;
        std::function<void()> run;
        bool running;
        size_t waiting;
    } steps[] = {
        {"add 1", [&] { responder->addWaitGroup(1, "Sweep", 60); }, true, 1},
        {"add 2", [&] { responder->addWaitGroup(2, "Sweep", 60); }, true, 2},
        {"release 1", [&] { responder->releaseWaitGroup(1); }, true, 1},
        {"release 2", [&] { responder->releaseWaitGroup(2); }, false, 0},
        {"release 2 again", [&] { responder->releaseWaitGroup(2); }, false, 0},
        {"add 3", [&] { responder->addWaitGroup(3, "Sweep", 60); }, true, 1},
        {"result for 3", [&] { responder->onSnapResult(parse(R"({"Data": {"GroupID": 3}})")); },
         true, 0},
        {"release absent 3", [&] { responder->releaseWaitGroup(3); }, true, 0},
        {"add 4", [&] { responder->addWaitGroup(4, "Sweep", 60); }, true, 1},
        {"sweep before", [&] { responder->sweep(now + 30); }, true, 1},
        {"sweep after", [&] { responder->sweep(now + 3600); }, false, 0},
        // "UTC" + "TimeOut" is a 32-bit sum: the longest time-out wraps and is past at once.
        {"add 5 wrapping", [&] { responder->addWaitGroup(5, "Sweep", 0xFFFFFFFFu); }, true, 1},
        {"timer run", [&] { responder->onWaitTimer(0); }, false, 0},
    };
    for (const auto& s : steps) {
        s.run();
        EXPECT_EQ(responder->isWaitTimerRunning(), s.running) << s.step;
        EXPECT_EQ(responder->waitGroupCount(), s.waiting) << s.step;
    }
    // The result and the two expiries reached the rule, the expiries with a null result.
    ASSERT_EQ(rule.results.size(), 3u);
    EXPECT_EQ(rule.results[0].first["GroupID"].asUInt(), 3u);
    EXPECT_FALSE(rule.results[0].second.isNull());
    EXPECT_EQ(rule.results[1].first["GroupID"].asUInt(), 4u);
    EXPECT_TRUE(rule.results[1].second.isNull());
    EXPECT_EQ(rule.results[2].first["GroupID"].asUInt(), 5u);
    EXPECT_TRUE(rule.results[2].second.isNull());
    responder->detachSnapRule("Sweep", proc);
}
