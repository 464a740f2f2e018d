// The business operator's input checks and distribution, called directly on an operator created
// from a graph's pipe information.
#include <algorithm>
#include <cstring>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ids/business/BusinessIDS.h"
#include "plugins/ids/business/test/IdsHostFixture.h"
#include "plugins/ids/business/test/RecordBytes.h"

using idstest::ptr;
using idstest::put;
using idstest::word;

namespace {

using idstest::IdsHostTest;
using idstest::Released;

const void* Entry(const zvpipe::OperatorIO& io, const std::string& name, int nth = 0) {
    for (const auto& e : io.inputs)
        if (e.name == "integration_io_article." + name && nth-- == 0) return e.data.get();
    return nullptr;
}
std::vector<std::string> Names(const zvpipe::OperatorIO& io) {
    std::vector<std::string> out;
    for (const auto& e : io.inputs) out.push_back(e.name.substr(e.name.rfind('.') + 1));
    return out;
}

// The frame's detections as the host hands them: a per-frame record over n detections.
zvivs_vds_per_frame_cfg_t Detections(zvai::zvivs_vds_per_frame_cfg_detect_t* det, int32_t n) {
    zvivs_vds_per_frame_cfg_t cfg{};
    cfg.type = ZVIVS_PER_FRAME_CFG_TYPE;
    cfg.ext_objs = det;
    cfg.ext_obj_nr = n;
    return cfg;
}

class IdsFrameTest : public IdsHostTest {
protected:
    void SetUp() override {
        IdsHostTest::SetUp();
        WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}},
                    {"ot0", "ot", "ot", false, {{"base", nlohmann::json::object()}}},
                    {"res0", "res", "integration_op_result_pelk", true}},
                   Cfg());
    }
    virtual nlohmann::json Cfg() { return {{"convert_per_frame_obj", true}}; }
};

// An alarm of a vision-language re-judging with n objects and its rule.
struct Alarm {
    zvivs_pub_obj_info_t objs[10]{};
    zvivs_rule_cfg_t rule{};
    uint8_t base[160] = {};
    uint8_t func[64] = {};
};

void MakeAlarm(zvivs_alert_info_t& a, Alarm& data, int n, int rule_id) {
    for (int i = 0; i < n; ++i) {
        data.objs[i].byte_size = sizeof(zvivs_pub_obj_info_t);
        data.objs[i].id = static_cast<uint32_t>(i + 1);
        data.objs[i].type = 1;
        data.objs[i].conf = 50;
        a.obj_info[i] = &data.objs[i];
    }
    a.obj_nr = n;
    data.rule.rule_id = static_cast<uint32_t>(rule_id);
    data.rule.base_type = 1;
    data.rule.function_nr = 1;
    data.rule.base_info = data.base;
    const int32_t head[2] = {64, 70000};
    std::memcpy(data.func, head, sizeof head);
    data.rule.function_info_ptr[0] = data.func;
    a.rule = &data.rule;
}

TEST_F(IdsFrameTest, VisionLanguageRejudgingGivesTheAlarmsObjectsRulesAndPrompt) {
    auto b = MakeDirect();
    std::vector<zvivs_alert_info_t> alarms(21);
    std::vector<Alarm> data(21);
    for (size_t i = 0; i < alarms.size(); ++i)
        MakeAlarm(alarms[i], data[i], i == 0 ? 3 : 2, static_cast<int>(i + 1));
    zvai::zvivs_vlm_rejudge_info_t rejudge{};
    rejudge.rejudge_mode = 1;
    rejudge.alert_info_ptr = alarms.data();
    char prompt[10];
    std::memcpy(prompt, "0123456789", 10);  // no terminator: the length says what it is
    zvai::IdsVlmText text{};
    text.value = prompt;
    text.len = 10;
    text.word4 = 4;
    text.word16 = 16;
    text.word24 = 24;
    zvai::IdsVlmItem item{};
    item.type = zvai::kIdsItemVlm;
    item.text = &text;
    item.rejudge_info = &rejudge;
    void* items[1] = {&item};
    zvivs_vds_per_frame_cfg_t cfg{};
    cfg.type = ZVIVS_PER_FRAME_CFG_TYPE;
    cfg.in_alg_results = items;
    cfg.in_alg_result_nr = 1;
    struct Case {
        int alarms;
        int objects;  // -1: no od_out and no rule_cfg
        int rules;
        int32_t len = 10;  // of the prompt: one character is copied too
    };
    for (const Case c : {Case{2, 5, 2}, Case{21, -1, -1}, Case{2, 5, 2, 1}}) {
        rejudge.alert_nr = c.alarms;
        text.len = c.len;
        zvivs_pic_v2_t* p = Picture(1, 1);
        p->per_frame_cfg = &cfg;
        zvai::BusinessOpInput in;
        ASSERT_TRUE(b->DistributeInput(reinterpret_cast<const zvvis_pic_v2_tag*>(p), in).ok());
        ASSERT_TRUE(in.io);
        const auto* od = static_cast<const zvai::IdsOdOut*>(Entry(*in.io, "od_out"));
        const auto* rules = static_cast<const zvai::IdsRuleSet*>(Entry(*in.io, "rule_cfg"));
        if (c.objects < 0) {
            EXPECT_EQ(nullptr, od) << c.alarms;
            EXPECT_EQ(nullptr, rules) << c.alarms;
        } else {
            ASSERT_NE(nullptr, od);
            EXPECT_EQ(c.objects, od->num);
            EXPECT_EQ(128u, od->byte_size);
            EXPECT_EQ(18, od->word44);
            EXPECT_FLOAT_EQ(0.5f, od->objects[0].conf);
            ASSERT_NE(nullptr, rules);
            EXPECT_EQ(c.rules, rules->num);
            EXPECT_EQ(42u, rules->word4);
            EXPECT_EQ(2u, rules->rule[1].rule_id);
            EXPECT_NE(static_cast<void*>(data[0].base), rules->rule[0].base_info);  // a copy
        }
        const auto* info =
            static_cast<const zvai::IdsPerFrameInfo*>(Entry(*in.io, "per_frame_info"));
        ASSERT_NE(nullptr, info);
        ASSERT_NE(nullptr, info->ext);
        const auto* block = reinterpret_cast<const uint8_t*>(info->ext[3]);
        ASSERT_NE(nullptr, block);
        zvai::IdsVlmText* copied = nullptr;
        std::memcpy(&copied, block + 8, sizeof copied);
        ASSERT_NE(nullptr, copied);
        EXPECT_EQ(c.len, copied->len);
        EXPECT_EQ(sizeof(zvai::IdsVlmText), copied->byte_size);
        EXPECT_EQ((std::vector<int64_t>{4, 16, 24}),
                  (std::vector<int64_t>{copied->word4, copied->word16, copied->word24}));
        ASSERT_NE(nullptr, copied->value);
        EXPECT_EQ(0, std::memcmp(prompt, copied->value, static_cast<size_t>(c.len)));
        EXPECT_NE(prompt, copied->value);
    }
    // Alarms to re-judge beside the frame's own rules and detections: each conflict is reported,
    // and the prompt is still filled.
    EXPECT_FALSE(m_log->Contains("pVlmInput->rejudge_info->alert_nr!!!")) << m_log->text();
    zvai::IdsRuleSet own_rules{};
    cfg.rules = &own_rules;
    cfg.ext_obj_nr = 1;
    rejudge.alert_nr = 2;
    zvivs_pic_v2_t* p = Picture(1, 1);
    p->per_frame_cfg = &cfg;
    zvpipe::OperatorIO io;
    ASSERT_TRUE(b->FillAlgPerFrameCfgUsingExportCfg(&io, p).ok());
    EXPECT_TRUE(
        m_log->Contains("nullptr != pFrameCfg->rule_cfg && pVlmInput->rejudge_info->alert_nr!!!"));
    EXPECT_TRUE(m_log->Contains("pFrameCfg->detect_num && pVlmInput->rejudge_info->alert_nr!!!"));
    const auto* info = static_cast<const zvai::IdsPerFrameInfo*>(Entry(io, "per_frame_info"));
    ASSERT_NE(nullptr, info);
    ASSERT_NE(nullptr, info->ext);
    EXPECT_NE(0u, info->ext[3]);
}

// The alarms' objects stop at the host's object limit, and a missing rule ends the collection:
// neither the rule-less alarm nor any after it gives objects or a rule.
TEST_F(IdsFrameTest, VisionLanguageAlarmsStopAtTheHostsObjectLimitAndAtAMissingRule) {
    struct Case {
        int32_t host_max_obj;
        int null_rule;  // index of the alarm without a rule, or -1
        int objects, rules;
        int32_t max_alert_nr = 24;  // the host's limit of the rule set: the rules taken count
    };
    for (const Case c : {Case{4, -1, 4, 2}, Case{0, 1, 3, 1}, Case{0, 1, 3, 1, 2}}) {
        m_max_alert_nr = c.max_alert_nr;
        auto b = MakeDirect(c.host_max_obj);
        std::vector<zvivs_alert_info_t> alarms(3);
        std::vector<Alarm> data(3);
        for (size_t i = 0; i < alarms.size(); ++i)
            MakeAlarm(alarms[i], data[i], 3, static_cast<int>(i + 1));
        if (c.null_rule >= 0) alarms[static_cast<size_t>(c.null_rule)].rule = nullptr;
        zvai::zvivs_vlm_rejudge_info_t rejudge{};
        rejudge.rejudge_mode = 2;
        rejudge.alert_info_ptr = alarms.data();
        rejudge.alert_nr = 3;
        zvivs_pic_v2_t* p = Picture(6, 61);
        zvpipe::OperatorIO io;
        ASSERT_TRUE(b->FillVlmRejudgeInfo(&io, &rejudge, p).ok());
        const auto* od = static_cast<const zvai::IdsOdOut*>(Entry(io, "od_out"));
        const auto* rules = static_cast<const zvai::IdsRuleSet*>(Entry(io, "rule_cfg"));
        ASSERT_NE(nullptr, od) << c.host_max_obj;
        ASSERT_NE(nullptr, rules) << c.host_max_obj;
        EXPECT_EQ(c.objects, od->num) << c.host_max_obj;
        EXPECT_EQ(c.rules, rules->num) << c.host_max_obj;
        EXPECT_EQ(6, od->objects[0].camera_id);
        EXPECT_EQ(61u, static_cast<uint32_t>(od->objects[0].frame_id));
    }
}

// A rejudge record without its alarm list, or with no alarms counted, adds nothing and does not
// fail the frame.
TEST_F(IdsFrameTest, VisionLanguageRejudgingWithoutAlarmsAddsNothing) {
    auto b = MakeDirect();
    std::vector<zvivs_alert_info_t> alarms(2);
    std::vector<Alarm> data(2);
    for (size_t i = 0; i < alarms.size(); ++i)
        MakeAlarm(alarms[i], data[i], 2, static_cast<int>(i + 1));
    struct Case {
        bool list;
        int32_t alert_nr;
    };
    for (const Case c : {Case{false, 2}, Case{true, 0}, Case{true, -1}}) {
        zvai::zvivs_vlm_rejudge_info_t rejudge{};
        rejudge.rejudge_mode = 1;
        rejudge.alert_info_ptr = c.list ? alarms.data() : nullptr;
        rejudge.alert_nr = c.alert_nr;
        zvpipe::OperatorIO io;
        EXPECT_TRUE(b->FillVlmRejudgeInfo(&io, &rejudge, Picture(2, 5)).ok())
            << c.list << " " << c.alert_nr;
        EXPECT_TRUE(io.inputs.empty()) << c.list << " " << c.alert_nr;
    }
}

// The objects of the alarms' object lists go into one array of a hundred: a host limit of 0
// means that hundred and a larger one is held to it. Each object is a full object record, its
// rectangle in pixels when the host works in relative coordinates.
TEST_F(IdsFrameTest, VisionLanguageAlarmObjectsStopAtAHundred) {
    struct Case {
        int32_t host_max_obj;
        int32_t rel;
        int first, second;  // objects in each alarm's list
        int objects;
    };
    for (const Case c : {Case{0, 1, 3, 2, 5}, Case{0, 0, 60, 50, 100}, Case{150, 1, 60, 70, 100}}) {
        SCOPED_TRACE(c.host_max_obj);
        reinterpret_cast<zvivs_caps_t*>(m_cus_create)->support_rel_coordinate = c.rel;
        auto b = MakeDirect(c.host_max_obj);
        std::vector<zvivs_alert_info_t> alarms(2);
        std::vector<Alarm> data(2);
        std::vector<zvivs_pub_obj_info_t> objs(static_cast<size_t>(c.first + c.second));
        std::vector<zvivs_pub_obj_info_t*> lists;
        for (auto& o : objs) {
            o.byte_size = sizeof o;
            o.id = static_cast<uint32_t>(lists.size() + 1);
            o.type = 3;  // 15 in the coarse types
            o.conf = 50;
            const int16_t rect[4] = {256, 256, 768, 768};
            std::memcpy(o.rect, rect, sizeof rect);
            lists.push_back(&o);
        }
        for (size_t i = 0; i < 2; ++i) {
            MakeAlarm(alarms[i], data[i], 0, static_cast<int>(i + 1));
            alarms[i].obj_nr_ext = i == 0 ? c.first : c.second;
            alarms[i].obj_info_ext = lists.data() + (i == 0 ? 0 : c.first);
        }
        zvai::zvivs_vlm_rejudge_info_t rejudge{};
        rejudge.rejudge_mode = 1;
        rejudge.alert_info_ptr = alarms.data();
        rejudge.alert_nr = 2;
        zvpipe::OperatorIO io;
        ASSERT_TRUE(b->FillVlmRejudgeInfo(&io, &rejudge, Picture(3, 9)).ok());
        const auto* od = static_cast<const zvai::IdsOdOut*>(Entry(io, "od_out"));
        ASSERT_NE(nullptr, od);
        EXPECT_EQ(c.objects, od->num);
        // The log gathers over the cases: the one case under the limit comes first.
        EXPECT_EQ(c.objects == 100, m_log->Contains("rejudge_info : too many obj!!!"));
        const zvai::IdsOdObj& last = od->objects[od->num - 1];
        EXPECT_EQ(sizeof(zvai::IdsOdObj), last.byte_size);
        EXPECT_EQ(6u, last.word4);
        EXPECT_EQ(15, last.type);
        EXPECT_EQ(static_cast<int32_t>(od->num), last.detect_id);
        const std::vector<int> rect{last.rect.ul.x, last.rect.ul.y, last.rect.lr.x, last.rect.lr.y};
        const std::vector<int> expected =
            c.rel ? std::vector<int>{480, 270, 1440, 810} : std::vector<int>{256, 256, 768, 768};
        EXPECT_EQ(expected, rect);
        m_pictures.clear();
    }
}

TEST_F(IdsFrameTest, RulesAreCheckedAndDeepCopied) {
    auto b = MakeDirect();
    uint8_t base[3][268] = {};
    uint8_t funcs[4][64] = {};
    uint8_t elements[2][64] = {};
    zvivs_rule_cfg_t in[4]{};
    const int32_t types[4] = {0, 2, 3, 1};
    const int32_t ftypes[4] = {65591, 70000, 65674, 65674};
    for (int i = 0; i < 4; ++i) {
        in[i].rule_id = static_cast<uint32_t>(i);
        in[i].base_type = static_cast<uint32_t>(types[i]);
        in[i].function_nr = 1;
        in[i].base_info = base[i % 3];
        const int32_t head[2] = {64, ftypes[i]};
        std::memcpy(funcs[i], head, sizeof head);
        in[i].function_info_ptr[0] = funcs[i];
    }
    // Rule 2 owns two elements; rule 3 says it has two but points to none.
    void* el = elements;
    std::memcpy(funcs[2] + 16, &el, sizeof el);
    const int32_t two = 2;
    std::memcpy(funcs[2] + 24, &two, 4);
    std::memcpy(funcs[3] + 24, &two, 4);
    // Rule 0's extension: two database entries are copied; handles counted without a pointer are
    // not read and leave no count.
    uint8_t ext[256] = {}, dbs[2][256] = {};
    dbs[1][255] = 0x5a;
    const void* dp = dbs;
    const int32_t three = 3;
    std::memcpy(ext + 8, &dp, sizeof dp);
    std::memcpy(ext + 16, &two, 4);
    std::memcpy(ext + 20, &three, 4);
    in[0].function_info_ext = reinterpret_cast<zvivs_rule_func_ext_info_t*>(ext);
    zvai::IdsRuleSet set{};
    set.rule = in;
    set.num = 4;
    zvpipe::OperatorIO io;
    ASSERT_TRUE(b->FillIoRuleCfgUsingFrameCfgRule(&io, &set).ok());
    const auto* out = static_cast<const zvai::IdsRuleSet*>(Entry(io, "rule_cfg"));
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(3, out->num);  // the type-2 rule takes no slot
    EXPECT_EQ(
        (std::vector<uint32_t>{0, 2, 3}),
        (std::vector<uint32_t>{out->rule[0].rule_id, out->rule[1].rule_id, out->rule[2].rule_id}));
    EXPECT_TRUE(
        m_log->Contains("Per frame cfg rule : rule [ 0 ] func_type = 65591 is not support yet!"));
    EXPECT_TRUE(m_log->Contains("Per frame cfg rule : rule [ 1 ] type = 2 is unsupport, skipped!"));
    EXPECT_TRUE(m_log->Contains(
        "Per frame cfg rule : rule [ 2 ] type = 3 , funcType = 65674 , enable = 0"));
    void* copied = nullptr;
    std::memcpy(&copied, static_cast<uint8_t*>(out->rule[1].function_info_ptr[0]) + 16,
                sizeof copied);
    EXPECT_NE(nullptr, copied);
    EXPECT_NE(el, copied);
    std::memcpy(&copied, static_cast<uint8_t*>(out->rule[2].function_info_ptr[0]) + 16,
                sizeof copied);
    EXPECT_EQ(nullptr, copied);  // a null source with a positive count is not read
    const auto* xc = reinterpret_cast<const uint8_t*>(out->rule[0].function_info_ext);
    ASSERT_NE(nullptr, xc);
    ASSERT_NE(static_cast<const void*>(ext), static_cast<const void*>(xc));
    int32_t ext_words[4] = {};  // byte size, db count, handle count
    std::memcpy(&ext_words[0], xc, 4);
    std::memcpy(&ext_words[1], xc + 16, 4);
    std::memcpy(&ext_words[2], xc + 20, 4);
    EXPECT_EQ(256, ext_words[0]);
    EXPECT_EQ(2, ext_words[1]);
    EXPECT_EQ(0, ext_words[2]);
    const uint8_t* db_copy = nullptr;
    const void* handles = &ext_words;
    std::memcpy(&db_copy, xc + 8, sizeof db_copy);
    std::memcpy(&handles, xc + 24, sizeof handles);
    ASSERT_NE(nullptr, db_copy);
    EXPECT_NE(&dbs[0][0], db_copy);
    EXPECT_EQ(0x5a, db_copy[511]);
    EXPECT_EQ(nullptr, handles);
    // Counts over the host's alarm limit give no entry; a count of 0 gives an empty one.
    struct Case {
        int32_t num;
        bool entry;
    };
    for (const Case c : {Case{25, false}, Case{0, true}}) {
        zvpipe::OperatorIO other;
        set.num = c.num;
        ASSERT_TRUE(b->FillIoRuleCfgUsingFrameCfgRule(&other, &set).ok());
        EXPECT_EQ(c.entry, Entry(other, "rule_cfg") != nullptr) << c.num;
    }
}

// One rule at a time through the checks: the function count must be exactly 1 and the function
// type lie in 65536..131071; a kept rule's base info is 268 bytes for rule type 3 (160 else) and
// the owned arrays of 65674 and 65687 are copied at 64 and 256 bytes an element.
TEST_F(IdsFrameTest, EachRuleCheckAndTheSizesOfItsCopies) {
    auto b = MakeDirect();
    struct Case {
        const char* what;
        uint32_t base_type;
        int32_t function_nr;
        int32_t ftype;
        bool kept;
        size_t base_bytes;  // the base info's last byte that the copy holds
    };
    const Case cases[] = {
        {"no function", 0, 0, 70000, false, 0},
        {"two functions", 0, 2, 70000, false, 0},
        {"type under the range", 0, 1, 65535, false, 0},
        {"first type of the range", 1, 1, 65536, true, 160},
        {"last type of the range", 0, 1, 131071, true, 160},
        {"type over the range", 0, 1, 131072, false, 0},
        {"rule type 3", 3, 1, 70000, true, 268},
    };
    for (const Case& c : cases) {
        alignas(8) uint8_t base[268] = {}, func[64] = {};
        base[159] = 0x31;
        base[267] = 0x32;
        put(func, 0, int32_t{64});
        put(func, 4, c.ftype);
        zvivs_rule_cfg_t in{};
        in.base_type = c.base_type;
        in.function_nr = c.function_nr;
        in.base_info = base;
        in.function_info_ptr[0] = func;
        zvai::IdsRuleSet set{};
        set.rule = &in;
        set.num = 1;
        zvpipe::OperatorIO io;
        ASSERT_TRUE(b->FillIoRuleCfgUsingFrameCfgRule(&io, &set).ok()) << c.what;
        const auto* out = static_cast<const zvai::IdsRuleSet*>(Entry(io, "rule_cfg"));
        ASSERT_NE(nullptr, out) << c.what;
        ASSERT_EQ(c.kept ? 1 : 0, out->num) << c.what;
        if (!c.kept) continue;
        EXPECT_EQ(1, out->rule[0].function_nr) << c.what;
        const auto* copied = static_cast<const uint8_t*>(out->rule[0].base_info);
        EXPECT_EQ(0x31, copied[159]) << c.what;
        if (c.base_bytes == 268) {
            EXPECT_EQ(0x32, copied[267]) << c.what;
        }
    }
    struct Owned {
        int32_t ftype;
        size_t count_at, ptr_at, elem;
    };
    for (const Owned o : {Owned{65674, 24, 16, 64}, Owned{65687, 172, 176, 256}}) {
        // Two elements back to back, of the kind's element size: one flat block.
        alignas(8) uint8_t base[160] = {}, func[256] = {}, elements[2 * 256] = {};
        put(func, 0, int32_t{256});
        put(func, 4, o.ftype);
        put(func, o.count_at, int32_t{2});
        put(func, o.ptr_at, static_cast<void*>(elements));
        elements[2 * o.elem - 1] = 0x44;  // the second element's last byte
        zvivs_rule_cfg_t in{};
        in.function_nr = 1;
        in.base_info = base;
        in.function_info_ptr[0] = func;
        zvai::IdsRuleSet set{};
        set.rule = &in;
        set.num = 1;
        zvpipe::OperatorIO io;
        ASSERT_TRUE(b->FillIoRuleCfgUsingFrameCfgRule(&io, &set).ok()) << o.ftype;
        const auto* out = static_cast<const zvai::IdsRuleSet*>(Entry(io, "rule_cfg"));
        ASSERT_EQ(1, out->num) << o.ftype;
        const auto* fc = static_cast<const uint8_t*>(out->rule[0].function_info_ptr[0]);
        const uint8_t* copy = nullptr;
        std::memcpy(&copy, fc + o.ptr_at, sizeof copy);
        ASSERT_NE(nullptr, copy) << o.ftype;
        EXPECT_NE(&elements[0], copy) << o.ftype;
        EXPECT_EQ(0x44, copy[2 * o.elem - 1]) << o.ftype;
    }
    // The host's alarm limit (24) itself is still a count it takes.
    std::vector<zvivs_rule_cfg_t> many(24);
    zvai::IdsRuleSet set{};
    set.rule = many.data();
    set.num = 24;
    zvpipe::OperatorIO io;
    ASSERT_TRUE(b->FillIoRuleCfgUsingFrameCfgRule(&io, &set).ok());
    EXPECT_NE(nullptr, Entry(io, "rule_cfg"));
}

// Parts the host left out stay out of the copy, and the rule is still kept: a relation rule
// without its first array, an alarm text of length 0 whose pointer is still set.
TEST_F(IdsFrameTest, RulePartsTheHostLeftOutAreNullInTheCopy) {
    auto b = MakeDirect();
    alignas(8) uint8_t base[160] = {}, rel[256] = {}, vlm[64] = {}, second[124] = {};
    char text[4] = "abc";
    put(rel, 0, int32_t{256});
    put(rel, 4, int32_t{65688});
    put(rel, 172, int32_t{1});
    put(rel, 184, static_cast<void*>(second));
    second[123] = 0x66;
    put(vlm, 0, int32_t{64});
    put(vlm, 4, int32_t{65697});
    put(vlm, 32, static_cast<void*>(text));
    zvivs_rule_cfg_t in[2]{};
    for (int i = 0; i < 2; ++i) {
        in[i].function_nr = 1;
        in[i].base_info = base;
    }
    in[0].function_info_ptr[0] = rel;
    in[1].function_info_ptr[0] = vlm;
    zvai::IdsRuleSet set{};
    set.rule = in;
    set.num = 2;
    zvpipe::OperatorIO io;
    ASSERT_TRUE(b->FillIoRuleCfgUsingFrameCfgRule(&io, &set).ok());
    const auto* out = static_cast<const zvai::IdsRuleSet*>(Entry(io, "rule_cfg"));
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(2, out->num);
    const auto* rc = static_cast<const uint8_t*>(out->rule[0].function_info_ptr[0]);
    EXPECT_EQ(nullptr, ptr(rc, 176));
    const auto* second_copy = static_cast<const uint8_t*>(ptr(rc, 184));
    ASSERT_NE(nullptr, second_copy);
    EXPECT_NE(static_cast<const void*>(second), static_cast<const void*>(second_copy));
    EXPECT_EQ(0x66, second_copy[123]);
    const auto* vc = static_cast<const uint8_t*>(out->rule[1].function_info_ptr[0]);
    EXPECT_EQ(nullptr, ptr(vc, 32));
}

// The two rule functions that hold objects: every part the copy keeps is a copy of its own, and
// what the copy does not take (counted-out parts, unknown descriptor or relation types) is null
// rather than the host's pointer.
TEST_F(IdsFrameTest, RulesWithObjectsAreCopiedWithTheirParts) {
    auto b = MakeDirect();
    uint8_t base[2][268] = {};
    alignas(8) uint8_t objs[256] = {}, rels[256] = {};
    // Objects: two elements; the first has a sub-array and three descriptors (two are taken, the
    // second of an unknown type), the second counts nothing but still points at host memory.
    alignas(8) uint8_t elements[2][64] = {}, sub[64] = {}, desc1[128] = {}, desc3[128] = {};
    sub[63] = 0x11;
    desc1[127] = 0x22;
    put(desc1, 4, int32_t{1});
    put(desc3, 4, int32_t{3});
    put(elements[0], 12, int32_t{1});
    put(elements[0], 16, static_cast<void*>(sub));
    put(elements[0], 28, int32_t{3});
    put(elements[0], 32, static_cast<void*>(desc1));
    put(elements[0], 40, static_cast<void*>(desc3));
    put(elements[1], 16, static_cast<void*>(sub));
    put(elements[1], 32, static_cast<void*>(desc1));
    put(objs, 0, int32_t{256});
    put(objs, 4, int32_t{65682});
    put(objs, 180, int32_t{2});
    put(objs, 184, static_cast<void*>(elements));
    // Relations: four of each array; relation types 1 and 5 (the ends of the known range) are
    // copied, 6 and 0 (just outside it) are not.
    alignas(8) uint8_t a[4][64] = {}, bb[4][124] = {}, rel_rec[4][64] = {};
    bb[1][123] = 0x33;
    const int32_t rel_types[4] = {1, 6, 5, 0};
    for (int k = 0; k < 4; ++k) put(rel_rec[k], 4, rel_types[k]);
    rel_rec[2][63] = 0x44;
    void* rel_list[4] = {rel_rec[0], rel_rec[1], rel_rec[2], rel_rec[3]};
    put(rels, 0, int32_t{256});
    put(rels, 4, int32_t{65688});
    put(rels, 172, int32_t{4});
    put(rels, 176, static_cast<void*>(a));
    put(rels, 184, static_cast<void*>(bb));
    put(rels, 192, static_cast<void*>(rel_list));
    zvivs_rule_cfg_t in[2]{};
    void* funcs[2] = {objs, rels};
    for (int i = 0; i < 2; ++i) {
        in[i].base_type = 1;
        in[i].function_nr = 1;
        in[i].base_info = base[i];
        in[i].function_info_ptr[0] = funcs[i];
    }
    zvai::IdsRuleSet set{};
    set.rule = in;
    set.num = 2;
    zvpipe::OperatorIO io;
    ASSERT_TRUE(b->FillIoRuleCfgUsingFrameCfgRule(&io, &set).ok());
    const auto* out = static_cast<const zvai::IdsRuleSet*>(Entry(io, "rule_cfg"));
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(2, out->num);

    const void* oc = out->rule[0].function_info_ptr[0];
    const auto* el = static_cast<const uint8_t*>(ptr(oc, 184));
    ASSERT_NE(nullptr, el);
    EXPECT_NE(static_cast<const void*>(elements), static_cast<const void*>(el));
    const auto* sub_copy = static_cast<const uint8_t*>(ptr(el, 16));
    ASSERT_NE(nullptr, sub_copy);
    EXPECT_NE(static_cast<const void*>(sub), static_cast<const void*>(sub_copy));
    EXPECT_EQ(0x11, sub_copy[63]);
    int32_t taken = 0;
    std::memcpy(&taken, el + 28, 4);
    EXPECT_EQ(2, taken);
    const auto* d = static_cast<const uint8_t*>(ptr(el, 32));
    ASSERT_NE(nullptr, d);
    EXPECT_NE(static_cast<const void*>(desc1), static_cast<const void*>(d));
    EXPECT_EQ(0x22, d[127]);
    EXPECT_EQ(nullptr, ptr(el, 40));
    EXPECT_TRUE(m_log->Contains("obj_descriptor_type: 3 is error!"));
    for (size_t at : {16, 32, 40}) EXPECT_EQ(nullptr, ptr(el + 64, at)) << at;

    const void* rc = out->rule[1].function_info_ptr[0];
    const void* ac = ptr(rc, 176);
    const auto* bc = static_cast<const uint8_t*>(ptr(rc, 184));
    const auto* const* rc_list = static_cast<void* const*>(ptr(rc, 192));
    ASSERT_NE(nullptr, ac);
    ASSERT_NE(nullptr, bc);
    ASSERT_NE(nullptr, rc_list);
    EXPECT_NE(static_cast<const void*>(a), ac);
    EXPECT_NE(static_cast<const void*>(bb), static_cast<const void*>(bc));
    EXPECT_EQ(0x33, bc[124 + 123]);
    EXPECT_NE(static_cast<const void*>(rel_list), static_cast<const void*>(rc_list));
    for (int k : {0, 2}) {
        ASSERT_NE(nullptr, rc_list[k]) << k;
        EXPECT_NE(static_cast<const void*>(rel_rec[k]), rc_list[k]) << k;
        EXPECT_EQ(rel_types[k], word(rc_list[k], 4)) << k;
    }
    EXPECT_EQ(0x44, static_cast<const uint8_t*>(rc_list[2])[63]);
    for (int k : {1, 3}) EXPECT_EQ(nullptr, rc_list[k]) << k;
    EXPECT_TRUE(
        m_log->Contains("Per frame cfg rule : rule [ 1 ] relationType = 6 is not support yet!"));
    EXPECT_TRUE(m_log->Contains("relationType = 0 is not support yet!"));
}

// A relation rule that counts no relations keeps none of the host's pointers, and the extension's
// handles are copied by their own count and pointer.
TEST_F(IdsFrameTest, ARuleWithoutRelationsKeepsNoHostPointerAndItsHandlesAreCopied) {
    auto b = MakeDirect();
    alignas(8) uint8_t base[160] = {}, rels[256] = {}, a[64] = {}, bb[128] = {}, ext[256] = {};
    alignas(8) uint8_t handles[2][64] = {}, dbs[256] = {};
    void* rel_list[1] = {a};
    put(rels, 0, int32_t{256});
    put(rels, 4, int32_t{65688});
    put(rels, 176, static_cast<void*>(a));
    put(rels, 184, static_cast<void*>(bb));
    put(rels, 192, static_cast<void*>(rel_list));
    handles[1][63] = 0x44;
    put(ext, 8, static_cast<void*>(dbs));  // no database counted
    put(ext, 20, int32_t{2});
    put(ext, 24, static_cast<void*>(handles));
    zvivs_rule_cfg_t in{};
    in.base_type = 0;
    in.function_nr = 1;
    in.base_info = base;
    in.function_info_ptr[0] = rels;
    in.function_info_ext = reinterpret_cast<zvivs_rule_func_ext_info_t*>(ext);
    zvai::IdsRuleSet set{};
    set.rule = &in;
    set.num = 1;
    zvpipe::OperatorIO io;
    ASSERT_TRUE(b->FillIoRuleCfgUsingFrameCfgRule(&io, &set).ok());
    const auto* out = static_cast<const zvai::IdsRuleSet*>(Entry(io, "rule_cfg"));
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(1, out->num);
    const void* rc = out->rule[0].function_info_ptr[0];
    for (size_t at : {176, 184, 192}) EXPECT_EQ(nullptr, ptr(rc, at)) << at;
    EXPECT_EQ(0, word(rc, 172));
    const void* xc = out->rule[0].function_info_ext;
    ASSERT_NE(nullptr, xc);
    EXPECT_EQ(nullptr, ptr(xc, 8));
    EXPECT_EQ(0, word(xc, 16));
    EXPECT_EQ(2, word(xc, 20));
    const auto* hc = static_cast<const uint8_t*>(ptr(xc, 24));
    ASSERT_NE(nullptr, hc);
    EXPECT_NE(static_cast<const void*>(handles), static_cast<const void*>(hc));
    EXPECT_EQ(0x44, hc[64 + 63]);
}

TEST_F(IdsFrameTest, PicturePathEntriesAndTheirRelease) {
    auto b = MakeDirect();
    zvivs_pic_v2_t* p = Picture(3, 77);
    {
        zvai::BusinessOpInput in;
        ASSERT_TRUE(b->DistributeInput(reinterpret_cast<const zvvis_pic_v2_tag*>(p), in).ok());
        ASSERT_TRUE(in.io);
        EXPECT_EQ(3, in.io->camera_id);
        EXPECT_EQ(77, in.io->frame_id);
        EXPECT_EQ((std::vector<std::string>{"frame", "per_frame_info"}), Names(*in.io));
        EXPECT_EQ(
            128u,
            static_cast<const zvai::IdsPerFrameInfo*>(Entry(*in.io, "per_frame_info"))->byte_size);
        EXPECT_EQ(0, Released().count.load());
    }
    EXPECT_EQ(1u, Released().Times(p));  // dropping the IO gives the picture back once
    // A picture of the wrong size is refused and stays the host's.
    zvivs_pic_v2_t* bad = Picture(3, 78);
    bad->byte_size = 535;
    zvai::BusinessOpInput in;
    const zvpipe::Status st =
        b->DistributeInput(reinterpret_cast<const zvvis_pic_v2_tag*>(bad), in);
    EXPECT_EQ(zvpipe::kInternal, st.code());
    EXPECT_TRUE(m_log->Contains("sizeof(zvivs_pic_v2_t) != pImage->byte_size!!!"));
    EXPECT_TRUE(m_log->Contains("Failed to distribute input stream"));
    EXPECT_FALSE(in.io);
    EXPECT_EQ(0u, Released().Times(bad));
    // A list with one bad picture builds nothing.
    std::vector<const zvvis_pic_v2_tag*> list = {
        reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(3, 79)),
        reinterpret_cast<const zvvis_pic_v2_tag*>(bad)};
    std::vector<zvai::BusinessOpInput> ins;
    EXPECT_FALSE(b->DistributeInput(list, ins).ok());
    EXPECT_TRUE(ins.empty());
    EXPECT_EQ(1, Released().count.load());
}

// Multi-data records: what each item kind adds and which ids it gives the IO.
class IdsMultiDataTest : public IdsFrameTest {
protected:
    nlohmann::json Cfg() override { return {{"input_type", 2}, {"is_batch_input", 1}}; }
};

// An IG record that cannot be made fails the record before the operator holds it: the host still
// owns it, so it is not released.
TEST_F(IdsMultiDataTest, AFailedIgRecordLeavesTheRecordWithTheHost) {
    static int released = 0;
    released = 0;
    zvai_release_cb_t cb{};
    cb.release_input = [](void*, void*, uint32_t count) {
        released += static_cast<int>(count);
        return 0;
    };
    zvai::BusinessIDS b;  // never created: it has no memory handle
    ASSERT_TRUE(b.SetReleaseFrameCallBack(&cb).ok());
    uint8_t ig[64] = {}, signal[64] = {};
    zvai::IdsInputItem items[2]{};
    items[0].data_type = zvai::kIdsDataSignal;
    items[0].data_ptr = signal;
    items[1].data_type = zvai::kIdsDataIg;
    items[1].data_ptr = ig;
    zvai::IdsInputRecord rec = idstest::InputRecord(items, 2);
    zvai::BusinessOpInput in;
    EXPECT_EQ(zvpipe::kInternal, b.DistributeInputImpl(&rec, in).code());
    EXPECT_FALSE(in.io);
    EXPECT_EQ(0, released);
}

TEST_F(IdsMultiDataTest, ItemsBecomeEntriesAndTheRecordGoesBackOnce) {
    auto b = MakeDirect();
    zvivs_pic_v2_t* pic = Picture(5, 50);
    uint8_t signal[64] = {}, ig[64] = {}, audio[256] = {};
    const int32_t signal_camera = 6;
    std::memcpy(signal + 12, &signal_camera, 4);
    int marker = 0;
    void* ig_src = &marker;
    std::memcpy(ig + 16, &ig_src, sizeof ig_src);
    zvai::IdsInputItem items[5]{};
    const int32_t kinds[5] = {zvai::kIdsDataPicture, zvai::kIdsDataSignal, zvai::kIdsDataIg, 99,
                              zvai::kIdsDataIgnored};
    void* payloads[5] = {pic, signal, ig, audio, nullptr};
    for (int i = 0; i < 5; ++i) {
        items[i].data_type = kinds[i];
        items[i].data_ptr = payloads[i];
    }
    zvai::IdsInputRecord rec = idstest::InputRecord(items, 5);
    {
        std::vector<const zvivs_input_tag*> list = {reinterpret_cast<const zvivs_input_tag*>(&rec)};
        std::vector<zvai::BusinessOpInput> ins(1);  // a bundle left from an earlier call goes
        ASSERT_TRUE(b->DistributeInput(list, ins).ok());
        ASSERT_EQ(1u, ins.size());
        const zvpipe::OperatorIO& io = *ins[0].io;
        EXPECT_EQ((std::vector<std::string>{"multidata_out", "frame", "frame_signal", "ig_out"}),
                  Names(io));
        EXPECT_EQ(6, io.camera_id);  // the signal's camera, the picture's frame
        EXPECT_EQ(50, io.frame_id);
        EXPECT_EQ(1, ins[0].batch_group);
        const auto* igo = static_cast<const zvai::zvpipe_output_ig_t*>(Entry(io, "ig_out"));
        void* src = nullptr;
        std::memcpy(&src, igo->data + 8, sizeof src);
        EXPECT_EQ(ig_src, src);
        uint32_t ig_count = 0;  // one IG result follows the source pointer
        std::memcpy(&ig_count, igo->data + 16, sizeof ig_count);
        EXPECT_EQ(1u, ig_count);
        EXPECT_EQ(3u, igo->word16);
        EXPECT_TRUE(m_log->Contains("unsupport data_type:99"));
    }
    EXPECT_EQ(1, Released().count.load());
    EXPECT_EQ(1u, Released().Times(&rec));
    // A record of another size than the interface's is refused and stays the host's.
    for (const uint32_t size : {uint32_t{sizeof rec - 1}, uint32_t{sizeof rec + 1}}) {
        zvai::IdsInputRecord resized = rec;
        resized.byte_size = size;
        zvai::BusinessOpInput in;
        EXPECT_EQ(zvpipe::kInternal,
                  b->DistributeInput(reinterpret_cast<const zvivs_input_tag*>(&resized), in).code())
            << size;
        EXPECT_FALSE(in.io) << size;
        EXPECT_EQ(0u, Released().Times(&resized)) << size;
    }
    EXPECT_TRUE(m_log->Contains("sizeof(zvivs_input_t) != pInput->byte_size!!!"));
    // Null item payloads and a missing list are refused before anything is built.
    items[2].data_ptr = nullptr;
    zvai::BusinessOpInput in;
    EXPECT_EQ(zvpipe::kInvalidArgument,
              b->DistributeInput(reinterpret_cast<const zvivs_input_tag*>(&rec), in).code());
    EXPECT_FALSE(in.io);
    items[0].data_ptr = nullptr;
    EXPECT_EQ(zvpipe::kInvalidArgument,
              b->DistributeInput(reinterpret_cast<const zvivs_input_tag*>(&rec), in).code());
    // The first item's payload is needed whatever its kind, even one that is otherwise ignored.
    zvai::IdsInputItem ignored[2]{};
    ignored[0].data_type = zvai::kIdsDataIgnored;
    ignored[1].data_type = zvai::kIdsDataPicture;
    ignored[1].data_ptr = Picture(5, 51);
    zvai::IdsInputRecord first_null{};
    first_null.byte_size = sizeof first_null;
    first_null.num = 2;
    first_null.data_pool = ignored;
    EXPECT_EQ(zvpipe::kInvalidArgument,
              b->DistributeInput(reinterpret_cast<const zvivs_input_tag*>(&first_null), in).code());
    EXPECT_FALSE(in.io);
    EXPECT_EQ(0u, Released().Times(&first_null));
    // A list with a good record before the bad one is refused whole: nothing is built or released.
    zvai::IdsInputItem good_item{};
    good_item.data_type = zvai::kIdsDataPicture;
    good_item.data_ptr = Picture(7, 70);
    zvai::IdsInputRecord good{};
    good.byte_size = sizeof good;
    good.num = 1;
    good.data_pool = &good_item;
    std::vector<zvai::BusinessOpInput> refused;
    EXPECT_EQ(zvpipe::kInvalidArgument, b->DistributeInput(
                                             std::vector<const zvivs_input_tag*>{
                                                 reinterpret_cast<const zvivs_input_tag*>(&good),
                                                 reinterpret_cast<const zvivs_input_tag*>(&rec)},
                                             refused)
                                            .code());
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(0u, Released().Times(&good));
    std::vector<zvai::BusinessOpOption> options;
    bool supported = false;
    EXPECT_EQ(
        zvpipe::kInvalidArgument,
        b->CheckInputV2(reinterpret_cast<const zvivs_input_tag*>(&rec), options, supported).code());
    rec.data_pool = nullptr;
    EXPECT_EQ(
        zvpipe::kInvalidArgument,
        b->CheckInputV2(reinterpret_cast<const zvivs_input_tag*>(&rec), options, supported).code());
    EXPECT_EQ(1, Released().count.load());
}

// Every IG item gets a record of its own, the first item of a record too, and the entries keep the
// items' order.
TEST_F(IdsMultiDataTest, EveryIgItemGetsItsOwnRecordInItemOrder) {
    auto b = MakeDirect();
    int markers[2] = {};
    uint8_t ig[2][64] = {};
    zvai::IdsInputItem items[3]{};
    for (int i = 0; i < 2; ++i) {
        void* src = &markers[i];
        std::memcpy(ig[i] + 16, &src, sizeof src);
        items[i].data_type = zvai::kIdsDataIg;
        items[i].data_ptr = ig[i];
    }
    items[2].data_type = zvai::kIdsDataPicture;
    items[2].data_ptr = Picture(5, 51);
    zvai::IdsInputRecord rec = idstest::InputRecord(items, 3);
    zvai::BusinessOpInput in;
    ASSERT_TRUE(b->DistributeInput(reinterpret_cast<const zvivs_input_tag*>(&rec), in).ok());
    std::vector<const void*> sources;
    for (const auto& e : in.io->inputs) {
        if (e.name != "integration_io_article.ig_out") continue;
        const auto* igo = static_cast<const zvai::zvpipe_output_ig_t*>(e.data.get());
        void* src = nullptr;
        std::memcpy(&src, igo->data + 8, sizeof src);
        sources.push_back(src);
    }
    EXPECT_EQ((std::vector<const void*>{&markers[0], &markers[1]}), sources);
}

// A record of two picture lists takes its ids from the first picture of the first list that has
// both a count and pictures, else of the second; with neither the ids stay as they were.
TEST_F(IdsMultiDataTest, TwoPictureListsGiveTheIdsOfTheFirstListThatHoldsAPicture) {
    auto b = MakeDirect();
    zvivs_pic_v2_t* first = Picture(5, 50);
    zvivs_pic_v2_t* second = Picture(7, 70);
    struct Case {
        const char* what;
        int32_t count1;
        zvivs_pic_v2_t* list1;
        int32_t count2;
        zvivs_pic_v2_t* list2;
        int32_t camera, frame;
    };
    const Case cases[] = {
        {"first list", 1, first, 1, second, 5, 50},
        {"first list without a count", 0, first, 1, second, 7, 70},
        {"first list without pictures", 2, nullptr, 1, second, 7, 70},
        {"neither list", 0, first, 0, second, 0, 0},
    };
    for (const Case& c : cases) {
        alignas(8) uint8_t lists[64] = {};
        std::memcpy(lists + 12, &c.count1, 4);
        std::memcpy(lists + 16, &c.list1, sizeof c.list1);
        std::memcpy(lists + 28, &c.count2, 4);
        std::memcpy(lists + 32, &c.list2, sizeof c.list2);
        zvai::IdsInputItem item{};
        item.data_type = zvai::kIdsDataPictureLists;
        item.data_ptr = lists;
        zvai::IdsInputRecord rec = idstest::InputRecord(&item, 1);
        zvai::BusinessOpInput in;
        ASSERT_TRUE(b->DistributeInput(reinterpret_cast<const zvivs_input_tag*>(&rec), in).ok())
            << c.what;
        ASSERT_TRUE(in.io) << c.what;
        EXPECT_EQ((std::vector<std::string>{"multidata_out"}), Names(*in.io)) << c.what;
        EXPECT_EQ(c.camera, in.io->camera_id) << c.what;
        EXPECT_EQ(c.frame, static_cast<int32_t>(in.io->frame_id)) << c.what;
    }
}

// Each item kind takes its ids from its own payload, an unknown kind is skipped without ending the
// record, and a picture that only carries ids adds no entry.
TEST_F(IdsMultiDataTest, EachItemKindTakesItsIdsAndAnUnknownKindIsSkipped) {
    auto b = MakeDirect();
    uint8_t ir[64] = {}, audio[256] = {};
    const int32_t ir_ids[2] = {11, 110}, audio_ids[2] = {12, 120};
    std::memcpy(ir + 36, ir_ids, sizeof ir_ids);
    std::memcpy(audio + 200, audio_ids, sizeof audio_ids);
    zvivs_pic_v2_t* pic = Picture(8, 80);
    struct Case {
        std::vector<std::pair<int32_t, void*>> items;
        std::vector<std::string> names;
        int32_t camera;
        uint32_t frame;
    };
    const Case cases[] = {
        {{{zvai::kIdsDataCheckPicture, pic}, {zvai::kIdsDataIgnored, nullptr}},
         {"multidata_out"},
         8,
         80},
        {{{zvai::kIdsDataIr, ir}, {99, ir}, {zvai::kIdsDataCheckPicture, pic}},
         {"multidata_out", "frame_ir"},
         8,
         80},
        {{{zvai::kIdsDataCheckPicture, pic}, {zvai::kIdsDataIr, ir}},
         {"multidata_out", "frame_ir"},
         11,
         110},
        {{{zvai::kIdsDataAudio, audio}}, {"multidata_out", "audio"}, 12, 120},
        // A picture-list item tests its own payload: without one it carries no ids.
        {{{zvai::kIdsDataCheckPicture, pic}, {zvai::kIdsDataPictureLists, nullptr}},
         {"multidata_out"},
         8,
         80},
    };
    for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        std::vector<zvai::IdsInputItem> items(cases[c].items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].data_type = cases[c].items[i].first;
            items[i].data_ptr = cases[c].items[i].second;
        }
        zvai::IdsInputRecord rec = idstest::InputRecord(items);
        const size_t before = Released().Times(&rec);  // each row's record sits at one address
        zvai::BusinessOpInput in;
        ASSERT_TRUE(b->DistributeInput(reinterpret_cast<const zvivs_input_tag*>(&rec), in).ok())
            << c;
        ASSERT_TRUE(in.io) << c;
        EXPECT_EQ(cases[c].names, Names(*in.io)) << c;
        EXPECT_EQ(cases[c].camera, in.io->camera_id) << c;
        EXPECT_EQ(cases[c].frame, static_cast<uint32_t>(in.io->frame_id)) << c;
        in.io.reset();
        EXPECT_EQ(before + 1, Released().Times(&rec)) << c;
    }
    EXPECT_TRUE(m_log->Contains("unsupport data_type:99"));
}

TEST_F(IdsMultiDataTest, ANewCameraOfAMultiDataRecordCreatesItsOperatorsOnTheHost) {
    Create();
    // Two records of camera 4, each with a signal item (not checked: logged, the next item still
    // is) and a picture.
    zvivs_pic_v2_t* pics[2] = {Picture(4, 1), Picture(4, 2)};
    zvai::IdsInputItem items[2][2]{};
    zvai::IdsInputRecord rec[2]{};
    for (int r = 0; r < 2; ++r) {
        items[r][0].data_type = 1536;
        items[r][0].data_ptr = pics[r];
        items[r][1].data_type = zvai::kIdsDataPicture;
        items[r][1].data_ptr = pics[r];
        rec[r].byte_size = sizeof rec[r];
        rec[r].num = 2;
        rec[r].data_pool = items[r];
    }
    auto created = [] {
        std::lock_guard<std::mutex> lock(idstest::Stubs().mutex);
        return std::count_if(idstest::Stubs().created.begin(), idstest::Stubs().created.end(),
                             [](const idstest::StubCreate& c) { return c.type == "ot"; });
    };
    EXPECT_EQ(0, created());
    ASSERT_EQ(0, m_handle->PutData(m_handle, &rec[0]));
    EXPECT_TRUE(m_log->Contains("unsupport data_type:1536"));
    EXPECT_TRUE(m_log->Contains("New camera_id is attached, camera_id : 4"));
    EXPECT_EQ(1, created());
    ASSERT_EQ(0, m_handle->PutData(m_handle, &rec[1]));  // a known camera: nothing more
    EXPECT_EQ(1, created());
    // The whole records go back once each; their items go with them.
    DrainResults(2);
    EXPECT_EQ(1u, Released().Times(&rec[0]));
    EXPECT_EQ(1u, Released().Times(&rec[1]));
    EXPECT_EQ(0u, Released().Times(pics[0]));
}

}  // namespace

namespace {

// Host attribute records (128 bytes) of a detection.
struct HostAttr {
    uint8_t bytes[128] = {};
    template <typename T>
    void Put(size_t at, T v) {
        std::memcpy(bytes + at, &v, sizeof v);
    }
};

TEST_F(IdsFrameTest, DetectionAttributesAreCopiedUpToSixteen) {
    for (const int32_t rel : {0, 1}) {
        reinterpret_cast<zvivs_caps_t*>(m_cus_create)->support_rel_coordinate = rel;
        auto b = MakeDirect();
        std::vector<HostAttr> attrs(21);
        std::vector<void*> list;
        uint8_t feature[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        const char* version = "v1.2";
        for (size_t i = 0; i < 20; ++i) {  // 20 features, the first with size 0
            attrs[i].Put<int32_t>(4, 44);
            attrs[i].Put<const void*>(16, feature);
            attrs[i].Put<int32_t>(24, i == 0 ? 0 : 8);
            attrs[i].Put<const char*>(32, version);
        }
        int16_t points[4] = {512, 512, 256, 768};
        uint8_t outline[64] = {};
        const void* pp = points;
        std::memcpy(outline + 8, &pp, sizeof pp);
        const int32_t two = 2;
        std::memcpy(outline + 16, &two, 4);
        attrs[20].Put<int32_t>(4, 192);
        attrs[20].Put<const void*>(8, outline);
        attrs[20].Put<int32_t>(16, 3);
        // The prompt first, then the features: the prompt and 15 features fit. A missing
        // attribute and one of another kind are passed over and take no place.
        HostAttr other;
        other.Put<int32_t>(4, 0);
        list.push_back(attrs[20].bytes);
        list.push_back(nullptr);
        list.push_back(other.bytes);
        for (size_t i = 0; i < 20; ++i) list.push_back(attrs[i].bytes);
        zvai::zvivs_vds_per_frame_cfg_detect_t det{};
        det.conf = 80;
        det.attrs = list.data();
        det.attr_num = static_cast<int32_t>(list.size());
        zvivs_vds_per_frame_cfg_t cfg = Detections(&det, 1);
        zvpipe::OperatorIO io;
        ASSERT_TRUE(b->FillIoOdOutUsingFrameCfgDetect(&io, &cfg, Picture(1, 1)).ok());
        const auto* od = static_cast<const zvai::IdsOdOut*>(Entry(io, "od_out"));
        ASSERT_NE(nullptr, od);
        ASSERT_EQ(1, od->num);
        const zvai::IdsOdObj& o = od->objects[0];
        ASSERT_EQ(16, o.attr_num);
        EXPECT_TRUE(m_log->Contains("Od obj attr_num = 16 , outof range = 16"));
        auto value = [&](int k) {
            void* v = nullptr;
            std::memcpy(&v, static_cast<uint8_t*>(o.attr_array[k]) + 16, sizeof v);
            return static_cast<uint8_t*>(v);
        };
        uint32_t label = 0;
        std::memcpy(&label, static_cast<uint8_t*>(o.attr_array[0]) + 12, 4);
        EXPECT_EQ(165u, label);
        std::memcpy(&label, static_cast<uint8_t*>(o.attr_array[1]) + 12, 4);
        EXPECT_EQ(125u, label);
        uint32_t attr_size = 0;
        std::memcpy(&attr_size, o.attr_array[1], 4);
        EXPECT_EQ(32u, attr_size);
        uint32_t prompt_head[2] = {};
        int32_t sample_type = 0;
        std::memcpy(prompt_head, value(0), sizeof prompt_head);
        std::memcpy(&sample_type, value(0) + 16, 4);
        EXPECT_EQ(128u, prompt_head[0]);
        EXPECT_EQ(165u, prompt_head[1]);
        EXPECT_EQ(3, sample_type);
        void* out_outline = nullptr;
        std::memcpy(&out_outline, value(0) + 8, sizeof out_outline);
        ASSERT_NE(nullptr, out_outline);
        int16_t* out_points = nullptr;
        std::memcpy(&out_points, static_cast<uint8_t*>(out_outline) + 8, sizeof out_points);
        EXPECT_EQ(rel ? 960 : 512, out_points[0]);
        EXPECT_EQ(rel ? 540 : 512, out_points[1]);
        EXPECT_EQ(rel ? 480 : 256, out_points[2]);
        EXPECT_EQ(rel ? 810 : 768, out_points[3]);
        int32_t count = 0;
        std::memcpy(&count, static_cast<uint8_t*>(out_outline) + 16, 4);
        EXPECT_EQ(2, count);
        void* data = nullptr;
        std::memcpy(&data, value(1) + 16, sizeof data);
        EXPECT_EQ(nullptr, data);  // size 0: no copy
        std::memcpy(&data, value(2) + 16, sizeof data);
        ASSERT_NE(nullptr, data);
        int32_t kind = 0, size = 0;  // the rest of the host's record is copied as it was
        std::memcpy(&kind, value(2) + 4, 4);
        std::memcpy(&size, value(2) + 24, 4);
        EXPECT_EQ(44, kind);
        EXPECT_EQ(8, size);
        EXPECT_NE(static_cast<void*>(feature), data);
        EXPECT_EQ(0, std::memcmp(feature, data, 8));
        char* v = nullptr;
        std::memcpy(&v, value(2) + 32, sizeof v);
        ASSERT_NE(nullptr, v);
        EXPECT_STREQ("v1.2", v);
        EXPECT_NE(version, v);
        m_pictures.clear();
    }
}

TEST_F(IdsFrameTest, SceneSensitivityAndPtzValuesAreCopiedIntoOwnBlocks) {
    auto b = MakeDirect();
    zvai::IdsPerFrameInfo info{};
    uint8_t scene[128] = {}, sens[128] = {}, ptz[128] = {}, values[64] = {};
    for (size_t at = 0; at < sizeof scene; ++at) scene[at] = 0xAB;  // only +4 to +19 count
    put(scene, 12, int32_t{5});
    put(scene, 16, int32_t{7});
    put(sens, 8, int32_t{60});
    put(sens, 16, uint32_t{1});
    put(sens, 100, int32_t{123});
    int target = 0;
    put(ptz, 8, static_cast<const void*>(&target));
    put(ptz, 32, static_cast<const void*>(values));
    put(ptz, 40, int32_t{9});
    put(values, 8, 1.5f);
    put(values, 12, -2.25f);
    put(values, 16, 4.0f);
    ASSERT_TRUE(b->FillAlgPerFrameCfgSceneType(scene, &info).ok());
    ASSERT_TRUE(b->FillAlgPerFrameCfgSensitivity(sens, &info).ok());
    ASSERT_TRUE(b->FillAlgPerFrameCfgPtzt(ptz, &info).ok());
    ASSERT_NE(nullptr, info.pSceneType);
    const auto* st = static_cast<const uint8_t*>(info.pSceneType);
    uint32_t size = 0;
    std::memcpy(&size, st, 4);
    EXPECT_EQ(128u, size);
    EXPECT_EQ(0, std::memcmp(scene + 4, st + 4, 16));
    EXPECT_EQ(0, st[20]);  // the rest stays zero
    EXPECT_TRUE(m_log->Contains("Per frame cfg scene type : 5 , sub_type = 7"));
    ASSERT_NE(nullptr, info.pAlgSensitivity);
    EXPECT_NE(static_cast<void*>(sens), info.pAlgSensitivity);
    EXPECT_EQ(0, std::memcmp(sens, info.pAlgSensitivity, 128));
    EXPECT_TRUE(m_log->Contains("Per frame cfg alg sensitivity : value = 60 , disable = 1"));
    ASSERT_NE(nullptr, info.pPtztCfg);
    const auto* pc = static_cast<const uint8_t*>(info.pPtztCfg);
    void* target_out = &target;
    const uint8_t* values_out = nullptr;
    int32_t kept = 0;
    std::memcpy(&target_out, pc + 8, sizeof target_out);
    std::memcpy(&values_out, pc + 32, sizeof values_out);
    std::memcpy(&kept, pc + 40, 4);
    EXPECT_EQ(nullptr, target_out);  // target information is not passed on
    EXPECT_EQ(9, kept);
    ASSERT_NE(nullptr, values_out);
    EXPECT_NE(values, values_out);
    EXPECT_EQ(0, std::memcmp(values, values_out, 64));
    EXPECT_TRUE(m_log->Contains("ptzt_cfg->target_info is vaild, but not support yet."));
    EXPECT_TRUE(m_log->Contains("Per frame cfg ptzt : ptz_p = 1.5 , ptz_t = -2.25 , ptz_z = 4"));
    auto* owned =
        static_cast<zvai::IdsPerFrameInfo*>(ZVIVS_SDK_Utils_Mem_CallocCpu(b->IdsMemHandle(), 128));
    *owned = info;
    b->ReleasePerFrameInfoMem(owned);
}

TEST_F(IdsFrameTest, PtzAndDatabasePartsOfTheFrame) {
    auto b = MakeDirect();
    zvai::IdsPerFrameInfo info{};
    uint64_t ext[32] = {};
    info.ext = ext;
    // PTZ without values: nothing, also with target information.
    uint8_t ptz[128] = {};
    int target = 0;
    const void* tp = &target;
    std::memcpy(ptz + 8, &tp, sizeof tp);
    ASSERT_TRUE(b->FillAlgPerFrameCfgPtzt(ptz, &info).ok());
    EXPECT_EQ(nullptr, info.pPtztCfg);
    EXPECT_TRUE(m_log->Contains("ptzt_cfg->target_info is vaild, but not support yet."));
    // A database part: no entries for a count of 0; types without sub-types.
    uint8_t active[128] = {}, cmp[128] = {}, db[128] = {};
    const int32_t passed = 77, three = 3, compared = 55;
    std::memcpy(active + 20, &passed, 4);
    std::memcpy(cmp + 8, &compared, 4);
    int32_t types[3] = {1, 2, 3};
    const void* t = types;
    std::memcpy(cmp + 12, &three, 4);
    std::memcpy(cmp + 16, &t, sizeof t);
    const void* a = active;
    const void* c = cmp;
    std::memcpy(db + 8, &a, sizeof a);
    std::memcpy(db + 16, &c, sizeof c);
    ASSERT_TRUE(b->FillAlgPerFrameCfgDb(db, &info).ok());
    const auto* ra = reinterpret_cast<const uint8_t*>(ext[1]);
    const auto* rc = reinterpret_cast<const uint8_t*>(ext[2]);
    ASSERT_NE(nullptr, ra);
    ASSERT_NE(nullptr, rc);
    uint32_t size = 0;
    int32_t n = -1, v = 0;
    void* entries = &n;
    std::memcpy(&size, ra, 4);
    std::memcpy(&n, ra + 16, 4);
    std::memcpy(&v, ra + 20, 4);
    std::memcpy(&entries, ra + 8, sizeof entries);
    EXPECT_EQ(128u, size);
    EXPECT_EQ(0, n);
    EXPECT_EQ(77, v);
    EXPECT_EQ(nullptr, entries);
    const int32_t* copied = nullptr;
    std::memcpy(&copied, rc + 16, sizeof copied);
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ(3, copied[2]);
    std::memcpy(&size, rc, 4);
    std::memcpy(&v, rc + 8, 4);
    EXPECT_EQ(128u, size);
    EXPECT_EQ(55, v);
    EXPECT_TRUE(
        m_log->Contains("Per frame cfg compare cfg : obj_type_num = 3 , obj_subtype is nullptr!"));
    // The frame information's release frees what the translators took.
    info.ext = static_cast<uint64_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(b->IdsMemHandle(), 256));
    std::memcpy(info.ext, ext, sizeof ext);
    auto* owned =
        static_cast<zvai::IdsPerFrameInfo*>(ZVIVS_SDK_Utils_Mem_CallocCpu(b->IdsMemHandle(), 128));
    *owned = info;
    b->ReleasePerFrameInfoMem(owned);
}

// The frame's typed items reach their fillers through the frame information: null items and
// unknown types are passed over, and of two items of one type the last counts.
TEST_F(IdsFrameTest, FrameItemsFillTheFrameInformation) {
    auto b = MakeDirect();
    alignas(8) uint8_t scene_a[128] = {}, scene_b[128] = {}, other[128] = {}, sens[128] = {},
                       db[128] = {}, active[128] = {};
    put(scene_a, 4, int32_t{3});
    put(scene_a, 12, int32_t{5});
    put(scene_b, 4, int32_t{3});
    put(scene_b, 12, int32_t{6});
    put(other, 4, int32_t{4});
    put(sens, 4, int32_t{9});
    put(sens, 8, int32_t{60});
    put(db, 4, int32_t{1});
    put(active, 20, int32_t{77});
    put(db, 8, static_cast<const void*>(active));
    void* items[6] = {scene_a, nullptr, other, scene_b, sens, db};
    zvivs_vds_per_frame_cfg_t cfg{};
    cfg.type = ZVIVS_PER_FRAME_CFG_TYPE;
    cfg.last_frame = 1;
    cfg.in_alg_results = items;
    cfg.in_alg_result_nr = 6;
    zvivs_pic_v2_t* p = Picture(5, 1);
    p->per_frame_cfg = &cfg;
    // The camera's saved scene gives way to the frame's own scene item.
    const int32_t saved_scene[5] = {20, 8196, 5, 4, 9};  // size, code, camera, type, sub type
    ASSERT_TRUE(b->SaveSceneCfg(saved_scene).ok());
    zvpipe::OperatorIO io;
    ASSERT_TRUE(b->FillAlgPerFrameCfgUsingExportCfg(&io, p).ok());
    const auto* info = static_cast<const zvai::IdsPerFrameInfo*>(Entry(io, "per_frame_info"));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(1, info->word44);
    ASSERT_NE(nullptr, info->pSceneType);
    EXPECT_EQ(6, word(info->pSceneType, 12));
    ASSERT_NE(nullptr, info->pAlgSensitivity);
    EXPECT_EQ(60, word(info->pAlgSensitivity, 8));
    ASSERT_NE(nullptr, info->ext);
    ASSERT_NE(0u, info->ext[1]);
    EXPECT_EQ(77, word(reinterpret_cast<const void*>(info->ext[1]), 20));
    EXPECT_EQ(nullptr, info->pPtztCfg);
    EXPECT_EQ(nullptr, info->region_filter);
    // A frame's own region filter is taken with its words at bytes 28 and 44.
    zvai::zvivs_region_filter_s filter{};
    filter.byte_size = sizeof filter;
    filter.camera_id = 5;
    filter.filter_id = 3;
    filter.word28 = 28;
    filter.word44 = 44;
    cfg.region_filter = &filter;
    zvpipe::OperatorIO with_filter;
    ASSERT_TRUE(b->FillAlgPerFrameCfgUsingExportCfg(&with_filter, p).ok());
    const auto* own =
        static_cast<const zvai::IdsPerFrameInfo*>(Entry(with_filter, "per_frame_info"));
    ASSERT_EQ(1, own->region_filter_num);
    const auto* f = static_cast<const zvai::zvivs_region_filter_s*>(own->region_filter);
    EXPECT_EQ(3u, static_cast<uint32_t>(f->filter_id));
    EXPECT_EQ(28, static_cast<int32_t>(f->word28));
    EXPECT_EQ(44, static_cast<int32_t>(f->word44));
}

// Database parts with entries: the active databases and the compared ids are copied with their
// counts; object types counted without an array leave the record's types empty.
TEST_F(IdsFrameTest, DatabaseEntriesAndComparedIdsAreCopied) {
    auto b = MakeDirect();
    zvai::IdsPerFrameInfo info{};
    info.ext = static_cast<uint64_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(b->IdsMemHandle(), 256));
    uint8_t entries[2][128] = {}, active[128] = {}, cmp[128] = {}, db[128] = {};
    entries[1][127] = 0x5c;
    put(active, 8, static_cast<const void*>(entries));
    put(active, 16, int32_t{2});
    int32_t ids[2] = {41, 42}, db_types[2] = {7, 8};
    put(cmp, 12, int32_t{2});  // types counted, no array
    put(cmp, 32, static_cast<const void*>(ids));
    put(cmp, 40, int32_t{2});
    put(cmp, 48, static_cast<const void*>(db_types));
    put(db, 8, static_cast<const void*>(active));
    put(db, 16, static_cast<const void*>(cmp));
    ASSERT_TRUE(b->FillAlgPerFrameCfgDb(db, &info).ok());
    const auto* ra = reinterpret_cast<const uint8_t*>(info.ext[1]);
    const auto* rc = reinterpret_cast<const uint8_t*>(info.ext[2]);
    ASSERT_NE(nullptr, ra);
    ASSERT_NE(nullptr, rc);
    EXPECT_EQ(2, word(ra, 16));
    const auto* copied = static_cast<const uint8_t*>(ptr(ra, 8));
    ASSERT_NE(nullptr, copied);
    EXPECT_NE(&entries[0][0], copied);
    EXPECT_EQ(0x5c, copied[255]);
    EXPECT_TRUE(m_log->Contains("Per frame cfg active db : db_num = 2"));
    EXPECT_EQ(0, word(rc, 12));
    EXPECT_EQ(nullptr, ptr(rc, 16));
    EXPECT_TRUE(
        m_log->Contains("Per frame cfg compare cfg : obj_type_num = 2 , obj_type is nullptr!"));
    EXPECT_EQ(2, word(rc, 40));
    const auto* ids_copy = static_cast<const uint8_t*>(ptr(rc, 32));
    const auto* types_copy = static_cast<const uint8_t*>(ptr(rc, 48));
    ASSERT_NE(nullptr, ids_copy);
    ASSERT_NE(nullptr, types_copy);
    EXPECT_EQ(42, word(ids_copy, 4));
    EXPECT_EQ(8, word(types_copy, 4));
    EXPECT_TRUE(m_log->Contains("Per frame cfg compare cfg : obj_ids [ 1 ], id = 42"));
    auto* owned =
        static_cast<zvai::IdsPerFrameInfo*>(ZVIVS_SDK_Utils_Mem_CallocCpu(b->IdsMemHandle(), 128));
    *owned = info;
    b->ReleasePerFrameInfoMem(owned);
}

// Compared types with their sub-types are both copied; counted parts without their arrays leave
// the record's count and array empty (and the missing database types only are noted).
TEST_F(IdsFrameTest, ComparedSubTypesAndCountedPartsWithoutArrays) {
    auto b = MakeDirect();
    struct Case {
        bool ids;  // the compared ids are given (their database types never are)
    };
    for (const Case& c : {Case{true}, Case{false}}) {
        SCOPED_TRACE(c.ids);
        zvai::IdsPerFrameInfo info{};
        info.ext = static_cast<uint64_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(b->IdsMemHandle(), 256));
        uint8_t active[128] = {}, cmp[128] = {}, db[128] = {};
        put(active, 16, int32_t{2});  // counted, no entries
        int32_t types[2] = {1, 2}, subs[2] = {5, 6}, ids[2] = {41, 42};
        put(cmp, 12, int32_t{2});
        put(cmp, 16, static_cast<const void*>(types));
        put(cmp, 24, static_cast<const void*>(subs));
        put(cmp, 40, int32_t{2});
        if (c.ids) put(cmp, 32, static_cast<const void*>(ids));
        put(db, 8, static_cast<const void*>(active));
        put(db, 16, static_cast<const void*>(cmp));
        ASSERT_TRUE(b->FillAlgPerFrameCfgDb(db, &info).ok());
        const auto* ra = reinterpret_cast<const uint8_t*>(info.ext[1]);
        const auto* rc = reinterpret_cast<const uint8_t*>(info.ext[2]);
        ASSERT_NE(nullptr, ra);
        ASSERT_NE(nullptr, rc);
        EXPECT_EQ(0, word(ra, 16));
        EXPECT_EQ(nullptr, ptr(ra, 8));
        EXPECT_TRUE(m_log->Contains("Per frame cfg active db : db_num = 2 , db_info is nullptr!"));
        EXPECT_EQ(2, word(rc, 12));
        const auto* sub_copy = static_cast<const uint8_t*>(ptr(rc, 24));
        ASSERT_NE(nullptr, sub_copy);
        EXPECT_NE(static_cast<const void*>(subs), static_cast<const void*>(sub_copy));
        EXPECT_EQ(6, word(sub_copy, 4));
        EXPECT_TRUE(m_log->Contains(
            "Per frame cfg compare cfg : obj [ 1 ], obj_type = 2 , obj_sub_type = 6"));
        EXPECT_EQ(nullptr, ptr(rc, 48));
        if (c.ids) {
            EXPECT_EQ(2, word(rc, 40));
            EXPECT_TRUE(m_log->Contains(
                "Per frame cfg compare cfg : db_ids_num = 2 , pdb_types is nullptr!"));
        } else {
            EXPECT_EQ(0, word(rc, 40));
            EXPECT_EQ(nullptr, ptr(rc, 32));
            EXPECT_TRUE(m_log->Contains(
                "Per frame cfg compare cfg : db_ids_num = 2 , pdb_ids is nullptr!"));
        }
        auto* owned = static_cast<zvai::IdsPerFrameInfo*>(
            ZVIVS_SDK_Utils_Mem_CallocCpu(b->IdsMemHandle(), 128));
        *owned = info;
        b->ReleasePerFrameInfoMem(owned);
    }
}

// One active database is copied like many; a negative count copies nothing and reports no
// missing entries.
TEST_F(IdsFrameTest, ActiveDatabaseCountsOfOneAndBelowZero) {
    auto b = MakeDirect();
    struct Case {
        int32_t count;
        int32_t kept;
        bool copied;
    };
    for (const Case& c : {Case{1, 1, true}, Case{-2, 0, false}}) {
        SCOPED_TRACE(c.count);
        zvai::IdsPerFrameInfo info{};
        info.ext = static_cast<uint64_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(b->IdsMemHandle(), 256));
        uint8_t entry[128] = {}, active[128] = {}, db[128] = {};
        entry[127] = 0x3a;
        put(active, 8, static_cast<const void*>(entry));
        put(active, 16, c.count);
        put(db, 8, static_cast<const void*>(active));
        ASSERT_TRUE(b->FillAlgPerFrameCfgDb(db, &info).ok());
        const auto* ra = reinterpret_cast<const uint8_t*>(info.ext[1]);
        ASSERT_NE(nullptr, ra);
        EXPECT_EQ(0u, info.ext[2]);  // no compare part, no record
        EXPECT_EQ(c.kept, word(ra, 16));
        const auto* copied = static_cast<const uint8_t*>(ptr(ra, 8));
        if (c.copied) {
            ASSERT_NE(nullptr, copied);
            EXPECT_NE(static_cast<const void*>(entry), static_cast<const void*>(copied));
            EXPECT_EQ(0x3a, copied[127]);
        } else {
            EXPECT_EQ(nullptr, copied);
        }
        EXPECT_FALSE(m_log->Contains("db_info is nullptr!"));
        auto* owned = static_cast<zvai::IdsPerFrameInfo*>(
            ZVIVS_SDK_Utils_Mem_CallocCpu(b->IdsMemHandle(), 128));
        *owned = info;
        b->ReleasePerFrameInfoMem(owned);
    }
}

// Prompt outlines are scaled to the picture only with the coordinate flag 1; any other flag
// keeps the points as given, and an outline of a single point is still an outline.
TEST_F(IdsFrameTest, PromptOutlinesOfOnePointAndOtherCoordinateFlags) {
    struct Case {
        int32_t flag;
        int16_t x, y;
    };
    for (const Case& c : {Case{1, 960, 540}, Case{2, 512, 512}, Case{-1, 512, 512}}) {
        SCOPED_TRACE(c.flag);
        reinterpret_cast<zvivs_caps_t*>(m_cus_create)->support_rel_coordinate = c.flag;
        auto b = MakeDirect();
        int16_t points[2] = {512, 512};
        uint8_t outline[64] = {};
        put(outline, 8, static_cast<const void*>(points));
        put(outline, 16, int32_t{1});
        HostAttr prompt;
        prompt.Put<int32_t>(4, 192);
        prompt.Put<const void*>(8, outline);
        prompt.Put<int32_t>(16, 4);
        void* list[1] = {prompt.bytes};
        zvai::zvivs_vds_per_frame_cfg_detect_t det{};
        det.attrs = list;
        det.attr_num = 1;
        zvivs_vds_per_frame_cfg_t cfg = Detections(&det, 1);
        zvpipe::OperatorIO io;
        ASSERT_TRUE(b->FillIoOdOutUsingFrameCfgDetect(&io, &cfg, Picture(1, 1)).ok());
        const auto* od = static_cast<const zvai::IdsOdOut*>(Entry(io, "od_out"));
        ASSERT_NE(nullptr, od);
        ASSERT_EQ(1, od->num);
        ASSERT_EQ(1, od->objects[0].attr_num);
        const void* value = ptr(od->objects[0].attr_array[0], 16);
        ASSERT_NE(nullptr, value);
        const void* out_outline = ptr(value, 8);
        ASSERT_NE(nullptr, out_outline) << "one point is an outline";
        EXPECT_EQ(1, word(out_outline, 16));
        const auto* out_points = static_cast<const int16_t*>(ptr(out_outline, 8));
        ASSERT_NE(nullptr, out_points);
        EXPECT_EQ(c.x, out_points[0]);
        EXPECT_EQ(c.y, out_points[1]);
        EXPECT_EQ(512, points[0]);  // the host's points stay as they were
        m_pictures.clear();
    }
}

}  // namespace

namespace {

// Detections of the per-frame configuration under the object limit and the type mapping.
class IdsDetectTest : public IdsFrameTest {
protected:
    nlohmann::json Cfg() override { return m_cfg; }
    nlohmann::json m_cfg = {{"convert_per_frame_obj", true}, {"max_obj_num", 50}};
};

TEST_F(IdsDetectTest, DetectionsAreCutToTheObjectLimitAndTheirTypesMapped) {
    auto b = MakeDirect();
    std::vector<zvai::zvivs_vds_per_frame_cfg_detect_t> det(60);
    const int32_t types[4] = {3, 70000, 7, 1};
    for (size_t i = 0; i < det.size(); ++i) {
        det[i].type = types[i % 4];
        det[i].id = static_cast<int32_t>(i) + 100;  // the detection's own id, not its index
    }
    zvivs_vds_per_frame_cfg_t cfg = Detections(det.data(), 60);
    zvpipe::OperatorIO io;
    ASSERT_TRUE(b->FillIoOdOutUsingFrameCfgDetect(&io, &cfg, Picture(1, 1)).ok());
    const auto* od = static_cast<const zvai::IdsOdOut*>(Entry(io, "od_out"));
    ASSERT_NE(nullptr, od);
    EXPECT_EQ(50, od->num);
    EXPECT_EQ(128u, od->byte_size);
    EXPECT_EQ(2u, od->word4);
    EXPECT_EQ(18, od->word44);
    EXPECT_EQ(50, cfg.ext_obj_nr);  // the host's record reports the cut too
    EXPECT_TRUE(m_log->Contains("error per_frame_cfg detect_num: 60"));
    EXPECT_EQ(15, od->objects[0].type);     // 3 is 15 in the coarse types
    EXPECT_EQ(70000, od->objects[1].type);  // algorithm types pass unchanged
    EXPECT_EQ(0, od->objects[2].type);      // absent from the map
    EXPECT_EQ(103, od->objects[3].detect_id);
}

// Only a detection with an attribute list and a positive count gets an attribute block.
TEST_F(IdsDetectTest, DetectionsWithoutAttributesGetNoAttributeBlock) {
    auto b = MakeDirect();
    void* list[1] = {nullptr};
    std::vector<zvai::zvivs_vds_per_frame_cfg_detect_t> det(2);
    det[0].attrs = list;  // a list with no count
    det[0].attr_num = 0;
    det[1].attr_num = 3;  // a count with no list
    zvivs_vds_per_frame_cfg_t cfg = Detections(det.data(), 2);
    zvpipe::OperatorIO io;
    ASSERT_TRUE(b->FillIoOdOutUsingFrameCfgDetect(&io, &cfg, Picture(1, 1)).ok());
    const auto* od = static_cast<const zvai::IdsOdOut*>(Entry(io, "od_out"));
    ASSERT_NE(nullptr, od);
    ASSERT_EQ(2, od->num);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(nullptr, od->objects[i].attr_array) << i;
        EXPECT_EQ(0, od->objects[i].attr_num) << i;
    }
}

// The detections of an X-ray frame record: cut to the object limit (the host's record reports the
// cut), each object from its own 216-byte detection, types mapped, rectangles in pixels on
// relative coordinates; a record without detections still gives an empty od_out.
TEST_F(IdsDetectTest, XrayDetectionsBecomeObjectsUnderTheLimit) {
    for (const int32_t rel : {0, 1}) {
        reinterpret_cast<zvivs_caps_t*>(m_cus_create)->support_rel_coordinate = rel;
        auto b = MakeDirect();
        std::vector<zvivs_pub_obj_info_t> det(60);
        for (size_t i = 0; i < det.size(); ++i) {
            det[i].id = static_cast<uint32_t>(i + 1);
            det[i].type = i == 1 ? 3 : 70000;
            det[i].conf = 80;
            det[i].sub_type = static_cast<int32_t>(i);
            const int16_t rect[4] = {100, 200, 300, 400};
            std::memcpy(det[i].rect, rect, sizeof rect);
        }
        alignas(8) uint8_t frame[128] = {};
        const int32_t xray = 8, count = 60;
        const void* list = det.data();
        std::memcpy(frame + 4, &xray, 4);
        std::memcpy(frame + 16, &list, sizeof list);
        std::memcpy(frame + 24, &count, 4);
        zvivs_pic_v2_t* p = Picture(1, 1);
        p->per_frame_cfg = frame;
        zvpipe::OperatorIO io;
        ASSERT_TRUE(b->FillIoUsingXrayOdFrameCfg(&io, p).ok());
        const auto* od = static_cast<const zvai::IdsOdOut*>(Entry(io, "od_out"));
        ASSERT_NE(nullptr, od);
        ASSERT_EQ(50, od->num);
        int32_t reported = 0;
        std::memcpy(&reported, frame + 24, 4);
        EXPECT_EQ(50, reported);
        EXPECT_EQ(15, od->objects[1].type);
        EXPECT_EQ(70000, od->objects[2].type);
        EXPECT_EQ(50, od->objects[49].detect_id);
        EXPECT_EQ(49, od->objects[49].sub_type);
        EXPECT_FLOAT_EQ(0.8f, od->objects[49].conf);
        const auto& r = od->objects[49].rect;
        const std::vector<int32_t> want = rel ? std::vector<int32_t>{188, 211, 563, 422}
                                              : std::vector<int32_t>{100, 200, 300, 400};
        EXPECT_EQ(want, (std::vector<int32_t>{r.ul.x, r.ul.y, r.lr.x, r.lr.y})) << rel;
        list = nullptr;
        std::memcpy(frame + 16, &list, sizeof list);
        zvpipe::OperatorIO none;
        ASSERT_TRUE(b->FillIoUsingXrayOdFrameCfg(&none, p).ok());
        const auto* empty = static_cast<const zvai::IdsOdOut*>(Entry(none, "od_out"));
        ASSERT_NE(nullptr, empty);
        EXPECT_EQ(0, empty->num);
        EXPECT_EQ((std::vector<uint32_t>{128, 2}),
                  (std::vector<uint32_t>{empty->byte_size, empty->word4}));
        EXPECT_EQ(18, empty->word44);
    }
    EXPECT_TRUE(m_log->Contains("error per_frame_cfg detect_num: 60"));
}

// A detection's own normalisation type decides its conversion: 1 converts with the corners
// limited first, 2 and others keep the values; each rectangle is tested (a log line only) and
// each line names the object's place in the record.
TEST_F(IdsDetectTest, DetectionRectanglesByTheirNormalisation) {
    auto b = MakeDirect();
    zvai::zvivs_vds_per_frame_cfg_detect_t det[2]{};
    const int16_t rect[4] = {1023, 0, 1023, 1023};
    for (auto& d : det) std::memcpy(d.rect, rect, sizeof rect);
    det[0].coord_norm_type = 1;
    det[1].coord_norm_type = 2;
    det[1].id = 7;
    zvivs_vds_per_frame_cfg_t cfg = Detections(det, 2);
    zvpipe::OperatorIO io;
    ASSERT_TRUE(b->FillIoOdOutUsingFrameCfgDetect(&io, &cfg, Picture(1, 1)).ok());
    const auto* od = static_cast<const zvai::IdsOdOut*>(Entry(io, "od_out"));
    ASSERT_NE(nullptr, od);
    ASSERT_EQ(2, od->num);
    const zvai::IdsOdObj& c = od->objects[0];
    EXPECT_EQ((std::vector<int>{1916, 0, 1918, 1079}),
              (std::vector<int>{c.rect.ul.x, c.rect.ul.y, c.rect.lr.x, c.rect.lr.y}));
    const zvai::IdsOdObj& k = od->objects[1];
    EXPECT_EQ((std::vector<int>{1023, 0, 1023, 1023}),
              (std::vector<int>{k.rect.ul.x, k.rect.ul.y, k.rect.lr.x, k.rect.lr.y}));
    EXPECT_TRUE(
        m_log->Contains("Not support coord_norm_type: ZVIVS_AXIS_COORDINATE_NORM_8192 yet."));
    EXPECT_TRUE(m_log->Contains("Please check obj rect"));
}

// Whether a frame detection's rectangle is converted: its own normalisation type 1 always, 0 when
// the host works in relative coordinates, any other type never.
TEST_F(IdsDetectTest, DetectionNormalisationDecidesOverTheHostsCoordinates) {
    for (const int32_t rel : {0, 1}) {
        SCOPED_TRACE(rel);
        reinterpret_cast<zvivs_caps_t*>(m_cus_create)->support_rel_coordinate = rel;
        auto b = MakeDirect();
        zvai::zvivs_vds_per_frame_cfg_detect_t det[4]{};
        const int16_t rect[4] = {256, 256, 768, 768};
        for (int32_t n = 0; n < 4; ++n) {
            std::memcpy(det[n].rect, rect, sizeof rect);
            det[n].coord_norm_type = n;
        }
        zvivs_vds_per_frame_cfg_t cfg = Detections(det, 4);
        zvpipe::OperatorIO io;
        ASSERT_TRUE(b->FillIoOdOutUsingFrameCfgDetect(&io, &cfg, Picture(1, 1)).ok());
        const auto* od = static_cast<const zvai::IdsOdOut*>(Entry(io, "od_out"));
        ASSERT_NE(nullptr, od);
        ASSERT_EQ(4, od->num);
        for (int32_t n = 0; n < 4; ++n) {
            const zvai::IdsOdObj& o = od->objects[n];
            const bool converted = n == 1 || (n == 0 && rel == 1);
            EXPECT_EQ(converted ? 480 : 256, o.rect.ul.x) << n;
            EXPECT_EQ(converted ? 810 : 768, o.rect.lr.y) << n;
        }
        m_pictures.clear();
    }
}

TEST_F(IdsDetectTest, AnImageTaggingModelKeepsTheHostTypes) {
    m_cfg["train_name"] = "imgtag";
    WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}}}, m_cfg);
    auto b = MakeDirect();
    zvai::zvivs_vds_per_frame_cfg_detect_t det{};
    det.type = 3;
    zvivs_vds_per_frame_cfg_t cfg = Detections(&det, 1);
    zvpipe::OperatorIO io;
    ASSERT_TRUE(b->FillIoOdOutUsingFrameCfgDetect(&io, &cfg, Picture(1, 1)).ok());
    EXPECT_EQ(3, static_cast<const zvai::IdsOdOut*>(Entry(io, "od_out"))->objects[0].type);
}

// The frame's detections become the graph's detection input only when the file converts them
// and the rule engine's objects are not used instead.
TEST_F(IdsDetectTest, FrameDetectionsAreTheInputOnlyWhenConvertedAndNotTakenFromTheRuleEngine) {
    struct Case {
        bool convert;
        int32_t from_tba;
        bool od_out;
    };
    for (const Case c : {Case{true, 0, true}, Case{false, 0, false}, Case{true, 1, false}}) {
        m_cfg["convert_per_frame_obj"] = c.convert;
        m_cfg["use_obj_info_from_tba"] = c.from_tba;
        WriteGraph({{"od0", "od", "od", true, {{"base", nlohmann::json::object()}}}}, m_cfg);
        auto b = MakeDirect();
        zvai::zvivs_vds_per_frame_cfg_detect_t det{};
        det.type = 3;
        zvivs_vds_per_frame_cfg_t cfg = Detections(&det, 1);
        zvivs_pic_v2_t* p = Picture(1, 1);
        p->per_frame_cfg = &cfg;
        zvpipe::OperatorIO io;
        ASSERT_TRUE(b->FillIoUsingFrameCfg(&io, p).ok());
        EXPECT_EQ(c.od_out, Entry(io, "od_out") != nullptr) << c.convert << " " << c.from_tba;
    }
}

class IdsTbaObjTest : public IdsFrameTest {
protected:
    nlohmann::json Cfg() override { return {{"use_obj_info_from_tba", 1}}; }
};

TEST_F(IdsTbaObjTest, TheCamerasRuleObjectsBecomeTheFramesDetections) {
    auto b = MakeDirect();
    struct Case {
        int32_t camera;
        int objects;
    };
    for (const Case c : {Case{1, 0}, Case{2, 2}}) {
        for (int i = 0; i < c.objects; ++i) {
            auto obj = std::make_shared<zvai::zvivs_vds_per_frame_cfg_detect_t>();
            obj->conf = 40;
            obj->sub_type = 9;
            b->UpdateCameraCache(
                c.camera, [&](zvai::CameraCacheConf& cc) { cc.rule_objects.push_back(obj); });
        }
        zvai::BusinessOpInput in;
        ASSERT_TRUE(
            b->DistributeInput(reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(c.camera, 1)), in)
                .ok());
        EXPECT_EQ((std::vector<std::string>{"frame", "od_out", "per_frame_info"}), Names(*in.io));
        const auto* od = static_cast<const zvai::IdsOdOut*>(Entry(*in.io, "od_out"));
        if (c.objects == 0) {
            EXPECT_EQ(0u, od->byte_size);  // an all-zero record
            EXPECT_EQ(nullptr, od->objects);
            const auto* bytes = reinterpret_cast<const uint8_t*>(od);
            EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(zvai::IdsOdOut),
                                    [](uint8_t v) { return v == 0; }));
            continue;
        }
        ASSERT_EQ(2, od->num);
        EXPECT_EQ(65537, od->objects[1].type);
        EXPECT_EQ(2, od->objects[1].detect_id);
        EXPECT_EQ(9, od->objects[1].sub_type);
        EXPECT_EQ(128u, od->byte_size);
        EXPECT_EQ(2u, od->word4);
        EXPECT_EQ(18, od->word44);
    }
}

// On relative host coordinates the rule objects' rectangles reach the frame in pixels.
TEST_F(IdsTbaObjTest, RuleObjectRectanglesAreInPixelsOnRelativeCoordinates) {
    for (const int32_t rel : {0, 1}) {
        reinterpret_cast<zvivs_caps_t*>(m_cus_create)->support_rel_coordinate = rel;
        auto b = MakeDirect();
        auto obj = std::make_shared<zvai::zvivs_vds_per_frame_cfg_detect_t>();
        const int16_t rect[4] = {100, 200, 300, 400};
        std::memcpy(obj->rect, rect, sizeof rect);
        b->UpdateCameraCache(1, [&](zvai::CameraCacheConf& cc) { cc.rule_objects.push_back(obj); });
        zvpipe::OperatorIO io;
        ASSERT_TRUE(b->FillIoUsingTbaObj(&io, Picture(1, 1)).ok());
        const auto* od = static_cast<const zvai::IdsOdOut*>(Entry(io, "od_out"));
        ASSERT_NE(nullptr, od);
        ASSERT_EQ(1, od->num);
        const auto& r = od->objects[0].rect;
        const std::vector<int32_t> want = rel ? std::vector<int32_t>{188, 211, 563, 422}
                                              : std::vector<int32_t>{100, 200, 300, 400};
        EXPECT_EQ(want, (std::vector<int32_t>{r.ul.x, r.ul.y, r.lr.x, r.lr.y})) << rel;
    }
}

}  // namespace

namespace {

class IdsExtractTest : public IdsFrameTest {
protected:
    nlohmann::json Cfg() override {
        return {{"skip_op_conf", {{"od", 2}}},
                {"extract_policy", 1},
                {"extract_frame",
                 {{{"op_types", {"oc"}}, {"in_cnt", 2}, {"out_cnt", 1}, {"camera_ids", {1, 2}}}}}};
    }
};

TEST_F(IdsExtractTest, PictureListsLetTheLongestWaitingCameraThroughOnEveryNthCall) {
    auto b = MakeDirect();
    std::vector<size_t> reached;  // per call: bundles that reach "oc"
    for (uint32_t call = 1; call <= 4; ++call) {
        std::vector<const zvvis_pic_v2_tag*> list = {
            reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(1, call)),
            reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(2, call))};
        std::vector<zvai::BusinessOpInput> ins(1);  // left over from before: the call drops it
        ins[0].io = std::make_unique<zvpipe::OperatorIO>();
        ASSERT_TRUE(b->DistributeInput(list, ins).ok());
        ASSERT_EQ(2u, ins.size());
        size_t n = 0;
        for (const auto& in : ins) {
            n += in.io->bypass_op_types.count("oc") == 0;
            EXPECT_EQ(
                0u, in.io->bypass_op_types.count("od"));  // per-type skipping is off under policy 1
        }
        reached.push_back(n);
    }
    EXPECT_EQ((std::vector<size_t>{0, 1, 0, 1}), reached);
    EXPECT_EQ(4u, b->FrameSkip().DistributeInputCount());
}

// An empty list is still a call: it counts toward the cycle, so the next call is the one that
// lets a camera through.
TEST_F(IdsExtractTest, AnEmptyPictureListCountsAsACall) {
    auto b = MakeDirect();
    std::vector<zvai::BusinessOpInput> ins;
    ASSERT_TRUE(b->DistributeInput(std::vector<const zvvis_pic_v2_tag*>{}, ins).ok());
    EXPECT_TRUE(ins.empty());
    EXPECT_EQ(1u, b->FrameSkip().DistributeInputCount());
    const std::vector<const zvvis_pic_v2_tag*> list = {
        reinterpret_cast<const zvvis_pic_v2_tag*>(Picture(1, 1))};
    ASSERT_TRUE(b->DistributeInput(list, ins).ok());
    ASSERT_EQ(1u, ins.size());
    EXPECT_EQ(0u, ins[0].io->bypass_op_types.count("oc"));
}

}  // namespace

namespace {

int64_t LiveBusinessBlocks() {
    uint32_t n = 0;
    ZVIVS_SDK_Utils_Mem_GetDebugStats(nullptr, &n);
    std::vector<ZVIVS_SDK_Utils_MemStat> v(n);
    ZVIVS_SDK_Utils_Mem_GetDebugStats(v.data(), &n);
    for (uint32_t i = 0; i < n; ++i)
        if (v[i].name && std::string("business_ids") == v[i].name)
            return int64_t{v[i].allocCnt} - v[i].freeCnt;
    return -1;
}

// An output record with every kind of attribute goes back to the handle block by block; what is
// not the operator's (the value of an attribute of unknown type) is left alone.
TEST_F(IdsFrameTest, DetectionsReleaseEveryAttributeBlock) {
    auto b = MakeDirect();
    const int64_t before = LiveBusinessBlocks();
    ASSERT_GE(before, 0);
    auto alloc = [&](size_t bytes) {
        return static_cast<uint8_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(b->IdsMemHandle(), bytes));
    };
    auto attr = [&](uint32_t type, uint32_t label, void* value) {
        uint8_t* a = alloc(32);
        put(a, 0, uint32_t{32});
        put(a, 4, type);
        put(a, 12, label);
        put(a, 16, value);
        return static_cast<void*>(a);
    };
    uint8_t foreign[128] = {};
    auto* rec = reinterpret_cast<zvai::IdsOdOut*>(alloc(sizeof(zvai::IdsOdOut)));
    rec->num = 3;
    rec->objects = reinterpret_cast<zvai::IdsOdObj*>(alloc(3 * sizeof(zvai::IdsOdObj)));
    // Object 0: an array without attributes.
    rec->objects[0].attr_array = reinterpret_cast<void**>(alloc(128));
    // Object 1: a null entry, an attribute of unknown type, a feature without version text.
    uint8_t* feature = alloc(128);
    put(feature, 16, static_cast<void*>(alloc(8)));
    rec->objects[1].attr_array = reinterpret_cast<void**>(alloc(128));
    rec->objects[1].attr_array[1] = attr(7, 125, foreign);
    rec->objects[1].attr_array[2] = attr(6, 125, feature);
    rec->objects[1].attr_num = 3;
    // Object 2: a prompt with an outline and a label of unknown type.
    uint8_t* prompt = alloc(128);
    uint8_t* outline = alloc(64);
    put(outline, 8, static_cast<void*>(alloc(8)));
    put(prompt, 8, static_cast<void*>(outline));
    rec->objects[2].attr_array = reinterpret_cast<void**>(alloc(128));
    rec->objects[2].attr_array[0] = attr(6, 165, prompt);
    rec->objects[2].attr_array[1] = attr(6, 999, alloc(128));
    rec->objects[2].attr_num = 2;
    EXPECT_GT(LiveBusinessBlocks(), before);
    b->ReleaseOdOutMem(rec);
    EXPECT_EQ(before, LiveBusinessBlocks());
    EXPECT_EQ(5u, m_log->Count("attrIdx ="));  // none for the empty array
    EXPECT_TRUE(m_log->Contains("Unknown attr_type: 7"));
    EXPECT_TRUE(m_log->Contains("Unknown label_type: 999"));
    b->ReleaseOdOutMem(nullptr);
}

TEST_F(IdsFrameTest, AControlOptionKeepsOnlyItsLastPayload) {
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    zvai::BusinessOpOption o;
    o.ctrl.op_ret = 5;
    zvai::BusinessIDS::FillCtrlOpOption(o, 9, "od0", first);
    EXPECT_EQ(2, first.use_count());
    zvai::BusinessIDS::FillCtrlOpOption(o, 16, "tba0", second);
    EXPECT_EQ(1, first.use_count());
    EXPECT_EQ(2, second.use_count());
    EXPECT_EQ(2, o.type);
    EXPECT_EQ("tba0", o.ctrl.op_name);
    EXPECT_EQ(16, o.ctrl.cmd);
    EXPECT_EQ(0, o.ctrl.op_is_cont_ctrl);
    EXPECT_EQ(0, o.ctrl.op_ret);
    EXPECT_FALSE(o.ctrl.op_ret_valid);
    EXPECT_TRUE(m_log->Contains("Fill ctrl option, opName: tba0 , cmd: 16"));
}

// The frame information and the rule set go back to the handle block by block, inner blocks
// included; what a rule parameter's entry does not count as its own stays allocated.
TEST_F(IdsFrameTest, FrameInformationAndRuleSetsReleaseEveryOwnedBlock) {
    auto b = MakeDirect();
    const int64_t before = LiveBusinessBlocks();
    ASSERT_GE(before, 0);
    auto alloc = [&](size_t bytes) {
        return static_cast<uint8_t*>(ZVIVS_SDK_Utils_Mem_CallocCpu(b->IdsMemHandle(), bytes));
    };

    // Frame information: two region filters in use with their four blocks (a third one beyond
    // the count is not the record's), a size filter with boxes, scene, sensitivity, PTZ with
    // values, and the database record with its three parts.
    auto* info = reinterpret_cast<zvai::IdsPerFrameInfo*>(alloc(128));
    auto* filters = reinterpret_cast<zvai::zvivs_region_filter_s*>(alloc(3 * 128));
    for (int i = 0; i < 3; ++i) {
        filters[i].region_detect = alloc(16);
        filters[i].region_mask = alloc(16);
        filters[i].region_snap = alloc(16);
        filters[i].region_snap_mask = alloc(16);
    }
    const zvai::zvivs_region_filter_s beyond = filters[2];
    info->region_filter = filters;
    info->region_filter_num = 2;
    auto* size_filter = reinterpret_cast<zvai::IdsSizeFilter*>(alloc(128));
    size_filter->bbox_filter = alloc(128);
    info->pSizeFilter = size_filter;
    info->pSceneType = alloc(128);
    info->pAlgSensitivity = alloc(128);
    info->pPtztCfg = alloc(128);
    put(info->pPtztCfg, 32, static_cast<void*>(alloc(64)));
    info->ext = reinterpret_cast<uint64_t*>(alloc(256));
    uint8_t* active = alloc(128);
    put(active, 8, static_cast<void*>(alloc(128)));
    uint8_t* compare = alloc(128);
    for (size_t at : {16, 24, 32, 48}) put(compare, at, static_cast<void*>(alloc(8)));
    uint8_t* vlm = alloc(128);
    uint8_t* text = alloc(128);
    put(text, 8, static_cast<void*>(alloc(8)));
    put(vlm, 8, static_cast<void*>(text));
    info->ext[1] = reinterpret_cast<uint64_t>(active);
    info->ext[2] = reinterpret_cast<uint64_t>(compare);
    info->ext[3] = reinterpret_cast<uint64_t>(vlm);
    EXPECT_GT(LiveBusinessBlocks(), before);
    b->ReleasePerFrameInfoMem(info);
    EXPECT_EQ(before + 4, LiveBusinessBlocks());
    for (void* block :
         {beyond.region_detect, beyond.region_mask, beyond.region_snap, beyond.region_snap_mask})
        ZVIVS_SDK_Utils_Mem_FreeCpu(b->IdsMemHandle(), block);
    EXPECT_EQ(before, LiveBusinessBlocks());

    // Rule set: one rule per parameter kind; the first also has base information and an extension.
    struct Kind {
        int32_t func_type;
        std::vector<size_t> owned;
    };
    const Kind kinds[] = {{0x1008A, {16}},       {0x10092, {}},       {0x10097, {176}},
                          {0x10098, {176, 184}}, {0x100A1, {32, 48}}, {0x10037, {}},
                          {0x10001, {}}};
    const int32_t n = static_cast<int32_t>(sizeof kinds / sizeof kinds[0]);
    auto* set = reinterpret_cast<zvai::IdsRuleSet*>(alloc(128));
    set->rule = reinterpret_cast<zvivs_rule_cfg_t*>(alloc(n * sizeof(zvivs_rule_cfg_t)));
    set->num = n;
    void* kept = nullptr;  // the +40 block of an entry that counts only one
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* f = alloc(256);
        put(f, 4, kinds[i].func_type);
        for (size_t at : kinds[i].owned) put(f, at, static_cast<void*>(alloc(8)));
        if (kinds[i].func_type == 0x10092) {
            uint8_t* entries = alloc(3 * 64);
            for (int32_t k = 0; k < 3; ++k) {
                uint8_t* e = entries + 64 * k;
                put(e, 16, static_cast<void*>(alloc(8)));
                put(e, 28, k);
                if (k > 0) put(e, 32, static_cast<void*>(alloc(8)));
                void* fortieth = k == 1 ? (kept = alloc(8)) : k > 1 ? alloc(8) : nullptr;
                put(e, 40, fortieth);
            }
            put(f, 180, int32_t{3});
            put(f, 184, static_cast<void*>(entries));
        }
        if (kinds[i].func_type == 0x10098) {
            auto** blocks = reinterpret_cast<void**>(alloc(2 * sizeof(void*)));
            blocks[0] = alloc(8);
            blocks[1] = alloc(8);
            put(f, 172, int32_t{2});
            put(f, 192, static_cast<void*>(blocks));
        }
        set->rule[i].function_info_ptr[0] = f;
    }
    set->rule[0].base_info = alloc(160);
    uint8_t* ext = alloc(256);
    put(ext, 8, static_cast<void*>(alloc(8)));
    put(ext, 24, static_cast<void*>(alloc(8)));
    set->rule[0].function_info_ext = reinterpret_cast<zvivs_rule_func_ext_info_t*>(ext);
    b->ReleaseRuleSetMem(set);
    EXPECT_EQ(before + 1, LiveBusinessBlocks());
    EXPECT_TRUE(m_log->Contains("Release rule : rule [ 5 ] func_type = 65591 is not support yet!"));
    EXPECT_TRUE(m_log->Contains("Release rule : rule [ 6 ] func_type = 65537 has no pointer."));
    ZVIVS_SDK_Utils_Mem_FreeCpu(b->IdsMemHandle(), kept);
    EXPECT_EQ(before, LiveBusinessBlocks());

    // The video information and the image-generation record, with and without their block.
    b->ReleaseVideoInfoMem(alloc(64));
    auto* ig = reinterpret_cast<zvai::zvpipe_output_ig_t*>(alloc(sizeof(zvai::zvpipe_output_ig_t)));
    ig->data = alloc(128);
    b->ReleaseIgOutMem(ig);
    b->ReleaseIgOutMem(reinterpret_cast<zvai::zvpipe_output_ig_t*>(alloc(128)));
    EXPECT_EQ(before, LiveBusinessBlocks());
    EXPECT_TRUE(m_log->Contains("Release videoInfo mem"));
    b->ReleasePerFrameInfoMem(nullptr);
    b->ReleaseRuleSetMem(nullptr);
    b->ReleaseVideoInfoMem(nullptr);
    b->ReleaseIgOutMem(nullptr);
    EXPECT_EQ(before, LiveBusinessBlocks());
}

}  // namespace
