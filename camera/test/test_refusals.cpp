// Broken inputs the real program must refuse, end to end on the simulated camera with the IVS
// plug-in: the e2e scenario (scenarios/e2e) with one thing broken at a time. What cannot be
// analysed is named in the log, the platform sees the business fail, and the run ends with
// status 1 (as the platform reports a failed business) instead of a clean run that analysed
// nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "camera/test/CameraRun.h"

namespace {

using kv::e2e::CameraRun;
using kv::e2e::Plugin;

const std::string kScenario = std::string(KV_SOURCE_DIR) + "/scenarios/e2e";

class Refusals : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_run.layOut(kScenario, Plugin::Ivs)) << m_run.error(); }
    // Starts the run, waits for the platform to record the failed business (or the program to
    // end), then SIGTERM: the run ends with status 1 and the platform's record says why.
    void expectFailedBusiness() {
        ASSERT_TRUE(m_run.start()) << m_run.error();
        EXPECT_FALSE(m_run.waitForFrames(300, 75));
        EXPECT_TRUE(m_run.businessFailed()) << "the business counts as started\n" << tail();
        EXPECT_TRUE(m_run.stop(10)) << "still running 10 s after SIGTERM";
        EXPECT_EQ(m_run.termSignal(), 0) << tail();
        EXPECT_EQ(m_run.exitStatus(), 1) << tail();
        Json::Value report = m_run.document("exit.json");
        EXPECT_EQ(report["failedBusinesses"].asUInt(), 1u) << tail();
        EXPECT_EQ(report["liveMemBlocks"].asUInt(), 0u);
        EXPECT_EQ(report["socLiveBlocks"].asUInt(), 0u);
    }
    std::string tail() const {
        std::string log = m_run.log();
        return log.size() > 4000 ? log.substr(log.size() - 4000) : log;
    }

    CameraRun m_run;
};

// The intrusion rule's "DetectRegion" with 10000 points: more than a rule's point list holds.
TEST_F(Refusals, aRuleWithTenThousandPointsFailsTheBusinessAndIsNamed) {
    Json::Value platform = kv::e2e::readJsonFile(kScenario + "/platform.json");
    Json::Value& rule = platform["businesses"][0]["config"]["Rule"][1];
    ASSERT_EQ(rule["Name"].asString(), "intrusion");
    Json::Value region(Json::arrayValue);
    for (int i = 0; i < 10000; ++i) {
        Json::Value p(Json::arrayValue);
        p.append(5120 + (i % 3000));
        p.append(i < 5000 ? 1365 : 7281);
        region.append(p);
    }
    rule["Config"]["DetectRegion"] = region;
    ASSERT_TRUE(m_run.writeScenarioFile("platform.json", platform));
    ASSERT_NO_FATAL_FAILURE(expectFailedBusiness());
    EXPECT_NE(m_run.log().find("rule \"intrusion\" (CrossRegionDetection): DetectRegion has 10000 points, "
                               "more than 1024: the configuration is refused"),
              std::string::npos)
        << tail();
}

// One byte flipped in the middle of the detector package the plug-in loads.
TEST_F(Refusals, aDamagedDetectorPackageFailsTheBusinessAndIsNamed) {
    const std::string package = "od_ivs_cnn.model/od-visible-universal_3516dv500_npu.nnx";
    const std::string path = m_run.root() + "/app/" + package;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 1000u) << path;
    bytes[bytes.size() / 2] ^= 0x10;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(static_cast<bool>(out));
    }
    ASSERT_NO_FATAL_FAILURE(expectFailedBusiness());
    EXPECT_NE(m_run.log().find("model package " + package + " is damaged: "), std::string::npos) << tail();
}

}  // namespace
