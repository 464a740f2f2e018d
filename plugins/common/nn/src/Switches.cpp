/*
 * Reads the ZVNNX_ environment variables through two helpers, one for integers and one for text,
 * with a thin getter per switch. Nothing is cached: a getter goes back to the environment on each
 * call. print_env_switches raises a shared flag that makes both helpers print what they read, then
 * calls getters just for that side effect. A wall-clock timer and an integer formatter stand apart
 * from the switches.
 */
#include "plugins/common/nn/Switches.h"

#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace ZVOP {
namespace NNX {

namespace {

std::atomic<bool> g_listing{false};

}  // namespace

// Unset, empty and non-numeric variables all give 0, so a caller cannot tell them from a real "0".
// Parsing stops at the first character that is not a digit: "12abc" gives 12.
int get_env_int(const char* name) {
    const char* text = std::getenv(name);
    long v = 0;
    if (text) {
        errno = 0;
        v = std::strtol(text, nullptr, 10);
        // Where long is wider than int, 3000000000 becomes INT_MAX here instead of being changed
        // by the narrowing cast below.
        if (v > INT_MAX) v = INT_MAX;
        if (v < INT_MIN) v = INT_MIN;
    }
    if (g_listing.load())
        std::printf("------------------- [%s]: %d -------------------\n", name,
                    static_cast<int>(v));
    return static_cast<int>(v);
}

std::string get_env_text(const char* name, const char* fallback) {
    const char* text = std::getenv(name);
    // Keeps at most 1023 characters. A variable set to an empty string stays empty and does not
    // take the fallback, which must not be null.
    std::string v = text ? std::string(text).substr(0, 1023) : std::string(fallback);
    if (g_listing.load())
        std::printf("------------------- [%s]: %s -------------------\n", name, v.c_str());
    return v;
}

std::string get_dump_path() {
    return get_env_text("ZVNNX_DUMP_PATH", "./");
}
int get_graph_print_params_switch() {
    return get_env_int("ZVNNX_GRAPH_PRINT_PARAMS_SWITCH");
}
int get_graph_dump_model_switch() {
    return get_env_int("ZVNNX_GRAPH_DUMP_MODLE_SWITCH");
}
int get_log_print_level() {
    return get_env_int("ZVNNX_LOG_PRINT_LEVEL");
}
int get_node_dump_switch() {
    return get_env_int("ZVNNX_NODE_DUMP_SWITCH");
}
int get_node_dump_format() {
    return get_env_int("ZVNNX_NODE_DUMP_FORMAT");
}
int get_node_dump_direction() {
    return get_env_int("ZVNNX_NODE_DUMP_DIRECTION");
}
int get_node_info_dump_switch() {
    return get_env_int("ZVNNX_NODE_INFO_DUMP_SWITCH");
}
int get_node_print_params_switch() {
    return get_env_int("ZVNNX_NODE_PRINT_PARAMS_SWITCH");
}
int get_profile_switch() {
    return get_env_int("ZVNNX_PROFILE_SWITCH");
}
int get_profile_count() {
    int n = get_env_int("ZVNNX_PROFILE_COUNT");
    // Zero, the value for an unset variable, becomes 1, while a negative count passes through. The
    // listing shows the raw 0, as it prints before this step.
    return n == 0 ? 1 : n;
}
int get_profile_save_off() {
    return get_env_int("ZVNNX_PROFILE_SAVE_OFF");
}
int get_profile_not_cover_switch() {
    return get_env_int("ZVNNX_PROFILE_NOT_COVER_SWITCH");
}
std::string get_profile_choose_name() {
    return get_env_text("ZVNNX_PROFILE_CHOOSE_NAME", "");
}

void print_env_switches() {
    // The flag is process-wide, so getters called by other threads print too until it is lowered
    // again.
    g_listing.store(true);
    get_dump_path();
    get_graph_print_params_switch();
    get_graph_dump_model_switch();
    get_log_print_level();
    get_node_dump_switch();
    get_node_dump_format();
    get_node_dump_direction();
    get_node_print_params_switch();
    get_node_info_dump_switch();
    get_profile_switch();
    get_profile_count();
    get_profile_save_off();
    get_profile_not_cover_switch();
    g_listing.store(false);
}

int64_t get_time_us() {
    struct timeval tv;
    // A result of 0 stands for a failed clock read. The time can jump when the system clock is
    // set.
    if (gettimeofday(&tv, nullptr) != 0) return 0;
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

std::string int_to_string(int64_t value) {
    return std::to_string(value);
}

}  // namespace NNX
}  // namespace ZVOP
