// The PTZ location service: turns a target box of the current view (0..1024 on both axes) into
// the absolute pan, tilt and zoom that centre it at a wanted size, and drives the camera there;
// a watcher thread follows each move until it has arrived or 10 s have passed.
#pragma once

#include <stdint.h>

#include "app/calibration/zvivs_multicam.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint8_t reserved[8];
    uint32_t plateWidthWord; /* 0: plate width 120 */
    uint32_t ptzChn;
    uint32_t mounting; /* 1: a pan above 30500 is mirrored */
} LS_CREATE_PARAM;

typedef struct {
    uint32_t plateWidth; /* 0 keeps the current one */
    uint32_t staffType;  /* 1 plate scale */
    uint32_t checkWidth, checkHeight;
    uint8_t scalePercent;
} LS_CFG;

typedef struct {
    int32_t action; /* 1 absolute move */
    int32_t pan, tilt, zoom;
    int32_t zoomType; /* 1 zoom value, 2 real zoom, 3 map value */
} LS_PTZ;

typedef struct {
    int16_t left, top, right, bottom;
} LS_BOX;

typedef struct {
    LS_BOX box;
    uint32_t view;     /* 3: rotated by 180 degrees */
    uint32_t moveType; /* 0 moves the camera */
    uint32_t minZoom, maxZoom;
    double scale;
    LS_PTZ cur;
} LS_REQ;

typedef struct {
    LS_BOX box;
    uint32_t view;
    uint32_t moveType;
    uint32_t minZoom, maxZoom;
} LS_INPUT;

typedef struct {
    int32_t curZoom, curPan, curTilt;
    LS_PTZ target;
} LS_RESULT;

typedef struct {
    LS_BOX box;
    int32_t pan, tilt, zoom;
} LS_RECT_PTZ;

typedef struct LS_SERVICE LS_SERVICE;

int LS_locCreate(const LS_CREATE_PARAM* param, LS_SERVICE** service);
int LS_locDel(LS_SERVICE* s);
int LS_locCfg(LS_SERVICE* s, const LS_CFG* cfg);
int LS_locIsBusy(LS_SERVICE* s, int* busy);
int LS_getPtz(LS_SERVICE* s, LS_PTZ* ptz);
int LS_calc3DLocation(LS_SERVICE* s, const LS_REQ* req, LS_PTZ* out);
int LS_locPtzLoop(LS_SERVICE* s, const LS_PTZ* ptz);
int LS_locate(LS_SERVICE* s, LS_REQ* req, LS_RESULT* out);
int LS_locCarProcess(LS_SERVICE* s, const LS_INPUT* in, LS_RESULT* out);
int LS_LocPlateProcess(LS_SERVICE* s, const LS_INPUT* in, LS_RESULT* out);
int LS_LocPlatePosition(LS_SERVICE* s, const LS_INPUT* in, int16_t pos[2], LS_RESULT* out);
int LS_locRectProcess(LS_SERVICE* s, const LS_INPUT* in, LS_RESULT* out);
int LS_ptzZoomOutTest(LS_SERVICE* s);
/* The single-ball handle's privacy-mask operation on the request (boxes in 1920 x 1080 reference
 * pixels, angles in radians, zoom values as fields of view). */
int LS_privacyMask(LS_SERVICE* s, zvivs_multicam_ptz_batch_t* req);
int LS_remapRect(LS_SERVICE* s, uint32_t view, const LS_RECT_PTZ* src, LS_RECT_PTZ* dst);
int LS_getCurrentFovVal(int ptzChn, int32_t zoom, int32_t* fov);

#ifdef __cplusplus
}
#endif
