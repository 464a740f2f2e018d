// Serialises the count maps into the scene data packet. The block builders work in two passes: the
// first adds up the exact length, the second writes through a raw pointer without bounds checks,
// so a change to what is written needs the same change in the length sum. constructScenePacket
// calls them for the maps that have entries and joins the results behind a packet header. A
// caller's packet is assigned just on success.
#define KV_SOURCE_NAME "Src/business/numberStat/NumberStat"

#include "app/business/numberstat/NumberStatScenePacket.h"

#include <cstring>

#include "app/analyser/FrameworkLog.h"
#include "app/business/videostatserver/CVideoStatServer.h"

namespace Zorvan {
namespace Intelli {

namespace {

// Writes the low byte first by shifting, so the result does not depend on the machine's byte
// order. Bits above 16 are dropped. Type 291 (0x0123) becomes 23 01.
void put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* at, uint32_t v) {
    // put16 keeps the low half, so v needs no mask here.
    put16(at, v);
    put16(at + 2, v >> 16);
}

// Eight bytes: plan, 0, type (16 bits), 0 (16 bits), length (16 bits). The length includes this
// header, so a block with three 8-byte items says 32. Plan is cut to one byte, and a block has to
// stay below 65536 bytes for its length to fit.
void putBlockHeader(uint8_t* at, uint32_t plan, uint16_t blockType, uint32_t length) {
    at[0] = static_cast<uint8_t>(plan);
    at[1] = 0;
    put16(at + 2, blockType);
    put16(at + 4, 0);
    put16(at + 6, length);
}

// Eight bytes: area, type, two zero bytes, 32-bit value. Area 2, type 3, value 5 gives 02 03 00 00
// 05 00 00 00.
void putItem(uint8_t* at, uint32_t area, uint8_t type, uint32_t value) {
    at[0] = static_cast<uint8_t>(area);
    at[1] = type;
    put16(at + 2, 0);
    put32(at + 4, value);
}

// A zeroed packet of the given length with its used length set, or false (logged).
bool zeroedPacket(Memory::CPacket& packet, uint64_t length) {
    Memory::CPacket made(length, 0);
    if (made.getBuffer() == nullptr) {
        APP_ERROR("apperror constructSceneData packet failed!\n");
        return false;
    }
    std::memset(made.getBuffer(), 0, length);
    // constructScenePacket adds up and copies parts by their used length, so it must be set here
    // although the bytes are written later.
    made.setLength(length);
    packet = made;
    return true;
}

// entered and exited are the area's flags, deciding whether the duplicate items are written. The
// numbers themselves are in counts, in the server's order.
struct AreaCounters {
    bool entered = false;
    bool exited = false;
    uint32_t counts[8] = {};
};

}  // namespace

bool constructSceneOsdData(Memory::CPacket& packet, const AreaCountMap& map, uint16_t blockType) {
    uint64_t length = 0;
    // One header plus one item per area: plans with 3 and 1 areas need 32 + 16 = 48 bytes.
    for (const auto& plan : map) length += 8 * (plan.second.size() + 1);
    if (!zeroedPacket(packet, length)) return false;
    uint8_t* at = packet.getBuffer();
    for (const auto& plan : map) {
        const uint32_t blockLength = static_cast<uint32_t>(8 * (plan.second.size() + 1));
        putBlockHeader(at, plan.first, blockType, blockLength);
        at += 8;
        for (const auto& area : plan.second) {
            putItem(at, area.first, 3, area.second.count);
            at += 8;
        }
    }
    return true;
}

bool constructNumberStatOsd(Memory::CPacket& packet, const AreaCountMap& map, uint16_t blockType,
                            CVideoStatServer* server) {
    const bool passes = server != nullptr && server->isPassCounted();
    // The counters are read once, so that the items written are the ones the length was made for.
    std::map<uint32_t, std::map<uint32_t, AreaCounters>> counters;
    uint64_t length = 0;
    for (const auto& plan : map) {
        length += 8;
        for (const auto& area : plan.second) {
            // Without a server the entry keeps its defaults: zero counts and both flags off, which
            // still yields the two basic items.
            AreaCounters& c = counters[plan.first][area.first];
            const uint8_t planId = static_cast<uint8_t>(plan.first);
            if (server != nullptr) {
                server->getAreaRealNumberFlags(planId, area.first, c.entered, c.exited);
                server->getAreaSectionCounts(planId, area.first, c.counts);
            }
            // Must mirror the writes below. An area takes 16 bytes with no extras and 40 with
            // passes and both flags on.
            length += 16 + (passes ? 8 : 0) + (c.entered ? 8 : 0) + (c.exited ? 8 : 0);
        }
    }
    if (!zeroedPacket(packet, length)) return false;
    uint8_t* at = packet.getBuffer();
    for (const auto& plan : counters) {
        // The header's place is reserved and filled after the items, when the block's length is
        // known.
        uint8_t* header = at;
        uint32_t blockLength = 8;
        at += 8;
        for (const auto& area : plan.second) {
            const AreaCounters& c = area.second;
            uint8_t* first = at;
            putItem(at, area.first, 1, c.counts[0]);
            putItem(at + 8, area.first, 2, c.counts[1]);
            at += 16;
            // The comma keeps the advance under the if, so a skipped item leaves no gap. Counter 2
            // (inside) and the filtered counters 6 and 7 are not sent.
            if (passes) putItem(at, area.first, 4, c.counts[3]), at += 8;
            if (c.entered) putItem(at, area.first, 5, c.counts[4]), at += 8;
            if (c.exited) putItem(at, area.first, 6, c.counts[5]), at += 8;
            blockLength += static_cast<uint32_t>(at - first);
        }
        putBlockHeader(header, plan.first, blockType, blockLength);
    }
    return true;
}

bool constructScenePacket(Memory::CPacket& packet, const AreaCountMap& queues,
                          const AreaCountMap& manNums, const AreaCountMap& numberStatAreas,
                          CVideoStatServer* server) {
    Memory::CPacket parts[3];
    // Return values are not needed: a part that failed or was skipped is not valid() and is left
    // out, while the others still go out.
    if (!queues.empty()) constructSceneOsdData(parts[0], queues, queueBlockType);
    if (!manNums.empty()) constructSceneOsdData(parts[1], manNums, manNumBlockType);
    if (!numberStatAreas.empty())
        constructNumberStatOsd(parts[2], numberStatAreas, numberStatBlockType, server);
    if (!parts[0].valid() && !parts[1].valid() && !parts[2].valid()) return false;
    // The 8 is the packet header, which the total includes. A single queue block with three areas
    // gives 8 + 32 = 40.
    uint64_t total = 8;
    for (const Memory::CPacket& part : parts) total += part.valid() ? part.getLength() : 0;
    Memory::CPacket made(total, 0);
    if (made.getBuffer() == nullptr) {
        APP_ERROR("apperror [%s--%s--%d] constructSceneData packet failed!\n", KV_SOURCE_FILE_NAME,
                  __FUNCTION__, __LINE__);
        return false;
    }
    // The used length starts at 0 so that putBuffer fills from the beginning: header first, then
    // the parts in their fixed order.
    made.setLength(0);
    uint8_t header[8];
    put16(header, numberStatPacketType);
    put16(header + 2, 0);
    put32(header + 4, static_cast<uint32_t>(total));
    made.putBuffer(header, sizeof header);
    for (const Memory::CPacket& part : parts)
        if (part.valid()) made.putBuffer(part.getBuffer(), part.getLength());
    APP_INFO(
        "appinfo  length=%u, queueDetectData=%u, manNumStatData=%u, numStatData=%u, "
        "lengthPack =%u \n",
        8u, static_cast<unsigned>(parts[0].valid() ? parts[0].getLength() : 0),
        static_cast<unsigned>(parts[1].valid() ? parts[1].getLength() : 0),
        static_cast<unsigned>(parts[2].valid() ? parts[2].getLength() : 0),
        static_cast<unsigned>(total));
    packet = made;
    return true;
}

}  // namespace Intelli
}  // namespace Zorvan
