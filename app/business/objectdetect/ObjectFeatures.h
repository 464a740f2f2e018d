// Where the feature vectors of an object sit in the analyser's 256-byte attribute record, by
// object type (1 person, 2 motor vehicle, 6 face, 17 non-motor vehicle). The attribute option
// type is the record's last byte for every type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/anls/VideoAnalysePacket.h"

namespace Zorvan {
namespace Intelli {

struct FeatureListEntry {
    const char* tag;  // 13 characters
    const void* vector;
    uint32_t length;
    uint32_t type;  // 0 float, 1 hash
};
static_assert(sizeof(FeatureListEntry) == 24, "attribute record layout");

enum : size_t {
    featureTagLength = 13,
    attrOptTypeOffset = 255,
    // person (1): the tag at 0, list count at 13, list at 16
    personTagOffset = 0,
    // face (6): the tag in the face extension
    faceTagOffset = ANLS_ATTR_FACE_FEATURE_VERSION,
    personListCountOffset = 13,
    personListOffset = 16,
    // motor vehicle (2)
    vehiclePlateIdOffset = 0,
    vehicleTagOffset = 128,  // pointer to the tag
    // non-motor vehicle (17)
    nonMotorVectorOffset = 64,
    nonMotorVectorLengthOffset = 72,  // 16 bits
    nonMotorListCountOffset = 74,
    riderOptTypeOffset = 75,
    nonMotorListOffset = 80,
    riderVectorOffset = 88,
    riderVectorLengthOffset = 96,  // 16 bits
    riderTagOffset = 104,          // pointer to the tag
};

}  // namespace Intelli
}  // namespace Zorvan
