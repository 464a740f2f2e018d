// An output folder that takes no more (a full card): what could not be written is said, and no
// file is left that looks written while it holds only part of what it should.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/components/PlatformInterfaces.h"
#include "platform/components/StandInPlatform.h"
#include "platform/path/TestProcess.h"
#include "platform/path/TestRoot.h"

extern "C" int kv_platform_exitReport(int applicationStatus, const char* sdkRefused);

namespace {

namespace fs = std::filesystem;

Json::Value parse(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    Json::parseFromStream(builder, in, &v, &errors);
    return v;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files of this process may grow to `bytes` only, as on a card that is full past that.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_was);
        m_signal = ::signal(SIGXFSZ, SIG_IGN);  // a write past it fails instead of ending us
        rlimit limit = m_was;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_was);
        ::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_was{};
    sighandler_t m_signal;
};

}  // namespace

TEST(Platform_Output, aFullFolderLeavesNoFileThatLooksWrittenAndSaysWhatWasLost) {
    if (!kv::test::inOwnProcess()) return;  // it limits what its process may write
    kv::test::ScopedCameraRoot root;
    kv::platform::resetStandInPlatform();
    const std::string dir = root.path() + "/scenario", out = dir + "/out";
    fs::create_directories(dir);
    std::ofstream(dir + "/platform.json") << R"({"missingComponents": ["IRPCServerRelay"]})";
    initBCPClientComponentLibrary();
    using Zorvan::Component::ClassID;
    using Zorvan::Component::ServerInfo;
    auto frames = Zorvan::Component::getComponentInstance<Zorvan::AppIntelli::IEventFrameMgr>(
        ClassID::local, ServerInfo::none);
    auto snaps = Zorvan::Component::getComponentInstance<Zorvan::AppIntelli::ISnapService>(
        ClassID::local, ServerInfo::none);
    ASSERT_TRUE(frames && snaps);

    const std::string first = R"({"Event":[{"Code":"CrossLineDetection"}]})";
    std::vector<uint8_t> big(64 * 1024, 0x55), small = {0xff, 0xd8, 0xff, 0xd9};
    big[0] = 0xff, big[1] = 0xd8;
    std::vector<BPTool::CBinaryData> pictures;
    pictures.emplace_back(big.data(), big.size());
    pictures.emplace_back(small.data(), small.size());
    int status = 0;
    testing::internal::CaptureStderr();
    {
        FileSizeLimit limit(16 * 1024);
        frames->event(0, parse(first));
        frames->event(0, parse(R"({"Event":[], "Pad": ")" + std::string(20000, 'x') + R"("})"));
        EXPECT_TRUE(snaps->sendSnap(parse(R"({"TaskInfo":{"GroupID":3}})"), pictures));
        testing::internal::CaptureStdout();
        status = kv_platform_exitReport(-1, "");
        testing::internal::GetCapturedStdout();
    }
    const std::string log = testing::internal::GetCapturedStderr();

    // The big picture is not there at all, not even in part; the small one is whole.
    EXPECT_FALSE(fs::exists(out + "/snap_1_0.jpg"));
    EXPECT_FALSE(fs::exists(out + "/snap_1_0.jpg.part"));
    EXPECT_EQ(fs::file_size(out + "/snap_1_1.jpg"), small.size());
    EXPECT_NE(log.find("stand-in platform: error: " + out + "/snap_1_0.jpg ("), std::string::npos)
        << log;
    EXPECT_NE(log.find(") could not be written: it is left out"), std::string::npos) << log;
    const Json::Value snapshot = parse(readAll(out + "/snapshots.jsonl"));
    EXPECT_EQ(snapshot["pictures"], parse(R"(["snap_1_1.jpg"])"));
    EXPECT_EQ(snapshot["unwritten"], parse(R"(["snap_1_0.jpg"])"));
    // The event line that did not fit is not there in part: the file holds whole lines only.
    const std::string events = readAll(out + "/events.jsonl");
    EXPECT_EQ(std::count(events.begin(), events.end(), '\n'), 1) << events.size();
    EXPECT_EQ(events.back(), '\n');
    EXPECT_NE(log.find("a line of " + out + "/events.jsonl ("), std::string::npos) << log;
    // The run lost what left the camera: it is not clean, and its exit report says what.
    EXPECT_EQ(status, 1);
    const Json::Value report = parse(readAll(out + "/exit.json"));
    EXPECT_EQ(report["notWritten"], parse(R"({"events.jsonl": 1, "snap_1_0.jpg": 1})"));
    EXPECT_FALSE(report["clean"].asBool());
    EXPECT_EQ(report["status"].asInt(), 1);
    kv::platform::resetStandInPlatform();
}
