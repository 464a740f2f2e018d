/* Flat interface of images: one to four plane matrices of a colour space with a region of interest,
 * and the images over the plug-in's picture records. */
#ifndef KV_PLUGIN_DATA_ZVOP_IMAGE_H
#define KV_PLUGIN_DATA_ZVOP_IMAGE_H

#include "plugins/common/data/zvop_types.h"
#include "shared/vds/zvivs_pic.h"

#ifdef __cplusplus
extern "C" {
#endif

int ZVOP_Image_Create(zvop_image_t* image, int32_t width, int32_t height, int32_t color_space,
                      uint32_t type, const zvop_matrix_t* matrices, int32_t num_matrix,
                      int32_t owned);
int ZVOP_Image_Destroy(zvop_image_t image);
int ZVOP_Image_Is_Valid(zvop_image_t image);
int ZVOP_Image_Width(zvop_image_t image);
int ZVOP_Image_Height(zvop_image_t image);
int ZVOP_Image_Type(zvop_image_t image);
int ZVOP_Image_MatrixNumber(zvop_image_t image);
int ZVOP_Image_ColorSpace(zvop_image_t image);
zvop_matrix_t ZVOP_Image_GetMatrix(zvop_image_t image, int32_t i);
int ZVOP_Image_SetROI(zvop_image_t image, const int32_t* rect);
int ZVOP_Image_GetROI(zvop_image_t image, int32_t* rect);
int ZVOP_Image_HasValidROI(zvop_image_t image);

int ZVOP_Image_Colorspace_zvop2zvivs(int32_t color_space);
int ZVOP_Image_Colorspace_zvivs2zvop(int32_t color_space);

int ZVOP_Image_Create_FromZVivsPicImg(zvop_image_t* image, const zvivs_pic_t* ivs_img,
                                      uint32_t flags);
int ZVOP_Image_ReCreate_FromZVivsPicImg(zvop_image_t image, const zvivs_pic_t* ivs_img);
int ZVOP_Image_SmartCreate_FromZVivsPicImg(zvop_image_t* image, const zvivs_pic_t* ivs_img,
                                           uint32_t flags);
int ZVOP_Image_Construct_ZvivsPicImg_Local(zvop_image_t image, zvivs_pic_t* ivs_img, uint32_t flags,
                                           int32_t use_roi);
int ZVOP_Image_Construct_ZvivsPicImg(zvop_image_t image, zvivs_pic_t* ivs_img, uint32_t flags,
                                     int32_t use_roi);
int ZVOP_Image_Construct_ZvivsPicImg_Rect(zvop_image_t image, zvivs_pic_t* ivs_img, uint32_t flags,
                                          const ZVOP_Rect_t* rect);

/* One picture of a batch of 4-D (N x C x H x W) matrices, or of one 5-D (N x D x C x H x W) matrix.
 */
int ZVOP_MatrixArray_Construct_ZvivsPicImg_Index4d(zvop_matrix_t* mat, int32_t mat_num,
                                                   zvivs_pic_t* ivs_img, uint32_t flags,
                                                   int32_t index, int32_t color_space);
int ZVOP_Matrix_Construct_ZvivsPicImg_Index4d(zvop_matrix_t mat, zvivs_pic_t* ivs_img,
                                              uint32_t flags, int32_t index, int32_t color_space);
int ZVOP_Matrix_Construct_ZvivsPicImg_Index5d(zvop_matrix_t mat, zvivs_pic_t* ivs_img,
                                              uint32_t flags, int32_t num, int32_t d,
                                              int32_t color_space);

#ifdef __cplusplus
}
#endif

#endif
