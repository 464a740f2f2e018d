// Detector bridge OD_IVS_CNN_V1: the detector link object's records to the model zoo's
// object-detection service and back.
#include <cstdio>
#include <cstdlib>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/zoo/zv_od_ivs_cnn.h"
#include "plugins/ivs/links/alg/zvivs_alg_inner.h"
#include "plugins/ivs/links/alg/zvivs_alg_module.h"
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"

// The service may be left out of a build: the bridge then fails its Init.
#pragma weak ZV_OD_IVS_CNN_Init
#pragma weak ZV_OD_IVS_CNN_Uninit
#pragma weak OD_IVS_CNN_CalcMemSize
#pragma weak ZV_OD_IVS_CNN_Create
#pragma weak ZV_OD_IVS_CNN_ProcessV1
#pragma weak ZV_OD_IVS_CNN_Destroy
#pragma weak ZVIVS_OD_Control
#pragma weak ZV_OD_IVS_CNN_GetFeatureByLayerid

using namespace zvivs_alg;

namespace {

// Positions in the detector link object's 288-byte create record.
constexpr size_t kRecSize = 288;
// Byte offsets read through rd32, rd64 and rdPtr instead of a struct, so they must stay in step
// with what the link object writes: a shifted offset still yields a plausible number. kCoarse and
// kConfThreshold are read only by Process, from the copy kept in the handle.
enum : size_t {
    kImageType = 4,
    kDayNight = 8,
    kSceneType = 12,
    kModelPath = 16,
    kWord24 = 24,
    kPlatform = 32,
    kSensitivity = 144,
    kMaxDet = 168,
    kCoarse = 180,
    kConfThreshold = 184,
    kUseScene = 208,
    kSceneFunc = 212,
    kSceneSubFunc = 216,
    kSkipFrames = 224,
    kSubScene = 260,
    kChannels = 264,
};

// The handle owns platform and the detector in lib, and Delete gives up both. prm holds plain
// pointers: weight_path still points at the caller's string, while platform_config_ptr points at
// the platform block owned here.
struct Handle {
    void* lib;
    zvivs_od_algorithm_info_t prm;
    zvivs_platform_config_t* platform;
    // Copied as the last step of a successful Create. Process takes the coarse flag, the threshold
    // and the detection limit from it for each batch, so later changes to the caller's record have
    // no effect.
    uint8_t rec[kRecSize];
};

// Bound put on the count the detector reports per picture before objects[] is indexed with it.
constexpr int32_t kLibObjMax = 100;

// Parameter of the skip-frames command (128 bytes): the count at 16.
struct SkipFrame {
    int32_t byte_size;
    int32_t reserved0[3];
    int32_t skip_frame;
    uint8_t reserved1[108];
};

// A weak function that was not linked in has a null address, so each name is tested as a pointer.
// One missing name makes the whole service count as absent, and Init and Create then return
// ZVIVS_VDS_EFAIL without calling it.
bool libraryPresent() {
    return ZV_OD_IVS_CNN_Init && ZV_OD_IVS_CNN_Uninit && OD_IVS_CNN_CalcMemSize &&
           ZV_OD_IVS_CNN_Create && ZV_OD_IVS_CNN_ProcessV1 && ZV_OD_IVS_CNN_Destroy &&
           ZVIVS_OD_Control && ZV_OD_IVS_CNN_GetFeatureByLayerid;
}

int32_t debugReg(const ZVIVS_SDK_DebugCmd* cmd) {
    return ZVIVS_SDK_DebugCmdReg(cmd);
}

// 1 becomes 3, 2 stays 2, and 0 or anything else becomes 1. Used only when the record asks for a
// scene.
int32_t imageLight(int32_t imageType) {
    return imageType == 1 ? 3 : imageType == 2 ? 2 : 1;
}

int32_t flush(Handle* h, int32_t camera) {
    zvivs_alg_flush_t f;
    memset(&f, 0, sizeof(f));
    f.byte_size = sizeof(f);
    f.camera_id = camera;
    return ZVIVS_OD_Control(h->lib, ZVIVS_ALG_CMD_FLUSH, &f);
}

// The feature layers of the last batch into the n results. A layer whose sizes the detector
// answers inconsistently ends the export of this batch: the model is outside input.
int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_V1_GetFeatData(Handle* h, int32_t n, zvivs_od_result_t** results) {
    // Works in three passes: all layer sizes are collected and checked, then the buffers of the n
    // results are made large enough, and only then does the detector fill them layer by layer. A
    // bad size therefore leaves the results untouched.
    zvivs_od_get_feature_size_t q;
    memset(&q, 0, sizeof(q));
    q.byte_size = 128;
    q.layer_id = 0;
    // A detector that refuses the size query or reports no layers exports no features. The answer
    // is still 0, so Process succeeds with its objects alone.
    if (ZVIVS_OD_Control(h->lib, ZVIVS_OD_CMD_GET_FEATURE_SIZE, &q) < 0) return 0;
    int32_t layers = q.block[0].layer_num;
    if (layers <= 0) return 0;
    if (layers > kFeatLayers) {
        ZVIVS_IDS_ERR("feature layer num(%d) is out of range, feature export skipped\n", layers);
        return 0;
    }
    int32_t counts[kFeatLayers][3];
    for (int32_t i = 0; i < layers; ++i) {
        memset(&q, 0, sizeof(q));
        q.byte_size = 128;
        q.layer_id = i;
        int32_t rc = ZVIVS_OD_Control(h->lib, ZVIVS_OD_CMD_GET_FEATURE_SIZE, &q);
        for (int k = 0; k < 3; ++k) counts[i][k] = q.block[k].total;
        // The first size must be at least 1 and the other two come as a pair, both positive or
        // both zero: (256, 4, 4) and (256, 0, 0) pass, (0, 4, 4) and (256, 4, 0) end the export. q
        // is cleared before each query, so a refused one cannot show the previous layer's numbers.
        bool ok =
            rc >= 0 && counts[i][0] >= 1 &&
            ((counts[i][1] > 0 && counts[i][2] > 0) || (counts[i][1] == 0 && counts[i][2] == 0));
        if (!ok) {
            ZVIVS_IDS_ERR(
                "feature size of layer(%d) is inconsistent (%d %d %d, status %d), feature export "
                "skipped\n",
                i, counts[i][0], counts[i][1], counts[i][2], rc);
            return 0;
        }
    }
    zvivs_od_feature_t* layerRecs[kMaxBatch];
    for (int32_t j = 0; j < n; ++j) {
        zvivs_od_result_t* r = results[j];
        r->feat_layer_nr = layers;
        // Capacities in 4-byte elements, three per layer: buffer 1 of layer 2 has slot 2 * 3 + 1 =
        // 7. They are kept with the result so that its buffers can be reused by later batches.
        int32_t* caps = featCaps(r);
        for (int32_t i = 0; i < layers; ++i) {
            uint8_t* layer = r->feat_layers[i];
            for (int k = 0; k < 3; ++k) {
                int32_t want = counts[i][k];
                if (want <= 0) continue;
                void* buf = rdPtr(layer, kFeatBuf[k]);
                // Buffers grow and do not shrink: one with capacity 100 serves a request for 60
                // and is replaced for a request of 150. The old content is not carried over, and
                // on both paths the first want elements are zero before the detector writes.
                if (!buf || caps[i * 3 + k] < want) {
                    memRelease(buf);
                    buf = ZVIVS_SDK_MemCalloc((size_t)want * 4);
                    ZVIVS_IDS_ASSERT(buf);
                    caps[i * 3 + k] = want;
                    wrPtr(layer, kFeatBuf[k], buf);
                } else {
                    memset(buf, 0, (size_t)want * 4);
                }
                wr32(layer, kFeatLen[k], want);
            }
        }
    }
    for (int32_t i = 0; i < layers; ++i) {
        for (int32_t j = 0; j < n; ++j)
            layerRecs[j] = reinterpret_cast<zvivs_od_feature_t*>(results[j]->feat_layers[i]);
        // One call fetches layer i for the whole batch. It names no picture, so layerRecs must
        // keep the order of the pictures last given to ZV_OD_IVS_CNN_ProcessV1 on this handle.
        int32_t rc = ZV_OD_IVS_CNN_GetFeatureByLayerid(h->lib, i, layerRecs, n);
        if (rc < 0) {
            ZVIVS_IDS_ERR(
                "ZVIVS_SDK_ALG_OD_IVS_CNN_V1 get feat data layer(%d) failed for status:%d\n", i,
                rc);
            // Unlike an inconsistent size, this status goes up through Process, although the
            // objects of the batch are already written by then.
            return rc;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Init(void) {
    if (!libraryPresent()) {
        ZVIVS_IDS_ERR("OD IVS CNN init failed, status:%d\n", ZVIVS_VDS_EFAIL);
        return ZVIVS_VDS_EFAIL;
    }
    int32_t rc = ZV_OD_IVS_CNN_Init();
    if (rc != 0) {
        ZVIVS_IDS_ERR("OD IVS CNN init failed, status:%d\n", rc);
        return rc;
    }
    zvivs_alg_debugcmd_reg_t reg;
    memset(&reg, 0, sizeof(reg));
    reg.byte_size = sizeof(reg);
    reg.cbFunc = debugReg;
    // The handle is null because no detector exists yet. A refused registration is only logged and
    // does not fail Init.
    rc = ZVIVS_OD_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg);
    if (rc != 0)
        ZVIVS_IDS_WARN("reg od cnn deubg cmd error: %d\n", rc);
    else
        ZVIVS_IDS_INFO("reg od cnn deubg cmd success\n");
    return 0;
}

int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_V1_DeInit(void) {
    if (!ZV_OD_IVS_CNN_Uninit) return ZVIVS_VDS_EFAIL;
    return ZV_OD_IVS_CNN_Uninit();
}

// Builds the detector's parameters from the record, creates the detector, applies the skip-frame
// setting and hands out the handle only once all of it worked. From the detector's creation on,
// each failing path frees what was built and sets the caller's pointer to null.
int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Create(void** out, void* record) {
    ZVIVS_IDS_ASSERT(out && record);
    const uint8_t* rec = static_cast<const uint8_t*>(record);
    Handle* h = static_cast<Handle*>(ZVIVS_SDK_MemCalloc(sizeof(Handle)));
    if (!h) {
        ZVIVS_IDS_ERR("OD_CNN v1 obj malloc error!\n");
        return ZVIVS_VDS_EFAIL;
    }
    h->platform =
        static_cast<zvivs_platform_config_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_platform_config_t)));
    ZVIVS_IDS_ASSERT(h->platform);
    // The platform block lies inside the caller's record; the copy lets prm point at memory that
    // lives as long as the handle.
    memcpy(h->platform, rec + kPlatform, sizeof(zvivs_platform_config_t));
    zvivs_od_algorithm_info_t& p = h->prm;
    p.byte_size = sizeof(p);
    p.day_night = rd32(rec, kDayNight);
    p.scene_type = rd32(rec, kSceneType);
    p.weight_path = static_cast<const char*>(rdPtr(rec, kModelPath));
    p.word24 = rd64(rec, kWord24);
    p.platform_config_ptr = h->platform;
    p.sensity = rd32(rec, kSensitivity);
    p.image_type = rd32(rec, kImageType);
    p.max_det_num = rd32(rec, kMaxDet);
    ZVIVS_IDS_WARN(
        "OD_IVS_CNN create info: sencetype=%d, max_det_num=%d, image_type=%d, sensity=%d, "
        "model_path=%s\n",
        p.scene_type, p.max_det_num, p.image_type, p.sensity, p.weight_path ? p.weight_path : "");
    // Lives on this stack frame, so p.scene must not keep pointing at it after the return. When
    // the record's scene flag is not 1, p.scene stays null from the zeroed handle.
    zvivs_alg_scene_info_t scene;
    memset(&scene, 0, sizeof(scene));
    if (rd32(rec, kUseScene) == 1) {
        scene.byte_size = sizeof(scene);
        scene.scene = rd32(rec, kSceneType);
        scene.func = rd32(rec, kSceneFunc);
        scene.imagelight = imageLight(rd32(rec, kImageType));
        scene.daynight = rd32(rec, kDayNight);
        scene.sub_func = rd32(rec, kSceneSubFunc);
        scene.subscene = rd32(rec, kSubScene);
        scene.channels = rd32(rec, kChannels);
        p.scene = &scene;
        ZVIVS_IDS_WARN(
            "OD_IVS_CNN create alg_scene: scene=%d, sub_scene=%d, imagelight=%d, func=%d, "
            "sub_func=%d, "
            "channels=%d, daynight=%d.\n",
            scene.scene, scene.subscene, scene.imagelight, scene.func, scene.sub_func,
            scene.channels, scene.daynight);
    }
    int32_t rc = ZVIVS_VDS_EFAIL;
    // Tested again because Create can be called after a failed Init; rc then keeps ZVIVS_VDS_EFAIL
    // and the error path below cleans up.
    if (libraryPresent()) {
        // The size is computed from p, so this has to follow the filling of all its other fields
        // and precede the creation.
        p.memsize = OD_IVS_CNN_CalcMemSize(&p);
        rc = ZV_OD_IVS_CNN_Create(&h->lib, &p);
    }
    p.scene = nullptr;  // only while Create runs
    // A zero status with a null lib is a failure too, since Process, Control and Delete pass
    // h->lib on without testing it.
    if (rc != 0 || !h->lib) {
        ZVIVS_IDS_ERR("ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Create failed, status=%d.\n", rc);
        *out = nullptr;
        memRelease(h->platform);
        memRelease(h);
        return ZVIVS_VDS_EFAIL;
    }
    int32_t skip = rd32(rec, kSkipFrames);
    // For 0 and 1 no command is sent; from 2 on the value goes to the detector. A refusal fails
    // the whole Create and returns the detector's own status, and as the detector exists by now it
    // is destroyed before the memory is freed.
    if (skip > 1) {
        SkipFrame s;
        memset(&s, 0, sizeof(s));
        s.byte_size = sizeof(s);
        s.skip_frame = skip;
        rc = ZVIVS_OD_Control(h->lib, ZVIVS_OD_CMD_SET_SKIP_FRAME, &s);
        if (rc != 0) {
            ZVIVS_IDS_INFO("Set skip frame(%d) failed, status:%d\n", skip, rc);
            ZV_OD_IVS_CNN_Destroy(h->lib);
            memRelease(h->platform);
            memRelease(h);
            *out = nullptr;
            return rc;
        }
    }
    ZVIVS_IDS_WARN("create od ivs cnn(%p) success, max det num:%d\n", (void*)h, p.max_det_num);
    memcpy(h->rec, rec, kRecSize);
    *out = h;
    return 0;
}

// The handle is freed and 0 returned whatever the detector answers, so it must not be used again
// even after a logged failure. The detector goes first, while the platform block it was created
// with still exists.
int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Delete(void* handle) {
    ZVIVS_IDS_ASSERT(handle);
    Handle* h = static_cast<Handle*>(handle);
    int32_t rc = ZV_OD_IVS_CNN_Destroy ? ZV_OD_IVS_CNN_Destroy(h->lib) : ZVIVS_VDS_EFAIL;
    if (rc < 0)
        ZVIVS_IDS_ERR("ZV_OD_IVS_CNN_Destroy failed, handle %p\n", h->lib);
    else
        ZVIVS_IDS_INFO("Delete ZV_OD_IVS_CNN_Destroy Handle %p\n", h->lib);
    memRelease(h->platform);
    memRelease(h);
    return 0;
}

// outputs: an array of `input->num` result-record pointers, cleared by the link object: the
// objects are written field by field over zero.
int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Process(void* handle, void* input, void* outputs,
                                            zvivs_sdk_alg_time_report_t* report) {
    // One detector call covers the batch, then the objects are filtered and renumbered picture by
    // picture, and the feature layers come last. Picture i fills lib[i] and results[i].
    ZVIVS_IDS_ASSERT(handle && input && outputs);
    Handle* h = static_cast<Handle*>(handle);
    OdInput* in = static_cast<OdInput*>(input);
    zvivs_od_result_t** results = static_cast<zvivs_od_result_t**>(outputs);
    int32_t n = in->num;
    ZVIVS_IDS_ASSERT(n >= 1 && n <= kMaxBatch);
    // One scratch area per thread, so handles running on different threads do not overwrite each
    // other. The next call on the same thread reuses it, so nothing may keep a pointer into it.
    static thread_local zvivs_od_result_v1_t lib[kMaxBatch];
    // Only the counts need clearing: objects past a picture's count are never read, and zeroing
    // the whole 8 KB area per picture cost more than the rest of the call.
    for (int32_t i = 0; i < n; ++i) lib[i].num = 0;
    Stopwatch sw(report);
    int32_t rc = ZV_OD_IVS_CNN_ProcessV1(h->lib, in->pics, lib, n);
    sw.add(report, (uint32_t)n, (uint32_t)n);
    // A failed detection appears as a batch without objects and status 0; only the log tells it
    // from an empty scene.
    if (rc < 0) {
        ZVIVS_IDS_ERR("ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Process error! status : %d\r\n", rc);
        for (int32_t i = 0; i < n; ++i) results[i]->obj_nr = 0;
        return 0;
    }
    int32_t coarse = rd32(h->rec, kCoarse);
    int32_t threshold = rd32(h->rec, kConfThreshold);
    int32_t maxDet = rd32(h->rec, kMaxDet);
    // Zero, negative and too large limits all become the maximum, which keeps k within the
    // result's objects.
    if (maxDet < 1 || maxDet > ZVIVS_OD_RESULT_OBJ_MAX) maxDet = ZVIVS_OD_RESULT_OBJ_MAX;
    for (int32_t i = 0; i < n; ++i) {
        zvivs_od_result_t* r = results[i];
        int32_t k = 0;
        int32_t libNum = lib[i].num;
        if (libNum > kLibObjMax) libNum = kLibObjMax;
        // j walks the detector's objects and k the kept ones, so ids stay dense: if object 1 of 0,
        // 1, 2 falls below the threshold, object 2 becomes entry 1 with id 1. A negative count
        // gives no pass and an obj_nr of 0.
        for (int32_t j = 0; j < libNum && k < maxDet; ++j) {
            const uint8_t* s = reinterpret_cast<const uint8_t*>(&lib[i].objects[j]);
            float conf;
            memcpy(&conf, s + 12, 4);
            // The confidence is a fraction and the threshold a percentage: 0.25 against 30 gives
            // 25 and is dropped, 0.5 against 50 is kept because only smaller values are skipped.
            if (conf * 100.0f < (float)threshold) continue;
            // The entry is zero already (see above): clearing it again here was half of this call.
            zvivs_od_obj_t& o = r->objs[k];
            memcpy(o.rect, s, 8);
            o.conf = conf;
            o.det_mode = rd32(s, 36);
            o.sub_type = rd32(s, 40);
            if (coarse) {
                int32_t c = rd32(s, 8);
                // Classes 7 and 8 fold into 3, 9 into 1, 0 stays 0, and every other one, such as
                // 4, gives 2. The extra words of the entry are not filled in this mode and stay
                // zero.
                o.type = (c == 7 || c == 8) ? 3 : c == 9 ? 1 : c == 0 ? 0 : 2;
            } else {
                o.type = rd32(s, 20);
                o.word24[0] = rd32(s, 24);
                o.word24[1] = rd32(s, 28);
                o.word24[2] = rd32(s, 32);
                // Taken from byte 16, ahead of the type at 20, so the four words are not one
                // contiguous block of the source.
                o.word24[3] = rd32(s, 16);
                o.word52 = rd32(s, 44);
                o.word56 = rd32(s, 48);
            }
            o.id = (uint32_t)k;
            ZVIVS_IDS_INFO(
                "OD_IVS_CNN Result: frameId:%d, objIdx:%d, rect:[%d,%d],[%d,%d], type:%d, "
                "conf:%.2lf,  "
                "detmode_type:%d, sub_type:%d, obj_id:%d\n",
                in->pics[i].image_info.index, j, o.rect[0], o.rect[1], o.rect[2], o.rect[3], o.type,
                (double)o.conf, o.det_mode, o.sub_type, k);
            ++k;
        }
        r->obj_nr = k;
    }
    rc = ZVIVS_SDK_ALG_OD_IVS_CNN_V1_GetFeatData(h, n, results);
    if (rc != 0) {
        ZVIVS_IDS_ERR("ZVIVS_SDK_ALG_OD_IVS_CNN_V1 get feat data failed for status:%d\n", rc);
        return rc;
    }
    return 0;
}

// For the flush kind cmd carries the camera number, for the configuration kind it selects a case
// below. Other kinds, unknown commands and several missing parameters are logged and answered with
// 0, so 0 does not prove that the detector was changed.
int32_t ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Control(void* handle, void* control) {
    if (!handle || !control) return ZVIVS_VDS_EFAIL;
    Handle* h = static_cast<Handle*>(handle);
    const zvivs_sdk_alg_od_control_t* c = static_cast<const zvivs_sdk_alg_od_control_t*>(control);
    const uint8_t* prm = static_cast<const uint8_t*>(c->param);
    int32_t rc = 0;
    if (c->kind == ZVIVS_SDK_ALG_CTRL_FLUSH) {
        ZVIVS_IDS_WARN("ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Control CMD_FLUSH\n");
        rc = flush(h, (int32_t)c->cmd);
        if (rc != 0)
            ZVIVS_IDS_ERR("Set OD IVS CNN flush fail, CID:%d status:%d\n", (int)c->cmd, rc);
        else
            ZVIVS_IDS_INFO("Set OD IVS CNN flush success, CID:%d\n", (int)c->cmd);
        return rc;
    }
    if (c->kind != ZVIVS_SDK_ALG_CTRL_CONFIG) {
        ZVIVS_IDS_WARN("Not support this CMD\n");
        return 0;
    }
    switch (c->cmd) {
        case 1:
            if (!prm) {
                ZVIVS_IDS_WARN("OD IVS CNN Region filter can not be null\n");
                return 0;
            }
            rc = ZVIVS_OD_Control(h->lib, ZVIVS_OD_CMD_SET_REGION_FILTER, c->param);
            if (rc != 0)
                ZVIVS_IDS_ERR("Set Region filter failed, status:%d\n", rc);
            else
                ZVIVS_IDS_INFO("Set Region filter success\n");
            return rc;
        case 2:
            ZVIVS_IDS_WARN("ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Control FLUSH_DATA\n");
            return flush(h, 0);
        case 3: {
            int32_t sen = prm ? rd32(prm, 8) : 0;
            ZVIVS_IDS_WARN("ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Control UPDATE_PARAM sen:%d, status:%d\n",
                           sen, 0);
            return 0;
        }
        case 4:
            rc = ZVIVS_OD_Control(h->lib, 26, c->param);
            if (rc != 0) ZVIVS_IDS_ERR("OD IVS CNN get rebuild handle info fail, status:%d\n", rc);
            return rc;
        case 5: {
            if (!prm) {
                ZVIVS_IDS_WARN("Set OD IVS CNN skip frames failed with parameters is null\n");
                return 0;
            }
            // Unlike Create, this case does not test for more than 1, so 0 and 1 reach the
            // detector as well.
            int32_t skip = rd32(prm, 16);
            ZVIVS_IDS_WARN("Set OD IVS CNN skip frames:%d\n", skip);
            SkipFrame s;
            memset(&s, 0, sizeof(s));
            s.byte_size = sizeof(s);
            s.skip_frame = skip;
            rc = ZVIVS_OD_Control(h->lib, ZVIVS_OD_CMD_SET_SKIP_FRAME, &s);
            if (rc != 0)
                ZVIVS_IDS_ERR("OD IVS CNN set skip frames fail, status:%d\n", rc);
            else
                ZVIVS_IDS_INFO("Set OD IVS CNN skip frames success\n");
            return rc;
        }
        case 6:
            if (!prm) {
                ZVIVS_IDS_WARN("OD IVS CNN alg rects can not be null\n");
                return 0;
            }
            rc = ZVIVS_OD_Control(h->lib, ZVIVS_OD_CMD_SET_RECT, c->param);
            if (rc != 0)
                ZVIVS_IDS_ERR("Set alg rects failed, status:%d\n", rc);
            else
                ZVIVS_IDS_INFO("Set alg rects success\n");
            return rc;
        case 7:
            if (!prm) {
                ZVIVS_IDS_WARN("Set OD IVS CNN get feature size failed with parameters is null\n");
                return 0;
            }
            // The caller's own record is passed on because the detector writes its answer into it.
            rc = ZVIVS_OD_Control(h->lib, ZVIVS_OD_CMD_GET_FEATURE_SIZE, c->param);
            if (rc != 0)
                ZVIVS_IDS_ERR("OD IVS CNN get feature size fail, status:%d\n", rc);
            else
                ZVIVS_IDS_INFO("Set OD IVS CNN get feature size success\n");
            return rc;
        case 8:
            if (!prm) {
                ZVIVS_IDS_WARN("OD IVS CNN size filter can not be null\n");
                // The only null test in this switch that answers with an error instead of 0.
                return ZVIVS_VDS_EPARAM;
            }
            rc = ZVIVS_OD_Control(h->lib, 1033, c->param);
            if (rc != 0)
                ZVIVS_IDS_ERR("Set size filter failed, status:%d\n", rc);
            else
                ZVIVS_IDS_INFO("Set size filter success\n");
            return rc;
        case 9: {
            uint8_t rules[64];
            memset(rules, 0, sizeof(rules));
            // A null parameter counts as zero rules, and the return for zero comes before prm is
            // read again below.
            int32_t num = prm ? rd32(prm, 16) : 0;
            ZVIVS_IDS_WARN("OD IVS CNN Update Rule, rule num:%d\n", num);
            if (num == 0) {
                ZVIVS_IDS_WARN("OD IVS CNN Update Zero Rule\n");
                return 0;
            }
            // Only the rule pointer and the count are carried over, into a record that is
            // otherwise zero. The rules themselves are not copied and must stay valid for the
            // call.
            wrPtr(rules, 8, rdPtr(prm, 8));
            wr32(rules, 16, num);
            rc = ZVIVS_OD_Control(h->lib, 1027, rules);
            if (rc != 0)
                ZVIVS_IDS_ERR("OD IVS CNN Update Rule failed, status:%d\n", rc);
            else
                ZVIVS_IDS_INFO("Set OD IVS CNN Update Rule success\n");
            return rc;
        }
        default:
            ZVIVS_IDS_INFO(
                "ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Control input zvivs_sdk_alg_od_control_s::cmd type "
                "error \n");
            return 0;
    }
}

}  // extern "C"

// The entries go by position: Create, Process, Control, Delete, Init, DeInit. The last two share a
// signature, so the compiler would not notice them swapped.
const zvivs_sdk_alg_ops_t OD_IVS_CNN_V1 = {
    ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Create,  ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Process,
    ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Control, ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Delete,
    ZVIVS_SDK_ALG_OD_IVS_CNN_V1_Init,    ZVIVS_SDK_ALG_OD_IVS_CNN_V1_DeInit,
};
