// Parts of a road-damage picture request that follow from the configuration and the event alone:
// picture quality and storage marks, the SD-card path of the picture, and the event part with
// its lane description.
#pragma once

#include <json/value.h>

#include <string>

namespace Zorvan {
namespace Intelli {

// 60 - (100 - "PicCompressRate") / 2 within 20-60; 60 when the setting is absent.
int roadDamagePicCompressRate(const Json::Value& normalSnap);
// 6 | "SaveSnap" when "UploadSnap" is true, else "SaveSnap".
int roadDamagePositionMark(const Json::Value& normalSnap);
// Appends "<Class>/<Code>/<yyyymmdd>/<hhmmssmmm>_<Object.Text>" of the event to folder; each text
// becomes one path component. False (folder untouched) when one of them cannot be one.
bool roadDamageEventFolder(const Json::Value& event, std::string& folder);
// "<card without /mnt/sd/><Class>/<Code>/<yyyymmdd>/<hhmmssmmm>_<Object.Text>/<IndexInGroup>.jpg";
// the event's texts become single path components. False (path empty) when one of them cannot
// be one or the path is too long.
bool roadDamageSDPath(const std::string& cardMount, const Json::Value& event, std::string& path);
// The event part: "Events"[0] with "TrafficCar", the lane's number and directions, the device
// names of "General", and the members pictures do not carry removed.
void fillRoadDamageEventPart(const Json::Value& event, int channel, unsigned groupId,
                             const Json::Value& general, Json::Value& eventPart);

}  // namespace Intelli
}  // namespace Zorvan
