// What each link object publishes over the test libraries in the benchmark's rounds: the pinned
// digests, every frame with its result.
#include "plugins/ivs/links/test/alg_link_digest.h"

namespace kvalgs {
namespace {

template <typename Rec>
void expectPinned(int32_t (*init)(zvivs_sdk_alg_desc_t*), Rec rec, const LinkSpec& s) {
    SCOPED_TRACE(s.name);
    plantLinkDetections();
    LinkObject obj(init, &rec);
    Frames f(kLinkBatch);
    uint64_t digest = 0;
    EXPECT_TRUE(digestLink(obj, f, s, &digest));
    EXPECT_EQ(s.pinned, digest) << "digest 0x" << std::hex << digest;
}

TEST_F(AlgTest, Links_benchmarkRoundsPublishThePinnedRecords) {
    expectPinned(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, linkOdRecord(), kDetectorLink);
    expectPinned(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, otRecord(), kTrackerLink);
    expectPinned(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, movRecord(), kMergeLink);
    expectPinned(ZVIVS_SDK_Init_MD_Desc, mdRecord(), kMotionLink);
    expectPinned(ZVIVS_SDK_Init_TBA_Desc, tbaRecord(), kBehaviourLink);
}

}  // namespace
}  // namespace kvalgs
