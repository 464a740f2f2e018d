// The result packet of the analysis service layer: the 200-byte VideoAnalysePacket that a service
// builds for every result and the records it points to (objects, events and their blocks).
//
// Every layout here is an interface shared with the business lines and the rules: offsets and
// sizes are fixed and checked below. Fields named svc* belong to the service that fills them; the
// delivery paths copy them as they are. All pointers lead into memory the service owns (or, on the
// not-real-time path, into the packet buffer) and are valid only while the packet is handed out.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define ANLS_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ANLS_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#define ANLS_PACKET_SIZE 200
#define ANLS_EVENT_SIZE 136
#define ANLS_EVENT_EXTRA_SIZE 64
#define ANLS_OBJECT_SIZE 168
#define ANLS_ATTR_SIZE 256
#define ANLS_IMAGE_BLOCK_SIZE 136
#define ANLS_TRACK_BLOCK_SIZE 128
#define ANLS_LIST_A_SIZE 108
#define ANLS_LIST_B_SIZE 128
#define ANLS_STAT_BLOCK_SIZE 1604
#define ANLS_EXT_BLOCK_SIZE 256
#define ANLS_EVENT_OBJ_IDS 10 /* object ids one event's id list holds in most services */

/* Object kinds (VideoAnalyseObject.kind). */
#define ANLS_OBJ_HUMAN 1
#define ANLS_OBJ_VEHICLE 2
#define ANLS_OBJ_FACE 6
#define ANLS_OBJ_NON_MOTOR 17

/* Event attribute (VideoAnalyseEvent.attribute): 0 and 2 are analysis events, 1 linked events. */
#define ANLS_EVENT_ATTR_NORMAL 0
#define ANLS_EVENT_ATTR_LINKED 1

/* Picture block (136 bytes): an encoded picture or raw bytes and their length. */
typedef struct {
    void* data;
    uint32_t length;
    uint8_t reserved[124];
} VideoAnalyseImage;

/* Point list of an object: n points of {int32 x, int32 y}. */
typedef struct {
    int32_t num;
    uint32_t reserved;
    int32_t* points;
} VideoAnalysePoints;

/* Box of a trajectory, 16 bytes. */
typedef struct {
    int32_t x1, y1, x2, y2;
} VideoAnalyseBox;

/* Track / extra information block (128 bytes): the object's uuid and its trajectory. */
typedef struct {
    char uuid[24];          /* 22 characters and a terminator */
    VideoAnalyseBox* boxes; /* scene type 0: count boxes, oldest first */
    uint16_t count;
    uint16_t frameRate;
    uint8_t reserved[92];
} VideoAnalyseTrack;

/* Attribute block (256 bytes). Its layout depends on the object kind and belongs to the service
 * that fills it; the positions below are the pointers the not-real-time copy follows. */
typedef struct {
    uint8_t bytes[ANLS_ATTR_SIZE];
} VideoAnalyseAttr;

/* kind 2 (vehicle) */
#define ANLS_ATTR_VEH_BLOCK64 8       /* pointer to 64 bytes */
#define ANLS_ATTR_VEH_WIDGET_NUM 31   /* uint8 count of 64-byte widgets */
#define ANLS_ATTR_VEH_WIDGETS 32      /* pointer to the widgets */
#define ANLS_ATTR_VEH_FEATURE_VER 128 /* pointer to the 32-byte feature version */
#define ANLS_ATTR_VEH_BLOCK256 200    /* pointer to 256 bytes */
/* kind 5 */
#define ANLS_ATTR_K5_TEXT 40 /* pointer to a zero-terminated string */
/* kind 6 (face) */
#define ANLS_ATTR_FACE_ENTRY_NUM 13 /* uint8 count of 32-byte entries */
#define ANLS_ATTR_FACE_ENTRIES 16   /* pointer to the entries */
#define ANLS_ATTR_FACE_QUALITY 72   /* pointer to a 32-byte face-quality entry */
#define ANLS_ATTR_FACE_BODY_BOX 144 /* pointer to a 40-byte body-box record */
/* The face extension: the feature-model version text of the face's feature vector, zero-filled
 * (both face services write it; the snapshot rules put it into the feature block). */
#define ANLS_ATTR_FACE_FEATURE_VERSION 100
#define ANLS_FEATURE_VERSION_SIZE 32
/* kind 17 (non-motor vehicle) */
#define ANLS_ATTR_NM_PLATE 200     /* pointer to a 256-byte plate block */
#define ANLS_ATTR_NM_PLATE_TEXT 56 /* inside the plate block: pointer to 64 bytes */

/* Object record, 168 bytes. Coordinates in the 0..1023 space of the algorithms. */
typedef struct VideoAnalyseObject {
    uint32_t id;
    uint32_t relatedId; /* the paired object (body/face, rider/vehicle), 0 when none */
    uint8_t kind;       /* object type: ANLS_OBJ_*, low byte */
    uint8_t objClass;   /* the algorithm's class of the object */
    uint8_t released;   /* 0: the object's frame is still held; linked objects: the action */
    uint8_t subType;    /* animal sub type and the like */
    int32_t x1, y1, x2, y2;
    int32_t cx, cy;
    uint8_t color[4]; /* 24-bit colour: uint16, uint8, 0 */
    uint8_t svc40[24];
    VideoAnalyseImage* image;
    char* text; /* plate text: 64 bytes when textFixed is 1, else zero-terminated */
    uint8_t svc80;
    uint8_t moving; /* linked objects: the move state */
    uint8_t svc82[6];
    VideoAnalyseAttr* attr;
    VideoAnalysePoints* points;
    uint8_t svc104[2];
    uint8_t textFixed;
    uint8_t svc107[5];
    uint32_t frameId; /* frame sequence of the object's picture */
    uint8_t svc116[12];
    VideoAnalyseImage* image2;
    VideoAnalyseTrack* track;
    void* extraData; /* feature bytes and the like */
    uint32_t extraLen;
    uint8_t svc156[5];
    uint8_t kindHi1;  /* the object type's second byte */
    uint16_t kindHi2; /* the object type's third and fourth bytes */
    uint8_t svc164[4];
} VideoAnalyseObject;

/* The 64-byte extra block an event may point to (large-model verdict and the event id). */
typedef struct {
    uint8_t svc0[2];
    uint8_t verdict; /* bit 0: a second-stage verdict is present; bits 1-7: the verdict */
    uint8_t svc3[17];
    uint32_t eventId;
    uint8_t svc24[40];
} VideoAnalyseEventExtra;

/* Event record, 136 bytes. */
typedef struct VideoAnalyseEvent {
    uint8_t ruleId;      /* the scene's rule id */
    uint8_t ruleType;    /* event type (application rule type, low byte) */
    int8_t indexInGroup; /* index in the snapshot group; traffic services: > 0 = active */
    uint8_t svc3;
    uint32_t objectId; /* the first object */
    uint16_t objNumOfEvent;
    uint8_t svc10[6];
    uint32_t* objIds;  /* objNumOfEvent ids; may be null though objNumOfEvent is not 0 */
    uint32_t snapMark; /* control mask: non-zero = the event carries snapshot material */
    uint8_t eventKind; /* event mark */
    uint8_t attribute; /* ANLS_EVENT_ATTR_* */
    uint8_t svc30[2];
    VideoAnalyseObject**
        objects;        /* objNumOfEvent pointers into the packet's objects; may be null */
    uint32_t action;    /* cross line: direction in the low byte; cross region: flag word */
    uint8_t direction;  /* cross region: crossing direction */
    uint8_t detail[83]; /* rule-type-specific words */
    VideoAnalyseEventExtra* extra;
} VideoAnalyseEvent;

/* Variable block: a length and its data. */
typedef struct {
    uint32_t length;
    uint32_t reserved;
    void* data;
} VideoAnalyseVarBlock;

/* The result packet, 200 bytes. */
typedef struct VideoAnalysePacket {
    uint32_t objectNum;
    uint32_t svc4;
    VideoAnalyseObject* objects;
    void* resultData; /* non-zero: a packet is ready (the services put a time here) */
    /* Bytes 24..43 are the frame record of the result: sequence, time, index byte, mark byte
     * and milliseconds. */
    uint64_t frameSeq;   /* frame sequence; its low 32 bits release the frame ("SPCP") */
    int64_t utc;         /* wall-clock seconds */
    uint8_t videoSource; /* the frame record's index byte */
    uint8_t snapFlag;    /* the mark byte; scene types 37, 42: non-zero = release the frame */
    uint16_t utcMs;      /* milliseconds within the second */
    uint32_t eventNum;
    VideoAnalyseEvent* events;
    uint64_t svcWord0;
    int64_t svcWord1; /* -1 in most services */
    void* dataA;      /* raw or track bytes */
    uint32_t dataALen;
    int32_t dataBLen;
    void* dataB;
    uint8_t svcFlags; /* low three bits: the workflow's flag bits */
    uint8_t svc97[15];
    uint32_t listNum;
    uint32_t svc116;
    void* listA; /* listNum records of 108 bytes */
    void* listB; /* listNum records of 128 bytes */
    uint32_t svc136;
    uint32_t svc140;
    uint64_t word;   /* a value, never followed */
    void* statBlock; /* 1604 bytes, valid when its first int32 is > 0 */
    uint64_t svc160;
    VideoAnalyseVarBlock* varBlock;
    uint64_t svc176;
    void* extBlock; /* 256 bytes */
    uint64_t svc192;
} VideoAnalysePacket;

typedef int32_t (*VideoAnalysePacketCallback)(void* user, VideoAnalysePacket* packet);

ANLS_STATIC_ASSERT(sizeof(void*) == 8, "the records are laid out for 64-bit pointers");
ANLS_STATIC_ASSERT(sizeof(VideoAnalyseImage) == ANLS_IMAGE_BLOCK_SIZE, "image block");
ANLS_STATIC_ASSERT(sizeof(VideoAnalyseTrack) == ANLS_TRACK_BLOCK_SIZE, "track block");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseTrack, boxes) == 24, "track boxes");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseTrack, count) == 32, "track count");
ANLS_STATIC_ASSERT(sizeof(VideoAnalyseBox) == 16, "box");
ANLS_STATIC_ASSERT(sizeof(VideoAnalysePoints) == 16, "point list");
ANLS_STATIC_ASSERT(sizeof(VideoAnalyseVarBlock) == 16, "variable block");
ANLS_STATIC_ASSERT(sizeof(VideoAnalyseAttr) == ANLS_ATTR_SIZE, "attribute block");

ANLS_STATIC_ASSERT(sizeof(VideoAnalyseObject) == ANLS_OBJECT_SIZE, "object record");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, kind) == 8, "object kind");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, released) == 10, "object released");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, x1) == 12, "object box");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, cx) == 28, "object centre");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, image) == 64, "object image");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, text) == 72, "object text");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, moving) == 81, "object moving");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, attr) == 88, "object attribute");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, points) == 96, "object points");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, textFixed) == 106, "object text flag");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, frameId) == 112, "object frame id");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, image2) == 128, "object second image");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, track) == 136, "object track");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, extraData) == 144, "object extra data");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, extraLen) == 152, "object extra length");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, kindHi1) == 161, "object type byte 2");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseObject, kindHi2) == 162, "object type bytes 3-4");

ANLS_STATIC_ASSERT(sizeof(VideoAnalyseEventExtra) == ANLS_EVENT_EXTRA_SIZE, "event extra");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEventExtra, verdict) == 2, "event extra verdict");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEventExtra, eventId) == 20, "event extra id");

ANLS_STATIC_ASSERT(sizeof(VideoAnalyseEvent) == ANLS_EVENT_SIZE, "event record");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, ruleId) == 0, "event rule id");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, ruleType) == 1, "event type");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, indexInGroup) == 2, "event index in group");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, objectId) == 4, "event object id");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, objNumOfEvent) == 8, "event object count");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, objIds) == 16, "event object ids");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, snapMark) == 24, "event snap mark");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, eventKind) == 28, "event kind");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, attribute) == 29, "event attribute");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, objects) == 32, "event object pointers");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, action) == 40, "event action");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, direction) == 44, "event direction");
ANLS_STATIC_ASSERT(offsetof(VideoAnalyseEvent, extra) == 128, "event extra pointer");

ANLS_STATIC_ASSERT(sizeof(VideoAnalysePacket) == ANLS_PACKET_SIZE, "packet");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, objects) == 8, "packet objects");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, resultData) == 16, "packet result data");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, frameSeq) == 24, "packet frame sequence");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, utc) == 32, "packet seconds");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, videoSource) == 40, "packet video source");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, snapFlag) == 41, "packet snap flag");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, utcMs) == 42, "packet milliseconds");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, eventNum) == 44, "packet event count");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, events) == 48, "packet events");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, svcWord1) == 64, "packet service word");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, dataA) == 72, "packet data A");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, dataALen) == 80, "packet data A length");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, dataBLen) == 84, "packet data B length");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, dataB) == 88, "packet data B");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, svcFlags) == 96, "packet flag byte");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, listNum) == 112, "packet list count");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, listA) == 120, "packet list A");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, listB) == 128, "packet list B");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, word) == 144, "packet word");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, statBlock) == 152, "packet statistics block");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, varBlock) == 168, "packet variable block");
ANLS_STATIC_ASSERT(offsetof(VideoAnalysePacket, extBlock) == 184, "packet extension block");

#ifdef __cplusplus
}
#endif
