// The track-frame marker of a perimeter channel that supports hidden trace frames: before a
// real-time result goes to the platform, objects that no rule has alarmed get operation type 4
// in the result's track data, and objects last named only by smart-motion detection that stand
// still get 3, so the frame renderer hides their traces. It learns the alarmed objects from the
// events of the same and of earlier results.
//
// Used from the scene's packet thread only. The table of learned objects is a fixed array kept
// in id order: it is emptied, not pruned, once it passes 256 entries, and nothing is allocated
// per result.
#pragma once

#include <cstddef>
#include <cstdint>

struct VideoAnalysePacket;

namespace Zorvan {
namespace Intelli {

enum {
    smartMotionRuleType = 186,
    trackOpUnalarmed = 4,  // no rule has alarmed the object
    trackOpStill = 3,      // a smart-motion object that stopped moving
};

class CTrackFrameMarker {
public:
    explicit CTrackFrameMarker(int channel);
    ~CTrackFrameMarker();
    CTrackFrameMarker(const CTrackFrameMarker&) = delete;
    CTrackFrameMarker& operator=(const CTrackFrameMarker&) = delete;

    // Learns from the result's events, then rewrites the operation types of its track data.
    void process(const VideoAnalysePacket* result);
    // The same on raw parts (benchmarks and tests): the track data is rewritten in place.
    void rewrite(uint8_t* track, uint32_t bytes);

    int getChannel() const { return m_channel; }
    size_t size() const { return m_count; }
    // The rule type that last named the object.
    bool lookup(uint32_t id, uint32_t& ruleType) const;
    void clear() { m_count = 0; }

private:
    // False when the events cannot be read and the track data is to be left alone.
    bool learn(const VideoAnalysePacket& result);
    void note(uint32_t id, uint32_t ruleType, size_t clearAbove);
    size_t position(uint32_t id) const;
    void erase(uint32_t id);

    struct Entry {
        uint32_t id;
        uint32_t ruleType;
    };
    enum { capacity = 258 };
    int m_channel;
    size_t m_count;
    Entry m_entries[capacity];
};

}  // namespace Intelli
}  // namespace Zorvan
