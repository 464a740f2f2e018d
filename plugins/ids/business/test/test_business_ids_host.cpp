// The business operator driven by the real AI host and pipeline.
#include <algorithm>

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
    ASSERT_EQ(14, info.depend.count);
    const zvai::DependEntry last = info.depend.entries[13];
    EXPECT_EQ(52, last.id);
    EXPECT_EQ(0x02000000u, last.version);
    EXPECT_EQ(1, info.depend.entries[0].id);
    EXPECT_EQ(0x09010000u, info.depend.entries[0].version);
}

TEST_F(IdsHostTest, CreationRecordsCarryTheNodeGraphAndHostSettings) {
    WriteGraph({{"od0", "od", "od", true, {{"base", {{"max_obj_num", 50}}}, {"sensity", 7}}},
                {"res0", "res", "integration_op_result_pelk", true}},
               {{"max_obj_num", 40}});
    Create(/*host_max_obj=*/30);
    std::vector<idstest::StubCreate> created;
    {
        std::lock_guard<std::mutex> lock(Stubs().mutex);
        created = Stubs().created;
    }
    ASSERT_EQ(2u, created.size());
    auto od = std::find_if(created.begin(), created.end(), [](const auto& c) { return c.type == "od"; });
    ASSERT_NE(created.end(), od);
    uint32_t size = 0;
    int32_t sensity = 0;
    std::memcpy(&size, od->record.data(), 4);
    std::memcpy(&sensity, od->record.data() + 16, 4);
    EXPECT_EQ(128u, size);
    EXPECT_EQ(7, sensity);
    EXPECT_EQ(128u, od->base.byte_size);
    EXPECT_EQ(30, od->base.max_obj_num);  // the host's maximum wins over the node's 50
    EXPECT_EQ(2 * 16, od->base.max_frame_depth);  // async depth x channels for a multi-camera node
    EXPECT_EQ(m_root->path() + "/model/od", od->model_path);
    auto res = std::find_if(created.begin(), created.end(), [](const auto& c) { return c.type == "res"; });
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
                {"res0", "res", "integration_op_result_pelk", true}},
               {{"loglevel", 15}}, /*max_camera_count=*/2);
    Create();
    EXPECT_TRUE(CreatedOf("ot").empty());  // per-camera operators wait for their camera
    ASSERT_EQ(0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(7, 1))));
    ASSERT_EQ(1u, CreatedOf("ot").size());
    EXPECT_EQ(1920u, CreatedOf("ot")[0].image_width);
    EXPECT_EQ(1080u, CreatedOf("ot")[0].image_height);
    ASSERT_EQ(0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(7, 2))));
    EXPECT_EQ(1u, CreatedOf("ot").size());  // same size: nothing
    ASSERT_EQ(0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(7, 3, 1280, 720))));
    ASSERT_EQ(2u, CreatedOf("ot").size());
    EXPECT_EQ(1280u, CreatedOf("ot")[1].image_width);
    EXPECT_EQ(720u, CreatedOf("ot")[1].image_height);
    ASSERT_EQ(0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(8, 1))));
    EXPECT_EQ(3u, CreatedOf("ot").size());
    // A third camera on a graph of two: logged, and the instance goes on with the others.
    m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(9, 1)));
    EXPECT_TRUE(m_log->Contains("Failed to Attach CameraId!!!"));
    EXPECT_EQ(3u, CreatedOf("ot").size());
    ASSERT_EQ(0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(7, 4, 1280, 720))));
    DrainResults(m_pictures.size());
    for (const auto& p : m_pictures) EXPECT_EQ(1u, idstest::Released().Times(p.get()));
}

}  // namespace
