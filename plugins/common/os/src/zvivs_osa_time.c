/* Clocks and sleeps: the monotonic base is taken at the first time-module start. */
#include "plugins/common/os/zvivs_osa_time.h"

#include <errno.h>
#include <sys/time.h>
#include <time.h>

#include "plugins/common/os/src/zvu_internal.h"

/* Gives callers elapsed milliseconds, wall-clock readings and a sleep. Starting the module stores
   the monotonic clock in milliseconds as a shared base, which the millisecond readers subtract so
   that they count from that start. A full stop puts the base back to 0. */
static ZvuModule s_mod;
static int64_t s_baseMs;

static const char* time_name(ZvuNode* n) {
    (void)n;
    return "";
}

static const ZvuModuleDesc s_desc = {"Module_Time", "ZVIVS_SDK_Osa_TimeInit",
                                     "ZVIVS_SDK_Osa_TimeDeInit", "ZVIVS_SDK_Osa_TimePrintObjName",
                                     time_name};

int64_t zvu_time_base(void) {
    return s_baseMs;
}

int32_t ZVIVS_SDK_Osa_TimeInit(void) {
    /* A repeated start must leave the base alone, or the elapsed time seen by running callers
       would jump back to zero. */
    if (s_mod.inited) return zvu_module_init(&s_mod, &s_desc);
    int ret = zvu_module_init(&s_mod, &s_desc);
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    __atomic_store_n(&s_baseMs, (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000, __ATOMIC_RELEASE);
    return ret;
}

int32_t ZVIVS_SDK_Osa_TimeDeInit(void) {
    int ret = zvu_module_deinit(&s_mod, &s_desc);
    /* Cleared once the module is really down; while other users keep it inited, the base has to
       stay. */
    if (ret == 0 && !s_mod.inited) __atomic_store_n(&s_baseMs, 0, __ATOMIC_RELEASE);
    return ret;
}

/* Example: base 5000 and a clock of 7 s 250000000 ns give 7250 - 5000 = 2250. With the base at 0
   this is the raw monotonic clock. */
int64_t ZVIVS_SDK_Osa_GetCurMsTime(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000 -
           __atomic_load_n(&s_baseMs, __ATOMIC_ACQUIRE);
}

/* Keeps the low 32 bits, so it wraps to 0 after 4294967296 ms, about 49.7 days; compare two
   readings by unsigned subtraction. */
uint32_t ZVIVS_SDK_Osa_GetCurMsTime32(void) {
    return (uint32_t)ZVIVS_SDK_Osa_GetCurMsTime();
}

int64_t ZVIVS_SDK_Osa_GetCurUsTime(void) {
    struct timeval tv;
    if (gettimeofday(&tv, NULL) != 0) {
        ZVU_WARN("gettimeofday failed!\n");
        return 0;
    }
    return (int64_t)tv.tv_sec * 1000000 + tv.tv_usec - __atomic_load_n(&s_baseMs, __ATOMIC_ACQUIRE);
}

int64_t ZVIVS_SDK_Osa_GetUtcTime(ZVIVS_SDK_Osa_UtcTime* out) {
    if (!out) return ZVIVS_SDK_FAIL;
    struct timeval tv;
    if (gettimeofday(&tv, NULL) != 0) return ZVIVS_SDK_FAIL;
    time_t now = time(NULL);
    struct tm tmv;
    if (gmtime_r(&now, &tmv)) {
        out->sec = tmv.tm_sec;
        out->min = tmv.tm_min;
        out->hour = tmv.tm_hour;
        out->day = tmv.tm_mday;
        out->month = tmv.tm_mon + 1;
        out->year = tmv.tm_year + 1900;
    }
    return (int64_t)tv.tv_sec * 1000 + tv.tv_usec / 1000;
}

void ZVIVS_SDK_Osa_Msleep(uint32_t ms) {
    /* 1500 ms becomes 1 s and 500000000 ns; the split keeps tv_nsec below the one second that
       nanosleep accepts. */
    struct timespec req = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    struct timespec rem;
    if (nanosleep(&req, &rem) == 0 || errno != EINTR) return;
    /* A long sleep cut short sleeps its rest once; a short one simply ends early. */
    if (rem.tv_sec >= 1 && rem.tv_nsec != 0) {
        ZVU_WARN("wakeup early %ld ms...\n", (long)(rem.tv_sec * 1000 + rem.tv_nsec / 1000000));
        nanosleep(&rem, NULL);
    }
}
