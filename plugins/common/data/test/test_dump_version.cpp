#include <gtest/gtest.h>

#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/path/TestRoot.h"
#include "plugins/common/data/alg_basefunc_version.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/zvop_dump.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A camera root whose dump directory is /mnt/dump.
struct DumpRoot {
    DumpRoot() {
        dir = fs::path(root.path()) / "mnt" / "dump";
        fs::create_directories(dir);
        setenv("ZVNNX_DUMP_PATH", "/mnt/dump", 1);
    }
    ~DumpRoot() { unsetenv("ZVNNX_DUMP_PATH"); }
    kv::test::ScopedCameraRoot root;
    fs::path dir;
};

}  // namespace

TEST(Dump_Image, writesDescriptionAndDensePlanes) {
    DumpRoot r;
    zvop_matrix_t m = nullptr;
    ASSERT_EQ(ZVOP_Matrix_Create(&m, 4, 6, 8, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    ZVOP_Matrix_Write(m);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            *static_cast<uint8_t*>(ZVOP_Matrix_Ptr(m, y, x)) = static_cast<uint8_t>(y * 10 + x);
    ZVOP_Matrix_SetActiveRange(m, 0, 1, 2);
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 6, 4, ZVOP_IVS_COLORSPACE_Y, 0, &m, 1, 1), 0);
    ASSERT_EQ(ZVOP_Image_SaveBinary(img, "/mnt/dump/frame"), 0);
    std::string raw = readAll(r.dir / "frame.m0");
    ASSERT_EQ(raw.size(), 24u) << "row padding is not written";
    EXPECT_EQ(static_cast<uint8_t>(raw[7]), 11);
    EXPECT_EQ(readAll(r.dir / "frame.info"),
              "width = 6, height = 4, roi ul.x = 0, ul.y = 0, lr.x = 5, lr.y = 3, color_space = "
              "Y(1), matrix_number = 1\n"
              "Matrix sizes = [4(start:1,end:2), 6(start:0,end:5)]\n"
              "Step sizes = [8, 1 ]\n"
              "data_type = 0x0 (base_type = 8U, q_value = 0, channel = 1)\n");
    EXPECT_EQ(save_matrix_bin(m, "/mnt/dump/plane"), 0) << "the last row ends the walk";
    EXPECT_EQ(readAll(r.dir / "plane"), raw);
    // A region of interest is described as it is.
    const int32_t part[4] = {1, 1, 4, 2};
    ASSERT_EQ(ZVOP_Image_SetROI(img, part), 0);
    ASSERT_EQ(ZVOP_Image_SaveBinary(img, "/mnt/dump/part"), 0);
    EXPECT_EQ(readAll(r.dir / "part.info")
                  .rfind("width = 6, height = 4, roi ul.x = 1, ul.y = 1, "
                         "lr.x = 4, lr.y = 2, ",
                         0),
              0u);
    ZVOP_Image_Destroy(img);

    // Data the hardware wrote last are taken over before the walk; five dimensions are dumped.
    zvop_matrix_t hw = nullptr;
    const int32_t sizes5[5] = {1, 1, 1, 2, 3};
    ASSERT_EQ(ZVOP_Matrix_Create2(&hw, 5, sizes5, nullptr, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4),
              0);
    ZVOP_Matrix_Write(hw);
    std::memset(ZVOP_Matrix_Ptr2(hw, nullptr), 1, 6);
    ZVOP_Matrix_Write_HW(hw);
    std::memset(ZVOP_Matrix_Ptr2_HW(hw, nullptr), 7, 6);
    ASSERT_EQ(save_matrix_bin(hw, "/mnt/dump/engine"), 0);
    EXPECT_EQ(readAll(r.dir / "engine"), std::string(6, '\x07'));
    ZVOP_Matrix_Destroy(hw);
}

TEST(Dump_Image, describesTypesAndUnknownColourSpaces) {
    DumpRoot r;
    zvop_matrix_t m = nullptr;
    const int32_t sizes[1] = {3};
    ASSERT_EQ(ZVOP_Matrix_Create2(&m, 1, sizes, nullptr, 0x1015, nullptr, nullptr, 4), 0);
    FILE* f = std::fopen((r.dir / "one.txt").c_str(), "w");
    save_matrix_info(m, f);
    std::fclose(f);
    EXPECT_EQ(readAll(r.dir / "one.txt"),
              "Matrix sizes = [3(start:0,end:2)]\nStep sizes = [8 ]\n"
              "data_type = 0x1015 (base_type = 32F, q_value = 1, channel = 2)\n");
    ZVOP_Matrix_Destroy(m);

    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 4, 4, 8, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(ZVOP_Image_SaveBinary(img, "/mnt/dump/two"), 0);
    EXPECT_NE(readAll(r.dir / "two.info").find("color_space = UNKNOWN(8), matrix_number = 2"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(r.dir / "two.m1"));
    ZVOP_Image_Destroy(img);
}

TEST(Dump_Image, namesOutsideTheDumpDirectoryAreRefused) {
    DumpRoot r;
    LogCapture log;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 4, 4, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0), 0);
    for (const char* bad :
         {"/mnt/dump/../../etc/evil", "/mnt/other/x", "../escape", "/mnt/dumpster/x"})
        EXPECT_EQ(ZVOP_Image_SaveBinary(img, bad), -1) << bad;
    EXPECT_TRUE(log.has("lies outside the dump directory"));
    EXPECT_FALSE(fs::exists(fs::path(r.root.path()) / "etc"));
    EXPECT_EQ(save_matrix_bin(ZVOP_Image_GetMatrix(img, 0), "/mnt/dump/../x"), -1);
    char resolved[256];
    EXPECT_NE(ZVOP_Dump_ConfinedPath(nullptr, nullptr, resolved, sizeof resolved), 0);
    EXPECT_NE(ZVOP_Dump_ConfinedPath(nullptr, "/mnt/dump/a", nullptr, 0), 0);
    EXPECT_NE(ZVOP_Dump_ConfinedPath(nullptr, "/mnt/dump/../a", resolved, sizeof resolved), 0);
    ASSERT_EQ(ZVOP_Dump_ConfinedPath(nullptr, "/mnt/dump/a", resolved, sizeof resolved), 0);
    EXPECT_EQ(std::string(resolved), (fs::path(r.root.path()) / "mnt/dump/a").string());

    std::string prefix = "/mnt/dump/" + std::string(1017 - 10, 'a');
    ASSERT_EQ(prefix.size(), 1017u);
    EXPECT_NE(ZVOP_Image_SaveBinary(img, (prefix + "a").c_str()), 0);
    EXPECT_TRUE(log.has("File name is too long to generate info file."));
    ZVOP_Image_Destroy(img);
}

// Every colour-space and base-type code is described by its name; codes beyond the tables, negative
// ones too, are "UNKNOWN".
TEST(Dump_Image, namesEveryColourSpaceAndBaseType) {
    DumpRoot r;
    const char* const spaces[] = {"YUV420", "Y",    "YUV420SP", "YUV420SP_VU",
                                  "RGB",    "RGBP", "BGR",      "BGRP"};
    for (int cs = -1; cs <= 8; ++cs) {
        SCOPED_TRACE(cs);
        zvop_image_t img = nullptr;
        if (ZVOP_Image_Create(&img, 4, 4, cs, 0, nullptr, 0, 0) != 0) {
            EXPECT_EQ(cs, -1) << "only the negative code may be refused";
            continue;
        }
        const std::string name = "cs" + std::to_string(cs + 1);
        ASSERT_EQ(ZVOP_Image_SaveBinary(img, ("/mnt/dump/" + name).c_str()), 0);
        const std::string want = std::string("color_space = ") +
                                 (cs >= 0 && cs < 8 ? spaces[cs] : "UNKNOWN") + "(" +
                                 std::to_string(cs) + ")";
        EXPECT_NE(readAll(r.dir / (name + ".info")).find(want), std::string::npos)
            << readAll(r.dir / (name + ".info"));
        ZVOP_Image_Destroy(img);
    }
    const char* const bases[] = {"8U", "8S", "16U", "16S", "32S", "32F", "64F", "16F"};
    const int32_t sizes[1] = {2};
    for (uint32_t base = 0; base < 8; ++base) {
        SCOPED_TRACE(base);
        zvop_matrix_t m = nullptr;
        ASSERT_EQ(ZVOP_Matrix_Create2(&m, 1, sizes, nullptr, base, nullptr, nullptr, 4), 0);
        const fs::path file = r.dir / ("base" + std::to_string(base));
        FILE* f = std::fopen(file.c_str(), "w");
        save_matrix_info(m, f);
        std::fclose(f);
        EXPECT_NE(readAll(file).find(std::string("(base_type = ") + bases[base] +
                                     ", q_value = 0, channel = 1)\n"),
                  std::string::npos)
            << readAll(file);
        ZVOP_Matrix_Destroy(m);
    }
}

// A plane whose raw file cannot be made does not stop the later planes; a save over an earlier one
// replaces its files instead of adding to them.
TEST(Dump_Image, aFailedPlaneLeavesTheOthersAndASaveReplacesTheLastOne) {
    DumpRoot r;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 4, 4, 8, 0, nullptr, 0, 0), 0);
    ASSERT_EQ(ZVOP_Image_MatrixNumber(img), 2);
    fs::create_directories(r.dir / "blocked.m0");
    ASSERT_EQ(ZVOP_Image_SaveBinary(img, "/mnt/dump/blocked"), 0);
    const std::string info = readAll(r.dir / "blocked.info");
    size_t described = 0;
    for (size_t at = info.find("Matrix sizes"); at != std::string::npos;
         at = info.find("Matrix sizes", at + 1))
        ++described;
    EXPECT_EQ(described, 2u) << info;
    ASSERT_TRUE(fs::is_regular_file(r.dir / "blocked.m1"));
    const auto planeSize = fs::file_size(r.dir / "blocked.m1");
    EXPECT_GT(planeSize, 0u);

    ASSERT_EQ(ZVOP_Image_SaveBinary(img, "/mnt/dump/blocked"), 0);
    EXPECT_EQ(readAll(r.dir / "blocked.info"), info);
    EXPECT_EQ(fs::file_size(r.dir / "blocked.m1"), planeSize);
    ZVOP_Image_Destroy(img);
}

namespace {

const char* g_utils = "";
const char* g_npu = "";
int g_utilsRc = 0, g_calls = 0;

int32_t fakeUtils(const char** t) {
    ++g_calls;
    *t = g_utils;
    return g_utilsRc;
}

int32_t fakeNpu(const char** t) {
    *t = g_npu;
    return 0;
}

int32_t check(std::string* text) {
    const alg_version_row_t rows[2] = {{"[zvivs_utils] V2.0.0.523811", &fakeUtils},
                                       {"[npu] V2.1.0.1466778", &fakeNpu}};
    char* out = nullptr;
    int32_t rc = alg_version_check("[alg_basefunc] V1.0.0.1539024", rows, 2, &out);
    *text = out;
    std::free(out);
    return rc;
}

}  // namespace

TEST(Version_Check, comparesEachDependencyAndDropsRepeatedLines) {
    std::string text;
    g_utils = "[zvivs_utils] V2.0.0.1539889\n[npu] V2.1.0.1538983";
    g_npu = "[npu] V2.1.0.1538983";
    testing::internal::CaptureStderr();
    EXPECT_EQ(check(&text), 0);
    EXPECT_EQ(text,
              "[alg_basefunc] V1.0.0.1539024\n[zvivs_utils] V2.0.0.1539889\n[npu] V2.1.0.1538983");

    struct Case {
        const char* npu;
        int32_t rc;
    } cases[] = {
        {"[npu] V2.2.0.1000", -1},      // higher minor, lower build
        {"[gpu] V2.1.0.1538983", -1},   // another name
        {"[npv] V2.1.0.1538983", -1},   // a name that differs in its last letter only
        {"[npu] 2.1.0.1538983", -1},    // no " V"
        {"[npu V2.1.0.1538983", -1},    // no "]"
        {"npu] V2.1.0.1538983", -1},    // no "["
        {"[npu] V2.1.1466778", -1},     // too few dots
        {"[npu] V2.2.0.1538983", 0},    // higher minor, lower patch is fine
        {"[npu] V 2.1.0.1538983", -1},  // a blank before the major: no digit, major 0
        {"[npu] V+2.1.0.1538983", -1},  // nor is a sign read
        {"[npu] V2.1.0.+1538983", -1},  // build 0
        {"[npu] V2.1.0.1506778", 0},    // a zero digit inside the build number is read
        {"[npu] V2.1.0.1466777", -1},   // the build just below the required one
        {"[npu] V2.1.0.1466778", 0},    // exactly the required build
        {"[npu] V3.1.0.1538983", -1},   // another major, higher too
    };
    g_utils = "[zvivs_utils] V2.0.0.1539889";
    for (const Case& c : cases) {
        g_npu = c.npu;
        EXPECT_EQ(check(&text), c.rc) << c.npu;
    }
    g_npu = "[npu] V2.1.0.1538983";
    g_utilsRc = 4;
    EXPECT_EQ(check(&text), 4) << "a getter's own status is passed on";
    g_utilsRc = 0;
    // A getter without text leaves an empty line, which the repeat filter takes out.
    g_utils = "";
    EXPECT_EQ(check(&text), -1);
    EXPECT_EQ(text, "[alg_basefunc] V1.0.0.1539024\n[npu] V2.1.0.1538983");
    g_utils = "[zvivs_utils] V2.0.0.1539889";
    // The patch counts only between equal minors.
    const alg_version_row_t patched[1] = {{"[npu] V2.1.3.1466778", &fakeNpu}};
    for (const auto& c :
         {std::make_pair("[npu] V2.1.2.1538983", -1), std::make_pair("[npu] V2.2.1.1538983", 0),
          std::make_pair("[npu] V2.1.3.1538983", 0)}) {
        g_npu = c.first;
        char* out = nullptr;
        EXPECT_EQ(alg_version_check("[alg_basefunc] V1.0.0.1539024", patched, 1, &out), c.second)
            << c.first;
        std::free(out);
    }
    g_npu = "[npu] V2.1.0.1538983";
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Invalid version string: [npu] 2.1.0.1538983"), std::string::npos);
    EXPECT_NE(err.find("Invalid version string: [npu V2.1.0.1538983"), std::string::npos);
    EXPECT_NE(err.find("Invalid version string: npu] V2.1.0.1538983"), std::string::npos);
    EXPECT_NE(err.find("Check version failed.\nRequired: [npu] V2.1.0.1466778\nActual:   [gpu] "
                       "V2.1.0.1538983"),
              std::string::npos);
}

TEST(Version_Check, ownGetterRunsOnce) {
    const char* a = nullptr;
    const char* b = nullptr;
    testing::internal::CaptureStderr();
    int32_t first = alg_basefunc_get_version(&a);
    int32_t second = alg_basefunc_get_version(&b);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::string(a).rfind("[alg_basefunc] V1.0.0.1539024", 0), 0u);
}

TEST(Version_Check, onlyTheFirstLineIsComparedAndTheWholeTextIsKept) {
    std::string text;
    g_npu = "[npu] V2.1.0.1538983";
    testing::internal::CaptureStderr();
    // The marks of a later line do not mend a first line without enough dots.
    g_utils = "[zvivs_utils] V2.0.0\n[osa] r.1539889";
    EXPECT_EQ(check(&text), -1);
    // Every line a getter hands over reaches the text, not only the compared one.
    g_utils = "[zvivs_utils] V2.0.0.1539889\n[osa] V1.0.0.1";
    EXPECT_EQ(check(&text), 0);
    EXPECT_EQ(text,
              "[alg_basefunc] V1.0.0.1539024\n[zvivs_utils] V2.0.0.1539889\n[osa] "
              "V1.0.0.1\n[npu] V2.1.0.1538983");
    // A required line that cannot be parsed fails its row, whatever the library reports.
    const alg_version_row_t broken[1] = {{"[npu V2.1.0.1466778", &fakeNpu}};
    char* out = nullptr;
    EXPECT_EQ(alg_version_check("[alg_basefunc] V1.0.0.1539024", broken, 1, &out), -1);
    EXPECT_STREQ(out, "[alg_basefunc] V1.0.0.1539024\n[npu] V2.1.0.1538983");
    std::free(out);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Invalid version string: [zvivs_utils] V2.0.0\n"), std::string::npos);
    EXPECT_NE(err.find("Invalid required string: [npu V2.1.0.1466778\n"), std::string::npos);
    g_utils = "[zvivs_utils] V2.0.0.1539889";
}

// A getter that hands back no text at all fails its row as an unreadable version; the other rows
// are still checked and the text still assembled.
TEST(Version_Check, aGetterWithoutTextFailsOnlyItsRow) {
    const alg_version_row_t rows[2] = {{"[zvivs_utils] V2.0.0.523811",
                                        [](const char** t) -> int32_t {
                                            *t = nullptr;
                                            return 0;
                                        }},
                                       {"[npu] V2.1.0.1466778", &fakeNpu}};
    g_npu = "[npu] V2.1.0.1538983";
    char* out = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(alg_version_check("[alg_basefunc] V1.0.0.1539024", rows, 2, &out), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, "[alg_basefunc] V1.0.0.1539024\n[npu] V2.1.0.1538983");
    std::free(out);
    EXPECT_NE(err.find("Invalid version string: \n"), std::string::npos) << err;
}

TEST(Dump_Image, longestNamesAndFailedFiles) {
    DumpRoot r;
    LogCapture log;
    zvop_image_t img = nullptr;
    ASSERT_EQ(ZVOP_Image_Create(&img, 4, 4, ZVOP_IVS_COLORSPACE_Y, 0, nullptr, 0, 0), 0);
    // A prefix of 1017 characters still fits ("%s.info" makes 1022); each part of it stays
    // below the file system's name limit.
    std::string prefix = "/mnt/dump";
    fs::path dir = r.dir;
    for (int k = 0; k < 4; ++k) {
        prefix += "/" + std::string(200, 'd');
        dir /= std::string(200, 'd');
    }
    fs::create_directories(dir);
    prefix += "/" + std::string(1017 - prefix.size() - 1, 'f');
    ASSERT_EQ(prefix.size(), 1017u);
    const std::string leaf = prefix.substr(prefix.rfind('/') + 1);
    ASSERT_EQ(ZVOP_Image_SaveBinary(img, prefix.c_str()), 0);
    EXPECT_TRUE(fs::exists(dir / (leaf + ".info")));
    EXPECT_EQ(fs::file_size(dir / (leaf + ".m0")), 16u);

    // An information file that cannot be created fails the save; a plane file that cannot be
    // created fails only its own write.
    EXPECT_EQ(ZVOP_Image_SaveBinary(img, "/mnt/dump/missing/frame"), -1);
    EXPECT_TRUE(log.has("Failed to open file"));
    EXPECT_EQ(save_matrix_bin(ZVOP_Image_GetMatrix(img, 0), "/mnt/dump/missing/plane"), -1);
    EXPECT_EQ(save_matrix_bin(nullptr, "/mnt/dump/none"), -2);
    // Without an image or a name there is nothing to save, and the save says so.
    EXPECT_EQ(ZVOP_Image_SaveBinary(nullptr, "/mnt/dump/none"), -1);
    EXPECT_EQ(ZVOP_Image_SaveBinary(img, nullptr), -1);
    EXPECT_FALSE(fs::exists(r.dir / "none"));
    ZVOP_Image_Destroy(img);

    // The quantisation value is a signed byte of the type code.
    zvop_matrix_t m = nullptr;
    const int32_t sizes[1] = {2};
    ASSERT_EQ(ZVOP_Matrix_Create2(&m, 1, sizes, nullptr, 0xFF005, nullptr, nullptr, 4), 0);
    FILE* f = std::fopen((r.dir / "q.txt").c_str(), "w");
    save_matrix_info(nullptr, f);  // no matrix: nothing is described
    save_matrix_info(m, f);
    std::fclose(f);
    EXPECT_EQ(readAll(r.dir / "q.txt").rfind("Matrix sizes = [2(start:0,end:1)]\n", 0), 0u);
    EXPECT_NE(readAll(r.dir / "q.txt").find("(base_type = 32F, q_value = -1, channel = 1)\n"),
              std::string::npos);
    ZVOP_Matrix_Destroy(m);
}
