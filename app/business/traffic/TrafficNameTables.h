// The names of the algorithms and the configuration turned into the numbers that the redundant
// information block, the overlay texts and the upload settings carry. Each table is a
// name-value table of the foundation library (rows ended by a null name, first exact match
// wins). Two tables of this line are shared with the rest of the program and not repeated here:
// the vehicle types are sg_cfgVideoAnalyseVehicleType and the brands sg_cfgCarLogo (ValueTables.h);
// the driver-seat codes are sg_cfgSafeBelt, sg_cfgSunShade, sg_cfgSmoking, sg_cfgCalling and
// sg_cfgCallingType.
#pragma once

#include <string>

#include "app/config/ValueTables.h"

namespace Zorvan {
namespace Intelli {

enum { violationIndexCount = 166 };

// Event code -> violation index 0..165 (the per-violation upload records, overlay kind 23).
extern const NameValue sg_cfgViolationIndex[];
// Event code -> traffic event type byte of the redundant block.
extern const NameValue sg_cfgTrafficEventType[];
// Plate category -> plate type code of the redundant block.
extern const NameValue sg_cfgTrafficPlateType[];
// Upload flag -> bit number ("Event" 0, "Mosaic" 1).
extern const NameValue sg_cfgUploadFlag[];
// Camera model -> device code byte of the redundant block. The model is the product definition's
// "Device" item as the platform gives it; the models are ours, one row each:
//   "KV-IPC"   1  fixed camera of the scene lines
//   "KV-PTZ"   2  pan-tilt-zoom dome
//   "KV-ITC"   3  traffic checkpoint camera
//   "KV-ITC-R" 4  traffic checkpoint camera with a speed radar (an R in the name also sets the
//                 block's radar word and lane count)
// Any other name, or none, gives 0: the receiver then knows no model for the picture.
extern const NameValue sg_cfgTrafficDeviceCode[];

// The value of the row named name, or fallback when there is none.
int nameTableValue(const NameValue* table, const std::string& name, int fallback);

}  // namespace Intelli
}  // namespace Zorvan
