/* Binary max-heap of {priority, pointer}, used from index 1. Shared by priority and message queues.
 */
#ifndef ZVU_HEAP_H
#define ZVU_HEAP_H

#include <stdint.h>

typedef struct {
    uint32_t prio;
    void* elem;
} ZvuHeapEntry;

/* Caller has already raised the count: the new entry goes at index `count`. */
static inline void zvu_heap_push(ZvuHeapEntry* h, uint32_t count, uint32_t prio, void* elem) {
    uint32_t i = count;
    h[i].prio = prio;
    h[i].elem = elem;
    while (i > 1 && h[i / 2].prio < h[i].prio) {
        ZvuHeapEntry t = h[i / 2];
        h[i / 2] = h[i];
        h[i] = t;
        i /= 2;
    }
}

/* Removes the root of a heap of `count` entries (count >= 1); the caller lowers the count. */
static inline void* zvu_heap_pop(ZvuHeapEntry* h, uint32_t count) {
    void* top = h[1].elem;
    h[1] = h[count];
    uint32_t n = count - 1;
    uint32_t i = 1;
    while (2 * i <= n) {
        uint32_t c = 2 * i;
        if (c + 1 <= n && h[c + 1].prio >= h[c].prio) c = c + 1;
        if (h[c].prio > h[i].prio) {
            ZvuHeapEntry t = h[c];
            h[c] = h[i];
            h[i] = t;
            i = c;
        } else {
            break;
        }
    }
    return top;
}

#endif
