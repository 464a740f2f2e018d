#include <dirent.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "plugins/common/os/test/ConsoleCapture.h"
#include "plugins/ids/pipeline/Log.h"

using namespace zvpipe;

namespace {

// Puts the logger back to its start-up settings after each case.
class PipelineLog : public testing::Test {
protected:
    void TearDown() override {
        testing::internal::CaptureStderr();
        UnregisterLogWriter();
        LogModuleEntry defaults;
        SetModuleLogLevel("all", 3);
        LogRegistry::SetPrefix(defaults);
        unsetenv("log_silent");
        unsetenv("log_sync");
        internal::ReloadLogEnvironment();
        testing::internal::GetCapturedStderr();
    }
    static std::string Quiet(void (*fn)()) {
        testing::internal::CaptureStderr();
        fn();
        return testing::internal::GetCapturedStderr();
    }
};

std::string g_written;
int g_level = -1;
int CaptureWriter(void*, int level, const char* format, va_list args) {
    char buf[4096];
    vsnprintf(buf, sizeof buf, format, args);
    g_written += buf;
    g_level = level;
    return 0;
}

bool TidOfThisProcess(const std::string& tid) {
    return access(("/proc/self/task/" + tid).c_str(), F_OK) == 0;
}

}  // namespace

TEST_F(PipelineLog, LineFormWithDefaults) {
    // In the level's colour when stderr is a terminal, plain anywhere else.
    for (kvpos::ConsoleCapture::Kind kind :
         {kvpos::ConsoleCapture::terminal, kvpos::ConsoleCapture::file}) {
        kvpos::ConsoleCapture console(kind, STDERR_FILENO);
        ASSERT_TRUE(console.ready());
        ZVPIPE_LOG(ERROR) << "value" << 42;
        const std::string out = console.text();
        const bool tty = kind == kvpos::ConsoleCapture::terminal;
        const std::regex form(std::string(tty ? "\033\\[0;32;31m" : "") +
                              "\\[IVS_PIPE\\]\\[ERROR \\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6} "
                              "P:(\\d+) T:(\\d+) "
                              "test_log\\.cpp:TestBody:\\d+\\] value 42" +
                              (tty ? "\033\\[m" : "") + "\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(out, m, form)) << out;
        EXPECT_EQ(std::stoi(m[1]), getpid());
        EXPECT_TRUE(TidOfThisProcess(m[2]));
    }
}

// The stamp is the local wall time of the line, to the second: one of the seconds between a
// reading taken before the line and one taken after it. The logger advances the broken-down time
// it cached by the seconds elapsed since, and converts afresh once the hour passes 23: whatever
// the age of the cache, across minutes, hours and midnight, the line shows the time it was made.
namespace {
// The wall clock the logger reads. time() reads a coarse clock that can lag gettimeofday() by a
// scheduler tick, so just after a second turns it still gives the second before.
time_t WallSeconds() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec;
}

// Logs one ERROR line and tells whether its stamp is one of the local seconds from just before
// the line to just after it; the line goes to *out.
bool LoggedWithItsOwnTime(std::string* out) {
    const time_t before = WallSeconds();
    testing::internal::CaptureStderr();
    ZVPIPE_LOG(ERROR) << "stamp";
    *out = testing::internal::GetCapturedStderr();
    const time_t after = WallSeconds();
    for (time_t t = before; t <= after; ++t) {
        struct tm local;
        localtime_r(&t, &local);
        char text[40];
        strftime(text, sizeof text, "[ERROR %m-%d %H:%M:%S.", &local);
        if (out->find(text) != std::string::npos) return true;
    }
    return false;
}
}  // namespace

TEST_F(PipelineLog, TimeStampIsTheLocalTimeOfTheLine) {
    const time_t start = WallSeconds();
    struct tm today;
    localtime_r(&start, &today);
    today.tm_hour = 23;
    today.tm_min = 59;
    today.tm_sec = 59;
    today.tm_mday -= 1;
    today.tm_isdst = -1;
    const time_t lastSecondOfYesterday = mktime(&today);
    const struct {
        const char* title;
        long cached;  // when the cache is made to have been taken; 0: as the logger has it
    } cases[] = {{"as started", 0},
                 {"a minute and a second ago", start - 61},
                 {"an hour, two minutes and five seconds ago", start - 3725},
                 {"the last second of yesterday", lastSecondOfYesterday},
                 {"two days ago", start - 2 * 86400}};
    std::string out;
    for (const auto& c : cases) {
        if (c.cached) internal::SetLogTimeCache(c.cached);
        EXPECT_TRUE(LoggedWithItsOwnTime(&out)) << c.title << ": " << out;
    }
    // Across midnight: in a zone where this line falls half a minute after midnight, a cache taken
    // a minute earlier (23:59:30 of the day before) computes hour 24 and is converted afresh.
    const char* zone = getenv("TZ");
    const std::string savedZone = zone ? zone : "";
    const bool hadZone = zone != nullptr;
    const time_t now = WallSeconds();
    long offset = 30 - static_cast<long>(now % 86400);
    while (offset > 43200) offset -= 86400;
    while (offset <= -43200) offset += 86400;
    char spec[40];
    const long a = offset < 0 ? -offset : offset;
    snprintf(spec, sizeof spec, "KVT%c%02ld:%02ld:%02ld", offset < 0 ? '+' : '-', a / 3600,
             a / 60 % 60, a % 60);
    setenv("TZ", spec, 1);
    tzset();
    internal::SetLogTimeCache(now - 60);
    const bool acrossMidnight = LoggedWithItsOwnTime(&out);
    if (hadZone)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    internal::SetLogTimeCache(WallSeconds());
    EXPECT_TRUE(acrossMidnight) << spec << ": " << out;
}

TEST_F(PipelineLog, LevelMasksPerSubModule) {
    testing::internal::CaptureStderr();
    ZVPIPE_LOG(INFO) << "hidden";
    ZVAI_LOG(INFO) << "hidden";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const std::string first = Quiet([] { SetModuleLogLevel("AI", 15); });
    EXPECT_EQ(first,
              "insert module: AI pipe log info!\n"
              "pipe module: AI print log info!\n"
              "print level: 3\n"
              "print prefix keyword:1 module: 1 level: 1 time: 1 pid: 1 tid: 1 filename: 1 func: 1 "
              "line: 1\n"
              "pipe set module:AI\n log level:15\n");
    EXPECT_EQ(Quiet([] { SetModuleLogLevel("AI", 15); }), "pipe set module:AI\n log level:15\n");
    EXPECT_FALSE(IsLogLevelOff("AI", kLogDebug));
    EXPECT_TRUE(IsLogLevelOff("PIPE", kLogInfo));
    EXPECT_TRUE(IsLogLevelOff("AI", kLogInfo + 32) == IsLogLevelOff("AI", kLogInfo));

    testing::internal::CaptureStderr();
    ZVAI_LOG(INFO) << "shown";
    ZVPIPE_LOG(INFO) << "hidden";
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[IVS_AI][INFO "), std::string::npos);
    EXPECT_EQ(out.find("hidden"), std::string::npos);

    Quiet([] { SetModuleLogLevel("all", 7); });
    EXPECT_EQ(GetDefaultLogLevel(), 7);
    EXPECT_FALSE(IsLogLevelOff("AI", kLogInfo));
    EXPECT_TRUE(IsLogLevelOff("AI", kLogDebug));
}

TEST_F(PipelineLog, PrefixSwitches) {
    struct Case {
        void (*set)(LogModuleEntry&);
        const char* expected;  // regex of the line without colours
    } cases[] = {
        {[](LogModuleEntry& e) {
             e = LogModuleEntry();
             e.keyword = e.module = e.level = e.time = e.pid = e.tid = e.filename = e.func = false;
         },
         "\\[\\d+\\] x"},
        {[](LogModuleEntry& e) {
             e = LogModuleEntry();
             e.level = e.time = e.pid = e.tid = e.filename = e.func = e.line = false;
         },
         "\\[IVS_PIPE\\] x"},
        {[](LogModuleEntry& e) {
             e = LogModuleEntry();
             e.module = e.level = e.time = e.pid = e.tid = e.filename = e.func = e.line = false;
         },
         "\\[IVS\\] x"},
        {[](LogModuleEntry& e) {
             e = LogModuleEntry();
             e.keyword = e.module = e.time = e.pid = e.tid = false;
         },
         "\\[ERROR test_log\\.cpp:TestBody:\\d+\\] x"},
        {[](LogModuleEntry& e) {
             e = LogModuleEntry();
             e.keyword = e.module = e.time = e.pid = e.tid = e.func = false;
         },
         "\\[ERROR test_log\\.cpp:\\d+\\] x"},
    };
    for (const Case& c : cases) {
        LogModuleEntry e;
        c.set(e);
        testing::internal::CaptureStderr();
        LogRegistry::SetPrefix(e);
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        ZVPIPE_LOG(ERROR) << "x";
        const std::string out = testing::internal::GetCapturedStderr();
        const std::regex form(c.expected + std::string("\n"));
        EXPECT_TRUE(std::regex_match(out, form)) << c.expected << " got " << out;
    }
    // The default entry prints under an empty name.
    EXPECT_EQ(Quiet([] {
                  LogRegistry::SetPrefix(LogModuleEntry());
              }).rfind("pipe set log prefix!\npipe module:  print log info!\n", 0),
              0u);
}

TEST_F(PipelineLog, ModuleConfigAndUnknownLevel) {
    LogModuleEntry e;
    e.level_mask = 1 << 7;
    e.time = e.pid = e.tid = e.filename = e.func = e.line = false;
    const std::string set = Quiet([] {});
    (void)set;
    testing::internal::CaptureStderr();
    SetModuleLogConfig("IDS", &e);
    SetModuleLogConfig("IDS", nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("pipe set module:IDS\n log prefix!\n"), std::string::npos);
    EXPECT_NE(log.find("pipe set module:IDS\n log level:128\n"), std::string::npos);
    testing::internal::CaptureStderr();
    ZVPIPE_LOG_MOD("IDS", 7) << "seven";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[IVS_IDS][ ] seven\n");
    // Without a name the record configures the default entry, switches first; each switch is
    // printed under its own label.
    LogModuleEntry d;
    d.level_mask = 7;
    d.tid = d.func = false;
    testing::internal::CaptureStderr();
    SetModuleLogConfig(nullptr, &d);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "pipe set log prefix!\npipe module:  print log info!\nprint level: 3\n"
              "print prefix keyword:1 module: 1 level: 1 time: 1 pid: 1 tid: 0 filename: 1 func: 0 "
              "line: 1\npipe set log level: 7\n");
    EXPECT_EQ(GetDefaultLogLevel(), 7);
    // The writer's level of each log level, ERROR to the second DEBUG, and of an unknown one.
    const int external[] = {1, 8, 2, 6, 1, 5, 9, 0};
    for (int level = 0; level < 8; ++level) EXPECT_EQ(ExternalLogLevel(level), external[level]);
}

TEST_F(PipelineLog, ExternalWriterGetsTextUnchanged) {
    g_written.clear();
    LogWriter none;
    EXPECT_EQ(Quiet([] {
                  LogWriter w;
                  EXPECT_EQ(RegisterLogWriter(&w), -1);
                  EXPECT_EQ(RegisterLogWriter(nullptr), -1);
              }),
              "Error : zvpipe log register!\nError : zvpipe log register!\n");
    (void)none;
    Quiet([] {
        LogWriter w;
        w.write = CaptureWriter;
        EXPECT_EQ(RegisterLogWriter(&w), 0);
    });
    testing::internal::CaptureStderr();
    ZVPIPE_LOG(ERROR) << "%d%s";
    ZVPIPE_LOG(WARN) << "w";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_written.find('\033'), std::string::npos);
    EXPECT_NE(g_written.find("] %d%s\n"), std::string::npos) << g_written;
    EXPECT_EQ(g_level, 8);

    Quiet([] { UnregisterLogWriter(); });
    testing::internal::CaptureStderr();
    ZVPIPE_LOG(ERROR) << "back";
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("[IVS_PIPE]", 0), 0u);
}

TEST_F(PipelineLog, SilentAndQueuedModes) {
    setenv("log_silent", "1", 1);
    internal::ReloadLogEnvironment();
    testing::internal::CaptureStderr();
    ZVPIPE_LOG(ERROR) << "dropped";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    unsetenv("log_silent");
    setenv("log_sync", "0", 1);
    internal::ReloadLogEnvironment();
    testing::internal::CaptureStderr();
    ZVPIPE_LOG(ERROR) << "queued";
    FlushLog();
    std::string out;
    for (int i = 0; i < 200 && out.find("queued") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        fflush(stderr);
        out = testing::internal::GetCapturedStderr();
        if (out.find("queued") == std::string::npos) testing::internal::CaptureStderr();
    }
    EXPECT_NE(out.find(" [IVS_PIPE][ERROR "), std::string::npos) << out;
}

namespace {
std::mutex g_queued_mutex;
std::string g_queued_text;
std::thread::id g_queued_thread;
int QueuedWriter(void*, int, const char* format, va_list args) {
    char buf[4096];
    vsnprintf(buf, sizeof buf, format, args);
    std::lock_guard<std::mutex> lock(g_queued_mutex);
    g_queued_text += buf;
    g_queued_thread = std::this_thread::get_id();
    return 0;
}
}  // namespace

// Queued lines are written by the logger's own thread, so a slow host writer never holds up the
// thread that logs.
TEST_F(PipelineLog, QueuedLinesReachTheWriterFromTheLoggerThread) {
    {
        std::lock_guard<std::mutex> lock(g_queued_mutex);
        g_queued_text.clear();
        g_queued_thread = std::thread::id();
    }
    setenv("log_sync", "0", 1);
    internal::ReloadLogEnvironment();
    Quiet([] {
        LogWriter w;
        w.write = QueuedWriter;
        EXPECT_EQ(RegisterLogWriter(&w), 0);
    });
    ZVPIPE_LOG(ERROR) << "first";
    ZVPIPE_LOG(ERROR) << "second";
    FlushLog();
    std::string text;
    std::thread::id writer;
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard<std::mutex> lock(g_queued_mutex);
            text = g_queued_text;
            writer = g_queued_thread;
        }
        if (text.find("second") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const size_t first = text.find("] first\n");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find("] second\n", first), std::string::npos) << text;
    EXPECT_NE(writer, std::thread::id());
    EXPECT_NE(writer, std::this_thread::get_id());
}

TEST_F(PipelineLog, EnvironmentFallbacks) {
    setenv("KV_PIPE_TEST_ENV", "12", 1);
    EXPECT_EQ(GetFromEnv("KV_PIPE_TEST_ENV", 1), 12);
    setenv("KV_PIPE_TEST_ENV", "abc", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetFromEnv("KV_PIPE_TEST_ENV", 1), 1);
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find(
            "log:GetFromEnv:263] Load KV_PIPE_TEST_ENV from env( abc ) failed, use default 1"),
        std::string::npos);
    setenv("KV_PIPE_TEST_ENV", std::string(1025, '1').c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetFromEnv("KV_PIPE_TEST_ENV", 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              " env of KV_PIPE_TEST_ENV too long ,must be <= 1024");
    EXPECT_EQ(GetFromEnv("KV_PIPE_TEST_ENV_UNSET", 9), 9);
    // Blanks around the number are read past; anything else after it makes the value unread.
    for (const auto& c : std::vector<std::pair<const char*, int>>{{" 5 ", 5}, {"7x", 1}}) {
        setenv("KV_PIPE_TEST_ENV", c.first, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(GetFromEnv("KV_PIPE_TEST_ENV", 1), c.second) << c.first;
        testing::internal::GetCapturedStderr();
    }
    unsetenv("KV_PIPE_TEST_ENV");
}

// Without the test binaries' end the failing thread writes its line and stays parked; the rest of
// the process goes on. Runs in the death test's own process, which ends with the verdict.
void ParkedFatalChild() {
    int fds[2];
    if (pipe(fds) != 0 || dup2(fds[1], 2) < 0) _exit(10);
    internal::SetFatalEndForTest(nullptr);
    std::atomic<bool> returned{false};
    std::thread([&returned] {
        ZVPIPE_LOG_FATAL() << "parked";
        returned = true;
    }).detach();
    std::string seen;
    char buf[512];
    pollfd pfd{fds[0], POLLIN, 0};
    while (seen.find("parked") == std::string::npos) {
        if (poll(&pfd, 1, 30000) <= 0) _exit(11);  // no line within the time-out
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) _exit(12);
        seen.append(buf, static_cast<size_t>(n));
    }
    _exit(seen.find("Fatal Error By : ") != std::string::npos && !returned ? 0 : 13);
}

TEST(PipelineLogDeathTest, FatalParksTheFailingThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ParkedFatalChild(), ::testing::ExitedWithCode(0), "");
}

TEST(PipelineLogDeathTest, FatalLogsOnceAndEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ZVPIPE_LOG_FATAL() << "boom",
                 "Fatal Error By : .*\\[IVS_PIPE\\]\\[FATAL .*\\] boom");
    EXPECT_DEATH(ZVPIPE_CHECK(1 == 2), "Check failed: 1 == 2");
}

// Module setters beside a reset of every module ("all"): whatever the interleaving, a module's
// level is one that was set (AI: 7 from its setter or 3, the default, after a reset; IDS: 3), never
// a level of a freed or half-made entry, and once the race is over the last setting holds.
TEST_F(PipelineLog, SettersRaceWithTheAllReset) {
    testing::internal::CaptureStderr();
    std::atomic<bool> stop{false};
    std::atomic<int> resets{0};
    std::thread reset([&] {
        while (!stop) {
            SetModuleLogLevel("all", 3);
            ++resets;
        }
    });
    int wrong = 0, rounds = 0;
    const auto due = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // At least 2000 rounds, and as many as it takes to overlap 100 resets.
    while ((rounds < 2000 || resets.load() < 100) && std::chrono::steady_clock::now() < due) {
        ++rounds;
        SetModuleLogLevel("AI", 7);
        LogModuleEntry e;
        SetModuleLogConfig("IDS", &e);
        // Both 7 and 3 have errors on and traces off; 3 (IDS) has debug lines off as well.
        wrong += IsLogLevelOff("AI", kLogError) != 0;
        wrong += IsLogLevelOff("AI", kLogTrace) != 1;
        wrong += IsLogLevelOff("IDS", kLogDebug) != 1;
    }
    stop = true;
    reset.join();
    EXPECT_EQ(wrong, 0) << "levels no setter set, in " << rounds << " rounds";
    EXPECT_GE(resets.load(), 100) << "the reset did not overlap the setters";
    SetModuleLogLevel("AI", 7);
    EXPECT_EQ(IsLogLevelOff("AI", kLogInfo), 0);
    EXPECT_EQ(IsLogLevelOff("IDS", kLogInfo), 1);
    SetModuleLogLevel("all", 3);
    EXPECT_EQ(IsLogLevelOff("AI", kLogInfo), 1);
    EXPECT_EQ(IsLogLevelOff("AI", kLogWarn), 0);
    testing::internal::GetCapturedStderr();
}

// A null file or function text ends the line where it would have been written; a null text
// whose switch is off changes nothing.
TEST_F(PipelineLog, NullTextEndsTheLineWhereItIsWritten) {
    struct Case {
        bool filename;
        const char* file;
        const char* function;
        const char* expected;
    } cases[] = {
        {true, nullptr, "f", "[IVS_PIPE][ERROR "},
        {false, nullptr, "f", "[IVS_PIPE][ERROR f] x\n"},
        {true, "file", nullptr, "[IVS_PIPE][ERROR file:"},
    };
    for (const Case& c : cases) {
        LogModuleEntry e;
        e.time = e.pid = e.tid = e.line = false;
        e.filename = c.filename;
        Quiet([] {});
        testing::internal::CaptureStderr();
        LogRegistry::SetPrefix(e);
        testing::internal::GetCapturedStderr();
        kvpos::ConsoleCapture console(kvpos::ConsoleCapture::file, STDERR_FILENO);
        ASSERT_TRUE(console.ready());
        {
            LogMessage msg("IVS", "PIPE", kLogError, c.file, c.function, 1);
            msg << "x";
            msg.Flush();
        }
        EXPECT_EQ(console.text(), c.expected);
    }
}
