// Stand-in of the PTD detection plug-in "libai_sdk_ptd_debug.so": every bright box of the
// generated scene becomes an object of the configured type ("boxType", default 1 person;
// "boxSubType" 0, "boxConf" 90), and a frame's script entry adds objects or replaces the boxes:
// {"seq": n, "replace": true, "objects": [{"id": 7, "type": 2, "subType": 40, "conf": 75,
// "rect": [l, t, r, b], "state": 2}], "many": {"count": 300, "type": 1, "conf": 90}}.
// "many" adds that many small objects with ids from 1000 on (capacity tests).
#include <atomic>
#include <cstring>

#include "platform/algplugins/AlgPluginKit.h"

namespace kv::algkit {
namespace {

std::atomic<int32_t> g_lastRate{-1};  // the frame rate of the last image analysed

class PtdPlugin : public KitPlugin {
public:
    explicit PtdPlugin(const cJSON* config)
        : m_type(static_cast<uint32_t>(kitInt(config, "boxType", 1))),
          m_subType(static_cast<int32_t>(kitInt(config, "boxSubType", 0))),
          m_conf(static_cast<int32_t>(kitInt(config, "boxConf", 90))) {}

    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        if (frame.image != nullptr) g_lastRate = frame.image->fps;
        const cJSON* script = frame.script;
        const cJSON* many = cJSON_GetObjectItemCaseSensitive(script, "many");
        const int64_t manyCount = kitInt(many, "count", 0);
        out.reserveObjects(static_cast<size_t>(256 + (manyCount > 0 ? manyCount : 0)));
        if (kitInt(script, "replace", 0) == 0)
            for (const KitBox& b : frame.boxes)
                add(out, b.id, m_type, m_subType, m_conf, b.rect, b.state);
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(script, "objects")) {
            int16_t r[4] = {100, 100, 200, 200};
            kitRect(cJSON_GetObjectItemCaseSensitive(e, "rect"), r);
            add(out, static_cast<uint32_t>(kitInt(e, "id", 1)),
                static_cast<uint32_t>(kitInt(e, "type", m_type)),
                static_cast<int32_t>(kitInt(e, "subType", m_subType)),
                static_cast<int32_t>(kitInt(e, "conf", m_conf)), r,
                static_cast<uint32_t>(kitInt(e, "state", 2)));
        }
        for (int64_t i = 0; i < manyCount; ++i) {
            const int16_t x = static_cast<int16_t>((i % 32) * 32),
                          y = static_cast<int16_t>(((i / 32) % 32) * 32);
            const int16_t r[4] = {x, y, static_cast<int16_t>(x + 16), static_cast<int16_t>(y + 16)};
            add(out, static_cast<uint32_t>(1000 + i),
                static_cast<uint32_t>(kitInt(many, "type", m_type)),
                static_cast<int32_t>(kitInt(many, "subType", m_subType)),
                static_cast<int32_t>(kitInt(many, "conf", m_conf)), r, 2);
        }
    }

private:
    static void add(KitResult& out, uint32_t id, uint32_t type, int32_t subType, int32_t conf,
                    const int16_t r[4], uint32_t state) {
        zvivs_pub_obj_info_t* o = out.addObject(id, type, r, state);
        if (o == nullptr) return;
        o->sub_type = subType;
        o->conf = conf;
    }

    uint32_t m_type;
    int32_t m_subType;
    int32_t m_conf;
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON* config) {
    return std::make_unique<PtdPlugin>(config);
}

}  // namespace kv::algkit

// The frame rate the last analysed image carried (-1 before any).
extern "C" __attribute__((visibility("default"))) int32_t KVALG_ptdImageRate() {
    return kv::algkit::g_lastRate.load();
}
