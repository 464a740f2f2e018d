// The motion-detection module: method choice, the one block of a handle, the frame processing with
// its resize, the copy of the method's result to the caller and the control commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/common/nn/zvop_nnx.h"
#include "plugins/ivs/motion/src/md_inner.h"

using namespace kvmotion;

namespace {

// An unlisted number is not refused here: it becomes kMdEmpty, which leads to a handle without a
// method table and without the picture pieces.
int32_t mapAlgType(int32_t type) {
    switch (type) {
        case ZVIVS_MD_ALG_VIBEPLUS:
            return kMdVibePlus;
        case ZVIVS_MD_ALG_VIBE:
            return kMdVibe;
        case ZVIVS_MD_ALG_LIBIVS:
            return kMdLibivs;
        case ZVIVS_MD_ALG_GMM2_IVE:
            return kMdGmm2Ive;
        case ZVIVS_MD_ALG_FRAME_DIFF:
            return kMdFrameDiff;
        default:
            return kMdEmpty;
    }
}

// The requested method after the environment and the parking scene.
int32_t chooseAlg(const zvivs_alg_motion_dect_prm_t* prm) {
    int32_t type = prm->alg_type;
    // The environment value replaces the requested type only when parseDecimal accepts it. It then
    // goes through the same mapping, so an unknown number there ends as kMdEmpty and does not fall
    // back to the caller's type.
    const char* env = std::getenv("BALG_MD_ALG_TYPE");
    int32_t v = 0;
    if (env && parseDecimal(env, &v)) type = v;
    // Scene 25 wins over both the request and the environment. The null test on the scene is
    // needed because create calls this function before md_set_func_to_handle has checked the
    // pointer.
    if (prm->scene && prm->scene->scene == 25) {
        MD_LOGI("[MD] PARKING_MODE ON\n");
        return kMdFrameDiff;
    }
    return mapAlgType(type);
}

// Checks the create record and derives from it the handle's sub function, image type and rectangle
// limit. It runs twice per create: first on the trial handle of zvivs_md_calcmemsize, then on the
// real one, so both passes work with the same limits.
int md_set_func_to_handle(md_handle_t* h, const zvivs_alg_motion_dect_prm_t* prm) {
    if (!prm) {
        MD_LOGE("[MD] prm is NULL in %s: %d\n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (!prm->platform_config || !prm->scene) {
        MD_LOGE("[MD] platform_config or scene is NULL in %s: %d\n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    // The sizes must match exactly, because the copies below take this fixed number of bytes from
    // the caller's structures.
    if (prm->platform_config->byte_size != 112 || prm->scene->byte_size != 256) {
        MD_LOGE("[MD] platform_config or scene is error in %s: %d\n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    // The trial handle of the sizing pass has no room for these copies, so a null target is
    // skipped and is not an error.
    if (h->platform_config) std::memcpy(h->platform_config, prm->platform_config, 112);
    if (h->scene) std::memcpy(h->scene, prm->scene, 256);
    const zvivs_alg_scene_info_t* scene = prm->scene;
    // Any function other than SMD gives 2. Under SMD, a scene sub function of 2 gives 3, which
    // later selects the empty process, and any other value gives 1. The value 0, which
    // md_set_bg_to_handle refuses, is not produced here.
    h->sub_func = 2;
    if (scene->func == ZVIVS_ALG_FUNC_TYPE_SMD) h->sub_func = scene->sub_func == 2 ? 3 : 1;
    // The two numberings differ in order: 1, 3, 2 on the scene side become 0, 1, 2 on the handle.
    // Another value fails the whole creation, since there is no default image type.
    switch (scene->imagelight) {
        case 1:
            h->image_type = 0;
            break;
        case 3:
            h->image_type = 1;
            break;
        case 2:
            h->image_type = 2;
            break;
        default:
            MD_LOGE("[MD]scene->imagelight I got is %d \n", scene->imagelight);
            MD_LOGE("[MD] image_type is NULL in %s:%d \n", __FILE__, __LINE__);
            return ZVIVS_MOTION_EPARAM;
    }
    // This limit sizes both rectangle arrays and later caps the copy to the caller, so it has to
    // be final before any memory is counted. A request of 0 becomes 100, and one above
    // kMdMaxRectNum is lowered to it.
    h->bg_rect_num = prm->max_rect_num;
    if (h->bg_rect_num < 1) {
        MD_LOGW("[MD] warning max_rect_num is error \n");
        h->bg_rect_num = 100;
    } else if (h->bg_rect_num > kMdMaxRectNum) {
        // The track builder's per-rectangle arrays hold 300 entries.
        MD_LOGW("[MD] warning max_rect_num %d is above %d, clipped \n", h->bg_rect_num,
                kMdMaxRectNum);
        h->bg_rect_num = kMdMaxRectNum;
    }
    return 0;
}

// Used when sub_func is 3. It reports success without touching the output, so flags and counts
// keep the values the caller put there.
int md_sub_func_empty_implementation_process(md_handle_t*, const zvivs_alg_motion_dect_in_t*,
                                             zvivs_alg_motion_dect_out_t*) {
    return 0;
}

// Declared ahead because md_set_bg_to_handle stores its address before the definition appears.
int md_sub_func_common_process(md_handle_t* h, const zvivs_alg_motion_dect_in_t* input,
                               zvivs_alg_motion_dect_out_t* output);

const char* tableName(const md_function_ptr* t) {
    if (t == &libivs_function_ptr) return "libivs_function_ptr ";
    if (t == &vibe_function_ptr) return "vibe_function_ptr ";
    if (t == &vibeplus_function_ptr) return "vibeplus_function_ptr ";
    if (t == &libive_function_ptr) return "libive_function_ptr ";
    if (t == &frame_diff_function_ptr) return "frame_diff_function_ptr ";
    return "NULL ";
}

// Selects the frame function and the method table, then fits the picture size to the method. It
// expects sub_func, alg_e, bg_width and bg_height to be set already and may change the last three,
// so callers must read them from the handle afterwards. The sizing pass and create both run it,
// which keeps the measured and the carved sizes equal.
int md_set_bg_to_handle(md_handle_t* h) {
    if (h->sub_func == 0) {
        MD_LOGE("MD_ALG_SUB_FUNC_IVS_UNKNOW is not supported \n");
        return ZVIVS_MOTION_EPARAM;
    }
    // Sub function 3 overrides whatever method was chosen. Setting alg_e to kMdEmpty as well is
    // what makes the sizing, create, control and release code treat the handle as one without
    // pictures.
    if (h->sub_func == 3) {
        h->alg_e = kMdEmpty;
        h->process = &md_sub_func_empty_implementation_process;
        h->process_name = "md_sub_func_empty_implementation_process";
        h->p_md_funtion_ptr = nullptr;
    } else {
        h->process = &md_sub_func_common_process;
        h->process_name = "md_sub_func_common_process";
        switch (h->alg_e) {
            case kMdLibivs:
                h->p_md_funtion_ptr = &libivs_function_ptr;
                break;
            case kMdVibe:
                h->p_md_funtion_ptr = &vibe_function_ptr;
                break;
            case kMdVibePlus:
                h->p_md_funtion_ptr = &vibeplus_function_ptr;
                break;
            case kMdGmm2Ive:
                h->p_md_funtion_ptr = &libive_function_ptr;
                break;
            case kMdFrameDiff:
                h->p_md_funtion_ptr = &frame_diff_function_ptr;
                break;
            default:
                h->p_md_funtion_ptr = nullptr;
                break;
        }
    }
    MD_LOGI("[MD] use md_function_ptr: %s\n", tableName(h->p_md_funtion_ptr));
    // Each side is adjusted by itself, so the aspect ratio can change. GMM2 lowers a side to the
    // default size at most, while the two ViBe methods raise it to 96 at least: a request of 64 x
    // 200 becomes 96 x 200.
    if (h->alg_e == kMdGmm2Ive) {
        if (h->bg_width > ZVIVS_MD_DEFAULT_WIDTH) h->bg_width = ZVIVS_MD_DEFAULT_WIDTH;
        if (h->bg_height > ZVIVS_MD_DEFAULT_HEIGHT) h->bg_height = ZVIVS_MD_DEFAULT_HEIGHT;
    } else if (h->alg_e == kMdVibe || h->alg_e == kMdVibePlus) {
        if (h->bg_width < 96) h->bg_width = 96;
        if (h->bg_height < 96) h->bg_height = 96;
    }
    MD_LOGI("[MD] choose pMotiondet->process: %s \n", h->process_name);
    MD_LOGI("[MD] choose pMotiondet->alg_e: %d, bg_width: %d, bg_height: %d \n", h->alg_e,
            h->bg_width, h->bg_height);
    return 0;
}

// The size fields of the record count only when the magic value marks them as filled in; otherwise
// the defaults apply. The values are passed on unchecked, because the method may still adjust them
// before sizeUsable looks at them.
void requestedSize(const zvivs_alg_motion_dect_prm_t* prm, int32_t* w, int32_t* h) {
    *w = ZVIVS_MD_DEFAULT_WIDTH;
    *h = ZVIVS_MD_DEFAULT_HEIGHT;
    if (prm->bg_size_magic == ZVIVS_MD_BG_SIZE_MAGIC) {
        *w = prm->bg_width;
        *h = prm->bg_height;
    }
}

// An MD picture must hold at least one pixel and stay small enough to carve with 32-bit sizes.
bool sizeUsable(int32_t w, int32_t h) {
    return w >= 1 && h >= 1 && w <= 4096 && h <= 4096;
}

// Finds the size of the handle's one block by a dry run: a trial handle goes through the same
// choices as the real one, then every piece create will carve is added in the same order. A piece
// added to create must be added here too. Each failure is reported as ZVIVS_MOTION_EFAIL, and
// size_out is written only on success.
int zvivs_md_calcmemsize(const zvivs_alg_motion_dect_prm_t* prm, int64_t* size_out) {
    md_handle_t* trial = new (std::nothrow) md_handle_t();
    if (!trial) return ZVIVS_MOTION_EFAIL;
    int rc = md_set_func_to_handle(trial, prm);
    if (rc == 0) {
        trial->alg_e = chooseAlg(prm);
        requestedSize(prm, &trial->bg_width, &trial->bg_height);
        rc = md_set_bg_to_handle(trial);
    }
    // Tested after the method's own adjustment, so a width of 0 passes for ViBe, where it has
    // become 96, but fails for frame difference, which leaves it as it is.
    if (rc == 0 && !sizeUsable(trial->bg_width, trial->bg_height)) {
        MD_LOGE("[MD] bg size %d x %d is error in %s: %d \n", trial->bg_width, trial->bg_height,
                __FILE__, __LINE__);
        rc = ZVIVS_MOTION_EPARAM;
    }
    if (rc != 0) {
        delete trial;
        return ZVIVS_MOTION_EFAIL;
    }
    // Widened to 64 bits before multiplying, as the total is a 64-bit sum that create compares
    // with INT32_MAX later.
    const int64_t area = static_cast<int64_t>(trial->bg_width) * trial->bg_height;
    const int64_t rects = static_cast<int64_t>(trial->bg_rect_num) * sizeof(zvivs_md_rect_t);
    int64_t size = 0;
    addPiece(&size, sizeof(md_handle_t));
    // Room for the handle's copies of the platform configuration, of which 112 bytes are used, and
    // of the scene, which fills its 256. Create carves the same two sizes.
    addPiece(&size, 128);
    addPiece(&size, 256);
    addPiece(&size, sizeof(zvivs_alg_motion_dect_prm_t));
    if (trial->alg_e != kMdEmpty) {
        addPiece(&size, sizeof(md_bg_input_t));
        addPiece(&size, sizeof(zvivs_bg_process_result_t));
        // The foreground and background pictures, each a description followed by one byte per
        // pixel.
        for (int i = 0; i < 2; ++i) {
            addPiece(&size, sizeof(zvivs_pic_v2_t));
            addPiece(&size, area);
        }
        // One array for detected and one for tracked rectangles, each with bg_rect_num entries.
        addPiece(&size, rects);
        addPiece(&size, rects);
        addPiece(&size, sizeof(md_bg_control_t));
        if (trial->p_md_funtion_ptr) {
            // The method adds its own need to the same running size. It must see the same size,
            // image type and rectangle limit as at create; the caller's own record is passed here
            // because the handle's copy does not exist yet.
            md_bg_control_t ctrl{};
            ctrl.bg_width = trial->bg_width;
            ctrl.bg_height = trial->bg_height;
            ctrl.image_type = trial->image_type;
            ctrl.max_rect_num = trial->bg_rect_num;
            ctrl.prm = prm;
            void* unused = nullptr;
            if (trial->p_md_funtion_ptr->calc_memory_by_alg(&unused, &size, &ctrl) != 0) {
                delete trial;
                return ZVIVS_MOTION_EFAIL;
            }
        }
        // Descriptions of the resized and of the tightly packed picture. Pixels are counted for
        // the packed one alone, since the resized picture is made by ZVIVS_ImageCreateEmpty
        // outside the block.
        addPiece(&size, sizeof(zvivs_pic_t));
        addPiece(&size, sizeof(zvivs_pic_t));
        addPiece(&size, area);
    }
    // The tracking pieces are counted for a handle without a method as well, because create makes
    // them in every case.
    addPiece(&size, sizeof(md_track_control_t));
    addPiece(&size, kMdTrackReserve);
    size += 1024;
    delete trial;
    *size_out = size;
    return 0;
}

// Releases what create took beside the block, in the reverse order.
void releaseOutside(md_handle_t* h, bool method_made) {
    // The flag decides here, not the pointer: create sets the pointer before the picture is made,
    // so a non-null pointer does not prove that there is a picture to destroy.
    if (h->resized_pic_made) {
        ZVIVS_ImageDestroy(h->p_input_resized_exted_pic);
        h->resized_pic_made = 0;
    }
    if (h->utils_handle) {
        ZVIVS_ALG_Utils_Destroy(h->utils_handle);
        h->utils_handle = nullptr;
    }
    // When the method's own allocation failed, method_made is still false and its release is left
    // out, so it is not called on a handle that was not completed.
    if (method_made && h->p_md_funtion_ptr && h->p_md_funtion_ptr->release_memory_by_alg)
        h->p_md_funtion_ptr->release_memory_by_alg(h->p_bg_handle);
}

int32_t memTypeForPictures() {
    int32_t t = nnx_mem_type_query();
    return t == 1 ? 0x10001 : t;
}

// The caller's picture copy: the description whole, then height rows of `width` bytes.
int copyResultPic(const zvivs_pic_v2_t* src, zvivs_pic_v2_t* dst) {
    if (!src || !dst) return ZVIVS_MOTION_EPARAM;
    void* dst_px = dst->buffer_addr1.addr1;
    const uint8_t* src_px = static_cast<const uint8_t*>(src->buffer_addr1.addr1);
    if (!dst_px || !src_px) return ZVIVS_MOTION_EPARAM;
    // The copy below overwrites the whole description, including the caller's buffer addresses.
    // They are kept aside and put back; otherwise the rows would land in the module's own buffer
    // and the caller would be left pointing at it.
    const zvivs_pic_phy_addr_t dst_hw = dst->buffer_addr2;
    std::memcpy(dst, src, 112);
    const int32_t w = src->width, hgt = src->height;
    // Command 1025 told the caller a stride of the width: rows are copied at that stride.
    dst->stride = w;
    dst->buffer_addr1.addr1 = dst_px;
    dst->buffer_addr2 = dst_hw;
    uint8_t* out = static_cast<uint8_t*>(dst_px);
    // Rows are packed while copying. With a width of 352 and a source stride of 384, row 2 is read
    // at byte 768 and written at byte 704. The caller's buffer must hold width times height bytes.
    for (int32_t y = 0; y < hgt; ++y)
        std::memcpy(out + static_cast<size_t>(y) * w, src_px + static_cast<size_t>(y) * src->stride,
                    static_cast<size_t>(w));
    return 0;
}

// Hands the stored result to the caller, both after a processed frame and again for a skipped one.
// The caller must supply both pictures with pixel buffers and both rectangle arrays. It clears
// both flags at the end, so a caller that wants skipped_flag set has to do so afterwards.
int copyResultToOutput(md_handle_t* h, zvivs_alg_motion_dect_out_t* out) {
    const zvivs_bg_process_result_t* r = h->p_bg_process_result;
    if (!out->fg_pic || !out->bg_pic || !out->md_det || !out->md_track) {
        MD_LOGE(
            "[MD] alg output including fg, bg, md_det, md_track which were NULL, please check it "
            "in %s: %d \n",
            __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    if (!r) return ZVIVS_MOTION_EPARAM;
    if (copyResultPic(r->fg_pic, out->fg_pic) != 0 || copyResultPic(r->bg_pic, out->bg_pic) != 0) {
        MD_LOGE("[MD] output picture has no pixel buffer in %s: %d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    // The counts come from the method and the tracker, so they are held between 0 and the capacity
    // of the arrays. With a limit of 100, a count of 120 gives 100 and a count of -1 gives 0.
    const int32_t cap = h->bg_rect_num;
    const int32_t dn = r->md_det_num < 0 ? 0 : (r->md_det_num > cap ? cap : r->md_det_num);
    const int32_t tn = r->md_track_num < 0 ? 0 : (r->md_track_num > cap ? cap : r->md_track_num);
    std::memcpy(out->md_det, r->md_det, sizeof(zvivs_md_rect_t) * dn);
    std::memcpy(out->md_track, r->md_track, sizeof(zvivs_md_rect_t) * tn);
    out->md_det_num = dn;
    out->md_track_num = tn;
    out->invalid_flag = 0;
    out->skipped_flag = 0;
    return 0;
}

// Scales the frame described by frame_view into the handle's resized picture. Both are wrapped as
// image objects for the call, and the result is left in p_input_resized_exted_pic, so frame_view
// must be filled first.
int resizeFrame(md_handle_t* h) {
    zvop_image_t src = nullptr, dst = nullptr;
    if (ZVOP_Image_Create_FromZVivsPicImg(&src, &h->frame_view, 32) != 0) {
        MD_LOGE("[MD] ZVOP_Image_Create_FromZVivsPicImg ERROR at %s %d\n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EFAIL;
    }
    // If the resized picture was not made, the second wrap is not attempted. Either way dst is not
    // usable here, so src is the one object to give back.
    if (!h->resized_pic_made ||
        ZVOP_Image_Create_FromZVivsPicImg(&dst, h->p_input_resized_exted_pic, 32) != 0) {
        MD_LOGE("[MD] ZVOP_Image_Create_FromZVivsPicImg ERROR at %s %d\n", __FILE__, __LINE__);
        ZVOP_Image_Destroy(src);
        return ZVIVS_MOTION_EFAIL;
    }
    int rc = ZVIVS_ALG_Utils_BilinearResize(h->utils_handle, &src, 1, &dst, 0, 0);
    if (rc != 0) {
        MD_LOGE("[MD] ZVIVS_ALG_Utils_BilinearResize ERROR at %s %d\n", __FILE__, __LINE__);
    } else if (ZVOP_Matrix_Read(ZVOP_Image_GetMatrix(dst, 0)) != 0) {
        MD_LOGE("[MD] operate_matrix error in BilinearResize\n");
        rc = ZVIVS_MOTION_EFAIL;
    }
    if (ZVOP_Image_Destroy(src) != 0 || ZVOP_Image_Destroy(dst) != 0) {
        MD_LOGE("[MD] ZVOP_Image_Destroy ERROR at %s %d\n", __FILE__, __LINE__);
        // A failed cleanup fails the frame, but it does not hide an earlier error code.
        if (rc == 0) rc = ZVIVS_MOTION_EFAIL;
    }
    return rc;
}

// Handles one frame: decides whether to skip it, scales it, runs the method and the tracker on the
// shared result record, then copies that record out. A skip count below 1 is refused at the top,
// which also keeps the remainder below from dividing by zero.
int md_sub_func_common_process(md_handle_t* h, const zvivs_alg_motion_dect_in_t* input,
                               zvivs_alg_motion_dect_out_t* output) {
    if (!input || !input->pic || !output || h->skip_frame < 1) {
        MD_LOGE("[MD] input_pic is NULL, please check it!\n");
        return ZVIVS_MOTION_EPARAM;
    }
    md_timing_begin(h);
    // The counter starts at -1, so the first frame gives 0 and is processed. With a skip count of
    // 3 it runs 0, 1, 2, 0, so one frame in three is processed; with 1 it stays at 0 and none is
    // skipped.
    h->frame_counter = (h->frame_counter + 1) % h->skip_frame;
    if (h->frame_counter != 0) {
        MD_LOGD("[MD] this Frame is skipped\n");
        // A skipped frame receives the last stored result again. The copy clears both flags, so
        // skipped_flag is set after it. If there is nothing to copy, the output is marked invalid,
        // yet the call still returns 0.
        if (h->p_md_funtion_ptr && copyResultToOutput(h, output) == 0) {
            output->skipped_flag = 1;
        } else {
            output->invalid_flag = 1;
            output->skipped_flag = 0;
            MD_LOGE("zvivs_alg_motion_dect_out_t is all NULL, please check it!\n");
        }
        return 0;
    }
    MD_LOGD("[MD] this Frame is not skipped\n");
    const zvivs_pic_v2_t* pic = input->pic;
    // The view points at the caller's pixels and does not copy them, so it is good for this call
    // only. It carries just the first plane address and one gray channel, whatever else the input
    // picture describes. The tracker gets the same view later.
    zvivs_pic_t* view = &h->frame_view;
    std::memset(view, 0, sizeof(*view));
    view->image_info.width = pic->width;
    view->image_info.height = pic->height;
    view->image_info.stride = pic->stride;
    view->image_info.channel = 1;
    view->image_info.color_space = ZVIVS_COLORSPACE_GRAY;
    view->image_info.camera_id = static_cast<int32_t>(pic->camera_id);
    view->buffer_addr1.addr1 = pic->buffer_addr1.addr1;
    view->buffer_addr2.addr1 = pic->buffer_addr2.addr1;
    h->width = pic->width;
    h->height = pic->height;
    MD_LOGD("[MD] src: %d,%d dst: %d,%d \n", pic->width, pic->height, h->bg_width, h->bg_height);

    int rc = resizeFrame(h);
    if (rc != 0) return rc;
    md_timing_mark(h, "[MD-TIME] resize ext");

    const zvivs_pic_t* resized = h->p_input_resized_exted_pic;
    // The method's memory was laid out for bg_width x bg_height with one channel, so a picture of
    // another shape must not reach it.
    if (resized->image_info.channel != 1 || resized->image_info.width != h->bg_width ||
        resized->image_info.height != h->bg_height) {
        MD_LOGE("[MD] dst image colorspace is not supported \n");
        return ZVIVS_MOTION_EPICTURE;
    }
    // The method is given rows without padding. If the resized picture has padding, its rows are
    // packed into p_tight_pic: for a width of 720 and a stride of 768, row 1 moves from byte 768
    // to byte 720.
    if (resized->image_info.stride == resized->image_info.width) {
        h->p_cur_pic = h->p_input_resized_exted_pic;
    } else {
        const uint8_t* s = static_cast<const uint8_t*>(resized->buffer_addr1.addr1);
        uint8_t* d = static_cast<uint8_t*>(h->p_tight_pic->buffer_addr1.addr1);
        for (int32_t y = 0; y < h->bg_height; ++y)
            std::memcpy(d + static_cast<size_t>(y) * h->bg_width,
                        s + static_cast<size_t>(y) * resized->image_info.stride,
                        static_cast<size_t>(h->bg_width));
        h->p_cur_pic = h->p_tight_pic;
    }
    md_dump_console_input(h->p_cur_pic);
    // The flag is set in two places because the method receives the control record and not the
    // handle.
    if (md_take_console_rebuild()) {
        h->rebuild_flag = 1;
        h->p_bg_process_control_info->rebuild_flag = 1;
    }

    const md_function_ptr* table = h->p_md_funtion_ptr;
    if (table && table->bg_process_by_alg) {
        // Set again for every processed frame, since the picture may be the resized one or the
        // packed one. The source size is refreshed too, as it may differ from frame to frame.
        h->p_bg_process_input->p_image = h->p_cur_pic;
        h->p_bg_process_control_info->src_width = h->width;
        h->p_bg_process_control_info->src_height = h->height;
        h->p_bg_process_control_info->timing = &h->timing;
        rc = table->bg_process_by_alg(h->p_bg_handle, h->p_bg_process_input, h->p_bg_process_result,
                                      h->p_bg_process_control_info);
        if (rc != 0) return rc;
        md_timing_mark(h, "[MD-TIME] bg process");
        h->p_md_track_control_info->src_width = h->width;
        h->p_md_track_control_info->src_height = h->height;
        h->p_md_track_control_info->view = view;
        rc = zvivs_md_track_process(h->p_md_track_handle, h->p_bg_process_result,
                                    h->p_md_track_control_info);
        // Unlike the method, where any nonzero code stops the frame, the tracker fails only with a
        // negative code.
        if (rc < 0) {
            MD_LOGE("%s return error! code:%d\n",
                    "zvivs_md_track_process(pMotiondet->p_md_track_handle, "
                    "pMotiondet->p_bg_process_result, pMotiondet->p_md_track_control_info)",
                    rc);
            return rc;
        }
    }
    if (!table) {
        output->invalid_flag = 1;
        return 0;
    }
    if (table->bg_process_by_alg) {
        rc = copyResultToOutput(h, output);
        if (rc != 0) return rc;
        md_timing_mark(h, "[MD-TIME] copy fgbg");
    }
    md_dump_console_fg(output->fg_pic);
    return 0;
}

}  // namespace

extern "C" {

int ZVIVS_ALG_MOTDECT_Init(void) {
    MD_LOGI("[MD]version: %d.%d.%d -- %s %s-%d\n", MD_VERSION_MAJOR, MD_VERSION_MINOR,
            MD_VERSION_PATCH, __DATE__, __TIME__, MD_BUILD_NUMBER);
    md_init_env();
    return 0;
}

// Releases nothing: each handle gives back its own memory through ZVIVS_ALG_MOTDECT_Release.
int ZVIVS_ALG_MOTDECT_DeInit(void) {
    MD_LOGI("[MD] ALG DEINTI! \n");
    return 0;
}

// Measures the need, takes one block for the handle and its pieces, carves them in the measured
// order and checks the total at the end. Handle_out is written only when everything has succeeded.
int ZVIVS_ALG_MOTDECT_Create(void** handle_out, const zvivs_alg_motion_dect_prm_t* prm) {
    if (!handle_out || !prm) {
        MD_LOGE("[MD] prm is NULL in %s: %d\n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EPARAM;
    }
    MD_LOGI("Macro definition: %d, %d \n", ZVIVS_MD_DEFAULT_WIDTH, ZVIVS_MD_DEFAULT_HEIGHT);
    int32_t req_w = 0, req_h = 0;
    requestedSize(prm, &req_w, &req_h);
    // The sizing pass makes the same choice again from the same record and environment. The two
    // must agree, because the block is sized for the method chosen there.
    const int32_t alg_e = chooseAlg(prm);
    MD_LOGI("[MD] init creating type %d, width %d, height %d \n", alg_e, req_w, req_h);
    int64_t need = 0;
    // The upper limit keeps the narrowing to int in the log lines exact.
    if (zvivs_md_calcmemsize(prm, &need) != 0 || need <= 0 || need > INT32_MAX) {
        MD_LOGE("zvivs_md_calcmemsize is failed \n");
        return ZVIVS_MOTION_EFAIL;
    }
    MD_LOGI("calc_memsize: %d \n", static_cast<int>(need));

    zvivs_mem_cfg_t cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.track = 1;
    // The record was zeroed and the last byte is left out of the copy, so the name stays
    // terminated.
    std::strncpy(cfg.name, "alg_md", sizeof cfg.name - 1);
    cfg.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
    ZVIVS_SDK_Utils_MemHndl mem = nullptr;
    if (ZVIVS_SDK_Utils_Mem_Create(&mem, &cfg) != 0 || !mem) {
        MD_LOGE("pSysMem malloc failed in %s: %d \n", __FILE__, __LINE__);
        return ZVIVS_MOTION_EFAIL;
    }
    void* block = ZVIVS_SDK_Utils_Mem_CallocCpu(mem, static_cast<size_t>(need));
    if (!block) {
        MD_LOGE("pSysMem malloc failed in %s: %d \n", __FILE__, __LINE__);
        ZVIVS_SDK_Utils_Mem_Delete(mem);
        return ZVIVS_MOTION_EFAIL;
    }
    uint8_t* cursor = static_cast<uint8_t*>(block);
    md_handle_t* h = carveOf<md_handle_t>(&cursor);
    // The handle is constructed inside the block and has no allocation of its own: freeing the
    // block frees it, so it must not be deleted.
    new (h) md_handle_t();
    h->magic_param = kMdMagic;
    // The handle remembers the allocator and the block it lives in, because release is given
    // nothing but the handle.
    h->mem_handle = mem;
    h->p_sys_mem = block;
    h->log_level = 3;
    md_get_env_info(h);
    MD_LOGI("[MD]%s ok\n", "md_get_env_info");

    bool method_made = false;
    // Undoes a partly finished create. What lies outside the block goes first, since finding it
    // needs the handle, which is inside the block. The magic is cleared before the memory is
    // freed, and the allocator goes last.
    auto fail = [&](int code) {
        releaseOutside(h, method_made);
        h->magic_param = 0;
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, block);
        ZVIVS_SDK_Utils_Mem_Delete(mem);
        return code;
    };

    h->platform_config = static_cast<zvivs_platform_config_t*>(carve(&cursor, 128));
    h->scene = static_cast<zvivs_alg_scene_info_t*>(carve(&cursor, 256));
    if (md_set_func_to_handle(h, prm) != 0) {
        MD_LOGE("[md] md_set_func_to_handle fail %s:%d \n", __FILE__, __LINE__);
        return fail(ZVIVS_MOTION_EPARAM);
    }
    // The methods read the create record after create: they get a copy over the handle's copies.
    h->prm = carveOf<zvivs_alg_motion_dect_prm_t>(&cursor);
    std::memcpy(h->prm, prm, sizeof(*prm));
    // The copy above also took the caller's pointers. Without redirecting them, the stored record
    // would depend on structures the caller may free after create.
    h->prm->platform_config = h->platform_config;
    h->prm->scene = h->scene;
    h->frame_counter = -1;
    h->skip_frame = 1;
    // These must be in place before md_set_bg_to_handle, which may change all three. The code
    // after it therefore reads the handle and no longer req_w or req_h.
    h->alg_e = alg_e;
    h->bg_width = req_w;
    h->bg_height = req_h;
    if (md_set_bg_to_handle(h) != 0) {
        MD_LOGE("[MD] md_set_bg_to_handle fail %s:%d \n", __FILE__, __LINE__);
        return fail(ZVIVS_MOTION_EPARAM);
    }
    MD_LOGI("[MD] sub_func: %d \n", h->sub_func);
    MD_LOGI("[MD] run creating md alg type %d, width %d, height %d \n", h->alg_e, h->bg_width,
            h->bg_height);

    // The pieces below follow the order in zvivs_md_calcmemsize. A handle without a method has
    // none of them, so their pointers must be tested or alg_e checked before use elsewhere.
    if (h->alg_e != kMdEmpty) {
        const int32_t w = h->bg_width, hh = h->bg_height;
        const size_t area = static_cast<size_t>(w) * hh;
        const size_t rects = sizeof(zvivs_md_rect_t) * h->bg_rect_num;
        h->p_bg_process_input = carveOf<md_bg_input_t>(&cursor);
        zvivs_bg_process_result_t* r = carveOf<zvivs_bg_process_result_t>(&cursor);
        h->p_bg_process_result = r;
        r->max_rect_num = h->bg_rect_num;
        zvivs_pic_v2_t* pics[2];
        for (auto& p : pics) {
            p = carveOf<zvivs_pic_v2_t>(&cursor);
            void* px = carve(&cursor, area);
            md_set_gray_pic(p, w, hh, w, px, 0);
        }
        r->fg_pic = pics[0];
        r->bg_pic = pics[1];
        r->md_det = static_cast<zvivs_md_rect_t*>(carve(&cursor, rects));
        r->md_track = static_cast<zvivs_md_rect_t*>(carve(&cursor, rects));
        md_bg_control_t* c = carveOf<md_bg_control_t>(&cursor);
        h->p_bg_process_control_info = c;
        c->bg_width = w;
        c->bg_height = hh;
        c->image_type = h->image_type;
        c->max_rect_num = h->bg_rect_num;
        // The handle's copy is passed, not the caller's record, because the control record is used
        // again for every later frame.
        c->prm = h->prm;
        c->timing = &h->timing;
        if (h->p_md_funtion_ptr) {
            // The method carves its own memory from the same block and moves the cursor on, within
            // the amount its calc_memory_by_alg has added.
            if (h->p_md_funtion_ptr->alocate_memory_to_ivs_by_ivs(&h->p_bg_handle, &cursor, c) !=
                0) {
                MD_LOGE("[MD] alocate_memory_to_ivs_by_ivs fail %s:%d \n", __FILE__, __LINE__);
                return fail(ZVIVS_MOTION_EFAIL);
            }
            method_made = true;
            // The method starts with a rebuild request, as there is no background from earlier
            // frames.
            h->rebuild_flag = 1;
            c->rebuild_flag = 1;
        }
        ZVIVS_ALG_Utils_CreatePrm up;
        std::memset(&up, 0, sizeof up);
        up.platform_config = h->platform_config;
        up.handle_name = "md_utils";
        if (ZVIVS_ALG_Utils_Create(&h->utils_handle, &up) != 0) {
            // Reset so that the cleanup in fail does not try to destroy a utils handle that was
            // not created.
            h->utils_handle = nullptr;
            MD_LOGE("%s return error! code:%d\n",
                    "ZVIVS_ALG_Utils_Create(&pMotiondet->utils_handle, &algutils_create_param)",
                    ZVIVS_MOTION_EFAIL);
            return fail(ZVIVS_MOTION_EFAIL);
        }
        h->p_input_resized_exted_pic = carveOf<zvivs_pic_t>(&cursor);
        const int img_rc = ZVIVS_ImageCreateEmpty(h->p_input_resized_exted_pic, w, hh,
                                                  ZVIVS_COLORSPACE_GRAY, memTypeForPictures());
        if (img_rc != 0) {
            MD_LOGE("%s return error! code:%d\n", "ZVIVS_ImageCreateEmpty", img_rc);
            return fail(ZVIVS_MOTION_EFAIL);
        }
        // Set only after the picture exists, because both release paths rely on it.
        h->resized_pic_made = 1;
        h->p_tight_pic = carveOf<zvivs_pic_t>(&cursor);
        void* tight = carve(&cursor, area);
        h->p_tight_pic->image_info.width = w;
        h->p_tight_pic->image_info.height = hh;
        h->p_tight_pic->image_info.stride = w;
        h->p_tight_pic->image_info.channel = 1;
        h->p_tight_pic->image_info.color_space = ZVIVS_COLORSPACE_GRAY;
        h->p_tight_pic->buffer_addr1.addr1 = tight;
    }
    h->p_md_track_control_info = carveOf<md_track_control_t>(&cursor);
    // Made for every handle, with or without a method, so release can destroy the tracker without
    // a test.
    if (zvivs_md_track_create(&h->p_md_track_handle, &cursor) != 0) return fail(ZVIVS_MOTION_EFAIL);

    // Compares the two piece lists: if create carves more than the sizing pass counted, spare
    // bytes included, creation fails here.
    const int64_t used = cursor - static_cast<uint8_t*>(block);
    if (used > need) {
        MD_LOGE("[MD] sys_used_num(%d) is over than alloced memory size %d\n",
                static_cast<int>(used), static_cast<int>(need));
        return fail(ZVIVS_MOTION_EFAIL);
    }
    MD_LOGI("[MD] MD cost memory %d bytes\n", static_cast<int>(used));
    *handle_out = h;
    MD_LOGI("bg_rect_num :%d\n", h->bg_rect_num);
    MD_LOGI("[MD] create end \n");
    return 0;
}

// Applies pending console commands, then runs the frame function chosen at create. A return of 0
// does not promise a fresh result: the caller has to look at invalid_flag and skipped_flag.
int ZVIVS_ALG_MOTDECT_Process(void* handle, const zvivs_alg_motion_dect_in_t* input,
                              zvivs_alg_motion_dect_out_t* output) {
    if (!handle || !input || !output) {
        MD_LOGE("please check input's memory!\n");
        return ZVIVS_MOTION_EFAIL;
    }
    md_handle_t* h = static_cast<md_handle_t*>(handle);
    process_md_global_cmd(h, &g_md_debug);
    int rc = h->process(h, input, output);
    if (rc != 0) {
        MD_LOGE("[MD] process fail in %s:%d ret = %d \n", __FILE__, __LINE__, rc);
        return rc;
    }
    if (output->invalid_flag == 1) {
        MD_LOGI("invalid frame!\n");
    } else if (output->fg_pic && output->bg_pic) {
        MD_LOGI("fg_width, fg_height: %d , %d \n", output->fg_pic->width, output->fg_pic->height);
        MD_LOGI("bg_width, bg_height: %d , %d \n", output->bg_pic->width, output->bg_pic->height);
        MD_LOGI("now det rect nums %d \n", output->md_det_num);
        for (int32_t i = 0; output->md_det && i < output->md_det_num; ++i)
            MD_LOGI("%d, rect:[[%d, %d], [%d, %d]]\n", i, output->md_det[i].x0,
                    output->md_det[i].y0, output->md_det[i].x1, output->md_det[i].y1);
        MD_LOGI("now track rect nums %d \n", output->md_track_num);
    }
    // Dumping is left out for the empty process, which writes no result. A failed dump fails the
    // call even though the output has already been filled.
    if (h->dump_dir && h->process != &md_sub_func_empty_implementation_process) {
        rc = md_dump_results(output);
        if (rc != 0) return rc;
    }
    return 0;
}

int ZVIVS_ALG_MOTDECT_Control(void* handle, int32_t cmd, void* param) {
    md_handle_t* h = static_cast<md_handle_t*>(handle);
    // These two commands do not use the handle, so they are accepted without one; the rest need
    // it.
    if (!h && cmd != ZVIVS_ALG_CMD_GET_VERSION && cmd != ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC)
        return ZVIVS_MOTION_EPARAM;
    // Flush and rebuild carry no data, so they are the two commands that may come without a
    // parameter.
    if (!param && cmd != ZVIVS_ALG_CMD_FLUSH && cmd != ZVIVS_MD_CMD_REBUILD_BG) {
        MD_LOGE("[MD]alg prm is NULL!\n");
        return ZVIVS_MOTION_EPARAM;
    }
    const bool empty = h && h->alg_e == kMdEmpty;
    switch (cmd) {
        case ZVIVS_ALG_CMD_GET_VERSION:
            static_cast<zvivs_alg_version_t*>(param)->version = md_version_text();
            return 0;
        // Both commands do the same apart from the log text. They merely raise the flags; the
        // method sees them with the next frame that is processed. The control record is null on a
        // handle without a method.
        case ZVIVS_ALG_CMD_FLUSH:
        case ZVIVS_MD_CMD_REBUILD_BG:
            if (cmd == ZVIVS_ALG_CMD_FLUSH) MD_LOGI("[MD] get flush cmd \n");
            h->rebuild_flag = 1;
            if (h->p_bg_process_control_info) h->p_bg_process_control_info->rebuild_flag = 1;
            MD_LOGI(cmd == ZVIVS_ALG_CMD_FLUSH ? "[MD] flush rebuild back ground \n"
                                               : "[MD] rebuild back ground \n");
            return 0;
        case ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC: {
            const auto* reg = static_cast<const zvivs_alg_debugcmd_reg_t*>(param);
            if (!reg->cbFunc) {
                MD_LOGE("[MD]alg prm is NULL!\n");
                return ZVIVS_MOTION_EPARAM;
            }
            // The record lives on the stack for the length of the callback, so the receiver must
            // copy what it wants to keep.
            zvivs_alg_debugcmd_t rec;
            std::memset(&rec, 0, sizeof rec);
            std::strncpy(rec.name, "MD", sizeof rec.name - 1);
            rec.func = &stitch_debug_callback;
            const int rc = reg->cbFunc(&rec);
            if (rc != 0)
                MD_LOGE("[MD]%s return error code:%d\n",
                        "debug_reg->cbFunc(&stitch_debug_callback)", rc);
            return rc;
        }
        case ZVIVS_ALG_UPDATE_IMAGE_INFO:
            MD_LOGW("[MD] ZVIVS_ALG_UPDATE_IMAGE_INFO has not supported yet!\n");
            return 0;
        case ZVIVS_ALG_CMD_SET_SENSITY:
            MD_LOGW("[MD] ZVIVS_ALG_CMD_SET_SENSITY has not supported yet!\n");
            return 0;
        case ZVIVS_ALG_CMD_SKIP_FRAME: {
            // The counter is not restarted by a new count. If it stands at 1 and the count becomes
            // 4, it goes on to 2, 3 and then 0, so two frames are skipped before the next one is
            // processed.
            const int32_t v = static_cast<const zvivs_alg_skip_frame_t*>(param)->skip_frame;
            MD_LOGW("[MD] got skip_frame %d, now begin_frame has not supported!\n", v);
            // A count below 1 is taken as given: the frame processing refuses every frame until
            // a usable count arrives.
            h->skip_frame = v;
            return 0;
        }
        case ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION:
            MD_LOGW("[MD] ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION has not supported yet!\n");
            return 0;
        // Tells the caller how large its result pictures must be. The size is the one after the
        // method's adjustment, so a ViBe handle requested with a width of 64 reports 96, and the
        // stride equals the width because the rows are copied packed.
        case ZVIVS_MD_CMD_GET_FG_DESC: {
            auto* d = static_cast<zvivs_md_fg_desc_t*>(param);
            std::memset(d, 0, sizeof(*d));
            d->width = empty ? 0 : h->bg_width;
            d->height = empty ? 0 : h->bg_height;
            d->stride = d->width;
            d->channel = 1;
            d->color_space = ZVIVS_COLORSPACE_GRAY;
            return 0;
        }
        case ZVIVS_MD_CMD_GET_FGBG_POLICY:
            *static_cast<int32_t*>(param) = empty ? 0 : 3;
            return 0;
        // The number of entries the caller's two rectangle arrays must hold, since the result copy
        // may fill up to this many in each. A create request of 0 is reported as 100.
        case ZVIVS_MD_CMD_GET_RECT_NUM:
            *static_cast<int32_t*>(param) = empty ? 0 : h->bg_rect_num;
            return 0;
        default:
            MD_LOGE("[MD] ***********cmd:%d 功能未实现********\n", cmd);
            return ZVIVS_MOTION_EBADCMD;
    }
}

// Frees what lies outside the block, then the tracker, then the block with the handle in it. An
// error from the picture or the method returns early with the block and the magic untouched, so
// the handle is still there for another call.
int ZVIVS_ALG_MOTDECT_Release(void* handle) {
    if (!handle) {
        MD_LOGE("[MD] pHandle in destroy is NULL");
        return ZVIVS_MOTION_EPARAM;
    }
    md_handle_t* h = static_cast<md_handle_t*>(handle);
    if (h->magic_param != kMdMagic) {
        MD_LOGE(" %s failed. %s\n", "(pMotiondet->magic_param == 0x123456)",
                "ZVIVS_ALG_MOTDECT_Release please check process pHandle maybe wrong handle or "
                "memory is trampled");
        return ZVIVS_MOTION_ENORECORD;
    }
    if (h->alg_e != kMdEmpty) {
        if (h->resized_pic_made) {
            const int rc = ZVIVS_ImageDestroy(h->p_input_resized_exted_pic);
            if (rc != 0) {
                MD_LOGE("ZVIVS_ImageDestroy fail in %s:%d, ret=%d \n", __FILE__, __LINE__, rc);
                return rc;
            }
            // Cleared at once, so a repeated release after a failure in the method does not
            // destroy the picture a second time.
            h->resized_pic_made = 0;
        }
        if (h->utils_handle) {
            ZVIVS_ALG_Utils_Destroy(h->utils_handle);
            h->utils_handle = nullptr;
        }
        if (h->p_md_funtion_ptr && h->p_md_funtion_ptr->release_memory_by_alg) {
            MD_LOGI("pMotiondet->p_md_funtion_ptr.release_memory_by_alg begin !\n");
            const int rc = h->p_md_funtion_ptr->release_memory_by_alg(h->p_bg_handle);
            if (rc < 0) {
                MD_LOGE(
                    "%s return error! code:%d\n",
                    "pMotiondet->p_md_funtion_ptr->release_memory_by_alg(pMotiondet->p_bg_handle)",
                    rc);
                return rc;
            }
            MD_LOGI("pMotiondet->p_md_funtion_ptr.release_memory_by_alg end !\n");
        }
    }
    zvivs_md_track_destory(h->p_md_track_handle);
    // Both are read out of the handle first, because the handle lies in the block and cannot be
    // read once that is freed.
    ZVIVS_SDK_Utils_MemHndl mem = h->mem_handle;
    void* block = h->p_sys_mem;
    if (!block) {
        MD_LOGW(
            "[MD]warning!! The OS memory ptr has been freed or modified, It may cause memory "
            "leakage\n");
    } else {
        // Must come before the free, while the handle's memory still belongs to the module.
        h->magic_param = 0;
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, block);
        ZVIVS_SDK_Utils_Mem_Delete(mem);
    }
    MD_LOGI("[MD] release OK\n");
    return 0;
}

}  // extern "C"
