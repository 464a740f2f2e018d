// The IDS vocabulary of the result code that no operation of the plug-in reads: names of object
// types, body parts, attribute kinds, events, directions, states, colours, plates and vehicles, and
// a few number maps beside them. Built once on first use, never changed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace zvids {

using IdsNameMap = std::map<int32_t, std::string>;

// Object types.
const IdsNameMap& IdsObjTypeNameMap();
// Object types, second numbering.
const IdsNameMap& IdsObjTypeNameMapV2();
// Body parts.
const IdsNameMap& IdsBodyPartNameMap();
// Attribute kinds.
const IdsNameMap& IdsAttrKindNameMap();
// Events.
const IdsNameMap& IdsEventNameMap();
// Line and region directions (bit values).
const IdsNameMap& IdsDirectionNameMap();
// Fall kinds.
const IdsNameMap& IdsFallKindNameMap();
// On-duty states (bit values).
const IdsNameMap& IdsOnDutyStateNameMap();
// Work-wear checks (bit values).
const IdsNameMap& IdsWorkWearCheckNameMap();
// Defect states.
const IdsNameMap& IdsDefectStateNameMap();
// Open states.
const IdsNameMap& IdsOpenStateNameMap();
// Colours by packed value (blue x 65536 + green x 256 + red).
const IdsNameMap& IdsColorNameMap();
// Plate types.
const IdsNameMap& IdsPlateTypeNameMap();
// Plate occlusion.
const IdsNameMap& IdsPlateOcclusionNameMap();
// Plate colours.
const IdsNameMap& IdsPlateColorNameMap();
// Vehicle types.
const IdsNameMap& IdsVehicleTypeNameMap();
// Attribute kind by (attribute, object type).
const std::map<std::pair<std::string, std::string>, int32_t>& IdsAttrKindByObjMap();
// The identity over the packed colour values of IdsColorNameMap.
const std::map<int32_t, int32_t>& IdsColorValueMap();
// The identity over the vehicle-type keys (0 to 17, 200 to 204).
const std::map<int32_t, int32_t>& IdsVehicleTypeValueMap();
// 24 code pairs from 0:23 to 23:46.
const std::map<int32_t, int32_t>& IdsAttrCodeMap();
// 8192 + i -> i for i = 0 to 23.
const std::map<int32_t, int32_t>& IdsExtCodeMap();

}  // namespace zvids
