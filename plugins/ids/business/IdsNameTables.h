// The IDS vocabulary maps the result fillers read: detector class to result object type, tracking
// code and tracked-object attribute values.
#pragma once

#include <cstdint>
#include <map>

namespace zvids {

const std::map<int32_t, int32_t>& IdsObjTypeMap();
const std::map<int32_t, int32_t>& IdsOtCodeMap();
const std::map<int32_t, int32_t>& IdsOtAttrMap();

}  // namespace zvids
