/*
 * Moves records in and out of a ring buffer by two slot indexes, copying whole records of stride
 * bytes. Pushing writes at rear and, once the ring is full, gives up the oldest record; reading
 * counts backwards from rear or takes the slot at front. Since a push leaves front and rear
 * different in a ring of two or more slots, both being 0 can stand for empty. The queue struct and
 * its buffer belong to the caller, nothing is allocated or locked here, and threads sharing a
 * queue need their own locking.
 */
#include "plugins/ivs/behaviour/engine/base/base_loop_queue.h"

#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"

namespace {

bool isEmpty(const loop_queue_t* q) {
    return q->front == 0 && q->rear == 0;
}

// Slot i of the queue; indexes beyond the slots (a corrupted record) are never dereferenced.
uint8_t* slot(const loop_queue_t* q, int32_t i) {
    return q->buffer + static_cast<size_t>(i) * static_cast<size_t>(q->stride);
}

// Checks what the slot arithmetic and the copies depend on. The index bounds matter as much as the
// pointers, because nextSlot and the size calculation wrap just once.
bool usable(const loop_queue_t* q) {
    return q != nullptr && q->buffer != nullptr && q->stride > 0 && q->length > 0 &&
           q->front >= 0 && q->front < q->length && q->rear >= 0 && q->rear < q->length;
}

// The slot after i; both indexes are within the slots (usable), so no remainder is needed.
int32_t nextSlot(const loop_queue_t* q, int32_t i) {
    return i + 1 == q->length ? 0 : i + 1;
}

}  // namespace

int32_t loop_queue_push(loop_queue_t* q, const void* data) {
    BALG_CHECK(usable(q), "(p_loop_queue != NULL)", "loop queue push queue is invalid");
    const int32_t next = nextSlot(q, q->rear);
    // A full ring drops its oldest record to make room. With 4 slots, front 0 and rear 3, next is
    // 0, so front moves to 1; slot 3 is then written, rear becomes 0 and the size stays 3.
    if (q->front == next && !isEmpty(q)) q->front = nextSlot(q, q->front);
    BALG_CHECK(data != nullptr, "(data != NULL)", "loop queue push data is null");
    std::memcpy(slot(q, q->rear), data, static_cast<size_t>(q->stride));
    q->rear = next;
    return 0;
}

int32_t loop_queue_get_k_curr_data(const loop_queue_t* q, void* data, int32_t k, const char* caller,
                                   const char* file, int32_t line) {
    BALG_CHECK(data != nullptr, "(data != NULL)", "loop_queue_get_k_curr_data data is null");
    BALG_CHECK(usable(q), "(p_loop_queue != NULL)", "loop_queue_get_k_curr_data queue is invalid");
    if (isEmpty(q)) {
        BALG_LOGW("[%s]call file_name:%s, line:%d, loop_queue_get_k_curr_data queue is empty\n",
                  caller ? caller : "", file ? file : "", line);
        // An empty queue yields a zeroed record and status 0, so the code does not reveal whether
        // a record was found; loop_queue_get_size does.
        std::memset(data, 0, static_cast<size_t>(q->stride));
        return 0;
    }
    // Callers keep k within 1..size; any k stays inside the slots (the remainders only for a k
    // beyond the slots, where the plain wrap would not do).
    int32_t idx = q->rear - k;
    // One added length is enough in this range: with 5 slots, rear 1 and k 3, idx is -2 and
    // becomes slot 3.
    if (k >= 0 && k <= q->length) {
        if (idx < 0) idx += q->length;
    } else {
        // The remainder of a negative number is negative in C++, hence the added length: with 5
        // slots, rear 1 and k 12, -11 gives -1 and then slot 4.
        idx = (idx % q->length + q->length) % q->length;
    }
    std::memcpy(data, slot(q, idx), static_cast<size_t>(q->stride));
    return 0;
}

int32_t loop_queue_get_front_data(const loop_queue_t* q, void* data) {
    BALG_CHECK(data != nullptr, "(data != NULL)", "loop_queue_get_k_curr_data data is null");
    BALG_CHECK(usable(q), "(p_loop_queue != NULL)", "loop_queue_get_front_data queue is invalid");
    if (isEmpty(q)) {
        BALG_LOGW("loop_queue_get_k_curr_data queue is empty\n");
        std::memset(data, 0, static_cast<size_t>(q->stride));
        return 0;
    }
    // The oldest record is copied, not removed; front stays where it is.
    std::memcpy(data, slot(q, q->front), static_cast<size_t>(q->stride));
    return 0;
}

// An unusable queue counts as empty rather than as an error. When rear has wrapped behind front,
// the length is added: front 3 and rear 1 in 5 slots give 3 records.
int32_t loop_queue_get_size(const loop_queue_t* q) {
    if (!usable(q)) return 0;
    const int32_t d = q->rear - q->front;
    return d < 0 ? d + q->length : d;
}

// Shortens the queue to its k newest records by moving front and leaves the data alone. k should
// lie between 1 and the current size. With 5 slots, rear 1 and k 3, front becomes 3, which keeps
// slots 3, 4 and 0.
int32_t loop_queue_set_front_index(loop_queue_t* q, int32_t k) {
    BALG_CHECK(q != nullptr && q->stride * q->length != 0,
               "(p_loop_queue->stride * p_loop_queue->length != 0)",
               "loop_queue_memcpy stride*length is zero");
    q->front = ((q->rear - k) % q->length + q->length) % q->length;
    return 0;
}

// Empties the queue and clears its slots while keeping stride, length and buffer, so it can be
// pushed to again at once. Without a buffer just the indexes are reset.
int32_t loop_queue_memset(loop_queue_t* q) {
    BALG_CHECK(q != nullptr && q->stride * q->length != 0,
               "(p_loop_queue->stride * p_loop_queue->length != 0)",
               "loop_queue_memcpy stride*length is zero");
    q->front = 0;
    q->rear = 0;
    if (q->buffer)
        std::memset(q->buffer, 0, static_cast<size_t>(q->stride) * static_cast<size_t>(q->length));
    return 0;
}

// Copies indexes and records into the destination's own buffer; the buffer pointer is not taken
// over, so both queues stay independent. Stride and length must match, since the slots are copied
// as one block and the indexes keep their meaning only in a ring of the same shape.
int32_t loop_queue_memcpy(loop_queue_t* dst, const loop_queue_t* src) {
    BALG_CHECK(dst != nullptr && src != nullptr, "(p_dst != NULL && p_src != NULL)",
               "loop_queue_memcpy queue is null");
    BALG_CHECK(dst->stride == src->stride, "(p_dst->stride == p_src->stride)",
               "loop_queue_memcpy stride not equ error");
    BALG_CHECK(dst->length == src->length, "(p_dst->length == p_src->length)",
               "loop_queue_memcpy length not equ error");
    BALG_CHECK(src->stride * src->length != 0, "(p_src->stride * p_src->length != 0)",
               "loop_queue_memcpy stride*length is zero");
    dst->front = src->front;
    dst->rear = src->rear;
    if (dst->buffer != src->buffer)
        std::memmove(dst->buffer, src->buffer,
                     static_cast<size_t>(src->stride) * static_cast<size_t>(src->length));
    return 0;
}
