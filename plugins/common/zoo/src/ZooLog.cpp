#include "plugins/common/zoo/ZooLog.h"

#include <cstdarg>
#include <cstdio>

#include "plugins/common/os/zvivs_utils_log.h"

extern "C" void zoo_print(const char* colour, const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    ZVIVS_SDK_Printf("%s%s%s", colour ? colour : "", line, ZOO_RESET);
}
