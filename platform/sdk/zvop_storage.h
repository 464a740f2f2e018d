// Platform storage devices (ZVOP_STORAGE_*): the SD cards, their mounting and status notices.
// The records cross the platform boundary; their sizes and offsets are fixed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define ZVOP_STORAGE_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ZVOP_STORAGE_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define ZVOP_STORAGE_TYPE_LIST 1   /* device type of getDevList */
#define ZVOP_STORAGE_TYPE_SDCARD 3 /* device type of startListenStatus */
#define ZVOP_STORAGE_STATE_MOUNTABLE 3

/* One device of the list, 104 bytes; the caller sets size to 104. */
typedef struct {
    uint16_t size;
    uint8_t reserved2[62];
    char name[40];
} ZVOP_STORAGE_DEV_ENTRY;

/* Device information, 1512 bytes; the caller sets size to 1512. */
typedef struct {
    uint16_t size;
    uint16_t state; /* 3: a card that may be mounted */
    uint16_t partitionNum;
    uint8_t reserved6[138];
    uint32_t totalCapacity;
    uint32_t remainCapacity;
    char mountPath[1360];
} ZVOP_STORAGE_DEV_INFO;

/* Status notice: 1 mount and record the card, 2 unmount and forget it, other forget it. */
typedef struct {
    uint8_t reserved0[4];
    uint16_t statusType;
    uint8_t reserved6[2];
    char name[56];
} ZVOP_STORAGE_STATUS_NOTICE;

typedef void (*ZVOP_STORAGE_STATUS_CB)(const ZVOP_STORAGE_STATUS_NOTICE* notice);

/* Each returns 0 on success. count: in the entries offered, out the entries filled. */
int ZVOP_STORAGE_startListenStatus(int devType, ZVOP_STORAGE_STATUS_CB callback);
int ZVOP_STORAGE_getDevList(int devType, ZVOP_STORAGE_DEV_ENTRY* list, int* count);
int ZVOP_STORAGE_getDevInfo(const char* name, ZVOP_STORAGE_DEV_INFO* info);
int ZVOP_STORAGE_mount(const char* name);
int ZVOP_STORAGE_umount(const char* name);

ZVOP_STORAGE_ASSERT(sizeof(ZVOP_STORAGE_DEV_ENTRY) == 104, "device list entry");
ZVOP_STORAGE_ASSERT(offsetof(ZVOP_STORAGE_DEV_ENTRY, name) == 64, "device name");
ZVOP_STORAGE_ASSERT(sizeof(ZVOP_STORAGE_DEV_INFO) == 1512, "device information");
ZVOP_STORAGE_ASSERT(offsetof(ZVOP_STORAGE_DEV_INFO, state) == 2, "device state");
ZVOP_STORAGE_ASSERT(offsetof(ZVOP_STORAGE_DEV_INFO, partitionNum) == 4, "partitions");
ZVOP_STORAGE_ASSERT(offsetof(ZVOP_STORAGE_DEV_INFO, totalCapacity) == 144, "total capacity");
ZVOP_STORAGE_ASSERT(offsetof(ZVOP_STORAGE_DEV_INFO, remainCapacity) == 148, "remaining");
ZVOP_STORAGE_ASSERT(offsetof(ZVOP_STORAGE_DEV_INFO, mountPath) == 152, "mount path");
ZVOP_STORAGE_ASSERT(offsetof(ZVOP_STORAGE_STATUS_NOTICE, statusType) == 4, "notice status");
ZVOP_STORAGE_ASSERT(offsetof(ZVOP_STORAGE_STATUS_NOTICE, name) == 8, "notice name");

/* Stand-in controls (tests and scenario runs; the program never calls these). */
/* Forgets the cards, mounts and the callback; storage.json is read again at the next call. */
void ZVOP_STORAGE_reset(void);
/* Hands a status notice to the registered callback now; -1 without a callback. */
int ZVOP_STORAGE_notify(const char* name, uint16_t statusType);

#ifdef __cplusplus
}
#endif
