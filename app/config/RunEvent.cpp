#include "app/config/RunEvent.h"

namespace RunEvent {

int init(CRunEvent* event, bool autoReset) {
    event->autoReset = autoReset;
    event->state = false;
    int rc = pthread_mutex_init(&event->mutex, nullptr);
    if (rc != 0) return rc;
    rc = pthread_cond_init(&event->cond, nullptr);
    if (rc != 0) pthread_mutex_destroy(&event->mutex);
    return rc;
}

int destroy(CRunEvent* event) {
    int rc = pthread_cond_destroy(&event->cond);
    int rc2 = pthread_mutex_destroy(&event->mutex);
    return rc != 0 ? rc : rc2;
}

int set(CRunEvent* event) {
    int rc = pthread_mutex_lock(&event->mutex);
    if (rc != 0) return rc;
    event->state = true;
    rc = pthread_cond_broadcast(&event->cond);
    pthread_mutex_unlock(&event->mutex);
    return rc;
}

int reset(CRunEvent* event) {
    int rc = pthread_mutex_lock(&event->mutex);
    if (rc != 0) return rc;
    event->state = false;
    pthread_mutex_unlock(&event->mutex);
    return 0;
}

int wait(CRunEvent* event) {
    int rc = pthread_mutex_lock(&event->mutex);
    if (rc != 0) return rc;
    while (!event->state) {
        rc = pthread_cond_wait(&event->cond, &event->mutex);
        if (rc != 0) break;
    }
    if (rc == 0 && event->autoReset) event->state = false;
    pthread_mutex_unlock(&event->mutex);
    return rc;
}

}  // namespace RunEvent
