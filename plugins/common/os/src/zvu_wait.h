/* Waiting places of the queues and mailboxes, on futex words of their own instead of condition
 * variables. A wake with nobody waiting costs no system call, and a woken thread takes the queue's
 * lock back as any locker does: a condition variable leaves the lock marked contended after a
 * wake, which costs one more system call at every unlock that follows. */
#ifndef ZVU_WAIT_H
#define ZVU_WAIT_H

#include <pthread.h>
#include <stdint.h>
#include <time.h>

/* Sleeps while `*word` still reads `seen`, until the absolute CLOCK_MONOTONIC `deadline` (NULL:
 * none). 0 after a wake (or a spurious return: callers look again), ETIMEDOUT when the deadline
 * has passed. A cancellation point: the thread is cancellable only inside the system call, where
 * it holds no lock; when it is cancelled there, `cancelled(arg)` runs first, to put right what the
 * waiter had registered, and the thread unwinds to its callers' clean-up handlers. */
int zvu_futex_wait(uint32_t* word, uint32_t seen, const struct timespec* deadline,
                   void (*cancelled)(void*), void* arg);
/* Wakes up to `n` threads sleeping on `word`. */
void zvu_futex_wake(uint32_t* word, uint32_t n);

/* An event count that each wake raises, with the number of its waiters and of the wakes sent to
 * them that none has taken up yet; all three under the lock of the queue it belongs to. */
typedef struct {
    uint32_t seq;
    uint32_t waiters;
    uint32_t wakes;
} ZvuWaitQ;

/* With `mtx` held: lets it go, sleeps until a wake, the deadline or a spurious return, and takes
 * it again; ETIMEDOUT when the deadline has passed, else 0. A thread cancelled inside unwinds
 * without the lock and without its place among the waiters; a wake that may have been meant for
 * it goes on to another waiter. */
int zvu_waitq_wait(ZvuWaitQ* w, pthread_mutex_t* mtx, const struct timespec* deadline);
/* With the lock held: up to `n` wakes for waiters that no wake is on its way to yet; returns how
 * many zvu_waitq_wake is to send, once the lock is free (a woken thread then does not find it
 * held). Nobody waiting: 0, and no system call. */
uint32_t zvu_waitq_claim(ZvuWaitQ* w, uint32_t n);
static inline void zvu_waitq_wake(ZvuWaitQ* w, uint32_t n) {
    if (n > 0) zvu_futex_wake(&w->seq, n);
}

#endif
