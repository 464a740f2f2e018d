// The adapter's view of the vocabularies and its class conversions; a key listed twice keeps its
// first value (map insertion).
#include "plugins/ids/api/zvivs_ids_tables.h"

#include <initializer_list>

#include "plugins/ids/business/IdsVocabulary.h"

namespace ids_api {

const int32_t kAttrRecordSizes[2] = {4256, 4224};

namespace {

template <typename K, typename V>
std::map<K, V> FirstWins(std::initializer_list<std::pair<K, V>> list) {
    std::map<K, V> m;
    for (const auto& kv : list) m.insert(kv);
    return m;
}

}  // namespace

// The vocabularies themselves are the result code's (one set for the plug-in).
const NameTable& ObjectTypeNames() {
    return zvids::coarse_type_names();
}
const NameTable& ClassTypeNames() {
    return zvids::obj_class_names();
}
const NameTable& BodyPartNames() {
    return zvids::body_part_names();
}
const NameTable& AttributeKindNames() {
    return zvids::attr_group_names();
}
const NameTable& RuleEventNames() {
    return zvids::alg_type_names();
}
const NameTable& RegionActionNames() {
    return zvids::direction_names();
}
const NameTable& FallTypeNames() {
    return zvids::fall_type_names();
}
const NameTable& OnDutyStateNames() {
    return zvids::on_duty_state_names();
}
const NameTable& CareerAttrNames() {
    return zvids::wear_match_names();
}
const NameTable& DefectStateNames() {
    return zvids::state_names();
}
const NameTable& OpenStateNames() {
    return zvids::open_close_names();
}
const NameTable& PlateTypeNames() {
    return zvids::plate_type_names();
}
const NameTable& PlateOcclusionNames() {
    return zvids::plate_occlusion_names();
}
const NameTable& PlateColorNames() {
    return zvids::plate_color_names();
}
const NameTable& VehicleTypeNames() {
    return zvids::vehicle_type_names();
}
const NameTable& ColorNames() {
    return zvids::color_names();
}
const std::map<std::pair<std::string, std::string>, int32_t>& AttributeCodes() {
    return zvids::IdsAttrKindByObjMap();
}
const CodeMap& ColorCodeMap() {
    return zvids::IdsColorValueMap();
}
const CodeMap& VehicleTypeCodeMap() {
    return zvids::IdsVehicleTypeValueMap();
}
const CodeMap& AlgTypeIndex() {
    return zvids::IdsExtCodeMap();
}
const CodeMap& IndexRemap() {
    return zvids::IdsAttrCodeMap();
}

// The class numbering's rows that name the same thing as an object type, plus the rows of class
// codes beyond the named ones; a class with no object type of its own has no row.
const CodeMap& ClassToObjectType() {
    static const CodeMap t = [] {
        CodeMap m = FirstWins<int32_t, int32_t>({{0, 0},
                                                 {1, 1},
                                                 {2, 2},
                                                 {3, 17},
                                                 {4, 8},
                                                 {5, 161},
                                                 {13, 5},
                                                 {15, 3},
                                                 {16, 4},
                                                 {24, 62},
                                                 {53, 81},
                                                 {184, 70},
                                                 {194, 202},
                                                 {198, 204}});
        std::map<std::string, int32_t> byName;
        for (const auto& kv : ObjectTypeNames()) byName.emplace(kv.second, kv.first);
        for (const auto& kv : ClassTypeNames()) {
            auto it = byName.find(kv.second);
            if (it != byName.end()) m.insert({kv.first, it->second});
        }
        return m;
    }();
    return t;
}
const CodeMap& ObjectTypeToClass() {
    static const CodeMap t = [] {
        CodeMap m = FirstWins<int32_t, int32_t>({{17, 3},
                                                 {8, 4},
                                                 {5, 13},
                                                 {3, 15},
                                                 {4, 16},
                                                 {62, 24},
                                                 {202, 194},
                                                 {204, 198},
                                                 {22, 9},
                                                 {22, 10}});
        for (const auto& kv : ClassToObjectType()) m.insert({kv.second, kv.first});
        return m;
    }();
    return t;
}
}  // namespace ids_api
