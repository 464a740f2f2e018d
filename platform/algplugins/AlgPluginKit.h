// A kit for the outside VDS plug-ins that the camera loads by name (body and vehicle detection
// and the like), written from the plug-in contract the workflows use
// (plugins/common/zvivs_vds_api.h). It gives each plug-in the five entry points, the handle table,
// one worker thread per handle that analyses each accepted image and signals process-done, the
// result hand-out, and the release of every accepted image exactly once, after its result has
// been released (or when the handle is destroyed). A plug-in adds only its analysis.
//
// The plug-in's configuration file (the path of ZVIVS_VDS_SetCfgFile, or the capability
// record's pcfg_file) is JSON; every member is optional (README.md lists them): failure
// injection per step, slots left empty, the reported version, image holding, the detection
// threshold, capability values, and a per-frame script the plug-in reads.
#pragma once

#include <cjson/cJSON.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/algplugins/zvivs_vds_ext.h"

namespace kv::algkit {

// A bright box of the generated scene, in the 0..1023 space, with the id the kit's simple
// tracker gives it (the same id while the box moves, a new one after it was lost).
struct KitBox {
    int16_t rect[4];
    uint32_t id;
    uint32_t state;  // 1 new, 2 seen before, 3 gone (reported once, last box)
};

// The storage of one result until the host releases it; addresses stay fixed.
class KitResult {
public:
    KitResult() { m_objs.reserve(64); }
    zvivs_vds_result_t rec{};
    zvivs_pic_v2_t image{};

    // Room for n objects in all (default 64); call before the first addObject.
    void reserveObjects(size_t n) { m_objs.reserve(n); }
    // A new object, or null when the reserved room is used up (addresses never move).
    zvivs_pub_obj_info_t* addObject(uint32_t id, uint32_t type, const int16_t rect[4],
                                    uint32_t state);
    zvivs_alert_info_t* addAlert();
    // A zero-filled attribute of `bytes` bytes with its size and kind set, linked to the object
    // (nothing is linked beyond 16 attributes; the record is still returned).
    void* addAttr(zvivs_pub_obj_info_t* obj, uint32_t kind, uint32_t bytes);
    void* addBlob(size_t bytes);  // zero-filled storage that lives with the result
    // Points the record at the arrays; called by the kit after the plug-in's analysis.
    void finish();

    std::vector<zvivs_pub_obj_info_t>& objects() { return m_objs; }

private:
    std::vector<zvivs_pub_obj_info_t> m_objs;
    std::deque<zvivs_alert_info_t> m_alertStore;
    std::vector<zvivs_alert_info_t> m_alerts;
    std::deque<std::vector<uint8_t>> m_blobs;
};

struct KitFrame {
    const zvivs_pic_v2_t* image;  // the kit's copy of the submitted record
    std::vector<KitBox> boxes;
    const cJSON* script;   // this frame's script entry (by frame sequence), or null
    uint64_t index;        // images this handle has analysed before
    const void* captured;  // what KitPlugin::capture kept at submission, or null
};

class KitHandle;

// What a plug-in adds: one object per handle, made by kitCreatePlugin.
class KitPlugin {
public:
    virtual ~KitPlugin() = default;
    virtual int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t&) { return 0; }
    virtual int updateRuleInfo(KitHandle&, int32_t, zvivs_rule_cfg_t*) { return 0; }
    virtual int debug(KitHandle&, int32_t, char**) { return 0; }
    // Runs in ProcessImageMulti, while what the image record points to (its per-frame
    // configuration) is still valid: keeps what the analysis will need.
    virtual void capture(KitHandle&, const zvivs_pic_v2_t&, std::shared_ptr<void>&) {}
    // Runs on the handle's worker thread for each accepted image.
    virtual void analyse(KitHandle& h, const KitFrame& frame, KitResult& out) = 0;
    // Runs in SetEnable(0), before the handle waits for its frames to come back.
    virtual void disabling(KitHandle&) {}
};

// The plug-in's own part of the configuration file: the root object (members it alone reads).
// Implemented by each plug-in built on the kit.
std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle& handle, const cJSON* config);

// Statistics of the library's handles (for the test accessors).
struct KitStats {
    uint64_t accepted = 0;   // images ProcessImageMulti accepted
    uint64_t released = 0;   // images handed back through the release-image callback
    uint64_t doubles = 0;    // images the kit would have released twice (never expected)
    uint64_t maxOut = 0;     // most images held at once
    uint64_t results = 0;    // results handed out
    uint32_t handles = 0;    // live handles
    uint32_t initCount = 0;  // Init calls not yet undone by UnInit
};
KitStats kitStats();

class KitHandle {
public:
    KitHandle(const cJSON* config, const zvivs_caps_t& caps);
    ~KitHandle();

    ivs_handle_t table{};
    zvivs_caps_t caps{};
    zvivs_cb_info_t done{}, release{}, signal{}, select{};
    int32_t enable = 0;
    std::string console;
    std::string sdkVersion;  // what GetVersion's record points to
    // The commands and rules the host sent, for the plug-in and the test accessors.
    std::vector<uint32_t> commands;
    int32_t ruleCount = -1;
    uint32_t ruleUpdates = 0;

    // Calls the host's select-picture callback; returns its decision (1 without one).
    uint64_t selectPicture(zvivs_select_pic_info_t& info);
    KitPlugin* plugin() { return m_plugin.get(); }
    int threshold() const { return m_threshold; }  // luma of a bright box
    // A failure code the configuration sets for a step ("Init", "UpdateAlgorithmInfo/0x2002"), 0.
    int failOf(const std::string& step) const;
    // Never returns once the step ("SetEnable/0" for a disable, "UpdateRuleInfo", "Destroy",
    // "UpdateAlgorithmInfo/0x<code>") has returned as often as the configuration's "hang" gives
    // for it: a plug-in call stuck for good.
    void hangAt(const char* step);

    int process(int32_t count, zvivs_pic_v2_t** images);
    int getResults(int32_t* count, zvivs_vds_result_t*** results);
    int getResultsInto(int32_t* nums, zvivs_vds_result_t** results, int32_t* end);
    int releaseResults(int32_t count, zvivs_vds_result_t** results);
    // SetEnable(0) with "disable"."drainMs": waits until every accepted image is back, as a
    // plug-in that flushes does; kDrainExpired when they are not back in time.
    int drain();
    int destroy();

    static constexpr int kDrainExpired = -5;

    std::mutex lock;  // guards the fields above that the host and the worker both touch

private:
    struct Job {
        zvivs_pic_v2_t image;
        std::shared_ptr<void> captured;
    };
    struct Held {
        zvivs_pic_v2_t* image;
        int remaining;
    };
    void worker();
    void releaseImage(zvivs_pic_v2_t* image);
    void detect(const zvivs_pic_v2_t& img, std::vector<KitBox>& boxes);

    std::unique_ptr<KitPlugin> m_plugin;
    cJSON* m_config = nullptr;  // a copy the handle owns
    int m_threshold = 200;
    int m_holdMax = 0;
    int64_t m_idleMs = 5;  // idle time after which one held image goes back
    uint32_t m_rand = 1;
    int64_t m_drainMs = 0;
    bool m_holdResults = false;
    size_t m_perGet = 0;  // results one GetResults hands out at most (0: every finished one)
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_jobs;
    std::deque<std::unique_ptr<KitResult>> m_ready;
    std::map<zvivs_vds_result_t*, std::unique_ptr<KitResult>> m_out;
    std::map<zvivs_vds_result_t**, std::vector<zvivs_vds_result_t*>> m_batches;
    std::deque<std::unique_ptr<zvivs_pic_v2_t>> m_imageStore;
    std::vector<Held> m_held;
    std::map<uint32_t, KitBox> m_tracks;
    uint32_t m_nextId = 1;
    uint64_t m_index = 0;
    std::map<std::string, uint64_t> m_calls;  // calls of each "hang" step so far, under lock
    uint64_t m_inFlight = 0;                  // accepted images not yet handed back
    bool m_quit = false;
    std::thread m_thread;
};

// The bright boxes of a picture (luma above threshold, in the 0..1023 space), without ids.
std::vector<KitBox> kitBrightBoxes(const zvivs_pic_v2_t& img, int threshold);
// The mean luma of a box of a picture (0..1023 space), -1 without picture.
int kitMeanLuma(const zvivs_pic_v2_t& img, const int16_t rect[4]);

// Reads a JSON file (camera path); null when it is missing or not an object.
cJSON* kitReadJson(const char* path);
// Typed look-ups on a JSON object, with a default.
int64_t kitInt(const cJSON* obj, const char* key, int64_t dflt);
double kitNum(const cJSON* obj, const char* key, double dflt);
std::string kitText(const cJSON* obj, const char* key, const std::string& dflt);
// A box of four numbers [l, t, r, b] in the 0..1023 space.
bool kitRect(const cJSON* v, int16_t rect[4]);
// A polygon of a rule the host sent: its points {int16 x, int16 y} (the 0..1023 space).
using KitPolygon = std::vector<std::pair<int, int>>;
KitPolygon kitPolygon(const uint8_t* points, uint32_t count);
// Whether a box's centre lies inside the polygon (even-odd rule).
bool kitCentreInside(const KitPolygon& polygon, const int16_t rect[4]);
// Scripted alerts: each {"rule": 1, "func": 9, "value": 70, "lineType": 1, "objects": [{"id": 5,
// "type": 4, "rect": [l, t, r, b]}]} becomes an alert of rule `rule` with one function block of
// type 0x10000 + func and status value; objects without a type take objType. "alarm": 0 clears
// the alert's alarm flag, "noRule": true leaves it without rule record, an object's "state" sets
// its state (default 0).
void kitAddAlarms(KitResult& out, const cJSON* alarms, int32_t objType);
// Hands the first three words of each kept record to out (at most max of them) and forgets them
// all; the number that were kept.
int kitDrainRecords(std::vector<std::vector<uint32_t>>& records, uint32_t (*out)[3], int max);

}  // namespace kv::algkit
