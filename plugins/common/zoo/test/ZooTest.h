// What the model zoo's tests share: the framework's set-up (a camera root, the utility layer and
// the SoC stand-in, the algorithm log captured), the operator bodies registered as the plug-in's
// bring-up does, the model keys of this build's test packages, create records of the detection
// service and NV12 pictures with bright rectangles.
#ifndef KV_PLUGIN_ZOO_TEST_ZOO_TEST_H
#define KV_PLUGIN_ZOO_TEST_ZOO_TEST_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/zoo/AlgBase.h"
#include "plugins/common/zoo/zv_od_ivs_cnn.h"

namespace zootest {

std::string modelDir();
std::string modelPath(const std::string& name);  // "<dir>/<name>_3516dv500_npu.nnx"

struct Box {
    int x, y, w, h;
};

// An NV12 picture of one grey with bright rectangles, and its memory.
struct Picture {
    zvivs_pic_t pic{};
    std::vector<uint8_t> data;
};
std::unique_ptr<Picture> nv12(int width, int height, const std::vector<Box>& boxes, int camera = 0,
                              uint8_t grey = 128);

// A standing person's silhouette of height h with its top left corner at (x, y), drawn into the
// luma plane: enough of a person for the HOG people detector.
void drawPerson(Picture& p, int x, int y, int h, uint8_t luma);

// A detection create record with its scene and platform configuration.
struct CreateRecord {
    zvivs_od_algorithm_info_t info{};
    zvivs_alg_scene_info_t scene{};
    zvivs_platform_config_t platform{};
    std::string path;
};
std::unique_ptr<CreateRecord> odRecord(const std::string& model_path, int func = 8,
                                       int sub_func = 1, int scene = 0, int imagelight = 1,
                                       int channels = 1, int batch = 4, int max_det = 100,
                                       bool valid = false);

class ZooTest : public nntest::NnTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A detection handle over a record, destroyed with the test.
    void* create(const CreateRecord& rec, int32_t* status = nullptr);
    void destroy(void* handle);
    // The objects of frame results, as (type, rect) for readable comparisons.
    std::vector<void*> m_handles;

private:
    int32_t m_levels[3] = {};
};

}  // namespace zootest

#endif
