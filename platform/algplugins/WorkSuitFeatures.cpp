// The persons of a picture come from the configuration: "persons" at the root for every picture,
// or a script entry of the picture's sequence. A person is an object whose word at byte 28 is its
// type, with a box attribute (59) and a feature (44) of "featureLen" bytes (default 3180), each
// byte (id + index) & 0xFF:
//
// {"persons": [{"id": 3, "rect": [l, t, r, b], "type": 1, "box": [l, t, r, b], "featureLen": 4000,
//               "noAttrs": 0}]}
//
// With "pictures" and neither, the persons are what the picture shows: every bright box (the
// kit's threshold) is a person of "type" (default 5) whose feature is the suit's
// (workSuitFeature, "featureLen" bytes):  "pictures": {"type": 5, "featureLen": 3180}
#include "platform/algplugins/WorkSuitFeatures.h"

#include <cstring>
#include <mutex>

// Answers a picture inside the call that brings it. makeWorkSuitExtraction puts wsProcess and
// wsRelease into the handle's table and creates the plug-in they cast to, so it has to run before
// either. wsProcess checks its arguments, lets run build one result from the configuration or from
// the picture's bright boxes, and hands out a list the plug-in owns. The call count and the last
// set-up entry are shared by all handles in the process, so one lock guards them for the exported
// readers at the end.
#define KV_WS_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::algkit {
namespace {

std::mutex g_wsLock;
uint64_t g_wsCalls = 0;
std::vector<uint8_t> g_lastInit;  // the 0x2000 record's object-limit entry

class WorkSuitPlugin : public KitPlugin {
public:
    // Works on its own deep copy of the configuration, so the caller may free its tree; the
    // destructor deletes the copy.
    WorkSuitPlugin(const cJSON* config, int threshold)
        : m_config(cJSON_Duplicate(config, 1)), m_threshold(threshold) {}
    ~WorkSuitPlugin() override { cJSON_Delete(m_config); }

    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& rec) override {
        if (rec.head.type != ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT) return 0;
        const auto* raw = reinterpret_cast<const uint8_t*>(&rec);
        const uint8_t* entry = nullptr;
        std::memcpy(&entry, raw + 24, sizeof entry);
        std::lock_guard<std::mutex> l(g_wsLock);
        // Cleared before the pointer is tested, so a set-up record without an entry also removes
        // the earlier one and KVALG_wsInitEntry then returns -1.
        g_lastInit.clear();
        // Copies the 64 bytes, as the host's memory need not outlive this call.
        if (entry != nullptr) g_lastInit.assign(entry, entry + 64);
        return 0;
    }

    // Stays empty because wsProcess calls run directly.
    void analyse(KitHandle&, const KitFrame&, KitResult&) override {}

    // The synchronous call: the result of the one picture.
    zvivs_vds_result_t* run(const zvivs_pic_v2_t& img) {
        // Replacing the result frees the previous one, and with it the record the list still
        // points to until it is set below.
        m_result = std::make_unique<KitResult>();
        KitResult& out = *m_result;
        out.reserveObjects(64);
        const cJSON* list = cJSON_GetObjectItemCaseSensitive(m_config, "persons");
        const cJSON* e = nullptr;
        // The last entry with a matching "seq" wins. One without "persons" sets the list to null,
        // which hides the root's persons: the picture then shows none, or its bright boxes if
        // "pictures" is configured.
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(m_config, "script")) {
            if (kitInt(e, "seq", -1) == static_cast<int64_t>(img.index))
                list = cJSON_GetObjectItemCaseSensitive(e, "persons");
        }
        const cJSON* pictures = cJSON_GetObjectItemCaseSensitive(m_config, "pictures");
        if (list == nullptr && pictures != nullptr) {
            scenePersons(out, img, pictures);
        } else {
            cJSON_ArrayForEach(e, list) configured(out, e);
        }
        // The record points to this copy, not to the caller's picture structure, which may be gone
        // when the result is read.
        out.image = img;
        out.rec.image = &out.image;
        out.rec.frame_id = img.index;
        out.finish();
        m_list[0] = &out.rec;
        std::lock_guard<std::mutex> l(g_wsLock);
        g_wsCalls++;
        return &out.rec;
    }
    zvivs_vds_result_t** list() { return m_list; }
    void drop() { m_result.reset(); }

private:
    // Adds one person to the result. Without a box it gets no attributes at all, so the feature is
    // not read; with a box but a length of 0 or less it gets the box alone. Returns null when the
    // object could not be added.
    static zvivs_pub_obj_info_t* person(KitResult& out, uint32_t id, const int16_t r[4],
                                        int32_t type, const int16_t box[4], const uint8_t* feature,
                                        int len) {
        zvivs_pub_obj_info_t* o = out.addObject(id, 1, r, 2);
        if (o == nullptr) return nullptr;
        o->sub_type = type;
        if (box == nullptr) return o;
        auto* t = static_cast<zvivs_attr_track_t*>(
            out.addAttr(o, ZVIVS_OBJ_ATTR_HUMAN_TRACK, sizeof(zvivs_attr_track_t)));
        std::memcpy(t->rect, box, sizeof t->rect);
        if (len > 0) {
            auto* f = static_cast<zvivs_attr_feature_t*>(
                out.addAttr(o, ZVIVS_OBJ_ATTR_FEATURE, sizeof(zvivs_attr_feature_t)));
            // The bytes move into memory of the result because both callers pass a local vector
            // that ends before the result is read.
            auto* bytes = static_cast<uint8_t*>(out.addBlob(static_cast<size_t>(len)));
            std::memcpy(bytes, feature, static_cast<size_t>(len));
            f->feature = bytes;
            f->length = len;
            f->obj_type = 1;
        }
        return o;
    }

    static void configured(KitResult& out, const cJSON* e) {
        int16_t r[4] = {100, 100, 200, 400};
        kitRect(cJSON_GetObjectItemCaseSensitive(e, "rect"), r);
        const uint32_t id = static_cast<uint32_t>(kitInt(e, "id", 1));
        const int32_t type = static_cast<int32_t>(kitInt(e, "type", 1));
        if (kitInt(e, "noAttrs", 0) != 0) {
            person(out, id, r, type, nullptr, nullptr, 0);
            return;
        }
        int16_t box[4];
        // Taken after "rect" was read, so the box starts from the configured rectangle, not from
        // the default above.
        std::memcpy(box, r, sizeof box);
        kitRect(cJSON_GetObjectItemCaseSensitive(e, "box"), box);
        const int len = static_cast<int>(kitInt(e, "featureLen", 3180));
        std::vector<uint8_t> bytes(len > 0 ? static_cast<size_t>(len) : 0);
        // The sum wraps at 256: id 3 gives 3, 4 and so on up to 255 at index 252, then 0 at index
        // 253. Ids 3 and 259 give the same bytes.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(id + static_cast<uint32_t>(i));
        person(out, id, r, type, box, bytes.data(), len);
    }

    void scenePersons(KitResult& out, const zvivs_pic_v2_t& img, const cJSON* pictures) {
        const int32_t type = static_cast<int32_t>(kitInt(pictures, "type", 5));
        const size_t len = static_cast<size_t>(kitInt(pictures, "featureLen", 3180));
        // Ids restart at 1 for each picture and follow the order of the boxes, so they do not
        // track a person across pictures.
        uint32_t id = 1;
        for (const KitBox& b : kitBrightBoxes(img, m_threshold)) {
            const std::vector<uint8_t> f = workSuitFeature(img, b.rect, len);
            // An empty feature still yields a person with a box. Null means the object was not
            // added, and the remaining boxes are dropped.
            if (person(out, id++, b.rect, type, b.rect, f.data(), static_cast<int>(f.size())) ==
                nullptr)
                break;
        }
    }

    cJSON* m_config;
    int m_threshold;
    std::unique_ptr<KitResult> m_result;
    // Lives in the plug-in, so the list handed out keeps its address from call to call while its
    // entry changes.
    zvivs_vds_result_t* m_list[1] = {nullptr};
};

KitHandle* kitOf(ivs_handle_t* h) {
    return static_cast<KitHandle*>(h->obj);
}

int wsProcess(ivs_handle_t* h, uint32_t n, zvivs_pic_v2_t** pictures,
              zvivs_vds_result_t*** result) {
    if (h == nullptr || n != 1 || pictures == nullptr || pictures[0] == nullptr ||
        result == nullptr)
        return -2;
    KitHandle* k = kitOf(h);
    // A configured failure returns before any analysis, leaving the previous result and the
    // caller's pointer as they were.
    if (int f = k->failOf("ProcessImageMulti")) return f;
    auto* p = static_cast<WorkSuitPlugin*>(k->plugin());
    p->run(*pictures[0]);
    *result = p->list();
    return 0;
}

// Ignores the count and list passed in, since a plug-in holds at most one result.
int wsRelease(ivs_handle_t* h, int32_t, zvivs_vds_result_t**) {
    if (h == nullptr) return -2;
    static_cast<WorkSuitPlugin*>(kitOf(h)->plugin())->drop();
    return 0;
}

}  // namespace

std::vector<uint8_t> workSuitFeature(const zvivs_pic_v2_t& img, const int16_t rect[4],
                                     size_t length) {
    const int mean = kitMeanLuma(img, rect);
    // A negative mean gives an empty feature; otherwise a mean of 120 with length 3180 gives 3180
    // bytes of 120.
    if (mean < 0) return {};
    return std::vector<uint8_t>(length, static_cast<uint8_t>(mean));
}

std::unique_ptr<KitPlugin> makeWorkSuitExtraction(KitHandle& handle, const cJSON* config) {
    // Replaced only where the table already has an entry, so a handle without this call stays
    // without it.
    if (handle.table.ProcessImageMulti != nullptr) handle.table.ProcessImageMulti = wsProcess;
    handle.table.ReleaseResults = wsRelease;
    // With the result handed back by the call itself, the entries for fetching results later are
    // taken out.
    handle.table.GetResults = nullptr;
    handle.table.GetResultsV2 = nullptr;
    return std::make_unique<WorkSuitPlugin>(config, handle.threshold());
}

}  // namespace kv::algkit

using namespace kv::algkit;

// Test accessors: synchronous calls so far; the object-limit entry of the set-up command.
KV_WS_EXPORT uint64_t KVALG_wsCalls(void) {
    std::lock_guard<std::mutex> l(g_wsLock);
    return g_wsCalls;
}
KV_WS_EXPORT int KVALG_wsInitEntry(uint8_t out[64]) {
    std::lock_guard<std::mutex> l(g_wsLock);
    // Until a set-up record with an entry has arrived, the caller's buffer is left untouched.
    if (g_lastInit.size() != 64) return -1;
    std::memcpy(out, g_lastInit.data(), 64);
    return 0;
}
