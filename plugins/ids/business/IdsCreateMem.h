// Memory of the creation records: every piece is taken, cleared, from the business operator's
// memory handle and given back to it; a pointer is cleared right after its piece goes back, so
// nothing is freed twice.
#pragma once

#include <string>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ids/business/IdsCreateRecords.h"

namespace zvai {

// The record kinds and their release functions.
enum class IdsCreateKind {
    kOd,
    kOc,
    kMd,
    kAdapter,
    kGeneralFilter,
    kRpc,
    kImageCache,
    kOs,
    kFuncOcr,
    kFuncBa,
    kIg,
    kVqa,
    kAd,
    kVlm,
    kKeyPoint,
    kVotePelk,
    kSp,
    kTba,
    kOt,
};

// A base with its 112-byte platform configuration and 256-byte scene, or null with an error line
// (what was taken is given back).
zvpipe_create_base_t* MallocCreateBase(ZVIVS_SDK_Utils_MemHndl hndl);
// A NUL-terminated copy of text (an empty text gives an empty string, never null); null when the
// handle has no memory.
char* CopyCreateText(ZVIVS_SDK_Utils_MemHndl hndl, const std::string& text);
// Gives back the base and what it points to; an empty base pointer is left alone.
void ReleaseCreateBase(ZVIVS_SDK_Utils_MemHndl hndl, zvpipe_create_base_t** base);
// Gives back a record of the kind with its base and nested pieces, and empties *record.
void ReleaseCreateRecord(ZVIVS_SDK_Utils_MemHndl hndl, IdsCreateKind kind, void** record);
// The result operator's record; the host creation record it borrows is not touched.
void ReleaseResultCreate(ZVIVS_SDK_Utils_MemHndl hndl, business_create_ids_t** record);

}  // namespace zvai
