// Images over the plug-in's picture records, without copying, and picture records that describe
// images.
#include <cstring>
#include <new>

#include "plugins/common/data/HandleRegistry.h"
#include "plugins/common/data/SyncImage.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace {

struct PlanePlan {
    int rows, cols, step;
    uint32_t type;
};

// The planes a picture of this code is made of; the count, or -1 for a code outside the table.
int picturePlanes(const zvivs_pic_t* pic, PlanePlan* out, uint32_t* imageType) {
    const int W = pic->image_info.width, H = pic->image_info.height, S = pic->image_info.stride;
    const int S2 = pic->image_info.uv_stride;
    const uint32_t u8c2 = ZVOP_MATRIX_MAKETYPE(ZVOP_MATRIX_8U, 2);
    *imageType = ZVOP_MATRIX_8U;
    switch (pic->image_info.color_space) {
        case 0:
        case 19: {
            int cs = S2 ? S2 : S / 2;
            out[0] = {H, W, S, 0};
            out[1] = out[2] = {H / 2, W / 2, cs, 0};
            return 3;
        }
        case 1: {
            int cs = S2 ? S2 : S / 2;
            out[0] = {H, W, S, 0};
            out[1] = out[2] = {H, W / 2, cs, 0};
            return 3;
        }
        case 2:
        case 20:
            out[0] = {H, W, S, u8c2};
            return 1;
        case 3:
        case 4:
        case 5:
        case 9:
        case 10:
        case 11:
            out[0] = {H, W, S, 0};
            return 1;
        case 6:
            out[0] = out[1] = {H, W, S, 0};
            return 2;
        case 7:
        case 16:
        case 18:
            out[0] = out[1] = out[2] = {H, W, S, 0};
            return 3;
        case 8:
        case 17:
            out[0] = {H, W, S, ZVOP_MATRIX_8UC3};
            return 1;
        case 12:
        case 15: {
            // Half the stride is no byte step of an interleaved chroma row; such a value means the
            // stride.
            int cs = (S2 != 0 && S != 2 * S2) ? S2 : S;
            out[0] = {H, W, S, 0};
            out[1] = {H / 2, W / 2, cs, u8c2};
            return 2;
        }
        case 13:
        case 25:
        case 180:
            out[0] = {H, W, S, ZVOP_MATRIX_16U};
            if (pic->image_info.color_space == 25) *imageType = ZVOP_MATRIX_16U;
            return 1;
        case 14:
        case 21:
        case 22:
        case 23:
            out[0] = {H, W, S, ZVOP_MATRIX_8UC4};
            return 1;
        case 26:
            out[0] = out[1] = {H, W, S, ZVOP_MATRIX_16U};
            *imageType = ZVOP_MATRIX_16U;
            return 2;
        default:
            return ZVOP_EFAIL;
    }
}

void* planeCpu(const zvivs_pic_t* pic, int i) {
    const void* a[3] = {pic->buffer_addr1.addr1, pic->buffer_addr1.addr2, pic->buffer_addr1.addr3};
    return const_cast<void*>(a[i]);
}

void* planeHw(const zvivs_pic_t* pic, int i) {
    const uintptr_t a[3] = {pic->buffer_addr2.addr1, pic->buffer_addr2.addr2,
                            pic->buffer_addr2.addr3};
    return reinterpret_cast<void*>(a[i]);
}

int checkPicture(const zvivs_pic_t* ivs_img) {
    const int width = ivs_img->image_info.width, height = ivs_img->image_info.height;
    ALG_CHECK(width > 0 && width <= 65536);
    ALG_CHECK(height > 0 && height <= 65536);
    ALG_CHECK(ivs_img->image_info.stride >= width);
    ALG_CHECK_TEXT(ivs_img->buffer_addr1.addr1 != NULL || ivs_img->buffer_addr2.addr1 != 0,
                   "ivs_img->buffer_addr1.addr1 != NULL || ivs_img->buffer_addr2.addr1 != NULL");
    return 0;
}

void resetRoi(SyncImage* img) {
    img->roi = {0, 0, static_cast<int16_t>(img->width - 1), static_cast<int16_t>(img->height - 1)};
}

int planeCountOf(int code) {
    switch (code) {
        case 0:
        case 1:
        case 7:
        case 16:
        case 18:
        case 19:
            return 3;
        case 6:
        case 12:
        case 15:
        case 26:
            return 2;
        default:
            return 1;
    }
}

}  // namespace

extern "C" {

int ZVOP_Image_Create_FromZVivsPicImg(zvop_image_t* image, const zvivs_pic_t* ivs_img,
                                      uint32_t flags) {
    ALG_CHECK(image != NULL);
    ALG_CHECK(ivs_img != NULL);
    *image = nullptr;
    int rc = checkPicture(ivs_img);
    if (rc != 0) return rc;
    PlanePlan plan[3];
    uint32_t imageType;
    int n = picturePlanes(ivs_img, plan, &imageType);
    if (n < 0) {
        ALG_LOGE("unknown color_space = %d\n", ivs_img->image_info.color_space);
        return ZVOP_EFAIL;
    }
    auto* img = new (std::nothrow) SyncImage();
    if (!img) return ZVOP_EFAIL;
    img->width = ivs_img->image_info.width;
    img->height = ivs_img->image_info.height;
    img->color_space = ivs_img->image_info.color_space;
    img->type = imageType;
    img->owned = 1;
    resetRoi(img);
    for (int i = 0; i < n; ++i) {
        zvop_matrix_t m = nullptr;
        rc = ZVOP_Matrix_Create(&m, plan[i].rows, plan[i].cols, plan[i].step, plan[i].type,
                                planeCpu(ivs_img, i), planeHw(ivs_img, i), flags);
        if (rc != 0) {
            for (int k = 0; k < img->num_matrix; ++k) ZVOP_Matrix_Destroy(img->matrices[k]);
            delete img;
            return rc;
        }
        img->matrices[i] = syncMatrixOf(m);
        img->num_matrix = i + 1;
    }
    kvdata::registerHandle(img, kvdata::HandleKind::Image);
    *image = img;
    return 0;
}

int ZVOP_Image_ReCreate_FromZVivsPicImg(zvop_image_t image, const zvivs_pic_t* ivs_img) {
    ALG_CHECK(image != NULL);
    SyncImage* img = syncImageOf(image);
    ALG_CHECK_TEXT(img != NULL, "ZVOP_Image_Is_Valid(image)");
    ALG_CHECK(ivs_img != NULL);
    int rc = checkPicture(ivs_img);
    if (rc != 0) return rc;
    const int code = ivs_img->image_info.color_space;
    if (code > 26 || code == 24 || code < 0) {
        ALG_LOGE("unknown color_space = %d\n", code);
        return ZVOP_EFAIL;
    }
    const int want = planeCountOf(code);
    if (img->num_matrix != want) {
        ALG_LOGE(
            "check parameter \"%s\" failed!\n",
            want == 3 ? "num_matrix == 3" : (want == 2 ? "num_matrix == 2" : "num_matrix == 1"));
        return ZVOP_EPARAM;
    }
    PlanePlan plan[3];
    uint32_t imageType;
    int n = picturePlanes(ivs_img, plan, &imageType);
    if (n != want) {
        ALG_LOGE("unknown color_space = %d\n", code);
        return ZVOP_EFAIL;
    }
    for (int i = 0; i < n; ++i) {
        int es = SyncMatrix::element_size(plan[i].type);
        int32_t sizes[2] = {plan[i].rows, plan[i].cols};
        int32_t steps[2] = {plan[i].step, es};
        if (ZVOP_Matrix_ReCreate2(img->matrices[i], 2, sizes, steps, plan[i].type,
                                  planeCpu(ivs_img, i), planeHw(ivs_img, i)) != 0)
            return ZVOP_EFAIL;
    }
    img->width = ivs_img->image_info.width;
    img->height = ivs_img->image_info.height;
    img->color_space = code;
    img->type = imageType;
    resetRoi(img);
    return 0;
}

int ZVOP_Image_SmartCreate_FromZVivsPicImg(zvop_image_t* image, const zvivs_pic_t* ivs_img,
                                           uint32_t flags) {
    ALG_CHECK(image != NULL);
    if (*image == nullptr) return ZVOP_Image_Create_FromZVivsPicImg(image, ivs_img, flags);
    return ZVOP_Image_ReCreate_FromZVivsPicImg(*image, ivs_img);
}

}  // extern "C"

namespace {

struct PlaneAddr {
    uint8_t* cpu;
    uint8_t* hw;
    int stride;
};

// Addresses of the planes of an image: one per 2-D plane, one per first-dimension index otherwise.
int collectAddresses(SyncImage* img, bool wantCpu, bool wantHw, PlaneAddr* out) {
    int n = 0;
    for (int p = 0; p < img->num_matrix && n < 3; ++p) {
        SyncMatrix* m = img->matrices[p];
        SyncBuffer* b = m->m_sync_buffer;
        if (wantCpu) b->alloc_ptr();
        if (wantHw) b->alloc_ptr_hw();
        auto* cpu = static_cast<uint8_t*>(b->m_ptr);
        auto* hw = reinterpret_cast<uint8_t*>(b->m_ptr_hw);
        if (m->ndims <= 2) {
            out[n++] = {cpu, hw, m->ndims == 2 ? m->steps[0] : -1};
        } else {
            for (int k = 0; k < m->sizes[0] && n < 3; ++k) {
                size_t off = static_cast<size_t>(k) * m->steps[0];
                out[n++] = {cpu ? cpu + off : nullptr, hw ? hw + off : nullptr, m->steps[1]};
            }
        }
    }
    return n;
}

int stepOf(const SyncMatrix* m) {
    if (m->ndims == 2) return m->steps[0];
    if (m->ndims > 2) return m->steps[1];
    return -1;
}

int channelsOf(int code) {
    switch (code) {
        case 14:
        case 21:
        case 22:
        case 23:
            return 4;
        case 2:
        case 6:
        case 20:
        case 26:
            return 2;
        case 0:
        case 1:
        case 7:
        case 8:
        case 12:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
            return 3;
        default:
            return 1;
    }
}

int checkFlags(uint32_t flag) {
    const uint32_t flag_mask = 0x13u;
    ALG_CHECK((flag & flag_mask) != 0);
    if (flag & 0x10u) ALG_CHECK_TEXT((flag & 0x03u) == 0, "(flag & flag_mask) == 0");
    return 0;
}

// One plane holding a multi-plane layout of `code`: the others follow it in memory, H rows of
// stride S each. The plane count it makes.
int followingPlanes(int code, int H, int S, PlaneAddr* a, int n) {
    if (n != 1) return n;
    size_t hs = static_cast<size_t>(H) * static_cast<size_t>(S);
    auto derive = [&](int i, size_t off, int stride) {
        a[i] = {a[0].cpu ? a[0].cpu + off : nullptr, a[0].hw ? a[0].hw + off : nullptr, stride};
    };
    switch (code) {
        case 0:
        case 19:
            derive(1, hs, S / 2);
            derive(2, hs * 5 / 4, S / 2);
            return 3;
        case 1:
            derive(1, hs, S / 2);
            derive(2, hs * 3 / 2, S / 2);
            return 3;
        case 12:
        case 15:
            derive(1, hs, S);
            return 2;
        case 7:
        case 16:
        case 18:
            derive(1, hs, S);
            derive(2, 2 * hs, S);
            return 3;
        case 26:
            derive(1, hs, S);
            return 2;
        default:
            return n;
    }
}

// The picture's chroma stride for `code`; 0 where the layout has none.
int uvStrideOf(int code, int S, const PlaneAddr* a, int n) {
    switch (code) {
        case 0:
        case 1:
        case 7:
        case 19:
            return n > 1 ? a[1].stride : 0;
        case 12:
        case 15:
            return a[n - 1].stride;
        case 4:
        case 5:
            return S;
        default:
            return 0;
    }
}

// Moves each plane's addresses to the region's upper-left corner, by the rows and bytes the
// layout of `code` gives a pixel in that plane; false for a code without a layout.
bool moveToRoi(int code, const SyncImageRoi& roi, PlaneAddr* a, int n) {
    const size_t x = static_cast<size_t>(roi.ulx), y = static_cast<size_t>(roi.uly);
    size_t off[3] = {0, 0, 0};
    auto rowOff = [&](int i, size_t row, size_t col) {
        off[i] = row * static_cast<size_t>(a[i].stride) + col;
    };
    switch (code) {
        case 0:
        case 19:
            rowOff(0, y, x);
            rowOff(1, y / 2, x / 2);
            rowOff(2, y / 2, x / 2);
            break;
        case 1:
            rowOff(0, y, x);
            rowOff(1, y, x / 2);
            rowOff(2, y, x / 2);
            break;
        case 2:
        case 13:
        case 20:
        case 180:
            rowOff(0, y, 2 * x);
            break;
        case 3:
        case 4:
        case 5:
        case 9:
        case 10:
        case 11:
        case 25:
            rowOff(0, y, x);
            break;
        case 6:
        case 26:
            rowOff(0, y, x);
            rowOff(1, y, x);
            break;
        case 7:
        case 16:
        case 18:
            rowOff(0, y, x);
            rowOff(1, y, x);
            rowOff(2, y, x);
            break;
        case 8:
        case 17:
            rowOff(0, y, 3 * x);
            break;
        case 12:
        case 15:
            rowOff(0, y, x);
            rowOff(1, y / 2, x);
            break;
        case 14:
        case 21:
        case 22:
        case 23:
            rowOff(0, y, 4 * x);
            break;
        case 188:
            rowOff(0, y, x);
            rowOff(1, y / 2, x);
            rowOff(2, y, x);
            break;
        default:
            return false;
    }
    for (int i = 0; i < n; ++i) {
        if (a[i].cpu) a[i].cpu += off[i];
        if (a[i].hw) a[i].hw += off[i];
    }
    return true;
}

}  // namespace

extern "C" {

int ZVOP_Image_Construct_ZvivsPicImg_Local(zvop_image_t image, zvivs_pic_t* ivs_img, uint32_t flags,
                                           int32_t use_roi) {
    SyncImage* sync_image = syncImageOf(image);
    ALG_CHECK_TEXT(sync_image != NULL, "ZVOP_Image_Is_Valid(image) != 0");
    ALG_CHECK(ivs_img != NULL);
    int rc = checkFlags(flags);
    if (rc != 0) return rc;
    int code = sync_image->color_space;
    if (code == 3 && sync_image->type == ZVOP_MATRIX_16U) code = 25;
    const uint32_t mat_type = sync_image->type;
    if (code == 13 || code == 180 || code == 25 || code == 26)
        ALG_CHECK(mat_type == ZVOP_MATRIX_16U);
    else
        ALG_CHECK(mat_type == ZVOP_MATRIX_8U);
    const int num_matrix = sync_image->num_matrix;
    ALG_CHECK_TEXT(num_matrix >= 1, "num_matrix >= 1");
    switch (code) {
        case 0:
        case 1:
        case 19:
            ALG_CHECK(num_matrix == 1 || num_matrix == 2 || num_matrix == 3);
            if (num_matrix == 3)
                ALG_CHECK_TEXT(
                    sync_image->sync_matrix(1)->step == sync_image->sync_matrix(2)->step,
                    "sync_image->sync_matrix(1)->step() == sync_image->sync_matrix(2)->step()");
            break;
        case 6:
        case 26:
            ALG_CHECK(num_matrix == 1 || num_matrix == 2);
            if (num_matrix == 2)
                ALG_CHECK_TEXT(
                    sync_image->sync_matrix(0)->step == sync_image->sync_matrix(1)->step,
                    "sync_image->sync_matrix(0)->step() == sync_image->sync_matrix(1)->step()");
            break;
        case 12:
        case 15:
            ALG_CHECK(num_matrix == 1 || num_matrix == 2);
            break;
        case 7:
        case 16:
        case 18:
            ALG_CHECK(num_matrix == 1 || num_matrix == 3);
            if (num_matrix == 3) {
                ALG_CHECK_TEXT(
                    sync_image->sync_matrix(0)->step == sync_image->sync_matrix(1)->step,
                    "sync_image->sync_matrix(0)->step() == sync_image->sync_matrix(1)->step()");
                ALG_CHECK_TEXT(
                    sync_image->sync_matrix(1)->step == sync_image->sync_matrix(2)->step,
                    "sync_image->sync_matrix(1)->step() == sync_image->sync_matrix(2)->step()");
            }
            break;
        default:
            break;
    }

    std::memset(ivs_img, 0, sizeof *ivs_img);
    const SyncImageRoi& roi = sync_image->roi;
    ivs_img->image_info.width = use_roi ? roi.lrx - roi.ulx + 1 : sync_image->width;
    ivs_img->image_info.height = use_roi ? roi.lry - roi.uly + 1 : sync_image->height;
    ivs_img->image_info.color_space = code;
    const SyncMatrix* first = sync_image->sync_matrix(0);
    const int S = stepOf(first);
    ivs_img->image_info.stride = S;
    ivs_img->image_info.channel = channelsOf(code);

    bool wantCpu = flags & 0x01u, wantHw = flags & 0x02u;
    if (flags & 0x10u) {
        wantCpu = first->m_sync_buffer->m_ptr != nullptr;
        wantHw = first->m_sync_buffer->m_ptr_hw != 0;
        if (!wantCpu && !wantHw) return 0;
    }
    PlaneAddr a[3] = {};
    int n =
        collectAddresses(sync_image, wantCpu && !(flags & 0x10u), wantHw && !(flags & 0x10u), a);
    n = followingPlanes(code, sync_image->height, S, a, n);
    ivs_img->image_info.uv_stride = uvStrideOf(code, S, a, n);
    if (use_roi && !moveToRoi(code, roi, a, n)) {
        ALG_LOGE("unknown color_space = %d.\n", code);
        return ZVOP_EFAIL;
    }
    if (wantCpu) {
        if (!a[0].cpu) {
            ALG_LOGE("get vir_addr failed, ptrs is NULL\n");
            return ZVOP_EFAIL;
        }
        ivs_img->buffer_addr1.addr1 = a[0].cpu;
        ivs_img->buffer_addr1.addr2 = n > 1 ? a[1].cpu : nullptr;
        ivs_img->buffer_addr1.addr3 = n > 2 ? a[2].cpu : nullptr;
    }
    if (wantHw) {
        if (!a[0].hw) {
            ALG_LOGE("get phy_addr failed, ptrs is NULL\n");
            return ZVOP_EFAIL;
        }
        ivs_img->buffer_addr2.addr1 = reinterpret_cast<uintptr_t>(a[0].hw);
        ivs_img->buffer_addr2.addr2 = n > 1 ? reinterpret_cast<uintptr_t>(a[1].hw) : 0;
        ivs_img->buffer_addr2.addr3 = n > 2 ? reinterpret_cast<uintptr_t>(a[2].hw) : 0;
    }
    return 0;
}

int ZVOP_Image_Construct_ZvivsPicImg(zvop_image_t image, zvivs_pic_t* ivs_img, uint32_t flags,
                                     int32_t use_roi) {
    return ZVOP_Image_Construct_ZvivsPicImg_Local(image, ivs_img, flags, use_roi);
}

int ZVOP_Image_Construct_ZvivsPicImg_Rect(zvop_image_t image, zvivs_pic_t* ivs_img, uint32_t flags,
                                          const ZVOP_Rect_t* rect) {
    const ZVOP_Rect_t* pRect = rect;
    ALG_CHECK(pRect != NULL);
    ALG_CHECK(pRect->ul.x < pRect->lr.x && pRect->ul.y < pRect->lr.y);
    SyncImage* img = syncImageOf(image);
    ALG_CHECK_TEXT(img != NULL, "ZVOP_Image_Is_Valid(image) != 0");
    const int img_width = img->width, img_height = img->height;
    ALG_CHECK(pRect->ul.x >= 0 && pRect->lr.x < img_width);
    ALG_CHECK(pRect->ul.y >= 0 && pRect->lr.y < img_height);
    const int32_t r[4] = {pRect->ul.x, pRect->ul.y, pRect->lr.x, pRect->lr.y};
    ALG_CHECK_TEXT(ZVOP_Image_SetROI(image, r) == 0, "ZVOP_Image_SetROI(image, pRect) == 0");
    return ZVOP_Image_Construct_ZvivsPicImg_Local(image, ivs_img, flags, 1);
}

}  // extern "C"
