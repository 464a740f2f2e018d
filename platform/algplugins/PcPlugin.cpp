// Stand-in of the stereo people-counting plug-in "libai_sdk_stereopc_debug.so". A frame's script
// entry (by frame sequence, or "from"/"to") lists the persons and the rule events:
// {"seq": n, "objects": [{"id": 5, "type": 1, "subType": 2, "state": 2, "rect": [l, t, r, b],
//   "attr": {"op": 1, "value": 3, "ms": 1500, "ts": 99}}],
//  "events": [{"rule": 1, "flag": 1, "objects": [5, 6], "long": false}],
//  "persons": {"rule": 2, "count": 80}}
// Event objects name persons of the frame by id (up to 10 in the short list, any number in the
// long one). "persons" adds an event of `count` new persons (long list). Without an entry the
// scene's bright boxes are persons (sub type 2), and a person whose centre goes through the line
// of a number-statistics rule (type 14) raises that rule's event, as the real plug-in counts:
// flag 1 (entered) when it crosses from the line's left-hand side to its right-hand side, seen
// from the line's first point towards its second (a line drawn upwards: walking from the
// picture's left to its right enters), flag 2 (exited) the other way. KVPC_moduleValue reports the
// value of the last module command (0x200D) the host sent, for tests; KVPC_ruleBlock copies the
// parameter block of a rule of the last rule list (and the first mask region behind it).
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/algplugins/AlgPluginKit.h"

namespace kv::algkit {
namespace {

std::atomic<uint32_t> g_moduleValue{0};  // of the last 0x200D command

// The last rule list's parameter blocks as the plug-in read them: 840 bytes of the block, then
// 256 bytes of its first mask region when the block names one (area blocks: the mask-region area
// at byte 544, its region records at 8 and their count at 16).
constexpr size_t kBlockCopy = 840, kMaskCopy = 256;
std::mutex g_blocksLock;
std::vector<std::vector<uint8_t>> g_blocks;

int32_t sUpdateVideoInfo(zvivs_common_interface_t*, void*) {
    return 0;
}
int32_t sUpdateSceneInfo(zvivs_common_interface_t*, void*) {
    return 0;
}

// A counting line of a number-statistics rule, in the 0..1023 space.
struct CountLine {
    uint32_t ruleId;
    int32_t x1, y1, x2, y2;
};

class PcPlugin : public KitPlugin {
public:
    int updateAlgorithmInfo(KitHandle&, zvivs_vds_algorithm_cmd_t& cmd) override {
        if (cmd.head.type == 0x200D) {
            uint32_t value = 0;
            std::memcpy(&value, reinterpret_cast<const uint8_t*>(&cmd) + 8, sizeof value);
            g_moduleValue.store(value);
        }
        return 0;
    }

    // The rules' parameter blocks (the rule record's first function pointer): a number-statistics
    // block says so in its first 16-bit value (3) and keeps its line at bytes 16-23.
    int updateRuleInfo(KitHandle&, int32_t count, zvivs_rule_cfg_t* rules) override {
        std::vector<CountLine> lines;
        std::vector<std::vector<uint8_t>> blocks;
        for (int32_t i = 0; rules != nullptr && i < count; ++i) {
            const auto* block = static_cast<const uint8_t*>(rules[i].function_info_ptr[0]);
            if (block == nullptr) continue;
            uint32_t size = 0;
            std::memcpy(&size, block, sizeof size);
            std::vector<uint8_t> copy(kBlockCopy + kMaskCopy, 0);
            std::memcpy(copy.data(), block, size < kBlockCopy ? size : kBlockCopy);
            if (size >= kBlockCopy) {
                const uint8_t* area = nullptr;
                const uint8_t* regions = nullptr;
                uint32_t regionNum = 0;
                std::memcpy(&area, block + 544, sizeof area);
                if (area != nullptr) {
                    std::memcpy(&regions, area + 8, sizeof regions);
                    std::memcpy(&regionNum, area + 16, sizeof regionNum);
                }
                if (regions != nullptr && regionNum > 0)
                    std::memcpy(copy.data() + kBlockCopy, regions, kMaskCopy);
            }
            blocks.push_back(std::move(copy));
            uint16_t kind = 0;
            int16_t pts[4] = {};
            std::memcpy(&kind, block + 4, 2);
            if (kind != 3) continue;
            std::memcpy(pts, block + 16, sizeof pts);
            lines.push_back({rules[i].rule_id, pts[0], pts[1], pts[2], pts[3]});
        }
        {
            std::lock_guard<std::mutex> guard(g_blocksLock);
            g_blocks = std::move(blocks);
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines = std::move(lines);
        m_sides.clear();
        return 0;
    }

    void analyse(KitHandle&, const KitFrame& frame, KitResult& out) override {
        const cJSON* s = frame.script;
        out.reserveObjects(2048);
        if (s == nullptr) {
            for (const KitBox& b : frame.boxes) {
                zvivs_pub_obj_info_t* o = out.addObject(b.id, 1, b.rect, b.state);
                if (o != nullptr) o->sub_type = 2;
            }
            countCrossings(out);
            return;
        }
        const cJSON* e = nullptr;
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(s, "objects")) {
            int16_t r[4] = {100, 100, 200, 200};
            kitRect(cJSON_GetObjectItemCaseSensitive(e, "rect"), r);
            zvivs_pub_obj_info_t* o = out.addObject(static_cast<uint32_t>(kitInt(e, "id", 1)),
                                                    static_cast<uint32_t>(kitInt(e, "type", 1)), r,
                                                    static_cast<uint32_t>(kitInt(e, "state", 2)));
            if (o == nullptr) continue;
            o->sub_type = static_cast<int32_t>(kitInt(e, "subType", 2));
            if (const cJSON* a = cJSON_GetObjectItemCaseSensitive(e, "attr")) {
                auto* rec = static_cast<uint8_t*>(out.addAttr(o, 37, 128));
                const uint32_t w[3] = {static_cast<uint32_t>(kitInt(a, "value", 0)),
                                       static_cast<uint32_t>(kitInt(a, "op", 1)),
                                       static_cast<uint32_t>(kitInt(a, "ms", 0))};
                const uint64_t ts = static_cast<uint64_t>(kitInt(a, "ts", 0));
                std::memcpy(rec + 8, &w[0], 4);
                std::memcpy(rec + 20, &w[1], 4);
                std::memcpy(rec + 24, &w[2], 4);
                std::memcpy(rec + 32, &ts, 8);
            }
        }
        cJSON_ArrayForEach(e, cJSON_GetObjectItemCaseSensitive(s, "events")) {
            std::vector<zvivs_pub_obj_info_t*> objs;
            const cJSON* id = nullptr;
            cJSON_ArrayForEach(id, cJSON_GetObjectItemCaseSensitive(e, "objects")) {
                for (zvivs_pub_obj_info_t& o : out.objects())
                    if (cJSON_IsNumber(id) && o.id == static_cast<uint32_t>(id->valuedouble))
                        objs.push_back(&o);
            }
            event(out, e, static_cast<uint32_t>(kitInt(e, "rule", 1)), objs,
                  kitInt(e, "long", 0) != 0);
        }
        if (const cJSON* p = cJSON_GetObjectItemCaseSensitive(s, "persons")) {
            std::vector<zvivs_pub_obj_info_t*> objs;
            const int64_t n = kitInt(p, "count", 0);
            for (int64_t i = 0; i < n; ++i) {
                auto* o =
                    static_cast<zvivs_pub_obj_info_t*>(out.addBlob(sizeof(zvivs_pub_obj_info_t)));
                o->byte_size = sizeof *o;
                o->id = static_cast<uint32_t>(kitInt(p, "firstId", 1000) + i);
                o->state = 1;
                o->rect[0] = static_cast<int16_t>(i % 100), o->rect[1] = 10,
                o->rect[2] = static_cast<int16_t>(i % 100 + 5), o->rect[3] = 20;
                objs.push_back(o);
            }
            event(out, p, static_cast<uint32_t>(kitInt(p, "rule", 1)), objs, true);
        }
    }

private:
    // -1 or 1: the side of the line the point lies on; 0 on the line or beside its ends.
    static int side(const CountLine& l, int32_t x, int32_t y) {
        const int64_t dx = l.x2 - l.x1, dy = l.y2 - l.y1;
        const int64_t along = dx * (x - l.x1) + dy * (y - l.y1);
        if (along < 0 || along > dx * dx + dy * dy) return 0;
        const int64_t cross = dx * (y - l.y1) - dy * (x - l.x1);
        return cross > 0 ? 1 : cross < 0 ? -1 : 0;
    }

    // One event per person whose centre changed sides since its last frame.
    void countCrossings(KitResult& out) {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const CountLine& l : m_lines) {
            for (zvivs_pub_obj_info_t& o : out.objects()) {
                const auto key = std::make_pair(l.ruleId, o.id);
                if (o.state == 3) {
                    m_sides.erase(key);
                    continue;
                }
                const int now = side(l, (o.rect[0] + o.rect[2]) / 2, (o.rect[1] + o.rect[3]) / 2);
                if (now == 0) continue;
                auto it = m_sides.find(key);
                if (it != m_sides.end() && it->second != now) {
                    const uint32_t flag = now > 0 ? 1 : 2;
                    std::vector<zvivs_pub_obj_info_t*> objs{&o};
                    crossing(out, l.ruleId, flag, objs);
                }
                m_sides[key] = now;
            }
        }
    }

    static void crossing(KitResult& out, uint32_t ruleId, uint32_t flag,
                         const std::vector<zvivs_pub_obj_info_t*>& objs) {
        cJSON* spec = cJSON_CreateObject();
        cJSON_AddNumberToObject(spec, "flag", flag);
        event(out, spec, ruleId, objs, false);
        cJSON_Delete(spec);
    }

    static void event(KitResult& out, const cJSON* spec, uint32_t ruleId,
                      const std::vector<zvivs_pub_obj_info_t*>& objs, bool longList) {
        zvivs_alert_info_t* a = out.addAlert();
        a->alarm = 1;
        auto* rule = static_cast<zvivs_rule_cfg_t*>(out.addBlob(sizeof(zvivs_rule_cfg_t)));
        rule->byte_size = sizeof *rule, rule->rule_id = ruleId;
        a->rule = rule;
        auto* fn = static_cast<uint8_t*>(out.addBlob(256));
        const uint32_t flag = static_cast<uint32_t>(kitInt(spec, "flag", 0)), algType = 1;
        std::memcpy(fn + 4, &algType, 4);
        std::memcpy(fn + 8, &flag, 4);
        a->function_nr = 1;
        a->function_info_ptr[0] = fn;
        if (longList) {
            auto** list =
                static_cast<zvivs_pub_obj_info_t**>(out.addBlob(sizeof(void*) * (objs.size() + 1)));
            for (size_t i = 0; i < objs.size(); ++i) list[i] = objs[i];
            a->obj_nr_ext = static_cast<int32_t>(objs.size());
            a->obj_info_ext = list;
        } else {
            for (size_t i = 0; i < objs.size() && i < ZVIVS_ALERT_OBJ_MAX; ++i)
                a->obj_info[a->obj_nr++] = objs[i];
        }
    }

    std::mutex m_mutex;  // the rules come on the host's thread, frames on the worker
    std::vector<CountLine> m_lines;
    std::map<std::pair<uint32_t, uint32_t>, int> m_sides;  // (rule, person) -> last side
};

}  // namespace

std::unique_ptr<KitPlugin> kitCreatePlugin(KitHandle& h, const cJSON*) {
    h.table.common.UpdateVideoInfo = sUpdateVideoInfo;
    h.table.common.UpdateSceneInfo = sUpdateSceneInfo;
    return std::make_unique<PcPlugin>();
}

}  // namespace kv::algkit

extern "C" __attribute__((visibility("default"))) uint32_t KVPC_moduleValue(void) {
    return kv::algkit::g_moduleValue.load();
}

// Copies the parameter block `index` of the last rule list (840 bytes, then 256 bytes of its first
// mask region) into `out` when it has room for both; answers the number of blocks of that list.
extern "C" __attribute__((visibility("default"))) uint32_t KVPC_ruleBlock(uint32_t index,
                                                                          uint8_t* out,
                                                                          uint32_t size) {
    using namespace kv::algkit;
    std::lock_guard<std::mutex> guard(g_blocksLock);
    if (out != nullptr && index < g_blocks.size() && size >= kBlockCopy + kMaskCopy)
        std::memcpy(out, g_blocks[index].data(), kBlockCopy + kMaskCopy);
    return static_cast<uint32_t>(g_blocks.size());
}
