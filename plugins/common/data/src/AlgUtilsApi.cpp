// The flat operator functions: argument checks in their fixed order, then the handle's operator.
#include <new>

#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/SyncImage.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

bool hasActive(zvop_matrix_t* list, uint32_t num) {
    return ZVOP_Matrix_HasSubRange(list, static_cast<int32_t>(num)) != 0;
}

}  // namespace

// A handle must be one this library made and has not destroyed.
#define HANDLE_CHECK(h)                                 \
    ALG_CHECK_TEXT((h) != NULL, "handle != NULL");      \
    AlgUtilsPlatform* platform = algUtilsPlatformOf(h); \
    ALG_CHECK_TEXT(platform != NULL, "handle is a live operator handle")

#define CHECK_IN(fn, cond, text)                                                     \
    do {                                                                             \
        if (!(cond)) {                                                               \
            ALG_LOG_AT_FN(1, "Error", fn, "check parameter \"%s\" failed!\n", text); \
            return ZVOP_EPARAM;                                                      \
        }                                                                            \
    } while (0)

extern "C" {

int ZVIVS_ALG_Utils_Create(ZVIVS_ALG_UTILS_HANDLE* handle, const ZVIVS_ALG_Utils_CreatePrm* param) {
    ALG_CHECK(handle != NULL);
    ALG_CHECK(param != NULL);
    ALG_CHECK(param->platform_config != NULL);
    for (int i = 0; i < 8; ++i) ALG_CHECK_TEXT(param->reserved[i] == 0, "param->reserved[i] == 0");
    try {
        IAlgUtils* p = AlgUtilsPlatform::create(*param);
        *handle = p;
        return 0;
    } catch (...) {
        *handle = nullptr;
        return ZVOP_EFAIL;
    }
}

int ZVIVS_ALG_Utils_Destroy(ZVIVS_ALG_UTILS_HANDLE handle) {
    HANDLE_CHECK(handle);
    delete platform;
    return 0;
}

static int dilateErode(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                       zvop_matrix_t* dst, const zvivs_alg_utils_dilate_erode_param_tag* ctrl,
                       int op) {
    const char* fn = "dilate_erode";
    CHECK_IN(fn, handle != NULL, "handle != NULL");
    AlgUtilsPlatform* platform = algUtilsPlatformOf(handle);
    CHECK_IN(fn, platform != NULL, "handle is a live operator handle");
    CHECK_IN(fn, src != NULL, "src != NULL");
    CHECK_IN(fn, dst != NULL, "dst != NULL");
    CHECK_IN(fn, ctrl != NULL, "ctrl != NULL");
    CHECK_IN(fn, num > 0 && num <= 1024, "num > 0 && num <= 1024");
    for (int i = 0; i < 5; ++i) CHECK_IN(fn, ctrl->reserved[i] == 0, "ctrl->reserved[i] == 0");
    CHECK_IN(fn,
             ctrl->point_x < ctrl->kernel_x && 0 < ctrl->kernel_x && ctrl->kernel_x < 16 &&
                 ctrl->point_x >= -1,
             "ctrl->point_x < ctrl->kernel_x && 0 < ctrl->kernel_x && ctrl->kernel_x < 16 && "
             "ctrl->point_x >= -1");
    CHECK_IN(fn,
             ctrl->point_y < ctrl->kernel_y && 0 < ctrl->kernel_y && ctrl->kernel_y < 16 &&
                 ctrl->point_y >= -1,
             "ctrl->point_y < ctrl->kernel_y && 0 < ctrl->kernel_y && ctrl->kernel_y < 16 && "
             "ctrl->point_y >= -1");
    if (ctrl->point_x == -1 || ctrl->point_y == -1) {
        CHECK_IN(fn, (ctrl->kernel_x & 1) == 1, "(ctrl->kernel_x & 1) == 1");
        CHECK_IN(fn, (ctrl->kernel_y & 1) == 1, "(ctrl->kernel_y & 1) == 1");
    }
    CHECK_IN(fn, ctrl->binary_value <= 255, "ctrl->binary_value >= 0 && ctrl->binary_value <= 255");
    for (uint32_t i = 0; i < num; ++i) {
        CHECK_IN(fn, ZVOP_Matrix_Is_Valid(src[i]), "ZVOP_Matrix_Is_Valid(src[i])");
        CHECK_IN(fn, ZVOP_Matrix_Is_Valid(dst[i]), "ZVOP_Matrix_Is_Valid(dst[i])");
        CHECK_IN(fn, ZVOP_Matrix_Ndims(src[i]) == 2, "ZVOP_Matrix_Ndims(src[i]) == 2");
        CHECK_IN(fn, ZVOP_Matrix_Ndims(dst[i]) == 2, "ZVOP_Matrix_Ndims(dst[i]) == 2");
        CHECK_IN(fn, ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i]),
                 "ZVOP_Matrix_Rows(src[i]) == ZVOP_Matrix_Rows(dst[i])");
        CHECK_IN(fn, ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i]),
                 "ZVOP_Matrix_Cols(src[i]) == ZVOP_Matrix_Cols(dst[i])");
        int src_type = ZVOP_Matrix_Type(src[i]), dst_type = ZVOP_Matrix_Type(dst[i]);
        CHECK_IN(fn, src_type == dst_type, "src_type == dst_type");
        CHECK_IN(fn, ZVOP_MATRIX_TYPE_CHANNEL(src_type) == 1,
                 "ZVOP_MATRIX_TYPE_CHANNEL(src_type) == 1");
        CHECK_IN(fn, ZVOP_Matrix_Step(src[i]) % ZVOP_Matrix_ElementSize(src[i]) == 0,
                 "ZVOP_Matrix_Step(src[i]) % ZVOP_Matrix_ElementSize(src[i]) == 0");
        CHECK_IN(fn, ZVOP_Matrix_Step(dst[i]) % ZVOP_Matrix_ElementSize(dst[i]) == 0,
                 "ZVOP_Matrix_Step(dst[i]) % ZVOP_Matrix_ElementSize(dst[i]) == 0");
        if (ctrl->binary_value != 0)
            CHECK_IN(fn, src_type == ZVOP_MATRIX_8U, "src_type == ZVOP_MATRIX_8U");
    }
    CHECK_IN(fn, !hasActive(src, num), "Matrix_Has_Active((zvop_matrix_t *)src, num) == false");
    CHECK_IN(fn, !hasActive(dst, num), "Matrix_Has_Active((zvop_matrix_t *)dst, num) == false");
    return platform->DilateErode(src, num, dst, ctrl, op);
}

int ZVIVS_ALG_Utils_Dilate(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                           zvop_matrix_t* dst, const zvivs_alg_utils_dilate_erode_param_tag* ctrl) {
    return dilateErode(handle, src, num, dst, ctrl, 1);
}

int ZVIVS_ALG_Utils_Erode(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                          zvop_matrix_t* dst, const zvivs_alg_utils_dilate_erode_param_tag* ctrl) {
    return dilateErode(handle, src, num, dst, ctrl, 0);
}

int ZVIVS_ALG_Utils_Arithmetic(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src1,
                               zvop_matrix_t* src2, uint32_t num, zvop_matrix_t* dst,
                               const zvivs_alg_utils_arithmetic_param_tag* ctrl) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src1 != NULL);
    ALG_CHECK(dst != NULL);
    ALG_CHECK(ctrl != NULL);
    ALG_CHECK_TEXT(ctrl->mode <= ZVIVS_ALG_UTILS_ARITHMETIC_MODE_NUMBER,
                   "ctrl->mode >= 0 && ctrl->mode <= ZVIVS_ALG_UTILS_ARITHMETIC_MODE_NUMBER");
    ALG_CHECK(num > 0 && num <= 1024);
    ALG_CHECK(ctrl->mode != ZVIVS_ALG_UTILS_ARITHMETIC_MODE_MULTIPLY &&
              ctrl->mode != ZVIVS_ALG_UTILS_ARITHMETIC_MODE_DIVIDE);
    if (ctrl->mode != 9 && ctrl->mode != 10) ALG_CHECK(src2 != NULL);
    if (ctrl->mode == 1) {
        ALG_CHECK(ctrl->alpha >= 0 && ctrl->alpha <= 1);
        ALG_CHECK(ctrl->beta >= 0 && ctrl->beta <= 1);
        float sum = ctrl->alpha + ctrl->beta;
        ALG_CHECK_TEXT(sum == 1.0f, "(ctrl->alpha + ctrl->beta) == 1");
    }
    for (int i = 0; i < 9; ++i) ALG_CHECK_TEXT(ctrl->reserved[i] == 0, "ctrl->reserved[i] == 0");
    for (uint32_t i = 0; i < num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(src1[i]), "ZVOP_Matrix_Is_Valid(src1[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(dst[i]), "ZVOP_Matrix_Is_Valid(dst[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(src1[i]) == 2, "ZVOP_Matrix_Ndims(src1[i]) == 2");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(dst[i]) == 2, "ZVOP_Matrix_Ndims(dst[i]) == 2");
        ALG_CHECK_TEXT(ZVOP_Matrix_Rows(src1[i]) == ZVOP_Matrix_Rows(dst[i]),
                       "ZVOP_Matrix_Rows(src1[i]) == ZVOP_Matrix_Rows(dst[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Cols(src1[i]) == ZVOP_Matrix_Cols(dst[i]),
                       "ZVOP_Matrix_Cols(src1[i]) == ZVOP_Matrix_Cols(dst[i])");
        if (src2) {
            ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(src2[i]), "ZVOP_Matrix_Is_Valid(src2[i])");
            ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(src2[i]) == 2, "ZVOP_Matrix_Ndims(src2[i]) == 2");
            ALG_CHECK_TEXT(ZVOP_Matrix_Rows(src1[i]) == ZVOP_Matrix_Rows(src2[i]),
                           "ZVOP_Matrix_Rows(src1[i]) == ZVOP_Matrix_Rows(src2[i])");
            ALG_CHECK_TEXT(ZVOP_Matrix_Cols(src1[i]) == ZVOP_Matrix_Cols(src2[i]),
                           "ZVOP_Matrix_Cols(src1[i]) == ZVOP_Matrix_Cols(src2[i])");
            ALG_CHECK_TEXT(ZVOP_Matrix_Type(src1[i]) == ZVOP_Matrix_Type(src2[i]),
                           "ZVOP_Matrix_Type(src1[i]) == ZVOP_Matrix_Type(src2[i])");
        }
        if (ctrl->mode != 10)
            ALG_CHECK_TEXT(ZVOP_Matrix_Type(src1[i]) == ZVOP_Matrix_Type(dst[i]),
                           "ZVOP_Matrix_Type(src1[i]) == ZVOP_Matrix_Type(dst[i])");
    }
    return platform->Arithmetic(src1, src2, num, dst, ctrl);
}

int ZVIVS_ALG_Utils_WarpAffine(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                               zvop_matrix_t* M, zvop_matrix_t* dst,
                               const zvivs_alg_utils_warp_param_tag* ctrl) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(M != NULL);
    ALG_CHECK(dst != NULL);
    ALG_CHECK(num > 0 && num <= 1024);
    ALG_CHECK(ctrl != NULL);
    ALG_CHECK_TEXT(ctrl->borderType <= ZVIVS_ALG_UTILS_BORDER_REPLICATE,
                   "ctrl->borderType >= ZVIVS_ALG_UTILS_BORDER_CONSTANT && ctrl->borderType <= "
                   "ZVIVS_ALG_UTILS_BORDER_REPLICATE");
    ALG_CHECK((ctrl->flags & ZVIVS_ALG_UTILS_WARP_INTER_MASK) ==
              ZVIVS_ALG_UTILS_INTERP_MODE_BILINEAR);
    const bool threeRow = (ctrl->flags & ZVIVS_ALG_UTILS_WARP_POINT_PAIRS) != 0;
    if (threeRow) ALG_CHECK((ctrl->flags & ZVIVS_ALG_UTILS_WARP_INVERSE_MAP) == 0);
    for (int i = 0; i < 6; ++i) ALG_CHECK_TEXT(ctrl->reserved[i] == 0, "ctrl->reserved[i] == 0");
    for (uint32_t i = 0; i < num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(src[i]), "ZVOP_Matrix_Is_Valid(src[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(M[i]), "ZVOP_Matrix_Is_Valid(M[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(dst[i]), "ZVOP_Matrix_Is_Valid(dst[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(src[i]) == 2, "ZVOP_Matrix_Ndims(src[i]) == 2");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(M[i]) == 2, "ZVOP_Matrix_Ndims(M[i]) == 2");
        ALG_CHECK_TEXT(ZVOP_Matrix_Ndims(dst[i]) == 2, "ZVOP_Matrix_Ndims(dst[i]) == 2");
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(src[i]) == ZVOP_Matrix_Type(dst[i]),
                       "ZVOP_Matrix_Type(src[i]) == ZVOP_Matrix_Type(dst[i])");
        if (!threeRow) {
            ALG_CHECK_TEXT(ZVOP_Matrix_Rows(M[i]) == 2, "ZVOP_Matrix_Rows(M[i]) == 2");
            ALG_CHECK_TEXT(ZVOP_Matrix_Cols(M[i]) == 3, "ZVOP_Matrix_Cols(M[i]) == 3");
        } else {
            ALG_CHECK_TEXT(ZVOP_Matrix_Rows(M[i]) == 3, "ZVOP_Matrix_Rows(M[i]) == 3");
            ALG_CHECK_TEXT(ZVOP_Matrix_Cols(M[i]) == 4, "ZVOP_Matrix_Cols(M[i]) == 4");
        }
        int mt = ZVOP_Matrix_Type(M[i]);
        ALG_CHECK_TEXT(mt == ZVOP_MATRIX_32FC1 || mt == ZVOP_MATRIX_64FC1,
                       "ZVOP_Matrix_Type(M[i]) == ZVOP_MATRIX_32FC1 || ZVOP_Matrix_Type(M[i]) == "
                       "ZVOP_MATRIX_64FC1");
    }
    ALG_CHECK_TEXT(!hasActive(src, num), "Matrix_Has_Active((zvop_matrix_t *)src, num) == false");
    ALG_CHECK_TEXT(!hasActive(dst, num), "Matrix_Has_Active((zvop_matrix_t *)dst, num) == false");
    return platform->WarpAffine(src, num, M, dst, ctrl);
}

int ZVIVS_ALG_Utils_BilinearResize(ZVIVS_ALG_UTILS_HANDLE handle, zvop_image_t* src, uint32_t num,
                                   zvop_image_t* dst, uint32_t src_roi, uint32_t dst_roi) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(dst != NULL);
    ALG_CHECK(num > 0 && num <= 1024);
    ALG_CHECK(src_roi == 0 || src_roi == 1);
    ALG_CHECK(dst_roi == 0 || dst_roi == 1);
    for (uint32_t i = 0; i < num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Image_Is_Valid(src[i]), "ZVOP_Image_Is_Valid(src[i])");
        ALG_CHECK_TEXT(ZVOP_Image_Is_Valid(dst[i]), "ZVOP_Image_Is_Valid(dst[i])");
        ALG_CHECK_TEXT(ZVOP_Image_Type(src[i]) == ZVOP_MATRIX_8U,
                       "ZVOP_Image_Type(src[i]) == ZVOP_MATRIX_8U");
        ALG_CHECK_TEXT(ZVOP_Image_Type(dst[i]) == ZVOP_MATRIX_8U,
                       "ZVOP_Image_Type(dst[i]) == ZVOP_MATRIX_8U");
        int scs = ZVOP_Image_ColorSpace(src[i]), dcs = ZVOP_Image_ColorSpace(dst[i]);
        bool lumaOnly = dcs == ZVOP_IVS_COLORSPACE_Y &&
                        (scs == ZVOP_IVS_COLORSPACE_YUV420 || scs == ZVOP_IVS_COLORSPACE_YUV420SP ||
                         scs == ZVOP_IVS_COLORSPACE_YUV420SP_VU);
        if (scs != dcs && !lumaOnly) {
            ALG_LOGE("src_cs must be equal dst_cs, curret src_cs is %d, dst_cs is %d\n", scs, dcs);
            return ZVOP_EFAIL;
        }
    }
    return platform->BilinearResize(src, num, dst, src_roi, dst_roi);
}

int ZVIVS_ALG_Utils_ImageCopy(ZVIVS_ALG_UTILS_HANDLE handle, zvop_image_t* src, uint32_t num,
                              zvop_image_t* dst) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(dst != NULL);
    ALG_CHECK(num > 0 && num <= 1024);
    for (uint32_t i = 0; i < num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Image_Is_Valid(src[i]), "ZVOP_Image_Is_Valid(src[i])");
        ALG_CHECK_TEXT(ZVOP_Image_Is_Valid(dst[i]), "ZVOP_Image_Is_Valid(dst[i])");
        int src_type = ZVOP_Image_Type(src[i]), dst_type = ZVOP_Image_Type(dst[i]);
        ALG_CHECK(src_type == dst_type);
        ALG_CHECK(src_type == ZVOP_MATRIX_8U || src_type == ZVOP_MATRIX_16U);
        ALG_CHECK_TEXT(ZVOP_Image_ColorSpace(src[i]) == ZVOP_Image_ColorSpace(dst[i]),
                       "ZVOP_Image_ColorSpace(src[i]) == ZVOP_Image_ColorSpace(dst[i])");
        int32_t src_rect[4], dst_rect[4];
        ALG_CHECK_TEXT(ZVOP_Image_GetROI(src[i], src_rect) == 0,
                       "ZVOP_Image_GetROI(src[i], &src_rect) == 0");
        ALG_CHECK_TEXT(ZVOP_Image_GetROI(dst[i], dst_rect) == 0,
                       "ZVOP_Image_GetROI(dst[i], &dst_rect) == 0");
        uint32_t src_rect_w = static_cast<uint32_t>(src_rect[2] - src_rect[0] + 1);
        uint32_t src_rect_h = static_cast<uint32_t>(src_rect[3] - src_rect[1] + 1);
        uint32_t dst_rect_w = static_cast<uint32_t>(dst_rect[2] - dst_rect[0] + 1);
        uint32_t dst_rect_h = static_cast<uint32_t>(dst_rect[3] - dst_rect[1] + 1);
        uint32_t src_w = static_cast<uint32_t>(ZVOP_Image_Width(src[i])),
                 src_h = static_cast<uint32_t>(ZVOP_Image_Height(src[i]));
        uint32_t dst_w = static_cast<uint32_t>(ZVOP_Image_Width(dst[i])),
                 dst_h = static_cast<uint32_t>(ZVOP_Image_Height(dst[i]));
        ALG_CHECK(src_rect_w == dst_rect_w);
        ALG_CHECK(src_rect_h == dst_rect_h);
        ALG_CHECK((src_h >= src_rect_h) && (src_rect_h > 0));
        ALG_CHECK((src_w >= src_rect_w) && (src_rect_w > 0));
        ALG_CHECK((dst_h >= dst_rect_h) && (dst_rect_h > 0));
        ALG_CHECK((dst_w >= dst_rect_w) && (dst_rect_w > 0));
    }
    return platform->ImageCopy(src, num, dst);
}

int ZVIVS_ALG_Utils_MagAndAng(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                              zvop_matrix_t* mag, zvop_matrix_t* ang,
                              const zvivs_alg_utils_mag_and_ang_param_tag* ctrl) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(mag != NULL);
    ALG_CHECK(num > 0 && num <= 1024);
    ALG_CHECK(ctrl != NULL);
    ALG_CHECK(ctrl->ksize == 3);
    ALG_CHECK(ctrl->mag_calc_flag == 0 || ctrl->mag_calc_flag == 1);
    ALG_CHECK(ctrl->ang_calc_flag == 0 || ctrl->ang_calc_flag == 1);
    for (uint32_t i = 0; i < num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(src[i]), "ZVOP_Matrix_Is_Valid(src[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(mag[i]), "ZVOP_Matrix_Is_Valid(mag[i])");
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8UC1,
                       "ZVOP_Matrix_Type(src[i]) == ZVOP_MATRIX_8UC1");
        ALG_CHECK_TEXT(ZVOP_Matrix_Type(mag[i]) == ZVOP_MATRIX_16UC1,
                       "ZVOP_Matrix_Type(mag[i]) == ZVOP_MATRIX_16UC1");
        int src_width = ZVOP_Matrix_Cols(src[i]), src_height = ZVOP_Matrix_Rows(src[i]);
        int ndims = ZVOP_Matrix_Ndims(src[i]);
        ALG_CHECK_TEXT(src_width == ZVOP_Matrix_Cols(mag[i]),
                       "src_width == ZVOP_Matrix_Cols(mag[i])");
        ALG_CHECK_TEXT(src_height == ZVOP_Matrix_Rows(mag[i]),
                       "src_height == ZVOP_Matrix_Rows(mag[i])");
        ALG_CHECK_TEXT(ndims == ZVOP_Matrix_Ndims(mag[i]), "ndims == ZVOP_Matrix_Ndims(mag[i])");
        if (ang) {
            ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(ang[i]), "ZVOP_Matrix_Is_Valid(ang[i])");
            ALG_CHECK_TEXT(ZVOP_Matrix_Type(ang[i]) == ZVOP_MATRIX_8UC1,
                           "ZVOP_Matrix_Type(ang[i]) == ZVOP_MATRIX_8UC1");
            ALG_CHECK_TEXT(src_width == ZVOP_Matrix_Cols(ang[i]),
                           "src_width == ZVOP_Matrix_Cols(ang[i])");
            ALG_CHECK_TEXT(src_height == ZVOP_Matrix_Rows(ang[i]),
                           "src_height == ZVOP_Matrix_Rows(ang[i])");
            ALG_CHECK_TEXT(ndims == ZVOP_Matrix_Ndims(ang[i]),
                           "ndims == ZVOP_Matrix_Ndims(ang[i])");
        }
    }
    return platform->MagAndAng(src, num, mag, ang, ctrl);
}

int ZVIVS_ALG_Utils_DataTypeConvert(ZVIVS_ALG_UTILS_HANDLE handle, zvop_matrix_t* src, uint32_t num,
                                    zvop_matrix_t* dst) {
    HANDLE_CHECK(handle);
    ALG_CHECK(src != NULL);
    ALG_CHECK(dst != NULL);
    ALG_CHECK(num > 0 && num <= 1024);
    for (uint32_t i = 0; i < num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(src[i]) == 1, "ZVOP_Matrix_Is_Valid(src[i]) == 1");
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(dst[i]) == 1, "ZVOP_Matrix_Is_Valid(dst[i]) == 1");
        int ndims = ZVOP_Matrix_Ndims(src[i]);
        ALG_CHECK_TEXT(ndims == ZVOP_Matrix_Ndims(dst[i]), "ndims == ZVOP_Matrix_Ndims(dst[i])");
        const int32_t* src_steps = ZVOP_Matrix_Steps(src[i]);
        const int32_t* dst_steps = ZVOP_Matrix_Steps(dst[i]);
        for (int dim = ndims - 1; dim >= 1; --dim) {
            int32_t s0, active_src_length, d0, active_dst_length;
            int ret = ZVOP_Matrix_GetActiveRange(src[i], dim, &s0, &active_src_length);
            ALG_CHECK(ret == 0);
            ALG_CHECK(active_src_length == ZVOP_Matrix_Size(src[i], dim));
            ret = ZVOP_Matrix_GetActiveRange(dst[i], dim, &d0, &active_dst_length);
            ALG_CHECK(ret == 0);
            ALG_CHECK(active_dst_length == ZVOP_Matrix_Size(dst[i], dim));
            if (active_src_length != active_dst_length) {
                for (int d = ndims - 1; d >= 1; --d)
                    std::printf(
                        "ALG_Utils_DataTypeConvert Matrix_Size src [%d]:%d    dst [%d]:%d\n", d,
                        ZVOP_Matrix_Size(src[i], d), d, ZVOP_Matrix_Size(dst[i], d));
            }
            ALG_CHECK(active_src_length == active_dst_length);
            ALG_CHECK(src_steps[0] >= src_steps[dim]);
            ALG_CHECK(dst_steps[0] >= dst_steps[dim]);
        }
        int32_t start, active_src_length, active_dst_length;
        int ret = ZVOP_Matrix_GetActiveRange(src[i], 0, &start, &active_src_length);
        ALG_CHECK(ret == 0);
        ALG_CHECK(start == 0);
        ret = ZVOP_Matrix_GetActiveRange(dst[i], 0, &start, &active_dst_length);
        ALG_CHECK(ret == 0);
        ALG_CHECK(start == 0);
        ALG_CHECK(active_src_length == active_dst_length);
    }
    return platform->DataTypeConvert(src, num, dst);
}

int ZVIVS_ALG_Utils_CRC32_u64(ZVIVS_ALG_UTILS_HANDLE handle, const uint8_t* buf, uint64_t len,
                              uint32_t* crc) {
    HANDLE_CHECK(handle);
    ALG_CHECK(buf != NULL);
    ALG_CHECK(len > 0);
    ALG_CHECK(crc != NULL);
    return platform->CRC32(buf, len, crc);
}

int ZVIVS_ALG_Utils_CRC32(ZVIVS_ALG_UTILS_HANDLE handle, const uint8_t* buf, uint32_t len,
                          uint32_t* crc) {
    return ZVIVS_ALG_Utils_CRC32_u64(handle, buf, static_cast<uint64_t>(len), crc);
}

}  // extern "C"
