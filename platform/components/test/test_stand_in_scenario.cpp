// The stand-in platform's scenario file read as outside input: documents past the reader's limits
// and channel counts no camera has are refused whole, with a line on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/components/StandInPlatform.h"
#include "platform/path/TestRoot.h"

TEST(Platform_Scenario, refusesDocumentsNoCameraHas) {
    struct Case {
        std::string text;
        bool kept;
    } cases[] = {
        {R"({"appName": "A", "videoChannels": 3})", true},
        {R"({"appName": "A"})", true},
        {R"({"appName": "A", "videoChannels": 64})", true},
        {R"({"appName": "A", "videoChannels": 65})", false},
        {R"({"appName": "A", "videoChannels": 0})", false},
        {R"({"appName": "A", "videoChannels": -1})", false},
        {R"({"appName": "A", "videoChannels": 2147483648})", false},
        {R"({"appName": "A", "videoChannels": 4294967296})", false},
        {R"({"appName": "A", "videoChannels": 1.5})", false},
        {R"({"appName": "A", "videoChannels": "2"})", false},
        {std::string(1001, '['), false},
        {R"({"appName": )", false},
    };
    for (const Case& c : cases) {
        kv::test::ScopedCameraRoot root;
        kv::platform::resetStandInPlatform();
        const std::string dir = root.path() + "/scenario";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/platform.json") << c.text;
        testing::internal::CaptureStderr();
        const Json::Value& scenario = kv::platform::platformScenario();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(scenario.isObject(), c.kept) << c.text.substr(0, 60);
        EXPECT_EQ(log.find("platform.json ignored") != std::string::npos, !c.kept) << c.text.substr(0, 60);
        kv::platform::resetStandInPlatform();
    }
}
