/* Fixed-size ring buffer of fixed-size records in caller-provided memory: an object's trajectory.
 * One slot always stays free, so a queue of `length` slots holds at most length - 1 records; it is
 * empty exactly when both indexes are 0. Reading an empty queue is no error: the destination is
 * zero-filled. Codes: 0 success, -15 failure. */
#ifndef KV_IVS_BEHAVIOUR_BASE_LOOP_QUEUE_H
#define KV_IVS_BEHAVIOUR_BASE_LOOP_QUEUE_H

#include <stddef.h>
#include <stdint.h>

typedef struct {
    int32_t stride; /* bytes per element */
    int32_t length; /* slots */
    uint8_t* buffer;
    int32_t front; /* slot of the oldest element */
    int32_t rear;  /* slot the next push writes */
} loop_queue_t;

int32_t loop_queue_push(loop_queue_t* q, const void* data);
/* k = 1 is the newest element; the labels only go into the empty-queue warning. */
int32_t loop_queue_get_k_curr_data(const loop_queue_t* q, void* data, int32_t k, const char* caller,
                                   const char* file, int32_t line);
int32_t loop_queue_get_front_data(const loop_queue_t* q, void* data);
int32_t loop_queue_get_size(const loop_queue_t* q);
int32_t loop_queue_set_front_index(loop_queue_t* q, int32_t k);
int32_t loop_queue_memset(loop_queue_t* q);
int32_t loop_queue_memcpy(loop_queue_t* dst, const loop_queue_t* src);

/* The k-th newest element in place (k from 1, as loop_queue_get_k_curr_data takes it), for a queue
 * that holds at least k elements (loop_queue_get_size): what that call would copy out. */
static inline const void* loop_queue_peek_k(const loop_queue_t* q, int32_t k) {
    int32_t i = q->rear - k;
    if (i < 0) i += q->length;
    return q->buffer + (size_t)i * (size_t)q->stride;
}

/* The labels this engine passes to loop_queue_get_k_curr_data. */
#define LOOP_QUEUE_GET_K(q, data, k) \
    loop_queue_get_k_curr_data(q, data, k, "common", "loop_queue", 10086)

#endif
