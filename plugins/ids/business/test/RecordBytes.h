// Reading and writing host records by byte offset, as the host lays them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace idstest {

template <typename T>
void put(void* record, size_t offset, const T& value) {
    std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof value);
}

inline const void* ptr(const void* record, size_t offset) {
    const void* p = nullptr;
    std::memcpy(&p, static_cast<const uint8_t*>(record) + offset, sizeof p);
    return p;
}

inline int32_t word(const void* record, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}

}  // namespace idstest
