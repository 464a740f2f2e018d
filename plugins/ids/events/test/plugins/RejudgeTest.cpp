/*
 * Each builder fills a chain of C records and returns them in one heap object that also owns what
 * the raw pointers inside refer to, so that object must outlive every call that uses its records.
 * A test passes the creation record to the code under test once, then a frame, detections and
 * rules for each run. The fixture brackets this with the model keys, log levels, environment and
 * memory handle.
 */
#include "plugins/ids/events/test/plugins/RejudgeTest.h"

#include <cstring>

#include "plugins/common/nn/test/NnTest.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/ModelKeys.h"
#include "plugins/common/zoo/ZooMem.h"

namespace rjtest {

std::string modelDir() {
    return KV_ZOO_TEST_MODELS_DIR;
}
std::string sideFile(const std::string& name) {
    return modelDir() + "/" + name;
}

std::unique_ptr<TbaRecord> tbaRecord(const std::string& model_path, int max_alarms) {
    auto r = std::make_unique<TbaRecord>();
    // The record keeps its own copy of the path because base.model_path points into it; assigning
    // path later could leave that pointer dangling.
    r->path = model_path;
    r->platform.byte_size = sizeof r->platform;
    r->platform.platform_type = 74;
    r->platform.device[1] = 4;
    r->base.byte_size = 128;
    r->base.max_obj_num = max_alarms;
    r->base.max_frame_depth = 4;
    r->base.model_path = r->path.data();
    r->base.platform_config_ptr = &r->platform;
    r->base.scene = &r->scene;
    r->scene.func = 8;  // IVS, sub-function 1, normal scene, visible light: oc_normal_visible
    r->scene.sub_func = 1;
    r->scene.imagelight = 1;
    r->cap.byte_size = 128;
    r->cap.max_ruleno = 1;
    r->cap.max_alarmno = max_alarms;
    r->tba.byte_size = 128;
    r->tba.base = &r->base;
    r->tba.pcapability = &r->cap;
    return r;
}

std::unique_ptr<Frame> frame(const std::vector<GreyBox>& boxes, int width, int height) {
    auto f = std::make_unique<Frame>();
    // A luma plane plus half as much interleaved chroma: 320 x 180 gives 57600 + 28800 = 86400
    // bytes, all 128.
    f->data.assign(static_cast<size_t>(width) * height * 3 / 2, 128);
    // Later boxes paint over earlier ones. Rows stop at the frame's height, but x + w must not
    // exceed the width, or the run goes on into the next row.
    for (const GreyBox& b : boxes)
        for (int y = b.y; y < b.y + b.h && y < height; ++y)
            std::memset(&f->data[static_cast<size_t>(y) * width + b.x], b.luma,
                        static_cast<size_t>(b.w));
    zvivs_pic_t& p = f->v1;
    p.image_info.width = width;
    p.image_info.height = height;
    p.image_info.stride = width;
    p.image_info.uv_stride = width;
    p.image_info.color_space = 12;
    p.image_info.channel = 1;
    p.buffer_addr1.addr1 = f->data.data();
    p.buffer_addr1.addr2 = f->data.data() + static_cast<size_t>(width) * height;
    base_conver_picv1tov2(&f->v1, &f->v2, 1);
    f->v2.byte_size = 536;
    return f;
}

std::unique_ptr<Detections> detections(const std::vector<GreyBox>& boxes,
                                       const std::vector<int>& types) {
    auto d = std::make_unique<Detections>();
    // Sized once here, so the pointer put into od.obj below stays valid.
    d->objs.assign(boxes.size(), zvpipe_od_obj_t{});
    for (size_t i = 0; i < boxes.size(); ++i) {
        zvpipe_od_obj_t& o = d->objs[i];
        o.byte_size = 256;
        // Corners are inclusive, hence the - 1: a box at (20, 20) of 40 x 60 becomes (20, 20) to
        // (59, 79).
        o.rect = {{static_cast<int16_t>(boxes[i].x), static_cast<int16_t>(boxes[i].y)},
                  {static_cast<int16_t>(boxes[i].x + boxes[i].w - 1),
                   static_cast<int16_t>(boxes[i].y + boxes[i].h - 1)}};
        // A types list shorter than the boxes, even an empty one, gives the rest type 1.
        o.type = i < types.size() ? types[i] : 1;
        o.conf = 0.9f;
        o.detect_id = static_cast<int32_t>(100 + i);
    }
    d->od.byte_size = 128;
    d->od.obj = d->objs.data();
    d->od.num = static_cast<int32_t>(boxes.size());
    d->od.kind = 19;
    return d;
}

std::unique_ptr<Rules> rules(int n) {
    auto r = std::make_unique<Rules>();
    r->rules.assign(static_cast<size_t>(n), zvivs_rule_cfg_info_t{});
    for (auto& rule : r->rules) rule.byte_size = 224;
    r->set.rule = r->rules.data();
    r->set.num = n;
    return r;
}

void RejudgeTest::SetUp() {
    ZooTest::SetUp();
    ASSERT_EQ(0, balg_ox_set_model_key(BALG_KEY_OC, nntest::modelKey().c_str()));
    ASSERT_EQ(0, balg_ox_set_model_key(BALG_KEY_CLIP, nntest::modelKey().c_str()));
    const char* modules[4] = {"pelk_rejudge", "event_plugin", "new_rejudge_clip", "balg_clip"};
    // The call returns the former level, kept under the module's index; TearDown must list the
    // modules in the same order.
    for (int i = 0; i < 4; ++i) m_levels[i] = alg_log_set_level(modules[i], 4);
    for (const char* v : {"FEAT_COMPARE", "BLAG_CLIP_MODEL_PREFIX_NAME"}) m_env.unset(v);
    m_block = create_mem_handle_and_malloc(&m_hMem, "rejudge_test", 64);
    ASSERT_NE(nullptr, m_block);
}

void RejudgeTest::TearDown() {
    // TearDown runs even when an assertion ended SetUp early, so the block may still be null.
    if (m_block) base_mem_destroy(m_hMem, m_block);
    balg_ox_set_model_key(BALG_KEY_OC, nullptr);
    balg_ox_set_model_key(BALG_KEY_CLIP, nullptr);
    const char* modules[4] = {"pelk_rejudge", "event_plugin", "new_rejudge_clip", "balg_clip"};
    for (int i = 0; i < 4; ++i) alg_log_set_level(modules[i], m_levels[i]);
    ZooTest::TearDown();
}

}  // namespace rjtest
