/* Helpers shared by the IVE wrappers (hidden). */
#ifndef ZV_IVE_INTERNAL_H
#define ZV_IVE_INTERNAL_H

#include "platform/soc/ss_mpi_ive.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Waits for a handle, querying again every 100 us while the engine answers busy. */
int zv_ive_wait(ot_ive_handle handle);
/* One blocking query of a batch's last handle: a busy answer is the batch's failure. */
int zv_ive_query_once(ot_ive_handle handle);
void zv_ive_dump_image(const ot_svp_img* im);

#ifdef __cplusplus
}
#endif

#endif
