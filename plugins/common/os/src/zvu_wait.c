/* Futex waits of the queues and mailboxes. Link tasks end by thread cancellation while they wait
 * for a message, and a bare futex call is no cancellation point: the wait turns asynchronous
 * cancellation on for the system call alone, as the C library's own cancellable calls do, where
 * the thread holds no lock and its registration is left for the clean-up handler to undo. */
#include "plugins/common/os/src/zvu_wait.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

typedef struct {
    void (*cancelled)(void*);
    void* arg;
} WaitCancel;

static void wait_cancelled(void* p) {
    const WaitCancel* c = p;
    c->cancelled(c->arg);
}

int zvu_futex_wait(uint32_t* word, uint32_t seen, const struct timespec* deadline,
                   void (*cancelled)(void*), void* arg) {
    WaitCancel c = {cancelled, arg};
    long r;
    int err;
    int oldType;
    pthread_cleanup_push(wait_cancelled, &c);
    pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, &oldType);
    r = syscall(SYS_futex, word, FUTEX_WAIT_BITSET_PRIVATE, seen, deadline, NULL,
                FUTEX_BITSET_MATCH_ANY);
    err = r == -1 ? errno : 0;
    pthread_setcanceltype(oldType, NULL);
    pthread_cleanup_pop(0);
    return err == ETIMEDOUT ? ETIMEDOUT : 0;
}

void zvu_futex_wake(uint32_t* word, uint32_t n) {
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, n > INT32_MAX ? INT32_MAX : (int)n, NULL, NULL, 0);
}

/* A waiter leaves, woken or not: it takes up one of the wakes on their way, if any. Taking one
 * meant for another only costs a wake too many later; leaving one that was its own behind would
 * keep a later put from waking anybody. */
static void waitq_leave(ZvuWaitQ* w) {
    w->waiters--;
    if (w->wakes > 0) w->wakes--;
    if (w->wakes > w->waiters) w->wakes = w->waiters;
}

uint32_t zvu_waitq_claim(ZvuWaitQ* w, uint32_t n) {
    uint32_t idle = w->waiters - w->wakes;
    uint32_t k = n < idle ? n : idle;
    if (k == 0) return 0;
    w->wakes += k;
    /* Raised under the lock: a waiter that has counted itself but not gone to sleep yet reads
     * another value in the kernel and returns at once. */
    __atomic_store_n(&w->seq, w->seq + 1, __ATOMIC_RELEASE);
    return k;
}

typedef struct {
    ZvuWaitQ* w;
    pthread_mutex_t* mtx;
} WaitQCancel;

static void waitq_cancelled(void* p) {
    const WaitQCancel* c = p;
    pthread_mutex_lock(c->mtx);
    waitq_leave(c->w);
    uint32_t k = zvu_waitq_claim(c->w, 1);
    pthread_mutex_unlock(c->mtx);
    zvu_waitq_wake(c->w, k);
}

int zvu_waitq_wait(ZvuWaitQ* w, pthread_mutex_t* mtx, const struct timespec* deadline) {
    w->waiters++;
    uint32_t seen = w->seq;
    WaitQCancel c = {w, mtx};
    pthread_mutex_unlock(mtx);
    int r = zvu_futex_wait(&w->seq, seen, deadline, waitq_cancelled, &c);
    pthread_mutex_lock(mtx);
    waitq_leave(w);
    return r;
}
