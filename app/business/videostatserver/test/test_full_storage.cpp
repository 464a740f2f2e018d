// A camera whose flash is full when the video statistics server opens its databases, and has
// room again later: the hour and stay databases stay closed while it is full and open at the
// first timer pass after space has come back; the areas then get their rows, with what they
// counted while the databases were closed. The case runs in a process of its own, with a small
// full file system as the camera root's database folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/videostatserver/CVideoStatServer.h"
#include "app/business/videostatserver/test/StatServerCounts.h"
#include "platform/path/CameraPath.h"
#include "platform/path/TestProcess.h"
#include "shared/base/Time.h"

using namespace Zorvan::Intelli;
using stattest::parse;
using stattest::scalar;

class StatServerFullStorage : public stattest::StatTest {};

TEST_F(StatServerFullStorage, theDatabasesOpenAtTheFirstTimerPassAfterSpaceReturns) {
    if (!kv::test::inOwnProcess()) return;  // its mounts are the process's
    stattest::FullFlash flash(root());
    if (!flash.unavailable().empty()) GTEST_SKIP() << flash.unavailable();
    platform(parse(R"({"NumberStatMult": [{"CameraType": 1}]})"));
    const std::string dir = "/mnt/appdata/Database";
    CVideoStatServer server(0, dir);
    EXPECT_FALSE(server.databasesReady()) << "opened on a full flash";
    ASSERT_TRUE(server.registerStatRule(2, 3, 0, Json::Value()));
    IVideoStatServer::InsideMan m = stattest::numberStatCount(2, 3, {4, 1});
    server.appendInsideMan(m);
    server.onNumStatTimerProc(Zorvan::Infra::CTime::getCurrentTime());
    EXPECT_FALSE(server.databasesReady());

    // The channel's summary goes to the subscribers once its rows are made.
    struct Pushed {
        std::vector<Json::Value> docs;
        void on(const Json::Value& doc) { docs.push_back(doc); }
    } pushed;
    const IVideoStatServer::SummaryProc proc(&Pushed::on, &pushed);
    ASSERT_TRUE(server.attach(proc));
    flash.makeRoom();
    server.onNumStatTimerProc(Zorvan::Infra::CTime::getCurrentTime());
    ASSERT_TRUE(server.databasesReady()) << "not opened at the first pass after space came back";
    bool channelSummary = false;
    for (const Json::Value& doc : pushed.docs)
        channelSummary =
            channelSummary || (doc["VideoStatSummary"]["RuleName"].asString() == "NumberStat" &&
                               !doc["VideoStatSummary"].isMember("PlanID"));
    EXPECT_TRUE(channelSummary) << "no channel summary pushed when the rows were made";
    EXPECT_TRUE(server.detach(proc));
    const std::string hour = kv::cameraPath(dir) + "/intelli.db";
    EXPECT_EQ(scalar(hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime>0 AND AreaID=3"),
              1);
    EXPECT_EQ(scalar(hour, "SELECT PeopleIn FROM PeopleHourStat WHERE BeginTime>0 AND AreaID=3"),
              4);
    EXPECT_EQ(
        scalar(hour, "SELECT PeopleInTotal FROM PeopleHourStat WHERE BeginTime>0 AND AreaID=3"), 4);
    EXPECT_EQ(scalar(hour, "SELECT PeopleIn FROM PeopleHourStat WHERE BeginTime=0 AND AreaID=3"), 4)
        << "the area's time section has no row";
    EXPECT_EQ(scalar(hour, "SELECT count(*) FROM PeopleHourStat WHERE BeginTime=0 AND AreaID=0"), 1)
        << "the channel has no time-section row";

    server.appendInsideMan("ManNumDetection", 1, 1000, 1030);
    server.onNumStatTimerProc(Zorvan::Infra::CTime::getCurrentTime());
    EXPECT_EQ(scalar(kv::cameraPath(dir) + "/manStay.db", "SELECT StayTime FROM ManNum"), 30);
}
