// The service configuration "./pd/sys_ai_svc_cfg": which workflow and service-layer interface
// run a scene on a channel, on which video group, at which cost; merged over the 22 defaults.
#include <cjson/cJSON.h>

#include <cstring>
#include <new>
#include <vector>

#include "app/dsp/anls_cfg.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf_cfg.h"
#include "platform/sdk/zvop_yuv.h"

namespace {

struct ServiceName {
    const char* name;
    uint32_t ifIndex;
    uint32_t wkfIndex;
};

const ServiceName kServices[] = {
    {"Ivs", 1, 1},    {"Bmd", 4, 7},         {"Bmd_V2", 5, 8}, {"Fd", 3, 3},    {"Fr", 6, 4},
    {"Fc", 7, 5},     {"Fe", 8, 6},          {"Ilb", 18, 15},  {"Park", 12, 9}, {"Gate", 13, 10},
    {"Ep", 14, 11},   {"Tred", 15, 12},      {"Tid", 17, 14},  {"Wsm", 19, 16}, {"Wsfc", 20, 17},
    {"Wsfe", 21, 18}, {"SmokeFire", 22, 19}, {"Fod", 23, 20},  {"Cdm", 24, 21}, {"PTD", 25, 22},
    {"Tfom", 26, 23}, {"Rpsd", 27, 24},      {"Pc", 2, 2},     {"Was", 28, 25}, {"Atc", 29, 26},
    {"Tds", 30, 27},  {"Rdd", 17, 14},
};

struct DefaultSvc {
    uint32_t scene, ifIndex, wkfIndex;
    uint8_t cost[4];
};

const DefaultSvc kDefaults[] = {
    {0, 1, 1, {10, 30, 100, 10}},      {8, 3, 3, {10, 30, 100, 0}},
    {29, 5, 8, {10, 30, 100, 0}},      {135, 1, 1, {10, 30, 100, 10}},
    {79, 22, 19, {10, 30, 100, 100}},  {88, 23, 20, {10, 30, 100, 100}},
    {106, 18, 15, {10, 30, 100, 0}},   {26, 12, 9, {10, 20, 100, 100}},
    {6, 13, 10, {10, 30, 100, 100}},   {34, 14, 11, {10, 30, 100, 100}},
    {72, 15, 12, {10, 30, 100, 100}},  {55, 15, 12, {10, 30, 100, 100}},
    {37, 24, 21, {10, 30, 100, 100}},  {91, 17, 14, {10, 30, 100, 100}},
    {131, 17, 14, {10, 30, 100, 100}}, {193, 26, 23, {10, 30, 100, 100}},
    {64, 27, 24, {10, 30, 100, 100}},  {11, 2, 2, {10, 30, 100, 100}},
    {191, 25, 22, {10, 25, 25, 0}},    {42, 28, 25, {10, 30, 100, 0}},
    {96, 29, 26, {10, 30, 100, 0}},    {69, 30, 27, {10, 30, 100, 0}},
};

struct SvcItem {
    char tag[32];
    ANLS_SVC_CFG cfg;
};

struct ViCfg {
    char tag[32];
    uint32_t sceneType;
    uint8_t media;
    ANLS_VIGRP_CFG grp;
};

struct SvcRecord {
    uint32_t id;
    uint32_t pad;
    ANLS_SVC_CFG cfg;
};

uint32_t g_svcNum = 0;

struct IvaArg {
    uint32_t chn, scene;
};

int svcMatchIva(uint32_t key, const void* rec, uint32_t len, const void* arg) {
    if (key != IVF_CFG_KEY_SVC || len != sizeof(SvcRecord)) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return 0;
    }
    const auto* r = static_cast<const SvcRecord*>(rec);
    const auto* a = static_cast<const IvaArg*>(arg);
    return r->cfg.chnId == a->chn && r->cfg.sceneType == a->scene;
}

// A JSON number as a whole number; false for anything else and for numbers beyond the int64
// range, whose conversion would be undefined.
bool wholeOf(const cJSON* v, int64_t& out) {
    if (!cJSON_IsNumber(v) || !(v->valuedouble > -9.2e18 && v->valuedouble < 9.2e18)) return false;
    out = static_cast<int64_t>(v->valuedouble);
    return true;
}

bool intOf(const cJSON* obj, const char* key, int64_t& out) {
    return wholeOf(cJSON_GetObjectItemCaseSensitive(obj, key), out);
}

const char* textOf(const cJSON* obj, const char* key) {
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, key);
    return cJSON_IsString(v) ? v->valuestring : nullptr;
}

void copyTag(char* dst, const char* src) {
    std::memset(dst, 0, 32);
    if (src != nullptr) std::strncpy(dst, src, 31);
}

// ANLS_viGrpCfgFill: the video group of a service entry from the video configurations.
bool fillViGrp(ANLS_SVC_CFG& e, const char* tag, const std::vector<ViCfg>& vis) {
    const ViCfg* found = nullptr;
    for (const ViCfg& v : vis) {
        if (tag != nullptr && tag[0] != '\0') {
            if (std::strcmp(v.tag, tag) == 0) {
                found = &v;
                break;
            }
        } else if (v.sceneType == e.sceneType && v.tag[0] == '\0') {
            found = &v;
            break;
        }
    }
    const char* shown = (tag != nullptr && tag[0] != '\0') ? tag : "none";
    if (found == nullptr) {
        DSP_LOG(OSA_LOG_WARN, "default vigrp for chn:%d scene:%d tag:%s\n",
                static_cast<int>(e.chnId), static_cast<int>(e.sceneType), shown);
        ANLS_viGrpCfgDefault(&e.viGrpCfg);
        return true;
    }
    e.viGrpCfg = found->grp;
    if (found->grp.mode == SI_DATA_CAP_METHOD_POUR) {
        if (ANLS_vcGetByMedia(found->media, &e.vcCfg) != 0) {
            DSP_LOG(OSA_LOG_ERR, "no vc config for media:%u\n", found->media);
            return false;
        }
    }
    DSP_LOG(OSA_LOG_INFO, "fill vigrp for chn:%d scene:%d tag:%s\n", static_cast<int>(e.chnId),
            static_cast<int>(e.sceneType), shown);
    return true;
}

bool readRuns(const cJSON* root, std::vector<SvcItem>& items) {
    const cJSON* runs = cJSON_GetObjectItemCaseSensitive(root, "dspRunCfg");
    if (!cJSON_IsArray(runs) || cJSON_GetArraySize(runs) < 1) {
        DSP_LOG(OSA_LOG_WARN, "no svc config, set default svc config\n");
        return true;
    }
    size_t total = 0;
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, runs) {
        if (!cJSON_IsObject(entry)) {
            DSP_LOG(OSA_LOG_ERR, "pDspRunItem is null, please check json file\n");
            return false;
        }
        const cJSON* run = cJSON_GetObjectItemCaseSensitive(entry, "run");
        if (cJSON_IsArray(run)) total += static_cast<size_t>(cJSON_GetArraySize(run));
    }
    if (total == 0) {
        DSP_LOG(OSA_LOG_INFO, "no svc in json file\n");
        return true;
    }
    try {
        items.reserve(total);
    } catch (const std::bad_alloc&) {
        DSP_LOG(OSA_LOG_ERR, "alloc pSvcInfoList fail\n");
        return false;
    }
    cJSON_ArrayForEach(entry, runs) {
        int64_t chn;
        if (!intOf(entry, "chnId", chn)) {
            DSP_LOG(OSA_LOG_ERR, "pDspRunCfg.chnId is null, please check json file\n");
            return false;
        }
        DSP_LOG(OSA_LOG_INFO, "pDspRunCfg.chnId:%d.\n", static_cast<int>(chn));
        const cJSON* run = cJSON_GetObjectItemCaseSensitive(entry, "run");
        if (!cJSON_IsArray(run)) {
            DSP_LOG(OSA_LOG_ERR, "pDspRunCfg.run is null, please check json file\n");
            return false;
        }
        const cJSON* r = nullptr;
        cJSON_ArrayForEach(r, run) {
            if (!cJSON_IsObject(r)) {
                DSP_LOG(OSA_LOG_ERR, "pRunItem is null, please check json file\n");
                return false;
            }
            SvcItem it{};
            ANLS_SVC_CFG& c = it.cfg;
            const char* scene = textOf(r, "sceneType");
            if (scene == nullptr) {
                DSP_LOG(OSA_LOG_ERR, "svc.sceneType is null, please check json file\n");
                return false;
            }
            c.sceneType = ANLS_cfgNameToValue(scene, ANLS_NAME_SCENE);
            c.chnId = static_cast<uint32_t>(chn);
            DSP_LOG(OSA_LOG_INFO, "svc.sceneType:%s(%d).\n", scene, static_cast<int>(c.sceneType));
            int64_t sp;
            if (intOf(r, "sceneParam", sp)) {
                c.sceneParam = sp;
                DSP_LOG(OSA_LOG_INFO, "svc.sceneParam:%#x\n", static_cast<unsigned>(sp));
            }
            const char* service = textOf(r, "service");
            if (service == nullptr) {
                DSP_LOG(OSA_LOG_ERR, "svc.service is null, please check json file\n");
                return false;
            }
            const ServiceName* sn = nullptr;
            for (const ServiceName& s : kServices)
                if (std::strcmp(s.name, service) == 0) {
                    sn = &s;
                    break;
                }
            if (sn == nullptr) {
                DSP_LOG(OSA_LOG_ERR, "no service named %s\n", service);
                return false;
            }
            c.ifIndex = sn->ifIndex;
            c.wkflIndex = sn->wkfIndex;
            DSP_LOG(OSA_LOG_INFO, "svc.service:%s(%d,%d)\n", service, static_cast<int>(c.ifIndex),
                    static_cast<int>(c.wkflIndex));
            int64_t v;
            if (intOf(r, "chip", v)) c.chip = static_cast<uint8_t>(v);
            DSP_LOG(OSA_LOG_INFO, "svc.chip:%d.\n", c.chip);
            if (intOf(r, "core", v)) c.core = static_cast<uint8_t>(v);
            DSP_LOG(OSA_LOG_INFO, "svc.core:%d.\n", c.core);
            if (intOf(r, "proc", v)) c.proc = static_cast<uint8_t>(v);
            DSP_LOG(OSA_LOG_INFO, "svc.proc:%d.\n", c.proc);
            const cJSON* cost = cJSON_GetObjectItemCaseSensitive(r, "cost");
            if (!cJSON_IsArray(cost)) {
                DSP_LOG(OSA_LOG_ERR, "svc.cost is null, please check json file\n");
                return false;
            }
            int n = 0;
            const cJSON* ce = nullptr;
            cJSON_ArrayForEach(ce, cost) {
                int64_t whole = 0;
                if (n >= 32 || !wholeOf(ce, whole)) break;
                c.cost[n++] = static_cast<uint8_t>(whole);
            }
            const char* tag = textOf(r, "vigrp");
            if (tag != nullptr) {
                copyTag(it.tag, tag);
                DSP_LOG(OSA_LOG_INFO, "svc.vigrp:%s\n", it.tag);
            }
            items.push_back(it);
        }
    }
    return true;
}

bool readVideo(const cJSON* root, std::vector<ViCfg>& vis) {
    const cJSON* video = cJSON_GetObjectItemCaseSensitive(root, "videoCfg");
    if (video == nullptr) return true;
    if (!cJSON_IsArray(video) || cJSON_GetArraySize(video) < 1) {
        DSP_LOG(OSA_LOG_ERR, "invalid videoCfg, no data\n");
        return false;
    }
    try {
        vis.reserve(static_cast<size_t>(cJSON_GetArraySize(video)));
    } catch (const std::bad_alloc&) {
        DSP_LOG(OSA_LOG_ERR, "alloc pViInfoList fail\n");
        return false;
    }
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, video) {
        if (!cJSON_IsObject(e)) {
            DSP_LOG(OSA_LOG_ERR, "pSceneVideoCfg is null, please check json file\n");
            return false;
        }
        ViCfg v{};
        if (const char* st = textOf(e, "sceneType")) {
            v.sceneType = ANLS_cfgNameToValue(st, ANLS_NAME_SCENE);
            DSP_LOG(OSA_LOG_INFO, "vigrp.sceneType:%s(%d)\n", st, static_cast<int>(v.sceneType));
        }
        if (const char* tag = textOf(e, "tag")) {
            copyTag(v.tag, tag);
            DSP_LOG(OSA_LOG_INFO, "vigrp.tag:%s\n", v.tag);
        }
        ANLS_viGrpCfgDefault(&v.grp);
        const cJSON* vd = cJSON_GetObjectItemCaseSensitive(e, "video");
        if (!cJSON_IsObject(vd)) {
            DSP_LOG(OSA_LOG_ERR, "vigrp.video is null, please check json file\n");
            return false;
        }
        if (const char* rp = textOf(vd, "ratePolicy")) {
            v.grp.ratePolicy =
                static_cast<uint16_t>(ANLS_cfgNameToValue(rp, ANLS_NAME_RATE_POLICY));
            DSP_LOG(OSA_LOG_INFO, "vigrp.ratePolicy:%s(%d).\n", rp, v.grp.ratePolicy);
        }
        int64_t fps;
        if (intOf(vd, "fps", fps)) {
            v.grp.fixedFps = static_cast<uint16_t>(fps);
            v.grp.frameIntervalMs =
                static_cast<uint16_t>(v.grp.fixedFps == 0 ? 0 : 1000 / v.grp.fixedFps);
            v.grp.halfIntervalMs = static_cast<uint16_t>(v.grp.frameIntervalMs / 2);
        }
        DSP_LOG(OSA_LOG_INFO, "vigrp.fixedFps:%d.\n", v.grp.fixedFps);
        if (const char* m = textOf(vd, "mode")) {
            v.grp.mode = static_cast<uint16_t>(ANLS_cfgNameToValue(m, ANLS_NAME_MODE));
            DSP_LOG(OSA_LOG_INFO, "vigrp.mode:%s(%d).\n", m, v.grp.mode);
        }
        if (const char* md = textOf(vd, "media")) {
            v.media = static_cast<uint8_t>(ANLS_cfgNameToValue(md, ANLS_NAME_MEDIA));
            DSP_LOG(OSA_LOG_INFO, "vigrp.media:%s(%d).\n", md, v.media);
        }
        v.grp.inDataNum = 0;
        const cJSON* fmts = cJSON_GetObjectItemCaseSensitive(vd, "dataFormat");
        if (cJSON_IsArray(fmts)) {
            const cJSON* f = nullptr;
            int i = 0;
            cJSON_ArrayForEach(f, fmts) {
                if (i >= 6) break;  // a group holds six formats; the rest are not read
                if (!cJSON_IsObject(f)) {
                    DSP_LOG(OSA_LOG_ERR, "pFormatItem is null, please check json file\n");
                    return false;
                }
                int64_t id, w, h;
                if (!intOf(f, "id", id)) {
                    DSP_LOG(OSA_LOG_ERR, "dataFormat.id is null, please check json file\n");
                    return false;
                }
                if (!intOf(f, "imgWidth", w)) {
                    DSP_LOG(OSA_LOG_ERR, "dataFormat.imgWidth is null, please check json file\n");
                    return false;
                }
                if (!intOf(f, "imgHeight", h)) {
                    DSP_LOG(OSA_LOG_ERR, "dataFormat.imgHeight is null, please check json file\n");
                    return false;
                }
                const char* fm = textOf(f, "imgFormat");
                if (fm == nullptr) {
                    DSP_LOG(OSA_LOG_ERR, "dataFormat.imgFormat is null, please check json file\n");
                    return false;
                }
                ANLS_DATA_FMT& d = v.grp.fmt[i];
                d.id = static_cast<uint8_t>(id);
                d.imgWidth = static_cast<uint16_t>(w);
                d.imgHeight = static_cast<uint16_t>(h);
                d.imgFormat = static_cast<uint16_t>(ANLS_cfgNameToValue(fm, ANLS_NAME_IMG_FORMAT));
                DSP_LOG(OSA_LOG_INFO, "dataFormat[%d].id:%d.\n", i, d.id);
                DSP_LOG(OSA_LOG_INFO, "dataFormat[%d].imgWidth:%d.\n", i, d.imgWidth);
                DSP_LOG(OSA_LOG_INFO, "dataFormat[%d].imgHeight:%d.\n", i, d.imgHeight);
                DSP_LOG(OSA_LOG_INFO, "dataFormat[%d].imgFormat:%s(%d).\n", i, fm, d.imgFormat);
                v.grp.inDataNum++;
                ++i;
            }
        }
        vis.push_back(v);
    }
    return true;
}

}  // namespace

extern "C" {

void ANLS_viGrpCfgDefault(ANLS_VIGRP_CFG* g) {
    if (g == nullptr) return;
    std::memset(g, 0, sizeof *g);
    g->mode = SI_DATA_CAP_METHOD_POLLING;
    g->inDataNum = 1;
    g->ratePolicy = ANLS_RATE_FIXED;
    g->fixedFps = 12;
    g->frameIntervalMs = 83;
    g->halfIntervalMs = 41;
    g->fmt[0] = ANLS_DATA_FMT{1920, 1080, 4, 0, 0, {0, 0, 0}};
}

int ANLS_svcCfgRegister(uint32_t id, const ANLS_SVC_CFG* cfg) {
    if (cfg == nullptr) return -1;
    SvcRecord r{id, 0, *cfg};
    if (IVF_cfgAdd(IVF_CFG_KEY_SVC, &r, sizeof r) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return -1;
    }
    ++g_svcNum;
    return 0;
}

int ANLS_svcCfgDelete(void) {
    if (IVF_cfgDelKey(IVF_CFG_KEY_SVC) != 0) {
        DSP_LOG(OSA_LOG_ERR, "svc cfg delete failed!\n");
        return -1;
    }
    g_svcNum = 0;
    return 0;
}

namespace {
// The 22 built-in services for any channel, each with the video group the file gives its scene.
bool ANLS_svcCfgSetDefault(std::vector<ANLS_SVC_CFG>& list, const std::vector<ViCfg>& vis) {
    DSP_LOG(OSA_LOG_INFO, "ANLS svcCfg default cfgNum:%d\n",
            static_cast<int>(sizeof kDefaults / sizeof kDefaults[0]));
    for (const DefaultSvc& d : kDefaults) {
        ANLS_SVC_CFG c{};
        c.chnId = ANLS_CHN_ANY;
        c.sceneType = d.scene;
        c.ifIndex = d.ifIndex;
        c.wkflIndex = d.wkfIndex;
        std::memcpy(c.cost, d.cost, 4);
        ANLS_viGrpCfgDefault(&c.viGrpCfg);
        if (!fillViGrp(c, nullptr, vis)) return false;
        list.push_back(c);
    }
    return true;
}
}  // namespace

int ANLS_svcGetFullCfg(void) {
    int chn = ZVOP_YUV_getChannelNum();
    if (chn <= 0) {
        DSP_LOG(OSA_LOG_ERR, "ANLS svcCfg get channelNum fail.\n");
        return -1;
    }
    std::vector<ANLS_SVC_CFG> list;
    std::vector<SvcItem> items;
    std::vector<ViCfg> vis;
    auto* buf = static_cast<char*>(OSA_memUCallocAlign(ANLS_CFG_BUF_SIZE, 0));
    if (buf == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "alloc fileBuffer fail\n");
        DSP_LOG(OSA_LOG_ERR, "ANLS_svcGetFullCfg fail.\n");
        return -1;
    }
    bool ok = true;
    if (ANLS_readCfgfile(ANLS_SVC_CFG_FILE, buf, ANLS_CFG_BUF_SIZE) == 0) {
        cJSON* root = cJSON_Parse(buf);
        if (root == nullptr || !cJSON_IsObject(root)) {
            DSP_LOG(OSA_LOG_ERR, "parse json err\n");
            cJSON_Delete(root);
            OSA_memUFree(buf);
            return 0;  // no service configuration at all
        }
        ok = readRuns(root, items) && readVideo(root, vis);
        cJSON_Delete(root);
    }
    OSA_memUFree(buf);
    if (ok) {
        DSP_LOG(OSA_LOG_INFO, "json svcNum:%d viNum:%d\n", static_cast<int>(items.size()),
                static_cast<int>(vis.size()));
        ok = ANLS_svcCfgSetDefault(list, vis);
    }
    if (ok) {
        for (const SvcItem& it : items) {
            ANLS_SVC_CFG* target = nullptr;
            for (ANLS_SVC_CFG& e : list)
                if (e.chnId == it.cfg.chnId && e.sceneType == it.cfg.sceneType) {
                    target = &e;
                    break;
                }
            if (target != nullptr) {
                *target = it.cfg;
            } else if (list.size() < ANLS_SVC_CFG_MAX) {
                list.push_back(it.cfg);
                target = &list.back();
                DSP_LOG(OSA_LOG_INFO, "add svc chn:%d scene:%d sceneParam:%#x\n",
                        static_cast<int>(target->chnId), static_cast<int>(target->sceneType),
                        static_cast<unsigned>(target->sceneParam));
            } else {
                continue;
            }
            if (!fillViGrp(*target, it.tag, vis)) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        DSP_LOG(OSA_LOG_ERR, "ANLS_svcGetFullCfg fail.\n");
        return -1;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (ANLS_svcCfgRegister(static_cast<uint32_t>(i + 1), &list[i]) != 0) {
            DSP_LOG(OSA_LOG_ERR, "ANLS_svcCfgRegister fail.\n");
            return -1;
        }
    return 0;
}

int ANLS_svcCfgGetByIva(const ANLS_IVA_KEY* key, ANLS_SVC_CFG* out) {
    if (key == nullptr || out == nullptr) return -1;
    SvcRecord r{};
    IvaArg a{key->chnId, key->sceneType};
    if (IVF_cfgGet(IVF_CFG_KEY_SVC, svcMatchIva, &a, &r) == 0) {
        *out = r.cfg;
        return 0;
    }
    DSP_LOG(OSA_LOG_INFO, "ANLS_svcCfgGet try get svcCfg by scene %d.\n",
            static_cast<int>(key->sceneType));
    a.chn = ANLS_CHN_ANY;
    if (IVF_cfgGet(IVF_CFG_KEY_SVC, svcMatchIva, &a, &r) == 0) {
        *out = r.cfg;
        out->chnId = key->chnId;
        return 0;
    }
    DSP_LOG(OSA_LOG_WARN, "This Camera does not support this scene. sceneType[%d] channel[%d]\n",
            static_cast<int>(key->sceneType), static_cast<int>(key->chnId));
    return -1;
}

int ANLS_svcCfgGet(uint32_t srvId, ANLS_SVC_CFG* out) {
    ANLS_IVA_KEY k{srvId >> 16, srvId & 0xffffu};
    return ANLS_svcCfgGetByIva(&k, out);
}

}  // extern "C"
