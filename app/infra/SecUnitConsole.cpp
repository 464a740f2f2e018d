#include "app/infra/SecUnitConsole.h"

#include <openssl/err.h>

#include <cstdarg>
#include <string>

#include "shared/base/Log.h"

namespace Zorvan {
namespace Infra {
namespace Detail {

void secUnitPrint(bool alarm, const char* file, int line, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // One fputs so lines of different threads do not interleave; colour as the log's lines.
    const bool colour = logColourOn();
    std::string text = !colour ? "" : alarm ? "\033[1;31;40m" : "\033[1;33;40m";
    text += "|SecurityUnit|";
    text += message;
    text += "|";
    text += file;
    text += ":";
    text += std::to_string(line);
    text += colour ? "\033[0m\n" : "\n";
    fputs(text.c_str(), stdout);
    fflush(stdout);
}

const char* secUnitOpenSslError(char* buf, size_t cap) {
    if (cap == 0) return buf;
    buf[0] = '\0';
    unsigned long code = ERR_get_error();
    if (code != 0) ERR_error_string_n(code, buf, cap);
    return buf;
}

}  // namespace Detail
}  // namespace Infra
}  // namespace Zorvan
