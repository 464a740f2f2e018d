// Utilities shared by the event-plugin operator and the plugins: the capability of a creation
// record, the sizing and carving of the operator's event pool and of the CLIP buffers (each calc
// function has a carving twin doing the same arithmetic on an address; areas start on 32-byte
// boundaries), rule copies into pool storage, and the object-type and rectangle conversions.
// Status: 0, -15 a null argument or a non-positive count, -8 an unsupported rule type, -7 an
// unsupported function type.
#pragma once

#include <cstdint>

#include "plugins/common/os/zvivs_osa_que.h"
#include "plugins/ids/events/EventPlugin.h"

// Pool geometry (bytes).
#define EP_EVENT_BYTES (128)
#define EP_ALERT_BYTES (312)
#define EP_RULE_BYTES (224)
#define EP_RULE_BLOCK_BYTES \
    (4128)  // base 288, function 512, extension 256 + 10 x 256, function 512
#define EP_RULE_BLOCK_BASE (0)
#define EP_RULE_BLOCK_FUNC (288)
#define EP_RULE_BLOCK_EXT (800)
#define EP_RULE_BLOCK_EXT_ENTRIES (1056)
#define EP_RULE_BLOCK_ALERT_FUNC (3616)
#define EP_EXT_ENTRY_MAX (10)
#define EP_FUNC_AREA_BYTES (512)
#define EP_PUB_OBJ_BYTES (216)

// The marker of a VLM rule's function information (zvivs_iaa_vlm_func_t) whose buffers are owned
// copies.
#define EP_VLM_COPY_MARKER (32724)

int32_t plugin_utils_update_cap(EventPluginCap* cap, const zvpipe_create_tba_tag* ptba_param);

int32_t plugin_utils_alert_out_calc(int32_t max_alarm_num, int32_t max_rule_num, uint64_t* size);
int32_t plugin_utils_alert_out_alloc(zvivs_alert_info_t** out, int32_t max_alarm_num,
                                     int32_t max_rule_num, uint64_t* cursor);
int32_t plugin_utils_zvpipe_event_calc(int32_t max_que_length, int32_t max_alarm_num,
                                       int32_t max_rule_num, uint64_t* size);
// Carves the records and puts each into `que` (waiting without limit).
int32_t plugin_utils_zvpipe_event_alloc(zvpipe_event_t** out, ZVIVS_SDK_Osa_QueHndl que,
                                        int32_t max_que_length, int32_t max_alarm_num,
                                        int32_t max_rule_num, uint64_t* cursor);

int32_t plugin_utils_clip_imageinput_calc(int32_t max_obj_num, uint64_t* size);
int32_t plugin_utils_clip_imageinput_alloc(void** out, int32_t max_obj_num, uint64_t* cursor);
int32_t plugin_utils_clip_output_calc(int32_t max_obj_num, int32_t dims, uint64_t* size);
int32_t plugin_utils_clip_output_alloc(void** out, int32_t max_obj_num, int32_t dims,
                                       uint64_t* cursor);

// Copies into pool storage: dst's pointers (base, function area, extension) stay dst's own.
int32_t plugin_utils_copy_rule(zvivs_rule_cfg_info_t* dst, const zvivs_rule_cfg_info_t* src);
int32_t plugin_utils_copy_base(void* dst, const void* src, int32_t rule_type);
int32_t plugin_utils_copy_func(void* dst, const void* src, uint32_t func_type);
int32_t plugin_utils_copy_func_ext(zvivs_rule_func_ext_info_t* dst,
                                   const zvivs_rule_func_ext_info_t* src);
int32_t plugin_utils_copy_vlm_func(zvivs_iaa_vlm_func_t* dst, const zvivs_iaa_vlm_func_t* src);
// Bytes plugin_utils_copy_func copies for a function type; 0 for an unknown one, -1 for VLM.
int32_t plugin_utils_func_bytes(uint32_t func_type);
// Frees the owned buffers of a VLM copy (marker set) and clears them and the marker.
void plugin_utils_release_vlm_func(zvivs_iaa_vlm_func_t* func);

// Algorithm object type to public object type (0 for an unknown one; custom types pass).
int32_t base_conver_algtype_to_pubtype(uint32_t alg_type, int32_t id);
int32_t ImageRectConvertToRect1024(zvivs_rect_tag* rect1024, const zvivs_rect_tag* rect,
                                   int32_t img_width, int32_t img_height);
