// The overlay description ("Osd" with "Blank") and the coordinate mapping ("CoorModifyInEvent")
// of a road-damage picture request. Event coordinates are on the 0-8192 grid; picture
// coordinates are pixels of the channel's snapshot size.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace Zorvan {
namespace Intelli {

struct RoadDamageOsdInput {
    int channel = 0;
    const Json::Value* osdCfg = nullptr;        // the task's "OSDCfg"
    const Json::Value* event = nullptr;         // the event document (its "Data"."UTC")
    const Json::Value* videoWidget = nullptr;   // the "VideoWidget" array
    const Json::Value* channelTitle = nullptr;  // the "ChannelTitle" array
    std::vector<std::string> lines;             // the overlay lines of the event
    int width = 0;                              // snapshot size
    int height = 0;
};

// Fills pic["Blank"] and pic["Osd"] (block 0 event lines, 1 time title, 2 channel title).
void fillRoadDamageOsd(const RoadDamageOsdInput& in, Json::Value& pic);

// Block 0's place from "OSDWholeAttr"."Position" and the blank region's height.
void placeEventBlock(const Json::Value& position, int blankHeight, Json::Value& block);

// Appends pic["CoorModifyInEvent"] entries for the event data's boxes and centres on a
// width x height snapshot; absent when the data has none. Always true.
bool fillCoorModifyInEvent(const Json::Value& data, int width, int height, Json::Value& pic);

}  // namespace Intelli
}  // namespace Zorvan
