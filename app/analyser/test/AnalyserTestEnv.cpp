#include "app/analyser/test/AnalyserTestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/analyser/AIPreEventManager.h"
#include "app/analyser/TaskMgr.h"
#include "app/config/AppDefinition.h"
#include "app/framework/AppIntelliMgr.h"
#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"

namespace antest {

namespace {

// The linkage array has three entries against two video channels: index 0 is filled, index 1 is
// empty and index 2 lies beyond the channel count.
const char* const kPlatform = R"({
  "appName": "Kestravo",
  "videoChannels": 2,
  "configs": {
    "Encode": [{}, {}],
    "SnapOSD": [[{"OSDWithClass": [
        {"Class": "Normal", "RuleType": "CrossLineDetection",
         "OSD": {"OSDCustomizeSort": [1]}, "MergeOSD": {"OSDCustomizeSort": [2]}},
        {"Class": "Normal", "RuleType": "Unknown", "OSD": {"OSDCustomizeSort": [3]}},
        {"RuleType": "NoClass"}]}]]
  },
  "productDefinition": {
    "Private.AIPreEventLinkageControl": [
      {"Normal": {"CrossLineDetection": {"AlarmEn": true, "SnapshotEn": false, "EmailEn": true},
                  "WanderDetection": {"LogEn": true}},
       "": {"LeftDetection": {"RecordEn": true}}},
      {},
      {"Normal": {"CrossLineDetection": {"AlarmEn": true}}}]
  }
})";

// Uses the same class and rule as the platform's SnapOSD entry but other sort values, 9 and 8
// against 1 and 2, so a result shows which source it came from.
const char* const kCustomTemplate = R"({
  "CustomTemplateSnapOSD": {"Normal": {"OSDWithClass": [
      {"RuleType": "CrossLineDetection", "OSD": {"OSDCustomizeSort": [9]},
       "MergeOSD": {"OSDCustomizeSort": [8]}}]}},
  "CustomTemplateViolationCode": {"Codes": [{"Desc": "&Red", "ShowName": "&Red"}]}
})";

struct ProcessCamera {
    kv::test::ScopedCameraRoot root;
    ProcessCamera() {
        // Registered first, so that it runs after the singletons made from here on are gone.
        kv::test::removeAtExit(root.path());
        // The files are written before the initialisers and singletons below, so whatever those
        // read while being created is already in place.
        writeUnder(root.path(), "scenario/platform.json", kPlatform);
        writeUnder(root.path(), "app/pd/CustomTemplate", kCustomTemplate);
        writeUnder(root.path(), "app/pd/ProductDefinition", "{}");
        initBCPClientComponentLibrary();
        initIntelliAppAdapterFactory();
        initIntelliAppDevInfo("Kestravo");
        initAIPreEventManagerComponentLibrary();
        Zorvan::Intelli::CAppIntelliMgr::instance();
        Zorvan::Intelli::CAIPreEventManager::instance();
    }
};

ProcessCamera& processCamera() {
    static ProcessCamera* camera = new ProcessCamera;  // never destroyed: its root goes at exit
    return *camera;
}

}  // namespace

const std::string& processRoot() {
    return processCamera().root.path();
}

void writeUnder(const std::string& root, const std::string& relative, const std::string& text) {
    std::filesystem::path path = root + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is flushed before the
    // caller goes on, for instance to a platform reset.
    std::ofstream(path) << text;
}

Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::Reader().parse(text, v);
    return v;
}

void AnalyserTest::SetUp() {
    std::string own = m_root.path();
    // Called for its side effect: the first case creates the singletons here, before the
    // environment is switched to the case's own root.
    processRoot();
    // The case's own root receives what the stand-in platform writes.
    std::filesystem::create_directories(own + "/scenario");
    ::setenv("KESTRAVO_ROOT", own.c_str(), 1);
    kv::platform::resetStandInPlatform();
}

void AnalyserTest::TearDown() {
    // The task manager outlives the case, so tasks left in it would still be there for the next
    // one.
    Zorvan::Intelli::CTaskMgr::instance()->eraseTasks();
    kv::platform::resetStandInPlatform();
}

void AnalyserTest::writeScenario(const std::string& platformJson) {
    writeUnder(m_root.path(), "scenario/platform.json", platformJson);
    kv::platform::resetStandInPlatform();
}

// A file that does not exist yet gives an empty list, so a test may poll this before anything has
// been written.
std::vector<Json::Value> AnalyserTest::outputLines(const std::string& file) {
    std::vector<Json::Value> lines;
    std::ifstream in(m_root.path() + "/scenario/out/" + file);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(parse(line));
    return lines;
}

// Only the sleeps are counted, not the time spent in done(). With a timeout of 25 it checks after
// 0, 10 and 20 ms, sleeps once more and checks a last time; a timeout of 0 still checks once.
bool eventually(const std::function<bool()>& done, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

int Recorder::send(unsigned channel, const Json::Value& doc) {
    std::lock_guard<std::mutex> lock(mutex);
    messages.emplace_back(channel, doc);
    return 0;
}

size_t Recorder::size() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
}

// Returns a snapshot, so the test can walk it without the lock while other threads keep sending.
std::vector<std::pair<unsigned, Json::Value>> Recorder::copy() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
}

}  // namespace antest
