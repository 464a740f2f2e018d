// The program's own entries of the plug-in's names (stubs that log and fail), typed for a
// workflow that runs without a plug-in file. Kept apart from the plug-in contract, whose
// declarations of the same names differ from the stubs'.
#include "app/dsp/dsp_stubs.h"

namespace kv::wkfl {

int builtinSetCfgFile(const char* path) {
    return ZVIVS_VDS_SetCfgFile(path);
}
int builtinInit(void) {
    return ZVIVS_VDS_Init();
}
int builtinGetCap(void* caps) {
    return ZVIVS_VDS_GetCap(caps);
}
int builtinCreateHandle(void** h, void* caps) {
    return ZVIVS_VDS_CreateHandle(h, caps);
}
int builtinUnInit(void) {
    return ZVIVS_VDS_UnInit();
}

}  // namespace kv::wkfl
