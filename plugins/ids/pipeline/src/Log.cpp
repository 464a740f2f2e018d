/*
 * Builds log lines with a configurable prefix, filters them by level masks per module, and
 * delivers them to stderr or to a writer registered by the host. A caller tests IsLogLevelOff,
 * constructs a LogMessage, which writes the prefix, and calls Flush, which passes the line to
 * EmitLogLine; from there it is written at once or queued for a background thread. The shared
 * state sits in one LogState, created on first use and reached through StateRef, which keeps the
 * teardown from freeing it during a read. The setters change entries under the registry mutex and
 * publish the masks as a snapshot, so that level tests take no lock.
 */
#include "plugins/ids/pipeline/Log.h"

#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "plugins/common/os/zvivs_osa_thr.h"

namespace zvpipe {
namespace internal {
// One bit per level; 3 switches on levels 0 and 1. It equals the default_mask of a fresh
// MaskSnapshot, because both are used as they are until the first Publish.
std::atomic<unsigned> g_log_any_mask{3};
}  // namespace internal

namespace {

const char* LevelName(int level) {
    switch (level) {
        case 0:
            return "ERROR";
        case 1:
            return "WARN";
        case 2:
            return "INFO";
        case 3:
            return "DEBUG";
        case 4:
            return "FATAL";
        case 5:
            return "TRACE";
        case 6:
            return "DEBUG";
        default:
            return " ";
    }
}

const char* LevelColour(int level) {
    switch (level) {
        case 1:
            return "\033[1;33m";
        case 2:
            return "\033[0;32;32m";
        case 3:
            return "\033[0;35m";
        case 5:
            return "\033[0;36m";
        case 6:
            return "\033[m";
        default:
            return "\033[0;32;31m";
    }
}

const char kColourReset[] = "\033[m";

// Set while the logger's state is made: the environment is read before the registry exists.
bool g_constructing = false;

// Level masks as one immutable snapshot, swapped whole by the setters, so the per-statement
// level test never takes the registry mutex.
struct MaskSnapshot {
    int default_mask = 3;
    std::unordered_map<std::string, int> masks;
};

struct Registry {
    std::mutex mutex;
    LogModuleEntry default_entry;
    std::unordered_map<std::string, LogModuleEntry> entries;
    LogWriter writer;
    // Atomic because Registered and WriteLogLineNow read it without the mutex; CallLogWriter
    // checks it again under the mutex before it uses the writer.
    std::atomic<bool> registered{false};
    std::shared_ptr<const MaskSnapshot> snapshot = std::make_shared<MaskSnapshot>();
    // Union of every mask: a level no entry has switched on is off without reading the snapshot
    // (a packet copy asks for TRACE each time).

    // Caller holds the mutex.
    void Publish() {
        // A new snapshot is built each time instead of changing the current one, since readers may
        // be searching it; their shared_ptr keeps the old one alive until they finish. With a
        // default mask of 3 and one module at 7 the union is 7, so level 5 is turned down without
        // a lookup.
        auto snap = std::make_shared<MaskSnapshot>();
        snap->default_mask = default_entry.level_mask;
        unsigned any = static_cast<unsigned>(default_entry.level_mask);
        for (const auto& e : entries) {
            snap->masks[e.first] = e.second.level_mask;
            any |= static_cast<unsigned>(e.second.level_mask);
        }
        internal::g_log_any_mask.store(any, std::memory_order_release);
        std::atomic_store(&snapshot, std::shared_ptr<const MaskSnapshot>(std::move(snap)));
    }
    // Returns a copy, so the caller can use the entry after the mutex is released, even if it is
    // changed or dropped meanwhile. A null, empty or unknown name gives the default entry.
    LogModuleEntry Lookup(const char* name) {
        std::lock_guard<std::mutex> lock(mutex);
        if (name && *name) {
            auto it = entries.find(name);
            if (it != entries.end()) return it->second;
        }
        return default_entry;
    }
};

// write_mutex keeps lines from mixing on output, while flush_mutex guards the queue and the flags.
// They are separate so that a slow write doesn't hold up threads that only queue a line.
struct Writer {
    std::mutex write_mutex;
    std::mutex flush_mutex;
    std::condition_variable cv;
    std::deque<std::pair<std::string, int>> queue;
    bool flush_requested = false;
    bool started = false;
    // Set by the teardown: the writer writes what is queued and leaves.
    bool stop = false;
    std::thread thread;
};

// The two settings read from the environment at start-up, with what each one does.
struct EnvSetting {
    const char* name;
    int default_value;
    const char* description;
};
const EnvSetting kLogSilent = {"log_silent", 0, "The log will be completely silent."};
const EnvSetting kLogSync = {"log_sync", 1, "Set log printed synchronously."};

struct LogState {
    int log_silent = 0;
    int log_sync = 1;
    Registry registry;
    Writer writer;
    std::mutex time_mutex;
    struct tm cached_tm {};
    struct timeval cached_tv {};

    LogState() {
        // Without this flag an unreadable setting would make GetFromEnv log a warning, and its
        // StateRef would call CreateState and lock g_state_create a second time on the same
        // thread.
        g_constructing = true;
        log_silent = GetFromEnv(kLogSilent.name, kLogSilent.default_value);
        log_sync = GetFromEnv(kLogSync.name, kLogSync.default_value);
        gettimeofday(&cached_tv, nullptr);
        time_t t = cached_tv.tv_sec;
        localtime_r(&t, &cached_tm);
        g_constructing = false;
    }
};

// The logger's state lives from its first use until the library is unloaded or the process
// exits. A reader holds a StateRef while it reads; the teardown takes the state away first, waits
// for the readers to leave, and only then frees it. A line logged after that goes straight to
// stderr. The globals here have no destructors, so they outlive every other static object.
std::atomic<LogState*> g_state{nullptr};
std::atomic<int> g_state_users{0};
std::atomic<bool> g_state_gone{false};
std::mutex g_state_create;

// Tests both globals again under the mutex: of several threads arriving together one creates the
// state and the others find it. After the teardown it returns null instead of starting a new
// state.
LogState* CreateState() {
    std::lock_guard<std::mutex> lock(g_state_create);
    LogState* state = g_state.load();
    if (!state && !g_state_gone.load()) {
        state = new LogState();
        g_state.store(state);
    }
    return state;
}

class StateRef {
public:
    StateRef() {
        // The count must go up before the pointer is read. The teardown takes the pointer away
        // first and reads the count afterwards, so it either sees this reader or the reader sees
        // null; in the reverse order the state could be freed between the two steps.
        g_state_users.fetch_add(1);
        state_ = g_state.load();
        if (!state_ && !g_state_gone.load()) state_ = CreateState();
    }
    ~StateRef() { g_state_users.fetch_sub(1); }
    StateRef(const StateRef&) = delete;
    StateRef& operator=(const StateRef&) = delete;
    explicit operator bool() const { return state_ != nullptr; }
    LogState* operator->() const { return state_; }
    LogState& operator*() const { return *state_; }

private:
    LogState* state_;
};

bool Registered(const StateRef& st) {
    return st && st->registry.registered;
}

// A line of our own (no host writer registered) goes to stderr, in colour only on a terminal.
bool Coloured(const StateRef& st) {
    return !Registered(st) && isatty(STDERR_FILENO) == 1;
}

void StopWriter(Writer& w) {
    {
        // Setting the flag under the mutex the thread waits with makes sure the wake-up isn't lost
        // between its test and its sleep. The thread exists only if a line was ever queued, hence
        // the joinable test.
        std::lock_guard<std::mutex> lock(w.flush_mutex);
        w.stop = true;
    }
    w.cv.notify_one();
    if (w.thread.joinable()) w.thread.join();
}

struct StateTeardown {
    ~StateTeardown() {
        LogState* state;
        {
            // Under the creation mutex a concurrent CreateState has either finished, and its state
            // is taken here, or it will see g_state_gone and create nothing.
            std::lock_guard<std::mutex> lock(g_state_create);
            g_state_gone.store(true);
            state = g_state.exchange(nullptr);
        }
        if (!state) return;
        // The writer thread uses the state without a StateRef, so the user count doesn't cover it
        // and it must be joined separately.
        StopWriter(state->writer);
        // A thread still inside a log call after a second keeps the state alive: a leak at
        // exit is better than freeing what it reads.
        for (int i = 0; g_state_users.load() != 0; ++i) {
            if (i == 10000) return;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        delete state;
    }
};
const StateTeardown g_state_teardown;

// Writes the last two decimal digits with a leading zero: 7 gives "07".
void WriteTwo(std::ostream& os, int v) {
    os << char('0' + (v / 10) % 10) << char('0' + v % 10);
}

// Derives local time from a cached calendar time plus the seconds passed since, and so calls
// localtime_r only when the day runs over. Cached 10:59:50 and 15 seconds later: secs is 65, mins
// 60 and hours 11, which prints 11:00:05.
void WriteTimeStamp(std::ostream& os, LogState& st) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    std::lock_guard<std::mutex> lock(st.time_mutex);
    long secs = st.cached_tm.tm_sec + (long)(now.tv_sec - st.cached_tv.tv_sec);
    long mins = st.cached_tm.tm_min + secs / 60;
    long hours = st.cached_tm.tm_hour + mins / 60;
    int month, day, hh, mm, ss;
    long usec = now.tv_usec;
    // Past midnight the cached month and day no longer hold, so the cache is renewed: 23:59:50
    // plus 15 seconds gives hours 24.
    if (hours > 23) {
        gettimeofday(&st.cached_tv, nullptr);
        time_t t = st.cached_tv.tv_sec;
        localtime_r(&t, &st.cached_tm);
        month = st.cached_tm.tm_mon + 1;
        day = st.cached_tm.tm_mday;
        hh = st.cached_tm.tm_hour;
        mm = st.cached_tm.tm_min;
        ss = st.cached_tm.tm_sec;
        // The fraction comes from the same clock reading as the renewed seconds, so the two belong
        // together.
        usec = st.cached_tv.tv_usec;
    } else {
        month = st.cached_tm.tm_mon + 1;
        day = st.cached_tm.tm_mday;
        hh = (int)hours;
        mm = (int)(mins % 60);
        ss = (int)(secs % 60);
    }
    WriteTwo(os, month);
    os << '-';
    WriteTwo(os, day);
    os << ' ';
    WriteTwo(os, hh);
    os << ':';
    WriteTwo(os, mm);
    os << ':';
    WriteTwo(os, ss);
    os << '.';
    char digits[7];
    // Filled from the right so that leading zeros are kept: 1234 becomes "001234".
    for (int i = 5; i >= 0; --i) {
        digits[i] = char('0' + usec % 10);
        usec /= 10;
    }
    digits[6] = 0;
    os << digits;
}

// Variadic because the host's callback expects a va_list. The registry mutex is held during the
// call, so UnregisterLogWriter waits for a running callback; in turn the callback must not log or
// change log settings from its own thread, as that would lock the same mutex again.
int CallLogWriter(LogState& st, int level, const char* format, ...) {
    Registry& reg = st.registry;
    int result = 0;
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (reg.registered && reg.writer.write) {
        va_list args;
        va_start(args, format);
        result = reg.writer.write(reg.writer.user, level, format, args);
        va_end(args);
    }
    return result;
}

// The caller holds write_mutex, both in EmitLogLine and in WriterLoop.
void WriteLogLineNow(LogState& st, const std::string& text, int level) {
    if (!st.registry.registered) {
        fputs(text.c_str(), stderr);
        fflush(stderr);
        return;
    }
    std::string line = text;
    if (line.empty() || line.back() != '\n') line += '\n';
    // The text is passed as an argument and not as the format, so a percent sign in a message is
    // not interpreted.
    CallLogWriter(st, ExternalLogLevel(level), "%s", line.c_str());
}

// The teardown joins this thread before it frees the state.
void WriterLoop(LogState* st) {
    Writer& w = st->writer;
    std::unique_lock<std::mutex> lock(w.flush_mutex);
    for (;;) {
        w.cv.wait(lock, [&] { return !w.queue.empty() || w.flush_requested || w.stop; });
        while (!w.queue.empty()) {
            auto item = std::move(w.queue.front());
            w.queue.pop_front();
            // The mutex is released during the write so that other threads can go on queueing; the
            // item was moved out beforehand and no longer depends on the queue.
            lock.unlock();
            {
                std::lock_guard<std::mutex> wl(w.write_mutex);
                WriteLogLineNow(*st, item.first, item.second);
            }
            lock.lock();
        }
        // Tested only once the queue is empty, so a flush or a stop takes effect after the lines
        // queued before it have been written.
        if (w.flush_requested || w.stop) {
            w.flush_requested = false;
            fflush(stderr);
        }
        if (w.stop) return;
    }
}

void QueueLogLine(LogState& st, const std::string& text, int level) {
    Writer& w = st.writer;
    std::lock_guard<std::mutex> lock(w.flush_mutex);
    // The thread is started with the first queued line, so synchronous logging never creates one.
    // The flag is tested under flush_mutex, which prevents a second thread.
    if (!w.started) {
        w.started = true;
        w.thread = std::thread(WriterLoop, &st);
    }
    w.queue.emplace_back(text, level);
    w.cv.notify_one();
}

// Delivers a finished line according to the two environment settings: silent drops it, synchronous
// writes it on the calling thread, otherwise it is queued. The StateRef lives to the end of the
// function and so covers the write as well.
void EmitLogLine(const std::string& text, int level) {
    StateRef st;
    if (!st) {
        fputs(text.c_str(), stderr);
        return;
    }
    if (st->log_silent) return;
    if (st->log_sync) {
        std::lock_guard<std::mutex> lock(st->writer.write_mutex);
        WriteLogLineNow(*st, text, level);
    } else {
        QueueLogLine(*st, text, level);
    }
}

// Makes the entry of a name from the default on first use; "all" drops every own entry. Returns the
// key the setters change ("" for the default entry); they look it up again under the mutex, so a
// concurrent "all" never leaves them holding a freed entry.
std::string GetEntry(const std::string& name) {
    StateRef st;
    if (!st || name.empty()) return std::string();
    Registry& reg = st->registry;
    // The empty key leads the setters to the default entry, so SetModuleLogLevel("all", 7) removes
    // the modules' own masks and then sets the default to 7 for all of them.
    if (name == "all") {
        std::lock_guard<std::mutex> lock(reg.mutex);
        reg.entries.clear();
        reg.Publish();
        return std::string();
    }
    LogModuleEntry copy;
    bool inserted = false;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (reg.entries.find(name) == reg.entries.end()) {
            std::cerr << "insert module: " << name << " pipe log info!" << std::endl;
            copy = reg.default_entry;
            reg.entries.emplace(name, copy);
            reg.Publish();
            inserted = true;
        }
    }
    // Printed from the copy, because once the mutex is released another thread may drop the entry.
    if (inserted) PrintLogEntry(copy, name);
    return name;
}

// Caller holds the registry mutex.
LogModuleEntry& EntryOf(Registry& reg, const std::string& key) {
    if (key.empty()) return reg.default_entry;
    auto it = reg.entries.find(key);
    // The entry may be gone again if another thread used "all" after GetEntry, so it is recreated
    // from the default. The reference returned is valid only while the mutex is held.
    if (it == reg.entries.end()) it = reg.entries.emplace(key, reg.default_entry).first;
    return it->second;
}

void SetMask(const std::string& key, int mask) {
    StateRef st;
    if (!st) return;
    Registry& reg = st->registry;
    std::lock_guard<std::mutex> lock(reg.mutex);
    EntryOf(reg, key).level_mask = mask;
    // IsLogLevelOff reads only the published snapshot, so without this the new mask would have no
    // effect.
    reg.Publish();
}

void CopySwitches(const std::string& key, const LogPrefixConfig& config) {
    StateRef st;
    if (!st) return;
    Registry& reg = st->registry;
    std::lock_guard<std::mutex> lock(reg.mutex);
    // Assigns just the LogPrefixConfig part of the entry. No Publish follows because
    // WriteLogPrefix reads these switches through Lookup, not from the snapshot.
    static_cast<LogPrefixConfig&>(EntryOf(reg, key)) = config;
}

}  // namespace

// Reads an integer setting and falls back to the default if the variable is unset, longer than
// 1024 characters or not a plain number. A number too large for int fails the read as well.
int GetFromEnv(const char* name, int default_value) {
    const char* value = getenv(name);
    if (!value) return default_value;
    if (strlen(value) > 1024) {
        std::cerr << " env of " << name << " too long ,must be <= 1024";
        return default_value;
    }
    std::string copy(value);
    std::istringstream in(copy);
    int v = 0;
    // Trailing characters after the number count as a failed read: "1x" is not a setting.
    if ((in >> v) && (in >> std::ws).eof()) return v;
    // The warning goes through the logger itself, so it is only possible once the state exists;
    // the level test comes first, as LogMessage doesn't make one.
    if (!g_constructing && !IsLogLevelOff("PIPE", kLogWarn)) {
        LogMessage msg("IVS", "PIPE", kLogWarn, "log", "GetFromEnv", 263);
        msg << "Load" << name << "from env(" << value << ") failed, use default" << default_value;
        msg.Flush();
    }
    return default_value;
}

// Returns 1 for off and 0 for on. Bit number level of the mask decides: mask 3 has bit 1 set, so
// level 1 is on, while level 2 is off. A module without its own mask follows the default.
int IsLogLevelOff(const char* sub_module, int level) {
    if (!internal::LevelMaybeOn(level)) return 1;
    StateRef st;
    // After the teardown a level that passed the first test counts as on, and EmitLogLine then
    // sends the line to stderr.
    if (!st) return 0;
    std::shared_ptr<const MaskSnapshot> snap = std::atomic_load(&st->registry.snapshot);
    int mask = snap->default_mask;
    if (sub_module && *sub_module && !snap->masks.empty()) {
        auto it = snap->masks.find(sub_module);
        if (it != snap->masks.end()) mask = it->second;
    }
    return ((unsigned)mask >> ((unsigned)level % 32u) & 1u) ? 0 : 1;
}

// Translates a level to the number handed to the host's writer. The order is not preserved and
// levels 0 and 4 share the value 1, so the result can't be compared or mapped back like a level.
int ExternalLogLevel(int level) {
    switch (level) {
        case 0:
            return 1;
        case 1:
            return 8;
        case 2:
            return 2;
        case 3:
            return 6;
        case 4:
            return 1;
        case 5:
            return 5;
        case 6:
            return 9;
        default:
            return 0;
    }
}

int RegisterLogWriter(const LogWriter* writer) {
    if (!writer || !writer->write) {
        std::cerr << "Error : zvpipe log register!" << std::endl;
        return -1;
    }
    StateRef st;
    if (!st) return -1;
    Registry& reg = st->registry;
    std::lock_guard<std::mutex> lock(reg.mutex);
    std::cerr << "register external log write!" << std::endl;
    // The struct is copied, so the caller needn't keep it, but the function and whatever user
    // refers to must stay valid until UnregisterLogWriter returns. A second registration replaces
    // the first.
    reg.writer = *writer;
    reg.registered = true;
    return 0;
}

int UnregisterLogWriter() {
    StateRef st;
    if (!st) return 0;
    Registry& reg = st->registry;
    // Taking the mutex waits for a callback in progress, so the old writer is not called any more
    // after this returns; later lines go to stderr.
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.registered = false;
    reg.writer = LogWriter();
    std::cerr << "unregister external log write!" << std::endl;
    return 0;
}

// Modules that already have an entry keep their own mask, because it was copied from the default
// when the entry was made.
void SetDefaultLogLevel(int mask) {
    SetMask(std::string(), mask);
    std::cerr << "pipe set log level: " << mask << std::endl;
}

int GetDefaultLogLevel() {
    StateRef st;
    // Without a state the answer is the level a newly made entry starts with.
    if (!st) return LogModuleEntry().level_mask;
    Registry& reg = st->registry;
    std::lock_guard<std::mutex> lock(reg.mutex);
    return reg.default_entry.level_mask;
}

void SetModuleLogLevel(const char* name, int mask) {
    if (!name) {
        SetDefaultLogLevel(mask);
        return;
    }
    // GetEntry has released the registry mutex by the time SetMask locks it; the mutex isn't
    // recursive, so the two steps can't share one lock.
    SetMask(GetEntry(name), mask);
    std::cerr << "pipe set module:" << name << "\n log level:" << mask << std::endl;
}

void PrintLogEntry(const LogModuleEntry& e, const std::string& name) {
    std::ostringstream os;
    os << "pipe module: " << name << " print log info!\n"
       << "print level: " << e.level_mask << "\n"
       << "print prefix keyword:" << e.keyword << " module: " << e.module << " level: " << e.level
       << " time: " << e.time << " pid: " << e.pid << " tid: " << e.tid
       << " filename: " << e.filename << " func: " << e.func << " line: " << e.line << "\n";
    // Put together first and written in one insertion, so that the parts aren't scattered between
    // the output of other threads.
    std::cerr << os.str() << std::flush;
}

namespace LogRegistry {
// Takes over the prefix switches only; the mask in config is left to SetLogConfig, which applies
// it separately.
void SetPrefix(const LogModuleEntry& config) {
    CopySwitches(std::string(), config);
    std::cerr << "pipe set log prefix!" << std::endl;
    StateRef st;
    if (st) PrintLogEntry(st->registry.Lookup(""), "");
}

void SetModulePrefix(const std::string& name, const LogModuleEntry& config) {
    CopySwitches(GetEntry(name), config);
    std::cerr << "pipe set module:" << name << "\n log prefix!" << std::endl;
    StateRef st;
    if (st) PrintLogEntry(st->registry.Lookup(name.c_str()), name);
}
}  // namespace LogRegistry

void SetLogConfig(const LogModuleEntry* config) {
    if (!config) return;
    LogRegistry::SetPrefix(*config);
    SetDefaultLogLevel(config->level_mask);
}

void SetModuleLogConfig(const char* name, const LogModuleEntry* config) {
    if (!config) return;
    if (!name) {
        SetLogConfig(config);
        return;
    }
    LogRegistry::SetModulePrefix(name, *config);
    // This finds the entry SetModulePrefix has just made. For "all" both calls yield the empty
    // key, so switches and mask end up in the default entry.
    SetMask(GetEntry(name), config->level_mask);
    std::cerr << "pipe set module:" << name << "\n log level:" << config->level_mask << std::endl;
}

// Writes up to two bracketed groups, chosen by the module's switches. With all of them on, a line
// starts like "[IVS_PIPE][WARN 03-07 09:05:02.001234 P:12 T:34 log:GetFromEnv:263]".
void WriteLogPrefix(std::ostream& os, const char* keyword, const char* sub_module, int level,
                    const char* file, const char* function, int line) {
    StateRef st;
    // The colour stays on for the message text as well; LogMessage::Flush or ZvpipeLogFatal
    // appends the reset.
    if (Coloured(st)) os << LevelColour(level);
    // One copy is used for the whole prefix, so a setter running at the same time can't change the
    // switches halfway through a line.
    const LogModuleEntry e = st ? st->registry.Lookup(sub_module) : LogModuleEntry();
    if (st && !st->log_sync) os << ' ';
    // A null text fails the stream where it would be written: the line keeps what came before.
    auto put = [&os](const char* text) {
        if (text)
            os << text;
        else
            os.setstate(std::ios::badbit);
    };
    if (e.keyword || e.module) {
        os << '[';
        if (e.keyword) put(keyword);
        if (e.keyword && e.module) os << '_';
        if (e.module) os << (sub_module ? sub_module : "");
        os << ']';
    }
    if (!(e.level || e.time || e.pid || e.tid || e.filename || e.func || e.line)) return;
    os << '[';
    bool blank = false;
    // Puts a blank before each field but the first, whichever fields are on, so that the group
    // never starts with one.
    auto sep = [&] {
        if (blank) os << ' ';
        blank = true;
    };
    if (e.level) {
        sep();
        os << LevelName(level);
    }
    if (e.time) {
        sep();
        if (st) WriteTimeStamp(os, *st);
    }
    if (e.pid) {
        sep();
        os << "P:" << ZVIVS_SDK_Osa_GetPid();
    }
    if (e.tid) {
        sep();
        os << "T:" << ZVIVS_SDK_Osa_GetTid();
    }
    if (e.filename || e.func || e.line) {
        sep();
        bool colon = false;
        auto csep = [&] {
            if (colon) os << ':';
            colon = true;
        };
        if (e.filename) {
            csep();
            put(file);
        }
        if (e.func) {
            csep();
            put(function);
        }
        if (e.line) {
            csep();
            os << line;
        }
    }
    os << ']';
}

// Writes the prefix without testing the level; that is up to the caller, as GetFromEnv shows.
LogMessage::LogMessage(const char* keyword, const char* sub_module, int level, const char* file,
                       const char* function, int line)
    : sub_module_(sub_module ? sub_module : ""), level_(level) {
    WriteLogPrefix(stream_, keyword, sub_module, level, file, function, line);
}

// Completes the line and delivers it. The stream isn't emptied, so a second call would send the
// same text again.
void LogMessage::Flush() {
    // The reset comes before the newline so that the colour doesn't run into the next line of the
    // terminal.
    if (Coloured(StateRef())) stream_ << kColourReset;
    stream_ << '\n';
    stream_.flush();
    EmitLogLine(stream_.str(), level_);
}

// In queued mode this only leaves a request and returns at once; the writer thread flushes after
// it has emptied the queue. In synchronous mode the lines are already written when the log call
// returns.
void FlushLog() {
    StateRef st;
    if (!st || st->log_sync) {
        fflush(stderr);
        return;
    }
    std::lock_guard<std::mutex> lock(st->writer.flush_mutex);
    st->writer.flush_requested = true;
    st->writer.cv.notify_one();
}

namespace {
std::atomic<internal::FatalEnd> g_fatal_end{nullptr};
}  // namespace

// Writes straight to stderr, past the level masks, the silent setting, the host writer and the
// queue. It doesn't return by itself: the text is repeated every 60 seconds unless the hook leaves
// the loop or ends the process.
void ZvpipeLogFatal(std::ostringstream& stream, const std::string&) {
    if (Coloured(StateRef())) stream << kColourReset;
    const std::string text = "Fatal Error By : " + stream.str() + "\n";
    for (;;) {
        fputs(text.c_str(), stderr);
        fflush(stderr);
        if (internal::FatalEnd end = g_fatal_end.load()) end();
        sleep(60);
    }
}

// The hook runs after each write of the fatal text, and if it returns, the loop continues. A null
// pointer removes it.
void internal::SetFatalEndForTest(FatalEnd end) {
    g_fatal_end.store(end);
}

namespace internal {
// Returns a pointer into the argument, so it lives only as long as the path: "/a/b.cpp" gives
// "b.cpp", a path without a slash is returned whole, and null stays null.
const char* LogBaseName(const char* path) {
    if (!path) return path;
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Moves the cached clock reading and its calendar form together, as WriteTimeStamp counts from one
// to the other. A moment two days back makes hours at least 48, so the next stamp renews the
// cache.
void SetLogTimeCache(long when) {
    StateRef st;
    if (!st) return;
    std::lock_guard<std::mutex> lock(st->time_mutex);
    st->cached_tv.tv_sec = static_cast<time_t>(when);
    st->cached_tv.tv_usec = 0;
    const time_t t = static_cast<time_t>(when);
    localtime_r(&t, &st->cached_tm);
}

// Reads both settings again for a running logger. Lines already queued are still written by the
// writer thread if the mode changes to synchronous.
void ReloadLogEnvironment() {
    StateRef st;
    if (!st) return;
    st->log_silent = GetFromEnv(kLogSilent.name, kLogSilent.default_value);
    st->log_sync = GetFromEnv(kLogSync.name, kLogSync.default_value);
}
}  // namespace internal

}  // namespace zvpipe
