// An engine through its flat interface over a camera root that holds the shipped scene files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/behaviour/engine/test/balg_engine_records.h"

namespace balgtest {

// The shipped normal scene with some of its words replaced; empty when one of them is not there.
inline std::string shippedNormal(const std::vector<std::pair<std::string, std::string>>& edits) {
    FILE* f = std::fopen(KV_BALG_CONFIG_DIR "/balg_tba_normal.json", "rb");
    std::string text;
    if (f == nullptr) return text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    for (const auto& e : edits) {
        const size_t at = text.find(e.first);
        if (at == std::string::npos) return std::string();
        text.replace(at, e.first.size(), e.second);
    }
    return text;
}

class EngineFixture : public ::testing::Test, public EngineSession {
protected:
    void SetUp() override {
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        ASSERT_EQ(0, ZVIVS_ALG_TBA_Init());
        installSceneFiles();
        // The engine's model path "./" is the program's directory, the root's app/ here: the
        // scene-change module's tracker reads its settings from it as given.
        create.article_weight_path = modelDir.c_str();
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(0, ZVIVS_ALG_TBA_Release(handle));
        }
        handle = nullptr;
        ZVIVS_ALG_TBA_DeInit();
        ZVIVS_SDK_DeInit();
    }

    // The shipped scene files where the plug-in configuration's "tba" model path points, with
    // the tracker's shipped settings beside them as on the camera (the scene-change module sizes
    // its own tracker from them).
    void installSceneFiles() {
        namespace fs = std::filesystem;
        for (const auto& e : fs::directory_iterator(KV_BALG_CONFIG_DIR))
            fs::copy_file(e.path(), fs::path(root.path()) / "app" / e.path().filename(),
                          fs::copy_options::overwrite_existing);
        fs::copy_file(KV_MOT_SHIPPED_CONFIG, fs::path(root.path()) / "app" / "mot_init_config.json",
                      fs::copy_options::overwrite_existing);
    }
    void writeSceneFile(const std::string& name, const std::string& text) {
        FILE* f = std::fopen((root.path() + "/app/" + name).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    kv::test::ScopedCameraRoot root;
    const std::string modelDir = root.path() + "/app/";
};

}  // namespace balgtest
