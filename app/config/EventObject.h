// The "Object" document of an event, written from one object record of the algorithm's result.
// Grid coordinates of the algorithm (1024) are written x8 (configuration grid 8192) where noted.
#pragma once

#include "app/config/AlgRecords.h"

#include <json/json.h>

namespace Zorvan {
namespace Intelli {

// False when the object type is unknown or a vehicle's seat look-up fails; members written so
// far stay. context is the caller's and is not read.
bool getJsonObject(void* context, Json::Value& object, const AlgObjectRecord& record);
// The plate part of a type-5 object; false for other types.
bool fillPlateObject(void* context, Json::Value& object, const AlgObjectRecord& record);
// The cabin states of a type-5 object with an attribute block.
void fillDriverState(void* context, Json::Value& object, const AlgObjectRecord& record);

}  // namespace Intelli
}  // namespace Zorvan
