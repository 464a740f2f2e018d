// The results road on an instance without a running pipeline: packets given to the output
// callback as the pipeline would, fetched in batches, picked by carried output, cleared per camera,
// dropped after the teardown began, and the semaphore each packet wakes.
#include <memory>
#include <string>
#include <vector>

#include "plugins/common/os/zvivs_osa_sem.h"
#include "plugins/ids/host/test/HostTest.h"

namespace {

using namespace hosttest;

class Host_ResultRoad : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        MakeInstance();
        m_user = std::make_shared<std::weak_ptr<zvai::ZVAI>>(*m_holder);
    }

    // One output packet of the camera and frame whose payload has the named outputs (each an int:
    // frame * 10 + its position) and carries the outputs at the given positions.
    zvpipe::Packet MakePacket(int32_t camera, uint32_t frame, const std::vector<std::string>& names,
                              const std::vector<int32_t>& carried) {
        auto* io = new zvpipe::OperatorIO();
        io->camera_id = camera;
        io->frame_id = static_cast<int32_t>(frame);
        for (const std::string& n : names) {
            auto value = std::make_shared<int>(static_cast<int>(frame * 10 + io->outputs.size()));
            io->outputs.push_back({n, value});
        }
        zvpipe::Packet p = zvpipe::Adopt(io).SetCameraId(camera).SetFrameId(frame);
        for (int32_t c : carried) p.InsertOutputIndex(c);
        return p;
    }
    // A detection packet of the camera and frame, as the pipeline hands it to the callback.
    void Emit(int32_t camera, uint32_t frame) {
        zvai::ZVAI::ResultCallback(m_user, MakePacket(camera, frame, {"detect_result"}, {0}));
    }
    static int ValueOf(void* result) { return *static_cast<int*>(result); }
    int Occurrences(const std::string& piece) {
        const std::string t = m_log->text();
        int n = 0;
        for (size_t at = t.find(piece); at != std::string::npos; at = t.find(piece, at + 1)) ++n;
        return n;
    }

    std::shared_ptr<std::weak_ptr<zvai::ZVAI>> m_user;
};

// How many results a fetch takes from a queue of five, and whether it says the queue is empty.
TEST_F(Host_ResultRoad, batchSizesAndTheAllTakenFlag) {
    struct Case {
        uint32_t wanted;
        uint32_t taken;
        int32_t all_taken;
    };
    const Case cases[] = {{0, 5, 1}, {3, 3, 0}, {5, 5, 1}, {7, 5, 1}, {1, 1, 0}};
    uint32_t frame = 0;
    for (const Case& c : cases) {
        const uint32_t first = frame;
        for (int i = 0; i < 5; ++i) Emit(1, frame++);
        void* results[8] = {};
        uint32_t n = c.wanted;
        int32_t all = -1;
        ASSERT_EQ(0, zvai::GetDetectResult(&m_handle, &n, results, &all)) << c.wanted;
        EXPECT_EQ(c.taken, n) << c.wanted;
        EXPECT_EQ(c.all_taken, all) << c.wanted;
        for (uint32_t i = 0; i < n; ++i)  // the oldest first
            EXPECT_EQ(static_cast<int>((first + i) * 10), ValueOf(results[i])) << c.wanted;
        EXPECT_EQ(5u - c.taken, m_ai->QueuedResults()) << c.wanted;
        EXPECT_EQ(c.taken, m_ai->LentResults()) << c.wanted;
        ASSERT_EQ(0, zvai::ReleaseResult(&m_handle, n, results));
        m_ai->ClearZvaiResultQue(-1).IgnoreError();
    }
    EXPECT_EQ(25, m_ai->counters_.result_from_pipe.load());
    EXPECT_EQ(19, m_ai->counters_.result_to_app.load());
    EXPECT_EQ(19, m_ai->counters_.release_from_app.load());
}

// An empty queue answers -1 with nothing taken; each kind says so on its first empty call and on
// every thousandth after it, on a count of its own.
TEST_F(Host_ResultRoad, emptyFetchesAreLoggedOncePerThousandPerKind) {
    const std::string line = "can not get result,result num is 0";
    void* results[2] = {};
    int32_t all = 0;
    for (int call = 1; call <= 2001; ++call) {
        uint32_t n = 2;
        all = 0;
        ASSERT_EQ(-1, zvai::GetDetectResult(&m_handle, &n, results, &all)) << call;
        ASSERT_EQ(0u, n);
        ASSERT_EQ(1, all);
        if (call == 1 || call == 1000 || call == 1001 || call == 2001) {
            EXPECT_EQ(call == 2001 ? 3 : call == 1001 ? 2 : 1, Occurrences(line)) << call;
        }
    }
    uint32_t n = 0;
    EXPECT_EQ(-1, zvai::GetZvaiResult(&m_handle, &n, results, &all));
    EXPECT_EQ(4, Occurrences(line));  // the other kind's first empty call
    EXPECT_EQ(-1, zvai::GetCustomResult(&m_handle, &n, results, &all));
    EXPECT_EQ(5, Occurrences(line));
    EXPECT_EQ(-1, zvai::GetZvaiResult(&m_handle, &n, results, &all));
    EXPECT_EQ(5, Occurrences(line));
}

// The result is the first output whose name holds the kind's key and whose position the packet
// carries; each kind looks for its own key.
TEST_F(Host_ResultRoad, theFirstCarriedOutputOfTheKindIsLent) {
    struct Case {
        std::vector<std::string> names;
        std::vector<int32_t> carried;
        int kind;    // 0 zvai, 1 detect, 2 custom
        int output;  // position of the lent output, -1 none
    };
    const Case cases[] = {
        {{"a_detect_result", "b_detect_result"}, {1}, 1, 1},
        {{"a_detect_result", "b_detect_result"}, {0, 1}, 1, 0},
        {{"custom_result", "detect_result"}, {0, 1}, 1, 1},
        {{"detect_result", "custom_result"}, {0, 1}, 2, 1},
        {{"zvai_result_x", "detect_result"}, {0, 1}, 0, 0},
        {{"detect", "detect_result"}, {0}, 1, -1},
    };
    uint32_t frame = 1;
    for (const Case& c : cases) {
        zvai::ZVAI::ResultCallback(m_user, MakePacket(2, frame, c.names, c.carried));
        void* results[2] = {};
        uint32_t n = 0;
        int32_t all = 0;
        const int32_t r = c.kind == 0   ? zvai::GetZvaiResult(&m_handle, &n, results, &all)
                          : c.kind == 1 ? zvai::GetDetectResult(&m_handle, &n, results, &all)
                                        : zvai::GetCustomResult(&m_handle, &n, results, &all);
        if (c.output < 0) {
            EXPECT_EQ(-1, r) << frame;
            EXPECT_EQ(0u, n) << frame;
            EXPECT_EQ(0u, m_ai->LentResults()) << frame;
        } else {
            ASSERT_EQ(0, r) << frame;
            ASSERT_EQ(1u, n) << frame;
            EXPECT_EQ(static_cast<int>(frame * 10 + c.output), ValueOf(results[0])) << frame;
            EXPECT_EQ(0, zvai::ReleaseResult(&m_handle, 1, results)) << frame;
        }
        EXPECT_EQ(0u, m_ai->QueuedResults()) << frame;
        ++frame;
    }
    EXPECT_TRUE(m_log->Contains("Can't get result of  detect_result"));
    EXPECT_EQ(1, m_ai->counters_.result_missing.load());
}

// A release of pointers of which one was never lent (or was returned already) still returns the
// others, and answers -1.
TEST_F(Host_ResultRoad, releasesCountReturnedAndUnknownPointers) {
    for (uint32_t f = 0; f < 3; ++f) Emit(0, f);
    void* results[3] = {};
    uint32_t n = 0;
    int32_t all = 0;
    ASSERT_EQ(0, zvai::GetDetectResult(&m_handle, &n, results, &all));
    ASSERT_EQ(3u, n);
    int stranger = 0;
    void* mixed[3] = {results[0], &stranger, results[2]};
    EXPECT_EQ(-1, zvai::ReleaseResult(&m_handle, 3, mixed));
    EXPECT_EQ(1u, m_ai->LentResults());
    EXPECT_EQ(-1, zvai::ReleaseResult(&m_handle, 1, &results[0]));  // returned already
    EXPECT_EQ(0, zvai::ReleaseResult(&m_handle, 0, nullptr));
    EXPECT_EQ(0, zvai::ReleaseResult(&m_handle, 1, &results[1]));
    EXPECT_EQ(0u, m_ai->LentResults());
    EXPECT_EQ(3, m_ai->counters_.release_from_app.load());
    EXPECT_EQ(2, m_ai->counters_.result_release_invalid.load());
    EXPECT_EQ(2, Occurrences(" invalid result: "));
}

// One camera's queued packets leave, the others keep their order; all cameras leave with a count.
TEST_F(Host_ResultRoad, clearingOneCameraOrAll) {
    const int32_t cameras[] = {1, 2, 1, 2};
    for (uint32_t f = 0; f < 4; ++f) Emit(cameras[f], f);
    ASSERT_TRUE(m_ai->ClearZvaiResultQue(2).ok());
    EXPECT_FALSE(m_log->Contains("alg result in ZVAI success!"));
    void* results[4] = {};
    uint32_t n = 0;
    int32_t all = 0;
    ASSERT_EQ(0, zvai::GetDetectResult(&m_handle, &n, results, &all));
    ASSERT_EQ(2u, n);
    EXPECT_EQ(0, ValueOf(results[0]));
    EXPECT_EQ(20, ValueOf(results[1]));
    ASSERT_EQ(0, zvai::ReleaseResult(&m_handle, n, results));
    for (uint32_t f = 0; f < 4; ++f) Emit(cameras[f], f);
    ASSERT_TRUE(m_ai->ClearZvaiResultQue(-1).ok());
    EXPECT_TRUE(m_log->Contains("clear  4  alg result in ZVAI success!"));
    EXPECT_EQ(0u, m_ai->QueuedResults());
    EXPECT_TRUE(m_ai->ClearZvaiResultQue(7).ok());
}

// While a flush drops a camera's results, its packets leave on arrival and the other cameras'
// are queued; all cameras' leave under the all-cameras mark; a mark ends with its last holder.
TEST_F(Host_ResultRoad, packetsOfAFlushedCameraAreDroppedUntilItsFlushEnds) {
    m_ai->DropResultsOfFlush(2, true);
    m_ai->DropResultsOfFlush(2, true);  // nested: the outer flush still waits
    Emit(1, 0);
    Emit(2, 1);
    m_ai->DropResultsOfFlush(2, false);
    Emit(2, 2);
    m_ai->DropResultsOfFlush(2, false);
    Emit(2, 3);
    m_ai->DropResultsOfFlush(7, false);  // no such mark: nothing changes
    m_ai->DropResultsOfFlush(-1, true);
    Emit(1, 4);
    Emit(3, 5);
    m_ai->DropResultsOfFlush(-1, false);
    Emit(3, 6);
    void* results[8] = {};
    uint32_t n = 0;
    int32_t all = 0;
    ASSERT_EQ(0, zvai::GetDetectResult(&m_handle, &n, results, &all));
    ASSERT_EQ(3u, n);
    EXPECT_EQ(0, ValueOf(results[0]));
    EXPECT_EQ(30, ValueOf(results[1]));
    EXPECT_EQ(60, ValueOf(results[2]));
    EXPECT_EQ(3, m_ai->counters_.result_from_pipe.load());
    ASSERT_EQ(0, zvai::ReleaseResult(&m_handle, n, results));
}

// Once the teardown stopped accepting, a packet is counted and dropped.
TEST_F(Host_ResultRoad, packetsAfterTheTeardownBeganAreDropped) {
    Emit(0, 1);
    {
        std::lock_guard<std::mutex> lock(m_ai->result_mutex_);
        m_ai->accepting_ = false;
    }
    Emit(0, 2);
    Emit(0, 3);
    EXPECT_EQ(1u, m_ai->QueuedResults());
    EXPECT_EQ(1, m_ai->counters_.result_from_pipe.load());
    EXPECT_EQ(2, m_ai->counters_.result_from_pipe_skip.load());
    EXPECT_EQ(2, Occurrences("AI handle has been destroy,pop ai result~"));
    m_holder->reset();  // an instance gone: the callback does nothing
    zvai::ZVAI::ResultCallback(m_user, MakePacket(0, 4, {"detect_result"}, {0}));
}

// The teardown stops accepting and empties the queue with a count; a result lent before it stays
// valid until it is returned, and a packet that comes later is only counted.
TEST_F(Host_ResultRoad, theTeardownEmptiesTheQueueButKeepsLentResults) {
    StartPipe();
    for (uint32_t f = 0; f < 3; ++f) Emit(5, f);
    void* lent[1] = {};
    uint32_t n = 1;
    int32_t all = 0;
    ASSERT_EQ(0, zvai::GetDetectResult(&m_handle, &n, lent, &all));
    const zvpipe::Status st = m_ai->DeInitialize();
    ASSERT_TRUE(st.ok()) << st;
    EXPECT_EQ(0u, m_ai->QueuedResults());
    EXPECT_TRUE(m_log->Contains("clear  2  alg result in ZVAI success!")) << m_log->text();
    ASSERT_EQ(1u, m_ai->LentResults());
    EXPECT_EQ(0, ValueOf(lent[0]));
    Emit(5, 3);
    EXPECT_EQ(0u, m_ai->QueuedResults());
    EXPECT_EQ(1, m_ai->counters_.result_from_pipe_skip.load());
    EXPECT_EQ(0, zvai::ReleaseResult(&m_handle, 1, lent));
}

// Which semaphore a packet posts: the process-done one until the first ProcessData call, whatever
// the mode; afterwards the policy one, and in a synchronous graph none.
TEST_F(Host_ResultRoad, eachPacketWakesTheProcessDoneThreadOrTheWaitingCall) {
    ASSERT_TRUE(m_ai->InitProcessPolicySem().ok());
    ZVIVS_SDK_Osa_SemAttr attr{};
    attr.maxCount = 1024;
    ASSERT_EQ(0, ZVIVS_SDK_Osa_SemCreate(&m_ai->processdone_cc_.sem, &attr));
    struct Case {
        int32_t exec_mode;
        bool process_data;
        bool done_posted;
        bool policy_posted;
    };
    const Case cases[] = {
        {0, false, true, false},
        {1, false, true, false},
        {0, true, false, true},
        {1, true, false, false},
    };
    uint32_t frame = 0;
    for (const Case& c : cases) {
        m_ai->exec_mode_ = c.exec_mode;
        m_ai->process_data_used_ = c.process_data;
        Emit(0, frame++);
        const auto posted = [](ZVIVS_SDK_Osa_SemHndl sem) {
            return ZVIVS_SDK_Osa_SemPend(sem, 0) == 0;
        };
        EXPECT_EQ(c.done_posted, posted(m_ai->processdone_cc_.sem)) << frame;
        EXPECT_EQ(c.policy_posted, posted(m_ai->policy_sem_)) << frame;
        EXPECT_FALSE(posted(m_ai->processdone_cc_.sem)) << frame;  // one post per packet
        EXPECT_FALSE(posted(m_ai->policy_sem_)) << frame;
    }
    // Every post went through: no failure is reported.
    EXPECT_FALSE(m_log->Contains("SemPost failed!")) << m_log->text();
    EXPECT_EQ(0, ZVIVS_SDK_Osa_SemDelete(m_ai->processdone_cc_.sem));
    m_ai->processdone_cc_.sem = nullptr;
}

}  // namespace
