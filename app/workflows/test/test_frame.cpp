// The workflow-module frame on its own: console words, debug dump paths, slot holders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/workflows/test/WkflTestSupport.h"
#include "app/workflows/wkfl_frame.h"
#include "platform/path/TestRoot.h"

namespace wkfltest {
namespace {

TEST(Wkfl_Frame, consoleWordsAreBoundedAndEnded) {
    std::vector<uint8_t> body(164, 'x');  // every byte set: no word ends inside its 16 bytes
    uint32_t n = 12;                      // more than the body holds
    std::memcpy(body.data(), &n, 4);
    char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
    char* argv[WKFL_WORDS_MAX];
    ASSERT_EQ(WKFL_frameWords(body.data(), static_cast<uint32_t>(body.size()), words, argv), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(std::string(argv[i]), std::string(15, 'x'));
    // A short body holds fewer words than it claims.
    n = 5;
    std::memcpy(body.data(), &n, 4);
    EXPECT_EQ(WKFL_frameWords(body.data(), 4 + 2 * 16, words, argv), 2);
    EXPECT_EQ(WKFL_frameWords(body.data(), 3, words, argv), -1);
    auto w = wkfltest::words({"print", "proc", "on"});
    ASSERT_EQ(WKFL_frameWords(w.data(), static_cast<uint32_t>(w.size()), words, argv), 3);
    EXPECT_STREQ(argv[1], "proc");
}

TEST(Wkfl_Frame, dumpPathsStayInAppdata) {
    kv::test::ScopedCameraRoot root;
    std::string appdata = root.path() + "/mnt/appdata";
    ASSERT_EQ(
        std::system(("mkdir -p '" + appdata + "/dump' '" + root.path() + "/outside'").c_str()), 0);
    ASSERT_EQ(::symlink((root.path() + "/outside").c_str(), (appdata + "/link").c_str()), 0);
    ASSERT_EQ(
        ::symlink((root.path() + "/outside/secret").c_str(), (appdata + "/dump/out.yuv").c_str()),
        0);
    ASSERT_EQ(::symlink((root.path() + "/outside/later").c_str(),
                        (appdata + "/dump/dangling.yuv").c_str()),
              0);
    ASSERT_EQ(::symlink("a.yuv", (appdata + "/dump/in.yuv").c_str()), 0);
    std::fclose(std::fopen((appdata + "/dump/a.yuv").c_str(), "w"));
    std::fclose(std::fopen((root.path() + "/outside/secret").c_str(), "w"));
    char out[512];
    struct Case {
        const char* dir;
        const char* name;
        const char* want;  // path under the root, or null when refused
    } cases[] = {
        {"/mnt/appdata/dump", "a.yuv", "/mnt/appdata/dump/a.yuv"},
        {"/mnt/appdata/./dump/", "a.yuv", "/mnt/appdata/dump/a.yuv"},
        {"/mnt/appdata/new/dir", "a.yuv",
         "/mnt/appdata/new/dir/a.yuv"},  // not there yet: by its words
        {"/mnt/appdata/../etc", "a.yuv", nullptr},
        {"/mnt/appdata/dump/../../x", "a.yuv", nullptr},
        {"/tmp", "a.yuv", nullptr},
        {"mnt/appdata", "a.yuv", nullptr},
        {"/mnt/appdata/dump", "../a.yuv", nullptr},
        {"/mnt/appdata/dump", "..", nullptr},
        {"/mnt/appdata/link", "a.yuv", nullptr},                     // a link that leaves the tree
        {"/mnt/appdata/link/new", "a.yuv", nullptr},                 // below one, not there yet
        {"/mnt/appdata/dump", "out.yuv", nullptr},                   // the file itself a link out
        {"/mnt/appdata/dump", "dangling.yuv", nullptr},              // a link to nowhere, yet
        {"/mnt/appdata/dump", "in.yuv", "/mnt/appdata/dump/a.yuv"},  // a link that stays
    };
    for (const Case& c : cases) {
        int rc = WKFL_frameDumpPath(c.dir, c.name, out, sizeof out);
        if (c.want == nullptr) {
            EXPECT_EQ(rc, -1) << c.dir << " " << c.name;
        } else {
            ASSERT_EQ(rc, 0) << c.dir;
            std::string got = out;
            std::string want = c.want;
            EXPECT_EQ(got.substr(got.size() - want.size()), want) << c.dir;
            EXPECT_EQ(got.find(root.path()), 0u);
        }
    }
    EXPECT_EQ(WKFL_frameDumpPath("/mnt/appdata/dump", "a.yuv", out, 8), -1);  // does not fit
}

int g_released = 0;
int countRelease(SI_SERVICE*, uint32_t) {
    g_released++;
    return 0;
}

TEST(Wkfl_Frame, eachSlotGoesBackOnceAfterItsLastHolder) {
    static const WKFL_FRAME_CONST k = {"t",        "%s_%d", 0x1234u,  4,
                                       "t_result", -1,      "null\n", "magic\n"};
    WKFL_FRAME f{};
    SubIliParam p{};
    p.OpReleaseData = countRelease;
    WKFL_frameInit(&f, &k, &p);
    ASSERT_EQ(OSA_mutexCreate(0, &f.relMutex), 0);
    ASSERT_EQ(WKFL_frameSlotsInit(&f, WKFL_FRAME_REC_SIZE, 0), 0);
    EXPECT_EQ(WKFL_frameCheck(&f, &k), 0);
    WKFL_FRAME other = f;
    other.magic = 7;
    EXPECT_EQ(WKFL_frameCheck(&other, &k), -1);
    EXPECT_EQ(WKFL_frameCheck(nullptr, &k), -1);
    g_released = 0;
    WKFL_SLOT* s = WKFL_frameSlotTake(&f, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(OSA_queGetCount(f.comm.hFrameQueFree), 3);
    s->holders = 1;
    EXPECT_EQ(WKFL_frameHold(&f, s), 0);  // a second plug-in call
    int rel = 0, put = 0;
    EXPECT_EQ(WKFL_frameUnhold(&f, s, &rel, &put), 0);
    EXPECT_EQ(g_released, 0);
    EXPECT_EQ(WKFL_frameUnhold(&f, s, &rel, &put), 1);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(OSA_queGetCount(f.comm.hFrameQueFree), 4);
    // A release with no holder left touches nothing: the slot is queued once.
    EXPECT_EQ(WKFL_frameUnhold(&f, s, &rel, &put), -1);
    EXPECT_EQ(WKFL_frameHold(&f, s), -1);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(OSA_queGetCount(f.comm.hFrameQueFree), 4);
    EXPECT_EQ(WKFL_frameSlotOf(&f, s), s);
    EXPECT_EQ(WKFL_frameSlotOf(&f, reinterpret_cast<uint8_t*>(s) + 1), nullptr);
    EXPECT_EQ(WKFL_frameSlotOf(&f, &g_released), nullptr);
    WKFL_frameSlotsFree(&f);
    OSA_mutexDelete(f.relMutex);
}

}  // namespace
}  // namespace wkfltest
