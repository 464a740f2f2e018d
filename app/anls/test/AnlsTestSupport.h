// Test support of the analysis service layer: the real scheduling core on the stand-in video, a
// scripted workflow row (records every command, answers per tag, sends the result blocks a test
// queues, records the frames "SPCP" releases), a fake service object for the analyser and
// delivery cases, and a log recorder.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/anls/AnlsService.h"
#include "app/anls/VideoAnalyse.h"
#include "app/dsp/IvfInternal.h"
#include "app/dsp/wkf_box.h"
#include "platform/path/TestRoot.h"
#include "platform/sdk/zvop_yuv.h"

namespace anlstest {

class LogRecorder {
public:
    LogRecorder();
    ~LogRecorder();
    int count(const std::string& text);
    // Lines of that log module holding the text.
    int countIn(const std::string& module, const std::string& text);
    // Lines at that log level holding the text.
    int countAt(int level, const std::string& text);
    void clear();
    std::vector<std::string> lines();

private:
    static void hook(void* user, int level, const char* module, const char* text);
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_modules;  // the module of each line
    std::vector<int> m_levels;           // the level of each line
};

void writeFile(const std::string& path, const std::string& text);

// Waits up to ms for pred(); true when it held.
bool waitFor(const std::function<bool()>& pred, int ms = 5000);

// ---- the scripted workflow row ------------------------------------------------------------------
struct Command {
    uint32_t tag;
    std::vector<uint8_t> body;
};
// A 64-bit digest (FNV-1a) of the commands' tags and bodies, in order: pins whole bodies.
uint64_t commandsDigest(const std::vector<Command>& cmds);

class Scripted {
public:
    static Scripted& get();
    void reset();
    WkfBox row();

    // Answers: result code per tag (default 0), an optional hook that may block or write the
    // answer.
    void answer(uint32_t tag, int result,
                std::function<void(uint8_t* body, uint32_t len)> hook = nullptr);
    std::vector<Command> commands();
    std::vector<Command> commands(uint32_t tag);
    bool waitCommand(uint32_t tag, size_t n, int ms = 5000);
    // Queues one fmm block (as written behind the 8-byte head) for the result thread.
    void pushBlock(const std::vector<uint8_t>& block);
    // Called with every frame the row processes (before it is released), on the data thread.
    void onFrame(std::function<void(const ZVOP_YUV_FRAME* frame)> hook);
    std::vector<uint32_t> released();  // frame values "SPCP" handed to the release hook
    bool waitReleased(size_t n, int ms = 5000);

    std::atomic<int> created{0}, deleted{0}, failCreate{0};
    std::atomic<uint64_t> lastMask{0};

private:
    friend struct ScriptedOps;
    std::mutex m;
    std::condition_variable cv;
    std::map<uint32_t, std::pair<int, std::function<void(uint8_t*, uint32_t)>>> answers;
    std::vector<Command> cmds;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint32_t> releasedFrames;
    std::function<void(const ZVOP_YUV_FRAME*)> frameHook;
    bool quit = false;
};

constexpr uint32_t kResultSize = 256 * 1024;

// A plug-in that its workflow opens by its bare name, loaded here by its path for the test's life:
// the bare name then finds it by its soname (a sanitizer's dlopen does not search the run path).
class PreloadedPlugin {
public:
    explicit PreloadedPlugin(const char* path);
    ~PreloadedPlugin();
    PreloadedPlugin(const PreloadedPlugin&) = delete;
    PreloadedPlugin& operator=(const PreloadedPlugin&) = delete;
    bool loaded() const { return m_handle != nullptr; }
    const std::string& error() const { return m_error; }

private:
    void* m_handle;
    std::string m_error;
};

// A w x h picture (a diagonal gradient) as a JPEG file by the program's encoder; empty on failure.
std::vector<uint8_t> encodeJpeg(int w, int h);

// A 64-bit digest (FNV-1a) of a command body: pins the bytes of whole records.
inline uint64_t digest(const std::vector<uint8_t>& b) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h;
}

// An fmm block with the given sections ({id, bytes}); area type 0.
std::vector<uint8_t> makeBlock(
    const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& sections, uint16_t areaType = 0);

// ---- the fake service ---------------------------------------------------------------------------
// A service object that turns each block into a packet by the test's builder: section 1 of the
// block is passed to it.
struct FakeService {
    ANLS_SVC_HEAD head;
    VideoAnalyser* table;
    IVF_NODE* node;
    uint32_t algType;
    std::mutex lock;
    VideoAnalysePacket packet;
    uint32_t flags;
    bool pending;
    std::vector<uint32_t> videoSources;
    int setSceneCalls;
    std::vector<std::string> consoleWords;
    int consoleCalls = 0;
    std::vector<uint32_t> libCounts;
    // The library bytes of the last load, as the loader was handed them.
    std::vector<uint8_t> libBytes;
};

struct FakeHooks {
    // Fills the fake's packet and flags from section 1 of a block; runs on the analyser's node
    // thread.
    std::function<void(FakeService& svc, const uint8_t* data, uint32_t len)> build;
    bool withLoader = false;
    bool withSetScene = true;
    std::function<void(VideoAnalyser* table)> fill;  // fills further words of the fake's table
};
FakeHooks& fakeHooks();
std::vector<FakeService*>& fakeServices();  // live fakes, newest last
int fakeCreate(void* node, void** object, void* param);
std::atomic<int>& fakeReleased();

// ---- the fixture
// ----------------------------------------------------------------------------------
class AnlsCore : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the product and service configurations (JSON texts; empty: none).
    void configure(const std::string& pdCfg, const std::string& svcCfg = "");
    // The general record's coprocessor and multi-instance flags have no key in the product file:
    // these values stand over what the configuration reads, until the case ends.
    static void setGeneralFlags(uint32_t coprocFlag, uint8_t featureCmpMode);
    // Starts the core with the scripted row on workflows 1 and 8, the fake service on interface
    // slots 1 and 5, unless the test filled the tables itself.
    void start();
    // Starts the core with the scripted row on these workflow rows and the layer's own creator
    // rows.
    void startServices(std::initializer_list<uint32_t> workflowRows);
    VideoAnalyser* create(int channel = 0, VideoAnalysePacketCallback rt = nullptr,
                          VideoAnalysePacketCallback nrt = nullptr, void* user = nullptr);
    // Releases once and forgets it (the last release frees the table).
    int release(VideoAnalyser* a);
    // A 216-byte scene record of the type, with the 64-bit mask word.
    static std::vector<uint8_t> scene(uint8_t type, uint64_t mask = 0);

    kv::test::ScopedCameraRoot m_root;
    LogRecorder m_log;
    bool m_started = false;
    bool m_ownTables = false;
    std::vector<VideoAnalyser*> m_analysers;
};

// A hook that holds a command's handler until it is released (10 s at the most). Its state lives
// as long as the last copy of the hook: a handler still waking up after the case has gone on
// touches nothing the case has freed.
class HeldAnswer {
public:
    using Hook = std::function<void(uint8_t*, uint32_t)>;
    HeldAnswer() : m_s(std::make_shared<State>()) {}
    // The hook to install; `then` runs in the handler after the hold.
    Hook hook(Hook then = Hook()) const {
        std::shared_ptr<State> s = m_s;
        return [s, then](uint8_t* body, uint32_t len) {
            {
                std::unique_lock<std::mutex> l(s->m);
                s->cv.wait_for(l, std::chrono::seconds(10), [&] { return s->released; });
            }
            if (then) then(body, len);
        };
    }
    void hold() {
        std::lock_guard<std::mutex> l(m_s->m);
        m_s->released = false;
    }
    void release() {
        {
            std::lock_guard<std::mutex> l(m_s->m);
            m_s->released = true;
        }
        m_s->cv.notify_all();
    }

private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool released = false;
    };
    std::shared_ptr<State> m_s;
};

// A short answer wait on a service's node, for the cases a workflow leaves unanswered, until the
// end of the scope. The node's own wait comes back then: the service's deletion at the end of the
// case must be waited for as usual, or, given up on a slow machine, it leaves the service behind.
class ShortAnswerWait {
public:
    ShortAnswerWait(IVF_NODE* node, uint32_t ms)
        : m_node(node), m_ok(IVF_nodeSetAnswerWait(node, ms) == 0) {}
    ~ShortAnswerWait() { IVF_nodeSetAnswerWait(m_node, kNodeAnswerWaitMs); }
    ShortAnswerWait(const ShortAnswerWait&) = delete;
    ShortAnswerWait& operator=(const ShortAnswerWait&) = delete;
    bool ok() const { return m_ok; }

private:
    static constexpr uint32_t kNodeAnswerWaitMs = 60000;  // a node's wait as it is made
    IVF_NODE* m_node;
    bool m_ok;
};

}  // namespace anlstest
