// The perimeter business: tracking, patrol and master/slave linkage on the result paths, the
// rule update and the "trackObject" request over the stand-in request socket.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "app/analyser/test/FakeVideoAnalyser.h"
#include "app/business/normal/NormalBusiness.h"
#include "app/business/normal/NormalComponent.h"
#include "app/business/normal/test/LinkageFakes.h"
#include "app/business/normal/test/NormalCamera.h"
#include "app/business/normal/test/NormalTestEnv.h"
#include "app/config/JsonAccess.h"
#include "app/framework/IntelliComponentManager.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"
#include "shared/base/Packet.h"

using namespace Zorvan::Intelli;
using antest::fakeAnls;
using nltest::linkage;
using nltest::parse;

namespace {

// Stands in for the scene broker and records the documents of the rule-frame stops, so that a test
// can tell a pause that hides the rule frames from one that leaves them drawn. The lock covers
// recording and counting, so a stop may arrive on another thread than the one that runs the test
// body.
class Broker : public Zorvan::AppIntelli::IIntelliSceneBroker {
public:
    void reportConfig(const Json::Value&) override {}
    void stopRuleFrame(const Json::Value& doc) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        stops.push_back(doc);
    }
    size_t stopCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return stops.size();
    }
    // A track that hides the rule frames asks for that with a null document.
    bool allStopsNull() {
        // With nothing recorded this is true as well, so it says nothing about whether a stop
        // came; the tests check the count beside it.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Json::Value& doc : stops)
            if (!doc.isNull()) return false;
        return true;
    }
    // Grows by one document for each stop and is not emptied here, so a test that makes several
    // calls compares the count with one taken before the call.
    std::vector<Json::Value> stops;

private:
    std::mutex m_mutex;
};

// Opens the inherited linkage manager pointer to the tests. A business without one skips the
// master/slave linkage, which is why the manager is handed in by hand.
class TestBusiness : public CNormalBusiness {
public:
    using CNormalBusiness::CNormalBusiness;
    void useLinkage(CZvopLinkageMgr* manager) { m_linkageMgr = manager; }
};

// One enabled rule with a triangle on the 0..8191 grid. It serves both as the "Rule" part of a
// configuration and, by itself, as the document of a rule update.
const char* const kRules = R"([{"Type": "CrossRegionDetection", "Name": "area", "Id": 1,
    "Enable": true, "Config": {"DetectRegion": [[0, 0], [8191, 0], [8191, 8191]]}}])";

class Normal_Business : public nltest::NormalTest {
protected:
    // The base class comes first, since it sets up the case's environment and the fake analyser
    // service that the lines after it change. The component is registered before a test creates
    // its business.
    void SetUp() override {
        NormalTest::SetUp();
        m_component = std::make_shared<CNormalComponent>("Normal");
        m_component->initComponent();
        CIntelliComponentManager::instance()->registerComponent(m_component);
        // Changes the third cost figure of the rows with scene type 0 before a business is started
        // against them; the other figures stay as the fake has them.
        for (VideoAnalyseCost& c : fakeAnls().costs)
            if (c.sceneType == 0) c.cost[2] = 40;
    }
    // A started business of the channel with its own broker.
    std::unique_ptr<TestBusiness> started(unsigned channel, Broker& broker) {
        // The broker goes in as a plain pointer, so it has to outlive the business. The tests
        // declare the broker first, and since locals are destroyed in reverse order the business
        // goes before it.
        std::unique_ptr<TestBusiness> b(new TestBusiness(static_cast<int>(channel), "Normal"));
        b->init(&broker, parse(R"({"Status": 0, "Type": 0, "Value": 1})"));
        Json::Value config(Json::objectValue);
        config["Global"] = parse(R"({"Scene": {"Type": "Normal"}})");
        config["Module"] = parse(
            R"([{"ObjectType": "Human", "DetectRegion": [[0, 0], [8191, 0], [8191, 8191]]}])");
        config["Rule"] = parse(kRules);
        b->updateConfig(config);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value: after a
        // failed start the business is still returned and the test goes on to its own check of the
        // analyser.
        EXPECT_TRUE(b->start());
        return b;
    }
    // Released analysers are passed over because the fake service may still list those of earlier
    // businesses on the same channel. The result is null when no live one is left, so callers
    // check it before use.
    static antest::FakeVideoAnalyser* fakeOf(int channel) {
        for (antest::FakeVideoAnalyser* f : fakeAnls().analysers)
            if (!f->released && f->desc.channel == channel) return f;
        return nullptr;
    }
    // Builds a result document from the first event and the tracking entries. The second event
    // with CtrlMask 5 is a decoy: a row whose first event has CtrlMask 0 must still track, which
    // would fail if a later event's mask were taken into account.
    static Json::Value realTimeDoc(const char* first, const char* extra) {
        Json::Value doc(Json::objectValue);
        doc["EventList"] = parse(std::string("[") + first + R"(, {"CtrlMask": 5}])");
        doc["ExtraInfo"] = parse(extra);
        return doc;
    }
    std::shared_ptr<CNormalComponent> m_component;
};

// An entry that passes each check for tracking and asks for both side effects: an accepted track
// stops the analyser once and sends one null document to the broker.
const char* const kTrackable = R"([{"trackObj": {"BoundingBox": [8, 8, 800, 800], "Type": 1},
    "ruleType": "CrossRegionDetection", "pauseAnalyse": true, "hiddenRuleFrame": true}])";

}  // namespace

// Feeds documents straight into the real-time path and looks at three places: the target handed to
// the linkage double, the stops of the fake analyser and the rule-frame stops at the broker. The
// double is reset for each row, while the other two keep counting and are compared with their
// value before the call.
TEST_F(Normal_Business, realTimeResultsTrackTheFirstTrackableObject) {
    Broker broker;
    std::unique_ptr<TestBusiness> business = started(0, broker);
    antest::FakeVideoAnalyser* fake = fakeOf(0);
    ASSERT_NE(fake, nullptr);
    Zorvan::Memory::CPacket packet;
    struct Case {
        const char* first;
        const char* extra;
        bool tracks, pauses;
    };
    // The mask blocks tracking when it is an integer such as 5; a missing mask, 0, text or a
    // boolean lets the entry through. An entry without a type, or with a null box, cannot be
    // tracked. In the last row the null object is skipped and the next entry is tracked, but
    // nothing pauses since neither entry has "pauseAnalyse".
    const Case cases[] = {
        {R"({"Data": {"RuleID": 1}})", kTrackable, true, true},
        {R"({"CtrlMask": 0, "Data": {}})", kTrackable, true, true},
        {R"({"CtrlMask": 5, "Data": {}})", kTrackable, false, false},
        {R"({"CtrlMask": "5", "Data": {}})", kTrackable, true, true},  // not an integer: ignored
        {R"({"CtrlMask": true, "Data": {}})", kTrackable, true, true},
        {R"({"Data": {}})", R"([{"trackObj": {"BoundingBox": [1, 1, 9, 9]}}])", false, false},
        {R"({"Data": {}})", R"([{"trackObj": {"Type": 1, "BoundingBox": null}}])", false, false},
        {R"({"Data": {}})",
         R"([{"trackObj": null}, {"trackObj": {"Type": 2, "BoundingBox": [2, 2, 4, 4]}},
                                {"trackObj": {"Type": 1, "BoundingBox": [3, 3, 5, 5]}}])",
         true, false},
    };
    for (const Case& c : cases) {
        linkage().reset();
        // Both baselines are taken right before the call. With 3 stops so far, a pausing row must
        // end at 4 and any other row at 3.
        int stops = fake->count("stop");
        size_t frames = broker.stopCount();
        business->onRealTimeAnalyseData(0, 0, packet, realTimeDoc(c.first, c.extra));
        EXPECT_EQ(linkage().jsonTargets.size(), c.tracks ? 1u : 0u) << c.first << c.extra;
        EXPECT_EQ(fake->count("stop"), stops + (c.pauses ? 1 : 0)) << c.first << c.extra;
        EXPECT_EQ(broker.stopCount(), frames + (c.pauses ? 1 : 0)) << c.first << c.extra;
        EXPECT_TRUE(broker.allStopsNull()) << c.first << c.extra;
    }
    // Only the first of several trackable entries is tracked.
    linkage().reset();
    business->onRealTimeAnalyseData(
        0, 0, packet, realTimeDoc("{}", R"([{"trackObj": {"Type": 2, "BoundingBox": [2, 2, 4, 4]}},
                              {"trackObj": {"Type": 1, "BoundingBox": [3, 3, 5, 5]}}])"));
    ASSERT_EQ(linkage().jsonTargets.size(), 1u);
    EXPECT_EQ(linkage().jsonTargets[0]["BoundingBox"], parse("[2, 2, 4, 4]"));

    // A refused track, or an entry that asks for no pause, leaves the analysis running.
    linkage().trackAccepted = false;
    // This one baseline serves the refused track and the text flag after it, so neither of the two
    // calls may add a stop.
    int stops = fake->count("stop");
    business->onRealTimeAnalyseData(0, 0, packet, realTimeDoc("{}", kTrackable));
    linkage().trackAccepted = true;
    // The flag is the text "true" and not a boolean, so it does not count as a request to pause,
    // even though the track itself is accepted again.
    business->onRealTimeAnalyseData(
        0, 0, packet, realTimeDoc("{}", R"([{"trackObj": {"Type": 1, "BoundingBox": [2, 2, 4, 4]},
                              "pauseAnalyse": "true", "hiddenRuleFrame": true}])"));
    EXPECT_EQ(fake->count("stop"), stops);

    // A pause without the hidden rule frame stops the analysis but leaves the rule frames drawn.
    size_t frames = broker.stopCount();
    business->onRealTimeAnalyseData(
        0, 0, packet, realTimeDoc("{}", R"([{"trackObj": {"Type": 1, "BoundingBox": [2, 2, 4, 4]},
                              "pauseAnalyse": true, "hiddenRuleFrame": false}])"));
    EXPECT_EQ(fake->count("stop"), stops + 1);
    EXPECT_EQ(broker.stopCount(), frames);
    EXPECT_TRUE(business->isSupportedSubstatus());
    business->stop();
}

// The business is initialised but not started: the patrol and the large-model filter work on the
// result path alone, without an analyser.
TEST_F(Normal_Business, patrolAndTheLargeModelFilterReadTheFirstEvent) {
    // The entries are found by channel: number 0 has the notification on and number 1 has it off,
    // which is why the second half of the test uses a business on channel 1.
    setProductDefinition(R"({"NormalMulti": [{"LLM": {"SupportWarnEventNotify": true}},
                                             {"LLM": {"SupportWarnEventNotify": false}}]})");
    Broker broker;
    TestBusiness business(0, "Normal");
    business.init(&broker, Json::Value());
    Zorvan::Memory::CPacket packet;
    linkage().patrolEnabled = true;
    // The empty list of tracking entries keeps tracking out of these calls. Of the rule ids 4, -4
    // and "4", the first alone starts a patrol: a negative number or text is not taken as a rule
    // id.
    business.onRealTimeAnalyseData(0, 0, packet, realTimeDoc(R"({"Data": {"RuleID": 4}})", "[]"));
    business.onRealTimeAnalyseData(0, 0, packet, realTimeDoc(R"({"Data": {"RuleID": -4}})", "[]"));
    business.onRealTimeAnalyseData(0, 0, packet, realTimeDoc(R"({"Data": {"RuleID": "4"}})", "[]"));
    EXPECT_EQ(linkage().patrol(), std::vector<std::string>{"start 4"});
    linkage().patrolEnabled = false;
    business.onRealTimeAnalyseData(0, 0, packet, realTimeDoc(R"({"Data": {"RuleID": 4}})", "[]"));
    // The recorded calls were not cleared, so a size of 1 means that the last event added nothing
    // while the patrol was off.
    EXPECT_EQ(linkage().patrol().size(), 1u);

    struct Case {
        int state;
        bool tracks;
    };
    // On a channel that warns through the large model, states 2 and 3 hold the track back while 0
    // and 1 let it pass. For state 2 the first event is {"Data": {"LLM": {"State": 2}}} and no
    // target may be recorded.
    const Case cases[] = {{1, true}, {2, false}, {3, false}, {0, true}};
    for (const Case& c : cases) {
        linkage().reset();
        std::string first = R"({"Data": {"LLM": {"State": )" + std::to_string(c.state) + "}}}";
        business.onRealTimeAnalyseData(0, 0, packet, realTimeDoc(first.c_str(), kTrackable));
        EXPECT_EQ(linkage().jsonTargets.size(), c.tracks ? 1u : 0u) << c.state;
    }
    // A channel whose large model does not warn tracks whatever the state.
    TestBusiness other(1, "Normal");
    linkage().reset();
    // State 3 was held back on channel 0 just above; here the same event gives one target.
    other.onRealTimeAnalyseData(1, 0, packet,
                                realTimeDoc(R"({"Data": {"LLM": {"State": 3}}})", kTrackable));
    EXPECT_EQ(linkage().jsonTargets.size(), 1u);
}

TEST_F(Normal_Business, trackObjectTypesComeFromTheProductDefinition) {
    // Covers a filled list, an empty list and a value that is no list. The filled list lets
    // through the types behind its names and no others, so type 2 is refused for
    // CrossLineDetection.
    setProductDefinition(R"({"Normal": {
        "CrossLineDetection": {"TrackObjectTypes": ["Unknown", "Human", "Plane", "NonMotor"]},
        "CrossRegionDetection": {"TrackObjectTypes": []},
        "WanderDetection": {"TrackObjectTypes": "Human"},
        "": {"TrackObjectTypes": []}}})");
    TestBusiness business(0, "Normal");
    EXPECT_TRUE(business.isTrackType("CrossLineDetection", 0));  // the table's first row
    EXPECT_TRUE(business.isTrackType("CrossLineDetection", 1));
    EXPECT_TRUE(business.isTrackType("CrossLineDetection", 17));
    EXPECT_FALSE(business.isTrackType("CrossLineDetection", 2));
    EXPECT_FALSE(business.isTrackType("CrossRegionDetection", 1));  // an empty list blocks
    EXPECT_TRUE(business.isTrackType("WanderDetection", 2));        // not a list: every type
    // The definition has no entry for this rule type, which leaves it unrestricted; that differs
    // from an entry with an empty list, which blocks.
    EXPECT_TRUE(business.isTrackType("MoveDetection", 2));
    EXPECT_TRUE(business.isTrackType("", 2));  // no rule type: any type, whatever "" lists
    setProductDefinition("{}");
    // A new business is made after the definition has been replaced. CrossRegionDetection was
    // blocked by its empty list before; with no entry left it accepts type 5.
    TestBusiness open(0, "Normal");
    EXPECT_TRUE(open.isTrackType("CrossRegionDetection", 5));
}

// The real-time path asks the product definition which object types a rule type may track: the
// first entry whose type its rule type allows is tracked, an entry without a rule type may track
// any type, and a name that is not text is passed over.
TEST_F(Normal_Business, realTimeTrackingKeepsToTheRuleTypesObjectTypes) {
    // The number 7 in the list is skipped without spoiling the rest, so "Vehicle" still counts:
    // type 2 may be tracked for this rule type and type 1 may not.
    setProductDefinition(R"({"Normal": {
        "CrossRegionDetection": {"TrackObjectTypes": [7, "Vehicle"]}}})");
    Broker broker;
    TestBusiness business(0, "Normal");
    business.init(&broker, Json::Value());
    Zorvan::Memory::CPacket packet;
    struct Case {
        const char* extra;
        const char* tracked;  // the box tracked, or null
    };
    // Each entry has its own box, so the recorded box tells which one was chosen. In the first row
    // the type 1 entry is refused and the search goes on to [2, 2, 8, 8]; in the second there is
    // nothing to go on to. A "ruleType" of 5 is handled like a missing one, and CrossLineDetection
    // has no entry in this definition.
    const Case cases[] = {
        {R"([{"trackObj": {"Type": 1, "BoundingBox": [1, 1, 9, 9]},
              "ruleType": "CrossRegionDetection"},
             {"trackObj": {"Type": 2, "BoundingBox": [2, 2, 8, 8]},
              "ruleType": "CrossRegionDetection"}])",
         "[2, 2, 8, 8]"},
        {R"([{"trackObj": {"Type": 1, "BoundingBox": [1, 1, 9, 9]},
              "ruleType": "CrossRegionDetection"}])",
         nullptr},
        {R"([{"trackObj": {"Type": 1, "BoundingBox": [3, 3, 7, 7]}}])", "[3, 3, 7, 7]"},
        {R"([{"trackObj": {"Type": 1, "BoundingBox": [4, 4, 6, 6]}, "ruleType": 5}])",
         "[4, 4, 6, 6]"},
        {R"([{"trackObj": {"Type": 1, "BoundingBox": [5, 5, 6, 6]},
              "ruleType": "CrossLineDetection"}])",
         "[5, 5, 6, 6]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        linkage().reset();
        // The first event has no mask, rule id or large-model state, so nothing but the tracking
        // entries decides the outcome.
        business.onRealTimeAnalyseData(0, 0, packet, realTimeDoc("{}", c.extra));
        if (c.tracked == nullptr) {
            EXPECT_TRUE(linkage().jsonTargets.empty());
        } else {
            ASSERT_EQ(linkage().jsonTargets.size(), 1u);
            EXPECT_EQ(linkage().jsonTargets[0]["BoundingBox"], parse(c.tracked));
        }
    }
}

// Uses a business that is neither initialised nor started, since these paths need just the linkage
// manager. The recorded calls show how far a document gets: nowhere without a manager, to the
// strategy query without a strategy, and to the dispatch once there is one.
TEST_F(Normal_Business, masterSlaveLinkageOnTheNonRealTimePathAndAtStop) {
    TestBusiness business(1, "Normal");
    Zorvan::Memory::CPacket packet;
    Json::Value doc = parse(R"({"EventList": [{"Code": "X"}]})");
    business.onNotRealTimeAnalyseData(1, 0, packet, doc);  // no manager: nothing
    EXPECT_TRUE(linkage().linkageManager().empty());
    business.useLinkage(nltest::linkageManager());
    business.onNotRealTimeAnalyseData(1, 0, packet, doc);
    EXPECT_EQ(linkage().linkageManager(), std::vector<std::string>{"strategy 1 0"});
    // With a strategy in place the query is followed by a dispatch, which is given the whole
    // document and not just its events.
    linkage().hasStrategy = true;
    business.onNotRealTimeAnalyseData(1, 0, packet, doc);
    EXPECT_EQ(linkage().linkageManager().back(), "dispatch");
    EXPECT_EQ(linkage().dispatched, doc);
    // Clears the recorded calls but leaves the strategy on, so the next document could be
    // dispatched. It is dropped before the query, because its "EventList" is an object and not a
    // list.
    linkage().linkageCalls.clear();
    business.onNotRealTimeAnalyseData(1, 0, packet, parse(R"({"EventList": {}})"));
    EXPECT_TRUE(linkage().linkageManager().empty());

    business.onRuleUpdate(parse(kRules));  // rules: the strategy stays
    EXPECT_TRUE(linkage().linkageManager().empty());
    // New rules restart the patrol: it is stopped first and then initialised with the document of
    // the update, in that order.
    EXPECT_EQ(linkage().patrol(), (std::vector<std::string>{"stop", "init"}));
    EXPECT_EQ(linkage().patrolRules, parse(kRules));
    business.onRuleUpdate(parse("{}"));  // empty but not null: kept running
    EXPECT_TRUE(linkage().linkageManager().empty());
    // A null document is what ends the linkage for this channel; an object without members, as
    // above, does not.
    business.onRuleUpdate(Json::Value());
    EXPECT_EQ(linkage().linkageManager(), std::vector<std::string>{"stop 1 Normal"});
    linkage().reset();
    // The stop is passed to the manager again although the null rules had already sent one, so
    // stopping the business does not depend on what rule updates did before.
    business.stop();
    EXPECT_EQ(linkage().linkageManager(), std::vector<std::string>{"stop 1 Normal"});
    // Without a patrol object a rule update leaves out both the stop and the initialisation.
    linkage().patrolExists = false;
    business.onRuleUpdate(parse(kRules));
    EXPECT_TRUE(linkage().patrol().empty());
}

namespace {

// Sends one request on a connection of its own and waits for one line of answer. Reading ends at
// the line break, which is not part of the result, or when the other side closes.
std::string requestOverSocket(const std::string& path, const std::string& line) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "";
    }
    // The line break ends the request; the relay takes what comes before it as one request.
    std::string out = line + "\n";
    if (::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) out.clear();
    std::string answer;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n') answer += c;
    ::close(fd);
    return answer;
}

// One line: the relay reads a request per line.
std::string trackRequest(const std::string& object, int channel = 0) {
    // Parsing and printing again takes out the line breaks of the raw strings, such as the object
    // in the first request below that runs over two lines. Sent as written, the relay would take
    // its first line for a whole request.
    return jsonCompact(
        parse(R"({"service": "devIntelliTracker", "method": "trackObject", "channel": )" +
              std::to_string(channel) + R"(, "params": {"object": )" + object + "}}"));
}

}  // namespace

// Follows a request from the socket through the relay to the business and back. The first accepted
// request sets the counts that the refusals after it must leave as they are; at the end the
// business goes away while the relay keeps listening.
TEST_F(Normal_Business, trackObjectOverTheRequestSocket) {
    // The scenario is written before the library is initialised, because the socket lies in the
    // scenario's folder.
    writeScenario("{}");
    initBCPClientComponentLibrary();  // the relay listens on this case's socket
    const std::string socket = m_root.path() + "/scenario/rpc.sock";
    ASSERT_TRUE(std::filesystem::exists(socket));
    Broker broker;
    std::unique_ptr<TestBusiness> business = started(0, broker);
    antest::FakeVideoAnalyser* fake = fakeOf(0);
    ASSERT_NE(fake, nullptr);

    int stops = fake->count("stop");
    Json::Value answer = parse(requestOverSocket(
        socket, trackRequest(R"({"BoundingBox": [100, 200, 300, 500], "TrackTimeOut": 30,
                                 "StaticTimeOut": 5})")));
    EXPECT_TRUE(answer["result"].asBool()) << answer.toStyledString();
    // A request reaches the linkage as a box target with typed fields, not as the JSON target of
    // the real-time path.
    ASSERT_EQ(linkage().boxTargets.size(), 1u);
    const TrackObjectRequest& request = linkage().boxTargets[0];
    EXPECT_EQ(request.boundingBox, parse("[100, 200, 300, 500]"));
    EXPECT_EQ(request.trackTimeOut, 30u);
    EXPECT_EQ(request.staticTimeOut, 5u);
    // The request names no object type, so the field stays 0.
    EXPECT_EQ(request.objectType, 0);
    // The request holds neither "pauseAnalyse" nor "hiddenRuleFrame", yet an accepted one stops
    // the analyser and hides the rule frames: on this path both come with the track.
    EXPECT_EQ(fake->count("stop"), stops + 1);
    ASSERT_EQ(broker.stopCount(), 1u);
    EXPECT_TRUE(broker.stops[0].isNull());

    // Refused before anything is tracked or stopped, with a reason that names the member.
    const struct {
        // A box needs four integers in 0..8191 with x1 < x2 and y1 < y2: [100, 200, 100, 500] has
        // no width, [300, 200, 100, 500] is reversed, and 100.5 and "100" are not integers. A
        // timeout has to fit 32 unsigned bits, so 4294967296 is one above the largest value.
        const char* params;
        const char* reason;  // the whole reason or its beginning
    } refused[] = {
        {R"({"object": {"BoundingBox": [9000, 200, 9100, 500]}})",
         "\"object\".\"BoundingBox\" [9000,200,9100,500] is not [x1, y1, x2, y2]"},
        {R"({"object": {"BoundingBox": [100, 200, 100, 500]}})", "\"object\".\"BoundingBox\" ["},
        {R"({"object": {"BoundingBox": [300, 200, 100, 500]}})", "\"object\".\"BoundingBox\" ["},
        {R"({"object": {"BoundingBox": [100, 500, 300, 200]}})", "\"object\".\"BoundingBox\" ["},
        {R"({"object": {"BoundingBox": [100, 200, 300]}})", "\"object\".\"BoundingBox\" ["},
        {R"({"object": {"BoundingBox": [100.5, 200, 300, 500]}})", "\"object\".\"BoundingBox\" ["},
        {R"({"object": {"BoundingBox": ["100", 200, 300, 500]}})", "\"object\".\"BoundingBox\" ["},
        {R"({"object": {"BoundingBox": [-1, 200, 300, 500]}})", "\"object\".\"BoundingBox\" ["},
        {R"({"object": {"BoundingBox": [100, 200, 300, 500], "TrackTimeOut": 4294967296}})",
         "\"object\".\"TrackTimeOut\" 4294967296 is not a whole number of 0..4294967295"},
        {R"({"object": {"BoundingBox": [100, 200, 300, 500], "StaticTimeOut": -1}})",
         "\"object\".\"StaticTimeOut\" -1 is not"},
        {R"({"object": {"BoundingBox": [100, 200, 300, 500], "TrackTimeOut": "30"}})",
         "\"object\".\"TrackTimeOut\" \"30\" is not"},
        {R"({"object": {}})", "\"object\".\"BoundingBox\" is missing"},
        {R"({"object": [1, 2]})", "\"object\" is no object"},
        {R"({})", "\"object\" is missing"},
    };
    for (const auto& r : refused) {
        Json::Value request =
            parse(R"({"service": "devIntelliTracker", "method": "trackObject", "channel": 0})");
        // The parameters are set as a whole instead of through trackRequest, which would wrap them
        // in an "object" and could not express a missing one.
        request["params"] = parse(r.params);
        Json::Value reply = parse(requestOverSocket(socket, jsonCompact(request)));
        EXPECT_FALSE(reply["result"].asBool()) << r.params;
        // A search backwards from position 0 can match at the start alone, so this tests for a
        // prefix: the reason may go on after the text of the row.
        EXPECT_EQ(
            reply["reason"].asString().rfind(std::string("trackObject refused: ") + r.reason, 0),
            0u)
            << r.params << ": " << reply["reason"];
    }
    // No business serves channel 7, so the request is refused although its box is valid.
    Json::Value otherChannel =
        parse(requestOverSocket(socket, trackRequest(R"({"BoundingBox": [1, 1, 9, 9]})", 7)));
    EXPECT_FALSE(otherChannel["result"].asBool());
    // The counts still stand at the values of the first accepted request, which covers the whole
    // table of refusals as well as the unserved channel.
    EXPECT_EQ(linkage().boxTargets.size(), 1u);
    EXPECT_EQ(fake->count("stop"), stops + 1);
    EXPECT_EQ(broker.stopCount(), 1u);

    // The platform refuses the track: false, nothing stops.
    linkage().trackAccepted = false;
    Json::Value declined =
        parse(requestOverSocket(socket, trackRequest(R"({"BoundingBox": [1, 1, 9, 9]})")));
    EXPECT_FALSE(declined["result"].asBool());
    EXPECT_EQ(fake->count("stop"), stops + 1);
    // Has to be set back, since the next request must be accepted to show that the first business
    // still serves the method.
    linkage().trackAccepted = true;

    // A second business finds the method taken; when it goes the first one still serves it.
    { TestBusiness second(1, "Normal"); }
    Json::Value still =
        parse(requestOverSocket(socket, trackRequest(R"({"BoundingBox": [1, 1, 9, 9]})")));
    EXPECT_TRUE(still["result"].asBool());
    business->stop();
    business.reset();
    // The relay outlives the business and still answers, but with an "error" member, since nobody
    // serves the method any more. The refusals above came from a business and carried a "reason"
    // instead.
    Json::Value gone =
        parse(requestOverSocket(socket, trackRequest(R"({"BoundingBox": [1, 1, 9, 9]})")));
    EXPECT_FALSE(gone["result"].asBool());
    EXPECT_TRUE(gone.isMember("error"));
}

// A rule holding a value the rules cannot take is refused with a line that names the rule, the
// member and the value, and left out of the analysis; the business starts with its other rule. A
// rule left undrawn stays out too, and its line says which member keeps it from the analysis.
TEST_F(Normal_Business, aRuleWithAValueItCannotTakeIsLeftOutAndNamed) {
    const std::vector<std::string> other{"door"}, both{"line", "door"};
    // The common ending of a refusal line. A row that does not append it checks just the beginning
    // or the middle of its line.
    const char* const refused = ": the rule is refused and left out of the analysis";
    struct Case {
        // The configuration put into the rule "line"; the rule "door" beside it is the same valid
        // one in each row. Indexes in the expected text count from 0: in the first row [10, 20] is
        // a good point, so the line names DetectLine[1].
        const char* config;
        std::string line;
        // The names that must remain in the analysis configuration, in the order in which the
        // rules were given.
        std::vector<std::string> analysed;
    } cases[] = {
        {R"({"DetectLine": [[10, 20], [1e308, -1e308]]})",
         std::string(R"(channel 0 rule "line" (CrossLineDetection): DetectLine[1] is )"
                     R"([1e+308,-1e+308], not a point [x, y] of the 0..8191 grid)") +
             refused,
         other},
        {R"({"DetectLine": [["NaN", "Infinity"], [10, 20]]})",
         R"(rule "line" (CrossLineDetection): DetectLine[0] is ["NaN","Infinity"], not a point )",
         other},
        {R"({"DetectLine": [[10, 20], [800, 20]], "Sensitivity": "NaN"})",
         std::string(R"(rule "line" (CrossLineDetection): Sensitivity is "NaN", not an integer )"
                     R"(from 0 to 255)") +
             refused,
         other},
        {R"({"DetectLine": [[10, 20], [800, 20]], "Direction": "Bothh"})",
         std::string(R"(rule "line" (CrossLineDetection): Direction is "Bothh", not one of )"
                     R"(LeftToRight, RightToLeft or Both)") +
             refused,
         other},
        {R"({"DetectLine": [[10, 20]]})",
         std::string(R"(rule "line" (CrossLineDetection): DetectLine is [[10,20]], not a line of )"
                     R"(at least 2 points [x, y] of the 0..8191 grid)") +
             refused,
         other},
        {R"({"Direction": "Both"})",
         R"(channel 0 rule "line" (CrossLineDetection) is not analysed: DetectLine is )"
         R"([[0,0],[0,0]], the default of a rule not drawn)",
         other},
        {R"({"DetectLine": [[10, 20], [800, 20]]})", "", both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        Broker broker;
        TestBusiness business(0, "Normal");
        business.init(&broker, parse(R"({"Status": 0, "Type": 0, "Value": 1})"));
        Json::Value config(Json::objectValue);
        config["Global"] = parse(R"({"Scene": {"Type": "Normal"}})");
        config["Module"] = parse(R"([{"ObjectType": "Human"}])");
        config["Rule"] = parse(std::string(R"([{"Type": "CrossLineDetection", "Name": "line",
            "Id": 1, "Enable": true, "Config": )") +
                               c.config + R"(}, {"Type": "CrossLineDetection", "Name": "door",
            "Id": 2, "Enable": true, "Config": {"DetectLine": [[10, 90], [800, 90]]}}])");
        // Capturing starts before the configuration is handed over, so a line is found whether it
        // is printed by the update or by the start. It ends before the checks, so that their
        // failure messages are not swallowed.
        testing::internal::CaptureStdout();
        business.updateConfig(config);
        const bool started = business.start();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(started);
        EXPECT_NE(out.find(c.line), std::string::npos) << out.substr(0, 3000);
        // A refused rule does not keep the channel from getting its analyser. The one found
        // belongs to this round, since released ones are passed over.
        EXPECT_NE(fakeOf(0), nullptr);
        std::vector<std::string> analysed;
        for (const Json::Value& rule : business.getAnalyseConfig())
            analysed.push_back(rule["Name"].asString());
        EXPECT_EQ(analysed, c.analysed);
        business.stop();
    }
}
