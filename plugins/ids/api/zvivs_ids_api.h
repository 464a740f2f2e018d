// The IDS re-judging plug-in's exported interface: the process-wide module state shared by every
// handle, the per-handle object behind the 928-byte interface block, and the block's functions.
// The block speaks the common VDS contract (plugins/common/zvivs_vds_api.h); the slots the contract
// header leaves unnamed (multi-data, result memory, destroy callbacks) are reached by byte offset.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/common/os/zvivs_osa_que.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ids/business/IdsBusinessCfg.h"
#include "plugins/ids/host/SolutionOperatorMap.h"
#include "plugins/ids/host/Zvai.h"
#include "plugins/ids/pipeline/Log.h"
#include "shared/vds/zvivs_vds_api.h"

// Lines of the adapter carry its one source name, whichever file of it writes them.
#define IDS_API_LOG_FILE "vds_adapter"
#define IDS_API_LOG_AS(level, func)                                                             \
    (!::zvpipe::internal::LevelMaybeOn(::zvpipe::LogLevelOf::level) ||                          \
     ::zvpipe::IsLogLevelOff("IDS", ::zvpipe::LogLevelOf::level))                               \
        ? (void)0                                                                               \
        : ::zvpipe::internal::Voidify() &                                                       \
              ::zvpipe::internal::LogLine("IDS", ::zvpipe::LogLevelOf::level, IDS_API_LOG_FILE, \
                                          func, __LINE__)                                       \
                  .msg
#define IDS_API_LOG(level) IDS_API_LOG_AS(level, __func__)

// The graph file a configuration names cannot be opened; the other codes are the ZVIVS_VDS_E* ones.
#define ZVIVS_IDS_EGRAPHFILE (-61)

namespace ids_api {

constexpr int32_t kMaxBatch = 256;
constexpr int32_t kMaxChannel = 32;
constexpr int32_t kMaxRule = 20;
constexpr int32_t kMaxAlert = 128;
constexpr int32_t kMaxObjects = 100;
constexpr uint32_t kPicBytes = 536;
constexpr uint32_t kMultiBytes = 64;
constexpr uint32_t kResultHead = 24360;  // table, result, picture and 100 object slots
constexpr uint32_t kFeatureRecBytes = 4256;
constexpr uint32_t kTextRecBytes = 4224;
constexpr uint32_t kResultMemSize = kResultHead + kMaxObjects * kFeatureRecBytes;  // 449960

// Per-camera frame counters shown by the console.
struct FrameStat {
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t cameraFps = 0;
    int32_t inputFrames = 0;
    int32_t resultGot = 0;
    int32_t resultReleased = 0;
};

struct CbPair {
    void* fn = nullptr;
    void* user = nullptr;
};

struct IdsObj;

// Process-wide state. cfgFilePath and aiHndlMap are read by handle threads while the host may
// write them, so both are behind `lock`; frameInfos behind `debugMutex`.
struct IdsModule {
    std::mutex lock;
    std::string cfgFilePath;
    std::string expandDir;
    nlohmann::json expandJson;
    int32_t set_plat_conf_root = 0;
    std::string pre_debug_cmd;
    int32_t maxObj = 0;
    struct {
        IdsObj* pIdsObj = nullptr;  // most recently created handle, read by the console
    } debugInfo;
    // The handle whose host log writer the algorithm base library writes through, if any: the
    // library keeps the writer's address, so the handle gives it back when it goes.
    IdsObj* algBaseLogObj = nullptr;
    std::mutex debugMutex;
    std::unordered_map<int32_t, FrameStat> frameInfos;
    std::unordered_map<const void*, zvai_interface_tag*> aiHndlMap;
    // Live handles, destroyed by the last UnInit so that no engine thread outlives the library.
    std::set<ivs_handle_t*> handles;
    int32_t initCount = 0;
};

IdsModule& Module();

struct IdsObj {
    std::mutex mutex;
    CbPair processDoneCb;
    CbPair releaseImageCb;
    zvai_except_cb_t* pExceptCb = nullptr;
    zvpipe::LogWriter logWriteCb;
    CbPair releaseMultiCb;
    std::vector<CbPair> destroyHandleCbs;
    ZVIVS_SDK_Utils_MemHndl memHndl = nullptr;
    void* resultArray[kMaxBatch] = {};
    ZVIVS_SDK_Osa_QueHndl qPicMgrQue = nullptr;
    uint8_t* pPicImage = nullptr;
    uint32_t picCount = 0;
    ZVIVS_SDK_Osa_QueHndl qInputMgrQue = nullptr;
    uint8_t* pInputdata = nullptr;
    uint32_t inputCount = 0;
    ZVIVS_SDK_Osa_QueHndl qOutputMgrQue = nullptr;
    uint8_t* pOutputData = nullptr;
    uint32_t outputCount = 0;
    zvivs_caps_t caps{};
    int32_t enable = 0;
    int32_t pipelineCreated = 0;
    int32_t syncResNum = 0;
    void* syncRes[kMaxBatch] = {};
    uint32_t resultMemSize = 0;
    zvai::IdsBusinessCfg idsConf;
    std::set<int32_t> extractFrameCameras;
    // Which pool records are lent to the engine: a record the engine refused is taken back
    // exactly once, whether it comes back through the release callback or the refusal.
    std::unique_ptr<std::atomic<uint8_t>[]> picLent;
    std::unique_ptr<std::atomic<uint8_t>[]> inputLent;
    // Which output records the host holds: each comes back once.
    std::unique_ptr<std::atomic<uint8_t>[]> outputLent;
};

// Capability fields this plug-in reads at offsets the contract header names otherwise.
inline int32_t& CapI32(zvivs_caps_t* caps, size_t offset) {
    return *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(caps) + offset);
}
inline int32_t& ExternalResultMem(zvivs_caps_t* caps) {
    return CapI32(caps, 684);
}
inline int32_t& InputPicType(zvivs_caps_t* caps) {
    return CapI32(caps, 704);
}

// Slots of the block by byte offset.
template <typename F>
inline void SetSlot(ivs_handle_t* h, size_t offset, F fn) {
    void* p = reinterpret_cast<void*>(fn);
    std::memcpy(reinterpret_cast<uint8_t*>(h) + offset, &p, sizeof p);
}
inline ivs_handle_t* BlockOf(zvivs_common_interface_t* itf) {
    return reinterpret_cast<ivs_handle_t*>(reinterpret_cast<uint8_t*>(itf) - 8);
}
inline IdsObj* ObjOf(ivs_handle_t* h) {
    return h ? static_cast<IdsObj*>(h->obj) : nullptr;
}

// The engine entry points; tests replace them with a scripted instance.
struct ZvaiOps {
    int32_t (*create)(zvai_interface_tag** handle, const zvai_create_t* create) = ZVAI_Create;
    int32_t (*destroy)(zvai_interface_tag* handle) = ZVAI_Destroy;
    int32_t (*control)(zvai_interface_tag* handle, int32_t cmd, void* param) = ZVAI_Control;
    int32_t (*init)() = ZVAI_Init;
    int32_t (*deinit)() = ZVAI_DeInit;
};
// The engine seam; its first use registers the plug-in's solutions with the host.
ZvaiOps& Zvai();
// The plug-in's solution map (ids_api_solutions.cpp).
SolutionOperators IdsSolutionOperators();

// The engine instance of a block, or null.
zvai_interface_tag* InstanceOf(const ivs_handle_t* h);
void SetInstance(const ivs_handle_t* h, zvai_interface_tag* instance);
void EraseInstance(const ivs_handle_t* h);

// printf-style line under the "IDS" sub-module.
void Logf(int level, const char* func, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Choice of the graph file: caller path, SetCfgFile, "graph_proto", built-in default.
int32_t ZVIVS_IDS_GetCfgFilePath(const char* caller, std::string& out);
// Pipeline name for a one-bit scene mask, else "".
std::string IntegrationResultName(uint32_t scene_mask);
int32_t ZVIVS_IDS_GetCaps(const char* path, zvivs_caps_t* caps);
int32_t ZVIVS_IDS_Validate_ExpandJson(const nlohmann::json& value);
// "a/b/c/model/x.json" -> "a/b/c/"; false with fewer than two '/'.
bool DirAboveFileDir(const std::string& path, std::string& out);
// The directory of a path with its trailing '/', or "" without one.
std::string DirPrefix(const std::string& path);
// Business configuration path: conf_dir + "/" + conf_file, a relative conf_dir below base.
std::string BusinessConfPath(const std::string& base, const std::string& dir,
                             const std::string& file);

// Picture path.
// The checks before any input: handle, instance, object, pipeline made, enabled (-2003).
int32_t AdmitInput(ivs_handle_t* h, const char* null_text, zvai_interface_tag** ai, IdsObj** obj);
int32_t ZVIVS_IDS_CreateFrameInQue(ivs_handle_t* h);
int32_t ZVIVS_IDS_CreateMultiDataQue(ivs_handle_t* h);
int32_t ZVIVS_IDS_ReleaseSyncResult(IdsObj* obj, zvai_interface_tag* instance);
void ZVIVS_IDS_SerializeResult(IdsObj* obj, uint32_t count, zvivs_pic_v2_t** pictures,
                               zvivs_vds_result_t*** pResult);
void ZVIVS_IDS_GetResultFromDetect(ivs_handle_t* h, uint32_t* n, void** dst, int32_t* drained);

// Lends pool record i; takes it back (true only for the caller that took it back).
inline void Lend(std::atomic<uint8_t>* flags, size_t i) {
    flags[i].store(1, std::memory_order_relaxed);
}
inline bool TakeBack(std::atomic<uint8_t>* flags, size_t i) {
    return flags[i].exchange(0) == 1;
}

// Engine callbacks.
void ZVIVS_IDS_ProcessDone(void* user, uint32_t count);
int32_t ZVIVS_IDS_ReleaseImage(void* user, void* const* pictures, uint32_t count);
int32_t ZVIVS_IDS_ReleaseInput(void* user, void* inputs, uint32_t count);

// Console.
int32_t ZVIVS_IDS_LocalDebug(int32_t argc, char** argv);
void ZVIVS_IDS_Debug_Help();
void ZVIVS_IDS_Debug_PrintCaps();
void ZVIVS_IDS_Debug_PrintFrames();

// Frees the picture and multi-data pools, their queues and the exception block of an object.
void ReleasePools(IdsObj* obj);
// Frees every resource of a block; the instance must be gone.
void FreeHandle(ivs_handle_t* h);
// Destroys a block: callbacks, kept results, instance, pools (the destroy slot).
int32_t DestroyHandle(ivs_handle_t* h);

// The exported functions and slots (C linkage in the deliverable).
int32_t SetCfgFile(const char* path);
int32_t Init();
int32_t UnInit();
int32_t GetVersion(zvivs_lib_version_info_t* version);
int32_t GetCap(zvivs_caps_t* caps);
int32_t CreateHandle(ivs_handle_t** out, zvivs_caps_t* caps);
int32_t SetCustomAlgCfgInfo(const void* pAlgPath);
int32_t NotSupported();

// Multi-data and result memory slots.
int32_t ZVIVS_IDS_ProcessMultiData(ivs_handle_t* h, int32_t n, void** inputs, void** outputs);
int32_t ZVIVS_IDS_GetMultiResults(ivs_handle_t* h, int32_t* n, void** outputs, int32_t* drained);
int32_t ZVIVS_IDS_ReleaseMultiResults(ivs_handle_t* h, int32_t n, void** outputs);
int32_t ZVIVS_IDS_RegReleaseMultiCallBack(ivs_handle_t* h, const zvivs_cb_info_t* cb);
int32_t ZVIVS_IDS_GetFrameResultMemInfo(ivs_handle_t* h, void* memInfo);
int32_t ZVIVS_IDS_RegDestroyHandleCallBack(ivs_handle_t* h, const zvivs_cb_info_t* cb);

// Block functions filled at creation.
void FillInterface(ivs_handle_t* h);

}  // namespace ids_api
