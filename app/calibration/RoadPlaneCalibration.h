// The road-plane mapping behind the single-camera handle: a homography from the working frame
// onto a top view, and the scales that turn top-view lengths into real units.
#pragma once

#include <stdint.h>

#include "app/calibration/zvivs_cali.h"

namespace Calib {

struct cali_context_t {
    uint32_t rawPoints[4];  // the calibration points as received (kept, not read)
    int32_t handleType;
    float h[9];  // working frame -> top view, row-major, h8 = 1 once calibrated
    int32_t width, height;
    int32_t topWidth, topHeight;
    int16_t line1[4];
    int16_t line1Top[4];
    int32_t length1;
    int32_t secondLine;
    int16_t line2[4];
    int16_t line2Top[4];
    int32_t length2;
    float acrossScale;  // line 2: length over its top-view length
    float alongScale;   // a copy of the line-1 scale when line 2 is present
    float line1Scale;
    int32_t notCalibrated;
};

void CaliContextInit(cali_context_t* ctx);
int32_t CaliUpdateAlgorithmInfo(cali_context_t* ctx, const zvivs_cali_info_t* info);
int32_t CaliGetLineLength(const cali_context_t* ctx, const int16_t line[4], int32_t* length);
int32_t CaliGetOffsetPoints(const cali_context_t* ctx, const zvivs_cali_offset_t* in,
                            zvivs_cali_offset_t* out, int32_t count);

// The perspective transform mapping four source points onto four destination points (x, y
// pairs), in single precision, through a Jacobi singular value decomposition of the 8 x 8 system.
void cali_get_perspective_transform(const float src[8], const float dst[8], float h[9]);

}  // namespace Calib
