// Stand-in services beside the platform components of StandInPlatform.cpp: the record service
// ("IIntelliRecordSvr") and the answers of the snapshot and record services, as the scenario's
// "snapAnswers" sets them (README.md).
#pragma once

#include <json/json.h>

#include <vector>

#include "platform/components/PlatformInterfaces.h"

namespace kv {
namespace platform {

// Registers the record service unless the scenario lists it as missing.
void registerStandInRecordSvr(const Json::Value& scenario);

// Answers one snapshot document to the attached result procedures: at once, after "delayMs",
// first marked "SplitRecord" and then finally, or not at all ("mode": "none"). A group whose
// answers are split also gets a record-service result between the two (marked "SplitRecord" as
// well). Every answer is recorded in "platform.jsonl".
void answerSnapshot(const Json::Value& doc,
                    const std::vector<Zorvan::AppIntelli::ISnapService::ResultProc>& procs);

// Stops and drops the delayed answers still waiting (shutdown and tests).
void stopSnapshotAnswers();

}  // namespace platform
}  // namespace kv
