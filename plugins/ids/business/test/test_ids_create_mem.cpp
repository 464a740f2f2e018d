/*
 * Fills operator creation records from JSON text, operator data and host values, inspects them,
 * and counts that every block returns to the memory handle. The fillers return a shared pointer
 * whose end releases the record with its nested pieces, so a record is read while that pointer
 * lives and Live() is compared with 0 afterwards. The release functions are also called directly
 * on records built by hand, complete or partly filled. Summaries, failure lines and release texts
 * are read through IdsLog, which has to outlive the record if the release text is wanted.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/common/os/test/osa_test_util.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"
#include "plugins/ids/business/IdsCreateFill.h"
#include "plugins/ids/business/IdsCreateMem.h"
#include "plugins/ids/business/IdsCreateReaders.h"
#include "plugins/ids/business/test/IdsLog.h"

namespace {

// The memory handles stand on the SDK's system modules, brought up per case as the SDK start does.
class IdsCreateMemTest : public kvpos::OsaModules {
protected:
    // The handle comes last because it is created by the memory module. The steps are ASSERT, so a
    // module that does not start ends the set-up before anything builds on it.
    void SetUp() override {
        kvpos::OsaModules::SetUp();
        ASSERT_EQ(0, ZVIVS_SDK_Utils_RbTreeInit());
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Init());
        zvivs_mem_cfg_t c{};
        c.track = 1;
        std::snprintf(c.name, sizeof(c.name), "ids_create_%d", s_serial++);
        // Taken from the buffer, not formatted again, so that it equals the name the handle
        // received, and Live() finds it by that name.
        m_name = c.name;
        c.memType = ZVIVS_SDK_MEMORY_TYPE_HOST_CPU;
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Mem_Create(&m_hndl, &c));
    }
    // The handle goes back while the memory module still runs, and that module is closed last,
    // after the base class has torn down. The checks here are EXPECT, so the later steps run even
    // when one reports an error.
    void TearDown() override {
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_Delete(m_hndl));
        EXPECT_EQ(0, ZVIVS_SDK_Utils_RbTreeDeInit());
        kvpos::OsaModules::TearDown();
        EXPECT_EQ(0, ZVIVS_SDK_Utils_Mem_DeInit());
    }
    // Blocks taken and not given back.
    int64_t Live() const {
        // The first call, without a buffer, yields the number of entries; the second fills a
        // vector of that size.
        uint32_t n = 0;
        ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
        std::vector<ZVIVS_SDK_Utils_MemStat> v(n);
        ZVIVS_SDK_Utils_Mem_GetDebugStats(v.data(), &n);
        for (uint32_t i = 0; i < n; ++i) {
            // Widened before the subtraction, so that the difference is formed in 64 bits.
            if (m_name == v[i].name) return int64_t{v[i].allocCnt} - v[i].freeCnt;
        }
        // The handle was not found. -1 and not 0, because 0 would look like a handle that got
        // everything back.
        return -1;
    }
    template <typename T>
    T* Take() {
        // The block is zeroed, so nested pointers nobody sets are null, and the release cases with
        // partly filled records depend on that. No constructor runs, which suits plain C records
        // only.
        return static_cast<T*>(ZVIVS_SDK_Utils_Mem_CallocCpu(m_hndl, sizeof(T)));
    }
    // A base with all it can own, five blocks in total: three from MallocCreateBase (the base, its
    // scene and its platform configuration) and the two texts.
    zvpipe_create_base_t* FullBase() {
        zvpipe_create_base_t* b = zvai::MallocCreateBase(m_hndl);
        b->model_path = zvai::CopyCreateText(m_hndl, "/models/od");
        // An empty text still takes a block of its own and is not stored as null.
        b->cfg_file_name = zvai::CopyCreateText(m_hndl, "");
        return b;
    }
    // Static, because gtest builds a new fixture object for each case; a plain member would
    // restart at 0 and repeat the handle's name.
    static int s_serial;
    std::string m_name;
    ZVIVS_SDK_Utils_MemHndl m_hndl = nullptr;
};
int IdsCreateMemTest::s_serial = 0;

TEST_F(IdsCreateMemTest, BaseTakesItsPiecesAndGivesThemBack) {
    zvpipe_create_base_t* b = FullBase();
    ASSERT_NE(nullptr, b);
    ASSERT_NE(nullptr, b->scene);
    ASSERT_NE(nullptr, b->platform_config_ptr);
    EXPECT_STREQ("/models/od", b->model_path);
    ASSERT_NE(nullptr, b->cfg_file_name);
    EXPECT_STREQ("", b->cfg_file_name);
    // Allocation alone does not mark the base as filled. The size becomes 128 once a "base" entry
    // has been read, as DetectorRecordBytes shows.
    EXPECT_EQ(0u, b->byte_size);
    EXPECT_EQ(5, Live());
    // Takes the address of the pointer and clears it, so that releasing the same variable again
    // does nothing.
    zvai::ReleaseCreateBase(m_hndl, &b);
    EXPECT_EQ(nullptr, b);
    EXPECT_EQ(0, Live());
    zvai::ReleaseCreateBase(m_hndl, &b);  // empty: left alone
    zvai::ReleaseCreateBase(m_hndl, nullptr);
    EXPECT_EQ(0, Live());
}

TEST_F(IdsCreateMemTest, EveryKindGivesBackAllItHolds) {
    struct Row {
        zvai::IdsCreateKind kind;
        const char* text;
    };
    // The texts do not follow one pattern, as the rows for kVotePelk and kSp show, so they are
    // written out and not built from the kind's name.
    const Row rows[] = {
        {zvai::IdsCreateKind::kOd, "Release od create param mem"},
        {zvai::IdsCreateKind::kOc, "Release oc create param mem"},
        {zvai::IdsCreateKind::kMd, "Release md create param mem"},
        {zvai::IdsCreateKind::kAdapter, "Release mov adapter create param mem"},
        {zvai::IdsCreateKind::kGeneralFilter, "Release general filter create param mem"},
        {zvai::IdsCreateKind::kRpc, "Release rpc create param mem"},
        {zvai::IdsCreateKind::kImageCache, "Release ImageCache create param"},
        {zvai::IdsCreateKind::kOs, "Release os create param mem"},
        {zvai::IdsCreateKind::kFuncOcr, "Release func_ocr create param mem"},
        {zvai::IdsCreateKind::kFuncBa, "Release func_ba create param mem"},
        {zvai::IdsCreateKind::kIg, "Release ig create param mem"},
        {zvai::IdsCreateKind::kVqa, "Release vqa create param mem"},
        {zvai::IdsCreateKind::kAd, "Release ad create param mem"},
        {zvai::IdsCreateKind::kVlm, "Release vlm create param mem"},
        {zvai::IdsCreateKind::kKeyPoint, "Release keypoint create param mem"},
        {zvai::IdsCreateKind::kVotePelk, "Release ReleaseVotePelkCreateMem"},
        {zvai::IdsCreateKind::kSp, "Release SP create param"},
        {zvai::IdsCreateKind::kTba, "Release tba create param mem"},
        {zvai::IdsCreateKind::kOt, "Release ot create param mem"},
    };
    for (const auto& r : rows) {
        idstest::IdsLog log;
        void* record = nullptr;
        // Three kinds own pieces beside the base and are built by hand; the others share the
        // layout of a record with only a base.
        switch (r.kind) {
            case zvai::IdsCreateKind::kSp: {
                auto* sp = Take<zvpipe_create_sp_tag>();
                sp->base = FullBase();
                sp->image_info = Take<zvpipe_image_info_t>();
                record = sp;
                break;
            }
            case zvai::IdsCreateKind::kTba: {
                auto* tba = Take<zvpipe_create_tba_tag>();
                tba->base = FullBase();
                tba->image_info = Take<zvpipe_image_info_t>();
                tba->pcapability = Take<zvpipe_tba_capability_t>();
                record = tba;
                break;
            }
            // The tracker keeps its picture data inside the record, so no image_info block is
            // taken here. Its separate pieces are mota_param and, one level down, id_range.
            case zvai::IdsCreateKind::kOt: {
                auto* ot = Take<zvpipe_create_mot_tag>();
                ot->base = FullBase();
                ot->mota_param = Take<zvpipe_mota_param_t>();
                // Reached only through mota_param, so the release has to give it back before its
                // parent.
                ot->mota_param->id_range = Take<zvpipe_mot_id_range_t>();
                record = ot;
                break;
            }
            default: {
                auto* rec = Take<zvpipe_create_base_only_t>();
                rec->base = FullBase();
                record = rec;
                break;
            }
        }
        // The base accounts for five blocks and the record for at least one more. Without this
        // check a record that was never built would pass the count of 0 below.
        ASSERT_GT(Live(), 5);
        zvai::ReleaseCreateRecord(m_hndl, r.kind, &record);
        EXPECT_EQ(nullptr, record) << r.text;
        EXPECT_EQ(0, Live()) << r.text;
        EXPECT_TRUE(log.Contains(r.text)) << r.text;
    }
    // A record whose filling stopped early: no base, no nested pieces.
    void* bare = Take<zvpipe_create_mot_tag>();
    zvai::ReleaseCreateRecord(m_hndl, zvai::IdsCreateKind::kOt, &bare);
    EXPECT_EQ(0, Live());
    // Without a base, the nested pieces that were taken still go back, each on its own.
    auto* sp = Take<zvpipe_create_sp_tag>();
    sp->image_info = Take<zvpipe_image_info_t>();
    auto* tba = Take<zvpipe_create_tba_tag>();
    tba->pcapability = Take<zvpipe_tba_capability_t>();
    auto* tba_picture = Take<zvpipe_create_tba_tag>();
    tba_picture->image_info = Take<zvpipe_image_info_t>();
    auto* ot = Take<zvpipe_create_mot_tag>();
    ot->mota_param = Take<zvpipe_mota_param_t>();  // no id range left for it
    const std::pair<zvai::IdsCreateKind, void*> partial[] = {
        {zvai::IdsCreateKind::kSp, sp},
        {zvai::IdsCreateKind::kTba, tba},
        {zvai::IdsCreateKind::kTba, tba_picture},
        {zvai::IdsCreateKind::kOt, ot},
    };
    // Four records with one nested piece each.
    EXPECT_EQ(8, Live());
    for (const auto& p : partial) {
        void* record = p.second;
        // The other records are still held, so the check is on the difference: the record and its
        // one piece.
        const int64_t before = Live();
        zvai::ReleaseCreateRecord(m_hndl, p.first, &record);
        EXPECT_EQ(nullptr, record);
        EXPECT_EQ(before - 2, Live()) << static_cast<int>(p.first);
    }
    EXPECT_EQ(0, Live());
}

// host_create points at a record the host owns, here a variable on the stack. The release must
// neither free nor change it.
TEST_F(IdsCreateMemTest, ResultRecordLeavesTheBorrowedHostRecord) {
    int host = 7;
    auto* r = Take<business_create_ids_t>();
    // Taken directly and not through MallocCreateBase: the base of a result record comes without a
    // scene and a platform configuration, as ResultOperatorRecord also shows. The release has to
    // accept both pointers being null.
    r->base = Take<zvpipe_create_base_t>();
    r->base->model_path = zvai::CopyCreateText(m_hndl, "m");
    r->host_create = &host;
    zvai::ReleaseResultCreate(m_hndl, &r);
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(0, Live());
    EXPECT_EQ(7, host);
    // A full base: both texts and the base go back with the record; without a base, the record.
    r = Take<business_create_ids_t>();
    r->base = Take<zvpipe_create_base_t>();
    r->base->model_path = zvai::CopyCreateText(m_hndl, "m");
    r->base->cfg_file_name = zvai::CopyCreateText(m_hndl, "c.json");
    // The record, its base and the two texts.
    EXPECT_EQ(4, Live());
    zvai::ReleaseResultCreate(m_hndl, &r);
    EXPECT_EQ(0, Live());
    r = Take<business_create_ids_t>();
    zvai::ReleaseResultCreate(m_hndl, &r);
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(0, Live());
    zvai::ReleaseResultCreate(m_hndl, &r);  // empty: left alone
}

}  // namespace

namespace {

// Operator data shared by the fill cases. The directory and file name end up in the base as
// model_path and cfg_file_name. The type stays "od" even where another kind is filled, since the
// kind is passed to the filler as an argument.
zvai::OpInfo OdInfo() {
    zvai::OpInfo op;
    op.op_name = "od0";
    op.op_type = "od";
    op.op_category = "od";
    op.model_dir = "/models/od";
    op.op_conf_file = "od.json";
    op.frame_size = 1;
    return op;
}

// Pins the detector record's layout by raw offsets, the size at byte 0 and the sensitivity at byte
// 16, so that a moved member shows even if the code here still compiles.
TEST_F(IdsCreateMemTest, DetectorRecordBytes) {
    idstest::IdsLog log;
    zvai::IdsCreateHost host;
    host.async_depth = 2;
    host.source_mode = 2;
    const char* text = R"({"base": {"max_obj_num": 50}, "sensity": 7})";
    {
        // The inner scope ends the shared pointer, which releases the record; the count and the
        // release text are checked after it.
        std::shared_ptr<void> rec =
            zvai::FillBaseCreate(m_hndl, zvai::IdsCreateKind::kOd, text, OdInfo(), host, "od0");
        ASSERT_TRUE(rec);
        const auto* bytes = static_cast<const uint8_t*>(rec.get());
        uint32_t size = 0;
        int32_t sensity = 0;
        // Copied out with memcpy, which needs neither alignment nor a typed object at that offset.
        std::memcpy(&size, bytes, 4);
        std::memcpy(&sensity, bytes + 16, 4);
        EXPECT_EQ(128u, size);
        EXPECT_EQ(7, sensity);
        const auto* base = static_cast<const zvpipe_create_od_tag*>(rec.get())->base;
        ASSERT_NE(nullptr, base);
        EXPECT_EQ(128u, base->byte_size);
        EXPECT_EQ(50, base->max_obj_num);
        EXPECT_EQ(2, base->max_frame_depth);
        EXPECT_STREQ("/models/od", base->model_path);
        EXPECT_STREQ("od.json", base->cfg_file_name);
        // The entry has no "scene"; the stream type comes from the host's source mode.
        EXPECT_EQ(2, zvai::SceneWord(*base->scene, zvai::kSceneStreamType));
        EXPECT_TRUE(log.Contains("[od create info]:"));
        EXPECT_TRUE(log.Contains("\n    sensity               : 7"));
    }
    EXPECT_EQ(0, Live());
    EXPECT_TRUE(log.Contains("Release od create param mem"));
}

TEST_F(IdsCreateMemTest, HostValuesInTheBase) {
    struct Case {
        // The first six columns are inputs, the other five what the record and the log must show.
        bool multicam;
        int32_t async_depth, channels, source_mode, host_max, frame_size;
        int32_t depth, stream_type, max_obj;
        bool frame_error, mode_warn;
    };
    // With several cameras the depth is async_depth times channels, 3 * 4 = 12, otherwise
    // async_depth alone. A host object limit of 30 wins over the entry's 50, while 0 leaves the
    // 50. Source modes 1 and 2 become the stream type; 0 and 3 fall back to 1 with a warning. A
    // frame size of 5 exceeds the depth of 3 and is logged as an error, yet the record is still
    // made.
    const Case cases[] = {
        {true, 3, 4, 1, 0, 1, 12, 1, 50, false, false},
        {false, 3, 4, 2, 30, 1, 3, 2, 30, false, false},
        {false, 3, 4, 0, 0, 5, 3, 1, 50, true, true},
        {false, 3, 4, 3, 0, 1, 3, 1, 50, false, true},
        {false, 3, 4, 1, 0, 3, 3, 1, 50, false, false},  // a frame size that just fits
    };
    for (const auto& c : cases) {
        idstest::IdsLog log;
        zvai::OpInfo op = OdInfo();
        op.support_multicam = c.multicam;
        op.frame_size = c.frame_size;
        // Without a configuration file the record carries an empty text, not null, which is
        // checked below.
        op.op_conf_file.clear();
        zvai::IdsCreateHost host;
        host.async_depth = c.async_depth;
        host.max_channel_nr = c.channels;
        host.source_mode = c.source_mode;
        host.max_obj_num = c.host_max;
        auto rec =
            zvai::FillBaseCreate(m_hndl, zvai::IdsCreateKind::kOc,
                                 R"({"base": {"max_obj_num": 50}, "sensity": 7})", op, host, "oc0");
        ASSERT_TRUE(rec);
        const auto* r = static_cast<const zvpipe_create_sensity_t*>(rec.get());
        EXPECT_EQ(0, r->sensity);  // "oc" has none
        EXPECT_EQ(c.depth, r->base->max_frame_depth);
        EXPECT_EQ(c.max_obj, r->base->max_obj_num);
        EXPECT_EQ(c.stream_type, zvai::SceneWord(*r->base->scene, zvai::kSceneStreamType));
        EXPECT_STREQ("", r->base->cfg_file_name);
        EXPECT_EQ(c.frame_error, log.Contains("Check frame_size error, frame_size("));
        EXPECT_EQ(c.mode_warn, log.Contains("source mode caps error , default video!"));
    }
    EXPECT_EQ(0, Live());
}

TEST_F(IdsCreateMemTest, FailedFillsLeaveNothing) {
    // A JSON null, an empty object, a value of the wrong kind and a text that does not parse. They
    // stop the filling at different points, but the caller sees the same: an empty pointer and the
    // kind's failure line.
    const char* texts[] = {"null", "{}", R"({"sensity": "high"})", "{bad"};
    for (const char* text : texts) {
        idstest::IdsLog log;
        auto rec = zvai::FillBaseCreate(m_hndl, zvai::IdsCreateKind::kAdapter, text, OdInfo(),
                                        zvai::IdsCreateHost{}, "mov0");
        EXPECT_FALSE(rec) << text;
        // Whatever was taken before the failure has to be back, as the caller gets no record to
        // release.
        EXPECT_EQ(0, Live()) << text;
        EXPECT_TRUE(log.Contains("Failed to fill the mov's param!!!")) << text;
    }
    // The text is usable, but the rule engine's record has nested pieces that this filler does not
    // make; FillTbaCreate is the one for it.
    EXPECT_FALSE(zvai::FillBaseCreate(m_hndl, zvai::IdsCreateKind::kTba, "{\"base\":{}}", OdInfo(),
                                      zvai::IdsCreateHost{}, "tba0"));
}

}  // namespace

namespace {

TEST_F(IdsCreateMemTest, RuleEngineRecordWithCapsAndPicture) {
    zvai::IdsCreateHost host;
    host.async_depth = 2;
    host.source_mode = 1;
    // Below the entry's 16, so the record gets 8 and one line about the caps.
    host.max_rule_nr = 8;
    const char* text = R"({"base": {}, "pcapability": {"max_ruleno": 16, "max_alarmno": 4}})";
    {
        idstest::IdsLog log;
        // Without a picture the record takes fixed values: 1920 by 1080 with a stride of 1920 and
        // an fps of 1200.
        auto rec = zvai::FillTbaCreate(m_hndl, text, OdInfo(), host, "tba0", nullptr);
        ASSERT_TRUE(rec);
        const auto* r = static_cast<const zvpipe_create_tba_tag*>(rec.get());
        EXPECT_EQ(128u, r->byte_size);
        EXPECT_EQ(128u, r->pcapability->byte_size);
        EXPECT_EQ(8, r->pcapability->max_ruleno);
        EXPECT_EQ(4, r->pcapability->max_alarmno);
        EXPECT_EQ(1u, log.Count("Using caps to set"));
        EXPECT_EQ(1920u, r->image_info->width);
        EXPECT_EQ(1080u, r->image_info->height);
        EXPECT_EQ(1920u, r->image_info->stride);
        EXPECT_EQ(1200u, r->image_info->fps);
        // An unsigned field holding -1, and the summary prints it as -1.
        EXPECT_EQ(0xFFFFFFFFu, r->image_info->camera_id);
    }
    // Above the entry's 16, so the 16 stays: the host's limit can lower the count but does not
    // raise it.
    host.max_rule_nr = 32;
    zvivs_pic_v2_t pic{};
    pic.width = 1280;
    pic.height = 720;
    // Wider than the picture, so that a stride filled from the width would show.
    pic.stride = 1344;
    pic.color_space = 12;
    pic.camera_id = 7;
    pic.fps = 2500;
    {
        auto rec = zvai::FillTbaCreate(m_hndl, text, OdInfo(), host, "tba0", &pic);
        ASSERT_TRUE(rec);
        const auto* r = static_cast<const zvpipe_create_tba_tag*>(rec.get());
        EXPECT_EQ(16, r->pcapability->max_ruleno);
        EXPECT_EQ(1280u, r->image_info->width);
        EXPECT_EQ(720u, r->image_info->height);
        EXPECT_EQ(1344u, r->image_info->stride);
        EXPECT_EQ(12u, r->image_info->color_space);
        EXPECT_EQ(2500u, r->image_info->fps);
        EXPECT_EQ(0u, r->image_info->camera_id);  // not among the copied fields
    }
    {
        // Without a "pcapability" entry the piece is still allocated, but its size stays 0, which
        // tells it from one that was read. Readers can follow the pointer in both cases.
        auto rec = zvai::FillTbaCreate(m_hndl, R"({"base": {}})", OdInfo(), host, "tba0", &pic);
        ASSERT_TRUE(rec);
        const auto* cap = static_cast<const zvpipe_create_tba_tag*>(rec.get())->pcapability;
        EXPECT_EQ(0u, cap->byte_size);
        EXPECT_EQ(0, cap->max_ruleno);
    }
    // The alarm limit lowers the alarm count alone; the object counts come as given.
    host.max_rule_nr = 0;
    host.max_alert_nr = 3;
    {
        idstest::IdsLog log;
        auto rec = zvai::FillTbaCreate(m_hndl,
                                       R"({"base": {}, "pcapability": {"max_ruleno": 16,
                                           "max_alarmno": 4, "max_od_objno": 30, "max_ot_objno": 40}})",
                                       OdInfo(), host, "tba0", &pic);
        ASSERT_TRUE(rec);
        const auto* cap = static_cast<const zvpipe_create_tba_tag*>(rec.get())->pcapability;
        EXPECT_EQ(16, cap->max_ruleno);
        EXPECT_EQ(3, cap->max_alarmno);
        EXPECT_EQ(30, cap->max_od_objno);
        EXPECT_EQ(40, cap->max_ot_objno);
        EXPECT_EQ(1u, log.Count("Using caps to set max_alert_nr:"));
    }
    // A host limit of 0 is no limit; a "pcapability" that is no object still marks its record.
    host.max_rule_nr = 0;
    host.max_alert_nr = 0;
    {
        idstest::IdsLog log;
        auto rec = zvai::FillTbaCreate(m_hndl, text, OdInfo(), host, "tba0", &pic);
        ASSERT_TRUE(rec);
        const auto* cap = static_cast<const zvpipe_create_tba_tag*>(rec.get())->pcapability;
        EXPECT_EQ(16, cap->max_ruleno);
        EXPECT_EQ(4, cap->max_alarmno);
        EXPECT_EQ(0u, log.Count("Using caps to set"));
    }
    {
        // Size 128 with a rule count of 0: the size shows that the entry was present, not that any
        // value could be read from it.
        auto rec = zvai::FillTbaCreate(m_hndl, R"({"base": {}, "pcapability": 5})", OdInfo(), host,
                                       "tba0", &pic);
        ASSERT_TRUE(rec);
        const auto* cap = static_cast<const zvpipe_create_tba_tag*>(rec.get())->pcapability;
        EXPECT_EQ(128u, cap->byte_size);
        EXPECT_EQ(0, cap->max_ruleno);
    }
    EXPECT_EQ(0, Live());
}

// Follows the picture, the nested tracker parameters and the id range into their records, and
// shows where the tracker and "sp" differ in frame depth.
TEST_F(IdsCreateMemTest, TrackerAndSpRecords) {
    zvai::IdsCreateHost host;
    host.async_depth = 3;
    host.max_channel_nr = 4;
    zvai::OpInfo op = OdInfo();
    // Four channels and a depth of 3 give the tracker 3 * 4 = 12, while "sp" stays at 3 with the
    // same operator and host.
    op.support_multicam = true;
    zvivs_pic_v2_t pic{};
    pic.width = 640;
    pic.height = 360;
    pic.stride = 704;
    pic.color_space = 15;
    pic.fps = 100;
    {
        auto rec = zvai::FillOtCreate(
            m_hndl,
            R"({"base": {}, "sln_type": 3, "mota_param": {"max_trk_obj_num": 60, "sensity": 2,
                "obj_class_num": 5, "max_det_obj_num": 70, "max_active_trk_obj_num": 20,
                "id_range": {"enable": 1, "value": {"min": 100}}}})",
            op, host, "ot0", &pic);
        ASSERT_TRUE(rec);
        const auto* r = static_cast<const zvpipe_create_mot_tag*>(rec.get());
        // Each level carries its own size: 256 for the record, 128 for mota_param and 64 for
        // id_range.
        EXPECT_EQ(256u, r->byte_size);
        EXPECT_EQ(3, r->sln_type);
        EXPECT_EQ(640u, r->image_info.width);
        EXPECT_EQ(360u, r->image_info.height);
        EXPECT_EQ(704u, r->image_info.stride);
        EXPECT_EQ(15u, r->image_info.color_space);
        EXPECT_EQ(100u, r->image_info.fps);
        EXPECT_EQ(128u, r->mota_param->byte_size);
        EXPECT_EQ(5, r->mota_param->obj_class_num);
        EXPECT_EQ(70, r->mota_param->max_det_obj_num);
        EXPECT_EQ(60, r->mota_param->max_trk_obj_num);
        EXPECT_EQ(20, r->mota_param->max_active_trk_obj_num);
        // Not named in the entry, so it keeps the zero of the fresh block, as value_max does
        // below.
        EXPECT_EQ(0u, r->mota_param->restrain_static_obj);
        EXPECT_EQ(2, r->mota_param->sensity);
        EXPECT_EQ(64u, r->mota_param->id_range->byte_size);
        EXPECT_EQ(1, r->mota_param->id_range->enable);
        EXPECT_EQ(100, r->mota_param->id_range->value_min);
        EXPECT_EQ(0, r->mota_param->id_range->value_max);
        EXPECT_EQ(12, r->base->max_frame_depth);
    }
    {
        // An empty mota_param leaves id_range allocated with size 0. Without a picture the
        // tracker's picture data stays zero; the 1920 by 1080 default belongs to the rule engine.
        auto rec = zvai::FillOtCreate(m_hndl, R"({"base": {}, "mota_param": {}})", op, host, "ot0",
                                      nullptr);
        ASSERT_TRUE(rec);
        const auto* r = static_cast<const zvpipe_create_mot_tag*>(rec.get());
        EXPECT_EQ(0u, r->mota_param->id_range->byte_size);
        EXPECT_EQ(0u, r->image_info.width);
    }
    {
        auto rec = zvai::FillOtCreate(
            m_hndl,
            R"({"base": {}, "mota_param": {"id_range": {"value": {"min": 5, "max": 900}}}})", op,
            host, "ot0", nullptr);
        ASSERT_TRUE(rec);
        const auto* range =
            static_cast<const zvpipe_create_mot_tag*>(rec.get())->mota_param->id_range;
        EXPECT_EQ(5, range->value_min);
        EXPECT_EQ(900, range->value_max);
        // The range is read even when "enable" is missing, and it then counts as switched off.
        EXPECT_EQ(0, range->enable);
    }
    {
        auto rec = zvai::FillSpCreate(m_hndl, R"({"base": {}})", op, host, "sp0", &pic);
        ASSERT_TRUE(rec);
        const auto* r = static_cast<const zvpipe_create_sp_tag*>(rec.get());
        EXPECT_EQ(3, r->base->max_frame_depth);  // no camera factor for "sp"
        EXPECT_EQ(640u, r->image_info->width);
    }
    idstest::IdsLog log;
    // The wrong kind sits inside mota_param, when the nested pieces may already be taken. The
    // count at the end shows that this failure and the two after it leave nothing behind.
    EXPECT_FALSE(zvai::FillOtCreate(m_hndl, R"({"base": {}, "mota_param": {"sensity": "x"}})", op,
                                    host, "ot0", nullptr));
    EXPECT_TRUE(log.Contains("Failed to fill the ot's param!!!"));
    EXPECT_FALSE(zvai::FillTbaCreate(m_hndl, "null", op, host, "tba0", nullptr));
    EXPECT_TRUE(log.Contains("Failed to fill the tba's param!!!"));
    EXPECT_FALSE(zvai::FillSpCreate(m_hndl, "{}", op, host, "sp0", nullptr));
    EXPECT_TRUE(log.Contains("Failed to fill the sp's param!!!"));
    EXPECT_EQ(0, Live());
}

}  // namespace

namespace {

// The creation summaries of the records with nested parts print each value under its own label, as
// the operator gets it (the camera id is not copied from the picture; the rule engine's default is
// -1).
TEST_F(IdsCreateMemTest, NestedRecordSummariesShowTheirOwnValues) {
    // Builds a summary line the way the log prints it, with the label padded to 22 characters. The
    // leading newline and four spaces tie the label to the start of its line, so that "threshold"
    // cannot be found inside "score_threshold".
    const auto line = [](const char* label, const std::string& value) {
        // Enough for the newline, four spaces, a label of 22, the colon with its blank and the end
        // mark, 30 in all. The longest label used, max_active_trk_obj_num, has exactly 22
        // characters.
        char head[40];
        std::snprintf(head, sizeof(head), "\n    %-22s: ", label);
        return head + value;
    };
    zvai::IdsCreateHost host;
    host.async_depth = 2;
    host.source_mode = 1;
    zvivs_pic_v2_t pic{};
    pic.width = 640;
    pic.height = 360;
    pic.fps = 100;
    pic.camera_id = 7;
    {
        idstest::IdsLog log;
        auto rec = zvai::FillOtCreate(
            m_hndl,
            R"({"base": {}, "mota_param": {"obj_class_num": 5, "max_det_obj_num": 70,
                "max_trk_obj_num": 60, "max_active_trk_obj_num": 20, "sensity": 2,
                "id_range": {"enable": 1, "value": {"min": 100, "max": 900}}}})",
            OdInfo(), host, "ot0", &pic);
        ASSERT_TRUE(rec);
        // The counts 5, 70, 60 and 20 and the range ends 100 and 900 all differ, so two values
        // printed under each other's label would be noticed.
        for (const std::string& l :
             {line("fps", "100"), line("camera_id", "0"), line("obj_class_num", "5"),
              line("max_det_obj_num", "70"), line("max_trk_obj_num", "60"),
              line("max_active_trk_obj_num", "20"), line("sensity", "2"),
              line("restrain_static_obj", "0"), line("id_range.enable", "1"),
              line("id_range.value.min", "100"), line("id_range.value.max", "900")})
            EXPECT_TRUE(log.Contains(l)) << l << log.text();
    }
    {
        idstest::IdsLog log;
        // No picture here, so the summary shows the default fps of 1200 and not the 100 of the
        // picture above.
        auto rec = zvai::FillTbaCreate(m_hndl,
                                       R"({"base": {}, "pcapability": {"max_ruleno": 16,
                                           "max_alarmno": 4, "max_od_objno": 30, "max_ot_objno": 40}})",
                                       OdInfo(), host, "tba0", nullptr);
        ASSERT_TRUE(rec);
        for (const std::string& l :
             {line("fps", "1200"), line("camera_id", "-1"), line("max_ruleno", "16"),
              line("max_alarmno", "4"), line("max_od_objno", "30"), line("max_ot_objno", "40")})
            EXPECT_TRUE(log.Contains(l)) << l << log.text();
        // The scene is printed on a line of its own format, so just its labels are looked for.
        EXPECT_TRUE(log.Contains("[tba scene info] byte_size:")) << log.text();
        EXPECT_TRUE(log.Contains(", scene->func:")) << log.text();
        EXPECT_TRUE(log.Contains(", scene->sub_func:")) << log.text();
    }
    {
        idstest::IdsLog log;
        auto rec = zvai::FillSpCreate(m_hndl, R"({"base": {}})", OdInfo(), host, "sp0", &pic);
        ASSERT_TRUE(rec);
        // The entry names none of the last five items, which therefore print the zeros of the
        // fresh record.
        for (const std::string& l :
             {line("fps", "100"), line("camera_id", "0"), line("strategy", "0"),
              line("score_threshold", "0"), line("no_encode_pic", "0"), line("no_cut_pic", "0"),
              line("threshold", "0")})
            EXPECT_TRUE(log.Contains(l)) << l << log.text();
    }
    EXPECT_EQ(0, Live());
}

TEST_F(IdsCreateMemTest, ResultOperatorRecord) {
    // Declared outside the inner scope, so that it also receives the release line written when the
    // record ends.
    idstest::IdsLog log;
    int host_record = 0;
    zvai::IdsCreateHost host;
    host.async_depth = 2;
    host.max_channel_nr = 16;
    host.host_create = &host_record;
    host.sub_solu_type = 0x1005;
    zvai::OpInfo op = OdInfo();
    op.support_multicam = false;
    {
        // The result operator's filler takes no JSON text: its values come from the operator data,
        // the host and the object limit of 100.
        auto rec = zvai::FillResultCreate(m_hndl, op, host, 100, "result0");
        ASSERT_TRUE(rec);
        const auto* r = static_cast<const business_create_ids_t*>(rec.get());
        EXPECT_EQ(0u, r->reserved0);
        // The pointer itself is stored, not a copy of what it points to, so the host's record has
        // to outlive this one.
        EXPECT_EQ(&host_record, r->host_create);
        EXPECT_EQ(0u, r->base->byte_size);
        EXPECT_EQ(100, r->base->max_obj_num);
        // 2 * 16, with support_multicam off. The other fillers apply the channel factor only when
        // that flag is on.
        EXPECT_EQ(32, r->base->max_frame_depth);  // whatever support_multicam says
        EXPECT_STREQ("/models/od", r->base->model_path);
        EXPECT_STREQ("od.json", r->base->cfg_file_name);
        EXPECT_EQ(nullptr, r->base->scene);
        EXPECT_TRUE(log.Contains("[result create info]:"));
        EXPECT_TRUE(log.Contains("\n    max_frame_depth       : 32"));
        // 0x1005 in decimal.
        EXPECT_TRUE(log.Contains("\n    sub_solu_type         : 4101"));
    }
    EXPECT_TRUE(log.Contains("Release IDS result create param mem"));
    EXPECT_EQ(0, Live());
}

}  // namespace

namespace {

TEST_F(IdsCreateMemTest, FillerByCategory) {
    struct Row {
        const char* category;
        uint32_t byte_size;  // first word of the record
        const char* title;
    };
    // Categories are not the same as the kinds' names: "adapter_pelk" leads to the adapter's
    // filler and "regional_proportion" to the rpc one. The title in the log shows which filler
    // ran.
    const Row rows[] = {
        {"od", 128, "[od create info]:"},
        {"adapter_pelk", 128, "[adapter create info]:"},
        {"ot", 256, "[mot create info]:"},
        {"tba", 128, "[tba create info]:"},
        {"sp", 128, "[sp create info]:"},
        {"inference_loop", 128, "[Vlm create info]:"},
        {"regional_proportion", 128, "[rpc create info]:"},
    };
    zvai::IdsCreateHost host;
    host.async_depth = 1;
    for (const auto& r : rows) {
        idstest::IdsLog log;
        auto rec = zvai::FillCreateByCategory(m_hndl, r.category, R"({"base": {}})", OdInfo(), host,
                                              100, "n0", nullptr);
        ASSERT_TRUE(rec) << r.category;
        // Works for these different record types because each begins with its 32-bit size.
        EXPECT_EQ(r.byte_size, *static_cast<const uint32_t*>(rec.get())) << r.category;
        EXPECT_TRUE(log.Contains(r.title)) << r.category;
    }
    EXPECT_EQ(28u, zvai::IdsFillerTable().size());  // 18 rows and 10 vision-language categories
    // Every vision-language category makes a record of its own with the shared filler.
    std::vector<std::shared_ptr<void>> vlm;
    for (const char* category :
         {"common_image_preproc", "glip_lang_encoder_pre", "inference", "glip_det_result_output",
          "yolo_concept_pre", "yolo_concept_post", "yolo_concept_decode_pre", "inference_loop",
          "clip_lang_encoder_pre", "clip_det_result_output"}) {
        idstest::IdsLog log;
        vlm.push_back(zvai::FillCreateByCategory(m_hndl, category, R"({"base": {}})", OdInfo(),
                                                 host, 100, category, nullptr));
        ASSERT_TRUE(vlm.back()) << category;
        EXPECT_TRUE(log.Contains("[Vlm create info]:")) << category;
        EXPECT_EQ(128u, *static_cast<const uint32_t*>(vlm.back().get())) << category;
        // Compares with the record made just before; the first has no predecessor.
        if (vlm.size() > 1) {
            EXPECT_NE(vlm.back().get(), vlm[vlm.size() - 2].get());
        }
    }
    // The records go back before the final count of live blocks.
    vlm.clear();
    idstest::IdsLog log;
    // "general_filter" is not a category of the table, although a kind of that name exists. The
    // result is an empty pointer and a line that names the category asked for.
    EXPECT_FALSE(zvai::FillCreateByCategory(m_hndl, "general_filter", "{}", OdInfo(), host, 100,
                                            "n0", nullptr));
    EXPECT_TRUE(log.Contains("Failed to find general_filter in algCreateMap!!!"));
    // An empty text would fail as JSON, but the result operator does not read it. The 100 becomes
    // its object limit.
    auto result = zvai::FillCreateByCategory(m_hndl, "integration_op_result_pelk", "", OdInfo(),
                                             host, 100, "r0", nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(100, static_cast<const business_create_ids_t*>(result.get())->base->max_obj_num);
    result.reset();
    EXPECT_EQ(0, Live());
}

}  // namespace

namespace {

// The release texts follow the "IDS" levels: the keypoint and vote records' texts are DEBUG lines,
// the others INFO lines.
TEST_F(IdsCreateMemTest, ReleaseTextsFollowTheLogLevel) {
    struct Case {
        int mask;
        bool info, debug;
    };
    // Going from 0x3 to 0x7 adds the INFO lines, and from 0x7 to 0xF the DEBUG lines.
    const Case cases[] = {{0x3, false, false}, {0x7, true, false}, {0xF, true, true}};
    for (const Case& c : cases) {
        idstest::IdsLog log;
        zvpipe::SetModuleLogLevel("IDS", c.mask);
        for (auto kind : {zvai::IdsCreateKind::kOd, zvai::IdsCreateKind::kKeyPoint,
                          zvai::IdsCreateKind::kVotePelk}) {
            // A record without a base is enough here, since the release text is printed for it as
            // well.
            void* record = Take<zvpipe_create_base_only_t>();
            zvai::ReleaseCreateRecord(m_hndl, kind, &record);
        }
        // The level affects just the texts; the memory goes back at each mask.
        EXPECT_EQ(0, Live()) << c.mask;
        EXPECT_EQ(c.info, log.Contains("Release od create param mem")) << c.mask;
        EXPECT_EQ(c.debug, log.Contains("Release keypoint create param mem")) << c.mask;
        EXPECT_EQ(c.debug, log.Contains("Release ReleaseVotePelkCreateMem")) << c.mask;
    }
}

}  // namespace

namespace {

// The base-only records of the recognition and vision-language operators: each summary names what
// its kind shows (the batch size of the platform configuration for all of them), the "os" scene
// carries its size without a "scene" entry, and the records' own part stays zero whatever keys
// sit beside "base".
// The seven records that carry the base and at most a sensitivity: only the detector, the motion
// detector and the adapter read "sensity", and each summary shows its own items.
TEST_F(IdsCreateMemTest, SensitivityKindsAndTheirSummaries) {
    using K = zvai::IdsCreateKind;
    struct Row {
        K kind;
        const char* title;
        bool sensity;
        bool cfg_file;
        bool country;
    };
    // The flags say whether a summary prints the sensitivity, the configuration file and the
    // country code. The sensitivity flag also decides what the record itself holds: 2 where the
    // kind reads the key, 0 where it ignores it.
    const Row rows[] = {
        {K::kOd, "[od create info]:", true, true, false},
        {K::kOc, "[oc create info]:", false, true, true},
        {K::kMd, "[md create info]:", true, false, false},
        {K::kAdapter, "[adapter create info]:", true, false, false},
        {K::kGeneralFilter, "[general filter create info]:", false, false, false},
        {K::kRpc, "[rpc create info]:", false, false, false},
        {K::kImageCache, "[ic create info]:", false, false, false},
    };
    zvai::IdsCreateHost host;
    host.async_depth = 1;
    host.source_mode = 1;
    for (const Row& r : rows) {
        idstest::IdsLog log;
        {
            // The same text goes to all seven kinds, so any difference in the result comes from
            // the kind.
            auto rec = zvai::FillBaseCreate(m_hndl, r.kind, R"({"base": {}, "sensity": 2})",
                                            OdInfo(), host, "n0");
            ASSERT_TRUE(rec) << r.title;
            int32_t sensity = -1;
            // The same offset as in the detector's record. For kinds without a sensitivity it lies
            // in the part that has to stay zero.
            std::memcpy(&sensity, static_cast<const uint8_t*>(rec.get()) + 16, sizeof sensity);
            EXPECT_EQ(r.sensity ? 2 : 0, sensity) << r.title;
        }
        EXPECT_TRUE(log.Contains(r.title)) << r.title;
        EXPECT_EQ(r.sensity, log.Contains("\n    sensity               : 2")) << r.title;
        EXPECT_EQ(r.cfg_file, log.Contains("\n    cfg_file_name         : od.json")) << r.title;
        // Only the label is compared, as the entry gives no country code.
        EXPECT_EQ(r.country, log.Contains("\n    country_code          : ")) << r.title;
        EXPECT_TRUE(log.Contains("\n    model_path            : /models/od")) << r.title;
        EXPECT_EQ(0, Live()) << r.title;
    }
}

TEST_F(IdsCreateMemTest, BaseOnlyKindsSummariesAndScene) {
    using K = zvai::IdsCreateKind;
    struct Row {
        K kind;
        const char* title;
        bool model_path;
        const char* own_item;  // the kind's own further item, or nullptr
        uint32_t scene_size;   // without a "scene" entry
    };
    // The "os" row alone expects a scene size of 256 without a "scene" entry; in the other rows
    // the scene is allocated but stays at size 0.
    const Row rows[] = {
        {K::kOs, "[os create info]:", true, "batch_size", 256},
        {K::kFuncOcr, "[func ocr create info]:", true, "stream_type", 0},
        {K::kFuncBa, "[func ba create info]:", true, "stream_type", 0},
        {K::kIg, "[ig create info]:", false, "use_original_image", 0},
        {K::kVqa, "[vqa create info]:", false, nullptr, 0},
        {K::kAd, "[Ad create info]:", false, nullptr, 0},
        {K::kVlm, "[Vlm create info]:", false, nullptr, 0},
        {K::kKeyPoint, "[keypoint create info]:", false, nullptr, 0},
        {K::kVotePelk, "[vote_pelk create info]:", true, nullptr, 0},
    };
    zvai::IdsCreateHost host;
    host.async_depth = 1;
    host.source_mode = 2;
    for (const Row& r : rows) {
        idstest::IdsLog log;
        {
            auto rec = zvai::FillBaseCreate(
                m_hndl, r.kind, R"({"base": {}, "batch_size": 4, "use_original_image": 1})",
                OdInfo(), host, "n0");
            ASSERT_TRUE(rec) << r.title;
            const auto* bytes = static_cast<const uint8_t*>(rec.get());
            // The first 16 bytes hold the size and the base pointer, the remaining 112 belong to
            // the kind. ASSERT stops at the first byte that is not zero instead of reporting each
            // one.
            for (size_t at = 16; at < 128; ++at) ASSERT_EQ(0, bytes[at]) << r.title << at;
            const auto* base = static_cast<const zvpipe_create_base_only_t*>(rec.get())->base;
            EXPECT_EQ(r.scene_size, base->scene->byte_size) << r.title;
        }
        EXPECT_TRUE(log.Contains(r.title)) << r.title;
        EXPECT_TRUE(log.Contains("\n    plat.batch_size       : ")) << r.title;
        EXPECT_EQ(r.model_path, log.Contains("\n    model_path            : /models/od"))
            << r.title;
        if (r.own_item) {
            // The stream type prints the host's source mode, 2. The other two items print 0
            // although the text says 4 and 1, because "batch_size" and "use_original_image" beside
            // "base" are not read.
            const std::string value = std::string(r.own_item) == "stream_type" ? "2" : "0";
            char line[64];
            std::snprintf(line, sizeof line, "\n    %-22s: %s", r.own_item, value.c_str());
            EXPECT_TRUE(log.Contains(line)) << r.title;
        }
        EXPECT_EQ(0, Live()) << r.title;
    }
}

}  // namespace

namespace {

// The nine base-only kinds: a node without a "create" entry gets no record, the kind's own
// failure line and nothing left in the handle; with a "scene" entry every kind's scene carries its
// size, the record and its base their 128 bytes, and the summary the platform's batch size.
TEST_F(IdsCreateMemTest, BaseOnlyKindsFailWithTheirOwnTextAndReadTheScene) {
    using K = zvai::IdsCreateKind;
    // The kinds with their failure lines. The inner loop also walks this table to make sure that
    // no other kind's line appears.
    const struct {
        K kind;
        const char* failure;
    } rows[] = {
        {K::kOs, "Failed to fill the os's param!!!"},
        {K::kFuncOcr, "Failed to fill the func_ocr's param!!!"},
        {K::kFuncBa, "Failed to fill the func_ba's param!!!"},
        {K::kIg, "Failed to fill the ig's param!!!"},
        {K::kVqa, "Failed to fill the vqa's param!!!"},
        {K::kAd, "Failed to fill the ad's param!!!"},
        {K::kVlm, "Failed to fill the vlm's param!!!"},
        {K::kKeyPoint, "Failed to fill the keypoint's param!!!"},
        {K::kVotePelk, "Failed to fill the vote_pelk's param!!!"},
    };
    zvai::IdsCreateHost host;
    host.async_depth = 1;
    for (const auto& r : rows) {
        {
            idstest::IdsLog log;
            // One failure leaves three lines, from the general to the particular: the node without
            // an entry, the JSON step that gave nothing, and the kind's own text.
            EXPECT_FALSE(zvai::FillBaseCreate(m_hndl, r.kind, "null", OdInfo(), host, "n0"))
                << r.failure;
            EXPECT_TRUE(log.Contains("Get create param return null, opName: n0")) << r.failure;
            EXPECT_TRUE(log.Contains("Failed to get create param from json!!!")) << r.failure;
            EXPECT_TRUE(log.Contains(r.failure)) << r.failure;
            // Catches a kind that shares another's filler and would report the wrong operator.
            for (const auto& other : rows) {
                if (other.kind != r.kind) {
                    EXPECT_FALSE(log.Contains(other.failure)) << r.failure;
                }
            }
            EXPECT_EQ(0, Live()) << r.failure;
        }
        idstest::IdsLog log;
        // Here "batch_size" sits inside platform_config_ptr and reaches the summary; the same key
        // beside "base" is ignored.
        auto rec = zvai::FillBaseCreate(
            m_hndl, r.kind,
            R"({"base": {"scene": {"func": 3, "sub_func": 7}, "platform_config_ptr": {"batch_size": 4}}})",
            OdInfo(), host, "n0");
        ASSERT_TRUE(rec) << r.failure;
        EXPECT_TRUE(log.Contains("\n    plat.batch_size       : 4")) << r.failure;
        // The summary names the node and the scene's sub function.
        EXPECT_TRUE(
            log.Contains("\n    alg_name              : n0\n    alg_type              : 7\n"))
            << log.text();
        const auto* record = static_cast<const zvpipe_create_base_only_t*>(rec.get());
        EXPECT_EQ(128u, record->byte_size) << r.failure;
        EXPECT_EQ(128u, record->base->byte_size) << r.failure;
        EXPECT_EQ(256u, record->base->scene->byte_size) << r.failure;
        // Released by hand, because the pointer would otherwise live until the end of the round
        // and the count below would still see the record.
        rec.reset();
        EXPECT_EQ(0, Live()) << r.failure;
    }
}

}  // namespace

namespace {

// What the base takes from the host over what the entry says: the source mode replaces the
// entry's stream type, a custom scene type sets the scene's function, and the summary shows the
// depth and object limit the record carries. An entry that is a number or a text is not empty:
// the record is made with its size and nothing read from it.
TEST_F(IdsCreateMemTest, HostOverridesAndEntriesThatAreNoObject) {
    zvai::OpInfo op = OdInfo();
    op.support_multicam = true;
    zvai::IdsCreateHost host;
    host.async_depth = 3;
    host.max_channel_nr = 4;
    host.source_mode = 2;
    // A custom scene type. It replaces the entry's func 3 and sub_func 7 with 8 and 5, the 5 being
    // what remains of 0x1005 after 0x1000.
    host.sub_solu_type = 0x1005;
    {
        idstest::IdsLog log;
        auto rec = zvai::FillBaseCreate(
            m_hndl, zvai::IdsCreateKind::kOd,
            R"({"base": {"max_obj_num": 9, "scene": {"stream_type": 5, "func": 3, "sub_func": 7}}})",
            op, host, "od0");
        ASSERT_TRUE(rec);
        const auto* base = static_cast<const zvpipe_create_od_tag*>(rec.get())->base;
        EXPECT_EQ(2, zvai::SceneWord(*base->scene, zvai::kSceneStreamType));
        EXPECT_EQ(8, base->scene->func);
        EXPECT_EQ(5, base->scene->sub_func);
        // 3 * 4, as several cameras are supported. The object limit below stays the entry's 9,
        // since this host sets none.
        EXPECT_EQ(12, base->max_frame_depth);
        EXPECT_EQ(9, base->max_obj_num);
        // The summary prints the sub function after the host's change, not the 7 of the entry.
        EXPECT_TRUE(log.Contains("\n    alg_type              : 5")) << log.text();
        EXPECT_TRUE(log.Contains("\n    max_obj_num           : 9")) << log.text();
        EXPECT_TRUE(log.Contains("\n    max_frame_depth       : 12")) << log.text();
        // The operator summary prints its flags as 0 or 1.
        EXPECT_TRUE(log.Contains("\n    support_multicam      : 1")) << log.text();
        EXPECT_TRUE(log.Contains("\n    inout_different       : 0\n    bypass                : 0"))
            << log.text();
    }
    // Back to no custom scene, so that the function checked in the loop below stays 0.
    host.sub_solu_type = 0;
    // A number, a text and a filled array are accepted, whereas "null" and "{}" fail in
    // FailedFillsLeaveNothing. What counts is whether the entry is empty, not whether it is an
    // object.
    for (const char* text : {"42", R"("od")", "[1]"}) {
        idstest::IdsLog log;
        auto rec = zvai::FillBaseCreate(m_hndl, zvai::IdsCreateKind::kOd, text, op, host, "od0");
        ASSERT_TRUE(rec) << text;
        const auto* r = static_cast<const zvpipe_create_sensity_t*>(rec.get());
        EXPECT_EQ(128u, r->byte_size) << text;
        EXPECT_EQ(0, r->sensity) << text;
        // The base and the scene are allocated, but their size of 0 shows that nothing was read
        // into them. The stream type is still 2, because it comes from the host.
        EXPECT_EQ(0u, r->base->byte_size) << text;
        EXPECT_EQ(0u, r->base->scene->byte_size) << text;
        EXPECT_EQ(0, r->base->scene->func) << text;
        EXPECT_EQ(2, zvai::SceneWord(*r->base->scene, zvai::kSceneStreamType)) << text;
        EXPECT_TRUE(log.Contains("[od create info]:")) << text;
    }
    EXPECT_EQ(0, Live());
}

}  // namespace
