// The stand-in platform's scenario file read as outside input: a document that cannot be taken
// (it does not parse, is past the reader's limits, has an unknown key or a channel count no camera
// has) is refused whole with a line per problem, and the run fails at its start: the platform
// ends it at once, and its exit report says so with status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"
#include "platform/path/TestRoot.h"

extern "C" int kv_platform_runState(void);
extern "C" int kv_platform_exitReport(int applicationStatus, const char* sdkRefused);

namespace {

Json::Value readJson(const std::string& path) {
    std::ifstream in(path);
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    Json::parseFromStream(builder, in, &v, &errors);
    return v;
}

}  // namespace

TEST(Platform_Scenario, aFileThatCannotBeTakenIsRefusedWithItsLinesAndFailsTheRun) {
    struct Case {
        std::string text;
        const char* line;  // "" : the document is taken
    } cases[] = {
        {R"({"appName": "A", "videoChannels": 3})", ""},
        {R"({"appName": "A"})", ""},
        {R"({"appName": "A", "videoChannels": 64})", ""},
        {R"({"appName": "A", "videoChannels": 65})",
         "platform.json: videoChannels: 65 is outside 1..64"},
        {R"({"appName": "A", "videoChannels": 0})",
         "platform.json: videoChannels: 0 is outside 1..64"},
        {R"({"appName": "A", "videoChannels": -1})",
         "platform.json: videoChannels: -1 is outside 1..64"},
        {R"({"appName": "A", "videoChannels": 2147483648})",
         "platform.json: videoChannels: 2147483648 is outside"},
        {R"({"appName": "A", "videoChannels": 4294967296})",
         "platform.json: videoChannels: 4294967296 is outside"},
        {R"({"appName": "A", "videoChannels": 1.5})",
         "platform.json: videoChannels: 1.5 is not a whole number"},
        {R"({"appName": "A", "videoChannels": "2"})",
         "platform.json: videoChannels: \"2\" is not a whole number"},
        {R"({"appName": "A", "busineses": []})",
         "platform.json: unknown key \"busineses\" (the known key closest to it is "
         "\"businesses\")"},
        {std::string(1001, '['), "platform.json: does not parse: "},
        {R"({"appName": )", "platform.json: does not parse: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        kv::test::ScopedCameraRoot root;
        kv::platform::resetStandInPlatform();
        const std::string dir = root.path() + "/scenario";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/platform.json") << c.text;
        const bool kept = *c.line == '\0';
        testing::internal::CaptureStderr();
        const Json::Value& scenario = kv::platform::platformScenario();
        startIntelliAppSdk("");
        const int state = kv_platform_runState();
        testing::internal::CaptureStdout();
        const int status = kv_platform_exitReport(-1, "");
        testing::internal::GetCapturedStdout();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(scenario.isObject(), kept);
        EXPECT_EQ(
            log.find("stand-in platform: error: platform.json is refused") != std::string::npos,
            !kept)
            << log;
        if (!kept) {
            EXPECT_NE(log.find(std::string("stand-in platform: error: ") + c.line),
                      std::string::npos)
                << log;
        }
        // The platform ends a run that failed at its start at once (3), one that runs it lets go
        // on.
        EXPECT_EQ(state, kept ? 1 : 3);
        EXPECT_EQ(status, kept ? 0 : 1);
        const Json::Value report = readJson(dir + "/out/exit.json");
        EXPECT_EQ(report["status"].asInt(), kept ? 0 : 1);
        EXPECT_EQ(report["clean"].asBool(), kept);
        EXPECT_EQ(report["scenarioRefused"].asBool(), !kept);
        kv::platform::resetStandInPlatform();
    }
}

// A run that failed is never reported clean, and its report carries the status the process ends
// with: the platform SDK's own files refused (system.json, camera.json) fail the run as
// platform.json does, and an application that ended its process itself (its start failed) gives
// its own status. A clean end says status 0 and clean.
TEST(Platform_Scenario, aFailedRunsReportIsNeverCleanAndCarriesTheStatusTheProcessEndsWith) {
    struct Case {
        const char* sdkRefused;
        int applicationStatus;
        int status;
        const char* refusedFiles;  // "" : none
    } cases[] = {
        {"", -1, 0, ""},
        {"system.json", -1, 1, R"(["system.json"])"},
        {"system.json,camera.json", -1, 1, R"(["system.json","camera.json"])"},
        {"", 1, 1, ""},
        {"", 3, 3, ""},
        {"system.json", 3, 3, R"(["system.json"])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sdkRefused) + ", " + std::to_string(c.applicationStatus));
        kv::test::ScopedCameraRoot root;
        kv::platform::resetStandInPlatform();
        const std::string dir = root.path() + "/scenario";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/platform.json") << R"({"appName": "A"})";
        testing::internal::CaptureStdout();
        const int status = kv_platform_exitReport(c.applicationStatus, c.sdkRefused);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, c.status);
        const Json::Value report = readJson(dir + "/out/exit.json");
        EXPECT_EQ(report["status"].asInt(), c.status);
        EXPECT_EQ(report["clean"].asBool(), c.status == 0);
        EXPECT_EQ(report["applicationEnded"].asBool(), c.applicationStatus >= 0);
        EXPECT_EQ(report["scenarioRefused"].asBool(), *c.refusedFiles != '\0');
        Json::Value files;
        if (*c.refusedFiles != '\0') {
            Json::CharReaderBuilder builder;
            std::string errors;
            std::istringstream in(c.refusedFiles);
            ASSERT_TRUE(Json::parseFromStream(builder, in, &files, &errors));
        }
        EXPECT_EQ(report["refusedFiles"], files);
        kv::platform::resetStandInPlatform();
    }
}
