// Algorithm codes to the protocol's codes: object, vehicle and sub types, plate colours, the
// non-motor hat field, positions and polygons.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t UTILS_convObjType(uint32_t algType);
uint32_t UTILS_convAlgObjType(uint32_t algType);
uint32_t UTILS_convAlgSubType(uint32_t subType);
uint32_t UTILS_convVehicleType(uint32_t algType);
uint32_t UTILS_convVehicleTypeBack(uint32_t protoType);
int UTILS_plateColorToRgb(uint32_t color, uint8_t rgb[3]);

typedef struct {
    uint16_t attr; /* bits 6-9: the hat field */
    uint8_t hatType;
} UTILS_NONMOTOR_HAT;
int UTILS_setNonMotorHat(uint32_t hat, UTILS_NONMOTOR_HAT* info);

uint32_t UTILS_convPosType(uint32_t pos);

typedef struct {
    int16_t x, y;
} UTILS_POINT16;
typedef struct {
    int32_t x, y;
} UTILS_POINT32;
typedef struct {
    uint32_t pointNum;
    UTILS_POINT16 points[30];
} UTILS_POLYGON16;
typedef struct {
    uint32_t pointNum;
    const UTILS_POINT32* points;
} UTILS_POLYGON32_REF;
int UTILS_copyPolygon(UTILS_POLYGON16* out, const UTILS_POLYGON32_REF* src);

#ifdef __cplusplus
}
#endif
