/*
 * Builds and tears down what the host's test cases run against. SetUp brings up the OS layer,
 * MakeInstance wires an instance behind the fixture's handle, and StartPipe, which needs that
 * instance, starts its pipeline on two stub operators. Controls sent to the stubs go through one
 * recording function into a process-wide list under a mutex, and FixtureControls hands out copies
 * of it. TearDown drops the instance before the log capture and the OS layer.
 */
#include "plugins/ids/host/test/HostTest.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "plugins/common/os/zvivs_sdk.h"

namespace hosttest {

namespace {
std::mutex g_controls_mutex;
std::vector<OpControlRecord> g_controls;

int32_t fixtureCreate(void** handle, void*) {
    // Both operators get the address of this one static, so their handles are non-null and Destroy
    // has nothing to free.
    static int token;
    *handle = &token;
    return 0;
}
int32_t fixtureDestroy(void*) {
    return 0;
}
int32_t record(const char* node, int32_t cmd, void* param) {
    std::lock_guard<std::mutex> lock(g_controls_mutex);
    g_controls.push_back({node, cmd, param});
    return 0;
}
int32_t controlA(void*, int32_t cmd, void* param) {
    return record("op_a", cmd, param);
}
int32_t controlB(void*, int32_t cmd, void* param) {
    return record("op_b", cmd, param);
}
int32_t fixtureProcess(void*, const zvpipe::OperatorFrameList& in, zvpipe::OperatorFrameList& out) {
    // One empty frame per input frame: the sizes match, but no output data is set.
    out.assign(in.size(), zvpipe::OperatorFrame{});
    return 0;
}
void outputDropped(std::shared_ptr<void>, const zvpipe::Packet&) {}
}  // namespace

std::string GraphDir() {
    return KV_HOST_TEST_DIR "/graphs";
}

std::vector<OpControlRecord> FixtureControls() {
    std::lock_guard<std::mutex> lock(g_controls_mutex);
    return g_controls;
}

bool WaitFor(const std::function<bool()>& cond, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        // The condition is tested before the clock, so it is checked at least once even with ms at
        // 0.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void HostTest::SetUp() {
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    testing::internal::GetCapturedStderr();
    m_log = std::make_unique<zvpipe::test::LogCapture>(0x7f);
}

void HostTest::MakeInstance() {
    auto ai = std::make_shared<zvai::ZVAI>();
    ai->pipe_ = std::make_shared<zvpipe::ZvPipe>();
    auto business = std::make_unique<RecordingBusiness>();
    // Taken before the move, which empties the local pointer; the instance owns the operator from
    // then on.
    m_business = business.get();
    ai->business_op_ = std::move(business);
    // The holder keeps the instance alive once the local pointer is gone; m_ai only borrows it.
    m_holder = new std::shared_ptr<zvai::ZVAI>(ai);
    m_handle = zvai_interface_tag{};
    m_handle.holder = m_holder;
    m_handle.AsyncProcessTaskFunc = &zvai::AsyncProcessTaskFunc;
    ai->handle_ = &m_handle;
    m_ai = ai.get();
}

void HostTest::StartPipe() {
    zvpipe::OperatorFunc a;
    a.Create = &fixtureCreate;
    a.Control = &controlA;
    a.Process = &fixtureProcess;
    a.Destroy = &fixtureDestroy;
    zvpipe::OperatorFunc b = a;
    b.Control = &controlB;
    zvpipe::ZvPipe::InitParam p;
    p.proto_file = GraphDir() + "/fixture_graphs.json";
    p.graph_name = "fixture";
    p.func_table = {{"fixture_a", a}, {"fixture_b", b}};
    p.output_callback = &outputDropped;
    p.api_version = zvpipe::ZVPIPE_VERSION;
    const zvpipe::Status st = m_ai->pipe_->Initialize(&p);
    ASSERT_TRUE(st.ok()) << st.ToString();
    for (const char* node : {"op_a", "op_b"}) {
        zvpipe::NodeCtrlParam create{node, 0, nullptr};
        ASSERT_TRUE(m_ai->pipe_->Control(zvpipe::ZVPIPE_CTRL_CREATE_OPERATOR, &create).ok())
            << node;
    }
    // Cleared after the creation, so a case sees only the controls sent once StartPipe is done.
    std::lock_guard<std::mutex> lock(g_controls_mutex);
    g_controls.clear();
}

void HostTest::TearDown() {
    // m_log is null when SetUp failed early. A text of 25000 bytes is printed from offset 5000, a
    // shorter one whole.
    if (HasFailure() && m_log) {  // the end of what the host and the pipeline logged, to see why
        const std::string t = m_log->text();
        std::fprintf(stderr, "%s\n", t.substr(t.size() > 20000 ? t.size() - 20000 : 0).c_str());
    }
    if (m_holder) {
        delete m_holder;
        m_holder = nullptr;
    }
    m_log.reset();
    testing::internal::CaptureStderr();
    ZVIVS_SDK_DeInit();
    testing::internal::GetCapturedStderr();
}

}  // namespace hosttest
