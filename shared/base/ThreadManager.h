// The process-wide list of live threads, with their names, ids, priorities and deadlines.
#pragma once

#include <string>

#include "shared/base/Mutex.h"

namespace Zorvan {
namespace Infra {

struct ThreadInternal;

class ThreadManagerInternal {
public:
    // Created on first use; deleted at exit.
    static ThreadManagerInternal* instance();

    void registerMainThread();
    // Logs the thread table at information level.
    void dumpThreads();
    // Fills text with "name(id)" of every thread whose deadline has passed; true when any.
    bool getTimeoutThreads(std::string& text);

    void addThread(ThreadInternal* thread);
    void removeThread(ThreadInternal* thread);

private:
    ThreadManagerInternal();
    ~ThreadManagerInternal();
    static void destroyAtExit();

    ThreadInternal* m_head;
    CMutex m_mutex;
    int m_mainThreadId;
};

}  // namespace Infra
}  // namespace Zorvan
