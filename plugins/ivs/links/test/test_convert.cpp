// Multi-algorithm handle per image type, type and state conversions, picture conversion, region
// filter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"

namespace {

// These globals are how the callbacks report back to the tests, as the functions under test take
// plain function pointers. They outlive a test, so a test that reads a count sets it to 0 first;
// otherwise the result would depend on which tests ran before.
int g_created = 0;
int g_flushed = 0;
void* g_flushedHandle = nullptr;

// Stands in for an algorithm's create call. The handle is a made-up number that tells its type,
// such as 0x102 for type 2, so it can be compared but must not be dereferenced. Type 3 with a
// nonzero byte 8 answers -4, yet the slot is filled and the call counted even then.
int32_t makeHandle(void** h, void* prm) {
    int32_t type;
    // The wanted type is read from bytes 4 to 7 of the record. The record is a plain byte array,
    // so memcpy avoids reading it through a pointer of another type.
    memcpy(&type, static_cast<uint8_t*>(prm) + 4, 4);
    *h = reinterpret_cast<void*>((uintptr_t)(0x100 + type));
    g_created++;
    return type == 3 && static_cast<uint8_t*>(prm)[8] ? -4 : 0;
}

// Fails for the image types whose bit is set in byte 9 of the record, leaving the slot empty.
int32_t makeOrFail(void** h, void* prm) {
    int32_t type;
    memcpy(&type, static_cast<uint8_t*>(prm) + 4, 4);
    // Counted before the failure check, so g_created gives the attempts and not the successes.
    g_created++;
    // With byte 9 at 0x8, type 3 gives (0x8 >> 3) & 1 = 1 and fails, while types 0 and 1 give 0
    // and go on.
    if ((static_cast<uint8_t*>(prm)[9] >> type) & 1) return -5;
    *h = reinterpret_cast<void*>((uintptr_t)(0x200 + type));
    return 0;
}

// Uses a code of its own, -7, so a test can tell a failed flush from the -1 of a refused call.
int32_t failFlush(void*, void*) {
    return -7;
}

// Keeps the handle it was given, which lets a test see whether the old or the new handle was
// flushed on a switch.
int32_t flush(void* h, void*) {
    g_flushed++;
    g_flushedHandle = h;
    return 0;
}

// Builds a zeroed 536-byte picture record in which only the kind at byte 48 and the flag at byte
// 49 are set, the two values the image type is derived from.
std::vector<uint8_t> pic(uint8_t kind, uint8_t flag) {
    std::vector<uint8_t> p(536, 0);
    p[48] = kind;
    p[49] = flag;
    return p;
}

}  // namespace

TEST(Convert_ImageType, kindAndFlagGiveTheImageType) {
    // Three pairs have a type of their own: 1/1 gives 3, 2/0 gives 2 and 3/0 gives 1. The other
    // rows fall back to 0, among them known kinds with the opposite flag, such as 2/1.
    struct {
        uint8_t kind, flag;
        int32_t type;
    } cases[] = {{1, 1, 3}, {2, 0, 2}, {3, 0, 1}, {2, 1, 0}, {0, 0, 0}, {1, 0, 0}, {3, 1, 0}};
    for (auto& c : cases)
        EXPECT_EQ(c.type, ZVIVS_SDK_GetPicImageType(c.kind, c.flag))
            << (int)c.kind << "/" << (int)c.flag;
}

TEST(Convert_MultiHandle, maskCreatesHandlesAndPicturesSwitchThemWithAFlush) {
    kvpos::LogCapture log;
    g_created = g_flushed = 0;
    void* h[4] = {};
    uint8_t prm[16] = {};
    // Bits 0 and 2 ask for types 0 and 2. The mask fills bytes 0 to 3 of the record, ahead of the
    // type.
    uint32_t mask = 0x5;
    memcpy(prm, &mask, 4);
    // Starts at a value that is no valid type, so the -1 expected below must have been written by
    // the call.
    int32_t cur = 7;
    EXPECT_EQ(0, ZVIVS_SDK_CreateMultiAlgHandle(makeHandle, h, prm, &cur));
    EXPECT_EQ(2, g_created);
    EXPECT_NE(nullptr, h[0]);
    EXPECT_NE(nullptr, h[2]);
    EXPECT_EQ(nullptr, h[1]);
    EXPECT_EQ(-1, cur) << "none selected until the first picture";
    // The call writes each type into the caller's record before it creates the handle. After mask
    // 0x5 the record therefore holds 2, the last type made, and not the 0 it came with.
    int32_t last;
    memcpy(&last, prm + 4, 4);
    EXPECT_EQ(2, last);
    EXPECT_EQ(0, ZVIVS_SDK_CreateMultiAlgHandle(makeHandle, h, prm, &cur));
    EXPECT_EQ(2, g_created) << "existing handles are kept";
    EXPECT_TRUE(log.has("Already create handle, image_type=0"));
    // Without a mask the record's own type: made once, then kept and selected.
    void* single[4] = {};
    uint8_t rec1[16] = {};
    const int32_t type1 = 1;
    memcpy(rec1 + 4, &type1, 4);
    int32_t curOne = -1;
    EXPECT_EQ(0, ZVIVS_SDK_CreateMultiAlgHandle(makeHandle, single, rec1, &curOne));
    EXPECT_EQ(0, ZVIVS_SDK_CreateMultiAlgHandle(makeHandle, single, rec1, &curOne));
    // Two handles from the mask and one from the two calls for type 1.
    EXPECT_EQ(3, g_created);
    EXPECT_EQ(1, curOne);
    EXPECT_NE(nullptr, single[1]);

    // The names give the image type, not the kind: kind 3 with flag 0 is type 1, for which mask
    // 0x5 made no handle.
    auto p2 = pic(2, 0), p0 = pic(0, 0), p1 = pic(3, 0);
    EXPECT_EQ(0, ZVIVS_SDK_UpdateImageTypeMultiHandle(p2.data(), flush, h, nullptr, &cur));
    EXPECT_EQ(2, cur);
    EXPECT_EQ(0, g_flushed) << "the first picture selects without a flush";
    EXPECT_EQ(0, ZVIVS_SDK_UpdateImageTypeMultiHandle(p0.data(), flush, h, nullptr, &cur));
    EXPECT_EQ(0, cur);
    EXPECT_EQ(1, g_flushed);
    EXPECT_EQ(h[0], g_flushedHandle) << "the newly selected handle is flushed";
    EXPECT_EQ(-1, ZVIVS_SDK_UpdateImageTypeMultiHandle(p1.data(), flush, h, nullptr, &cur));
    EXPECT_EQ(0, cur) << "a type without a handle keeps the current one";
    // With no picture there is nothing to switch to, so the call only checks the current type.
    // Type 0 has a handle, and the missing flush callback does not matter.
    EXPECT_EQ(0, ZVIVS_SDK_UpdateImageTypeMultiHandle(nullptr, nullptr, h, nullptr, &cur));
    EXPECT_EQ(-1, ZVIVS_SDK_UpdateImageTypeMultiHandle(nullptr, nullptr, nullptr, nullptr, &cur));
    // Without a picture the current type itself must name a handle.
    for (int32_t bad : {-1, 4, 1}) {
        // -1 and 4 lie outside the four slots, while 1 is in range but its slot is empty. The copy
        // shows that a refused call leaves the caller's value as it was.
        int32_t c = bad;
        EXPECT_EQ(-1, ZVIVS_SDK_UpdateImageTypeMultiHandle(nullptr, nullptr, h, nullptr, &c))
            << bad;
        EXPECT_EQ(bad, c);
    }
    EXPECT_TRUE(log.has("curImgType(4) is outof range!"));
    EXPECT_TRUE(log.has("algHandle is NULL, with curImgType(1)!"));

    void* s[4] = {};
    uint8_t one[16] = {};
    // The mask in this record is 0, so the type field decides, and 4 is the first value past the
    // slots 0 to 3.
    int32_t four = 4;
    memcpy(one + 4, &four, 4);
    EXPECT_EQ(-1, ZVIVS_SDK_CreateMultiAlgHandle(makeHandle, s, one, &cur));
    EXPECT_TRUE(log.has("algImageType(4) is outof range!"));
    int32_t three = 3;
    memcpy(one + 4, &three, 4);
    one[8] = 1;
    // The creator's own code comes back unchanged, where a refused argument gives -1.
    EXPECT_EQ(-4, ZVIVS_SDK_CreateMultiAlgHandle(makeHandle, s, one, &cur));
    EXPECT_TRUE(log.has("Create alg handle failed, image_type=3!"));
    EXPECT_EQ(-1, ZVIVS_SDK_CreateMultiAlgHandle(nullptr, s, one, &cur));
}

// With a mask every type is tried whatever failed before it; the call answers the last create.
TEST(Convert_MultiHandle, aMaskAnswersItsLastCreateAndAFlushFailureIsTheResult) {
    kvpos::LogCapture log;
    // Type 3 is created last, so only its failure shows in the result: 0x8 gives -5, while 0x1 and
    // 0x2 give 0 although a slot stays empty. A result of 0 is thus no proof that every handle
    // exists; the slots have to be looked at.
    struct {
        uint8_t failMask;
        int32_t result;
        int created;
    } cases[] = {{0x1, 0, 3}, {0x8, -5, 3}, {0x2, 0, 3}};
    for (const auto& c : cases) {
        g_created = 0;
        void* h[4] = {};
        uint8_t prm[16] = {};
        uint32_t mask = 0xB;  // types 0, 1 and 3
        memcpy(prm, &mask, 4);
        prm[9] = c.failMask;
        int32_t cur = 0;
        EXPECT_EQ(c.result, ZVIVS_SDK_CreateMultiAlgHandle(makeOrFail, h, prm, &cur))
            << +c.failMask;
        EXPECT_EQ(c.created, g_created) << +c.failMask;
        for (int t : {0, 1, 3})
            EXPECT_EQ(((c.failMask >> t) & 1) == 0, h[t] != nullptr) << +c.failMask << "/" << t;
        EXPECT_EQ(nullptr, h[2]);
    }
    EXPECT_TRUE(log.has("Create alg handle failed, image_type=0!"));

    // Invented addresses will do here, because failFlush ignores the handle it gets.
    void* h[4] = {reinterpret_cast<void*>(0x10), nullptr, reinterpret_cast<void*>(0x12), nullptr};
    auto p0 = pic(0, 0), p2 = pic(2, 0);
    int32_t cur = 0;
    EXPECT_EQ(-7, ZVIVS_SDK_UpdateImageTypeMultiHandle(p2.data(), failFlush, h, nullptr, &cur));
    EXPECT_EQ(2, cur) << "the new type is selected before its flush";
    EXPECT_TRUE(log.has("Flush data error, return error code=-7"));
    // A current type below -1 is out of range even with a picture: nothing changes.
    cur = -2;
    // Picture type 0 has a handle, so only the current type can be the reason for the refusal.
    // Getting -1 and not -7 shows that the flush was never reached.
    EXPECT_EQ(-1, ZVIVS_SDK_UpdateImageTypeMultiHandle(p0.data(), failFlush, h, nullptr, &cur));
    EXPECT_EQ(-2, cur);
    EXPECT_TRUE(log.has("curImgType(-2) is outof range!"));
}

// Both tables whole, in the order of the type list (column by column), and every other value
// of the 16-bit range: a single wrong or missing pair fails.
TEST(Convert_Types, tablesBothWaysAndStates) {
    struct Pair {
        uint32_t from, to;
    };
    // Each pair of the second list is the mirror of one here, but 44 of these 75 have no way back:
    // algorithm type 24 gives 62, and public type 62 gives 0. A round trip can therefore lose the
    // type.
    const std::vector<Pair> algToPub = {
        {1, 1},     {2, 2},     {3, 17},    {4, 8},     {6, 6},     {7, 20},    {8, 21},
        {9, 22},    {10, 23},   {11, 27},   {12, 28},   {13, 5},    {14, 24},   {15, 3},
        {16, 4},    {17, 29},   {18, 30},   {19, 31},   {192, 199}, {20, 34},   {21, 32},
        {22, 33},   {23, 38},   {24, 62},   {25, 39},   {26, 40},   {27, 41},   {28, 42},
        {29, 43},   {30, 44},   {31, 52},   {32, 46},   {33, 47},   {34, 48},   {35, 49},
        {36, 50},   {70, 87},   {203, 209}, {37, 63},   {38, 64},   {39, 68},   {40, 65},
        {41, 66},   {42, 67},   {45, 71},   {46, 72},   {47, 73},   {48, 74},   {49, 77},
        {51, 80},   {52, 45},   {54, 82},   {55, 83},   {56, 85},   {57, 86},   {148, 156},
        {204, 210}, {72, 88},   {76, 91},   {80, 92},   {81, 106},  {82, 107},  {90, 110},
        {91, 111},  {93, 112},  {94, 113},  {96, 118},  {108, 131}, {113, 119}, {116, 138},
        {118, 140}, {119, 139}, {121, 141}, {122, 145}, {149, 157}};
    const std::vector<Pair> pubToAlg = {
        {1, 1},   {2, 2},   {3, 15},  {4, 16},  {5, 13},  {6, 6},   {8, 4},    {199, 192},
        {17, 3},  {20, 7},  {21, 8},  {22, 9},  {23, 10}, {24, 14}, {33, 22},  {209, 203},
        {27, 11}, {28, 12}, {29, 17}, {30, 18}, {31, 19}, {32, 21}, {34, 20},  {210, 204},
        {38, 23}, {39, 25}, {40, 26}, {41, 27}, {45, 52}, {88, 72}, {131, 108}};
    ASSERT_EQ(algToPub.size(), 75u);
    ASSERT_EQ(pubToAlg.size(), 31u);
    // One slot for every 16-bit value, 0 by default, so a value that neither list names is
    // expected to convert to 0.
    std::vector<uint32_t> wantPub(0x10000, 0), wantAlg(0x10000, 0);
    for (const Pair& p : algToPub) wantPub[p.from] = p.to;
    for (const Pair& p : pubToAlg) wantAlg[p.from] = p.to;
    // The counter is wider than 16 bits; a 16-bit one would wrap after 0xFFFF and never end the
    // loop. ADD_FAILURE does not stop the test, so one run reports every wrong pair.
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        if (ZVIVS_SDK_ConvertAlgTypeToPubType(v) != wantPub[v])
            ADD_FAILURE() << "algorithm type " << v << " gives "
                          << ZVIVS_SDK_ConvertAlgTypeToPubType(v) << ", not " << wantPub[v];
        if (ZVIVS_SDK_ConvertPubTypeToAlgType(v) != wantAlg[v])
            ADD_FAILURE() << "public type " << v << " gives "
                          << ZVIVS_SDK_ConvertPubTypeToAlgType(v) << ", not " << wantAlg[v];
    }
    // Above the 16-bit range the algorithm type passes through; the way back knows none.
    for (uint32_t v : {0x10000u, 70000u, 0xFFFFFFFFu}) {
        // The border is sharp: 0xFFFF gives 0, but 0x10000 comes back as 0x10000.
        EXPECT_EQ(v, ZVIVS_SDK_ConvertAlgTypeToPubType(v)) << v;
        EXPECT_EQ(0u, ZVIVS_SDK_ConvertPubTypeToAlgType(v)) << v;
    }
    // States 3 and 4 change places, 1 and 2 stay, and the unknown values tried give 0.
    uint32_t states[][2] = {{1, 1}, {2, 2}, {3, 4}, {4, 3}, {0, 0}, {5, 0}, {9, 0}};
    for (auto& c : states) EXPECT_EQ(c[1], ZVIVS_SDK_ConvertPubStateToAlgState(c[0])) << c[0];
}

TEST(Convert_Picture, compactPictureFillsThePictureRecord) {
    uint8_t v1[104], v2[536];
    // The source bytes run from 1 to 104, all different and none equal to the 0xEE fill, so a
    // block copied from the wrong place, or not at all, fails its comparison.
    for (int i = 0; i < 104; ++i) v1[i] = (uint8_t)(i + 1);
    memset(v2, 0xEE, sizeof(v2));
    ASSERT_EQ(0, ZVIVS_SDK_ConvertPicV1ToV2(v1, v2));
    EXPECT_EQ(0, memcmp(v2, v1, 36)) << "head and start point";
    EXPECT_EQ(0, memcmp(v2 + 36, v1 + 88, 8)) << "time stamp";
    EXPECT_EQ(0, memcmp(v2 + 128, v1 + 40, 24));
    EXPECT_EQ(0, memcmp(v2 + 256, v1 + 64, 24));
    EXPECT_EQ(0, memcmp(v2 + 412, v1 + 36, 4)) << "frame index";
    int32_t size;
    memcpy(&size, v2 + 408, 4);
    // The compact form carries no such value; the conversion itself writes the record's size here.
    EXPECT_EQ(536, size);
    // Byte 48 is where pic() puts the kind. What was in the target before the call survives, so a
    // caller has to prepare these fields itself.
    EXPECT_EQ(0xEE, v2[48]) << "fields the compact form does not have stay";
    EXPECT_EQ(-2, ZVIVS_SDK_ConvertPicV1ToV2(nullptr, v2));
}

TEST(Convert_Region, lastMatchingEntryDecidesOnTheCentre) {
    // Include a square 0..100, exclude 40..60; persons (public 1) only for the second entry.
    std::vector<uint8_t> incl(sizeof(int32_t) + sizeof(zvivs_sdk_polygon_t)), excl(incl.size());
    auto* in = reinterpret_cast<zvivs_sdk_area_list_t*>(incl.data());
    auto* ex = reinterpret_cast<zvivs_sdk_area_list_t*>(excl.data());
    in->num = 1;
    in->polygons[0].pointNum = 4;
    int16_t sq[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (int k = 0; k < 4; ++k) in->polygons[0].points[k] = {sq[k][0], sq[k][1]};
    ex->num = 1;
    ex->polygons[0].pointNum = 4;
    int16_t sm[4][2] = {{40, 40}, {60, 40}, {60, 60}, {40, 60}};
    for (int k = 0; k < 4; ++k) ex->polygons[0].points[k] = {sm[k][0], sm[k][1]};
    // The zero fill matters: entry 0 gets no exclude list below and relies on that pointer being
    // null. The entries only point to the area lists, so those buffers must outlive the filter,
    // and later edits to them take effect at once.
    std::vector<uint8_t> buf(8 + 2 * sizeof(zvivs_sdk_region_entry_t), 0);
    auto* f = reinterpret_cast<zvivs_sdk_region_filter_t*>(buf.data());
    f->num = 2;
    f->entries[0].include = in;
    f->entries[0].objType = 0;
    // Entries begin at byte 8 of the filter, so the second one lies one entry size further on.
    auto* second = reinterpret_cast<zvivs_sdk_region_entry_t*>(buf.data() + 8 +
                                                               sizeof(zvivs_sdk_region_entry_t));
    second->include = in;
    second->exclude = ex;
    second->objType = 1;
    // Boxes are left, top, right, bottom, and only the centre is tested: 20,20 for inside, 50,50
    // for hole and 160,160 for outside. Edge has centre x (-4 + 2) / 2 = -1. A result of 1 means
    // filtered, 0 means kept.
    int16_t inside[4] = {10, 10, 30, 30}, hole[4] = {45, 45, 55, 55},
            outside[4] = {150, 150, 170, 170}, edge[4] = {-4, 10, 2, 20};
    EXPECT_EQ(0, ZVIVS_SDK_CheckRegionFilter(f, inside, 2)) << "vehicle: first entry only";
    EXPECT_EQ(0, ZVIVS_SDK_CheckRegionFilter(f, hole, 2));
    EXPECT_EQ(1, ZVIVS_SDK_CheckRegionFilter(f, hole, 1))
        << "person: the second entry excludes the hole";
    EXPECT_EQ(1, ZVIVS_SDK_CheckRegionFilter(f, outside, 2));
    EXPECT_EQ(1, ZVIVS_SDK_CheckRegionFilter(f, edge, 2)) << "centre x -1 is at or below 0";
    EXPECT_EQ(0, ZVIVS_SDK_CheckRegionFilter(nullptr, inside, 1));
    // A centre on the right-hand edge counts as inside.
    int16_t onRight[4] = {98, 40, 102, 60}, atZero[4] = {-2, 10, 2, 20};
    EXPECT_EQ(0, ZVIVS_SDK_CheckRegionFilter(f, onRight, 2)) << "centre 100,50 on the edge";
    // The last matching entry decides even when it lets through what an earlier one filtered.
    second->include = nullptr;
    second->exclude = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_CheckRegionFilter(f, outside, 1));
    EXPECT_EQ(1, ZVIVS_SDK_CheckRegionFilter(f, outside, 2));
    // Any polygon of the include list will do.
    std::vector<uint8_t> two(sizeof(int32_t) + 2 * sizeof(zvivs_sdk_polygon_t));
    auto* both = reinterpret_cast<zvivs_sdk_area_list_t*>(two.data());
    both->num = 2;
    both->polygons[0] = in->polygons[0];
    both->polygons[1].pointNum = 4;
    int16_t far[4][2] = {{140, 140}, {180, 140}, {180, 180}, {140, 180}};
    for (int k = 0; k < 4; ++k) both->polygons[1].points[k] = {far[k][0], far[k][1]};
    f->entries[0].include = both;
    EXPECT_EQ(0, ZVIVS_SDK_CheckRegionFilter(f, outside, 2)) << "centre 160,160 in the second";
    // The second polygon is still in memory with its four points; only the count hides it.
    both->num = 1;
    EXPECT_EQ(1, ZVIVS_SDK_CheckRegionFilter(f, outside, 2)) << "a polygon past the count is none";
    // No entry for the type: nothing is filtered.
    f->entries[0].objType = 1;
    second->objType = 1;
    EXPECT_EQ(0, ZVIVS_SDK_CheckRegionFilter(f, outside, 2));
    // The second entry keeps object type 1, so from here on type 2 is judged by entry 0 alone.
    f->entries[0].objType = 0;
    // A centre at x 0 is filtered before any polygon is asked, even one it lies outside of.
    f->entries[0].include = nullptr;
    f->entries[0].exclude = ex;
    EXPECT_EQ(1, ZVIVS_SDK_CheckRegionFilter(f, atZero, 2)) << "centre x 0 is at or below 0";
    f->entries[0].exclude = nullptr;
    f->entries[0].include = nullptr;
    f->num = 1;
    // The centre 160,160 is above 0 on both axes, so the check on the centre itself does not
    // filter it either.
    EXPECT_EQ(0, ZVIVS_SDK_CheckRegionFilter(f, outside, 2))
        << "an entry without areas filters nothing";
}
