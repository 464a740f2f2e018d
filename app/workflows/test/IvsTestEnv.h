// An IVS service of the test plug-in, created through "ICRT" on channel 0, and a reader of its
// result blocks written from the block's layout (section 0 header and alert records, section 1
// object list, sections 3, 4 and 6).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/workflows/test/WkflTestSupport.h"

namespace wkfltest {

// Builds the JSON configurations for an IVS service, runs that service on channel 0 through a
// fixture, and turns the result blocks it delivers back into plain structs. The environment starts
// the core with those configurations and writes the plug-in's own file; the test then creates the
// analyser and sends it enable, rule and console commands. The reader works on a block's bytes
// alone and needs no environment. It sets its ok flag last, so a test checks that flag before
// trusting any other field.
constexpr uint32_t kTagIven = IVF_TAG('I', 'V', 'E', 'N');
constexpr uint32_t kTagIset = IVF_TAG('I', 'S', 'E', 'T');
constexpr uint32_t kTagGnrl = IVF_TAG('G', 'N', 'R', 'L');

// The product configuration of the IVS scene with the test plug-in; `extra` members come first,
// so they win over the defaults (the reader takes the first of two equal keys).
inline std::string ivsPd(const std::string& extra = "", const std::string& top = "") {
    // Both arguments are pasted in as raw JSON members and get their ", " here, so callers pass
    // them without a trailing comma. Members in top land in the root object, those in extra inside
    // the algCaps entry.
    return "{" + (top.empty() ? std::string() : top + ", ") +
           R"("algCfg": [{"chnId": 0, "algCaps": [{)" +
           (extra.empty() ? std::string() : extra + ", ") +
           R"("sceneType": "videoAnalyseSceneNormal", "dlopenAlgLibEn": 1, "algLibPath": "./alg/libwkfl_test_ivs.so", "cfgFilePath": "./alg/ivs/cfg.json",
        "rulesMaxNum": 4, "alertMaxNum": 2, "detectMaxNum": 16}]}]})";
}

// 320 x 180 NV21 at 25 frames a second on channel 0, in `mode`.
inline std::string ivsSvc(const std::string& mode = "polling", const std::string& media = "") {
    return R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneNormal", "service": "Ivs",
        "cost": [1], "vigrp": "v"}]}], "videoCfg": [{"tag": "v", "video": {"mode": ")" +
           mode + "\"" + (media.empty() ? std::string() : ", \"media\": \"" + media + "\"") +
           R"(, "fps": 25, "dataFormat": [{"id": 0, "imgWidth": 320, "imgHeight": 180, "imgFormat": "NV21"}]}}]})";
}

class IvsEnv {
public:
    IvsEnv(const std::string& pdExtra, const std::string& pluginCfg,
           const std::string& scene = kScene, const std::string& svc = ivsSvc(),
           const std::string& pdTop = "")
        : core(ivsPd(pdExtra, pdTop), svc, scene) {
        // The path lies under the core's root, so this must follow the core's construction. An
        // empty pluginCfg still yields a valid, empty JSON object.
        writeFile(core.root() + "/app/alg/ivs/cfg.json", pluginCfg.empty() ? "{}" : pluginCfg);
    }
    int create(uint64_t mask = 0) { return an.create(0, 0, mask); }
    int enable(uint8_t on) {
        uint32_t b = on;
        return an.execute(kTagIven, &b, 4);
    }
    int rule(const std::vector<uint8_t>& body) {
        // execute gets a writable pointer, so the caller's const body is copied first.
        std::vector<uint8_t> b = body;
        return an.execute(kTagIset, b.data(), static_cast<uint32_t>(b.size()));
    }
    // A rule whose region is the whole picture, as the only rule of a set.
    int wholeRegion(uint8_t ruleId = 1, uint32_t func = 0x10002, uint8_t appType = 1) {
        return rule(
            ivsRule(0, 1, ruleId, appType, func, {{0, 0}, {1023, 0}, {1023, 1023}, {0, 1023}}, 1));
    }
    int console(const std::vector<std::string>& w) {
        auto b = words(w);
        return an.execute(kTagGnrl, b.data(), static_cast<uint32_t>(b.size()));
    }
    std::vector<uint64_t> stats() { return core.kitStats("libwkfl_test_ivs.so"); }

    // Declaration order matters: the core is built first, and the analyser, declared last, is
    // destroyed before the log and the core.
    CoreFixture core;
    LogRecorder log;
    AnalyserNode an;
};

struct IvsAlertObj {
    uint32_t id, type, state, subType;
    int16_t cx, cy, w, h;
    std::string uuid;
    uint16_t fps;
    uint32_t trajNum;
};

struct IvsAlert {
    uint16_t ruleId, objNum, ruleType, funcType;
    uint32_t cause;
    uint8_t vlm;
    uint32_t eventId;
    std::vector<IvsAlertObj> objs;
};

struct IvsObj {
    uint8_t kind;
    uint32_t id;
    uint8_t state;
    int16_t cx, cy, hw, hh;
    uint16_t speed;
};

struct IvsBlock {
    bool ok = false;
    uint32_t total = 0, listLen = 0, alertNum = 0, frmSeq = 0;
    uint8_t nonRt = 0;
    uint16_t section = 0;  // 0 or 6
    uint32_t sectionLen = 0;
    std::vector<IvsAlert> alerts;
    // Tells a block without section 1 from one whose list is present but holds no objects.
    bool hasList = false;
    uint8_t listKind = 0;
    uint16_t listUsed = 0;
    std::vector<IvsObj> objs;
    std::vector<uint32_t> linkedEvents;  // object ids
    std::vector<uint32_t> linkedObjMove;
};

// Any failed check returns early with ok false, keeping whatever was read up to that point.
inline IvsBlock readIvs(const std::vector<uint8_t>& bytes) {
    IvsBlock r;
    FmmView v = readFmm(bytes);
    if (!v.ok || v.areaType != 0 || v.tableSize != 7) return r;
    const Section* s = v.find(0);
    r.section = 0;
    if (s == nullptr) {
        s = v.find(6);
        // Section 6 stands in when section 0 is absent; section reads 6 even if neither is found,
        // and the next check then returns.
        r.section = 6;
    }
    if (s == nullptr || s->len < 72) return r;
    const uint8_t* h = s->data;
    r.sectionLen = s->len;
    r.total = u32(h), r.listLen = u32(h + 4), r.alertNum = u32(h + 8), r.frmSeq = u32(h + 20),
    r.nonRt = h[32];
    // The ull keeps the product in 64 bits. In 32 bits, a count of 677440 would wrap to 2304 bytes
    // and pass for a small section.
    if (72 + 6340ull * r.alertNum > s->len) return r;
    for (uint32_t i = 0; i < r.alertNum; ++i) {
        const uint8_t* a = h + 72 + 6340 * i;
        IvsAlert al{u16(a), u16(a + 2), u16(a + 4), u16(a + 6), u32(a + 8), a[15], u32(a + 16), {}};
        // Ten objects fill a record exactly: 20 + 10 x 632 = 6340. An eleventh would be read from
        // beyond it.
        if (al.objNum > 10) return r;
        for (uint32_t j = 0; j < al.objNum; ++j) {
            const uint8_t* o = a + 20 + 632 * j;
            // The uuid field is 24 bytes and strnlen stops there, so one without a NUL is still
            // read within its field.
            IvsAlertObj ob{u32(o),
                           u32(o + 4),
                           u32(o + 8),
                           u32(o + 12),
                           i16(o + 16),
                           i16(o + 18),
                           i16(o + 20),
                           i16(o + 22),
                           std::string(reinterpret_cast<const char*>(o + 24),
                                       strnlen(reinterpret_cast<const char*>(o + 24), 24)),
                           u16(o + 48),
                           u32(o + 52)};
            al.objs.push_back(ob);
        }
        r.alerts.push_back(al);
    }
    if (const Section* l = v.find(1)) {
        r.hasList = true;
        r.listKind = l->data[0];
        r.listUsed = u16(l->data + 2);
        uint8_t n = l->data[4];
        if (32 + 48ull * n > l->len) return r;
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* o = l->data + 32 + 48 * i;
            // The checked lengths tile the 48-byte entry: 8 + 40 = 48 for the whole, 20 + 16 = 36
            // where the next marker sits, and 36 + 12 = 48.
            if (o[4] != 1 || u16(o + 8 + 2) != 40 || o[20] != 0x84 || o[21] != 16 ||
                o[36] != 0x86 || o[37] != 12)
                return r;
            r.objs.push_back(IvsObj{o[8], u32(o + 12), o[16], i16(o + 28), i16(o + 30), i16(o + 32),
                                    i16(o + 34), u16(o + 40)});
        }
    }
    if (const Section* e = v.find(3)) {
        uint32_t n = u32(e->data);
        // Entries that don't fit are dropped without failing the block: with a length of 40 and n
        // = 3, the ends 20 and 36 fit but 52 does not, giving two ids.
        for (uint32_t i = 0; i < n && 4 + 16 * (i + 1) <= e->len; ++i)
            r.linkedEvents.push_back(u32(e->data + 4 + 16 * i + 8));
    }
    if (const Section* o = v.find(4)) {
        uint32_t n = u32(o->data);
        // Same clipping with an 8-byte head and 56-byte entries; the first id is at byte 8 + 12 =
        // 20.
        for (uint32_t i = 0; i < n && 8 + 56 * (i + 1) <= o->len; ++i)
            r.linkedObjMove.push_back(u32(o->data + 8 + 56 * i + 12));
    }
    r.ok = true;
    return r;
}

}  // namespace wkfltest
