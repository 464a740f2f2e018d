// TextAlarm and MoreAccu against stand-in handles of the comparison, extraction and classifier
// plug-ins; MoreAccuTest's decision table and its fallback to the inner RejudgeClip verdict.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "plugins/ids/events/EventPluginUtils.h"
#include "plugins/ids/events/MoreAccu.h"
#include "plugins/ids/events/TextAlarm.h"
#include "plugins/ids/events/test/plugins/ForeignHandle.h"
#include "plugins/ids/events/test/plugins/PluginRun.h"
#include "shared/vds/zvivs_vds_rule_info.h"

namespace {

using namespace rjtest;

// A VLM rule with its database entries and classifier entries.
struct VlmRule {
    zvivs_rule_cfg_info_t rule{};
    zvivs_iaa_vlm_func_t vlm{};
    zvivs_rule_func_ext_info_t ext{};
    std::vector<zvivs_rule_func_ext_db_t> dbs;
    uint8_t entries[64]{};
    zvivs_rule_setrule_t set{};

    VlmRule(int32_t sensity, std::vector<std::array<int32_t, 3>> db,
            ivs_handle_t* classifier = nullptr) {
        vlm.word[0] = sizeof vlm;
        vlm.word[1] = static_cast<int32_t>(ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE);
        vlm.word[4] = sensity;
        vlm.sub_func_type = 1;
        if (classifier) {
            std::memcpy(entries + 8, &classifier, sizeof classifier);
            const int32_t kind = 1;
            std::memcpy(entries + 20, &kind, 4);
            vlm.ext_entries = entries;
            vlm.entry_num = 1;
        }
        for (const auto& d : db) {
            zvivs_rule_func_ext_db_t e{};
            e.byte_size = 256;
            e.db_id = d[0];
            e.db_type = d[1];
            e.db_thresh = d[2];
            dbs.push_back(e);
        }
        ext.byte_size = 256;
        ext.db_info = dbs.data();
        ext.db_num = static_cast<int32_t>(dbs.size());
        rule.byte_size = 224;
        rule.rule_id = 9;
        rule.function_nr = 1;
        rule.function_info_ptr[0] = &vlm;
        rule.function_info_ext = &ext;
        set.rule = &rule;
        set.num = 1;
    }
};

// Objects that carry a feature attribute.
struct FeatureObjects {
    std::vector<float> data = std::vector<float>(16, 0.25f);
    uint8_t feature[64]{};
    zvpipe_od_attr_entry_t entry{};
    void* list[1] = {&entry};
    std::unique_ptr<Detections> d;
    explicit FeatureObjects(int n) {
        d = detections(std::vector<GreyBox>(static_cast<size_t>(n), GreyBox{20, 20, 40, 40, 128}),
                       {});
        const int32_t dims = 16;
        std::memcpy(feature + 12, &dims, 4);
        float* p = data.data();
        std::memcpy(feature + 16, &p, sizeof p);
        entry.byte_size = 24;
        entry.kind = 6;
        entry.id = 125;
        entry.value = feature;
        for (auto& o : d->objs) {
            o.attr_array = list;
            o.attr_num = 1;
        }
    }
};

class ForeignPluginTest : public RejudgeTest {
protected:
    int32_t run(EventPlugin& p, const zvivs_rule_setrule_t& rules, const zvpipe_output_od_t& od,
                EventPluginOutput& out, int width = 320) {
        auto f = frame({}, width);
        EventPluginDebugParam debug{};
        EventPluginInput in{&f->v2, &od, &rules, &debug};
        out.rows = rules.num;
        out.cols = od.num;
        out.output.assign(static_cast<size_t>(out.rows * out.cols), EventPluginResult{});
        testing::internal::CaptureStdout();
        const int32_t r = p.Process(in, out);
        m_stdout = testing::internal::GetCapturedStdout();
        return r;
    }
    // Creates `p` over the test model with `extractor` as its extraction handle; the record it
    // was created from is handed back to live as long as `p`.
    std::unique_ptr<TbaRecord> createWithExtractor(MoreAccu& p, ForeignHandle& extractor) {
        auto rec = tbaRecord(modelDir(), 4);
        EXPECT_EQ(0, p.Create(&rec->tba, hMem(), nullptr));
        EventPluginAlgHandleInfo info{sizeof info, 0, &extractor.table, 2, 0};
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, p.Control(ZVPIPE_CMD_TBA_UPDATE_EXTRACT_FEATURE_HANDLE, &info));
        testing::internal::GetCapturedStdout();
        return rec;
    }
    std::string m_stdout;
};

TEST_F(ForeignPluginTest, textAlarmFiltersBelowTheRulesThresholds) {
    struct Case {
        int32_t sensity;
        std::vector<std::pair<int32_t, float>> records;
        int32_t rc, filter, db;
        const char* text;
        int32_t db_thresh;  // of the positive database 7
        const char* warning;
    } const cases[] = {
        {6000,
         {{7, 59.9f}},
         0,
         1,
         7,
         "db_id:7 similarity:59.900002 < pos_thresh(60.0000",
         80,
         nullptr},
        {6000, {{7, 90.0f}, {8, 10.0f}}, 0, 0, 7, nullptr, 80, nullptr},
        {6000,
         {{7, 61.0f}, {8, 62.0f}},
         0,
         1,
         7,
         "softSim:0.268941 < sot_thresh(0.800000)",
         80,
         nullptr},
        // Just above the pos threshold stands; a share of 0.62 falls below the database's own
        // 0.8 (not below the default 0.5), and below 1.0 for a threshold of 100.
        {6000, {{7, 60.1f}}, 0, 0, 7, nullptr, 80, nullptr},
        {6000, {{7, 0.6f * 100.0f}}, 0, 0, 7, nullptr, 80, nullptr},  // equal to it stands too
        {6000,
         {{7, 62.0f}, {8, 61.5f}},
         0,
         1,
         7,
         "softSim:0.622459 < sot_thresh(0.800000)",
         80,
         nullptr},
        {6000,
         {{7, 62.0f}, {8, 61.5f}},
         0,
         1,
         7,
         "softSim:0.622459 < sot_thresh(1.000000)",
         100,
         nullptr},
        // The softmax runs over the listed records only: 1 / (1 + e^-1.5) = 0.8176 stands.
        {100, {{7, 2.0f}, {8, 0.5f}}, 0, 0, 7, nullptr, 80, nullptr},
        // An invalid sensitivity falls back to 0.3.
        {0,
         {{7, 29.0f}},
         0,
         1,
         7,
         "< pos_thresh(30.0000",
         80,
         "rule sensity is invalid, value(0)-mode(1), set default pos thresh value: 0.3000"},
        {12000,
         {{7, 29.0f}},
         0,
         1,
         7,
         "< pos_thresh(30.0000",
         80,
         "rule sensity is invalid, value(12000)-mode(1), set default pos thresh value: 0.3000"},
        // An invalid database threshold falls back to 0.5: a share of 0.62 then stands.
        {6000,
         {{7, 62.0f}, {8, 61.5f}},
         0,
         0,
         7,
         nullptr,
         150,
         "db_id(0) similarity(150) is invalid, set default sot thresh: 0.5000"},
        {6000,
         {{7, 61.0f}, {8, 62.0f}},
         0,
         1,
         7,
         "softSim:0.268941 < sot_thresh(0.500000)",
         0,
         "db_id(0) similarity(0) is invalid, set default sot thresh: 0.5000"},
        // A sensitivity of 10000 is the highest valid one: pos 1.0, no fallback to 0.3.
        {10000, {{7, 99.0f}}, 0, 1, 7, "< pos_thresh(100.0000", 80, nullptr},
        // A share equal to the database's threshold stands.
        {6000, {{7, 61.0f}, {8, 61.0f}}, 0, 0, 7, nullptr, 50, nullptr},
        // Two records pass: the later one's share (near 1) decides, not the first's (near 0).
        {6000, {{7, 61.0f}, {8, 50.0f}, {7, 70.0f}}, 0, 0, 7, nullptr, 80, nullptr},
        {6000, {{5, 99.0f}}, -15, 0, 0, nullptr, 80, nullptr},  // no record of a type-1 database
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.sensity << " " << c.records.size() << " " << c.db_thresh);
        ForeignHandle qbic;
        qbic.records = c.records;
        TextAlarm p;
        testing::internal::CaptureStdout();
        ASSERT_EQ(0, p.Create(nullptr, hMem(), {{"param", {{"pos_thresh", "0.9"}}}}));
        EventPluginAlgHandleInfo info{sizeof info, 0, &qbic.table, 3, 0};
        ASSERT_EQ(0, p.Control(ZVPIPE_CMD_TBA_SET_QBIC_HANDLE, &info));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(0.3f, p.pos_thresh_);  // a string is not a number
        VlmRule rule(c.sensity, {{7, 1, c.db_thresh}, {8, 2, 50}, {5, 3, 50}});
        FeatureObjects objs(1);
        const int32_t word24 = 77;
        std::memcpy(objs.feature + 24, &word24, 4);
        EventPluginOutput out;
        m_log.clear();
        ASSERT_EQ(c.rc, run(p, rule.set, objs.d->od, out)) << m_log.text();
        // The request: one feature (its data, dimension and word 24) against the rule's databases.
        EXPECT_EQ(128, p.featur_info.byte_size);
        EXPECT_EQ(101, p.featur_info.kind);
        EXPECT_EQ(1, p.featur_info.count);
        EXPECT_EQ(objs.data.data(), p.featur_info.feature);
        EXPECT_EQ(16, p.featur_info.feat_dims);
        EXPECT_EQ(word24, p.featur_info.feat_word);
        ASSERT_EQ(3, p.featur_info.db_num);
        EXPECT_EQ(8, p.featur_info.db_ids[1]);
        EXPECT_EQ(0.01f, p.featur_info.db_threshs[2]);
        if (c.rc != 0) {
            EXPECT_TRUE(m_log.has("pos_idx == -1 error"));
            EXPECT_EQ(0, out.output[0].attr_num);
            continue;
        }
        EXPECT_EQ(c.filter, out.output[0].filter);
        if (c.text) {
            EXPECT_NE(std::string::npos, m_stdout.find(c.text)) << m_stdout;
        }
        if (c.warning) {
            EXPECT_TRUE(m_log.has(c.warning)) << m_log.text();
        }
        ASSERT_EQ(2, out.output[0].attr_num);
        const auto* text = reinterpret_cast<const int32_t*>(out.output[0].attr[1]);
        EXPECT_EQ(128, text[0]);
        EXPECT_EQ(171, text[1]);
        EXPECT_EQ(c.filter, text[2]);
        EXPECT_EQ(c.db, text[4]);
        // The copy: the item's words and a header on the first 32-byte boundary plus 32, the
        // records at that boundary plus 96, with the softmax shares when the pos test passed.
        const auto* copy = reinterpret_cast<const uint8_t*>(out.output[0].attr[0]);
        EXPECT_EQ(64u, *reinterpret_cast<const uint32_t*>(copy));
        EXPECT_EQ(46u, *reinterpret_cast<const uint32_t*>(copy + 4));
        const uintptr_t boundary = (reinterpret_cast<uintptr_t>(copy) + 31) & ~uintptr_t(31);
        const uint8_t* header = nullptr;
        std::memcpy(&header, copy + 8, sizeof header);
        ASSERT_EQ(boundary + 32, reinterpret_cast<uintptr_t>(header));
        const uint8_t* recs = nullptr;
        std::memcpy(&recs, header + 8, sizeof recs);
        ASSERT_EQ(boundary + 96, reinterpret_cast<uintptr_t>(recs));
        ASSERT_EQ(static_cast<int32_t>(c.records.size()),
                  *reinterpret_cast<const int32_t*>(header + 16));
        const bool softmax = !c.text || std::strstr(c.text, "softSim") != nullptr;
        float m = -1e30f, sum = 0.0f;
        for (const auto& r : c.records) m = std::max(m, r.second);
        for (const auto& r : c.records) sum += std::exp(r.second - m);
        for (size_t j = 0; j < c.records.size(); ++j) {
            SCOPED_TRACE(j);
            const uint8_t* rec = recs + 64 * j;
            EXPECT_EQ(c.records[j].first, *reinterpret_cast<const int32_t*>(rec + 4));
            EXPECT_EQ(c.records[j].second, *reinterpret_cast<const float*>(rec + 8));
            const float share = softmax ? std::exp(c.records[j].second - m) / sum : 0.0f;
            EXPECT_NEAR(share, *reinterpret_cast<const float*>(rec + 32), 1e-6f);
        }
        freeAttrs(out);
        p.Destroy();
    }
}

// The rule must be a single VLM rule of sub type 1; another command is refused but answers 0.
TEST_F(ForeignPluginTest, textAlarmRefusesRulesThatAreNotSingleVlmRules) {
    ForeignHandle qbic;
    qbic.records = {{7, 90.0f}};
    TextAlarm p;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, p.Create(nullptr, hMem(), nlohmann::json::object()));
    EventPluginAlgHandleInfo info{sizeof info, 0, &qbic.table, 3, 0};
    ASSERT_EQ(0, p.Control(ZVPIPE_CMD_TBA_SET_QBIC_HANDLE, &info));
    testing::internal::GetCapturedStdout();
    m_log.clear();
    EXPECT_EQ(0, p.Control(ZVPIPE_CMD_TBA_SET_QBIC_HANDLE + 1, &info));
    EXPECT_TRUE(m_log.has("Control unsupport cmd(6019)")) << m_log.text();
    struct Case {
        int32_t nr, type, sub;
        const char* error;
    } const cases[] = {
        {2, static_cast<int32_t>(ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE), 1,
         "rule function nr must be 1"},
        {1, static_cast<int32_t>(ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE) + 1, 1,
         "rule function type must be ZVIVS_IAA_FUNC_TYPE_VLM_RULE"},
        {1, static_cast<int32_t>(ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE), 2,
         "rule function type get error sub_func_type: 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        VlmRule rule(6000, {{7, 1, 80}});
        rule.rule.function_nr = c.nr;
        rule.rule.function_info_ptr[1] = &rule.vlm;
        rule.vlm.word[1] = c.type;
        rule.vlm.sub_func_type = c.sub;
        FeatureObjects objs(1);
        EventPluginOutput out;
        m_log.clear();
        EXPECT_EQ(-2, run(p, rule.set, objs.d->od, out));
        EXPECT_TRUE(m_log.has(c.error)) << m_log.text();
        EXPECT_TRUE(
            m_log.has("get_rule_pos_thresh_by_rule(rule, &pos_thresh) return error! code:-2"));
        EXPECT_TRUE(m_log.has("dbID) return error! code:-2"));
        EXPECT_EQ(0, out.output[0].filter);
        EXPECT_EQ(0, out.output[0].attr_num);
    }
    p.Destroy();
}

// A rule needs its database extension; a listed database beyond the rule's count is not one of
// its databases.
TEST_F(ForeignPluginTest, textAlarmJudgesOnlyByTheRulesOwnDatabases) {
    ForeignHandle qbic;
    qbic.records = {{7, 90.0f}};
    TextAlarm p;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, p.Create(nullptr, hMem(), nlohmann::json::object()));
    EventPluginAlgHandleInfo info{sizeof info, 0, &qbic.table, 3, 0};
    ASSERT_EQ(0, p.Control(ZVPIPE_CMD_TBA_SET_QBIC_HANDLE, &info));
    testing::internal::GetCapturedStdout();
    FeatureObjects objs(1);
    VlmRule none(6000, {{7, 1, 80}});
    none.rule.function_info_ext = nullptr;
    EventPluginOutput out;
    EXPECT_EQ(-15, run(p, none.set, objs.d->od, out));
    EXPECT_TRUE(m_log.has(" func_ext is null"));
    VlmRule empty(6000, {{7, 1, 80}});
    empty.ext.db_num = 0;  // the entry is there, but the rule counts none
    EventPluginOutput out2;
    EXPECT_EQ(-15, run(p, empty.set, objs.d->od, out2));
    EXPECT_TRUE(m_log.has("pos_idx == -1 error"));
    EXPECT_EQ(0, out2.output[0].attr_num);
    // A later handle replaces the first one; the result memory stays as it was.
    ForeignHandle other;
    other.records = {{7, 90.0f}};
    EventPluginAlgHandleInfo info2{sizeof info2, 0, &other.table, 3, 0};
    ASSERT_EQ(0, p.Control(ZVPIPE_CMD_TBA_SET_QBIC_HANDLE, &info2));
    const int32_t first_calls = qbic.calls;
    VlmRule whole(6000, {{7, 1, 80}});
    EventPluginOutput out3;
    EXPECT_EQ(0, run(p, whole.set, objs.d->od, out3));
    EXPECT_EQ(first_calls, qbic.calls);
    EXPECT_EQ(1, other.calls);
    EXPECT_EQ(0, out3.output[0].filter);
    freeAttrs(out3);
    p.Destroy();
}

// A rule of twelve databases: the comparison is asked about the first ten, but a record of the
// twelfth (a positive database) is still judged by it.
TEST_F(ForeignPluginTest, textAlarmMatchesRecordsAgainstEveryDatabaseOfTheRule) {
    ForeignHandle qbic;
    qbic.records = {{112, 90.0f}};
    TextAlarm p;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, p.Create(nullptr, hMem(), nlohmann::json::object()));
    EventPluginAlgHandleInfo info{sizeof info, 0, &qbic.table, 3, 0};
    ASSERT_EQ(0, p.Control(ZVPIPE_CMD_TBA_SET_QBIC_HANDLE, &info));
    testing::internal::GetCapturedStdout();
    std::vector<std::array<int32_t, 3>> dbs;
    for (int32_t k = 1; k <= 12; ++k) dbs.push_back({100 + k, k == 12 ? 1 : 2, 50});
    VlmRule rule(6000, dbs);
    FeatureObjects objs(1);
    EventPluginOutput out;
    ASSERT_EQ(0, run(p, rule.set, objs.d->od, out)) << m_log.text();
    EXPECT_EQ(10, p.featur_info.db_num);
    EXPECT_EQ(101, p.featur_info.db_ids[0]);
    EXPECT_EQ(110, p.featur_info.db_ids[9]);
    EXPECT_EQ(0, out.output[0].filter);  // one record: its share is 1, above 0.5
    ASSERT_EQ(2, out.output[0].attr_num);
    const auto* text = reinterpret_cast<const int32_t*>(out.output[0].attr[1]);
    EXPECT_EQ(112, text[4]);
    freeAttrs(out);
    p.Destroy();
}

// Two positive databases that both pass: the later record's database decides, with its own
// softmax threshold, and is the one named in the result record.
TEST_F(ForeignPluginTest, textAlarmTheLastPassingDatabaseDecidesAndIsNamed) {
    ForeignHandle qbic;
    qbic.records = {{7, 61.0f}, {9, 60.5f}};
    TextAlarm p;
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, p.Create(nullptr, hMem(), nlohmann::json::object()));
    EventPluginAlgHandleInfo info{sizeof info, 0, &qbic.table, 3, 0};
    ASSERT_EQ(0, p.Control(ZVPIPE_CMD_TBA_SET_QBIC_HANDLE, &info));
    testing::internal::GetCapturedStdout();
    // Share of database 9: 1 / (1 + e^0.5) = 0.378, above its 0.2 (below database 7's 0.8).
    VlmRule rule(6000, {{7, 1, 80}, {9, 1, 20}});
    FeatureObjects objs(1);
    EventPluginOutput out;
    ASSERT_EQ(0, run(p, rule.set, objs.d->od, out)) << m_log.text();
    EXPECT_EQ(0, out.output[0].filter);
    ASSERT_EQ(2, out.output[0].attr_num);
    const auto* text = reinterpret_cast<const int32_t*>(out.output[0].attr[1]);
    EXPECT_EQ(9, text[4]);
    EXPECT_EQ(0, text[2]);
    freeAttrs(out);
    p.Destroy();
}

// Thresholds beyond single precision or nested values keep their defaults; a fitting number is
// taken.
TEST_F(ForeignPluginTest, textAlarmThresholdsThatCannotBeHeldKeepTheirDefaults) {
    const nlohmann::json deep =
        nlohmann::json::parse(std::string(1000, '[') + std::string(1000, ']'));
    const nlohmann::json docs[] = {
        {{"param", {{"pos_thresh", 1e300}, {"sot_thresh", 0.7}}}},
        {{"param", {{"pos_thresh", -1e39}, {"sot_thresh", 0.7}}}},
        {{"param", {{"pos_thresh", deep}, {"sot_thresh", 0.7}}}},
    };
    for (const nlohmann::json& d : docs) {
        TextAlarm p;
        testing::internal::CaptureStdout();
        ASSERT_EQ(0, p.Create(nullptr, hMem(), d));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(0.3f, p.pos_thresh_);
        EXPECT_EQ(0.7f, p.sot_thresh_);
        p.Destroy();
    }
}

TEST_F(ForeignPluginTest, foreignHandlesAreTrustedOnlyInsideTheirResultMemory) {
    struct Case {
        int32_t mem_size;
        bool outside;
        int32_t control_rc, process_rc;
        const char* text;
    } const cases[] = {
        {0, false, -15, -15, "memsize <=0 error"},
        {FOREIGN_RESULT_MEM_MAX + 1, false, -15, -15, "memsize too large error"},
        {4096, true, 0, -15, "qbic_results is null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mem_size);
        ForeignHandle qbic;
        qbic.mem_size = c.mem_size;
        qbic.point_outside = c.outside;
        qbic.records = {{7, 90.0f}};
        TextAlarm p;
        testing::internal::CaptureStdout();
        ASSERT_EQ(0, p.Create(nullptr, hMem(), nlohmann::json::object()));
        EventPluginAlgHandleInfo info{sizeof info, 0, &qbic.table, 3, 0};
        m_log.clear();
        const int32_t rc = p.Control(ZVPIPE_CMD_TBA_SET_QBIC_HANDLE, &info);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.control_rc, rc);
        VlmRule rule(6000, {{7, 1, 80}});
        FeatureObjects objs(1);
        EventPluginOutput out;
        EXPECT_EQ(c.process_rc, run(p, rule.set, objs.d->od, out));
        EXPECT_TRUE(m_log.has(c.text)) << m_log.text();
        EXPECT_EQ(0, out.output[0].attr_num);
        // Without result memory the comparison is never asked.
        EXPECT_EQ(c.control_rc == 0 ? 1 : 0, qbic.calls);
        p.Destroy();
    }
    TextAlarm none;
    testing::internal::CaptureStdout();
    none.Create(nullptr, hMem(), nullptr);
    testing::internal::GetCapturedStdout();
    VlmRule rule(6000, {{7, 1, 80}});
    FeatureObjects objs(1);
    EventPluginOutput out;
    EXPECT_EQ(-15, run(none, rule.set, objs.d->od, out));
    EXPECT_TRUE(m_log.has("set cmd qbic hdl before process"));
    EXPECT_EQ(-15, none.Control(ZVPIPE_CMD_TBA_SET_QBIC_HANDLE, nullptr));
}

TEST(MoreAccuVerdict, verdictTextsDecide) {
    struct Case {
        const char* text;
        int32_t result;
    } const cases[] = {
        {R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["Negative"]}]}]})", 1},
        {R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["unknown", "POSITIVE"]}]}]})",
         0},
        {R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["maybe"]}]}]})", 0},
        {R"({"Objects": [{"Attribute": [{"DataType": "text", "Data": ["negative"]}]}]})", 0},
        {R"({"Objects": []})", 0},
        {R"({"Objects": 3})", 0},
        {"not json", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.result, MoreAccu::parse_oc_json(c.text));
        testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.result < 0) {
            EXPECT_NE(std::string::npos, err.find("Error parsing JSON: "));
        }
    }
}

TEST_F(ForeignPluginTest, moreAccuAsksTheRulesClassifierAboutTheExtractedFeature) {
    ForeignHandle extractor, classifier;
    MoreAccu p;
    auto rec = createWithExtractor(p, extractor);
    ASSERT_FALSE(HasFailure());
    struct Case {
        const char* verdict;
        int32_t filter;
    } const cases[] = {
        {R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["negative"]}]}]})", 1},
        {R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["positive"]}]}]})", 0},
        {"{broken", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        classifier.verdict = c.verdict;
        VlmRule rule(6000, {}, &classifier.table);
        FeatureObjects objs(2);
        EventPluginOutput out;
        testing::internal::CaptureStderr();
        ASSERT_EQ(0, run(p, rule.set, objs.d->od, out)) << m_log.text();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.filter, out.output[0].filter);
        EXPECT_EQ(c.filter, out.output[1].filter);
        // The extraction lists its memory information and its request, the classifier its one.
        EXPECT_EQ(2, extractor.in_alg_result_nr);
        EXPECT_EQ(1, classifier.in_alg_result_nr);
    }
    // A rule without classifier leaves every alarm standing.
    VlmRule bare(6000, {});
    FeatureObjects objs(1);
    EventPluginOutput out;
    ASSERT_EQ(0, run(p, bare.set, objs.d->od, out));
    EXPECT_EQ(0, out.output[0].filter);
    EXPECT_TRUE(m_log.has("has some error, not filter"));
    // A classifier asking for more memory than any result is refused.
    classifier.mem_size = FOREIGN_RESULT_MEM_MAX + 1;
    classifier.verdict = cases[0].verdict;
    VlmRule greedy(6000, {}, &classifier.table);
    EXPECT_EQ(-15, run(p, greedy.set, objs.d->od, out));
    p.Destroy();
}

// What each handle is handed: the extraction its result memory {128, 4} and the object's box as a
// four-point polygon in the 0..1023 frame; the classifier its own result memory and one feature
// input {1152, 65537, the memory it asked for, 2 at byte 1056, one feature: the extracted one}.
TEST_F(ForeignPluginTest, moreAccuHandsEachHandleTheRecordsItReads) {
    ForeignHandle extractor, classifier;
    extractor.mem_size = 4096;
    classifier.mem_size = 6000;
    classifier.verdict =
        R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["positive"]}]}]})";
    MoreAccu p;
    auto rec = createWithExtractor(p, extractor);
    ASSERT_FALSE(HasFailure());
    VlmRule rule(6000, {}, &classifier.table);
    FeatureObjects objs(1);
    const zvivs_rect_tag box = objs.d->objs[0].rect;
    EventPluginOutput out;
    ASSERT_EQ(0, run(p, rule.set, objs.d->od, out)) << m_log.text();
    EXPECT_EQ(0, out.output[0].filter);

    EXPECT_EQ(128u, extractor.cfg_size);
    EXPECT_EQ(2, extractor.cfg_type);
    EXPECT_EQ(128, extractor.mem_seen.byte_size);
    EXPECT_EQ(4, extractor.mem_seen.word4);
    EXPECT_EQ(4096, extractor.mem_seen.result_mem_size);
    EXPECT_EQ(128, extractor.vlm_size);
    EXPECT_EQ(7, extractor.vlm_kind);
    // The box of a 320 x 180 picture in the 0..1023 frame, clockwise from the upper left.
    ASSERT_EQ(20, box.ul.x);
    ASSERT_EQ(59, box.lr.y);
    const int16_t l = 64, t = 113, r = 188, b = 335;
    EXPECT_EQ((std::vector<int16_t>{l, t, r, t, r, b, l, b}), extractor.polygon);

    EXPECT_EQ(128u, classifier.cfg_size);
    EXPECT_EQ(1, classifier.cfg_obj_nr);
    EXPECT_EQ(128, classifier.mem_seen.byte_size);
    EXPECT_EQ(4, classifier.mem_seen.word4);
    EXPECT_EQ(6000, classifier.mem_seen.result_mem_size);
    ASSERT_EQ(1152u, classifier.feature_input.size());
    auto word = [&](size_t at, size_t bytes) {
        int64_t v = 0;
        std::memcpy(&v, classifier.feature_input.data() + at, bytes);
        return v;
    };
    EXPECT_EQ(1152, word(0, 4));
    EXPECT_EQ(65537, word(8, 4));
    EXPECT_EQ(6000, word(12, 8));
    EXPECT_EQ(0, word(20, 4));
    EXPECT_EQ(0, word(1052, 4));
    EXPECT_EQ(2, word(1056, 8));
    EXPECT_EQ(1, word(1136, 4));
    // The classifier gets the extracted feature item itself, not what the item points at.
    ASSERT_NE(nullptr, extractor.feature_item);
    EXPECT_EQ(extractor.feature_item, classifier.feature_seen);
    p.Destroy();
}

// An object count whose block would not fit the allocator's size fails Create (the size would
// wrap to a block too small for its records), and Process then refuses to run.
TEST_F(ForeignPluginTest, moreAccuRefusesAnObjectCountItsBlockCannotHold) {
    for (int32_t n : {3702558, INT32_MAX}) {  // 3702558 * 1160 + 1440 wraps to 1424 in 32 bits
        SCOPED_TRACE(n);
        MoreAccu p;
        auto rec = tbaRecord(modelDir(), n);
        m_log.clear();
        EXPECT_EQ(-1, p.Create(&rec->tba, hMem(), nullptr));
        EXPECT_TRUE(m_log.has("MoreAccu::Create per-frame block allocation failed"))
            << m_log.text();
        VlmRule rule(6000, {});
        FeatureObjects objs(1);
        EventPluginOutput out;
        EXPECT_EQ(-15, run(p, rule.set, objs.d->od, out));
        EXPECT_EQ(0, out.output[0].filter);
        p.Destroy();
    }
}

// A feature handle that is not there, and an object whose box cannot be put into the relative
// frame: each is refused with the lines of the calls it failed under, before any handle is asked.
TEST_F(ForeignPluginTest, moreAccuRefusalsNameTheirCalls) {
    ForeignHandle extractor, classifier;
    MoreAccu p;
    auto rec = tbaRecord(modelDir(), 4);
    ASSERT_EQ(0, p.Create(&rec->tba, hMem(), nullptr));
    EventPluginAlgHandleInfo none{sizeof none, 0, nullptr, 2, 0};
    testing::internal::CaptureStdout();
    m_log.clear();
    EXPECT_EQ(-15, p.Control(ZVPIPE_CMD_TBA_UPDATE_EXTRACT_FEATURE_HANDLE, &none));
    EXPECT_TRUE(m_log.has("(p_fea_hdl != NULL) failed. p_fea_hdl is null error")) << m_log.text();
    EXPECT_TRUE(
        m_log.has("calloc_fea_info(p_fea_hdl_, hMem_, &fea_mem_info_) return error! code:-15"));
    {
        // No extraction handle yet: the frame is refused instead of calling through a null one.
        testing::internal::GetCapturedStdout();
        classifier.verdict =
            R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["negative"]}]}]})";
        VlmRule rule(6000, {}, &classifier.table);
        FeatureObjects objs(1);
        EventPluginOutput out;
        EXPECT_EQ(-15, run(p, rule.set, objs.d->od, out));
        EXPECT_TRUE(m_log.has("set cmd feature handle before process")) << m_log.text();
        EXPECT_EQ(0, classifier.calls);
        EXPECT_EQ(0, out.output[0].filter);
        testing::internal::CaptureStdout();
    }
    EventPluginAlgHandleInfo info{sizeof info, 0, &extractor.table, 2, 0};
    ASSERT_EQ(0, p.Control(ZVPIPE_CMD_TBA_UPDATE_EXTRACT_FEATURE_HANDLE, &info));
    testing::internal::GetCapturedStdout();
    classifier.verdict =
        R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["negative"]}]}]})";
    VlmRule rule(6000, {}, &classifier.table);
    FeatureObjects objs(1);
    EventPluginOutput out;
    m_log.clear();
    EXPECT_EQ(-15, run(p, rule.set, objs.d->od, out, 0));  // a picture of width 0
    const std::string log = m_log.text();
    size_t at = 0;
    for (const char* call :
         {"ImageRectConvertToRect1024(&rect, &pipe_od->rect, img_size->width, img_size->height) "
          "return error! code:-15",
          "pipe_od_to_vds_vlm_perframe((zvivs_vlm_input_perframe_t *)vds_per_frame->common_cfg[1], "
          "obj_info, img_size) return error! code:-15",
          "vds_per_frame_cfg((zvivs_vds_per_frame_cfg_t*)image->per_frame_cfg, mem_info, obj_info, "
          "&img_size) return error! code:-15",
          "process_get_feature(p_fea_hdl_, &tmp_pic_v2, &fea_mem_info_, &pipe_od->objects[c], "
          "&pp_feature_result) return error! code:-15"}) {
        const size_t next = log.find(call, at);
        ASSERT_NE(std::string::npos, next) << call << "\n" << log;
        at = next;
    }
    EXPECT_EQ(0, extractor.calls);
    EXPECT_EQ(0, classifier.calls);
    EXPECT_EQ(0, out.output[0].filter);
    p.Destroy();
}

// A second extraction handle replaces the first and works in the result memory sized for the
// first; the classifier's result memory grows when a classifier asks for more and is kept after.
TEST_F(ForeignPluginTest, moreAccuResultMemoryIsSizedOnceForExtractionAndGrownForClassifiers) {
    ForeignHandle first, second, classifier;
    first.mem_size = 4096;
    second.mem_size = 8192;
    MoreAccu p;
    auto rec = tbaRecord(modelDir(), 4);
    ASSERT_EQ(0, p.Create(&rec->tba, hMem(), nullptr));
    testing::internal::CaptureStdout();
    for (ForeignHandle* h : {&first, &second}) {
        EventPluginAlgHandleInfo info{sizeof info, 0, &h->table, 2, 0};
        ASSERT_EQ(0, p.Control(ZVPIPE_CMD_TBA_UPDATE_EXTRACT_FEATURE_HANDLE, &info));
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(4096, p.fea_mem_info_.result_mem_size);
    classifier.verdict =
        R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["negative"]}]}]})";
    VlmRule rule(6000, {}, &classifier.table);
    FeatureObjects objs(1);
    // The classifier asks in turn for 4096, 8192, 8192 and 4096 bytes: the memory held after each
    // frame, and the size questions asked (one per frame, a second one when the memory is
    // allocated anew: memory of at least the asked size is used again).
    struct Frame {
        int32_t asks, held, questions;
    } const frames[] = {{4096, 4096, 2}, {8192, 8192, 2}, {8192, 8192, 1}, {4096, 8192, 1}};
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.asks);
        classifier.mem_size = f.asks;
        classifier.mem_calls = 0;
        EventPluginOutput out;
        ASSERT_EQ(0, run(p, rule.set, objs.d->od, out)) << m_log.text();
        EXPECT_EQ(1, out.output[0].filter);
        EXPECT_EQ(f.held, p.oc_mem_info_.result_mem_size);
        EXPECT_EQ(f.questions, classifier.mem_calls);
    }
    EXPECT_EQ(0, first.calls);
    EXPECT_EQ(4, second.calls);
    p.Destroy();
}

// A failing call of either handle ends the frame with its code and the lines of the calls it
// failed under; the alarm's flag stays as it was.
TEST_F(ForeignPluginTest, moreAccuPassesUpTheCodeOfAFailingHandleCall) {
    struct Case {
        int32_t extract_rc, oc_mem_rc, oc_process_rc;
        const char* inner;
        const char* outer;
        int32_t classifier_calls;
    } const cases[] = {
        {-7, 0, 0,
         "p_fea_hdl->ProcessImageMulti(p_fea_hdl, 1, &image, pResult) return error! code:-7",
         "process_get_feature(p_fea_hdl_, &tmp_pic_v2, &fea_mem_info_, &pipe_od->objects[c], "
         "&pp_feature_result) return error! code:-7",
         0},
        {0, -8, 0, "p_oc_hdl->GetFrameResultMemInfo(p_oc_hdl, &hdl_mem_info) return error! code:-8",
         "calloc_oc_mem_info(oc_handle, hMem_, &oc_mem_info_) return error! code:-8", 0},
        {0, 0, -9,
         "p_fea_hdl->ProcessImageMulti(p_fea_hdl, 1, &image, pResult) return error! code:-9",
         "process_input_feature_getoc(oc_handle, &tmp_pic_v2, &oc_mem_info_, obj_feature, "
         "&pp_oc_result) return error! code:-9",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outer);
        ForeignHandle extractor, classifier;
        extractor.process_rc = c.extract_rc;
        classifier.mem_rc = c.oc_mem_rc;
        classifier.process_rc = c.oc_process_rc;
        classifier.verdict =
            R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["negative"]}]}]})";
        MoreAccu p;
        auto rec = createWithExtractor(p, extractor);
        ASSERT_FALSE(HasFailure());
        VlmRule rule(6000, {}, &classifier.table);
        FeatureObjects objs(2);
        EventPluginOutput out;
        m_log.clear();
        EXPECT_EQ(std::min({c.extract_rc, c.oc_mem_rc, c.oc_process_rc}),
                  run(p, rule.set, objs.d->od, out));
        const std::string log = m_log.text();
        const size_t inner = log.find(c.inner);
        ASSERT_NE(std::string::npos, inner) << log;
        EXPECT_NE(std::string::npos, log.find(c.outer, inner)) << log;
        EXPECT_EQ(1, extractor.calls);  // the first object's failure ends the frame
        EXPECT_EQ(c.classifier_calls, classifier.calls);
        EXPECT_EQ(0, out.output[0].filter);
        EXPECT_EQ(0, out.output[1].filter);
        p.Destroy();
    }
}

// A handle whose function table lacks the entry about to be called is refused with -15 instead
// of being called through: the extraction's process entry, the classifier's result-memory and
// process entries.
TEST_F(ForeignPluginTest, moreAccuRefusesAHandleWithoutTheEntryItCalls) {
    struct Missing {
        bool extractor;
        size_t offset;
    } const missing[] = {{true, 520}, {false, 688}, {false, 520}};
    for (const Missing& m : missing) {
        SCOPED_TRACE(std::to_string(m.extractor) + " " + std::to_string(m.offset));
        ForeignHandle extractor, classifier;
        classifier.verdict =
            R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["negative"]}]}]})";
        MoreAccu p;
        auto rec = createWithExtractor(p, extractor);
        ASSERT_FALSE(HasFailure());
        ForeignHandle& h = m.extractor ? extractor : classifier;
        static_assert(sizeof(ivs_handle_t) >= 688 + sizeof(void*), "both entries in the table");
        std::memset(reinterpret_cast<uint8_t*>(&h.table) + m.offset, 0, sizeof(void*));
        VlmRule rule(6000, {}, &classifier.table);
        FeatureObjects objs(1);
        EventPluginOutput out;
        EXPECT_EQ(-15, run(p, rule.set, objs.d->od, out));
        EXPECT_EQ(0, out.output[0].filter);
        p.Destroy();
    }
}

// The classifier is the first entry of kind 1 of the VLM rule's entry list, else of the
// extension's second list (count at byte 20, list at 24), which is also the only one read when
// the rule is not a VLM rule.
TEST_F(ForeignPluginTest, moreAccuFindsTheRulesClassifierInEitherList) {
    ForeignHandle extractor, a, b;
    for (ForeignHandle* h : {&a, &b})
        h->verdict =
            R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["negative"]}]}]})";
    using Entries = std::vector<std::pair<ForeignHandle*, int32_t>>;  // handle, kind
    struct Case {
        bool vlm;
        Entries vlm_list, ext_list;
        ForeignHandle* asked;
    } const cases[] = {
        {true, {{&b, 2}, {&a, 1}}, {{&b, 1}}, &a},
        {true, {{&b, 2}}, {{&b, 3}, {&a, 1}}, &a},
        {false, {{&a, 1}}, {{&b, 1}}, &b},
        {true, {{&a, 2}}, {}, nullptr},
    };
    MoreAccu p;
    auto rec = createWithExtractor(p, extractor);
    ASSERT_FALSE(HasFailure());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.vlm << " " << c.vlm_list.size() << " " << c.ext_list.size());
        auto fill = [](const Entries& list) {
            std::vector<uint8_t> bytes(64 * list.size());
            for (size_t i = 0; i < list.size(); ++i) {
                ivs_handle_t* h = &list[i].first->table;
                std::memcpy(bytes.data() + 64 * i + 8, &h, sizeof h);
                std::memcpy(bytes.data() + 64 * i + 20, &list[i].second, 4);
            }
            return bytes;
        };
        std::vector<uint8_t> vlm_entries = fill(c.vlm_list), ext_entries = fill(c.ext_list);
        VlmRule rule(6000, {});
        if (!c.vlm) rule.vlm.word[1] = 65696;
        rule.vlm.ext_entries = vlm_entries.data();
        rule.vlm.entry_num = static_cast<int32_t>(c.vlm_list.size());
        const int32_t count = static_cast<int32_t>(c.ext_list.size());
        const uint8_t* list = ext_entries.data();
        auto* ext = reinterpret_cast<uint8_t*>(&rule.ext);
        std::memcpy(ext + 20, &count, 4);
        std::memcpy(ext + 24, &list, sizeof list);
        a.calls = b.calls = 0;
        FeatureObjects objs(1);
        EventPluginOutput out;
        m_log.clear();
        ASSERT_EQ(0, run(p, rule.set, objs.d->od, out)) << m_log.text();
        EXPECT_EQ(c.asked == &a ? 1 : 0, a.calls);
        EXPECT_EQ(c.asked == &b ? 1 : 0, b.calls);
        EXPECT_EQ(c.asked ? 1 : 0, out.output[0].filter);
        if (!c.asked) {
            EXPECT_TRUE(
                m_log.has("rule id: 9, od idx: 0 has some error, not filter, please check it"))
                << m_log.text();
        }
    }
    p.Destroy();
}

// MoreAccu judges with exactly one rule: another count is refused before any handle is asked.
TEST_F(ForeignPluginTest, moreAccuRefusesAFrameWithoutExactlyOneRule) {
    ForeignHandle extractor, classifier;
    classifier.verdict =
        R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["negative"]}]}]})";
    MoreAccu p;
    auto rec = createWithExtractor(p, extractor);
    ASSERT_FALSE(HasFailure());
    for (int32_t num : {0, 2}) {
        SCOPED_TRACE(num);
        VlmRule rule(6000, {}, &classifier.table);
        rule.set.num = num;
        FeatureObjects objs(1);
        EventPluginOutput out;
        m_log.clear();
        EXPECT_EQ(-15, run(p, rule.set, objs.d->od, out));
        EXPECT_TRUE(m_log.has("(rules->num == 1) failed. more accu rule num must be 1"))
            << m_log.text();
        EXPECT_EQ(0, extractor.calls);
        EXPECT_EQ(0, classifier.calls);
        for (const EventPluginResult& e : out.output) EXPECT_EQ(0, e.filter);
    }
    p.Destroy();
}

TEST(MoreAccuTestDecide, classifierTable) {
    struct Case {
        int32_t type;
        float score;
        int32_t filter, out_type;
    } const cases[] = {{65537, 0.95f, 0, 65537},
                       {65537, 0.9f, 1, 65538},
                       {65538, 0.05f, 0, 65537},
                       {65538, 0.1f, 1, 65538},
                       {3, 0.99f, 2, 165537}};
    for (const Case& c : cases) {
        int32_t out_type = 0;
        EXPECT_EQ(c.filter, MoreAccuTest::decide(c.type, c.score, &out_type))
            << c.type << " " << c.score;
        EXPECT_EQ(c.out_type, out_type);
    }
}

// Under the scene whose classifier reads CLIP features (sub-function 7): a dark crop gets no
// verdict of it (the inner RejudgeClip's verdict is taken), a mid-grey one is a true alarm, a
// bright one a false alarm. Without a classifier the frame fails after the inner plugin judged it.
TEST_F(ForeignPluginTest, moreAccuTestTakesTheInnerVerdictOnlyWhereItsClassifierIsUndecided) {
    struct Case {
        int32_t sub_func;
        int32_t rc;
        std::vector<int32_t> filters;
    } const cases[] = {{7, 0, {0, 1, 1, 0}}, {99, -15, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub_func);
        auto rec = tbaRecord(modelDir());
        rec->scene.sub_func = c.sub_func;
        rec->platform.device[1] = 1;  // the feature classifier runs one feature at a time
        MoreAccuTest p;
        testing::internal::CaptureStdout();
        ASSERT_EQ(0, p.Create(&rec->tba, hMem(),
                              {{"alg_type", "MoreAccuTest"}, {"param", {{"func_type", 1}}}}));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.sub_func == 7, p.feat_class_->p_oc_handle_ != nullptr);
        // Dark motor vehicle and dark "person" (no verdict; the inner plugin keeps the first and
        // filters the second), bright person (inner keeps), mid-grey "person" (inner filters).
        const std::vector<GreyBox> boxes = {{20, 20, 40, 60, 40},
                                            {80, 20, 40, 60, 40},
                                            {140, 20, 40, 60, 220},
                                            {200, 20, 40, 60, 128}};
        auto f = frame(boxes);
        auto d = detections(boxes, {2, 1, 1, 1});
        auto r = rules(1);
        EventPluginDebugParam debug{};
        const EventPluginInput in{&f->v2, &d->od, &r->set, &debug};
        EventPluginOutput out;
        out.rows = 1;
        out.cols = 4;
        out.output.assign(4, EventPluginResult{});
        m_log.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.rc, p.Process(in, out)) << m_log.text();
        const std::string printed = testing::internal::GetCapturedStdout();
        std::vector<int32_t> filters;
        for (const EventPluginResult& e : out.output) filters.push_back(e.filter);
        EXPECT_EQ(c.filters, filters) << m_log.text();
        if (c.rc == 0) {
            EXPECT_NE(std::string::npos,
                      printed.find("[MoreAccuTest]rejudge oc with clip, i:0, fliter:0"))
                << printed;
            EXPECT_NE(std::string::npos,
                      printed.find("[MoreAccuTest]rejudge oc with clip, i:1, fliter:1"));
            EXPECT_EQ(std::string::npos, printed.find("rejudge oc with clip, i:2"));
        } else {
            EXPECT_TRUE(m_log.has("OC_Model Not created. please check it")) << m_log.text();
            zvivs_balg_clip_output_t* clip = nullptr;
            ASSERT_EQ(0, p.rejudge_clip_->get_clip_output(&clip));
            EXPECT_EQ(4, clip->len);
        }
        p.Destroy();
    }
}

TEST_F(ForeignPluginTest, moreAccuTestRunsItsRejudgeClipFirst) {
    PluginRun p("MoreAccuTest", {{"alg_type", "MoreAccuTest"}, {"param", {{"func_type", 1}}}},
                hMem());
    ASSERT_EQ(0, p.created);
    auto* plugin = static_cast<MoreAccuTest*>(p.plugin.get());
    ASSERT_NE(nullptr, plugin->rejudge_clip_);
    EventPluginOutput out;
    // The scene's classifier reads pictures, not features: the feature step refuses to run, after
    // the inner plugin judged the frame.
    const int32_t rc = p.run({{20, 20, 40, 60, 220}}, {1}, out);
    zvivs_balg_clip_output_t* clip = nullptr;
    EXPECT_EQ(0, plugin->rejudge_clip_->get_clip_output(&clip));
    EXPECT_EQ(1, clip->len);
    EXPECT_NE(0, rc);
    EventPluginOutput two;
    EXPECT_EQ(-15, p.run({{20, 20, 40, 60, 220}}, {1}, two, 2));
}

}  // namespace
