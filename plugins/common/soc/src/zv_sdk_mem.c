/* Media memory through the host's system interface: argument checks, 0/-1 results and a
 * diagnostic line on every failure. No state of its own. */
#define _GNU_SOURCE
#include "plugins/common/soc/zv_sdk_mem.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/soc/ss_mpi_sys.h"
#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/common/soc/src/zv_soc_print.h"

int32_t g_zvSocPrintLevel = 0;

const char* zv_soc_colour(const char* colour) {
    return isatty(STDOUT_FILENO) == 1 ? colour : "";
}

void zv_soc_print_prefix(const char* func, int line) {
    printf("%s[%d] (tid:%d pid:%d, ppid:%d) ", func, line, (int)syscall(SYS_gettid), (int)getpid(),
           (int)getppid());
}

int ZV_SDK_memAlloc(uint64_t* phys, void** virt, uint32_t size, uint32_t cacheEn,
                    const char* name) {
    if (!phys || !virt || size == 0) {
        ZV_SOC_ERR("invalid params pa(%p), va(%p), size(0x%x)", (void*)phys, (void*)virt, size);
        return ZVIVS_SDK_FAIL;
    }
    int32_t ret = cacheEn ? ss_mpi_sys_mmz_alloc_cached(phys, virt, name, NULL, size)
                          : ss_mpi_sys_mmz_alloc(phys, virt, name, NULL, size);
    if (ret < 0) {
        ZV_SOC_ERR("mmz malloc(size:0x%x, cacheEn:%d) failed with ret(%d)", size, (int)cacheEn,
                   ret);
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

int ZV_SDK_memFree(uint64_t phys, void* virt) {
    if (phys == 0 || !virt) {
        ZV_SOC_ERR("invalid params pa(0x%llx), va(%p)", (unsigned long long)phys, virt);
        return ZVIVS_SDK_FAIL;
    }
    int32_t ret = ss_mpi_sys_mmz_free(phys, virt);
    if (ret < 0) {
        ZV_SOC_ERR("mmz free(pa:0x%llx, va:%p) failed with ret(%d)", (unsigned long long)phys, virt,
                   ret);
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

int ZV_SDK_memFlush(uint64_t phys, void* virt, uint32_t size) {
    if (phys == 0 || !virt || size == 0) {
        ZV_SOC_ERR("invalid params pa(0x%llx), va(%p), size(0x%x)", (unsigned long long)phys, virt,
                   size);
        return ZVIVS_SDK_FAIL;
    }
    int32_t ret = ss_mpi_sys_flush_cache(phys, virt, size);
    if (ret < 0) {
        ZV_SOC_ERR("mmz flush(pa:0x%llx, va:%p, size:0x%x) failed with ret(%d)",
                   (unsigned long long)phys, virt, size, ret);
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

int ZV_SDK_memGetVirtInfo(void* virt, uint64_t* phys, int32_t* isCached) {
    if (!virt || !phys || !isCached) {
        ZV_SOC_ERR("invalid params pa(%p), va(%p), isCached(%p)", (void*)phys, virt,
                   (void*)isCached);
        return ZVIVS_SDK_FAIL;
    }
    uintptr_t addr = (uintptr_t)virt;
    uintptr_t aligned = addr & ~(uintptr_t)3;
    ot_sys_virt_mem_info info = {0, 0};
    int32_t ret = ss_mpi_sys_get_virt_mem_info((const void*)aligned, &info);
    if (ret < 0) return ZVIVS_SDK_FAIL;
    *phys = info.phys_addr + (addr - aligned);
    *isCached = info.is_cached;
    return ret;
}

void* ZV_SDK_memMap(uint64_t phys, uint32_t size) {
    void* p = ss_mpi_sys_mmap(phys, size);
    if (!p) ZV_SOC_ERR("mmap (pa:0x%llx, size:0x%x) failed", (unsigned long long)phys, size);
    return p;
}

int ZV_SDK_memUnMap(void* virt, uint32_t size) {
    int32_t ret = ss_mpi_sys_munmap(virt, size);
    if (ret < 0) {
        ZV_SOC_ERR("mummap (va:%p, size:0x%x) failed with ret:%d", virt, size, ret);
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}

int ZV_SDK_memFreeVa(void* virt) {
    if (!virt) {
        ZV_SOC_ERR("invalid params  va(%p) ", virt);
        return ZVIVS_SDK_FAIL;
    }
    ot_sys_virt_mem_info info = {0, 0};
    int32_t ret = ss_mpi_sys_get_virt_mem_info(virt, &info);
    if (ret < 0) {
        ZV_SOC_ERR("get virt(va:%p) info failed with ret(%d)", virt, ret);
        return ZVIVS_SDK_FAIL;
    }
    ret = ss_mpi_sys_mmz_free(info.phys_addr, virt);
    if (ret < 0) {
        ZV_SOC_ERR("mmz free(pa:0x%llx, va:%p) failed with ret(%d)",
                   (unsigned long long)info.phys_addr, virt, ret);
        return ZVIVS_SDK_FAIL;
    }
    return 0;
}
