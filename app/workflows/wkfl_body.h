// A command body as its record: the body's bytes copied into a zeroed record, without alignment
// assumptions; what lies past the body's length stays zero (the command checks the length it
// needs first).
#pragma once

#include <cstdint>
#include <cstring>

namespace wkfl {
template <class T>
T bodyOf(const uint8_t* b, uint32_t len) {
    T v{};
    std::memcpy(&v, b, len < sizeof v ? len : sizeof v);
    return v;
}
}  // namespace wkfl
