// Log lines of the analyser and framework cores, the businesses, rules and modules: module
// "IntelliApp".
#pragma once

#include "shared/base/Log.h"

#define APP_LOG(level, ...) KV_LOG((level), "IntelliApp", __VA_ARGS__)

#define APP_ERROR(...) APP_LOG(::Zorvan::Infra::logLevelError, __VA_ARGS__)
#define APP_WARN(...) APP_LOG(::Zorvan::Infra::logLevelWarn, __VA_ARGS__)
#define APP_INFO(...) APP_LOG(::Zorvan::Infra::logLevelInfo, __VA_ARGS__)
#define APP_DEBUG(...) APP_LOG(::Zorvan::Infra::logLevelDebug, __VA_ARGS__)

namespace Zorvan {
namespace Intelli {
// Last error of a reserved (unsupported) operation of the component interfaces.
enum { errorReservedOperation = 0x10030010 };
}  // namespace Intelli
}  // namespace Zorvan
