// The name a running task leaves for its pool's monitor and statistics console: set on the task's
// thread and read on theirs, so every access goes through the lock of the worker that runs it.
#pragma once

#include <mutex>
#include <string>

namespace zvpipe {

class TaskName {
public:
    // A name nobody else reads: a task run outside a pool.
    TaskName() = default;
    TaskName(std::mutex* lock, std::string* text) : lock_(lock), text_(text) {}
    TaskName(const TaskName&) = delete;
    TaskName& operator=(const TaskName&) = delete;

    TaskName& operator=(const std::string& name) {
        if (!lock_) {
            own_ = name;
            return *this;
        }
        // Only this thread writes the text: reading it here needs no lock, and the same name
        // again (a node running invocation after invocation) costs no lock.
        if (*text_ == name) return *this;
        std::lock_guard<std::mutex> lock(*lock_);
        *text_ = name;
        return *this;
    }
    std::string str() const {
        if (!lock_) return own_;
        std::lock_guard<std::mutex> lock(*lock_);
        return *text_;
    }

private:
    std::mutex* lock_ = nullptr;
    std::string* text_ = nullptr;
    std::string own_;
};

}  // namespace zvpipe
