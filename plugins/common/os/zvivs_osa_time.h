/* Millisecond clocks, wall-clock stamps and sleeps of the OS abstraction. */
#ifndef ZVIVS_OSA_TIME_H
#define ZVIVS_OSA_TIME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int32_t sec;
    int32_t min;
    int32_t hour;
    int32_t day;   /* day of month */
    int32_t month; /* 1..12 */
    int32_t year;  /* in full */
} ZVIVS_SDK_Osa_UtcTime;

int32_t ZVIVS_SDK_Osa_TimeInit(void);
int32_t ZVIVS_SDK_Osa_TimeDeInit(void);
int64_t ZVIVS_SDK_Osa_GetCurMsTime(void);
uint32_t ZVIVS_SDK_Osa_GetCurMsTime32(void);
int64_t ZVIVS_SDK_Osa_GetCurUsTime(void);
int64_t ZVIVS_SDK_Osa_GetUtcTime(ZVIVS_SDK_Osa_UtcTime* out);
void ZVIVS_SDK_Osa_Msleep(uint32_t ms);

#ifdef __cplusplus
}
#endif

#endif
