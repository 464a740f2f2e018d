/* A single fixed camera over flat ground, described by its height, its focal length (pixels of a
 * square calibration image) and its pitch (0 looks straight down). It turns image rectangles of
 * upright objects into real widths and heights and image points into ground distances; the three
 * numbers are fitted to rectangles of objects of one known height by a Levenberg-Marquardt search.
 * Stateless: the engine's calibration handle owns the records. The fit prints its progress. */
#ifndef KV_IVS_BEHAVIOUR_BASE_CALIBRATE_H
#define KV_IVS_BEHAVIOUR_BASE_CALIBRATE_H

#include <stdint.h>

#include "plugins/ivs/behaviour/engine/base/base_types.h"
#include "plugins/ivs/behaviour/engine/zvivs_alg_tba.h"

typedef struct {
    double camera_height; /* in the unit of the object height (cm) */
    double camera_focus;  /* pixels of the calibration image */
    double camera_pitch;  /* radians from the downward vertical */
    struct {
        int32_t width;
        int32_t height;
    } cali_image_size;
} base_calibrate_camera_t;

/* 0, or -1 for a null record, a count below 1, a null rectangle list, or a fit that does not end
 * at a camera: no convergence within max_iter, or an end point that sees a reference foot off the
 * ground (the camera is untouched in every failure). A negative max_iter means 200; 0 takes the
 * start values. */
int32_t base_calibrate_create(base_calibrate_camera_t* camera,
                              const zvivs_calirect_monocular_algorithm_info_t* info,
                              int32_t max_iter);
/* The real width (on the bottom row) and height of an upright object; NaN results become 0. */
int32_t base_calibrate_get_obj_size(const base_calibrate_camera_t* camera, zvivs_rect_t rect,
                                    balg_image_size_t frame, double* width, double* height);
int32_t base_calibrate_get_distance(const base_calibrate_camera_t* camera, zvivs_point_t p1,
                                    zvivs_point_t p2, balg_image_size_t frame, double* distance);
/* Lateral offset and depth of the ground point seen at (x, y). */
int32_t base_calibrate_image_to_ground(const base_calibrate_camera_t* camera,
                                       balg_image_size_t frame, double x, double y, double* lateral,
                                       double* depth);

#endif
