// What the AI host's tests share: the OS layer started per case, the host's log lines captured,
// an instance behind a handle with the real pipeline front end (started on a two-operator graph
// when a case needs one) and a business operator that records what the host hands it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugins/ids/host/Zvai.h"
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

// Directory of the committed graph files (and their alg_conf.json).
std::string GraphDir();

// A control that reached an operator of the fixture's pipeline ("op_a" or "op_b").
struct OpControlRecord {
    std::string node;
    int32_t cmd;
    void* param;
};
std::vector<OpControlRecord> FixtureControls();

class HostTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new instance behind m_handle, with a pipeline not yet started and a recording business
    // operator.
    void MakeInstance();
    // Starts the instance's pipeline on the graph of the operators "op_a" and "op_b", both
    // created; what reaches their controls is recorded from then on.
    void StartPipe();

    std::unique_ptr<zvpipe::test::LogCapture> m_log;
    std::shared_ptr<zvai::ZVAI>* m_holder = nullptr;
    zvai_interface_tag m_handle{};
    zvai::ZVAI* m_ai = nullptr;
    RecordingBusiness* m_business = nullptr;
};

}  // namespace hosttest
