// The event documents of the object-detection rules: the object documents rearranged for the
// platform, the vehicle's seats, plate and inspection items, and the extended attributes.
#include <cstring>

#include "app/config/AppDefinition.h"
#include "app/config/JsonAccess.h"
#include "app/rules/ObjectAttributes.h"
#include "app/rules/ObjectDetectRule.h"
#include "app/rules/RuleEvent.h"

namespace Zorvan {
namespace Intelli {

namespace {

const NameValue kAttachmentTypes[] = {{"AnnualInspection", 0}, {"Furniture", 1}, {"Pendant", 2},
                                      {"TissueBox", 3},        {"Danger", 4},    {"PerfumeBox", 5},
                                      {"Unknown", 6},          {nullptr, 0}};

// The reference to an array of exactly four makes the compiler turn down a field of another
// length. Each byte is promoted to int, so it is stored as a number and not as a character.
Json::Value colorArray(const uint8_t (&rgba)[4]) {
    Json::Value color(Json::arrayValue);
    for (uint8_t c : rgba) color.append(c);
    return color;
}

void copyMember(Json::Value& to, const Json::Value& from, const char* key) {
    if (jsonHas(from, key)) to[key] = from[key];
}

// Taking the key out of the source keeps the value from being reported twice, because packVehicle
// later stores what is left of the vehicle whole.
void moveMember(Json::Value& to, Json::Value& from, const char* key) {
    if (!jsonHas(from, key)) return;
    to[key] = from[key];
    from.removeMember(key);
}

// "Calling" / "CallingUnknown" / "NotCalling" and the same for smoking. The object document
// writes a seat's state as "DoCalling" / "unknow" / "DonotCalling" (and the smoking twins): those
// are read as the states they name, or a driver seen calling would be reported as not calling and
// a seat nobody judged as judged.
const char* seatStatus(const Json::Value& value, const char* yes, const char* documentYes,
                       const char* unknown, const char* no) {
    // Text that matches neither pair comes out as no, which is how "DonotCalling" becomes
    // "NotCalling".
    const std::string text = jsonText(value);
    if (text == yes || text == documentYes) return yes;
    if (text == unknown || text == "unknow") return unknown;
    return no;
}

// Changes the one text "unknow"; other values pass through as they are, null for a missing key
// included.
Json::Value unknowText(const Json::Value& value) {
    if (value.isString() && value.asString() == "unknow") return "Unknow";
    return value;
}

// Expects a to point to a whole attribute block. The extension is copied out of it, but quality
// and orientation still point to memory outside the copy and are followed only when set; their
// keys are missing from the document otherwise.
void addHumanAttributes(Json::Value& o, const void* a) {
    const HumanAttributeExt x = readAt<HumanAttributeExt>(a, attrHumanExt);
    if (x.quality != nullptr) {
        o["QeScore"] = x.quality->quality;
        o["Integrality"] = x.quality->integrality;
        o["HumanCompleteScore"] = x.quality->completeness;
        o["HumanClarity"] = x.quality->clarity;
    }
    if (x.orientation != nullptr) {
        o["CoatStyle"] = coatStyleOf(readAt<uint8_t>(a, attrHumanCoatStyle));
        o["CoatType"] = coatTypeOf(x.orientation->coatType);
        o["Orientation"] = x.orientation->orientation;
        o["OrientationConf"] = x.orientation->confidence;
    }
    o["ExtRecordSource"] = x.recordSource;
    // Two bits of a shared byte: with carryBits 0xB0 this is 2, while packHumanTrait reads bits
    // 4-5 of the same byte as 3.
    o["RainCoat"] = (x.carryBits >> 6) & 3u;
    o["MaskColorRGB"] = colorArray(x.maskColor);
    o["CapColor"] = colorArray(x.capColor);
    o["ShoesType"] = x.shoesType;
    o["ShoesColorRGB"] = colorArray(x.shoesColor);
    o["attrOptType"] = x.optionType;
    o["HasBabyCarriage"] = x.babyCarriage;
    o["UniformStyle"] = x.uniformStyle;
    o["IsErrorDetect"] = x.errorDetect;
    o["HasHead"] = x.head != 0 ? 1 : 0;
    o["HasDownBody"] = x.lowerBody != 0 ? 1 : 0;
    // The names follow the order of the confidences array in HumanAttributeExt, index 9 being the
    // head; a change to one has to be made in the other.
    static const char* const conf[12] = {"AngleConf",   "UpColorConf",     "DownColorConf",
                                         "GenderConf",  "AgeConf",         "HatTypeConf",
                                         "UpTypeConf",  "DownTypeConf",    "HairTypeConf",
                                         "HasHeadConf", "HasDownBodyConf", "UniformStyleConf"};
    for (int i = 0; i < 12; ++i) o[conf[i]] = x.confidences[i];
    o["StartSequence"] = x.startSequence;
    o["EndSequence"] = x.endSequence;
    o["ImageLightType"] = x.imageLightType;
    o["IsRelatedFace"] = x.faceRelated;
    o["AgeSeg"] = ageSegment(readAt<uint8_t>(a, attrHumanAge));
}

void addFaceAttributes(Json::Value& o, const void* a) {
    const FaceAttributeExt x = readAt<FaceAttributeExt>(a, attrFaceExt);
    if (x.clarity != nullptr) o["FaceClarity"] = x.clarity->clarity;
    o["OriginalHeight"] = x.originalHeight;
    o["OriginalWidth"] = x.originalWidth;
    o["FaceDetectConf"] = readAt<uint8_t>(a, attrFaceDetectConf);
    Json::Value angles(Json::arrayValue);
    for (int i = 0; i < 3; ++i) angles.append(readAt<int32_t>(a, attrFaceAngles + 4 * i));
    o["AngleStatus"] = angles;
    if (const FaceQuality* q = x.quality) {
        static const char* const covers[8] = {
            "LeftEyeCoverConf",   "RightEyeCoverConf",   "NoseCoverConf", "MouthCoverConf",
            "LeftCheekCoverConf", "RightCheekCoverConf", "ChinCoverConf", "BrowCoverConf"};
        // Turns a fraction into a whole percentage, cutting off the rest: 0.875 gives 87. The
        // range test comes before the cast, because casting NaN or a value outside the range of
        // unsigned is undefined; those give 0.
        auto percent = [](float v) {
            const double scaled = static_cast<double>(v) * 100.0;
            return scaled > 0.0 && scaled < 4294967295.0 ? static_cast<unsigned>(scaled) : 0u;
        };
        for (int i = 0; i < 8; ++i) o[covers[i]] = percent(q->covers[i]);
        o["SaturationScore"] = percent(q->saturation);
        o["IsCompleteFace"] = q->completeFace;
        o["IlluminationScore"] = q->illumination;
    }
    o["AgeSeg"] = readAt<uint8_t>(a, attrFaceAge);
}

void addNonMotorAttributes(Json::Value& o, const void* a) {
    const NonMotorAttributeExt x = readAt<NonMotorAttributeExt>(a, attrNonMotorExt);
    o["NonMotorAngle"] = x.angle;
    o["Storagebox"] = x.storageBox;
    o["Basket"] = x.basket;
    o["Mask"] = (x.attributeWord >> 26) & 3u;
    o["UpperPattern"] = x.upperPattern;
    o["UniformStyle"] = x.uniformStyle;
    o["StartSequence"] = x.startSequence;
    o["EndSequence"] = x.endSequence;
    o["ImageLightType"] = x.imageLightType;
    if (x.score != nullptr) {
        o["AbsScore"] = x.score->abs;
        o["CompleteScore"] = x.score->complete;
        o["ClarityScore"] = x.score->clarity;
    }
    if (x.clothing != nullptr) {
        o["CoatStyle"] = coatStyleOf(readAt<uint8_t>(a, attrNonMotorCoatStyle));
        o["UpClothes"] = coatTypeOf(x.clothing->upperClothes);
    }
    o["HasRelatedFace"] = x.faceRelated;
    o["RainShedType"] = x.rainShed;
    o["IsDriveSeatClosed"] = x.driveSeatClosed;
    o["IsErrorDetect"] = x.errorDetect;
    // Same order as the confidences of NonMotorAttributeExt, which differs from the human one: the
    // hat type comes after the clothes here.
    static const char* const conf[8] = {"AgeConf",      "UpColorConf",  "DownColorConf",
                                        "UpTypeConf",   "DownTypeConf", "HatTypeConf",
                                        "HairTypeConf", "CategoryConf"};
    for (int i = 0; i < 8; ++i) o[conf[i]] = x.confidences[i];
    o["AgeSeg"] = ageSegment(readAt<uint8_t>(a, attrNonMotorAge));
}

// The vehicle's per-frame details and its attachments' confidences.
void addVehicleAttributes(Json::Value& data, const RuleEvent& e, const AlgObjectRecord& object) {
    const RuleSourceRecord* source = e.sourceRecord();
    // Nothing at all is added without per-frame details, the attachments' confidences included.
    if (source == nullptr || source->vehicleDetails == nullptr) return;
    Json::Value& comm = data["CommInfo"];
    for (uint32_t i = 0; i < source->vehicleDetailCount; ++i) {
        const VehicleDetailEntry& d = source->vehicleDetails[i];
        // The search goes on after a match, so with several entries of the same object the last
        // one's values remain.
        if (d.kind != 2 || d.objectId != e.objectId()) continue;
        data["BeginSequence"] = d.beginSequence;
        data["EndSequence"] = d.endSequence;
        data["ImageLightType"] = d.imageLightType;
        comm["QeScore"] = d.qeScore;
        comm["CompleteScore"] = d.completeScore;
        comm["Clarity"] = d.clarity;
        comm["DetectConf"] = d.detectConf;
        comm["IsRelatedPlate"] = d.isRelatedPlate;
        comm["IsLargeAngle"] = d.isLargeAngle;
        comm["SpecialVehConf"] = d.specialVehConf;
        comm["VecColorConf"] = d.vecColorConf;
        comm["VecPostureConf"] = d.vecPostureConf;
        for (Json::ArrayIndex s = 0; s < 2; ++s) {
            Json::Value* seat = jsonMakeElement(comm["Seat"], s);
            // packVehicle leaves a null for a seat it has no data for, and that null becomes an
            // object on the first write below. Any other kind of value is skipped, because writing
            // a member into it fails in JsonCpp.
            if (seat == nullptr || !(seat->isNull() || seat->isObject())) continue;
            (*seat)["SafeBeltConf"] = d.safeBeltConf[s];
            (*seat)["PhoneConf"] = d.phoneConf[s];
            (*seat)["SmokeConf"] = d.smokeConf[s];
        }
        comm["PlateRecogniseConf"] = d.plateRecogniseConf;
    }
    const void* a = object.attributes;
    if (object.type != 2 || a == nullptr) return;
    const uint8_t* attachments = readAt<const uint8_t*>(a, attrVehicleAttachments);
    Json::Value& list = comm["Attachment"];
    if (attachments == nullptr || !list.isArray() || list.empty()) return;
    // i runs over the records and c over the JSON list, and c moves on only for a known, nonzero
    // type. With types 2, 0, 9 and 1, the records 0 and 3 give their confidence to list entries 0
    // and 1. The pairing holds only if the list was built with the same omissions.
    Json::ArrayIndex c = 0;
    const unsigned count = readAt<uint8_t>(a, attrVehicleAttachmentNum);
    for (unsigned i = 0; i < count && i < 8 && c < list.size(); ++i) {
        // Entries are 64 bytes apart: for i = 2 the type is read at byte 144 and the confidence at
        // 148.
        const uint8_t* item = attachments + 64 * i;
        const uint32_t type = readAt<uint32_t>(item, 16);
        // Has to come before the lookup, which would accept 0 as a listed code.
        if (type == 0) continue;
        if (getIndex(kAttachmentTypes, static_cast<int>(type)) < 0) {
            APP_WARN("getIndex vehicleAttachment failed\n");
            continue;
        }
        if (list[c].isObject()) list[c]["Conf"] = readAt<uint8_t>(item, 20);
        ++c;
    }
}

}  // namespace

// Names a segment by its upper bound: 3 to 10 give 10, 11 to 28 give 28. 0 stays 0, and everything
// above 50 gives 60, even an age of 75.
unsigned ageSegment(unsigned age) {
    if (age == 0) return 0;
    if (age <= 2) return 2;
    if (age <= 10) return 10;
    if (age <= 28) return 28;
    if (age <= 50) return 50;
    return 60;
}

// Keeps 0, 1, 2 and 18, folds 6 into 2 and 9 to 17 into 1. The remaining codes, such as 7 or 30,
// give 0.
unsigned coatStyleOf(unsigned source) {
    if (source <= 2 || source == 18) return source;
    if (source == 6) return 2;
    if (source >= 9 && source <= 17) return 1;
    return 0;
}

// Shifts the accepted ranges down by 6, so 9 gives 3, 17 gives 11 and 19 gives 13, the value 6
// also maps to. 18, which coatStyleOf keeps, is no type here and gives 0.
unsigned coatTypeOf(unsigned source) {
    if (source == 6) return 13;
    if ((source >= 9 && source <= 17) || (source >= 19 && source <= 255)) return source - 6;
    return 0;
}

// The answer is yes unless the product definition has an entry for this rule without
// "SupportCtrlFeatureExtract". Only the key's presence counts: set to false it still answers yes,
// and so does a product with no "ObjectDetect" definition.
bool CObjectDetectRule::extendedAttributes() const {
    Json::Value item;
    CAppDefinition::instance()->getValue("ObjectDetect", item);
    const Json::Value& first = jsonElement(item, 0);
    const Json::Value& own = jsonMember(first, member());
    if (!item.isNull() && !first.isNull() && !own.isNull() &&
        jsonMember(own, "SupportCtrlFeatureExtract").isNull()) {
        APP_DEBUG("appdebug3 new attributes not support.\n");
        return false;
    }
    return true;
}

// Encryption counts only together with the extraction it belongs to; the switch alone gives false.
bool CObjectDetectRule::featureEncrypted(const char* extraction, const char* encryption) const {
    const Json::Value& cfg = jsonMember(m_config, "Config");
    return jsonBool(jsonMember(cfg, extraction)) && jsonBool(jsonMember(cfg, encryption));
}

// Takes the object's document apart: the plate becomes "Object", the seats and inspection items go
// to "CommInfo", the posture and some confidences to "Data", and what remains is stored as
// "Vehicle".
void CObjectDetectRule::packVehicle(const CEventRef& event, Json::Value& doc,
                                    bool snapTypeSupport) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    doc["Action"] = "Start";
    doc["FeatureEncEnable"] = featureEncrypted("FeatureExtractEnable", "EncryptFeatureVector");
    data["Name"] = m_name;
    if (jsonHas(m_config, "EventHandler")) doc["Paramter"] = m_config["EventHandler"];
    data["UTC"] = e.detailWord(0);
    data["CountInGroup"] = e.objectCount() + 1;
    doc["CtrlMask"] = e.ctrlMask();
    const AlgObjectRecord* object = e.findObject(e.objectId());
    // The document then ends with the head fields written above and has no "Object" or "Vehicle".
    if (object == nullptr) return;

    Json::Value v = eventObject(*object, ObjectSteps{false, false, nullptr});
    Json::Value plate = jsonMember(v, "Plate");
    // An object is put in even without a plate, because "ObjectID" is written into it next.
    data["Object"] = plate.isObject() ? plate : Json::Value(Json::objectValue);
    if (!snapTypeSupport) {
        data["Object"]["ObjectID"] = jsonInt(jsonMember(v, "ObjectID"));
    } else if (object->attributes != nullptr) {
        data["Object"]["ObjectID"] = readAt<uint32_t>(object->attributes, attrVehicleSnapObjectId);
    }
    APP_DEBUG("appdebug3 objectId: %d\n", jsonInt(jsonMember(data["Object"], "ObjectID")));
    v.removeMember("Plate");

    Json::Value& comm = data["CommInfo"];
    if (jsonHas(v, "Country")) comm["Country"] = v["Country"];
    comm["Seat"] = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex s = 0; s < 2; ++s) {
        // An entry is added for each seat, present or not, so index 0 is the main seat and 1 the
        // other one in addVehicleAttributes too.
        comm["Seat"].append(Json::Value());
        const char* name = s == 0 ? "MainSeat" : "SubSeat";
        if (!jsonHas(v, name)) continue;
        const Json::Value& m = v[name];
        Json::Value& seat = comm["Seat"][s];
        seat["Status"][0] = seatStatus(jsonMember(m, "DriverCalling"), "Calling", "DoCalling",
                                       "CallingUnknown", "NotCalling");
        seat["Status"][1] = seatStatus(jsonMember(m, "DriverSmoking"), "Smoking", "DoSmoking",
                                       "SmokingUnknown", "NotSmoking");
        seat["SafeBelt"] = unknowText(jsonMember(m, "SafeBelt"));
        seat["SunShade"] = unknowText(jsonMember(m, "SunShade"));
        seat["Type"] = s == 0 ? "Main" : "Sub";
    }
    moveMember(comm, v, "AnnualInspection");
    moveMember(comm, v, "Attachment");
    moveMember(data, v, "VehicleSignConfidence");
    moveMember(data, v, "CategoryConfidence");
    moveMember(data, v, "VehiclePosture");
    // Copied only after the moves, so "Vehicle" lacks the moved keys. "Attachment" must also be in
    // comm by now, since addVehicleAttributes looks for it there.
    data["Vehicle"] = v;
    if (extendedAttributes()) addVehicleAttributes(data, e, *object);
}

void CObjectDetectRule::packHumanTrait(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    doc["Action"] = "Start";
    doc["FeatureEncEnable"] =
        featureEncrypted("FaceFeatureExtractEnable", "EncryptFaceFeatureVector") ||
        featureEncrypted("FeatureExtractEnable", "EncryptFeatureVector");
    data["Name"] = m_name;
    if (jsonHas(m_config, "EventHandler")) doc["Paramter"] = m_config["EventHandler"];
    data["UTC"] = e.detailWord(0);
    data["Attribute"] = e.attribute();
    data["CountInGroup"] = e.objectCount() + 1;
    doc["CtrlMask"] = e.ctrlMask();

    const bool extended = extendedAttributes();
    // Picks the layout by object type, 1 for a human and 6 for a face; other types and objects
    // without attributes keep their plain document.
    auto add = [&](Json::Value& o, const AlgObjectRecord& object) {
        if (!extended || object.attributes == nullptr) return;
        if (object.type == 1) addHumanAttributes(o, object.attributes);
        if (object.type == 6) addFaceAttributes(o, object.attributes);
    };
    const ObjectSteps plain{false, false, nullptr};
    if (e.objectCount() == 1) {
        if (const AlgObjectRecord* object = e.findObject(e.objectId())) {
            Json::Value& o = data["Objects"][0];
            o = eventObject(*object, plain);
            if (const void* a = object->attributes) {
                const HumanAttributeExt x = readAt<HumanAttributeExt>(a, attrHumanExt);
                // These three are written for a single object whatever extendedAttributes answers;
                // in a group they are left out.
                o["HasVest"] = x.vest;
                o["HoldBaby"] = (x.carryBits >> 4) & 3u;
                o["BackBag"] = readAt<uint8_t>(a, 0) & 3u;
            }
            add(o, *object);
        }
    } else if (const uint32_t* ids = e.objectIds()) {
        // j advances only for objects that were found, so a missing one leaves no null in the
        // array: ids 7, 8 and 9 without object 8 fill entries 0 and 1.
        Json::ArrayIndex j = 0;
        for (uint16_t k = 0; k < e.objectCount(); ++k) {
            const AlgObjectRecord* object = e.findObject(ids[k]);
            if (object == nullptr) continue;
            data["Objects"][j] = eventObject(*object, plain);
            add(data["Objects"][j], *object);
            ++j;
        }
    }
    // When no object was found this is null, and both keys below are then written as null.
    const Json::Value& first = jsonElement(jsonMember(data, "Objects"), 0);
    data["FrameSequence"] = jsonMember(first, "FrameSequence");
    data["Source"] = jsonMember(first, "Source");
}

void CObjectDetectRule::packNonMotor(const CEventRef& event, Json::Value& doc) {
    RuleEvent e(event);
    Json::Value& data = doc["Data"];
    doc["Action"] = "Start";
    doc["Code"] = "TrafficJunction";
    doc["FeatureEncEnable"] =
        featureEncrypted("FaceFeatureExtractEnable", "EncryptFaceFeatureVector") ||
        featureEncrypted("HumanBodyFeatureExtractEnable", "EncryptHumanBodyFeatureVector") ||
        featureEncrypted("FeatureExtractEnable", "EncryptFeatureVector");
    if (jsonHas(m_config, "EventHandler")) doc["Paramter"] = m_config["EventHandler"];
    data["UTC"] = e.detailWord(0);
    data["CountInGroup"] = e.objectCount() + 1;
    doc["CtrlMask"] = e.ctrlMask();

    const bool extended = extendedAttributes();
    const ObjectSteps plain{false, false, nullptr};
    static const char* const riderKeys[] = {
        "Name",     "BoundingBox", "Category",   "Center", "Confidence", "FrameSequence",
        "ObjectID", "ObjectType",  "RelativeID", "Source", "Speed",      "SpeedTypeInternal"};
    // One entry of "NonMotor": a face as it is, anything else its non-motor part with the
    // object's own keys; the extended attributes go to that entry.
    auto entry = [&](const AlgObjectRecord& object, const Json::Value& j, bool withSex) {
        Json::Value n;
        if (object.type == 6) {
            n = j;
            data["NumOfFace"] = e.objectCount();
        } else {
            n = jsonMember(j, "NonMotorFeature");
            // An object document without "NonMotorFeature" still yields an entry, made of its own
            // keys alone.
            if (!n.isObject()) n = Json::Value(Json::objectValue);
            for (const char* key : riderKeys) copyMember(n, j, key);
            if (withSex) copyMember(n, j, "Sex");
        }
        if (extended && object.type == 17 && object.attributes != nullptr)
            addNonMotorAttributes(n, object.attributes);
        return n;
    };
    Json::Value first;
    if (e.objectCount() == 1) {
        const AlgObjectRecord* object = e.findObject(e.objectId());
        if (object == nullptr) return;
        first = eventObject(*object, plain);
        // "Sex" is kept out of the entry here and goes to "Data" below; with several objects each
        // non-face entry carries its own.
        Json::Value n = entry(*object, first, false);
        if (object->type != 6) {
            for (const char* key : {"humanNum", "MainColor", "NonMotorColor", "BoundingBox"})
                copyMember(data, n, key);
            copyMember(data, first, "Category");
        }
        for (const char* key :
             {"SerialUUID", "ObjectID", "RelativeID", "ObjectType", "Speed", "Source", "Sex"})
            copyMember(data, first, key);
        data["NonMotor"][0] = n;
    } else if (const uint32_t* ids = e.objectIds()) {
        Json::ArrayIndex i = 0;
        for (uint16_t k = 0; k < e.objectCount(); ++k) {
            const AlgObjectRecord* object = e.findObject(ids[k]);
            if (object == nullptr) continue;
            Json::Value j = eventObject(*object, plain);
            // Keeps the first object found, not the first id listed; its frame sequence and source
            // are reported for the group.
            if (i == 0) first = j;
            data["NonMotor"][i++] = entry(*object, j, true);
        }
    }
    // Leaves both keys out when no listed object was found, where packHumanTrait writes them as
    // null.
    if (first.isNull()) return;
    data["FrameSequence"] = jsonMember(first, "FrameSequence");
    data["Source"] = jsonMember(first, "Source");
}

}  // namespace Intelli
}  // namespace Zorvan
