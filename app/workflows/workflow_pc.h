// The people-counting workflow's result block and its packer, shared by the workflow, its service
// and the benchmark. The block is an fmm block (area type 3, section 0): a 160-byte head
// {payload length, track length, frame sequence, packing time ms, alert records}, the alert
// records (16-byte head {rule id, rule type, 0, entries, in, out} and 48-byte person entries) and
// the track information (a 32-byte head, tag 0x4D, and 52-byte entries).
#pragma once

#include <stdint.h>

#include "shared/vds/zvivs_vds_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PC_HEAD_BYTES 160u
#define PC_ALERT_HEAD_BYTES 16u
#define PC_ENTRY_BYTES 48u
#define PC_ENTRIES_MAX 120u
#define PC_ALERT_BYTES (PC_ALERT_HEAD_BYTES + PC_ENTRIES_MAX * PC_ENTRY_BYTES) /* 5776 */
#define PC_TRACK_HEAD_BYTES 32u
#define PC_TRACK_ENTRY_BYTES 52u
#define PC_RULES_MAX 13u
#define PC_ATTR_KIND 37u
#define PC_AREA_TYPE 3u

/* Bytes of one result block for a rule capacity: ((rules x 6240 + 32) + (rules x 361 + 10) x 16
 * + the fmm frame of one section) rounded up to 1 KiB; 0 for no rules. */
uint32_t WKFL_pcCapacity(uint32_t rules);
/* The track-information budget: rules x 6240 + 32. */
uint32_t WKFL_pcTrackBudget(uint32_t rules);

/* The packer keeps the rules' ids, types and person managers and the work areas. */
typedef struct WKFL_PC_PACKER WKFL_PC_PACKER;
/* Print flags of the packer's logs. */
#define PC_PRINT_RESULT 1u
#define PC_PRINT_OBJ 2u
#define PC_PRINT_TRACK 4u

WKFL_PC_PACKER* WKFL_pcPackerCreate(uint32_t ruleCapacity, uint32_t maxManNum, uint32_t fps,
                                    uint32_t chn);
void WKFL_pcPackerDelete(WKFL_PC_PACKER* p);
/* Adds a rule (types 14, 29, 142, 169); -1 when the capacity is used up or the type is unknown. */
int WKFL_pcPackerAddRule(WKFL_PC_PACKER* p, uint8_t ruleId, uint8_t ruleType);
/* Drops every rule and its person manager. */
void WKFL_pcPackerClearRules(WKFL_PC_PACKER* p);
void WKFL_pcPackerSetPrint(WKFL_PC_PACKER* p, uint32_t flags);
/* Packs one plug-in result for frame `seq` into buf (the capacity's bytes); the payload length
 * (0: nothing to deliver), -1 on bad arguments. *alerts: alert records opened. */
int32_t WKFL_pcPack(WKFL_PC_PACKER* p, const zvivs_vds_result_t* r, uint32_t seq, void* buf,
                    uint32_t capacity, uint32_t* alerts);

#ifdef __cplusplus
}
#endif
