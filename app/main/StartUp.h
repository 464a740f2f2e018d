// The program's start-up on the platform: the sequence of stages that main runs under the
// "appstartcheck" watchdog, and the timing of each stage ("TimeBenchMark").
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Zorvan {
namespace Intelli {

// Begin and end times of the start-up stages, in milliseconds of the monotonic clock. The first
// time recorded for a name stays.
class CStageTimes {
public:
    void begin(const char* name, int line);
    void end(const char* name, int line);
    // The stage table, in byte order of the stage names; a stage without an end is warned about.
    void report(int line) const;

    const std::map<std::string, int64_t>& beginTimes() const { return m_begin; }
    const std::map<std::string, int64_t>& endTimes() const { return m_end; }

private:
    std::map<std::string, int64_t> m_begin;
    std::map<std::string, int64_t> m_end;
};

// The entry unit's stage times.
CStageTimes& stageTimes();

// The brand word of the saved-defaults path ("/mnt/appdata/<brand>/lastConfig").
extern const std::string appBrandName;

struct StartUpOptions {
    // First delay and period of the start-up watchdog.
    unsigned int watchdogMs = 180000;
    // After the stage table the main thread blocks for the rest of the process's life; tests
    // that drive the sequence in their own process return instead.
    bool blockWhenStarted = true;
};

// The start-up sequence. Without the platform SDK it runs on and skips the platform's calls.
// Returns 0 when the analysis core fails to start or a platform component the program needs is
// missing; with blockWhenStarted it never returns otherwise (with it cleared it returns 1 once
// started).
int runStartUp(const StartUpOptions& options = StartUpOptions());

}  // namespace Intelli
}  // namespace Zorvan
