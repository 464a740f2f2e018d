/* Directory making, path accessibility and the joining thread delete of the IDS plug-in's build. */
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plugins/common/os/src/zvu_internal.h"
#include "plugins/common/os/zvivs_osa_system.h"
#include "plugins/common/os/zvivs_osa_thr.h"

int32_t ZVIVS_SDK_Osa_Dir_Mkdir(const char* path) {
    if (path == NULL || mkdir(path, 0777) != 0) {
        const int e = path == NULL ? EINVAL : errno;
        ZVU_ERR_F("ZVIVS_SDK_Osa_Dir_Mkdir", "mkdir %s failed by %s\n", path ? path : "(null)",
                  strerror(e));
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

int32_t ZVIVS_SDK_Osa_File_access(const char* path, int32_t mode) {
    if (path == NULL || access(path, mode) != 0) {
        const int e = path == NULL ? EINVAL : errno;
        ZVU_ERR_F("ZVIVS_SDK_Osa_File_access", "access failed by %s\n", strerror(e));
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

int32_t ZVIVS_SDK_Osa_ThrJoin(ZVIVS_SDK_Osa_ThrHndl thr) {
    return ZVIVS_SDK_Osa_ThrDelete(thr, 0);
}
