// Stand-in services beside the platform components of StandInPlatform.cpp: the record service
// ("IIntelliRecordSvr"), the answers of the snapshot and record services as the scenario's
// "snapAnswers" sets them, the application adapter and the function service, and the pictures of
// the snapshot service (README.md).
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/components/PlatformInterfaces.h"

namespace kv {
namespace platform {

// Registers the record service unless the scenario lists it as missing.
void registerStandInRecordSvr(const Json::Value& scenario);

// Answers one snapshot document to the attached result procedures: at once, after "delayMs",
// first marked "SplitRecord" and then finally, or not at all ("mode": "none"). A group whose
// answers are split also gets a record-service result between the two (marked "SplitRecord" as
// well). Every answer is recorded in "platform.jsonl". A document whose event has "PassbyInfos"
// also has its cut-outs (the pictures the platform encoded, in "SnapEncodeInfo" order) copied
// into the passer-by group's picture folder, and its answers list them in "SnapPicInfoPaasby".
struct HeldPicture;
void answerSnapshot(const Json::Value& doc,
                    const std::vector<Zorvan::AppIntelli::ISnapService::ResultProc>& procs,
                    const std::vector<HeldPicture>* pictures = nullptr);

// Stops and drops the delayed answers still waiting (shutdown and tests).
void stopSnapshotAnswers();

// One picture of a snapshot document's "SnapEncodeInfo" element: its JPEG file, or the reason
// there is none (the frame is no longer held, a "Rect" that is not a box on the 0..8191 grid).
struct HeldPicture {
    int channel = -1;
    uint32_t sequence = 0;
    std::vector<uint8_t> jpeg;
    std::string reason;
    std::vector<uint8_t> clean;  // the whole picture without its overlay, when asked for
    int overlayItems = 0;        // overlay texts, boxes and rule shapes drawn into jpeg
};
// The scenario's "snapOverlay": whether whole pictures get their overlay ("draw", default true)
// and a copy without it ("clean", default false).
struct SnapOverlayOptions {
    bool draw = true;
    bool clean = false;
};
SnapOverlayOptions snapOverlayOptions(const Json::Value& scenario);
// The pictures of every "SnapEncodeInfo" element of the document (element 0 of an array).
std::vector<HeldPicture> encodeHeldPictures(
    const Json::Value& doc, const SnapOverlayOptions& options = SnapOverlayOptions());

// Registers the application adapter and the function service unless the scenario lists them as
// missing (once per process: the components then live as long as it).
void registerStandInAppServices(const Json::Value& scenario);
// Calls a function registered with the function service, as the platform does (source names the
// caller in "platform.jsonl": "scenario", "socket", a test's own); false when none is registered.
bool callStandInFunction(const std::string& name, const Json::Value& request, const char* source);

}  // namespace platform
}  // namespace kv
