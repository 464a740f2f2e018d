// What the workflow tests share: a camera root with the generated scene, the plug-ins copied into
// "./alg/", the product and service configurations, the core started with this library's rows,
// an "analyser" node that sends commands and keeps every "IRST" block, a log recorder, and the
// platform push function found through tryToGetSDK (tests can take it away).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/dsp/dsp_core.h"
#include "app/dsp/ivf.h"
#include "platform/path/TestRoot.h"

namespace wkfltest {

// The scene of most tests: 320 x 180 NV21 at 25 fps, one bright box moving right.
extern const char* const kScene;

void writeFile(const std::string& path, const std::string& text);

// Polls until the condition holds, at most ms: true when it held. The time-out is only the bound of
// a hang; a loaded machine takes what it needs below it.
bool waitUntil(const std::function<bool()>& condition, int ms = 30000);
std::string readFile(const std::string& path);

// Copies the built plug-ins into the root's "./alg/" (libwkfl_test_ivs.so, libwkfl_test_vlm.so,
// libzvivs_sdk_bmd_debug.so) and puts the platform SDK at "/libsoc/libovra_sdk.so".
void installPlugins(const std::string& root);

// The platform's push function: present unless taken away.
void setPushAvailable(bool available);

class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    int count(const std::string& text);
    void clear();
    std::vector<std::string> lines();

private:
    static void hook(void* user, int level, const char* module, const char* text);
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// One received result: the fmm block behind the 8-byte head.
struct Block {
    std::vector<uint8_t> bytes;
};

class AnalyserNode {
public:
    AnalyserNode();
    ~AnalyserNode();
    int execute(uint32_t tag, void* body, uint32_t bodyLen);
    int post(uint32_t tag, const void* body, uint32_t bodyLen);
    int create(uint32_t chn, uint32_t scene, uint64_t mask);
    int destroy(uint32_t chn, uint32_t scene);
    // Waits until at least n blocks arrived (at most ms).
    bool waitBlocks(size_t n, int ms = 10000);
    // The kept blocks from index `from` on.
    std::vector<Block> blocks(size_t from = 0);
    size_t received();
    int bad() const { return m_bad; }
    // The buffer size of the last "IRST": the workflow's result size + 40.
    uint32_t bufSize() {
        std::lock_guard<std::mutex> l(m_m);
        return m_bufSize;
    }
    // Keep at most this many blocks (the count goes on).
    void keep(size_t n) { m_keep = n; }
    // While held, each result waits in the handler (at most 30 s): the node's queue fills and the
    // core's result thread waits to post, as behind an application that is slow to take them.
    void hold(bool on);

    IVF_NODE* node = nullptr;

private:
    static int handler(uint32_t, void* user, void* payload, IVF_MSG_HDR* hdr);
    std::mutex m_m;
    std::condition_variable m_cv;
    std::vector<Block> m_blocks;
    size_t m_received = 0;
    size_t m_keep = 3000;
    bool m_held = false;
    int m_bad = 0;
    uint32_t m_bufSize = 0;
};

// A started core with this library's rows in a fresh camera root.
class CoreFixture {
public:
    // pd: the product configuration; svc: the service configuration ("" for the defaults).
    CoreFixture(const std::string& pd, const std::string& svc, const std::string& scene = kScene);
    ~CoreFixture();
    const std::string& root() const { return m_root.path(); }
    bool started() const { return m_started; }
    // The plug-in loaded from the root's "./alg/<name>": a function it exports, or null.
    void* pluginSymbol(const std::string& name, const char* symbol);
    // {accepted, released, doubles, most held, results, handles, inits} of a kit plug-in.
    std::vector<uint64_t> kitStats(const std::string& name);

private:
    kv::test::ScopedCameraRoot m_root;
    bool m_started = false;
    int m_memBefore = 0;
};

// ---- result blocks -----------------------------------------------------------------------
struct Section {
    uint16_t id;
    const uint8_t* data;
    uint32_t len;
    uint32_t offset;
};

// The fmm block read by its layout: area header, section table, control block at the end.
struct FmmView {
    bool ok = false;
    uint16_t areaType = 0;
    uint32_t tableSize = 0;
    std::vector<Section> sections;  // filled entries only
    const Section* find(uint16_t id) const;
};
FmmView readFmm(const std::vector<uint8_t>& block);

uint32_t u32(const uint8_t* p);
// A 64-bit digest (FNV-1a) of n bytes, continuing from `from`: pins whole records in tests.
uint64_t digest(const uint8_t* p, size_t n, uint64_t from = 1469598103934665603ull);
uint16_t u16(const uint8_t* p);
int16_t i16(const uint8_t* p);
int32_t i32(const uint8_t* p);

// Command bodies.
std::vector<uint8_t> ivsRule(uint8_t index, uint8_t count, uint8_t ruleId, uint8_t appType,
                             uint32_t func, const std::vector<std::pair<int, int>>& points,
                             uint32_t regionKind, uint32_t alarm = 0x20, uint32_t objMask = 1);
std::vector<uint8_t> words(const std::vector<std::string>& w);

}  // namespace wkfltest
