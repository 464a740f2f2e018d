// The flat interface of the multi-camera calibration library: creation and destruction of the
// caller's handle table.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/calibration/CalibSupport.h"
#include "app/calibration/MultiCamOperations.h"
#include "app/calibration/PtzPointing.h"
#include "app/calibration/TwoCameraCalibration.h"
#include "app/calibration/zvivs_multicam.h"

using namespace Calib;

namespace {

const char* banner() {
    static char text[1024];
    static std::once_flag once;
    std::call_once(once, [] {
        std::snprintf(text, sizeof text, "[%s]-%s %s-%d", "ZEvevavuzaz", "Dec 23 2024", "14:16:47",
                      1452801);
    });
    return text;
}

// The number is a tag picked at the call site and is only printed. The result is the same -1 for
// each failed allocation, which callers can tell from the -2 for bad arguments.
int32_t allocationFailed(int line) {
    CalibPrintf("line:%d.The memory of the param is NULL!\n", line);
    return -1;
}

// Both two-camera kinds use the same record type, so kind only selects the message. The screens
// are reached through the record and must go before it. Clearing the slot makes a repeated call do
// nothing.
void freeCalibration(zvivs_multicam_handle_t* h) {
    auto* cal = static_cast<TwoCameraCalibration*>(h->calibration);
    if (cal == nullptr) return;
    CalibPrintf(cal->kind == kGunBall ? "free Gun_Ball_Calibration\n"
                                      : "free Sphere_Ball_Calibration\n");
    CalibrationFreeScreens(cal);
    std::free(cal);
    h->calibration = nullptr;
}

// Takes the slot by reference so that the handle's own field is cleared. A main-sensor locator has
// no camera: its pointer is still null from calloc, and free accepts null.
void freeLocator(void*& slot) {
    auto* loc = static_cast<SingleBallLocator*>(slot);
    if (loc != nullptr) std::free(loc->camera);
    std::free(loc);
    slot = nullptr;
}

void fillLocator(SingleBallLocator* loc, int32_t width, int32_t height, double fov) {
    loc->width = width;
    loc->height = height;
    // Integer halves: a width of 1919 gives a centre of 959, not 959.5.
    loc->cx = width / 2;
    loc->cy = height / 2;
    loc->roll = 0;
    loc->zoom = fov;
}

int32_t clampTableLength(int32_t n) {
    // Bounds the table copies below. A length of -5 becomes 0 and copies nothing; left negative,
    // it would turn into a huge byte count in memcpy.
    return n < 0 ? 0 : (n > kViewAngleEntries ? kViewAngleEntries : n);
}

}  // namespace

extern "C" {

// Returns 0 on success, -1 when memory runs out and -2 for a null argument or another API version.
// The mode switches are tested independently, so one call can set up several operations on the
// same handle.
int32_t ZVIVS_MultiCam_main_sub_CreateHandle(zvivs_multicam_handle_t* h,
                                             const zvivs_multicam_mode_t* mode,
                                             zvivs_multicam_alg_info_t* info) {
    CalibPrintf("Enter ZVIVS_MultiCam_main_sub_CreateHandle\n");
    CalibPrintf("%s\n", banner());
    CalibPrintf("apiVersion=%d\n", ZVIVS_MULTICAM_API_VERSION);
    if (h == nullptr || mode == nullptr || info == nullptr) return -2;
    if (info->apiVersion != ZVIVS_MULTICAM_API_VERSION) {
        CalibPrintf(
            "CheckApiVersion Failed, xxx apiVersion(%d) is not equal to algInfo apiVersion(%d)!\n",
            ZVIVS_MULTICAM_API_VERSION, info->apiVersion);
        return -2;
    }
    // Old pointers are overwritten, not released, so a handle that is still in use has to go
    // through DestroyHandle first. The null calibration also matters further down, where
    // freeCalibration reads it before the main-sub record is stored.
    h->calibration = nullptr;
    h->calib_flags = 0;
    h->single_ball = nullptr;
    h->main_sensor = nullptr;

    auto* priv = static_cast<MultiCamPrivate*>(std::calloc(1, sizeof(MultiCamPrivate)));
    if (priv == nullptr) return allocationFailed(2255);
    priv->modeCopy = static_cast<uint8_t*>(std::calloc(1, sizeof(zvivs_multicam_mode_t)));
    if (priv->modeCopy == nullptr) {
        std::free(priv);
        return allocationFailed(2262);
    }
    priv->algBlock = static_cast<uint8_t*>(std::calloc(1, sizeof(zvivs_multicam_alg_info_t)));
    if (priv->algBlock == nullptr) {
        std::free(priv->modeCopy);
        std::free(priv);
        return allocationFailed(2267);
    }
    // Of the algorithm info only add_back is kept in this block; the other bytes stay zero from
    // calloc.
    std::memcpy(priv->algBlock + kAddBackOffset, &info->add_back, sizeof info->add_back);
    // Everything but the main-sensor flag.
    const auto* raw = reinterpret_cast<const uint8_t*>(mode);
    const size_t sensor = offsetof(zvivs_multicam_mode_t, main_sensor_enable);
    std::memcpy(priv->modeCopy, raw, sensor);
    // The four skipped bytes stay zero, so the copy shows the main-sensor flag as 0 even when the
    // caller set it to 1. The main-sensor branch below therefore tests mode itself.
    std::memcpy(priv->modeCopy + sensor + 4, raw + sensor + 4,
                sizeof(zvivs_multicam_mode_t) - sensor - 4);
    // From here on a failure returns with priv attached, and DestroyHandle can release whatever
    // was built up to that point.
    h->priv = priv;

    if (mode->gun_ball_enable != 0) {
        auto* cal =
            static_cast<TwoCameraCalibration*>(std::calloc(1, sizeof(TwoCameraCalibration)));
        if (cal == nullptr) return allocationFailed(2295);
        GunBallCalibrationCreate(cal, info->screen_num, info->pairs_per_screen, info->main_width,
                                 info->main_height, info->ball_width, info->ball_height,
                                 info->main_focal, info->ball_focal);
        h->calibration = cal;
        h->calib_flags = mode->calib_flags;
        InstallGunBallSlots(h);
    }
    // With gun_ball_enable also set, this branch runs second, so its record, flags and slot
    // installation come last. The new record is complete before the old one is freed; if its
    // allocation fails, the gun-ball record stays in place.
    if (mode->main_sub_enable == 1) {
        CalibPrintf("enable main_sub\n");
        auto* cal =
            static_cast<TwoCameraCalibration*>(std::calloc(1, sizeof(TwoCameraCalibration)));
        if (cal == nullptr) {
            CalibPrintf("There is not enough memory here_2\n");
            return -1;
        }
        SphereBallCalibrationCreate(cal, info->screen_num, info->pairs_per_screen, info->main_width,
                                    info->main_height, info->ball_width, info->ball_height,
                                    info->main_focal, info->ball_focal);
        // Both two-camera kinds share the record's place: the later one replaces the earlier.
        freeCalibration(h);
        h->calibration = cal;
        h->calib_flags = mode->calib_flags;
        InstallMainSubSlots(h);
    }
    // Variant 1 is a perspective camera with a view-angle table, variant 2 a fisheye camera whose
    // table length stays 0. Other values set up no locator.
    if (mode->single_ball == 1 || mode->single_ball == 2) {
        const int32_t variant = mode->single_ball;
        CalibPrintf("enable single ball localtion\n");
        auto* loc = static_cast<SingleBallLocator*>(std::calloc(1, sizeof(SingleBallLocator)));
        if (loc == nullptr) return allocationFailed(variant == 1 ? 2395 : 2456);
        loc->camera = static_cast<CameraModel*>(std::calloc(1, sizeof(CameraModel)));
        if (loc->camera == nullptr) {
            std::free(loc);
            h->single_ball = nullptr;
            CalibPrintf(variant == 1 ? "There is not enough memory here inside\n"
                                     : "There is not enough memory here_4\n");
            return -1;
        }
        const int32_t w = info->single_width, ht = info->single_height;
        if (variant == 1) {
            loc->tableLen = clampTableLength(info->hVATableLen);
            std::memcpy(loc->keys, info->va_keys, sizeof(double) * loc->tableLen);
            std::memcpy(loc->values, info->va_values, sizeof(double) * loc->tableLen);
            // Full horizontal angle in radians: a width of 1920 with a focal value of 960 gives
            // atan(1) twice, about 1.571, or 90 degrees.
            fillLocator(loc, w, ht, 2 * std::atan(w / (2 * info->ball_focal)));
            *loc->camera = CreatePerspectiveCamera(w, ht, info->ball_focal);
        } else {
            // Here the angle is the width times the focal value, so ball_focal is read on a
            // different scale than in the perspective branch.
            fillLocator(loc, w, ht, w * info->ball_focal);
            *loc->camera = CreateFisheyeCamera(w, ht, info->ball_focal);
        }
        // The locator is attached only once it is filled, which is why the camera failure above
        // has to free it itself.
        h->single_ball = loc;
        InstallSingleBallSlots(h, variant);
    }
    if (mode->main_sensor_enable == 1) {
        CalibPrintf("enable main sensor locate\n");
        auto* loc = static_cast<SingleBallLocator*>(std::calloc(1, sizeof(SingleBallLocator)));
        if (loc == nullptr) return allocationFailed(2523);
        // The clamped length is written back into the caller's info, unlike hVATableLen, which is
        // left as given.
        info->sensor_table_len = clampTableLength(info->sensor_table_len);
        double** table = info->sensor_table;
        // The table is optional. Unless both columns are present, tableLen stays 0 and the locator
        // works from the angle alone.
        if (table != nullptr && table[0] != nullptr && table[1] != nullptr) {
            loc->tableLen = info->sensor_table_len;
            std::memcpy(loc->keys, table[0], sizeof(double) * loc->tableLen);
            std::memcpy(loc->values, table[1], sizeof(double) * loc->tableLen);
        }
        const int32_t w = info->sensor_width;
        fillLocator(loc, w, info->sensor_height, 2 * std::atan(w / (2 * info->main_focal)));
        h->main_sensor = loc;
        InstallMainSensorSlot(h);
    }
    return 0;
}

// Releases what the handle owns but not the handle structure, which belongs to the caller. A null
// handle, or one already destroyed and so without priv, returns 0 untouched.
int32_t ZVIVS_MultiCam_DestroyHandle(zvivs_multicam_handle_t* h) {
    if (h == nullptr) return 0;
    auto* priv = static_cast<MultiCamPrivate*>(h->priv);
    if (priv == nullptr || priv->modeCopy == nullptr) return 0;
    freeCalibration(h);
    freeLocator(h->single_ball);
    freeLocator(h->main_sensor);
    std::free(priv->modeCopy);
    std::free(priv->algBlock);
    std::free(priv);
    h->priv = nullptr;
    // The operation slots up to the inverse transfer; the later slots and the flags stay.
    std::memset(reinterpret_cast<uint8_t*>(h) + offsetof(zvivs_multicam_handle_t, SetViewPoints), 0,
                offsetof(zvivs_multicam_handle_t, FitBallZoomModel) -
                    offsetof(zvivs_multicam_handle_t, SetViewPoints));
    return 0;
}

}  // extern "C"
