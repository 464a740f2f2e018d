// The traffic-facility (TFOM) workflow's command bodies and result data, shared by the workflow
// and its service. Result data: a 20-byte head {length of all sections, object section length,
// alarm section count, time in ms (default section only), frame sequence}, the alarm sections
// (528 bytes: rule id, rule type, 1, object count, 32 entries of 16 bytes {id, type, l, t, r, b})
// or one default section {first rule's id and type, 7, 0}, then the object section (32-byte head
// {246, _, length, count} and 36-byte entries).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TFOM_RESULT_SIZE 16836u
#define TFOM_ISET_BYTES 3268u
#define TFOM_ISET_ENTRIES 24u
#define TFOM_ENTRY_BYTES 136u
#define TFOM_REGION_POINTS 30u
#define TFOM_LIST_RULES 12u
#define TFOM_PCFG_BYTES 136u
#define TFOM_PCFG_PATH 128u
#define TFOM_FILE_MAX 4194304u
#define TFOM_PICTURE_BYTES 12441600u
#define TFOM_PICTURE_MAX_SIDE 8192u

#define TFOM_HEAD_BYTES 20u
#define TFOM_SECTION_BYTES 528u
#define TFOM_SECTION_OBJS 32u
#define TFOM_SECTIONS_MAX 24u
#define TFOM_DEFAULT_STATUS 7u
#define TFOM_OBJ_HEAD_BYTES 32u
#define TFOM_OBJ_BYTES 36u
#define TFOM_OBJS_MAX 100u
#define TFOM_OBJ_KIND 246u

/* One plug-in result converted into the result data (out holds TFOM_RESULT_SIZE bytes); the rule
 * lookup is the caller's (ruleOf: the stored rule's type by id, -1 for an unknown id). Returns
 * the data length; *opened the count of alarm sections opened. The conversion the result thread
 * runs, exposed for the benchmark. */
uint32_t WKFL_tfomConvert(const void* resultData, uint32_t frmSeq, uint32_t nowMs,
                          int (*ruleOf)(void* user, uint32_t ruleId), void* user,
                          uint32_t defaultId, uint32_t defaultType, uint8_t* out, uint32_t* opened);

#ifdef __cplusplus
}
#endif
