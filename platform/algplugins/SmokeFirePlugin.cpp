// Stand-in of the smoke-and-fire plug-in "libzvivs_sdk_smoke_fire_debug.so". It reports what its
// configuration scripts: by frame sequence (the kit's "script") or by the count of images it has
// analysed ("byIndex": [{"from": 3, "to": 3, ...}], which does not depend on the frames a host
// drops). An entry holds {"alarms": [{"rule": 1, "func": 9, "value": 70, "lineType": 1,
// "objects": [{"id": 5, "type": 4, "rect": [l, t, r, b]}]}], "objects": [...], "many": 500};
// function 8 is fire (0x10008), 9 smoke (0x10009). "many" adds that many objects.
#include <cstring>

#include "platform/algplugins/AlgPluginKit.h"
#include "shared/vds/zvivs_vds_rule_info.h"

namespace kv::algkit {
namespace {

class SmokeFirePlugin : public KitPlugin {
public:
    explicit SmokeFirePlugin(const cJSON* config)
        : m_byIndex(cJSON_Duplicate(cJSON_GetObjectItemCaseSensitive(config, "byIndex"), 1)) {}
    ~SmokeFirePlugin() override { cJSON_Delete(m_byIndex); }

    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        out.reserveObjects(1024);
        apply(out, frame.script);
        const cJSON* e = nullptr;
        const int64_t idx = static_cast<int64_t>(frame.index);
        cJSON_ArrayForEach(e, m_byIndex) {
            if (idx >= kitInt(e, "from", -1) && idx <= kitInt(e, "to", -1)) apply(out, e);
        }
    }

private:
    static void apply(KitResult& out, const cJSON* entry) {
        if (entry == nullptr) return;
        const cJSON* o = nullptr;
        cJSON_ArrayForEach(o, cJSON_GetObjectItemCaseSensitive(entry, "objects")) {
            int16_t r[4] = {100, 100, 200, 200};
            kitRect(cJSON_GetObjectItemCaseSensitive(o, "rect"), r);
            out.addObject(static_cast<uint32_t>(kitInt(o, "id", 1)),
                          static_cast<uint32_t>(kitInt(o, "type", 4)), r,
                          static_cast<uint32_t>(kitInt(o, "state", 2)));
        }
        const int64_t many = kitInt(entry, "many", 0);
        for (int64_t i = 0; i < many; ++i) {
            const int16_t r[4] = {0, 0, 8, 8};
            out.addObject(static_cast<uint32_t>(2000 + i), 4, r, 2);
        }
        kitAddAlarms(out, cJSON_GetObjectItemCaseSensitive(entry, "alarms"), 4);
    }

    cJSON* m_byIndex;
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON* config) {
    return std::make_unique<SmokeFirePlugin>(config);
}

}  // namespace kv::algkit
