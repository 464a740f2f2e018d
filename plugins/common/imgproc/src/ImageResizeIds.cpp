// The IDS plug-in's portable resize of picture pairs: every plane of the source into the matching
// plane of the destination with the bilinear plane resize, from both pictures' start points.
// Source and destination must describe their planes alike: the only crossings are a YUV picture
// into a grey one (its luma plane alone) and a grey picture into a YUV one (luma resized, chroma
// set to neutral grey, so no plane of the destination is left as it was).
#include <cstring>

#include "plugins/common/imgproc/src/ImgInternal.h"
#include "plugins/common/imgproc/src/ImgLog.h"

namespace {

const char* const kFn = "ZVIVS_ImageResize_c";

bool isYuv(uint32_t cs) {
    return cs == 0 || cs == 1 || cs == 12 || cs == 15;
}

// The start of a plane: x and y are the picture's start point, already halved where the plane is
// subsampled in that direction.
const uint8_t* planeAt(const void* base, int64_t x, int64_t y, int64_t stride, int64_t bpp) {
    return static_cast<const uint8_t*>(base) + y * stride + x * bpp;
}
uint8_t* planeAt(void* base, int64_t x, int64_t y, int64_t stride, int64_t bpp) {
    return static_cast<uint8_t*>(base) + y * stride + x * bpp;
}

struct Plane {
    const void* src;
    void* dst;
    int64_t sw, sh, ss, sx, sy;  // source size, stride and start
    int64_t dw, dh, ds, dx, dy;  // destination size, stride and start
    int64_t channels;
};

int resizePlane(const Plane& p) {
    if (p.src == nullptr || p.dst == nullptr) {
        IMG_LOGE(kFn, "plane address is null. src:%p dst:%p\n", p.src, p.dst);
        return ZVOP_EFAIL;
    }
    return ResizeBilinear_c(planeAt(p.src, p.sx, p.sy, p.ss, p.channels), static_cast<size_t>(p.sw),
                            static_cast<size_t>(p.sh), static_cast<size_t>(p.ss),
                            planeAt(p.dst, p.dx, p.dy, p.ds, p.channels), static_cast<size_t>(p.dw),
                            static_cast<size_t>(p.dh), static_cast<size_t>(p.ds),
                            static_cast<size_t>(p.channels));
}

// Plane 0 of both pictures with the given channel count.
Plane lumaPlane(const zvivs_pic_t& s, const zvivs_pic_t& d, int64_t channels) {
    const zvivs_pic_info_t& a = s.image_info;
    const zvivs_pic_info_t& b = d.image_info;
    return Plane{s.buffer_addr1.addr1,
                 d.buffer_addr1.addr1,
                 a.width,
                 a.height,
                 a.stride,
                 a.start_x,
                 a.start_y,
                 b.width,
                 b.height,
                 b.stride,
                 b.start_x,
                 b.start_y,
                 channels};
}

// Chroma plane `index` (1 or 2) of both pictures, halved across and, where `halfHeight`, down.
Plane chromaPlane(const zvivs_pic_t& s, const zvivs_pic_t& d, int index, bool halfHeight,
                  int64_t channels) {
    const zvivs_pic_info_t& a = s.image_info;
    const zvivs_pic_info_t& b = d.image_info;
    const int sh = halfHeight ? 1 : 0;
    return Plane{index == 1 ? s.buffer_addr1.addr2 : s.buffer_addr1.addr3,
                 index == 1 ? d.buffer_addr1.addr2 : d.buffer_addr1.addr3,
                 a.width >> 1,
                 a.height >> sh,
                 a.uv_stride,
                 a.start_x / 2,
                 a.start_y >> sh,
                 b.width >> 1,
                 b.height >> sh,
                 b.uv_stride,
                 b.start_x / 2,
                 b.start_y >> sh,
                 channels};
}

// Neutral chroma for a YUV destination that got its luma from a grey source.
int fillNeutralChroma(const zvivs_pic_t& d) {
    const zvivs_pic_info_t& b = d.image_info;
    const uint32_t cs = b.color_space;
    const int64_t rows = cs == 1 ? b.height : b.height >> 1;
    const int64_t y0 = cs == 1 ? b.start_y : b.start_y >> 1;
    const int64_t bytes = cs == 12 || cs == 15 ? (b.width >> 1) * 2 : b.width >> 1;
    const int64_t x0 = cs == 12 || cs == 15 ? (b.start_x / 2) * 2 : b.start_x / 2;
    void* const planes[2] = {d.buffer_addr1.addr2,
                             cs == 12 || cs == 15 ? nullptr : d.buffer_addr1.addr3};
    const int count = cs == 12 || cs == 15 ? 1 : 2;
    for (int p = 0; p < count; ++p) {
        if (planes[p] == nullptr) {
            IMG_LOGE(kFn, "dst_cs:%d chroma plane %d address is null\n", static_cast<int>(cs),
                     p + 1);
            return ZVOP_EFAIL;
        }
    }
    for (int p = 0; p < count; ++p)
        for (int64_t r = 0; r < rows; ++r)
            std::memset(planeAt(planes[p], x0, y0 + r, b.uv_stride, 1), 128,
                        static_cast<size_t>(bytes));
    return 0;
}

bool sizesFit(const zvivs_pic_t& s, const zvivs_pic_t& d) {
    const uint32_t scs = s.image_info.color_space, dcs = d.image_info.color_space;
    const long sw = s.image_info.width, sh = s.image_info.height;
    const long dw = d.image_info.width, dh = d.image_info.height;
    // Negative sizes fail as sizes below the bound: read as unsigned they would pass and reach the
    // plane resize as huge extents.
    if (dcs == 0 || dcs == 12 || dcs == 15) {
        if (sw < 4 || sh < 4 || dw < 4 || dh < 4) {
            IMG_LOGE(
                kFn,
                "src_cs:%d dst_cs:%d src width:%ld src height:%ld dst width:%ld dst height:%ld, "
                "must be greater than or equal to 4\n",
                static_cast<int>(scs), static_cast<int>(dcs), sw, sh, dw, dh);
            return false;
        }
    } else if (dcs == 1) {
        if (sw < 4 || dw < 4 || sh < 2 || dh < 2) {
            IMG_LOGE(
                kFn,
                "src_cs:%d dst_cs:%d src width:%ld src height:%ld dst width:%ld dst height:%ld, "
                "height must be greater than or equal to 2, width must be greater than or equal "
                "to 4\n",
                static_cast<int>(scs), static_cast<int>(dcs), sw, sh, dw, dh);
            return false;
        }
    } else if (sw < 2 || sh < 2 || dw < 2 || dh < 2) {
        IMG_LOGE(kFn,
                 "src_cs:%d dst_cs:%d src_width:%ld src_height:%ld dst_width:%ld dst_height:%ld, "
                 "must be greater than or equal to 2\n",
                 static_cast<int>(scs), static_cast<int>(dcs), sw, sh, dw, dh);
        return false;
    }
    return true;
}

int resizePair(const zvivs_pic_t& s, const zvivs_pic_t& d) {
    const uint32_t scs = s.image_info.color_space, dcs = d.image_info.color_space;
    if (!sizesFit(s, d)) return ZVOP_EFAIL;
    if (isYuv(scs) && dcs == 3) return resizePlane(lumaPlane(s, d, 1));
    if (scs == 3 && isYuv(dcs)) {
        // Check the chroma planes before the luma is written, so a refusal leaves the picture as it
        // was.
        if ((dcs == 12 || dcs == 15
                 ? d.buffer_addr1.addr2 == nullptr
                 : d.buffer_addr1.addr2 == nullptr || d.buffer_addr1.addr3 == nullptr)) {
            IMG_LOGE(kFn, "src_cs:%d dst_cs:%d destination chroma plane address is null\n",
                     static_cast<int>(scs), static_cast<int>(dcs));
            return ZVOP_EFAIL;
        }
        const int rc = resizePlane(lumaPlane(s, d, 1));
        return rc != 0 ? rc : fillNeutralChroma(d);
    }
    switch (scs) {
        case 0:
        case 1:
        case 3:
        case 7:
        case 8:
        case 12:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 20:
        case 21:
        case 22:
        case 23:
            break;
        default:
            // The line names the colour space of the destination picture.
            IMG_LOGE(kFn, "Not support color space:%d\n", static_cast<int>(dcs));
            return ZVOP_EFAIL;
    }
    if (scs != dcs) {
        IMG_LOGE(kFn, "src_cs:%d dst_cs:%d source and destination color spaces differ\n",
                 static_cast<int>(scs), static_cast<int>(dcs));
        return ZVOP_EFAIL;
    }
    int rc = 0;
    switch (scs) {
        case 0:
        case 1:
            rc = resizePlane(lumaPlane(s, d, 1));
            for (int p = 1; p < 3 && rc == 0; ++p)
                rc = resizePlane(chromaPlane(s, d, p, scs == 0, 1));
            return rc;
        case 3:
            return resizePlane(lumaPlane(s, d, 1));
        case 7:
        case 16:
        case 18: {
            const void* sp[3] = {s.buffer_addr1.addr1, s.buffer_addr1.addr2, s.buffer_addr1.addr3};
            void* dp[3] = {d.buffer_addr1.addr1, d.buffer_addr1.addr2, d.buffer_addr1.addr3};
            for (int p = 0; p < 3 && rc == 0; ++p) {
                Plane pl = lumaPlane(s, d, 1);
                pl.src = sp[p];
                pl.dst = dp[p];
                rc = resizePlane(pl);
            }
            return rc;
        }
        case 8:
        case 17:
            return resizePlane(lumaPlane(s, d, 3));
        case 12:
        case 15:
            rc = resizePlane(lumaPlane(s, d, 1));
            return rc != 0 ? rc : resizePlane(chromaPlane(s, d, 1, true, 2));
        case 20: {
            const Plane p = lumaPlane(s, d, 2);
            if (p.src == nullptr || p.dst == nullptr) {
                IMG_LOGE(kFn, "plane address is null. src:%p dst:%p\n", p.src, p.dst);
                return ZVOP_EFAIL;
            }
            return ResizeBilinear_yuyv(
                planeAt(p.src, p.sx, p.sy, p.ss, 2), static_cast<size_t>(p.sw),
                static_cast<size_t>(p.sh), static_cast<size_t>(p.ss),
                planeAt(p.dst, p.dx, p.dy, p.ds, 2), static_cast<size_t>(p.dw),
                static_cast<size_t>(p.dh), static_cast<size_t>(p.ds));
        }
        default:
            return resizePlane(lumaPlane(s, d, 4));
    }
}

}  // namespace

int ZVIVS_ImageResize_c(const zvivs_pic_t* src, zvivs_pic_t* dst, int32_t num) {
    if (num <= 0) return 0;
    if (src == nullptr || dst == nullptr) {
        IMG_LOGE(kFn, "src:%p dst:%p is null\n", static_cast<const void*>(src),
                 static_cast<void*>(dst));
        return ZVOP_EFAIL;
    }
    for (int32_t i = 0; i < num; ++i)
        if (resizePair(src[i], dst[i]) != 0) return ZVOP_EFAIL;
    return 0;
}
