/*
 * Implements an algorithm plug-in's C interface for tests: exported functions load a JSON
 * configuration and create handles, whose slot tables lead into KitHandle. An accepted image is
 * queued by process(), analysed on the handle's worker thread by the plug-in object, announced
 * through the done callback, fetched with one of the two get calls and given back through
 * releaseResults(), which hands the image to the host's release callback at once or some results
 * later. Configuration keys make steps fail, hang, refuse or delay. g_lock guards the library's
 * state, m_mutex a handle's queues and lock its settings and callbacks; host callbacks run with
 * none of them held.
 */
#include "platform/algplugins/AlgPluginKit.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/path/CameraPath.h"
#include "shared/vds/zvivs_vds_rule_info.h"

// C linkage gives the exported functions unmangled names for lookup at run time, and default
// visibility keeps them exported even when the library is built with hidden symbols.
#define KV_KIT_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::algkit {

namespace {

std::mutex g_lock;  // the library's state below
char g_cfgPath[1024];
// Owned here and replaced only under g_lock. Code that needs it beyond the lock takes a duplicate
// from configCopy(), since a later load deletes this document.
cJSON* g_config = nullptr;
KitStats g_stats;
zvivs_caps_t g_lastCaps;     // the capability record of the last CreateHandle, for tests
zvivs_pic_v2_t g_lastImage;  // the image record the last accepted ProcessImageMulti ended with
int32_t g_lastEnable = -1;   // the value the last SetEnable was given, -1 before one

// The configuration goes with the library, also when no UnInit followed a failed Init.
struct ConfigRelease {
    ~ConfigRelease() {
        cJSON_Delete(g_config);
        g_config = nullptr;
    }
} g_configRelease;

// The constructor stores the KitHandle in the table's obj, so this holds only for tables that a
// KitHandle built.
KitHandle* fromHandle(void* h) {
    return static_cast<KitHandle*>(static_cast<ivs_handle_t*>(h)->obj);
}
// The common slots receive a pointer to the common part of the table, taken here to start 8 bytes
// into ivs_handle_t. If that layout changes, every slot that starts from fromCi() reads a wrong
// obj.
KitHandle* fromCi(void* ci) {
    return fromHandle(static_cast<uint8_t*>(ci) - 8);
}

// The file is read and parsed before the lock is taken, so other threads wait only for the swap. A
// file that gives no JSON object leaves an earlier configuration in force.
void loadConfig(const char* path) {
    cJSON* doc = kitReadJson(path);
    std::lock_guard<std::mutex> l(g_lock);
    if (doc == nullptr && g_config != nullptr) return;  // keep what a previous file gave
    cJSON_Delete(g_config);
    g_config = doc;
}

// A copy of the library's configuration for a new handle (null when there is none).
cJSON* configCopy() {
    std::lock_guard<std::mutex> l(g_lock);
    return g_config != nullptr ? cJSON_Duplicate(g_config, 1) : nullptr;
}

// The result configured for a library call under "fail", 0 when there is none. Callers return any
// other value as their own result. It looks the key up under g_lock because another thread may be
// replacing the document; cJSON accepts a null object and finds nothing in it.
int libFail(const char* step) {
    std::lock_guard<std::mutex> l(g_lock);
    const cJSON* fail = cJSON_GetObjectItemCaseSensitive(g_config, "fail");
    return static_cast<int>(kitInt(fail, step, 0));
}

// Names must match exactly, upper and lower case included; entries of the list that are not
// strings are passed over.
bool omitted(const cJSON* config, const char* slot) {
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(config, "omitSlots");
    const cJSON* e = nullptr;
    cJSON_ArrayForEach(e, list) {
        if (cJSON_IsString(e) && std::strcmp(e->valuestring, slot) == 0) return true;
    }
    return false;
}

// Packs up to four dotted numbers, one per byte, the first on top: "2.2.0" becomes 0x02020000.
// Parts missing from the text stay 0, and a part above 255 keeps only its low byte.
uint32_t versionOf(const cJSON* config) {
    std::string text = kitText(config, "apiVersion", "2.2.0");
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    return ((a & 0xff) << 24) | ((b & 0xff) << 16) | ((c & 0xff) << 8) | (d & 0xff);
}

// ---- slots -----------------------------------------------------------------------------------
int sSetEnable(zvivs_common_interface_t* ci, int32_t en) {
    KitHandle* h = fromCi(ci);
    h->hangAt("SetEnable");
    // Two keys are tried, so a configuration can hang both directions or, with "SetEnable/0", the
    // disable alone.
    h->hangAt(en == 0 ? "SetEnable/0" : "SetEnable/1");
    if (int f = h->failOf("SetEnable")) return f;
    {
        // The value is stored before drain() runs, because the worker announces results held back
        // by holdResults once it sees enable at 0. The lock must be free again by then: drain()
        // and releaseImage() take it themselves, and std::mutex is not recursive.
        std::lock_guard<std::mutex> l(h->lock);
        h->enable = en;
    }
    {
        std::lock_guard<std::mutex> l(g_lock);
        g_lastEnable = en;
    }
    // Only a disable waits for images. Its result is 0 once they are all back or no wait is
    // configured, and kDrainExpired after the time limit.
    if (en != 0) return 0;
    h->plugin()->disabling(*h);
    return h->drain();
}

int sSetParamConsole(zvivs_common_interface_t* ci, const char* text) {
    KitHandle* h = fromCi(ci);
    if (text == nullptr) return -2;
    if (int f = h->failOf("SetParamConsole")) return f;
    std::lock_guard<std::mutex> l(h->lock);
    h->console = text;
    return 0;
}

int sUpdateRuleInfo(zvivs_common_interface_t* ci, int32_t count, zvivs_rule_cfg_t* rules) {
    KitHandle* h = fromCi(ci);
    if (count < 0 || (count > 0 && rules == nullptr)) return -2;
    h->hangAt("UpdateRuleInfo");
    if (int f = h->failOf("UpdateRuleInfo")) return f;
    // Rules beyond the capability the handle was created with are cut off rather than refused: 25
    // rules with max_rule_nr 20 are taken as 20. A negative capability counts as 0.
    if (count > h->caps.max_rule_nr) count = h->caps.max_rule_nr < 0 ? 0 : h->caps.max_rule_nr;
    {
        std::lock_guard<std::mutex> l(h->lock);
        h->ruleCount = count;
        h->ruleUpdates++;
    }
    return h->plugin()->updateRuleInfo(*h, count, rules);
}

int sUpdateAlgorithmInfo(zvivs_common_interface_t* ci, zvivs_vds_algorithm_t* info) {
    KitHandle* h = fromCi(ci);
    if (info == nullptr) return -2;
    auto* rec = reinterpret_cast<zvivs_vds_algorithm_cmd_t*>(info);
    char step[48];
    // The command's type is part of the key, so one command can fail or hang while others work:
    // type 0x12 looks for "UpdateAlgorithmInfo/0x0012". A command that is made to fail is not
    // added to commands.
    std::snprintf(step, sizeof step, "UpdateAlgorithmInfo/0x%04x", rec->head.type);
    h->hangAt(step);
    if (int f = h->failOf(step)) return f;
    {
        std::lock_guard<std::mutex> l(h->lock);
        h->commands.push_back(rec->head.type);
    }
    return h->plugin()->updateAlgorithmInfo(*h, *rec);
}

int sDestroy(zvivs_common_interface_t* ci) {
    KitHandle* h = fromCi(ci);
    h->hangAt("Destroy");
    // A configured failure leaves the handle alive and usable, so the host still owns it and can
    // call Destroy again.
    if (int f = h->failOf("Destroy")) return f;
    // destroy() joins the worker and hands back the remaining images, which has to happen while
    // the object still exists. After the delete the table is gone too, since it is a member of the
    // handle.
    h->destroy();
    delete h;
    return 0;
}

int sDebug(zvivs_common_interface_t* ci, int32_t argc, char** argv) {
    KitHandle* h = fromCi(ci);
    if (argc < 0 || (argc > 0 && argv == nullptr)) return -2;
    if (int f = h->failOf("Debug")) return f;
    return h->plugin()->debug(*h, argc, argv);
}

int sGetVersion(zvivs_common_interface_t* ci, zvivs_interface_version_t* out) {
    KitHandle* h = fromCi(ci);
    if (out == nullptr) return -2;
    if (int f = h->failOf("GetVersion")) return f;
    zvivs_interface_version_t* v = out;
    std::memset(v, 0, sizeof *v);
    v->byte_size = sizeof *v;
    // The version comes from the library's present configuration, not from the copy the handle was
    // created with, so a file loaded later changes the answer.
    cJSON* cfg = configCopy();
    v->api_version = versionOf(cfg);
    {
        std::lock_guard<std::mutex> l(h->lock);
        // The record carries a bare pointer, so the text is kept in the handle: it outlives cfg
        // and stays valid until the next GetVersion on this handle or its destruction.
        h->sdkVersion = kitText(cfg, "sdkVersion", "kit-1.0");
        v->sdk_version = h->sdkVersion.c_str();
    }
    cJSON_Delete(cfg);
    return 0;
}

int sProcess(ivs_handle_t* h, uint32_t count, zvivs_pic_v2_t** images,
             zvivs_vds_result_t*** result) {
    // process() counts in int32_t, so a larger count is refused here before the cast could make it
    // negative.
    if (h == nullptr || count == 0 || count > INT32_MAX || images == nullptr) return -2;
    if (result != nullptr) return -2;  // only the asynchronous mode
    return fromHandle(h)->process(static_cast<int32_t>(count), images);
}

// Shared by the four registration slots: which names the member to set, step the key under "fail".
// The record is copied, so the caller's may go after the call; what its user pointer refers to
// must last as long as callbacks can come.
int regCb(ivs_handle_t* h, const zvivs_cb_info_t* cb, zvivs_cb_info_t KitHandle::*which,
          const char* step) {
    if (h == nullptr || cb == nullptr) return -2;
    KitHandle* k = fromHandle(h);
    if (int f = k->failOf(step)) return f;
    std::lock_guard<std::mutex> l(k->lock);
    k->*which = *cb;
    return 0;
}
int sRegDone(ivs_handle_t* h, const zvivs_cb_info_t* cb) {
    return regCb(h, cb, &KitHandle::done, "RegProcessDoneCallBack");
}
int sRegRelease(ivs_handle_t* h, const zvivs_cb_info_t* cb) {
    return regCb(h, cb, &KitHandle::release, "RegReleaseImageCallBack");
}
int sRegSignal(ivs_handle_t* h, const zvivs_cb_info_t* cb) {
    return regCb(h, cb, &KitHandle::signal, "RegInputSignalCallBack");
}
int sRegSelect(ivs_handle_t* h, const void* cb) {
    return regCb(h, static_cast<const zvivs_cb_info_t*>(cb), &KitHandle::select,
                 "RegInputSPCallBack");
}

int sGetResults(ivs_handle_t* h, int32_t* count, zvivs_vds_result_t*** results) {
    if (h == nullptr || count == nullptr || results == nullptr) return -2;
    return fromHandle(h)->getResults(count, results);
}

// Into the caller's array; end says whether every finished result was taken.
int sGetResultsV2(ivs_handle_t* h, int32_t* nums, zvivs_vds_result_t** results, int32_t* end) {
    // *nums is read as the capacity of the caller's array and later overwritten with the number of
    // results stored, so it has to be positive on entry.
    if (h == nullptr || nums == nullptr || results == nullptr || end == nullptr || *nums <= 0)
        return -2;
    return fromHandle(h)->getResultsInto(nums, results, end);
}

int sReleaseResults(ivs_handle_t* h, int32_t count, zvivs_vds_result_t** results) {
    if (h == nullptr || count < 0 || (count > 0 && results == nullptr)) return -2;
    return fromHandle(h)->releaseResults(count, results);
}

// Copies at most size bytes of a record the kit keeps for tests, under the lock its writers hold;
// the count copied.
template <typename Record>
int copyKept(const Record& kept, void* out, int size) {
    if (out == nullptr || size < 0) return -1;
    std::lock_guard<std::mutex> l(g_lock);
    const int n = size < static_cast<int>(sizeof kept) ? size : static_cast<int>(sizeof kept);
    std::memcpy(out, &kept, static_cast<size_t>(n));
    return n;
}

}  // namespace

// ---- JSON helpers ------------------------------------------------------------------------------
cJSON* kitReadJson(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
    std::ifstream in(kv::cameraPath(path));
    if (!in) return nullptr;
    std::stringstream text;
    text << in.rdbuf();
    cJSON* doc = cJSON_Parse(text.str().c_str());
    if (doc != nullptr && !cJSON_IsObject(doc)) {
        cJSON_Delete(doc);
        return nullptr;
    }
    return doc;
}

// Reads a number or a boolean, with true as 1; a missing key or another type gives dflt. Fractions
// are cut toward zero, so 2.9 reads as 2.
int64_t kitInt(const cJSON* obj, const char* key, int64_t dflt) {
    const cJSON* v = obj != nullptr ? cJSON_GetObjectItemCaseSensitive(obj, key) : nullptr;
    if (cJSON_IsBool(v)) return cJSON_IsTrue(v) ? 1 : 0;
    // Converting a double outside the range of int64_t is undefined, so such values fall back to
    // dflt. The test is written so that NaN fails it as well.
    if (!cJSON_IsNumber(v) || !(v->valuedouble > -9.2e18 && v->valuedouble < 9.2e18)) return dflt;
    return static_cast<int64_t>(v->valuedouble);
}

double kitNum(const cJSON* obj, const char* key, double dflt) {
    const cJSON* v = obj != nullptr ? cJSON_GetObjectItemCaseSensitive(obj, key) : nullptr;
    return cJSON_IsNumber(v) ? v->valuedouble : dflt;
}

std::string kitText(const cJSON* obj, const char* key, const std::string& dflt) {
    const cJSON* v = obj != nullptr ? cJSON_GetObjectItemCaseSensitive(obj, key) : nullptr;
    return cJSON_IsString(v) ? std::string(v->valuestring) : dflt;
}

// Takes exactly four numbers and limits each to the range of int16_t, so 40000 becomes 32767. When
// a later element is not a number, the ones before it have already been written to rect.
bool kitRect(const cJSON* v, int16_t rect[4]) {
    if (!cJSON_IsArray(v) || cJSON_GetArraySize(v) != 4) return false;
    for (int i = 0; i < 4; ++i) {
        const cJSON* e = cJSON_GetArrayItem(v, i);
        if (!cJSON_IsNumber(e)) return false;
        double d = e->valuedouble;
        rect[i] = static_cast<int16_t>(d < -32768 ? -32768 : (d > 32767 ? 32767 : d));
    }
    return true;
}

// Each point is two int16_t values, x then y, so it takes 4 bytes and points must hold 4 * count
// of them. They are copied with memcpy because the bytes need not be aligned for int16_t. Null
// points give an empty polygon.
KitPolygon kitPolygon(const uint8_t* points, uint32_t count) {
    KitPolygon out;
    for (uint32_t k = 0; points != nullptr && k < count; ++k) {
        int16_t xy[2];
        std::memcpy(xy, points + 4 * k, 4);
        out.emplace_back(xy[0], xy[1]);
    }
    return out;
}

// Counts the polygon's edges to the right of the rectangle's centre; an odd count means inside.
// For the square (0,0) (100,0) (100,100) (0,100) and the rectangle 40,40,60,60 the centre is
// 50,50: the left edge crosses that height at x 0 and does not count, the right one at x 100 does,
// so the result is true. Fewer than three points give false.
bool kitCentreInside(const KitPolygon& poly, const int16_t rect[4]) {
    const int x = (rect[0] + rect[2]) / 2, y = (rect[1] + rect[3]) / 2;
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; poly.size() >= 3 && i < poly.size(); j = i++) {
        const auto [xi, yi] = poly[i];
        const auto [xj, yj] = poly[j];
        // Only an edge with one end above y and the other at or below it is looked at. This skips
        // horizontal edges, so the division by yj - yi is never by zero, and counts a corner
        // shared by two edges consistently.
        if ((yi > y) != (yj > y) &&
            x < static_cast<double>(xj - xi) * (y - yi) / static_cast<double>(yj - yi) + xi)
            in = !in;
    }
    return in;
}

// Builds one alert for each entry of the configured list, with the rule, function and object
// records it points to as blobs of the same result. Absent keys get defaults; objType is the type
// for objects that name none.
void kitAddAlarms(KitResult& out, const cJSON* alarms, int32_t objType) {
    const cJSON* a = nullptr;
    cJSON_ArrayForEach(a, alarms) {
        zvivs_alert_info_t* al = out.addAlert();
        al->alarm = static_cast<decltype(al->alarm)>(kitInt(a, "alarm", 1));
        auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
        rule->byte_size = sizeof *rule;
        rule->rule_id = static_cast<uint32_t>(kitInt(a, "rule", 1));
        rule->base_type = static_cast<uint32_t>(kitInt(a, "lineType", 1));
        // The rule record is made either way, but with "noRule" true the alert keeps the null
        // pointer addAlert() left, so a host can be tested with an alert that has no rule.
        if (!cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(a, "noRule"))) al->rule = rule;
        auto* fn = static_cast<zvivs_iaa_func_head_t*>(out.addBlob(312));
        fn->byte_size = 312;
        // The configured function number goes on top of 0x10000, so the default 9 is reported as
        // 0x10009.
        fn->func_type = 0x10000u + static_cast<uint32_t>(kitInt(a, "func", 9));
        fn->status = static_cast<uint32_t>(kitInt(a, "value", 0));
        al->function_nr = 1;
        al->function_info_ptr[0] = fn;
        const cJSON* ob = nullptr;
        cJSON_ArrayForEach(ob, cJSON_GetObjectItemCaseSensitive(a, "objects")) {
            // obj_info has a fixed length; objects beyond it are left out and the alert stays
            // valid.
            if (al->obj_nr >= ZVIVS_ALERT_OBJ_MAX) break;
            auto* obj =
                static_cast<zvivs_pub_obj_info_t*>(out.addBlob(sizeof(zvivs_pub_obj_info_t)));
            obj->byte_size = sizeof *obj;
            obj->id = static_cast<uint32_t>(kitInt(ob, "id", 1));
            obj->type = static_cast<int32_t>(kitInt(ob, "type", objType));
            // The result can be ignored: without a "rect" the zeros of the fresh blob stay.
            kitRect(cJSON_GetObjectItemCaseSensitive(ob, "rect"), obj->rect);
            obj->state = static_cast<int32_t>(kitInt(ob, "state", 0));
            al->obj_info[al->obj_nr++] = obj;
        }
    }
}

// Copies all counters under one lock, so the values belong to the same moment.
KitStats kitStats() {
    std::lock_guard<std::mutex> l(g_lock);
    return g_stats;
}

// ---- results -----------------------------------------------------------------------------------
zvivs_pub_obj_info_t* KitResult::addObject(uint32_t id, uint32_t type, const int16_t rect[4],
                                           uint32_t state) {
    // Objects are added only within the capacity already reserved. Growing the vector would move
    // the objects and break pointers returned earlier, so a full result gives null, which the
    // caller must check.
    if (m_objs.size() >= m_objs.capacity()) return nullptr;
    m_objs.emplace_back();
    zvivs_pub_obj_info_t* o = &m_objs.back();
    std::memset(o, 0, sizeof *o);
    o->byte_size = sizeof *o;
    o->id = id;
    o->type = static_cast<int32_t>(type);
    o->state = static_cast<int32_t>(state);
    if (rect != nullptr) std::memcpy(o->rect, rect, sizeof o->rect);
    return o;
}

zvivs_alert_info_t* KitResult::addAlert() {
    m_alertStore.emplace_back();
    zvivs_alert_info_t* a = &m_alertStore.back();
    std::memset(a, 0, sizeof *a);
    a->word0 = sizeof *a;
    return a;
}

// Creates an attribute of at least the size of its header and links it to obj when there is a free
// place. It returns the record even when obj is null or full; it is then part of the result's
// memory but not reachable from the object.
void* KitResult::addAttr(zvivs_pub_obj_info_t* obj, uint32_t kind, uint32_t bytes) {
    if (bytes < sizeof(zvivs_obj_attr_t)) bytes = sizeof(zvivs_obj_attr_t);
    auto* a = static_cast<zvivs_obj_attr_t*>(addBlob(bytes));
    a->byte_size = bytes;
    a->attrType = kind;
    if (obj != nullptr && obj->attr_num >= 0 && obj->attr_num < ZVIVS_OBJ_ATTR_MAX)
        obj->attr_data[obj->attr_num++] = a;
    return a;
}

// Memory that lives as long as the result, filled with zeros, so callers set only the fields they
// need. Size 0 is raised to one byte, which gives data() something to point to.
void* KitResult::addBlob(size_t bytes) {
    m_blobs.emplace_back(bytes == 0 ? 1 : bytes, 0);
    return m_blobs.back().data();
}

// Fills in the counts and pointers the host reads, so it has to run after the last addition. The
// alerts are copied into one contiguous array; a change made later through a pointer from
// addAlert() no longer reaches the host. Empty lists are given as null with count 0.
void KitResult::finish() {
    m_alerts.assign(m_alertStore.begin(), m_alertStore.end());
    rec.byte_size = sizeof rec;
    rec.alert_nr = static_cast<int32_t>(m_alerts.size());
    rec.alert_info_ptr = m_alerts.empty() ? nullptr : m_alerts.data();
    rec.obj_nr = static_cast<int32_t>(m_objs.size());
    rec.obj_ptr = m_objs.empty() ? nullptr : m_objs.data();
}

// ---- the handle --------------------------------------------------------------------------------
KitHandle::KitHandle(const cJSON* config, const zvivs_caps_t& c) {
    caps = c;
    // The handle works on its own duplicate, so the caller may delete its document and a later
    // library configuration does not alter a running handle. Without a configuration an empty
    // object makes every lookup fall back to its default.
    m_config = config != nullptr ? cJSON_Duplicate(config, 1) : cJSON_CreateObject();
    m_threshold = static_cast<int>(kitInt(m_config, "threshold", 200));
    const cJSON* hold = cJSON_GetObjectItemCaseSensitive(m_config, "hold");
    m_holdMax = static_cast<int>(kitInt(hold, "max", 0));
    if (m_holdMax < 0) m_holdMax = 0;
    m_idleMs = kitInt(hold, "idleMs", 5);
    // A wait of 0 ms would let the idle worker spin without pause.
    if (m_idleMs < 1) m_idleMs = 1;
    // Setting the lowest bit keeps the seed from being 0; the same seed gives the same sequence of
    // hold lengths.
    m_rand = static_cast<uint32_t>(kitInt(hold, "seed", 1)) | 1u;
    const cJSON* disable = cJSON_GetObjectItemCaseSensitive(m_config, "disable");
    m_drainMs = kitInt(disable, "drainMs", 0);
    m_holdResults = kitInt(disable, "holdResults", 0) != 0;
    const int64_t perGet = kitInt(m_config, "resultsPerGet", 0);
    // 0 stands for no limit, so zero and negative settings let getResults() hand over everything
    // that is ready.
    m_perGet = perGet > 0 ? static_cast<size_t>(perGet) : 0;
    table.obj = this;
    auto setSlot = [&](const char* name, auto& slot, auto fn) {
        // An omitted slot keeps the value the table was initialised with, which lets a test
        // present a plug-in that lacks the function.
        if (!omitted(m_config, name)) slot = fn;
    };
    setSlot("SetEnable", table.common.SetEnable, sSetEnable);
    setSlot("SetParamConsole", table.common.SetParamConsole, sSetParamConsole);
    setSlot("UpdateRuleInfo", table.common.UpdateRuleInfo, sUpdateRuleInfo);
    setSlot("UpdateAlgorithmInfo", table.common.UpdateAlgorithmInfo, sUpdateAlgorithmInfo);
    setSlot("Destroy", table.common.Destroy, sDestroy);
    setSlot("Debug", table.common.Debug, sDebug);
    setSlot("GetVersion", table.common.GetVersion, sGetVersion);
    setSlot("ProcessImageMulti", table.ProcessImageMulti, sProcess);
    setSlot("RegProcessDoneCallBack", table.RegProcessDoneCallBack, sRegDone);
    setSlot("RegReleaseImageCallBack", table.RegReleaseImageCallBack, sRegRelease);
    setSlot("RegInputSignalCallBack", table.RegInputSignalCallback, sRegSignal);
    setSlot("GetResults", table.GetResults, sGetResults);
    setSlot("ReleaseResults", table.ReleaseResults, sReleaseResults);
    setSlot("GetResultsV2", table.GetResultsV2, sGetResultsV2);
    setSlot("RegInputSPCallBack", table.RegInputSPCallBack, sRegSelect);
    m_plugin = kitCreatePlugin(*this, m_config);
    // Started after the plug-in and the settings exist, because the worker uses them without
    // further checks as soon as an image arrives.
    m_thread = std::thread([this] { worker(); });
    std::lock_guard<std::mutex> l(g_lock);
    g_stats.handles++;
}

// destroy() must have run before: it joins the worker, and destroying a std::thread that is still
// joinable ends the program.
KitHandle::~KitHandle() {
    cJSON_Delete(m_config);
    std::lock_guard<std::mutex> l(g_lock);
    g_stats.handles--;
}

// With "fail": {"GetResults": -3} this gives -3 for that step and 0 for others, where 0 means
// carry on. It takes no lock, since m_config is not changed after construction.
int KitHandle::failOf(const std::string& step) const {
    const cJSON* fail = cJSON_GetObjectItemCaseSensitive(m_config, "fail");
    return static_cast<int>(kitInt(fail, step.c_str(), 0));
}

// The number under "hang" says how many calls of the step still return. With 2, the first two
// calls go on and the third blocks for good; with 0 the first one blocks. A step without a number
// does not hang.
void KitHandle::hangAt(const char* step) {
    const cJSON* hang = cJSON_GetObjectItemCaseSensitive(m_config, "hang");
    const cJSON* returns = cJSON_GetObjectItemCaseSensitive(hang, step);
    if (!cJSON_IsNumber(returns)) return;
    {
        // The lock covers only the count and is let go before the endless sleep, so other slots of
        // the handle keep working while this call hangs.
        std::lock_guard<std::mutex> l(lock);
        if (m_calls[step]++ < static_cast<uint64_t>(returns->valuedouble)) return;
    }
    std::fprintf(stderr, "stand-in plug-in: %s does not return (\"hang\" of the configuration)\n",
                 step);
    std::fflush(stderr);
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Asks the host through its select callback, or answers 1 when none is registered or the callback
// leaves the decision alone. The callback is copied under the lock and called outside it, so the
// host may call slots that take the same lock.
uint64_t KitHandle::selectPicture(zvivs_select_pic_info_t& info) {
    zvivs_cb_info_t cb;
    {
        std::lock_guard<std::mutex> l(lock);
        cb = select;
    }
    uint64_t decision = 1;
    if (cb.fn != nullptr)
        reinterpret_cast<zvivs_select_pic_fn>(cb.fn)(cb.user, &info, nullptr, &decision);
    return decision;
}

int KitHandle::process(int32_t count, zvivs_pic_v2_t** images) {
    // Checks the whole list before anything is queued, so a null entry refuses the call without
    // leaving part of it behind.
    for (int32_t i = 0; i < count; ++i)
        if (images[i] == nullptr) return -2;
    if (int f = failOf("ProcessImageMulti")) return f;
    const cJSON* refuse = cJSON_GetObjectItemCaseSensitive(m_config, "refuseEvery");
    int64_t every = cJSON_IsNumber(refuse) ? static_cast<int64_t>(refuse->valuedouble) : 0;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // The next image's place is worked out from m_index, the images already analysed or
        // refused, plus those waiting. With "refuseEvery" 3, one analysed and one waiting, the
        // place is 1 + 1 + 1 = 3 and the call is refused; afterwards m_index is 2, the place is 4
        // and a new try is accepted. The test is made once per call.
        if (every > 0 && (m_index + m_jobs.size() + 1) % static_cast<uint64_t>(every) == 0) {
            m_index++;  // the refused image still counts, so the next one is accepted
            return -1;
        }
        for (int32_t i = 0; i < count; ++i) {
            Job job{*images[i], nullptr};
            // The plug-in takes what it needs of the per-frame data now, since the pointer is
            // cleared in the queued copy. It runs with m_mutex held and so must not call anything
            // here that takes that mutex.
            m_plugin->capture(*this, *images[i], job.captured);
            job.image.per_frame_cfg = nullptr;  // the caller's, valid only during this call
            m_jobs.push_back(std::move(job));
        }
        m_inFlight += static_cast<uint64_t>(count);
    }
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (count > 0) g_lastImage = *images[count - 1];
        g_stats.accepted += static_cast<uint64_t>(count);
        // Images the host has handed over and not got back, over all handles: 10 accepted and 7
        // released leave 3. maxOut keeps the highest value seen.
        uint64_t out = g_stats.accepted - g_stats.released;
        if (out > g_stats.maxOut) g_stats.maxOut = out;
    }
    m_cv.notify_all();
    return 0;
}

// Moves finished results from m_ready to m_out, where they stay alive until releaseResults(), and
// returns a new array of pointers to their records. m_batches remembers the array, so it is freed
// on release or in destroy(). With nothing ready the call succeeds with count 0 and a null array.
int KitHandle::getResults(int32_t* count, zvivs_vds_result_t*** results) {
    if (int f = failOf("GetResults")) return f;
    std::lock_guard<std::mutex> l(m_mutex);
    *count = 0;
    *results = nullptr;
    if (m_ready.empty()) return 0;  // nothing finished (a wake-up that the last call served)
    std::vector<zvivs_vds_result_t*> batch;
    while (!m_ready.empty() && (m_perGet == 0 || batch.size() < m_perGet)) {
        std::unique_ptr<KitResult> r = std::move(m_ready.front());
        m_ready.pop_front();
        batch.push_back(&r->rec);
        // The key is the address of the record inside the KitResult. Moving the unique_ptr does
        // not move the object, so the pointer given to the host stays good and finds its result
        // again.
        m_out.emplace(&r->rec, std::move(r));
    }
    auto* key = new zvivs_vds_result_t*[batch.size()];
    std::memcpy(key, batch.data(), batch.size() * sizeof(zvivs_vds_result_t*));
    m_batches.emplace(key, batch);
    *count = static_cast<int32_t>(batch.size());
    *results = key;
    // Here g_lock is taken while m_mutex is held. Code that needs both must keep this order, or
    // two threads could wait for each other.
    std::lock_guard<std::mutex> g(g_lock);
    g_stats.results += batch.size();
    return 0;
}

// Fills the caller's array, so no batch is recorded and resultsPerGet does not apply. With room
// for 4 and 6 results ready the first call sets *nums to 4 and *end to 0, the next gives 2 and
// *end 1. It shares the "GetResults" key under "fail".
int KitHandle::getResultsInto(int32_t* nums, zvivs_vds_result_t** results, int32_t* end) {
    if (int f = failOf("GetResults")) return f;
    std::lock_guard<std::mutex> l(m_mutex);
    int32_t n = 0;
    while (n < *nums && !m_ready.empty()) {
        std::unique_ptr<KitResult> r = std::move(m_ready.front());
        m_ready.pop_front();
        results[n++] = &r->rec;
        m_out.emplace(&r->rec, std::move(r));
    }
    *nums = n;
    *end = m_ready.empty() ? 1 : 0;
    std::lock_guard<std::mutex> g(g_lock);
    g_stats.results += static_cast<size_t>(n);
    return 0;
}

// Ends the life of fetched results and decides when their images go back: at once, or after a
// pseudo-random number of further results has been released. With "hold" max 2 and seed 1 the
// first draw is 1103527590, shifted by 8 bits 4310654, modulo 3 gives 2, so that image waits for
// two more results.
int KitHandle::releaseResults(int32_t count, zvivs_vds_result_t** results) {
    if (int f = failOf("ReleaseResults")) return f;
    std::vector<zvivs_pic_v2_t*> now;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // The host hands back the array GetResults gave it (or one of its own).
        std::vector<zvivs_vds_result_t*> list(results, results + count);
        auto b = m_batches.find(results);
        if (b != m_batches.end()) {
            delete[] b->first;
            m_batches.erase(b);
        }
        for (int32_t i = 0; i < count; ++i) {
            auto it = m_out.find(list[i]);
            if (it == m_out.end()) continue;  // not ours, or released already
            // Read before the erase, which destroys the result. The image record itself lives in
            // m_imageStore and outlasts it.
            zvivs_pic_v2_t* img = it->second->rec.image;
            m_out.erase(it);
            // Images held earlier move one step closer to their return. This comes before the new
            // image is added, so its own release does not count for it.
            for (Held& h : m_held) h.remaining--;
            int k = 0;
            if (m_holdMax > 0) {
                m_rand = m_rand * 1103515245u + 12345u;
                k = static_cast<int>((m_rand >> 8) % static_cast<uint32_t>(m_holdMax + 1));
            }
            if (k == 0)
                now.push_back(img);
            else
                m_held.push_back(Held{img, k});
        }
        // The index advances only when nothing was erased, since an erase moves the next entry
        // into the current place.
        for (size_t i = 0; i < m_held.size();) {
            if (m_held[i].remaining <= 0) {
                now.push_back(m_held[i].image);
                m_held.erase(m_held.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
    }
    // Done after m_mutex is let go: releaseImage() takes it again and calls the host, which may
    // call back into the handle.
    for (zvivs_pic_v2_t* img : now) releaseImage(img);
    return 0;
}

// Gives one image back to the host. It is recognised by its address in m_imageStore; an unknown
// one is counted in doubles and not passed on. The record is kept until the callback has returned,
// as the host reads it there.
void KitHandle::releaseImage(zvivs_pic_v2_t* image) {
    zvivs_cb_info_t cb;
    {
        std::lock_guard<std::mutex> l(lock);
        cb = release;
    }
    bool known = false;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        for (auto it = m_imageStore.begin(); it != m_imageStore.end(); ++it)
            if (it->get() == image) {
                known = true;
                break;
            }
    }
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (!known) {
            g_stats.doubles++;
            return;
        }
        g_stats.released++;
    }
    if (cb.fn != nullptr) {
        zvivs_pic_v2_t* list[1] = {image};
        reinterpret_cast<zvivs_release_image_fn>(cb.fn)(cb.user, list, 1);
    }
    std::lock_guard<std::mutex> l(m_mutex);
    // Searched again, because the mutex was free during the callback and other changes to the list
    // may have made the earlier iterator invalid.
    for (auto it = m_imageStore.begin(); it != m_imageStore.end(); ++it)
        if (it->get() == image) {
            m_imageStore.erase(it);
            break;
        }
    // Lowered only after the callback has returned, so drain() does not report success while the
    // host is still inside it.
    if (m_inFlight > 0) m_inFlight--;
}

// Waits up to drainMs for every accepted image to be handed back, looking every 5 ms. The images
// return only if results are fetched and released meanwhile, from the done callback or another
// thread. With drainMs at 0 or below it returns at once.
int KitHandle::drain() {
    if (m_drainMs <= 0) return 0;
    zvivs_cb_info_t cb;
    {
        std::lock_guard<std::mutex> l(lock);
        cb = done;
    }
    bool ready;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        ready = !m_ready.empty();
    }
    // The results held back while enabled are announced now, as a flush finishes them.
    if (m_holdResults && ready && cb.fn != nullptr)
        reinterpret_cast<zvivs_process_done_fn>(cb.fn)(cb.user);
    {
        std::lock_guard<std::mutex> l(m_mutex);
        if (m_inFlight > 0)
            std::fprintf(stderr, "stand-in plug-in: the disable waits for %" PRIu64 " images\n",
                         m_inFlight);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_drainMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            // Tested before the deadline, so a drain that completes just as the time runs out
            // still succeeds.
            if (m_inFlight == 0) return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) return kDrainExpired;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The handle's thread: takes one image at a time, has it detected and analysed, files the result
// and announces it. It ends when m_quit is set, even with images still queued; destroy() hands
// those back.
void KitHandle::worker() {
    for (;;) {
        Job job;
        bool haveJob = false;
        uint64_t index = 0;  // this image's place, taken with it: a refusal moves the count
        zvivs_pic_v2_t* idleRelease = nullptr;
        {
            std::unique_lock<std::mutex> l(m_mutex);
            // False means the idle time passed with no job and no request to quit. Each such pause
            // returns one held image, the oldest, so the rest follow after further pauses.
            if (!m_cv.wait_for(l, std::chrono::milliseconds(m_idleMs),
                               [&] { return m_quit || !m_jobs.empty(); })) {
                // Idle: a held image goes back, so a host whose frames are all held is never stuck.
                if (!m_held.empty()) {
                    idleRelease = m_held.front().image;
                    m_held.erase(m_held.begin());
                }
            } else if (m_quit) {
                return;
            } else {
                job = m_jobs.front();
                m_jobs.pop_front();
                index = m_index;
                haveJob = true;
            }
        }
        if (idleRelease != nullptr) releaseImage(idleRelease);
        if (!haveJob) continue;
        auto r = std::make_unique<KitResult>();
        // The handle's own copy of the image record. Its address goes into the result and later to
        // the release callback, so it must not move: only the unique_ptr is moved into
        // m_imageStore.
        auto stable = std::make_unique<zvivs_pic_v2_t>(job.image);
        KitFrame frame;
        frame.image = stable.get();
        // Runs on the worker thread and outside the locks, so a slow detection does not block the
        // slots.
        detect(*stable, frame.boxes);
        frame.script = nullptr;
        const cJSON* script = cJSON_GetObjectItemCaseSensitive(m_config, "script");
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, script) {
            // An entry applies to the exact "seq" or to a range: from 10, to 20, every 5 matches
            // the image indexes 10, 15 and 20. Without "to" the range has no end, and without
            // "every" it takes each index. The first matching entry wins, so special cases belong
            // before general ones.
            int64_t seq = kitInt(e, "seq", -1), from = kitInt(e, "from", -1),
                    to = kitInt(e, "to", -1);
            int64_t every = kitInt(e, "every", 0);
            int64_t s = stable->index;
            bool hit = seq == s || (from >= 0 && s >= from && (to < 0 || s <= to) &&
                                    (every <= 0 || (s - from) % every == 0));
            if (hit) {
                frame.script = e;
                break;
            }
        }
        frame.index = index;
        frame.captured = job.captured.get();
        m_plugin->analyse(*this, frame, *r);
        r->image = *stable;
        r->rec.image = stable.get();
        r->finish();
        zvivs_cb_info_t cb;
        bool announce;
        {
            std::lock_guard<std::mutex> l(lock);
            cb = done;
            announce = !m_holdResults || enable == 0;
        }
        {
            std::lock_guard<std::mutex> l(m_mutex);
            // The image is stored under the same lock as its result. Otherwise a host could fetch
            // and release the result before releaseImage() knows the image, which would then count
            // as a double.
            m_imageStore.push_back(std::move(stable));
            m_ready.push_back(std::move(r));
            m_index++;
        }
        // Called after the result is in m_ready and with no lock held, so the host can fetch it
        // from inside the callback.
        if (announce && cb.fn != nullptr) reinterpret_cast<zvivs_process_done_fn>(cb.fn)(cb.user);
    }
}

// Finds connected bright areas on a reduced grid and returns their boxes in coordinates from 0 to
// 1023. Brightness must be above the threshold, not equal to it. A null buffer, an empty image or
// a stride below the width gives no boxes.
std::vector<KitBox> kitBrightBoxes(const zvivs_pic_v2_t& img, int threshold) {
    std::vector<KitBox> found;
    const auto* luma =
        reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(img.buffer_addr1.addr1));
    if (luma == nullptr || img.width == 0 || img.height == 0 || img.stride < img.width)
        return found;
    // Wide images are sampled, not averaged: 1920 by 1080 gives step 6 and a grid of 320 by 180,
    // while a width up to 639 is read at full resolution.
    const uint32_t step = img.width > 320 ? img.width / 320 : 1;
    const uint32_t gw = img.width / step, gh = img.height / step;
    // 0 is dark, 1 bright and not yet visited, 2 already assigned to an area.
    std::vector<uint8_t> mask(static_cast<size_t>(gw) * gh);
    for (uint32_t y = 0; y < gh; ++y)
        for (uint32_t x = 0; x < gw; ++x)
            mask[y * gw + x] =
                luma[static_cast<size_t>(y * step) * img.stride + x * step] > threshold;
    std::vector<uint32_t> stack;
    for (uint32_t i = 0; i < mask.size(); ++i) {
        if (mask[i] != 1) continue;
        // The minimum values start past the grid and the maximum ones at 0, so the first cell sets
        // all four sides.
        uint32_t l = gw, t = gh, r = 0, b = 0, cells = 0;
        stack.assign(1, i);
        mask[i] = 2;
        while (!stack.empty()) {
            uint32_t c = stack.back();
            stack.pop_back();
            uint32_t x = c % gw, y = c / gw;
            cells++;
            l = x < l ? x : l, r = x > r ? x : r, t = y < t ? y : t, b = y > b ? y : b;
            auto visit = [&](uint32_t n) {
                // Marked when it is put on the stack, not when it is taken off, so no cell is
                // stacked or counted twice. Only the four direct neighbours are visited; areas
                // that touch at a corner stay separate.
                if (mask[n] == 1) mask[n] = 2, stack.push_back(n);
            };
            if (x > 0) visit(c - 1);
            if (x + 1 < gw) visit(c + 1);
            if (y > 0) visit(c - gw);
            if (y + 1 < gh) visit(c + gw);
        }
        if (cells < 4) continue;  // noise
        KitBox k{};
        k.rect[0] = static_cast<int16_t>(l * step * 1024 / img.width);
        k.rect[1] = static_cast<int16_t>(t * step * 1024 / img.height);
        // r and b name the last cell inside, so one is added to reach its far edge. At width 1920
        // and step 6, columns 80 to 159 give left 80 * 6 * 1024 / 1920 = 256 and right 160 * 6 *
        // 1024 / 1920 = 512. The far edge of the image would be 1024 and is limited to 1023.
        uint32_t rr = (r + 1) * step * 1024 / img.width, bb = (b + 1) * step * 1024 / img.height;
        k.rect[2] = static_cast<int16_t>(rr > 1023 ? 1023 : rr);
        k.rect[3] = static_cast<int16_t>(bb > 1023 ? 1023 : bb);
        found.push_back(k);
    }
    return found;
}

// Mean brightness of a rectangle given in the 0 to 1023 coordinates, both edges included. Returns
// -1 for an unusable image and for a rectangle whose right or bottom lies before its left or top.
int kitMeanLuma(const zvivs_pic_v2_t& img, const int16_t rect[4]) {
    const auto* luma =
        reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(img.buffer_addr1.addr1));
    if (luma == nullptr || img.width == 0 || img.height == 0 || img.stride < img.width) return -1;
    auto px = [](int v, uint32_t size) {
        // Limited to 0..1023 first, so the pixel is always inside the image: at width 1920, 512
        // becomes 960 and 1023 becomes 1918. The 64-bit product cannot overflow.
        int64_t p = static_cast<int64_t>(v < 0 ? 0 : v > 1023 ? 1023 : v) * size / 1024;
        return static_cast<uint32_t>(p);
    };
    const uint32_t w = static_cast<uint32_t>(img.width), h = static_cast<uint32_t>(img.height);
    const uint32_t l = px(rect[0], w), t = px(rect[1], h), r = px(rect[2], w), b = px(rect[3], h);
    uint64_t sum = 0, n = 0;
    for (uint32_t y = t; y <= b && y < h; ++y)
        for (uint32_t x = l; x <= r && x < w; ++x, ++n)
            sum += luma[static_cast<size_t>(y) * img.stride + x];
    return n == 0 ? -1 : static_cast<int>(sum / n);
}

// Gives the boxes of this frame ids that last from frame to frame, with state 1 for a new box, 2
// for one seen before and 3 for one that has just vanished. m_tracks holds the previous frame's
// boxes, so frames must come in order and from one thread at a time.
void KitHandle::detect(const zvivs_pic_v2_t& img, std::vector<KitBox>& boxes) {
    boxes.clear();
    std::vector<KitBox> found = kitBrightBoxes(img, m_threshold);
    // The same box from frame to frame keeps its id: the nearest centre of the last frame.
    std::map<uint32_t, KitBox> next;
    for (KitBox& k : found) {
        int cx = (k.rect[0] + k.rect[2]) / 2, cy = (k.rect[1] + k.rect[3]) / 2;
        uint32_t best = 0;
        // A match needs a distance below 128 units, compared as squares. A centre that moves from
        // 500,500 to 560,540 gives 3600 + 1600 = 5200, less than 16384, and keeps its id; a move
        // of 140 units gives 19600 and a new id.
        int bestD = 128 * 128;
        for (auto& [id, old] : m_tracks) {
            // A track already taken by an earlier box of this frame is passed over, so two boxes
            // cannot share an id.
            if (next.count(id) != 0) continue;
            int ox = (old.rect[0] + old.rect[2]) / 2, oy = (old.rect[1] + old.rect[3]) / 2;
            int d = (cx - ox) * (cx - ox) + (cy - oy) * (cy - oy);
            if (d < bestD) bestD = d, best = id;
        }
        // best at 0 means that no track matched, so 0 must not be used as an id.
        k.id = best != 0 ? best : m_nextId++;
        k.state = best != 0 ? 2 : 1;
        next[k.id] = k;
        boxes.push_back(k);
    }
    // A vanished box is reported once with its last rectangle: it is not in next, which replaces
    // m_tracks below.
    for (auto& [id, old] : m_tracks)
        if (next.count(id) == 0) {
            KitBox gone = old;
            gone.state = 3;
            boxes.push_back(gone);
        }
    m_tracks = std::move(next);
}

// Stops the worker and returns the images still out, through the host's release callback. Results
// the host fetched but did not release become invalid here, as do the arrays they came in.
int KitHandle::destroy() {
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    // The worker finishes the image in hand first, so its result is in m_ready before the lists
    // are emptied. The wait happens without m_mutex, which the worker needs to finish.
    if (m_thread.joinable()) m_thread.join();
    // Every image not yet handed back goes back now: unanalysed, unfetched, fetched, held.
    std::vector<zvivs_pic_v2_t*> rest;
    std::vector<std::unique_ptr<zvivs_pic_v2_t>> pending;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // Queued images have no entry in m_imageStore yet. They get one below, as releaseImage()
        // would otherwise take them for doubles and not return them.
        for (Job& j : m_jobs) pending.push_back(std::make_unique<zvivs_pic_v2_t>(j.image));
        m_jobs.clear();
        // Clearing the results leaves these pointers good, because the image records belong to
        // m_imageStore.
        for (auto& r : m_ready) rest.push_back(r->rec.image);
        m_ready.clear();
        for (auto& [rec, r] : m_out) rest.push_back(r->rec.image);
        m_out.clear();
        for (Held& h : m_held) rest.push_back(h.image);
        m_held.clear();
        for (auto& p : pending) {
            rest.push_back(p.get());
            m_imageStore.push_back(std::move(p));
        }
        for (auto& [key, batch] : m_batches) delete[] key;
        m_batches.clear();
    }
    for (zvivs_pic_v2_t* img : rest) releaseImage(img);
    return 0;
}

// Copies at most max records of three values each and empties the list whatever fitted. The return
// value is the number there were: with 5 records and max 3 it copies 3 and returns 5. Each record
// must hold at least three values.
int kitDrainRecords(std::vector<std::vector<uint32_t>>& records, uint32_t (*out)[3], int max) {
    const int n = static_cast<int>(records.size());
    for (int i = 0; i < n && i < max; ++i)
        for (int k = 0; k < 3; ++k)
            out[i][k] = records[static_cast<size_t>(i)][static_cast<size_t>(k)];
    records.clear();
    return n;
}

}  // namespace kv::algkit

using namespace kv::algkit;

KV_KIT_EXPORT int ZVIVS_VDS_SetCfgFile(const char* path) {
    if (path == nullptr) return -2;
    size_t n = std::strlen(path);
    // The path must fit with its terminating zero, so the longest one accepted has 1023
    // characters.
    if (n == 0 || n >= sizeof g_cfgPath) return -2;
    {
        std::lock_guard<std::mutex> l(g_lock);
        // Once the library is initialised the call reports success but changes nothing; the file
        // in use stays until the last UnInit.
        if (g_stats.initCount > 0) {
            std::fprintf(stderr, "algkit: already initialised, configuration file kept\n");
            return 0;
        }
        std::memcpy(g_cfgPath, path, n + 1);
    }
    loadConfig(path);
    // Asked after loading, so the new file itself can make this call fail. The configuration stays
    // loaded even then.
    return libFail("SetCfgFile");
}

KV_KIT_EXPORT int ZVIVS_VDS_Init(void) {
    // A configured failure is not counted, so GetCap and CreateHandle keep refusing with -2 until
    // an Init succeeds.
    if (int f = libFail("Init")) return f;
    std::lock_guard<std::mutex> l(g_lock);
    g_stats.initCount++;
    return 0;
}

KV_KIT_EXPORT int32_t ZVIVS_VDS_GetCap(zvivs_caps_t* out) {
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (out == nullptr || g_stats.initCount == 0) return -2;
    }
    if (int f = libFail("GetCap")) return f;
    zvivs_caps_t* c = out;
    // The caller sets these three fields before the call; they are saved over the memset and put
    // back.
    const char* cfg = c->pcfg_file;
    uint64_t word = c->caller_word;
    void* algCaps = c->alg_caps;
    std::memset(c, 0, sizeof *c);
    // Every support bit is set, so the record claims all algorithms whatever the configuration
    // says.
    std::memset(c->alg_support_bits, 0xff, sizeof c->alg_support_bits);
    c->pcfg_file = cfg, c->caller_word = word, c->alg_caps = algCaps;
    c->byte_size = sizeof *c;
    cJSON* doc = configCopy();
    const cJSON* caps = cJSON_GetObjectItemCaseSensitive(doc, "caps");
    c->schedule_mode = static_cast<int32_t>(kitInt(caps, "schedule_mode", ZVIVS_SCHEDULE_ASYNC));
    c->max_image_width = static_cast<int32_t>(kitInt(caps, "max_image_width", 1920));
    c->max_image_height = static_cast<int32_t>(kitInt(caps, "max_image_height", 1080));
    c->max_channel_nr = static_cast<int32_t>(kitInt(caps, "max_channel_nr", 4));
    c->max_rule_nr = static_cast<int32_t>(kitInt(caps, "max_rule_nr", 20));
    c->max_alert_nr = static_cast<int32_t>(kitInt(caps, "max_alert_nr", 100));
    c->support_rel_coordinate = 1;
    c->batch_size = 16;
    c->scene_mask = 16;
    c->source_mode = 1;
    cJSON_Delete(doc);
    return 0;
}

KV_KIT_EXPORT int32_t ZVIVS_VDS_CreateHandle(ivs_handle_t** handle, zvivs_caps_t* caps) {
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (handle == nullptr || caps == nullptr || g_stats.initCount == 0) return -2;
    }
    zvivs_caps_t* c = caps;
    {
        std::lock_guard<std::mutex> l(g_lock);
        // Kept before anything can fail, so a test can look at the record even when the call goes
        // on to return a configured error.
        g_lastCaps = *c;
    }
    // Replaces the configuration of the whole library, so handles created later use it too;
    // existing ones keep their duplicate. It is loaded before libFail() so that this file can make
    // the very call fail.
    if (c->pcfg_file != nullptr) loadConfig(c->pcfg_file);
    if (int f = libFail("CreateHandle")) return f;
    cJSON* doc = configCopy();
    auto* h = new KitHandle(doc, *c);
    cJSON_Delete(doc);
    *handle = &h->table;
    return 0;
}

KV_KIT_EXPORT int ZVIVS_VDS_UnInit(void) {
    if (int f = libFail("UnInit")) return f;
    std::lock_guard<std::mutex> l(g_lock);
    // Init calls are counted, and an extra UnInit does not take the count below 0. Only the last
    // one drops the configuration; handles still open go on with their own copies.
    if (g_stats.initCount > 0) g_stats.initCount--;
    if (g_stats.initCount == 0) {
        cJSON_Delete(g_config);
        g_config = nullptr;
        g_cfgPath[0] = '\0';
    }
    return 0;
}

// The bytes of the capability record the last CreateHandle was given (at most size); the count.
KV_KIT_EXPORT int KVALG_lastCaps(void* out, int size) {
    return copyKept(g_lastCaps, out, size);
}

// The value the last SetEnable was given; -1 before the first.
KV_KIT_EXPORT int KVALG_lastEnable() {
    std::lock_guard<std::mutex> l(g_lock);
    return g_lastEnable;
}

// The bytes of the last image record an accepted ProcessImageMulti was given (at most size); the
// count.
KV_KIT_EXPORT int KVALG_lastImage(void* out, int size) {
    return copyKept(g_lastImage, out, size);
}

// The kit's statistics for tests: {accepted, released, doubles, maxOut, results, handles, inits}.
KV_KIT_EXPORT int KVALG_stats(uint64_t out[7]) {
    if (out == nullptr) return -1;
    KitStats s = kitStats();
    out[0] = s.accepted, out[1] = s.released, out[2] = s.doubles, out[3] = s.maxOut;
    out[4] = s.results, out[5] = s.handles, out[6] = s.initCount;
    return 0;
}
