// Fixed pools for the workflows' per-frame buffers: reference-counted named block pools, listed
// in one registry, and plain memory pools of equal elements. Nothing is allocated after creation.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UTILS_BLK_MAX 128

typedef int (*UTILS_BLK_RELEASE_CB)(void* data, uint64_t user);
typedef int (*UTILS_BLK_DUMP_CB)(void* data, uint64_t user);

typedef struct {
    char name[32];
    uint32_t blockCnt;
    uint32_t blockSize;
    UTILS_BLK_RELEASE_CB releaseCb;
    UTILS_BLK_DUMP_CB dumpCb;
    uint64_t user;
    uint8_t reserved[16];
} UTILS_BLK_POOL_PARAM; /* 80 bytes */

typedef struct UTILS_BLK_POOL UTILS_BLK_POOL;
typedef struct UTILS_BLK UTILS_BLK;

int UTILS_blkInit(void);
int UTILS_blkDeInit(void);
int UTILS_blkCreatePool(const UTILS_BLK_POOL_PARAM* param, UTILS_BLK_POOL** pool);
int UTILS_blkDeletePool(UTILS_BLK_POOL* pool);
int UTILS_blkGet(UTILS_BLK_POOL* pool, UTILS_BLK** block, int32_t waitMs);
void* UTILS_blkGetPtr(UTILS_BLK* block);
int UTILS_blkPtr2Handle(void* data, UTILS_BLK** block);
int UTILS_blkRef(UTILS_BLK* block);
int UTILS_blkPut(UTILS_BLK* block);
int UTILS_blkPutPtr(void* data);
int UTILS_blkDump(UTILS_BLK_POOL* pool);
int UTILS_blkPrintPoolCnt(void);
int UTILS_blkFreeCount(UTILS_BLK_POOL* pool);

typedef struct {
    uint32_t elemSize;
    uint32_t elemCnt;
    uint64_t user[2];
} UTILS_MEMPOOL_PARAM;

typedef struct UTILS_MEMPOOL UTILS_MEMPOOL;

int UTILS_memPoolCreate(const UTILS_MEMPOOL_PARAM* param, UTILS_MEMPOOL** pool);
int UTILS_memPoolGet(UTILS_MEMPOOL* pool, void** data);
int UTILS_memPoolPut(UTILS_MEMPOOL* pool, void* data);
int UTILS_memPoolDel(UTILS_MEMPOOL* pool);
int UTILS_memPoolGetCnt(UTILS_MEMPOOL* pool);

#ifdef __cplusplus
}
#endif
