// The foundation library's own log lines: module "Infra" and the library's revision text.
// Used by shared/base and app/infra only.
#pragma once

#include "shared/base/Log.h"

namespace Zorvan {
namespace Infra {
namespace Detail {
// The revision text the library's log lines and version record carry.
extern const char* const infraRevision;
}  // namespace Detail
}  // namespace Infra
}  // namespace Zorvan

#define INFRA_LOG(level, ...)                                                                    \
    do {                                                                                         \
        if ((level) <= ::Zorvan::Infra::getLogLevel())                                           \
            ::Zorvan::Infra::logFilter((level), "Infra", KV_SOURCE_NAME, __FUNCTION__, __LINE__, \
                                       ::Zorvan::Infra::Detail::infraRevision, __VA_ARGS__);     \
    } while (0)

#define INFRA_FATAL(...) INFRA_LOG(1, __VA_ARGS__)
#define INFRA_ERROR(...) INFRA_LOG(2, __VA_ARGS__)
#define INFRA_WARN(...) INFRA_LOG(3, __VA_ARGS__)
#define INFRA_INFO(...) INFRA_LOG(4, __VA_ARGS__)
#define INFRA_TRACE(...) INFRA_LOG(5, __VA_ARGS__)
#define INFRA_DEBUG(...) INFRA_LOG(6, __VA_ARGS__)

// The library's invariants: the expression text, the full signature and the source name.
#define INFRA_ASSERT(expr)                                                                         \
    ((expr) ? (void)0                                                                              \
            : ::Zorvan::Infra::Detail::assertionFailed(#expr, __PRETTY_FUNCTION__, KV_SOURCE_NAME, \
                                                       __LINE__))
