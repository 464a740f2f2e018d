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
