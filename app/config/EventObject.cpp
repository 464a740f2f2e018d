#include "app/config/EventObject.h"

#include "app/config/ConfigLog.h"
#include "app/config/TextCodec.h"
#include "app/config/ValueTables.h"

#include <algorithm>

namespace Zorvan {
namespace Intelli {

namespace {

const size_t kPlateTextBytes = 64;

Json::Value rectValue(const void* block, size_t offset, int scale) {
    Json::Value rect(Json::arrayValue);
    for (int i = 0; i < 4; ++i) rect.append(readAt<int32_t>(block, offset + 4 * i) * scale);
    return rect;
}

Json::Value colorValue(const uint8_t* bytes) {
    Json::Value color(Json::arrayValue);
    for (int i = 0; i < 4; ++i) color.append(bytes[i]);
    return color;
}

Json::Value colorAt(const void* block, size_t offset) {
    return colorValue(static_cast<const uint8_t*>(block) + offset);
}

int sbyte(const void* block, size_t offset) {
    return readAt<int8_t>(block, offset);
}
unsigned ubyte(const void* block, size_t offset) {
    return readAt<uint8_t>(block, offset);
}

const char* nameOf(const NameValue* table, int value) {
    int index = getIndex(table, value);
    return index >= 0 ? table[index].name : nullptr;
}

std::string plateText(const AlgObjectRecord& record, bool* knownEncoding) {
    *knownEncoding = true;
    if (record.plateText == nullptr) return std::string();
    if (record.plateEncoding == 0)
        return gbkTextToUtf8(record.plateText, kPlateTextBytes, kPlateTextBytes);
    if (record.plateEncoding == 1)
        return ucs4TextToUtf8(reinterpret_cast<const uint32_t*>(record.plateText),
                              kPlateTextBytes / 4, kPlateTextBytes);
    *knownEncoding = false;
    return std::string();
}

// "Helmet" and "Cap" from the hat field: a hat of 2 reads the cap byte.
void writeHelmet(Json::Value& out, unsigned hat, int cap) {
    if (hat == 2) {
        out["Cap"] = cap;
        out["Helmet"] = cap == 2 ? 2 : 1;
    } else {
        out["Helmet"] = hat;
    }
}

void fillPerson(Json::Value& o, const AlgObjectRecord& r) {
    o["Category"] = "Human";
    o["MainColor"] = colorValue(r.color);
    o["LowerBodyColor"] = colorValue(r.lowerColor);
    const void* a = r.attributes;
    if (a == nullptr) return;
    o["Bag"] = wordBits(a, 0, 0, 1);
    o["Umbrella"] = wordBits(a, 0, 2, 3);
    o["CarrierBag"] = wordBits(a, 0, 4, 5);
    const unsigned hat = wordBits(a, 0, 6, 7);
    o["HasHat"] = hat;
    writeHelmet(o, hat, sbyte(a, 74));
    const unsigned gender = wordBits(a, 0, 10, 11);
    if (gender == 1) o["Sex"] = "Man";
    if (gender == 2) o["Sex"] = "Woman";
    o["Gender"] = gender;
    o["Phone"] = wordBits(a, 0, 12, 13);
    o["Age"] = sbyte(a, 2);
    o["UpClothes"] = sbyte(a, 3);
    o["DownClothes"] = sbyte(a, 4);
    o["Glass"] = sbyte(a, 5);
    o["FaceFlag"] = sbyte(a, 6);
    o["UpperBodyColor"] = colorAt(a, 8);
    o["LowerBodyColor"] = colorAt(a, 12);
    o["HumanRect"] = rectValue(a, 16, 1);
    o["FaceRect"] = rectValue(a, 32, 1);
    o["Express"] = readAt<int32_t>(a, 48);
    o["BagType"] = sbyte(a, 53);
    o["Angle"] = sbyte(a, 52);
    o["HairStyle"] = sbyte(a, 55);
    o["UpperPattern"] = sbyte(a, 54);
    o["ShoulderBag"] = wordBits(a, 112, 0, 1);
    o["MessengerBag"] = wordBits(a, 112, 2, 3);
    o["humanTripLineDirection"] = sbyte(a, 151);
}

// One seat's cabin states of a vehicle; false ends the document (seat name or sun shade).
enum SeatResult { seatDone, seatAbort };

SeatResult fillVehicleSeat(Json::Value& o, const void* a, unsigned seat) {
    const char* seatName = nameOf(sg_cfgDriverSeat, static_cast<int>(seat));
    const char* sunShade = nameOf(sg_cfgSunShade, seatStateCode(seat, ubyte(a, 28), ubyte(a, 29)));
    if (seatName == nullptr || sunShade == nullptr) {
        CONFIG_WARN("appwarn getIndex failed\n");
        return seatAbort;
    }
    Json::Value& s = o[seatName];
    s["SunShade"] = sunShade;
    o["DriverFace"][seat] = rectValue(a, 44 + 16 * seat, 8);
    const char* safeBelt = nameOf(sg_cfgSafeBelt, seatStateCode(seat, ubyte(a, 76), ubyte(a, 77)));
    if (safeBelt == nullptr) {
        CONFIG_WARN("appwarn getIndex failed\n");
        return seatDone;
    }
    s["SafeBelt"] = safeBelt;
    const char* smoking = nameOf(
        sg_cfgSmoking, seatStateCode(seat, wordBits(a, 72, 48, 49), wordBits(a, 72, 50, 51)));
    if (smoking == nullptr) {
        CONFIG_WARN("appwarn getIndex failed\n");
        return seatDone;
    }
    s["DriverSmoking"] = smoking;
    const int callingCode = seatStateCode(seat, wordBits(a, 72, 52, 53), wordBits(a, 72, 54, 55));
    const char* calling = nameOf(sg_cfgCalling, callingCode);
    if (calling == nullptr) {
        CONFIG_WARN("appwarn getIndex failed\n");
        return seatDone;
    }
    s["DriverCalling"] = calling;
    if (callingCode == 1) {
        const char* type = nameOf(sg_cfgCallingType, sbyte(a, 164 + seat));
        if (type == nullptr) {
            CONFIG_WARN("appwarn getIndex failed\n");
            type = "Unknow";
        }
        s["DriverCallingType"] = type;
    }
    return seatDone;
}

bool fillVehicle(Json::Value& o, const AlgObjectRecord& r) {
    o["MainColor"] = colorValue(r.color);
    const void* a = r.attributes;
    if (a == nullptr) return true;

    const int32_t detailCount = readAt<int32_t>(a, 144);
    const int32_t* details = readAt<const int32_t*>(a, 136);
    if (details != nullptr && detailCount > 0) {
        Json::ArrayIndex n = 0;
        for (int32_t i = 0; i < detailCount; ++i) {
            const char* method = nameOf(g_splitMethod, details[2 * i]);
            const char* type = nameOf(sg_cfgVideoAnalyseVehicleType, details[2 * i + 1]);
            if (method == nullptr || type == nullptr) {
                CONFIG_WARN(
                    "appwarn g_splitMethod[%d] or sg_cfgVideoAnalyseVehicleType[%d] "
                    "undefined\n",
                    details[2 * i], details[2 * i + 1]);
                continue;
            }
            o["typeDetail"][n]["splitMethod"] = method;
            o["typeDetail"][n]["vehicleType"] = type;
            ++n;
        }
    }

    const unsigned logo = readAt<uint16_t>(a, 24);
    if (const char* brand = nameOf(sg_cfgCarLogo, static_cast<int>(logo)))
        o["Text"] = brand;
    else
        CONFIG_WARN("appwarn invalid carLogoIndex[%d]\n", static_cast<int>(logo));

    const char* category = nameOf(sg_cfgVideoAnalyseVehicleType, readAt<int32_t>(a, 16));
    o["Category"] = category != nullptr ? category : "Unknown";

    Json::Value& extra = o["Extra"];
    const uint32_t directions = readAt<uint32_t>(a, 0);
    for (unsigned bit = 0; bit < 4; ++bit) {
        if (directions & (1u << bit)) {
            extra["Direction"][0] = sg_cfgDrivingDirection[bit];
            break;
        }
    }
    extra["directionRun"] = readAt<int32_t>(a, 20);
    extra["carLenMode"] = sbyte(a, 166);
    extra["carLength"] = sbyte(a, 167);
    extra["carTripLineDirection"] = sbyte(a, 185);
    if (const int32_t* sign = readAt<const int32_t*>(a, 8)) {
        Json::Value box(Json::arrayValue);
        for (int i = 0; i < 4; ++i) box.append(sign[i] * 8);
        extra["Sign"]["BoundingBox"] = box;
    }

    o["CarLogoIndex"] = logo;
    o["SubBrand"] = readAt<uint16_t>(a, 26);
    o["BrandYear"] = readAt<uint16_t>(a, 40);
    o["CarSeriesIndex"] = readAt<uint16_t>(a, 26);
    const int posture = sbyte(a, 79);
    o["Posture"] = posture;
    o["VehicleSignConfidence"] = std::min(sbyte(a, 173), 100);
    o["CategoryConfidence"] = std::min(sbyte(a, 174), 100);
    o["VehiclePosture"] = posture == 1 ? 2 : posture == 2 ? 3 : posture == 0 ? 1 : 0;

    for (unsigned seat = 0; seat < 2; ++seat)
        if (fillVehicleSeat(o, a, seat) == seatAbort) return false;

    o["CarWindow"]["BoundingBox"] = rectValue(a, 148, 8);

    o["Attachment"] = Json::Value(Json::arrayValue);
    const unsigned attachCount = std::min(ubyte(a, 31), 8u);
    const uint8_t* attachments = readAt<const uint8_t*>(a, 32);
    for (unsigned i = 0; attachments != nullptr && i < attachCount; ++i) {
        const uint8_t* item = attachments + 64 * i;
        const uint32_t type = readAt<uint32_t>(item, 16);
        if (type == 0) {
            o[sg_cfgAttachmentType[0].name].append(rectValue(item, 0, 8));
            continue;
        }
        const char* name = nameOf(sg_cfgAttachmentType, static_cast<int>(type));
        if (name == nullptr) {
            CONFIG_WARN("appwarn getIndex failed\n");
            continue;
        }
        Json::Value attachment;
        attachment["Type"] = name;
        attachment["Rect"] = rectValue(item, 0, 8);
        o["Attachment"].append(attachment);
    }

    Json::Value ptz(Json::arrayValue);
    for (int i = 0; i < 3; ++i) ptz.append(readAt<int32_t>(a, 188 + 4 * i));
    o["PTZ"] = ptz;

    Json::Value& plate = o["Plate"];
    plate["BoundingBox"] = rectValue(a, 80, 8);
    plate["PlateCentroid"][0] = readAt<int32_t>(a, 96);
    plate["PlateCentroid"][1] = readAt<int32_t>(a, 100);
    const char* plateCategory = nameOf(sg_cfgPlateCategory, readAt<uint16_t>(a, 104));
    plate["Category"] = plateCategory != nullptr ? plateCategory : "Unknown";
    plate["MainColor"] = colorAt(a, 108);
    plate["ObjectType"] = "Plate";
    plate["Text"] = "";
    plate["ObjectID"] = r.objectId;
    plate["FrameSequence"] = r.frameSequence;
    if (r.plateText != nullptr) {
        bool known = true;
        std::string text = plateText(r, &known);
        if (!known)
            CONFIG_WARN("appwarn invalid encode type, objectId:%u\n", r.objectId);
        else
            plate["Text"] = text;
    }
    return true;
}

void fillFace(Json::Value& o, const AlgObjectRecord& r) {
    const void* a = r.attributes;
    if (a == nullptr) return;
    const int emotion = readAt<int32_t>(a, 4);
    if (emotion >= 1 && emotion <= 11) {
        o["Feature"].append(sg_cfgEmotion[emotion]);
        o["Emotion"] = sg_cfgEmotion[emotion];
        o["Express"] = emotion;
    }
    o["IsNewPassby"] = sbyte(a, 42);
    const int glasses = sbyte(a, 0);
    o["Glass"] = glasses;
    if (glasses == 2) o["Feature"].append("WearGlasses");
    if (glasses == 3) o["Feature"].append("SunGlasses");
    if (glasses == 1) o["Feature"].append("NoGlasses");
    const int gender = sbyte(a, 2);
    if (gender == 1) o["Sex"] = "Woman";
    if (gender == 2) o["Sex"] = "Man";
    o["Gender"] = gender;
    const unsigned age = ubyte(a, 1);
    if (age >= 1 && age <= 254) o["Age"] = age;
    static const int kNations[4] = {2, 1, 0, 3};
    const int nation = sbyte(a, 80);
    if (nation >= 0 && nation <= 3) o["Nation"] = kNations[nation];
    o["ArgFS"] = sbyte(a, 3);
    o["Complexion"] = sbyte(a, 3);
    o["Eye"] = sbyte(a, 8);
    o["Mouth"] = sbyte(a, 9);
    o["Mask"] = sbyte(a, 11);
    o["Beard"] = sbyte(a, 12);
    o["faceTripLineDirection"] = sbyte(a, 161);
    const int attractive = sbyte(a, 10);
    if (attractive >= 1 && attractive <= 99) o["Attractive"] = attractive;
    const unsigned matchCount = ubyte(a, 13);
    const uint8_t* matches = readAt<const uint8_t*>(a, 16);
    if (matches != nullptr && matchCount > 0) {
        o["Recnum"] = matchCount;
        for (unsigned i = 0; i < matchCount; ++i) {
            const uint8_t* m = matches + 32 * i;
            Json::Value& result = o["Recresult"][i];
            result["DbId"] = readAt<uint32_t>(m, 0);
            result["FeatureId"] = readAt<uint32_t>(m, 4);
            result["Similarity"] = readAt<uint32_t>(m, 8);
            result["DbType"] = readAt<uint32_t>(m, 12);
        }
    }
    if (const uint8_t* diagnosis = readAt<const uint8_t*>(a, 72)) {
        Json::Value& stat = o["installDiagnosticStat"];
        stat["PitchAngle"] = readAt<uint32_t>(diagnosis, 0);
        stat["YawAngle"] = readAt<uint32_t>(diagnosis, 4);
        stat["RollAngle"] = readAt<uint32_t>(diagnosis, 8);
        stat["Quality"] = ubyte(diagnosis, 13);
        stat["Width"] = (r.box[2] - r.box[0]) * 8;
        stat["Hight"] = (r.box[3] - r.box[1]) * 8;
        o["FaceAlignScore"] = ubyte(diagnosis, 15);
    }
    o["Strabismus"] = sbyte(a, 81);
    o["Confidence"] = r.confidence != 0 ? static_cast<unsigned>(r.confidence) : 200u;
    Json::Value angle(Json::arrayValue);
    for (int i = 0; i < 3; ++i) angle.append(readAt<int32_t>(a, 84 + 4 * i));
    o["Angle"] = angle;
    o["FaceQuality"] = readAt<int32_t>(a, 96);
    // The feature version is a short text; read it bounded.
    const char* version = static_cast<const char*>(a) + 100;
    size_t length = 0;
    while (length < 16 && version[length] != 0) ++length;
    o["FeatureVersion"] = std::string(version, length);
}

void fillNonMotor(Json::Value& o, const AlgObjectRecord& r) {
    const void* a = r.attributes;
    if (a == nullptr) return;
    int index = getIndex(sg_cfgVideoAnalyseVehicleType, readAt<int32_t>(a, 0));
    if (index < 0) index = 9;  // "Passerby"
    const NameValue& row = sg_cfgVideoAnalyseVehicleType[index];
    o["Category"] = row.name;
    Json::Value& f = o["NonMotorFeature"];
    f["Bag"] = wordBits(a, 0, 32, 33);
    f["Umbrella"] = wordBits(a, 0, 34, 35);
    f["CarrierBag"] = wordBits(a, 0, 36, 37);
    const unsigned hat = wordBits(a, 0, 38, 39);
    f["HasHat"] = hat;
    f["Category"] = row.name;
    writeHelmet(f, hat, sbyte(a, 34));
    getColorName(r.color[0], r.color[1], r.color[2], r.color[3], f["NonMotorColor"]);
    f["MainColor"] = colorValue(r.color);
    const unsigned gender = wordBits(a, 0, 42, 43);
    if (gender == 1) f["Sex"] = "Male";
    if (gender == 2) f["Sex"] = "Female";
    f["Age"] = sbyte(a, 6);
    f["UpClothes"] = sbyte(a, 7);
    f["DownClothes"] = sbyte(a, 8);
    f["UpperBodyColor"] = colorAt(a, 12);
    f["LowerBodyColor"] = colorAt(a, 16);
    f["BoundingBox"] = o["BoundingBox"];
    f["humanNum"] = sbyte(a, 9);
    f["Angle"] = sbyte(a, 11);
    f["HairStyle"] = sbyte(a, 10);
    f["ShoulderBag"] = wordBits(a, 0, 44, 45);
    f["MessengerBag"] = wordBits(a, 0, 46, 47);
    f["Type"] = row.value;
    f["RainCoat"] = wordBits(a, 32, 24, 25);
    f["noMotorTripLineDirection"] = sbyte(a, 81);
    const uint8_t* rider = readAt<const uint8_t*>(a, 200);
    if (rider != nullptr && ubyte(rider, 47) != 0) {
        const uint16_t* text = readAt<const uint16_t*>(rider, 56);
        if (text != nullptr) {
            Json::Value& plate = f["Plate"];
            plate["Text"] = ucs2TextToUtf8(text, kPlateTextBytes / 2, kPlateTextBytes);
            plate["PlateColor"] = colorAt(rider, 52);
            plate["ObjectID"] = readAt<uint32_t>(rider, 48);
            plate["BoundingBox"] = rectValue(rider, 64, 8);
        }
    }
}

void fillCategoryFrom(Json::Value& o, const NameValue* table, int code, bool unknownText) {
    const char* name = nameOf(table, code);
    if (name != nullptr)
        o["Category"] = name;
    else if (unknownText)
        o["Category"] = "Unknown";
}

}  // namespace

bool getJsonObject(void* context, Json::Value& o, const AlgObjectRecord& r) {
    o["ObjectID"] = r.objectId;
    o["RelativeID"] = r.relativeId;
    o["BelongID"] = r.belongId;
    o["SerialUUID"] = "";
    if (const AlgSerialBlock* serial = r.serial) {
        size_t length = 0;
        while (length < sizeof(serial->serial) && serial->serial[length] != 0) ++length;
        o["SerialUUID"] = std::string(serial->serial, length);
        o["RectsNum"] = serial->rectCount;
        for (unsigned i = 0; serial->rects != nullptr && i < serial->rectCount; ++i) {
            Json::Value rect(Json::arrayValue);
            for (int k = 0; k < 4; ++k) rect.append(serial->rects[4 * i + k]);
            o["Rects"][i] = rect;
        }
        o["Fps"] = serial->fps;
    }

    const char* typeName = nameOf(sg_cfgObjectType, r.type);
    if (typeName == nullptr) return false;
    o["ObjectType"] = typeName;
    if (const char* action = nameOf(sg_cfgObjectAction, r.action)) o["Action"] = action;
    o["Confidence"] = r.confidence;
    o["FrameSequence"] = r.frameSequence;
    o["Source"] = Json::UInt64(r.source);
    Json::Value box(Json::arrayValue);
    for (int i = 0; i < 4; ++i) box.append(r.box[i] * 8);
    o["BoundingBox"] = box;
    o["Center"][0] = r.center[0] * 8;
    o["Center"][1] = r.center[1] * 8;
    if (r.contour != nullptr && r.contourCount > 0) {
        for (uint32_t i = 0; i < r.contourCount; ++i) {
            o["Contour"][i][0] = r.contour[i].x * 8;
            o["Contour"][i][1] = r.contour[i].y * 8;
        }
    }
    if (const AlgImageInfo* image = r.image) {
        Json::Value& info = o["Image"];
        info["Offset"] = image->offset != 0;
        info["Length"] = image->length;
        info["Width"] = image->width;
        info["Height"] = image->height;
    }
    o["Speed"] = r.speed;

    const void* a = r.attributes;
    switch (r.type) {
        case 1:
            fillPerson(o, r);
            break;
        case 2:
            if (!fillVehicle(o, r)) return false;
            break;
        case 3:
            o["FireX"] = r.center[0];
            o["FireY"] = r.center[1];
            o["Category"] = "Fire";
            break;
        case 4:
            o["TrackType"] = 1;
            o["Category"] = "Smoke";
            break;
        case 5:
            fillPlateObject(context, o, r);
            break;
        case 6:
            fillFace(o, r);
            break;
        case 8:
            if (r.subType > 0) fillCategoryFrom(o, sg_cfgAnimalType, r.subType, false);
            break;
        case 9:
            if (a != nullptr) o["Extra"]["State"] = readAt<uint32_t>(a, 0);
            break;
        case 12:
            o["Category"] = "Unknown";
            fillCategoryFrom(o, sg_cfgTrafficLineType, r.subType, false);
            if (a != nullptr) {
                Json::Value& line = o["Extra"]["TrafficLine"];
                const char* sides[2] = {"LeftLine", "RightLine"};
                for (int s = 0; s < 2; ++s) {
                    line[sides[s]]["Start"][0] = readAt<int32_t>(a, 16 * s);
                    line[sides[s]]["Start"][1] = readAt<int32_t>(a, 16 * s + 4);
                    line[sides[s]]["End"][0] = readAt<int32_t>(a, 16 * s + 8);
                    line[sides[s]]["End"][1] = readAt<int32_t>(a, 16 * s + 12);
                }
            }
            break;
        case 14:
            o["Score"] = static_cast<int8_t>(r.confidence);
            break;
        case 17:
            fillNonMotor(o, r);
            break;
        case 44:
            o["TrackType"] = 1;
            if (a != nullptr)
                fillCategoryFrom(o, sg_cfgForeignMatterType,
                                 foreignMatterKey(r.type, readAt<uint32_t>(a, 0)), false);
            break;
        case 106:
            o["TrackType"] = 1;
            o["Category"] = "TowerCrane";
            break;
        case 107:
            fillCategoryFrom(o, sg_cfgBuildingMaterialType, r.subType, true);
            break;
        case 108:
            fillCategoryFrom(o, sg_cfgBuildingType, r.subType, true);
            break;
        case 109:
            fillCategoryFrom(o, sg_cfgMachineryType, r.subType, true);
            break;
        case 131:
            fillCategoryFrom(o, sg_cfgFrameWorkType, r.subType, true);
            break;
        case 133:
            fillCategoryFrom(o, sg_cfgGarbageType, r.subType, true);
            break;
        case 48:
        case 180:
        case 181:
            if (r.subType > 0) fillCategoryFrom(o, sg_cfgCommonObjectType, r.subType, false);
            break;
        case 114:
            o["Category"] = "Unknown";
            break;
        default:
            break;
    }
    return true;
}

bool fillPlateObject(void* context, Json::Value& o, const AlgObjectRecord& r) {
    if (r.type != 5) return false;
    const char* category = nameOf(sg_cfgPlateCategory, r.subType);
    o["Category"] = category != nullptr ? category : "Unknown";
    o["MainColor"] = colorValue(r.color);
    bool known = true;
    o["Text"] = plateText(r, &known);
    if (const void* a = r.attributes) {
        for (unsigned seat = 0; seat < 2; ++seat) {
            const size_t at = 4 + 16 * seat;
            const int32_t left = readAt<int32_t>(a, at), top = readAt<int32_t>(a, at + 4);
            const int32_t right = readAt<int32_t>(a, at + 8), bottom = readAt<int32_t>(a, at + 12);
            if (right - left > 0 && bottom - top > 0) {
                Json::Value& face = o["DriverFace"][seat];
                face["Left"] = left * 8;
                face["Top"] = top * 8;
                face["Right"] = right * 8;
                face["Bottom"] = bottom * 8;
                face["Sequence"] = r.frameSequence;
                face["Source"] = Json::UInt64(r.source);
            }
        }
        if (o.isMember("DriverFace") && o["DriverFace"].isNull()) o.removeMember("DriverFace");
        o["TrackType"] = readAt<int32_t>(a, 0);
        if (const char* country = readAt<const char*>(a, 40)) o["Country"] = country;
    }
    fillDriverState(context, o, r);
    fillNewEnergyCar(o);
    return true;
}

void fillDriverState(void*, Json::Value& o, const AlgObjectRecord& r) {
    const void* a = r.attributes;
    if (r.type != 5 || a == nullptr) return;
    for (unsigned seat = 0; seat < 2; ++seat) {
        const char* seatName = nameOf(sg_cfgDriverSeat, static_cast<int>(seat));
        if (seatName == nullptr) {
            CONFIG_WARN("appwarn getIndex failed\n");
            continue;
        }
        const struct {
            const char* key;
            const NameValue* table;
            unsigned detectedFrom, detectedTo, positiveFrom, positiveTo;
        } states[3] = {{"SafeBelt", sg_cfgSafeBelt, 32, 39, 40, 47},
                       {"DriverSmoking", sg_cfgSmoking, 48, 49, 50, 51},
                       {"DriverCalling", sg_cfgCalling, 52, 53, 54, 55}};
        for (const auto& state : states) {
            const char* name =
                nameOf(state.table,
                       seatStateCode(seat, wordBits(a, 32, state.detectedFrom, state.detectedTo),
                                     wordBits(a, 32, state.positiveFrom, state.positiveTo)));
            if (name == nullptr) {
                CONFIG_WARN("appwarn getIndex failed\n");
                break;
            }
            o[seatName][state.key] = name;
        }
    }
}

}  // namespace Intelli
}  // namespace Zorvan
