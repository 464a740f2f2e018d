// The smoke and fire service object ("SmokeFire", scene 79, interface slot 22): the commands of
// the smoke-and-fire workflow and the result block it reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/anls/AnlsService.h"
#include "app/workflows/workflow_smokefire.h"

extern "C" {

#define SMOKEFIRE_SLOT 22
#define SF_RAW_BYTES 16384
#define SF_EVENT_OBJECTS 10

/* The "ISET" and "SCAL" bodies and the result block: app/workflows/workflow_smokefire.h. */

int ANLS_smokeFireCreate(void* node, void** object, void* params);

}  // extern "C"
