// The instance road on committed graph files and the real pipeline: set-up and its refusals,
// pictures to results and back, frame extraction, the process-done thread and the teardown.
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include "platform/path/TestRoot.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ids/host/AlgOut.h"
#include "plugins/ids/host/BusinessUtils.h"
#include "plugins/ids/host/PipeInfo.h"
#include "plugins/ids/host/SolutionOperatorMap.h"
#include "plugins/ids/host/test/HostTest.h"
#include "plugins/ids/pipeline/CustomizeOp.h"
#include "plugins/ids/pipeline/MergeCalculator.h"
#include "plugins/ids/pipeline/Profiler.h"
#include "plugins/ids/pipeline/ZvpipeUtil.h"

namespace {

struct TestPic {
    int32_t camera;
    uint32_t frame;
    int32_t group = 0;     // batch group of a multiple put
    bool dotless = false;  // carries a named input without "." besides its frame
};
struct TestResult {
    int32_t camera;
    uint32_t frame;
};

struct OpState {
    std::atomic<int> pictures_back{0};
    std::atomic<int> back_of_camera[4] = {};
    std::atomic<int> creating{0}, most_creating{0};
    std::atomic<int> sleep_ms{0};
    std::vector<zvai::BusinessOpOption> ctrl_options;  // what the business hands back for a control
    std::vector<zvai::BusinessOpCtrl> post_ctrls;      // what PostDistributeCtrl was given
    // A control left to DistributeCtrl: 0 no (DistributeCtrlV2 answers), 1 it answers v1_ctrls,
    // 2 the base's refusal.
    std::atomic<int> v1_ctrl{0};
    std::vector<zvai::BusinessOpCtrl> v1_ctrls;
    std::atomic<bool> recordless_create{false};  // CreateV2 answers activations without records
    std::atomic<bool> v1_create{false};          // CreateV2 leaves the creation to Create
    std::atomic<bool> failing_create{false};     // every operator refuses its creation
    std::atomic<bool> v1_post_create{false};     // PostCreate answers, with a control 7 to its node
    std::atomic<bool> failing_clear{false};      // the business refuses the camera clear record
    std::vector<zvai::BusinessOpOption> create_ctrls;  // control options CreateV2 adds
    std::vector<std::string> create_op_types;          // the operator map CreateV2 was handed
    // A picture's check left to CheckInput: 0 no (CheckInputV2 answers), 1 the base's refusal,
    // 2 an activation of a command there is not, 3 a re-create of the result operator.
    std::atomic<int> v1_check{0};
    std::atomic<int> gate_waiting{0};
    std::atomic<bool> gate_open{false};
    std::atomic<int> gate_limit_ms{1000};  // how long the gate holds a picture at most
    // The hold stage after the operators of the "held" graph: results wait there while it is shut.
    std::atomic<bool> hold_open{true};
    // The operators' answer to the dependency query: 0 the usual headers, 1 with a header of an id
    // the operator-type table has no row for, 2 with such an id as the operator's own. The
    // counting operator alone: 3 refuses the query, 4 leaves the record unfilled, 5 names the
    // operator-io header at major 3, 6 its own header at major 8.
    std::atomic<int> depend_answer{0};
    std::atomic<int> hold_waiting{0};
    std::mutex mutex;
    std::vector<uint32_t> counted;
    // What reached the operators through the real pipeline, in order: "create", "destroy" and
    // "control <cmd>".
    std::vector<std::string> events;
    void Note(const std::string& e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    void ClearEvents() {
        std::lock_guard<std::mutex> lock(mutex);
        events.clear();
    }
};
OpState* g_ops = nullptr;  // the running case's, set by the fixture

// The operators' headers: operator io, "od" and "ot" (a category no test graph has).
const zvai::DependEntry kWithIo[] = {{52, 0x02000000u}, {1, 0x09000000u}, {2, 0x05000000u}};
const zvai::DependEntry kWithoutIo[] = {{1, 0x09000000u}};
const zvai::DependEntry kIoThree[] = {{52, 0x03000000u}};
const zvai::DependEntry kWithUnknown[] = {{52, 0x02000000u}, {1, 0x09000000u}, {60, 0x04000000u}};

const TestPic* pictureOf(const zvpipe::OperatorFrameList& in) {
    auto it = in[0].find("integration_io_article.frame");
    return it == in[0].end() ? nullptr : static_cast<const TestPic*>(it->second.get());
}
// Fills every output the node names with a result of the picture.
void emitResult(const zvpipe::OperatorFrameList& in, zvpipe::OperatorFrameList& out) {
    const TestPic* pic = pictureOf(in);
    if (!pic) return;
    for (auto& o : out[0])
        o.second = std::make_shared<TestResult>(TestResult{pic->camera, pic->frame});
}

int32_t opCreate(void** handle, void*) {
    static int token;
    if (g_ops) {
        g_ops->Note("create");
        if (g_ops->failing_create.load()) return -1;
        const int now = g_ops->creating.fetch_add(1) + 1;
        int most = g_ops->most_creating.load();
        while (now > most && !g_ops->most_creating.compare_exchange_weak(most, now)) {
        }
        if (g_ops->sleep_ms.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(g_ops->sleep_ms.load()));
        g_ops->creating.fetch_sub(1);
    }
    *handle = &token;
    return 0;
}
int32_t opDestroy(void*) {
    if (g_ops) g_ops->Note("destroy");
    return 0;
}
int32_t controlWith(void* param, int32_t cmd, const zvai::DependEntry* entries, int32_t n) {
    if (cmd != zvpipe::ZVPIPE_CMD_COMM_GET_DEPEND_VERSION) return -1;
    auto* record = static_cast<zvai::DependVersion*>(param);
    record->own_id = 1;
    record->own_version = 0x09010000u;  // 9.1: only the major is compared
    record->entries = entries;
    record->count = n;
    return 0;
}
int32_t opControl(void*, int32_t cmd, void* param) {
    // A camera flush comes with its 128-byte record {128, camera, 2, zeros}: anything else is
    // noted as what it is.
    const auto* words = static_cast<const int32_t*>(param);
    const bool bad_flush = cmd == 4 && (!words || words[0] != 128 || words[2] != 2);
    if (g_ops) g_ops->Note("control " + std::to_string(cmd) + (bad_flush ? " bad record" : ""));
    if (cmd == zvpipe::ZVPIPE_CMD_COMM_GET_VERSION) {
        static const char kVersion[] = "alg-1.0";
        static_cast<const char**>(param)[1] = kVersion;  // no SDK version
        return 0;
    }
    if (cmd == 7 || cmd == 4 || cmd == 2 || cmd == 23) return 0;
    if (cmd == 9) return 5;
    const int answer = g_ops ? g_ops->depend_answer.load() : 0;
    if (answer == 0) return controlWith(param, cmd, kWithIo, 3);
    const int32_t rc = controlWith(param, cmd, kWithUnknown, 3);
    if (answer == 2 && rc == 0) static_cast<zvai::DependVersion*>(param)->own_id = 60;
    return rc;
}
// The counting operator answers both versions, of its own.
int32_t countControl(void* handle, int32_t cmd, void* param) {
    const int answer = g_ops ? g_ops->depend_answer.load() : 0;
    if (cmd == zvpipe::ZVPIPE_CMD_COMM_GET_DEPEND_VERSION && answer >= 3) {
        if (answer == 3) return -1;
        if (answer == 4) return 0;
        if (answer == 5) return controlWith(param, cmd, kIoThree, 1);
        const int32_t rc = controlWith(param, cmd, kWithIo, 3);
        static_cast<zvai::DependVersion*>(param)->own_version = 0x08000000u;
        return rc;
    }
    if (cmd != zvpipe::ZVPIPE_CMD_COMM_GET_VERSION) return opControl(handle, cmd, param);
    static const char kAlg[] = "count-1.1", kSdk[] = "sdk-2.0";
    static_cast<const char**>(param)[1] = kAlg;
    static_cast<const char**>(param)[2] = kSdk;
    return 0;
}
int32_t noIoControl(void*, int32_t cmd, void* param) {
    return controlWith(param, cmd, kWithoutIo, 1);
}
// The sleeping operator refuses the version request, after filling the answer block all the same.
int32_t sleepControl(void* handle, int32_t cmd, void* param) {
    if (cmd != zvpipe::ZVPIPE_CMD_COMM_GET_VERSION) return opControl(handle, cmd, param);
    static const char kAlg[] = "sleep-1.0", kSdk[] = "sleep-sdk";
    static_cast<const char**>(param)[1] = kAlg;
    static_cast<const char**>(param)[2] = kSdk;
    return -1;
}
int32_t emitProcess(void*, const zvpipe::OperatorFrameList& in, zvpipe::OperatorFrameList& out) {
    emitResult(in, out);
    return 0;
}
int32_t countProcess(void*, const zvpipe::OperatorFrameList& in, zvpipe::OperatorFrameList&) {
    std::lock_guard<std::mutex> lock(g_ops->mutex);
    if (const TestPic* pic = pictureOf(in)) g_ops->counted.push_back(pic->frame);
    return 0;
}
int32_t gateProcess(void*, const zvpipe::OperatorFrameList& in, zvpipe::OperatorFrameList& out) {
    g_ops->gate_waiting.fetch_add(1);
    hosttest::WaitFor([] { return g_ops->gate_open.load(); }, g_ops->gate_limit_ms.load());
    emitResult(in, out);
    return 0;
}
int32_t sleepProcess(void*, const zvpipe::OperatorFrameList& in, zvpipe::OperatorFrameList& out) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    emitResult(in, out);
    return 0;
}
int32_t holesProcess(void*, const zvpipe::OperatorFrameList& in, zvpipe::OperatorFrameList& out) {
    const TestPic* pic = pictureOf(in);
    if (pic && pic->frame != 3) emitResult(in, out);
    return 0;
}

// A stage after the operators that no flush stops: while the case keeps it shut, each result
// waits in it (20 s at most) before it goes on to the graph's output.
class HoldCalculator : public zvpipe::MergeCalculator {
public:
    zvpipe::Status Process(zvpipe::CalculatorContext* cc) override {
        if (g_ops && !g_ops->hold_open.load()) {
            g_ops->hold_waiting.fetch_add(1);
            hosttest::WaitFor([] { return g_ops->hold_open.load(); }, 20000);
        }
        return MergeCalculator::Process(cc);
    }
};
const zvpipe::CalculatorRegistration<HoldCalculator> g_holdRegistered("HostHoldCalculator");

zvpipe::OperatorFunc opTable(decltype(zvpipe::OperatorFunc::Process) process,
                             decltype(zvpipe::OperatorFunc::Control) control = &opControl) {
    zvpipe::OperatorFunc f;
    f.Create = &opCreate;
    f.Control = control;
    f.Process = process;
    f.Destroy = &opDestroy;
    return f;
}

// The test operators read nothing of their creation record; the host needs one to create them.
std::shared_ptr<void> creationRecord() {
    return std::make_shared<int32_t>(0);
}

class TestBusiness : public hosttest::RecordingBusiness {
public:
    zvpipe::Status CreateV2(const zvai::BusinessOpCreate* create,
                            std::vector<zvai::BusinessOpOption>& options, bool& handled) override {
        handled = !g_ops || !g_ops->v1_create.load();
        if (g_ops) {
            std::lock_guard<std::mutex> lock(g_ops->mutex);
            for (const auto& op : create->op_map) g_ops->create_op_types.push_back(op.first);
        }
        if (!handled) return zvpipe::OkStatus;
        std::vector<zvai::BusinessOpActive> actives;
        ZVPIPE_RETURN_IF_ERROR(Create(create, actives));
        for (const zvai::BusinessOpActive& a : actives) {
            zvai::BusinessOpOption o;
            o.type = 1;
            o.active = a;
            options.push_back(o);
        }
        if (g_ops)
            options.insert(options.end(), g_ops->create_ctrls.begin(), g_ops->create_ctrls.end());
        return zvpipe::OkStatus;
    }
    zvpipe::Status Create(const zvai::BusinessOpCreate* create,
                          std::vector<zvai::BusinessOpActive>& actives) override {
        std::vector<std::string> ops;
        create->pipe_info->GetOpList(ops);
        for (const std::string& op : ops) {
            zvai::BusinessOpActive a;
            a.op_name = op;
            a.cmd = 1;
            if (!g_ops || !g_ops->recordless_create.load()) a.op_param = creationRecord();
            actives.push_back(a);
        }
        return zvpipe::OkStatus;
    }
    zvpipe::Status CheckInputV2(const zvvis_pic_v2_tag*, std::vector<zvai::BusinessOpOption>&,
                                bool& handled) override {
        handled = !g_ops || g_ops->v1_check.load() == 0;
        return zvpipe::OkStatus;
    }
    zvpipe::Status CheckInput(const zvvis_pic_v2_tag* picture,
                              std::vector<zvai::BusinessOpActive>& actives) override {
        const int mode = g_ops ? g_ops->v1_check.load() : 1;
        if (mode == 1) return BusinessBase::CheckInput(picture, actives);
        zvai::BusinessOpActive a;
        a.op_name = "emit_node";
        a.camera_id = reinterpret_cast<const TestPic*>(picture)->camera;
        a.cmd = mode == 2 ? 9 : 3;
        a.op_param = creationRecord();
        actives.push_back(a);
        return zvpipe::OkStatus;
    }
    zvpipe::Status DistributeInput(const zvvis_pic_v2_tag* picture,
                                   zvai::BusinessOpInput& input) override {
        auto* pic = reinterpret_cast<const TestPic*>(picture);
        input.io = std::make_unique<zvpipe::OperatorIO>();
        input.io->camera_id = pic->camera;
        input.io->frame_id = static_cast<int32_t>(pic->frame);
        OpState* ops = g_ops;
        const int32_t cam = pic->camera;  // the picture may be gone when its last reference goes
        input.io->inputs.push_back(
            {"integration_io_article.frame",
             std::shared_ptr<void>(const_cast<TestPic*>(pic), [ops, cam](void*) {
                 ops->pictures_back.fetch_add(1);
                 if (cam >= 0 && cam < 4) ops->back_of_camera[cam].fetch_add(1);
             })});
        if (pic->dotless) input.io->inputs.push_back({"frame", std::make_shared<int>(0)});
        return zvpipe::OkStatus;
    }
    zvpipe::Status DistributeCtrlV2(int32_t, void*, std::vector<zvai::BusinessOpOption>& options,
                                    bool& handled) override {
        handled = g_ops->v1_ctrl.load() == 0;
        if (handled) options = g_ops->ctrl_options;
        return zvpipe::OkStatus;
    }
    zvpipe::Status DistributeCtrl(int32_t cmd, void* param,
                                  std::vector<zvai::BusinessOpCtrl>& ctrls) override {
        if (g_ops->v1_ctrl.load() == 2) return BusinessBase::DistributeCtrl(cmd, param, ctrls);
        ctrls = g_ops->v1_ctrls;
        return zvpipe::OkStatus;
    }
    zvpipe::Status PostDistributeCtrl(const std::vector<zvai::BusinessOpCtrl>& ctrls, int32_t,
                                      void*) override {
        g_ops->post_ctrls = ctrls;
        return zvpipe::OkStatus;
    }
    zvpipe::Status PostDestroy(const zvai::BusinessOpActive& a,
                               std::vector<zvai::BusinessOpOption>&) override {
        if (g_ops) g_ops->Note("post_destroy " + a.op_name + " " + std::to_string(a.camera_id));
        return zvpipe::OkStatus;
    }
    zvpipe::Status PostCreateV2(const zvai::BusinessOpActive& a,
                                std::vector<zvai::BusinessOpOption>&, bool& handled) override {
        handled = !g_ops || !g_ops->v1_post_create.load();
        if (g_ops)
            g_ops->Note("post_create " + a.op_name + (a.op_handle ? " with" : " without") +
                        " handle");
        return zvpipe::OkStatus;
    }
    zvpipe::Status PostCreate(const zvai::BusinessOpActive& a,
                              std::vector<zvai::BusinessOpCtrl>& ctrls) override {
        zvai::BusinessOpCtrl c;
        c.op_name = a.op_name;
        c.cmd = 7;
        ctrls.push_back(c);
        return zvpipe::OkStatus;
    }
    zvpipe::Status PostDestroyList(const std::vector<zvai::BusinessOpActive>& list,
                                   std::vector<zvai::BusinessOpOption>&) override {
        return NoteList("post_destroy_list", list);
    }
    zvpipe::Status PostCreateList(const std::vector<zvai::BusinessOpActive>& list,
                                  std::vector<zvai::BusinessOpOption>&) override {
        return NoteList("post_create_list", list);
    }
    zvpipe::Status NoteList(std::string line, const std::vector<zvai::BusinessOpActive>& list) {
        for (const zvai::BusinessOpActive& a : list) line += " " + a.op_name;
        if (g_ops) g_ops->Note(line);
        return zvpipe::OkStatus;
    }
    // The printer registration record (its size, its reserved word, the registration function)
    // and the camera clear record (its four words).
    zvpipe::Status BusinessCtrl(int32_t type, void* record) override {
        if (g_ops && type == 3 && record) {
            uint32_t head[2];
            std::memcpy(head, record, sizeof head);
            void* fn = nullptr;
            std::memcpy(&fn, static_cast<const uint8_t*>(record) + 8, sizeof fn);
            g_ops->Note("printer_reg " + std::to_string(head[0]) + " " + std::to_string(head[1]) +
                        (fn == reinterpret_cast<void*>(&zvai::AlgOutRegFunc) ? " AlgOutRegFunc"
                                                                             : " other"));
        }
        if (g_ops && type == 5 && record) {
            int32_t w[4];
            std::memcpy(w, record, sizeof w);
            g_ops->Note("clear " + std::to_string(w[0]) + " " + std::to_string(w[1]) + " " +
                        std::to_string(w[2]) + " " + std::to_string(w[3]));
            if (g_ops->failing_clear.load())
                return zvpipe::Status(zvpipe::kInternal, "the camera clear is refused");
        }
        return zvpipe::OkStatus;
    }
    zvpipe::Status CheckInputV2(const std::vector<const zvivs_input_tag*>&,
                                std::vector<zvai::BusinessOpOption>&, bool& handled) override {
        handled = true;
        return zvpipe::OkStatus;
    }
    zvpipe::Status DistributeInput(const std::vector<const zvivs_input_tag*>& data,
                                   std::vector<zvai::BusinessOpInput>& inputs) override {
        std::vector<const zvvis_pic_v2_tag*> pictures;
        for (const zvivs_input_tag* d : data)
            pictures.push_back(reinterpret_cast<const zvvis_pic_v2_tag*>(d));
        return DistributeInput(pictures, inputs);
    }
    zvpipe::Status CheckInputV2(const std::vector<const zvvis_pic_v2_tag*>&,
                                std::vector<zvai::BusinessOpOption>&, bool& handled) override {
        handled = true;
        return zvpipe::OkStatus;
    }
    zvpipe::Status DistributeInput(const std::vector<const zvvis_pic_v2_tag*>& pictures,
                                   std::vector<zvai::BusinessOpInput>& inputs) override {
        for (const zvvis_pic_v2_tag* p : pictures) {
            zvai::BusinessOpInput one;
            ZVPIPE_RETURN_IF_ERROR(DistributeInput(p, one));
            one.batch_group = reinterpret_cast<const TestPic*>(p)->group;
            inputs.push_back(std::move(one));
        }
        return zvpipe::OkStatus;
    }
};

int fillInfo(zvai::BusinessStaticInfo* info, uint32_t major) {
    info->business_version = major << 24;
    info->pipeline_version = 0x09000000u;
    info->depend.entries = kWithIo;
    info->depend.count = 1;
    info->revision = 7;
    return 0;
}

const bool kRegistered = [] {
    auto make = [] { return std::unique_ptr<zvai::BusinessBase>(new TestBusiness); };
    zvai::BusinessOpRegistry::Global()->Register("HostTestBusiness", make);
    zvai::BusinessOpRegistry::Global()->Register("HostOldBusiness", make);
    zvai::BusinessStaticInfoRegistry::Global()->Register(
        "HostTestBusiness", [](zvai::BusinessStaticInfo* i) { return fillInfo(i, 18); });
    zvai::BusinessStaticInfoRegistry::Global()->Register(
        "HostOldBusiness", [](zvai::BusinessStaticInfo* i) { return fillInfo(i, 17); });
    zvai::BusinessStaticInfoRegistry::Global()->Register("HostMinorBusiness",
                                                         [](zvai::BusinessStaticInfo* i) {
                                                             fillInfo(i, 18);
                                                             i->business_version |= 1u << 16;
                                                             i->pipeline_version = 10u << 24;
                                                             return 0;
                                                         });
    zvai::BusinessStaticInfoRegistry::Global()->Register(
        "HostFailingInfo", [](zvai::BusinessStaticInfo*) { return 1; });
    return true;
}();

}  // namespace

namespace {

SolutionOperators testSolutions() {
    const std::map<std::string, zvpipe::OperatorFunc> ops = {
        {"emit", opTable(&emitProcess)},
        {"count", opTable(&countProcess, &countControl)},
        {"gate", opTable(&gateProcess)},
        {"holes", opTable(&holesProcess)},
        {"noio", opTable(&emitProcess, &noIoControl)},
        {"sleep", opTable(&sleepProcess, &sleepControl)}};
    SolutionOperators solutions;
    for (const char* graph :
         {"results", "extract", "extract_twice", "gated", "held", "holes", "noio", "old_business",
          "sync", "expand", "custom", "custom_two_slots", "noio_sp", "merged", "sleepy", "counts_a",
          "counts_b", "io_needed", "nnruntime"})
        solutions[graph] = ops;
    return solutions;
}

// The solutions of these tests, registered with the host as the plug-in registers its own.
const bool g_solutionsRegistered = (SetSolutionOperatorMaker(&testSolutions), true);

}  // namespace

namespace {

// A committed graph file written into the case's camera root, its operator configuration
// directory pointing at the committed one.
std::string graphFile(const std::string& name = "host_graphs.json") {
    std::ifstream in(hosttest::GraphDir() + "/" + name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string mark = "@HOST_TEST_GRAPHS@";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
        text.replace(at, mark.size(), hosttest::GraphDir());
    const char* root = std::getenv("KESTRAVO_ROOT");
    const std::string path = std::string(root ? root : ".") + "/" + name;
    std::ofstream(path) << text;
    return path;
}

// Names of the process's threads.
std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    closedir(dir);
    return names;
}
bool hasThread(const std::string& name) {
    for (const std::string& n : threadNames())
        if (n == name) return true;
    return false;
}
// Whether the thread is asleep in the kernel (state S): a feeder waiting for room in the graph.
bool threadSleeps(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

class Host_Runtime : public hosttest::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        g_ops = &m_ops;
    }
    void TearDown() override {
        if (m_h) {
            EXPECT_EQ(0, ZVAI_Destroy(m_h));
        }
        m_h = nullptr;
        g_ops = nullptr;
        HostTest::TearDown();
    }
    int32_t Create(const char* graph, const char* model_dir = nullptr,
                   zvai_interface_tag** out = nullptr, const char* graph_file = nullptr,
                   int32_t parallel = 0) {
        zvai_create_t c;
        std::memset(&c, 0, sizeof c);
        c.parallel_create = parallel;
        const std::string file = graph_file ? std::string(graph_file) : graphFile();
        c.pipeline_file = file.c_str();
        c.pipeline_name = graph;
        c.model_dir = model_dir;
        c.image_mode = 1;
        return ZVAI_Create(out ? out : &m_h, &c);
    }
    zvai::ZVAI* Ai() { return zvai::InstanceOf(m_h); }
    int32_t Put(const TestPic& pic) {
        return m_h->PutImage(m_h, reinterpret_cast<const zvvis_pic_v2_tag*>(&pic));
    }

    kv::test::ScopedCameraRoot m_root;
    OpState m_ops;
    zvai_interface_tag* m_h = nullptr;
};

TEST_F(Host_Runtime, hundredPicturesComeBackAsResultsFetchedInBatches) {
    ASSERT_EQ(0, Create("results"));
    std::atomic<int> done_calls{0};
    zvai_result_cb_t cb{};
    cb.size = 64;
    cb.callback = [](void* user, uint32_t n) {
        static_cast<std::atomic<int>*>(user)->fetch_add(int(n));
    };
    cb.user = &done_calls;
    ASSERT_EQ(0, m_h->RegResultCallBack(m_h, &cb));
    std::vector<TestPic> pics(100);
    for (uint32_t i = 0; i < 100; ++i) {
        pics[i] = {static_cast<int32_t>(i % 3), i};
        ASSERT_EQ(0, Put(pics[i]));
    }
    zvai::ZVAI* ai = Ai();
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->counters_.result_from_pipe.load() == 100; }));
    std::vector<void*> all;
    for (int round = 0;; ++round) {
        // A hundred results in batches of seven: far fewer rounds than this, unless the fetch
        // never says it has run out.
        ASSERT_LT(round, 1000) << "the results never run out";
        void* batch[7] = {};
        uint32_t n = 7;
        int32_t taken = 0;
        if (m_h->GetDetectResult(m_h, &n, batch, &taken) != 0) break;
        ASSERT_LE(n, 7u);
        all.insert(all.end(), batch, batch + n);
    }
    ASSERT_EQ(100u, all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const auto* r = static_cast<const TestResult*>(all[i]);
        EXPECT_EQ(i, r->frame);  // lent and readable, in arrival order
        EXPECT_EQ(static_cast<int32_t>(i % 3), r->camera);
    }
    EXPECT_EQ(0, m_ops.pictures_back.load());  // results keep their pictures until released
    void* first = all[0];
    ASSERT_EQ(0, m_h->ReleaseDetectResult(m_h, 1, &first));
    void* again[2] = {first, all[1]};
    EXPECT_EQ(-1, m_h->ReleaseDetectResult(m_h, 2, again));  // the second still released
    ASSERT_EQ(0, m_h->ReleaseDetectResult(m_h, 98, all.data() + 2));
    EXPECT_EQ(0u, ai->LentResults());
    EXPECT_TRUE(hosttest::WaitFor([&] { return m_ops.pictures_back.load() == 100; }));
    EXPECT_TRUE(hosttest::WaitFor([&] { return done_calls.load() == 100; }));
    EXPECT_EQ(100, ai->counters_.result_to_app.load());
    EXPECT_EQ(100, ai->counters_.release_from_app.load());
    EXPECT_EQ(1, ai->counters_.result_release_invalid.load());
    EXPECT_EQ(0, ai->counters_.result_missing.load());
    EXPECT_TRUE(m_log->Contains(" invalid result: "));
}

TEST_F(Host_Runtime, extractionRunsTheOperatorOnEveryFifthFrameButEveryPictureGoesThrough) {
    ASSERT_EQ(0, Create("extract"));
    // What a skipped frame bypasses: every operator type but the result operator's.
    EXPECT_EQ(std::set<std::string>{"count"}, Ai()->all_op_types_);
    std::vector<TestPic> pics(20);
    for (uint32_t i = 0; i < 20; ++i) {
        pics[i] = {0, i + 1};
        ASSERT_EQ(0, Put(pics[i]));
    }
    zvai::ZVAI* ai = Ai();
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->counters_.result_from_pipe.load() == 20; }));
    {
        std::lock_guard<std::mutex> lock(m_ops.mutex);
        EXPECT_EQ((std::vector<uint32_t>{5, 10, 15, 20}), m_ops.counted);
    }
    void* results[32];
    uint32_t n = 0;
    int32_t taken = 0;
    ASSERT_EQ(0, m_h->GetDetectResult(m_h, &n, results, &taken));
    EXPECT_EQ(20u, n);
    EXPECT_EQ(1, taken);
    ASSERT_EQ(0, m_h->ReleaseDetectResult(m_h, n, results));
    EXPECT_TRUE(hosttest::WaitFor([&] { return m_ops.pictures_back.load() == 20; }));
}

TEST_F(Host_Runtime, extractionKeepRuleTable) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    ai->all_op_types_ = {"a", "b"};
    struct Case {
        zvpipe::ExtractFrameConfig config;
        int32_t start;  // frame count before the first input
        std::vector<bool> bypassed;
    };
    auto cfg = [](bool e, int n, int m) {
        zvpipe::ExtractFrameConfig c;
        c.enable = e;
        c.in_cnt = n;
        c.out_cnt = m;
        return c;
    };
    const Case cases[] = {
        {cfg(true, 5, 1), 0, {true, true, true, true, false, true}},
        {cfg(true, 3, 2), 0, {true, false, false, true, false, false}},
        {cfg(true, 3, 0), 0, {true, true, true}},
        {cfg(true, 3, 3), 0, {false, false, false}},  // not valid
        {cfg(true, 0, 0), 0, {false, false}},         // not valid
        {cfg(false, 5, 1), 0, {false, false}},        // disabled
        // Near the 32-bit end the rule still spreads 1 of 5 (a 32-bit product would overflow).
        {cfg(true, 5, 1), INT32_MAX - 3, {false, true, true}},
        // At the end the count stays there (3 of 4 keeps it) instead of wrapping to a bypass.
        {cfg(true, 4, 3), INT32_MAX - 1, {false, false}},
    };
    for (const Case& c : cases) {
        ai->extract_frame_info_.clear();
        ai->extract_frame_info_[-1].op_type_configs[""] = c.config;
        ai->extract_frame_info_[-1].frame_count = c.start;
        for (size_t i = 0; i < c.bypassed.size(); ++i) {
            zvai::BusinessOpInput in;
            in.io = std::make_unique<zvpipe::OperatorIO>();
            in.io->camera_id = 4;
            ASSERT_TRUE(ai->ExtractFrameProcess(in).ok());
            EXPECT_EQ(c.bypassed[i], in.io->bypass_op_types.size() == 2)
                << c.config.in_cnt << "/" << c.config.out_cnt << " input " << i + 1;
        }
    }
}

TEST_F(Host_Runtime, extractionPerTypeRuleBesideTheAllTypesOne) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    ai->all_op_types_ = {"a", "b"};
    zvpipe::ExtractFrameConfig all, half;
    all.enable = true;
    all.in_cnt = 3;
    all.out_cnt = 0;  // alone it would bypass every input
    half.enable = true;
    half.in_cnt = 2;
    half.out_cnt = 1;
    ai->extract_frame_info_.clear();
    ai->extract_frame_info_[-1].op_type_configs[""] = all;
    ai->extract_frame_info_[-1].op_type_configs["b"] = half;
    zvpipe::ExtractFrameConfig off = all;  // would bypass every input, were it enabled
    off.enable = false;
    ai->extract_frame_info_[-1].op_type_configs["c"] = off;
    // A per-type rule switches the camera to per-type rules: "b" on odd inputs, never "a", never
    // the disabled "c".
    const std::set<std::string> expected[] = {{"b"}, {}, {"b"}, {}};
    for (size_t i = 0; i < 4; ++i) {
        zvai::BusinessOpInput in;
        in.io = std::make_unique<zvpipe::OperatorIO>();
        in.io->camera_id = 2;
        ASSERT_TRUE(ai->ExtractFrameProcess(in).ok());
        EXPECT_EQ(expected[i], in.io->bypass_op_types) << "input " << i + 1;
    }
    EXPECT_EQ(4, ai->extract_frame_info_[2].frame_count);
    EXPECT_EQ(0, ai->extract_frame_info_[-1].frame_count);  // the default entry is only copied
}

// Clearing and deleting cameras' extraction state: -1 takes the cameras that had input, a camera
// without input or without state changes nothing, an unknown action only warns.
TEST_F(Host_Runtime, extractionStateClearedOrDeletedPerCamera) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    ai->all_op_types_ = {"a"};
    struct Case {
        const char* name;
        int32_t camera, action;
        std::map<int32_t, int32_t> counts;  // camera -> frame count afterwards (-2: no entry)
        const char* line;
    };
    // Before each case: cameras 1 and 2 had input and count 4; 9 had none but has a rule (made
    // by the control command); 3 had input and has no entry.
    const Case cases[] = {
        {"all_clear", -1, 1, {{1, 0}, {2, 0}, {9, 4}, {3, -2}}, " has no extract frame info"},
        {"one_clear", 2, 1, {{1, 4}, {2, 0}, {9, 4}}, "Clear extract frame info cache success"},
        {"one_delete", 1, 0, {{1, -2}, {2, 4}, {9, 4}}, "Del extract frame info success"},
        {"all_delete", -1, 0, {{1, -2}, {2, -2}, {9, 4}}, "Del extract frame info success"},
        {"no_input", 9, 0, {{1, 4}, {2, 4}, {9, 4}}, " not exist!"},
        {"unknown_action",
         1,
         7,
         {{1, 4}, {2, 4}, {9, 4}},
         "Unsupported extract frame conf_action: "},
    };
    for (const Case& c : cases) {
        ai->input_camera_ids_ = {1, 2, 3};
        ai->extract_frame_info_.clear();
        for (int32_t cam : {1, 2, 9}) ai->extract_frame_info_[cam].frame_count = 4;
        const size_t mark = m_log->text().size();
        ASSERT_TRUE(ai->ConfigExtractFrameInfo(c.camera, c.action).ok()) << c.name;
        for (const auto& want : c.counts) {
            auto it = ai->extract_frame_info_.find(want.first);
            EXPECT_EQ(want.second,
                      it == ai->extract_frame_info_.end() ? -2 : it->second.frame_count)
                << c.name << " camera " << want.first;
        }
        EXPECT_NE(std::string::npos, m_log->text().find(c.line, mark)) << c.name;
    }
    // Before any input -1 selects nothing.
    ai->input_camera_ids_.clear();
    ai->extract_frame_info_[5].frame_count = 4;
    ASSERT_TRUE(ai->ConfigExtractFrameInfo(-1, 0).ok());
    EXPECT_EQ(4, ai->extract_frame_info_[5].frame_count);
    // A deleted camera starts again from the default entry, counting from 1.
    zvpipe::ExtractFrameConfig rule;
    rule.enable = true;
    rule.in_cnt = 2;
    rule.out_cnt = 1;
    ai->extract_frame_info_.clear();
    ai->extract_frame_info_[-1].op_type_configs[""] = rule;
    ai->input_camera_ids_ = {6};
    ai->extract_frame_info_[6] = ai->extract_frame_info_[-1];
    ai->extract_frame_info_[6].frame_count = 7;
    ASSERT_TRUE(ai->ConfigExtractFrameInfo(6, 0).ok());
    zvai::BusinessOpInput in;
    in.io = std::make_unique<zvpipe::OperatorIO>();
    in.io->camera_id = 6;
    ASSERT_TRUE(ai->ExtractFrameProcess(in).ok());
    EXPECT_EQ(1, ai->extract_frame_info_[6].frame_count);
    EXPECT_EQ(std::set<std::string>{"a"}, in.io->bypass_op_types);  // input 1 of 2 is bypassed
}

TEST_F(Host_Runtime, resultIsTheFirstCarriedOutputOfItsKind) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    auto first = std::make_shared<int>(1), second = std::make_shared<int>(2);
    struct Case {
        std::set<int32_t> carried;
        void* want;
    };
    const Case cases[] = {{{1}, second.get()}, {{0, 1}, first.get()}, {{}, nullptr}};
    for (const Case& c : cases) {
        auto* io = new zvpipe::OperatorIO();
        io->outputs = {{"a.zvai_result", first}, {"b.zvai_result", second}};
        zvpipe::Packet packet = zvpipe::Adopt(io);
        for (int32_t i : c.carried) packet.InsertOutputIndex(i);
        {
            std::lock_guard<std::mutex> lock(ai->result_mutex_);
            ai->result_que_.push_back(packet);
        }
        void* results[2] = {nullptr, nullptr};
        uint32_t n = 1;
        int32_t all = 0;
        const int32_t r = m_h->GetZvaiResult(m_h, &n, results, &all);
        EXPECT_EQ(c.want ? 0 : -1, r);
        EXPECT_EQ(c.want, results[0]);
        if (c.want) {
            EXPECT_EQ(0, m_h->ReleaseZvaiResult(m_h, 1, results));
        }
    }
}

TEST_F(Host_Runtime, expansionFileCases) {
    struct Case {
        const char* name;
        const char* text;  // null: no file
        int32_t read;
        size_t listed;
        std::map<std::string, int32_t> counts;
        const char* conf_file = nullptr;  // the model file one instance gets, null: none
        int32_t device_id = 0;
        int32_t key = 0;  // the first model entry's key in the expansion list
    };
    const Case cases[] = {
        {"none", nullptr, -1, 0, {}},
        {"later_wins",
         R"({"expand":[{"op_type":"emit","instance_cnt":2,"model_map":[{"key":1,"value":"a.json","device_id":1}]},
                       {"op_type":"emit","instance_cnt":3,"model_map":[]}]})",
         0,
         2,
         {{"emit", 3}},
         "a.json",
         1,
         1},
        {"value_missing",
         R"({"expand":[{"op_type":"emit","instance_cnt":2,"model_map":[]},
                       {"op_type":"oc","instance_cnt":1,"model_map":[{"key":1}]}]})",
         -1,
         1,
         {}},
        {"defaults",
         R"({"expand":[{"op_type":"emit","instance_cnt":2,"model_map":[{"value":"v"}]}]})",
         0,
         1,
         {{"emit", 2}},
         "v"},
        {"no_expand", R"({"other":1})", -1, 0, {}},
        {"no_model_map", R"({"expand":[{"op_type":"emit","instance_cnt":2}]})", -1, 0, {}},
        {"no_instance_cnt", R"({"expand":[{"op_type":"emit","model_map":[]}]})", -1, 0, {}},
        {"no_op_type", R"({"expand":[{"instance_cnt":2,"model_map":[]}]})", -1, 0, {}},
        {"device_id_text",
         R"({"expand":[{"op_type":"emit","instance_cnt":2,"model_map":[{"value":"v","device_id":"1"}]}]})",
         -1,
         0,
         {}},
        {"value_not_text",
         R"({"expand":[{"op_type":"emit","instance_cnt":2,"model_map":[{"value":5}]}]})",
         -1,
         0,
         {}},
        {"malformed", R"({"expand":[{"op_type":)", -1, 0, {}},
        {"wrong_type",
         R"({"expand":[{"op_type":"od","instance_cnt":"2","model_map":[]}]})",
         -1,
         0,
         {}},
        {"huge", R"({"expand":[{"op_type":"od","instance_cnt":1e999,"model_map":[]}]})", -1, 0, {}},
        {"out_of_range",
         R"({"expand":[{"op_type":"od","instance_cnt":4294967298,"model_map":[]}]})",
         -1,
         0,
         {}},
        {"beyond_64_bits",
         R"({"expand":[{"op_type":"od","instance_cnt":18446744073709551615,"model_map":[]}]})",
         -1,
         0,
         {}},
    };
    for (const Case& c : cases) {
        const std::string dir = m_root.path() + "/" + c.name;
        std::filesystem::create_directories(dir + "/model");
        if (c.text) std::ofstream(dir + "/model/expand.json") << c.text;
        zvai_interface_tag* h = nullptr;
        ASSERT_EQ(0, Create("expand", dir.c_str(), &h)) << c.name;
        zvai::ZVAI* ai = zvai::InstanceOf(h);
        // The counts reach the pipeline: the operator runs in that many instances.
        std::vector<std::string> instances;
        for (const zvpipe::GraphConfig_Node& n : ai->graph_config_->node)
            if (n.operator_options && n.operator_options->type == "emit")
                instances.push_back(n.name);
        const auto count = c.counts.find("emit");
        EXPECT_EQ(count == c.counts.end() ? 1u : static_cast<size_t>(count->second),
                  instances.size())
            << c.name;
        EXPECT_EQ(c.listed, ai->expand_list_.size()) << c.name;
        if (!ai->expand_list_.empty() && !ai->expand_list_[0].model_map.empty()) {
            EXPECT_EQ(c.key, ai->expand_list_[0].model_map[0].key) << c.name;
        }
        EXPECT_EQ(c.read, ai->ProcExpandJson(dir + "/model/expand.json")) << c.name;
        // Read again, the file replaces the list instead of adding to it.
        EXPECT_EQ(c.listed, ai->expand_list_.size()) << c.name;
        // The instance's model directory replaces the graph's and reaches the pipe information.
        zvai::OpInfo info;
        ASSERT_FALSE(instances.empty());
        ASSERT_EQ(0, ai->pipe_info_->GetOpInfo(instances[0], &info));
        std::string od_dir;
        ASSERT_EQ(0, ai->pipe_info_->GetModelDir("od", &od_dir));
        EXPECT_EQ(dir + "/model/od", od_dir) << c.name;
        // The model entries reach the pipe information: one instance per entry.
        int with_file = 0;
        for (const std::string& name : instances) {
            ASSERT_EQ(0, ai->pipe_info_->GetOpInfo(name, &info));
            if (c.conf_file && info.op_conf_file == c.conf_file && info.device_id == c.device_id)
                ++with_file;
        }
        EXPECT_EQ(c.conf_file ? 1 : 0, with_file) << c.name;
        EXPECT_EQ(0, ZVAI_Destroy(h));
    }
    EXPECT_TRUE(m_log->Contains("lack of keyWord: value in Json"));
    EXPECT_TRUE(m_log->Contains("lack of keyWord: device_id in Json, set to 0 for default value"));
}

TEST_F(Host_Runtime, setUpRefusalsLeaveNothingBehind) {
    const size_t threads_before = threadNames().size();
    struct Case {
        const char* graph;
        const char* file;  // null: the committed file
        int32_t rc;
        const char* line;
    };
    const Case cases[] = {
        {"old_business", nullptr, -13, "business_op_info.h check failed!"},
        {"noio", nullptr, -13, "must depend zvpipe_operator_io.h"},
        {"noio_sp", nullptr, -13, "alg [noio_sp_node] must depend zvpipe_operator_io.h"},
        {"absent", nullptr, -5, ""},
        {"results", "", -3, ""},
    };
    for (const Case& c : cases) {
        zvai_interface_tag* sentinel = reinterpret_cast<zvai_interface_tag*>(0x10);
        zvai_interface_tag* out = sentinel;
        zvai_create_t create;
        std::memset(&create, 0, sizeof create);
        const std::string file = graphFile();
        create.pipeline_file = c.file ? nullptr : file.c_str();
        create.pipeline_name = c.graph;
        EXPECT_EQ(c.rc, ZVAI_Create(&out, &create)) << c.graph;
        EXPECT_EQ(sentinel, out) << c.graph;
        EXPECT_TRUE(m_log->Contains(c.line)) << c.line;
    }
    EXPECT_TRUE(m_log->Contains("pipeline_file must be non-null!"));
    EXPECT_EQ(-1, ZVAI_Destroy(nullptr));
    EXPECT_TRUE(hosttest::WaitFor([&] { return threadNames().size() <= threads_before; }));
    EXPECT_FALSE(hasThread("processdone_thr"));
}

// Only an operator of category "sp" or with differing input and output must name the
// operator-io header among its dependencies: one that does, beside a plain one that does not,
// sets up.
TEST_F(Host_Runtime, operatorIoDependencyAskedOnlyWhereNeeded) {
    ASSERT_EQ(0, Create("io_needed"));
    EXPECT_FALSE(m_log->Contains("must depend zvpipe_operator_io.h"));
}

TEST_F(Host_Runtime, createsAndDestroysLeaveTheThreadCountAsItWas) {
    const size_t before = threadNames().size();
    ASSERT_EQ(0, Create("results"));
    EXPECT_TRUE(hosttest::WaitFor([] { return hasThread("processdone_thr"); }));
    ASSERT_EQ(0, ZVAI_Destroy(m_h));
    m_h = nullptr;
    for (int i = 0; i < 20; ++i) {
        zvai_interface_tag* h = nullptr;
        ASSERT_EQ(0, Create("results", nullptr, &h));
        ASSERT_EQ(0, ZVAI_Destroy(h));
    }
    EXPECT_TRUE(hosttest::WaitFor([&] { return threadNames().size() <= before; }));
}

TEST_F(Host_Runtime, destroyReturnsWhileAFeederIsBlockedOnAFullGraph) {
    ASSERT_EQ(0, Create("gated"));
    Ai()->active_wait_ms_ = 300;
    std::vector<TestPic> pics(400);  // more than the graph queues hold
    std::atomic<int> started{0}, finished{0}, accepted{0}, last{0};
    std::atomic<pid_t> tid{0};
    std::thread feeder([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        for (uint32_t i = 0; i < pics.size(); ++i) {
            pics[i] = {0, i};
            started.fetch_add(1);
            const int32_t r = Put(pics[i]);
            finished.fetch_add(1);
            if (r == 0) accepted.fetch_add(1);
            if (r != 0) {
                last.store(r);
                return;
            }
        }
    });
    // The gate holds the first picture; the graph's queues fill and the feeder waits in a put.
    const bool waiting = hosttest::WaitFor([&] {
        return m_ops.gate_waiting.load() >= 1 && started.load() == finished.load() + 1 &&
               tid.load() != 0 && threadSleeps(tid.load());
    });
    EXPECT_TRUE(waiting) << started.load() << " " << finished.load() << " "
                         << m_ops.gate_waiting.load();
    EXPECT_LT(started.load(), 400);
    // The destroy returns although the feeder still waits for room, and ends that wait. One that
    // does not return ends the run after a minute, which only a hang reaches (the instance and
    // the feeder cannot be left behind).
    zvai_interface_tag* h = m_h;
    std::future<int32_t> destroyed =
        std::async(std::launch::async, [h] { return ZVAI_Destroy(h); });
    if (destroyed.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fputs("the destroy does not return while a feeder waits\n", stderr);
        std::abort();
    }
    EXPECT_EQ(0, destroyed.get());
    m_h = nullptr;  // the feeder's put reads it until the destroy has ended it
    feeder.join();
    EXPECT_NE(0, last.load());
    EXPECT_TRUE(m_log->Contains("Wait for other API run end! running api cnt: "));
    // Every picture the pipeline took comes back, the one whose put waited for room too.
    EXPECT_TRUE(hosttest::WaitFor([&] { return m_ops.pictures_back.load() == accepted.load(); }))
        << m_ops.pictures_back.load() << " of " << accepted.load();
}

int32_t countException(void* ctx, void*) {
    ++*static_cast<int*>(ctx);
    return 0;
}

// The exception callback registered through a handle goes with the handle.
TEST_F(Host_Runtime, destroyForgetsTheHandlesExceptionCallback) {
    ASSERT_EQ(0, Create("results"));
    int calls = 0;
    zvai_except_cb_t rec{&countException, &calls, 600000, 600000};
    zvai_except_cb_t* p = &rec;
    ASSERT_EQ(0, m_h->RegisterExceptionCb(m_h, &p));
    zvpipe::ThreadTimeoutInfo info{};
    EXPECT_EQ(0, zvai::ExceptionCbFunc(nullptr, &info));
    EXPECT_EQ(1, calls);
    ASSERT_EQ(0, ZVAI_Destroy(m_h));
    m_h = nullptr;
    EXPECT_EQ(0, zvai::ExceptionCbFunc(nullptr, &info));
    EXPECT_EQ(1, calls);
}

TEST_F(Host_Runtime, teardownSaysOnEveryRoundThatItWaitsForARunningEntry) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    ai->active_wait_ms_ = 50;  // ten rounds of 5 ms before and ten after the flush
    {
        zvai::ActiveCallGuard inside(ai);
        EXPECT_EQ(zvpipe::kDeadlineExceeded, ZVAI_Destroy(m_h));
    }
    const std::string text = m_log->text();
    const std::string line = "Wait for other API run end! running api cnt: ";
    int rounds = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++rounds;
    EXPECT_EQ(20, rounds);
    EXPECT_EQ(0, ZVAI_Destroy(m_h));
    m_h = nullptr;
}

TEST_F(Host_Runtime, aResultWithoutItsOutputFailsAloneAndTheQueueGoesOn) {
    ASSERT_EQ(0, Create("holes"));
    std::vector<TestPic> pics(6);
    for (uint32_t i = 0; i < 6; ++i) {
        pics[i] = {1, i + 1};
        ASSERT_EQ(0, Put(pics[i]));
    }
    zvai::ZVAI* ai = Ai();
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->counters_.result_from_pipe.load() == 6; }));
    void* results[8];
    uint32_t n = 0;
    int32_t taken = 0;
    ASSERT_EQ(0, m_h->GetDetectResult(m_h, &n, results, &taken));
    ASSERT_EQ(5u, n);
    std::vector<uint32_t> frames;
    for (uint32_t i = 0; i < n; ++i) frames.push_back(static_cast<TestResult*>(results[i])->frame);
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 4, 5, 6}), frames);
    EXPECT_EQ(1, ai->counters_.result_missing.load());
    EXPECT_TRUE(m_log->Contains("] is nullptr!!"));
    ASSERT_EQ(0, m_h->ReleaseDetectResult(m_h, n, results));
    EXPECT_TRUE(hosttest::WaitFor([&] { return m_ops.pictures_back.load() == 6; }));
    EXPECT_EQ(-1, m_h->GetDetectResult(m_h, &n, results, &taken));
    EXPECT_EQ(0u, n);
}

// A picture check that CheckInputV2 leaves unhandled is asked of CheckInput: the base refuses it,
// and the activations it answers are carried out before the picture goes in, the first failing
// one ending the put.
TEST_F(Host_Runtime, aPictureCheckLeftToCheckInputAppliesItsActivationsFirst) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    m_ops.ClearEvents();
    TestPic pics[4] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}};
    m_ops.v1_check = 1;
    EXPECT_EQ(zvpipe::kUnimplemented, Put(pics[0]));
    m_ops.v1_check = 2;
    EXPECT_EQ(zvpipe::kInvalidArgument, Put(pics[1]));
    EXPECT_TRUE(m_log->Contains("Invalid cmd:"));
    EXPECT_TRUE(ai->input_camera_ids_.empty());  // neither picture was distributed
    EXPECT_TRUE(m_ops.Events().empty());
    m_ops.v1_check = 3;
    ASSERT_EQ(0, Put(pics[2]));
    const std::vector<std::string> events = m_ops.Events();
    const auto destroyed = std::find(events.begin(), events.end(), "destroy");
    ASSERT_NE(events.end(), destroyed);
    EXPECT_NE(events.end(), std::find(destroyed, events.end(), "create"));  // re-created after
    EXPECT_EQ(1u, ai->input_camera_ids_.count(0));
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->counters_.result_from_pipe.load() == 1; }));
    void* results[2] = {};
    uint32_t n = 0;
    int32_t taken = 0;
    ASSERT_EQ(0, m_h->GetDetectResult(m_h, &n, results, &taken));
    ASSERT_EQ(1u, n);
    EXPECT_EQ(3u, static_cast<TestResult*>(results[0])->frame);
    EXPECT_EQ(0, m_h->ReleaseDetectResult(m_h, n, results));
    // Each picture's check prepares the camera afresh, and the business hears of each re-create.
    ASSERT_EQ(0, Put(pics[3]));
    const std::vector<std::string> both = m_ops.Events();
    EXPECT_EQ(2, std::count(both.begin(), both.end(), "clear 0 0 0 0"));
    EXPECT_EQ(2, std::count(both.begin(), both.end(), "post_create_list emit_node"));
    m_ops.v1_check = 0;
    // The pictures live on this frame: the case ends only once the pipeline has handed both back.
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->counters_.result_from_pipe.load() == 2; }));
    ASSERT_EQ(0, m_h->GetDetectResult(m_h, &n, results, &taken));
    ASSERT_EQ(1u, n);
    EXPECT_EQ(4u, static_cast<TestResult*>(results[0])->frame);
    EXPECT_EQ(0, m_h->ReleaseDetectResult(m_h, n, results));
    EXPECT_TRUE(hosttest::WaitFor([&] { return m_ops.pictures_back.load() == 2; }));
}

TEST_F(Host_Runtime, synchronousGraphRefusesTheAsynchronousEntries) {
    ASSERT_EQ(0, Create("sync"));
    EXPECT_EQ(1, Ai()->exec_mode_);
    EXPECT_FALSE(hasThread("processdone_thr"));
    // The synchronous entry still waits on the policy semaphore; only the thread is left out.
    EXPECT_NE(nullptr, Ai()->policy_sem_);
    EXPECT_EQ(nullptr, Ai()->processdone_cc_.sem);
    TestPic pic{0, 1};
    EXPECT_EQ(zvpipe::kFailedPrecondition, Put(pic));
    EXPECT_TRUE(m_log->Contains("execution mode is sync_mode, can not uses async interface"));
}

TEST_F(Host_Runtime, pipeInformationAndBusinessUtilitiesOfARunningInstance) {
    ASSERT_EQ(0, Create("extract"));
    zvai::ZVAI* ai = Ai();
    zvai::PipeInfo& info = *ai->pipe_info_;
    std::vector<std::string> ops;
    ASSERT_EQ(0, info.GetOpList(ops));
    EXPECT_EQ((std::vector<std::string>{"count_node", "emit_node"}), ops);
    zvai::OpInfo op;
    ASSERT_EQ(0, info.GetOpInfo("count_node", &op));
    EXPECT_EQ("count", op.op_type);
    EXPECT_EQ(0, op.device_id);
    EXPECT_EQ(op.frame_size, op.min_frame_size);
    zvai::GraphInfo graph;
    ASSERT_EQ(0, info.GetGraphInfo(&graph));
    EXPECT_EQ(4, graph.max_camera_count);
    zvpipe::ZvPipe* handle = nullptr;
    EXPECT_EQ(0, info.GetZvpipeHandle(&handle));
    EXPECT_EQ(ai->pipe_.get(), handle);
    const zvpipe::GraphConfig* ori = nullptr;  // the graph as read, before the expansion
    EXPECT_EQ(0, info.GetGraphOriConfig(&ori));
    ASSERT_NE(nullptr, ori);
    EXPECT_EQ("extract", ori->graph_name);
    EXPECT_EQ(-1, info.Initialize(zvai::PipeInfoInitParam{}));
    EXPECT_TRUE(m_log->Contains("pipe_info has been inited! this init fail!"));

    zvai::BusinessUtils& utils = *ai->business_utils_;
    EXPECT_EQ((std::set<std::string>{"count", "emit"}), utils.GetTypeByControl(7));
    EXPECT_EQ((std::set<std::string>{"emit"}), utils.GetTypeByControl(9));
    EXPECT_TRUE(utils.GetTypeByControl(8).empty());
    EXPECT_EQ(R"({"names":["a","b"],"threshold":3})", utils.GetCreateJson("emit_node"));
    EXPECT_EQ("null", utils.GetCreateJson("count_node"));
    EXPECT_EQ("", utils.GetCreateJson("nope"));
    for (int32_t cam = 10; cam < 14; ++cam) EXPECT_EQ(0, utils.AttachCameraId(cam, 1));
    EXPECT_EQ(-1, utils.AttachCameraId(14, 1));
    EXPECT_EQ(-1, utils.AttachCameraId(10, 1));
    EXPECT_TRUE(utils.IsCameraIdAttached(11));
    utils.DetachCameraId(11);
    EXPECT_FALSE(utils.IsCameraIdAttached(11));
    EXPECT_EQ(0, utils.AttachCameraId(14, 1));
    uint8_t picture[128] = {};
    picture[0] = 8;
    EXPECT_EQ(2, utils.CheckImageInfo(picture, 20));
    EXPECT_EQ(0, utils.SetImageInfo(picture, 20));  // beyond the limit: image information adds
    EXPECT_EQ(1, utils.CheckImageInfo(picture, 20));
    picture[20] = 1;  // a byte the check does not compare
    EXPECT_EQ(1, utils.CheckImageInfo(picture, 20));
    picture[44] = 25;  // fps
    EXPECT_EQ(3, utils.CheckImageInfo(picture, 20));
}

// The business utilities take a camera's pipeline slot as the distribution does, and detaching the
// camera gives the slot back to the next new camera.
TEST_F(Host_Runtime, cameraSlotsAreTakenOnFirstSightAndFreedByDetach) {
    ASSERT_EQ(0, Create("extract"));
    zvai::ZVAI* ai = Ai();
    zvpipe::ZvpipeUtil* util = nullptr;
    ASSERT_EQ(0, ai->pipe_info_->GetZvpipeUtil(&util));
    ASSERT_NE(nullptr, util);
    zvai::BusinessUtils& utils = *ai->business_utils_;
    // All cameras (-1) take no slot.
    const auto before = util->CameraSlots();
    utils.GetAllOpNameByCameraId(-1);
    utils.GetOpNameByOpType("count", -1);
    EXPECT_EQ(before, util->CameraSlots());
    // The graph's four slots; a fifth camera finds none.
    for (int32_t cam : {7, 3, 9, 5, 11}) utils.GetAllOpNameByCameraId(cam);
    EXPECT_EQ((std::map<int32_t, int32_t>{{0, 7}, {1, 3}, {2, 9}, {3, 5}}), util->CameraSlots());
    ASSERT_TRUE(ai->DetachOpAndCamera({}, 7).ok());
    utils.GetAllOpNameByCameraId(11);
    EXPECT_EQ((std::map<int32_t, int32_t>{{0, 11}, {1, 3}, {2, 9}, {3, 5}}), util->CameraSlots());
}

// A camera's lookups reach the operator instance of the pipeline slot the camera took, not the
// instance whose camera id happens to equal the caller's.
TEST_F(Host_Runtime, aCamerasLookupsReachTheOperatorOfItsSlot) {
    ASSERT_EQ(0, Create("custom_two_slots"));
    zvai::BusinessUtils& utils = *Ai()->business_utils_;
    const std::string first = utils.GetOpNameByOpType("emit", 7);
    const std::string second = utils.GetOpNameByOpType("emit", 3);
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first, utils.GetOpNameByOpType("emit", 7));  // the slot stays the camera's
    EXPECT_EQ(std::vector<std::string>{first}, utils.GetAllOpNameByCameraId(7));
    EXPECT_EQ(std::vector<std::string>{second}, utils.GetAllOpNameByCameraId(3));
}

TEST_F(Host_Runtime, modelDirectoryResetRewritesEachPathAfterItsLastModelPart) {
    ASSERT_EQ(0, Create("results"));
    zvai::PipeInfo& info = *Ai()->pipe_info_;
    ASSERT_EQ(0, info.ResetPipeInfo({1, "/new"}));
    std::string dir;
    ASSERT_EQ(0, info.GetModelDir("od", &dir));
    EXPECT_EQ("/new/model/od", dir);
    ASSERT_EQ(0, info.GetModelDir("integration_io", &dir));
    EXPECT_EQ("/new" + hosttest::GraphDir(), dir);
    EXPECT_EQ(-1, info.GetModelDir("absent", &dir));
}

TEST_F(Host_Runtime, rectanglesScaleOntoTheThousandTwentyFourFrame) {
    struct Case {
        int16_t in[4];
        int32_t w, h;
        int16_t out[4];
    };
    const Case cases[] = {{{960, 540, 1919, 1079}, 1920, 1080, {512, 512, 1023, 1023}},
                          {{0, 0, 100, 100}, 0, 0, {0, 0, 0, 0}},
                          {{1, 0, 1, 0}, 1920, 1080, {1, 0, 1, 0}},  // 0.53 rounds up to 1
                          {{-10, 0, 10, 1}, 20, 2, {-511, 0, 512, 512}}};
    for (const Case& c : cases) {
        int16_t r[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        EXPECT_EQ(0, zvai::ScaleRectTo1024(r, c.w, c.h));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.out[i], r[i]) << c.w << " " << i;
    }
}

TEST_F(Host_Runtime, businessOperatorsByNameEachWithItsOwnPool) {
    auto a = zvai::CreateBusinessOpByName("HostTestBusiness");
    auto b = zvai::CreateBusinessOpByName(".HostTestBusiness");
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_NE(nullptr, a.value()->MemHandle());
    EXPECT_NE(a.value()->MemHandle(), b.value()->MemHandle());
    EXPECT_EQ(nullptr, a.value()->GetContext());
    auto none = zvai::CreateBusinessOpByName("NoSuchBusiness");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(zvpipe::kNotFound, none.status().code());
    EXPECT_NE(std::string::npos, none.status().ToString().find("name:NoSuchBusiness"));
}

TEST_F(Host_Runtime, batchGroupsShareIdsInOrderOfFirstAppearance) {
    ASSERT_EQ(0, Create("results"));
    struct Case {
        std::vector<int32_t> groups;
        std::vector<std::pair<uint32_t, uint32_t>> num_index;
        std::vector<int> same_as;  // position of the first packet with the same batch id
        bool one_by_one = false;   // put through the single-picture entry: groups are not read
    };
    const Case cases[] = {{{3, 3, 0}, {{2, 0}, {2, 1}, {1, 0}}, {0, 0, 2}},
                          {{5, 7, 5}, {{2, 0}, {1, 0}, {2, 1}}, {0, 1, 0}},
                          {{}, {}, {}},
                          {{4, 4}, {{1, 0}, {1, 0}}, {0, 1}, true}};
    zvai::ZVAI* ai = Ai();
    uint32_t frame = 0;
    std::vector<TestPic> pics(16);
    auto countLines = [&](size_t mark) {
        const std::string text = m_log->text();
        size_t n = 0;
        for (size_t at = text.find("set batch id:", mark); at != std::string::npos;
             at = text.find("set batch id:", at + 1))
            ++n;
        return n;
    };
    for (const Case& c : cases) {
        const size_t mark = m_log->text().size();
        std::vector<const zvvis_pic_v2_tag*> list;
        for (int32_t g : c.groups) {
            pics[frame] = {0, frame, g};
            list.push_back(reinterpret_cast<const zvvis_pic_v2_tag*>(&pics[frame++]));
        }
        if (c.one_by_one) {
            for (const zvvis_pic_v2_tag* pic : list) ASSERT_EQ(0, m_h->PutImage(m_h, pic));
        } else {
            ASSERT_EQ(0, m_h->PutMultiImage(m_h, static_cast<uint32_t>(list.size()), list.data()));
        }
        // The packets as they left the pipeline, in the order they were put.
        ASSERT_TRUE(hosttest::WaitFor(
            [&] { return ai->counters_.result_from_pipe.load() == static_cast<int>(frame); }));
        struct Batch {
            uint64_t id;
            uint32_t num, index;
        };
        std::vector<Batch> batches;
        {
            std::lock_guard<std::mutex> lock(ai->result_mutex_);
            for (size_t i = ai->result_que_.size() - c.groups.size(); i < ai->result_que_.size();
                 ++i) {
                const zvpipe::Packet& p = ai->result_que_.at(i);
                batches.push_back({p.batch_id(), p.batch_num(), p.batch_index()});
            }
        }
        ASSERT_EQ(c.groups.size(), batches.size());
        for (size_t i = 0; i < batches.size(); ++i) {
            EXPECT_EQ(c.num_index[i].first, batches[i].num) << i;
            EXPECT_EQ(c.num_index[i].second, batches[i].index) << i;
            EXPECT_EQ(batches[c.same_as[i]].id, batches[i].id) << i;
            if (c.same_as[i] == static_cast<int>(i) && i > 0) {
                EXPECT_GT(batches[i].id, batches[i - 1].id);
            }
        }
        // Only the packets of a group are announced with their numbers.
        size_t grouped = 0;
        for (int32_t g : c.groups) grouped += g != 0 && !c.one_by_one;
        EXPECT_EQ(grouped, countLines(mark));
    }
    // A grouped record whose mask step fails builds no packet and is not announced.
    auto mask = [](zvai_interface_tag*, void*) {};
    ASSERT_EQ(0, m_h->RegMaskAlgFuncCallBack(m_h, mask));
    const size_t mark = m_log->text().size();
    pics[frame] = {0, frame, 4, true};
    const zvvis_pic_v2_tag* bad = reinterpret_cast<const zvvis_pic_v2_tag*>(&pics[frame]);
    EXPECT_EQ(zvpipe::kInternal, m_h->PutMultiImage(m_h, 1, &bad));
    EXPECT_EQ(0u, countLines(mark));
    // A record of its own that fails ends the put: the records after it are not distributed.
    const int before = ai->counters_.result_from_pipe.load();
    pics[frame + 1] = {0, frame + 1, 0, true};
    pics[frame + 2] = {0, frame + 2};
    const zvvis_pic_v2_tag* two[2] = {reinterpret_cast<const zvvis_pic_v2_tag*>(&pics[frame + 1]),
                                      reinterpret_cast<const zvvis_pic_v2_tag*>(&pics[frame + 2])};
    EXPECT_EQ(zvpipe::kInternal, m_h->PutMultiImage(m_h, 2, two));
    pics[frame + 3] = {0, frame + 3};
    ASSERT_EQ(0, Put(pics[frame + 3]));
    ASSERT_TRUE(
        hosttest::WaitFor([&] { return ai->counters_.result_from_pipe.load() == before + 1; }));
    std::lock_guard<std::mutex> lock(ai->result_mutex_);
    EXPECT_EQ(frame + 3, ai->result_que_.at(ai->result_que_.size() - 1).frame_id());
    for (size_t i = 0; i < ai->result_que_.size(); ++i)
        EXPECT_NE(frame + 2, ai->result_que_.at(i).frame_id()) << i;
}

TEST_F(Host_Runtime, maskCallbackSeesTheFrameAndItsTypesAreSkipped) {
    // The result operator is never skipped: a graph whose operator is not one.
    ASSERT_EQ(0, Create("sleepy"));
    static const TestPic* s_expected;
    static int s_calls;
    s_calls = 0;
    auto mask = [](zvai_interface_tag*, void* arg) {
        auto* info = static_cast<zvai_mask_alg_info_t*>(arg);
        ++s_calls;
        if (info->frame != s_expected || info->input_num != 1 || info->op_type_num != 64 ||
            std::string(info->inputs[0].name) != "integration_io_article.frame")
            return;
        std::strcpy(info->op_types[0], "sleep");
        info->op_type_num = 1;
    };
    ASSERT_EQ(0, m_h->RegMaskAlgFuncCallBack(m_h, mask));
    TestPic pics[2] = {{0, 1}, {0, 2}};
    for (const TestPic& p : pics) {
        s_expected = &p;
        ASSERT_EQ(0, Put(p));
    }
    zvai::ZVAI* ai = Ai();
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->counters_.result_from_pipe.load() == 2; }));
    EXPECT_EQ(2, s_calls);
    void* results[4];
    uint32_t n = 0;
    int32_t taken = 0;
    EXPECT_EQ(-1, m_h->GetDetectResult(m_h, &n, results, &taken));  // the operator was skipped
    EXPECT_EQ(2, ai->counters_.result_missing.load());
    // Between calls the record is back in its reset state.
    EXPECT_EQ(0, ai->mask_alg_info_->op_type_num);
    EXPECT_EQ(nullptr, ai->mask_alg_info_->frame);
    EXPECT_EQ('\0', ai->mask_alg_info_->op_types[0][0]);
    EXPECT_TRUE(hosttest::WaitFor([&] { return m_ops.pictures_back.load() == 2; }));
}

TEST_F(Host_Runtime, maskRecordFrameAndSkippedTypesTable) {
    ASSERT_EQ(0, Create("sleepy"));
    zvai::ZVAI* ai = Ai();
    static void* s_frame;
    static int s_calls;
    static int32_t s_inputs;
    static int32_t s_filled;  // what the callback leaves in op_type_num
    auto mask = [](zvai_interface_tag*, void* arg) {
        auto* info = static_cast<zvai_mask_alg_info_t*>(arg);
        ++s_calls;
        s_frame = info->frame;
        s_inputs = info->input_num;
        if (s_filled > 0) std::strcpy(info->op_types[0], "sleep");
        info->op_type_num = s_filled;
    };
    ASSERT_EQ(0, m_h->RegMaskAlgFuncCallBack(m_h, mask));
    auto a = std::make_shared<int>(1), b = std::make_shared<int>(2);
    struct Case {
        const char* name;
        std::vector<zvpipe::MetaBufEntry> inputs;
        int32_t filled;
        int32_t result;
        int calls;
        void* frame;
        std::set<std::string> bypass;
    };
    const Case cases[] = {
        {"later_frame_wins", {{"x.frame", a}, {"y.frame", b}}, 1, 0, 1, b.get(), {"sleep"}},
        {"no_frame_item", {{"x.meta", a}}, 0, 0, 1, nullptr, {}},
        {"nothing_written", {{"x.frame", a}}, 64, 0, 1, a.get(), {"", "sleep"}},
        {"below_zero", {{"x.frame", a}}, -3, 0, 1, a.get(), {}},
        {"name_without_dot", {{"x.frame", a}, {"frame", b}}, 1, zvpipe::kInternal, 0, nullptr, {}},
        {"no_inputs", {}, 1, 0, 0, nullptr, {}},
    };
    for (const Case& c : cases) {
        s_calls = 0;
        s_frame = nullptr;
        s_inputs = -1;
        s_filled = c.filled;
        zvai::BusinessOpInput input;
        input.io = std::make_unique<zvpipe::OperatorIO>();
        input.io->inputs = c.inputs;
        const zvpipe::Status st = ai->MaskAlgFuncCallBack(input);
        EXPECT_EQ(c.result, st.code()) << c.name;
        EXPECT_EQ(c.calls, s_calls) << c.name;
        if (c.calls) {
            EXPECT_EQ(c.frame, s_frame) << c.name;
            EXPECT_EQ(static_cast<int32_t>(c.inputs.size()), s_inputs) << c.name;
        }
        EXPECT_EQ(c.bypass, input.io->bypass_op_types) << c.name;
        if (ai->mask_alg_info_) {  // back in its reset state for the next call
            EXPECT_EQ(0, ai->mask_alg_info_->op_type_num) << c.name;
            EXPECT_EQ(nullptr, ai->mask_alg_info_->frame) << c.name;
            EXPECT_EQ('\0', ai->mask_alg_info_->op_types[0][0]) << c.name;
        }
    }
    EXPECT_TRUE(m_log->Contains("there is no frame in metabuf pls check"));
}

TEST_F(Host_Runtime, businessVersionChecksTable) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    struct Case {
        const char* name;
        int32_t code;
        const char* line;
        const char* message = "";  // in the status
    };
    const Case cases[] = {
        {"HostMinorBusiness", 0, "business_version_minor check failed!"},
        {"HostMinorBusiness", 0, "zvpipe version check failed!"},
        {"HostOldBusiness", zvpipe::kInternal, "business_op_info.h check failed!"},
        {"HostFailingInfo", zvpipe::kInternal, "", "Get Check Func failed"},
        {"NoSuchInfo", zvpipe::kNotFound, ""}};
    for (const Case& c : cases) {
        std::map<int32_t, std::map<std::string, uint32_t>> versions;
        const size_t mark = m_log->text().size();
        const zvpipe::Status st = ai->CheckBusinessStaticInfo(c.name, versions);
        EXPECT_EQ(c.code, st.code()) << c.name;
        EXPECT_NE(std::string::npos, m_log->text().find(c.line, mark)) << c.line;
        EXPECT_NE(std::string::npos, st.ToString().find(c.message)) << c.name;
    }
    // Version 18.0 passes without the minor's warning.
    std::map<int32_t, std::map<std::string, uint32_t>> versions;
    const size_t mark = m_log->text().size();
    ASSERT_TRUE(ai->CheckBusinessStaticInfo("HostTestBusiness", versions).ok());
    const std::string after = m_log->text().substr(mark);
    EXPECT_NE(std::string::npos, after.find("business_version check success!"));
    EXPECT_EQ(std::string::npos, after.find("business_version_minor check failed!"));
    EXPECT_EQ("7", ai->business_version_.begin()->second.first);
    // The record holds the last business checked alone.
    EXPECT_EQ(1u, ai->business_version_.size());
    EXPECT_EQ(1u, ai->business_version_.count("HostTestBusiness"));
}

// The business files exactly the entries its record counts, unfiltered; without the operator-io
// header among them the set-up fails.
TEST_F(Host_Runtime, businessEntriesFiledAsCounted) {
    ASSERT_EQ(0, Create("results"));
    using Versions = std::map<int32_t, std::map<std::string, uint32_t>>;
    struct Case {
        const zvai::DependEntry* entries;
        int32_t count;
        bool ok;
        Versions filed;
    };
    const Case cases[] = {
        {kWithIo, 1, true, {{52, {{"B", 2}}}}},
        {kWithIo, 3, true, {{1, {{"B", 9}}}, {2, {{"B", 5}}}, {52, {{"B", 2}}}}},
        {kWithoutIo, 1, false, {{1, {{"B", 9}}}}},
        {nullptr, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        zvai::DependVersion record;
        record.entries = c.entries;
        record.count = c.count;
        Versions v;
        EXPECT_EQ(c.ok, Ai()->GetDependAlgVersionOfBusiness("B", record, v).ok());
        EXPECT_EQ(c.filed, v);
    }
}

TEST_F(Host_Runtime, headerDisagreementsGoToTheFaultMapAndOperatorIoOnesFail) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    std::map<int32_t, std::map<std::string, uint32_t>> v = {{1, {{"a", 9}, {"b", 8}}},
                                                            {3, {{"a", 7}, {"b", 7}}},
                                                            {52, {{"framework", 2}, {"a", 2}}},
                                                            {60, {{"x", 1}}}};
    bool ok = true;
    ai->fault_versions_.clear();
    ASSERT_TRUE(ai->CheckVersion(v, ok).ok());
    EXPECT_FALSE(ok);
    EXPECT_EQ(2u, ai->fault_versions_.size());
    EXPECT_EQ(1u, ai->fault_versions_.count(1));
    EXPECT_EQ(1u, ai->fault_versions_.count(60));
    EXPECT_TRUE(m_log->Contains("Alg Head File Version Check Failed"));
    EXPECT_TRUE(m_log->Contains("invalid alg category: "));
    EXPECT_TRUE(m_log->Contains("|od             | a"));  // category padded to 15
    EXPECT_TRUE(m_log->Contains("|UNKNOW         | x"));
    EXPECT_TRUE(ai->pipe_->HasDebugCmd("fault_alg_version"));
    // Agreeing headers set the flag, whatever it held before.
    v = {{52, {{"framework", 2}, {"a", 2}}}};
    ok = false;
    ASSERT_TRUE(ai->CheckVersion(v, ok).ok());
    EXPECT_TRUE(ok);
    v = {{52, {{"framework", 2}, {"a", 3}}}};
    EXPECT_EQ(zvpipe::kInternal, ai->CheckVersion(v, ok).code());
    EXPECT_TRUE(m_log->Contains("Operator io head file version Check Failed"));
    // A header already in the fault map keeps the participants of its first failure.
    v = {{1, {{"c", 1}, {"d", 2}}}};
    ASSERT_TRUE(ai->CheckVersion(v, ok).ok());
    EXPECT_EQ((std::map<std::string, uint32_t>{{"a", 9}, {"b", 8}}), ai->fault_versions_[1]);
}

// Each operator files its own header's major and the majors of the headers of the categories the
// graph has.
TEST_F(Host_Runtime, operatorHeadersFiledByMajorForTheGraphsCategories) {
    ASSERT_EQ(0, Create("extract"));
    std::map<int32_t, std::map<std::string, uint32_t>> v;
    ASSERT_TRUE(Ai()->GetAlgDependVersion(v).ok());
    const std::map<std::string, uint32_t> nine = {{"count_node", 9}, {"emit_node", 9}};
    const std::map<std::string, uint32_t> two = {{"count_node", 2}, {"emit_node", 2}};
    EXPECT_EQ(nine, v[1]);
    EXPECT_EQ(two, v[52]);
    EXPECT_EQ(0u, v.count(2));
    // The operators' names widen the name column of the version tables.
    Ai()->max_name_len_ = 0;
    v.clear();
    ASSERT_TRUE(Ai()->GetAlgDependVersion(v).ok());
    EXPECT_EQ(static_cast<int32_t>(std::string("count_node").size()), Ai()->max_name_len_);
}

// Only operator nodes are asked for their headers: a merge node is neither asked nor adds its
// (empty) category, so a header the operator-type table has no row for stays out of the map,
// while an operator's own header is filed whatever its id.
TEST_F(Host_Runtime, onlyOperatorNodesAreAskedForTheirHeaders) {
    ASSERT_EQ(0, Create("merged"));
    using Versions = std::map<int32_t, std::map<std::string, uint32_t>>;
    const std::map<std::string, uint32_t> nine = {{"count_node", 9}, {"emit_node", 9}};
    const std::map<std::string, uint32_t> two = {{"count_node", 2}, {"emit_node", 2}};
    struct Case {
        int answer;
        Versions filed;
    };
    const Case cases[] = {
        {1, {{1, nine}, {52, two}}},
        {2, {{1, nine}, {52, two}, {60, nine}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        m_ops.depend_answer = c.answer;
        const size_t mark = m_log->text().size();
        Versions v;
        ASSERT_TRUE(Ai()->GetAlgDependVersion(v).ok());
        EXPECT_EQ(c.filed, v);
        const std::string lines = m_log->text().substr(mark);
        EXPECT_EQ(std::string::npos, lines.find("merge_node")) << lines;
        EXPECT_NE(std::string::npos, lines.find("ctrl.op_name: count_node cmd: 18")) << lines;
    }
}

// An operator that refuses the query or leaves the record unfilled is left out with a warning;
// the operators after it are still filed.
TEST_F(Host_Runtime, anOperatorWithoutHeadersIsLeftOut) {
    ASSERT_EQ(0, Create("merged"));
    using Versions = std::map<int32_t, std::map<std::string, uint32_t>>;
    const Versions filed = {{1, {{"emit_node", 9}}}, {52, {{"emit_node", 2}}}};
    const std::pair<int, const char*> cases[] = {
        {3,
         "alg  count_node  control(cmd:ZVPIPE_CMD_COMM_GET_DEPEND_VERSION) get alg depend version "
         "failed ret is:  -1"},
        {4,
         "alg  count_node  control(cmd:ZVPIPE_CMD_COMM_GET_DEPEND_VERSION) get invalied op_param "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        m_ops.depend_answer = c.first;
        const size_t mark = m_log->text().size();
        Versions v;
        ASSERT_TRUE(Ai()->GetAlgDependVersion(v).ok());
        EXPECT_EQ(filed, v);
        EXPECT_NE(std::string::npos, m_log->text().find(c.second, mark))
            << m_log->text().substr(mark);
    }
}

// At set-up, an operator-io header that disagrees with the host's fails the instance; another
// header that disagrees is only kept in the fault map.
TEST_F(Host_Runtime, setUpFailsOnlyOnAnOperatorIoDisagreement) {
    m_ops.depend_answer = 5;
    EXPECT_EQ(-13, Create("extract"));
    EXPECT_TRUE(m_log->Contains("Operator io head file version Check Failed"));
    m_ops.depend_answer = 6;
    ASSERT_EQ(0, Create("extract"));
    EXPECT_EQ(1u, Ai()->fault_versions_.size());
    EXPECT_EQ((std::map<std::string, uint32_t>{{"count_node", 8}, {"emit_node", 9}}),
              Ai()->fault_versions_[1]);
    EXPECT_TRUE(m_log->Contains("Alg Head File Version Check Failed"));
    // The console command prints the failed header's participants.
    const size_t mark = m_log->text().size();
    std::string word = "fault_alg_version";
    char* argv[] = {&word[0]};
    EXPECT_TRUE(Ai()->pipe_->Debug(1, argv).ok());
    EXPECT_NE(std::string::npos, m_log->text().find("|od             | count_node", mark))
        << m_log->text().substr(mark);
}

TEST_F(Host_Runtime, operatorVersionsJoinTheBusinessRow) {
    ASSERT_EQ(0, Create("extract"));
    zvai::ZVAI* ai = Ai();
    ASSERT_EQ(1u, ai->business_version_.size());
    ASSERT_TRUE(ai->CollectOperatorVersions().ok());
    ASSERT_EQ(3u, ai->business_version_.size());
    EXPECT_EQ(std::make_pair(std::string("alg-1.0"), std::string("unknown")),
              ai->business_version_["emit_node"]);
    EXPECT_EQ(std::make_pair(std::string("count-1.1"), std::string("sdk-2.0")),
              ai->business_version_["count_node"]);
    EXPECT_EQ(std::make_pair(std::string("7"), std::string("unknown")),
              ai->business_version_["HostTestBusiness"]);
    // A row already there keeps its values.
    ai->business_version_["emit_node"] = {"kept", "kept"};
    ASSERT_TRUE(ai->CollectOperatorVersions().ok());
    EXPECT_EQ(std::make_pair(std::string("kept"), std::string("kept")),
              ai->business_version_["emit_node"]);
    // Only operator nodes are asked: a merge node gets no row.
    ASSERT_EQ(0, ZVAI_Destroy(m_h));
    m_h = nullptr;
    ASSERT_EQ(0, Create("merged"));
    ASSERT_TRUE(Ai()->CollectOperatorVersions().ok());
    EXPECT_EQ(3u, Ai()->business_version_.size());
    EXPECT_EQ(0u, Ai()->business_version_.count("merge_node"));
}

// The version print asks the operators only while the table holds the business row alone; a
// refused request leaves both versions unknown, whatever the operator wrote into its answer.
TEST_F(Host_Runtime, versionPrintCollectsWhileOnlyTheBusinessRowIsThere) {
    ASSERT_EQ(0, Create("sleepy"));
    zvai::ZVAI* ai = Ai();
    ASSERT_EQ(1u, ai->business_version_.size());
    const auto unknown = std::make_pair(std::string("unknown"), std::string("unknown"));
    ai->PrintAlgVersion("all", "", 0);
    ASSERT_EQ(2u, ai->business_version_.size());
    EXPECT_EQ(unknown, ai->business_version_["sleep_node"]);
    // Two rows: the print asks nobody.
    ai->business_version_.erase("sleep_node");
    ai->business_version_["other"] = {"x", "y"};
    ai->PrintAlgVersion("all", "", 0);
    EXPECT_EQ(0u, ai->business_version_.count("sleep_node"));
    // Back to the business row alone: the next print asks again.
    ai->business_version_.erase("other");
    ai->PrintAlgVersion("all", "", 0);
    EXPECT_EQ(unknown, ai->business_version_["sleep_node"]);
}

// Every row of the tables: the 28 outputs whose structure is not named after their key, the
// 47 that are ("<key without _out>" between "zvpipe_output_" and "_t"), the 52 operator types by
// id and the three classes of control commands.
TEST_F(Host_Runtime, tablesOfOutputKeysAndOperatorTypes) {
    const std::pair<const char*, const char*> named[] = {
        {"ot_out", "zvpipe_output_mot_fused_t"},
        {"tba_out", "zvpipe_event_t"},
        {"pretba_out", "zvpipe_pre_event_t"},
        {"func_out", "zvpipe_output_func_ocr_t"},
        {"frame", "zvivs_pic_v2_t"},
        {"frame_rect", "zvpipe_rect_t"},
        {"json_file", "string"},
        {"tba_callback", "zvpipe_tba_callback_infor_t"},
        {"frame_background", "zvivs_pic_v2_t"},
        {"point_cloud", "zvpipe_output_point_cloud_t"},
        {"audio", "zvivs_audio_buffer_t"},
        {"frame_ir", "zvivs_ir_image_t"},
        {"rule_cfg", "zvivs_rule_cfg_t"},
        {"obj_multi", "zvpipe_obj_multi_t"},
        {"os_seq_seg_out", "zvivs_alg_obj_seq_seg_output_t"},
        {"general_filter", "zvpipe_output_general_filter_t"},
        {"rb_out", "zvpipe_output_relation_t"},
        {"db_cfg_info", "zvivs_algorithm_active_db_s"},
        {"frame_signal", "zvivs_signal_1d_t"},
        {"frame_region", "zvivs_region_cfg_t"},
        {"color_range", "zvivs_color_component_range_t"},
        {"rsi_frame", "zvivs_rsi_frame_in_t"},
        {"multidata_out", "zvivs_input_t"},
        {"frame_radar", "zvivs_radar_frame_t"},
        {"frame_ais", "zvivs_ais_frame_t"},
        {"func_out_ba", "zvpipe_output_func_ba_t"},
        {"rsi_multi_bands", "zvivs_rsi_multi_band_data_s"},
        {"frame_improc", "zvivs_pic_v2_t"}};
    for (const auto& o : named) EXPECT_EQ(o.second, zvai::OutputStructName(o.first)) << o.first;
    const char* const byRule[] = {"od",
                                  "oc",
                                  "os",
                                  "com_obj",
                                  "keypoint",
                                  "md",
                                  "its",
                                  "sp",
                                  "vqa",
                                  "cache",
                                  "ig",
                                  "tu",
                                  "qbic",
                                  "rpc",
                                  "calib",
                                  "ad",
                                  "vote",
                                  "traffic_rule",
                                  "sp_seq",
                                  "multisensor_fusion",
                                  "multisensor_predict",
                                  "rsi_os",
                                  "rsi_cd",
                                  "rsi_preproc",
                                  "rsi_postproc",
                                  "rsi_elevation",
                                  "rsi_fusion",
                                  "background",
                                  "trascene_reconstruct",
                                  "stereo",
                                  "passenger_flow_batch",
                                  "worldmodeling",
                                  "multisensor_calib_refine",
                                  "rv_flow",
                                  "radar_ot",
                                  "ora",
                                  "traffic_result_manage",
                                  "rsi_func",
                                  "rsi_obj_location",
                                  "rsi_match",
                                  "rsi_tile_compose",
                                  "rsi_tile_generate",
                                  "rsi_tile_select",
                                  "rsi_vector_dissolve",
                                  "rsi_vector_region_transform",
                                  "rsi_vectorize",
                                  "uav_calibrate"};
    ASSERT_EQ(47u, sizeof byRule / sizeof byRule[0]);
    for (const char* stem : byRule)
        EXPECT_EQ(std::string("zvpipe_output_") + stem + "_t",
                  zvai::OutputStructName(std::string(stem) + "_out"))
            << stem;
    for (const char* absent : {"nothing", "_out", "detect_result", "frame_out"})
        EXPECT_EQ("", zvai::OutputStructName(absent)) << absent;

    const char* const types[] = {"unknow",
                                 "od",
                                 "ot",
                                 "oc",
                                 "os",
                                 "keypoint",
                                 "sp",
                                 "tba",
                                 "integration_op_pre_pelk",
                                 "integration_op_result_pelk",
                                 "func_ocr",
                                 "md",
                                 "tba_pre",
                                 "tba_pre_filter",
                                 "its",
                                 "qbic",
                                 "adapter_pelk",
                                 "vqa",
                                 "C3D",
                                 "image_cache",
                                 "mtmc",
                                 "ig",
                                 "multisensor_fusion",
                                 "tu",
                                 "rpc",
                                 "calibration",
                                 "ad",
                                 "vote_pelk",
                                 "traffic_rule_pelk",
                                 "rb",
                                 "rsi_cd",
                                 "rsi_elevation",
                                 "rsi_fusion",
                                 "background",
                                 "scene",
                                 "rsi_preproc",
                                 "rsi_postproc",
                                 "rsi_os",
                                 "stereo",
                                 "passenger_flow_batch",
                                 "ora",
                                 "func_ba",
                                 "rsi_func",
                                 "rsi_obj_location",
                                 "rsi_match",
                                 "rsi_tile_select",
                                 "rsi_tile_compose",
                                 "rsi_tile_generate",
                                 "rsi_ector_dissolve",
                                 "rsi_vectorize",
                                 "rsi_vector_region_transform",
                                 "uav_calibrate"};
    ASSERT_EQ(52u, sizeof types / sizeof types[0]);
    for (int32_t id = 0; id < 52; ++id) EXPECT_EQ(types[id], zvai::OpTypeName(id)) << id;
    EXPECT_EQ("", zvai::OpTypeName(53));
    EXPECT_EQ("", zvai::OpTypeName(-1));
    zvai::AddOperatorIoRow();
    zvai::AddOperatorIoRow();
    EXPECT_EQ("operator_io", zvai::OpTypeName(52));
    // The addition touches no other row.
    for (int32_t id = 0; id < 52; ++id) EXPECT_EQ(types[id], zvai::OpTypeName(id)) << id;
    EXPECT_EQ("", zvai::OpTypeName(53));

    const std::set<int32_t> noInstance{0x8015, 0x8016, 0x801A},
        instance{0x8010, 0x8011, 0x8017, 0x8019}, hostOperator{0x8011, 0x8015, 0x8018};
    for (int32_t cmd = 0x7ff0; cmd <= 0x8030; ++cmd) {
        EXPECT_EQ(noInstance.count(cmd) == 1, zvai::IsNoInstanceCommand(cmd)) << cmd;
        EXPECT_EQ(instance.count(cmd) == 1, zvai::IsInstanceCommand(cmd)) << cmd;
        EXPECT_EQ(hostOperator.count(cmd) == 1, zvai::IsHostOperatorCommand(cmd)) << cmd;
    }
}

TEST_F(Host_Runtime, aFailedTeardownKeepsTheHandleAndASecondOneFinishes) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    auto* business = dynamic_cast<hosttest::RecordingBusiness*>(ai->business_op_.get());
    ASSERT_NE(nullptr, business);
    business->destroy_answer = zvpipe::Status(zvpipe::kInternal, "destroy refused");
    TestPic pic{0, 1};
    ASSERT_EQ(0, Put(pic));
    m_ops.ClearEvents();
    EXPECT_EQ(zvpipe::kInternal, ZVAI_Destroy(m_h));
    EXPECT_EQ(ai, zvai::InstanceOf(m_h));
    // The data of every camera was flushed before the business operator was asked to go.
    const std::vector<std::string> events = m_ops.Events();
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "clear 0 0 0 -1"));
    EXPECT_EQ(0u, ai->QueuedResults());
    {
        std::lock_guard<std::mutex> lock(ai->result_mutex_);
        EXPECT_FALSE(ai->accepting_);  // late pipeline results are no longer queued
    }
    EXPECT_FALSE(ai->async_enable_);
    EXPECT_EQ(nullptr, ai->pipe_);  // the step done before the failing one stays done
    EXPECT_NE(0, Put(pic));         // admissions stay closed
    EXPECT_TRUE(hosttest::WaitFor([&] { return m_ops.pictures_back.load() == 1; }));
    business->destroy_answer = zvpipe::OkStatus;
    EXPECT_EQ(0, ZVAI_Destroy(m_h));
    m_h = nullptr;
}

// A graph run by the neural runtime leaves the counting of released frames to the host: its
// business operator gets a record that hands each frame back to the application and then counts
// it for the frame's camera; any other graph's business gets the application's record as it is.
TEST_F(Host_Runtime, aNeuralRuntimeGraphReleasesFramesThroughTheCountingRecord) {
    struct App {
        int frames = 0;
        void* last = nullptr;
        static int32_t frame(void* user, void* const* pics, uint32_t n) {
            auto* app = static_cast<App*>(user);
            app->frames += static_cast<int>(n);
            app->last = pics[0];
            return 0;
        }
    };
    for (const char* graph : {"results", "nnruntime"}) {
        const bool counted = std::string(graph) == "nnruntime";
        zvai_interface_tag* h = nullptr;
        ASSERT_EQ(0, Create(graph, nullptr, &h)) << graph;
        zvai::ZVAI* ai = zvai::InstanceOf(h);
        EXPECT_EQ(counted, ai->nnruntime_) << graph;
        auto* business = dynamic_cast<hosttest::RecordingBusiness*>(ai->business_op_.get());
        ASSERT_NE(nullptr, business);
        App app;
        zvai_release_cb_t rec{};
        rec.release_frame = &App::frame;
        rec.user = &app;
        ASSERT_EQ(0, h->RegReleaseFrameCallBack(h, &rec)) << graph;
        const zvai_release_cb_t given = business->given;
        if (!counted) {
            EXPECT_EQ(0, std::memcmp(&rec, &given, sizeof rec)) << graph;
        } else {
            EXPECT_EQ(static_cast<void*>(ai), given.user);
            ASSERT_NE(nullptr, given.release_frame);
            EXPECT_NE(&App::frame, given.release_frame);
            // One frame in for camera 2; its release through the record balances the camera.
            ai->pipe_->RecordFrameCnt(2, false);
            uint8_t picture[64] = {};
            picture[24] = 2;
            void* pics[1] = {picture};
            EXPECT_EQ(0, given.release_frame(given.user, pics, 1));
            EXPECT_EQ(1, app.frames);
            EXPECT_EQ(static_cast<void*>(picture), app.last);
            zvpipe::PipeCtrlParam wait;
            wait.camera_id = 2;
            wait.wait_limit_ms = 5000;
            EXPECT_TRUE(ai->pipe_->Control(zvpipe::ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
        }
        EXPECT_EQ(0, ZVAI_Destroy(h)) << graph;
    }
}

TEST_F(Host_Runtime, processDataReturnsOneResultPerRecord) {
    for (const char* graph : {"custom", "sync"}) {
        zvai_interface_tag* h = nullptr;
        ASSERT_EQ(0, Create(graph, nullptr, &h)) << graph;
        TestPic pics[3] = {{2, 1}, {2, 2}, {2, 3}};
        const void* data[3] = {&pics[0], &pics[1], &pics[2]};
        void* results[3] = {};
        uint32_t count = 3;
        ASSERT_EQ(0, h->ProcessData(h, &count, data, results)) << graph;
        std::set<uint32_t> frames;
        for (void* r : results) frames.insert(static_cast<TestResult*>(r)->frame);
        EXPECT_EQ((std::set<uint32_t>{1, 2, 3}), frames) << graph;
        EXPECT_EQ(0, h->ReleaseCustomResult(h, 3, results));
        count = 0;
        EXPECT_EQ(0, h->ProcessData(h, &count, data, results));
        EXPECT_EQ(0, ZVAI_Destroy(h));
    }
    EXPECT_TRUE(hosttest::WaitFor([&] { return m_ops.pictures_back.load() == 6; }));
}

// A camera beyond the graph's camera slots fails the pipeline's run: the waiting ProcessData
// call answers -1 with the results it got, later inputs are refused at once, and the instance
// is destroyed.
TEST_F(Host_Runtime, aCameraWithoutASlotEndsTheRunAndNothingWaitsForIt) {
    zvai_interface_tag* h = nullptr;
    ASSERT_EQ(0, Create("custom_two_slots", nullptr, &h));
    TestPic pics[3] = {{0, 1}, {1, 2}, {3, 3}};  // camera 3 finds both slots taken
    const void* data[3] = {&pics[0], &pics[1], &pics[2]};
    void* results[3] = {};
    uint32_t count = 3;
    std::atomic<bool> done{false};
    int32_t rc = 0;
    std::thread caller([&] {
        rc = h->ProcessData(h, &count, data, results);
        done.store(true);
    });
    if (!hosttest::WaitFor([&] { return done.load(); }, 10000)) {
        // The call would wait for ever: the instance stays with it.
        ADD_FAILURE() << "ProcessData still waits for a result the failed run never gives";
        caller.detach();
        return;
    }
    caller.join();
    EXPECT_EQ(-1, rc);
    EXPECT_LE(count, 2u);
    EXPECT_TRUE(m_log->Contains("camera_id > -1"));
    EXPECT_EQ(0, h->ReleaseCustomResult(h, count, results));
    TestPic later{0, 4};
    EXPECT_NE(0, h->PutImage(h, reinterpret_cast<const zvvis_pic_v2_tag*>(&later)));
    EXPECT_EQ(0, ZVAI_Destroy(h));
    EXPECT_TRUE(hosttest::WaitFor([&] { return m_ops.pictures_back.load() == 4; }));
}

zvai::BusinessOpOption ctrlOption(const std::string& op, int32_t cmd, int32_t cont = 0,
                                  std::shared_ptr<void> param = nullptr) {
    zvai::BusinessOpOption o;
    o.type = 2;
    o.ctrl.op_name = op;
    o.ctrl.cmd = cmd;
    o.ctrl.op_is_cont_ctrl = cont;
    o.ctrl.op_param = std::move(param);
    return o;
}
zvai::BusinessOpOption activeOption(const std::string& op, int32_t cmd, int32_t camera) {
    zvai::BusinessOpOption o;
    o.type = 1;
    o.active.op_name = op;
    o.active.cmd = cmd;
    o.active.camera_id = camera;
    o.active.op_param = creationRecord();
    return o;
}
size_t countControls(int32_t cmd) {
    size_t n = 0;
    for (const std::string& e : g_ops->Events()) n += e == "control " + std::to_string(cmd);
    return n;
}

TEST_F(Host_Runtime, cameraCountsAndDepthWithAndWithoutAnInstance) {
    const std::string file = graphFile("counts.json");
    int32_t most = -1;
    zvai::zvai_ctrl_max_camera_tag rec{0, 0, file.c_str(), &most};
    EXPECT_EQ(0, ZVAI_Control(nullptr, zvai::ZVAI_CTRL_GET_MAX_CAMERA_CNT, &rec));
    EXPECT_EQ(8, most);
    const std::string missing = m_root.path() + "/none.json";
    rec.graph_file = missing.c_str();
    EXPECT_EQ(-1, ZVAI_Control(nullptr, zvai::ZVAI_CTRL_GET_MAX_CAMERA_CNT, &rec));
    const std::string empty = m_root.path() + "/empty.json";  // no graph: no camera
    std::ofstream(empty) << R"({"graph": []})";
    rec.graph_file = empty.c_str();
    EXPECT_EQ(0, ZVAI_Control(nullptr, zvai::ZVAI_CTRL_GET_MAX_CAMERA_CNT, &rec));
    EXPECT_EQ(0, most);
    // A document the pipeline refuses answers the refusal's code and leaves the count alone.
    const std::string refused = m_root.path() + "/refused.json";
    std::ofstream(refused) << R"({"graph": 5})";
    rec.graph_file = refused.c_str();
    most = 7;
    EXPECT_EQ(zvpipe::kInvalidArgument,
              ZVAI_Control(nullptr, zvai::ZVAI_CTRL_GET_MAX_CAMERA_CNT, &rec));
    EXPECT_EQ(7, most);
    ASSERT_EQ(0, Create("counts_a", nullptr, nullptr, file.c_str()));
    int32_t depth = 0, cameras = 0;
    EXPECT_EQ(0, ZVAI_Control(m_h, zvai::ZVAI_CTRL_GET_ASYNC_DEPTH, &depth));
    EXPECT_EQ(0, ZVAI_Control(m_h, zvai::ZVAI_CTRL_GET_GRAPH_MAX_CAMERA_CNT, &cameras));
    EXPECT_EQ(3, depth);
    EXPECT_EQ(4, cameras);
    EXPECT_TRUE(m_ops.post_ctrls.empty());  // the host's own commands never reach the business
}

TEST_F(Host_Runtime, flushOfOneCameraWhileAFeederIsBlocked) {
    ASSERT_EQ(0, Create("sleepy"));
    zvai::ZVAI* ai = Ai();
    std::vector<TestPic> pics(50);
    std::atomic<bool> flush_started{false};
    std::atomic<int> accepted[2] = {};
    std::thread feeder([&] {
        for (uint32_t i = 0; i < pics.size(); ++i) {
            pics[i] = {static_cast<int32_t>(i % 2), i};
            if (pics[i].camera == 1 && flush_started.load()) continue;
            if (Put(pics[i]) == 0) accepted[pics[i].camera].fetch_add(1);
        }
    });
    ASSERT_TRUE(
        hosttest::WaitFor([&] { return ai->counters_.result_from_pipe.load() >= 6; }, 5000));
    flush_started.store(true);
    zvai::zvai_ctrl_flush_tag flush{};
    flush.mode = 0;
    flush.camera_id = 1;
    ASSERT_EQ(0, ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_FLUSH, &flush));
    {
        std::lock_guard<std::mutex> lock(ai->result_mutex_);
        for (size_t i = 0; i < ai->result_que_.size(); ++i)
            EXPECT_NE(1, ai->result_que_.at(i).camera_id());
    }
    EXPECT_EQ(accepted[1].load(), m_ops.back_of_camera[1].load());
    EXPECT_EQ(0u, ai->input_camera_ids_.count(1));
    flush.mode = 2;
    EXPECT_EQ(zvpipe::kInvalidArgument, ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_FLUSH, &flush));
    feeder.join();
    ASSERT_TRUE(hosttest::WaitFor(
        [&] {
            return static_cast<int>(ai->QueuedResults()) + m_ops.back_of_camera[1].load() >=
                   accepted[0] + accepted[1];
        },
        5000));
    void* results[64];
    uint32_t n = 0;
    int32_t all = 0;
    ASSERT_EQ(0, m_h->GetDetectResult(m_h, &n, results, &all));
    uint32_t last = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const auto* r = static_cast<const TestResult*>(results[i]);
        EXPECT_EQ(0, r->camera);
        EXPECT_TRUE(i == 0 || r->frame > last);
        last = r->frame;
    }
    EXPECT_EQ(static_cast<uint32_t>(accepted[0].load()), n);
    EXPECT_EQ(0, m_h->ReleaseDetectResult(m_h, n, results));
}

// A put that waits for room in a full graph holds the input lock a flush needs. A full flush of
// another camera drains only that camera ahead of the lock and a data-only flush drains nothing:
// every picture of the waiting camera still becomes a result. A full flush of every camera
// drains the waiting camera too, so the put goes through before the graph moves on.
TEST_F(Host_Runtime, aFlushBehindAWaitingPutKeepsTheOtherCamerasPictures) {
    struct Row {
        int32_t mode;
        int32_t camera;
        bool pipeline_flushed_ahead;
        bool put_freed;  // the waiting put is drained free; its camera's queued pictures go
    };
    const Row rows[] = {{0, 3, true, false}, {1, 0, false, false}, {0, -1, true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mode << " " << row.camera);
        m_ops.gate_open = false;
        m_ops.gate_waiting = 0;
        m_ops.gate_limit_ms = 20000;
        ASSERT_EQ(0, Create("gated"));
        zvai::ZVAI* ai = Ai();
        const size_t mark = m_log->text().size();
        auto flushedAhead = [&] {
            return m_log->text().find("flush total once", mark) != std::string::npos;
        };
        std::vector<TestPic> pics;  // more than the graph queues hold
        for (uint32_t i = 0; i < 400; ++i) pics.push_back({0, i});
        const size_t n = pics.size();
        std::atomic<int> accepted{0};
        std::thread feeder([&] {
            for (const TestPic& p : pics)
                if (Put(p) == 0) accepted.fetch_add(1);
        });
        const bool waiting = hosttest::WaitFor([&] { return ai->pipe_->PutWaitsForRoom(); }, 5000);
        const int before = accepted.load();  // the feeder is inside its put
        zvai::zvai_ctrl_flush_tag flush{};
        flush.mode = row.mode;
        flush.camera_id = row.camera;
        std::atomic<int32_t> answer{-100};
        std::thread flusher([&] { answer = ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_FLUSH, &flush); });
        EXPECT_TRUE(waiting) << accepted.load();
        EXPECT_EQ(row.pipeline_flushed_ahead,
                  hosttest::WaitFor(flushedAhead, row.pipeline_flushed_ahead ? 5000 : 1000));
        // While the gate still holds the graph, only a drain of the waiting camera frees the put.
        EXPECT_EQ(row.put_freed, hosttest::WaitFor([&] { return accepted.load() > before; },
                                                   row.put_freed ? 5000 : 500));
        m_ops.gate_open = true;
        flusher.join();
        feeder.join();
        EXPECT_EQ(0, answer.load());
        EXPECT_EQ(n, static_cast<size_t>(accepted.load()));
        if (!row.put_freed) {
            EXPECT_TRUE(hosttest::WaitFor([&] { return ai->QueuedResults() == n; }, 5000))
                << ai->QueuedResults();
            EXPECT_EQ(0, m_ops.pictures_back.load());
        }
        if (row.mode == 1) {
            EXPECT_FALSE(flushedAhead());
        }
        ASSERT_EQ(0, ZVAI_Destroy(m_h));
        m_h = nullptr;
        EXPECT_TRUE(hosttest::WaitFor([&] { return m_ops.pictures_back.load() == int(n); }));
        m_ops.pictures_back = 0;
    }
}

// A full flush behind an input lock that no waiting put holds drains nothing ahead of the lock:
// the graph keeps working through its queues until the flush itself runs.
TEST_F(Host_Runtime, aFlushBehindALockWithoutAWaitingPutDrainsNothingAhead) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    const size_t mark = m_log->text().size();
    std::unique_lock<std::timed_mutex> held(ai->input_mutex_);
    zvai::zvai_ctrl_flush_tag flush{};
    flush.mode = 0;
    flush.camera_id = -1;
    std::atomic<int32_t> answer{-100};
    std::thread flusher([&] { answer = ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_FLUSH, &flush); });
    // Several rounds of the flush's wait for the lock pass.
    EXPECT_FALSE(hosttest::WaitFor([&] { return answer.load() != -100; }, 500));
    EXPECT_EQ(std::string::npos, m_log->text().find("flush total once", mark));
    EXPECT_EQ(std::string::npos, m_log->text().find("a put waits for room", mark));
    held.unlock();
    flusher.join();
    EXPECT_EQ(0, answer.load());
    EXPECT_NE(std::string::npos, m_log->text().find("flush total once", mark));
}

// The graph's extraction rules seed the all-cameras entry: the graph-wide one under the empty
// type, then each node's under its type, where the first node of a type keeps its rule.
TEST_F(Host_Runtime, extractionDefaultsFromTheGraphKeepTheFirstRulePerType) {
    ASSERT_EQ(0, Create("extract_twice"));
    zvai::ZVAI* ai = Ai();
    ASSERT_EQ(1u, ai->extract_frame_info_.count(-1));
    const auto& configs = ai->extract_frame_info_.at(-1).op_type_configs;
    ASSERT_EQ(3u, configs.size());
    EXPECT_EQ(5, configs.at("").in_cnt);
    EXPECT_EQ(3, configs.at("count").in_cnt);
    EXPECT_EQ(1, configs.at("count").out_cnt);
    EXPECT_EQ(9, configs.at("emit").in_cnt);
    EXPECT_EQ(std::set<std::string>{"count"}, ai->all_op_types_);
}

// Without a graph name the instance takes the operators of the first solution in name order.
TEST_F(Host_Runtime, anUnnamedGraphTakesTheFirstSolutionsOperators) {
    static SolutionOperators (*const solutions)() = [] {
        SolutionOperators all = testSolutions();
        SolutionOperators two;
        two["a_first"] = all["results"];
        two["z_last"] = all["results"];
        two["z_last"]["only_last"] = two["z_last"]["emit"];
        return two;
    };
    SetSolutionOperatorMaker(solutions);
    struct Restore {
        ~Restore() { SetSolutionOperatorMaker(&testSolutions); }
    } restore;
    ASSERT_EQ(0, Create(""));
    EXPECT_EQ(1u, Ai()->op_map_.count("emit"));
    EXPECT_EQ(0u, Ai()->op_map_.count("only_last"));
}

// A named graph takes the operators of the solution of its own name, and the business operator
// is handed the same map.
TEST_F(Host_Runtime, aNamedGraphTakesItsOwnSolutionsOperators) {
    static SolutionOperators (*const solutions)() = [] {
        SolutionOperators all = testSolutions();
        SolutionOperators two;
        two["a_first"] = all["results"];
        two["results"] = all["results"];
        two["results"]["only_named"] = two["results"]["emit"];
        return two;
    };
    SetSolutionOperatorMaker(solutions);
    struct Restore {
        ~Restore() { SetSolutionOperatorMaker(&testSolutions); }
    } restore;
    ASSERT_EQ(0, Create("results"));
    EXPECT_EQ(1u, Ai()->op_map_.count("only_named"));
    std::lock_guard<std::mutex> lock(m_ops.mutex);
    EXPECT_EQ(1, std::count(m_ops.create_op_types.begin(), m_ops.create_op_types.end(),
                            std::string("only_named")));
}

// A business operator name the registry does not know ends the set-up (the version checks ask
// the registry first), and the caller gets no handle.
TEST_F(Host_Runtime, anUnknownBusinessOperatorRefusesTheSetUp) {
    std::ifstream in(graphFile());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = "\"business_op_name\": \"HostTestBusiness\"";
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), "\"business_op_name\": \"NoSuchBusiness\"");
    const std::string file = m_root.path() + "/unknown_business.json";
    std::ofstream(file) << text;
    zvai_interface_tag* sentinel = reinterpret_cast<zvai_interface_tag*>(0x10);
    zvai_interface_tag* out = sentinel;
    EXPECT_NE(0, Create("results", nullptr, &out, file.c_str()));
    EXPECT_EQ(sentinel, out);
    EXPECT_TRUE(m_log->Contains("name:NoSuchBusiness"));
}

// A business operator the registry cannot make is refused with the registry's status and a line
// naming it; the instance keeps the operator it has.
TEST_F(Host_Runtime, aBusinessOperatorThatCannotBeMadeKeepsTheOneThereIs) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    const zvai::BusinessBase* before = ai->business_op_.get();
    ASSERT_NE(nullptr, before);
    zvpipe::GraphConfig graph;
    graph.business_op_name = "NoSuchBusiness";
    const zvpipe::Status st = ai->InitializeBusinessOp(graph);
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(zvai::CreateBusinessOpByName("NoSuchBusiness").status().code(), st.code());
    EXPECT_EQ(before, ai->business_op_.get());
    EXPECT_TRUE(m_log->Contains(" with name: NoSuchBusiness failed by:")) << m_log->text();
}

TEST_F(Host_Runtime, extractFrameRuleForCamerasSeen) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    zvai::zvai_ctrl_extract_frame_tag rule{};
    rule.size = 64;
    rule.camera_id = -1;
    rule.enable = 2;  // any value but 0 enables
    rule.in_cnt = 5;
    rule.out_cnt = 1;
    ASSERT_EQ(0, ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_EXTRACT_FRAME_PARAM, &rule));
    EXPECT_TRUE(ai->extract_frame_info_.empty());
    TestPic pics[2] = {{0, 1}, {1, 1}};
    for (const TestPic& p : pics) ASSERT_EQ(0, Put(p));
    ASSERT_EQ(0, ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_EXTRACT_FRAME_PARAM, &rule));
    ASSERT_EQ(2u, ai->extract_frame_info_.size());
    for (int32_t cam : {0, 1}) {
        const auto& c = ai->extract_frame_info_[cam].op_type_configs.at("");
        EXPECT_TRUE(c.enable);
        EXPECT_EQ(5, c.in_cnt);
    }
    EXPECT_TRUE(m_log->Contains("op_type: nullptr"));
    EXPECT_NE(0, ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_EXTRACT_FRAME_PARAM, nullptr));
    // One camera: a seen one keeps its count and its other rules, an unseen one starts at 0 with
    // this rule alone; the other cameras are not touched.
    ai->extract_frame_info_[0].frame_count = 4;
    rule.op_type = "od";
    rule.in_cnt = 3;
    for (int32_t cam : {0, 7}) {
        rule.camera_id = cam;
        ASSERT_EQ(0, ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_EXTRACT_FRAME_PARAM, &rule));
    }
    EXPECT_EQ(4, ai->extract_frame_info_.at(0).frame_count);
    EXPECT_EQ(3, ai->extract_frame_info_.at(0).op_type_configs.at("od").in_cnt);
    EXPECT_EQ(5, ai->extract_frame_info_.at(0).op_type_configs.at("").in_cnt);
    EXPECT_EQ(0, ai->extract_frame_info_.at(7).frame_count);
    EXPECT_EQ(1u, ai->extract_frame_info_.at(7).op_type_configs.size());
    EXPECT_EQ(3, ai->extract_frame_info_.at(7).op_type_configs.at("od").in_cnt);
    EXPECT_EQ(0u, ai->extract_frame_info_.at(1).op_type_configs.count("od"));
}

// A full flush returns only once the camera's pictures in the graph are back: the operator that
// holds one lets it go first.
TEST_F(Host_Runtime, aFullFlushReturnsOnceTheCamerasPicturesAreBack) {
    m_ops.gate_open = false;
    m_ops.gate_waiting = 0;
    m_ops.gate_limit_ms = 20000;
    ASSERT_EQ(0, Create("gated"));
    TestPic pic{0, 1};
    ASSERT_EQ(0, Put(pic));
    ASSERT_TRUE(hosttest::WaitFor([&] { return m_ops.gate_waiting.load() == 1; }));
    zvai::zvai_ctrl_flush_tag flush{};
    flush.mode = 0;
    flush.camera_id = 0;
    std::atomic<int32_t> answer{-100};
    std::atomic<int> back_at_answer{-1};
    std::thread flusher([&] {
        const int32_t r = ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_FLUSH, &flush);
        back_at_answer = m_ops.pictures_back.load();
        answer = r;
    });
    EXPECT_FALSE(hosttest::WaitFor([&] { return answer.load() != -100; }, 300));
    m_ops.gate_open = true;
    flusher.join();
    EXPECT_EQ(0, answer.load());
    EXPECT_EQ(1, back_at_answer.load());
}

// A result that an operator finished before the flush stopped it can still be on its way when the
// flush empties the queue; once there it holds its picture, which the flush's wait needs back.
// Such a result is dropped on arrival until the wait ends, and the camera's results are queued
// again after the flush. (The hold stage keeps the result on its way while the flush runs.) The
// flush command for one camera or all, and the flush that prepares a re-create of the camera's
// operator.
TEST_F(Host_Runtime, aResultReachingTheQueueWhileAFlushWaitsIsDropped) {
    struct Row {
        int32_t camera;
        bool recreate;
    };
    for (const Row row : {Row{0, false}, Row{-1, false}, Row{0, true}}) {
        SCOPED_TRACE(testing::Message() << row.camera << " " << row.recreate);
        m_ops.hold_open = false;
        m_ops.hold_waiting = 0;
        m_ops.pictures_back = 0;
        ASSERT_EQ(0, Create("held"));
        zvai::ZVAI* ai = Ai();
        const size_t mark = m_log->text().size();
        auto pipelineFlushes = [&] {
            const std::string t = m_log->text();
            int n = 0;
            for (size_t at = t.find("flush total once", mark); at != std::string::npos;
                 at = t.find("flush total once", at + 1))
                ++n;
            return n;
        };
        TestPic first{0, 1};
        ASSERT_EQ(0, Put(first));
        ASSERT_TRUE(hosttest::WaitFor([&] { return m_ops.hold_waiting.load() == 1; }));
        zvai::zvai_ctrl_flush_tag flush{};
        flush.mode = 0;
        flush.camera_id = row.camera;
        m_ops.ctrl_options = {activeOption("emit_node", 3, row.camera)};
        int32_t record = 0;
        std::atomic<int32_t> answer{-100};
        std::atomic<int> back_at_answer{-1};
        std::thread flusher([&] {
            const int32_t r = row.recreate ? ZVAI_Control(m_h, 0x7777, &record)
                                           : ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_FLUSH, &flush);
            back_at_answer = m_ops.pictures_back.load();
            answer = r;
        });
        // The second pipeline flush is the one that waits: the queue was emptied before it.
        EXPECT_TRUE(hosttest::WaitFor([&] { return pipelineFlushes() >= 2; }, 5000));
        m_ops.hold_open = true;
        flusher.join();
        EXPECT_EQ(0, answer.load());
        EXPECT_EQ(1, back_at_answer.load());
        EXPECT_EQ(0u, ai->QueuedResults());
        TestPic second{0, 2};
        ASSERT_EQ(0, Put(second));
        EXPECT_TRUE(hosttest::WaitFor([&] { return ai->QueuedResults() == 1; }, 5000));
        ASSERT_EQ(0, ZVAI_Destroy(m_h));
        m_h = nullptr;
    }
}

TEST_F(Host_Runtime, controlOptionsWithEachContinuationMode) {
    ASSERT_EQ(0, Create("results"));
    struct Case {
        int32_t cont;
        int32_t rc;
        size_t sevens;  // controls with command 7 that reached the operator
    };
    // The middle control goes to a node the graph lacks: the pipeline's failure (Internal, no
    // operator result code).
    const Case cases[] = {
        {0, zvpipe::kInternal, 1}, {1, 0, 2}, {2, 0, 1}, {3, zvpipe::kInvalidArgument, 1}};
    for (const Case& c : cases) {
        m_ops.ClearEvents();
        m_ops.post_ctrls.clear();
        m_ops.ctrl_options = {ctrlOption("emit_node", 7), ctrlOption("ghost_node", 9, c.cont),
                              ctrlOption("emit_node", 7)};
        int32_t param = 0;
        EXPECT_EQ(c.rc, ZVAI_Control(m_h, 0x7777, &param)) << c.cont;
        EXPECT_EQ(c.sevens, countControls(7)) << c.cont;
        if (c.rc == 0) {
            ASSERT_EQ(3u, m_ops.post_ctrls.size());
            EXPECT_TRUE(m_ops.post_ctrls[0].op_ret_valid);
            EXPECT_EQ(0, m_ops.post_ctrls[0].op_ret);
            EXPECT_FALSE(m_ops.post_ctrls[1].op_ret_valid);  // a failure without a result code
            EXPECT_EQ(c.cont == 1, m_ops.post_ctrls[2].op_ret_valid);
        }
    }
}

// An activation without its creation record is refused: the instance's creation fails (one
// operator or several created in parallel), and a re-creation without one leaves the operator.
TEST_F(Host_Runtime, anActivationWithoutItsCreationRecordIsRefused) {
    m_ops.recordless_create = true;
    for (int32_t parallel : {0, 1}) {
        for (const char* graph : {"results", "extract"}) {
            SCOPED_TRACE(testing::Message() << graph << " parallel " << parallel);
            m_ops.ClearEvents();
            zvai_interface_tag* h = nullptr;
            EXPECT_NE(0, Create(graph, nullptr, &h, nullptr, parallel));
            EXPECT_EQ(nullptr, h);
            for (const std::string& e : m_ops.Events()) EXPECT_NE("create", e);
        }
    }
    EXPECT_TRUE(m_log->Contains("has no creation record, not created"));
    m_ops.recordless_create = false;
    ASSERT_EQ(0, Create("results"));
    zvai::BusinessOpOption recreate = activeOption("emit_node", 3, 3);
    recreate.active.op_param.reset();
    m_ops.ctrl_options = {recreate};
    m_ops.ClearEvents();
    int32_t param = 0;
    EXPECT_EQ(zvpipe::kInvalidArgument, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_NE(nullptr, Ai()->pipe_->GetNodeHandle("emit_node"));
    for (const std::string& e : m_ops.Events()) EXPECT_NE("destroy", e);
}

TEST_F(Host_Runtime, activationsBypassRecreateAndDetach) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    int32_t param = 0;
    // Destroy, then bypass the operator that no longer exists: the pipeline bypasses it and then
    // admits the camera.
    m_ops.ctrl_options = {activeOption("emit_node", 2, 3)};
    ASSERT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_EQ(nullptr, ai->pipe_->GetNodeHandle("emit_node"));
    EXPECT_TRUE(m_ops.post_ctrls.empty());  // the business hears of control records only
    m_ops.ctrl_options = {activeOption("emit_node", 4, 3)};
    const size_t mark = m_log->text().size();
    ASSERT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    const std::string after = m_log->text().substr(mark);
    const size_t bypassed = after.find("bypass operator status!");
    const size_t attached = after.find("attach camera_id:  3");
    ASSERT_NE(std::string::npos, bypassed);
    ASSERT_NE(std::string::npos, attached);
    EXPECT_LT(bypassed, attached);
    // Re-create: the bypassed operator has no instance to destroy; it is created, its console
    // commands removed before and filed again after.
    m_ops.ClearEvents();
    m_ops.ctrl_options = {activeOption("emit_node", 3, 3)};
    ASSERT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    std::vector<std::string> lifecycle;
    for (const std::string& e : m_ops.Events())
        if (e == "create" || e == "destroy" || e == "control 23" || e == "control 2")
            lifecycle.push_back(e);
    EXPECT_EQ((std::vector<std::string>{"control 23", "create", "control 2"}), lifecycle);
    // Re-create of the created operator: destroyed, then created again.
    m_ops.ClearEvents();
    ASSERT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    lifecycle.clear();
    for (const std::string& e : m_ops.Events())
        if (e == "create" || e == "destroy" || e == "control 23" || e == "control 2")
            lifecycle.push_back(e);
    EXPECT_EQ((std::vector<std::string>{"control 23", "destroy", "create", "control 2"}),
              lifecycle);
    // Each control call prepares the camera afresh, though the call before prepared it too.
    const std::vector<std::string> events = m_ops.Events();
    EXPECT_EQ(1, std::count(events.begin(), events.end(), "post_create emit_node with handle"));
    EXPECT_EQ(1, std::count(events.begin(), events.end(), "clear 0 0 0 3"));
    EXPECT_EQ(1, std::count(events.begin(), events.end(), "post_destroy emit_node 3"));
    // The business hears of the call's destroyed operators before its created ones.
    const auto destroyed = std::find(events.begin(), events.end(), "post_destroy_list emit_node");
    ASSERT_NE(events.end(), destroyed);
    EXPECT_NE(events.end(), std::find(destroyed, events.end(), "post_create_list emit_node"));
    // Two re-creates for the camera in one call prepare it once.
    m_ops.ctrl_options = {activeOption("emit_node", 3, 3), activeOption("emit_node", 3, 3)};
    m_ops.ClearEvents();
    ASSERT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    const std::vector<std::string> twice = m_ops.Events();
    EXPECT_EQ(2, std::count(twice.begin(), twice.end(), "destroy"));
    EXPECT_EQ(1, std::count(twice.begin(), twice.end(), "clear 0 0 0 3"));
    m_ops.ctrl_options = {activeOption("emit_node", 3, 3)};
    // A post-create step left to PostCreate sends its controls to the operators.
    m_ops.v1_post_create = true;
    m_ops.ClearEvents();
    ASSERT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_EQ(1u, countControls(7));
    m_ops.v1_post_create = false;
    TestPic pic{3, 1};
    ASSERT_EQ(0, Put(pic));
    // Its result queued first: the detach clears the queue once and then waits for the camera's
    // pictures, so a result still on its way would hold its picture past that wait.
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->QueuedResults() == 1; }));
    // Detach: the camera leaves the pipeline, its operator is destroyed and its frame-extraction
    // rules go.
    zvai::zvai_ctrl_extract_frame_tag rule{};
    rule.camera_id = 3;
    rule.enable = 1;
    rule.in_cnt = 5;
    rule.out_cnt = 1;
    ASSERT_EQ(0, ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_EXTRACT_FRAME_PARAM, &rule));
    ASSERT_EQ(1u, ai->extract_frame_info_.count(3));
    auto camera = std::make_shared<int32_t>(3);
    m_ops.ctrl_options = {ctrlOption("emit_node", 0x8014, 0, camera)};
    m_ops.ClearEvents();
    ASSERT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_EQ(0u, ai->input_camera_ids_.count(3));
    EXPECT_EQ(0u, ai->extract_frame_info_.count(3));
    EXPECT_EQ(nullptr, ai->pipe_->GetNodeHandle("emit_node"));  // destroyed
    // The business clears the camera once and hears of the operator's end.
    auto count = [&](const std::string& e) {
        const std::vector<std::string> events = m_ops.Events();
        return std::count(events.begin(), events.end(), e);
    };
    EXPECT_EQ(1, count("clear 0 0 0 3"));
    EXPECT_EQ(1, count("control 4"));  // the operator flushed the camera's data once
    EXPECT_EQ(1, count("post_destroy emit_node 3"));
    EXPECT_TRUE(hosttest::WaitFor([&] { return m_ops.pictures_back.load() == 1; }));
    EXPECT_NE(0, Put(pic));  // the pipeline no longer admits the camera
    // A name without an operator still reaches the post-destroy step, as an empty record.
    m_ops.ClearEvents();
    ASSERT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_EQ(1, count("post_destroy  -1"));
    EXPECT_EQ(1, count("post_destroy_list "));
    m_ops.ctrl_options = {activeOption("emit_node", 9, 3)};
    EXPECT_EQ(zvpipe::kInvalidArgument, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_TRUE(m_log->Contains("Invalid cmd:"));
}

// A destroy for camera -1 prepares the operators without the business's camera clear; a data
// flush ends with the business's answer to its clear record.
TEST_F(Host_Runtime, aDestroyForEveryCameraClearsNoCameraAndARefusedClearFailsTheDataFlush) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    int32_t param = 0;
    m_ops.ctrl_options = {activeOption("emit_node", 2, -1)};
    m_ops.ClearEvents();
    ASSERT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_EQ(nullptr, ai->pipe_->GetNodeHandle("emit_node"));
    const std::vector<std::string> events = m_ops.Events();
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "destroy"));
    for (const std::string& e : events) EXPECT_NE(0u, e.rfind("clear", 0)) << e;
    m_ops.ClearEvents();
    m_ops.failing_clear = true;
    const zvpipe::Status refused = ai->FlushData(3);
    m_ops.failing_clear = false;
    EXPECT_EQ(zvpipe::kInternal, refused.code());
    EXPECT_TRUE(ai->FlushData(3).ok());
    const std::vector<std::string> flushed = m_ops.Events();
    EXPECT_EQ(2, std::count(flushed.begin(), flushed.end(), "clear 0 0 0 3"));
}

// The detach records of one list gather their operators for one camera, the last one a record
// gave; a control that fails the list before the detach leaves every camera attached.
TEST_F(Host_Runtime, detachRecordsShareTheLastCameraAndAFailedListDetachesNone) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    TestPic pics[] = {{3, 1}, {5, 1}};
    for (const TestPic& p : pics) ASSERT_EQ(0, Put(p));
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->QueuedResults() == 2; }));
    int32_t param = 0;
    m_ops.ctrl_options = {ctrlOption("emit_node", 0x8014, 0, std::make_shared<int32_t>(3)),
                          ctrlOption("emit_node", 0x8014, 0, std::make_shared<int32_t>(5)),
                          ctrlOption("ghost_node", 9, 0)};
    EXPECT_EQ(zvpipe::kInternal, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_EQ(1u, ai->input_camera_ids_.count(3));
    EXPECT_EQ(1u, ai->input_camera_ids_.count(5));
    EXPECT_NE(nullptr, ai->pipe_->GetNodeHandle("emit_node"));
    m_ops.ctrl_options.pop_back();
    ASSERT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_EQ(1u, ai->input_camera_ids_.count(3));
    EXPECT_EQ(0u, ai->input_camera_ids_.count(5));
    EXPECT_EQ(nullptr, ai->pipe_->GetNodeHandle("emit_node"));
    // A detach record without its camera detaches for camera -1, which forgets every camera. (Its
    // preparation waits for every camera's packets: camera 3's result goes back first.)
    void* results[4];
    uint32_t n = 0;
    int32_t all = 0;
    ASSERT_EQ(0, m_h->GetDetectResult(m_h, &n, results, &all));
    ASSERT_EQ(0, m_h->ReleaseDetectResult(m_h, n, results));
    m_ops.ctrl_options = {activeOption("emit_node", 1, 3), ctrlOption("emit_node", 0x8014)};
    ASSERT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_TRUE(ai->input_camera_ids_.empty());
    EXPECT_EQ(nullptr, ai->pipe_->GetNodeHandle("emit_node"));
    EXPECT_TRUE(m_log->Contains("DEATACH INVALID CAMERA ID"));
}

// A control list that only DistributeCtrl gives: its controls go out in order without their
// continuation modes or results, and its detach records take the camera from their own parameter
// or else from the command's fourth word. A business with neither distribution refuses the command.
TEST_F(Host_Runtime, controlsOfTheFirstDistributionInOrderWithTheCommandsCamera) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    TestPic pics[] = {{3, 1}, {5, 1}};
    for (const TestPic& p : pics) ASSERT_EQ(0, Put(p));
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->QueuedResults() == 2; }));
    m_ops.v1_ctrl = 1;
    m_ops.v1_ctrls = {ctrlOption("emit_node", 7).ctrl, ctrlOption("emit_node", 0x8014).ctrl,
                      ctrlOption("ghost_node", 9, 1).ctrl};
    int32_t param[4] = {0, 3, 0, 5};
    // The failing control ends the list although it asks to go on: no detach, no post step.
    EXPECT_EQ(zvpipe::kInternal, ZVAI_Control(m_h, 0x7777, param));
    EXPECT_EQ(1u, ai->input_camera_ids_.count(5));
    EXPECT_NE(nullptr, ai->pipe_->GetNodeHandle("emit_node"));
    EXPECT_TRUE(m_ops.post_ctrls.empty());
    EXPECT_FALSE(m_ops.v1_ctrls.back().op_ret_valid);
    m_ops.v1_ctrls.pop_back();
    m_ops.ClearEvents();
    ASSERT_EQ(0, ZVAI_Control(m_h, 0x7777, param));
    EXPECT_EQ(1u, countControls(7));
    EXPECT_EQ(1u, ai->input_camera_ids_.count(3));
    EXPECT_EQ(0u, ai->input_camera_ids_.count(5));
    EXPECT_EQ(nullptr, ai->pipe_->GetNodeHandle("emit_node"));
    ASSERT_EQ(2u, m_ops.post_ctrls.size());
    EXPECT_FALSE(m_ops.post_ctrls[0].op_ret_valid);
    m_ops.post_ctrls.clear();
    m_ops.v1_ctrl = 2;
    EXPECT_EQ(zvpipe::kUnimplemented, ZVAI_Control(m_h, 0x7777, param));
    EXPECT_TRUE(m_ops.post_ctrls.empty());
}

// The cached output of an operator: modes 0 and 1 stop the camera's packets around the operator's
// emission and resume them after; other modes only ask for the emission; an operator the pipeline
// lacks, or a record without its descriptor, is left alone. The emission's refusal is ignored.
TEST_F(Host_Runtime, cachedOutputEmittedAroundAStoppedCamera) {
    ASSERT_EQ(0, Create("results"));
    struct CacheOutParam {
        void* word = nullptr;
        const int32_t* descriptor = nullptr;
        int32_t fields[5] = {};
    };
    struct Case {
        const char* op;
        uint32_t mode;
        bool descriptor;
        size_t emitted, stop_resume;
    };
    const Case cases[] = {{"emit_node", 0, true, 1, 1},
                          {"emit_node", 1, true, 1, 1},
                          {"emit_node", 2, true, 1, 0},
                          {"ghost_node", 0, true, 0, 0},
                          {"emit_node", 0, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " mode " << c.mode << " " << c.descriptor);
        auto param = std::make_shared<CacheOutParam>();
        param->fields[1] = 3;
        param->fields[4] = static_cast<int32_t>(c.mode);
        if (c.descriptor) param->descriptor = param->fields;
        m_ops.ctrl_options = {ctrlOption(c.op, 34, 0, param)};
        m_ops.ClearEvents();
        const size_t mark = m_log->text().size();
        int32_t arg = 0;
        EXPECT_EQ(0, ZVAI_Control(m_h, 0x7777, &arg));
        EXPECT_EQ(c.emitted, countControls(34));
        const std::string after = m_log->text().substr(mark);
        const size_t stop = after.find("unenable ctrl op_name:");
        const size_t emit = after.find("sp_cache_out ctrl.op_name:");
        const size_t resume =
            after.find(" enable ctrl op_name:", emit == std::string::npos ? 0 : emit);
        EXPECT_EQ(c.stop_resume == 1, stop != std::string::npos);
        EXPECT_EQ(c.stop_resume == 1, resume != std::string::npos);
        EXPECT_EQ(c.emitted == 1, emit != std::string::npos);
        if (c.stop_resume) {
            EXPECT_LT(stop, emit);
            EXPECT_LT(emit, resume);
        }
    }
    // The camera takes pictures again afterwards.
    TestPic pic{3, 1};
    ASSERT_EQ(0, Put(pic));
    EXPECT_TRUE(hosttest::WaitFor([&] { return Ai()->QueuedResults() == 1; }));
}

// Both creation forms of the business: its option list or its activation list.
TEST_F(Host_Runtime, parallelCreationRunsOperatorsSideBySide) {
    m_ops.sleep_ms = 150;  // long enough for the two creations to overlap
    for (bool v1 : {false, true}) {
        SCOPED_TRACE(v1);
        m_ops.v1_create = v1;
        m_ops.most_creating = 0;
        m_ops.ClearEvents();
        ASSERT_EQ(0, Create("extract", nullptr, nullptr, nullptr, 1));
        EXPECT_EQ(1, Ai()->parallel_create_);
        EXPECT_EQ(2, m_ops.most_creating.load());
        EXPECT_FALSE(m_log->Contains("Create Alg Op error"));
        EXPECT_NE(nullptr, Ai()->pipe_->GetNodeHandle("count_node"));
        // The operators created side by side go to the post-create list step together.
        size_t lists = 0;
        for (const std::string& e : m_ops.Events())
            lists += e.rfind("post_create_list", 0) == 0 &&
                     e.find(" count_node") != std::string::npos &&
                     e.find(" emit_node") != std::string::npos;
        EXPECT_EQ(1u, lists);
        ASSERT_EQ(0, ZVAI_Destroy(m_h));
        m_h = nullptr;
        m_ops.most_creating = 0;
        ASSERT_EQ(0, Create("extract"));
        EXPECT_EQ(1, m_ops.most_creating.load());  // one after the other
        ASSERT_EQ(0, ZVAI_Destroy(m_h));
        m_h = nullptr;
    }
    m_ops.v1_create = false;
}

// Parallel creation of a single operator is the serial one, whose failure fails the set-up; of
// two operators, a failed creation is logged and the set-up goes on.
TEST_F(Host_Runtime, parallelCreationOfOneOperatorFailsAndOfTwoGoesOn) {
    m_ops.failing_create = true;
    for (bool v1 : {false, true}) {
        SCOPED_TRACE(v1);
        m_ops.v1_create = v1;
        zvai_interface_tag* h = nullptr;
        EXPECT_NE(0, Create("results", nullptr, &h, nullptr, 1));
        if (h) {
            EXPECT_EQ(0, ZVAI_Destroy(h));
        }
        const size_t mark = m_log->text().size();
        ASSERT_EQ(0, Create("extract", nullptr, nullptr, nullptr, 1));
        EXPECT_EQ(v1,
                  m_log->text().find("Parallel Create Alg Op error: ", mark) != std::string::npos);
        ASSERT_EQ(0, ZVAI_Destroy(m_h));
        m_h = nullptr;
    }
    m_ops.v1_create = false;
}

// The control records of the set-up list follow its activations. In parallel their continuation
// modes do not apply, so a failing one fails the set-up; serially it is passed over. Either way
// the detach records take their operators off the camera.
TEST_F(Host_Runtime, setUpControlsAfterTheActivationsInParallelOrNot) {
    struct Row {
        int32_t parallel;
        bool failing;
        int32_t rc;
    };
    const Row rows[] = {{1, true, zvpipe::kInternal}, {0, true, 0}, {1, false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.parallel << " " << row.failing);
        m_ops.create_ctrls = {ctrlOption("emit_node", 7),
                              ctrlOption("count_node", 0x8014, 0, std::make_shared<int32_t>(2))};
        if (row.failing)
            m_ops.create_ctrls.insert(m_ops.create_ctrls.begin() + 1,
                                      ctrlOption("ghost_node", 9, 1));
        m_ops.ClearEvents();
        zvai_interface_tag* h = nullptr;
        const int32_t rc = Create("extract", nullptr, &h, nullptr, row.parallel);
        EXPECT_EQ(row.rc, rc);
        EXPECT_EQ(1u, countControls(7));
        if (rc != 0) {
            if (h) {
                EXPECT_EQ(0, ZVAI_Destroy(h));
            }
            continue;
        }
        zvai::ZVAI* ai = zvai::InstanceOf(h);
        EXPECT_EQ(nullptr, ai->pipe_->GetNodeHandle("count_node"));
        EXPECT_NE(nullptr, ai->pipe_->GetNodeHandle("emit_node"));
        EXPECT_EQ(0, ZVAI_Destroy(h));
    }
    m_ops.create_ctrls.clear();
}

TEST_F(Host_Runtime, parallelCreationAndInputLockFromTheCreateRecordAndTheGraph) {
    // The same graph once with its "parallel_create" flag set.
    std::ifstream in(graphFile());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = "\"graph_name\": \"extract\",";
    const size_t at = text.find(name);
    ASSERT_NE(std::string::npos, at);
    const std::string plain = m_root.path() + "/plain.json";
    const std::string flagged = m_root.path() + "/flagged.json";
    std::ofstream(plain) << text;
    std::ofstream(flagged) << text.insert(at + name.size(), " \"parallel_create\": true,");
    struct Case {
        bool graph_flag;
        int32_t parallel, disable;
        int32_t want_parallel, want_disable;
    };
    const Case cases[] = {
        {false, 0, 0, 0, 0}, {false, 1, 1, 1, 1}, {false, 2, 2, 0, 0},
        {true, 0, 0, 1, 0},  {true, 2, 0, 1, 0},  {true, 1, -1, 1, 0},
    };
    for (const Case& c : cases) {
        zvai_create_t create;
        std::memset(&create, 0, sizeof create);
        create.pipeline_file = c.graph_flag ? flagged.c_str() : plain.c_str();
        create.pipeline_name = "extract";
        create.image_mode = 1;
        create.parallel_create = c.parallel;
        create.disable_lock = c.disable;
        zvai_interface_tag* h = nullptr;
        ASSERT_EQ(0, ZVAI_Create(&h, &create));
        zvai::ZVAI* ai = zvai::InstanceOf(h);
        EXPECT_EQ(c.want_parallel, ai->parallel_create_) << c.graph_flag << " " << c.parallel;
        EXPECT_EQ(c.want_disable, ai->disable_lock_) << c.disable;
        ASSERT_NE(nullptr, ai->business_op_);
        EXPECT_EQ(h, ai->business_op_->GetContext());  // the business operator knows its instance
        EXPECT_EQ(0, ZVAI_Destroy(h));
    }
}

// A camera count or depth above 0 in the create record replaces the graph's; 0 and a negative
// one keep the graph's own (4 and 4).
TEST_F(Host_Runtime, theCreateRecordsCameraCountAndDepthReplaceTheGraphsOnlyAboveZero) {
    const std::string file = graphFile();
    for (const auto& row : {std::pair<int32_t, int32_t>{-1, 4}, {0, 4}, {2, 2}}) {
        zvai_create_t create;
        std::memset(&create, 0, sizeof create);
        create.pipeline_file = file.c_str();
        create.pipeline_name = "extract";
        create.image_mode = 1;
        create.max_camera_count = row.first;
        create.async_depth = row.first;
        zvai_interface_tag* h = nullptr;
        ASSERT_EQ(0, ZVAI_Create(&h, &create)) << row.first;
        const zvai::ZVAI* ai = zvai::InstanceOf(h);
        EXPECT_EQ(row.second, ai->graph_config_->max_camera_count) << row.first;
        EXPECT_EQ(row.second, ai->graph_config_->async_depth) << row.first;
        EXPECT_EQ(0, ZVAI_Destroy(h));
    }
}

int32_t console(zvai_interface_tag* h, std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    return h->Debug(h, static_cast<int32_t>(argv.size()), argv.data());
}
std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

TEST_F(Host_Runtime, consoleResultCountersAndTheLevelPutBack) {
    ASSERT_EQ(0, Create("results"));
    const int before = zvpipe::GetDefaultLogLevel();
    EXPECT_EQ(0, console(m_h, {"result"}));
    EXPECT_TRUE(m_log->Contains("result_from_pipe"));
    EXPECT_TRUE(m_log->Contains("result_release_invalid"));
    for (auto words :
         std::vector<std::vector<std::string>>{{"perf_rep"}, {"version"}, {"alg"}, {"nosuch"}})
        console(m_h, words);
    EXPECT_EQ(before, zvpipe::GetDefaultLogLevel());
    EXPECT_TRUE(m_log->Contains("zvai Compiled @"));
    // The version text also goes to the file the command names.
    EXPECT_EQ(0, console(m_h, {"version", "version.txt"}));
    std::ifstream version(m_root.path() + "/app/version.txt");
    const std::string text((std::istreambuf_iterator<char>(version)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("zvai Compiled @")) << text;
    EXPECT_NE(std::string::npos, text.find("\nversion: ")) << text;
    // With a size limit in KiB, a file that the text would take to the limit starts again with the
    // text alone.
    for (const char* cmd : {"version", "result"}) {
        const std::string path = m_root.path() + "/app/limited.txt";
        {
            std::ofstream big(path, std::ios::trunc);
            big << std::string(2048, 'x');
        }
        EXPECT_EQ(0, console(m_h, {cmd, "limited.txt", "1"})) << cmd;
        std::ifstream in(path);
        const std::string now((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        EXPECT_EQ(std::string::npos, now.find('x')) << cmd;
        EXPECT_NE(std::string::npos,
                  now.find(std::string(cmd) == "version" ? "version: " : "result_que: "))
            << cmd;
    }
    // "pl time" reaches the pipeline as "time_print 1 100": its packet times are printed every
    // 100th packet from then on.
    auto profiler = zvpipe::Profiler::Get();
    EXPECT_EQ(0, console(m_h, {"pl", "time"}));
    EXPECT_TRUE(profiler->time_print.load());
    EXPECT_EQ(100, profiler->epoch.load());
    // "pl time_inval 200" as "time_print 1 200": every 200th.
    EXPECT_EQ(0, console(m_h, {"pl", "time_inval", "200"}));
    EXPECT_EQ(200, profiler->epoch.load());
    profiler->SetTimePrint(false, 100, "", 0);
    profiler->SetTimeEnable(false);
    // A tracer command of no known form prints the pipeline console's help, the instance's own
    // commands among them.
    const size_t mark = m_log->text().size();
    EXPECT_EQ(0, console(m_h, {"tracer", "x", "y"}));
    const std::string after = m_log->text().substr(mark);
    EXPECT_NE(std::string::npos,
              after.find("cmd format error, use <tracer en 0/1> or <tracer log_name>"));
    EXPECT_NE(std::string::npos, after.find("cmd :alg_out"));
    EXPECT_EQ(zvpipe::kInvalidArgument, console(m_h, {"alg", "1"}));
    EXPECT_EQ(zvpipe::kInvalidArgument, console(m_h, {"loglevel"}));
}

// What the console's own words become in the pipeline's console: the file of "pl time", the epoch
// and file of "pl time_inval", "pl <word>" as one word, the pipeline's log level of "loglevel",
// the result counters of "all", the help after a word nobody knows; and no more than 32 words.
TEST_F(Host_Runtime, consoleWordsReachThePipelineAsItsCommands) {
    ASSERT_EQ(0, Create("results"));
    const int before = zvpipe::GetDefaultLogLevel();
    auto profiler = zvpipe::Profiler::Get();
    EXPECT_EQ(0, console(m_h, {"pl", "time", "t1.txt"}));
    EXPECT_NE(std::string::npos, profiler->full_path_log_file.find("t1.txt"))
        << profiler->full_path_log_file;
    EXPECT_EQ(0, console(m_h, {"pl", "time_inval", "300", "t2.txt"}));
    EXPECT_EQ(300, profiler->epoch.load());
    EXPECT_NE(std::string::npos, profiler->full_path_log_file.find("t2.txt"))
        << profiler->full_path_log_file;
    profiler->SetTimePrint(false, 100, "", 0);
    profiler->SetTimeEnable(false);
    EXPECT_EQ(0, console(m_h, {"pl", "data"}));
    // The profiler's file word goes through: one outside the dump directory is refused there.
    EXPECT_EQ(zvpipe::kInvalidArgument, console(m_h, {"alg", "1", "10", "../outside.txt"}));
    for (const auto& words :
         std::vector<std::vector<std::string>>{{"loglevel", "fw", "7"}, {"loglevel", "5"}}) {
        zvpipe::SetDefaultLogLevel(before);
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, console(m_h, words));
        const std::string sdk = testing::internal::GetCapturedStdout();
        EXPECT_EQ(words.back() == "7" ? 7 : 5, zvpipe::GetDefaultLogLevel()) << words[1];
        EXPECT_NE(std::string::npos, sdk.find("setloglevel to:0x" + words.back())) << sdk;
    }
    // A level word that is not a number is the pipeline's alone: the SDK console never sees it.
    testing::internal::CaptureStdout();
    console(m_h, {"loglevel", "fw", "x"});
    const std::string sdk = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, sdk.find("setloglevel to:")) << sdk;
    zvpipe::SetDefaultLogLevel(before);
    size_t mark = m_log->text().size();
    EXPECT_EQ(0, console(m_h, {"all"}));
    EXPECT_NE(std::string::npos, m_log->text().find("result_from_pipe", mark));
    // "help" shows the SDK console's own help as well, before the pipeline's.
    testing::internal::CaptureStdout();
    console(m_h, {"help"});
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, shown.find("please enter(")) << shown;
    mark = m_log->text().size();
    console(m_h, {"nosuch"});
    EXPECT_NE(std::string::npos, m_log->text().find("cmd :alg_out", mark));
    EXPECT_EQ(before, zvpipe::GetDefaultLogLevel());
    EXPECT_EQ(zvpipe::kInvalidArgument, console(m_h, std::vector<std::string>(33, "help")));
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, console(m_h, std::vector<std::string>(32, "help")));  // 32 words are taken
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(before, zvpipe::GetDefaultLogLevel());
}

// "utils all" asks the SDK console for each of its five reports in turn, each announced by a line,
// and "utils" alone is refused.
TEST_F(Host_Runtime, consoleUtilsAllRunsTheFiveSdkReportsInOrder) {
    ASSERT_EQ(0, Create("results"));
    const size_t mark = m_log->text().size();
    EXPECT_EQ(0, console(m_h, {"utils", "all"}));
    const std::string after = m_log->text().substr(mark);
    size_t at = 0;
    for (const char* option : {"sys", "thread", "que", "mutex", "mem"}) {
        at = after.find(std::string("utils debug option: ") + option, at);
        EXPECT_NE(std::string::npos, at) << option << "\n" << after;
        if (at == std::string::npos) break;
    }
    EXPECT_EQ(zvpipe::kInvalidArgument, console(m_h, {"utils"}));
}

// "loglevel alg <module> <level>" sets the level of one of the algorithm libraries' log modules
// (the model zoo's, the re-judging plugins', the operator library's); other forms change nothing.
// The fault version table: separators as long as the header line (W + 37), a row per participant.
TEST_F(Host_Runtime, faultVersionTableLinesHaveTheHeadersWidth) {
    const size_t mark = m_log->text().size();
    const std::map<int32_t, std::map<std::string, uint32_t>> faults = {{52, {{"abcdefgh", 3}}}};
    EXPECT_TRUE(zvai::PrintAlgDependVersionInfo(faults, 8).ok());
    const std::string text = m_log->text().substr(mark);
    const std::string header = "|AlgCategory    | NodeName   |AlgVersion    |";
    ASSERT_EQ(8u + 37u, header.size());
    EXPECT_NE(std::string::npos, text.find(header)) << text;
    EXPECT_NE(std::string::npos, text.find(std::string(45, '-'))) << text;
    EXPECT_EQ(std::string::npos, text.find(std::string(46, '-'))) << text;
    EXPECT_NE(std::string::npos, text.find("|operator_io    | abcdefgh     |3             |"))
        << text;
}

// "tracer <file>" goes to the pipeline console as "tracer" and the file word.
TEST_F(Host_Runtime, consoleTracerWithAFileWord) {
    ASSERT_EQ(0, Create("results"));
    const size_t mark = m_log->text().size();
    console(m_h, {"tracer", "trace.log"});
    EXPECT_EQ(
        std::string::npos,
        m_log->text().find("cmd format error, use <tracer en 0/1> or <tracer log_name>", mark));
}

TEST_F(Host_Runtime, consoleSetsTheLevelOfAnAlgorithmLogModule) {
    ASSERT_EQ(0, Create("results"));
    const int32_t od = alg_log_get_level("balg_od");
    const int32_t plugin = alg_log_get_level("event_plugin");
    EXPECT_EQ(0, console(m_h, {"loglevel", "alg", "balg_od", "5"}));
    EXPECT_EQ(5, alg_log_get_level("balg_od"));
    EXPECT_EQ(plugin, alg_log_get_level("event_plugin"));
    EXPECT_EQ(0, console(m_h, {"loglevel", "alg", "event_plugin", "0"}));
    EXPECT_EQ(0, alg_log_get_level("event_plugin"));
    for (auto words : std::vector<std::vector<std::string>>{
             {"loglevel", "alg", "balg_od"}, {"loglevel", "alg", "balg_od", "1", "2"}})
        EXPECT_EQ(0, console(m_h, words));
    EXPECT_EQ(5, alg_log_get_level("balg_od"));
    for (const char* bad : {"x", "5x", "", "99999999999"})
        EXPECT_EQ(zvpipe::kInvalidArgument, console(m_h, {"loglevel", "alg", "balg_od", bad}))
            << bad;
    EXPECT_EQ(5, alg_log_get_level("balg_od"));
    EXPECT_EQ(zvpipe::kInvalidArgument, console(m_h, {"loglevel", "alg"}));
    alg_log_set_level("balg_od", od);
    alg_log_set_level("event_plugin", plugin);
}

// The report's sums: each memory type 0 to 3 into its own sum and the total; an entry without a
// name is left out; one of another type is listed but counted nowhere.
TEST(Host_MemoryReport, sumsByTypeListUnknownTypesAndSkipUnnamedEntries) {
    auto entry = [](const char* name, int32_t type, int32_t bytes) {
        ZVIVS_SDK_Utils_MemStat e{};
        e.name = name;
        e.memType = static_cast<uint32_t>(type);
        e.usingBytes = bytes;
        return e;
    };
    const ZVIVS_SDK_Utils_MemStat entries[] = {
        entry("cpu", 0, 100),   entry("pool", 1, 20), entry("host", 2, 3),   entry("slave", 3, 4),
        entry("odd", -1, 1000), entry("", 0, 5000),   entry("Default", 0, 7)};
    zvai::AlgMemReport report;
    ASSERT_EQ(0, zvai::FillAlgMem(report, "g", entries, 7));
    EXPECT_EQ("g", report.container);
    EXPECT_EQ(107, report.cpu);
    EXPECT_EQ(20, report.pool);
    EXPECT_EQ(3, report.host_hw);
    EXPECT_EQ(4, report.slave_hw);
    EXPECT_EQ(134, report.total);
    std::vector<std::string> names;
    for (const zvai::AlgMemItem& item : report.items) names.push_back(item.name);
    EXPECT_EQ((std::vector<std::string>{"cpu", "pool", "host", "slave", "odd", "Default"}), names);
    EXPECT_EQ(-1, report.items[4].type);
    std::map<int32_t, int32_t> sums{{0, 0}, {100, 0}};
    EXPECT_EQ(-1, zvai::AddAlgMem(sums, 100, 9));
    EXPECT_EQ(-1, zvai::AddAlgMem(sums, 5, 9));
    EXPECT_EQ(0, zvai::AddAlgMem(sums, 0, 9));
    EXPECT_EQ((std::map<int32_t, int32_t>{{0, 9}, {100, 9}}), sums);
}

TEST_F(Host_Runtime, memoryReportLinesInTheDirectoryTheCommandNames) {
    ASSERT_EQ(0, Create("results"));
    const std::string file = m_root.path() + "/app/rep/Alg_mem.json";
    ASSERT_EQ(0, console(m_h, {"perf_rep", "rep", "1"}));
    ASSERT_EQ(0, console(m_h, {"perf_rep", "rep", "1"}));
    auto lines = linesOf(file);
    ASSERT_EQ(2u, lines.size());
    {
        // One line per report: two texts, two line breaks, nothing between them.
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(lines[0] + "\n" + lines[1] + "\n", text);
    }
    for (const std::string& line : lines) {
        const nlohmann::json doc = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(doc.is_discarded());
        EXPECT_EQ(line, doc.dump());  // compact, keys ascending
        EXPECT_EQ("results", doc["pstContainerObj"]);
        for (const char* key : {"AlgTotalUsingMem", "AlgCpuUsingMem", "AlgPoolUsingMem",
                                "AlgHostHwUsingMem", "AlgSalveHwUsingMem"})
            EXPECT_TRUE(doc.contains(key) && doc[key].is_number_integer()) << key;
        EXPECT_EQ(7u, doc.size());
        int64_t total = 0, cpu = 0;
        bool own = false;
        for (const auto& item : doc["Alg_Values"]) {
            const int type = item["AlgType"];
            if (type >= 0 && type <= 3) total += item["AlgUsingMem"].get<int64_t>();
            if (type == 0) cpu += item["AlgUsingMem"].get<int64_t>();
            own |= item["AlgName"] == "ZVAI_mem" && type == 0;
        }
        EXPECT_TRUE(own);
        EXPECT_EQ(total, doc["AlgTotalUsingMem"].get<int64_t>());
        EXPECT_EQ(cpu, doc["AlgCpuUsingMem"].get<int64_t>());
    }
    // Lines until the next would reach 1 KiB: that one starts the file again.
    for (int i = 0; i < 20 && linesOf(file).size() >= lines.size(); ++i) {
        lines = linesOf(file);
        console(m_h, {"perf_rep", "rep", "1"});
    }
    EXPECT_EQ(1u, linesOf(file).size());
    EXPECT_LT(std::filesystem::file_size(file), 1024u);
    // An absolute directory is taken as it stands, made when missing.
    const std::string absolute = m_root.path() + "/data/rep";
    std::filesystem::create_directories(m_root.path() + "/data");
    ASSERT_EQ(0, console(m_h, {"perf_rep", absolute, "64"}));
    ASSERT_EQ(1u, linesOf(absolute + "/Alg_mem.json").size());
    EXPECT_FALSE(nlohmann::json::parse(linesOf(absolute + "/Alg_mem.json")[0], nullptr, false)
                     .is_discarded());
    // A directory whose parent is missing gets no memory report.
    console(m_h, {"perf_rep", "nosuch/rep", "1"});
    EXPECT_FALSE(std::filesystem::exists(m_root.path() + "/app/nosuch/rep/Alg_mem.json"));
    EXPECT_TRUE(m_log->Contains("Create dir:"));
}

// A printer filed for the result output's name prints each result into the switchboard's file;
// the name's first lookup fixes its printer, so each case prints a name of its own.
std::atomic<int> g_printed_case{0};
bool printFrameAndText(std::string& t, const void* r) {
    t = "{\"frame\":" + std::to_string(static_cast<const TestResult*>(r)->frame) +
        ",\"name\":\"überall\"}";
    return true;
}
bool printNotJson(std::string& t, const void*) {
    t = "not json";
    return true;
}
bool printNothing(std::string&, const void*) {
    return false;
}

TEST_F(Host_Runtime, algorithmOutputsPrintedPerResult) {
    ASSERT_EQ(0, Create("custom"));
    zvai::ZVAI* ai = Ai();
    EXPECT_FALSE(zvai::AlgOutRegFunc("no_such_output", 0, &printNothing));
    struct Case {
        zvai::AlgOutStrFunc printer;
        std::string expect;  // the printed value of the first result
    };
    const Case cases[] = {
        {&printFrameAndText, "{\"frame\":1,\"name\":\"überall\"}"},
        {&printNotJson, R"({"error":"InvalidJson"})"},
        {&printNothing, R"({"error":"FailedStructToString"})"},
    };
    for (const Case& c : cases) {
        // The graph's result output, under a node name of its own per case.
        const std::string output = "case" + std::to_string(g_printed_case++) + ".custom_result";
        ASSERT_TRUE(zvai::RegisterAlgOutStrFunc("custom_result", -1, c.printer));
        TestResult result{2, 1};
        std::string text = output;
        ASSERT_TRUE(zvai::AlgOutStructToString(text, &result));
        EXPECT_EQ(c.expect, text);
    }
    // Through the switchboard: every output of a result printed into the named file.
    ASSERT_TRUE(zvai::RegisterAlgOutStrFunc("custom_result", -1, &printFrameAndText));
    ASSERT_EQ(0, console(m_h, {"alg_out", "all", "1", "out.txt"}));
    TestPic pic{2, 1};
    ASSERT_EQ(0, Put(pic));
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->QueuedResults() == 1; }));
    void* results[2];
    uint32_t n = 0;
    int32_t all = 0;
    ASSERT_EQ(0, m_h->GetCustomResult(m_h, &n, results, &all));
    ASSERT_EQ(0, m_h->ReleaseCustomResult(m_h, n, results));
    const auto lines = linesOf(m_root.path() + "/app/out.txt");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(
        "{\"camera_id\":2,\"frame_id\":1,\"metabuf\":{\"custom_result\":{\"frame\":1,\"name\":"
        "\"überall\"}}}",
        lines[0]);
    ASSERT_EQ(0, console(m_h, {"alg_out", "all", "0"}));
    EXPECT_FALSE(ai->alg_out_->Enabled());
    // Without a size word the file has no limit: a line goes after what the file holds.
    {
        std::ofstream big(m_root.path() + "/app/big.txt", std::ios::trunc);
        big << std::string(2048, 'x') << "\n";
    }
    ASSERT_EQ(0, console(m_h, {"alg_out", "all", "1", "big.txt"}));
    TestPic unlimited{2, 9};
    ASSERT_EQ(0, Put(unlimited));
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->QueuedResults() == 1; }));
    ASSERT_EQ(0, m_h->GetCustomResult(m_h, &n, results, &all));
    ASSERT_EQ(0, m_h->ReleaseCustomResult(m_h, n, results));
    const auto kept = linesOf(m_root.path() + "/app/big.txt");
    ASSERT_EQ(2u, kept.size());
    EXPECT_EQ(std::string(2048, 'x'), kept[0]);
    EXPECT_NE(std::string::npos, kept[1].find("\"frame_id\":9")) << kept[1];
    ASSERT_EQ(0, console(m_h, {"alg_out", "all", "0"}));
    // A full path, or one above the working directory, is written where it says.
    std::filesystem::create_directories(m_root.path() + "/logs");
    ASSERT_EQ(0, console(m_h, {"alg_out", "all", "1", "/logs/full.txt"}));
    TestPic second{2, 2};
    ASSERT_EQ(0, Put(second));
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->QueuedResults() == 1; }));
    ASSERT_EQ(0, m_h->GetCustomResult(m_h, &n, results, &all));
    ASSERT_EQ(0, m_h->ReleaseCustomResult(m_h, n, results));
    EXPECT_EQ(1u, linesOf(m_root.path() + "/logs/full.txt").size());
    // Without a size word the file only grows.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(0, console(m_h, {"result", "../result.txt"}));
    std::ifstream counters(m_root.path() + "/result.txt");
    const std::string text((std::istreambuf_iterator<char>(counters)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, text.find("result_que: 0\nresult_packet_map: 0\n")) << text;
    size_t prints = 0;
    for (size_t at = text.find("result_que: "); at != std::string::npos;
         at = text.find("result_que: ", at + 1))
        ++prints;
    EXPECT_EQ(8u, prints);
}

// The alg_out switches from command to command: names before the number share it, an output
// name alone switches the output for every algorithm, an algorithm only has to be contained in
// the output's prefix, switches accumulate until a command for all outputs, and a decision made
// before a command is made again after it.
TEST_F(Host_Runtime, switchboardCommandsTable) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    // The set-up offered the business its printer registration.
    const std::vector<std::string> events = m_ops.Events();
    EXPECT_EQ(1, std::count(events.begin(), events.end(), "printer_reg 64 0 AlgOutRegFunc"));
    struct Step {
        std::vector<std::string> words;
        bool enabled;
        std::map<std::string, bool> decisions;
    };
    const Step steps[] = {
        {{"alg_out", "od_out"}, true, {{"det.od_out", false}, {"od_out", false}}},
        {{"alg_out", "od_out", "0"}, true, {{"det.od_out", false}}},
        {{"alg_out", "det.od_out", "1"},
         true,
         {{"det.od_out", true}, {"track.od_out", false}, {"det_v2.od_out", true}}},
        {{"alg_out", "oc_out", "1"}, true, {{"x.oc_out", true}, {"det.od_out", true}}},
        {{"alg_out", "od_out", "0"}, true, {{"det.od_out", false}, {"x.oc_out", true}}},
        {{"alg_out", "a.ot_out", "b.ot_out", "1"}, true, {{"a.ot_out", true}, {"b.ot_out", true}}},
        {{"alg_out", "a.ot_out", "0"}, true, {{"a.ot_out", false}, {"b.ot_out", true}}},
        {{"alg_out", "all", "0"}, false, {}},
        {{"alg_out", "x.oc_out", "1"},
         true,
         {{"x.oc_out", true}, {"y.oc_out", false}, {"a.ot_out", false}, {"b.ot_out", false}}},
        {{"alg_out", "1"}, true, {{"anything", true}, {"y.oc_out", true}}},
        // An output name's switch replaces the algorithms switched on for it before: when it is
        // taken away again they do not come back.
        {{"alg_out", "det.od_out", "1"}, true, {{"det.od_out", true}, {"x.od_out", false}}},
        {{"alg_out", "od_out", "1"}, true, {{"det.od_out", true}, {"x.od_out", true}}},
        {{"alg_out", "x.od_out", "0"}, true, {{"det.od_out", false}, {"x.od_out", false}}},
        // A command for all outputs forgets the output names' switches too.
        {{"alg_out", "oc_out", "1"}, true, {{"x.oc_out", true}}},
        {{"alg_out", "all", "1"}, true, {{"x.oc_out", true}}},
        {{"alg_out", "x.ot_out", "1"}, true, {{"x.ot_out", true}, {"x.oc_out", false}}},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(0, console(m_h, step.words)) << step.words.size();
        EXPECT_EQ(step.enabled, ai->alg_out_->Enabled()) << step.words.back();
        for (int round = 0; round < 2; ++round)  // the second answer comes from the cache
            for (const auto& d : step.decisions)
                EXPECT_EQ(d.second, ai->alg_out_->IsEnabled(d.first))
                    << step.words.back() << " " << d.first << " " << round;
    }
    EXPECT_EQ(zvpipe::kInvalidArgument, console(m_h, {"alg_out"}));
    // A word after the number names the file; a number after it ends the words.
    // A zeroed record as long as a tracking output: the printer lookup reads its service type.
    auto record = std::make_shared<std::array<uint8_t, 256>>();
    auto print = [&] {
        ASSERT_TRUE(ai->alg_out_->Update(1, 2, {{"c.ot_out", record}}).ok());
        ASSERT_TRUE(ai->alg_out_->Output().ok());
    };
    ASSERT_EQ(0, console(m_h, {"alg_out", "c.ot_out", "1", "x.txt", "d.txt"}));  // the last one
    print();
    EXPECT_FALSE(std::filesystem::exists(m_root.path() + "/app/x.txt"));
    EXPECT_EQ((std::vector<std::string>{R"({"camera_id":1,"frame_id":2,"metabuf":{"c.ot_out":)"
                                        R"({"error":"UnSupportedStructToString"}}})"}),
              linesOf(m_root.path() + "/app/d.txt"));
    const size_t mark = m_log->text().size();
    ASSERT_EQ(0, console(m_h, {"alg_out", "all", "1", "5", "e.txt"}));
    print();
    EXPECT_FALSE(std::filesystem::exists(m_root.path() + "/app/e.txt"));
    EXPECT_NE(std::string::npos,
              m_log->text().find(R"({"camera_id":1,"frame_id":2,"metabuf":)", mark));
    // A number after the file is its limit in KiB: a file the line would take to 1 KiB is
    // rewritten with the line alone.
    {
        std::ofstream full(m_root.path() + "/app/f.txt", std::ios::trunc);
        full << std::string(1000, 'x') << "\n";
    }
    ASSERT_EQ(0, console(m_h, {"alg_out", "all", "1", "f.txt", "1"}));
    print();
    const auto limited = linesOf(m_root.path() + "/app/f.txt");
    ASSERT_EQ(1u, limited.size());
    EXPECT_EQ(0u, limited[0].find(R"({"camera_id":1,"frame_id":2,"metabuf":)")) << limited[0];
}

// The print callback's answers: a refusal and a text that is not JSON are marked by name; an
// output that is not switched on is left out, and a result with none left writes nothing; the
// file is rewritten with the new line alone when it would reach its limit.
bool printByName(std::string& text, const void*) {
    if (text == "a.od_out") return false;
    text = text == "b.od_out" ? "not json" : "{\"n\":" + std::to_string(text.size()) + "}";
    return true;
}

TEST_F(Host_Runtime, switchboardMarksRefusalsAndBadTextsAndKeepsItsFileLimit) {
    zvai::AlgOutDebug board;
    const zvpipe::Status refused = board.SetCallback(nullptr);
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(std::string::npos, refused.message().find("param.cb_func")) << refused.message();
    const std::string file = m_root.path() + "/board.txt";
    zvai::AlgOutSetParam param;
    param.names = {"a.od_out", "b.od_out", "d.od_out"};
    param.en = true;
    param.log_file = file;
    board.set(param);
    auto record = std::make_shared<int>(0);
    // No callback yet: nothing is printed.
    ASSERT_TRUE(board.Update(1, 1, {{"d.od_out", record}}).ok());
    ASSERT_TRUE(board.Output().ok());
    EXPECT_TRUE(linesOf(file).empty());

    ASSERT_TRUE(board.SetCallback(&printByName).ok());
    ASSERT_TRUE(
        board.Update(3, 4, {{"a.od_out", record}, {"b.od_out", record}, {"c.od_out", record}})
            .ok());
    ASSERT_TRUE(board.Output().ok());
    ASSERT_TRUE(board.Update(3, 5, {{"c.od_out", record}}).ok());
    ASSERT_TRUE(board.Output().ok());
    EXPECT_EQ((std::vector<std::string>{R"({"camera_id":3,"frame_id":4,"metabuf":)"
                                        R"({"a.od_out":"FailedStructToString",)"
                                        R"("b.od_out":"alg out json string error"}})"}),
              linesOf(file));

    // A limit of 1 KiB: the lines are appended until the next would reach it.
    param.names = {"d.od_out"};
    param.log_file_size = 1;
    board.set(param);
    std::filesystem::remove(file);
    const std::string line = R"({"camera_id":3,"frame_id":10,"metabuf":{"d.od_out":{"n":8}}})";
    const size_t fit = 1023 / (line.size() + 1);
    for (int32_t frame = 10; frame < 10 + static_cast<int32_t>(fit) + 1; ++frame) {
        ASSERT_TRUE(board.Update(3, frame, {{"d.od_out", record}}).ok());
        ASSERT_TRUE(board.Output().ok());
    }
    const std::vector<std::string> lines = linesOf(file);
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("\"frame_id\":" + std::to_string(10 + fit)))
        << lines[0];
}

// A data-only flush restarts the camera's frame count and keeps it among the cameras seen; a full
// flush of every camera leaves none.
TEST_F(Host_Runtime, dataFlushKeepsTheCameraAndAFullFlushOfAllForgetsEvery) {
    ASSERT_EQ(0, Create("results"));
    zvai::ZVAI* ai = Ai();
    TestPic pics[] = {{3, 1}, {5, 1}};
    for (const TestPic& p : pics) ASSERT_EQ(0, Put(p));
    ASSERT_TRUE(hosttest::WaitFor([&] { return ai->QueuedResults() == 2; }));
    ai->extract_frame_info_[3].frame_count = 9;
    ai->extract_frame_info_[5].frame_count = 9;
    // The flush restarts the count only: the camera's extraction rule stays.
    ai->extract_frame_info_[3].op_type_configs["od"].in_cnt = 4;
    zvai::zvai_ctrl_flush_tag flush{};
    flush.mode = 1;
    flush.camera_id = 3;
    m_ops.ClearEvents();
    ASSERT_EQ(0, ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_FLUSH, &flush));
    EXPECT_EQ((std::vector<std::string>{"control 4", "clear 0 0 0 3"}), m_ops.Events());
    EXPECT_EQ(0, ai->extract_frame_info_[3].frame_count);
    ASSERT_EQ(1u, ai->extract_frame_info_[3].op_type_configs.count("od"));
    EXPECT_EQ(4, ai->extract_frame_info_[3].op_type_configs.at("od").in_cnt);
    EXPECT_EQ(9, ai->extract_frame_info_[5].frame_count);
    EXPECT_EQ((std::set<int32_t>{3, 5}),
              std::set<int32_t>(ai->input_camera_ids_.begin(), ai->input_camera_ids_.end()));
    flush.mode = 0;
    flush.camera_id = -1;
    ASSERT_EQ(0, ZVAI_Control(m_h, zvai::ZVAI_CTRL_SET_FLUSH, &flush));
    EXPECT_TRUE(ai->input_camera_ids_.empty());
    EXPECT_EQ(0u, ai->QueuedResults());
    // The operators the flush stopped take pictures again.
    TestPic again{3, 2};
    ASSERT_EQ(0, Put(again));
    EXPECT_TRUE(hosttest::WaitFor([&] { return ai->QueuedResults() == 1; }));
}

// The host's own commands in the business's control records: the log level is set through one,
// and one without an instance that fails makes the list fail as Unknown; neither reaches the
// operator.
TEST_F(Host_Runtime, hostCommandsInControlRecords) {
    ASSERT_EQ(0, Create("results"));
    const int before = zvpipe::GetDefaultLogLevel();
    auto level = std::make_shared<zvai::zvai_ctrl_log_level_tag>();
    level->level = before == 2 ? 1 : 2;
    m_ops.ctrl_options = {ctrlOption("emit_node", zvai::ZVAI_CTRL_SET_LOG_LEVEL, 0, level)};
    int32_t param = 0;
    EXPECT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_EQ(level->level, zvpipe::GetDefaultLogLevel());
    zvpipe::SetDefaultLogLevel(before);
    m_ops.ctrl_options = {ctrlOption("emit_node", zvai::ZVAI_CTRL_SET_LOG_LEVEL)};
    EXPECT_EQ(zvpipe::kUnknown, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_EQ(0u, countControls(zvai::ZVAI_CTRL_SET_LOG_LEVEL));
    // An instance command of a control option runs here; its failure (no parameter) is not the
    // list's, and neither writes a result.
    auto depth = std::make_shared<int32_t>(-1);
    m_ops.post_ctrls.clear();
    m_ops.ctrl_options = {ctrlOption("emit_node", zvai::ZVAI_CTRL_GET_ASYNC_DEPTH, 0, depth),
                          ctrlOption("emit_node", zvai::ZVAI_CTRL_GET_ASYNC_DEPTH)};
    EXPECT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_EQ(4, *depth);
    EXPECT_EQ(0u, countControls(zvai::ZVAI_CTRL_GET_ASYNC_DEPTH));
    ASSERT_EQ(2u, m_ops.post_ctrls.size());
    for (const zvai::BusinessOpCtrl& c : m_ops.post_ctrls) EXPECT_FALSE(c.op_ret_valid);
}

void countPostProcess(std::shared_ptr<void> user, const zvpipe::Packet&) {
    static_cast<std::atomic<int>*>(user.get())->fetch_add(1);
}

// A control record of the business registers post-process callbacks: the operator node named
// calls its callback for each packet it finishes; a name without a node is skipped.
TEST_F(Host_Runtime, aControlRecordRegistersPostProcessCallbacks) {
    ASSERT_EQ(0, Create("results"));
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto callbacks = std::make_shared<zvpipe::OpCallbackMap>();
    (*callbacks)["emit_node"] = {reinterpret_cast<void*>(&countPostProcess), calls};
    (*callbacks)["ghost_node"] = {reinterpret_cast<void*>(&countPostProcess), calls};
    m_ops.ctrl_options = {
        ctrlOption("emit_node", zvai::ZVAI_CTRL_REG_OP_POST_PROCESS_CB, 0, callbacks)};
    int32_t param = 0;
    EXPECT_EQ(0, ZVAI_Control(m_h, 0x7777, &param));
    EXPECT_EQ(0u, countControls(zvai::ZVAI_CTRL_REG_OP_POST_PROCESS_CB));
    TestPic pic{0, 1};
    ASSERT_EQ(0, Put(pic));
    EXPECT_TRUE(hosttest::WaitFor([&] { return calls->load() >= 1; }));
}

TEST_F(Host_Runtime, commandsWithoutAnInstance) {
    zvai::zvai_ctrl_version_tag v{128, 0, nullptr};
    ASSERT_EQ(0, ZVAI_Control(nullptr, zvai::ZVAI_CTRL_GET_VERSION_STRING, &v));
    ASSERT_NE(nullptr, v.version);
    // One line per control function, in operator-name order, each asked once whatever the
    // number of operators and solutions that share it; the operator without a version is left out.
    EXPECT_EQ("count-1.1\nalg-1.0", std::string(v.version));
    const char* first = v.version;
    v.version = nullptr;
    ASSERT_EQ(0, ZVAI_Control(nullptr, zvai::ZVAI_CTRL_GET_VERSION_STRING, &v));
    EXPECT_EQ(first, v.version);
    const int before = zvpipe::GetDefaultLogLevel();
    zvai::zvai_ctrl_log_level_tag level{0, 0, 3};
    EXPECT_EQ(0, ZVAI_Control(nullptr, zvai::ZVAI_CTRL_SET_LOG_LEVEL, &level));
    EXPECT_EQ(3, zvpipe::GetDefaultLogLevel());
    zvpipe::SetDefaultLogLevel(before);
    // The SDK utilities take the same level, a negative one with its sign.
    const uint32_t sdkBefore = ZVIVS_SDK_Utils_LogGetMask();
    level.level = 5;
    EXPECT_EQ(0, ZVAI_Control(nullptr, zvai::ZVAI_CTRL_SET_LOG_LEVEL, &level));
    EXPECT_EQ(5u, ZVIVS_SDK_Utils_LogGetMask());
    level.level = -1;
    EXPECT_EQ(0, ZVAI_Control(nullptr, zvai::ZVAI_CTRL_SET_LOG_LEVEL, &level));
    EXPECT_EQ(0xffffffffu, ZVIVS_SDK_Utils_LogGetMask());
    level.level = static_cast<int32_t>(sdkBefore);
    EXPECT_EQ(0, ZVAI_Control(nullptr, zvai::ZVAI_CTRL_SET_LOG_LEVEL, &level));
    zvpipe::SetDefaultLogLevel(before);
    EXPECT_EQ(sdkBefore, ZVIVS_SDK_Utils_LogGetMask());
    // A missing record is refused by each of the three, not read through.
    for (int32_t cmd : {zvai::ZVAI_CTRL_SET_LOG_LEVEL, zvai::ZVAI_CTRL_GET_MAX_CAMERA_CNT,
                        zvai::ZVAI_CTRL_GET_VERSION_STRING})
        EXPECT_EQ(-1, ZVAI_Control(nullptr, cmd, nullptr)) << cmd;
}

}  // namespace
