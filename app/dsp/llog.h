// Local dated log files: time-stamped lines go to a 1 MiB ring in memory; one writer thread per
// directory appends them to "<dir>/YYYY-MM-DD.log", keeping at most the maximal file count and
// making room on the disk by removing the oldest files.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    char dir[128];
    uint32_t maxFileCnt;
} LLOG_PARAM;

typedef struct LLOG LLOG;

int LLog_create(const LLOG_PARAM* param, LLOG** log);
int LLog_destroy(LLOG* log);
int LLog_enable(LLOG* log, int flag);
int LLog_flush(LLOG* log);
int LLog_write(LLOG* log, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int PDS_logSave(LLOG* log);
uint64_t LLog_cleanup(LLOG* log, uint64_t needBytes);
/* Bytes waiting in the ring. */
uint32_t LLog_pending(LLOG* log);

#ifdef __cplusplus
}
#endif
