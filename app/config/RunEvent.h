// An event: a flag with a condition variable. A waiter blocks until the flag is set; an
// auto-reset event clears the flag again for the waiter that got it.
#pragma once

#include <pthread.h>

struct CRunEvent {
    bool autoReset;
    bool state;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

// Each returns 0 or the POSIX error code.
namespace RunEvent {
int init(CRunEvent* event, bool autoReset);
int destroy(CRunEvent* event);
int set(CRunEvent* event);
int reset(CRunEvent* event);
int wait(CRunEvent* event);
}  // namespace RunEvent
