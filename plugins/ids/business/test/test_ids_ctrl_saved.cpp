#include <cstring>

#include "plugins/ids/business/test/IdsCtrlTest.h"
#include "plugins/ids/host/IdsFrameRecords.h"

namespace {

using idstest::HostRec;
using idstest::IdsCtrlTest;
using idstest::Opt;
using idstest::Summary;
using zvai::BusinessOpOption;

TEST_F(IdsCtrlTest, SavedRegionFiltersHeatMapsAndCompareLinesReachTheirOperators) {
    Build(idstest::AllNodes(), {{"od0", {13}}, {"func_ocr0", {4005}}});
    // Region filters: one per identifier, each sent; identifier 0 clears the camera's list.
    auto filter = [](int32_t id) {
        zvai::zvivs_region_filter_s f{};
        f.byte_size = sizeof f;
        f.camera_id = 1;
        f.filter_id = id;
        return f;
    };
    zvai::zvivs_region_filter_s f1 = filter(1), f2 = filter(2), f0 = filter(0);
    std::vector<BusinessOpOption> list = Ctrl(8194, &f1);
    EXPECT_EQ((std::vector<Opt>{{1, "od0", 0}, {2, "od0", 13}}), Summary(list));
    Created("od", 1);
    list = Ctrl(8194, &f2);
    ASSERT_EQ((std::vector<Opt>{{2, "od0", 13}, {2, "od0", 13}}), Summary(list));
    const auto saved = m_biz->CameraCacheSnapshot(1, nullptr).region_filters;
    ASSERT_EQ(2u, saved.size());
    EXPECT_EQ(saved[0].get(), list[0].ctrl.op_param.get());
    EXPECT_EQ(saved[1].get(), list[1].ctrl.op_param.get());
    EXPECT_EQ(1u, Summary(Ctrl(8194, &f0)).size());
    // A sent filter stays with its option after the camera's list has dropped it.
    {
        const std::vector<BusinessOpOption> held = Ctrl(8194, &f0);
        const std::weak_ptr<void> record = m_biz->CameraCacheSnapshot(1, nullptr).region_filters[0];
        Ctrl(8194, &f0);
        ASSERT_EQ(1u, held.size());
        EXPECT_FALSE(record.expired());
        EXPECT_EQ(record.lock().get(), held[0].ctrl.op_param.get());
    }

    // Heat map for a tba operator not created yet: kept, and sent once it is created.
    HostRec<32> heat;
    heat.I32(8, 3).I32(12, 1);
    EXPECT_TRUE(Ctrl(8202, heat.get()).empty());
    ASSERT_NE(nullptr, m_biz->CameraCacheSnapshot(1, nullptr).heat_map);
    std::vector<BusinessOpOption> replay = Replay("tba0", 1);
    ASSERT_EQ((std::vector<Opt>{{2, "tba0", 6012}}), Summary(replay));
    EXPECT_EQ(3, idstest::Word(replay[0].ctrl.op_param, 12));
    // Once it exists the heat map goes to it directly and is not kept: a re-creation gets the
    // one saved before.
    HostRec<32> later;
    later.I32(8, 7).I32(12, 1);
    list = Ctrl(8202, later.get());
    ASSERT_EQ((std::vector<Opt>{{2, "tba0", 6012}}), Summary(list));
    EXPECT_EQ(7, idstest::Word(list[0].ctrl.op_param, 12));
    EXPECT_EQ(3, idstest::Word(m_biz->CameraCacheSnapshot(1, nullptr).heat_map, 12));
    replay = Replay("tba0", 1);
    ASSERT_EQ((std::vector<Opt>{{2, "tba0", 6012}}), Summary(replay));
    EXPECT_EQ(3, idstest::Word(replay[0].ctrl.op_param, 12));

    // Compare lines for a func_ocr operator not created: saved, no option; sent on creation.
    HostRec<8> line;
    HostRec<24> lines;
    lines.I32(8, 1).I32(12, 1).Ptr(16, line.get());
    EXPECT_TRUE(Ctrl(8237, lines.get()).empty());
    ASSERT_NE(nullptr, m_biz->CameraCacheSnapshot(1, nullptr).cali_line);
    replay = Replay("func_ocr0", 1);
    EXPECT_EQ((std::vector<Opt>{{2, "func_ocr0", 4005}}), Summary(replay));
    lines.I32(12, 0);
    const size_t mark = LogMark();
    EXPECT_TRUE(Ctrl(8237, lines.get()).empty());
    EXPECT_TRUE(m_log->Contains("lineFilter compare_line_num is 0 or cmd_param is null!!!"));
    EXPECT_EQ(1u, FailedStepsSince(mark));
    EXPECT_EQ(1u, m_log->Count("Failed to FillCompareLineParamCfg!!!"));
}

// Without a heat-map receiver or a compare-line supporter the step fails (the command still answers
// OK) and nothing is saved.
TEST_F(IdsCtrlTest, HeatMapAndCompareLinesWithoutTheirReceivers) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    Build({{"od0", "od", "od", true, base}}, {});
    HostRec<32> heat;
    heat.I32(8, 3).I32(12, 1);
    size_t mark = LogMark();
    EXPECT_TRUE(Ctrl(8202, heat.get()).empty());
    EXPECT_TRUE(m_log->Contains("camera 1's tba opName is empty!!!"));
    EXPECT_EQ(1u, FailedStepsSince(mark));
    EXPECT_EQ(nullptr, m_biz->CameraCacheSnapshot(1, nullptr).heat_map);
    HostRec<8> line;
    HostRec<24> lines;
    lines.I32(8, 1).I32(12, 1).Ptr(16, line.get());
    mark = LogMark();
    EXPECT_TRUE(Ctrl(8237, lines.get()).empty());
    EXPECT_TRUE(m_log->Contains(
        "Can't find alg support cmd: SET_CALI_LINE, please check the alg_config's control array!"));
    EXPECT_EQ(1u, FailedStepsSince(mark));
    EXPECT_EQ(nullptr, m_biz->CameraCacheSnapshot(1, nullptr).cali_line);
}

// A text reader created for a camera gets its saved region of interest and then its compare lines;
// a classifier serving every camera gets no region; the reader's destruction forgets both.
TEST_F(IdsCtrlTest, ATextReaderGetsItsSavedRegionAndLinesOnCreation) {
    Build(idstest::AllNodes(), {});
    HostRec<256> regions;
    regions.I32(0, 1).I32(4, 3);
    HostRec<64> body;
    body.Ptr(8, regions.get()).I32(24, 1);
    HostRec<128> param;
    param.Ptr(16, body.get()).I32(24, 3);
    ASSERT_TRUE(m_biz->SaveROICfgParam(param.get(), 1).ok());
    HostRec<8> line;
    HostRec<24> lines;
    lines.I32(8, 1).I32(12, 1).Ptr(16, line.get());
    ASSERT_TRUE(m_biz->SaveLineCfgParam(lines.get(), 1).ok());
    const zvai::CameraCacheConf saved = m_biz->CameraCacheSnapshot(1, nullptr);
    const std::vector<BusinessOpOption> replay = Replay("func_ocr0", 1);
    ASSERT_EQ((std::vector<Opt>{{2, "func_ocr0", 9}, {2, "func_ocr0", 4005}}), Summary(replay));
    EXPECT_EQ(saved.roi.get(), replay[0].ctrl.op_param.get());
    EXPECT_EQ(saved.cali_line.get(), replay[1].ctrl.op_param.get());
    EXPECT_TRUE(Replay("oc0", 1).empty());
    zvai::BusinessOpActive gone;
    gone.op_name = "func_ocr0";
    gone.camera_id = 1;
    std::vector<BusinessOpOption> none;
    ASSERT_TRUE(m_biz->PostDestroy(gone, none).ok());
    EXPECT_TRUE(Replay("func_ocr0", 1).empty());
}

// What a failing translation leaves in the list, and the translations that activate or refuse
// operators not created yet.
TEST_F(IdsCtrlTest, FailuresKeepTheOptionsMadeBeforeThem) {
    Build(idstest::AllNodes(), {{"oc0", {1013, 6018}}, {"ad0", {18001}}, {"vqa0", {12001}}});
    Created("od", 1);
    HostRec<2048> r;
    r.I32(8, 1).I32(12, 0);
    // Image type: "od" is created, "tba" is not.
    size_t mark = LogMark();
    EXPECT_EQ((std::vector<Opt>{{2, "od0", 22}}), Summary(Ctrl(8204, r.get())));
    EXPECT_TRUE(
        m_log->Contains("channel handle hasn't been created, is illegal to update image type!!!"));
    EXPECT_EQ(1u, FailedStepsSince(mark));
    EXPECT_EQ(1u, m_log->Count("Failed to fill the image type config!!!"));
    // One not-created operator taking two of the three handle commands: activation per command.
    HostRec<32> handle;
    handle.I32(16, 1);
    EXPECT_EQ((std::vector<Opt>{{1, "oc0", 0}, {2, "oc0", 1013}, {1, "oc0", 0}, {2, "oc0", 6018}}),
              Summary(Ctrl(8210, handle.get())));
    // Base maps: a wrong record is refused by both steps; without 12019 the tba option stays.
    zvivs_pic_v2_t pic{};
    pic.camera_id = 1;
    HostRec<128> wrap;
    wrap.I32(0, 64).Ptr(8, &pic);
    mark = LogMark();
    EXPECT_TRUE(Ctrl(8216, wrap.get()).empty());
    EXPECT_EQ(2u, m_log->Count("base map info error! byte_size:  64"));
    wrap.I32(0, 128);
    EXPECT_EQ((std::vector<Opt>{{1, "tba0", 0}, {2, "tba0", 6016}}),
              Summary(Ctrl(8216, wrap.get())));
    EXPECT_EQ(3u, FailedStepsSince(mark));  // both steps, then the one without 12019
    EXPECT_EQ(3u, m_log->Count("Failed to fill the base map info config!!!"));
    // X-ray anomaly features without a created func_ocr operator; breeding for a classifier not
    // created.
    EXPECT_TRUE(Ctrl(8282, r.get()).empty());
    EXPECT_TRUE(m_log->Contains("func_ocr channel handle hasn't been created!"));
    EXPECT_TRUE(Ctrl(16585, r.get()).empty());
    EXPECT_TRUE(m_log->Contains("'s oc channel handle hasn't been created!"));
    // Audio: a missing receiver gets the audio creation record whatever its type.
    HostRec<32> audio;
    audio.I32(24, 1);
    std::vector<BusinessOpOption> list = Ctrl(8286, audio.get());
    ASSERT_EQ((std::vector<Opt>{{1, "ad0", 0}, {2, "ad0", 18001}}), Summary(list));
    EXPECT_NE(nullptr, list[0].active.op_param);
    EXPECT_TRUE(m_log->Contains("opActive.op_name: ad0"));
    // VQA parameters for an operator not created: logged, activated, sent.
    HostRec<32> vqa;
    vqa.I32(24, 1);
    EXPECT_EQ((std::vector<Opt>{{1, "vqa0", 0}, {2, "vqa0", 12001}}),
              Summary(Ctrl(8315, vqa.get())));
    EXPECT_TRUE(m_log->Contains("vqa channel handle hasn't been created!"));
    {
        // The missing VQA operator is an error, not a warning: it stays with errors alone.
        const size_t mark = LogMark();
        zvpipe::SetModuleLogLevel("IDS", 1 << zvpipe::kLogError);
        EXPECT_EQ(2u, Ctrl(8315, vqa.get()).size());
        zvpipe::SetModuleLogLevel("IDS", 0x7f);
        EXPECT_NE(std::string::npos,
                  m_log->text().substr(mark).find("vqa channel handle hasn't been created!"));
    }
    // Regions without entries are refused before the support check.
    HostRec<24> regions;
    EXPECT_TRUE(Ctrl(8340, regions.get()).empty());
    EXPECT_TRUE(m_log->Contains("FillRegionCfg region_num is 0 or region is null!!!"));
}

TEST_F(IdsCtrlTest, PooledPayloadsGoBackOnceAfterTheirLastHolder) {
    Build(idstest::AllNodes(), {{"tba0", {27}}, {"od0", {27}}});
    Created("tba", 1);
    Created("od", 1);
    const int64_t before = idstest::LiveBlocksOf("business_ids");
    HostRec<16> info;
    info.I32(8, 1).I32(12, 9);
    std::vector<BusinessOpOption> list = Ctrl(8217, info.get());
    ASSERT_EQ(2u, list.size());
    EXPECT_NE(list[0].ctrl.op_param.get(), list[1].ctrl.op_param.get());
    EXPECT_EQ(before + 2, idstest::LiveBlocksOf("business_ids"));
    std::vector<BusinessOpOption> host_copy = list;
    list.clear();
    EXPECT_EQ(0u, m_log->Count("Release the CameraInfo mem info"));
    host_copy.clear();
    EXPECT_EQ(2u, m_log->Count("Release the CameraInfo mem info"));
    EXPECT_EQ(before, idstest::LiveBlocksOf("business_ids"));
}

}  // namespace

namespace {

TEST_F(IdsCtrlTest, SavedTrackerSensitivityIsReplayedWhenTheTrackerIsCreated) {
    Build(idstest::AllNodes(), {});
    auto saved = std::make_shared<HostRec<16>>();
    saved->I32(8, 61).I32(12, 1);
    m_biz->UpdateCameraCache(1, [&](zvai::CameraCacheConf& c) { c.sensitivity = saved; });
    const std::vector<BusinessOpOption> replay = Replay("ot0", 1);
    ASSERT_EQ((std::vector<Opt>{{2, "ot0", 5004}}), Summary(replay));
    EXPECT_EQ(128, idstest::Word(replay[0].ctrl.op_param, 0));
    EXPECT_EQ(1028, idstest::Word(replay[0].ctrl.op_param, 4));
    EXPECT_EQ(61, idstest::Word(replay[0].ctrl.op_param, 8));
}

// The commands around saved configuration take their camera where each record keeps it (region
// filter 24, heat map 12, lines 8); region filters nobody takes are no failure, and lines counted
// without their array are refused.
TEST_F(IdsCtrlTest, SavedConfigurationCommandsTakeTheRecordsCamera) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    WriteGraph({{"tba0", "tba", "tba", true, base}, {"ocr0", "func_ocr", "func_ocr", true, base}},
               nlohmann::json::object());
    ServeCameras({3});
    SetControls({{"ocr0", {4005}}});
    m_biz = MakeDirect();
    Created("func_ocr", 3);
    bool found = false;
    HostRec<128> filter;
    filter.I32(0, 128).I32(24, 3).I32(40, 1);
    size_t mark = LogMark();
    EXPECT_TRUE(Ctrl(8194, filter.get()).empty());
    EXPECT_EQ(0u, FailedStepsSince(mark));
    EXPECT_EQ(1u, m_biz->CameraCacheSnapshot(3, &found).region_filters.size());
    HostRec<64> heat;
    heat.I32(8, 9).I32(12, 3);
    EXPECT_TRUE(Ctrl(8202, heat.get()).empty());  // the tba operator is not created yet
    EXPECT_TRUE(m_biz->CameraCacheSnapshot(3, &found).heat_map);
    int32_t lines[2] = {1, 2};
    HostRec<64> line;
    line.I32(8, 3).I32(12, 1).Ptr(16, lines);
    EXPECT_EQ((std::vector<Opt>{{2, "ocr0", 4005}}), Summary(Ctrl(8237, line.get())));
    line.Ptr(16, nullptr).I32(24, 7);  // the array pointer alone says whether there are lines
    std::vector<zvai::BusinessOpOption> none;
    EXPECT_EQ(zvpipe::kInvalidArgument,
              zvai::IdsCtrl(*m_biz).FillCompareLineParamCfg(line.get(), none).code());
    EXPECT_TRUE(none.empty());
}

// Each pass-through command reaches the operator of the camera that its record names, at the
// record's own offset, with the host's record (or the calibration service it points to).
TEST_F(IdsCtrlTest, PassThroughCommandsReachTheOperatorOfTheRecordsCamera) {
    WriteGraph({{"any0", "any", "any", true, {{"base", nlohmann::json::object()}}}},
               nlohmann::json::object());
    ServeCameras({3});
    SetControls(
        {{"any0",
          {30, 4010, 1049, 4007, 12003, 12001, 1012, 2006, 1013, 6018, 2005, 6019, 9, 35}}});
    m_biz = MakeDirect();
    Created("any", 3);
    alignas(8) uint8_t region[256] = {}, service[64] = {};
    const int32_t camera = 3;
    std::memcpy(region + 12, &camera, 4);
    struct Row {
        int32_t code;
        size_t camera_at;  // SIZE_MAX: the camera is in the first region entry
        std::vector<int32_t> cmds;
    };
    const Row rows[] = {
        {8196, 8, {30}},
        {8347, 28, {4010, 1049}},
        {8297, 24, {4007}},
        {8317, 8, {12003}},
        {8315, 24, {12001}},
        {8206, 20, {1012, 2006}},
        {8210, 16, {1013, 6018, 2005}},
        {8300, 16, {6019}},
        {8340, SIZE_MAX, {9}},
        {8318, 8, {35}},
    };
    for (const Row& r : rows) {
        HostRec<256> rec;
        if (r.camera_at != SIZE_MAX) rec.I32(r.camera_at, 3);
        if (r.code == 8340) rec.Ptr(8, region).I32(16, 1);
        if (r.code == 8318) rec.I32(12, 275).Ptr(16, service);
        // One receiver line per option given.
        const size_t lines = m_log->Count("Fill alg control param, opType:");
        const std::vector<BusinessOpOption> list = Ctrl(r.code, rec.get());
        EXPECT_EQ(lines + r.cmds.size(), m_log->Count("Fill alg control param, opType:")) << r.code;
        std::vector<Opt> want;
        for (int32_t cmd : r.cmds) want.push_back({2, "any0", cmd});
        EXPECT_EQ(want, Summary(list)) << r.code;
        for (const auto& o : list)
            EXPECT_EQ(r.code == 8318 ? static_cast<void*>(service) : rec.get(),
                      o.ctrl.op_param.get())
                << r.code;
    }
    // A region list of no regions is refused.
    HostRec<256> empty_regions;
    empty_regions.Ptr(8, region).I32(16, 0);
    const size_t mark = LogMark();
    EXPECT_TRUE(Ctrl(8340, empty_regions.get()).empty());
    EXPECT_EQ(1u, FailedStepsSince(mark));
}

// The receiver lines name what each record carries; a region list or a calibration command
// without the record it points to is refused; an operator command nobody supports is only
// warned about where the translation says so.
TEST_F(IdsCtrlTest, PassThroughReceiverLinesAndRecordsWithoutTheirPointee) {
    WriteGraph({{"any0", "any", "any", true, {{"base", nlohmann::json::object()}}}},
               nlohmann::json::object());
    ServeCameras({3});
    SetControls({{"any0", {30, 1012, 2006, 1013, 6018, 2005, 6019, 9, 35}}});
    m_biz = MakeDirect();
    Created("any", 3);
    alignas(8) uint8_t service[64] = {};
    void* const handle = reinterpret_cast<void*>(0x1234);
    void* const transform = reinterpret_cast<void*>(0x5678);
    std::memcpy(service + 8, &handle, sizeof handle);
    std::memcpy(service + 16, &transform, sizeof transform);
    auto address = [](const void* p) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", p);
        return std::string(buf);
    };
    const std::string h = address(handle), tr = address(transform);
    HostRec<64> scene, db, qbic, cali;
    scene.I32(8, 3).I32(12, 5).I32(16, 6);
    db.I32(20, 3).I32(16, 4);
    qbic.I32(16, 3).Ptr(8, handle);
    cali.I32(8, 3).I32(12, 275).Ptr(16, service);
    struct Row {
        int32_t code;
        void* record;
        std::string line;
    };
    const Row rows[] = {
        {8196, scene.get(), "cmd: 30 , camera_id: 3 , scene_type: 5 , scene_sub_type: 6"},
        {8206, db.get(), "cmd: 1012 , camera_id: 3 , db_num: 4"},
        {8210, qbic.get(), "cmd: 1013 , camera_id: 3 , alg_handle: " + h},
        {8300, qbic.get(), "cmd: 6019 , camera_id: 3 , alg_handle: " + h},
        {8318, cali.get(), "opType:any opName:any0 cmd:35 handle:" + h + ", TransformData:" + tr},
    };
    for (const Row& r : rows) {
        const size_t mark = LogMark();
        EXPECT_FALSE(Ctrl(r.code, r.record).empty()) << r.code;
        EXPECT_NE(std::string::npos, m_log->text().find(r.line, mark)) << r.code << m_log->text();
    }

    HostRec<64> regions, no_service;
    regions.I32(16, 1);  // one region, but no list
    no_service.I32(8, 3).I32(12, 275);
    size_t mark = LogMark();
    EXPECT_TRUE(Ctrl(8340, regions.get()).empty());
    EXPECT_NE(std::string::npos,
              m_log->text().find("FillRegionCfg region_num is 0 or region is null!!!", mark));
    EXPECT_EQ(1u, FailedStepsSince(mark));
    mark = LogMark();
    EXPECT_TRUE(Ctrl(8318, no_service.get()).empty());
    EXPECT_NE(std::string::npos, m_log->text().find("calibratePrm pCmd_info is null!!!", mark));
    EXPECT_EQ(1u, FailedStepsSince(mark));

    // Medical teaching is supported by nobody here: a warning per command, no failure.
    HostRec<64> medical;
    medical.I32(28, 3);
    mark = LogMark();
    EXPECT_TRUE(Ctrl(8347, medical.get()).empty());
    const std::string text = m_log->text().substr(mark);
    for (const char* cmd : {"4010", "1049"}) {
        const size_t at = text.find(std::string("cmd(SET_MEDICAL_TEACHING_INFO): ") + cmd);
        ASSERT_NE(std::string::npos, at) << cmd << text;
        const size_t line = text.rfind('\n', at);
        EXPECT_NE(std::string::npos,
                  text.substr(line == std::string::npos ? 0 : line, at - line).find("[WARN"))
            << cmd << text;
    }
    EXPECT_EQ(0u, FailedStepsSince(mark));
}

// Camera information and audio format create a receiver not created yet for the record's camera
// before they configure it.
TEST_F(IdsCtrlTest, CameraInformationAndAudioFormatCreateTheirReceiverFirst) {
    WriteGraph({{"any0", "any", "od", true, {{"base", nlohmann::json::object()}}}},
               nlohmann::json::object());
    ServeCameras({3});
    SetControls({{"any0", {27, 18001}}});
    m_biz = MakeDirect();
    struct Row {
        int32_t code;
        size_t camera_at;
        int32_t cmd;
    };
    for (const Row r : {Row{8217, 8, 27}, Row{8286, 24, 18001}}) {
        HostRec<64> rec;
        rec.I32(r.camera_at, 3);
        const std::vector<BusinessOpOption> list = Ctrl(r.code, rec.get());
        EXPECT_EQ((std::vector<Opt>{{1, "any0", 0}, {2, "any0", r.cmd}}), Summary(list)) << r.code;
        ASSERT_EQ(2u, list.size());
        EXPECT_EQ(3, list[0].active.camera_id) << r.code;
        EXPECT_EQ(1, list[0].active.cmd) << r.code;
    }
}

}  // namespace

namespace {

// A heat map goes to the first "tba" operator of the camera, and only when that one exists; the
// compare lines each receiver gets are the copy the camera keeps, equal for every receiver.
TEST_F(IdsCtrlTest, HeatMapToTheFirstTbaAndCompareLinesShareTheSavedCopy) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    Build({{"tba0", "tba_a", "tba", true, base},
           {"tba1", "tba_b", "tba", true, base},
           {"od0", "od", "od", true, base},
           {"ocr0", "func_ocr", "func_ocr", true, base}},
          {{"od0", {4005}}, {"ocr0", {4005}}});
    const std::vector<std::string> tba = m_biz->Utils()->GetOpNamesByOpCategory("tba", 1);
    ASSERT_EQ(2u, tba.size());
    Replay(tba[0], 1);  // the first exists, the second does not
    HostRec<32> heat;
    heat.I32(8, 5).I32(12, 1);
    std::vector<BusinessOpOption> list = Ctrl(8202, heat.get());
    ASSERT_EQ((std::vector<Opt>{{2, tba[0], 6012}}), Summary(list));
    EXPECT_EQ(5, idstest::Word(list[0].ctrl.op_param, 12));
    EXPECT_EQ(nullptr, m_biz->CameraCacheSnapshot(1, nullptr).heat_map);

    Created("od", 1);
    Created("func_ocr", 1);
    int32_t points[4] = {1, 2, 3, 4};
    HostRec<24> lines;
    lines.I32(8, 1).I32(12, 2).Ptr(16, points);
    list = Ctrl(8237, lines.get());
    ASSERT_EQ(2u, list.size());
    const std::shared_ptr<void> saved = m_biz->CameraCacheSnapshot(1, nullptr).cali_line;
    ASSERT_NE(nullptr, saved);
    EXPECT_NE(static_cast<void*>(lines.get()), saved.get());  // a copy, not the host's record
    EXPECT_EQ(saved.get(), list[1].ctrl.op_param.get());
    ASSERT_NE(nullptr, list[0].ctrl.op_param);
    EXPECT_EQ(2, idstest::Word(list[0].ctrl.op_param, 12));
    EXPECT_EQ(2, idstest::Word(list[1].ctrl.op_param, 12));
}

}  // namespace
