// One information line of the log per event that leaves the camera (a snapshot document's events
// and the event notifications), so that a person reading the log finds them among the rest:
//   event CrossLineDetection Start: rule "tripwire", object Human 2, frame 110, channel 0,
//   snap_1_0.jpg
#pragma once

#include <json/json.h>

#include <string>

namespace kv {
namespace platform {

// Logs each event of a snapshot document's "NormalInfo" elements; `pictures` names its files.
void logSnapshotEvents(const Json::Value& doc, const std::string& pictures);
// Logs each event of a notification ({"Event": [...]}) of the channel.
void logNotifiedEvents(unsigned channel, const Json::Value& doc);

}  // namespace platform
}  // namespace kv
