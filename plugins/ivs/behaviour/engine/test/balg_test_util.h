// Test helpers of the behaviour engine: capture of the algorithm log, and of standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "plugins/common/data/alg_log.h"

namespace balgtest {

// Collects every algorithm-log line while alive (levels as they are); the default writer returns.
class LogCapture {
public:
    LogCapture() {
        instance() = this;
        alg_log_writer_t w{&LogCapture::write, this};
        alg_log_set_output(&w);
    }
    ~LogCapture() {
        alg_log_set_output(nullptr);
        instance() = nullptr;
    }
    const std::string& text() const { return m_text; }
    bool has(const std::string& s) const { return m_text.find(s) != std::string::npos; }
    size_t count(const std::string& s) const {
        size_t n = 0;
        for (size_t p = m_text.find(s); p != std::string::npos; p = m_text.find(s, p + 1)) ++n;
        return n;
    }
    void clear() { m_text.clear(); }

private:
    static LogCapture*& instance() {
        static LogCapture* p = nullptr;
        return p;
    }
    static int write(void* user, int, const char* format, va_list* args) {
        char buf[8192];
        va_list copy;
        va_copy(copy, *args);
        std::vsnprintf(buf, sizeof buf, format, copy);
        va_end(copy);
        static_cast<LogCapture*>(user)->m_text += buf;
        return 0;
    }
    std::string m_text;
};

// Sets a log module's level for the life of the object.
class ScopedLevel {
public:
    ScopedLevel(const char* module, int32_t level)
        : m_module(module), m_old(alg_log_set_level(module, level)) {}
    ~ScopedLevel() { alg_log_set_level(m_module, m_old); }

private:
    const char* m_module;
    int32_t m_old;
};

// Standard output of a block, for the engine's printed lines.
class StdoutCapture {
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    std::string take() {
        std::fflush(stdout);
        m_done = true;
        return testing::internal::GetCapturedStdout();
    }
    ~StdoutCapture() {
        if (!m_done) testing::internal::GetCapturedStdout();
    }

private:
    bool m_done = false;
};

}  // namespace balgtest
