/* The plug-ins' SoC layer: media memory, NPU bring-up, image-engine operators. */
#include "plugins/common/soc/zvivs_soc.h"

int ZV_SOC_placeholder(void) { return 0; }
