#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(CameraPath, UnchangedWithoutRoot) {
    ::unsetenv("KESTRAVO_ROOT");
    EXPECT_EQ(kv::cameraPath("/mnt/appdata/lastConfig"), "/mnt/appdata/lastConfig");
    EXPECT_EQ(kv::cameraPath("./pd/ProductDefinition"), "./pd/ProductDefinition");
    EXPECT_EQ(kv::cameraRoot(), "");
}

TEST(CameraPath, ResolvesUnderRoot) {
    ::setenv("KESTRAVO_ROOT", "/tmp/r/", 1);
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"/mnt/appdata/lastConfig", "/tmp/r/mnt/appdata/lastConfig"},
        {"/libsoc/libovra_sdk.so", "/tmp/r/libsoc/libovra_sdk.so"},
        {"./pd/ProductDefinition", "/tmp/r/app/pd/ProductDefinition"},
        {"pd/MergedPD", "/tmp/r/app/pd/MergedPD"},
        {"../data/ivfDebug", "/tmp/r/data/ivfDebug"},
        {"/mnt/../../../etc/passwd", "/tmp/r/etc/passwd"},  // never above the root
        {"/mnt/mtd/Database/", "/tmp/r/mnt/mtd/Database/"},
        {"/tmp/r/mnt/x", "/tmp/r/mnt/x"},  // already rooted
        {"/", "/tmp/r/"},
    };
    for (const Case& c : cases) EXPECT_EQ(kv::cameraPath(c.in), c.out) << c.in;
    ::unsetenv("KESTRAVO_ROOT");
}

TEST(CameraPath, CFormChecksCapacity) {
    kv::test::ScopedCameraRoot root;
    char out[512];
    ASSERT_NE(kv_camera_path("/usr/data/algConfig", out, sizeof out), nullptr);
    EXPECT_EQ(std::string(out), root.path() + "/usr/data/algConfig");
    char tiny[4] = "abc";
    EXPECT_EQ(kv_camera_path("/usr/data/algConfig", tiny, sizeof tiny), nullptr);
    EXPECT_STREQ(tiny, "abc");
    EXPECT_EQ(kv_camera_path(nullptr, out, sizeof out), nullptr);
}
