// What the tests of the scene workflows (PTD, CDM, smoke and fire) share: a core with one
// service of the scene on channel 0, its stand-in plug-in copied into the camera root's
// "./alg/", the plug-in's configuration, and the console through "GNRL" or the debug console.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/dsp/ivf_debug.h"
#include "app/dsp/wkf_box.h"
#include "app/workflows/test/WkflTestSupport.h"
#include "app/workflows/wkfl_frame.h"
#include "platform/osa/osa.h"

namespace wkfltest {

constexpr uint32_t kTagIvenS = IVF_TAG('I', 'V', 'E', 'N');
constexpr uint32_t kTagIsetS = IVF_TAG('I', 'S', 'E', 'T');
constexpr uint32_t kTagGnrlS = IVF_TAG('G', 'N', 'R', 'L');
constexpr uint32_t kTagSfmtS = IVF_TAG('S', 'F', 'M', 'T');

// A paced 320 x 180 NV21 scene at 25 frames a second with one bright box.
inline const char* pacedScene() {
    return R"({"paced": true, "depth": 8, "channels": [
    {"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 6, "background": 60,
     "objects": [{"x": 20, "y": 60, "w": 40, "h": 40, "vx": 2, "vy": 0, "luma": 240}]}]})";
}

struct SceneSpec {
    std::string sceneName;      // "videoAnalyseScenePowerDetection"
    uint32_t scene;             // 191
    std::string service;        // "PTD"
    std::string plugin;         // file built by the test target
    std::string pluginName;     // name under "./alg/"
    std::string cfgDir;         // "ptd": its configuration is "./alg/<cfgDir>/cfg.json"
    std::string runExtra = "";  // members of the service's run entry ("\"sceneParam\": 3")
    // Set where the service opens "./alg/<pluginName>": the test holds that copy from the start,
    // so stats() reads the counters of the instance the service used. Left off where the service
    // opens the plug-in by its bare name, which must find the test's own preloaded instance and
    // never a held copy under the same name.
    bool holdCopy = false;
    // The service's video group names no data format (its result size is then 0).
    bool noFormats = false;
};

inline SceneSpec withoutFormats(SceneSpec s) {
    s.noFormats = true;
    return s;
}

// For a started service whose video group names no data format (see withoutFormats): the core
// has no room for a block, so none is delivered, yet every analysed frame still goes back. A
// template, as an environment may have stats() of its own (the preloaded plug-in's counters).
template <class Env>
void expectNoBlockButEveryFrameBack(Env& env) {
    ASSERT_TRUE(waitUntil([&] { return env.stats()[1] >= 20; })) << "frames analysed";
    ASSERT_EQ(env.destroy(), 0);
    auto st = env.stats();
    EXPECT_EQ(st[0], st[1]);
    EXPECT_EQ(env.an.received(), 0u);
    EXPECT_EQ(env.log.count("ASSERT"), 0) << "a block past the stated size";
    EXPECT_GE(env.log.count("ViGrp config error"), 1);
}

class SceneEnv {
public:
    SceneEnv(const SceneSpec& s, const std::string& pdExtra, const std::string& pluginCfg,
             const std::string& scene = pacedScene(), uint32_t width = 320, uint32_t height = 180)
        : spec(s), core(pd(s, pdExtra), svc(s, width, height), scene) {
        std::filesystem::copy_file(s.plugin, core.root() + "/app/alg/" + s.pluginName,
                                   std::filesystem::copy_options::overwrite_existing);
        writeFile(core.root() + "/app/alg/" + s.cfgDir + "/cfg.json",
                  pluginCfg.empty() ? "{}" : pluginCfg);
        std::filesystem::create_directories(core.root() + "/mnt/appdata/dump");
        if (s.holdCopy) core.pluginSymbol(s.pluginName, "KVALG_stats");
    }
    int create() { return an.create(0, spec.scene, 0); }
    int destroy() { return an.destroy(0, spec.scene); }
    int enable(uint32_t on) { return an.execute(kTagIvenS, &on, 4); }
    size_t received() { return an.received(); }
    int send(uint32_t tag, std::vector<uint8_t> body) {
        return an.execute(tag, body.data(), static_cast<uint32_t>(body.size()));
    }
    int console(const std::vector<std::string>& w) { return send(kTagGnrlS, words(w)); }
    // A line of the debug console for "<prefix>_0" (no word limit of 16 characters).
    int debugLine(const std::string& prefix, const std::string& rest) {
        std::string line = prefix + "_0 " + rest;
        std::vector<char> b(line.begin(), line.end());
        b.push_back('\0');
        return IVF_debugDealCmd(b.data());
    }
    // Waits `ms` milliseconds and returns the blocks that arrived meanwhile; every block's frame
    // is given back with "SPCP" as the service does once it has made its packet (seqAt: the
    // block offset of the frame sequence, or -1 for none).
    // With `enough`, the collection ends as soon as a block satisfies it (ms then only bounds a
    // hang): what a case needs does not depend on how many frames a loaded machine gets through.
    // With `minBlocks`, a loaded machine goes on past `ms` until that many blocks came (at most
    // 30 s more). With `since` (a count of received() taken before the command that makes the
    // blocks), the blocks from there on: on a loaded machine the first may come before the
    // collection starts.
    std::vector<Block> collect(int ms, int seqAt,
                               const std::function<bool(const Block&)>& enough = nullptr,
                               size_t minBlocks = 0, const size_t* since = nullptr) {
        size_t from = since != nullptr ? *since : an.received(), seen = from;
        const uint64_t end = OSA_getTimeOfJiffies() + static_cast<uint64_t>(ms);
        const uint64_t last = end + 30000;
        bool done = false;
        auto more = [&] {
            const uint64_t now = OSA_getTimeOfJiffies();
            return now < end || (seen - from < minBlocks && now < last);
        };
        while (!done && more()) {
            OSA_msleep(10);
            for (const Block& b : an.blocks(seen)) {
                ++seen;
                if (enough && enough(b)) done = true;
                if (seqAt < 0 || b.bytes.size() < static_cast<size_t>(seqAt) + 4) continue;
                SI_SPCP_BODY sp{{u32(b.bytes.data() + seqAt), 0}};
                an.post(SI_TAG_SPCP, &sp, sizeof sp);
            }
        }
        return an.blocks(from);
    }
    std::vector<uint64_t> stats() { return core.kitStats(spec.pluginName); }
    std::string root() const { return core.root(); }

    static std::string pd(const SceneSpec& s, const std::string& extra) {
        return R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": ")" + s.sceneName + "\", " +
               extra + "}]}]}";
    }
    static std::string svc(const SceneSpec& s, uint32_t w, uint32_t h) {
        return R"({"dspRunCfg": [{"chnId": 0, "run": [{"sceneType": ")" + s.sceneName +
               R"(", "service": ")" + s.service + "\", " +
               (s.runExtra.empty() ? std::string() : s.runExtra + ", ") +
               R"("cost": [1], "vigrp": "v"}]}], "videoCfg": [{"tag": "v", "video": {"mode": "polling",
               "fps": 25, "dataFormat": [)" +
               (s.noFormats
                    ? std::string()
                    : R"({"id": 0, "imgWidth": )" + std::to_string(w) +
                          ", \"imgHeight\": " + std::to_string(h) + R"(, "imgFormat": "NV21"})") +
               "]}}]}";
    }

    SceneSpec spec;
    CoreFixture core;
    LogRecorder log;
    AnalyserNode an;
};

// A workflow's row driven by hand with its channel calls recorded: the formats asked for, the
// feed controls and the frames given back. The scene's SceneEnv (made first) gives the
// configurations and the plug-in.
class DirectRow {
public:
    DirectRow(const WkfBox* row, uint32_t scene) : m_row(row), m_scene(scene) {
        std::lock_guard<std::mutex> l(calls().lock);
        calls().formats.clear();
        calls().controls.clear();
        calls().released.clear();
        calls().controlRc = 0;
        calls().formatRc = 0;
    }
    ~DirectRow() {
        if (h != nullptr) m_row->OpDelete(h);
    }
    // bufDepth: the channel's frame depth, for rows that size their slots by it.
    int create(uint32_t bufDepth = 0) {
        SubIliParam p{};
        p.srvId = m_scene, p.sceneType = m_scene, p.bufDepth = bufDepth;
        p.OpSetFormat = format, p.OpControl = control, p.OpReleaseData = release;
        return m_row->OpCreate(&p, &h);
    }
    int configBody(uint32_t tag, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + body.size(), 0);
        auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
        hdr->tag = tag, hdr->bodyLen = static_cast<uint32_t>(body.size());
        if (!body.empty()) std::memcpy(msg.data() + sizeof(IVF_CMD_HDR), body.data(), body.size());
        return m_row->OpConfig(h, msg.data());
    }
    int config(uint32_t tag, const std::vector<uint32_t>& words) {
        std::vector<uint8_t> body(4 * words.size());
        if (!words.empty()) std::memcpy(body.data(), words.data(), body.size());
        return configBody(tag, body);
    }
    int process(WKFL_FRAME_REC* d) { return m_row->OpProcess(h, d); }
    int remove() {
        const int rc = m_row->OpDelete(h);
        h = nullptr;
        return rc;
    }
    bool released(uint32_t seq) {
        std::lock_guard<std::mutex> l(calls().lock);
        for (uint32_t s : calls().released)
            if (s == seq) return true;
        return false;
    }
    std::vector<SI_FORMAT_REQ> formats() {
        std::lock_guard<std::mutex> l(calls().lock);
        return calls().formats;
    }
    // Every later feed control is refused with rc (0: taken).
    void refuseControls(int rc) {
        std::lock_guard<std::mutex> l(calls().lock);
        calls().controlRc = rc;
    }
    // Every later format request is refused with rc (0: taken); refused ones are recorded too.
    void refuseFormats(int rc) {
        std::lock_guard<std::mutex> l(calls().lock);
        calls().formatRc = rc;
    }
    std::vector<uint32_t> controls() {
        std::lock_guard<std::mutex> l(calls().lock);
        return calls().controls;
    }
    // A frame while disabled (7) goes straight back with 0; after "IVEN" with `enableWord`, one
    // in a format other than NV21 (8) is refused and goes back too, and an NV21 one (9) goes back
    // once the plug-in is done with it.
    void expectFramesGoBackAroundTheEnable(uint32_t enableWord) {
        WKFL_FRAME_REC d = frame(7, 4);
        EXPECT_EQ(process(&d), 0);
        EXPECT_TRUE(released(7));
        EXPECT_EQ(config(kTagIvenS, {enableWord}), 0);
        d = frame(8, 3);
        EXPECT_EQ(process(&d), -1);
        EXPECT_TRUE(released(8));
        d = frame(9, 4);
        EXPECT_EQ(process(&d), 0);
        EXPECT_TRUE(waitUntil([&] { return released(9); }));
    }
    // A 320 x 180 picture of the given pixel format.
    WKFL_FRAME_REC frame(uint32_t seq, uint16_t format) {
        WKFL_FRAME_REC d{};
        d.width = 320, d.height = 180, d.stride = 320, d.format = format;
        d.virAddr = reinterpret_cast<uintptr_t>(m_pic.data());
        d.frmSeq = seq;
        return d;
    }

    void* h = nullptr;
    static constexpr uint32_t kRefusedSeq = 0xDEAD;  // a frame the channel refuses to take back

private:
    struct Calls {
        std::mutex lock;
        std::vector<SI_FORMAT_REQ> formats;
        std::vector<uint32_t> controls, released;
        int controlRc = 0;
        int formatRc = 0;
    };
    static Calls& calls() {
        static Calls c;
        return c;
    }
    static int format(SI_SERVICE*, const SI_FORMAT_REQ* req) {
        std::lock_guard<std::mutex> l(calls().lock);
        calls().formats.push_back(*req);
        return calls().formatRc;
    }
    static int control(SI_SERVICE*, uint32_t code) {
        std::lock_guard<std::mutex> l(calls().lock);
        calls().controls.push_back(code);
        return calls().controlRc;
    }
    static int release(SI_SERVICE*, uint32_t seq) {
        if (seq == kRefusedSeq) return -3;
        std::lock_guard<std::mutex> l(calls().lock);
        calls().released.push_back(seq);
        return 0;
    }

    const WkfBox* m_row;
    uint32_t m_scene;
    std::vector<uint8_t> m_pic = std::vector<uint8_t>(320 * 180 * 3 / 2, 60);
};

// What a row's "IVEN" does with the channel's feed beyond starting it on 1 and pausing it on 0.
struct EnableFeed {
    int refusedStart;  // the answer when the channel refuses the start (-7); 0: only logged
    int refusedPause;  // the same for the pause
    // A word with only its upper bytes set: a start where any non-zero word enables, a pause
    // where only the first byte counts.
    uint32_t upperWordControl = SI_CTRL_START;
    bool deletePauses = true;  // deleting the row pauses the feed
    uint32_t bufDepth = 0;     // the channel's frame depth given at creation
    // When set, the plug-in's count of frames taken: a frame after each command then reaches the
    // plug-in while the stored flag enables (the feed was started) and otherwise goes straight
    // back to the channel.
    std::function<uint64_t()> taken = nullptr;
    // What the row needs after creation before frames can reach its plug-in.
    std::function<void(DirectRow&)> setUp = nullptr;
};

// "IVEN" against the channel's feed, as `e` says. The scene's environment comes first.
inline void expectEnableControlsTheFeed(const WkfBox* row, uint32_t scene, const EnableFeed& e) {
    DirectRow w(row, scene);
    ASSERT_EQ(w.create(e.bufDepth), 0);
    if (e.setUp) e.setUp(w);
    const struct {
        uint32_t enable;
        int refuse;
        uint32_t control;
        int answer;
    } kCases[] = {
        {1, 0, SI_CTRL_START, 0},
        {0, 0, SI_CTRL_PAUSE, 0},
        {0x10000, 0, e.upperWordControl, 0},
        {0, -7, SI_CTRL_PAUSE, e.refusedPause},
        {1, -7, SI_CTRL_START, e.refusedStart},
        {1, 0, SI_CTRL_START, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(::testing::Message() << "enable " << k.enable << " refused " << k.refuse);
        const size_t had = w.controls().size();
        w.refuseControls(k.refuse);
        EXPECT_EQ(w.config(kTagIvenS, {k.enable}), k.answer);
        w.refuseControls(0);
        const std::vector<uint32_t> c = w.controls();
        EXPECT_EQ(std::vector<uint32_t>(c.begin() + static_cast<long>(had), c.end()),
                  std::vector<uint32_t>{k.control});
        if (!e.taken) continue;
        const uint32_t seq = 100 + static_cast<uint32_t>(&k - kCases);
        const bool on = k.control == SI_CTRL_START;
        const uint64_t before = e.taken();
        WKFL_FRAME_REC d = w.frame(seq, 4);
        w.process(&d);
        EXPECT_EQ(e.taken() - before, on ? 1u : 0u) << "frames taken by the plug-in";
        if (!on) {
            EXPECT_TRUE(w.released(seq)) << "a frame while disabled goes back at once";
        }
    }
    const size_t had = w.controls().size();
    EXPECT_EQ(w.remove(), 0);
    const std::vector<uint32_t> c = w.controls();
    EXPECT_EQ(std::vector<uint32_t>(c.begin() + static_cast<long>(had), c.end()),
              e.deletePauses ? std::vector<uint32_t>{SI_CTRL_PAUSE} : std::vector<uint32_t>{})
        << "what deleting does with the feed";
}

}  // namespace wkfltest
