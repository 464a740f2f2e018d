// Log lines of the configuration and tools: module "IntelliApp", through the foundation's filter.
#pragma once

#include "shared/base/Log.h"

#define CONFIG_LOG(level, ...) KV_LOG((level), "IntelliApp", __VA_ARGS__)

#define CONFIG_ERROR(...) CONFIG_LOG(2, __VA_ARGS__)
#define CONFIG_WARN(...) CONFIG_LOG(3, __VA_ARGS__)
#define CONFIG_INFO(...) CONFIG_LOG(4, __VA_ARGS__)
#define CONFIG_TRACE(...) CONFIG_LOG(5, __VA_ARGS__)
#define CONFIG_DEBUG(...) CONFIG_LOG(6, __VA_ARGS__)
