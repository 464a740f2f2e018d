#include "app/workflows/test/WkflTestSupport.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app/dsp/anls_cfg.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_table.h"
#include "platform/osa/osa.h"
#include "platform/sdk/zvop_scene.h"

namespace {

// Many test processes run at once: their threads stay on the default policy.
const int g_schedDefault = ::setenv("KESTRAVO_OSA_SCHED", "default", 1);

std::atomic<bool> g_push{true};

}  // namespace

// The program's platform look-up, as the workflows reach it: the stand-in SDK library.
extern "C" __attribute__((visibility("default"))) void* tryToGetSDK(const char* name) {
    if (!g_push.load() || name == nullptr) return nullptr;
    static void* lib = ::dlopen(WKFL_TEST_SDK_LIBRARY, RTLD_NOW);
    return lib != nullptr ? ::dlsym(lib, name) : nullptr;
}

namespace wkfltest {

const char* const kScene = R"({"paced": false, "depth": 8, "channels": [
    {"source": "scene", "width": 320, "height": 180, "fps": 25, "noise": 6, "background": 60,
     "objects": [{"x": 20, "y": 60, "w": 40, "h": 40, "vx": 6, "vy": 0, "luma": 240}]}]})";

void writeFile(const std::string& path, const std::string& text) {
    std::string dir = path.substr(0, path.rfind('/'));
    std::string cmd = "mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    std::ofstream(path) << text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void installPlugins(const std::string& root) {
    std::string dir = root + "/app/alg";
    std::string cmd = "mkdir -p '" + dir + "' && cp '" + std::string(WKFL_TEST_IVS_PLUGIN) + "' '" +
                      dir + "/libwkfl_test_ivs.so' && cp '" + std::string(WKFL_TEST_VLM_PLUGIN) +
                      "' '" + dir + "/libwkfl_test_vlm.so' && cp '" +
                      std::string(WKFL_TEST_BMD_PLUGIN) + "' '" + dir +
                      "/libzvivs_sdk_bmd_debug.so'";
#ifdef WKFL_TEST_FACE_PLUGIN
    cmd += " && cp '" + std::string(WKFL_TEST_FACE_PLUGIN) + "' '" + dir +
           "/libzvivs_sdk_face_debug.so'";
#endif
#ifdef WKFL_TEST_WS_PLUGIN
    cmd += " && cp '" + std::string(WKFL_TEST_WS_PLUGIN) + "' '" + dir +
           "/libzvivs_sdk_worksuit_debug.so'";
#endif
    if (std::system(cmd.c_str()) != 0) std::abort();
}

void setPushAvailable(bool available) {
    g_push.store(available);
}

// ---- log ---------------------------------------------------------------------------------------
LogRecorder::LogRecorder() {
    OSA_logSetHook(&LogRecorder::hook, this);
}
LogRecorder::~LogRecorder() {
    OSA_logSetHook(nullptr, nullptr);
}

void LogRecorder::hook(void* user, int, const char*, const char* text) {
    auto* self = static_cast<LogRecorder*>(user);
    std::lock_guard<std::mutex> l(self->m_mutex);
    if (self->m_lines.size() < 200000) self->m_lines.emplace_back(text);
}

int LogRecorder::count(const std::string& text) {
    std::lock_guard<std::mutex> l(m_mutex);
    int n = 0;
    for (const auto& s : m_lines)
        if (s.find(text) != std::string::npos) ++n;
    return n;
}

void LogRecorder::clear() {
    std::lock_guard<std::mutex> l(m_mutex);
    m_lines.clear();
}

std::vector<std::string> LogRecorder::lines() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_lines;
}

// ---- node ------------------------------------------------------------------------------------
AnalyserNode::AnalyserNode() {
    IVF_NODE_PARAM p{};
    p.bindMaxNum = 4;
    p.queDepth = 64;
    p.user = this;
    p.OpEvtHandler = &AnalyserNode::handler;
    if (IVF_nodeCreate(&p, &node) != 0) node = nullptr;
}

AnalyserNode::~AnalyserNode() {
    if (node != nullptr) IVF_nodeDelete(node);
}

int AnalyserNode::execute(uint32_t tag, void* body, uint32_t bodyLen) {
    std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + bodyLen);
    auto* cmd = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
    cmd->tag = tag;
    cmd->bodyLen = bodyLen;
    cmd->result = -99;
    if (bodyLen > 0) std::memcpy(cmd + 1, body, bodyLen);
    if (IVF_nodeExecute(node, msg.data(), static_cast<uint32_t>(msg.size())) != 0) return -100;
    if (bodyLen > 0) std::memcpy(body, cmd + 1, bodyLen);
    return cmd->result;
}

int AnalyserNode::post(uint32_t tag, const void* body, uint32_t bodyLen) {
    std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + bodyLen);
    auto* cmd = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
    cmd->tag = tag;
    cmd->bodyLen = bodyLen;
    if (bodyLen > 0) std::memcpy(cmd + 1, body, bodyLen);
    return IVF_nodePost(node, msg.data(), static_cast<uint32_t>(msg.size()));
}

int AnalyserNode::create(uint32_t chn, uint32_t scene, uint64_t mask) {
    IVF_nodeUnBindAll(node);
    SI_ICRT_BODY b{0, chn, scene, mask, 0};
    int rc = execute(SI_TAG_ICRT, &b, sizeof b);
    if (rc != 0) return rc;
    if (b.bAnswered != 1) return -101;
    IVF_nodeUnBindAll(node);
    IVF_nodeBind(node, SI_ICRT_SRV_NODE_ID(&b));
    return 0;
}

int AnalyserNode::destroy(uint32_t chn, uint32_t scene) {
    IVF_nodeUnBindAll(node);
    SI_IDLT_BODY b{chn, scene, {}};
    return execute(SI_TAG_IDLT, &b, sizeof b);
}

bool waitUntil(const std::function<bool()>& condition, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool AnalyserNode::waitBlocks(size_t n, int ms) {
    std::unique_lock<std::mutex> l(m_m);
    return m_cv.wait_for(l, std::chrono::milliseconds(ms), [&] { return m_received >= n; });
}

std::vector<Block> AnalyserNode::blocks(size_t from) {
    std::lock_guard<std::mutex> l(m_m);
    if (from >= m_blocks.size()) return {};
    return std::vector<Block>(m_blocks.begin() + static_cast<long>(from), m_blocks.end());
}

void AnalyserNode::hold(bool on) {
    {
        std::lock_guard<std::mutex> l(m_m);
        m_held = on;
    }
    m_cv.notify_all();
}

size_t AnalyserNode::received() {
    std::lock_guard<std::mutex> l(m_m);
    return m_received;
}

int AnalyserNode::handler(uint32_t, void* user, void* payload, IVF_MSG_HDR* hdr) {
    auto* self = static_cast<AnalyserNode*>(user);
    auto* cmd = static_cast<IVF_CMD_HDR*>(payload);
    if (cmd->tag != SI_TAG_IRST) return 0;
    auto* area = reinterpret_cast<uint8_t*>(cmd + 1);
    uint32_t len = u32(area), off = u32(area + 4);
    std::unique_lock<std::mutex> l(self->m_m);
    self->m_cv.wait_for(l, std::chrono::seconds(30), [self] { return !self->m_held; });
    if (len != cmd->bodyLen || len + sizeof(IVF_CMD_HDR) != hdr->length || len <= 8 + off) {
        self->m_bad++;
        return 0;
    }
    self->m_bufSize = cmd->bufSize;
    if (self->m_blocks.size() < self->m_keep)
        self->m_blocks.push_back(Block{std::vector<uint8_t>(area + 8 + off, area + len)});
    self->m_received++;
    self->m_cv.notify_all();
    return 0;
}

// ---- fixture -----------------------------------------------------------------------------------
CoreFixture::CoreFixture(const std::string& pd, const std::string& svc, const std::string& scene) {
    writeFile(root() + "/scenario/video.json", scene);
    if (!pd.empty()) writeFile(root() + "/app/pd/sys_ai_pd_cfg", pd);
    if (!svc.empty()) writeFile(root() + "/app/pd/sys_ai_svc_cfg", svc);
    ZVOP_SCENE_reset();
    installPlugins(root());
    setPushAvailable(true);
    m_memBefore = ZVOP_SCENE_liveMemBlocks();
    WKFL_tableFill();
    m_started = DSP_start() == 0;
}

CoreFixture::~CoreFixture() {
    if (m_started) DSP_stop();
    ANLS_wkfTableSet(WKFL_ROW_IVS, nullptr);
    ANLS_wkfTableSet(WKFL_ROW_BMD, nullptr);
    setPushAvailable(true);
}

namespace {
std::map<std::string, void*>& heldLibs() {
    static std::map<std::string, void*> libs;
    return libs;
}
}  // namespace

void* CoreFixture::pluginSymbol(const std::string& name, const char* symbol) {
    std::string path = root() + "/app/alg/" + name;
    void*& h = heldLibs()[path];
    if (h == nullptr)
        h = ::dlopen(path.c_str(), RTLD_NOW);  // kept, so its counters outlive the service
    return h != nullptr ? ::dlsym(h, symbol) : nullptr;
}

std::vector<uint64_t> CoreFixture::kitStats(const std::string& name) {
    auto fn = reinterpret_cast<int (*)(uint64_t*)>(pluginSymbol(name, "KVALG_stats"));
    std::vector<uint64_t> s(7, 0);
    if (fn != nullptr) fn(s.data());
    return s;
}

// ---- blocks ------------------------------------------------------------------------------------
uint64_t digest(const uint8_t* p, size_t n, uint64_t from) {
    for (size_t i = 0; i < n; ++i) from = (from ^ p[i]) * 1099511628211ull;
    return from;
}
uint32_t u32(const uint8_t* p) {
    return WKFL_rd32(p);
}
uint16_t u16(const uint8_t* p) {
    return WKFL_rd16(p);
}
int16_t i16(const uint8_t* p) {
    return WKFL_rd16s(p);
}
int32_t i32(const uint8_t* p) {
    return static_cast<int32_t>(WKFL_rd32(p));
}

const Section* FmmView::find(uint16_t id) const {
    for (const Section& s : sections)
        if (s.id == id) return &s;
    return nullptr;
}

FmmView readFmm(const std::vector<uint8_t>& b) {
    FmmView v;
    if (b.size() < 16 + 32 || u32(b.data()) != 0x10000000u || u16(b.data() + 6) != 16 ||
        u32(b.data() + 12) != 16)
        return v;
    v.areaType = u16(b.data() + 4);
    v.tableSize = u32(b.data() + 8);
    if (16 + 12ull * v.tableSize > b.size()) return v;
    uint32_t lastEnd = 16 + 12 * v.tableSize;
    for (uint32_t i = 0; i < v.tableSize; ++i) {
        const uint8_t* e = b.data() + 16 + 12 * i;
        if (u16(e) == 0xffff) continue;
        if (u16(e + 2) != 12) return v;
        Section s{u16(e), nullptr, u32(e + 8), u32(e + 4)};
        // Each section starts on the next 8-byte boundary after the previous one.
        if (s.offset % 8 != 0 || s.offset < lastEnd || s.offset + s.len > b.size()) return v;
        lastEnd = s.offset + s.len;
        s.data = b.data() + s.offset;
        v.sections.push_back(s);
    }
    // Behind the data lies the room for the control block a reader writes when it opens the
    // block; opened so, the block must read back the same area and sections.
    if (b.size() < lastEnd + 32) return v;
    std::vector<uint8_t> copy = b;
    IVF_FMM_DESC d{copy.data(), static_cast<uint32_t>(copy.size())};
    IVF_FMM_HANDLE h = nullptr;
    if (IVF_fmmCreate(&d, &h) != 0) return v;
    size_t tail = (copy.size() - 24) & ~static_cast<size_t>(7);
    IVF_FMM_AHDR_INFO ai{};
    bool same = u32(copy.data() + tail) == 0x12345678u && tail >= lastEnd &&
                IVF_fmmGetAhdr(h, &ai) == 0 && ai.type == v.areaType && ai.maxShdr == v.tableSize;
    for (const Section& s : v.sections) {
        IVF_FMM_SHDR_INFO si{};
        bool found = false;
        for (uint32_t i = 0; same && i < v.tableSize && !found; ++i)
            found = IVF_fmmGetShdr(h, i, &si) == 0 && si.id == s.id && si.len == s.len &&
                    static_cast<uint8_t*>(si.addr) == copy.data() + s.offset;
        same = same && found;
    }
    IVF_fmmDelete(h);
    if (!same) return v;
    v.ok = true;
    return v;
}

std::vector<uint8_t> ivsRule(uint8_t index, uint8_t count, uint8_t ruleId, uint8_t appType,
                             uint32_t func, const std::vector<std::pair<int, int>>& points,
                             uint32_t regionKind, uint32_t alarm, uint32_t objMask) {
    std::vector<uint8_t> b(852, 0);
    b[0] = index, b[1] = count, b[2] = ruleId, b[3] = 1, b[4] = 5, b[6] = appType;
    auto put32 = [&](size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); };
    put32(24, regionKind);
    put32(28, func);
    put32(32, regionKind == 3 ? 268 : 160);
    put32(36, static_cast<uint32_t>(points.size()));
    for (size_t i = 0; i < points.size() && i < 30; ++i) {
        int16_t xy[2] = {static_cast<int16_t>(points[i].first),
                         static_cast<int16_t>(points[i].second)};
        std::memcpy(b.data() + 40 + 4 * i, xy, 4);
    }
    put32(300, func == 0x10001 ? 292 : 308);
    put32(304, func);
    put32(312, 1);
    put32(316, alarm);
    put32(320, objMask);
    b[744] = b[745] = b[746] = 1;
    return b;
}

std::vector<uint8_t> words(const std::vector<std::string>& w) {
    std::vector<uint8_t> b(164, 0);
    uint32_t n = static_cast<uint32_t>(w.size());
    std::memcpy(b.data(), &n, 4);
    for (size_t i = 0; i < w.size() && i < 10; ++i)
        std::memcpy(b.data() + 4 + 16 * i, w[i].data(), w[i].size() < 15 ? w[i].size() : 15);
    return b;
}

}  // namespace wkfltest
