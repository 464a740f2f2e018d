/* Multi-algorithm handle (one algorithm instance per image type, switched frame by frame) and the
 * conversions shared by the link objects and the result packing: object types, object states,
 * compact picture to picture record, and the region-filter test. */
#ifndef ZVIVS_SDK_ALG_CONVERT_H
#define ZVIVS_SDK_ALG_CONVERT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZVIVS_SDK_IMAGE_TYPE_NUM (4)
#define ZVIVS_SDK_PIC_V1_SIZE (104)
#define ZVIVS_SDK_PIC_V2_SIZE (536)

/* A bridge's Create: (out handle slot, create parameters) -> status, negative on failure. */
typedef int32_t (*zvivs_sdk_multi_create_fn)(void** handle, void* createPrm);
/* A flush or control function called on the newly selected handle: (handle, argument). */
typedef int32_t (*zvivs_sdk_multi_flush_fn)(void* handle, void* arg);

/* Create parameters begin with {uint32 image-type mask (bit n: a handle for type n), int32 image
 * type (used when the mask is 0)}; the mask path writes each type into the second word. */
int32_t ZVIVS_SDK_CreateMultiAlgHandle(zvivs_sdk_multi_create_fn create,
                                       void* handles[ZVIVS_SDK_IMAGE_TYPE_NUM], void* createPrm,
                                       int32_t* curImageType);
/* pic: a 536-byte picture record (camera id at 24, image kind at 48, flag at 49, frame id at 412)
 * or null. */
int32_t ZVIVS_SDK_UpdateImageTypeMultiHandle(const void* pic, zvivs_sdk_multi_flush_fn flush,
                                             void* handles[ZVIVS_SDK_IMAGE_TYPE_NUM],
                                             void* flushArg, int32_t* curImageType);
int32_t ZVIVS_SDK_GetPicImageType(uint8_t kind, uint8_t flag);
uint32_t ZVIVS_SDK_ConvertAlgTypeToPubType(uint32_t algType);
uint32_t ZVIVS_SDK_ConvertPubTypeToAlgType(uint32_t pubType);
uint32_t ZVIVS_SDK_ConvertPubStateToAlgState(uint32_t pubState);
/* The 104-byte compact picture into the 536-byte picture record (its byte size set to 536). */
int32_t ZVIVS_SDK_ConvertPicV1ToV2(const void* picV1, void* picV2);

/* Region filter of a frame: {uint32; int32 count; count entries of 128 bytes}; an entry holds the
 * include-area list (pointer at 8), the exclude-area list (pointer at 16) and the public object
 * type it applies to (int32 at 40, 0 = every type). An area list is an int32 count followed by
 * 124-byte polygons {int32 point count; 30 points of two int16}. */
typedef struct {
    int16_t x;
    int16_t y;
} zvivs_sdk_point_t;

typedef struct {
    int32_t pointNum;
    zvivs_sdk_point_t points[30];
} zvivs_sdk_polygon_t;

typedef struct {
    int32_t num;
    zvivs_sdk_polygon_t polygons[1]; /* num of them */
} zvivs_sdk_area_list_t;

typedef struct {
    uint8_t reserved0[8];
    const zvivs_sdk_area_list_t* include;
    const zvivs_sdk_area_list_t* exclude;
    uint8_t reserved1[16];
    int32_t objType;
    uint8_t reserved2[84];
} zvivs_sdk_region_entry_t;

typedef struct {
    uint32_t reserved;
    int32_t num;
    zvivs_sdk_region_entry_t entries[1]; /* num of them */
} zvivs_sdk_region_filter_t;

/* rect: left, top, right, bottom. 1 when the object is filtered out, else 0. */
int32_t ZVIVS_SDK_CheckRegionFilter(const zvivs_sdk_region_filter_t* filter, const int16_t rect[4],
                                    uint32_t algObjType);

#ifdef __cplusplus
}
#endif

#endif
