// Blob cells travel in the foundation's reference-counted packets; assignment shares the buffer.
#pragma once

#include <cstdint>

#include "shared/base/Packet.h"

namespace Zorvan::Database {

using CPacket = Memory::CPacket;

// A packet holding a copy of n bytes (a new packet's length is its size, so it is emptied first).
inline CPacket makePacket(const void* data, uint32_t n) {
    CPacket packet(n);
    packet.setLength(0);
    if (data != nullptr && n > 0) packet.putBuffer(data, n);
    return packet;
}

}  // namespace Zorvan::Database
