#include "plugins/common/data/src/ImageLayouts.h"

#include <cstdio>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvop_matrix.h"

namespace kvdata {

namespace {

enum Dim { W, W2, W4, H, H2, H32, H2X, H3X, C2, C3, C4 };
enum Ty { T, T2, T3, T4, U16 };

struct PlaneSpecImpl {
    int nd;  // 2: rows x cols; 3: a x b x c; 0: any matrix with size(0) a and size(1) c
    Dim a, b, c;
    Ty ty;
    bool interleavedView = false;  // 3-D 4 x H x W view of interleaved pixels
};

struct Alt {
    std::vector<PlaneSpecImpl> planes;
};

const char* dimText(Dim d) {
    switch (d) {
        case W:
            return "width";
        case W2:
            return "width / 2";
        case W4:
            return "width / 4";
        case H:
            return "height";
        case H2:
            return "height / 2";
        case H32:
            return "(height * 3 >> 1)";
        case H2X:
            return "height * 2";
        case H3X:
            return "height * 3";
        case C2:
            return "2";
        case C3:
            return "3";
        case C4:
            return "4";
    }
    return "";
}

int dimValue(Dim d, int32_t w, int32_t h) {
    switch (d) {
        case W:
            return w;
        case W2:
            return w / 2;
        case W4:
            return w / 4;
        case H:
            return h;
        case H2:
            return h / 2;
        case H32:
            return h * 3 >> 1;
        case H2X:
            return h * 2;
        case H3X:
            return h * 3;
        case C2:
            return 2;
        case C3:
            return 3;
        case C4:
            return 4;
    }
    return 0;
}

const char* tyText(Ty t) {
    switch (t) {
        case T:
            return "type";
        case T2:
            return "ZVOP_MATRIX_MAKETYPE(type, 2)";
        case T3:
            return "ZVOP_MATRIX_MAKETYPE(type, 3)";
        case T4:
            return "ZVOP_MATRIX_MAKETYPE(type, 4)";
        case U16:
            return "ZVOP_MATRIX_16U";
    }
    return "";
}

uint32_t tyValue(Ty t, uint32_t type) {
    switch (t) {
        case T:
            return type;
        case T2:
            return ZVOP_MATRIX_MAKETYPE(type, 2);
        case T3:
            return ZVOP_MATRIX_MAKETYPE(type, 3);
        case T4:
            return ZVOP_MATRIX_MAKETYPE(type, 4);
        case U16:
            return ZVOP_MATRIX_16U;
    }
    return type;
}

PlaneSpecImpl p2(Dim r, Dim c, Ty t = T) {
    return {2, r, r, c, t};
}
PlaneSpecImpl p3(Dim a, Dim b, Dim c, Ty t = T) {
    return {3, a, b, c, t};
}

// Accepted sets per count; the first entry of each count is also the built form.
std::vector<Alt> layouts(int code) {
    switch (code) {
        case 0:
        case 19:
            return {
                {{p2(H32, W)}}, {{p2(H, W), p2(H2, W2), p2(H2, W2)}}, {{p2(H, W), p3(C2, H2, W2)}}};
        case 1:
            return {
                {{p2(H2X, W)}}, {{p2(H, W), p2(H, W2), p2(H, W2)}}, {{p2(H, W), p3(C2, H, W2)}}};
        case 2:
        case 20:
            return {{{p2(H, W, T2)}}};
        case 3:
        case 4:
        case 5:
        case 9:
        case 10:
        case 11:
        case 25:
            return {{{p2(H, W)}}};
        case 6:
            return {{{p2(H, W), p2(H, W)}}, {{p2(H2X, W)}}, {{p3(C2, H, W)}}};
        case 7:
        case 16:
        case 18:
            return {{{p2(H, W), p2(H, W), p2(H, W)}}, {{p3(C3, H, W)}}, {{p2(H3X, W)}}};
        case 8:
        case 17:
            return {{{p2(H, W, T3)}}};
        case 12:
        case 15:
            return {{{p2(H32, W)}}, {{p2(H, W), p2(H2, W2, T2)}}};
        case 13:
        case 180:
            return {{{p2(H, W, U16)}}};
        case 14:
        case 21:
        case 22:
        case 23: {
            PlaneSpecImpl view = p3(C4, H, W);
            view.interleavedView = true;
            return {{{p2(H, W, T4)}}, {{view}}};
        }
        case 26: {
            PlaneSpecImpl stacked = p2(H2X, W);
            stacked.nd = 0;
            return {{{p2(H, W), p2(H, W)}}, {{stacked}}};
        }
        case 27:
            return {{{p2(H, W), p2(H2, W4), p2(H2, W4)}}};
        case 28:
            return {{{p2(H, W), p2(H, W4), p2(H, W4)}}};
        case 39:
            return {{{p2(H, W), p2(H2, W), p2(H2, W)}}};
        case 188:
            return {{{p2(H, W), p2(H2, W), p2(H, W)}}};
        default:
            return {};
    }
}

int failPlane(int i, const char* accessor, const char* rhs) {
    char text[160];
    std::snprintf(text, sizeof text, "((SyncMatrix *)matrix[%d])->%s == %s", i, accessor, rhs);
    ALG_LOGE("check parameter \"%s\" failed!\n", text);
    return ZVOP_EPARAM;
}

int checkPlane(int i, const PlaneSpecImpl& s, const SyncMatrix* m, int32_t w, int32_t h,
               uint32_t type) {
    if (s.nd == 2) {
        if (m->cols != dimValue(s.c, w, h)) return failPlane(i, "cols()", dimText(s.c));
        if (m->rows != dimValue(s.a, w, h)) return failPlane(i, "rows()", dimText(s.a));
        if (m->type != tyValue(s.ty, type)) return failPlane(i, "type()", tyText(s.ty));
        return 0;
    }
    if (s.nd == 0) {
        if (m->sizes[0] != dimValue(s.a, w, h)) return failPlane(i, "size(0)", dimText(s.a));
        if (m->sizes[1] != dimValue(s.c, w, h)) return failPlane(i, "size(1)", dimText(s.c));
        if (m->type != tyValue(s.ty, type)) return failPlane(i, "type()", tyText(s.ty));
        return 0;
    }
    if (m->ndims != 3) return failPlane(i, "ndim()", "3");
    if (s.interleavedView) {
        if (!(m->sizes[0] == 4 && m->sizes[1] == h && m->sizes[2] == w)) {
            ALG_LOGE("check parameter \"%s\" failed!\n",
                     "sizes[0] == 4 && sizes[1] == height && sizes[2] == width");
            return ZVOP_EPARAM;
        }
        if (!(m->steps[0] == m->elem_size && m->steps[2] == m->elem_size * 4)) {
            ALG_LOGE("check parameter \"%s\" failed!\n",
                     "steps[0] == element_size && steps[2] == element_size * 4");
            return ZVOP_EPARAM;
        }
    } else {
        if (m->sizes[0] != dimValue(s.a, w, h)) return failPlane(i, "size(0)", dimText(s.a));
        if (m->sizes[1] != dimValue(s.b, w, h)) return failPlane(i, "size(1)", dimText(s.b));
        if (m->sizes[2] != dimValue(s.c, w, h)) return failPlane(i, "size(2)", dimText(s.c));
    }
    if (m->type != tyValue(s.ty, type)) return failPlane(i, "type()", tyText(s.ty));
    return 0;
}

const char* countText(const std::vector<Alt>& alts) {
    bool has1 = false, has2 = false, has3 = false;
    for (const Alt& a : alts) {
        has1 |= a.planes.size() == 1;
        has2 |= a.planes.size() == 2;
        has3 |= a.planes.size() == 3;
    }
    if (has1 && has2 && has3) return "num_matrix == 1 || num_matrix == 2 || num_matrix == 3";
    if (has1 && has2) return "num_matrix == 1 || num_matrix == 2";
    if (has1 && has3) return "num_matrix == 1 || num_matrix == 3";
    if (has2) return "num_matrix == 2";
    if (has3) return "num_matrix == 3";
    return "num_matrix == 1";
}

}  // namespace

int checkLayout(int code, int32_t w, int32_t h, uint32_t type, SyncMatrix* const* planes,
                int count) {
    std::vector<Alt> alts = layouts(code);
    if (alts.empty()) return kNoLayout;
    // Among the sets of this count, the one whose first plane has the same number of dimensions.
    const Alt* pick = nullptr;
    for (const Alt& a : alts) {
        if (static_cast<int>(a.planes.size()) != count) continue;
        if (!pick) pick = &a;
        if (a.planes[0].nd == planes[0]->ndims) {
            pick = &a;
            break;
        }
    }
    if (!pick) {
        ALG_LOGE("check parameter \"%s\" failed!\n", countText(alts));
        return ZVOP_EPARAM;
    }
    for (int i = 0; i < count; ++i) {
        int rc = checkPlane(i, pick->planes[i], planes[i], w, h, type);
        if (rc != 0) return rc;
    }
    return 0;
}

int buildPlanes(int code, int32_t w, int32_t h, uint32_t type, bool single, SyncMatrix** out,
                int32_t* count) {
    *count = 0;
    std::vector<Alt> alts = layouts(code);
    if (alts.empty()) return 0;
    const Alt* pick = &alts[0];
    // The two-plane spaces are built as two planes whatever the count.
    if (code == 6 || code == 26) single = false;
    for (const Alt& a : alts) {
        if (single && a.planes.size() == 1) {
            pick = &a;
            break;
        }
        if (!single && a.planes.size() > 1) {
            pick = &a;
            break;
        }
    }
    for (size_t i = 0; i < pick->planes.size(); ++i) {
        const PlaneSpecImpl& s = pick->planes[i];
        zvop_matrix_t m = nullptr;
        uint32_t t = tyValue(s.ty, type);
        int rc;
        if (s.nd == 2) {
            rc = ZVOP_Matrix_Create(&m, dimValue(s.a, w, h), dimValue(s.c, w, h), 0, t, nullptr,
                                    nullptr, 0);
        } else {
            int32_t sizes[3] = {dimValue(s.a, w, h), dimValue(s.b, w, h), dimValue(s.c, w, h)};
            rc = ZVOP_Matrix_Create2(&m, 3, sizes, nullptr, t, nullptr, nullptr, 0);
        }
        if (rc != 0) return ZVOP_EFAIL;
        out[i] = syncMatrixOf(m);
        ++*count;
    }
    return 0;
}

int setRoi(SyncImage* img, const int32_t* rect) {
    if (!rect) {
        img->roi = {0, 0, static_cast<int16_t>(img->width - 1),
                    static_cast<int16_t>(img->height - 1)};
        return 0;
    }
    int ulx = static_cast<int16_t>(rect[0]), uly = static_cast<int16_t>(rect[1]);
    int lrx = static_cast<int16_t>(rect[2]), lry = static_cast<int16_t>(rect[3]);
    const int W = img->width, H = img->height;
    if (!(0 <= ulx && ulx <= lrx && lrx < W && 0 <= uly && uly <= lry && lry < H)) {
        ALG_LOGE("rect is not in image, image width[%d], height[%d], rect[%d %d %d %d]\n", W, H,
                 ulx, uly, lrx, lry);
        return ZVOP_EFAIL;
    }
    int w = lrx - ulx + 1, h = lry - uly + 1;
    auto alignX = [&](int mask) {
        ulx &= ~mask;
        w &= ~mask;
        lrx = ulx + w - 1;
    };
    auto alignY = [&]() {
        uly &= ~1;
        h &= ~1;
        lry = uly + h - 1;
    };
    const int cs = img->color_space;
    switch (cs) {
        case 0:
        case 12:
        case 15:
            if (w <= 1 || h <= 1) {
                ALG_LOGE("rect_h:%d, rect_w:%d, must be >1 \n", h & ~1, w & ~1);
                return ZVOP_EFAIL;
            }
            alignX(1);
            alignY();
            if (lrx >= W || lry >= H) {
                ALG_LOGE("cs:%d EVEN_ALLLIGN rect[%d %d %d %d]\n", cs, ulx, uly, lrx, lry);
                return ZVOP_EFAIL;
            }
            break;
        case 1:
        case 2:
        case 20:
            if (w <= 1) {
                ALG_LOGE("rect_w:%d, must be > 1 \n", 0);
                return ZVOP_EFAIL;
            }
            alignX(1);
            if (lrx >= W) {
                ALG_LOGE("cs:%d EVEN_ALLIGN rect[%d %d %d %d]\n", cs, ulx, uly, lrx, lry);
                return ZVOP_EFAIL;
            }
            break;
        case 39:
        case 188:
            if (h <= 1) {
                ALG_LOGE("rect_h:%d, must be > 1 \n", 0);
                return ZVOP_EFAIL;
            }
            alignY();
            if (lry >= H) {
                ALG_LOGE("cs:%d EVEN_ALLIGN rect [%d %d %d %d] \n", cs, ulx, uly, lrx, lry);
                return ZVOP_EFAIL;
            }
            break;
        case 27:
        case 28:
            if (w < 4) {
                ALG_LOGE("rect_w:%d, must be > 3 \n", 0);
                return ZVOP_EFAIL;
            }
            if (cs == 27) {
                if (h <= 1) {
                    ALG_LOGE("rect_h:%d, must be > 1 \n", 0);
                    return ZVOP_EFAIL;
                }
                alignY();
            }
            alignX(3);
            if (lrx >= W || lry >= H) {
                ALG_LOGE("cs:%d EVEN_ALLIGN rect [%d %d %d %d] \n", cs, ulx, uly, lrx, lry);
                return ZVOP_EFAIL;
            }
            break;
        default:
            break;
    }
    img->roi = {static_cast<int16_t>(ulx), static_cast<int16_t>(uly), static_cast<int16_t>(lrx),
                static_cast<int16_t>(lry)};
    return 0;
}

int roiIsValid(const SyncImage* img) {
    const SyncImageRoi& r = img->roi;
    if (!(0 <= r.ulx && r.ulx <= r.lrx && r.lrx < img->width && 0 <= r.uly && r.uly <= r.lry &&
          r.lry < img->height))
        return 0;
    switch (img->color_space) {
        case 0:
        case 12:
        case 15:
        case 19:
            return r.ulx % 2 == 0 && r.uly % 2 == 0 && r.lrx % 2 == 1 && r.lry % 2 == 1;
        case 1:
        case 2:
        case 20:
            return r.ulx % 2 == 0 && r.lrx % 2 == 1;
        case 27:
            return r.ulx % 4 == 0 && r.uly % 2 == 0 && r.lrx % 4 != 0 && r.lry % 2 == 1;
        case 28:
            return r.ulx % 4 == 0 && r.lrx % 4 != 0;
        case 39:
        case 188:
            return r.uly % 2 == 0 && r.lry % 2 == 1;
        default:
            return 1;
    }
}

}  // namespace kvdata
