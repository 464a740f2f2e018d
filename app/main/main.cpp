// The program's entry on the camera platform.
#include <cstdio>

#include "app/main/StartUp.h"

int main() {
    // The log (standard output) and the error stream often share one file: whole lines, so that
    // neither cuts into the other's lines where a full buffer happens to end.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int result = Zorvan::Intelli::runStartUp();
    return result < 0 ? 1 : result;
}
