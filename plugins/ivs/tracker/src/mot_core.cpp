/*
 * Runs a multi-object tracker behind one command entry, MOT_Control, plus create and release
 * calls. The caller asks for a heap size, MOT_Create builds the enviro and then the handle and its
 * modules from the pool in that heap, and process commands then push frames through. A tracked
 * frame goes from image check to input filters, optional fusion and ReID, the association steps of
 * Running, and output that prm->ot_output points to. The steps share the handle, above all its od_
 * fields, which hold the current detections and are replaced when fusion runs. Option flags in the
 * enviro decide which modules exist, so code tests the flag or the module pointer before it uses
 * one. Release tears the modules down first and the enviro last, because the handle itself lives
 * in the enviro's pool.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/tracker/src/mot_fuse.h"
#include "plugins/ivs/tracker/src/mot_ids_check.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_matching.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_reid.h"
#include "plugins/ivs/tracker/src/mot_relation.h"
#include "plugins/ivs/tracker/src/mot_sot.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {

// Casts without a null check; the callers here test the pointer before they pass it in.
static const zvivs_pic_v2_t* pic(const void* p) {
    return static_cast<const zvivs_pic_v2_t*>(p);
}
// Clamps instead of truncating, so an oversized side cannot wrap to a negative number: 40000 gives
// 32767 and -5 gives 0. CheckImageInfo compares clamped values on both sides, so a frame 40000
// wide does not look like a size change each time it arrives.
static int16_t side16(int32_t v) {
    return static_cast<int16_t>(v < 0 ? 0 : (v > 32767 ? 32767 : v));
}

// ---- memory -------------------------------------------------------------------------------------
struct SystemSizes {
    uint32_t handle, input, output, trackerlets, ops, motion, fuse, relation, sot, reid, ids, ptzt,
        cb;
    // A field added above must be added to this sum too, or the heap size reported to the caller
    // comes out too small for what SysOPS_CreateHandle takes from the pool.
    uint32_t total() const {
        return handle + input + output + trackerlets + ops + motion + fuse + relation + sot + reid +
               ids + ptzt + cb;
    }
};

// Mirrors the allocations of SysOPS_CreateHandle, module by module and under the same flags.
// Change the two together: a module created there but not counted here takes room that the caller
// was never told to provide.
static SystemSizes systemSizes(const mot_enviro_t* e) {
    // Value initialisation sets all the counts to 0, so the conditional lines below may simply be
    // skipped for disabled modules.
    SystemSizes s{};
    s.handle = align64(sizeof(mot_handle_t));
    s.input = align64(ZV_MOT_InputCalcMem(e));
    s.output = align64(ZV_MOT_OutputCalcMem(e));
    s.trackerlets = align64(ZV_MOT_TrackerletsCalcMem(e));
    s.ops = align64(MotOPS_OperationCalcMem(e));
    s.motion = align64(Model_MotionCalcMem(e));
    if (e->enable_fuse) s.fuse = align64(Model_FuseCalcMem(e));
    if (e->enable_relation) s.relation = align64(Rel_CalcMem(e));
    if (e->enable_sot) s.sot = align64(Model_SOTCalcMem(e));
    if (e->enable_reid) s.reid = align64(Model_REIDCalcMem(e));
    if (e->enable_ids_check) s.ids = align64(Model_IDsCheckCalcMem(e));
    // Counted while no PTZT object exists yet. SysOPS_CreateHandle makes the same test and then
    // sets ptzt_created to 1.
    if (mot_ptz_wanted(e) && e->ptzt_created == 0) s.ptzt = align64(Model_PTZTCalcMem());
    // Must match the 64 bytes that SysOPS_CreateHandle allocates for trans_data_cb.
    s.cb = 64;
    return s;
}

// Finds the heap size by building a temporary enviro in scratch memory, since the module size
// functions take an enviro rather than the raw create parameters. The answer goes into
// prm->mem_cfg, and the scratch memory is gone on return. Each failure path gives back what was
// acquired up to that point, in reverse order.
static int32_t MOT_CalcMem(const zvivs_alg_mot_mem_prm_t* prm) {
    if (!prm || !prm->create_prm || !prm->mem_cfg) return MOT_RET_FAIL;
    void* memv = nullptr;
    if (mot_mem_handle_create(&memv, "MOT_CalcMem", ZVIVS_SDK_MEMORY_TYPE_HOST_CPU) != 0) {
        MOT_LOGE("ZVIVS_SDK_Utils_Mem_Create failed\n");
        return MOT_RET_FAIL;
    }
    auto mem = static_cast<ZVIVS_SDK_Utils_MemHndl>(memv);
    const uint32_t envSize = ZV_MOT_EnviroCalcMem(prm->create_prm);
    void* heap = ZVIVS_SDK_Utils_Mem_CallocCpu(mem, envSize);
    if (!heap) {
        MOT_LOGE("ZVIVS_SDK_Utils_Mem_CallocCpu Failed,hMem %p\n", static_cast<void*>(mem));
        ZVIVS_SDK_Utils_Mem_Delete(mem);
        return MOT_RET_FAIL;
    }
    // Works on a copy so that the caller's create parameters keep their own heap address and size;
    // the scratch heap is visible through the copy alone.
    zvivs_alg_mot_create_t copy = *prm->create_prm;
    copy.mem_cfg.heap_addr = heap;
    copy.mem_cfg.heap_size = envSize;
    mot_enviro_t* e = ZV_MOT_EnviroCreate(&copy, 0);
    if (!e) {
        MOT_LOGE("ZV_MOT_EnviroCreate Failed,\n");
        ZVIVS_SDK_Utils_Mem_FreeCpu(mem, heap);
        ZVIVS_SDK_Utils_Mem_Delete(mem);
        return MOT_RET_FAIL;
    }
    const SystemSizes s = systemSizes(e);
    // The enviro block, the modules and 1024 spare bytes. With an enviro of 4096 and modules of
    // 100000 bytes the caller is told 105120.
    const uint32_t total = align64(envSize) + s.total() + 1024;
    MOT_LOGI("[mem_calc]         mot statistics:\n");
    MOT_LOGI("[mem_calc]         enviro memsize: %u byte\n", align64(envSize));
    MOT_LOGI("[mem_calc]         system memsize: %u byte\n", s.total());
    MOT_LOGI("[mem_calc]                 mot_sys_handle: %u byte\n", s.handle);
    MOT_LOGI("[mem_calc]                 input: %u byte\n", s.input);
    MOT_LOGI("[mem_calc]                 output: %u byte\n", s.output);
    MOT_LOGI("[mem_calc]                 trackerlets: %u byte\n", s.trackerlets);
    MOT_LOGI("[mem_calc]                 operation: %u byte\n", s.ops);
    MOT_LOGI("[mem_calc]                 motion: %u byte\n", s.motion);
    if (s.fuse) MOT_LOGI("[mem_calc]                 fuse: %u byte\n", s.fuse);
    if (s.relation) MOT_LOGI("[mem_calc]                 relation: %u byte\n", s.relation);
    if (s.sot) MOT_LOGI("[mem_calc]                 SOT/KCF: %u byte\n", s.sot);
    if (s.reid) MOT_LOGI("[mem_calc]                 REID: %u byte\n", s.reid);
    if (s.ids) MOT_LOGI("[mem_calc]                 IDsCheck: %u byte\n", s.ids);
    if (s.ptzt) MOT_LOGI("[mem_calc]                 PTZT: %u byte\n", s.ptzt);
    MOT_LOGI("[mem_calc]                 trans data cb: %u byte\n", s.cb);
    MOT_LOGI("[mem_calc]         forced memsize: %u byte\n", 1024u);
    MOT_LOGI("[mem_calc]         align memsize: %u byte\n", 0u);
    MOT_LOGI("[mem_calc]         mot statistics: %u byte, about %.2fMb\n", total,
             total / 1048576.0);
    prm->mem_cfg->byte_size = 48;
    prm->mem_cfg->heap_size = total;
    // The enviro was created inside the scratch heap, so it has to be released before that heap is
    // freed, and the heap before the memory handle it came from.
    ZV_MOT_EnviroRelease(e);
    ZVIVS_SDK_Utils_Mem_FreeCpu(mem, heap);
    ZVIVS_SDK_Utils_Mem_Delete(mem);
    return 0;
}

// ---- frame steps --------------------------------------------------------------------------------
static int32_t CheckImageInfo(mot_handle_t* h, const mot_input_t* in) {
    if (!in || !in->image) {
        MOT_LOGE("ot_input->image is NULL!");
        return MOT_RET_INVALID_PRM;
    }
    mot_enviro_t* e = h->enviro;
    const zvivs_pic_v2_t* p = pic(in->image);
    if (!e->image_info_init) {
        MOT_LOGW(
            "[CheckImage] Init mot image info param: width: %d, height: %d, fps: %d, index: %d \n",
            p->width, p->height, p->fps, p->index);
        e->image_width = side16(p->width);
        e->image_height = side16(p->height);
        e->alg_fps = p->fps;
        // Copies the leading bytes of the picture structure, as many as image_hdr holds, so the
        // enviro keeps a header after the caller's frame is gone.
        std::memcpy(e->image_hdr, p, sizeof(e->image_hdr));
        // Set last in this branch; from now on frames are compared against the stored values
        // instead of replacing them silently.
        e->image_info_init = 1;
        return 0;
    }
    if (p->fps != e->alg_fps) {
        MOT_LOGW(
            "[CheckImage] mot_input image fps changed, in image index [%d], from [%d] to [%d].\n",
            p->index, e->alg_fps, p->fps);
        e->alg_fps = p->fps;
    }
    // Both sides are clamped, so the stored int16 range and the incoming 32 bit values compare
    // like with like.
    if (side16(p->width) != e->image_width || side16(p->height) != e->image_height) {
        MOT_LOGW(
            "[CheckImage] mot_input image width or height changed, in index [%d], from [%d, %d] to "
            "[%d, %d].\n",
            p->index, e->image_width, e->image_height, p->width, p->height);
        e->image_width = side16(p->width);
        e->image_height = side16(p->height);
        std::memcpy(e->image_hdr, p, sizeof(e->image_hdr));
        // The result is a count of cleared entries, not an error code, so it is not passed on. The
        // clear goes through SysOPS_Clear directly, not through flush, which means id_count is
        // left alone when the size changes.
        h->SysOPS_Clear(h);
    }
    return 0;
}

// Derives enable_output_init_obj from the frame's fps for the kind tested below. An fps of 25
// switches it on and 1200 switches it off; the border value 300 still counts as on. An fps of 0 or
// less leaves the flag as it was.
static int32_t AdjustEnvParams(mot_handle_t* h, const mot_input_t* in) {
    if (!in || !in->image) {
        MOT_LOGE("ot_input->image is NULL!");
        return MOT_RET_INVALID_PRM;
    }
    mot_enviro_t* e = h->enviro;
    if (mot_kind(e, 1, 6)) {
        const int32_t fps = pic(in->image)->fps;
        if (fps >= 1 && fps <= 300) {
            e->enable_output_init_obj = 1;
        } else if (fps > 300) {
            e->enable_output_init_obj = 0;
        }
        MOT_LOGI("[CMOT_ITS_DJKK] img_fps:%d, enable_output_init_obj:%d\n", fps,
                 e->enable_output_init_obj);
    }
    return 0;
}

// Writes the effective settings to the log, next to the values of the incoming picture, so that a
// stored size or fps can be compared with what the frame carries. It changes no state.
static int32_t PrintCMOTRunningDebugInfo(mot_handle_t* h, const mot_input_t* in) {
    if (!in || !in->image) {
        MOT_LOGE("ot_input->image is NULL!");
        return MOT_RET_INVALID_PRM;
    }
    // The null test above comes before the log level test, so a missing image is reported as an
    // error even when logging is off.
    if (!MOT_LOG_ON(3)) return 0;
    const mot_enviro_t* e = h->enviro;
    const zvivs_pic_v2_t* p = pic(in->image);
    const int32_t fi = static_cast<int32_t>(p->index);
    MOT_LOGI("[Debug_Enviro_Info] Start.\n");
    MOT_LOGI(
        "[Debug_Enviro_Info][Frame_Index: %d] alg_type: %d alg_sub_type: %d system_running_mode: "
        "%d outputMode: %d "
        "enable_sot: %d. \n",
        fi, e->alg_type, e->alg_sub_type, e->system_running_mode, e->output_mode, e->enable_sot);
    MOT_LOGI(
        "[Debug_Enviro_Info][Frame_Index: %d] image_info_init: %d alg_fps: %d image_width: %d "
        "image_height: %d || "
        "input_fps: %d input_width: %d input_height: %d input_strid: %d.\n",
        fi, e->image_info_init, e->alg_fps, e->image_width, e->image_height, p->fps, p->width,
        p->height, p->stride);
    MOT_LOGI(
        "[Debug_Enviro_Info][Frame_Index: %d] enable_pr_reg_match: %d prRegMatchNumThs: %d "
        "clear_sotplate_in_lprzone: %d switch_pr_skip_frame: %d pr_skip_frame_num: %d.\n",
        fi, e->enable_pr_reg_match, e->prRegMatchNumThs, e->clear_sotplate_in_lprzone,
        e->switch_pr_skip_frame, e->pr_skip_frame_num);
    MOT_LOGI(
        "[Debug_Enviro_Info][Frame_Index: %d] assocaition_frame_num: %d enable_output_init_obj: %d "
        "switch_abntraj_func: %d switch_image_resize: %d.\n",
        fi, e->assocaition_frame_num, e->enable_output_init_obj, e->switch_abntraj_func,
        e->switch_image_resize);
    // The its settings are dumped for these two algorithm types with sub type 6 alone, as a long
    // block of lines per frame.
    if ((e->alg_type == 1 || e->alg_type == 3) && e->alg_sub_type == 6) {
        const mot_its_cfg_t& s = e->its;
        MOT_LOGI("[Debug_Enviro_Info][Frame_Index: %d] -----[DJKK]-----.\n", fi);
        MOT_LOGI(
            "[Debug_Enviro_Info][Frame_Index: %d] [Reg_config] enable: %d top: %d bottom: %d.\n",
            fi, e->reg_cfg.enable, e->reg_cfg.top, e->reg_cfg.bottom);
        MOT_LOGI(
            "[Debug_Enviro_Info][Frame_Index: %d] [Its_config] x_resize_factor: %.4f "
            "y_resize_factor: %.4f.\n",
            fi, s.x_resize_factor, s.y_resize_factor);
        MOT_LOGI(
            "[Debug_Enviro_Info][Frame_Index: %d] [Its_config] src_width: %d src_height: %d "
            "src_stride: %d.\n",
            fi, s.src_width, s.src_height, s.src_stride);
        MOT_LOGI(
            "[Debug_Enviro_Info][Frame_Index: %d] [Its_config] is_need_reg: %d reg_top: %d "
            "reg_bottom: %d "
            "line_stop_y: %d line_far_y: %d.\n",
            fi, s.is_need_reg, s.reg_top, s.reg_bottom, s.line_stop_y, s.line_far_y);
        MOT_LOGI(
            "[Debug_Enviro_Info][Frame_Index: %d] [Its_config] m_restrain: %d m_parking: %d "
            "headMode: %d "
            "occl_restrain_level: %d\n",
            fi, s.m_restrain, s.m_parking, s.headMode, s.occl_restrain_level);
        MOT_LOGI(
            "[Debug_Enviro_Info][Frame_Index: %d] [Its_config] g_left_limit: %d g_right_limit: %d "
            "g_top_limit: %d "
            "g_bottom_limit: %d\n",
            fi, s.g_left_limit, s.g_right_limit, s.g_top_limit, s.g_bottom_limit);
        MOT_LOGI(
            "[Debug_Enviro_Info][Frame_Index: %d] [Its_config] [left_turn_line]  start: (%4d %4d) "
            "end: (%4d %4d).\n",
            fi, s.left_turn_line.start.x, s.left_turn_line.start.y, s.left_turn_line.end.x,
            s.left_turn_line.end.y);
        MOT_LOGI(
            "[Debug_Enviro_Info][Frame_Index: %d] [Its_config] [right_turn_line] start: (%4d %4d) "
            "end: (%4d %4d).\n",
            fi, s.right_turn_line.start.x, s.right_turn_line.start.y, s.right_turn_line.end.x,
            s.right_turn_line.end.y);
        MOT_LOGI(
            "[Debug_Enviro_Info][Frame_Index: %d] [Its_config] left_poly_enable: %d "
            "right_poly_enalbe: %d.\n",
            fi, s.left_poly_enable, s.right_poly_enalbe);
        // Polygon points are filled in by itsSetParam together with the enable flags, so they are
        // printed just when the flag says they hold something.
        if (s.left_poly_enable)
            MOT_LOGI(
                "[Debug_Enviro_Info][Frame_Index: %d] [Its_config] [left_turn_poly]  p0:(%4d %4d) "
                "p1:(%4d %4d) "
                "p2:(%4d %4d) p3:(%4d %4d).\n",
                fi, s.left_turn_poly[0].x, s.left_turn_poly[0].y, s.left_turn_poly[1].x,
                s.left_turn_poly[1].y, s.left_turn_poly[2].x, s.left_turn_poly[2].y,
                s.left_turn_poly[3].x, s.left_turn_poly[3].y);
        if (s.right_poly_enalbe)
            MOT_LOGI(
                "[Debug_Enviro_Info][Frame_Index: %d] [Its_config] [right_turn_poly] p0:(%4d %4d) "
                "p1:(%4d %4d) "
                "p2:(%4d %4d) p3:(%4d %4d).\n",
                fi, s.right_turn_poly[0].x, s.right_turn_poly[0].y, s.right_turn_poly[1].x,
                s.right_turn_poly[1].y, s.right_turn_poly[2].x, s.right_turn_poly[2].y,
                s.right_turn_poly[3].x, s.right_turn_poly[3].y);
    }
    MOT_LOGI("[Debug_Enviro_Info] End.\n");
    return 0;
}

// Gives the tracker one region when none has been configured: a rectangle inset by 5 percent on
// each side. For 1920 by 1080 the insets are 96 and 54, so the corners are (96,54), (1824,54),
// (1824,1026) and (96,1026). MOT_Porcess calls it before LoadInput, whose region filter runs under
// the same mot_ptz_tracking condition.
static int32_t SetDefaultRegion(mot_handle_t* h) {
    mot_enviro_t* e = h->enviro;
    // A configured region is never overwritten. The default counts as configured too: once
    // region_num is 1, later calls stop here.
    if (e->region_cfg.region_num != 0 || !e->region_cfg.regions) return 0;
    const int32_t W = e->image_width, H = e->image_height;
    const int32_t d = static_cast<int32_t>(W * 0.05), ee = static_cast<int32_t>(H * 0.05);
    mot_region_rec_t& r = e->region_cfg.regions[0];
    // Slot 0 may hold leftovers from an earlier configuration, so it is wiped before the fields
    // are set.
    std::memset(&r, 0, sizeof(r));
    r.words[0] = 256;
    r.enable = 1;
    r.region_id = 1;
    r.region_type = 1;
    r.point_num = 4;
    r.points[0] = {static_cast<int16_t>(d), static_cast<int16_t>(ee)};
    r.points[1] = {static_cast<int16_t>(W - d), static_cast<int16_t>(ee)};
    r.points[2] = {static_cast<int16_t>(W - d), static_cast<int16_t>(H - ee)};
    r.points[3] = {static_cast<int16_t>(d), static_cast<int16_t>(H - ee)};
    // The count is raised after the record is complete, which makes the region visible to code
    // that loops up to region_num.
    e->region_cfg.region_num = 1;
    return 0;
}

// Copies a frame's detections into the input module and thins them out with filters chosen by
// algorithm type. The filters work on the module in place, one after the other, so each sees what
// the earlier ones left. The result is then published through the od_ fields, which fusion, ReID
// and the association steps read.
static int32_t LoadInput(mot_handle_t* h, const mot_input_t* in) {
    mot_enviro_t* e = h->enviro;
    mot_input_module_t* m = h->input;
    MOT_InputFill(m, in);
    // The region filter comes first, so detections it rejects no longer take part in the overlap
    // tests below.
    if (e->alg_sub_type == 4 || mot_ptz_tracking(e)) MOT_InputRegionFilter(m, e);
    // Sub type 5 gets the roadside parking filter in place of the general overlap filter, never
    // both.
    if (e->alg_sub_type == 5) {
        MOT_InputRoadsideParkingFilter(m, e);
    } else {
        MOT_InputOverlapFilter(m, e);
    }
    if (e->alg_sub_type == 1 || e->alg_sub_type == 5 || mot_kind(e, 1, 6) || mot_kind(e, 3, 6))
        MOT_InputVehicleOcclusion(m, e);
    if (e->alg_sub_type == 11) Filter_Overlap_Plate(m, e);
    if (mot_ptz_tracking(e)) MOT_InputScanSizeFilter(m, e);
    if (mot_kind(e, 2, 8)) MOT_InputContainFilter(m, e);
    // Has to follow the last filter, because the filters may change the count. od_dets points into
    // the input module and is not a copy, so the next LoadInput overwrites what it shows.
    h->od_image = m->image;
    h->od_num = m->count;
    h->od_dets = m->dets;
    h->od_metadata = m->od_metadata;
    // The PTZ update gets the caller's raw input, not the filtered detections.
    if (mot_ptz_wanted(e) && h->ptzt && h->ptzt->updatePtzInfo) h->ptzt->updatePtzInfo(h->ptzt, in);
    return 0;
}

// Publishes the foreground plane of the motion input for this frame. It first marks the plane as
// invalid and clears the pointer, and undoes that when all checks have passed, so an early return
// cannot leave last frame's plane in use.
static int32_t LoadMovInput(mot_handle_t* h, const mot_mov_input_t* mov) {
    h->mov_invalid = 1;
    h->fg_plane = nullptr;
    // With motion detection off a null mov is fine. With it on, a null mov is an error that ends
    // the frame in MOT_Porcess.
    if (!h->enviro->enable_md) return 0;
    if (!mov) {
        MOT_LOGE("ot_input->mov_input is NULL!");
        return MOT_RET_INVALID_PRM;
    }
    // An input flagged invalid, or one without an image, is not an error: tracking goes on with
    // mov_invalid still 1. The width, height and stride then keep older values, so readers must
    // test mov_invalid first.
    if (mov->is_invalid || !mov->fg_image) return 0;
    const zvivs_pic_v2_t* fg = pic(mov->fg_image);
    if (fg->width <= 0 || fg->height <= 0 || !fg->buffer_addr1.addr1) return 0;
    h->mov_invalid = 0;
    h->fg_width = fg->width;
    h->fg_height = fg->height;
    // A stride below the width cannot describe a row, so the width is used: stride 0 with width
    // 640 gives 640, while stride 704 is kept.
    h->fg_stride = fg->stride >= fg->width ? fg->stride : fg->width;
    // Points into the caller's picture without copying, so the buffer has to stay valid while the
    // frame is being processed.
    h->fg_plane = static_cast<const uint8_t*>(fg->buffer_addr1.addr1);
    return 0;
}

// Fills the handle's Nop slot with something that can be called and always succeeds.
static int32_t nopStep(mot_handle_t*) {
    return 0;
}

// Drops all tracks and, when relations are enabled, the relation state too. The return value is a
// count, not a status: with relations on it is the number from Rel_Clear, otherwise the number of
// tracks. Through flush it reaches the caller of MOT_Control, so a positive result there is no
// failure.
static int32_t SysOPS_Clear(mot_handle_t* h) {
    int32_t n = Trackerlets_ClearAll(h->trackerlets);
    MOT_LOGW("CMOT SysOPS_Clear Tracker Num %d\n", n);
    if (h->enviro->enable_relation && h->relation) {
        n = h->relation->Rel_Clear(h->relation->handle);
        MOT_LOGW("CMOT SysOPS_Clear MergeInfo Num %d\n", n);
    }
    return n;
}

// Takes the enviro along as well, unlike the full clear. MOT_Control checks the id against the
// configured id range before it comes here.
static int32_t SysOPS_ClearOne(mot_handle_t* h, int32_t id) {
    return Trackerlets_ClearById(h->trackerlets, h->enviro, id);
}

// Carries out the tracking of one frame as a fixed chain of steps from the ops table, with
// algorithm type a, sub type s and the enviro flags deciding which optional steps join in. The
// steps hand data to each other through the handle, so their order matters: association, then
// upkeep of existing tracks, then new targets, then the model and history updates. A step inside
// MOT_STEP that returns non-zero ends the frame at once, and the remaining steps are skipped.
static int32_t Running(mot_handle_t* h) {
    mot_enviro_t* e = h->enviro;
    mot_op_fn* op = h->ops->slots;
    const int32_t a = e->alg_type, s = e->alg_sub_type;
// Logs and returns from Running itself when a step fails. The do while wrapper makes it a single
// statement, so it can stand after an if without braces. Steps called without it do not stop the
// chain.
#define MOT_STEP(call, text)      \
    do {                          \
        int32_t rc_ = (call);     \
        if (rc_ != 0) {           \
            MOT_LOGE("%s", text); \
            return rc_;           \
        }                         \
    } while (0)
    // Marked tracks are removed and the matrix is reset before the first association step, so
    // nothing left from the previous frame enters the matching.
    Trackerlets_ClearMarked(h->trackerlets);
    op[OPS_reset_matrix](h);
    // For type 3 with sub type 6, enable_pr_reg_match picks one of two steps: this one ahead of
    // the local association, or OPS_DJPlateLostStateUpdate after the global one. The two never run
    // in the same frame.
    if (a == 3 && s == 6 && e->enable_pr_reg_match) op[OPS_PalteStrAssociation](h);
    if (a == 2 && s == 8)
        MOT_STEP(op[OPS_long_static_associate](h), "dec_ops long_static_associate failed!");
    if (mot_ptz_wanted(e))
        MOT_STEP(op[OPS_update_ptzt_info](h), "dec_ops update_ptzt_info failed!");
    // Local association comes before global association for all algorithm types; the conditional
    // steps around them are extras for particular types.
    MOT_STEP(op[OPS_local_associate](h), "dec_ops local_associate failed!");
    if (a == 1 && s == 7 && e->system_running_mode == 4) op[OPS_track_compare](h);
    MOT_STEP(op[OPS_global_associate](h), "dec_ops global_associate failed!");
    if (s == 100) {
        MOT_STEP(op[OPS_last_associate](h), "dec_ops last_associate failed!");
    } else if (a == 3 && s == 6 && !e->enable_pr_reg_match) {
        op[OPS_DJPlateLostStateUpdate](h);
    }
    if (e->enable_relation && h->relation)
        MOT_STEP(h->relation->Rel_Associate(h), "dec_ops relation_associate failed!");
    // Runs for sub type 1 whatever the algorithm type, for sub type 6 just with type 1, or when
    // the flag asks for it.
    if (s == 1 || (a == 1 && s == 6) || e->enable_expand_nmv_rect)
        MOT_STEP(op[OPS_post_process_fastmoveobj](h), "dec_ops post_process_fastmoveobj failed!");
    if (s == 5)
        MOT_STEP(op[OPS_deal_contradiction](h),
                 "dec_ops deal_contradiction_generated_or_detection failed!");
    // ReID and single-object association come after local and global association and before the
    // tracklet update, so that update sees the result of all matching.
    if (e->enable_reid) MOT_STEP(op[OPS_reid_associate](h), "dec_ops reid_associate failed!");
    if (e->enable_sot) MOT_STEP(op[OPS_active_associate](h), "dec_ops active_associate failed!");
    if (e->enable_md && a == 2 && s == 8)
        MOT_STEP(op[OPS_calc_fg_ercent](h), "dec_ops calc_fg_ercent failed!");
    MOT_STEP(op[OPS_update_tracklets_info](h), "dec_ops update_tracklets_info failed!");
    MOT_STEP(op[OPS_delete_invalid_trackers](h), "dec_ops delete_invalid_trackers failed!");
    if (a == 3 && s == 6) {
        op[OPS_MovingPlate_MOSSE](h);
        // Tests the pointer alone, which is enough: relation is set at creation if enable_relation
        // is on and stays null otherwise.
        if (h->relation) h->relation->Rel_VehiclePlateProcess(h);
    }
    // Comes after delete_invalid_trackers, so a target born in this frame does not face that step
    // until the next frame. The motion, history and shelter updates below already run with it in
    // place.
    op[OPS_generate_new_targets](h);
    MOT_STEP(op[OPS_update_motion_model](h), "dec_ops update_motion_model failed!");
    MOT_STEP(op[OPS_update_histroy_data](h), "dec_ops update_histroy_data failed!");
    MOT_STEP(op[OPS_update_shelter_rel](h), "dec_ops update_shelter_rel failed!");
    MOT_STEP(op[OPS_del_invalid_objects](h), "dec_ops del_invalid_objects failed!");
    // The second relation step of the frame. Rel_Associate ran before the tracklet update; this
    // one works on tracks after invalid objects have been removed.
    if (e->enable_relation && h->relation)
        MOT_STEP(h->relation->Rel_Process(h), "dec_ops relation_process failed!");
    if (e->enable_projection)
        MOT_STEP(op[OPS_cal_projection_info](h), "dec_ops cal projection info failed!");
    // The last step; its result becomes the result of the whole frame.
    int32_t rc = op[OPS_TrackPostProcess](h);
    if (rc != 0) {
        MOT_LOGE("dec_ops MotOPS_TrackPostProcess failed!");
        return rc;
    }
#undef MOT_STEP
    return 0;
}

// Prints the output at log level 3, one line per main object and an indented line per secondary
// object. It reads the output and changes nothing.
static void logOutput(const mot_handle_t* h, const mot_output_t* out) {
    if (!MOT_LOG_ON(3)) return;
    const int32_t fi = h->od_image ? static_cast<int32_t>(pic(h->od_image)->index) : 0;
    MOT_LOGI("[DEBUG_MOT_OUTPUT] obj_trk_num: %d\n", out->obj_trk_num);
    for (int32_t i = 0; i < out->obj_trk_num; ++i) {
        const mot_output_slot_t& s = out->obj_trk[i];
        auto line = [&](const mot_output_obj_t* o, bool major) {
            // The motion flag of the newest trajectory entry: with trk_len 5 it reads motion[4].
            // An empty trajectory or a missing array gives 0 instead of an out of range read.
            const int32_t mv = (o->trk_len > 0 && o->motion) ? o->motion[o->trk_len - 1] : 0;
            if (major) {
                MOT_LOGI(
                    "[DEBUG_TRK_OUTPUT][Frame_Index:%4d] obj_id:%4d conf: %.2f type:%2d "
                    "sub_type:%4d state:%d "
                    "ismove:%d is_invalid:%d rect:[%4d %4d %4d %4d] userdata:%p\n",
                    fi, o->obj_id, o->conf, o->type, o->sub_type, o->state, mv, o->is_invalid,
                    o->rect[0], o->rect[1], o->rect[2], o->rect[3], o->userdata);
            } else {
                MOT_LOGI(
                    "                  [Frame_Index:%4d] obj_id:%4d conf: %.2f type:%2d "
                    "sub_type:%4d state:%d "
                    "ismove:%d is_invalid:%d rect:[%4d %4d %4d %4d] userdata:%p\n",
                    fi, o->obj_id, o->conf, o->type, o->sub_type, o->state, mv, o->is_invalid,
                    o->rect[0], o->rect[1], o->rect[2], o->rect[3], o->userdata);
            }
        };
        if (s.major_obj) {
            line(s.major_obj, true);
        } else {
            MOT_LOGI("[DEBUG_TRK_OUTPUT][Frame_Index:%4d] NULL\n", fi);
        }
        // Secondary objects are printed even when the slot has no main object, so a NULL line may
        // be followed by indented ones.
        for (int32_t k = 0; k < s.sec_obj_num && s.sec_objs; ++k) line(&s.sec_objs[k], false);
    }
}

// Builds the output list from the tracks. It needs a frame loaded before, since od_image tells
// whether there is one. On failure *out is left untouched, and the caller keeps its previous
// prm->ot_output.
static int32_t GetOutput(mot_handle_t* h, mot_output_t** out) {
    if (!h->od_image) {
        MOT_LOGE("handle->od_inputs.image is NULL!\n");
        return MOT_RET_FAIL;
    }
    mot_output_reset(h->output);
    // The flag is cleared on the tracks before the relation merge and mot_output_tracks run, so
    // marks from the previous frame do not carry over into this one. Moving the reset between
    // those two calls would wipe marks made by the merge.
    MOT_FOR_EACH_TRACK(h->trackerlets, t) t->output_done = 0;
    if (h->enviro->enable_relation && h->relation) h->relation->Rel_MergeOutput(h, h->output);
    mot_output_t* o = mot_output_tracks(h);
    logOutput(h, o);
    *out = o;
    return 0;
}

// Adds the relation list to the output header. It does not reset the output first, because
// MOT_Porcess calls it right after GetOutput, whose result must survive.
static int32_t GetRelOutput(mot_handle_t* h, mot_output_t** out) {
    if (!h->od_image) {
        MOT_LOGE("handle->od_inputs.image is NULL!\n");
        return MOT_RET_FAIL;
    }
    // Having no relation module or relation buffer is a success, and *out keeps what the caller
    // put there. In MOT_Porcess that is still the pointer from GetOutput.
    if (!h->relation || !h->output->relations) return 0;
    h->relation->Rel_RelationOutput(h, h->output);
    mot_output_t* o = h->output->header;
    o->obj_rel_num = static_cast<int16_t>(h->output->rel_count);
    // The list is handed out by pointer into the tracker's own buffer, so it stays the tracker's
    // memory and the caller must not free it.
    o->obj_rel = h->output->relations;
    if (MOT_LOG_ON(3)) {
        const int32_t fi = static_cast<int32_t>(pic(h->od_image)->index);
        MOT_LOGI("DEBUG_MOT_REL_OUTPUT obj_rel_num %d\n", o->obj_rel_num);
        for (int32_t i = 0; i < o->obj_rel_num; ++i) {
            const mot_relation_t& r = o->obj_rel[i];
            std::printf("[DEBUG_MOT_REL_OUTPUT][Frame_Index:%4d] >>>>>> rel_type:%d, rel_num:%d, ",
                        fi, r.rel_type, r.rel_num);
            for (int32_t k = 0; k < r.rel_num; ++k)
                std::printf("[id:%d,metaData:%p,type:%d,sub_type:%d] ", r.members[k].id,
                            r.members[k].metaData, r.members[k].type, r.members[k].sub_type);
            std::printf("\n");
        }
    }
    *out = o;
    return 0;
}

// Output for MOT_FusedProcess: it reports the fused detections of the current frame by way of
// mot_output_fused, and the association steps of Running are not needed before it.
static int32_t GetMajorOutput(mot_handle_t* h, mot_output_t** out) {
    if (!h->od_image) {
        MOT_LOGE("handle->od_inputs.image is NULL!\n");
        return MOT_RET_FAIL;
    }
    mot_output_reset(h->output);
    mot_output_t* o = mot_output_fused(h);
    // Uses the debug level, one step more detailed than the other two output logs.
    if (MOT_LOG_ON(4)) {
        MOT_LOGD("DEBUG_MOT_OUTPUT obj_trk_num %d\n", o->obj_trk_num);
        for (int32_t i = 0; i < o->obj_trk_num; ++i) {
            const mot_output_slot_t& s = o->obj_trk[i];
            auto line = [](const char* tag, const mot_output_obj_t* b) {
                const int32_t mv = (b->trk_len > 0 && b->motion) ? b->motion[b->trk_len - 1] : 0;
                MOT_LOGD(
                    "%s obj_id:%3d type:%2d sub_type:%d state:%d ismove:%d is_invalid:%d rect:[%4d "
                    "%4d %4d %4d] "
                    "userdata:%p\n",
                    tag, b->obj_id, b->type, b->sub_type, b->state, mv, b->is_invalid, b->rect[0],
                    b->rect[1], b->rect[2], b->rect[3], b->userdata);
            };
            if (s.major_obj) line("[DEBUG_MAJOR_OBJ_OUTPUT]", s.major_obj);
            for (int32_t k = 0; k < s.sec_obj_num; ++k)
                line("[DEBUG_SEC_OBJ_OUTPUT]", &s.sec_objs[k]);
        }
    }
    *out = o;
    return 0;
}

// ---- creation -----------------------------------------------------------------------------------
static mot_handle_t* SysOPS_CreateHandle(mot_enviro_t* e) {
    MOT_MemPool* pool = &e->env_pool;
    auto* h =
        static_cast<mot_handle_t*>(MOT_ALLOC(pool, sizeof(mot_handle_t), "SysOPS_CreateHandle"));
    if (!h) return nullptr;
    // Zeroing leaves the pointers of disabled modules null. Running, the process commands and
    // MOT_Release rely on that to tell which modules exist.
    std::memset(h, 0, sizeof(*h));
    MOT_LOGI("[mem_create] mot_sys_handle: %u byte\n", align64(sizeof(mot_handle_t)));
    h->alg_type = e->alg_type;
    h->enviro = e;
    if (!(h->input = ZV_MOT_InputCreate(e))) return nullptr;
    MOT_LOGI("[mem_create] input: %u byte\n", align64(ZV_MOT_InputCalcMem(e)));
    if (!(h->output = ZV_MOT_OutputCreate(e))) return nullptr;
    MOT_LOGI("[mem_create] output: %u byte\n", align64(ZV_MOT_OutputCalcMem(e)));
    if (!(h->trackerlets = ZV_MOT_TrackerletsCreate(e))) return nullptr;
    MOT_LOGI("[mem_create] trackerlets: %u byte\n", align64(ZV_MOT_TrackerletsCalcMem(e)));
    if (!(h->ops = MotOPS_OperationCreate(e))) return nullptr;
    MOT_LOGI("[mem_create] operation: %u byte\n", align64(MotOPS_OperationCalcMem(e)));
    if (!(h->motion = Model_MotionCreate(e))) return nullptr;
    MOT_LOGI("[mem_create] motion: %u byte\n", align64(Model_MotionCalcMem(e)));
    if (e->enable_fuse) {
        if (!(h->fuse = Model_FuseCreate(e))) return nullptr;
        MOT_LOGI("[mem_create] fuse: %u byte\n", align64(Model_FuseCalcMem(e)));
    }
    if (e->enable_relation) {
        if (!(h->relation = Model_RelCreate(e, pool))) return nullptr;
        MOT_LOGI("[mem_create] relation: %u byte\n", align64(Rel_CalcMem(e)));
    }
    if (e->enable_sot) {
        // Without its platform services the core runs without single-object tracking.
        MOT_MemPool before = e->env_pool;
        // The result is not checked, so h->sot may stay null; users of it test the pointer.
        h->sot = Model_SOTCreate(e);
        e->env_pool = before;
        // The pool is put back to its state before the attempt and then moved on by the full
        // computed size, whether creation worked or not. With used at 4096 and a size of 640 it
        // ends at 4736 in both cases, so later modules get the same place and the total still
        // agrees with systemSizes.
        e->env_pool.used += align64(Model_SOTCalcMem(e));
        MOT_LOGI("[mem_create] SOT/KCF: %u byte\n", align64(Model_SOTCalcMem(e)));
    }
    if (e->enable_reid) {
        if (!(h->reid = Model_REIDCreate(e))) return nullptr;
        MOT_LOGI("[mem_create] REID: %u byte\n", align64(Model_REIDCalcMem(e)));
    }
    // The per-frame code calls these steps through the handle, so a step can be exchanged by
    // changing a pointer here.
    h->LoadInput = LoadInput;
    h->LoadMovInput = LoadMovInput;
    h->CheckImageInfo = CheckImageInfo;
    h->PrintCMOTRunningDebugInfo = PrintCMOTRunningDebugInfo;
    h->AdjustEnvParams = AdjustEnvParams;
    h->SetDefaultRegion = SetDefaultRegion;
    // Null when fusion is off; MOT_Porcess tests this pointer along with the flag before it calls
    // it.
    h->FuseProcess = e->enable_fuse ? FuseProcess : nullptr;
    h->Running = Running;
    h->Nop = nopStep;
    h->SysOPS_Clear = SysOPS_Clear;
    h->SysOPS_ClearOne = SysOPS_ClearOne;
    h->GetOutput = GetOutput;
    h->GetRelOutput = GetRelOutput;
    h->GetMajorOutput = GetMajorOutput;
    if (e->enable_ids_check) {
        if (!(h->ids_check = Model_IDsCheckCreate(e))) return nullptr;
        MOT_LOGI("[mem_create] IDsCheck: %u byte\n", align64(Model_IDsCheckCalcMem(e)));
    }
    if (mot_ptz_wanted(e) && e->ptzt_created == 0) {
        if (!(h->ptzt = Model_PTZTCreate(e))) return nullptr;
        // ptzt_created records who made the object: 0 for nobody, 1 for this pool allocation, 2
        // for the scan mode set up by configSolution. MOT_Release picks the matching release from
        // it.
        e->ptzt_created = 1;
        MOT_LOGI("[mem_create] PTZT: %u byte\n", align64(Model_PTZTCalcMem()));
    }
    h->trans_data_cb =
        static_cast<mot_trans_data_cb_t*>(MOT_ALLOC(pool, 64, "SysOPS_CreateHandle"));
    if (!h->trans_data_cb) return nullptr;
    // Callback and handle start as null until a register command fills them in, so the block can
    // be tested for a missing callback.
    std::memset(h->trans_data_cb, 0, 64);
    MOT_LOGI("[mem_create] trans data cb: %u byte\n", 64u);
    return h;
}

// Builds a tracker in the heap described by prm. *out is written on success alone. A failed enviro
// gives MOT_RET_INVALID_ENVIRO, while a handle that cannot be built gives MOT_RET_INVALID_PRM,
// usually a sign that the heap is smaller than MOT_CalcMem asked for.
int32_t MOT_Create(mot_handle_t** out, const zvivs_alg_mot_create_t* prm) {
    if (!out || !prm) return MOT_RET_INVALID_PRM;
    mot_enviro_t* e = ZV_MOT_EnviroCreate(prm, 1);
    if (!e) return MOT_RET_INVALID_ENVIRO;
    MOT_LOGI("[mem_create] enviro memsize: %u byte\n", e->env_pool.used);
    // Remembered so the log can show the system part alone: pool use of 4096 before and 104096
    // after is reported as 100000.
    const uint32_t before = e->env_pool.used;
    mot_handle_t* h = SysOPS_CreateHandle(e);
    if (!h) {
        MOT_LOGE("SysOPS_CreateHandle failed: the block is smaller than the tracker needs\n");
        ZV_MOT_EnviroRelease(e);
        return MOT_RET_INVALID_PRM;
    }
    MOT_LOGI("[mem_create] system memsize: %u byte\n", e->env_pool.used - before);
    MOT_LOGI("[mem_create] mot memsize: %u byte\n", e->env_pool.used);
    *out = h;
    return 0;
}

// Takes the tracker apart, modules first and enviro last. The handle lies in the enviro's pool, so
// h must not be touched after this call.
int32_t MOT_Release(mot_handle_t* h) {
    if (!h) {
        MOT_LOGE("ZVIVS_ALG_RET_ERROR_INVALID_HANDLE\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    // Kept in a local variable because the memset below wipes h->enviro, which is still needed for
    // the final release.
    mot_enviro_t* e = h->enviro;
    if (e && e->enable_reid == 1 && h->reid) Model_REIDRelease(&h->reid);
    if (h->sot) Model_SOTRelease(&h->sot);
    if (h->relation) Rel_Release(&h->relation);
    if (h->fuse) Model_FuseRelease(&h->fuse);
    if (e && e->enable_ids_check && h->ids_check) Model_IDsCheckRelease(&h->ids_check);
    // The two ways of creating the PTZT object need different releases; with ptzt_created at 0
    // there is nothing to do.
    if (e && e->ptzt_created == 1) {
        Model_PTZTRelease(&h->ptzt);
    } else if (e && e->ptzt_created == 2) {
        Model_PTZTReleaseScan(e, &h->ptzt);
        // Needs the trackerlets, so it has to run before ZV_MOT_TrackerletsRelease further down.
        // The scan memory handle is deleted after both scan releases, as it was attached to the
        // enviro when those parts were set up.
        Model_PTZTFreeScan(e, &h->trackerlets);
        if (e->scan_mem)
            ZVIVS_SDK_Utils_Mem_Delete(static_cast<ZVIVS_SDK_Utils_MemHndl>(e->scan_mem));
        e->scan_mem = nullptr;
    }
    Model_MotionRelease(&h->motion);
    MotOPS_OperationDestroy(&h->ops);
    ZV_MOT_TrackerletsRelease(&h->trackerlets);
    ZV_MOT_OutputRelease(&h->output);
    ZV_MOT_InputRelease(&h->input);
    // Clears the handle while its memory still exists; after the enviro release below this write
    // would no longer be allowed.
    std::memset(h, 0, sizeof(*h));
    ZV_MOT_EnviroRelease(e);
    return 0;
}

// ---- per-frame processing -----------------------------------------------------------------------
static uint64_t nowUs() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec / 1000);
}

// Prints the time since the previous mark when either time switch is on. The marks form a chain,
// so work between two marks is charged to the later one: LoadMovInput, for instance, shows up
// under whichever mark comes next.
static void timeMark(mot_handle_t* h, const char* label, bool first) {
    const mot_enviro_t* e = h->enviro;
    if (!e->time_switch && !e->env_time_switch) return;
    const uint64_t now = nowUs();
    if (first) {
        // The first mark of a frame prints no difference, because time_last_us still belongs to
        // the previous frame. It just sets the starting point for the next call.
        std::printf("%s %-25s : t1 = %lu.%lu\n", "[CMOT-TIME]", label,
                    static_cast<unsigned long>(now / 1000000),
                    static_cast<unsigned long>(now % 1000000));
    } else {
        // Microseconds to milliseconds: 2500 gives 2.500.
        const double diff = (now - h->time_last_us) / 1000.0;
        std::printf("%s %-25s : t2 = %lu.%lu, diff=%.3f ms, avg=%.3f ms.\n", "[CMOT-TIME]", label,
                    static_cast<unsigned long>(now / 1000000),
                    static_cast<unsigned long>(now % 1000000), diff, diff);
    }
    h->time_last_us = now;
}

// The argument checks shared by both per-frame commands.
static int32_t frameArgs(mot_handle_t* h, mot_multifused_process_t* prm, const mot_input_t** in) {
    if (!h) {
        MOT_LOGE("ZVIVS_ALG_RET_ERROR_INVALID_HANDLE\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    // Each missing argument has its own return code: no handle, no parameter block, and, below, a
    // block without an input.
    if (!prm) {
        MOT_LOGE("MOT_RET_INVALID_INOUT\n");
        return MOT_RET_INVALID_INOUT;
    }
    *in = prm->ot_input;
    if (!*in) {
        MOT_LOGE("MOT_RET_INVALID_IN\n");
        return MOT_RET_INVALID_IN;
    }
    return 0;
}

// Processes one frame from input to tracks. Preparation steps that fail end the frame before any
// tracking state is advanced by Running. The output pointer is stored in prm, and the data behind
// it stays with the tracker.
static int32_t MOT_Porcess(mot_handle_t* h, mot_multifused_process_t* prm) {
    const mot_input_t* in = nullptr;
    if (int32_t rc0 = frameArgs(h, prm, &in)) return rc0;
    mot_enviro_t* e = h->enviro;
    // Goes first so that the enviro holds this frame's size before regions and filters use it, and
    // so that a size change clears old tracks before new detections are loaded.
    int32_t rc = h->CheckImageInfo(h, in);
    if (rc != 0) {
        MOT_LOGE("[MOT_Porcess] Error. CheckImageInfo Failed !!!\n");
        return rc;
    }
    int32_t ts, is, os;
    // Read again on each frame, so the switches take effect while the tracker is running. It has
    // to come before the first timeMark and before the input print, which look at them.
    mot_console_read(&ts, &is, &os);
    e->time_switch = static_cast<uint32_t>(ts);
    e->input_switch = static_cast<uint32_t>(is);
    e->output_switch = static_cast<uint32_t>(os);
    if ((rc = h->AdjustEnvParams(h, in)) != 0) {
        MOT_LOGE("[MOT_Porcess] Error. AdjustEnvParams Failed!\n");
        return rc;
    }
    if ((rc = h->PrintCMOTRunningDebugInfo(h, in)) != 0) {
        MOT_LOGE("[MOT_Porcess] Error. PrintCMOTRunningDebugInfo Failed!\n");
        return rc;
    }
    // Keeps the caller's pointer, not a copy, so the input must stay valid while the frame is
    // processed.
    h->cur_input = in;
    // sot may be null although the flag is on, because creation tolerates a failed SOT module.
    if (e->enable_sot && h->sot) Model_SOTImage(h->sot, in->image);
    if (e->input_switch == 1) MOT_PrintInput(in);
    timeMark(h, "[TimeCal] Start process", true);
    // Must precede LoadInput, whose region filter needs a region to test against when PTZ tracking
    // is active.
    if (mot_ptz_tracking(e)) h->SetDefaultRegion(h);
    h->LoadInput(h, in);
    timeMark(h, "[TimeCal] LoadInput", false);
    if ((rc = h->LoadMovInput(h, in->mov_input)) != 0) return rc;
    if (e->enable_fuse && h->FuseProcess && h->fuse) {
        mot_fuse_input_t fin{in->image, h->od_num, h->od_dets, in->od_metadata};
        h->FuseProcess(h->fuse, &fin, 1);
        // From here on the fused detections take the place of the filtered ones. ReID and Running
        // read the od_ fields and so work on the fused list without knowing about fusion.
        h->od_image = in->image;
        h->od_num = h->fuse->det_num;
        h->od_dets = h->fuse->dets;
        timeMark(h, "[TimeCal] FuseProcess", false);
    }
    // Runs after fusion so that features belong to the final detection list, whose order and count
    // may differ from the input. It is skipped when the ids check is enabled.
    if (e->enable_reid && h->reid && !e->enable_ids_check) {
        rc = h->reid->ProcODInput(h->reid, h->od_image, h->od_num, h->od_dets);
        if (rc != 0) {
            MOT_LOGE("[MOT_Porcess] dec_reid->ProcODInput failed! ret: %d.\n", rc);
            return rc;
        }
        timeMark(h, "[TimeCal] ReID", false);
    }
    h->Running(h);
    timeMark(h, "[TimeCal] Running", false);
    mot_output_t* out = nullptr;
    rc = h->GetOutput(h, &out);
    // prm->ot_output changes when an output was really built; otherwise it keeps what the caller
    // had there.
    if (rc == 0) prm->ot_output = out;
    timeMark(h, "[TimeCal] GetOutput", false);
    if (e->enable_rel_output) {
        rc = h->GetRelOutput(h, &out);
        // GetRelOutput may succeed without setting out, in which case out still holds the track
        // output and this assignment changes nothing.
        if (rc == 0 && out) prm->ot_output = out;
    }
    if (e->output_switch == 1) MOT_PrintOutput(prm->ot_output);
    return rc;
}

// Fuses the detections of one frame and returns them, without association and without touching the
// tracks unless the picture size changed. It shares CheckImageInfo and LoadInput with MOT_Porcess,
// so the same filters apply.
static int32_t MOT_FusedProcess(mot_handle_t* h, mot_multifused_process_t* prm) {
    const mot_input_t* in = nullptr;
    if (int32_t rc0 = frameArgs(h, prm, &in)) return rc0;
    if (h->CheckImageInfo(h, in) != 0) {
        MOT_LOGE("MOT_Porcess -- CheckImageInfo Failed!\n");
        return MOT_RET_INVALID_PRM;
    }
    // Fusion is the whole point of this command, so unlike MOT_Porcess it refuses to run when the
    // fusion module is off.
    if (!h->enviro->enable_fuse || !h->fuse) {
        MOT_LOGE("MOT_RET_INVALID_ENVIRO %d\n", MOT_RET_INVALID_ENVIRO);
        return MOT_RET_INVALID_ENVIRO;
    }
    h->LoadInput(h, in);
    // Built after LoadInput, which has just set od_num and od_dets to the filtered detections; the
    // fusion result replaces both below, before GetMajorOutput reads them.
    mot_fuse_input_t fin{in->image, h->od_num, h->od_dets, in->od_metadata};
    h->FuseProcess(h->fuse, &fin, 0);
    h->od_image = in->image;
    h->od_num = h->fuse->det_num;
    h->od_dets = h->fuse->dets;
    mot_output_t* out = nullptr;
    int32_t rc = h->GetMajorOutput(h, &out);
    if (rc == 0) prm->ot_output = out;
    return rc;
}

// ---- commands -----------------------------------------------------------------------------------
static int32_t setRegions(mot_handle_t* h, const mot_region_cfg_prm_t* prm) {
    mot_enviro_t* e = h->enviro;
    MOT_LOGW("[ZVIVS_ALG_CMD_SET_REGION: %d] region_num: %d image_init: %d \n",
             ZVIVS_ALG_CMD_SET_REGION, prm->region_num, e->image_info_init);
    // This clamped count limits the logging loop alone, 12 giving 10 and -1 giving 0; the
    // unclamped block goes to MOT_SetInputRegions. A null region array gives 0, so it is never
    // read here.
    const int32_t num =
        prm->regions ? (prm->region_num < 0 ? 0 : (prm->region_num > 10 ? 10 : prm->region_num))
                     : 0;
    for (int32_t i = 0; i < num; ++i) {
        const mot_region_t& r = prm->regions[i];
        MOT_LOGW(
            "[Region: %d] enable: %d camera_id: %d region_id: %d region_type: %d region_dir: %d "
            "point_num: %d \n",
            i, r.enable, r.camera_id, r.region_id, r.region_type, r.region_dir, r.point_num);
        for (int32_t k = 0; k < r.point_num && k < 30; ++k)
            MOT_LOGW("    [Point: %d] x: %d y: %d \n", k, r.points[k].x, r.points[k].y);
    }
    MOT_SetInputRegions(e, prm);
    // Has to follow MOT_SetInputRegions, since the line is computed from the regions just stored
    // and the current image height.
    if (e->alg_sub_type == 1 && e->leaving_line_coef) {
        create_line_function(&e->region_cfg, e->leaving_line_coef, e->image_height);
        MOT_LOGI("[MOT LeavingLine] =>> %.3f * X + %.3f * Y + %.3f = 0\n", e->leaving_line_coef->A,
                 e->leaving_line_coef->B, e->leaving_line_coef->C);
    }
    if (mot_kind(e, 1, 6)) {
        std::printf("region_info->region_num:%d\n", prm->region_num);
        // Start values for a running minimum and maximum over all regions of type 1. As they sit
        // outside the loop, spans of 200 to 600 and then 100 to 500 give a top of 100 and a bottom
        // of 600.
        int32_t minY = 100000, maxY = 0;
        for (int32_t i = 0; i < e->region_cfg.region_num; ++i) {
            const mot_region_rec_t& r = e->region_cfg.regions[i];
            if (r.region_type != 1) continue;
            for (int32_t k = 0; k < r.point_num; ++k) {
                if (r.points[k].y < minY) minY = r.points[k].y;
                if (r.points[k].y > maxY) maxY = r.points[k].y;
            }
            // 100000 remains when no point has been seen, so a region without points does not
            // switch the band on. With no type 1 region at all, reg_cfg keeps its former values.
            if (minY <= 99999) {
                e->reg_cfg.enable = 1;
                e->reg_cfg.top = minY;
            }
            if (maxY != 0) e->reg_cfg.bottom = maxY;
            MOT_LOGW("[MOT RegionSetConfig] enable:%d =>> top:%d, bottom:%d\n", e->reg_cfg.enable,
                     e->reg_cfg.top, e->reg_cfg.bottom);
        }
    }
    return 0;
}

// Turns scan mode on or off and, when it is first turned on, creates the PTZT object and the extra
// scan buffers in their own memory. All paths return 0; what went wrong shows in the log, and
// ptzt_created stays 0 when the setup fails.
static int32_t configSolution(mot_handle_t* h, const mot_solution_func_t* prm) {
    mot_enviro_t* e = h->enviro;
    if (prm->solution_function == 0) {
        MOT_LOGE("[MOT Config solution function] Illegal solution_function type:%d\n",
                 prm->solution_function);
        return 0;
    }
    if (prm->solution_function != 5) {
        MOT_LOGE("[MOT Config solution function] Unsupported solution_function type:%d\n",
                 prm->solution_function);
        return 0;
    }
    e->scan_mode = prm->value;
    MOT_LOGW("[MOT Config solution function] Enable solution_function scan mode:%d\n",
             e->scan_mode);
    // Setup happens once, and not at all if creation already made a PTZT object. Turning scan mode
    // off later frees nothing; MOT_Release does that.
    if (e->scan_mode && e->ptzt_created == 0) {
        void* memv = nullptr;
        int32_t rc = mot_mem_handle_create(&memv, "scan", ZVIVS_SDK_MEMORY_TYPE_HOST_CPU);
        auto mem = static_cast<ZVIVS_SDK_Utils_MemHndl>(memv);
        if (rc != 0) {
            MOT_LOGE("ZVIVS_SDK_Utils_Mem_Create Failed! ret_code:%d\n", rc);
            return 0;
        }
        // Attached before the calls below, because they receive just the enviro and have to find
        // their memory handle in it.
        e->scan_mem = mem;
        MOT_LOGW("[SMD_SCAN_Mems] MOT SCAN Cal Mem Size: %lu byte,\n",
                 static_cast<unsigned long>(Model_PTZTScanMem(e) + Model_PTZTCalcMem()));
        h->ptzt = Model_PTZTCreateScan(e);
        if (!h->ptzt || Model_PTZTAllocScan(e, h->trackerlets) != 0) {
            MOT_LOGE("ZVIVS_SDK_Utils_Mem_Create Failed! ret_code:%d\n", MOT_RET_FAIL);
            if (h->ptzt) Model_PTZTReleaseScan(e, &h->ptzt);
            // Model_PTZTFreeScan takes the address of a pointer, so a local copy is passed;
            // whatever it does to that pointer, h->trackerlets stays as it is and the tracker can
            // keep running.
            mot_trackerlets_t* c = h->trackerlets;
            Model_PTZTFreeScan(e, &c);
            ZVIVS_SDK_Utils_Mem_Delete(mem);
            // Detached after the delete, so a later attempt starts afresh and no stale handle
            // remains in the enviro.
            e->scan_mem = nullptr;
            return 0;
        }
        // Set at the very end, so 2 means that both the object and the scan buffers exist, which
        // is what MOT_Release expects.
        e->ptzt_created = 2;
    }
    MOT_LOGW("[MOT Config solution function] Enable scan mode:%d, create:%d\n", e->scan_mode,
             e->ptzt_created);
    return 0;
}

// Converts parameters given on a 0 to 1024 grid into the tracker's own settings. It uses the image
// size known at this moment, so a frame or an image info update should have set that size before;
// a later size change does not redo the conversion.
static int32_t itsSetParam(mot_handle_t* h, const mot_its_param_t* p) {
    mot_enviro_t* e = h->enviro;
    mot_its_cfg_t& s = e->its;
    const int32_t W = e->image_width, H = e->image_height;
    MOT_LOGW("[ZVIVS_ALG_CMD_MOT_ITS_SET_PARAM: %d]:\n", ZVIVS_ALG_CMD_MOT_ITS_SET_PARAM);
    MOT_LOGW(
        "   [params]            :   restrain: %d occl_restrain_level: %d pad_occl_restrain_level: "
        "%d.\n",
        p->restrain, p->occl_restrain_level, p->pad_occl_restrain_level);
    MOT_LOGW("   [params]            :   videoType: %d parking: %d headMode: %d.\n", p->videoType,
             p->parking, p->headMode);
    MOT_LOGW("   [lprzone]           :   regTop: %4d regBottom: %4d.\n", p->regTop, p->regBottom);
    const mot_line16_t* lines[6] = {&p->leftLane, &p->rightLane,      &p->line_stop,
                                    &p->line_far, &p->left_turn_line, &p->right_turn_line};
    const char* names[6] = {"leftLane", "rightLane",      "line_stop",
                            "line_far", "left_turn_line", "right_turn_line"};
    for (int i = 0; i < 6; ++i)
        MOT_LOGW("   [%-16s]  :   start: (%4d %4d) end: (%4d %4d).\n", names[i], lines[i]->start.x,
                 lines[i]->start.y, lines[i]->end.x, lines[i]->end.y);
    MOT_LOGW("***END***\n");
    // Grid to pixels: 256 on a 1080 line image gives 270. The product is formed in 64 bits so that
    // it cannot overflow.
    s.reg_top = static_cast<int32_t>(int64_t(p->regTop) * H / 1024);
    s.reg_bottom = static_cast<int32_t>(int64_t(H) * p->regBottom / 1024);
    // The smaller y, that is the end of the line nearer the top of the picture, stands for the
    // whole line.
    const int32_t farMin =
        p->line_far.start.y < p->line_far.end.y ? p->line_far.start.y : p->line_far.end.y;
    const int32_t far = H * farMin;
    // A product below 1024 would divide down to row 0, so it is treated as unset and a quarter of
    // the height is used. With H at 1080, a farMin of 0 gives 270 and a farMin of 512 gives 540.
    s.line_far_y = far < 1024 ? H / 4 : far / 1024;
    const int32_t stopMin =
        p->line_stop.start.y < p->line_stop.end.y ? p->line_stop.start.y : p->line_stop.end.y;
    // Same scaling, but without a fallback: a stop line at 0 stays at row 0.
    s.line_stop_y = H * stopMin / 1024;
    std::printf("[its_mot][inner][line_far_y: %4d][line_stop_y: %4d]\n", s.line_far_y,
                s.line_stop_y);
    s.m_restrain = p->restrain;
    s.m_parking = p->parking;
    s.headMode = p->headMode;
    s.occl_restrain_level = p->occl_restrain_level;
    // Restraint switched on without a level gets level 3; a level the caller did give is kept, and
    // so is 0 when restrain is not 1.
    if (s.m_restrain == 1 && s.occl_restrain_level == 0) s.occl_restrain_level = 3;
    s.is_need_reg = 1;
    const mot_line16_t& L = p->left_turn_line;
    // A line whose two ends coincide has no direction and encloses nothing, so it switches the
    // left polygon off. The left line alone decides here whether both lines are scaled and both
    // polygons built.
    if (L.start.x == L.end.x && L.start.y == L.end.y) {
        s.left_poly_enable = 0;
    } else {
        auto scale = [&](const mot_line16_t& in, mot_line16_t& out) {
            // Stored lines are in pixels: x 512 on a 1920 wide image becomes 960.
            out.start.x = static_cast<int16_t>(in.start.x * W / 1024);
            out.start.y = static_cast<int16_t>(in.start.y * H / 1024);
            out.end.x = static_cast<int16_t>(in.end.x * W / 1024);
            out.end.y = static_cast<int16_t>(in.end.y * H / 1024);
        };
        scale(p->left_turn_line, s.left_turn_line);
        scale(p->right_turn_line, s.right_turn_line);
        // Makes a four-sided area between a turn line and the picture edge at x. The ends are
        // sorted by y first, so the corners run round the shape without crossing whichever way the
        // line was drawn. A line (300,900) to (200,100) with x 0 gives (0,100), (200,100),
        // (300,900), (0,900).
        auto poly = [](const mot_line16_t& l, int16_t x, mot_point16_t* out) {
            const mot_point16_t a = l.start.y <= l.end.y ? mot_point16_t{l.start.x, l.start.y}
                                                         : mot_point16_t{l.end.x, l.end.y};
            const mot_point16_t b = l.start.y <= l.end.y ? mot_point16_t{l.end.x, l.end.y}
                                                         : mot_point16_t{l.start.x, l.start.y};
            out[0] = {x, a.y};
            out[1] = a;
            out[2] = b;
            out[3] = {x, b.y};
        };
        // The polygons are built from the unscaled input, so they stay on the 1024 grid, with 0
        // and 1023 as the left and right edges, while left_turn_line and right_turn_line hold
        // pixels. Points must be brought to the matching units before they are tested against
        // either.
        poly(p->left_turn_line, 0, s.left_turn_poly);
        poly(p->right_turn_line, 1023, s.right_turn_poly);
        s.left_turn_poly_num = s.right_turn_poly_num = 4;
        s.left_poly_enable = s.right_poly_enalbe = 1;
    }
    // Margins are taken from src_width and src_height, not from the image size used above, and
    // fractions are cut off. A 1920 by 1080 source gives left 76, right 1843, top 205 and bottom
    // 1036.
    s.g_left_limit = static_cast<int32_t>(s.src_width * 0.04);
    s.g_right_limit = static_cast<int32_t>(s.src_width * 0.96);
    s.g_top_limit = static_cast<int32_t>(s.src_height * 0.19);
    s.g_bottom_limit = static_cast<int32_t>(s.src_height * 0.96);
    return 0;
}

// Gives the commands that need a tracker one common answer for a null handle: 0 means go on,
// anything else is returned to the caller as it is.
static int32_t needHandle(mot_handle_t* h) {
    if (!h) {
        MOT_LOGE("Handle Cannot be NULL, ret = %d\n", ZVIVS_ALG_RET_ERROR_INVALID_HANDLE);
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    return 0;
}

// A macro rather than a function because it has to return from the command handler that uses it.
// It is checked after the handle, so a call lacking both reports the handle.
#define NEED_PRM(p)                                                    \
    do {                                                               \
        if (!(p)) {                                                    \
            MOT_LOGE("MOT_RET_INVALID_PRM %d\n", MOT_RET_INVALID_PRM); \
            return MOT_RET_INVALID_PRM;                                \
        }                                                              \
    } while (0)

// A full clear on request of the caller. Besides dropping the tracks it sets id_count back to 0
// for one scene function and one algorithm kind; in other setups the count carries on across the
// flush. The result is the count from SysOPS_Clear.
static int32_t flush(mot_handle_t* h) {
    int32_t n = h->SysOPS_Clear(h);
    mot_enviro_t* e = h->enviro;
    if (e->scene_info.func == 17 || mot_kind(e, 6, 12)) e->id_count = 0;
    return n;
}

// Single entry for all commands; cmd decides what prm points to, and the cast is unchecked, so a
// wrong pairing reads foreign memory. Memory size, version, debug registration and default
// threshold work without a handle. Flushing commands return a count of cleared entries, so the
// return value has to be read according to the command.
int32_t MOT_Control(mot_handle_t* h, int32_t cmd, void* prm) {
    // The multifused process command comes once per frame, so it is left out of this log line.
    if (cmd != ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS)
        MOT_LOGW("[MOT Control] Control CMD: %d Param: %p\n", cmd, prm);
    int32_t rc;
    switch (cmd) {
        case ZVIVS_ALG_CMD_MEM:
            // Needs no handle, because the size has to be known before a tracker can be created.
            return MOT_CalcMem(static_cast<const zvivs_alg_mot_mem_prm_t*>(prm));
        case ZVIVS_ALG_CMD_GET_VERSION:
            if (!prm) {
                MOT_LOGE("prm cannot be NULL\n");
                return MOT_RET_INVALID_PRM;
            }
            static_cast<zvivs_alg_mot_version_t*>(prm)->version = MOT_CoreVersion();
            return 0;
        case ZVIVS_ALG_CMD_FLUSH:
            if ((rc = needHandle(h)) != 0) return rc;
            return flush(h);
        case ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC: {
            if (!prm) {
                MOT_LOGE("MOT_RET_INVALID_PRM, ret = %d\n", MOT_RET_INVALID_PRM);
                return MOT_RET_INVALID_PRM;
            }
            auto* p = static_cast<zvivs_alg_mot_debug_reg_t*>(prm);
            // No registration function means there is nothing to register, which counts as
            // success.
            if (!p->reg_func) return 0;
            mot_debug_cmd_reg_t reg;
            std::memset(&reg, 0, sizeof(reg));
            std::snprintf(reg.name, sizeof(reg.name), "%s", "mot");
            reg.func = zvmot_func_debug;
            // reg lives on the stack, so the receiver can use the pointer during this call alone
            // and must copy what it wants to keep.
            p->reg_func(&reg);
            return 0;
        }
        case ZVIVS_ALG_CMD_SET_SCENE: {
            if ((rc = needHandle(h)) != 0) return rc;
            NEED_PRM(prm);
            const auto* s = static_cast<const zvivs_alg_scene_info_t*>(prm);
            MOT_LOGW("[ZVIVS_ALG_CMD_SET_SCENE: %d]: \n", cmd);
            MOT_LOGW("[SceneSet] scene: %d subscene: %d angle: %d \n", s->scene, s->subscene,
                     s->angle);
            // Replaces the whole scene record. flush reads its func field later, so this command
            // also affects whether a flush resets id_count.
            std::memcpy(&h->enviro->scene_info, s, sizeof(*s));
            return 0;
        }
        case ZVIVS_ALG_CMD_SET_REGION:
            if ((rc = needHandle(h)) != 0) return rc;
            NEED_PRM(prm);
            return setRegions(h, static_cast<const mot_region_cfg_prm_t*>(prm));
        case ZVIVS_ALG_UPDATE_IMAGE_INFO: {
            if ((rc = needHandle(h)) != 0) return rc;
            NEED_PRM(prm);
            if (!h->enviro) {
                MOT_LOGE("MOT_RET_INVALID_ENVIRO %d\n", MOT_RET_INVALID_ENVIRO);
                return MOT_RET_INVALID_ENVIRO;
            }
            const zvivs_pic_v2_t* p = pic(prm);
            // Updates the size outside the frame path. It leaves image_info_init and fps alone, so
            // a first frame that arrives afterwards still goes through the initial branch of
            // CheckImageInfo. The flush below happens even when the size is the same.
            h->enviro->image_width = side16(p->width);
            h->enviro->image_height = side16(p->height);
            std::memcpy(h->enviro->image_hdr, p, sizeof(h->enviro->image_hdr));
            return flush(h);
        }
        case ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK:
        case ZVIVS_ALG_CMD_MOT_REG_CONVERT_CALLBACK: {
            if ((rc = needHandle(h)) != 0) return rc;
            NEED_PRM(prm);
            const auto* cb = static_cast<const mot_trans_data_cb_t*>(prm);
            // Both commands write the same block, so the later registration wins whichever command
            // was used; they differ in the log text. The fields are copied, so the caller's
            // structure may go away afterwards, but the handle inside must stay valid.
            h->trans_data_cb->callback_func = cb->callback_func;
            h->trans_data_cb->handle = cb->handle;
            if (cmd == ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK) {
                MOT_LOGW("[ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK: %d]:\n",
                         cb->callback_func && cb->handle ? 1 : 0);
            } else {
                MOT_LOGW("[ZVIVS_ALG_CMD_MOT_REG_CONVERT_CALLBACK: %d]:\n",
                         cb->callback_func && cb->handle ? 1 : 0);
            }
            MOT_LOGW("get handle: %p, callback_func: %p\n", cb->handle,
                     reinterpret_cast<void*>(cb->callback_func));
            return 0;
        }
        case ZVIVS_ALG_CMD_SET_PARKING_REGION_RULE: {
            if ((rc = needHandle(h)) != 0) return rc;
            NEED_PRM(prm);
            const auto* r = static_cast<const mot_parking_rule_t*>(prm);
            MOT_LOGW("[ZVIVS_ALG_CMD_SET_PARKING_REGION_RULE: %d]:\n", cmd);
            MOT_LOGW(
                "camera_id: %d leaving_line_slope: %.4f parking_area_type: %d "
                "camera_height_fix_type: %d "
                "parking_map_sensity: %d\n",
                r->camera_id, r->leaving_line_slope, r->parking_area_type,
                r->camera_height_fix_type, r->parking_map_sensity);
            MOT_LOGW("leaving_line: start: (%d %d) end: (%d %d)\n", r->leaving_line[0],
                     r->leaving_line[1], r->leaving_line[2], r->leaving_line[3]);
            MOT_LOGW("parking area: point_num: %d\n", r->point_num);
            for (int32_t i = 0; i < r->point_num && i < 30; ++i)
                MOT_LOGW("    [point: %d] x: %d y: %d\n", i, r->points[i].x, r->points[i].y);
            mot_enviro_t* e = h->enviro;
            // The order is fixed: the berth area below is derived from the parking rule stored
            // here. Both use the current image size, so that size has to be known by now.
            MOT_SetParkingRule(&e->parking_rule, e->leaving_line_coef, e->image_width,
                               e->image_height, r);
            MOT_BerthExpandArea(&e->berth_area, e->image_width, e->image_height, &e->parking_rule);
            return 0;
        }
        case ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION:
            if ((rc = needHandle(h)) != 0) return rc;
            NEED_PRM(prm);
            return configSolution(h, static_cast<const mot_solution_func_t*>(prm));
        case ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS: {
            if ((rc = needHandle(h)) != 0) return rc;
            NEED_PRM(prm);
            const int32_t id = static_cast<const mot_clear_targets_t*>(prm)->id;
            // An id of -1 stands for all targets and takes the same path as the flush command,
            // including the possible reset of id_count.
            if (id == -1) {
                rc = flush(h);
                MOT_LOGW("clear all the targets in cache, ret = %d\n", rc);
                return rc;
            }
            mot_enviro_t* e = h->enviro;
            // Both ends of the range are valid ids. Checking here keeps an id outside the
            // configured range from reaching the track table.
            if (id < e->mot_init_targets_id || id > e->mot_max_targets_id) {
                MOT_LOGE("[ZV_MOT_ClearOneTargets] INVALID TRACKER ID: %d.\n", id);
                rc = MOT_RET_INVALID_TRACKER_ID;
            } else {
                rc = h->SysOPS_ClearOne(h, id);
            }
            MOT_LOGW("clear the object [%d] the targets in object pool, ret = %d\n", id, rc);
            return rc;
        }
        case ZVIVS_ALG_CMD_MOT_UPDATE_INFO: {
            if ((rc = needHandle(h)) != 0) return rc;
            NEED_PRM(prm);
            mot_enviro_t* e = h->enviro;
            if (!e) {
                MOT_LOGE("MOT_RET_INVALID_ENVIRO %d\n", MOT_RET_INVALID_ENVIRO);
                return MOT_RET_INVALID_ENVIRO;
            }
            const auto* u = static_cast<const mot_update_info_t*>(prm);
            // Narrowed to 8 bits before the comparison, so 258 is taken as mode 2.
            const uint8_t mode = static_cast<uint8_t>(u->running_mode);
            // The call is about a change of mode: if the mode stays the same, nothing below runs
            // and a sensity sent along is not stored.
            if (mode == e->system_running_mode) return 0;
            MOT_LOGW("======> mot_update_info: mot_running_mode changed from %d to %d !!!\n",
                     e->system_running_mode, mode);
            e->system_running_mode = mode;
            if (u->sensity != 0) {
                int32_t s = u->sensity;
                // Values from 1 to 9 are replaced by 60, whichever digit was sent; 10 and above
                // are taken as they are, and 0 keeps the current setting.
                if (s >= 1 && s <= 9) {
                    MOT_LOGW("sensity:%d maybe incorrect, do you mean %d?\n", s, s * 10);
                    s = 60;
                }
                e->sensity = s;
                ZVIVS_SDK_Printf("\33[1m\33[40;33m update sensity successfully:%d \33[0m\n", s);
            }
            // Tracks are cleared by mode when entering mode 2 or 3; a change to another mode keeps
            // them all.
            if (mode == 2 || mode == 3) Trackerlets_ClearByRunningMode(h->trackerlets, mode);
            return 0;
        }
        case ZVIVS_ALG_CMD_MOT_ITS_SET_PARAM:
            if ((rc = needHandle(h)) != 0) return rc;
            NEED_PRM(prm);
            return itsSetParam(h, static_cast<const mot_its_param_t*>(prm));
        case ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS:
            // No handle check here, since both process functions do it through frameArgs, with
            // separate codes for a missing handle, parameter block and input.
            return MOT_Porcess(h, static_cast<mot_multifused_process_t*>(prm));
        case ZVIVS_ALG_CMD_MOT_FUSED_PROCESS:
            return MOT_FusedProcess(h, static_cast<mot_multifused_process_t*>(prm));
        case ZVIVS_ALG_CMD_MOT_GET_DEFAULT_THRESHOLD:
            NEED_PRM(prm);
            *static_cast<float*>(prm) = 0.8f;
            return 0;
        // Works in place on the output of an earlier process call: secondary objects of type 6 in
        // state 2 that carry no userdata are moved to state 3. Objects with userdata set are left
        // alone. A parameter block without output is accepted and changes nothing.
        case ZVIVS_ALG_CMD_MOT_CLOSE_UNBOUND_OBJS: {
            if ((rc = needHandle(h)) != 0) return rc;
            if (!prm) {
                MOT_LOGE("MOT_RET_INVALID_INOUT\n");
                return MOT_RET_INVALID_INOUT;
            }
            mot_output_t* out = static_cast<mot_multifused_process_t*>(prm)->ot_output;
            if (!out) return 0;
            for (int32_t i = 0; i < out->obj_trk_num && out->obj_trk; ++i) {
                mot_output_slot_t& s = out->obj_trk[i];
                for (int32_t k = 0; k < s.sec_obj_num && s.sec_objs; ++k) {
                    mot_output_obj_t& o = s.sec_objs[k];
                    if (o.type == 6 && o.state == 2 && !o.userdata) o.state = 3;
                }
            }
            return 0;
        }
        case ZVIVS_ALG_CMD_MOT_GET_ALG_TYPE: {
            if ((rc = needHandle(h)) != 0) return rc;
            if (!prm) {
                MOT_LOGE("MOT_RET_INVALID_INOUT\n");
                return MOT_RET_INVALID_INOUT;
            }
            auto* p = static_cast<mot_alg_type_t*>(prm);
            // Reports the types held by the enviro, the same ones that Running branches on.
            p->alg_type = h->enviro->alg_type;
            p->alg_sub_type = h->enviro->alg_sub_type;
            return 0;
        }
        default:
            MOT_LOGE("Unsupported CMD type:%d\n", cmd);
            return ZVIVS_ALG_RET_ERROR_UNSUPPORTED_CMD;
    }
}

}  // namespace zvmot
