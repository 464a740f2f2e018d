// A keyed record store: fixed-length records ordered by a 32-bit key, with a last-access time per
// record; an insertion past the capacity purges the records not accessed within the expiry.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int32_t capacity;
    int32_t recordLen;
    uint32_t expiryMs;
    uint64_t user;
} EM_PARAM;

/* visitor(key, user value, record data, out action): action 2 removes the record. */
typedef int (*EM_VISITOR)(int32_t key, uint64_t user, void* data, int* action);

typedef struct EM_STORE {
    int (*insert)(struct EM_STORE* s, int32_t key, const void* data);
    void* (*find)(struct EM_STORE* s, int32_t key);
    int (*take)(struct EM_STORE* s, int32_t key, void* out);
    int (*count)(struct EM_STORE* s);
    int (*clear)(struct EM_STORE* s);
    int (*forEach)(struct EM_STORE* s, EM_VISITOR visitor);
    int (*dump)(struct EM_STORE* s);
    int (*destroy)(struct EM_STORE* s);
    void* priv;
    uint64_t user;
} EM_STORE;

EM_STORE* em_create(const EM_PARAM* param);
int em_insert(EM_STORE* s, int32_t key, const void* data);
void* em_find(EM_STORE* s, int32_t key);
int em_take(EM_STORE* s, int32_t key, void* out);
int em_count(EM_STORE* s);
int em_clear(EM_STORE* s);
int em_forEach(EM_STORE* s, EM_VISITOR visitor);
int em_dump(EM_STORE* s);
int em_destroy(EM_STORE* s);

#ifdef __cplusplus
}
#endif
