// The work-suit feature workflow, row 18 of the workflow table ("Wsfe"): a work-suit plug-in runs
// synchronously on each frame; for every person of the configured type the result holds the box,
// the work-suit feature and, for 1920 x 1080 panorama frames, a JPEG picture of the person cut out
// of the frame. No result thread, fmm block or console: Process fills the one result memory and
// hands the frame to a one-deep queue, GetResult copies the result and gives the frame back.
#include <cstdio>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/wkf_box.h"
#include "app/jpeg/JpegEncoder.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_table.h"
#include "platform/sdk/zvop_yuv.h"

#define WSFE_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

constexpr uint32_t kMagic = 0x57534645u;
constexpr uint32_t kScene = 53;
constexpr uint32_t kPersonsMax = 5;
constexpr uint32_t kFeatureMax = 3180;
constexpr uint32_t kPictureMax = 524288;
constexpr uint32_t kHead = 132;
constexpr uint32_t kPanoW = 1920, kPanoH = 1080;
constexpr uint32_t kWorkBytes = kPanoW * kPanoH * 3 / 2;  // 3,110,400
constexpr uint32_t kSizeScene = 2637600;
constexpr uint32_t kSizeOther = 3344;

struct WsFe {
    WKFL_FRAME f;  // first: its magic is the module's
    uint32_t scene;
    uint8_t enable;
    uint32_t targetType;
    uint32_t imageSort;  // 0 panorama, 1 small picture
    uint8_t desc[WKFL_FRAME_REC_SIZE];
    zvivs_pic_v2_t img;
    uint8_t* regionReq;  // 128 bytes
    uint8_t* regionRec;  // 1152 bytes
    uint8_t* result;     // GetResultSize bytes
    uint32_t resultSize;
    uint8_t* work;      // scene 53: one 1920 x 1080 planar 4:2:0 picture
    OSA_QueHndl queue;  // the finished frame (its sequence); f.lock: the settings, and the
                        // result memory between Process and GetResult
    uint8_t pending;    // the result memory holds a frame GetResult has not copied yet
    uint32_t pendingSeq;
};

uint32_t sizeOf(uint32_t scene) {
    return scene == kScene ? kSizeScene : kSizeOther;
}

void releaseResources(WsFe* o) {
    if (o->queue != nullptr) OSA_queDelete(o->queue), o->queue = nullptr;
    if (o->result != nullptr) IVF_memFree(o->result), o->result = nullptr;
    if (o->work != nullptr) OSA_memUFree(o->work), o->work = nullptr;
    if (o->regionReq != nullptr) OSA_memUFree(o->regionReq), o->regionReq = nullptr;
    if (o->regionRec != nullptr) OSA_memUFree(o->regionRec), o->regionRec = nullptr;
    WSFE_LOG(OSA_LOG_INFO, "%s accomplish\n", "wsfe_releaseResources");
}

int createResources(WsFe* o) {
    if (o->scene == kScene) {
        o->work = static_cast<uint8_t*>(OSA_memUCallocAlign(kWorkBytes, 0));
        if (o->work == nullptr) return WSFE_LOG(OSA_LOG_ERR, "OSA_memCalloc failed\n"), -1;
    }
    o->resultSize = sizeOf(o->scene);
    o->result = static_cast<uint8_t*>(IVF_memAlloc(o->resultSize));
    if (o->result == nullptr) return WSFE_LOG(OSA_LOG_ERR, "IVF_memAlloc failed\n"), -1;
    std::memset(o->result, 0, o->resultSize);
    o->regionReq = static_cast<uint8_t*>(OSA_memUCallocAlign(128, 0));
    o->regionRec = static_cast<uint8_t*>(OSA_memUCallocAlign(1152, 0));
    if (o->regionReq == nullptr || o->regionRec == nullptr)
        return WSFE_LOG(OSA_LOG_ERR, "OSA_memCalloc failed\n"), -1;
    OSA_QueAttrs a{};
    a.maxElems = 1;
    if (OSA_queCreate(&a, &o->queue) != 0)
        return WSFE_LOG(OSA_LOG_ERR, "OSA_queCreate failed\n"), -1;
    WSFE_LOG(OSA_LOG_INFO, "%s accomplish\n", "wsfe_createResources");
    return 0;
}

wkfl::Files files(const WKFL_FRAME* f) {
    return {f->pdCfg.u.wsm.pAlgLibPath, f->pdCfg.u.wsm.pCfgFilePath};
}

// A synchronous picture plug-in: the capability record as the workflow asks it, with the
// configuration file in it.
int amendCaps(WKFL_FRAME* f) {
    zvivs_caps_t& c = f->caps;
    std::memset(&c, 0, sizeof c);
    c.byte_size = sizeof c;
    c.schedule_mode = ZVIVS_SCHEDULE_SYNC;
    c.batch_size = 1;
    c.scene_mask = 64;
    c.source_mode = ZVIVS_SOURCE_PICTURE;
    if (WKFL_vdsCfgInCaps(f, f->pdCfg.u.wsm.pCfgFilePath) == 0) return 0;
    WSFE_LOG(OSA_LOG_ERR, "pVdsCreateHandle failed with: [%d]\n", -1);
    return -1;
}

int ready(WKFL_FRAME* f) {
    ivs_handle_t* h = f->handle;
    uint8_t limit[64] = {};
    WKFL_wr32(limit, 64), WKFL_wr32(limit + 8, 24);
    uint8_t rec[128] = {};
    WKFL_frameAlgHead(rec, 128, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT);
    WKFL_wrPtr(rec + 24, limit), WKFL_wr32(rec + 32, 1);
    const int rc = WKFL_frameAlgCmd(h, rec);
    if (rc != 0) WSFE_LOG(OSA_LOG_ERR, "UpdateAlgorithmInfo failed with: [%d]\n", rc);
    return rc;
}

const size_t kNeeds[] = {WKFL_HANDLE_SLOT(ProcessImageMulti),
                         WKFL_HANDLE_SLOT(common.UpdateAlgorithmInfo),
                         WKFL_HANDLE_SLOT(common.GetVersion), WKFL_HANDLE_SLOT(common.Destroy)};

const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("ADL_vdsOpen failed with: [%d]\n"),
    .setCfg = wkfl::err("pVdsSetCfgFile failed with: [%d]\n"),
    .init = wkfl::err("pVdsInit failed with: [%d]\n"),
    .getCap = wkfl::err("pVdsGetCap failed with: [%d]\n"),
    .create = wkfl::err("pVdsCreateHandle failed with: [%d]\n"),
    .missing = wkfl::err("pVdsCreateHandle: Fail\n"),
    .failed = wkfl::err("Algorithm init failed with: [%d]\n"),
    .needs = kNeeds,
    .needNum = sizeof kNeeds / sizeof kNeeds[0],
    .caps = amendCaps,
    .ready = ready,
};

int ctrlVideo(WsFe* o, bool start) {
    if (o->f.param.OpControl == nullptr) {
        WSFE_LOG(OSA_LOG_ERR, "null pointer\n");
        return -1;
    }
    WSFE_LOG(OSA_LOG_INFO, start ? "%s: start yuv\n" : "%s: stop yuv\n", "WKFL_WsFeCtrlVideoData");
    int rc = o->f.param.OpControl(o->f.param.service, start ? SI_CTRL_START : SI_CTRL_PAUSE);
    if (rc != 0) WSFE_LOG(OSA_LOG_ERR, "OpControl failed with: [%d]\n", rc);
    return rc;
}

// ---- the cut-out -----------------------------------------------------------------------------
// One axis of the crop: start and length in pixels of the box [lo, hi] (0..1023 units) over a
// frame of `size` pixels; the length is rounded up to 16 and the crop kept centred and inside.
void cropAxis(int32_t lo, int32_t hi, uint32_t size, uint32_t* start, uint32_t* len) {
    if (lo < 0) lo = 0;
    if (hi > 1023) hi = 1023;
    int64_t a = static_cast<int64_t>(lo) * size / 1024, b = static_cast<int64_t>(hi) * size / 1024;
    int64_t w = b - a;
    if (w < 1) w = 1;
    int64_t c = (w + 15) / 16 * 16;
    int64_t room = static_cast<int64_t>(size) / 16 * 16;
    if (c > room) c = room;  // a picture never larger than the frame
    int64_t x = a;
    if (c != w) {
        int64_t growth = c - w;
        x = a * 2 < growth ? 0 : a + w / 2 - c / 2;
    }
    // A crop rounded up past the right or bottom edge is shifted back inside.
    if (x + c > static_cast<int64_t>(size)) x = static_cast<int64_t>(size) - c;
    if (x < 0) x = 0;
    *start = static_cast<uint32_t>(x);
    *len = static_cast<uint32_t>(c);
}

// The JPEG picture of the box at `out` (at most 524,288 bytes); its length, 0 on failure.
uint32_t encodePerson(WsFe* o, const WKFL_FRAME_REC* d, const int32_t box[4], uint8_t* out) {
    const uint32_t W = d->width, H = d->height;
    uint32_t x, y, cw, ch;
    cropAxis(box[0], box[2], W, &x, &cw);
    cropAxis(box[1], box[3], H, &y, &ch);
    WSFE_LOG(OSA_LOG_INFO, "%s crop x:%u y:%u w:%u h:%u\n", "WKFL_WsfeDoEncodeJpeg", x, y, cw, ch);
    if (o->work == nullptr || d->virAddr == 0) return 0;
    if (d->format != ZVOP_YUV_FMT_NV21) {
        WSFE_LOG(OSA_LOG_ERR, "Unsupport format: %d\n", d->format);
        return 0;
    }
    std::memset(o->work, 0, kWorkBytes);
    const auto* luma = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(d->virAddr));
    const uint8_t* chroma = luma + static_cast<size_t>(d->stride) * H;
    uint8_t* yp = o->work;
    for (uint32_t r = 0; r < ch; ++r)
        std::memcpy(yp + r * cw, luma + static_cast<size_t>(y + r) * d->stride + x, cw);
    uint8_t* up = yp + static_cast<size_t>(cw) * ch;
    uint8_t* vp = up + static_cast<size_t>(cw / 2) * (ch / 2);
    for (uint32_t r = 0; r < ch / 2; ++r) {
        const uint8_t* src = chroma + static_cast<size_t>(y / 2 + r) * d->stride + (x & ~1u);
        for (uint32_t i = 0; i < cw / 2; ++i) {
            vp[r * (cw / 2) + i] = src[2 * i];
            up[r * (cw / 2) + i] = src[2 * i + 1];
        }
    }
    jpegenc_param_t p{};
    p.y_stride = static_cast<int32_t>(cw), p.format = JPEGENC_FMT_I420;
    p.width = static_cast<int32_t>(cw), p.height = static_cast<int32_t>(ch);
    p.quality = 80, p.out_size = static_cast<int32_t>(kPictureMax);
    jpegenc_handle_t* enc = Zorvan_jpeg_get_handle(&p, out);
    if (enc == nullptr) {
        WSFE_LOG(OSA_LOG_ERR, "Zorvan_jpeg_get_handle failed\n");
        return 0;
    }
    uint32_t len = 0;
    if (Zorvan_reset_jpeg_parameters(enc, &p, out) != 0) {
        WSFE_LOG(OSA_LOG_ERR, "Zorvan_reset_jpeg_parameters failed\n");
    } else {
        int32_t n = Zorvan_jpeg_enc_frame(enc, yp, up, vp);
        if (n == JPEGENC_ERR_OUTPUT_FULL || n > static_cast<int32_t>(kPictureMax)) {
            WSFE_LOG(OSA_LOG_ERR, "Jpeg cache overflow\n");
        } else if (n <= 0) {
            WSFE_LOG(OSA_LOG_ERR, "Zorvan_jpeg_enc_frame failed\n");
        } else {
            len = static_cast<uint32_t>(n);
        }
    }
    Zorvan_jpeg_release_handle(enc);
    return len;
}

// ---- the result --------------------------------------------------------------------------------
void fillResult(WsFe* o, const WKFL_FRAME_REC* d, const zvivs_vds_result_t* res) {
    std::memset(o->result, 0, o->resultSize);
    uint32_t off = kHead, persons = 0;
    const uint32_t most = o->scene == kScene ? kPersonsMax : 1;
    const int32_t n = res->obj_ptr != nullptr ? res->obj_nr : 0;
    for (int32_t k = 0; k < n && persons < most; ++k) {
        const zvivs_pub_obj_info_t& obj = res->obj_ptr[k];
        if (o->scene == kScene && static_cast<uint32_t>(obj.sub_type) != o->targetType) continue;
        if (obj.attr_num <= 0) continue;  // nothing to report: the entry is reused
        uint8_t* e = o->result + 12 + 24 * persons;
        int32_t box[4] = {obj.rect[0], obj.rect[1], obj.rect[2], obj.rect[3]};
        uint32_t featureLen = 0;
        int na = WKFL_attrCount(&obj);
        for (int i = 0; i < na; ++i) {
            const zvivs_obj_attr_t* a = obj.attr_data[i];
            if (a == nullptr) continue;
            if (a->attrType == ZVIVS_OBJ_ATTR_FEATURE) {
                const auto* f = reinterpret_cast<const zvivs_attr_feature_t*>(a);
                if (f->feature == nullptr || f->length <= 0 || featureLen != 0) continue;
                featureLen = static_cast<uint32_t>(f->length) > kFeatureMax
                                 ? kFeatureMax
                                 : static_cast<uint32_t>(f->length);
                std::memcpy(o->result + off, f->feature, featureLen);
                WSFE_LOG(OSA_LOG_INFO,
                         "%s, [Feature id: %d][obj type: %d][feature type: %d][feature len: %d]\n",
                         "WKFL_WsFeFillResult", static_cast<int>(obj.id), obj.sub_type, f->obj_type,
                         f->length);
            } else if (a->attrType == ZVIVS_OBJ_ATTR_HUMAN_TRACK) {
                const auto* t = reinterpret_cast<const zvivs_attr_track_t*>(a);
                for (int j = 0; j < 4; ++j) box[j] = t->rect[j];
                WSFE_LOG(OSA_LOG_INFO, "%s, [top: %d][letf: %d][right: %d][bottom: %d]\n",
                         "WKFL_WsFeFillResult", box[1], box[0], box[2], box[3]);
            } else {
                WSFE_LOG(OSA_LOG_WARN, "Unsuport attr type: %d\n", static_cast<int>(a->attrType));
            }
        }
        for (int j = 0; j < 4; ++j) WKFL_wr32(e + 4 * j, static_cast<uint32_t>(box[j]));
        WKFL_wr32(e + 16, featureLen);
        off += featureLen;
        uint32_t picLen = 0;
        if (o->imageSort == 0 && o->scene == kScene) {
            picLen = encodePerson(o, d, box, o->result + off);
            if (picLen == 0) WSFE_LOG(OSA_LOG_ERR, "WKFL_WsfeDoEncodeJpeg failed with: [%d]\n", -1);
        }
        WKFL_wr32(e + 20, picLen);
        off += picLen;
        persons++;
    }
    WKFL_wr32(o->result, d->frmSeq);
    WKFL_wr32(o->result + 4, persons);
    WKFL_wr32(o->result + 8, off);
}

// Puts the frame on the one-deep queue for GetResult; a full queue gives it back at once.
int queueFrame(WsFe* o, uint32_t seq) {
    o->pending = 1, o->pendingSeq = seq;
    int rc = OSA_quePut(o->queue, reinterpret_cast<void*>(static_cast<uintptr_t>(seq) + 1),
                        OSA_TIMEOUT_NONE);
    if (rc == 0) return 0;
    WSFE_LOG(OSA_LOG_ERR, "OSA_quePut failed with: [%d]\n", rc);
    o->pending = 0;
    if (o->f.param.OpReleaseData != nullptr) o->f.param.OpReleaseData(o->f.param.service, seq);
    return -1;
}

int process(WsFe* o, const WKFL_FRAME_REC* d) {
    std::memcpy(o->desc, d, WKFL_FRAME_REC_SIZE);
    std::memset(o->result, 0, kHead);
    WKFL_wr32(o->result, d->frmSeq), WKFL_wr32(o->result + 8, kHead);
    ivs_handle_t* h = o->f.handle;
    if (d->width == 0 || d->height == 0) {
        WSFE_LOG(OSA_LOG_ERR, "This frame will not be processed\n");
        return queueFrame(o, d->frmSeq);
    }
    if (h == nullptr) return queueFrame(o, d->frmSeq);
    zvivs_pic_v2_t& img = o->img;
    std::memset(&img, 0, sizeof img);
    if (o->imageSort == 0) {
        WSFE_LOG(OSA_LOG_DBG, "%s, Current image is a panorama\n", "WKFL_WsFeFillImgInfo");
        if (d->width != kPanoW || d->height != kPanoH) {
            WSFE_LOG(OSA_LOG_ERR, "invalid panorama image size (%d,%d)\n", d->width, d->height);
            return queueFrame(o, d->frmSeq);
        }
    } else if (o->imageSort == 1) {
        WSFE_LOG(OSA_LOG_DBG, "%s, Current image is small\n", "WKFL_WsFeFillImgInfo");
        std::memset(o->regionReq, 0, 128);
        std::memset(o->regionRec, 0, 1152);
        WKFL_wr32(o->regionReq + 4, 2);
        WKFL_wrPtr(o->regionReq + 24, o->regionRec);
        WKFL_wr32(o->regionReq + 32, 1);
        WKFL_wr32(o->regionRec + 8, 1);
        WKFL_wr16(o->regionRec + 16, static_cast<uint16_t>(d->width - 1));
        WKFL_wr16(o->regionRec + 18, static_cast<uint16_t>(d->height - 1));
        WKFL_wr32(o->regionRec + 1060, o->targetType);
        img.per_frame_cfg = o->regionReq;
    } else {
        WSFE_LOG(OSA_LOG_ERR, "Unsupport image sort: %d\n", static_cast<int>(o->imageSort));
        return queueFrame(o, d->frmSeq);
    }
    if (d->format != ZVOP_YUV_FMT_NV21 || d->virAddr == 0) {
        WSFE_LOG(OSA_LOG_ERR, "No supported image format\n");
        return queueFrame(o, d->frmSeq);
    }
    const uint64_t plane = static_cast<uint64_t>(d->stride) * d->height;
    img.width = d->width, img.height = d->height, img.stride = d->stride, img.channel = 1;
    img.color_space = 15, img.uv_stride = d->stride;
    img.fps = static_cast<int32_t>(o->f.svcCfg.viGrpCfg.fixedFps) * 100;
    img.buffer_addr1.addr1 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr));
    img.buffer_addr1.addr2 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr + plane));
    img.buffer_addr2.addr1 = static_cast<uintptr_t>(d->phyAddr);
    img.buffer_addr2.addr2 = d->phyAddr != 0 ? static_cast<uintptr_t>(d->phyAddr + plane) : 0;
    img.byte_size = sizeof img;
    img.index = d->frmSeq;
    zvivs_pic_v2_t* list[1] = {&img};
    zvivs_vds_result_t** results = nullptr;
    int rc = h->ProcessImageMulti(h, 1, list, &results);
    if (rc != 0) {
        WSFE_LOG(OSA_LOG_ERR, "ProcessImageMulti failed with: [%d]\n", rc);
    } else if (results == nullptr || results[0] == nullptr) {
        WSFE_LOG(OSA_LOG_ERR, "No valid feature values were extracted\n");
    } else {
        fillResult(o, d, results[0]);
        if (h->ReleaseResults != nullptr) h->ReleaseResults(h, 1, results);
    }
    rc = queueFrame(o, d->frmSeq);
    if (rc == 0) WSFE_LOG(OSA_LOG_DBG, "%s accomplish\n", "WKFL_WsFeProcess");
    return rc;
}

int config(WKFL_FRAME* f, IVF_CMD_HDR* hdr) {
    auto* o = wkfl::as<WsFe>(f);
    char t[5];
    WKFL_frameTagText(hdr->tag, t);
    auto* body = reinterpret_cast<uint8_t*>(hdr + 1);
    auto fits = [&](uint32_t need) {
        if (hdr->bodyLen >= need) return true;
        WSFE_LOG(OSA_LOG_ERR, "cmd %s body too short(%u < %u)\n", t, hdr->bodyLen, need);
        return false;
    };
    int rc = 0;
    switch (hdr->tag) {
        case IVF_TAG('I', 'V', 'E', 'N'): {
            if (!fits(4)) return -1;
            o->enable = WKFL_rd32(body) != 0;
            WSFE_LOG(OSA_LOG_INFO, "%s, pObj->enable: %d\n", "wsfe_cmdIvenFunc", o->enable);
            rc = ctrlVideo(o, o->enable != 0);
            if (rc != 0) {
                WSFE_LOG(OSA_LOG_ERR, "WKFL_WsFeCtrlVideoData failed with: [%d]\n", rc);
                WSFE_LOG(OSA_LOG_ERR, "wsfe_cmdIvenFunc failed with: [%d]\n", rc);
                return rc;
            }
            break;
        }
        case IVF_TAG('I', 'S', 'E', 'T'):
            if (!fits(8)) return -1;
            o->targetType = WKFL_rd32(body), o->imageSort = WKFL_rd32(body + 4);
            break;
        case IVF_TAG('u', 'e', 'v', 'x'): {
            if (!fits(64)) return -1;
            ivs_handle_t* h = o->f.handle;
            zvivs_interface_version_t v{};
            v.byte_size = sizeof v;
            rc = h->common.GetVersion(&h->common, &v);
            if (rc != 0) {
                WSFE_LOG(OSA_LOG_ERR, "GetVersion failed with: [%d]\n", rc);
                WSFE_LOG(OSA_LOG_ERR, "wsfe_cmdGetVersionFunc failed with: [%d]\n", rc);
                return rc;
            }
            uint32_t version = v.api_version;
            std::memset(body, 0, 64);
            WKFL_wr16(body + 2, kFeatureMax);
            WKFL_wr32(body + 4, 1);
            WKFL_wr32(body + 8, version);
            WSFE_LOG(OSA_LOG_INFO, "%s, feature version: %s\n", "wsfe_cmdGetVersionFunc",
                     v.sdk_version != nullptr ? v.sdk_version : "");
            WSFE_LOG(OSA_LOG_INFO, "%s, [vender: %d][version: %d]\n", "wsfe_cmdGetVersionFunc", 1,
                     static_cast<int>(version));
            break;
        }
        case IVF_TAG('v', 'e', 'v', 'x'):
            if (!fits(32)) return -1;
            std::memset(body, 0, 32);
            body[0] = 1;
            body[1] = o->scene == kScene ? o->f.pdCfg.u.wsm.resourceLimit : 0;
            break;
        default:
            WSFE_LOG(OSA_LOG_ERR, "Unsupport cmd type: [%s]\n", t);
            return -1;
    }
    WSFE_LOG(OSA_LOG_INFO, "WKFL_WsFeConfig accomplish, config command is: [%s]\n", t);
    return 0;
}

// The service's scene, the result memory, the work picture and the frame queue.
int setup(WKFL_FRAME* f) {
    auto* o = wkfl::as<WsFe>(f);
    o->scene = f->svcCfg.sceneType;
    if (createResources(o) == 0) return 0;
    WSFE_LOG(OSA_LOG_ERR, "wsfe_createResources failed with: [%d]\n", -1);
    return -1;
}

// The work-suit scene brings its plug-in up, a service without a scene none; then the format.
int start(WKFL_FRAME* f) {
    auto* o = wkfl::as<WsFe>(f);
    if (o->scene != 0 && o->scene != kScene) {
        WSFE_LOG(OSA_LOG_ERR, "Unsupport scene type: [%d]\n", static_cast<int>(o->scene));
        WSFE_LOG(OSA_LOG_ERR, "Algorithm init failed with: [%d]\n", -1);
        return -1;
    }
    if (o->scene == kScene && WKFL_modulePlugin(f, &kPlugin) != 0) return -1;
    const ANLS_VIGRP_CFG& v = f->svcCfg.viGrpCfg;
    if (f->param.OpSetFormat == nullptr) {
        WSFE_LOG(OSA_LOG_WARN, "OpSetFormat is null\n");
    } else {
        SI_FORMAT_REQ req{0, v.fmt[0].imgFormat, v.fixedFps, v.fmt[0].imgWidth, v.fmt[0].imgHeight};
        const int rc = f->param.OpSetFormat(f->param.service, &req);
        if (rc != 0) WSFE_LOG(OSA_LOG_ERR, "OpSetFormat failed with: [%d]\n", rc);
    }
    return 0;
}

int stop(WKFL_FRAME* f) {
    WKFL_frameVideo(f, SI_CTRL_PAUSE);
    return 0;
}

// A frame still waiting for GetResult goes back with the workflow.
void release(WKFL_FRAME* f) {
    auto* o = wkfl::as<WsFe>(f);
    void* p = nullptr;
    while (o->queue != nullptr && OSA_queGet(o->queue, &p, OSA_TIMEOUT_NONE) == 0 && p != nullptr)
        if (f->param.OpReleaseData != nullptr)
            f->param.OpReleaseData(f->param.service,
                                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) - 1));
    releaseResources(o);
}

int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* o = wkfl::as<WsFe>(f);
    OSA_mutexLock(f->lock);
    if (o->pending) {
        // The result memory still holds the last frame's result: this frame goes back unanalysed.
        OSA_mutexUnlock(f->lock);
        WSFE_LOG(OSA_LOG_DBG, "result of frame %u not taken yet, frame %u skipped\n", o->pendingSeq,
                 d->frmSeq);
        if (f->param.OpReleaseData != nullptr) f->param.OpReleaseData(f->param.service, d->frmSeq);
        return -1;
    }
    const int rc = process(o, d);
    OSA_mutexUnlock(f->lock);
    return rc;
}

// The frame goes back to the channel, the result memory is copied out.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* o = wkfl::as<WsFe>(f);
    void* p = nullptr;
    int rc = OSA_queGet(o->queue, &p, waitMs);
    if (rc != 0 || p == nullptr) return rc != 0 ? rc : -1;
    uint32_t seq = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) - 1);
    if (f->param.OpReleaseData == nullptr) {
        WSFE_LOG(OSA_LOG_ERR, "Null pointer\n");
    } else {
        rc = f->param.OpReleaseData(f->param.service, seq);
        if (rc != 0) WSFE_LOG(OSA_LOG_ERR, "OpReleaseData fail with: [%d]\n", rc);
    }
    auto* b = static_cast<uint8_t*>(out);
    OSA_mutexLock(f->lock);
    WKFL_wr32(b, o->resultSize + 8);
    WKFL_wr32(b + 4, 0);
    std::memcpy(b + 8, o->result, o->resultSize);
    o->pending = 0;
    OSA_mutexUnlock(f->lock);
    WSFE_LOG(OSA_LOG_DBG, "%s accomplish\n", "WKFL_WsFeGetResult");
    return 0;
}

int resultSize(WKFL_FRAME* f) {
    return static_cast<int>(wkfl::as<WsFe>(f)->resultSize);
}

const wkfl::Line kNull = wkfl::err("null poniter\n");

const WKFL_MODULE kWsFe = {
    .k = {"wsfe", "%s_%u", kMagic, 1, "", -1, "null poniter\n", "null poniter\n"},
    .alloc = wkfl::allocOf<WsFe>,
    .free = wkfl::freeOf<WsFe>,
    .noObject = wkfl::err("OSA_memCalloc failed\n"),
    .noLock = wkfl::err("OSA_mutexCreate failed\n"),
    .pdBySvcScene = true,
    .pdByChannel = false,
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed with: [%d]\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo failed with: [%d]\n"),
    .setup = setup,
    .start = start,
    .created = wkfl::info("WKFL_WsFeCreate accomplish\n"),
    .stop = stop,
    .release = release,
    .destroyFail = wkfl::err("common_interface.Destroy failed with: [%d]\n")
                       .then("WKFL_WsFeDeInit failed with: [%d]\n"),
    .uninitFail =
        wkfl::err("pVdsUnInit failed with: [%d]\n").then("WKFL_WsFeDeInit failed with: [%d]\n"),
    .noPlugin = kNull,
    .command = config,
    .nullOut = kNull,
    .feed = feed,
    .result = result,
    .size = resultSize,
    .cpuMask = 0x2,
};

}  // namespace

extern "C" const WkfBox* WKFL_wsFeRow(void) {
    return wkfl::rowOf<kWsFe>();
}
