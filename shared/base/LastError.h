// The calling thread's last error code and the registry of error texts.
//
// Codes are signed 32-bit: the high 16 bits name the module (0x1000 the foundation library,
// 0x1003 the component registry), the low 16 bits the error. Nothing clears the last error:
// read it right after the failing call.
#pragma once

#include <string>

namespace Zorvan {
namespace Infra {

enum {
    errorPacketNoMemory = 0x1000000D,
    errorSetSystemTime = 0x1000000E,
    errorSetHardwareClock = 0x1000000F,
};

void setLastError(int code);
// 0 when this thread stored none.
int getLastError();
// The registered text, empty when the code has none.
std::string getErrorMessage(int code);
void setErrorMessage(int code, const char* text);

}  // namespace Infra
}  // namespace Zorvan
