// Pipeline file reader, its heterogeneous-device section and the application object-type map.
#include "plugins/ivs/links/zvivs_sdk_pipeline.h"
#include "shared/vds/zvivs_vds_api.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/path/CameraPath.h"
#include "plugins/ivs/links/src/zvivs_core_util.h"

using nlohmann::json;

namespace {

constexpr uint32_t kMaxLinks = 255;

// A field of the wrong type or range: the file is refused.
struct BadField {
    std::string text;
};

bool readFile(const std::string& path, std::string* out) {
    std::ifstream in(kv::cameraPath(path), std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    *out = ss.str();
    return true;
}

// A JSON integer as a 32-bit value; any other value, or one beyond 32 bits, refuses the file.
int32_t int32Of(const json& v, const char* what) {
    if (!v.is_number_integer()) throw BadField{std::string("\"") + what + "\" must be an integer"};
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        if (u > (uint64_t)std::numeric_limits<int32_t>::max())
            throw BadField{std::string("\"") + what + "\" is out of the 32-bit range"};
        return (int32_t)u;
    }
    int64_t i = v.get<int64_t>();
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
        throw BadField{std::string("\"") + what + "\" is out of the 32-bit range"};
    return (int32_t)i;
}

int32_t getInt(const json& obj, const char* key, int32_t dflt, bool* present = nullptr) {
    auto it = obj.find(key);
    if (present) *present = it != obj.end();
    if (it == obj.end()) return dflt;
    return int32Of(*it, key);
}

std::string getStr(const json& obj, const char* key, bool* present = nullptr) {
    auto it = obj.find(key);
    if (present) *present = it != obj.end();
    if (it == obj.end()) return std::string();
    if (!it->is_string()) throw BadField{std::string("\"") + key + "\" must be a string"};
    return it->get<std::string>();
}

const json& getArray(const json& obj, const char* key) {
    static const json empty = json::array();
    auto it = obj.find(key);
    if (it == obj.end()) return empty;
    if (!it->is_array()) throw BadField{std::string("\"") + key + "\" must be an array"};
    return *it;
}

void clearBit(uint64_t* msk, uint64_t* ext, uint32_t id) {
    if (id < 64)
        *msk &= ~(1ull << id);
    else
        ext[id / 64 - 1] &= ~(1ull << (id % 64));
}

struct Refusal {
    int32_t code;
};

// One "alg" entry of a pipeline as read, at pipeline p, entry i (for the log lines).
struct AlgEntry {
    int p, i;
    zvivs_sdk_alg_desc_t desc;
    zvivs_sdk_alg_link_cfg_t link;
    uint32_t id;
    int32_t resCount, skipFrames, skipBegin, ownBatch, instMode;
    std::string partPath;
    const json* devices;
};

// The depth of a pipeline: its entries less those run later on the previous one's link.
int32_t pipelineDepth(const json& algs) {
    const int32_t n = (int32_t)algs.size();
    int32_t later = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!algs[i].is_object()) throw BadField{"an algorithm entry must be an object"};
        if (i > 0 && getInt(algs[i], "linkmode", 0) == 1) later++;
    }
    return n - later;
}

// Reads an entry with a name the container knows; false for one skipped (no name, "noAttach",
// or an id it does not give), `last` holding the id look-up's status.
bool readEntry(const json& e, const zvivs_sdk_pipeline_create_info_t* info, uint32_t idLimit,
               AlgEntry& a, int32_t& last) {
    bool hasName = false;
    std::string name = getStr(e, "algName", &hasName);
    if (!hasName) {
        ZVIVS_IDS_WARN("pipeline[%d] algArray[%d] without algName!\n", a.p, a.i);
        return false;
    }
    if (name.empty()) {
        ZVIVS_IDS_WARN("pipeline[%d] algArray[%d] get algName failed!\n", a.p, a.i);
        return false;
    }
    memset(&a.desc, 0, sizeof(a.desc));
    memset(&a.link, 0, sizeof(a.link));
    zvivs::copyName(a.desc.name, sizeof(a.desc.name), name.c_str());
    a.id = 0;
    last = info->GetAlgIDFunc(a.desc.name, &a.id);
    if (getInt(e, "noAttach", 0) != 0) return false;
    if (last != 0 || a.id == 0 || a.id >= idLimit) {
        ZVIVS_IDS_WARN("pipeline[%d] algArray[%d] get algID(%d) failed, with algName(%s)!\n", a.p,
                       a.i, (int)a.id, a.desc.name);
        return false;
    }
    a.resCount = getInt(e, "resCount", 0);
    std::string prevName = getStr(e, "prevAlgName");
    uint32_t prevId = 0;
    if (!prevName.empty() && info->GetAlgIDFunc(prevName.c_str(), &prevId) != 0) prevId = 0;
    a.link.linkMode = getInt(e, "linkmode", 0);
    a.link.prevAlgId = (int32_t)prevId;
    a.link.runFlags = getInt(e, "runmode", 0);
    bool hasBatch = false;
    int32_t batch = getInt(e, "batchSize", 0, &hasBatch);
    if (batch == 0 && info->linkCfg) batch = info->linkCfg[a.id].maxBatch;
    a.link.maxBatch = batch;
    a.link.minBatch = getInt(e, "minSize", 0);
    a.link.cpuId = getInt(e, "cpuId", -1);
    a.skipFrames = getInt(e, "skipFrames", 0);
    a.skipBegin = getInt(e, "skipFramesBegin", 0);
    a.ownBatch = getInt(e, "batchSize", 0);
    a.instMode = getInt(e, "instMode", 0);
    a.partPath = getStr(e, "partModelPath");
    a.devices = &getArray(e, "hardwareDevice");
    return true;
}

// Values the framework cannot honour are refused here, before anything runs on them.
void refuseUnfit(const AlgEntry& a, const zvivs_sdk_pipeline_create_info_t* info) {
    if (a.link.linkMode != 0 && a.link.linkMode != 1) {
        ZVIVS_IDS_ERR("pipeline[%d] algArray[%d] linkmode(%d) must be 0 or 1!\n", a.p, a.i,
                      a.link.linkMode);
        throw Refusal{-2};
    }
    if (a.link.cpuId < -1 || a.link.cpuId > 15) {
        ZVIVS_IDS_ERR("pipeline[%d] algArray[%d] cpuId(%d) must be -1..15!\n", a.p, a.i,
                      a.link.cpuId);
        throw Refusal{-2};
    }
    if (a.resCount < 0 || a.resCount > ZVIVS_SDK_METABUF_MAX_ELEMS) {
        ZVIVS_IDS_ERR("pipeline[%d] algArray[%d] resCount(%d) must be 0..%d!\n", a.p, a.i,
                      a.resCount, ZVIVS_SDK_METABUF_MAX_ELEMS);
        throw Refusal{-2};
    }
    if (a.devices->size() > ZVIVS_SDK_PART_MAX_DEVICES) {
        ZVIVS_IDS_ERR("pipeline[%d] algArray[%d] has %d hardwareDevice entries, at most %d!\n", a.p,
                      a.i, (int)a.devices->size(), ZVIVS_SDK_PART_MAX_DEVICES);
        throw Refusal{-2};
    }
    for (const json& d : *a.devices) {
        if (!d.is_array() || d.size() < 2)
            throw BadField{"\"hardwareDevice\" entries must be two-integer arrays"};
        int32Of(d[0], "hardwareDevice");
        int32Of(d[1], "hardwareDevice");
    }
    bool partEntry =
        a.instMode == 1 && info->partList && info->partList->parts && a.link.runFlags == 0;
    if (partEntry && info->partList->count >= info->partList->capacity) {
        ZVIVS_IDS_ERR("pipeline[%d] algArray[%d] PART instance %u does not fit the caller's %u!\n",
                      a.p, a.i, info->partList->count + 1, info->partList->capacity);
        throw Refusal{-2};
    }
}

// Counts the entry's result slots on its link (a new link unless it runs on the previous one's),
// refusing a pipeline past the links or the slots one link has.
void countSlots(const AlgEntry& a, uint32_t& links, uint32_t& linkSlots) {
    bool newLink = a.link.linkMode == 0 || links == 0 || (a.link.runFlags & ZVIVS_SDK_RUN_NEW_LINK);
    uint32_t slots = a.desc.resCount ? a.desc.resCount : 1;
    if (newLink) {
        if (links + 1 > kMaxLinks) {
            ZVIVS_IDS_ERR("pipeline[%d] has more than %u links!\n", a.p, kMaxLinks);
            throw Refusal{-2};
        }
        links++;
        linkSlots = 0;
    }
    if (linkSlots + slots > ZVIVS_SDK_METABUF_MAX_ELEMS) {
        ZVIVS_IDS_ERR("pipeline[%d] algArray[%d] needs more than %d result slots on one link!\n",
                      a.p, a.i, ZVIVS_SDK_METABUF_MAX_ELEMS);
        throw Refusal{-2};
    }
    linkSlots += slots;
}

// A PART instance ("instMode" 1) of an entry run on every frame: its record in the caller's list.
void addPart(const json& e, const AlgEntry& a, int32_t depth,
             zvivs_sdk_pipeline_create_info_t* info) {
    if (!info->partList || !info->partList->parts) return;
    if (a.link.runFlags != 0) {
        ZVIVS_IDS_WARN("Alg id(%d) runMode(%d), can't support PART instMode.\n", (int)a.id,
                       a.link.runFlags);
        return;
    }
    zvivs_sdk_alg_part_cfg_t& part = info->partList->parts[info->partList->count];
    part.algId = (int32_t)a.id;
    part.skipFrames = a.skipFrames;
    part.skipFramesBegin = a.skipBegin;
    bool has = false;
    int32_t v = getInt(e, "funcType", 0, &has);
    if (has) part.funcType = v;
    v = getInt(e, "subFuncType", 0, &has);
    if (has) part.subFuncType = v;
    v = getInt(e, "localFeat", 0, &has);
    if (has) part.localFeat = v;
    part.sceneType = getInt(e, "sceneType", -1);
    part.subSceneType = getInt(e, "subSceneType", -1);
    part.imageType = getInt(e, "imageType", -1);
    part.batchSize = a.ownBatch;
    part.algDepth = depth;
    if (!a.partPath.empty())
        zvivs::copyName(part.partModelPath, sizeof(part.partModelPath), a.partPath.c_str());
    // The devices are this entry's alone: a record filled by an earlier reading of the list
    // (a set-up tried again) would otherwise count on past its five entries into the values
    // behind them, and an entry without devices would keep those of the one before.
    part.deviceCount = 0;
    memset(part.devices, 0, sizeof(part.devices));
    for (const json& d : *a.devices) {
        zvivs_sdk_hw_device_t& dev = part.devices[part.deviceCount++];
        dev.valid = 1;
        dev.first = int32Of(d[0], "hardwareDevice");
        dev.second = int32Of(d[1], "hardwareDevice");
    }
    info->partList->count++;
}

// The run settings of a whole instance ("instMode" 0 or 2) in the caller's table.
void setRunCfg(const json& e, const AlgEntry& a, int32_t depth,
               zvivs_sdk_pipeline_create_info_t* info) {
    if (!info->runCfg || !(a.link.runFlags == 0 || (a.link.runFlags & 1))) return;
    zvivs_sdk_alg_run_cfg_t& run = info->runCfg[a.id];
    run.skipFrames = (uint32_t)a.skipFrames;
    run.skipFramesBegin = (uint32_t)a.skipBegin;
    run.algDepth = (uint32_t)depth;
    if (!a.partPath.empty())
        zvivs::copyName(run.partModelPath, sizeof(run.partModelPath), a.partPath.c_str());
    run.maxObjNum = (uint32_t)getInt(e, "maxObjNum", 0);
}

// Attaches the entries of pipeline p to the container; whether one was attached, `last` holding
// the status of the last look-up or attachment.
bool attachPipeline(const json& pipe, int p, zvivs_sdk_pipeline_create_info_t* info,
                    uint32_t& attachedCount, int32_t& last) {
    ZVIVS_IDS_WARN("Create pipeline, name:%s\n", info->pPipelineName);
    const json& algs = getArray(pipe, "alg");
    const int32_t n = (int32_t)algs.size();
    int32_t depth = pipelineDepth(algs);
    const uint32_t idLimit = info->AlgMskExt ? 256 : 64;
    uint32_t links = 0, linkSlots = 0;
    bool attached = false;
    for (int32_t i = 0; i < n; ++i) {
        const json& e = algs[i];
        AlgEntry a;
        a.p = p;
        a.i = (int)i;
        if (!readEntry(e, info, idLimit, a, last)) continue;
        refuseUnfit(a, info);
        clearBit(info->AlgMsk, info->AlgMskExt, a.id);
        a.desc.resCount = (uint32_t)a.resCount;
        info->InitAlgFunc(a.id, &a.desc);
        a.desc.algId = a.id;
        countSlots(a, links, linkSlots);
        last = info->Container->AlgAttach(info->Container, &a.desc, &a.link);
        if (last != 0) {
            // The container refused an entry this reader already checked: a broken invariant,
            // reported as such, but the handle's set-up fails instead of stopping the process.
            ZVIVS_SDK_Utils_LogPrint(0, 1, "[ZVIVS_IDS] ASSERT (%s|%d)\r\n", __func__, __LINE__);
            throw Refusal{-1};
        }
        attachedCount++;
        if (info->linkCfg) info->linkCfg[a.id] = a.link;
        if (i > 0 && a.link.linkMode == 0) depth--;
        if (a.instMode == 1)
            addPart(e, a, depth, info);
        else if (a.instMode == 0 || a.instMode == 2)
            setRunCfg(e, a, depth, info);
        ZVIVS_IDS_WARN(
            "attach alg:%02d, resCount:%d, linkmode:%d, prevId:%d, runmode:%d, cpuId:%d, "
            "skip_frames:%d, skip_frames_begin:%d, name:%s, algDepth:%d\n",
            (int)a.id, (int)a.desc.resCount, a.link.linkMode, a.link.prevAlgId, a.link.runFlags,
            a.link.cpuId, a.skipFrames, a.skipBegin, a.desc.name, depth);
        attached = true;
    }
    if (attached && info->heteroCfg && info->heteroCfg->request == 1) {
        // A pipeline without the section reads as an empty one (its warning says so).
        static const json none = json::array();
        ZVIVS_SDK_GetStaticHeterogenousCfg(
            pipe.contains("heterogenous") ? pipe["heterogenous"] : none, info->GetAlgIDFunc,
            info->heteroCfg);
    }
    return attached;
}

// Attaches the first pipeline of the caller's name, the algorithm masks set and the caller's
// lists filled.
int32_t buildPipelines(const json& doc, const char* usedPath,
                       zvivs_sdk_pipeline_create_info_t* info, uint32_t& attachedCount) {
    if (!doc.is_object() || !doc.contains("pipeline")) {
        ZVIVS_IDS_ERR("No elements named pipeline\n");
        return ZVIVS_VDS_EFAIL;
    }
    const json& pipes = doc["pipeline"];
    if (!pipes.is_array()) throw BadField{"\"pipeline\" must be an array"};
    if (pipes.empty()) {
        ZVIVS_IDS_ERR("Find none pipeline nodes\n");
        return ZVIVS_VDS_EFAIL;
    }
    *info->AlgMsk = ~0ull;
    if (info->AlgMskExt)
        for (int k = 0; k < 3; ++k) info->AlgMskExt[k] = ~0ull;
    if (info->partList) info->partList->count = 0;
    bool attached = false;
    int32_t last = 0;
    for (size_t p = 0; p < pipes.size() && !attached; ++p) {
        const json& pipe = pipes[p];
        if (!pipe.is_object()) throw BadField{"a pipeline must be an object"};
        if (getStr(pipe, "pipelineName") != info->pPipelineName) continue;
        attached = attachPipeline(pipe, (int)p, info, attachedCount, last);
    }
    if (!attached) {
        ZVIVS_IDS_ERR("Get pipeline cfg failed, cfgFile(%s), pCreateInfo->pPipelineName(%s)\n",
                      usedPath, info->pPipelineName);
        return ZVIVS_VDS_EFAIL;
    }
    return last;
}

}  // namespace

extern "C" int32_t ZVIVS_SDK_CreatePipelineByCfg(const char* path,
                                                 zvivs_sdk_pipeline_create_info_t* info) {
    if (!info || !info->Container || !info->pPipelineName || !info->AlgMsk || !info->InitAlgFunc ||
        !info->GetAlgIDFunc) {
        ZVIVS_IDS_ERR(
            "Parameter is NULL. Please check CreateInfo, Container, PipelineName, AlgMsk, "
            "InitAlgFunc, GetAlgIDFunc.\n");
        return ZVIVS_VDS_EFAIL;
    }
    std::string used;
    if (path) {
        used = path;
        ZVIVS_IDS_WARN("pCfgFile path:%s\n", path);
    } else {
        const char* env = getenv("IVS_PIPELINE_CFG_FILE");
        if (!env) {
            ZVIVS_IDS_ERR("Can't getenv:IVS_PIPELINE_CFG_FILE\n");
            return ZVIVS_VDS_EFAIL;
        }
        used = env;
        ZVIVS_IDS_WARN("tmpCfgFile path:%s\n", env);
    }
    std::string text;
    if (!readFile(used, &text)) {
        ZVIVS_IDS_ERR("Open cfg file failed, path:%s\n", used.c_str());
        return ZVIVS_VDS_EFAIL;
    }
    json doc;
    try {
        doc = json::parse(text, nullptr, true, true);
    } catch (const std::exception& ex) {
        ZVIVS_IDS_ERR("pipeline file %s is not a valid json file, parse it with exception:\n %s\n",
                      used.c_str(), ex.what());
        doc = json();
    }
    // A refused file leaves the container without the links this reader attached (the reader is
    // the container's only attacher), so set-up fails cleanly instead of running half a pipeline.
    uint32_t attached = 0;
    int32_t ret;
    try {
        return buildPipelines(doc, used.c_str(), info, attached);
    } catch (const BadField& bad) {
        ZVIVS_IDS_ERR("pipeline file %s is refused: %s\n", used.c_str(), bad.text.c_str());
        ret = ZVIVS_VDS_EPARAM;
    } catch (const Refusal& r) {
        ret = r.code;
    } catch (const std::exception& ex) {
        ZVIVS_IDS_ERR("pipeline file %s is refused: %s\n", used.c_str(), ex.what());
        ret = ZVIVS_VDS_EPARAM;
    }
    if (attached) ZVIVS_SDK_Container_DetachAll(info->Container);
    return ret;
}

extern "C" int32_t ZVIVS_SDK_CheckHeterogenousDevice(int32_t deviceType, int32_t deviceId,
                                                     uint32_t algId,
                                                     zvivs_sdk_heterogenous_cfg_t* cfg) {
    // Counter index per (type, id): type 0 any id; type 4 ids 0-1; 3 ids 0-3; 1 ids 0-2; 2 ids 0-3.
    int32_t idx;
    switch (deviceType) {
        case 0:
            idx = 0;
            break;
        case 4:
            idx = (deviceId >= 0 && deviceId <= 1) ? 1 + deviceId : -1;
            break;
        case 3:
            idx = (deviceId >= 0 && deviceId <= 3) ? 3 + deviceId : -1;
            break;
        case 1:
            idx = (deviceId >= 0 && deviceId <= 2) ? 7 + deviceId : -1;
            break;
        case 2:
            idx = (deviceId >= 0 && deviceId <= 3) ? 10 + deviceId : -1;
            break;
        default:
            idx = -1;
            break;
    }
    if (idx < 0 || !cfg || algId > 255) return ZVIVS_VDS_EFAIL;
    cfg->devUse[algId].counters[idx]++;
    return 0;
}

int32_t ZVIVS_SDK_GetStaticHeterogenousCfg(const json& section, zvivs_sdk_get_alg_id_fn getAlgId,
                                           zvivs_sdk_heterogenous_cfg_t* cfg) {
    if (!section.is_array()) throw BadField{"\"heterogenous\" must be an array"};
    size_t m = section.size();
    if (m == 0) {
        ZVIVS_IDS_WARN("Have no heterogenous cfg!\n");
        return 0;
    }
    if (m > ZVIVS_SDK_CONTAINER_MAX_CAMERAS) {
        ZVIVS_IDS_WARN(
            "cameraNum(%d) if outof range! set cameraNum = ZVIVS_SDK_CONTAINER_MAX_CAMERAS.\n",
            (int)m);
        m = ZVIVS_SDK_CONTAINER_MAX_CAMERAS;
    }
    for (auto& w : cfg->commonMask) w = ~0ull;
    uint32_t c = 0;
    for (size_t j = 0; j < m; ++j) {
        const json& el = section[j];
        if (!el.is_object()) throw BadField{"a heterogenous entry must be an object"};
        const json& binds = getArray(el, "algBindDev");
        if (binds.empty()) {
            ZVIVS_IDS_WARN("heterogenous[%d] have no member!\n", (int)j);
            continue;
        }
        zvivs_sdk_hetero_camera_t& cam = cfg->cameras[c];
        for (auto& w : cam.mask) w = ~0ull;
        bool any = false;
        for (size_t b = 0; b < binds.size(); ++b) {
            const json& bd = binds[b];
            if (!bd.is_object() || !bd.contains("algName") || !bd.contains("deviceType") ||
                !bd.contains("deviceId")) {
                ZVIVS_IDS_WARN(
                    "heterogenous[%d] algBindDev[%d] without algName or deviceType or deviceId!\n",
                    (int)j, (int)b);
                continue;
            }
            std::string name = getStr(bd, "algName");
            if (name.empty()) {
                ZVIVS_IDS_WARN("heterogenous[%d] algBindDev[%d] get algName failed!\n", (int)j,
                               (int)b);
                continue;
            }
            uint32_t id = 0;
            if (getAlgId(name.c_str(), &id) != 0 || id < 1 || id > 255) {
                ZVIVS_IDS_WARN(
                    "heterogenous[%d] algBindDev[%d] get algID(%d) failed, with algName(%s)!\n",
                    (int)j, (int)b, (int)id, name.c_str());
                continue;
            }
            int32_t type = getInt(bd, "deviceType", 0), devId = getInt(bd, "deviceId", 0);
            if (ZVIVS_SDK_CheckHeterogenousDevice(type, devId, id, cfg) != 0) {
                ZVIVS_IDS_WARN(
                    "heterogenous[%d] algBindDev[%d], deviceType(%d) or deviceId(%d) is error!\n",
                    (int)j, (int)b, type, devId);
                continue;
            }
            cam.mask[id / 64] &= ~(1ull << (id % 64));
            cam.binds[id] = {1u, (uint32_t)type, (uint32_t)devId};
            ZVIVS_IDS_INFO(
                "Get heterogenous cfg, camera:%d, alg:%02d, deviceType:%d, deviceId:%d, name:%s\n",
                (int)c, (int)id, type, devId, name.c_str());
            any = true;
        }
        if (any) c++;
    }
    if (c == 0) {
        ZVIVS_IDS_WARN("Get no heterogenous cfg!\n");
        return 0;
    }
    cfg->cameraNum = c;
    for (int k = 0; k < 4; ++k) cfg->commonMask[k] = cfg->cameras[0].mask[k];
    for (uint32_t j = 1; j < c; ++j)
        for (int k = 0; k < 4; ++k) {
            cfg->commonMask[k] &= cfg->cameras[j].mask[k];
            if (cfg->cameras[j].mask[k] != cfg->cameras[j - 1].mask[k])
                ZVIVS_IDS_WARN("Camera[%d] algMask[%llu] is diff form camera[%d] algMask[%llu]\n",
                               (int)j, (unsigned long long)cfg->cameras[j].mask[k], (int)(j - 1),
                               (unsigned long long)cfg->cameras[j - 1].mask[k]);
        }
    return 0;
}

extern "C" int32_t ZVIVS_SDK_ParseAppObjMapJson(const char* objMapFile, int32_t* appToAlg,
                                                int32_t* algToApp, int32_t* validObjMapNum,
                                                const char* proAppType) {
    if (!objMapFile || !appToAlg || !algToApp || !validObjMapNum || !proAppType) {
        ZVIVS_IDS_ERR(
            "param obj_map_file(%p) or app_to_alg(%p) or alg_to_app(%p) or valid_obj_map_num(%p) "
            "or pro_app_type(%p) is null!\n",
            (const void*)objMapFile, (void*)appToAlg, (void*)algToApp, (void*)validObjMapNum,
            (const void*)proAppType);
        return ZVIVS_VDS_EPARAM;
    }
    ZVIVS_IDS_WARN("obj_map_file path:%s\n", objMapFile);
    std::string text;
    if (!readFile(objMapFile, &text)) {
        ZVIVS_IDS_ERR("Open obj_map_file file failed, path:%s\n", objMapFile);
        return ZVIVS_VDS_EPARAM;
    }
    try {
        json doc = json::parse(text);
        if (!doc.is_object() || !doc.contains("ObjTypeMap")) {
            ZVIVS_IDS_ERR("No ObjTypeMap found in file %s\n", objMapFile);
            return ZVIVS_VDS_EFAIL;
        }
        const json& map = getArray(doc, "ObjTypeMap");
        if (map.empty()) {
            ZVIVS_IDS_WARN("No object map found in file %s \n", objMapFile);
            return ZVIVS_VDS_EPARAM;
        }
        const size_t len = strlen(proAppType);
        int32_t valid = 0;
        for (size_t i = 0; i < map.size(); ++i) {
            const json& e = map[i];
            if (!e.is_object()) throw BadField{"a map entry must be an object"};
            int32_t key = getInt(e, "Key", 0);
            std::string type = getStr(e, "Type"), label = getStr(e, "Label");
            ZVIVS_IDS_INFO("iObjMap:%d: Alg Key:%d, Alg type:%s, Alg label:%s\n", (int)i, key,
                           type.c_str(), label.c_str());
            const json& aliases = getArray(e, "Alias");
            if (aliases.empty()) {
                ZVIVS_IDS_WARN("No relative app obj to alg type %d/%s\n", key, type.c_str());
                continue;
            }
            for (size_t a = 0; a < aliases.size(); ++a) {
                const json& al = aliases[a];
                if (!al.is_object()) throw BadField{"an alias must be an object"};
                std::string appType = getStr(al, "AppType");
                if (appType.compare(0, len, proAppType) != 0 || appType.size() < len) continue;
                int32_t appKey = getInt(al, "AppKey", 0);
                std::string appLabel = getStr(al, "AppLabel");
                ZVIVS_IDS_INFO("iObjMap:%d, iAlgAlias:%d, App Key:%d, App type:%s, App label:%s\n",
                               (int)i, (int)a, appKey, appType.c_str(), appLabel.c_str());
                if (appKey < 0 || key < 0) {
                    ZVIVS_IDS_WARN(
                        "iObjMap:%d refused: Key(%d) and AppKey(%d) must not be negative\n", (int)i,
                        key, appKey);
                } else if (appKey <= 0xFFFF) {
                    if (key > 0xFFFF) {
                        ZVIVS_IDS_WARN("iObjMap:%d refused: Key(%d) is outof range 0..65535\n",
                                       (int)i, key);
                    } else {
                        appToAlg[appKey] = key;
                        algToApp[key] = appKey;
                        valid++;
                    }
                } else if (appKey == key) {
                    valid++;
                }
                break;
            }
        }
        *validObjMapNum = valid;
        return valid > 0 ? 0 : ZVIVS_VDS_EPARAM;
    } catch (const BadField& bad) {
        ZVIVS_IDS_ERR("obj map file %s is refused: %s\n", objMapFile, bad.text.c_str());
        return ZVIVS_VDS_EPARAM;
    } catch (const std::exception&) {
        ZVIVS_IDS_ERR("obj map file %s is not a valid json file\n", objMapFile);
        return ZVIVS_VDS_EPARAM;
    }
}
