// The flat CNN input preparation entry: the argument checks, then the handle's operator.
#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

// Groups the planar layout with the two interleaved-chroma ones. In all three, chroma has half the
// resolution in both directions, which is why checkLayout asks for even sizes.
bool isYuv420(uint32_t cs) {
    return cs == ZVOP_IVS_COLORSPACE_YUV420 || cs == ZVOP_IVS_COLORSPACE_YUV420SP ||
           cs == ZVOP_IVS_COLORSPACE_YUV420SP_VU;
}

// Checks that the shape and channel count of the destination suit the requested colour space. type
// is the element type of list[0], and outside the split-plane case list[0] is the only matrix
// examined. A colour space that matches no branch passes without a layout check.
int checkLayout(zvop_matrix_t* list, uint32_t count, const zvivs_alg_utils_cnnpre_param_tag* ctrl,
                uint32_t type) {
    const uint32_t cs = ctrl->dst_cs;
    const int channels = ZVOP_MATRIX_TYPE_CHANNEL(type);
    zvop_matrix_t dst = list[0];
    if (isYuv420(cs)) {
        if (ctrl->dst_matrix_num) {
            for (uint32_t i = 0; i < count; ++i) {
                ALG_CHECK_TEXT(ZVOP_Matrix_Size(list[i], 1) == 1,
                               "ZVOP_Matrix_Size(mat_array[i], 1) == 1");
                ALG_CHECK_TEXT(ZVOP_Matrix_Size(list[i], 3) % 2 == 0,
                               "ZVOP_Matrix_Size(mat_array[i], 3) % 2 == 0");
            }
            // With separate matrices, planar YUV420 needs three (Y, U, V), while the semi-planar
            // forms need two, Y and interleaved chroma.
            if (cs == ZVOP_IVS_COLORSPACE_YUV420)
                ALG_CHECK(ctrl->dst_matrix_num == 3);
            else
                ALG_CHECK(ctrl->dst_matrix_num == 2);
        } else {
            ALG_CHECK(ZVOP_Matrix_Size(dst, 1) == 1);
            ALG_CHECK(ZVOP_Matrix_Size(dst, 3) % 2 == 0);
            // In a single matrix the chroma rows sit below the luma rows, so the stored height is
            // 1.5 times the picture height. A 5-D destination has its height one dimension further
            // on.
            int dst_height15 = ZVOP_Matrix_Size(dst, ZVOP_Matrix_Ndims(dst) == 5 ? 3 : 2);
            int dst_height = dst_height15 * 2 / 3;
            // Integer division drops remainders, so multiplying back shows whether the height was
            // a true 1.5 multiple. 1620 gives 1080 and returns to 1620; 1621 also gives 1080 but
            // returns to 1620 and is refused.
            ALG_CHECK((dst_height * 3 / 2) == dst_height15 && dst_height % 2 == 0);
        }
        ALG_CHECK_TEXT(channels == 1, "ZVOP_MATRIX_TYPE_CHANNEL(dst_mat_type) == 1");
    } else if (cs == ZVOP_IVS_COLORSPACE_Y) {
        ALG_CHECK(ZVOP_Matrix_Size(dst, 1) == 1);
        ALG_CHECK_TEXT(channels == 1, "ZVOP_MATRIX_TYPE_CHANNEL(dst_mat_type) == 1");
    } else if (cs == ZVOP_IVS_COLORSPACE_RGB || cs == ZVOP_IVS_COLORSPACE_BGR) {
        // The product accepts both ways of storing three values per pixel: one plane of 3-channel
        // elements or three planes of 1-channel elements.
        ALG_CHECK_TEXT(ZVOP_Matrix_Size(dst, 1) * channels == 3,
                       "ZVOP_Matrix_Size(dst, 1) * ZVOP_MATRIX_TYPE_CHANNEL(dst_mat_type) == 3");
    } else if (cs == ZVOP_IVS_COLORSPACE_RGBP || cs == ZVOP_IVS_COLORSPACE_BGRP) {
        ALG_CHECK(ZVOP_Matrix_Size(dst, 1) >= 3);
        ALG_CHECK_TEXT(channels == 1, "ZVOP_MATRIX_TYPE_CHANNEL(dst_mat_type) == 1");
    } else if (cs == ZVOP_IVS_COLORSPACE_RGBA || cs == ZVOP_IVS_COLORSPACE_BGRA) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Size(dst, 1) * channels == 4,
                       "ZVOP_Matrix_Size(dst, 1) * ZVOP_MATRIX_TYPE_CHANNEL(dst_mat_type) == 4");
    }
    return 0;
}

}  // namespace

// The meaning of rect depends on dst_rect_flag. With 0 it holds optional source regions, with 1
// destination regions, and with 2 src_num source regions followed by src_num destination regions,
// so the array needs twice as many entries. dst is one matrix, or an array of matrices when
// dst_matrix_num is nonzero.
extern "C" int ZVIVS_ALG_Utils_CnnPreProcess(ZVIVS_ALG_UTILS_HANDLE handle, zvop_image_t* src_image,
                                             const ZVOP_Rect_t* rect, uint32_t src_num, void* dst,
                                             const CNNPreProcessParam* param,
                                             zvivs_alg_utils_cnnpre_param_tag* ctrl) {
    ALG_CHECK(handle != NULL);
    AlgUtilsPlatform* platform = algUtilsPlatformOf(handle);
    ALG_CHECK_TEXT(platform != NULL, "handle is a live operator handle");
    ALG_CHECK(src_image != NULL);
    ALG_CHECK(src_num > 0 && src_num <= 512);
    ALG_CHECK(param != NULL);
    ALG_CHECK(ctrl != NULL);
    ALG_CHECK(ctrl->dst_rect_flag == 0 || ctrl->dst_rect_flag == 1 || ctrl->dst_rect_flag == 2);
    if (ctrl->dst_rect_flag != 0) {
        ALG_CHECK(ctrl->dst_fill_flag == 0 || ctrl->dst_fill_flag == 1 || ctrl->dst_fill_flag == 2);
        ALG_CHECK(rect != NULL);
        // Colour conversion parameters are optional, but when given together with destination
        // regions they can't ask for a fixed scale.
        if (param->csc_param)
            ALG_CHECK(param->csc_param->is_fixed_scale == 0 && ctrl->dst_rect_flag != 0);
    } else {
        // Fill flag 1 is accepted only together with destination regions.
        ALG_CHECK(ctrl->dst_fill_flag == 0 || ctrl->dst_fill_flag == 2);
    }
    const ZVOP_Rect_t* src_rect = (rect && ctrl->dst_rect_flag != 1) ? rect : nullptr;
    for (uint32_t i = 0; i < src_num; ++i) {
        ALG_CHECK_TEXT(ZVOP_Image_Is_Valid(src_image[i]), "ZVOP_Image_Is_Valid(src_image[i])");
        ALG_CHECK_TEXT(ZVOP_Image_Type(src_image[i]) == ZVOP_MATRIX_8U,
                       "ZVOP_Image_Type(src_image[i]) == ZVOP_MATRIX_8U");
        if (src_rect) {
            ALG_CHECK(src_rect[i].ul.x < src_rect[i].lr.x && src_rect[i].ul.y < src_rect[i].lr.y);
            // The lower right corner is inclusive: for an image 640 wide the largest lr.x is 639.
            // As the corners must also differ, a region spans at least two pixels each way.
            ALG_CHECK(src_rect[i].ul.x >= 0 && src_rect[i].lr.x < ZVOP_Image_Width(src_image[i]));
            ALG_CHECK(src_rect[i].ul.y >= 0 && src_rect[i].lr.y < ZVOP_Image_Height(src_image[i]));
        }
    }
    // Wraps the lone matrix as a list of one, so that the later checks can use list and count for
    // both forms of dst.
    zvop_matrix_t single = dst;
    zvop_matrix_t* list = ctrl->dst_matrix_num ? static_cast<zvop_matrix_t*>(dst) : &single;
    const uint32_t count = ctrl->dst_matrix_num ? ctrl->dst_matrix_num : 1;
    if (ctrl->dst_matrix_num == 0) {
        ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(dst), "ZVOP_Matrix_Is_Valid(dst)");
        ALG_CHECK(ZVOP_Matrix_Ndims(dst) == 4 || ZVOP_Matrix_Ndims(dst) == 5);
    } else {
        ALG_CHECK_TEXT(list != NULL, "dst != NULL");
        for (uint32_t i = 0; i < count; ++i) {
            ALG_CHECK_TEXT(ZVOP_Matrix_Is_Valid(list[i]), "ZVOP_Matrix_Is_Valid(mat_array[i])");
            ALG_CHECK_TEXT(
                ZVOP_Matrix_Ndims(list[i]) == 4 || ZVOP_Matrix_Ndims(list[i]) == 5,
                "ZVOP_Matrix_Ndims(mat_array[i]) == 4 || ZVOP_Matrix_Ndims(mat_array[i]) == 5");
        }
    }
    // With flag 2 and 4 source images, entries 0 to 3 are source regions and entries 4 to 7
    // destination regions.
    const ZVOP_Rect_t* dst_rect =
        ctrl->dst_rect_flag == 1 ? rect : (ctrl->dst_rect_flag == 2 ? rect + src_num : nullptr);
    if (ctrl->dst_matrix_num == 0 && ZVOP_Matrix_Ndims(dst) == 5) {
        // A 5-D destination spreads the images over dimensions 0 and 2. With 16 images and
        // dimension 2 equal to 8, the remainder is 0 and dimension 0 must be at least 2.
        ALG_CHECK((src_num % ZVOP_Matrix_Size(dst, 2)) == 0);
        ALG_CHECK(ZVOP_Matrix_Size(dst, 0) * ZVOP_Matrix_Size(dst, 2) >= (int)src_num);
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            if (ctrl->dst_matrix_num)
                ALG_CHECK_TEXT(ZVOP_Matrix_Size(list[i], 0) >= (int)src_num,
                               "ZVOP_Matrix_Size(mat_array[i], 0) >= (int)src_num");
            else
                ALG_CHECK(ZVOP_Matrix_Size(dst, 0) >= (int)src_num);
        }
        if (dst_rect) {
            for (uint32_t i = 0; i < src_num; ++i)
                ALG_CHECK(dst_rect[i].ul.x < dst_rect[i].lr.x &&
                          dst_rect[i].ul.y < dst_rect[i].lr.y);
        }
    }
    const uint32_t dst_mat_type = static_cast<uint32_t>(ZVOP_Matrix_Type(list[0]));
    int rc = checkLayout(list, count, ctrl, dst_mat_type);
    if (rc != 0) return rc;
    // The caller must fill in the size field; a parameter struct of a different size is refused
    // before its data type is read.
    ALG_CHECK(param->size == sizeof(*param));
    switch (param->dest_data_type) {
        case CNN_PREPROCESS_DEST_DEFAULT:
            // The condition can't hold inside this case, so the default value is refused and the
            // caller has to name a data type.
            ALG_CHECK(param->dest_data_type != CNN_PREPROCESS_DEST_DEFAULT);
            break;
        case CNN_PREPROCESS_DEST_FLOAT32:
            ALG_CHECK(ZVOP_MATRIX_TYPE_BASE(dst_mat_type) == ZVOP_MATRIX_32F);
            break;
        case CNN_PREPROCESS_DEST_INT8:
            ALG_CHECK((ZVOP_MATRIX_TYPE_BASE(dst_mat_type) == ZVOP_MATRIX_8U ||
                       ZVOP_MATRIX_TYPE_BASE(dst_mat_type) == ZVOP_MATRIX_8S));
            break;
        case CNN_PREPROCESS_DEST_Q12:
            // Fixed point: a 32-bit integer type that carries 12 fractional bits, so 1.0 is stored
            // as 4096.
            ALG_CHECK(ZVOP_MATRIX_TYPE_BASE(dst_mat_type) == ZVOP_MATRIX_32S &&
                      ZVOP_MATRIX_TYPE_QVAL(dst_mat_type) == 12);
            break;
        case CNN_PREPROCESS_DEST_FLOAT16:
            ALG_CHECK(ZVOP_MATRIX_TYPE_BASE(dst_mat_type) == ZVOP_MATRIX_16F);
            break;
        default:
            break;
    }
    // Float32 and Q12 output can't be combined with the YUV420 family; 8-bit and float16 output
    // are not restricted here.
    if (param->dest_data_type == CNN_PREPROCESS_DEST_FLOAT32 ||
        param->dest_data_type == CNN_PREPROCESS_DEST_Q12)
        ALG_CHECK(ctrl->dst_cs != ZVOP_IVS_COLORSPACE_YUV420 &&
                  ctrl->dst_cs != ZVOP_IVS_COLORSPACE_YUV420SP &&
                  ctrl->dst_cs != ZVOP_IVS_COLORSPACE_YUV420SP_VU);
    ALG_CHECK(ctrl->disable_roi == 0 || ctrl->disable_roi == 1);
    for (int i = 0; i < 10; ++i) ALG_CHECK_TEXT(ctrl->reserved[i] == 0, "ctrl->reserved[i] == 0");
    // Passes on the original rect and dst, not the local src_rect, dst_rect or list, so the
    // operator has to interpret them by the same flags.
    return platform->CnnPreProcess(src_image, rect, src_num, dst, param, ctrl);
}
