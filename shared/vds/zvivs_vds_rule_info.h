/* What a configured rule (zvivs_rule_cfg_t of zvivs_vds_api.h) points to: its geometry block
 * (base_info), its function-information block (function_info_ptr[0]) and its database extension
 * (function_info_ext). The program's rule family writes them, the plug-in's business layer passes
 * them on and the behaviour engine and its rule modules read them, so every byte position is fixed
 * (static_assert at the end). Coordinates lie in the 1024 x 1024 public space.
 *
 * Every function-information block begins with zvivs_iaa_func_head_t; the blocks of the standard
 * layout continue with the target-type mask and the size filter (zvivs_iaa_std_func_head_t). The
 * rest of a block belongs to the rule module that judges its function type. */
#ifndef KV_SHARED_VDS_ZVIVS_VDS_RULE_INFO_H
#define KV_SHARED_VDS_ZVIVS_VDS_RULE_INFO_H

#include <stddef.h>
#include <stdint.h>

#include "shared/vds/zvivs_vds_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- rule types (zvivs_rule_cfg_t.type) -------------------------------------------------------
 */
#define ZVIVS_RULE_TYPE_LINE (0)
#define ZVIVS_RULE_TYPE_REGION (1)
#define ZVIVS_RULE_TYPE_TRAFFIC (2)
#define ZVIVS_RULE_TYPE_FENSE (3)

/* ---- alarm positions (zvivs_rule_cfg_t.alarm_pos), one bit each ------------------------------ */
#define ZVIVS_ALARM_TRIGGER_CENTER (1)
#define ZVIVS_ALARM_TRIGGER_TOP (2)
#define ZVIVS_ALARM_TRIGGER_BOTTOM (4)
#define ZVIVS_ALARM_TRIGGER_LEFT (8)
#define ZVIVS_ALARM_TRIGGER_RIGHT (16)
#define ZVIVS_ALARM_TRIGGER_RIGHT_BOTTOM (32)
#define ZVIVS_ALARM_TRIGGER_LEFT_BOTTOM (64)
#define ZVIVS_ALARM_TRIGGER_RIGHT_TOP (128)
#define ZVIVS_ALARM_TRIGGER_LEFT_TOP (256)
#define ZVIVS_ALARM_TRIGGER_FG_MASK (512)

/* ---- function types (zvivs_iaa_func_type_t) ------------------------------------------------- */
typedef enum {
    ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION = 0x10001,
    ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION = 0x10002,
    ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE = 0x10003,
    ZVIVS_IAA_FUNC_TYPE_REVERSE_MOVE_DETETION = 0x10004,
    ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION = 0x10005,
    ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION = 0x10006,
    ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION = 0x10007,
    ZVIVS_IAA_FUNC_TYPE_FENSE_THROUGH_DETECTION = 0x1000B,
    ZVIVS_IAA_FUNC_TYPE_STALL_DETECTION = 0x10019,
    ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION = 0x1001A,
    ZVIVS_IAA_FUNC_TYPE_SHOP_FRONT_OBJECT = 0x10021,
    ZVIVS_IAA_FUNC_TYPE_SHOP_OPERATION_DETECTION = 0x10022,
    ZVIVS_IAA_FUNC_TYPE_GARBAGECAN_DETECTION = 0x10023,
    ZVIVS_IAA_FUNC_TYPE_GARBAGE_DETECTION = 0x10024,
    ZVIVS_IAA_FUNC_TYPE_UMBRELLA_DETECTION = 0x10025,
    ZVIVS_IAA_FUNC_TYPE_OUTDOOR_ADVERSTING_DETECTION = 0x10026,
    ZVIVS_IAA_FUNC_TYPE_HUDDLE_MATERIAL_DETECTION = 0x10027,
    ZVIVS_IAA_FUNC_TYPE_STREET_SUNCURE_DETECTION = 0x10028,
    ZVIVS_IAA_FUNC_TYPE_ILLEGAL_PARKING_DETECTION = 0x10029,
    ZVIVS_IAA_FUNC_TYPE_LINE_COUNT = 0x10035,
    ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION = 0x10049,
    ZVIVS_IAA_FUNC_TYPE_REGION_ASSOCIATED_OBJ_DETECTION = 0x1004A,
    ZVIVS_IAA_FUNC_TYPE_TRAFFIC_JAM_DETECTION = 0x10059,
    ZVIVS_IAA_FUNC_TYPE_TRAFFIC_STATISTICS = 0x10060,
    ZVIVS_IAA_FUNC_TYPE_SMART_ELEVATOR = 0x10067,
    ZVIVS_IAA_FUNC_TYPE_OCCUPY_FIRE_PASSAGE = 0x10068,
    ZVIVS_IAA_FUNC_TYPE_IN_REGION_OBJECT_NUM = 0x10074,
    ZVIVS_IAA_FUNC_TYPE_TOUCH_ELECTROSTATIC_BALL = 0x10078,
    ZVIVS_IAA_FUNC_TYPE_COMMON_REGION_RULE = 0x10091,
    ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE = 0x10097
} zvivs_iaa_func_type_t;

/* ---- alarm-status bits of a function block ----------------------------------------------------
 */
#define ZVIVS_IAA_ALARM_STATUS_LEFT_TO_RIGHT (0x1u)
#define ZVIVS_IAA_ALARM_STATUS_ENTER_REGION (0x2u)
#define ZVIVS_IAA_ALARM_STATUS_RIGHT_TO_LEFT (0x4u)
#define ZVIVS_IAA_ALARM_STATUS_EXIT_REGION (0x8u)
#define ZVIVS_IAA_ALARM_STATUS_IN_REGION (0x10u)
#define ZVIVS_IAA_ALARM_STATUS_APPER_REGION (0x20u)
#define ZVIVS_IAA_ALARM_STATUS_DISAPPER_REGION (0x40u)
#define ZVIVS_IAA_ALARM_STATUS_WANDER_REGION (0x80u)
#define ZVIVS_IAA_ALARM_STATUS_STAY_REGION (0x100u)
#define ZVIVS_IAA_ALARM_STATUS_LEFT_BEHIND (0x800u)
#define ZVIVS_IAA_ALARM_STATUS_TAKEN_AWAY (0x1000u)
#define ZVIVS_IAA_ALARM_STATUS_VEHICLE_STOP (0x4000u)
#define ZVIVS_IAA_ALARM_STATUS_EXCEPTION_RUN (0x20000u)
#define ZVIVS_IAA_ALARM_STATUS_RIOTER (0x400000u)
#define ZVIVS_IAA_ALARM_STATUS_OBJECT_MOVE (0x8000000u)

/* ---- geometry -----------------------------------------------------------------------------------
 */
#define ZVIVS_POLYLINE_MAX_POINTS (30)

typedef struct {
    int16_t x;
    int16_t y;
} zvivs_point_t;

/* left, top (ul) and right, bottom (lr) */
typedef struct {
    zvivs_point_t ul;
    zvivs_point_t lr;
} zvivs_rect_t;

typedef struct {
    uint32_t point_num; /* 2..30 for a line, 3..30 for a region */
    zvivs_point_t points[ZVIVS_POLYLINE_MAX_POINTS];
} zvivs_polyline_t;

/* base_info of a line rule (160 bytes) */
typedef struct {
    int32_t word0;
    zvivs_polyline_t alert_line; /* 4 */
    uint8_t reserved[32];        /* 128 */
} zvivs_alert_line_info_t;

/* base_info of a region rule (160 bytes) */
typedef struct {
    int32_t word0;
    zvivs_polyline_t alert_region; /* 4 */
    uint8_t reserved[32];          /* 128 */
} zvivs_alert_region_info_t;

/* base_info of a fence (tripwire) rule (268 bytes): the upper and the lower wire */
typedef struct {
    int32_t word0;
    zvivs_polyline_t above_line; /* 4 */
    zvivs_polyline_t below_line; /* 128 */
    uint8_t reserved[16];        /* 252 */
} zvivs_iaa_alert_fense_info_t;

/* ---- object size filter (140 bytes), embedded in most function blocks ------------------------ */
#define ZVIVS_IAA_FILTER_MODE_DISABLE (0)
#define ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL (1)
#define ZVIVS_IAA_FILTER_MODE_SINGLE_USUAL (2)
#define ZVIVS_IAA_FILTER_MODE_MULTI_PIXEL (3)

#define ZVIVS_FILTER_METHOD_WIDTH_HEIGHT (0x1)
#define ZVIVS_FILTER_METHOD_AREA (0x2)
#define ZVIVS_FILTER_METHOD_WIDTH_HEIGHT_RATIO (0x4)

#define ZVIVS_IAA_FILTER_COUPLE_TYPE_WIDTH_AND_HEIGHT (0)
#define ZVIVS_IAA_FILTER_COUPLE_TYPE_WIDTH_OR_HEIGHT (1)

/* The smallest and the largest accepted object at one place of the image. */
typedef struct {
    zvivs_rect_t min_size;
    zvivs_rect_t max_size;
} zvivs_filter_group_t;

typedef struct {
    int32_t min;
    int32_t max;
} zvivs_value_range_t;

typedef struct {
    int32_t mode;                              /* 0 */
    int32_t filter_group_num;                  /* 4: 2 or 3 */
    zvivs_filter_group_t filter_group[3];      /* 8 */
    int32_t filter_group_num_area;             /* 56 */
    zvivs_filter_group_t filter_group_area[3]; /* 60 */
    int32_t method;                            /* 108: bit set */
    int32_t coupled_size_filtering;            /* 112 */
    zvivs_rect_t filter_rect;                  /* 116: ul = minimum w, h; lr = maximum w, h */
    zvivs_value_range_t filter_area;           /* 124 */
    zvivs_value_range_t filter_ratio;          /* 132: thousandths */
} zvivs_iaa_size_filter_t;

/* ---- function-information blocks ------------------------------------------------------------ */
#define ZVIVS_IAA_MAX_EXT_TYPE_NR (10)

/* The head every block starts with. status is absent (not read) for 0x10007 and 0x10097. */
typedef struct {
    uint32_t byte_size; /* 0 */
    uint32_t func_type; /* 4: zvivs_iaa_func_type_t */
    int32_t func_id;    /* 8 */
    int32_t func_en;    /* 12 */
    uint32_t status;    /* 16: alarm-status bits */
} zvivs_iaa_func_head_t;

/* The standard layout (0x10001-0x10006, 0x1000B, 0x10029, 0x10035, 0x10049, 0x10059, 0x10060,
 * 0x10067, 0x10068, 0x10074, 0x10078). */
typedef struct {
    zvivs_iaa_func_head_t head;          /* 0 */
    uint32_t iaa_type;                   /* 20: target-type mask */
    zvivs_iaa_size_filter_t size_filter; /* 24 */
} zvivs_iaa_std_func_head_t;

/* Tripwire (0x1000B) and line crossing (0x10001), 292 bytes each. */
typedef struct {
    zvivs_iaa_func_head_t head;                  /* 0 */
    uint32_t iaa_type;                           /* 20 */
    zvivs_iaa_size_filter_t size_filter;         /* 24 */
    int32_t sensity;                             /* 164: 0..100 */
    int32_t ext_typ_nr;                          /* 168 */
    int32_t ext_type[ZVIVS_IAA_MAX_EXT_TYPE_NR]; /* 172 */
    uint8_t reserved[80];                        /* 212 */
} zvivs_funcfg_iaa_fense_through_t;

typedef zvivs_funcfg_iaa_fense_through_t zvivs_funcfg_iaa_alert_line_t;

/* Region (0x10002), 308 bytes; the in-region, density and image-mode region rules read it too. */
typedef struct {
    zvivs_iaa_func_head_t head;                  /* 0 */
    uint32_t iaa_type;                           /* 20 */
    zvivs_iaa_size_filter_t size_filter;         /* 24 */
    int32_t thresh_sec;                          /* 164 */
    int32_t repeat_sec;                          /* 168 */
    int32_t min_obj_nr;                          /* 172 */
    int32_t max_obj_nr;                          /* 176 */
    int32_t sensity;                             /* 180: 0..100 */
    int32_t every_flag;                          /* 184: taken with the in-region bit */
    int32_t ext_typ_nr;                          /* 188 */
    int32_t ext_type[ZVIVS_IAA_MAX_EXT_TYPE_NR]; /* 192 */
    uint8_t reserved[76];                        /* 232 */
} zvivs_funcfg_iaa_alert_region_t;

/* Move detection (0x10049), 320 bytes. */
typedef struct {
    zvivs_iaa_func_head_t head;                  /* 0 */
    uint32_t iaa_type;                           /* 20 */
    zvivs_iaa_size_filter_t size_filter;         /* 24 */
    int32_t thresh_sec;                          /* 164 */
    int32_t repeat_sec;                          /* 168 */
    int32_t min_obj_nr;                          /* 172 */
    int32_t max_obj_nr;                          /* 176: 0 stands for 1000 */
    int32_t sensity;                             /* 180 */
    int32_t ext_typ_nr;                          /* 184 */
    int32_t ext_type[ZVIVS_IAA_MAX_EXT_TYPE_NR]; /* 188 */
    int32_t every_flag;                          /* 228 */
    uint8_t reserved[88];                        /* 232 */
} zvivs_funcfg_iaa_move_detection_t;

/* Wander and stay (0x10006), 272 bytes. */
typedef struct {
    zvivs_iaa_func_head_t head;                  /* 0 */
    uint32_t iaa_type;                           /* 20 */
    zvivs_iaa_size_filter_t size_filter;         /* 24 */
    int32_t thresh_sec;                          /* 164 */
    int32_t repeat_sec;                          /* 168 */
    int32_t obj_nr;                              /* 172: least objects present, 0 no test */
    int32_t sensity;                             /* 176 */
    int32_t every_flag;                          /* 180 */
    int32_t ext_typ_nr;                          /* 184 */
    int32_t ext_type[ZVIVS_IAA_MAX_EXT_TYPE_NR]; /* 188 */
    uint8_t reserved[44];                        /* 228 */
} zvivs_funcfg_iaa_suspicious_human_t;

/* Stopped object (0x10003), 296 bytes. */
typedef struct {
    zvivs_iaa_func_head_t head;                  /* 0 */
    uint32_t iaa_type;                           /* 20 */
    zvivs_iaa_size_filter_t size_filter;         /* 24 */
    int32_t thresh_sec;                          /* 164 */
    int32_t repeat_sec;                          /* 168 */
    int32_t sensity;                             /* 172 */
    int32_t ext_typ_nr;                          /* 176 */
    int32_t ext_type[ZVIVS_IAA_MAX_EXT_TYPE_NR]; /* 180 */
    int32_t every_flag;                          /* 220 */
    int32_t rel_human;                           /* 224 */
    int32_t last_sec;                            /* 228 */
    uint8_t reserved[64];                        /* 232 */
} zvivs_funcfg_iaa_object_surveillance_t;

/* Reverse movement (0x10004), 184 bytes: the direction from start to end in the region's space. */
typedef struct {
    zvivs_iaa_func_head_t head;          /* 0 */
    uint32_t iaa_type;                   /* 20 */
    zvivs_iaa_size_filter_t size_filter; /* 24 */
    int32_t thresh_sec;                  /* 164 */
    int32_t repeat_sec;                  /* 168 */
    zvivs_point_t start;                 /* 172 */
    zvivs_point_t end;                   /* 176 */
    int32_t sensity;                     /* 180: 0 stands for 5 */
} zvivs_funcfg_iaa_reverse_move_t;

/* Crowd gathering (0x10007), 164 bytes: no alarm-state word, its state is always the crowd one. */
typedef struct {
    uint32_t byte_size;             /* 0: 164 */
    uint32_t func_type;             /* 4 */
    int32_t id;                     /* 8 */
    int32_t func_en;                /* 12 */
    int32_t sensity;                /* 16: 0 stands for 5 */
    zvivs_rect_t min_detect_region; /* 20: a crowd at least this large is left out */
    int32_t alarm_threshold_second; /* 28 */
    int32_t repeat_alarm_second;    /* 32 */
    int32_t min_object_num;         /* 36: 0 derives it from the sensitivity */
    uint8_t reserved[124];          /* 40 */
} zvivs_funcfg_iaa_rioter_detect_t;

/* Object crowd gathering of one picture (0x1001A), 256 bytes. */
typedef struct {
    zvivs_iaa_func_head_t head;          /* 0: status at 16 */
    int32_t sensity;                     /* 20: 0..100 */
    uint32_t iaa_type;                   /* 24 */
    zvivs_iaa_size_filter_t size_filter; /* 28 */
    zvivs_rect_t min_reg;                /* 168 */
    int32_t thresh_sec;                  /* 176 */
    int32_t repeat_sec;                  /* 180 */
    int32_t every_flag;                  /* 184 */
    int32_t min_mum;                     /* 188: 0 takes the sensitivity */
    uint8_t reserved[64];                /* 192 */
} zvivs_funcfg_iaa_object_rioter_detect_t;

/* Head of the shop-front, garbage, umbrella, advertising, material and street blocks
 * (0x10021-0x10028), 256 bytes each: the size filter follows seven words. The rest belongs to the
 * rule module that judges the type. */
typedef struct {
    zvivs_iaa_func_head_t head;          /* 0 */
    int32_t word20;                      /* 20 */
    int32_t word24;                      /* 24 */
    zvivs_iaa_size_filter_t size_filter; /* 28 */
} zvivs_iaa_shop_func_head_t;

/* Common region rule (0x10091), 512 bytes: the size filter right after the head. */
typedef struct {
    zvivs_iaa_func_head_t head;          /* 0 */
    zvivs_iaa_size_filter_t size_filter; /* 20 */
    int32_t thresh_sec;                  /* 160: duration before the alarm */
    int32_t repeat_sec;                  /* 164: repeat interval */
    int32_t sensity;                     /* 168 */
    int32_t word172;                     /* 172: the words from 172 are the plug-in's own */
    int32_t word176;                     /* 176 */
    int32_t word180;                     /* 180 */
    uint8_t reserved[328];               /* 184 */
} zvivs_funcfg_iaa_common_region_t;

/* Running (0x10005), 308 bytes. */
typedef struct {
    zvivs_iaa_func_head_t head;          /* 0 */
    uint32_t iaa_type;                   /* 20 */
    zvivs_iaa_size_filter_t size_filter; /* 24 */
    int32_t alarm_spe;                   /* 164 */
    int32_t thresh_sec;                  /* 168 */
    int32_t repeat_sec;                  /* 172 */
    int32_t sensity;                     /* 176 */
    uint8_t reserved[128];               /* 180 */
} zvivs_funcfg_iaa_exception_run_t;

/* One entry of a numeric-analysis rule (256 bytes). */
typedef struct {
    uint32_t byte_size; /* 256 */
    uint32_t word4;
    int32_t alarm_level;         /* 8 */
    float first_num_threshold;   /* 12 */
    int32_t first_compare_mode;  /* 16 */
    int32_t second_mode_enable;  /* 20 */
    float second_num_threshold;  /* 24 */
    int32_t second_compare_mode; /* 28 */
    uint8_t reserved0[44];
    int32_t obj_type; /* 76 */
    uint8_t reserved1[176];
} zvivs_numeric_alarm_t;

#define MAX_NUMERIC_ALARM_NR (10)

/* Numeric analysis (0x10097), 256 bytes; the size filter directly follows the head's enable. */
typedef struct {
    uint32_t byte_size;                     /* 0 */
    uint32_t func_type;                     /* 4 */
    int32_t func_id;                        /* 8 */
    int32_t func_en;                        /* 12 */
    zvivs_iaa_size_filter_t size_filter;    /* 16 */
    int32_t sensity;                        /* 156: 1..10 */
    int32_t thresh_sec;                     /* 160 */
    int32_t repeat_sec;                     /* 164 */
    int32_t sub_func_type;                  /* 168 */
    int32_t p_numeric_alarm_nr;             /* 172 */
    zvivs_numeric_alarm_t* p_numeric_alarm; /* 176 */
    int32_t alarm_level;                    /* 184: in an alert's copy only */
    float alarm_value;                      /* 188: in an alert's copy only */
    uint8_t reserved0[8];
    int32_t custom_cfg_nr; /* 200 */
    uint8_t reserved1[52];
} zvivs_funcfg_iaa_numeric_analysis_rule_t;

/* ---- database extension of a rule ---------------------------------------------------------- */
typedef struct {
    uint32_t byte_size; /* 256 */
    uint32_t word4;
    int32_t db_type;    /* 8 */
    int32_t db_id;      /* 12 */
    int32_t db_thresh;  /* 16 */
    int32_t db_objtype; /* 20 */
    int64_t word24;     /* 24 */
    uint8_t reserved[224];
} zvivs_rule_func_ext_db_t;

struct zvivs_rule_func_ext_info {
    uint32_t byte_size; /* 256 */
    uint32_t word4;
    zvivs_rule_func_ext_db_t* db_info; /* 8 */
    int32_t db_num;                    /* 16 */
    uint8_t reserved[236];
};

#ifdef __cplusplus
}
#define ZVIVS_RULE_INFO_ASSERT(c, m) static_assert(c, m)
#else
#define ZVIVS_RULE_INFO_ASSERT(c, m) _Static_assert(c, m)
#endif

ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_rect_t) == 8, "rectangle is 8 bytes");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_polyline_t) == 124, "polyline is 124 bytes");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_alert_line_info_t) == 160, "line geometry is 160 bytes");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_alert_region_info_t) == 160, "region geometry is 160 bytes");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_iaa_alert_fense_info_t) == 268, "fence geometry is 268 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_iaa_alert_fense_info_t, below_line) == 128, "fence 128");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_iaa_size_filter_t) == 140, "size filter is 140 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_iaa_size_filter_t, filter_group_num_area) == 56, "filter 56");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_iaa_size_filter_t, method) == 108, "filter 108");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_iaa_size_filter_t, filter_rect) == 116, "filter 116");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_iaa_size_filter_t, filter_ratio) == 132, "filter 132");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_iaa_func_head_t) == 20, "function head is 20 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_iaa_std_func_head_t, size_filter) == 24, "standard head 24");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_funcfg_iaa_fense_through_t) == 292,
                       "tripwire block is 292 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_fense_through_t, sensity) == 164, "tripwire 164");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_fense_through_t, ext_type) == 172, "tripwire 172");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_funcfg_iaa_alert_region_t) == 308, "region block is 308 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_alert_region_t, thresh_sec) == 164, "region 164");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_alert_region_t, sensity) == 180, "region 180");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_alert_region_t, ext_type) == 192, "region 192");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_funcfg_iaa_move_detection_t) == 320, "move block is 320 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_move_detection_t, every_flag) == 228, "move 228");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_funcfg_iaa_suspicious_human_t) == 272,
                       "wander block is 272 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_suspicious_human_t, ext_type) == 188,
                       "wander 188");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_funcfg_iaa_object_surveillance_t) == 296,
                       "stop block is 296 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_object_surveillance_t, rel_human) == 224,
                       "stop 224");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_funcfg_iaa_reverse_move_t) == 184,
                       "reverse block is 184 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_reverse_move_t, start) == 172, "reverse 172");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_funcfg_iaa_rioter_detect_t) == 164, "crowd block is 164 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_rioter_detect_t, min_object_num) == 36,
                       "crowd 36");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_funcfg_iaa_object_rioter_detect_t) == 256,
                       "object crowd block is 256 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_iaa_shop_func_head_t, size_filter) == 28, "shop head 28");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_funcfg_iaa_common_region_t) == 512,
                       "common region block is 512 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_common_region_t, size_filter) == 20,
                       "common region 20");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_common_region_t, thresh_sec) == 160,
                       "common region 160");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_common_region_t, sensity) == 168,
                       "common region 168");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_common_region_t, word172) == 172 &&
                           offsetof(zvivs_funcfg_iaa_common_region_t, word180) == 180,
                       "common region 172");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_object_rioter_detect_t, min_mum) == 188,
                       "object crowd 188");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_funcfg_iaa_exception_run_t) == 308, "run block is 308 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_exception_run_t, sensity) == 176, "run 176");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_numeric_alarm_t) == 256, "numeric alarm is 256 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_numeric_alarm_t, obj_type) == 76, "numeric alarm 76");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_funcfg_iaa_numeric_analysis_rule_t) == 256,
                       "numeric block is 256 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_numeric_analysis_rule_t, sensity) == 156,
                       "numeric 156");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_numeric_analysis_rule_t, p_numeric_alarm_nr) ==
                           172,
                       "numeric 172");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_numeric_analysis_rule_t, p_numeric_alarm) == 176,
                       "numeric 176");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_funcfg_iaa_numeric_analysis_rule_t, custom_cfg_nr) == 200,
                       "numeric 200");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_rule_func_ext_db_t) == 256, "database entry is 256 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_rule_func_ext_db_t, db_id) == 12, "database entry 12");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_rule_func_ext_db_t, word24) == 24, "database entry 24");
ZVIVS_RULE_INFO_ASSERT(sizeof(zvivs_rule_func_ext_info_t) == 256,
                       "database extension is 256 bytes");
ZVIVS_RULE_INFO_ASSERT(offsetof(zvivs_rule_func_ext_info_t, db_num) == 16, "database extension 16");

#undef ZVIVS_RULE_INFO_ASSERT

#endif
