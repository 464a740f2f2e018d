// The feature databases of the comparison handles made by QbicEntries.cpp ("ZVIVS_QBIC_*"), for
// a plug-in of the same library that is handed such a handle (the work-suit monitoring plug-in
// receives the comparison handle of the work-suit library and compares its workers against it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::algkit {

struct QbicMatch {
    double likeness = -1;  // 0..1; -1 when nothing was compared
    uint32_t db = 0, id = 0;
};

// The likest feature to `feature` among those loaded into the databases `dbs` of `handle`
// (likeness: one minus the difference of the mean bytes over 64, at least 0). A handle this
// library did not make, or databases without features, give likeness -1.
QbicMatch qbicBestMatch(const void* handle, const std::vector<uint32_t>& dbs,
                        const uint8_t* feature, size_t length);

}  // namespace kv::algkit
