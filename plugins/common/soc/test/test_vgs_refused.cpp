// VGS tasks the host refuses. The refusal path runs a shell command (the media driver's state
// for the diagnosis), so these cases live in a binary of their own in which no case starts a
// thread: a fork from a process with threads can deadlock in the child. Each case checks the
// process is still single-threaded before the call, so a case added later that starts threads
// fails here instead of forking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/path/TestRoot.h"
#include "platform/soc/ss_mpi_vgs.h"
#include "plugins/common/soc/test/media_image.h"
#include "plugins/common/soc/zv_ive.h"

using kvsoc::MediaPicture;

namespace {

// The "Threads:" line of /proc/self/status ("Threads:\t1" when only the main thread runs).
std::string threadsLine() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return line;
    return "";
}

// The SoC print level for one case: the level is read from the environment under the NPU lock
// file when the SDK is let go, and put back to errors only at the end.
class SocVgsRefused : public testing::Test {
protected:
    void printLevel(const char* level) {
        setenv("SDK_NPU_PRINT_LEVEL", level, 1);
        ZV_SDK_DeInit();
    }
    void TearDown() override { printLevel("1"); }
    kv::test::ScopedCameraRoot m_root;
};

TEST_F(SocVgsRefused, refusedTaskCancelsTheJob) {
    std::vector<std::unique_ptr<MediaPicture>> pics;
    std::vector<zvivs_pic_t> s, d;
    for (int i = 0; i < 3; i++) {
        pics.emplace_back(new MediaPicture(64, 64, 3));
        s.push_back(pics.back()->pic);
        pics.emplace_back(new MediaPicture(32, 32, 3));
        pics.back()->y.mat.setTo(7);
        d.push_back(pics.back()->pic);
    }
    s[2].buffer_addr2.addr1 = 0x10;  // not media memory: the scaler refuses the third task
    ASSERT_EQ("Threads:\t1", threadsLine());
    int ret = ImageResizeVGS(s.data(), d.data(), 3);
    EXPECT_EQ(OT_ERR_VGS_ILLEGAL_PARAM, ret);
    EXPECT_EQ(0u, kv_vgs_open_jobs());
    EXPECT_EQ(7, pics[1]->y.mat.at<uint8_t>(0, 0));  // the first pair was not scaled either
}

// A refused task names the failing pair and diagnoses the media software and both pictures.
TEST_F(SocVgsRefused, refusedTaskIsDiagnosed) {
    printLevel("2");  // error lines on
    MediaPicture s0(64, 64, 3), d0(32, 32, 3), s1(64, 64, 3), d1(32, 32, 3);
    zvivs_pic_t src[2] = {s0.pic, s1.pic}, dst[2] = {d0.pic, d1.pic};
    src[1].buffer_addr2.addr1 = 0x10;  // not media memory: the host refuses the second task
    ASSERT_EQ("Threads:\t1", threadsLine());
    testing::internal::CaptureStdout();
    EXPECT_EQ(OT_ERR_VGS_ILLEGAL_PARAM, ImageResizeVGS(src, dst, 2));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("libmpi.a's version"), std::string::npos) << out;
    EXPECT_NE(out.find("ImageResizeVGS vgs add task[1] failed errorno:a0248003"), std::string::npos)
        << out;
    EXPECT_NE(out.find("are not paired!"), std::string::npos) << out;  // the source's luma
    EXPECT_NE(out.find("src "), std::string::npos) << out;
    EXPECT_EQ(0u, kv_vgs_open_jobs());
}

}  // namespace
