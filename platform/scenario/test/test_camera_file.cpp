// A scenario's camera.json put into a camera root, as the layout and the stand-in platform's start
// do: the root takes the detector and the analysis format it says once, keeps what it held
// before, and is as staged again for a scenario without camera.json or with another one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/scenario/CameraFile.h"

namespace {

namespace fs = std::filesystem;
using kv::scenario::CameraChange;

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Camera_File : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kv-camera-file-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_root = m_dir + "/root";
        m_scenario = m_root + "/scenario";
        for (const char* package : {"bright", "hog"}) {
            const std::string dir = m_root + "/app/alg/ivsCfg/model/detectors/" + package;
            fs::create_directories(dir);
            std::ofstream(dir + "/model.nnx") << package << " detector";
        }
        fs::create_directories(m_root + "/app/od_ivs_cnn.model");
        std::ofstream(m_root + "/app/od_ivs_cnn.model/model.nnx") << "bright detector";
        fs::create_directories(m_root + "/app/pd");
        std::ofstream(m_root + "/app/pd/sys_ai_svc_cfg") << kStaged;
        fs::create_directories(m_scenario);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    void camera(const std::string& text) { std::ofstream(m_scenario + "/camera.json") << text; }
    CameraChange apply() {
        CameraChange change = CameraChange::None;
        m_error.clear();
        EXPECT_TRUE(kv::scenario::applyCameraFile(m_scenario, m_root, change, m_error)) << m_error;
        return change;
    }
    std::string detector() const { return readAll(m_root + "/app/od_ivs_cnn.model/model.nnx"); }
    Json::Value format() const {
        Json::Value doc;
        std::string error;
        EXPECT_TRUE(kv::scenario::readJsonFile(m_root + "/app/pd/sys_ai_svc_cfg", doc, error));
        return doc["videoCfg"][0]["video"];
    }

    static constexpr const char* kStaged =
        R"({"videoCfg": [{"tag": "main", "video": {"fps": 25, "dataFormat": [)"
        R"({"id": 1, "imgWidth": 640, "imgHeight": 360, "imgFormat": "NV12"}]}}]})";
    std::string m_dir, m_root, m_scenario, m_error;
};

TEST_F(Camera_File, theRootTakesItOnceAndIsAsStagedAgainWithoutIt) {
    EXPECT_EQ(apply(), CameraChange::None);  // no camera.json: the root as staged, untouched
    EXPECT_FALSE(fs::exists(m_root + "/libsoc/camera"));

    camera(R"({"detector": "hog", "analysis": {"width": 768, "height": 576, "fps": 10}})");
    EXPECT_EQ(apply(), CameraChange::Applied);
    EXPECT_EQ(detector(), "hog detector");
    EXPECT_EQ(format()["fps"].asInt(), 10);
    EXPECT_EQ(format()["dataFormat"][0]["imgWidth"].asInt(), 768);
    EXPECT_EQ(format()["dataFormat"][0]["imgHeight"].asInt(), 576);
    EXPECT_EQ(format()["dataFormat"][0]["imgFormat"].asString(), "NV12");

    // Taken once: what a launcher changes after it (a test's own format) stays.
    std::string error;
    ASSERT_TRUE(kv::scenario::setAnalysisFormat(m_root, 320, 240, 5, error)) << error;
    EXPECT_EQ(apply(), CameraChange::None);
    EXPECT_EQ(format()["fps"].asInt(), 5);

    // Another camera.json starts from the camera as staged: only the detector changes.
    camera(R"({"detector": "hog"})");
    EXPECT_EQ(apply(), CameraChange::Applied);
    EXPECT_EQ(detector(), "hog detector");
    EXPECT_EQ(format()["fps"].asInt(), 25);
    EXPECT_EQ(format()["dataFormat"][0]["imgWidth"].asInt(), 640);

    fs::remove(m_scenario + "/camera.json");
    EXPECT_EQ(apply(), CameraChange::Restored);
    EXPECT_EQ(detector(), "bright detector");
    EXPECT_EQ(readAll(m_root + "/app/pd/sys_ai_svc_cfg"), kStaged);
    EXPECT_FALSE(fs::exists(m_root + "/libsoc/camera"));
    EXPECT_EQ(apply(), CameraChange::None);
}

// What cannot be applied is a line that names the file, the package or the member.
TEST_F(Camera_File, whatCannotBeAppliedIsSaid) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"detector": "../hog"})", "no detector package \"../hog\" in the camera root"},
        {R"({"detector": "none"})", "no detector package \"none\" in the camera root"},
        {R"({"analysis": {"width": 768, "fps": 10}})",
         "camera.json: \"analysis\" needs whole \"width\", \"height\" and \"fps\""},
        {R"({"detecter": "hog"})", "camera.json: unknown key \"detecter\""},
        {R"({"detector": )", "camera.json: does not parse: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        camera(c.text);
        CameraChange change = CameraChange::Applied;
        std::string error;
        EXPECT_FALSE(kv::scenario::applyCameraFile(m_scenario, m_root, change, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(detector(), "bright detector");
    }
}

}  // namespace
