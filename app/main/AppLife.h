// The analysis core's start and stop, and the three ways the program's life ends: the platform's
// stop callback, the start-up watchdog and the forced stop. Each ending stops the analysis first
// (at most once per process) and then ends the registration with the platform.
#pragma once

#include <chrono>

extern "C" {
// The analysis scheduling core's start: 0 when the core runs.
int App_DspInit(void);
// Tells the running core that the program stops: its waits for a handler that never returns
// give up, so the clean-up cannot hang on a plug-in call stuck in the middle of a command.
void App_DspRequestStop(void);
}

namespace Zorvan {
namespace Intelli {

// Starts the analysis core unless it already runs; true when it runs afterwards.
bool startDSP();
// Stops the business analysis when startDSP started it; otherwise nothing.
void stopDSP();
// Whether the analysis core runs on behalf of this program.
bool isDSPStarted();

// Procedure of the "appstartcheck" watchdog: start-up did not finish in time. Exits the process.
[[noreturn]] void handleTimeout(unsigned long param);
// The stop callback handed to the platform in the system-init record: stopAppWithin with 8 s.
void stopApp();
// The clean-up of the stop (the analysis, the warning notifier, the uninit hook) on a thread of
// its own, waited for at most `deadline`; then the registration with the platform ends either
// way. False when the clean-up was still running (it is left to end on its own).
bool stopAppWithin(std::chrono::milliseconds deadline);
// Clean-up of stopApp, then SIGKILL to the own process (unsupported language configured).
void killApp();

}  // namespace Intelli
}  // namespace Zorvan
