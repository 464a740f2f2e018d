/* Multi-camera calibration: a main camera (fixed, fisheye or panoramic) calibrated against a PTZ
 * ball camera, ball-camera location of image boxes, and privacy-mask boxes carried between PTZ
 * positions. ZVIVS_MultiCam_main_sub_CreateHandle fills a caller-owned, zero-initialised table
 * with the operations of the camera combinations the mode record enables; every operation is
 * called through the table and receives the table first. Angles are radians; zoom values are
 * those of the locator's view-angle table (with an empty table, the field of view itself).
 * Operations return 0 on success, -1 for a null argument, a missing calibration record or
 * locator, an allocation or matching failure, -2 for a zero size or an API version mismatch.
 * A handle is used by one thread at a time; progress texts go to the standard output. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZVIVS_MULTICAM_API_VERSION 0x3000000
#define ZVIVS_MULTICAM_MAX_SCREENS 100
#define ZVIVS_MULTICAM_TABLE_ENTRIES 100
#define ZVIVS_MULTICAM_MAX_GROUPS 100

/* Which combinations a handle serves (second argument of the create, 1024 bytes). */
typedef struct {
    uint8_t reserved[668];
    int32_t gun_ball_enable;    /* fixed main camera with a ball camera: any non-zero value */
    int32_t calib_flags;        /* option bits of the computation */
    int32_t single_ball;        /* 1 perspective, 2 linear-angle ball location; others off */
    int32_t main_sub_enable;    /* sphere main camera with a ball camera: exactly 1 */
    int32_t main_sensor_enable; /* main sensor with its own zoom table: exactly 1 */
    uint8_t reserved2[336];
} zvivs_multicam_mode_t;

/* Camera and table parameters (third argument of the create, 2048 bytes). */
typedef struct {
    uint8_t reserved0[8];
    double main_focal; /* gun-ball: pixels; main-sub: sphere factor; main sensor: pixels */
    int32_t main_width;
    int32_t main_height;
    double ball_focal; /* pixels; single-ball variant 2: radians per pixel */
    int32_t ball_width;
    int32_t ball_height;
    int32_t screen_num;       /* at most 100 */
    int32_t pairs_per_screen; /* screen capacity */
    int32_t single_width;
    int32_t single_height;
    double va_keys[ZVIVS_MULTICAM_TABLE_ENTRIES];   /* view-angle table: zoom keys */
    double va_values[ZVIVS_MULTICAM_TABLE_ENTRIES]; /* and fields of view */
    int32_t hVATableLen;
    int32_t add_back; /* 1: the main-sub box location adds the tilt passed in */
    int32_t apiVersion;
    int32_t sensor_width;
    int32_t sensor_height;
    int32_t sensor_table_len; /* clamped to 100 and written back */
    double** sensor_table;    /* two pointers: zoom keys, values */
    uint8_t reserved1[360];
} zvivs_multicam_alg_info_t;

/* Image scale between two frames at neighbouring zoom steps. */
typedef struct {
    double kx, ky; /* scale from the first image to the second */
    double u0, v0; /* zoom centre */
} zvivs_multicam_zoom_step_t;

/* Sizes of an image pair (the pixels are passed separately, 8-bit grey, rows of width bytes). */
typedef struct {
    uint8_t reserved[8];
    int32_t main_width;
    int32_t main_height;
    int32_t ball_width;
    int32_t ball_height;
} zvivs_multicam_image_pair_t;

/* Scene of the geographic and ground conversions. */
typedef struct {
    uint8_t reserved[8];
    double longitude; /* degrees; x of the main camera position for SetCameraModels */
    double latitude;  /* degrees; y of the main camera position */
    double height;    /* z of the main camera position */
    double radius;    /* panorama radius of the ball camera model */
    double du, dv;    /* pixel offsets */
    int32_t mode;     /* 1, 2: point main camera; 2: perspective ball; 1: offsets on set points */
    int32_t ball_width;
    int32_t ball_height;
    uint8_t reserved2[4];
    double ball_focal;
} zvivs_multicam_scene_t;

/* Target of the inverse point transfer. */
typedef struct {
    uint8_t reserved[8];
    int32_t u, v; /* ball pixel */
    double pan, tilt;
    double roll; /* gun-ball form */
    uint8_t reserved2[8];
    double zoom; /* gun-ball form, for the main zoom model */
} zvivs_multicam_transfer_t;

/* Per group: a pointer to an int32 array, or (privacy masks) two int32 values in its place. */
typedef union {
    int32_t* values;
    int32_t pair[2];
} zvivs_multicam_group_ref_t;

/* Pixels of up to 100 source PTZ positions carried to one target position. For privacy_mask a
 * group is one box: x[i].pair = {x0, y0}, y[i].pair = {x1, y1}; the result box is
 * out_x[i].pair = {min x, min y}, out_y[i].pair = {max x, max y}. */
typedef struct {
    uint8_t reserved[8];
    zvivs_multicam_group_ref_t x[ZVIVS_MULTICAM_MAX_GROUPS];
    zvivs_multicam_group_ref_t y[ZVIVS_MULTICAM_MAX_GROUPS];
    double pan[ZVIVS_MULTICAM_MAX_GROUPS];
    double tilt[ZVIVS_MULTICAM_MAX_GROUPS];
    double zoom[ZVIVS_MULTICAM_MAX_GROUPS];
    int32_t group_num;
    uint8_t reserved2[4];
    double target_pan;
    double target_tilt;
    double target_zoom;
    uint8_t reserved3[8];
    zvivs_multicam_group_ref_t out_x[ZVIVS_MULTICAM_MAX_GROUPS];
    zvivs_multicam_group_ref_t out_y[ZVIVS_MULTICAM_MAX_GROUPS];
    int32_t* status[ZVIVS_MULTICAM_MAX_GROUPS]; /* per point: 0, or -1 behind the target view */
    int32_t point_num;                          /* points in every group */
    uint8_t reserved4[4];
} zvivs_multicam_ptz_batch_t;

typedef struct zvivs_multicam_handle zvivs_multicam_handle_t;

struct zvivs_multicam_handle {
    void* priv;
    uint8_t reserved[512];
    void* calibration; /* +520: the two-camera calibration record */
    int32_t calib_flags;
    uint8_t reserved2[4];
    void* single_ball; /* +536: the single-ball locator */
    /* +544; x, y main pixels, u, v ball pixels; the main-sub form ignores the last two angles */
    int32_t (*SetViewPoints)(zvivs_multicam_handle_t* h, const int32_t* x, const int32_t* y,
                             const int32_t* u, const int32_t* v, int32_t view_index, int32_t num,
                             double alpha, double beta, double extra1, double extra2);
    /* +552; the outputs hold a screen's capacity of pairs; got: in the locations per screen
     * (main-sub, screen 0), out the pairs handed on; alpha, beta: the gun-ball form's pose */
    int32_t (*CollectViewPoints)(zvivs_multicam_handle_t* h, const uint8_t* main_image,
                                 const uint8_t* ball_image, int32_t view_index,
                                 const zvivs_multicam_image_pair_t* pair, int32_t* x, int32_t* y,
                                 int32_t* u, double alpha, double beta, int32_t* v, int32_t* got);
    int32_t (*ComputeCalibration)(zvivs_multicam_handle_t* h, int32_t iterations); /* +560 */
    int32_t (*BoxToPtz)(zvivs_multicam_handle_t* h, const int32_t x[2], const int32_t y[2],
                        double* pan, double* tilt, double* zoom, double fill); /* +568 */
    int32_t (*single_ball_locate)(zvivs_multicam_handle_t* h, const int32_t u[2],
                                  const int32_t v[2], double* pan, double* tilt, double* zoom,
                                  double fov, double cur_pan, double cur_tilt,
                                  double fill); /* +576 */
    int32_t (*SetSphereMainCamera)(zvivs_multicam_handle_t* h, int32_t width, int32_t height,
                                   double r); /* +584 */
    int32_t (*SetCameraModels)(zvivs_multicam_handle_t* h,
                               const zvivs_multicam_scene_t* scene); /* +592 */
    int32_t (*SetGeoViewPoints)(zvivs_multicam_handle_t* h, const double* longitude,
                                const double* latitude, const int32_t* u, const int32_t* v,
                                int32_t count, const zvivs_multicam_scene_t* scene); /* +600 */
    int32_t (*GeoToPixel)(zvivs_multicam_handle_t* h, int32_t* u, int32_t* v,
                          const zvivs_multicam_scene_t* scene, double longitude,
                          double latitude); /* +608 */
    int32_t (*privacy_mask)(zvivs_multicam_handle_t* h,
                            zvivs_multicam_ptz_batch_t* batch); /* +616 */
    int32_t (*SetFisheyeMainCamera)(zvivs_multicam_handle_t* h, int32_t width, int32_t height,
                                    double factor); /* +624 */
    int32_t (*PointPairAngles)(zvivs_multicam_handle_t* h, const int32_t x[2], const int32_t y[2],
                               double* pan_diff, double* tilt_diff, double fov, double pan,
                               double tilt); /* +632 */
    int32_t (*PixelGroundDistance)(zvivs_multicam_handle_t* h, int32_t u, int32_t v,
                                   double* distance, double pan, double tilt,
                                   double height); /* +640 */
    int32_t (*SetViewPixelPoints)(zvivs_multicam_handle_t* h, const double* X, const double* Y,
                                  const double* Z, const int32_t* u, const int32_t* v,
                                  int32_t count, const zvivs_multicam_scene_t* scene); /* +648 */
    int32_t (*WorldToPixel)(zvivs_multicam_handle_t* h, int32_t* u, int32_t* v,
                            const zvivs_multicam_scene_t* scene, double X, double Y,
                            double Z); /* +656 */
    int32_t (*PixelToGroundOffset)(zvivs_multicam_handle_t* h, double* first, double* second,
                                   int32_t u, int32_t v, const zvivs_multicam_scene_t* scene,
                                   double plane_height); /* +664 */
    int32_t (*BallToPixelBatch)(zvivs_multicam_handle_t* h,
                                zvivs_multicam_ptz_batch_t* batch); /* +672 */
    int32_t (*PixelToGround)(zvivs_multicam_handle_t* h, int32_t u, int32_t v, int32_t ignored,
                             double* first, double* second, double plane_height); /* +680 */
    int32_t (*HomographyEstimate)(zvivs_multicam_handle_t* h, const double* x, const double* y,
                                  const double* xp, const double* yp, int32_t count,
                                  double H[9]); /* +688 */
    int32_t (*HomographyApply)(zvivs_multicam_handle_t* h, const double H[9], double* u, double* v,
                               double x, double y); /* +696 */
    int32_t (*EstimateZoomStep)(zvivs_multicam_handle_t* h, const uint8_t* first,
                                const uint8_t* second, int32_t width, int32_t height,
                                zvivs_multicam_zoom_step_t* step); /* +704 */
    int32_t (*FitMainZoomModel)(zvivs_multicam_handle_t* h,
                                const zvivs_multicam_zoom_step_t* samples, const double* zoom,
                                int32_t count, int32_t coefficients); /* +712 */
    int32_t (*ScaleBoxMainZoom)(zvivs_multicam_handle_t* h, int32_t x[2], int32_t y[2],
                                double zoom); /* +720 */
    int32_t (*InversePointTransfer)(zvivs_multicam_handle_t* h,
                                    const zvivs_multicam_transfer_t* target, int32_t* x,
                                    int32_t* y); /* +728 */
    int32_t (*FitBallZoomModel)(zvivs_multicam_handle_t* h,
                                const zvivs_multicam_zoom_step_t* samples, const double* zoom,
                                int32_t count, int32_t coefficients); /* +736 */
    int32_t (*ScaleBoxBallZoom)(zvivs_multicam_handle_t* h, int32_t x[2], int32_t y[2],
                                double zoom); /* +744 */
    void* main_sensor;                        /* +752: the main-sensor locator */
    int32_t (*Gun_Point_Trans)(zvivs_multicam_handle_t* h,
                               zvivs_multicam_ptz_batch_t* batch); /* +760 */
};

/* 0, -2 on an API version mismatch (the table untouched) or a null argument, -1 when an
 * allocation fails (what was made stays attached: release it with ZVIVS_MultiCam_DestroyHandle).
 * The main-sensor table length of the information record is clamped to 100 in place. */
int32_t ZVIVS_MultiCam_main_sub_CreateHandle(zvivs_multicam_handle_t* handle,
                                             const zvivs_multicam_mode_t* mode,
                                             zvivs_multicam_alg_info_t* alg_info);
/* Releases what the create made; 0 in all cases, also for a destroyed or never created table. */
int32_t ZVIVS_MultiCam_DestroyHandle(zvivs_multicam_handle_t* handle);

#ifdef __cplusplus
}

static_assert(sizeof(zvivs_multicam_mode_t) == 1024, "mode record");
static_assert(offsetof(zvivs_multicam_mode_t, gun_ball_enable) == 668, "mode record");
static_assert(offsetof(zvivs_multicam_mode_t, single_ball) == 676, "mode record");
static_assert(offsetof(zvivs_multicam_mode_t, main_sensor_enable) == 684, "mode record");
static_assert(sizeof(zvivs_multicam_alg_info_t) == 2048, "algorithm information record");
static_assert(offsetof(zvivs_multicam_alg_info_t, ball_focal) == 24,
              "algorithm information record");
static_assert(offsetof(zvivs_multicam_alg_info_t, screen_num) == 40,
              "algorithm information record");
static_assert(offsetof(zvivs_multicam_alg_info_t, single_width) == 48,
              "algorithm information record");
static_assert(offsetof(zvivs_multicam_alg_info_t, va_keys) == 56, "algorithm information record");
static_assert(offsetof(zvivs_multicam_alg_info_t, va_values) == 856,
              "algorithm information record");
static_assert(offsetof(zvivs_multicam_alg_info_t, hVATableLen) == 1656,
              "algorithm information record");
static_assert(offsetof(zvivs_multicam_alg_info_t, apiVersion) == 1664,
              "algorithm information record");
static_assert(offsetof(zvivs_multicam_alg_info_t, sensor_table_len) == 1676,
              "algorithm information record");
static_assert(offsetof(zvivs_multicam_alg_info_t, sensor_table) == 1680,
              "algorithm information record");
static_assert(sizeof(zvivs_multicam_zoom_step_t) == 32, "zoom step sample");
static_assert(offsetof(zvivs_multicam_image_pair_t, ball_height) == 20, "image pair");
static_assert(offsetof(zvivs_multicam_scene_t, mode) == 56, "scene");
static_assert(offsetof(zvivs_multicam_scene_t, ball_focal) == 72, "scene");
static_assert(offsetof(zvivs_multicam_transfer_t, roll) == 32, "transfer record");
static_assert(offsetof(zvivs_multicam_transfer_t, zoom) == 48, "transfer record");
static_assert(offsetof(zvivs_multicam_ptz_batch_t, y) == 808, "PTZ batch");
static_assert(offsetof(zvivs_multicam_ptz_batch_t, pan) == 1608, "PTZ batch");
static_assert(offsetof(zvivs_multicam_ptz_batch_t, zoom) == 3208, "PTZ batch");
static_assert(offsetof(zvivs_multicam_ptz_batch_t, group_num) == 4008, "PTZ batch");
static_assert(offsetof(zvivs_multicam_ptz_batch_t, target_pan) == 4016, "PTZ batch");
static_assert(offsetof(zvivs_multicam_ptz_batch_t, target_zoom) == 4032, "PTZ batch");
static_assert(offsetof(zvivs_multicam_ptz_batch_t, out_x) == 4048, "PTZ batch");
static_assert(offsetof(zvivs_multicam_ptz_batch_t, out_y) == 4848, "PTZ batch");
static_assert(offsetof(zvivs_multicam_ptz_batch_t, status) == 5648, "PTZ batch");
static_assert(offsetof(zvivs_multicam_ptz_batch_t, point_num) == 6448, "PTZ batch");
static_assert(offsetof(zvivs_multicam_handle_t, calibration) == 520, "handle");
static_assert(offsetof(zvivs_multicam_handle_t, calib_flags) == 528, "handle");
static_assert(offsetof(zvivs_multicam_handle_t, single_ball) == 536, "handle");
static_assert(offsetof(zvivs_multicam_handle_t, SetViewPoints) == 544, "handle");
static_assert(offsetof(zvivs_multicam_handle_t, single_ball_locate) == 576, "handle");
static_assert(offsetof(zvivs_multicam_handle_t, privacy_mask) == 616, "handle");
static_assert(offsetof(zvivs_multicam_handle_t, BallToPixelBatch) == 672, "handle");
static_assert(offsetof(zvivs_multicam_handle_t, HomographyEstimate) == 688, "handle");
static_assert(offsetof(zvivs_multicam_handle_t, InversePointTransfer) == 728, "handle");
static_assert(offsetof(zvivs_multicam_handle_t, ScaleBoxBallZoom) == 744, "handle");
static_assert(offsetof(zvivs_multicam_handle_t, main_sensor) == 752, "handle");
static_assert(offsetof(zvivs_multicam_handle_t, Gun_Point_Trans) == 760, "handle");
#endif
