// Coordinate helpers, the alert copy into a result arena and the configuration reader.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <type_traits>
#include <vector>

#include "platform/path/TestRoot.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/business/IdsDetectResultAlert.h"
#include "plugins/ids/business/test/IdsLog.h"
#include "plugins/ids/events/EventPluginUtils.h"

namespace {

// The result arenas come from the plug-in's utility layer, brought up once per process.
class SdkEnvironment : public testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(0, ZVIVS_SDK_Init()); }
    void TearDown() override { ZVIVS_SDK_DeInit(); }
};
const testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new SdkEnvironment);

TEST(IdsRectHelpers, checkRectAcceptsOnlyRectanglesInsideTheirFrame) {
    const int32_t size[2] = {1920, 1080};
    struct Case {
        zvivs_rect_tag r;
        int32_t mode;
        int32_t rc;
    } cases[] = {
        {{{0, 0}, {1024, 1024}}, 1, 0},  {{{0, 0}, {1025, 10}}, 1, -2},
        {{{0, 0}, {1920, 10}}, 0, 0},    {{{0, 0}, {1921, 10}}, 0, -2},
        {{{5, 0}, {5, 10}}, 0, -2},      {{{-1, 0}, {5, 10}}, 0, -2},
        {{{0, 0}, {1920, 1081}}, 0, -2}, {{{0, 0}, {10, 1025}}, 1, -2},
        {{{0, 10}, {10, 10}}, 0, -2},    {{{0, -1}, {10, 10}}, 0, -2},
    };
    idstest::IdsLog log;
    for (const Case& c : cases) EXPECT_EQ(c.rc, zvai::CheckRect(c.r, size, &c.mode)) << c.r.lr.x;
    EXPECT_TRUE(log.Contains("Please check obj rect : coordinate ="));
}

TEST(IdsRectHelpers, relativeValuesScaleToPixels) {
    // 4 lands exactly on a half pixel (4 * 1920 + 512 = 8 * 1024): the half rounds up.
    const std::pair<int16_t, int16_t> xs[] = {{512, 960}, {1024, 1919}, {1, 2}, {-1, -1}, {4, 8}};
    for (const auto& c : xs) {
        zvivs_point_tag p{c.first, -1};
        zvai::Point1024ConvertToImagePoint(p, 1920, 1080);
        EXPECT_EQ(c.second, p.x) << c.first;
        EXPECT_EQ(0, p.y);
    }
    zvivs_rect_tag r{{1023, -5}, {1024, 0}};
    zvai::Rect1024ConvertToImageRect(r, 1920, 1080);
    EXPECT_EQ(1916, r.ul.x);
    EXPECT_EQ(0, r.ul.y);
    EXPECT_EQ(1918, r.lr.x);
    EXPECT_EQ(2, r.lr.y);  // 0 is raised to 2 first: (2 * 1080 + 512) / 1024
    zvivs_rect_tag a{{512, 512}, {1024, 1024}};
    zvai::Rect1024ConvertToImageRect(a, 1920, 1080);
    EXPECT_EQ(960, a.ul.x);
    EXPECT_EQ(540, a.ul.y);
    EXPECT_EQ(1918, a.lr.x);
    EXPECT_EQ(1079, a.lr.y);
    zvivs_rect_tag b{{0, 1023}, {0, 1024}};
    zvai::Rect1024ConvertToImageRect(b, 1920, 1080);
    EXPECT_EQ(0, b.ul.x);
    EXPECT_EQ(1078, b.ul.y);  // clamped to 1022 first
    EXPECT_EQ(4, b.lr.x);     // raised to 2 first: (2 * 1920 + 512) / 1024
}

TEST(IdsRectHelpers, polygonBoundsNeedThreePoints) {
    idstest::IdsLog log;
    zvivs_polyline_t p{};
    p.point_num = 2;
    p.points[0] = {10, 20};
    p.points[1] = {30, 5};
    zvivs_rect_tag r = zvai::GetRectFromPolygon(p);
    EXPECT_EQ(0, r.lr.x);
    EXPECT_TRUE(log.Contains("region point num less 3"));
    p.point_num = 3;
    p.points[2] = {0, 40};
    r = zvai::GetRectFromPolygon(p);
    EXPECT_EQ(0, r.ul.x);
    EXPECT_EQ(5, r.ul.y);
    EXPECT_EQ(30, r.lr.x);
    EXPECT_EQ(40, r.lr.y);
    // The first point counts like the others.
    p.points[0] = {50, 1};
    r = zvai::GetRectFromPolygon(p);
    EXPECT_EQ(0, r.ul.x);
    EXPECT_EQ(1, r.ul.y);
    EXPECT_EQ(50, r.lr.x);
    EXPECT_EQ(40, r.lr.y);
    // A count beyond the list's room reads the list only, not what lies after it.
    using Point = std::remove_reference_t<decltype(p.points[0])>;
    struct {
        zvivs_polyline_t poly;
        Point beyond[8];
    } wide{};
    wide.poly.point_num = ZVIVS_POLYLINE_MAX_POINTS + 8;
    for (Point& pt : wide.poly.points) pt = {100, 100};
    wide.poly.points[1] = {90, 110};
    for (Point& pt : wide.beyond) pt = {9000, 9000};
    r = zvai::GetRectFromPolygon(wide.poly);
    EXPECT_EQ(90, r.ul.x);
    EXPECT_EQ(100, r.ul.y);
    EXPECT_EQ(100, r.lr.x);
    EXPECT_EQ(110, r.lr.y);
}

TEST(IdsJsonFile, onlyExactlyOneJsonValueIsRead) {
    kv::test::ScopedCameraRoot root;
    struct Case {
        const char* text;  // null: no file
        int32_t rc;
        const char* log;
    } cases[] = {
        {R"({"is_modify_type": 1})", 0, nullptr},
        {R"({"a": 1} trailing)", -2, "is not a valid json filed"},
        {"// note\n{\"a\": 1}", -2, "is not a valid json filed"},
        {R"({"is_modify_type": 1e999})", -2, "is not a valid json filed"},
        {nullptr, -2, "Open cfg file"},
    };
    for (const Case& c : cases) {
        idstest::IdsLog log;
        const std::string path = root.path() + "/cfg.json";
        std::remove(path.c_str());
        if (c.text) std::ofstream(path) << c.text;
        nlohmann::json doc = {{"kept", true}};
        EXPECT_EQ(c.rc, zvai::GetJsonFromFile(path, doc));
        if (c.rc == 0) {
            EXPECT_EQ(1, doc["is_modify_type"]);
        } else {
            EXPECT_TRUE(doc["kept"]);
            EXPECT_TRUE(log.Contains(c.log)) << log.text();
        }
    }
    nlohmann::json doc;
    EXPECT_EQ(-2, zvai::GetJsonFromFile("", doc));
}

// A frame arena and the records of one event alert.
class AlertCopy : public ::testing::Test {
protected:
    void SetUp() override {
        ZVIVS_SDK_Utils_ArenaPrm prm{};
        std::snprintf(prm.name, sizeof prm.name, "%s", "alert_copy");
        ASSERT_EQ(0, ZVIVS_SDK_Utils_Arena_Create(&m_arena, &prm));
        m_rule.byte_size = 224;
        m_rule.rule_id = 7;
        m_rule.camera_id = 3;
        m_base[0] = 160;
        m_base[5] = 1234;
        m_rule.base_info = m_base;
        m_alert.rule = &m_rule;
        m_alert.function_nr = 1;
        m_alert.function_info_ptr[0] = m_func;
        m_alert.obj_nr = 1;
        m_alert.obj_info[0] = &m_obj;
        m_event.alert_info_ptr = &m_alert;
        m_event.alert_nr = 1;
        SetFunc(65538, 308);
    }
    void TearDown() override { ZVIVS_SDK_Utils_Arena_Destroy(m_arena); }
    void SetFunc(uint32_t type, int32_t size) {
        std::memcpy(m_func, &size, 4);
        std::memcpy(m_func + 4, &type, 4);
    }
    template <class T>
    void Put(size_t off, T v) {
        std::memcpy(m_func + off, &v, sizeof v);
    }
    template <class T>
    T Get(const void* block, size_t off) {
        T v;
        std::memcpy(&v, static_cast<const uint8_t*>(block) + off, sizeof v);
        return v;
    }
    int32_t Copy() {
        const int32_t rc = zvai::AllocArenaAlertResultMem(m_arena, &m_result, &m_event);
        if (rc != 0 || m_result.alert_nr < 1) return rc;
        const int32_t copied =
            zvai::CopyAlertFunction(m_arena, m_alert, m_result.alert_info_ptr[0]);
        zvai::CopyAlertRule(m_alert, m_result.alert_info_ptr[0]);
        return copied;
    }
    zvivs_alert_info_t& Dst() { return m_result.alert_info_ptr[0]; }

    ZVIVS_SDK_Utils_ArenaHndl m_arena = nullptr;
    zvivs_rule_cfg_info_t m_rule{};
    int32_t m_base[40] = {};
    uint8_t m_func[512] = {};
    zvivs_pub_obj_info_t m_obj{};
    zvivs_alert_info_t m_alert{};
    zvpipe_event_t m_event{};
    zvivs_detect_result_tag m_result{};
    idstest::IdsLog m_log;
};

TEST_F(AlertCopy, ruleAndFunctionGoIntoTheResultsOwnRecords) {
    // The three words at 96 to 107 of the rule go over as they are (100: the camera).
    for (const uint32_t off : {96u, 104u}) {
        const uint32_t word = 0x7000 + off;
        std::memcpy(reinterpret_cast<uint8_t*>(&m_rule) + off, &word, 4);
    }
    // The block's last word goes over too.
    Put<uint32_t>(304, 0xA5A5A5A5u);
    ASSERT_EQ(0, Copy());
    ASSERT_EQ(1, m_result.alert_nr);
    zvivs_alert_info_t& d = Dst();
    ASSERT_NE(nullptr, d.rule);
    EXPECT_NE(&m_rule, d.rule);
    EXPECT_EQ(7u, d.rule->rule_id);
    EXPECT_EQ(3u, d.rule->camera_id);
    EXPECT_EQ(1234, Get<int32_t>(d.rule->base_info, 20));
    for (const uint32_t off : {96u, 104u})
        EXPECT_EQ(0x7000 + off, Get<uint32_t>(d.rule, off)) << off;
    EXPECT_EQ(1, d.function_nr);
    EXPECT_EQ(0, std::memcmp(d.function_info_ptr[0], m_func, 308));
    EXPECT_EQ(d.function_info_ptr[0], d.rule->function_info_ptr[0]);
    EXPECT_EQ(1, d.rule->function_nr);
    EXPECT_NE(nullptr, d.obj_info[0]);
}

TEST_F(AlertCopy, countedArraysAreCopiedDeeplyAndPointersOfFlatTypesAreNamed) {
    std::vector<uint8_t> levels(3 * 64, 0x5a);
    SetFunc(0x1008A, 64);
    Put<void*>(16, levels.data());
    Put<int32_t>(24, 3);
    ASSERT_EQ(0, Copy());
    void* copied = Get<void*>(Dst().function_info_ptr[0], 16);
    EXPECT_NE(static_cast<void*>(levels.data()), copied);
    EXPECT_EQ(0, std::memcmp(copied, levels.data(), levels.size()));

    std::vector<uint8_t> inner(2 * 64, 0x33);
    std::vector<uint8_t> infos(2 * 64, 0);
    void* ip = inner.data();
    std::memcpy(infos.data() + 40, &ip, 8);
    const int32_t two = 2;
    std::memcpy(infos.data() + 48, &two, 4);
    SetFunc(0x10099, 192);
    Put<void*>(176, infos.data());
    Put<int32_t>(184, 2);
    m_result = {};
    ASSERT_EQ(0, Copy());
    const uint8_t* info_copy = Get<const uint8_t*>(Dst().function_info_ptr[0], 176);
    const uint8_t* inner_copy = Get<const uint8_t*>(info_copy, 40);
    EXPECT_NE(inner.data(), inner_copy);
    EXPECT_EQ(0x33, inner_copy[100]);
    EXPECT_EQ(nullptr, Get<void*>(info_copy + 64, 40));  // a count of 0 keeps the copied null
    // An entry whose count is 0 keeps its copied pointer, and the entries after it are copied.
    uint8_t stale[64] = {};
    void* sp = stale;
    const int32_t zero = 0;
    std::memcpy(infos.data() + 40, &sp, 8);
    std::memcpy(infos.data() + 48, &zero, 4);
    std::memcpy(infos.data() + 64 + 40, &ip, 8);
    std::memcpy(infos.data() + 64 + 48, &two, 4);
    m_result = {};
    ASSERT_EQ(0, Copy());
    const uint8_t* infos_copy = Get<const uint8_t*>(Dst().function_info_ptr[0], 176);
    EXPECT_EQ(static_cast<void*>(stale), Get<void*>(infos_copy, 40));
    const uint8_t* second_inner = Get<const uint8_t*>(infos_copy + 64, 40);
    EXPECT_NE(inner.data(), second_inner);
    EXPECT_EQ(0x33, second_inner[100]);

    SetFunc(0x10093, 192);
    Put<void*>(176, nullptr);
    Put<int32_t>(184, 4);
    m_result = {};
    ASSERT_EQ(0, Copy());
    EXPECT_EQ(0, Get<int32_t>(Dst().function_info_ptr[0], 184));
    EXPECT_TRUE(m_log.Contains(", none p_quantity_infor."));

    // Every block type copied flat with pointers of its own is named as such; others are not (the
    // VLM rule's block, which also holds pointers, gets copies of its own instead).
    for (uint32_t type :
         {0x10037u, 0x10038u, 0x10047u, 0x10048u, 0x1004Cu, 0x10052u, 0x10053u, 0x10064u,
          0x10079u, 0x10081u, 0x10082u, 0x10085u, 0x1008Cu, 0x10092u, 0x10098u, 0x1009Au,
          0x1009Eu, 0x1009Fu, 0x100A0u, 0x100A2u, 0x100A3u, 0x10036u}) {
        SCOPED_TRACE(type);
        const size_t said = m_log.Count(", has pointer.");
        SetFunc(type, 64);
        m_result = {};
        ASSERT_EQ(0, Copy());
        EXPECT_EQ(said + (type == 0x100A3u || type == 0x10036u ? 0 : 1),
                  m_log.Count(", has pointer."));
    }
}

TEST_F(AlertCopy, eachCountedArrayIsCopiedAtItsOffsetsAndEntrySize) {
    struct Case {
        uint32_t type;
        size_t ptr, count, entry;
    } cases[] = {{0x1008A, 16, 24, 64},
                 {0x10093, 176, 184, 64},
                 {0x10096, 24, 32, 64},
                 {0x10097, 176, 172, 256},
                 {0x10099, 176, 184, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<uint8_t> entries(2 * c.entry, 0);
        for (size_t k = 0; k < entries.size(); ++k) entries[k] = static_cast<uint8_t>(k % 251 + 1);
        if (c.type == 0x10099) {  // no inner arrays
            for (size_t k = 0; k < 2; ++k) {
                std::memset(entries.data() + k * 64 + 40, 0, 8);
                std::memset(entries.data() + k * 64 + 48, 0, 4);
            }
        }
        std::memset(m_func, 0, sizeof m_func);
        SetFunc(c.type, 260);
        Put<void*>(c.ptr, entries.data());
        Put<int32_t>(c.count, 2);
        m_result = {};
        ASSERT_EQ(0, Copy());
        const void* dst = Dst().function_info_ptr[0];
        const uint8_t* copy = Get<const uint8_t*>(dst, c.ptr);
        ASSERT_NE(nullptr, copy);
        EXPECT_NE(entries.data(), copy);
        EXPECT_EQ(2, Get<int32_t>(dst, c.count));
        EXPECT_EQ(0, std::memcmp(copy, entries.data(), entries.size()));
    }
}

TEST_F(AlertCopy, vlmRuleBuffersAreCopiedIntoTheArena) {
    char text[] = "no smoking here";
    zvivs_iaa_vlm_func_t vlm{};
    vlm.word[0] = sizeof vlm;
    vlm.word[1] = static_cast<int32_t>(ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE);
    vlm.word[7] = 10;
    vlm.alarm_rule = text;
    uint8_t entries[64] = {9};
    vlm.ext_entries = entries;
    vlm.entry_num = 1;
    vlm.copy_marker = EP_VLM_COPY_MARKER;
    std::memcpy(m_func, &vlm, sizeof vlm);
    ASSERT_EQ(0, Copy());
    const auto* d = static_cast<const zvivs_iaa_vlm_func_t*>(Dst().function_info_ptr[0]);
    EXPECT_NE(text, d->alarm_rule);
    EXPECT_STREQ("no smoking", d->alarm_rule);
    EXPECT_NE(entries, d->ext_entries);
    EXPECT_EQ(9, d->ext_entries[0]);
    EXPECT_EQ(0, d->copy_marker);  // the arena owns the copies: nothing to free
    std::memset(text, 'x', sizeof text - 1);
    EXPECT_STREQ("no smoking", d->alarm_rule);

    // A length without its text copies nothing.
    vlm.alarm_rule = nullptr;
    std::memcpy(m_func, &vlm, sizeof vlm);
    m_result = {};
    ASSERT_EQ(0, Copy());
    EXPECT_EQ(nullptr,
              static_cast<const zvivs_iaa_vlm_func_t*>(Dst().function_info_ptr[0])->alarm_rule);
}

TEST_F(AlertCopy, brokenAlertsAreRefusedOrCut) {
    m_event.alert_nr = 0;
    EXPECT_EQ(0, Copy());
    EXPECT_EQ(0, m_result.alert_nr);
    EXPECT_EQ(nullptr, m_result.alert_info_ptr);
    m_event.alert_nr = 1;

    m_alert.function_nr = 2;
    m_result = {};
    ASSERT_EQ(0, Copy());
    EXPECT_EQ(0, Dst().function_nr);
    // Also when the result alert already holds the event alert's own count.
    Dst().function_nr = 2;
    EXPECT_EQ(0, zvai::CopyAlertFunction(m_arena, m_alert, Dst()));
    EXPECT_EQ(0, Dst().function_nr);
    EXPECT_TRUE(m_log.Contains("function_info error!"));
    EXPECT_TRUE(m_log.Contains("Alg out : event output : alert_info_ptr [ 0 ], function_nr = 2"))
        << m_log.text();
    m_alert.function_nr = 1;

    m_base[0] = 0;
    m_result = {};
    EXPECT_EQ(-1, Copy());
    m_base[0] = 160;

    // So does a function block whose size word is 0.
    SetFunc(65538, 0);
    m_result = {};
    EXPECT_EQ(-1, Copy());
    EXPECT_TRUE(m_log.Contains("function_info_ptr[0] struct size is 0.")) << m_log.text();
    SetFunc(65538, 308);

    // A result alert without a rule of its own is left alone.
    zvivs_alert_info_t bare{};
    zvai::CopyAlertRule(m_alert, bare);
    EXPECT_EQ(nullptr, bare.rule);

    // The object list has ten places: more are cut, never written past.
    zvivs_pub_obj_info_t more[12] = {};
    for (int k = 0; k < 10; ++k) m_alert.obj_info[k] = &more[k];
    m_alert.obj_nr = 12;
    m_result = {};
    ASSERT_EQ(0, Copy());
    EXPECT_EQ(10, Dst().obj_nr);
    EXPECT_NE(nullptr, Dst().rule);

    // Extra objects counted without their list are not laid out.
    m_alert.obj_nr_ext = 2;
    m_alert.obj_info_ext = nullptr;
    m_result = {};
    ASSERT_EQ(0, Copy());
    EXPECT_EQ(0, Dst().obj_nr_ext);
    EXPECT_EQ(nullptr, Dst().obj_info_ext);
    m_alert.obj_nr_ext = 0;

    // An alert array the arena cannot hold fails the layout and leaves the result without
    // alerts, not with a count over a missing array.
    m_event.alert_nr = std::numeric_limits<int32_t>::max();
    m_result = {};
    EXPECT_EQ(-1, Copy());
    EXPECT_EQ(0, m_result.alert_nr);
    EXPECT_EQ(nullptr, m_result.alert_info_ptr);
    EXPECT_TRUE(m_log.Contains("Failed to malloc pDetRst->alert_info_ptr!!!")) << m_log.text();
    m_event.alert_nr = 1;

    // A counted array the arena cannot hold fails the copy.
    uint8_t level[64] = {};
    SetFunc(0x1008A, 64);
    Put<void*>(16, level);
    Put<int32_t>(24, std::numeric_limits<int32_t>::max());
    m_result = {};
    EXPECT_EQ(-1, Copy());
    EXPECT_TRUE(m_log.Contains("Failed to malloc pLevel!!!")) << m_log.text();
}

}  // namespace
