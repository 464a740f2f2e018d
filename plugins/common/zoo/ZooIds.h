/* Operations only the IDS plug-in's build of the model zoo has: the memory wrappers of its event
 * plug-ins and their model holders, and the rectangle conversions between image pixels and the
 * relative 0..1024 frame of the event-plugin operator. */
#ifndef KV_PLUGIN_ZOO_ZOO_IDS_H
#define KV_PLUGIN_ZOO_ZOO_IDS_H

#include <stdint.h>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "shared/vds/zvivs_pic.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A zero-filled block of `size` bytes from the handle; none for a size of 0 or less. */
void* balg_ox_calloc(ZVIVS_SDK_Utils_MemHndl hndl, int32_t size);
/* 0, or the negative result of the handle's free (logged under "balg_ox"). */
int32_t balg_ox_free(ZVIVS_SDK_Utils_MemHndl hndl, void* ptr);

/* c * 1024 / size and size * c / 1024 per coordinate (x by width, y by height), truncating toward
 * zero; a size of 0 gives 0. Always 0. */
int32_t RectToRect1024(const zvivs_rect_tag* src, int32_t width, int32_t height,
                       zvivs_rect_tag* dst);
int32_t Rect1024ToRect(const zvivs_rect_tag* src, int32_t width, int32_t height,
                       zvivs_rect_tag* dst);

#ifdef __cplusplus
}
#endif

#endif
