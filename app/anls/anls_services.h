// The service objects of the analysis service layer, one creator row each, in one list that the
// start-up puts into the scheduling core's interface table before the core starts.
#pragma once

#include <stdint.h>

#include "app/anls/AnlsService.h"

extern "C" {

extern const ANLS_IF_ROW ANLS_ifRows[];
extern const uint32_t ANLS_ifRowNum;

}  // extern "C"
