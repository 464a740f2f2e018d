// The instance-segmentation model: parameters, the block of Create, the commands, the frame's
// decoding into instances with outlines, the business step and the elevator step.
#include "plugins/common/zoo/YoloSeg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/GraphParams.h"
#include "plugins/common/zoo/PolygonGeometry.h"
#include "plugins/common/zoo/YoloRows.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/ZooMem.h"
#include "shared/vds/zvivs_vds_api.h"

namespace {

// The same constant sizes the filter region when Create adds up the block and again when it carves
// it, so the two passes agree. Control later copies the caller's filter entries into this region.
constexpr uint64_t kFilterRoom =
    BALG_OS_SIZE_FILTER_ROOM * sizeof(zvivs_bbox_filter_s);  // 2,304 bytes

// The type reported by the engine is dropped here. Callers that depend on the element type ask the
// matrix itself, through float_4d. The return value is the engine's own code, zero on success.
int32_t engine_result(zvop_engine_t engine, const std::string& name, zvop_matrix_t* mat) {
    int32_t type = 65535;
    return ZVOP_NNX_Engine_GetResult(engine, name.c_str(), &type, mat);
}

// A float result of four dimensions with its sizes.
bool float_4d(zvop_matrix_t m, int32_t sizes[4]) {
    // The null test has to come first because the other calls take the handle. The sizes are
    // written only when the answer is true, so a caller must not read them after false.
    if (!m || ZVOP_Matrix_Type(m) != ZVOP_MATRIX_32F || ZVOP_Matrix_Ndims(m) != 4) return false;
    for (int32_t d = 0; d < 4; ++d) sizes[d] = ZVOP_Matrix_Size(m, d);
    return true;
}

// Scales a pixel coordinate to 1024 units per picture side, so one filter fits pictures of
// different sizes: 960 in a width of 1920 gives 512. The product is formed in 64 bits so that it
// cannot overflow before the division. The size must not be zero, which the caller checks
// beforehand.
int32_t filter_units(int32_t v, int32_t size) {
    return static_cast<int32_t>(static_cast<int64_t>(v) * 1024 / size);
}

}  // namespace

// Tells whether an object is dropped for its size. It is dropped when at least one entry is
// enabled and every enabled entry rejects it. A missing list, an empty list or a picture without
// area drops nothing.
bool yolo_seg_size_filtered(const zvivs_bbox_filter_s* entries, int32_t num,
                            const zvivs_rect_tag& r, int32_t Wp, int32_t Hp) {
    if (!entries || num <= 0 || Wp <= 0 || Hp <= 0) return false;
    // Both edges count, hence the +1. In a 1920-wide picture, x from 480 to 959 becomes 256 to
    // 511, a width of 256 units. The clamps keep a box that reaches over the border inside 0 to
    // 1023, so the largest width is 1024.
    const int32_t w =
        std::min(filter_units(r.lr.x, Wp), 1023) - std::max(filter_units(r.ul.x, Wp), 0) + 1;
    const int32_t h =
        std::min(filter_units(r.lr.y, Hp), 1023) - std::max(filter_units(r.ul.y, Hp), 0) + 1;
    // Counts the enabled entries, so that a list whose entries are all disabled can be told apart
    // from one whose entries all reject.
    int32_t applied = 0;
    for (int32_t i = 0; i < num; ++i) {
        const zvivs_bbox_filter_s& e = entries[i];
        if (e.disabled != 0) continue;
        ++applied;
        const bool rejects =
            w < e.min_width || w > e.max_width || h < e.min_height || h > e.max_height;
        // One enabled entry that accepts the size keeps the object, whatever the others say. The
        // entries are alternatives, not conditions that must all hold.
        if (!rejects) return false;
    }
    return applied > 0;
}

YoloSeg::~YoloSeg() {
    release_matrices();
}

// Sets each handle to null after destroying it, so a second call does nothing. Destroy and the
// destructor both come here, and the next mask computation would create the views afresh.
void YoloSeg::release_matrices() {
    for (zvop_matrix_t* m : {&cof_mat_, &proto_mat_, &mask_mat_})
        if (*m) {
            ZVOP_Matrix_Destroy(*m);
            *m = nullptr;
        }
}

int32_t YoloSeg::parse_alg_param() {
    OsBase::parse_alg_param();
    void* h = get_zvop_handle();
    const char* node = node_name_.c_str();
    ZOO_CALL_NZ(BALG_OS_MODULE,
                "zvop_get_value(get_zvop_handle(), node_name_.c_str(), \"/param/max_od_num\", "
                "ZVOP_ValueInt, "
                "&max_od_num_)",
                zvop_get_value(h, node, "/param/max_od_num", ZVOP_ValueInt, &max_od_num_, 0));
    // This key is optional. Without it the value becomes 0, no business bit is set, and
    // BusinessLogic skips the elevator step.
    if (zvop_get_value(h, node, "/param/business_logic", ZVOP_ValueInt, &business_logic_, 0) != 0) {
        ZVIVS_SDK_Printf(
            "\033[1;33m/param/business_logic please check nnx json config default set "
            "business_logic_=0\n\033[m");
        business_logic_ = 0;
    }
    // Per-layer lists are read from the configuration only for several bottoms. Otherwise each
    // list gets one neutral entry: no class count, no layer count and a scale of 1. That one entry
    // is enough for the length check in Create, which wants an entry per bottom.
    if (bottom_names_.size() > 1) {
        ZOO_CALL_NZ(BALG_OS_MODULE, "balg_yolo_read_layer_lists()",
                    balg_yolo_read_layer_lists(BALG_OS_MODULE, h, node, pre_class_num_,
                                               pre_layer_num_, max_num_scale_));
    } else {
        pre_class_num_.assign(1, 0);
        pre_layer_num_.assign(1, 0);
        max_num_scale_.assign(1, 1.0f);
    }
    // The order of these names matters. A decoded object's layer_id is used as an index into
    // offsets built in this order, so a swapped pair would fetch the coefficients of another cell.
    ZOO_CALL_NZ(BALG_OS_MODULE,
                "zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), "
                "\"/param/detect\", det_names_)",
                zvop_get_batch_string_value(h, node, "/param/detect", det_names_));
    // A list is read, but Create and PostProcess use just its first name; the same goes for maskkp
    // below.
    ZOO_CALL_NZ(BALG_OS_MODULE,
                "zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), "
                "\"/param/masksc\", masksc_)",
                zvop_get_batch_string_value(h, node, "/param/masksc", masksc_));
    ZOO_CALL_NZ(BALG_OS_MODULE,
                "zvop_get_batch_string_value(get_zvop_handle(), node_name_.c_str(), "
                "\"/param/maskkp\", maskkp_)",
                zvop_get_batch_string_value(h, node, "/param/maskkp", maskkp_));
    return 0;
}

// Binds the model, reads the parameters, checks them, asks the engine for the mask blob shapes,
// then allocates one block and carves every table from it. The shapes must be known before the
// allocation because the mask room depends on them.
int32_t YoloSeg::Create(const std::string& alg_type, const std::string& node_name,
                        balg_ox_model_t* model) {
    ZOO_CALL(BALG_OS_MODULE, "bind_model()", bind_model(alg_type, node_name, model));
    // Starts from the model's limit; parse_alg_param hands the same field to the configuration
    // reader for /param/max_od_num. It must therefore come before that call.
    max_od_num_ = model->max_obj_num;
    // Creation goes on with whatever was read; what a frame would index is checked below.
    parse_alg_param();
    const int32_t n = model->batch_size;
    ZOO_CHECK_T(BALG_OS_MODULE, n > 0 && n <= BALG_OX_MAX_BATCH_SIZE, "(batch_size > 0)",
                "model batch size", BALG_OX_EINVAL);
    // The first mask names are read with [0] here and on each frame, so empty lists have to be
    // refused at creation.
    ZOO_CHECK_T(BALG_OS_MODULE, !masksc_.empty() && !maskkp_.empty() && !det_names_.empty(),
                "(masksc, maskkp and detect named)", "the mask or detection blobs are not named",
                BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_OS_MODULE,
                pre_class_num_.size() >= bottom_names_.size() &&
                    pre_layer_num_.size() >= bottom_names_.size(),
                "(per-layer lists hold one entry per bottom)",
                "pre_class_num or pre_layer_num is shorter than bottom", BALG_OX_EINVAL);
    // The mask and coefficient room follow the blobs' shapes, which the engine knows before a run.
    zvop_matrix_t sc = nullptr, kp = nullptr;
    // Dimension 1 of masksc is the number of coefficients per candidate and dimension 2 the number
    // of candidates. Dimension 1 of maskkp is the number of prototypes, and dimensions 2 and 3 are
    // the mask's height and width.
    int32_t scs[4], kps[4];
    ZOO_CALL_NZ(BALG_OS_MODULE,
                "ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, masksc_[0].c_str(), &type, "
                "&masksc_mat_out)",
                engine_result(model->hEngine, masksc_[0], &sc));
    ZOO_CALL_NZ(BALG_OS_MODULE,
                "ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, maskkp_[0].c_str(), &type, "
                "&maskkp_mat_out)",
                engine_result(model->hEngine, maskkp_[0], &kp));
    ZOO_CHECK_T(BALG_OS_MODULE, float_4d(sc, scs) && float_4d(kp, kps),
                "(masksc and maskkp are 4-d float)", "mask blobs of another form", BALG_OX_EINVAL);
    // The number of floats in one mask, at least 1 so that the carved region is never empty.
    // Prototypes of 160 by 160 give 25,600 floats, or 102,400 bytes.
    const int64_t area =
        static_cast<int64_t>(kps[2]) * kps[3] > 0 ? static_cast<int64_t>(kps[2]) * kps[3] : 1;
    // Kept so that get_cof_from_mat_new can refuse a frame whose prototypes are larger than the
    // room set aside now, instead of writing past mask_.
    mask_capacity_ = area;
    cof_.assign(static_cast<size_t>(scs[1] > 0 ? scs[1] : 1), 0.0f);
    // One slot per detection blob. The values are filled in by PostProcess on each frame; here
    // only the length is fixed.
    layer_offsets_.assign(det_names_.size(), 0);

    // A negative limit counts as 0. Cast to unsigned as it stands, it would turn into an enormous
    // size.
    const int32_t M = max_od_num_ > 0 ? max_od_num_ : 0;
    // This pass adds up the block and must mirror the carving further down: same regions, same
    // order, same sizes. A new table needs a line in both places, or the last regions run past the
    // end of the block. Rounding up to 32 before each region means that a total of 40 becomes 64
    // before the next one is added.
    uint64_t size = 0;
    size = balg_align32(size) + static_cast<uint64_t>(n) * sizeof(zvop_image_t);
    size = balg_align32(size) + static_cast<uint64_t>(n) * sizeof(balg_ox_nnx_input_t);
    for (int32_t i = 0; i < n; ++i)
        size = balg_align32(size) + BALG_OX_PIC_AREA +
               static_cast<uint64_t>(M) * sizeof(zvivs_rect_tag);
    size = balg_align32(size) + static_cast<uint64_t>(n) * sizeof(balg_ox_nnx_output_t);
    size = balg_align32(size) + kFilterRoom;
    // The model's own tables: decoded objects, instances, outlines and one mask.
    size = balg_align32(size) + BALG_OS_MAX_INSTANCES * sizeof(zvivs_od_object_t);
    size = balg_align32(size) + BALG_OS_MAX_INSTANCES * sizeof(zvivs_alg_os_instance_t);
    size = balg_align32(size) + BALG_OS_MAX_INSTANCES * sizeof(zvivs_alg_polygon_t);
    size = balg_align32(size) + static_cast<uint64_t>(area) * sizeof(float);
    // If the block starts 16 bytes past a multiple of 32, rounding the first region up costs 16
    // bytes that the sum above did not count. The spare 32 cover that.
    size += 32;  // the block itself need not start on 32 bytes
    p_sys_mem_ = create_mem_handle_and_malloc(&p_mem_handle_, alg_name_.c_str(), size);
    ZOO_CHECK_T(BALG_OS_MODULE, p_sys_mem_ != NULL, "p_sys_mem_ != NULL",
                "create_mem_handle_and_malloc malloc fail!\n", BALG_OX_EINVAL);
    // The utility handle made here serves the matrix multiplication and the mask-to-polygon
    // images, so it must exist before the first frame.
    const int32_t r = base_mem_alg_utils_create(&utils_handle_, p_mem_handle_,
                                                &model->nnx_param->plat_config, "yolo_md");
    if (r != 0) {
        ZOO_LOG_RET(BALG_OS_MODULE,
                    "base_mem_alg_utils_create(&utils_handle_, p_mem_handle_, "
                    "&model->nnx_param->plat_config, \"yolo_md\")",
                    r);
        return r;
    }
    // The cursor p moves through the block as each region is taken. Its order follows the size
    // calculation above.
    uint64_t p = reinterpret_cast<uintptr_t>(p_sys_mem_);
    model->sync_image =
        balg_carve<zvop_image_t>(p, static_cast<uint64_t>(n) * sizeof(zvop_image_t));
    model->input =
        balg_carve<balg_ox_nnx_input_t>(p, static_cast<uint64_t>(n) * sizeof(balg_ox_nnx_input_t));
    for (int32_t i = 0; i < n; ++i) {
        model->input[i].pic_v2 = balg_carve<zvivs_pic_v2_t>(p, BALG_OX_PIC_AREA);
        // The ROI rectangles follow the picture area directly, without a rounding step of their
        // own, just as the size loop counted them. The cursor is therefore advanced by hand.
        model->input[i].roi_rect = reinterpret_cast<zvivs_rect_tag*>(static_cast<uintptr_t>(p));
        p += static_cast<uint64_t>(M) * sizeof(zvivs_rect_tag);
    }
    model->output = balg_carve<balg_ox_nnx_output_t>(
        p, static_cast<uint64_t>(n) * sizeof(balg_ox_nnx_output_t));
    bbox_filter_ = balg_carve<zvivs_bbox_filter_s>(p, kFilterRoom);
    temp_yolo_obj_.objects =
        balg_carve<zvivs_od_object_t>(p, BALG_OS_MAX_INSTANCES * sizeof(zvivs_od_object_t));
    instances_ = balg_carve<zvivs_alg_os_instance_t>(
        p, BALG_OS_MAX_INSTANCES * sizeof(zvivs_alg_os_instance_t));
    polygons_ =
        balg_carve<zvivs_alg_polygon_t>(p, BALG_OS_MAX_INSTANCES * sizeof(zvivs_alg_polygon_t));
    mask_ = balg_carve<float>(p, static_cast<uint64_t>(area) * sizeof(float));
    // No filter applies until Control stores one, and the cleared flag makes the first frame
    // create the working images.
    bbox_filter_num_ = 0;
    inner_created_ = 0;
    return 0;
}

// Handles the size filter itself and passes any other command to the shared YOLO handler. An
// invalid filter and an unknown command are logged but still return 0, so a caller cannot tell
// from the result that nothing changed.
int32_t YoloSeg::Control(int32_t cmd, void* prm) {
    if (cmd == ZVIVS_ALG_CMD_SET_SIZE_FILTER) {
        const auto* f = static_cast<const zvivs_rect_filter_s*>(prm);
        // A null list is accepted only with a count of 0, which is the way to switch the filter
        // off. The test of bbox_filter_ also refuses the command before Create and after Destroy,
        // when the table does not exist. A refused command leaves the earlier filter in force.
        if (f && bbox_filter_ && f->num >= 0 && f->num <= BALG_OS_MAX_SIZE_FILTERS &&
            (f->bbox_filter || f->num == 0)) {
            // The entries are copied into the model's own block, so the caller may release its
            // array after the command.
            if (f->num > 0)
                std::memcpy(bbox_filter_, f->bbox_filter,
                            static_cast<size_t>(f->num) * sizeof(zvivs_bbox_filter_s));
            bbox_filter_num_ = f->num;
            bbox_filter_camera_id_ = f->camera_id;
        } else {
            ZOO_LOGE(BALG_OS_MODULE, "bbox_filter is NULL or num is invalid\n");
        }
        return 0;
    }
    const int32_t r =
        balg_yolo_commands(BALG_OS_MODULE, nnx_model_ ? nnx_model_->hEngine : nullptr,
                           bottom_names_, src_thresh_, src_thresh_buf_, obj_type_, cmd, prm);
    // The shared handler answers 1 for a command it does not know; any other value is the final
    // result.
    if (r != 1) return r;
    ZOO_LOGE(BALG_OS_MODULE, "%s unsupport cmd(%d)\n", "Control", cmd);
    return 0;
}

// Prepares the scratch list that receives the decoded objects. The table has BALG_OS_MAX_INSTANCES
// entries, so a larger configured limit is refused before any decoding. The argument is not used.
int32_t YoloSeg::build_static_inner_od_results(int32_t) {
    if (max_od_num_ > BALG_OS_MAX_INSTANCES) {
        ZOO_LOGE(BALG_OS_MODULE,
                 "[balg_od] inner_tmp_obj is not enough: %d[%d], please increase it!\n",
                 max_od_num_, BALG_OS_MAX_INSTANCES);
        return BALG_OX_EFAIL;
    }
    if (!temp_yolo_obj_.objects) return BALG_OX_EINVAL;
    // The table is reused from frame to frame; resetting the count is what discards the previous
    // frame's objects.
    temp_yolo_obj_.num = 0;
    return 0;
}

// Points the caller's output at the model's own instance table instead of copying. The results
// therefore hold until the next PostProcess overwrites them or Destroy releases the block, and the
// caller must not free them.
int32_t YoloSeg::build_static_outer_os_results(zvivs_alg_os_output_t* os_output) {
    if (max_od_num_ > BALG_OS_MAX_INSTANCES) {
        ZOO_LOGE(BALG_OS_MODULE,
                 "[balg_od] inner_tmp_obj is not enough: %d[%d], please increase it!\n",
                 max_od_num_, BALG_OS_MAX_INSTANCES);
        return BALG_OX_EFAIL;
    }
    if (!os_output || !instances_) return BALG_OX_EINVAL;
    // Instance i owns polygon i. PostProcess writes the outline through this pointer, so it has to
    // be set before the first instance is stored.
    for (int32_t i = 0; i < BALG_OS_MAX_INSTANCES; ++i) instances_[i].polygon = &polygons_[i];
    os_output->instances = instances_;
    os_output->num_instances = 0;
    return 0;
}

// Creates the working images on the first frame and afterwards only checks them. W and H are the
// prototype size; W2 and H2 are twice that and are compared just for a warning.
int32_t YoloSeg::create_inner_img_first_frames(int32_t W, int32_t H, int32_t W2, int32_t H2) {
    if (!inner_created_) {
        // The flag is set before the creation is tried, so a failed attempt is not repeated. Later
        // frames find the buffers missing and return BALG_OX_EUNSUPPORTED until Destroy or Create
        // clears the flag.
        inner_created_ = 1;
        return mask_polygon_state_create(&images_, W, H, utils_handle_);
    }
    if (!images_.inner_img_.buffer_addr1.addr1 || !images_.feature_img_.buffer_addr1.addr1)
        return BALG_OX_EUNSUPPORTED;
    if (images_.inner_img_.image_info.width != W2 || images_.inner_img_.image_info.height != H2) {
        ZOO_LOGW(BALG_OS_MODULE, "Input images's size changed, inner img need recreate\n");
        // The feature image keeps the first size, so the check below refuses this frame and
        // every later one.
    }
    if (images_.feature_img_.image_info.width != W || images_.feature_img_.image_info.height != H) {
        ZOO_LOGE(BALG_OS_MODULE, "Feature images's size changed, ERROR!!!\n");
        return BALG_OX_EUNSUPPORTED;
    }
    return 0;
}

// Computes the raw mask of one object as its coefficients times the prototypes: a 1 by M row times
// an M by A matrix gives 1 by A values in mask_. With 32 coefficients and 160 by 160 prototypes,
// that is 1x32 times 32x25,600. The column selects the object's cell among all detection layers.
int32_t YoloSeg::get_cof_from_mat_new(zvop_matrix_t masksc, zvop_matrix_t maskkp, int64_t column) {
    int32_t scs[4], kps[4];
    // Everything used as an index or a length below is tested here against the room made in
    // Create. The two step tests require the values of one prototype to lie without gaps, since it
    // is treated as one flat row of A floats: a width of 160 needs a row step of 640 bytes.
    const bool ok = float_4d(masksc, scs) && float_4d(maskkp, kps) && column >= 0 &&
                    column < scs[2] && scs[1] > 0 && static_cast<size_t>(scs[1]) <= cof_.size() &&
                    kps[1] == scs[1] && static_cast<int64_t>(kps[2]) * kps[3] <= mask_capacity_ &&
                    ZVOP_Matrix_Stepi(maskkp, 3) == 4 && ZVOP_Matrix_Stepi(maskkp, 2) == 4 * kps[3];
    if (!ok) {
        ZOO_LOGE(BALG_OS_MODULE, "mat check failed\n");
        return BALG_OX_EFAIL;
    }
    const int32_t M = scs[1];
    const int32_t A = kps[2] * kps[3];
    ZVOP_Matrix_Read(masksc);
    // The coefficients of one candidate lie apart in the blob, one per index of dimension 1, so
    // they are gathered into cof_ to form a contiguous row for the multiplication.
    for (int32_t j = 0; j < M; ++j) {
        const int32_t at[4] = {0, j, static_cast<int32_t>(column), 0};
        const auto* v = static_cast<const float*>(ZVOP_Matrix_Ptr2(masksc, at));
        if (!v) {
            ZOO_LOGE(BALG_OS_MODULE, "mat check failed\n");
            return BALG_OX_EFAIL;
        }
        cof_[static_cast<size_t>(j)] = *v;
    }
    std::fill(mask_, mask_ + A, 0.0f);
    // The prototypes are used in place on the engine's memory; the three views are made once
    // and re-pointed.
    const int32_t origin[4] = {0, 0, 0, 0};
    void* kp_cpu = ZVOP_Matrix_Ptr2(maskkp, origin);
    void* kp_hw = ZVOP_Matrix_Has_Ptr_HW(maskkp) ? ZVOP_Matrix_Ptr2_HW(maskkp, origin) : nullptr;
    const int32_t cof_size[2] = {1, M}, proto_size[2] = {M, A}, mask_size[2] = {1, A};
    // The row step is taken from the blob, so gaps between one prototype and the next are allowed
    // even though gaps inside one are not.
    const int32_t proto_step[2] = {ZVOP_Matrix_Stepi(maskkp, 1), 4};
    // From here each step runs only while rc is 0, so the first failure skips the rest and reaches
    // the single log and return below.
    int32_t rc = kp_cpu ? 0 : BALG_OX_EFAIL;
    if (rc == 0)
        rc = ZVOP_Matrix_SmartCreate2(&cof_mat_, 2, cof_size, nullptr, ZVOP_MATRIX_32F, cof_.data(),
                                      nullptr, ZVOP_SYNC_CPU_VALID);
    if (rc == 0)
        rc = ZVOP_Matrix_SmartCreate2(&proto_mat_, 2, proto_size, proto_step, ZVOP_MATRIX_32F,
                                      kp_cpu, kp_hw, ZVOP_SYNC_CPU_VALID);
    if (rc == 0)
        rc = ZVOP_Matrix_SmartCreate2(&mask_mat_, 2, mask_size, nullptr, ZVOP_MATRIX_32F, mask_,
                                      nullptr, ZVOP_SYNC_CPU_VALID);
    zvivs_alg_utils_matrix_multiply_param_tag ctrl{};
    ctrl.alpha = 1.0f;
    ctrl.beta = 0.0f;
    if (rc == 0)
        rc = ZVIVS_ALG_Utils_MatrixMultiply(utils_handle_, &cof_mat_, 1, &proto_mat_, 1, &mask_mat_,
                                            &ctrl);
    if (rc != 0) {
        ZOO_LOG_RET(BALG_OS_MODULE,
                    "ZVIVS_ALG_Utils_MatrixMultiply(utils_handle_, &cof_mat, 1, &proto_mat, 1, "
                    "&mask_mat, &ctrl)",
                    rc);
        return rc;
    }
    // mask_to_polygon reads mask_ on the CPU next, so this call belongs after the multiplication
    // and before the return.
    ZVOP_Matrix_Read(mask_mat_);
    return 0;
}

// Turns the engine's blobs into instances: layer offsets first, then decoding into the scratch
// list, then for each object the size filter, the mask, the outline and the copy to the output.
// The count in the output grows only when an object has passed all of these.
int32_t YoloSeg::PostProcess(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output, int32_t bs) {
    if (!nnx_model_ || !input || !output) return BALG_OX_EINVAL;
    int64_t offset = 0;
    // The candidates of all detection layers lie one after another in masksc, so each layer starts
    // where the cells before it end. Grids of 80x80, 40x40 and 20x20 give the offsets 0, 6400 and
    // 8000. An object in layer 1, cell 5 then reads column 6405.
    for (size_t i = 0; i < det_names_.size() && i < layer_offsets_.size(); ++i) {
        zvop_matrix_t det_mat_out = nullptr;
        ZOO_CALL_NZ(BALG_OS_MODULE,
                    "ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, det_names_[i].c_str(), &type, "
                    "&det_mat_out)",
                    engine_result(nnx_model_->hEngine, det_names_[i], &det_mat_out));
        layer_offsets_[i] = offset;
        offset += static_cast<int64_t>(ZVOP_Matrix_Size(det_mat_out, 2)) *
                  ZVOP_Matrix_Size(det_mat_out, 3);
    }
    ZOO_CHECK_T(BALG_OS_MODULE, bs == 1, "bs == 1", "only support batch size 1!\n", BALG_OX_EINVAL);
    auto* os_output = static_cast<zvivs_alg_os_output_t*>(output[0].result);
    ZOO_CHECK_T(BALG_OS_MODULE, os_output != NULL && input[0].pic_v2 != NULL, "(os_output != NULL)",
                "no result or picture record", BALG_OX_EINVAL);
    // Both calls reset the counts and set the pointers that the decoding and the loop below write
    // through, so they must come first.
    ZOO_CALL(BALG_OS_MODULE, "build_static_inner_od_results(&temp_yolo_obj, bs)",
             build_static_inner_od_results(bs));
    ZOO_CALL(BALG_OS_MODULE, "build_static_outer_os_results(os_output)",
             build_static_outer_os_results(os_output));

    // The record mostly holds pointers to members and is used just for the call below.
    balg_yolo_rows_t rows;
    rows.module = BALG_OS_MODULE;
    rows.engine = nnx_model_->hEngine;
    rows.bottoms = &bottom_names_;
    rows.pre_class_num = &pre_class_num_;
    rows.pre_layer_num = &pre_layer_num_;
    rows.obj_type = &obj_type_;
    rows.sub_type = &sub_type_;
    rows.max_od_num = max_od_num_;
    rows.bad_rects = &bad_rects_;
    // A local output record sends the decoded boxes to the scratch list. The caller's output
    // receives only the objects that also yield an outline.
    balg_ox_nnx_output_t od_out{};
    od_out.result = &temp_yolo_obj_;
    // One picture: rows of any other picture index are ignored.
    ZOO_CALL(BALG_OS_MODULE, "yolo_base_post(input, temp_yolo_obj, bs)",
             balg_yolo_decode_nodes(rows, input, &od_out, 1));

    zvop_matrix_t masksc_mat_out = nullptr, maskkp_mat_out = nullptr;
    ZOO_CALL_NZ(BALG_OS_MODULE,
                "ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, masksc_[0].c_str(), &type, "
                "&masksc_mat_out)",
                engine_result(nnx_model_->hEngine, masksc_[0], &masksc_mat_out));
    ZOO_CALL_NZ(BALG_OS_MODULE,
                "ZVOP_NNX_Engine_GetResult(nnx_model_->hEngine, maskkp_[0].c_str(), &type, "
                "&maskkp_mat_out)",
                engine_result(nnx_model_->hEngine, maskkp_[0], &maskkp_mat_out));
    const int32_t cof_width = ZVOP_Matrix_Size(maskkp_mat_out, 3),
                  cof_height = ZVOP_Matrix_Size(maskkp_mat_out, 2);
    ZOO_CALL(BALG_OS_MODULE,
             "create_inner_img_first_frames(cof_width, cof_height, cof_width*2, cof_height*2)",
             create_inner_img_first_frames(cof_width, cof_height, cof_width * 2, cof_height * 2));
    int32_t resize_flag = 0;
    const char* pre = nnx_model_->preproc_names.empty() ? "" : nnx_model_->preproc_names[0].c_str();
    ZOO_CALL_NZ(BALG_OS_MODULE,
                "ZVOP_NNX_Node_Control(nnx_model_->hEngine, nnx_model_->preproc_names[0].c_str(), "
                "ZVOP_NNX_NODE_PREPROC_GET_SCALE_MODE, &resize_flag)",
                ZVOP_NNX_Node_Control(nnx_model_->hEngine, pre,
                                      ZVOP_NNX_NODE_PREPROC_GET_SCALE_MODE, &resize_flag));

    const zvivs_pic_v2_t* pic = input[0].pic_v2;
    // A stored camera id of -1 applies the filter to every camera; any other id must equal that of
    // the picture.
    const bool filter_on =
        bbox_filter_num_ > 0 && (bbox_filter_camera_id_ == -1 ||
                                 static_cast<uint32_t>(bbox_filter_camera_id_) == pic->camera_id);
    for (int32_t k = 0; k < temp_yolo_obj_.num; ++k) {
        const zvivs_od_object_t& o = temp_yolo_obj_.objects[k];
        const int32_t layers = static_cast<int32_t>(layer_offsets_.size());
        // The id is about to index layer_offsets_. One object out of range fails the whole frame
        // rather than being skipped.
        if (o.layer_id < 0 || o.layer_id >= layers) {
            ZOO_LOGE(BALG_OS_MODULE, "obj: %d, layerId: %d big than max, plaesa check it\n",
                     o.layer_id, layers);
            return BALG_OX_EFAIL;
        }
        // Tested before the mask is computed, so a filtered object costs no matrix multiplication.
        if (filter_on && yolo_seg_size_filtered(bbox_filter_, bbox_filter_num_, o.rect, pic->width,
                                                pic->height)) {
            ZOO_LOGI(BALG_OS_MODULE, "target: [[%d, %d],[%d, %d]]is size flitered\n", o.rect.ul.x,
                     o.rect.ul.y, o.rect.lr.x, o.rect.lr.y);
            continue;
        }
        const int32_t rc =
            get_cof_from_mat_new(masksc_mat_out, maskkp_mat_out,
                                 layer_offsets_[static_cast<size_t>(o.layer_id)] + o.cell_id);
        if (rc != 0) {
            ZOO_LOG_RET(BALG_OS_MODULE,
                        "get_cof_from_mat_new(utils_handle_, masksc_mat_out, maskkp_mat_out, "
                        "ind_id, cof_mat_tmp, "
                        "cof_stride)",
                        rc);
            return rc;
        }
        ZOO_LOGI(BALG_OS_MODULE, "rect %d, rect:[[%d, %d],[%d, %d]], bold_type:%d\n", k,
                 o.rect.ul.x, o.rect.ul.y, o.rect.lr.x, o.rect.lr.y, o.bold_type);
        // mask_ is shared by all objects and overwritten by the next one, so the outline has to be
        // taken now.
        const zvivs_alg_polygon_t poly =
            mask_to_polygon(&images_, mask_, cof_width, cof_height, o.rect, pic->width, pic->height,
                            resize_flag != 0);
        // Two points or fewer enclose no area. Such an object is left out without an error, so the
        // output may hold fewer instances than were decoded.
        if (poly.point_num <= 2) continue;
        // The next free entry is used, not entry k. If the second of three objects is dropped, the
        // first and third become instances 0 and 1, and their instanceId values have no gap.
        zvivs_alg_os_instance_t& inst = os_output->instances[os_output->num_instances];
        *inst.polygon = poly;
        inst.rect = o.rect;
        inst.score = o.confidence;
        inst.bold_type = o.bold_type;
        inst.sub_type = o.sub_type;
        inst.instanceId = os_output->num_instances;
        // Comes last because the count has just served as both the index and the id of this
        // instance.
        ++os_output->num_instances;
    }
    return 0;
}

#ifndef KV_ZOO_OS_NO_BUSINESS
// Runs the common step first, then the elevator step for each picture of the batch. That step
// rewrites the instances in place, so it needs the results of PostProcess.
int32_t YoloSeg::BusinessLogic(balg_ox_nnx_input_t* input, balg_ox_nnx_output_t* output,
                               int32_t bs) {
    if (!output) return BALG_OX_EINVAL;
    base_io_before_business(output, bs);
    for (int32_t i = 0; i < bs; ++i) {
        // One bit is tested, so other bits of business_logic_ may be set without affecting this
        // step.
        if (!(business_logic_ & BALG_OS_BUSINESS_ELEVATOR)) continue;
        auto* result = static_cast<zvivs_alg_os_output_t*>(output[i].result);
        ZOO_CALL(BALG_OS_MODULE, "elevator_segment_postprocess(result,input,business_logic_)",
                 elevator_segment_postprocess(result, input, business_logic_));
    }
    return 0;
}
#endif

// Releases what depends on the block before the block itself: the polygon images were created with
// the utility handle, and one matrix view points at mask_. The pointers are then cleared, so that
// Control and the two build functions refuse to work until Create has run again.
int32_t YoloSeg::Destroy() {
    mask_polygon_state_destroy(&images_);
    inner_created_ = 0;
    release_matrices();
    // The tables below lay in the block that destroy_common releases.
    bbox_filter_ = nullptr;
    temp_yolo_obj_.objects = nullptr;
    instances_ = nullptr;
    polygons_ = nullptr;
    mask_ = nullptr;
    return destroy_common(BALG_OS_MODULE);
}

// Reduces all instances to one rotated rectangle. It starts from the rule region, the first
// instance with bold_type 0, merges in the rectangle of each instance in turn, and encloses the
// result in a final rectangle. The last argument is not used.
int32_t elevator_segment_postprocess(zvivs_alg_os_output_t* output,
                                     const balg_ox_nnx_input_t* input, int32_t) {
    if (!output) {
        ZOO_LOGE(BALG_OS_MODULE, " %s failed. %s\n", "(output != NULL)",
                 "elevator_segment_postprocess output is null");
        return BALG_OX_EINVAL;
    }
    if (!input || !input->pic_v2) {
        ZOO_LOGE(BALG_OS_MODULE, " %s failed. %s\n", "(input != NULL)",
                 "elevator_segment_postprocess input is null");
        return BALG_OX_EINVAL;
    }
    if (output->num_instances > BALG_OD_MAX_DETECT_NUM) {
        ZOO_LOGE(
            BALG_OS_MODULE, " %s failed. %s\n", "(output->num_instances <= BALG_OD_MAX_DETECT_NUM)",
            "elevator_segment_postprocess instances num is more than BALG_OD_MAX_DETECT_NUM\n");
        return BALG_OX_EINVAL;
    }
    const int32_t w = input->pic_v2->width, h = input->pic_v2->height;
    const zvivs_alg_polygon_t* region = nullptr;
    // The search ends at the first match whose polygon is not null. Further instances of type 0
    // are treated like all others in the merge.
    for (int32_t i = 0; output->instances && i < output->num_instances && !region; ++i)
        if (output->instances[i].bold_type == 0) region = output->instances[i].polygon;
    // Without a region there is nothing to merge into, so the output is emptied. This counts as a
    // normal result, not as a failure.
    if (!region || region->point_num == 0) {
        ZOO_LOGW(BALG_OS_MODULE, "results have no rule region!");
        output->num_instances = 0;
        return 0;
    }
    // A copy, because it gathers the merged outline while the loop still reads the instances' own
    // polygons, the region's among them.
    zvivs_alg_polygon_t poly_tmp = *region;
    for (int32_t i = 0; i < output->num_instances; ++i) {
        const zvivs_alg_polygon_t* poly = output->instances[i].polygon;
        zvivs_alg_polygon_t poly_conver{};
        // An instance without a polygon ends the step with an error. The output is still untouched
        // then, since it is written only after the last merge.
        int32_t rc = poly ? utils_polygon2rectrotated(poly, &poly_conver,
                                                      ZVIVS_AXIS_COORDINATE_NORM_NO, w, h)
                          : BALG_OX_EINVAL;
        if (rc != 0) {
            ZOO_LOGE(
                BALG_OS_MODULE, "%s return error! code:%d\n",
                "utils_polygon2rectrotated(poly, &poly_conver,3,input->pic_v2->image_info.width, "
                "input->pic_v2->image_info.height)",
                rc);
            return rc;
        }
        zvivs_alg_polygon_t poly_rule{};
        rc = utils_combine2polygon(&poly_conver, &poly_tmp, &poly_rule,
                                   ZVIVS_AXIS_COORDINATE_NORM_NO, w, h);
        if (rc != 0) {
            ZOO_LOGE(BALG_OS_MODULE, "%s return error! code:%d\n",
                     "utils_combine2polygon(&poly_conver, &poly_tmp, "
                     "&poly_rule,3,input->pic_v2->image_info.width, "
                     "input->pic_v2->image_info.height)",
                     rc);
            return rc;
        }
        // Carries the result forward: with region R and instances A and B, the first pass merges A
        // into R and the second merges B into that.
        poly_tmp = poly_rule;
    }
    zvivs_alg_polygon_t poly_rule{};
    const int32_t rc =
        utils_polygon2rectrotated(&poly_tmp, &poly_rule, ZVIVS_AXIS_COORDINATE_NORM_NO, w, h);
    if (rc != 0) {
        ZOO_LOGE(
            BALG_OS_MODULE, "%s return error! code:%d\n",
            "utils_polygon2rectrotated(&poly_tmp, &poly_rule,3,input->pic_v2->image_info.width, "
            "input->pic_v2->image_info.height)",
            rc);
        return rc;
    }
    // Entry 0 exists because a region was found, and its polygon is not null because the loop has
    // checked it. Only the type and the outline are replaced; rect, score and the other fields
    // keep the values of the first instance.
    output->num_instances = 1;
    output->instances[0].bold_type = 0;
    *output->instances[0].polygon = poly_rule;
    return 0;
}
