// What the AI host's tests share: the OS layer started per case, the host's log lines captured,
// an instance behind a handle, a recording double of the pipeline front end and a business
// operator that records what the host hands it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugins/ids/host/Zvai.h"
#include "plugins/ids/host/test/PipeLog.h"
#include "plugins/ids/pipeline/test/LogCapture.h"

namespace hosttest {


class RecordingBusiness : public zvai::BusinessBase {
public:
    zvpipe::Status SetReleaseFrameCallBack(const zvai_release_cb_t* record) override {
        if (record) {
            given = *record;
            given_ptr = record;
        }
        return release_answer;
    }
    zvpipe::Status PostDistributeCtrl(const std::vector<zvai::BusinessOpCtrl>&, int32_t,
                                      void*) override {
        return zvpipe::OkStatus;
    }
    zvpipe::Status BusinessCtrl(int32_t, void*) override { return zvpipe::OkStatus; }
    zvai::OpCallbackMap GetPostProcessCallbacks() override { return {}; }
    zvpipe::Status Destroy() override { return destroy_answer; }

    zvai_release_cb_t given{};
    const zvai_release_cb_t* given_ptr = nullptr;
    zvpipe::Status release_answer;
    zvpipe::Status destroy_answer;
};

// Polls cond every millisecond until it holds or `ms` have passed.
bool WaitFor(const std::function<bool()>& cond, int ms = 3000);

class HostTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new instance behind m_handle, with a pipe double and a recording business operator.
    void MakeInstance();

    std::unique_ptr<zvpipe::test::LogCapture> m_log;
    std::shared_ptr<zvai::ZVAI>* m_holder = nullptr;
    zvai_interface_tag m_handle{};
    zvai::ZVAI* m_ai = nullptr;
    RecordingBusiness* m_business = nullptr;
};

}  // namespace hosttest
