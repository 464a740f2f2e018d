/*
 * Loads a model key, builds an object detector from a folder and turns its results for one NV12
 * picture into plain boxes. The constructor stops at the first failing step and leaves the handle
 * null, which is what ok() reports. Callers check that before detect(), which hands the handle on
 * unchecked.
 */
#include "plugins/ivs/behaviour/rules/test/scene_detector.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/ZooRecords.h"
#include "plugins/common/zoo/zv_od_ivs_cnn.h"

namespace rulestest {

namespace {
struct Records {
    zvivs_alg_scene_info_t scene;
    zvivs_platform_config_t platform;
    zvivs_od_algorithm_info_t info;
};
}  // namespace

SceneDetector::SceneDetector(const std::string& folder, const std::string& key_file)
    : m_path(folder) {
    std::ifstream f(key_file);
    std::stringstream s;
    s << f.rdbuf();
    std::string key = s.str();
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    if (balg_ox_set_model_key(BALG_KEY_OD, key.c_str()) != 0) return;
    m_records.assign(sizeof(Records), 0);
    // The info record points at its two neighbours in this block and at m_path's characters, so
    // both members must stay unchanged while these pointers are in use.
    auto* r = reinterpret_cast<Records*>(m_records.data());
    r->scene.byte_size = 256;
    r->scene.func = 8;
    r->scene.sub_func = 1;
    r->scene.channels = 1;
    r->platform.byte_size = sizeof r->platform;
    r->platform.platform_type = 75;
    r->platform.device[1] = 4;
    r->info.byte_size = 176;
    r->info.weight_path = m_path.c_str();
    r->info.platform_config_ptr = &r->platform;
    r->info.scene = &r->scene;
    r->info.max_det_num = 100;
    if (ZV_OD_IVS_CNN_Init() != 0) return;
    // Resetting the handle keeps ok() false and makes the destructor skip the destroy call.
    if (ZV_OD_IVS_CNN_Create(&m_handle, &r->info) != 0) m_handle = nullptr;
}

SceneDetector::~SceneDetector() {
    if (m_handle != nullptr) ZV_OD_IVS_CNN_Destroy(m_handle);
    ZV_OD_IVS_CNN_Uninit();
    balg_ox_set_model_key(BALG_KEY_OD, nullptr);
}

int32_t SceneDetector::detect(uint8_t* nv12, int width, int height, std::vector<DetectedBox>* out) {
    zvivs_pic_t pic;
    std::memset(&pic, 0, sizeof pic);
    pic.image_info.width = width;
    pic.image_info.height = height;
    pic.image_info.stride = width;
    pic.image_info.uv_stride = width;
    pic.image_info.color_space = ZVIVS_COLORSPACE_NV12;
    pic.buffer_addr1.addr1 = nv12;
    // Chroma follows luma without padding: at 1920 x 1080 it starts at byte 2073600.
    pic.buffer_addr1.addr2 = nv12 + static_cast<size_t>(width) * height;
    zvivs_od_result_v1_t r;
    std::memset(&r, 0, sizeof r);
    const int32_t rc = ZV_OD_IVS_CNN_ProcessV1(m_handle, &pic, &r, 1);
    // Cleared before the status check, so a failed call never leaves an earlier picture's boxes.
    out->clear();
    if (rc != 0) return rc;
    for (int i = 0; i < r.num; ++i) {
        const zvivs_od_object_v1_t& o = r.objects[i];
        out->push_back(
            {o.rect.ul.x, o.rect.ul.y, o.rect.lr.x, o.rect.lr.y, o.confidence, o.bold_type});
    }
    return 0;
}

}  // namespace rulestest
