// Debugging of the event plugins on the device: the process-wide switches set by the console word
// "event_plugin", the input dumps (detection list, rules, one NV12 picture with the boxes drawn
// in), the dump of the published alerts and the rule printer. Output goes to standard output in
// colour.
#pragma once

#include <cstdint>

#include "plugins/ids/events/EventPlugin.h"

#define EVENT_PLUGIN_DEBUG_CMD_MAX_NUM (10)

// A word-by-word copy of the process-wide switches (each word read atomically).
int32_t plugin_debug_copy(EventPluginDebugParam* debug_param);
// The console handler of "event_plugin": argv[1] the command, argv[2] its value; 0 or -2.
int32_t event_plugin_debug_cmd(int argc, char** argv);
int32_t cmd_help();

// Input dumps by input_e (1 detection list, 2 rules, 4 one picture: the bit clears itself).
int32_t plugin_debug_input(const zvpipe_output_od_t* pipe_od, const zvivs_pic_v2_t* pic_v2,
                           const zvivs_rule_setrule_t* rules, int32_t input_e);
int32_t plugin_debug_print_pipe_od(const zvpipe_output_od_t* pipe_od, const zvivs_pic_v2_t* pic_v2);
int32_t plugin_utils_debug_save_plugin_input(const zvivs_pic_v2_t* pic_v2,
                                             const zvpipe_output_od_t* pipe_od);
// "/tmp/balg_alarm_000000_<w>x<h>.nv12" (camera path): the luma plane with the boxes, then chroma.
int32_t debug_save_event_plugin_input(const zvivs_pic_v2_t* pic_v2,
                                      const zvpipe_output_od_t* pipe_od);
int32_t save_data_by_color_space(const zvivs_pic_v2_t* pic_v2, uint8_t* buffer, int32_t color_space,
                                 const zvpipe_output_od_t* pipe_od);
int32_t draw_alarm_rect(uint8_t* luma, int32_t width, int32_t height,
                        const zvpipe_output_od_t* pipe_od);

// Output dump of the published alerts (nothing when output_e is 0).
int32_t plugin_debug_alert_obj_info(const zvivs_alert_info_t* alerts, int32_t alert_nr,
                                    int32_t output_e);
int32_t print_obj_info_red_color(const zvivs_pub_obj_info_t* objs, int32_t count);

// Rule printer.
int32_t plugin_utils_print_rules(const zvivs_rule_cfg_info_t* rules, int32_t count);
int32_t plugin_utils_print_rule_cfg(const zvivs_rule_cfg_info_t* rule);
int32_t plugin_utils_print_base(const void* base, int32_t rule_type);
int32_t plugin_utils_print_points(const zvivs_point_t* points, uint32_t count, const char* name);
int32_t plugin_utils_print_func_ext(const zvivs_rule_func_ext_info_t* ext);
int32_t plugin_utils_print_size_filter(const zvivs_iaa_size_filter_t* filter);
int32_t plugin_utils_print_group_size(int32_t count, const zvivs_filter_group_t* groups,
                                      const char* name);
int32_t plugin_utils_print_ext_types(const int32_t* values, int32_t count);
const char* plugin_utils_rule_type_name(uint32_t type);
const char* plugin_utils_alarm_pos_name(uint32_t pos);
// The name of a function type ("ZVIVS_IAA_FUNC_TYPE_..."), or null for an unknown one.
const char* plugin_utils_func_type_name(uint32_t func_type);
