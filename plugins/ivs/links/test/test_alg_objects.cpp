// The link objects and bridges over the test libraries: detector handles by image type, the
// detection filters and feature layers, restart and rebuild, the merging bridge's edge cases and
// the cuts into fixed arrays.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "plugins/ivs/behaviour/engine/zvivs_alg_tba.h"
#include "plugins/ivs/links/alg/zvivs_alg_article.h"
#include "plugins/ivs/links/alg/zvivs_alg_inner.h"
#include "plugins/ivs/links/alg/zvivs_alg_module.h"
#include "plugins/ivs/links/test/alg_test_util.h"
#include "plugins/ivs/links/zvivs_sdk_alg_convert.h"

namespace kvalgs {
namespace {

constexpr uint32_t kSlot = 5;

const zvivs_od_result_t* odOf(const Buffer& b) {
    return static_cast<const zvivs_od_result_t*>(b.data(61));
}

// A flush command, all else 0: the size and camera id where a case gives them (12 and 3 as a
// camera sends them).
zvivs_sdk_alg_od_control_t flushCommand(uint32_t byteSize = 0, uint32_t camera = 0) {
    zvivs_sdk_alg_od_control_t flush;
    memset(&flush, 0, sizeof(flush));
    flush.byte_size = byteSize;
    flush.kind = ZVIVS_SDK_ALG_CTRL_FLUSH;
    flush.cmd = camera;
    return flush;
}

TEST_F(AlgTest, Detector_keepsOneHandlePerImageTypeAndPicksItByThePicture) {
    auto rec = odRecord();
    rec.multi_image_type = 0xF;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    EXPECT_EQ(4, libs().odCreates.load());
    EXPECT_STREQ("od_cnn_0", rec.name);
    std::vector<std::unique_ptr<Buffer>> bufs;
    std::vector<Buffer*> raw;
    for (int i = 0; i < 8; ++i) {
        bufs.emplace_back(new Buffer((uint32_t)i, 0, i % 4));
        raw.push_back(bufs.back().get());
    }
    EXPECT_EQ(0, od.process(raw, kSlot));
    std::vector<int> types = libs().odProcessTypes;
    ASSERT_EQ(4u, types.size()) << "one batch per image type";
    for (int t = 0; t < 4; ++t) EXPECT_EQ(t, types[(size_t)t]);
    for (auto& b : bufs) {
        ASSERT_NE(nullptr, odOf(*b));
        EXPECT_EQ(256, odOf(*b)->word256);
        b->release();
    }
}

// With a mask, a picture whose image type has no handle ends its type's run with the failure and
// without records; the frames of a type with a handle still get theirs.
TEST_F(AlgTest, Detector_aPictureOfATypeWithoutAHandleEndsItsRunWithoutRecords) {
    auto rec = odRecord();
    rec.multi_image_type = 0x1;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    Buffer visible(1, 0, 0), thermal(2, 0, 3), thermal2(3, 0, 3);
    EXPECT_EQ(-1, od.process({&thermal, &visible, &thermal2}, kSlot));
    EXPECT_NE(nullptr, odOf(visible));
    EXPECT_EQ(nullptr, odOf(thermal));
    EXPECT_EQ(nullptr, odOf(thermal2));
    EXPECT_EQ(std::vector<int>{0}, libs().odProcessTypes);
    visible.release();
}

// Per-frame rules reach the detector (command 1027 with their count) only with both switches on,
// for a batch of one frame, from that frame's own algorithm-common record.
TEST_F(AlgTest, Detector_perFrameRulesOfASingleFrameBatchReachTheDetector) {
    auto ruleUpdates = [] {
        int n = 0;
        for (int32_t c : libs().odControls) n += c == 1027;
        return n;
    };
    uint8_t ruleSet[64] = {};
    zvivs_ids_rule_frame_t rules;
    memset(&rules, 0, sizeof(rules));
    rules.byte_size = sizeof(rules);
    rules.rules = reinterpret_cast<zvivs_rule_cfg_t*>(ruleSet);
    rules.rule_nr = 2;
    zvivs_ids_alg_comm_t common;
    memset(&common, 0, sizeof(common));
    common.type = 4;
    common.rules = &rules;
    struct Case {
        const char* what;
        int32_t rule, source, frames;
        bool withCommon;
        int updates;
    } cases[] = {
        {"both switches, one frame", 1, 1, 1, true, 1},
        {"a frame without its own record", 1, 1, 1, false, 0},
        {"source switch off", 1, 0, 1, true, 0},
        {"rule switch off", 0, 1, 1, true, 0},
        {"two frames in the batch", 1, 1, 2, true, 0},
    };
    auto rec = odRecord();
    rec.frame_rule = rec.frame_rule_source = 1;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zvivs_od_ivs_cnn_create_t next = odRecord();
        next.frame_rule = c.rule;
        next.frame_rule_source = c.source;
        zvivs_sdk_alg_od_control_t restart;
        memset(&restart, 0, sizeof(restart));
        restart.param = &next;
        ASSERT_EQ(0, od.d.Control(od.h, &restart));
        libs().odControls.clear();
        Buffer a(1), b(2);
        if (c.withCommon) {
            a.add(131, &common);
            b.add(131, &common);
        }
        std::vector<Buffer*> frames{&a};
        if (c.frames == 2) frames.push_back(&b);
        ASSERT_EQ(0, od.process(frames, kSlot));
        EXPECT_EQ(c.updates, ruleUpdates());
        for (Buffer* f : frames) f->release(3);
    }
}

// The meta buffer has 32 entries; a record-less or early Create is refused.
TEST_F(AlgTest, Detector_refusesASlotPastTheMetaBufferAndCreateWithoutARecord) {
    auto rec = odRecord();
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    Buffer b;
    EXPECT_EQ(-1, od.process({&b}, 32));
    EXPECT_EQ(nullptr, b.find(61));
    EXPECT_EQ(0, od.process({&b}, 31));
    EXPECT_NE(nullptr, b.find(61));
    b.release();
    void* h = nullptr;
    EXPECT_EQ(-1, od.d.Create(&h, nullptr));
    EXPECT_EQ(-1, od.d.Create(nullptr, &rec));
    EXPECT_EQ(nullptr, h);
}

// The last DeInit of a module with a live object refuses and names the object; once the object is
// gone the module comes down.
TEST_F(AlgTest, Modules_lastDeInitWithALiveObjectRefusesAndNamesIt) {
    auto od = odRecord();
    auto mov = movRecord();
    auto tba = tbaRecord();
    auto md = mdRecord();
    struct Case {
        int32_t (*init)(zvivs_sdk_alg_desc_t*);
        void* record;
        const char* name;
    } cases[] = {
        {ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &od, "obj name:od_cnn_0"},
        {ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov, "obj name:od_cnn_mov_0"},
        {ZVIVS_SDK_Init_TBA_Desc, &tba, "obj name:alg_Article"},
        {ZVIVS_SDK_Init_MD_Desc, &md, "obj name:md_0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvivs_sdk_alg_desc_t d;
        memset(&d, 0, sizeof(d));
        ASSERT_EQ(0, c.init(&d));
        ASSERT_EQ(0, d.Init());
        void* h = nullptr;
        ASSERT_EQ(0, d.Create(&h, c.record));
        {
            kvpos::LogCapture log;
            EXPECT_EQ(-1, d.DeInit());
            EXPECT_TRUE(log.has("res leak,pls check")) << log.text();
            EXPECT_TRUE(log.has(c.name)) << log.text();
        }
        ASSERT_EQ(0, d.Init());
        ASSERT_EQ(0, d.Delete(h));
        kvpos::LogCapture log;
        EXPECT_EQ(0, d.DeInit());
        EXPECT_TRUE(log.has("Module Deinited!")) << log.text();
    }
}

// A restart of an object whose scene is function 26, sub-function 1 makes every handle again from
// the new record; any other scene replaces the current handle by one of the new record's image
// type, and a handle that type had already is replaced too, not lost.
TEST_F(AlgTest, Detector_restartReplacesEveryHandleOnlyForTheScene26Of1) {
    struct Case {
        int32_t func, subfunc;
        int destroys, creates;
    } cases[] = {{26, 1, 4, 4}, {26, 0, 2, 1}, {0, 1, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.func << "/" << c.subfunc);
        libs().reset();
        {
            auto rec = odRecord();
            rec.multi_image_type = 0xF;
            rec.scene_func = c.func;
            rec.scene_subfunc = c.subfunc;
            LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
            Buffer first(1, 0, 2);
            ASSERT_EQ(0, od.process({&first}, kSlot));
            first.release();
            zvivs_od_ivs_cnn_create_t next = rec;
            next.image_type = 1;
            zvivs_sdk_alg_od_control_t restart;
            memset(&restart, 0, sizeof(restart));
            restart.param = &next;
            int creates = libs().odCreates;
            ASSERT_EQ(0, od.d.Control(od.h, &restart));
            EXPECT_EQ(c.destroys, libs().odDestroys.load());
            EXPECT_EQ(c.creates, libs().odCreates.load() - creates);
        }
        EXPECT_EQ(libs().odCreates.load(), libs().odDestroys.load()) << "no handle is left behind";
    }
}

// Without a picture count a channel keeps sixteen frames in flight: the sixteen records are all
// taken before any goes back.
TEST_F(AlgTest, Detector_withoutAPictureCountSixteenFramesAreInFlight) {
    auto rec = odRecord();
    rec.pic_num = 0;
    rec.channel_batch = 1;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    std::vector<std::unique_ptr<Buffer>> bufs;
    std::vector<Buffer*> raw;
    for (uint32_t i = 0; i < 16; ++i) {
        bufs.emplace_back(new Buffer(i));
        raw.push_back(bufs.back().get());
    }
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EXPECT_EQ(0, od.process(raw, kSlot));
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool inTime = done;
    // Should the records run out, the frames that have theirs give them back so the run ends.
    if (!inTime)
        for (auto& b : bufs)
            if (odOf(*b)) b->release();
    worker.join();
    EXPECT_TRUE(inTime) << "the run waited for a record";
    for (auto& b : bufs)
        if (odOf(*b)) b->release();
}

// A record handed back under another type is refused and stays with its frame: the next frames
// go round the free records only. The motion module does the same with its type 127.
TEST_F(AlgTest, DetectorAndMotion_aRecordHandedBackUnderAnotherTypeStaysOut) {
    auto rec = odRecord();
    rec.channel_batch = 1;
    rec.pic_num = 2;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    auto md = mdRecord();
    md.pic_num = 2;
    LinkObject mo(ZVIVS_SDK_Init_MD_Desc, &md);
    const struct {
        LinkObject* obj;
        uint32_t type, wrong;
    } cases[] = {{&od, 61, 127}, {&mo, 127, 61}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Buffer a(1), b(2), cc(3);
        ASSERT_EQ(0, c.obj->process({&a}, kSlot));
        const zvivs_sdk_metabuf_elem_t* held = a.find(c.type);
        ASSERT_NE(nullptr, held);
        ASSERT_NE(nullptr, held->release);
        int32_t rc = 0;
        {
            kvpos::LogCapture log;
            rc = held->release(c.wrong, held->data, held->user);
            EXPECT_NE(0, rc);
            EXPECT_TRUE(log.has("unexpected metadata type:" + std::to_string(c.wrong)));
        }
        // Taken back all the same, it must not go back a second time.
        if (rc == 0) const_cast<zvivs_sdk_metabuf_elem_t*>(held)->release = nullptr;
        ASSERT_EQ(0, c.obj->process({&b}, kSlot));
        void* second = b.data(c.type);
        b.release();
        ASSERT_EQ(0, c.obj->process({&cc}, kSlot));
        EXPECT_EQ(second, cc.data(c.type));
        cc.release();
        a.release();
    }
}

// A channel batch of 0 counts as 1: the object still holds its records and a frame gets its
// result (no records at all would leave every frame waiting for one for good).
TEST_F(AlgTest, Detector_aChannelBatchOfZeroStillGivesRecords) {
    auto rec = odRecord();
    rec.channel_batch = 0;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    ASSERT_NE(nullptr, od.h);
    Buffer a(1), b(2), c(3), d(4);
    ASSERT_EQ(0, od.process({&a, &b, &c, &d}, kSlot));
    for (Buffer* f : {&a, &b, &c, &d}) {
        EXPECT_NE(nullptr, odOf(*f));
        f->release();
    }
}

// A detector the library cannot create is refused and leaves no object behind; a restart before
// the first picture told the image type changes nothing, one without a record is refused; a flush
// reaches the handle of every image type.
TEST_F(AlgTest, Detector_refusedCreateRestartBeforeTheFirstPictureAndFlushOfEveryHandle) {
    {
        zvivs_sdk_alg_desc_t d;
        memset(&d, 0, sizeof(d));
        ASSERT_EQ(0, ZVIVS_SDK_Init_OD_IVS_CNN_Desc(&d));
        ASSERT_EQ(0, d.Init());
        libs().odFailCreate = 1;
        auto rec = odRecord();
        void* h = nullptr;
        EXPECT_GT(0, d.Create(&h, &rec));
        EXPECT_EQ(nullptr, h);
        libs().odFailCreate = 0;
        EXPECT_EQ(0, d.DeInit()) << "no object is alive";
    }
    auto rec = odRecord();
    rec.multi_image_type = 0xF;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    zvivs_od_ivs_cnn_create_t next = rec;
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    c.param = &next;
    const int creates = libs().odCreates;
    EXPECT_EQ(0, od.d.Control(od.h, &c));
    EXPECT_EQ(creates, libs().odCreates.load());
    EXPECT_EQ(0, libs().odDestroys.load());
    Buffer first(1, 0, 2);
    ASSERT_EQ(0, od.process({&first}, kSlot));
    first.release();
    c.param = nullptr;
    EXPECT_EQ(-1, od.d.Control(od.h, &c));
    EXPECT_EQ(0, libs().odDestroys.load());
    zvivs_sdk_alg_od_control_t flush = flushCommand(12, 3);
    EXPECT_EQ(0, od.d.Control(od.h, &flush));
    EXPECT_EQ(4, libs().odFlushes.load());
}

// With a mask the answer of a list is the union of its image types' answers: a type without a
// handle that comes first is not hidden by a later type that runs.
TEST_F(AlgTest, Detector_aFailingImageTypeIsNotHiddenByALaterOne) {
    auto rec = odRecord();
    rec.multi_image_type = 0x8;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    Buffer visible(1, 0, 0), thermal(2, 0, 3);
    EXPECT_EQ(-1, od.process({&visible, &thermal}, kSlot));
    EXPECT_EQ(nullptr, odOf(visible));
    ASSERT_NE(nullptr, odOf(thermal));
    thermal.release();
}

// Without a batch size the frames go one by one, each with its own picture; a box of exactly the
// minimum size stays; every result names the record's scene.
TEST_F(AlgTest, Detector_framesOneByOneWithTheirPicturesAndTheRecordsScene) {
    libs().odDets = {{{0, 0, 10, 12}, 0, 0.9f, 1}};
    auto rec = odRecord();
    rec.platform.batch_size = 0;
    rec.min_width = 10;
    rec.min_height = 12;
    rec.scene_type = 3;
    rec.scene_func = 7;
    rec.scene_subfunc = 5;
    rec.sub_scene = 6;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    Buffer a(1), b(2), c(3);
    a.pic.msg.v1.image_info.width = 50;  // the compact picture is the one the detector reads
    libs().odBatchSizes.clear();
    libs().odPicWidths.clear();
    ASSERT_EQ(0, od.process({&a, &b, &c}, kSlot));
    EXPECT_EQ((std::vector<int>{1, 1, 1}), libs().odBatchSizes);
    EXPECT_EQ((std::vector<int>{50, 64, 64}), libs().odPicWidths);
    for (Buffer* f : {&a, &b, &c}) {
        const zvivs_od_result_t* r = odOf(*f);
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(1, r->obj_nr);
        EXPECT_EQ(3, r->scene_type);
        EXPECT_EQ(7, r->scene_func);
        EXPECT_EQ(5, r->scene_subfunc);
        EXPECT_EQ(6, r->sub_scene);
        f->release();
    }
}

TEST_F(AlgTest, Detector_withoutMaskSkipsFramesOfAnotherImageType) {
    kvpos::LogCapture log;
    auto rec = odRecord();
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    Buffer visible(1, 0, 0), thermal(2, 0, 3);
    EXPECT_EQ(0, od.process({&visible, &thermal}, kSlot));
    EXPECT_NE(nullptr, odOf(visible));
    EXPECT_EQ(nullptr, odOf(thermal));
    EXPECT_TRUE(log.has("skipped image_type:3, algImageType:0"));
    visible.release();
    // An object of image type 3 takes the thermal picture, and its result names that type.
    auto rec3 = odRecord();
    rec3.image_type = 3;
    LinkObject od3(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec3);
    Buffer thermal3(3, 0, 3);
    EXPECT_EQ(0, od3.process({&thermal3}, kSlot));
    ASSERT_NE(nullptr, odOf(thermal3));
    EXPECT_EQ(3, odOf(thermal3)->image_type);
    EXPECT_EQ(256, odOf(thermal3)->word256);
    thermal3.release();
}

// With the pic-ext switch a picture of another image type is analysed through the picture of the
// object's type named at 424 of it; the plug-in's own record at 392 names none.
TEST_F(AlgTest, Detector_picExtStandsInForAPictureOfAnotherImageType) {
    auto rec = odRecord();
    rec.pic_ext = 1;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    for (const bool at424 : {true, false}) {
        SCOPED_TRACE(at424 ? "at 424" : "at 392");
        kvpos::LogCapture log;
        Buffer thermal(2, 0, 3), visible(3, 0, 0);
        if (at424)
            thermal.pic.msg.v2.word424 = (uint64_t)(uintptr_t)&visible.pic.msg.v2;
        else
            thermal.pic.msg.v2.pic_ext = &visible.pic.msg.v2;
        visible.pic.msg.v2.width = 80;
        libs().odPicWidths.clear();
        EXPECT_EQ(0, od.process({&thermal}, kSlot));
        EXPECT_EQ(at424, odOf(thermal) != nullptr);
        if (at424) {
            EXPECT_EQ(std::vector<int>{80}, libs().odPicWidths) << "the stand-in's head";
        }
        EXPECT_EQ(at424, log.has("use pic_ext, pic_ext->image_type=0")) << log.text();
        EXPECT_EQ(!at424, log.has("skipped image_type:3, algImageType:0"));
        if (odOf(thermal)) thermal.release();
    }
    // The scene description of function 8, sub-function 16 asks for the stand-in as well.
    for (const int32_t subfunc : {16, 15}) {
        SCOPED_TRACE(subfunc);
        auto scene = odRecord();
        scene.use_scene = 1;
        scene.scene_func = 8;
        scene.scene_subfunc = subfunc;
        LinkObject byScene(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &scene);
        Buffer thermal(2, 0, 3), visible(3, 0, 0);
        thermal.pic.msg.v2.word424 = (uint64_t)(uintptr_t)&visible.pic.msg.v2;
        EXPECT_EQ(0, byScene.process({&thermal}, kSlot));
        EXPECT_EQ(subfunc == 16, odOf(thermal) != nullptr);
        if (odOf(thermal)) thermal.release();
    }
}

// The region test of a frame: a type-55 filter or the algorithm-common record's region. An object
// whose centre lies outside the included area is dropped, unless the keep switch is on and the
// frame's algorithm-common type is 4 or there is none; a kept one carries the verdict.
TEST_F(AlgTest, Detector_regionFilterDropsOrFlagsObjectsOutsideTheArea) {
    zvivs_ids_area_list_t area;
    memset(&area, 0, sizeof(area));
    area.polygon_nr = 1;
    area.polygons[0].point_nr = 4;
    const int16_t corners[4][2] = {{1, 1}, {50, 1}, {50, 50}, {1, 50}};
    for (int i = 0; i < 4; ++i) {
        area.polygons[0].points[i].x = corners[i][0];
        area.polygons[0].points[i].y = corners[i][1];
    }
    struct Filter {  // one entry: the include list at 8 of the entry
        uint32_t reserved;
        int32_t num;
        zvivs_ids_region_copy_t entry;
    } filter;
    memset(&filter, 0, sizeof(filter));
    filter.num = 1;
    filter.entry.detect = &area;
    zvivs_ids_region_copy_t copy;
    memset(&copy, 0, sizeof(copy));
    copy.byte_size = 128;
    copy.detect = &area;
    enum From { kType55, kCommon };
    struct Case {
        const char* what;
        From from;
        int32_t keep, commonType;  // commonType -1: no algorithm-common record
        std::vector<int32_t> types, flags;
    } cases[] = {
        {"type 55: the outside object goes", kType55, 0, -1, {1}, {0}},
        {"keep, no common record: it stays flagged", kType55, 1, -1, {1, 2}, {0, 1}},
        {"keep, common type 4: it stays flagged", kType55, 1, 4, {1, 2}, {0, 1}},
        {"keep, common type 8: it goes", kType55, 1, 8, {1}, {0}},
        {"the common record's region", kCommon, 0, 4, {1}, {0}},
        {"the common record's region, kept", kCommon, 1, 4, {1, 2}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        libs().reset();
        libs().odDets = {{{10, 10, 30, 30}, 0, 0.9f, 1}, {{60, 60, 80, 80}, 0, 0.9f, 2}};
        auto rec = odRecord();
        rec.keep_filtered = c.keep;
        LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
        Buffer b;
        zvivs_ids_alg_comm_t common;
        memset(&common, 0, sizeof(common));
        common.type = c.commonType;
        if (c.from == kType55) b.add(55, &filter);
        if (c.from == kCommon) common.region = &copy;
        if (c.commonType >= 0) b.add(131, &common);
        ASSERT_EQ(0, od.process({&b}, kSlot));
        const zvivs_od_result_t* r = odOf(b);
        ASSERT_NE(nullptr, r);
        ASSERT_EQ((int32_t)c.types.size(), r->obj_nr);
        for (size_t i = 0; i < c.types.size(); ++i) {
            EXPECT_EQ(c.types[i], r->objs[i].type);
            EXPECT_EQ(c.flags[i], r->objs[i].region_flag);
        }
        b.release(4);
    }
}

TEST_F(AlgTest, Detector_filtersByConfidenceSizeAndLimitAndMapsCoarseClasses) {
    struct Case {
        const char* what;
        int32_t threshold, coarse, minSize;
        std::vector<PlantedDet> dets;
        std::vector<int32_t> types;  // kept objects' types
    } cases[] = {
        {"0.29 is dropped at 30, 0.30 kept",
         30,
         0,
         0,
         {{{0, 0, 10, 10}, 0, 0.29f, 1}, {{0, 0, 10, 10}, 0, 0.30f, 2}},
         {2}},
        {"coarse 8 gives 3, 5 gives 2",
         0,
         1,
         0,
         {{{0, 0, 10, 10}, 8, 0.9f, 1}, {{0, 0, 10, 10}, 5, 0.9f, 1}},
         {3, 2}},
        {"coarse 7 gives 3, 9 gives 1, 0 gives 0",
         0,
         1,
         0,
         {{{0, 0, 10, 10}, 7, 0.9f, 1}, {{0, 0, 10, 10}, 9, 0.9f, 1}, {{0, 0, 10, 10}, 0, 0.9f, 1}},
         {3, 1, 0}},
        {"a small type 6 or 13 stays, a small type 2 goes",
         0,
         0,
         20,
         {{{0, 0, 5, 5}, 0, 0.9f, 6}, {{0, 0, 5, 5}, 0, 0.9f, 2}, {{0, 0, 5, 5}, 0, 0.9f, 13}},
         {6, 13}},
        {"sizes are the boxes' own, wherever they lie",
         0,
         0,
         20,
         {{{100, 100, 105, 130}, 0, 0.9f, 2},
          {{100, 100, 130, 105}, 0, 0.9f, 3},
          {{100, 100, 130, 130}, 0, 0.9f, 1}},
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        libs().reset();
        libs().odDets = c.dets;
        auto rec = odRecord();
        rec.conf_threshold = c.threshold;
        rec.coarse_class = c.coarse;
        rec.min_width = rec.min_height = c.minSize;
        LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
        Buffer b;
        ASSERT_EQ(0, od.process({&b}, kSlot));
        const zvivs_od_result_t* r = odOf(b);
        ASSERT_NE(nullptr, r);
        ASSERT_EQ((int32_t)c.types.size(), r->obj_nr);
        for (size_t i = 0; i < c.types.size(); ++i) EXPECT_EQ(c.types[i], r->objs[i].type);
        b.release();
    }
    libs().reset();
    libs().odDets.assign(150, PlantedDet{{0, 0, 10, 10}, 0, 0.9f, 1});
    auto rec = odRecord();
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    Buffer b;
    ASSERT_EQ(0, od.process({&b}, kSlot));
    EXPECT_EQ(100, odOf(b)->obj_nr);
    b.release();
}

// A fine-class detection carries the library's words to their result places; a coarse one only
// its class, mode and sub-type.
TEST_F(AlgTest, DetectorBridge_objectsCarryTheLibraryWordsOfTheirForm) {
    PlantedDet det{{1, 2, 30, 40}, 8, 0.9f, 17};
    det.extra2 = 116;
    det.cell = 124;
    det.layer = 128;
    det.anchor = 132;
    det.detType = 136;
    det.subType = 140;
    det.extra3 = 144;
    det.extra4 = 148;
    struct Case {
        int32_t coarse, type;
        int32_t words[4], w52, w56;
    } cases[] = {{0, 17, {124, 128, 132, 116}, 144, 148}, {1, 3, {0, 0, 0, 0}, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coarse);
        libs().reset();
        libs().odDets = {det};
        auto rec = odRecord();
        rec.coarse_class = c.coarse;
        LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
        Buffer b;
        ASSERT_EQ(0, od.process({&b}, kSlot));
        ASSERT_EQ(1, odOf(b)->obj_nr);
        const zvivs_od_obj_t& o = odOf(b)->objs[0];
        EXPECT_EQ(c.type, o.type);
        EXPECT_EQ(30, o.rect[2]);
        EXPECT_EQ(136, o.det_mode);
        EXPECT_EQ(140, o.sub_type);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(c.words[k], o.word24[k]) << k;
        EXPECT_EQ(c.w52, o.word52);
        EXPECT_EQ(c.w56, o.word56);
        b.release();
    }
}

// The record's maximum detections cuts each picture's objects; a maximum outside 1..100 means
// 100.
TEST_F(AlgTest, DetectorBridge_theMaximumDetectionsCutsEachPicture) {
    struct Case {
        int32_t maxDet, objects;
    } cases[] = {{3, 3}, {0, 5}, {101, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxDet);
        libs().reset();
        PlantedDet det{{1, 2, 30, 40}, 8, 0.9f, 17};
        libs().odDets = {det, det, det, det, det};
        auto rec = odRecord();
        rec.max_det_num = c.maxDet;
        LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
        Buffer b;
        ASSERT_EQ(0, od.process({&b}, kSlot));
        EXPECT_EQ(c.objects, odOf(b)->obj_nr);
        b.release();
    }
}

// Feature sizes are taken when the first count is at least 1 and the other two are both set or
// both 0; any other answer leaves the frame without feature layers.
TEST_F(AlgTest, DetectorBridge_featureSizesMustBeConsistent) {
    struct Case {
        int feat[3];
        int32_t layers;
        int libLayers;
    } cases[] = {{{1, 0, 0}, 1, 1},  {{16, 4, 4}, 1, 1}, {{0, 0, 0}, 0, 1},
                 {{16, 4, 0}, 0, 1}, {{16, 0, 4}, 0, 1}, {{16, 4, 4}, 0, 9}};
    auto rec = odRecord();
    rec.pic_num = rec.channel_batch = 1;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feat[0] << " " << c.feat[1] << " " << c.feat[2]
                                        << " of " << c.libLayers << " layers");
        libs().odLayers = c.libLayers;
        for (int k = 0; k < 3; ++k) libs().odFeat[k] = c.feat[k];
        Buffer b;
        ASSERT_EQ(0, od.process({&b}, kSlot));
        EXPECT_EQ(c.layers, odOf(b)->feat_layer_nr);
        b.release();
    }
    libs().odLayers = 1;
    libs().odFeat[0] = 16;
    libs().odFeat[1] = libs().odFeat[2] = 4;
    libs().odFeatFail = true;
    Buffer failed;
    EXPECT_EQ(-15, od.process({&failed}, kSlot)) << "a failed feature export is the answer";
    EXPECT_NE(nullptr, odOf(failed));
    failed.release();
    zvivs_sdk_alg_od_control_t other;
    memset(&other, 0, sizeof(other));
    other.kind = 7;
    EXPECT_EQ(0, od.d.Control(od.h, &other)) << "another command class does nothing";
}

// The detector bridge's create hands the library a scene only when asked, with the image light of
// the image type, and a skip count above 1.
TEST_F(AlgTest, DetectorBridge_createPassesTheSceneLightAndTheSkipCount) {
    struct Case {
        int32_t useScene, imageType, skip;
        int light;
        bool skipSent;
    } cases[] = {
        {1, 1, 0, 3, false}, {1, 2, 1, 2, false}, {1, 3, 2, 1, true}, {0, 1, 0, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.useScene << " " << c.imageType << " " << c.skip);
        libs().reset();
        auto rec = odRecord();
        rec.use_scene = c.useScene;
        rec.image_type = c.imageType;
        rec.skip_frames = c.skip;
        void* h = nullptr;
        ASSERT_EQ(0, OD_IVS_CNN_V1.Create(&h, &rec));
        EXPECT_EQ(c.light, libs().odSceneLight);
        EXPECT_EQ(c.skipSent, libs().odControls == std::vector<int>{1037});
        EXPECT_EQ(0, OD_IVS_CNN_V1.Delete(h));
    }
    // A skip count the detector refuses fails the create with its answer; the detector handle
    // made for it is destroyed, not kept.
    libs().reset();
    libs().odControlFail = 1037;
    auto rec = odRecord();
    rec.skip_frames = 2;
    void* h = &rec;
    EXPECT_EQ(-15, OD_IVS_CNN_V1.Create(&h, &rec));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(1, libs().odCreates.load());
    EXPECT_EQ(1, libs().odDestroys.load());
}

// Class-0 commands of the detector bridge by number: the library command each sends, what a
// missing parameter answers, and the library's failure passed on.
TEST_F(AlgTest, DetectorBridge_controlSendsEachCommandToItsLibraryCommand) {
    auto rec = odRecord();
    void* h = nullptr;
    ASSERT_EQ(0, OD_IVS_CNN_V1.Create(&h, &rec));
    uint8_t prm[128] = {};
    *reinterpret_cast<int32_t*>(prm + 16) = 3;  // skip count, or rule count
    uint8_t zeroRules[128] = {};
    // The feature-size query (1,024 bytes) is answered into the caller's record, so it gets one
    // of its own size: the detector writes the counts of blocks 1 and 2 past the first 128 bytes.
    alignas(8) uint8_t query[1024] = {};
    *reinterpret_cast<int32_t*>(query) = 128;
    libs().odLayers = 2;
    libs().odFeat[0] = 16;
    libs().odFeat[1] = libs().odFeat[2] = 4;
    struct Case {
        uint32_t cmd;
        void* param;
        std::vector<int> sent;
        int32_t answer;  // with the library answering -15 to what is sent
    } cases[] = {
        {1, prm, {1034}, -15},   {1, nullptr, {}, 0},   {2, nullptr, {7}, -15},
        {3, prm, {}, 0},         {4, prm, {26}, -15},   {5, prm, {1037}, -15},
        {5, nullptr, {}, 0},     {6, prm, {1025}, -15}, {6, nullptr, {}, 0},
        {7, query, {1024}, -15}, {7, nullptr, {}, 0},   {8, prm, {1033}, -15},
        {8, nullptr, {}, -2},    {9, prm, {1027}, -15}, {9, zeroRules, {}, 0},
        {9, nullptr, {}, 0},     {10, prm, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "command " << c.cmd << (c.param ? "" : " without parameter"));
        zvivs_sdk_alg_od_control_t ctl;
        memset(&ctl, 0, sizeof(ctl));
        ctl.cmd = c.cmd;
        ctl.param = c.param;
        libs().odControls.clear();
        libs().odControlFail = c.sent.empty() ? 0 : c.sent[0];
        EXPECT_EQ(c.answer, OD_IVS_CNN_V1.Control(h, &ctl));
        EXPECT_EQ(c.sent, libs().odControls);
        libs().odControlFail = 0;
        EXPECT_EQ(c.sent.empty() ? c.answer : 0, OD_IVS_CNN_V1.Control(h, &ctl))
            << "the library's success";
    }
    auto answer = [&](size_t off) { return *reinterpret_cast<const int32_t*>(query + off); };
    EXPECT_EQ(2, answer(24)) << "the detector's answer reaches the caller's record";
    EXPECT_EQ(16, answer(8));
    EXPECT_EQ(4, answer(136));
    EXPECT_EQ(4, answer(264));
    // Flushing all data names camera 0; a flush of class 1 names the camera of the command word
    // and is the detector's answer.
    zvivs_sdk_alg_od_control_t flush;
    memset(&flush, 0, sizeof(flush));
    flush.cmd = 2;
    EXPECT_EQ(0, OD_IVS_CNN_V1.Control(h, &flush));
    EXPECT_EQ((std::vector<int32_t>{128, 0, 0}), libs().odFlush);
    flush.kind = 1;
    flush.cmd = 5;
    libs().odControls.clear();
    EXPECT_EQ(0, OD_IVS_CNN_V1.Control(h, &flush));
    EXPECT_EQ((std::vector<int32_t>{128, 5, 0}), libs().odFlush);
    EXPECT_EQ(std::vector<int>{7}, libs().odControls);
    libs().odControlFail = 7;
    EXPECT_EQ(-15, OD_IVS_CNN_V1.Control(h, &flush));
    libs().odControlFail = 0;
    EXPECT_EQ(-1, OD_IVS_CNN_V1.Control(nullptr, prm));
    EXPECT_EQ(-1, OD_IVS_CNN_V1.Control(h, nullptr));
    EXPECT_EQ(0, OD_IVS_CNN_V1.Delete(h));
}

TEST_F(AlgTest, Detector_exportsFeatureLayersIntoBuffersOfTheRecord) {
    auto rec = odRecord();
    rec.pic_num = 1;
    rec.channel_batch = 1;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    Buffer none;
    ASSERT_EQ(0, od.process({&none}, kSlot));
    EXPECT_EQ(0, odOf(none)->feat_layer_nr);
    EXPECT_EQ(nullptr, *reinterpret_cast<float* const*>(odOf(none)->feat_layers[0] + 16));
    none.release();

    libs().odLayers = 2;
    libs().odFeat[0] = 16;
    libs().odFeat[1] = libs().odFeat[2] = 4;
    for (int round = 0; round < 3; ++round) {
        Buffer b;
        ASSERT_EQ(0, od.process({&b}, kSlot));
        const zvivs_od_result_t* r = odOf(b);
        ASSERT_EQ(2, r->feat_layer_nr);
        for (int l = 0; l < 2; ++l) {
            float* feat = *reinterpret_cast<float* const*>(r->feat_layers[l] + 16);
            ASSERT_NE(nullptr, feat);
            EXPECT_EQ((float)(l + 1), feat[0]);
            EXPECT_EQ(16, *reinterpret_cast<const int32_t*>(r->feat_layers[l] + 24));
        }
        b.release();
        // The release of the frame frees them: a record waiting for its next frame holds no
        // feature memory.
        for (int l = 0; l < zvivs_alg::kFeatLayers; ++l)
            for (size_t off : zvivs_alg::kFeatBuf)
                EXPECT_EQ(nullptr, zvivs_alg::rdPtr(r->feat_layers[l], off)) << "layer " << l;
    }
    kvpos::LogCapture log;
    libs().odFeatBad = true;
    Buffer bad;
    ASSERT_EQ(0, od.process({&bad}, kSlot)) << "a broken answer of the model is no fatal state";
    EXPECT_EQ(0, odOf(bad)->feat_layer_nr);
    EXPECT_TRUE(log.has("is inconsistent"));
    bad.release();
}

// Each layer's buffers take their own sizes: a record used again with the sizes of two layers
// swapped has room for each, and its release gives every buffer back.
TEST_F(AlgTest, Detector_featureBuffersGrowByLayerAndBuffer) {
    auto rec = odRecord();
    rec.pic_num = rec.channel_batch = 1;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    libs().odLayers = 2;
    const std::vector<std::vector<int>> rounds[3] = {
        {{16, 4, 4}, {32, 8, 8}}, {{32, 8, 8}, {16, 4, 4}}, {{32, 8, 8}, {16, 4, 4}}};
    for (const auto& sizes : rounds) {
        libs().odFeatLayers = sizes;
        libs().odFeatQueries.clear();
        Buffer b;
        ASSERT_EQ(0, od.process({&b}, kSlot));
        // The number of layers (asked of layer 0), then each layer's sizes, each on a new record.
        EXPECT_EQ(libs().odFeatQueries,
                  (std::vector<std::vector<int>>{{128, 0, 1}, {128, 0, 1}, {128, 1, 1}}));
        auto* r = const_cast<zvivs_od_result_t*>(odOf(b));
        for (int l = 0; l < 2; ++l)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(
                    sizes[(size_t)l][(size_t)k],
                    *reinterpret_cast<const int32_t*>(r->feat_layers[l] + zvivs_alg::kFeatLen[k]));
                EXPECT_LE(sizes[(size_t)l][(size_t)k], zvivs_alg::featCaps(r)[l * 3 + k])
                    << "layer " << l << " buffer " << k;
            }
        b.release();
        for (int l = 0; l < 2; ++l)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(nullptr, zvivs_alg::rdPtr(r->feat_layers[l], zvivs_alg::kFeatBuf[k]))
                    << "layer " << l << " buffer " << k;
                EXPECT_EQ(0, zvivs_alg::featCaps(r)[l * 3 + k]) << "layer " << l << " buffer " << k;
            }
    }
}

// A record used again for a frame with fewer objects and layers reads as a new one: only the
// feature buffers and their capacities stay.
TEST_F(AlgTest, Detector_recordReusedForASmallerFrameReadsAsANewOne) {
    auto masked = [](const zvivs_od_result_t* r) {
        std::vector<uint8_t> v(reinterpret_cast<const uint8_t*>(r),
                               reinterpret_cast<const uint8_t*>(r + 1));
        for (int l = 0; l < zvivs_alg::kFeatLayers; ++l)
            for (size_t off : zvivs_alg::kFeatBuf)
                memset(v.data() + 8 + 104 * l + off, 0, sizeof(void*));
        memset(v.data() + zvivs_alg::kFeatCapOffset, 0, zvivs_alg::kFeatLayers * 3 * 4);
        return v;
    };
    auto rec = odRecord();
    rec.pic_num = 1;
    rec.channel_batch = 1;
    rec.min_width = rec.min_height = 8;
    auto second = [] {
        libs().odLayers = 1;
        libs().odDets = {
            {{0, 0, 10, 10}, 0, 0.9f, 2}, {{0, 0, 5, 5}, 0, 0.9f, 2}, {{0, 0, 20, 20}, 0, 0.8f, 3}};
    };
    second();
    libs().odFeat[0] = 16;
    std::vector<uint8_t> fresh;
    {
        LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
        Buffer b;
        ASSERT_EQ(0, od.process({&b}, kSlot));
        ASSERT_EQ(2, odOf(b)->obj_nr);
        fresh = masked(odOf(b));
        b.release();
    }
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    libs().odLayers = 3;
    libs().odDets.assign(7, PlantedDet{{0, 0, 4, 4}, 0, 0.9f, 1});
    libs().odDets.push_back(PlantedDet{{1, 2, 30, 40}, 0, 0.7f, 4});
    Buffer first;
    ASSERT_EQ(0, od.process({&first}, kSlot));
    ASSERT_EQ(1, odOf(first)->obj_nr) << "the small ones were dropped, the last moved to the front";
    ASSERT_EQ(3, odOf(first)->feat_layer_nr);
    first.release();
    second();
    Buffer again;
    ASSERT_EQ(0, od.process({&again}, kSlot));
    EXPECT_TRUE(masked(odOf(again)) == fresh);
    again.release();
}

TEST_F(AlgTest, Detector_restartAndRebuildReplaceHandlesAndFramesWithoutOneGetEmptyRecords) {
    libs().odDets = {{{0, 0, 10, 10}, 0, 0.9f, 1}};
    auto rec = odRecord();
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    zvivs_od_ivs_cnn_create_t next = odRecord();
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    c.param = &next;
    EXPECT_EQ(0, od.d.Control(od.h, &c));
    EXPECT_EQ(2, libs().odCreates.load());
    EXPECT_EQ(1, libs().odDestroys.load());

    uint8_t rebuild[32];
    memset(rebuild, 0, sizeof(rebuild));
    zvivs_alg_scene_info_t scene;
    memset(&scene, 0, sizeof(scene));
    scene.subscene = 9;
    *reinterpret_cast<void**>(rebuild + 16) = &scene;
    *reinterpret_cast<int32_t*>(rebuild + 24) = 2;
    c.cmd = 4;
    c.param = rebuild;
    EXPECT_EQ(0, od.d.Control(od.h, &c));
    EXPECT_EQ(3, libs().odCreates.load());

    libs().odFailProcess = 1;
    Buffer failed;
    ASSERT_EQ(0, od.process({&failed}, kSlot));
    ASSERT_NE(nullptr, odOf(failed));
    EXPECT_EQ(0, odOf(failed)->obj_nr) << "a failed run publishes an empty record";
    EXPECT_EQ(9, odOf(failed)->sub_scene) << "the rebuild's sub-scene";
    failed.release();
    libs().odFailProcess = 0;

    kvpos::LogCapture log;
    libs().odFailCreate = 1;
    c.cmd = 0;
    c.param = &next;
    EXPECT_EQ(-1, od.d.Control(od.h, &c));
    EXPECT_TRUE(log.has("OD CNN restart failed"));
    int calls = libs().odProcess;
    Buffer orphan;
    ASSERT_EQ(0, od.process({&orphan}, kSlot));
    ASSERT_NE(nullptr, odOf(orphan)) << "a frame without a handle still gets its record";
    EXPECT_EQ(0, odOf(orphan)->obj_nr);
    EXPECT_EQ(calls, libs().odProcess.load());
    orphan.release();
}

TEST_F(AlgTest, MergeBridge_keepsByThresholdCutsAtTheMaximumAndRewritesSideKinds) {
    ASSERT_EQ(0, OD_CNN_MOV_V1.Init());
    struct Case {
        const char* what;
        int32_t threshold, maxObj, layout;
        std::vector<float> conf;
        std::vector<int> bold;
        std::vector<int32_t> types;
    } cases[] = {
        {"0.5 kept and 0.49 dropped at 50", 50, 0, 0, {0.5f, 0.49f}, {}, {100}},
        {"at most 3 of 8", 0, 3, 0, std::vector<float>(8, 0.9f), {}, {100, 101, 102}},
        {"the maximum counts kept objects, not dropped ones",
         50,
         2,
         0,
         {0.1f, 0.9f, 0.2f, 0.9f, 0.9f},
         {},
         {101, 103}},
        {"layout switch type codes",
         0,
         0,
         1,
         std::vector<float>(5, 0.9f),
         {7, 8, 9, 0, 5},
         {3, 3, 1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto rec = movRecord();
        rec.conf_threshold = c.threshold;
        rec.max_obj_num = c.maxObj;
        reinterpret_cast<int32_t*>(&rec)[176 / 4] = c.layout;
        void* h = nullptr;
        ASSERT_EQ(0, OD_CNN_MOV_V1.Create(&h, &rec));
        libs().movOutConf = c.conf;
        libs().movOutBold = c.bold;
        static zvivs_alg::OdMovInput in;
        memset(&in, 0, sizeof(in));
        in.num = 1;
        auto res = std::make_unique<zvivs_od_mov_result_t>();
        ASSERT_EQ(0, OD_CNN_MOV_V1.Process(h, &in, res.get(), nullptr));
        ASSERT_EQ((int32_t)c.types.size(), res->obj_nr);
        for (size_t i = 0; i < c.types.size(); ++i) EXPECT_EQ(c.types[i], res->objs[i].type);
        EXPECT_EQ(0, OD_CNN_MOV_V1.Delete(h));
    }
    auto rec = movRecord();
    void* h = nullptr;
    ASSERT_EQ(0, OD_CNN_MOV_V1.Create(&h, &rec));
    static zvivs_alg::OdMovInput in;
    memset(&in, 0, sizeof(in));
    in.num = 1;
    uint8_t side[4][128];
    memset(side, 0, sizeof(side));
    for (int k = 0; k < 3; ++k) reinterpret_cast<int32_t*>(side[k])[1] = k;
    reinterpret_cast<int32_t*>(side[3])[1] = 4;
    in.extras[0] = side[0];
    in.extras[1] = side[3];
    in.extras[2] = side[1];
    in.extraNum = 3;
    libs().movOutConf.clear();
    auto res = std::make_unique<zvivs_od_mov_result_t>();
    ASSERT_EQ(0, OD_CNN_MOV_V1.Process(h, &in, res.get(), nullptr));
    EXPECT_EQ((std::vector<int>{3, 46}), libs().movSideKinds) << "kind 4 is left out";
    in.extras[0] = side[2];
    in.extraNum = 1;
    ASSERT_EQ(0, OD_CNN_MOV_V1.Process(h, &in, res.get(), nullptr));
    EXPECT_EQ((std::vector<int>{8}), libs().movSideKinds);
    EXPECT_EQ(3, reinterpret_cast<int32_t*>(side[0])[1]) << "the kind stays rewritten";

    // "Detect anything" (the host's 0x206A, type 2) reaches command 31 as {2, on}.
    uint8_t solu[128];
    memset(solu, 0, sizeof(solu));
    reinterpret_cast<int32_t*>(solu)[3] = 2;
    reinterpret_cast<int32_t*>(solu)[4] = 1;
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    c.kind = ZVIVS_SDK_ALG_CTRL_SOLU_FUNC;
    c.param = solu;
    EXPECT_EQ(0, OD_CNN_MOV_V1.Control(h, &c));
    EXPECT_EQ(2, libs().movSoluFunc);
    EXPECT_EQ(1, libs().movSoluValue);
    // A parameter update (configuration command 4) hands its sensitivity (third word) to the
    // merging's threshold command.
    uint8_t sens[128];
    memset(sens, 0, sizeof(sens));
    reinterpret_cast<int32_t*>(sens)[2] = 70;
    c.kind = ZVIVS_SDK_ALG_CTRL_CONFIG;
    c.cmd = 4;
    c.param = sens;
    EXPECT_EQ(0, OD_CNN_MOV_V1.Control(h, &c));
    EXPECT_EQ(70, libs().movThresh);
    c.param = solu;
    kvpos::LogCapture log;
    c.kind = 0;
    c.cmd = 9;
    EXPECT_EQ(0, OD_CNN_MOV_V1.Control(h, &c));
    EXPECT_TRUE(log.has("cmd type error"));
    EXPECT_EQ(0, OD_CNN_MOV_V1.Delete(h));
    EXPECT_EQ(0, OD_CNN_MOV_V1.DeInit());
}

// The library here hands its input list back: every field a detection carries comes back in its
// own place, and a region list reaches command 12 as one 256-byte record per region.
TEST_F(AlgTest, MergeBridge_detectionFieldsRoundTripAndRegionsBecomeRecords) {
    ASSERT_EQ(0, OD_CNN_MOV_V1.Init());
    auto rec = movRecord();
    void* h = nullptr;
    ASSERT_EQ(0, OD_CNN_MOV_V1.Create(&h, &rec));
    auto dets = std::make_unique<zvivs_od_mov_result_t>();
    dets->obj_nr = 1;
    zvivs_od_obj_t& d = dets->objs[0];
    const int16_t rect[4] = {11, 12, 13, 14};
    memcpy(d.rect, rect, sizeof(rect));
    d.type = 21;
    d.conf = 0.75f;
    for (int k = 0; k < 4; ++k) d.word24[k] = 31 + k;
    d.det_mode = 41;
    d.sub_type = 42;
    d.word52 = 52;
    d.word56 = 56;
    static zvivs_alg::OdMovInput in;
    memset(&in, 0, sizeof(in));
    in.num = 1;
    in.dets = dets.get();
    auto res = std::make_unique<zvivs_od_mov_result_t>();
    ASSERT_EQ(0, OD_CNN_MOV_V1.Process(h, &in, res.get(), nullptr));
    ASSERT_EQ(1, res->obj_nr);
    const zvivs_od_obj_t& o = res->objs[0];
    EXPECT_EQ(1u, o.zero) << "valid";
    EXPECT_EQ(0, memcmp(rect, o.rect, sizeof(rect)));
    EXPECT_EQ(21, o.type);
    EXPECT_FLOAT_EQ(0.75f, o.conf);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(31 + k, o.word24[k]) << k;
    EXPECT_EQ(41, o.det_mode);
    EXPECT_EQ(42, o.sub_type);
    EXPECT_EQ(52, o.word52);
    EXPECT_EQ(56, o.word56);

    // Regions: {.., list at 8, type word at 24}; the list {count, 124-byte polygons}.
    uint8_t list[4 + 2 * 124];
    memset(list, 0, sizeof(list));
    int32_t two = 2;
    memcpy(list, &two, 4);
    list[4] = 0xA1;
    list[4 + 124] = 0xB2;
    uint8_t prm[32];
    memset(prm, 0, sizeof(prm));
    const uint8_t* lp = list;
    memcpy(prm + 8, &lp, sizeof(lp));
    int32_t type = 77;
    memcpy(prm + 24, &type, 4);
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    c.cmd = 6;
    c.param = prm;
    kvpos::LogCapture log;
    EXPECT_EQ(0, OD_CNN_MOV_V1.Control(h, &c));
    EXPECT_TRUE(log.has("Set Region filter success"));
    ASSERT_EQ(2u, libs().movRegions.size());
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t* w = reinterpret_cast<const int32_t*>(libs().movRegions[i].data());
        EXPECT_EQ((std::vector<int32_t>{256, 0, 1, 77, i, 1}), std::vector<int32_t>(w, w + 6)) << i;
        EXPECT_EQ(i ? 0xB2 : 0xA1, libs().movRegions[i][24]) << "the region's points";
    }
    const size_t calls = libs().movControls.size();
    memset(list, 0, 4);
    EXPECT_EQ(0, OD_CNN_MOV_V1.Control(h, &c));
    EXPECT_TRUE(log.has("mov region num cannot be 0"));
    EXPECT_EQ(calls, libs().movControls.size()) << "no regions: nothing called";
    EXPECT_EQ(0, OD_CNN_MOV_V1.Delete(h));
    EXPECT_EQ(0, OD_CNN_MOV_V1.DeInit());
}

TEST_F(AlgTest, MotionAndMerge_aFrameWithOnlyMotionGetsAMergedResultFromAnEmptyList) {
    auto md = mdRecord();
    auto mov = movRecord();
    LinkObject mdObj(ZVIVS_SDK_Init_MD_Desc, &md);
    LinkObject movObj(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov);
    EXPECT_STREQ("md_0", md.name);
    EXPECT_STREQ("od_cnn_mov_0", mov.name);
    Buffer b;
    ASSERT_EQ(0, mdObj.process({&b}, 2));
    auto* m = static_cast<const zvivs_sdk_md_result_t*>(b.data(127));
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(2, m->det_num);
    EXPECT_EQ(255, static_cast<const uint8_t*>(
                       reinterpret_cast<const zvivs_pic_v2_t*>(m->fg)->buffer_addr1.addr1)[0]);
    ASSERT_EQ(0, movObj.process({&b}, 3));
    EXPECT_NE(nullptr, b.data(81));
    EXPECT_TRUE(libs().movSawList);
    EXPECT_EQ(0, libs().movLastInCount);
    EXPECT_EQ((std::vector<int>{3}), libs().movSideKinds)
        << "the motion wrapper reaches the merging as kind 3";
    b.release();
    kvpos::LogCapture log;
    EXPECT_EQ(-2, mdObj.process({&b}, 32));
}

// Which frames the merging takes: by the detections and motion they carry, the fused-input switch
// and the skip switch; the others get no result and a line that says why.
// The merging's motion record from a motion result: sized by the foreground when it has pixels,
// else by the background; foreground plane at 32, background at 40, boxes and flag after them.
TEST_F(AlgTest, Merge_motionRecordFromTheMotionResult) {
    auto rec = movRecord();
    LinkObject mov(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &rec);
    auto md = std::make_unique<zvivs_sdk_md_result_t>();
    memset(md.get(), 0, sizeof(*md));
    uint8_t fgPixels[4], bgPixels[4], dets[16], trks[8];
    auto* fg = reinterpret_cast<zvivs_pic_v2_t*>(md->fg);
    auto* bg = reinterpret_cast<zvivs_pic_v2_t*>(md->bg);
    fg->width = 64;
    fg->height = 48;
    bg->width = 32;
    bg->height = 24;
    bg->buffer_addr1.addr1 = bgPixels;
    md->det_num = 2;
    md->det = dets;
    md->trk_num = 1;
    md->trk = trks;
    md->invalid_flag = 1;
    for (const bool fgSet : {false, true}) {
        SCOPED_TRACE(fgSet ? "foreground with pixels" : "background only");
        fg->buffer_addr1.addr1 = fgSet ? fgPixels : nullptr;
        Buffer b(1);
        b.add(127, md.get());
        ASSERT_EQ(0, mov.process({&b}, 4));
        const std::vector<uint8_t> m = libs().movLastMotion;
        ASSERT_EQ(128u, m.size());
        EXPECT_EQ(128, zvivs_alg::rd32(m.data(), 0));
        EXPECT_EQ(fgSet ? 48 : 24, zvivs_alg::rd32(m.data(), 8));
        EXPECT_EQ(fgSet ? 64 : 32, zvivs_alg::rd32(m.data(), 12));
        EXPECT_EQ(fgSet ? 48 * 64 : 24 * 32, zvivs_alg::rd32(m.data(), 28));
        EXPECT_EQ(2, zvivs_alg::rd32(m.data(), 20));
        EXPECT_EQ(1, zvivs_alg::rd32(m.data(), 24));
        EXPECT_EQ(fgSet ? (void*)fgPixels : nullptr, zvivs_alg::rdPtr(m.data(), 32));
        EXPECT_EQ((void*)bgPixels, zvivs_alg::rdPtr(m.data(), 40));
        EXPECT_EQ((void*)dets, zvivs_alg::rdPtr(m.data(), 48));
        EXPECT_EQ((void*)trks, zvivs_alg::rdPtr(m.data(), 56));
        EXPECT_EQ(1, zvivs_alg::rd32(m.data(), 64));
        b.release();
    }
}

// With foreground/background data asked for, every result record carries its own four motion
// buffers, and its motion status stays valid.
TEST_F(AlgTest, Merge_resultRecordsCarryTheirMotionBuffersWhenAskedFor) {
    auto rec = movRecord();
    rec.gen_fgbg_data = 1;
    LinkObject mov(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &rec);
    ASSERT_NE(nullptr, mov.h);
    auto md = std::make_unique<zvivs_sdk_md_result_t>();
    memset(md.get(), 0, sizeof(*md));
    std::vector<std::unique_ptr<Buffer>> bufs;
    std::vector<Buffer*> raw;
    for (int i = 0; i < 3; ++i) {
        bufs.emplace_back(new Buffer((uint32_t)i));
        bufs.back()->add(127, md.get());
        raw.push_back(bufs.back().get());
    }
    ASSERT_EQ(0, mov.process(raw, 4));
    std::set<void*> seen;
    for (auto& b : bufs) {
        auto* r = static_cast<const zvivs_od_mov_result_t*>(b->data(81));
        ASSERT_NE(nullptr, r);
        for (size_t off = 32; off <= 56; off += 8) {
            void* p = zvivs_alg::rdPtr(r->motion, off);
            EXPECT_NE(nullptr, p) << off;
            EXPECT_TRUE(seen.insert(p).second) << "a buffer of its own";
        }
        EXPECT_EQ(0, zvivs_alg::rd32(r->motion, 64));
        b->release();
    }
}

// An older detector result (type 15, 112-byte objects from 848) reaches the merging in the
// detection layout: each source word at its own place.
TEST_F(AlgTest, Merge_olderDetectorObjectsAreTakenByTheirLayout) {
    auto rec = movRecord();
    LinkObject mov(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &rec);
    ASSERT_NE(nullptr, mov.h);
    std::vector<uint8_t> src(848 + 2 * 112, 0);
    zvivs_alg::wr32(src.data(), 840, 2);
    for (int i = 0; i < 2; ++i) {
        uint8_t* o = src.data() + 848 + 112 * i;
        const int16_t rect[4] = {(int16_t)(1 + i), 2, 30, 40};
        memcpy(o + 4, rect, 8);
        const float conf = 0.5f;
        memcpy(o + 20, &conf, 4);
        for (size_t off : {12, 16, 28, 32, 36, 40, 44, 48, 56})
            zvivs_alg::wr32(o, off, (int32_t)off);
    }
    Buffer b(1);
    b.add(15, src.data());
    ASSERT_EQ(0, mov.process({&b}, 4));
    auto* r = static_cast<const zvivs_od_mov_result_t*>(b.data(81));
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(2, r->obj_nr);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const zvivs_od_obj_t& o = r->objs[i];
        EXPECT_EQ(1 + i, o.rect[0]);
        EXPECT_EQ(40, o.rect[3]);
        EXPECT_EQ(12, o.type);
        EXPECT_EQ(16, o.sub_type);
        EXPECT_FLOAT_EQ(0.5f, o.conf);
        EXPECT_EQ((std::vector<int32_t>{32, 36, 40, 28}),
                  std::vector<int32_t>(o.word24, o.word24 + 4));
        EXPECT_EQ(44, o.det_mode);
        EXPECT_EQ(48, o.word52);
        EXPECT_EQ(56, o.word56);
    }
    b.release();
}

TEST_F(AlgTest, Merge_framesWithoutDataOrSkippedGetNoResultAndSayWhy) {
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->obj_nr = 2;
    std::vector<uint8_t> older(848 + 112 * 100, 0);
    older[840] = 2;
    zvivs_sdk_md_result_t md;
    memset(&md, 0, sizeof(md));
    struct Case {
        uint8_t fused;
        int32_t skip, imageType;
        std::vector<uint32_t> types;  // entries besides the pictures; 0: no picture either
        bool entry;
        const char* line;
    };
    const Case cases[] = {
        {0, 0, 0, {61}, true, nullptr},
        {0, 0, 0, {127}, true, nullptr},
        {0, 0, 0, {15}, true, nullptr},
        {0, 0, 0, {}, false, "CameraID:7 FrameID:5 has no valid data to process"},
        {0, 0, 0, {0}, false, "Not a vaild frame!!"},
        {0, 0, 0, {109}, false, "has no valid data to process"},
        {1, 0, 0, {61}, false, "CameraID:7 FrameID:5 has no valid data to process"},
        {1, 0, 0, {109}, true, nullptr},
        {1, 0, 0, {0, 109}, false, "Not a vaild frame!!"},
        {1, 0, 0, {15}, true, nullptr},
        {1, 0, 0, {61, 127}, true, nullptr},
        {0, 1, 0, {61}, false, "Skip this frame!!"},
        {0, 1, 1, {61}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fused " << (int)c.fused << " skip " << c.skip << " image type "
                     << c.imageType << " first entry " << (c.types.empty() ? -1 : (int)c.types[0]));
        kvpos::LogCapture log;
        auto mov = movRecord();
        mov.fused_input = c.fused;
        mov.skip_type0 = c.skip;
        LinkObject obj(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov);
        Buffer b(5, 7, c.imageType);
        if (!c.types.empty() && c.types[0] == 0) b.b->elemCount = 0;
        for (uint32_t t : c.types) {
            if (t == 61 || t == 109) b.add(t, od.get());
            if (t == 15) b.add(t, older.data());
            if (t == 127) b.add(t, &md);
        }
        ASSERT_EQ(0, obj.process({&b}, 4));
        EXPECT_EQ(c.entry, b.data(81) != nullptr);
        if (c.line) {
            EXPECT_TRUE(log.has(c.line)) << c.line;
        }
        b.release();
    }
}

// With an image-type mask the frame runs on its type's handle; with the fused-input switch the
// fused result's objects are the merging's detections, each by its 104-byte record.
TEST_F(AlgTest, Merge_maskedHandlesAndFusedDetectionsReachTheMerging) {
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->obj_nr = 2;
    const int16_t boxes[2][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}};
    for (int i = 0; i < 2; ++i) {
        memcpy(od->objs[i].rect, boxes[i], sizeof(boxes[i]));
        od->objs[i].type = 1;
        od->objs[i].conf = 0.9f;
    }
    struct Case {
        const char* what;
        uint32_t mask;
        uint8_t fused;
        uint32_t type;
        int32_t imageType;
    } cases[] = {
        {"a handle per image type", 1 | 2, 0, 61, 1},
        {"fused detections", 0, 1, 109, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        libs().reset();
        auto mov = movRecord();
        mov.multi_image_type = c.mask;
        mov.fused_input = c.fused;
        LinkObject obj(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov);
        Buffer b(5, 7, c.imageType);
        b.add(c.type, od.get());
        ASSERT_EQ(0, obj.process({&b}, 4));
        auto* r = static_cast<const zvivs_od_mov_result_t*>(b.data(81));
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(2, libs().movLastInCount);
        ASSERT_EQ(2, r->obj_nr);
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(boxes[i][k], r->objs[i].rect[k]) << i << "/" << k;
        b.release();
    }
}

// Paired-image mode: a detector result for the frame's paired picture (named at 424 of the image
// information) reaches the merging as paired detections with that picture, at most 100 of them;
// a result for the frame's own type is its detections.
TEST_F(AlgTest, Merge_pairedPictureDetectionsGoAsPairedRecords) {
    auto mov = movRecord();
    mov.paired[0] = 1, mov.paired[1] = 8, mov.paired[2] = 16;
    LinkObject obj(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov);
    Picture paired;
    paired.set(3, 0, 1);
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->obj_nr = 150;
    struct Case {
        int32_t detectorType;
        bool withPaired;
        std::vector<int> kinds;
        int listCount;
        const char* line;
    };
    const Case cases[] = {
        {1, true, {46, 8}, 0, "od obj_nr outof range(100)"},
        {0, true, {}, 100, "od obj_nr(150) cut to 100"},
        {1, false, {}, 100, "od obj_nr(150) cut to 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "detector type " << c.detectorType << " paired " << c.withPaired);
        kvpos::LogCapture log;
        od->image_type = c.detectorType;
        Buffer b(3, 0, 0);
        if (c.withPaired) b.pic.msg.v2.word424 = (uint64_t)(uintptr_t)&paired.msg.v2;
        b.add(61, od.get());
        ASSERT_EQ(0, obj.process({&b}, 4));
        EXPECT_NE(nullptr, b.data(81));
        EXPECT_EQ(c.kinds, libs().movSideKinds);
        EXPECT_EQ(c.listCount, libs().movLastInCount);
        EXPECT_TRUE(log.has(c.line)) << c.line;
        b.release();
    }
}

// The paired-image mode needs all three of its words (1, 8 and 16); without it a detector result
// for the paired picture is the frame's own detections. The motion result still follows the two
// paired records as the third extra input.
TEST_F(AlgTest, Merge_pairedModeNeedsAllThreeWordsAndMotionFollowsThePairedRecords) {
    Picture paired;
    paired.set(3, 0, 1);
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->obj_nr = 3;
    od->image_type = 1;
    zvivs_sdk_md_result_t md;
    memset(&md, 0, sizeof(md));
    struct Case {
        int32_t words[3];
        std::vector<int> kinds;
        int listCount;
    } cases[] = {
        {{1, 8, 16}, {46, 8, 3}, 0},
        {{1, 8, 0}, {3}, 3},
        {{1, 0, 16}, {3}, 3},
        {{0, 8, 16}, {3}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.words[0] << " " << c.words[1] << " " << c.words[2]);
        auto mov = movRecord();
        for (int k = 0; k < 3; ++k) mov.paired[k] = c.words[k];
        LinkObject obj(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov);
        Buffer b(3, 0, 0);
        b.pic.msg.v2.word424 = (uint64_t)(uintptr_t)&paired.msg.v2;
        b.add(61, od.get());
        b.add(127, &md);
        ASSERT_EQ(0, obj.process({&b}, 4));
        EXPECT_NE(nullptr, b.data(81));
        EXPECT_EQ(c.kinds, libs().movSideKinds);
        EXPECT_EQ(std::vector<int>(c.kinds.size(), 128), libs().movSideSizes)
            << "every extra input is a 128-byte record";
        EXPECT_EQ(c.listCount, libs().movLastInCount);
        b.release();
    }
}

// The descriptor the base link attaches: its name and one result slot; none without a record to
// fill.
TEST_F(AlgTest, Merge_descriptorNamesOneResultSlot) {
    zvivs_sdk_alg_desc_t d;
    memset(&d, 0, sizeof(d));
    ASSERT_EQ(0, ZVIVS_SDK_Init_OD_CNN_MOV_Desc(&d));
    EXPECT_STREQ("alg_od_mov", d.name);
    EXPECT_EQ(1u, d.resCount);
    EXPECT_NE(nullptr, d.Process);
    EXPECT_EQ(-1, ZVIVS_SDK_Init_OD_CNN_MOV_Desc(nullptr));
}

// Each paired object takes the detector's words at the merging's places; past 100 objects the
// rest are left out.
TEST_F(AlgTest, Merge_pairedObjectsCarryTheDetectorWordsAndStopAtAHundred) {
    auto mov = movRecord();
    mov.paired[0] = 1, mov.paired[1] = 8, mov.paired[2] = 16;
    LinkObject obj(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov);
    Picture paired;
    paired.set(3, 0, 1);
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->image_type = 1;
    od->obj_nr = 101;
    for (int i = 0; i < 100; ++i) {
        auto* o = reinterpret_cast<uint8_t*>(&od->objs[i]);
        for (size_t off = 8; off <= 56; off += 4)
            zvivs_alg::wr32(o, off, (int32_t)(1000 * i + off));
    }
    kvpos::LogCapture log;
    Buffer b(3, 0, 0);
    b.pic.msg.v2.word424 = (uint64_t)(uintptr_t)&paired.msg.v2;
    b.add(61, od.get());
    ASSERT_EQ(0, obj.process({&b}, 4));
    EXPECT_TRUE(log.has("od obj_nr outof range(100)"));
    const std::vector<std::vector<uint8_t>> seen = libs().movPaired;
    ASSERT_EQ(100u, seen.size());
    // paired place -> detector place
    const std::pair<size_t, size_t> words[] = {{8, 8},   {12, 12}, {16, 16}, {28, 16}, {20, 20},
                                               {24, 36}, {32, 24}, {36, 28}, {40, 32}, {44, 40},
                                               {56, 48}, {60, 52}, {64, 56}};
    for (int i : {0, 99}) {
        for (const auto& w : words)
            EXPECT_EQ((int32_t)(1000 * i + w.second),
                      zvivs_alg::rd32(seen[(size_t)i].data(), w.first))
                << "object " << i << " at " << w.first;
        EXPECT_EQ(0, zvivs_alg::rd32(seen[(size_t)i].data(), 48)) << i;
    }
    b.release();
}

// The result records go round: as many as multiplier x depth (16 without a depth), each frame
// takes the one given back longest ago, and a record is cleared of its last frame's objects.
TEST_F(AlgTest, Merge_resultRecordsGoRoundAndStartEmpty) {
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    struct Case {
        int32_t depth, multiplier;
        size_t records;
    } cases[] = {{0, 2, 32}, {0, 1, 16}, {3, 1, 3}, {2, 3, 6}, {3, 0, 3}};  // no multiplier: 1
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " x " << c.multiplier);
        auto mov = movRecord();
        mov.result_depth = c.depth;
        mov.multiplier = c.multiplier;
        LinkObject obj(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov);
        std::vector<const void*> order;
        for (size_t i = 0; i < 2 * c.records + 1; ++i) {
            od->obj_nr = i == 0 ? 4 : 2;
            for (int k = 0; k < 4; ++k) od->objs[k].type = 10 + k;
            Buffer b((uint32_t)i);
            b.add(61, od.get());
            ASSERT_EQ(0, obj.process({&b}, 4));
            auto* r = static_cast<const zvivs_od_mov_result_t*>(b.data(81));
            ASSERT_NE(nullptr, r);
            if (i == c.records) {
                ASSERT_EQ(2, r->obj_nr) << "the first record again";
                EXPECT_EQ(0, r->objs[2].type);
                EXPECT_EQ(0, r->objs[3].type);
            }
            order.push_back(r);
            b.release();
        }
        EXPECT_EQ(c.records, std::set<const void*>(order.begin(), order.end()).size());
        for (size_t i = c.records; i < order.size(); ++i)
            EXPECT_EQ(order[i - c.records], order[i]) << i;
    }
}

// A record handed back under another metadata type is not taken back: the record of the next
// frame is the one its owner gave back.
TEST_F(AlgTest, Merge_aRecordHandedBackUnderAnotherTypeStaysOut) {
    auto mov = movRecord();
    mov.result_depth = 2;
    LinkObject obj(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov);
    zvivs_sdk_md_result_t md;
    memset(&md, 0, sizeof(md));
    Buffer a(1), b(2), c(3);
    for (Buffer* f : {&a, &b, &c}) f->add(127, &md);
    ASSERT_EQ(0, obj.process({&a}, 4));
    const zvivs_sdk_metabuf_elem_t* held = a.find(81);
    ASSERT_NE(nullptr, held);
    ASSERT_NE(nullptr, held->release);
    {
        kvpos::LogCapture log;
        EXPECT_EQ(0, held->release(61, held->data, held->user));
        EXPECT_TRUE(log.has("unexpected metadata type:61"));
    }
    ASSERT_EQ(0, obj.process({&b}, 4));
    void* second = b.data(81);
    b.release();
    ASSERT_EQ(0, obj.process({&c}, 4));
    EXPECT_EQ(second, c.data(81));
    c.release();
    a.release();
}

// A failed merging leaves its frame an empty result and the call goes on. A slot past the meta
// buffer and a picture of a type the object has no handle for are refused before any merging.
TEST_F(AlgTest, Merge_refusedFramesGetNoEntryAndAFailedMergingAnEmptyOne) {
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->obj_nr = 1;
    auto mov = movRecord();
    mov.result_depth = 2;
    LinkObject obj(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov);
    Buffer a(1), b(2);
    a.add(61, od.get());
    b.add(61, od.get());
    libs().movFailProcess = -9;
    EXPECT_EQ(0, obj.process({&a, &b}, 4));
    for (Buffer* f : {&a, &b}) {
        auto* r = static_cast<const zvivs_od_mov_result_t*>(f->data(81));
        ASSERT_NE(nullptr, r);
        EXPECT_EQ(0, r->obj_nr);
        f->release();
    }
    EXPECT_EQ(2, libs().movProcess.load());
    libs().movFailProcess = 0;
    a.add(61, od.get());
    EXPECT_EQ(-1, obj.process({&a}, 32));
    EXPECT_EQ(nullptr, a.find(81));
    EXPECT_EQ(0, obj.process({&a}, 31));
    EXPECT_NE(nullptr, a.data(81));
    a.release();

    auto masked = movRecord();
    masked.multi_image_type = 1;
    LinkObject one(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &masked);
    Buffer thermal(3, 0, 3);
    thermal.add(61, od.get());
    EXPECT_EQ(-1, one.process({&thermal}, 4));
    EXPECT_EQ(nullptr, thermal.find(81));
}

// Control answers: no object, no image type yet, and otherwise what the merging answers.
TEST_F(AlgTest, Merge_controlAnswersWithTheMergingsStatus) {
    zvivs_sdk_alg_od_control_t flush = flushCommand();
    struct Case {
        const char* what;
        uint32_t mask;
        bool nullObject;
        int32_t answer;
        const char* line;
        size_t controls;
    } cases[] = {
        {"no object", 0, true, -1, "Input hndl or prm is null.", 0},
        {"no image type yet", 1, false, 0, "curImgType is unknownType(-1), can't restart.", 0},
        {"merging takes it", 0, false, 0, "control success", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        libs().reset();
        auto mov = movRecord();
        mov.multi_image_type = c.mask;
        LinkObject obj(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov);
        libs().movControls.clear();
        kvpos::LogCapture log;
        EXPECT_EQ(c.answer, obj.d.Control(c.nullObject ? nullptr : obj.h, &flush));
        EXPECT_TRUE(log.has(c.line)) << c.line;
        EXPECT_EQ(c.controls, libs().movControls.size());
    }
}

// Every source record gives the tracker its objects by the source's own layout: box, type, sub
// type, cell and layer of the detector, detection mode, the object's index and the record itself.
// The 188-byte detections carry no cell, layer or mode and bring their own index.
TEST_F(AlgTest, Tracker_takesEachSourceRecordByItsLayout) {
    struct Layout {
        uint32_t type;
        size_t count, first, size, rect, typeAt, sub, conf;
        int cell, layer, mode, index;  // -1: the source has none
    } rows[] = {
        {15, 840, 848, 112, 4, 12, 16, 20, 32, 36, 44, -1},
        {61, 840, 848, 104, 8, 16, 48, 20, 24, 28, 40, -1},
        {109, 840, 848, 104, 8, 16, 48, 20, 24, 28, 40, -1},
        {111, 0, 4, 188, 180, 172, 176, 4, -1, -1, -1, 168},
    };
    auto ot = otRecord();
    LinkObject obj(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, &ot);
    auto emptyOd = std::make_unique<zvivs_od_result_t>();
    memset(emptyOd.get(), 0, sizeof(*emptyOd));
    for (const Layout& l : rows) {
        SCOPED_TRACE(l.type);
        std::vector<uint8_t> rec(sizeof(zvivs_od_result_t) + 1024, 0);
        const auto put = [&](size_t at, int32_t v) { memcpy(rec.data() + at, &v, 4); };
        put(l.count, 2);
        for (int i = 0; i < 2; ++i) {
            const size_t o = l.first + l.size * (size_t)i;
            const int16_t box[4] = {(int16_t)(10 * i), 20, 30, 40};
            memcpy(rec.data() + o + l.rect, box, sizeof(box));
            put(o + l.typeAt, 3 + i);
            put(o + l.sub, 7 + i);
            const float conf = 0.5f;
            memcpy(rec.data() + o + l.conf, &conf, 4);
            if (l.cell >= 0) put(o + (size_t)l.cell, 100 + i);
            if (l.layer >= 0) put(o + (size_t)l.layer, 200 + i);
            if (l.mode >= 0) put(o + (size_t)l.mode, 2);
            if (l.index >= 0) put(o + (size_t)l.index, 1 - i);  // the second one's own index is 0
        }
        Buffer b;
        // The fused and the 188-byte detections count only after a detector record.
        if (l.type == 109 || l.type == 111) b.add(61, emptyOd.get());
        b.add(l.type, rec.data());
        ASSERT_EQ(0, obj.process({&b}, 3));
        ASSERT_NE(nullptr, b.data(62));
        const std::vector<SeenDet> seen = libs().motLastDets;
        ASSERT_EQ(2u, seen.size());
        for (int i = 0; i < 2; ++i) {
            const SeenDet& d = seen[(size_t)i];
            SCOPED_TRACE(i);
            EXPECT_EQ(3 + i, d.type);
            EXPECT_EQ(7 + i, d.sub_type);
            EXPECT_EQ(l.index >= 0 ? 1 - i : i, d.det_id);
            EXPECT_EQ(l.cell >= 0 ? 100 + i : 0, d.cell_id);
            EXPECT_EQ(l.layer >= 0 ? 200 + i : 0, d.layer_id);
            EXPECT_EQ(l.mode >= 0 ? 2 : 0, d.det_type);
            EXPECT_EQ(rec.data() + l.first + l.size * (size_t)i, d.ud);
        }
        b.release();
    }
}

// Create completes the caller's record: limits below 1 become 100, a trajectory length above 100
// becomes 100, batch size 1, the object's name, and the bridge block whose queue holds the result
// blocks, max_trk_obj_num for each of the result depth's frames (16 when not given); Destroy
// deletes its tracker. A negative limit refuses the record.
// A frame is tracked when it has a picture, a detector result and every kind it carries: a
// detection-with-motion result counts only after a detector result, a fused result only with
// objects.
TEST_F(AlgTest, Tracker_aFrameNeedsADetectorResultAndEveryKindItCarries) {
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->obj_nr = 1;
    auto fusedEmpty = std::make_unique<zvivs_od_result_t>();
    memset(fusedEmpty.get(), 0, sizeof(*fusedEmpty));
    auto mov = std::make_unique<zvivs_od_mov_result_t>();
    memset(mov.get(), 0, sizeof(*mov));
    mov->obj_nr = 1;
    std::vector<uint8_t> older(848 + 112 * 100, 0);
    older[840] = 1;
    zvivs_sdk_md_result_t md;
    memset(&md, 0, sizeof(md));
    struct Case {
        std::vector<uint32_t> types;  // 110: an empty fused result (type 109)
        bool tracked;
    } cases[] = {
        {{61}, true},      {{15}, true},       {{61, 81}, true},  {{81, 61}, false},
        {{61, 109}, true}, {{61, 110}, false}, {{61, 127}, true}, {{}, false},
    };
    auto ot = otRecord();
    LinkObject obj(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, &ot);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "entries " << testing::PrintToString(c.types));
        kvpos::LogCapture log;
        Buffer b(3, 0, 0);
        for (uint32_t t : c.types) {
            if (t == 61 || t == 109) b.add(t, od.get());
            if (t == 110) b.add(109, fusedEmpty.get());
            if (t == 81) b.add(t, mov.get());
            if (t == 15) b.add(t, older.data());
            if (t == 127) b.add(t, &md);
        }
        ASSERT_EQ(0, obj.process({&b}, 4));
        EXPECT_EQ(c.tracked, b.data(62) != nullptr);
        EXPECT_EQ(!c.tracked, log.has("Not a valid frame"));
        b.release();
    }
}

TEST_F(AlgTest, Tracker_createCompletesTheRecordAndSizesTheResultBlocks) {
    struct Case {
        int32_t det, trk, traj, depth;
        int32_t wantDet, wantTrk, wantTraj;
        uint32_t blocks;
    } cases[] = {
        {0, 0, 0, 0, 100, 100, 100, 1600},
        {5, 7, 101, 3, 5, 7, 100, 21},
        {5, 7, 150, 0, 5, 7, 100, 112},
        {5, 7, 100, 1, 5, 7, 100, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.det << "/" << c.trk << "/" << c.traj << "/" << c.depth);
        auto ot = otRecord();
        ot.max_det_obj_num = c.det;
        ot.max_trk_obj_num = c.trk;
        ot.max_trajectory_num = c.traj;
        ot.result_depth = c.depth;
        ot.batch_size = 4;
        LinkObject obj(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, &ot);
        ASSERT_NE(nullptr, obj.h);
        EXPECT_EQ(c.wantDet, ot.max_det_obj_num);
        EXPECT_EQ(c.wantTrk, ot.max_trk_obj_num);
        EXPECT_EQ(c.wantTraj, ot.max_trajectory_num);
        EXPECT_EQ((uint32_t)c.wantTraj, libs().motLastLimits[2]) << "the tracker's own record";
        EXPECT_EQ(1, ot.batch_size);
        EXPECT_STREQ("ot_cnn_0", ot.name);
        ASSERT_NE(nullptr, ot.bridge_block);
        auto* blockQue = static_cast<ZVIVS_SDK_Osa_QueHndl*>(ot.bridge_block)[0];
        ASSERT_NE(nullptr, blockQue);
        EXPECT_EQ(c.blocks, ZVIVS_SDK_Osa_QueGetCount(blockQue));
        EXPECT_EQ(0, obj.d.Delete(obj.h));
        obj.h = nullptr;
        EXPECT_EQ(libs().motCreates.load(), libs().motReleases.load()) << "its tracker is gone";
    }
    auto bad = otRecord();
    bad.max_trk_obj_num = -1;
    zvivs_sdk_alg_desc_t d;
    memset(&d, 0, sizeof(d));
    ASSERT_EQ(0, ZVIVS_SDK_Init_OT_IVS_CNN_Desc(&d));
    ASSERT_EQ(0, d.Init());
    void* h = nullptr;
    EXPECT_EQ(-2, d.Create(&h, &bad));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(0, d.DeInit()) << "nothing was registered";
}

// With a tracker per image type, a frame of another image type than the last one asks the new
// type's tracker to clear all its objects before it tracks the frame; the first frame and frames
// of the same type ask nothing.
TEST_F(AlgTest, Tracker_aChangeOfImageTypeClearsTheNewTypesTracker) {
    auto ot = otRecord();
    ot.multi_image_type = 0x3;
    LinkObject obj(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, &ot);
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    struct Step {
        int32_t imageType;
        std::vector<int> controls;
    } steps[] = {{0, {}}, {0, {}}, {1, {ZVIVS_ALG_CMD_FLUSH}}, {0, {ZVIVS_ALG_CMD_FLUSH}}};
    uint32_t frame = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(frame);
        libs().motControls.clear();
        Buffer b(frame++, 0, s.imageType);
        b.add(61, od.get());
        ASSERT_EQ(0, obj.process({&b}, 3));
        EXPECT_NE(nullptr, b.data(62));
        EXPECT_EQ(s.controls, libs().motControls);
        b.release();
    }
}

// A control before the first frame of an object with a tracker per image type (its type not yet
// known) does nothing and succeeds; after a frame it reaches the tracker of the frame's type.
TEST_F(AlgTest, Tracker_controlWaitsForTheFirstFramesImageType) {
    auto ot = otRecord();
    ot.multi_image_type = 0x3;
    LinkObject obj(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, &ot);
    libs().motControls.clear();  // what creation configured
    zvivs_sdk_alg_od_control_t flush = flushCommand();
    EXPECT_EQ(0, obj.d.Control(obj.h, &flush));
    EXPECT_TRUE(libs().motControls.empty());
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    Buffer b(1, 0, 1);
    b.add(61, od.get());
    ASSERT_EQ(0, obj.process({&b}, 3));
    b.release();
    EXPECT_EQ(0, obj.d.Control(obj.h, &flush));
    EXPECT_EQ(std::vector<int>{ZVIVS_ALG_CMD_FLUSH}, libs().motControls);
}

// The common record's pan, tilt and zoom reach the tracker when the record says it carries them.
TEST_F(AlgTest, Tracker_takesThePanTiltAndZoomOfTheCommonRecord) {
    auto ot = otRecord();
    LinkObject obj(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, &ot);
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    for (int32_t flag : {1, 0, 2}) {
        SCOPED_TRACE(flag);
        zvivs_ids_alg_comm_t comm;
        memset(&comm, 0, sizeof(comm));
        comm.ext_flag = flag;
        comm.ext[0] = 30;
        comm.ext[1] = -5;
        comm.ext[2] = 4;
        Buffer b;
        b.add(61, od.get());
        b.add(131, &comm);
        ASSERT_EQ(0, obj.process({&b}, 3));
        const std::vector<float> want =
            flag == 1 ? std::vector<float>{30.f, -5.f, 4.f} : std::vector<float>{};
        EXPECT_EQ(want, libs().motLastPtz);
        b.release();
    }
}

// Without a motion-detection result, a detection-with-motion record whose motion findings are
// valid (flag 0 at 10472) gives the tracker a motion input of its own; an invalid one gives none.
TEST_F(AlgTest, Tracker_motionFindingsOfTheDetectionBecomeTheMotionInput) {
    auto ot = otRecord();
    LinkObject obj(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, &ot);
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    for (int32_t flag : {0, 1}) {
        SCOPED_TRACE(flag);
        std::vector<uint8_t> mov(10480, 0);
        memcpy(mov.data() + 10472, &flag, 4);
        Buffer b;
        b.add(61, od.get());
        b.add(81, mov.data());
        ASSERT_EQ(0, obj.process({&b}, 3));
        ASSERT_NE(nullptr, b.data(62));
        EXPECT_EQ(flag == 0, libs().motLastMov);
        b.release();
    }
}

// The link modules' memory handles: made by name, zeroed allocations, and no handle refused.
TEST_F(AlgTest, CpuMem_createsNamedHandlesAndRefusesNone) {
    ZVIVS_SDK_Utils_MemHndl mem = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_CpuMem_Create(&mem, "alg_test_allocator"));
    auto* p = static_cast<uint8_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu_WithName(mem, 64, "alg_test"));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(std::vector<uint8_t>(64, 0), std::vector<uint8_t>(p, p + 64));
    // A long name is cut to 127 characters; without one the memory module's refusal of a
    // nameless handle is the answer.
    const std::string longName(200, 'm');
    ZVIVS_SDK_Utils_MemHndl named = nullptr, unnamed = nullptr;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_CpuMem_Create(&named, longName.c_str()));
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_CpuMem_Create(&unnamed, nullptr));
    EXPECT_EQ(nullptr, unnamed);
    // Host-CPU handles that track what they hand out.
    uint32_t count = 0;
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &count));
    std::vector<ZVIVS_SDK_Utils_MemStat> stats(count);
    ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_GetDebugStats(stats.data(), &count));
    const ZVIVS_SDK_Utils_MemStat *mine = nullptr, *cut = nullptr;
    for (const ZVIVS_SDK_Utils_MemStat& e : stats) {
        const std::string name = e.name ? e.name : "-";
        if (name == "alg_test_allocator") mine = &e;
        if (name == longName.substr(0, 127)) cut = &e;
    }
    ASSERT_NE(nullptr, mine);
    EXPECT_EQ(1u, mine->track);
    EXPECT_EQ(0u, mine->memType);
    EXPECT_EQ(1u, mine->allocCnt);
    EXPECT_GE(mine->allocBytes, 64);
    EXPECT_NE(nullptr, cut);
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Delete(named));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_FreeCpu(mem, p));
    EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Delete(mem));
    kvpos::LogCapture log;
    EXPECT_EQ(-1, ZVIVS_SDK_Utils_CpuMem_Create(nullptr, "none"));
    EXPECT_EQ(nullptr, ZVIVS_SDK_Utils_Mem_CallocCpu_WithName(nullptr, 64, "none"));
    EXPECT_TRUE(log.has("mem handel is NULL!")) << log.text();
}

TEST_F(AlgTest, Bounds_copiesIntoFixedArraysAreCutWithAWarning) {
    kvpos::LogCapture log;
    // Detections to max_det_obj_num before the tracker, tracks to max_trk_obj_num.
    auto ot = otRecord();
    ot.max_det_obj_num = 50;
    ot.max_trk_obj_num = 100;
    LinkObject otObj(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, &ot);
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->obj_nr = 300;
    Buffer b;
    b.add(61, od.get());
    libs().motTracks = 200;
    ASSERT_EQ(0, otObj.process({&b}, 3));
    EXPECT_EQ(50, libs().motLastDetNum);
    auto* tr = static_cast<const zvivs_ot_results_t*>(b.data(62));
    ASSERT_NE(nullptr, tr);
    EXPECT_EQ(100u, tr->obj_nr);
    EXPECT_TRUE(log.has("tracked objects(200) cut to 100"));

    // Regions to 8 before the merging.
    auto mov = movRecord();
    LinkObject movObj(ZVIVS_SDK_Init_OD_CNN_MOV_Desc, &mov);
    od->obj_nr = 300;
    od->feat_layer_nr = 20;
    ASSERT_EQ(0, movObj.process({&b}, 4));
    EXPECT_TRUE(log.has("od obj_nr(300) cut to 100"));
    EXPECT_TRUE(log.has("region num(20) cut to 8"));
    od->feat_layer_nr = 0;

    // Tracks to the behaviour input's capacity, alert objects to 10 and to the objects per alert.
    auto tba = tbaRecord();
    tba.trk_capacity = 64;
    LinkObject tbaObj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    libs().tbaAlerts = 2;
    libs().tbaSingleObjs = 12;
    libs().tbaListObjs = 150;
    ASSERT_EQ(0, tbaObj.process({&b}, 6));
    EXPECT_EQ(64, libs().tbaLastTrkNum);
    auto* fr = static_cast<const zvivs_tba_frame_result_t*>(b.data(56));
    ASSERT_NE(nullptr, fr);
    ASSERT_EQ(2, fr->alert_nr);
    auto* alerts = static_cast<const zvivs_alert_info_t*>(fr->alerts);
    EXPECT_EQ(10, alerts[0].obj_nr);
    EXPECT_EQ(128, alerts[0].obj_nr_ext);
    EXPECT_EQ(128, fr->ext_obj_nr) << "an object of two alerts is packed once";
    EXPECT_EQ(alerts[0].obj_info_ext[5], alerts[1].obj_info_ext[5]);
    EXPECT_EQ(7u, alerts[0].rule->rule_id);
    EXPECT_NE(nullptr, alerts[0].rule->base_info);
    EXPECT_TRUE(log.has("One alert with multi objs, obj num too lager"));

    // Alerts to the most alerts of the create record: 12 reported, 8 packed.
    Buffer c;
    c.add(62, b.data(62));
    auto few = tbaRecord();
    few.max_alert_nr = 8;
    LinkObject fewObj(ZVIVS_SDK_Init_TBA_Desc, &few);
    libs().tbaAlerts = 12;
    libs().tbaSingleObjs = 1;
    libs().tbaListObjs = 0;
    ASSERT_EQ(0, fewObj.process({&c}, 6));
    auto* cut = static_cast<const zvivs_tba_frame_result_t*>(c.data(56));
    ASSERT_NE(nullptr, cut);
    EXPECT_EQ(8, cut->alert_nr);
    EXPECT_TRUE(log.has("alerts(12) cut to 8"));
    c.release();
    b.release();
}

// Every track takes a block of the object's pool (limit x depth blocks) and a released frame gives
// its blocks back: with room for two frames of four tracks, ten frames in a row are tracked. The
// frames run on a helper thread so that blocks that never come back end the binary instead of
// leaving it waiting for ever.
TEST_F(AlgTest, Tracker_releasedFramesGiveTheirBlocksBackToThePool) {
    auto ot = otRecord();
    ot.max_trk_obj_num = 4;
    ot.max_det_obj_num = 4;
    ot.result_depth = 2;
    LinkObject obj(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, &ot);
    libs().motTracks = 4;
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->obj_nr = 4;
    std::atomic<bool> done{false};
    std::thread frames([&] {
        for (int frame = 0; frame < 10; ++frame) {
            Buffer a((uint32_t)(2 * frame)), b((uint32_t)(2 * frame + 1));
            a.add(61, od.get());
            b.add(61, od.get());
            EXPECT_EQ(0, obj.process({&a, &b}, 3));
            std::set<const void*> blocks;
            for (Buffer* x : {&a, &b}) {
                auto* tr = static_cast<const zvivs_ot_results_t*>(x->data(62));
                if (!tr) {
                    ADD_FAILURE() << "frame " << frame << " has no tracks";
                    continue;
                }
                EXPECT_EQ(4u, tr->obj_nr);
                for (uint32_t j = 0; j < tr->obj_nr; ++j) blocks.insert(tr->objs[j]);
            }
            EXPECT_EQ(8u, blocks.size()) << "every track of the two frames has a block of its own";
            a.release();
            b.release();
        }
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (!done) {
        ADD_FAILURE() << "the tracker waits for blocks that were never given back";
        fflush(nullptr);
        std::_Exit(1);
    }
    frames.join();
}

TEST_F(AlgTest, Tracker_aFailingTrackerGivesEveryEntryBackSoDepthFramesNeverStall) {
    auto ot = otRecord();
    ot.result_depth = 16;
    LinkObject otObj(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, &ot);
    EXPECT_STREQ("ot_cnn_0", ot.name);
    libs().motFailEvery = 3;
    libs().motTracks = 4;
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->obj_nr = 4;
    for (int round = 0; round < 20; ++round) {
        std::vector<std::unique_ptr<Buffer>> bufs;
        std::vector<Buffer*> raw;
        for (int i = 0; i < 4; ++i) {
            bufs.emplace_back(new Buffer((uint32_t)i));
            bufs.back()->add(61, od.get());
            raw.push_back(bufs.back().get());
        }
        int32_t rc = otObj.process(raw, 3);
        for (auto& b : bufs) {
            if (rc != 0) {
                EXPECT_EQ(nullptr, b->data(62)) << "a failed call attaches nothing";
            }
            b->release();
        }
    }
    // All sixteen entries and their blocks are free again: sixteen frames held at once pass.
    libs().motFailEvery = 0;
    std::vector<std::unique_ptr<Buffer>> held;
    std::vector<Buffer*> raw;
    for (int i = 0; i < 16; ++i) {
        held.emplace_back(new Buffer((uint32_t)i));
        held.back()->add(61, od.get());
        raw.push_back(held.back().get());
    }
    ASSERT_EQ(0, otObj.process(raw, 3));
    for (auto& b : held) {
        auto* tr = static_cast<const zvivs_ot_results_t*>(b->data(62));
        ASSERT_NE(nullptr, tr);
        EXPECT_EQ(4u, tr->obj_nr);
        EXPECT_EQ(5, tr->objs[0]->traj_len);
        EXPECT_EQ(4, tr->objs[0]->obj_motion_status[4]);
        b->release();
    }
}

TEST_F(AlgTest, TrackerBridge_createRecordTakesTheAlgorithmTypeAndLimitsFromTheLink) {
    struct {
        int32_t algType, sceneFunc, expected;
    } cases[] = {
        {-1, 8, 2}, {-1, 4, 0}, {-2, 8, 2}, {-7, 3, 0}, {0, 8, 0}, {3, 8, 3},
    };
    for (auto& c : cases) {
        auto ot = otRecord();
        ot.alg_type = c.algType;
        ot.scene_func = c.sceneFunc;
        void* h = nullptr;
        ASSERT_EQ(0, OT_IVS_CNN_V3.Create(&h, &ot));
        EXPECT_EQ(c.expected, libs().motLastAlgType) << c.algType << " " << c.sceneFunc;
        EXPECT_EQ(100u, libs().motLastLimits[0]) << "0 in the link gives 100";
        EXPECT_EQ(100u, libs().motLastLimits[1]);
        EXPECT_EQ(100u, libs().motLastLimits[2]);
        EXPECT_EQ(0, OT_IVS_CNN_V3.Delete(h));
    }
    // Limits the link gives are kept, the smallest ones included; a trajectory length past 100
    // gives 100.
    struct {
        int32_t det, trk, traj, trajWanted;
    } limits[] = {{1, 1, 1, 1}, {7, 9, 100, 100}, {7, 9, 101, 100}};
    for (auto& l : limits) {
        auto ot = otRecord();
        ot.max_det_obj_num = l.det;
        ot.max_trk_obj_num = l.trk;
        ot.max_trajectory_num = l.traj;
        void* h = nullptr;
        ASSERT_EQ(0, OT_IVS_CNN_V3.Create(&h, &ot));
        EXPECT_EQ((uint32_t)l.det, libs().motLastLimits[0]);
        EXPECT_EQ((uint32_t)l.trk, libs().motLastLimits[1]);
        EXPECT_EQ((uint32_t)l.trajWanted, libs().motLastLimits[2]) << l.traj;
        EXPECT_EQ(0, OT_IVS_CNN_V3.Delete(h));
    }
}

// The tracker bridge's blocks: the newest points of a history longer than the link keeps, the
// motion entries past a track's length at -1, and a slot without an object marked empty.
TEST_F(AlgTest, TrackerBridge_blocksKeepTheNewestPointsAndMarkSlotsWithoutObjects) {
    auto ot = otRecord();
    ot.max_trk_obj_num = 4;
    ot.max_det_obj_num = 4;
    ot.max_trajectory_num = 4;
    LinkObject obj(ZVIVS_SDK_Init_OT_IVS_CNN_Desc, &ot);
    libs().motTracks = 2;
    libs().motNullSlot = 1;
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->obj_nr = 2;
    struct {
        int trajLen;
        std::vector<int32_t> motion;
    } frames[] = {{5, {1, 2, 3, 4}}, {2, {0, 1, -1, -1}}};
    for (uint32_t f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        libs().motTrajLen = frames[f].trajLen;
        Buffer b(f);
        b.add(61, od.get());
        ASSERT_EQ(0, obj.process({&b}, 3));
        auto* tr = static_cast<const zvivs_ot_results_t*>(b.data(62));
        ASSERT_NE(nullptr, tr);
        ASSERT_EQ(2u, tr->obj_nr);
        const zvivs_ot_result_t* t = tr->objs[0];
        EXPECT_EQ(0, t->word192);
        EXPECT_EQ(std::min(frames[f].trajLen, 4), t->traj_len);
        EXPECT_EQ(frames[f].motion,
                  std::vector<int32_t>(t->obj_motion_status, t->obj_motion_status + 4));
        EXPECT_EQ(1, tr->objs[1]->word192) << "the tracker gave no object for the slot";
        EXPECT_EQ(0, tr->objs[1]->traj_len);
        EXPECT_EQ((std::vector<double>{0, 0, 0, 0}),
                  (std::vector<double>{tr->objs[1]->conf, (double)tr->objs[1]->out_region,
                                       (double)tr->objs[1]->light, (double)tr->objs[1]->lens}))
            << "and the rest of its block is clear";
        b.release();
    }
    libs().motTracks = 1;
    libs().motNullSlot = -1;
    Buffer one(2);
    one.pic.msg.v2.light = 3;
    one.pic.msg.v2.lens = 5;
    one.add(61, od.get());
    ASSERT_EQ(0, obj.process({&one}, 3));
    auto* tr = static_cast<const zvivs_ot_results_t*>(one.data(62));
    ASSERT_NE(nullptr, tr);
    EXPECT_EQ(1u, tr->obj_nr) << "a single track is a track";
    EXPECT_EQ(3, tr->objs[0]->light) << "the frame's light and lens";
    EXPECT_EQ(5, tr->objs[0]->lens);
    one.release();
}

// The bridge's commands reach the tracker as the control record's kind says; an unknown kind
// reaches nothing; the create record's scene light follows the image type.
TEST_F(AlgTest, TrackerBridge_controlKindsAndTheSceneLight) {
    const int32_t lights[][2] = {{1, 3}, {2, 2}, {3, 1}, {0, 1}};
    for (const auto& l : lights) {
        auto ot = otRecord();
        ot.use_scene = 1;
        ot.image_type = l[0];
        void* h = nullptr;
        ASSERT_EQ(0, OT_IVS_CNN_V3.Create(&h, &ot));
        EXPECT_EQ(l[1], libs().motSceneLight) << "image type " << l[0];
        EXPECT_EQ(0, OT_IVS_CNN_V3.Delete(h));
    }
    auto ot = otRecord();
    void* h = nullptr;
    ASSERT_EQ(0, OT_IVS_CNN_V3.Create(&h, &ot));
    EXPECT_EQ(-1, libs().motSceneLight) << "no scene without the switch";
    const struct {
        uint32_t kind, cmd;
        std::vector<int> reached;
    } cases[] = {
        {ZVIVS_SDK_ALG_CTRL_CONFIG, 77, {77}},
        {ZVIVS_SDK_ALG_CTRL_FLUSH, 77, {ZVIVS_ALG_CMD_FLUSH}},
        {ZVIVS_SDK_ALG_CTRL_SOLU_FUNC, 77, {ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION}},
        {ZVIVS_SDK_ALG_CTRL_TRANS_DATA_CB, 77, {ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK}},
        {3, 77, {}},
    };
    for (const auto& c : cases) {
        libs().motControls.clear();
        uint8_t param[128] = {};
        zvivs_sdk_alg_od_control_t ctl;
        memset(&ctl, 0, sizeof(ctl));
        ctl.kind = c.kind;
        ctl.cmd = c.cmd;
        ctl.param = param;
        EXPECT_EQ(0, OT_IVS_CNN_V3.Control(h, &ctl)) << "kind " << c.kind;
        EXPECT_EQ(c.reached, libs().motControls) << "kind " << c.kind;
    }
    EXPECT_EQ(0, OT_IVS_CNN_V3.Delete(h));
}

TEST_F(AlgTest, Behaviour_solutionFunctionsSwitchAttributeQueuesAndCreateCorrectsLimits) {
    kvpos::LogCapture log;
    auto tba = tbaRecord();
    tba.max_alert_nr = 0;
    tba.max_rule_nr = 100;
    tba.objs_per_alert = 200;
    tba.attr_types[0] = 213;
    tba.attr_types[1] = 190;
    tba.attr_types[2] = 44;
    tba.attr_feature_disabled = 1;
    tba.mode = 8;
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    EXPECT_TRUE(log.has("max alerts per frame wrong (0), use default 100"));
    EXPECT_TRUE(log.has("max rules wrong (100), use default 64"));
    const auto* stored = static_cast<const zvivs_alg::zvivs_sdk_article_obj_t*>(obj.h);
    EXPECT_EQ(100, stored->rec.max_alert_nr);
    EXPECT_EQ(64, stored->rec.max_rule_nr);
    EXPECT_EQ(128, stored->rec.objs_per_alert);
    {
        auto other = tbaRecord();
        other.max_alert_nr = 150;
        other.max_rule_nr = 0;
        other.objs_per_alert = 0;
        LinkObject second(ZVIVS_SDK_Init_TBA_Desc, &other);
        const auto* s2 = static_cast<const zvivs_alg::zvivs_sdk_article_obj_t*>(second.h);
        EXPECT_EQ(100, s2->rec.max_alert_nr);
        EXPECT_EQ(64, s2->rec.max_rule_nr);
        EXPECT_EQ(128, s2->rec.objs_per_alert);
    }
    // One past each limit is corrected; the limits themselves are kept.
    for (int32_t over : {1, 0}) {
        SCOPED_TRACE(over);
        auto edge = tbaRecord();
        edge.max_alert_nr = 100 + over;
        edge.max_rule_nr = 64 + over;
        edge.objs_per_alert = 128 + over;
        LinkObject third(ZVIVS_SDK_Init_TBA_Desc, &edge);
        const auto* s3 = static_cast<const zvivs_alg::zvivs_sdk_article_obj_t*>(third.h);
        EXPECT_EQ(100, s3->rec.max_alert_nr);
        EXPECT_EQ(64, s3->rec.max_rule_nr);
        EXPECT_EQ(128, s3->rec.objs_per_alert);
    }
    EXPECT_TRUE(log.has("tba output attribute type(213) is invalid"));
    void* slot = nullptr;
    EXPECT_EQ(0, ZVIVS_SDK_ALG_Article_GetTBAAttrInfoQue(obj.h, 190, &slot));
    EXPECT_NE(nullptr, slot);
    EXPECT_EQ(0, ZVIVS_SDK_ALG_Article_GetTBAAttrInfoQue(obj.h, 44, &slot));
    EXPECT_EQ(nullptr, slot) << "features disabled at create";
    struct Case {
        int32_t func, enable, type;
        bool present;
    } cases[] = {{4, 0, 171, true}, {4, 1, 171, false}, {1, 1, 44, true}, {1, 0, 44, false}};
    for (const Case& c : cases) {
        uint8_t rec[128];
        memset(rec, 0, sizeof(rec));
        reinterpret_cast<int32_t*>(rec)[3] = c.func;
        reinterpret_cast<int32_t*>(rec)[4] = c.enable;
        zvivs_sdk_alg_od_control_t ctl;
        memset(&ctl, 0, sizeof(ctl));
        ctl.kind = ZVIVS_SDK_ALG_CTRL_SOLU_FUNC;
        ctl.param = rec;
        EXPECT_EQ(0, obj.d.Control(obj.h, &ctl));
        EXPECT_EQ(0, ZVIVS_SDK_ALG_Article_GetTBAAttrInfoQue(obj.h, c.type, &slot));
        EXPECT_EQ(c.present, slot != nullptr) << c.func << "/" << c.enable;
    }
    EXPECT_EQ(0, ZVIVS_SDK_ALG_Article_CreateTBAAttrInfoQueByAttrType(obj.h, 190, 4));
    EXPECT_TRUE(log.has("article output attr que(190) hsa been created."));
    int32_t valid = -1;
    EXPECT_EQ(0, ZVIVS_SDK_ALG_Article_GetValidAttrQueNum(obj.h, &valid));
    EXPECT_EQ(1, valid) << "190 alone is left";
    EXPECT_EQ(-2, ZVIVS_SDK_ALG_Article_GetValidAttrQueNum(obj.h, nullptr));
    Buffer onlyPicture;
    EXPECT_EQ(0, obj.process({&onlyPicture}, 6));
    EXPECT_EQ(nullptr, onlyPicture.data(56));
}

// The motion bridge hands the library a scene whose image light follows the image type, and a
// skip count above 1 from the record; the record's box count grows to what the library writes.
TEST_F(AlgTest, MotionBridge_createPassesTheSceneLightAndTheSkipCount) {
    struct Case {
        int32_t useScene, imageType, skip;
        int light, skipSeen;
    } cases[] = {{1, 1, 0, 3, -1}, {1, 2, 1, 2, -1}, {1, 3, 2, 1, 2}, {0, 1, 5, -1, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.useScene << " " << c.imageType << " " << c.skip);
        libs().reset();
        auto md = mdRecord();
        const int32_t boxes = c.imageType == 3 ? 10 : 100;
        md.max_obj_num = boxes;
        md.use_scene = c.useScene;
        md.image_type = c.imageType;
        md.skip_frames = c.skip;
        md.alg_type = c.imageType;
        md.word312 = 0x5150u + (uint64_t)c.imageType;
        void* h = nullptr;
        ASSERT_EQ(0, MD_V1.Create(&h, &md));
        EXPECT_EQ(c.light, libs().mdSceneLight);
        // The parameter: the method of word 0, the box capacity of 248, the word of 312 and a
        // copy of the platform configuration.
        EXPECT_EQ(c.imageType, libs().mdAlgType);
        EXPECT_EQ(boxes, libs().mdMaxRect);
        EXPECT_EQ(0x5150u + (uint64_t)c.imageType, libs().mdWord312);
        EXPECT_EQ(112u, libs().mdPlatformSize);
        EXPECT_NE(static_cast<const void*>(&md.platform), libs().mdPlatform);
        EXPECT_EQ(c.skipSeen, libs().mdSkip);
        EXPECT_EQ(64, md.fg_width) << "the library's answers are written into the record";
        EXPECT_EQ(3, md.fgbg_policy);
        EXPECT_EQ(100, md.max_obj_num) << "the library writes up to 100 boxes";
        EXPECT_EQ(0, MD_V1.Delete(h));
    }
}

// A create whose library refuses one of its questions, or answers a foreground of no size for a
// policy that outputs one, gives the library handle back and hands out nothing.
TEST_F(AlgTest, MotionBridge_aCreateFailingAfterTheLibraryReleasesItsHandle) {
    enum { kPolicy = 1026, kFgDesc = 1025, kSkip = 25 };
    struct Case {
        const char* what;
        int failing;  // the library command answering -15
        int fgWidth;
        int32_t answer;
    } cases[] = {
        {"the output policy refused", kPolicy, 64, -15},
        {"the foreground information refused", kFgDesc, 64, -15},
        {"a foreground of width 0", 0, 0, -2},
        {"the skip count refused", kSkip, 64, -15},
    };
    // Without a place for the handle, or a record, or a handle: refused before the library.
    auto md = mdRecord();
    void* h = nullptr;
    EXPECT_EQ(-2, MD_V1.Create(nullptr, &md));
    EXPECT_EQ(-2, MD_V1.Create(&h, nullptr));
    EXPECT_EQ(-2, MD_V1.Delete(nullptr));
    EXPECT_EQ(0, libs().mdCreates.load());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        libs().reset();
        libs().mdControlFail = c.failing;
        libs().mdFgWidth = c.fgWidth;
        md = mdRecord();
        md.skip_frames = 2;
        h = &md;
        EXPECT_EQ(c.answer, MD_V1.Create(&h, &md));
        EXPECT_EQ(nullptr, h);
        EXPECT_EQ(1, libs().mdCreates.load());
        EXPECT_EQ(1, libs().mdReleases.load());
    }
}

// Commands by class: rebuild, regions (none without polygons), skip frames, flush and solution
// functions reach the library; other commands do nothing; every answer is 0 but a failed rebuild.
TEST_F(AlgTest, MotionBridge_controlSendsEachCommandToItsLibraryCommand) {
    auto md = mdRecord();
    void* h = nullptr;
    ASSERT_EQ(0, MD_V1.Create(&h, &md));
    uint8_t polygons[4 + 124] = {};
    uint8_t regionPrm[32] = {};
    *reinterpret_cast<void**>(regionPrm + 8) = polygons;
    uint8_t skip[128] = {};
    *reinterpret_cast<int32_t*>(skip + 16) = 4;
    uint8_t solu[32] = {};
    // The library's commands: rebuild, regions, skip frames, flush, solution functions.
    enum { kRebuild = 1024, kRegion = 12, kSkip = 25, kFlush = 7, kSolu = 31 };
    struct Case {
        const char* what;
        uint32_t kind, cmd;
        void* param;
        int32_t polygonNum;
        std::vector<int> sent;
    } cases[] = {
        {"rebuild", 0, 0, nullptr, 0, {kRebuild}},
        {"no polygons", 0, 2, regionPrm, 0, {}},
        {"no region parameter", 0, 2, nullptr, 0, {}},
        {"one polygon (the library refuses it)", 0, 2, regionPrm, 1, {kRegion}},
        {"skip frames", 0, 3, skip, 0, {kSkip}},
        {"skip frames without a parameter", 0, 3, nullptr, 0, {}},
        {"command 1 is no command", 0, 1, nullptr, 0, {}},
        {"command 4 is no command", 0, 4, nullptr, 0, {}},
        {"flush", 1, 3, nullptr, 0, {kFlush}},
        {"solution functions", 5, 0, solu, 0, {kSolu}},
        {"another class", 2, 0, nullptr, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *reinterpret_cast<int32_t*>(polygons) = c.polygonNum;
        libs().mdControls.clear();
        zvivs_sdk_alg_od_control_t ctl;
        memset(&ctl, 0, sizeof(ctl));
        ctl.kind = c.kind;
        ctl.cmd = c.cmd;
        ctl.param = c.param;
        EXPECT_EQ(0, MD_V1.Control(h, &ctl));
        EXPECT_EQ(c.sent, libs().mdControls);
    }
    EXPECT_EQ(4, libs().mdSkip);
    EXPECT_EQ((std::vector<int32_t>{128, 3, 0}), libs().mdFlush)
        << "the flush record names the camera of the command word";
    // Twelve polygons: ten region records {256, .., 1 at 8, the word at 24 at 12, index at 16, 1
    // at 20, the polygon at 24}.
    std::vector<uint8_t> many(4 + 12 * 124, 0);
    *reinterpret_cast<int32_t*>(many.data()) = 12;
    for (int i = 0; i < 12; ++i) many[4 + 124 * i] = (uint8_t)(40 + i);
    uint8_t manyPrm[32] = {};
    *reinterpret_cast<void**>(manyPrm + 8) = many.data();
    *reinterpret_cast<int32_t*>(manyPrm + 24) = 77;
    zvivs_sdk_alg_od_control_t ctl;
    memset(&ctl, 0, sizeof(ctl));
    ctl.cmd = 2;
    ctl.param = manyPrm;
    EXPECT_EQ(0, MD_V1.Control(h, &ctl));
    ASSERT_EQ(10u, libs().mdRegions.size());
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* r = libs().mdRegions[i].data();
        auto word = [r](int at) { return *reinterpret_cast<const int32_t*>(r + at); };
        EXPECT_EQ(256, word(0));
        EXPECT_EQ(1, word(8));
        EXPECT_EQ(77, word(12));
        EXPECT_EQ(i, word(16));
        EXPECT_EQ(1, word(20));
        EXPECT_EQ(40 + i, r[24]) << "the region's polygon";
    }
    // A rebuild the library refuses is the answer; other refused commands still answer 0.
    memset(&ctl, 0, sizeof(ctl));
    libs().mdControlFail = kRebuild;
    EXPECT_EQ(-15, MD_V1.Control(h, &ctl));
    libs().mdControlFail = kSkip;
    ctl.cmd = 3;
    ctl.param = skip;
    EXPECT_EQ(0, MD_V1.Control(h, &ctl));
    libs().mdControlFail = 0;
    memset(&ctl, 0, sizeof(ctl));
    EXPECT_EQ(-2, MD_V1.Control(nullptr, &ctl));
    EXPECT_EQ(-2, MD_V1.Control(h, nullptr));
    EXPECT_EQ(0, MD_V1.Delete(h));
}

// The motion bridge runs the library once per picture: each output gets its box counts and flags,
// an output the library fails is left as it was, and a time report that is on counts each picture
// in its second count only. The detector bridge counts the batch in both.
TEST_F(AlgTest, Bridges_processFillTheirOutputsAndCountPicturesInTheTimeReport) {
    auto md = mdRecord();
    void* h = nullptr;
    ASSERT_EQ(0, MD_V1.Create(&h, &md));
    zvivs_pic_v2_t pics[3] = {};
    uint8_t input[16] = {};
    *reinterpret_cast<int32_t*>(input) = 3;
    *reinterpret_cast<zvivs_pic_v2_t**>(input + 8) = pics;
    std::vector<zvivs_sdk_md_result_t> out(3);
    uint8_t planes[3][64] = {};
    int16_t boxes[3][16] = {}, tracks[3][16] = {};  // four rectangles of four 16-bit values
    for (int i = 0; i < 3; ++i) {
        memset(&out[(size_t)i], 0, sizeof(out[0]));
        auto* fg = reinterpret_cast<zvivs_pic_v2_t*>(out[(size_t)i].fg);
        fg->buffer_addr1.addr1 = i == 1 ? nullptr : planes[i];  // the library refuses picture 1
        out[(size_t)i].det = boxes[i];
        out[(size_t)i].trk = tracks[i];
        out[(size_t)i].det_num = out[(size_t)i].trk_num = -7;
    }
    struct Case {
        uint32_t enable, countB;
    } cases[] = {{0, 0}, {1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enable);
        zvivs_sdk_alg_time_report_t report{c.enable, 0, 0, 0};
        libs().mdProcess = 0;
        EXPECT_EQ(0, MD_V1.Process(h, input, out.data(), &report));
        EXPECT_EQ(3, libs().mdProcess.load());
        EXPECT_EQ(0u, report.countA);
        EXPECT_EQ(c.countB, report.countB);
    }
    for (int i : {0, 2}) {
        EXPECT_EQ(2, out[(size_t)i].det_num) << i;
        EXPECT_EQ(1, out[(size_t)i].trk_num) << i;
        EXPECT_EQ(10, boxes[i][4]) << "the second box, in the output's own buffer " << i;
    }
    EXPECT_EQ(-7, out[1].det_num);
    EXPECT_EQ(-7, out[1].trk_num);
    // The library's two flags reach each output as they came.
    const struct { int invalid, skipped; } flags[] = {{1, 0}, {0, 1}};
    for (const auto& f : flags) {
        libs().mdInvalid = f.invalid;
        libs().mdSkipped = f.skipped;
        EXPECT_EQ(0, MD_V1.Process(h, input, out.data(), nullptr));
        EXPECT_EQ(f.invalid, out[0].invalid_flag);
        EXPECT_EQ(f.skipped, out[0].skipped_flag);
    }
    EXPECT_EQ(-1, MD_V1.Process(nullptr, input, out.data(), nullptr));
    EXPECT_EQ(-1, MD_V1.Process(h, nullptr, out.data(), nullptr));
    EXPECT_EQ(-1, MD_V1.Process(h, input, nullptr, nullptr));
    EXPECT_EQ(0, MD_V1.Delete(h));

    auto rec = odRecord();
    ASSERT_EQ(0, OD_IVS_CNN_V1.Create(&h, &rec));
    zvivs_alg::OdInput odIn;
    memset(&odIn, 0, sizeof(odIn));
    odIn.num = 2;
    std::vector<zvivs_od_result_t> results(2);
    memset(results.data(), 0, sizeof(zvivs_od_result_t) * results.size());
    zvivs_od_result_t* outs[2] = {&results[0], &results[1]};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enable);
        zvivs_sdk_alg_time_report_t report{c.enable, 0, 0, 0};
        EXPECT_EQ(0, OD_IVS_CNN_V1.Process(h, &odIn, outs, &report));
        EXPECT_EQ(c.enable * 2, report.countA);
        EXPECT_EQ(c.enable * 2, report.countB);
    }
    EXPECT_EQ(0, OD_IVS_CNN_V1.Delete(h));
}

// Refusals and failures of the motion module: bad arguments answer -2; a create the library
// refuses answers its status and leaves no object; a meta buffer with too many entries ends the
// batch, one without a picture is passed over; a second rebuild to the same size keeps the
// pictures, a new height makes them anew; other commands go to the library.
TEST_F(AlgTest, MotionModule_refusalsRebuildsAndCommands) {
    kvpos::LogCapture log;
    {
        zvivs_sdk_alg_desc_t d;
        memset(&d, 0, sizeof(d));
        ASSERT_EQ(0, ZVIVS_SDK_Init_MD_Desc(&d));
        ASSERT_EQ(0, d.Init());
        libs().mdFailCreate = 1;
        auto md = mdRecord();
        void* h = nullptr;
        const int32_t rc = d.Create(&h, &md);
        EXPECT_NE(0, rc);
        EXPECT_EQ(-15, rc) << "the library's own status";
        EXPECT_EQ(nullptr, h);
        libs().mdFailCreate = 0;
        EXPECT_EQ(0, d.DeInit()) << "no object is alive";
    }
    auto md = mdRecord();
    LinkObject obj(ZVIVS_SDK_Init_MD_Desc, &md);
    Buffer plain(1);
    zvivs_sdk_alg_od_control_t flush = flushCommand();
    EXPECT_EQ(-2, obj.d.Process(nullptr, 3, nullptr, nullptr));
    EXPECT_EQ(-2, obj.d.Control(nullptr, &flush));
    EXPECT_EQ(-2, obj.d.Control(obj.h, nullptr));

    Buffer crowded(2), noPicture(3), after(4);
    crowded.b->elemCount = 33;
    ASSERT_EQ(0, obj.process({&crowded, &after}, 3));
    EXPECT_EQ(nullptr, after.data(127)) << "the batch ended at the crowded buffer";
    crowded.b->elemCount = 2;
    noPicture.b->elems[1].algType = 0;
    ASSERT_EQ(0, obj.process({&noPicture, &after}, 3));
    EXPECT_EQ(nullptr, noPicture.data(127));
    ASSERT_NE(nullptr, after.data(127)) << "the next buffer is still analysed";
    after.release();

    auto next = mdRecord();
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    c.kind = 2;
    c.cmd = 1;
    EXPECT_EQ(-1, obj.d.Control(obj.h, &c)) << "a rebuild needs its parameters";
    {
        // Kind 2 is a rebuild only with command 1: another command is the library's.
        auto same = mdRecord();
        zvivs_sdk_alg_od_control_t other = c;
        other.cmd = 0;
        other.param = &same;
        const int creates = libs().mdCreates.load();
        EXPECT_EQ(0, obj.d.Control(obj.h, &other));
        EXPECT_EQ(creates, libs().mdCreates.load()) << "no handle made anew";
        EXPECT_FALSE(log.has("Rebuild MD handle"));
    }
    c.param = &next;
    libs().mdFgHeight = 60;
    EXPECT_EQ(0, obj.d.Control(obj.h, &c));
    EXPECT_TRUE(log.has("height[48, 60]")) << log.text();
    log.clear();
    EXPECT_EQ(0, obj.d.Control(obj.h, &c));
    EXPECT_FALSE(log.has("need to remalloc")) << "the object keeps the rebuild's parameters";
    ASSERT_EQ(0, obj.process({&plain}, 3));
    auto* r = static_cast<const zvivs_sdk_md_result_t*>(plain.data(127));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(60, reinterpret_cast<const zvivs_pic_v2_t*>(r->fg)->height);
    plain.release();

    libs().mdControls.clear();
    flush.byte_size = 12;
    EXPECT_EQ(0, obj.d.Control(obj.h, &flush));
    EXPECT_FALSE(libs().mdControls.empty()) << "the flush reached the library";
    // A command the library refuses answers the library's status.
    zvivs_sdk_alg_od_control_t rebuildBackground;
    memset(&rebuildBackground, 0, sizeof(rebuildBackground));
    libs().mdControlFail = 1024;  // the library's background rebuild, what command 0 asks
    EXPECT_EQ(-15, obj.d.Control(obj.h, &rebuildBackground));
    libs().mdControlFail = 0;
    EXPECT_EQ(0, obj.d.Control(obj.h, &rebuildBackground));
}

// An object is named by the number of objects alive as it is made; the name goes back into the
// caller's record and is what the leak listing prints.
TEST_F(AlgTest, MotionModule_objectsAreNamedByTheLiveCount) {
    auto a = mdRecord(), b = mdRecord(), c = mdRecord();
    zvivs_sdk_alg_desc_t d;
    memset(&d, 0, sizeof(d));
    ASSERT_EQ(0, ZVIVS_SDK_Init_MD_Desc(&d));
    ASSERT_EQ(0, d.Init());
    void *ha = nullptr, *hb = nullptr, *hc = nullptr;
    ASSERT_EQ(0, d.Create(&ha, &a));
    ASSERT_EQ(0, d.Create(&hb, &b));
    EXPECT_STREQ("md_0", a.name);
    EXPECT_STREQ("md_1", b.name);
    ASSERT_EQ(0, d.Delete(ha));
    ASSERT_EQ(0, d.Create(&hc, &c));
    EXPECT_STREQ("md_1", c.name) << "one object alive";
    {
        kvpos::LogCapture log;
        EXPECT_EQ(-1, d.DeInit());
        EXPECT_EQ(2u, log.count("obj name:md_1")) << log.text();
    }
    ASSERT_EQ(0, d.Init());
    EXPECT_EQ(0, d.Delete(hb));
    EXPECT_EQ(0, d.Delete(hc));
    EXPECT_EQ(0, d.DeInit());
}

// With the buffer's timing switched on, each analysed picture adds its call to the statistics of
// the module's entry; with it off nothing is counted.
TEST_F(AlgTest, MotionModule_timingGoesToItsEntryWhenSwitchedOn) {
    auto md = mdRecord();
    LinkObject obj(ZVIVS_SDK_Init_MD_Desc, &md);
    Buffer timed(1), plain(2);
    timed.b->time[0].valid = 1;
    ASSERT_EQ(0, obj.process({&timed, &plain}, 5));
    EXPECT_EQ(1u, timed.b->time[5].reportCountB);
    EXPECT_EQ(0u, timed.b->time[4].reportCountB);
    EXPECT_EQ(0u, plain.b->time[5].reportCountB);
    timed.release();
    plain.release();
    ASSERT_EQ(0, obj.process({&timed}, 5));
    EXPECT_EQ(2u, timed.b->time[5].reportCountB);
    timed.release();
}

TEST_F(AlgTest, MotionModule_recordsByDefaultEntryLimitsAndARebuildThatResizesThePictures) {
    kvpos::LogCapture log;
    auto md = mdRecord();
    LinkObject obj(ZVIVS_SDK_Init_MD_Desc, &md);
    std::vector<std::unique_ptr<Buffer>> bufs;
    std::vector<Buffer*> raw;
    for (int i = 0; i < 16; ++i) {
        bufs.emplace_back(new Buffer((uint32_t)i));
        raw.push_back(bufs.back().get());
    }
    ASSERT_EQ(0, obj.process(raw, 31))
        << "a queue length of 0 gives 16 records; slot 31 is accepted";
    for (auto& b : bufs) {
        EXPECT_NE(nullptr, b->data(127));
        b->release();
    }
    EXPECT_EQ(-2, obj.process(raw, 32));
    void* none = nullptr;
    EXPECT_EQ(-1, obj.d.Create(nullptr, &md));
    EXPECT_EQ(-1, obj.d.Create(&none, nullptr));
    EXPECT_EQ(nullptr, none);
    Buffer crowded;
    crowded.b->elemCount = 33;
    EXPECT_EQ(0, obj.process({&crowded}, 2));
    EXPECT_TRUE(log.has("count(33) is out of range"));
    crowded.b->elemCount = 2;

    auto next = mdRecord();
    next.skip_frames = 3;  // the new handle is made from the new parameters
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    c.kind = 2;
    c.cmd = 1;
    c.param = &next;
    EXPECT_EQ(0, obj.d.Control(obj.h, &c));
    EXPECT_FALSE(log.has("need to remalloc")) << "the same picture size keeps the pictures";
    EXPECT_EQ(2, libs().mdCreates.load());
    EXPECT_EQ(3, libs().mdSkip);

    // A wider foreground: every record's pictures are made anew at the new size.
    libs().mdFgWidth = 80;
    EXPECT_EQ(0, obj.d.Control(obj.h, &c));
    EXPECT_TRUE(log.has("width[64, 80]")) << log.text();
    ASSERT_EQ(0, obj.process(raw, 3));
    for (auto& b : bufs) {
        auto* r = static_cast<const zvivs_sdk_md_result_t*>(b->data(127));
        ASSERT_NE(nullptr, r);
        const auto* fg = reinterpret_cast<const zvivs_pic_v2_t*>(r->fg);
        EXPECT_EQ(80u, (uint32_t)fg->width);
        EXPECT_EQ(r->fg_buf, fg->buffer_addr1.addr1);
        ASSERT_NE(nullptr, r->fg_buf);
        EXPECT_EQ(255, r->fg_buf[0]);
        r->fg_buf[80 * 48 - 1] = 1;  // the whole new picture is the record's (sanitizers see it)
        b->release();
    }

    // At the same size, a policy without the background (1) and one of the background alone (2):
    // the pictures are made anew, only those the policy keeps.
    const struct {
        int policy;
        bool fg, bg;
    } policies[] = {{1, true, false}, {2, false, true}};
    for (const auto& p : policies) {
        libs().mdPolicy = p.policy;
        EXPECT_EQ(0, obj.d.Control(obj.h, &c));
        ASSERT_EQ(0, obj.process(raw, 3));
        for (auto& b : bufs) {
            auto* r = static_cast<const zvivs_sdk_md_result_t*>(b->data(127));
            ASSERT_NE(nullptr, r);
            EXPECT_EQ(p.fg, r->fg_buf != nullptr) << "policy " << p.policy;
            EXPECT_EQ(p.bg, r->bg_buf != nullptr) << "policy " << p.policy;
            b->release();
        }
    }
}

// The engine's detected objects: the detector's when the frame has them, else the merging's; a
// frame without tracker or detector results is not judged at all.
// The engine's foreground/background item comes from the motion result (type 127), its size
// from the foreground picture when that has pixels, else from the background; without one, from
// the merging result's motion block (type 81).
TEST_F(AlgTest, Behaviour_motionReachesTheEngineFromTheMotionResultElseFromTheMerging) {
    auto tba = tbaRecord();
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    auto md = std::make_unique<zvivs_sdk_md_result_t>();
    memset(md.get(), 0, sizeof(*md));
    uint8_t fgPixels[4], bgPixels[4], dets[16], trks[8];
    auto* fg = reinterpret_cast<zvivs_pic_v2_t*>(md->fg);
    auto* bg = reinterpret_cast<zvivs_pic_v2_t*>(md->bg);
    fg->width = 64;
    fg->height = 48;
    bg->width = 32;
    bg->height = 24;
    bg->buffer_addr1.addr1 = bgPixels;
    md->det_num = 2;
    md->det = dets;
    md->trk_num = 1;
    md->trk = trks;
    auto mov = std::make_unique<zvivs_od_mov_result_t>();
    memset(mov.get(), 0, sizeof(*mov));
    for (int i = 8; i < 64; ++i) mov->motion[i] = (uint8_t)i;
    auto word = [](const std::vector<uint8_t>& v, size_t off) {
        int32_t x;
        memcpy(&x, v.data() + off, 4);
        return x;
    };
    auto ptr = [](const std::vector<uint8_t>& v, size_t off) {
        const void* x;
        memcpy(&x, v.data() + off, sizeof(x));
        return x;
    };
    for (const bool fgPixelsSet : {false, true}) {
        SCOPED_TRACE(fgPixelsSet ? "foreground with pixels" : "foreground without pixels");
        fg->buffer_addr1.addr1 = fgPixelsSet ? fgPixels : nullptr;
        Buffer b(1);
        b.add(61, od.get());
        b.add(127, md.get());
        b.add(81, mov.get());
        ASSERT_EQ(0, obj.process({&b}, 4));
        const std::vector<uint8_t> f = libs().tbaLastFgbg;
        ASSERT_EQ(128u, f.size());
        EXPECT_EQ(fgPixelsSet ? 48 : 24, word(f, 8));
        EXPECT_EQ(fgPixelsSet ? 64 : 32, word(f, 12));
        EXPECT_EQ(1, word(f, 16));
        EXPECT_EQ(2, word(f, 20));
        EXPECT_EQ(1, word(f, 24));
        EXPECT_EQ(fgPixelsSet ? 48 * 64 : 24 * 32, word(f, 28));
        EXPECT_EQ(fgPixelsSet ? (const void*)fgPixels : nullptr, ptr(f, 32));
        EXPECT_EQ((const void*)bgPixels, ptr(f, 40));
        EXPECT_EQ((const void*)dets, ptr(f, 48));
        EXPECT_EQ((const void*)trks, ptr(f, 56));
        b.release();
    }
    Buffer merged(2);
    merged.add(61, od.get());
    merged.add(81, mov.get());
    ASSERT_EQ(0, obj.process({&merged}, 4));
    ASSERT_EQ(128u, libs().tbaLastFgbg.size());
    EXPECT_EQ(
        std::vector<uint8_t>(mov->motion + 8, mov->motion + 64),
        std::vector<uint8_t>(libs().tbaLastFgbg.begin() + 8, libs().tbaLastFgbg.begin() + 64));
    merged.release();
}

// Tracked objects reach the engine as the 256 bytes from 24 of a tracker result block (type 62),
// or of an older tracker's object (type 17) from 24 when its word at 20 is set, else from 360 when
// its word at 356 is set; one with neither stays zero.
TEST_F(AlgTest, Behaviour_trackedObjectsAreTakenFromTheirSourceLayout) {
    auto tba = tbaRecord();
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    auto block = std::make_unique<zvivs_ot_result_t>();
    auto* raw = reinterpret_cast<uint8_t*>(block.get());
    for (size_t i = 0; i < sizeof(*block); ++i) raw[i] = (uint8_t)(i * 7);
    zvivs_ot_result_t* objs[1] = {block.get()};
    zvivs_ot_results_t ot{3, 1, objs};
    struct Old {
        int32_t frame, num;
        uint8_t** objs;
    };
    uint8_t* oldObjs[1] = {raw};
    Old old{4, 1, oldObjs};
    auto from = [&](size_t off) { return std::vector<uint8_t>(raw + off, raw + off + 256); };
    struct Case {
        const char* what;
        uint32_t type;
        int32_t w20, w356;
        std::vector<uint8_t> want;
    } cases[] = {
        {"tracker block", 62, 0, 0, from(24)},
        {"older object, first part", 17, 1, 1, from(24)},
        {"older object, second part", 17, 0, 1, from(360)},
        {"older object, neither", 17, 0, 0, std::vector<uint8_t>(256, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memcpy(raw + 20, &c.w20, 4);
        memcpy(raw + 356, &c.w356, 4);
        Buffer b(1);
        b.add(c.type, c.type == 62 ? static_cast<void*>(&ot) : static_cast<void*>(&old));
        ASSERT_EQ(0, obj.process({&b}, 4));
        EXPECT_EQ(1, libs().tbaLastTrkNum);
        EXPECT_TRUE(c.want == libs().tbaLastTrk);
        b.release();
    }
    EXPECT_EQ(-2, obj.d.Delete(nullptr));
    EXPECT_EQ(-2, obj.d.Control(obj.h, nullptr));
    Buffer b(5);
    b.add(62, &ot);
    EXPECT_EQ(-2, obj.process({&b}, 32));
    EXPECT_EQ(nullptr, b.data(56));
}

TEST_F(AlgTest, Behaviour_detectedObjectsComeFromTheDetectorElseFromTheMerging) {
    auto tba = tbaRecord();
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->obj_nr = 3;
    auto mov = std::make_unique<zvivs_od_mov_result_t>();
    memset(mov.get(), 0, sizeof(*mov));
    mov->obj_nr = 5;
    zvivs_ot_results_t ot;
    memset(&ot, 0, sizeof(ot));
    struct Case {
        bool tracker, detector, merging;
        int detNum;  // -1: the engine is not called
    };
    const Case cases[] = {
        {false, true, true, 3},  {true, false, true, 5},   {true, true, true, 3},
        {true, false, false, 0}, {false, false, true, -1}, {false, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tracker " << c.tracker << " detector " << c.detector
                                        << " merging " << c.merging);
        libs().tbaLastDetNum = -1;
        const int calls = libs().tbaProcess.load();
        Buffer b(1);
        if (c.tracker) b.add(62, &ot);
        if (c.detector) b.add(61, od.get());
        if (c.merging) b.add(81, mov.get());
        ASSERT_EQ(0, obj.process({&b}, 4));
        EXPECT_EQ(c.detNum, libs().tbaLastDetNum);
        EXPECT_EQ(c.detNum >= 0 ? calls + 1 : calls, libs().tbaProcess.load());
        EXPECT_EQ(c.detNum >= 0, b.data(56) != nullptr);
        b.release();
    }
}

// Each frame's detected-object input is built afresh: the detector's records carry their
// running index at 24, the merging's do not, and nothing of an earlier frame shows through.
TEST_F(AlgTest, Behaviour_detectedObjectInputIsBuiltAfreshEachFrame) {
    auto tba = tbaRecord();
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    zvivs_ot_results_t ot;
    memset(&ot, 0, sizeof(ot));
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    od->obj_nr = 2;
    const int16_t rects[2][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}};
    for (int i = 0; i < 2; ++i) {
        zvivs_od_obj_t& o = od->objs[i];
        o.id = 7 + i;
        memcpy(o.rect, rects[i], sizeof o.rect);
        o.type = 3 + i;
        o.conf = 0.5f + i * 0.25f;
        o.sub_type = 11 + i;
    }
    auto word = [](const std::vector<uint8_t>& v, size_t rec, size_t off) {
        int32_t w;
        memcpy(&w, v.data() + rec * 116 + off, 4);
        return w;
    };
    {
        Buffer b(1);
        b.add(62, &ot);
        b.add(61, od.get());
        ASSERT_EQ(0, obj.process({&b}, 4));
        const std::vector<uint8_t>& det = libs().tbaLastDet;
        ASSERT_EQ(2u * 116, det.size());
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(116, word(det, i, 0));
            EXPECT_EQ(0, memcmp(det.data() + i * 116 + 4, rects[i], 8));
            EXPECT_EQ(3 + i, word(det, i, 12));
            float conf;
            memcpy(&conf, det.data() + i * 116 + 16, 4);
            EXPECT_FLOAT_EQ(0.5f + i * 0.25f, conf);
            EXPECT_EQ(11 + i, word(det, i, 20));
            EXPECT_EQ(7 + i, word(det, i, 24));
        }
        b.release();
    }
    auto mov = std::make_unique<zvivs_od_mov_result_t>();
    memset(mov.get(), 0, sizeof(*mov));
    mov->obj_nr = 1;
    mov->objs[0] = od->objs[1];
    {
        Buffer b(2);
        b.add(62, &ot);
        b.add(81, mov.get());
        ASSERT_EQ(0, obj.process({&b}, 4));
        const std::vector<uint8_t>& det = libs().tbaLastDet;
        ASSERT_EQ(116u, det.size());
        EXPECT_EQ(0, memcmp(det.data() + 4, rects[1], 8));
        EXPECT_EQ(4, word(det, 0, 12));
        EXPECT_EQ(0, word(det, 0, 24));  // not the detector's index of the last frame
        b.release();
    }
}

TEST_F(AlgTest, BehaviourBridge_outputObjectsCarryTheirTrajectoriesAndMoveValuesFrameAfterFrame) {
    libs().tbaPolicy = 3;
    libs().tbaOutObjs = 2;
    auto tba = tbaRecord();
    tba.obj_info = 1;
    tba.trk_capacity = 10;
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    for (int frame = 0; frame < 30;
         ++frame) {  // more than the 40 trajectory records: each comes back
        Buffer b((uint32_t)frame);
        b.add(61, od.get());
        ASSERT_EQ(0, obj.process({&b}, 3));
        auto* fr = static_cast<const zvivs_tba_frame_result_t*>(b.data(56));
        ASSERT_NE(nullptr, fr);
        ASSERT_EQ(2, fr->obj_info_nr);
        auto* o = static_cast<const zvivs_pub_obj_info_t*>(fr->obj_info);
        ASSERT_EQ(1, o[1].attr_num);
        auto* t = reinterpret_cast<const zvivs_attr_traj_t*>(o[1].attr_data[0]);
        EXPECT_EQ(137u, t->attrType);
        ASSERT_EQ(3, t->point_nr);
        EXPECT_EQ(20, t->center_point[2].x);
        EXPECT_EQ(2, fr->obj_inoutRegion[1]);
        b.release();
    }
    libs().tbaPolicy = 2;  // attributes without the objects themselves
    Buffer b(30);
    b.add(61, od.get());
    ASSERT_EQ(0, obj.process({&b}, 3));
    auto* fr = static_cast<const zvivs_tba_frame_result_t*>(b.data(56));
    ASSERT_NE(nullptr, fr);
    EXPECT_EQ(0, fr->obj_info_nr) << "bit 0 of the policy asks for the objects";
    b.release();
}

TEST_F(AlgTest, BehaviourBridge_aFailedEngineRunCountsForTheHeatMapAndIsTheAnswer) {
    kvpos::LogCapture log;
    auto tba = tbaRecord();
    tba.heatmap = 1;
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    int32_t interval = 1;  // a query every second frame
    c.type = 11;
    c.param = &interval;
    ASSERT_EQ(0, obj.d.Control(obj.h, &c));
    libs().tbaFailAt = 2;
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    const int32_t expected[] = {0, -1007, 0, 0};
    const int queries[] = {0, 1, 1, 2};
    for (int frame = 0; frame < 4; ++frame) {
        Buffer b((uint32_t)frame);
        b.add(61, od.get());
        EXPECT_EQ(expected[frame], obj.process({&b}, 3)) << frame;
        EXPECT_EQ(queries[frame], libs().tbaHeatQueries) << "after frame " << frame;
        // The heat map record {.., width at 8, height at 12, pixels at 16}: filled on a query
        // frame, present with 0 x 0 on the others.
        auto* fr = static_cast<const zvivs_tba_frame_result_t*>(b.data(56));
        if (fr && fr->heatmap) {
            const uint8_t* hm = static_cast<const uint8_t*>(fr->heatmap);
            int32_t w, ht;
            const uint8_t* px;
            memcpy(&w, hm + 8, 4);
            memcpy(&ht, hm + 12, 4);
            memcpy(&px, hm + 16, sizeof(px));
            const bool queried = frame == 1 || frame == 3;
            EXPECT_EQ(queried ? 3 : 0, w) << frame;
            EXPECT_EQ(queried ? 2 : 0, ht) << frame;
            if (queried) {
                EXPECT_EQ(10 * queries[frame] + 5, px[5]) << frame;
            }
        } else if (frame != 1) {
            ADD_FAILURE() << "frame " << frame << " has no heat map record";
        }
        b.release();
    }
    EXPECT_TRUE(log.has("TBA Article process failed, status:-1007"));
    // A negative interval switches the heat map off: no more queries.
    interval = -1;
    ASSERT_EQ(0, obj.d.Control(obj.h, &c));
    for (int frame = 4; frame < 6; ++frame) {
        Buffer b((uint32_t)frame);
        b.add(61, od.get());
        EXPECT_EQ(0, obj.process({&b}, 3));
        b.release();
    }
    EXPECT_EQ(2, libs().tbaHeatQueries);
}

// A result record that goes round again reads 0 x 0 on a frame without a heat-map query: with a
// query every third frame and four records, frame 6 takes the record that frame 2 filled.
TEST_F(AlgTest, BehaviourBridge_aHeatMapRecordGoneRoundIsEmptyOnAFrameWithoutAQuery) {
    auto tba = tbaRecord();
    tba.heatmap = 1;
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    int32_t interval = 2;
    c.type = 11;
    c.param = &interval;
    ASSERT_EQ(0, obj.d.Control(obj.h, &c));
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    for (int frame = 0; frame < 9; ++frame) {
        SCOPED_TRACE(frame);
        Buffer b((uint32_t)frame);
        b.add(61, od.get());
        ASSERT_EQ(0, obj.process({&b}, 3));
        auto* fr = static_cast<const zvivs_tba_frame_result_t*>(b.data(56));
        ASSERT_NE(nullptr, fr);
        ASSERT_NE(nullptr, fr->heatmap);
        const bool queried = frame % 3 == 2;
        EXPECT_EQ(queried ? 3 : 0, zvivs_alg::rd32(fr->heatmap, 8));
        EXPECT_EQ(queried ? 2 : 0, zvivs_alg::rd32(fr->heatmap, 12));
        b.release();
    }
    EXPECT_EQ(3, libs().tbaHeatQueries);
}

// Policy bit 0 alone outputs the objects without their attributes; a motion record whose marker
// word (at 64) is set stays out of the engine input; the feature-extraction handle goes to the
// engine under the record's own command.
TEST_F(AlgTest, BehaviourBridge_policyWithoutAttributesMarkedMotionAndThePassedCommand) {
    libs().tbaPolicy = 1;
    libs().tbaOutObjs = 2;
    auto tba = tbaRecord();
    tba.obj_info = 1;
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    auto mov = std::make_unique<zvivs_od_mov_result_t>();
    memset(mov.get(), 0, sizeof(*mov));
    for (const int32_t marker : {0, 1}) {
        SCOPED_TRACE(marker);
        memcpy(mov->motion + 64, &marker, sizeof(marker));
        Buffer b((uint32_t)marker);
        b.add(61, od.get());
        b.add(81, mov.get());
        ASSERT_EQ(0, obj.process({&b}, 3));
        EXPECT_EQ(marker ? 0u : 128u, libs().tbaLastFgbg.size());
        auto* fr = static_cast<const zvivs_tba_frame_result_t*>(b.data(56));
        ASSERT_NE(nullptr, fr);
        ASSERT_EQ(2, fr->obj_info_nr);
        auto* o = static_cast<const zvivs_pub_obj_info_t*>(fr->obj_info);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ((uint32_t)(i + 1), o[i].id);
            EXPECT_EQ(0, o[i].attr_num) << "no trajectory without bit 1";
            EXPECT_EQ(0, fr->obj_inoutRegion[i]) << "no move value without bit 1";
        }
        b.release();
    }
    libs().tbaControls.clear();
    uint8_t handle[64] = {};
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    c.kind = ZVIVS_SDK_ALG_CTRL_CONFIG;
    c.type = 28;
    c.cmd = ZVIVS_ALG_TBA_CMD_UPDATE_EXTRACT_FEATURE_HANDLE;
    c.param = handle;
    EXPECT_EQ(0, obj.d.Control(obj.h, &c));
    EXPECT_EQ(std::vector<int>{ZVIVS_ALG_TBA_CMD_UPDATE_EXTRACT_FEATURE_HANDLE},
              libs().tbaControls);
}

// With a region filter the output objects' rectangles go from the 1024 x 1024 space to the
// picture's pixels, rounded to the nearest, and each object gets the filter's verdict on them.
TEST_F(AlgTest, BehaviourBridge_outputObjectsAreJudgedByTheRegionInPixels) {
    libs().tbaPolicy = 1;
    libs().tbaOutObjs = 2;
    // 3 of 1024 is 5.6 pixels of 1920 and 3.2 of 1080: rounded 6 and 3; 900 lies far outside.
    // 512 is 960.5 pixels of 1920: rounded 960, just right of the region's right edge.
    libs().tbaOutRects = {{{3, 3, 3, 3}}, {{512, 3, 512, 3}}};
    auto tba = tbaRecord();
    tba.obj_info = 1;
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    zvivs_sdk_area_list_t area;
    memset(&area, 0, sizeof(area));
    area.num = 1;
    area.polygons[0].pointNum = 4;
    // Centres with x above 5 and up to 959, y above 2 and up to 100, lie inside.
    const int16_t corners[4][2] = {{5, 2}, {959, 2}, {959, 100}, {5, 100}};
    for (int i = 0; i < 4; ++i) {
        area.polygons[0].points[i].x = corners[i][0];
        area.polygons[0].points[i].y = corners[i][1];
    }
    zvivs_sdk_region_filter_t filter;
    memset(&filter, 0, sizeof(filter));
    filter.num = 1;
    filter.entries[0].include = &area;
    zvivs_pic_v2_t pic;
    memset(&pic, 0, sizeof(pic));
    pic.width = 1920;
    pic.height = 1080;
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    Buffer b(0);
    b.add(61, od.get());
    b.add(55, &filter);
    b.add(63, &pic);
    ASSERT_EQ(0, obj.process({&b}, 3));
    auto* fr = static_cast<const zvivs_tba_frame_result_t*>(b.data(56));
    ASSERT_NE(nullptr, fr);
    ASSERT_EQ(2, fr->obj_info_nr);
    EXPECT_EQ(0, fr->obj_inout_region[0]);  // centre (6, 3): inside
    EXPECT_EQ(1, fr->obj_inout_region[1]);
    auto* o = static_cast<const zvivs_pub_obj_info_t*>(fr->obj_info);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((uint32_t)(i + 1), o[i].id);
        EXPECT_EQ(10 + i, o[i].sub_type);
        EXPECT_EQ(60 + i, o[i].conf);
        EXPECT_EQ(2 + i, o[i].state);
        // The object keeps its rectangle in the 1024 space.
        EXPECT_EQ(std::vector<int16_t>(o[i].rect, o[i].rect + 4),
                  std::vector<int16_t>(libs().tbaOutRects[i].begin(), libs().tbaOutRects[i].end()));
    }
    b.release();
    // A frame needs its handle, input and output.
    zvivs_alg::zvivs_tba_input_t in;
    memset(&in, 0, sizeof(in));
    zvivs_pic_t frame;
    memset(&frame, 0, sizeof(frame));
    in.pic = &frame;
    zvivs_tba_frame_result_t result;
    memset(&result, 0, sizeof(result));
    int handle = 0;
    EXPECT_EQ(-2, ARTICLE_V1.Process(nullptr, &in, &result, nullptr));
    EXPECT_EQ(-2, ARTICLE_V1.Process(&handle, nullptr, &result, nullptr));
    EXPECT_EQ(-2, ARTICLE_V1.Process(&handle, &in, nullptr, nullptr));
}

// The article types that are engine commands reach their command and answer with the engine's
// status.
TEST_F(AlgTest, BehaviourBridge_articleTypesAnswerWithTheirCommandsStatus) {
    auto tba = tbaRecord();
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    const struct {
        uint32_t type;
        int command;
    } cases[] = {
        {7, ZVIVS_ALG_TBA_CMD_UPDATE_RULE},
        {9, ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO},
        {14, 1032},
        {15, 1033},
        {16, 1034},
        {17, 1035},
        {19, ZVIVS_ALG_TBA_CMD_SET_CALIBRATE_RECT_INFO},
        {20, ZVIVS_ALG_TBA_CMD_VERIFY_CALIBRATE_RECT_INFO},
        {21, ZVIVS_ALG_TBA_CMD_GET_OBJECT_IN_REGION},
        {23, ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP},
        {25, 1046},
        {29, ZVIVS_ALG_TBA_CMD_UPDATE_DB},
    };
    for (const int32_t status : {0, -9}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " status " << status);
            libs().tbaControls.clear();
            libs().tbaControlStatus = status;
            uint8_t param[256] = {};
            zvivs_sdk_alg_od_control_t ctl;
            memset(&ctl, 0, sizeof(ctl));
            ctl.kind = ZVIVS_SDK_ALG_CTRL_CONFIG;
            ctl.type = c.type;
            ctl.param = param;
            EXPECT_EQ(status, obj.d.Control(obj.h, &ctl));
            EXPECT_EQ(std::vector<int>{c.command}, libs().tbaControls);
        }
    }
}

// An engine that refuses its create makes the link object's create fail with its status, and no
// handle is left behind.
TEST_F(AlgTest, BehaviourBridge_aRefusedEngineCreateIsTheCreatesAnswer) {
    kvpos::LogCapture log;
    zvivs_sdk_alg_desc_t d;
    memset(&d, 0, sizeof(d));
    ASSERT_EQ(0, ZVIVS_SDK_Init_TBA_Desc(&d));
    ASSERT_EQ(0, d.Init());
    libs().tbaCreateStatus = -33;
    auto tba = tbaRecord();
    void* h = nullptr;
    EXPECT_EQ(-33, d.Create(&h, &tba));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(0, libs().tbaCreates.load());
    EXPECT_TRUE(log.has("ZVIVS_ALG_TBA_Create return error! ret=-33")) << log.text();
    EXPECT_EQ(0, d.DeInit());
}

// Both flushes hand the engine a sized flush record; a calibration test other than the height
// test (type 0) takes any segment and reaches the engine with its type.
TEST_F(AlgTest, BehaviourBridge_flushRecordsAndTheCalibrationTestType) {
    auto tba = tbaRecord();
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    c.kind = ZVIVS_SDK_ALG_CTRL_FLUSH;
    EXPECT_EQ(0, obj.d.Control(obj.h, &c));
    c.kind = ZVIVS_SDK_ALG_CTRL_CONFIG;
    c.type = 12;
    EXPECT_EQ(0, obj.d.Control(obj.h, &c));
    EXPECT_EQ((std::vector<int>{128, 128}), libs().tbaFlushSizes);
    uint8_t test[64];
    memset(test, 0, sizeof(test));
    int16_t* seg = reinterpret_cast<int16_t*>(test + 8);
    seg[0] = 10, seg[1] = 10, seg[2] = 20, seg[3] = 90;  // not vertical
    int32_t type = 1;
    memcpy(test + 16, &type, sizeof(type));
    c.type = 10;
    c.param = test;
    EXPECT_EQ(0, obj.d.Control(obj.h, &c));
    EXPECT_EQ(1, libs().tbaTestType);
}

TEST_F(AlgTest, BehaviourBridge_commandsByArticleType) {
    kvpos::LogCapture log;
    auto tba = tbaRecord();
    tba.heatmap = 1;
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    int32_t interval = 24;
    c.type = 11;
    c.param = &interval;
    EXPECT_EQ(0, obj.d.Control(obj.h, &c));
    EXPECT_TRUE(log.has("generate heat map per every 25 frames"));
    uint8_t test[64];
    memset(test, 0, sizeof(test));
    int16_t* seg = reinterpret_cast<int16_t*>(test + 8);
    seg[0] = 10, seg[1] = 10, seg[2] = 20, seg[3] = 90;
    c.type = 10;
    c.param = test;
    EXPECT_EQ(-2, obj.d.Control(obj.h, &c)) << "the height test needs a vertical segment";
    EXPECT_TRUE(log.has("the line's coordinate x must be equaled"));
    seg[2] = 10;
    EXPECT_EQ(0, obj.d.Control(obj.h, &c));
    EXPECT_TRUE(log.has("inisde Length: 80"));
    c.type = 99;
    EXPECT_EQ(0, obj.d.Control(obj.h, &c));
    EXPECT_TRUE(log.has("Unsupport cmd type"));
    // The video information and the objects in a region need their parameter.
    for (uint32_t type : {9u, 21u}) {
        c.type = type;
        c.param = nullptr;
        EXPECT_EQ(-2, obj.d.Control(obj.h, &c)) << type;
    }
}

// With the rules coming with each frame (source mode 1), a frame that carries rules hands them to
// the engine before its run; a frame without rules, or the other source mode, hands none.
TEST_F(AlgTest, BehaviourBridge_rulesThatComeWithTheFrameReachTheEngine) {
    zvivs_rule_cfg_t rule;
    memset(&rule, 0, sizeof(rule));
    rule.rule_id = 5;
    zvivs_ids_rule_frame_t rules;
    memset(&rules, 0, sizeof(rules));
    rules.byte_size = 128;
    rules.rules = &rule;
    zvivs_ids_alg_comm_t common;
    memset(&common, 0, sizeof(common));
    common.rules = &rules;
    const struct {
        int32_t sourceCode, ruleNr;
        bool sent;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceCode << "/" << c.ruleNr);
        libs().tbaControls.clear();
        auto tba = tbaRecord();
        tba.source_code = c.sourceCode;
        LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
        rules.rule_nr = c.ruleNr;
        auto od = std::make_unique<zvivs_od_result_t>();
        memset(od.get(), 0, sizeof(*od));
        Buffer b(0);
        b.add(61, od.get());
        b.add(131, &common);
        ASSERT_EQ(0, obj.process({&b}, 3));
        const std::vector<int>& sent = libs().tbaControls;
        EXPECT_EQ(c.sent,
                  std::find(sent.begin(), sent.end(), ZVIVS_ALG_TBA_CMD_UPDATE_RULE) != sent.end());
        b.release();
    }
}

// An alert whose objects do not all find an extension object is dropped whole: the frame's
// result names no alert with a missing object.
TEST_F(AlgTest, BehaviourBridge_anAlertWhoseObjectsDoNotAllFitIsDropped) {
    kvpos::LogCapture log;
    auto& L = libs();
    L.tbaAlerts = 2;
    L.tbaSingleObjs = 3;
    auto tba = tbaRecord();
    tba.objs_per_alert = 2;
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    auto od = std::make_unique<zvivs_od_result_t>();
    memset(od.get(), 0, sizeof(*od));
    Buffer b(0);
    b.add(61, od.get());
    ASSERT_EQ(0, obj.process({&b}, 3));
    auto* fr = static_cast<const zvivs_tba_frame_result_t*>(b.data(56));
    ASSERT_NE(nullptr, fr);
    EXPECT_EQ(0, fr->alert_nr);
    EXPECT_TRUE(log.has("Pack up result failed")) << log.text();
    b.release();
}

// The behaviour bridge refuses a create without its handle slot or record, and hands the engine
// a scene whose light follows the image type.
TEST_F(AlgTest, BehaviourBridge_createNeedsBothArgumentsAndTheSceneLightFollowsTheImageType) {
    auto tba = tbaRecord();
    void* h = nullptr;
    EXPECT_EQ(-2, ARTICLE_V1.Create(nullptr, &tba));
    EXPECT_EQ(-2, ARTICLE_V1.Create(&h, nullptr));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(0, libs().tbaCreates.load());
    const int32_t lights[][2] = {{1, 3}, {2, 2}, {3, 1}, {0, 1}};
    for (const auto& l : lights) {
        tba.image_type = l[0];
        LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
        EXPECT_EQ(l[1], libs().tbaSceneLight) << "image type " << l[0];
    }
    EXPECT_EQ(-2, ARTICLE_V1.Delete(nullptr));
}

// The control record's kind picks the engine command; of kind 0, the feature-compare handle and
// the output policy are answered by their command alone, whatever the article type says.
TEST_F(AlgTest, BehaviourBridge_controlKindsReachTheirEngineCommands) {
    auto tba = tbaRecord();
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    struct {
        uint32_t kind, cmd, type;
        std::vector<int> reached;
    } cases[] = {
        {ZVIVS_SDK_ALG_CTRL_FLUSH, 0, 0, {ZVIVS_ALG_CMD_FLUSH}},
        {ZVIVS_SDK_ALG_CTRL_SOLU_FUNC, 0, 0, {ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION}},
        {ZVIVS_SDK_ALG_CTRL_TRANS_DATA_CB, 0, 0, {ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK}},
        {ZVIVS_SDK_ALG_CTRL_CONFIG,
         ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE,
         7,
         {ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE}},
        {ZVIVS_SDK_ALG_CTRL_CONFIG,
         ZVIVS_ALG_TBA_CMD_GET_MOT_OUTPUT_POLICY,
         7,
         {ZVIVS_ALG_TBA_CMD_GET_MOT_OUTPUT_POLICY}},
        {ZVIVS_SDK_ALG_CTRL_CONFIG, 0, 12, {ZVIVS_ALG_CMD_FLUSH}},
        {3, 0, 12, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.cmd << "/" << c.type);
        libs().tbaControls.clear();
        uint8_t param[256] = {};
        zvivs_sdk_alg_od_control_t ctl;
        memset(&ctl, 0, sizeof(ctl));
        ctl.kind = c.kind;
        ctl.cmd = c.cmd;
        ctl.type = c.type;
        ctl.param = param;
        EXPECT_EQ(0, obj.d.Control(obj.h, &ctl));
        EXPECT_EQ(c.reached, libs().tbaControls);
    }
}

// The alert objects' features and compare results, and a numeric analysis's table, reach the
// frame result as copies of their own: the engine's buffers belong to the engine and change with
// the next frame. Elements keep their buffers from frame to frame and grow them when needed.
TEST_F(AlgTest, BehaviourBridge_alertAttributesAndNumericTablesAreCopied) {
    // Six frames through queues of four elements: every attribute goes back at each release,
    // that of an object with a single attribute too.
    for (const int kinds : {2, 1}) {
        SCOPED_TRACE(kinds);
        auto& L = libs();
        L.tbaAlerts = 2;
        L.tbaFeatureLen = 600;
        L.tbaQbicNum = 3;
        L.tbaNumericRows = 2;
        auto tba = tbaRecord();
        tba.mode = 8;
        tba.attr_types[0] = ZVIVS_OBJ_ATTR_FEATURE;
        tba.attr_types[1] = kinds == 2 ? ZVIVS_OBJ_ATTR_QBIC : 0;
        tba.objs_per_alert = 4;
        LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
        auto od = std::make_unique<zvivs_od_result_t>();
        memset(od.get(), 0, sizeof(*od));
        for (int frame = 0; frame < 6; ++frame) {
            if (frame == 4) L.tbaFeatureLen = 1500;  // longer than every element's first buffer
            SCOPED_TRACE(frame);
            Buffer b((uint32_t)frame);
            b.add(61, od.get());
            ASSERT_EQ(0, obj.process({&b}, 3));
            const uint8_t tag = (uint8_t)L.tbaProcess.load();  // the engine call that made it
            auto* fr = static_cast<const zvivs_tba_frame_result_t*>(b.data(56));
            ASSERT_NE(nullptr, fr);
            ASSERT_EQ(2, fr->alert_nr);
            ASSERT_EQ(1, fr->ext_obj_nr) << "one object for both alerts";
            auto* alerts = static_cast<const zvivs_alert_info_t*>(fr->alerts);
            for (int a = 0; a < 2; ++a) {
                ASSERT_EQ(1, alerts[a].function_nr);
                const uint8_t* info = static_cast<const uint8_t*>(alerts[a].function_info_ptr[0]);
                ASSERT_EQ(0x10097, zvivs_alg::rd32(info, 4));
                ASSERT_EQ(2, zvivs_alg::rd32(info, 172));
                const uint8_t* table = static_cast<const uint8_t*>(zvivs_alg::rdPtr(info, 176));
                ASSERT_NE(nullptr, table);
                for (int i = 0; i < 2 * 256; ++i) ASSERT_EQ((uint8_t)(i * 3 + tag), table[i]) << i;
            }
            const zvivs_pub_obj_info_t* o = alerts[0].obj_info[0];
            ASSERT_NE(nullptr, o);
            ASSERT_EQ(o, alerts[1].obj_info[0]);
            ASSERT_EQ(kinds, o->attr_num);
            auto* f = reinterpret_cast<const zvivs_attr_feature_t*>(o->attr_data[0]);
            ASSERT_EQ((uint32_t)ZVIVS_OBJ_ATTR_FEATURE, f->attrType);
            EXPECT_EQ(128u, f->byte_size);
            ASSERT_EQ(L.tbaFeatureLen, f->length);
            ASSERT_NE(nullptr, f->feature);
            for (int i = 0; i < f->length; ++i) ASSERT_EQ((uint8_t)(i + tag), f->feature[i]) << i;
            ASSERT_NE(nullptr, f->version);
            for (int i = 0; i < 16; ++i) ASSERT_EQ((uint8_t)(100 + i + tag), f->version[i]);
            if (kinds == 2) {
                const uint8_t* q = reinterpret_cast<const uint8_t*>(o->attr_data[1]);
                ASSERT_EQ(ZVIVS_OBJ_ATTR_QBIC, zvivs_alg::rd32(q, 4));
                const uint8_t* block = static_cast<const uint8_t*>(zvivs_alg::rdPtr(q, 8));
                ASSERT_NE(nullptr, block);
                ASSERT_EQ(3, zvivs_alg::rd32(block, 16));
                const uint8_t* recs = static_cast<const uint8_t*>(zvivs_alg::rdPtr(block, 8));
                ASSERT_NE(nullptr, recs);
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(1000 + i + tag, zvivs_alg::rd32(recs, 64 * (size_t)i));
            }
            b.release();
            void* slot = nullptr;
            ASSERT_EQ(
                0, ZVIVS_SDK_ALG_Article_GetTBAAttrInfoQue(obj.h, ZVIVS_OBJ_ATTR_FEATURE, &slot));
            ASSERT_NE(nullptr, slot);
            ASSERT_EQ(4u, ZVIVS_SDK_Osa_QueGetCount(*static_cast<ZVIVS_SDK_Osa_QueHndl*>(slot)))
                << "the feature went back at the release";
        }
    }
}

// Control type 8: the host's staff sets in the engine's staff record, set for the public space;
// counts that do not fit the record and a second horizontal staff are refused before the engine.
TEST_F(AlgTest, BehaviourBridge_staffCalibrationReachesTheEngineAsItsStaffRecord) {
    kvpos::LogCapture log;
    auto& L = libs();
    auto tba = tbaRecord();
    LinkObject obj(ZVIVS_SDK_Init_TBA_Desc, &tba);
    std::vector<uint8_t> host(1968, 0);
    const auto set = [&](size_t at, int32_t v) { memcpy(&host[12 + at], &v, 4); };
    const auto point = [&](size_t at, int16_t x, int16_t y) {
        memcpy(&host[12 + at], &x, 2);
        memcpy(&host[12 + at + 2], &y, 2);
    };
    int32_t one = 1;
    memcpy(&host[8], &one, 4);
    set(0, 4);  // polygon
    point(4, 100, 100), point(8, 900, 100), point(12, 900, 900), point(16, 100, 900);
    set(124, 3);  // vertical staffs
    for (int i = 0; i < 3; ++i) {
        point(128 + 8 * (size_t)i, (int16_t)(200 + 100 * i), (int16_t)(300 + 100 * i));
        point(132 + 8 * (size_t)i, (int16_t)(200 + 100 * i), (int16_t)(400 + 100 * i));
        set(192 + 4 * (size_t)i, 170);
    }
    set(224, 1);  // one horizontal staff
    point(228, 300, 800), point(232, 600, 800);
    set(292, 250);
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    c.type = 8;
    c.param = host.data();
    ASSERT_EQ(0, obj.d.Control(obj.h, &c));
    EXPECT_TRUE(log.has("Set calibrate info success"));
    ASSERT_EQ(1, L.tbaStaffCalls);
    EXPECT_EQ(1024, L.tbaStaffWidth);
    EXPECT_EQ(1024, L.tbaStaffHeight);
    zvivs_staff_info_t staff;
    ASSERT_EQ(sizeof(staff), L.tbaStaff.size());
    memcpy(&staff, L.tbaStaff.data(), sizeof(staff));
    EXPECT_EQ(1336u, staff.byte_size);
    EXPECT_EQ(1, staff.staff_region_nr);
    const zvivs_staff_region_t& r = staff.regions[0];
    EXPECT_EQ(4, r.point_num);
    EXPECT_EQ(900, r.points[2].x);
    ASSERT_EQ(3, r.line_nr);
    EXPECT_EQ(300, r.lines[1].start.x);
    EXPECT_EQ(400, r.lines[1].start.y);
    EXPECT_EQ(500, r.lines[1].end.y);
    EXPECT_EQ(170, r.world_dist);
    EXPECT_EQ(600, r.reference_line.end.x);
    EXPECT_EQ(250, r.reference_length);

    struct Refusal {
        size_t at;
        int32_t value;
        const char* line;
    } refusals[] = {
        {224, 2, "horiz line num 2 is wrong!"},
        {124, 9, "staff line num 9 is wrong"},
        {0, 31, "point num 31 is wrong"},
        {0, -1, "point num -1 is wrong"},
    };
    for (const Refusal& f : refusals) {
        std::vector<uint8_t> saved = host;
        set(f.at, f.value);
        log.clear();
        EXPECT_EQ(-62, obj.d.Control(obj.h, &c)) << f.line;
        EXPECT_TRUE(log.has(f.line)) << log.text();
        EXPECT_TRUE(log.has("calibrate info status error : -62"));
        host = saved;
    }
    int32_t five = 5;
    memcpy(&host[8], &five, 4);
    EXPECT_EQ(-62, obj.d.Control(obj.h, &c)) << "the record holds four staff sets";
    int32_t negative = -1;
    memcpy(&host[8], &negative, 4);
    EXPECT_EQ(0, obj.d.Control(obj.h, &c)) << "a negative staff count does nothing";
    EXPECT_EQ(1, L.tbaStaffCalls);
    memcpy(&host[8], &one, 4);
    L.tbaStaffStatus = -15;
    log.clear();
    EXPECT_EQ(-15, obj.d.Control(obj.h, &c));
    EXPECT_TRUE(log.has("Set calibrate info failed, status:-15"));
    c.param = nullptr;
    EXPECT_EQ(-2, obj.d.Control(obj.h, &c));
}

TEST_F(AlgTest, Detector_descriptorNamesTheObjectAndOneResultSlot) {
    EXPECT_EQ(-1, ZVIVS_SDK_Init_OD_IVS_CNN_Desc(nullptr));
    zvivs_sdk_alg_desc_t d;
    memset(&d, 0, sizeof(d));
    ASSERT_EQ(0, ZVIVS_SDK_Init_OD_IVS_CNN_Desc(&d));
    EXPECT_STREQ("alg_od_cnn", d.name);
    EXPECT_EQ(1, (int)d.resCount);
    EXPECT_TRUE(d.Init && d.Create && d.Process && d.Control && d.Delete && d.DeInit);
}

// The maximum detections per frame reach the detector as 1..100; any other value is 100.
TEST_F(AlgTest, Detector_aMaximumOutsideOneToAHundredTakesAHundred) {
    libs().odDets = {
        {{0, 0, 20, 20}, 0, 0.9f, 2}, {{0, 0, 30, 30}, 0, 0.9f, 2}, {{0, 0, 40, 40}, 0, 0.9f, 2}};
    struct Case {
        int32_t max, objs;
    } cases[] = {{0, 3}, {-3, 3}, {101, 3}, {2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        auto rec = odRecord();
        rec.pic_num = rec.channel_batch = 1;
        rec.max_det_num = c.max;
        LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
        Buffer b;
        ASSERT_EQ(0, od.process({&b}, kSlot));
        ASSERT_NE(nullptr, odOf(b));
        EXPECT_EQ(c.objs, odOf(b)->obj_nr);
        b.release();
    }
}

// The arena switch gives the object its pool of 16 arenas of 38,000 bytes.
TEST_F(AlgTest, Detector_arenaSwitchGivesTheObjectItsPool) {
    for (int32_t arena : {1, 0}) {
        SCOPED_TRACE(arena);
        kvpos::LogCapture log;
        auto rec = odRecord();
        rec.arena = arena;
        LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
        EXPECT_EQ(arena == 1, log.has("Create arena pool success, mem: 608000"));
    }
}

// The stand-in picture gives the detector its frame index and its planes, not only its head.
TEST_F(AlgTest, Detector_picExtHandsTheDetectorTheStandInsPlanesAndFrameIndex) {
    auto rec = odRecord();
    rec.pic_ext = 1;
    rec.pic_num = rec.channel_batch = 1;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    Buffer thermal(2, 0, 3), visible(7, 0, 0);
    thermal.pic.msg.v2.word424 = (uint64_t)(uintptr_t)&visible.pic.msg.v2;
    ASSERT_EQ(0, od.process({&thermal}, kSlot));
    EXPECT_EQ(std::vector<int>{7}, libs().odPicIndexes);
    EXPECT_EQ(std::vector<const void*>{visible.pic.pixels}, libs().odPicPlanes);
    ASSERT_NE(nullptr, odOf(thermal));
    thermal.release();
}

// With time statistics on, the bridge's time report of a batch goes into its first frame's
// timing entry of the link's slot; with them off nothing is added.
TEST_F(AlgTest, Detector_addsTheBridgesTimeReportToTheFirstFrameOfTheBatch) {
    auto rec = odRecord();
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    for (uint32_t valid : {1u, 0u}) {
        SCOPED_TRACE(valid);
        Buffer a(1), b(2);
        a.b->time[0].valid = valid;
        ASSERT_EQ(0, od.process({&a, &b}, kSlot));
        EXPECT_EQ(2u * valid, a.b->time[kSlot].reportCountA) << "two pictures in the batch";
        EXPECT_EQ(2u * valid, a.b->time[kSlot].reportCountB);
        EXPECT_EQ(0u, b.b->time[kSlot].reportCountA);
        a.release();
        b.release();
    }
}

// A rebuild the detector refuses, or whose handle cannot be made again, ends the command with a
// negative code; the link goes on, frames without a handle getting empty records.
TEST_F(AlgTest, Detector_aRefusedOrFailedRebuildIsReportedAndFramesGoOn) {
    libs().odDets = {{{0, 0, 10, 10}, 0, 0.9f, 1}};
    auto rec = odRecord();
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    uint8_t rebuild[32];
    memset(rebuild, 0, sizeof(rebuild));
    zvivs_alg_scene_info_t scene;
    memset(&scene, 0, sizeof(scene));
    scene.subscene = 9;
    *reinterpret_cast<void**>(rebuild + 16) = &scene;
    *reinterpret_cast<int32_t*>(rebuild + 24) = 2;
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    c.cmd = 4;
    c.param = rebuild;
    libs().odControlFail = 26;  // the detector's rebuild question
    EXPECT_GT(0, od.d.Control(od.h, &c));
    EXPECT_EQ(0, libs().odDestroys.load()) << "a refused rebuild keeps the handle";
    libs().odControlFail = 0;
    {
        Buffer b;
        ASSERT_EQ(0, od.process({&b}, kSlot));
        EXPECT_EQ(1, odOf(b)->obj_nr);
        b.release();
    }
    libs().odFailCreate = 1;
    EXPECT_EQ(-1, od.d.Control(od.h, &c));
    EXPECT_EQ(1, libs().odDestroys.load());
    libs().odFailCreate = 0;
    const int calls = libs().odProcess;
    Buffer orphan;
    ASSERT_EQ(0, od.process({&orphan}, kSlot));
    ASSERT_NE(nullptr, odOf(orphan));
    EXPECT_EQ(0, odOf(orphan)->obj_nr);
    EXPECT_EQ(calls, libs().odProcess.load());
    orphan.release();
    // Without a handle a command has nobody to refuse it, and a flush nothing to flush.
    uint8_t skip[24];
    memset(skip, 0, sizeof(skip));
    c.cmd = 5;
    c.param = skip;
    EXPECT_EQ(0, od.d.Control(od.h, &c));
    zvivs_sdk_alg_od_control_t flush = flushCommand();
    EXPECT_EQ(0, od.d.Control(od.h, &flush));
    EXPECT_EQ(0, libs().odFlushes.load());
}

// A flush goes to the handle of every image type; any other command to the current one only.
TEST_F(AlgTest, Detector_aFlushReachesEveryHandleAndOtherCommandsTheCurrentOne) {
    auto rec = odRecord();
    rec.multi_image_type = 0xF;
    LinkObject od(ZVIVS_SDK_Init_OD_IVS_CNN_Desc, &rec);
    Buffer first(1, 0, 2);
    ASSERT_EQ(0, od.process({&first}, kSlot));
    first.release();
    auto typesOf = [](int32_t cmd) {
        std::vector<int> types;
        for (const auto& ct : libs().odControlTypes)
            if (ct.first == cmd) types.push_back(ct.second);
        return types;
    };
    zvivs_sdk_alg_od_control_t flush = flushCommand(12, 3);
    EXPECT_EQ(0, od.d.Control(od.h, &flush));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), typesOf(7));
    uint8_t skip[24];
    memset(skip, 0, sizeof(skip));
    *reinterpret_cast<int32_t*>(skip + 16) = 3;
    zvivs_sdk_alg_od_control_t c;
    memset(&c, 0, sizeof(c));
    c.cmd = 5;
    c.param = skip;
    EXPECT_EQ(0, od.d.Control(od.h, &c));
    EXPECT_EQ(std::vector<int>{2}, typesOf(1037)) << "the handle of the last picture's type";
}

}  // namespace
}  // namespace kvalgs
