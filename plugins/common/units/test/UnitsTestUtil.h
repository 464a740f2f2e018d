// An operator handle of the camera platform (every unit present), its units by type, and
// matrices in media memory with OpenCV views for the unit tests.
#ifndef KV_PLUGIN_UNITS_TEST_UTIL_H
#define KV_PLUGIN_UNITS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <opencv2/core.hpp>

#include "plugins/common/data/AlgUtilsACCUnit.h"
#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_matrix.h"

namespace kvut {

// Gives unit tests an operator handle with lookup of its units, and owning wrappers for matrices
// and buffers. Each wrapper creates its object in the constructor, reports a failure through
// EXPECT without stopping the test, and releases it in the destructor; none can be copied, so
// nothing is released twice. Test data is written through view() or data(), which hand the memory
// to the CPU, and ref() supplies the handle array that operators take.
struct Handle {
    explicit Handle(uint32_t platformType = 1) {
        cfg.byte_size = sizeof cfg;
        cfg.platform_type = platformType;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        EXPECT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Returns null when the platform has no unit of that type, so callers should check before use.
    AlgUtilsACCUnit* unit(uint32_t type) const {
        for (AlgUtilsACCUnit* u : algUtilsPlatformOf(h)->accunits)
            if (u->accunit_type == type) return u;
        return nullptr;
    }
    // As a member it lives as long as the handle that was created from its address.
    zvivs_platform_config_t cfg{};
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

// The base type is the index into the table, so its order must follow the base codes, and the code
// must be below 8. Base 5 with three channels gives CV_32FC3.
inline int cvTypeOf(uint32_t type) {
    static const int depth[8] = {CV_8U, CV_8S, CV_16U, CV_16S, CV_32S, CV_32F, CV_64F, CV_16F};
    return CV_MAKETYPE(depth[ZVOP_MATRIX_TYPE_BASE(type)], ZVOP_MATRIX_TYPE_CHANNEL(type));
}

// An owned matrix in media memory (the engines need hardware addresses); `view()` shows it as a
// cv::Mat with the CPU side written.
class Mat {
public:
    Mat(int rows, int cols, uint32_t type, int stepBytes = 0) {
        EXPECT_EQ(ZVOP_Matrix_Create(&m_m, rows, cols, stepBytes, type, nullptr, nullptr, 0), 0);
        view().setTo(0);
    }
    // The copy lands in memory already allocated, so the element type of from must correspond to
    // type.
    Mat(const cv::Mat& from, uint32_t type, int stepBytes = 0)
        : Mat(from.rows, from.cols, type, stepBytes) {
        from.copyTo(view());
    }
    ~Mat() {
        if (m_m) ZVOP_Matrix_Destroy(m_m);
    }
    Mat(const Mat&) = delete;
    Mat& operator=(const Mat&) = delete;
    zvop_matrix_t* ref() { return &m_m; }
    zvop_matrix_t get() const { return m_m; }
    // Take a fresh view after an engine has written: the hand-over happens in this call. The
    // cv::Mat does not own the pixels and must not outlive this object.
    cv::Mat view() const {
        ZVOP_Matrix_ReadWrite(m_m);
        return cv::Mat(ZVOP_Matrix_Rows(m_m), ZVOP_Matrix_Cols(m_m),
                       cvTypeOf(static_cast<uint32_t>(ZVOP_Matrix_Type(m_m))),
                       ZVOP_Matrix_Ptr(m_m, 0, 0), static_cast<size_t>(ZVOP_Matrix_Step(m_m)));
    }

private:
    zvop_matrix_t m_m = nullptr;
};

// An owned plain buffer, zeroed on the CPU side at creation.
class Buffer {
public:
    explicit Buffer(uint64_t bytes, uint32_t flags = 0) {
        EXPECT_EQ(ZVOP_Buffer_Create(&m_b, bytes, nullptr, nullptr, flags), 0);
        ZVOP_Buffer_Write(m_b);
        std::memset(ZVOP_Buffer_Ptr(m_b), 0, bytes);
    }
    ~Buffer() {
        if (m_b) ZVOP_Buffer_Destroy(m_b);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    zvop_buffer_t* ref() { return &m_b; }
    template <typename T>
    T* data() const {
        ZVOP_Buffer_ReadWrite(m_b);
        return static_cast<T*>(ZVOP_Buffer_Ptr(m_b));
    }

private:
    zvop_buffer_t m_b = nullptr;
};

// The same seed and arguments give the same content; values lie in [lo, hi).
inline cv::Mat randomMat(int rows, int cols, int cvType, double lo, double hi, unsigned seed) {
    cv::Mat m(rows, cols, cvType);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, lo, hi);
    return m;
}

}  // namespace kvut

#endif
