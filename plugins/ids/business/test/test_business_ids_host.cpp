// The business operator driven by the real AI host and pipeline.
#include <algorithm>
#include <utility>
#include <vector>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ids/business/BusinessIDS.h"
#include "plugins/ids/business/test/IdsHostFixture.h"
#include "plugins/ids/host/BusinessOp.h"

namespace {

using idstest::IdsHostTest;
using idstest::NodeSpec;
using idstest::Stubs;

TEST_F(IdsHostTest, RegisteredWithTheStaticInformationTheHostChecks) {
    auto made = zvai::CreateBusinessOpByName("BusinessIDS");
    ASSERT_TRUE(made.ok()) << made.status().ToString();
    EXPECT_NE(nullptr, dynamic_cast<zvai::BusinessIDS*>(made.value().get()));
    zvai::BusinessStaticInfo info{};
    auto filled = zvai::BusinessStaticInfoRegistry::Global()->CreateByName("BusinessIDS", &info);
    ASSERT_TRUE(filled.ok());
    EXPECT_EQ(0, filled.value());
    EXPECT_EQ(0x12000000u, info.business_version);
    EXPECT_EQ(0x09000000u, info.pipeline_version);
    EXPECT_EQ(8, info.depend.own_id);
    EXPECT_EQ(0x12000000u, info.depend.own_version);
    // Every entry, in order: the host's check looks for the operator-IO interface (52) among
    // them, and the runtime's version query answers this same table.
    const std::vector<std::pair<int32_t, uint32_t>> want = {
        {1, 0x09010000u},  {2, 0x09030000u},  {3, 0x08030000u},  {4, 0x07050000u},
        {5, 0x09000000u},  {6, 0x0A000000u},  {7, 0x08000000u},  {10, 0x07020000u},
        {11, 0x03000000u}, {12, 0x07020000u}, {16, 0x07000000u}, {17, 0x06000000u},
        {21, 0x08000000u}, {52, 0x02000000u}};
    ASSERT_EQ(static_cast<int32_t>(want.size()), info.depend.count);
    ASSERT_NE(nullptr, info.depend.entries);
    std::vector<std::pair<int32_t, uint32_t>> got;
    for (int32_t i = 0; i < info.depend.count; ++i)
        got.emplace_back(info.depend.entries[i].id, info.depend.entries[i].version);
    EXPECT_EQ(want, got);
}

TEST_F(IdsHostTest, CreationRecordsCarryTheNodeGraphAndHostSettings) {
    WriteGraph({{"od0",
                 "od",
                 "od",
                 true,
                 {{"base", {{"max_obj_num", 50}, {"platform_config_ptr", {{"batch_size", 4}}}}},
                  {"sensity", 7}}},
                {"res0", "res", "integration_op_result_pelk", true}},
               {{"max_obj_num", 40}});
    Create(/*host_max_obj=*/30);
    std::vector<idstest::StubCreate> created;
    {
        std::lock_guard<std::mutex> lock(Stubs().mutex);
        created = Stubs().created;
    }
    ASSERT_EQ(2u, created.size());
    auto od =
        std::find_if(created.begin(), created.end(), [](const auto& c) { return c.type == "od"; });
    ASSERT_NE(created.end(), od);
    uint32_t size = 0;
    int32_t sensity = 0;
    std::memcpy(&size, od->record.data(), 4);
    std::memcpy(&sensity, od->record.data() + 16, 4);
    EXPECT_EQ(128u, size);
    EXPECT_EQ(7, sensity);
    EXPECT_EQ(128u, od->base.byte_size);
    EXPECT_EQ(30, od->base.max_obj_num);          // the host's maximum wins over the node's 50
    EXPECT_EQ(2 * 16, od->base.max_frame_depth);  // async depth x channels for a multi-camera node
    EXPECT_EQ(m_root->path() + "/model/od", od->model_path);
    EXPECT_EQ(112u, od->plat.byte_size);
    EXPECT_EQ(4u, od->plat.device[1]);  // the batch size
    EXPECT_TRUE(m_log->Contains("plat.batch_size"));
    auto res =
        std::find_if(created.begin(), created.end(), [](const auto& c) { return c.type == "res"; });
    ASSERT_NE(created.end(), res);
    EXPECT_EQ(40, res->base.max_obj_num);  // the business configuration's limit
    EXPECT_NE(nullptr, res->host_create);
}

}  // namespace

namespace {

std::vector<idstest::StubCreate> CreatedOf(const std::string& type) {
    std::lock_guard<std::mutex> lock(Stubs().mutex);
    std::vector<idstest::StubCreate> out;
    for (const auto& c : Stubs().created)
        if (c.type == type) out.push_back(c);
    return out;
}

TEST_F(IdsHostTest, ACameraCreatesItsOperatorsAtItsPictureSizeAndAgainWhenTheSizeChanges) {
    WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}},
                {"ot0", "ot", "ot", false, {{"base", nlohmann::json::object()}}},
                {"oc0", "oc", "oc", false, {{"base", nlohmann::json::object()}}},
                {"res0", "res", "integration_op_result_pelk", true}},
               {{"loglevel", 15}}, /*max_camera_count=*/2);
    Create();
    EXPECT_TRUE(CreatedOf("ot").empty());  // per-camera operators wait for their camera
    EXPECT_TRUE(CreatedOf("oc").empty());
    ASSERT_EQ(
        0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(7, 1))));
    ASSERT_EQ(1u, CreatedOf("ot").size());
    EXPECT_EQ(1920u, CreatedOf("ot")[0].image_width);
    EXPECT_EQ(1080u, CreatedOf("ot")[0].image_height);
    ASSERT_EQ(
        0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(7, 2))));
    EXPECT_EQ(1u, CreatedOf("ot").size());  // same size: nothing
    ASSERT_EQ(0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(
                                                  Picture(7, 3, 1280, 720))));
    ASSERT_EQ(2u, CreatedOf("ot").size());
    EXPECT_EQ(1280u, CreatedOf("ot")[1].image_width);
    EXPECT_EQ(720u, CreatedOf("ot")[1].image_height);
    // An existing classifier keeps its instance over a size change; the tracker is made again.
    EXPECT_EQ(1u, CreatedOf("oc").size());
    ASSERT_EQ(
        0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(8, 1))));
    EXPECT_EQ(3u, CreatedOf("ot").size());
    // A third camera on a graph of two: logged, and the instance goes on with the others.
    m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(9, 1)));
    EXPECT_TRUE(m_log->Contains("Failed to Attach CameraId!!!"));
    EXPECT_EQ(3u, CreatedOf("ot").size());
    ASSERT_EQ(0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(
                                                  Picture(7, 4, 1280, 720))));
    DrainResults(m_pictures.size());
    for (const auto& p : m_pictures) EXPECT_EQ(1u, idstest::Released().Times(p.get()));
}

size_t ControlsOf(const std::string& type, int32_t cmd) {
    std::lock_guard<std::mutex> lock(Stubs().mutex);
    return static_cast<size_t>(
        std::count(Stubs().controls.begin(), Stubs().controls.end(), std::make_pair(type, cmd)));
}

// Pictures handed in as data: a per-camera text reader is created on its camera's first picture
// and given the video information beside it; once it exists a changed format leaves it standing
// and only sends the new video information.
TEST_F(IdsHostTest, PicturesAsDataCreateTheTextReaderAndGiveItTheVideoInformation) {
    WriteGraph({{"ocr0", "oc", "func_ocr", false, {{"base", nlohmann::json::object()}}},
                {"res0", "res", "integration_op_result_pelk", true}},
               nlohmann::json::object());
    Create();
    ASSERT_EQ(0,
              m_handle->PutData(m_handle, reinterpret_cast<const zvivs_input_tag*>(Picture(7, 1))));
    EXPECT_EQ(1u, CreatedOf("oc").size());
    EXPECT_EQ(1u, ControlsOf("oc", 15));
    ASSERT_EQ(0, m_handle->PutData(
                     m_handle, reinterpret_cast<const zvivs_input_tag*>(Picture(7, 2, 1280, 720))));
    EXPECT_EQ(1u, CreatedOf("oc").size());
    EXPECT_EQ(2u, ControlsOf("oc", 15));
    EXPECT_TRUE(m_log->Contains("Skip to rebuild the alg, opName: ocr0"));
    DrainResults(m_pictures.size());
}

// Multi-data records: each item's camera is read where its kind keeps it (audio at byte 200, an
// infrared image at byte 36), and a camera attached by one item is known to the others.
TEST_F(IdsHostTest, MultiDataItemsNameTheirCameraWhereTheirKindKeepsIt) {
    WriteGraph({{"ot0", "ot", "ot", false, {{"base", nlohmann::json::object()}}},
                {"res0", "res", "integration_op_result_pelk", true}},
               {{"input_type", 2}});
    Create();
    struct Item {
        int32_t type;
        size_t camera_at;
        int32_t camera;
        size_t created;  // "ot" instances after the record
    };
    const Item items[] = {{zvai::kIdsDataAudio, 200, 1, 1},
                          {zvai::kIdsDataIr, 36, 1, 1},
                          {zvai::kIdsDataIr, 36, 2, 2}};
    uint8_t payload[3][256] = {};
    // Each record ends with a picture of the item's camera, for the operators to work on: the
    // camera is known by then.
    zvai::IdsInputItem item[3][2]{};
    zvai::IdsInputRecord rec[3]{};
    for (int i = 0; i < 3; ++i) {
        std::memcpy(payload[i] + items[i].camera_at, &items[i].camera, sizeof items[i].camera);
        item[i][0].data_type = items[i].type;
        item[i][0].data_ptr = payload[i];
        item[i][1].data_type = zvai::kIdsDataPicture;
        item[i][1].data_ptr = Picture(items[i].camera, static_cast<uint32_t>(i));
        rec[i].byte_size = sizeof rec[i];
        rec[i].num = 2;
        rec[i].data_pool = item[i];
        ASSERT_EQ(0,
                  m_handle->PutData(m_handle, reinterpret_cast<const zvivs_input_tag*>(&rec[i])));
        EXPECT_EQ(items[i].created, CreatedOf("ot").size()) << i;
    }
    EXPECT_TRUE(m_log->Contains("New camera_id is attached, camera_id : 1"));
    EXPECT_TRUE(m_log->Contains("New channel is attached, channel_id : 2"));
    DrainResults(3);
    for (const auto& r : rec) EXPECT_EQ(1u, idstest::Released().Times(&r));
}

}  // namespace

namespace {

TEST_F(IdsHostTest, PerTypeSkippingCountsFramesPerCamera) {
    WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}},
                {"oc0", "oc", "oc", true, {{"base", nlohmann::json::object()}}},
                {"res0", "res", "integration_op_result_pelk", true}},
               {{"skip_op_conf", {{"oc", 3}}}});
    Create();
    for (uint32_t i = 1; i <= 9; ++i) {
        for (int32_t camera : {1, 2})
            ASSERT_EQ(0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(
                                                          Picture(camera, i))));
    }
    DrainResults(18);
    for (int32_t camera : {1, 2}) {
        std::vector<int32_t> oc, od;
        for (const auto& f : Stubs().FramesOf("oc"))
            if (f.camera == camera) oc.push_back(f.frame);
        for (const auto& f : Stubs().FramesOf("od"))
            if (f.camera == camera) od.push_back(f.frame);
        std::sort(oc.begin(), oc.end());
        EXPECT_EQ((std::vector<int32_t>{3, 6, 9}), oc) << "camera " << camera;
        EXPECT_EQ(9u, od.size()) << "camera " << camera;
    }
    EXPECT_EQ(18u, Stubs().FramesOf("res").size());
}

// A per-frame configuration of the host: detections and one rule.
struct FrameCfg {
    zvivs_vds_per_frame_cfg_t cfg{};
    zvai::zvivs_vds_per_frame_cfg_detect_t det[2]{};
    zvai::IdsRuleSet rules{};
    zvivs_rule_cfg_t rule{};
    uint8_t base[160] = {};
    uint8_t func[64] = {};
    FrameCfg() {
        cfg.byte_size = sizeof cfg;
        cfg.type = ZVIVS_PER_FRAME_CFG_TYPE;
        cfg.ext_objs = det;
        cfg.ext_obj_nr = 2;
        for (int i = 0; i < 2; ++i) {
            det[i].type = 1;
            det[i].conf = 90;
            det[i].id = i + 1;
            det[i].rect[2] = det[i].rect[3] = 100;
        }
        rule.base_type = 1;
        rule.function_nr = 1;
        rule.base_info = base;
        rule.function_info_ptr[0] = func;
        const int32_t head[2] = {64, 70000};
        std::memcpy(func, head, sizeof head);
        rules.rule = &rule;
        rules.num = 1;
        cfg.rules = &rules;
    }
};

int64_t LiveBlocks(const char* name) {
    uint32_t n = 0;
    ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
    std::vector<ZVIVS_SDK_Utils_MemStat> v(n);
    ZVIVS_SDK_Utils_Mem_GetDebugStats(v.data(), &n);
    for (uint32_t i = 0; i < n; ++i)
        if (v[i].name && std::string(name) == v[i].name)
            return int64_t{v[i].allocCnt} - v[i].freeCnt;
    return -1;
}

TEST_F(IdsHostTest, TenThousandPicturesWithFrameRecordsGiveEveryBlockAndPictureBack) {
    WriteGraph({{"od0",
                 "od",
                 "od",
                 true,
                 {{"base", nlohmann::json::object()}},
                 {"integration_io_article.od_out", "integration_io_article.rule_cfg",
                  "integration_io_article.per_frame_info"}},
                {"ot0", "ot", "ot", false, {{"base", nlohmann::json::object()}}},
                {"res0", "res", "integration_op_result_pelk", true}},
               {{"convert_per_frame_obj", true}, {"loglevel", 1}}, /*max_camera_count=*/3);
    Create();
    for (const char* module : {"IDS", "PIPE", "AI"})
        zvpipe::SetModuleLogLevel(module, 1);  // errors only
    const int64_t before = LiveBlocks("business_ids");
    ASSERT_GE(before, 0);
    FrameCfg cfg;  // only read by the business operator, so every picture may share it
    constexpr uint32_t kPictures = 10000;
    for (uint32_t i = 0; i < kPictures; ++i) {
        zvivs_pic_v2_t* p = Picture(static_cast<int32_t>(i % 3), i);
        p->per_frame_cfg = &cfg.cfg;
        ASSERT_EQ(0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(p)));
    }
    DrainResults(kPictures);
    size_t twice = 0;
    for (const auto& p : m_pictures) twice += idstest::Released().Times(p.get()) != 1;
    EXPECT_EQ(0u, twice);
    // The frames' records all went back; what creation holds stays as it was.
    EXPECT_EQ(before, LiveBlocks("business_ids"));
    EXPECT_EQ(kPictures, Stubs().FramesOf("od").size());
    for (const auto& f : Stubs().FramesOf("od")) {
        ASSERT_EQ(2, f.od_num);
        ASSERT_EQ(1, f.rule_num);
        ASSERT_EQ(4u, f.inputs.size());
    }
}

}  // namespace
