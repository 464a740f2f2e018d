// Byte-offset access to the plug-in interface records the business operator reads and builds,
// and the failure of an exhausted memory handle.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/pipeline/Status.h"

namespace zvai {
namespace ids_bytes {

template <typename T>
T At(const void* p, size_t at) {
    T v{};
    std::memcpy(&v, static_cast<const uint8_t*>(p) + at, sizeof v);
    return v;
}

template <typename T>
void Put(void* p, size_t at, T v) {
    std::memcpy(static_cast<uint8_t*>(p) + at, &v, sizeof v);
}

// Logs line and answers it with code.
inline zvpipe::Status Fail(const std::string& line, zvpipe::StatusCode code = zvpipe::kInternal) {
    IDS_LOG(ERROR) << line;
    return zvpipe::Status(code, line);
}

}  // namespace ids_bytes
}  // namespace zvai
