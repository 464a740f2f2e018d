// The face feature extraction workflow, row 6 of the workflow table ("Fe"): one picture at a
// time goes to the face plug-in, which must find exactly one usable face; the feature (1024
// bytes) or the reason for its absence comes back as a plain record. No result thread: the
// plug-in's process-done callback fetches the result, and four fixed queues hold the picture in
// flight, the result records and the one feature buffer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/wkf_box.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_face.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_yuv.h"

#define FE_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x46452020u;
constexpr uint32_t kResultSize = 1068;
constexpr uint32_t kFuncFlags = 0x42B;

struct DataRec {
    uint8_t source;  // 1: a picture of this workflow
    uint8_t pad[7];
    uint8_t desc[WKFL_FRAME_REC_SIZE];
    zvivs_pic_v2_t img;
};

struct ResultRec {
    uint32_t frmSeq;
    uint32_t faceId;
    uint32_t featureLen;
    int32_t status;  // 0 feature, -1 none, -2 no face, -3 several faces, -5 refused
    uint8_t zero[32];
    uint8_t* feature;
};
static_assert(sizeof(ResultRec) == 56, "result record");

struct Fe {
    WKFL_FRAME f;  // first: its magic is the module's
    WKFL_FACE_ALG alg;
    int8_t maxPitch, maxYaw, maxRoll;
    uint32_t minConfidence;
    int32_t minAlignScore, minFaceSize;
    uint8_t enable;
    OSA_QueHndl qData, qResultInfo, qFeature, qResult;
    DataRec* dataBuf;
    ResultRec* resultBuf;
    uint8_t* featureBuf;
    uint8_t faceInfo[128];  // the faceAlgInfo block and its size filter
    uint8_t sizeFilter[128];
};

int makeQueue(uint16_t depth, OSA_QueHndl* q) {
    OSA_QueAttrs a{};
    a.maxElems = depth;
    return OSA_queCreate(&a, q);
}

// A result record for this sequence with the given status, queued for GetResult.
void queueStatus(Fe* o, uint32_t seq, int32_t status) {
    void* p = nullptr;
    int rc = OSA_queGet(o->qResultInfo, &p, OSA_TIMEOUT_NONE);
    if (rc != 0 || p == nullptr) {
        FE_LOG(OSA_LOG_ERR, "get hQueResultInfo fail, status:%d\n", rc);
        return;
    }
    auto* r = static_cast<ResultRec*>(p);
    std::memset(r, 0, sizeof *r);
    r->frmSeq = seq, r->status = status;
    rc = OSA_quePut(o->qResult, r, OSA_TIMEOUT_NONE);
    if (rc != 0) {
        FE_LOG(OSA_LOG_ERR, "put to hQueResult fail, status:%d\n", rc);
        OSA_quePut(o->qResultInfo, r, OSA_TIMEOUT_NONE);
    }
}

void releasePicture(Fe* o, uint32_t seq) {
    int rc = o->f.param.OpReleaseData != nullptr ? o->f.param.OpReleaseData(o->f.param.service, seq)
                                                 : -1;
    if (rc != 0) FE_LOG(OSA_LOG_ERR, "OpReleaseData %u fail, status:%d\n", seq, rc);
}

int sendCmd(Fe* o, void* rec) {
    return WKFL_faceCmd(&o->alg, rec);
}

// ---- plug-in callbacks ---------------------------------------------------------------------
int exceptionCb(void* user, const zvivs_face_except_t* e) {
    if (user == nullptr || e == nullptr) {
        FE_LOG(OSA_LOG_ERR, "inparam invalid\n");
        return -1;
    }
    if (e->name != nullptr)
        FE_LOG(OSA_LOG_ERR,
               "alg is error !!!! runningMs %d, algId %d, algName %s, pid %d, tid %d\n",
               static_cast<int>(e->runningMs), e->algId, e->name, e->pid, e->tid);
    else
        FE_LOG(OSA_LOG_ERR, "alg is error !!!! runningMs %d, algId %d, pid %d, tid %d\n",
               static_cast<int>(e->runningMs), e->algId, e->pid, e->tid);
    return 0;
}

const zvivs_obj_attr_t* attrAt(const zvivs_pub_obj_info_t* obj, int i) {
    return obj->attr_data[i];
}

// Judges the one object of a result into the record; returns when a check refuses the face.
void judgeFace(Fe* o, const zvivs_vds_result_t* res, const zvivs_pub_obj_info_t* obj,
               ResultRec* r) {
    const zvivs_pic_v2_t* img = res->image;
    int32_t w = (std::abs(obj->rect[2] - obj->rect[0]) * img->width) >> 10;
    int32_t h = (std::abs(obj->rect[3] - obj->rect[1]) * img->height) >> 10;
    FE_LOG(OSA_LOG_INFO, "face size %d pix, %d pix\n", w, h);
    if (o->minFaceSize >= 1 && (w <= o->minFaceSize || h <= o->minFaceSize)) {
        FE_LOG(OSA_LOG_ERR, "fe fail, face too small, minFaceSize:%d\n", o->minFaceSize);
        r->status = -5;
        return;
    }
    int n = obj->attr_num;
    if (n < 0) n = 0;
    if (n > ZVIVS_OBJ_ATTR_MAX) n = ZVIVS_OBJ_ATTR_MAX;
    for (int i = 0; i < n; ++i) {
        const zvivs_obj_attr_t* a = attrAt(obj, i);
        if (a == nullptr) continue;
        if (a->attrType == ZVIVS_FACE_ATTR_DETECT) {
            const auto* d = reinterpret_cast<const zvivs_face_attr_detect_t*>(a);
            FE_LOG(OSA_LOG_INFO, "face confidence %d\n", d->confidence);
            FE_LOG(OSA_LOG_INFO, "face align_score %d\n", d->align);
            bool confOk =
                o->minConfidence == 0 ||
                (d->confidence > 0 && static_cast<uint32_t>(d->confidence) > o->minConfidence);
            bool alignOk = o->minAlignScore < 1 || d->align > o->minAlignScore;
            if (!confOk || !alignOk) {
                FE_LOG(OSA_LOG_ERR,
                       "fe fail, face low quality, min confidence %d, min align_score %d\n",
                       static_cast<int>(o->minConfidence), o->minAlignScore);
                r->status = -5;
                return;
            }
        } else if (a->attrType == ZVIVS_FACE_ATTR_POSE) {
            const auto* p = reinterpret_cast<const zvivs_face_attr_pose_t*>(a);
            int pitch = std::abs(p->pitch), yaw = std::abs(p->yaw), roll = std::abs(p->roll);
            FE_LOG(OSA_LOG_INFO, "face pose(PYR) %d,%d,%d\n", pitch, yaw, roll);
            if ((o->maxPitch > 0 && o->maxPitch < pitch) || (o->maxYaw > 0 && o->maxYaw < yaw) ||
                (o->maxRoll > 0 && o->maxRoll < roll)) {
                FE_LOG(OSA_LOG_ERR, "fe fail, face angle too big, max angle(PYR) %d,%d,%d\n",
                       o->maxPitch, o->maxYaw, o->maxRoll);
                r->status = -5;
                return;
            }
        } else if (a->attrType == ZVIVS_FACE_ATTR_FEATURE) {
            const auto* f = reinterpret_cast<const zvivs_attr_feature_t*>(a);
            FE_LOG(OSA_LOG_INFO, "face featureSize %d\n", f->length);
            r->faceId = obj->id;
            if (f->feature == nullptr || f->length <= 0 || f->length > ZVIVS_FACE_FEATURE_LEN ||
                r->feature != nullptr)
                continue;
            void* buf = nullptr;
            if (OSA_queGet(o->qFeature, &buf, OSA_TIMEOUT_NONE) != 0 || buf == nullptr) continue;
            std::memcpy(buf, f->feature, static_cast<size_t>(f->length));
            r->feature = static_cast<uint8_t*>(buf);
            r->featureLen = static_cast<uint32_t>(f->length);
            r->status = 0;
        }
    }
}

int processDoneCb(void* user) {
    auto* o = static_cast<Fe*>(user);
    if (o == nullptr) {
        FE_LOG(OSA_LOG_ERR, "invalid args, cbCtx:%p\n", user);
        return -1;
    }
    zvivs_face_handle_t* h = o->alg.handle;
    if (h == nullptr || h->GetResultsV2 == nullptr) return -1;
    int32_t done = 0;
    int rc = 0;
    do {
        zvivs_vds_result_t* list[1] = {nullptr};
        int32_t nums = 1;
        done = 1;
        rc = h->GetResultsV2(h, &nums, list, &done);
        if (rc != 0 || nums != 1 || list[0] == nullptr) {
            FE_LOG(OSA_LOG_ERR, "GetResultsV2 fail, status:%d nums:%d\n", rc, nums);
            queueStatus(o, 0, -1);
            break;
        }
        zvivs_vds_result_t* res = list[0];
        auto* data = res->image != nullptr ? static_cast<DataRec*>(res->image->priv) : nullptr;
        if (data == nullptr) {
            FE_LOG(OSA_LOG_ERR, "no pPic\n");
            if (h->ReleaseResults != nullptr) h->ReleaseResults(h, 1, list);
            break;
        }
        if (data->source != 1) FE_LOG(OSA_LOG_ERR, "unsupport dataFrom %d\n", data->source);
        void* p = nullptr;
        int qrc = OSA_queGet(o->qResultInfo, &p, OSA_TIMEOUT_NONE);
        if (qrc != 0 || p == nullptr) {
            FE_LOG(OSA_LOG_ERR, "get hQueResultInfo fail, status:%d\n", qrc);
        } else {
            auto* r = static_cast<ResultRec*>(p);
            std::memset(r, 0, sizeof *r);
            r->frmSeq = WKFL_rd32(data->desc + 16);
            r->status = -1;
            if (res->obj_nr <= 0 || res->obj_ptr == nullptr) {
                FE_LOG(OSA_LOG_ERR, "fe fail, zero face\n");
                r->status = -2;
            } else if (res->obj_nr >= 2) {
                FE_LOG(OSA_LOG_ERR, "fe fail, multi face %d\n", res->obj_nr);
                r->status = -3;
            } else {
                judgeFace(o, res, res->obj_ptr, r);
            }
            if (r->status != 0 && r->feature != nullptr) {
                OSA_quePut(o->qFeature, r->feature, OSA_TIMEOUT_NONE);
                r->feature = nullptr, r->featureLen = 0;
            }
            qrc = OSA_quePut(o->qResult, r, OSA_TIMEOUT_NONE);
            if (qrc != 0) {
                FE_LOG(OSA_LOG_ERR, "put to hQueResult fail, status:%d\n", qrc);
                if (r->feature != nullptr) OSA_quePut(o->qFeature, r->feature, OSA_TIMEOUT_NONE);
                OSA_quePut(o->qResultInfo, r, OSA_TIMEOUT_NONE);
            }
        }
        int rr = h->ReleaseResults != nullptr ? h->ReleaseResults(h, 1, list) : -1;
        if (rr != 0) FE_LOG(OSA_LOG_ERR, "ReleaseResults fail, status:%d\n", rr);
    } while (done == 0);
    return rc;
}

int releaseFrameCb(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* o = static_cast<Fe*>(user);
    if (o == nullptr || images == nullptr || count <= 0) {
        FE_LOG(OSA_LOG_ERR, "invalid args, cbCtx:%p image:%p nums:%d\n", user,
               static_cast<void*>(images), count);
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (images[i] == nullptr) continue;
        auto* data = static_cast<DataRec*>(images[i]->priv);
        if (data == nullptr) continue;
        releasePicture(o, WKFL_rd32(data->desc + 16));
        int rc = OSA_quePut(o->qData, data, OSA_TIMEOUT_NONE);
        if (rc != 0) FE_LOG(OSA_LOG_ERR, "put hQueDataInfo fail, status:%d\n", rc);
    }
    return 0;
}

// ---- set-up and teardown ---------------------------------------------------------------------
// The plug-in goes first; while it keeps its handle everything it can reach stays.
int detach(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fe>(f);
    int d = 0, u = 0;
    if (WKFL_faceClose(&o->alg, &d, &u) != 0) {
        FE_LOG(OSA_LOG_ERR, "Destroy fail, status:%d\n", d);
        return -1;
    }
    if (u != 0) FE_LOG(OSA_LOG_ERR, "ZVIVS_FACE_Deinit fail, status:%d\n", u);
    return 0;
}

void release(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fe>(f);
    if (o->qData != nullptr) OSA_queDelete(o->qData);
    if (o->qResultInfo != nullptr) OSA_queDelete(o->qResultInfo);
    if (o->qFeature != nullptr) OSA_queDelete(o->qFeature);
    if (o->qResult != nullptr) OSA_queDelete(o->qResult);
    if (o->dataBuf != nullptr) OSA_memUFree(o->dataBuf);
    if (o->resultBuf != nullptr) OSA_memUFree(o->resultBuf);
    if (o->featureBuf != nullptr) OSA_memUFree(o->featureBuf);
}

int setup(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fe>(f);
    if (makeQueue(1, &o->qData) != 0) return FE_LOG(OSA_LOG_ERR, "create hQueDataInfo fail\n"), -1;
    o->dataBuf = static_cast<DataRec*>(OSA_memUCallocAlign(sizeof(DataRec), 0));
    if (o->dataBuf == nullptr) return FE_LOG(OSA_LOG_ERR, "alloc pDataInfoBuf fail\n"), -1;
    if (OSA_quePut(o->qData, o->dataBuf, OSA_TIMEOUT_NONE) != 0)
        return FE_LOG(OSA_LOG_ERR, "put hQueDataInfo fail\n"), -1;
    if (makeQueue(2, &o->qResultInfo) != 0)
        return FE_LOG(OSA_LOG_ERR, "create hQueResultInfo fail\n"), -1;
    o->resultBuf = static_cast<ResultRec*>(OSA_memUCallocAlign(2 * sizeof(ResultRec), 0));
    if (o->resultBuf == nullptr) return FE_LOG(OSA_LOG_ERR, "alloc pResultInfoBuf fail\n"), -1;
    for (int i = 0; i < 2; ++i)
        if (OSA_quePut(o->qResultInfo, &o->resultBuf[i], OSA_TIMEOUT_NONE) != 0)
            return FE_LOG(OSA_LOG_ERR, "put hQueResultInfo fail\n"), -1;
    if (makeQueue(1, &o->qFeature) != 0)
        return FE_LOG(OSA_LOG_ERR, "create hQueFeatureInfo fail\n"), -1;
    o->featureBuf = static_cast<uint8_t*>(OSA_memUCallocAlign(ZVIVS_FACE_FEATURE_LEN, 0));
    if (o->featureBuf == nullptr) return FE_LOG(OSA_LOG_ERR, "alloc pFeatureInfoBuf fail\n"), -1;
    if (OSA_quePut(o->qFeature, o->featureBuf, OSA_TIMEOUT_NONE) != 0)
        return FE_LOG(OSA_LOG_ERR, "put pFeatureInfoBuf fail\n"), -1;
    if (makeQueue(2, &o->qResult) != 0) return FE_LOG(OSA_LOG_ERR, "create hQueResult fail\n"), -1;
    return 0;
}

WKFL_FACE_ALG* faceOf(WKFL_FRAME* f) {
    return &wkfl::as<Fe>(f)->alg;
}

int feCaps(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fe>(f);
    const ANLS_PD_FACE_CFG& pd = o->f.pdCfg.u.face;
    zvivs_face_caps_t& c = o->alg.caps;
    c.byte_size = sizeof c;
    c.max_image_width = o->f.svcCfg.viGrpCfg.fmt[0].imgWidth;
    c.max_image_height = o->f.svcCfg.viGrpCfg.fmt[0].imgHeight;
    c.max_channel_nr = 1, c.schedule_mode = ZVIVS_SCHEDULE_ASYNC, c.func_flags = kFuncFlags;
    c.maxObjNum = pd.maxObjNum, c.mallocSize = pd.mallocSize, c.feature_type = pd.featureType;
    return 0;
}

// The face record, before the callbacks.
int feCreated(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fe>(f);
    uint8_t info[256] = {};
    WKFL_wr32(info, 256), WKFL_wr32(info + 4, 0x1000);
    WKFL_wr32(info + 8, 45), WKFL_wr32(info + 24, 60), WKFL_wr32(info + 32, 2);
    std::memset(o->faceInfo, 0, sizeof o->faceInfo);
    std::memset(o->sizeFilter, 0, sizeof o->sizeFilter);
    WKFL_frameAlgHead(o->sizeFilter, 128, 0x1003);
    WKFL_wr32(o->sizeFilter + 8, 26), WKFL_wr32(o->sizeFilter + 12, 1024);
    WKFL_wrPtr(o->faceInfo + 16, o->sizeFilter);
    WKFL_wrPtr(info + 40, o->faceInfo);
    WKFL_wr32(info + 52, 12), WKFL_wr32(info + 56, 1), WKFL_wr32(info + 68, 1);
    const int rc = sendCmd(o, info);
    if (rc != 0) return FE_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo fail, status:%d\n", rc), -1;
    return 0;
}

// The exception callback, after the others.
int feReady(WKFL_FRAME* f) {
    auto* o = wkfl::as<Fe>(f);
    zvivs_face_debug_reg_t reg{reinterpret_cast<void*>(exceptionCb), o, 1000, 1000};
    zvivs_face_handle_t* h = o->alg.handle;
    const int rc = h->common.RegisterExceptionCb != nullptr
                       ? h->common.RegisterExceptionCb(&h->common, &reg)
                       : -1;
    if (rc != 0) return FE_LOG(OSA_LOG_ERR, "reg debugCb fail, status:%d\n", rc), -1;
    return 0;
}

const wkfl::Callback kFaceCallbacks[] = {
    {WKFL_FACE_SLOT(RegProcessDoneCallBack), reinterpret_cast<void*>(processDoneCb),
     wkfl::err("reg resultCb fail, status:%d\n")},
    {WKFL_FACE_SLOT(RegReleaseFrameCallBack), reinterpret_cast<void*>(releaseFrameCb),
     wkfl::err("reg releaseCb fail, status:%d\n")},
};

// The face plug-in: open, Init under the shared lock, GetCap, the create record, CreateHandle,
// the face record, the callbacks.
const wkfl::Plugin kPlugin = {
    .open = wkfl::err("open %s fail\n", wkfl::Args::Tag),
    .init = wkfl::err("ZVIVS_FACE_Init error %d\n"),
    .getCap = wkfl::err("ZVIVS_FACE_GetCap error %d\n"),
    .create = wkfl::err("pFaceCreateHandle fail, status:%d\n"),
    .cfgEnv = wkfl::err("setenv IVS_CFG_FILE fail\n"),
    .more = kFaceCallbacks,
    .moreNum = sizeof kFaceCallbacks / sizeof kFaceCallbacks[0],
    .caps = feCaps,
    .created = feCreated,
    .ready = feReady,
    .face = faceOf,
};

int start(WKFL_FRAME* f) {
    const ANLS_PD_FACE_CFG& pd = f->pdCfg.u.face;
    return wkfl::plugin(f, kPlugin, {pd.pAlgLibPath, pd.pCfgFilePath, true, wkfl::CfgMode::Env});
}

// ---- commands ------------------------------------------------------------------------------
int cfgIven(Fe* o, const uint8_t* body) {
    o->enable = WKFL_rd32(body) != 0;
    if (o->f.param.OpControl != nullptr)
        o->f.param.OpControl(o->f.param.service, o->enable ? SI_CTRL_START : SI_CTRL_PAUSE);
    if (o->alg.handle == nullptr) return 0;
    uint8_t rec[128] = {};
    WKFL_frameAlgHead(rec, 128, 0x1006);
    WKFL_wr32(rec + 16, o->enable ? 0 : 1);
    int rc = sendCmd(o, rec);
    if (rc != 0)
        FE_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo fail, status:%d\n", rc);
    else
        FE_LOG(OSA_LOG_INFO, "UpdateAlgorithmInfo success\n");
    return rc;
}

int cfgRevx(Fe* o, uint8_t* body) {
    zvivs_face_handle_t* h = o->alg.handle;
    if (h == nullptr) return 0;
    zvivs_interface_version_t v{};
    v.byte_size = sizeof v;
    int rc = h->common.GetVersion != nullptr ? h->common.GetVersion(&h->common, &v) : -1;
    if (rc != 0) {
        FE_LOG(OSA_LOG_ERR, "GetVersion fail! status:%d\n", rc);
        return rc;
    }
    char text[33] = {};
    const uint8_t* fv = reinterpret_cast<const uint8_t*>(v.feature_version);
    if (fv != nullptr) {
        const char* t = nullptr;
        std::memcpy(&t, fv + 8, sizeof t);
        if (t != nullptr) std::memcpy(text, t, strnlen(t, 32));
    }
    uint32_t number =
        std::strlen(text) > 4 ? static_cast<uint32_t>(std::strtoul(text + 4, nullptr, 10)) : 0;
    std::memset(body, 0, 64);
    WKFL_wr16(body + 2, ZVIVS_FACE_FEATURE_LEN);
    WKFL_wr32(body + 4, 1);
    WKFL_wr32(body + 8, number);
    FE_LOG(OSA_LOG_INFO, "FE version %s\n", text);
    FE_LOG(OSA_LOG_INFO, "FE version vender:%d ver:%d\n", 1, static_cast<int>(number));
    return 0;
}

int cmdIsce(Fe*, const uint8_t*) {
    FE_LOG(OSA_LOG_INFO, "in CMD_TYPE_ISCE do nothing\n");
    return 0;
}

int cmdIset(Fe* o, const uint8_t* body) {
    o->maxPitch = static_cast<int8_t>(body[0]), o->maxYaw = static_cast<int8_t>(body[1]),
    o->maxRoll = static_cast<int8_t>(body[2]);
    o->minConfidence = WKFL_rd32(body + 4);
    o->minAlignScore = static_cast<int32_t>(WKFL_rd32(body + 8));
    o->minFaceSize = static_cast<int32_t>(WKFL_rd32(body + 12));
    FE_LOG(OSA_LOG_INFO, "set angle(%d, %d, %d) confidence %d, alignScore %d, minFaceSize %d\n",
           o->maxPitch, o->maxYaw, o->maxRoll, static_cast<int>(o->minConfidence), o->minAlignScore,
           o->minFaceSize);
    return 0;
}

int cmdSevx(Fe* o, uint8_t* body) {
    std::memset(body, 0, 32);
    body[0] = 1, body[1] = o->f.pdCfg.u.face.featureType;
    return 0;
}

const wkfl::Cmd kCmds[] = {
    {IVF_TAG('I', 'S', 'C', 'E'), 0, wkfl::cmd<cmdIsce>},
    {IVF_TAG('I', 'V', 'E', 'N'), 4, wkfl::cmd<cfgIven>},
    {IVF_TAG('I', 'S', 'E', 'T'), 16, wkfl::cmd<cmdIset>},
    {IVF_TAG('r', 'e', 'v', 'x'), 64, wkfl::cmd<cfgRevx>},
    {IVF_TAG('s', 'e', 'v', 'x'), 32, wkfl::cmd<cmdSevx>},
};

}  // namespace

namespace {

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* o = wkfl::as<Fe>(f);
    void* p = nullptr;
    int rc = OSA_queGet(o->qData, &p, OSA_TIMEOUT_NONE);
    auto fail = [&](DataRec* rec) {
        if (rec != nullptr) OSA_quePut(o->qData, rec, OSA_TIMEOUT_NONE);
        releasePicture(o, d->frmSeq);
        queueStatus(o, d->frmSeq, -1);
        return -1;
    };
    if (rc != 0 || p == nullptr) {
        FE_LOG(OSA_LOG_ERR, "get hQueDataInfo fail, status:%d\n", rc);
        return fail(nullptr);
    }
    auto* rec = static_cast<DataRec*>(p);
    std::memset(rec, 0, sizeof *rec);
    rec->source = 1;
    std::memcpy(rec->desc, d, WKFL_FRAME_REC_SIZE);
    int cs = d->format == ZVOP_YUV_FMT_NV21 ? 15 : (d->format == ZVOP_YUV_FMT_NV12 ? 12 : 0);
    if (cs == 0 || d->virAddr == 0) {
        FE_LOG(OSA_LOG_ERR, "### ivs_vds's algorithm capture don't support this format[%u]!\n",
               d->format);
        return fail(rec);
    }
    zvivs_pic_v2_t& img = rec->img;
    const uint64_t plane = static_cast<uint64_t>(d->stride) * d->height;
    img.width = d->width, img.height = d->height, img.stride = d->stride, img.channel = 0;
    img.color_space = cs, img.uv_stride = d->stride, img.fps = 100;
    img.buffer_addr1.addr1 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr));
    img.buffer_addr1.addr2 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr + plane));
    img.buffer_addr2.addr1 = static_cast<uintptr_t>(d->phyAddr);
    img.buffer_addr2.addr2 = d->phyAddr != 0 ? static_cast<uintptr_t>(d->phyAddr + plane) : 0;
    img.priv = rec;
    img.byte_size = sizeof img;
    img.index = d->frmSeq;
    zvivs_face_handle_t* h = o->alg.handle;
    int32_t count = 1;
    zvivs_pic_v2_t* list[1] = {&img};
    rc = h != nullptr && h->ProcessImageMulti != nullptr
             ? h->ProcessImageMulti(h, &count, list, nullptr)
             : -1;
    if (rc != 0) {
        FE_LOG(OSA_LOG_ERR, "ProcessImageMulti fail, status:%d\n", rc);
        return fail(rec);
    }
    return 0;
}

// The result record of the next picture, with its feature.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* o = wkfl::as<Fe>(f);
    void* p = nullptr;
    int rc = OSA_queGet(o->qResult, &p, waitMs);
    if (rc != 0 || p == nullptr) return rc != 0 ? rc : -1;
    auto* r = static_cast<ResultRec*>(p);
    auto* b = static_cast<uint8_t*>(out);
    std::memset(b, 0, 52);
    WKFL_wr32(b, 52 + r->featureLen);
    WKFL_wr32(b + 8, r->frmSeq), WKFL_wr32(b + 12, r->faceId), WKFL_wr32(b + 16, r->featureLen);
    WKFL_wr32(b + 20, static_cast<uint32_t>(r->status));
    if (r->feature != nullptr) {
        std::memcpy(b + 52, r->feature, r->featureLen);
        rc = OSA_quePut(o->qFeature, r->feature, OSA_TIMEOUT_NONE);
        if (rc != 0) FE_LOG(OSA_LOG_ERR, "put hQueFeatureInfo fail, status:%d\n", rc);
    }
    rc = OSA_quePut(o->qResultInfo, r, OSA_TIMEOUT_NONE);
    if (rc != 0) FE_LOG(OSA_LOG_ERR, "put hQueResultInfo fail, status:%d\n", rc);
    return 0;
}

const wkfl::Line kInvalid = wkfl::err("invalid args, hWkf:%p pData:%p\n", wkfl::Args::Ptrs);

const WKFL_MODULE kFe = {
    .k = {"fe", "%s_%u", kMagic, 1, "", -1, nullptr, nullptr},
    .alloc = wkfl::allocOf<Fe>,
    .free = wkfl::freeOf<Fe>,
    .noObject = wkfl::err("alloc pObj fail\n"),
    .pdBySvcScene = true,
    .pdByChannel = false,
    .svcCfg = wkfl::err("ANLS_svcCfgGet fail\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo fail\n"),
    .setup = setup,
    .start = start,
    .detach = detach,
    .release = release,
    .received = wkfl::info("Fe receive cmd=%s\n", wkfl::Args::Tag),
    .shortBody = wkfl::err("cmd %s body too short(%u < %u)\n", wkfl::Args::TagLen),
    .unknown = wkfl::err("Unsupport cmd type(%s) for FE!\n", wkfl::Args::Tag),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .cfgLocked = false,
    .nullFrame = kInvalid,
    .nullOut = kInvalid,
    .feed = feed,
    .result = result,
    .resultSize = static_cast<int32_t>(kResultSize),
    .badSize = static_cast<int32_t>(kResultSize),
    .cpuMask = 0x2,
};

}  // namespace

extern "C" const WkfBox* WKFL_feRow(void) {
    return wkfl::rowOf<kFe>();
}
