// The process-wide log and the assertion routine.
//
// A call names a level (1 fatal, 2 error, 3 warn, 4 info, 5 trace, 6 debug; 0 passes every filter
// and prints without a level word), a module, the source file, function, line and a revision text,
// and a printf-style message. It is printed when its level is at most the log level (4 at start),
// as one line "[hh:mm:ss <level>Module[:rev] tid File:line]message" on standard output, in the
// level's colour when standard output is a terminal (setLogColour changes that). A line is at most
// 8190 characters. A message that does not end in a newline leaves the line open: the next call,
// from any thread, continues it without a header.
//
// Callers that build expensive arguments test getLogLevel() first; the KV_LOG macro does that.
#pragma once

#include <cstdarg>
#include <string>

#include "shared/base/SourceName.h"

namespace Zorvan {
namespace Infra {

enum {
    logLevelFatal = 1,
    logLevelError = 2,
    logLevelWarn = 3,
    logLevelInfo = 4,
    logLevelTrace = 5,
    logLevelDebug = 6,
};

// Returns the characters written (header plus message as printed), 0 when filtered out.
int logFilter(int level, const char* module, const char* file, const char* function, int line,
              const char* revision, const char* format, ...) __attribute__((format(printf, 7, 8)));
int logFilterV(int level, const char* module, const char* file, const char* function, int line,
               const char* revision, const char* format, va_list args);

// Levels outside 1..6 print nothing and return 0; the header shows file "Unknown" and line 0.
int logLibName(int level, const char* module, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

int getLogLevel();
void setLogLevel(int level);

// Colour codes around each line: on a terminal only (the start-up mode), always, or never.
enum class LogColour { terminal, always, never };
void setLogColour(LogColour mode);
LogColour getLogColour();
// Whether a line printed now carries colour codes (the mode, and on a terminal only: whether
// standard output is one). Other console writers of the program decide by it too.
bool logColourOn();

namespace Detail {
// Hands a message just logged at the level to the calling thread's innermost CLogNotes.
void noteLogMessage(int level, const char* message);
}  // namespace Detail

// While one lives, the warning, error and fatal messages logged on the constructing thread are
// kept (the last few), so that a request answer can say why the request was refused. Nests: the
// innermost one collects.
class CLogNotes {
public:
    CLogNotes();
    ~CLogNotes();
    CLogNotes(const CLogNotes&) = delete;
    CLogNotes& operator=(const CLogNotes&) = delete;

    // The last message kept, without its header, the program's level word after it ("appwarn ")
    // and trailing new line; empty when none.
    const std::string& last() const { return m_last; }

private:
    friend void Detail::noteLogMessage(int level, const char* message);
    CLogNotes* m_outer;
    std::string m_last;
};

namespace Detail {

// Info-level line with module and file "Unknown" (the packet pool's start-up line).
int logInfoUnknown(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Builds the header into buf (capacity including the terminator); returns its length, 0 while the
// previous line is still open.
int formatLogHeader(char* buf, int capacity, int level, const char* module, const char* file,
                    int line, const char* revision);

// Prints "***** Internal Program Error - assertion (...) failed in ..." to standard error and
// ends the process through the C library's assertion routine.
[[noreturn]] void assertionFailed(const char* expression, const char* function, const char* file,
                                  long line);

}  // namespace Detail
}  // namespace Infra
}  // namespace Zorvan

// Same arguments as logFilter. Debug calls are filtered and labelled as trace.
extern "C" int Infra_logFilter(int level, const char* module, const char* file,
                               const char* function, int line, const char* revision,
                               const char* format, ...) __attribute__((format(printf, 7, 8)));

int logLibName(int level, const char* module, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Log from the calling site when the level passes; the arguments are evaluated only then.
#define KV_LOG(level, module, ...)                                                                \
    do {                                                                                          \
        if ((level) <= ::Zorvan::Infra::getLogLevel())                                            \
            ::Zorvan::Infra::logFilter((level), (module), KV_SOURCE_NAME, __FUNCTION__, __LINE__, \
                                       "", __VA_ARGS__);                                          \
    } while (0)

// An invariant of the calling code; a false expression ends the process.
#define KV_ASSERT(expr)                                                                            \
    ((expr) ? (void)0                                                                              \
            : ::Zorvan::Infra::Detail::assertionFailed(#expr, __PRETTY_FUNCTION__, KV_SOURCE_NAME, \
                                                       __LINE__))
