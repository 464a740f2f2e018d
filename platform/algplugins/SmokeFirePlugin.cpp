// Stand-in of the smoke-and-fire plug-in "libzvivs_sdk_smoke_fire_debug.so". It reports what its
// configuration scripts: by frame sequence (the kit's "script") or by the count of images it has
// analysed ("byIndex": [{"from": 3, "to": 3, ...}], which does not depend on the frames a host
// drops). An entry holds {"alarms": [{"rule": 1, "func": 9, "value": 70, "lineType": 1,
// "objects": [{"id": 5, "type": 4, "rect": [l, t, r, b], "state": 2}]}], "objects": [...],
// "many": 500} (an alarm's "alarm": 0 clears its flag, "noRule": true leaves it without rule);
// function 8 is fire (0x10008), 9 smoke (0x10009). "many" adds that many objects.
// KVSF_record answers the bytes of the last command of a code a host sent, KVSF_details the
// detail records of the last rule set, so that a test sees every field the host put in them.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"
#include "shared/vds/zvivs_vds_rule_info.h"

namespace kv::algkit {
namespace {

constexpr size_t kDetailBytes = 296, kDetailsMax = 10;

std::mutex g_lock;
std::map<uint32_t, std::vector<uint8_t>> g_commands;  // by code: the last record of that code
std::vector<uint8_t> g_details;                       // the last rule set's detail records
int g_ruleCount = -1;
std::string g_debugWords;  // the words of the last Debug call, each followed by a space

class SmokeFirePlugin : public KitPlugin {
public:
    explicit SmokeFirePlugin(const cJSON* config)
        : m_byIndex(cJSON_Duplicate(cJSON_GetObjectItemCaseSensitive(config, "byIndex"), 1)) {}
    ~SmokeFirePlugin() override { cJSON_Delete(m_byIndex); }

    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& cmd) override {
        uint32_t n = cmd.head.byte_size;
        if (n > sizeof cmd) n = sizeof cmd;
        const auto* p = reinterpret_cast<const uint8_t*>(&cmd);
        std::lock_guard<std::mutex> l(g_lock);
        g_commands[cmd.head.type].assign(p, p + n);
        return 0;
    }

    int debug(KitHandle&, int32_t argc, char** argv) override {
        std::lock_guard<std::mutex> l(g_lock);
        g_debugWords.clear();
        for (int32_t i = 0; argv != nullptr && i < argc; ++i)
            g_debugWords += std::string(argv[i] != nullptr ? argv[i] : "(null)") + " ";
        return 0;
    }

    int updateRuleInfo(KitHandle&, int32_t count, zvivs_rule_cfg_t* rules) override {
        std::lock_guard<std::mutex> l(g_lock);
        g_ruleCount = count;
        g_details.assign(kDetailBytes * kDetailsMax, 0);
        for (int32_t i = 0; rules != nullptr && i < count && i < int32_t(kDetailsMax); ++i) {
            const auto* d = static_cast<const uint8_t*>(rules[i].function_info_ptr[0]);
            if (d != nullptr) std::memcpy(&g_details[kDetailBytes * i], d, kDetailBytes);
        }
        return 0;
    }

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

// The bytes of the last command of this code (at most cap into out); their number, 0 when none.
extern "C" __attribute__((visibility("default"))) int KVSF_record(uint32_t code, uint8_t* out,
                                                                  int cap) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    const auto it = kv::algkit::g_commands.find(code);
    if (it == kv::algkit::g_commands.end()) return 0;
    const size_t n = it->second.size() < size_t(cap) ? it->second.size() : size_t(cap);
    if (out != nullptr && n > 0) std::memcpy(out, it->second.data(), n);
    return static_cast<int>(it->second.size());
}

// The detail records (296 bytes each, at most max) of the last rule set into out; that set's rule
// count, -1 when none came.
extern "C" __attribute__((visibility("default"))) int KVSF_details(uint8_t* out, int max) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    const int n = kv::algkit::g_ruleCount < max ? kv::algkit::g_ruleCount : max;
    if (out != nullptr && n > 0)
        std::memcpy(out, kv::algkit::g_details.data(), kv::algkit::kDetailBytes * size_t(n));
    return kv::algkit::g_ruleCount;
}

// The words of the last Debug call, each followed by a space, into out (at most cap - 1 bytes and
// a terminating zero); their length.
extern "C" __attribute__((visibility("default"))) int KVSF_debugWords(char* out, int cap) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    const std::string& w = kv::algkit::g_debugWords;
    if (out != nullptr && cap > 0) {
        const size_t n = w.size() < size_t(cap - 1) ? w.size() : size_t(cap - 1);
        std::memcpy(out, w.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(w.size());
}
