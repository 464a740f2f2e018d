// Test helpers: capture of the utility log, temporary directories and module bring-up.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_osa.h"
#include "plugins/common/os/zvivs_utils_log.h"

namespace kvpos {

// Collects every log line while alive; the default writer comes back afterwards. The layer's own
// threads (monitors, workers) log at any time, also while a capture goes away: the instance is
// read and written under one lock of the process, so a late line never reaches a capture that
// is gone.
class LogCapture {
public:
    LogCapture() {
        {
            std::lock_guard<std::mutex> g(lock());
            instance() = this;
        }
        ZVIVS_SDK_Utils_LogHolder h{&LogCapture::write};
        ZVIVS_SDK_Utils_LogRegister(&h);
    }
    ~LogCapture() {
        ZVIVS_SDK_Utils_LogResetWriter();
        std::lock_guard<std::mutex> g(lock());
        instance() = nullptr;
    }
    std::string text() {
        std::lock_guard<std::mutex> g(lock());
        return m_text;
    }
    bool has(const std::string& s) { return text().find(s) != std::string::npos; }
    size_t count(const std::string& s) {
        std::string t = text();
        size_t n = 0;
        for (size_t p = t.find(s); p != std::string::npos; p = t.find(s, p + 1)) ++n;
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> g(lock());
        m_text.clear();
    }

private:
    static LogCapture*& instance() {
        static LogCapture* p = nullptr;
        return p;
    }
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static int32_t write(int32_t, int32_t, const char* fmt, va_list ap) {
        char buf[4096];
        vsnprintf(buf, sizeof(buf), fmt, ap);
        std::lock_guard<std::mutex> g(lock());
        if (LogCapture* self = instance()) self->m_text += buf;
        return 0;
    }
    std::string m_text;
};

// For a section whose waits have no time-out of their own (a priority queue, a task's receive, a
// join): when it has not ended within `limit`, the process ends with a message, so a hang fails
// the run instead of stalling it. The limit is one only a hang reaches.
class HangWatch {
public:
    HangWatch(std::chrono::seconds limit, std::string what)
        : m_what(std::move(what)), m_thread([this, limit] {
              std::unique_lock<std::mutex> l(m_m);
              if (m_cv.wait_for(l, limit, [this] { return m_done; })) return;
              std::fprintf(stderr, "%s did not end within %lld s\n", m_what.c_str(),
                           static_cast<long long>(limit.count()));
              std::abort();
          }) {}
    ~HangWatch() {
        {
            std::lock_guard<std::mutex> g(m_m);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    bool m_done = false;
    std::string m_what;
    std::thread m_thread;
};

// Death tests read standard error: send the log there inside the dying statement.
inline void logToStderr() {
    ZVIVS_SDK_Utils_LogHolder h{[](int32_t, int32_t, const char* fmt, va_list ap) -> int32_t {
        vfprintf(stderr, fmt, ap);
        return 0;
    }};
    ZVIVS_SDK_Utils_LogRegister(&h);
}

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/kvpos_XXXXXX";
        m_path = mkdtemp(tmpl);
    }
    // Removed in the process: a shell would fork a process whose OS layer runs threads.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Brings up the synchronisation, queue and time modules the way the SDK start does.
class OsaModules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, ZVIVS_SDK_Osa_MutexInit());
        ASSERT_EQ(0, ZVIVS_SDK_Osa_MsgQInit());
        ASSERT_EQ(0, ZVIVS_SDK_Osa_MbxInit());
        ASSERT_EQ(0, ZVIVS_SDK_Osa_SemInit());
        ASSERT_EQ(0, ZVIVS_SDK_Osa_ThrInit());
        ASSERT_EQ(0, ZVIVS_SDK_Osa_TskInit());
        ASSERT_EQ(0, ZVIVS_SDK_Osa_QueInit());
        ASSERT_EQ(0, ZVIVS_SDK_Osa_QuePriInit());
        ASSERT_EQ(0, ZVIVS_SDK_Osa_TimeInit());
    }
    void TearDown() override {
        // Every test must leave no object behind: a leak makes these stops fail.
        EXPECT_EQ(0, ZVIVS_SDK_Osa_ThrDeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Osa_TskDeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Osa_SemDeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QueDeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Osa_QuePriDeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Osa_MsgQDeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Osa_MbxDeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Osa_TimeDeInit());
        EXPECT_EQ(0, ZVIVS_SDK_Osa_MutexDeInit());
    }
};

// The '|'-separated fields of the report line that holds `key`.
inline std::vector<std::string> fieldsOf(const std::string& text, const std::string& key) {
    std::vector<std::string> out;
    size_t at = text.find(key);
    if (at == std::string::npos) return out;
    size_t begin = text.rfind('\n', at);
    begin = text.find('|', begin == std::string::npos ? 0 : begin);
    size_t end = text.find('\n', at);
    for (size_t p = begin; p < end && p != std::string::npos;) {
        size_t next = text.find('|', p + 1);
        if (next == std::string::npos || next > end) break;
        out.push_back(text.substr(p + 1, next - p - 1));
        p = next;
    }
    return out;
}

inline std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

inline ZVIVS_SDK_DebugPrm reportTo(const std::string& path, uint32_t cmd = 2) {
    ZVIVS_SDK_DebugPrm p{};
    p.cmd = cmd;
    p.path = path.c_str();
    return p;
}

// A pointer queue of `cap` elements; wakeLatest: a put wakes the getter that began to wait last
// (a pool's job queue).
inline ZVIVS_SDK_Osa_QueHndl makeQue(uint32_t cap, const char* name, int32_t wakeLatest = 0) {
    ZVIVS_SDK_Osa_QueAttr a{};
    a.capacity = cap;
    a.wakeLatest = wakeLatest;
    snprintf(a.name, sizeof(a.name), "%s", name);
    ZVIVS_SDK_Osa_QueHndl q = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QueCreate(&q, &a));
    return q;
}

inline ZVIVS_SDK_Osa_QuePriHndl makePrio(uint32_t cap, int32_t prio) {
    ZVIVS_SDK_Osa_QueAttr a{};
    a.capacity = cap;
    a.prio = prio;
    snprintf(a.name, sizeof(a.name), "prioQ");
    ZVIVS_SDK_Osa_QuePriHndl q = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_Osa_QueCreateWithPrio(&q, &a));
    return q;
}

}  // namespace kvpos
