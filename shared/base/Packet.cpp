/*
 * Builds reference-counted packets and returns their memory. A handle gets its record from create,
 * which takes data, extra area and record from the packet manager as one block or two, depending
 * on the policy. Each handle copy adds a reference, and the release that ends the last one runs
 * destroy, which works out the block again from the record's own address. The layout in create and
 * the arithmetic in destroy must therefore change together. The count is atomic, but length and
 * contents have no lock, so threads sharing a packet must order their own writes.
 */
#include "shared/base/Packet.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "shared/base/InfraLog.h"
#include "shared/base/LastError.h"
#include "shared/base/PacketManager.h"

namespace Zorvan {
namespace Memory {

namespace {

// Works only for a power-of-two alignment: 100 with alignment 8 gives 107 & ~7 = 104, and 0 stays
// 0.
uint64_t roundUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

// The record sits at the end of its block: keep it aligned for its atomic count even when the
// packet alignment is smaller.
uint64_t recordAlignment(uint64_t packetAlignment) {
    uint64_t own = alignof(OldPacketInternal);
    return packetAlignment > own ? packetAlignment : own;
}

}  // namespace

// The count starts at 1 for the handle that creates the record, so the creator does not call
// addRef.
OldPacketInternal::OldPacketInternal(uint8_t* data, uint64_t length, uint64_t size, uint8_t* extra,
                                     uint64_t extSize, Kind kind, ReleaseProc releaseProc)
    : m_count(1),
      m_data(data),
      m_length(length),
      m_size(size),
      m_extra(extra),
      m_extSize(extSize),
      m_kind(kind),
      m_releaseProc(releaseProc) {}

PacketInternal* PacketInternal::create(uint64_t size, uint64_t extSize) {
    PacketManagerInternal* manager = PacketManagerInternal::instance();
    uint64_t a = recordAlignment(manager->alignment());
    // n is the tail of the block: the extra area first, padding if needed, and the record at the
    // very end.
    uint64_t n = roundUp(extSize + sizeof(OldPacketInternal), a);
    switch (manager->policy()) {
        case PacketManagerInternal::policySystem:
        case PacketManagerInternal::policyPool: {
            size_t real = static_cast<size_t>(roundUp(size, a) + n);
            // allocate takes real by reference, and a pool raises it to the run size. With 1 KiB
            // chunks and a tail of 80, a request for 1000 bytes asks for 1080 and gets 2048; the
            // slack goes to the data, so the capacity is 1968 while the length is 1000.
            uint8_t* block = static_cast<uint8_t*>(manager->allocate(real));
            if (block == nullptr) {
                INFRA_WARN("PacketInternal::create(): NO enough, need size:%lu ext:%lu\n",
                           static_cast<unsigned long>(size), static_cast<unsigned long>(extSize));
                PacketManagerInternal::notifyFailure(Infra::errorPacketNoMemory);
                return nullptr;
            }
            uint64_t dataSize = real - n;
            uint8_t* record = block + real - sizeof(OldPacketInternal);
            return new (record)
                OldPacketInternal(block, size, dataSize, block + dataSize, extSize,
                                  OldPacketInternal::kindManaged, OldPacketInternal::ReleaseProc());
        }
        case PacketManagerInternal::policyPoolData: {
            uint8_t* data = nullptr;
            size_t real = 0;
            // Size 0 takes no pool run: data stays null and the capacity 0, which Pool_Free
            // accepts later.
            if (size > 0) {
                real = static_cast<size_t>(size);
                data = static_cast<uint8_t*>(manager->Pool_Malloc(real));
                if (data == nullptr) {
                    INFRA_WARN("PacketInternal::create(): 2 NO enough, need size:%lu ext:%lu\n",
                               static_cast<unsigned long>(size),
                               static_cast<unsigned long>(extSize));
                    PacketManagerInternal::notifyFailure(Infra::errorPacketNoMemory);
                    return nullptr;
                }
            }
            uint8_t* block = static_cast<uint8_t*>(manager->takeRecordBlock(n));
            if (block == nullptr) {
                // The data run is already taken, so it goes back before the failure is reported.
                manager->Pool_Free(data);
                INFRA_ERROR("PacketInternal::create(): malloc failured! size:%lu\n",
                            static_cast<unsigned long>(n));
                PacketManagerInternal::notifyFailure(Infra::errorPacketNoMemory);
                return nullptr;
            }
            uint8_t* record = block + n - sizeof(OldPacketInternal);
            return new (record)
                OldPacketInternal(data, size, real, block, extSize, OldPacketInternal::kindManaged,
                                  OldPacketInternal::ReleaseProc());
        }
        default:
            // Policy 4 ends here: the handle stays empty and the failure callback is not called.
            INFRA_DEBUG("tracepoint:\n");
            return nullptr;
    }
}

void OldPacketInternal::destroy() {
    if (m_kind == kindWrapped) {
        if (!m_releaseProc.empty()) m_releaseProc(m_data, m_length);
        // A wrapped record came from plain new, so it is deleted here and never reaches the
        // manager's pools.
        delete this;
        return;
    }
    // The fields are copied out first, as they may not be read once the destructor has run.
    uint8_t* data = m_data;
    uint8_t* extra = m_extra;
    // Gives the n of create again, the distance from the extra area to the end of the record. It
    // holds for an empty extra area too, because m_extra is stored even then.
    uint64_t recordBlock = reinterpret_cast<uint8_t*>(this) + sizeof(OldPacketInternal) - extra;
    this->~OldPacketInternal();
    // current is used, not instance, so that a late release does not build a new manager.
    PacketManagerInternal* manager = PacketManagerInternal::current();
    if (manager == nullptr) {
        // Released after the manager went at exit: the pool is already returned, and what
        // is left goes with the process.
        return;
    }
    if (manager->policy() == PacketManagerInternal::policyPoolData) {
        manager->Pool_Free(data);
        manager->giveRecordBlock(extra, static_cast<size_t>(recordBlock));
    } else {
        manager->deallocate(data);  // the block holds the record too
    }
}

void OldPacketInternal::addRef() {
    m_count.fetch_add(1, std::memory_order_acq_rel);
}

void OldPacketInternal::release() {
    // fetch_add returns the count before the change, so 1 means this was the last reference. The
    // acquire-release order lets the destroying thread see what other threads wrote before they
    // let go.
    if (m_count.fetch_add(-1, std::memory_order_acq_rel) == 1) destroy();
}

uint64_t OldPacketInternal::putBuffer(const void* data, uint64_t len) {
    // Cannot wrap, since the constructor and setLength keep m_length at or below m_size. With size
    // 1024 and length 1000, a put of 100 bytes copies 24 and returns 24.
    uint64_t room = m_size - m_length;
    uint64_t copied = len < room ? len : room;
    if (copied == 0) return 0;
    PacketManagerInternal::instance()->copy(m_data + m_length, data, static_cast<size_t>(copied));
    m_length += copied;
    return copied;
}

bool OldPacketInternal::setLength(uint64_t len) {
    // The limit is the real capacity, which may be above the size first asked for. Raising the
    // length does not initialise the bytes it uncovers.
    if (len > m_size) return false;
    m_length = len;
    return true;
}

CPacket::CPacket() : m_internal(nullptr) {}

CPacket::CPacket(uint64_t size, uint64_t extSize)
    : m_internal(PacketInternal::create(size, extSize)) {}

CPacket::CPacket(uint8_t* data, uint64_t len, OldPacketInternal::ReleaseProc releaseProc)
    : m_internal(nullptr) {
    // Called for its effect alone: it makes the manager exist, and from then on config refuses
    // changes.
    PacketManagerInternal::instance();
    m_internal = new OldPacketInternal(data, len, len, nullptr, 0, OldPacketInternal::kindWrapped,
                                       releaseProc);
}

CPacket::CPacket(const CPacket& other) : m_internal(other.m_internal) {
    if (m_internal != nullptr) m_internal->addRef();
}

CPacket& CPacket::operator=(const CPacket& other) {
    // Handles on the same record, self-assignment included, need no change of count. Otherwise the
    // new reference is taken before the old one is dropped.
    if (other.m_internal != m_internal) {
        if (other.m_internal != nullptr) other.m_internal->addRef();
        if (m_internal != nullptr) m_internal->release();
        m_internal = other.m_internal;
    }
    return *this;
}

CPacket::~CPacket() {
    if (m_internal != nullptr) m_internal->release();
}

uint64_t CPacket::putBuffer(const void* data, uint64_t len) {
    return m_internal != nullptr ? m_internal->putBuffer(data, len) : 0;
}
uint8_t* CPacket::getBuffer() const {
    return m_internal != nullptr ? m_internal->getBuffer() : nullptr;
}
uint64_t CPacket::getLength() const {
    return m_internal != nullptr ? m_internal->getLength() : 0;
}
bool CPacket::setLength(uint64_t len) {
    return m_internal != nullptr && m_internal->setLength(len);
}
uint64_t CPacket::getSize() const {
    return m_internal != nullptr ? m_internal->getSize() : 0;
}
uint8_t* CPacket::getExtraData() const {
    return m_internal != nullptr ? m_internal->getExtraData() : nullptr;
}
uint64_t CPacket::getExtraSize() const {
    return m_internal != nullptr ? m_internal->getExtraSize() : 0;
}
void CPacket::release() {
    if (m_internal != nullptr) m_internal->release();
    // Without this the destructor would drop the same reference a second time.
    m_internal = nullptr;
}

}  // namespace Memory
}  // namespace Zorvan
