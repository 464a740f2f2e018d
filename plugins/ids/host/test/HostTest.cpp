#include "plugins/ids/host/test/HostTest.h"

#include <map>
#include <mutex>

#include "plugins/common/os/zvivs_sdk.h"


namespace hosttest {

bool WaitFor(const std::function<bool()>& cond, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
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
    m_business = business.get();
    ai->business_op_ = std::move(business);
    m_holder = new std::shared_ptr<zvai::ZVAI>(ai);
    m_handle = zvai_interface_tag{};
    m_handle.holder = m_holder;
    m_handle.AsyncProcessTaskFunc = &zvai::AsyncProcessTaskFunc;
    ai->handle_ = &m_handle;
    m_ai = ai.get();
}

void HostTest::TearDown() {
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
