// Log lines of the analysis stack, through the OS abstraction's log.
#pragma once

#include "platform/osa/osa.h"

#define DSP_MOD_DSP "libdsp"
#define DSP_MOD_IVF "libivf"
#define DSP_MOD_IVA "libiva"

#define DSP_LOG(level, ...) OSA_logWriteV2((level), DSP_MOD_DSP, __FILE__, __LINE__, __VA_ARGS__)
#define IVF_LOG(level, ...) OSA_logWriteV2((level), DSP_MOD_IVF, __FILE__, __LINE__, __VA_ARGS__)
#define IVA_LOG(level, ...) OSA_logWriteV2((level), DSP_MOD_IVA, __FILE__, __LINE__, __VA_ARGS__)

// A broken invariant: logged at error level with file and line; the caller does not go on.
#define DSP_ASSERT_LOG(module) \
    OSA_logWriteV2(OSA_LOG_ERR, (module), __FILE__, __LINE__, "ASSERT\r\n")
