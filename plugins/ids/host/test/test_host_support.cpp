// The instance's memory pool, its camera set and the console registration it lends its business
// operator.
#include <set>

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
}

TEST_F(Host_Support, debugRegistrationForwardsToThePipe) {
    MakeInstance();
    StartPipe();
    zvai::DebugRegisterFunc reg = m_ai->RegisterDebugCommand();
    int calls = 0;
    EXPECT_TRUE(reg(
                    "algout", [&calls](int, char**) { return ++calls, zvpipe::OkStatus; },
                    "usage text", true)
                    .ok());
    EXPECT_TRUE(m_ai->pipe_->HasDebugCommand("algout"));
    char word[] = "algout";
    char* argv[] = {word};
    EXPECT_TRUE(m_ai->pipe_->Debug(1, argv).ok());
    EXPECT_EQ(1, calls);
    // Removal takes the command out of the console; the pipeline's answer comes back unchanged.
    EXPECT_TRUE(reg("algout", nullptr, "u2", false).ok());
    EXPECT_FALSE(m_ai->pipe_->HasDebugCommand("algout"));
    m_ai->pipe_.reset();
    EXPECT_EQ(zvpipe::kFailedPrecondition, reg("x", nullptr, "", true).code());
}

}  // namespace
