// The frame memory manager: one contiguous, relocatable result block (area header, section
// table, sections) written into a caller's buffer and read back, all positions as offsets.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IVF_FMM_FORMAT 0x10000000u
#define IVF_FMM_MAGIC 0x12345678u

typedef struct {
    void* addr;
    uint32_t size;
} IVF_FMM_DESC;

typedef struct {
    uint16_t type;
    uint16_t reserved;
    uint32_t maxShdr;
} IVF_FMM_AHDR_INFO;

typedef struct {
    uint16_t id;
    void* addr;
    uint32_t len;
} IVF_FMM_SHDR_INFO;

typedef void* IVF_FMM_HANDLE;

int IVF_fmmCreate(const IVF_FMM_DESC* desc, IVF_FMM_HANDLE* handle);
int IVF_fmmDelete(IVF_FMM_HANDLE handle);
int IVF_fmmAddAhdr(IVF_FMM_HANDLE handle, const IVF_FMM_AHDR_INFO* info);
int IVF_fmmGetAhdr(IVF_FMM_HANDLE handle, IVF_FMM_AHDR_INFO* info);
void* IVF_fmmGetShdrMem(IVF_FMM_HANDLE handle, uint32_t len);
int IVF_fmmAddShdr(IVF_FMM_HANDLE handle, const IVF_FMM_SHDR_INFO* info);
int IVF_fmmGetShdr(IVF_FMM_HANDLE handle, uint32_t index, IVF_FMM_SHDR_INFO* info);
void* IVF_fmmGetBase(IVF_FMM_HANDLE handle);
uint32_t IVF_fmmCalcSize(uint32_t n);
uint32_t IVF_fmmGetTailSize(IVF_FMM_HANDLE handle);

#ifdef __cplusplus
}
#endif
