// Collects the pipeline's log lines of one test through the external writer, and restores the
// default levels afterwards.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "plugins/ids/pipeline/Log.h"

namespace zvpipe {
namespace test {

class LogCapture {
public:
    explicit LogCapture(int pipe_mask = 0x7f) {
        LogWriter w;
        w.write = &LogCapture::Write;
        w.user = this;
        RegisterLogWriter(&w);
        SetModuleLogLevel("PIPE", pipe_mask);
        SetModuleLogLevel("AI", pipe_mask);
    }
    ~LogCapture() {
        UnregisterLogWriter();
        SetModuleLogLevel("all", 3);
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(*mutex_);
        return text_;
    }
    bool Contains(const std::string& piece) { return text().find(piece) != std::string::npos; }

private:
    static int Write(void* user, int, const char* format, va_list args) {
        char buf[8192];
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(buf, sizeof(buf), format, copy);
        va_end(copy);
        auto* self = static_cast<LogCapture*>(user);
        std::lock_guard<std::mutex> lock(*self->mutex_);
        self->text_ += buf;
        self->text_ += '\n';
        return 0;
    }
    // On the heap: the thread checker tells mutexes apart by address, and a capture on the stack
    // would share its address with the next case's locks, which the log lines are written under.
    std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
    std::string text_;
};

}  // namespace test
}  // namespace zvpipe
