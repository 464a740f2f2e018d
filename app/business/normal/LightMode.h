// The AI light-mode decision of the perimeter line: from the track data of every real-time
// result, light on (1) while the frame holds an alarmed object and a moving object, off (0)
// otherwise. The scene queues the requests; its light-mode thread sends a mode to the platform
// only when it differs from the last one the platform took.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Zorvan {
namespace Intelli {

enum : uint32_t {
    lightModeOff = 0,
    lightModeOn = 1,
    lightModeNone = 0xFFFFFFFFu,  // no mode accepted yet
    lightParamType = 2,           // the light parameter record's type of the AI light mode
};

// What a real-time result asks for: lightModeOn or lightModeOff, or -1 for nothing (a short
// frame, or a frame without groups and without an alarmed object). A result without track data
// asks for off.
int lightModeRequest(const uint8_t* track, uint32_t bytes);

// The requests between the packet thread and the light-mode thread: a ring of 256 modes, oldest
// first. The caller holds the scene's light-mode mutex.
class CLightModeQueue {
public:
    enum { capacity = 256 };

    // True when the queue was full and its oldest mode was dropped to make room.
    bool push(uint32_t mode);
    bool pop(uint32_t& mode);
    // Drops the oldest mode; false when empty.
    bool dropOldest();
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

private:
    uint32_t m_modes[capacity] = {};
    size_t m_head = 0;
    size_t m_count = 0;
};

}  // namespace Intelli
}  // namespace Zorvan
