// What the parking and road-events tests share: the traffic stand-in the services open by its
// bare name (one instance per process, its counters and the commands and IVS_CFG_FILE it saw),
// paced frames, and a core with one service whose area-4 records are read as they arrive.
#pragma once

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/dsp/ivf.h"
#include "app/workflows/test/WkflTestSupport.h"
#include "platform/osa/osa.h"

namespace wkfltest {

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

inline void* trafficLib() {
    static void* h = ::dlopen(WKFL_TEST_TRAFFIC_PLUGIN, RTLD_NOW);
    return h;
}
// The commands {code, word 8, word 12, byte size} sent since the last call.
inline std::vector<std::array<uint32_t, 4>> commands() {
    auto fn =
        reinterpret_cast<int (*)(uint32_t(*)[4], int)>(::dlsym(trafficLib(), "KVTRF_commands"));
    std::vector<std::array<uint32_t, 4>> out(64);
    const int n = fn(reinterpret_cast<uint32_t(*)[4]>(out.data()), 64);
    out.resize(n < 64 ? static_cast<size_t>(n) : 64);
    return out;
}
// The IVS_CFG_FILE the last handle saw when it was created.
inline std::string envOfLast() {
    auto fn = reinterpret_cast<int (*)(int, char*, int)>(::dlsym(trafficLib(), "KVTRF_env"));
    char buf[512] = {};
    const int n = fn(0, nullptr, 0);
    fn(n - 1, buf, sizeof buf);
    return buf;
}
inline std::vector<uint64_t> kitStats() {
    auto fn = reinterpret_cast<int (*)(uint64_t*)>(::dlsym(trafficLib(), "KVALG_stats"));
    std::vector<uint64_t> s(7, 0);
    fn(s.data());
    return s;
}

// Paced frames: a failing PTZ step is retried once per frame, as on the camera.
inline const char* trafficPacedScene() {
    return R"({"paced": true, "depth": 8, "channels": [
    {"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 6, "background": 60,
     "objects": [{"x": 20, "y": 60, "w": 40, "h": 40, "vx": 2, "vy": 0, "luma": 240}]}]})";
}

class EventsEnv {
public:
    // cfg: the plug-in configuration's camera path below "/app"; both it and its "_overseas"
    // twin get the script.
    EventsEnv(const std::string& pd, const std::string& svc, uint32_t scene, const std::string& cfg,
              const std::string& script)
        : core(pd, svc, trafficPacedScene()), m_scene(scene) {
        writeFile(core.root() + "/app/" + cfg, script);
        writeFile(core.root() + "/app/" + cfg + "_overseas", script);
        kitStats();
        commands();  // drops what earlier cases sent
    }
    int create() { return an.create(0, m_scene, 0); }
    int destroy() { return an.destroy(0, m_scene); }
    int send(uint32_t tag, std::vector<uint8_t> b) {
        return an.execute(tag, b.data(), static_cast<uint32_t>(b.size()));
    }
    int u32cmd(uint32_t tag, uint32_t v) { return an.execute(tag, &v, 4); }
    // The records (section 0 of the area-4 blocks) that arrived within ms until pred held for
    // one of them, which is then the last one (later blocks are left for the next call); each
    // record's frame (sequence at byte 20) is given back as the service does.
    template <typename Pred>
    std::vector<std::vector<uint8_t>> until(int ms, Pred pred, size_t* from = nullptr) {
        std::vector<std::vector<uint8_t>> recs;
        size_t seen = from != nullptr ? *from : an.received();
        const uint64_t end = OSA_getTimeOfJiffies() + static_cast<uint64_t>(ms);
        while (OSA_getTimeOfJiffies() < end) {
            OSA_msleep(10);
            bool hit = false;
            for (const Block& b : an.blocks(seen)) {
                if (hit) break;
                ++seen;
                FmmView v = readFmm(b.bytes);
                const Section* s = v.ok && v.areaType == 4 ? v.find(0) : nullptr;
                if (s == nullptr) continue;
                recs.emplace_back(s->data, s->data + s->len);
                const uint32_t seq = u32(s->data + 20);
                if (seq != 0) {
                    SI_SPCP_BODY sp{{seq, 0}};
                    an.post(SI_TAG_SPCP, &sp, sizeof sp);
                }
                if (pred(recs.back())) hit = true;
            }
            if (hit) break;
        }
        if (from != nullptr) *from = seen;
        return recs;
    }

    CoreFixture core;
    LogRecorder log;
    AnalyserNode an;

private:
    uint32_t m_scene;
};

}  // namespace wkfltest
