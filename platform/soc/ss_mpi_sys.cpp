// Media memory and system calls of the chip, on the CPU.
#include "platform/soc/ss_mpi_sys.h"

#include <cstdio>

extern "C" int ss_mpi_sys_get_version(ot_mpp_version* version)
{
    if (!version) return -1;
    std::snprintf(version->version, sizeof(version->version), "KV_SOC_STANDIN_V1.0");
    return 0;
}
