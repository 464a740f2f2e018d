/*
 * Keeps a camera model behind a handle and uses it to turn rectangles and points in an image into
 * object sizes and distances. Create carves the handle and its working records out of one memory
 * block. Update then fills the camera model, either straight from configured values or by fitting
 * it to calibration rectangles, and marks it valid. Verify, GetObjSize and GetDistance read that
 * model, so they give measurements only after a successful Update. Control swaps the stored video
 * info and registers the console callback, which finds the current handle through a global
 * pointer.
 */
#include "plugins/ivs/behaviour/engine/core/balg_tba_calibrate.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_calibrate.h"
#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"

// Names the memory block, the log module and the console command group alike, so changing it also
// changes the word typed on the console.
#define CALI_MODULE "balg_tba_cali"
// Every line of the calibration goes to its own log module, the one its console's "loglevel" sets.
#undef BALG_TBA_MODULE_NAME
#define BALG_TBA_MODULE_NAME CALI_MODULE

// Sits at the aligned start of the block it describes. p_tba_param, camera, cali_rect_info and
// p_mem_check_magic point further into that same block, so none of them may be freed or replaced
// on its own.
struct balg_calibra_handle {
    int32_t magic_param;
    ZVIVS_SDK_Utils_MemHndl hMem;
    // Start of the block as the allocator returned it. Alignment can move the handle past this
    // address, so releasing the memory needs this pointer and not the handle's own.
    void* p_sys_mem;
    tba_param_t* p_tba_param;
    base_calibrate_camera_t* camera;
    zvivs_calirect_monocular_algorithm_info_t* cali_rect_info;
    // 0 after Create, 1 once Update has filled camera.
    uint8_t is_camera_valid;
    // Guard word placed directly behind the rectangle array. A write running past the last
    // rectangle changes it, and the next checkHandle reports that.
    int32_t* p_mem_check_magic;
};

namespace {

// Must cover the alignment gap, the handle, the parameter copy, the camera, the rectangle info,
// BALG_TBA_CALI_MAX_RECTS rectangles and the guard word. Raise it when any of these grows, or
// Create returns BALG_TBA_EFAIL.
constexpr int32_t kBlockBytes = 2012;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;

// The most recently created handle, for the console's "param" command.
std::atomic<balg_calibra_handle_t*> g_handle{nullptr};

// The order of the tests matters: magic_param is read only from a non-null handle, and
// p_mem_check_magic is followed only once magic_param shows that the memory really holds a handle.
// The messages are parameters so that an entry point can log under its own name.
int32_t checkHandle(const balg_calibra_handle_t* h, const char* nullMsg, const char* magicMsg,
                    const char* tailMsg) {
    BALG_CHECK(h != nullptr, "(p_calibra_handle != NULL)", nullMsg);
    BALG_CHECK(h->magic_param == BALG_TBA_CALI_MAGIC,
               "(p_calibra_handle->magic_param == g_cali_magic_num)", magicMsg);
    BALG_CHECK(h->p_mem_check_magic[0] == BALG_TBA_CALI_MAGIC,
               "(p_calibra_handle->p_mem_check_magic[0] == g_cali_magic_num)", tailMsg);
    return 0;
}

int32_t CHECK_HANDLE(const balg_calibra_handle_t* h) {
    return checkHandle(h, " handle is null", " p_tba_handle->magic_param != g_cali_magic_num",
                       "p_tba_handle->p_mem_check_magic[0] != g_cali_magic_num");
}

// Expects the pitch in radians, as the camera stores it, and prints degrees: 0.785398 comes out as
// 45.
void printModel(const base_calibrate_camera_t& c) {
    ZVIVS_SDK_Printf(
        "\033[1;33m\tcamera_focus=%.6f\n \tcamera_pitch=%.6f° \n \tcamera_height=%.6f \n "
        "\tcali_image_size(%d, "
        "%d)\n\033[m",
        c.camera_focus, c.camera_pitch * 180.0 / kPi, c.camera_height, c.cali_image_size.width,
        c.cali_image_size.height);
}

constexpr int BALG_RULE_CALI_DEBUG_CMD_MAX_NUM = 4;

void printHelp() {
    const char* slots[BALG_RULE_CALI_DEBUG_CMD_MAX_NUM] = {"help", "loglevel", "param", ""};
    for (const char* s : slots)
        ZVIVS_SDK_Printf("\033[1;33m[help]%s support %s \033[0m\n\033[m", CALI_MODULE, s);
    for (const char* s : {"help", "loglevel 3/4", "time 1/0", "version"})
        ZVIVS_SDK_Printf(
            "\033[1;33m[help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s %s "
            "\033[0m\n\033[m",
            CALI_MODULE, s);
}

}  // namespace

// Writes *pHandle only on success. The caller then owns the handle and gives it back through
// BALG_TBA_CALIBRATE_Destory.
int32_t BALG_TBA_CALIBRATE_Create(balg_calibra_handle_t** pHandle, const tba_param_t* p_tba_param) {
    BALG_CHECK(pHandle != nullptr && p_tba_param != nullptr, "(pHandle != NULL)",
               "BALG_TBA_CALIBRATE_Create prm is null");
    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    auto* block =
        static_cast<uint8_t*>(mem_handle_create_with_calloc(&hMem, CALI_MODULE, kBlockBytes));
    BALG_CHECK(block != nullptr, "(p_sys_mem != NULL)", "BALG_TBA_CALIBRATE_Create malloc fail");
    // p is the running position in the block: each record is placed at p, then p moves on by that
    // record's size. The order here fixes the layout.
    uint8_t* p = balg_align_ptr(block);
    auto* h = reinterpret_cast<balg_calibra_handle_t*>(p);
    p += sizeof *h;
    h->magic_param = BALG_TBA_CALI_MAGIC;
    h->hMem = hMem;
    h->p_sys_mem = block;
    h->p_tba_param = reinterpret_cast<tba_param_t*>(p);
    // A bytewise copy, so later changes to the caller's struct do not reach the handle; new video
    // info comes in through Control.
    std::memcpy(h->p_tba_param, p_tba_param, sizeof(tba_param_t));
    p += sizeof(tba_param_t);
    h->camera = reinterpret_cast<base_calibrate_camera_t*>(p);
    p += sizeof(base_calibrate_camera_t);
    h->cali_rect_info = reinterpret_cast<zvivs_calirect_monocular_algorithm_info_t*>(p);
    p += sizeof(zvivs_calirect_monocular_algorithm_info_t);
    // The rectangle storage belongs to the block, so Update copies rectangles into it instead of
    // keeping the caller's array.
    h->cali_rect_info->rects = reinterpret_cast<zvivs_rect_t*>(p);
    p += BALG_TBA_CALI_MAX_RECTS * sizeof(zvivs_rect_t);
    h->p_mem_check_magic = reinterpret_cast<int32_t*>(p);
    h->p_mem_check_magic[0] = BALG_TBA_CALI_MAGIC;
    p += sizeof(int32_t);
    h->is_camera_valid = 0;
    if (p > block + kBlockBytes) {  // the records must fit the block the handle was given
        BALG_LOGE("[%s] out of memory use_memsize(%d) > malloc(%d)\n", CALI_MODULE,
                  static_cast<int>(p - block), kBlockBytes);
        mem_handle_destroy_with_free(hMem, block);
        return BALG_TBA_EFAIL;
    }
    // Published only after the size check, so the console never sees a handle whose block was just
    // released.
    g_handle.store(h);
    ZVIVS_SDK_Printf("\033[1;33m[calibrate] create success memsize:%d\n\033[m", kBlockBytes);
    *pHandle = h;
    return 0;
}

// Has two routes. With final_param enabled the configured model is taken as it is and prm is not
// looked at, so it may be null. Otherwise prm must supply rectangles, from which
// base_calibrate_create computes the camera.
int32_t BALG_TBA_CALIBRATE_Update(balg_calibra_handle_t* h,
                                  const zvivs_calirect_monocular_algorithm_info_t* prm) {
    BALG_CALL_T(CHECK_HANDLE(h), "CHECK_HANDLE(pHandle)");
    const balg_calibration_param_t& cal = h->p_tba_param->calibration_param;
    base_calibrate_camera_t& cam = *h->camera;
    if (cal.final_param.enable == 1) {
        cam.camera_height = cal.final_param.camera_height;
        cam.camera_focus = cal.final_param.camera_focus;
        // The configuration gives degrees while the camera works in radians: 45 becomes about
        // 0.7854.
        cam.camera_pitch = cal.final_param.camera_pitch * kDegToRad;
        // The model refers to a 1024 x 1024 picture, the same space the rectangles are brought
        // into on the other route.
        cam.cali_image_size.width = 1024;
        cam.cali_image_size.height = 1024;
        h->is_camera_valid = 1;
        ZVIVS_SDK_Printf("\033[1;33m[calibrate]Directfind Param Success\n\033[m");
        printModel(cam);
        return 0;
    }
    BALG_CHECK(prm != nullptr, "(prm != NULL)", "BALG_TBA_CALIBRATE_Update prm is null");
    zvivs_calirect_monocular_algorithm_info_t& r = *h->cali_rect_info;
    zvivs_rect_t* rects = r.rects;
    r.byte_size = sizeof r;
    r.word4 = prm->word4;
    r.camera_height = prm->camera_height;
    r.camera_focus = prm->camera_focus;
    r.camera_pitch = prm->camera_pitch;
    r.obj_height = prm->obj_height;
    r.word60 = prm->word60;
    r.image_width = 1024;
    r.image_height = 1024;
    // Clamps to the room reserved in Create; without it the copy loop would run over the guard
    // word.
    int32_t n = prm->rect_num > BALG_TBA_CALI_MAX_RECTS ? BALG_TBA_CALI_MAX_RECTS : prm->rect_num;
    if (prm->rect_num > BALG_TBA_CALI_MAX_RECTS)
        BALG_LOGW("[%s] %d calibration rectangles given, the first %d are used\n", CALI_MODULE,
                  prm->rect_num, BALG_TBA_CALI_MAX_RECTS);
    // A negative count or a missing array is treated as no rectangles, so the loop is skipped and
    // rect_num becomes 0.
    if (n < 0 || prm->rects == nullptr) n = 0;
    // Rectangles are rescaled only when the source size is known and differs from 1024 x 1024. A
    // 1920 x 1080 source is converted, while 1024 x 1024 or 0 x 0 is copied unchanged.
    const bool convert = prm->image_width * prm->image_height != 0 &&
                         !(prm->image_width == 1024 && prm->image_height == 1024);
    for (int32_t i = 0; i < n; ++i) {
        if (convert)
            convert_image_rect_to_pub(&prm->rects[i], prm->image_width, prm->image_height,
                                      &rects[i]);
        else
            rects[i] = prm->rects[i];
    }
    r.rects = rects;
    r.rect_num = n;
    // The height, focus and pitch passed to base_calibrate_create come from init_param when it is
    // enabled and from the fixed values below otherwise, in place of those in prm.
    if (cal.init_param.enable) {
        r.camera_height = cal.init_param.camera_height;
        r.camera_focus = cal.init_param.camera_focus;
        r.camera_pitch = cal.init_param.camera_pitch * kDegToRad;
    } else {
        r.camera_height = 3600.0;
        r.camera_focus = 400.0;
        // A quarter of pi, 45 degrees, already in radians and so not multiplied by kDegToRad.
        r.camera_pitch = 0.7853981633974483;
    }
    BALG_CALL_T(
        base_calibrate_create(h->camera, h->cali_rect_info, 200),
        "base_calibrate_create(p_calibra_handle->camera, p_calibra_handle->cali_rect_info, 200)");
    // Set after the fit has succeeded, because the measuring functions test this flag before they
    // touch camera.
    h->is_camera_valid = 1;
    ZVIVS_SDK_Printf("\033[1;33m[calibrate] update success\n\033[m");
    return 0;
}

// Writes its result back into prm. Unlike GetObjSize and GetDistance, it treats a missing
// calibration as an error instead of answering with zero.
int32_t BALG_TBA_CALIBRATE_Verify(balg_calibra_handle_t* h,
                                  zvivs_calirect_verity_monocular_algorithm_info_t* prm) {
    BALG_CALL_T(CHECK_HANDLE(h), "CHECK_HANDLE(pHandle)");
    BALG_CHECK(h->is_camera_valid == 1, "(p_calibra_handle->is_camera_valid == ZVIVS_TRUE)",
               "BLAG_TBA_CALIBRATE_Verify is_camera_valid is not TRUE please check call set rect");
    BALG_CHECK(prm != nullptr, "(p_verity_info != NULL)", "BLAG_TBA_CALIBRATE_Verify prm is null");
    const balg_image_size_t image_size = balg_tba_image_size(h->p_tba_param);
    // These two modes measure the width and height of the object in the rectangle. Any other mode
    // measures between the rectangle's ul and lr corners.
    if (prm->mode == 0 || prm->mode == 0x2029) {
        BALG_CALL_T(base_calibrate_get_obj_size(h->camera, prm->rect, image_size, &prm->rect_width,
                                                &prm->rect_height),
                    "base_calibrate_get_obj_size(p_calibra_handle->camera, p_verity_info->rect, "
                    "image_size, "
                    "p_verity_info->rect_width, p_verity_info->rect_height)");
        return 0;
    }
    double d = 0;
    base_calibrate_get_distance(h->camera, prm->rect.ul, prm->rect.lr, image_size, &d);
    // A distance is a single value, so both result fields carry it.
    prm->rect_width = prm->rect_height = d;
    return 0;
}

// The rectangle is expected in 1024 x 1024 coordinates, as its name says.
int32_t BALG_TBA_CALIBRATE_GetObjSize(balg_calibra_handle_t* h, zvivs_rect_t rect_1024,
                                      float* width, float* height) {
    BALG_CALL_T(CHECK_HANDLE(h), "CHECK_HANDLE(pHandle)");
    BALG_CALL_T(
        checkHandle(
            h, "BALG_TBA_CALIBRATE_GetObjSize handle is null",
            "BALG_TBA_CALIBRATE_GetObjSize p_tba_handle->magic_param != g_cali_magic_num",
            "BALG_TBA_CALIBRATE_GetObjSize p_tba_handle->p_mem_check_magic[0] != g_cali_magic_num"),
        "CHECK_HANDLE(pHandle)");
    BALG_CHECK(width != nullptr && height != nullptr, "(width != NULL)",
               "BALG_TBA_CALIBRATE_GetObjSize out is null");
    // Before calibration the answer is a zero size with return code 0, so a caller that must tell
    // this apart from a failure can look at the values.
    if (!h->is_camera_valid) {
        *width = *height = 0.0f;
        return 0;
    }
    // The calculation works in double. The caller's floats are written only after it succeeds, so
    // a failed call leaves them as they were.
    double w = 0, hh = 0;
    BALG_CALL_T(
        base_calibrate_get_obj_size(h->camera, rect_1024, balg_tba_image_size(h->p_tba_param), &w,
                                    &hh),
        "base_calibrate_get_obj_size(p_calibra_handle->camera, rect_1024, "
        "p_calibra_handle->p_tba_param->basic_param.get_image_size(), tmp_width, tmp_height)");
    *width = static_cast<float>(w);
    *height = static_cast<float>(hh);
    return 0;
}

// Follows the same pattern as GetObjSize: 0 with a success code while there is no valid camera,
// otherwise the double result narrowed to float.
int32_t BALG_TBA_CALIBRATE_GetDistance(balg_calibra_handle_t* h, zvivs_point_t p1, zvivs_point_t p2,
                                       float* distance) {
    BALG_CALL_T(CHECK_HANDLE(h), "CHECK_HANDLE(pHandle)");
    BALG_CHECK(distance != nullptr, "(distance != NULL)",
               "BALG_TBA_CALIBRATE_GetDistance out is null");
    if (!h->is_camera_valid) {
        *distance = 0.0f;
        return 0;
    }
    double d = 0;
    BALG_CALL_T(
        base_calibrate_get_distance(h->camera, p1, p2, balg_tba_image_size(h->p_tba_param), &d),
        "base_calibrate_get_distance(p_calibra_handle->camera, p1, p2, "
        "p_calibra_handle->p_tba_param->basic_param.get_image_size(), tmp_distance)");
    *distance = static_cast<float>(d);
    return 0;
}

// The meaning of prm depends on cmd, and nothing checks its type, so the caller must pass the
// struct that belongs to the command.
int32_t BALG_TBA_CALIBRATE_Control(balg_calibra_handle_t* h, int32_t cmd, void* prm) {
    // This branch does not use h, so the console callback can be registered before a handle
    // exists.
    if (cmd == ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC) {
        auto* debug_reg = static_cast<zvivs_alg_debugcmd_reg_t*>(prm);
        BALG_CHECK(debug_reg != nullptr, "(debug_reg !=NULL )",
                   "BALG_TBA_CALIBRATE_Control debug_reg is null");
        BALG_CHECK(debug_reg->cbFunc != nullptr, "(debug_reg->cbFunc != NULL)",
                   "BALG_TBA_CALIBRATE_Control cbFunc is null");
        return balg_console_register(debug_reg, CALI_MODULE, balg_tba_cali_debug);
    }
    if (cmd == ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO) {
        BALG_CALL_T(CHECK_HANDLE(h), "CHECK_HANDLE(pHandle)");
        BALG_CHECK(prm != nullptr, "(video_info != NULL)",
                   "BALG_TBA_CALIBRATE_Control video_info is null");
        // Reads a whole balg_video_info_t from prm and changes only the handle's parameter copy;
        // the camera model and its valid flag stay as they are.
        std::memcpy(&h->p_tba_param->basic_param.video_info, prm, sizeof(balg_video_info_t));
        ZVIVS_SDK_Printf("\033[1;33mcali update video info success\n\033[m");
        return 0;
    }
    BALG_LOGE("un support ZVIVS_ALG_CMD(%d)\n", cmd);
    return BALG_TBA_EPARAM;
}

// Ends the life of the handle and of every record inside its block; neither h nor a pointer taken
// from it may be used afterwards.
int32_t BALG_TBA_CALIBRATE_Destory(balg_calibra_handle_t* h) {
    BALG_CALL_T(
        checkHandle(
            h, "BLAG_TBA_CALIBRATE_Destory handle is null",
            "BLAG_TBA_CALIBRATE_Destory p_tba_handle->magic_param != g_cali_magic_num",
            "BLAG_TBA_CALIBRATE_Destory p_tba_handle->p_mem_check_magic[0] != g_cali_magic_num"),
        "CHECK_HANDLE(pHandle)");
    // Cleared before the memory goes, so that a later "param" command finds no handle instead of a
    // released one.
    g_handle.store(nullptr);
    // Wiped while the block is still owned, so the released memory no longer carries the value
    // checkHandle looks for.
    h->magic_param = 0;
    BALG_CALL_T(
        mem_handle_destroy_with_free(h->hMem, h->p_sys_mem),
        "mem_handle_destroy_with_free(p_calibra_handle->hMem, p_calibra_handle->p_sys_mem)");
    ZVIVS_SDK_Printf("\033[1;33m[calibrate] destroy success\n\033[m");
    return 0;
}

// Receives only words from the console, with the command in argv[1] and its value in argv[2],
// which is why it reaches the calibration through g_handle. Unknown or incomplete commands end in
// the help text and BALG_TBA_EPARAM.
int32_t balg_tba_cali_debug(int32_t argc, char** argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        printHelp();
        BALG_LOGE("debug cmd argc must >2\n");
        return BALG_TBA_EPARAM;
    }
    const char* w = argv[1];
    if (std::strcmp(w, "help") == 0) {
        printHelp();
        return 0;
    }
    if (argc >= 3 && argv[2] != nullptr) {
        if (std::strcmp(w, "loglevel") == 0) {
            if (std::strcmp(argv[2], "help") == 0) {
                ZVIVS_SDK_Printf(
                    "\033[1;33m[help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s help "
                    "\033[0m\n\033[m",
                    CALI_MODULE);
                ZVIVS_SDK_Printf(
                    "\033[1;33m[help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s "
                    "loglevel 5/4/3 "
                    "\033[0m\n\033[m",
                    CALI_MODULE);
                return 0;
            }
            // Parsing stops at the first non-digit, so "4x" is read as 4. Levels 0 to 6 are
            // accepted, and 7 is refused before the log module is touched.
            const int32_t level = static_cast<int32_t>(std::strtol(argv[2], nullptr, 10));
            if (level < 0 || level > 6) {
                BALG_LOGE("[%s]invalid loglevel %d\n", CALI_MODULE, level);
                return BALG_TBA_EPARAM;
            }
            ZVIVS_SDK_Printf("\033[1;33m[loglevel]******************************\033[0m\n\033[m");
            ZVIVS_SDK_Printf(
                "\033[1;33m[loglevel][%s]debug set rule common loglevel:%d\033[0m\n\033[m",
                CALI_MODULE, level);
            ZVIVS_SDK_Printf("\033[1;33m[loglevel]******************************\033[0m\n\033[m");
            alg_log_set_level(CALI_MODULE, level);
            return 0;
        }
        if (std::strcmp(w, "param") == 0) {
            balg_calibra_handle_t* h = g_handle.load();
            // With no handle alive the command prints nothing and still returns 0.
            if (h != nullptr) {
                BALG_CALL_T(CHECK_HANDLE(h), "CHECK_HANDLE(g_handle)");
                if (h->is_camera_valid)
                    printModel(*h->camera);
                else
                    ZVIVS_SDK_Printf(
                        "\033[1;33mcalibration not valid please before calibration\n\n\033[m");
            }
            return 0;
        }
    }
    printHelp();
    BALG_LOGE("please check debug cmd \n");
    return BALG_TBA_EPARAM;
}
