// The adapter's copies of the vocabularies and its class conversions; a key listed twice keeps
// its first value (map insertion).
#include "plugins/ids/api/zvivs_ids_tables.h"

#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/IdsNameTables.h"
#include "plugins/ids/business/IdsVocabulary.h"

namespace ids_api {

const int32_t kAttrRecordSizes[2] = {4256, 4224};

namespace {

// This unit's own copies of the plug-in's vocabularies (the lists are the result code's), made
// when the library loads and gone when it unloads. No initialiser of another unit reads them.
const NameTable kObjectTypeNames = zvids::coarse_type_names();
const NameTable kClassTypeNames = zvids::obj_class_names();
const NameTable kBodyPartNames = zvids::body_part_names();
const NameTable kAttributeKindNames = zvids::attr_group_names();
const NameTable kRuleEventNames = zvids::alg_type_names();
const NameTable kRegionActionNames = zvids::direction_names();
const NameTable kFallTypeNames = zvids::fall_type_names();
const NameTable kOnDutyStateNames = zvids::on_duty_state_names();
const NameTable kCareerAttrNames = zvids::wear_match_names();
const NameTable kDefectStateNames = zvids::state_names();
const NameTable kOpenStateNames = zvids::open_close_names();
const NameTable kPlateTypeNames = zvids::plate_type_names();
const NameTable kPlateOcclusionNames = zvids::plate_occlusion_names();
const NameTable kPlateColorNames = zvids::plate_color_names();
const NameTable kVehicleTypeNames = zvids::vehicle_type_names();
const NameTable kColorNames = zvids::color_names();
const std::map<std::pair<std::string, std::string>, int32_t> kAttributeCodes =
    zvids::IdsAttrKindByObjMap();
const CodeMap kColorCodeMap = zvids::IdsColorValueMap();
const CodeMap kVehicleTypeCodeMap = zvids::IdsVehicleTypeValueMap();
const CodeMap kAlgTypeIndex = zvids::IdsExtCodeMap();
const CodeMap kIndexRemap = zvids::IdsAttrCodeMap();
// The conversions are the result code's own rows (class 10 is object type 22 in both), not a
// match of names: the two numberings name several things apart.
const CodeMap kClassToObjectType = zvids::IdsObjTypeMap();
const CodeMap kObjectTypeToClass = zvai::host_to_coarse_type();

}  // namespace

const NameTable& ObjectTypeNames() {
    return kObjectTypeNames;
}
const NameTable& ClassTypeNames() {
    return kClassTypeNames;
}
const NameTable& BodyPartNames() {
    return kBodyPartNames;
}
const NameTable& AttributeKindNames() {
    return kAttributeKindNames;
}
const NameTable& RuleEventNames() {
    return kRuleEventNames;
}
const NameTable& RegionActionNames() {
    return kRegionActionNames;
}
const NameTable& FallTypeNames() {
    return kFallTypeNames;
}
const NameTable& OnDutyStateNames() {
    return kOnDutyStateNames;
}
const NameTable& CareerAttrNames() {
    return kCareerAttrNames;
}
const NameTable& DefectStateNames() {
    return kDefectStateNames;
}
const NameTable& OpenStateNames() {
    return kOpenStateNames;
}
const NameTable& PlateTypeNames() {
    return kPlateTypeNames;
}
const NameTable& PlateOcclusionNames() {
    return kPlateOcclusionNames;
}
const NameTable& PlateColorNames() {
    return kPlateColorNames;
}
const NameTable& VehicleTypeNames() {
    return kVehicleTypeNames;
}
const NameTable& ColorNames() {
    return kColorNames;
}
const std::map<std::pair<std::string, std::string>, int32_t>& AttributeCodes() {
    return kAttributeCodes;
}
const CodeMap& ColorCodeMap() {
    return kColorCodeMap;
}
const CodeMap& VehicleTypeCodeMap() {
    return kVehicleTypeCodeMap;
}
const CodeMap& AlgTypeIndex() {
    return kAlgTypeIndex;
}
const CodeMap& IndexRemap() {
    return kIndexRemap;
}
const CodeMap& ClassToObjectType() {
    return kClassToObjectType;
}
const CodeMap& ObjectTypeToClass() {
    return kObjectTypeToClass;
}

}  // namespace ids_api
