// Picture downloads of the face and work-suit libraries: plain HTTP only, no redirects, the
// body bounded by the picture limit; transfer details only when debugging.
#pragma once

#include <cstdint>
#include <string>

#include "shared/base/Packet.h"

namespace Zorvan {
namespace Intelli {

// A configured download handle (null when libcurl gives none); freed with releaseDownloadHandle.
void* makeDownloadHandle();
void releaseDownloadHandle(void* handle);
// One transfer into memory: false on a transfer error (a failure status, another scheme, a body
// over limit bytes); true with no packet for an empty body.
bool httpDownload(void* handle, const std::string& url, uint64_t limit, Memory::CPacket& packet,
                  uint64_t& size);

}  // namespace Intelli
}  // namespace Zorvan
