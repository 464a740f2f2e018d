/* The SoC layer's diagnostic print: function, line, thread/process ids, then the message, gated
 * on the layer's print level (0 until the NPU environment is first read). */
#ifndef ZV_SOC_PRINT_H
#define ZV_SOC_PRINT_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Set when the NPU environment is read (by any thread) while others print: read and written
 * only through these two, atomically. */
extern int32_t g_zvSocPrintLevel;
static inline int32_t zv_soc_print_level(void) {
    return __atomic_load_n(&g_zvSocPrintLevel, __ATOMIC_RELAXED);
}
static inline void zv_soc_set_print_level(int32_t level) {
    __atomic_store_n(&g_zvSocPrintLevel, level, __ATOMIC_RELAXED);
}
void zv_soc_print_prefix(const char* func, int line);
/* The colour sequence when standard output is a terminal, else "": a log file gets plain lines. */
const char* zv_soc_colour(const char* colour);

#define ZV_SOC_PRINT_(minLevel, color, fmt, ...)            \
    do {                                                    \
        if (zv_soc_print_level() > (minLevel)) {            \
            const char* zv_colour_ = zv_soc_colour(color);  \
            printf("%s", zv_colour_);                       \
            zv_soc_print_prefix(__func__, __LINE__);        \
            printf(fmt, ##__VA_ARGS__);                     \
            printf("%s\n", zv_colour_[0] ? "\033[0m" : ""); \
        }                                                   \
    } while (0)

#define ZV_SOC_ERR(fmt, ...) ZV_SOC_PRINT_(1, "\033[31;40m", fmt, ##__VA_ARGS__)
#define ZV_SOC_WARN(fmt, ...) ZV_SOC_PRINT_(2, "\033[33;40m", fmt, ##__VA_ARGS__)
#define ZV_SOC_INFO(fmt, ...) ZV_SOC_PRINT_(3, "", fmt, ##__VA_ARGS__)
#define ZV_SOC_DBG(fmt, ...) ZV_SOC_PRINT_(4, "\033[32;40m", fmt, ##__VA_ARGS__)

#ifdef __cplusplus
}
#endif

#endif
