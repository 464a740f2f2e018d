// Multi-algorithm handle per image type, type and state conversions, picture conversion and the
// region-filter test.
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"

#include <cstddef>
#include <cstring>

#include "plugins/common/zvivs_vds_api.h"
#include "plugins/ivs/links/zvivs_sdk_core_log.h"

// Translates type and state codes between the algorithm and public numbering, manages one
// algorithm handle per image type, repacks pictures and tests rectangles against region filters.
// ZVIVS_SDK_CreateMultiAlgHandle fills the handle slots, and ZVIVS_SDK_UpdateImageTypeMultiHandle
// later picks one of them by the kind and flag bytes of each picture. The region filter first
// converts the object type through the same tables, then tests the centre of the rectangle against
// polygons. Pictures and creation parameters are accessed at fixed byte offsets, and the
// assertions here stop the build if the region structures change their layout.
static_assert(sizeof(zvivs_sdk_polygon_t) == 124, "polygon layout");
static_assert(sizeof(zvivs_sdk_region_entry_t) == 128, "region entry layout");
static_assert(offsetof(zvivs_sdk_region_entry_t, objType) == 40, "region entry type");
static_assert(offsetof(zvivs_sdk_region_filter_t, entries) == 8, "region filter layout");

namespace {

struct TypePair {
    uint16_t from;
    uint16_t to;
};

// No row maps to 0, which lets lookup use 0 for "no entry"; algorithm type 43, for example, has no
// row and gives 0.
const TypePair kAlgToPub[] = {
    {1, 1},     {2, 2},     {3, 17},    {4, 8},     {6, 6},     {7, 20},    {8, 21},    {9, 22},
    {10, 23},   {11, 27},   {12, 28},   {13, 5},    {14, 24},   {15, 3},    {16, 4},    {17, 29},
    {18, 30},   {19, 31},   {20, 34},   {21, 32},   {22, 33},   {23, 38},   {24, 62},   {25, 39},
    {26, 40},   {27, 41},   {28, 42},   {29, 43},   {30, 44},   {31, 52},   {32, 46},   {33, 47},
    {34, 48},   {35, 49},   {36, 50},   {37, 63},   {38, 64},   {39, 68},   {40, 65},   {41, 66},
    {42, 67},   {45, 71},   {46, 72},   {47, 73},   {48, 74},   {49, 77},   {51, 80},   {52, 45},
    {54, 82},   {55, 83},   {56, 85},   {57, 86},   {70, 87},   {72, 88},   {76, 91},   {80, 92},
    {81, 106},  {82, 107},  {90, 110},  {91, 111},  {93, 112},  {94, 113},  {96, 118},  {108, 131},
    {113, 119}, {116, 138}, {118, 140}, {119, 139}, {121, 141}, {122, 145}, {148, 156}, {149, 157},
    {192, 199}, {203, 209}, {204, 210},
};

// This is not the full inverse of kAlgToPub: algorithm type 24 becomes public type 62, but 62 has
// no row here and converts back to 0. A type needed in both directions needs a row in both tables.
const TypePair kPubToAlg[] = {
    {1, 1},   {2, 2},   {3, 15},  {4, 16},    {5, 13},    {6, 6},     {8, 4},     {17, 3},
    {20, 7},  {21, 8},  {22, 9},  {23, 10},   {24, 14},   {27, 11},   {28, 12},   {29, 17},
    {30, 18}, {31, 19}, {32, 21}, {33, 22},   {34, 20},   {38, 23},   {39, 25},   {40, 26},
    {41, 27}, {45, 52}, {88, 72}, {131, 108}, {199, 192}, {209, 203}, {210, 204},
};

template <size_t N>
uint32_t lookup(const TypePair (&table)[N], uint32_t v) {
    for (const TypePair& p : table)
        if (p.from == v) return p.to;
    return 0;
}

// Rounds towards minus infinity, where plain division rounds towards zero: a sum of -3 gives -((3
// + 1) / 2) = -2 instead of -1, and a sum of 3 gives 1.
int32_t floorHalf(int32_t a, int32_t b) {
    int32_t s = a + b;
    return s >= 0 ? s / 2 : -((-s + 1) / 2);
}

// Even-odd test: each edge crossed on one side of the point flips the result. For the square
// (0,0), (10,0), (10,10), (0,10) and the point (5,5) only the edge at x = 10 flips it, so the
// point is inside. The point count is limited to 0..30, and a polygon without points contains
// nothing.
bool inPolygon(const zvivs_sdk_polygon_t& poly, int32_t x, int32_t y) {
    int32_t n = poly.pointNum < 0 ? 0 : (poly.pointNum > 30 ? 30 : poly.pointNum);
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is tested too.
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
        double xi = poly.points[i].x, yi = poly.points[i].y, xj = poly.points[j].x,
               yj = poly.points[j].y;
        // The first condition holds only if the two ends lie on different sides of y, so yj - yi
        // cannot be 0 in the division that follows.
        if ((yj < y) != (yi < y) && x <= (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

bool inAny(const zvivs_sdk_area_list_t* list, int32_t x, int32_t y) {
    for (int32_t k = 0; list && k < list->num; ++k)
        if (inPolygon(list->polygons[k], x, y)) return true;
    return false;
}

// Gives 1 when the centre lies outside all include polygons or inside an exclude polygon, else 0.
// Exclusion wins where both kinds cover the centre. A rect of {10, 20, 30, 40} is tested at (20,
// 30).
int32_t entryVerdict(const zvivs_sdk_region_entry_t& e, const int16_t rect[4]) {
    bool hasInclude = e.include && e.include->num > 0;
    bool hasExclude = e.exclude && e.exclude->num > 0;
    // Comes before the centre test, so an entry without polygons gives 0 even for a centre that is
    // not positive.
    if (!hasInclude && !hasExclude) return 0;
    int32_t x = floorHalf(rect[0], rect[2]), y = floorHalf(rect[1], rect[3]);
    // A centre on or beyond the left or top border gives 1 whatever the polygons say; {-10, 4, 10,
    // 8} has x = 0 and ends here.
    if (x <= 0 || y <= 0) return 1;
    if (hasInclude && !inAny(e.include, x, y)) return 1;
    if (hasExclude && inAny(e.exclude, x, y)) return 1;
    return 0;
}

}  // namespace

extern "C" {

// Combinations not listed give 0. The result, 0 to 3, is used as an index into the handle array
// without a further check.
int32_t ZVIVS_SDK_GetPicImageType(uint8_t kind, uint8_t flag) {
    if (flag == 1 && kind == 1) return 3;
    if (flag == 0 && kind == 2) return 2;
    if (flag == 0 && kind == 3) return 1;
    return 0;
}

int32_t ZVIVS_SDK_CreateMultiAlgHandle(zvivs_sdk_multi_create_fn create,
                                       void* handles[ZVIVS_SDK_IMAGE_TYPE_NUM], void* createPrm,
                                       int32_t* curImageType) {
    if (!create || !handles || !createPrm || !curImageType) {
        ZVIVS_IDS_ERR("Param is error!\n");
        return ZVIVS_VDS_EFAIL;
    }
    uint32_t mask;
    int32_t type;
    // The creation parameters must begin with a 32-bit type mask followed by a 32-bit image type.
    // They are copied out because the pointer is untyped.
    memcpy(&mask, createPrm, sizeof(mask));
    memcpy(&type, static_cast<uint8_t*>(createPrm) + 4, sizeof(type));
    // A zero mask selects the single type in the second word; a mask of 5 selects types 0 and 2 in
    // the loop below.
    if (mask == 0) {
        if (type < 0 || type >= ZVIVS_SDK_IMAGE_TYPE_NUM) {
            ZVIVS_IDS_ERR("algImageType(%d) is outof range!\n", type);
            return ZVIVS_VDS_EFAIL;
        }
        *curImageType = type;
        if (handles[type]) {
            ZVIVS_IDS_WARN("Already create handle, image_type=%d.\n", type);
            return 0;
        }
        int32_t r = create(&handles[type], createPrm);
        if (r < 0) ZVIVS_IDS_ERR("Create alg handle failed, image_type=%d!\n", type);
        return r;
    }
    *curImageType = -1;
    int32_t r = 0;
    for (int32_t t = 0; t < ZVIVS_SDK_IMAGE_TYPE_NUM; ++t) {
        if (!(mask & (1u << t))) continue;
        // The type word in the caller's parameters is rewritten for each selected type so that
        // create sees which one it is building; after the call it holds the last selected type.
        memcpy(static_cast<uint8_t*>(createPrm) + 4, &t, sizeof(t));
        if (handles[t]) {
            ZVIVS_IDS_WARN("Already create handle, image_type=%d.\n", t);
            continue;
        }
        r = create(&handles[t], createPrm);
        if (r < 0) ZVIVS_IDS_ERR("Create alg handle failed, image_type=%d!\n", t);
    }
    return r;
}

int32_t ZVIVS_SDK_UpdateImageTypeMultiHandle(const void* pic, zvivs_sdk_multi_flush_fn flush,
                                             void* handles[ZVIVS_SDK_IMAGE_TYPE_NUM],
                                             void* flushArg, int32_t* curImageType) {
    if (!handles || !curImageType) {
        ZVIVS_IDS_ERR("Param is error!\n");
        return ZVIVS_VDS_EFAIL;
    }
    int32_t cur = *curImageType;
    // Without a picture nothing is switched; the call only checks that the current type is in
    // range and has a handle.
    if (!pic) {
        if (cur < 0 || cur >= ZVIVS_SDK_IMAGE_TYPE_NUM) {
            ZVIVS_IDS_ERR("curImgType(%d) is outof range!\n", cur);
            return ZVIVS_VDS_EFAIL;
        }
        if (!handles[cur]) {
            ZVIVS_IDS_WARN("algHandle is NULL, with curImgType(%d)!\n", cur);
            return ZVIVS_VDS_EFAIL;
        }
        return 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(pic);
    int32_t t = ZVIVS_SDK_GetPicImageType(p[48], p[49]);
    if (!handles[t]) {
        ZVIVS_IDS_ERR("algHandle is NULL, with image_type(%d)!\n", t);
        return ZVIVS_VDS_EFAIL;
    }
    if (t == cur) return 0;
    // -1 is what creation with a mask leaves behind. The first picture then sets the type without
    // a flush, as there is no earlier type to change from.
    if (cur == -1) {
        *curImageType = t;
        return 0;
    }
    if (cur < 0 || cur >= ZVIVS_SDK_IMAGE_TYPE_NUM) {
        ZVIVS_IDS_ERR("curImgType(%d) is outof range!\n", cur);
        return ZVIVS_VDS_EFAIL;
    }
    int32_t cid, fid;
    memcpy(&cid, p + 24, sizeof(cid));
    memcpy(&fid, p + 412, sizeof(fid));
    ZVIVS_IDS_INFO(
        "Change alg_handle, CID:%d FID:%d old image_type(%d) handle(%p), new image_type(%d) "
        "handle(%p).\n",
        cid, fid, cur, handles[cur], t, handles[t]);
    *curImageType = t;
    // The flush gets the handle being switched to. The new type is already stored, so it stays in
    // force even if the flush fails.
    if (!flush) return 0;
    int32_t r = flush(handles[t], flushArg);
    if (r < 0) ZVIVS_IDS_ERR("Flush data error, return error code=%d\n", r);
    return r;
}

uint32_t ZVIVS_SDK_ConvertAlgTypeToPubType(uint32_t algType) {
    // The table holds 16-bit codes. Larger values pass through unchanged here, while the opposite
    // conversion turns them into 0.
    if (algType > 0xFFFF) return algType;
    return lookup(kAlgToPub, algType);
}

uint32_t ZVIVS_SDK_ConvertPubTypeToAlgType(uint32_t pubType) {
    return pubType > 0xFFFF ? 0 : lookup(kPubToAlg, pubType);
}

// States 3 and 4 trade places between the two numberings; anything outside 1..4 becomes 0.
uint32_t ZVIVS_SDK_ConvertPubStateToAlgState(uint32_t pubState) {
    switch (pubState) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return 4;
        case 4:
            return 3;
        default:
            return 0;
    }
}

// Only the ranges copied below are written. All other bytes of the V2 picture keep their former
// content, so a caller that needs them zero has to clear the picture first.
int32_t ZVIVS_SDK_ConvertPicV1ToV2(const void* picV1, void* picV2) {
    if (!picV1 || !picV2) {
        ZVIVS_IDS_ERR("Param is error!\n");
        return ZVIVS_VDS_EPARAM;
    }
    const uint8_t* s = static_cast<const uint8_t*>(picV1);
    uint8_t* d = static_cast<uint8_t*>(picV2);
    memcpy(d, s, 32);             // head: sizes, strides, colour space, camera id
    memcpy(d + 32, s + 32, 4);    // start_x, start_y
    memcpy(d + 36, s + 88, 8);    // time stamp, low and high words
    memcpy(d + 128, s + 40, 24);  // CPU plane addresses
    memcpy(d + 256, s + 64, 24);  // hardware plane addresses
    memcpy(d + 412, s + 36, 4);   // frame index
    int32_t size = ZVIVS_SDK_PIC_V2_SIZE;
    memcpy(d + 408, &size, sizeof(size));
    return 0;
}

int32_t ZVIVS_SDK_CheckRegionFilter(const zvivs_sdk_region_filter_t* filter, const int16_t rect[4],
                                    uint32_t algObjType) {
    if (!filter || !rect) return 0;
    uint32_t pub = ZVIVS_SDK_ConvertAlgTypeToPubType(algObjType);
    int32_t result = 0;
    for (int32_t i = 0; i < filter->num; ++i) {
        const zvivs_sdk_region_entry_t& e = filter->entries[i];
        // Entries with objType 0 apply to every object. Otherwise the public type counts:
        // algorithm type 3 converts to 17 and matches entries of type 17. An unmapped type
        // converts to 0 and meets only the objType 0 entries.
        if (e.objType != 0 && (uint32_t)e.objType != pub) continue;
        // The last applicable entry decides, so the order of the entries matters.
        result = entryVerdict(e, rect);
    }
    return result;
}

}  // extern "C"
