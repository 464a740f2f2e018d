/*
 * Builds the input and output structures that a classification call takes and keeps the service's
 * process-wide settings in order around each test. A test makes a record with ocRecord, opens a
 * handle with ocCreate, asks outputMem how much room the results need and passes that answer to
 * ocFrame. The records and frames hold pointers into themselves, so they live on the heap and must
 * outlast the calls that use them.
 */
#include "plugins/common/zoo/test/OcTest.h"

#include <cstring>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/ZooMem.h"

namespace zootest {

// rec points at the scene, platform and path of this same object. Copying an OcRecord would leave
// the copy pointing into the original, and assigning path later can invalidate model_path.
std::unique_ptr<OcRecord> ocRecord(int func, int sub_func, int scene, int imagelight, int subscene,
                                   int batch) {
    auto r = std::make_unique<OcRecord>();
    r->path = modelDir();
    r->scene.byte_size = 256;
    r->scene.func = func;
    r->scene.sub_func = sub_func;
    r->scene.scene = scene;
    r->scene.subscene = subscene;
    r->scene.imagelight = imagelight;
    r->platform.byte_size = sizeof(zvivs_platform_config_t);
    r->platform.platform_type = 75;
    r->platform.device[1] = static_cast<uint32_t>(batch);
    r->rec.byte_size = 168;
    r->rec.platform_config = &r->platform;
    r->rec.model_path = r->path.c_str();
    r->rec.scene = &r->scene;
    return r;
}

zvivs_rect_tag rect(int l, int t, int r, int b) {
    zvivs_rect_tag x{};
    x.ul.x = static_cast<int16_t>(l);
    x.ul.y = static_cast<int16_t>(t);
    x.lr.x = static_cast<int16_t>(r);
    x.lr.y = static_cast<int16_t>(b);
    return x;
}

std::unique_ptr<OcFrame> ocFrame(const zvivs_pic_t& pic, const std::vector<zvivs_rect_tag>& rects,
                                 const balg_oc_output_mem_t& mem, int type) {
    auto f = std::make_unique<OcFrame>();
    f->objs.resize(rects.size());
    for (size_t i = 0; i < rects.size(); ++i) {
        zvivs_alg_oc_input_obj_t& o = f->objs[i];
        std::memset(&o, 0, sizeof o);
        o.image = pic;
        o.rect = rects[i];
        o.type = type;
        o.id = static_cast<int32_t>(100 + i);
        o.confidence = 0.75f;
    }
    f->input.obj_num = static_cast<int32_t>(rects.size());
    f->input.obj = f->objs.data();
    f->in_wrapper.data = &f->input;
    // An empty list still gets room for one output object, while obj_num stays 0.
    const int32_t count = rects.empty() ? 1 : static_cast<int32_t>(rects.size());
    // Bytes per object beyond its output struct: 64 spare, the attribute and feature records, then
    // 32 spare plus the data of each feature layer. With no attributes or features, three
    // rectangles need 256 + 3 * (sizeof(zvivs_alg_oc_output_obj_t) + 64) bytes.
    uint64_t per = 64 + static_cast<uint64_t>(mem.attr_num) * sizeof(zvivs_alg_oc_attr_t) +
                   static_cast<uint64_t>(mem.feat_num) * sizeof(zvivs_alg_oc_feature_t);
    for (int32_t j = 0; j < mem.feat_num && j < BALG_OC_MAX_FEAT_LAYER; ++j)
        per += 32 + static_cast<uint64_t>(mem.feat_bytes[j]);
    f->out_area.assign(
        256 + static_cast<uint64_t>(count) * (sizeof(zvivs_alg_oc_output_obj_t) + per), 0);
    // The address is taken once out_area has its final size; resizing the vector later could move
    // the storage away from under the output objects.
    uint64_t p = reinterpret_cast<uintptr_t>(f->out_area.data());
    base_mem_alloc_oc_outputvx(&f->out, &mem, count, &p);
    return f;
}

void OcTest::SetUp() {
    ZooTest::SetUp();
    ASSERT_EQ(0, balg_ox_set_model_key(BALG_KEY_OC, nntest::modelKey().c_str()));
    m_oc_level = alg_log_set_level(BALG_OC_MODULE, 4);
    m_env.unset("BLAG_OC_MODEL_PREFIX_NAME");
    char* argv[] = {const_cast<char*>("balg_oc"), const_cast<char*>("cmd"), const_cast<char*>("0")};
    testing::internal::CaptureStdout();
    oc_debug_callback(3, argv);
    testing::internal::GetCapturedStdout();
}

void OcTest::TearDown() {
    // Handles go first, while the key and the base fixture are still in place.
    for (void* h : m_oc) EXPECT_EQ(0, ZVIVS_BALG_OC_Release(h));
    m_oc.clear();
    balg_ox_set_model_key(BALG_KEY_OC, nullptr);
    alg_log_set_level(BALG_OC_MODULE, m_oc_level);
    ZooTest::TearDown();
}

void* OcTest::ocCreate(const OcRecord& rec, int32_t* status) {
    void* h = nullptr;
    // GoogleTest allows one stdout capture at a time, so a test must not be capturing when it
    // calls this.
    testing::internal::CaptureStdout();
    const int32_t r = ZVIVS_BALG_OC_Create(&h, &rec.rec);
    testing::internal::GetCapturedStdout();
    if (status) *status = r;
    if (r == 0 && h) m_oc.push_back(h);
    return r == 0 ? h : nullptr;
}

balg_oc_output_mem_t OcTest::outputMem(void* handle) {
    zvivs_balg_oc_output_vx_mem_t m{};
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed query is recorded
    // and the test goes on.
    EXPECT_EQ(0, ZVIVS_BALG_OC_Control(handle, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, &m));
    return m.mem;
}

}  // namespace zootest
