// A body for the IVE unit's GMM2 operator where the unit itself is not part of the build: one
// running Gaussian per pixel, foreground 255 beyond 2.5 deviations. It keeps the operator's
// contract (matrices in, foreground and background out, the model buffer carried across frames)
// so everything around the call runs as on the camera; tests and the benchmark install it in
// place of the unit's record and give the old record back afterwards.
#pragma once

#include <cmath>
#include <cstdint>

#include "plugins/common/data/AlgUtilsOps.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_matrix.h"

namespace kvmotion::test {

inline void runningGaussianGmm2(zvop_matrix_t src, zvop_matrix_t fg, zvop_matrix_t bg,
                                zvop_buffer_t model,
                                const zvivs_alg_utils_gmm2_ive_param_tag* ctrl) {
    const int rows = ZVOP_Matrix_Rows(src), cols = ZVOP_Matrix_Cols(src);
    ZVOP_Matrix_Read(src);
    ZVOP_Matrix_Write(fg);
    ZVOP_Matrix_Write(bg);
    ZVOP_Buffer_ReadWrite(model);
    float* m = static_cast<float*>(ZVOP_Buffer_Ptr(model));
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr(src, y, 0));
        uint8_t* f = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(fg, y, 0));
        uint8_t* b = static_cast<uint8_t*>(ZVOP_Matrix_Ptr(bg, y, 0));
        for (int x = 0; x < cols; ++x) {
            float* mean = m + 2 * (static_cast<size_t>(y) * cols + x);
            float* var = mean + 1;
            if (*var == 0.0f) {
                *mean = s[x];
                *var = ctrl->min_var;
            }
            const float d = s[x] - *mean;
            const bool fore = d * d > 6.25f * *var;
            f[x] = fore ? 255 : 0;
            if (!fore) {
                *mean += 0.05f * d;
                *var = std::fmax(ctrl->min_var,
                                 std::fmin(ctrl->max_var, *var + 0.05f * (d * d - *var)));
            }
            b[x] = static_cast<uint8_t>(*mean);
        }
    }
}

inline int runningGaussianGmm2Op(IAlgUtils*, zvop_matrix_t* src, zvop_matrix_t*, uint32_t num,
                                 zvop_matrix_t* fg, zvop_matrix_t* bg, zvop_matrix_t*,
                                 zvop_buffer_t* model,
                                 const zvivs_alg_utils_gmm2_ive_param_tag* ctrl) {
    for (uint32_t i = 0; i < num; ++i) runningGaussianGmm2(src[i], fg[i], bg[i], model[i], ctrl);
    return 0;
}

// Installs an operator body for the IVE unit's GMM2 for the scope.
class ScopedGmm2Body {
public:
    explicit ScopedGmm2Body(decltype(AlgUnitOps::GMM2_IVE) body = &runningGaussianGmm2Op)
        : m_old(AlgUtils_GetUnitOps(kAccUnitSDIVE)) {
        m_ops = m_old ? *m_old : AlgUnitOps{};
        m_ops.GMM2_IVE = body;
        AlgUtils_SetUnitOps(kAccUnitSDIVE, &m_ops);
    }
    ~ScopedGmm2Body() { AlgUtils_SetUnitOps(kAccUnitSDIVE, m_old); }
    ScopedGmm2Body(const ScopedGmm2Body&) = delete;
    ScopedGmm2Body& operator=(const ScopedGmm2Body&) = delete;

private:
    const AlgUnitOps* m_old;
    AlgUnitOps m_ops{};
};

}  // namespace kvmotion::test
