/* The body and vehicle detection plug-in ("libzvivs_sdk_bmd_debug.so") beyond the common
 * contract of plugins/common/zvivs_vds_api.h: the byte layout of the attribute records it attaches
 * to its objects. Every attribute begins {uint32 size, uint32 kind}; the offsets below are from
 * the attribute's start, and the size word tells how many bytes a reader may touch. */
#ifndef KV_PLATFORM_ALGPLUGINS_ZVIVS_BMD_H
#define KV_PLATFORM_ALGPLUGINS_ZVIVS_BMD_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Plug-in object types. */
#define ZVBMD_OBJ_HUMAN 1
#define ZVBMD_OBJ_VEHICLE 2
#define ZVBMD_OBJ_PLATE 5
#define ZVBMD_OBJ_FACE 6
#define ZVBMD_OBJ_NONMOTOR 17

enum {
    /* face, vehicle, human and rider records: flag word telling which members are valid */
    ZVBMD_FLAGS = 8,

    /* 44 feature */
    ZVBMD_FEAT_KIND = 8,
    ZVBMD_FEAT_DATA = 16,
    ZVBMD_FEAT_LEN = 24,
    ZVBMD_FEAT_BYTES = 40,
    ZVBMD_FEAT_KIND_FACE = 6,

    /* 92 part box: sub-kind 1 head, 2 upper body (head and shoulders), 3 lower body */
    ZVBMD_PART_RECT = 8,
    ZVBMD_PART_KIND = 16,

    /* 49 face box */
    ZVBMD_FACEBOX_RECT = 56,
    ZVBMD_FACEBOX_SKIP_A = 68,
    ZVBMD_FACEBOX_SKIP_B = 76,
    ZVBMD_FACEBOX_BYTES = 80,

    /* 50 face attributes */
    ZVBMD_FACE_GLASSES = 36,
    ZVBMD_FACE_AGE = 44,
    ZVBMD_FACE_GENDER = 52,
    ZVBMD_FACE_EXPRESSION = 68,
    ZVBMD_FACE_MASK = 76,
    ZVBMD_FACE_BEAUTY = 88,
    ZVBMD_FACE_BEARD = 96,
    ZVBMD_FACE_EYE = 104,
    ZVBMD_FACE_MOUTH = 112,
    /* the face's three angles in degrees (signed 32-bit), in the order of the pose relation
       (67): pitch, yaw, roll; a pose relation of the same object is the better measure */
    ZVBMD_FACE_PITCH = 120,
    ZVBMD_FACE_YAW = 124,
    ZVBMD_FACE_ROLL = 128,
    ZVBMD_FACE_SKIN = 136,
    ZVBMD_FACE_RECT = 144,
    ZVBMD_FACE_RELATIVE = 152,
    ZVBMD_FACE_BYTES = 160,

    /* 51 vehicle attributes; the sub-records are reached through pointers */
    ZVBMD_VEH_DECO_NUM = 12,
    ZVBMD_VEH_DECO = 16,
    ZVBMD_VEH_BRAND = 24,
    ZVBMD_VEH_PLATE = 32,
    ZVBMD_VEH_WINDOW = 40,
    ZVBMD_VEH_COLOR = 48,
    ZVBMD_VEH_WINRECT = 56,
    ZVBMD_VEH_PLATE_NUM = 80,
    ZVBMD_VEH_RELATIVE = 84,
    ZVBMD_VEH_BYTES = 88,
    ZVBMD_DECO_RECT = 8,
    ZVBMD_DECO_TYPE = 16,
    ZVBMD_DECO_SCORE = 20,
    ZVBMD_DECO_BYTES = 128,
    ZVBMD_BRAND_LOGO = 12,
    ZVBMD_BRAND_SERIES = 36,
    ZVBMD_BRAND_YEAR = 60,
    ZVBMD_BRAND_TYPE = 84,
    ZVBMD_BRAND_BYTES = 88,
    ZVBMD_VPLATE_TEXT = 8,
    ZVBMD_VPLATE_TEXT2 = 24,
    ZVBMD_VPLATE_COUNTRY = 88,
    ZVBMD_VPLATE_RECT = 92,
    ZVBMD_VPLATE_TYPE = 100,
    ZVBMD_VPLATE_COLOR = 104,
    ZVBMD_VPLATE_SUBTYPE = 108,
    ZVBMD_VPLATE_CONF = 112, /* recognition confidence, 0..100 */
    ZVBMD_VPLATE_BYTES = 120,
    ZVBMD_WIN_RECT = 8,
    ZVBMD_WIN_DRIVER_PHONE = 16,
    ZVBMD_WIN_BELT = 24,
    ZVBMD_WIN_SMOKING = 32,
    ZVBMD_WIN_COUNT2 = 40,
    ZVBMD_WIN_RECT2 = 44,
    ZVBMD_WIN_BELT2 = 52, /* the second seat's belt (worn when not 0) */
    ZVBMD_WIN_PASSENGER_PHONE = 68,
    ZVBMD_WIN_BYTES = 72,
    ZVBMD_COLOR_VALUE = 8,
    ZVBMD_COLOR_BYTES = 16,
    ZVBMD_WINRECT_LEFT = 8,
    ZVBMD_WINRECT_RIGHT = 12,
    ZVBMD_WINRECT_BYTES = 16,

    /* 52 non-motor vehicle */
    ZVBMD_NMV_COLOR = 12,
    ZVBMD_NMV_PLATE = 16, /* pointer to a plate sub-record (the ZVBMD_VPLATE_* layout) */
    ZVBMD_NMV_TYPE = 64,
    ZVBMD_NMV_ORIENTATION = 72, /* 1 front, 2 back, 3 or 4 a side, else unknown */
    ZVBMD_NMV_RIDER_NUM = 112,
    ZVBMD_NMV_RIDERS = 120,
    ZVBMD_NMV_BYTES = 128,
    ZVBMD_RIDERS_FIRST = 24,
    ZVBMD_RIDERS_BYTES = 32,
    /* the rider record uses the human offsets below (flag word, hat, upper clothes and colour,
       relative flag) */

    /* 53 plate */
    ZVBMD_PLATE_TEXT = 8,
    ZVBMD_PLATE_COUNTRY = 88,
    ZVBMD_PLATE_RECT = 92,
    ZVBMD_PLATE_TYPE = 100,
    ZVBMD_PLATE_COLOR = 104,
    ZVBMD_PLATE_SUBTYPE = 108,
    ZVBMD_PLATE_CAR_RECT = 124,
    ZVBMD_PLATE_RELATIVE = 132,
    ZVBMD_PLATE_CONF = 136,
    ZVBMD_PLATE_BYTES = 144,

    /* 60 human (and the rider record) */
    ZVBMD_HUMAN_BAG = 24,
    ZVBMD_HUMAN_CARRIER = 40,
    ZVBMD_HUMAN_UMBRELLA = 56,
    ZVBMD_HUMAN_GENDER = 72,
    ZVBMD_HUMAN_AGE = 116,
    ZVBMD_HUMAN_HAT = 168,
    ZVBMD_HUMAN_UPPER = 220,
    ZVBMD_HUMAN_LOWER = 272,
    ZVBMD_HUMAN_UPPER_COLOR = 324,
    ZVBMD_HUMAN_LOWER_COLOR = 376,
    ZVBMD_HUMAN_HAIR = 428,        /* hair-style class 1..7 */
    ZVBMD_HUMAN_ORIENTATION = 444, /* the body's orientation, two bits */
    ZVBMD_HUMAN_RELATIVE = 476,
    ZVBMD_HUMAN_BYTES = 480,

    /* 58 vehicle, 59 human, 61 non-motor tracks (plugins/common/zvivs_vds_api.h) and 68 plate track
     */
    ZVBMD_TRACK_RECT = 16,
    ZVBMD_TRACK_SKIP_A = 28,
    ZVBMD_TRACK59_SKIP_B = 36,
    ZVBMD_TRACK_SKIP_B = 40,
    ZVBMD_TRACK_BYTES = 64,
    ZVBMD_PTRACK_RECT = 12,
    ZVBMD_PTRACK_SKIP_A = 24,
    ZVBMD_PTRACK_SKIP_B = 32,
    ZVBMD_PTRACK_BYTES = 40,

    /* 67 face pose: signed 32-bit angles in degrees */
    ZVBMD_POSE_PITCH = 8,
    ZVBMD_POSE_YAW = 12,
    ZVBMD_POSE_ROLL = 16,
    ZVBMD_POSE_BYTES = 24,

    /* 103 quality */
    ZVBMD_QUALITY_CLARITY = 8,
    ZVBMD_QUALITY_BYTES = 16,

    /* 115 selection output */
    ZVBMD_SELECT_COUNT = 12,
    ZVBMD_SELECT_BYTES = 16,
};

/* Face attribute flag bits, human and rider bits, vehicle bits (which members are valid). */
enum {
    ZVBMD_FACE_F_GLASSES = 1,
    ZVBMD_FACE_F_AGE = 2,
    ZVBMD_FACE_F_GENDER = 3,
    ZVBMD_FACE_F_EXPRESSION = 5,
    ZVBMD_FACE_F_MASK = 6,
    ZVBMD_FACE_F_BEAUTY = 8,
    ZVBMD_FACE_F_SKIN = 9,
    ZVBMD_FACE_F_BEARD = 10,
    ZVBMD_FACE_F_EYE = 11,
    ZVBMD_FACE_F_MOUTH = 12,
    ZVBMD_HUMAN_F_BAG = 0,
    ZVBMD_HUMAN_F_UMBRELLA = 1,
    ZVBMD_HUMAN_F_CARRIER = 2,
    ZVBMD_HUMAN_F_UPPER_COLOR = 3,
    ZVBMD_HUMAN_F_LOWER_COLOR = 4,
    ZVBMD_HUMAN_F_GENDER = 5,
    ZVBMD_HUMAN_F_AGE = 6,
    ZVBMD_HUMAN_F_HAT = 7,
    ZVBMD_HUMAN_F_UPPER = 9,
    ZVBMD_HUMAN_F_LOWER = 10,
    ZVBMD_HUMAN_F_HAIR = 11,
    ZVBMD_HUMAN_F_ORIENTATION = 12,
    ZVBMD_VEH_F_SUN_WINDOW = 3,
    ZVBMD_VEH_F_WINDOW = 5,
    ZVBMD_VEH_F_BELT = 7,
    ZVBMD_VEH_F_DRIVER_PHONE = 8,
    ZVBMD_VEH_F_WINDOW1 = 9,
    ZVBMD_VEH_F_BELT2 = 10,
    ZVBMD_VEH_F_PASSENGER_PHONE = 11,
    ZVBMD_VEH_F_SMOKING = 12,
};

/* The size word of a record or sub-record (0 for none). */
static inline uint32_t zvbmd_size(const void* rec) {
    uint32_t v = 0;
    if (rec != NULL) memcpy(&v, rec, 4);
    return v;
}

/* Little-endian field access on an attribute (or sub-record) of `size` bytes: a field that does
 * not fit reads as 0 and is not written. */
static inline uint32_t zvbmd_u32(const void* rec, uint32_t size, uint32_t off) {
    uint32_t v = 0;
    if (rec != NULL && off + 4 <= size) memcpy(&v, (const uint8_t*)rec + off, 4);
    return v;
}
static inline int16_t zvbmd_i16(const void* rec, uint32_t size, uint32_t off) {
    int16_t v = 0;
    if (rec != NULL && off + 2 <= size) memcpy(&v, (const uint8_t*)rec + off, 2);
    return v;
}
static inline float zvbmd_f32(const void* rec, uint32_t size, uint32_t off) {
    float v = 0;
    if (rec != NULL && off + 4 <= size) memcpy(&v, (const uint8_t*)rec + off, 4);
    return v;
}
static inline const void* zvbmd_ptr(const void* rec, uint32_t size, uint32_t off) {
    const void* v = NULL;
    if (rec != NULL && off + sizeof(void*) <= size) memcpy(&v, (const uint8_t*)rec + off, sizeof v);
    return v;
}
static inline void zvbmd_put(void* rec, uint32_t size, uint32_t off, const void* value,
                             uint32_t len) {
    if (rec != NULL && off + len <= size) memcpy((uint8_t*)rec + off, value, len);
}

#ifdef __cplusplus
}
#endif

#endif
