// Stand-in of the face plug-in "libzvivs_sdk_face_debug.so" on the face contract (zvivs_face.h),
// built on the kit's handle, worker and result hand-out. Every bright box of the generated scene
// is a face (type 6) with its detection, pose, quality and feature attributes; a per-frame script
// entry replaces or adds faces (README.md). The feature is 1024 bytes sampled from the face's
// crop, so equal faces give equal features. For each face the host's custom snapshot callback is
// asked with the plug-in's track context of that face; a face it asks to snap carries attribute
// 47. The QBIC entries compare two 1024-byte features (10000 x the share of equal bytes) and keep
// the face libraries that a recognising handle matches its snapped faces against.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"
#include "platform/algplugins/zvivs_face.h"

#define KV_FACE_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" int ZVIVS_VDS_SetCfgFile(const char* path);
extern "C" int ZVIVS_VDS_Init(void);
extern "C" int32_t ZVIVS_VDS_CreateHandle(ivs_handle_t** handle, zvivs_caps_t* caps);
extern "C" int ZVIVS_VDS_UnInit(void);

namespace kv::algkit {
namespace {

std::mutex g_faceLock;
zvivs_face_caps_t g_lastCaps;
std::map<uint32_t, std::vector<uint8_t>> g_commands;         // last record per command code
std::vector<std::pair<uint32_t, float>> g_activeDbs;         // of the last 0x1001
std::vector<std::pair<uint32_t, uint32_t>> g_snapDecisions;  // {frame, face id} snapped
uint32_t g_videoWidth = 0, g_videoHeight = 0;
uint64_t g_frameMask = 0;      // the function mask of the last picture's per-frame record (at 8)
zvivs_pic_v2_t g_lastPicture;  // the last picture record handed in (zero: none yet)
uint8_t g_lastExt[24];         // ... and the first bytes of its per-frame record, copied then
// What the comparison handle loaded: library id -> person id -> feature. The recognition of a
// snapped face compares against the active libraries of these, as the real plug-in does.
std::map<uint32_t, std::map<uint32_t, std::vector<uint8_t>>> g_library;

// The likeness of two sampled features (0..1): one minus the difference of their mean brightness
// over 64, so the same face seen again (noise, a picture's compression, a margin of its box)
// stays close and a face of another brightness falls away.
float likeness(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n == 0) return 0;
    int64_t diff = 0;
    for (size_t i = 0; i < n; ++i) diff += static_cast<int>(a[i]) - static_cast<int>(b[i]);
    const double mean = static_cast<double>(diff < 0 ? -diff : diff) / static_cast<double>(n);
    const double s = 1.0 - mean / 64.0;
    return s < 0 ? 0.0f : static_cast<float>(s);
}

KitHandle* kitOf(zvivs_face_handle_t* h) {
    return static_cast<KitHandle*>(h->obj);
}

int regCb(zvivs_face_handle_t* h, const zvivs_cb_info_t* cb, zvivs_cb_info_t KitHandle::*which,
          const char* step) {
    if (h == nullptr || cb == nullptr) return -2;
    KitHandle* k = kitOf(h);
    if (int f = k->failOf(step)) return f;
    std::lock_guard<std::mutex> l(k->lock);
    k->*which = *cb;
    return 0;
}
int fRegDone(zvivs_face_handle_t* h, const zvivs_cb_info_t* cb) {
    return regCb(h, cb, &KitHandle::done, "RegProcessDoneCallBack");
}
int fRegRelease(zvivs_face_handle_t* h, const zvivs_cb_info_t* cb) {
    return regCb(h, cb, &KitHandle::release, "RegReleaseFrameCallBack");
}
int fRegCustomSp(zvivs_face_handle_t* h, const zvivs_cb_info_t* cb) {
    return regCb(h, cb, &KitHandle::select, "RegCustomSPCallBack");
}
int fProcess(zvivs_face_handle_t* h, int32_t* count, zvivs_pic_v2_t** images, void*) {
    if (h == nullptr || count == nullptr || *count <= 0 || images == nullptr) return -2;
    return kitOf(h)->process(*count, images);
}
int fGetResultsV2(zvivs_face_handle_t* h, int32_t* nums, zvivs_vds_result_t** results,
                  int32_t* done) {
    if (h == nullptr || nums == nullptr || results == nullptr || done == nullptr || *nums <= 0)
        return -2;
    return kitOf(h)->getResultsInto(nums, results, done);
}
int fReleaseResults(zvivs_face_handle_t* h, int32_t count, zvivs_vds_result_t** results) {
    if (h == nullptr || count < 0 || (count > 0 && results == nullptr)) return -2;
    return kitOf(h)->releaseResults(count, results);
}
int fUpdateVideoInfo(zvivs_common_interface_t* ci, void* video) {
    if (ci == nullptr || video == nullptr) return -2;
    KitHandle* k = static_cast<KitHandle*>(
        reinterpret_cast<zvivs_face_handle_t*>(reinterpret_cast<uint8_t*>(ci) - 8)->obj);
    if (int f = k->failOf("UpdateVideoInfo")) return f;
    const auto* v = static_cast<const zvivs_face_video_t*>(video);
    std::lock_guard<std::mutex> l(g_faceLock);
    g_videoWidth = static_cast<uint32_t>(v->width),
    g_videoHeight = static_cast<uint32_t>(v->height);
    return 0;
}
int fRegDebug(zvivs_common_interface_t* ci, void* reg) {
    if (ci == nullptr || reg == nullptr) return -2;
    KitHandle* k = static_cast<KitHandle*>(
        reinterpret_cast<zvivs_face_handle_t*>(reinterpret_cast<uint8_t*>(ci) - 8)->obj);
    return k->failOf("ZVIVS_Debug_RegCb");
}

// GetVersion: the kit's record, with the feature version (a record whose second word points to
// the 32-byte text; its number starts at the fifth character).
using VersionFn = int32_t (*)(zvivs_common_interface_t*, zvivs_interface_version_t*);
VersionFn g_kitVersion = nullptr;
struct FeatureVersion {
    uint32_t size;
    uint32_t reserved;
    const char* text;
};
char g_featureText[32] = "FEAT0100";
FeatureVersion g_featureVersion = {16, 0, g_featureText};

int fGetVersion(zvivs_common_interface_t* ci, zvivs_interface_version_t* v) {
    if (g_kitVersion == nullptr) return -1;
    int rc = g_kitVersion(ci, v);
    if (rc == 0) v->feature_version = reinterpret_cast<zvivs_feature_version_t*>(&g_featureVersion);
    return rc;
}

template <typename T>
void setSlot(ivs_handle_t* t, size_t off, T fn) {
    std::memcpy(reinterpret_cast<uint8_t*>(t) + off, &fn, sizeof fn);
}

struct Track {
    zvivs_face_sp_ctx_t ctx{};
    bool open = false;
};

class FacePlugin : public KitPlugin {
public:
    explicit FacePlugin(const cJSON* config)
        : m_delayMs(static_cast<int>(kitInt(config, "delayMs", 0))) {}

    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& rec) override {
        const auto* raw = reinterpret_cast<const uint8_t*>(&rec);
        uint32_t size = rec.head.byte_size;
        if (size != 64 && size != 128 && size != 256) return -2;
        std::lock_guard<std::mutex> l(g_faceLock);
        g_commands[rec.head.type].assign(raw, raw + size);
        if (rec.head.type == 0x1001) {
            const uint8_t* entries = nullptr;
            int32_t n = 0;
            std::memcpy(&entries, raw + 8, sizeof entries);
            std::memcpy(&n, raw + 16, 4);
            g_activeDbs.clear();
            for (int32_t i = 0; i < n && i < 64 && entries != nullptr; ++i) {
                uint32_t id = 0;
                float sim = 0;
                std::memcpy(&id, entries + 12 * i + 4, 4);
                std::memcpy(&sim, entries + 12 * i + 8, 4);
                g_activeDbs.emplace_back(id, sim);
            }
        }
        return 0;
    }

    // The function mask of the picture's per-frame record (at 8), valid only while it is handed in.
    void capture(KitHandle&, const zvivs_pic_v2_t& img, std::shared_ptr<void>&) override {
        std::lock_guard<std::mutex> l(g_faceLock);
        g_lastPicture = img;
        std::memset(g_lastExt, 0, sizeof g_lastExt);
        if (img.per_frame_cfg == nullptr) return;
        std::memcpy(g_lastExt, img.per_frame_cfg, sizeof g_lastExt);
        uint64_t mask = 0;
        std::memcpy(&mask, static_cast<const uint8_t*>(img.per_frame_cfg) + 8, sizeof mask);
        g_frameMask = mask;
    }

    void analyse(KitHandle& h, const KitFrame& frame, KitResult& out) override {
        if (m_delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
        out.reserveObjects(300);
        const zvivs_pic_v2_t& img = *frame.image;
        out.rec.frame_id = img.index;
        const cJSON* script = frame.script;
        if (kitInt(script, "replace", 0) == 0)
            for (const KitBox& b : frame.boxes)
                addFace(h, img, out, b.id, b.rect, b.state, nullptr);
        int64_t many = kitInt(script, "faceCount", 0);
        for (int64_t i = 0; i < many && i < 256; ++i) {
            int16_t r[4] = {static_cast<int16_t>((i % 16) * 60),
                            static_cast<int16_t>((i / 16) * 60), 0, 0};
            r[2] = static_cast<int16_t>(r[0] + 50), r[3] = static_cast<int16_t>(r[1] + 50);
            addFace(h, img, out, static_cast<uint32_t>(1000 + i), r, 2, nullptr);
        }
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(script, "faces")) {
            int16_t r[4] = {100, 100, 200, 200};
            kitRect(cJSON_GetObjectItemCaseSensitive(e, "rect"), r);
            addFace(h, img, out, static_cast<uint32_t>(kitInt(e, "id", 1)), r,
                    static_cast<uint32_t>(kitInt(e, "state", 2)), e);
        }
    }

private:
    static void feature(const zvivs_pic_v2_t& img, const int16_t r[4], uint8_t* out) {
        const auto* luma =
            reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(img.buffer_addr1.addr1));
        int x0 = r[0] * img.width / 1024, y0 = r[1] * img.height / 1024;
        int x1 = r[2] * img.width / 1024, y1 = r[3] * img.height / 1024;
        if (luma == nullptr || x1 <= x0 || y1 <= y0) {
            std::memset(out, 0, ZVIVS_FACE_FEATURE_LEN);
            return;
        }
        for (int j = 0; j < 32; ++j)
            for (int i = 0; i < 32; ++i) {
                int x = x0 + (x1 - x0) * i / 32, y = y0 + (y1 - y0) * j / 32;
                if (x >= img.width) x = img.width - 1;
                if (y >= img.height) y = img.height - 1;
                out[j * 32 + i] = luma[static_cast<size_t>(y) * img.stride + x];
            }
    }

    // Asks the host's custom snapshot callback; true when it asks for a snapshot.
    bool askSnap(KitHandle& h, uint32_t id, uint32_t state, int action, int quality, int pitch,
                 int yaw, int roll, int liveness) {
        zvivs_cb_info_t cb;
        {
            std::lock_guard<std::mutex> l(h.lock);
            cb = h.select;
        }
        if (cb.fn == nullptr) return false;
        auto fn = reinterpret_cast<zvivs_face_sp_fn>(cb.fn);
        zvivs_face_sp_obj_t o{};
        o.obj_id = id, o.action = action, o.pitch = pitch, o.yaw = yaw, o.roll = roll;
        o.quality = quality, o.liveness = liveness;
        Track& t = m_tracks[id];
        uint32_t mask = 0;
        fn(cb.user, &o, t.open ? &t.ctx : nullptr, &mask);
        if ((mask & ZVIVS_FACE_SP_TRACK) != 0 && !t.open) {
            t.open = true;
            t.ctx = zvivs_face_sp_ctx_t{};
            t.ctx.obj_id = id;
        }
        bool snap = (mask & ZVIVS_FACE_SP_SNAP) != 0;
        if (snap && t.open) t.ctx.snapNum++;
        if (state == 3 || (mask & ZVIVS_FACE_SP_LEAVE) != 0) {
            if (state == 3) fn(cb.user, &o, t.open ? &t.ctx : nullptr, nullptr);
            m_tracks.erase(id);
        }
        return snap;
    }

    // The best person of every active library whose likeness reaches the library's threshold;
    // false when no library is active (nothing to recognise against).
    static bool libraryMatches(const uint8_t* f, std::vector<zvivs_face_match_t>& out) {
        std::lock_guard<std::mutex> l(g_faceLock);
        for (const auto& [db, threshold] : g_activeDbs) {
            auto it = g_library.find(db);
            if (it == g_library.end()) continue;
            zvivs_face_match_t best{};
            best.similarity = -1;
            for (const auto& [id, stored] : it->second) {
                if (stored.size() < ZVIVS_FACE_FEATURE_LEN) continue;
                float s = likeness(f, stored.data(), ZVIVS_FACE_FEATURE_LEN);
                if (s > best.similarity) best.face_id = id, best.db_id = db, best.similarity = s;
            }
            if (best.similarity >= threshold) out.push_back(best);
        }
        return !g_activeDbs.empty();
    }

    void addFace(KitHandle& h, const zvivs_pic_v2_t& img, KitResult& out, uint32_t id,
                 const int16_t rect[4], uint32_t state, const cJSON* spec) {
        uint32_t type = static_cast<uint32_t>(kitInt(spec, "type", 6));
        zvivs_pub_obj_info_t* o = out.addObject(id, type, rect, state);
        if (o == nullptr) return;
        int quality = static_cast<int>(kitInt(spec, "quality", 80));
        int pitch = static_cast<int>(kitInt(spec, "pitch", 0));
        int yaw = static_cast<int>(kitInt(spec, "yaw", 0));
        int roll = static_cast<int>(kitInt(spec, "roll", 0));
        int liveness = static_cast<int>(kitInt(spec, "liveness", 1));
        int action =
            static_cast<int>(kitInt(spec, "action", state == 1 ? 1 : (state == 3 ? 3 : 2)));
        bool snap = type == 6 && askSnap(h, id, state, action, quality, pitch, yaw, roll, liveness);
        // Quality and attributes come with the frames chosen for a snapshot.
        bool full = snap || kitInt(spec, "sendAttrs", 0) != 0;
        auto* d = static_cast<zvivs_face_attr_detect_t*>(
            out.addAttr(o, ZVIVS_FACE_ATTR_DETECT, sizeof(zvivs_face_attr_detect_t)));
        d->state = static_cast<int32_t>(kitInt(spec, "detState", state));
        d->word8 = static_cast<int32_t>(kitInt(spec, "word8", 0));
        d->align = static_cast<int32_t>(kitInt(spec, "align", 90));
        d->confidence = static_cast<int32_t>(kitInt(spec, "confidence", 95));
        auto* p = static_cast<zvivs_face_attr_pose_t*>(
            out.addAttr(o, ZVIVS_FACE_ATTR_POSE, sizeof(zvivs_face_attr_pose_t)));
        p->pitch = pitch, p->yaw = yaw, p->roll = roll;
        if (full && kitInt(spec, "noQuality", 0) == 0) {
            auto* q = static_cast<zvivs_face_attr_quality_t*>(
                out.addAttr(o, ZVIVS_FACE_ATTR_QUALITY, sizeof(zvivs_face_attr_quality_t)));
            q->quality = quality;
            q->pitch = static_cast<float>(pitch), q->yaw = static_cast<float>(yaw);
            q->roll = static_cast<float>(roll);
            q->confidence = d->confidence;
            int n = static_cast<int>(kitInt(spec, "landmarks", 0));
            if (n > 0) {
                auto* pts = static_cast<float*>(out.addBlob(sizeof(float) * 2 * n));
                for (int i = 0; i < n; ++i) pts[2 * i] = static_cast<float>(i), pts[2 * i + 1] = 1;
                q->landmark_nr = n;
                q->landmarks = pts;
            }
        }
        const cJSON* attrs = cJSON_GetObjectItemCaseSensitive(spec, "attrs");
        const cJSON* dedup = cJSON_GetObjectItemCaseSensitive(spec, "dedup");
        if (full && (cJSON_IsObject(attrs) || cJSON_IsObject(dedup))) {
            auto* a = static_cast<zvivs_face_attr_props_t*>(
                out.addAttr(o, ZVIVS_FACE_ATTR_PROPS, sizeof(zvivs_face_attr_props_t)));
            a->valid = 1;
            a->age = static_cast<int32_t>(kitInt(attrs, "age", 30));
            a->gender = static_cast<int32_t>(kitInt(attrs, "gender", 1));
            a->glasses = static_cast<int32_t>(kitInt(attrs, "glasses", 0));
            a->expression = static_cast<int32_t>(kitInt(attrs, "expression", 0));
            a->mask = static_cast<int32_t>(kitInt(attrs, "mask", 0));
            a->beard = static_cast<int32_t>(kitInt(attrs, "beard", 0));
            a->eye = static_cast<int32_t>(kitInt(attrs, "eye", 0));
            a->mouth = static_cast<int32_t>(kitInt(attrs, "mouth", 0));
            a->colour = static_cast<int32_t>(kitInt(attrs, "colour", 0));
            a->score = static_cast<int32_t>(kitInt(attrs, "score", 50));
            if (cJSON_IsObject(dedup)) {
                a->kind = 32;
                a->status = static_cast<int32_t>(kitInt(dedup, "status", 0));
                a->repFaceId = static_cast<uint32_t>(kitInt(dedup, "rep", 0));
                a->derepCount = static_cast<int32_t>(kitInt(dedup, "count", 0));
                a->recogSuccess = static_cast<uint8_t>(kitInt(dedup, "success", 0));
            }
        }
        int flen = static_cast<int>(kitInt(spec, "featureLen", ZVIVS_FACE_FEATURE_LEN));
        uint8_t* bytes = nullptr;
        if (flen > 0) {
            auto* f = static_cast<zvivs_attr_feature_t*>(
                out.addAttr(o, ZVIVS_FACE_ATTR_FEATURE, sizeof(zvivs_attr_feature_t)));
            bytes = static_cast<uint8_t*>(out.addBlob(static_cast<size_t>(flen)));
            if (flen >= ZVIVS_FACE_FEATURE_LEN) feature(img, rect, bytes);
            int64_t fill = kitInt(spec, "featureFill", -1);
            if (fill >= 0) std::memset(bytes, static_cast<int>(fill), static_cast<size_t>(flen));
            f->feature = bytes;
            f->length = flen;
            f->obj_type = 6;
        }
        const cJSON* matches = cJSON_GetObjectItemCaseSensitive(spec, "matches");
        std::vector<zvivs_face_match_t> found;
        // A recognising handle reports a recognition result, matches or none.
        bool recognised = cJSON_IsArray(matches);
        if (full && cJSON_IsArray(matches)) {
            const cJSON* m = nullptr;
            cJSON_ArrayForEach(m, matches) {
                zvivs_face_match_t e{};
                e.face_id = static_cast<uint32_t>(kitInt(m, "face", 0));
                e.db_id = static_cast<uint32_t>(kitInt(m, "db", 0));
                e.similarity = static_cast<float>(kitNum(m, "sim", 0.9));
                found.push_back(e);
            }
        } else if (full && bytes != nullptr && flen >= ZVIVS_FACE_FEATURE_LEN) {
            recognised = libraryMatches(bytes, found) || m_recognising.load();
        }
        if (full && recognised) {
            const int n = static_cast<int>(found.size());
            auto* list = static_cast<zvivs_face_match_t*>(
                out.addBlob(sizeof(zvivs_face_match_t) * (n > 0 ? n : 1)));
            for (int i = 0; i < n; ++i) list[i] = found[static_cast<size_t>(i)];
            auto* r = static_cast<zvivs_face_qbic_result_t*>(
                out.addBlob(sizeof(zvivs_face_qbic_result_t)));
            r->matches = list;
            r->match_nr = n;
            auto* a = static_cast<zvivs_face_attr_qbic_t*>(
                out.addAttr(o, ZVIVS_FACE_ATTR_QBIC, sizeof(zvivs_face_attr_qbic_t)));
            a->result = kitInt(spec, "nullMatch", 0) != 0 ? nullptr : r;
        }
        if (snap) {
            out.addAttr(o, ZVIVS_FACE_ATTR_SNAP, 16);
            std::lock_guard<std::mutex> l(g_faceLock);
            if (g_snapDecisions.size() < 65536) g_snapDecisions.emplace_back(img.index, id);
        }
    }

public:
    // Made with the recognition function (0x40 of the create record's function flags).
    void setRecognising(bool on) { m_recognising = on; }

private:
    int m_delayMs;
    std::atomic<bool> m_recognising{false};
    std::map<uint32_t, Track> m_tracks;  // worker thread only
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON* config) {
    return std::make_unique<FacePlugin>(config);
}

}  // namespace kv::algkit

using namespace kv::algkit;

// The configuration file is named by the environment's "IVS_CFG_FILE".
KV_FACE_EXPORT int32_t ZVIVS_FACE_Init(void) {
    const char* path = std::getenv("IVS_CFG_FILE");
    if (path != nullptr && path[0] != '\0') {
        int rc = ZVIVS_VDS_SetCfgFile(path);
        if (rc != 0) return rc;
    }
    return ZVIVS_VDS_Init();
}

KV_FACE_EXPORT int32_t ZVIVS_FACE_GetCap(zvivs_face_caps_t* caps) {
    if (caps == nullptr) return -2;
    std::memset(caps, 0, sizeof *caps);
    caps->byte_size = sizeof *caps;
    caps->max_image_width = 1920, caps->max_image_height = 1080, caps->max_channel_nr = 1;
    caps->schedule_mode = ZVIVS_SCHEDULE_ASYNC;
    return 0;
}

KV_FACE_EXPORT int32_t ZVIVS_FACE_CreateHandle(zvivs_face_handle_t** handle,
                                               zvivs_face_caps_t* caps, void*) {
    if (handle == nullptr || caps == nullptr || caps->byte_size != sizeof *caps) return -2;
    zvivs_caps_t kc{};
    kc.byte_size = sizeof kc;
    kc.max_image_width = caps->max_image_width, kc.max_image_height = caps->max_image_height;
    kc.max_channel_nr = caps->max_channel_nr, kc.schedule_mode = caps->schedule_mode;
    ivs_handle_t* t = nullptr;
    int rc = ZVIVS_VDS_CreateHandle(&t, &kc);
    if (rc != 0) return rc;
    VersionFn kitVersion = nullptr;
    std::memcpy(&kitVersion, reinterpret_cast<uint8_t*>(t) + 160, sizeof kitVersion);
    if (kitVersion != nullptr) {
        g_kitVersion = kitVersion;
        setSlot(t, 160, &fGetVersion);
    }
    setSlot(t, 8, &fUpdateVideoInfo);
    setSlot(t, 152, &fRegDebug);
    setSlot(t, 520, &fRegDone);
    setSlot(t, 528, &fRegRelease);
    setSlot(t, 536, &fProcess);
    setSlot(t, 544, static_cast<void*>(nullptr));
    setSlot(t, 552, &fReleaseResults);
    setSlot(t, 560, static_cast<void*>(nullptr));
    setSlot(t, 568, &fRegCustomSp);
    setSlot(t, 576, &fGetResultsV2);
    setSlot(t, 584, static_cast<void*>(nullptr));
    if (auto* face = dynamic_cast<FacePlugin*>(static_cast<KitHandle*>(t->obj)->plugin()))
        face->setRecognising((caps->func_flags & 0x40u) != 0);
    {
        std::lock_guard<std::mutex> l(g_faceLock);
        g_lastCaps = *caps;
    }
    *handle = reinterpret_cast<zvivs_face_handle_t*>(t);
    return 0;
}

KV_FACE_EXPORT int32_t ZVIVS_FACE_Deinit(void) {
    return ZVIVS_VDS_UnInit();
}

// Two features of 1024 bytes: 10000 x the share of equal bytes in *score.
KV_FACE_EXPORT int32_t ZVIVS_QBIC_FeatMatch(const uint8_t* a, const uint8_t* b, int32_t* score) {
    if (a == nullptr || b == nullptr || score == nullptr) return -2;
    int same = 0;
    for (int i = 0; i < ZVIVS_FACE_FEATURE_LEN; ++i) same += a[i] == b[i];
    *score = same * 10000 / ZVIVS_FACE_FEATURE_LEN;
    return 0;
}

// ---- the comparison entries ("ZVIVS_QBIC_*") ----------------------------------------------
// The face library's features reach the plug-in through a comparison handle of its own: slots
// 520 (compare parameters), 528 (a database), 536 (load or remove features: 32-byte entries,
// id at 0, length at 4, feature at 8; operation 0 adds, 1 replaces, 2 removes, 2 without
// entries empties the library) and Destroy at 112 (given the handle's interface part).
namespace {

struct QbicHandle {
    uint8_t table[928];
};

int32_t qDestroy(void* ci) {
    if (ci == nullptr) return -2;
    delete reinterpret_cast<QbicHandle*>(static_cast<uint8_t*>(ci) - 8);
    return 0;
}
int32_t qSetCompareParams(void*, const uint32_t* rec) {
    return rec != nullptr ? 0 : -2;
}
int32_t qSetFeaturedb(void*, void* db, int32_t) {
    return db != nullptr ? 0 : -2;
}
int32_t qExecute(void*, int32_t op, int32_t dbId, const uint8_t* entries, int32_t count) {
    if (op < 0 || op > 2 || count < 0 || (count > 0 && entries == nullptr)) return -2;
    std::lock_guard<std::mutex> l(g_faceLock);
    auto& db = g_library[static_cast<uint32_t>(dbId)];
    if (op == 2 && count == 0) {
        g_library.erase(static_cast<uint32_t>(dbId));
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = entries + 32 * i;
        uint32_t id = 0;
        uint16_t len = 0;
        const uint8_t* f = nullptr;
        std::memcpy(&id, e, 4);
        std::memcpy(&len, e + 4, 2);
        std::memcpy(&f, e + 8, sizeof f);
        if (op == 2) {
            db.erase(id);
        } else if (f != nullptr && len > 0) {
            db[id].assign(f, f + len);
        }
    }
    return 0;
}

}  // namespace

KV_FACE_EXPORT int32_t ZVIVS_QBIC_Init(void) {
    return 0;
}
// {feature length, most features, memory, feature type} at 668.
KV_FACE_EXPORT int32_t ZVIVS_QBIC_GetCap(uint8_t* caps) {
    if (caps == nullptr) return -2;
    const uint32_t w[4] = {ZVIVS_FACE_FEATURE_LEN, 10000, 4096, 0};
    std::memcpy(caps + 668, w, sizeof w);
    return 0;
}
KV_FACE_EXPORT int32_t ZVIVS_QBIC_CreateHandle(void** handle, void* caps, int32_t, int32_t) {
    if (handle == nullptr || caps == nullptr) return -2;
    auto* h = new QbicHandle{};
    auto put = [&](size_t off, auto fn) {
        void* p = reinterpret_cast<void*>(fn);
        std::memcpy(h->table + off, &p, sizeof p);
    };
    put(112, qDestroy);
    put(520, qSetCompareParams);
    put(528, qSetFeaturedb);
    put(536, qExecute);
    *handle = h;
    return 0;
}
KV_FACE_EXPORT int32_t ZVIVS_QBIC_Deinit(void) {
    return 0;
}

// ---- test accessors ------------------------------------------------------------------------
// The create record of the last CreateHandle.
KV_FACE_EXPORT int KVALG_faceCaps(zvivs_face_caps_t* out) {
    if (out == nullptr) return -1;
    std::lock_guard<std::mutex> l(g_faceLock);
    *out = g_lastCaps;
    return 0;
}
// The picture size of the last UpdateVideoInfo (0 x 0 before any).
KV_FACE_EXPORT int KVALG_faceVideo(uint32_t* width, uint32_t* height) {
    if (width == nullptr || height == nullptr) return -1;
    std::lock_guard<std::mutex> l(g_faceLock);
    *width = g_videoWidth, *height = g_videoHeight;
    return 0;
}
// The function mask of the last submitted picture's per-frame record (0 before any).
// The last picture record handed in, and its per-frame record's first 24 bytes; -1 when none.
KV_FACE_EXPORT int KVALG_faceLastPicture(zvivs_pic_v2_t* out, uint8_t ext[24]) {
    std::lock_guard<std::mutex> l(g_faceLock);
    if (out == nullptr || g_lastPicture.byte_size == 0) return -1;
    *out = g_lastPicture;
    if (ext != nullptr) std::memcpy(ext, g_lastExt, sizeof g_lastExt);
    return 0;
}
KV_FACE_EXPORT uint64_t KVALG_faceFrameMask(void) {
    std::lock_guard<std::mutex> l(g_faceLock);
    return g_frameMask;
}
// The last record of a command code: its size (0 when never sent), at most cap bytes copied.
KV_FACE_EXPORT int KVALG_faceCommand(uint32_t code, uint8_t* out, uint32_t cap) {
    std::lock_guard<std::mutex> l(g_faceLock);
    auto it = g_commands.find(code);
    if (it == g_commands.end()) return 0;
    if (out != nullptr && !it->second.empty())
        std::memcpy(out, it->second.data(), it->second.size() < cap ? it->second.size() : cap);
    return static_cast<int>(it->second.size());
}
// Forgets the commands, the active and loaded libraries, the snapshot decisions and the frame
// mask.
KV_FACE_EXPORT void KVALG_faceReset(void) {
    std::lock_guard<std::mutex> l(g_faceLock);
    g_commands.clear();
    g_activeDbs.clear();
    g_snapDecisions.clear();
    g_library.clear();
    g_frameMask = 0;
    std::memset(&g_lastPicture, 0, sizeof g_lastPicture);
    std::memset(g_lastExt, 0, sizeof g_lastExt);
}
// The features the comparison handle holds in a library (-1: no such library).
KV_FACE_EXPORT int KVALG_faceLibrary(uint32_t db) {
    std::lock_guard<std::mutex> l(g_faceLock);
    auto it = g_library.find(db);
    return it == g_library.end() ? -1 : static_cast<int>(it->second.size());
}
// {library id, similarity} of the last active-library command; returns the count.
KV_FACE_EXPORT int KVALG_faceDbs(uint32_t* ids, float* sims, int max) {
    std::lock_guard<std::mutex> l(g_faceLock);
    int n = 0;
    for (auto& [id, sim] : g_activeDbs) {
        if (n >= max) break;
        ids[n] = id, sims[n] = sim, ++n;
    }
    return static_cast<int>(g_activeDbs.size());
}
