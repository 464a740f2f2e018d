#include "plugins/ids/business/IdsCreateRecords.h"
#include "plugins/ids/business/test/IdsCtrlTest.h"

namespace {

using idstest::HostRec;
using idstest::IdsCtrlTest;
using idstest::Opt;
using idstest::Summary;
using zvai::BusinessOpOption;

// A rule set of rules, each with a function type, a camera and one region.
struct Rules {
    HostRec<16> set;
    HostRec<224> rule[3];
    HostRec<8> func[3];
    HostRec<256> regions[3];
    Rules(int32_t n, int32_t camera) {
        set.Ptr(8, rule[0].get()).I32(16, n);
        static_assert(sizeof(HostRec<224>) == 224, "rules lie back to back");
        for (int i = 0; i < 3; ++i) {
            rule[i].Ptr(16, regions[i].get()).Ptr(32, func[i].get()).I32(100, camera);
            func[i].I32(4, 65682);
            regions[i].I32(0, 1);
        }
    }
    void Region(int i, std::vector<std::pair<int16_t, int16_t>> points) {
        regions[i].I32(4, static_cast<int32_t>(points.size()));
        for (size_t k = 0; k < points.size(); ++k)
            regions[i].I16(8 + 4 * k, points[k].first).I16(10 + 4 * k, points[k].second);
    }
};

std::vector<std::array<int16_t, 4>> Boxes(zvai::BusinessIDS& b, int32_t camera) {
    std::vector<std::array<int16_t, 4>> out;
    for (const auto& o : b.CameraCacheSnapshot(camera, nullptr).rule_objects) {
        std::array<int16_t, 4> box;
        std::memcpy(box.data(), static_cast<const uint8_t*>(o.get()) + 12, sizeof box);
        EXPECT_EQ(100, zvai::HostI32(o.get(), 20));
        EXPECT_EQ(2, zvai::HostI32(o.get(), 1056));
        out.push_back(box);
    }
    return out;
}

TEST_F(IdsCtrlTest, RulesGoToEveryTypeAndTheirRegionsBecomeObjects) {
    Build(idstest::AllNodes(), {{"tba0", {16}}, {"od0", {16}}}, {{"use_obj_info_from_tba", 1}});
    Created("od", 5);
    Rules r(2, 5);
    r.Region(0, {{100, 100}, {300, 100}, {300, 300}});
    r.Region(1, {{100, 100}, {300, 100}, {300, 300}});  // the same box: one object
    std::vector<BusinessOpOption> list = Ctrl(32777, r.set.get());
    // Types in name order; the tba operator is not created, so it is activated first.
    ASSERT_EQ((std::vector<Opt>{{2, "od0", 16}, {1, "tba0", 0}, {2, "tba0", 16}}), Summary(list));
    EXPECT_EQ(r.set.get(), list[0].ctrl.op_param.get());
    EXPECT_EQ(r.set.get(), list[2].ctrl.op_param.get());
    using Box = std::array<int16_t, 4>;
    EXPECT_EQ((std::vector<Box>{{100, 100, 300, 300}}), Boxes(*m_biz, 5));
    // Sent again: still one; a box with a zero value (a region on the left or top edge, one of
    // fewer than three points), other function types do not count; a box without width does.
    struct Case {
        std::vector<std::pair<int16_t, int16_t>> points;
        int32_t func_type;
        std::vector<Box> boxes;
    } cases[] = {
        {{{100, 100}, {300, 100}, {300, 300}}, 65682, {{100, 100, 300, 300}}},
        {{{0, 10}, {1023, 10}, {1023, 1023}, {0, 1023}}, 65688, {}},
        {{{10, 0}, {1023, 0}, {1023, 1023}}, 65688, {}},
        {{{10, 10}, {1023, 10}, {1023, 1023}}, 65688, {{10, 10, 1023, 1023}}},
        {{{10, 20}, {200, 30}, {50, 150}}, 65681, {}},
        {{{10, 20}, {200, 30}}, 65682, {}},
        {{{10, 20}, {10, 30}, {10, 150}}, 65682, {{10, 20, 10, 150}}},
        {{{40, 20}, {200, 30}, {50, 150}}, 65682, {{40, 20, 200, 150}}},
        // A zero right or bottom edge (every other coordinate negative) counts as well.
        {{{-10, 10}, {0, 20}, {-5, 30}}, 65682, {}},
        {{{-10, -30}, {-5, 0}, {-20, -10}}, 65682, {}},
    };
    zvpipe::SetModuleLogLevel("IDS", 0x7f);
    for (const Case& c : cases) {
        Rules one(1, 5);
        one.Region(0, c.points);
        one.func[0].I32(4, c.func_type);
        list = Ctrl(32777, one.set.get());
        EXPECT_EQ(3u, list.size());
        EXPECT_EQ(c.boxes, Boxes(*m_biz, 5)) << c.func_type << " " << c.points.size();
    }
    EXPECT_TRUE(m_log->Contains(
        "rule 0 of cam:5 region box (0,10,1023,1023) has a zero value, no obj info from tba"));
    // A point count beyond the thirty points of a region reads only those thirty.
    Rules many(1, 5);
    many.Region(0, {{10, 10}, {40, 10}, {40, 40}});
    many.regions[0].I32(4, 1000);
    list = Ctrl(32777, many.set.get());
    EXPECT_TRUE(Boxes(*m_biz, 5).empty());  // zero points after the third: a zero left and top
    // Without the switch the objects stay as they are; a set without rules is refused.
    Rules none(0, 5);
    list.clear();  // the options' records go back before their memory handle does
    m_biz.reset();
    Build(idstest::AllNodes(), {{"od0", {16}}});
    list = Ctrl(32777, none.set.get());
    EXPECT_EQ(2u, list.size());
    EXPECT_TRUE(Boxes(*m_biz, 5).empty());
    Rules off(1, 5);
    off.Region(0, {{100, 100}, {300, 100}, {300, 300}});
    list = Ctrl(32777, off.set.get());
    EXPECT_EQ(2u, list.size());
    EXPECT_TRUE(Boxes(*m_biz, 5).empty());  // a region that makes an object with the switch
    HostRec<24> empty;
    const size_t mark = LogMark();
    list = Ctrl(32777, empty.get());
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(1u, FailedStepsSince(mark));
    EXPECT_EQ(1u, m_log->Count("Failed to fill rule!!!"));
}

// On the real host: the rule region reaches the detector of the next frame as one object.
TEST_F(IdsCtrlTest, RuleRegionIsTheNextFramesObject) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    WriteGraph({{"od0", "od", "od", true, base, {"integration_io_article.od_out"}},
                {"res0", "res", "integration_op_result_pelk", true}},
               {{"use_obj_info_from_tba", 1}});
    SetControls({{"od0", {16}}});
    Create();
    ASSERT_EQ(
        0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(5, 1))));
    DrainResults(1);
    Rules r(1, 5);
    r.Region(0, {{10, 10}, {300, 10}, {300, 300}});
    ASSERT_EQ(0, ZVAI_Control(m_handle, 32777, r.set.get()));
    ASSERT_EQ(
        0, m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(5, 2))));
    DrainResults(2);
    const auto frames = idstest::Stubs().FramesOf("od");
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(1, frames.back().od_num);
}

struct ModelEntry {
    HostRec<128> entry;
    HostRec<24> model;
    ModelEntry(const char* alg, const char* path, const char* cfg) {
        entry.Ptr(8, alg).Ptr(16, model.get()).I32(24, 9);
        model.Ptr(8, path).Ptr(16, cfg);
    }
};

TEST_F(IdsCtrlTest, ModelRestartAndCountryCodeSendRebuiltRecordsThatAllGoBack) {
    Build(idstest::AllNodes(), {{"od0", {2008, 9}}, {"oc0", {1044}}});
    Created("od", 1);
    const int64_t before = idstest::LiveBlocksOf("business_ids");
    {
        ModelEntry m("pelk_od_v2", "/models/new", "od.cfg");
        HostRec<24> multi;
        multi.I32(8, 1).I32(12, 1).Ptr(16, m.entry.get());
        std::vector<BusinessOpOption> list = Ctrl(8220, multi.get());
        ASSERT_EQ((std::vector<Opt>{{2, "od0", 2008}}), Summary(list));
        const auto* base =
            static_cast<const zvpipe_create_od_tag*>(list[0].ctrl.op_param.get())->base;
        ASSERT_NE(nullptr, base);
        EXPECT_STREQ("/models/new", base->model_path);
        EXPECT_STREQ("od.cfg", base->cfg_file_name);
        // An id naming both looks for "od" first: the detector restarts.
        ModelEntry both("pelk_oc_od", "/models/both", "both.cfg");
        multi.Ptr(16, both.entry.get());
        EXPECT_EQ((std::vector<Opt>{{2, "od0", 2008}}), Summary(Ctrl(8220, multi.get())));
        multi.Ptr(16, m.entry.get());

        // No algorithm id: the file name decides; the classifier is not created, so nothing.
        ModelEntry oc(nullptr, "/models/oc", "oc.cfg");
        multi.Ptr(16, oc.entry.get());
        EXPECT_TRUE(Ctrl(8220, multi.get()).empty());
        EXPECT_TRUE(m_log->Contains("channel handle hasn't been created ..."));

        // A model parameter without its model record, or whose model names no path, is refused.
        HostRec<128> bare;
        bare.Ptr(8, "pelk_od_v2").I32(24, 9);
        multi.Ptr(16, bare.get());
        const size_t refusals = m_log->Count("Fill AlgParam error, pParam param_type is");
        EXPECT_TRUE(Ctrl(8220, multi.get()).empty());
        EXPECT_EQ(refusals + 1, m_log->Count("Fill AlgParam error, pParam param_type is"));
        ModelEntry pathless("pelk_od_v2", nullptr, "od.cfg");
        multi.Ptr(16, pathless.entry.get());
        EXPECT_TRUE(Ctrl(8220, multi.get()).empty());
        EXPECT_TRUE(m_log->Contains("Fill AlgParam error, pModel model_path is nullptr"));

        // Three entries, the second neither od nor oc: it fails alone. A fourth entry past the
        // count is never read.
        HostRec<512> three;
        ModelEntry bad("xyz", "/m", "c");
        std::memcpy(three.b, m.entry.b, 128);
        std::memcpy(three.b + 128, bad.entry.b, 128);
        std::memcpy(three.b + 256, m.entry.b, 128);
        std::memcpy(three.b + 384, m.entry.b, 128);
        multi.I32(12, 3).Ptr(16, three.get());
        list = Ctrl(8220, multi.get());
        EXPECT_EQ((std::vector<Opt>{{2, "od0", 2008}, {2, "od0", 2008}}), Summary(list));
        EXPECT_TRUE(m_log->Contains("Failed to fill SingleAlgParam,index is  1"));
        // A negative count is a list without entries, and an entry of another kind is none of
        // this command's: both succeed with nothing sent.
        const size_t mark = LogMark();
        const size_t entry_failures = m_log->Count("Failed to fill SingleAlgParam");
        multi.I32(12, -1);
        EXPECT_TRUE(Ctrl(8220, multi.get()).empty());
        HostRec<128> other;
        other.I32(24, 5);
        multi.I32(12, 1).Ptr(16, other.get());
        EXPECT_TRUE(Ctrl(8220, multi.get()).empty());
        EXPECT_EQ(0u, FailedStepsSince(mark));
        EXPECT_EQ(entry_failures, m_log->Count("Failed to fill SingleAlgParam"));

        HostRec<32> country;
        country.I32(8, 86).I32(12, 1);
        list = Ctrl(8231, country.get());
        // The classifier is not looked at for existence: it gets its record all the same.
        EXPECT_EQ((std::vector<Opt>{{2, "od0", 2008}, {2, "oc0", 1044}}), Summary(list));
    }
    EXPECT_EQ(before, idstest::LiveBlocksOf("business_ids"));
}

// A detector's restart carries a detector's record, made from its node's "create" entry: its
// sensitivity comes along with the new model.
TEST_F(IdsCtrlTest, ADetectorRestartCarriesADetectorRecord) {
    Build({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}, {"sensity", 7}}},
           {"res0", "res", "integration_op_result_pelk", true}},
          {{"od0", {2008}}});
    Created("od", 1);
    ModelEntry m("pelk_od_v2", "/models/new", "od.cfg");
    HostRec<24> multi;
    multi.I32(8, 1).I32(12, 1).Ptr(16, m.entry.get());
    const std::vector<BusinessOpOption> list = Ctrl(8220, multi.get());
    ASSERT_EQ((std::vector<Opt>{{2, "od0", 2008}}), Summary(list));
    EXPECT_EQ(128, idstest::Word(list[0].ctrl.op_param, 0));
    EXPECT_EQ(7, idstest::Word(list[0].ctrl.op_param, 16));
    EXPECT_TRUE(m_log->Contains("[od create info]:"));
}

TEST_F(IdsCtrlTest, RegionOfInterestIsSavedAndSentToCreatedOperators) {
    Build(idstest::AllNodes(), {{"od0", {9}}, {"oc0", {9}}});
    Created("od", 1);
    HostRec<256> list_block;  // one region of three points
    list_block.I32(0, 1).I32(4, 3);
    HostRec<64> body;
    body.Ptr(8, list_block.get()).I32(24, 1);
    HostRec<128> entry;
    entry.Ptr(16, body.get()).I32(24, 3);
    HostRec<24> multi;
    multi.I32(8, 1).I32(12, 1).Ptr(16, entry.get());
    std::vector<BusinessOpOption> list = Ctrl(8220, multi.get());
    ASSERT_EQ((std::vector<Opt>{{2, "od0", 9}}), Summary(list));
    const auto roi = m_biz->CameraCacheSnapshot(1, nullptr).roi;
    ASSERT_NE(nullptr, roi);
    EXPECT_EQ(roi.get(), list[0].ctrl.op_param.get());
    EXPECT_TRUE(
        m_log->Contains("channel handle hasn't been created,now start save param config..."));
    // Other parameter kinds add nothing.
    entry.I32(24, 5);
    EXPECT_TRUE(Ctrl(8220, multi.get()).empty());
}

// A region-of-interest entry that no operator takes fails alone: the list answers OK.
TEST_F(IdsCtrlTest, ARegionOfInterestNobodyTakesFailsAlone) {
    Build(idstest::AllNodes(), {{"od0", {2008}}});
    HostRec<256> list_block;
    list_block.I32(0, 1).I32(4, 3);
    HostRec<64> body;
    body.Ptr(8, list_block.get()).I32(24, 1);
    HostRec<128> entry;
    entry.Ptr(16, body.get()).I32(24, 3);
    HostRec<24> multi;
    multi.I32(8, 1).I32(12, 1).Ptr(16, entry.get());
    const size_t mark = LogMark();
    EXPECT_TRUE(Ctrl(8220, multi.get()).empty());
    EXPECT_EQ(1u, m_log->Count("Can't find alg support cmd: SET_REGION(9), please check the "
                               "alg_config's control array!"));
    EXPECT_EQ(1u, m_log->Count("Failed to fill SingleAlgParam,index is  0"));
    EXPECT_EQ(0u, FailedStepsSince(mark));
}

// A country code and an object compare reach the operators of the record's camera (country code
// at byte 12, compare at byte 8): the detector and the compare receiver are activated first, the
// classifier's restart is sent without looking at its existence.
TEST_F(IdsCtrlTest, CountryCodeAndObjectCompareActivateTheOperatorsOfTheRecordsCamera) {
    const nlohmann::json base = {{"base", nlohmann::json::object()}};
    WriteGraph({{"od0", "od", "od", true, base}, {"oc0", "oc", "oc", true, base}},
               nlohmann::json::object());
    ServeCameras({3});
    SetControls({{"od0", {2008}}, {"oc0", {1044, 1014}}});
    m_biz = MakeDirect();
    HostRec<64> country;
    country.I32(8, 86).I32(12, 3).I32(24, 7);
    EXPECT_EQ((std::vector<Opt>{{1, "od0", 0}, {2, "od0", 2008}, {2, "oc0", 1044}}),
              Summary(Ctrl(8231, country.get())));
    HostRec<64> compare;
    compare.I32(8, 3).I32(12, 86);
    EXPECT_EQ((std::vector<Opt>{{1, "oc0", 0}, {2, "oc0", 1014}}),
              Summary(Ctrl(8253, compare.get())));
}

// A rule's object goes to the list of the rule's own camera, and a point count over a region's
// thirty points reads those thirty and nothing of the next region.
TEST_F(IdsCtrlTest, RuleObjectsGoToTheirRulesCameraFromThirtyPointsAtMost) {
    Build(idstest::AllNodes(), {{"od0", {16}}}, {{"use_obj_info_from_tba", 1}});
    Created("od", 5);
    using Box = std::array<int16_t, 4>;
    Rules r(2, 5);
    r.rule[1].I32(100, 7);
    r.Region(1, {{100, 100}, {300, 100}, {300, 300}});
    std::vector<BusinessOpOption> list = Ctrl(32777, r.set.get());
    EXPECT_EQ((std::vector<Box>{{100, 100, 300, 300}}), Boxes(*m_biz, 7));
    EXPECT_TRUE(Boxes(*m_biz, 5).empty());
    Rules many(1, 5);
    std::vector<std::pair<int16_t, int16_t>> points;
    for (int16_t k = 0; k < 30; ++k) points.push_back({static_cast<int16_t>(10 + k), 10 + k % 2});
    many.Region(0, points);
    many.regions[0].I32(4, 31).I32(128, 500);  // the word after the thirty points
    list = Ctrl(32777, many.set.get());
    EXPECT_EQ((std::vector<Box>{{10, 10, 39, 11}}), Boxes(*m_biz, 5));
}

// The algorithm parameters of host code 8220 address the record's camera (byte 8); a record of no
// parameters is refused.
TEST_F(IdsCtrlTest, AlgorithmParametersAddressTheRecordsCamera) {
    WriteGraph({{"md0", "md", "md", true, {{"base", nlohmann::json::object()}}}},
               nlohmann::json::object());
    ServeCameras({3});
    SetControls({{"md0", {9}}});
    m_biz = MakeDirect();
    Created("md", 3);
    HostRec<64> body;
    HostRec<128> entry;
    entry.Ptr(16, body.get()).I32(24, 3);
    HostRec<32> multi;
    multi.I32(8, 3).I32(12, 1).Ptr(16, entry.get());
    EXPECT_EQ((std::vector<Opt>{{2, "md0", 9}}), Summary(Ctrl(8220, multi.get())));
    multi.I32(12, 0);
    const size_t mark = LogMark();
    EXPECT_TRUE(Ctrl(8220, multi.get()).empty());
    EXPECT_EQ(1u, FailedStepsSince(mark));
}

}  // namespace

namespace {

// Rules of one update whose boxes differ in any one of the four values are two objects; an update
// of no rules still sends the rules and empties the first rule's camera list.
TEST_F(IdsCtrlTest, RuleObjectsDifferInAnyEdgeAndAnEmptyUpdateEmptiesThem) {
    Build(idstest::AllNodes(), {{"od0", {16}}}, {{"use_obj_info_from_tba", 1}});
    Created("od", 5);
    using Box = std::array<int16_t, 4>;
    const std::vector<std::pair<int16_t, int16_t>> base = {{100, 100}, {300, 100}, {300, 300}};
    const std::vector<std::pair<int16_t, int16_t>> other[] = {
        {{90, 100}, {300, 100}, {300, 300}},   // left
        {{100, 90}, {300, 100}, {300, 300}},   // top
        {{100, 100}, {310, 100}, {300, 300}},  // right
        {{100, 100}, {300, 100}, {300, 310}},  // bottom
    };
    const Box boxes[] = {
        {90, 100, 300, 300}, {100, 90, 300, 300}, {100, 100, 310, 300}, {100, 100, 300, 310}};
    for (int k = 0; k < 4; ++k) {
        Rules r(2, 5);
        r.Region(0, base);
        r.Region(1, other[k]);
        const std::vector<BusinessOpOption> list = Ctrl(32777, r.set.get());
        EXPECT_EQ((std::vector<Box>{{100, 100, 300, 300}, boxes[k]}), Boxes(*m_biz, 5)) << k;
    }
    Rules none(0, 5);
    const std::vector<BusinessOpOption> list = Ctrl(32777, none.set.get());
    EXPECT_EQ((std::vector<Opt>{{2, "od0", 16}}), Summary(list));
    EXPECT_TRUE(Boxes(*m_biz, 5).empty());
}

// A failing parameter entry leaves the later ones to run; a negative count runs none and is no
// failure.
TEST_F(IdsCtrlTest, AFailingParameterEntryLeavesTheNextOnesToRun) {
    Build(idstest::AllNodes(), {{"od0", {9}}});
    Created("od", 1);
    HostRec<256> regions;  // one region of three points
    regions.I32(0, 1).I32(4, 3);
    HostRec<64> body;
    body.Ptr(8, regions.get()).I32(24, 1);
    HostRec<128> entries[3];
    static_assert(sizeof(HostRec<128>) == 128, "entries lie back to back");
    entries[0].Ptr(16, body.get()).I32(24, 3);
    entries[1].I32(24, 3);  // a region of interest without its region: refused
    entries[2].Ptr(16, body.get()).I32(24, 3);
    HostRec<24> multi;
    multi.I32(8, 1).I32(12, 3).Ptr(16, entries[0].get());
    size_t mark = LogMark();
    EXPECT_EQ((std::vector<Opt>{{2, "od0", 9}, {2, "od0", 9}}), Summary(Ctrl(8220, multi.get())));
    EXPECT_EQ(1u, m_log->Count("Failed to fill SingleAlgParam,index is  1"));
    EXPECT_EQ(0u, FailedStepsSince(mark));
    multi.I32(12, -1);
    mark = LogMark();
    EXPECT_TRUE(Ctrl(8220, multi.get()).empty());
    EXPECT_EQ(0u, FailedStepsSince(mark));
}

}  // namespace
