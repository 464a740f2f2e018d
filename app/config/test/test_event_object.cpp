#include "app/config/EventObject.h"
#include "app/config/JsonAccess.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Zorvan::Intelli;

namespace {

template <class T>
void put(uint8_t* block, size_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof(T));
}

AlgObjectRecord baseRecord(uint8_t type) {
    AlgObjectRecord r;
    std::memset(&r, 0, sizeof(r));
    r.objectId = 77;
    r.relativeId = 3;
    r.belongId = 5;
    r.type = type;
    r.box[0] = 10;
    r.box[1] = 20;
    r.box[2] = 1023;
    r.box[3] = 40;
    r.center[0] = 512;
    r.center[1] = 0;
    return r;
}

}  // namespace

TEST(Config_EventObject, unknownTypeKeepsCommonMembersOnly) {
    AlgObjectRecord r = baseRecord(200);
    Json::Value o;
    EXPECT_FALSE(getJsonObject(nullptr, o, r));
    EXPECT_EQ(o.getMemberNames(),
              (Json::Value::Members{"BelongID", "ObjectID", "RelativeID", "SerialUUID"}));
    EXPECT_EQ(o["ObjectID"].asUInt(), 77u);
    EXPECT_EQ(o["RelativeID"].asUInt(), 3u);
    EXPECT_EQ(o["BelongID"].asUInt(), 5u);
}

TEST(Config_EventObject, commonMembersScaleToTheConfigurationGrid) {
    AlgObjectRecord r = baseRecord(114);
    AlgPoint contour[2] = {{0, 1023}, {5, 6}};
    r.contour = contour;
    r.contourCount = 2;
    AlgImageInfo image{};
    image.offset = 9;
    image.length = 100;
    image.width = 64;
    r.image = &image;
    AlgSerialBlock serial{};
    std::memcpy(serial.serial, "ABCDEFGHIJKLMNOPQRSTUV", 22);  // full, no terminator
    int32_t rects[4] = {1, 2, 3, 4};
    serial.rects = rects;
    serial.rectCount = 1;
    serial.fps = 25;
    r.serial = &serial;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    EXPECT_EQ(o["ObjectType"].asString(), "Other");
    EXPECT_EQ(o["Category"].asString(), "Unknown");
    EXPECT_EQ(o["BoundingBox"][2].asInt(), 8184);
    EXPECT_EQ(o["Center"][0].asInt(), 4096);
    EXPECT_EQ(o["Contour"][0][1].asInt(), 8184);
    ASSERT_TRUE(o["Image"]["Offset"].isBool());
    EXPECT_TRUE(o["Image"]["Offset"].asBool());
    EXPECT_EQ(o["Image"]["Length"].asUInt(), 100u);
    EXPECT_EQ(o["Image"]["Width"].asUInt(), 64u);
    EXPECT_EQ(o["SerialUUID"].asString().size(), 22u);
    EXPECT_EQ(o["Rects"][0][3].asInt(), 4);
    EXPECT_EQ(o["Fps"].asInt(), 25);
    EXPECT_EQ(o["Action"].asString(), "Appear");
    // "Offset" only says whether the picture has an offset.
    for (uint64_t offset : {0, 1}) {
        image.offset = offset;
        Json::Value again;
        ASSERT_TRUE(getJsonObject(nullptr, again, r));
        EXPECT_EQ(again["Image"]["Offset"].asBool(), offset != 0);
    }
}

TEST(Config_EventObject, personHelmetFromHatAndCap) {
    struct Case {
        unsigned hat;
        int8_t cap;
        int helmet;
    } cases[] = {{2, 2, 2}, {2, 1, 1}, {2, 3, 1}, {1, 2, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        uint8_t block[160] = {};
        uint64_t word = c.hat << 6 | 1u << 10;  // gender 1
        put(block, 0, word);
        put<int8_t>(block, 74, c.cap);
        AlgObjectRecord r = baseRecord(1);
        r.attributes = block;
        Json::Value o;
        ASSERT_TRUE(getJsonObject(nullptr, o, r));
        EXPECT_EQ(o["Helmet"].asInt(), c.helmet) << c.hat << " " << int(c.cap);
        EXPECT_EQ(o.isMember("Cap"), c.hat == 2);
        EXPECT_EQ(o["Sex"].asString(), "Man");
    }
}

TEST(Config_EventObject, faceConfidenceAndFeatures) {
    uint8_t block[168] = {};    // the face block reaches byte 161
    block[0] = 3;               // sun glasses
    block[1] = 200;             // age
    block[2] = 1;               // woman
    put<int32_t>(block, 4, 7);  // "Smile"
    AlgObjectRecord r = baseRecord(6);
    r.attributes = block;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    EXPECT_EQ(o["Confidence"].asInt(), 200);
    EXPECT_EQ(o["Age"].asInt(), 200);
    EXPECT_EQ(o["Sex"].asString(), "Woman");
    EXPECT_EQ(o["Emotion"].asString(), "Smile");
    ASSERT_EQ(o["Feature"].size(), 2u);
    EXPECT_EQ(o["Feature"][1].asString(), "SunGlasses");
    r.confidence = 90;
    Json::Value again;
    getJsonObject(nullptr, again, r);
    EXPECT_EQ(again["Confidence"].asInt(), 90);
    // The nation code is written in the event's own numbering; codes past 3 are left out.
    const int nations[5] = {2, 1, 0, 3, -1};
    for (int code = 0; code < 5; ++code) {
        block[80] = static_cast<uint8_t>(code);
        Json::Value n;
        ASSERT_TRUE(getJsonObject(nullptr, n, r));
        if (nations[code] < 0)
            EXPECT_FALSE(n.isMember("Nation"));
        else
            EXPECT_EQ(n["Nation"].asInt(), nations[code]) << code;
    }
}

TEST(Config_EventObject, vehicleAttachmentsSeatsAndPlate) {
    uint8_t block[208] = {};
    put<uint32_t>(block, 0, 0x6);  // straight and right: the lowest set bit wins
    put<int32_t>(block, 16, 15);   // "Bus"
    put<uint16_t>(block, 24, 1);   // "Audi"
    block[28] = 1;                 // sun shade detected on the main seat
    block[29] = 1;                 // and positive
    block[31] = 12;
    uint8_t attachments[12 * 64] = {};
    for (int i = 0; i < 12; ++i) put<uint32_t>(attachments + 64 * i, 16, i % 3);
    put<const uint8_t*>(block, 32, attachments);
    put<uint16_t>(block, 104, 44);
    block[173] = 120;
    char plate[] =
        "\xd4\xc1"
        "A12345";  // GBK province sign
    AlgObjectRecord r = baseRecord(2);
    r.attributes = block;
    r.plateText = plate;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    EXPECT_EQ(o["Category"].asString(), "Bus");
    EXPECT_EQ(o["Text"].asString(), "Audi");
    EXPECT_EQ(o["Extra"]["Direction"][0].asString(), "Straight");
    EXPECT_EQ(o["VehicleSignConfidence"].asInt(), 100);
    EXPECT_EQ(o["MainSeat"]["SunShade"].asString(), "WithSunShade");
    EXPECT_EQ(o["SubSeat"]["SunShade"].asString(), "unknow");
    // 8 of 12 written: types 0,1,2,0,1,2,0,1 -> 3 inspections, 5 others.
    EXPECT_EQ(o["AnnualInspection"].size(), 3u);
    EXPECT_EQ(o["Attachment"].size(), 5u);
    EXPECT_EQ(o["Plate"]["Category"].asString(), "PureNewEnergyMicroCar");
    EXPECT_EQ(o["Plate"]["Text"].asString(),
              "\xE7\xB2\xA4"
              "A12345");

    // The algorithm's posture codes 0, 1, 2 are written as 1, 2, 3; any other as 0.
    const int postures[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    for (const auto& p : postures) {
        block[79] = static_cast<uint8_t>(p[0]);
        Json::Value posed;
        ASSERT_TRUE(getJsonObject(nullptr, posed, r));
        EXPECT_EQ(posed["Posture"].asInt(), p[0]);
        EXPECT_EQ(posed["VehiclePosture"].asInt(), p[1]) << p[0];
    }

    r.plateEncoding = 2;
    Json::Value unknownEncoding;
    ASSERT_TRUE(getJsonObject(nullptr, unknownEncoding, r));
    EXPECT_EQ(unknownEncoding["Plate"]["Text"].asString(), "");
}

// A vehicle's cabin states per seat: safe belt from bytes 76/77, smoking and calling from the bits
// of byte 78 (the word at 72, bits 48-55), the calling type only for a seat that calls.
TEST(Config_EventObject, vehicleCabinStatesPerSeat) {
    const struct {
        uint8_t beltDetected, beltPositive, cabin, callType;
        const char *mainBelt, *subBelt, *mainSmoking, *subSmoking, *mainCalling, *subCalling,
            *subCallType;
    } cases[] = {
        // smoking detected on both seats, positive on the main; calling detected and positive on
        // the sub seat, held in the hand
        {0x2, 0x0, 0x3 | 0x1 << 2 | 0x2 << 4 | 0x2 << 6, 2, "unknow", "WithoutSafeBelt",
         "DoSmoking", "DonotSmoking", "unknow", "DoCalling", "CallHandHold"},
        // belts on both seats; an unknown calling type reads "Unknow"
        {0x3, 0x3, 0x2 << 4 | 0x2 << 6, 7, "WithSafeBelt", "WithSafeBelt", "unknow", "unknow",
         "unknow", "DoCalling", "Unknow"},
        // calling detected but not positive: no calling type
        {0x0, 0x0, 0x2 << 4, 1, "unknow", "unknow", "unknow", "unknow", "unknow", "DonotCalling",
         nullptr},
    };
    for (const auto& c : cases) {
        uint8_t block[208] = {};
        for (int i = 0; i < 4; ++i) put<int32_t>(block, 44 + 4 * i, i + 1);  // main seat face
        block[76] = c.beltDetected;
        block[77] = c.beltPositive;
        block[78] = c.cabin;
        block[164] = 2;  // the main seat's calling type, never read: it does not call
        block[165] = c.callType;
        AlgObjectRecord r = baseRecord(2);
        r.attributes = block;
        Json::Value o;
        ASSERT_TRUE(getJsonObject(nullptr, o, r));
        EXPECT_EQ(o["MainSeat"]["SafeBelt"].asString(), c.mainBelt);
        EXPECT_EQ(o["SubSeat"]["SafeBelt"].asString(), c.subBelt);
        EXPECT_EQ(o["MainSeat"]["DriverSmoking"].asString(), c.mainSmoking);
        EXPECT_EQ(o["SubSeat"]["DriverSmoking"].asString(), c.subSmoking);
        EXPECT_EQ(o["MainSeat"]["DriverCalling"].asString(), c.mainCalling);
        EXPECT_EQ(o["SubSeat"]["DriverCalling"].asString(), c.subCalling);
        EXPECT_FALSE(o["MainSeat"].isMember("DriverCallingType"));
        if (c.subCallType != nullptr)
            EXPECT_EQ(o["SubSeat"]["DriverCallingType"].asString(), c.subCallType);
        else
            EXPECT_FALSE(o["SubSeat"].isMember("DriverCallingType"));
        EXPECT_EQ(jsonCompact(o["DriverFace"][0]), "[8,16,24,32]");
    }
}

TEST(Config_EventObject, faceMatchesAndInstallationDiagnosis) {
    uint32_t matches[2][8] = {{11, 12, 13, 14}, {21, 22, 23, 24}};
    uint8_t diagnosis[16] = {};
    put<uint32_t>(diagnosis, 0, 5);
    put<uint32_t>(diagnosis, 4, 6);
    put<uint32_t>(diagnosis, 8, 7);
    diagnosis[13] = 88;
    diagnosis[15] = 99;
    uint8_t block[168] = {};
    block[13] = 2;                      // match count
    block[3] = 4;                       // complexion
    block[161] = 2;                     // trip-line direction
    std::memset(block + 100, 'V', 16);  // a full feature version, no terminator
    block[116] = 'X';
    put<const void*>(block, 16, matches);
    put<const void*>(block, 72, diagnosis);
    AlgObjectRecord r = baseRecord(6);
    r.attributes = block;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    EXPECT_EQ(o["Recnum"].asUInt(), 2u);
    ASSERT_EQ(o["Recresult"].size(), 2u);
    EXPECT_EQ(jsonCompact(o["Recresult"][1]),
              R"({"DbId":21,"DbType":24,"FeatureId":22,"Similarity":23})");
    // The face's width and height on the configuration grid.
    EXPECT_EQ(
        jsonCompact(o["installDiagnosticStat"]),
        R"({"Hight":160,"PitchAngle":5,"Quality":88,"RollAngle":7,"Width":8104,"YawAngle":6})");
    EXPECT_EQ(o["FaceAlignScore"].asInt(), 99);
    EXPECT_EQ(o["ArgFS"].asInt(), 4);
    EXPECT_EQ(o["Complexion"].asInt(), 4);
    EXPECT_EQ(o["faceTripLineDirection"].asInt(), 2);
    EXPECT_EQ(o["FeatureVersion"].asString(), std::string(16, 'V'));

    block[13] = 0;  // no matches, no diagnosis
    put<const void*>(block, 72, nullptr);
    Json::Value without;
    ASSERT_TRUE(getJsonObject(nullptr, without, r));
    EXPECT_FALSE(without.isMember("Recnum"));
    EXPECT_FALSE(without.isMember("Recresult"));
    EXPECT_FALSE(without.isMember("installDiagnosticStat"));
    EXPECT_FALSE(without.isMember("FaceAlignScore"));
}

TEST(Config_EventObject, nonMotorRiderPlate) {
    const uint16_t text[] = {'B', '7', 0};
    uint8_t rider[80] = {};
    rider[47] = 1;  // valid
    put<uint32_t>(rider, 48, 4242);
    rider[52] = 255;
    put<const void*>(rider, 56, text);
    const int32_t rect[4] = {1, 2, 3, 4};
    std::memcpy(rider + 64, rect, sizeof(rect));
    uint8_t block[208] = {};
    put<const void*>(block, 200, rider);
    AlgObjectRecord r = baseRecord(17);
    r.attributes = block;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    const Json::Value& plate = o["NonMotorFeature"]["Plate"];
    EXPECT_EQ(plate["Text"].asString(), "B7");
    EXPECT_EQ(plate["ObjectID"].asUInt(), 4242u);
    EXPECT_EQ(plate["PlateColor"][0].asInt(), 255);
    EXPECT_EQ(jsonCompact(plate["BoundingBox"]), "[8,16,24,32]");
    // A plate that is not valid, or has no text, is not written.
    for (bool valid : {false, true}) {
        rider[47] = valid ? 1 : 0;
        put<const void*>(rider, 56, valid ? nullptr : text);
        Json::Value again;
        ASSERT_TRUE(getJsonObject(nullptr, again, r));
        EXPECT_FALSE(again["NonMotorFeature"].isMember("Plate")) << valid;
    }
}

TEST(Config_EventObject, trafficLightStateAndBulletHoleScore) {
    uint32_t state = 3;
    AlgObjectRecord light = baseRecord(9);
    light.attributes = &state;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, light));
    EXPECT_EQ(o["Extra"]["State"].asUInt(), 3u);
    light.attributes = nullptr;
    Json::Value without;
    ASSERT_TRUE(getJsonObject(nullptr, without, light));
    EXPECT_FALSE(without.isMember("Extra"));

    AlgObjectRecord hole = baseRecord(14);
    hole.confidence = 200;  // the score is the confidence byte read as signed
    Json::Value h;
    ASSERT_TRUE(getJsonObject(nullptr, h, hole));
    EXPECT_EQ(h["Score"].asInt(), -56);
    EXPECT_EQ(h["Confidence"].asInt(), 200);
}

TEST(Config_EventObject, nonMotorFallsBackToPasserby) {
    uint8_t block[208] = {};
    put<int32_t>(block, 0, 999);
    AlgObjectRecord r = baseRecord(17);
    r.attributes = block;
    r.color[2] = 255;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    EXPECT_EQ(o["Category"].asString(), "Passerby");
    EXPECT_EQ(o["NonMotorFeature"]["Type"].asInt(), 9);
    EXPECT_EQ(o["NonMotorFeature"]["NonMotorColor"].asString(), "Blue");
    EXPECT_EQ(o["NonMotorFeature"]["BoundingBox"], o["BoundingBox"]);
}

TEST(Config_EventObject, plateObjectAndDriverState) {
    uint8_t block[64] = {};
    put<int32_t>(block, 20, 1);
    put<int32_t>(block, 24, 1);
    put<int32_t>(block, 28, 5);  // sub-seat face rectangle 1,1 - 5,5
    // The word at 32 holds the rectangle's bottom in its low half and the cabin bits above.
    uint64_t word = 5 | uint64_t(1) << 32 | uint64_t(1) << 40;  // safe belt on the main seat
    std::memcpy(block + 32, &word, sizeof(word));
    const char* country = "CN";
    put<const char*>(block, 40, country);
    uint32_t text[8] = {0x7CA4, 'A', 'F', '1', '2', '3', '4', 0};
    AlgObjectRecord r = baseRecord(5);
    r.subType = 44;
    r.attributes = block;
    r.plateText = reinterpret_cast<const char*>(text);
    r.plateEncoding = 1;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    EXPECT_EQ(o["Category"].asString(), "MixedNewEnergyMicroCar");
    EXPECT_EQ(o["Country"].asString(), "CN");
    EXPECT_EQ(o["MainSeat"]["SafeBelt"].asString(), "WithSafeBelt");
    EXPECT_EQ(o["SubSeat"]["SafeBelt"].asString(), "unknow");
    EXPECT_TRUE(o["DriverFace"][0].isNull());
    EXPECT_EQ(o["DriverFace"][1]["Right"].asInt(), 40);
    Json::Value direct;
    EXPECT_TRUE(fillPlateObject(nullptr, direct, r));
    EXPECT_EQ(direct["Category"].asString(), "MixedNewEnergyMicroCar");
    AlgObjectRecord other = baseRecord(2);
    Json::Value notPlate;
    EXPECT_FALSE(fillPlateObject(nullptr, notPlate, other));
    EXPECT_TRUE(notPlate.isNull());
}

TEST(Config_EventObject, trafficLineCategoryBySubType) {
    const struct {
        int8_t subType;
        const char* category;
    } cases[] = {{0, "WhiteSolid"}, {1, "WhiteDotted"}, {2, "Yellow"}, {3, "Unknown"}};
    for (const auto& c : cases) {
        AlgObjectRecord r = baseRecord(12);
        r.subType = c.subType;
        Json::Value o;
        ASSERT_TRUE(getJsonObject(nullptr, o, r));
        EXPECT_EQ(o["ObjectType"].asString(), "TrafficLine");
        EXPECT_EQ(o["Category"].asString(), c.category) << int(c.subType);
    }
    // Both lines as the algorithm gives them, without scaling.
    int32_t lines[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    AlgObjectRecord r = baseRecord(12);
    r.attributes = lines;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    Json::Value expected;
    int v = 1;
    for (const char* side : {"LeftLine", "RightLine"})
        for (const char* end : {"Start", "End"})
            for (int k = 0; k < 2; ++k) expected[side][end][k] = v++;
    EXPECT_EQ(o["Extra"]["TrafficLine"], expected);
}

// The category of the object kinds that take it from their sub-type (or, for foreign matter, from
// the sub-code of the attribute block); "" stands for no "Category" member.
TEST(Config_EventObject, categoryFromTheSubType) {
    const struct {
        uint8_t type;
        int8_t subType;
        uint32_t subCode;
        const char* category;
    } cases[] = {
        {107, 2, 0, "RedBrick"},
        {107, 3, 0, "Unknown"},
        {108, 1, 0, "SteelShed"},
        {108, 9, 0, "Unknown"},
        {109, 2, 0, "CementMixer"},
        {109, 3, 0, "Unknown"},
        {131, 2, 0, "Scaffold"},
        {131, 5, 0, "Unknown"},
        {133, 3, 0, "UsefulMaterials"},
        {133, 9, 0, "Unknown"},
        {8, 3, 0, "Cat"},
        {8, 0, 0, ""},
        {8, 99, 0, ""},
        {48, 6, 0, "Box"},
        {180, 13, 0, "MobilePhone"},
        {181, 0, 0, ""},
        {48, 99, 0, ""},
        {44, 0, 1, "PlasticSheeting"},
        {44, 0, 0x40002, "Kite"},
        {44, 0, 5, ""},
        {106, 0, 0, "TowerCrane"},
        {114, 5, 0, "Unknown"},
        {3, 0, 0, "Fire"},
        {4, 0, 0, "Smoke"},
    };
    for (const auto& c : cases) {
        uint8_t block[16] = {};
        put<uint32_t>(block, 0, c.subCode);
        AlgObjectRecord r = baseRecord(c.type);
        r.subType = c.subType;
        r.attributes = block;
        Json::Value o;
        ASSERT_TRUE(getJsonObject(nullptr, o, r)) << int(c.type);
        EXPECT_EQ(o.isMember("Category") ? o["Category"].asString() : "", c.category)
            << int(c.type) << " " << int(c.subType) << " " << c.subCode;
    }
}

// A vehicle's type details (a pair of codes each: an element that either table lacks is left out)
// and its sign rectangle on the configuration grid.
TEST(Config_EventObject, vehicleTypeDetailsAndSign) {
    uint8_t block[208] = {};
    const int32_t details[] = {0, 4, 7, 1, 1, 99, 1, 15};
    put<const int32_t*>(block, 136, details);
    put<int32_t>(block, 144, 4);
    const int32_t sign[4] = {1, 2, 3, 4};
    put<const int32_t*>(block, 8, sign);
    AlgObjectRecord r = baseRecord(2);
    r.attributes = block;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    ASSERT_EQ(o["typeDetail"].size(), 2u);
    EXPECT_EQ(o["typeDetail"][0]["splitMethod"].asString(), "StandardVehicleType");
    EXPECT_EQ(o["typeDetail"][0]["vehicleType"].asString(), "SaloonCar");
    EXPECT_EQ(o["typeDetail"][1]["splitMethod"].asString(), "VehicleTypeByFunc");
    EXPECT_EQ(o["typeDetail"][1]["vehicleType"].asString(), "Bus");
    Json::Value box(Json::arrayValue);
    for (int v : {8, 16, 24, 32}) box.append(v);
    EXPECT_EQ(o["Extra"]["Sign"]["BoundingBox"], box);
}

// The non-motor vehicle's two-bit fields: each from its own bits of the words at 0 and 32.
TEST(Config_EventObject, nonMotorFeatureBits) {
    uint8_t block[208] = {};
    uint64_t word0 = 4;  // the category code in the low half: "SaloonCar"
    word0 |= uint64_t{1} << 32 | uint64_t{2} << 34 | uint64_t{3} << 36 | uint64_t{1} << 44 |
             uint64_t{2} << 46;
    put<uint64_t>(block, 0, word0);
    put<uint64_t>(block, 32, uint64_t{1} << 24 | uint64_t{1} << 26);  // rain coat 1, beside it 1
    AlgObjectRecord r = baseRecord(17);
    r.attributes = block;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    EXPECT_EQ(o["Category"].asString(), "SaloonCar");
    const Json::Value& f = o["NonMotorFeature"];
    EXPECT_EQ(f["Bag"].asInt(), 1);
    EXPECT_EQ(f["Umbrella"].asInt(), 2);
    EXPECT_EQ(f["CarrierBag"].asInt(), 3);
    EXPECT_EQ(f["ShoulderBag"].asInt(), 1);
    EXPECT_EQ(f["MessengerBag"].asInt(), 2);
    EXPECT_EQ(f["RainCoat"].asInt(), 1);
    EXPECT_EQ(f["Type"].asInt(), 4);
    EXPECT_FALSE(f.isMember("Sex"));  // gender 0
    // The rider's sex in its own words, unlike a person's or a face's.
    for (unsigned gender : {1u, 2u}) {
        put<uint64_t>(block, 0, word0 | uint64_t{gender} << 42);
        Json::Value again;
        ASSERT_TRUE(getJsonObject(nullptr, again, r));
        EXPECT_EQ(again["NonMotorFeature"]["Sex"].asString(), gender == 1 ? "Male" : "Female");
    }
}

// The members of a vehicle that the other vehicle cases leave at their defaults: the lowest
// direction bit, the capped category confidence, the series index, the PTZ position, an unknown
// plate category, and attachments of which none can be named.
TEST(Config_EventObject, vehicleDirectionSeriesPtzAndUnnamedAttachments) {
    uint8_t block[208] = {};
    put<uint32_t>(block, 0, 0x9);  // left turn and U-turn: the lowest set bit wins
    put<uint16_t>(block, 24, 1);
    put<uint16_t>(block, 26, 321);  // sub-brand, also the series index
    block[174] = 101;
    put<int32_t>(block, 20, -2);  // running direction
    block[166] = 1;               // length mode
    block[167] = 45;              // length
    block[185] = 3;               // trip-line direction
    for (int i = 0; i < 3; ++i) put<int32_t>(block, 188 + 4 * i, 10 * (i + 1));
    put<uint16_t>(block, 104, 999);
    block[31] = 2;
    uint8_t attachments[2 * 64] = {};
    for (int i = 0; i < 2; ++i) put<uint32_t>(attachments + 64 * i, 16, 40 + i);  // no names
    put<const uint8_t*>(block, 32, attachments);
    AlgObjectRecord r = baseRecord(2);
    r.attributes = block;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    EXPECT_EQ(o["Extra"]["Direction"][0].asString(), "TurnLeft");
    EXPECT_EQ(o["Extra"]["directionRun"].asInt(), -2);
    EXPECT_EQ(o["Extra"]["carLenMode"].asInt(), 1);
    EXPECT_EQ(o["Extra"]["carLength"].asInt(), 45);
    EXPECT_EQ(o["Extra"]["carTripLineDirection"].asInt(), 3);
    EXPECT_EQ(o["CategoryConfidence"].asInt(), 100);
    EXPECT_EQ(o["SubBrand"].asInt(), 321);
    EXPECT_EQ(o["CarSeriesIndex"].asInt(), 321);
    EXPECT_EQ(o["CarLogoIndex"].asInt(), 1);
    EXPECT_EQ(jsonCompact(o["PTZ"]), "[10,20,30]");
    EXPECT_EQ(o["Plate"]["Category"].asString(), "Unknown");
    ASSERT_TRUE(o["Attachment"].isArray());
    EXPECT_EQ(o["Attachment"].size(), 0u);
    EXPECT_FALSE(o.isMember("AnnualInspection"));
}

// Fire gives its centre on the algorithm's grid; smoke, foreign matter and tower cranes are
// tracked objects.
TEST(Config_EventObject, fireCentreAndTrackedKinds) {
    AlgObjectRecord fire = baseRecord(3);
    Json::Value f;
    ASSERT_TRUE(getJsonObject(nullptr, f, fire));
    EXPECT_EQ(f["FireX"].asInt(), 512);
    EXPECT_EQ(f["FireY"].asInt(), 0);
    EXPECT_EQ(f["Center"][0].asInt(), 4096);
    EXPECT_FALSE(f.isMember("TrackType"));
    for (uint8_t type : {4, 44, 106}) {
        AlgObjectRecord r = baseRecord(type);
        Json::Value o;
        ASSERT_TRUE(getJsonObject(nullptr, o, r));
        EXPECT_EQ(o["TrackType"].asInt(), 1) << int(type);
    }
}

// A face's age and attractiveness are written only inside their ranges.
TEST(Config_EventObject, faceAgeAndAttractivenessRanges) {
    const struct {
        uint8_t age, attractive;
        bool hasAge, hasAttractive;
    } cases[] = {
        {0, 0, false, false}, {1, 1, true, true}, {254, 99, true, true}, {255, 100, false, false}};
    for (const auto& c : cases) {
        uint8_t block[168] = {};
        block[1] = c.age;
        block[10] = c.attractive;
        AlgObjectRecord r = baseRecord(6);
        r.attributes = block;
        Json::Value o;
        ASSERT_TRUE(getJsonObject(nullptr, o, r));
        EXPECT_EQ(o.isMember("Age"), c.hasAge) << int(c.age);
        EXPECT_EQ(o.isMember("Attractive"), c.hasAttractive) << int(c.attractive);
        if (c.hasAge) {
            EXPECT_EQ(o["Age"].asInt(), c.age);
        }
        if (c.hasAttractive) {
            EXPECT_EQ(o["Attractive"].asInt(), c.attractive);
        }
    }
}

// A plate's driver faces: only a rectangle with a positive width and height is written, a
// "DriverFace" with none is left out; smoking and calling per seat from their own bits.
TEST(Config_EventObject, plateDriverFacesAndCabinBits) {
    const struct {
        int32_t mainRect[4], subRect[4];
        bool hasFaces;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, false},
        {{3, 1, 3, 9}, {1, 4, 6, 4}, false},  // zero width, zero height
        {{1, 1, 2, 2}, {0, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        uint8_t block[64] = {};
        for (int i = 0; i < 4; ++i) {
            put<int32_t>(block, 4 + 4 * i, c.mainRect[i]);
            put<int32_t>(block, 20 + 4 * i, c.subRect[i]);
        }
        // The sub rectangle's bottom shares the word at 32 with the cabin bits; keep it.
        uint64_t word = static_cast<uint32_t>(c.subRect[3]);
        word |= uint64_t(0x3) << 48 | uint64_t(0x2) << 50;  // smoking: both seen, sub positive
        word |= uint64_t(0x1) << 52 | uint64_t(0x1) << 54;  // calling: main seen and positive
        std::memcpy(block + 32, &word, sizeof(word));
        AlgObjectRecord r = baseRecord(5);
        r.attributes = block;
        Json::Value o;
        ASSERT_TRUE(getJsonObject(nullptr, o, r));
        EXPECT_EQ(o.isMember("DriverFace"), c.hasFaces);
        if (c.hasFaces) {
            EXPECT_EQ(o["DriverFace"][0]["Right"].asInt(), 16);
            EXPECT_EQ(o["DriverFace"].size(), 1u);
        }
        EXPECT_EQ(o["MainSeat"]["DriverSmoking"].asString(), "DonotSmoking");
        EXPECT_EQ(o["SubSeat"]["DriverSmoking"].asString(), "DoSmoking");
        EXPECT_EQ(o["MainSeat"]["DriverCalling"].asString(), "DoCalling");
        EXPECT_EQ(o["SubSeat"]["DriverCalling"].asString(), "unknow");
    }
}

namespace {

// An attribute block whose every byte differs from its neighbours, so a field read at the wrong
// offset shows. Pointers and texts are set apart by the caller.
template <size_t N>
void distinctBytes(uint8_t (&block)[N]) {
    for (size_t i = 0; i < N; ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
}

int8_t sAt(const uint8_t* block, size_t offset) {
    return static_cast<int8_t>(block[offset]);
}

template <class T>
T at(const uint8_t* block, size_t offset) {
    T v;
    std::memcpy(&v, block + offset, sizeof(T));
    return v;
}

unsigned bitsOf(const uint8_t* block, size_t offset, unsigned from, unsigned to) {
    return static_cast<unsigned>((at<uint64_t>(block, offset) >> from) &
                                 ((1ull << (to - from + 1)) - 1));
}

Json::Value bytes4(const uint8_t* block, size_t offset) {
    Json::Value v(Json::arrayValue);
    for (size_t i = 0; i < 4; ++i) v.append(block[offset + i]);
    return v;
}

Json::Value ints4(const uint8_t* block, size_t offset, int scale) {
    Json::Value v(Json::arrayValue);
    for (size_t i = 0; i < 4; ++i) v.append(at<int32_t>(block, offset + 4 * i) * scale);
    return v;
}

}  // namespace

// Every member of a person's attribute block from its own offset.
TEST(Config_EventObject, personMembersFromTheirOffsets) {
    uint8_t block[160];
    distinctBytes(block);
    block[0] = 0x67;  // bag 3, umbrella 1, carrier bag 2, hat 1
    block[1] = 0x24;  // gender 1 (bits 10-11), phone 2 (bits 12-13)
    AlgObjectRecord r = baseRecord(1);
    r.attributes = block;
    r.speed = 33;
    r.source = 1ull << 40;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    EXPECT_EQ(o["Speed"].asUInt(), 33u);
    EXPECT_EQ(o["Source"].asUInt64(), 1ull << 40);
    const struct {
        const char* key;
        Json::Value want;
    } rows[] = {
        {"Age", sAt(block, 2)},
        {"UpClothes", sAt(block, 3)},
        {"DownClothes", sAt(block, 4)},
        {"Glass", sAt(block, 5)},
        {"FaceFlag", sAt(block, 6)},
        {"Angle", sAt(block, 52)},
        {"BagType", sAt(block, 53)},
        {"UpperPattern", sAt(block, 54)},
        {"HairStyle", sAt(block, 55)},
        {"humanTripLineDirection", sAt(block, 151)},
        {"Express", at<int32_t>(block, 48)},
        {"Phone", bitsOf(block, 0, 12, 13)},
        {"Bag", 3u},
        {"Umbrella", 1u},
        {"CarrierBag", 2u},
        {"HasHat", 1u},
        {"Gender", bitsOf(block, 0, 10, 11)},
        {"ShoulderBag", bitsOf(block, 112, 0, 1)},
        {"MessengerBag", bitsOf(block, 112, 2, 3)},
        {"UpperBodyColor", bytes4(block, 8)},
        {"LowerBodyColor", bytes4(block, 12)},
        {"HumanRect", ints4(block, 16, 1)},
        {"FaceRect", ints4(block, 32, 1)},
    };
    for (const auto& row : rows) EXPECT_EQ(o[row.key], row.want) << row.key;
}

// Every member of a face's attribute block from its own offset; emotion 11 is the last one named.
TEST(Config_EventObject, faceMembersFromTheirOffsets) {
    uint8_t block[168];
    distinctBytes(block);
    put<int32_t>(block, 4, 11);
    block[0] = 1;                 // no glasses
    put<uint64_t>(block, 16, 0);  // no matches
    put<uint64_t>(block, 72, 0);  // no installation diagnosis
    std::memcpy(block + 100, "v2.1", 5);
    AlgObjectRecord r = baseRecord(6);
    r.attributes = block;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    const struct {
        const char* key;
        Json::Value want;
    } rows[] = {
        {"IsNewPassby", sAt(block, 42)},
        {"Eye", sAt(block, 8)},
        {"Mouth", sAt(block, 9)},
        {"Mask", sAt(block, 11)},
        {"Beard", sAt(block, 12)},
        {"Strabismus", sAt(block, 81)},
        {"faceTripLineDirection", sAt(block, 161)},
        {"ArgFS", sAt(block, 3)},
        {"FaceQuality", at<int32_t>(block, 96)},
        {"FeatureVersion", "v2.1"},
        {"Express", 11},
    };
    for (const auto& row : rows) EXPECT_EQ(o[row.key], row.want) << row.key;
    ASSERT_TRUE(o["Feature"].isArray());
    ASSERT_EQ(o["Feature"].size(), 2u);
    EXPECT_EQ(o["Feature"][0], o["Emotion"]);
    EXPECT_EQ(o["Feature"][1].asString(), "NoGlasses");
    EXPECT_EQ(o["Angle"][2].asInt(), at<int32_t>(block, 92));
}

// Every further member of a non-motor vehicle from its own offset; a hat field of 2 reads the
// cap from byte 34.
TEST(Config_EventObject, nonMotorMembersFromTheirOffsets) {
    uint8_t block[216];
    distinctBytes(block);
    put<uint64_t>(block, 200, 0);                               // no rider's plate
    block[4] = static_cast<uint8_t>((block[4] & 0x3f) | 0x80);  // hat field (bits 38-39) 2
    block[34] = 2;
    AlgObjectRecord r = baseRecord(17);
    r.attributes = block;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    const Json::Value& f = o["NonMotorFeature"];
    const struct {
        const char* key;
        Json::Value want;
    } rows[] = {
        {"humanNum", sAt(block, 9)},
        {"HairStyle", sAt(block, 10)},
        {"Angle", sAt(block, 11)},
        {"noMotorTripLineDirection", sAt(block, 81)},
        {"RainCoat", bitsOf(block, 32, 24, 25)},
        {"HasHat", 2u},
        {"Helmet", 2},
        {"BoundingBox", o["BoundingBox"]},
    };
    for (const auto& row : rows) EXPECT_EQ(f[row.key], row.want) << row.key;
}

// A vehicle's scalar members: a signed length byte, the window and plate centroid from their
// offsets, the plate's id and frame of the record.
TEST(Config_EventObject, vehicleMembersFromTheirOffsets) {
    uint8_t block[200] = {};
    block[167] = 200;  // a signed byte: -56
    for (int i = 0; i < 4; ++i) put<int32_t>(block, 148 + 4 * i, 10 + i);
    put<int32_t>(block, 96, 31);
    put<int32_t>(block, 100, 32);
    for (int i = 0; i < 4; ++i) put<int32_t>(block, 60 + 4 * i, 50 + i);  // sub seat's face
    AlgObjectRecord r = baseRecord(2);
    r.attributes = block;
    r.frameSequence = 4321;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    EXPECT_EQ(o["Extra"]["carLength"].asInt(), -56);
    EXPECT_EQ(o["CarWindow"]["BoundingBox"], ints4(block, 148, 8));
    EXPECT_EQ(o["Plate"]["PlateCentroid"][0].asInt(), 31);
    EXPECT_EQ(o["Plate"]["PlateCentroid"][1].asInt(), 32);
    EXPECT_EQ(o["Plate"]["ObjectID"].asUInt(), 77u);
    EXPECT_EQ(o["Plate"]["FrameSequence"].asUInt(), 4321u);
    EXPECT_EQ(o["DriverFace"][1], ints4(block, 60, 8));
}

// A plate of an unknown category: "Unknown"; its track type from the block; no driver face when
// neither seat's rectangle has a size, and a seat's face carries the record's frame.
TEST(Config_EventObject, plateCategoryTrackTypeAndDriverFaces) {
    uint8_t block[64] = {};
    put<int32_t>(block, 0, 7);
    AlgObjectRecord r = baseRecord(5);
    r.subType = 120;
    r.attributes = block;
    r.frameSequence = 99;
    Json::Value o;
    ASSERT_TRUE(getJsonObject(nullptr, o, r));
    EXPECT_EQ(o["Category"].asString(), "Unknown");
    EXPECT_EQ(o["TrackType"].asInt(), 7);
    EXPECT_FALSE(o.isMember("DriverFace"));
    const int32_t face[4] = {1, 2, 5, 9};
    std::memcpy(block + 20, face, sizeof face);
    Json::Value withFace;
    ASSERT_TRUE(getJsonObject(nullptr, withFace, r));
    ASSERT_TRUE(withFace["DriverFace"].isArray());
    EXPECT_EQ(withFace["DriverFace"][1]["Sequence"].asUInt(), 99u);
    EXPECT_EQ(withFace["DriverFace"][1]["Bottom"].asInt(), 72);
    EXPECT_TRUE(withFace["DriverFace"][0].isNull());
}

// The first rows of their tables are names too: emotion 1, a non-motor category of code 0 and a
// seat-0 safe belt from bit 40; a vehicle without attribute block is still a vehicle.
TEST(Config_EventObject, firstRowsAndAVehicleWithoutAttributes) {
    uint8_t face[168] = {};
    put<int32_t>(face, 4, 1);
    AlgObjectRecord f = baseRecord(6);
    f.attributes = face;
    Json::Value fo;
    ASSERT_TRUE(getJsonObject(nullptr, fo, f));
    EXPECT_TRUE(fo.isMember("Emotion"));
    EXPECT_EQ(fo["Express"].asInt(), 1);

    uint8_t bike[216] = {};
    AlgObjectRecord n = baseRecord(17);
    n.attributes = bike;
    Json::Value no;
    ASSERT_TRUE(getJsonObject(nullptr, no, n));
    EXPECT_EQ(no["NonMotorFeature"]["Type"].asInt(), 0);
    EXPECT_NE(no["Category"].asString(), "Passerby");

    uint8_t plate[64] = {};
    put<uint64_t>(plate, 32, (1ull << 32) | (1ull << 40));  // seat 0: detected and positive
    AlgObjectRecord p = baseRecord(5);
    p.attributes = plate;
    Json::Value po;
    ASSERT_TRUE(getJsonObject(nullptr, po, p));
    EXPECT_EQ(po["MainSeat"]["SafeBelt"].asString(), "WithSafeBelt");

    AlgObjectRecord v = baseRecord(2);
    v.color[0] = 9;
    Json::Value vo;
    EXPECT_TRUE(getJsonObject(nullptr, vo, v));
    EXPECT_EQ(vo["MainColor"][0].asInt(), 9);
}
