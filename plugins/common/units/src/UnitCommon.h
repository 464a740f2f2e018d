// What the accelerator units' kernels share: NEON intrinsics (through SIMDe away from an Arm
// core), the portable kernels' helpers, and the portable bodies the units hand calls to.
#ifndef KV_PLUGIN_UNITS_UNIT_COMMON_H
#define KV_PLUGIN_UNITS_UNIT_COMMON_H

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/AlgUtilsOps.h"
#include "plugins/common/imgproc/Neon.h"
#include "plugins/common/kernels/KernelCommon.h"

#include <cmath>

#if !(defined(__aarch64__) || defined(__ARM_NEON))
// SIMDe 0.7.4 has no square root of a vector (an AArch64 instruction); each lane through the
// correctly rounded scalar one gives the instruction's result.
inline float32x4_t vsqrtq_f32(float32x4_t v) {
    float lanes[4];
    vst1q_f32(lanes, v);
    for (float& x : lanes) x = std::sqrt(x);
    return vld1q_f32(lanes);
}
#endif

namespace kvunits {

using kvkern::Plane;
using kvkern::planeOf;
using kvkern::unitOf;
using kvkern::workArea;

// The portable unit's record as the framework binds it: the registered bodies over the data
// model's own ones.
inline AlgUnitOps portableOps() {
    AlgUnitOps ops = AlgUtils_BuiltinPortableOps();
    if (const AlgUnitOps* reg = AlgUtils_GetUnitOps(kAccUnitC)) {
#define KV_UNITS_TAKE(name, id, kind, params, args) \
    if (reg->name) ops.name = reg->name;
        KV_ALG_OPS(KV_UNITS_TAKE)
#undef KV_UNITS_TAKE
    }
    return ops;
}

}  // namespace kvunits

#endif
