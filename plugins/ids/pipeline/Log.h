// Logging of the pipeline and the AI host: per-sub-module level masks and prefix switches,
// lines to standard error or to an external writer that the AI host registers.
#pragma once

#include <atomic>
#include <cstdarg>
#include <sstream>
#include <string>

#include "shared/base/SourceName.h"

namespace zvpipe {

enum LogLevel {
    kLogError = 0,
    kLogWarn = 1,
    kLogInfo = 2,
    kLogDebug = 3,
    kLogFatal = 4,
    kLogTrace = 5,
    kLogDebug2 = 6
};

// Statement level words: ZVPIPE_LOG(ERROR), ZVAI_LOG(INFO).
struct LogLevelOf {
    static constexpr int ERROR = kLogError, WARN = kLogWarn, INFO = kLogInfo, DEBUG = kLogDebug,
                         TRACE = kLogTrace, DEBUG2 = kLogDebug2;
};

struct LogPrefixConfig {
    bool keyword = true;
    bool module = true;
    bool level = true;
    bool time = true;
    bool pid = true;
    bool tid = true;
    bool filename = true;
    bool func = true;
    bool line = true;
};

struct LogModuleEntry : LogPrefixConfig {
    int level_mask = 3;
};

struct LogWriter {
    int (*write)(void* user, int level, const char* format, va_list args) = nullptr;
    void* user = nullptr;
};

int IsLogLevelOff(const char* sub_module, int level);

namespace internal {
// Union of every sub-module's mask: a level no entry has switched on is off without a look-up.
extern std::atomic<unsigned> g_log_any_mask;
inline bool LevelMaybeOn(int level) {
    return (g_log_any_mask.load(std::memory_order_relaxed) >> ((unsigned)level % 32u)) & 1u;
}
}  // namespace internal
int ExternalLogLevel(int level);
int RegisterLogWriter(const LogWriter* writer);
int UnregisterLogWriter();
void SetDefaultLogLevel(int mask);
int GetDefaultLogLevel();
void SetModuleLogLevel(const char* name, int mask);
void SetLogConfig(const LogModuleEntry* config);
void SetModuleLogConfig(const char* name, const LogModuleEntry* config);
void PrintLogEntry(const LogModuleEntry& entry, const std::string& name);
void FlushLog();
int GetFromEnv(const char* name, int default_value);

namespace LogRegistry {
void SetPrefix(const LogModuleEntry& config);
void SetModulePrefix(const std::string& name, const LogModuleEntry& config);
}  // namespace LogRegistry

// Writes the prefix of one line (colour, "[IVS_PIPE]", "[LEVEL time P: T: file:func:line]").
void WriteLogPrefix(std::ostream& os, const char* keyword, const char* sub_module, int level,
                    const char* file, const char* function, int line);

// One line being built; every item is preceded by one blank.
class LogMessage {
public:
    LogMessage(const char* keyword, const char* sub_module, int level, const char* file,
               const char* function, int line);
    ~LogMessage() = default;
    LogMessage(const LogMessage&) = delete;
    LogMessage& operator=(const LogMessage&) = delete;

    template <typename T>
    LogMessage& operator<<(const T& item) {
        stream_ << ' ' << item;
        return *this;
    }
    void Flush();
    std::ostringstream& stream() { return stream_; }
    const std::string& sub_module() const { return sub_module_; }

private:
    std::ostringstream stream_;
    std::string sub_module_;
    int level_;
};

// The fatal end of a broken invariant: the calling thread stays parked, writing "Fatal Error By : "
// and the text to standard error every 60 seconds, so the line is seen whenever the console is.
[[noreturn]] void ZvpipeLogFatal(std::ostringstream& stream, const std::string& sub_module);

namespace internal {
// Death tests end the process after the first line instead of parking; null parks again.
using FatalEnd = void (*)();
void SetFatalEndForTest(FatalEnd end);
const char* LogBaseName(const char* path);
// Flushes a non-fatal line when the statement's object ends.
struct LogLine {
    LogLine(const char* sub, int level, const char* file, const char* func, int line)
        : msg("IVS", sub, level, LogBaseName(file), func, line) {}
    ~LogLine() { msg.Flush(); }
    LogMessage msg;
};
struct FatalLine {
    FatalLine(const char* sub, const char* file, const char* func, int line)
        : msg("IVS", sub, kLogFatal, LogBaseName(file), func, line) {}
    [[noreturn]] ~FatalLine() {
        FlushLog();
        ZvpipeLogFatal(msg.stream(), msg.sub_module());
    }
    LogMessage msg;
};
struct Voidify {
    void operator&(const LogMessage&) {}
};
// Re-reads log_silent and log_sync, as start-up does; for tests.
void ReloadLogEnvironment();
// Makes the time-stamp cache as if it had been taken at `when` (whole seconds); for tests.
void SetLogTimeCache(long when);
}  // namespace internal

}  // namespace zvpipe

// A level no sub-module has on costs one relaxed load at the call site, not a call: the
// runtime's hot paths carry many trace lines.
#define ZVPIPE_LOG_MOD(sub, level)                                                    \
    (!::zvpipe::internal::LevelMaybeOn(level) || ::zvpipe::IsLogLevelOff(sub, level)) \
        ? (void)0                                                                     \
        : ::zvpipe::internal::Voidify() &                                             \
              ::zvpipe::internal::LogLine(sub, level, KV_SOURCE_NAME, __func__, __LINE__).msg
#define ZVPIPE_LOG(level) ZVPIPE_LOG_MOD("PIPE", ::zvpipe::LogLevelOf::level)
#define ZVAI_LOG(level) ZVPIPE_LOG_MOD("AI", ::zvpipe::LogLevelOf::level)
#define ZVPIPE_LOG_FATAL_MOD(sub) \
    ::zvpipe::internal::FatalLine(sub, KV_SOURCE_NAME, __func__, __LINE__).msg
#define ZVPIPE_LOG_FATAL() ZVPIPE_LOG_FATAL_MOD("PIPE")
#define ZVPIPE_CHECK(cond) \
    (cond) ? (void)0       \
           : ::zvpipe::internal::Voidify() & ZVPIPE_LOG_FATAL() << "Check failed: " #cond " "
