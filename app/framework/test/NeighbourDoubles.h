// Test doubles of the subsystems the framework core calls but that are built elsewhere (the
// analyser framework, the record services, the camera linkage): they record what they were asked
// and answer what a test sets.
#pragma once

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/analyser/Analyser.h"
#include "app/analyser/IntelliSnap.h"
#include "app/framework/AnalyserAdapter.h"

namespace Zorvan {
namespace Intelli {
class CZvopLinkageMgr;
}
}  // namespace Zorvan

namespace fwtest {

struct FakeAnalyser {
    std::string sceneType;
    int sceneCode = 0;
    unsigned channel = 0;
    bool lockAccepted = true;
    std::vector<uint8_t> lockRecords;  // byte 0 of every PTZ-lock record received
    bool calibrateOk = true;
    float calibrateLength = 12.5f;
    int lastDirection = -1;
    int32_t lastStart[2] = {0, 0};
    int32_t lastEnd[2] = {0, 0};
    Zorvan::Intelli::CAnalyser* handle = nullptr;
};

struct AdapterRecord {
    int channel = 0;
    int starts = 0;
    int stops = 0;
    std::vector<Zorvan::Intelli::CBusinessConfig> configs;
    std::vector<bool> roadLine;  // notifyVideoAnalyseModule
    bool started = false;
    bool hasBroker = false;
    bool hasCallBack = false;
};

struct Neighbours {
    std::mutex mutex;
    std::vector<std::unique_ptr<FakeAnalyser>> analysers;
    std::vector<uint32_t> releaseModes;
    int resourceDestroyed = 0;
    bool adapterStartResult = true;
    std::vector<std::shared_ptr<AdapterRecord>> adapters;
    int droppedServiceTasks = 0;
    std::vector<Zorvan::Intelli::SnapContext> cleanedRecordContexts;
    std::vector<bool> cleanedRecordFlags;
    std::vector<std::string> recordCalls;  // "stop|remove|erase <group> on <channel>"
    std::vector<uint32_t> releasedGroups;
    std::vector<std::pair<std::string, Json::Value>> insertedRecords;
    std::vector<std::string>
        languageFields;  // fields of each translateTexts (NeighbourDoubles.cpp)
    // Answers whether a rule type's events are timely snapshots; none: never.
    std::function<bool(int channel, const std::string& ruleType)> timelySnapRule;
    // The camera linkage the business lines find; none: a product without it.
    Zorvan::Intelli::CZvopLinkageMgr* linkageManager = nullptr;

    // Makes an analyser that the resource manager reports as running.
    FakeAnalyser& addAnalyser(unsigned channel, const std::string& sceneType, int sceneCode);
    FakeAnalyser* find(Zorvan::Intelli::CAnalyser* handle);
    // Back to the state of a fresh process, for a case that must not see another's analysers
    // and records. Analyser handles handed out stay valid.
    void reset();

private:
    std::vector<std::unique_ptr<FakeAnalyser>> m_retired;
};

Neighbours& neighbours();

}  // namespace fwtest
