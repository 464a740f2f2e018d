// The IDS build's memory wrappers and 0..1024 rectangle conversions.
#include "plugins/common/zoo/ZooIds.h"

#include "plugins/common/zoo/ZooLog.h"

namespace {

// The product is taken in 32 bits because a coordinate times 1024 may not fit int16_t, and the
// division truncates toward zero: 1919 of 1920 gives 1023. A size of 0 answers 0 instead of being
// divided by.
int16_t toRelative(int16_t c, int32_t size) {
    return size == 0 ? 0 : static_cast<int16_t>(static_cast<int32_t>(c) * 1024 / size);
}

// Truncation makes a round trip lossy: at width 1920, pixel 1919 becomes 1023, which comes back as
// 1918.
int16_t toPixels(int16_t c, int32_t size) {
    return static_cast<int16_t>(size * static_cast<int32_t>(c) / 1024);
}

}  // namespace

extern "C" {

void* balg_ox_calloc(ZVIVS_SDK_Utils_MemHndl hndl, int32_t size) {
    // A negative size has to stop here, since the cast to size_t would turn it into a huge
    // request.
    if (size <= 0) return nullptr;
    return ZVIVS_SDK_Utils_Mem_CallocCpu(hndl, static_cast<size_t>(size));
}

int32_t balg_ox_free(ZVIVS_SDK_Utils_MemHndl hndl, void* ptr) {
    const int32_t r = ZVIVS_SDK_Utils_Mem_FreeCpu(hndl, ptr);
    if (r < 0) {
        ZOO_LOG_RET(BALG_OX_MODULE, "ZVIVS_SDK_Utils_Mem_FreeCpu(hndl, ptr)", r);
        return r;
    }
    return 0;
}

int32_t RectToRect1024(const zvivs_rect_tag* src, int32_t width, int32_t height,
                       zvivs_rect_tag* dst) {
    // A null pointer also answers 0, so the result does not tell whether dst was written.
    if (!src || !dst) return 0;
    // Working from a copy lets src and dst be the same rectangle.
    const zvivs_rect_tag s = *src;
    dst->ul.x = toRelative(s.ul.x, width);
    dst->ul.y = toRelative(s.ul.y, height);
    dst->lr.x = toRelative(s.lr.x, width);
    dst->lr.y = toRelative(s.lr.y, height);
    ZOO_LOGI(BALG_OD_MODULE, "rect[(%d, %d),(%d,%d)]\n", dst->ul.x, dst->ul.y, dst->lr.x,
             dst->lr.y);
    return 0;
}

int32_t Rect1024ToRect(const zvivs_rect_tag* src, int32_t width, int32_t height,
                       zvivs_rect_tag* dst) {
    if (!src || !dst) return 0;
    const zvivs_rect_tag s = *src;
    dst->ul.x = toPixels(s.ul.x, width);
    dst->ul.y = toPixels(s.ul.y, height);
    dst->lr.x = toPixels(s.lr.x, width);
    dst->lr.y = toPixels(s.lr.y, height);
    ZOO_LOGI(BALG_OD_MODULE, "rect[(%d, %d),(%d,%d)]\n", dst->ul.x, dst->ul.y, dst->lr.x,
             dst->lr.y);
    return 0;
}

}  // extern "C"
