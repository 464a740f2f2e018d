// Stand-in of the water-affairs plug-in. A frame's script entry (by frame sequence or
// "from"/"to") gives its readings: {"level": {"value": 2.5, "valid": 1, "y": 300, "rect": [..]}}
// (attribute 161 of one object), {"ratio": 40} (attribute 159), {"noObject": true}, and
// {"event": true} (one alarm entry, for sewage). Without an entry the frame has a valid level
// reading of 1.0.
#include <cstring>

#include "platform/algplugins/AlgPluginKit.h"

namespace kv::algkit {
namespace {

class WasPlugin : public KitPlugin {
public:
    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        const cJSON* s = frame.script;
        if (kitInt(s, "noObject", 0) != 0) return;
        int16_t r[4] = {400, 300, 420, 600};
        const cJSON* lv = cJSON_GetObjectItemCaseSensitive(s, "level");
        kitRect(cJSON_GetObjectItemCaseSensitive(lv, "rect"), r);
        zvivs_pub_obj_info_t* o = out.addObject(1, 1, r, 2);
        if (o == nullptr) return;
        if (const cJSON* ratio = cJSON_GetObjectItemCaseSensitive(s, "ratio")) {
            auto* a = static_cast<uint8_t*>(out.addAttr(o, 159, 128));
            const float v = static_cast<float>(cJSON_IsNumber(ratio) ? ratio->valuedouble : 0);
            std::memcpy(a + 8, &v, 4);
        } else {
            auto* a = static_cast<uint8_t*>(out.addAttr(o, 161, 128));
            const uint32_t valid = static_cast<uint32_t>(kitInt(lv, "valid", 1));
            const uint16_t y = static_cast<uint16_t>(kitInt(lv, "y", 300));
            const float v = static_cast<float>(kitNum(lv, "value", 1.0));
            std::memcpy(a + 8, &valid, 4);
            std::memcpy(a + 18, &y, 2);
            std::memcpy(a + 20, &v, 4);
        }
        if (kitInt(s, "event", 0) != 0) {
            zvivs_alert_info_t* al = out.addAlert();
            al->alarm = 1;
            al->obj_nr = 1;
            al->obj_info[0] = o;
        }
    }
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON*) {
    return std::make_unique<WasPlugin>();
}

}  // namespace kv::algkit
