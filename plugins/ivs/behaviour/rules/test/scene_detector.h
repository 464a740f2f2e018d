// The bright-shape detector of the camera's packages, reached from a test that also includes the
// behaviour engine's records (the model zoo's headers name some records alike, so they stay in
// scene_detector.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rulestest {

struct DetectedBox {
    int16_t x0, y0, x1, y1; /* picture pixels */
    float score;
    int32_t type;
};

class SceneDetector {
public:
    // The intrusion function's universal visible-light detector of `folder`, under the key in
    // `key_file`; ok() tells whether it was made.
    SceneDetector(const std::string& folder, const std::string& key_file);
    ~SceneDetector();
    SceneDetector(const SceneDetector&) = delete;
    SceneDetector& operator=(const SceneDetector&) = delete;
    bool ok() const { return m_handle != nullptr; }
    // One NV12 picture (stride = width); 0 or the detector's status.
    int32_t detect(uint8_t* nv12, int width, int height, std::vector<DetectedBox>* out);

private:
    void* m_handle = nullptr;
    std::string m_path;
    std::vector<uint8_t> m_records;
};

}  // namespace rulestest
