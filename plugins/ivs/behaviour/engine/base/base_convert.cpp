#include "plugins/ivs/behaviour/engine/base/base_convert.h"

#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_log.h"

namespace {

int16_t clampLow(float v) {
    if (!(v > 0.0f)) return 0;
    const int32_t t = static_cast<int32_t>(v);
    return static_cast<int16_t>(t > 1023 ? 1023 : t);
}

int16_t clampHigh(float v) {
    if (v > 1023.0f) return 1023;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

float toPub(int32_t v, int32_t size) {
    return static_cast<float>(v) * 1024.0f / static_cast<float>(size);
}

}  // namespace

int32_t convert_image_rect_to_pub(const zvivs_rect_t* img_rect, int32_t width, int32_t height,
                                  zvivs_rect_t* pub_rect) {
    BALG_CHECK(img_rect != nullptr, "(img_rect!=NULL)", "img_rect is null");
    BALG_CHECK(pub_rect != nullptr, "(pub_rect!=NULL)", "pub_rect is null");
    if (width == 0 || height == 0) {  // no picture size: nothing sensible to scale by
        BALG_LOGE(" %s failed. %s\n", "(width * height != 0)", "width or height is 0");
        return BALG_TBA_ECHECK;
    }
    const zvivs_rect_t r = *img_rect;
    // The four quotients of toPub in one vector division: each lane is the same IEEE quotient,
    // one division instead of four in a row (every object of every rule, twice a frame).
    typedef float f4 __attribute__((vector_size(16)));
    const f4 num = f4{static_cast<float>(r.ul.x), static_cast<float>(r.ul.y),
                      static_cast<float>(r.lr.x), static_cast<float>(r.lr.y)} *
                   1024.0f;
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    const f4 q = num / f4{fw, fh, fw, fh};
    pub_rect->ul.x = clampLow(q[0]);
    pub_rect->ul.y = clampLow(q[1]);
    pub_rect->lr.x = clampHigh(q[2]);
    pub_rect->lr.y = clampHigh(q[3]);
    return 0;
}

int32_t convert_image_point_to_pub(const zvivs_point_t* img_point, int32_t width, int32_t height,
                                   zvivs_point_t* pub_point) {
    BALG_CHECK(img_point != nullptr, "(img_point!=NULL)", "img_point is null");
    BALG_CHECK(pub_point != nullptr, "(pub_point!=NULL)", "pub_point is null");
    if (width == 0 || height == 0) {
        BALG_LOGE(" %s failed. %s\n", "(width * height != 0)", "width or height is 0");
        return BALG_TBA_ECHECK;
    }
    const zvivs_point_t p = *img_point;
    pub_point->x = clampLow(toPub(p.x, width));
    pub_point->y = clampLow(toPub(p.y, height));
    return 0;
}

void convert_image_points_to_pub(const zvivs_point_t* img_points, int32_t n, int32_t width,
                                 int32_t height, zvivs_point_t* pub_points) {
    for (int32_t k = 0; k < n; ++k) {
        const zvivs_point_t p = img_points[k];
        pub_points[k].x = clampLow(toPub(p.x, width));
        pub_points[k].y = clampLow(toPub(p.y, height));
    }
}

void convert_image_traj_to_pub(const zvivs_point_t* img_points, const int32_t (*img_sizes)[2],
                               int32_t n, int32_t width, int32_t height, zvivs_point_t* pub_points,
                               int32_t (*pub_sizes)[2]) {
    // Two entries a step, their points and their sizes each in one vector division: every lane is
    // the scalar quotient (the same IEEE operations in the same order), truncated and clamped as
    // clampLow does (for a quotient at or below 0 both give 0).
    typedef float f4 __attribute__((vector_size(16)));
    typedef int32_t i4 __attribute__((vector_size(16)));
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    const f4 d = {fw, fh, fw, fh};
    const auto scale = [&d](i4 v) {
        i4 t = __builtin_convertvector(__builtin_convertvector(v, f4) * 1024.0f / d, i4);
        t = t < 0 ? 0 : t;
        return t > 1023 ? 1023 : t;
    };
    int32_t k = 0;
    typedef int16_t s4 __attribute__((vector_size(8)));
    static_assert(sizeof(zvivs_point_t) == 4, "a point is two int16");
    for (; k + 2 <= n; k += 2) {
        s4 xy;
        std::memcpy(&xy, &img_points[k], sizeof xy);
        const s4 p = __builtin_convertvector(scale(__builtin_convertvector(xy, i4)), s4);
        std::memcpy(&pub_points[k], &p, sizeof p);
        i4 sz;
        std::memcpy(&sz, img_sizes[k], sizeof sz);
        const i4 q = scale(sz);
        std::memcpy(pub_sizes[k], &q, sizeof q);
    }
    for (; k < n; ++k) {
        const zvivs_point_t a = img_points[k];
        pub_points[k].x = clampLow(toPub(a.x, width));
        pub_points[k].y = clampLow(toPub(a.y, height));
        pub_sizes[k][0] = clampLow(toPub(img_sizes[k][0], width));
        pub_sizes[k][1] = clampLow(toPub(img_sizes[k][1], height));
    }
}

int32_t rect_area(const zvivs_rect_t* rect) {
    BALG_CHECK(rect != nullptr, "(rect != NULL)", "rect_area_ rect is null");
    BALG_CHECK(rect->lr.x >= rect->ul.x, "(rect->lr.x >= rect->ul.x)",
               "rect_area_ rect not correct");
    BALG_CHECK(rect->lr.y >= rect->ul.y, "(rect->lr.y >= rect->ul.y)",
               "rect_area_ rect not correct");
    return (rect->lr.x - rect->ul.x) * (rect->lr.y - rect->ul.y);
}

int32_t convert_rectpub_to_alg(const zvivs_rect_t* rect1024, int32_t width, int32_t height,
                               zvivs_rect_t* rectimg) {
    BALG_CHECK(rect1024 != nullptr, "(rect1024 != NULL)", "rect1024 is null");
    BALG_CHECK(rectimg != nullptr, "(rectimg != NULL)", "rectimg is null");
    BALG_CHECK(width != 0 && height != 0, "(width * height != 0)", "width or height is 0");
    const zvivs_rect_t src = *rect1024;
    const float sx = static_cast<float>(width) * (1.0f / 1024.0f);
    const float sy = static_cast<float>(height) * (1.0f / 1024.0f);
    const int32_t l = static_cast<int32_t>(static_cast<float>(src.ul.x) * sx);
    const int32_t t = static_cast<int32_t>(static_cast<float>(src.ul.y) * sy);
    int32_t r = static_cast<int32_t>(static_cast<float>(src.lr.x) * sx);
    int32_t b = static_cast<int32_t>(static_cast<float>(src.lr.y) * sy);
    if (r >= width) r = width - 1;
    if (b >= height) b = height - 1;
    rectimg->ul.x = static_cast<int16_t>(l > 0 ? l : 0);
    rectimg->ul.y = static_cast<int16_t>(t > 0 ? t : 0);
    rectimg->lr.x = static_cast<int16_t>(r);
    rectimg->lr.y = static_cast<int16_t>(b);
    if (rect_area(&src) <= 0) {
        BALG_LOGE("rect1024(%d, %d)(%d, %d) not correct\n", src.ul.x, src.ul.y, src.lr.x, src.lr.y);
        return BALG_TBA_ECHECK;
    }
    if (rect_area(rectimg) <= 0) {
        BALG_LOGW("src_rect(%d, %d)(%d, %d) -> dst_rect(%d, %d)(%d, %d) not correct\n", src.ul.x,
                  src.ul.y, src.lr.x, src.lr.y, rectimg->ul.x, rectimg->ul.y, rectimg->lr.x,
                  rectimg->lr.y);
        return BALG_RECT_EMPTY;
    }
    return 0;
}

int32_t convert_rect_to_point_size(const zvivs_rect_t* rect1024, point_size_t* point_size,
                                   uint32_t alarm_position) {
    BALG_CHECK(rect1024 != nullptr, "(rect1024!=NULL)",
               "convert_rect_to_point_size rect1024 is null");
    BALG_CHECK(point_size != nullptr, "(point_size!=NULL)",
               "convert_rect_to_point_size rect1024 is null");
    if (balg_rect_point_size(rect1024, point_size, alarm_position) != 0) {
        BALG_LOGE("alarm point ZVIVS_ALARM_TRIGGER_FG_MASK is not  support\n");
        return BALG_TBA_EFAIL;
    }
    return 0;
}

int32_t convert_image_rect_to_pub_point_size_with_position(const zvivs_rect_t* img_rect,
                                                           balg_image_size_t image_size,
                                                           point_size_t* point_size,
                                                           uint32_t alarm_position) {
    zvivs_rect_t rect1024;
    BALG_CALL_T(
        convert_image_rect_to_pub(img_rect, image_size.width, image_size.height, &rect1024),
        "convert_image_rect_to_pub(img_rect, image_size.width, image_size.height, &rect1024)");
    BALG_CALL_T(convert_rect_to_point_size(&rect1024, point_size, alarm_position),
                "convert_rect_to_point_size(&rect1024, point_size, alarm_position)");
    return 0;
}

int32_t convert_image_rect_to_pub_point_size(const zvivs_rect_t* img_rect,
                                             balg_image_size_t image_size,
                                             point_size_t* point_size) {
    BALG_CHECK(point_size != nullptr, "(point_size!=NULL)",
               "convert_image_rect_to_pub_point_size point_size is null");
    zvivs_rect_t rect1024;
    BALG_CALL_T(
        convert_image_rect_to_pub(img_rect, image_size.width, image_size.height, &rect1024),
        "convert_image_rect_to_pub(img_rect, image_size.width, image_size.height, &rect1024)");
    point_size->x = static_cast<int16_t>((rect1024.ul.x + rect1024.lr.x) / 2);
    point_size->y = static_cast<int16_t>((rect1024.ul.y + rect1024.lr.y) / 2);
    point_size->width = rect1024.lr.x - rect1024.ul.x;
    point_size->height = rect1024.lr.y - rect1024.ul.y;
    return 0;
}

int32_t convert_picv1tov2(zvivs_pic_v2_t* image_v2, const zvivs_pic_v1_t* image_v1, int32_t num) {
    BALG_CHECK(image_v1 != nullptr, "(image_v1 != NULL)", "convert_picv1tov2 image_v1 is null ");
    BALG_CHECK(image_v2 != nullptr, "(image_v2 != NULL)", "convert_picv1tov2 image_v2 is null");
    BALG_CHECK(num > 0, "(num > 0)", "convert_picv1tov2 num<=0");
    for (int32_t i = 0; i < num; ++i) {
        zvivs_pic_v2_t& d = image_v2[i];
        const zvivs_pic_v1_t& s = image_v1[i];
        d.width = s.image_info.width;
        d.height = s.image_info.height;
        d.stride = s.image_info.stride;
        d.channel = s.image_info.channel;
        d.color_space = static_cast<int32_t>(s.image_info.color_space);
        d.uv_stride = s.image_info.uv_stride;
        d.camera_id = static_cast<uint32_t>(s.image_info.camera_id);
        d.rotate_flags = s.image_info.reserved;
        d.start_x = s.image_info.start_x;
        d.start_y = s.image_info.start_y;
        d.index = static_cast<uint32_t>(s.image_info.index);
        d.buffer_addr1 = s.buffer_addr1;
        d.buffer_addr2 = s.buffer_addr2;
        d.timestamp_low = s.timestamp_low;
        d.timestamp_hight = s.timestamp_high;
        d.pic_ext = s.priv;
        d.fps = 0;
        d.light = 0;
        d.lens = 0;
        d.crop[0] = 0;
        d.word64 = 0;
        d.priv = nullptr;
        d.per_frame_cfg = nullptr;
        d.word424 = 0;
        d.byte_size = sizeof(zvivs_pic_v2_t);
    }
    return 0;
}

int32_t convert_picv2tov1(zvivs_pic_v1_t* dst_picv1, const zvivs_pic_v2_t* src_picv2, int32_t num) {
    BALG_CHECK(dst_picv1 != nullptr, "(dst_picv1 != NULL)", "convert_picv2tov1 dst_picv1 is null ");
    BALG_CHECK(src_picv2 != nullptr, "(src_picv2 != NULL)", "convert_picv2tov1 src_picv2 is null");
    BALG_CHECK(num > 0, "(num > 0)", "convert_picv2tov1 num<=0");
    for (int32_t i = 0; i < num; ++i) {
        zvivs_pic_v1_t& d = dst_picv1[i];
        const zvivs_pic_v2_t& s = src_picv2[i];
        d.image_info.width = s.width;
        d.image_info.height = s.height;
        d.image_info.stride = s.stride;
        d.image_info.channel = s.channel;
        d.image_info.color_space = static_cast<uint32_t>(s.color_space);
        d.image_info.uv_stride = s.uv_stride;
        d.image_info.camera_id = static_cast<int32_t>(s.camera_id);
        d.image_info.reserved = s.rotate_flags;
        d.image_info.start_x = s.start_x;
        d.image_info.start_y = s.start_y;
        d.image_info.index = static_cast<int32_t>(s.index);
        d.buffer_addr1 = s.buffer_addr1;
        d.buffer_addr2 = s.buffer_addr2;
        d.timestamp_low = s.timestamp_low;
        d.timestamp_high = s.timestamp_hight;
        d.priv = static_cast<int32_t*>(s.pic_ext);
    }
    return 0;
}

int32_t convert_alg_state_to_pub(uint32_t state) {
    switch (state) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return 4;
        case 4:
            return 3;
        default:
            BALG_LOGW("unsupport src_state(%d), default set ZVIVS_ALG_OBJ_INIT\n",
                      static_cast<int>(state));
            return ZVIVS_ALG_OBJ_INIT;
    }
}

namespace {

struct TypePair {
    int32_t alg;
    int32_t pub;
};

// Engine type -> public type; the reverse table is read backwards from it with 88 -> 72.
const TypePair kTypes[] = {
    {0, 0},    {1, 1},     {2, 2},     {3, 17},    {4, 8},     {5, 161},   {6, 6},
    {7, 20},   {8, 21},    {9, 88},    {10, 23},   {11, 27},   {12, 28},   {13, 5},
    {14, 24},  {17, 29},   {18, 30},   {19, 31},   {20, 34},   {21, 32},   {22, 33},
    {30, 44},  {36, 50},   {37, 63},   {38, 64},   {47, 73},   {55, 83},   {72, 88},
    {95, 116}, {108, 131}, {148, 156}, {149, 157}, {203, 209}, {204, 210}, {0x10000, 0x10000}};

}  // namespace

int32_t convert_algtype_to_pub(int32_t type, int32_t sub_type, int32_t id) {
    if (type == 2) return sub_type == 48 ? 1 : 2;
    if (type == 3) return id < 100000000 ? 1 : 17;
    for (const TypePair& p : kTypes)
        if (p.alg == type) return p.pub;
    if (type >= 65537) {
        BALG_LOGI(
            "[balg_tba] id:%d, src_type  > ZVIVS_ALG_OBJ_TYPE_CUSTOM_BASE set src_type = "
            "dst_type(%d) \n",
            id, type);
        return type;
    }
    BALG_LOGD(
        "[balg_tba][%s] id:%d, src_type:%d unsupport, dst_type dafult "
        "ZVIVS_OBJ_TYPE_PRO_ANYTHING\n",
        "convert_algtype_to_pub", id, type);
    return ZVIVS_OBJ_TYPE_PRO_ANYTHING;
}

int32_t convert_alg_sub_type_to_pub(int32_t type, int32_t sub_type, int32_t id) {
    if (type == 3 && id <= 99999999) {
        BALG_LOGD("\n[balg_tba][%s] id:%d, src_type:%d,src_sub_type:%d dst_sub_type:%d\n",
                  "convert_alg_sub_type_to_pub", id, 3, sub_type, 10000);
        return 10000;
    }
    return sub_type;
}

int32_t convert_pubtype_to_alg(int32_t type, int32_t id) {
    if (type == 88) return 72;
    if (type == 1) return 1;
    if (type == 2) return 2;
    for (const TypePair& p : kTypes)
        if (p.pub == type && p.alg != 9) return p.alg;
    if (type >= 65537) {
        BALG_LOGI(
            "[balg_tba] id:%d, src_type  > ZVIVS_OBJ_TYPE_PRO_CUSTOM_BASE(0X10000) set dst_type = "
            "src_type(%d) \n",
            id, type);
        return type;
    }
    BALG_LOGD(
        "[balg_tba][%s] id:%d, src_type:%d unsupport, dst_type dafult ZVIVS_ALG_OBJ_TYPE_UNKNOW\n",
        "convert_pubtype_to_alg", id, type);
    return ZVIVS_ALG_OBJ_TYPE_UNKNOW;
}

int32_t convert_rule_to_pub_obj_info(zvivs_pub_obj_info_t* pub, const zvivs_alg_tba_det_t* det,
                                     const balg_image_size_t* image_size) {
    BALG_CHECK(pub != nullptr && det != nullptr && image_size != nullptr, "(pub_obj != NULL)",
               "convert_rule_to_pub_obj_info argument is null");
    pub->byte_size = sizeof(zvivs_pub_obj_info_t);
    pub->id = static_cast<uint32_t>(det->id);
    zvivs_rect_t r{};
    convert_image_rect_to_pub(&det->rect, image_size->width, image_size->height, &r);
    std::memcpy(pub->rect, &r, sizeof r);
    pub->state = 2;
    pub->type = convert_algtype_to_pub(det->bold_type, det->sub_type, det->id);
    pub->sub_type = convert_alg_sub_type_to_pub(det->bold_type, det->sub_type, det->id);
    pub->attr_num = 0;
    return 0;
}

int32_t convert_base_to_pub_obj_info(zvivs_pub_obj_info_t* pub, const tba_mot_obj* obj,
                                     const balg_image_size_t* image_size) {
    BALG_CHECK(pub != nullptr && obj != nullptr && image_size != nullptr, "(pub_obj != NULL)",
               "convert_base_to_pub_obj_info argument is null");
    pub->byte_size = sizeof(zvivs_pub_obj_info_t);
    pub->id = static_cast<uint32_t>(obj->id);
    zvivs_rect_t r{};
    convert_image_rect_to_pub(&obj->base_info.rect, image_size->width, image_size->height, &r);
    std::memcpy(pub->rect, &r, sizeof r);
    pub->state = convert_alg_state_to_pub(static_cast<uint32_t>(obj->base_info.state));
    pub->type = convert_algtype_to_pub(obj->attr_info.obj_type, obj->attr_info.sub_type, obj->id);
    pub->sub_type =
        convert_alg_sub_type_to_pub(obj->attr_info.obj_type, obj->attr_info.sub_type, obj->id);
    pub->conf = static_cast<int32_t>(obj->base_info.conf * 100.0f);
    pub->attr_num = 0;
    return 0;
}

int32_t convert_pub_obj_to_vds_per_detect(void* detect, const zvivs_pub_obj_info_t* pub,
                                          int32_t num) {
    if (num <= 0) return 0;
    BALG_CHECK(detect != nullptr && pub != nullptr, "(detect != NULL)",
               "convert_pub_obj_to_vds_per_detect is null");
    for (int32_t i = 0; i < num; ++i) {
        uint8_t* e = static_cast<uint8_t*>(detect) + static_cast<size_t>(i) * 1152;
        const zvivs_pub_obj_info_t& o = pub[i];
        const int32_t size = 1152, one = 1, zero = 0;
        std::memcpy(e + 0, &size, 4);
        std::memcpy(e + 8, &one, 4);
        std::memcpy(e + 12, o.rect, 8);
        std::memcpy(e + 20, &o.conf, 4);
        std::memcpy(e + 1052, &o.id, 4);
        std::memcpy(e + 1056, &o.state, 4);
        std::memcpy(e + 1060, &zero, 4);
    }
    return 0;
}

int32_t convert_image_type_to_alg(int32_t scene_image_type) {
    return scene_image_type == 2 ? 2 : scene_image_type == 3 ? 1 : 0;
}

int32_t convert_image_type_to_pub(int32_t image_type) {
    return image_type == 1 ? 3 : image_type == 2 ? 2 : 1;
}
