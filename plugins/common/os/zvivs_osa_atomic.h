/* 32-bit atomic counters on caller-owned storage. */
#ifndef ZVIVS_OSA_ATOMIC_H
#define ZVIVS_OSA_ATOMIC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The reserved block keeps storage at a fixed place: 4 bytes of initVal plus 132 reserved bytes
   make 136, a multiple of 8, so the pointer follows without padding on 32-bit and 64-bit targets
   alike. */
typedef struct {
    int32_t initVal;
    uint8_t reserved[132];
    int32_t* storage; /* caller-owned; the handle is this pointer */
} ZVIVS_SDK_Osa_AtomicAttr;

/* An alias of the caller's int32_t, not an object of its own, so the storage must outlive the last
   call made with the handle. */
typedef int32_t* ZVIVS_SDK_Osa_AtomicHndl;

int32_t ZVIVS_SDK_Osa_AtomicCreate(ZVIVS_SDK_Osa_AtomicHndl* out,
                                   const ZVIVS_SDK_Osa_AtomicAttr* attr);
int32_t ZVIVS_SDK_Osa_AtomicDestroy(ZVIVS_SDK_Osa_AtomicHndl atomic);
int32_t ZVIVS_SDK_Osa_AtomicAdd(ZVIVS_SDK_Osa_AtomicHndl atomic);
int32_t ZVIVS_SDK_Osa_AtomicDec(ZVIVS_SDK_Osa_AtomicHndl atomic);
int32_t ZVIVS_SDK_Osa_AtomicGet(ZVIVS_SDK_Osa_AtomicHndl atomic);

#ifdef __cplusplus
}
#endif

#endif
