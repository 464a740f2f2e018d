// The gate and electronic-police services on the real core with scripted traffic workflows (rows
// 10 and 11, written from the reading side of their commands): every command body decoded by
// offsets of its own, and result sections into packets, one block through the whole road.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/anls/GateDesign.h"
#include "app/anls/ModuleRecords.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/test/SceneSvcSupport.h"
#include "app/anls/test/TrafficSceneSupport.h"
#include "app/dsp/IvfInternal.h"

namespace anlstest {
namespace {

using namespace Zorvan::Intelli;

// The whole type tables of both variants: rules and snapshot settings to the algorithm's types,
// results back to the application's.
TEST(Anls_GateTypes, everyTypeOfBothVariants) {
    // The bool is what sets the ep apart from the gate here. In the rule table below 0 stands for
    // "no algorithm type in this variant", which is how 37 and 70 belong to the gate alone and 38,
    // 46 and 58 to the ep alone.
    const anls::GateVariant gate{"gate", false, "gate_service"}, ep{"ep", true, "ep_service"};
    const struct {
        uint32_t app;
        int gateAlg, epAlg;
    } rules[] = {{34, 5, 5},   {37, 23, 0},  {38, 0, 20},  {39, 9, 9},   {41, 7, 7},   {42, 8, 8},
                 {43, 10, 10}, {46, 0, 6},   {48, 15, 15}, {49, 16, 16}, {50, 13, 13}, {52, 12, 12},
                 {54, 17, 17}, {57, 11, 11}, {58, 0, 14},  {70, 21, 0},  {79, 19, 19}, {86, 22, 22},
                 {33, 0, 0},   {65, 0, 0},   {0, 0, 0},    {255, 0, 0}};
    // The two directions are not inverses: 33 and 65 have no algorithm type in either variant, yet
    // algorithm type 24 comes back as 33 in both, and 18 comes back as 65 on the gate.
    for (const auto& r : rules) {
        EXPECT_EQ(anls::gateAlgType(gate, r.app), r.gateAlg) << r.app;
        EXPECT_EQ(anls::gateAlgType(ep, r.app), r.epAlg) << r.app;
        EXPECT_EQ(anls::gateSnapAlgType(gate, r.app), r.gateAlg) << r.app;
        // Type 49 is the one place where the ep's snapshot table parts from its rule table: a rule
        // of 49 is sent as 16, a snapshot setting of 49 is not taken.
        EXPECT_EQ(anls::gateSnapAlgType(ep, r.app), r.app == 49 ? 0 : r.epAlg) << r.app;
    }
    // A type the variant does not know falls back to 34 instead of failing. That covers numbers
    // outside the table (0, 4, 25) and types of the other variant alike, such as 6 on the gate or
    // 21 on the ep.
    const struct {
        uint32_t alg;
        int gateApp, epApp;
    } results[] = {{5, 34, 34},  {6, 34, 46},  {7, 41, 41},  {8, 42, 42},  {9, 39, 39},
                   {10, 43, 43}, {11, 57, 57}, {12, 52, 52}, {13, 50, 50}, {14, 34, 58},
                   {15, 48, 48}, {16, 49, 49}, {17, 54, 54}, {18, 65, 34}, {19, 79, 79},
                   {20, 34, 38}, {21, 70, 34}, {22, 86, 86}, {23, 37, 34}, {24, 33, 33},
                   {0, 34, 34},  {4, 34, 34},  {25, 34, 34}};
    for (const auto& r : results) {
        EXPECT_EQ(anls::gateAppType(gate, r.alg), r.gateApp) << r.alg;
        EXPECT_EQ(anls::gateAppType(ep, r.alg), r.epApp) << r.alg;
    }
}

// Starts either variant on the same fixture, so a test can run one body for both and state just
// the differences with "ep ?". The analyser from startScene takes the application's calls;
// service(a) gives the service object behind it, for calls that are to reach the service directly.
class Anls_Gate : public SceneSvc {
protected:
    // The start itself passes a scene without lanes, and that scene goes out as an ISCE command.
    // The first scene a test sets is therefore the second ISCE command, and the counts below
    // include the one from the start.
    VideoAnalyser* startGate(bool ep = false) {
        TrafficScene sc(ep ? 34 : 6, 0, false);
        return ep ? startScene("videoAnalyseSceneElecPolice", 34, "Ep", 11, "", &sc.s)
                  : startScene("videoAnalyseSceneTraffic", 6, "Gate", 10, "", &sc.s);
    }
};

// Decodes the scene command by fixed offsets, then walks through the scenes that are refused, cut
// or sent with gaps. Each step relies on the number of ISCE commands sent before it, so a scene
// added in the middle shifts the later expected counts.
TEST_F(Anls_Gate, sceneBodies) {
    for (bool ep : {false, true}) {
        // The message counts below are exact, so each variant starts with an empty log.
        m_log.clear();
        VideoAnalyser* a = startGate(ep);
        ASSERT_NE(a, nullptr) << ep;
        VideoAnalyser* s = service(a);
        // More of everything than the body holds: 6 lanes, 5 people areas and 40 points in an
        // area, to show each list cut to its own limit while the call still succeeds.
        TrafficScene six(ep ? 34 : 6, 6, false);
        ASSERT_EQ(s->setScene(s, &six.s), 0);
        auto b = last(T('I', 'S', 'C', 'E'), 2);
        ASSERT_EQ(b.size(), 820u);
        EXPECT_EQ(at<uint16_t>(b, 0), 4u);  // 6 lanes: 4 sent
        EXPECT_EQ(at<uint16_t>(b, 2), 3u);  // 6 bytes of province text
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 4)), six.province);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 20), 4), "CHNX");
        // Lane records are 56 bytes and begin at byte 24, so the second lane starts at 80. Four of
        // them end at 24 + 4 * 56 = 248, exactly where the first boundary begins.
        const size_t l1 = 24 + 56;
        EXPECT_EQ(b[l1 + 0], 2);
        EXPECT_EQ(b[l1 + 1], 9);
        EXPECT_EQ(b[l1 + 2], 1);
        EXPECT_EQ(b[l1 + 3], 2);
        // A line is four 16-bit values: start x, start y, end x, end y. The six lines of a lane
        // stand 8 bytes apart from byte 4 on: left 4, right 12, pre 20, detect 28, post 36, stop
        // 44. The end y of the left line is thus at 4 + 6.
        EXPECT_EQ(at<int16_t>(b, l1 + 4 + 6), 101);  // left line end y
        EXPECT_EQ(at<int16_t>(b, l1 + 20), 1);       // pre line
        EXPECT_EQ(at<int16_t>(b, l1 + 28 + 4), 70);  // detect line
        EXPECT_EQ(at<int16_t>(b, l1 + 44 + 6), 14);  // stop line
        EXPECT_EQ(b[l1 + 52], 5);
        EXPECT_EQ(b[l1 + 53], 1);                      // the left line runs upwards
        EXPECT_EQ(at<int16_t>(b, 248), ep ? 100 : 0);  // boundaries: ep only
        EXPECT_EQ(at<int16_t>(b, 256 + 6), ep ? 800 : 0);
        // The area count is followed by areas of 124 bytes, a point count and 30 points of 4 bytes
        // each. Four areas run from 268 to 268 + 4 * 124 = 764, where the speed entries start.
        EXPECT_EQ(at<uint32_t>(b, 264), 4u);   // 5 people areas: 4
        EXPECT_EQ(at<uint32_t>(b, 268), 30u);  // 40 points: 30
        EXPECT_EQ(at<uint32_t>(b, 268 + 124), 2u);
        // Speed entries stand 8 bytes apart, six of them meaningful here: lane number, small-car
        // maximum and minimum, differCarSize, then the general maximum and minimum. The entry with
        // differCarSize 2 further down shows that order with distinct values.
        const uint8_t speed0[6] = {0, 180, 1, 0, 160, 1}, speed1[6] = {2, 120, 30, 1, 100, 20},
                      speed2[6] = {3, 100, 20, 0, 0, 0};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(b[764 + i], speed0[i]) << i;
            EXPECT_EQ(b[764 + 8 + i], speed1[i]) << i;
            EXPECT_EQ(b[764 + 16 + i], speed2[i]) << i;
        }
        EXPECT_EQ(at<uint16_t>(b, 796), 650u);
        EXPECT_EQ(at<uint16_t>(b, 798), 12u);
        EXPECT_EQ(at<uint16_t>(b, 802), 900u);
        EXPECT_EQ(at<uint32_t>(b, 804), 1025u);
        // Distances travel as whole hundredths in 32 bits.
        EXPECT_EQ(at<uint32_t>(b, 808), 8050u);
        EXPECT_EQ(at<uint32_t>(b, 812), 4u);
        EXPECT_EQ(b[816], 3);
        EXPECT_EQ(at<uint16_t>(b, 800), 300u);        // near point
        EXPECT_EQ(at<int16_t>(b, l1 + 12), 30);       // right line start x
        EXPECT_EQ(at<int16_t>(b, l1 + 12 + 6), 900);  // right line end y
        EXPECT_EQ(at<int16_t>(b, l1 + 36), 5);        // post line start x
        EXPECT_EQ(at<int16_t>(b, l1 + 36 + 6), 8);    // post line end y
        // The lane count is logged as it was asked for, not as it was cut, and the start's scene
        // without lanes adds no such message.
        EXPECT_EQ(m_log.count("numoflane:6, over range."), 1);

        // Bare lanes (no pre, post or stop): the gate sends them zero, the ep refuses; a detect
        // line of three points and a missing lane array are refused by both; nothing is sent.
        TrafficScene bare(6, 2, true);
        EXPECT_EQ(s->setScene(s, &bare.s), ep ? -1 : 0);
        if (!ep) {
            // Third command of the gate: the scene of the start, the six lanes, then this one.
            b = last(T('I', 'S', 'C', 'E'), 3);
            EXPECT_EQ(at<int16_t>(b, 24 + 20), 0);
            EXPECT_EQ(at<int16_t>(b, 24 + 44), 0);
        }
        // Each of the three lines on its own: optional for the gate, required by the ep.
        const struct {
            // A pointer to member lets one loop empty each line in turn while the other lines of
            // the lane stay whole, so every message is tied to its own line.
            Zorvan::Intelli::ScenePolyline Zorvan::Intelli::SceneLane::*line;
            const char* text;
        } optional[] = {{&Zorvan::Intelli::SceneLane::preLine, "Copy preline faild.\n"},
                        {&Zorvan::Intelli::SceneLane::postLine, "Copy postline failed.\n"},
                        {&Zorvan::Intelli::SceneLane::stopLine, "Copy stopline faild.\n"}};
        for (const auto& o : optional) {
            SCOPED_TRACE(o.text);
            TrafficScene one(ep ? 34 : 6, 1, false);
            one.lanes[0].*o.line = Zorvan::Intelli::ScenePolyline{};
            // The steps share one command list and one log, so both are compared with their state
            // just before the call.
            const size_t sent = wf().commands(T('I', 'S', 'C', 'E')).size();
            const int before = m_log.count(o.text);
            EXPECT_EQ(s->setScene(s, &one.s), ep ? -1 : 0);
            EXPECT_EQ(m_log.count(o.text), before + 1);
            if (ep) {
                EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'E')).size(), sent);
            } else {
                // An accepted scene is posted and may arrive after setScene has returned, so the
                // gate's command is waited for by its number. The ep has already answered -1 and
                // its count can be compared at once.
                EXPECT_FALSE(last(T('I', 'S', 'C', 'E'), sent + 1).empty());
            }
        }
        EXPECT_EQ(s->setScene(s, nullptr), -1);
        TrafficScene bad(6, 2, false);
        // The last argument is the number of points; a detect line has to have exactly its two
        // ends, and three are not cut down to two.
        bad.lanes[1].detectLine = bad.store.line(1, 1, 2, 2, 3);
        EXPECT_EQ(s->setScene(s, &bad.s), -1);
        bad.s.detail.traffic.lanes = nullptr;
        EXPECT_EQ(s->setScene(s, &bad.s), -1);
        bad.s.detail.traffic.type = 2;
        EXPECT_EQ(s->setScene(s, &bad.s), -1);
        // What was accepted so far. The ep has the start and the six lanes, which makes 2. The
        // gate adds the bare lanes and the three lanes with one line missing, which makes 6.
        EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'E')).size(), ep ? 2u : 6u);
        // People areas announced without their array: none sent.
        TrafficScene noAreas(ep ? 34 : 6, 2, false);
        noAreas.s.detail.traffic.peopleDetectArea = nullptr;
        ASSERT_EQ(s->setScene(s, &noAreas.s), 0);
        EXPECT_EQ(at<uint32_t>(last(T('I', 'S', 'C', 'E'), ep ? 3 : 7), 264), 0u);
        EXPECT_EQ(m_log.count("pPedestrainDetectArea is Null.\n"), 1);
        // The gate sends zeros for the boundaries and the ep sends real ones, so a missing
        // boundary is tested where it matters.
        if (ep) {
            TrafficScene nob(34, 1, false);
            nob.s.detail.traffic.rightBoundary = nullptr;
            EXPECT_EQ(s->setScene(s, &nob.s), -1);
            EXPECT_EQ(m_log.count("Copy rightBoundary failed."), 1);
        }
        // Four lanes fill the body; one more is cut without touching the boundaries after them.
        // The lane's mode: 1 while the left line does not run downwards (a level line too).
        const struct {
            // The columns are the lanes asked for, the end y of the first lane's left line, the
            // lanes sent, that lane's mode, and how many new over-range messages appear.
            uint32_t lanes;
            int32_t leftEndY;
            uint16_t sent;
            uint8_t mode;
            int overRange;
        } cuts[] = {{4, 900, 4, 1, 0}, {5, 901, 4, 0, 1}, {1, 899, 1, 1, 0}};
        for (const auto& c : cuts) {
            SCOPED_TRACE(c.lanes);
            TrafficScene sc(ep ? 34 : 6, c.lanes, false);
            // The line starts at y 900 and y grows downwards: an end at 901 runs down and gives
            // mode 0, while 900 (level) and 899 (up) give mode 1.
            sc.lanes[0].leftLine = sc.store.line(10, 900, 20, c.leftEndY);
            const int before = m_log.count("numoflane:5, over range.");
            const size_t sent = wf().commands(T('I', 'S', 'C', 'E')).size();
            ASSERT_EQ(s->setScene(s, &sc.s), 0);
            auto cb = last(T('I', 'S', 'C', 'E'), sent + 1);
            ASSERT_EQ(cb.size(), 820u);
            EXPECT_EQ(at<uint16_t>(cb, 0), c.sent);
            EXPECT_EQ(cb[24 + 53], c.mode);
            // A fifth lane would be written at 24 + 4 * 56 = 248, right over this boundary. The
            // 100 still standing there on the ep shows that the cut comes before the copy.
            EXPECT_EQ(at<int16_t>(cb, 248), ep ? 100 : 0);
            EXPECT_EQ(m_log.count("numoflane:5, over range."), before + c.overRange);
        }
        // The second scene type, and a distance whose hundredths are kept.
        {
            TrafficScene typed(ep ? 34 : 6, 1, false);
            typed.s.detail.traffic.type = 1;
            // 80.75 is exact in a float, so the expected 8075 does not hang on rounding; dropping
            // the fraction would give 8000.
            typed.s.detail.traffic.farDistance = 80.75f;
            SceneSpeedLimit& sl = typed.speeds[0];
            // Six different values, so two swapped fields in the sent entry cannot go unnoticed.
            sl.laneNumber = 1, sl.differCarSize = 2, sl.maxSpeed = 90, sl.minSpeed = 10;
            sl.smallCarMaxSpeed = 70, sl.smallCarMinSpeed = 5;
            const size_t sent = wf().commands(T('I', 'S', 'C', 'E')).size();
            ASSERT_EQ(s->setScene(s, &typed.s), 0);
            auto tb = last(T('I', 'S', 'C', 'E'), sent + 1);
            EXPECT_EQ(tb[817], 1);
            EXPECT_EQ(at<uint32_t>(tb, 808), 8075u);
            // Any non-zero "differCarSize" splits the speeds, and goes on as it is.
            const uint8_t split[6] = {1, 70, 5, 2, 90, 10};
            for (int i = 0; i < 6; ++i) EXPECT_EQ(tb[764 + i], split[i]) << i;
        }
        // A lane without its left or right line is refused by both services; nothing is sent.
        for (auto line :
             {&Zorvan::Intelli::SceneLane::leftLine, &Zorvan::Intelli::SceneLane::rightLine}) {
            TrafficScene one(ep ? 34 : 6, 1, false);
            // Unlike the pre, post and stop lines, the two side lines have no zero form that the
            // gate would send, so both variants expect the same answer.
            one.lanes[0].*line = Zorvan::Intelli::ScenePolyline{};
            const size_t sent = wf().commands(T('I', 'S', 'C', 'E')).size();
            EXPECT_EQ(s->setScene(s, &one.s), -1);
            EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'E')).size(), sent);
        }
        // One test body serves both variants, so the fixture is taken down and set up by hand for
        // a fresh core. The closing SetUp is matched by the TearDown that the framework runs after
        // the test. All pointers into the old analyser are stale from here on, which is why they
        // are declared inside the loop.
        TearDown();
        SetUp();
    }
}

// The smaller commands of the gate, in sequence on one analyser. The running counts carry over
// from step to step.
TEST_F(Anls_Gate, moduleCalibrationAndSmallCommands) {
    VideoAnalyser* a = startGate();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = service(a);
    // Type 2 with its one point gets the whole range of 0 to 1023. Type 5 gets the bounding box of
    // its points as left, top, right, bottom: (40,7) and (5,90) give 5, 7, 40, 90, and the third
    // point (20,20) lies inside and changes nothing. Type 3 is refused.
    struct Mod {
        uint8_t type;
        uint32_t points;
        int rc;
        int16_t box[4];
    } mods[] = {{2, 1, 0, {0, 0, 1023, 1023}},
                {5, 2, 0, {5, 7, 40, 90}},
                {5, 3, 0, {5, 7, 40, 90}},
                {3, 3, -1, {}}};
    AlgPoint pts[3] = {{40, 7}, {5, 90}, {20, 20}};
    size_t sent = 0;
    for (const Mod& c : mods) {
        ModuleStruct m{};
        m.type = c.type;
        m.detectRegionPointNumber = c.points;
        m.detectRegionPoints = pts;
        m.attributes = (1u << 4) | (1u << 0) | (1u << 10);
        m.categoryMask = 1u << 6;
        m.plateAnalyseMode = 2;
        m.diffZeroOrD = 1;
        EXPECT_EQ(a->setModuleConfig(a, 1, &m), c.rc);
        // A refused module sends nothing, so the running number must not move on for it.
        if (c.rc != 0) continue;
        auto b = last(T('I', 'S', 'C', 'N'), ++sent);
        ASSERT_EQ(b.size(), 24u);
        // The module sets nothing for these four values; they are expected all the same and are
        // equal for every accepted case.
        EXPECT_EQ(at<uint16_t>(b, 0), 60u);
        EXPECT_EQ(at<uint16_t>(b, 2), 20u);
        EXPECT_EQ(at<uint16_t>(b, 4), 200u);
        EXPECT_EQ(at<uint16_t>(b, 6), 100u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(at<int16_t>(b, 8 + 2 * i), c.box[i]) << i;
        // Attributes 4, 0 and 10 become flag bits 0, 12 and 15 as in the table below, and category
        // bit 6 becomes bit 3. Bits 6 and 8 go with plate mode 2 and diffZeroOrD 1: both are clear
        // further down, where the mode is 4 and diffZeroOrD is not 1.
        EXPECT_EQ(at<uint16_t>(b, 16),
                  (1u << 0) | (1u << 3) | (1u << 6) | (1u << 8) | (1u << 12) | (1u << 15));
        EXPECT_EQ(b[18], 1);
    }
    EXPECT_EQ(s->setModuleConfig(s, 1, nullptr), -1);
    EXPECT_EQ(m_log.count("ANLS_gateSetModuleConfig, wrong param,thiz:"), 1);
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'N')).size(), sent);
    // Each attribute bit has its own flag bit.
    const struct {
        // One attribute at a time, since the combined word above would look the same if two
        // attributes had changed places.
        int attr, flag;
    } bits[] = {{4, 0}, {6, 9}, {7, 10}, {8, 11}, {0, 12}, {1, 13}, {9, 14}, {10, 15}};
    for (const auto& bt : bits) {
        ModuleStruct m{};
        m.type = 2;
        m.detectRegionPointNumber = 1;
        m.detectRegionPoints = pts;
        m.attributes = 1u << bt.attr;
        m.categoryMask = 1u << 2;  // flag bit 3 clear
        m.plateAnalyseMode = 4;    // no plate-mode bit
        ASSERT_EQ(a->setModuleConfig(a, 1, &m), 0);
        EXPECT_EQ(at<uint16_t>(last(T('I', 'S', 'C', 'N'), ++sent), 16), 1u << bt.flag) << bt.attr;
    }
    {
        // Only "diffZeroOrD" 1 sets its bit, and only bit 6 of the category mask is sent.
        ModuleStruct m{};
        m.type = 5;
        m.categoryMask = (1u << 2) | (1u << 7);
        m.plateAnalyseMode = 4;
        m.diffZeroOrD = 2;
        // With type 5 and no points the module is still accepted; the region is optional here.
        ASSERT_EQ(a->setModuleConfig(a, 1, &m), 0);
        auto mb = last(T('I', 'S', 'C', 'N'), ++sent);
        EXPECT_EQ(at<uint16_t>(mb, 16), 0u);
        EXPECT_EQ(mb[18], 0);
    }

    // Two points more than the 30 that are sent, with negative y values so that a lost sign would
    // show.
    AlgPoint cp[32];
    for (int i = 0; i < 32; ++i) cp[i] = AlgPoint{i, -i};
    // The fields are two ends, the length 520 and the id 7. The command puts the id first: id at
    // 128, the four 16-bit coordinates from 132, the length at 140. Entries take 16 bytes and two
    // fit, 128 + 2 * 16 = 160 being the whole body; the third staff is dropped.
    CalibrateStaff staffs[3] = {
        {1, 2, 3, 4, 520, 7, {}}, {5, 6, 7, 8, 10, 1, {}}, {9, 9, 9, 9, 9, 9, {}}};
    CalibrateAreaStruct area{};
    area.pointNumber = 32;
    area.points = cp;
    area.staffNumber = 3;
    area.staffs = staffs;
    // One call carries one area, so a count of 2 is refused as a whole instead of sending the
    // first.
    EXPECT_EQ(a->setCalibrateArea(a, 2, &area), -1);
    EXPECT_EQ(s->setCalibrateArea(s, 1, nullptr), -1);
    EXPECT_EQ(wf().commands(T('S', 'C', 'A', 'L')).size(), 0u);
    ASSERT_EQ(a->setCalibrateArea(a, 1, &area), 0);
    auto b = last(T('S', 'C', 'A', 'L'));
    ASSERT_EQ(b.size(), 160u);
    EXPECT_EQ(at<uint32_t>(b, 0), 30u);
    // The y of the last point kept: index 29, 4 bytes a point after the 4-byte count, and 2 bytes
    // for the x.
    EXPECT_EQ(at<int16_t>(b, 4 + 4 * 29 + 2), -29);
    EXPECT_EQ(at<uint32_t>(b, 124), 2u);
    EXPECT_EQ(at<uint32_t>(b, 128), 7u);
    EXPECT_EQ(at<int16_t>(b, 128 + 10), 4);
    EXPECT_EQ(at<uint32_t>(b, 128 + 12), 520u);
    // Lines announced without their array: none sent.
    area.staffs = nullptr;
    ASSERT_EQ(a->setCalibrateArea(a, 1, &area), 0);
    EXPECT_EQ(at<uint32_t>(last(T('S', 'C', 'A', 'L'), 2), 124), 0u);

    // The answer comes back inside the command's own body. Bytes 0 to 7 carry the two points, and
    // the workflow writes the length in hundredths of a metre at byte 8, so 1234 is read as 12.34.
    wf().answer(T('T', 'C', 'A', 'L'), 0,
                [](uint8_t* body, uint32_t) { anls::writeAt<uint32_t>(body, 8, 1234); });
    float len = 0;
    // The points are packed two 16-bit halves to a word, and the negative y has to survive packing
    // and unpacking.
    ASSERT_EQ(a->testCalibrateWithScreenPoints(a, 1, ANLS_PACK_POINT(10, -20),
                                               ANLS_PACK_POINT(30, 40), &len, 0),
              0);
    EXPECT_FLOAT_EQ(len, 12.34f);
    b = last(T('T', 'C', 'A', 'L'));
    EXPECT_EQ(at<int16_t>(b, 0), 10);
    EXPECT_EQ(at<int16_t>(b, 2), -20);
    EXPECT_EQ(at<int16_t>(b, 4), 30);
    EXPECT_EQ(at<int16_t>(b, 6), 40);
    {
        // A test line the workflow leaves unanswered measures 0 m, and the call still succeeds.
        anlstest::ShortAnswerWait shortWait(anls::privAs<anls::SvcCore>(s)->node, 50);
        ASSERT_TRUE(shortWait.ok());
        HeldAnswer line, scene;
        wf().answer(T('T', 'C', 'A', 'L'), 0, line.hook([](uint8_t* body, uint32_t) {
            anls::writeAt<uint32_t>(body, 8, 999);
        }));
        // A value other than 0, so that the 0 found afterwards must have been written by the call.
        len = 5;
        EXPECT_EQ(a->testCalibrateWithScreenPoints(a, 1, ANLS_PACK_POINT(1, 2),
                                                   ANLS_PACK_POINT(3, 4), &len, 0),
                  0);
        EXPECT_FLOAT_EQ(len, 0.0f);
        // The workflow is still inside the held answer here. It has to be let go before it can
        // take further commands.
        line.release();
        EXPECT_TRUE(wf().waitCommand(T('T', 'C', 'A', 'L'), 2));
        // A plain answer takes the place of the held one before the HeldAnswer goes out of scope
        // at the end of the block.
        wf().answer(T('T', 'C', 'A', 'L'), 0);
        EXPECT_EQ(m_log.count("IVF_nodeExecute(TCAL) failed!\n"), 1);
        // The scene is posted: its caller does not wait while the workflow holds it.
        wf().answer(T('I', 'S', 'C', 'E'), 0, scene.hook());
        const size_t scenes = wf().commands(T('I', 'S', 'C', 'E')).size();
        TrafficScene sc(6, 1, false);
        // The hold is released after this call has returned, so the 0 cannot depend on the
        // workflow having dealt with the scene.
        EXPECT_EQ(s->setScene(s, &sc.s), 0);
        scene.release();
        EXPECT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), scenes + 1));
        wf().answer(T('I', 'S', 'C', 'E'), 0);
    }

    ClassStruct cls{};
    cls.classCode = 77;
    ASSERT_EQ(a->setClass(a, &cls), 0);
    EXPECT_EQ(at<uint32_t>(last(T('I', 'C', 'L', 'S')), 0), 77u);

    // The word "debug" is dropped and the rest is sent in 16-byte slots behind a count. Of "a" to
    // "l" the first ten go out, which makes "j" in slot 9 the last. The foreign-object console
    // refuses such a long line instead of cutting it.
    char w[13][16] = {"debug", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    char* argv[13];
    for (int i = 0; i < 13; ++i) argv[i] = w[i];
    ASSERT_EQ(s->console(s, 13, argv), 0);
    b = last(T('G', 'N', 'R', 'L'));
    EXPECT_EQ(at<uint32_t>(b, 0), 10u);  // 12 further words: the first 10
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 4 + 16 * 9), "j");
    ASSERT_EQ(s->console(s, 12, argv), 0);  // 11 further words: the first 10 as well
    b = last(T('G', 'N', 'R', 'L'), 2);
    EXPECT_EQ(at<uint32_t>(b, 0), 10u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 4 + 16 * 9), "j");
    // "debug" without a further word has nothing to send and is an error, whereas "help" needs no
    // more words.
    EXPECT_EQ(s->console(s, 1, argv), -1);
    char help[] = "help";
    char* hv[] = {help};
    EXPECT_EQ(s->console(s, 1, hv), 0);
}

// A service object that has lost its private record refuses every command and sends nothing.
TEST_F(Anls_Gate, everyCommandRefusedWithoutThePrivateRecord) {
    VideoAnalyser* a = startGate();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = service(a);
    TrafficScene scene(6, 1, false);
    CalibrateAreaStruct area{};
    ModuleStruct module{};
    // Module type 2 and rule type 34 are accepted in the other tests, so they give no reason of
    // their own for a refusal here.
    module.type = 2;
    auto rules = ruleBlocks(1, 34);
    SnapTimesRecord times[] = {{34, 1}};
    SnapShotConfigRecord shot{};
    shot.ruleType = 34;
    ClassStruct cls{};
    float len = 0;
    char w[2][8] = {"debug", "1"};
    char* argv[2] = {w[0], w[1]};
    // The start's scene is posted. Were it not waited for, it could arrive between the two counts
    // and look like a command from a refused call.
    last(T('I', 'S', 'C', 'E'));  // the scene of the start has come
    const uint32_t tags[] = {T('I', 'S', 'C', 'E'), T('S', 'C', 'A', 'L'), T('I', 'S', 'C', 'N'),
                             T('I', 'S', 'E', 'T'), T('S', 'H', 'O', 'T'), T('T', 'C', 'A', 'L'),
                             T('I', 'C', 'L', 'S'), T('G', 'N', 'R', 'L')};
    // One sum over all eight tags is enough, because the refused calls must leave every one of
    // them as it was.
    auto sent = [&] {
        size_t n = 0;
        for (uint32_t t : tags) n += wf().commands(t).size();
        return n;
    };
    const size_t before = sent();
    // The record is kept aside and put back before anything is checked, since the fixture still
    // has to shut down a whole service. For the same reason the answers are gathered in an array
    // first and compared afterwards.
    void* priv = s->priv;
    s->priv = nullptr;
    const int rc[] = {
        s->setScene(s, &scene.s),
        s->setCalibrateArea(s, 1, &area),
        s->setModuleConfig(s, 1, &module),
        s->setRuleConfig(s, 1, rules.data()),
        s->setTrafficSnapTimes(s, 1, times),
        s->setSnapShotConfig(s, 1, &shot),
        s->testCalibrateWithScreenPoints(s, 1, 0, 0, &len, 0),
        s->setClass(s, &cls),
        s->console(s, 2, argv),
    };
    s->priv = priv;
    for (size_t i = 0; i < sizeof rc / sizeof rc[0]; ++i) EXPECT_EQ(rc[i], -1) << i;
    EXPECT_EQ(sent(), before);
}

// Sends rules of every type in one call and checks each entry against the record it came from,
// then the limits of the rule list, then the snapshot settings, which share the one SHOT command.
TEST_F(Anls_Gate, rulesAndSnapshots) {
    for (bool ep : {false, true}) {
        VideoAnalyser* a = startGate(ep);
        ASSERT_NE(a, nullptr);
        // One point more than the 30 a region holds, and 30 truck types where 24 are sent.
        std::vector<AlgPoint> pts(31, AlgPoint{7, 8});
        std::vector<uint32_t> trucks(30, 35);
        trucks[0] = 36;  // the application's 36 is the algorithm's 35; its 35 is the algorithm's 0
        // What is expected for one record. Sensitivity, snap and params are the values that must
        // appear in the sent entry, not inputs; the record bytes are filled in below.
        struct Rule {
            int type;
            int alg;  // 0: not sent
            int sens, snap;
            std::vector<uint8_t> params = {};  // the entry's first parameter bytes (offset 8)
        };
        std::vector<Rule> rules = {{39, 9, 7, 76},
                                   {39, 9, 5, 76},
                                   {39, 9, 0, 76},
                                   {41, 7, 33, 56},
                                   {43, 10, ep ? 0 : 77, 78},
                                   {37, ep ? 0 : 23, 0, 60, {34, 35, 36, 37, 56, 57}},
                                   {46, ep ? 6 : 0, 0, 76},
                                   {86, 22, 0, 0},
                                   {54, 17, 0, 47},
                                   {34, 5, 0, 61, {56, 0}},
                                   {48, 15, 0, 0, {33, 35, 36, 0}},
                                   {49, 16, 0, 0, {34, 35, 37, 0}},
                                   {70, ep ? 0 : 21, 0, 60, {56, 0}},
                                   {79, 19, 67, 66},
                                   {42, 8, 33, 56},
                                   {50, 13, 0, 76},
                                   {52, 12, 0, 76},
                                   {57, 11, 0, 63},
                                   {38, ep ? 20 : 0, 0, 76},
                                   {58, ep ? 14 : 0, 0, 76},
                                   {99, 0, 0, 0}};
        auto r = ruleBlocks(rules.size(), 0);
        for (size_t k = 0; k < rules.size(); ++k) {
            uint8_t* rb = r.data() + 512 * k;
            // Each of these bytes holds its own offset, so an expected value names the byte it was
            // read from: snap 76 comes from byte 76, sensitivity 33 from byte 33. The fields
            // written after this loop replace the pattern at their own places.
            for (int i = 32; i < 100; ++i) rb[i] = static_cast<uint8_t>(i);
            rb[2] = static_cast<uint8_t>(rules[k].type);
            rb[12] = 0x5f;
            // crossing lane: 3 -> 7, 12 -> 5, 10 (the top of the scale) -> 0
            if (k < 3) rb[56] = k == 0 ? 3 : (k == 1 ? 12 : 10);
            // The count and the array pointer stand apart in the record. The 31 announced here are
            // cut to 30 when rule 46 is checked.
            anls::writeAt<uint32_t>(rb, 40, 31);
            if (rules[k].type == 46) anls::writeAt<uint32_t>(rb, 44, 0);  // after the count
            anls::writeAt<const void*>(rb, 48, pts.data());
            anls::writeAt<const void*>(rb, 104, trucks.data());
            anls::writeAt<uint16_t>(rb, 112, 0x105);  // 261 types announced: the 16-bit count
        }
        m_log.clear();
        ASSERT_EQ(a->setRuleConfig(a, static_cast<uint32_t>(rules.size()), r.data()), 0);
        auto b = last(T('I', 'S', 'E', 'T'));
        ASSERT_EQ(b.size(), sizeof(GateRuleBody));
        size_t e = 0;
        for (size_t k = 0; k < rules.size(); ++k) {
            const Rule& rule = rules[k];
            if (rule.alg == 0) continue;
            // Entries are 132 bytes behind a 4-byte count and lie close together: a skipped rule
            // leaves no gap. Type 86 is record 7, but one of 37 and 46 is skipped before it in
            // either variant, so it becomes entry 6 at byte 4 + 132 * 6 = 796 and still carries
            // rule id 8.
            size_t o = 4 + 132 * e++;
            EXPECT_EQ(b[o + 0], 1) << int(rule.type);      // enabled
            EXPECT_EQ(b[o + 1], k + 1) << int(rule.type);  // rule id
            EXPECT_EQ(b[o + 2], rule.alg) << int(rule.type);
            EXPECT_EQ(b[o + 3], 32);
            EXPECT_EQ(b[o + 4], 0x5f);
            EXPECT_EQ(b[o + 5], rule.sens) << int(rule.type);
            EXPECT_EQ(b[o + 7], rule.snap == 0 ? 0 : rule.snap) << int(rule.type);
            for (size_t i = 0; i < rule.params.size(); ++i)
                EXPECT_EQ(b[o + 8 + i], rule.params[i]) << int(rule.type) << " byte " << i;
            if (rule.type == 46) {
                // The count at 8 and 30 points of 4 bytes from 12 on fill the entry to its last
                // byte, 12 + 120 = 132. The y read next is its final value, so a 31st point would
                // run into the following entry.
                EXPECT_EQ(at<uint32_t>(b, o + 8), 30u);
                EXPECT_EQ(at<int16_t>(b, o + 12 + 4 * 29 + 2), 8);
            }
            if (rule.type == 86) {
                EXPECT_EQ(at<uint16_t>(b, o + 8), 99u);
                // The 261 announced types are cut to 24. Had only the low byte of the count been
                // read, this would be 5.
                EXPECT_EQ(at<uint16_t>(b, o + 10), 24u);
                EXPECT_EQ(at<uint16_t>(b, o + 12), 35u);
                EXPECT_EQ(at<uint16_t>(b, o + 14), 0u);
            }
            if (rule.type == 54) {
                EXPECT_EQ(at<uint16_t>(b, o + 8), 33u);
                // Record bytes 34 and 35 read as one 16-bit value, low byte first.
                EXPECT_EQ(at<uint16_t>(b, o + 10), 34u + 35u * 256u);
                // Just the two ends of this run are compared, because record bytes 40 to 43 hold
                // the point count here and not their own offset.
                EXPECT_EQ(b[o + 8 + 4], 39);
                EXPECT_EQ(b[o + 8 + 11], 46);
            }
        }
        // Of the 21 records the gate skips 46, 38, 58 and 99 and sends 17; the ep skips 37, 70 and
        // 99 and sends 18.
        EXPECT_EQ(at<uint32_t>(b, 0), e);
        // A crossing-lane value is turned round as 10 minus itself; 12 lies off that scale, so it
        // is logged and the middle value 5 is sent.
        EXPECT_EQ(m_log.count("invalid trafficCrossLane sensitivity:12."), 1);
        EXPECT_EQ(m_log.count("Wrong rule type(99)"), 1);
        // the skipped last record leaves nothing behind the accepted entries
        EXPECT_TRUE(std::all_of(b.begin() + static_cast<std::ptrdiff_t>(4 + 132 * e), b.end(),
                                [](uint8_t c) { return c == 0; }));
        const size_t sets = wf().commands(T('I', 'S', 'E', 'T')).size();
        EXPECT_EQ(service(a)->setRuleConfig(service(a), 1, nullptr), -1);  // no array
        EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), sets);
        auto many = ruleBlocks(61, 34);
        // Too many rules are refused as a whole, not cut to the 60 that fit.
        EXPECT_EQ(a->setRuleConfig(a, 61, many.data()), -1);
        ASSERT_EQ(a->setRuleConfig(a, 60, many.data()), 0);  // the body's whole room
        EXPECT_EQ(at<uint32_t>(last(T('I', 'S', 'E', 'T'), sets + 1), 0), 60u);
        // A null array is fine when the count is 0. The command still goes out with a count of 0,
        // and it is the third one: the refused calls in between sent nothing.
        ASSERT_EQ(a->setRuleConfig(a, 0, nullptr), 0);
        b = last(T('I', 'S', 'E', 'T'), 3);
        EXPECT_EQ(at<uint32_t>(b, 0), 0u);

        // The gate takes 34, 49 and 70; the ep takes 34 and 38, as it has no type for 70 and no
        // snapshots for 49. Type 1 is skipped by both. So the second entry is 49 with -2 on the
        // gate and 38 with 4 on the ep, and the negative count passes through unchanged.
        SnapTimesRecord times[] = {{34, 3}, {49, -2}, {70, 1}, {38, 4}, {1, 1}};
        ASSERT_EQ(a->setTrafficSnapTimes(a, 5, times), 0);
        b = last(T('S', 'H', 'O', 'T'));
        // A 4-byte count and 60 entries of 60 bytes. In an entry the number of snapshots is at 0,
        // the rule id at 57 and the algorithm's type at 58.
        ASSERT_EQ(b.size(), 3604u);
        EXPECT_EQ(at<uint32_t>(b, 0), ep ? 2u : 3u);
        EXPECT_EQ(b[4 + 58], 5);
        EXPECT_EQ(at<int32_t>(b, 4 + 60), ep ? 4 : -2);
        EXPECT_EQ(b[4 + 60 + 58], ep ? 20 : 16);  // ep: no snapshots for under-speed
        EXPECT_EQ(a->setTrafficSnapTimes(a, 1, nullptr), -1);
        // When no record is left after skipping, the call fails instead of sending an empty
        // command, unlike an empty rule list.
        SnapTimesRecord none[] = {{1, 1}};
        EXPECT_EQ(a->setTrafficSnapTimes(a, 1, none), -1);
        EXPECT_EQ(m_log.count("Shot Param Sets Num 0!"), 1);
        std::vector<SnapShotConfigRecord> cfg(2);
        cfg[0].ruleType = 48, cfg[0].total = 2, cfg[0].ruleId = 9;
        // One type that both variants take and one that belongs to the running variant alone: 58
        // becomes 14 on the ep, 37 becomes 23 on the gate.
        cfg[1].ruleType = ep ? 58 : 37, cfg[1].total = 1, cfg[1].ruleId = 4;
        ASSERT_EQ(a->setSnapShotConfig(a, 2, cfg.data()), 0);
        b = last(T('S', 'H', 'O', 'T'), 2);
        EXPECT_EQ(at<uint32_t>(b, 0), 2u);
        EXPECT_EQ(at<int32_t>(b, 4), 2);
        EXPECT_EQ(b[4 + 57], 9);
        EXPECT_EQ(b[4 + 58], 15);
        EXPECT_EQ(b[4 + 60 + 58], ep ? 14 : 23);
        std::vector<SnapShotConfigRecord> big(61);
        for (auto& c : big) c.ruleType = 48, c.total = 1;
        // 60 settings fill the body; 61 snapshot counts are cut to the 60 entries.
        size_t shots = wf().commands(T('S', 'H', 'O', 'T')).size();
        ASSERT_EQ(a->setSnapShotConfig(a, 60, big.data()), 0);
        EXPECT_EQ(at<uint32_t>(last(T('S', 'H', 'O', 'T'), shots + 1), 0), 60u);
        std::vector<SnapTimesRecord> counts(61, SnapTimesRecord{34, 1});
        ASSERT_EQ(a->setTrafficSnapTimes(a, 61, counts.data()), 0);
        EXPECT_EQ(at<uint32_t>(last(T('S', 'H', 'O', 'T'), shots + 2), 0), 60u);
        shots = wf().commands(T('S', 'H', 'O', 'T')).size();
        // The two calls treat 61 records differently though they fill the same body: snapshot
        // counts are cut to 60, settings are refused.
        EXPECT_EQ(a->setSnapShotConfig(a, 61, big.data()), -1);
        std::vector<SnapShotConfigRecord> unknown(2);  // no type the service takes
        EXPECT_EQ(a->setSnapShotConfig(a, 2, unknown.data()), -1);
        EXPECT_EQ(wf().commands(T('S', 'H', 'O', 'T')).size(), shots);
        TearDown();
        SetUp();
    }
}

// Result section 0 of the gate design, built by the test from the reading-side layout.
struct GateBlock {
    // add() collects alarms, section() writes them out behind the head. Tests may change the head
    // in between, but section() sets its counts, lengths, frameSeq and mark afresh each time.
    GateResultHead head{};
    std::vector<GateAlarm> alarms;
    std::vector<uint8_t> extra;
    // Ids follow the order of adding: objects 100, 101, 102 and rules 1, 2, 3. The returned
    // reference holds until the next add, which may move the vector's contents.
    GateAlarm& add(uint32_t objType, uint32_t algType, bool plate) {
        GateAlarm a{};
        a.ruleId = static_cast<uint32_t>(alarms.size() + 1);
        a.algType = algType;
        a.indexInGroup = 1;
        a.byte3 = 6;
        a.mark = 2;
        a.objId = static_cast<uint32_t>(100 + alarms.size());
        a.objType = objType;
        a.left = 10, a.top = 20, a.right = 110, a.bottom = 220;
        a.state = 2;
        // One word with two uses: 3 goes with a vehicle that has a plate, while 45 comes back as
        // the speed of the non-motor object.
        a.plateOrSpeed = plate ? 3 : 45;
        a.nonMotorType = 4;
        a.riders = 2;
        a.modelYear = 3;
        a.colour = 0x302010;
        a.speed = 66;
        a.cx = 60, a.cy = 120;
        // Nine parts are announced where the record has room for eight, so that the reader's own
        // limit is put to the test.
        a.partNum = 9;
        // The last value of each part is its index, which shows later that the eighth part really
        // is the eighth.
        for (int i = 0; i < 8; ++i) a.parts[i] = GatePart{3, 1, 2, 3, static_cast<int16_t>(i)};
        for (int i = 0; i < 8; ++i) a.boxes[i] = static_cast<int16_t>(i + 1);
        a.beltValid = 1, a.beltMask = 2, a.smokeValid = 1, a.smokeMask = 2, a.callValid = 3,
        a.callMask = 1;
        a.shadeValid = 5, a.shadeMask = 2;
        a.plateType = 2, a.plateColour = 2, a.plateEncoding = 1;
        a.plateCx = 50, a.plateCy = 200, a.plateW = 21, a.plateH = 8;
        std::memcpy(a.plateText, "AB12345", 7);
        std::memcpy(a.plateCountry, "CN", 2);
        alarms.push_back(a);
        return alarms.back();
    }
    // A non-zero argument announces a number of events other than the alarms present; 0 announces
    // the true one.
    std::vector<uint8_t> section(uint32_t announced = 0) {
        head.eventNum = announced != 0 ? announced : static_cast<uint32_t>(alarms.size());
        head.frameSeq = 4321;
        head.mark = 1;
        head.extraLen = static_cast<uint32_t>(extra.size());
        // Counts the alarms and the extra bytes behind them, but not the head.
        head.dataLen = static_cast<uint32_t>(sizeof(GateAlarm) * alarms.size() + extra.size());
        std::vector<uint8_t> s(sizeof head);
        std::memcpy(s.data(), &head, sizeof head);
        for (const GateAlarm& a : alarms) {
            const auto* p = reinterpret_cast<const uint8_t*>(&a);
            s.insert(s.end(), p, p + sizeof a);
        }
        s.insert(s.end(), extra.begin(), extra.end());
        return s;
    }
};

// Follows one block through the scripted workflow in detail, then feeds further blocks straight in
// for the limits and broken lengths.
TEST_F(Anls_Gate, resultsIntoPackets) {
    for (bool ep : {false, true}) {
        m_log.clear();
        VideoAnalyser* a = startGate(ep);
        ASSERT_NE(a, nullptr);
        VideoAnalysePacket p{};
        flags(a) = 0;
        ASSERT_EQ(a->getPacket(a, &p), 0);  // nothing yet: 0 and no flag
        EXPECT_EQ(flags(a), 0u);

        GateBlock blk;
        blk.add(ANLS_OBJ_VEHICLE, 5, true);
        blk.add(ANLS_OBJ_NON_MOTOR, 25, false);
        blk.add(ANLS_OBJ_VEHICLE, ep ? 20 : 18, true);
        // Six lanes are announced while the packet keeps four.
        blk.head.laneNum = 6;
        // Distinct words, so each can be recognised in the packet. The seventh is the bit pattern
        // of the float 1.0 and is copied as bits; 8 and 9 are converted from whole numbers to 8.0
        // and 9.0, and the final 2 comes out multiplied by 100 as 200.
        for (auto& l : blk.head.lanes) l = TrafficLaneWords{{3, 4, 5, 6, 7, 8, 0x3f800000u, 9, 2}};
        // Through the whole road: the scripted row sends the block, the analyser hands it over.
        wf().pushBlock(makeBlock({{0, blk.section()}}));
        // The block arrives on its own time, and getPacket answers 0 even when there is nothing to
        // hand out, so the result pointer is what tells that it has come.
        ASSERT_TRUE(waitFor([&] {
            a->getPacket(a, &p);
            return p.resultData != nullptr;
        }));
        EXPECT_EQ(flags(a), ANLS_PACKET_NRT);  // events without extra data: bit 1 only
        EXPECT_EQ(p.frameSeq, 4321u);
        EXPECT_EQ(p.snapFlag, 1);
        ASSERT_EQ(p.eventNum, 3u);
        // Both vehicles bring a plate object of their own and the non-motor has none: 2 + 1 + 2.
        // The order is vehicle, plate, non-motor, vehicle, plate.
        ASSERT_EQ(p.objectNum, 5u);
        const VideoAnalyseEvent& e0 = p.events[0];
        EXPECT_EQ(e0.ruleType, 34);
        EXPECT_EQ(e0.svc3, 6);
        EXPECT_EQ(e0.eventKind, 2);
        ASSERT_EQ(e0.objNumOfEvent, 2u);
        EXPECT_EQ(e0.objIds[0], 100u);
        // A plate gets its vehicle's id plus 3000000, which ties the two together without a number
        // of its own.
        EXPECT_EQ(e0.objIds[1], 100u + 3000000u);
        EXPECT_EQ(p.events[1].ruleType, 34);  // type 25 is not known
        EXPECT_EQ(p.events[2].ruleType, ep ? 38 : 65);
        const VideoAnalyseObject& v = p.objects[0];
        const VideoAnalyseObject& pl = p.objects[1];
        EXPECT_EQ(v.kind, 2);
        EXPECT_EQ(v.released, 4);
        EXPECT_EQ(v.cx, 60);
        EXPECT_EQ(v.id, 100u);  // the vehicle id in both id words
        EXPECT_EQ(v.relatedId, 100u);
        EXPECT_EQ(anls::readAt<uint8_t>(&v, anls::kObjSpeed), 66);
        EXPECT_EQ(anls::readAt<uint16_t>(&v, anls::kObjColour), 0x2010);
        EXPECT_EQ(anls::readAt<uint8_t>(&v, anls::kObjColour + 2), 0x30);
        const uint8_t* vex = v.attr->bytes;
        EXPECT_EQ(anls::readAt<uint16_t>(vex, anls::kExModelYear), 3u);
        // From here on the vehicle's parts, boxes, shade and belt values are filled by the gate
        // and stay zero on the ep.
        EXPECT_EQ(vex[anls::kExPartNum], ep ? 0 : 8);  // 9 parts: 8 kept; ep has none
        EXPECT_EQ(anls::readAt<int32_t>(vex, anls::kExBoxes), ep ? 0 : 1);
        // The eight 16-bit box values 1 to 8 are widened to 32 bits, so the last one stands at 7 *
        // 4 = 28.
        EXPECT_EQ(anls::readAt<int32_t>(vex, anls::kExBoxes + 28), ep ? 0 : 8);
        // Four two-bit fields in one byte: smoke valid 1, smoke mask 2, call valid 3, call mask 1,
        // from the low bits up. Together they make 1 + 8 + 48 + 64 = 121.
        EXPECT_EQ(vex[anls::kExPacked], ep ? 0 : (1 | (2 << 2) | (3 << 4) | (1 << 6)));
        // The alarm carries 5 here: any value other than 0 is expected to come out as plain 1.
        EXPECT_EQ(vex[anls::kExShadeValid], ep ? 0 : 1);
        EXPECT_EQ(vex[anls::kExBelt], ep ? 0 : 1);
        EXPECT_EQ(vex[anls::kExBelt + 1], ep ? 0 : 2);
        if (!ep) {
            // The extension record holds a pointer to the parts, which lie 64 bytes apart; the
            // eighth is looked at.
            const uint8_t* parts = anls::readAt<const uint8_t*>(vex, anls::kExParts);
            // Each part: its box widened to 32 bits, then its converted position (3 -> 4).
            const int32_t item[] = {1, 2, 3, 7, 4};
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(anls::readAt<int32_t>(parts + 64 * 7, 4 * i), item[i]) << i;
        }
        EXPECT_EQ(pl.kind, 5);
        EXPECT_EQ(pl.id, 3000100u);
        EXPECT_EQ(pl.relatedId, 100u);
        // The plate's box is built from its centre and size with whole-number halves: 21 / 2 = 10
        // gives 50 - 10 and 50 + 10, and 8 / 2 = 4 gives 196 and 204.
        EXPECT_EQ(pl.x1, 40);
        EXPECT_EQ(pl.x2, 60);
        EXPECT_EQ(pl.y1, 196);
        EXPECT_EQ(pl.y2, 204);
        EXPECT_STREQ(pl.text, "AB12345");
        EXPECT_EQ(anls::readAt<uint8_t>(&pl, anls::kObjEncoding), 1);
        const uint8_t* pex = pl.attr->bytes;
        EXPECT_STREQ(anls::readAt<const char*>(pex, anls::kExPlateCountry), "CN");
        EXPECT_EQ(pex[anls::kExPlateBelt], ep ? 0 : 1);
        // The plate object repeats its vehicle's belt, smoke and call values and boxes, so the two
        // records have to agree in both variants.
        EXPECT_EQ(pex[anls::kExPlateBelt + 1], vex[anls::kExBelt + 1]);
        EXPECT_EQ(pex[anls::kExPlatePacked], vex[anls::kExPacked]);  // the smoke and call bits
        EXPECT_EQ(anls::readAt<int32_t>(pex, anls::kExPlateBoxes), ep ? 0 : 1);
        EXPECT_EQ(anls::readAt<int32_t>(pex, anls::kExPlateBoxes + 28), ep ? 0 : 8);
        EXPECT_NE(p.objects[4].text, pl.text);  // each plate its own text record
        const VideoAnalyseObject& nm = p.objects[2];
        EXPECT_EQ(nm.kind, 17);
        EXPECT_EQ(nm.cx, 60);
        EXPECT_EQ(nm.cy, 120);  // the box's midpoints: (20 + 220) / 2
        EXPECT_EQ(nm.y2, 220);
        EXPECT_EQ(anls::readAt<uint8_t>(&nm, anls::kObjSpeed), 45);
        EXPECT_EQ(nm.attr->bytes[anls::kExNmRiders], 2);
        EXPECT_EQ(anls::readAt<uint32_t>(nm.attr->bytes, anls::kExNmType), 4u);
        // Helmet code 3: field 10 in bits 6-9 of the attribute word, hat kind 2.
        EXPECT_EQ(anls::readAt<uint16_t>(nm.attr->bytes, anls::kExNmHatWord), 10u << 6);
        EXPECT_EQ(nm.attr->bytes[anls::kExNmHatKind], 2);
        EXPECT_EQ(p.listNum, 4u);  // 6 lane records: 4
        // The fourth and last lane kept; records are 128 bytes apart.
        const auto* lane = static_cast<const uint8_t*>(p.listB) + 128 * 3;
        EXPECT_EQ(lane[0], 34);
        EXPECT_EQ(lane[32], 3);
        EXPECT_EQ(lane[81], 4);
        EXPECT_EQ(anls::readAt<uint32_t>(lane, 116), 6u);
        EXPECT_EQ(anls::readAt<uint32_t>(lane, 52), 200u);
        EXPECT_FLOAT_EQ(anls::readAt<float>(lane, 56), 8.0f);
        EXPECT_FLOAT_EQ(anls::readAt<float>(lane, 60), 1.0f);
        EXPECT_EQ(anls::readAt<uint32_t>(lane, 36), 5u);
        EXPECT_FLOAT_EQ(anls::readAt<float>(lane, 68), 9.0f);
        EXPECT_EQ(anls::readAt<uint32_t>(lane, 72), 7u);
        EXPECT_EQ(m_log.count("unknown inRuleType:25 ?"), 1);
        // Cleared first, as the pointer left from the earlier packet would otherwise hide that
        // nothing was copied.
        p = VideoAnalysePacket{};
        ASSERT_EQ(a->getPacket(a, &p), 0);  // a second getPacket copies nothing
        EXPECT_EQ(p.resultData, nullptr);

        // Events are capped at 32 and extra data at 8192 bytes. With 30 events announced but 2
        // present, the 2 are kept. Events raise the NRT flag and extra data raises the RT flag,
        // each without the other.
        struct Case {
            uint32_t events, announced, extra;
            uint32_t wantEvents, wantExtra, wantFlags;
        } cases[] = {
            {40, 40, 0, 32, 0, ANLS_PACKET_NRT},
            {0, 0, 100, 0, 100, ANLS_PACKET_RT},
            {2, 30, 0, 2, 0, ANLS_PACKET_NRT},
            {1, 1, 9000, 1, 8192, ANLS_PACKET_RT | ANLS_PACKET_NRT},
        };
        for (const Case& c : cases) {
            GateBlock g;
            // Plates on every second vehicle, so the full block of 40 mixes events of one and of
            // two objects.
            for (uint32_t i = 0; i < c.events; ++i) g.add(ANLS_OBJ_VEHICLE, 7, i % 2 == 0);
            g.extra.assign(c.extra, 0x7e);
            flags(a) = 0;
            ASSERT_EQ(feed(a, fmmBody({{0, g.section(c.announced)}})), 0);
            ASSERT_EQ(a->getPacket(a, &p), 0);
            EXPECT_EQ(p.eventNum, c.wantEvents);
            EXPECT_EQ(p.dataALen, c.wantExtra);
            EXPECT_EQ(flags(a), c.wantFlags);
        }
        // Extra data announced beyond the section: dropped, the events kept.
        GateBlock g;
        g.add(ANLS_OBJ_VEHICLE, 7, false);
        auto sec = g.section();
        // Overwrites the first two words of the head with lengths far beyond the few bytes that
        // follow, while the event count stays true.
        anls::writeAt<uint32_t>(sec.data(), 0, 100000);
        anls::writeAt<uint32_t>(sec.data(), 4, 500);
        ASSERT_EQ(feed(a, fmmBody({{0, sec}})), 0);
        ASSERT_EQ(a->getPacket(a, &p), 0);
        EXPECT_EQ(p.eventNum, 1u);
        EXPECT_EQ(p.dataALen, 0u);
        // Section 0 twice in one block: the last one is the result.
        GateBlock first, second;
        // The two sections hold one and two alarms, so the number of events tells which of them
        // was used.
        first.add(ANLS_OBJ_VEHICLE, 7, false);
        second.add(ANLS_OBJ_VEHICLE, 7, false);
        second.add(ANLS_OBJ_NON_MOTOR, 7, false);
        ASSERT_EQ(feed(a, fmmBody({{0, first.section()}, {0, second.section()}})), 0);
        ASSERT_EQ(a->getPacket(a, &p), 0);
        EXPECT_EQ(p.eventNum, 2u);
        // Comes last in the round because this path is fatal to the analyser; the next variant
        // begins with a new one.
        EXPECT_EQ(feed(a, fmmBody({{1, sec}})), -1);  // no section 0: fatal
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace anlstest
