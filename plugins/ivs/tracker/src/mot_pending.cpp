// Modules still to come: their entry points answer as if the module were switched off.
#include "plugins/ivs/tracker/src/mot_fuse.h"
#include "plugins/ivs/tracker/src/mot_ids_check.h"
#include "plugins/ivs/tracker/src/mot_keyframe.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_qaf.h"
#include "plugins/ivs/tracker/src/mot_reid.h"
#include "plugins/ivs/tracker/src/mot_relation.h"
#include "plugins/ivs/tracker/src/mot_sot.h"

namespace zvmot {
uint32_t Model_IDsCheckCalcMem(const mot_enviro_t*) {
    return 0;
}
mot_ids_check_t* Model_IDsCheckCreate(mot_enviro_t*) {
    return nullptr;
}
int32_t Model_IDsCheckRelease(mot_ids_check_t**) {
    return 0;
}
int32_t QAF_Create(void**, const void*) {
    return -1;
}
int32_t QAF_Control(void*, int32_t, void*) {
    return -3;
}
int32_t QAF_Process(void*, const void*, void*, const void*) {
    return -2;
}
int32_t QAF_Release(void*) {
    return -2;
}
}  // namespace zvmot
