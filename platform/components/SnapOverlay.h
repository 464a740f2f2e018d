// The overlay that the camera's encoder draws into a scene snapshot: the overlay texts the program
// hands over ("Osd" items of a "NormalInfo" element, in the letters of the JPEG text bands), the
// boxes of the event objects with their type and id, and the rule's line or region. Positions are
// on the 0..8191 grid of the picture.
#pragma once

#include <json/json.h>

#include <cstdint>

namespace kv {
namespace platform {

// A YUV 4:2:0 picture in place: luma rows of `stride` bytes, then the chroma of `format`
// (ZVOP_YUV_FMT_I420, _NV12 or _NV21).
struct YuvPicture {
    uint8_t* data;
    int width;
    int height;
    int stride;
    int format;
};

// Draws the element's overlay into the picture; the number of items drawn (texts, boxes, rule
// shapes). Items that are not well formed are skipped.
int drawSnapOverlay(const Json::Value& normalInfo, const YuvPicture& picture);

// The "NormalInfo" element of a snapshot document (element 0 of an array) that describes the
// scene picture of (channel, sequence), or null.
const Json::Value* normalInfoOf(const Json::Value& doc, int channel, uint32_t sequence);

}  // namespace platform
}  // namespace kv
