// What the traffic workflow modules share beyond the module frame (wkfl_frame.h): their
// constants (row, magic, scene type, debug name, result threads, default plug-in), the thread
// attributes of every traffic row, the console of "print" / "alg" / "algParam" with its help,
// and the idle wait before rules change.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "app/dsp/wkf_box.h"
#include "app/workflows/wkfl_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WKFL_TRAFFIC_NO_MAGIC 0u /* ATC has none */
/* The row attributes every traffic module carries: the data thread pinned to CPU 1 and the mode
 * word. */
#define WKFL_TRAFFIC_CPU_MASK 0x2
#define WKFL_TRAFFIC_MODE 0x10000

typedef struct {
    const char* module; /* "tfom" */
    uint32_t row;       /* row of the workflow table */
    uint32_t magic;
    uint32_t sceneType;     /* 0: the service's own */
    const char* debugName;  /* registered as "%s_%u" with the channel unless bareName */
    uint8_t bareName;       /* gate, ep, fod */
    const char* threads[3]; /* result threads, in the order they start */
    const char* defaultLib;
    const char* defaultCfg;
    int32_t unknownTag;  /* 0 for the table-driven modules, -1 for the switch-driven */
    uint32_t resultSize; /* the constant part of the result size */
} WKFL_TRAFFIC_MODULE;

/* The object part of a result section: a 32-byte head {kind, 0, length 32 + 36 x n, n}, then n
 * objects of 36 bytes (ATC's, RPSD's track block). */
typedef struct {
    uint8_t kind;
    uint8_t reserved1;
    uint16_t length; /* 2 */
    uint8_t count;   /* 4 */
    uint8_t reserved5[27];
} WKFL_OBJ_HEAD;
typedef struct {
    uint32_t reserved0;
    uint8_t one; /* 4: 1 */
    uint8_t reserved5[3];
    uint8_t type; /* 8 */
    uint8_t reserved9;
    uint16_t length; /* 10: the bytes after the first 8 (28, or more with an extension) */
    uint32_t id;     /* 12 */
    uint8_t state;   /* 16 */
    uint8_t reserved17[3];
    uint8_t mark[4]; /* 20: 132, 16, 0, 1 */
    uint8_t reserved24[4];
    uint16_t box[4]; /* 28: centre x, centre y and the two sizes, in the 8192 space */
} WKFL_OBJ;

/* The mark of a finished object. */
static inline void WKFL_objMark(WKFL_OBJ* o) {
    static const uint8_t kMark[4] = {132, 16, 0, 1};
    memcpy(o->mark, kMark, sizeof kMark);
}
/* An object zeroed but for its fixed bytes: 1 at 4, the length and the mark. */
static inline void WKFL_objStart(WKFL_OBJ* o, uint16_t length) {
    memset(o, 0, sizeof *o);
    o->one = 1;
    o->length = length;
    WKFL_objMark(o);
}

/* The module list: NULL for an unknown name ("park", "gate", "ep", "tred", "tid", "fod", "tfom",
 * "rpsd", "atc", "tds"). */
const WKFL_TRAFFIC_MODULE* WKFL_trafficModule(const char* module);

/* A print flag of the console: the word after "print" and the flag it sets. */
typedef struct {
    const char* word;
    volatile uint8_t* flag;
} WKFL_TRAFFIC_PRINT;

/* The console of a traffic module: "print <flag> 0|1", "alg <cmd> ...", "algParam <text>",
 * otherwise the help lines (each padded to 72 characters). noHandle is logged when the plug-in
 * handle is missing. Returns 0, or the failing call's code. */
int WKFL_trafficDebug(WKFL_FRAME* f, int argc, char** argv, const char* tag,
                      const WKFL_TRAFFIC_PRINT* prints, int printNum, const char* const* help,
                      int helpNum, const char* noHandle);

/* Waits up to `rounds` x `sleepMs` until the plug-in has given back as many results as it was
 * handed frames (*in and *out read under lock). Returns the milliseconds waited, or -1 when it
 * did not become idle. */
int WKFL_trafficIdleWait(OSA_MutexHndl lock, const uint32_t* in, const uint32_t* out, int rounds,
                         uint32_t sleepMs, const char* tag);

/* Takes width, height, stride and colour code of an image record into the video information
 * record (chroma stride with the stride when withUv); 1 when they changed, then the plug-in must
 * be told (UpdateVideoInfo). */
int WKFL_trafficVideoInfo(WKFL_VIDEO_INFO* v, const WKFL_FRAME_REC* d, uint32_t colour, int withUv);

/* GetResult's out record: {8 + used, 0} and the fmm block of `size` bytes holding area type
 * `area` with one section (id 0) of rec's first len bytes. 0, or -1 when a step failed (logged
 * with tag; the head then holds {8, 0}). */
int WKFL_trafficFmmResult(uint8_t* out, uint32_t size, uint16_t area, const uint8_t* rec,
                          uint32_t len, const char* tag);

#ifdef __cplusplus
}

static_assert(sizeof(WKFL_OBJ_HEAD) == 32 && offsetof(WKFL_OBJ_HEAD, length) == 2 &&
                  offsetof(WKFL_OBJ_HEAD, count) == 4,
              "object part head");
static_assert(sizeof(WKFL_OBJ) == 36 && offsetof(WKFL_OBJ, type) == 8 &&
                  offsetof(WKFL_OBJ, length) == 10 && offsetof(WKFL_OBJ, id) == 12 &&
                  offsetof(WKFL_OBJ, state) == 16 && offsetof(WKFL_OBJ, mark) == 20 &&
                  offsetof(WKFL_OBJ, box) == 28,
              "object");
#endif
