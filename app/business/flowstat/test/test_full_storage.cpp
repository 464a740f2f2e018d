// A camera whose flash is full when its flow statistics open their databases, and has room
// again later: the object, road and face flow stores open their databases once, at their start,
// and one that could not be opened stays closed for the life of the store, also after space has
// come back (no period opens it again). Each case runs in a process of its own, with a small
// full file system as the camera root's database folder.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/business/crowddistrimap/test/StatTestEnv.h"
#include "app/business/flowstat/FaceFlowStat.h"
#include "app/business/flowstat/ObjectFlowStat.h"
#include "app/business/flowstat/RoadFlowStat.h"
#include "platform/path/CameraPath.h"
#include "platform/path/TestProcess.h"

using namespace Zorvan::Intelli;
using stattest::parse;
using stattest::scalar;
using stattest::seconds;

namespace {

class FlowFullStorage : public stattest::StatTest {
protected:
    // The full flash, then the platform; false (the case skipped) where the machine allows no
    // small file system of the process's own.
    bool fullFlashThenPlatform(const Json::Value& pd, const Json::Value& configs) {
        m_flash.reset(new stattest::FullFlash(root()));
        if (!m_flash->unavailable().empty()) return false;
        platform(pd, configs, 1);
        return true;
    }
    FlowStatOptions options() {
        FlowStatOptions o;
        o.clock = [this] { return static_cast<std::time_t>(m_now.load()); };
        o.runThreads = false;
        o.directory = kDir;
        return o;
    }
    std::string db(const char* name) const { return kv::cameraPath(kDir) + "/" + name; }

    static constexpr const char* kDir = "/mnt/appdata/Database";
    std::atomic<long long> m_now{seconds("2026-05-22 12:01:00")};
    std::unique_ptr<stattest::FullFlash> m_flash;
};

}  // namespace

TEST_F(FlowFullStorage, objectFlowTablesStayClosedAfterSpaceReturns) {
    if (!kv::test::inOwnProcess()) return;  // its mounts are the process's
    Json::Value configs(Json::objectValue);
    configs["TrafficFlowStat"] = parse(R"([{"StatWithoutLane": true, "Config": [
        {"StatType": "Vehicle", "Enable": true, "PresetID": 0}]}])");
    if (!fullFlashThenPlatform(parse(R"({"FlowStat": [{"Vehicle": {"Support": true}}]})"), configs))
        GTEST_SKIP() << m_flash->unavailable();
    CObjectFlowStat flow(options());
    ASSERT_TRUE(flow.appendFlowStat(2, 2, 0, "ObjectDetect", 0, 0));
    m_now = seconds("2026-05-22 12:06:00");  // the first period ends on a full flash
    flow.updatePass();
    m_flash->makeRoom();
    ASSERT_TRUE(flow.appendFlowStat(3, 2, 0, "ObjectDetect", 0, 0));
    m_now = seconds("2026-05-22 12:11:00");
    flow.updatePass();
    const std::string five = db("TraficFlow5Minute_V2.db");
    EXPECT_LE(scalar(five, "SELECT count(*) FROM TraficFlow5MinutesTable"), 0)
        << "the five-minute table opened again after its start";
    EXPECT_LE(scalar(db("TraficFlowShow_V2.db"), "SELECT VehicleFlow FROM TraficFlowShowTable"), 0)
        << "the day-total table opened again after its start";
}

TEST_F(FlowFullStorage, roadFlowTablesStayClosedAfterSpaceReturns) {
    if (!kv::test::inOwnProcess()) return;
    Json::Value configs(Json::objectValue);
    configs["RoadFlowStat"] = parse(R"([{"StatWithoutLane": true, "Config": [
        {"StatType": "Vehicle", "Enable": true, "PresetID": 1}]}])");
    configs["VideoAnalyseGlobal"] = parse(R"([{"Scene": {"Type": "Traffic", "PtzPresetId": 1,
        "Detail": {"Lanes": [{"Number": 0}]}}}])");
    if (!fullFlashThenPlatform(Json::Value(Json::objectValue), configs))
        GTEST_SKIP() << m_flash->unavailable();
    CRoadFlowStatImpl road(options());
    ASSERT_TRUE(
        road.start(0, 1, "Traffic", parse(R"([{"Class": "Traffic", "Type": "TrafficTollGate"}])")));
    Json::Value lane(Json::objectValue);
    lane["Data"]["Lane"] = 0;
    ASSERT_TRUE(road.appendFlowStat(lane, 2, 2, 0, "Traffic", 1, 0));
    m_flash->makeRoom();
    m_now = seconds("2026-05-22 12:07:10");
    road.updatePass();
    EXPECT_LE(scalar(db("TraficFlow5Minute_V2.db"),
                     "SELECT VehicleFlow FROM TraficFlow5MinutesTable WHERE Lane=1"),
              0)
        << "the five-minute table opened again after its start";
    EXPECT_LE(scalar(db("TraficFlowShow_V2.db"),
                     "SELECT VehicleFlow FROM TraficFlowShowTable WHERE Lane=1"),
              0)
        << "the day-total table opened again after its start";
}

TEST_F(FlowFullStorage, faceFlowTablesStayClosedAfterSpaceReturns) {
    if (!kv::test::inOwnProcess()) return;
    Json::Value pd =
        parse(R"({"VideoAnalyse": {"Support": true, "SupportedScene": ["FaceAnalysis"]},
        "SupportPasserBy": [{"Support": true}]})");
    pd["IPCFaceFlowStat"] = parse(R"({"SupportDetection": true, "SupportRecognition": true})");
    Json::Value configs(Json::objectValue);
    configs["FaceFlowStat"] = parse(R"([{"EncodeBlend": true, "ShowFaceDetection": true}])");
    configs["VideoAnalyseGlobal"] = parse(R"([{"Scene": {"Type": "FaceAnalysis"}}])");
    if (!fullFlashThenPlatform(pd, configs)) GTEST_SKIP() << m_flash->unavailable();
    CFaceFlowStat::Options o;
    o.clock = [this] { return static_cast<std::time_t>(m_now.load()); };
    o.runThreads = false;
    o.directory = kDir;
    CFaceFlowStat face(o);
    ASSERT_TRUE(face.passerBy());
    ASSERT_TRUE(face.process(0, 0, "FaceAnalysis"));
    FaceFlowInfo info{0, 4, 0, 0};
    ASSERT_TRUE(face.addFaceFlowInfo(info));
    Json::Value report = parse(R"({"Channel": 0, "PresetID": 0,
        "FaceDetectTimes": {"Age": {"Young": {"Male": 2}}}})");
    report["StartTime"] = static_cast<Json::Int64>(seconds("2026-05-22 12:01:00"));
    ASSERT_TRUE(face.addStatementsInfo(report));
    m_flash->makeRoom();
    face.updatePass();
    EXPECT_LE(scalar(db("FaceFlowShow_V1.db"),
                     "SELECT FaceDetectionFlow FROM FaceFlowShowTable WHERE Channel=0"),
              0)
        << "the day-count table opened again after its start";
    EXPECT_LE(scalar(db("FaceStatements.db"),
                     "SELECT StatementsFDNum FROM FaceStatementsTable WHERE StatementsSex=2"),
              0)
        << "the statements table opened again after its start";
}
