// Plane layouts of the internal colour spaces: the sets of plane matrices an image accepts or
// builds, and the alignment of its region of interest.
#ifndef KV_PLUGIN_DATA_IMAGE_LAYOUTS_H
#define KV_PLUGIN_DATA_IMAGE_LAYOUTS_H

#include <cstdint>

#include "plugins/common/data/SyncImage.h"

namespace kvdata {

constexpr int kNoLayout = 1;

// 0, -2 (logged) or kNoLayout when the code has no layout row.
int checkLayout(int code, int32_t w, int32_t h, uint32_t type, SyncMatrix* const* planes,
                int count);
// Builds the own planes of a code (single-matrix form when asked); 0 or -1.
int buildPlanes(int code, int32_t w, int32_t h, uint32_t type, bool single, SyncMatrix** out,
                int32_t* count);
int setRoi(SyncImage* img, const int32_t* rect);
int roiIsValid(const SyncImage* img);

}  // namespace kvdata

#endif
