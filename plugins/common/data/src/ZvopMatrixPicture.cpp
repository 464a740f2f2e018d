// Picture records that describe one picture of a batch held in 4-D (N x C x H x W) or 5-D
// (N x D x C x H x W) matrices, for the engines and interfaces that take picture records.
#include <cstring>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// At least one of the bits 0x01, 0x02 and 0x10 has to be set. 0x10 lets describe() choose the
// address kinds from the memory the first matrix has, so it excludes the two explicit bits: 0x03
// passes, 0x10 passes, 0x11 does not, and neither does 0x04 alone.
int checkFlags(uint32_t flag) {
    const uint32_t flag_mask = 0x13u;
    ALG_CHECK((flag & flag_mask) != 0);
    if (flag & 0x10u) ALG_CHECK_TEXT((flag & 0x03u) == 0, "(flag & flag_mask) == 0");
    return 0;
}

// Picture geometry the callers have already worked out: height is that of the picture, with
// stacked chroma rows taken off, and stride is the byte step from one row to the next.
struct Layout {
    int width, height, stride, cs;
};

// Fills the record from the first plane's element address of each matrix (count of them).
int describe(zvop_matrix_t* mats, int count, const int32_t* index, const Layout& l, uint32_t flags,
             zvivs_pic_t* pic) {
    // View 0 is the virtual address, view 1 the physical one. With 0x10 each is wanted when matrix
    // 0 has it; otherwise bits 0x01 and 0x02 ask for them.
    const bool want0 = (flags & 0x10u) ? ZVOP_Matrix_Has_Ptr(mats[0]) == 1 : (flags & 0x01u) != 0;
    const bool want1 =
        (flags & 0x10u) ? ZVOP_Matrix_Has_Ptr_HW(mats[0]) == 1 : (flags & 0x02u) != 0;
    // With 0x10 the choice came from matrix 0 alone, so the further matrices must have the same
    // kinds of address. With explicit bits these checks pass whatever the matrix has.
    if (count > 1) {
        for (int i = 0; i < count; ++i) {
            if (want0)
                ALG_CHECK_TEXT(ZVOP_Matrix_Has_Ptr(mats[i]) == 1 || !(flags & 0x10u),
                               "ZVOP_Matrix_Has_Ptr(mat[i]) == 1");
            if (want1)
                ALG_CHECK_TEXT(ZVOP_Matrix_Has_Ptr_HW(mats[i]) == 1 || !(flags & 0x10u),
                               "ZVOP_Matrix_Has_Ptr_HW(mat[i]) == 1");
        }
    }
    // Fields not set below stay zero, among them the addresses of a view that was not asked for
    // and uv_stride of formats without separate chroma. A failure further down leaves the record
    // reset and partly filled.
    std::memset(pic, 0, sizeof *pic);
    pic->image_info.width = l.width;
    pic->image_info.height = l.height;
    pic->image_info.stride = l.stride;
    pic->image_info.color_space = ZVOP_Image_Colorspace_zvop2zvivs(l.cs);
    const int cs = l.cs;
    // Y is tested first so that it gives 1 channel even when its code lies in 0 to 7.
    pic->image_info.channel =
        (cs == ZVOP_IVS_COLORSPACE_Y) ? 1 : ((cs >= 0 && cs <= 7) || cs == 112 ? 3 : 1);
    // Chroma rows of the three-plane format are half as long; the interleaved formats hold U and V
    // pairs in rows as long as those of luma.
    if (cs == ZVOP_IVS_COLORSPACE_YUV420) pic->image_info.uv_stride = l.stride / 2;
    if (cs == ZVOP_IVS_COLORSPACE_YUV420SP || cs == ZVOP_IVS_COLORSPACE_YUV420SP_VU)
        pic->image_info.uv_stride = l.stride;
    // Bytes of the luma plane, multiplied in 64 bits so that a large picture cannot overflow int.
    const int64_t hs = static_cast<int64_t>(l.height) * l.stride;
    const bool planar =
        cs == ZVOP_IVS_COLORSPACE_RGBP || cs == ZVOP_IVS_COLORSPACE_BGRP || cs == 112;
    // The channel axis is third from the end in both layouts: axis 1 of N x C x H x W, axis 2 of N
    // x D x C x H x W.
    const int64_t cstep = ZVOP_Matrix_Stepi(mats[0], ZVOP_Matrix_Ndims(mats[0]) - 3);
    for (int view = 0; view < 2; ++view) {
        if (view == 0 ? !want0 : !want1) continue;
        uint8_t* a[3] = {};
        for (int i = 0; i < count && i < 3; ++i)
            a[i] = static_cast<uint8_t*>(view == 0 ? ZVOP_Matrix_Ptr2(mats[i], index)
                                                   : ZVOP_Matrix_Ptr2_HW(mats[i], index));
        if (!a[0]) {
            ALG_LOGE(view == 0 ? "get vir_addr failed, ptrs is NULL\n"
                               : "get phy_addr failed, ptrs is NULL\n");
            return ZVOP_EFAIL;
        }
        // One matrix holds all planes, so the other addresses follow from the first. For YUV420
        // with stride 1920 and height 1080 hs is 2073600: U starts there and V at 2592000, a
        // quarter of hs later. Planar formats step by the matrix's own channel step instead, which
        // need not equal hs.
        if (count == 1) {
            if (cs == ZVOP_IVS_COLORSPACE_YUV420) {
                a[1] = a[0] + hs;
                a[2] = a[0] + hs * 5 / 4;
            } else if (planar) {
                a[1] = a[0] + cstep;
                a[2] = a[0] + 2 * cstep;
            } else if (cs == ZVOP_IVS_COLORSPACE_YUV420SP ||
                       cs == ZVOP_IVS_COLORSPACE_YUV420SP_VU) {
                a[1] = a[0] + hs;
            }
        }
        if (view == 0) {
            pic->buffer_addr1.addr1 = a[0];
            pic->buffer_addr1.addr2 = a[1];
            pic->buffer_addr1.addr3 = a[2];
        } else {
            pic->buffer_addr2.addr1 = reinterpret_cast<uintptr_t>(a[0]);
            pic->buffer_addr2.addr2 = reinterpret_cast<uintptr_t>(a[1]);
            pic->buffer_addr2.addr3 = reinterpret_cast<uintptr_t>(a[2]);
        }
    }
    return 0;
}

}  // namespace

extern "C" {

int ZVOP_MatrixArray_Construct_ZvivsPicImg_Index4d(zvop_matrix_t* mat, int32_t mat_num,
                                                   zvivs_pic_t* ivs_img, uint32_t flags,
                                                   int32_t index, int32_t color_space) {
    ALG_CHECK_TEXT(mat != NULL && mat_num > 0 && mat_num <= 3,
                   "mat != NULL && mat_num > 0 && mat_num <= 3");
    // Validity and the four axes are checked first because the size and step queries below rely on
    // them.
    for (int i = 0; i < mat_num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(mat[i]) != 0, "ZVOP_Matrix_Is_Valid(mat[i]) != 0");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(mat[i]) == 4, "ZVOP_Matrix_Ndims(mat[i]) == 4");
    }
    ALG_CHECK(ivs_img != NULL);
    int rc = checkFlags(flags);
    if (rc != 0) return rc;
    const int number = ZVOP_Matrix_Size(mat[0], 0);
    ALG_CHECK_TEXT(index < number && index >= 0, "index < number");
    const int channel = ZVOP_Matrix_Size(mat[0], 1);
    const uint32_t type = static_cast<uint32_t>(ZVOP_Matrix_Type(mat[0]));
    int height = ZVOP_Matrix_Size(mat[0], 2);
    const int cs = color_space;
    if (cs >= 0 && cs <= 3) ALG_CHECK(channel == 1 && ZVOP_MATRIX_TYPE_CHANNEL(type) == 1);
    // A single YUV420 matrix stacks the chroma rows under the luma rows, 3/2 of the picture
    // height: 1620 rows make a picture of 1080. With three matrices the first is the luma plane
    // and its height is the picture's.
    if (cs == ZVOP_IVS_COLORSPACE_YUV420) {
        ALG_CHECK((mat_num == 1) || (mat_num == 3));
        if (mat_num == 1) {
            ALG_CHECK(height % 3 == 0);
            height = height * 2 / 3;
        } else {
            ALG_CHECK(height % 2 == 0);
        }
    } else if (cs == ZVOP_IVS_COLORSPACE_Y) {
        ALG_CHECK(mat_num == 1);
    } else if (cs == ZVOP_IVS_COLORSPACE_YUV420SP || cs == ZVOP_IVS_COLORSPACE_YUV420SP_VU) {
        ALG_CHECK((mat_num == 1) || (mat_num == 2));
        if (mat_num == 1) height = height * 2 / 3;
    } else if (cs == ZVOP_IVS_COLORSPACE_RGB || cs == ZVOP_IVS_COLORSPACE_BGR) {
        ALG_CHECK((channel == 1 && ZVOP_MATRIX_TYPE_CHANNEL(type) == 3) ||
                  (channel == 3 && ZVOP_MATRIX_TYPE_CHANNEL(type) == 1));
    } else if (cs == ZVOP_IVS_COLORSPACE_RGBP || cs == ZVOP_IVS_COLORSPACE_BGRP || cs == 112) {
        ALG_CHECK_TEXT(mat_num == 1 || mat_num == 3, "(mat_num == 1) || (mat_num == 3)");
        // Channels past the third are accepted but get no address, as the record has room for
        // three.
        ALG_CHECK(channel >= 3 && ZVOP_MATRIX_TYPE_CHANNEL(type) == 1);
    } else if (cs == ZVOP_IVS_COLORSPACE_RGBA) {
        ALG_CHECK((channel == 1 && ZVOP_MATRIX_TYPE_CHANNEL(type) == 4) ||
                  (channel == 4 && ZVOP_MATRIX_TYPE_CHANNEL(type) == 1));
    }
    // The zeros select channel 0, row 0 and column 0, where picture index begins.
    const int32_t at[4] = {index, 0, 0, 0};
    const Layout l{ZVOP_Matrix_Size(mat[0], 3), height, ZVOP_Matrix_Stepi(mat[0], 2), cs};
    return describe(mat, mat_num, at, l, flags, ivs_img);
}

int ZVOP_Matrix_Construct_ZvivsPicImg_Index4d(zvop_matrix_t mat, zvivs_pic_t* ivs_img,
                                              uint32_t flags, int32_t index, int32_t color_space) {
    return ZVOP_MatrixArray_Construct_ZvivsPicImg_Index4d(&mat, 1, ivs_img, flags, index,
                                                          color_space);
}

int ZVOP_Matrix_Construct_ZvivsPicImg_Index5d(zvop_matrix_t mat, zvivs_pic_t* ivs_img,
                                              uint32_t flags, int32_t num, int32_t d,
                                              int32_t color_space) {
    ALG_CHECK(ZVOP_Matrix_Is_Valid(mat) != 0);
    ALG_CHECK(ZVOP_Matrix_Ndims(mat) == 5);
    ALG_CHECK(ivs_img != NULL);
    int rc = checkFlags(flags);
    if (rc != 0) return rc;
    const int channel = ZVOP_Matrix_Size(mat, 2);
    const uint32_t type = static_cast<uint32_t>(ZVOP_Matrix_Type(mat));
    const int cs = color_space;
    const bool yuvOrY = cs >= 0 && cs <= 3;
    const bool planar = cs == ZVOP_IVS_COLORSPACE_RGBP || cs == ZVOP_IVS_COLORSPACE_BGRP;
    const bool packed = (cs == ZVOP_IVS_COLORSPACE_RGB || cs == ZVOP_IVS_COLORSPACE_BGR) &&
                        channel == 1 && ZVOP_MATRIX_TYPE_CHANNEL(type) == 3;
    ALG_CHECK_TEXT(
        yuvOrY || planar || packed,
        "(ZVOP_IVS_COLORSPACE_YUV420 == color_space || ... ) || (channel == 1 && "
        "ZVOP_MATRIX_TYPE_CHANNEL(type) == 3 && ((ZVOP_IVS_COLORSPACE_RGB == color_space) || "
        "(ZVOP_IVS_COLORSPACE_BGR == color_space)))");
    const int number = ZVOP_Matrix_Size(mat, 0), depth = ZVOP_Matrix_Size(mat, 1);
    ALG_CHECK_TEXT(num < number && num >= 0, "num < number");
    ALG_CHECK_TEXT(d < depth && d >= 0, "d < depth");
    int height = ZVOP_Matrix_Size(mat, 3);
    // This layout takes one matrix, so the codes other than Y carry their chroma rows in it and
    // shrink to two thirds, 1620 rows to 1080; Y keeps its height.
    if (yuvOrY) {
        ALG_CHECK(channel == 1 && ZVOP_MATRIX_TYPE_CHANNEL(type) == 1);
        if (cs == ZVOP_IVS_COLORSPACE_YUV420) ALG_CHECK(height % 3 == 0);
        if (cs != ZVOP_IVS_COLORSPACE_Y) height = height * 2 / 3;
    }
    if (planar) ALG_CHECK(channel == 3 && ZVOP_MATRIX_TYPE_CHANNEL(type) == 1);
    const int32_t at[5] = {num, d, 0, 0, 0};
    const Layout l{ZVOP_Matrix_Size(mat, 4), height, ZVOP_Matrix_Stepi(mat, 3), cs};
    return describe(&mat, 1, at, l, flags, ivs_img);
}

}  // extern "C"
