// Table checks of a rule block: values of 1, 2, 4 or 8 bytes at byte offsets, and the points a
// point list at an offset refers to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/config/AlgRecords.h"

namespace rulestest {

struct At {
    size_t offset;
    int width;  // bytes; negative for signed
    int64_t value;
};

inline int64_t readBlock(const uint8_t* block, size_t offset, int width) {
    switch (width) {
        case 1:
            return block[offset];
        case -1:
            return static_cast<int8_t>(block[offset]);
        case 2: {
            uint16_t v;
            std::memcpy(&v, block + offset, 2);
            return v;
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, block + offset, 4);
            return v;
        }
        case -4: {
            int32_t v;
            std::memcpy(&v, block + offset, 4);
            return v;
        }
        default: {
            uint64_t v;
            std::memcpy(&v, block + offset, 8);
            return static_cast<int64_t>(v);
        }
    }
}

inline void expectBlock(const uint8_t* block, const std::vector<At>& fields,
                        const std::string& context) {
    for (const At& f : fields)
        EXPECT_EQ(readBlock(block, f.offset, f.width), f.value)
            << context << " at offset " << f.offset;
}

// The points of the point list at offset: count, then "x,y;" pairs.
inline std::string pointsAt(const uint8_t* block, size_t offset) {
    uint32_t count;
    std::memcpy(&count, block + offset, 4);
    const Zorvan::Intelli::AlgPoint* points;
    std::memcpy(&points, block + offset + 8, sizeof points);
    std::string text = std::to_string(count) + ":";
    for (uint32_t i = 0; points != nullptr && i < count; ++i)
        text += std::to_string(points[i].x) + "," + std::to_string(points[i].y) + ";";
    return text;
}

inline const void* pointerAt(const uint8_t* block, size_t offset) {
    const void* p;
    std::memcpy(&p, block + offset, sizeof p);
    return p;
}

}  // namespace rulestest
