// The object manager: a fixed number of object slots (with an optional private area each) and a
// per-frame cycle of update, lost check and release.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t maxNum;
    uint32_t serialMode; /* 1: every new object gets a running serial number */
    uint32_t unused0;
    uint32_t lostThreshold; /* consecutive missed frames allowed */
    uint32_t privSize;
    uint32_t unused[7];
} COM_OBJMAG_PARAM; /* 48 bytes */

#define COM_OBJ_NEW 1
#define COM_OBJ_SEEN 2
#define COM_OBJ_LOST 3

typedef struct COM_OBJ_NODE {
    struct COM_OBJ_NODE* next;
    struct COM_OBJ_NODE* prev;
    uint32_t objId;
    uint32_t serial;
    uint8_t state;
    uint8_t slotFlag; /* 0 free, 1 in use, 2 lost and waiting for release */
    uint8_t seen;
    uint8_t pad;
    uint32_t frameCnt;
    uint32_t missCnt;
    void* priv;
} COM_OBJ_NODE; /* 48 bytes */

typedef struct COM_OBJMAG COM_OBJMAG;

int COM_objMagCreate(const COM_OBJMAG_PARAM* param, COM_OBJMAG** mag);
int COM_objMagDelete(COM_OBJMAG* mag);
int COM_objMagReset(COM_OBJMAG* mag);
int COM_objMagNodeUpdate(COM_OBJMAG* mag, uint32_t objId, COM_OBJ_NODE** node);
int COM_objMagCheckLost(COM_OBJMAG* mag, COM_OBJ_NODE*** lostList, uint32_t* lostCnt);
int COM_objMagStateReset(COM_OBJMAG* mag);
int COM_objMagGetNodeById(COM_OBJMAG* mag, uint32_t objId, COM_OBJ_NODE** node);

#ifdef __cplusplus
}
#endif
