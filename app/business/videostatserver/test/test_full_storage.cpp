// A camera whose flash is full when the video statistics server opens its databases, and has
// room again later: the server makes its database handles once, at its construction, so the
// databases it could not open stay closed for its life; the channel goes on counting in memory
// and writes nothing. The case runs in a process of its own, with a small full file system as
// the camera root's database folder.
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

TEST_F(StatServerFullStorage, databasesNotOpenedAtTheStartStayClosed) {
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

    flash.makeRoom();
    server.appendInsideMan("ManNumDetection", 1, 1000, 1030);
    for (int pass = 0; pass < 2; ++pass)
        server.onNumStatTimerProc(Zorvan::Infra::CTime::getCurrentTime());
    EXPECT_FALSE(server.databasesReady()) << "a database was opened again after the start";
}
