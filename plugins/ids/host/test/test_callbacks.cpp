// The application's functions wired into the host: log routing of the pipeline's and the SDK's
// lines, the exception callbacks behind the task monitor, the mask and release callbacks.
#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ids/host/test/HostTest.h"

namespace {

using namespace hosttest;

class Host_Callbacks : public HostTest {
protected:
    void TearDown() override {
        zvpipe::UnregisterLogWriter();
        ZVIVS_SDK_Utils_LogResetWriter();
        zvai::internal::ResetUtilsLogWriterSlot();
        HostTest::TearDown();
    }
};

struct Sink {
    std::string text;
    std::vector<int> levels;
    static int write(void* user, int level, const char* format, va_list args) {
        auto* self = static_cast<Sink*>(user);
        char buf[1024];
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(buf, sizeof buf, format, copy);
        va_end(copy);
        self->text += buf;
        self->text += '|';
        self->levels.push_back(level);
        return 0;
    }
    zvpipe::LogWriter writer() {
        zvpipe::LogWriter w;
        w.write = &Sink::write;
        w.user = this;
        return w;
    }
};

// A level the SDK logger lets through.
int32_t sdkLevel() {
    const uint32_t mask = ZVIVS_SDK_Utils_LogGetMask();
    for (int32_t l = 0; l < 32; ++l)
        if (mask & (1u << l)) return l;
    return 0;
}

TEST_F(Host_Callbacks, logLinesFollowTheLastWriter) {
    m_log.reset();  // the writers under test replace the fixture's
    zvpipe::SetModuleLogLevel("AI", 0x7f);
    EXPECT_EQ(-1, zvai::RegisterLogWriteCb(nullptr, nullptr));
    Sink a, b;
    const zvpipe::LogWriter wa = a.writer(), wb = b.writer();
    ASSERT_EQ(0, zvai::RegisterLogWriteCb(nullptr, &wa));
    ZVAI_LOG(ERROR) << "pipe line one";
    ZVIVS_SDK_Utils_LogPrint(sdkLevel(), 0, "sdk %d%s", 5, "x");
    EXPECT_NE(std::string::npos, a.text.find("pipe line one"));
    EXPECT_NE(std::string::npos,
              a.text.find("sdk 5x|"));  // the SDK's format reaches the writer as it is
    ASSERT_EQ(0, zvai::RegisterLogWriteCb(nullptr, &wb));
    ZVAI_LOG(ERROR) << "pipe line two";
    ZVIVS_SDK_Utils_LogPrint(sdkLevel(), 0, "sdk two");
    EXPECT_NE(std::string::npos, b.text.find("pipe line two"));
    EXPECT_NE(std::string::npos, b.text.find("sdk two"));
    EXPECT_EQ(std::string::npos, a.text.find("two"));
    // An SDK line reaches the writer with its level code, the word the pipeline's lines use (1
    // error, 8 warning, 2 information), not with the level whose bit let it through.
    const size_t before = b.levels.size();
    for (int32_t code : {1, 8, 2}) ZVIVS_SDK_Utils_LogPrint(sdkLevel(), code, "sdk coded");
    ASSERT_EQ(b.levels.size(), before + 3);
    EXPECT_EQ(std::vector<int>(b.levels.begin() + before, b.levels.end()),
              (std::vector<int>{1, 8, 2}));
    // An empty writer removes the pipeline's writer only: SDK lines still reach b.
    zvpipe::LogWriter none;
    EXPECT_EQ(0, zvai::RegisterLogWriteCb(nullptr, &none));
    testing::internal::CaptureStderr();
    ZVAI_LOG(ERROR) << "pipe line three";
    const std::string err = testing::internal::GetCapturedStderr();
    ZVIVS_SDK_Utils_LogPrint(sdkLevel(), 0, "sdk three");
    EXPECT_NE(std::string::npos, err.find("pipe line three"));
    EXPECT_EQ(std::string::npos, b.text.find("pipe line three"));
    EXPECT_NE(std::string::npos, b.text.find("sdk three"));
    zvpipe::SetModuleLogLevel("all", 3);
}

TEST_F(Host_Callbacks, sdkLineWithoutWriterAndTheErrorCallback) {
    zvai::internal::ResetUtilsLogWriterSlot();
    va_list none{};
    EXPECT_EQ(-1, zvai::ExternalUtilsLogWrite(1, 0, "x", none));
    EXPECT_TRUE(m_log->Contains("param error!"));
    zvai::ErrorCallback(nullptr, "graph broke");
    EXPECT_TRUE(m_log->Contains("  Error:  graph broke"));  // the item " Error: " after its blank
}

struct Except {
    int32_t answer;
    int calls = 0;
    static int32_t cb(void* ctx, void*) {
        auto* self = static_cast<Except*>(ctx);
        ++self->calls;
        return self->answer;
    }
};

TEST_F(Host_Callbacks, exceptionCallbacksInHandleOrderUntilTheFirstFailure) {
    zvpipe::ThreadTimeoutInfo info{};
    EXPECT_EQ(0, zvai::ExceptionCbFunc(nullptr, &info));  // nothing registered
    zvai_interface_tag handles[3] = {};                   // ascending addresses
    Except e[3] = {{0}, {5}, {0}};
    for (int i = 0; i < 3; ++i) {
        zvai_except_cb_t rec{&Except::cb, &e[i], 600000,
                             600000};  // the monitor reports nothing here
        zvai_except_cb_t* p = &rec;
        ASSERT_EQ(0, zvai::RegisterExceptionCb(&handles[i], &p));
    }
    Except later{7};
    zvai_except_cb_t again{&Except::cb, &later, 600000, 600000};
    zvai_except_cb_t* pa = &again;
    EXPECT_EQ(0, zvai::RegisterExceptionCb(&handles[0], &pa));
    EXPECT_TRUE(m_log->Contains("except func already register, func:  1"));
    EXPECT_EQ(5, zvai::ExceptionCbFunc(nullptr, &info));
    EXPECT_EQ(1, e[0].calls);
    EXPECT_EQ(1, e[1].calls);
    EXPECT_EQ(0, e[2].calls);
    EXPECT_EQ(0, later.calls);  // the first registration of a handle holds
    EXPECT_TRUE(m_log->Contains("exceptCb func failed, func:  1  except cbCtx:"));
    zvai_except_cb_t* null_rec = nullptr;
    EXPECT_EQ(-1, zvai::RegisterExceptionCb(&handles[0], nullptr));
    EXPECT_EQ(-1, zvai::RegisterExceptionCb(&handles[0], &null_rec));
    EXPECT_TRUE(m_log->Contains("invalid cbInfo->pExceptCb"));
    EXPECT_EQ(-1, zvai::RegisterExceptionCb(nullptr, &pa));  // no handle: nothing registered
    EXPECT_TRUE(m_log->Contains("aihndl is null pls check!!"));
    EXPECT_EQ(5, zvai::ExceptionCbFunc(nullptr, &info));
    EXPECT_EQ(0, later.calls);
    for (zvai_interface_tag& h : handles) zvai::UnregisterExceptionCb(&h);
    EXPECT_EQ(0, zvai::ExceptionCbFunc(nullptr, &info));
    // A registration without a function is kept but has nothing to call: it never stops the
    // process, and the handles after it are still reached.
    zvai_except_cb_t bare{nullptr, nullptr, 600000, 600000};
    zvai_except_cb_t* pb = &bare;
    zvai_except_cb_t last{&Except::cb, &e[2], 600000, 600000};
    zvai_except_cb_t* pl = &last;
    ASSERT_EQ(0, zvai::RegisterExceptionCb(&handles[0], &pb));
    ASSERT_EQ(0, zvai::RegisterExceptionCb(&handles[1], &pl));
    EXPECT_EQ(0, zvai::ExceptionCbFunc(nullptr, &info));
    EXPECT_EQ(1, e[2].calls);
    for (zvai_interface_tag& h : handles) zvai::UnregisterExceptionCb(&h);
}

void maskFunc(zvai_interface_tag*, void*) {}

TEST_F(Host_Callbacks, maskCallbackIsStoredWithItsHandle) {
    MakeInstance();
    EXPECT_EQ(-1, zvai::RegMaskAlgFuncCallBack(nullptr, &maskFunc));
    EXPECT_TRUE(m_log->Contains("aihndl is null pls check!!"));
    ASSERT_EQ(0, zvai::RegMaskAlgFuncCallBack(&m_handle, &maskFunc));
    EXPECT_EQ(&maskFunc, m_ai->mask_alg_func_);
    EXPECT_EQ(&m_handle, m_ai->mask_alg_user_);
    ASSERT_EQ(0, zvai::RegMaskAlgFuncCallBack(&m_handle, nullptr));  // switches the mask off
    EXPECT_EQ(nullptr, m_ai->mask_alg_func_);
}

struct App {
    std::vector<std::pair<void*, uint32_t>> frames, inputs;
    static int32_t frame(void* user, void* const* pics, uint32_t n) {
        static_cast<App*>(user)->frames.emplace_back(pics ? pics[0] : nullptr, n);
        return 0;
    }
    static int32_t input(void* user, void* in, uint32_t n) {
        static_cast<App*>(user)->inputs.emplace_back(in, n);
        return 0;
    }
};

TEST_F(Host_Callbacks, releaseRecordDirectOrThroughTheWrapper) {
    MakeInstance();
    App app;
    zvai_release_cb_t rec{};
    rec.release_frame = &App::frame;
    rec.user = &app;
    rec.release_input = &App::input;
    rec.reserved[2] = 77;
    ASSERT_EQ(0, zvai::RegReleaseFrameCallBack(&m_handle, &rec));
    EXPECT_EQ(0, std::memcmp(&rec, &m_business->given, sizeof rec));  // unchanged
    EXPECT_EQ(0, std::memcmp(&rec, &m_ai->release_cb_, sizeof rec));

    m_ai->nnruntime_ = true;
    StartPipe();
    m_ai->pipe_->RecordFrameCnt(6, false);
    ASSERT_EQ(0, zvai::RegReleaseFrameCallBack(&m_handle, &rec));
    const zvai_release_cb_t w = m_business->given;
    EXPECT_EQ(m_ai, w.user);
    ASSERT_NE(nullptr, w.release_frame);
    uint8_t picture[536] = {};
    const uint32_t camera = 6;
    std::memcpy(picture + 24, &camera, sizeof camera);
    void* pics[1] = {picture};
    EXPECT_EQ(0, w.release_frame(w.user, pics, 1));
    ASSERT_EQ(1u, app.frames.size());
    EXPECT_EQ(static_cast<void*>(picture), app.frames[0].first);
    // The release is counted for the picture's camera: the one frame in of camera 6 is balanced.
    zvpipe::PipeCtrlParam wait;
    wait.camera_id = 6;
    wait.wait_limit_ms = 5000;
    EXPECT_TRUE(m_ai->pipe_->Control(zvpipe::ZVPIPE_CTRL_WAIT_IN_OUT_EQUAL, &wait).ok());
    int input_rec = 0;
    ASSERT_NE(nullptr, w.release_input);
    w.release_input(w.user, &input_rec, 1);
    ASSERT_EQ(1u, app.inputs.size());  // inputs reach the application with its own user pointer
    EXPECT_EQ(static_cast<void*>(&input_rec), app.inputs[0].first);

    m_business->release_answer = zvpipe::RawStatus(-77, "refused");
    EXPECT_EQ(-77, zvai::RegReleaseFrameCallBack(&m_handle, &rec));
    EXPECT_TRUE(m_log->Contains("refused"));
    m_business->release_answer = zvpipe::Status(zvpipe::kInvalidArgument, "bad record");
    EXPECT_EQ(zvpipe::kInvalidArgument, zvai::RegReleaseFrameCallBack(&m_handle, &rec));
    EXPECT_EQ(-1, zvai::RegReleaseFrameCallBack(&m_handle, nullptr));
    EXPECT_EQ(-1, zvai::RegReleaseFrameCallBack(nullptr, &rec));
}

TEST_F(Host_Callbacks, runtimeTeardownLeavesInstancesAlone) {
    MakeInstance();
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, ZVIVS_SDK_Init());  // the fixture's own start stays for its teardown
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, ZVAI_DeInit());
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(m_log->Contains("Do nothing!"));
    EXPECT_NE(nullptr, zvai::InstanceOf(&m_handle));
}

}  // namespace
