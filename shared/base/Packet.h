// Reference-counted byte buffers: a small handle (CPacket) on a shared control record. Copying
// a handle shares the record; the record and its memory go when the last handle lets go.
// Packet memory comes from the process-wide packet manager (PacketManager.h).
//
// A new packet of size n has length n: writers that append with putBuffer set the length to 0
// first. A packet whose memory could not be had is empty (valid() false).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "shared/base/Function.h"

namespace Zorvan {
namespace Memory {

class PacketInternal {
public:
    // A record of kind 0 with size bytes of data and extSize bytes of extra area; null when the
    // memory could not be had (0x1000000D goes to the packet-failure callback).
    static PacketInternal* create(uint64_t size, uint64_t extSize);

    virtual void destroy() = 0;
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual uint64_t putBuffer(const void* data, uint64_t len) = 0;
    virtual uint8_t* getBuffer() = 0;
    virtual uint64_t getLength() = 0;
    virtual bool setLength(uint64_t len) = 0;
    virtual uint64_t getSize() = 0;
    virtual uint8_t* getExtraData() = 0;
    virtual uint64_t getExtraSize() = 0;

protected:
    ~PacketInternal() {}
};

class OldPacketInternal final : public PacketInternal {
public:
    typedef Infra::TFunction2<void, uint8_t*, uint64_t> ReleaseProc;
    enum Kind : uint8_t { kindManaged = 0, kindWrapped = 2 };

    OldPacketInternal(uint8_t* data, uint64_t length, uint64_t size, uint8_t* extra,
                      uint64_t extSize, Kind kind, ReleaseProc releaseProc);

    void destroy() override;
    void addRef() override;
    void release() override;
    uint64_t putBuffer(const void* data, uint64_t len) override;
    uint8_t* getBuffer() override { return m_data; }
    uint64_t getLength() override { return m_length; }
    bool setLength(uint64_t len) override;
    uint64_t getSize() override { return m_size; }
    uint8_t* getExtraData() override { return m_extSize == 0 ? nullptr : m_extra; }
    uint64_t getExtraSize() override { return m_extSize; }

private:
    ~OldPacketInternal() {}

    std::atomic<int64_t> m_count;
    uint8_t* m_data;
    uint64_t m_length;
    uint64_t m_size;
    uint8_t* m_extra;
    uint64_t m_extSize;
    Kind m_kind;
    ReleaseProc m_releaseProc;
};

class CPacket {
public:
    CPacket();
    CPacket(uint64_t size, uint64_t extSize = 0);
    // Wraps memory of the caller: length and size are len; releaseProc (may be empty) is called
    // with the data and the current length when the last handle goes.
    CPacket(uint8_t* data, uint64_t len, OldPacketInternal::ReleaseProc releaseProc);
    CPacket(const CPacket& other);
    CPacket& operator=(const CPacket& other);
    virtual ~CPacket();

    // Appends at the end of the used length, at most up to the size; the bytes copied.
    uint64_t putBuffer(const void* data, uint64_t len);
    uint8_t* getBuffer() const;
    uint64_t getLength() const;
    bool setLength(uint64_t len);
    uint64_t getSize() const;
    uint8_t* getExtraData() const;
    uint64_t getExtraSize() const;
    bool valid() const { return m_internal != nullptr; }
    void release();

private:
    PacketInternal* m_internal;
};

}  // namespace Memory
}  // namespace Zorvan
