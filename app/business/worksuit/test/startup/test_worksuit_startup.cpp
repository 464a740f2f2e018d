// The start-up's step for the work-suit library: an "OperateMonitor" entry with "SupportLinkDB"
// makes the server through the registry, and "WorkSuitCompareServer" answers over the relay. A
// binary of its own: the program's server is process-wide.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/business/face/WorkSuitCompareServer.h"
#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "app/database/CompatDataBase.h"
#include "app/main/BusinessLoading.h"
#include "platform/components/StandInPlatform.h"
#include "platform/path/TestProcess.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

TEST(WorkSuitStartUp, linkedDatabaseMakesTheServer) {
    if (!kv::test::inOwnProcess()) return;  // the server is made once in a process
    kv::test::ScopedCameraRoot root;
    Zorvan::Database::registerCompatDatabaseComponents();
    const Json::Value product = parse(R"({"WorkSuitCompareDB": {"GroupNumber": 5},
                                          "OperateMonitor": [{"SupportLinkDB": false}, {"SupportLinkDB": true}]})");
    Json::Value scenario;
    scenario["productDefinition"] = product;
    scenario["configs"] = Json::Value(Json::objectValue);
    std::filesystem::create_directories(root.path() + "/scenario");
    std::filesystem::create_directories(root.path() + "/app/pd");
    std::ofstream(root.path() + "/scenario/platform.json") << compact(scenario);
    std::ofstream(root.path() + "/app/pd/ProductDefinition") << compact(product);
    initBCPClientComponentLibrary();
    createProductServices(product, false);
    auto made = Zorvan::Component::getComponentInstance<IWorkSuitCompareServer>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(made);
    EXPECT_EQ(static_cast<IWorkSuitCompareServer*>(CWorkSuitCompareServer::instance()), made.get());
    EXPECT_TRUE(CWorkSuitCompareServer::instance()->ready());
    RelayClient client(root.path() + "/scenario/rpc.sock");
    Json::Value params;
    params["Group"]["GroupName"] = "suits";
    Json::Value answer = client.callService("WorkSuitCompareServer", "createGroup", params);
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_EQ("1", answer["reply"]["GroupID"].asString());
    EXPECT_TRUE(std::filesystem::exists(root.path() +
                                        "/mnt/appdata/WorkSuitData/database/WorkSuitCompData.db"));
    // Import tokens start at 1 in a fresh process and count on from there.
    for (uint32_t expected : {1u, 2u}) {
        const Json::Value token = client.callService("WorkSuitCompareServer", "getAppendToken",
                                                     Json::Value(Json::objectValue));
        EXPECT_EQ(expected, token["reply"]["Token"].asUInt()) << compact(token);
    }
}

}  // namespace
}  // namespace facelib_test
