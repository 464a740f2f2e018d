// The program's entry on the camera platform.
#include <cstdio>

#include "app/main/StartUp.h"

int main() {
    // The log (standard output) and the error stream often share one file: whole lines, so that
    // neither cuts into the other's lines where a full buffer happens to end.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The sequence returns only when the start failed (no platform SDK, the analysis core or a
    // platform component the program needs): the process says so with its status, as the log's
    // error line does, instead of the 0 of a clean run.
    Zorvan::Intelli::runStartUp();
    return 1;
}
