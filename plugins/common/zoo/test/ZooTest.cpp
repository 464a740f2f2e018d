/*
 * Prepares the process for detection tests and makes their pictures and create records. SetUp
 * registers the operators, sets the model keys and brings debug switches, log levels and
 * environment variables to a known state; TearDown destroys the remaining handles before it undoes
 * the settings they were created under. Handles opened through create belong to the fixture, and
 * destroy lets a test close one early. Pictures and records point into their own memory, so the
 * returned object must stay alive while a service uses it.
 */
#include "plugins/common/zoo/test/ZooTest.h"

#include <algorithm>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "plugins/common/convert/ConvertRegister.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/OdSwitches.h"
#include "plugins/common/zoo/ZooLog.h"

namespace zootest {

std::string modelDir() {
    return KV_ZOO_TEST_MODELS_DIR;
}

std::string modelPath(const std::string& name) {
    return modelDir() + "/" + name + "_3516dv500_npu.nnx";
}

std::unique_ptr<Picture> nv12(int width, int height, const std::vector<Box>& boxes, int camera,
                              uint8_t grey) {
    auto p = std::make_unique<Picture>();
    // NV12 is a full luma plane followed by interleaved chroma at half its size: 320 x 180 takes
    // 57600 + 28800 = 86400 bytes. Chroma of 128 is neutral, so the picture has no colour.
    p->data.assign(static_cast<size_t>(width) * height * 3 / 2, 128);
    std::fill(p->data.begin(), p->data.begin() + static_cast<ptrdiff_t>(width) * height, grey);
    // Boxes are clipped to the picture, so they may start outside it: x = -10 with w = 40 fills
    // columns 0 to 29.
    for (const Box& b : boxes)
        for (int y = std::max(b.y, 0); y < std::min(b.y + b.h, height); ++y)
            for (int x = std::max(b.x, 0); x < std::min(b.x + b.w, width); ++x)
                p->data[static_cast<size_t>(y) * width + x] = 255;
    zvivs_pic_t& pic = p->pic;
    pic.image_info.width = width;
    pic.image_info.height = height;
    pic.image_info.stride = width;
    pic.image_info.color_space = ZVIVS_COLORSPACE_NV12;
    pic.image_info.uv_stride = width;
    pic.image_info.camera_id = camera;
    // Both plane addresses point into data, which must not be resized afterwards.
    pic.buffer_addr1.addr1 = p->data.data();
    pic.buffer_addr1.addr2 = p->data.data() + static_cast<size_t>(width) * height;
    return p;
}

// The figure is laid out on a grid 128 units high and scaled by h / 128: at h = 256 the head's
// centre (32, 22) lands at (x + 64, y + 44). h must be at least 22, because the 6-unit limbs would
// otherwise get a thickness of 0, which OpenCV rejects.
void drawPerson(Picture& p, int x, int y, int h, uint8_t luma) {
    // This header wraps the picture's memory without copying, so the drawing goes straight into
    // the luma plane; chroma stays as it was.
    cv::Mat m(p.pic.image_info.height, p.pic.image_info.width, CV_8UC1, p.data.data(),
              p.pic.image_info.stride);
    const double s = h / 128.0;
    auto at = [&](double a, double b) {
        return cv::Point(static_cast<int>(x + a * s), static_cast<int>(y + b * s));
    };
    const cv::Scalar c(luma);
    cv::ellipse(m, at(32, 22), cv::Size(static_cast<int>(8 * s), static_cast<int>(10 * s)), 0, 0,
                360, c, -1, cv::LINE_AA);
    cv::line(m, at(32, 32), at(32, 36), c, static_cast<int>(6 * s), cv::LINE_AA);
    const std::vector<cv::Point> torso = {at(20, 36), at(44, 36), at(42, 72), at(22, 72)};
    cv::fillConvexPoly(m, torso, c, cv::LINE_AA);
    cv::line(m, at(21, 38), at(16, 70), c, static_cast<int>(6 * s), cv::LINE_AA);
    cv::line(m, at(43, 38), at(48, 70), c, static_cast<int>(6 * s), cv::LINE_AA);
    cv::line(m, at(27, 72), at(24, 116), c, static_cast<int>(8 * s), cv::LINE_AA);
    cv::line(m, at(37, 72), at(40, 116), c, static_cast<int>(8 * s), cv::LINE_AA);
}

// info refers to the path, scene and platform held beside it, so the record has to be passed on by
// its pointer, not copied.
std::unique_ptr<CreateRecord> odRecord(const std::string& model_path, int func, int sub_func,
                                       int scene, int imagelight, int channels, int batch,
                                       int max_det, bool valid) {
    auto r = std::make_unique<CreateRecord>();
    r->path = model_path;
    r->scene.byte_size = 256;
    r->scene.func = func;
    r->scene.sub_func = sub_func;
    r->scene.scene = scene;
    r->scene.imagelight = imagelight;
    r->scene.channels = channels;
    r->platform.byte_size = sizeof(zvivs_platform_config_t);
    r->platform.platform_type = 75;
    r->platform.device[1] = static_cast<uint32_t>(batch);
    r->info.byte_size = 176;
    r->info.weight_path = r->path.c_str();
    r->info.platform_config_ptr = &r->platform;
    r->info.scene = &r->scene;
    r->info.max_det_num = max_det;
    // max_det is stored either way; this marker says whether it is meant to count.
    r->info.max_det_num_valid = valid ? BALG_OX_MAX_DET_VALID : 0;
    return r;
}

void ZooTest::SetUp() {
    NnTest::SetUp();
    ASSERT_EQ(0, ZVIVS_ImgProc_RegisterUnitOps());
    ASSERT_EQ(0, ZVIVS_Kernels_RegisterUnitOps());
    ZVIVS_Convert_RegisterUnitOps();  // -1 once registered: the conversion is there either way
    ASSERT_EQ(0, balg_ox_set_model_key(BALG_KEY_OD, nntest::modelKey().c_str()));
    ASSERT_EQ(0, balg_ox_set_model_key(BALG_KEY_CNNMD, nntest::modelKey().c_str()));
    od_debug_param_clear();
    od_debug_switches().pattern_counter = 0;
    // Every line of the zoo's modules reaches the captured log.
    const char* modules[3] = {BALG_OX_MODULE, BALG_OD_MODULE, BALG_COMMON_OD_MODULE};
    // Setting a level returns the previous one, which TearDown puts back by index, so the module
    // lists in both methods must keep the same order.
    for (int i = 0; i < 3; ++i) m_levels[i] = alg_log_set_level(modules[i], 4);
    // Variables inherited from the shell that starts the tests could otherwise change what they
    // see.
    for (const char* v : {"KEY_FILE", "PARSE_CONST_PARAM_MODE", "OUTPUT_DATA_CHECK_DIS",
                          "CLOSE_TRANSPOSE", "BALG_OD_LOG_LEVEL", "BLAG_OD_MODEL_PREFIX_NAME"})
        m_env.unset(v);
}

void ZooTest::TearDown() {
    // Handles are destroyed before the loaded models are cleared and the keys withdrawn.
    for (void* h : m_handles) EXPECT_EQ(0, ZV_OD_IVS_CNN_Destroy(h));
    m_handles.clear();
    balg_ox_clear_loaded_models();
    od_debug_param_clear();
    balg_ox_set_model_key(BALG_KEY_OD, nullptr);
    balg_ox_set_model_key(BALG_KEY_CNNMD, nullptr);
    const char* modules[3] = {BALG_OX_MODULE, BALG_OD_MODULE, BALG_COMMON_OD_MODULE};
    for (int i = 0; i < 3; ++i) alg_log_set_level(modules[i], m_levels[i]);
    NnTest::TearDown();
}

void* ZooTest::create(const CreateRecord& rec, int32_t* status) {
    void* h = nullptr;
    const int32_t r = ZV_OD_IVS_CNN_Create(&h, &rec.info);
    if (status) *status = r;
    // A failed create leaves nothing to destroy in TearDown; its code still reaches status.
    if (r == 0 && h) m_handles.push_back(h);
    return r == 0 ? h : nullptr;
}

void ZooTest::destroy(void* handle) {
    auto it = std::find(m_handles.begin(), m_handles.end(), handle);
    // A handle that create did not record, or one already destroyed, fails the test here and is
    // not passed to the service.
    ASSERT_NE(it, m_handles.end());
    // Forgotten before it is destroyed, so TearDown does not destroy it a second time.
    m_handles.erase(it);
    EXPECT_EQ(0, ZV_OD_IVS_CNN_Destroy(handle));
}

}  // namespace zootest
