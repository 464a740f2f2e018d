// The benchmarks' environment: the utility layer up, the log silent, ten planted detections, and
// a picture for the libraries called directly.
#pragma once

#include <cstring>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/links/test/alg_test_libs.h"

namespace kvalgs {

constexpr int kBatch = 4;

inline int32_t quietLog(int32_t, int32_t, const char*, va_list) {
    return 0;
}

struct BenchEnv {
    uint8_t pixels[64 * 48];
    zvivs_pic_v2_t pic;
    zvivs_pic_v1_t picV1;
    BenchEnv() {
        ZVIVS_SDK_Init();
        ZVIVS_SDK_Utils_LogHolder h{&quietLog};
        ZVIVS_SDK_Utils_LogRegister(&h);
        libs().odDets.assign(10, PlantedDet{{0, 0, 40, 40}, 0, 0.9f, 1});
        memset(&pic, 0, sizeof(pic));
        memset(&picV1, 0, sizeof(picV1));
        pic.width = picV1.image_info.width = 64;
        pic.height = picV1.image_info.height = 48;
        pic.buffer_addr1.addr1 = picV1.buffer_addr1.addr1 = pixels;
    }
};

inline BenchEnv& env() {
    static BenchEnv e;
    return e;
}

}  // namespace kvalgs
