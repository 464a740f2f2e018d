/* Stand-in of the chip's system and media-memory interface: media memory is CPU heap with
 * fake physical addresses and a physical-to-virtual table. Our own declarations, written from
 * what the plug-ins' SoC layer expects. */
#ifndef KV_PLATFORM_SOC_SS_MPI_SYS_H
#define KV_PLATFORM_SOC_SS_MPI_SYS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KV_SOC_EXPORT __attribute__((visibility("default")))

/* Results of the media interface (negative codes are failures). */
#define OT_ERR_SYS_NULL_PTR ((int32_t)0xA0028006)
#define OT_ERR_SYS_ILLEGAL_PARAM ((int32_t)0xA0028003)
#define OT_ERR_SYS_NO_MEM ((int32_t)0xA002800C)
#define OT_ERR_SYS_NOT_FOUND ((int32_t)0xA0028005)

typedef struct {
    char version[64];
} ot_mpp_version;

typedef struct {
    uint64_t phys_addr;
    int32_t is_cached; /* boolean word */
} ot_sys_virt_mem_info;

KV_SOC_EXPORT int32_t ss_mpi_sys_get_version(ot_mpp_version* version);
KV_SOC_EXPORT int32_t ss_mpi_sys_mmz_alloc(uint64_t* phys_addr, void** virt_addr, const char* mmb,
                                           const char* zone, uint32_t len);
KV_SOC_EXPORT int32_t ss_mpi_sys_mmz_alloc_cached(uint64_t* phys_addr, void** virt_addr,
                                                  const char* mmb, const char* zone, uint32_t len);
KV_SOC_EXPORT int32_t ss_mpi_sys_mmz_free(uint64_t phys_addr, void* virt_addr);
/* Checks that [phys, phys+size) lies inside one block and that virt is its matching address. */
KV_SOC_EXPORT int32_t ss_mpi_sys_flush_cache(uint64_t phys_addr, void* virt_addr, uint32_t size);
/* Any address inside a block (or inside a mapping of one) is found. */
KV_SOC_EXPORT int32_t ss_mpi_sys_get_virt_mem_info(const void* virt_addr,
                                                   ot_sys_virt_mem_info* info);
/* Maps a range of a block: the stand-in hands out the block's own bytes at that offset. */
KV_SOC_EXPORT void* ss_mpi_sys_mmap(uint64_t phys_addr, uint32_t size);
KV_SOC_EXPORT void* ss_mpi_sys_mmap_cached(uint64_t phys_addr, uint32_t size);
KV_SOC_EXPORT int32_t ss_mpi_sys_munmap(const void* virt_addr, uint32_t size);

/* Video buffer pools: a block belongs to a pool only when created through a pool. */
typedef uint32_t ot_vb_blk;
typedef uint32_t ot_vb_pool;
#define OT_VB_INVALID_HANDLE ((ot_vb_blk)-1)
#define OT_VB_INVALID_POOL_ID ((ot_vb_pool)-1)
KV_SOC_EXPORT ot_vb_pool ss_mpi_vb_create_pool(uint32_t blk_size, uint32_t blk_cnt);
KV_SOC_EXPORT int32_t ss_mpi_vb_destroy_pool(ot_vb_pool pool);
KV_SOC_EXPORT ot_vb_blk ss_mpi_vb_get_blk(ot_vb_pool pool, uint64_t blk_size, const char* zone);
KV_SOC_EXPORT int32_t ss_mpi_vb_release_blk(ot_vb_blk blk);
KV_SOC_EXPORT uint64_t ss_mpi_vb_handle_to_phys_addr(ot_vb_blk blk);
KV_SOC_EXPORT ot_vb_blk ss_mpi_vb_phys_addr_to_handle(uint64_t phys_addr);
KV_SOC_EXPORT ot_vb_pool ss_mpi_vb_handle_to_pool_id(ot_vb_blk blk);

/* For the other engines of the stand-in and for tests: the CPU bytes behind a physical range
 * (null when the range is not inside one block). */
KV_SOC_EXPORT void* kv_soc_phys_to_virt(uint64_t phys_addr, uint64_t size);
/* Number of live media blocks and of flush calls (for tests). */
KV_SOC_EXPORT uint32_t kv_soc_live_blocks(void);
KV_SOC_EXPORT uint32_t kv_soc_flush_count(void);
/* The virtual address of the last address lookup that got past its null checks (for tests). */
KV_SOC_EXPORT const void* kv_soc_last_virt_query(void);
/* Name given to the block that holds the physical address, or null. */
KV_SOC_EXPORT const char* kv_soc_block_name(uint64_t phys_addr);
/* Makes the next `count` allocations fail (tests of failure paths). */
KV_SOC_EXPORT void kv_soc_fail_next_allocs(uint32_t count);

#ifdef __cplusplus
}
#endif

#endif
