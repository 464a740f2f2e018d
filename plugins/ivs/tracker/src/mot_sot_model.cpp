// The MOT core's single-object tracking: faces and plates whose detections are missing are kept
// alive by the correlation tracker; the frame's picture (or its scaled copy) is the working image.
#include <cmath>
#include <cstring>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_relation.h"
#include "plugins/ivs/tracker/src/mot_sot.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {

namespace {

const char kTag[] = "Model_SOTCreate";

int32_t workWidth(const mot_enviro_t* env) {
    // With resizing, the stride counts as the width, so workWidth and workStride agree in both
    // cases and any row padding is treated as picture.
    return env->switch_image_resize ? env->its.scaled_stride : env->image_width;
}
int32_t workHeight(const mot_enviro_t* env) {
    return env->switch_image_resize ? env->its.scaled_height : env->image_height;
}
int32_t workStride(const mot_enviro_t* env) {
    return env->switch_image_resize ? env->its.scaled_stride : env->image_width;
}

// The working images' colour space: one 8-bit plane.
constexpr uint32_t kWorkColourSpace = 3;

int32_t mergeIdOf(const mot_tracker_t* t) {
    return t->merge_info ? t->merge_info->merge_id : -1;
}

// The mean motion over the last points, at most window of them: x going from 100 to 120 over five
// points gives 20 / 5 = 4. No trajectory, or a single point, gives 0.
void shortVelocity(const mot_tracker_t* t, int32_t window, int16_t* vx, int16_t* vy) {
    *vx = *vy = 0;
    const int32_t n = t->traj_cnt;
    if (n <= 0 || !t->traj_points) return;
    const int32_t k = n < window ? n : window;
    *vx = static_cast<int16_t>((t->traj_points[n - 1][0] - t->traj_points[n - k][0]) / k);
    *vy = static_cast<int16_t>((t->traj_points[n - 1][1] - t->traj_points[n - k][1]) / k);
}

int16_t clampI16(int32_t v, int32_t lo, int32_t hi) {
    return static_cast<int16_t>(v < lo ? lo : (v > hi ? hi : v));
}

void toLost(mot_tracker_t* t) {
    // The old state is saved before it is overwritten. lostFrmNum starts at 1, the value at which
    // sotModeOf asks for a new start.
    t->prev_state = t->state;
    t->state = MOT_STATE_LOST;
    t->lostFrmNum = 1;
}

void toDeleted(mot_tracker_t* t) {
    t->prev_state = t->state;
    t->state = MOT_STATE_DELETED;
}

}  // namespace

// The working box of a track: the width doubled below 300 pixels, the height at least half the
// width, both within the tracker's limits unless the plate is of the two special kinds.
void calcSotInputBox(const mot_tracker_t* t, int32_t Wi, int32_t Hi, bool resize, float c, float d,
                     int16_t* box) {
    int32_t wMin = 40, wMax = 58, hMin = 32, hMax = 53;
    if (resize) {
        // The limits shrink with the picture from 4096 x 2160 but not below 28 x 24, the tracker's
        // template. Each threshold is where the quotient first passes that floor: 2970 * 40 / 4096
        // gives 29, while 2969 still gives 28. A working width of 1920 thus pins the box width to
        // 28.
        wMin = Wi >= 2970 ? Wi * 40 / 4096 : 28;
        wMax = Wi >= 2048 ? Wi * 58 / 4096 : 28;
        hMin = Hi >= 1688 ? Hi * 32 / 2160 : 24;
        hMax = Hi >= 1019 ? Hi * 53 / 2160 : 24;
    }
    // The negated comparison turns NaN, zero and negative factors into 1 before the divisions.
    if (!(c > 1e-6f)) c = 1.0f;
    if (!(d > 1e-6f)) d = 1.0f;
    const double tx = t->box[0], ty = t->box[1], tw = t->box[2], th = t->box[3];
    int32_t w = tw <= 300 ? static_cast<int32_t>(2 * tw / c) : static_cast<int32_t>(tw / c);
    int32_t h = static_cast<int32_t>(2 * th / d);
    // Half the width is used when the height is smaller: 40 x 10 becomes 40 x 20.
    if ((w >> 1) > h) h = w >> 1;
    const int32_t y = static_cast<int32_t>(ty / d);
    // The centre is the mean of the two scaled edges, each cut to a whole pixel first: centre 101,
    // width 21 and c = 2 give (45 + 55) >> 1 = 50.
    const int32_t x =
        (static_cast<int32_t>((tx - 0.5 * tw) / c) + static_cast<int32_t>((tx + 0.5 * tw) / c)) >>
        1;
    // Comes after the half-width rule, so the limits have the last word on both sizes.
    if (t->plate_type != 128 && t->plate_type != 129) {
        w = w < wMin ? wMin : (w > wMax ? wMax : w);
        h = h < hMin ? hMin : (h > hMax ? hMax : h);
    }
    box[0] = clampI16(x, -32768, 32767);
    box[1] = clampI16(y, -32768, 32767);
    box[2] = clampI16(w, 0, 32767);
    box[3] = clampI16(h, 0, 32767);
}

uint32_t Model_SOTCalcMem(const mot_enviro_t* env) {
    if (!env) return 0;
    // One item for each possible track, the tracker's own block and 448 bytes for the model,
    // matching the three allocations from the pool in Model_SOTCreate. A change in one place needs
    // the other.
    const uint32_t n = static_cast<uint32_t>(env->max_trk_obj_num);
    return align64(uint64_t(n) * sizeof(sot_inout_t)) +
           align64(ZV_SOT_CalcMem(static_cast<int32_t>(n))) + 448;
}
static_assert(sizeof(sot_inout_t) == 120, "a tracking item is 120 bytes");
static_assert((sizeof(mot_sot_model_t) + 63) / 64 * 64 <= 448, "the model fits its share");

namespace {

// What a failed creation had made, given back in the reverse order.
void undoCreate(mot_sot_model_t* m) {
    // Runs on a half-made model, so each part is tested before it is given back. The operator
    // handle goes before the memory handle it was created with. Memory from the pool stays there.
    if (m->algutils) ZVIVS_ALG_Utils_Destroy(static_cast<ZVIVS_ALG_UTILS_HANDLE>(m->algutils));
    // Without resizing the current picture has no pixels of its own, so there is nothing to
    // destroy.
    if (m->env->switch_image_resize && m->cur_img_pic.buffer_addr1.addr1)
        ZVIVS_ImageDestroy(&m->cur_img_pic);
    if (m->prev_img_pic.buffer_addr1.addr1) ZVIVS_ImageDestroy(&m->prev_img_pic);
    if (m->mem_handle)
        ZVIVS_SDK_Utils_Mem_Delete(static_cast<ZVIVS_SDK_Utils_MemHndl>(m->mem_handle));
    m->algutils = m->mem_handle = nullptr;
}

}  // namespace

mot_sot_model_t* Model_SOTCreate(mot_enviro_t* env) {
    if (!env) return nullptr;
    MOT_MemPool* pool = &env->env_pool;
    auto* m = static_cast<mot_sot_model_t*>(MOT_ALLOC(pool, sizeof(mot_sot_model_t), kTag));
    if (!m) return nullptr;
    std::memset(m, 0, sizeof(*m));
    m->env = env;
    m->max_sot_num = env->max_sot_num;
    // Sized by all tracks, not by max_sot_num. The same n goes to ZV_SOT_CalcMem and
    // ZV_SOT_Create; the tracker's pool is sure to fit only while they agree.
    const uint32_t n = static_cast<uint32_t>(env->max_trk_obj_num);
    m->items = static_cast<sot_inout_t*>(MOT_ALLOC(pool, uint64_t(n) * sizeof(sot_inout_t), kTag));
    m->tracker_mem_size = ZV_SOT_CalcMem(static_cast<int32_t>(n));
    m->tracker_mem = static_cast<uint8_t*>(MOT_ALLOC(pool, m->tracker_mem_size, kTag));
    if (!m->items || !m->tracker_mem) return nullptr;
    std::memset(m->items, 0, n * sizeof(sot_inout_t));
    std::memset(m->tracker_mem, 0, m->tracker_mem_size);
    // The model's platform services: its memory handle and the operator handle its image work
    // runs under.
    void* memv = nullptr;
    int32_t rc = mot_mem_handle_create(&memv, "mot_its_mem", ZVIVS_SDK_MEMORY_TYPE_HW_HOST);
    if (rc != 0 || !memv) {
        MOT_LOGE("ZVIVS_SDK_Utils_Mem_Create Failed! ret_code:%d\n", rc != 0 ? rc : MOT_RET_FAIL);
        return nullptr;
    }
    m->mem_handle = memv;
    // The working images: the previous frame's, with pixels of its own, and the current one,
    // which has pixels of its own only when frames are scaled into it (else it takes the
    // frame's planes every frame).
    const int32_t w = workStride(env), h = workHeight(env);
    rc = ZVIVS_ImageCreateEmpty(&m->prev_img_pic, w, h, kWorkColourSpace, 0);
    if (rc != 0) {
        MOT_LOGE("ZVIVS_ImageCreateEmpty prev_img_pic Failed! ret_code:%d\n", rc);
        // Zeroed so that undoCreate sees no pixels and leaves alone a picture that was not made.
        // The current one is treated the same way below.
        std::memset(&m->prev_img_pic, 0, sizeof(m->prev_img_pic));
        undoCreate(m);
        return nullptr;
    }
    if (env->switch_image_resize) {
        rc = ZVIVS_ImageCreateEmpty(&m->cur_img_pic, w, h, kWorkColourSpace, 1);
        if (rc != 0) {
            MOT_LOGE("ZVIVS_ImageCreateEmpty cur_img_pic  Failed! ret_code:%d\n", rc);
            std::memset(&m->cur_img_pic, 0, sizeof(m->cur_img_pic));
            undoCreate(m);
            return nullptr;
        }
    } else {
        // Takes over the layout, whose width and height Model_SOTImage checks frames against, but
        // drops the planes and priv: those belong to prev_img_pic, and keeping them would leave
        // two owners.
        m->cur_img_pic = m->prev_img_pic;
        m->cur_img_pic.buffer_addr1 = {};
        m->cur_img_pic.buffer_addr2 = {};
        m->cur_img_pic.priv = nullptr;
    }
    ZVIVS_ALG_Utils_CreatePrm up;
    std::memset(&up, 0, sizeof(up));
    up.platform_config = env->has_platform
                             ? reinterpret_cast<const zvivs_platform_config_t*>(env->platform_cfg)
                             : nullptr;
    up.handle_name = "mot_its_algutils";
    up.mem_handle = memv;
    ZVIVS_ALG_UTILS_HANDLE au = nullptr;
    rc = ZVIVS_ALG_Utils_Create(&au, &up);
    if (rc != 0 || !au) {
        MOT_LOGE("ZVIVS_ALG_Utils_Create Failed! ret_code:%d\n", rc != 0 ? rc : MOT_RET_FAIL);
        undoCreate(m);
        return nullptr;
    }
    m->algutils = au;
    // A pool within the block taken from the environment's pool, so the tracker's memory is
    // bounded by tracker_mem_size.
    MOT_MemPoolInit(&m->pool, m->tracker_mem, m->tracker_mem_size);
    sot_create_t c{static_cast<int32_t>(n), workWidth(env), workHeight(env), &m->pool};
    if (ZV_SOT_Create(&m->sot, &c) != 0) {
        undoCreate(m);
        return nullptr;
    }
    m->prev_index = -1;
    return m;
}

int32_t Model_SOTRelease(mot_sot_model_t** pm) {
    // Can be repeated after a failure: each part is cleared once it is gone and *pm stays set
    // until the end, so a second call goes on with what is left. The environment must still exist,
    // as its resize switch tells whether the current picture owns its pixels.
    if (!pm || !*pm) return 0;
    mot_sot_model_t* m = *pm;
    int32_t rc = ZV_SOT_Release(m->sot);
    if (rc != 0) return rc;
    m->sot = nullptr;
    if (m->env->switch_image_resize && m->cur_img_pic.buffer_addr1.addr1) {
        rc = ZVIVS_ImageDestroy(&m->cur_img_pic);
        if (rc != 0) {
            MOT_LOGE("ZVIVS_ImageDestroy cur_img_pic Failed! ret_code:%d\n", rc);
            return rc;
        }
        std::memset(&m->cur_img_pic, 0, sizeof(m->cur_img_pic));
    }
    if (m->prev_img_pic.buffer_addr1.addr1) {
        rc = ZVIVS_ImageDestroy(&m->prev_img_pic);
        if (rc != 0) {
            MOT_LOGE("ZVIVS_ImageDestroy prev_img_pic Failed! ret_code:%d\n", rc);
            return rc;
        }
        std::memset(&m->prev_img_pic, 0, sizeof(m->prev_img_pic));
    }
    if (m->algutils) {
        rc = ZVIVS_ALG_Utils_Destroy(static_cast<ZVIVS_ALG_UTILS_HANDLE>(m->algutils));
        if (rc != 0) {
            MOT_LOGE("ZVIVS_ALG_Utils_Destroy algutils_handle Failed! ret_code:%d\n", rc);
            return rc;
        }
        m->algutils = nullptr;
    }
    if (m->mem_handle) {
        rc = ZVIVS_SDK_Utils_Mem_Delete(static_cast<ZVIVS_SDK_Utils_MemHndl>(m->mem_handle));
        if (rc != 0) {
            MOT_LOGE("ZVIVS_SDK_Utils_Mem_Delete alg_mem_handle Failed! ret_code:%d\n", rc);
            return rc;
        }
        m->mem_handle = nullptr;
    }
    // The model itself lies in the environment's pool, so it is cleared and not freed.
    std::memset(m, 0, sizeof(*m));
    *pm = nullptr;
    return 0;
}

namespace {

// The frame's luma scaled into the current working image through the operator framework.
int32_t scaleIntoWorkImage(mot_sot_model_t* m, zvivs_pic_t* src) {
    // The source is relabelled with the working image's colour space, so the resize handles the
    // one luma plane. src is a descriptor local to Model_SOTImage, so the frame's own is not
    // changed.
    src->image_info.color_space = m->cur_img_pic.image_info.color_space;
    // The wrappers made so far are destroyed on each way out, and the code returned is that of the
    // step that failed first.
    zvop_image_t from = nullptr, to = nullptr;
    int32_t rc = ZVOP_Image_Create_FromZVivsPicImg(&from, src, 1);
    if (rc != 0) {
        const int32_t d = ZVOP_Image_Destroy(from);
        if (d != 0)
            MOT_LOGE(
                "ZVOP_Image_Create_FromZVivsPicImg return %d error!, ZVOP_Image_Destroy return %d "
                "error!\n",
                rc, d);
        else
            MOT_LOGE("ZVOP_Image_Create_FromZVivsPicImg return %d error!\n", rc);
        return rc;
    }
    rc = ZVOP_Image_Create_FromZVivsPicImg(&to, &m->cur_img_pic, 1);
    if (rc != 0) {
        const int32_t d1 = ZVOP_Image_Destroy(from), d2 = ZVOP_Image_Destroy(to);
        if (d1 != 0 || d2 != 0)
            MOT_LOGE("ZVOP_Image_Create_FromZVivsPicImg return %d error!\n", rc);
        return rc;
    }
    rc = ZVIVS_ALG_Utils_BilinearResize(static_cast<ZVIVS_ALG_UTILS_HANDLE>(m->algutils), &from, 1,
                                        &to, 0, 0);
    if (rc != 0) {
        const int32_t d1 = ZVOP_Image_Destroy(from), d2 = ZVOP_Image_Destroy(to);
        if (d1 != 0 || d2 != 0) MOT_LOGE("ZVIVS_ALG_Utils_BilinearResize return %d error!\n", rc);
        return rc;
    }
    const int32_t d1 = ZVOP_Image_Destroy(from), d2 = ZVOP_Image_Destroy(to);
    if (d1 != 0 || d2 != 0) {
        MOT_LOGE("ZVOP_Image_Destroy return error! code1: %d, code2: %d!\n", d1, d2);
        return d1 + d2;
    }
    return 0;
}

}  // namespace

int32_t Model_SOTImage(mot_sot_model_t* m, const void* picture) {
    if (!m || !picture) return MOT_RET_INVALID_PRM;
    const mot_enviro_t* env = m->env;
    zvivs_pic_t src;
    const int32_t rc = MOT_Utils_PicV2ToImage(picture, &src);
    if (rc != 0) return rc;
    m->cur_index = src.image_info.index;
    if (env->switch_image_resize) {
        const int32_t r = scaleIntoWorkImage(m, &src);
        m->cur_img_pic.image_info.index = m->cur_index;
        return r;
    }
    // Without resizing the frame must have the size the model was made for, since prev_img_pic has
    // a buffer of that size. Strides may differ; keepAsPrevious copes with that.
    if (src.image_info.width != m->cur_img_pic.image_info.width) {
        MOT_LOGE("cur_img_pic_width is not equal to src_pic_v1_width, ret_code:%d \n",
                 MOT_RET_INVALID_ENVIRO);
        return MOT_RET_INVALID_ENVIRO;
    }
    if (src.image_info.height != m->cur_img_pic.image_info.height) {
        MOT_LOGE("cur_img_pic_height is not equal to src_pic_v1_height, ret_code:%d \n",
                 MOT_RET_INVALID_ENVIRO);
        return MOT_RET_INVALID_ENVIRO;
    }
    // Copies the descriptor, not the pixels: the planes remain the frame's and must stay valid
    // until MOT_SOTProcess is done with them.
    m->cur_img_pic = src;
    return 0;
}

namespace {

// What one frame's step works with: the settings read once and the scale of the working image.
struct SotFrame {
    mot_enviro_t* env;
    bool v2;      // the tracker starts on the previous frame's picture
    bool resize;  // the working image is the frame's scaled copy
    bool its;     // the traffic plate kind
    float c, d;   // the working image's scale, across and down
};

// How the tracker takes a track this frame: 0 starts it on the track's box, 1 follows its own
// model; -1 leaves the track out.
int32_t sotModeOf(const mot_tracker_t* t, bool v2) {
    // With the previous picture at hand, tracks with a detection are left out. In the first lost
    // frame, or with no record yet, the tracker starts on the last box; after that it follows its
    // own model.
    if (v2) {
        if (t->matched || t->obj_state == 16) return -1;
        return t->sot_handle && t->lostFrmNum != 1 ? 1 : 0;
    }
    if (t->obj_state == 16) return -1;
    // Without it, each matched track is trained on its current box, so a record is ready when the
    // detection goes missing. An unmatched track with no record cannot be followed.
    if (t->matched) return 0;
    return t->sot_handle ? 1 : -1;
}

// The motion the tracker searches along: the track's short velocity within the tracker's
// limits, in the working image's pixels.
void fillPrior(sot_inout_t& it, const mot_tracker_t* t, const SotFrame& f) {
    int16_t vx = t->vel_short_x, vy = t->vel_short_y;
    // A traffic plate uses the mean motion of its last five points instead of the stored velocity.
    if (f.its && t->type == 13) shortVelocity(t, 5, &vx, &vy);
    // Limited in frame pixels first and scaled after: 150 across becomes 120, then 60 in an image
    // scaled by 2.
    int32_t px = clampI16(vx, -120, 120), py = clampI16(vy, -200, 200);
    if (f.resize && f.c > 1e-6f && f.d > 1e-6f) {
        px = static_cast<int32_t>(px / f.c);
        py = static_cast<int32_t>(py / f.d);
    }
    it.prior[0] = static_cast<int16_t>(px);
    it.prior[1] = static_cast<int16_t>(py);
}

void fillInput(sot_inout_t& it, mot_sot_model_t* m, const void* picture, mot_tracker_t* t,
               int32_t mode, const SotFrame& f) {
    it.handle = t->sot_handle;
    it.frame = picture;
    it.cur_img = &m->cur_img_pic;
    it.prev_img = &m->prev_img_pic;
    it.mode = mode;
    it.id = t->track_id;
    calcSotInputBox(t, workWidth(f.env), workHeight(f.env), f.resize, f.c, f.d, it.box);
    it.extra = t->plate_seen;
    it.track = t;
    // The model is updated while the track is young, after five steps without an update, or when
    // the last peak ratio was 30 or less. A track past its first ten frames with ratios above 30
    // thus gets one update in six steps.
    it.reliable =
        (t->sot_noupdate >= 5 || t->activeTrackFrmNum < 11 || !(t->sot_prev_psr > 30.0f)) ? 1 : 0;
    fillPrior(it, t, f);
}

// The faces and plates the tracker takes this frame, up to its capacity; a track the tracker
// followed past its frame limit is lost instead. Returns how many were gathered.
int32_t gatherInputs(mot_sot_model_t* m, const void* picture, mot_trackerlets_t* tracks,
                     const SotFrame& f, int32_t cap, int32_t limit) {
    mot_enviro_t* env = f.env;
    int32_t count = 0;
    MOT_FOR_EACH_TRACK(tracks, t) {
        // Tracks left over when the room is used up are not touched in this frame.
        if (count >= cap || count >= limit) break;
        if (f.its ? t->type != 13 : (t->type != 6 && t->type != 13)) continue;
        MOT_LOGI(
            "[MOT_InToSot] Inout_cnt:%3d mergeid:%6d innerindex:%6d state:%1d type:%4d-%4d "
            "is_reliable:%1d obj_state:%1d detectionMatched: %1d lostFrmNum: %3d.\n",
            count, mergeIdOf(t), t->innerIndex, t->state, t->type, t->sub_type, t->is_reliable,
            t->obj_state, t->matched, t->lostFrmNum);
        if (t->state == MOT_STATE_LOST || t->state == MOT_STATE_DELETED || !t->is_reliable)
            continue;
        const int32_t mode = sotModeOf(t, f.v2);
        if (mode < 0) continue;
        // max_sot_frame_num bounds following, not starting, and not the traffic kind. A limit of
        // 50 lets a track be followed while its count is 49 or less.
        if (mode == 1 && !(t->activeTrackFrmNum < env->max_sot_frame_num || f.its)) {
            toLost(t);
            t->obj_state_lost = 1;
            MOT_LOGI(
                "[SOT] Lost created for sot frm overflow: tracker idx: %d merge_id: %d "
                "activeTrackFrmNum: %d max_sot_frame_num: %d\n",
                t->innerIndex, mergeIdOf(t), t->activeTrackFrmNum, env->max_sot_frame_num);
            continue;
        }
        // count rises only for items that were filled, so takeResult can walk the first count
        // entries without gaps.
        fillInput(m->items[count++], m, picture, t, mode, f);
    }
    return count;
}

// A start on the track's box: a failed one ends the track, a first one resets the track's
// measures to the tracker's starting values.
void takeStart(const sot_inout_t& it, mot_tracker_t* t) {
    if (it.failed) {
        if (t->state != MOT_STATE_LOST) t->prev_state = t->state;
        t->state = MOT_STATE_DELETED;
        MOT_LOGI(
            "[SOT Process] del by sot reInit failed! tracker idx: %d, merge_id: %d, "
            "sot.handle: %p\n",
            t->innerIndex, mergeIdOf(t), static_cast<void*>(t->sot_handle));
        return;
    }
    // Tested before the record is stored below, as only a first start resets the measures; a track
    // trained again on each matched frame keeps its own.
    if (!t->sot_handle) {
        t->sot_rise_streak = t->sot_fall_streak = 0;
        t->sot_prev_res = 0.0f;
        // High enough that a first ratio of 30 or less counts as a fall in updateStreaks.
        t->sot_prev_psr = 500.0f;
        t->sot_intensity = 0.5f;
        std::memcpy(t->sot_box, it.box, sizeof(t->sot_box));
    }
    t->sot_handle = it.handle;
}

// The streaks of falling peak ratio and of rising or falling response.
void updateStreaks(const sot_inout_t& it, mot_tracker_t* t) {
    // Compares with the last step's values, so it must run before takeTracked overwrites them.
    if (t->activeTrackFrmNum <= 1) return;
    // A ratio above 30, or one that did not fall, ends the streak: 32, 28, 25 counts two, and a 29
    // after that sets it back to 0.
    t->sot_low_psr_streak =
        (it.psr > 30.0f || it.psr >= t->sot_prev_psr) ? 0 : t->sot_low_psr_streak + 1;
    t->sot_rise_streak = it.res > t->sot_prev_res ? t->sot_rise_streak + 1 : 0;
    t->sot_fall_streak = it.res < t->sot_prev_res ? t->sot_fall_streak + 1 : 0;
}

// Whether the track is inside the detection region of the traffic settings.
void updateDetRegion(const mot_enviro_t* env, const sot_inout_t& it, mot_tracker_t* t) {
    const int32_t ys = t->plate_seen ? t->box[1] : it.out_cy;
    const int32_t top = env->its.reg_top, bottom = env->its.reg_bottom;
    if (t->in_det_region == 1 && ys < (top > bottom ? top : bottom)) {
        t->in_det_region = 0;
    } else if (t->in_det_region == 0 && ys >= top && ys <= bottom) {
        t->in_det_region = 1;
    }
}

// The count of frames the short and the long velocity point opposite ways down the picture; a
// plate's lost-frame count grows by two.
void updateReversal(mot_tracker_t* t) {
    int16_t sx, sy, lx, ly;
    shortVelocity(t, 5, &sx, &sy);
    shortVelocity(t, 10, &lx, &ly);
    // A negative product means opposite directions: 3 and -2 give -6 and count. A zero on either
    // side resets the count.
    t->sot_reversal = int32_t(sy) * int32_t(ly) < 0 ? t->sot_reversal + 1 : 0;
    if (t->type == 13) t->m_lost_frame_num = static_cast<int16_t>(t->m_lost_frame_num + 2);
}

// A confident step: the tracker's box, back in the frame's pixels, becomes the track's box.
void takeTrackedBox(const sot_inout_t& it, mot_tracker_t* t, const SotFrame& f) {
    t->dissociateFrames = static_cast<uint16_t>(t->dissociateFrames + 1);
    int32_t bx = it.out_cx, by = it.out_cy, bw = it.out_w, bh = it.out_h;
    // Undoes the division by c and d in calcSotInputBox: centre 300 in an image scaled by 2 is 600
    // in the frame.
    if (f.resize) {
        bx = static_cast<int32_t>(bx * f.c);
        by = static_cast<int32_t>(by * f.d);
        bw = static_cast<int32_t>(bw * f.c);
        bh = static_cast<int32_t>(bh * f.d);
    }
    t->sot_box[0] = clampI16(bx, -32768, 32767);
    t->sot_box[1] = clampI16(by, -32768, 32767);
    t->sot_box[2] = clampI16(bw, 0, 32767);
    t->sot_box[3] = clampI16(bh, 0, 32767);
    // Counts the steps since the last model update; fillInput asks for one when it reaches five.
    // The reset is tied to ZV_SOT_Process_V2, which alone fills reliable_used.
    t->sot_noupdate = (f.v2 && it.reliable_used) ? 0 : t->sot_noupdate + 1;
    ++t->activeTrackFrmNum;
    // The next start reads box, so the tracker's answer stands in for the missing detection.
    std::memcpy(t->box, t->sot_box, sizeof(t->box));
    const bool fusedPlate = t->type == 13 && t->merge_info && t->merge_info->paired;
    if (!fusedPlate || t->moss_pro_num < 50) ++t->moss_pro_num;
    t->state = MOT_STATE_SOT;
    MOT_LOGI(
        "[MOT_SOTProcess][Updata] innerIndex: %d merge_id: %d sotResult: (%d %d %d %d) "
        "dissociateFrames: %d activeTrackFrmNum: %d lostFrmNum: %d img_resize: %d "
        "moss_pro_num: %d psr: %0.3f res: %0.3f.\n",
        t->innerIndex, mergeIdOf(t), t->sot_box[0], t->sot_box[1], t->sot_box[2], t->sot_box[3],
        t->dissociateFrames, t->activeTrackFrmNum, t->lostFrmNum, static_cast<int32_t>(f.resize),
        t->moss_pro_num, static_cast<double>(it.psr), static_cast<double>(it.res));
}

// A tracked step: the measures, then the box when the peak ratio holds; else the track is lost
// within the picture and ends at its border.
void takeTracked(const sot_inout_t& it, mot_tracker_t* t, const SotFrame& f) {
    const int32_t W = f.env->image_width, H = f.env->image_height;
    // The order matters: updateStreaks needs the previous ratio and response, and updateDetRegion
    // may read the track's box, which takeTrackedBox replaces further down.
    updateStreaks(it, t);
    updateDetRegion(f.env, it, t);
    updateReversal(t);
    t->sot_prev_psr = it.psr;
    t->sot_prev_res = it.res;
    t->sot_psr = it.psr;
    t->sot_res = it.res;
    t->sot_disp[0] = it.out_dx;
    t->sot_disp[1] = it.out_dy;
    t->sot_intensity = it.intensity;
    // From 4.5 up the step is believed. Below that the place decides: an eighth of the picture on
    // each side counts as border, so 1920 x 1080 has its inside at x 240 to 1680 and y 135 to 945.
    if (it.psr >= 4.5f) {
        takeTrackedBox(it, t, f);
    } else if (it.out_cx >= (W >> 3) && it.out_cx <= W - (W >> 3) && it.out_cy >= (H >> 3) &&
               it.out_cy <= H - (H >> 3)) {
        toLost(t);
        MOT_LOGI(
            "[SOT Process] Lost created For SOT failed within the frame! tracker idx: %d, "
            "merge_id: %d\n",
            t->innerIndex, mergeIdOf(t));
    } else {
        MOT_LOGI(
            "[SOT Process] Del by sot failed at bounry! tracker idx: %d, merge_id: %d, psr: "
            "%0.3f, res: %0.3f\n",
            t->innerIndex, mergeIdOf(t), static_cast<double>(it.psr), static_cast<double>(it.res));
        toDeleted(t);
    }
}

// One track's answer from the tracker.
void takeResult(const sot_inout_t& it, const SotFrame& f) {
    mot_tracker_t* t = it.track;
    // A failed start has result_mode 0 as well, from the clearing in MOT_SOTProcess, so takeStart
    // sees the failures too.
    if (it.result_mode == 0 && it.mode == 0 && !f.v2) {
        takeStart(it, t);
        return;
    }
    // Stored before the failure check, so a record taken by a start stays with its track even if
    // the step after it failed.
    if (f.v2 && it.mode == 0 && it.handle) t->sot_handle = it.handle;
    if (it.failed) {
        MOT_LOGI(
            "[SOT Process] del by sot track failed! tracker idx: %d merge_id: %d psr: %0.3f "
            "res: %0.3f \n",
            t->innerIndex, mergeIdOf(t), static_cast<double>(it.psr), static_cast<double>(it.res));
        toDeleted(t);
        return;
    }
    if (it.result_mode == 1) takeTracked(it, t, f);
}

// The working image kept as the previous frame's for the next step, row by row over what both
// planes hold.
void keepAsPrevious(mot_sot_model_t* m) {
    // The pixels are copied, since the current picture either borrows the frame's planes or is
    // overwritten by the next scaling.
    const void* src = m->cur_img_pic.buffer_addr1.addr1;
    void* dst = m->prev_img_pic.buffer_addr1.addr1;
    if (!src || !dst) {
        MOT_LOGE("[MOT_SOTProcess] Copy image info error. Prev: %p Curr: %p !!!\n", dst, src);
    } else {
        const int32_t rows = m->cur_img_pic.image_info.height < m->prev_img_pic.image_info.height
                                 ? m->cur_img_pic.image_info.height
                                 : m->prev_img_pic.image_info.height;
        // Rows are copied at the smaller stride while each side advances by its own, so differing
        // padding does no harm: strides 1920 and 2048 copy 1920 bytes a row.
        const int32_t cs = m->cur_img_pic.image_info.stride, ps = m->prev_img_pic.image_info.stride;
        const int32_t row = cs < ps ? cs : ps;
        for (int32_t y = 0; y < rows; ++y)
            std::memcpy(static_cast<uint8_t*>(dst) + int64_t(y) * ps,
                        static_cast<const uint8_t*>(src) + int64_t(y) * cs,
                        static_cast<size_t>(row));
    }
    m->prev_index = m->cur_index;
}

}  // namespace

int32_t MOT_SOTProcess(mot_sot_model_t* m, const void* picture, mot_trackerlets_t* tracks) {
    if (!m || !tracks) return 0;
    mot_enviro_t* env = m->env;
    const int32_t cap = env->max_trk_obj_num;
    const int32_t limit = m->max_sot_num < cap ? m->max_sot_num : cap;
    // Without the clearing, failed and result_mode of the last frame would be read as answers of
    // this one. A negative limit becomes 0 first, as size_t would turn it into a huge length.
    std::memset(m->items, 0, static_cast<size_t>(limit > 0 ? limit : 0) * sizeof(sot_inout_t));
    MOT_LOGI("%s\n", "ModelOPS_SOTProcess");
    const float c = env->its.x_resize_factor, d = env->its.y_resize_factor;
    // Logged and no more: calcSotInputBox then uses 1 for the bad factor, and fillPrior leaves the
    // motion unscaled.
    if (c < 1e-6f || d < 1e-6f)
        MOT_LOGE("[MOT_InToSot] scale_x: %.3f or scale_y: %.3f is not a vliad input param!\n",
                 static_cast<double>(c), static_cast<double>(d));
    const SotFrame f{
        env, env->switch_sot_prev_img != 0, env->switch_image_resize != 0, mot_kind(env, 3, 6), c,
        d};
    // Gather, track, then take: no answer changes a track until the whole batch has run.
    const int32_t count = gatherInputs(m, picture, tracks, f, cap, limit);
    MOT_LOGI(
        "[MOT_SOTProcess] [%d] targets need to sot in current frame. (switch_sot_prev_img: %d "
        "max_trk_num: %d max_sot_num: %d).\n",
        count, static_cast<int32_t>(env->switch_sot_prev_img), cap, m->max_sot_num);
    if (count > 0) {
        sot_call_t call{count, m->items};
        if (f.v2) {
            ZV_SOT_Process_V2(m->sot, &call);
        } else {
            ZV_SOT_Process(m->sot, &call);
        }
    }
    for (int32_t k = 0; k < count; ++k) takeResult(m->items[k], f);
    // Comes after the tracker has read the old previous picture, and also runs in frames with
    // nothing to track, so that the next start finds this frame.
    if (f.v2) keepAsPrevious(m);
    return 0;
}

}  // namespace zvmot
