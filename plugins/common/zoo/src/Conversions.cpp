// Record conversions, region settings and console dumps of the model zoo.
#include "plugins/common/zoo/Conversions.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/ZooMem.h"

#ifndef KV_ZOO_GIT_BRANCH
// Used when the build does not define the macro itself; balg_ox_version_text then shows "unknown"
// in that line. The two macros below work the same way.
#define KV_ZOO_GIT_BRANCH "unknown"
#endif
#ifndef KV_ZOO_GIT_COMMIT
#define KV_ZOO_GIT_COMMIT "unknown"
#endif
#ifndef KV_ZOO_BUILD_COMMAND
#define KV_ZOO_BUILD_COMMAND "unknown"
#endif

namespace {

// The fields that both picture forms hold.
void copyShared(const zvivs_pic_t& v1, zvivs_pic_v2_t& v2) {
    v2.width = v1.image_info.width;
    v2.height = v1.image_info.height;
    v2.stride = v1.image_info.stride;
    v2.channel = v1.image_info.channel;
    // The two forms differ in the signedness of the colour space, camera id and index, so these
    // are cast. A camera id of -1 survives the trip through the unsigned field and back.
    v2.color_space = static_cast<int32_t>(v1.image_info.color_space);
    v2.uv_stride = v1.image_info.uv_stride;
    v2.camera_id = static_cast<uint32_t>(v1.image_info.camera_id);
    // The old form has no rotation field; its reserved word carries the flags, and the reverse
    // copy puts them back there.
    v2.rotate_flags = v1.image_info.reserved;
    v2.start_x = v1.image_info.start_x;
    v2.start_y = v1.image_info.start_y;
    v2.index = static_cast<uint32_t>(v1.image_info.index);
    // The address records are copied, not the pixels: both pictures refer to the same image memory
    // afterwards.
    v2.buffer_addr1 = v1.buffer_addr1;
    v2.buffer_addr2 = v1.buffer_addr2;
    v2.timestamp_low = v1.timestamp_low;
    v2.timestamp_hight = v1.timestamp_high;
    // The old priv pointer lands in pic_ext and not in the new form's own priv, which
    // base_conver_picv1toodinputv2 sets to null.
    v2.pic_ext = v1.priv;
}

// Mirror of the copy above, field for field. A field added to one direction must be added to the
// other, or a picture converted there and back loses it. Values that exist only in the new form,
// such as fps and crop, are dropped.
void copyShared(const zvivs_pic_v2_t& v2, zvivs_pic_t& v1) {
    v1.image_info.width = v2.width;
    v1.image_info.height = v2.height;
    v1.image_info.stride = v2.stride;
    v1.image_info.channel = v2.channel;
    v1.image_info.color_space = static_cast<uint32_t>(v2.color_space);
    v1.image_info.uv_stride = v2.uv_stride;
    v1.image_info.camera_id = static_cast<int32_t>(v2.camera_id);
    v1.image_info.reserved = v2.rotate_flags;
    v1.image_info.start_x = v2.start_x;
    v1.image_info.start_y = v2.start_y;
    v1.image_info.index = static_cast<int32_t>(v2.index);
    v1.buffer_addr1 = v2.buffer_addr1;
    v1.buffer_addr2 = v2.buffer_addr2;
    v1.timestamp_low = v2.timestamp_low;
    v1.timestamp_high = v2.timestamp_hight;
    v1.priv = static_cast<int32_t*>(v2.pic_ext);
}

// Both corners must be pixels of the picture, so in a 1920 wide picture the largest lr.x is 1919.
// The strict comparison of the corners also refuses a rectangle whose left and right, or top and
// bottom, are equal.
bool rectInside(const zvivs_rect_tag& r, int32_t width, int32_t height) {
    return r.ul.x < r.lr.x && r.ul.y < r.lr.y && r.ul.x >= 0 && r.ul.y >= 0 && r.lr.x < width &&
           r.lr.y < height;
}

// Converts coordinates given in parts of space into pixels, rounding towards zero. The product is
// formed in 32 bits because it does not fit the 16-bit fields: for x = 1023, width 1920 and space
// 1024 it is 1964160, which gives 1918.
void scaleRect(zvivs_rect_tag& r, int32_t width, int32_t height, int32_t space) {
    r.ul.x = static_cast<int16_t>(static_cast<int32_t>(r.ul.x) * width / space);
    r.ul.y = static_cast<int16_t>(static_cast<int32_t>(r.ul.y) * height / space);
    r.lr.x = static_cast<int16_t>(static_cast<int32_t>(r.lr.x) * width / space);
    r.lr.y = static_cast<int16_t>(static_cast<int32_t>(r.lr.y) * height / space);
}

// Links the kind name in an output record to the type its result pointer has; clear uses it to
// pick the cast. The map is built on first use, and C++ makes that initialization safe across
// threads.
const std::unordered_map<std::string, std::string>& outputKinds() {
    static const std::unordered_map<std::string, std::string> map = {
        {"od", "zvivs_od_output_v2_t"}, {"os", "zvivs_alg_os_output_t"}};
    return map;
}

// Per-kind texts of the create-record checks.
struct KindTexts {
    // Compared with the caller's algorithm name in base_conver_alg_param_to_nnx.
    const char* kind;
    // Logged with the error code when the conversion is refused.
    const char* call;
    const char* nullRecord;
    const char* nullParam;
    const char* nullScene;
    // The path and platform conditions differ between kinds because the records name these fields
    // differently, so their texts are kept here; the scene condition is the same for all and
    // stands in convertKind.
    const char* pathCond;
    const char* nullPath;
    const char* platCond;
    const char* nullPlat;
};

// The position of an entry is part of its meaning: base_conver_alg_param_to_nnx passes it to
// convertKind, whose switch takes 0 as od, 1 as oc, 2 as os and the rest as clip. A new kind needs
// an entry at the end, a case there and a larger loop bound in the lookup. The texts are filled by
// position, so they must follow the field order of KindTexts.
const KindTexts kKinds[] = {
    {"od", "base_conver_od_param_to_nnx((const zvivs_od_algorithm_info_t*)create_prm, p_nnx_param)",
     "base_conver_od_param_to_nnx pParam is null ",
     "base_conver_od_param_to_nnx p_nnx_param is null",
     "base_conver_od_param_to_nnx pParam->scene is null", "(pParam->weight_path != NULL)",
     "base_conver_od_param_to_nnx pParam->weight_path is null",
     "(pParam->platform_config_ptr != NULL)",
     "base_conver_od_param_to_nnx pParam->platform_config_ptr is null"},
    {"oc", "base_conver_oc_param_to_nnx((const zvivs_alg_oc_create_t*)create_prm, p_nnx_param)",
     "base_conver_oc_param_to_nnx pParam is null ",
     "base_conver_oc_param_to_nnx inner_param_info is null",
     "base_conver_oc_param_to_nnx  pParam->scene is null", "(pParam->model_path != NULL)",
     "base_conver_oc_param_to_nnx pParam->model_path is null", "(pParam->platform_config != NULL)",
     "base_conver_oc_param_to_nnx pParam->platform_config is null"},
    {"os", "base_conver_os_param_to_nnx((const zvivs_alg_os_create_t*)create_prm, p_nnx_param)",
     "base_conver_os_param_to_nnx pParam is null ",
     "base_conver_os_param_to_nnx inner_param_info is null",
     "base_conver_os_param_to_nnx pParam->scene is null", "(pParam->model_path != NULL)",
     "base_conver_os_param_to_nnx pParam->model_path is null",
     "(pParam->platform_config_ptr != NULL)",
     "base_conver_os_param_to_nnx pParam->platform_config_ptr is null"},
    {"clip",
     "base_conver_clip_param_to_nnx((const zvivs_balg_clip_create_t*)create_prm, p_nnx_param)",
     "base_conver_clip_param_to_nnx pParam is null ",
     "base_conver_clip_param_to_nnx inner_param_info is null",
     "base_conver_clip_param_to_nnx pParam->scene is null", "(pParam->model_path != NULL)",
     "base_conver_clip_param_to_nnx pParam->model_path is null",
     "(pParam->platform_config != NULL)",
     "base_conver_clip_param_to_nnx pParam->platform_config is null"},
};

// The fields of a create record that the conversion reads, whatever its kind.
struct CreateView {
    // The pointers are borrowed from the create record and used only during the conversion. The
    // braces in convertKind fill them by position, so the order scene, path, platform must stay.
    const zvivs_alg_scene_info_t* scene = nullptr;
    const char* path = nullptr;
    const zvivs_platform_config_t* plat = nullptr;
};

// Converts a create record of any kind in two stages. The switch picks the fields that differ by
// kind into a common view and a few locals; one shared part then checks the view and writes the
// output. Nothing is written to out until the checks have passed, so a refused record leaves it as
// it was.
int32_t convertKind(const KindTexts& k, int index, const void* create_prm, balg_ox_param_t* out) {
    // Logs the failed condition and the refused call, then hands back the error code, so that a
    // check can log and return in one statement.
    auto fail = [&](const char* cond, const char* msg) {
        ZOO_LOGE(BALG_OD_MODULE, " %s failed. %s\n", cond, msg);
        ZOO_LOG_RET(BALG_OD_MODULE, k.call, BALG_OX_EINVAL);
        return BALG_OX_EINVAL;
    };
    if (!create_prm) return fail("(pParam != NULL)", k.nullRecord);
    if (!out) return fail("(p_nnx_param != NULL)", k.nullParam);
    CreateView v;
    // These are the values for kinds that do not set them. clip_mode starts from what out already
    // holds, so converting an od, oc or os record keeps the caller's setting. out must therefore
    // be checked for null before this line.
    int32_t sensity = 0, max_obj = 0, clip_mode = out->clip_mode;
    switch (index) {
        case 0: {
            const auto* r = static_cast<const zvivs_od_algorithm_info_t*>(create_prm);
            v = {r->scene, r->weight_path, r->platform_config_ptr};
            sensity = r->sensity;
            // The limit is worked out only for a record that passes the pointer checks below, so a
            // record about to be refused does not reach max_od_num_check.
            if (v.scene && v.path && v.plat)
                max_obj =
                    max_od_num_check(r->max_det_num_valid == BALG_OX_MAX_DET_VALID, r->max_det_num);
            break;
        }
        // This kind sets no object limit, so max_obj_num becomes 0.
        case 1: {
            const auto* r = static_cast<const zvivs_alg_oc_create_t*>(create_prm);
            v = {r->scene, r->model_path, r->platform_config};
            break;
        }
        case 2: {
            const auto* r = static_cast<const zvivs_alg_os_create_t*>(create_prm);
            v = {r->scene, r->model_path, r->platform_config_ptr};
            max_obj = 100;
            break;
        }
        // Reached with index 3, the clip entry. It is the one kind that replaces clip_mode.
        default: {
            const auto* r = static_cast<const zvivs_balg_clip_create_t*>(create_prm);
            v = {r->scene, r->model_path, r->platform_config};
            max_obj = 100;
            clip_mode = r->clip_mode;
            break;
        }
    }
    if (!v.scene) return fail("(pParam->scene != NULL)", k.nullScene);
    if (!v.path) return fail(k.pathCond, k.nullPath);
    if (!v.plat) return fail(k.platCond, k.nullPlat);
    // A path that does not fit the record is refused: a cut path would name another file.
    if (std::strlen(v.path) >= sizeof out->p_model_path)
        return fail("(strlen(model_path) < sizeof(p_model_path))",
                    "model path longer than 255 characters");
    const zvivs_alg_scene_info_t& s = *v.scene;
    out->scene_type = s.scene;
    out->sub_scene_type = s.subscene;
    out->func_type = s.func;
    out->sub_func_type = s.sub_func;
    // Light type 2 stays 2, type 3 becomes 1 and any other value becomes 0.
    out->image_type = s.imagelight == 2 ? 2 : (s.imagelight == 3 ? 1 : 0);
    out->channels_enable = s.channels > 0 ? 1 : 0;
    out->channels = base_cap_get_camera_num(s.channels);
    out->batch_size = base_cap_get_batch_size(static_cast<int32_t>(v.plat->device[1]));
    out->sensity = sensity;
    out->max_obj_num = max_obj;
    out->clip_mode = clip_mode;
    // The extra byte is the terminating zero; the length check above has made sure that it fits as
    // well.
    std::memcpy(out->p_model_path, v.path, std::strlen(v.path) + 1);
    // Copies the platform record by value, so out does not depend on the caller's platform record
    // after the call. Pointers inside it, if it has them, still refer to the same data.
    std::memcpy(&out->plat_config, v.plat, sizeof out->plat_config);
    // Must follow the copy, which would otherwise put the raw device word back. Afterwards the
    // platform record and batch_size hold the same number.
    out->plat_config.device[1] = static_cast<uint32_t>(out->batch_size);
    base_io_nnx_param(out, 1, "base_conver_alg_param_to_nnx");
    return 0;
}

// Closes a dump; the head is the same tag that its other lines begin with, so the output can be
// filtered by it.
void printDashes(const char* head) {
    zoo_print(
        ZOO_YELLOW,
        "%s-----------------------------------------------------------------------------------\n",
        head);
}

}  // namespace

// Both arrays must hold num records. Only the fields known to both forms are written, so fps, crop
// and the other new fields of image_v2 keep what the caller had there;
// base_conver_picv1toodinputv2 resets them instead.
int32_t base_conver_picv1tov2(const zvivs_pic_t* image_v1, zvivs_pic_v2_t* image_v2, int32_t num) {
    ZOO_CHECK(BALG_OD_MODULE, (image_v1 != NULL), "base_conver_picv1tov2 image_v1 is null ",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (image_v2 != NULL), "base_conver_picv1tov2 image_v2 is null",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (num > 0), "base_conver_picv1tov2 num<=0", BALG_OX_EINVAL);
    for (int32_t i = 0; i < num; ++i) copyShared(image_v1[i], image_v2[i]);
    return 0;
}

// The destination comes first here, unlike in base_conver_picv1tov2, where the source does.
int32_t base_conver_picv2topicv1(zvivs_pic_t* dst_picv1, const zvivs_pic_v2_t* src_picv2,
                                 int32_t num) {
    ZOO_CHECK(BALG_OD_MODULE, (dst_picv1 != NULL), "base_conver_picv2topicv1 dst_picv1 is null ",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (src_picv2 != NULL), "base_conver_picv2topicv1 src_picv2 is null",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (num > 0), "base_conver_picv2topicv1 num<=0", BALG_OX_EINVAL);
    for (int32_t i = 0; i < num; ++i) copyShared(src_picv2[i], dst_picv1[i]);
    return 0;
}

// Fills detector inputs from old pictures. The caller must have attached a new-form picture to
// each input, as the data is written through that pointer and none is allocated. When input i
// lacks one, the call stops with an error and the inputs before it are already converted.
int32_t base_conver_picv1toodinputv2(zvivs_od_input_v2_t* dst_inputv2, const zvivs_pic_t* src_picv1,
                                     int32_t num) {
    ZOO_CHECK(BALG_OD_MODULE, (dst_inputv2 != NULL),
              "base_conver_picv1toodinputv2 dst_inputv2 is null ", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (src_picv1 != NULL), "base_conver_picv1toodinputv2 src_picv1 is null",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (num > 0), "base_conver_picv1toodinputv2 num<=0", BALG_OX_EINVAL);
    for (int32_t i = 0; i < num; ++i) {
        zvivs_od_input_v2_t& in = dst_inputv2[i];
        if (!in.pic_v2) return BALG_OX_EINVAL;
        zvivs_pic_v2_t& p = *in.pic_v2;
        copyShared(src_picv1[i], p);
        // The old form has no source for these fields, so they are reset by hand; otherwise a
        // reused picture would carry the values of an earlier frame.
        p.fps = 0;
        p.light = 0;
        p.lens = 0;
        std::memset(p.crop, 0, sizeof p.crop);
        p.priv = nullptr;
        p.per_frame_cfg = nullptr;
        p.word424 = 0;
        p.byte_size = ZVIVS_PIC_V2_BYTES;
        // A count of zero means the input carries no rectangles; the rectangle pointers themselves
        // are left alone.
        in.rect_num = 0;
        in.tag = 128;
    }
    return 0;
}

// Copies the objects of num frames into the old result records, whose object tables have a fixed
// size. Extra objects are cut from the end: with a limit of 20, a frame of 50 objects keeps its
// first 20. Entries behind the stored count are not cleared, so readers must go by num.
int32_t base_conver_outputv2toresult(zvivs_od_result_v1_t* dst_resultv1,
                                     const zvivs_od_output_v2_t* src_outputv2, int32_t num,
                                     int32_t max_obj_num) {
    ZOO_CHECK(BALG_OD_MODULE, (dst_resultv1 != NULL),
              "base_conver_outputv2toresult dst_resultv1 is null ", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (src_outputv2 != NULL),
              "base_conver_outputv2toresult src_outputv2 is null", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OD_MODULE, (num > 0), "base_conver_outputv2toresult num<=0", BALG_OX_EINVAL);
    // The smaller of the caller's limit and the table size, so a large max_obj_num cannot write
    // past the old record.
    const int32_t limit = max_obj_num < BALG_OD_RESULT_V1_MAX ? max_obj_num : BALG_OD_RESULT_V1_MAX;
    for (int32_t f = 0; f < num; ++f) {
        const zvivs_od_output_v2_t& o = src_outputv2[f];
        zvivs_od_result_v1_t& r = dst_resultv1[f];
        int32_t n = o.num < limit ? o.num : limit;
        // Covers a negative count, a negative limit and a missing object array; the frame is then
        // reported as empty and not as an error.
        if (n < 0 || !o.objects) n = 0;
        r.num = n;
        for (int32_t i = 0; i < n; ++i) {
            const zvivs_od_object_t& s = o.objects[i];
            zvivs_od_object_v1_t& d = r.objects[i];
            d.rect = s.rect;
            d.extra1 = s.extra1;
            d.confidence = s.confidence;
            d.extra2 = s.extra2;
            d.bold_type = s.bold_type;
            d.cell_id = s.cell_id;
            d.layer_id = s.layer_id;
            d.anchor_id = s.anchor_id;
            d.det_type = s.det_type;
            d.sub_type = s.sub_type;
            d.extra3 = s.extra3;
            d.extra4 = s.extra4;
            d.zero = 0;
        }
    }
    return 0;
}

// Finds the kind by exact name and passes its table position on. A null name is treated as an
// empty one, which matches no kind and ends in the error below.
int32_t base_conver_alg_param_to_nnx(const void* create_prm, const char* alg,
                                     balg_ox_param_t* p_nnx_param) {
    const char* kind = alg ? alg : "";
    // The bound is the number of entries in kKinds and must grow with it.
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(kind, kKinds[i].kind) == 0)
            return convertKind(kKinds[i], i, create_prm, p_nnx_param);
    ZOO_LOGE(BALG_OD_MODULE, "not support alg:%s\n", kind);
    return BALG_OX_EFAIL;
}

// Translates an object type through a list of pairs, source on the left and result on the right:
// 17 gives 3 and 65536 stays as it is. A type that is not listed, such as 18, is logged and gives
// 0, so callers cannot tell it from an error by the return value alone.
int32_t base_conver_pubtype_to_algtype(int32_t src_type) {
    static const int32_t table[][2] = {
        {1, 1},   {2, 2},   {65536, 65536}, {8, 4},   {17, 3},  {24, 14}, {27, 11}, {29, 17},
        {30, 18}, {31, 19}, {34, 20},       {50, 36}, {63, 37}, {64, 38}, {83, 55}, {88, 72}};
    for (const auto& row : table)
        if (row[0] == src_type) return row[1];
    ZOO_LOGE(BALG_OD_MODULE,
             "[%s] src_type:%d unsupport, dst_type dafult ZVIVS_ALG_OBJ_TYPE_UNKNOW\n",
             "base_conver_pubtype_to_algtype", src_type);
    return 0;
}

// Works out a debug region in pixels. Mode 1 takes the rectangle in 1/1024 of the picture, mode 2
// takes it in pixels, and any other mode switches the region off without writing rect. A rectangle
// that is not inside the picture is still stored, but enable is 0, so callers must look at enable
// and not at rect.
int32_t base_conver_debug_roi(const balg_debug_roi_t* roi, int32_t width, int32_t height,
                              zvivs_rect_tag* rect, int32_t* enable) {
    if (!roi || !rect || !enable) return BALG_OX_EINVAL;
    if (roi->mode == 1 || roi->mode == 2) {
        *rect = roi->rect;
        // For a 1920 wide picture, x = 256 becomes 480; the result must still pass rectInside.
        if (roi->mode == 1) scaleRect(*rect, width, height, 1024);
        *enable = rectInside(*rect, width, height) ? 1 : 0;
    } else {
        *enable = 0;
    }
    ZOO_LOGI(BALG_OX_MODULE, "mode(%d), enable(%d), rect[(%d, %d),(%d,%d)]\n", roi->mode, *enable,
             rect->ul.x, rect->ul.y, rect->lr.x, rect->lr.y);
    return 0;
}

#ifdef KV_ZOO_IDS_BUILD
// The IDS build's form: every region in 1/1024 units, no range check, and the line also when no
// region matched.
int32_t resert_roi_rect(const zvivs_od_roi_rects_t* roi_rects, int32_t width, int32_t height,
                        int32_t camera_id, zvivs_rect_tag* rect, int32_t* enable) {
    if (!rect || !enable) return BALG_OX_EINVAL;
    *enable = 0;
    // No configured region is not an error: enable is 0 and rect keeps the caller's value.
    if (!roi_rects || roi_rects->num == 0 || !roi_rects->rects) return 0;
    const zvivs_od_roi_rect_t* entry = nullptr;
    // The first match wins, and camera id -1 matches every camera. An entry with -1 therefore
    // hides entries for single cameras that stand behind it.
    for (int32_t i = 0; i < roi_rects->num && !entry; ++i)
        if (roi_rects->rects[i].camera_id == camera_id || roi_rects->rects[i].camera_id == -1)
            entry = &roi_rects->rects[i];
    if (entry && entry->rect) {
        // Scaling works on a copy, so the configured rectangle keeps its units and can be scaled
        // again for the next picture.
        zvivs_rect_tag r = *entry->rect;
        scaleRect(r, width, height, 1024);
        *rect = r;
        *enable = rectInside(r, width, height) ? 1 : 0;
    }
    ZOO_LOGI(BALG_OD_MODULE, "mode(preprocess_roi), enable(%d), rect[(%d, %d),(%d,%d)]\n", *enable,
             rect->ul.x, rect->ul.y, rect->lr.x, rect->lr.y);
    return 0;
}
#else
// Picks the region for a camera and converts it to pixels according to the entry's axis type.
// Types 0 and 1 are in 1/1024 of the picture, type 2 in 1/8192 and type 3 already in pixels. A
// return of 0 does not mean that a region applies; that is what enable tells.
int32_t resert_roi_rect(const zvivs_od_roi_rects_t* roi_rects, int32_t width, int32_t height,
                        int32_t camera_id, zvivs_rect_tag* rect, int32_t* enable) {
    if (!rect || !enable) return BALG_OX_EINVAL;
    *enable = 0;
    if (!roi_rects || roi_rects->num == 0 || !roi_rects->rects) return 0;
    const zvivs_od_roi_rect_t* entry = nullptr;
    // The search stops at the first entry for this camera or for all of them (-1), so the order of
    // the entries decides when several fit.
    for (int32_t i = 0; i < roi_rects->num && !entry; ++i)
        if (roi_rects->rects[i].camera_id == camera_id || roi_rects->rects[i].camera_id == -1)
            entry = &roi_rects->rects[i];
    if (!entry || !entry->rect) return 0;
    const zvivs_rect_tag* rect1024_final = entry->rect;
    // The work is done on a copy. The configured entry stays unscaled for later pictures, and the
    // caller's rect is not written if a check or the axis type ends the call early.
    zvivs_rect_tag r = *rect1024_final;
    switch (entry->axis_type) {
        case 0:
            // Type 0 is the strict form: each coordinate must lie in 0 to 1023, and a value
            // outside makes the call fail instead of merely leaving the region off.
            ZOO_CHECK_T(BALG_OD_MODULE, r.ul.x >= 0 && r.ul.x < 1024,
                        "rect1024_final->ul.x >= 0 && rect1024_final->ul.x < 1024",
                        "axis_type is default, but ulx not in [0, 1024]", BALG_OX_EINVAL);
            ZOO_CHECK_T(BALG_OD_MODULE, r.ul.y >= 0 && r.ul.y < 1024,
                        "rect1024_final->ul.y >= 0 && rect1024_final->ul.y < 1024",
                        "axis_type is default, but uly not in [0, 1024]", BALG_OX_EINVAL);
            ZOO_CHECK_T(BALG_OD_MODULE, r.lr.x >= 0 && r.lr.x < 1024,
                        "rect1024_final->lr.x >= 0 && rect1024_final->lr.x < 1024",
                        "axis_type is default, but lrx not in [0, 1024]", BALG_OX_EINVAL);
            ZOO_CHECK_T(BALG_OD_MODULE, r.lr.y >= 0 && r.lr.y < 1024,
                        "rect1024_final->lr.y >= 0 && rect1024_final->lr.y < 1024",
                        "axis_type is default, but lry not in [0, 1024]", BALG_OX_EINVAL);
            scaleRect(r, width, height, 1024);
            break;
        // Same units as type 0 without the range checks. A value out of range shows up later: x =
        // 1024 on a 1920 wide picture becomes 1920, which rectInside refuses, so enable stays 0
        // and the call still succeeds.
        case 1:
            scaleRect(r, width, height, 1024);
            break;
        // The finer grid only changes the divisor: x = 4096 on a 1920 wide picture becomes 960.
        case 2:
            scaleRect(r, width, height, 8192);
            break;
        // Pixel coordinates need no scaling, but they still go through rectInside.
        case 3:
            break;
        // An unknown unit cannot be converted, so the region stays off; the call succeeds and rect
        // is untouched.
        default:
            ZOO_LOGE(BALG_OD_MODULE,
                     "[resert_roi_rect] axis_type:%d unsupported!, please check it\n",
                     entry->axis_type);
            return 0;
    }
    *rect = r;
    *enable = rectInside(r, width, height) ? 1 : 0;
    ZOO_LOGI(BALG_OD_MODULE, "mode(preprocess_roi), enable(%d), rect[(%d, %d),(%d,%d)]\n", *enable,
             r.ul.x, r.ul.y, r.lr.x, r.lr.y);
    return 0;
}
#endif

// Replaces a polygon by its bounding rectangle on the 0 to 1023 grid, the units that
// resert_roi_rect scales to pixels.
int32_t polygon_to_rect1024(const zvivs_alg_polygon_t* polygon, zvivs_rect_tag* rect) {
    if (!polygon || !rect) return BALG_OX_EFAIL;
    // A polygon record holds 30 points; a larger count would read past it.
    if (polygon->point_num > BALG_OS_POLYGON_POINTS) return BALG_OX_EFAIL;
    // Fewer than three points enclose no area, so the whole picture is used. This also keeps the
    // code below from reading a first point that does not exist.
    if (polygon->point_num < 3) {
        *rect = {{0, 0}, {1023, 1023}};
        return 0;
    }
    // The limits start from the first point, so the result does not depend on a made-up starting
    // value, and the loop can begin at the second one.
    int32_t x0 = polygon->points[0].x, x1 = x0, y0 = polygon->points[0].y, y1 = y0;
    for (uint32_t i = 1; i < polygon->point_num; ++i) {
        const int32_t x = polygon->points[i].x, y = polygon->points[i].y;
        x0 = x < x0 ? x : x0;
        x1 = x > x1 ? x : x1;
        y0 = y < y0 ? y : y0;
        y1 = y > y1 ? y : y1;
    }
    // The upper left corner is held at 0 or above and the lower right at 1023 or below. Points
    // (10,20), (500,5) and (1100,900) give the corners (10,5) and (1023,900).
    rect->ul.x = static_cast<int16_t>(x0 < 0 ? 0 : x0);
    rect->ul.y = static_cast<int16_t>(y0 < 0 ? 0 : y0);
    rect->lr.x = static_cast<int16_t>(x1 > 1023 ? 1023 : x1);
    rect->lr.y = static_cast<int16_t>(y1 > 1023 ? 1023 : y1);
    return 0;
}

namespace balg_ox {

// Empties the results of a batch before a model writes to them. The kind is read from the first
// output's name and applied to all bs outputs, so a batch must not mix kinds. Only the header
// fields are reset: the object arrays keep their old contents, and the zero count is what marks
// them as unused. The result records must exist already.
int32_t clear(balg_ox_nnx_output_t* outputs, int32_t bs) {
    if (!outputs || bs <= 0) return BALG_OX_EINVAL;
    // The name is a fixed array that may be filled to the last byte without a terminator, hence
    // the bounded length.
    const std::string key_name(outputs[0].name, strnlen(outputs[0].name, sizeof outputs[0].name));
    ZOO_CHECK(BALG_OX_MODULE, (key_name.size() != 0), "please init name", BALG_OX_EINVAL);
    const auto& alg_name_map_out = outputKinds();  // the name the failed check prints
    const auto iter = alg_name_map_out.find(key_name);
    ZOO_CHECK(BALG_OX_MODULE, (iter != alg_name_map_out.end()), "please init name", BALG_OX_EINVAL);
    const bool od = iter->second == "zvivs_od_output_v2_t";
    // Catches a kind that was added to outputKinds but has no reset code below; without it the
    // result would be cast to the wrong type.
    if (!od && iter->second != "zvivs_alg_os_output_t") {
        zoo_print(ZOO_RED, "FILE:%s  FUNC:%s  alg name not in [alg_name_map_out.key()]\n", __FILE__,
                  "clear");
        return BALG_OX_EUNSUPPORTED;
    }
    for (int32_t i = 0; i < bs; ++i) {
        // Outputs before the missing one have been cleared by then.
        if (!outputs[i].result) return BALG_OX_EINVAL;
        if (od) {
            auto* o = static_cast<zvivs_od_output_v2_t*>(outputs[i].result);
            o->tag = 128;
            o->num = 0;
            std::memset(o->cleared, 0, sizeof o->cleared);
        } else {
            auto* o = static_cast<zvivs_alg_os_output_t*>(outputs[i].result);
            o->tag = 128;
            o->num_instances = 0;
        }
    }
    return 0;
}

}  // namespace balg_ox

// Prints one picture record; unsigned fields are cast to match the %d in the formats, so very
// large values show up as negative.
int32_t print_pic_v2(const zvivs_pic_v2_t* pic_v2) {
    ZOO_CHECK(BALG_OX_MODULE, (pic_v2 != NULL), "print_pic_v2 pic_v2 is null", BALG_OX_EINVAL);
    const zvivs_pic_v2_t& p = *pic_v2;
    zoo_print(ZOO_YELLOW,
              "[pic_v2]index:%d, color_space:%d, width:%d, height:%d, stride:%d, uv_stride:%d, "
              "camera_id:%d \n",
              static_cast<int32_t>(p.index), p.color_space, p.width, p.height, p.stride,
              p.uv_stride, static_cast<int32_t>(p.camera_id));
    zoo_print(ZOO_YELLOW,
              "[pic_v2]start_x:%d, start_y:%d, timestamp_low:%d, timestamp_hight:%d, fps:%d, "
              "crop:(%d,%d)(%d,%d) \n",
              p.start_x, p.start_y, static_cast<int32_t>(p.timestamp_low),
              static_cast<int32_t>(p.timestamp_hight), p.fps, p.crop[0], p.crop[1], p.crop[2],
              p.crop[3]);
    // The second address set is cast to void* because %p expects a pointer of that kind.
    zoo_print(
        ZOO_YELLOW,
        "[pic_v2]add1add1:%p, add1add2:%p, add1add3:%p, add2add1:%p, add2add2:%p, add2add3:%p \n",
        p.buffer_addr1.addr1, p.buffer_addr1.addr2, p.buffer_addr1.addr3,
        reinterpret_cast<void*>(p.buffer_addr2.addr1),
        reinterpret_cast<void*>(p.buffer_addr2.addr2),
        reinterpret_cast<void*>(p.buffer_addr2.addr3));
    return 0;
}

// With s_witch 0 the function returns before it looks at input, so callers can leave the call in
// place and pass anything while dumping is off.
int32_t base_io_od_inputv2(const zvivs_od_input_v2_t* input, int32_t num, int32_t s_witch) {
    if (!s_witch) return 0;
    ZOO_CHECK(BALG_OX_MODULE, (input != NULL), "please check od_inputv2_info input",
              BALG_OX_EINVAL);
    zoo_print(ZOO_YELLOW,
              "[input]-----------------------------------------------------------[%s]od_inputv2_"
              "info-------------------------------------------\n",
              get_time_string());
    for (int32_t f = 0; f < num; ++f) {
        const zvivs_od_input_v2_t& in = input[f];
        // Checked here because print_pic_v2 treats a null picture as an error, while an input
        // without one is simply skipped.
        if (in.pic_v2) print_pic_v2(in.pic_v2);
        zoo_print(ZOO_YELLOW, "[input]rect_num:%d \n", in.rect_num);
        for (int32_t r = 0; r < in.rect_num; ++r) {
            // rect_num counts both lists, the 16-bit and the 32-bit one. Either may be missing, so
            // each is tested by itself, and when both are set both are printed.
            if (in.rect)
                zoo_print(ZOO_YELLOW, "[input]rect[(%d, %d),(%d, %d)] \n", in.rect[r].ul.x,
                          in.rect[r].ul.y, in.rect[r].lr.x, in.rect[r].lr.y);
            if (in.rect32)
                zoo_print(ZOO_YELLOW, "[input]rect32[(%d, %d),(%d, %d)] \n", in.rect32[r].ul.x,
                          in.rect32[r].ul.y, in.rect32[r].lr.x, in.rect32[r].lr.y);
        }
    }
    printDashes("[input]");
    return 0;
}

namespace {

// Objects with a det_type other than 0 stand out in a second colour.
void printObject(const char* head, int32_t i, const zvivs_od_object_t& o) {
    zoo_print(
        o.det_type ? ZOO_CYAN : ZOO_YELLOW,
        "%srect_idx=%3d (%4d,%4d) (%4d,%4d), bold_type=%5d sub_type=%5d score=%6f anchorId=%2d "
        "cellId=%4d layerid=%d, det_type=%d\n",
        head, i, o.rect.ul.x, o.rect.ul.y, o.rect.lr.x, o.rect.lr.y, o.bold_type, o.sub_type,
        static_cast<double>(o.confidence), o.anchor_id, o.cell_id, o.layer_id, o.det_type);
}

}  // namespace

// Prints the objects of num frames. Here too the switch is tested before the arguments, so a
// disabled dump does not complain about a null result.
int32_t base_io_od_outputv2(const zvivs_od_output_v2_t* result, int32_t num, int32_t s_witch) {
    if (!s_witch) return 0;
    ZOO_CHECK(BALG_OX_MODULE, (num > 0), "base_io_od_outputv2 num <= 0", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_OX_MODULE, (result != NULL), "base_io_od_outputv2 result is null",
              BALG_OX_EINVAL);
    zoo_print(ZOO_YELLOW,
              "[output]-----------------------------------------------------[%s]base_io_od_"
              "outputv2--------------------------------------------\n",
              get_time_string());
    for (int32_t f = 0; f < num; ++f) {
        zoo_print(ZOO_YELLOW, "[output]img_idx=%d, result_num=%d\n", f, result[f].num);
        // A frame that reports objects but has no array prints its count and no object lines.
        for (int32_t i = 0; i < result[f].num && result[f].objects; ++i)
            printObject("[output]", i, result[f].objects[i]);
        zoo_print(ZOO_YELLOW, "[output]imgidx(%d)end\n", f);
    }
    printDashes("[output]");
    return 0;
}

// Logs the detector's results as they stand when it is called. The level test comes first so that
// normal running does not walk all objects for lines that would not be wanted. The results are
// taken as detection records without a look at the output's name; segmentation outputs belong to
// base_io_os_before_business.
int32_t base_io_before_business(const balg_ox_nnx_output_t* outputs, int32_t bs) {
    if (!outputs || alg_log_get_level(BALG_OD_MODULE) <= 3) return 0;
    ZOO_LOGI(BALG_OD_MODULE,
             "[before_business]-----------------------------------------------------before_"
             "business_output------------------------------------------------------\n");
    for (int32_t b = 0; b < bs; ++b) {
        const auto* o = static_cast<const zvivs_od_output_v2_t*>(outputs[b].result);
        // A missing result skips this picture alone; the rest of the batch is still logged.
        if (!o) continue;
        ZOO_LOGI(BALG_OD_MODULE, "[before_business]img_idx=%3d, result_num=%3d\n", b, o->num);
        for (int32_t i = 0; i < o->num && o->objects; ++i) {
            const zvivs_od_object_t& x = o->objects[i];
            ZOO_LOGI(BALG_OD_MODULE,
                     "[before_business]rect_idx=%3d (%4d,%4d) (%4d,%4d), bold_type=%5d "
                     "sub_type=%5d score=%6f "
                     "anchorId=%2d cellId=%4d layerid=%d, det_type=%d\n",
                     i, x.rect.ul.x, x.rect.ul.y, x.rect.lr.x, x.rect.lr.y, x.bold_type, x.sub_type,
                     static_cast<double>(x.confidence), x.anchor_id, x.cell_id, x.layer_id,
                     x.det_type);
        }
        ZOO_LOGI(BALG_OD_MODULE, "[before_business]imgidx(%d)end\n", b);
    }
    ZOO_LOGI(BALG_OD_MODULE,
             "[before_business]-----------------------------------------------------------\n");
    return 0;
}

// Counterpart for segmentation outputs, with its own log module and level. Each instance is
// followed by its outline points, one line per point, so a batch can produce a long log.
int32_t base_io_os_before_business(const balg_ox_nnx_output_t* outputs, int32_t bs) {
    if (!outputs || alg_log_get_level("balg_os") <= 3) return 0;
    ZOO_LOGI("balg_os",
             "[before_business]-----------------------------------------------------before_"
             "business_output------------------------------------------------------\n");
    for (int32_t b = 0; b < bs; ++b) {
        const auto* o = static_cast<const zvivs_alg_os_output_t*>(outputs[b].result);
        if (!o) continue;
        ZOO_LOGI("balg_os", "[before_business]img_idx=%3d, instance_num=%3d\n", b,
                 o->num_instances);
        for (int32_t i = 0; i < o->num_instances && o->instances; ++i) {
            const zvivs_alg_os_instance_t& x = o->instances[i];
            ZOO_LOGI("balg_os",
                     "[before_business]rect_idx=%3d (%4d,%4d) (%4d,%4d), bold_type=%5d "
                     "sub_type=%5d score=%6f "
                     "instanceId=%2d\n",
                     i, x.rect.ul.x, x.rect.ul.y, x.rect.lr.x, x.rect.lr.y, x.bold_type, x.sub_type,
                     static_cast<double>(x.score), x.instanceId);
            ZOO_LOGI("balg_os", "seg point is:\n");
            // An instance without a polygon counts as zero points. The loop is bounded twice, as
            // point_num is data and may exceed the points that the record can hold.
            const uint32_t n = x.polygon ? x.polygon->point_num : 0;
            for (uint32_t p = 0; p < n && p < BALG_OS_POLYGON_POINTS; ++p)
                ZOO_LOGI("balg_os", "x:%d y:%d \n", x.polygon->points[p].x, x.polygon->points[p].y);
        }
        ZOO_LOGI("balg_os", "[before_business]imgidx(%d)end\n", b);
    }
    ZOO_LOGI("balg_os",
             "[before_business]-----------------------------------------------------------\n");
    return 0;
}

// Prints a converted parameter record; convertKind calls it after each successful conversion. A
// null record or a switch of 0 is silently accepted.
int32_t base_io_nnx_param(const balg_ox_param_t* param, int32_t s_witch, const char* title) {
    if (!s_witch || !param) return 0;
    const balg_ox_param_t& p = *param;
    zoo_print(ZOO_GREEN, "[param]---------------------%s----------------------\n",
              title ? title : "");
    // The integer settings share one table and one print format, so a new one needs just a row
    // here.
    const struct {
        const char* name;
        int32_t value;
    } rows[] = {{"scene_type", p.scene_type},
                {"sub_scene_type", p.sub_scene_type},
                {"image_type", p.image_type},
                {"func_type", p.func_type},
                {"sub_func_type", p.sub_func_type},
                {"channels_enable", p.channels_enable},
                {"channels", p.channels},
                {"batch_size", p.batch_size},
                {"platform_type", static_cast<int32_t>(p.plat_config.platform_type)},
                {"sensity", p.sensity},
                {"clip_mode", p.clip_mode},
                {"max_obj_num", p.max_obj_num}};
    for (const auto& r : rows)
        zoo_print(ZOO_GREEN, "[param]\t%-22s|\t       %d\n", r.name, r.value);
    // Printed apart from the table because it is text and the rows hold integers.
    zoo_print(ZOO_GREEN, "[param]\t%-22s|\t       %s\n", "p_model_path", p.p_model_path);
    zoo_print(ZOO_GREEN, "[param]-------------------balg_ox_param_t_end---------------------\n");
    return 0;
}

// The wrapper only carries a pointer; its data is taken as the classifier's input record, so the
// caller must pass a wrapper of that kind.
int32_t base_io_oc_input(const zvivs_alg_oc_wrapper_t* input, int32_t s_witch) {
    if (!s_witch) return 0;
    ZOO_CHECK(BALG_OX_MODULE, (input != NULL), "please check oc input ", BALG_OX_EINVAL);
    const auto* in = static_cast<const zvivs_alg_oc_input_t*>(input->data);
    zoo_print(ZOO_YELLOW,
              "[input]-----------------------------------------------------------[%s]alg_oc_input--"
              "-----------------------------------------\n",
              get_time_string());
    // The pointers are tested in the loop condition, so a wrapper without data or objects prints
    // the heading alone and still returns 0.
    for (int32_t i = 0; in && in->obj && i < in->obj_num; ++i) {
        const zvivs_alg_oc_input_obj_t& o = in->obj[i];
        const zvivs_pic_t& p = o.image;
        zoo_print(ZOO_YELLOW,
                  "[pic]index:%d, color_space:%d, width:%d, height:%d, stride:%d, uv_stride:%d, "
                  "camera_id:%d \n",
                  p.image_info.index, static_cast<int32_t>(p.image_info.color_space),
                  p.image_info.width, p.image_info.height, p.image_info.stride,
                  p.image_info.uv_stride, p.image_info.camera_id);
        zoo_print(ZOO_YELLOW,
                  "[pic]start_x:%d, start_y:%d, timestamp_low:%d, timestamp_hight:%d \n",
                  p.image_info.start_x, p.image_info.start_y, static_cast<int32_t>(p.timestamp_low),
                  static_cast<int32_t>(p.timestamp_high));
        zoo_print(
            ZOO_YELLOW,
            "[pic]add1add1:%p, add1add2:%p, add1add3:%p, add2add1:%p, add2add2:%p, add2add3:%p \n",
            p.buffer_addr1.addr1, p.buffer_addr1.addr2, p.buffer_addr1.addr3,
            reinterpret_cast<void*>(p.buffer_addr2.addr1),
            reinterpret_cast<void*>(p.buffer_addr2.addr2),
            reinterpret_cast<void*>(p.buffer_addr2.addr3));
        zoo_print(ZOO_YELLOW,
                  "[meta]id:%d rect:[(%4d,%4d),(%4d,%4d)] type:%d sub_type:%d conf:%f\n", o.id,
                  o.rect.ul.x, o.rect.ul.y, o.rect.lr.x, o.rect.lr.y, o.type, o.sub_type,
                  static_cast<double>(o.confidence));
    }
    return 0;
}

// s_witch selects the detail by its decimal digits. Zero prints nothing, 1 prints objects with
// their attributes, 10 prints objects with their features, and 11 prints both.
int32_t base_io_oc_output(const zvivs_alg_oc_wrapper_t* output, int32_t s_witch) {
    if (!s_witch) return 0;
    ZOO_CHECK(BALG_OX_MODULE, (output != NULL), "base_io_oc_output result is null", BALG_OX_EINVAL);
    zoo_print(ZOO_YELLOW,
              "[output]-----------------------------------------------------[%s]base_io_oc_output--"
              "------------------------------------------\n",
              get_time_string());
    // The output wrapper names no count: the objects a model wrote carry the tag 256.
    const auto* objs = static_cast<const zvivs_alg_oc_output_obj_t*>(output->data);
    for (int32_t i = 0; objs && objs[i].tag == 256; ++i) {
        const zvivs_alg_oc_output_obj_t& o = objs[i];
        zoo_print(ZOO_YELLOW,
                  "[meta]id:%d rect:[(%4d,%4d),(%4d,%4d)] type:%d sub_type:%d conf:%f\n", o.id,
                  o.rect.ul.x, o.rect.ul.y, o.rect.lr.x, o.rect.lr.y, o.bold_type, o.sub_type,
                  static_cast<double>(o.score));
        // The last digit controls the attributes: 11 % 10 is 1 and prints them, 10 % 10 is 0 and
        // does not.
        if (s_witch % 10 != 0)
            for (int32_t a = 0; o.attr && a < o.attr_num; ++a) {
                const zvivs_alg_oc_attr_t& at = o.attr[a];
                zoo_print(
                    ZOO_YELLOW,
                    "attr_type(%3d) bold_type(%2d)    sub_type(%d)       conf(%f) class_num(%d)\n",
                    at.attr_type, at.bold_type, at.sub_type, static_cast<double>(at.conf),
                    at.class_num);
                zoo_print(ZOO_YELLOW, "idx                 out_type   out_sub_type       conf\n");
                // class_num is data from the model, so it is also held to the size of the output
                // arrays.
                for (int32_t k = 0; k < at.class_num && k < BALG_OC_MAX_ATTR_CLASS; ++k)
                    zoo_print(ZOO_YELLOW, "%3d            %8d        %12d       %f \n", k,
                              at.out_type[k], at.out_sub_type[k],
                              static_cast<double>(at.out_conf[k]));
            }
        // Values from 10 on add the feature vectors, which can be long: all values are printed.
        if (s_witch >= 10)
            for (int32_t f = 0; o.feat && f < o.feat_num; ++f) {
                const zvivs_alg_oc_feature_t& ft = o.feat[f];
                zoo_print(ZOO_GREEN,
                          "[feature]width(%4d) height(%4d)  channels(%4d) feature_type(%d) "
                          "feature_norm(%d)\n",
                          ft.width, ft.height, ft.channels, ft.feature_type, ft.feature_norm);
                // Widened before multiplying, so the product of the three sizes is formed in 64
                // bits.
                const int64_t n = static_cast<int64_t>(ft.width) * ft.height * ft.channels;
                for (int64_t v = 0; ft.data && v < n; ++v) {
                    std::printf("%f ", static_cast<double>(ft.data[v]));
                    // Breaks the line after 16 values, that is after indices 15, 31 and so on; the
                    // line break behind the loop ends the last row.
                    if (v % 16 == 15) std::printf("\n");
                }
                std::printf("\n");
            }
    }
    return 0;
}

// Returns the local time as text in a buffer that the next call on the same thread overwrites. Use
// or copy it before calling again: two calls within one print statement would show the same text
// twice.
const char* get_time_string() {
    // One buffer per thread: the processing threads of several handles print at once.
    static thread_local char buf[128];
#ifdef KV_ZOO_IDS_BUILD
    // The IDS build: seconds from the calendar clock, microseconds from the time of day, a
    // reentrant conversion into a zeroed record and no fallback text.
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    const time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    // The microseconds are split into two groups of three digits: 123456 prints as .123.456.
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d:%02d.%03ld.%03ld", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<long>(tv.tv_usec / 1000), static_cast<long>(tv.tv_usec % 1000));
    return buf;
#else
    struct timeval tv;
    struct tm t;
    // If the clock or the conversion fails, the caller still gets a valid string in the same
    // layout and need not test for null.
    if (gettimeofday(&tv, nullptr) != 0 || !localtime_r(&tv.tv_sec, &t)) {
        std::snprintf(buf, sizeof buf, "00-00-00 00:00:00.000.000");
        return buf;
    }
    // tm counts years from 1900 and months from 0, hence the two corrections. The fraction is
    // printed as milliseconds and then the remaining microseconds, so 5042 gives .005.042.
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d:%02d.%03ld.%03ld", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<long>(tv.tv_usec / 1000), static_cast<long>(tv.tv_usec % 1000));
    return buf;
#endif
}

// Returns the build description and prints it to standard output on each call. The text lives in a
// static buffer, so callers must not free it and may keep the pointer.
const char* balg_ox_version_text() {
    static char text[1024];
    static std::once_flag once;
    // The text is composed once even when several threads ask at the same time; the others wait
    // until it is complete. After that the buffer is not written again, so it can be read without
    // a lock.
    std::call_once(once, [] {
        // A long build command is cut at the end of the buffer and the text stays terminated. The
        // command comes last, so it is the first to lose characters.
        std::snprintf(
            text, sizeof text,
            "lib: balg_ox\nversion: 1.0.0\nbuild: %s %s\nbranch: %s\ncommit: %s\ncommand: %s\n",
            __DATE__, __TIME__, KV_ZOO_GIT_BRANCH, KV_ZOO_GIT_COMMIT, KV_ZOO_BUILD_COMMAND);
    });
    std::printf(
        "************BALG_OX_VERSION**************\n%s*****************************************\n",
        text);
    return text;
}
