// The picture record's colour-format table, per-format arithmetic, pictures over the plug-in's
// memory manager and the checks every picture routine runs first.
#define KV_SOURCE_NAME "src/imgpreprocess/common/image"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/imgproc/src/ImgLog.h"
#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace {

using Addr = uintptr_t;

// The chroma planes are halved both ways, so x and y are divided by two before the chroma strides
// apply. With x=5, y=3 and strides 16, 8, 8, luma lands at p0+53 and chroma at p1+10 and p2+10.
// Casting y to intptr_t first keeps the row product out of 32-bit arithmetic.
int addrPlanar420(Addr p0, Addr p1, Addr p2, const int32_t* s, int32_t x, int32_t y, Addr* o) {
    o[0] = p0 + x + static_cast<intptr_t>(y) * s[0];
    o[1] = p1 + x / 2 + static_cast<intptr_t>(y / 2) * s[1];
    o[2] = p2 + x / 2 + static_cast<intptr_t>(y / 2) * s[2];
    return 0;
}

// Chroma is halved only across, so chroma rows advance with the full y. At x=4, y=3 with a chroma
// stride of 8 the chroma offset is 2+24=26, where the 4:2:0 routine would give 10.
int addrPlanar422(Addr p0, Addr p1, Addr p2, const int32_t* s, int32_t x, int32_t y, Addr* o) {
    o[0] = p0 + x + static_cast<intptr_t>(y) * s[0];
    o[1] = p1 + x / 2 + static_cast<intptr_t>(y) * s[1];
    o[2] = p2 + x / 2 + static_cast<intptr_t>(y) * s[2];
    return 0;
}

int addrGray(Addr p0, Addr, Addr, const int32_t* s, int32_t x, int32_t y, Addr* o) {
    o[0] = p0 + x + static_cast<intptr_t>(y) * s[0];
    o[1] = o[2] = 0;
    return 0;
}

int addrPlanar444(Addr p0, Addr p1, Addr p2, const int32_t* s, int32_t x, int32_t y, Addr* o) {
    o[0] = p0 + x + static_cast<intptr_t>(y) * s[0];
    o[1] = p1 + x + static_cast<intptr_t>(y) * s[1];
    o[2] = p2 + x + static_cast<intptr_t>(y) * s[2];
    return 0;
}

// x is scaled by the pixel size, but y is not, because strides are in bytes. All three outputs get
// the address of the pixel's first byte; which component sits there depends on the format and is
// not resolved here.
template <int Bytes>
int addrPacked(Addr p0, Addr, Addr, const int32_t* s, int32_t x, int32_t y, Addr* o) {
    o[0] = p0 + static_cast<intptr_t>(Bytes) * x + static_cast<intptr_t>(y) * s[0];
    o[1] = o[2] = o[0];
    return 0;
}

// Chroma is one plane of two-byte pairs shared by two columns and two rows. (x / 2) * 2 steps back
// to the start of the pair, so x=5 and x=4 both give offset 4. The result is the same for nv12 and
// nv21, so a caller must know the byte order within the pair.
int addrSemiPlanar(Addr p0, Addr p1, Addr, const int32_t* s, int32_t x, int32_t y, Addr* o) {
    o[0] = p0 + x + static_cast<intptr_t>(y) * s[0];
    o[1] = p1 + (x / 2) * 2 + static_cast<intptr_t>(y / 2) * s[1];
    o[2] = 0;
    return 0;
}

// Four bytes Y0 U Y1 V hold two pixels. An even x points at Y0, with U one byte on and V three on;
// an odd x points at Y1, with U one byte back and V one on. So x=2 gives offsets 4, 5, 7 and x=3
// gives 6, 5, 7: both pixels share the same chroma bytes.
int addrYuyv(Addr p0, Addr, Addr, const int32_t* s, int32_t x, int32_t y, Addr* o) {
    const Addr a = p0 + 2 * static_cast<intptr_t>(x) + static_cast<intptr_t>(y) * s[0];
    o[0] = a;
    o[1] = (x & 1) == 0 ? a + 1 : a - 1;
    o[2] = (x & 1) == 0 ? a + 3 : a + 1;
    return 0;
}

// Lookups take the first row whose id matches; id 14 is listed under both of its names.
const s_cs_base_info_t s_cs_base_info[] = {
    {0, "i420", 3, 3, &addrPlanar420},   {1, "i422", 3, 3, &addrPlanar422},
    {2, nullptr, 0, 0, nullptr},         {3, "gray", 1, 1, &addrGray},
    {4, nullptr, 0, 0, nullptr},         {5, nullptr, 0, 0, nullptr},
    {6, nullptr, 0, 0, nullptr},         {7, "i444", 3, 3, &addrPlanar444},
    {8, "rgb24", 1, 3, &addrPacked<3>},  {9, nullptr, 0, 0, nullptr},
    {10, nullptr, 0, 0, nullptr},        {11, nullptr, 0, 0, nullptr},
    {12, "nv12", 2, 3, &addrSemiPlanar}, {13, nullptr, 0, 0, nullptr},
    {14, "rgb32", 1, 4, &addrPacked<4>}, {14, "argb", 1, 4, &addrPacked<4>},
    {15, "nv21", 2, 3, &addrSemiPlanar}, {16, "rgb24p", 3, 3, &addrPlanar444},
    {17, "bgr24", 1, 3, &addrPacked<3>}, {18, "bgr24p", 3, 3, &addrPlanar444},
    {19, nullptr, 0, 0, nullptr},        {20, "yuyv", 1, 2, &addrYuyv},
    {21, "rgba", 1, 4, &addrPacked<4>},  {22, "abgr", 1, 4, &addrPacked<4>},
    {23, "bgra", 1, 4, &addrPacked<4>},
};

// Dividing and multiplying back works for alignments that are not powers of two as well. 100
// aligned to 64 becomes 163/64*64 = 128. An alignment of 0 or 1 returns the value unchanged, which
// also keeps zero out of the division.
int64_t alignUp(int64_t v, int32_t a) {
    if (a <= 1) return v;
    return (v + a - 1) / a * a;
}

// The row of the picture's colour space and its strides, or -1 (logged) when it has no routine.
int planeRoutine(const zvivs_pic_t* pic, const char* fn, const s_cs_base_info_t** row,
                 int32_t strides[3]) {
    if (Image_GetBaseInfo(pic->image_info.color_space, row) != 0) {
        IMG_LOGE(fn, "not support color space:%d\n", static_cast<int>(pic->image_info.color_space));
        return ZVOP_EFAIL;
    }
    // Having a row is not enough: ids such as 2, 13 and 19 are listed with a null routine, and
    // calling through it would crash. Strides are filled in only after this test.
    if (!(*row)->plane_addr) {
        IMG_LOGE(fn, "not support color space:%d\n", static_cast<int>(pic->image_info.color_space));
        return ZVOP_EFAIL;
    }
    Image_Stride(pic, strides);
    return 0;
}

// Counts the bytes one pixel takes in the first plane, which is what the stride check in
// image_valid_check needs. Planar and semi-planar formats therefore fall to the default of 1,
// including 16 and 18, whose three components lie in separate planes.
int bytesPerPixel(uint32_t cs) {
    switch (cs) {
        case 8:
        case 17:
            return 3;
        case 14:
        case 21:
        case 22:
        case 23:
            return 4;
        case 2:
        case 13:
        case 20:
            return 2;
        default:
            return 1;
    }
}

// Formats whose chroma is halved in both directions, so that an odd width or height would leave a
// chroma sample without its full block of pixels.
bool isEvenBoth(uint32_t cs) {
    return cs == 0 || cs == 12 || cs == 15 || cs == 19;
}

}  // namespace

extern "C" {

// Passing a null row turns this into a plain test for whether the id is listed. On success *row
// points into the static table, so it stays valid for the life of the program and must not be
// freed; on failure *row is left as it was.
int Image_GetBaseInfo(uint32_t color_space, const s_cs_base_info_t** row) {
    if (color_space < ZVIVS_COLORSPACE_LIMIT) {
        for (const s_cs_base_info_t& r : s_cs_base_info) {
            if (r.color_space == color_space) {
                if (row) *row = &r;
                return 0;
            }
        }
    }
    IMG_LOGE("Image_GetBaseInfo", "current color_space[%d] is not in s_cs_base_info \n",
             static_cast<int>(color_space));
    return ZVOP_EFAIL;
}

// Failure gives 0 here, while Image_Plane returns ZVOP_EFAIL, so the two results can't be tested
// the same way. Listed ids with an empty row also give 0.
int Image_Channel(const zvivs_pic_t* pic) {
    const s_cs_base_info_t* row = nullptr;
    if (!pic || Image_GetBaseInfo(pic->image_info.color_space, &row) != 0) return 0;
    return row->channels;
}

int Image_Plane(const zvivs_pic_t* pic) {
    const s_cs_base_info_t* row = nullptr;
    if (!pic || Image_GetBaseInfo(pic->image_info.color_space, &row) != 0) return ZVOP_EFAIL;
    return row->planes;
}

// Strides start at zero, so planes a format doesn't have keep 0. An unknown colour space is logged
// but still returns 0, which means the strides themselves are the only sign of it. pic is read
// without a null check.
int Image_Stride(const zvivs_pic_t* pic, int32_t strides[3]) {
    strides[0] = strides[1] = strides[2] = 0;
    const int32_t s = pic->image_info.stride, uv = pic->image_info.uv_stride;
    switch (pic->image_info.color_space) {
        case 0:
        case 1:
        case 19:
            strides[0] = s;
            strides[1] = strides[2] = uv;
            break;
        case 7:
        case 16:
        case 18:
            // These formats have three full-size planes, so the main stride serves them all and
            // uv_stride is ignored.
            strides[0] = strides[1] = strides[2] = s;
            break;
        case 12:
        case 15:
            strides[0] = s;
            strides[1] = uv;
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 8:
        case 9:
        case 10:
        case 11:
        case 13:
        case 14:
        case 17:
        case 20:
        case 21:
        case 22:
        case 23:
        case 180:
            strides[0] = s;
            break;
        default:
            IMG_LOGE("Image_Stride", "error color_space[%d]\n",
                     static_cast<int>(pic->image_info.color_space));
            break;
    }
    return 0;
}

// Gives CPU addresses for pixel (x, y), counted from the plane bases: the picture's own start_x
// and start_y are not added. Only negative coordinates are refused; the upper bounds are the
// caller's duty. Plane bases are not tested for null either, so an absent plane yields a bare
// offset, which convert_to_unified_image clears afterwards.
int Image_GetPlaneAddr(const zvivs_pic_t* pic, int32_t x, int32_t y, void* addr[3]) {
    if (x < 0 || y < 0) return ZVOP_EFAIL;
    const s_cs_base_info_t* row = nullptr;
    int32_t s[3];
    if (planeRoutine(pic, "Image_GetPlaneAddr", &row, s) != 0) return ZVOP_EFAIL;
    Addr out[3];
    row->plane_addr(reinterpret_cast<Addr>(pic->buffer_addr1.addr1),
                    reinterpret_cast<Addr>(pic->buffer_addr1.addr2),
                    reinterpret_cast<Addr>(pic->buffer_addr1.addr3), s, x, y, out);
    for (int i = 0; i < 3; ++i) addr[i] = reinterpret_cast<void*>(out[i]);
    return 0;
}

// Same arithmetic and strides as the CPU version, applied to the hardware addresses, so both views
// of a picture must share one layout. The results are integers for the device and are not to be
// dereferenced.
int Image_GetPlaneAddr_HW(const zvivs_pic_t* pic, int32_t x, int32_t y, uintptr_t addr[3]) {
    if (x < 0 || y < 0) return ZVOP_EFAIL;
    const s_cs_base_info_t* row = nullptr;
    int32_t s[3];
    if (planeRoutine(pic, "Image_GetPlaneAddr_HW", &row, s) != 0) return ZVOP_EFAIL;
    row->plane_addr(pic->buffer_addr2.addr1, pic->buffer_addr2.addr2, pic->buffer_addr2.addr3, s, x,
                    y, addr);
    return 0;
}

// off1 is the distance from the first plane to the second, and off2 from the second to the third,
// not from the base. For i420 at 100x50 with alignments 64 and 16, the padded size is 128x64,
// stride 128, uv_stride 64, off1 8192 and off2 64*32=2048, so the third plane starts at 10240.
int Image_CalStride_Offset_align(uint32_t color_space, int32_t width, int32_t width_align,
                                 int32_t height, int32_t height_align, int32_t* stride,
                                 int32_t* uv_stride, int64_t* off1, int64_t* off2) {
    *stride = *uv_stride = 0;
    *off1 = *off2 = 0;
    const int64_t aw = alignUp(width, width_align), ah = alignUp(height, height_align);
    switch (color_space) {
        case 0:
        case 19:
        case 1: {
            // Half the unpadded width is aligned on its own, so uv_stride need not be half of
            // stride. Width 130 with alignment 64 gives a stride of 192 but a uv_stride of 128.
            const int64_t uv = alignUp(width / 2, width_align);
            *stride = static_cast<int32_t>(aw);
            *uv_stride = static_cast<int32_t>(uv);
            *off1 = aw * ah;
            *off2 = color_space == 1 ? uv * ah : uv * (ah / 2);
            break;
        }
        case 2:
        case 13:
        case 20:
            *stride = static_cast<int32_t>(2 * aw);
            break;
        case 3:
        case 4:
        case 5:
        case 9:
        case 10:
        case 11:
            *stride = *uv_stride = static_cast<int32_t>(aw);
            break;
        case 7:
        case 16:
        case 18:
            *stride = *uv_stride = static_cast<int32_t>(aw);
            *off1 = *off2 = aw * ah;
            break;
        case 8:
        case 17:
            *stride = static_cast<int32_t>(3 * aw);
            break;
        // The interleaved chroma row holds width/2 pairs of two bytes, as long as a luma row,
        // hence the equal strides. off2 stays 0 because there is no third plane.
        case 12:
        case 15:
            *stride = *uv_stride = static_cast<int32_t>(aw);
            *off1 = aw * ah;
            break;
        // Alignment counts pixels, not bytes: width 100 aligned to 64 becomes 128 pixels and then
        // a 512-byte stride.
        case 14:
        case 21:
        case 22:
        case 23:
            *stride = static_cast<int32_t>(4 * aw);
            break;
        // All four outputs keep their zeros and the call still returns 0, so a caller that needs
        // to reject the format must do so by other means.
        default:
            IMG_LOGE("Image_CalStride_Offset_align", "Not support color space:%d\n",
                     static_cast<int>(color_space));
            break;
    }
    return 0;
}

// Size of a tightly packed picture, with no row or height padding, so it matches the layout of
// Image_Setup and not one made with larger alignments. An i420 picture of 100x50 takes 50*150 =
// 7500 bytes. Zero means an unsupported format or a dimension below 1. Some ids that have a
// stride, such as 9 or 10, have no size here and so can't be created by ZVIVS_ImageCreateEmpty.
int64_t Image_CalSize(uint32_t color_space, int32_t width, int32_t height) {
    // Widening first lets large dimensions multiply in 64 bits; Image_MallocBuffer does the 32-bit
    // limit check later.
    const int64_t w = width, h = height;
    int64_t size = -1;
    switch (color_space) {
        case 0:
        case 19:
            size = h * (w + w / 2);
            break;
        case 1:
            size = w * h + h * (w / 2) * 2;
            break;
        case 13:
        case 20:
            size = 2 * w * h;
            break;
        case 3:
            size = w * h;
            break;
        case 7:
        case 16:
        case 18:
        case 8:
        case 17:
            size = 3 * w * h;
            break;
        case 12:
        case 15:
            size = w * h * 3 / 2;
            break;
        case 14:
        case 21:
        case 22:
        case 23:
            size = 4 * w * h;
            break;
        default:
            IMG_LOGE("Image_CalSize", "Not support color space:%d\n",
                     static_cast<int>(color_space));
            return 0;
    }
    return (width < 1 || height < 1) ? 0 : size;
}

int Image_Setup_align(zvivs_pic_t* pic, int32_t width, int32_t width_align, int32_t height,
                      int32_t height_align, uint32_t color_space, void* cpu_base,
                      uintptr_t hw_base) {
    int32_t stride, uv;
    int64_t off1, off2;
    Image_CalStride_Offset_align(color_space, width, width_align, height, height_align, &stride,
                                 &uv, &off1, &off2);
    // This wipes the whole record, including old addresses and priv. Anything the caller still
    // needs from it must be read beforehand, and priv must be set afterwards.
    std::memset(pic, 0, sizeof *pic);
    pic->image_info.width = width;
    pic->image_info.height = height;
    pic->image_info.color_space = color_space;
    pic->image_info.stride = stride;
    pic->image_info.uv_stride = uv;
    // Must follow the assignment of color_space, because Image_Channel looks the format up from
    // the record.
    pic->image_info.channel = Image_Channel(pic);
    if (cpu_base) {
        auto* a1 = static_cast<uint8_t*>(cpu_base);
        // An offset of 0 means the format has no such plane, so its pointer stays null. The third
        // plane is reached from the second, as off2 is measured from there.
        uint8_t* a2 = off1 > 0 ? a1 + off1 : nullptr;
        uint8_t* a3 = (a2 && off2 > 0) ? a2 + off2 : nullptr;
        pic->buffer_addr1 = {a1, a2, a3};
    }
    // Hardware addresses repeat the CPU layout. Either base may be missing, in which case its
    // three addresses stay zero.
    if (hw_base) {
        const uintptr_t a2 = off1 > 0 ? hw_base + static_cast<uintptr_t>(off1) : 0;
        const uintptr_t a3 = (a2 && off2 > 0) ? a2 + static_cast<uintptr_t>(off2) : 0;
        pic->buffer_addr2 = {hw_base, a2, a3};
    }
    return 0;
}

int Image_Setup(zvivs_pic_t* pic, int32_t width, int32_t height, uint32_t color_space,
                void* cpu_base, uintptr_t hw_base) {
    return Image_Setup_align(pic, width, 1, height, 1, color_space, cpu_base, hw_base);
}

// Bit 0 of mem_type selects hardware-visible memory over plain host memory, and bit 16 asks for
// caching: 0x10001 gives cached HW_HOST memory and 0 gives uncached HOST_CPU memory. The two
// output addresses are written only on success.
int Image_MallocBuffer(void** cpu_addr, uintptr_t* hw_addr, int64_t size, int32_t mem_type) {
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    int rc = ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&h);
    if (rc != 0) {
        IMG_LOGE("Image_MallocBuffer", "Get global mem handle failed\n");
        return rc;
    }
    // The memory manager takes 32-bit sizes for media memory; larger pictures are refused here.
    if (size <= 0 || size > INT32_MAX) {
        IMG_LOGE("Image_MallocBuffer", "alloc mem failed, error: %d\n", -1);
        return ZVOP_EFAIL;
    }
    ZVIVS_SDK_Utils_MemAllocPrm req;
    // Request fields that are not set below go to the memory manager as zero.
    std::memset(&req, 0, sizeof req);
    req.size = static_cast<int32_t>(size);
    req.align = 128;
    req.cacheEn = (static_cast<uint32_t>(mem_type) >> 16) & 1u;
    req.memType = (mem_type & 1) ? ZVIVS_SDK_MEMORY_TYPE_HW_HOST : ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    rc = ZVIVS_SDK_Utils_Mem_Alloc(h, &req);
    if (rc != 0) {
        IMG_LOGE("Image_MallocBuffer", "alloc mem failed, error: %d\n", rc);
        return rc;
    }
    *cpu_addr = req.virt;
    *hw_addr = static_cast<uintptr_t>(req.phys);
    return 0;
}

// The memory type is not stored with the picture, so it is worked out from the addresses: a
// nonzero hardware address means HW_HOST. The size argument is ignored, and a pair of empty
// addresses counts as already released.
int Image_FreeBuffer(void* cpu_addr, uintptr_t hw_addr, int64_t) {
    if (!cpu_addr && !hw_addr) return 0;
    ZVIVS_SDK_Utils_MemHndl h = nullptr;
    int rc = ZVIVS_SDK_Utils_Mem_GetGlobalHdl(&h);
    if (rc != 0) {
        IMG_LOGE("Image_FreeBuffer", "Get global mem handle failed\n");
        return rc;
    }
    rc = ZVIVS_SDK_Utils_Mem_FreeExt(
        h, cpu_addr, hw_addr,
        hw_addr ? ZVIVS_SDK_MEMORY_TYPE_HW_HOST : ZVIVS_SDK_MEMORY_TYPE_HOST_CPU);
    if (rc != 0) std::printf("Image_FreeBuffer SDK_Utils_Mem_Free failed\n");
    return rc;
}

// Returns 1 when every plane the format needs has an address, and 0 otherwise. Formats listed with
// no planes have nothing to test and pass. nv12 needs the first two addresses, i420 all three.
int Image_CheckBuffer(const zvivs_pic_t* pic, void* const addr[3]) {
    const int planes = Image_Plane(pic);
    if (planes < 1) return 1;
    if (!addr[0]) return 0;
    if (planes == 1) return 1;
    if (!addr[1]) return 0;
    return (planes == 2 || addr[2]) ? 1 : 0;
}

// Builds a tightly packed picture. A mem_type of -1 wraps memory the caller has already put in the
// first CPU and hardware addresses; other values allocate it. Wrapped memory must be one block of
// at least Image_CalSize bytes, since the later plane addresses are recomputed from the first.
// Failures leave the record unchanged.
int ZVIVS_ImageCreateEmpty(zvivs_pic_t* p_img, int32_t width, int32_t height, uint32_t color_space,
                           int32_t mem_type) {
    const char* fn = "ZVIVS_ImageCreateEmpty";
    if (!p_img) {
        IMG_LOGE(fn, "image is null\n");
        return ZVOP_EFAIL;
    }
    if ((color_space == 12 || color_space == 15) && ((width & 1) || (height & 1))) {
        IMG_LOGE(fn,
                 "for nv21,nv12 color space, width and height must be even. [width:%d "
                 "height:%d]\n",
                 width, height);
        return ZVOP_EFAIL;
    }
    const int64_t size = Image_CalSize(color_space, width, height);
    if (size == 0) {
        IMG_LOGE(fn, "create image error. image size is 0\n");
        return ZVOP_EFAIL;
    }
    void* cpu = nullptr;
    uintptr_t hw = 0;
    // priv records ownership: a pointer to a nonzero value marks borrowed memory, and null marks
    // memory that ZVIVS_ImageDestroy has to release.
    int32_t* flag = nullptr;
    if (mem_type == -1) {
        cpu = p_img->buffer_addr1.addr1;
        hw = p_img->buffer_addr2.addr1;
        flag = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
        if (!flag) {
            IMG_LOGE(fn, "alloc memory for private data failed\n");
            return ZVOP_EFAIL;
        }
        *flag = 1;
    } else {
        int rc = Image_MallocBuffer(&cpu, &hw, size, mem_type);
        if (rc != 0) {
            IMG_LOGE(fn, "image mem alloc failed, error: %d\n", rc);
            return rc;
        }
    }
    // The order matters: Image_Setup clears the record, so the borrowed addresses were copied out
    // before it and priv is stored after it.
    Image_Setup(p_img, width, height, color_space, cpu, hw);
    p_img->priv = flag;
    return 0;
}

int ZVIVS_ImageDestroy(zvivs_pic_t* pic) {
    if (!pic) return 0;
    int rc = 0;
    if (pic->priv && *pic->priv != 0) {
        // Only the small flag belongs to a borrowed picture. The planes stay with the caller, and
        // the record keeps its addresses and sizes.
        std::free(pic->priv);
    } else {
        // A record over caller memory that was destroyed once already names memory the manager
        // never handed out: it refuses the release and the caller's planes stay untouched.
        rc = Image_FreeBuffer(pic->buffer_addr1.addr1, pic->buffer_addr2.addr1,
                              Image_CalSize(pic->image_info.color_space, pic->image_info.width,
                                            pic->image_info.height));
        // With the record zeroed, destroying an owned picture a second time returns 0, because
        // Image_FreeBuffer finds both addresses empty. It has to come after the release, which
        // reads the addresses.
        std::memset(pic, 0, sizeof *pic);
    }
    pic->priv = nullptr;
    return rc;
}

// Checks run from cheap and basic to dependent ones, and the first failure decides the code:
// parameter, colour, size, then rectangle or stride errors, and missing buffers last. Colour ids
// are bounded before the later steps use them to choose their rules.
int image_valid_check(const zvivs_pic_t* src, const zvivs_pic_t* dst) {
    const char* fn = "image_valid_check";
    if (!src || !dst) {
        IMG_LOGE(fn, "Null error. src_image:%p dst_image:%p\n", static_cast<const void*>(src),
                 static_cast<const void*>(dst));
        return ZVOP_EPARAM;
    }
    const zvivs_pic_info_t& s = src->image_info;
    const zvivs_pic_info_t& d = dst->image_info;
    if (s.color_space >= ZVIVS_COLORSPACE_LIMIT || d.color_space >= ZVIVS_COLORSPACE_LIMIT) {
        IMG_LOGE(fn, "not support color. src_color:%d dst_color:%d\n",
                 static_cast<int>(s.color_space), static_cast<int>(d.color_space));
        return ZVIVS_IMG_ECOLOR;
    }
    if (s.width <= 0 || s.height <= 0 || d.width <= 0 || d.height <= 0) {
        IMG_LOGE(fn, "invalid size. src:[%dx%d] dst:[%dx%d]\n", s.width, s.height, d.width,
                 d.height);
        return ZVIVS_IMG_ESIZE;
    }
    // Formats 1 and 2 share chroma between neighbouring columns only, so their width must be even
    // while the height is free.
    auto oddFor = [](const zvivs_pic_info_t& p) {
        if (isEvenBoth(p.color_space)) return (p.width & 1) || (p.height & 1);
        if (p.color_space == 1 || p.color_space == 2) return (p.width & 1) != 0;
        return false;
    };
    if (oddFor(s)) {
        IMG_LOGE(fn, "width/height must be even. src: [%dx%d] with color space: %d\n", s.width,
                 s.height, static_cast<int>(s.color_space));
        return ZVIVS_IMG_ESIZE;
    }
    if (oddFor(d)) {
        IMG_LOGE(fn, "width/height must be even. dst: [%dx%d] with color space: %d\n", d.width,
                 d.height, static_cast<int>(d.color_space));
        return ZVIVS_IMG_ESIZE;
    }
    if (s.start_x < 0 || s.start_y < 0 || d.start_x < 0 || d.start_y < 0) {
        IMG_LOGE(fn, "invalid start point. src xy:[%d, %d] dst xy:[%d ,%d]\n", s.start_x, s.start_y,
                 d.start_x, d.start_y);
        return ZVIVS_IMG_ERECT;
    }
    // Rows of packed formats hold several bytes a pixel: a stride of pixels would let every row
    // run into the next and the last one past the planes.
    auto rowBytes = [](const zvivs_pic_info_t& p) {
        // A row must reach the right edge of the region, not just hold its width: rgb24 with
        // start_x 10 and width 100 needs a stride of at least 110*3 = 330 bytes.
        return static_cast<int64_t>(p.start_x + p.width) * bytesPerPixel(p.color_space);
    };
    if (s.stride < rowBytes(s) || d.stride < rowBytes(d)) {
        IMG_LOGE(fn, "invalid stride. width,stride,start_x src:[%d,%d,%d] dst:[%d,%d,%d]\n",
                 s.width, s.stride, s.start_x, d.width, d.stride, d.start_x);
        return ZVIVS_IMG_ERECT;
    }
    auto uvShort = [](const zvivs_pic_info_t& p) {
        // The chroma stride is compared with half the width for formats 0 and 19 only: width 100
        // needs at least 50.
        return (p.color_space == 0 || p.color_space == 19) && p.uv_stride < (p.width >> 1);
    };
    if (uvShort(s) || uvShort(d)) {
        IMG_LOGE(fn, "invalid uv_stride. src_uv_stride:%d dst_uv_stride:%d\n", s.uv_stride,
                 d.uv_stride);
        return ZVIVS_IMG_ERECT;
    }
    auto covered = [](const zvivs_pic_t* p) {
        void* const cpu[3] = {p->buffer_addr1.addr1, p->buffer_addr1.addr2, p->buffer_addr1.addr3};
        void* const hw[3] = {reinterpret_cast<void*>(p->buffer_addr2.addr1),
                             reinterpret_cast<void*>(p->buffer_addr2.addr2),
                             reinterpret_cast<void*>(p->buffer_addr2.addr3)};
        // One complete set of addresses is enough, CPU or hardware. A mix, such as luma known only
        // to the CPU and chroma only to the hardware, does not count.
        return Image_CheckBuffer(p, cpu) || Image_CheckBuffer(p, hw);
    };
    if (!covered(src)) {
        IMG_LOGE(fn, "invalid src buffer. color:%d buffer:[%p %p %p]\n",
                 static_cast<int>(s.color_space), src->buffer_addr1.addr1, src->buffer_addr1.addr2,
                 src->buffer_addr1.addr3);
        return ZVOP_EPARAM;
    }
    if (!covered(dst)) {
        IMG_LOGE(fn, "invalid dst buffer. color:%d buffer1:[%p %p %p] buffer2:[%p %p %p]\n",
                 static_cast<int>(d.color_space), dst->buffer_addr1.addr1, dst->buffer_addr1.addr2,
                 dst->buffer_addr1.addr3, reinterpret_cast<void*>(dst->buffer_addr2.addr1),
                 reinterpret_cast<void*>(dst->buffer_addr2.addr2),
                 reinterpret_cast<void*>(dst->buffer_addr2.addr3));
        return ZVOP_EPARAM;
    }
    return 0;
}

// Turns a region into a picture of its own that starts at (0, 0), by moving the plane addresses
// and keeping the strides. No pixels are copied. The view shares the memory and the priv pointer
// of pic, so it must not outlive pic or be destroyed as a separate picture.
int convert_to_unified_image(const zvivs_pic_t* pic, const zvivs_rect_tag* rect, zvivs_pic_t* out) {
    if (!pic || !out) {
        IMG_LOGE("convert_to_unified_image", "image is null\n");
        return ZVOP_EFAIL;
    }
    int32_t x, y, w, h;
    if (rect) {
        x = rect->ul.x;
        y = rect->ul.y;
        // Rectangle corners are inclusive, hence the +1: ul.x=10 and lr.x=19 make a width of 10.
        // The rectangle is taken relative to the plane bases, so start_x and start_y play no part
        // when it is given.
        w = rect->lr.x - rect->ul.x + 1;
        h = rect->lr.y - rect->ul.y + 1;
    } else {
        x = pic->image_info.start_x;
        y = pic->image_info.start_y;
        w = pic->image_info.width;
        h = pic->image_info.height;
    }
    const uint32_t cs = pic->image_info.color_space;
    // Chroma addresses round x and y down while luma addresses do not, so an odd origin would pair
    // luma with the wrong chroma. Clearing the low bit keeps them in step: x=5, w=7 becomes x=4,
    // w=6.
    if (isEvenBoth(cs)) {
        x &= ~1;
        y &= ~1;
        w &= ~1;
        h &= ~1;
    } else if (cs == 1) {
        x &= ~1;
        w &= ~1;
    }
    // Working on a local copy lets out be the same record as pic, since pic is still read below
    // and is overwritten only at the end.
    zvivs_pic_t u = *pic;
    u.image_info.start_x = 0;
    u.image_info.start_y = 0;
    u.image_info.width = w;
    u.image_info.height = h;
    void* cpu[3] = {nullptr, nullptr, nullptr};
    uintptr_t hw[3] = {0, 0, 0};
    // A negative origin or a format without an address routine makes both calls fail. All
    // addresses of the view are then null and the function still returns 0, so callers have to
    // look at the planes.
    const bool cpuOk = Image_GetPlaneAddr(pic, x, y, cpu) == 0;
    const bool hwOk = Image_GetPlaneAddr_HW(pic, x, y, hw) == 0;
    if (cpuOk || hwOk) {
        // Planes the format has no address for stay null, and so do views of absent planes
        // rather than pointing at an offset from null.
        const int planes = Image_Plane(pic);
        const void* srcCpu[3] = {pic->buffer_addr1.addr1, pic->buffer_addr1.addr2,
                                 pic->buffer_addr1.addr3};
        const uintptr_t srcHw[3] = {pic->buffer_addr2.addr1, pic->buffer_addr2.addr2,
                                    pic->buffer_addr2.addr3};
        for (int i = 0; i < 3; ++i) {
            const int from = planes == 1 ? 0 : i;
            // Packed routines fill all three addresses, so the entries beyond the plane count are
            // cleared here; a yuyv view keeps only its first address.
            if (i >= planes || !srcCpu[from]) cpu[i] = nullptr;
            if (i >= planes || !srcHw[from]) hw[i] = 0;
        }
    }
    u.buffer_addr1 = {cpu[0], cpu[1], cpu[2]};
    u.buffer_addr2 = {hw[0], hw[1], hw[2]};
    *out = u;
    return 0;
}

}  // extern "C"
