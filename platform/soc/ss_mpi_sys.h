/* Stand-in of the chip's system and media-memory interface (CPU heap with fake physical
 * addresses). Our own declarations, written from what the callers expect. */
#ifndef KV_PLATFORM_SOC_SS_MPI_SYS_H
#define KV_PLATFORM_SOC_SS_MPI_SYS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KV_SOC_EXPORT __attribute__((visibility("default")))

typedef struct {
    char version[64];
} ot_mpp_version;

KV_SOC_EXPORT int ss_mpi_sys_get_version(ot_mpp_version* version);

#ifdef __cplusplus
}
#endif

#endif
