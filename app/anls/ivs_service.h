// The IVS (intrusion/behaviour) service object: the commands it sends to the IVS workflow (their
// bodies in the workflow's workflow_ivs_cmd.h), its private record, and the application records
// it reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_ivs_cmd.h"
#include "platform/osa/osa.h"

extern "C" {

#define IVS_SLOT 1
#define IVS_ELEM_DEFAULT 24
#define IVS_RAW_MAX 16384
#define IVS_EVENT_IDS 10
#define IVS_TRAJ_BOXES 36
#define IVS_PRINT_PACKET 0x40u
#define IVS_MODULE_CLASS 7

/* The command bodies: app/workflows/workflow_ivs_cmd.h. */

/* Private record of the IVS service. */
typedef struct {
    ANLS_SVC_HEAD head;
    IVF_NODE* node;
    uint32_t videoSource;
    OSA_MutexHndl lock;
    VideoAnalysePacket packet;
    VideoAnalyseEvent* events;
    VideoAnalyseEventExtra* eventExtras;
    VideoAnalyseObject* objects;
    VideoAnalyseAttr* objectExtras;
    uint32_t* objIdLists;
    VideoAnalyseBox* trajectories;
    uint8_t* rawData;
    VideoAnalyseTrack* extraObjInfo; /* elemPerChn + 1 (the linked objects') */
    uint32_t printFlags;
    uint32_t elemPerChn;
    VideoAnalyser* table;
} ivsVdsPriv;

void ANLS_ivsVdsHelp(void);
int ANLS_ivsVdsCreate(void* node, void** object, void* params);
int ANLS_ivsVdsResult(VideoAnalyser* thiz, void* body);
int ANLS_ivsVdsSetRules(VideoAnalyser* thiz, uint32_t count, const void* rules);

}  // extern "C"
