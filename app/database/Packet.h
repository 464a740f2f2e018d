// Reference-counted byte buffer in which blob cells travel. Assignment shares the buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace Zorvan::Database {

class CPacket {
public:
    CPacket() = default;
    explicit CPacket(uint32_t size, uint32_t extraSize = 0)
        : m_data(std::make_shared<std::vector<uint8_t>>(size + extraSize)), m_size(size) {}

    uint8_t* getBuffer() const { return m_data ? m_data->data() : nullptr; }
    uint32_t getSize() const { return m_size; }
    uint32_t getLength() const { return m_length; }
    bool setLength(uint32_t n) {
        if (n > m_size) return false;
        m_length = n;
        return true;
    }
    uint32_t putBuffer(const void* data, uint32_t n) {
        if (!m_data || data == nullptr) return 0;
        uint32_t room = m_size - m_length;
        uint32_t copied = n < room ? n : room;
        std::memcpy(m_data->data() + m_length, data, copied);
        m_length += copied;
        return copied;
    }
    void release() {
        m_data.reset();
        m_size = 0;
        m_length = 0;
    }

private:
    std::shared_ptr<std::vector<uint8_t>> m_data;
    uint32_t m_size = 0;
    uint32_t m_length = 0;
};

}  // namespace Zorvan::Database
