// What the parking and road-events tests share: the traffic stand-in the services open by its
// bare name (one instance per process, its counters and the commands and IVS_CFG_FILE it saw),
// paced frames, and a core with one service whose area-4 records are read as they arrive.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/dsp/ivf.h"
#include "app/dsp/wkf_box.h"
#include "app/workflows/test/SceneTestEnv.h"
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

// "IVEN" of a traffic-events row driven by hand: 1 (any non-zero word) starts the channel's feed
// and 2 pauses it, the command answers 0 even when the channel refuses, and the stored enable
// decides whether a frame reaches the plug-in or goes back at once; a body too short for the
// enable controls nothing. Deleting the row pauses the feed. The scene's EventsEnv comes first;
// `skipped` enabled frames after creation go back without analysis (the row settles first).
inline void expectEnableDrivesTheFeed(const WkfBox* row, uint32_t scene, int skipped = 0) {
    DirectRow w(row, scene);
    ASSERT_EQ(w.create(), 0);
    uint32_t seq = 100;
    // Hands a frame in: true when it went back before the call returned, false once the plug-in
    // took it.
    auto sentBack = [&] {
        const uint64_t before = kitStats()[0];
        WKFL_FRAME_REC d = w.frame(++seq, 3);
        w.process(&d);
        if (w.released(seq)) return true;
        EXPECT_TRUE(waitUntil([&] { return kitStats()[0] > before; }, 10000));
        return false;
    };
    EXPECT_TRUE(sentBack()) << "disabled until the first IVEN";
    const struct {
        std::vector<uint8_t> body;
        int refuse;
        std::vector<uint32_t> controls;
        int answer;
        bool back;
        const char* what;
    } kCases[] = {
        {{2, 0}, 0, {}, -1, true, "too short"},
        {{1, 0, 0, 0}, 0, {SI_CTRL_START}, 0, false, "1"},
        {{0, 0, 0, 0}, 0, {SI_CTRL_PAUSE}, 0, true, "0"},
        {{0, 0, 1, 0}, 0, {SI_CTRL_START}, 0, false, "any non-zero word"},
        {{0, 0, 0, 0}, -7, {SI_CTRL_PAUSE}, 0, true, "0 refused"},
        {{1, 0, 0, 0}, -8, {SI_CTRL_START}, 0, false, "1 refused"},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        const size_t had = w.controls().size();
        w.refuseControls(k.refuse);
        EXPECT_EQ(w.configBody(T('I', 'V', 'E', 'N'), k.body), k.answer);
        const std::vector<uint32_t> c = w.controls();
        EXPECT_EQ(std::vector<uint32_t>(c.begin() + static_cast<long>(had), c.end()), k.controls);
        w.refuseControls(0);
        for (; !k.back && skipped > 0; --skipped) EXPECT_TRUE(sentBack()) << "a settling frame";
        EXPECT_EQ(sentBack(), k.back);
    }
    EXPECT_EQ(w.remove(), 0);
    ASSERT_FALSE(w.controls().empty());
    EXPECT_EQ(w.controls().back(), SI_CTRL_PAUSE) << "deleting pauses the feed";
}

}  // namespace wkfltest
