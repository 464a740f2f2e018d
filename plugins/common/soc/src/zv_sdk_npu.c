/* NPU runtime bring-up and the shared NPU work buffer. Both plug-ins of the process carry this
 * code with their own statics; they share one runtime initialisation and one work buffer
 * through three environment variables, changed only under an exclusive lock on a file. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/npu/svp_acl.h"
#include "platform/path/CameraPath.h"
#include "platform/path/Environment.h"
#include "platform/soc/ss_mpi_sys.h"
#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/common/soc/src/zv_soc_internal.h"
#include "plugins/common/soc/src/zv_soc_print.h"
#include "plugins/common/soc/zv_sdk_mem.h"

#define ENV_WORKSIZE "ZVOP_SET_MAX_WORKSIZE"
#define ENV_WORKPTR "ZVOP_SET_MAX_WORKPTR"
#define ENV_INITCNT "ZVOP_SET_MAX_WORK_INIT_CNT"
#define ENV_PRINT_LEVEL "SDK_NPU_PRINT_LEVEL"
#define ENV_ACL_CONFIG "ACL_CONFIG_FILE_PICO"
#define ACL_ALREADY_INITIALIZED 100002
#define ZVACL_MAGIC 0x12345678u

typedef struct {
    uint32_t magic;
    void* va_workBuf;
    uint64_t pa_workBuf;
    uint32_t size;
} ZVAclCtrlObj;

typedef struct {
    uint32_t workSize;
    uint64_t workPtr;
    int32_t initCnt;
} NpuEnv;

static ZVAclCtrlObj gZVAclCtrlObj = {0, NULL, ~0ull, 0};
static NpuEnv s_env;

uint32_t strToHex(const char* s) {
    uint32_t v = 0;
    for (const char* p = s; *p; p++) {
        uint32_t d;
        if (*p >= '0' && *p <= '9')
            d = (uint32_t)(*p - '0');
        else if (*p >= 'a' && *p <= 'f')
            d = (uint32_t)(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F')
            d = (uint32_t)(*p - 'A' + 10);
        else {
            ZV_SOC_ERR("Invalid str:0x%s", s);
            return 0;
        }
        v = v * 16u + d;
    }
    return v;
}

int32_t zv_env_read_int(const char* name) {
    const char* v = getenv(name);
    if (!v) return 0;
    if (strlen(v) > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
        return (int32_t)strToHex(v + 2);
    return (int32_t)strtol(v, NULL, 10);
}

static uint64_t read_env_ptr(const char* name) {
    const char* v = getenv(name);
    unsigned long long p = 0;
    if (!v) return 0;
    int n = sscanf(v, "%llx", &p);
    if (n != 1) {
        ZV_SOC_DBG("env:%s effective size %d", name, n);
        return 0;
    }
    return (uint64_t)p;
}

void zv_npu_env_load(void) {
    int32_t level = zv_env_read_int(ENV_PRINT_LEVEL);
    zv_soc_set_print_level(level == 0 ? 4 : level);
    s_env.workSize = (uint32_t)zv_env_read_int(ENV_WORKSIZE);
    s_env.workPtr = read_env_ptr(ENV_WORKPTR);
    s_env.initCnt = zv_env_read_int(ENV_INITCNT);
}

static int set_env_value(const char* name, const char* text) {
    /* the program's threads read the environment meanwhile: add names without freeing a table */
    int ret = kv_set_environment(name, text);
    if (ret != 0) ZV_SOC_ERR("setenv %s failed !!!! s32Ret\xA3\xBA%d", name, ret);
    return ret;
}

int set_npu_worksize(uint32_t size) {
    char tmp[32];
    snprintf(tmp, sizeof(tmp), "%u", size);
    int ret = set_env_value(ENV_WORKSIZE, tmp);
    if (ret == 0) ZV_SOC_INFO("[set] %s val:%u tmpStr:%s", ENV_WORKSIZE, size, tmp);
    return ret;
}

int set_npu_work_init_cnt(int32_t cnt) {
    char tmp[32];
    snprintf(tmp, sizeof(tmp), "%d", cnt);
    int ret = set_env_value(ENV_INITCNT, tmp);
    if (ret == 0) ZV_SOC_INFO("[set] %s val:%d tmpStr:%s", ENV_INITCNT, cnt, tmp);
    return ret;
}

int set_npu_work_ptr(void* ptr) {
    char tmp[32];
    snprintf(tmp, sizeof(tmp), "%p", ptr);
    int ret = set_env_value(ENV_WORKPTR, tmp);
    if (ret == 0) ZV_SOC_INFO("[set] %s ptr:%p tmpStr:%s", ENV_WORKPTR, ptr, tmp);
    return ret;
}

/* flock only orders processes reliably when the lock file opens; threads of this process (engines
 * created side by side) are ordered by this mutex, held from file_lock to file_unlock. */
static pthread_mutex_t s_npuThreadLock = PTHREAD_MUTEX_INITIALIZER;

int file_lock(void) {
    pthread_mutex_lock(&s_npuThreadLock);
    char dir[512], path[512], parent[512];
    kv_camera_path("/var", parent, sizeof(parent));
    kv_camera_path("/var/tmp", dir, sizeof(dir));
    kv_camera_path(ZV_NPU_LOCK_FILE, path, sizeof(path));
    mkdir(parent, 0755);
    int st = mkdir(dir, 0755);
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        ZV_SOC_ERR("Open file: %s error! Please check read/write,open dir %s status %d", path, dir,
                   st);
        return -1;
    }
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    ZV_SOC_INFO("file lock success by ppid:%ld", (long)getppid());
    return fd;
}

/* Also after a failed file_lock (fd < 0): the thread lock is released either way. */
int file_unlock(int fd) {
    if (fd >= 0) {
        flock(fd, LOCK_UN);
        close(fd);
        ZV_SOC_INFO("file unlock success by ppid:%ld", (long)getppid());
    }
    pthread_mutex_unlock(&s_npuThreadLock);
    return 0;
}

static int ZV_SDK_Init_Pico(int32_t* workSizes) {
    uint32_t S = s_env.workSize;
    int32_t C = s_env.initCnt;
    void* P = (void*)(uintptr_t)s_env.workPtr;
    ZV_SOC_WARN("pEnvWorkSizePtr:%p s32InitCnt:%d u32bufsize:%d", P, C, (int)S);
    if (P && C > 0 && S != 0) {
        /* The published address comes from the environment: adopt it only when it is a media
         * block of this process, never arbitrary memory. */
        int32_t cached = 0;
        uint64_t pa = 0;
        if (ZV_SDK_memGetVirtInfo(P, &pa, &cached) != 0) {
            ZV_SOC_ERR("published work buffer %p is not media memory, refusing it", P);
            return ZVIVS_SDK_FAIL;
        }
        gZVAclCtrlObj.va_workBuf = P;
        gZVAclCtrlObj.size = S;
        gZVAclCtrlObj.pa_workBuf = pa;
        set_npu_work_init_cnt(C + 1);
        ZV_SOC_WARN(
            "Worksize malloc already, no need malloc again!!! gZVAclCtrlObj.va_workBuf:%p "
            "u32bufSize:%d, "
            "InitCnt:%d",
            gZVAclCtrlObj.va_workBuf, (int)gZVAclCtrlObj.size, C + 1);
        return 0;
    }
    uint32_t size;
    if (S != 0) {
        size = S;
        ZV_SOC_WARN("environment value:%s is 0x%x", ENV_WORKSIZE, S);
    } else if (!workSizes) {
        size = ZV_NPU_DEFAULT_WORKSIZE;
        ZV_SOC_WARN(
            "environment value:%s is not set, and pParam is null, use default worksize:0x%x",
            ENV_WORKSIZE, size);
    } else {
        ZV_SOC_DBG("pico as npu work buffer size %d in params", workSizes[0]);
        if (workSizes[0] != 0) {
            size = (uint32_t)workSizes[0];
            ZV_SOC_WARN("environment value:%s is not set , use input param worksize:0x%x",
                        ENV_WORKSIZE, size);
        } else {
            size = ZV_NPU_DEFAULT_WORKSIZE;
            ZV_SOC_WARN(
                "environment value:%s is not set , USER don't configure workbuf size, use default "
                "worksize:0x%x",
                ENV_WORKSIZE, size);
        }
    }
    ZV_SOC_DBG("NPU max work bufsize:0x%x", size);
    const char* cfg = getenv(ENV_ACL_CONFIG);
    svp_acl_error ret;
    if (cfg && cfg[0]) {
        ret = svp_acl_init(cfg);
        printf("@@@@@@@@@@@@@@@debug send ss626 acl_config file %s@@@@@@@@@@@@@@@@@\n", cfg);
    } else {
        ret = svp_acl_init(NULL);
    }
    if (ret != 0 && ret != ACL_ALREADY_INITIALIZED) {
        ZV_SOC_ERR("svp_acl_init failed with ret(%d)", ret);
        return ZVIVS_SDK_FAIL;
    }
    int r = ZV_SDK_memAlloc(&gZVAclCtrlObj.pa_workBuf, &gZVAclCtrlObj.va_workBuf, size, 0,
                            "npu1_calculate");
    if (r != 0) {
        ZV_SOC_ERR("ZVACL_memAlloc(size:0x%x) failed with ret(%d)", size, r);
        return ZVIVS_SDK_FAIL;
    }
    if (zv_soc_print_level() > 3)
        printf("ZV_SDK_memAlloc %d u32bufsize:%d gZVAclCtrlObj.va_workBuf:%p\n", r, (int)size,
               gZVAclCtrlObj.va_workBuf);
    gZVAclCtrlObj.magic = ZVACL_MAGIC;
    gZVAclCtrlObj.size = size;
    set_npu_worksize(size);
    set_npu_work_ptr(gZVAclCtrlObj.va_workBuf);
    set_npu_work_init_cnt(C + 1);
    return 0;
}

static int ZV_SDK_DeInit_Pico(void) {
    int32_t C = s_env.initCnt;
    void* P = (void*)(uintptr_t)s_env.workPtr;
    int result = 0;
    ZV_SOC_WARN("gZVAclCtrlObj.va_workBuf:%p, pEnvWorkSizePtr:%p, InitCnt:%d",
                gZVAclCtrlObj.va_workBuf, P, C);
    if (!P || C <= 0) {
        ZV_SOC_WARN(
            "Worksize free alreay, no need free again!!! gZVAclCtrlObj.va_workBuf:%p, "
            "pEnvWorkSizePtr:%p, "
            "InitCnt:%d",
            gZVAclCtrlObj.va_workBuf, P, C);
        return 0;
    }
    if (C > 1) {
        set_npu_work_init_cnt(C - 1);
        ZV_SOC_WARN(
            "Other alg use wokesize, not free mem!!! gZVAclCtrlObj.va_workBuf:%p, "
            "pEnvWorkSizePtr:%p, "
            "InitCnt:%d",
            gZVAclCtrlObj.va_workBuf, P, C - 1);
    } else {
        /* The last user withdraws the buffer first, then frees it; it may not have allocated it
         * itself: take the published address when this plug-in never adopted one. */
        set_npu_work_init_cnt(0);
        set_npu_work_ptr(NULL);
        void* va = gZVAclCtrlObj.va_workBuf ? gZVAclCtrlObj.va_workBuf : P;
        int32_t cached = 0;
        uint64_t pa = gZVAclCtrlObj.pa_workBuf;
        ZV_SDK_memGetVirtInfo(va, &pa, &cached);
        if (ZV_SDK_memFree(pa, va) != 0) {
            ZV_SOC_ERR("ZVACL_memFree(pa:0x%llx, va:%p) failed with ret(%d)",
                       (unsigned long long)pa, va, -1);
            return ZVIVS_SDK_FAIL;
        }
        svp_acl_error ret = svp_acl_finalize();
        if (ret < 0) {
            ZV_SOC_ERR("svp_acl_finalize failed with ret(%d)", ret);
            result = ret;
        }
        ZV_SOC_WARN(
            "Worksize free Success!!! gZVAclCtrlObj.pa_workBuf:%llu, pEnvWorkSizePtr:%p, "
            "InitCnt:%d",
            (unsigned long long)pa, NULL, 0);
    }
    gZVAclCtrlObj.magic = 0;
    gZVAclCtrlObj.va_workBuf = NULL;
    gZVAclCtrlObj.pa_workBuf = ~0ull;
    gZVAclCtrlObj.size = 0;
    return result;
}

int ZV_SDK_Init(int32_t* workSizes) {
    int fd = file_lock();
    ot_mpp_version ver;
    memset(&ver, 0, sizeof(ver));
    ss_mpi_sys_get_version(&ver);
    printf("libss_mpi.a's version %s!\n\n", ver.version);
    zv_npu_env_load();
    int ret = ZV_SDK_Init_Pico(workSizes);
    file_unlock(fd);
    return ret;
}

int ZV_SDK_DeInit(void) {
    int fd = file_lock();
    zv_npu_env_load();
    int ret = ZV_SDK_DeInit_Pico();
    file_unlock(fd);
    return ret;
}

int ZVACL_getGlobalWorkBuf(uint64_t* phys, void** virt, uint32_t size, uint32_t npuIndex) {
    if (!phys || !virt || size == 0) {
        ZV_SOC_ERR("invalid params pa(%p), va(%p), size(0x%x)", (void*)phys, (void*)virt, size);
        return ZVIVS_SDK_FAIL;
    }
    if (npuIndex >= ZV_NPU_MAX_NUM) {
        ZV_SOC_ERR("invalid npu_index(%d), MAX_NPU_NUM(%d)", (int)npuIndex, ZV_NPU_MAX_NUM);
        return ZVIVS_SDK_FAIL;
    }
    int fd = file_lock();
    zv_npu_env_load();
    if (s_env.initCnt == 0) {
        ZV_SOC_ERR("please call ZV_SDK_Init first");
        file_unlock(fd);
        return ZVIVS_SDK_FAIL;
    }
    file_unlock(fd);
    if (gZVAclCtrlObj.size < size) {
        ZV_SOC_ERR(
            "Cur model required memory size (%u) is larger than malloc size (%u), Please init "
            "Again!",
            size, gZVAclCtrlObj.size);
        return ZVIVS_SDK_FAIL;
    }
    *phys = gZVAclCtrlObj.pa_workBuf;
    *virt = gZVAclCtrlObj.va_workBuf;
    return 0;
}

/* Version of the NPU layer: built once; a line that repeats earlier text is dropped together with
 * the line feed before it. */
static pthread_once_t s_npuVersionOnce = PTHREAD_ONCE_INIT;
static char s_npuVersion[128];

static void npu_version_once(void) {
    static const char builtIn[] = "[npu] V2.1.0.1538983";
    char out[sizeof(s_npuVersion)] = "";
    const char* line = builtIn;
    while (*line) {
        const char* end = strchr(line, '\n');
        size_t len = end ? (size_t)(end - line) : strlen(line);
        char piece[128];
        if (len >= sizeof(piece)) len = sizeof(piece) - 1;
        memcpy(piece, line, len);
        piece[len] = '\0';
        if (out[0] == '\0')
            snprintf(out, sizeof(out), "%s", piece);
        else if (!strstr(out, piece))
            strncat(out, "\n", sizeof(out) - strlen(out) - 1),
                strncat(out, piece, sizeof(out) - strlen(out) - 1);
        line += len + (end ? 1 : 0);
    }
    memcpy(s_npuVersion, out, sizeof(out));
}

int32_t npu_get_version(const char** text) {
    pthread_once(&s_npuVersionOnce, npu_version_once);
    if (text) *text = s_npuVersion;
    return 0;
}

int32_t zvivs_npu_get_version(const char** text) {
    return npu_get_version(text);
}

void zvop_get_platform_sdk_version(int32_t* version, const char** text, int32_t* innerCheck) {
    if (!version || !text || !innerCheck) {
        ZV_SOC_ERR("invalid param(major_minor_patch or buf or inner_check_flg maybe NULL)");
        return;
    }
    *version = 0x1000000;
    *text = "1.0.0.3519dv500_sdk_V500R001C01SPC011_mapper_unknown";
    *innerCheck = 0;
}
