// The parking workflow's recognition step on the PTZ close view: box overlap, the wanted plate
// position, the centred-vehicle choice by sensitivity, completing a vehicle's plate from its
// part boxes, and the votes over the plate store for the plate and the vehicle type.
#pragma once

#include <stdint.h>

#include "app/workflows/pds_record.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PDS_PLATE_STORE 19u
#define PDS_MAX_RECORDS 300u

/* Intersection x 100 / the smaller area, or 0 when there is none or the smaller area x 100 /
 * the larger does not exceed t. */
int PDS_rectOverlap(PDS_RECT a, PDS_RECT b, int t);

/* The plate position to zoom onto: the plate centre's offset from the car centre, scaled by
 * targetZoom / zoomBefore (zoomBefore 0 gives 512), around 512, each clamped to 170..853. */
void PDS_wantedPlatePos(PDS_RECT car, PDS_RECT plate, uint32_t targetZoom, uint32_t zoomBefore,
                        int16_t* x, int16_t* y);

/* A rule's sensitivity: 0 counts as 1, above 10 is 10 (logged). */
int PDS_ruleSensitivity(int32_t chn, uint32_t s);

/* The record with type-mask bit 0, 2 or 3 whose box centre is nearest to (512, 512) (the first
 * of equals); with s in 1..10 only centres strictly inside 512 -/+ s x 512 / 10 on both axes.
 * s 0: no window. Returns the index, or -1. Only the first 300 records are looked at. */
int PDS_pickCentred(const PDS_VEHICLE_REC* recs, uint32_t n, int s);

/* The best part boxes of sub-types 4096 / 4097 overlapping box by more than 69 percent of the
 * part box's area: indices (-1 none) and their overlaps. */
void PDS_findPartBoxes(const PDS_VEHICLE_REC* recs, uint32_t n, PDS_RECT box, int* i4096,
                       int* ov4096, int* i4097, int* ov4097);

/* Completes recs[idx]'s plate from its part boxes (a vehicle) or its vehicle (a part box). */
void PDS_pickPlateForCar(PDS_VEHICLE_REC* recs, uint32_t n, uint32_t idx);

/* The plate vote over the first n (<= 19) store records. Returns the winning index with its
 * moved mark and votes; the winner's plate confidence becomes votes x 255 / 9. */
void PDS_updateBestPlate(PDS_VEHICLE_REC* store, uint32_t n, int* best, int* moved, int* votes);

/* The vehicle-type vote over the first n store records: the most counted type (the first counted
 * of equals) and its votes; n 0 gives type 0 and 0 votes. */
void PDS_voteVehicleType(const PDS_VEHICLE_REC* store, uint32_t n, uint32_t* type, uint32_t* votes);

#ifdef __cplusplus
}
#endif
