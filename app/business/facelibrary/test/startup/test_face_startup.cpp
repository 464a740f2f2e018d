// The start-up's step for the face library: on a product that offers face analysis the
// component registry makes the server, init is called, and "faceRecognitionServer" answers
// over the relay. A binary of its own: the program's server is process-wide.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/business/face/FaceRecognitionServerRtt.h"
#include "app/business/facelibrary/ObjectCompareServerJson.h"
#include "app/business/facelibrary/test/FaceLibraryTestEnv.h"
#include "app/database/CompatDataBase.h"
#include "app/main/BusinessLoading.h"
#include "platform/components/StandInPlatform.h"
#include "platform/path/TestProcess.h"

namespace facelib_test {
namespace {

using namespace Zorvan::Intelli;

TEST(FaceLibraryStartUp, productWithFaceAnalysisMakesTheServerAndItAnswers) {
    if (!kv::test::inOwnProcess()) return;  // the server is made once in a process
    kv::test::ScopedCameraRoot root;
    Zorvan::Database::registerCompatDatabaseComponents();
    const Json::Value product =
        parse(R"({"FaceRecognitionDB": {"GroupNumber": 5, "StorageSpace": 64}})");
    Json::Value scenario;
    scenario["productDefinition"] = product;
    scenario["configs"] = Json::Value(Json::objectValue);
    std::filesystem::create_directories(root.path() + "/scenario");
    std::filesystem::create_directories(root.path() + "/app/pd");
    std::filesystem::create_directories(root.path() + "/mnt/appdata/database");
    std::ofstream(root.path() + "/scenario/platform.json") << compact(scenario);
    std::ofstream(root.path() + "/app/pd/ProductDefinition") << compact(product);
    initBCPClientComponentLibrary();

    // Without the factory the step finds nothing and makes nothing.
    createProductServices(product, true);
    initCObjectCompareServerJsonFactory();
    createProductServices(product, true);
    auto made = Zorvan::Component::getComponentInstance<IFaceRecognitionServerRtt>(
        Zorvan::Component::ClassID::local, Zorvan::Component::ServerInfo::none);
    ASSERT_TRUE(made);
    EXPECT_EQ(static_cast<IFaceRecognitionServerRtt*>(CObjectCompareServerJson::instance()),
              made.get());
    EXPECT_TRUE(CObjectCompareServerJson::instance()->ready());

    RelayClient client(root.path() + "/scenario/rpc.sock");
    Json::Value answer = client.call("listMethod", Json::Value(Json::objectValue));
    EXPECT_TRUE(answer["result"].asBool());
    EXPECT_EQ(40u, answer["reply"]["method"].size());
    // The stand-in analysis stack offers no feature services here: group work is refused.
    Json::Value params;
    params["group"]["GroupName"] = "staff";
    answer = client.call("createGroup", params);
    EXPECT_FALSE(answer["result"].asBool());
    EXPECT_EQ(0x11340014, answer["reply"]["AppExtraInfos"]["errorcode"].asInt());
    EXPECT_TRUE(std::filesystem::exists(root.path() + "/mnt/appdata/database/ObjCfData.db"));
}

}  // namespace
}  // namespace facelib_test
