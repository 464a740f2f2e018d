// The face workflow's configuration: the algorithm commands it sends, the library list a face
// comparison scene registers through the cascade, and the tags of the face service (rule, regions,
// snapshot policy, scene, enable, format, privacy mask).
#include "app/workflows/workflow_fd_steps.h"

#include <cstring>

#include "app/workflows/wkfl_body.h"

namespace fd {

// A command body (its length checked) as its record.
template <class T>
static T bodyOf(const uint8_t* b) {
    return wkfl::bodyOf<T>(b, sizeof(T));
}

// ---- algorithm commands ----------------------------------------------------------------------
int sendNamed(Fd* o, void* rec, const char* name) {
    int rc = WKFL_faceCmd(&o->alg, rec);
    if (rc != 0)
        FD_LOG(OSA_LOG_ERR, "WKFL_fdConfig: UpdateAlgorithmInfo() %s failed!\n\r", name);
    else if (std::strcmp(name, "spThreshold") == 0)
        FD_LOG(OSA_LOG_INFO,
               "WKFL_fdConfig: UpdateAlgorithmInfo() value %d spThreshold sucess!\n\r",
               static_cast<int>(static_cast<const FD_ALG_WORDS*>(rec)->word[0]));
    else
        FD_LOG(OSA_LOG_INFO, "WKFL_fdConfig: UpdateAlgorithmInfo() %s sucess!\n\r", name);
    return rc;
}

// A 128-byte command of one or two payload words.
int cmd2(Fd* o, uint32_t code, const char* name, uint32_t a, uint32_t b) {
    FD_ALG_WORDS rec{};
    WKFL_frameAlgHead(&rec, sizeof rec, code);
    rec.word[0] = a, rec.word[1] = b;
    return sendNamed(o, &rec, name);
}

// The end of a configuration command: a failed step is logged once, as the command's.
static int configDone(int rc) {
    if (rc == 0) return 0;
    FD_LOG(OSA_LOG_ERR, "face_fd_algConfig error\n");
    return -1;
}

static int spAdapter(Fd* o) {
    if (o->alg.handle == nullptr) return -1;
    FD_ALG_SP_ADAPTER rec{};
    WKFL_frameAlgHead(&rec, sizeof rec, 0x1021);
    rec.yawFilter = o->yawFilter, rec.snapThreshold = o->snapThreshold, rec.quality = o->quality;
    rec.snapMode = o->snapMode, rec.fps = o->fps, rec.optimalTime = o->optimalTime;
    int rc = WKFL_faceCmd(&o->alg, &rec);
    if (rc != 0)
        FD_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo fail! ret:%d\n", rc);
    else
        FD_LOG(OSA_LOG_INFO, "UpdateAlgorithmInfo success\n");
    return rc;
}

static int algEnable(Fd* o, uint8_t en) {
    o->enable = en != 0;
    int rc = 0;
    if (o->alg.handle != nullptr) {
        FD_ALG_ENABLE rec{};
        WKFL_frameAlgHead(&rec, sizeof rec, 0x1006);
        rec.disable = o->enable ? 0 : 1;
        rc = WKFL_faceCmd(&o->alg, &rec);
        if (rc != 0)
            FD_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo (IVEN) fail! Enable:%d, ret:%d\n",
                   o->enable.load(), rc);
        else
            FD_LOG(OSA_LOG_INFO, "UpdateAlgorithmInfo (IVEN) success. Enable:%d\n",
                   o->enable.load());
        zvivs_face_handle_t* h = o->alg.handle;
        if (o->pd->featureTransEn && h->common.GetVersion != nullptr) {
            zvivs_interface_version_t v{};
            v.byte_size = sizeof v;
            int vr = h->common.GetVersion(&h->common, &v);
            if (vr != 0) {
                FD_LOG(OSA_LOG_ERR, "FACE UpdateAlgorithmInfo (GetVersion) fail! ret:%d\n", vr);
            } else if (v.feature_version != nullptr) {
                const char* t = nullptr;
                std::memcpy(&t, reinterpret_cast<const uint8_t*>(v.feature_version) + 8, sizeof t);
                std::memset(o->featureVersion, 0, sizeof o->featureVersion);
                if (t != nullptr) std::memcpy(o->featureVersion, t, strnlen(t, 31));
                FD_LOG(OSA_LOG_INFO, "FACE: featureVersion:%s, version %s\n", o->featureVersion,
                       v.sdk_version != nullptr ? v.sdk_version : "");
            }
        }
    }
    if (o->f.param.OpControl != nullptr)
        o->f.param.OpControl(o->f.param.service, o->enable ? SI_CTRL_START : SI_CTRL_PAUSE);
    return rc;
}

// ---- library registration (face recognition)
// ------------------------------------------------------
int registerDb(void* user, void* data) {
    auto* o = static_cast<Fd*>(user);
    const auto* list = static_cast<const FD_DB_LIST*>(data);
    if (o == nullptr || list == nullptr) return -1;
    uint32_t type = list->head.type;
    if (type != kMsgDbList) {
        FD_LOG(OSA_LOG_WARN, "invalid msgType %d\n", static_cast<int>(type));
        return 0;
    }
    uint32_t n = list->count;
    if (n > kDbMax) {
        FD_LOG(OSA_LOG_ERR, "db is too much %d\n", static_cast<int>(n));
        FD_LOG(OSA_LOG_ERR, "face_fd_registerDb error\n");
        return -1;
    }
    FD_ALG_DB entries[kDbMax];
    OSA_mutexLock(o->f.lock);
    o->dbNum = n;
    for (uint32_t i = 0; i < n; ++i) {
        const FD_DB_ENTRY& d = list->entries[i];
        o->dbs[i] = Db{d.id, d.sim, d.type};
        entries[i] = FD_ALG_DB{1024, o->dbs[i].id, o->dbs[i].sim / 100.0f};
    }
    FD_ALG_DBS rec{};
    WKFL_frameAlgHead(&rec, sizeof rec, 0x1001);
    rec.entries = entries;
    rec.count = n;
    int rc = WKFL_faceCmd(&o->alg, &rec);
    OSA_mutexUnlock(o->f.lock);
    if (rc != 0)
        FD_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo (ACTIVE_DB) fail! ret:%d\n", rc);
    else
        FD_LOG(OSA_LOG_INFO, "UpdateAlgorithmInfo (ACTIVE_DB) success.\n");
    return 0;
}

// ---- commands ----------------------------------------------------------------------------------
static int setRule(Fd* o, const FD_ISET_BODY& b) {
    o->fmin = b.fmin, o->fmax = b.fmax, o->alertThreshold = b.alertThreshold,
    o->fdRuleId = b.ruleId;
    o->featureEnable = b.featureEnable, o->qualityEnable = b.qualityEnable, o->quality = b.quality,
    o->livenessEnable = b.livenessEnable;
    o->snapThreshold = static_cast<uint8_t>(b.snapThreshold * 3 / 10);
    o->snapObjRectEnable = b.snapObjRectEnable, o->faceFeatureEnable = b.faceFeatureEnable;
    uint8_t prevDup = o->duplicateRemovalEn;
    o->duplicateRemovalEn = b.duplicateRemovalEn;
    uint32_t removeTime = b.removeTime, level = b.level;
    o->faceAnalysisMode = b.faceAnalysisMode;
    const ANLS_PD_FACE_CFG& pd = *o->pd;
    uint32_t ft =
        o->livenessEnable
            ? (o->duplicateRemovalEn
                   ? (pd.maxLiveFaceNum < pd.maxFdrFaceNum ? pd.maxLiveFaceNum : pd.maxFdrFaceNum)
                   : pd.maxLiveFaceNum)
            : (o->duplicateRemovalEn ? pd.maxFdrFaceNum : pd.maxFaceNum);
    FD_LOG(OSA_LOG_INFO, "ruleId=%d,livenessEnable=%d,duplicateRemovalEn=%d,ftMaxnum=%d\n",
           static_cast<int>(o->fdRuleId), o->livenessEnable, o->duplicateRemovalEn,
           static_cast<int>(ft));
    int rc = cmd2(o, 0x1009, "ftMaxnum", ft);
    if (rc == 0) rc = cmd2(o, 0x1003, "szFilter", o->fmin, o->fmax);
    if (rc == 0 && prevDup != o->duplicateRemovalEn) {
        FD_ALG_WORDS rec{};
        WKFL_frameAlgHead(&rec, sizeof rec, 0x100D);
        rc = sendNamed(o, &rec, "fdrFlushChannel");
    }
    if (rc == 0 && o->duplicateRemovalEn) {
        if (removeTime < 1 || removeTime > 1440) removeTime = 1;
        uint32_t frames = removeTime * o->fps * 60;
        FD_LOG(OSA_LOG_INFO, "set removeTime:%d, fdrMaxDetFrame:%d\n", static_cast<int>(removeTime),
               static_cast<int>(frames));
        rc = cmd2(o, 0x100B, "fdrMaxDetFrame", frames);
        if (level < 1 || level > 10) level = 1;
        uint32_t thr = level * 5 + 45;
        FD_LOG(OSA_LOG_INFO, "set threshold:%d, fdrThreshold:%d\n", static_cast<int>(level),
               static_cast<int>(thr));
        if (rc == 0) rc = cmd2(o, 0x100C, "fdrThreshold", thr);
    }
    return configDone(rc);
}

// The regions of "ISCN" as regFilter's two blocks, then the sensitivity; a body of too many
// regions or points is refused whole.
static int setIscn(Fd* o, const FD_ISCN_BODY& b) {
    const uint32_t sens = b.sensitivity, maskNum = b.maskNum, detNum = b.detNum;
    if (maskNum > 10) {
        FD_LOG(OSA_LOG_ERR, "too much region :%d\n", static_cast<int>(maskNum));
        return -1;
    }
    if (detNum > 30) {
        FD_LOG(OSA_LOG_ERR, "too much point :%d\n", static_cast<int>(detNum));
        return -1;
    }
    for (uint32_t r = 0; r < maskNum; ++r)
        if (b.masks[r].pointNum > 30) {
            FD_LOG(OSA_LOG_ERR, "too much point :%d\n", static_cast<int>(b.masks[r].pointNum));
            return -1;
        }
    o->iscn = b;
    FD_ALG_DETECT det{};
    det.regionNum = 1, det.pointNum = detNum;
    for (uint32_t i = 0; i < detNum; ++i)
        det.points[i] =
            FD_ALG_POINT{static_cast<uint16_t>(b.det[i].x), static_cast<uint16_t>(b.det[i].y)};
    FD_ALG_MASKS mask{};
    mask.regionNum = maskNum;
    for (uint32_t r = 0; r < maskNum; ++r) {
        const FD_BODY_REGION& src = b.masks[r];
        FD_ALG_MASK_REGION& dst = mask.regions[r];
        dst.pointNum = src.pointNum;
        for (uint32_t i = 0; i < src.pointNum; ++i)
            dst.points[i] = FD_ALG_POINT{static_cast<uint16_t>(src.points[i].x),
                                         static_cast<uint16_t>(src.points[i].y)};
    }
    FD_ALG_REGIONS rec{};
    WKFL_frameAlgHead(&rec, sizeof rec, 0x1004);
    rec.detect = &det, rec.masks = &mask;
    int rc = sendNamed(o, &rec, "regFilter");
    FD_LOG(OSA_LOG_INFO, "update sensitive %d, detect_sen %d\n", static_cast<int>(sens),
           static_cast<int>(sens));
    if (rc == 0) rc = cmd2(o, 0x1008, "sensity", sens);
    return configDone(rc);
}

static int setSpsg(Fd* o, const FD_SPSG_BODY& b) {
    o->snapMode = b.snapMode, o->cutOutMode = b.cutOutMode, o->noSnapCtl = b.noSnapCtl,
    o->optimalTime = b.optimalTime;
    o->imageWidthTimes = b.imageWidthTimes, o->faceHeightTimes = b.faceHeightTimes,
    o->bodyHeightTimes = b.bodyHeightTimes;
    o->maxSnapNum = b.maxSnapNum;
    FD_LOG(OSA_LOG_INFO,
           "set snap mode %d cutOut mode %d noSnapCtl %d opt time %d cutSizeIdx (%f,%f,%f)\n",
           static_cast<int>(o->snapMode), static_cast<int>(o->cutOutMode),
           static_cast<int>(o->noSnapCtl), static_cast<int>(o->optimalTime),
           static_cast<double>(o->imageWidthTimes), static_cast<double>(o->faceHeightTimes),
           static_cast<double>(o->bodyHeightTimes));
    o->sendSnap = o->snapMode == 3 || o->faceAnalysisMode == 1;
    int rc = cmd2(o, 0x1005, "spThreshold", o->snapMode == 0 ? 1 : o->optimalTime * o->fps);
    if (rc == 0) {
        if (o->snapMode == 2) {
            FD_LOG(OSA_LOG_INFO, "set strategy ZVIVS_SP_STRATEGY_TYPE_QUALITY quality %d\n",
                   o->quality);
            rc = cmd2(o, 0x1007, "spStrategy", 3, o->quality);
        } else {
            FD_LOG(OSA_LOG_INFO, "set strategy ZVIVS_SP_STRATEGY_TYPE_N_ONCE value %d\n",
                   static_cast<int>(o->optimalTime * o->fps));
            rc = cmd2(o, 0x1007, "spStrategy", o->faceAnalysisMode == 1 ? 4 : 1,
                      o->optimalTime * o->fps);
        }
    }
    if (configDone(rc) != 0) return -1;
    if (o->snapMode == 0 || o->snapMode == 3) {
        OSA_mutexLock(o->recMutex);
        nodesReset(o);
        OSA_mutexUnlock(o->recMutex);
    }
    o->spsg = b;
    return 0;
}

int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    auto* o = wkfl::as<Fd>(f);
    char t[5];
    WKFL_frameTagText(hdr->tag, t);
    FD_LOG(OSA_LOG_INFO, "[%u] fd receive cmd=%s\n", o->chn, t);
    auto* b = reinterpret_cast<uint8_t*>(hdr + 1);
    auto fits = [&](uint32_t need) {
        if (hdr->bodyLen >= need) return true;
        FD_LOG(OSA_LOG_ERR, "cmd %s body too short(%u < %u)\n", t, hdr->bodyLen, need);
        return false;
    };
    if (o->alg.handle == nullptr) {
        FD_LOG(OSA_LOG_ERR, "fd workflow has not init!\n");
        return -1;
    }
    switch (hdr->tag) {
        case IVF_TAG('I', 'S', 'C', 'E'): {
            if (!fits(sizeof(FD_ISCE_BODY))) return -1;
            const auto sc = bodyOf<FD_ISCE_BODY>(b);
            o->sceneWord = sc.sceneWord, o->yawFilter = sc.yawFilter,
            o->pitchFilter = sc.pitchFilter, o->rollFilter = sc.rollFilter;
            FD_LOG(OSA_LOG_INFO, "Set Scen yaw=%u, pitch=%u, roll=%u \n", o->yawFilter,
                   o->pitchFilter, o->rollFilter);
            if (!o->pd->needAdapter) return 0;
            int rc = spAdapter(o);
            if (rc != 0) FD_LOG(OSA_LOG_ERR, "face_fd_spAdapter error\n");
            return rc;
        }
        case IVF_TAG('I', 'C', 'L', 'S'):
            return 0;
        case IVF_TAG('S', 'U', 'C', 'F'):
            if (!fits(1)) return -1;
            FD_LOG(OSA_LOG_INFO, "DSP Configure info ===> enableFocus [%d]\n", b[0]);
            return 0;
        case IVF_TAG('S', 'P', 'S', 'G'): {
            if (!fits(kSpsgBytes)) return -1;
            bool was = o->enable;
            if (was) algEnable(o, 0);
            int rc = setSpsg(o, bodyOf<FD_SPSG_BODY>(b));
            if (rc == 0 && o->pd->needAdapter) rc = spAdapter(o);
            if (was) algEnable(o, 1);
            return rc;
        }
        case IVF_TAG('G', 'N', 'R', 'L'):
            return debugGnrl(o, b, hdr->bodyLen);
        case IVF_TAG('I', 'S', 'C', 'N'):
            if (!fits(kIscnBytes)) return -1;
            return setIscn(o, bodyOf<FD_ISCN_BODY>(b));
        case IVF_TAG('I', 'V', 'E', 'N'):
            if (!fits(1)) return -1;
            return algEnable(o, b[0]);
        case IVF_TAG('S', 'T', 'A', 'T'): {
            if (!fits(sizeof(FD_STAT_BODY))) return -1;
            const FD_STAT_BODY state{0};  // the algorithm's state
            std::memcpy(b, &state, sizeof state);
            FD_LOG(OSA_LOG_INFO, "alg state %d, algState %d\n", 0, 0);
            return 0;
        }
        case IVF_TAG('I', 'S', 'E', 'T'): {
            if (!fits(sizeof(FD_ISET_BODY))) return -1;
            if (setRule(o, bodyOf<FD_ISET_BODY>(b)) != 0) {
                FD_LOG(OSA_LOG_ERR, "face_fd_setRule error\n");
                return -1;
            }
            return o->pd->needAdapter ? spAdapter(o) : 0;
        }
        case IVF_TAG('S', 'F', 'M', 'T'): {
            if (!fits(sizeof(FD_SFMT_BODY))) return -1;
            const auto fm = bodyOf<FD_SFMT_BODY>(b);
            SI_FORMAT_REQ req{0, o->f.svcCfg.viGrpCfg.fmt[0].imgFormat,
                              static_cast<uint16_t>(o->fps), fm.width, fm.height};
            int rc = o->f.param.OpSetFormat != nullptr
                         ? o->f.param.OpSetFormat(o->f.param.service, &req)
                         : -1;
            if (rc != 0) FD_LOG(OSA_LOG_ERR, "fd:set video format failed.\n");
            return rc;
        }
        case IVF_TAG('I', 'C', 'E', 'X'): {
            if (!fits(sizeof(FD_ICEX_BODY))) return -1;
            const auto px = bodyOf<FD_ICEX_BODY>(b);
            o->privacyEnable = px.enable, o->privacyMask = px.typeMask;
            FD_LOG(OSA_LOG_INFO, "[%d] set privacyMaskParam enable:%d typeMask:%#x\n",
                   static_cast<int>(o->chn), o->privacyEnable, o->privacyMask);
            return 0;
        }
        default:
            FD_LOG(OSA_LOG_ERR, "Unsupport cmd type(%s) for FD!\n", t);
            return -1;
    }
}

}  // namespace fd
