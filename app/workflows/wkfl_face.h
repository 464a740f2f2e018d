// The face plug-in as the face workflows bind it (platform/algplugins/zvivs_face.h): the file's
// entry points through ADL_faceOpen, the bring-up in its fixed order (the configuration path in
// "IVS_CFG_FILE" and Init under the shared lock, GetCap, CreateHandle) and the teardown that
// undoes exactly what was done. Each step returns the plug-in's code; the workflow logs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/dsp/adl.h"
#include "platform/algplugins/zvivs_face.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct WKFL_FACE_ALG {
    ADL_FACE_OPS ops;
    char libPath[ADL_SO_PATH_MAX];
    uint8_t libOpen;
    uint8_t inited; /* Init succeeded: Deinit is owed */
    zvivs_face_handle_t* handle;
    zvivs_face_caps_t caps;
} WKFL_FACE_ALG;

/* ADL_faceOpen; -1 for a missing file or path, or when Init, GetCap or CreateHandle is absent. */
int WKFL_faceOpen(WKFL_FACE_ALG* a, const char* libPath);
/* -2 when "IVS_CFG_FILE" could not be set, else Init's code. */
int WKFL_faceInit(WKFL_FACE_ALG* a, const char* cfgPath);
/* Zeroes the create record, sets its size and calls GetCap. */
int WKFL_faceGetCap(WKFL_FACE_ALG* a);
int WKFL_faceCreateHandle(WKFL_FACE_ALG* a);
/* UpdateAlgorithmInfo with the record; -1 without a handle or entry. */
int WKFL_faceCmd(WKFL_FACE_ALG* a, void* record);
/* The byte of a face handle's entry, by its name. */
#define WKFL_FACE_SLOT(member) offsetof(zvivs_face_handle_t, member)
/* Registers {fn, user} through the handle's registration entry at byte `slot` (WKFL_FACE_SLOT);
 * -1 without a handle or entry. */
int WKFL_faceRegister(WKFL_FACE_ALG* a, size_t slot, void* fn, void* user);
/* Destroy (its code in *destroyRc), Deinit when owed (*deinitRc), then closes the file. A failed
 * Destroy keeps the handle: -1, and nothing else is undone. */
int WKFL_faceClose(WKFL_FACE_ALG* a, int* destroyRc, int* deinitRc);

#ifdef __cplusplus
}
#endif
