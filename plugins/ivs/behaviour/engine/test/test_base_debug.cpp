// Dump file names, the per-frame dump under the camera root, directories and time texts.
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "platform/path/TestRoot.h"
#include "plugins/ivs/behaviour/engine/base/base_debug.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_param.h"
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
    {
        // Only the absolute path's empty first component fails to be made: the components that
        // exist are left alone.
        balgtest::LogCapture log;
        ASSERT_EQ(0, debug_mkdirs(dir.c_str()));
        EXPECT_EQ(1u, log.count("mkdir path error")) << log.text();
    }
    EXPECT_TRUE(fs::is_directory(dir));
    // A directory that is there already is no failure for the caller; a backslash separates
    // components as a slash does.
    EXPECT_EQ(0, debug_mkdir(dir.c_str()));
    ASSERT_EQ(0, debug_mkdirs((root.path() + "/w\\v").c_str()));
    EXPECT_TRUE(fs::is_directory(root.path() + "/w"));
    EXPECT_TRUE(fs::is_directory(root.path() + "/w\\v"));
    EXPECT_EQ(-15, debug_mkdirs(nullptr));
    EXPECT_EQ(-15, debug_mkdir(nullptr));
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
    // I420: the luma plane, then a quarter of it for each chroma plane.
    std::vector<uint8_t> v(1920 * 270);
    pic.color_space = 0;
    pic.buffer_addr1.addr3 = v.data();
    ASSERT_EQ(0, debug_save_pic_yuv(&pic, dir.c_str(), 3, "t"));
    EXPECT_EQ(3110400u, fs::file_size(dir + "/t_000003_1920x1080.i420"));
    pic.color_space = 3;
    ASSERT_EQ(0, debug_save_pic_yuv(&pic, dir.c_str(), 3, "t"));
    EXPECT_EQ(0u, fs::file_size(dir + "/t_000003_1920x1080.yuv"));
    // A picture without its planes leaves an empty file and a line, and still answers 0.
    balgtest::LogCapture log;
    pic.color_space = 12;
    pic.buffer_addr1.addr1 = nullptr;
    ASSERT_EQ(0, debug_save_pic_yuv(&pic, dir.c_str(), 4, "t"));
    EXPECT_EQ(0u, fs::file_size(dir + "/t_000004_1920x1080.nv12"));
    EXPECT_TRUE(log.has("image->buffer_addr1.addr1 is nullptr, no vir_addr!"));
    // A missing chroma plane: the same, for each plane the colour space needs.
    const struct {
        int32_t colour;
        bool u, v;
        const char *file, *line;
    } rows[] = {
        {12, false, true, "/t_000005_1920x1080.nv12", "image->buffer_addr1.addr2 is nullptr"},
        {15, false, true, "/t_000005_1920x1080.nv21", "image->buffer_addr1.addr2 is nullptr"},
        {0, false, true, "/t_000005_1920x1080.i420", "image->buffer_addr1.addr2 is nullptr"},
        {0, true, false, "/t_000006_1920x1080.i420", "image->buffer_addr1.addr3 is nullptr"},
    };
    for (const auto& r : rows) {
        balgtest::LogCapture lines;
        pic.color_space = r.colour;
        pic.buffer_addr1.addr1 = y.data();
        pic.buffer_addr1.addr2 = r.u ? uv.data() : nullptr;
        pic.buffer_addr1.addr3 = r.v ? v.data() : nullptr;
        EXPECT_EQ(0, debug_save_pic_yuv(&pic, dir.c_str(), r.u ? 6 : 5, "t")) << r.file;
        EXPECT_EQ(0u, fs::file_size(dir + r.file)) << r.file;
        EXPECT_TRUE(lines.has(r.line)) << r.file;
    }
    // A file that cannot be made costs only that file: a line, and still 0.
    balgtest::LogCapture missing;
    EXPECT_EQ(0, debug_save_pic_yuv(&pic, (dir + "/none").c_str(), 7, "t"));
    EXPECT_TRUE(missing.has("yuv path:" + dir + "/none/t_000007_1920x1080.i420")) << missing.text();
}

TEST(BalgDebug, timeTexts) {
    // The clock the time text reads (time() may run on a coarser one and lag it by a tick).
    const auto now = [] {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        const std::time_t t = tv.tv_sec;
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d-%H-%M-%S", &tm);
        return std::string(buf);
    };
    const std::string before = now();
    const std::string t = get_cur_time_str();
    const std::string after = now();
    EXPECT_EQ(19u, t.size());  // YYYY-MM-DD-hh-mm-ss
    EXPECT_TRUE(t == before || t == after) << t << " between " << before << " and " << after;
    const std::string ms = get_cur_time_str_ms();
    EXPECT_EQ(27u, ms.size());
    // With milliseconds and microseconds: "YYYY-MM-DD hh:mm:ss.mmm.uuu", read between two clock
    // readings of one second (tried again when a second boundary falls between them).
    bool compared = false;
    for (int attempt = 0; attempt < 100 && !compared; ++attempt) {
        timeval a{}, b{};
        gettimeofday(&a, nullptr);
        const std::string text = get_cur_time_str_ms();
        gettimeofday(&b, nullptr);
        if (a.tv_sec != b.tv_sec) continue;
        compared = true;
        const std::time_t sec = a.tv_sec;
        std::tm tm{};
        localtime_r(&sec, &tm);
        char date[32];
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
        ASSERT_EQ(27u, text.size()) << text;
        EXPECT_EQ(std::string(date), text.substr(0, 19)) << text;
        EXPECT_EQ('.', text[19]);
        EXPECT_EQ('.', text[23]);
        const long usec =
            std::atol(text.substr(20, 3).c_str()) * 1000 + std::atol(text.substr(24, 3).c_str());
        EXPECT_LE(static_cast<long>(a.tv_usec), usec) << text;
        EXPECT_GE(static_cast<long>(b.tv_usec), usec) << text;
    }
    EXPECT_TRUE(compared);
}

TEST(BalgDebug, frameDumpWritesFourFilesIntoOneRunDirectory) {
    kv::test::ScopedCameraRoot root;
    debug_dump_forget_run();
    tba_param_t param;
    std::memset(&param, 0, sizeof param);
    param.basic_param.video_info.rate = 25;  // the engine keeps frames per second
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
    ::setenv("BALG_TBA_DUMP_SWITCH", "", 1);
    ASSERT_EQ(0, debug_dump_frame(&store, &input, &param));
    EXPECT_TRUE(fs::is_empty(root.path() + "/app")) << "an empty variable leaves the dump off";
    ::setenv("BALG_TBA_DUMP_SWITCH", "run", 1);
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, debug_dump_frame(&store, &input, &param));
    ::unsetenv("BALG_TBA_DUMP_SWITCH");
    out.take();
    std::vector<fs::path> runs;
    for (const auto& e : fs::directory_iterator(root.path() + "/app")) runs.push_back(e.path());
    ASSERT_EQ(1u, runs.size());
    // The variable's text, the local time of the first dumped frame and the frame rate.
    const std::string name = runs[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(run_\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d_25fps)")))
        << name;
    EXPECT_EQ(64u * 32 * 3 / 2, fs::file_size(runs[0] / "dump_000000_64x32.nv12"));
    EXPECT_EQ(128u, fs::file_size(runs[0] / "dump_000000_64x32_fgbg.bin"));
    EXPECT_EQ(4u, fs::file_size(runs[0] / "dump_000000_64x32_od.bin"));
    EXPECT_EQ(4u, fs::file_size(runs[0] / "dump_000000_64x32_mot.bin"));
    // a camera of 100 frames a second names its run so: the rate is not divided again
    debug_dump_forget_run();
    param.basic_param.video_info.rate = 100;
    ::setenv("BALG_TBA_DUMP_SWITCH", "fast", 1);
    balgtest::StdoutCapture second;
    ASSERT_EQ(0, debug_dump_frame(&store, &input, &param));
    ::unsetenv("BALG_TBA_DUMP_SWITCH");
    debug_dump_forget_run();
    second.take();
    int fast = 0;
    for (const auto& e : fs::directory_iterator(root.path() + "/app"))
        fast += std::regex_match(e.path().filename().string(),
                                 std::regex(R"(fast_\d{4}(-\d\d){5}_100fps)"));
    EXPECT_EQ(1, fast);
}

// The detection file holds the count and one 128-byte record per detection (size, rectangle,
// confidence, type and sub-type at their places); the track file the count, the objects as they
// are and each object's four trajectory arrays.
TEST(BalgDebug, frameDumpRecordLayouts) {
    kv::test::ScopedCameraRoot root;
    debug_dump_forget_run();
    tba_param_t param;
    std::memset(&param, 0, sizeof param);
    param.basic_param.video_info.rate = 25;
    param.env_param.dump_switch = 1;
    zvivs_alg_tba_det_t det;
    std::memset(&det, 0, sizeof det);
    det.rect = zvivs_rect_t{{1, 2}, {3, 4}};
    det.conf = 0.5f;
    det.bold_type = 7;
    det.sub_type = 9;
    // the foreground/background record: its 128 bytes, the two planes, then the rectangles
    uint8_t fg[4] = {1, 1, 1, 1}, bg[4] = {2, 2, 2, 2};
    zvivs_rect_t dets[2] = {{{1, 1}, {2, 2}}, {{3, 3}, {4, 4}}}, tracks[1] = {{{5, 5}, {6, 6}}};
    zvivs_alg_fgbg_info_t fgbg;
    std::memset(&fgbg, 0, sizeof fgbg);
    fgbg.byte_size = 128;
    fgbg.fg_bg_len = 4;
    fgbg.fg_data = fg;
    fgbg.bg_data = bg;
    fgbg.ivs_det_num = 2;
    fgbg.det_rects = dets;
    fgbg.ivs_track_num = 1;
    fgbg.track_rects = tracks;
    tba_input_store_t store;
    std::memset(&store, 0, sizeof store);
    store.p_det_info = &det;
    store.det_nr = 1;
    store.fgbg_info = &fgbg;
    int32_t pts[2] = {11, 12}, cr[2] = {1, 0}, mv[2] = {0, 1};
    int32_t sizes[4] = {5, 6, 7, 8};
    zvivs_alg_tba_obj_t obj;
    std::memset(&obj, 0, sizeof obj);
    obj.trajectory.val_traj_len = 2;
    obj.trajectory.points = reinterpret_cast<decltype(obj.trajectory.points)>(pts);
    obj.trajectory.sizes = reinterpret_cast<decltype(obj.trajectory.sizes)>(sizes);
    obj.trajectory.create_by_ot = reinterpret_cast<decltype(obj.trajectory.create_by_ot)>(cr);
    obj.trajectory.motion_status = reinterpret_cast<decltype(obj.trajectory.motion_status)>(mv);
    zvivs_alg_tba_input_t input;
    std::memset(&input, 0, sizeof input);
    input.obj_info = &obj;
    input.num = 1;
    ::setenv("BALG_TBA_DUMP_SWITCH", "rec", 1);
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, debug_dump_frame(&store, &input, &param));
    ::unsetenv("BALG_TBA_DUMP_SWITCH");
    out.take();
    std::vector<fs::path> runs;
    for (const auto& e : fs::directory_iterator(root.path() + "/app")) runs.push_back(e.path());
    ASSERT_EQ(1u, runs.size());
    EXPECT_NE(std::string::npos, runs[0].filename().string().find("_25fps"));
    auto bytes = [](const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)),
                                    std::istreambuf_iterator<char>());
    };
    const std::vector<uint8_t> od = bytes(runs[0] / "dump_000000_0x0_od.bin");
    ASSERT_EQ(4u + 128u, od.size());
    auto at32 = [&](size_t off) {
        int32_t v;
        std::memcpy(&v, od.data() + off, 4);
        return v;
    };
    EXPECT_EQ(1, at32(0));
    EXPECT_EQ(128, at32(4));
    EXPECT_EQ(0, std::memcmp(od.data() + 4 + 8, &det.rect, 8));
    float conf;
    std::memcpy(&conf, od.data() + 4 + 20, 4);
    EXPECT_EQ(0.5f, conf);
    EXPECT_EQ(7, at32(4 + 28));
    EXPECT_EQ(9, at32(4 + 56));
    const std::vector<uint8_t> fb = bytes(runs[0] / "dump_000000_0x0_fgbg.bin");
    ASSERT_EQ(128u + 4 + 4 + 2 * 8 + 8, fb.size());
    EXPECT_EQ(0, std::memcmp(fb.data(), &fgbg, 128));
    EXPECT_EQ(0, std::memcmp(fb.data() + 128, fg, 4));
    EXPECT_EQ(0, std::memcmp(fb.data() + 132, bg, 4));
    EXPECT_EQ(0, std::memcmp(fb.data() + 136, dets, 16));
    EXPECT_EQ(0, std::memcmp(fb.data() + 152, tracks, 8));
    const std::vector<uint8_t> mot = bytes(runs[0] / "dump_000000_0x0_mot.bin");
    ASSERT_EQ(4u + sizeof(zvivs_alg_tba_obj_t) + 2 * (4 + 8 + 4 + 4), mot.size());
    int32_t objects = 0;
    std::memcpy(&objects, mot.data(), 4);
    EXPECT_EQ(1, objects);
    EXPECT_EQ(0, std::memcmp(mot.data() + 4, &obj, sizeof obj));
    EXPECT_EQ(0, std::memcmp(mot.data() + 4 + sizeof obj, pts, 8));
    EXPECT_EQ(0, std::memcmp(mot.data() + 4 + sizeof obj + 8, sizes, 16));
    EXPECT_EQ(0, std::memcmp(mot.data() + 4 + sizeof obj + 24, cr, 8));
    EXPECT_EQ(0, std::memcmp(mot.data() + 4 + sizeof obj + 32, mv, 8));
}

// The run directory is fixed by the first dumped frame and the frames go on numbering into it:
// after the dump was switched off and on, and after the directory was removed (its frame's files
// then fail to open, and the frame still counts), until the directory is there again.
TEST(BalgDebug, theRunDirectoryStaysForTheLifeOfTheProcess) {
    kv::test::ScopedCameraRoot root;
    debug_dump_forget_run();
    tba_param_t param;
    std::memset(&param, 0, sizeof param);
    param.basic_param.video_info.rate = 25;
    param.env_param.dump_switch = 1;
    tba_input_store_t store;
    std::memset(&store, 0, sizeof store);
    zvivs_alg_tba_input_t input;
    std::memset(&input, 0, sizeof input);
    ::setenv("BALG_TBA_DUMP_SWITCH", "life", 1);
    balgtest::LogCapture log;
    {
        balgtest::StdoutCapture out;
        ASSERT_EQ(0, debug_dump_frame(&store, &input, &param));
        EXPECT_NE(std::string::npos, out.take().find("[dump]balg_tba_dump_path:"));
    }
    std::vector<fs::path> runs;
    for (const auto& e : fs::directory_iterator(root.path() + "/app")) runs.push_back(e.path());
    ASSERT_EQ(1u, runs.size());
    const fs::path run = runs[0];
    param.env_param.dump_switch = 0;
    ASSERT_EQ(0, debug_dump_frame(&store, &input, &param));
    param.env_param.dump_switch = 1;
    {
        balgtest::StdoutCapture out;
        ASSERT_EQ(0, debug_dump_frame(&store, &input, &param));
        EXPECT_EQ(std::string::npos, out.take().find("[dump]"));
    }
    EXPECT_TRUE(fs::exists(run / "dump_000001_0x0_od.bin"));
    fs::remove_all(run);
    ASSERT_EQ(0, debug_dump_frame(&store, &input, &param));
    EXPECT_TRUE(fs::is_empty(root.path() + "/app"));
    EXPECT_TRUE(log.has("Failed to save fgbg for frame 2\n")) << log.text();
    EXPECT_TRUE(log.has("Failed to save OD data for frame 2 \n"));
    EXPECT_TRUE(log.has("Failed to save MOT data for frame 2 \n"));
    fs::create_directories(run);
    ASSERT_EQ(0, debug_dump_frame(&store, &input, &param));
    ::unsetenv("BALG_TBA_DUMP_SWITCH");
    EXPECT_TRUE(fs::exists(run / "dump_000003_0x0_od.bin"));
    EXPECT_TRUE(fs::exists(run / "dump_000003_0x0_mot.bin"));
    debug_dump_forget_run();
}

// The frame rate in the run directory's name: a rate from 100 up is in hundredths, a smaller one
// (and a negative one) is taken as it is.
TEST(BalgDebug, frameRateOfTheRunDirectory) {
    const struct {
        int32_t rate, fps;
    } rows[] = {{2500, 25}, {100, 1}, {99, 99}, {25, 25}, {0, 0}, {-3, -3}, {2599, 25}};
    for (const auto& r : rows) EXPECT_EQ(r.fps, balg_tba_fps(r.rate)) << r.rate;
}
