/* Parsers behind the system facts, open to the tests with their own input files. */
#ifndef ZVU_SYSTEM_H
#define ZVU_SYSTEM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t zvu_cpu_name_from(const char* cpuinfo, char* out);
int32_t zvu_cpu_speed_from(const char* cpuinfo, long* mhz);
void zvu_split_program(const char* exe, char* name, char* dir);
/* Checks `npuText` against the required NPU version and composes the version text into `out`
 * (cap bytes); returns -1 when the check fails, else `npuCode`. */
int32_t zvu_version_compose(const char* npuText, int32_t npuCode, char* out, size_t cap);

#ifdef __cplusplus
}
#endif

#endif
