// The framework's debug switches (environment variables ZVNNX_*), read at the moment a getter is
// called: integers in base 10 (0 when unset or not a number), texts of at most 1023 characters.
// The readers call them once, when they are created, never per run.
#ifndef KV_PLUGIN_NN_SWITCHES_H
#define KV_PLUGIN_NN_SWITCHES_H

#include <cstdint>
#include <string>

namespace ZVOP {
namespace NNX {

int get_env_int(const char* name);
std::string get_env_text(const char* name, const char* fallback);

std::string get_dump_path();  // "./" when unset
int get_graph_print_params_switch();
int get_graph_dump_model_switch();
int get_log_print_level();
int get_node_dump_switch();
int get_node_dump_format();
int get_node_dump_direction();
int get_node_info_dump_switch();
int get_node_print_params_switch();
int get_profile_switch();
int get_profile_count();  // 1 for 0
int get_profile_save_off();
int get_profile_not_cover_switch();
std::string get_profile_choose_name();

// Prints every switch with its value (ZVNNX_PROFILE_CHOOSE_NAME aside) on standard output.
void print_env_switches();

int64_t get_time_us();
std::string int_to_string(int64_t value);

}  // namespace NNX
}  // namespace ZVOP

#endif
