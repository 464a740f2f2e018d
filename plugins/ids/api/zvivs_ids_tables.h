// The IDS plug-in's fixed vocabularies under the adapter's names (this unit's copies of the result
// code's lists), the conversions between its object and class numberings and the attribute record
// sizes. Made when the library loads, read-only afterwards, gone when it unloads.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace ids_api {

using NameTable = std::map<int32_t, std::string>;
using CodeMap = std::map<int32_t, int32_t>;

// Sizes of the two serialised attribute records: feature, then detection/classification text.
extern const int32_t kAttrRecordSizes[2];

const NameTable& ObjectTypeNames();
const NameTable& ClassTypeNames();
const NameTable& BodyPartNames();
const NameTable& AttributeKindNames();
const NameTable& RuleEventNames();
const NameTable& RegionActionNames();
const NameTable& FallTypeNames();
const NameTable& OnDutyStateNames();
const NameTable& CareerAttrNames();
const NameTable& DefectStateNames();
const NameTable& OpenStateNames();
const NameTable& PlateTypeNames();
const NameTable& PlateOcclusionNames();
const NameTable& PlateColorNames();
const NameTable& VehicleTypeNames();
// Keys are colours packed 0xBBGGRR.
const NameTable& ColorNames();
const std::map<std::pair<std::string, std::string>, int32_t>& AttributeCodes();
const CodeMap& ColorCodeMap();
const CodeMap& VehicleTypeCodeMap();
const CodeMap& ClassToObjectType();
const CodeMap& ObjectTypeToClass();
const CodeMap& AlgTypeIndex();
const CodeMap& IndexRemap();

}  // namespace ids_api
