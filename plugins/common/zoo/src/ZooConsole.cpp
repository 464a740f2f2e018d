// The shared console commands of the classification and retrieval consoles.
#include "plugins/common/zoo/src/ZooConsole.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_osa_system.h"
#include "plugins/common/zoo/ZooLog.h"

namespace zooconsole {

bool number(const char* s, long* out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (errno != 0 || *end != '\0' || v > INT32_MAX || v < INT32_MIN) return false;
    *out = v;
    return true;
}

int32_t value(const char* s) {
    long v = 0;
    return number(s, &v) ? static_cast<int32_t>(v) : 0;
}

bool is(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

void cmd_help(const char* module, const char (*names)[32], int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        zoo_print(ZOO_YELLOW, "[cmd_help]%s support %s \n", module, names[i]);
    zoo_print(ZOO_YELLOW, "[cmd_help]eg: dsp0 Normal debug alg %s help \n", module);
    zoo_print(ZOO_YELLOW, "[cmd_help]eg: dsp0 Normal debug alg %s version \n", module);
    zoo_print(ZOO_YELLOW, "[cmd_help]eg: dsp0 Normal debug alg %s time 1/0 \n", module);
    zoo_print(ZOO_YELLOW, "[cmd_help]eg: echo ivs_0 alg %s time 1/0 /var/ivfDebug \n", module);
}

int32_t loglevel(const char* module, int32_t argc, char** argv) {
    const char* v = argc > 2 ? argv[2] : nullptr;
    if (!v || is(v, "help")) {
        zoo_print(
            ZOO_YELLOW,
            "[logger_help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s loglevel help \n",
            module);
        zoo_print(
            ZOO_YELLOW,
            "[logger_help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s loglevel 4/3 \n",
            module);
        return BALG_OX_EUNSUPPORTED;
    }
    const int32_t n = value(v);
    if (n < 0 || n > 6) {
        zoo_print(ZOO_RED, "[loglevel]invalid loglevel %d\n", n);
        return BALG_OX_EUNSUPPORTED;
    }
    zoo_print(ZOO_YELLOW, "[loglevel]******************************\n");
    zoo_print(ZOO_YELLOW, "[loglevel][%s]set loglevel:%d\n", module, n);
    alg_log_set_level(module, n);
    zoo_print(ZOO_YELLOW, "[loglevel]******************************\n");
    return 0;
}

int32_t sys() {
    zoo_print(ZOO_YELLOW, "[sys]******************************\n");
    ZVIVS_SDK_DebugPrm prm;
    std::memset(&prm, 0, sizeof prm);
    const int32_t r = ZVIVS_SDK_Osa_System_Debug(&prm);
    zoo_print(ZOO_YELLOW, "[sys]******************************\n");
    return r;
}

int32_t toggle(const char* module, const char* word, std::atomic<int32_t>& field, int32_t argc,
               char** argv) {
    const char* v = argc > 2 ? argv[2] : nullptr;
    if (!v || is(v, "help")) {
        zoo_print(ZOO_YELLOW, "[%s_help]eg: *** alg %s %s help \n", word, module, word);
        zoo_print(ZOO_YELLOW, "[%s_help]eg: *** alg %s %s 1/0  \n", word, module, word);
        return BALG_OX_EUNSUPPORTED;
    }
    const int32_t n = value(v);
    zoo_print(ZOO_YELLOW, "[%s]******************************\n", word);
    field.store(n, std::memory_order_relaxed);
    zoo_print(ZOO_YELLOW, "[%s][%s]%s_e:%d\n", word, module, word, n);
    zoo_print(ZOO_YELLOW, "[%s]******************************\n", word);
    return 0;
}

}  // namespace zooconsole
