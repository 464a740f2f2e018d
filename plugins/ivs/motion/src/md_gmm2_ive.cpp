// The "gmm2_ive" method: the IVE engine's Gaussian-mixture background model on the grey MD picture,
// refined on the CPU by an edge-difference foreground, the suppression of constantly disturbed
// areas, a closing, per-pixel sensitivity and learning control and connected components.
#include <cstring>

#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/ivs/motion/src/md_inner.h"

namespace kvmotion {

namespace {

// Keeps a background model through the IVE operators and turns each grey picture into a foreground
// mask, a background picture and rectangles. Create builds the operators and matrices once, and
// each process call copies the picture to SrcMat, updates the model, and corrects FgMat by edges
// and by disturbance history before closing it into FgMask_cached_mat. The frame then prepares
// FactorMat for the next model update, and its labelled regions become rectangles. Model,
// FactorMat, Last_mat, LastFgMask_cached_mat, Disturb_mat and frame_counter carry over between
// frames, so the order of the steps decides whether a step sees old or new data.
constexpr int kStateBufBytes = 4000;
// Bytes per region record in State_buf, which thus holds at most 4000 / 32 = 125 records. It must
// equal the size of the record type that regionCount casts to.
constexpr int kCclRecord = 32;

// The record itself lies in the caller's block, but the matrices, buffers, operator handle and
// memory handle are created separately and belong to it. A null member means "not created", which
// the release relies on.
struct ive_bg_handle_t {
    const zvivs_platform_config_t* platform;
    const zvivs_alg_scene_info_t* scene;
    ZVIVS_SDK_Utils_MemHndl mem_handle;
    ZVIVS_ALG_UTILS_HANDLE alg_utils_handle;
    // FactorMat holds 16-bit elements with the sns factor in the low byte and the life factor in
    // the high byte. The other matrices on this line are 8-bit.
    zvop_matrix_t SrcMat, FgMat, BgMat, FactorMat, MatchModelInfoMat;
    zvop_buffer_t Model;
    zvivs_alg_utils_gmm2_ive_param_tag GMM2Ctrl;
    // FgMask_cached_mat is the reported mask, while LastFgMask_cached_mat keeps the previous
    // foreground as it was before the closing. TempMask_cached_mat and Mag_mat are scratch, and
    // DiffMag_mat is filled twice per frame with different meanings.
    zvop_matrix_t mid_pic_mat, FgMask_cached_mat, LastFgMask_cached_mat, TempMask_cached_mat,
        Last_mat, Diff_cached_mat, Mag_mat, Disturb_mat, CurNormMag_mat, LastNormMag_mat,
        BgNormMag_mat, DiffMag_mat;
    zvop_buffer_t State_buf;
    zvop_matrix_t Label_mat;
    zvivs_alg_utils_dilate_erode_param_tag CtrlYDilate, CtrlBDilate, CtrlErode;
    uint8_t y_dilate_mask[25];
    // Kept in the handle because the morphology parameters store a pointer to it.
    uint8_t close_mask[25];
    int32_t max_rect_num;
    int32_t rect_num;
    zvivs_md_rect_t* rects;
    // Remembers a rebuild request until the rebuild has succeeded.
    int32_t rebuild_pending;
    uint32_t frame_counter;
    int32_t width;
    int32_t height;
    int32_t stride; /* elements of the 8-bit matrices */
    // A private copy, so that choosing the units for this method leaves the caller's configuration
    // unchanged. The operators are created with its address, so it lives as long as the handle.
    zvivs_platform_config_t platform_copy;
};

int32_t stride16(int32_t w) {
    // Rounds up to a multiple of 16: 320 stays 320 and 330 becomes 336.
    return (w + 15) & ~15;
}

int gmm2_ive_calc_memory(void**, int64_t* size_in_out, const md_bg_control_t* control) {
    if (!size_in_out || !control) return ZVIVS_MOTION_EFAIL;
    const int64_t A = static_cast<int64_t>(control->bg_width) * control->bg_height;
    const int64_t R = control->max_rect_num;
    int64_t s = alignUp(*size_in_out);
    // Each sum is rounded down to a multiple of 32 in the loop; the 31 included in the terms makes
    // that a rounding up, so A + 31 reserves at least A bytes.
    const int64_t adds[7] = {26 * A + 607, A + 63,       A + 31,    A + 31,
                             8 * R + 31,   216 * R + 31, 8 * R + 31};
    for (int64_t add : adds) s = (s + add) & ~static_cast<int64_t>(31);
    s += 8 * R;
    // The handle record and the rectangle array are all this method carves from the block.
    const int64_t carved = alignUp(static_cast<int64_t>(sizeof(ive_bg_handle_t))) + 8 * R + 64;
    // Create takes only the record and the rectangles from the block. For a small picture with few
    // rectangles the sum above could fall below that, so this raises it to what is really carved.
    if (s - alignUp(*size_in_out) < carved) s = alignUp(*size_in_out) + carved;
    *size_in_out = s;
    return 0;
}

// Shared by the first start and by a rebuild, since the process step changes some of these factors
// while the model is young.
void setGmm2Defaults(zvivs_alg_utils_gmm2_ive_param_tag* c) {
    c->sns_factor_mode = ZVIVS_ALG_UTILS_GMM2_FACTOR_MODE_GLOBAL;
    c->life_update_factor_mode = ZVIVS_ALG_UTILS_GMM2_FACTOR_MODE_PIXEL;
    c->glb_life_update_factor = 4;
    c->life_thr = 5000;
    c->freq_init_val = 20000;
    c->freq_redu_factor = 0xFF70;
    c->freq_add_factor = 0x00FF;
    c->freq_thr = 12000;
    c->var_rate = 10;
    c->max_var = 160;
    c->min_var = 48;
    c->glb_sns_factor = 8;
    c->model_num = 3;
}

// The pointer reaches one row only; rows may be padded, so callers fetch each row anew. They
// announce CPU access with ZVOP_Matrix_Read, Write or ReadWrite first.
uint8_t* row8(zvop_matrix_t m, int32_t y) {
    return static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, y, 0));
}

uint16_t* row16(zvop_matrix_t m, int32_t y) {
    return static_cast<uint16_t*>(ZVOP_Matrix_Ptr(m, y, 0));
}

int zeroMatrix(zvop_matrix_t m) {
    if (ZVOP_Matrix_Write(m) != 0) return ZVIVS_MOTION_EFAIL;
    const int32_t rows = ZVOP_Matrix_Rows(m), step = ZVOP_Matrix_Step(m);
    void* p = ZVOP_Matrix_Ptr(m, 0, 0);
    if (!p || step <= 0) return ZVIVS_MOTION_EFAIL;
    // The step is in bytes and includes the padding, so one memset clears all the rows, whatever
    // the element size.
    std::memset(p, 0, static_cast<size_t>(rows) * step);
    return 0;
}

int fillFactors(ive_bg_handle_t* h, uint8_t sns, uint8_t life) {
    if (ZVOP_Matrix_Write(h->FactorMat) != 0) return ZVIVS_MOTION_EFAIL;
    // Packs both factors into one element: sns 8 and life 20 give 0x1408.
    const uint16_t v = static_cast<uint16_t>(sns | (life << 8));
    for (int32_t y = 0; y < h->height; ++y) {
        uint16_t* r = row16(h->FactorMat, y);
        if (!r) return ZVIVS_MOTION_EFAIL;
        for (int32_t x = 0; x < h->width; ++x) r[x] = v;
    }
    return 0;
}

int zeroBuffer(zvop_buffer_t b, uint64_t size) {
    if (ZVOP_Buffer_Write(b) != 0) return ZVIVS_MOTION_EFAIL;
    void* p = ZVOP_Buffer_Ptr(b);
    if (!p) return ZVIVS_MOTION_EFAIL;
    std::memset(p, 0, size);
    return 0;
}

// Creates a picture-sized matrix and clears it. The step is in bytes, so at width 330 an 8-bit row
// takes 336 and a 16-bit row 672.
int makeMatrix(ive_bg_handle_t* h, zvop_matrix_t* m, uint32_t type) {
    const int32_t es = type == ZVOP_MATRIX_16UC1 ? 2 : 1;
    int rc = ZVOP_Matrix_Create(m, h->height, h->width, h->stride * es, type, nullptr, nullptr, 0);
    if (rc != 0) {
        *m = nullptr;
        // The member is set to null so that the release skips it. If the clearing below fails
        // instead, the member stays set and the release destroys the matrix.
        return rc;
    }
    ZVOP_Matrix_AddMemHandle(*m, h->mem_handle);
    return zeroMatrix(*m);
}

// Creates the model and its companions but cleans up nothing on failure; the caller releases the
// whole handle.
int zv_ive_gmm_init(ive_bg_handle_t* h) {
    setGmm2Defaults(&h->GMM2Ctrl);
    if (!h->scene) {
        MD_LOGE("[gmm_ive] scene is null, please check it !!!!\n");
        return ZVIVS_MOTION_EPARAM;
    }
    // 24 bytes per pixel, 1382400 at 320 x 180. The rebuild clears the same product, so both must
    // change together.
    const uint64_t model_bytes = static_cast<uint64_t>(h->width) * h->height * 24;
    int rc = ZVOP_Buffer_Create(&h->Model, model_bytes, nullptr, nullptr, 0);
    if (rc != 0) {
        h->Model = nullptr;
        return rc;
    }
    ZVOP_Buffer_AddMemHandle(h->Model, h->mem_handle);
    if ((rc = zeroBuffer(h->Model, model_bytes)) != 0) return rc;
    if ((rc = makeMatrix(h, &h->FactorMat, ZVOP_MATRIX_16UC1)) != 0) return rc;
    if ((rc = fillFactors(h, 8, 20)) != 0) return rc;
    return makeMatrix(h, &h->MatchModelInfoMat, ZVOP_MATRIX_8UC1);
}

// Starts the model over in the existing buffers, without allocating. The last picture, the last
// mask and the disturbance counts are kept, and the caller resets frame_counter.
int zv_ive_gmm_rebuild(ive_bg_handle_t* h) {
    setGmm2Defaults(&h->GMM2Ctrl);
    int rc = zeroBuffer(h->Model, static_cast<uint64_t>(h->width) * h->height * 24);
    if (rc == 0) rc = fillFactors(h, 8, 20);
    if (rc == 0) rc = zeroMatrix(h->MatchModelInfoMat);
    return rc;
}

void setMorph(zvivs_alg_utils_dilate_erode_param_tag* c, const uint8_t* mask) {
    std::memset(c, 0, sizeof(*c));
    // Only the pointer is stored, so the 25 mask bytes must outlive the parameters. Offsets 2, 2
    // make the middle of the 5 x 5 mask its anchor.
    c->templates = mask;
    c->kernel_x = 5;
    c->kernel_y = 5;
    c->point_x = 2;
    c->point_y = 2;
    c->binary_value = 1;
}

// Declared ahead because create uses it to clean up after a failure.
int release_memory_by_ive(void* bg_handle);

// Sets *bg_handle_out only on success. Once the memory handle exists, each failure goes through
// release_memory_by_ive, but the caller's cursor has already moved past the record by then.
int gmm2_ive_create(void** bg_handle_out, uint8_t** cursor_in_out, md_bg_control_t* control) {
    if (!control || !control->prm || !cursor_in_out || !*cursor_in_out || !bg_handle_out) {
        MD_LOGE("[MD-create_ive] The input prm or space is NULL, please check it in %s:%d \n",
                __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    auto* h = carveOf<ive_bg_handle_t>(cursor_in_out);
    // Must come before the first creation: the release takes any non-null member for a live
    // object.
    std::memset(h, 0, sizeof(*h));
    h->max_rect_num = control->max_rect_num;
    h->rebuild_pending = 0;
    h->platform = control->prm->platform_config;
    h->scene = control->prm->scene;
    h->width = control->bg_width;
    h->height = control->bg_height;
    h->stride = stride16(control->bg_width);
    // _create_md_alg_handle_for_optimizer: the operators of this method get the IVE unit and not
    // the NEON unit.
    zvivs_mem_cfg_t cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.track = 1;
    std::strncpy(cfg.name, "GMM_IVE_OPTIMIZER", sizeof cfg.name - 1);
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_ANY;
    if (ZVIVS_SDK_Utils_Mem_Create(&h->mem_handle, &cfg) != 0) {
        h->mem_handle = nullptr;
        MD_LOGE("[MD]%s return error code:%d\n", "ZVIVS_SDK_Utils_Mem_Create", ZVIVS_MOTION_EFAIL);
        return ZVIVS_MOTION_EFAIL;
    }
    // Without a platform configuration the copy stays zeroed, and the unit choice below fills in
    // what this method needs.
    if (h->platform) std::memcpy(&h->platform_copy, h->platform, sizeof(h->platform_copy));
    zvivs_platform_config_t& pc = h->platform_copy;
    if (pc.accunit_select != 1) {
        pc.accunit_select = 1;
        pc.unit5_enable = 0;
        pc.vgs_enable = 1;
        pc.ive_enable = 1;
        pc.unit22_enable = 1;
    }
    pc.arm_enable = 0;
    pc.ive_enable = 1;
    ZVIVS_ALG_Utils_CreatePrm up;
    std::memset(&up, 0, sizeof up);
    up.platform_config = &h->platform_copy;
    up.handle_name = "Gmm2_ive Test";
    up.mem_handle = h->mem_handle;
    int rc = ZVIVS_ALG_Utils_Create(&h->alg_utils_handle, &up);
    if (rc != 0) {
        h->alg_utils_handle = nullptr;
        MD_LOGE("[MD]%s return error code:%d\n",
                "ZVIVS_ALG_Utils_Create(&pIVEBGHandle->alg_utils_handle, &algutils_create_param)",
                rc);
        release_memory_by_ive(h);
        return rc;
    }
    rc = zv_ive_gmm_init(h);
    // The 8-bit matrices not already made by zv_ive_gmm_init. Each step from here on runs only
    // while rc is 0, so the first error survives to the common exit.
    zvop_matrix_t* eight[] = {&h->SrcMat,
                              &h->FgMat,
                              &h->BgMat,
                              &h->mid_pic_mat,
                              &h->FgMask_cached_mat,
                              &h->LastFgMask_cached_mat,
                              &h->TempMask_cached_mat,
                              &h->Last_mat,
                              &h->Diff_cached_mat,
                              &h->Disturb_mat,
                              &h->CurNormMag_mat,
                              &h->LastNormMag_mat,
                              &h->BgNormMag_mat,
                              &h->DiffMag_mat};
    for (zvop_matrix_t* m : eight)
        if (rc == 0) rc = makeMatrix(h, m, ZVOP_MATRIX_8UC1);
    if (rc == 0) rc = makeMatrix(h, &h->Mag_mat, ZVOP_MATRIX_16UC1);
    if (rc == 0) {
        // The operator framework wants label rows no longer than the source's columns.
        rc = ZVOP_Matrix_Create(&h->Label_mat, h->height, h->width, h->width * 2, ZVOP_MATRIX_16UC1,
                                nullptr, nullptr, 0);
        if (rc == 0) {
            ZVOP_Matrix_AddMemHandle(h->Label_mat, h->mem_handle);
            rc = zeroMatrix(h->Label_mat);
        } else {
            h->Label_mat = nullptr;
        }
    }
    if (rc == 0) {
        rc = ZVOP_Buffer_Create(&h->State_buf, kStateBufBytes, nullptr, nullptr, 0);
        if (rc == 0) {
            ZVOP_Buffer_AddMemHandle(h->State_buf, h->mem_handle);
            rc = zeroBuffer(h->State_buf, kStateBufBytes);
        } else {
            h->State_buf = nullptr;
        }
    }
    if (rc != 0) {
        MD_LOGE("[MD]%s return error code:%d\n", "zv_ive_gmm_init(pIVEBGHandle)", rc);
        release_memory_by_ive(h);
        return rc;
    }
    std::memset(h->y_dilate_mask, 255, sizeof h->y_dilate_mask);
    setMorph(&h->CtrlYDilate, h->y_dilate_mask);
    // Carved from the caller's block after the record, matching the reservation, so the release
    // does not free it.
    h->rects = carveOf<zvivs_md_rect_t>(cursor_in_out, static_cast<size_t>(h->max_rect_num));
    *bg_handle_out = h;
    return 0;
}

// Accepts a null or partly built handle, and clears each member so that a second call does
// nothing. The operators go first, as they work on the matrices, and the memory handle goes last,
// because the matrices and buffers were registered with it.
int release_memory_by_ive(void* bg_handle) {
    auto* h = static_cast<ive_bg_handle_t*>(bg_handle);
    if (!h) return 0;
    if (h->alg_utils_handle) ZVIVS_ALG_Utils_Destroy(h->alg_utils_handle);
    h->alg_utils_handle = nullptr;
    zvop_matrix_t* all[] = {&h->SrcMat,
                            &h->FgMat,
                            &h->BgMat,
                            &h->FactorMat,
                            &h->MatchModelInfoMat,
                            &h->mid_pic_mat,
                            &h->FgMask_cached_mat,
                            &h->LastFgMask_cached_mat,
                            &h->TempMask_cached_mat,
                            &h->Last_mat,
                            &h->Diff_cached_mat,
                            &h->Mag_mat,
                            &h->Disturb_mat,
                            &h->CurNormMag_mat,
                            &h->LastNormMag_mat,
                            &h->BgNormMag_mat,
                            &h->DiffMag_mat,
                            &h->Label_mat};
    for (zvop_matrix_t* m : all) {
        if (!*m) continue;
        const int rc = ZVOP_Matrix_Destroy(*m);
        // A failed destroy is only logged, so the remaining objects are still freed.
        if (rc != 0) MD_LOGE("[%s %d] ret = %d\n", "release_memory_by_ive", __LINE__, rc);
        *m = nullptr;
    }
    if (h->Model) ZVOP_Buffer_Destroy(h->Model);
    if (h->State_buf) ZVOP_Buffer_Destroy(h->State_buf);
    h->Model = h->State_buf = nullptr;
    if (h->mem_handle) ZVIVS_SDK_Utils_Mem_Delete(h->mem_handle);
    h->mem_handle = nullptr;
    return 0;
}

// Returns from the enclosing method on error, so it fits only methods that return int and hold
// nothing that needs cleaning up. Nested uses log at each level, and a failing operator leaves a
// trail from the inner call outwards.
#define GMM_CALL(call)                                            \
    do {                                                          \
        const int rc_ = (call);                                   \
        if (rc_ != 0) {                                           \
            MD_LOGE("[MD]%s return error code:%d\n", #call, rc_); \
            return rc_;                                           \
        }                                                         \
    } while (0)

// Gradient magnitude of an 8-bit picture, mapped from 0 .. 1020 onto 0 .. 255.
int normMagnitude(ive_bg_handle_t* h, zvop_matrix_t src, zvop_matrix_t dst) {
    // Mag_mat is scratch shared by all calls and is valid only until the next one, so the mapped
    // result goes to dst. A magnitude of 400 becomes 100.
    zvivs_alg_utils_mag_and_ang_param_tag mag{};
    mag.ksize = 3;
    GMM_CALL(ZVIVS_ALG_Utils_MagAndAng(h->alg_utils_handle, &src, 1, &h->Mag_mat, nullptr, &mag));
    zvivs_alg_utils_linear_mapping_param_tag lm{};
    lm.scale = 255.0f;
    lm.bias = 0.0f;
    lm.bit16_to_bit8_mode = 1020;
    lm.wrap_mode = ZVIVS_ALG_UTILS_DATA_WRAP_MODE_SATURATE;
    GMM_CALL(
        ZVIVS_ALG_Utils_LinearMapping(h->alg_utils_handle, &h->Mag_mat, 1, nullptr, 0, &dst, &lm));
    return 0;
}

int absDiff(ive_bg_handle_t* h, zvop_matrix_t a, zvop_matrix_t b, zvop_matrix_t dst) {
    zvivs_alg_utils_arithmetic_param_tag ar{};
    ar.mode = ZVIVS_ALG_UTILS_ARITHMETIC_MODE_ABS_DIFF;
    GMM_CALL(ZVIVS_ALG_Utils_Arithmetic(h->alg_utils_handle, &a, &b, 1, &dst, &ar));
    return 0;
}

// Adds foreground where the edges of the picture differ from those of the background, which can
// catch objects whose grey value is close to it. It only adds pixels and never clears any.
// CurNormMag_mat is also used later in the frame, so this must run before the frame-to-frame
// comparison.
int g_Generate_EdgeFround(ive_bg_handle_t* h, md_timing_t* t) {
    GMM_CALL(normMagnitude(h, h->SrcMat, h->CurNormMag_mat));
    md_profile_mark(t, "[MD-TIME] g_Generate_EdgeFround profile 1");
    GMM_CALL(normMagnitude(h, h->BgMat, h->BgNormMag_mat));
    md_profile_mark(t, "[MD-TIME] g_Generate_EdgeFround profile 2");
    GMM_CALL(absDiff(h, h->CurNormMag_mat, h->BgNormMag_mat, h->DiffMag_mat));
    md_profile_mark(t, "[MD-TIME] g_Generate_EdgeFround profile 3");
    ZVOP_Matrix_Read(h->CurNormMag_mat);
    ZVOP_Matrix_Read(h->DiffMag_mat);
    ZVOP_Matrix_ReadWrite(h->FgMat);
    uint64_t sum = 0;
    for (int32_t y = 0; y < h->height; ++y) {
        const uint8_t* c = row8(h->CurNormMag_mat, y);
        for (int32_t x = 0; x < h->width; ++x) sum += c[x];
    }
    // The mean edge strength of the current picture is the threshold, so it adapts to the scene.
    // With a mean of 12, a difference of 12 marks the pixel and 11 does not. The mean of bytes
    // fits in a byte, and the sum is kept in 64 bits.
    const uint8_t mean = static_cast<uint8_t>(sum / (static_cast<uint64_t>(h->width) * h->height));
    for (int32_t y = 0; y < h->height; ++y) {
        const uint8_t* d = row8(h->DiffMag_mat, y);
        uint8_t* f = row8(h->FgMat, y);
        for (int32_t x = 0; x < h->width; ++x)
            if (f[x] == 0 && d[x] >= mean) f[x] = 255;
    }
    md_profile_mark(t, "[MD-TIME] g_Generate_EdgeFround profile 4");
    return 0;
}

// Keeps a disturbance count per pixel and removes foreground where the count is high, as for
// leaves that move all the time. It compares with the previous frame's mask, so it must run before
// that mask is replaced.
void g_detect_Disturbed_area(ive_bg_handle_t* h, md_timing_t* t) {
    ZVOP_Matrix_ReadWrite(h->FgMat);
    ZVOP_Matrix_Read(h->LastFgMask_cached_mat);
    ZVOP_Matrix_ReadWrite(h->Disturb_mat);
    for (int32_t y = 0; y < h->height; ++y) {
        const uint8_t* f = row8(h->FgMat, y);
        const uint8_t* l = row8(h->LastFgMask_cached_mat, y);
        uint8_t* d = row8(h->Disturb_mat, y);
        for (int32_t x = 0; x < h->width; ++x) {
            // A change of state adds 5 up to 255, and a steady frame takes 1 away. A pixel that
            // flips on every frame passes 80 after 17 frames (85), and a full count of 255 needs
            // 175 steady frames to return to 80. A steady pixel at 0 also takes the second branch,
            // so calm pixels move between 0 and 5.
            if (f[x] == l[x] && d[x] > 0)
                d[x] -= 1;
            else
                d[x] = d[x] > 250 ? 255 : static_cast<uint8_t>(d[x] + 5);
        }
    }
    md_profile_mark(t, "[MD-TIME] g_detect_Disturbed_area profile 1");
    // The counts are gathered from the start, but suppression waits for 400 frames so that the
    // unsettled early model does not blank out real motion.
    if (h->frame_counter > 400) {
        for (int32_t y = 0; y < h->height; ++y) {
            uint8_t* f = row8(h->FgMat, y);
            const uint8_t* d = row8(h->Disturb_mat, y);
            for (int32_t x = 0; x < h->width; ++x)
                if (f[x] && d[x] > 80) f[x] = 0;
        }
    }
    md_profile_mark(t, "[MD-TIME] g_detect_Disturbed_area profile 2");
}

// For 8-bit matrices only, as it copies width bytes per row and leaves the padding alone.
void copyMatrix(ive_bg_handle_t* h, zvop_matrix_t src, zvop_matrix_t dst) {
    ZVOP_Matrix_Read(src);
    ZVOP_Matrix_Write(dst);
    for (int32_t y = 0; y < h->height; ++y)
        std::memcpy(row8(dst, y), row8(src, y), static_cast<size_t>(h->width));
}

// Connected components of the foreground mask, labelled on a copy: a unit may write its labels
// into the source, and the mask is the reported foreground.
int labelMask(ive_bg_handle_t* h, uint16_t init_area) {
    copyMatrix(h, h->FgMask_cached_mat, h->TempMask_cached_mat);
    zvivs_alg_utils_ccl2_param_tag ccl{};
    ccl.connectivity = 8;
    ccl.ccl_step = 2;
    ccl.init_area = init_area;
    ccl.min_area = 0;
    ccl.max_area = h->width * h->height;
    // Opens the whole buffer again before the run. regionCount takes the active range as the
    // extent of the records, so a shorter range from an earlier run must not limit this one.
    ZVOP_Buffer_SetActiveRange(h->State_buf, 0, kStateBufBytes);
    GMM_CALL(ZVIVS_ALG_Utils_CCL2(h->alg_utils_handle, &h->TempMask_cached_mat, 1, &h->Label_mat,
                                  &h->State_buf, &ccl));
    return 0;
}

// Returns the number of records and points *recs into State_buf, where they stay valid until the
// next labelMask. An unreadable range, or one that ends beyond the buffer, counts as no regions; a
// length of 96 gives 3.
int regionCount(ive_bg_handle_t* h, const zvivs_alg_utils_CCL_output_label_info_t** recs) {
    ZVOP_Buffer_Read(h->State_buf);
    uint64_t start = 0, length = 0;
    if (ZVOP_Buffer_GetActiveRange(h->State_buf, &start, &length) != 0) length = 0;
    if (start + length > kStateBufBytes) length = 0;
    *recs = reinterpret_cast<const zvivs_alg_utils_CCL_output_label_info_t*>(
        static_cast<uint8_t*>(ZVOP_Buffer_Ptr(h->State_buf)) + start);
    return static_cast<int>(length / kCclRecord);
}

void setFactor(uint16_t* f, uint8_t sns, uint8_t life) {
    *f = static_cast<uint16_t>(sns | (life << 8));
}

// Looks for foreground regions that stand still and raises their factors. It needs DiffMag_mat to
// hold the edge difference between this picture and the last one, not the earlier difference from
// the background.
int g_ChgFactorByGrad(ive_bg_handle_t* h) {
    const int rc = labelMask(h, 4);
    if (rc != 0) {
        MD_LOGE("[MD]%s return error code:%d\n", "g_ChgFactorByGrad(pIVEBGHandle)", rc);
        return rc;
    }
    const zvivs_alg_utils_CCL_output_label_info_t* recs = nullptr;
    const int n = regionCount(h, &recs);
    ZVOP_Matrix_Read(h->FgMask_cached_mat);
    ZVOP_Matrix_Read(h->DiffMag_mat);
    for (int i = 0; i < n; ++i) {
        const auto& r = recs[i];
        // Tiny boxes are skipped, since a few pixels say little about whether something moves.
        if ((r.right - r.left) * (r.bottom - r.top) <= 9) continue;
        // The right and bottom edges are used as exclusive limits and are cut to the matrix, as
        // are the left and top ones in the loops, so no row or column outside is read.
        const int32_t y1 = r.bottom > h->height ? h->height : r.bottom;
        const int32_t x1 = r.right > h->width ? h->width : r.right;
        int32_t total = 0, moving = 0;
        for (int32_t y = r.top < 0 ? 0 : r.top; y < y1; ++y) {
            const uint8_t* m = row8(h->FgMask_cached_mat, y);
            const uint8_t* d = row8(h->DiffMag_mat, y);
            for (int32_t x = r.left < 0 ? 0 : r.left; x < x1; ++x) {
                if (!m[x]) continue;
                ++total;
                if (d[x]) ++moving;
            }
        }
        // A region counts as still with fewer than 10 moving pixels or with less than half of its
        // pixels moving. With 40 pixels, 15 moving ones make it still (30 < 40), while 20 do not.
        // Only mask pixels inside the box get the raised factors.
        if (moving < 10 || moving * 2 < total) {
            for (int32_t y = r.top < 0 ? 0 : r.top; y < y1; ++y) {
                const uint8_t* m = row8(h->FgMask_cached_mat, y);
                uint16_t* f = row16(h->FactorMat, y);
                for (int32_t x = r.left < 0 ? 0 : r.left; x < x1; ++x)
                    if (m[x]) setFactor(&f[x], 16, 200);
            }
        }
    }
    return 0;
}

// Prepares the factors that the model update of the next frame will use. All of them first decay,
// then either a change of the whole picture or the still regions raise some again. Decaying first
// lets the newly set values stand in full.
int g_AdjustmentFactor(ive_bg_handle_t* h) {
    ZVOP_Matrix_ReadWrite(h->FactorMat);
    for (int32_t y = 0; y < h->height; ++y) {
        uint16_t* f = row16(h->FactorMat, y);
        for (int32_t x = 0; x < h->width; ++x) {
            int32_t sns = f[x] & 0xFF, life = f[x] >> 8;
            // Steps back towards the starting values 8 and 20. A life factor of 200 needs 90
            // frames to get there, and an sns factor of 50 needs 42.
            sns = sns - 1 < 8 ? 8 : sns - 1;
            life = life - 2 < 20 ? 20 : life - 2;
            setFactor(&f[x], static_cast<uint8_t>(sns), static_cast<uint8_t>(life));
        }
    }
    // Last_mat must still hold the previous picture here, which is why the process step overwrites
    // it only afterwards.
    int rc = absDiff(h, h->SrcMat, h->Last_mat, h->Diff_cached_mat);
    if (rc != 0) {
        MD_LOGE("[MD]%s return error code:%d\n", "g_AdjustmentFactor(pIVEBGHandle)", rc);
        return rc;
    }
    ZVOP_Matrix_Read(h->Diff_cached_mat);
    ZVOP_Matrix_ReadWrite(h->FactorMat);
    int64_t changed = 0;
    for (int32_t y = 0; y < h->height; ++y) {
        const uint8_t* d = row8(h->Diff_cached_mat, y);
        for (int32_t x = 0; x < h->width; ++x)
            if (d[x] > 10) ++changed;
    }
    // More than two thirds of the pixels changed, as when the light switches or the camera moves.
    // At 320 x 180 that means over 38400 of 57600. The changed pixels then get high factors, and
    // the region test is left out because the regions would say little.
    if (changed * 3 > static_cast<int64_t>(h->width) * h->height * 2) {
        for (int32_t y = 0; y < h->height; ++y) {
            const uint8_t* d = row8(h->Diff_cached_mat, y);
            uint16_t* f = row16(h->FactorMat, y);
            for (int32_t x = 0; x < h->width; ++x)
                if (d[x] > 10) setFactor(&f[x], 50, 200);
        }
        return 0;
    }
    rc = g_ChgFactorByGrad(h);
    if (rc != 0) MD_LOGE("[MD]%s return error code:%d\n", "g_AdjustmentFactor(pIVEBGHandle)", rc);
    return rc;
}

// Turns the records of the latest labelling into source coordinates, so labelMask must not run
// again in between. At width 320 and source width 1920, a left edge of 100 becomes 600.
void g_Generate_zv_rect(ive_bg_handle_t* h, const md_bg_control_t* c) {
    const zvivs_alg_utils_CCL_output_label_info_t* recs = nullptr;
    const int n = regionCount(h, &recs);
    h->rect_num = 0;
    for (int i = 0; i < n && h->rect_num < h->max_rect_num; ++i) {
        const auto& r = recs[i];
        // Specks of up to 4 pixels are dropped before a place in h->rects is taken.
        if (r.area <= 4) continue;
        zvivs_md_rect_t& o = h->rects[h->rect_num++];
        o.x0 = static_cast<int16_t>(r.left * c->src_width / h->width);
        o.y0 = static_cast<int16_t>(r.top * c->src_height / h->height);
        o.x1 = static_cast<int16_t>(r.right * c->src_width / h->width);
        o.y1 = static_cast<int16_t>(r.bottom * c->src_height / h->height);
    }
}

// Describes the matrix without copying it. The stride is given in elements, hence the division,
// and the pixels change with the next frame and go away with the release.
void pointPicAt(zvivs_pic_v2_t* pic, zvop_matrix_t m) {
    md_set_gray_pic(pic, ZVOP_Matrix_Cols(m), ZVOP_Matrix_Rows(m),
                    ZVOP_Matrix_Step(m) / ZVOP_Matrix_ElementSize(m), ZVOP_Matrix_Ptr(m, 0, 0),
                    reinterpret_cast<uintptr_t>(ZVOP_Matrix_Ptr_HW(m, 0, 0)));
}

// Handles one picture. Besides the tested pointers, result->bg_pic and result->fg_pic must be set,
// because both are filled without a test. A rebuild is carried out before the picture is checked,
// so it takes effect even when the picture is then rejected.
int gmm2_ive_bg_process(void* bg_handle, md_bg_input_t* input, zvivs_bg_process_result_t* result,
                        md_bg_control_t* control) {
    if (!control) {
        MD_LOGE("[MD-IVE] p_bg_process_control_info is NULL in %s:%d !\n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (!bg_handle || !input || !result) {
        MD_LOGE(
            "[MD-IVE] Input pic or handle or output_result is NULL, please check it or try to use "
            "other alg type in %s: %d \n",
            __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    auto* h = static_cast<ive_bg_handle_t*>(bg_handle);
    md_timing_t* t = control->timing;
    md_profile_mark(t, "[MD-TIME] ive start");
    // The request moves from the control record to the handle. The control flag can then be
    // cleared at once, and a failed rebuild is still tried again on the next call.
    if (control->rebuild_flag == 1) {
        control->rebuild_flag = 0;
        h->rebuild_pending = 1;
    }
    if (h->rebuild_pending) {
        const int rc = zv_ive_gmm_rebuild(h);
        if (rc != 0) {
            MD_LOGE("[MD]%s return error code:%d\n", "zv_ive_gmm_rebuild(pIVEBGHandle)", rc);
            return rc;
        }
        h->rebuild_pending = 0;
        // Restarting the count makes the limits at 100 and 400 frames apply to the new model as
        // well.
        h->frame_counter = 0;
    }
    if (!input->p_image || !input->p_image->buffer_addr1.addr1) {
        MD_LOGE("[MD-GMM_IVE] input_pic's ptr is NULL, please check it !\n");
        return ZVIVS_MOTION_EPARAM;
    }
    {
        const uint8_t* s = static_cast<const uint8_t*>(input->p_image->buffer_addr1.addr1);
        const int32_t stride = input->p_image->image_info.stride;
        ZVOP_Matrix_Write(h->SrcMat);
        // Copied row by row because the input has its own stride, while SrcMat rows are rounded up
        // to 16.
        for (int32_t y = 0; y < h->height; ++y)
            std::memcpy(row8(h->SrcMat, y), s + static_cast<size_t>(y) * stride,
                        static_cast<size_t>(h->width));
    }
    md_profile_mark(t, "[MD-TIME] resize");
    md_profile_mark(t, "[MD-TIME] flush cache1");
    // Stops at 1000, above all the limits it is compared with, so it cannot wrap round and make an
    // old model look new.
    if (h->frame_counter < 1000) h->frame_counter += 1;
    const uint32_t n = h->frame_counter;
    zvivs_alg_utils_gmm2_ive_param_tag& g = h->GMM2Ctrl;
    if (g.model_num == 1) {
        g.freq_redu_factor = n < 400 ? 0xFC00 : 0xFFA0;
    } else if (n < 100) {
        // The counter was raised just above, so n is at least 1 here. The factor falls from 65535
        // on the first frame to 661 on frame 99 and fits in 16 bits throughout.
        g.glb_life_update_factor = static_cast<uint16_t>(65535 / n);
    } else {
        g.life_update_factor_mode = ZVIVS_ALG_UTILS_GMM2_FACTOR_MODE_PIXEL;
    }
    // Uses the factors left by the previous frame, and updates the model while producing the
    // foreground and the background.
    GMM_CALL(ZVIVS_ALG_Utils_GMM2_IVE(h->alg_utils_handle, &h->SrcMat, &h->FactorMat, 1, &h->FgMat,
                                      &h->BgMat, &h->MatchModelInfoMat, &h->Model, &h->GMM2Ctrl));
    md_profile_mark(t, "[MD-TIME] gmm2");
    // The first frame has no earlier one to compare with, so the edge step, the factors and the
    // labelling start with the second. The later block relies on CurNormMag_mat from this one, so
    // both keep the same condition.
    if (n > 1) {
        GMM_CALL(g_Generate_EdgeFround(h, t));
        md_profile_mark(t, "[MD-TIME] g_Generate_EdgeFround");
    }
    g_detect_Disturbed_area(h, t);
    md_profile_mark(t, "[MD-TIME] g_detect_Disturbed_area");
    // Taken after the suppression and before the closing, which writes its result back to FgMat.
    // The disturbance count thus compares masks of the same stage.
    copyMatrix(h, h->FgMat, h->LastFgMask_cached_mat);
    // Closing with a 3 x 3 square: the centre cells of a 5 x 5 mask.
    std::memset(h->close_mask, 0, sizeof h->close_mask);
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) h->close_mask[y * 5 + x] = 255;
    setMorph(&h->CtrlBDilate, h->close_mask);
    setMorph(&h->CtrlErode, h->close_mask);
    // Dilating and then eroding fills gaps up to two pixels wide and roughly keeps the outline. In
    // the opposite order it would remove small regions instead.
    GMM_CALL(ZVIVS_ALG_Utils_Dilate(h->alg_utils_handle, &h->FgMat, 1, &h->mid_pic_mat,
                                    &h->CtrlBDilate));
    GMM_CALL(
        ZVIVS_ALG_Utils_Erode(h->alg_utils_handle, &h->mid_pic_mat, 1, &h->FgMat, &h->CtrlErode));
    md_profile_mark(t, "[MD-TIME] Dilate and Erode");
    md_profile_mark(t, "[MD-TIME] HI_MPI_IVE_Query 1");
    if (n > 1) {
        // Writes a mask of 0 and 255 into its own matrix, which is the one reported and labelled.
        // On the first frame after create this is skipped, and the mask is still zero from
        // makeMatrix.
        zvivs_alg_utils_thresh_param_tag th{};
        th.mode = ZVIVS_ALG_UTILS_THRESH_MODE_BINARY;
        th.thresh_low = 1.0f;
        th.thresh_high = 0.0f;
        th.min_value = 0.0f;
        th.max_value = 255.0f;
        GMM_CALL(
            ZVIVS_ALG_Utils_Thresh(h->alg_utils_handle, &h->FgMat, 1, &h->FgMask_cached_mat, &th));
        md_profile_mark(t, "[MD-TIME] g_Generate_FgMask");
        GMM_CALL(normMagnitude(h, h->Last_mat, h->LastNormMag_mat));
        // Overwrites the difference from the background with the difference from the last picture,
        // which the still-region test in g_ChgFactorByGrad expects.
        GMM_CALL(absDiff(h, h->CurNormMag_mat, h->LastNormMag_mat, h->DiffMag_mat));
        md_profile_mark(t, "[MD-TIME] g_Generate_GradMask");
        // The adjustment logs its own failure after the failing step's lines.
        const int rc = g_AdjustmentFactor(h);
        if (rc != 0) return rc;
        md_profile_mark(t, "[MD-TIME] g_AdjustmentFactor");
        // Labels again with the initial area 5 in place of the 4 used for the factors. This
        // replaces the records in State_buf, and the rectangles below come from this run.
        GMM_CALL(labelMask(h, 5));
        md_profile_mark(t, "[MD-TIME] some process");
    }
    // Has to follow all uses of the previous picture in this frame; any earlier, the frame would
    // be compared with itself.
    copyMatrix(h, h->SrcMat, h->Last_mat);
    g_Generate_zv_rect(h, control);
    md_profile_mark(t, "[MD-TIME] g_Generate_zv_rect");
    md_profile_mark(t, "[MD-TIME] HI_MPI_IVE_Query 2");
    result->md_det_num = 0;
    result->md_track_num = 0;
    // Both limits apply: the handle's limit from creation bounded rect_num, and the result may
    // have room for fewer.
    for (int32_t i = 0; i < h->rect_num && result->md_det_num < result->max_rect_num; ++i)
        result->md_det[result->md_det_num++] = h->rects[i];
    ZVOP_Matrix_Read(h->BgMat);
    ZVOP_Matrix_Read(h->FgMask_cached_mat);
    pointPicAt(result->bg_pic, h->BgMat);
    pointPicAt(result->fg_pic, h->FgMask_cached_mat);
    md_profile_mark(t, "[MD-TIME] other process");
    return 0;
}

}  // namespace

// The entries are positional: size, create, process, release. The size must be reserved before
// create carves from the block, and release has to run before that block is given up, because the
// handle record lies in it.
const md_function_ptr libive_function_ptr = {&gmm2_ive_calc_memory, &gmm2_ive_create,
                                             &gmm2_ive_bg_process, &release_memory_by_ive};

}  // namespace kvmotion
