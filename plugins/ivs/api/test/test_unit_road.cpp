// The road from inside: pools around refused and failed frames, bindings, repeated set-ups,
// releases after a camera left, packing limits, cached configuration and broken invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/path/CameraPath.h"
#include "platform/path/TestRoot.h"
#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/api/src/zvivs_ids_inner.h"
#include "plugins/ivs/api/test/cmd_fixture.h"
#include "plugins/ivs/api/test/ivs_test_algs.h"
#include "plugins/ivs/api/test/ivs_test_host.h"
#include "plugins/ivs/links/zvivs_sdk_attr_copy.h"

extern "C" IvsTestProbe* ZVIVS_TEST_Probe(void);

namespace ivstest {
namespace {

class IvsUnitRoad : public ::testing::Test {
protected:
    void SetUp() override {
        IvsTestProbe* p = ZVIVS_TEST_Probe();
        for (int i = 0; i < 17; ++i)
            p->creates[i] = p->soluControls[i] = p->lastSoluFunc[i] = p->controls[i] = 0;
        p->movObjects = p->tracksFromMov = p->tbaAlerts = p->tbaGroupAlert = p->tbaCargo =
            p->failCreate = 0;
        p->trajectoryLen = 1;
        installConfig(m_edit, m_pipelineEdit);
        ASSERT_EQ(ZVIVS_IDS_VdsInit(), 0);
        m_host = std::make_unique<Host>(linkedEntries());
    }
    void TearDown() override {
        m_host.reset();
        EXPECT_EQ(ZVIVS_IDS_VdsUnInit(), 0);
    }
    ivs_handle_t* ready(int32_t cameras = 2) {
        ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, cameras);
        EXPECT_NE(h, nullptr);
        if (h) {
            EXPECT_EQ(m_host->setUp(h), 0);
        }
        return h;
    }
    // Restarts with the CNN detector giving out its instance segmentation, then readies two
    // cameras.
    ivs_handle_t* readyWithSegmentation() {
        m_edit = [](std::string& cfg) {
            std::string cnn =
                "\"alg_name\": \"od_ivs_cnn\", \"model_path\": \"od_ivs_cnn.model\", "
                "\"batch_size\": 4, \"is_output\": 0";
            cfg.replace(
                cfg.find(cnn), cnn.size(),
                "\"alg_name\": \"od_ivs_cnn\", \"is_output\": 1, \"output_instanceSegInfo\": 1");
        };
        TearDown();
        SetUp();
        return ready(2);
    }
    int done() { return m_host->released().done.load(); }
    int releases() { return m_host->released().total.load(); }
    static uint32_t count(ZVIVS_SDK_Osa_QueHndl q) { return q ? ZVIVS_SDK_Osa_QueGetCount(q) : 0; }

    kv::test::ScopedCameraRoot m_root;
    std::function<void(std::string&)> m_edit;
    std::function<void(std::string&)> m_pipelineEdit;
    std::unique_ptr<Host> m_host;
};

// A result of one object with the given id, everything else zero: what a packer starts from
// before it hangs the object's attributes on.
void oneObjectResult(zvivs_pub_obj_info_t* o, zvivs_vds_result_t* res, uint32_t id) {
    memset(o, 0, sizeof(*o));
    o->id = id;
    memset(res, 0, sizeof(*res));
    res->obj_ptr = o;
    res->obj_nr = 1;
}

TEST_F(IvsUnitRoad, PoolsAreSizedFromThePipelineAndComeBackWhole) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    EXPECT_EQ(obj->pipe_depth, 4);
    EXPECT_EQ(obj->cfg.extend_queue_len, 12);
    EXPECT_EQ(obj->result_nr, 32u);
    EXPECT_EQ(obj->frame_nr, 32u);
    uint32_t idle = count(obj->rq.idle), pics = count(obj->fq.pic.que),
             nodes = count(obj->fq.rb_node.que);
    uint32_t base = count(obj->rq.base_attr.que);
    Picture* first = m_host->picture(0, 5);
    ASSERT_EQ(m_host->submit(h, {first}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 1; }));
    // A duplicate of a frame in flight is refused before it takes anything.
    uint32_t pics1 = count(obj->fq.pic.que), nodes1 = count(obj->fq.rb_node.que);
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 5)}), 0);
    EXPECT_EQ(releases(), 1);
    EXPECT_EQ(count(obj->fq.pic.que), pics1);
    EXPECT_EQ(count(obj->fq.rb_node.que), nodes1);
    EXPECT_EQ(m_host->drainOnce(h), 1);
    EXPECT_EQ(count(obj->rq.idle), idle);
    EXPECT_EQ(count(obj->fq.pic.que), pics);
    EXPECT_EQ(count(obj->fq.rb_node.que), nodes);
    EXPECT_EQ(count(obj->rq.base_attr.que), base);
}

int32_t refusePutData(zvivs_sdk_container_ops_t*, void*, uint32_t, const zvivs_sdk_frame_desc_t*) {
    return -1;
}

// Takes `n` arenas of the pool and puts them back: true when all `n` were there. A missing one
// would keep the taking thread waiting: a spare arena put in ends that wait.
bool poolHoldsAll(ZVIVS_SDK_Utils_ArenaPoolHndl pool, uint32_t n) {
    std::mutex m;
    std::vector<ZVIVS_SDK_Utils_ArenaHndl> taken;
    std::thread taker([&] {
        for (uint32_t i = 0; i < n; ++i) {
            ZVIVS_SDK_Utils_ArenaHndl a = nullptr;
            ZVIVS_SDK_Utils_ArenaPool_Get(pool, &a);
            std::lock_guard<std::mutex> g(m);
            taken.push_back(a);
        }
    });
    const bool all = waitFor(
        [&] {
            std::lock_guard<std::mutex> g(m);
            return taken.size() == n;
        },
        10000);
    ZVIVS_SDK_Utils_ArenaHndl spare = nullptr;
    if (!all) {
        ZVIVS_SDK_Utils_ArenaPrm prm;
        memset(&prm, 0, sizeof(prm));
        snprintf(prm.name, sizeof(prm.name), "spare");
        EXPECT_EQ(ZVIVS_SDK_Utils_Arena_Create(&spare, &prm), 0);
        ZVIVS_SDK_Utils_ArenaPool_Put(pool, spare);
    }
    taker.join();
    for (ZVIVS_SDK_Utils_ArenaHndl a : taken)
        if (a != spare) ZVIVS_SDK_Utils_ArenaPool_Put(pool, a);
    if (spare) ZVIVS_SDK_Utils_Arena_Destroy(spare);
    return all;
}

// The pool depths: without a pipeline depth the result count is (cameras + 16) times the queue
// factor (at least 1) and the frame count 16 per camera; with a depth both are cameras times
// (depth + extra length). Built again on a set-up handle whose queues are rebuilt each time.
// A pipeline of one stage (the detector with motion detection beside it) is one picture deep: the
// extra queue length is the remaining 15.
TEST_F(IvsUnitRoad, AOneStagePipelineLeavesFifteenExtraPictures) {
    m_pipelineEdit = [](std::string& p) {
        const std::string motion =
            "\"ZVIVS_VDS_ALGID_MOTION_DETECTION\", \"linkmode\": 1, \"runmode\": 0, \"cpuId\": -1 "
            "}";
        const size_t from = p.find(motion);
        ASSERT_NE(from, std::string::npos);
        const size_t begin = from + motion.size();
        const size_t end = p.find("\n      ]", begin);
        ASSERT_NE(end, std::string::npos);
        p.erase(begin, end - begin);
    };
    TearDown();
    SetUp();
    ivs_handle_t* h = ready(2);
    ASSERT_NE(h, nullptr);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    EXPECT_EQ(obj->pipe_depth, 1);
    EXPECT_EQ(obj->cfg.extend_queue_len, 15);
}

TEST_F(IvsUnitRoad, PoolDepthsFollowThePipelineDepthOrTheQueueFactor) {
    ivs_handle_t* h = ready(4);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const int32_t depth = obj->pipe_depth, extra = obj->cfg.extend_queue_len,
                  factor = obj->cfg.queue_len_factor;
    struct Case {
        int32_t depth, extra, factor;
        uint32_t results, frames;
    } cases[] = {
        {0, 12, 0, 20, 64}, {0, 12, 3, 60, 64}, {0, 12, -2, 20, 64},
        {3, 12, 1, 60, 60}, {3, 2, 5, 20, 20},
    };
    for (const Case& c : cases) {
        ZVIVS_IDS_DestroyResultQues(obj);
        obj->pipe_depth = c.depth;
        obj->cfg.extend_queue_len = c.extra;
        obj->cfg.queue_len_factor = c.factor;
        ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0) << c.depth << "/" << c.factor;
        EXPECT_EQ(obj->result_nr, c.results) << c.depth << "/" << c.factor;
        EXPECT_EQ(obj->frame_nr, c.frames) << c.depth << "/" << c.factor;
        EXPECT_EQ(count(obj->rq.idle), c.results);
        EXPECT_EQ(count(obj->fq.pic.que), c.frames);
    }
    ZVIVS_IDS_DestroyResultQues(obj);
    obj->pipe_depth = depth;
    obj->cfg.extend_queue_len = extra;
    obj->cfg.queue_len_factor = factor;
    ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
}

// The alert records and the alert-object pool come with the rule engine or FAOA, either alone,
// and only when both are left out does the handle go without them.
TEST_F(IvsUnitRoad, AlertPoolsComeWithTheEngineOrFaoa) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const int64_t func = obj->caps.func_mask;
    const uint64_t algs = obj->cfg_alg_mask[0];
    const uint64_t tba = 1ull << ZVIVS_VDS_ALGID_TBA, faoa = 1ull << ZVIVS_VDS_ALGID_FAOA;
    struct Case {
        uint64_t excluded;
        bool pools;
    } cases[] = {{faoa, true}, {tba, true}, {tba | faoa, false}};
    obj->caps.func_mask = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.excluded);
        ZVIVS_IDS_DestroyResultQues(obj);
        obj->cfg_alg_mask[0] = (algs & ~(tba | faoa)) | c.excluded;
        ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
        EXPECT_EQ(obj->rq.alerts != nullptr, c.pools);
        EXPECT_EQ(obj->rq.alert_ext_obj.que != nullptr, c.pools);
    }
    ZVIVS_IDS_DestroyResultQues(obj);
    obj->caps.func_mask = func;
    obj->cfg_alg_mask[0] = algs;
    ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
}

// Both ways of fetching against three queued results: the wanted count, the caller's room, the
// end flag, and the empty queue; each release gives one picture back and one element to idle.
// The custom attribute pool exists only for the configured scene function 8 with sub-function 16;
// the per-frame input pools only for scene function 8, each by its bit of the per-frame mask.
TEST_F(IvsUnitRoad, PoolsThatExistOnlyUnderTheirConfiguration) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const zvivs_ids_cfg_t saved = obj->cfg;
    struct Case {
        int32_t useScene, func, subFunc, perFrame;
        bool custom, inOd, inOt;
    } cases[] = {
        {1, 8, 16, 0x30, true, true, true},
        {0, 8, 16, 0x10, false, true, false},
        {1, 9, 16, 0x30, false, false, false},
        {1, 8, 15, 0x20, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.useScene << "/" << c.func << "/" << c.subFunc << "/" << c.perFrame);
        ZVIVS_IDS_DestroyResultQues(obj);
        obj->cfg.use_alg_scene = c.useScene;
        obj->cfg.alg_scene_func = c.func;
        obj->cfg.alg_scene_sub_func = c.subFunc;
        obj->cfg.perframe_result_alg_mask = c.perFrame;
        ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
        ZVIVS_SDK_Osa_QueHndl custom = obj->rq.attr ? obj->rq.attr->custom.que : nullptr;
        EXPECT_EQ(custom != nullptr, c.custom);
        if (custom) {
            EXPECT_EQ(count(custom), obj->result_nr * (uint32_t)obj->max_out_obj_num);
        }
        EXPECT_EQ(obj->fq.in_od.que != nullptr, c.inOd);
        EXPECT_EQ(obj->fq.in_ot.que != nullptr, c.inOt);
        if (c.inOt) {
            EXPECT_EQ(count(obj->fq.in_ot.que), obj->frame_nr);
        }
    }
    ZVIVS_IDS_DestroyResultQues(obj);
    obj->cfg = saved;
    ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
}

// Picture input adds the per-frame rule configurations, the algorithm-common records and the
// arena pool; each rule record of a configuration has its base buffer and eight function buffers
// of its own, laid out one after the other.
TEST_F(IvsUnitRoad, PictureInputPoolsAndTheirRuleBuffers) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    EXPECT_EQ(obj->fq.rule_cfg.que, nullptr) << "video input has no per-frame rules";
    EXPECT_EQ(obj->arena_pool, nullptr);
    const int32_t source = obj->caps.source_mode;
    ZVIVS_IDS_DestroyResultQues(obj);
    obj->caps.source_mode = ZVIVS_SOURCE_PICTURE;
    ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
    EXPECT_NE(obj->arena_pool, nullptr);
    ASSERT_NE(obj->fq.alg_comm.que, nullptr);
    EXPECT_EQ(count(obj->fq.alg_comm.que), obj->frame_nr);
    ASSERT_NE(obj->fq.rule_cfg.que, nullptr);
    EXPECT_EQ(count(obj->fq.rule_cfg.que), obj->frame_nr);
    // The first and the last rule of the first and the last configuration: own buffers each.
    const size_t perRule = obj->rule_base_size + 8 * (size_t)obj->func_info_size;
    const uint32_t cfgs[2] = {0, obj->frame_nr - 1};
    const int32_t rules[2] = {0, obj->caps.max_alert_nr - 1};
    std::vector<const uint8_t*> bases;
    for (uint32_t i : cfgs) {
        const auto* rc = reinterpret_cast<const zvivs_ids_rule_frame_t*>(
            obj->fq.rule_cfg.elems + (size_t)i * obj->fq.rule_cfg.elem_size);
        EXPECT_EQ(rc->byte_size, 128u);
        ASSERT_NE(rc->rules, nullptr);
        for (int32_t k : rules) {
            const auto* base = static_cast<const uint8_t*>(rc->rules[k].base_info);
            ASSERT_NE(base, nullptr);
            for (const uint8_t* other : bases)
                EXPECT_GE(base > other ? (size_t)(base - other) : (size_t)(other - base), perRule)
                    << i << "/" << k;
            bases.push_back(base);
            for (int j = 0; j < 8; ++j)
                EXPECT_EQ(rc->rules[k].function_info_ptr[j],
                          base + obj->rule_base_size + (size_t)j * obj->func_info_size)
                    << i << "/" << k << "/" << j;
        }
    }
    ZVIVS_IDS_DestroyResultQues(obj);
    obj->caps.source_mode = source;
    ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
}

// In picture input every frame takes an arena of the handle's pool and the release of its result
// gives it back: the pool hands out the arena put back last, so frame after frame takes the same
// one, and more frames than the pool holds pass one after the other.
TEST_F(IvsUnitRoad, AReleasedFrameGivesItsArenaBackToThePool) {
    m_edit = [](std::string& cfg) { setKey(cfg, "caps", "source_mode", "3"); };
    TearDown();
    SetUp();
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2, nullptr, ZVIVS_SOURCE_PICTURE);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(m_host->setUp(h), 0);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    ASSERT_EQ(obj->caps.source_mode, ZVIVS_SOURCE_PICTURE);
    ASSERT_NE(obj->arena_pool, nullptr);
    void* first = nullptr;
    for (uint32_t f = 1; f <= obj->frame_nr + 1; ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(m_host->submit(h, {m_host->picture(0, f)}), 0);
        ASSERT_TRUE(waitFor([&] { return done() == (int)f; }));
        void* arena = nullptr;
        EXPECT_EQ(m_host->drainOnce(h, nullptr,
                                    [&](const zvivs_vds_result_t* r) {
                                        const auto* msg =
                                            reinterpret_cast<const zvivs_ids_pic_msg_t*>(
                                                reinterpret_cast<const uint8_t*>(r->image) -
                                                offsetof(zvivs_ids_pic_msg_t, v2));
                                        arena = msg->ext.arena;
                                    }),
                  1);
        ASSERT_NE(arena, nullptr) << "the frame carried an arena";
        if (!first) first = arena;
        ASSERT_EQ(arena, first) << "the arena of the frame before came back";
    }
    EXPECT_EQ(releases(), (int)obj->frame_nr + 1);
}

// Picture input: a picture refused while its frame is in flight, and the pictures of a call the
// container refuses, give their arenas back; the host's picture keeps its own extension pointer.
TEST_F(IvsUnitRoad, RefusedPicturesGiveTheirArenasBack) {
    m_edit = [](std::string& cfg) { setKey(cfg, "caps", "source_mode", "3"); };
    TearDown();
    SetUp();
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2, nullptr, ZVIVS_SOURCE_PICTURE);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(m_host->setUp(h), 0);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    ASSERT_NE(obj->arena_pool, nullptr);
    int hostExt = 0;
    Picture* first = m_host->picture(0, 1);
    first->pic.pic_ext = &hostExt;
    ASSERT_EQ(m_host->submit(h, {first}), 0);
    EXPECT_EQ(first->pic.pic_ext, &hostExt) << "the host's record is given back as it was";
    ASSERT_TRUE(waitFor([&] { return done() == 1; }));
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1)}), 0) << "in flight: handed back";
    EXPECT_EQ(releases(), 1);
    EXPECT_EQ(m_host->drainOnce(h), 1);
    EXPECT_TRUE(poolHoldsAll(obj->arena_pool, obj->frame_nr));

    zvivs_sdk_container_ops_t* real = obj->container;
    zvivs_sdk_container_ops_t fake = *real;
    fake.PutData = refusePutData;
    obj->container = &fake;
    EXPECT_EQ(m_host->submit(h, {m_host->picture(0, 2), m_host->picture(1, 2)}), -1);
    obj->container = real;
    EXPECT_EQ(releases(), 4);
    EXPECT_TRUE(poolHoldsAll(obj->arena_pool, obj->frame_nr));
}

// A frame's own region filter travels with the frame and goes back to its pool once the frame is
// through, frame after frame (more frames than the pool holds).
TEST_F(IvsUnitRoad, AFramesRegionFilterGoesBackOnceTheFrameIsThrough) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const uint32_t regions = count(obj->fq.region.que);
    ASSERT_GT(regions, 0u);
    zvivs_ids_area_list_t detect;
    memset(&detect, 0, sizeof(detect));
    detect.polygon_nr = 1;
    detect.polygons[0].point_nr = 2;
    detect.polygons[0].points[0] = {10, 10};
    detect.polygons[0].points[1] = {100, 100};
    uint8_t host[48] = {};
    const zvivs_ids_area_list_t* d = &detect;
    const int32_t camera = 0, type = 2;
    memcpy(host + 8, &d, sizeof(d));
    memcpy(host + 24, &camera, 4);
    memcpy(host + 40, &type, 4);
    zvivs_vds_per_frame_cfg_t pfc;
    memset(&pfc, 0, sizeof(pfc));
    pfc.type = ZVIVS_PER_FRAME_CFG_TYPE;
    pfc.region_filter = host;
    for (uint32_t f = 1; f <= regions + 1; ++f) {
        SCOPED_TRACE(f);
        Picture* p = m_host->picture(0, f);
        p->pic.per_frame_cfg = &pfc;
        ASSERT_EQ(m_host->submit(h, {p}), 0);
        ASSERT_TRUE(waitFor([&] { return done() == (int)f; }));
        EXPECT_EQ(m_host->drainOnce(h), 1);
        ASSERT_TRUE(waitFor([&] { return count(obj->fq.region.que) == regions; }))
            << "the frame's filter came back";
    }
}

// A result names its picture's camera, frame and both halves of its time stamp.
TEST_F(IvsUnitRoad, AResultCarriesItsPicturesCameraFrameAndTimeStamp) {
    ivs_handle_t* h = ready(2);
    Picture* pic = m_host->picture(1, 9);
    pic->pic.timestamp_low = 0x89ABCDEFu;
    pic->pic.timestamp_hight = 0x17u;
    ASSERT_EQ(m_host->submit(h, {pic}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 1; }));
    int32_t n = 1;
    zvivs_vds_result_t** arr = nullptr;
    ASSERT_EQ(h->GetResults(h, &n, &arr), 0);
    ASSERT_EQ(n, 1);
    zvivs_vds_result_t* r = arr[0];
    EXPECT_EQ(r->camera_id, 1u);
    EXPECT_EQ(r->frame_id, 9u);
    EXPECT_EQ(r->timestamp_low, 0x89ABCDEFu);
    EXPECT_EQ(r->timestamp_hight, 0x17u);
    ASSERT_EQ(h->ReleaseResults(h, 1, &r), 0);
}

TEST_F(IvsUnitRoad, FetchingCountsEndFlagsAndTheEmptyQueue) {
    ivs_handle_t* h = ready(4);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const uint32_t idle = count(obj->rq.idle);
    auto queueThree = [&](uint32_t first) {
        const int before = done();
        ASSERT_EQ(m_host->submit(h, {m_host->picture(0, first), m_host->picture(1, first),
                                     m_host->picture(2, first)}),
                  0);
        ASSERT_TRUE(waitFor([&] { return done() == before + 3; }));
        ASSERT_EQ(count(obj->rq.using_), 3u);
    };
    auto releaseAll = [&](zvivs_vds_result_t** r, int32_t n) {
        const int before = releases();
        ASSERT_EQ(h->ReleaseResults(h, n, r), 0);
        EXPECT_EQ(releases(), before + n) << "one picture back per result";
    };
    struct Want {
        int32_t nums, handed;
    } wants[] = {{0, 3}, {2, 2}, {5, 3}, {-1, 3}};
    uint32_t frame = 1;
    for (const Want& w : wants) {
        queueThree(frame++);
        int32_t n = w.nums;
        zvivs_vds_result_t** arr = nullptr;
        ASSERT_EQ(h->GetResults(h, &n, &arr), 0) << w.nums;
        EXPECT_EQ(n, w.handed) << w.nums;
        EXPECT_EQ(count(obj->rq.using_), 3u - (uint32_t)w.handed) << w.nums;
        std::vector<zvivs_vds_result_t*> mine(arr, arr + n);
        m_host->drainOnce(h);
        releaseAll(mine.data(), (int32_t)mine.size());
    }
    struct Room {
        int32_t room, stored, end;
    } rooms[] = {{2, 2, 0}, {3, 3, 1}, {5, 3, 1}, {0, 0, 0}, {-1, 0, 0}};
    for (const Room& r : rooms) {
        queueThree(frame++);
        zvivs_vds_result_t* res[5] = {};
        int32_t n = r.room, end = 7;
        ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0) << r.room;
        EXPECT_EQ(n, r.stored) << r.room;
        EXPECT_EQ(end, r.end) << r.room;
        releaseAll(res, n);
        m_host->drainOnce(h);
    }
    EXPECT_EQ(count(obj->rq.using_), 0u);
    int32_t n = 4, end = 7;
    zvivs_vds_result_t** arr = nullptr;
    zvivs_vds_result_t* res[1];
    EXPECT_EQ(h->GetResults(h, &n, &arr), ZVIVS_VDS_ENORESULT);
    EXPECT_EQ(n, 0);
    n = 1;
    EXPECT_EQ(h->GetResultsV2(h, &n, res, &end), ZVIVS_VDS_ENORESULT);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(h->ReleaseResults(h, 0, res), 0) << "nothing to give back";
    EXPECT_EQ(count(obj->rq.idle), idle);
}

// Rebuilds the result queues with their pools laid out for the algorithm mask given; answers the
// creation's status.
static int rebuildQueues(zvivs_ids_obj_t* obj, uint64_t mask) {
    ZVIVS_IDS_DestroyResultQues(obj);
    obj->cfg_alg_mask[0] = mask;
    return ZVIVS_IDS_CreateResultQues(obj);
}

// Text and fusion attributes of a frame's objects, packed from their metadata on a handle whose
// pools are rebuilt with the text recogniser and the fusion in its algorithms: every text entry
// of an object gives an attribute, a flagged vote candidate replaces its text, a fusion entry
// counts only when valid.
TEST_F(IvsUnitRoad, TextVotesAndFusionBecomeAttributesOfTheirObjects) {
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const uint64_t mask0 = obj->cfg_alg_mask[0];
    ASSERT_EQ(rebuildQueues(obj, mask0 & ~((1ull << ZVIVS_VDS_ALGID_RVFUSION) |
                                           (1ull << ZVIVS_VDS_ALGID_TR_VDS) |
                                           (1ull << ZVIVS_VDS_ALGID_OBJECT_MEASURE))),
              0);
    ASSERT_NE(obj->rq.attr, nullptr);
    ASSERT_NE(obj->rq.attr->text.que, nullptr);
    ASSERT_NE(obj->rq.attr->rvfusion.que, nullptr);
    ASSERT_NE(obj->rq.attr->measure.que, nullptr);
    auto put = [](std::vector<uint8_t>& b, size_t off, int32_t v) { memcpy(&b[off], &v, 4); };
    // Two text entries for object 5, one for object 9.
    std::vector<uint8_t> texts(4 + 3 * 164, 0);
    put(texts, 0, 3);
    const uint32_t ids[3] = {5, 9, 5};
    for (int k = 0; k < 3; ++k) {
        put(texts, 4 + k * 164, (int32_t)ids[k]);
        put(texts, 4 + k * 164 + 8, 100 + k);
        texts[4 + k * 164 + 28] = (uint8_t)('a' + k);
        put(texts, 4 + k * 164 + 156, 1 + k);
        put(texts, 4 + k * 164 + 160, 30 + k);
    }
    // A vote for object 9: its second candidate is flagged, with five characters.
    std::vector<uint8_t> vote(10284, 0);
    put(vote, 320 + 280, 1);
    put(vote, 320 + 272, 5);
    put(vote, 320 + 284, 77);
    for (int c = 0; c < 5; ++c) put(vote, 320 + 16 + c * 4, 'V' + c);
    put(vote, 10248, 2);
    put(vote, 10256, 9);
    std::vector<uint8_t> votes(24, 0);
    put(votes, 8, 1);
    const uint8_t* voteList = vote.data();
    memcpy(&votes[16], &voteList, sizeof(voteList));
    // Fusion: object 5's entry is not valid, object 9's is.
    std::vector<uint8_t> fusionEntries(2 * 328, 0);
    put(fusionEntries, 4, 5);
    put(fusionEntries, 328 + 4, 9);
    put(fusionEntries, 328 + 196, 1);
    put(fusionEntries, 328 + 24, 42);
    std::vector<uint8_t> fusion(24, 0);
    put(fusion, 8, 2);
    const uint8_t* fusionList = fusionEntries.data();
    memcpy(&fusion[16], &fusionList, sizeof(fusionList));

    std::vector<zvivs_pub_obj_info_t> objs(2);
    memset(objs.data(), 0, sizeof(zvivs_pub_obj_info_t) * objs.size());
    objs[0].id = 5;
    objs[1].id = 9;
    zvivs_vds_result_t res;
    memset(&res, 0, sizeof(res));
    res.obj_ptr = objs.data();
    res.obj_nr = 2;
    void* data[8] = {nullptr,      nullptr, fusion.data(), texts.data(),
                     votes.data(), nullptr, nullptr,       nullptr};
    ASSERT_EQ(ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res, data), 0);
    auto word = [](const zvivs_obj_attr_t* a, size_t off) {
        int32_t v;
        memcpy(&v, reinterpret_cast<const uint8_t*>(a) + off, 4);
        return v;
    };
    auto text = [](const zvivs_obj_attr_t* a) {
        const uint8_t* t;
        memcpy(&t, reinterpret_cast<const uint8_t*>(a) + 24, sizeof(t));
        return t;
    };
    ASSERT_EQ(objs[0].attr_num, 2) << "both text entries; the invalid fusion entry is left out";
    EXPECT_EQ(objs[0].attr_data[0]->attrType, (uint32_t)ZVIVS_OBJ_ATTR_TEXT);
    EXPECT_EQ(word(objs[0].attr_data[0], 8), 100);
    EXPECT_EQ(word(objs[0].attr_data[1], 8), 102);
    EXPECT_EQ(text(objs[0].attr_data[1])[0], 'c');
    EXPECT_EQ(word(objs[0].attr_data[1], 36), 3) << "the entry's text length";
    EXPECT_EQ(word(objs[0].attr_data[1], 32), 32);
    ASSERT_EQ(objs[1].attr_num, 2);
    EXPECT_EQ(objs[1].attr_data[0]->attrType, (uint32_t)ZVIVS_OBJ_ATTR_RV_FUSION);
    EXPECT_EQ(word(objs[1].attr_data[0], 16), 42);
    EXPECT_EQ(word(objs[1].attr_data[0], 52), 9);
    const zvivs_obj_attr_t* voted = objs[1].attr_data[1];
    EXPECT_EQ(voted->attrType, (uint32_t)ZVIVS_OBJ_ATTR_TEXT);
    EXPECT_EQ(word(voted, 36), 10) << "five characters of two bytes";
    EXPECT_EQ(word(voted, 32), 77);
    uint16_t first, sixth;
    memcpy(&first, text(voted), 2);
    memcpy(&sixth, text(voted) + 10, 2);
    EXPECT_EQ(first, (uint16_t)'V');
    EXPECT_EQ(sixth, 0);
    // Object 7: a vote candidate of 70 characters keeps the 64 its buffer has room for, and its
    // measurement record becomes an attribute of its own, copied whole.
    std::vector<uint8_t> text7(4 + 164, 0), vote7(10284, 0), votes7(24, 0), measures(16, 0),
        record7(2 * 128, 0);
    put(text7, 0, 1);
    put(text7, 4, 7);
    put(vote7, 280, 1);
    put(vote7, 272, 70);
    for (int c = 0; c < 64; ++c) put(vote7, 16 + c * 4, 'a' + c % 26);
    put(vote7, 10248, 1);
    put(vote7, 10256, 7);
    put(votes7, 8, 1);
    const uint8_t* vote7List = vote7.data();
    memcpy(&votes7[16], &vote7List, sizeof(vote7List));
    put(record7, 24, 8);
    put(record7, 128 + 24, 7);
    put(record7, 128 + 100, 1234);
    put(measures, 4, 2);
    const uint8_t* records = record7.data();
    memcpy(&measures[8], &records, sizeof(records));
    zvivs_pub_obj_info_t o7;
    zvivs_vds_result_t res7;
    oneObjectResult(&o7, &res7, 7);
    void* data7[8] = {nullptr,       nullptr,         nullptr, text7.data(),
                      votes7.data(), measures.data(), nullptr, nullptr};
    ASSERT_EQ(ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res7, data7), 0);
    ASSERT_EQ(o7.attr_num, 2);
    EXPECT_EQ(o7.attr_data[0]->attrType, (uint32_t)ZVIVS_OBJ_ATTR_TEXT);
    EXPECT_EQ(word(o7.attr_data[0], 36), 128) << "64 characters of two bytes";
    uint16_t last;
    memcpy(&last, text(o7.attr_data[0]) + 126, 2);
    EXPECT_EQ(last, (uint16_t)('a' + 63 % 26));
    EXPECT_EQ(o7.attr_data[1]->attrType, (uint32_t)ZVIVS_OBJ_ATTR_MEASURE);
    EXPECT_EQ(word(o7.attr_data[1], 24), 7);
    EXPECT_EQ(word(o7.attr_data[1], 100), 1234);
    objs.push_back(o7);
    for (zvivs_pub_obj_info_t& o : objs)
        for (int32_t k = 0; k < o.attr_num; ++k) {
            const uint32_t type = o.attr_data[k]->attrType;
            ZVIVS_SDK_Osa_QuePut(type == ZVIVS_OBJ_ATTR_TEXT      ? obj->rq.attr->text.que
                                 : type == ZVIVS_OBJ_ATTR_MEASURE ? obj->rq.attr->measure.que
                                                                  : obj->rq.attr->rvfusion.que,
                                 o.attr_data[k], 0);
        }
    ASSERT_EQ(rebuildQueues(obj, mask0), 0);
}

// A text element that an earlier record left full of its words is cleared before it is filled
// again: only the entry's fields and the element's own text buffer are there.
TEST_F(IvsUnitRoad, AReusedTextElementKeepsNothingOfItsLastUse) {
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const uint64_t mask0 = obj->cfg_alg_mask[0];
    ASSERT_EQ(rebuildQueues(obj, mask0 & ~(1ull << ZVIVS_VDS_ALGID_TR_VDS)), 0);
    ASSERT_NE(obj->rq.attr, nullptr);
    zvivs_ids_pool_t& pool = obj->rq.attr->text;
    ASSERT_NE(pool.que, nullptr);
    for (uint32_t k = 0; k < pool.count; ++k) {
        uint8_t* e = pool.elems + static_cast<size_t>(k) * pool.elem_size;
        std::vector<uint8_t> keep(e + 24, e + 32);  // the element's text buffer stays its own
        memset(e, 0xEE, 256);
        memcpy(e + 24, keep.data(), keep.size());
    }
    std::vector<uint8_t> texts(4 + 164, 0);
    const int32_t one = 1, id = 6, word = 41;
    memcpy(&texts[0], &one, 4);
    memcpy(&texts[4], &id, 4);
    memcpy(&texts[4 + 8], &word, 4);
    texts[4 + 28] = 'x';
    zvivs_pub_obj_info_t o;
    zvivs_vds_result_t res;
    oneObjectResult(&o, &res, 6);
    void* data[8] = {nullptr, nullptr, nullptr, texts.data(), nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res, data), 0);
    ASSERT_EQ(o.attr_num, 1);
    const auto* a = reinterpret_cast<const uint8_t*>(o.attr_data[0]);
    int32_t w8;
    memcpy(&w8, a + 8, 4);
    EXPECT_EQ(w8, 41);
    for (size_t off : {12u, 20u, 40u, 100u, 143u, 160u, 255u})
        EXPECT_EQ(a[off], 0) << "byte " << off << " of the last use";
    const uint8_t* buf;
    memcpy(&buf, a + 24, sizeof(buf));
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf[0], 'x');
    ZVIVS_SDK_Osa_QuePut(pool.que, o.attr_data[0], 0);
    // Without any attribute pool no packer runs, and the call answers 0.
    ASSERT_EQ(rebuildQueues(obj, ~0ull), 0);
    ASSERT_EQ(obj->rq.attr, nullptr);
    o.attr_num = 0;
    EXPECT_EQ(ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res, data), 0);
    EXPECT_EQ(o.attr_num, 0);
    ASSERT_EQ(rebuildQueues(obj, mask0), 0);
}

// Feature vectors of a frame's objects, from the feature list and the feature array: each object
// takes the first list entry and the first array entry with its id, with the version block of
// the entry's kind. A list entry without a feature ends the list walk of every object; an array
// entry without its memory information, or an array of kind 2, gives nothing.
TEST_F(IvsUnitRoad, FeatureListAndArrayBecomeFeatureAttributes) {
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const uint64_t mask0 = obj->cfg_alg_mask[0];
    ASSERT_EQ(rebuildQueues(obj, mask0 & ~(1ull << ZVIVS_VDS_ALGID_CBIR_P)), 0);
    ASSERT_NE(obj->rq.attr, nullptr);
    ASSERT_NE(obj->rq.attr->cbir.que, nullptr);
    auto put = [](std::vector<uint8_t>& b, size_t off, int32_t v) { memcpy(&b[off], &v, 4); };
    auto ptr = [](std::vector<uint8_t>& b, size_t off, const void* p) {
        memcpy(&b[off], &p, sizeof(p));
    };
    const std::vector<uint8_t> bytes9 = {1, 2, 3, 4, 5, 6}, bytes5 = {9, 8, 7}, arr5 = {4, 4, 4, 4};
    std::vector<uint8_t> feat9(16, 0), feat5(16, 0);
    put(feat9, 4, 6);
    ptr(feat9, 8, bytes9.data());
    put(feat5, 4, 3);
    ptr(feat5, 8, bytes5.data());
    // List entries: object 9 of kind 1, then object 5 of kind 0, each with its two version blocks.
    auto listEntry = [&](int32_t id, std::vector<uint8_t>* feat, int32_t kind, uint8_t tag) {
        std::vector<uint8_t> e(64, 0);
        put(e, 0, id);
        for (int b = 0; b < 8; ++b) e[4 + b] = static_cast<uint8_t>(tag + b);
        if (feat) ptr(e, 16, feat->data());
        for (int b = 0; b < 16; ++b) {
            e[24 + b] = static_cast<uint8_t>(0xA0 + b);
            e[40 + b] = static_cast<uint8_t>(0xB0 + b);
        }
        put(e, 56, kind);
        return e;
    };
    std::vector<uint8_t> e9 = listEntry(9, &feat9, 1, 0x10), e5 = listEntry(5, &feat5, 0, 0x20);
    auto listOf = [&](const std::vector<std::vector<uint8_t>*>& entries) {
        std::vector<uint8_t> l(16 + 8 * entries.size(), 0);
        put(l, 8, static_cast<int32_t>(entries.size()));
        for (size_t k = 0; k < entries.size(); ++k) ptr(l, 16 + 8 * k, entries[k]->data());
        return l;
    };
    // The array: object 5 with its feature and memory information; kind 0 for all entries.
    int memInfo = 0;
    std::vector<uint8_t> arrEntries(3 * 56, 0), arr(52, 0);
    put(arrEntries, 0, 5);
    ptr(arrEntries, 8, arr5.data());
    put(arrEntries, 16, 4);
    ptr(arrEntries, 24, &memInfo);
    for (int b = 0; b < 8; ++b) arrEntries[40 + b] = static_cast<uint8_t>(0x30 + b);
    put(arrEntries, 56, 9);  // object 9's entry has no memory information
    ptr(arrEntries, 56 + 8, arr5.data());
    put(arrEntries, 56 + 16, 4);
    put(arrEntries, 112, 9);  // only the first entry of an object counts
    ptr(arrEntries, 112 + 8, arr5.data());
    put(arrEntries, 112 + 16, 4);
    ptr(arrEntries, 112 + 24, &memInfo);
    put(arr, 0, 3);
    ptr(arr, 8, arrEntries.data());
    for (int b = 0; b < 16; ++b) {
        arr[16 + b] = static_cast<uint8_t>(0xC0 + b);
        arr[32 + b] = static_cast<uint8_t>(0xD0 + b);
    }
    put(arr, 48, 0);

    struct Frame {
        std::vector<zvivs_pub_obj_info_t> objs;
        zvivs_vds_result_t res;
    };
    auto pack = [&](Frame& f, void* list, void* array) {
        f.objs.assign(2, zvivs_pub_obj_info_t{});
        memset(f.objs.data(), 0, sizeof(zvivs_pub_obj_info_t) * 2);
        f.objs[0].id = 5;
        f.objs[0].type = 3;
        f.objs[0].sub_type = 2;
        f.objs[1].id = 9;
        f.objs[1].type = 1;
        memset(&f.res, 0, sizeof(f.res));
        f.res.obj_ptr = f.objs.data();
        f.res.obj_nr = 2;
        void* data[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, list, array};
        return ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &f.res, data);
    };
    auto feature = [](const zvivs_pub_obj_info_t& o, int32_t k) {
        return reinterpret_cast<const zvivs_attr_feature_t*>(o.attr_data[k]);
    };
    auto giveBack = [&](Frame& f) {
        for (zvivs_pub_obj_info_t& o : f.objs)
            for (int32_t k = 0; k < o.attr_num; ++k)
                ZVIVS_SDK_Osa_QuePut(obj->rq.attr->cbir.que, o.attr_data[k], 0);
    };

    std::vector<uint8_t> list = listOf({&e9, &e5});
    Frame f;
    ASSERT_EQ(pack(f, list.data(), arr.data()), 0);
    ASSERT_EQ(f.objs[0].attr_num, 2) << "its list entry and its array entry";
    const zvivs_attr_feature_t* a = feature(f.objs[0], 0);
    EXPECT_EQ(a->byte_size, 128u);
    EXPECT_EQ(a->attrType, (uint32_t)ZVIVS_OBJ_ATTR_FEATURE);
    EXPECT_EQ(a->obj_type, 3);
    EXPECT_EQ(a->sub_type, 2);
    EXPECT_EQ(a->length, 3);
    EXPECT_EQ(std::vector<uint8_t>(a->feature, a->feature + 3), bytes5);
    EXPECT_NE(a->feature, bytes5.data()) << "a copy of its own";
    EXPECT_EQ(a->one, 1);
    EXPECT_EQ(a->kind, 0);
    ASSERT_NE(a->version, nullptr);
    EXPECT_EQ(a->version[0], 0xA0) << "the kind-0 block of the entry";
    EXPECT_EQ(a->version[15], 0xAF);
    EXPECT_EQ(a->word52[0], 0x20);
    EXPECT_EQ(a->word52[7], 0x27);
    const zvivs_attr_feature_t* b = feature(f.objs[0], 1);
    EXPECT_EQ(b->length, 4);
    EXPECT_EQ(std::vector<uint8_t>(b->feature, b->feature + 4), arr5);
    EXPECT_EQ(b->version[0], 0xC0) << "the array's kind-0 block";
    EXPECT_EQ(b->word52[0], 0x30);
    ASSERT_EQ(f.objs[1].attr_num, 1) << "its first array entry has no memory information";
    const zvivs_attr_feature_t* c = feature(f.objs[1], 0);
    EXPECT_EQ(c->obj_type, 1);
    EXPECT_EQ(c->kind, 1);
    EXPECT_EQ(c->length, 6);
    EXPECT_EQ(std::vector<uint8_t>(c->feature, c->feature + 6), bytes9);
    EXPECT_EQ(c->version[0], 0xB0) << "the kind-1 block of the entry";
    EXPECT_EQ(c->word52[0], 0x10);
    giveBack(f);

    // A first list entry without a feature ends every object's list walk; the array still counts.
    std::vector<uint8_t> hollow = listEntry(9, nullptr, 0, 0x40);
    std::vector<uint8_t> stopped = listOf({&hollow, &e5});
    Frame g;
    ASSERT_EQ(pack(g, stopped.data(), arr.data()), 0);
    ASSERT_EQ(g.objs[0].attr_num, 1);
    EXPECT_EQ(feature(g.objs[0], 0)->word52[0], 0x30) << "the array entry";
    EXPECT_EQ(g.objs[1].attr_num, 0);
    giveBack(g);
    // A list entry of kind 2 ends the walk too, and an array of kind 2 gives nothing.
    std::vector<uint8_t> kind2 = listEntry(7, &feat9, 2, 0x50);
    std::vector<uint8_t> list2 = listOf({&kind2, &e5});
    put(arr, 48, 2);
    Frame k;
    ASSERT_EQ(pack(k, list2.data(), arr.data()), 0);
    EXPECT_EQ(k.objs[0].attr_num, 0);
    EXPECT_EQ(k.objs[1].attr_num, 0);

    ASSERT_EQ(rebuildQueues(obj, mask0), 0);
}

// Plates of an object, the first valid fusion entry, the last matching vote and the first of
// several feature entries: the choices between entries and the placements of the plate record.
TEST_F(IvsUnitRoad, EachPackerTakesItsEntriesInTheirOrder) {
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const uint64_t mask0 = obj->cfg_alg_mask[0];
    const int32_t rel0 = obj->caps.support_rel_coordinate;
    ASSERT_EQ(
        rebuildQueues(
            obj, mask0 & ~((1ull << ZVIVS_VDS_ALGID_VPR) | (1ull << ZVIVS_VDS_ALGID_RVFUSION) |
                           (1ull << ZVIVS_VDS_ALGID_TR_VDS) | (1ull << ZVIVS_VDS_ALGID_CBIR_P))),
        0);
    ASSERT_NE(obj->rq.attr, nullptr);
    zvivs_ids_obj_attr_t* a = obj->rq.attr;
    ASSERT_NE(a->plate.que, nullptr);
    auto put = [](std::vector<uint8_t>& b, size_t off, int32_t v) { memcpy(&b[off], &v, 4); };
    auto put16 = [](std::vector<uint8_t>& b, size_t off, int16_t v) { memcpy(&b[off], &v, 2); };
    auto put64 = [](std::vector<uint8_t>& b, size_t off, uint64_t v) { memcpy(&b[off], &v, 8); };
    auto ptr = [](std::vector<uint8_t>& b, size_t off, const void* p) {
        memcpy(&b[off], &p, sizeof(p));
    };
    auto word = [](const zvivs_obj_attr_t* at, size_t off) {
        int32_t v;
        memcpy(&v, reinterpret_cast<const uint8_t*>(at) + off, 4);
        return v;
    };
    auto word64 = [](const zvivs_obj_attr_t* at, size_t off) {
        uint64_t v;
        memcpy(&v, reinterpret_cast<const uint8_t*>(at) + off, 8);
        return v;
    };
    auto bytes = [](const zvivs_obj_attr_t* at) { return reinterpret_cast<const uint8_t*>(at); };

    // Plates: object 4's first entry has three plates; its second entry is never read.
    std::vector<uint8_t> plateEntries(2 * 824, 0), plates(16, 0);
    put(plateEntries, 0, 4);
    put(plateEntries, 4, 3);
    for (int p = 0; p < 3; ++p) {
        const size_t r = 8 + static_cast<size_t>(p) * 136;
        put16(plateEntries, r + 16, 200);
        put16(plateEntries, r + 18, 400);
        put16(plateEntries, r + 20, 2040);
        put16(plateEntries, r + 22, 2040);
        put64(plateEntries, r + 24, 0x1111000000000000ull + p);
        put64(plateEntries, r + 32, 0x2222000000000000ull + p);
        for (int b = 0; b < 64; ++b) plateEntries[r + 40 + b] = static_cast<uint8_t>(b + p);
        put(plateEntries, r + 104, 104 + p);
        put(plateEntries, r + 108, 108 + p);
        plateEntries[r + 112] = 'A';
        plateEntries[r + 113] = 'B';
        plateEntries[r + 114] = 'C';
        plateEntries[r + 115] = 0xF5;
        put(plateEntries, r + 116, 116 + p);
        put64(plateEntries, r + 120, 0x3333000000000000ull + p);
    }
    put(plateEntries, 824, 4);
    put(plateEntries, 824 + 4, 1);
    put(plates, 0, 2);
    ptr(plates, 8, plateEntries.data());
    // Fusion: two valid entries of object 4, the first one counts.
    std::vector<uint8_t> fusionEntries(2 * 328, 0), fusion(24, 0);
    for (int k = 0; k < 2; ++k) {
        put(fusionEntries, k * 328 + 4, 4);
        put(fusionEntries, k * 328 + 196, 1);
        put(fusionEntries, k * 328 + 24, 50 + k);
        put(fusionEntries, k * 328 + 52, 52 + k);
        put(fusionEntries, k * 328 + 56, 56 + k);
        put(fusionEntries, k * 328 + 44, 44 + k);
        put(fusionEntries, k * 328 + 48, 48 + k);
        put64(fusionEntries, k * 328 + 36, 0x3636000000000000ull + k);
    }
    put(fusionEntries, 60, 0x1234);
    put(fusion, 8, 2);
    ptr(fusion, 16, fusionEntries.data());
    // Text of object 4 filling its buffer, and three votes for it: the second one wins, the third
    // has its flagged candidate past its candidate count.
    std::vector<uint8_t> texts(4 + 164, 0);
    put(texts, 0, 1);
    put(texts, 4, 4);
    memset(&texts[4 + 28], 'x', 128);
    std::vector<uint8_t> voteList(3 * 10284, 0), votes(24, 0);
    for (int v = 0; v < 2; ++v) {
        const size_t at = static_cast<size_t>(v) * 10284;
        put(voteList, at + 280, 1);
        put(voteList, at + 272, 2 + v);
        put(voteList, at + 284, 60 + v);
        for (int c = 0; c < 3; ++c) put(voteList, at + 16 + c * 4, 'K' + v);
        put(voteList, at + 10248, 1);
        put(voteList, at + 10256, 4);
    }
    // The second vote's later candidate is flagged too: the first flagged candidate counts.
    put(voteList, 10284 + 10248, 2);
    put(voteList, 10284 + 320 + 280, 1);
    put(voteList, 10284 + 320 + 272, 4);
    put(voteList, 10284 + 320 + 284, 90);
    for (int c = 0; c < 4; ++c) put(voteList, 10284 + 320 + 16 + c * 4, 'Z');
    put(voteList, 2 * 10284 + 320 + 280, 1);
    put(voteList, 2 * 10284 + 320 + 272, 1);
    put(voteList, 2 * 10284 + 10248, 1);
    put(voteList, 2 * 10284 + 10256, 4);
    put(votes, 8, 3);
    ptr(votes, 16, voteList.data());
    // Features: two list entries of object 4, the first one counts.
    const std::vector<uint8_t> first = {1, 2}, second = {3, 4, 5};
    std::vector<uint8_t> feat1(16, 0), feat2(16, 0), e1(64, 0), e2(64, 0), list(32, 0);
    put(feat1, 4, 2);
    ptr(feat1, 8, first.data());
    put(feat2, 4, 3);
    ptr(feat2, 8, second.data());
    put(e1, 0, 4);
    ptr(e1, 16, feat1.data());
    put(e2, 0, 4);
    ptr(e2, 16, feat2.data());
    put(list, 8, 2);
    ptr(list, 16, e1.data());
    ptr(list, 24, e2.data());

    zvivs_pic_v2_t pic;
    memset(&pic, 0, sizeof(pic));
    pic.width = 2048;
    pic.height = 2048;
    obj->caps.support_rel_coordinate = 1;
    zvivs_pub_obj_info_t o;
    zvivs_vds_result_t res;
    oneObjectResult(&o, &res, 4);
    void* data[8] = {&pic,         plates.data(), fusion.data(), texts.data(),
                     votes.data(), nullptr,       list.data(),   nullptr};
    ASSERT_EQ(ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res, data), 0);
    ASSERT_EQ(o.attr_num, 6) << "three plates, one fusion, one text, one feature";
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        const zvivs_obj_attr_t* pl = o.attr_data[p];
        EXPECT_EQ(pl->byte_size, 192u);
        EXPECT_EQ(pl->attrType, (uint32_t)ZVIVS_OBJ_ATTR_PLATE);
        int16_t rect[4];
        memcpy(rect, bytes(pl) + 92, 8);
        EXPECT_EQ(rect[0], 100) << "in the 1024 grid";
        EXPECT_EQ(rect[1], 200);
        EXPECT_EQ(rect[2], 1020);
        EXPECT_EQ(rect[3], 1020);
        EXPECT_EQ(word64(pl, 8), 0x1111000000000000ull + p);
        EXPECT_EQ(word64(pl, 16), 0x2222000000000000ull + p);
        EXPECT_EQ(bytes(pl)[24], p);
        EXPECT_EQ(bytes(pl)[87], 63 + p);
        EXPECT_EQ(word(pl, 104), 104 + p);
        EXPECT_EQ(word(pl, 100), 108 + p);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes(pl)) + 88, 3), "ABC");
        EXPECT_EQ(word(pl, 108), 0xF5) << "the byte widened, not sign-extended";
        EXPECT_EQ(word(pl, 136), 116 + p);
        EXPECT_EQ(word64(pl, 116), 0x3333000000000000ull + p);
    }
    const zvivs_obj_attr_t* fu = o.attr_data[3];
    EXPECT_EQ(fu->attrType, (uint32_t)ZVIVS_OBJ_ATTR_RV_FUSION);
    EXPECT_EQ(fu->byte_size, 256u);
    EXPECT_EQ(word(fu, 16), 50) << "the first valid entry";
    EXPECT_EQ(word(fu, 20), 52);
    EXPECT_EQ(word64(fu, 24), 0u) << "cleared between the entry's words";
    EXPECT_EQ(word(fu, 32), 56);
    EXPECT_EQ(word(fu, 44), 44);
    EXPECT_EQ(word(fu, 48), 48);
    EXPECT_EQ(word64(fu, 36), 0x3636000000000000ull);
    EXPECT_EQ(bytes(fu)[56], 0x34) << "the low byte";
    const zvivs_obj_attr_t* tx = o.attr_data[4];
    EXPECT_EQ(tx->byte_size, 256u);
    EXPECT_EQ(word(tx, 36), 6) << "the second vote: three characters";
    EXPECT_EQ(word(tx, 32), 61);
    const uint8_t* buf;
    memcpy(&buf, bytes(tx) + 24, sizeof(buf));
    uint16_t c0, c3;
    memcpy(&c0, buf, 2);
    memcpy(&c3, buf + 6, 2);
    EXPECT_EQ(c0, (uint16_t)'L');
    EXPECT_EQ(c3, 0) << "the entry's text is cleared behind the vote's";
    EXPECT_EQ(buf[127], 0);
    const auto* fe = reinterpret_cast<const zvivs_attr_feature_t*>(o.attr_data[5]);
    EXPECT_EQ(fe->length, 2) << "the first list entry of the object";

    auto giveBack = [&](zvivs_pub_obj_info_t& ob) {
        for (int32_t k = 0; k < ob.attr_num; ++k) {
            const uint32_t type = ob.attr_data[k]->attrType;
            ZVIVS_SDK_Osa_QuePut(type == ZVIVS_OBJ_ATTR_PLATE       ? a->plate.que
                                 : type == ZVIVS_OBJ_ATTR_RV_FUSION ? a->rvfusion.que
                                 : type == ZVIVS_OBJ_ATTR_TEXT      ? a->text.que
                                                                    : a->cbir.que,
                                 ob.attr_data[k], 0);
        }
        ob.attr_num = 0;
    };
    giveBack(o);

    // Without relative coordinates, and with them but no picture, the plate stays in pixels.
    struct Case {
        int32_t rel;
        void* picture;
    } cases[] = {{0, &pic}, {1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        obj->caps.support_rel_coordinate = c.rel;
        void* only[8] = {c.picture, plates.data(), nullptr, nullptr,
                         nullptr,   nullptr,       nullptr, nullptr};
        ASSERT_EQ(ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res, only), 0);
        ASSERT_EQ(o.attr_num, 3);
        int16_t rect[4];
        memcpy(rect, bytes(o.attr_data[0]) + 92, 8);
        EXPECT_EQ(rect[0], 200);
        EXPECT_EQ(rect[3], 2040);
        giveBack(o);
    }

    // An array of features alone is packed, the object's entry after another object's; an object
    // with 16 attributes takes none.
    int memInfo = 0;
    std::vector<uint8_t> arrEntries(2 * 56, 0), arr(52, 0);
    put(arrEntries, 0, 3);
    ptr(arrEntries, 8, first.data());
    put(arrEntries, 16, 2);
    ptr(arrEntries, 24, &memInfo);
    put(arrEntries, 56, 4);
    ptr(arrEntries, 56 + 8, second.data());
    put(arrEntries, 56 + 16, 3);
    ptr(arrEntries, 56 + 24, &memInfo);
    put(arr, 0, 2);
    ptr(arr, 8, arrEntries.data());
    void* arrayOnly[8] = {nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, arr.data()};
    ASSERT_EQ(ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res, arrayOnly), 0);
    ASSERT_EQ(o.attr_num, 1);
    EXPECT_EQ(reinterpret_cast<const zvivs_attr_feature_t*>(o.attr_data[0])->length, 3);
    giveBack(o);
    // A negative length counts as none.
    put(arrEntries, 56 + 16, -5);
    ASSERT_EQ(ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res, arrayOnly), 0);
    ASSERT_EQ(o.attr_num, 1);
    EXPECT_EQ(reinterpret_cast<const zvivs_attr_feature_t*>(o.attr_data[0])->length, 0);
    giveBack(o);
    put(arrEntries, 56 + 16, 3);
    // An array that counts entries but has none gives nothing.
    ptr(arr, 8, nullptr);
    ASSERT_EQ(ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res, arrayOnly), 0);
    EXPECT_EQ(o.attr_num, 0);
    ptr(arr, 8, arrEntries.data());
    const uint32_t free0 = count(a->plate.que);
    o.attr_num = 16;
    void* full[8] = {&pic, plates.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res, full), 0);
    EXPECT_EQ(o.attr_num, 16);
    EXPECT_EQ(count(a->plate.que), free0) << "the plates went back to their pool";
    // Without a feature pool the features are not packed.
    o.attr_num = 0;
    ZVIVS_SDK_Osa_QueHndl cbir = a->cbir.que;
    a->cbir.que = nullptr;
    EXPECT_EQ(ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res, arrayOnly), 0);
    a->cbir.que = cbir;
    EXPECT_EQ(o.attr_num, 0);

    obj->caps.support_rel_coordinate = rel0;
    ASSERT_EQ(rebuildQueues(obj, mask0), 0);
}

// Packs `res` on a thread of its own and waits for it, at most 20 s: should the packer wait for
// an element that no release brings, spare copies of the pool's first element (its buffers
// shared) let it finish, the case fails, and the spares are kept in `spares` until the caller is
// done with the record.
int32_t packWithinBound(const std::function<int32_t()>& pack, zvivs_ids_pool_t& pool,
                        std::vector<std::vector<uint8_t>>& spares) {
    std::atomic<bool> done{false};
    int32_t status = 0;
    std::thread packer([&] {
        status = pack();
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!done) ADD_FAILURE() << "the packer waits for an element no release can bring";
    while (!done) {
        spares.emplace_back(pool.elems, pool.elems + pool.elem_size);
        ZVIVS_SDK_Osa_QuePut(pool.que, spares.back().data(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    packer.join();
    return status;
}

// Gives the pool's own elements of the record back; true when the pool is whole again.
bool giveBackToPool(std::vector<zvivs_pub_obj_info_t>& objs, zvivs_ids_pool_t& pool) {
    const uint8_t* first = pool.elems;
    const uint8_t* end = pool.elems + static_cast<size_t>(pool.count) * pool.elem_size;
    for (zvivs_pub_obj_info_t& o : objs)
        for (int32_t k = 0; k < o.attr_num; ++k) {
            const auto* e = reinterpret_cast<const uint8_t*>(o.attr_data[k]);
            if (e >= first && e < end) ZVIVS_SDK_Osa_QuePut(pool.que, o.attr_data[k], 0);
        }
    return ZVIVS_SDK_Osa_QueGetCount(pool.que) == pool.count;
}

// A frame with more plates, or more texts, than their pool holds: the pool's elements are all in
// this one record, so no wait for another could end. The packer takes what the pool has and ends
// with a failure instead of parking the host link's task; the record keeps what it got.
TEST_F(IvsUnitRoad, MoreEntriesThanThePoolHoldsEndTheirPackerInsteadOfWaiting) {
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const uint64_t mask0 = obj->cfg_alg_mask[0];
    ASSERT_EQ(rebuildQueues(
                  obj, mask0 & ~((1ull << ZVIVS_VDS_ALGID_VPR) | (1ull << ZVIVS_VDS_ALGID_TR_VDS))),
              0);
    ASSERT_NE(obj->rq.attr, nullptr);
    struct Case {
        const char* what;
        zvivs_ids_pool_t* pool;
        int slot;  // of the frame's data
    } cases[] = {{"plates", &obj->rq.attr->plate, 1}, {"texts", &obj->rq.attr->text, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zvivs_ids_pool_t& pool = *c.pool;
        ASSERT_NE(pool.que, nullptr);
        const uint32_t depth = pool.count;
        ASSERT_GT(depth, 0u);
        ASSERT_EQ(count(pool.que), depth);
        // Objects of three entries each, two entries more than the pool.
        const uint32_t entries = depth + 2, objects = (entries + 2) / 3;
        const int32_t n = static_cast<int32_t>(objects), three = 3;
        std::vector<uint8_t> plates(objects * 824, 0), plateList(16, 0);
        std::vector<uint8_t> texts(4 + 3 * objects * 164, 0);
        memcpy(&plateList[0], &n, 4);
        const uint8_t* at = plates.data();
        memcpy(&plateList[8], &at, sizeof at);
        const int32_t textCount = 3 * n;
        memcpy(&texts[0], &textCount, 4);
        for (uint32_t k = 0; k < objects; ++k) {
            const int32_t id = static_cast<int32_t>(k + 1);
            memcpy(&plates[k * 824], &id, 4);
            memcpy(&plates[k * 824 + 4], &three, 4);
            for (uint32_t t = 0; t < 3; ++t) memcpy(&texts[4 + (3 * k + t) * 164], &id, 4);
        }
        std::vector<zvivs_pub_obj_info_t> objs(objects);
        memset(objs.data(), 0, sizeof(zvivs_pub_obj_info_t) * objs.size());
        for (uint32_t k = 0; k < objects; ++k) objs[k].id = k + 1;
        zvivs_vds_result_t res;
        memset(&res, 0, sizeof(res));
        res.obj_ptr = objs.data();
        res.obj_nr = n;
        void* data[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        data[c.slot] = c.slot == 1 ? static_cast<void*>(plateList.data()) : texts.data();
        std::vector<std::vector<uint8_t>> spares;
        EXPECT_NE(
            0, packWithinBound(
                   [&] { return ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res, data); },
                   pool, spares));
        uint32_t attached = 0;
        for (const zvivs_pub_obj_info_t& o : objs) attached += static_cast<uint32_t>(o.attr_num);
        EXPECT_EQ(depth, attached) << "every element of the pool went to the record";
        EXPECT_EQ(0u, count(pool.que));
        EXPECT_TRUE(giveBackToPool(objs, pool));
    }
    ASSERT_EQ(rebuildQueues(obj, mask0), 0);
}

// One packer's failed take ends that packer only: the next packer still runs, and the call's
// status is the last packer's. Plates that go back to their pool from full objects are not held
// by the record, so a later object still gets its plate from that pool.
TEST_F(IvsUnitRoad, AFailedOrFullPackerLeavesTheOthersAndThePoolToTheNextObjects) {
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const uint64_t mask0 = obj->cfg_alg_mask[0];
    ASSERT_EQ(rebuildQueues(
                  obj, mask0 & ~((1ull << ZVIVS_VDS_ALGID_VPR) | (1ull << ZVIVS_VDS_ALGID_TR_VDS))),
              0);
    ASSERT_NE(obj->rq.attr, nullptr);
    zvivs_ids_pool_t& plates = obj->rq.attr->plate;
    zvivs_ids_pool_t& texts = obj->rq.attr->text;
    ASSERT_NE(plates.que, nullptr);
    ASSERT_NE(texts.que, nullptr);
    const uint32_t depth = plates.count;
    // Objects of six plates each, more plates than the pool; the last object has one plate.
    const uint32_t sixes = depth / 6 + 1, objects = sixes + 1;
    const int32_t n = static_cast<int32_t>(objects), six = 6, one = 1;
    std::vector<uint8_t> entries(objects * 824, 0), list(16, 0);
    memcpy(&list[0], &n, 4);
    const uint8_t* at = entries.data();
    memcpy(&list[8], &at, sizeof at);
    for (uint32_t k = 0; k < objects; ++k) {
        const int32_t id = static_cast<int32_t>(k + 1);
        memcpy(&entries[k * 824], &id, 4);
        memcpy(&entries[k * 824 + 4], k < sixes ? &six : &one, 4);
    }
    // A text for the first object.
    std::vector<uint8_t> text(4 + 164, 0);
    memcpy(&text[0], &one, 4);
    memcpy(&text[4], &one, 4);
    text[4 + 28] = 'T';
    struct Case {
        const char* what;
        bool full;  // the six-plate objects hold 16 attributes already
    } cases[] = {{"the plate packer fails, the text packer still runs", false},
                 {"full objects give their plates back", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<zvivs_pub_obj_info_t> objs(objects);
        memset(objs.data(), 0, sizeof(zvivs_pub_obj_info_t) * objs.size());
        for (uint32_t k = 0; k < objects; ++k) {
            objs[k].id = k + 1;
            if (c.full && k < sixes) objs[k].attr_num = ZVIVS_OBJ_ATTR_MAX;
        }
        zvivs_vds_result_t res;
        memset(&res, 0, sizeof(res));
        res.obj_ptr = objs.data();
        res.obj_nr = n;
        void* data[8] = {nullptr, list.data(), nullptr, c.full ? nullptr : text.data(),
                         nullptr, nullptr,     nullptr, nullptr};
        EXPECT_EQ(0, ZVIVS_IDS_Result_PackupObjAttrResult(obj, nullptr, &res, data))
            << "the status of the last packer that ran";
        if (c.full) {
            ASSERT_EQ(1, objs[objects - 1].attr_num) << "the last object's plate";
            EXPECT_EQ(ZVIVS_OBJ_ATTR_PLATE, objs[objects - 1].attr_data[0]->attrType);
            EXPECT_EQ(depth - 1, count(plates.que));
            for (uint32_t k = 0; k < sixes; ++k) objs[k].attr_num = 0;
        } else {
            EXPECT_EQ(0u, count(plates.que));
            const int32_t first = std::min<int32_t>(6, static_cast<int32_t>(depth));
            ASSERT_EQ(first + 1, objs[0].attr_num) << "its plates and the text";
            EXPECT_EQ(ZVIVS_OBJ_ATTR_TEXT, objs[0].attr_data[first]->attrType);
            EXPECT_EQ(texts.count - 1, count(texts.que));
            ZVIVS_SDK_Osa_QuePut(texts.que, objs[0].attr_data[first], 0);
            objs[0].attr_num = first;
        }
        EXPECT_TRUE(giveBackToPool(objs, plates));
    }
    ASSERT_EQ(rebuildQueues(obj, mask0), 0);
}

// A set-up command after the pipeline exists may raise the alert-object capacity, but the
// alerts' object arrays and the alert-object pool keep the size they were built with. An alert of
// more objects than the whole pool gets as many as the arrays hold, packing ends, nothing lands
// in the next alert's array, and the release gives the pool back whole.
TEST_F(IvsUnitRoad, ALaterSetUpCannotGrowAResultsAlertObjectsPastWhatWasBuilt) {
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 1);
    ASSERT_NE(h, nullptr);
    zvivs_vds_max_obj_t limit;
    memset(&limit, 0, sizeof limit);
    limit.byte_size = sizeof limit;
    limit.max_num = 5;
    ASSERT_EQ(m_host->setUp(h, nullptr, &limit, 1), 0);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    zvivs_ids_pool_t& pool = obj->rq.alert_ext_obj;
    ASSERT_NE(pool.que, nullptr);
    const int32_t built = obj->alert_obj_cap;
    ASSERT_LT(built, 128);
    ASSERT_EQ(pool.count, obj->rq.elem_nr * static_cast<uint32_t>(built));
    ASSERT_GT(obj->caps.max_alert_nr, 1);
    limit.max_num = 100;
    ASSERT_EQ(m_host->setUp(h, nullptr, &limit, 1), 0);
    ASSERT_GT(obj->alert_obj_cap, built) << "the later command raised the capacity";

    const int32_t n =
        static_cast<int32_t>(pool.count) > 128 ? static_cast<int32_t>(pool.count) + 2 : 130;
    std::vector<zvivs_pub_obj_info_t> objs(static_cast<size_t>(n));
    memset(objs.data(), 0, sizeof(zvivs_pub_obj_info_t) * objs.size());
    std::vector<zvivs_pub_obj_info_t*> ptrs;
    for (int32_t k = 0; k < n; ++k) {
        objs[k].id = static_cast<uint32_t>(k + 1);
        ptrs.push_back(&objs[k]);
    }
    zvivs_rule_cfg_t rule;
    memset(&rule, 0, sizeof rule);
    // The second alert: one object beyond the first alert's, then one the first alert already has.
    zvivs_pub_obj_info_t* second[2] = {&objs[static_cast<size_t>(n - 1)], &objs[0]};
    zvivs_alert_info_t alerts[2];
    memset(alerts, 0, sizeof alerts);
    alerts[0].rule = alerts[1].rule = &rule;
    alerts[0].obj_nr_ext = n;
    alerts[0].obj_info_ext = ptrs.data();
    alerts[1].obj_nr_ext = 2;
    alerts[1].obj_info_ext = second;
    zvivs_tba_frame_result_t tba;
    memset(&tba, 0, sizeof tba);
    tba.alert_nr = 2;
    tba.alerts = alerts;
    auto buf = std::make_unique<zvivs_sdk_metabuf_t>();
    memset(buf.get(), 0, sizeof(*buf));
    buf->elemCount = 1;
    buf->elems[0].algType = ZVIVS_META_TBA;
    buf->elems[0].data = &tba;

    void* e = nullptr;
    ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(obj->rq.idle, &e, 0), 0);
    zvivs_vds_result_t* res = &static_cast<zvivs_ids_result_elem_t*>(e)->result;
    ASSERT_NE(res->alert_info_ptr, nullptr);
    std::vector<std::vector<uint8_t>> spares;
    packWithinBound([&] { return ZVIVS_IDS_Result_PackupAlertResult(obj, buf.get(), res); }, pool,
                    spares);
    EXPECT_TRUE(spares.empty());
    EXPECT_EQ(2, res->alert_nr);
    EXPECT_EQ(built, res->alert_info_ptr[0].obj_nr_ext);
    for (int32_t k = 0; k < res->alert_info_ptr[0].obj_nr_ext && k < built; ++k)
        EXPECT_EQ(static_cast<uint32_t>(k + 1), res->alert_info_ptr[0].obj_info_ext[k]->id);
    // The full result makes no new alert object, but finds the one it has.
    ASSERT_EQ(1, res->alert_info_ptr[1].obj_nr_ext);
    EXPECT_EQ(res->alert_info_ptr[0].obj_info_ext[0], res->alert_info_ptr[1].obj_info_ext[0]);
    for (int32_t k = 1; k < built; ++k)
        EXPECT_EQ(nullptr, res->alert_info_ptr[1].obj_info_ext[k]) << "next alert's slot " << k;
    EXPECT_EQ(pool.count - static_cast<uint32_t>(built), count(pool.que));
    // Releasing more than the pool holds would wait for room for good.
    ASSERT_EQ(built, static_cast<zvivs_ids_result_elem_t*>(e)->alert_obj_nr);
    EXPECT_EQ(0, ZVIVS_IDS_ReleaseQueueMem(obj, res));
    EXPECT_EQ(pool.count, count(pool.que)) << "the release gave the pool back whole";
}

TEST_F(IvsUnitRoad, ARefusedPutDataGivesBackEveryPictureAndRecord) {
    m_edit = [](std::string& cfg) { setKey(cfg, "common", "perframe_result_alg_mask", "32"); };
    TearDown();
    SetUp();
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    // The first frame of each camera binds it; the refusal comes with the second ones.
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1), m_host->picture(1, 1)}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 2; }));
    m_host->drainOnce(h);
    uint32_t pics = count(obj->fq.pic.que), nodes = count(obj->fq.rb_node.que),
             ot = count(obj->fq.in_ot.que);
    zvivs_sdk_container_ops_t* real = obj->container;
    zvivs_sdk_container_ops_t fake = *real;
    fake.PutData = refusePutData;
    obj->container = &fake;
    std::vector<uint8_t> item(1152, 0);
    zvivs_vds_per_frame_cfg_t pfc;
    memset(&pfc, 0, sizeof(pfc));
    pfc.type = ZVIVS_PER_FRAME_CFG_TYPE;
    pfc.ext_objs = item.data();
    pfc.ext_obj_nr = 1;
    Picture* a = m_host->picture(0, 2);
    a->pic.per_frame_cfg = &pfc;
    EXPECT_EQ(m_host->submit(h, {a, m_host->picture(1, 2)}), -1);
    obj->container = real;
    EXPECT_EQ(releases(), 4) << "both pictures of the refused call are back";
    EXPECT_EQ(count(obj->fq.pic.que), pics);
    EXPECT_EQ(count(obj->fq.rb_node.que), nodes);
    EXPECT_EQ(count(obj->fq.in_ot.que), ot);
    ZVIVS_SDK_Osa_MutexLock(obj->frame_tree_lock);
    EXPECT_EQ(ZVIVS_SDK_Utils_RbTreeGetCount(obj->frame_tree), 0);
    ZVIVS_SDK_Osa_MutexUnlock(obj->frame_tree_lock);
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 2)}), 0) << "the same frame may come again";
    ASSERT_TRUE(waitFor([&] { return done() == 3; }));
}

// The handle's container with its channel configuration answered by `answer`, and the handle
// made to ask the container for the feature version (no CBIR person algorithm, no function
// mask); all of it put back when it goes.
struct FeatureQueryContainer {
    FeatureQueryContainer(zvivs_ids_obj_t* o,
                          int32_t (*answer)(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t*))
        : obj(o),
          real(o->container),
          fake(*o->container),
          mask16(o->cfg_alg_mask[0] & (1ull << ZVIVS_VDS_ALGID_CBIR_P)),
          funcMask(o->caps.func_mask) {
        fake.ConfigChannel = answer;
        obj->cfg_alg_mask[0] &= ~(1ull << ZVIVS_VDS_ALGID_CBIR_P);
        obj->caps.func_mask = 0;
        obj->container = &fake;
    }
    ~FeatureQueryContainer() { restore(); }
    void restore() {
        obj->container = real;
        obj->caps.func_mask = funcMask;
        obj->cfg_alg_mask[0] |= mask16;
    }
    zvivs_ids_obj_t* obj;
    zvivs_sdk_container_ops_t* real;
    zvivs_sdk_container_ops_t fake;
    const uint64_t mask16;
    const int64_t funcMask;
};

// The feature algorithm's answer: three 128-byte items, the middle one not valid (byte 8 zero).
int g_featureQueries = 0;
uint8_t g_featureItems[3 * 128];

int32_t answerFeatureVersion(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm) {
    ++g_featureQueries;
    if (prm->count != 1 || prm->entries[0].algId != ZVIVS_VDS_ALGID_CBIR_P) return -1;
    auto* ctrl = static_cast<zvivs_sdk_alg_od_control_t*>(prm->entries[0].data);
    if (!ctrl || ctrl->kind != 15 || !ctrl->param) return -1;
    auto* answer = static_cast<zvivs_feature_version_t*>(ctrl->param);
    if (answer->byte_size != 128) return -1;
    answer->items = g_featureItems;
    answer->item_nr = 3;
    return 0;
}

// With the feature algorithm in the handle, the interface version carries the handle's own copy
// of the valid feature items, in order, built once and handed out again by later calls.
TEST_F(IvsUnitRoad, FeatureVersionKeepsTheValidItemsOnce) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    memset(g_featureItems, 0, sizeof(g_featureItems));
    for (int i = 0; i < 3; ++i) {
        g_featureItems[128 * i] = (uint8_t)(0xA0 + i);
        g_featureItems[128 * i + 8] = i == 1 ? 0 : 1;
        g_featureItems[128 * i + 127] = (uint8_t)(0xB0 + i);
    }
    g_featureQueries = 0;
    FeatureQueryContainer container(obj, answerFeatureVersion);
    zvivs_interface_version_t v;
    memset(&v, 0, sizeof(v));
    EXPECT_EQ(h->common.GetVersion(&h->common, &v), 0);
    zvivs_feature_version_t* fv = v.feature_version;
    ASSERT_NE(fv, nullptr);
    EXPECT_EQ(fv->byte_size, 128u);
    ASSERT_EQ(fv->item_nr, 2);
    ASSERT_NE(fv->items, g_featureItems) << "the items are the handle's copy";
    EXPECT_EQ(fv->items[0], 0xA0);
    EXPECT_EQ(fv->items[127], 0xB0);
    EXPECT_EQ(fv->items[128], 0xA2) << "the invalid middle item is left out";
    EXPECT_EQ(fv->items[255], 0xB2);
    memset(&v, 0, sizeof(v));
    EXPECT_EQ(h->common.GetVersion(&h->common, &v), 0);
    EXPECT_EQ(v.feature_version, fv);
    EXPECT_EQ(g_featureQueries, 1) << "the record is built once";
}

int32_t answerFeatureVersionLater(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t*) {
    ++g_featureQueries;
    return 1;
}

// A container that answers the feature query with a positive status (not now) hands that status
// to the caller, builds no record and leaves the caller's feature version alone; the next call
// asks again.
TEST_F(IvsUnitRoad, APositiveFeatureQueryAnswerIsTheVersionsResult) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    g_featureQueries = 0;
    FeatureQueryContainer container(obj, answerFeatureVersionLater);
    zvivs_interface_version_t v;
    memset(&v, 0, sizeof(v));
    zvivs_feature_version_t mine{};
    v.feature_version = &mine;
    const int32_t first = h->common.GetVersion(&h->common, &v);
    const int32_t second = h->common.GetVersion(&h->common, &v);
    container.restore();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(v.feature_version, &mine);
    EXPECT_EQ(obj->feature_version, nullptr);
    EXPECT_EQ(g_featureQueries, 2);
    EXPECT_EQ(v.byte_size, 64u) << "the rest of the record is filled first";
}

// A frame of 100 tracks holds an attribute of each of its pools per object until the host gives
// it back; then every one is back in the pool it came from, none twice.
TEST_F(IvsUnitRoad, AFrameOfManyObjectsGivesEveryAttributeBackToItsPool) {
    m_edit = [](std::string& cfg) { setKey(cfg, "common", "perframe_result_alg_mask", "32"); };
    TearDown();
    SetUp();
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    constexpr int kTracks = 100;
    std::vector<uint8_t> items = injectedTracks(kTracks);
    zvivs_vds_per_frame_cfg_t pfc = trackRecord(items);
    ZVIVS_SDK_Osa_QueHndl custom = obj->rq.attr ? obj->rq.attr->custom.que : nullptr;
    const uint32_t base = count(obj->rq.base_attr.que), customs = count(custom);
    for (uint32_t frame = 1; frame <= 2; ++frame) {
        Picture* p = m_host->picture(0, frame, 1920, 1080);
        p->pic.per_frame_cfg = &pfc;
        ASSERT_EQ(m_host->submit(h, {p}), 0);
        ASSERT_TRUE(waitFor([&] { return done() == (int)frame; }));
        EXPECT_EQ(count(obj->rq.base_attr.que), base - kTracks) << frame;
        if (custom) {
            EXPECT_EQ(count(custom), customs - kTracks) << frame;
        }
        ASSERT_EQ(m_host->drainOnce(h), 1);
        EXPECT_EQ(count(obj->rq.base_attr.que), base) << frame;
        EXPECT_EQ(count(custom), customs) << frame;
    }
}

// The injected tracks come back as the result's objects, in their order, with their boxes back in
// the relative grid and a base and a custom attribute each; the digest the road bench checks
// every result against is pinned here, twice in a row (the second fill reuses the records).
TEST_F(IvsUnitRoad, AHundredInjectedTracksComeBackAsTheirObjects) {
    m_edit = [](std::string& cfg) { setKey(cfg, "common", "perframe_result_alg_mask", "32"); };
    TearDown();
    SetUp();
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const int32_t attrs = obj->rq.attr && obj->rq.attr->custom.que ? 2 : 1;
    constexpr int kTracks = 100;
    std::vector<uint8_t> items = injectedTracks(kTracks);
    zvivs_vds_per_frame_cfg_t pfc = trackRecord(items);
    const auto toPixel = [](int v, int size) { return (v * size + 512) / 1024; };
    const auto toRelative = [](int p, int size) { return (1024 * p + size / 2) / size; };
    for (uint32_t frame = 1; frame <= 2; ++frame) {
        Picture* p = m_host->picture(0, frame, 1920, 1080);
        p->pic.per_frame_cfg = &pfc;
        ASSERT_EQ(m_host->submit(h, {p}), 0);
        ASSERT_TRUE(waitFor([&] { return done() == (int)frame; }));
        zvivs_vds_result_t* res[1];
        int32_t n = 1, end = 0;
        ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
        ASSERT_EQ(n, 1);
        ASSERT_EQ(res[0]->obj_nr, kTracks);
        for (int i = 0; i < kTracks; ++i) {
            const zvivs_pub_obj_info_t& o = res[0]->obj_ptr[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(o.byte_size, sizeof(o));
            EXPECT_EQ(o.id, (uint32_t)(i + 1));
            const int box[4] = {i * 5, 100, i * 5 + 40, 300};
            for (int k = 0; k < 4; ++k) {
                const int size = k % 2 ? 1080 : 1920;
                EXPECT_EQ(o.rect[k], toRelative(toPixel(box[k], size), size)) << k;
            }
            EXPECT_EQ(o.type, 1);
            EXPECT_EQ(o.state, 2);
            EXPECT_EQ(o.conf, 80);
            ASSERT_EQ(o.attr_num, attrs);
            EXPECT_EQ(o.attr_data[0]->attrType, (uint32_t)ZVIVS_OBJ_ATTR_HUMAN_TRACK);
            EXPECT_EQ(memcmp(reinterpret_cast<const zvivs_attr_track_t*>(o.attr_data[0])->rect,
                             o.rect, sizeof(o.rect)),
                      0);
            if (attrs > 1) {
                EXPECT_EQ(o.attr_data[1]->attrType, (uint32_t)ZVIVS_OBJ_ATTR_CUSTOM);
            }
        }
        EXPECT_EQ(objectsDigest(res[0]), kHundredTracksDigest);
        ASSERT_EQ(h->ReleaseResults(h, 1, res), 0);
    }
}

// A result element that carried a hundred objects and comes back for a frame of three hands out
// three, and the rest of its object array is zero again, as on its first use (taking an element
// clears the objects its last packing wrote).
TEST_F(IvsUnitRoad, AResultOfFewerObjectsThanItsLastUseHasTheRestCleared) {
    m_edit = [](std::string& cfg) { setKey(cfg, "common", "perframe_result_alg_mask", "32"); };
    TearDown();
    SetUp();
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const uint32_t elements = obj->result_nr;
    const size_t cap = obj->max_out_obj_num > 0 ? (size_t)obj->max_out_obj_num : 100;
    std::vector<uint8_t> many = injectedTracks(100), few = injectedTracks(3);
    zvivs_vds_per_frame_cfg_t manyCfg = trackRecord(many), fewCfg = trackRecord(few);
    const std::vector<uint8_t> zero(sizeof(zvivs_pub_obj_info_t) * cap, 0);
    for (uint32_t frame = 1; frame <= 3 * elements; ++frame) {
        const bool full = frame <= elements;
        Picture* p = m_host->picture(0, frame, 1920, 1080);
        p->pic.per_frame_cfg = full ? &manyCfg : &fewCfg;
        ASSERT_EQ(m_host->submit(h, {p}), 0);
        ASSERT_TRUE(waitFor([&] { return done() == (int)frame; }));
        zvivs_vds_result_t* res[1];
        int32_t n = 1, end = 0;
        ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
        ASSERT_EQ(n, 1);
        const int32_t want = full ? (cap < 100 ? (int32_t)cap : 100) : 3;
        ASSERT_EQ(res[0]->obj_nr, want) << "frame " << frame;
        EXPECT_EQ(memcmp(res[0]->obj_ptr + want, zero.data(),
                         sizeof(zvivs_pub_obj_info_t) * (cap - (size_t)want)),
                  0)
            << "frame " << frame;
        ASSERT_EQ(h->ReleaseResults(h, 1, res), 0);
    }
}

// Without a container a channel cannot be added (-15) and removing a channel or the container
// has nothing to do (0); with one, a channel comes out of it and goes in again.
TEST_F(IvsUnitRoad, AFileWithoutItsCommonSectionGivesTheHandleOneContainerChannel) {
    // Without the section the file's channel count is 0; the handle still needs one channel.
    m_edit = [](std::string& cfg) {
        size_t at = cfg.find("\"common\":");
        ASSERT_NE(at, std::string::npos);
        cfg.replace(at, 9, "\"unused\":");
    };
    TearDown();
    SetUp();
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    EXPECT_EQ(obj->cfg.container_channels, 0);
    EXPECT_EQ(obj->chn_nr, 1);
    EXPECT_EQ(obj->channels[0].obj, obj);
}

TEST_F(IvsUnitRoad, ChannelsGoInAndOutOfTheContainer) {
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    zvivs_ids_channel_t* chn = &obj->channels[0];
    ASSERT_EQ(obj->container, nullptr);
    EXPECT_EQ(ZVIVS_IDS_AddContainerChl(obj, chn), ZVIVS_VDS_ENOCHANNEL);
    EXPECT_EQ(ZVIVS_IDS_DelContainerChl(obj, chn), 0);
    EXPECT_EQ(ZVIVS_IDS_DeleteContainer(obj), 0);
    EXPECT_EQ(ZVIVS_IDS_AddContainerChl(obj, nullptr), ZVIVS_VDS_ENOCHANNEL);
    EXPECT_EQ(ZVIVS_IDS_DelContainerChl(nullptr, chn), ZVIVS_VDS_ENOCHANNEL);
    ASSERT_EQ(m_host->setUp(h), 0);
    ASSERT_NE(obj->container, nullptr);
    EXPECT_EQ(ZVIVS_IDS_DelContainerChl(obj, chn), 0);
    EXPECT_EQ(ZVIVS_IDS_AddContainerChl(obj, chn), 0);
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1)}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 1; })) << "the channel added again works";
}

// The engine's attribute pools by type: five slots, one pool per type, 16-byte elements for the
// compact type and 128 for the others, every element queued; a freed slot takes a new type.
TEST_F(IvsUnitRoad, EngineAttributePoolsKeepOneSlotPerType) {
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    zvivs_ids_tba_attr_que_t* slot = reinterpret_cast<zvivs_ids_tba_attr_que_t*>(1);
    EXPECT_EQ(ZVIVS_IDS_GetTBAAttrInfoQue(obj, 46, &slot), ZVIVS_VDS_EPARAM) << "no block yet";
    EXPECT_EQ(slot, nullptr);
    int32_t valid = -1;
    EXPECT_EQ(ZVIVS_IDS_GetValidAttrQueNum(obj, &valid), ZVIVS_VDS_EPARAM);
    ASSERT_EQ(m_host->setUp(h), 0);
    // Start from five free slots, whatever the configuration made.
    ZVIVS_IDS_FreeAllTBAAttrInfoQues(obj);
    const uint32_t depth = obj->result_nr * (uint32_t)obj->max_out_obj_num;
    ASSERT_GT(depth, 1u);
    const struct {
        int32_t type;
        int32_t want;
        ptrdiff_t step;  // bytes between two queued elements
    } table[] = {
        {46, 0, 16},   {46, 0, 16},   {45, ZVIVS_VDS_EPARAM, 0}, {44, 0, 128}, {137, 0, 128},
        {171, 0, 128}, {190, 0, 128}, {196, ZVIVS_VDS_EFAIL, 0}};
    for (const auto& t : table) {
        EXPECT_EQ(ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(obj, t.type), t.want) << t.type;
        ASSERT_EQ(ZVIVS_IDS_GetTBAAttrInfoQue(obj, t.type, &slot), 0);
        if (t.want != 0) {
            EXPECT_EQ(slot, nullptr) << t.type;
            continue;
        }
        ASSERT_NE(slot, nullptr) << t.type;
        ASSERT_EQ(ZVIVS_SDK_Osa_QueGetCount(slot->que), depth) << t.type;
        void *a = nullptr, *b = nullptr;
        ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(slot->que, &a, 0), 0);
        ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(slot->que, &b, 0), 0);
        EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), t.step) << t.type;
        ASSERT_EQ(ZVIVS_SDK_Osa_QuePut(slot->que, a, 0), 0);
        ASSERT_EQ(ZVIVS_SDK_Osa_QuePut(slot->que, b, 0), 0);
    }
    ASSERT_EQ(ZVIVS_IDS_GetValidAttrQueNum(obj, &valid), 0);
    EXPECT_EQ(valid, 5) << "46 once, 45 refused, the sixth type without a slot";
    ASSERT_EQ(ZVIVS_IDS_GetTBAAttrInfoQue(obj, 46, &slot), 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(ZVIVS_IDS_FreeOneTBAAttrInfoQue(obj, slot), 0);
    EXPECT_EQ(slot->attr_type, 0);
    EXPECT_EQ(slot->que, nullptr);
    EXPECT_EQ(ZVIVS_IDS_FreeOneTBAAttrInfoQue(obj, slot), ZVIVS_VDS_EPARAM) << "already free";
    ASSERT_EQ(ZVIVS_IDS_GetValidAttrQueNum(obj, &valid), 0);
    EXPECT_EQ(valid, 4);
    EXPECT_EQ(ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(obj, 196), 0) << "the freed slot";
    ASSERT_EQ(ZVIVS_IDS_GetValidAttrQueNum(obj, &valid), 0);
    EXPECT_EQ(valid, 5);
}

// What a container channel is asked to hold, as the container sees it.
struct ChannelSeen {
    std::vector<uint32_t> ids;
    std::vector<zvivs_sdk_chn_alg_t> entries;
};
ChannelSeen g_channelSeen;
int32_t recordChannel(zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm) {
    g_channelSeen = {};
    for (int32_t i = 0; i < prm->count; ++i) {
        g_channelSeen.ids.push_back(prm->entries[i].algId);
        g_channelSeen.entries.push_back(prm->entries[i]);
    }
    return 0;
}

// The algorithms a container channel runs once for all its cameras, in their order: motion
// detection first (its handles come per camera later), a per-camera or part-mode algorithm left
// out, a switched-off one left out.
TEST_F(IvsUnitRoad, AChannelListsItsAlgorithmsInTheirOrder) {
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(m_host->setUp(h), 0);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    zvivs_sdk_container_ops_t* real = obj->container;
    zvivs_sdk_container_ops_t fake = *real;
    fake.AddChannel = recordChannel;
    obj->container = &fake;
    const uint64_t savedMask[4] = {obj->cfg_alg_mask[0], obj->cfg_alg_mask[1], obj->cfg_alg_mask[2],
                                   obj->cfg_alg_mask[3]};
    const int64_t savedFunc = obj->caps.func_mask;
    const uint32_t savedParts = obj->part_alg.count;
    const zvivs_sdk_alg_part_cfg_t savedPart = obj->parts[0], savedPart1 = obj->parts[1];
    const zvivs_sdk_alg_link_cfg_t savedLink = obj->link_cfg[ZVIVS_VDS_ALGID_OD_IVS_CNN];
    const zvivs_sdk_alg_link_cfg_t savedOdLink = obj->link_cfg[ZVIVS_VDS_ALGID_OD];
    memset(obj->cfg_alg_mask, 0, sizeof(obj->cfg_alg_mask));
    obj->caps.func_mask = 0;
    obj->part_alg.count = 0;
    memset(&obj->link_cfg[ZVIVS_VDS_ALGID_OD_IVS_CNN], 0, sizeof(zvivs_sdk_alg_link_cfg_t));
    snprintf(obj->cfg.od.model_path, sizeof(obj->cfg.od.model_path), "./od/model");
    struct Case {
        const char* what;
        void (*edit)(zvivs_ids_obj_t*);
        std::vector<uint32_t> want;
    } cases[] = {
        {"nothing excluded", [](zvivs_ids_obj_t*) {}, {7, 1, 4, 9, 10, 11, 13, 14, 16}},
        {"detector per camera, plain and text detectors in part mode, plates switched off",
         [](zvivs_ids_obj_t* o) {
             o->link_cfg[ZVIVS_VDS_ALGID_OD_IVS_CNN].runFlags = ZVIVS_SDK_RUN_MULTI_CAMERA;
             o->parts[0].algId = ZVIVS_VDS_ALGID_OD;
             o->parts[1].algId = ZVIVS_VDS_ALGID_OD_TEXT;
             o->part_alg.count = 2;
             o->cfg_alg_mask[0] = (1ull << ZVIVS_VDS_ALGID_VPD) | (1ull << ZVIVS_VDS_ALGID_VPR);
         },
         {7, 13, 14, 16}},
        {"the text detector as the first part-mode entry",
         [](zvivs_ids_obj_t* o) {
             o->link_cfg[ZVIVS_VDS_ALGID_OD_IVS_CNN].runFlags = 0;
             o->parts[0].algId = ZVIVS_VDS_ALGID_OD_TEXT;
             o->part_alg.count = 1;
             o->cfg_alg_mask[0] = 0;
         },
         {7, 1, 4, 10, 11, 13, 14, 16}},
        {"the plain detector per camera",
         [](zvivs_ids_obj_t* o) {
             o->part_alg.count = 0;
             o->link_cfg[ZVIVS_VDS_ALGID_OD].runFlags = ZVIVS_SDK_RUN_MULTI_CAMERA;
         },
         {7, 4, 9, 10, 11, 13, 14, 16}},
    };
    for (const Case& c : cases) {
        c.edit(obj);
        EXPECT_EQ(ZVIVS_IDS_AddContainerChl(obj, &obj->channels[0]), 0) << c.what;
        EXPECT_EQ(g_channelSeen.ids, c.want) << c.what;
        ASSERT_EQ(g_channelSeen.entries.size(), c.want.size()) << c.what;
        for (const zvivs_sdk_chn_alg_t& e : g_channelSeen.entries) {
            const bool motion = e.algId == ZVIVS_VDS_ALGID_MOTION_DETECTION;
            const bool noPrev = motion || e.algId == ZVIVS_VDS_ALGID_CBIR_P;
            EXPECT_EQ(e.cameraId, 0) << e.algId;
            EXPECT_EQ(e.prevCameraId, noPrev ? -1 : 0) << e.algId;
            EXPECT_EQ(e.delayCreate, motion ? 1u : 0u) << e.algId;
            EXPECT_EQ(e.data == nullptr, motion) << e.algId;
        }
    }
    obj->link_cfg[ZVIVS_VDS_ALGID_OD] = savedOdLink;
    // The plain detector's create record carries its configured model (read during the call).
    obj->part_alg.count = 0;
    obj->link_cfg[ZVIVS_VDS_ALGID_OD_IVS_CNN].runFlags = 0;
    memset(obj->cfg_alg_mask, 0, sizeof(obj->cfg_alg_mask));
    obj->cfg_alg_mask[0] = ~(1ull << ZVIVS_VDS_ALGID_OD);
    fake.AddChannel = [](zvivs_sdk_container_ops_t*, zvivs_sdk_chn_prm_t* prm) -> int32_t {
        recordChannel(nullptr, prm);
        const auto* od = static_cast<const zvivs_ids_od_create_t*>(prm->entries[0].data);
        return prm->count == 1 && strcmp(od->model_path, "./od/model") == 0 ? 0 : -1;
    };
    EXPECT_EQ(ZVIVS_IDS_AddContainerChl(obj, &obj->channels[0]), 0);
    EXPECT_EQ(g_channelSeen.ids, std::vector<uint32_t>{ZVIVS_VDS_ALGID_OD});
    // Part-mode entries of a new channel: the detector gets one handle per entry, made with the
    // entry's own scene words; another algorithm and a switched-off one get none.
    static std::vector<zvivs_od_ivs_cnn_create_t> made;
    made.clear();
    fake.AddChannel = recordChannel;
    fake.Config = [](zvivs_sdk_container_ops_t*, zvivs_sdk_container_cfg_t* cfg) -> int32_t {
        auto* cmd = reinterpret_cast<zvivs_sdk_cfg_add_algchl_t*>(cfg);
        if (cmd->cmd != ZVIVS_SDK_CONTAINER_CMD_ADD_ALGCHL || cmd->del != 0 ||
            cmd->algId != ZVIVS_VDS_ALGID_OD_IVS_CNN)
            return -1;
        made.push_back(*static_cast<const zvivs_od_ivs_cnn_create_t*>(cmd->createPrm));
        if (made.size() == 2) return -5;  // the second one fails
        cmd->algHandle = &made;
        return 0;
    };
    const zvivs_sdk_alg_part_cfg_t savedPart2 = obj->parts[2], savedPart3 = obj->parts[3];
    const zvivs_ids_part_state_t savedStates[4] = {obj->part_state[0], obj->part_state[1],
                                                   obj->part_state[2], obj->part_state[3]};
    memset(obj->parts, 0, 4 * sizeof(obj->parts[0]));
    memset(obj->part_state, 0, 4 * sizeof(obj->part_state[0]));
    obj->parts[0].algId = ZVIVS_VDS_ALGID_OD_IVS_CNN;
    obj->parts[0].sceneType = 5, obj->parts[0].subSceneType = -1, obj->parts[0].imageType = 2;
    obj->parts[0].funcType = 8, obj->parts[0].subFuncType = 3, obj->parts[0].skipFrames = 4;
    obj->parts[1].algId = ZVIVS_VDS_ALGID_OD_TEXT;
    obj->parts[2].algId = ZVIVS_VDS_ALGID_OD_IVS_CNN;
    obj->parts[2].sceneType = obj->parts[2].subSceneType = obj->parts[2].imageType = -1;
    obj->parts[2].skipFrames = -2;  // not above 0: the create record keeps its own
    obj->parts[3].algId = ZVIVS_VDS_ALGID_VPD;
    obj->part_state[2].handle = &made;
    obj->part_state[2].created = 1;
    obj->part_alg.count = 4;
    memset(obj->cfg_alg_mask, 0, sizeof(obj->cfg_alg_mask));
    obj->cfg_alg_mask[0] = 1ull << ZVIVS_VDS_ALGID_VPD;
    obj->cfg.alg_scene = 9;
    obj->cfg.alg_sub_scene = 6;
    EXPECT_EQ(ZVIVS_IDS_AddContainerChl(obj, &obj->channels[0]), -5) << "the last call's status";
    EXPECT_EQ(
        std::count(g_channelSeen.ids.begin(), g_channelSeen.ids.end(), ZVIVS_VDS_ALGID_OD_IVS_CNN),
        0);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].scene_type, 5);
    EXPECT_EQ(made[0].sub_scene, 6) << "-1 keeps the configured value";
    EXPECT_EQ(made[0].image_type, 2);
    EXPECT_EQ(made[0].scene_func, 8);
    EXPECT_EQ(made[0].scene_subfunc, 3);
    EXPECT_EQ(made[0].skip_frames, 4);
    EXPECT_EQ(made[1].scene_type, 9);
    EXPECT_EQ(made[1].skip_frames, 0);
    EXPECT_EQ(obj->part_state[0].handle, &made);
    EXPECT_EQ(obj->part_state[0].created, 1);
    EXPECT_EQ(obj->part_state[1].created, 0);
    EXPECT_EQ(obj->part_state[2].handle, nullptr) << "a failed create leaves no handle";
    EXPECT_EQ(obj->part_state[2].created, 0);
    EXPECT_EQ(obj->part_state[3].created, 0);
    // A single entry is made as well.
    obj->part_alg.count = 1;
    made.clear();
    EXPECT_EQ(ZVIVS_IDS_AddContainerChl(obj, &obj->channels[0]), 0);
    EXPECT_EQ(made.size(), 1u);
    // A switched-off detector gets no part-mode handle.
    obj->cfg_alg_mask[0] |= 1ull << ZVIVS_VDS_ALGID_OD_IVS_CNN;
    made.clear();
    EXPECT_EQ(ZVIVS_IDS_AddContainerChl(obj, &obj->channels[0]), 0);
    EXPECT_TRUE(made.empty());
    obj->parts[1] = savedPart1, obj->parts[2] = savedPart2, obj->parts[3] = savedPart3;
    for (int i = 0; i < 4; ++i) obj->part_state[i] = savedStates[i];
    memcpy(obj->cfg_alg_mask, savedMask, sizeof(savedMask));
    obj->caps.func_mask = savedFunc;
    obj->part_alg.count = savedParts;
    obj->parts[0] = savedPart;
    obj->link_cfg[ZVIVS_VDS_ALGID_OD_IVS_CNN] = savedLink;
    obj->container = real;
}

// The camera lists on their own: a new camera joins the first channel with the fewest cameras,
// the handle's camera limit counts all channels, and a removed camera closes its gap.
TEST(IvsChannelLists, CamerasJoinTheLeastFilledChannelAndLeaveWithoutAGap) {
    std::vector<zvivs_ids_channel_t> chans(3);
    for (auto& c : chans) {
        memset(&c, 0, sizeof(c));
        for (int32_t& id : c.cameras) id = -1;
    }
    zvivs_ids_obj_t obj;
    memset(&obj, 0, sizeof(obj));
    obj.channels = chans.data();
    obj.chn_nr = 3;
    obj.caps.max_channel_nr = 5;
    chans[0].cameras[0] = 3, chans[0].cameras[1] = 7, chans[0].camera_nr = 2;
    chans[1].cameras[0] = 9, chans[1].camera_nr = 1;
    chans[2].cameras[0] = 11, chans[2].camera_nr = 1;
    zvivs_ids_channel_t* got = nullptr;
    ASSERT_EQ(ZVIVS_IDS_AddChannel(&obj, &got, 20), 0);
    EXPECT_EQ(got, &chans[1]);
    EXPECT_EQ(chans[1].cameras[1], 20);
    EXPECT_EQ(ZVIVS_IDS_GetChannel(&obj, &got, 20), 0);
    EXPECT_EQ(got, &chans[1]);
    EXPECT_EQ(ZVIVS_IDS_AddChannel(&obj, &got, 21), ZVIVS_VDS_EPARAM) << "five cameras listed";
    EXPECT_EQ(ZVIVS_IDS_GetChannel(&obj, &got, 21), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(got, nullptr);

    chans[0].cameras[2] = 9, chans[0].camera_nr = 3;  // (3, 7, 9)
    chans[1].camera_nr = 0, chans[1].cameras[0] = chans[1].cameras[1] = -1;
    ASSERT_EQ(ZVIVS_IDS_DelChannel(&obj, 7), 0);
    EXPECT_EQ(chans[0].camera_nr, 2);
    EXPECT_EQ(chans[0].cameras[0], 3);
    EXPECT_EQ(chans[0].cameras[1], 9);
    EXPECT_EQ(chans[0].cameras[2], -1);
    EXPECT_EQ(ZVIVS_IDS_DelChannel(&obj, 7), ZVIVS_VDS_EPARAM);
}

TEST(IvsChannelLists, TheSizeAnswerComesBeforeTheFrameRateAnswer) {
    struct Row {
        int32_t size, fps, code;
    } rows[] = {{1, 0, 1}, {1, 2, 1}, {2, 0, 2}, {2, 2, 2},
                {0, 2, 3}, {0, 0, 0}, {0, 1, 0}, {-2, 2, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(ZVIVS_IDS_CombineCameraCheck(r.size, r.fps), r.code) << r.size << "," << r.fps;
}

// Each comparison the container is given reads its own words of the camera's description: the
// size one width, height and colour space; the frame-rate one the rate; the light one the signed
// light byte; the status one the camera id.
TEST(IvsChannelLists, ComparisonsReadTheirOwnWords) {
    using Compare = int32_t (*)(const void*, const void*);
    struct Row {
        const char* what;
        size_t offset;
        int32_t size, fps, light, status;
    } rows[] = {
        {"width", 0, 1, 0, 0, 0},  {"height", 4, 1, 0, 0, 0},     {"colour space", 16, 1, 0, 0, 0},
        {"stride", 8, 0, 0, 0, 0}, {"camera id", 24, 0, 0, 0, 1}, {"frame rate", 44, 0, 1, 0, 0},
        {"light", 48, 0, 0, 1, 0}, {"lens", 49, 0, 0, 0, 0},
    };
    const Compare compares[4] = {ZVIVS_IDS_CompareImageSize, ZVIVS_IDS_CompareImageFps,
                                 ZVIVS_IDS_CompareImageLight, ZVIVS_IDS_CompareAlgStatus};
    for (const Row& r : rows) {
        uint8_t stored[128], fresh[128];
        memset(stored, 0x11, sizeof(stored));
        memcpy(fresh, stored, sizeof(fresh));
        for (Compare c : compares) EXPECT_EQ(c(stored, fresh), 0) << r.what;
        fresh[r.offset] = 0x12;
        const int32_t want[4] = {r.size, r.fps, r.light, r.status};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(compares[k](stored, fresh), want[k]) << r.what << k;
    }
}

// A pipeline file may give motion detection a link of its own with one handle per camera (run
// mode 1): its handles then come with the channel, and the per-camera handle a camera's update
// asks for is refused with a line and an error, not by stopping the process.
TEST_F(IvsUnitRoad, AMotionDetectionLinkPerCameraRefusesTheBoundHandleWithoutStopping) {
    m_pipelineEdit = [](std::string& p) {
        const std::string from =
            "\"ZVIVS_VDS_ALGID_MOTION_DETECTION\", \"linkmode\": 1, \"runmode\": 0";
        const size_t at = p.find(from);
        ASSERT_NE(at, std::string::npos);
        p.replace(at, from.size(),
                  "\"ZVIVS_VDS_ALGID_MOTION_DETECTION\", \"linkmode\": 0, \"runmode\": 1");
    };
    TearDown();
    SetUp();
    ivs_handle_t* h = ready(2);
    ASSERT_NE(h, nullptr);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    kvpos::LogCapture log;
    uint8_t camera[128];
    memset(camera, 0, sizeof(camera));
    int32_t cam = 7;
    memcpy(camera + 24, &cam, 4);
    zvivs_md_create_t md;
    memset(&md, 0, sizeof(md));
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel_CreateAndBindPartAlg(obj, &obj->channels[0], camera, 0,
                                                           ZVIVS_VDS_ALGID_MOTION_DETECTION, &md),
              -1);
    EXPECT_TRUE(log.has("algId:7 is not an attached algorithm, no algchl added")) << log.text();
    EXPECT_EQ(obj->channels[0].binding_nr, 0);
}

TEST_F(IvsUnitRoad, ASixtyFifthBindingIsRefusedBeforeAHandleIsMade) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    zvivs_ids_channel_t* chn = &obj->channels[0];
    for (int32_t i = 0; i < ZVIVS_IDS_MAX_BINDINGS; ++i)
        chn->bindings[i] = {3, nullptr, 100 + i, 0};
    chn->binding_nr = ZVIVS_IDS_MAX_BINDINGS;
    uint8_t camera[128];
    memset(camera, 0, sizeof(camera));
    int32_t cam = 7;
    memcpy(camera + 24, &cam, 4);
    int before = ZVIVS_TEST_Probe()->creates[7];
    zvivs_md_create_t md;
    memset(&md, 0, sizeof(md));
    EXPECT_EQ(ZVIVS_IDS_UpdateChannel_CreateAndBindPartAlg(obj, chn, camera, 0, 7, &md), -1);
    EXPECT_EQ(ZVIVS_TEST_Probe()->creates[7], before);
    EXPECT_EQ(chn->binding_nr, ZVIVS_IDS_MAX_BINDINGS);
    chn->binding_nr = 0;
    memset(chn->bindings, 0, sizeof(chn->bindings));
}

// A call outside its bounds is refused whole: no picture of it is taken, none given back, and the
// handle goes on with the next call.
TEST_F(IvsUnitRoad, ACallOutsideItsBoundsIsRefusedWhole) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    uint32_t pics = count(obj->fq.pic.que);
    zvivs_pic_v2_t* three[3] = {&m_host->picture(0, 1)->pic, &m_host->picture(1, 1)->pic,
                                &m_host->picture(0, 2)->pic};
    EXPECT_EQ(h->ProcessImageMulti(nullptr, 1, three, nullptr), -2);
    EXPECT_EQ(h->ProcessImageMulti(h, 0, three, nullptr), -2);
    EXPECT_EQ(h->ProcessImageMulti(h, 1, nullptr, nullptr), -2);
    EXPECT_EQ(h->ProcessImageMulti(h, 3, three, nullptr), -2) << "more pictures than cameras";
    obj->caps.input_pic_type = 1;
    EXPECT_EQ(h->ProcessImageMulti(h, 1, three, nullptr), -2) << "pictures of another kind";
    obj->caps.input_pic_type = 0;
    EXPECT_EQ(releases(), 0);
    EXPECT_EQ(count(obj->fq.pic.que), pics);
    ASSERT_EQ(h->ProcessImageMulti(h, 2, three, nullptr), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 2; }));
    EXPECT_EQ(m_host->drainOnce(h), 2);
}

TEST_F(IvsUnitRoad, EverySetUpPutsTheFilesPathsUnderItsDirectoryOnce) {
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_EQ(m_host->setUp(h, "/data/a"), 0);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    EXPECT_STREQ(obj->cfg.od_ivs_cnn.model_path, "/data/a/od_ivs_cnn.model");
    EXPECT_STREQ(obj->cfg.engine_file_path, "/data/a/./");
    EXPECT_STREQ(obj->cfg.platform_init_cfg_file, "") << "empty paths stay empty";
    EXPECT_STREQ(obj->cfg.pipeline_cfg_file, "./alg/ivsCfg/model/ivs_pipeline.json");
    ASSERT_EQ(m_host->setUp(h, "/data/b"), 0);
    EXPECT_STREQ(obj->cfg.od_ivs_cnn.model_path, "/data/b/od_ivs_cnn.model");
    ASSERT_EQ(m_host->setUp(h, nullptr), 0);
    EXPECT_STREQ(obj->cfg.od_ivs_cnn.model_path, "/data/b/od_ivs_cnn.model");
    // Without a directory, a file that adapts to its place gives its own directory.
    obj->cfg.enable_cfg_self_adaption = 1;
    snprintf(obj->cfg.ids_cfg_file_path, sizeof(obj->cfg.ids_cfg_file_path), "/cfg/");
    ASSERT_EQ(m_host->setUp(h, nullptr), 0);
    EXPECT_STREQ(obj->cfg.od_ivs_cnn.model_path, "/cfg//od_ivs_cnn.model");
    // A path keeps at most 511 of its characters under the directory.
    memset(obj->cfg_read.od_ivs_cnn.model_path, 'm', 600);
    obj->cfg_read.od_ivs_cnn.model_path[600] = 0;
    ASSERT_EQ(m_host->setUp(h, "/d"), 0);
    EXPECT_EQ(strlen(obj->cfg.od_ivs_cnn.model_path), 3u + 511u);
    EXPECT_EQ(strncmp(obj->cfg.od_ivs_cnn.model_path, "/d/mmm", 6), 0);
    // ... and the whole at most 1,023; the platform's initialisation file is one of the paths.
    const std::string longDir(700, 'd');
    snprintf(obj->cfg_read.platform_init_cfg_file, sizeof(obj->cfg_read.platform_init_cfg_file),
             "platform.ini");
    ASSERT_EQ(m_host->setUp(h, longDir.c_str()), 0);
    EXPECT_EQ(std::string(obj->cfg.od_ivs_cnn.model_path), longDir + "/" + std::string(322, 'm'));
    EXPECT_EQ(std::string(obj->cfg.platform_init_cfg_file), longDir + "/platform.ini");
}

// The first set-up of the process sets the platform's configuration root: the configuration
// file's own directory when the file adapts to its place, else the configured prefix; with
// neither the root stays as it was.
TEST_F(IvsUnitRoad, TheFirstSetUpSetsThePlatformConfigurationRoot) {
    struct Case {
        const char* what;
        const char* adapt;
        const char* prefix;
        bool ownDirectory;
        const char* root;
    } cases[] = {
        {"a file that adapts gives its directory", "1", "\"/plat/prefix\"", true, nullptr},
        {"the prefix", "0", "\"/plat/prefix\"", false, "/plat/prefix"},
        {"neither", "0", "\"\"", false, "earlier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_edit = [&c](std::string& cfg) {
            setKey(cfg, "common", "enable_cfg_self_adaption", c.adapt);
            setKey(cfg, "common", "platform_init_cfg_file_prefix", c.prefix);
        };
        TearDown();
        SetUp();
        ASSERT_EQ(ZVIVS_IDS_GetModule()->platform_inited, 0u);
        ASSERT_EQ(ZVIVS_SDK_PlatformSetCfgRoot("earlier"), 0);
        ivs_handle_t* h = ready(1);
        ASSERT_NE(h, nullptr);
        const zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
        char root[512] = {};
        ASSERT_EQ(ZVIVS_SDK_PlatformGetCfgRoot(root, sizeof(root)), 0);
        if (c.ownDirectory) {
            ASSERT_NE(obj->cfg.ids_cfg_file_path[0], 0);
            EXPECT_STREQ(root, obj->cfg.ids_cfg_file_path);
            EXPECT_NE(std::string(root).find("alg/ivsCfg/model"), std::string::npos) << root;
        } else {
            EXPECT_STREQ(root, c.root);
        }
        m_host->destroy(h);
    }
    m_edit = nullptr;
}

TEST_F(IvsUnitRoad, ASetUpAfterAFailedChannelUsesItsContainerAgain) {
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    ZVIVS_TEST_Probe()->failCreate = 4;
    EXPECT_NE(m_host->setUp(h), 0);
    zvivs_sdk_container_ops_t* container = obj->container;
    ASSERT_NE(container, nullptr) << "the container stays after a channel failure";
    EXPECT_EQ(obj->rq.idle, nullptr) << "the result pools went";
    EXPECT_EQ(h->common.SetEnable(&h->common, 1), -100);
    ZVIVS_TEST_Probe()->failCreate = 0;
    ASSERT_EQ(m_host->setUp(h), 0);
    EXPECT_EQ(obj->container, container);
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1)}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 1; }));
    zvivs_vds_result_t* res[1];
    int32_t n = 1, end = 0;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    EXPECT_EQ(res[0]->camera_id, 0u);
    EXPECT_EQ(h->ReleaseResults(h, 1, res), 0);
}

TEST_F(IvsUnitRoad, AReleaseAfterTheCameraLeftItsChannelStillGivesEverythingBack) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    uint32_t pics = count(obj->fq.pic.que), idle = count(obj->rq.idle);
    ASSERT_EQ(m_host->submit(h, {m_host->picture(1, 1)}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 1; }));
    zvivs_vds_result_t* res[1];
    int32_t n = 1, end = 0;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ZVIVS_SDK_Osa_MutexLock(obj->lock);
    EXPECT_EQ(ZVIVS_IDS_DelChannel(obj, 1), 0);
    ZVIVS_SDK_Osa_MutexUnlock(obj->lock);
    EXPECT_EQ(h->ReleaseResults(h, 1, res), 0);
    EXPECT_EQ(releases(), 1);
    EXPECT_EQ(count(obj->fq.pic.que), pics);
    EXPECT_EQ(count(obj->rq.idle), idle);
}

// Disabling waits for the frames in flight, which come back when the host releases their
// results: a host that releases them meanwhile (on its result thread) gets 0; one that keeps them
// gets ZVIVS_IDS_ERR_FRAMES_OUT once the flush wait has passed, and its frames still come back
// when it releases them later.
TEST_F(IvsUnitRoad, DisablingWaitsForTheFramesInFlightForABoundedTime) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    EXPECT_EQ(obj->flush_wait_ms, ZVIVS_IDS_FLUSH_WAIT_MS);
    obj->flush_wait_ms = 300;
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1), m_host->picture(1, 1)}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 2; }));
    EXPECT_EQ(h->common.SetEnable(&h->common, 0), ZVIVS_IDS_ERR_FRAMES_OUT)
        << "the host keeps both results";
    EXPECT_EQ(releases(), 0);
    EXPECT_EQ(m_host->drainOnce(h), 2);
    EXPECT_EQ(releases(), 2);

    obj->flush_wait_ms = 60000;  // a host that releases gets 0 long before this
    ASSERT_EQ(h->common.SetEnable(&h->common, 1), 0);
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 2), m_host->picture(1, 2)}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 4; }));
    std::atomic<bool> stop{false};
    std::thread results([&] {
        while (!stop && releases() < 4) {
            m_host->drainOnce(h);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_EQ(h->common.SetEnable(&h->common, 0), 0);
    EXPECT_EQ(releases(), 4);
    stop = true;
    results.join();
    ZVIVS_SDK_Osa_MutexLock(obj->frame_tree_lock);
    EXPECT_EQ(ZVIVS_SDK_Utils_RbTreeGetCount(obj->frame_tree), 0);
    ZVIVS_SDK_Osa_MutexUnlock(obj->frame_tree_lock);
}

// One frame the host keeps is a frame in flight as well: switching off waits for it and gives
// up with ZVIVS_IDS_ERR_FRAMES_OUT.
TEST_F(IvsUnitRoad, DisablingWaitsForASingleFrameInFlight) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    obj->flush_wait_ms = 200;
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1)}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 1; }));
    EXPECT_EQ(h->common.SetEnable(&h->common, 0), ZVIVS_IDS_ERR_FRAMES_OUT);
    EXPECT_EQ(releases(), 0);
    EXPECT_EQ(m_host->drainOnce(h), 1);
    EXPECT_EQ(releases(), 1);
}

// Taking a camera out of its channel waits for its frames in flight the same bounded time: a
// host that keeps them gets ZVIVS_IDS_ERR_FRAMES_OUT with the camera gone from its channel, and
// the frames still come back when it releases them; one that releases them meanwhile gets 0.
TEST_F(IvsUnitRoad, RemovingACameraWaitsForItsFramesInFlightForABoundedTime) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    auto removal = [](int32_t camera) {
        Record r(128, ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_DISABLE_CHANNEL);
        r.at<int32_t>(12, camera).at<int32_t>(16, 1);
        return r;
    };
    obj->flush_wait_ms = 300;
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1), m_host->picture(1, 1)}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 2; }));
    Record first = removal(0);
    EXPECT_EQ(h->common.UpdateAlgorithmInfo(&h->common, first.head()), ZVIVS_IDS_ERR_FRAMES_OUT)
        << "the host keeps camera 0's result";
    zvivs_ids_channel_t* chn = nullptr;
    EXPECT_NE(ZVIVS_IDS_GetChannel(obj, &chn, 0), 0) << "camera 0 is out of its channel";
    EXPECT_EQ(releases(), 0);
    EXPECT_EQ(m_host->drainOnce(h), 2);
    EXPECT_EQ(releases(), 2) << "its frame came back with the release of its result";

    obj->flush_wait_ms = 60000;  // a host that releases gets 0 long before this
    ASSERT_EQ(m_host->submit(h, {m_host->picture(1, 2)}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 3; }));
    std::atomic<bool> stop{false};
    std::thread results([&] {
        while (!stop && releases() < 3) {
            m_host->drainOnce(h);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    Record second = removal(1);
    EXPECT_EQ(h->common.UpdateAlgorithmInfo(&h->common, second.head()), 0);
    // The release takes the frame out of those in flight before it hands the picture back.
    EXPECT_TRUE(waitFor([&] { return releases() == 3; }));
    stop = true;
    results.join();
    ZVIVS_SDK_Osa_MutexLock(obj->frame_tree_lock);
    EXPECT_EQ(ZVIVS_SDK_Utils_RbTreeGetCount(obj->frame_tree), 0);
    ZVIVS_SDK_Osa_MutexUnlock(obj->frame_tree_lock);
}

// A finished frame as the host link hands it over: the picture message and one detector record.
struct FakeFrame {
    zvivs_sdk_metabuf_t buf;
    zvivs_ids_pic_msg_t msg;
    zvivs_od_result_t od;
    zvivs_od_seg_t seg;
    zvivs_attr_instance_seg_t items[12];
    zvivs_seg_polygon_t polygon;
};

TEST_F(IvsUnitRoad, SegmentationItemsAndPointsAreCutToTheirRoom) {
    ivs_handle_t* h = readyWithSegmentation();
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    ASSERT_NE(obj->rq.attr, nullptr);
    ASSERT_NE(obj->rq.attr->inst_seg.que, nullptr);
    auto f = std::make_unique<FakeFrame>();
    memset(f.get(), 0, sizeof(*f));
    f->msg.v2.width = 1024;
    f->msg.v2.height = 1024;
    f->msg.v2.priv = m_host->picture(0, 1);
    f->polygon.point_nr = 40;
    for (int i = 0; i < 30; ++i) f->polygon.points[i] = {(int16_t)i, (int16_t)(2 * i)};
    for (auto& it : f->items) {
        it.attrType = ZVIVS_OBJ_ATTR_INSTANCE_SEG;
        it.polygon = &f->polygon;
        for (int k = 0; k < 8; ++k) it.word8[k] = (uint8_t)(k + 1);
        for (int k = 0; k < 4; ++k) it.word16[k] = 100 + k;
        it.word56 = 77;
    }
    f->seg.kind = 5;
    f->seg.item_nr = 12;
    for (int i = 0; i < 10; ++i) f->seg.items[i] = &f->items[i];
    f->od.obj_nr = 1;
    f->od.objs[0].rect[2] = 10;
    f->od.objs[0].rect[3] = 10;
    f->od.objs[0].seg = &f->seg;
    f->buf.elemCount = 2;
    f->buf.elems[0] = {ZVIVS_META_FRAME, 0, &f->msg, nullptr, nullptr};
    f->buf.elems[1] = {ZVIVS_META_OD_IVS_CNN, 0, &f->od, nullptr, nullptr};
    ASSERT_EQ(ZVIVS_IDS_PackUpResult(&obj->channels[0], &f->buf), 0);
    zvivs_vds_result_t* res[1];
    int32_t n = 1, end = 0;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ASSERT_EQ(res[0]->obj_nr, 1);
    const zvivs_pub_obj_info_t& o = res[0]->obj_ptr[0];
    EXPECT_EQ(o.attr_num, 11) << "the base attribute and ten segmentation items";
    const auto* seg = reinterpret_cast<const zvivs_attr_instance_seg_t*>(o.attr_data[1]);
    ASSERT_EQ(seg->attrType, (uint32_t)ZVIVS_OBJ_ATTR_INSTANCE_SEG);
    EXPECT_EQ(seg->polygon->point_nr, 30);
    EXPECT_EQ(seg->polygon->points[29].y, 58);
    // The item's own words travel with it; the polygon is the element's own buffer.
    EXPECT_EQ(seg->word8[7], 8);
    EXPECT_EQ(seg->word16[0], 100);
    EXPECT_EQ(seg->word16[3], 103);
    EXPECT_EQ(seg->word56, 77);
    EXPECT_NE(seg->polygon, &f->polygon);
    // The picture message is the fake's: the release gives back only the pool elements.
    zvivs_ids_result_elem_t* elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
    uint32_t segFree = count(obj->rq.attr->inst_seg.que);
    const uint32_t baseFree = count(obj->rq.base_attr.que);
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    EXPECT_EQ(count(obj->rq.attr->inst_seg.que), segFree + 10);
    EXPECT_EQ(count(obj->rq.base_attr.que), baseFree + 1) << "each attribute to its own pool";
}

// With a small output object limit the segmentation pool (results x objects) is smaller than what
// one result's detections can bring (ten items each). Once the result holds the whole pool no
// release can bring another element: the packer ends the take instead of waiting for good, and
// the objects keep what they got.
TEST_F(IvsUnitRoad, SegmentationItemsBeyondThePoolEndTheTakeInsteadOfWaiting) {
    ivs_handle_t* h = readyWithSegmentation();
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const int32_t out0 = obj->max_out_obj_num, depth0 = obj->pipe_depth,
                  extend0 = obj->cfg.extend_queue_len;
    const uint32_t limit = 3;
    ZVIVS_IDS_DestroyResultQues(obj);
    // A short pipeline: a few results per camera, so that one result can reach the whole pool.
    obj->max_out_obj_num = (int32_t)limit;
    obj->pipe_depth = 3;
    obj->cfg.extend_queue_len = 0;
    ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
    ASSERT_NE(obj->rq.attr, nullptr);
    zvivs_ids_pool_t& pool = obj->rq.attr->inst_seg;
    ASSERT_NE(pool.que, nullptr);
    const uint32_t depth = pool.count;
    ASSERT_EQ(depth, obj->result_nr * limit);
    ASSERT_EQ(count(pool.que), depth);
    // Enough detections of ten items each to pass the pool by at least one item, the pool's end
    // falling after the first detection.
    const uint32_t detections = depth / 10 + 1;
    ASSERT_GE(depth, 10u);
    ASSERT_LE(detections, limit) << "the pool must be reachable within one result";
    auto f = std::make_unique<FakeFrame>();
    memset(f.get(), 0, sizeof(*f));
    for (auto& it : f->items) it.attrType = ZVIVS_OBJ_ATTR_INSTANCE_SEG;
    f->seg.kind = 5;
    f->seg.item_nr = 10;
    for (int i = 0; i < 10; ++i) f->seg.items[i] = &f->items[i];
    f->od.obj_nr = (int32_t)detections;
    for (uint32_t k = 0; k < detections; ++k) {
        f->od.objs[k].id = k + 1;
        f->od.objs[k].seg = &f->seg;
    }
    f->buf.elemCount = 1;
    f->buf.elems[0] = {ZVIVS_META_OD_IVS_CNN, 0, &f->od, nullptr, nullptr};
    std::vector<zvivs_pub_obj_info_t> objs(limit);
    memset(objs.data(), 0, sizeof(zvivs_pub_obj_info_t) * objs.size());
    zvivs_vds_result_t res;
    memset(&res, 0, sizeof(res));
    res.obj_ptr = objs.data();

    std::atomic<bool> done{false};
    std::thread packer([&] {
        ZVIVS_IDS_Result_PackupDetectResult(obj, &f->buf, &res);
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Should the packer wait, spare elements let it finish so that the case ends.
    std::vector<std::vector<uint8_t>> spares;
    if (!done) ADD_FAILURE() << "the packer waits for an element no release can bring";
    while (!done) {
        spares.emplace_back(pool.elem_size, 0);
        ZVIVS_SDK_Osa_QuePut(pool.que, spares.back().data(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    packer.join();
    ASSERT_EQ(res.obj_nr, (int32_t)detections) << "every detection is still an object";
    const uint8_t* first = pool.elems;
    const uint8_t* end = pool.elems + static_cast<size_t>(depth) * pool.elem_size;
    uint32_t items = 0;
    for (uint32_t k = 0; k < detections; ++k) {
        const zvivs_pub_obj_info_t& o = objs[k];
        EXPECT_EQ(o.id, k + 1);
        // The whole pool in detection order: full objects first, the last one gets the rest.
        const uint32_t want = std::min<uint32_t>(10, depth - std::min(depth, k * 10));
        uint32_t got = 0;
        for (int32_t a = 0; a < o.attr_num; ++a)
            if (o.attr_data[a]->attrType == ZVIVS_OBJ_ATTR_INSTANCE_SEG) ++got;
        EXPECT_EQ(want, got) << "object " << k;
        items += got;
    }
    EXPECT_EQ(depth, items) << "every element of the pool went to the result";
    EXPECT_EQ(0u, count(pool.que));
    for (zvivs_pub_obj_info_t& o : objs)
        for (int32_t a = 0; a < o.attr_num; ++a) {
            const auto* e = reinterpret_cast<const uint8_t*>(o.attr_data[a]);
            if (e >= first && e < end) ZVIVS_SDK_Osa_QuePut(pool.que, o.attr_data[a], 0);
        }
    EXPECT_EQ(depth, count(pool.que));
    ZVIVS_IDS_DestroyResultQues(obj);
    obj->max_out_obj_num = out0;
    obj->pipe_depth = depth0;
    obj->cfg.extend_queue_len = extend0;
    ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
}

// The rule engine's attribute pools hold results x objects elements of their type, while one
// result's alert objects take up to sixteen attributes each (the engine's copies, and a trajectory
// for each alert the object is in). Once the result holds a whole pool no release can bring
// another element: the take fails instead of waiting for good, the alert objects keep what they
// got, and the release gives the pool back whole.
TEST_F(IvsUnitRoad, EngineAttributesBeyondTheirPoolEndTheTakeInsteadOfWaiting) {
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const int32_t out0 = obj->max_out_obj_num, depth0 = obj->pipe_depth;
    const zvivs_ids_cfg_t cfg0 = obj->cfg;
    const int32_t rel0 = obj->caps.support_rel_coordinate;
    ASSERT_GT(obj->cfg.tba.output_attr_type_num, 0);
    struct Case {
        const char* what;
        uint32_t type;
        int32_t perObject;  // attributes of the type each engine object carries
        bool failsTheCall;  // the trajectory step's failure is the call's status
    } cases[] = {
        {"alarm filters", ZVIVS_OBJ_ATTR_ALARM_FILTER, 16, false},
        {"features", ZVIVS_OBJ_ATTR_FEATURE, 16, false},
        {"trajectories", ZVIVS_OBJ_ATTR_TRAJECTORY, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZVIVS_IDS_DestroyResultQues(obj);
        // A short pipeline of few objects: a small pool that one result can pass.
        obj->max_out_obj_num = 3;
        obj->pipe_depth = 3;
        obj->cfg.extend_queue_len = 0;
        ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
        ASSERT_EQ(ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(obj, (int32_t)c.type), 0);
        zvivs_ids_tba_attr_que_t* slot = nullptr;
        ASSERT_EQ(ZVIVS_IDS_GetTBAAttrInfoQue(obj, (int32_t)c.type, &slot), 0);
        ASSERT_NE(slot, nullptr);
        const uint32_t depth = slot->count;
        ASSERT_EQ(depth, obj->result_nr * 3u);
        ASSERT_EQ(count(slot->que), depth);
        zvivs_ids_pool_t pool{slot->que, slot->elems, slot->count, 128};
        obj->caps.support_rel_coordinate = 1;
        obj->cfg.tba.output_obj_from_tba = 1;

        // Engine objects enough to pass the pool by two attributes, all in one alert.
        const int32_t objects = (int32_t)(depth + 2 + c.perObject - 1) / c.perObject;
        ASSERT_LE(objects, obj->rq.alert_ext_cap) << "the pool must be reachable in one result";
        std::vector<zvivs_pub_obj_info_t> eng((size_t)objects);
        memset(eng.data(), 0, sizeof(zvivs_pub_obj_info_t) * eng.size());
        std::vector<std::vector<uint64_t>> attrs;
        uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        zvivs_traj_point_t center[1] = {{10, 20}};
        zvivs_traj_size_t size[1] = {{30, 40}};
        std::vector<zvivs_pub_obj_info_t*> ptrs;
        for (int32_t k = 0; k < objects; ++k) {
            zvivs_pub_obj_info_t& o = eng[(size_t)k];
            o.byte_size = 216;
            o.id = (uint32_t)k + 1;
            o.type = (int32_t)ZVIVS_SDK_ConvertAlgTypeToPubType(1);
            for (int32_t a = 0; a < c.perObject; ++a) {
                attrs.emplace_back(16, 0);
                void* at = attrs.back().data();
                auto* head = static_cast<zvivs_obj_attr_t*>(at);
                head->byte_size = 128;
                head->attrType = c.type;
                if (c.type == ZVIVS_OBJ_ATTR_FEATURE) {
                    auto* f = static_cast<zvivs_attr_feature_t*>(at);
                    f->feature = bytes;
                    f->length = (int32_t)sizeof(bytes);
                }
                if (c.type == ZVIVS_OBJ_ATTR_TRAJECTORY) {
                    auto* t = static_cast<zvivs_attr_traj_t*>(at);
                    t->center_point = center;
                    t->size = size;
                    t->point_nr = 1;
                }
                o.attr_data[a] = static_cast<zvivs_obj_attr_t*>(at);
            }
            o.attr_num = c.perObject;
            ptrs.push_back(&o);
        }
        zvivs_rule_cfg_t rule;
        memset(&rule, 0, sizeof rule);
        zvivs_alert_info_t alert;
        memset(&alert, 0, sizeof alert);
        alert.rule = &rule;
        alert.obj_nr_ext = objects;
        alert.obj_info_ext = ptrs.data();
        zvivs_tba_frame_result_t tba;
        memset(&tba, 0, sizeof tba);
        tba.alert_nr = 1;
        tba.alerts = &alert;
        tba.obj_info_nr = objects;
        tba.obj_info = eng.data();
        zvivs_ot_results_t tracks{1, 0, nullptr};
        auto buf = std::make_unique<zvivs_sdk_metabuf_t>();
        memset(buf.get(), 0, sizeof(*buf));
        buf->elemCount = 2;
        buf->elems[0] = {ZVIVS_META_TBA, 0, &tba, nullptr, nullptr};
        buf->elems[1] = {ZVIVS_META_OT_IVS_CNN, 0, &tracks, nullptr, nullptr};

        void* e = nullptr;
        ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(obj->rq.idle, &e, 0), 0);
        zvivs_vds_result_t* res = &static_cast<zvivs_ids_result_elem_t*>(e)->result;
        ASSERT_NE(res->alert_info_ptr, nullptr);
        std::vector<std::vector<uint8_t>> spares;
        const int32_t st = packWithinBound(
            [&] { return ZVIVS_IDS_Result_PackupAlertResult(obj, buf.get(), res); }, pool, spares);
        EXPECT_TRUE(spares.empty());
        EXPECT_EQ(c.failsTheCall, st != 0) << st;
        ASSERT_EQ(1, res->alert_nr);
        ASSERT_EQ(objects, res->alert_info_ptr[0].obj_nr_ext) << "every object is still there";
        // The whole pool in object order: full objects first, the last ones get the rest.
        uint32_t got = 0;
        for (int32_t k = 0; k < objects; ++k) {
            const zvivs_pub_obj_info_t* ao = res->alert_info_ptr[0].obj_info_ext[k];
            EXPECT_EQ(ao->id, (uint32_t)k + 1);
            uint32_t mine = 0;
            for (int32_t a = 0; a < ao->attr_num; ++a)
                if (ao->attr_data[a]->attrType == c.type) ++mine;
            const uint32_t room = depth - std::min(depth, (uint32_t)(k * c.perObject));
            EXPECT_EQ(std::min<uint32_t>((uint32_t)c.perObject, room), mine) << "object " << k;
            got += mine;
        }
        EXPECT_EQ(depth, got) << "every element of the pool went to the result";
        EXPECT_EQ(0u, count(slot->que));
        EXPECT_EQ(0, ZVIVS_IDS_ReleaseQueueMem(obj, res));
        EXPECT_EQ(depth, count(slot->que)) << "the release gave the pool back whole";
        ZVIVS_IDS_DestroyResultQues(obj);
        obj->cfg = cfg0;
        obj->caps.support_rel_coordinate = rel0;
        obj->max_out_obj_num = out0;
        obj->pipe_depth = depth0;
        ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
    }
}

// A finished frame whose objects come from a tracker: the picture message and up to three
// tracker-side records.
struct TrackFrame {
    zvivs_sdk_metabuf_t buf;
    zvivs_ids_pic_msg_t msg;
    zvivs_ot_result_t tracks[2];
    uint8_t older[24];  // the older tracker output: two words, then the object pointers in place
    zvivs_ot_results_t entry;
    zvivs_ot_result_t* ptrs[2];
    zvivs_tba_frame_result_t tba;
    zvivs_pub_obj_info_t engineObjs[5];
    int32_t inoutRegion[5], inout[5], fit[5];
};

// Packs the frame through the out callback and hands back the result's objects' first attribute
// words {attrType, move, inout} with id, type, state, confidence and rectangle; the result goes
// back to the pools.
struct PackedObj {
    uint32_t id;
    int32_t type, state, conf;
    int16_t rect[4];
    uint32_t attrType;
    int32_t move, inout, fit;
};

std::vector<PackedObj> packTracks(ivs_handle_t* h, TrackFrame* f) {
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    std::vector<PackedObj> out;
    EXPECT_EQ(ZVIVS_IDS_PackUpResult(&obj->channels[0], &f->buf), 0);
    zvivs_vds_result_t* res[1];
    int32_t n = 1, end = 0;
    EXPECT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    if (n != 1) return out;
    for (int32_t i = 0; i < res[0]->obj_nr; ++i) {
        const zvivs_pub_obj_info_t& o = res[0]->obj_ptr[i];
        PackedObj p{o.id, o.type, o.state, o.conf, {o.rect[0], o.rect[1], o.rect[2], o.rect[3]},
                    0,    -1,     -1,      -1};
        if (o.attr_num > 0) {
            const zvivs_obj_attr_t* a = o.attr_data[0];
            p.attrType = a->attrType;
            if (a->attrType == ZVIVS_OBJ_ATTR_MOTION) {
                const auto* m = reinterpret_cast<const zvivs_attr_motion_t*>(a);
                p.move = m->move, p.inout = m->inout, p.fit = m->fit;
            } else if (a->attrType == ZVIVS_OBJ_ATTR_REGION) {
                const auto* r = reinterpret_cast<const zvivs_attr_region_t*>(a);
                p.move = r->move, p.inout = r->inout;
            } else {
                const auto* t = reinterpret_cast<const zvivs_attr_track_t*>(a);
                p.move = t->move, p.inout = t->inout;
                p.fit = a->attrType == ZVIVS_OBJ_ATTR_HUMAN_TRACK ? t->fit36 : t->fit40;
            }
        }
        out.push_back(p);
    }
    auto* elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    return out;
}

// Tracks reach the result from either tracker output: the older one (pointers in place after two
// words) as the newer entry; each with its track id, public type, mapped state, confidence in
// percent and its rectangle in the relative grid, and its base attribute chosen by its
// algorithm type with move from the last motion entry and inout from the out-of-region flag.
// Without the picture the track packer stops and the frame has no objects.
TEST_F(IvsUnitRoad, TracksOfEitherTrackerOutputBecomeTheResultsObjects) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    obj->caps.support_rel_coordinate = 1;
    obj->cfg.tba.output_obj_from_tba = 0;
    for (bool older : {true, false}) {
        SCOPED_TRACE(older ? "older output" : "results entry");
        auto f = std::make_unique<TrackFrame>();
        memset(f.get(), 0, sizeof(*f));
        f->msg.v2.width = 1920;
        f->msg.v2.height = 1080;
        f->msg.v2.priv = m_host->picture(0, 1);
        int32_t history[2][2] = {{1, 0}, {0, 1}};
        const int32_t types[2] = {1, 3}, states[2] = {3, 4};
        for (int i = 0; i < 2; ++i) {
            zvivs_ot_result_t& t = f->tracks[i];
            t.trk_id = 31 + i;
            t.trk_state = states[i];
            t.type = types[i];
            t.trk_conf = 0.876f;
            const int16_t rect[4] = {0, 0, 1919, 1079};
            memcpy(t.rect, rect, sizeof(rect));
            t.traj_len = 2;
            t.obj_motion_status = history[i];
            t.out_region = 5 + i;
            t.fit_size = 1;
            f->ptrs[i] = &t;
        }
        f->buf.elemCount = 2;
        f->buf.elems[0] = {ZVIVS_META_FRAME, 0, &f->msg, nullptr, nullptr};
        if (older) {
            const int32_t head[2] = {1, 2};
            memcpy(f->older, head, 8);
            memcpy(f->older + 8, f->ptrs, sizeof(f->ptrs));
            f->buf.elems[1] = {ZVIVS_META_OT, 0, f->older, nullptr, nullptr};
        } else {
            f->entry = {1, 2, f->ptrs};
            f->buf.elems[1] = {ZVIVS_META_OT_IVS_CNN, 0, &f->entry, nullptr, nullptr};
        }
        std::vector<PackedObj> objs = packTracks(h, f.get());
        ASSERT_EQ(objs.size(), 2u);
        const uint32_t attrs[2] = {ZVIVS_OBJ_ATTR_HUMAN_TRACK, ZVIVS_OBJ_ATTR_NONMOTOR_TRACK};
        const int32_t moves[2] = {1, 2}, mapped[2] = {4, 3};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(objs[i].id, 31u + (uint32_t)i);
            EXPECT_EQ(objs[i].type, (int32_t)ZVIVS_SDK_ConvertAlgTypeToPubType((uint32_t)types[i]));
            EXPECT_EQ(objs[i].state, mapped[i]);
            EXPECT_EQ(objs[i].conf, 87);
            const int16_t rel[4] = {0, 0, 1023, 1023};
            EXPECT_EQ(memcmp(objs[i].rect, rel, sizeof(rel)), 0);
            EXPECT_EQ(objs[i].attrType, attrs[i]);
            EXPECT_EQ(objs[i].move, moves[i]);
            EXPECT_EQ(objs[i].inout, 5 + i);
            EXPECT_EQ(objs[i].fit, 1);
        }
    }
    // Without the picture, relative coordinates cannot be made: no object, -2.
    auto f = std::make_unique<TrackFrame>();
    memset(f.get(), 0, sizeof(*f));
    f->tracks[0].trk_id = 1;
    f->ptrs[0] = &f->tracks[0];
    f->entry = {1, 1, f->ptrs};
    f->buf.elemCount = 1;
    f->buf.elems[0] = {ZVIVS_META_OT_IVS_CNN, 0, &f->entry, nullptr, nullptr};
    std::vector<zvivs_pub_obj_info_t> room(16);
    zvivs_vds_result_t res;
    memset(&res, 0, sizeof(res));
    res.obj_ptr = room.data();
    const uint32_t base = count(obj->rq.base_attr.que);
    EXPECT_EQ(ZVIVS_IDS_Result_PackupDetectResult(obj, &f->buf, &res), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(res.obj_nr, 0);
    EXPECT_EQ(count(obj->rq.base_attr.que), base) << "no attribute kept";
}

// The behaviour engine's objects, when the result takes them from it: copied with their public
// type, their base attribute chosen by that type (17 non-motor, 8 region, 1 human, 2 vehicle,
// else motion) with move, inout and fit from the engine's three arrays, and their rectangles
// turned from the relative grid into pixels when the handle works in pixels.
TEST_F(IvsUnitRoad, EngineObjectsTakeTheirBaseAttributeByPublicType) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    obj->caps.support_rel_coordinate = 0;
    obj->cfg.tba.output_obj_from_tba = 1;
    auto f = std::make_unique<TrackFrame>();
    memset(f.get(), 0, sizeof(*f));
    f->msg.v2.width = 1920;
    f->msg.v2.height = 1080;
    f->msg.v2.priv = m_host->picture(0, 1);
    const int32_t pubTypes[5] = {17, 8, 1, 2, 5};
    const uint32_t attrs[5] = {ZVIVS_OBJ_ATTR_NONMOTOR_TRACK, ZVIVS_OBJ_ATTR_REGION,
                               ZVIVS_OBJ_ATTR_HUMAN_TRACK, ZVIVS_OBJ_ATTR_VEHICLE_TRACK,
                               ZVIVS_OBJ_ATTR_MOTION};
    for (int i = 0; i < 5; ++i) {
        zvivs_pub_obj_info_t& o = f->engineObjs[i];
        o.id = 50 + (uint32_t)i;
        o.type = pubTypes[i];
        o.state = 2;
        o.conf = 60;
        const int16_t rect[4] = {0, 0, 1023, 1023};
        memcpy(o.rect, rect, sizeof(rect));
        f->inoutRegion[i] = 2;
        f->inout[i] = 10 + i;
        f->fit[i] = 1;
    }
    f->tba.obj_info_nr = 5;
    f->tba.obj_info = f->engineObjs;
    f->tba.obj_inoutRegion = f->inoutRegion;
    f->tba.obj_inout_region = f->inout;
    f->tba.obj_fitSize = f->fit;
    f->entry = {1, 0, f->ptrs};
    f->buf.elemCount = 3;
    f->buf.elems[0] = {ZVIVS_META_FRAME, 0, &f->msg, nullptr, nullptr};
    f->buf.elems[1] = {ZVIVS_META_OT_IVS_CNN, 0, &f->entry, nullptr, nullptr};
    f->buf.elems[2] = {ZVIVS_META_TBA, 0, &f->tba, nullptr, nullptr};
    std::vector<PackedObj> objs = packTracks(h, f.get());
    ASSERT_EQ(objs.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(objs[i].id, 50u + (uint32_t)i);
        EXPECT_EQ(objs[i].type, pubTypes[i]);
        EXPECT_EQ(objs[i].state, 2);
        EXPECT_EQ(objs[i].conf, 60);
        const int16_t pixels[4] = {0, 0, 1918, 1079};
        EXPECT_EQ(memcmp(objs[i].rect, pixels, sizeof(pixels)), 0)
            << objs[i].rect[0] << "," << objs[i].rect[1] << "," << objs[i].rect[2] << ","
            << objs[i].rect[3];
        EXPECT_EQ(objs[i].attrType, attrs[i]);
        EXPECT_EQ(objs[i].move, 2);
        EXPECT_EQ(objs[i].inout, 10 + i);
        if (attrs[i] != ZVIVS_OBJ_ATTR_REGION) {
            EXPECT_EQ(objs[i].fit, 1);
        }
    }
}

// The older detector output (type 15: the count at 840, 112-byte records from 848, each with its
// rectangle at 4, type at 12, sub type at 16, confidence at 20 and in/out word at 48) with the
// detector alone giving out objects: every record up to the count becomes an object numbered by
// its place, in pixels, state 0, with the base attribute of its type carrying the in/out word.
// The other words of the records hold a pattern a read from a wrong place would show.
TEST_F(IvsUnitRoad, TheOlderDetectorOutputBecomesObjectsWithTheirOwnWords) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    obj->caps.support_rel_coordinate = 0;
    obj->cfg.tba.output_obj_from_tba = 0;
    obj->cfg.od_ivs_cnn.is_output = 0;
    obj->cfg.od_cnn_mov.is_output = 0;
    obj->cfg.od.is_output = 1;
    struct Record {
        int16_t rect[4];
        int32_t type, subType;
        float conf;
        int32_t inout;
        uint32_t attrType;
    };
    const Record records[] = {
        {{100, 200, 300, 400}, 1, 5, 0.876f, 1, ZVIVS_OBJ_ATTR_HUMAN_TRACK},
        {{10, 20, 30, 40}, 2, 9, 0.5f, 0, ZVIVS_OBJ_ATTR_VEHICLE_TRACK},
        {{1500, 700, 1900, 1000}, 4, 3, 0.25f, 2, ZVIVS_OBJ_ATTR_REGION},
        {{7, 8, 9, 10}, 1, 1, 0.9f, 1, ZVIVS_OBJ_ATTR_HUMAN_TRACK},  // beyond the count
    };
    std::vector<uint8_t> od(848 + 100 * 112, 0);
    const int32_t count = 3;
    memcpy(od.data() + 840, &count, sizeof count);
    for (size_t i = 0; i < 4; ++i) {
        uint8_t* r = od.data() + 848 + i * 112;
        memset(r, int(0x51 + i), 112);
        memcpy(r + 4, records[i].rect, 8);
        memcpy(r + 12, &records[i].type, 4);
        memcpy(r + 16, &records[i].subType, 4);
        memcpy(r + 20, &records[i].conf, 4);
        memcpy(r + 48, &records[i].inout, 4);
    }
    auto f = std::make_unique<TrackFrame>();
    memset(f.get(), 0, sizeof(*f));
    f->msg.v2.width = 1920;
    f->msg.v2.height = 1080;
    f->msg.v2.priv = m_host->picture(0, 1);
    f->buf.elemCount = 2;
    f->buf.elems[0] = {ZVIVS_META_FRAME, 0, &f->msg, nullptr, nullptr};
    f->buf.elems[1] = {ZVIVS_META_OD, 0, od.data(), nullptr, nullptr};
    ASSERT_EQ(ZVIVS_IDS_PackUpResult(&obj->channels[0], &f->buf), 0);
    zvivs_vds_result_t* res[1];
    int32_t n = 1, end = 0;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ASSERT_EQ(n, 1);
    ASSERT_EQ(res[0]->obj_nr, count);
    const int32_t confs[] = {87, 50, 25};
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const Record& want = records[i];
        const zvivs_pub_obj_info_t& o = res[0]->obj_ptr[i];
        EXPECT_EQ(o.id, uint32_t(i));
        EXPECT_EQ(memcmp(o.rect, want.rect, sizeof(o.rect)), 0);
        EXPECT_EQ(o.type, (int32_t)ZVIVS_SDK_ConvertAlgTypeToPubType(uint32_t(want.type)));
        EXPECT_EQ(o.sub_type, want.subType);
        EXPECT_EQ(o.conf, confs[i]);
        EXPECT_EQ(o.state, 0);
        ASSERT_EQ(o.attr_num, 1);
        const auto* head = reinterpret_cast<const zvivs_obj_attr_t*>(o.attr_data[0]);
        ASSERT_EQ(head->attrType, want.attrType);
        if (want.attrType == ZVIVS_OBJ_ATTR_REGION) {
            const auto* a = reinterpret_cast<const zvivs_attr_region_t*>(o.attr_data[0]);
            EXPECT_EQ(memcmp(a->rect, want.rect, sizeof(a->rect)), 0);
            EXPECT_EQ(a->move, 0);
            EXPECT_EQ(a->inout, want.inout);
        } else {
            const auto* a = reinterpret_cast<const zvivs_attr_track_t*>(o.attr_data[0]);
            EXPECT_EQ(memcmp(a->rect, want.rect, sizeof(a->rect)), 0);
            EXPECT_EQ(a->move, 0);
            EXPECT_EQ(a->inout, want.inout);
            EXPECT_EQ(want.attrType == ZVIVS_OBJ_ATTR_HUMAN_TRACK ? a->fit36 : a->fit40, 1);
        }
    }
    zvivs_ids_result_elem_t* elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    // a negative count packs nothing
    const int32_t negative = -5;
    memcpy(od.data() + 840, &negative, sizeof negative);
    ASSERT_EQ(ZVIVS_IDS_PackUpResult(&obj->channels[0], &f->buf), 0);
    n = 1;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(res[0]->obj_nr, 0);
    elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
}

// With the detection-and-motion output switched on, its record ends the walk: a tracker output
// after it is not seen and the detections are the frame's objects (state 0, move 0, inout from the
// record). Switched off, the tracks are the objects and, with scene output along with the tracks,
// the detections come as a scene-detection entry (128 bytes, type 49) in the relative grid.
TEST_F(IvsUnitRoad, DetectionAndMotionOutputBeforeTheTracksDecidesTheObjects) {
    m_edit = [](std::string& cfg) {
        const std::string from = "\"alg_name\": \"od_cnn_mov\", \"model_path\": \"./\",";
        ASSERT_NE(cfg.find(from), std::string::npos);
        cfg.replace(
            cfg.find(from), from.size(),
            "\"alg_name\": \"od_cnn_mov\", \"model_path\": \"./\", \"is_output_with_ot\": 1,");
    };
    TearDown();
    SetUp();
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    ASSERT_NE(obj->rq.scene, nullptr);
    ASSERT_NE(obj->rq.scene->scene_od.que, nullptr);
    obj->caps.support_rel_coordinate = 1;
    obj->cfg.tba.output_obj_from_tba = 0;
    obj->cfg.od_ivs_cnn.is_output = 0;
    for (int32_t movOn : {1, 0}) {
        SCOPED_TRACE(movOn);
        obj->cfg.od_cnn_mov.is_output = movOn;
        auto f = std::make_unique<TrackFrame>();
        memset(f.get(), 0, sizeof(*f));
        auto mov = std::make_unique<zvivs_od_mov_result_t>();
        memset(mov.get(), 0, sizeof(*mov));
        f->msg.v2.width = 1920;
        f->msg.v2.height = 1080;
        f->msg.v2.priv = m_host->picture(0, 1);
        mov->obj_nr = 1;
        zvivs_od_obj_t& d = mov->objs[0];
        d.id = 7;
        const int16_t pixels[4] = {960, 540, 1919, 1079};
        memcpy(d.rect, pixels, sizeof(pixels));
        d.type = 2;
        d.conf = 0.5f;
        d.region_flag = 1;
        d.sub_type = 4;
        zvivs_ot_result_t& t = f->tracks[0];
        t.trk_id = 90;
        t.type = 1;
        t.trk_state = 2;
        t.trk_conf = 0.9f;
        f->ptrs[0] = &t;
        f->entry = {1, 1, f->ptrs};
        f->buf.elemCount = 3;
        f->buf.elems[0] = {ZVIVS_META_FRAME, 0, &f->msg, nullptr, nullptr};
        f->buf.elems[1] = {ZVIVS_META_OD_MOV, 0, mov.get(), nullptr, nullptr};
        f->buf.elems[2] = {ZVIVS_META_OT_IVS_CNN, 0, &f->entry, nullptr, nullptr};
        ASSERT_EQ(ZVIVS_IDS_PackUpResult(&obj->channels[0], &f->buf), 0);
        zvivs_vds_result_t* res[1];
        int32_t n = 1, end = 0;
        ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
        ASSERT_EQ(n, 1);
        ASSERT_EQ(res[0]->obj_nr, 1);
        const zvivs_pub_obj_info_t& o = res[0]->obj_ptr[0];
        const int16_t rel[4] = {512, 512, 1023, 1023};
        ASSERT_NE(res[0]->scene_info_ptr, nullptr);
        if (movOn) {
            EXPECT_EQ(o.id, 7u);
            EXPECT_EQ(o.state, 0);
            EXPECT_EQ(o.conf, 50);
            EXPECT_EQ(o.sub_type, 4);
            EXPECT_EQ(memcmp(o.rect, rel, sizeof(rel)), 0);
            ASSERT_GE(o.attr_num, 1);
            const auto* a = reinterpret_cast<const zvivs_attr_track_t*>(o.attr_data[0]);
            EXPECT_EQ(a->attrType, (uint32_t)ZVIVS_OBJ_ATTR_VEHICLE_TRACK);
            EXPECT_EQ(a->move, 0);
            EXPECT_EQ(a->inout, 1);
            EXPECT_EQ(a->fit40, 1);
            EXPECT_EQ(res[0]->scene_info_ptr->entry_nr, 0) << "no tracker output was seen";
        } else {
            EXPECT_EQ(o.id, 90u);
            EXPECT_EQ(o.conf, 90);
            ASSERT_EQ(res[0]->scene_info_ptr->entry_nr, 1);
            EXPECT_EQ(res[0]->scene_info_ptr->byte_size, 128u);
            const auto* e =
                static_cast<const zvivs_scene_od_t*>(res[0]->scene_info_ptr->entries[0]);
            EXPECT_EQ(e->byte_size, 128u);
            EXPECT_EQ(e->type, (uint32_t)ZVIVS_SCENE_ENTRY_OD);
            ASSERT_EQ(e->obj_nr, 1);
            EXPECT_EQ(e->objs[0].byte_size, 216u);
            EXPECT_EQ(e->objs[0].id, 7u);
            EXPECT_EQ(e->objs[0].conf, 50);
            EXPECT_EQ(e->objs[0].type, (int32_t)ZVIVS_SDK_ConvertAlgTypeToPubType(2));
            EXPECT_EQ(memcmp(e->objs[0].rect, rel, sizeof(rel)), 0);
            EXPECT_EQ(e->objs[0].attr_num, 0);
        }
        auto* elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
        EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    }
}

// The engine's alerts of a frame are the result's own copies: the alert's words, its rule (rule
// words, the region's 160 bytes of geometry, the function informations by their type's size, an
// unknown type counted with a cleared buffer, a type-0x10097 data block copied into memory of its
// own), at most the function buffers the record has; alerts on the same engine object share one
// alert object, in pixels when the handle works in pixels, carrying the frame object's attributes;
// a single-object alert lists no extra objects.
TEST_F(IvsUnitRoad, EngineAlertsAreCopiedIntoTheResultsOwnRecords) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    ASSERT_NE(obj->rq.alert_ext_obj.que, nullptr);
    obj->caps.support_rel_coordinate = 0;
    obj->cfg.tba.output_obj_from_tba = 0;
    const int32_t f = obj->caps.caps_valid > 0 ? obj->caps.caps_valid : 1;
    auto fr = std::make_unique<TrackFrame>();
    memset(fr.get(), 0, sizeof(*fr));
    fr->msg.v2.width = 1920;
    fr->msg.v2.height = 1080;
    fr->msg.v2.priv = m_host->picture(0, 1);
    // The frame's track the alerts are about, and the engine's object for it (relative grid).
    zvivs_ot_result_t& t = fr->tracks[0];
    t.trk_id = 61;
    t.type = 1;
    t.trk_conf = 0.5f;
    fr->ptrs[0] = &t;
    fr->entry = {1, 1, fr->ptrs};
    zvivs_pub_obj_info_t engineObj;
    memset(&engineObj, 0, sizeof(engineObj));
    engineObj.byte_size = 216;
    engineObj.id = 61;
    engineObj.type = (int32_t)ZVIVS_SDK_ConvertAlgTypeToPubType(1);
    const int16_t rel[4] = {0, 0, 1023, 1023};
    memcpy(engineObj.rect, rel, sizeof(rel));
    zvivs_pub_obj_info_t* extObjs[3] = {&engineObj, &engineObj, &engineObj};
    // The rule: a region, and its function informations by case.
    std::vector<uint8_t> region(268, 0);
    for (size_t i = 0; i < region.size(); ++i) region[i] = (uint8_t)(i + 1);
    std::vector<uint8_t> line(512, 0x11), unknown(512, 0x22), listed(512, 0x33);
    const uint32_t tLine = 0x10001, tUnknown = 0x10099, tListed = 0x10097;
    memcpy(line.data() + 4, &tLine, 4);
    memcpy(unknown.data() + 4, &tUnknown, 4);
    memcpy(listed.data() + 4, &tListed, 4);
    std::vector<uint8_t> block(2 * 256);
    for (size_t i = 0; i < block.size(); ++i) block[i] = (uint8_t)(i * 7);
    const int32_t blocks = 2;
    const void* blockPtr = block.data();
    memcpy(listed.data() + 172, &blocks, 4);
    memcpy(listed.data() + 176, &blockPtr, sizeof(blockPtr));
    for (size_t k = 184; k < 256; ++k) listed[k] = (uint8_t)k;  // the words after the block
    zvivs_rule_cfg_t rules[3];
    memset(rules, 0, sizeof(rules));
    void* firsts[3] = {line.data(), unknown.data(), listed.data()};
    for (int i = 0; i < 3; ++i) {
        rules[i].rule_id = 70 + (uint32_t)i;
        rules[i].base_type = 1;
        rules[i].word12 = 1;
        rules[i].word96 = 9;
        rules[i].camera_id = 3;  // the engine's camera id, carried into the copy as it is
        rules[i].base_info = region.data();
        rules[i].function_nr = 2;
        rules[i].function_info_ptr[0] = firsts[i];
        rules[i].function_info_ptr[1] = line.data();
    }
    // Alert 0 has the single object (and extra objects it must not list); 1 and 2 list it as
    // their extra objects.
    zvivs_alert_info_t alerts[3];
    memset(alerts, 0, sizeof(alerts));
    for (int i = 0; i < 3; ++i) {
        alerts[i].word0 = 100 + (uint32_t)i;
        alerts[i].alarm = 1u << i;
        alerts[i].word176 = 200 + (uint32_t)i;
        alerts[i].word180 = 300 + (uint32_t)i;
        alerts[i].rule = &rules[i];
        alerts[i].function_nr = 2;
        alerts[i].function_info_ptr[0] = firsts[i];
        alerts[i].function_info_ptr[1] = line.data();
        alerts[i].obj_nr_ext = i == 0 ? 3 : 1;
        alerts[i].obj_info_ext = extObjs;
    }
    alerts[0].obj_nr = 1;
    alerts[0].obj_info[0] = &engineObj;
    fr->tba.alert_nr = 3;
    fr->tba.alerts = alerts;
    fr->buf.elemCount = 3;
    fr->buf.elems[0] = {ZVIVS_META_FRAME, 0, &fr->msg, nullptr, nullptr};
    fr->buf.elems[1] = {ZVIVS_META_OT_IVS_CNN, 0, &fr->entry, nullptr, nullptr};
    fr->buf.elems[2] = {ZVIVS_META_TBA, 0, &fr->tba, nullptr, nullptr};
    const uint32_t extFree = count(obj->rq.alert_ext_obj.que);

    ASSERT_EQ(ZVIVS_IDS_PackUpResult(&obj->channels[0], &fr->buf), 0);
    zvivs_vds_result_t* res[1];
    int32_t n = 1, end = 0;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ASSERT_EQ(n, 1);
    const zvivs_vds_result_t& r = *res[0];
    ASSERT_NE(r.alert_info_ptr, nullptr);
    ASSERT_EQ(r.alert_nr, 3);
    ASSERT_EQ(r.obj_nr, 1);
    EXPECT_EQ(count(obj->rq.alert_ext_obj.que), extFree - 1) << "one alert object for all three";
    const zvivs_pub_obj_info_t* ao = r.alert_info_ptr[0].obj_info[0];
    ASSERT_NE(ao, nullptr);
    EXPECT_NE(ao, &engineObj);
    const int16_t pixels[4] = {0, 0, 1918, 1079};
    EXPECT_EQ(memcmp(ao->rect, pixels, sizeof(pixels)), 0);
    EXPECT_EQ(ao->id, 61u);
    ASSERT_GE(ao->attr_num, r.obj_ptr[0].attr_num);
    EXPECT_EQ(ao->attr_data[0], r.obj_ptr[0].attr_data[0]) << "the frame object's attributes";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const zvivs_alert_info_t& a = r.alert_info_ptr[i];
        EXPECT_EQ(a.word0, 100u + (uint32_t)i);
        EXPECT_EQ(a.alarm, 1u << i);
        EXPECT_EQ(a.word176, 200u + (uint32_t)i);
        EXPECT_EQ(a.word180, 300u + (uint32_t)i);
        EXPECT_EQ(a.obj_nr, i == 0 ? 1 : 0);
        ASSERT_EQ(a.obj_nr_ext, i == 0 ? 0 : 1);
        if (i > 0) {
            EXPECT_EQ(a.obj_info_ext[0], ao);
        }
        ASSERT_NE(a.rule, nullptr);
        EXPECT_NE(a.rule, &rules[i]);
        EXPECT_EQ(a.rule->byte_size, 224u);
        EXPECT_EQ(a.rule->rule_id, 70u + (uint32_t)i);
        EXPECT_EQ(a.rule->base_type, 1u);
        EXPECT_EQ(a.rule->word12, 1u);
        EXPECT_EQ(a.rule->word96, 9u);
        EXPECT_EQ(a.rule->camera_id, 3u);
        const auto* base = static_cast<const uint8_t*>(a.rule->base_info);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(memcmp(base, region.data(), 160), 0);
        EXPECT_EQ(base[160], 0) << "a region keeps 160 bytes";
        const int32_t copied = f < 2 ? f : 2;
        EXPECT_EQ(a.function_nr, copied);
        EXPECT_EQ(a.rule->function_nr, copied);
        const auto* fn = static_cast<const uint8_t*>(a.function_info_ptr[0]);
        ASSERT_NE(fn, nullptr);
        EXPECT_EQ(a.rule->function_info_ptr[0], a.function_info_ptr[0]);
        if (i == 0) {
            EXPECT_EQ(memcmp(fn, line.data(), 292), 0);
            EXPECT_EQ(fn[292], 0) << "an alert line keeps 292 bytes";
        } else if (i == 1) {
            for (int k = 0; k < 512; ++k) ASSERT_EQ(fn[k], 0) << k;
        } else {
            EXPECT_EQ(memcmp(fn, listed.data(), 172), 0);
            EXPECT_EQ(zvivs_rd<int32_t>(fn, 172), blocks);
            EXPECT_EQ(memcmp(fn + 184, listed.data() + 184, 72), 0) << "256 bytes are copied";
            const void* copy = zvivs_rd<const void*>(fn, 176);
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy, blockPtr);
            EXPECT_EQ(memcmp(copy, block.data(), block.size()), 0);
        }
    }
    auto* elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    EXPECT_EQ(count(obj->rq.alert_ext_obj.que), extFree);
    // A result holds at most the handle's alert number.
    obj->caps.max_alert_nr = 2;
    ASSERT_EQ(ZVIVS_IDS_PackUpResult(&obj->channels[0], &fr->buf), 0);
    n = 1;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(res[0]->alert_nr, 2);
    elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    EXPECT_EQ(count(obj->rq.alert_ext_obj.que), extFree);
    // An alert lists at most the handle's alert-object number of extra objects; one naming two
    // objects is packed through its extra objects alone.
    const int32_t cap = obj->alert_obj_cap;
    ASSERT_GE(cap, 2);
    obj->caps.max_alert_nr = 3;
    obj->alert_obj_cap = 2;
    alerts[1].obj_nr_ext = 3;
    alerts[2].obj_nr = 2;
    alerts[2].obj_info[0] = &engineObj;
    alerts[2].obj_info[1] = &engineObj;
    ASSERT_EQ(ZVIVS_IDS_PackUpResult(&obj->channels[0], &fr->buf), 0);
    n = 1;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(res[0]->alert_info_ptr[1].obj_nr_ext, 2);
    EXPECT_EQ(res[0]->alert_info_ptr[1].obj_info_ext[1], res[0]->alert_info_ptr[1].obj_info_ext[0]);
    ASSERT_EQ(res[0]->alert_nr, 3);
    EXPECT_EQ(res[0]->alert_info_ptr[2].obj_nr, 0);
    EXPECT_EQ(res[0]->alert_info_ptr[2].obj_nr_ext, 1);
    elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    obj->alert_obj_cap = cap;
    // A frame of a channel being destroyed still gives its result, without objects or alerts.
    obj->channels[0].destroying = 1;
    const int32_t packed = ZVIVS_IDS_PackUpResult(&obj->channels[0], &fr->buf);
    obj->channels[0].destroying = 0;
    ASSERT_EQ(packed, 0);
    n = 1;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(res[0]->obj_nr, 0);
    EXPECT_EQ(res[0]->alert_nr, 0);
    EXPECT_EQ(res[0]->image, &fr->msg.v2);
    EXPECT_EQ(count(obj->rq.alert_ext_obj.que), extFree);
    elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    // Each packed result is announced once: through the process-done callback in asynchronous
    // mode, by a post of the handle's semaphore (and no callback) in synchronous mode.
    ASSERT_NE(obj->sem, nullptr);
    while (ZVIVS_SDK_Osa_SemPend(obj->sem, 0) == 0) {
    }
    for (int32_t mode : {ZVIVS_SCHEDULE_ASYNC, ZVIVS_SCHEDULE_SYNC}) {
        SCOPED_TRACE(mode);
        const int announced = done();
        const int32_t was = obj->caps.schedule_mode;
        obj->caps.schedule_mode = mode;
        const int32_t st = ZVIVS_IDS_PackUpResult(&obj->channels[0], &fr->buf);
        obj->caps.schedule_mode = was;
        ASSERT_EQ(st, 0);
        EXPECT_EQ(done(), announced + (mode == ZVIVS_SCHEDULE_ASYNC ? 1 : 0));
        EXPECT_EQ(ZVIVS_SDK_Osa_SemPend(obj->sem, 0) == 0, mode == ZVIVS_SCHEDULE_SYNC);
        n = 1;
        ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
        ASSERT_EQ(n, 1);
        elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
        EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    }
    // An engine object's own attribute of a type with a pool becomes a copy from that pool; the
    // release gives the copy back and leaves the frame object's attributes it took over alone.
    ASSERT_EQ(ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(obj, ZVIVS_OBJ_ATTR_VEHICLE_CARGO), 0);
    zvivs_ids_tba_attr_que_t* cargoPool = nullptr;
    ASSERT_EQ(ZVIVS_IDS_GetTBAAttrInfoQue(obj, ZVIVS_OBJ_ATTR_VEHICLE_CARGO, &cargoPool), 0);
    ASSERT_NE(cargoPool, nullptr);
    const uint32_t cargoFree = count(cargoPool->que), baseFree = count(obj->rq.base_attr.que);
    uint8_t cargo[128] = {};
    const uint32_t cargoHead[3] = {128, ZVIVS_OBJ_ATTR_VEHICLE_CARGO, 3};
    memcpy(cargo, cargoHead, sizeof(cargoHead));
    engineObj.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(cargo);
    engineObj.attr_num = 1;
    fr->tba.alert_nr = 1;
    alerts[0].obj_nr_ext = 0;
    ASSERT_EQ(ZVIVS_IDS_PackUpResult(&obj->channels[0], &fr->buf), 0);
    n = 1;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ASSERT_EQ(n, 1);
    ASSERT_EQ(res[0]->alert_nr, 1);
    const zvivs_pub_obj_info_t* withCargo = res[0]->alert_info_ptr[0].obj_info[0];
    const int32_t shared = res[0]->obj_ptr[0].attr_num;
    ASSERT_GE(shared, 1) << "the frame object has attributes to take over";
    ASSERT_EQ(withCargo->attr_num, shared + 1);
    const zvivs_obj_attr_t* copied = withCargo->attr_data[shared];
    EXPECT_EQ(copied->attrType, (uint32_t)ZVIVS_OBJ_ATTR_VEHICLE_CARGO);
    EXPECT_NE(static_cast<const void*>(copied), static_cast<const void*>(cargo));
    EXPECT_EQ(count(cargoPool->que), cargoFree - 1);
    elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    EXPECT_EQ(count(cargoPool->que), cargoFree);
    EXPECT_EQ(count(obj->rq.base_attr.que), baseFree)
        << "each taken-over attribute given back once";
    engineObj.attr_num = 0;
}

// What an alert's copies look like from the result: the rule's geometry by its type (a line's 160
// bytes, a fence's 268), engine objects differing in their rectangle alone as two alert objects,
// an engine feature stamped with the alert object's type, the alert object's rectangle and its
// trajectory in the handle's space (pixels or the relative grid, from the engine or the tracker),
// a scene matching by id alone giving the frame object the engine's type, and the engine's heat
// map as a scene entry.
TEST_F(IvsUnitRoad, AlertCopiesFollowTheRulesGeometryTheHandlesSpaceAndTheScene) {
    m_edit = [](std::string& cfg) {
        const std::string from = "\"alg_name\": \"tba\", \"model_path\": \"./\",";
        ASSERT_NE(cfg.find(from), std::string::npos);
        cfg.replace(cfg.find(from), from.size(),
                    "\"alg_name\": \"tba\", \"model_path\": \"./\", \"use_heatmap\": 1,");
    };
    TearDown();
    SetUp();
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    ASSERT_EQ(ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(obj, ZVIVS_OBJ_ATTR_TRAJECTORY), 0);
    ASSERT_EQ(ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(obj, ZVIVS_OBJ_ATTR_FEATURE), 0);
    ASSERT_GT(obj->cfg.tba.output_attr_type_num, 0);
    ASSERT_NE(obj->rq.scene, nullptr);
    const zvivs_ids_cfg_t savedCfg = obj->cfg;
    const int32_t savedRel = obj->caps.support_rel_coordinate;
    const int32_t trackType = (int32_t)ZVIVS_SDK_ConvertAlgTypeToPubType(1);
    const int32_t engineType = (int32_t)ZVIVS_SDK_ConvertAlgTypeToPubType(2);
    ASSERT_NE(trackType, engineType);
    struct Case {
        int32_t rel, func, subFunc, fromEngine;
        bool retyped;
        int32_t useHeat, heatW;  // a heat map without width, or switched off, is left out
    } cases[] = {
        {0, 21, 7, 0, true, 1, 6},  // pixels, tracker trajectory as it is, scene by id alone
        {1, 0, 0, 0, false, 1, 0},  // relative grid: the tracker's pixels scaled down
        {0, 0, 0, 1, false, 1, 6},  // pixels: the engine's relative trajectory scaled up
        {0, 8, 0, 0, true, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rel << "/" << c.func << "/" << c.fromEngine);
        obj->caps.support_rel_coordinate = c.rel;
        obj->cfg.alg_scene_func = c.func;
        obj->cfg.alg_scene_sub_func = c.subFunc;
        obj->cfg.tba.output_obj_from_tba = c.fromEngine;
        obj->cfg.tba.use_heatmap = c.useHeat;
        auto fr = std::make_unique<TrackFrame>();
        memset(fr.get(), 0, sizeof(*fr));
        fr->msg.v2.width = 1920;
        fr->msg.v2.height = 1080;
        fr->msg.v2.priv = m_host->picture(0, 1);
        // The tracker's trajectory is in pixels, the engine's in the relative grid: both name the
        // picture's middle, then its top left corner.
        int16_t pxCenter[2][2] = {{960, 540}, {0, 0}};
        int32_t pxSize[2][2] = {{480, 270}, {1920, 1080}};
        zvivs_traj_point_t relCenter[2] = {{512, 512}, {0, 0}};
        zvivs_traj_size_t relSize[2] = {{256, 256}, {1024, 1024}};
        zvivs_ot_result_t& t = fr->tracks[0];
        t.trk_id = 61;
        t.type = 1;
        t.trk_conf = 0.5f;
        t.traj_len = 2;
        t.obj_center = pxCenter;
        t.obj_size = pxSize;
        fr->ptrs[0] = &t;
        fr->entry = {1, 1, fr->ptrs};
        // Two engine objects alike but for the rectangle, the first with a trajectory and a
        // feature of the engine's own.
        zvivs_attr_traj_t traj;
        memset(&traj, 0, sizeof(traj));
        traj.byte_size = 128;
        traj.attrType = ZVIVS_OBJ_ATTR_TRAJECTORY;
        traj.center_point = relCenter;
        traj.size = relSize;
        traj.point_nr = 2;
        uint8_t featureBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        zvivs_attr_feature_t feature;
        memset(&feature, 0, sizeof(feature));
        feature.byte_size = 128;
        feature.attrType = ZVIVS_OBJ_ATTR_FEATURE;
        feature.obj_type = 99;
        feature.feature = featureBytes;
        feature.length = (int32_t)sizeof(featureBytes);
        zvivs_pub_obj_info_t* eng = fr->engineObjs;
        const int16_t rects[2][4] = {{0, 0, 512, 512}, {512, 512, 1023, 1023}};
        for (int i = 0; i < 2; ++i) {
            eng[i].byte_size = 216;
            eng[i].id = 61;
            eng[i].type = engineType;
            eng[i].sub_type = 3;
            memcpy(eng[i].rect, rects[i], sizeof(rects[i]));
        }
        eng[0].attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(&traj);
        eng[0].attr_data[1] = reinterpret_cast<zvivs_obj_attr_t*>(&feature);
        eng[0].attr_num = 2;
        fr->tba.obj_info_nr = 1;
        fr->tba.obj_info = c.fromEngine ? eng : nullptr;
        fr->tba.obj_inoutRegion = fr->inoutRegion;
        fr->tba.obj_inout_region = fr->inout;
        fr->tba.obj_fitSize = fr->fit;
        // A line rule on the first object, a fence rule on both.
        std::vector<uint8_t> geometry(268);
        for (size_t i = 0; i < geometry.size(); ++i) geometry[i] = (uint8_t)(i + 1);
        zvivs_rule_cfg_t rules[2];
        memset(rules, 0, sizeof(rules));
        zvivs_pub_obj_info_t* both[2] = {&eng[0], &eng[1]};
        zvivs_alert_info_t alerts[2];
        memset(alerts, 0, sizeof(alerts));
        for (int i = 0; i < 2; ++i) {
            rules[i].rule_id = 80 + (uint32_t)i;
            rules[i].base_type = i == 0 ? 0 : 3;
            rules[i].base_info = geometry.data();
            alerts[i].rule = &rules[i];
        }
        alerts[0].obj_nr = 1;
        alerts[0].obj_info[0] = &eng[0];
        alerts[1].obj_nr_ext = 2;
        alerts[1].obj_info_ext = both;
        fr->tba.alert_nr = 2;
        fr->tba.alerts = alerts;
        // The engine's heat map.
        std::vector<uint8_t> map(6 * 4);
        for (size_t i = 0; i < map.size(); ++i) map[i] = (uint8_t)(200 - i);
        uint8_t heat[128] = {};
        const int32_t hw = c.heatW, hh = 4;
        const uint8_t* mapPtr = map.data();
        memcpy(heat + 8, &hw, 4);
        memcpy(heat + 12, &hh, 4);
        memcpy(heat + 16, &mapPtr, sizeof(mapPtr));
        fr->tba.heatmap = heat;
        fr->buf.elemCount = 3;
        fr->buf.elems[0] = {ZVIVS_META_FRAME, 0, &fr->msg, nullptr, nullptr};
        fr->buf.elems[1] = {ZVIVS_META_OT_IVS_CNN, 0, &fr->entry, nullptr, nullptr};
        fr->buf.elems[2] = {ZVIVS_META_TBA, 0, &fr->tba, nullptr, nullptr};

        ASSERT_EQ(ZVIVS_IDS_PackUpResult(&obj->channels[0], &fr->buf), 0);
        zvivs_vds_result_t* res[1];
        int32_t n = 1, end = 0;
        ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
        ASSERT_EQ(n, 1);
        const zvivs_vds_result_t& r = *res[0];
        ASSERT_EQ(r.alert_nr, 2);
        const zvivs_alert_info_t* a = r.alert_info_ptr;
        // Geometry by rule type: the line's 160 bytes, the fence's 268.
        const auto* line = static_cast<const uint8_t*>(a[0].rule->base_info);
        const auto* fence = static_cast<const uint8_t*>(a[1].rule->base_info);
        EXPECT_EQ(memcmp(line, geometry.data(), 160), 0);
        EXPECT_EQ(line[160], 0);
        EXPECT_EQ(memcmp(fence, geometry.data(), 268), 0);
        // One alert object per distinct engine object.
        ASSERT_EQ(a[0].obj_nr, 1);
        ASSERT_EQ(a[1].obj_nr_ext, 2);
        const zvivs_pub_obj_info_t* ao = a[0].obj_info[0];
        EXPECT_EQ(a[1].obj_info_ext[0], ao);
        EXPECT_NE(a[1].obj_info_ext[1], ao);
        const int16_t pixels[4] = {0, 0, 960, 540};
        EXPECT_EQ(memcmp(ao->rect, c.rel ? rects[0] : pixels, sizeof(pixels)), 0)
            << ao->rect[0] << "," << ao->rect[1] << "," << ao->rect[2] << "," << ao->rect[3];
        // The frame object: retyped when the scene matches by id alone, its sub type too with
        // sub function 7.
        ASSERT_EQ(r.obj_nr, 1);
        if (!c.fromEngine) {
            EXPECT_EQ(r.obj_ptr[0].type, c.retyped ? engineType : trackType);
            if (c.retyped) {
                EXPECT_EQ(r.obj_ptr[0].sub_type, c.subFunc == 7 ? 3 : 0);
            }
        }
        // The engine's feature, stamped with the alert object's type; one trajectory per
        // alert the object is in, in the handle's space.
        const zvivs_attr_feature_t* feat = nullptr;
        std::vector<const zvivs_attr_traj_t*> trajs;
        for (int i = 0; i < ao->attr_num; ++i) {
            const zvivs_obj_attr_t* at = ao->attr_data[i];
            if (at->attrType == ZVIVS_OBJ_ATTR_FEATURE)
                feat = reinterpret_cast<const zvivs_attr_feature_t*>(at);
            if (at->attrType == ZVIVS_OBJ_ATTR_TRAJECTORY)
                trajs.push_back(reinterpret_cast<const zvivs_attr_traj_t*>(at));
        }
        ASSERT_NE(feat, nullptr);
        EXPECT_NE(static_cast<const void*>(feat), static_cast<const void*>(&feature));
        EXPECT_EQ(feat->obj_type, engineType);
        EXPECT_EQ(feat->sub_type, 3);
        ASSERT_EQ(feat->length, 8);
        EXPECT_EQ(memcmp(feat->feature, featureBytes, 8), 0);
        ASSERT_EQ(trajs.size(), 2u);
        for (const zvivs_attr_traj_t* tr : trajs) {
            ASSERT_EQ(tr->point_nr, 2);
            const int32_t x = c.rel ? 512 : 960, y = c.rel ? 512 : 540;
            EXPECT_EQ(tr->center_point[0].x, x);
            EXPECT_EQ(tr->center_point[0].y, y);
            EXPECT_EQ(tr->size[1].w, c.rel ? 1024 : 1920);
            EXPECT_EQ(tr->size[1].h, c.rel ? 1024 : 1080);
        }
        // The heat map: its size and its bytes in an entry of the scene information.
        ASSERT_NE(r.scene_info_ptr, nullptr);
        const zvivs_scene_heatmap_t* hm = nullptr;
        for (int32_t i = 0; i < r.scene_info_ptr->entry_nr; ++i) {
            const auto* e = static_cast<const zvivs_scene_heatmap_t*>(r.scene_info_ptr->entries[i]);
            if (e->type == ZVIVS_SCENE_ENTRY_HEATMAP) hm = e;
        }
        if (c.useHeat != 1 || c.heatW == 0) {
            EXPECT_EQ(hm, nullptr);
        } else {
            ASSERT_NE(hm, nullptr);
            EXPECT_EQ(hm->byte_size, 128u);
            EXPECT_EQ(hm->width, hw);
            EXPECT_EQ(hm->height, hh);
            EXPECT_EQ(memcmp(hm->image_ptr, map.data(), map.size()), 0);
        }
        auto* elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
        EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    }
    obj->cfg = savedCfg;
    obj->caps.support_rel_coordinate = savedRel;
}

// FAOA's alerts follow the engine's in the same result, as many as FAOA counts; a trajectory comes
// only from the engine objects the engine counts, so an alert object missing from that list gets
// none.
TEST_F(IvsUnitRoad, FaoaAlertsFollowTheEnginesAndTrajectoriesComeFromCountedObjectsOnly) {
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    ASSERT_EQ(ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(obj, ZVIVS_OBJ_ATTR_TRAJECTORY), 0);
    const int32_t savedRel = obj->caps.support_rel_coordinate;
    const int32_t savedFrom = obj->cfg.tba.output_obj_from_tba;
    obj->caps.support_rel_coordinate = 1;
    obj->cfg.tba.output_obj_from_tba = 1;
    auto fr = std::make_unique<TrackFrame>();
    memset(fr.get(), 0, sizeof(*fr));
    fr->msg.v2.width = 1024;
    fr->msg.v2.height = 1024;
    fr->msg.v2.priv = m_host->picture(0, 1);
    fr->entry = {1, 0, fr->ptrs};
    // The engine counts object 61 only; object 77 lies after it, outside the count.
    zvivs_traj_point_t centers[2][1] = {{{100, 200}}, {{300, 400}}};
    zvivs_traj_size_t sizes[2][1] = {{{10, 20}}, {{30, 40}}};
    zvivs_attr_traj_t trajs[2];
    memset(trajs, 0, sizeof(trajs));
    zvivs_pub_obj_info_t* eng = fr->engineObjs;
    const uint32_t ids[2] = {61, 77};
    for (int i = 0; i < 2; ++i) {
        trajs[i].byte_size = 128;
        trajs[i].attrType = ZVIVS_OBJ_ATTR_TRAJECTORY;
        trajs[i].center_point = centers[i];
        trajs[i].size = sizes[i];
        trajs[i].point_nr = 1;
        eng[i].byte_size = 216;
        eng[i].id = ids[i];
        eng[i].type = (int32_t)ZVIVS_SDK_ConvertAlgTypeToPubType(1);
        const int16_t rect[4] = {100, 100, 200, 300};
        memcpy(eng[i].rect, rect, sizeof(rect));
        eng[i].attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(&trajs[i]);
        eng[i].attr_num = 1;
    }
    fr->tba.obj_info_nr = 1;
    fr->tba.obj_info = eng;
    fr->tba.obj_inoutRegion = fr->inoutRegion;
    fr->tba.obj_inout_region = fr->inout;
    fr->tba.obj_fitSize = fr->fit;
    zvivs_alert_info_t engineAlert;
    memset(&engineAlert, 0, sizeof(engineAlert));
    engineAlert.alarm = 3;
    engineAlert.obj_nr = 1;
    engineAlert.obj_info[0] = &eng[1];
    fr->tba.alert_nr = 1;
    fr->tba.alerts = &engineAlert;
    // FAOA counts one alert of the two its array holds.
    zvivs_alert_info_t faoaAlerts[2];
    memset(faoaAlerts, 0, sizeof(faoaAlerts));
    for (int i = 0; i < 2; ++i) {
        faoaAlerts[i].alarm = 5 + (uint32_t)i;
        faoaAlerts[i].obj_nr = 1;
        faoaAlerts[i].obj_info[0] = &eng[0];
    }
    uint8_t faoa[16] = {};
    const int32_t faoaNr = 1;
    const zvivs_alert_info_t* faoaPtr = faoaAlerts;
    memcpy(faoa + 4, &faoaNr, 4);
    memcpy(faoa + 8, &faoaPtr, sizeof(faoaPtr));
    fr->buf.elemCount = 4;
    fr->buf.elems[0] = {ZVIVS_META_FRAME, 0, &fr->msg, nullptr, nullptr};
    fr->buf.elems[1] = {ZVIVS_META_OT_IVS_CNN, 0, &fr->entry, nullptr, nullptr};
    fr->buf.elems[2] = {ZVIVS_META_TBA, 0, &fr->tba, nullptr, nullptr};
    fr->buf.elems[3] = {ZVIVS_META_FAOA, 0, faoa, nullptr, nullptr};

    ASSERT_EQ(ZVIVS_IDS_PackUpResult(&obj->channels[0], &fr->buf), 0);
    zvivs_vds_result_t* res[1];
    int32_t n = 1, end = 0;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ASSERT_EQ(n, 1);
    const zvivs_vds_result_t& r = *res[0];
    ASSERT_EQ(r.alert_nr, 2);
    EXPECT_EQ(r.alert_info_ptr[0].alarm, 3u);
    EXPECT_EQ(r.alert_info_ptr[1].alarm, 5u);
    auto trajOf = [](const zvivs_pub_obj_info_t* o) {
        std::vector<const zvivs_attr_traj_t*> out;
        for (int i = 0; i < o->attr_num; ++i)
            if (o->attr_data[i]->attrType == ZVIVS_OBJ_ATTR_TRAJECTORY)
                out.push_back(reinterpret_cast<const zvivs_attr_traj_t*>(o->attr_data[i]));
        return out;
    };
    ASSERT_EQ(r.alert_info_ptr[0].obj_nr, 1);
    const zvivs_pub_obj_info_t* outside = r.alert_info_ptr[0].obj_info[0];
    EXPECT_EQ(outside->id, 77u);
    EXPECT_TRUE(trajOf(outside).empty()) << "object 77 is not among the engine's counted objects";
    ASSERT_EQ(r.alert_info_ptr[1].obj_nr, 1);
    const zvivs_pub_obj_info_t* counted = r.alert_info_ptr[1].obj_info[0];
    EXPECT_EQ(counted->id, 61u);
    const std::vector<const zvivs_attr_traj_t*> t = trajOf(counted);
    ASSERT_EQ(t.size(), 1u);
    ASSERT_EQ(t[0]->point_nr, 1);
    EXPECT_EQ(t[0]->center_point[0].x, 100);
    EXPECT_EQ(t[0]->size[0].h, 20);
    auto* elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    obj->caps.support_rel_coordinate = savedRel;
    obj->cfg.tba.output_obj_from_tba = savedFrom;
}

// An engine trajectory longer than the record's room keeps its newest points, the room being 100
// points when the configured length is out of 1..100; an engine trajectory of no points adds no
// trajectory.
TEST_F(IvsUnitRoad, EngineTrajectoriesFitTheRecordsRoom) {
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const zvivs_ids_cfg_t savedCfg = obj->cfg;
    const int32_t savedRel = obj->caps.support_rel_coordinate;
    obj->cfg.ot_ivs_cnn.max_trajectory_num = 150;
    ASSERT_EQ(ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(obj, ZVIVS_OBJ_ATTR_TRAJECTORY), 0);
    obj->caps.support_rel_coordinate = 1;
    obj->cfg.tba.output_obj_from_tba = 1;
    auto fr = std::make_unique<TrackFrame>();
    memset(fr.get(), 0, sizeof(*fr));
    fr->msg.v2.width = 1024;
    fr->msg.v2.height = 1024;
    fr->msg.v2.priv = m_host->picture(0, 1);
    fr->entry = {1, 0, fr->ptrs};
    std::vector<zvivs_traj_point_t> centers(120);
    std::vector<zvivs_traj_size_t> sizes(120);
    for (int i = 0; i < 120; ++i) {
        centers[(size_t)i] = {(int16_t)i, (int16_t)(500 + i)};
        sizes[(size_t)i] = {i, 2 * i};
    }
    zvivs_attr_traj_t trajs[2];
    memset(trajs, 0, sizeof(trajs));
    zvivs_pub_obj_info_t* eng = fr->engineObjs;
    zvivs_alert_info_t alerts[2];
    memset(alerts, 0, sizeof(alerts));
    for (int i = 0; i < 2; ++i) {
        trajs[i].byte_size = 128;
        trajs[i].attrType = ZVIVS_OBJ_ATTR_TRAJECTORY;
        trajs[i].center_point = centers.data();
        trajs[i].size = sizes.data();
        trajs[i].point_nr = i == 0 ? 120 : 0;
        eng[i].byte_size = 216;
        eng[i].id = 61 + (uint32_t)i;
        eng[i].type = (int32_t)ZVIVS_SDK_ConvertAlgTypeToPubType(1);
        const int16_t rect[4] = {100, 100, 200, 300};
        memcpy(eng[i].rect, rect, sizeof(rect));
        eng[i].attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(&trajs[i]);
        eng[i].attr_num = 1;
        alerts[i].obj_nr = 1;
        alerts[i].obj_info[0] = &eng[i];
    }
    fr->tba.obj_info_nr = 2;
    fr->tba.obj_info = eng;
    fr->tba.obj_inoutRegion = fr->inoutRegion;
    fr->tba.obj_inout_region = fr->inout;
    fr->tba.obj_fitSize = fr->fit;
    fr->tba.alert_nr = 2;
    fr->tba.alerts = alerts;
    fr->buf.elemCount = 3;
    fr->buf.elems[0] = {ZVIVS_META_FRAME, 0, &fr->msg, nullptr, nullptr};
    fr->buf.elems[1] = {ZVIVS_META_OT_IVS_CNN, 0, &fr->entry, nullptr, nullptr};
    fr->buf.elems[2] = {ZVIVS_META_TBA, 0, &fr->tba, nullptr, nullptr};

    ASSERT_EQ(ZVIVS_IDS_PackUpResult(&obj->channels[0], &fr->buf), 0);
    zvivs_vds_result_t* res[1];
    int32_t n = 1, end = 0;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ASSERT_EQ(n, 1);
    ASSERT_EQ(res[0]->alert_nr, 2);
    std::vector<const zvivs_attr_traj_t*> found[2];
    for (int a = 0; a < 2; ++a) {
        ASSERT_EQ(res[0]->alert_info_ptr[a].obj_nr, 1);
        const zvivs_pub_obj_info_t* ao = res[0]->alert_info_ptr[a].obj_info[0];
        for (int i = 0; i < ao->attr_num; ++i)
            if (ao->attr_data[i]->attrType == ZVIVS_OBJ_ATTR_TRAJECTORY)
                found[a].push_back(reinterpret_cast<const zvivs_attr_traj_t*>(ao->attr_data[i]));
    }
    ASSERT_EQ(found[0].size(), 1u);
    ASSERT_EQ(found[0][0]->point_nr, 100);
    EXPECT_EQ(found[0][0]->center_point[0].x, 20) << "the newest 100 of 120";
    EXPECT_EQ(found[0][0]->center_point[99].y, 619);
    EXPECT_EQ(found[0][0]->size[99].h, 238);
    EXPECT_TRUE(found[1].empty()) << "no points, no trajectory";
    auto* elem = reinterpret_cast<zvivs_ids_result_elem_t*>(res[0]);
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, &elem->result), 0);
    obj->cfg = savedCfg;
    obj->caps.support_rel_coordinate = savedRel;
}

// A released result gives a custom and a base attribute of its object each back to its own pool
// (the plate pool next to them is not touched), and an alert object that took those two over
// from the object gives back only the engine attribute after them.
TEST_F(IvsUnitRoad, AttributesGoBackOnceToThePoolTheyCameFrom) {
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    const zvivs_ids_cfg_t saved = obj->cfg;
    ZVIVS_IDS_DestroyResultQues(obj);
    obj->cfg.use_alg_scene = 1;  // scene function 8 with sub-function 16 has the custom pool
    obj->cfg.alg_scene_func = 8;
    obj->cfg.alg_scene_sub_func = 16;
    ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
    ASSERT_NE(obj->rq.attr, nullptr);
    ZVIVS_SDK_Osa_QueHndl customQ = obj->rq.attr->custom.que, plateQ = obj->rq.attr->plate.que,
                          baseQ = obj->rq.base_attr.que, alertQ = obj->rq.alert_ext_obj.que;
    ASSERT_NE(customQ, nullptr);
    // The engine's pools of the alert object's own type and of the feature the object holds.
    zvivs_ids_tba_attr_que_t *slot = nullptr, *featureSlot = nullptr;
    for (int32_t type : {46, 44}) {
        zvivs_ids_tba_attr_que_t*& s = type == 46 ? slot : featureSlot;
        ZVIVS_IDS_GetTBAAttrInfoQue(obj, type, &s);
        if (s == nullptr) {
            ASSERT_EQ(ZVIVS_IDS_CreateTBAAttrInfoQueByAttrType(obj, type), 0);
            ASSERT_EQ(ZVIVS_IDS_GetTBAAttrInfoQue(obj, type, &s), 0);
        }
        ASSERT_NE(s, nullptr);
    }
    void* held = nullptr;  // room in the feature pool, so that a second return would show
    ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(featureSlot->que, &held, 0), 0);
    const uint32_t custom = count(customQ), plate = count(plateQ), base = count(baseQ),
                   alerts = count(alertQ), engine = count(slot->que), idle = count(obj->rq.idle),
                   features = count(featureSlot->que);
    void *e = nullptr, *c = nullptr, *b = nullptr, *t = nullptr, *ao = nullptr;
    ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(obj->rq.idle, &e, 0), 0);
    ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(customQ, &c, 0), 0);
    ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(baseQ, &b, 0), 0);
    ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(slot->que, &t, 0), 0);
    ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(alertQ, &ao, 0), 0);
    auto* elem = static_cast<zvivs_ids_result_elem_t*>(e);
    zvivs_vds_result_t* res = &elem->result;
    ASSERT_NE(res->obj_ptr, nullptr);
    static_cast<zvivs_obj_attr_t*>(c)->attrType = ZVIVS_OBJ_ATTR_CUSTOM;
    // A base element is known by its place in its pool; typed as a feature, a second return
    // through the alert object would land in the engine's feature pool.
    static_cast<zvivs_obj_attr_t*>(b)->attrType = 44;
    static_cast<zvivs_obj_attr_t*>(t)->attrType = 46;
    zvivs_pub_obj_info_t& o = res->obj_ptr[0];
    o.attr_num = 2;
    o.attr_data[0] = static_cast<zvivs_obj_attr_t*>(b);
    o.attr_data[1] = static_cast<zvivs_obj_attr_t*>(c);
    res->obj_nr = 1;
    auto* alert = static_cast<zvivs_pub_obj_info_t*>(ao);
    alert->attr_num = 3;
    alert->attr_data[0] = o.attr_data[0];
    alert->attr_data[1] = o.attr_data[1];
    alert->attr_data[2] = static_cast<zvivs_obj_attr_t*>(t);
    elem->alert_objs[0] = alert;
    elem->alert_srcs[0].taken_over = 2;
    elem->alert_obj_nr = 1;
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, res), 0);
    EXPECT_EQ(count(featureSlot->que), features);
    EXPECT_EQ(count(customQ), custom);
    EXPECT_EQ(count(plateQ), plate);
    EXPECT_EQ(count(baseQ), base);
    EXPECT_EQ(count(slot->que), engine);
    EXPECT_EQ(count(alertQ), alerts);
    EXPECT_EQ(alert->attr_num, 0) << "the alert object goes back cleared";
    EXPECT_EQ(elem->alert_obj_nr, 0);
    EXPECT_EQ(count(obj->rq.idle), idle);
    ASSERT_EQ(ZVIVS_SDK_Osa_QuePut(featureSlot->que, held, 0), 0);
    ZVIVS_IDS_DestroyResultQues(obj);
    obj->cfg = saved;
    ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
}

// Release frees the data block of each rule-engine function information of type 0x10097 and
// clears its pointer, so a later release of the record cannot free it again; a block of another
// type stays the engine's.
TEST_F(IvsUnitRoad, FunctionInformationBlocksAreFreedOnce) {
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    uint8_t mine[192] = {}, other[192] = {}, kept = 0;
    const uint32_t types[2] = {0x10097, 0x10096};
    memcpy(mine + 4, &types[0], 4);
    memcpy(other + 4, &types[1], 4);
    void* block = ZVIVS_SDK_Utils_Mem_AllocCpu(obj->mem, 64);
    ASSERT_NE(block, nullptr);
    void* keptPtr = &kept;
    memcpy(mine + 176, &block, sizeof block);
    memcpy(other + 176, &keptPtr, sizeof keptPtr);
    zvivs_alert_info_t alert;
    memset(&alert, 0, sizeof alert);
    alert.function_nr = 2;
    alert.function_info_ptr[0] = mine;
    alert.function_info_ptr[1] = other;
    // Twice, as a record that would come back a second time: the block is freed once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        void* e = nullptr;
        ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(obj->rq.idle, &e, 0), 0);
        auto* res = static_cast<zvivs_vds_result_t*>(e);
        zvivs_alert_info_t* const ownAlerts = res->alert_info_ptr;
        const int32_t ownNr = res->alert_nr;
        res->alert_info_ptr = &alert;
        res->alert_nr = 1;
        EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, res), 0);
        // No frame is in flight, so the idle element is still ours to put right.
        res->alert_info_ptr = ownAlerts;
        res->alert_nr = ownNr;
        void* at = &kept;
        memcpy(&at, mine + 176, sizeof at);
        EXPECT_EQ(at, nullptr);
        memcpy(&at, other + 176, sizeof at);
        EXPECT_EQ(at, keptPtr);
    }
}

// A missing argument, or a handle without result queues, is refused with -2 by each of the
// three, and nothing is handed out.
TEST_F(IvsUnitRoad, FetchAndReleaseRefuseMissingArguments) {
    ivs_handle_t* h = ready(1);
    int32_t n = 1, end = 7;
    zvivs_vds_result_t** arr = nullptr;
    zvivs_vds_result_t* res[1] = {};
    EXPECT_EQ(ZVIVS_IDS_GetResults(nullptr, &n, &arr), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_GetResults(h, nullptr, &arr), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_GetResults(h, &n, nullptr), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_GetResultsV2(nullptr, &n, res, &end), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_GetResultsV2(h, nullptr, res, &end), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_GetResultsV2(h, &n, nullptr, &end), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_GetResultsV2(h, &n, res, nullptr), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_ReleaseResults(nullptr, 1, res), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_ReleaseResults(h, 1, nullptr), ZVIVS_VDS_EPARAM);
    // A handle without its result queues has nothing to fetch from.
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    ZVIVS_IDS_DestroyResultQues(obj);
    EXPECT_EQ(ZVIVS_IDS_GetResults(h, &n, &arr), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(ZVIVS_IDS_GetResultsV2(h, &n, res, &end), ZVIVS_VDS_EPARAM);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(arr, nullptr);
    ASSERT_EQ(ZVIVS_IDS_CreateResultQues(obj), 0);
}

// The module's handle list: a node added at the tail of an empty head and removed again leaves
// the head pointing at itself and the node's pointers null; nodes keep their order.
TEST(IvsHandleList, AddAtTheTailAndRemoveAgain) {
    zvivs_ids_list_t head, a, b;
    ZVIVS_IDS_ListInit(&head);
    EXPECT_EQ(head.next, &head);
    EXPECT_EQ(head.prev, &head);
    ZVIVS_IDS_ListAddTail(&a, &head);
    ZVIVS_IDS_ListAddTail(&b, &head);
    EXPECT_EQ(head.next, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &head);
    EXPECT_EQ(head.prev, &b);
    EXPECT_EQ(b.prev, &a);
    ZVIVS_IDS_ListDel(&a);
    EXPECT_EQ(a.next, nullptr);
    EXPECT_EQ(a.prev, nullptr);
    EXPECT_EQ(head.next, &b);
    EXPECT_EQ(b.prev, &head);
    ZVIVS_IDS_ListDel(&b);
    EXPECT_EQ(head.next, &head);
    EXPECT_EQ(head.prev, &head);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(b.prev, nullptr);
}

// A released result gives each scene entry back to the pool of its type: heat maps and scene
// detections alike, or the pools run dry after a few frames.
TEST_F(IvsUnitRoad, SceneEntriesGoBackToThePoolOfTheirType) {
    m_edit = [](std::string& cfg) {
        auto put = [&](const std::string& from, const std::string& to) {
            ASSERT_NE(cfg.find(from), std::string::npos) << from;
            cfg.replace(cfg.find(from), from.size(), to);
        };
        put("\"alg_name\": \"od_cnn_mov\", \"model_path\": \"./\",",
            "\"alg_name\": \"od_cnn_mov\", \"model_path\": \"./\", \"is_output_with_ot\": 1,");
        put("\"alg_name\": \"tba\", \"model_path\": \"./\",",
            "\"alg_name\": \"tba\", \"model_path\": \"./\", \"use_heatmap\": 1,");
    };
    TearDown();
    SetUp();
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    ASSERT_NE(obj->rq.scene, nullptr);
    ZVIVS_SDK_Osa_QueHndl heatQ = obj->rq.scene->heatmap.que, odQ = obj->rq.scene->scene_od.que;
    ASSERT_NE(heatQ, nullptr);
    ASSERT_NE(odQ, nullptr);
    const uint32_t heat = count(heatQ), od = count(odQ), idle = count(obj->rq.idle);
    void *e = nullptr, *hm = nullptr, *so = nullptr;
    ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(obj->rq.idle, &e, 0), 0);
    ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(heatQ, &hm, 0), 0);
    ASSERT_EQ(ZVIVS_SDK_Osa_QueGet(odQ, &so, 0), 0);
    auto* res = static_cast<zvivs_vds_result_t*>(e);
    ASSERT_NE(res->scene_info_ptr, nullptr);
    const uint32_t types[2] = {ZVIVS_SCENE_ENTRY_HEATMAP, ZVIVS_SCENE_ENTRY_OD};
    memcpy(static_cast<uint8_t*>(hm) + 4, &types[0], 4);
    memcpy(static_cast<uint8_t*>(so) + 4, &types[1], 4);
    res->scene_info_ptr->entries[0] = so;
    res->scene_info_ptr->entries[1] = hm;
    res->scene_info_ptr->entry_nr = 2;
    EXPECT_EQ(ZVIVS_IDS_ReleaseQueueMem(obj, res), 0);
    EXPECT_EQ(count(heatQ), heat);
    EXPECT_EQ(count(odQ), od);
    EXPECT_EQ(count(obj->rq.idle), idle);
    EXPECT_EQ(res->scene_info_ptr->entry_nr, 0);
}

// An element keeps the buffers of its first use; a longer feature or a longer compare result
// grows them, so nothing is cut and nothing is written past them.
TEST_F(IvsUnitRoad, AttributeElementsGrowTheirBuffersForLongerContent) {
    ivs_handle_t* h = ready(1);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    zvivs_attr_feature_t f;
    memset(&f, 0, sizeof(f));
    uint8_t bytes[64], version[16];
    for (int i = 0; i < 64; ++i) bytes[i] = (uint8_t)i;
    memset(version, 9, sizeof(version));
    ASSERT_TRUE(ZVIVS_SDK_AttrFeatureInto(obj->mem, &f, bytes, 32, version));
    EXPECT_EQ(f.feature[31], 31);
    EXPECT_EQ(f.version[15], 9);
    uint8_t* first = f.feature;
    EXPECT_TRUE(ZVIVS_SDK_AttrFeatureInto(obj->mem, &f, bytes, 16, nullptr));
    EXPECT_EQ(f.feature, first) << "a shorter feature fits the buffer";
    EXPECT_EQ(f.length, 16);
    EXPECT_EQ(f.version[15], 0) << "no version: the block is cleared, not left from the last use";
    ASSERT_TRUE(ZVIVS_SDK_AttrFeatureInto(obj->mem, &f, bytes, 64, version));
    EXPECT_EQ(f.length, 64);
    EXPECT_EQ(0, memcmp(f.feature, bytes, 64));
    ZVIVS_SDK_Utils_Mem_FreeCpu(obj->mem, f.feature);
    ZVIVS_SDK_Utils_Mem_FreeCpu(obj->mem, f.version);

    uint8_t recs[5][64], block[64], src[16], elem[16];
    memset(recs, 0, sizeof(recs));
    for (int i = 0; i < 5; ++i) recs[i][0] = (uint8_t)(10 + i);
    memset(block, 0, sizeof(block));
    memset(elem, 0, sizeof(elem));
    int32_t words[2] = {3, 4};
    memcpy(src, words, 8);
    const uint8_t* p = block;
    memcpy(src + 8, &p, sizeof(p));
    const uint8_t* r = &recs[0][0];
    memcpy(block + 8, &r, sizeof(r));
    for (int32_t n : {2, 1, 5}) {
        memcpy(block + 16, &n, 4);
        ASSERT_TRUE(ZVIVS_SDK_AttrQbicInto(obj->mem, elem, src)) << n;
        const uint8_t* own = zvivs_rd<const uint8_t*>(elem, 8);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(zvivs_rd<int32_t>(own, 16), n);
        const uint8_t* copied = zvivs_rd<const uint8_t*>(own, 8);
        EXPECT_NE(copied, r);
        EXPECT_EQ(0, memcmp(copied, recs, (size_t)n * 64)) << n;
    }
    int32_t none = 0;
    memcpy(block + 16, &none, 4);
    EXPECT_FALSE(ZVIVS_SDK_AttrQbicInto(obj->mem, elem, src)) << "a result without records";
    uint8_t* own = zvivs_rd<uint8_t*>(elem, 8);
    ZVIVS_SDK_Utils_Mem_FreeCpu(obj->mem, zvivs_rd<uint8_t*>(own, 8));
    ZVIVS_SDK_Utils_Mem_FreeCpu(obj->mem, own);
}

TEST_F(IvsUnitRoad, ADetectAnythingSentBeforeTheFirstFrameReachesTheMergeAtThatFrame) {
    ivs_handle_t* h = ready(2);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(h);
    uint8_t rec[64];
    memset(rec, 0, sizeof(rec));
    int32_t words[6] = {64, 0x206A, 0x1001, 2, 1, 0};
    memcpy(rec, words, sizeof(words));
    ZVIVS_SDK_Osa_MutexLock(obj->lock);
    EXPECT_EQ(ZVIVS_IDS_DistributeSoluFuncConf(obj, rec), 0);
    ZVIVS_SDK_Osa_MutexUnlock(obj->lock);
    EXPECT_EQ(ZVIVS_TEST_Probe()->soluControls[6], 0) << "no handle yet: kept for the first frame";
    EXPECT_EQ(obj->cfg.od.solu_func_cached, 1);
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1)}), 0);
    EXPECT_EQ(ZVIVS_TEST_Probe()->soluControls[6], 1);
    EXPECT_EQ(ZVIVS_TEST_Probe()->lastSoluFunc[6], 0x1001);
    EXPECT_EQ(ZVIVS_TEST_Probe()->soluControls[5], 1);
    EXPECT_EQ(ZVIVS_TEST_Probe()->soluControls[8], 1);
    EXPECT_EQ(ZVIVS_TEST_Probe()->movThreshold, 0);
    ASSERT_TRUE(waitFor([&] { return done() == 1; }));
    // With the handles there, a new record goes out at once.
    ZVIVS_SDK_Osa_MutexLock(obj->lock);
    EXPECT_EQ(ZVIVS_IDS_DistributeSoluFuncConf(obj, rec), 0);
    ZVIVS_SDK_Osa_MutexUnlock(obj->lock);
    EXPECT_EQ(ZVIVS_TEST_Probe()->soluControls[6], 2);
    words[2] = 0x2001;
    memcpy(rec, words, sizeof(words));
    EXPECT_EQ(ZVIVS_IDS_DistributeSoluFuncConf(obj, rec), 0) << "not a solution function: ignored";
    EXPECT_EQ(ZVIVS_TEST_Probe()->soluControls[6], 2);
}

// The set-up brought the platform layer up; the last UnInit takes it down again, so nothing of it
// is held (a further shut-down finds no reference left).
TEST_F(IvsUnitRoad, TheLastUnInitShutsThePlatformDown) {
    ivs_handle_t* h = ready(1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ZVIVS_IDS_GetModule()->platform_inited, 1u);
    m_host->destroy(h);
    ASSERT_EQ(ZVIVS_IDS_VdsInit(), 0);
    EXPECT_EQ(ZVIVS_IDS_VdsUnInit(), 0) << "not the last";
    EXPECT_EQ(ZVIVS_IDS_GetModule()->platform_inited, 1u);
    EXPECT_EQ(ZVIVS_IDS_VdsUnInit(), 0);
    EXPECT_EQ(ZVIVS_IDS_GetModule()->inited, 0u);
    EXPECT_NE(ZVIVS_SDK_PlatformDeinit(), 0) << "the platform was left up";
}

TEST(IvsUnitDeath, ABrokenInvariantStopsWithTheAssertLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zvivs_ids_channel_t chn;
    memset(&chn, 0, sizeof(chn));
    zvivs_sdk_metabuf_t buf;
    memset(&buf, 0, sizeof(buf));
    // The layer's lines go to standard output; in the dying child they go to standard error.
    auto toStderr = [](int32_t, int32_t, const char* fmt, va_list args) {
        return (int32_t)vfprintf(stderr, fmt, args);
    };
    EXPECT_DEATH(
        {
            ZVIVS_SDK_Utils_LogHolder holder{toStderr};
            ZVIVS_SDK_Utils_LogRegister(&holder);
            ZVIVS_IDS_PackUpResult(&chn, &buf);
        },
        "\\[ZVIVS_IDS\\] ASSERT \\(ZVIVS_IDS_PackUpResult");
    EXPECT_EQ(ZVIVS_IDS_PackUpResult(nullptr, &buf), -2)
        << "a missing argument is no broken invariant";
}

}  // namespace
}  // namespace ivstest
