// The work-clothes and work-state monitor service on the real core with a scripted Wsm workflow:
// module and rule commands, and result records into events and objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

#include "app/anls/ModuleRecords.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/VideoAnalyser.h"
#include "app/anls/WorkClothesEvent.h"
#include "app/anls/anls_services.h"
#include "app/anls/test/AnlsTestSupport.h"
#include "app/anls/worksuitMonitor_service.h"

namespace anlstest {
namespace {

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::AlgPointArray;
using Zorvan::Intelli::ModuleStruct;
using Zorvan::Intelli::VideoAnalyseRuleConfig;
using Zorvan::Intelli::WorkClothesItem;
using Zorvan::Intelli::WorkStatRecord;

// Typed front for the tag macro, so a command's four letters become the uint32_t by which the
// scripted workflow's commands are waited for and looked up.
constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

// Reads a V out of a command body at a byte offset. The memcpy copes with offsets that are not
// aligned for V. A field that would run past the end yields a zero value instead of an overrun, so
// an expected zero proves nothing by itself; the body size is asserted first for that reason.
template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

// Builds one result slot: 8 bytes of slot head (total size, 0), the WsmResultHead, the records,
// then the object section of extra bytes and 64 bytes of slack. Records differ in objectId alone,
// 100 + i, so a later check can tell which record an object came from. Tests that need other
// values patch the returned bytes.
std::vector<uint8_t> result(uint32_t records, uint32_t extra, uint32_t funcType = 65617) {
    // The workflow hands its whole slot: the payload is followed by room it does not use.
    std::vector<uint8_t> b(8 + sizeof(WsmResultHead) + sizeof(WsmRecord) * records + extra + 64,
                           0x44);
    // The slack gets another filler than the object section (0x55 against 0x44), so a section
    // taken from the wrong end of the slot shows up in its bytes. The slack counts in the slot
    // size but not in the payload length.
    std::fill(b.end() - 64, b.end(), 0x55);
    uint32_t head[2] = {static_cast<uint32_t>(b.size()), 0};
    std::memcpy(b.data(), head, 8);
    // The workflow's block: {payload length, object section length, alarm count, frame, 0}.
    WsmResultHead h{
        static_cast<uint32_t>(sizeof(WsmRecord) * records + extra), extra, records, 12, {}};
    std::memcpy(b.data() + 8, &h, sizeof h);
    for (uint32_t i = 0; i < records; ++i) {
        WsmRecord r{};
        r.funcType = funcType;
        r.alarmId = 3;
        r.objectId = 100 + i;
        r.marker = 1;
        // Centre and size, not corners: the box spans x 450 to 550 and y 375 to 425.
        r.cx = 500, r.cy = 400, r.w = 100, r.h = 50;
        std::memcpy(b.data() + 8 + sizeof h + sizeof r * i, &r, sizeof r);
    }
    return b;
}

// Fixture shared by the tests here: it brings up an analyser whose scene runs the Wsm service,
// feeds results straight into that service and gives access to the commands the scripted workflow
// has received.
class Anls_Wsm : public AnlsCore {
protected:
    // The order matters: the run configuration has to name the Wsm service before the services
    // start, and the analyser exists before its scene is set. Returns null if creation or setScene
    // fails, so callers assert the pointer before using it.
    VideoAnalyser* startWsm() {
        configure(R"({"supportScene": ["videoAnalyseSceneOperateMonitor"]})",
                  R"({"dspRunCfg": [{"chnId": 0, "run": [
                      {"sceneType": "videoAnalyseSceneOperateMonitor", "service": "Wsm", "cost": [1]}]}]})");
        startServices({16});
        VideoAnalyser* a = create();
        if (a == nullptr) return nullptr;
        auto s = scene(53);
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    // Hands a result to the service directly, bypassing the workflow. The buffer is this call's
    // own copy and is gone on return, so whatever a later getPacket shows must have been taken
    // over during onResult.
    int feed(VideoAnalyser* a, std::vector<uint8_t> b) {
        VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
        return anls::svcHead(s)->onResult(s, b.data());
    }
    // Commands pile up in this one instance during a test, so waits and indexes count from the
    // test's first command of a tag: the second rule set is waited for with 2 and read at index 1.
    Scripted& wf() { return Scripted::get(); }
    // Three corners of a triangle, the rest zero. The areas built from it choose their size
    // through the count passed beside the pointer.
    AlgPoint m_pts[31] = {{1, 1}, {100, 1}, {100, 100}};
};

// Refused arguments answer -1 with their line; a getPacket with nothing ready answers 0 and
// leaves the caller's packet as it was.
TEST_F(Anls_Wsm, refusedArgumentsAndAnEmptyGetPacket) {
    VideoAnalyser* a = startWsm();
    ASSERT_NE(a, nullptr);
    // The calls go to the service behind the analyser, so the refusals and log lines are the
    // service's own.
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    ASSERT_NE(s, nullptr);
    ModuleStruct m{};
    VideoAnalysePacket p{};
    // A marker value: it must survive the getPacket at the end, which has no result to deliver.
    p.objectNum = 77;
    const struct {
        const char* what;
        std::function<int()> call;
        const char* line;
    } cases[] = {
        {"module count below 0",
         [&] { return s->setModuleConfig(s, static_cast<uint32_t>(-1), &m); },
         "Parameter count is less than 0\n"},
        {"no module", [&] { return s->setModuleConfig(s, 1, nullptr); },
         "Parameter [config] is Null, return\n"},
        {"rule count below 0", [&] { return s->setRuleConfig(s, static_cast<uint32_t>(-1), &m); },
         "Parameter count and rules are invalid\n"},
        {"rules missing", [&] { return s->setRuleConfig(s, 2, nullptr); },
         "Parameter count and rules are invalid\n"},
        {"no packet", [&] { return s->getPacket(s, nullptr); },
         "Parameter [packet] is Null, return\n"},
    };
    for (const auto& c : cases) {
        // Two of the cases expect the same line, so the log is emptied before each call to make a
        // count of 1 belong to that call.
        m_log.clear();
        EXPECT_EQ(c.call(), -1) << c.what;
        EXPECT_EQ(m_log.count(c.line), 1) << c.what;
    }
    EXPECT_EQ(s->getPacket(s, &p), 0);
    EXPECT_EQ(p.objectNum, 77u);
}

// Follows one module configuration and two rule sets into the command bodies, checking raw byte
// offsets as well as the structs, so that a shifted struct member is noticed even when both sides
// use the same struct.
TEST_F(Anls_Wsm, moduleAndRules) {
    VideoAnalyser* a = startWsm();
    ASSERT_NE(a, nullptr);
    ModuleStruct m{};
    m.type = 0;
    m.sensitivity = 7;  // byte 1: the area id
    m.detectRegionPointNumber = 2;
    m.detectRegionPoints = m_pts;
    // An area needs at least three points; two are refused before anything is sent.
    EXPECT_EQ(a->setModuleConfig(a, 1, &m), -1);
    EXPECT_EQ(m_log.count("Configuration of the area with 2 points, wrong"), 1);
    m.detectRegionPointNumber = 3;
    // Eleven further areas, each valid in itself, so that their number is what causes the refusal.
    AlgPointArray masks[11];
    for (auto& k : masks) k = AlgPointArray{3, m_pts};
    m.maskRegionCount = 11;
    m.maskRegions = masks;
    EXPECT_EQ(a->setModuleConfig(a, 1, &m), -1);
    m.maskRegionCount = 2;
    ASSERT_EQ(a->setModuleConfig(a, 1, &m), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), 1));
    // Index 0 is the accepted third call only if the two refused ones sent nothing. The two
    // further areas read at offset 168 confirm it, since the refused calls had none or 11.
    auto mod = wf().commands(T('I', 'S', 'C', 'N'))[0].body;
    ASSERT_EQ(mod.size(), 1424u);
    EXPECT_EQ(mod[0], 7);
    EXPECT_EQ(at<uint32_t>(mod, 40), 3u);   // where the workflow reads the area
    EXPECT_EQ(at<uint32_t>(mod, 168), 2u);  // and the further areas
    // read as the workflow reads the body
    WsmIscnBody scene;
    // Copied out instead of cast, because the byte vector promises no alignment or object of that
    // type.
    std::memcpy(&scene, mod.data(), sizeof scene);
    EXPECT_EQ(scene.region.pointNum, 3u);
    EXPECT_EQ(scene.region.points[2][0], 100);
    EXPECT_EQ(scene.region.points[2][1], 100);
    EXPECT_EQ(scene.second.regionNum, 2u);
    EXPECT_EQ(scene.second.regions[1].pointNum, 3u);
    EXPECT_EQ(scene.second.regions[1].points[1][0], 100);

    // Seven clothes rules fill 14 entries, a work-state rule the 15th; a clothes rule then finds 15
    // used and is refused, and the work-state rule after it is still converted.
    WorkClothesItem items[3] = {};
    items[0].kind = 1;
    items[0].sensitivity = 60;
    items[1].kind = 3;  // takes two sub-rule slots
    items[2].kind = 9;  // not supported: skipped
    std::vector<VideoAnalyseRuleConfig> rules(10);
    for (size_t i = 0; i < rules.size(); ++i) {
        VideoAnalyseRuleConfig& r = rules[i];
        // Clears every byte, so pointers and counts not set below read as null and 0.
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.id = static_cast<uint8_t>(i + 1);
        r.ruleType = 182;
        r.detail.workClothes.region = AlgPointArray{3, m_pts};
        r.detail.workClothes.items = items;
        r.detail.workClothes.itemCount = 3;
        r.detail.workClothes.minDuration = 4;
    }
    Zorvan::Intelli::WorkClothesDescription desc{};
    desc.alarmTime = 6;
    desc.alarmRepeatTime = 70;
    // Just the first rule gets a description; its two times are looked for in entry 0 further
    // down.
    rules[0].detail.workClothes.description = &desc;
    WorkStatRecord ws{};
    ws.noWorker = 1;
    ws.alarmTime = 3;
    rules[7].ruleType = 184;  // after seven clothes rules (14 entries): one entry left for it
    rules[7].detail.workStat.record = &ws;
    rules[7].detail.workStat.region = AlgPointArray{3, m_pts};
    // The tenth rule needs one entry and gets the last, although the clothes rule before it was
    // refused for needing two.
    rules[9].ruleType = 184;
    rules[9].detail.workStat.record = &ws;
    rules[9].detail.workStat.region = AlgPointArray{3, m_pts};
    ASSERT_EQ(a->setRuleConfig(a, 10, rules.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto b = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    // An 8-byte head and 16 entries of 3232 bytes: 8 + 51712 = 51720. The body has this size
    // however many entries are used; the count is in its first word.
    ASSERT_EQ(b.size(), 51720u);
    EXPECT_EQ(at<uint32_t>(b, 0), 16u);
    // Entry n starts at 8 + 3232 * n, so entry 14 starts at byte 45256.
    const size_t e0 = 8, e1 = 8 + 3232, e14 = 8 + 3232 * 14;
    // Within an entry, byte 0 is the entry number counted from 1, byte 1 the rule id and byte 3
    // the mode.
    EXPECT_EQ(b[e0 + 0], 1);
    EXPECT_EQ(b[e0 + 3], 0);  // mode 0
    // The duration is sent times ten: minDuration 4 becomes 40.
    EXPECT_EQ(at<uint32_t>(b, e0 + 32), 40u);
    // In detection mode 0 the first word is 2 and the next one carries the item's sensitivity,
    // here 60.
    EXPECT_EQ(at<uint32_t>(b, e0 + 44), 2u);
    EXPECT_EQ(at<uint32_t>(b, e0 + 48), 60u);
    EXPECT_EQ(at<uint32_t>(b, e1 + 96), 2u);  // the second entry collects the hat in two slots
    EXPECT_EQ(b[e14 + 1], 8);                 // the work-state rule, converted after the clothes
    EXPECT_EQ(b[e14 + 3], 3);
    // Entry number, sub type (no worker: 1) and duration x 10 of the work-state entry.
    EXPECT_EQ(at<uint32_t>(b, e14 + 24), 15u);
    EXPECT_EQ(at<uint32_t>(b, e14 + 28), 1u);
    EXPECT_EQ(at<uint32_t>(b, e14 + 32), 30u);
    // The clothes rule's two thresholds come from its description.
    EXPECT_EQ(at<uint32_t>(b, e0 + 36), 6u);
    EXPECT_EQ(at<uint32_t>(b, e0 + 40), 70u);
    EXPECT_EQ(at<uint32_t>(b, e14 + 3096), 3u);  // where the workflow reads the region
    WsmRegion region;
    std::memcpy(&region, b.data() + e14 + WSM_ENTRY_REGION_AT, sizeof region);
    EXPECT_EQ(region.pointNum, 3u);
    EXPECT_EQ(region.points[1][0], 100);
    EXPECT_EQ(region.points[1][1], 1);
    // Byte 1 of the last entry: the rule with id 10 took it, not the refused one with id 9.
    EXPECT_EQ(b[8 + 3232 * 15 + 1], 10);
    EXPECT_EQ(m_log.count("Number of rules excceeds 16"), 1);  // the ninth rule

    // Eight clothes rules: the eighth finds 14 entries used and takes the last two; a ninth
    // rule is not taken at all once the 16 entries are used.
    std::vector<VideoAnalyseRuleConfig> eight(rules.begin(), rules.begin() + 8);
    // Swaps the work-state rule for a clothes rule, which makes eight times two entries, exactly
    // 16. It needs its own id, as the copied one is 1 and would not show who filled entry 14.
    eight[7] = rules[0];
    eight[7].id = 8;
    eight.push_back(rules[0]);
    ASSERT_EQ(a->setRuleConfig(a, 9, eight.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 2));
    auto full = wf().commands(T('I', 'S', 'E', 'T'))[1].body;
    EXPECT_EQ(at<uint32_t>(full, 0), 16u);
    EXPECT_EQ(full[8 + 3232 * 14 + 1], 8);
    // The log was not cleared, so the count still being 1 means that the ninth rule is dropped
    // without a further message.
    EXPECT_EQ(m_log.count("Number of rules excceeds 16"), 1);
}

// Two module configurations in one call: one command each, with its own area id and areas.
TEST_F(Anls_Wsm, moduleAreasAtTheirLimits) {
    VideoAnalyser* a = startWsm();
    ASSERT_NE(a, nullptr);
    AlgPoint thirty[31];
    // Point i is (i, 2 * i), which makes a wrong index visible: point 29 must read (29, 58). There
    // are 31 points so that the refused count of 31 still has real points behind it.
    for (int i = 0; i < 31; ++i) thirty[i] = AlgPoint{i, 2 * i};
    AlgPointArray further[2] = {{30, thirty}, {3, m_pts}};
    ModuleStruct m[2] = {};
    m[0].sensitivity = 4;
    m[0].detectRegionPointNumber = 30;
    m[0].detectRegionPoints = thirty;
    m[0].maskRegionCount = 2;
    m[0].maskRegions = further;
    // The second module shares the first one's area but has no further areas. Its command must
    // show 0 of them, so nothing of the first command's two may carry over.
    m[1] = m[0];
    m[1].sensitivity = 5;
    m[1].maskRegionCount = 0;
    ASSERT_EQ(a->setModuleConfig(a, 2, m), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), 2));
    auto cmds = wf().commands(T('I', 'S', 'C', 'N'));
    WsmIscnBody first, second;
    std::memcpy(&first, cmds[0].body.data(), sizeof first);
    std::memcpy(&second, cmds[1].body.data(), sizeof second);
    EXPECT_EQ(first.sensitivity, 4u);
    EXPECT_EQ(second.sensitivity, 5u);
    EXPECT_EQ(first.region.pointNum, 30u);
    EXPECT_EQ(first.region.points[29][1], 58);
    EXPECT_EQ(first.second.regionNum, 2u);
    EXPECT_EQ(first.second.regions[0].pointNum, 30u);
    EXPECT_EQ(second.second.regionNum, 0u);
    // 31 points, or a further area of 2: refused.
    m[0].detectRegionPointNumber = 31;
    EXPECT_EQ(a->setModuleConfig(a, 1, m), -1);
    EXPECT_EQ(m_log.count("Configuration of the area with 31 points, wrong\n"), 1);
    // Put back to a valid 30, so that the next refusal can come from the further area alone.
    m[0].detectRegionPointNumber = 30;
    // The module holds a pointer to this array, so the change reaches m[0] without setting it
    // again.
    further[1].count = 2;
    EXPECT_EQ(a->setModuleConfig(a, 1, m), -1);
    EXPECT_EQ(m_log.count("Configuration of the area with 2 points, wrong\n"), 1);
    // One line for each refused call; the accepted one before them added none.
    EXPECT_EQ(m_log.count("WSM_setModuleConfigAlgParameter: Fail [-1], return\n"), 2);
}

// Every field of the rule entries, and the rules refused on the way.
TEST_F(Anls_Wsm, ruleEntriesFieldByField) {
    VideoAnalyser* a = startWsm();
    ASSERT_NE(a, nullptr);
    using Zorvan::Intelli::RuleColorEntry;
    RuleColorEntry colors[12];
    // Three different bytes per colour, so that their order in the packed word can be checked:
    // colour 1 is 01, 11, 21 in hex and packs to 0x201101.
    for (int i = 0; i < 12; ++i)
        colors[i] = RuleColorEntry{{static_cast<uint8_t>(i), static_cast<uint8_t>(0x10 + i),
                                    static_cast<uint8_t>(0x20 + i)},
                                   0};
    WorkClothesItem items[7] = {};
    items[0].kind = 1;
    items[0].sensitivity = 61;
    items[0].clothes.detectMode = 1;
    items[0].clothes.colors = colors;
    items[0].clothes.colorCount = 12;  // cut to 10
    items[1].kind = 2;
    items[1].sensitivity = 62;
    items[1].helmet.enable = 1;
    items[1].helmet.typeLegal = 2;
    // Starts at colour 4, so the second helmet colour is number 5, packed as 0x251505.
    items[1].helmet.colors = colors + 4;
    items[1].helmet.colorCount = 2;
    items[2].kind = 3;  // two slots, variants 1 and 2
    items[2].sensitivity = 63;
    items[2].equipment.enable = 1;
    items[2].equipment.variant = 1;
    items[2].equipment.typeLegal = 1;
    items[3].kind = 5;
    items[3].sensitivity = 65;
    items[3].equipment.enable = 1;
    items[3].equipment.variant = 3;
    items[4].kind = 4;   // not supported
    items[5].kind = 0;   // skipped
    items[6].kind = 25;  // skipped
    Zorvan::Intelli::WorkClothesDescription desc{};
    desc.alarmTime = 6;
    desc.alarmRepeatTime = 70;
    // Builds a clothes rule with everything valid but what the caller varies. The rule keeps
    // pointers to the list and to desc, so both must live until setRuleConfig has been called.
    auto clothesRule = [&](uint8_t id, WorkClothesItem* list, uint32_t n) {
        VideoAnalyseRuleConfig r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.id = id;
        r.ruleType = 182;
        r.detail.workClothes.region = AlgPointArray{3, m_pts};
        r.detail.workClothes.items = list;
        r.detail.workClothes.itemCount = n;
        r.detail.workClothes.minDuration = 4;
        r.detail.workClothes.description = &desc;
        return r;
    };
    WorkClothesItem attr[1] = {};
    attr[0].kind = 1;
    attr[0].sensitivity = 44;  // detection mode 0
    // Detection modes 0 and 1 are taken; 2 makes the whole rule fail.
    WorkClothesItem badMode[1] = {};
    badMode[0].kind = 1;
    badMode[0].clothes.detectMode = 2;
    WorkClothesItem tooMany[9] = {};
    // Nine items of kind 3 at two slots each need 18 sub-rule slots, above the 16 an entry has.
    for (auto& it : tooMany) it.kind = 3;  // 18 slots
    WorkStatRecord single{};
    single.singleWorker = 1;
    single.triggerNum = 3;
    single.alarmTime = 5;
    single.alarmRepeatTime = 9;
    // A work-state rule names one condition; with both set the rule is refused.
    WorkStatRecord both = single;
    both.noWorker = 1;
    auto statRule = [&](uint8_t id, WorkStatRecord* rec, uint32_t points) {
        VideoAnalyseRuleConfig r;
        std::memset(static_cast<void*>(&r), 0, sizeof r);
        r.id = id;
        r.ruleType = 184;
        r.detail.workStat.record = rec;
        r.detail.workStat.region = AlgPointArray{points, m_pts};
        return r;
    };
    // Refused rules stand between good ones on purpose. Rule 11 takes entries 0 and 1, 12 and 13
    // fail, 15 takes 2 and 3, 16 to 18 fail, 14 fails while filling its entries and 19 must then
    // get entry 4. Entries stay without gaps only if a failed rule gives back what it began.
    std::vector<VideoAnalyseRuleConfig> rules = {
        clothesRule(11, items, 7), clothesRule(12, nullptr, 0), clothesRule(13, badMode, 1),
        clothesRule(15, attr, 1),  statRule(16, nullptr, 3),    statRule(17, &both, 3),
        statRule(18, &single, 2),  clothesRule(14, tooMany, 9), statRule(19, &single, 3)};
    rules.push_back(rules[0]);
    rules.back().ruleType = 99;  // not supported
    // The call succeeds although seven of the ten rules are refused: a bad rule costs itself and
    // not the set.
    ASSERT_EQ(a->setRuleConfig(a, static_cast<uint32_t>(rules.size()), rules.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto raw = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    ASSERT_EQ(raw.size(), sizeof(WsmRulesBody));
    WsmRulesBody b;
    std::memcpy(&b, raw.data(), sizeof b);
    // Two entries for rule 11, two for rule 15 and one for rule 19.
    EXPECT_EQ(b.used, 5u);
    for (const char* line :
         {"Subrule of clothes is 4, not supported",
          "Parameter [pClothesRule->other] is Null, return\n", "Detection mode is 2, not supported",
          "Parameter pRuleParam[1]->funcInfo.sCombination.subRuleNum exceeds 16\n",
          "Parameter [pWorkStatDescription] is Null, return\n", "Subrule of work stat is wrong\n",
          "Configuration of the area with 2 points, wrong\n", "Rule type is 99, not supported"})
        EXPECT_EQ(m_log.count(line), 1) << line;
    EXPECT_EQ(m_log.count("Subrule of clothes is 25"), 0);  // kinds from 20 on are skipped
    // Rules 12 (no items), 13 (mode 2) and 14 (too many slots). The unsupported kind 4 inside rule
    // 11 is not among them: it drops the item and keeps the rule.
    EXPECT_EQ(m_log.count("WSM_setRulesAlgParameterClothes: Fail [-1], continue\n"), 3);
    // Rules 16 (no record), 17 (both conditions) and 18 (two points).
    EXPECT_EQ(m_log.count("WSM_setRulesAlgParameterWorkStat: Fail [-1], continue\n"), 3);
    // Entries 0 and 1: the colour rule; its second entry collects the other sub-rules.
    const WsmEntryBody& e0 = b.entries[0];
    EXPECT_EQ(
        std::vector<uint32_t>({e0.number, e0.ruleId, e0.subType, e0.mode, e0.number32, e0.subType32,
                               e0.duration10, e0.threshold[0], e0.threshold[1]}),
        (std::vector<uint32_t>{1, 11, 1, 1, 1, 1, 40, 6, 70}));
    // The colour form: first word 4, then 0 in place of the item's sensitivity 61, then the number
    // of colours and the colours themselves.
    EXPECT_EQ(e0.words[0], 4u);
    EXPECT_EQ(e0.words[1], 0u);
    EXPECT_EQ(e0.words[2], 10u);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(e0.words[3 + i], i | (0x10 + i) << 8 | (0x20 + i) << 16) << i;
    EXPECT_EQ(e0.subRuleNum, 0u);
    EXPECT_EQ(e0.region.pointNum, 3u);
    const WsmEntryBody& e1 = b.entries[1];
    EXPECT_EQ(e1.number, 2);
    EXPECT_EQ(e1.number32, 2u);
    EXPECT_EQ(e1.ruleId, 11);
    EXPECT_EQ(e1.mode, 1);
    EXPECT_EQ(e1.words[2], 10u);
    // One slot for kind 2, two for kind 3 and one for kind 5; kinds 4, 0 and 25 take none.
    ASSERT_EQ(e1.subRuleNum, 4u);
    const WsmSubRule* sr = e1.subRules;
    EXPECT_EQ(std::vector<uint32_t>({sr[0].kind, sr[0].enable, sr[0].typeLegal, sr[0].sensitivity,
                                     sr[0].colorNum, sr[0].colors[1]}),
              (std::vector<uint32_t>{2, 1, 2, 62, 2, 5u | 0x15u << 8 | 0x25u << 16}));
    // The item names variant 1, yet its two slots carry variants 1 and 2 and are otherwise alike.
    for (int k = 1; k <= 2; ++k)
        EXPECT_EQ(std::vector<uint32_t>({sr[k].kind, sr[k].enable, sr[k].variant, sr[k].typeLegal,
                                         sr[k].sensitivity}),
                  (std::vector<uint32_t>{3, 1, static_cast<uint32_t>(k), 1, 63}))
            << k;
    EXPECT_EQ(std::vector<uint32_t>({sr[3].kind, sr[3].enable, sr[3].variant, sr[3].sensitivity}),
              (std::vector<uint32_t>{5, 1, 3, 65}));
    // Entries 2 and 3: the refused rules left nothing; the attribute rule took them.
    const WsmEntryBody& e2 = b.entries[2];
    // Detection mode 0 sends no colour list: the words are 2, the sensitivity 44, 1 and 4096.
    EXPECT_EQ(std::vector<uint32_t>({e2.number, e2.ruleId, e2.mode, e2.words[0], e2.words[1],
                                     e2.words[2], e2.words[3], e2.subRuleNum}),
              (std::vector<uint32_t>{3, 15, 0, 2, 44, 1, 4096, 0}));
    EXPECT_EQ(b.entries[3].number, 4);
    EXPECT_EQ(b.entries[3].ruleId, 15);
    // Entry 4: the work-state rule of a single worker.
    const WsmEntryBody& e4 = b.entries[4];
    // A single worker is sub type 2, where the no-worker rule gives 1. The first threshold is
    // triggerNum and the second alarmRepeatTime, while alarmTime 5 goes into the duration as 50.
    EXPECT_EQ(std::vector<uint32_t>({e4.number, e4.ruleId, e4.subType, e4.mode, e4.number32,
                                     e4.subType32, e4.duration10, e4.threshold[0], e4.threshold[1],
                                     e4.region.pointNum}),
              (std::vector<uint32_t>{5, 19, 2, 3, 5, 2, 50, 3, 9, 3}));
    // The refused rule before it left nothing in the entries it had begun.
    EXPECT_EQ(b.entries[5].number, 0);
    EXPECT_EQ(b.entries[5].subRuleNum, 0u);
}

// More records than a packet has room for, with an object section behind them, then a result whose
// head claims more than it holds.
TEST_F(Anls_Wsm, recordsIntoEvents) {
    VideoAnalyser* a = startWsm();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    ASSERT_EQ(feed(a, result(70, 100)), 0);
    VideoAnalysePacket p{};
    // Cleared after the feed, so the flags checked below can only have been raised by getPacket.
    anls::svcHead(s)->packetFlags = 0;
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 64u);
    EXPECT_EQ(p.objectNum, 64u);
    EXPECT_EQ(m_log.count("70 Wsm records, 64 kept"), 1);
    EXPECT_EQ(p.events[0].ruleType, 184);
    EXPECT_EQ(p.events[0].ruleId, 3) << "the rule whose handler takes the event";
    Zorvan::Intelli::WorkClothesEventDetail d{};
    std::memcpy(&d, &p.events[0].action, sizeof d);  // where the work-state rule reads it
    EXPECT_EQ(d.state, 2u);
    EXPECT_EQ(p.objects[63].id, 163u);
    // Corners are worked out from centre and size: 500 - 100 / 2 = 450 and 400 + 50 / 2 = 425.
    EXPECT_EQ(p.objects[0].x1, 450);
    EXPECT_EQ(p.objects[0].y2, 425);
    EXPECT_EQ(p.dataALen, 100u);
    // The section starts behind all 70 records, not behind the 64 that were kept; a start computed
    // from the kept number would land in record data.
    const auto* section = static_cast<const uint8_t*>(p.dataA);
    EXPECT_EQ(section[0], 0x44) << "the object section behind the records, not the slot's end";
    EXPECT_EQ(section[99], 0x44);
    EXPECT_EQ(anls::svcHead(s)->packetFlags, ANLS_PACKET_RT | ANLS_PACKET_NRT);
    // An extra block longer than the data or the room is left out; unknown types give no event.
    auto lying = result(1, 0, 12345);
    // Byte 12 is the second word of the result head, the object section length, which now claims
    // 1000000 bytes.
    anls::writeAt<uint32_t>(lying.data(), 8 + 4, 1000000);
    ASSERT_EQ(feed(a, lying), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    // The packet still held 100 bytes and 64 events from the call before, so these zeros must have
    // been written anew.
    EXPECT_EQ(p.dataALen, 0u);
    EXPECT_EQ(p.eventNum, 0u);
}

// Each function type of the alarm records into its event.
TEST_F(Anls_Wsm, everyFunctionTypeIntoItsEvent) {
    VideoAnalyser* a = startWsm();
    ASSERT_NE(a, nullptr);
    using Zorvan::Intelli::WorkClothesEventDetail;
    struct Row {
        uint32_t funcType, word16, libNum, colorValid;
    };
    // The two rows that give no event stand last, so event k, object k and row k belong together
    // in all checks below.
    const std::vector<Row> rows = {{65612, 0, 0, 1},   {65612, 0, 0, 0},   {65617, 0, 0, 0},
                                   {65618, 1, 7, 0},   {65618, 0, 1, 0},   {65657, 4, 2, 0},
                                   {65657, 8, 1, 0},   {65657, 32, 0, 0},  {65657, 64, 0, 0},
                                   {65657, 128, 0, 0}, {65657, 256, 0, 0}, {65657, 16, 0, 0},
                                   {12345, 0, 0, 0}};
    auto b = result(static_cast<uint32_t>(rows.size()), 16);
    for (size_t i = 0; i < rows.size(); ++i) {
        WsmRecord r;
        // This local pointer hides the at() helper inside the loop. The record is read first and
        // then patched, which keeps the objectId that result() gave it.
        uint8_t* at = b.data() + 8 + sizeof(WsmResultHead) + sizeof r * i;
        std::memcpy(&r, at, sizeof r);
        r.funcType = rows[i].funcType;
        r.word16 = rows[i].word16;
        r.libNum = rows[i].libNum;
        r.colorValid = rows[i].colorValid;
        r.color = 0x00c0b0a0;
        r.alarmId = static_cast<uint16_t>(30 + i);
        r.marker = i == 0 ? 1 : 0;
        r.cx = static_cast<int16_t>(300 + i);
        // The odd height shows the rounding: half of 21 counts as 10, so the box runs from y 190
        // to 210.
        r.cy = 200, r.w = 40, r.h = 21;
        // Ids 10 to 60, one per place, so a value in an event tells which place it was read from.
        for (int k = 0; k < 6; ++k) r.libIds[k] = static_cast<uint32_t>(10 * (k + 1));
        if (i == 4) r.libIds[0] = 200;  // beyond the event's 8-bit group field
        std::memcpy(at, &r, sizeof r);
    }
    ASSERT_EQ(feed(a, b), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    // The frame number from the result head, not a counter of the service.
    EXPECT_EQ(p.frameSeq, 12u);
    EXPECT_NEAR(static_cast<double>(p.utc), static_cast<double>(std::time(nullptr)), 600.0);
    ASSERT_EQ(p.eventNum, 11u);  // the mask 16 and the unknown type give none
    ASSERT_EQ(p.objectNum, 11u);
    EXPECT_EQ(m_log.count("Alert mask is 16, not supported"), 1);
    EXPECT_EQ(m_log.count("WSM_eventResultFillDefaultClothes: Fail [-1], return\n"), 1);
    // Copies the event's action bytes into a detail struct. It reads the packet as it is at the
    // time of the call, and the extension pointer in the copy still refers to storage outside it.
    auto detail = [&](uint32_t k) {
        WorkClothesEventDetail d{};
        std::memcpy(&d, &p.events[k].action, sizeof d);
        return d;
    };
    for (uint32_t k = 0; k < 11; ++k) {
        const VideoAnalyseEvent& e = p.events[k];
        const VideoAnalyseObject& o = p.objects[k];
        EXPECT_EQ(e.ruleId, 30 + k) << k;
        EXPECT_EQ(e.ruleType, rows[k].funcType == 65617 ? 184 : 182) << k;
        EXPECT_EQ(e.objectId, 100 + k) << k;
        EXPECT_EQ(e.objNumOfEvent, 1) << k;
        EXPECT_EQ(o.id, 100 + k) << k;
        // Follows the record's marker, which is set in row 0 alone.
        EXPECT_EQ(o.svc80, k == 0 ? 1 : 0) << k;
        EXPECT_EQ(
            std::vector<int32_t>({o.x1, o.y1, o.x2, o.y2, o.cx, o.cy}),
            std::vector<int32_t>({static_cast<int32_t>(280 + k), 190, static_cast<int32_t>(320 + k),
                                  210, static_cast<int32_t>(300 + k), 200}))
            << k;
    }
    WorkClothesEventDetail d = detail(0);
    EXPECT_EQ(d.detectMode, 1);
    EXPECT_EQ(d.alarms, 2u);
    // The colour word 0x00c0b0a0 is split from its lowest byte upwards.
    EXPECT_EQ(std::vector<uint8_t>(d.clothesColor, d.clothesColor + 4),
              (std::vector<uint8_t>{0xa0, 0xb0, 0xc0, 0}));
    d = detail(1);
    // The record does carry colour bytes, but colorValid is 0 and they must not get through.
    EXPECT_EQ(d.clothesColor[0], 0);  // no colour in the record
    EXPECT_EQ(detail(2).state, 2u);
    d = detail(3);
    EXPECT_EQ(d.detectMode, 0);
    EXPECT_EQ(d.clothesLegal, 1u);
    EXPECT_EQ(d.alarms, 2u);
    EXPECT_EQ(d.groupId, 10);
    ASSERT_NE(d.extension, nullptr);
    // Row 3 announces 7 ids and five are handed on; the last of them is 50, the fifth place.
    EXPECT_EQ(d.extension->groupCount, 5);
    ASSERT_NE(d.extension->groupIds, nullptr);
    EXPECT_EQ(d.extension->groupIds[4], 50u);
    d = detail(4);
    // Id 200 leaves groupId at 0 and is reported through the extension instead, whose count of 1
    // matches libNum.
    EXPECT_EQ(d.groupId, 0);
    ASSERT_NE(d.extension, nullptr);
    EXPECT_EQ(d.extension->groupCount, 1);
    EXPECT_EQ(d.extension->groupIds[0], 200u);
    d = detail(5);  // helmet
    EXPECT_EQ(d.state, 2u);
    // The legal value is read from the second id place, for the hat below as well as for the
    // helmet.
    EXPECT_EQ(d.hatLegal, 20u);
    EXPECT_EQ(d.alarms, 4u);
    d = detail(6);  // hat
    EXPECT_EQ(d.hatState, 1u);
    EXPECT_EQ(d.hatLegal, 20u);
    EXPECT_EQ(d.alarms, 8u);
    using Zorvan::Intelli::pairBoot;
    using Zorvan::Intelli::pairGlove;
    using Zorvan::Intelli::pairMask;
    using Zorvan::Intelli::pairShoeCover;
    // These four take their legal value from places 3 to 6, though their rows have libNum 0: the
    // place depends on the kind of item and not on the count.
    const struct {
        uint32_t k;
        int pair;
        uint32_t legal;
    } pairs[] = {{7, pairMask, 30}, {8, pairGlove, 40}, {9, pairShoeCover, 50}, {10, pairBoot, 60}};
    for (const auto& c : pairs) {
        d = detail(c.k);
        // All five pairs are looked at, so an alarm that also marks a neighbouring pair is caught.
        for (int q = 0; q < 5; ++q) {
            EXPECT_EQ(d.pairs[q].present, q == c.pair ? 1u : 0u) << c.k << " " << q;
            EXPECT_EQ(d.pairs[q].legal, q == c.pair ? c.legal : 0u) << c.k << " " << q;
        }
        EXPECT_EQ(d.alarms, rows[c.k].word16) << c.k;
    }
    // Handed out once: a second getPacket leaves the caller's packet alone.
    p.frameSeq = 777;
    EXPECT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.frameSeq, 777u);
    // 65 records: the first 64.
    ASSERT_EQ(feed(a, result(65, 0)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 64u);
    // Fewer records announced than the data holds; a data part shorter than its head.
    auto two = result(3, 0);
    // Byte 16 is the third word of the result head, the alarm count. The third record is present
    // in the data but not announced, so it gives no event.
    anls::writeAt<uint32_t>(two.data(), 8 + 8, 2);
    ASSERT_EQ(feed(a, two), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 2u);
    // Ten bytes behind the slot head are less than a WsmResultHead, so the result is refused
    // before its fields are used.
    std::vector<uint8_t> tiny(8 + 10, 0);
    anls::writeAt<uint32_t>(tiny.data(), 0, 18);
    EXPECT_EQ(feed(a, tiny), -1);
    EXPECT_EQ(m_log.count("Wsm result of 18 bytes refused\n"), 1);
    // An extra block longer than its room is left out though the data holds it.
    auto longExtra = result(1, WSM_EXTRA_BYTES + 8);
    ASSERT_EQ(feed(a, longExtra), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 0u);
    EXPECT_EQ(p.eventNum, 1u);
}

}  // namespace
}  // namespace anlstest
