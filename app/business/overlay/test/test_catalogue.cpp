// The catalogue: order tokens, type numbers, category groups, which types have an item, the
// layout flags and the picture kinds of the item base.
#include <set>
#include <string>
#include <utility>

#include "app/business/overlay/OSDBase.h"
#include "app/business/overlay/OSDCatalogue.h"
#include "app/business/overlay/OSDManager.h"
#include "app/business/overlay/test/OverlayTestEnv.h"

using namespace Zorvan::Intelli;
using ovtest::OverlayTest;

namespace {

// Catalogue_everyItemIsMade expects the manager to return false for these types and true for the
// other types that have a token.
const std::set<int> kTypesWithoutItem = {5,   25,  26,  31,  81,  82,  83,  84,  85,  96,
                                         97,  98,  99,  123, 124, 125, 126, 127, 128, 129,
                                         130, 131, 132, 133, 134, 135, 136, 137, 138, 139};

// The order tokens whose digits are not their type number (row 0, the whole time pattern, aside).
const std::pair<const char*, int> kRenamedTokens[] = {
    {"%19", 1},    {"%09", 2},  {"%11", 3},  {"%05", 4},  {"%06", 5},  {"%30", 6},  {"%31", 7},
    {"%32", 8},    {"%18", 9},  {"%169", 9}, {"%04", 10}, {"%12", 11}, {"%57", 12}, {"%58", 13},
    {"%25", 14},   {"%07", 15}, {"%33", 16}, {"%28", 17}, {"%59", 18}, {"%34", 19}, {"%03", 20},
    {"%35", 21},   {"%36", 22}, {"%37", 23}, {"%38", 24}, {"%39", 25}, {"%40", 26}, {"%41", 27},
    {"%42", 28},   {"%43", 29}, {"%44", 30}, {"%45", 31}, {"%46", 32}, {"%49", 35}, {"%50", 36},
    {"%51", 37},   {"%52", 38}, {"%54", 40}, {"%55", 41}, {"%56", 42}, {"%61", 44}, {"%65", 51},
    {"%66", 52},   {"%69", 55}, {"%70", 56}, {"%71", 57}, {"%72", 58}, {"%73", 59}, {"%74", 60},
    {"%152", 171},
};

// The types whose token spells their own number ("%76" is 76).
std::set<int> spelledTypes() {
    // Type 171 is here as "%171" and above as "%152", so it is reached by two tokens, as type 9 is
    // by "%18" and "%169".
    std::set<int> types = {76,  78,  80,  107, 108, 109, 110, 112, 141, 153,
                           154, 155, 171, 174, 176, 180, 182, 183, 184};
    for (int t = 81; t <= 86; ++t) types.insert(t);
    for (int t = 96; t <= 99; ++t) types.insert(t);
    for (int t = 116; t <= 121; ++t) types.insert(t);
    for (int t = 123; t <= 139; ++t) types.insert(t);
    for (int t = 142; t <= 146; ++t) types.insert(t);
    for (int t = 160; t <= 168; ++t) types.insert(t);
    return types;
}

// The three groups don't overlap. A type found in none of them must report osdGroupNone, so a new
// type has to be entered here if it gets a group.
const std::set<int> kVehicleGroup = {3,  4,   5,   6,   7,   8,   11,  12,  13,  19,  23, 24,
                                     32, 35,  36,  37,  38,  44,  52,  55,  56,  57,  58, 59,
                                     78, 107, 108, 109, 110, 112, 141, 171, 180, 182, 183};
const std::set<int> kHumanGroup = {116, 117, 118, 119, 120, 121, 143, 144, 145, 153, 168};
const std::set<int> kNonMotorGroup = {142, 146, 154, 155, 184};

}  // namespace

// Every order token of the configuration reaches its type, the table holds no other token, and
// every type sits in its category group.
TEST_F(OverlayTest, Catalogue_tokensMapToTypesAndGroups) {
    // Counts the tokens looked up, for comparison with the table's length. Together the two checks
    // find a missing token, a wrong type and a row nobody expects.
    size_t expectedRows = 0;
    auto expectToken = [&](const std::string& token, int type) {
        ++expectedRows;
        const int index = Zorvan::Infra::getIndex(sg_osdTypeAttr, token.c_str());
        // Index 0 is the whole time pattern, so a real token starts at 1. The ASSERT also keeps a
        // negative index from being used on the table below; it leaves the lambda, not the test.
        ASSERT_GE(index, 1) << token;
        EXPECT_EQ(sg_osdTypeAttr[index].value, type) << token;
    };
    for (const auto& row : kRenamedTokens) expectToken(row.first, row.second);
    for (int type : spelledTypes()) expectToken("%" + std::to_string(type), type);
    // Counts from row 1 up to the row with the null name, which ends the table.
    size_t rows = 0;
    while (sg_osdTypeAttr[rows + 1].name != nullptr) ++rows;
    EXPECT_EQ(rows, expectedRows);

    // The range goes past the listed types on both sides, so numbers below 0 and above 184 are
    // shown to have no group.
    for (int type = -1; type <= 200; ++type) {
        const OSDGroup group = kVehicleGroup.count(type)    ? osdGroupVehicle
                               : kHumanGroup.count(type)    ? osdGroupHuman
                               : kNonMotorGroup.count(type) ? osdGroupNonMotor
                                                            : osdGroupNone;
        EXPECT_EQ(getOSDGroup(type), group) << type;
    }
    EXPECT_EQ(Zorvan::Infra::getIndex(sg_osdTypeAttr, "%y-%M-%d %h:%m:%s.%S"), 0);
    EXPECT_LT(Zorvan::Infra::getIndex(sg_osdTypeAttr, "%53"), 0);  // type 53 has no token
    // The single time tokens are known to isOSDTimeToken and not to the table. They must match
    // whole: the joined "%y-%M" is refused.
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
    // The return value tells whether an item exists. The text is not looked at, since an item may
    // have nothing to show for an empty document.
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
    // One above 184, the highest type with a token.
    EXPECT_FALSE(hasItem(185));
}

TEST_F(OverlayTest, Catalogue_layoutFlagIsProcessStateOfOneChannel) {
    // One document serves all the steps below, so a change in the text comes from the flag alone:
    // 0 gives the bare plate, 1 adds the "Plate:" label, and 7 gives an empty text.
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

    // Flags exist for channels 0 to 31, fewer than the test camera's 34 video channels: 31 is
    // accepted, while 32 returns false and is logged.
    const std::string log = ovtest::captureLog([] {
        EXPECT_FALSE(COSDBase::setChannelFlag(32, 1));
        EXPECT_TRUE(COSDBase::setChannelFlag(31, 0));
    });
    EXPECT_NE(log.find("channel[32] is illegal"), std::string::npos) << log;
}

namespace {

// Turns the kind predicates of the base into text, one character for each that answers true, in a
// fixed order, so one comparison covers all five.
class CKindProbe : public COSDBase {
public:
    using COSDBase::COSDBase;
    // Ignores both documents; the text depends on the picture kind alone.
    void getOSDString(std::string& text, const Json::Value&, const Json::Value&) override {
        text += std::string(isPreAlarmPicture() ? "P" : "") + (isMergePicture() ? "M" : "") +
                (isPictureKind2() ? "2" : "") + (isPictureKind3() ? "3" : "") +
                (isNotMergePicture() ? "n" : "");
    }
};

}  // namespace

TEST(OverlayBase, pictureKinds) {
    CKindProbe probe(0);
    // Indexed by the picture kind. Kind 1 is the merged picture and the one without "n"; kinds 2,
    // 3 and 4 add their own mark to "n"; 0 and 5 have "n" alone.
    const char* const expected[] = {"n", "M", "2n", "3n", "Pn", "n"};
    for (uint32_t kind = 0; kind < 6; ++kind) {
        std::string text;
        // The kind is handed over with each request, so one probe can serve them all in turn.
        probe.request(text, kind, Json::Value(), Json::Value(), Json::Value());
        EXPECT_EQ(text, expected[kind]) << kind;
    }
}
