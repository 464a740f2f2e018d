// A host of the plug-in for the tests: the seven entry points (from the loaded library or linked
// in), the installed configuration, a handle driven as the program drives it, pictures of its
// own and the callbacks' records. Every wait has a time-out.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shared/vds/zvivs_vds_api.h"

namespace ivstest {

struct Entries {
    ZVIVS_VDS_SetCfgFileFn SetCfgFile = nullptr;
    ZVIVS_VDS_InitFn Init = nullptr;
    ZVIVS_VDS_UnInitFn UnInit = nullptr;
    ZVIVS_VDS_GetCapFn GetCap = nullptr;
    ZVIVS_VDS_CreateHandleFn CreateHandle = nullptr;
    ZVIVS_VDS_GetVersionFn GetVersion = nullptr;
    ZVIVS_VDS_CheckRelationsFn CheckRelations = nullptr;
};

// The plug-in's configuration and pipeline files under the camera root ("./alg/ivsCfg/model/").
constexpr const char* kCfgPath = "./alg/ivsCfg/model/ivs_model_cfg";
std::string cfgDir();
// Installs the shipped files; `edit` may change the configuration document (JSON text) first.
void installConfig(const std::function<void(std::string&)>& edit = nullptr,
                   const std::function<void(std::string&)>& pipelineEdit = nullptr);
// Replaces the value of "key" in the configuration text (the first occurrence), or adds the key to
// the named section when it is not there.
void setKey(std::string& text, const std::string& section, const std::string& key,
            const std::string& value);

int threadCount();
bool waitFor(const std::function<bool()>& cond, int timeoutMs = 30000);

// A picture of the host: its record and a small NV12 buffer.
struct Picture {
    zvivs_pic_v2_t pic;
    std::vector<uint8_t> pixels;
    uint32_t camera;
    uint32_t frame;
};

struct Released {
    std::mutex m;
    std::condition_variable cv;
    std::map<std::pair<uint32_t, uint32_t>, int> byFrame;  // (camera, frame) -> release-image calls
    std::atomic<int> total{0};
    std::atomic<int> done{0};
};

class Host {
public:
    explicit Host(const Entries& e) : m_e(e) {}
    ~Host();

    // Init, GetCap and CreateHandle with the given schedule mode and cameras (and source mode,
    // when not 0; GetCap's otherwise).
    ivs_handle_t* create(int32_t schedule, int32_t cameras, int32_t* status = nullptr,
                         int32_t source = 0);
    // The callbacks, SetParamConsole("0") and the set-up command (with its object-limit entries,
    // when given).
    int32_t setUp(ivs_handle_t* h, const char* prefix = nullptr, void* maxObj = nullptr,
                  int32_t maxObjNr = 0);
    void destroy(ivs_handle_t* h);

    Picture* picture(uint32_t camera, uint32_t frame, int32_t width = 320, int32_t height = 180);
    int32_t submit(ivs_handle_t* h, std::vector<Picture*> pics,
                   zvivs_vds_result_t*** result = nullptr);
    // Takes every queued result (V2) and gives it back, recording (camera, frame); `look`, when
    // given, sees each result before it goes back.
    int drainOnce(ivs_handle_t* h, std::vector<std::pair<uint32_t, uint32_t>>* got = nullptr,
                  const std::function<void(const zvivs_vds_result_t*)>& look = nullptr);

    Released& released() { return m_rel; }
    const Entries& entries() const { return m_e; }

private:
    Entries m_e;
    Released m_rel;
    std::vector<ivs_handle_t*> m_handles;
    std::vector<Picture*> m_pics;
    std::mutex m_picMutex;
};

// A digest (FNV-1a) of a result's object count and of every object: its record up to the
// attribute pointers, then each attribute's bytes (at most 256 each). Pointers are left out, so
// the same objects give the same digest in any run.
uint64_t objectsDigest(const zvivs_vds_result_t* r);
// The objects of a 1920 x 1080 picture that carries injectedTracks(100) on a handle whose
// `perframe_result_alg_mask` is 32 (the tracks pass to the result as they are, in relative
// coordinates with their base and custom attributes).
constexpr uint64_t kHundredTracksDigest = 0x9783d00c9f647e4dull;

// `n` injected tracks in the per-frame record's item layout (1152 bytes each): type 1, confidence
// 80, ids from 1, state 2, boxes side by side.
std::vector<uint8_t> injectedTracks(int n);
// The per-frame record that hands a picture those tracks (they must outlive it).
zvivs_vds_per_frame_cfg_t trackRecord(std::vector<uint8_t>& items);

}  // namespace ivstest
