// The re-judging plugins through ZVAI: one alarm of two objects of different colours per frame;
// each plugin keeps the one its network calls a person and the result record carries only that
// one, the picture goes back after the result is released.
#include <gtest/gtest.h>

#include <fstream>

#include "plugins/ids/events/test/e2e/RejudgeHost.h"
#include "plugins/ids/events/test/plugins/ForeignHandle.h"

namespace {

using rjhost::Alarm;
using rjhost::RejudgeHostTest;
using rjhost::Verdict;
using rjtest::GreyBox;

nlohmann::json pluginDoc(const std::string& alg, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json param = {{"func_type", 1}};
    if (extra.is_object()) param.update(extra);
    return {{"alg_type", alg}, {"param", param}};
}

TEST_F(RejudgeHostTest, eachPluginKeepsThePersonOfItsAlarmAndDropsTheOther) {
    struct Case {
        const char* alg;
        nlohmann::json extra;
        GreyBox kept, dropped;
        bool verdict;  // the kept object carries the verdict attribute
    };
    const Case cases[] = {
        // The OC net calls the bright box a person, the dark one not.
        {"RejudgeOcClip", {{"oc_thresh", 0.8}}, {20, 20, 40, 60, 235}, {120, 40, 60, 40, 30}, true},
        // The shadow falls in the person's false-alarm prompt group.
        {"RejudgeClipV2", {}, {20, 20, 40, 60, 220}, {120, 40, 60, 40, 90}, false},
        // The second detector finds the bright square, nothing in the empty grey.
        {"RejudgeOd", {}, {40, 40, 60, 60, 255}, {200, 60, 50, 50, 128}, false},
        {"RejudgeOc", {}, {20, 20, 40, 60, 235}, {120, 40, 60, 40, 30}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alg);
        WriteSolution(pluginDoc(c.alg, c.extra));
        ASSERT_TRUE(Create()) << m_log.text();
        Alarm alarm({c.kept, c.dropped}, {1, 1}, 3);
        Verdict v;
        ASSERT_TRUE(Run({c.kept, c.dropped}, alarm, &v)) << m_log.text();
        ASSERT_EQ(1, v.alerts) << m_log.text();
        ASSERT_EQ(std::vector<uint32_t>{1u}, v.ids);
        if (c.verdict) {
            EXPECT_GE(v.verdicts[0], 1);
        }
        // The same alarm with only the dropped object: no alert is left.
        Alarm only({c.dropped}, {1}, 3);
        Verdict none;
        ASSERT_TRUE(Run({c.dropped}, only, &none));
        EXPECT_EQ(0, none.alerts);
        EXPECT_EQ(0, ZVAI_Destroy(m_handle));
        m_handle = nullptr;
    }
}

// The feature-extraction handle comes through the host's control (8300) as the host's record; the
// rule's classifier handle through the rule. The classifier's verdict decides the alarm.
TEST_F(RejudgeHostTest, moreAccuTakesTheExtractorFromTheHostAndTheClassifierFromTheRule) {
    WriteSolution(pluginDoc("MoreAccu"));
    ASSERT_TRUE(Create()) << m_log.text();
    rjtest::ForeignHandle extractor, classifier;
    EventPluginAlgHandleInfo info{sizeof info, 0, &extractor.table, 0, 0};
    ASSERT_EQ(0, ZVAI_Control(m_handle, 8300, &info));
    struct Case {
        const char* verdict;
        int32_t alerts;
    } const cases[] = {
        {R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["positive"]}]}]})", 1},
        {R"({"Objects": [{"Attribute": [{"DataType": "string", "Data": ["negative"]}]}]})", 0},
    };
    const GreyBox a{20, 20, 40, 60, 235}, b{120, 40, 60, 40, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        classifier.verdict = c.verdict;
        const int32_t extracted = extractor.calls;
        Alarm alarm({a, b}, {1, 1}, 5);
        alarm.UseVlmRule(&classifier.table);
        Verdict v;
        ASSERT_TRUE(Run({a, b}, alarm, &v)) << m_log.text();
        EXPECT_EQ(c.alerts, v.alerts) << m_log.text();
        if (c.alerts == 1) {
            EXPECT_EQ((std::vector<uint32_t>{1u, 2u}), v.ids);
        }
        EXPECT_EQ(extracted + 2, extractor.calls);  // one feature per object
    }
}

// MoreAccuTest under the scene whose classifier reads CLIP features (a dark crop gives no verdict,
// a mid-grey one a true alarm, a bright one a false alarm): where the classifier gives no verdict
// the inner RejudgeClip's verdict of the same object stands, elsewhere the classifier's own. The
// inner plugin alone, on the same alarm, shows the verdicts that are taken or overruled.
TEST_F(RejudgeHostTest, moreAccuTestTakesTheInnerClipVerdictWhereItsClassifierIsUndecided) {
    // Dark motor vehicle (inner keeps), dark "person" (inner filters), bright person (inner keeps),
    // mid-grey "person" (inner filters).
    const std::vector<GreyBox> boxes = {
        {20, 20, 40, 60, 40}, {80, 20, 40, 60, 40}, {140, 20, 40, 60, 220}, {200, 20, 40, 60, 128}};
    const std::vector<int32_t> types = {2, 1, 1, 1};
    const nlohmann::json feature_scene = {{"func", 8}, {"sub_func", 7}, {"imagelight", 1}};
    struct Case {
        const char* alg;
        std::vector<uint32_t> kept;
    } const cases[] = {
        {"RejudgeClip", {1u, 3u}},
        // 1 and 2 undecided: the inner verdicts; 3 filtered and 4 kept by the classifier.
        {"MoreAccuTest", {1u, 4u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alg);
        WriteSolution(pluginDoc(c.alg), {{"max_obj_num", 100}}, feature_scene);
        ASSERT_TRUE(Create()) << m_log.text();
        Alarm alarm(boxes, types, 4);
        Verdict v;
        ASSERT_TRUE(Run(boxes, alarm, &v)) << m_log.text();
        ASSERT_EQ(1, v.alerts) << m_log.text();
        EXPECT_EQ(c.kept, v.ids) << m_log.text();
        EXPECT_EQ(0, ZVAI_Destroy(m_handle));
        m_handle = nullptr;
    }
}

// TextAlarm compares each object's feature (the frame's own detections carry them) against the
// rule's databases through the comparison handle of the host's control (8210): the first object
// is found in the positive database, the second falls below its threshold. Both stay in the alert
// with the verdict in their alarm-filter attribute.
TEST_F(RejudgeHostTest, textAlarmPassesTheObjectItsComparisonFindsInThePositiveDatabase) {
    WriteSolution(pluginDoc("TextAlarm"), {{"max_obj_num", 100}, {"convert_per_frame_obj", true}});
    ASSERT_TRUE(Create()) << m_log.text();
    rjtest::ForeignHandle qbic;
    EventPluginAlgHandleInfo info{sizeof info, 0, &qbic.table, 0, 0};
    ASSERT_EQ(0, ZVAI_Control(m_handle, 8210, &info));
    qbic.answers = {{{7, 90.0f}, {8, 10.0f}}, {{7, 59.9f}}};
    const GreyBox a{20, 20, 40, 60, 235}, b{120, 40, 60, 40, 30};
    Alarm alarm({a, b}, {1, 1}, 9);
    alarm.UseVlmRule(nullptr);
    alarm.vlm.ext_entries = nullptr;
    alarm.vlm.entry_num = 0;
    std::vector<zvivs_rule_func_ext_db_t> dbs(2);
    const int32_t db[2][3] = {{7, 1, 80}, {8, 2, 50}};  // id, type (1 positive), threshold
    for (size_t i = 0; i < dbs.size(); ++i) {
        dbs[i].byte_size = sizeof dbs[i];
        dbs[i].db_id = db[i][0];
        dbs[i].db_type = db[i][1];
        dbs[i].db_thresh = db[i][2];
    }
    zvivs_rule_func_ext_info_t ext{};
    ext.byte_size = sizeof ext;
    ext.db_info = dbs.data();
    ext.db_num = static_cast<int32_t>(dbs.size());
    alarm.rule.function_info_ext = &ext;
    alarm.UseFrameDetections({a, b});
    Verdict v;
    ASSERT_TRUE(Run({a, b}, alarm, &v)) << m_log.text();
    EXPECT_EQ(2, qbic.calls);
    ASSERT_EQ(1, v.alerts) << m_log.text();
    EXPECT_EQ((std::vector<uint32_t>{1u, 2u}), v.ids);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), v.filtered);
}

}  // namespace
