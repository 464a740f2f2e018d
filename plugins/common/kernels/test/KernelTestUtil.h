// A portable-only operator handle, matrices over the plug-in's data model with OpenCV views, and
// random content for the kernel tests.
#ifndef KV_PLUGIN_KERNELS_TEST_UTIL_H
#define KV_PLUGIN_KERNELS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <vector>

#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace kvkt {

// Platform type 0: the portable unit is the only unit.
struct Handle {
    Handle() {
        cfg.byte_size = sizeof cfg;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        EXPECT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    AlgUtilsPlatform* platform() const { return algUtilsPlatformOf(h); }
    AlgUtilsACCUnit* unit() const { return platform()->accunits[0]; }
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

// OpenCV's type of an element type code of ours (base and channels).
inline int cvTypeOf(uint32_t type) {
    static const int depth[8] = {CV_8U, CV_8S, CV_16U, CV_16S, CV_32S, CV_32F, CV_64F, CV_16F};
    return CV_MAKETYPE(depth[ZVOP_MATRIX_TYPE_BASE(type)], ZVOP_MATRIX_TYPE_CHANNEL(type));
}

struct NdTag {};
constexpr NdTag nd{};

// An owned matrix; `view()` shows its memory as a cv::Mat (CPU side written).
class Mat {
public:
    Mat() = default;
    Mat(int rows, int cols, uint32_t type, int stepBytes = 0) {
        EXPECT_EQ(ZVOP_Matrix_Create(&m_m, rows, cols, stepBytes, type, nullptr, nullptr, 4), 0);
        ZVOP_Matrix_Write(m_m);
    }
    // n dimensions, steps in bytes or dense.
    Mat(NdTag, const std::vector<int32_t>& sizes, uint32_t type,
        const std::vector<int32_t>& steps = {}) {
        EXPECT_EQ(
            ZVOP_Matrix_Create2(&m_m, static_cast<int32_t>(sizes.size()), sizes.data(),
                                steps.empty() ? nullptr : steps.data(), type, nullptr, nullptr, 4),
            0);
        ZVOP_Matrix_Write(m_m);
    }
    explicit Mat(const cv::Mat& from, uint32_t type, int stepBytes = 0)
        : Mat(from.rows, from.cols, type, stepBytes) {
        from.copyTo(view());
    }
    ~Mat() {
        if (m_m) ZVOP_Matrix_Destroy(m_m);
    }
    Mat(Mat&& o) noexcept : m_m(o.m_m) { o.m_m = nullptr; }
    Mat& operator=(Mat&& o) noexcept {
        std::swap(m_m, o.m_m);
        return *this;
    }
    zvop_matrix_t get() const { return m_m; }
    zvop_matrix_t* ref() { return &m_m; }
    cv::Mat view() const {
        ZVOP_Matrix_ReadWrite(m_m);
        return cv::Mat(ZVOP_Matrix_Rows(m_m), ZVOP_Matrix_Cols(m_m),
                       cvTypeOf(static_cast<uint32_t>(ZVOP_Matrix_Type(m_m))),
                       ZVOP_Matrix_Ptr(m_m, 0, 0), static_cast<size_t>(ZVOP_Matrix_Step(m_m)));
    }
    template <typename T>
    T* data() const {
        ZVOP_Matrix_ReadWrite(m_m);
        return static_cast<T*>(ZVOP_Matrix_Ptr2(m_m, nullptr));
    }

private:
    zvop_matrix_t m_m = nullptr;
};

inline cv::Mat randomMat(int rows, int cols, int cvType, double lo, double hi, unsigned seed) {
    cv::Mat m(rows, cols, cvType);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, lo, hi);
    return m;
}

// Pixels that differ between two matrices of one type and size.
inline int differing(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d;
    cv::compare(a.reshape(1), b.reshape(1), d, cv::CMP_NE);
    return cv::countNonZero(d);
}

inline std::string stdoutOf(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace kvkt

#endif
