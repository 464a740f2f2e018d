// The catalogue: order tokens, type numbers, category groups, which types have an item, the
// layout flags and the picture kinds of the item base.
#include <set>

#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDCatalogue.h"
#include "app/business/overlay/OSDManager.h"
#include "app/business/overlay/test/OverlayTestEnv.h"

using namespace Zorvan::Intelli;
using ovtest::OverlayTest;

namespace {

const std::set<int> kTypesWithoutItem = {5,   25,  26,  31,  81,  82,  83,  84,  85,  96,
                                         97,  98,  99,  123, 124, 125, 126, 127, 128, 129,
                                         130, 131, 132, 133, 134, 135, 136, 137, 138, 139};

struct TokenRow {
    const char* token;
    int type;
    OSDGroup group;
};

}  // namespace

TEST_F(OverlayTest, Catalogue_tokensMapToTypesAndGroups) {
    const TokenRow rows[] = {
        {"%19", 1, osdGroupNone},        {"%09", 2, osdGroupNone},
        {"%11", 3, osdGroupVehicle},     {"%06", 5, osdGroupVehicle},
        {"%18", 9, osdGroupNone},        {"%169", 9, osdGroupNone},
        {"%12", 11, osdGroupVehicle},    {"%37", 23, osdGroupVehicle},
        {"%39", 25, osdGroupNone},       {"%54", 40, osdGroupNone},
        {"%78", 78, osdGroupVehicle},    {"%108", 108, osdGroupVehicle},
        {"%116", 116, osdGroupHuman},    {"%121", 121, osdGroupHuman},
        {"%130", 130, osdGroupNone},     {"%141", 141, osdGroupVehicle},
        {"%142", 142, osdGroupNonMotor}, {"%152", 171, osdGroupVehicle},
        {"%168", 168, osdGroupHuman},    {"%171", 171, osdGroupVehicle},
        {"%180", 180, osdGroupVehicle},  {"%184", 184, osdGroupNonMotor},
        {"%61", 44, osdGroupVehicle},    {"%183", 183, osdGroupVehicle},
        {"%176", 176, osdGroupNone},     {"%153", 153, osdGroupHuman},
    };
    for (const TokenRow& row : rows) {
        const int index = Zorvan::Infra::getIndex(sg_osdTypeAttr, row.token);
        ASSERT_GE(index, 1) << row.token;
        EXPECT_EQ(sg_osdTypeAttr[index].value, row.type) << row.token;
        EXPECT_EQ(getOSDGroup(row.type), row.group) << row.token;
    }
    EXPECT_EQ(Zorvan::Infra::getIndex(sg_osdTypeAttr, "%y-%M-%d %h:%m:%s.%S"), 0);
    EXPECT_LT(Zorvan::Infra::getIndex(sg_osdTypeAttr, "%53"), 0);  // type 53 has no token
    for (const char* time : g_osdTimeTokens) {
        EXPECT_TRUE(isOSDTimeToken(time));
        EXPECT_LT(Zorvan::Infra::getIndex(sg_osdTypeAttr, time), 0) << time;
    }
    EXPECT_FALSE(isOSDTimeToken("%y-%M"));
}

// Every token's type has an item unless the catalogue lists it without one; type 53 (no token)
// and type 0 (the time tokens) have theirs.
TEST_F(OverlayTest, Catalogue_everyItemIsMade) {
    COSDManager& m = manager();
    auto hasItem = [&](int type) {
        std::string text;
        return m.getOneOSDStrByType(text, type, std::make_shared<Json::Value>(), 0);
    };
    for (int i = 1; sg_osdTypeAttr[i].name != nullptr; ++i) {
        const int type = sg_osdTypeAttr[i].value;
        EXPECT_EQ(hasItem(type), kTypesWithoutItem.count(type) == 0) << sg_osdTypeAttr[i].name;
    }
    EXPECT_TRUE(hasItem(0));
    EXPECT_TRUE(hasItem(53));
    EXPECT_FALSE(hasItem(185));
}

TEST_F(OverlayTest, Catalogue_layoutFlagIsProcessStateOfOneChannel) {
    const std::string data = R"({"Class": "Traffic", "Object": {"Text": "AB123"}})";
    EXPECT_EQ(textOf(2, data), "AB123");  // never flagged: traffic layout
    layout(1);
    EXPECT_EQ(textOf(2, data), "Plate:AB123");
    EXPECT_EQ(
        manager(1).getOneOSDInfoByType(2, Json::Value(), ovtest::parse(data), Json::Value(), 0),
        "AB123");  // another channel keeps its own flag
    layout(7);
    EXPECT_EQ(textOf(2, data), "");  // neither layout
    layout(0);
    EXPECT_EQ(textOf(2, data), "AB123");

    const std::string log = ovtest::captureLog([] {
        EXPECT_FALSE(COSDBase::setChannelFlag(32, 1));
        EXPECT_TRUE(COSDBase::setChannelFlag(31, 0));
    });
    EXPECT_NE(log.find("channel[32] is illegal"), std::string::npos) << log;
}

namespace {

class CKindProbe : public COSDBase {
public:
    using COSDBase::COSDBase;
    void getOSDString(std::string& text, const Json::Value&, const Json::Value&) override {
        text += std::string(isPreAlarmPicture() ? "P" : "") + (isMergePicture() ? "M" : "") +
                (isPictureKind2() ? "2" : "") + (isPictureKind3() ? "3" : "") +
                (isNotMergePicture() ? "n" : "");
    }
};

}  // namespace

TEST(OverlayBase, pictureKinds) {
    CKindProbe probe(0);
    const char* const expected[] = {"n", "M", "2n", "3n", "Pn", "n"};
    for (uint32_t kind = 0; kind < 6; ++kind) {
        std::string text;
        probe.request(text, kind, Json::Value(), Json::Value(), Json::Value());
        EXPECT_EQ(text, expected[kind]) << kind;
    }
}
