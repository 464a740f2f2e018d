// The debug console: registration limits and the pipe's lines reaching the named entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/dsp/ivf_debug.h"
#include "app/dsp/test/DspTestSupport.h"
#include "platform/path/CameraPath.h"

namespace dsptest {
namespace {

struct Calls {
    std::mutex m;
    std::vector<std::vector<std::string>> args;
    size_t size() {
        std::lock_guard<std::mutex> lock(m);
        return args.size();
    }
};

int record(int argc, char** argv, void* user) {
    auto* c = static_cast<Calls*>(user);
    std::lock_guard<std::mutex> lock(c->m);
    c->args.emplace_back(argv, argv + argc);
    return 0;
}

IVF_DEBUG_ITEM item(const std::string& name, Calls* calls, uint32_t type = 1) {
    IVF_DEBUG_ITEM it{};
    std::snprintf(it.dbgName, sizeof it.dbgName, "%s", name.c_str());
    it.user = calls;
    it.dbgType = type;
    it.debugCmdFunc = record;
    return it;
}

class Ivf_Debug : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(IVF_debugInit(), 0); }
    void TearDown() override { EXPECT_EQ(IVF_debugDeInit(), 0); }
    kv::test::ScopedCameraRoot m_root;
};

TEST_F(Ivf_Debug, registrationLimitsDuplicatesAndRemoval) {
    Calls c;
    for (int i = 0; i < 20; ++i) {
        IVF_DEBUG_ITEM it = item("mod_" + std::to_string(i), &c);
        ASSERT_EQ(IVF_debugRegister(&it), 0);
    }
    IVF_DEBUG_ITEM extra = item("mod_20", &c);
    EXPECT_EQ(IVF_debugRegister(&extra), -1);
    EXPECT_EQ(IVF_debugUnRegister("mod_0"), 0);
    EXPECT_EQ(IVF_debugUnRegister("mod_0"), -1);
    IVF_DEBUG_ITEM dup = item("mod_3", &c);
    EXPECT_EQ(IVF_debugRegister(&dup), 0);    // already there: not added again
    EXPECT_EQ(IVF_debugRegister(&extra), 0);  // so the 20th place is still free
    IVF_DEBUG_ITEM t2 = item("other", &c, 2), t9 = item("other9", &c, 9), noFn = item("nofn", &c);
    noFn.debugCmdFunc = nullptr;
    EXPECT_EQ(IVF_debugRegister(nullptr), -1);
    for (int i = 1; i < 20; ++i) IVF_debugUnRegister(("mod_" + std::to_string(i)).c_str());
    EXPECT_EQ(IVF_debugRegister(&t2), -1);
    EXPECT_EQ(IVF_debugRegister(&t9), -1);
    EXPECT_EQ(IVF_debugRegister(&noFn), -1);

    // Words: the entry gets the words after its name; 33 words are too many.
    char line[] = "mod_20  help\tnow";
    EXPECT_EQ(IVF_debugDealCmd(line), 0);
    std::string many = "mod_20";
    for (int i = 0; i < 32; ++i) many += " w";
    EXPECT_EQ(IVF_debugDealCmd(many.data()), -1);
    char unknown[] = "nobody help";
    EXPECT_EQ(IVF_debugDealCmd(unknown), -1);
    ASSERT_EQ(c.args.size(), 1u);
    EXPECT_EQ(c.args[0], (std::vector<std::string>{"help", "now"}));
    EXPECT_EQ(IVF_debugUnRegister("mod_20"), 0);

    // Removing the first of three entries moves the others up, in their order.
    IVF_DEBUG_ITEM a = item("first", &c), b = item("second", &c), d = item("third", &c);
    for (IVF_DEBUG_ITEM* it : {&a, &b, &d}) ASSERT_EQ(IVF_debugRegister(it), 0);
    EXPECT_EQ(IVF_debugUnRegister("first"), 0);
    ::testing::internal::CaptureStdout();
    IVF_debugHelp();
    const std::string help = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(help.find("[0]: echo second help"), std::string::npos) << help;
    EXPECT_NE(help.find("[1]: echo third help"), std::string::npos) << help;
    EXPECT_EQ(help.find("echo first help"), std::string::npos) << help;

    // A name removed from the end of the table and registered again is a new entry that the
    // console reaches (the place it left is not taken for a registered name).
    EXPECT_EQ(IVF_debugUnRegister("third"), 0);
    ASSERT_EQ(IVF_debugRegister(&d), 0);
    char again[] = "third once";
    EXPECT_EQ(IVF_debugDealCmd(again), 0);
    ASSERT_EQ(c.args.size(), 2u);
    EXPECT_EQ(c.args[1], (std::vector<std::string>{"once"}));
}

// The console is started a second time (after a stop, as at a restart of the analysis) before
// it reads the pipe.
TEST_F(Ivf_Debug, pipeIsOwnerOnlyAndTakesLastLineWithoutNewline) {
    ASSERT_EQ(IVF_debugDeInit(), 0);
    ASSERT_EQ(IVF_debugInit(), 0);
    std::string path = kv::cameraPath(IVF_DEBUG_PIPE);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Calls c;
    IVF_DEBUG_ITEM it = item("ivs_0", &c);
    ASSERT_EQ(IVF_debugRegister(&it), 0);
    // Opening for writing without waiting fails until the reader has the pipe open.
    int fd = -1;
    for (int i = 0; i < 2000 && fd < 0; ++i) {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) OSA_msleep(1);
    }
    ASSERT_GE(fd, 0) << "no reader on the pipe";
    const char text[] = "ivs_0 help\nivs_0 set 1";
    ASSERT_EQ(::write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    ::close(fd);
    for (int i = 0; i < 2000 && c.size() < 2; ++i) OSA_msleep(1);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.args[0], (std::vector<std::string>{"help"}));
    EXPECT_EQ(c.args[1], (std::vector<std::string>{"set", "1"}));
}

// A writer that sends a single character (a one-letter command without newline) is heard too.
TEST_F(Ivf_Debug, aOneByteWriteIsACommand) {
    Calls c;
    IVF_DEBUG_ITEM it = item("q", &c);
    ASSERT_EQ(IVF_debugRegister(&it), 0);
    std::string path = kv::cameraPath(IVF_DEBUG_PIPE);
    int fd = -1;
    for (int i = 0; i < 2000 && fd < 0; ++i) {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) OSA_msleep(1);
    }
    ASSERT_GE(fd, 0) << "no reader on the pipe";
    ASSERT_EQ(::write(fd, "q", 1), 1);
    ::close(fd);
    for (int i = 0; i < 2000 && c.size() < 1; ++i) OSA_msleep(1);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_TRUE(c.args[0].empty());
}

}  // namespace
}  // namespace dsptest
