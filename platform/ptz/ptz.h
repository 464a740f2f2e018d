// The camera's PTZ functions, on a simulated head per channel.
//
// Angles are in hundredths of a degree: pan 0..35999, tilt -9000..9000. Zoom values run from 10
// (1x) to 300 (30x) in tenths of the optical zoom; the real zoom is in hundredths (value x 10); the
// map value spreads the zoom range over 0..1023. The head moves toward the commanded position at
// its maximum speeds; the focus reports 3 (settled) once the zoom has stood still for 100 ms.
// Every function returns 0 on success and -1 for a bad argument or channel.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PTZ_MAX_CHANNELS 4
#define PTZ_ZOOM_MIN 10
#define PTZ_ZOOM_MAX 300
#define PTZ_FOCUS_SETTLED 3

/* Zoom types of a move command. */
#define PTZ_ZOOM_VALUE 1
#define PTZ_ZOOM_REAL 2
#define PTZ_ZOOM_MAP 3

/* Move command, 64 bytes. */
typedef struct {
    int32_t pan;
    int32_t panSpeed;
    int32_t reserved0;
    int32_t tilt;
    int32_t tiltSpeed;
    int32_t zoomType;
    int32_t zoom;
    int32_t zoomSpeed;
    int32_t reserved[8];
} PTZ_ABS_MOVE_CMD;

typedef struct {
    int32_t panSpeed; /* hundredths of a degree per second */
    int32_t tiltSpeed;
    int32_t reserved[2];
} PTZ_SPEED;

typedef struct {
    int16_t x, y;          /* optical-axis offset from the image centre, pixels */
    int16_t width, height; /* resolution the offset refers to; 0 when unknown */
} PTZ_OPTICAL_AXIS;

int getAbsolutelyPosition(int chn, int32_t* pan, int32_t* tilt);
int moveAbsolutelyWithZoom(int chn, const PTZ_ABS_MOVE_CMD* cmd, int flag);
int getMaxPanTiltSpeed(int chn, PTZ_SPEED* speed);
int getFovVal(int chn, int32_t zoom,
              int32_t* fov); /* horizontal field of view at that zoom value */
int getZoomValue(int chn, int32_t* zoom);
int getZoomRealValue(int chn, int32_t* real);
int getZoomMapValue(int chn, int32_t* map);
int getMaxZoomValue(int chn, int32_t* zoom);
int convertZoomToRealZoom(int chn, int32_t zoom, int32_t* real);
int convertRealZoomToZoom(int chn, int32_t real, int32_t* zoom);
int getOpticalAxisDeviation(int chn, PTZ_OPTICAL_AXIS* axis);
int getFocusstatus(int chn, uint8_t* status);

/* Stand-in controls for tests: place the head at once (tilt -17999..18000, as a flipped ball
 * reports), or keep the focus from settling. */
int PTZ_SIM_setPosition(int chn, int32_t pan, int32_t tilt, int32_t zoom);
int PTZ_SIM_holdFocus(int chn, int hold);

#ifdef __cplusplus
}
#endif
