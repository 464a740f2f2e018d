// Dump file names, the per-frame dump under the camera root, directories and time texts.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/path/TestRoot.h"
#include "plugins/ivs/behaviour/engine/base/base_debug.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"

namespace fs = std::filesystem;

TEST(BalgDebug, fileNamesByColourSpace) {
    char name[128];
    EXPECT_STREQ("dump_000000_1920x1080.nv12",
                 debug_yuv_file_name(1920, 1080, 12, 0, "dump", name, sizeof name));
    EXPECT_STREQ("p_000012_8x4.nv21", debug_yuv_file_name(8, 4, 15, 12, "p", name, sizeof name));
    EXPECT_STREQ("p_000001_8x4.i420", debug_yuv_file_name(8, 4, 0, 1, "p", name, sizeof name));
    EXPECT_STREQ("p_000001_8x4.yuv", debug_yuv_file_name(8, 4, 3, 1, "p", name, sizeof name));
}

TEST(BalgDebug, pictureFileSizesAndDirectories) {
    kv::test::ScopedCameraRoot root;
    const std::string dir = root.path() + "/a/b/c";
    ASSERT_EQ(0, debug_mkdirs(dir.c_str()));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(-15, debug_mkdirs(nullptr));
    std::vector<uint8_t> y(1920 * 1080), uv(1920 * 540);
    zvivs_pic_v2_t pic;
    std::memset(&pic, 0, sizeof pic);
    pic.width = 1920;
    pic.height = 1080;
    pic.stride = 1920;
    pic.color_space = 15;
    pic.buffer_addr1.addr1 = y.data();
    pic.buffer_addr1.addr2 = uv.data();
    ASSERT_EQ(0, debug_save_pic_yuv(&pic, dir.c_str(), 3, "t"));
    EXPECT_EQ(3110400u, fs::file_size(dir + "/t_000003_1920x1080.nv21"));
    pic.color_space = 3;
    ASSERT_EQ(0, debug_save_pic_yuv(&pic, dir.c_str(), 3, "t"));
    EXPECT_EQ(0u, fs::file_size(dir + "/t_000003_1920x1080.yuv"));
}

TEST(BalgDebug, timeTexts) {
    const std::string t = get_cur_time_str();
    EXPECT_EQ(19u, t.size());  // YYYY-MM-DD-hh-mm-ss
    const std::string ms = get_cur_time_str_ms();
    EXPECT_EQ(27u, ms.size());
}

TEST(BalgDebug, frameDumpWritesFourFilesIntoOneRunDirectory) {
    kv::test::ScopedCameraRoot root;
    tba_param_t param;
    std::memset(&param, 0, sizeof param);
    param.basic_param.video_info.rate = 2500;
    std::vector<uint8_t> y(64 * 32), uv(64 * 16);
    zvivs_pic_v2_t pic;
    std::memset(&pic, 0, sizeof pic);
    pic.width = 64;
    pic.height = 32;
    pic.stride = 64;
    pic.color_space = 12;
    pic.buffer_addr1.addr1 = y.data();
    pic.buffer_addr1.addr2 = uv.data();
    zvivs_alg_fgbg_info_t fgbg;
    std::memset(&fgbg, 0, sizeof fgbg);
    fgbg.byte_size = 128;
    tba_input_store_t store;
    std::memset(&store, 0, sizeof store);
    store.pic_v2 = &pic;
    store.fgbg_info = &fgbg;
    zvivs_alg_tba_input_t input;
    std::memset(&input, 0, sizeof input);
    EXPECT_EQ(-1, debug_dump_frame(nullptr, &input, &param));
    // off unless both the switch and the variable are set
    ASSERT_EQ(0, debug_dump_frame(&store, &input, &param));
    EXPECT_TRUE(fs::is_empty(root.path() + "/app"));
    param.env_param.dump_switch = 1;
    ::setenv("BALG_TBA_DUMP_SWITCH", "run", 1);
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, debug_dump_frame(&store, &input, &param));
    ::unsetenv("BALG_TBA_DUMP_SWITCH");
    out.take();
    std::vector<fs::path> runs;
    for (const auto& e : fs::directory_iterator(root.path() + "/app")) runs.push_back(e.path());
    ASSERT_EQ(1u, runs.size());
    const std::string name = runs[0].filename().string();
    EXPECT_EQ(0u, name.rfind("run_", 0));
    EXPECT_NE(std::string::npos, name.find("_25fps"));
    EXPECT_EQ(64u * 32 * 3 / 2, fs::file_size(runs[0] / "dump_000000_64x32.nv12"));
    EXPECT_EQ(128u, fs::file_size(runs[0] / "dump_000000_64x32_fgbg.bin"));
    EXPECT_EQ(4u, fs::file_size(runs[0] / "dump_000000_64x32_od.bin"));
    EXPECT_EQ(4u, fs::file_size(runs[0] / "dump_000000_64x32_mot.bin"));
}
