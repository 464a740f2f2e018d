// Stand-in of the water-affairs plug-in. A frame's script entry (by frame sequence or
// "from"/"to") gives its readings: {"level": {"value": 2.5, "valid": 1, "y": 300, "rect": [..]}}
// (attribute 161 of one object), {"ratio": 40} (attribute 159), {"noObject": true}, and
// {"event": true} (one alarm entry, for sewage). Without an entry the frame has a valid level
// reading of 1.0. KVWAS_algInfo and KVWAS_rule report what the host sent, for tests.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"

namespace kv::algkit {
namespace {

std::mutex g_lock;
std::vector<std::vector<uint32_t>> g_algInfo;  // {code, word 8, word 16} of each record
std::vector<uint8_t> g_rule;                   // the last rule (see KVWAS_rule)
constexpr size_t kRuleBytes = 224 + 160 + 256 + 256 + 64 * 10;

uint32_t at(const void* p, size_t off) {
    uint32_t v = 0;
    if (p != nullptr) std::memcpy(&v, static_cast<const uint8_t*>(p) + off, 4);
    return v;
}
const uint8_t* ptrAt(const void* p, size_t off) {
    const uint8_t* v = nullptr;
    if (p != nullptr) std::memcpy(&v, static_cast<const uint8_t*>(p) + off, sizeof v);
    return v;
}
void copyTo(uint8_t* dst, const uint8_t* src, size_t room) {
    if (src != nullptr) std::memcpy(dst, src, std::min<size_t>(room, at(src, 0)));
}

class WasPlugin : public KitPlugin {
public:
    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& cmd) override {
        std::lock_guard<std::mutex> l(g_lock);
        if (g_algInfo.size() < 1000)
            g_algInfo.push_back({cmd.head.type, at(&cmd, 8), at(&cmd, 16)});
        return 0;
    }
    // The rule record, its region, its function block and the function's sub-record: at 16 for
    // the ratio functions (138), at 32 for sewage (2), the parameter record at 176 for the levels.
    int updateRuleInfo(KitHandle&, int32_t count, zvivs_rule_cfg_t* rules) override {
        std::lock_guard<std::mutex> l(g_lock);
        g_rule.assign(kRuleBytes, 0);
        if (count < 1 || rules == nullptr) return 0;
        const zvivs_rule_cfg_t& r = rules[0];
        std::memcpy(g_rule.data(), &r, 224);
        copyTo(g_rule.data() + 224, static_cast<const uint8_t*>(r.base_info), 160);
        const auto* fn = static_cast<const uint8_t*>(r.function_info_ptr[0]);
        copyTo(g_rule.data() + 384, fn, 256);
        const uint32_t type = at(fn, 4) & 0xffffu;
        const size_t sub = type == 138 ? 16 : type == 2 ? 32 : type == 151 ? 176 : 0;
        if (sub != 0) copyTo(g_rule.data() + 640, ptrAt(fn, sub), 256);
        if (type == 151) {  // the levels' calibration points, through container and table
            const uint8_t* list = ptrAt(fn, 192);
            const uint8_t* table = ptrAt(ptrAt(list, 0), 8);
            const uint8_t* points = ptrAt(table, 24);
            const uint32_t n = std::min<uint32_t>(at(table, 32), 10);
            for (uint32_t i = 0; points != nullptr && i < n; ++i)
                copyTo(g_rule.data() + 896 + 64 * i, points + 64 * i, 64);
        }
        return 0;
    }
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

using namespace kv::algkit;

#define KV_WAS_EXPORT extern "C" __attribute__((visibility("default")))

// {code, word 8, word 16} of each algorithm-information record since the last call.
KV_WAS_EXPORT int KVWAS_algInfo(uint32_t (*out)[3], int max) {
    std::lock_guard<std::mutex> l(g_lock);
    return kitDrainRecords(g_algInfo, out, max);
}
// The last rule: the 224-byte record, the 160-byte region at 224, the function block at 384 and
// its sub-record at 640 (each copied up to its own size word), and for the levels their calibration
// point records from 896 (64 bytes each, at most 10); 0 before any rule.
KV_WAS_EXPORT int KVWAS_rule(uint8_t* out, int cap) {
    std::lock_guard<std::mutex> l(g_lock);
    const int n = static_cast<int>(g_rule.size());
    // Before any rule there is nothing to copy (and no buffer to copy from).
    if (n > 0 && cap > 0) std::memcpy(out, g_rule.data(), static_cast<size_t>(std::min(n, cap)));
    return n;
}
