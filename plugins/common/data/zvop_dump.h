/* Debug dumps of images and matrices: a text description plus one raw file per plane. Every file
 * name must lie inside the dump directory (ZVNNX_DUMP_PATH, default the working directory, resolved
 * as a camera path); names that leave it are refused. */
#ifndef KV_PLUGIN_DATA_ZVOP_DUMP_H
#define KV_PLUGIN_DATA_ZVOP_DUMP_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "plugins/common/data/zvop_types.h"

#ifdef __cplusplus
extern "C" {
#endif

int ZVOP_Image_SaveBinary(zvop_image_t image, const char* file_name);
/* The file `name` stands for, when it lies inside the directory `root` (NULL: the dump directory);
 * both are resolved as camera paths. 0 with the path in `out`, -1 when it lies outside or does not
 * fit in `cap` bytes. */
int ZVOP_Dump_ConfinedPath(const char* root, const char* name, char* out, size_t cap);
int save_matrix_bin(zvop_matrix_t matrix, const char* file_path);
void save_matrix_info(zvop_matrix_t matrix, FILE* file);

#ifdef __cplusplus
}
#endif

#endif
