// The vector kernels are written with NEON intrinsics; away from an Arm core they compile through
// SIMDe, which gives every intrinsic its NEON result.
#ifndef KV_PLUGIN_IMGPROC_NEON_H
#define KV_PLUGIN_IMGPROC_NEON_H

#if defined(__aarch64__) || defined(__ARM_NEON)
#include <arm_neon.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#endif

#endif
