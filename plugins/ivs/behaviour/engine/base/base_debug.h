/* Diagnostic writers of the engine: the per-frame dump of everything that entered it (picture,
 * foreground data, detections, tracks) into one directory per run, the picture writer it shares
 * with the scene-change module, directory creation and two local-time texts. Off unless
 * "BALG_TBA_DUMP_SWITCH" names the directory prefix; every path goes through the camera-path
 * helper. A failure costs only its file and a log line. */
#ifndef KV_IVS_BEHAVIOUR_BASE_DEBUG_H
#define KV_IVS_BEHAVIOUR_BASE_DEBUG_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/ivs/behaviour/engine/core/balg_tba_param.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_store.h"

int32_t debug_dump_frame(const tba_input_store_t* p_tba_input, const zvivs_alg_tba_input_t* input,
                         const tba_param_t* p_tba_param);
/* The run directory is fixed by the first dumped frame and kept, with the frame count, for the
 * life of the process; this forgets both, as at the start of the process (for a test that
 * starts a run of its own). */
void debug_dump_forget_run(void);
int32_t debug_save_pic_yuv(const zvivs_pic_v2_t* image, const char* dir, int32_t frame,
                           const char* prefix);
/* Writes the file name into out (capacity cap) and returns out. */
const char* debug_yuv_file_name(int32_t width, int32_t height, int32_t color_space, int32_t frame,
                                const char* prefix, char* out, size_t cap);
int32_t debug_mkdir(const char* path);
int32_t debug_mkdirs(const char* muldir);
/* Local time "YYYY-MM-DD-hh-mm-ss" and "YYYY-MM-DD hh:mm:ss.mmm.uuu", each in a buffer of the
 * calling thread that the next call overwrites. */
const char* get_cur_time_str(void);
/* A whole decimal number that fits 32 bits (console and environment words); false otherwise. */
bool balg_parse_int(const char* text, int32_t* out);
const char* get_cur_time_str_ms(void);

#endif
