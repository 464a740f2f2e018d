/* The rule modules' logger: one level per module name (a shared default, 3 at start, under the name
 * "BALG"), the line format with its optional path scrambling, the registration by which each rule
 * module tells the engine its log name, the console's level command, and the two tables of
 * environment variables the engine reads when it starts. */
#ifndef KV_IVS_BEHAVIOUR_BASE_LOGGER_H
#define KV_IVS_BEHAVIOUR_BASE_LOGGER_H

#include <stdint.h>

#include <atomic>
#include <map>
#include <string>

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"

int32_t balg_rule_log_print(const char* module, const char* level, const char* file, int line,
                            const char* function, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
int32_t balg_rule_log_get_level(const char* module);
/* The previous level (for a new name, the default level). */
int32_t balg_rule_log_set_level(const char* module, int32_t level);

int32_t register_logger_module_name(const BalgTbaOperatorFunc* operator_func, int32_t cmd);
int32_t balg_rule_log_register_regname(const zvivs_alg_debugcmd_reg_t* debug_reg, const char* name);
/* Hands the host's registration function a console entry: the name (at most 31 characters) and
 * the handler (null registers the name only). The function's status is handed up. */
int32_t balg_console_register(const zvivs_alg_debugcmd_reg_t* debug_reg, const char* name,
                              zvivs_alg_debug_func_t func);
/* The callback register_logger_module_name hands out: takes a balg_rule_callback_t. */
int32_t push_back_module(void* callback);
int32_t base_logger_set_level(int32_t argc, char** argv);

/* Environment variable -> log module, and -> switch name; ordered by variable name. */
const std::map<std::string, std::string>& base_logger_env_map();
const std::map<std::string, std::string>& base_debug_env_map();

/* A copy of the registered rule-module log names, in registration order. */
int32_t base_logger_module_names(char (*names)[32], int32_t capacity);

/* The highest level of any module (the default included): no line at or below it is printed, so
 * the rule modules' many Info lines inside their object loops cost one load, not a name look-up. */
extern std::atomic<int32_t> g_balg_rule_log_ceiling;

/* A rule module's log line, its level tested first (Error above 1, Warning above 2, ...). */
#define BALG_RULE_LOG_AT(module, thr, level, ...)                                          \
    do {                                                                                   \
        if (g_balg_rule_log_ceiling.load(std::memory_order_relaxed) > (thr) &&             \
            balg_rule_log_get_level(module) > (thr))                                       \
            balg_rule_log_print(module, level, "File", __LINE__, "function", __VA_ARGS__); \
    } while (0)
#define BALG_RULE_LOGE(module, ...) BALG_RULE_LOG_AT(module, 1, "Error", __VA_ARGS__)
#define BALG_RULE_LOGW(module, ...) BALG_RULE_LOG_AT(module, 2, "Warning", __VA_ARGS__)
#define BALG_RULE_LOGI(module, ...) BALG_RULE_LOG_AT(module, 3, "Info", __VA_ARGS__)
#define BALG_RULE_LOGD(module, ...) BALG_RULE_LOG_AT(module, 4, "Debug", __VA_ARGS__)

#endif
