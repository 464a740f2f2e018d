/* Atomic counters: one read-modify-write each, acquire and release ordering. */
#include "plugins/common/os/zvivs_osa_atomic.h"

#include "plugins/common/os/src/zvu_internal.h"

int32_t ZVIVS_SDK_Osa_AtomicCreate(ZVIVS_SDK_Osa_AtomicHndl* out,
                                   const ZVIVS_SDK_Osa_AtomicAttr* attr) {
    ZVU_ASSERT(out != NULL && attr != NULL && attr->storage != NULL);
    __atomic_store_n(attr->storage, attr->initVal, __ATOMIC_RELEASE);
    *out = attr->storage;
    return 0;
}

int32_t ZVIVS_SDK_Osa_AtomicDestroy(ZVIVS_SDK_Osa_AtomicHndl a) {
    ZVU_ASSERT(a != NULL);
    return 0;
}

int32_t ZVIVS_SDK_Osa_AtomicAdd(ZVIVS_SDK_Osa_AtomicHndl a) {
    ZVU_ASSERT(a != NULL);
    return __atomic_add_fetch(a, 1, __ATOMIC_ACQ_REL);
}

int32_t ZVIVS_SDK_Osa_AtomicDec(ZVIVS_SDK_Osa_AtomicHndl a) {
    ZVU_ASSERT(a != NULL);
    return __atomic_sub_fetch(a, 1, __ATOMIC_ACQ_REL);
}

int32_t ZVIVS_SDK_Osa_AtomicGet(ZVIVS_SDK_Osa_AtomicHndl a) {
    ZVU_ASSERT(a != NULL);
    return __atomic_fetch_add(a, 0, __ATOMIC_ACQ_REL);
}
