// The chain of the alert pipeline (motion detection, detector finding nothing, detections with
// motion, tracker, behaviour engine) on the real container over the test libraries.
#include <map>
#include <mutex>
#include <set>

#include "plugins/ivs/links/test/alg_test_util.h"
#include "plugins/ivs/links/test/links_test_util.h"

namespace kvalgs {
namespace {

struct ChainOut {
    std::mutex m;
    std::atomic<int> frames{0};
    std::map<uint32_t, int> typeCount;  // type -> buffers that carried it
    int missing56 = 0;
};

ChainOut& chainOut() {
    static ChainOut o;
    return o;
}

int32_t chainCallback(void*, zvivs_sdk_metabuf_t* buf) {
    ChainOut& o = chainOut();
    std::lock_guard<std::mutex> g(o.m);
    std::set<uint32_t> seen;
    for (uint32_t i = 0; i < buf->elemCount && i < ZVIVS_SDK_METABUF_MAX_ELEMS; ++i)
        if (buf->elems[i].data) seen.insert(buf->elems[i].algType);
    for (uint32_t t : seen) o.typeCount[t]++;
    if (!seen.count(56)) o.missing56++;
    o.frames++;
    return 0;
}

class AlgChain : public kvlinks::LinksTest {
protected:
    void SetUp() override {
        kvlinks::LinksTest::SetUp();
        libs().reset();
        std::lock_guard<std::mutex> g(chainOut().m);
        chainOut().frames = 0;
        chainOut().typeCount.clear();
        chainOut().missing56 = 0;
    }
};

TEST_F(AlgChain, AlertPipeline_everyFrameOfFourCamerasComesOutWithEveryResultAndNoStall) {
    constexpr int kCameras = 4, kFrames = 2000;
    libs().motFailEvery = 7;
    libs().tbaAlerts = 1;
    auto init = kvlinks::initRecord("chain");
    init.outDataCb = chainCallback;
    zvivs_sdk_container_ops_t* ops = make(init);
    ASSERT_NE(nullptr, ops);
    struct Alg {
        uint32_t id;
        int32_t (*init)(zvivs_sdk_alg_desc_t*);
    } algs[] = {{7, ZVIVS_SDK_Init_MD_Desc},
                {4, ZVIVS_SDK_Init_OD_IVS_CNN_Desc},
                {6, ZVIVS_SDK_Init_OD_CNN_MOV_Desc},
                {5, ZVIVS_SDK_Init_OT_IVS_CNN_Desc},
                {8, ZVIVS_SDK_Init_TBA_Desc}};
    for (const Alg& a : algs) {
        zvivs_sdk_alg_desc_t d;
        memset(&d, 0, sizeof(d));
        d.algId = a.id;
        ASSERT_EQ(0, a.init(&d));
        auto at = kvlinks::attach(0);
        ASSERT_EQ(0, ops->AlgAttach(ops, &d, &at)) << a.id;
    }
    // Result records cover the frames in flight behind each stage (16 meta buffers a link), as the
    // business layer sizes them from the stage depth: a stage with fewer waits for ever.
    auto md = mdRecord();
    md.pic_num = 16 * 6;
    auto od = odRecord();
    od.platform.batch_size = 4;
    od.pic_num = 16 * 5 / 4;
    auto mov = movRecord();
    mov.result_depth = 16 * 4;
    auto ot = otRecord();
    ot.result_depth = 16 * 3;
    auto tba = tbaRecord();
    tba.result_depth = 16 * 2;
    static int chn[kCameras];
    std::vector<std::unique_ptr<Picture>> pics((size_t)kCameras * kFrames);
    for (int c = 0; c < kCameras; ++c) {
        auto* r = record(&chn[c], {{7, -1}, {4, -1}, {6, -1}, {5, -1}, {8, -1}});
        r->entries[0].data = &md;
        r->entries[1].data = &od;
        r->entries[2].data = &mov;
        r->entries[3].data = &ot;
        r->entries[4].data = &tba;
        ASSERT_EQ(0, ops->AddChannel(ops, r));
    }
    for (int f = 0; f < kFrames; ++f) {
        for (int c = 0; c < kCameras; ++c) {
            auto& p = pics[(size_t)f * kCameras + (size_t)c];
            p.reset(new Picture());
            p->set((uint32_t)f, (uint32_t)c, 0);
            zvivs_sdk_frame_desc_t fr = kvlinks::frame((uint32_t)f, (uint32_t)c);
            fr.entryNum = 2;
            fr.entries[0] = {1, &p->msg};
            fr.entries[1] = {63, &p->msg.v2};
            ASSERT_EQ(0, ops->PutData(ops, &chn[c], 1, &fr));
        }
    }
    ASSERT_TRUE(
        kvlinks::waitFor([] { return chainOut().frames.load() >= kCameras * kFrames; }, 120000))
        << "frames out: " << chainOut().frames.load();
    std::lock_guard<std::mutex> g(chainOut().m);
    const int total = kCameras * kFrames;
    EXPECT_EQ(total, chainOut().typeCount[127]);
    EXPECT_EQ(total, chainOut().typeCount[61]);
    EXPECT_EQ(total, chainOut().typeCount[81]);
    EXPECT_EQ(0, chainOut().missing56);
    // Every seventh tracker call fails: the frames of that call have no tracks, nothing is held
    // back.
    EXPECT_GT(chainOut().typeCount[62], total / 2);
    EXPECT_LT(chainOut().typeCount[62], total);
    EXPECT_GT(libs().odProcess.load(), 0) << "the detector ran";
    EXPECT_EQ(total, libs().movProcess.load());
    EXPECT_EQ(total, libs().tbaProcess.load());
}

}  // namespace
}  // namespace kvalgs
