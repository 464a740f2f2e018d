/* Version of the operator library and the once-per-process check of the libraries it builds on. */
#ifndef KV_PLUGIN_DATA_ALG_BASEFUNC_VERSION_H
#define KV_PLUGIN_DATA_ALG_BASEFUNC_VERSION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*alg_version_getter_t)(const char** text);

typedef struct {
    const char* required; /* "[name] Vmajor.minor.patch.build" */
    alg_version_getter_t getter;
} alg_version_row_t;

/* Own line, then the lines of the dependencies; 0, -1 (a row failed) or the getters' statuses ORed.
 */
int32_t alg_basefunc_get_version(const char** text);

/* The check itself over any table (own line first); the text is allocated with malloc. */
int32_t alg_version_check(const char* own, const alg_version_row_t* rows, int count, char** text);

#ifdef __cplusplus
}
#endif

#endif
