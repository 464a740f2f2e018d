// Helpers the workflow modules share: frame queues, result blocks, the result task's stop, the
// service's control operation, platform functions, file dumps, CRC-32C and plane geometry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/dsp/ivf_fmm.h"
#include "app/dsp/zvivs_handle.h"
#include "platform/osa/osa.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The leading part of every workflow object these helpers touch. */
typedef struct {
    OSA_QueHndl hFrameQueFree;
    OSA_QueHndl hFrameQueFull;
    struct {
        OSA_SemHndl hSem;
        OSA_ThrHndl hThr;
        volatile uint8_t quit;
        volatile uint8_t running; /* set by the workflow's result thread while it runs */
    } resultTask;
    int (*OpControl)(void* user, uint32_t cmd);
    void* ctrlUser;
} WKFL_COMM_BASE;

typedef struct {
    int16_t x, y;
} WKFL_POINT;

typedef struct {
    int32_t x, y;
} WKFL_POINT32;

/* A point count followed by that many points; the last point connects back to the first. */
typedef struct {
    uint32_t pointNum;
    WKFL_POINT points[];
} WKFL_POLYGON;

typedef struct {
    uint32_t pointNum;
    WKFL_POINT32 points[];
} WKFL_POLYGON32;

/* The frame a workflow holds (it becomes a plug-in image record, zvivs_handle.h). */
typedef struct {
    uint32_t frmSeq;
    uint16_t width, height, stride, format; /* format 3 semi-planar U first, 4 V first */
    uint64_t phyAddr;
    uint64_t virAddr;
} WKFL_FRAME_DESC;

int WKFL_comm_frameQueInit(WKFL_COMM_BASE* base, uint16_t depth);
int WKFL_comm_frameQueDeinit(WKFL_COMM_BASE* base);
int WKFL_comm_fmmBind(IVF_FMM_HANDLE* handle, void* buf, uint32_t size, uint32_t maxShdr,
                      uint16_t areaType);
void* WKFL_comm_fmmGet(IVF_FMM_HANDLE handle, uint32_t len, uint16_t id);
int WKFL_comm_fmmUnBind(IVF_FMM_HANDLE handle);
int WKFL_comm_fini(WKFL_COMM_BASE* base);
int WKFL_comm_ctrlVideoData(WKFL_COMM_BASE* base, uint32_t cmd);
int WKFL_comm_inputSignalCallback_NA(void* ctx, void* arg);
void* DSP_tryToGetSDK(const char* name);
int WKFL_comm_saveFile(const char* fileName, const void* buf, uint32_t len);
int SDCom_appendFile(const char* path, const void* buf, size_t len);
uint32_t SDCom_crc32c(const void* buf, size_t len);
int SDCom_isPointInRegion(const WKFL_POINT* pt, const WKFL_POLYGON* region);
int WKFL_comm_isPointInRegion(const WKFL_POINT* pt, const WKFL_POLYGON* region, uint8_t* inStatus);
int WKFL_comm_isSegmentCross(const WKFL_POINT* a1, const WKFL_POINT* a2, const WKFL_POINT* b1,
                             const WKFL_POINT* b2);
int WKFL_comm_isPointInPolygon(const WKFL_POINT32* pt, const WKFL_POLYGON32* polygon);
double WKFL_comm_vectorAngle(const WKFL_POINT32* start, const WKFL_POINT32* end);
int WKFL_comm_frameToImage(const WKFL_FRAME_DESC* frame, ZVIVS_IMAGE_S* image);

#ifdef __cplusplus
}
#endif
