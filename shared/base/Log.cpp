#include "shared/base/Log.h"

#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "shared/base/InfraLog.h"
#include "shared/base/ThreadSpecific.h"

// The C library's assertion-failure routine; <assert.h> hides it in release builds.
extern "C" void __assert_fail(const char* assertion, const char* file, unsigned int line,
                              const char* function) noexcept __attribute__((noreturn));

namespace Zorvan {
namespace Infra {
namespace Detail {
const char* const infraRevision = "1";
}  // namespace Detail

namespace {

constexpr int kLineBuffer = 8192;
constexpr int kLineCapacity = kLineBuffer - 1;

const char* const kLevelWords[] = {"", "fatal ", "error ", "warn ", "info ", "trace ", "debug "};
const int kLevelColours[] = {0, 35, 31, 33, 32, 37, 36};

bool levelInTable(int level) {
    return level >= 0 && level <= 6;
}

// Plain process-wide values, as the log has always kept them; atomics only so that concurrent
// readers see whole values.
std::atomic<int> g_logLevel{4};
std::atomic<bool> g_lineStart{true};
std::atomic<LogColour> g_colour{LogColour::terminal};

thread_local CLogNotes* t_notes = nullptr;

// Marks a thread that is inside the log, so that a log call made while formatting does not recurse.
CThreadSpecific& nestedGuard() {
    static CThreadSpecific* slot = new CThreadSpecific();  // lives until exit, used by late loggers
    return *slot;
}

const char* baseName(const char* file) {
    if (file == nullptr) return "";
    const char* slash = std::strrchr(file, '/');
    return slash != nullptr ? slash + 1 : file;
}

bool colourOn() {
    switch (g_colour.load(std::memory_order_relaxed)) {
        case LogColour::always:
            return true;
        case LogColour::never:
            return false;
        default:
            return ::isatty(STDOUT_FILENO) == 1;  // asked each time: a test may swap the fd
    }
}

void printLogText(int level, const char* text) {
    if (colourOn())
        std::fprintf(stdout, "\033[%d;40m%s\033[0m", kLevelColours[level], text);
    else
        std::fputs(text, stdout);
}

// The message part of a printed line (after the header's closing bracket) for the thread's notes.
void noteLogLine(int level, const char* line) {
    if (t_notes == nullptr) return;
    const char* close = line[0] == '[' ? std::strchr(line, ']') : nullptr;
    Detail::noteLogMessage(level, close != nullptr ? close + 1 : line);
}

// Formats header and message into buf; returns the line length and sets the line-start state.
// fullLength receives header length plus the whole message length (before any cut).
int buildLine(char* buf, int level, const char* module, const char* file, int line,
              const char* revision, const char* format, va_list args, int* fullLength) {
    int header = Detail::formatLogHeader(buf, kLineCapacity, level, module, file, line, revision);
    int room = kLineCapacity - header;
    // What a failed format leaves is printed up to its end; keep that end inside the buffer.
    buf[header] = '\0';
    buf[kLineBuffer - 1] = '\0';
    int n = std::vsnprintf(buf + header, static_cast<size_t>(room), format, args);
    int length;
    if (n < 0 || n >= room) {
        length = static_cast<int>(std::strlen(buf));
        g_lineStart.store(true, std::memory_order_relaxed);
    } else {
        length = header + n;
        g_lineStart.store(length > 0 && buf[length - 1] == '\n', std::memory_order_relaxed);
    }
    if (fullLength != nullptr) *fullLength = header + (n > 0 ? n : 0);
    return length;
}

}  // namespace

namespace Detail {

int formatLogHeader(char* buf, int capacity, int level, const char* module, const char* file,
                    int line, const char* revision) {
    if (!g_lineStart.load(std::memory_order_relaxed)) return 0;
    if (capacity <= 0) return 0;
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm local;
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    if (revision == nullptr) revision = "";
    bool showRevision = revision[0] != '\0' && std::strcmp(revision, "Unknown") != 0;
    // One call for the fields in their fixed order: time, level word, module, revision, thread
    // id, file and line.
    int n = std::snprintf(
        buf, static_cast<size_t>(capacity), "[%02d:%02d:%02d %s%s%s%s %d %s:%d]", local.tm_hour,
        local.tm_min, local.tm_sec, levelInTable(level) ? kLevelWords[level] : "",
        module != nullptr ? module : "", showRevision ? ":" : "", showRevision ? revision : "",
        static_cast<int>(syscall(SYS_gettid)), file != nullptr ? file : "", line);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return n < capacity ? n : capacity - 1;
}

void assertionFailed(const char* expression, const char* function, const char* file, long line) {
    std::fprintf(stderr, "***** Internal Program Error - assertion (%s) failed in %s: %s(%ld)\n",
                 expression, function, file, line);
    __assert_fail(expression, file, static_cast<unsigned int>(line), function);
}

int logInfoUnknown(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = logFilterV(4, "Unknown", "Unknown", "", 0, "", format, args);
    va_end(args);
    return n;
}

}  // namespace Detail

int logFilterV(int level, const char* module, const char* file, const char* /*function*/, int line,
               const char* revision, const char* format, va_list args) {
    if (level > g_logLevel.load(std::memory_order_relaxed)) return 0;
    // Levels outside the tables have no word or colour: such calls are dropped.
    if (!levelInTable(level) || format == nullptr) return 0;

    CThreadSpecific& guard = nestedGuard();
    void* inside = nullptr;
    guard.get(inside);
    if (inside != nullptr) {
        std::vprintf(format, args);
        return 0;
    }
    guard.set(reinterpret_cast<void*>(1));

    char buf[kLineBuffer];
    int length =
        buildLine(buf, level, module, baseName(file), line, revision, format, args, nullptr);
    printLogText(level, buf);
    noteLogLine(level, buf);

    guard.set(nullptr);
    return length;
}

int logFilter(int level, const char* module, const char* file, const char* function, int line,
              const char* revision, const char* format, ...) {
    if (level > g_logLevel.load(std::memory_order_relaxed)) return 0;
    va_list args;
    va_start(args, format);
    int n = logFilterV(level, module, file, function, line, revision, format, args);
    va_end(args);
    return n;
}

static int logLibNameV(int level, const char* module, const char* format, va_list args) {
    if (level < 1 || level > 6) return 0;
    return logFilterV(level, module, "Unknown", "", 0, "", format, args);
}

int logLibName(int level, const char* module, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = logLibNameV(level, module, format, args);
    va_end(args);
    return n;
}

int getLogLevel() {
    return g_logLevel.load(std::memory_order_relaxed);
}

void setLogColour(LogColour mode) {
    g_colour.store(mode, std::memory_order_relaxed);
}

LogColour getLogColour() {
    return g_colour.load(std::memory_order_relaxed);
}

bool logColourOn() {
    return colourOn();
}

CLogNotes::CLogNotes() : m_outer(t_notes) {
    t_notes = this;
}

CLogNotes::~CLogNotes() {
    t_notes = m_outer;
}

void Detail::noteLogMessage(int level, const char* message) {
    CLogNotes* notes = t_notes;
    if (notes == nullptr || level < logLevelFatal || level > logLevelWarn || message == nullptr)
        return;
    // The program's lines repeat their level after the header ("appwarn ..."): a reason read by
    // a client starts with what went wrong.
    std::string text = message;
    size_t from = text.find_first_not_of(' ');
    for (const char* word : {"appwarn ", "apperror ", "appinfo "})
        if (from != std::string::npos && text.compare(from, std::strlen(word), word) == 0) {
            from = text.find_first_not_of(' ', from + std::strlen(word));
            break;
        }
    text.erase(0, from == std::string::npos ? text.size() : from);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!text.empty()) notes->m_last = text;
}

void setLogLevel(int level) {
    g_logLevel.store(level, std::memory_order_relaxed);
}

}  // namespace Infra
}  // namespace Zorvan

using namespace Zorvan::Infra;

extern "C" int Infra_logFilter(int level, const char* module, const char* file,
                               const char* /*function*/, int line, const char* revision,
                               const char* format, ...) {
    if (level == 6) level = 5;
    if (level > getLogLevel()) return 0;
    if (level < 0 || level > 6 || format == nullptr) return 0;
    char buf[8192];
    va_list args;
    va_start(args, format);
    // Here a path ending in "/" stays whole.
    const char* shown = file != nullptr ? file : "";
    const char* slash = std::strrchr(shown, '/');
    if (slash != nullptr && slash[1] != '\0') shown = slash + 1;
    int full = 0;
    buildLine(buf, level, module, shown, line, revision, format, args, &full);
    va_end(args);
    printLogText(level, buf);
    noteLogLine(level, buf);
    return full;
}

int logLibName(int level, const char* module, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = Zorvan::Infra::logLibNameV(level, module, format, args);
    va_end(args);
    return n;
}
