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
// Attribute type code -> (attribute name, name of the object type it belongs to).
using IdsAttrTypeMap = std::map<int32_t, std::pair<std::string, std::string>>;

// Object types.
const IdsNameMap& coarse_type_names();
// Object types, second numbering.
const IdsNameMap& obj_class_names();
// Body parts.
const IdsNameMap& body_part_names();
// Attribute kinds.
const IdsNameMap& attr_group_names();
// Events.
const IdsNameMap& alg_type_names();
// Line and region directions (bit values).
const IdsNameMap& direction_names();
// Fall kinds.
const IdsNameMap& fall_type_names();
// On-duty states (bit values).
const IdsNameMap& on_duty_state_names();
// Work-wear checks (bit values).
const IdsNameMap& wear_match_names();
// Defect states.
const IdsNameMap& state_names();
// Open states.
const IdsNameMap& open_close_names();
// Colours by packed value (blue x 65536 + green x 256 + red).
const IdsNameMap& color_names();
// Plate types.
const IdsNameMap& plate_type_names();
// Plate occlusion.
const IdsNameMap& plate_occlusion_names();
// Plate colours.
const IdsNameMap& plate_color_names();
// Vehicle types.
const IdsNameMap& vehicle_type_names();
// Attribute types (codes 15 to 18 have no entry).
const IdsAttrTypeMap& attr_type_names();
// Attribute kind by (attribute, object type): the inverse of attr_type_names.
const std::map<std::pair<std::string, std::string>, int32_t>& IdsAttrKindByObjMap();
// The identity over the packed colour values of color_names.
const std::map<int32_t, int32_t>& IdsColorValueMap();
// The identity over the vehicle-type keys (0 to 17, 200 to 204).
const std::map<int32_t, int32_t>& IdsVehicleTypeValueMap();
// 24 code pairs from 0:23 to 23:46.
const std::map<int32_t, int32_t>& IdsAttrCodeMap();
// 8192 + i -> i for i = 0 to 23.
const std::map<int32_t, int32_t>& IdsExtCodeMap();

}  // namespace zvids
