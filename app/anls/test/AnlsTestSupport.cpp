#include "app/anls/test/AnlsTestSupport.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/anls/AnalyseManager.h"
#include "app/anls/FeatureCompare.h"
#include "app/anls/FeatureService.h"
#include "app/anls/anls_services.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/dsp_core.h"
#include "app/dsp/ivf_fmm.h"
#include "app/jpeg/JpegEncoder.h"
#include "platform/osa/osa.h"
#include "platform/sdk/zvop_scene.h"
#include "platform/sdk/zvop_yuv.h"

namespace anlstest {

namespace {

// Many test processes run at once: their threads stay on the default policy.
const int g_schedDefault = ::setenv("KESTRAVO_OSA_SCHED", "default", 1);

const char* kScenario = R"({"paced": false, "depth": 8, "channels": [
    {"source": "scene", "width": 320, "height": 180, "noise": 6, "background": 60,
     "objects": [{"x": 20, "y": 30, "w": 40, "h": 30, "vx": 5, "vy": 2, "luma": 240}]}]})";

}  // namespace

LogRecorder::LogRecorder() {
    OSA_logSetHook(&LogRecorder::hook, this);
}
LogRecorder::~LogRecorder() {
    OSA_logSetHook(nullptr, nullptr);
}

void LogRecorder::hook(void* user, int level, const char* module, const char* text) {
    auto* self = static_cast<LogRecorder*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    self->m_lines.emplace_back(text);
    self->m_modules.emplace_back(module);
    self->m_levels.push_back(level);
}

int LogRecorder::countAt(int level, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_levels[i] == level && m_lines[i].find(text) != std::string::npos) ++n;
    return n;
}

int LogRecorder::countIn(const std::string& module, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_modules[i] == module && m_lines[i].find(text) != std::string::npos) ++n;
    return n;
}

int LogRecorder::count(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (auto& l : m_lines)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

void LogRecorder::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
    m_modules.clear();
    m_levels.clear();
}

std::vector<std::string> LogRecorder::lines() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
}

void writeFile(const std::string& path, const std::string& text) {
    // Made here, not by a shell: a test never forks once the core's threads run.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

bool waitFor(const std::function<bool()>& pred, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ---- scripted workflow ------------------------------------------------------------------------

struct ScriptedOps {
    struct Handle {
        SubIliParam param;
    };

    static int create(const SubIliParam* p, void** handle) {
        Scripted& s = Scripted::get();
        if (s.failCreate.load() != 0) return -1;
        auto* h = new Handle{*p};
        SI_FORMAT_REQ req{0, ZVOP_YUV_FMT_NV12, 25, 320, 180};
        p->OpSetFormat(p->service, &req);
        p->OpControl(p->service, SI_CTRL_START);
        s.lastMask = p->sceneMask;
        s.created++;
        *handle = h;
        return 0;
    }
    static int destroy(void* handle) {
        delete static_cast<Handle*>(handle);
        Scripted::get().deleted++;
        return 0;
    }
    static int config(void*, void* payload) {
        Scripted& s = Scripted::get();
        auto* cmd = static_cast<IVF_CMD_HDR*>(payload);
        auto* body = reinterpret_cast<uint8_t*>(cmd + 1);
        std::function<void(uint8_t*, uint32_t)> hook;
        int result = 0;
        {
            std::lock_guard<std::mutex> lock(s.m);
            s.cmds.push_back(Command{cmd->tag, std::vector<uint8_t>(body, body + cmd->bodyLen)});
            auto it = s.answers.find(cmd->tag);
            if (it != s.answers.end()) {
                result = it->second.first;
                hook = it->second.second;
            }
        }
        s.cv.notify_all();
        if (hook) hook(body, cmd->bodyLen);
        return result;
    }
    static int resultSize(void*) { return static_cast<int>(kResultSize); }
    static int process(void* handle, void* frame) {
        auto* h = static_cast<Handle*>(handle);
        auto* f = static_cast<ZVOP_YUV_FRAME*>(frame);
        std::function<void(const ZVOP_YUV_FRAME*)> hook;
        {
            Scripted& s = Scripted::get();
            std::lock_guard<std::mutex> lock(s.m);
            hook = s.frameHook;
        }
        if (hook) hook(f);
        h->param.OpReleaseData(h->param.service, f->frmSeq);
        return 0;
    }
    static int getResult(void*, void* area, int32_t waitMs) {
        Scripted& s = Scripted::get();
        std::vector<uint8_t> block;
        {
            std::unique_lock<std::mutex> lock(s.m);
            if (!s.cv.wait_for(lock, std::chrono::milliseconds(waitMs > 0 ? waitMs : 5),
                               [&] { return !s.blocks.empty() || s.quit; }) ||
                s.blocks.empty())
                return 0;
            block = std::move(s.blocks.front());
            s.blocks.erase(s.blocks.begin());
        }
        auto* a = static_cast<uint8_t*>(area);
        uint32_t head[2] = {static_cast<uint32_t>(block.size()) + 8, 0};
        std::memcpy(a, head, sizeof head);
        std::memcpy(a + 8, block.data(), block.size());
        return 0;
    }
    static int frameRelease(void*, uint32_t seq) {
        Scripted& s = Scripted::get();
        {
            std::lock_guard<std::mutex> lock(s.m);
            s.releasedFrames.push_back(seq);
        }
        s.cv.notify_all();
        return 0;
    }
};

Scripted& Scripted::get() {
    static Scripted s;
    return s;
}

void Scripted::reset() {
    std::lock_guard<std::mutex> lock(m);
    answers.clear();
    cmds.clear();
    blocks.clear();
    releasedFrames.clear();
    frameHook = nullptr;
    created = deleted = failCreate = 0;
    lastMask = 0;
}

WkfBox Scripted::row() {
    WkfBox row{};
    row.OpCreate = ScriptedOps::create;
    row.OpDelete = ScriptedOps::destroy;
    row.OpConfig = ScriptedOps::config;
    row.OpGetResultSize = ScriptedOps::resultSize;
    row.OpProcess = ScriptedOps::process;
    row.OpGetResult = ScriptedOps::getResult;
    row.OpFrameReleaseHook = ScriptedOps::frameRelease;
    row.dataThrAttr = SI_THR_ATTR{1, 0, 0, 0, {}};
    row.resultThrAttr = SI_THR_ATTR{1, 0, 0, 0, {}};
    row.viGrp.mode = 0;
    row.viGrp.inDataNum = 1;
    return row;
}

void Scripted::answer(uint32_t tag, int result, std::function<void(uint8_t*, uint32_t)> hook) {
    std::lock_guard<std::mutex> lock(m);
    answers[tag] = {result, std::move(hook)};
}

std::vector<Command> Scripted::commands() {
    std::lock_guard<std::mutex> lock(m);
    return cmds;
}

std::vector<Command> Scripted::commands(uint32_t tag) {
    std::lock_guard<std::mutex> lock(m);
    std::vector<Command> out;
    for (auto& c : cmds)
        if (c.tag == tag) out.push_back(c);
    return out;
}

bool Scripted::waitCommand(uint32_t tag, size_t n, int ms) {
    return waitFor([&] { return commands(tag).size() >= n; }, ms);
}

void Scripted::pushBlock(const std::vector<uint8_t>& block) {
    {
        std::lock_guard<std::mutex> lock(m);
        blocks.push_back(block);
    }
    cv.notify_all();
}

void Scripted::onFrame(std::function<void(const ZVOP_YUV_FRAME*)> hook) {
    std::lock_guard<std::mutex> lock(m);
    frameHook = std::move(hook);
}

std::vector<uint32_t> Scripted::released() {
    std::lock_guard<std::mutex> lock(m);
    return releasedFrames;
}

bool Scripted::waitReleased(size_t n, int ms) {
    return waitFor([&] { return released().size() >= n; }, ms);
}

PreloadedPlugin::PreloadedPlugin(const char* path) : m_handle(::dlopen(path, RTLD_NOW)) {
    if (m_handle == nullptr) m_error = ::dlerror();
}

PreloadedPlugin::~PreloadedPlugin() {
    if (m_handle != nullptr) ::dlclose(m_handle);
}

std::vector<uint8_t> encodeJpeg(int w, int h) {
    std::vector<uint8_t> yuv(static_cast<size_t>(w) * h * 3 / 2, 128);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            yuv[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x + y) & 0xff);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2 + 4096);
    jpegenc_param_t prm{};
    prm.y_stride = w;
    prm.format = JPEGENC_FMT_I420;
    prm.width = w;
    prm.height = h;
    prm.quality = 80;
    prm.out_size = static_cast<int32_t>(out.size());
    jpegenc_handle_t* hd = Zorvan_jpeg_get_handle(&prm, out.data());
    if (hd == nullptr) return {};
    const uint8_t* y0 = yuv.data();
    int32_t n = Zorvan_jpeg_enc_frame(hd, y0, y0 + w * h, y0 + w * h + w * h / 4);
    Zorvan_jpeg_release_handle(hd);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::vector<uint8_t> makeBlock(
    const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& sections, uint16_t areaType) {
    uint32_t data = 0;
    for (auto& s : sections) data += (static_cast<uint32_t>(s.second.size()) + 7u) & ~7u;
    uint32_t n = static_cast<uint32_t>(sections.size());
    uint32_t size = data + IVF_fmmCalcSize(n) + 64;
    std::vector<uint8_t> buf(size, 0);
    IVF_FMM_DESC d{buf.data(), size};
    IVF_FMM_HANDLE h = nullptr;
    if (IVF_fmmCreate(&d, &h) != 0) return {};
    IVF_FMM_AHDR_INFO ai{areaType, 0, n};
    IVF_fmmAddAhdr(h, &ai);
    for (auto& s : sections) {
        void* mem = IVF_fmmGetShdrMem(h, static_cast<uint32_t>(s.second.size()));
        if (!s.second.empty()) std::memcpy(mem, s.second.data(), s.second.size());
        IVF_FMM_SHDR_INFO si{s.first, mem, static_cast<uint32_t>(s.second.size())};
        IVF_fmmAddShdr(h, &si);
    }
    auto* end = static_cast<uint8_t*>(IVF_fmmGetShdrMem(h, 0));
    uint32_t used = static_cast<uint32_t>(end - buf.data()) + IVF_fmmGetTailSize(h);
    IVF_fmmDelete(h);
    buf.resize(used);
    return buf;
}

// ---- fake service -----------------------------------------------------------------------------

FakeHooks& fakeHooks() {
    static FakeHooks h;
    return h;
}

std::vector<FakeService*>& fakeServices() {
    static std::vector<FakeService*> v;
    return v;
}

std::atomic<int>& fakeReleased() {
    static std::atomic<int> n{0};
    return n;
}

namespace {

std::mutex g_fakeMutex;

FakeService* fakeOf(VideoAnalyser* t) {
    std::lock_guard<std::mutex> lock(g_fakeMutex);
    for (FakeService* f : fakeServices())
        if (f->table == t) return f;
    return nullptr;
}

int fakeOnResult(VideoAnalyser* t, void* body) {
    FakeService* f = fakeOf(t);
    if (f == nullptr) return -1;
    anls::CFmmReader r;
    if (r.open(body) != 0) return -1;
    uint32_t len = 0;
    const uint8_t* data = r.section(1, &len);
    if (data == nullptr) data = r.section(7, &len);  // the core's own test workflow row
    {
        std::lock_guard<std::mutex> lock(f->lock);
        if (fakeHooks().build) fakeHooks().build(*f, data, len);
        f->pending = true;
    }
    r.close();
    return 0;
}

int fakeGetPacket(VideoAnalyser* t, VideoAnalysePacket* p) {
    FakeService* f = fakeOf(t);
    if (f == nullptr) return -1;
    std::lock_guard<std::mutex> lock(f->lock);
    if (!f->pending) return -1;
    *p = f->packet;
    f->head.packetFlags |= f->flags;  // as the services do: the analyser clears them first
    f->pending = false;
    return 0;
}

int fakeLoader(VideoAnalyser* t, const void* entries, uint32_t count) {
    FakeService* f = fakeOf(t);
    if (f == nullptr) return 0;
    f->libCounts.push_back(count);
    const auto* b = static_cast<const uint8_t*>(entries);
    if (b != nullptr) f->libBytes.assign(b, b + static_cast<size_t>(count) * 128);
    return 0;
}

int fakeRelease(VideoAnalyser* t) {
    FakeService* f = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_fakeMutex);
        auto& v = fakeServices();
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i]->table == t) {
                f = v[i];
                v.erase(v.begin() + static_cast<long>(i));
                break;
            }
    }
    if (f == nullptr) return -1;
    std::free(f->table);
    delete f;
    fakeReleased()++;
    return 0;
}

int fakeSetScene(VideoAnalyser* t, const void*) {
    FakeService* f = fakeOf(t);
    if (f != nullptr) f->setSceneCalls++;
    return 0;
}

int fakeSetVideoSource(VideoAnalyser* t, uint32_t v) {
    FakeService* f = fakeOf(t);
    if (f != nullptr) f->videoSources.push_back(v);
    return 0;
}

int fakeConsole(VideoAnalyser* t, int argc, char** argv) {
    FakeService* f = fakeOf(t);
    if (f == nullptr) return -1;
    ++f->consoleCalls;
    for (int i = 0; i < argc; ++i) f->consoleWords.emplace_back(argv[i]);
    return 0;
}

}  // namespace

int fakeCreate(void* node, void** object, void* param) {
    auto* f = new FakeService();
    std::memset(&f->head, 0, sizeof f->head);
    f->table = static_cast<VideoAnalyser*>(std::calloc(1, sizeof(VideoAnalyser)));
    f->node = static_cast<IVF_NODE*>(node);
    f->algType = static_cast<uint32_t>(static_cast<ANLS_SVC_PARAM*>(param)->algType);
    std::memset(&f->packet, 0, sizeof f->packet);
    f->flags = 0;
    f->pending = false;
    f->setSceneCalls = 0;
    f->head.onResult = fakeOnResult;
    if (fakeHooks().withLoader) f->head.loadFeatureLib = fakeLoader;
    f->table->priv = &f->head;
    f->table->release = fakeRelease;
    if (fakeHooks().withSetScene) f->table->setScene = fakeSetScene;
    f->table->getPacket = fakeGetPacket;
    f->table->setVideoSource = fakeSetVideoSource;
    f->table->console = fakeConsole;
    if (fakeHooks().fill) fakeHooks().fill(f->table);
    {
        std::lock_guard<std::mutex> lock(g_fakeMutex);
        fakeServices().push_back(f);
    }
    *object = f->table;
    return 0;
}

// ---- fixture ------------------------------------------------------------------------------------

namespace {
std::atomic<uint32_t> g_coprocFlag{0};
std::atomic<uint8_t> g_featureCmpMode{0};
}  // namespace

// The test binaries link with --wrap=ANLS_pdCfgGetInfo: every caller gets the real record with
// the two flags the case set.
extern "C" int __real_ANLS_pdCfgGetInfo(ANLS_PD_INFO* info, ANLS_PD_ALG_CFG* alg);
extern "C" int __wrap_ANLS_pdCfgGetInfo(ANLS_PD_INFO* info, ANLS_PD_ALG_CFG* alg) {
    int rc = __real_ANLS_pdCfgGetInfo(info, alg);
    if (rc == 0 && info != nullptr) {
        if (g_coprocFlag.load() != 0) info->coprocFlag = g_coprocFlag.load();
        if (g_featureCmpMode.load() != 0) info->featureCmpMode = g_featureCmpMode.load();
    }
    return rc;
}

void AnlsCore::setGeneralFlags(uint32_t coprocFlag, uint8_t featureCmpMode) {
    g_coprocFlag = coprocFlag;
    g_featureCmpMode = featureCmpMode;
}

void AnlsCore::SetUp() {
    writeFile(m_root.path() + "/scenario/video.json", kScenario);
    ZVOP_SCENE_reset();
    Scripted::get().reset();
    fakeHooks() = FakeHooks{};
    fakeReleased() = 0;
    setGeneralFlags(0, 0);
}

void AnlsCore::configure(const std::string& pdCfg, const std::string& svcCfg) {
    if (!pdCfg.empty()) writeFile(m_root.path() + "/app/pd/sys_ai_pd_cfg", pdCfg);
    if (!svcCfg.empty()) writeFile(m_root.path() + "/app/pd/sys_ai_svc_cfg", svcCfg);
}

void AnlsCore::start() {
    if (!m_ownTables) {
        WkfBox row = Scripted::get().row();
        ANLS_wkfTableSet(1, &row);
        ANLS_wkfTableSet(8, &row);
        ANLS_ifTableSet(1, fakeCreate);
        ANLS_ifTableSet(5, fakeCreate);
    }
    ASSERT_EQ(DSP_start(), 0);
    m_started = true;
}

void AnlsCore::startServices(std::initializer_list<uint32_t> workflowRows) {
    WkfBox row = Scripted::get().row();
    for (uint32_t r : workflowRows) ANLS_wkfTableSet(r, &row);
    for (uint32_t i = 0; i < ANLS_ifRowNum; ++i)
        ANLS_ifTableSet(ANLS_ifRows[i].slot, ANLS_ifRows[i].creator);
    m_ownTables = true;
    start();
}

VideoAnalyser* AnlsCore::create(int channel, VideoAnalysePacketCallback rt,
                                VideoAnalysePacketCallback nrt, void* user) {
    VideoAnalyseDesc d{};
    d.channel = channel;
    d.cbRealTime = rt;
    d.cbNotRealTime = nrt;
    d.user = user;
    VideoAnalyser* a = nullptr;
    if (createVideoAnalyser(&d, &a) != 0) return nullptr;
    m_analysers.push_back(a);
    return a;
}

int AnlsCore::release(VideoAnalyser* a) {
    for (size_t i = 0; i < m_analysers.size(); ++i)
        if (m_analysers[i] == a) {
            m_analysers.erase(m_analysers.begin() + static_cast<long>(i));
            break;
        }
    return a->release(a);
}

std::vector<uint8_t> AnlsCore::scene(uint8_t type, uint64_t mask) {
    std::vector<uint8_t> s(216, 0);
    s[0] = type;
    std::memcpy(s.data() + ANLS_SCENE_MASK_OFFSET, &mask, sizeof mask);
    return s;
}

void AnlsCore::TearDown() {
    for (VideoAnalyser* a : m_analysers) a->release(a);
    m_analysers.clear();
    FTAL_releaseAll();
    FTCMP_releaseAll();
    anls::setFeatureWaitMs(0);
    ANLS_MgrDeInit();
    if (m_started) {
        EXPECT_EQ(DSP_stop(), 0);
    }
    for (uint32_t i = 0; i < ANLS_WKF_ROWS; ++i) ANLS_wkfTableSet(i, nullptr);
    for (uint32_t i = 0; i < ANLS_IF_SLOTS; ++i) ANLS_ifTableSet(i, nullptr);
    Scripted::get().reset();
    setGeneralFlags(0, 0);
}

uint64_t commandsDigest(const std::vector<Command>& cmds) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    for (const Command& c : cmds) {
        add(reinterpret_cast<const uint8_t*>(&c.tag), sizeof c.tag);
        add(c.body.data(), c.body.size());
    }
    return h;
}

}  // namespace anlstest
