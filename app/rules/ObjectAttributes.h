// The rules' reading of the 256-byte attribute blocks of object records (the analysis service
// layer fills them, zeroed where a service has nothing): the extended attributes of humans,
// faces, non-motor vehicles and vehicles that the object-detection events report. The positions
// of the basic fields are the services'; the extended fields lie where the services' own
// layouts leave the block free, and a sub-record is read only when its reference is set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Zorvan {
namespace Intelli {

enum {
    attrHumanAge = 2,               // uint8
    attrHumanCoatStyle = 3,         // uint8, the coat-style source byte (after the age)
    attrHumanExt = 160,             // HumanAttributeExt
    attrFaceAge = 1,                // uint8
    attrFaceDetectConf = 80,        // uint8
    attrFaceAngles = 84,            // int32 x 3
    attrFaceExt = 136,              // FaceAttributeExt
    attrNonMotorAge = 6,            // uint8
    attrNonMotorCoatStyle = 7,      // uint8
    attrNonMotorExt = 208,          // NonMotorAttributeExt
    attrVehicleAttachmentNum = 31,  // uint8
    attrVehicleAttachments = 32,    // pointer to 64-byte entries: type uint32 at 16, conf at 20
    attrVehicleSnapObjectId = 44,   // uint32
};

struct HumanQuality {  // sub-record
    uint8_t integrality;
    uint8_t quality;
    uint8_t completeness;
    uint8_t clarity;
};

struct HumanOrientation {  // sub-record
    uint8_t orientation;
    uint8_t confidence;
    uint8_t coatType;  // coat-type source byte
};

struct HumanAttributeExt {
    const HumanQuality* quality;
    const HumanOrientation* orientation;
    uint8_t capColor[4];
    uint8_t carryBits;  // bits 4-5 holding a baby, 6-7 rain coat
    uint8_t shoesType;
    uint8_t shoesColor[4];
    uint8_t maskColor[4];
    uint8_t vest;
    uint8_t uniformStyle;
    uint8_t babyCarriage;
    uint8_t errorDetect;
    uint8_t head;
    uint8_t lowerBody;
    uint8_t recordSource;
    // angle, up colour, down colour, gender, age, hat type, up type, down type, hair type,
    // head, lower body, uniform style
    uint8_t confidences[12];
    uint8_t optionType;
    uint8_t imageLightType;
    uint8_t faceRelated;
    uint32_t startSequence;
    uint32_t endSequence;
};
static_assert(attrHumanExt + sizeof(HumanAttributeExt) <= 256, "attribute block");

struct FaceClarity {  // sub-record
    uint8_t clarity;
};

struct FaceQuality {  // sub-record
    float saturation;
    int32_t completeFace;
    int32_t illumination;
    // left eye, right eye, nose, mouth, left cheek, right cheek, chin, brow
    float covers[8];
};

struct FaceAttributeExt {
    const FaceClarity* clarity;
    uint16_t originalWidth;
    uint16_t originalHeight;
    const FaceQuality* quality;
};
static_assert(attrFaceExt + sizeof(FaceAttributeExt) <= 256, "attribute block");

struct NonMotorScore {  // sub-record
    uint8_t abs;
    uint8_t complete;
    uint8_t clarity;
};

struct NonMotorClothing {  // sub-record
    uint8_t upperClothes;  // source byte
};

struct NonMotorAttributeExt {
    const NonMotorScore* score;
    const NonMotorClothing* clothing;
    uint32_t startSequence;
    uint32_t endSequence;
    uint32_t attributeWord;  // bits 26-27 mask
    uint8_t angle;
    uint8_t uniformStyle;
    uint8_t basket;
    uint8_t storageBox;
    uint8_t upperPattern;
    uint8_t imageLightType;
    uint8_t driveSeatClosed;
    uint8_t rainShed;
    uint8_t errorDetect;
    uint8_t faceRelated;
    // age, up colour, down colour, up type, down type, hat type, hair type, category
    uint8_t confidences[8];
};
static_assert(attrNonMotorExt + sizeof(NonMotorAttributeExt) <= 256, "attribute block");

// Conversions of the attribute codes to the event's values.
unsigned ageSegment(unsigned age);
unsigned coatStyleOf(unsigned source);
unsigned coatTypeOf(unsigned source);

}  // namespace Intelli
}  // namespace Zorvan
