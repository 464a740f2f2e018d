// The per-camera saved configuration, its use in each frame's information and its replay to
// operators created later.
#include <algorithm>
#include <cstring>

#include "plugins/ids/business/BusinessIDS.h"
#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/test/IdsHostFixture.h"
#include "plugins/ids/business/test/RecordBytes.h"

using idstest::ptr;
using idstest::put;
using idstest::word;

namespace {

using idstest::IdsHostTest;

class IdsCacheTest : public IdsHostTest {
protected:
    void SetUp() override {
        IdsHostTest::SetUp();
        WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}},
                    {"md0", "md", "md", true, {{"base", nlohmann::json::object()}}},
                    {"res0", "res", "integration_op_result_pelk", true}},
                   nlohmann::json::object());
        m_b = MakeDirect();
    }
    void TearDown() override {
        m_b.reset();
        IdsHostTest::TearDown();
    }
    std::vector<uint32_t> FilterIds(int32_t camera) {
        bool found = false;
        std::vector<uint32_t> ids;
        for (const auto& f : m_b->CameraCacheSnapshot(camera, &found).region_filters)
            ids.push_back(static_cast<uint32_t>(
                static_cast<const zvai::zvivs_region_filter_s*>(f.get())->filter_id));
        return ids;
    }
    std::unique_ptr<zvai::BusinessIDS> m_b;
};

zvai::zvivs_region_filter_s RegionFilter(int32_t camera, int32_t id, void* detect) {
    zvai::zvivs_region_filter_s f{};
    f.byte_size = sizeof f;
    f.camera_id = camera;
    f.filter_id = id;
    f.region_detect = detect;
    return f;
}

TEST_F(IdsCacheTest, SavedRecordsReplaceTheirPredecessors) {
    zvai::IdsRegionList regions{};
    regions.region_num = 1;
    regions.regions[0].point_num = 1;
    for (int32_t id : {3, 5, 3}) {
        zvai::zvivs_region_filter_s f = RegionFilter(7, id, &regions);
        ASSERT_TRUE(m_b->SaveRegionFilter(&f).ok());
    }
    EXPECT_EQ((std::vector<uint32_t>{3, 5}), FilterIds(7));
    EXPECT_TRUE(m_log->Contains("update  region param here"));
    zvai::zvivs_region_filter_s zero = RegionFilter(7, 0, nullptr);
    ASSERT_TRUE(m_b->SaveRegionFilter(&zero).ok());
    EXPECT_EQ((std::vector<uint32_t>{0}), FilterIds(7));
    bool found = true;
    m_b->CameraCacheSnapshot(8, &found);
    EXPECT_FALSE(found);  // other cameras untouched
    // Empty lists save empty records; a parameter of another type is refused and saves nothing.
    zvai::IdsSizeFilter rect{};
    rect.camera_id = 7;
    ASSERT_TRUE(m_b->SaveRectFilter(&rect).ok());
    uint8_t line[128] = {};
    ASSERT_TRUE(m_b->SaveLineCfgParam(line, 7).ok());
    uint8_t param[64] = {}, body[64] = {};
    const void* bp = body;
    std::memcpy(param + 16, &bp, sizeof bp);
    const int32_t two = 2;
    std::memcpy(param + 24, &two, 4);
    EXPECT_EQ(zvpipe::kInvalidArgument, m_b->SaveROICfgParam(param, 7).code());
    EXPECT_TRUE(m_log->Contains("Fill AlgParam error,pParam param_type is 2"));
    const zvai::CameraCacheConf c = m_b->CameraCacheSnapshot(7, &found);
    ASSERT_TRUE(c.rect_filter);
    EXPECT_EQ(nullptr, static_cast<const zvai::IdsSizeFilter*>(c.rect_filter.get())->bbox_filter);
    ASSERT_TRUE(c.cali_line);
    EXPECT_FALSE(c.roi);
    uint8_t scene[20] = {};
    const int32_t words[5] = {20, 8196, 9, 4, 6};  // size, code, camera, scene type, sub type
    std::memcpy(scene, words, sizeof words);
    ASSERT_TRUE(m_b->SaveSceneCfg(scene).ok());
    EXPECT_TRUE(m_b->CameraCacheSnapshot(9, &found).scene);
    EXPECT_FALSE(m_b->CameraCacheSnapshot(7, &found).scene);
    // The copy, not the host's record, gives the camera's frames their scene type.
    std::memset(scene, 0, sizeof scene);
    zvpipe::OperatorIO io;
    ASSERT_TRUE(m_b->FillAlgPerFrameCfgUsingExportCfg(&io, Picture(9, 1)).ok());
    const auto* info = static_cast<const zvai::IdsPerFrameInfo*>(io.inputs[0].data.get());
    ASSERT_NE(nullptr, info->pSceneType);
    int32_t got[5] = {};
    std::memcpy(got, info->pSceneType, sizeof got);
    EXPECT_EQ((std::vector<int32_t>{128, 8196, 9, 4, 6}), std::vector<int32_t>(got, got + 5));
}

// A saved region filter owns copies of every part it points to, the compare record with its three
// blocks included; a region of interest with no regions is saved without a region array.
TEST_F(IdsCacheTest, SavedFiltersAndRegionsOwnCopiesOfTheirParts) {
    alignas(8) uint8_t cmp[128] = {}, rect[128] = {}, obj_type[64] = {}, rect_id[64] = {};
    const int32_t words[3] = {11, 12, 13};
    std::memcpy(cmp + 8, &words[0], 4);
    std::memcpy(cmp + 12, &words[1], 4);
    std::memcpy(cmp + 32, &words[2], 4);
    const void* blocks[3] = {rect, obj_type, rect_id};
    std::memcpy(cmp + 16, &blocks[0], sizeof blocks[0]);
    std::memcpy(cmp + 24, &blocks[1], sizeof blocks[1]);
    std::memcpy(cmp + 40, &blocks[2], sizeof blocks[2]);
    rect[127] = 0x21;
    obj_type[63] = 0x22;
    rect_id[63] = 0x23;
    zvai::IdsRegionList mask{};
    mask.region_num = 3;
    mask.regions[9].points[29][1] = 77;  // the block's last coordinate
    zvai::zvivs_region_filter_s f = RegionFilter(4, 1, nullptr);
    f.region_mask = &mask;
    const void* cp = cmp;
    std::memcpy(reinterpret_cast<uint8_t*>(&f) + 32, &cp, sizeof cp);
    ASSERT_TRUE(m_b->SaveRegionFilter(&f).ok());
    bool found = false;
    const auto filters = m_b->CameraCacheSnapshot(4, &found).region_filters;
    ASSERT_EQ(1u, filters.size());
    const auto* saved = static_cast<const zvai::zvivs_region_filter_s*>(filters[0].get());
    EXPECT_EQ(nullptr, saved->region_detect);
    ASSERT_NE(nullptr, saved->region_mask);
    EXPECT_NE(static_cast<const void*>(&mask), saved->region_mask);
    EXPECT_EQ(3u, static_cast<const zvai::IdsRegionList*>(saved->region_mask)->region_num);
    EXPECT_EQ(
        77, static_cast<const zvai::IdsRegionList*>(saved->region_mask)->regions[9].points[29][1]);
    const void* c = ptr(saved, 32);
    ASSERT_NE(nullptr, c);
    EXPECT_NE(static_cast<const void*>(cmp), c);
    EXPECT_EQ((std::vector<int32_t>{128, 11, 12, 13}),
              (std::vector<int32_t>{word(c, 0), word(c, 8), word(c, 12), word(c, 32)}));
    const struct {
        size_t at;
        const void* source;
        size_t last;
        uint8_t value;
    } parts[] = {{16, rect, 127, 0x21}, {24, obj_type, 63, 0x22}, {40, rect_id, 63, 0x23}};
    for (const auto& part : parts) {
        const auto* copy = static_cast<const uint8_t*>(ptr(c, part.at));
        ASSERT_NE(nullptr, copy) << part.at;
        EXPECT_NE(part.source, static_cast<const void*>(copy)) << part.at;
        EXPECT_EQ(part.value, copy[part.last]) << part.at;
    }
    // No regions in the list: an empty region of interest, saved.
    uint8_t param[64] = {}, body[64] = {};
    zvai::IdsRegionList none{};
    const void* lp = &none;
    std::memcpy(body + 8, &lp, sizeof lp);
    const void* bp = body;
    std::memcpy(param + 16, &bp, sizeof bp);
    const int32_t three = 3;
    std::memcpy(param + 24, &three, 4);
    ASSERT_TRUE(m_b->SaveROICfgParam(param, 4).ok());
    const auto roi = m_b->CameraCacheSnapshot(4, &found).roi;
    ASSERT_TRUE(roi);
    EXPECT_EQ(128, word(roi.get(), 0));
    EXPECT_EQ(0, word(roi.get(), 16));
    EXPECT_EQ(nullptr, ptr(roi.get(), 8));
}

TEST_F(IdsCacheTest, FramesTakeTheSavedFiltersInPixels) {
    uint8_t box[128] = {};
    const int32_t v[4] = {100, 200, 300, 400};
    std::memcpy(box + 4, v, sizeof v);
    zvai::IdsSizeFilter rect{};
    rect.camera_id = 2;
    rect.bbox_num = 1;
    rect.bbox_filter = box;
    ASSERT_TRUE(m_b->SaveRectFilter(&rect).ok());
    zvai::IdsRegionList saved{};
    saved.region_num = 1;
    saved.regions[0].point_num = 3;
    const int16_t pts[3][2] = {{1023, 1023}, {1024, 1024}, {512, 0}};
    std::memcpy(saved.regions[0].points, pts, sizeof pts);
    zvai::zvivs_region_filter_s f = RegionFilter(2, 4, &saved);
    ASSERT_TRUE(m_b->SaveRegionFilter(&f).ok());
    // The frame's own region filter hides the saved ones; the size filter still comes.
    zvai::IdsRegionList own{};
    own.region_num = 1;
    own.regions[0].point_num = 1;
    own.regions[0].points[0][0] = 512;
    zvai::zvivs_region_filter_s frame_filter = RegionFilter(2, 8, &own);
    zvivs_vds_per_frame_cfg_t cfg{};
    cfg.type = ZVIVS_PER_FRAME_CFG_TYPE;
    struct Case {
        void* per_frame_filter;
        int32_t filter_id;
    };
    for (const Case c : {Case{nullptr, 4}, Case{&frame_filter, 8}}) {
        cfg.region_filter = c.per_frame_filter;
        zvivs_pic_v2_t* p = Picture(2, 1);
        p->per_frame_cfg = &cfg;
        zvpipe::OperatorIO io;
        ASSERT_TRUE(m_b->FillAlgPerFrameCfgUsingExportCfg(&io, p).ok());
        ASSERT_EQ(1u, io.inputs.size());
        const auto* info = static_cast<const zvai::IdsPerFrameInfo*>(io.inputs[0].data.get());
        ASSERT_EQ(1, info->region_filter_num);
        const auto* rf = static_cast<const zvai::zvivs_region_filter_s*>(info->region_filter);
        EXPECT_EQ(c.filter_id, rf->filter_id);
        if (c.filter_id == 4) {
            const auto* r = static_cast<const zvai::IdsRegionList*>(rf->region_detect);
            EXPECT_EQ(1918, r->regions[0].points[0][0]);
            EXPECT_EQ(1079, r->regions[0].points[0][1]);
            EXPECT_EQ(1919, r->regions[0].points[1][0]);
            EXPECT_EQ(1079, r->regions[0].points[1][1]);
            EXPECT_EQ(960, r->regions[0].points[2][0]);
            EXPECT_EQ(0, r->regions[0].points[2][1]);
            EXPECT_NE(static_cast<const void*>(&saved), rf->region_detect);
        }
        const auto* size = static_cast<const zvai::IdsSizeFilter*>(info->pSizeFilter);
        ASSERT_NE(nullptr, size);
        int32_t got[4];
        std::memcpy(got, size->bbox_filter + 4, sizeof got);
        EXPECT_EQ((std::vector<int32_t>{188, 375, 316, 422}), std::vector<int32_t>(got, got + 4));
    }
    // The frame's own filter is logged block by block, in pixels.
    EXPECT_TRUE(
        m_log->Contains("Construct region filter : region_detect region_nr1 region[0] "
                        "point_num1 (960,0)"));
    EXPECT_FALSE(m_log->Contains("Construct region filter : region_mask"));
    EXPECT_TRUE(m_log->Contains("spRectFiltInfo = "));
    // A camera with nothing saved and no frame configuration: only the byte size.
    zvpipe::OperatorIO io;
    ASSERT_TRUE(m_b->FillAlgPerFrameCfgUsingExportCfg(&io, Picture(3, 1)).ok());
    const auto* info = static_cast<const zvai::IdsPerFrameInfo*>(io.inputs[0].data.get());
    EXPECT_EQ(128u, info->byte_size);
    EXPECT_EQ(nullptr, info->region_filter);
    EXPECT_EQ(nullptr, info->pSizeFilter);
}

TEST_F(IdsCacheTest, ASavedRegionOfInterestIsReplayedToAnOperatorCreatedLater) {
    uint8_t param[64] = {}, body[64] = {};
    zvai::IdsRegionList list{};
    list.region_num = 2;
    list.regions[1].point_num = 4;
    const void* lp = &list;
    std::memcpy(body + 8, &lp, sizeof lp);
    const int32_t camera = 5, three = 3;
    std::memcpy(body + 24, &camera, 4);
    const void* bp = body;
    std::memcpy(param + 16, &bp, sizeof bp);
    std::memcpy(param + 24, &three, 4);
    ASSERT_TRUE(m_b->SaveROICfgParam(param, 5).ok());
    zvai::BusinessOpActive active;
    active.op_name = "md0";
    active.camera_id = 5;
    std::vector<zvai::BusinessOpOption> options;
    bool supported = false;
    ASSERT_TRUE(m_b->PostCreateV2(active, options, supported).ok());
    EXPECT_TRUE(supported);
    EXPECT_EQ(1, m_b->OpExistState("md0"));
    ASSERT_EQ(1u, options.size());
    EXPECT_EQ(2, options[0].type);
    EXPECT_EQ(9, options[0].ctrl.cmd);
    const auto* roi = static_cast<const uint8_t*>(options[0].ctrl.op_param.get());
    int32_t n = 0;
    std::memcpy(&n, roi + 16, 4);
    EXPECT_EQ(2, n);
    const uint8_t* regions = nullptr;
    std::memcpy(&regions, roi + 8, sizeof regions);
    uint32_t points = 0;
    std::memcpy(&points, regions + 256 + 24, 4);
    EXPECT_EQ(4u, points);
    for (int i = 0; i < 2; ++i) {  // each entry: size, 0, 1, the body's camera, 0, 1
        int32_t head[6] = {};
        std::memcpy(head, regions + 256 * i, sizeof head);
        EXPECT_EQ((std::vector<int32_t>{256, 0, 1, 5, 0, 1}), std::vector<int32_t>(head, head + 6))
            << i;
    }
    // Destroying the operator empties what it was given; the next creation gets nothing.
    ASSERT_TRUE(m_b->PostDestroy(active, options).ok());
    EXPECT_EQ(0, m_b->OpExistState("md0"));
    options.clear();
    ASSERT_TRUE(m_b->PostCreateV2(active, options, supported).ok());
    EXPECT_TRUE(options.empty());
}

// A destroyed operator empties, for its camera only, the saved members of its own category; the
// other members and the other cameras keep theirs for the operators that are still there.
TEST_F(IdsHostTest, ADestroyedOperatorEmptiesOnlyItsCategorysSavedMembers) {
    WriteGraph({{"ot0", "ot", "ot", false},
                {"ad0", "adapter_pelk", "adapter_pelk", false},
                {"tba0", "tba", "tba", false},
                {"md0", "md", "md", false},
                {"oc0", "oc", "oc", false},
                {"ocr0", "func_ocr", "func_ocr", false},
                {"od0", "od", "od", false}},
               nlohmann::json::object());
    auto b = MakeDirect();
    struct Case {
        const char* op;
        const char* emptied;  // letters of the members emptied: f filters, r rect, h heat map,
                              // s sensitivity, i region of interest, c calibration line
    };
    const Case cases[] = {{"ot0", "s"}, {"ad0", "frs"}, {"tba0", "h"}, {"md0", "i"},
                          {"oc0", "i"}, {"ocr0", "ic"}, {"od0", ""}};
    auto fill = [](zvai::CameraCacheConf& c) {
        c.region_filters = {std::make_shared<int>(1), std::make_shared<int>(2)};
        c.rect_filter = c.heat_map = c.sensitivity = c.roi = c.cali_line = c.scene =
            std::make_shared<int>(3);
    };
    for (const Case& c : cases) {
        b->UpdateCameraCache(4, fill);
        b->UpdateCameraCache(6, fill);
        zvai::BusinessOpActive active;
        active.op_name = c.op;
        active.camera_id = 4;
        std::vector<zvai::BusinessOpOption> options;
        ASSERT_TRUE(b->PostDestroy(active, options).ok()) << c.op;
        EXPECT_TRUE(options.empty()) << c.op;
        EXPECT_EQ(0, b->OpExistState(c.op)) << c.op;
        bool found = false;
        const zvai::CameraCacheConf conf = b->CameraCacheSnapshot(4, &found);
        ASSERT_TRUE(found) << c.op;
        std::string emptied;
        if (conf.region_filters.empty()) emptied += 'f';
        if (!conf.rect_filter) emptied += 'r';
        if (!conf.heat_map) emptied += 'h';
        if (!conf.sensitivity) emptied += 's';
        if (!conf.roi) emptied += 'i';
        if (!conf.cali_line) emptied += 'c';
        std::sort(emptied.begin(), emptied.end());
        std::string want = c.emptied;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, emptied) << c.op;
        EXPECT_TRUE(conf.scene) << c.op;
        const zvai::CameraCacheConf other = b->CameraCacheSnapshot(6, &found);
        EXPECT_TRUE(other.sensitivity && other.heat_map && other.roi && other.cali_line &&
                    other.rect_filter && other.region_filters.size() == 2)
            << c.op;
    }
}

}  // namespace
