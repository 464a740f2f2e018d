/* The crowd finder of the crowd-gathering modules: people inside the rule's region whose boxes lie
 * close together (a generalised overlap of a box moved onto the other's centre) are linked, and
 * the linked groups of at least the crowd threshold become crowds, at most ten a frame. Its
 * working lists are carved once by the capacity (boxes, their groups and centres). */
#ifndef KV_IVS_BEHAVIOUR_RULES_BALG_RULE_CROWD_H
#define KV_IVS_BEHAVIOUR_RULES_BALG_RULE_CROWD_H

#include <stddef.h>
#include <stdint.h>

#include "plugins/ivs/behaviour/rules/balg_rule_common.h"

#define BALG_CROWD_MAX 10
#define BALG_CROWD_ID_BASE 100000
#define BALG_CROWD_PUB_TYPE 161

/* The per-object record of the crowd modules (12 bytes). */
typedef struct {
    int32_t crowd_member_flag;
    int32_t in_region_flag;
    int32_t unused;
} balg_crowd_record_t;

typedef struct {
    int32_t capacity;
    int32_t (*boxes)[4];  /* left, top, right, bottom */
    int32_t* box_obj;     /* rule object of each box */
    int32_t* group;       /* capacity: the linked group of each box, as a forest of box indexes */
    uint8_t* reached;     /* capacity: the group's crowd has been judged */
    int32_t (*centre)[2]; /* capacity: each box's centre as the link test takes it */
    uint8_t* linked;      /* capacity: the box has at least one link */
    int32_t* order;       /* capacity: the boxes by their left edge, for the pair search */
    int32_t (*limit)[2];  /* capacity: each box's gap limits along x and y (pair search) */
} balg_crowd_work_t;

/* The crowd modules' own record (the finder's part of it). */
typedef struct {
    int32_t state;
    int32_t rioter_count;
    int32_t mini_rect_num;
    int32_t valid_box_num;
    int32_t no_rioter_count;
    int32_t repeat_alarm_factor;
    zvivs_pub_obj_info_t fusion_obj_info[BALG_CROWD_MAX];
    balg_crowd_work_t work;
} balg_crowd_own_t;

/* Bytes of the working lists for n boxes. */
size_t balg_crowd_work_size(int32_t n);
/* Lays the working lists out in `mem` (balg_crowd_work_size(n) bytes). */
void balg_crowd_work_carve(balg_crowd_work_t* w, uint8_t* mem, int32_t n);
/* Generalised intersection over union of two boxes (left, top, right, bottom); inline, as the
 * crowd finder calls it for every pair of boxes. */
static inline float balg_crowd_giou(const int32_t a[4], const int32_t b[4]) {
    const int32_t iw = (a[2] < b[2] ? a[2] : b[2]) - (a[0] > b[0] ? a[0] : b[0]);
    const int32_t ih = (a[3] < b[3] ? a[3] : b[3]) - (a[1] > b[1] ? a[1] : b[1]);
    const float I = (iw > 0 && ih > 0) ? (float)iw * (float)ih : 0.0f;
    const float U = (float)((int64_t)(a[2] - a[0]) * (a[3] - a[1])) +
                    (float)((int64_t)(b[2] - b[0]) * (b[3] - b[1])) - I;
    if (U == 0.0f) return 0.0f;
    const int32_t e0 = a[0] < b[0] ? a[0] : b[0], e1 = a[1] < b[1] ? a[1] : b[1];
    const int32_t e2 = a[2] > b[2] ? a[2] : b[2], e3 = a[3] > b[3] ? a[3] : b[3];
    const float C = (float)((int64_t)(e2 - e0) * (e3 - e1));
    if (C == 0.0f) return 0.0f;
    return I / U - (C - U) / C;
}
/* Finds the frame's crowds among the rule objects (their records are balg_crowd_record_t). */
int32_t balg_crowd_find(rule_input_t* in, const iaa_common* c, balg_crowd_own_t* own,
                        const char* module);
/* Crowd gathering's default crowd size by the sensitivity. */
int32_t balg_crowd_threshold(const iaa_common* c);
/* The alerts of a crowd frame: one per kept crowd, then one per member. The picture module stops
 * at the alert capacity; the tracked module (`tracked` 1) appends while the count is below the
 * input's object capacity and writes the last slot again once the alert list is full. */
void balg_crowd_alerts(const rule_input_t* in, const balg_crowd_own_t* own, rule_output_t* out,
                       int32_t tracked);
/* Fills the alert records of balg_crowd_alerts: crowds from their records, members by `member`. */
typedef int32_t (*balg_crowd_member_fn)(const rule_obj* o, zvivs_pub_obj_info_t* pub, void* user);
int32_t balg_crowd_fill(rule_output_t* out, const rule_input_t* in, const balg_crowd_own_t* own,
                        balg_crowd_member_fn member, void* user);

/* The per-object record of the counting modules (crowd gathering, congestion), 16 bytes. */
typedef struct {
    int32_t unused0;
    int32_t in_region_count; /* frames with the alarm point inside */
    int32_t unused1;
    int32_t in_region_flag; /* inside in this frame */
} balg_count_record_t;

/* The counting modules' fused object: the union of the boxes (1024 space) of the objects inside
 * that the type filter lets pass; left as it was when none does. */
int32_t balg_fuse_inside(const rule_input_t* in, balg_image_size_t img, int32_t id,
                         int32_t pub_type, zvivs_pub_obj_info_t* f);

#endif
