// The track-data frame of a real-time result: the per-frame object records that the intrusion
// plug-in sends with every result and that the platform's frame renderer draws. The light-mode
// control reads it and the track-frame marker rewrites object operation codes in it.
//
// Layout (little-endian): a 32-byte frame header (16-bit frame length at 2, header included;
// 8-bit group count at 4), then the groups: an 8-byte group header (8-bit object count at 4) and
// its objects, each a 12-byte header (16-bit information length at 2, header included; 32-bit
// object id at 4; 8-bit operation type at 8) followed by its attributes (8-bit type, 8-bit
// length with the two head bytes, payload).
//
// The bytes come from the plug-in: the walk checks every header and attribute against the frame
// length and the byte count, counts in 32 bits, and ends on an object shorter than its header,
// an attribute of length 0 or one that passes its object. Nothing is allocated.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/analyser/FrameworkLog.h"

namespace Zorvan {
namespace Intelli {

enum {
    trackFrameHeaderSize = 32,
    trackGroupHeaderSize = 8,
    trackObjectHeaderSize = 12,
    trackObjectOpTypeOffset = 8,
    trackAttrPresence = 0x84,  // the object is marked in the frame
    trackAttrSpeed = 0x86,     // 16-bit speed at attribute offset 4
};

// How a walk ended.
enum class TrackWalkEnd {
    complete,      // every group the header counts, or the frame's end
    noData,        // no track data
    shortFrame,    // fewer bytes than the frame length, or a frame length below its header
    badHeader,     // a group or object header that passes the frame, an object shorter than 12
    badAttribute,  // an attribute of length 0 or one that passes its object or the frame
};

// One object of the frame, as its header reads before its attributes.
struct TrackObjectView {
    uint32_t offset;  // of the object's header from the frame's start
    uint32_t id;
    uint8_t opType;
    uint16_t infoLength;
};

inline uint16_t trackRead16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline uint32_t trackRead32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The speed of a 0x86 attribute; false when the attribute is too short to hold one.
inline bool trackAttrSpeedValue(const uint8_t* attr, uint32_t length, uint16_t& speed) {
    if (length < 6) return false;
    speed = trackRead16(attr + 4);
    return true;
}

// The frame length of the header and the group count; false (logged) without usable data.
inline TrackWalkEnd trackFrameHead(const uint8_t* data, uint32_t bytes, uint32_t& frameLen,
                                   uint32_t& groups) {
    frameLen = 0;
    groups = 0;
    if (data == nullptr || bytes == 0) return TrackWalkEnd::noData;
    if (bytes < trackFrameHeaderSize) {
        APP_DEBUG("data.trackBytes: %u, frameLen: %u.\n", bytes, 0u);
        return TrackWalkEnd::shortFrame;
    }
    frameLen = trackRead16(data + 2);
    groups = data[4];
    if (bytes < frameLen || frameLen < trackFrameHeaderSize) {
        APP_DEBUG("data.trackBytes: %u, frameLen: %u.\n", bytes, frameLen);
        return TrackWalkEnd::shortFrame;
    }
    return TrackWalkEnd::complete;
}

// Walks the objects of the frame. The visitor offers
//   void object(const TrackObjectView&);
//   void attribute(const TrackObjectView&, uint8_t type, const uint8_t* attr, uint32_t length);
//   void objectEnd(const TrackObjectView&);
// objectEnd also follows an object whose attributes ended the walk.
template <class Visitor>
TrackWalkEnd walkTrackFrame(const uint8_t* data, uint32_t bytes, Visitor& visitor) {
    uint32_t frameLen, groups;
    TrackWalkEnd head = trackFrameHead(data, bytes, frameLen, groups);
    if (head != TrackWalkEnd::complete) return head;
    uint32_t pos = trackFrameHeaderSize;
    for (uint32_t g = 0; g < groups && pos < frameLen; ++g) {
        if (frameLen - pos < trackGroupHeaderSize) {
            APP_WARN("appwarn track group header at %u passes the frame of %u bytes\n", pos,
                     frameLen);
            return TrackWalkEnd::badHeader;
        }
        uint32_t objects = data[pos + 4];
        pos += trackGroupHeaderSize;
        for (uint32_t o = 0; o < objects && pos < frameLen; ++o) {
            if (frameLen - pos < trackObjectHeaderSize) {
                APP_WARN("appwarn track object header at %u passes the frame of %u bytes\n", pos,
                         frameLen);
                return TrackWalkEnd::badHeader;
            }
            const uint8_t* header = data + pos;
            TrackObjectView view{pos, trackRead32(header + 4), header[trackObjectOpTypeOffset],
                                 trackRead16(header + 2)};
            if (view.infoLength < trackObjectHeaderSize) {
                APP_WARN("appwarn objInfoLen(%u) is invalid! objID: %u, opType: %u.\n",
                         static_cast<unsigned>(view.infoLength), view.id,
                         static_cast<unsigned>(view.opType));
                return TrackWalkEnd::badHeader;
            }
            visitor.object(view);
            // Attributes stay inside their object and inside the frame.
            uint32_t end = pos + view.infoLength;
            if (end > frameLen) end = frameLen;
            uint32_t a = pos + trackObjectHeaderSize;
            while (a < end) {
                uint32_t length = end - a >= 2 ? data[a + 1] : 0;
                if (length == 0) {
                    APP_ERROR("ERROR!!! attrLen(%u) is invalid! objID: %u, opType: %u.\n", 0u,
                              view.id, static_cast<unsigned>(view.opType));
                    visitor.objectEnd(view);
                    return TrackWalkEnd::badAttribute;
                }
                if (length > end - a) {
                    APP_WARN("appwarn attrLen(%u) passes its object! objID: %u, opType: %u.\n",
                             length, view.id, static_cast<unsigned>(view.opType));
                    visitor.objectEnd(view);
                    return TrackWalkEnd::badAttribute;
                }
                visitor.attribute(view, data[a], data + a, length);
                a += length;
            }
            visitor.objectEnd(view);
            pos = a;
        }
    }
    return TrackWalkEnd::complete;
}

}  // namespace Intelli
}  // namespace Zorvan
