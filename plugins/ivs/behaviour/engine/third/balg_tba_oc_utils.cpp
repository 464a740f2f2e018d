// The OC and CBIR records of the auxiliary sub-modules: sizes, carving and filling.
#include "plugins/ivs/behaviour/engine/third/balg_tba_oc_utils.h"

#include <cstdio>
#include <cstring>

#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_third.h"

#define LUI(...) BALG_MLOGI(BALG_3RD_MODULE_NAME, __VA_ARGS__)

namespace {

constexpr uint64_t kOcResultArea = 512 * BALG_3RD_OC_MAX_GROUPS;

using balg_3rd_mem::take;
using balg_3rd_mem::up;

void line(const char* kind, const char* module, const char* label, uint64_t bytes, int32_t n) {
    LUI("[%s][%30s][%25s]memsize:%6d ojb_num:%d \n", kind, module ? module : "", label,
        static_cast<int32_t>(bytes), n);
}

void toRect(const zvivs_rect_t& r, zvivs_rect_tag* out) {
    out->ul.x = r.ul.x;
    out->ul.y = r.ul.y;
    out->lr.x = r.lr.x;
    out->lr.y = r.lr.y;
}

zvivs_rect_t pubRect(const zvivs_pub_obj_info_t* o) {
    zvivs_rect_t r{};
    r.ul.x = o->rect[0];
    r.ul.y = o->rect[1];
    r.lr.x = o->rect[2];
    r.lr.y = o->rect[3];
    return r;
}

void setSize(void* record, int32_t size) {
    std::memcpy(record, &size, sizeof size);
}

}  // namespace

int32_t alg_oc_create_calc(void*, uint64_t* size) {
    *size = up(*size) + 832;
    return 0;
}

int32_t alg_oc_create_alloc(zvivs_alg_oc_create_t** out, uint8_t** cursor) {
    auto* base = take<uint8_t>(cursor, 832);
    auto* rec = reinterpret_cast<zvivs_alg_oc_create_t*>(base);
    rec->platform_config = reinterpret_cast<zvivs_platform_config_t*>(base + 192);
    rec->model_path = reinterpret_cast<const char*>(base + 320);
    rec->scene = reinterpret_cast<const zvivs_alg_scene_info_t*>(base + 576);
    *out = rec;
    return 0;
}

int32_t alg_oc_input_calc(void*, int32_t n, const char* module, uint64_t* size) {
    const uint64_t add = 128 + static_cast<uint64_t>(n) * sizeof(zvivs_alg_oc_input_obj_t);
    *size = up(*size) + add;
    line(" CALC", module, "alg_oc_input_calc", add, n);
    return 0;
}

int32_t alg_oc_input_alloc(zvivs_alg_oc_input_t** out, int32_t n, const char* module,
                           uint8_t** cursor) {
    auto* in = take<zvivs_alg_oc_input_t>(
        cursor, 128 + static_cast<uint64_t>(n) * sizeof(zvivs_alg_oc_input_obj_t));
    in->obj = reinterpret_cast<zvivs_alg_oc_input_obj_t*>(reinterpret_cast<uint8_t*>(in) + 128);
    *out = in;
    line("ALLOC", module, "alg_oc_input_alloc", 128 + static_cast<uint64_t>(n) * 224, n);
    return 0;
}

int32_t alg_oc_inputvx_calc(void*, int32_t n, const char* module, uint64_t* size) {
    const uint64_t add = 256 + static_cast<uint64_t>(n) * sizeof(zvivs_alg_oc_input_obj_t);
    *size = up(*size) + add;
    line(" CALC", module, "3rd_utils_inputvx_calc", add, n);
    return 0;
}

int32_t alg_oc_inputvx_alloc(zvivs_alg_oc_wrapper_t** out, int32_t n, const char* module,
                             uint8_t** cursor) {
    const uint64_t bytes = 256 + static_cast<uint64_t>(n) * sizeof(zvivs_alg_oc_input_obj_t);
    auto* base = take<uint8_t>(cursor, bytes);
    auto* vx = reinterpret_cast<zvivs_alg_oc_wrapper_t*>(base);
    auto* in = reinterpret_cast<zvivs_alg_oc_input_t*>(base + 128);
    in->obj = reinterpret_cast<zvivs_alg_oc_input_obj_t*>(base + 256);
    vx->data = in;
    *out = vx;
    line("ALLOC", module, "3rd_utils_inputvx_alloc", bytes, n);
    return 0;
}

int32_t alg_oc_outputvx_calc(void*, int32_t n, const char* module, int32_t L, uint64_t* size) {
    uint64_t s = up(*size) + 128 + static_cast<uint64_t>(n) * sizeof(zvivs_alg_oc_output_obj_t);
    for (int32_t i = 0; i < n; ++i)
        s = up(s) + (L < 1 ? kOcResultArea : kOcResultArea + 128 + 4 * static_cast<uint64_t>(L));
    // This one line has no blank before its newline.
    LUI("[ CALC][%30s][%25s]memsize:%6d ojb_num:%d\n", module ? module : "",
        "3rd_utils_outputvx_calc", static_cast<int32_t>(s - *size), n);
    *size = s;
    return 0;
}

int32_t alg_oc_outputvx_alloc(zvivs_alg_oc_wrapper_t** out, int32_t n, const char* module,
                              int32_t L, uint8_t** cursor) {
    uint8_t* start = *cursor;
    auto* vx = take<zvivs_alg_oc_wrapper_t>(
        cursor, 128 + static_cast<uint64_t>(n) * sizeof(zvivs_alg_oc_output_obj_t));
    auto* objs = reinterpret_cast<zvivs_alg_oc_output_obj_t*>(reinterpret_cast<uint8_t*>(vx) + 128);
    vx->data = objs;
    for (int32_t i = 0; i < n; ++i) {
        auto* area = take<uint8_t>(
            cursor, L < 1 ? kOcResultArea : kOcResultArea + 128 + 4 * static_cast<uint64_t>(L));
        objs[i].attr = reinterpret_cast<zvivs_alg_oc_attr_t*>(area);
        objs[i].attr_capacity = BALG_3RD_OC_MAX_GROUPS;
        if (L > 0) {
            objs[i].feat = reinterpret_cast<zvivs_alg_oc_feature_t*>(area + kOcResultArea);
            objs[i].feat->data = reinterpret_cast<float*>(area + kOcResultArea + 128);
            objs[i].feat->capacity = 4 * L;
            objs[i].feat_num = 1;
        }
    }
    *out = vx;
    line("ALLOC", module, "3rd_utils_outputvx_alloc", static_cast<uint64_t>(*cursor - start), n);
    return 0;
}

int32_t alg_cbir_create_calc(void*, uint64_t* size) {
    *size = up(*size) + 512;
    return 0;
}

int32_t alg_cbir_create_alloc(zvivs_alg_cbir_create_t** out, uint8_t** cursor) {
    auto* base = take<uint8_t>(cursor, 512);
    auto* rec = reinterpret_cast<zvivs_alg_cbir_create_t*>(base);
    rec->platform_config = reinterpret_cast<zvivs_platform_config_t*>(base + 128);
    rec->weight_path = reinterpret_cast<const char*>(base + 256);
    *out = rec;
    return 0;
}

int32_t alg_cbir_input_calc(void*, int32_t n, uint64_t* size) {
    uint64_t s = up(*size) + 128 + static_cast<uint64_t>(n) * sizeof(zvivs_cbir_obj_t);
    for (int32_t i = 0; i < n; ++i) s = up(s) + sizeof(zvivs_pic_v1_t);
    *size = s;
    return 0;
}

int32_t alg_cbir_input_alloc(zvivs_cbir_input_t** out, int32_t n, uint8_t** cursor) {
    auto* in =
        take<zvivs_cbir_input_t>(cursor, 128 + static_cast<uint64_t>(n) * sizeof(zvivs_cbir_obj_t));
    auto* objs = reinterpret_cast<zvivs_cbir_obj_t*>(reinterpret_cast<uint8_t*>(in) + 128);
    in->obj = objs;
    for (int32_t i = 0; i < n; ++i)
        objs[i].image = take<zvivs_pic_v1_t>(cursor, sizeof(zvivs_pic_v1_t));
    *out = in;
    return 0;
}

int32_t alg_cbir_output_calc(void*, int32_t n, uint64_t* size) {
    *size = up(*size) + 128 + static_cast<uint64_t>(n) * sizeof(zvivs_cbir_feat_entry_t);
    return 0;
}

int32_t alg_cbir_output_alloc(zvivs_cbir_output_t** out, int32_t n, uint8_t** cursor) {
    auto* o = take<zvivs_cbir_output_t>(
        cursor, 128 + static_cast<uint64_t>(n) * sizeof(zvivs_cbir_feat_entry_t));
    o->pfeat = reinterpret_cast<zvivs_cbir_feat_entry_t*>(reinterpret_cast<uint8_t*>(o) + 128);
    *out = o;
    return 0;
}

namespace {

void copyPlatformAndPath(const tba_param_t* p, zvivs_platform_config_t* plat, char* path) {
    std::memcpy(plat, p->basic_param.platform_config, sizeof(zvivs_platform_config_t));
    const char* src = p->p_src_path ? p->p_src_path : "";
    std::snprintf(path, 256, "%s", src);
}

}  // namespace

int32_t alg_oc_param_init(const tba_param_t* p_tba_param, zvivs_alg_oc_create_t* p_oc_create,
                          const char*) {
    BALG_CHECK_M(BALG_3RD_MODULE_NAME, p_oc_create != nullptr, "(p_oc_create !=NULL)",
                 "alg_oc_param_init p_oc_create is null", BALG_TBA_ECHECK);
    BALG_CHECK_M(BALG_3RD_MODULE_NAME, p_tba_param != nullptr, "(p_tba_param != NULL)",
                 "alg_oc_param_init p_tba_param is null", BALG_TBA_ECHECK);
    copyPlatformAndPath(p_tba_param, p_oc_create->platform_config,
                        const_cast<char*>(p_oc_create->model_path));
    auto* s = const_cast<zvivs_alg_scene_info_t*>(p_oc_create->scene);
    std::memset(s, 0, sizeof *s);
    const balg_basic_param_t& b = p_tba_param->basic_param;
    s->byte_size = 256;
    s->scene = b.scene_type;
    s->func = b.func_type;
    s->imagelight = convert_image_type_to_pub(b.image_type);
    s->sub_func = b.sub_func_type;
    s->subscene = b.sub_scene;
    s->channels = b.channels;
    p_oc_create->byte_size = 168;
    return 0;
}

int32_t alg_cbir_param_init(const tba_param_t* p_tba_param,
                            zvivs_alg_cbir_create_t* p_cbir_create) {
    BALG_CHECK_M(BALG_3RD_MODULE_NAME, p_cbir_create != nullptr, "(p_cbir_create !=NULL)",
                 "alg_cbir_param_init cbir p_cbir_create is null", BALG_TBA_ECHECK);
    BALG_CHECK_M(BALG_3RD_MODULE_NAME, p_tba_param != nullptr, "(p_tba_param != NULL)",
                 "alg_cbir_param_init p_tba_param is null", BALG_TBA_ECHECK);
    copyPlatformAndPath(p_tba_param, p_cbir_create->platform_config,
                        const_cast<char*>(p_cbir_create->weight_path));
    p_cbir_create->byte_size = 128;
    return 0;
}

int32_t alg_oc_input_init(zvivs_alg_oc_input_t* input, const zvivs_pic_v2_t* pic_v2,
                          const zvivs_pub_obj_info_t* obj) {
    BALG_CHECK_M(BALG_3RD_MODULE_NAME,
                 input != nullptr && input->obj != nullptr && pic_v2 != nullptr && obj != nullptr,
                 "(input != NULL)", "alg_oc_input_init argument is null", BALG_TBA_ECHECK);
    setSize(input, 128);
    input->obj_num = 1;
    zvivs_alg_oc_input_obj_t& o = input->obj[0];
    std::memset(&o, 0, sizeof o);
    setSize(&o, 224);
    const zvivs_rect_t r = pubRect(obj);
    zvivs_rect_t img{};
    convert_rectpub_to_alg(&r, pic_v2->width, pic_v2->height, &img);
    toRect(img, &o.rect);
    o.type = convert_pubtype_to_alg(obj->type, -9999);
    o.confidence = static_cast<float>(obj->conf);
    o.id = static_cast<int32_t>(obj->id);
    o.sub_type = obj->sub_type;
    BALG_CALL_M(BALG_3RD_MODULE_NAME, convert_picv2tov1(&o.image, pic_v2, 1),
                "convert_picv2tov1(&obj->image, pic_v2, 1)");
    return 0;
}

int32_t alg_oc_inputvx_init_v2(zvivs_alg_oc_wrapper_t* input, const zvivs_pic_v2_t* pic_v2,
                               const zvivs_pub_obj_info_t* obj) {
    BALG_CHECK_M(BALG_3RD_MODULE_NAME, input != nullptr && input->data != nullptr,
                 "(input != NULL)", "alg_oc_inputvx_init_v2 input is null", BALG_TBA_ECHECK);
    setSize(input, 128);
    return alg_oc_input_init(static_cast<zvivs_alg_oc_input_t*>(input->data), pic_v2, obj);
}

int32_t alg_oc_inputvx_init(zvivs_alg_oc_wrapper_t* input, const zvivs_pic_v2_t* pic_v2,
                            const tba_mot_obj* obj) {
    BALG_CHECK_M(BALG_3RD_MODULE_NAME,
                 input != nullptr && input->data != nullptr && pic_v2 != nullptr && obj != nullptr,
                 "(input != NULL)", "alg_oc_inputvx_init argument is null", BALG_TBA_ECHECK);
    setSize(input, 128);
    auto* in = static_cast<zvivs_alg_oc_input_t*>(input->data);
    setSize(in, 128);
    in->obj_num = 1;
    zvivs_alg_oc_input_obj_t& o = in->obj[0];
    std::memset(&o, 0, sizeof o);
    setSize(&o, 224);
    toRect(obj->base_info.rect, &o.rect);
    o.type = obj->base_info.obj_type;
    o.confidence = obj->base_info.conf;
    o.id = obj->id;
    o.sub_type = obj->base_info.sub_type;
    BALG_CALL_M(BALG_3RD_MODULE_NAME, convert_picv2tov1(&o.image, pic_v2, 1),
                "convert_picv2tov1(&obj->image, pic_v2, 1)");
    return 0;
}

int32_t alg_cbir_input_init(zvivs_cbir_input_t* input, const zvivs_pic_v2_t* pic_v2,
                            const zvivs_pub_obj_info_t* obj) {
    BALG_CHECK_M(BALG_3RD_MODULE_NAME,
                 input != nullptr && input->obj != nullptr && pic_v2 != nullptr && obj != nullptr,
                 "(p_feat_input != NULL)", "alg_cbir_input_init argument is null", BALG_TBA_ECHECK);
    input->byte_size = 128;
    input->obj_num = 1;
    auto* o = const_cast<zvivs_cbir_obj_t*>(input->obj);
    const zvivs_pic_t* image = o->image;
    std::memset(o, 0, sizeof *o);
    o->image = image;
    o->byte_size = 256;
    BALG_CALL_M(BALG_3RD_MODULE_NAME,
                convert_picv2tov1(const_cast<zvivs_pic_t*>(o->image), pic_v2, 1),
                "convert_picv2tov1(p_feat_input->obj->image, pic_v2, 1)");
    o->person_info.byte_size = 128;
    const zvivs_rect_t r = pubRect(obj);
    zvivs_rect_t img{};
    BALG_CALL_M(BALG_3RD_MODULE_NAME,
                convert_rectpub_to_alg(&r, pic_v2->width, pic_v2->height, &img),
                "convert_rectpub_to_alg(&obj_info->rect, pic_v2->image_info.width, "
                "pic_v2->image_info.height, &p_feat_input->obj->person_info.person_rect)");
    o->person_info.person_rect[0] = img.ul.x;
    o->person_info.person_rect[1] = img.ul.y;
    o->person_info.person_rect[2] = img.lr.x;
    o->person_info.person_rect[3] = img.lr.y;
    o->person_info.type = obj->type;
    o->person_info.sub_type = obj->sub_type;
    o->person_info.confidence = static_cast<float>(obj->conf);
    o->id = static_cast<int32_t>(obj->id);
    return 0;
}
