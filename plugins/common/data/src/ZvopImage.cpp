#include <cstdio>
#include <new>

#include "plugins/common/data/SyncImage.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/src/HandleRegistry.h"
#include "plugins/common/data/src/ImageLayouts.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

SyncImage* syncImageOf(void* handle) {
    if (!kvdata::isLiveHandle(handle, kvdata::HandleKind::Image)) return nullptr;
    auto* img = static_cast<SyncImage*>(handle);
    return img->magic == SyncImage::kMagic ? img : nullptr;
}

int internalColorSpace(int32_t cs, int elementSize) {
    if (cs == 1 && elementSize == 2) return 25;
    return ZVOP_Image_Colorspace_zvop2zvivs(cs);
}

namespace {

bool evenAligned(int cs, int32_t w, int32_t h, const char** text) {
    switch (cs) {
        case 0:
        case 12:
        case 15:
        case 19:
            *text = "width % 2 == 0 && height % 2 == 0";
            return w % 2 == 0 && h % 2 == 0;
        case 1:
        case 2:
        case 20:
            *text = "width % 2 == 0";
            return w % 2 == 0;
        case 27:
            if (h % 2 != 0) {
                *text = "height % 2 == 0";
                return false;
            }
            *text = "width % 4 == 0";
            return w % 4 == 0;
        case 28:
            *text = "width % 4 == 0";
            return w % 4 == 0;
        case 39:
        case 188:
            *text = "height % 2 == 0";
            return h % 2 == 0;
        default:
            return true;
    }
}

SyncImage* newImage(int32_t w, int32_t h, int cs, uint32_t type) {
    auto* img = new (std::nothrow) SyncImage();
    if (!img) return nullptr;
    img->width = w;
    img->height = h;
    img->color_space = cs;
    img->type = type;
    img->roi = {0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1)};
    return img;
}

void destroyImage(SyncImage* img) {
    kvdata::unregisterHandle(img);
    img->magic = SyncImage::kDeadMagic;
    if (img->owned == 1) {
        for (int i = 0; i < img->num_matrix; ++i)
            if (img->matrices[i]) ZVOP_Matrix_Destroy(img->matrices[i]);
    }
    delete img;
}

}  // namespace

extern "C" {

int ZVOP_Image_Colorspace_zvop2zvivs(int32_t cs) {
    static const int kLow[9] = {0, 3, 12, 15, 8, 16, 17, 18, 26};
    if (cs >= 0 && cs <= 8) return kLow[cs];
    switch (cs) {
        case 101:
            return 14;
        case 102:
            return 21;
        case 103:
            return 22;
        case 104:
            return 23;
        case 105:
            return 180;
        case 111:
            return 20;
        case 112:
            return 7;
        case 113:
            return 1;
        case 114:
            return 39;
        case 115:
            return 28;
        case 116:
            return 74;
        case 117:
            return 113;
        case 119:
            return 27;
        default:
            break;
    }
    if (cs > 100 && cs < 200) return cs;
    ALG_LOGE("invalid color space %d.\n", cs);
    return 190;
}

int ZVOP_Image_Colorspace_zvivs2zvop(int32_t code) {
    switch (code) {
        case 0:
            return 0;
        case 3:
        case 25:
            return 1;
        case 12:
            return 2;
        case 15:
            return 3;
        case 8:
            return 4;
        case 16:
            return 5;
        case 17:
            return 6;
        case 18:
            return 7;
        case 26:
            return 8;
        case 14:
            return 101;
        case 21:
            return 102;
        case 22:
            return 103;
        case 23:
            return 104;
        case 180:
        case 13:
            return 105;
        case 20:
            return 111;
        case 7:
            return 112;
        case 1:
            return 113;
        case 39:
            return 114;
        case 28:
            return 115;
        case 74:
            return 116;
        case 113:
            return 117;
        case 27:
            return 119;
        default:
            break;
    }
    ALG_LOGE("invalid color space %d.\n", code);
    return ZVOP_IVS_COLORSPACE_NR;
}

int ZVOP_Image_Is_Valid(zvop_image_t image) {
    return syncImageOf(image) ? 1 : 0;
}

int ZVOP_Image_Create(zvop_image_t* image, int32_t width, int32_t height, int32_t color_space,
                      uint32_t type, const zvop_matrix_t* matrices, int32_t num_matrix,
                      int32_t owned) {
    ALG_CHECK(image != NULL);
    *image = nullptr;
    ALG_CHECK(width > 0);
    ALG_CHECK(height > 0);
    ALG_CHECK((color_space >= 0 && color_space < ZVOP_IVS_COLORSPACE_NR) ||
              (color_space > 100 && color_space < 200));
    ALG_CHECK(ZVOP_MATRIX_TYPE_CHANNEL(type) == 1);
    ALG_CHECK(SyncMatrix::element_size(type) > 0);
    ALG_CHECK(num_matrix >= 0 && num_matrix <= SyncImage::max_matrix);
    int zvivs_color = internalColorSpace(color_space, SyncMatrix::element_size(type));
    const char* evenText = "";
    if (!evenAligned(zvivs_color, width, height, &evenText)) {
        ALG_LOGE("check parameter \"%s\" failed!\n", evenText);
        return ZVOP_EPARAM;
    }
    const bool given = num_matrix > 0 && matrices != nullptr;
    SyncMatrix* planes[SyncImage::max_matrix] = {};
    if (given) {
        for (int m = 0; m < num_matrix; ++m) {
            ALG_CHECK_TEXT(matrices[m] != NULL, "matrix[m] != NULL");
            planes[m] = syncMatrixOf(matrices[m]);
            ALG_CHECK_TEXT(planes[m] != NULL, "ZVOP_Matrix_Is_Valid(matrix[m]) != 0");
            if (zvivs_color <= 189)
                ALG_CHECK_TEXT(ZVOP_MATRIX_TYPE_BASE(planes[m]->type) == type,
                               "ZVOP_MATRIX_TYPE_BASE(((SyncMatrix *)matrix[m])->type()) == type");
        }
        int rc = kvdata::checkLayout(zvivs_color, width, height, type, planes, num_matrix);
        if (rc == kvdata::kNoLayout) {
            if (zvivs_color == ZVIVS_COLORSPACE_GBRP || (zvivs_color > 100 && zvivs_color < 200)) {
                ALG_CHECK(owned == 1);
            } else {
                ALG_LOGE("check parameter \"%s\" failed!\n",
                         "(zvivs_color > 100 && zvivs_color < 200) || zvivs_color == "
                         "ZVIVS_COLORSPACE_GBRP");
                return ZVOP_EPARAM;
            }
        } else if (rc != 0) {
            return rc;
        }
    }
    SyncImage* img = newImage(width, height, zvivs_color, type);
    if (!img) return ZVOP_EFAIL;
    if (given) {
        for (int m = 0; m < num_matrix; ++m) img->matrices[m] = planes[m];
        img->num_matrix = num_matrix;
        img->owned = owned;
    } else {
        img->owned = 1;
        if (kvdata::buildPlanes(zvivs_color, width, height, type, num_matrix == 1, img->matrices,
                                &img->num_matrix) != 0) {
            destroyImage(img);
            return ZVOP_EFAIL;
        }
    }
    kvdata::registerHandle(img, kvdata::HandleKind::Image);
    *image = img;
    return 0;
}

#define IMAGE_CHECK(h)                            \
    ALG_CHECK_TEXT((h) != NULL, "image != NULL"); \
    SyncImage* img = syncImageOf(h);              \
    ALG_CHECK_TEXT(img != NULL, "ZVOP_Image_Is_Valid(image) != 0")

int ZVOP_Image_Destroy(zvop_image_t image) {
    IMAGE_CHECK(image);
    destroyImage(img);
    return 0;
}

int ZVOP_Image_Width(zvop_image_t image) {
    IMAGE_CHECK(image);
    return img->width;
}

int ZVOP_Image_Height(zvop_image_t image) {
    IMAGE_CHECK(image);
    return img->height;
}

int ZVOP_Image_Type(zvop_image_t image) {
    IMAGE_CHECK(image);
    return static_cast<int>(img->type);
}

int ZVOP_Image_MatrixNumber(zvop_image_t image) {
    IMAGE_CHECK(image);
    return img->num_matrix;
}

int ZVOP_Image_ColorSpace(zvop_image_t image) {
    IMAGE_CHECK(image);
    return ZVOP_Image_Colorspace_zvivs2zvop(img->color_space);
}

zvop_matrix_t ZVOP_Image_GetMatrix(zvop_image_t image, int32_t i) {
    SyncImage* img = syncImageOf(image);
    if (!img || i < 0 || i >= img->num_matrix) return nullptr;
    return img->matrices[i];
}

int ZVOP_Image_SetROI(zvop_image_t image, const int32_t* rect) {
    IMAGE_CHECK(image);
    return kvdata::setRoi(img, rect);
}

int ZVOP_Image_GetROI(zvop_image_t image, int32_t* rect) {
    IMAGE_CHECK(image);
    ALG_CHECK(rect != NULL);
    rect[0] = img->roi.ulx;
    rect[1] = img->roi.uly;
    rect[2] = img->roi.lrx;
    rect[3] = img->roi.lry;
    return 0;
}

int ZVOP_Image_HasValidROI(zvop_image_t image) {
    SyncImage* img = syncImageOf(image);
    return img ? kvdata::roiIsValid(img) : 0;
}

}  // extern "C"
