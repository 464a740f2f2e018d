// Log lines of the entry unit: module and revision "Unknown", through the level filter.
#pragma once

#include "shared/base/Log.h"

#define MAIN_LOG(level, ...)                                                                 \
    do {                                                                                     \
        if ((level) <= ::Zorvan::Infra::getLogLevel())                                       \
            ::Zorvan::Infra::logFilter((level), "Unknown", __FILE__, __FUNCTION__, __LINE__, \
                                       "Unknown", __VA_ARGS__);                              \
    } while (0)
