// The framework's part of the scene records (app/anls/SceneRecords.h): the tables and the builders
// that fill them from the scene's configuration.
//
// Configuration coordinates lie on a 0-8191 grid; the records take them divided by 8 (integer
// division, truncated toward zero, not clamped).
#pragma once

#include <json/value.h>

#include <cstdint>

#include "app/anls/SceneRecords.h"
#include "app/infra/NameValue.h"

namespace Zorvan {
namespace Intelli {

// True for the scene codes whose detail is the traffic detail.
bool isTrafficSceneCode(unsigned code);

// Calibrate-area "Type" and staff "Type" names to their codes.
extern const Infra::NameValue g_calibrateAreaTypeTable[];
extern const Infra::NameValue g_staffTypeTable[];

// A configuration coordinate on the record's grid.
inline int32_t toRecordCoordinate(int32_t value) {
    return value / 8;
}

// The calibrate areas of a calibrate-area configuration (an array): element i is used when it is
// an object and bit (i mod 32) of effectMask is set. As many records as the array has elements
// are allocated; count tells how many were filled. Empty (null, 0) for anything but a non-empty
// array. Free the result with releaseCalibrateAreas.
void buildCalibrateAreas(const Json::Value& config, uint32_t effectMask,
                         CalibrateAreaStruct*& areas, uint32_t& count);
// Frees the points, staffs and third buffer of the first count records, then the array; areas
// becomes null.
void releaseCalibrateAreas(CalibrateAreaStruct*& areas, uint32_t count);
// A staff "Length" in metres as the record's hundredths (rounded half up); false for a value
// that is no number or does not fit the field.
bool staffLengthHundredths(const Json::Value& length, int32_t& hundredths);

}  // namespace Intelli
}  // namespace Zorvan
