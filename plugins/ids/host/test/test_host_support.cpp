// The instance's memory pool, its camera set and the console registration it lends its business
// operator.
#include <deque>
#include <set>
#include <vector>

#include "plugins/ids/host/test/HostTest.h"

namespace {

using namespace hosttest;

class Host_Support : public HostTest {};

TEST_F(Host_Support, eraseCameraIdTable) {
    MakeInstance();
    struct Case {
        std::set<int32_t> before;
        int32_t id;
        std::set<int32_t> after;
    };
    const Case cases[] = {{{}, -1, {}},
                          {{1, 3, 5}, 7, {1, 3, 5}},
                          {{1, 3, 5}, 3, {1, 5}},
                          {{1, 3, 5}, -1, {}},
                          {{}, 4, {}}};
    for (const Case& c : cases) {
        m_ai->input_camera_ids_ = c.before;
        EXPECT_TRUE(m_ai->EraseCameraId(c.id).ok());
        EXPECT_EQ(c.after, m_ai->input_camera_ids_) << c.id;
    }
}

// What an entry answers for a status: 0 for OK, the raw error when one is set (even beside code
// 0), else the negative code.
TEST(Host_StatusResult, rawErrorFirstThenTheCode) {
    struct Case {
        zvpipe::Status status;
        int32_t result;
    };
    const Case cases[] = {
        {zvpipe::OkStatus, 0},
        {zvpipe::Status(zvpipe::kNotFound, "absent"), -5},
        {zvpipe::Status(zvpipe::kInvalidArgument, "bad"), -3},
        {zvpipe::RawStatus(7, "seven"), 7},
        {zvpipe::RawStatus(-2, "minus two"), -2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, zvai::StatusToResult(c.status)) << c.status;
}

// The lent results' map across its growths: thousands of results lent at once are each found
// once, also after the ones around them in their probe chains were returned.
TEST(Host_LentMap, resultsLentByTheThousandAreEachReturnedOnce) {
    std::vector<int> data(5000);
    zvai::LentMap lent;
    for (int& d : data) ASSERT_TRUE(lent.insert(&d, zvpipe::Packet()));
    EXPECT_EQ(data.size(), lent.size());
    EXPECT_FALSE(lent.insert(&data[17], zvpipe::Packet()));  // lent already: kept once
    for (size_t i = 0; i < data.size(); i += 2) EXPECT_TRUE(lent.erase(&data[i])) << i;
    for (size_t i = 0; i < data.size(); i += 2) EXPECT_FALSE(lent.erase(&data[i])) << i;
    for (size_t i = 1; i < data.size(); i += 2) EXPECT_TRUE(lent.erase(&data[i])) << i;
    EXPECT_EQ(0u, lent.size());
    int other = 0;
    EXPECT_FALSE(lent.erase(&other));
}

// The result queue keeps arrival order across its growths, with its head moving, and when one
// camera's packets leave.
TEST(Host_PacketRing, arrivalOrderAcrossGrowthAndAfterACameraLeaves) {
    zvai::PacketRing ring;
    std::deque<uint32_t> model;  // frame ids in queue order
    for (uint32_t i = 0; i < 300; ++i) {
        ring.push_back(zvpipe::Packet().SetCameraId(static_cast<int32_t>(i % 3)).SetFrameId(i));
        model.push_back(i);
        if (i % 50 == 49) {
            EXPECT_EQ(model.front(), ring.pop_front().frame_id());
            model.pop_front();
        }
    }
    ASSERT_EQ(model.size(), ring.size());
    std::deque<uint32_t> kept;
    for (uint32_t f : model)
        if (f % 3 != 1) kept.push_back(f);
    EXPECT_EQ(model.size() - kept.size(),
              ring.retain([](const zvpipe::Packet& p) { return p.camera_id() != 1; }));
    ASSERT_EQ(kept.size(), ring.size());
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], ring.at(i).frame_id()) << i;
    for (uint32_t f : kept) EXPECT_EQ(f, ring.pop_front().frame_id());
    EXPECT_TRUE(ring.empty());
}

TEST_F(Host_Support, memoryPoolIsReplacedAndServesAllocations) {
    MakeInstance();
    ASSERT_TRUE(m_ai->InitMemPool().ok());
    ASSERT_NE(nullptr, m_ai->mem_hndl_);
    EXPECT_EQ(m_ai->mem_pool_.get(), m_ai->mem_hndl_);
    std::weak_ptr<ZVIVS_SDK_Utils_MemHndlObj> first = m_ai->mem_pool_;
    void* p = ZVIVS_SDK_Utils_Mem_CallocCpu(m_ai->mem_hndl_, 100);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_FreeCpu(m_ai->mem_hndl_, p));
    ASSERT_TRUE(m_ai->InitMemPool().ok());
    EXPECT_TRUE(first.expired());  // the earlier pool went with its last owner
    EXPECT_EQ(m_ai->mem_pool_.get(), m_ai->mem_hndl_);
    // The pool is the tracked CPU pool "ZVAI_mem": every other field of its set-up is zero.
    uint32_t count = 0;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &count));
    std::vector<ZVIVS_SDK_Utils_MemStat> stats(count);
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_GetDebugStats(stats.data(), &count));
    int pools = 0;
    for (const ZVIVS_SDK_Utils_MemStat& e : stats) {
        if (!e.name || std::string(e.name) != "ZVAI_mem") continue;
        ++pools;
        EXPECT_EQ(1u, e.track);
        EXPECT_EQ(0u, e.memType);
    }
    EXPECT_EQ(1, pools);
}

TEST_F(Host_Support, debugRegistrationForwardsToThePipe) {
    MakeInstance();
    StartPipe();
    zvai::DebugRegisterFunc reg = m_ai->RegisterDebugCommand();
    int calls = 0;
    EXPECT_TRUE(reg(
                    "algout",
                    [&calls](int, char**) {
                        return ++calls == 1 ? zvpipe::OkStatus
                                            : zvpipe::Status(zvpipe::kInvalidArgument, "bad");
                    },
                    "usage text", true)
                    .ok());
    EXPECT_TRUE(m_ai->pipe_->HasDebugCmd("algout"));
    char word[] = "algout";
    char* argv[] = {word};
    EXPECT_TRUE(m_ai->pipe_->Debug(1, argv).ok());
    EXPECT_EQ(1, calls);
    // The usage text reaches the console as it was given: a failing command answers with it.
    EXPECT_EQ("bad failed, use:usage text", m_ai->pipe_->Debug(1, argv).message());
    // Removal takes the command out of the console; the pipeline's answer comes back unchanged.
    EXPECT_TRUE(reg("algout", nullptr, "u2", false).ok());
    EXPECT_FALSE(m_ai->pipe_->HasDebugCmd("algout"));
    // The pipe's refusals come back as the pipe gave them: a removal of a command never
    // registered, a registration without a handler.
    const zvpipe::Status unknown = reg("never", nullptr, "", false);
    EXPECT_EQ(zvpipe::kUnavailable, unknown.code());
    EXPECT_EQ("invalid cmd:neverregister first!", unknown.message());
    EXPECT_EQ(zvpipe::kInvalidArgument, reg("nohandler", nullptr, "u", true).code());
    EXPECT_FALSE(m_ai->pipe_->HasDebugCmd("nohandler"));
    m_ai->pipe_.reset();
    EXPECT_EQ(zvpipe::kFailedPrecondition, reg("x", nullptr, "", true).code());
}

}  // namespace
