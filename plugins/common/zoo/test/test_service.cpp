// The detection service on the NPU stand-in: creation from a create record, the road of
// ProcessV1 through the real framework, refusals, limits and the per-call switches.
#include <cstring>

#include "plugins/common/nn/test/AllocationCount.h"
#include "plugins/common/zoo/OdSwitches.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

class Zoo_Service : public ZooTest {};

TEST_F(Zoo_Service, brightSquaresComeBackAsObjectsOfTheirFrames) {
    auto rec = odRecord(modelDir());  // func 8, sub 1, scene 0, visible: "od-visible-universal"
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    auto a = nv12(1920, 1080, {{300, 200, 96, 96}});
    auto b = nv12(1920, 1080, {{1200, 600, 120, 150}, {100, 800, 90, 90}});
    auto c = nv12(1920, 1080, {});
    zvivs_pic_t pics[3] = {a->pic, b->pic, c->pic};
    zvivs_od_result_v1_t results[3];
    std::memset(results, 0xAB, sizeof results);
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, pics, results, 3)) << m_log.text();
    ASSERT_EQ(results[0].num, 1);
    ASSERT_EQ(results[1].num, 2);
    EXPECT_EQ(results[2].num, 0);
    const zvivs_od_object_v1_t& o = results[0].objects[0];
    EXPECT_EQ(o.bold_type, 1);
    EXPECT_GT(o.confidence, 0.5f);
    EXPECT_NEAR(o.rect.ul.x, 300, 12);
    EXPECT_NEAR(o.rect.ul.y, 200, 12);
    EXPECT_NEAR(o.rect.lr.x, 396, 12);
    EXPECT_NEAR(o.rect.lr.y, 296, 12);
    EXPECT_EQ(o.zero, 0);
}

}  // namespace
