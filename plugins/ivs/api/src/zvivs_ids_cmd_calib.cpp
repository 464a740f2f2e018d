// The scene's geometry for one camera: line and rectangle calibration with their tests (behaviour
// engine), camera and measurement parameters (object measurement) and radar-video fusion.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_cmd.h"

namespace {

// Calibration: data at 8, camera at 16; the data's line count at 8, image width 1820, height 1822.
constexpr size_t kCalData = 8, kCalCamera = 16;
// Test calibration: line at 8..14, test type 16, camera 24. Rectangles: data 40, camera 60.
// Verification: camera 32. Measurement: data 8, camera 16. Fusion: camera 8, command 12, value 16.
constexpr size_t kTestCamera = 24, kRectData = 40, kRectCamera = 60, kVerifyCamera = 32;
constexpr size_t kMeaData = 8, kMeaCamera = 16, kRvCamera = 8, kRvCmd = 12, kRvValue = 16;

// Reads a signed 16-bit value, so a line end point left of or above the origin keeps its sign in
// the log.
int16_t i16(const void* rec, size_t off) {
    return zvivs_rd<int16_t>(rec, off);
}

// Brings the camera's engine handle up to date with create information for its current image,
// then appends the engine's entry.
int32_t refreshEngine(zvivs_ids_obj_t* obj, zvivs_ids_cmd_target_t* t,
                      zvivs_sdk_alg_od_control_t* c) {
    // Zeroed before the call, so a field that the platform query leaves alone reads as zero when
    // the create information is filled from it.
    zvivs_platform_config_t platform;
    memset(&platform, 0, sizeof(platform));
    int32_t st = ZVIVS_IDS_GetPlatformConfig(obj, &platform, t->chn);
    if (st != 0) {
        ZVIVS_IDS_ERR("GetPlatformConfig failed with status:%d!\n", st);
        return st;
    }
    // The create information only points at the video and scene blocks, and all three live on this
    // stack. They must be zeroed and linked before the fill below, and the pointers in tba end
    // with this function.
    zvivs_tba_create_t tba;
    zvivs_video_info_t video;
    int32_t scene[3];
    memset(&tba, 0, sizeof(tba));
    memset(&video, 0, sizeof(video));
    memset(scene, 0, sizeof(scene));
    tba.video = &video;
    tba.scene = scene;
    // Filled from the platform configuration and the camera's current image in t->info, so the
    // query above has to come first. A failure here returns before an entry is added.
    if ((st = ZVIVS_IDS_SetTbaCreateInfo(obj, &tba, &platform, t->info)) != 0) {
        ZVIVS_IDS_ERR("SetTbaCreateInfo failed with status:%d!\n", st);
        return st;
    }
    // The handle is updated before the entry is appended. If the update fails, the caller gets the
    // status and returns without sending, so no calibration reaches an engine whose create
    // information is out of date.
    if ((st = ZVIVS_IDS_UpdateAlgForChannel(obj, t->chn, ZVIVS_VDS_ALGID_TBA, t->info, &tba,
                                            t->mask)) != 0) {
        ZVIVS_IDS_ERR("UpdateAlgForChannel failed with status:%d!\n", st);
        return st;
    }
    // Takes the control by address. The callers keep it as a local that lives until their
    // ZVIVS_IDS_CmdSend has returned; a shorter-lived control must not be passed in.
    ZVIVS_IDS_CmdAdd(t, ZVIVS_VDS_ALGID_TBA, c);
    return 0;
}

// Camera parameters and measurement calibration share their steps; their texts differ.
struct MeasureTexts {
    // Name of the record pointer, printed when the handle, record or container is null.
    const char* null;
    const char* size;
    // Chooses between the two failure texts after the send; it changes nothing in what is sent.
    bool camera;
    const char* ok;
    // Logged when no entry was added, which is the case when the camera does not run object
    // measurement.
    const char* none;
};

// Checks the record, packs its type and data pointer into a small form and sends that to object
// measurement, creating the engine first if it is missing. A failed send is only logged and still
// gives 0; a caller learns of bad parameters, a failed target lookup or a failed creation through
// the status.
int32_t measure(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec, const MeasureTexts& tx) {
    if (!obj || !rec) {
        ZVIVS_IDS_ERR("param pObj(%p) or %s(%p) is null!\n", (void*)obj, tx.null, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t cam = zvivs_i32(rec, kMeaCamera);
    // The size must be exactly 64, and camera 0 is the lowest id accepted. The container is tested
    // after this, so a malformed record is reported as such even before set-up.
    if (rec->byte_size != 64 || cam < 0) {
        ZVIVS_IDS_ERR("%s struct byte_size:%d, camera_id:%d\n", tx.size, (int)rec->byte_size, cam);
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->container) {
        ZVIVS_IDS_ERR("param pObj(%p) or %s(%p) is null!\n", (void*)obj, tx.null, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, cam, &t);
    if (st != 0) return st;
    // Object measurement takes this form instead of the control structure used for the behaviour
    // engine: the record's type in bytes 0 to 3, zeroes in 4 to 7, and the data pointer from byte
    // 8. Only the pointer is copied, so the host's data has to stay readable until the send has
    // returned.
    uint8_t form[16];
    memset(form, 0, sizeof(form));
    void* data = zvivs_ptr(rec, kMeaData);
    memcpy(form, &rec->type, 4);
    memcpy(form + 8, &data, sizeof(data));
    // The engine must exist before its entry is added, hence the creation step first. When the
    // camera does not run the algorithm, both steps are skipped and the count stays 0.
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_OBJECT_MEASURE)) {
        if ((st = ZVIVS_IDS_CmdCreateMissing(obj, &t, ZVIVS_VDS_ALGID_OBJECT_MEASURE,
                                             "ObjectMeasure", 0)) != 0)
            return st;
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OBJECT_MEASURE, form);
    }
    // An empty command is not an error: nothing is sent and the host gets 0.
    if (t.prm.count == 0) {
        ZVIVS_IDS_WARN("%s", tx.none);
        return 0;
    }
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0 && tx.camera)
        ZVIVS_IDS_WARN("set camera param failed status=%d !!!\n", st);
    else if (st < 0)
        ZVIVS_IDS_WARN("set measure cal failed status=%d !!!\n", st);
    else
        ZVIVS_IDS_WARN("%s", tx.ok);
    // Reached after a failed send as well; the difference shows only in the log.
    return 0;
}

}  // namespace

extern "C" {

// Hands line calibration data to the behaviour engine, after bringing that engine up to date with
// the camera's current image. Unlike the measurement commands, it returns the status of the send
// to the host.
int32_t ZVIVS_IDS_UpdateAlgorithm_SetCalibrateParam(zvivs_ids_obj_t* obj,
                                                    zvivs_vds_algorithm_t* rec) {
    // The data pointer is fetched only from a non-null record, so the single test below can cover
    // handle, record, data and container without reading through a null pointer.
    const uint8_t* data = rec ? static_cast<const uint8_t*>(zvivs_ptr(rec, kCalData)) : nullptr;
    if (!obj || !rec || !data || !obj->container) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pCaliline(%p) or pCaliline->pCal is null\n",
                      (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, zvivs_i32(rec, kCalCamera), &t);
    if (st != 0) return st;
    // The control points at the calibration data itself and not at the record around it. The cast
    // is needed because the control holds a non-const pointer; this function only reads through
    // it.
    zvivs_sdk_alg_od_control_t c{0, 0, 1024, 0, const_cast<uint8_t*>(data), 8, 0};
    // The status is assigned only when the camera runs the behaviour engine. For other cameras the
    // refresh is skipped, no entry is added and the count test below ends the command with 0.
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_TBA) && (st = refreshEngine(obj, &t, &c)) != 0)
        return st;
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    // Read for the log texts only; the engine has already been given the whole data block.
    int32_t nr = zvivs_i32(data, 8), w = i16(data, 1820), h = zvivs_rd<uint16_t>(data, 1822);
    if (st < 0)
        ZVIVS_IDS_WARN(
            "Set calibrate parameter failed, CID:%d, cali nr:%d, src_img:%d(h), %d(w), status:%d\n",
            t.camera, nr, h, w, st);
    else
        ZVIVS_IDS_WARN(
            "Set calibrate parameter successfully, CID:%d, cali nr:%d, src_img:%d(h), %d(w)\n",
            t.camera, nr, h, w);
    return st;
}

// Follows the line calibration step by step, including the engine refresh, but with the
// rectangle's own command number. The rectangle pointer must be set, although the control carries
// the record and not that pointer.
int32_t ZVIVS_IDS_UpdateAlgorithm_SetCalibrateRectParam(zvivs_ids_obj_t* obj,
                                                        zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !zvivs_ptr(rec, kRectData) || !obj->container) {
        ZVIVS_IDS_ERR(
            "Parameter pObj(%p) or pCaliline(%p) or pCaliline->pcalibrate_rect or "
            "pObj->pIdsContainerObj.pContainerObj is null\n",
            (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, zvivs_i32(rec, kRectCamera), &t);
    // Only a missing channel gets a text here; every other failure of the target lookup returns
    // without a log line from this function.
    if (st == ZVIVS_VDS_ENOCHANNEL)
        ZVIVS_IDS_ERR("chnHanle(%p) is NULL or add channel failed with status:%d!\n", (void*)t.chn,
                      st);
    if (st != 0) return st;
    // The engine receives the whole record, so it finds the rectangle pointer at 40 by itself. The
    // record must therefore stay valid until the send returns.
    zvivs_sdk_alg_od_control_t c{0, 0, 1038, 0, rec, 19, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_TBA) && (st = refreshEngine(obj, &t, &c)) != 0)
        return st;
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0) ZVIVS_IDS_WARN("SetCalibrateRectParam failed status=%d\n", st);
    return st;
}

// Sends a test line to the behaviour engine without refreshing it first, so the test runs against
// the engine as it stands. Set the calibration before testing it.
int32_t ZVIVS_IDS_UpdateAlgorithm_TestCalibrateParam(zvivs_ids_obj_t* obj,
                                                     zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR("Parameter pObj(%p) or pTestCali(%p) is null\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, zvivs_i32(rec, kTestCamera), &t);
    if (st != 0) return st;
    // The value 10 sets this entry apart from the line calibration's 8 and the rectangle's 19; the
    // command number stays 0.
    zvivs_sdk_alg_od_control_t c{0, 0, 0, 0, rec, 10, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_TBA)) ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_TBA, &c);
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    // Test type and end points are read from the record after the send and serve the log only.
    int32_t type = zvivs_i32(rec, 16);
    if (st < 0)
        ZVIVS_IDS_WARN(
            "Test calibrate parameter failed, CID:%d, test type:%d, line:[start:[%d %d], end:[%d "
            "%d]], "
            "status:%d\n",
            t.camera, type, i16(rec, 8), i16(rec, 10), i16(rec, 12), i16(rec, 14), st);
    else
        ZVIVS_IDS_WARN(
            "Test calibrate parameter successfully, CID:%d, test type:%d, line:[start:[%d %d], "
            "end:[%d %d]]\n",
            t.camera, type, i16(rec, 8), i16(rec, 10), i16(rec, 12), i16(rec, 14));
    return st;
}

// Takes the same route as the line test, with no engine refresh, but under command 1039 and with
// the camera id at 32 instead of 24.
int32_t ZVIVS_IDS_UpdateAlgorithm_VerifyCalibrateRectParam(zvivs_ids_obj_t* obj,
                                                           zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec || !obj->container) {
        ZVIVS_IDS_ERR(
            "Parameter pObj(%p) or pTestCaliRect(%p) or pObj->pIdsContainerObj.pContainerObj is "
            "null\n",
            (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, zvivs_i32(rec, kVerifyCamera), &t);
    if (st != 0) return st;
    // Carries the whole record, as the rectangle calibration does; 1039 and 20 here stand against
    // 1038 and 19 there.
    zvivs_sdk_alg_od_control_t c{0, 0, 1039, 0, rec, 20, 0};
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_TBA)) ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_TBA, &c);
    if (t.prm.count == 0) return 0;
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0) ZVIVS_IDS_WARN("VerifyCalibrateRectParam failed status=%d\n", st);
    return st;
}

int32_t ZVIVS_IDS_UpdateAlgorithm_SetCameraParam(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec) {
    static const MeasureTexts kTexts = {"pCameraPrm", "camera_param", true,
                                        "set camera param successfully\n",
                                        "No camera param has been updated\n"};
    return measure(obj, rec, kTexts);
}

int32_t ZVIVS_IDS_UpdateAlgorithm_SetMeasureCalParam(zvivs_ids_obj_t* obj,
                                                     zvivs_vds_algorithm_t* rec) {
    static const MeasureTexts kTexts = {"pMeaCalPrm", "measure_cal", false,
                                        "set measure cal param successfully\n",
                                        "No measure cal has been updated\n"};
    return measure(obj, rec, kTexts);
}

// Translates the host's fusion command to the engine's numbering and sends it with one 64-bit
// value. As with the measurement commands, a failed send is logged but 0 is returned.
int32_t ZVIVS_IDS_UpdateAlgorithm_SetRVFusion(zvivs_ids_obj_t* obj, zvivs_vds_algorithm_t* rec) {
    if (!obj || !rec) {
        ZVIVS_IDS_ERR("param pObj(%p) or pRVFusionCmd(%p) is null!\n", (void*)obj, (void*)rec);
        return ZVIVS_VDS_EPARAM;
    }
    int32_t cam = zvivs_i32(rec, kRvCamera);
    // Checked before the container and before the command is looked at, so a record of another
    // size is refused without its command being used.
    if (rec->byte_size != 64 || cam < 0) {
        ZVIVS_IDS_ERR("rv fusion struct byte_size:%d, camera_id:%d\n", (int)rec->byte_size, cam);
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->container) {
        ZVIVS_IDS_ERR(
            "UpdateAlgorithmInfo -> ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT must call first!\n");
        return ZVIVS_VDS_EPARAM;
    }
    uint32_t cmd = (uint32_t)zvivs_i32(rec, kRvCmd);
    // Host commands 1, 3 and 4 become engine commands 2, 1 and 3. For example, command 3 gives 1.
    // Anything else, 0 and 2 included, gives 0, which can stand for "unsupported" because no
    // accepted command maps to it.
    uint32_t algCmd = cmd == 1 ? 2 : cmd == 3 ? 1 : cmd == 4 ? 3 : 0;
    if (algCmd == 0) {
        ZVIVS_IDS_ERR("Unsupport command %d\n", (int)cmd);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, cam, &t);
    if (st != 0) return st;
    zvivs_sdk_alg_od_control_t c{32, 0, algCmd, 0, nullptr, 0, 0};
    int64_t value = zvivs_rd<int64_t>(rec, kRvValue);
    // Copies the eight bytes from offset 16 bit for bit into the control. The control thus holds
    // the value read from the record and not the record's address.
    memcpy(&c.param, &value, sizeof(value));
    // A missing fusion engine is created here, not left for the first frame. If that fails, the
    // command ends before an entry is added.
    if (ZVIVS_IDS_CmdRuns(&t, ZVIVS_VDS_ALGID_RVFUSION)) {
        if ((st = ZVIVS_IDS_CmdCreateMissing(obj, &t, ZVIVS_VDS_ALGID_RVFUSION, "RVFusion", 0)) !=
            0)
            return st;
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_RVFUSION, &c);
    }
    // Reached when the camera does not run fusion; this counts as done and gives 0.
    if (t.prm.count == 0) {
        ZVIVS_IDS_WARN("No algotithm's rv info has been updated\n");
        return 0;
    }
    st = ZVIVS_IDS_CmdSend(obj, &t);
    if (st < 0)
        ZVIVS_IDS_WARN("set rv info of CID(%d) failed status=%d\n", cam, st);
    else
        ZVIVS_IDS_WARN("set rv info of CID(%d) successfully\n", cam);
    return 0;
}

// Neither argument is read. The status is 0, the same as after a command that was carried out, so
// only the log line shows that nothing was registered.
int32_t ZVIVS_IDS_UpdateAlgorithm_RegCalibrateHandle(zvivs_common_interface_t*,
                                                     zvivs_vds_algorithm_t*) {
    ZVIVS_IDS_WARN("Not support function\n");
    return 0;
}

}  // extern "C"
