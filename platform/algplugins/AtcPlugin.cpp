// Stand-in of the two ATC plug-ins, built twice from this source. The detection build reports the
// alarms its configuration scripts per analysed image:
//   "byIndex": [{"from": 0, "to": 9, "alarms": [{"rule": 1, "status": 4096, "objects":
//                [{"id": 5, "type": 1, "rect": [l, t, r, b], "state": 2,
//                  "attrs": [[code, byte, value]]}]}]}]
// (the objects also become the frame's objects; each attribute carries its 32-bit value at that
// byte); with "boxes" it reports what the picture shows:
// the bright boxes of its first analysed image are the background, a box that comes later and
// stays "after" analysed images is left there (status 2048 on "leftRule"), and a background box
// that goes is taken away (4096 on "takenRule"), each once; every box is also a frame object:
//   "boxes": {"leftRule": 1, "takenRule": 2, "after": 5, "type": 0}
// The vision-language build ("vlm": true) answers
// each re-judge request handed with an image: one alarm of rule 4095 whose targets are the
// request's objects, each classified with "classCode" (attribute 152, value 4097).
// KVATC_command answers the last algorithm command of a code a host sent (a region filter, 0x2002,
// followed by copies of the two region sets it points at; an initialisation, 0x2000, by a copy of
// its element), KVATC_rule the records of the last rule update, KVATC_debugWords the words of the
// last Debug call, so that a test sees what reached each build. KVATC_pause(1) makes the analysis
// of every later image wait until KVATC_pause(0) (at most 10 s), so that a test can have results
// arrive after a message it sends meanwhile.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"
#include "shared/vds/zvivs_vds_rule_info.h"

namespace kv::algkit {
namespace {

constexpr size_t kRegionSetBytes = 1244;  // a count and 10 regions of 124 bytes
constexpr size_t kRuleBytes = 224, kRegionBytes = 160, kParamBytes = 296;
constexpr size_t kInitElementBytes = 64;  // the element an initialisation command points at

std::mutex g_lock;
std::map<uint32_t, std::vector<uint8_t>> g_commands;  // by code: the last record of that code
std::string g_debugWords;  // the words of the last Debug call, each followed by a space
// The last rule update: per rule its record, region record and parameter record, as sent.
std::vector<std::vector<uint8_t>> g_rules;
bool g_paused = false;  // the analysis waits while set (KVATC_pause)
std::condition_variable g_resume;

struct Asked {
    std::vector<zvivs_pub_obj_info_t> objs;
};

const uint8_t* ptrAt(const void* base, size_t off) {
    const uint8_t* p;
    std::memcpy(&p, static_cast<const uint8_t*>(base) + off, sizeof p);
    return p;
}

class AtcPlugin : public KitPlugin {
public:
    explicit AtcPlugin(const cJSON* config)
        : m_byIndex(cJSON_Duplicate(cJSON_GetObjectItemCaseSensitive(config, "byIndex"), 1)),
          m_vlm(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(config, "vlm"))),
          m_class(static_cast<uint32_t>(kitInt(config, "classCode", 0x10006))) {
        const cJSON* b = cJSON_GetObjectItemCaseSensitive(config, "boxes");
        m_boxes = b != nullptr;
        m_leftRule = static_cast<uint32_t>(kitInt(b, "leftRule", 1));
        m_takenRule = static_cast<uint32_t>(kitInt(b, "takenRule", 2));
        m_after = static_cast<uint32_t>(kitInt(b, "after", 5));
        m_boxType = static_cast<uint32_t>(kitInt(b, "type", 0));
    }
    ~AtcPlugin() override { cJSON_Delete(m_byIndex); }

    int updateRuleInfo(KitHandle&, int32_t n, zvivs_rule_cfg_t* rules) override {
        std::lock_guard<std::mutex> l(g_lock);
        g_rules.clear();
        for (int32_t i = 0; rules != nullptr && i < n; ++i) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(rules) + i * kRuleBytes;
            std::vector<uint8_t> rec(r, r + kRuleBytes);
            for (const auto& [off, len] : {std::pair<size_t, size_t>{16, kRegionBytes},
                                           std::pair<size_t, size_t>{32, kParamBytes}}) {
                const uint8_t* q = ptrAt(r, off);
                if (q != nullptr)
                    rec.insert(rec.end(), q, q + len);
                else
                    rec.insert(rec.end(), len, 0);
            }
            g_rules.push_back(std::move(rec));
        }
        return 0;
    }

    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& cmd) override {
        uint32_t n = cmd.head.byte_size;
        if (n > sizeof cmd) n = sizeof cmd;
        const auto* p = reinterpret_cast<const uint8_t*>(&cmd);
        std::vector<uint8_t> rec(p, p + n);
        if (cmd.head.type == 0x2002 && n >= 24)  // the sets live only as long as the call
            for (size_t off : {size_t(8), size_t(16)}) {
                const uint8_t* set = ptrAt(p, off);
                if (set != nullptr)
                    rec.insert(rec.end(), set, set + kRegionSetBytes);
                else
                    rec.insert(rec.end(), kRegionSetBytes, 0);
            }
        if (cmd.head.type == 0x2000 && n >= 32) {  // the element, as it is during the call
            const uint8_t* el = ptrAt(p, 24);
            if (el != nullptr)
                rec.insert(rec.end(), el, el + kInitElementBytes);
            else
                rec.insert(rec.end(), kInitElementBytes, 0);
        }
        std::lock_guard<std::mutex> l(g_lock);
        g_commands[cmd.head.type] = std::move(rec);
        return 0;
    }

    int debug(KitHandle&, int32_t argc, char** argv) override {
        std::lock_guard<std::mutex> l(g_lock);
        g_debugWords.clear();
        for (int32_t i = 0; argv != nullptr && i < argc; ++i)
            g_debugWords += std::string(argv[i] != nullptr ? argv[i] : "(null)") + " ";
        return 0;
    }

    void capture(KitHandle&, const zvivs_pic_v2_t& img, std::shared_ptr<void>& out) override {
        if (!m_vlm) return;
        auto asked = std::make_shared<Asked>();
        const uint8_t* frameCfg = ptrAt(&img, 400);
        const uint8_t* list = frameCfg != nullptr ? ptrAt(frameCfg, 112) : nullptr;
        const uint8_t* cfg = list != nullptr ? ptrAt(list, 0) : nullptr;
        const uint8_t* rj = cfg != nullptr ? ptrAt(cfg, 24) : nullptr;
        if (rj != nullptr) {
            uint32_t n;
            std::memcpy(&n, rj + 20, 4);
            const uint8_t* objs = ptrAt(rj, 24);
            for (uint32_t i = 0; objs != nullptr && i < n && i < 128; ++i) {
                zvivs_pub_obj_info_t o;
                std::memcpy(&o, objs + 216 * i, sizeof o);
                asked->objs.push_back(o);
            }
        }
        out = asked;
    }
    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        {
            std::unique_lock<std::mutex> l(g_lock);
            g_resume.wait_for(l, std::chrono::seconds(10), [] { return !g_paused; });
        }
        out.reserveObjects(256);
        if (m_vlm) {
            const auto* asked = static_cast<const Asked*>(frame.captured);
            if (asked == nullptr || asked->objs.empty()) return;
            zvivs_alert_info_t* al = alarm(out, 4095, 2048);
            auto** list = static_cast<zvivs_pub_obj_info_t**>(
                out.addBlob(sizeof(void*) * asked->objs.size()));
            for (size_t i = 0; i < asked->objs.size(); ++i) {
                const zvivs_pub_obj_info_t& a = asked->objs[i];
                zvivs_pub_obj_info_t* o =
                    out.addObject(a.id, 202, a.rect, static_cast<uint32_t>(a.state));
                if (o == nullptr) break;
                auto* at = static_cast<uint8_t*>(
                    out.addAttr(o, ZVIVS_OBJ_ATTR_VERDICT, sizeof(zvivs_attr_verdict_t)));
                const uint32_t v4097 = 4097;
                std::memcpy(at + 12, &v4097, 4);
                auto* val = static_cast<uint8_t*>(out.addBlob(sizeof(zvivs_verdict_data_t)));
                const uint32_t t202 = 202;
                std::memcpy(val + 16, &t202, 4);
                std::memcpy(val + 28, &m_class, 4);
                std::memcpy(at + 16, &val, sizeof val);
                list[i] = o;
            }
            setTargets(al, list, asked->objs.size());
            return;
        }
        if (m_boxes) sceneBoxes(frame, out);
        const cJSON* e = nullptr;
        const int64_t idx = static_cast<int64_t>(frame.index);
        cJSON_ArrayForEach(e, m_byIndex) {
            if (idx < kitInt(e, "from", -1) || idx > kitInt(e, "to", -1)) continue;
            const cJSON* a = nullptr;
            cJSON_ArrayForEach(a, cJSON_GetObjectItemCaseSensitive(e, "alarms")) {
                zvivs_alert_info_t* al = alarm(out, static_cast<uint32_t>(kitInt(a, "rule", 1)),
                                               static_cast<uint32_t>(kitInt(a, "status", 4096)));
                std::vector<zvivs_pub_obj_info_t*> objs;
                const cJSON* o = nullptr;
                cJSON_ArrayForEach(o, cJSON_GetObjectItemCaseSensitive(a, "objects")) {
                    int16_t r[4] = {100, 100, 200, 200};
                    kitRect(cJSON_GetObjectItemCaseSensitive(o, "rect"), r);
                    zvivs_pub_obj_info_t* p =
                        out.addObject(static_cast<uint32_t>(kitInt(o, "id", 1)),
                                      static_cast<uint32_t>(kitInt(o, "type", 1)), r,
                                      static_cast<uint32_t>(kitInt(o, "state", 2)));
                    if (p == nullptr) continue;
                    // "attrs": [[code, byte, value], ...]: a 32-bit value at that attribute byte
                    const cJSON* at = nullptr;
                    cJSON_ArrayForEach(at, cJSON_GetObjectItemCaseSensitive(o, "attrs")) {
                        const int n = cJSON_GetArraySize(at);
                        if (n != 3) continue;
                        const auto word = [&](int i) {
                            return static_cast<uint32_t>(cJSON_GetArrayItem(at, i)->valuedouble);
                        };
                        const uint32_t off = word(1), value = word(2);
                        auto* rec = static_cast<uint8_t*>(out.addAttr(p, word(0), off + 4));
                        std::memcpy(rec + off, &value, sizeof value);
                    }
                    objs.push_back(p);
                }
                auto** list = static_cast<zvivs_pub_obj_info_t**>(
                    out.addBlob(sizeof(void*) * (objs.size() + 1)));
                for (size_t i = 0; i < objs.size(); ++i) list[i] = objs[i];
                setTargets(al, list, objs.size());
            }
        }
    }

private:
    void sceneBoxes(const KitFrame& frame, KitResult& out) {
        for (const KitBox& b : frame.boxes) {
            zvivs_pub_obj_info_t* o = out.addObject(b.id, m_boxType, b.rect, b.state);
            if (o == nullptr) break;
            if (frame.index == 0 && b.state != 3) m_background.insert(b.id);
            if (b.state == 3) {
                if (m_background.erase(b.id) != 0) setTargets(alarm(out, m_takenRule, 4096), &o, 1);
                m_seen.erase(b.id);
                continue;
            }
            if (m_background.count(b.id) == 0 && ++m_seen[b.id] == m_after)
                setTargets(alarm(out, m_leftRule, 2048), &o, 1);
        }
    }

    static zvivs_alert_info_t* alarm(KitResult& out, uint32_t ruleId, uint32_t status) {
        zvivs_alert_info_t* al = out.addAlert();
        al->alarm = 1;
        auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
        rule->byte_size = sizeof *rule;
        rule->rule_id = ruleId;
        al->rule = rule;
        al->function_nr = 1;
        auto* p = static_cast<uint8_t*>(out.addBlob(296));
        const uint32_t head[5] = {296, 0x10003, ruleId, 1, status};
        std::memcpy(p, head, sizeof head);
        al->function_info_ptr[0] = p;
        return al;
    }
    static void setTargets(zvivs_alert_info_t* al, zvivs_pub_obj_info_t** list, size_t n) {
        if (n == 1) {
            al->obj_nr = 1;
            al->obj_info[0] = list[0];
        } else {
            al->obj_nr = 0;
            al->obj_nr_ext = static_cast<int32_t>(n);
            al->obj_info_ext = list;
        }
    }

    cJSON* m_byIndex;
    bool m_vlm;
    uint32_t m_class;
    bool m_boxes = false;
    uint32_t m_leftRule = 1, m_takenRule = 2, m_after = 5, m_boxType = 0;
    std::set<uint32_t> m_background;      // ids of the boxes of the first analysed image
    std::map<uint32_t, uint32_t> m_seen;  // later box id -> analysed images it was in
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle&, const cJSON* config) {
    return std::make_unique<AtcPlugin>(config);
}

}  // namespace kv::algkit

// The bytes of the last command of a code a host sent (at most cap into out); its size, 0 for none.
extern "C" __attribute__((visibility("default"))) int KVATC_command(uint32_t code, uint8_t* out,
                                                                    int cap) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    const auto it = kv::algkit::g_commands.find(code);
    if (it == kv::algkit::g_commands.end()) return 0;
    const size_t n = it->second.size() < size_t(cap) ? it->second.size() : size_t(cap);
    if (out != nullptr && n > 0) std::memcpy(out, it->second.data(), n);
    return static_cast<int>(it->second.size());
}

// Rule `index` of the last rule update: its 224-byte record, 160-byte region record and 296-byte
// parameter record, one after the other (at most cap into out); the number of rules of that update
// (0 before any).
extern "C" __attribute__((visibility("default"))) int KVATC_rule(int index, uint8_t* out, int cap) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    const auto& rules = kv::algkit::g_rules;
    if (index >= 0 && static_cast<size_t>(index) < rules.size() && out != nullptr && cap > 0) {
        const std::vector<uint8_t>& r = rules[static_cast<size_t>(index)];
        std::memcpy(out, r.data(), r.size() < size_t(cap) ? r.size() : size_t(cap));
    }
    return static_cast<int>(rules.size());
}

// The words of the last Debug call, each followed by a space, into out (at most cap - 1 bytes and
// a terminating zero); their length.
extern "C" __attribute__((visibility("default"))) int KVATC_debugWords(char* out, int cap) {
    std::lock_guard<std::mutex> l(kv::algkit::g_lock);
    const std::string& w = kv::algkit::g_debugWords;
    if (out != nullptr && cap > 0) {
        const size_t n = w.size() < size_t(cap - 1) ? w.size() : size_t(cap - 1);
        std::memcpy(out, w.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(w.size());
}

// While on, the analysis of each image waits until it is turned off again (at most 10 s).
extern "C" __attribute__((visibility("default"))) void KVATC_pause(int on) {
    {
        std::lock_guard<std::mutex> l(kv::algkit::g_lock);
        kv::algkit::g_paused = on != 0;
    }
    kv::algkit::g_resume.notify_all();
}
