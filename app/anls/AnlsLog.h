// Log lines of the analysis service layer (module "libiva").
#pragma once

#include "platform/osa/osa.h"

#define ANLS_MOD "libiva"

#define ANLS_LOG(level, ...) OSA_logWriteV2((level), ANLS_MOD, __FILE__, __LINE__, __VA_ARGS__)
#define ANLS_ERR(...) ANLS_LOG(OSA_LOG_ERR, __VA_ARGS__)
#define ANLS_WARN(...) ANLS_LOG(OSA_LOG_WARN, __VA_ARGS__)
#define ANLS_INFO(...) ANLS_LOG(OSA_LOG_INFO, __VA_ARGS__)
#define ANLS_DBG(...) ANLS_LOG(OSA_LOG_DBG2, __VA_ARGS__)

// A broken internal invariant: logged at error level; the caller does not go on.
#define ANLS_ASSERT_LOG() OSA_logWriteV2(OSA_LOG_ERR, ANLS_MOD, __FILE__, __LINE__, "ASSERT\r\n")
