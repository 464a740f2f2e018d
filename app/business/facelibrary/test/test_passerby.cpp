// The passer-by library of a channel on the driven clock: support, its special groups, the two
// de-duplication modes, the first sighting of a new passer-by and the room it makes.
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/config/AppDefinition.h"

#include "app/analyser/IntelliSnap.h"
#include "app/business/face/FaceTimeSection.h"
#include "app/business/facelibrary/FacePasserbyHelper.h"
#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "platform/components/StandInPlatform.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

int64_t at(int day, int h, int m, int s) {
    return januaryTime(day, h, m, s);
}

Json::Value rules(const char* removal) {
    return parse(std::string(R"({"VideoAnalyseRule": [[{"Type": "FaceAnalysis", "Enable": true,
                   "Config": {"FaceAnalysisMode": 1, "DuplicateRemoval": )") +
                 removal + "}}]]}");
}

class Passerby : public FaceLibraryTest {
protected:
    void start(const char* removal, bool periods = false) {
        Json::Value product = defaultProduct();
        product["FaceAnalysis"] = parse(R"({"Modes": ["Precise"]})");
        if (periods) {
            product["FaceAnalysis"]["DuplicateRemovalSupport"] = true;
            product["FaceAnalysis"]["SupportDuplicateByTimeSection"]["Support"] = true;
        }
        platform(product, rules(removal));
        m_now = at(6, 8, 30, 0);
        CObjectCompareServerJson* library = &server();
        m_helper.reset(
            new CFacePasserbyHelper(0, library, m_compare.get(), [this] { return m_now.load(); }));
        m_helper->init();
        server().setPasserbyDeleter(
            [this](uint32_t n) { return m_helper->deleteOldestPasserby(n); });
        ASSERT_TRUE(m_helper->isUsable());
    }
    // A passer-by group of 10 beside a recognition library of 12, at 08:30 on day 6; *group is the
    // passer-by group's id.
    void startWithSmallGroups(uint32_t* group) {
        platform();
        Json::Value product = defaultProduct();
        product["FaceRecognitionDB"]["PersonNumber"] = 12;
        product["PasserbyDB"]["PersonNumber"] = 10;
        product["FaceAnalysis"] =
            parse(R"({"Modes": ["Precise"], "PreciseMode": {"ExcludeDB": {"Support": false}}})");
        platform(product, rules(R"({"Enable": true, "Time": 5})"));
        m_now = at(6, 8, 30, 0);
        CObjectCompareServerJson* library = &server();  // makes the comparison channel first
        m_helper.reset(
            new CFacePasserbyHelper(0, library, m_compare.get(), [this] { return m_now.load(); }));
        m_helper->init();
        ASSERT_TRUE(m_helper->isUsable());
        *group = static_cast<uint32_t>(server().findSpecialGroup("PasserbyDB").GroupId);
        ASSERT_NE(0u, *group);
    }
    void TearDown() override {
        m_helper.reset();
        FaceLibraryTest::TearDown();
    }
    bool duplicate(uint32_t uid, uint32_t utc) {
        Zorvan::Intelli::CSnapTask task(SnapContext(), nullptr);
        Json::Value result;
        result["GroupAttribute"] = "PasserbyDB";
        result["UID"] = std::to_string(uid);
        Json::Value event;
        event["Data"]["UTC"] = utc;
        m_helper->isDuplicateObj(task, result, event, "7");
        return task.getTaskInfo()["IsDuplicateObj"]["7"].asBool();
    }
    std::atomic<int64_t> m_now{0};
    std::unique_ptr<CFacePasserbyHelper> m_helper;
};

TEST(PasserbySupport, modesDecideWhenPresent) {
    kv::test::ScopedCameraRoot root;
    const struct {
        const char* pd;
        bool supported;
    } cases[] = {
        {R"({"FaceAnalysis": {"Modes": ["Normal"]}, "SupportPasserBy": [{"Support": true}]})",
         false},
        {R"({"FaceAnalysis": {"Modes": ["Normal", "Precise"]}})", true},
        {R"({"FaceAnalysis": {}, "SupportPasserBy": [{"Support": true}]})", true},
        {R"({"FaceAnalysis": {}, "SupportPasserBy": [{"Support": "yes"}]})", false},
        {R"({"SupportPasserBy": [{"Support": true}]})", false},
        {R"({})", false},
    };
    for (const auto& c : cases) {
        std::filesystem::create_directories(root.path() + "/app/pd");
        std::ofstream(root.path() + "/app/pd/ProductDefinition") << c.pd;
        CAppDefinition::destroyInstance();
        EXPECT_EQ(c.supported, CFacePasserbyHelper::supportedOn(0)) << c.pd;
    }
    CAppDefinition::destroyInstance();
}

TEST_F(Passerby, initMakesTheSpecialGroupsOnce) {
    start(R"({"Enable": true, "Time": 5})");
    m_helper->init();
    EXPECT_EQ("1", scalar("select count(*) from GroupInfoTable where GroupType='PasserbyDB' and "
                          "GroupName='AllPeople'"));
    EXPECT_EQ("1", scalar("select count(*) from GroupInfoTable where GroupType='ExcludeDB'"));
    EXPECT_EQ(CFacePasserbyHelper::STABLE_TIME, m_helper->duplicateMode());
}

TEST_F(Passerby, stableTimeWindow) {
    start(R"({"Enable": true, "Time": 5})");
    m_helper->setDuplicateParam(300, CFacePasserbyHelper::STABLE_TIME);
    const struct {
        uint32_t utc;
        bool duplicate;
    } reports[] = {{1000, false}, {1200, true}, {1300, false}, {900, false}, {1100, true}};
    for (const auto& r : reports) EXPECT_EQ(r.duplicate, duplicate(42, r.utc)) << r.utc;
}

// The recover tick forgets reports whose window has passed, and every report once the face
// analysis rule is off.
TEST_F(Passerby, recoverTickPrunesPassedWindowsAndForgetsAllWhenTheRuleIsOff) {
    start(R"({"Enable": true, "Time": 5})");
    m_helper->setDuplicateParam(300, CFacePasserbyHelper::STABLE_TIME);
    const uint32_t now = static_cast<uint32_t>(m_now.load());
    EXPECT_FALSE(duplicate(1, now - 100));
    EXPECT_FALSE(duplicate(2, now - 400));
    m_helper->onRecoverMap();
    EXPECT_TRUE(duplicate(1, now - 50));    // kept: its window lasts until now + 200
    EXPECT_FALSE(duplicate(2, now - 350));  // its window had passed: reported afresh
    Json::Value off = rules(R"({"Enable": true, "Time": 5})")["VideoAnalyseRule"];
    off[0][0]["Enable"] = false;
    kv::platform::pushConfig("VideoAnalyseRule", off);
    m_helper->onRecoverMap();
    EXPECT_FALSE(duplicate(1, now - 40));
}

// The special groups leave a channel only when its face analysis mode turns 0: a restart that
// finds the mode on keeps the passer-by group on the channel.
TEST_F(Passerby, aStartWithTheModeOnKeepsTheChannelsSpecialGroups) {
    start(R"({"Enable": true, "Time": 5})");
    const std::string passerby = std::to_string(server().findSpecialGroup("PasserbyDB").GroupId);
    Json::Value set;
    set["channel"] = 0;
    set["groupID"].append(passerby);
    ASSERT_TRUE(server().setGroup(set));
    m_helper.reset(
        new CFacePasserbyHelper(0, &server(), m_compare.get(), [this] { return m_now.load(); }));
    m_helper->init();
    Json::Value get;
    get["channel"] = 0;
    ASSERT_TRUE(server().getGroup(get));
    EXPECT_EQ("[\"" + passerby + "\"]", compact(get["groupID"]));
}

TEST_F(Passerby, timePeriods) {
    start(R"({"Enable": true, "Time": 5, "Mode": 2,
              "TimePeriod": ["8:00-12:00", "08:00:00-12:00:00", "13:00:00-18:00:00"]})",
          true);
    EXPECT_EQ(CFacePasserbyHelper::TIME_PERIOD, m_helper->duplicateMode());
    const struct {
        int h, m;
        bool duplicate;
    } sightings[] = {{8, 30, false},  {9, 0, true},   {11, 59, true}, {12, 0, false},
                     {12, 30, false}, {13, 0, false}, {14, 0, true},  {15, 0, true}};
    // A period holds its begin and ends before its end.
    for (const auto& s : sightings) {
        m_now = at(6, s.h, s.m, 0);
        EXPECT_EQ(s.duplicate, duplicate(9, 0)) << s.h << ":" << s.m;
    }
}

TEST_F(Passerby, firstSightingToPictureAndFeatureAndRoomForMore) {
    uint32_t group = 0;
    ASSERT_NO_FATAL_FAILURE(startWithSmallGroups(&group));
    std::vector<uint32_t> uids;
    auto addOne = [&](int i) {
        Zorvan::Intelli::CSnapTask task(SnapContext(), nullptr);
        Json::Value face;
        face["IsNewPassby"] = 1;
        face["UTC"] = static_cast<Json::UInt>(m_now.load());
        face["Sex"] = "Woman";
        Json::Value out;
        ASSERT_TRUE(m_helper->setfirstPasserbyInfo(task, {}, face, out)) << i;
        const uint32_t uid = static_cast<uint32_t>(std::stoul(out["PasserByUID"].asString()));
        EXPECT_EQ(std::to_string(uid), task.getTaskInfo()["PasserByUID"].asString());
        EXPECT_EQ("AllPeople", out["PasserByGroupName"].asString());
        const std::string vector = featureOf("face" + std::to_string(i));
        Zorvan::Memory::CPacket feature(vector.size());
        feature.setLength(0);
        feature.putBuffer(vector.data(), vector.size());
        Json::Value picture;
        picture["Path"] = "/mnt/appdata/IPCPersonData/" + std::to_string(group) + "/p" +
                          std::to_string(i) + ".jpg";
        ASSERT_TRUE(m_helper->setNewPasserbyInfo({}, face, feature, picture, uid)) << i;
        uids.push_back(uid);
    };
    for (int i = 0; i < 11; ++i) ASSERT_NO_FATAL_FAILURE(addOne(i));
    settle();
    // The eleventh found the group full: the ten oldest went first.
    EXPECT_EQ("1", scalar("select count(*) from FaceInfoTable where FaceGroupId=" +
                          std::to_string(group)));
    EXPECT_EQ(std::to_string(uids.back()), scalar("select FaceId from FaceInfoTable"));
    EXPECT_EQ("/mnt/appdata/IPCPersonData/" + std::to_string(group) + "/p10.jpg",
              scalar("select ImagePath from FaceInfoTable"));
    EXPECT_EQ("2", scalar("select Sex from FaceInfoTable"));
    EXPECT_EQ(
        "1",
        scalar("select count(*) from FeatureValueTable where FeatureStat=2 and Algorithm='1|2'"));
    EXPECT_EQ(1u, m_double.library[group].count(uids.back()));
    // Two more: asked for two, the oldest-first deletion leaves the newest.
    ASSERT_NO_FATAL_FAILURE(addOne(11));
    ASSERT_NO_FATAL_FAILURE(addOne(12));
    settle();
    EXPECT_EQ(2u, m_helper->deleteOldestPasserby(2));
    settle();
    EXPECT_EQ(std::to_string(uids.back()),
              scalar("select group_concat(FaceId) from FaceInfoTable"));
    // Asked for more than there are, the oldest-first deletion answers how many it deleted.
    EXPECT_EQ(1u, m_helper->deleteOldestPasserby(5));
    settle();
    EXPECT_EQ("0", scalar("select count(*) from FaceInfoTable"));
    EXPECT_EQ(0u, m_helper->deleteOldestPasserby(5));
}

// The daily deletion takes the persons of the group last seen before that day's midnight less
// the days; a limit before 1970 finds nobody.
TEST_F(Passerby, autoDeletionTakesThoseLastSeenBeforeTheLimit) {
    uint32_t group = 0;
    ASSERT_NO_FATAL_FAILURE(startWithSmallGroups(&group));
    const struct {
        int64_t lastSeen;
        uint32_t frequencyGroup;
        bool deleted;
    } persons[] = {
        {at(3, 23, 59, 59), group, true},
        {at(4, 0, 0, 0), group, false},
        {at(1, 0, 0, 0), group + 1, false},
    };
    std::vector<uint32_t> uids;
    for (const auto& p : persons) {
        Zorvan::Intelli::CSnapTask task(SnapContext(), nullptr);
        Json::Value face;
        face["IsNewPassby"] = 1;
        face["UTC"] = static_cast<Json::UInt>(m_now.load());
        Json::Value out;
        ASSERT_TRUE(m_helper->setfirstPasserbyInfo(task, {}, face, out));
        const uint32_t uid = static_cast<uint32_t>(std::stoul(out["PasserByUID"].asString()));
        const std::string vector = featureOf("seen" + std::to_string(uids.size()));
        Zorvan::Memory::CPacket feature(vector.size());
        feature.setLength(0);
        feature.putBuffer(vector.data(), vector.size());
        Json::Value picture;
        picture["Path"] = "/mnt/appdata/IPCPersonData/" + std::to_string(group) + "/s" +
                          std::to_string(uids.size()) + ".jpg";
        ASSERT_TRUE(m_helper->setNewPasserbyInfo({}, face, feature, picture, uid));
        settle();
        ASSERT_TRUE(
            execute("insert into FrequencyValueTable (FrequencyFaceId, FrequencyGroupId, "
                    "FrequencyStartTime, FrequencyEndTime, Frequency) values (" +
                    std::to_string(uid) + ", " + std::to_string(p.frequencyGroup) + ", " +
                    std::to_string(p.lastSeen) + ", " + std::to_string(p.lastSeen) + ", 1)"));
        uids.push_back(uid);
    }
    auto autoDelete = [&](int day, uint32_t daysAgo) {
        Json::Value list = parse(R"([{"AutoDeleteEnable": true}])");
        list[0]["GroupID"] = std::to_string(group);
        list[0]["DaysAgo"] = daysAgo;
        m_helper->setAutoDeleteList(list);
        m_now = at(day, 1, 0, 0);
        m_helper->onClearDB();
        settle();
    };
    autoDelete(7, 40000);
    EXPECT_EQ("3", scalar("select count(*) from FaceInfoTable"));
    autoDelete(8, 4);  // before 4 January
    for (size_t i = 0; i < uids.size(); ++i)
        EXPECT_EQ(
            persons[i].deleted ? "0" : "1",
            scalar("select count(*) from FaceInfoTable where FaceId=" + std::to_string(uids[i])))
            << i;
}

TEST(FaceTimeSection, endsAreExcludedAndDaysAreSkipped) {
    std::string week;
    for (int d = 0; d < 7; ++d)
        for (int s = 0; s < 6; ++s)
            week += d == 1 && s == 2 ? "1 08:00:00-12:00:00#" : "0 00:00:00-23:59:59#";
    const struct {
        int day, h, m, s;
        bool inside;
    } cases[] = {{6, 9, 0, 0, true},
                 {6, 8, 0, 0, false},
                 {6, 12, 0, 0, false},
                 {7, 9, 0, 0, false},
                 {5, 9, 0, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.inside, isNowInTimeSection(week, at(c.day, c.h, c.m, c.s)))
            << c.day << " " << c.h;
    EXPECT_FALSE(isNowInTimeSection("", at(6, 9, 0, 0)));
}

}  // namespace
}  // namespace facelib_test
