// Test helpers: a scenario and camera root per test, a log recorder, and an "analyser" node that
// sends commands to the core and collects the "IRST" results it gets back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/dsp/dsp_core.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ivf_fmm.h"
#include "app/dsp/test/TestWorkflow.h"
#include "platform/osa/osa.h"
#include "platform/path/TestRoot.h"
#include "platform/sdk/zvop_scene.h"

namespace dsptest {

// Registers itself as the log hook for as long as it lives. The hook is set in the constructor
// body, when the members already exist, and cleared in the destructor body, before they go.
class LogRecorder {
public:
    LogRecorder() { OSA_logSetHook(&LogRecorder::hook, this); }
    ~LogRecorder() { OSA_logSetHook(nullptr, nullptr); }
    // Counts lines, not occurrences: a line that holds the text twice counts once.
    int count(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (auto& l : m_lines)
            if (l.find(text) != std::string::npos) ++n;
        return n;
    }
    int countExact(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (auto& l : m_lines)
            if (l == text) ++n;
        return n;
    }
    // Relies on the three vectors being parallel: index i is the level, the module and the text of
    // one line.
    int countLevel(int level, const std::string& module) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_levels[i] == level && m_modules[i] == module) ++n;
        return n;
    }
    // All three vectors are emptied under one lock, or the indices that countLevel compares would
    // no longer belong together.
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
        m_levels.clear();
        m_modules.clear();
    }

private:
    static void hook(void* user, int level, const char* module, const char* text) {
        auto* self = static_cast<LogRecorder*>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_lines.emplace_back(text);
        self->m_levels.push_back(level);
        self->m_modules.emplace_back(module);
    }
    std::mutex m_mutex;  // the log hook runs under the log's own lock; readers take this one
    std::vector<std::string> m_lines;
    std::vector<int> m_levels;
    std::vector<std::string> m_modules;
};

// The path needs a slash, since everything before the last one is created as the directory. The
// temporary stream closes at the end of its statement, so the file is complete on return.
inline void writeFile(const std::string& path, const std::string& text) {
    std::string dir = path.substr(0, path.rfind('/'));
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::ofstream(path) << text;
}

// The object's luma of 240 and the background of 60 lie on either side of the 200 that opProcess
// hands to the detector.
inline const char* kSceneScenario = R"({"paced": false, "depth": 8, "channels": [
    {"source": "scene", "width": 320, "height": 180, "noise": 6, "background": 60,
     "objects": [{"x": 20, "y": 30, "w": 40, "h": 30, "vx": 5, "vy": 2, "luma": 240}]}]})";

class AnalyserNode {
public:
    AnalyserNode() {
        IVF_NODE_PARAM p{};
        p.bindMaxNum = 4;
        p.user = this;
        p.OpEvtHandler = &AnalyserNode::handler;
        ok = IVF_nodeCreate(&p, &node) == 0;
    }
    ~AnalyserNode() {
        if (node != nullptr) IVF_nodeDelete(node);
    }

    // Executes a command on the system node; returns the result code, fills the answer body.
    int toSystem(uint32_t tag, void* body, uint32_t bodyLen) {
        // Dropping the bindings directs the next command to the system node; it also means that a
        // node bound by create is unbound again after any later system command, destroy included.
        IVF_nodeUnBindAll(node);
        return execute(tag, body, bodyLen);
    }
    int execute(uint32_t tag, void* body, uint32_t bodyLen) {
        std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + bodyLen);
        auto* cmd = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
        cmd->tag = tag;
        cmd->bodyLen = bodyLen;
        // Preset so that a command nobody answered is told apart: -99 is no answer written, -100 a
        // failed execute, and create adds -101 for a success without an answer.
        cmd->result = -99;
        std::memcpy(cmd + 1, body, bodyLen);
        if (IVF_nodeExecute(node, msg.data(), static_cast<uint32_t>(msg.size())) != 0) return -100;
        std::memcpy(body, cmd + 1, bodyLen);
        return cmd->result;
    }
    int post(uint32_t tag, void* body, uint32_t bodyLen) {
        std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + bodyLen);
        auto* cmd = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
        cmd->tag = tag;
        cmd->bodyLen = bodyLen;
        std::memcpy(cmd + 1, body, bodyLen);
        return IVF_nodePost(node, msg.data(), static_cast<uint32_t>(msg.size()));
    }

    // "ICRT" for (channel, scene); binds this node to the service node on success.
    int create(uint32_t chn, uint32_t scene, uint64_t mask, uint32_t* srvNode = nullptr) {
        SI_ICRT_BODY b{0, chn, scene, mask, 0};
        int rc = toSystem(SI_TAG_ICRT, &b, sizeof b);
        if (rc != 0) return rc;
        if (b.bAnswered != 1) return -101;
        uint32_t id = SI_ICRT_SRV_NODE_ID(&b);
        if (srvNode) *srvNode = id;
        // Leaves the new service node as the one binding, so that later execute and post calls go
        // to it.
        IVF_nodeUnBindAll(node);
        IVF_nodeBind(node, id);
        return 0;
    }
    int destroy(uint32_t chn, uint32_t scene) {
        SI_IDLT_BODY b{chn, scene, {}};
        return toSystem(SI_TAG_IDLT, &b, sizeof b);
    }

    // Results that arrived before the call count too. The handler stores at most 4096, so a larger
    // n can only time out.
    bool waitResults(size_t n, int ms = 10000) {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::milliseconds(ms),
                           [&] { return results.size() >= n; });
    }
    std::vector<BoxResult> snapshot() {
        std::lock_guard<std::mutex> lock(m);
        return results;
    }

    IVF_NODE* node = nullptr;
    bool ok = false;
    int badResults = 0;

private:
    static int handler(uint32_t, void* user, void* payload, IVF_MSG_HDR* hdr) {
        auto* self = static_cast<AnalyserNode*>(user);
        auto* cmd = static_cast<IVF_CMD_HDR*>(payload);
        if (cmd->tag != SI_TAG_IRST) return 0;
        auto* area = reinterpret_cast<uint8_t*>(cmd + 1);
        uint32_t len, off;
        std::memcpy(&len, area, 4);
        std::memcpy(&off, area + 4, 4);
        std::lock_guard<std::mutex> lock(self->m);
        // The area starts with its length and an offset, and the block follows at 8 + offset. For
        // opGetResult's 264 and 0 that is bytes 8 to 263, the 256 of kResultSize. The length must
        // also agree with both message headers.
        if (len != cmd->bodyLen || len + sizeof(IVF_CMD_HDR) != hdr->length || len <= 8 + off ||
            cmd->bufSize != kResultSize + 40) {
            self->badResults++;
            return 0;
        }
        // Reading the block at a different address shows that its positions are offsets and not
        // pointers.
        std::vector<uint8_t> block(area + 8 + off,
                                   area + len);  // a copy, opened at another address
        IVF_FMM_DESC d{block.data(), static_cast<uint32_t>(block.size())};
        IVF_FMM_HANDLE h;
        IVF_FMM_AHDR_INFO ai{};
        IVF_FMM_SHDR_INFO si{};
        if (IVF_fmmCreate(&d, &h) != 0 || IVF_fmmGetAhdr(h, &ai) != 0 || ai.type != kAreaType ||
            IVF_fmmGetShdr(h, 0, &si) != 0 || si.id != kSectionBox || si.len != sizeof(BoxResult)) {
            self->badResults++;
            return 0;
        }
        BoxResult r;
        std::memcpy(&r, si.addr, sizeof r);
        // The cap bounds the memory of a long run; later results are checked but no longer kept.
        if (self->results.size() < 4096) self->results.push_back(r);
        self->cv.notify_all();
        return 0;
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<BoxResult> results;
};

}  // namespace dsptest
