// The host feature-database comparison with a fake extractor and comparer: an object's feature is
// its id, and the comparer finds the ids the test puts into its database.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/behaviour/engine/test/balg_test_util.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_db.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_third.h"
#include "shared/vds/zvivs_vds_api.h"

namespace {

// The fake host handles and what they answer.
struct Host {
    ivs_handle_t extractor{};
    ivs_handle_t comparer{};
    std::set<int32_t> known;    // object ids found in the database
    std::set<int32_t> failing;  // object ids the extractor fails on
    int extracted = 0, compared = 0;
    const ivs_handle_t* last_comparer = nullptr;
    // the last compare request as the comparer read it
    int32_t req_id = 0, req_length = 0, req_count = 0, req_word32 = 0, req_db_num = 0;
    std::vector<int32_t> req_db_ids;
    std::vector<float> req_thresholds;
    // the extractor's answer
    zvivs_vds_result_t fea_result{};
    zvivs_vds_result_t* fea_list[1] = {&fea_result};
    zvivs_pub_obj_info_t fea_obj{};
    zvivs_attr_feature_t feature{};
    int32_t feature_data = 0;
    // the comparer's answer, written into the result memory it asked for
    balg_db_compare_entry_t entries[3]{};
    balg_db_compare_result_t answer{};
    balg_db_qbic_attr_t qbic{};
};
Host* g_host = nullptr;

void setSlot(ivs_handle_t* h, size_t offset, void* fn) {
    std::memcpy(reinterpret_cast<uint8_t*>(h) + offset, &fn, sizeof fn);
}

int32_t frameMemInfo(ivs_handle_t*, void* rec) {
    static_cast<balg_db_fea_mem_t*>(rec)->result_mem_size = 1024;
    return 0;
}
int32_t resultMemInfo(ivs_handle_t*, void* rec) {
    static_cast<balg_db_qbic_mem_t*>(rec)->result_mem_size =
        static_cast<int32_t>(sizeof(zvivs_vds_result_t) + sizeof(zvivs_pub_obj_info_t));
    return 0;
}
int32_t extract(ivs_handle_t*, uint32_t n, zvivs_pic_v2_t** pics, zvivs_vds_result_t*** out) {
    Host& h = *g_host;
    if (n != 1 || pics == nullptr || pics[0]->per_frame_cfg == nullptr) return -1;
    // the object's id from the detection entry the comparison filled in
    const uint8_t* cfg = static_cast<const uint8_t*>(pics[0]->per_frame_cfg);
    // a host takes only a per-frame record of its size and kind with one detection
    int32_t head[2] = {}, detections = 0;
    std::memcpy(head, cfg, sizeof head);
    std::memcpy(&detections, cfg + 32, sizeof detections);
    if (head[0] != 128 || head[1] != 2 || detections != 1) return -1;
    const uint8_t* entry = nullptr;
    std::memcpy(&entry, cfg + 24, sizeof entry);
    std::memcpy(&h.feature_data, entry + 1052, sizeof h.feature_data);
    if (h.failing.count(h.feature_data) != 0) return -1;
    h.feature.byte_size = 128;
    h.feature.attrType = ZVIVS_OBJ_ATTR_FEATURE;
    h.feature.feature = reinterpret_cast<uint8_t*>(&h.feature_data);
    h.feature.length = sizeof h.feature_data;
    h.feature.reserved0 = 0x5150;  // the word at 12 the request carries on
    h.fea_obj.attr_num = 1;
    h.fea_obj.attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(&h.feature);
    h.fea_result.obj_ptr = &h.fea_obj;
    h.fea_result.obj_nr = 1;
    *out = h.fea_list;
    ++h.extracted;
    return 0;
}
int32_t compare(ivs_handle_t* self, int32_t n, void* req, zvivs_vds_result_t** results) {
    Host& h = *g_host;
    h.last_comparer = self;
    if (n != 1 || results == nullptr || results[0] == nullptr) return -1;
    const uint8_t* r = static_cast<const uint8_t*>(req);
    const uint8_t* data = nullptr;
    std::memcpy(&data, r + 16, sizeof data);
    int32_t id = 0;
    std::memcpy(&id, data, sizeof id);
    std::memcpy(&h.req_id, r + 8, 4);
    std::memcpy(&h.req_length, r + 12, 4);
    std::memcpy(&h.req_count, r + 24, 4);
    std::memcpy(&h.req_word32, r + 32, 4);
    std::memcpy(&h.req_db_num, r + 36, 4);
    const int32_t* ids = nullptr;
    const float* thresholds = nullptr;
    std::memcpy(&ids, r + 40, sizeof ids);
    std::memcpy(&thresholds, r + 48, sizeof thresholds);
    h.req_db_ids.assign(ids, ids + h.req_db_num);
    h.req_thresholds.assign(thresholds, thresholds + h.req_db_num);
    const bool found = h.known.count(id) != 0;
    for (int k = 0; k < 3; ++k) h.entries[k] = {1000 + id, 7, 0.9f - 0.1f * k, 1, 0, {}};
    h.answer.pstFeatureCompareResult = h.entries;
    h.answer.qbic_num = found ? 3 : 0;
    h.qbic = {};
    h.qbic.byte_size = 128;
    h.qbic.attrType = ZVIVS_OBJ_ATTR_QBIC;
    h.qbic.result = &h.answer;
    zvivs_vds_result_t* res = results[0];
    auto* obj = reinterpret_cast<zvivs_pub_obj_info_t*>(res + 1);
    std::memset(res, 0, sizeof *res);
    std::memset(obj, 0, sizeof *obj);
    obj->attr_num = 1;
    obj->attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(&h.qbic);
    res->obj_ptr = obj;
    res->obj_nr = 1;
    ++h.compared;
    return 0;
}

// Alerts of one rule with a database extension; each alert holds the given object ids.
struct Alerts {
    zvivs_rule_func_ext_db_t db{};
    zvivs_rule_func_ext_info_t ext{};
    zvivs_rule_cfg_t rule{};
    std::vector<uint8_t> block = std::vector<uint8_t>(308, 0);
    std::vector<zvivs_alert_info_t> alerts;
    std::vector<std::vector<zvivs_pub_obj_info_t>> objs;
    std::vector<std::vector<zvivs_pub_obj_info_t*>> ext_lists;
    zvivs_alg_tba_output_t result{};
    tba_output_store_t store{};
    zvivs_pic_v2_t pic{};
    tba_input_store_t input{};

    Alerts(uint32_t func_type, uint32_t status, int32_t db_num,
           std::vector<std::vector<std::pair<int32_t, int32_t>>> idsTypes, int32_t policy)
        : alerts(idsTypes.size()), objs(idsTypes.size()), ext_lists(idsTypes.size()) {
        db.db_id = 5;
        db.db_thresh = 80;
        ext.db_info = &db;
        ext.db_num = db_num;
        auto* head = reinterpret_cast<zvivs_iaa_func_head_t*>(block.data());
        head->func_type = func_type;
        head->status = status;
        rule.function_info_ptr[0] = block.data();
        rule.function_nr = 1;
        rule.function_info_ext = &ext;
        for (size_t a = 0; a < idsTypes.size(); ++a) {
            for (auto [id, type] : idsTypes[a]) {
                zvivs_pub_obj_info_t o{};
                o.id = static_cast<uint32_t>(id);
                o.type = type;
                objs[a].push_back(o);
            }
            ext_lists[a].resize(16, nullptr);
            zvivs_alert_info_t& al = alerts[a];
            al.alarm = 1;
            al.rule = &rule;
            al.function_nr = 1;
            al.function_info_ptr[0] = block.data();
            al.obj_info_ext = ext_lists[a].data();
            if (policy == 0) {
                al.obj_nr = 1;
                al.obj_info[0] = &objs[a][0];
            } else {
                for (size_t k = 0; k < objs[a].size(); ++k) ext_lists[a][k] = &objs[a][k];
                al.obj_nr_ext = static_cast<int32_t>(objs[a].size());
            }
        }
        result.alert_nr = static_cast<int32_t>(alerts.size());
        result.alert_info_ptr = alerts.data();
        store.result = &result;
        store.policy_type = policy;
        input.pic_v2 = &pic;
    }
    void setMinObjects(int32_t n) { std::memcpy(block.data() + 36, &n, sizeof n); }
};

const balg_db_filter_info_t* filterOf(const zvivs_pub_obj_info_t& o) {
    for (int32_t k = 0; k < o.attr_num; ++k)
        if (o.attr_data[k] != nullptr && o.attr_data[k]->attrType == BALG_TBA_ATTR_FILTER_INFO)
            return reinterpret_cast<const balg_db_filter_info_t*>(o.attr_data[k]);
    for (int32_t k = 0; k < o.attr_num; ++k)
        if (o.attr_data[k] != nullptr && o.attr_data[k]->attrType == 0)
            return reinterpret_cast<const balg_db_filter_info_t*>(o.attr_data[k]);
    return nullptr;
}

}  // namespace

class BalgDb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, ZVIVS_SDK_Init());
        g_host = &host;
        setSlot(&host.extractor, BALG_TBA_DB_SLOT_FRAME_RESULT_MEM_INFO,
                reinterpret_cast<void*>(&frameMemInfo));
        host.extractor.ProcessImageMulti = extract;
        setSlot(&host.comparer, BALG_TBA_DB_SLOT_RESULT_MEM_INFO,
                reinterpret_cast<void*>(&resultMemInfo));
        setSlot(&host.comparer, BALG_TBA_DB_SLOT_FEATURE_COMPARE,
                reinterpret_cast<void*>(&compare));
        param.cap_param.max_alarm_num = 8;
        param.cap_param.max_ot_obj_num = 8;
        ASSERT_EQ(0, balg_tba_db_create(&db, &param));
    }
    void TearDown() override {
        if (db != nullptr) {
            EXPECT_EQ(0, balg_tba_db_destroy(db));
        }
        g_host = nullptr;
        ZVIVS_SDK_DeInit();
    }
    int32_t give(int32_t cmd, ivs_handle_t* h, int32_t enable) {
        zvivs_alg_tba_handle_info_t info{};
        info.alg_handle = h;
        info.enable = enable;
        return balg_tba_db_control(db, cmd, &info);
    }
    void giveBoth() {
        ASSERT_EQ(0, give(ZVIVS_ALG_TBA_CMD_UPDATE_EXTRACT_FEATURE_HANDLE, &host.extractor, 1));
        ASSERT_EQ(0, give(ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE, &host.comparer, 1));
    }
    Host host;
    tba_param_t param{};
    void* db = nullptr;
};

TEST_F(BalgDb, handlesComeAndGo) {
    balgtest::LogCapture log;
    EXPECT_EQ(0, give(ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE, nullptr, 2));  // nothing to remove
    EXPECT_EQ(0, give(ZVIVS_ALG_TBA_CMD_UPDATE_EXTRACT_FEATURE_HANDLE, &host.extractor, 3));
    EXPECT_TRUE(log.has("enable is not (0 1 2)"));
    EXPECT_EQ(-15, give(ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE, nullptr, 1));
    EXPECT_EQ(-2, balg_tba_db_control(db, 4242, nullptr));
    // without both handles a frame compares nothing
    Alerts a(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2, 1, {{{1, 1}}}, 0);
    host.known = {1};
    EXPECT_EQ(0, balg_tba_db_process(db, &a.input, &a.store));
    EXPECT_EQ(1u, a.alerts[0].alarm);
    giveBoth();
    // replaced, memory kept: the frames compare with the new handle
    ivs_handle_t second = host.comparer;
    EXPECT_EQ(0, give(ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE, &second, 1));
    EXPECT_EQ(0, balg_tba_db_process(db, &a.input, &a.store));
    EXPECT_EQ(2u, a.alerts[0].alarm);
    EXPECT_EQ(&second, host.last_comparer);
    // a removed comparer is not called again
    EXPECT_EQ(0, give(ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE, nullptr, 2));
    host.last_comparer = nullptr;
    a.alerts[0].alarm = 1;
    EXPECT_EQ(0, balg_tba_db_process(db, &a.input, &a.store));
    EXPECT_EQ(1u, a.alerts[0].alarm);
    EXPECT_EQ(nullptr, host.last_comparer);
}

TEST_F(BalgDb, oneAlertPerObject) {
    giveBoth();
    host.known = {1};
    Alerts a(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2, 1, {{{1, 1}}, {{2, 1}}}, 0);
    ASSERT_EQ(0, balg_tba_db_process(db, &a.input, &a.store));
    EXPECT_EQ(2u, a.alerts[0].alarm);
    EXPECT_EQ(1u, a.alerts[1].alarm);
    const balg_db_filter_info_t* f = filterOf(a.objs[0][0]);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(171u, f->attrType);
    EXPECT_EQ(1001, f->id);
    EXPECT_EQ(7, f->dbId);
    EXPECT_FLOAT_EQ(0.9f, f->similar);
    // the rule without databases is passed over
    Alerts none(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2, 0, {{{1, 1}}}, 0);
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, balg_tba_db_process(db, &none.input, &none.store));
    EXPECT_NE(std::string::npos, out.take().find("base_db_filter"));
    EXPECT_EQ(1u, none.alerts[0].alarm);
}

// The compare request names the object, its feature and the rule's databases (at most ten),
// each threshold as a float; the match attached to the object carries the object's kind.
TEST_F(BalgDb, theRequestNamesTheRulesDatabases) {
    giveBoth();
    host.known = {3};
    Alerts a(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2, 1, {{{3, 1}}}, 0);
    a.objs[0][0].sub_type = 6;
    zvivs_rule_func_ext_db_t dbs[12]{};
    for (int k = 0; k < 12; ++k) {
        dbs[k].db_id = 20 + k;
        dbs[k].db_thresh = 60 + k;
    }
    a.ext.db_info = dbs;
    for (const int32_t db_num : {12, 2}) {
        SCOPED_TRACE(db_num);
        a.ext.db_num = db_num;
        a.alerts[0].alarm = 1;
        ASSERT_EQ(0, balg_tba_db_process(db, &a.input, &a.store));
        EXPECT_EQ(2u, a.alerts[0].alarm);
        EXPECT_EQ(3, host.req_id);
        EXPECT_EQ(4, host.req_length);
        EXPECT_EQ(1, host.req_count);
        EXPECT_EQ(0x5150, host.req_word32);
        const int n = db_num < 10 ? db_num : 10;
        ASSERT_EQ(n, host.req_db_num);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(20 + k, host.req_db_ids[static_cast<size_t>(k)]) << k;
            EXPECT_EQ(static_cast<float>(60 + k), host.req_thresholds[static_cast<size_t>(k)]);
        }
    }
    const balg_db_filter_info_t* f = filterOf(a.objs[0][0]);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(1, f->count);
    EXPECT_EQ(1, f->obj_type);
    EXPECT_EQ(6, f->sub_type);
}

TEST_F(BalgDb, oneAlertPerStatus) {
    giveBoth();
    host.known = {1};
    Alerts a(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2, 1, {{{1, 1}, {2, 1}}, {{1, 1}}}, 1);
    ASSERT_EQ(0, balg_tba_db_process(db, &a.input, &a.store));
    EXPECT_EQ(1u, a.alerts[0].alarm);  // one object without a hit
    EXPECT_EQ(2u, a.alerts[1].alarm);
    ASSERT_EQ(1, a.objs[0][1].attr_num);
    const auto* zero = reinterpret_cast<const uint8_t*>(a.objs[0][1].attr_data[0]);
    EXPECT_EQ(std::vector<uint8_t>(128, 0), std::vector<uint8_t>(zero, zero + 128));
    EXPECT_EQ(3, host.compared);
}

// One alert per status: an alert whose objects were not all compared is not "found", even when
// the compared ones were; one without objects neither.
TEST_F(BalgDb, uncomparedObjectsAreNotFound) {
    giveBoth();
    host.known = {1, 2};
    host.failing = {2};
    Alerts a(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2, 1, {{{1, 1}, {2, 1}}, {{2, 1}}, {}},
             1);
    balgtest::StdoutCapture out;
    ASSERT_EQ(0, balg_tba_db_process(db, &a.input, &a.store));
    EXPECT_NE(std::string::npos, out.take().find("qbic pass"));
    EXPECT_EQ(1u, a.alerts[0].alarm);     // the second object could not be compared
    EXPECT_EQ(1u, a.alerts[1].alarm);     // none compared
    EXPECT_EQ(1u, a.alerts[2].alarm);     // no objects
    EXPECT_EQ(1, a.objs[0][0].attr_num);  // the compared one carries its match
    host.failing.clear();
    Alerts b(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2, 1, {{{1, 1}, {2, 1}}}, 1);
    ASSERT_EQ(0, balg_tba_db_process(db, &b.input, &b.store));
    EXPECT_EQ(2u, b.alerts[0].alarm);
}

// One alert per status compares at most max_alarm_num x max_alarm_num objects a frame (64 here):
// 64 known objects over eight alerts are all found; one more leaves its alert not found.
TEST_F(BalgDb, theComparisonBudgetOfAFrame) {
    giveBoth();
    for (const int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        std::vector<std::vector<std::pair<int32_t, int32_t>>> lists(8);
        int32_t id = 1;
        for (int a = 0; a < 8; ++a)
            for (int k = 0; k < 8 + (a == 7 ? extra : 0); ++k) {
                host.known.insert(id);
                lists[a].push_back({id++, 1});
            }
        host.compared = 0;
        Alerts al(ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2, 1, lists, 1);
        ASSERT_EQ(0, balg_tba_db_process(db, &al.input, &al.store));
        for (int a = 0; a < 7; ++a) EXPECT_EQ(2u, al.alerts[a].alarm) << a;
        EXPECT_EQ(extra == 0 ? 2u : 1u, al.alerts[7].alarm);
        EXPECT_EQ(64, host.compared);
    }
}

TEST_F(BalgDb, crowdsLoseTheirKnownMembers) {
    giveBoth();
    host.known = {2, 4, 9, 12};
    Alerts a(ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION, 0x400000, 1,
             {{{1, 1}, {2, 1}, {3, 1}, {4, 1}},
              {{5, 1}, {6, 1}, {7, 1}},
              {{8, 1}, {9, 161}, {10, 1}},
              {{11, 1}, {12, 161}, {13, 1}, {14, 1}}},
             1);
    a.setMinObjects(3);
    EXPECT_EQ(-2, [&] {
        a.store.policy_type = 0;
        const int32_t r = balg_tba_db_process_rioter(db, &a.input, &a.store);
        a.store.policy_type = 1;
        return r;
    }());
    ASSERT_EQ(0, balg_tba_db_process_rioter(db, &a.input, &a.store));
    // the first crowd keeps two people and falls below three; the third keeps its known type-161
    // object, which does not count; the fourth keeps it too and still counts three others
    ASSERT_EQ(2, a.result.alert_nr);
    EXPECT_EQ(3, a.alerts[0].obj_nr_ext);
    EXPECT_EQ(5u, a.alerts[0].obj_info_ext[0]->id);
    ASSERT_EQ(4, a.alerts[1].obj_nr_ext);
    EXPECT_EQ(12u, a.alerts[1].obj_info_ext[1]->id);

    // a crowd state on a rule of another type is a crowd too, another state is not, and the
    // congestion rule's block has no state word to read
    const struct {
        uint32_t func, status;
        int32_t left;
    } others[] = {{ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION, 0x2u, 2},
                  {ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x400000u, 2},
                  {ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION, 0x2u, 3},
                  {ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE, 0x400000u, 3}};
    for (const auto& c : others) {
        SCOPED_TRACE(c.func);
        Alerts r(c.func, c.status, 1, {{{1, 1}, {2, 1}, {3, 1}}}, 1);
        ASSERT_EQ(0, balg_tba_db_process_rioter(db, &r.input, &r.store));
        ASSERT_EQ(1, r.result.alert_nr);
        EXPECT_EQ(c.left, r.alerts[0].obj_nr_ext) << c.status;
    }
    // the object-crowd rule keeps its least number of objects at 188 of its block
    for (const int32_t least : {2, 3}) {
        Alerts r(ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION, 0x400000u, 1,
                 {{{1, 1}, {2, 1}, {3, 1}}}, 1);
        std::memcpy(r.block.data() + 188, &least, sizeof least);
        ASSERT_EQ(0, balg_tba_db_process_rioter(db, &r.input, &r.store));
        EXPECT_EQ(least == 2 ? 1 : 0, r.result.alert_nr) << least;  // two are left
    }
}

TEST(BalgDbWrapper, comparisonSwitchedOffForwardsNothing) {
    ASSERT_EQ(0, ZVIVS_SDK_Init());
    // both instances, and the crowd-gathering one alone
    for (const int32_t bits : {0x110, 0x100}) {
        SCOPED_TRACE(bits);
        tba_param_t p{};
        p.cap_param.max_alarm_num = 4;
        p.cap_param.max_ot_obj_num = 4;
        p.function_param.third_module = bits;
        p.cap_param.db_compare_disabled = 1;
        balg_3rd_handle_t* h = nullptr;
        ASSERT_EQ(0, BALG_TBA_THIRD_Create(&h, &p));
        zvivs_alg_tba_handle_info_t info{};
        info.enable = 1;  // a null handle would be refused if it were forwarded
        EXPECT_EQ(0, BALG_TBA_THIRD_Control(h, ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE, &info));
        balg_tba_third_set_switch(h, BALG_3RD_SWITCH_DB_COMPARE, 0);
        EXPECT_EQ(-15, BALG_TBA_THIRD_Control(h, ZVIVS_ALG_TBA_CMD_UPDATE_QBIC_HANDLE, &info));
        EXPECT_EQ(0, BALG_TBA_THIRD_Destroy(h));
    }
    ZVIVS_SDK_DeInit();
}
