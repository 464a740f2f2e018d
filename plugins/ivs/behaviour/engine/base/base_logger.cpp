/*
 * Prints the rule modules' log lines to stdout and holds the process-wide state that decides which
 * of them appear. Levels and registered names live in one LoggerState behind one mutex, while the
 * ceiling is an atomic that the logging macros test first, without the lock. A level change
 * recomputes the ceiling before the lock is given up, so the two agree once the call returns.
 * Names arrive by callback: register_logger_module_name passes push_back_module to a module's
 * Control, a module can answer through balg_rule_log_register_regname, and the console command
 * later walks the collected names.
 */
#include "plugins/ivs/behaviour/engine/base/base_logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"

namespace {

// The default level is atomic, so it can be read without the lock; the table and the list must not
// be touched without it.
struct LoggerState {
    std::atomic<int32_t> defaultLevel{3};
    std::mutex lock;  // the level table and the name list
    // Looked up by the caller's text (std::less<>), so a level check allocates nothing.
    std::map<std::string, int32_t, std::less<>> levels;
    std::vector<std::string> names;
};

// Built on first use, which C++ makes thread-safe, so a call from another file's static
// initialiser finds it ready.
LoggerState& state() {
    static LoggerState s;
    return s;
}

// The highest of all levels, kept under the table's lock after every change: a line below it
// needs no look-up at all.
void raiseCeiling(LoggerState& s) {
    // Starts from the default because a module without an entry in the table logs at that level.
    // The result can also fall: with default 3 and a single entry lowered from 5 to 2, the ceiling
    // goes from 5 back to 3.
    int32_t top = s.defaultLevel.load();
    for (const auto& entry : s.levels)
        if (entry.second > top) top = entry.second;
    // Relaxed order is enough, as the ceiling guards no other data; a thread that still sees the
    // old value misjudges a few lines at most.
    g_balg_rule_log_ceiling.store(top, std::memory_order_relaxed);
}

const char kDefaultName[] = "BALG";

}  // namespace

// Must start at the same value as LoggerState::defaultLevel. A lower start would suppress lines
// the default level allows until the first level change recomputes it.
std::atomic<int32_t> g_balg_rule_log_ceiling{3};

// Formats and prints without testing the level; the BALG_RULE_LOG macros do that beforehand. Null
// texts are printed as empty ones, and a line longer than the buffer is cut at 4095 characters.
int32_t balg_rule_log_print(const char* module, const char* level, const char* file, int line,
                            const char* function, const char* format, ...) {
    char buf[4096];
    if (module == nullptr) module = "";
    if (level == nullptr) level = "";
    if (file == nullptr) file = "";
    if (function == nullptr) function = "";
    bool scramble = false;
    // A leading underscore in the level text is a request to scramble the prefix; it is skipped
    // here so that it does not show in the line.
    if (level[0] == '_') {
        scramble = true;
        ++level;
    }
    // Keeps the last 50 characters of a long path, the end that names the file.
    const size_t flen = std::strlen(file);
    const char* cut = flen > 50 ? file + (flen - 50) : file;
    int n =
        std::snprintf(buf, sizeof buf, "[\033[1m\033[32m%s \033[31m%7s\033[0m][...%s:%d in %s] ",
                      module, level, cut, line, function);
    if (n < 0) return 0;
    // snprintf returns the length it wanted, not the length it wrote. Without the clamp a prefix
    // of 5000 characters would put the message past the buffer; with it, used is 4095 and
    // vsnprintf still has one byte for the terminator.
    size_t used = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    // Runs before the message is appended, while buf holds just the prefix.
    if (scramble) alg_log_scramble_prefix(buf, module);
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf + used, sizeof buf - used, format ? format : "", args);
    va_end(args);
    if (!ZVIVS_SDK_ConsoleColour()) ZVIVS_SDK_StripColour(buf);  // colour only on a terminal
    std::fputs(buf, stdout);
    return 0;
}

// A null name and "BALG" both mean the default level, which is also the answer for a name that was
// never given a level.
int32_t balg_rule_log_get_level(const char* module) {
    LoggerState& s = state();
    if (module == nullptr || std::strcmp(module, kDefaultName) == 0) return s.defaultLevel.load();
    std::lock_guard<std::mutex> g(s.lock);
    const auto e = s.levels.find(std::string_view(module));
    return e == s.levels.end() ? s.defaultLevel.load() : e->second;
}

int32_t balg_rule_log_set_level(const char* module, int32_t level) {
    LoggerState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Recomputes the ceiling on every return path. It is declared after the lock guard, so it is
    // destroyed first, while the mutex is still held, and after the return value has been worked
    // out.
    struct Ceiling {
        LoggerState& s;
        ~Ceiling() { raiseCeiling(s); }
    } ceiling{s};
    if (module == nullptr || std::strcmp(module, kDefaultName) == 0)
        return s.defaultLevel.exchange(level);
    const auto e = s.levels.find(std::string_view(module));
    if (e != s.levels.end()) {
        const int32_t old = e->second;
        e->second = level;
        return old;
    }
    // A first setting reports the default, the level that applied to this name until now. With
    // default 3, setting a new name to 5 returns 3; setting it to 1 afterwards returns 5.
    s.levels.emplace(module, level);
    return s.defaultLevel.load();
}

// Reads the name and ignores the handler. A name already in the list is accepted without a second
// entry, so a module may register repeatedly.
int32_t push_back_module(void* callback) {
    if (callback == nullptr) return BALG_TBA_ECHECK;
    const auto* cb = static_cast<const balg_rule_callback_t*>(callback);
    char name[32];
    std::memcpy(name, cb->name, sizeof name);
    // The copy takes all 32 bytes whatever they hold, so the terminator is forced before name is
    // used as a string.
    name[31] = '\0';
    LoggerState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    for (const std::string& n : s.names)
        if (n == name) return 0;
    s.names.emplace_back(name);
    ZVIVS_SDK_Printf("\033[0;32;32m[logger]push_back_module(%s)\n\033[m", name);
    return 0;
}

int32_t register_logger_module_name(const BalgTbaOperatorFunc* operator_func, int32_t cmd) {
    BALG_CHECK(operator_func != nullptr, "(operator_func != NULL)",
               "register_logger_module_name operator_func is null");
    BALG_CHECK(operator_func->Control != nullptr, "(operator_func->Control != NULL)",
               "register_logger_module_name operator_func->Control is null");
    BALG_CHECK(cmd == ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE,
               "(ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE == cmd)",
               "register_logger_module_name ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE != cmd");
    zvivs_alg_debugcmd_reg_t reg;
    std::memset(&reg, 0, sizeof reg);
    reg.byte_size = sizeof reg;
    reg.cbFunc = push_back_module;
    // Control gets a null handle, as this concerns the module and not an instance. A non-zero
    // answer is printed and otherwise ignored, so a module without a log name does not make the
    // registration fail.
    if (operator_func->Control(nullptr, cmd, &reg) != 0)
        ZVIVS_SDK_Printf("\033[1;31m[logger] %s have not set log register\n\033[m",
                         operator_func->name ? operator_func->name : "");
    return 0;
}

int32_t balg_console_register(const zvivs_alg_debugcmd_reg_t* debug_reg, const char* name,
                              zvivs_alg_debug_func_t func) {
    BALG_CHECK(debug_reg != nullptr, "(debug_reg !=NULL )",
               "balg_console_register debug_reg is null");
    BALG_CHECK(debug_reg->cbFunc != nullptr, "(debug_reg->cbFunc != NULL)",
               "balg_console_register cbFunc is null");
    balg_rule_callback_t balg_rule_callback;
    std::memset(&balg_rule_callback, 0, sizeof balg_rule_callback);
    // The precision cuts the name to 31 characters, which leaves room for the terminator in the
    // 32-byte field that push_back_module copies.
    std::snprintf(balg_rule_callback.name, sizeof balg_rule_callback.name, "%.31s",
                  name ? name : "");
    balg_rule_callback.func = func;
    // A negative status is logged and returned; zero or a positive one ends as 0.
    BALG_CALL_T(debug_reg->cbFunc(&balg_rule_callback), "debug_reg->cbFunc(&balg_rule_callback)");
    return 0;
}

int32_t balg_rule_log_register_regname(const zvivs_alg_debugcmd_reg_t* debug_reg,
                                       const char* name) {
    BALG_CHECK(debug_reg != nullptr, "(debug_reg !=NULL )",
               "balg_rule_log_register_regname debug_reg is null");
    BALG_CHECK(debug_reg->cbFunc != nullptr, "(debug_reg->cbFunc != NULL)",
               "balg_rule_log_register_regname cbFunc is null");
    return balg_console_register(debug_reg, name, nullptr);
}

// Returns the number of registered names, not the number copied: with 5 names and a capacity of 3,
// three are filled and 5 is returned. A null array just asks for the count.
int32_t base_logger_module_names(char (*names)[32], int32_t capacity) {
    LoggerState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    int32_t n = 0;
    for (const std::string& name : s.names) {
        if (names != nullptr && n < capacity) std::snprintf(names[n], 32, "%s", name.c_str());
        ++n;
    }
    return n;
}

int32_t base_logger_set_level(int32_t argc, char** argv) {
    if (argv == nullptr || argc < 4) return 0;
    // The module name is argv[3]; the level is argv[4] when given, otherwise argv[2].
    const char* text = argc > 4 ? argv[4] : argv[2];
    int32_t level = text ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : 3;
    // Text that is no number parses as 0 and so also ends up as level 3.
    if (level < 1 || level > 5) level = 3;
    const char* which = argv[3] ? argv[3] : "";
    ZVIVS_SDK_Printf("\033[1;33m[logger] set sub log module:%s, level:%d\n\033[m", which, level);
    if (std::strcmp(which, "all") == 0 || std::strcmp(which, "show") == 0) {
        std::vector<std::string> copy;
        {
            // The list is copied and the lock released before the loop, because
            // balg_rule_log_set_level takes the same non-recursive mutex and would deadlock under
            // it.
            LoggerState& s = state();
            std::lock_guard<std::mutex> g(s.lock);
            copy = s.names;
        }
        const bool all = which[0] == 'a';
        for (const std::string& n : copy) {
            if (all) {
                ZVIVS_SDK_Printf("\033[1;33m[logger] set log name:%s, level:%d\n\033[m", n.c_str(),
                                 level);
                balg_rule_log_set_level(n.c_str(), level);
            } else {
                ZVIVS_SDK_Printf("\033[1;33m[logger]support sub module name:%s\n\033[m", n.c_str());
            }
        }
        return 0;
    }
    // Any other name is set directly, registered or not; "BALG" changes the default level.
    balg_rule_log_set_level(which, level);
    return 0;
}

// The map is a local static, so the returned reference stays valid after the call. "BALG" is the
// name balg_rule_log_set_level treats as the default level.
const std::map<std::string, std::string>& base_logger_env_map() {
    static const std::map<std::string, std::string> m = {
        {"BALG_TBA_LOGLEVEL", "balg_tba"},
        {"BALG_TBA_RMOC_LOGLEVEL", "balg_tba_rmoc"},
        {"BALG_TBA_SDOC_LOGLEVEL", "balg_tba_sdoc"},
        {"BALG_TBA_ATTR_LOGLEVEL", "balg_tba_attr"},
        {"BALG_TBA_DB_LOGLEVEL", "balg_tba_db"},
        {"BALG_TBA_COMATTR_LOGLEVEL", "balg_tba_comattr"},
        {"BALG_TBA_DBSELF_LOGLLEVEL", "balg_tba_dbself"},
        {"BALG_TBA_3RD_LOGLEVEL", "balg_tba_3rd"},
        {"BALG_TBA_SUB_MODULE_LOGLEVEL", "BALG"},
        {"BALG_TBA_CALIBRATE", "balg_tba_cali"},
    };
    return m;
}

const std::map<std::string, std::string>& base_debug_env_map() {
    static const std::map<std::string, std::string> m = {
        {"BALG_TBA_TIME_SWITCH", "time_switch"},
        {"BALG_TBA_INPUT_SWITCH", "input_switch"},
        {"BALG_TBA_OUTPUT_SWITCH", "output_switch"},
        {"BALG_TBA_DUMP_SWITCH", "dump_switch"},
        {"BALG_RULE_INPUT_RULE_INFO", "rule_info"},
        {"OBJ_STATU_LOG", "obj_statu"},
        {"GEOMETRY_LOG", "geometry"},
    };
    return m;
}

namespace {
// Both tables exist before any entry point runs.
[[maybe_unused]] const bool g_env_maps_built = (base_logger_env_map(), base_debug_env_map(), true);
}  // namespace
