// Stand-in of the parking-space plug-in "libzvivs_rpsd_vds_debug.so": per analysed image it
// reports the vehicles its configuration scripts, each a type-2 object with a vehicle-box
// attribute (58) whose words at 28 and 40 the entry sets:
//   "byIndex": [{"from": 0, "to": 99, "cars": [{"id": 5, "rect": [l, t, r, b], "conf": 80,
//                "state": 2, "w28": 0, "w40": 0}], "many": 0}]
// "many" adds that many vehicles spread over the picture (ids from 5000). An image that no entry
// covers reports the scene's bright boxes as vehicles (confidence 90), as the real plug-in
// reports the cars it sees.
#include <cstring>
#include <mutex>

#include "platform/algplugins/AlgPluginKit.h"

namespace kv::algkit {
namespace {

// What the filter commands brought, for tests: the words of the last size filter and how many
// size-filter and region-filter commands came; the word count of the last Debug call.
struct Filters {
    std::mutex lock;
    uint32_t size[5] = {};
    uint32_t sizeCmds = 0, regionCmds = 0, debugWords = 0;
};
Filters& filters() {
    static Filters f;
    return f;
}

class RpsdPlugin : public KitPlugin {
public:
    explicit RpsdPlugin(const cJSON* config)
        : m_byIndex(cJSON_Duplicate(cJSON_GetObjectItemCaseSensitive(config, "byIndex"), 1)) {}
    ~RpsdPlugin() override { cJSON_Delete(m_byIndex); }

    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& cmd) override {
        Filters& f = filters();
        std::lock_guard<std::mutex> l(f.lock);
        if (cmd.head.type == ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_SIZE_FILTER) {
            const void* words = nullptr;
            std::memcpy(&words, cmd.payload, sizeof words);
            if (words != nullptr) std::memcpy(f.size, words, sizeof f.size);
            ++f.sizeCmds;
        }
        if (cmd.head.type == ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_REGION_FILTER) ++f.regionCmds;
        return 0;
    }

    int debug(KitHandle&, int32_t argc, char**) override {
        Filters& f = filters();
        std::lock_guard<std::mutex> l(f.lock);
        f.debugWords = static_cast<uint32_t>(argc);
        return 0;
    }

    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        out.reserveObjects(512);
        const cJSON* e = nullptr;
        const int64_t idx = static_cast<int64_t>(frame.index);
        bool scripted = false;
        cJSON_ArrayForEach(e, m_byIndex) {
            if (idx < kitInt(e, "from", -1) || idx > kitInt(e, "to", -1)) continue;
            scripted = true;
            const cJSON* c = nullptr;
            cJSON_ArrayForEach(c, cJSON_GetObjectItemCaseSensitive(e, "cars")) {
                int16_t r[4] = {100, 100, 200, 200};
                kitRect(cJSON_GetObjectItemCaseSensitive(c, "rect"), r);
                car(out, static_cast<uint32_t>(kitInt(c, "id", 1)), r,
                    static_cast<int32_t>(kitInt(c, "conf", 90)),
                    static_cast<uint32_t>(kitInt(c, "state", 2)),
                    static_cast<uint32_t>(kitInt(c, "w28", 0)),
                    static_cast<uint32_t>(kitInt(c, "w40", 0)));
            }
            const int64_t many = kitInt(e, "many", 0);
            for (int64_t i = 0; i < many; ++i) {
                const int16_t x = static_cast<int16_t>(10 + (i * 37) % 1000),
                              y = static_cast<int16_t>(10 + (i * 53) % 1000);
                const int16_t r[4] = {x, y, static_cast<int16_t>(x + 8),
                                      static_cast<int16_t>(y + 8)};
                car(out, static_cast<uint32_t>(5000 + i), r, 90, 2, 0, 0);
            }
        }
        if (!scripted)
            for (const KitBox& b : frame.boxes) car(out, b.id, b.rect, 90, b.state, 0, 0);
    }

private:
    static void car(KitResult& out, uint32_t id, const int16_t r[4], int32_t conf, uint32_t state,
                    uint32_t w28, uint32_t w40) {
        zvivs_pub_obj_info_t* o = out.addObject(id, 2, r, state);
        if (o == nullptr) return;
        o->conf = conf;
        auto* a = static_cast<uint8_t*>(out.addAttr(o, 58, 64));
        std::memcpy(a + 28, &w28, 4);
        std::memcpy(a + 40, &w40, 4);
    }

    cJSON* m_byIndex;
};

}  // namespace

}  // namespace kv::algkit

// The last size filter's five words, the counts of size-filter and region-filter commands, and the
// word count of the last Debug call.
extern "C" __attribute__((visibility("default"))) int KVRPSD_filters(uint32_t out[8]) {
    if (out == nullptr) return -1;
    kv::algkit::Filters& f = kv::algkit::filters();
    std::lock_guard<std::mutex> l(f.lock);
    std::memcpy(out, f.size, sizeof f.size);
    out[5] = f.sizeCmds, out[6] = f.regionCmds, out[7] = f.debugWords;
    return 0;
}

namespace kv::algkit {

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON* config) {
    return std::make_unique<RpsdPlugin>(config);
}

}  // namespace kv::algkit
