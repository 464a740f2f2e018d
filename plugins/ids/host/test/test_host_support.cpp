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
    zvai::DebugRegisterFunc reg = m_ai->RegisterDebugCommand();
    PipeLog& pipe = LogOf(m_ai->pipe_.get());
    EXPECT_TRUE(reg(
                    "algout", [](int, char**) { return zvpipe::OkStatus; }, "usage text", true)
                    .ok());
    pipe.register_answer = zvpipe::Status(zvpipe::kAlreadyExists, "register algout failed!");
    const zvpipe::Status again = reg("algout", nullptr, "u2", false);
    EXPECT_EQ(zvpipe::kAlreadyExists, again.code());
    ASSERT_EQ(2u, pipe.registrations.size());
    EXPECT_EQ("algout", pipe.registrations[0].name);
    EXPECT_EQ("usage text", pipe.registrations[0].usage);
    EXPECT_TRUE(pipe.registrations[0].flag);
    EXPECT_TRUE(pipe.registrations[0].has_handler);
    EXPECT_FALSE(pipe.registrations[1].flag);
    EXPECT_FALSE(pipe.registrations[1].has_handler);
    m_ai->pipe_.reset();
    EXPECT_EQ(zvpipe::kFailedPrecondition, reg("x", nullptr, "", true).code());
    m_ai->pipe_ = std::make_shared<zvpipe::ZvPipe>();  // the fixture drops its record
}

}  // namespace
