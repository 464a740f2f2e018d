// The flat copy of a packet for the not-real-time path: the packet and everything it points to,
// written behind a head into one preallocated buffer, every followed pointer rewritten to its
// copy. Pointers that are not followed are cleared, so nothing in the copy leads back into the
// service's storage, which the next result overwrites.
#pragma once

#include <cstdint>

#include "app/anls/VideoAnalysePacket.h"

namespace anls {

class CPacketCopier {
public:
    // buf: the whole buffer; start: where the copies begin (after the head); the packet copy
    // itself lives at dst, inside the head.
    CPacketCopier(uint8_t* buf, uint32_t size, uint32_t start)
        : m_buf(buf), m_size(size), m_used(start) {}

    // Copies what src points to and fills dst; false when the buffer is too small (logged;
    // nothing is written past the buffer and dst must not be handed out).
    bool copy(const VideoAnalysePacket& src, VideoAnalysePacket& dst, uint32_t algType);
    uint32_t used() const { return m_used; }

private:
    // Room for len bytes on an 8-byte boundary, or null when the buffer is full.
    uint8_t* take(uint64_t len);
    // Copies len bytes from src and returns the copy; null for a null source or a full buffer
    // (m_full tells which).
    void* dup(const void* src, uint64_t len);
    void copyObject(VideoAnalyseObject& o, uint32_t algType);
    void copyAttr(VideoAnalyseObject& o);
    void copyImage(VideoAnalyseImage*& img);
    void copyCrowdDetails(VideoAnalyseEvent* events, uint32_t count);

    uint8_t* m_buf;
    uint32_t m_size;
    uint32_t m_used;
    bool m_full = false;
};

}  // namespace anls
