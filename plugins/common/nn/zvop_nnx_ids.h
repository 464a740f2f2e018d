/* Context entry points of the re-judging (IDS) plug-in's build of the framework: a context with
 * the platform's defaults, adjusted one setting at a time before the models are created, and the
 * reading of one model-package section into a new buffer. Only kv_plugin_nn_ids has them. Results:
 * 0 success, -1 failure (or the result of the context operation called). */
#ifndef KV_PLUGIN_NN_ZVOP_NNX_IDS_H
#define KV_PLUGIN_NN_ZVOP_NNX_IDS_H

#include <stdint.h>
#include <stdio.h>

#include "plugins/common/nn/zvop_nnx.h"

#define ZVOP_NNX_SPP_NPU (0x500)
#define ZVOP_NNX_SPP_NPU1 (0x501)
#define ZVOP_NNX_SCHED_AUTO (0)
#define ZVOP_NNX_SCHED_BIND (1)

#ifdef __cplusplus
extern "C" {
#endif

int32_t ZVOP_NNX_Ctx_CreateDefault(zvop_ctx_t* ctx);
/* The context's platform configuration block; null for a null context. */
zvivs_platform_config_t* ZVOP_NNX_Ctx_GetCfg(zvop_ctx_t ctx);
int32_t ZVOP_NNX_Ctx_SetBatchSize(zvop_ctx_t ctx, int32_t batch_size);
int32_t ZVOP_NNX_Ctx_SetDevice(zvop_ctx_t ctx, int32_t device, int32_t switch_flag, uint32_t arg);
int32_t ZVOP_NNX_Ctx_SetChipId(zvop_ctx_t ctx, uint32_t chip_id);
int32_t ZVOP_NNX_Ctx_SetNpuType(zvop_ctx_t ctx, int32_t npu_type);
int32_t ZVOP_NNX_Ctx_SetNpuSchedPolicy(zvop_ctx_t ctx, int32_t policy);
int32_t ZVOP_NNX_Ctx_SetNpuMask(zvop_ctx_t ctx, uint32_t core_mask);

#ifdef __cplusplus
}

namespace ZVOP {
namespace NNX {
/* Reads length bytes at offset of a package file (or of a package in memory of mem_size bytes)
 * into a new 64-byte-aligned buffer of the allocator (a memory handle), stored in *out; the caller
 * gives it back to the allocator. */
int32_t allocAndReadFile(void* allocator, FILE* file, const void* mem, uint64_t mem_size,
                         uint64_t offset, uint64_t length, void** out);
}  // namespace NNX
}  // namespace ZVOP
#endif

#endif
