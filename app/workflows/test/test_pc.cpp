// The people-counting workflow: its packer on hand-made plug-in results (shared records, the
// person limit, queue times, unknown rules, the track budget), and the workflow through
// "ICRT"/"IDLT" with the stand-in "libai_sdk_stereopc_debug.so" (capacity, rule refusals,
// privacy pushes, a counted result).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/workflows/test/SceneTestEnv.h"
#include "app/workflows/wkfl_table.h"
#include "app/workflows/workflow_pc.h"
#include "platform/sdk/zvop_yuv.h"

namespace wkfltest {
namespace {

// A plug-in result built by hand; addresses stay put (deques).
class FakeResult {
public:
    zvivs_pub_obj_info_t* person(uint32_t id, uint32_t state = 2, int16_t x = 10, int32_t sub = 2) {
        zvivs_pub_obj_info_t& o = m_objs.emplace_back();
        std::memset(&o, 0, sizeof o);
        o.byte_size = sizeof o, o.id = id, o.state = static_cast<int32_t>(state), o.type = 1,
        o.sub_type = sub;
        o.rect[0] = x, o.rect[1] = 10, o.rect[2] = static_cast<int16_t>(x + 20), o.rect[3] = 60;
        return &o;
    }
    void queueAttr(zvivs_pub_obj_info_t* o, uint32_t ms, uint64_t leave) {
        countAttr(o, 1, 0, ms, leave);
    }
    // The people-counting attribute: operation, value, time in ms, alarm or leave time stamp.
    void countAttr(zvivs_pub_obj_info_t* o, uint32_t op, uint32_t value, uint32_t ms,
                   uint64_t stamp) {
        auto& a = m_attrs.emplace_back();
        a.fill(0);
        const uint32_t head[2] = {128, PC_ATTR_KIND};
        std::memcpy(a.data(), head, 8);
        std::memcpy(a.data() + 8, &value, 4);
        std::memcpy(a.data() + 20, &op, 4);
        std::memcpy(a.data() + 24, &ms, 4);
        std::memcpy(a.data() + 32, &stamp, 8);
        o->attr_data[o->attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(a.data());
    }
    // An event of a rule over the given persons (long list).
    void event(uint32_t ruleId, const std::vector<zvivs_pub_obj_info_t*>& objs, uint32_t flag = 0) {
        auto& rule = m_rules.emplace_back();
        std::memset(&rule, 0, sizeof rule);
        rule.rule_id = ruleId;
        auto& fn = m_funcs.emplace_back();
        fn.fill(0);
        std::memcpy(fn.data() + 8, &flag, 4);
        auto& list = m_lists.emplace_back(objs);
        zvivs_alert_info_t& a = m_alerts.emplace_back();
        std::memset(&a, 0, sizeof a);
        a.alarm = 1, a.rule = &rule, a.function_nr = 1, a.function_info_ptr[0] = fn.data();
        a.obj_nr_ext = static_cast<int32_t>(list.size());
        a.obj_info_ext = list.data();
    }
    const zvivs_vds_result_t* get() {
        m_alertArr.assign(m_alerts.begin(), m_alerts.end());
        m_objArr.assign(m_objs.begin(), m_objs.end());
        std::memset(&m_rec, 0, sizeof m_rec);
        m_rec.alert_nr = static_cast<int32_t>(m_alertArr.size());
        m_rec.alert_info_ptr = m_alertArr.data();
        m_rec.obj_nr = static_cast<int32_t>(m_objArr.size());
        m_rec.obj_ptr = m_objArr.data();
        return &m_rec;
    }

private:
    std::deque<zvivs_pub_obj_info_t> m_objs;
    std::deque<std::array<uint8_t, 128>> m_attrs;
    std::deque<zvivs_rule_cfg_t> m_rules;
    std::deque<std::array<uint8_t, 256>> m_funcs;
    std::deque<std::vector<zvivs_pub_obj_info_t*>> m_lists;
    std::deque<zvivs_alert_info_t> m_alerts;
    std::vector<zvivs_alert_info_t> m_alertArr;
    std::vector<zvivs_pub_obj_info_t> m_objArr;
    zvivs_vds_result_t m_rec{};
};

struct PcRec {
    uint8_t ruleId, type;
    uint32_t entries, in, out;
    std::vector<std::array<uint32_t, 4>> persons;  // id, value, state, stay
    std::vector<uint32_t> queueTime;
};
struct PcBlock {
    bool ok = false;
    uint32_t payload = 0, trackLen = 0, seq = 0, records = 0, tracks = 0;
    std::vector<PcRec> recs;
};

PcBlock readPc(const std::vector<uint8_t>& b) {
    PcBlock r;
    FmmView v = readFmm(b);
    const Section* s = v.ok || !v.sections.empty() ? v.find(0) : nullptr;
    if (v.areaType != PC_AREA_TYPE || s == nullptr || s->len < PC_HEAD_BYTES) return r;
    const uint8_t* h = s->data;
    r.payload = u32(h), r.trackLen = u32(h + 4), r.seq = u32(h + 8), r.records = u32(h + 16);
    if (s->len != PC_HEAD_BYTES + r.payload) return r;
    uint32_t off = PC_HEAD_BYTES;
    for (uint32_t i = 0; i < r.records; ++i) {
        const uint8_t* a = h + off;
        PcRec rec{a[0], a[1], u32(a + 4), u32(a + 8), u32(a + 12), {}, {}};
        for (uint32_t k = 0; k < rec.entries; ++k) {
            const uint8_t* e = a + 16 + 48 * k;
            rec.persons.push_back({u32(e), u32(e + 4), u32(e + 8), u32(e + 12)});
            rec.queueTime.push_back(u32(e + 24));
        }
        off += 16 + 48 * rec.entries;
        r.recs.push_back(rec);
    }
    if (r.trackLen > 0) {
        const uint8_t* t = h + off;
        if (t[0] != 0x4D || u16(t + 2) != r.trackLen) return r;
        r.tracks = (r.trackLen - 32) / 52;
        off += r.trackLen;
    }
    r.ok = off == s->len;
    return r;
}

struct Packed {
    std::vector<uint8_t> buf;
    PcBlock block;
    uint32_t alerts = 0;
    int32_t len = 0;
};

Packed pack(WKFL_PC_PACKER* p, uint32_t rules, FakeResult& r) {
    Packed out;
    const uint32_t cap = WKFL_pcCapacity(rules);
    out.buf.assign(cap, 0xAB);
    out.len = pc_packResult(p, r.get(), 77, out.buf.data(), cap, &out.alerts);
    out.block = readPc(out.buf);
    return out;
}

using PackerPtr = std::unique_ptr<WKFL_PC_PACKER, void (*)(WKFL_PC_PACKER*)>;
PackerPtr packer(uint32_t cap, uint32_t maxMan) {
    return PackerPtr(WKFL_pcPackerCreate(cap, maxMan, 25, 0), WKFL_pcPackerDelete);
}

TEST(PcPacker, capacityFormula) {
    EXPECT_EQ(WKFL_pcCapacity(13), 156672u);
    EXPECT_EQ(WKFL_pcCapacity(1), 12288u);
    EXPECT_EQ(WKFL_pcCapacity(0), 0u);
}

TEST(PcPacker, eventsOfOneRuleShareARecordAndUnknownRulesAreSkipped) {
    auto p = packer(4, 900);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 1, 14), 0);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 2, 169), 0);
    FakeResult r;
    auto* a = r.person(5);
    r.event(1, {}, 1);  // in
    r.event(9, {a});    // never configured
    r.event(1, {}, 2);  // out
    r.event(1, {}, 1);  // in
    r.event(2, {a});
    Packed out = pack(p.get(), 4, r);
    ASSERT_TRUE(out.block.ok);
    EXPECT_EQ(out.block.seq, 77u);
    ASSERT_EQ(out.block.recs.size(), 2u);
    EXPECT_EQ(out.block.recs[0].ruleId, 1);
    EXPECT_EQ(out.block.recs[0].in, 2u);
    EXPECT_EQ(out.block.recs[0].out, 1u);
    EXPECT_EQ(out.block.recs[1].entries, 1u);
    EXPECT_EQ(out.block.tracks, 1u);  // person 5 from the object list
    EXPECT_EQ(out.alerts, 2u);
}

// A result without an object list still packs its counting record, with no base person.
TEST(PcPacker, aResultWithoutObjectListPacksItsEvents) {
    auto p = packer(1, 900);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 1, 14), 0);
    FakeResult r;
    r.event(1, {}, 1);
    zvivs_vds_result_t rec = *r.get();
    rec.obj_ptr = nullptr, rec.obj_nr = 3;  // a count without its array
    const uint32_t cap = WKFL_pcCapacity(1);
    std::vector<uint8_t> buf(cap, 0);
    uint32_t alerts = 0;
    EXPECT_GT(pc_packResult(p.get(), &rec, 9, buf.data(), cap, &alerts), 0);
    PcBlock b = readPc(buf);
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.recs.size(), 1u);
    EXPECT_EQ(b.recs[0].in, 1u);
    EXPECT_EQ(b.tracks, 0u);
    EXPECT_EQ(alerts, 1u);
}

// A person of an area rule who is missing for more checks than the frame rate (25) is reported
// once, as lost; the one who stays is new once and seen before afterwards.
TEST(PcPacker, aMissingPersonIsReportedLostOnce) {
    CoreFixture core("", "");
    auto p = packer(1, 900);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 3, 142), 0);
    std::vector<int> lostAt, newAt;
    for (int frame = 0; frame < 40; ++frame) {
        FakeResult r;
        std::vector<zvivs_pub_obj_info_t*> objs{r.person(8)};
        if (frame == 0) objs.push_back(r.person(7, 2, 50));
        r.event(3, objs);
        Packed out = pack(p.get(), 1, r);
        ASSERT_TRUE(out.block.ok);
        ASSERT_EQ(out.block.recs.size(), 1u);
        for (const auto& e : out.block.recs[0].persons) {
            if (e[0] == 7 && e[2] == 3) lostAt.push_back(frame);
            if (e[0] == 8 && e[2] == 1) newAt.push_back(frame);
            EXPECT_TRUE(e[0] != 8 || e[2] != 3) << "frame " << frame;
        }
    }
    ASSERT_EQ(lostAt.size(), 1u);
    EXPECT_GT(lostAt[0], 25);
    EXPECT_EQ(newAt, std::vector<int>{0});
}

TEST(PcPacker, recordsBeyondMaxManNumAreLeftOut) {
    auto p = packer(4, 100);
    for (uint8_t id : {1, 2, 3}) ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), id, 169), 0);
    FakeResult r;
    std::vector<zvivs_pub_obj_info_t*> a, b, c;
    for (uint32_t i = 0; i < 80; ++i) a.push_back(r.person(100 + i, 2, static_cast<int16_t>(i)));
    for (uint32_t i = 0; i < 30; ++i) b.push_back(r.person(300 + i, 2, static_cast<int16_t>(i)));
    for (uint32_t i = 0; i < 20; ++i) c.push_back(r.person(500 + i, 2, static_cast<int16_t>(i)));
    r.event(1, a), r.event(2, b), r.event(3, c);
    Packed out = pack(p.get(), 4, r);
    ASSERT_TRUE(out.block.ok);
    ASSERT_EQ(out.block.recs.size(), 2u);
    EXPECT_EQ(out.block.recs[0].entries, 80u);
    EXPECT_EQ(out.block.recs[1].ruleId, 3);
    EXPECT_EQ(out.block.recs[1].entries, 20u);
}

// A packing that runs out of room (alert records, or then the track information) asks for no
// snapshot; one that fits does.
TEST(PcPacker, aPackingOutOfRoomAsksForNoSnapshot) {
    struct Case {
        uint32_t capacity, persons, alerts;
    } cases[] = {
        {WKFL_pcCapacity(1), 10, 1},
        {600, 10, 0},   // the record of 496 bytes does not fit
        {2048, 10, 0},  // the record fits, the track budget of one rule does not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        auto p = packer(1, 900);
        ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 1, 169), 0);
        FakeResult r;
        std::vector<zvivs_pub_obj_info_t*> objs;
        for (uint32_t i = 0; i < c.persons; ++i)
            objs.push_back(r.person(100 + i, 2, static_cast<int16_t>(i)));
        r.event(1, objs);
        std::vector<uint8_t> buf(c.capacity, 0);
        uint32_t alerts = 99;
        EXPECT_GE(pc_packResult(p.get(), r.get(), 5, buf.data(), c.capacity, &alerts), 0);
        EXPECT_EQ(alerts, c.alerts);
    }
}

TEST(PcPacker, queuePersonLeavesOnlyAfterMoreThanOneSecond) {
    CoreFixture core("", "");  // the person managers live in the core's memory
    auto p = packer(1, 900);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 4, 29), 0);
    FakeResult r;
    auto* a = r.person(7);
    r.queueAttr(a, 1000, 12345);
    auto* b = r.person(8, 2, 50);
    r.queueAttr(b, 1001, 12345);
    r.event(4, {a, b});
    Packed out = pack(p.get(), 1, r);
    ASSERT_TRUE(out.block.ok);
    ASSERT_EQ(out.block.recs.size(), 1u);
    ASSERT_EQ(out.block.recs[0].entries, 2u);
    EXPECT_EQ(out.block.recs[0].persons[0][2], 1u);  // new, still queueing
    EXPECT_EQ(out.block.recs[0].persons[1][2], 3u);  // left the queue
    EXPECT_EQ(out.block.recs[0].queueTime[1], 1u);
    EXPECT_EQ(out.block.tracks, 4u);  // two base persons and two queue persons
}

// A graph-region person whose counting attribute has operation 0 or 4, or whose rectangle is all
// zero, is filtered out unless the attribute carries a time stamp; a person that stays takes the
// attribute's operation as its state, its value and its time in whole seconds; a null attribute
// drops its person.
TEST(PcPacker, countingAttributesFilterAndFillGraphPersons) {
    auto p = packer(1, 900);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 6, 169), 0);
    const struct {
        uint32_t id, op, value, ms;
        uint64_t stamp;
        bool zeroRect, kept;
    } kCases[] = {
        {1, 0, 5, 3000, 0, false, false}, {2, 4, 5, 3000, 0, false, false},
        {3, 0, 5, 3000, 99, false, true}, {4, 2, 9, 2999, 0, false, true},
        {5, 1, 7, 4000, 0, true, false},  {6, 1, 7, 4000, 42, true, true},
    };
    FakeResult r;
    std::vector<zvivs_pub_obj_info_t*> objs;
    for (const auto& c : kCases) {
        auto* o = r.person(c.id, 2, static_cast<int16_t>(10 * c.id));
        if (c.zeroRect) std::memset(o->rect, 0, sizeof o->rect);
        r.countAttr(o, c.op, c.value, c.ms, c.stamp);
        objs.push_back(o);
    }
    // A person whose attribute list holds a null entry is dropped as well.
    auto* broken = r.person(7, 2, 70);
    broken->attr_num = 1, broken->attr_data[0] = nullptr;
    objs.push_back(broken);
    r.event(6, objs);
    Packed out = pack(p.get(), 1, r);
    ASSERT_TRUE(out.block.ok);
    ASSERT_EQ(out.block.recs.size(), 1u);
    const PcRec& rec = out.block.recs[0];
    EXPECT_EQ(rec.type, 169);
    std::vector<std::array<uint32_t, 4>> want;
    for (const auto& c : kCases)
        if (c.kept) want.push_back({c.id, c.value, c.op, c.ms / 1000});
    EXPECT_EQ(rec.persons, want);
}

TEST(PcPacker, trackInformationStaysWithinItsBudget) {
    CoreFixture core("", "");
    auto p = packer(1, 900);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 4, 29), 0);
    FakeResult r;
    std::vector<zvivs_pub_obj_info_t*> q;
    for (uint32_t i = 0; i < 120; ++i) {
        auto* o = r.person(1000 + i, 2, static_cast<int16_t>(i % 500));
        if (i < 60) q.push_back(o);
    }
    r.event(4, q);
    Packed out = pack(p.get(), 1, r);
    ASSERT_TRUE(out.block.ok);
    EXPECT_EQ(out.block.tracks, 120u);  // 120 base + 60 queue entries, the budget holds 120
    EXPECT_LE(out.block.trackLen, WKFL_pcTrackBudget(1));
}

// The base entries of the object list, as the track information shows them (id, state, centre
// x): an object listed again replaces its entry only when a sub-type 5 entry meets a sub-type 2
// one; objects of state 0 or without a rectangle are not collected.
TEST(PcPacker, baseEntriesOfTheObjectList) {
    CoreFixture core("", "");
    auto p = packer(1, 900);
    FakeResult r;
    r.person(1, 2, 10, 5);
    r.person(2, 2, 10, 2);
    r.person(3, 0, 10, 2);
    std::memset(r.person(4, 2, 10, 2)->rect, 0, 4 * sizeof(int16_t));
    r.person(5, 2, 10, 5);
    r.person(6, 2, 10, 2);
    r.person(1, 1, 100, 2);  // replaces the sub-type 5 entry
    r.person(2, 1, 100, 5);  // a sub-type 2 entry stays
    r.person(5, 1, 100, 5);  // so does a sub-type 5 entry met by another 5
    r.person(6, 1, 100, 2);  // and a sub-type 2 entry met by another 2
    Packed out = pack(p.get(), 1, r);
    ASSERT_TRUE(out.block.ok);
    ASSERT_EQ(out.block.recs.size(), 0u);
    ASSERT_EQ(out.block.tracks, 4u);
    const FmmView v = readFmm(out.buf);
    const Section* s = v.find(0);
    ASSERT_NE(s, nullptr);
    const uint8_t* t = s->data + PC_HEAD_BYTES + out.block.payload - out.block.trackLen + 32;
    std::vector<std::array<uint32_t, 3>> got;
    for (uint32_t i = 0; i < out.block.tracks; ++i, t += 52)
        got.push_back({u32(t + 12), t[16], u16(t + 28)});
    // Centre x = x1 * 8 + half width (10) * 8.
    EXPECT_EQ(got, (std::vector<std::array<uint32_t, 3>>{
                       {1, 1, 880}, {2, 2, 160}, {5, 2, 160}, {6, 2, 160}}));
}

// The bytes of a whole section, pinned: every rule type, counted, queueing, staying and lost
// persons, base entries and track information (the packing time at 12 left out).
TEST(PcPacker, sectionBytesOfEveryRuleTypeArePinned) {
    CoreFixture core("", "");
    auto p = packer(4, 900);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 1, 14), 0);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 2, 29), 0);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 3, 142), 0);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 4, 169), 0);
    std::vector<uint64_t> digests;
    for (int frame = 0; frame < 3; ++frame) {
        FakeResult r;
        auto* a = r.person(7, frame == 0 ? 1 : 2, 10);
        r.queueAttr(a, 1500 + 100 * static_cast<uint32_t>(frame), frame == 2 ? 999 : 0);
        auto* b = r.person(8, 2, 200, 5);
        r.queueAttr(b, 800, 0);
        auto* c = r.person(9, 2, 400);
        r.event(1, {}, 1);
        r.event(1, {}, 2);
        if (frame < 2) r.event(2, {a, b});
        r.event(3, frame == 1 ? std::vector<zvivs_pub_obj_info_t*>{a}
                              : std::vector<zvivs_pub_obj_info_t*>{a, c});
        r.event(4, {a, b, c});
        Packed out = pack(p.get(), 4, r);
        ASSERT_TRUE(out.block.ok) << frame;
        FmmView v = readFmm(out.buf);
        const Section* s = v.find(0);
        ASSERT_NE(s, nullptr);
        ASSERT_GE(s->len, PC_HEAD_BYTES);
        const uint8_t noTime[4] = {};
        uint64_t h = digest(s->data, 12);
        h = digest(noTime, sizeof noTime, h);
        digests.push_back(digest(s->data + 16, s->len - 16, h));
    }
    EXPECT_EQ(digests, (std::vector<uint64_t>{0x3fc40f0207c2a047ull, 0xce5cb79c60ac0b62ull,
                                              0x819ac19407adf39dull}));
}

// An area record already full (120 entries) takes no lost person: the persons of the first frame
// go missing while every later frame fills the record, so none of them is ever added.
TEST(PcPacker, aFullRecordTakesNoLostPerson) {
    CoreFixture core("", "");
    auto p = packer(1, 900);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 3, 142), 0);
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE(frame);
        FakeResult r;
        std::vector<zvivs_pub_obj_info_t*> objs;
        const uint32_t first = frame == 0 ? 1 : 61;
        for (uint32_t id = first; id < first + 60; ++id) {
            auto* o = r.person(id, 2, static_cast<int16_t>(id));
            objs.push_back(o);
            if (frame > 0) objs.push_back(o);  // listed twice: 120 entries
        }
        r.event(3, objs);
        Packed out = pack(p.get(), 1, r);
        ASSERT_TRUE(out.block.ok);
        ASSERT_EQ(out.block.recs.size(), 1u);
        EXPECT_EQ(out.block.recs[0].entries, frame == 0 ? 60u : 120u);
        for (const auto& e : out.block.recs[0].persons) EXPECT_NE(e[2], 3u) << e[0];
    }
}

// A graph-region record holds at most 120 persons, however many its event names.
TEST(PcPacker, aGraphRecordHoldsAtMost120Persons) {
    auto p = packer(1, 900);
    ASSERT_EQ(WKFL_pcPackerAddRule(p.get(), 6, 169), 0);
    FakeResult r;
    std::vector<zvivs_pub_obj_info_t*> objs;
    for (uint32_t id = 1; id <= 125; ++id)
        objs.push_back(r.person(id, 2, static_cast<int16_t>(id)));
    r.event(6, objs);
    Packed out = pack(p.get(), 1, r);
    ASSERT_TRUE(out.block.ok);
    ASSERT_EQ(out.block.recs.size(), 1u);
    ASSERT_EQ(out.block.recs[0].entries, 120u);
    EXPECT_EQ(out.block.recs[0].persons.back()[0], 120u);  // the first 120, in the event's order
}

// A packer takes a rule capacity of 1 to 13 and rules of the four kinds, as many as its capacity.
TEST(PcPacker, refusedCapacitiesAndRules) {
    for (uint32_t cap : {0u, 14u}) {
        WKFL_PC_PACKER* refused = WKFL_pcPackerCreate(cap, 900, 25, 0);
        EXPECT_EQ(refused, nullptr) << cap;
        WKFL_pcPackerDelete(refused);
    }
    auto full = packer(13, 900);
    ASSERT_NE(full, nullptr);
    auto p = packer(2, 900);
    EXPECT_EQ(WKFL_pcPackerAddRule(p.get(), 1, 15), -1);  // no such rule type
    EXPECT_EQ(WKFL_pcPackerAddRule(p.get(), 1, 14), 0);
    EXPECT_EQ(WKFL_pcPackerAddRule(p.get(), 2, 169), 0);
    EXPECT_EQ(WKFL_pcPackerAddRule(p.get(), 3, 169), -1);  // beyond the capacity of 2
    // A packing without room for its head and first entries, or without a buffer, is refused.
    FakeResult r;
    std::vector<uint8_t> buf(WKFL_pcCapacity(2), 0);
    uint32_t alerts = 0;
    EXPECT_EQ(pc_packResult(p.get(), r.get(), 3, buf.data(), PC_HEAD_BYTES + 255, &alerts), -1);
    EXPECT_EQ(pc_packResult(p.get(), r.get(), 3, nullptr, WKFL_pcCapacity(2), &alerts), -1);
    EXPECT_GE(pc_packResult(p.get(), r.get(), 3, buf.data(), WKFL_pcCapacity(2), &alerts), 0);
}

// ---- through the core --------------------------------------------------------------------------
const SceneSpec kPc{"videoAnalyseSceneNumberStat", 11,   "Pc", WKFL_TEST_PC_PLUGIN,
                    "libai_sdk_stereopc_debug.so", "pc", "",   true};

// The stand-in plug-in's record of the last rule list it took: (index, out, room) answers the
// number of rule blocks and copies block `index` (with its first mask region) when `out` has room.
using RuleBlocks = uint32_t (*)(uint32_t, uint8_t*, uint32_t);
RuleBlocks ruleBlocks(SceneEnv& env) {
    return reinterpret_cast<RuleBlocks>(env.core.pluginSymbol(kPc.pluginName, "KVPC_ruleBlock"));
}

std::string pcPd(
    const std::string& maxima =
        R"("numberStatMaxRules": 1, "queueDetectMaxRules": 1, "manNumMaxRules": 1, "generateGraphMaxRules": 1)") {
    return maxima +
           R"(, "dlopenAlgLibEn": 1, "algLibPath": "./alg/libai_sdk_stereopc_debug.so", "cfgFilePath": "./alg/pc/cfg.json", "maxManNum": 900)";
}

std::vector<uint8_t> pcRule(uint8_t id, uint8_t type, uint8_t masks = 0) {
    std::vector<uint8_t> b(1292, 0);
    b[0] = id, b[1] = type, b[2] = masks;
    const int32_t area[8] = {0, 0, 1023, 0, 1023, 1023, 0, 1023};
    const uint32_t n = 4;
    std::memcpy(&b[980], &n, 4);
    std::memcpy(&b[984], area, sizeof area);
    return b;
}

TEST(Pc, capacityRuleLimitsPrivacyAndCountedResults) {
    SceneEnv env(kPc, pcPd(), R"({"script": [{"from": 0, "to": 100000,
        "objects": [{"id": 5, "subType": 5, "rect": [0, 0, 100, 40]}, {"id": 6, "subType": 2, "rect": [200, 200, 260, 300]},
            {"id": 7, "subType": 5, "rect": [200, 200, 260, 300]}, {"id": 8, "subType": 5, "state": 3, "rect": [300, 300, 340, 380]},
            {"id": 9, "subType": 5, "rect": [1000, 1000, 1020, 1020]}],
        "events": [{"rule": 1, "flag": 1}, {"rule": 1, "flag": 2}, {"rule": 3, "objects": [5, 6]}]}]})");
    ASSERT_TRUE(env.core.started());
    ASSERT_EQ(env.create(), 0);
    std::vector<uint8_t> scene(12, 0);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), scene), 0);
    ASSERT_EQ(env.send(kTagIsetS, pcRule(1, 14)), 0);
    ASSERT_EQ(env.send(kTagIsetS, pcRule(2, 29)), 0);
    ASSERT_EQ(env.send(kTagIsetS, pcRule(3, 142)), 0);
    EXPECT_EQ(env.send(kTagIsetS, pcRule(4, 169, 5)), -1);  // five mask regions
    ASSERT_EQ(env.send(kTagIsetS, pcRule(4, 169, 2)), 0);
    EXPECT_EQ(env.send(kTagIsetS, pcRule(5, 142)), -1);  // beyond the capacity of 4
    std::vector<uint8_t> icex(8, 0);
    icex[0] = 1;
    ASSERT_EQ(env.send(IVF_TAG('I', 'C', 'E', 'X'), icex), 0);
    std::vector<uint8_t> en(4, 0);
    en[0] = 1;
    ASSERT_EQ(env.send(kTagIvenS, en), 0);
    auto blocks = env.collect(800, -1, nullptr, 1);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(env.an.bufSize(), WKFL_pcCapacity(4) + 40);
    PcBlock b = readPc(blocks.back().bytes);
    ASSERT_TRUE(b.ok);
    ASSERT_EQ(b.recs.size(), 2u);
    EXPECT_EQ(b.recs[0].in, 1u);
    EXPECT_EQ(b.recs[0].out, 1u);
    EXPECT_EQ(b.recs[1].type, 142);
    EXPECT_EQ(b.recs[1].entries, 2u);
    EXPECT_EQ(b.recs[1].persons[0][2], 2u);  // seen before by now
    ASSERT_EQ(env.destroy(), 0);
    const std::string pushes = readFile(env.root() + "/scenario/out/inter_ai.jsonl");
    EXPECT_NE(pushes.find(R"({"objKind":2,"id":5,"rect":[0,0,1000,400])"), std::string::npos)
        << pushes.substr(0, 300);
    EXPECT_NE(pushes.find(R"({"chn":0,"seq":)"), std::string::npos);
    EXPECT_NE(pushes.find(R"("blocks":[{"kind":131136,"flag":1,"entries":[)"), std::string::npos);
    EXPECT_EQ(pushes.find(R"("id":6)"), std::string::npos);
    // A quarter of the size added on each side, times 8, within 0..8191; a lost person is left out.
    EXPECT_NE(pushes.find(R"({"objKind":2,"id":7,"rect":[1480,1400,2200,2600])"),
              std::string::npos);
    EXPECT_NE(pushes.find(R"({"objKind":2,"id":9,"rect":[7960,7960,8191,8191])"),
              std::string::npos);
    EXPECT_EQ(pushes.find(R"("id":8)"), std::string::npos);
    auto st = env.stats();
    EXPECT_GT(st[0], 0u);
    EXPECT_EQ(st[0], st[1]);
}

// Without "ICEX" privacy stays off: persons of sub-type 5 are packed but pushed nowhere.
TEST(Pc, privacyOffPushesNothing) {
    SceneEnv env(kPc, pcPd(), R"({"script": [{"from": 0, "to": 100000,
        "objects": [{"id": 5, "subType": 5, "rect": [0, 0, 100, 40]}],
        "events": [{"rule": 3, "objects": [5]}]}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), std::vector<uint8_t>(12, 0)), 0);
    ASSERT_EQ(env.send(kTagIsetS, pcRule(3, 142)), 0);
    std::vector<uint8_t> en(4, 0);
    en[0] = 1;
    ASSERT_EQ(env.send(kTagIvenS, en), 0);
    auto blocks = env.collect(800, -1, nullptr, 2);
    ASSERT_FALSE(blocks.empty());
    ASSERT_EQ(env.destroy(), 0);
    const std::string pushes = readFile(env.root() + "/scenario/out/inter_ai.jsonl");
    EXPECT_EQ(pushes.find(R"("objKind":2)"), std::string::npos) << pushes.substr(0, 300);
}

// A frame whose result packs to nothing (no person, no event) still counts as done: the scene
// command after such frames finds nothing outstanding instead of waiting out its two seconds.
TEST(Pc, emptyResultsCountAsDoneForTheWaitOfASceneCommand) {
    SceneEnv env(kPc, pcPd(), R"({"script": [{"from": 0, "to": 100000, "objects": []}]})");
    ASSERT_EQ(env.create(), 0);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), std::vector<uint8_t>(12, 0)), 0);
    ASSERT_EQ(env.send(kTagIsetS, pcRule(1, 14)), 0);
    std::vector<uint8_t> en(4, 0);
    en[0] = 1;
    ASSERT_EQ(env.send(kTagIvenS, en), 0);
    for (int i = 0; i < 3000 && env.stats()[1] < 5; ++i) OSA_msleep(10);
    ASSERT_GE(env.stats()[1], 5u);
    en[0] = 0;
    ASSERT_EQ(env.send(kTagIvenS, en), 0);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), std::vector<uint8_t>(12, 0)), 0);
    EXPECT_EQ(env.log.count("wait alg process done time out"), 0);
    EXPECT_TRUE(env.collect(0, -1).empty());  // nothing was delivered
    ASSERT_EQ(env.destroy(), 0);
}

// "ISCN" carries the module value; the plug-in receives ten times it.
TEST(Pc, moduleValueReachesThePluginTimesTen) {
    SceneEnv env(kPc, pcPd(), "{}");
    ASSERT_EQ(env.create(), 0);
    auto value =
        reinterpret_cast<uint32_t (*)()>(env.core.pluginSymbol(kPc.pluginName, "KVPC_moduleValue"));
    ASSERT_NE(value, nullptr);
    std::vector<uint8_t> body(4, 0);
    body[0] = 3;
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'N'), body), 0);
    EXPECT_EQ(value(), 30u);
    ASSERT_EQ(env.destroy(), 0);
}

// The parameter blocks of each rule type as the plug-in reads them: sizes, versions, the line, the
// area cut to 30 points (low 16 bits of each word), the queue word and the mask regions.
TEST(Pc, ruleParameterBlocksReachThePluginAsLaidOut) {
    SceneEnv env(kPc, pcPd(), "{}");
    ASSERT_EQ(env.create(), 0);
    auto block = ruleBlocks(env);
    ASSERT_NE(block, nullptr);
    auto put = [](std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    auto rule = [&](uint8_t id, uint8_t type, uint32_t areaPoints, uint8_t masks) {
        std::vector<uint8_t> b(1292, 0);
        b[0] = id, b[1] = type, b[2] = masks;
        put(b, 980, static_cast<int32_t>(areaPoints));
        for (uint32_t i = 0; i < areaPoints && i < 30; ++i)
            put(b, 984 + 8 * i, 0x10000 + static_cast<int32_t>(i)), put(b, 988 + 8 * i, 500);
        for (uint32_t m = 0; m < masks; ++m) {
            put(b, 4 + 244 * m, 3);
            for (int32_t k = 0; k < 3; ++k)
                put(b, 8 + 244 * m + 8 * k, 100 * static_cast<int32_t>(m) + k),
                    put(b, 12 + 244 * m + 8 * k, -k);
        }
        const int32_t line[4] = {10, -20, 1000, 1020};
        std::memcpy(&b[1228], line, sizeof line);
        return b;
    };
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), std::vector<uint8_t>(12, 0)), 0);
    ASSERT_EQ(env.send(kTagIsetS, rule(1, 14, 33, 0)), 0);
    ASSERT_EQ(env.send(kTagIsetS, rule(2, 29, 4, 0)), 0);
    ASSERT_EQ(env.send(kTagIsetS, rule(3, 142, 4, 0)), 0);
    ASSERT_EQ(env.send(kTagIsetS, rule(4, 169, 4, 2)), 0);
    std::vector<uint8_t> en(4, 0);
    en[0] = 1;
    ASSERT_EQ(env.send(kTagIvenS, en), 0);  // the rules reach the plug-in with the enable
    std::vector<std::vector<uint8_t>> blocks(4, std::vector<uint8_t>(840 + 256, 0));
    ASSERT_EQ(block(0, nullptr, 0), 4u);
    for (uint32_t i = 0; i < 4; ++i) block(i, blocks[i].data(), 840 + 256);
    auto u32 = [](const std::vector<uint8_t>& b, size_t at) {
        uint32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    auto i16 = [](const std::vector<uint8_t>& b, size_t at) {
        int16_t v;
        std::memcpy(&v, &b[at], 2);
        return static_cast<int>(v);
    };
    const auto& line = blocks[0];
    EXPECT_EQ(u32(line, 0), 320u);
    EXPECT_EQ(u32(line, 4), 3u | (21u << 16));
    EXPECT_EQ(u32(line, 8), 3u);
    EXPECT_EQ(u32(line, 12), 2u);
    EXPECT_EQ(std::vector<int>({i16(line, 16), i16(line, 18), i16(line, 20), i16(line, 22)}),
              std::vector<int>({10, -20, 1000, 1020}));
    EXPECT_EQ(u32(line, 136), 30u);          // 33 points cut to 30
    EXPECT_EQ(i16(line, 140 + 4 * 29), 29);  // the low 16 bits of 0x1001d
    EXPECT_EQ(i16(line, 142 + 4 * 29), 500);
    for (uint32_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(u32(blocks[i], 0), 840u);
        EXPECT_EQ(u32(blocks[i], 4), 1u | (21u << 16));
        EXPECT_EQ(u32(blocks[i], 8), 4u);
        EXPECT_EQ(i16(blocks[i], 12 + 4 * 3), 3);
        EXPECT_EQ(u32(blocks[i], 536), i == 1 ? 1u : 0u);  // the queue word of type 29 only
    }
    const auto& graph = blocks[3];
    const std::vector<uint32_t> head = {u32(graph, 840), u32(graph, 844), u32(graph, 848),
                                        u32(graph, 852), u32(graph, 856), u32(graph, 860),
                                        u32(graph, 864)};
    EXPECT_EQ(head, std::vector<uint32_t>({256, 0, 1, 0, 0, 2, 3}));  // first mask region
    EXPECT_EQ(i16(graph, 868 + 4 * 2), 2);
    EXPECT_EQ(i16(graph, 870 + 4 * 2), -2);
    EXPECT_EQ(u32(blocks[2], 840), 0u);  // an area rule without mask regions names none

    // A graph rule of 5 mask regions and an unknown rule type are refused and not counted; a
    // scene command drops every rule.
    EXPECT_EQ(env.send(kTagIsetS, rule(5, 169, 4, 5)), -1);
    EXPECT_EQ(env.send(kTagIsetS, rule(6, 15, 4, 0)), -1);
    ASSERT_EQ(env.send(kTagIvenS, en), 0);
    EXPECT_EQ(block(0, nullptr, 0), 4u);
    ASSERT_EQ(env.send(IVF_TAG('I', 'S', 'C', 'E'), std::vector<uint8_t>(12, 0)), 0);
    ASSERT_EQ(env.send(kTagIsetS, rule(7, 14, 4, 0)), 0);
    ASSERT_EQ(env.send(kTagIvenS, en), 0);
    ASSERT_EQ(block(0, nullptr, 0), 1u);
    block(0, blocks[0].data(), 840 + 256);
    EXPECT_EQ(u32(blocks[0], 0), 320u);
    ASSERT_EQ(env.destroy(), 0);
}

// The console takes its command from the first word and the setting from the second: two-word
// and three-word commands are known (no help), an unknown setting prints the help.
TEST(Pc, consoleCommandsOfTwoAndThreeWords) {
    SceneEnv env(kPc, pcPd(), "{}");
    ASSERT_EQ(env.create(), 0);
    EXPECT_EQ(env.debugLine("pc", "save yuv"), 0);
    EXPECT_EQ(env.debugLine("pc", "save cali on"), 0);
    EXPECT_EQ(env.debugLine("pc", "print proc on"), 0);
    EXPECT_EQ(env.debugLine("pc", "print result off"), 0);
    EXPECT_EQ(env.log.count("help info:"), 0);
    EXPECT_EQ(env.debugLine("pc", "save nothing"), 0);
    EXPECT_EQ(env.log.count("unknown save CMD nothing"), 1);
    EXPECT_EQ(env.log.count("help info:"), 1);
    EXPECT_EQ(env.destroy(), 0);
}

// "IVEN" whose rule update the plug-in refuses still enables the plug-in and starts the feed; the
// command answers what the feed control answered.
TEST(Pc, anEnableWhoseRuleUpdateFailsStillStartsTheFeed) {
    SceneEnv env(kPc, pcPd(), R"({"fail": {"UpdateRuleInfo": -2}})");
    DirectRow w(WKFL_pcRow(), kPc.scene);
    ASSERT_EQ(w.create(), 0);
    ASSERT_EQ(w.configBody(IVF_TAG('I', 'S', 'E', 'T'), pcRule(1, 14)), 0);
    EXPECT_EQ(w.configBody(kTagIvenS, {1}), 0) << "the enable is one byte";
    EXPECT_GE(env.log.count("pc_configUpdata failed"), 1);
    EXPECT_EQ(w.controls(), (std::vector<uint32_t>{SI_CTRL_START}));
    w.refuseControls(-7);
    EXPECT_EQ(w.config(kTagIvenS, {0}), -1);
    EXPECT_EQ(w.controls(), (std::vector<uint32_t>{SI_CTRL_START, SI_CTRL_PAUSE}));
    w.refuseControls(0);
    EXPECT_EQ(w.remove(), 0);
}

// Frames while disabled and frames without a size go back at once; a frame of another size sends
// the video information and the rules added since the enable before it is analysed, and comes back
// through the plug-in.
TEST(Pc, framesReturnedAtOnceAndAResolutionChangeResendsTheRules) {
    SceneEnv env(kPc, pcPd(), "{}");
    DirectRow w(WKFL_pcRow(), kPc.scene);
    ASSERT_EQ(w.create(), 0);
    auto blocks = ruleBlocks(env);
    ASSERT_NE(blocks, nullptr);
    WKFL_FRAME_REC d = w.frame(7, ZVOP_YUV_FMT_NV21);
    EXPECT_EQ(w.process(&d), 0);
    EXPECT_TRUE(w.released(7)) << "not enabled";
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    d = w.frame(8, ZVOP_YUV_FMT_NV21);
    d.width = 0;
    EXPECT_EQ(w.process(&d), 0);
    EXPECT_TRUE(w.released(8));
    EXPECT_EQ(env.log.count("invalid 0x180"), 1);
    ASSERT_EQ(w.configBody(IVF_TAG('I', 'S', 'E', 'T'), pcRule(1, 14)), 0);
    EXPECT_EQ(blocks(0, nullptr, 0), 0u) << "a rule reaches the plug-in only later";
    d = w.frame(9, ZVOP_YUV_FMT_NV21);
    d.width = d.stride = 160, d.height = 90;
    EXPECT_EQ(w.process(&d), 0);
    EXPECT_EQ(blocks(0, nullptr, 0), 1u);
    EXPECT_EQ(env.log.count("image resolution changed,from 320 x 180 stride:320 to 160 x 90"), 1);
    EXPECT_TRUE(waitUntil([&] { return w.released(9); }, 5000));
    EXPECT_EQ(w.remove(), 0);
}

// A frame the channel refuses to take back still frees its frame slot: after more refused frames
// than there are slots, a frame is still handed to the plug-in.
TEST(Pc, aFrameTheChannelRefusesStillFreesItsSlot) {
    SceneEnv env(kPc, pcPd(), "{}");
    DirectRow w(WKFL_pcRow(), kPc.scene);
    ASSERT_EQ(w.create(), 0);
    ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
    for (int i = 0; i < 30; ++i) {
        const auto before = env.log.count("pc_releaseVideoData :fail!");
        WKFL_FRAME_REC d = w.frame(DirectRow::kRefusedSeq, ZVOP_YUV_FMT_NV21);
        ASSERT_EQ(w.process(&d), 0) << i;
        ASSERT_TRUE(
            waitUntil([&] { return env.log.count("pc_releaseVideoData :fail!") > before; }, 5000))
            << i;
    }
    EXPECT_EQ(env.log.count("OSA_queGet fail"), 0);
    WKFL_FRAME_REC d = w.frame(77, ZVOP_YUV_FMT_NV21);
    EXPECT_EQ(w.process(&d), 0);
    EXPECT_TRUE(waitUntil([&] { return w.released(77); }, 5000));
    EXPECT_EQ(env.log.count("OSA_queGet fail"), 0);
    EXPECT_EQ(w.remove(), 0);
}

// A plug-in that refuses its console setting fails the creation.
TEST(Pc, aRefusedConsoleSettingFailsCreation) {
    SceneEnv env(kPc, pcPd(), R"({"fail": {"SetParamConsole": -3}})");
    EXPECT_NE(env.create(), 0);
    EXPECT_GE(env.log.count("SetParamConsole fail! ret:-3"), 1);
}

// Maxima adding to 13 are the most a channel takes: creation succeeds with a result block of
// 156,672 bytes.
TEST(Pc, thirteenRulesAreTheMost) {
    SceneEnv env(
        kPc,
        pcPd(
            R"("numberStatMaxRules": 4, "queueDetectMaxRules": 4, "manNumMaxRules": 4, "generateGraphMaxRules": 1)"),
        "{}");
    DirectRow w(WKFL_pcRow(), kPc.scene);
    ASSERT_EQ(w.create(), 0);
    EXPECT_EQ(env.log.count("beyond max_rule_nr"), 0);
    EXPECT_EQ(WKFL_pcRow()->OpGetResultSize(w.h), 156672);
    EXPECT_EQ(w.remove(), 0);
}

// An area of 31 points keeps its first 30, as one of 30 does.
TEST(Pc, anAreaOfThirtyOnePointsKeepsThirty) {
    SceneEnv env(kPc, pcPd(), "{}");
    DirectRow w(WKFL_pcRow(), kPc.scene);
    ASSERT_EQ(w.create(), 0);
    auto block = ruleBlocks(env);
    ASSERT_NE(block, nullptr);
    for (uint32_t points : {30u, 31u}) {
        SCOPED_TRACE(points);
        std::vector<uint8_t> b = pcRule(1, 142);
        std::memcpy(&b[980], &points, 4);
        ASSERT_EQ(w.configBody(IVF_TAG('I', 'S', 'C', 'E'), std::vector<uint8_t>(12, 0)), 0);
        ASSERT_EQ(w.configBody(IVF_TAG('I', 'S', 'E', 'T'), b), 0);
        ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
        std::vector<uint8_t> got(840 + 256, 0);
        ASSERT_EQ(block(0, got.data(), static_cast<uint32_t>(got.size())), 1u);
        uint32_t kept = 0;
        std::memcpy(&kept, &got[8], 4);
        EXPECT_EQ(kept, 30u);
    }
    EXPECT_EQ(env.log.count("PC pointNum is too much:31."), 1);
    EXPECT_EQ(w.remove(), 0);
}

// A rule slot keeps nothing of the rule it held before a scene command: an area rule after a
// queue rule has no queue word.
TEST(Pc, aSlotKeepsNothingOfItsFormerRule) {
    SceneEnv env(kPc, pcPd(), "{}");
    DirectRow w(WKFL_pcRow(), kPc.scene);
    ASSERT_EQ(w.create(), 0);
    auto block = ruleBlocks(env);
    ASSERT_NE(block, nullptr);
    for (uint8_t type : {29, 142}) {
        SCOPED_TRACE(static_cast<int>(type));
        ASSERT_EQ(w.configBody(IVF_TAG('I', 'S', 'C', 'E'), std::vector<uint8_t>(12, 0)), 0);
        ASSERT_EQ(w.configBody(IVF_TAG('I', 'S', 'E', 'T'), pcRule(1, type)), 0);
        ASSERT_EQ(w.config(kTagIvenS, {1}), 0);
        std::vector<uint8_t> got(840 + 256, 0);
        ASSERT_EQ(block(0, got.data(), static_cast<uint32_t>(got.size())), 1u);
        uint32_t queue = 0;
        std::memcpy(&queue, &got[536], 4);
        EXPECT_EQ(queue, type == 29 ? 1u : 0u);
    }
    EXPECT_EQ(w.remove(), 0);
}

TEST(Pc, fourteenRulesFailCreation) {
    SceneEnv env(
        kPc,
        pcPd(
            R"("numberStatMaxRules": 4, "queueDetectMaxRules": 4, "manNumMaxRules": 4, "generateGraphMaxRules": 2)"),
        "{}");
    EXPECT_NE(env.create(), 0);
    EXPECT_GE(env.log.count("beyond max_rule_nr"), 1);
}

}  // namespace
}  // namespace wkfltest
