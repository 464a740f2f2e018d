// The stand-in platform's own controls, for the scenario runner and tests. The program never
// calls these.
#pragma once

#include <json/json.h>

#include <chrono>
#include <string>

namespace kv {
namespace platform {

// The scenario folder: $KESTRAVO_SCENARIO, else "$KESTRAVO_ROOT/scenario" ("" without both).
std::string scenarioDir();
// Where what leaves the camera lands: "<scenario>/out" (made on first use).
std::string outputDir();
// Appends one compact JSON line to "<out>/<file>".
void appendOutputLine(const std::string& file, const Json::Value& line);

// The scenario's "platform.json" (a null value when absent or invalid).
const Json::Value& platformScenario();

// Stops the businesses that startIntelliAppSdk created (stop, then onBusinessDestory), the
// configuration pushes and the request relay's socket. Runs at exit as well; safe to repeat.
// Requests in progress over the relay (a configuration change) are waited for (two minutes here,
// less at the stop of a run): while one has not returned, the businesses and the relay are left
// to a later call, and the run's exit report says the application did not stop in order. With a
// longest wait, what is in progress is waited for callWait after the application last took or
// gave back a frame or a block, up to the longest wait.
void shutdownStandInPlatform();
void shutdownStandInPlatform(std::chrono::milliseconds callWait);
void shutdownStandInPlatform(std::chrono::milliseconds callWait,
                             std::chrono::milliseconds longestWait);

// Pushes a configuration as the platform does: the configuration component keeps it and calls
// every procedure attached to the name.
void pushConfig(const std::string& name, const Json::Value& value);
// How many procedures are attached to the named configuration.
size_t configObservers(const std::string& name);

// Forgets the loaded scenario and every component (tests).
void resetStandInPlatform();

}  // namespace platform
}  // namespace kv
