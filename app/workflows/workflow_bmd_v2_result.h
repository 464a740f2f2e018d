// The result blocks of the object-detection workflow (Bmd_V2), as its result path writes them and
// the object-detection service reads them: fmm blocks of area type 18 (app/dsp/ivf_fmm.h).
//
// A snapshot-event block holds section 0 {header, 1 or 2 snapshot records} and, when a record has
// a feature, section 3 {uint8 count, 7 zero bytes, feature records}. A track-information block
// holds section 0 {header with no records}, section 1 (the humans of the frame) and section 2 (the
// overlay record). Boxes are {int16 x1, y1, x2, y2} in the 1024 x 1024 space; little-endian.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define BMDV2_RZT_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define BMDV2_RZT_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define BMDV2_RZT_AREA_TYPE 18
#define BMDV2_RZT_SEC_HEAD 0
#define BMDV2_RZT_SEC_HUMANS 1
#define BMDV2_RZT_SEC_OVERLAY 2
#define BMDV2_RZT_SEC_FEATURES 3
#define BMDV2_RZT_OVERLAY_MAX 8832
#define BMDV2_RZT_HUMANS_MAX 100
#define BMDV2_RZT_FEATURE_DATA 8192

/* Object types of a snapshot record. */
#define BMDV2_RZT_HUMAN 1
#define BMDV2_RZT_VEHICLE 2
#define BMDV2_RZT_PLATE 5
#define BMDV2_RZT_FACE 6
#define BMDV2_RZT_NONMOTOR 17

typedef struct {
    int16_t x1, y1, x2, y2;
} BMDV2_RZT_BOX;

/* Section 0 header, 16 bytes: n records follow in a snapshot-event block, none in a track block. */
typedef struct {
    uint16_t recordNum; /* 1 or 2; 0 in a track-information block */
    uint16_t zero;
    uint32_t frmSeq;
    uint32_t seconds;      /* time of day */
    uint32_t microseconds; /* track-information block; 0 in a snapshot-event block */
} BMDV2_RZT_HEADER;

/* The person attributes of a human record (at 72) and of a non-motor vehicle's rider (at 80). */
typedef struct {
    uint16_t
        bits; /* {0-1 gender, 2-3 bag, 4-5 umbrella, 6-7 carried, 8-9 hat, 10-11 orientation} */
    uint8_t age, hatType, upper, lower, byte78, hair;
    uint32_t upperColor, lowerColor;
} BMDV2_RZT_PERSON;

/* The plate of a vehicle record (at 208) and the head of a plate record (at 72). */
typedef struct {
    uint8_t encoding; /* 1: 64-byte text */
    uint8_t textLen;  /* 16 or 64 */
    uint8_t reserved2[6];
    char text[64];        /* 8 */
    BMDV2_RZT_BOX carBox; /* 72: a plate record's car */
    uint32_t color;       /* 80: 0xRRGGBB */
    char country[3];      /* 84 */
    uint8_t reserved87[2];
    uint8_t conf;  /* 89 */
    uint16_t type; /* 90 */
    uint8_t reserved92[4];
} BMDV2_RZT_PLATE_INFO;

/* The attributes by object type, from byte 72 of the record. */
typedef struct {
    BMDV2_RZT_PERSON person;
    uint8_t reserved88[216];
} BMDV2_RZT_HUMAN_ATTR;

typedef struct {
    uint16_t type, logo, series, year;              /* 72 */
    uint32_t color;                                 /* 80 */
    uint8_t byte84, sideBits, direction, widgetNum; /* 84: sideBits bit 0 right, 1 left */
    uint8_t widgetKinds[8];                         /* 88 */
    uint8_t widgetConf[8];                          /* 96 */
    BMDV2_RZT_BOX widgetBoxes[8];                   /* 104 */
    uint8_t windowNum, beltValid, beltMask, phoneValid, phoneMask, smokeValid, smokeMask; /* 168 */
    uint8_t reserved175;
    BMDV2_RZT_BOX windows[2]; /* 176 */
    uint32_t plateId;         /* 192 */
    uint8_t reserved196[4];
    BMDV2_RZT_BOX plateBox;     /* 200 */
    BMDV2_RZT_PLATE_INFO plate; /* 208 */
} BMDV2_RZT_VEHICLE_ATTR;

typedef struct {
    BMDV2_RZT_PLATE_INFO plate;
    uint8_t reserved168[136];
} BMDV2_RZT_PLATE_ATTR;

typedef struct {
    float clarity;                                              /* 72 */
    uint8_t gender, age, skin, glasses, expression, attractive; /* 76 */
    uint8_t bits;     /* 82: {0-1 eye, 2-3 mouth, 4-5 mask, 6-7 beard} */
    int8_t angles[3]; /* 83: pitch, yaw, roll */
    uint8_t reserved86[218];
} BMDV2_RZT_FACE_ATTR;

typedef struct {
    uint32_t color;              /* 72 */
    uint16_t type;               /* 76 */
    uint8_t riders, orientation; /* 78: orientation 3 seen from behind */
    BMDV2_RZT_PERSON rider;      /* 80 */
    uint8_t reserved96[32];
    uint32_t plateId; /* 128 */
    uint8_t reserved132[4];
    BMDV2_RZT_BOX plateBox; /* 136 */
    uint16_t plateCode;     /* 144: 0x4001 */
    uint8_t reserved146[6];
    uint16_t plateText[32]; /* 152: UTF-16 */
    BMDV2_RZT_BOX headBox;  /* 216: head and shoulders */
    uint8_t headState;      /* 224: 3 with a head-and-shoulders box */
    uint8_t reserved225[79];
} BMDV2_RZT_NONMOTOR_ATTR;

/* Snapshot record, 304 bytes: a common part, then the attributes by object type (offsets in the
 * BMDV2_RZT_* constants below are from the start of the record). */
typedef struct {
    uint32_t id;
    uint32_t type;
    BMDV2_RZT_BOX box;
    uint32_t relatedId;
    uint8_t relationNum;
    uint8_t state;
    uint8_t word24;
    uint8_t reserved23;
    uint32_t todSeconds;
    uint32_t todMicroseconds;
    char uuid[24];
    uint32_t frmSeq;
    uint8_t ruleId;
    uint8_t ruleType;
    uint8_t zero62[10];
    union {
        uint8_t attr[232];
        BMDV2_RZT_HUMAN_ATTR human;
        BMDV2_RZT_VEHICLE_ATTR vehicle;
        BMDV2_RZT_PLATE_ATTR plate;
        BMDV2_RZT_FACE_ATTR face;
        BMDV2_RZT_NONMOTOR_ATTR nonMotor;
    };
} BMDV2_RZT_RECORD;

/* Human attributes. */
#define BMDV2_HUM_BITS \
    72 /* uint16 {0-1 gender, 2-3 bag, 4-5 umbrella, 6-7 carried, 8-9 hat, 10-11 orientation} */
#define BMDV2_HUM_AGE 74
#define BMDV2_HUM_HAT_TYPE 75
#define BMDV2_HUM_UPPER 76
#define BMDV2_HUM_LOWER 77
#define BMDV2_HUM_BYTE78 78
#define BMDV2_HUM_HAIR 79
#define BMDV2_HUM_UPPER_COLOR 80
#define BMDV2_HUM_LOWER_COLOR 84
/* Vehicle attributes. */
#define BMDV2_VEH_TYPE 72 /* uint16 */
#define BMDV2_VEH_LOGO 74
#define BMDV2_VEH_SERIES 76
#define BMDV2_VEH_YEAR 78
#define BMDV2_VEH_COLOR 80
#define BMDV2_VEH_BYTE84 84
#define BMDV2_VEH_SIDE_BITS 85
#define BMDV2_VEH_DIRECTION 86
#define BMDV2_VEH_WIDGET_NUM 87 /* at most 8 */
#define BMDV2_VEH_WIDGET_KINDS 88
#define BMDV2_VEH_WIDGET_CONF 96
#define BMDV2_VEH_WIDGET_BOXES 104
#define BMDV2_VEH_WINDOW_NUM 168
#define BMDV2_VEH_BELT_VALID 169
#define BMDV2_VEH_BELT_MASK 170
#define BMDV2_VEH_PHONE_VALID 171
#define BMDV2_VEH_PHONE_MASK 172
#define BMDV2_VEH_SMOKE_VALID 173
#define BMDV2_VEH_SMOKE_MASK 174
#define BMDV2_VEH_WINDOWS 176
#define BMDV2_VEH_PLATE_ID 192
#define BMDV2_VEH_PLATE_BOX 200
#define BMDV2_VEH_PLATE_ENCODING 208 /* 1: 64-byte text */
#define BMDV2_VEH_PLATE_TEXT_LEN 209
#define BMDV2_VEH_PLATE_TEXT 216 /* 64 bytes */
#define BMDV2_VEH_PLATE_COLOR 288
#define BMDV2_VEH_PLATE_COUNTRY 292
#define BMDV2_VEH_PLATE_CONF 297
#define BMDV2_VEH_PLATE_TYPE 298
/* Face attributes. */
#define BMDV2_FACE_CLARITY 72 /* float32 */
#define BMDV2_FACE_GENDER 76
#define BMDV2_FACE_AGE 77
#define BMDV2_FACE_SKIN 78
#define BMDV2_FACE_GLASSES 79
#define BMDV2_FACE_EXPRESSION 80
#define BMDV2_FACE_ATTRACTIVE 81
#define BMDV2_FACE_BITS 82   /* {0-1 eye, 2-3 mouth, 4-5 mask, 6-7 beard} */
#define BMDV2_FACE_ANGLES 83 /* three int8 */
/* Non-motor attributes. */
#define BMDV2_NM_COLOR 72
#define BMDV2_NM_TYPE 76 /* uint16 */
#define BMDV2_NM_RIDERS 78
#define BMDV2_NM_ORIENTATION 79
#define BMDV2_NM_RIDER_BITS 80 /* uint16, as the human bits */
#define BMDV2_NM_RIDER_AGE 82
#define BMDV2_NM_RIDER_HAT_TYPE 83
#define BMDV2_NM_RIDER_UPPER 84
#define BMDV2_NM_RIDER_LOWER 85
#define BMDV2_NM_RIDER_HAIR 87
#define BMDV2_NM_RIDER_UPPER_COLOR 88
#define BMDV2_NM_RIDER_LOWER_COLOR 92
#define BMDV2_NM_PLATE_ID 128
#define BMDV2_NM_PLATE_BOX 136
#define BMDV2_NM_PLATE_CODE 144 /* uint16 0x4001 */
#define BMDV2_NM_PLATE_TEXT 152 /* 64 bytes, UTF-16 */
#define BMDV2_NM_HEAD_BOX 216

/* Feature record, 8232 bytes. */
typedef struct {
    uint32_t id;
    uint16_t type;
    uint16_t length; /* at most 8192 */
    char version[32];
    uint8_t data[BMDV2_RZT_FEATURE_DATA];
} BMDV2_RZT_FEATURE;

/* Section 1 entry, 24 bytes, behind {uint32 frame sequence, uint32 count}. */
typedef struct {
    uint32_t id;
    uint32_t type; /* 1 */
    BMDV2_RZT_BOX box;
    uint16_t ruleId;
    uint16_t ruleType;
    uint8_t state;
    uint8_t reserved[3];
} BMDV2_RZT_HUMAN_ENTRY;

BMDV2_RZT_STATIC_ASSERT(sizeof(BMDV2_RZT_HEADER) == 16, "section 0 header");
BMDV2_RZT_STATIC_ASSERT(sizeof(BMDV2_RZT_RECORD) == 304, "snapshot record");
BMDV2_RZT_STATIC_ASSERT(offsetof(BMDV2_RZT_RECORD, relatedId) == 16, "record related id");
BMDV2_RZT_STATIC_ASSERT(offsetof(BMDV2_RZT_RECORD, todSeconds) == 24, "record time");
BMDV2_RZT_STATIC_ASSERT(offsetof(BMDV2_RZT_RECORD, uuid) == 32, "record uuid");
BMDV2_RZT_STATIC_ASSERT(offsetof(BMDV2_RZT_RECORD, frmSeq) == 56, "record frame");
BMDV2_RZT_STATIC_ASSERT(offsetof(BMDV2_RZT_RECORD, ruleId) == 60, "record rule");
BMDV2_RZT_STATIC_ASSERT(offsetof(BMDV2_RZT_RECORD, attr) == 72, "record attributes");
#define BMDV2_RZT_AT(rec, part, field, at) \
    BMDV2_RZT_STATIC_ASSERT(offsetof(BMDV2_RZT_RECORD, part.field) == (at), #part "." #field)
BMDV2_RZT_STATIC_ASSERT(sizeof(BMDV2_RZT_PERSON) == 16, "person attributes");
BMDV2_RZT_STATIC_ASSERT(sizeof(BMDV2_RZT_PLATE_INFO) == 96, "plate of a record");
BMDV2_RZT_STATIC_ASSERT(sizeof(BMDV2_RZT_HUMAN_ATTR) == 232, "human attributes");
BMDV2_RZT_STATIC_ASSERT(sizeof(BMDV2_RZT_VEHICLE_ATTR) == 232, "vehicle attributes");
BMDV2_RZT_STATIC_ASSERT(sizeof(BMDV2_RZT_PLATE_ATTR) == 232, "plate attributes");
BMDV2_RZT_STATIC_ASSERT(sizeof(BMDV2_RZT_FACE_ATTR) == 232, "face attributes");
BMDV2_RZT_STATIC_ASSERT(sizeof(BMDV2_RZT_NONMOTOR_ATTR) == 232, "non-motor attributes");
/* The person fields of a human and of a rider, each at its own constant. */
#define BMDV2_RZT_PERSON_AT(field, human_at, rider_at) \
    BMDV2_RZT_AT(r, human, person.field, human_at);    \
    BMDV2_RZT_AT(r, nonMotor, rider.field, rider_at)
BMDV2_RZT_PERSON_AT(bits, BMDV2_HUM_BITS, BMDV2_NM_RIDER_BITS);
BMDV2_RZT_PERSON_AT(age, BMDV2_HUM_AGE, BMDV2_NM_RIDER_AGE);
BMDV2_RZT_PERSON_AT(hatType, BMDV2_HUM_HAT_TYPE, BMDV2_NM_RIDER_HAT_TYPE);
BMDV2_RZT_PERSON_AT(upper, BMDV2_HUM_UPPER, BMDV2_NM_RIDER_UPPER);
BMDV2_RZT_PERSON_AT(lower, BMDV2_HUM_LOWER, BMDV2_NM_RIDER_LOWER);
BMDV2_RZT_PERSON_AT(hair, BMDV2_HUM_HAIR, BMDV2_NM_RIDER_HAIR);
BMDV2_RZT_PERSON_AT(upperColor, BMDV2_HUM_UPPER_COLOR, BMDV2_NM_RIDER_UPPER_COLOR);
BMDV2_RZT_PERSON_AT(lowerColor, BMDV2_HUM_LOWER_COLOR, BMDV2_NM_RIDER_LOWER_COLOR);
#undef BMDV2_RZT_PERSON_AT
BMDV2_RZT_AT(r, human, person.byte78, BMDV2_HUM_BYTE78);
BMDV2_RZT_AT(r, vehicle, type, BMDV2_VEH_TYPE);
BMDV2_RZT_AT(r, vehicle, logo, BMDV2_VEH_LOGO);
BMDV2_RZT_AT(r, vehicle, series, BMDV2_VEH_SERIES);
BMDV2_RZT_AT(r, vehicle, year, BMDV2_VEH_YEAR);
BMDV2_RZT_AT(r, vehicle, color, BMDV2_VEH_COLOR);
BMDV2_RZT_AT(r, vehicle, byte84, BMDV2_VEH_BYTE84);
BMDV2_RZT_AT(r, vehicle, sideBits, BMDV2_VEH_SIDE_BITS);
BMDV2_RZT_AT(r, vehicle, direction, BMDV2_VEH_DIRECTION);
BMDV2_RZT_AT(r, vehicle, widgetNum, BMDV2_VEH_WIDGET_NUM);
BMDV2_RZT_AT(r, vehicle, widgetKinds, BMDV2_VEH_WIDGET_KINDS);
BMDV2_RZT_AT(r, vehicle, widgetConf, BMDV2_VEH_WIDGET_CONF);
BMDV2_RZT_AT(r, vehicle, widgetBoxes, BMDV2_VEH_WIDGET_BOXES);
BMDV2_RZT_AT(r, vehicle, windowNum, BMDV2_VEH_WINDOW_NUM);
BMDV2_RZT_AT(r, vehicle, beltValid, BMDV2_VEH_BELT_VALID);
BMDV2_RZT_AT(r, vehicle, beltMask, BMDV2_VEH_BELT_MASK);
BMDV2_RZT_AT(r, vehicle, phoneValid, BMDV2_VEH_PHONE_VALID);
BMDV2_RZT_AT(r, vehicle, phoneMask, BMDV2_VEH_PHONE_MASK);
BMDV2_RZT_AT(r, vehicle, smokeValid, BMDV2_VEH_SMOKE_VALID);
BMDV2_RZT_AT(r, vehicle, smokeMask, BMDV2_VEH_SMOKE_MASK);
BMDV2_RZT_AT(r, vehicle, windows, BMDV2_VEH_WINDOWS);
BMDV2_RZT_AT(r, vehicle, plateId, BMDV2_VEH_PLATE_ID);
BMDV2_RZT_AT(r, vehicle, plateBox, BMDV2_VEH_PLATE_BOX);
BMDV2_RZT_AT(r, vehicle, plate.encoding, BMDV2_VEH_PLATE_ENCODING);
BMDV2_RZT_AT(r, vehicle, plate.textLen, BMDV2_VEH_PLATE_TEXT_LEN);
BMDV2_RZT_AT(r, vehicle, plate.text, BMDV2_VEH_PLATE_TEXT);
BMDV2_RZT_AT(r, vehicle, plate.color, BMDV2_VEH_PLATE_COLOR);
BMDV2_RZT_AT(r, vehicle, plate.country, BMDV2_VEH_PLATE_COUNTRY);
BMDV2_RZT_AT(r, vehicle, plate.conf, BMDV2_VEH_PLATE_CONF);
BMDV2_RZT_AT(r, vehicle, plate.type, BMDV2_VEH_PLATE_TYPE);
BMDV2_RZT_AT(r, plate, plate.carBox, 144);
BMDV2_RZT_AT(r, plate, plate.color, 152);
BMDV2_RZT_AT(r, face, clarity, BMDV2_FACE_CLARITY);
BMDV2_RZT_AT(r, face, gender, BMDV2_FACE_GENDER);
BMDV2_RZT_AT(r, face, age, BMDV2_FACE_AGE);
BMDV2_RZT_AT(r, face, skin, BMDV2_FACE_SKIN);
BMDV2_RZT_AT(r, face, glasses, BMDV2_FACE_GLASSES);
BMDV2_RZT_AT(r, face, expression, BMDV2_FACE_EXPRESSION);
BMDV2_RZT_AT(r, face, attractive, BMDV2_FACE_ATTRACTIVE);
BMDV2_RZT_AT(r, face, bits, BMDV2_FACE_BITS);
BMDV2_RZT_AT(r, face, angles, BMDV2_FACE_ANGLES);
BMDV2_RZT_AT(r, nonMotor, color, BMDV2_NM_COLOR);
BMDV2_RZT_AT(r, nonMotor, type, BMDV2_NM_TYPE);
BMDV2_RZT_AT(r, nonMotor, riders, BMDV2_NM_RIDERS);
BMDV2_RZT_AT(r, nonMotor, orientation, BMDV2_NM_ORIENTATION);
BMDV2_RZT_AT(r, nonMotor, plateId, BMDV2_NM_PLATE_ID);
BMDV2_RZT_AT(r, nonMotor, plateBox, BMDV2_NM_PLATE_BOX);
BMDV2_RZT_AT(r, nonMotor, plateCode, BMDV2_NM_PLATE_CODE);
BMDV2_RZT_AT(r, nonMotor, plateText, BMDV2_NM_PLATE_TEXT);
BMDV2_RZT_AT(r, nonMotor, headBox, BMDV2_NM_HEAD_BOX);
BMDV2_RZT_AT(r, nonMotor, headState, 224);
#undef BMDV2_RZT_AT
BMDV2_RZT_STATIC_ASSERT(sizeof(BMDV2_RZT_FEATURE) == 8232, "feature record");
BMDV2_RZT_STATIC_ASSERT(sizeof(BMDV2_RZT_HUMAN_ENTRY) == 24, "human entry");

#undef BMDV2_RZT_STATIC_ASSERT

#ifdef __cplusplus
}
#endif
