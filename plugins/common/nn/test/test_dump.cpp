// Debug switches, matrix and image dumps in their formats, node-blob names, profile reports, and
// the confinement of every dump file to its directory.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/NnxDump.h"
#include "plugins/common/nn/Switches.h"
#include "plugins/common/nn/test/NnTest.h"

using namespace ZVOP::NNX;

namespace {

class Nn_Dump : public nntest::NnTest {
protected:
    void SetUp() override {
        NnTest::SetUp();
        m_dir = dir("dump");
        m_env.set("ZVNNX_DUMP_PATH", m_dir);
    }
    void TearDown() override {
        for (zvop_matrix_t m : m_mats) ZVOP_Matrix_Destroy(m);
        NnTest::TearDown();
    }
    zvop_matrix_t matrix(std::vector<int32_t> sizes, uint32_t type) {
        zvop_matrix_t m = nullptr;
        EXPECT_EQ(0, ZVOP_Matrix_Create2(&m, static_cast<int32_t>(sizes.size()), sizes.data(),
                                         nullptr, type, nullptr, nullptr, 0));
        m_mats.push_back(m);
        ZVOP_Matrix_Write(m);
        return m;
    }
    std::string text(const std::string& name) { return nntest::readText(m_dir + "/" + name); }
    bool exists(const std::string& name) { return std::filesystem::exists(m_dir + "/" + name); }

    std::string m_dir;
    std::vector<zvop_matrix_t> m_mats;
};

bool isJson(const std::string& text, rapidjson::Document* d) {
    d->Parse(text.c_str());
    return !d->HasParseError();
}

}  // namespace

TEST_F(Nn_Dump, switches) {
    testing::internal::CaptureStdout();
    get_node_dump_switch();
    get_dump_path();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "getters print only in the listing";
    struct Row {
        const char* value;
        int count;
    };
    for (const Row& r : {Row{nullptr, 1}, Row{"0", 1}, Row{"abc", 1}, Row{"3abc", 3}, Row{" +2", 2},
                         Row{"-1", -1}}) {
        if (r.value)
            m_env.set("ZVNNX_PROFILE_COUNT", r.value);
        else
            m_env.unset("ZVNNX_PROFILE_COUNT");
        EXPECT_EQ(get_profile_count(), r.count) << (r.value ? r.value : "unset");
    }
    m_env.set("ZVNNX_NODE_DUMP_SWITCH", "0x10");
    EXPECT_EQ(get_node_dump_switch(), 0);
    m_env.set("ZVNNX_PROFILE_CHOOSE_NAME", std::string(2000, 'a'));
    EXPECT_EQ(get_profile_choose_name().size(), 1023u);
    m_env.unset("ZVNNX_DUMP_PATH");
    EXPECT_EQ(get_dump_path(), "./");
    m_env.set("ZVNNX_PROFILE_COUNT", "0");
    testing::internal::CaptureStdout();
    print_env_switches();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("------------------- [ZVNNX_DUMP_PATH]: ./ -------------------\n"),
              std::string::npos);
    EXPECT_NE(out.find("[ZVNNX_PROFILE_COUNT]: 0 -----"), std::string::npos) << "the raw value";
    EXPECT_EQ(out.find("ZVNNX_PROFILE_CHOOSE_NAME"), std::string::npos);
    // Every switch once, in the listing's order.
    size_t at = 0;
    for (const char* name :
         {"ZVNNX_DUMP_PATH", "ZVNNX_GRAPH_PRINT_PARAMS_SWITCH", "ZVNNX_GRAPH_DUMP_MODLE_SWITCH",
          "ZVNNX_LOG_PRINT_LEVEL", "ZVNNX_NODE_DUMP_SWITCH", "ZVNNX_NODE_DUMP_FORMAT",
          "ZVNNX_NODE_DUMP_DIRECTION", "ZVNNX_NODE_PRINT_PARAMS_SWITCH",
          "ZVNNX_NODE_INFO_DUMP_SWITCH", "ZVNNX_PROFILE_SWITCH", "ZVNNX_PROFILE_COUNT",
          "ZVNNX_PROFILE_SAVE_OFF", "ZVNNX_PROFILE_NOT_COVER_SWITCH"}) {
        const size_t next = out.find(std::string("[") + name + "]:", at);
        ASSERT_NE(next, std::string::npos) << name << " after position " << at;
        at = next + 1;
    }
    testing::internal::CaptureStdout();
    get_profile_switch();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "listing only while it runs";
    EXPECT_EQ(int_to_string(-42), "-42");
    EXPECT_GT(get_time_us(), 0);
    // Wall-clock microseconds: the system clock's reading, within a minute of it.
    const int64_t wall = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    EXPECT_LT(std::llabs(get_time_us() - wall), 60LL * 1000000) << get_time_us() << " " << wall;
}

TEST_F(Nn_Dump, matrixTextFormats) {
    zvop_matrix_t m = matrix({2, 3}, 0);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) *static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, r, c)) = 10 * r + c;
    dump_matrix(m_dir + "/a", m, 0);
    EXPECT_EQ(text("a.1_1_2_3.8U.txt"), "0   1   2   \n10  11  12  \n");
    dump_matrix(m_dir + "/a", m, 4);
    EXPECT_EQ(text("a.1_1_2_3.8U_col.txt"), "0   \n1   \n2   \n\n10  \n11  \n12  \n\n");
    dump_matrix(m_dir + "/a", m, 3);
    EXPECT_EQ(nntest::readFile(m_dir + "/a.1_1_2_3.8U_nostride.bin"),
              (std::vector<uint8_t>{0, 1, 2, 10, 11, 12}));

    zvop_matrix_t rgb = matrix({1, 2}, 0x25);  // fp32, three channels
    float* p = static_cast<float*>(ZVOP_Matrix_Ptr(rgb, 0, 0));
    for (int k = 0; k < 6; ++k) p[k] = 0.5f * k;
    dump_matrix(m_dir + "/rgb", rgb, 0);
    EXPECT_EQ(text("rgb.1_1_1_2.32F.txt"),
              "0.000000     0.500000     1.000000     1.500000     2.000000     2.500000     \n");

    zvop_matrix_t q = matrix({1, 1}, 0x8003);  // int16 with 8 fraction bits
    *static_cast<int16_t*>(ZVOP_Matrix_Ptr(q, 0, 0)) = 256;
    dump_matrix(m_dir + "/q", q, 0);
    EXPECT_EQ(text("q.1_1_1_1.16S.txt"), "1.000000     \n");
    zvop_matrix_t wide = matrix({1, 1}, 0xFD004);  // int32 whose fixed point lies 3 bits left
    *static_cast<int32_t*>(ZVOP_Matrix_Ptr(wide, 0, 0)) = 2;
    dump_matrix(m_dir + "/w", wide, 0);
    EXPECT_EQ(text("w.1_1_1_1.32S.txt"), "16.000000    \n") << "a negative position multiplies";

    zvop_matrix_t u16 = matrix({1, 2}, 2);
    dump_matrix(m_dir + "/u", u16, 0);
    EXPECT_TRUE(m_log.has("Unsupported save datatype 2"));
    EXPECT_EQ(text("u.1_1_1_2.16U.txt"), "");
    dump_matrix(m_dir + "/u", u16, 2);
    EXPECT_EQ(nntest::readFile(m_dir + "/u.1_1_1_2.16U.bin").size(), 4u);

    // Every real dimension walks its own step; doubles are written like floats; a matrix of five
    // dimensions names all five sizes.
    zvop_matrix_t cube = matrix({2, 2, 2}, 1);
    for (int k = 0; k < 8; ++k) static_cast<int8_t*>(ZVOP_Matrix_Ptr2(cube, nullptr))[k] = k - 4;
    dump_matrix(m_dir + "/s", cube, 0);
    EXPECT_EQ(text("s.1_2_2_2.8S.txt"), "-4   -3   \n-2   -1   \n0    1    \n2    3    \n");
    zvop_matrix_t d64 = matrix({1, 1}, 6);
    *static_cast<double*>(ZVOP_Matrix_Ptr(d64, 0, 0)) = -2.25;
    dump_matrix(m_dir + "/d", d64, 0);
    EXPECT_EQ(text("d.1_1_1_1.64F.txt"), "-2.250000    \n");
    zvop_matrix_t five = matrix({1, 1, 1, 1, 2}, 0);
    static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(five, nullptr))[0] = 7;
    static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(five, nullptr))[1] = 8;
    dump_matrix(m_dir + "/f", five, 0);
    EXPECT_EQ(text("f.1_1_1_1_2.8U.txt"), "7   8   \n");

    zvop_matrix_t rows = matrix({4, 1}, 0);
    for (int r = 0; r < 4; ++r) *static_cast<uint8_t*>(ZVOP_Matrix_Ptr(rows, r, 0)) = r;
    ZVOP_Matrix_SetActiveRange(rows, 0, 1, 2);
    dump_matrix(m_dir + "/r", rows, 0);
    EXPECT_EQ(text("r.1_1_4_1.8U.txt"), "1   \n2   \n") << "only the active range of dimension 0";
}

TEST_F(Nn_Dump, strideFormatCoversTheRowGaps) {
    // A 1 x 1 x 2 x 3 matrix of bytes whose rows are padded to 4: the stride text shows the two
    // rows with their gap byte.
    zvop_matrix_t m = nullptr;
    const int32_t sizes[4] = {1, 1, 2, 3}, steps[4] = {8, 8, 4, 1};
    ASSERT_EQ(0, ZVOP_Matrix_Create2(&m, 4, sizes, steps, 0, nullptr, nullptr, 0));
    m_mats.push_back(m);
    ZVOP_Matrix_Write(m);
    auto* bytes = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
    for (int k = 0; k < 8; ++k) bytes[k] = static_cast<uint8_t>(k);
    dump_matrix(m_dir + "/s", m, 1);
    EXPECT_EQ(text("s.1_1_2_3.8U_stride.txt"), "0   1   2   3   \n4   5   6   7   \n");
}

TEST_F(Nn_Dump, blobsAndImages) {
    zvop_matrix_t m = matrix({1, 4}, 5);
    dump_blob(m_dir, 3, "prob", m, 0, true, "");
    EXPECT_TRUE(exists("Output_3.prob.1_1_1_4.32F.txt"));
    dump_blob(m_dir, 3, "prob", m, 0, false, "pre");
    EXPECT_TRUE(exists("pre.Input_3.prob.1_1_1_4.32F.txt"));
    zvop_image_t im = nullptr;
    ASSERT_EQ(0, ZVOP_Image_Create(&im, 4, 2, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0));
    dump_blob(m_dir, 0, "img", im, 0, false, "");
    EXPECT_TRUE(exists("Input_0.img.0.1_1_2_4.8U.txt"));
    ZVOP_Image_Destroy(im);
    m_log.clear();
    alignas(16) uint8_t junk[1024] = {};
    dump_blob(m_dir, 0, "none", junk, 0, true, "");
    EXPECT_TRUE(m_log.text().empty()) << "neither a matrix nor an image: nothing at all";

    m_env.unset("ZVNNX_DUMP_PATH");
    dump_blob("./", 1, "prob", m, 0, true, "");
    EXPECT_TRUE(std::filesystem::exists(m_root.path() + "/app/Output_1.prob.1_1_1_4.32F.txt"))
        << "the default directory, as a camera path";
}

TEST_F(Nn_Dump, filesStayInTheirDirectory) {
    zvop_matrix_t m = matrix({1, 4}, 5);
    dump_blob(m_dir, 0, "x/../../../escape", m, 0, true, "");
    EXPECT_TRUE(m_log.has("lies outside the dump directory")) << m_log.text();
    EXPECT_TRUE(m_log.has("Failed to open file:"));
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_root.path()))
        EXPECT_EQ(e.path().filename().string().find("escape"), std::string::npos) << e.path();
    std::vector<std::string> names{"a\"b"};
    int counter = 0;
    EXPECT_EQ(
        -1, dump_profile_result(m_dir, "../out", names, {1}, {1}, {MemWords{}}, false, counter, 1));
    EXPECT_TRUE(m_log.has("(NULL != (hOut))"));
}

TEST_F(Nn_Dump, profileReports) {
    const std::vector<std::string> names{"pre", "net\"work"};
    const std::vector<uint64_t> lat{1500, 2500}, cpu{1000000, 3000000};
    const std::vector<MemWords> mem{MemWords{2048, 0, 0, 0}, MemWords{0, 4096, 0, 1}};
    int counter = 0;
    ASSERT_EQ(0, dump_profile_result(m_dir, "alg", names, lat, cpu, mem, false, counter, 2));
    rapidjson::Document d;
    ASSERT_TRUE(isJson(text("profile.alg.json"), &d)) << text("profile.alg.json");
    EXPECT_STREQ(d["profile"]["pre"]["latency"].GetString(), "1.500000 ms");
    EXPECT_STREQ(d["profile"]["net\"work"]["dev_mem_size"].GetString(), "4194308 KB");
    EXPECT_STREQ(d["profile"]["sum"]["host_mem_size"].GetString(), "2 KB");

    for (int k = 0; k < 4; ++k)
        ASSERT_EQ(0, dump_profile_result(m_dir, "cover", names, lat, cpu, mem, true, counter, k));
    EXPECT_EQ(counter, 4);
    ASSERT_TRUE(isJson(text("profile.cover.json"), &d)) << text("profile.cover.json");
    ASSERT_TRUE(d.IsArray());
    EXPECT_EQ(d.Size(), 3u) << "the first report is not written";
    EXPECT_EQ(d[2]["run_batch"].GetInt(), 3);
    EXPECT_STREQ(d[0]["sum"]["latency(CPU)"].GetString(), "4.000000 ms");
    EXPECT_STREQ(d[0]["pre"]["latency(CPU)"].GetString(), "1.000000 ms") << "nanoseconds";
    EXPECT_STREQ(d[1]["net\"work"]["latency"].GetString(), "2.500000 ms") << "microseconds";
    EXPECT_STREQ(d[1]["net\"work"]["host_mem_size"].GetString(), "0 KB");
    EXPECT_STREQ(d[1]["net\"work"]["dev_mem_size"].GetString(), "4194308 KB");
    const std::string reports = text("profile.cover.json");
    EXPECT_EQ(reports.rfind("[\n{\"run_batch\":1,", 0), 0u) << reports;
    EXPECT_NE(reports.find("}},\n{\"run_batch\":3,"), std::string::npos)
        << "a report replaces the closing line of the one before: " << reports;
}

TEST_F(Nn_Dump, packedDumpsLeaveOutTheRowGaps) {
    // One dimension is enough for the packed dump; rows padded to 4 bytes lose their gap byte, and
    // format 5 writes the packed file next to the text.
    zvop_matrix_t line = matrix({3}, 0);
    for (int k = 0; k < 3; ++k) static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(line, nullptr))[k] = 5 + k;
    dump_matrix(m_dir + "/l", line, 3);
    EXPECT_EQ(nntest::readFile(m_dir + "/l.1_1_1_3.8U_nostride.bin"),
              (std::vector<uint8_t>{5, 6, 7}));
    zvop_matrix_t m = nullptr;
    const int32_t sizes[2] = {2, 3}, steps[2] = {4, 1};
    ASSERT_EQ(0, ZVOP_Matrix_Create2(&m, 2, sizes, steps, 0, nullptr, nullptr, 0));
    m_mats.push_back(m);
    ZVOP_Matrix_Write(m);
    auto* bytes = static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr));
    for (int k = 0; k < 8; ++k) bytes[k] = static_cast<uint8_t>(k);
    dump_matrix(m_dir + "/p", m, 5);
    EXPECT_EQ(nntest::readFile(m_dir + "/p.1_1_2_3.8U_nostride.bin"),
              (std::vector<uint8_t>{0, 1, 2, 4, 5, 6}));
    EXPECT_EQ(text("p.1_1_2_3.8U.txt"), "0   1   2   \n4   5   6   \n");
}

// The packed dump walks every dimension of the largest matrices, the last fastest, carrying
// through dimensions of size 1.
TEST_F(Nn_Dump, packedDumpWalksFiveDimensions) {
    zvop_matrix_t m = matrix({2, 1, 2, 1, 2}, 0);
    for (int k = 0; k < 8; ++k)
        static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(m, nullptr))[k] = static_cast<uint8_t>(20 - k);
    ASSERT_EQ(0, dump_bin_nostride(m_dir + "/d5.bin", m));
    EXPECT_EQ(nntest::readFile(m_dir + "/d5.bin"),
              (std::vector<uint8_t>{20, 19, 18, 17, 16, 15, 14, 13}));
    // The text dump walks the outermost dimension by its own step, which here is not the next's.
    zvop_matrix_t t = matrix({2, 2, 1, 1, 2}, 0);
    for (int k = 0; k < 8; ++k)
        static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(t, nullptr))[k] = static_cast<uint8_t>(k);
    dump_matrix(m_dir + "/t5", t, 0);
    EXPECT_EQ(text("t5.2_2_1_1_2.8U.txt"), "0   1   \n2   3   \n4   5   \n6   7   \n");
}

TEST_F(Nn_Dump, imageInTheBinaryFormatIsSavedWhole) {
    zvop_image_t im = nullptr;
    ASSERT_EQ(0, ZVOP_Image_Create(&im, 4, 2, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0));
    dump_blob(m_dir, 2, "img", im, 2, true, "");
    ZVOP_Image_Destroy(im);
    EXPECT_TRUE(exists("Output_2.img.info")) << "the image save, at the blob path itself";
    EXPECT_TRUE(exists("Output_2.img.m0"));
    EXPECT_FALSE(exists("Output_2.img.0.1_1_2_4.8U.bin")) << "not plane by plane";
}

TEST_F(Nn_Dump, laterReportsReplaceOrExtendTheFile) {
    const std::vector<uint64_t> lat{1000}, cpu{0};
    const std::vector<MemWords> mem{MemWords{}};
    int counter = 0;
    ASSERT_EQ(0, dump_profile_result(m_dir, "alg", {"old"}, lat, cpu, mem, false, counter, 1));
    ASSERT_EQ(0, dump_profile_result(m_dir, "alg", {"new"}, lat, cpu, mem, false, counter, 1));
    EXPECT_EQ(counter, 0) << "the overwriting report keeps no count";
    rapidjson::Document d;
    ASSERT_TRUE(isJson(text("profile.alg.json"), &d)) << text("profile.alg.json");
    EXPECT_TRUE(d["profile"].HasMember("new"));
    EXPECT_FALSE(d["profile"].HasMember("old")) << "only the newest report";

    // An appending report whose file was cut below its closing bracket adds nothing to it.
    counter = 2;
    nntest::writeFile(m_dir + "/profile.cut.json", {'[', '\n'});
    EXPECT_EQ(0, dump_profile_result(m_dir, "cut", {"n"}, lat, cpu, mem, true, counter, 1));
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(text("profile.cut.json"), "[\n");
    EXPECT_EQ(-1, dump_profile_result(m_dir, "gone", {"n"}, lat, cpu, mem, true, counter, 1))
        << "a later report needs the file of the earlier ones";
    EXPECT_TRUE(m_log.has("(NULL != (hOut))"));
    EXPECT_FALSE(exists("profile.gone.json"));
}

TEST_F(Nn_Dump, rawDump) {
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(0, dump_bin(m_dir + "/raw.bin", data, 3));
    EXPECT_EQ(nntest::readFile(m_dir + "/raw.bin"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(0, dump_bin(m_dir + "/one.bin", data, 1));
    EXPECT_EQ(nntest::readFile(m_dir + "/one.bin"), (std::vector<uint8_t>{1})) << "a single byte";
    EXPECT_EQ(0, dump_bin(m_dir + "/raw.bin", nullptr, 3)) << "no data: an empty file";
    EXPECT_TRUE(nntest::readFile(m_dir + "/raw.bin").empty());
    EXPECT_EQ(-1, dump_bin(m_dir + "/no/such/dir/raw.bin", data, 3));
    EXPECT_TRUE(m_log.has("(NULL != (fp))"));
}

// The edges of the dumps: the clock's microseconds, the 16F suffix, an empty active range, the
// stride text over a plane gap, and a blob the hardware wrote last.
TEST_F(Nn_Dump, edgesOfTheDumps) {
    bool fraction = false;
    for (int k = 0; k < 3 && !fraction; ++k) fraction = get_time_us() % 1000000 != 0;
    EXPECT_TRUE(fraction) << "the microseconds of the time of day count";

    zvop_matrix_t half = matrix({1, 2}, 7);
    dump_matrix(m_dir + "/h", half, 2);
    EXPECT_TRUE(exists("h.1_1_1_2.16F.bin"));

    zvop_matrix_t rows = matrix({4, 1}, 0);
    ASSERT_EQ(0, ZVOP_Matrix_SetActiveRange(rows, 0, 1, 0));
    dump_matrix(m_dir + "/z", rows, 0);
    EXPECT_FALSE(exists("z.1_1_4_1.8U.txt")) << "an empty active range writes nothing";
    EXPECT_TRUE(m_log.has("get active range fail!!! start:1 length:0")) << m_log.text();

    // Planes of two rows padded to three: the stride text shows the gap row as well.
    zvop_matrix_t padded = nullptr;
    const int32_t sizes[3] = {1, 2, 3}, steps[3] = {12, 4, 1};
    ASSERT_EQ(0, ZVOP_Matrix_Create2(&padded, 3, sizes, steps, 0, nullptr, nullptr, 0));
    m_mats.push_back(padded);
    ZVOP_Matrix_Write(padded);
    for (int k = 0; k < 12; ++k)
        static_cast<uint8_t*>(ZVOP_Matrix_Ptr2(padded, nullptr))[k] = static_cast<uint8_t>(k);
    dump_matrix(m_dir + "/t", padded, 1);
    EXPECT_EQ(text("t.1_1_2_3.8U_stride.txt"),
              "0   1   2   3   \n4   5   6   7   \n8   9   10  11  \n");

    // A blob with a hardware view is taken as the hardware wrote it.
    zvop_matrix_t hw = nullptr;
    const int32_t hsizes[2] = {1, 3};
    ASSERT_EQ(0, ZVOP_Matrix_Create2(&hw, 2, hsizes, nullptr, 0, nullptr, nullptr, 4));
    m_mats.push_back(hw);
    ZVOP_Matrix_Write(hw);
    std::memset(ZVOP_Matrix_Ptr2(hw, nullptr), 1, 3);
    ZVOP_Matrix_Write_HW(hw);
    std::memset(ZVOP_Matrix_Ptr2_HW(hw, nullptr), 7, 3);
    dump_blob(m_dir, 4, "npu", hw, 0, true, "");
    EXPECT_EQ(text("Output_4.npu.1_1_1_3.8U.txt"), "7   7   7   \n");
}
