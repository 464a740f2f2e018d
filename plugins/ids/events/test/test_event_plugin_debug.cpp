// The console word "event_plugin", the NV12 alarm dump and the printers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/path/TestRoot.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/ids/events/EventPluginDebug.h"
#include "plugins/ids/events/EventPluginLog.h"
#include "plugins/ids/events/EventPluginUtils.h"
#include "plugins/ids/events/test/EventsTest.h"

namespace {

// Runs one console line. The words are taken by value because the command wants writable char
// pointers: each argv entry points into the local strings, which live until the call returns. The
// count passed is the number of words, the command word included.
int32_t console(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return event_plugin_debug_cmd(static_cast<int>(argv.size()), argv.data());
}

// Every case leaves the process-wide switches and the module level as it found them.
class EventDebug : public ::testing::Test {
protected:
    // The level is read before the test body because the loglevel commands change it for the whole
    // module and TearDown has to put it back.
    void SetUp() override { m_level = alg_log_get_level("event_plugin"); }
    void TearDown() override {
        // These five switches are what the tests of this fixture turn on. Setting each to 0
        // through the console itself keeps a later test from printing or dumping because of an
        // earlier one.
        for (const char* s : {"time", "input", "param", "feature", "output"})
            console({"event_plugin", s, "0"});
        alg_log_set_level("event_plugin", m_level);
    }
    int32_t m_level = 0;
};

// The cases run in order on one process-wide state, so the checks after the loop see what the
// accepted commands left behind, and also that the refused ones did not disturb it.
TEST_F(EventDebug, consoleCommandsSetTheSwitchesOrAnswerMinusTwo) {
    struct Case {
        std::vector<std::string> words;
        // 0 for a command that was carried out, -2 for an unknown word, a missing value or a value
        // that is refused. Note that "help" is a command on its own but not a value: "loglevel
        // help" and "time help" both give -2.
        int32_t rc;
    } cases[] = {
        {{"event_plugin"}, -2},
        {{"event_plugin", "help"}, 0},
        {{"event_plugin", "nonsense"}, -2},
        {{"event_plugin", "loglevel"}, -2},
        {{"event_plugin", "loglevel", "help"}, -2},
        {{"event_plugin", "loglevel", "7"}, -2},
        {{"event_plugin", "loglevel", "x"}, -2},
        {{"event_plugin", "loglevel", "6"}, 0},
        {{"event_plugin", "loglevel", "0"}, 0},
        {{"event_plugin", "time"}, -2},
        {{"event_plugin", "time", "help"}, -2},
        {{"event_plugin", "time", "1"}, 0},
        {{"event_plugin", "input", "3"}, 0},
        {{"event_plugin", "param", "2"}, 0},
        {{"event_plugin", "feature", "-4"}, 0},
        {{"event_plugin", "output", "1"}, 0},
        {{"event_plugin", "version"}, 0},
    };
    // The message gives the word count and the last word, which together tell apart rows such as
    // "loglevel help" and "time help" less well than rows of different length; look at the table
    // order in such a case.
    for (const Case& c : cases)
        EXPECT_EQ(c.rc, console(c.words)) << c.words.size() << " " << c.words.back();
    // Level 6 was accepted first and 0 after it, so 0 is the last accepted value. The refused "7"
    // and "x" came earlier.
    EXPECT_EQ(0, alg_log_get_level("event_plugin"));
    EventPluginDebugParam d{};
    // The switches are read as a copy. If the copy failed, the comparisons below would only be
    // looking at the zeros of d, hence the ASSERT.
    ASSERT_EQ(0, plugin_debug_copy(&d));
    EXPECT_EQ(1, d.time_e);
    EXPECT_EQ(3, d.input_e);
    EXPECT_EQ(2, d.param_e);
    // Negative numbers are stored as typed; the switch is neither clamped to 0 nor reduced to on
    // and off.
    EXPECT_EQ(-4, d.feature_e);
    EXPECT_EQ(1, d.output_e);
    // No console command reaches the reserved words, so they stay 0 after all the settings above.
    for (int32_t r : d.reserved) EXPECT_EQ(0, r);
    EXPECT_EQ(-15, plugin_debug_copy(nullptr));
}

// "sys" prints the platform's system report between its banners on the console (the report's
// record is zeroed: no output file named); "version" the model library's version block.
TEST_F(EventDebug, sysAndVersionPrintTheirReportsBetweenBanners) {
    testing::internal::CaptureStdout();
    // The result is kept and checked only after the capture has ended, so that a failure message
    // goes to the real console and not into the captured text.
    const int32_t sys = console({"event_plugin", "sys"});
    const std::string sys_out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, sys);
    // Both banners have the same text, so the first is searched from the front and the last from
    // the back. With a single banner the two positions would be equal and one of the two
    // comparisons below would fail; with none, npos is larger than any position and the first
    // comparison fails.
    const size_t first = sys_out.find("[sys]******************************\n");
    const size_t report = sys_out.find("Osa Debug Start:sys");
    const size_t last = sys_out.rfind("[sys]******************************\n");
    ASSERT_NE(std::string::npos, report) << sys_out;
    EXPECT_LT(first, report);
    EXPECT_LT(report, last);
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, console({"event_plugin", "version"}));
    const std::string version = testing::internal::GetCapturedStdout();
    const size_t banner = version.find("[version]******************************\n");
    const size_t block = version.find("************BALG_OX_VERSION**************\n");
    // This must stop the test: with npos as the block's position the first comparison below would
    // pass for any banner.
    ASSERT_NE(std::string::npos, block) << version;
    EXPECT_LT(banner, block);
    EXPECT_LT(block, version.rfind("[version]******************************\n"));
}

// A plain TEST without the fixture: looking up names changes neither the switches nor the log
// level, so there is nothing to restore.
TEST(EventDebugNames, ruleTypesAndAlarmPositionsByTheirTables) {
    // The numbers 0 to 11 run without a gap; 12, the first one past them, answers "NAN" and not a
    // null pointer, so callers can print the result directly.
    const std::pair<uint32_t, const char*> types[] = {
        {0, "LINE"},  {1, "REGION"}, {2, "TRAFFIC"}, {3, "FENSE"},   {4, "CAMERA"},
        {5, "AUDIO"}, {6, "PCOUNT"}, {7, "ATM"},     {8, "REGIONS"}, {9, "ITS"},
        {10, "RV"},   {11, "PARK"},  {12, "NAN"}};
    for (const auto& t : types) EXPECT_STREQ(t.second, plugin_utils_rule_type_name(t.first));
    // Positions are single bits from 1 to 512, with 0 named as well. A combination has no name: 3
    // is TOP and CENTER together (2 + 1) and gives "NAN", as does 1024, the next bit after the
    // last.
    const std::pair<uint32_t, const char*> positions[] = {
        {0, "CENTER(0)"},   {1, "CENTER"},     {2, "TOP"},        {4, "BOTTOM"},
        {8, "LEFT"},        {16, "RIGHT"},     {32, "RIGHT_BOT"}, {64, "LEFT_BOT"},
        {128, "RIGHT_TOP"}, {256, "LEFT_TOP"}, {512, "FG_MASK"},  {3, "NAN"},
        {1024, "NAN"}};
    for (const auto& p : positions) EXPECT_STREQ(p.second, plugin_utils_alarm_pos_name(p.first));
}

// Every function type of the rule copy's table is printed under its own name.
TEST_F(EventDebug, everyFunctionTypeIsPrintedUnderItsName) {
    // The numbers have gaps, for example from 65543 to 65547, so a name cannot be found by
    // subtracting a base and indexing; a number inside a gap is tried after the loop.
    const std::pair<uint32_t, const char*> names[] = {
        {65537, "ALERT_LINE_DETECTION"},
        {65538, "ALERT_REGION_DETECTION"},
        {65539, "OBJECT_SURVEILLANCE"},
        {65540, "REVERSE_MOVE_DETETION"},
        {65541, "EXCEPTION_RUN_DETECTION"},
        {65542, "SUSPICIOUS_HUMAN_DETECTION"},
        {65543, "RIOTER_DETECTION"},
        {65547, "FENSE_THROUGH_DETECTION"},
        {65561, "STALL_DETECTION"},
        {65562, "OBJECT_RIOTER_DETECTION"},
        {65569, "SHOP_FRONT_OBJECT"},
        {65570, "SHOP_OPERATION_DETECTION"},
        {65571, "GARBAGECAN_DETECTION"},
        {65572, "GARBAGE_DETECTION"},
        {65573, "UMBRELLA_DETECTION"},
        {65574, "OUTDOOR_ADVERSTING_DETECTION"},
        {65575, "HUDDLE_MATERIAL_DETECTION"},
        {65576, "STREET_SUNCURE_DETECTION"},
        {65577, "ILLEGAL_PARKING_DETECTION"},
        {65589, "LINE_COUNT"},
        {65609, "MOVE_DETECTION"},
        {65610, "REGION_ASSOCIATED_OBJ_DETECTION"},
        {65625, "TRAFFIC_JAM_DETECTION"},
        {65632, "TRAFFIC_STATISTICS"},
        {65639, "SMART_ELEVATOR"},
        {65640, "OCCUPY_FIRE_PASSAGE"},
        {65652, "IN_REGION_OBJECT_NUM"},
        {65656, "TOUCH_ELECTROSTATIC_BALL"},
        {65681, "COMMON_REGION_RULE"},
        {65697, "VLM_RULE"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.first);
        eptest::Rule rule(1, n.first, 1);
        // Only what follows the first 8 bytes is cleared. One zeroed record then suits every
        // layout in the table, since the printer finds nothing to follow or to loop over.
        std::memset(rule.func + 8, 0, sizeof rule.func - 8);  // no pointers, counts or texts
        testing::internal::CaptureStdout();
        const int32_t rc = plugin_utils_print_rule_cfg(&rule.rule);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(0, rc);
        // The prefix makes the search exact: "RIOTER_DETECTION START" alone would also be found
        // inside "OBJECT_RIOTER_DETECTION START", and a swapped pair of names could go unnoticed.
        const std::string name = std::string("ZVIVS_IAA_FUNC_TYPE_") + n.second;
        EXPECT_NE(std::string::npos, printed.find(name + " START")) << printed;
        EXPECT_NE(std::string::npos, printed.find(name + " END")) << printed;
    }
    // 65544 lies just after 65543 in a gap of the table, and the printer answers -7 instead of
    // printing it under a neighbour's name.
    eptest::Rule other(1, 65544, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(-7, plugin_utils_print_rule_cfg(&other.rule));
    // The text is not needed, but the capture must be ended: googletest allows one stdout capture
    // at a time and aborts when a second one is started.
    testing::internal::GetCapturedStdout();
}

// The command list is shown in the order of its table, the empty slot included.
TEST_F(EventDebug, helpListsTheCommandsInTableOrder) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, console({"event_plugin", "help"}));
    const std::string out = testing::internal::GetCapturedStdout();
    // Position from which the next line is searched; it only moves forward, and that is what turns
    // the separate searches into a check of the order.
    size_t at = 0;
    for (const char* c : {"help", "loglevel", "sys", "version", "time", "param", "input", "feature",
                          "output", ""}) {
        // For the empty slot this gives "support" followed by two spaces, one from each side of
        // the missing word.
        const std::string line = std::string("[cmd_help]event_plugin support ") + c + " \n";
        const size_t next = out.find(line, at);
        ASSERT_NE(std::string::npos, next) << line << out;
        // One past the start of this match, so the same line cannot be found again for a later
        // word.
        at = next + 1;
    }
    EXPECT_NE(std::string::npos, out.find("[cmd_help]eg: echo ivs_0 alg event_plugin time 1/0 "
                                          "/var/ivfDebug \n",
                                          at));
}

// Adds to the switch handling of its base a temporary root for the dump files and a detection list
// with one box. TearDown is inherited, so the switches are put back here too.
class EventDump : public EventDebug {
protected:
    void SetUp() override {
        // Without the base call m_level would stay 0 and TearDown would set that instead of the
        // level found at the start.
        EventDebug::SetUp();
        std::filesystem::create_directories(m_root.path() + "/tmp");
        // Upper-left corner first, then lower-right: x 100 to 300, y 200 to 400. The outline
        // checks of the first test depend on these numbers.
        m_obj.rect = {{100, 200}, {300, 400}};
        // The list points at m_obj, so a test can move the box by assigning m_obj.rect alone.
        m_od.obj = &m_obj;
        m_od.num = 1;
    }
    // The path the dump is expected at, for 64 by 32 ".../tmp/balg_alarm_000000_64x32.nv12". Only
    // the size varies, so two dumps of equal size share one name and a test must remove the first
    // before it looks for the second.
    std::string File(int w, int h) {
        return m_root.path() + "/tmp/balg_alarm_000000_" + std::to_string(w) + "x" +
               std::to_string(h) + ".nv12";
    }
    kv::test::ScopedCameraRoot m_root;
    zvpipe_od_obj_t m_obj{};
    zvpipe_output_od_t m_od{};
};

// Follows one dump from the console command to the bytes in the file, then shows that the request
// is used up by it.
TEST_F(EventDump, oneNv12DumpWithTheBoxOutlineThenTheSwitchClearsItself) {
    // Width, height, stride and colour space. Both 1920 (60 x 32) and 1088 (34 x 32) are multiples
    // of 32, which the dump requires; a height of 1080 would not be. The stride exceeds the width
    // by 128 bytes of padding in each row.
    eptest::Picture pic(1920, 1088, 2048, 12);
    // Luma rows by stride: the padding must not reach the file.
    for (int y = 0; y < 1088; ++y)
        for (int x = 1920; x < 2048; ++x) pic.data[static_cast<size_t>(y) * 2048 + x] = 99;
    // The value 4 is the bit that asks for the dump; the lower bits of the same switch are not
    // set, as no printing is wanted here.
    ASSERT_EQ(0, console({"event_plugin", "input", "4"}));
    EventPluginDebugParam d{};
    plugin_debug_copy(&d);
    // The switch value is handed over as an argument, so the caller takes a copy first. The rules
    // may be null when only the dump is asked for.
    ASSERT_EQ(0, plugin_debug_input(&m_od, &pic.pic, nullptr, d.input_e));
    const std::string file = File(1920, 1088);
    ASSERT_TRUE(std::filesystem::exists(file));
    // 1920 x 1088 is 2088960 luma bytes and half as many again, 1044480, are chroma. Written with
    // the padding the file would be 2048 x 1088 x 3 / 2 = 3342336 bytes.
    EXPECT_EQ(3133440u, std::filesystem::file_size(file));
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    // Rows in the file are 1920 bytes apart, the width, and no longer the 2048 of the picture in
    // memory.
    auto luma = [&](int x, int y) { return bytes[static_cast<size_t>(y) * 1920 + x]; };
    // The upper-left corner, a point on the right edge and one on the bottom edge are drawn in
    // 255, so both limits of the box belong to it. The middle and the picture's own corner keep
    // the fill value 16.
    EXPECT_EQ(255, luma(100, 200));
    EXPECT_EQ(255, luma(300, 300));
    EXPECT_EQ(255, luma(200, 400));
    EXPECT_EQ(16, luma(200, 300));
    EXPECT_EQ(16, luma(1919, 0));
    // The chroma starts directly after the last luma row and keeps its fill value.
    EXPECT_EQ(16, bytes[1920 * 1088 + 5]);
    // The copy in d was taken before the dump and still has the bit; only a fresh copy shows that
    // the process-wide switch dropped it.
    plugin_debug_copy(&d);
    EXPECT_EQ(0, d.input_e & 4);
    std::filesystem::remove(file);
    // The bit is put back in the argument only. That is not enough for a second dump: the call
    // succeeds and writes no file.
    ASSERT_EQ(0, plugin_debug_input(&m_od, &pic.pic, nullptr, d.input_e | 4));
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A picture that cannot be dumped is skipped with 0, not reported as an error, so the missing file
// is the only sign of it. Only a null picture gives -15.
TEST_F(EventDump, oddPicturesAndColourSpacesAreNotDumped) {
    // 1918 is 2 short of a multiple of 32, and 1080 is no multiple either (33 x 32 = 1056).
    eptest::Picture odd(1918, 1080);
    EXPECT_EQ(0, debug_save_event_plugin_input(&odd.pic, &m_od));
    EXPECT_FALSE(std::filesystem::exists(File(1918, 1080)));
    eptest::Picture sixteens(48, 32);  // a multiple of 16, not of 32
    EXPECT_EQ(0, debug_save_event_plugin_input(&sixteens.pic, &m_od));
    EXPECT_FALSE(std::filesystem::exists(File(48, 32)));
    // The width fits here, so the 33 rows alone cause the skip.
    eptest::Picture odd_rows(64, 33);
    EXPECT_EQ(0, debug_save_event_plugin_input(&odd_rows.pic, &m_od));
    EXPECT_FALSE(std::filesystem::exists(File(64, 33)));
    // The size is one that is dumped for other colour spaces, so colour space 8 alone causes the
    // skip.
    eptest::Picture rgb(64, 32, 64, 8);
    EXPECT_EQ(0, debug_save_event_plugin_input(&rgb.pic, &m_od));
    EXPECT_FALSE(std::filesystem::exists(File(64, 32)));
    EXPECT_EQ(-15, debug_save_event_plugin_input(nullptr, &m_od));
    // A link planted at the dump's name is not followed.
    eptest::Picture small(64, 32);
    // The target does not exist and the link dangles. Opening the dump's name and following the
    // link would create this file, which is what the last line looks for.
    const std::string target = m_root.path() + "/elsewhere";
    std::filesystem::create_symlink(target, File(64, 32));
    EXPECT_EQ(0, debug_save_event_plugin_input(&small.pic, &m_od));
    EXPECT_FALSE(std::filesystem::exists(target));
}

// Colour space 15 is semi-planar like 12; planar 0 has its chroma interleaved (U, V) in the file.
TEST_F(EventDump, semiPlanarAndPlanarPicturesAreDumped) {
    // Returns what follows the luma in the dump of that size, after checking the whole length. The
    // two dumps below have equal size and are both read through it.
    auto chroma = [&](int w, int h) {
        std::ifstream in(File(w, h), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        EXPECT_EQ(static_cast<size_t>(w) * h * 3 / 2, bytes.size());
        // The number of bytes removed is limited to what was read: for a missing or short file the
        // result is then empty instead of an erase past the end.
        bytes.erase(bytes.begin(), bytes.begin() + std::min(bytes.size(), size_t(w) * h));
        return bytes;
    };
    eptest::Picture sp(64, 32, 64, 15);
    // The first chroma pair lies at 64 x 32 = 2048, right after the luma. Two different values
    // show that the pair arrives in the same order.
    sp.data[64 * 32] = 50;
    sp.data[64 * 32 + 1] = 51;
    ASSERT_EQ(0, debug_save_event_plugin_input(&sp.pic, &m_od));
    std::vector<uint8_t> c = chroma(64, 32);
    ASSERT_GE(c.size(), 2u);
    EXPECT_EQ(50, c[0]);
    EXPECT_EQ(51, c[1]);
    // The next dump has the same name. Without the removal, the chroma read later might still be
    // that of this one.
    std::filesystem::remove(File(64, 32));
    eptest::Picture planar(64, 32, 64, 0);
    // The planar chroma rows are half as wide as the luma rows, so the default stride of the
    // picture does not fit.
    planar.pic.uv_stride = 32;
    // Each chroma plane has 32 x 16 = 512 bytes: the first starts at 2048, the second at 2560.
    planar.pic.buffer_addr1.addr3 = planar.data.data() + 64 * 32 + 32 * 16;
    std::fill(planar.data.begin() + 64 * 32, planar.data.begin() + 64 * 32 + 32 * 16, 60);
    std::fill(planar.data.begin() + 64 * 32 + 32 * 16, planar.data.end(), 70);
    ASSERT_EQ(0, debug_save_event_plugin_input(&planar.pic, &m_od));
    c = chroma(64, 32);
    // Both planes of 512 bytes must be there before single bytes are read by index.
    ASSERT_EQ(1024u, c.size());
    // The first and the last pair: even offsets come from the first plane (60), odd ones from the
    // second (70). The last pair would be wrong if the interleaving stopped early or ran out of
    // step.
    for (size_t i : {size_t(0), size_t(1), size_t(1022), size_t(1023)})
        EXPECT_EQ(i % 2 ? 70 : 60, c[i]) << i;
}

TEST_F(EventDump, boxesAreClampedIntoThePicture) {
    // A bare luma plane with a stride equal to the width, so that pixel x, y is at y * 64 + x and
    // drawing is tested without a picture or a file.
    std::vector<uint8_t> luma(64 * 32, 0);
    // x runs from -10 to 500 and is limited to 0 and 63; y, 5 to 10, fits already.
    m_obj.rect = {{-10, 5}, {500, 10}};
    ASSERT_EQ(0, draw_alarm_rect(luma.data(), 64, 32, &m_od));
    EXPECT_EQ(255, luma[5 * 64 + 0]);
    EXPECT_EQ(255, luma[5 * 64 + 63]);
    // Row 8 lies between top and bottom, so only its edge columns are drawn: x 63 is, x 30 is not.
    EXPECT_EQ(255, luma[8 * 64 + 63]);
    EXPECT_EQ(0, luma[8 * 64 + 30]);
    // Above and below the picture: the outline runs along its first and last rows.
    std::fill(luma.begin(), luma.end(), 0);
    // Now y is limited, from -10 and 500 to 0 and 31, while x 5 to 20 stays.
    m_obj.rect = {{5, -10}, {20, 500}};
    ASSERT_EQ(0, draw_alarm_rect(luma.data(), 64, 32, &m_od));
    EXPECT_EQ(255, luma[0 * 64 + 12]);
    EXPECT_EQ(255, luma[31 * 64 + 12]);
    EXPECT_EQ(255, luma[31 * 64 + 5]);
    EXPECT_EQ(255, luma[31 * 64 + 20]);
    EXPECT_EQ(0, luma[30 * 64 + 12]);
    // Two rows of 16 pixels (x 5 to 20) and two columns of 30 (rows 1 to 30), 92 in all: the four
    // corners belong to the rows and are counted once.
    EXPECT_EQ(2 * 16 + 2 * 30, std::count(luma.begin(), luma.end(), 255));
    // Corners given the wrong way round shrink to the upper-left one: a single column at x 40.
    std::fill(luma.begin(), luma.end(), 0);
    // The right side, 10, is left of the left side, 40, and is raised to 40, so both vertical
    // edges fall on one column.
    m_obj.rect = {{40, 20}, {10, 25}};
    ASSERT_EQ(0, draw_alarm_rect(luma.data(), 64, 32, &m_od));
    EXPECT_EQ(255, luma[22 * 64 + 40]);
    EXPECT_EQ(0, luma[22 * 64 + 10]);
    EXPECT_EQ(6, std::count(luma.begin(), luma.end(), 255));  // rows 20 to 25
    EXPECT_EQ(-15, draw_alarm_rect(luma.data(), 64, 32, nullptr));
}

// Collects the limits of the printers and their error codes, and checks the column layout of one
// region rule with distinct numbers.
TEST_F(EventDebug, printersRefuseWhatTheyCannotShow) {
    // One point more than is accepted. 31 points and a single point give -15, 30 are printed.
    zvivs_point_t pts[31] = {};
    EXPECT_EQ(-15, plugin_utils_print_points(pts, 31, "LINE"));
    EXPECT_EQ(-15, plugin_utils_print_points(pts, 1, "LINE"));
    EXPECT_EQ(0, plugin_utils_print_points(pts, 30, "LINE"));
    eptest::Rule region(1, 65538, 1);
    // The function record is a plain byte block in Rule; for type 65538 the printer reads it in
    // this layout, so the values are set through the same type.
    auto* f = reinterpret_cast<zvivs_funcfg_iaa_alert_region_t*>(region.func);
    // Each number is used once, so a piece of the output found below can have come from one field
    // only.
    f->thresh_sec = 12;
    f->repeat_sec = 34;
    f->sensity = 55;
    f->ext_typ_nr = 2;
    f->ext_type[0] = 801;
    // With a group counted, the filter's own table appears, recognised by "group_wh".
    f->size_filter.filter_group_num = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, plugin_utils_print_rules(&region.rule, 1));
    const std::string printed = testing::internal::GetCapturedStdout();
    // The columns are right-aligned to ten characters: 12 comes out as eight spaces and the two
    // digits. The pieces are searched one by one and their order is not checked.
    for (const char* piece :
         {"ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION START", "|thresh_sec|repeat_sec|every_flag|",
          "|        12|        34|", "        55|         2|", "   801|", "group_wh",
          "BASE INFO REGION", "ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION END"})
        EXPECT_NE(std::string::npos, printed.find(piece)) << piece << "\n" << printed;
    eptest::Rule unknown(2, 4242, 1);
    EXPECT_EQ(-7, plugin_utils_print_rule_cfg(&unknown.rule));
    // Rule type 2 has a name in the type table, yet its base record cannot be printed: -8, a code
    // different from the -7 of an unknown function type.
    eptest::Rule traffic(3, 65538, 2);
    EXPECT_EQ(-8, plugin_utils_print_base(traffic.rule.base_info, 2));
    EXPECT_EQ(-15, plugin_utils_print_rule_cfg(nullptr));
    EXPECT_STREQ("FENSE", plugin_utils_rule_type_name(3));
    EXPECT_STREQ("NAN", plugin_utils_rule_type_name(12));
    EXPECT_STREQ("LEFT_TOP", plugin_utils_alarm_pos_name(256));
    EXPECT_STREQ("NAN", plugin_utils_alarm_pos_name(3));
    // With the switch at 0 the call returns before it looks at the list, so null is accepted; with
    // 1 the same null gives -15.
    EXPECT_EQ(0, plugin_debug_alert_obj_info(nullptr, 1, 0));
    EXPECT_EQ(-15, plugin_debug_alert_obj_info(nullptr, 1, 1));
    EXPECT_EQ(-15, print_obj_info_red_color(nullptr, 1));
}

// The alert dump: each alert's state (a rioter alert always shows 4194304, the others their
// function's status word) and, for an object that carries a verdict attribute (type 152), the
// attribute's custom id, data type and count and its nested object.
TEST_F(EventDebug, alertDumpShowsStatesAndTheVerdictAttribute) {
    // Two function heads with different status words. The 7 of the rioter head must not appear in
    // the output, the 9 of the region head must.
    zvivs_iaa_func_head_t rioter{}, region{};
    rioter.func_type = 65543;
    rioter.status = 7;
    region.func_type = 65538;
    region.status = 9;
    zvivs_pub_obj_info_t nested{};
    nested.id = 9;
    nested.type = 3;
    nested.sub_type = 4;
    // The verdict 8 bytes into a block whose first words hold other values.
    alignas(8) uint8_t block[8 + 128] = {};
    const int32_t before[2] = {1111, 2222};
    std::memcpy(block, before, sizeof before);
    uint8_t* verdict = block + 8;
    // The attribute begins with four 32-bit words: its size, the type 152, the custom id 42 and
    // the data type 4097. The object pointer follows at 16 and the count at 24.
    const uint32_t head[4] = {128, 152, 42, 4097};
    std::memcpy(verdict, head, sizeof head);
    const zvivs_pub_obj_info_t* nested_ptr = &nested;
    // The pointer value itself is copied into the block, so nested has to live until the dump is
    // printed.
    std::memcpy(verdict + 16, &nested_ptr, sizeof nested_ptr);
    const int32_t count = 1;
    std::memcpy(verdict + 24, &count, sizeof count);
    // An attribute of another type comes first, so the verdict has to be searched for by type and
    // not taken from slot 0.
    zvivs_obj_attr_t other{8, 100};
    alignas(8) uint8_t later[128] = {};
    // A second attribute of type 152 with its own id 43. Its place after the first decides that it
    // is passed over; its object pointer and count are left at 0.
    const uint32_t later_head[4] = {128, 152, 43, 4097};
    std::memcpy(later, later_head, sizeof later_head);
    zvivs_pub_obj_info_t single{};
    single.id = 5;
    single.attr_num = 3;
    single.attr_data[0] = &other;
    single.attr_data[1] = reinterpret_cast<zvivs_obj_attr_t*>(verdict);
    single.attr_data[2] = reinterpret_cast<zvivs_obj_attr_t*>(later);
    zvivs_pub_obj_info_t multi{};
    multi.id = 6;
    zvivs_pub_obj_info_t* multi_list[1] = {&multi};
    zvivs_alert_info_t alerts[3] = {};
    alerts[0].alarm = 1;
    alerts[0].obj_nr = 1;
    alerts[0].obj_info[0] = &single;
    alerts[0].function_info_ptr[0] = &rioter;
    // This alert has no plain objects, only one extended object, which is enough to take the
    // "multi" form. Its alarm word stays 0 and is printed as such.
    alerts[1].obj_nr_ext = 1;
    alerts[1].obj_info_ext = multi_list;
    alerts[1].function_info_ptr[0] = &region;
    alerts[2].obj_nr = 2;  // neither one object nor extended ones: only a warning
    // It refers to the object of the first alert again, so printing it by mistake would show id 5
    // a second time.
    alerts[2].obj_info[0] = &single;
    alerts[2].function_info_ptr[0] = &region;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, plugin_debug_alert_obj_info(alerts, 3, 1));
    const std::string printed = testing::internal::GetCapturedStdout();
    for (const char* piece :
         {"[alert_info_sigle]is_alert:1, RULE_STRUCT_TYPE:65543 alarm_state:4194304\n",
          "[alert_info_multi]is_alert:0, RULE_STRUCT_TYPE:65538 alarm_state:9\n",
          "[pub_info]id=5  rect", "attr_num=3 \n",
          "[pub_info]custom id: 42, data type: 4097, data_nr: 1\n",
          "[pub_info]id: 9, type: 3, sub_type: 4, attr_num: 0\n", "[pub_info]id=6  rect"})
        EXPECT_NE(std::string::npos, printed.find(piece)) << piece << "\n" << printed;
    // The first and the last place of the text are the same, so it occurs once; that it occurs at
    // all was checked in the loop above.
    EXPECT_EQ(printed.find("custom id"), printed.rfind("custom id"));  // the one verdict only
    EXPECT_EQ(printed.find("[alert_info_sigle]"), printed.rfind("[alert_info_sigle]"));
    // Shows that the third alert, which also refers to object 5, printed no object.
    EXPECT_EQ(printed.find("[pub_info]id=5"), printed.rfind("[pub_info]id=5"));
}

// Which records carry a size filter, and where, decides whether the printer shows one; the common
// region and VLM rules add their own columns.
TEST_F(EventDebug, ruleTablesFollowEachRecordLayout) {
    struct Case {
        uint32_t type;
        // A plain function pointer: the lambdas below capture nothing and work only on the record
        // they are given.
        void (*fill)(uint8_t* func);
        std::vector<const char*> shown;
        // Whether the heading "IAA SIZE FILTER" must appear. A wrong false is caught as well as a
        // wrong true.
        bool filter;
    };
    const Case cases[] = {
        {65569,
         [](uint8_t* f) {
             reinterpret_cast<zvivs_iaa_shop_func_head_t*>(f)->size_filter.filter_group_num = 3;
         },
         {"ZVIVS_IAA_FUNC_TYPE_SHOP_FRONT_OBJECT START", "|         3|"},
         true},
        {65571, [](uint8_t*) {}, {"ZVIVS_IAA_FUNC_TYPE_GARBAGECAN_DETECTION END"}, true},
        // The line and fire-passage records start with the standard head: iaa type at 20.
        {65537,
         [](uint8_t* f) { reinterpret_cast<zvivs_iaa_std_func_head_t*>(f)->iaa_type = 77; },
         {"ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION START", "|        77|"},
         true},
        {65640,
         [](uint8_t* f) { reinterpret_cast<zvivs_iaa_std_func_head_t*>(f)->iaa_type = 78; },
         {"ZVIVS_IAA_FUNC_TYPE_OCCUPY_FIRE_PASSAGE START", "|        78|"},
         true},
        {65577,
         [](uint8_t* f) { reinterpret_cast<zvivs_iaa_std_func_head_t*>(f)->iaa_type = 77; },
         {"ZVIVS_IAA_FUNC_TYPE_ILLEGAL_PARKING_DETECTION START", "|        77|       NAN|"},
         true},
        {65681,
         [](uint8_t* f) {
             // This record has its own layout: the times have a table of their own, and columns
             // for which it has no value are shown as "NAN".
             auto* c = reinterpret_cast<zvivs_funcfg_iaa_common_region_t*>(f);
             c->thresh_sec = 21;
             c->repeat_sec = 43;
             c->sensity = 65;
             c->size_filter.filter_group_num = 2;
         },
         {"sub_func_type", "|       NAN|        65|       NAN|",
          "|thresh_sec|repeat_sec|\n|        21|        43|"},
         true},
        {65697,
         [](uint8_t* f) {
             // The first 20 bytes keep what Rule wrote there. The clearing has to come before the
             // two fields are set, or it would wipe them again.
             std::memset(f + 20, 0, 512 - 20);  // no text, filter or entries
             auto* v = reinterpret_cast<zvivs_iaa_vlm_func_t*>(f);
             v->entry_num = 2;
             v->sub_func_type = 1;
         },
         {"|thresh_sec|repeat_sec|ex_hdl_num|subfuntype|",
          "|       NAN|       NAN|         2|         1|"},
         false},
        {65561, [](uint8_t*) {}, {"ZVIVS_IAA_FUNC_TYPE_STALL_DETECTION END"}, false},
        {65610,
         [](uint8_t*) {},
         {"ZVIVS_IAA_FUNC_TYPE_REGION_ASSOCIATED_OBJ_DETECTION END"},
         false},
    };
    for (const Case& c : cases) {
        // A new record for each type, so that nothing written by the fill function of one layout
        // is read through the layout of the next.
        eptest::Rule rule(1, c.type, 1);
        c.fill(rule.func);
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, plugin_utils_print_rule_cfg(&rule.rule)) << c.type;
        std::string printed = testing::internal::GetCapturedStdout();
        // Colour codes sit around each line; compare the text between them.
        for (const char* code : {EP_GREEN, EP_YELLOW, EP_RESET})
            for (size_t at; (at = printed.find(code)) != std::string::npos;)
                printed.erase(at, std::strlen(code));
        // The second piece of the common region row contains a line break: the numbers must stand
        // directly below their headings, which can be matched only once the colour codes are gone.
        for (const char* piece : c.shown)
            EXPECT_NE(std::string::npos, printed.find(piece)) << c.type << ": " << piece << "\n"
                                                              << printed;
        EXPECT_EQ(c.filter, printed.find("IAA SIZE FILTER") != std::string::npos) << c.type << "\n"
                                                                                  << printed;
    }
}

}  // namespace
