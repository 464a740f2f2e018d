// Name/value tables that translate the algorithm's object and attribute codes into the words of
// events, snapshots and configurations; colour naming and the new-energy plate refinement.
#pragma once

#include "app/infra/NameValue.h"

#include <json/json.h>

#include <cstdint>

namespace Zorvan {
namespace Intelli {

// Rows {name, value} ended by a row whose name is null; looked up with the foundation's getIndex.
using Infra::getIndex;
using Infra::NameValue;

extern const NameValue sg_cfgObjectType[];
extern const NameValue sg_cfgObjectAction[];
extern const NameValue sg_cfgVideoAnalyseVehicleType[];
extern const NameValue g_splitMethod[];
extern const NameValue sg_cfgPlateCategory[];
extern const NameValue sg_cfgAnimalType[];
extern const NameValue sg_cfgTrafficLineType[];
extern const NameValue sg_cfgCommonObjectType[];
extern const NameValue sg_cfgBuildingMaterialType[];
extern const NameValue sg_cfgBuildingType[];
extern const NameValue sg_cfgMachineryType[];
extern const NameValue sg_cfgFrameWorkType[];
extern const NameValue sg_cfgGarbageType[];
extern const NameValue sg_cfgForeignMatterType[];
extern const NameValue sg_cfgDriverSeat[];
extern const NameValue sg_cfgSunShade[];
extern const NameValue sg_cfgSafeBelt[];
extern const NameValue sg_cfgSmoking[];
extern const NameValue sg_cfgCalling[];
extern const NameValue sg_cfgCallingType[];
extern const NameValue sg_cfgAttachmentType[];
extern const NameValue sg_cfgCarLogo[];

// Indexed directly: by bit position (4 rows) and by emotion code 0..11.
extern const char* const sg_cfgDrivingDirection[4];
extern const char* const sg_cfgEmotion[12];

// Foreign-matter key of an object type and an 18-bit sub-code.
inline int foreignMatterKey(int objectType, unsigned subCode) {
    return static_cast<int>((static_cast<unsigned>(objectType) << 18) + (subCode & 0x3FFFFu));
}

// Seat-state code of seat s: 0 not detected, 1 positive, 2 detected but not positive.
inline int seatStateCode(unsigned seat, unsigned detectedMask, unsigned positiveMask) {
    if (((detectedMask >> seat) & 1u) == 0) return 0;
    return ((positiveMask >> seat) & 1u) != 0 ? 1 : 2;
}

// Name of a colour given as red, green, blue and a fourth byte; "Other" when unnamed.
void getColorName(uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth, Json::Value& out);

// Refines "Category" of a new-energy plate from its "Text".
void fillNewEnergyCar(Json::Value& plate);

}  // namespace Intelli
}  // namespace Zorvan
