// Collects the lines of the algorithm log while a test runs.
#ifndef KV_PLUGIN_DATA_TEST_LOG_CAPTURE_H
#define KV_PLUGIN_DATA_TEST_LOG_CAPTURE_H

#include <cstdio>
#include <string>

#include "plugins/common/data/alg_log.h"

// Installs itself as the log's writer for its lifetime. Ending it puts the default writer back,
// not one installed before, so captures must not overlap.
class LogCapture {
public:
    LogCapture() {
        // The hook may be local because alg_log_set_output copies its fields.
        alg_log_writer_t hook{&LogCapture::write, this};
        alg_log_set_output(&hook);
    }
    ~LogCapture() { alg_log_set_output(nullptr); }

    bool has(const std::string& text) const { return m_text.find(text) != std::string::npos; }
    const std::string& text() const { return m_text; }
    void clear() { m_text.clear(); }

private:
    static int write(void* user, int, const char* format, va_list* args) {
        char buf[8192];
        va_list copy;
        // Formatting a copy leaves the caller's list unread. Text beyond 8191 characters is cut.
        va_copy(copy, *args);
        int n = std::vsnprintf(buf, sizeof buf, format, copy);
        va_end(copy);
        static_cast<LogCapture*>(user)->m_text += buf;
        return n;
    }
    std::string m_text;
};

// The text a failed argument check logs.
inline std::string checkText(const std::string& cond) {
    return "check parameter \"" + cond + "\" failed!";
}

#endif
