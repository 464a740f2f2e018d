// The parking service on the real core with a scripted parking workflow (row 9, written from the
// reading side of its commands): its command bodies, and alarm and linked-track records into
// events.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/anls/ModuleRecords.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/park_service.h"
#include "app/anls/test/SceneSvcSupport.h"
#include "app/dsp/IvfInternal.h"

namespace anlstest {
namespace {

using namespace Zorvan::Intelli;

// Shares one scene fixture among the parking tests; each test starts its own analyser through
// startPark and talks to the scripted workflow through the inherited helpers.
class Anls_Park : public SceneSvc {
protected:
    // 26 is the scene type that the direct setScene calls below pass as well. Starting the scene
    // already sends one ISCE command, so a test that sets the scene again has to look at the
    // second one. A failed start gives nullptr, which every test asserts against before it goes
    // on.
    VideoAnalyser* startPark() { return startScene("videoAnalyseSceneSDTraffic", 26, "Park", 9); }
};

// Each block below makes the calls for one kind of command, then reads the recorded body at fixed
// byte offsets. Refused calls are mixed in, and the command count afterwards proves that they sent
// nothing.
TEST_F(Anls_Park, settingsCommands) {
    VideoAnalyser* a = startPark();
    ASSERT_NE(a, nullptr);
    // Module thresholds: percent x 19 / 100, at least 1; plate 0 -> 9; vehicle type only with the
    // filter.
    struct Mode {
        uint8_t plate, veh, filter;
        // With the filter off, the vehicle threshold goes out as 0 whatever was asked: 50 here and
        // 10 in the last row both give 0, not the minimum of 1. Integer division does the scaling:
        // 50 x 19 / 100 = 9, 100 gives 19, and 3 gives 0, which is raised to 1.
        uint8_t want[3];
    } modes[] = {{0, 50, 0, {9, 0, 0}},
                 {50, 50, 1, {9, 9, 1}},
                 {3, 3, 1, {1, 1, 1}},
                 {100, 10, 0, {19, 0, 0}}};
    // Counts the commands that were accepted. It picks the matching body out of the recorded ones
    // and, after the refused calls, is the total that must not have grown.
    size_t sent = 0;
    for (const Mode& c : modes) {
        ModuleExStruct m{};
        m.plateConfidenceThresh = c.plate;
        m.vehTypeConfidenceThresh = c.veh;
        m.filterYellowPlateSmallCar = c.filter;
        ASSERT_EQ(a->videoanalyserEx->setModuleConfigEx(a, 1, &m), 0);
        auto b = last(T('M', 'O', 'D', 'E'), ++sent);
        ASSERT_EQ(b.size(), 4u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(b[i], c.want[i]) << int(c.plate) << " " << i;
    }
    EXPECT_EQ(a->videoanalyserEx->setModuleConfigEx(a, 0, nullptr), -1);
    ModuleExStruct given{};
    EXPECT_EQ(a->videoanalyserEx->setModuleConfigEx(a, 0, &given), -1);  // no count: nothing
    EXPECT_EQ(wf().commands(T('M', 'O', 'D', 'E')).size(), sent);

    // Linked tracking: state 1..10 with non-zero ids.
    struct Track {
        // The last field is the algorithm type expected in the body: 155 gives 5, 98 gives 6, 33
        // gives 9. These are the positions, counted from 1, in the appTypes table of
        // alarmsAndLinkedTracks. Type 77 is in no table, yet the request is not refused: it goes
        // out with 0.
        uint16_t state;
        uint32_t obj;
        uint8_t type;
        int rc;
        uint32_t alg;
    } tracks[] = {{10, 5, 155, 0, 5}, {11, 5, 36, -1, 0}, {3, 0, 36, -1, 0}, {1, 5, 77, 0, 0},
                  {0, 5, 36, -1, 0},  {2, 6, 98, 0, 6},   {2, 6, 33, 0, 9}};
    sent = 0;
    for (const Track& c : tracks) {
        TrafficTrackRequest r{};
        r.trackState = c.state, r.objId = c.obj, r.ruleId = 2, r.indexInGroup = 3,
        r.ruleType = c.type;
        // The 24 characters are copied without a terminator. In the body the uuid has bytes 20 to
        // 43, so 23 characters arrive and the last byte stays 0; the closing "n" is the one lost.
        std::memcpy(r.uuid, "0123456789abcdefghijklmn", sizeof r.uuid);
        EXPECT_EQ(a->setGangedTrackState(a, &r), c.rc);
        // A refused request must not advance the counter, or the next accepted one would be looked
        // up one command too far.
        if (c.rc != 0) continue;
        auto b = last(T('S', 'G', 'T', 'S'), ++sent);
        ASSERT_EQ(b.size(), 44u);
        EXPECT_EQ(at<uint32_t>(b, 0), c.obj);
        EXPECT_EQ(at<uint32_t>(b, 4), 2u);   // rule id
        EXPECT_EQ(at<uint32_t>(b, 12), 3u);  // index in group
        EXPECT_EQ(at<uint32_t>(b, 8), c.alg);
        EXPECT_EQ(at<uint32_t>(b, 16), c.state);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 20)),
                  "0123456789abcdefghijklm");
    }
    // A zero index in group or rule id is no track either.
    for (int zero = 0; zero < 2; ++zero) {
        TrafficTrackRequest r{};
        // The first round clears the rule id and keeps the index at 1, the second keeps rule id 2
        // and clears the index, so each refusal has one cause.
        r.trackState = 2, r.objId = 5, r.ruleId = zero == 0 ? 0 : 2,
        r.indexInGroup = zero == 0 ? 1 : 0, r.ruleType = 36;
        EXPECT_EQ(a->setGangedTrackState(a, &r), -1) << zero;
    }
    EXPECT_EQ(wf().commands(T('S', 'G', 'T', 'S')).size(), sent);

    // Parking rules: 36 with its region, 155 without, others skipped; 31 points refuse all.
    std::vector<AlgPoint> pts(31, AlgPoint{9, 10});
    // Rule records are 512 bytes apart with the rule type in byte 2. The first stays 36, the
    // second becomes 155 and the third 34, which is the one to be skipped.
    auto rules = ruleBlocks(3, 36);
    rules[512 * 1 + 2] = 155;
    rules[512 * 2 + 2] = 34;
    for (int k = 0; k < 3; ++k) {
        anls::writeAt<uint32_t>(rules.data() + 512 * k, PARK_RULE_REGION_NUM, 4);
        // The record holds a pointer to the points, not the points themselves, so pts has to stay
        // alive and must not be resized while the rules are in use.
        anls::writeAt<const void*>(rules.data() + 512 * k, PARK_RULE_REGION_PTS, pts.data());
        rules[512 * k + PARK_RULE_SENSITIVITY] = 6;
        rules[512 * k + 12] = 0x33;
    }
    // Both switches are set in the first record alone; the zero checked in the second entry shows
    // that a switch does not spill over into its neighbour.
    rules[PARK_RULE_NO_ZOOM] = 1;
    rules[PARK_RULE_OCCLUSION] = 1;
    ASSERT_EQ(a->setRuleConfig(a, 3, rules.data()), 0);
    auto b = last(T('I', 'S', 'E', 'T'));
    // The body has a fixed size however many rules are used: a 4 byte count and room for 18
    // entries of 136 bytes, 4 + 18 x 136 = 2452.
    ASSERT_EQ(b.size(), 2452u);
    EXPECT_EQ(at<uint32_t>(b, 0), 2u);
    // Byte 2 of an entry is the algorithm type, not the application's rule type: 36 becomes 1 and,
    // in the next entry, 155 becomes 5.
    EXPECT_EQ(b[4 + 2], 1);
    EXPECT_EQ(b[4 + 3], 6);
    EXPECT_EQ(b[4 + 4], 1);  // no zoom
    EXPECT_EQ(b[4 + 6], 0x33);
    EXPECT_EQ(b[4 + 7], 1);  // capture when occluded
    EXPECT_EQ(b[4 + 136 + 7], 0);
    EXPECT_EQ(at<uint32_t>(b, 4 + 8), 4u);
    EXPECT_EQ(b[4 + 136 + 2], 5);
    // The 155 record was given four points like the others, but its entry announces none.
    EXPECT_EQ(at<uint32_t>(b, 4 + 136 + 8), 0u);
    // One region with too many points in the first record refuses the whole call, although the 155
    // record behind it would be fine.
    anls::writeAt<uint32_t>(rules.data(), PARK_RULE_REGION_NUM, 31);
    EXPECT_EQ(a->setRuleConfig(a, 3, rules.data()), -1);
    EXPECT_EQ(m_log.count("pointNumber 31"), 1);
    // 19 records are one more than the 18 entries the body has room for. The count of ISET
    // commands stays at 1 after both refusals.
    auto many = ruleBlocks(19, 36);
    EXPECT_EQ(a->setRuleConfig(a, 19, many.data()), -1);
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), 1u);
    // Result-only types (98, 99, 65, 33) are no parking rules: skipped, not counted.
    auto roadBlock = ruleBlocks(2, 98);
    roadBlock[512 + 2] = 33;
    ASSERT_EQ(a->setRuleConfig(a, 2, roadBlock.data()), 0);
    // A call whose rules are all skipped still succeeds and still sends its command, with a count
    // of 0.
    EXPECT_EQ(at<uint32_t>(last(T('I', 'S', 'E', 'T'), 2), 0), 0u);
    EXPECT_EQ(m_log.count("Wrong rule type(98)"), 1);
    EXPECT_EQ(m_log.count("Wrong rule type(33)"), 1);

    // Snapshot settings: shot types 0, 1, 2 -> 1, 2, 3; at most 10 shots; percent / 10.
    uint32_t types[12] = {0, 1, 2, 7, 0, 0, 0, 0, 0, 0, 1, 1};
    uint32_t intervals[12] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};
    std::vector<SnapShotConfigRecord> cfg(2);
    cfg[0].ruleType = 84, cfg[0].total = 12, cfg[0].shotTypes = types,
    cfg[0].shotIntervals = intervals;
    cfg[0].percent = 75, cfg[0].ruleId = 3, cfg[0].extra = 2, cfg[0].snapMode = 1;
    cfg[1].ruleType = 98;  // not a parking snapshot type
    // The call succeeds although one record is skipped and one shot type is unknown; the unknown
    // type is logged and leaves a 0 in its place.
    ASSERT_EQ(a->setSnapShotConfig(a, 2, cfg.data()), 0);
    b = last(T('S', 'H', 'O', 'T'));
    // A 4 byte count and room for 18 entries of 64 bytes: 4 + 18 x 64 = 1156.
    ASSERT_EQ(b.size(), 1156u);
    EXPECT_EQ(at<uint32_t>(b, 0), 1u);
    // The total goes out as given, 12, although the entry holds ten intervals and ten types. The
    // tenth interval, 1000, sits at 4 + 9 x 4 = 40 within the entry, and the types begin right
    // behind it at 44.
    EXPECT_EQ(at<int32_t>(b, 4), 12);
    EXPECT_EQ(at<uint32_t>(b, 4 + 4 + 36), 1000u);
    const uint8_t wantTypes[10] = {1, 2, 3, 0, 1, 1, 1, 1, 1, 1};
    for (int j = 0; j < 10; ++j) EXPECT_EQ(b[4 + 44 + j], wantTypes[j]) << j;
    EXPECT_EQ(b[4 + 54], 1);
    // 75 percent divided by 10 in integers gives 7.
    EXPECT_EQ(b[4 + 55], 7);
    EXPECT_EQ(b[4 + 56], 10);
    EXPECT_EQ(b[4 + 57], 3);
    // Rule type 84 as algorithm type 3. The byte before it happens to be 3 as well, but that one
    // is the rule id.
    EXPECT_EQ(b[4 + 58], 3);
    EXPECT_EQ(b[4 + 59], 2);
    EXPECT_EQ(m_log.count("Invall Shot Type(7)!"), 1);
    // Unlike rules, snapshot settings are refused when no record is left after skipping; no empty
    // command is sent.
    EXPECT_EQ(a->setSnapShotConfig(a, 1, &cfg[1]), -1);
    std::vector<SnapShotConfigRecord> tooMany(19);  // 18 records at most
    for (auto& r : tooMany) r.ruleType = 36;
    EXPECT_EQ(a->setSnapShotConfig(a, 19, tooMany.data()), -1);
    EXPECT_EQ(wf().commands(T('S', 'H', 'O', 'T')).size(), 1u);

    // User targets: 31 refused; the workflow's own answer code comes back.
    std::vector<ParkTargetRecord> targets(31);
    // The first target has every field set, to show the layout. The second has a target type
    // without snapshot data, the third an unterminated uuid and the fourth an unknown snapshot
    // type.
    targets[0].targetType = 2, targets[0].snapType = 1, targets[0].pan = 11,
    targets[0].indexInGroup = 4;
    targets[0].tilt = -12, targets[0].zoom = 13, targets[0].ruleId = 7, targets[0].taskType = 6;
    targets[0].x1 = -5, targets[0].y1 = 6, targets[0].x2 = 70000, targets[0].y2 = 80;
    std::snprintf(targets[0].uuid, sizeof targets[0].uuid, "%s", "uuid-of-target");
    targets[1].targetType = 1, targets[1].snapType = 1;
    std::snprintf(targets[1].uuid, sizeof targets[1].uuid, "%s", "not-sent");
    targets[1].indexInGroup = 8, targets[1].pan = 9;
    targets[2].targetType = 2, targets[2].snapType = 2;
    std::memcpy(targets[2].uuid, "abcdefghijklmnopqrstuvwx", sizeof targets[2].uuid);  // 24, open
    targets[3].targetType = 2, targets[3].snapType = 3;  // no such type: left 0
    EXPECT_EQ(a->setAnalyseObject(a, targets.data(), 31), -1);
    // The scripted answer does not keep the command from being recorded, so its body can still be
    // checked after the call has returned 5.
    wf().answer(T('S', 'N', 'P', 'O'), 5);
    EXPECT_EQ(a->setAnalyseObject(a, targets.data(), 4), 5);
    EXPECT_EQ(m_log.count("ANLS_parkSetFollowObject fail"), 1);
    b = last(T('S', 'N', 'P', 'O'));
    // A 4 byte count and room for 30 targets of 60 bytes: 4 + 30 x 60 = 1804. That is why 31
    // targets are refused.
    ASSERT_EQ(b.size(), 1804u);
    EXPECT_EQ(at<uint32_t>(b, 0), 4u);
    // Snapshot types go out one higher than given, 1 as 2 and 2 as 3, which leaves 0 to mean that
    // none was set.
    EXPECT_EQ(b[4 + 16], 2);
    EXPECT_EQ(b[4 + 120 + 16], 3);
    // A uuid longer than its 22 bytes is cut to them: the two bytes before the group index stay 0.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 4 + 120 + 20), 22),
              "abcdefghijklmnopqrstuv");
    EXPECT_EQ(at<uint16_t>(b, 4 + 120 + 42), 0u);
    // The unknown snapshot type 3 is logged and sent as 0. The target itself is kept and still
    // counts among the four.
    EXPECT_EQ(b[4 + 180 + 16], 0);
    EXPECT_EQ(m_log.count("snap type 3 err\n"), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 4 + 20)), "uuid-of-target");
    EXPECT_EQ(at<uint32_t>(b, 4 + 44), 4u);
    EXPECT_EQ(at<int32_t>(b, 4 + 48), 11);
    EXPECT_EQ(at<int32_t>(b, 4 + 52), -12);
    EXPECT_EQ(at<int32_t>(b, 4 + 56), 13);
    EXPECT_EQ(at<uint32_t>(b, 4 + 0), 7u);
    EXPECT_EQ(at<int16_t>(b, 4 + 4), -5);
    EXPECT_EQ(at<int16_t>(b, 4 + 6), 6);
    // 70000 does not fit into 16 bits and wraps to 70000 - 65536 = 4464; the call does not refuse
    // or clamp it.
    EXPECT_EQ(at<int16_t>(b, 4 + 8), static_cast<int16_t>(70000));  // narrowed to 16 bits
    EXPECT_EQ(at<int16_t>(b, 4 + 10), 80);
    EXPECT_EQ(at<uint32_t>(b, 4 + 12), 2u);
    EXPECT_EQ(b[4 + 17], 6);  // task type
    EXPECT_EQ(at<uint32_t>(b, 4 + 60 + 12), 1u);
    EXPECT_EQ(b[4 + 60 + 16], 0);  // snapshot types only for target type 2
    // Neither uuid, group index nor PTZ of another target type goes out.
    EXPECT_EQ(b[4 + 60 + 20], 0);
    EXPECT_EQ(at<uint32_t>(b, 4 + 60 + 44), 0u);
    EXPECT_EQ(at<int32_t>(b, 4 + 60 + 48), 0);
    wf().answer(T('S', 'N', 'P', 'O'), 0);
    EXPECT_EQ(a->setAnalyseObject(a, targets.data(), 30), 0);  // 30 targets: the whole room
    EXPECT_EQ(at<uint32_t>(last(T('S', 'N', 'P', 'O'), 2), 0), 30u);
    // A count of 0 is accepted here even with a null pointer, and the empty command does go out,
    // so the workflow learns of the change.
    EXPECT_EQ(a->setAnalyseObject(a, nullptr, 0), 0);  // no targets: the user's choice cleared
    EXPECT_EQ(at<uint32_t>(last(T('S', 'N', 'P', 'O'), 3), 0), 0u);

    // Calibration: PTZ or object scale, refused without its PTZ record.
    TrafficPtzCalibration ptz{1920, 1080, 100, 200, 300, 7};
    CalibrateAreaStruct area{};
    EXPECT_EQ(a->setCalibrateArea(a, 1, &area), -1);
    area.extra = &ptz;
    EXPECT_EQ(a->setCalibrateArea(a, 0, &area), -1);  // an area must be counted
    // Method 0 sends the PTZ values 100, 200, 300 at offset 12. Method 1 sends the object scale 7
    // at that same offset, marked by a 1 at offset 0. Method 4 is accepted too, but sends just the
    // picture size, with zeros in both places.
    for (uint8_t method : {0, 1, 4}) {
        area.method = method;
        ASSERT_EQ(a->setCalibrateArea(a, 1, &area), 0);
    }
    // The list is read only after the third command has arrived; reading it earlier could find
    // fewer than three entries.
    ASSERT_TRUE(wf().waitCommand(T('S', 'C', 'A', 'L'), 3));
    auto cal = wf().commands(T('S', 'C', 'A', 'L'));
    ASSERT_EQ(cal.size(), 3u);
    EXPECT_EQ(at<int32_t>(cal[0].body, 12), 100);
    EXPECT_EQ(at<int32_t>(cal[0].body, 16), 200);
    EXPECT_EQ(at<int32_t>(cal[0].body, 20), 300);
    EXPECT_EQ(at<uint32_t>(cal[1].body, 0), 1u);
    EXPECT_EQ(at<int32_t>(cal[1].body, 12), 7);
    EXPECT_EQ(at<uint32_t>(cal[2].body, 0), 0u);
    EXPECT_EQ(at<int32_t>(cal[2].body, 12), 0);
    EXPECT_EQ(at<uint32_t>(cal[2].body, 4), 1920u);
    EXPECT_EQ(at<uint32_t>(cal[2].body, 8), 1080u);

    // Snapshot control, location control, detection switch.
    ParkSnapCtrl ctrl{2, {1, 2, 3, 4}, 1};
    ASSERT_EQ(a->setSDTrafficSnapCtrl(a, &ctrl), 0);
    b = last(T('S', 'N', 'C', 'T'));
    EXPECT_EQ(at<uint16_t>(b, 0), 2u);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[4], 3);
    EXPECT_EQ(b[5], 4);
    EXPECT_EQ(at<uint16_t>(b, 6), 2u);
    // The values just below and just above the accepted commands 1 and 2.
    for (uint16_t bad : {0, 3}) {
        ctrl.cmd = bad;
        EXPECT_EQ(a->setSDTrafficSnapCtrl(a, &ctrl), -1) << bad;
    }
    // The command is made valid again first, so that the type 2 alone causes the refusal and its
    // log line.
    ctrl.cmd = 1;
    ctrl.type = 2;
    EXPECT_EQ(a->setSDTrafficSnapCtrl(a, &ctrl), -1);
    EXPECT_EQ(m_log.count("snapShotType error 2\n"), 1);
    EXPECT_EQ(wf().commands(T('S', 'N', 'C', 'T')).size(), 1u);
    ctrl.type = 0;
    ASSERT_EQ(a->setSDTrafficSnapCtrl(a, &ctrl), 0);
    EXPECT_EQ(at<uint16_t>(last(T('S', 'N', 'C', 'T'), 2), 6), 1u);
    // The workflow answers with an error, yet switching the detection returns 0. The switch value
    // is reduced to 0 or 1: 9 goes out as 1.
    wf().answer(T('S', 'N', 'P', 'V'), -3);
    EXPECT_EQ(a->enableParkingDetect(a, 9), 0);
    EXPECT_EQ(at<uint32_t>(last(T('S', 'N', 'P', 'V')), 0), 1u);
    EXPECT_EQ(a->enableParkingDetect(a, 0), 0);
    EXPECT_EQ(at<uint32_t>(last(T('S', 'N', 'P', 'V'), 2), 0), 0u);
}

// Here the scene is set directly on the service object, while most of the smaller commands go
// through the analyser.
TEST_F(Anls_Park, sceneAndSmallCommands) {
    VideoAnalyser* a = startPark();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* svc = service(a);
    std::string prov = "ABCDEFGHIJKLMNOPQR";  // 18 bytes: 15 copied, 9 characters counted
    SceneStruct s{};
    s.type = 26;
    s.trackFrameMode = 2;
    s.detail.traffic.type = 1;
    s.detail.traffic.yellowPlateLetter = 1;
    s.detail.traffic.nonStdPolicePlate = 1;
    s.detail.traffic.hangingWordPlate = 1;
    // The scene takes a bare pointer into prov, so the string has to outlive the setScene calls.
    s.detail.traffic.provincePrefix = prov.c_str();
    s.detail.traffic.countryArea = "GBRX";
    ASSERT_EQ(svc->setScene(svc, &s), 0);
    // The first ISCE command came from the start of the scene, so the second is the one sent here.
    auto b = last(T('I', 'S', 'C', 'E'), 2);
    ASSERT_EQ(b.size(), 48u);
    // The count is taken from all 18 bytes, at two bytes a character: 18 / 2 = 9. The 15 bytes
    // that were copied would have given 7.
    EXPECT_EQ(at<uint16_t>(b, 2), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 4)), prov.substr(0, 15));
    // The three plate switches end up as one bit mask; all of them set gives 1 + 2 + 4 = 7.
    EXPECT_EQ(at<uint32_t>(b, 36), 7u);
    EXPECT_EQ(b[40], 2);
    EXPECT_EQ(b[41], 1);
    // The country is cut to three characters, and the byte behind them stays 0 as the terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 42), 3), "GBR");
    EXPECT_EQ(b[45], 0);
    // The same scene with another traffic type is refused; nothing else in the record has changed
    // since the accepted call.
    s.detail.traffic.type = 2;
    EXPECT_EQ(svc->setScene(svc, &s), -1);
    EXPECT_EQ(svc->setScene(svc, nullptr), -1);
    EXPECT_EQ(anls::svcHead(svc)->onResult(svc, nullptr), -1);
    EXPECT_EQ(svc->getPacket(svc, nullptr), -1);

    ModuleStruct m{};
    // The value is written by its byte offset within the module record.
    reinterpret_cast<uint8_t*>(&m)[PARK_MODULE_BIG_TRUCK] = 3;
    ASSERT_EQ(a->setModuleConfig(a, 1, &m), 0);
    EXPECT_EQ(at<uint32_t>(last(T('I', 'S', 'C', 'N')), 0), 3u);
    ASSERT_EQ(a->setCalibratePixel(a, 180), 0);
    EXPECT_EQ(at<uint32_t>(last(T('P', 'C', 'A', 'L')), 0), 180u);
    ParkLocCtrl loc{1, {}, 42};
    ASSERT_EQ(a->setTrafficLocCtrl(a, &loc), 0);
    b = last(T('S', 'E', 'L', 'C'));
    EXPECT_EQ(at<uint32_t>(b, 0), 1u);
    EXPECT_EQ(at<uint32_t>(b, 4), 42u);
    ASSERT_EQ(a->setWorkState(a, 2), 0);
    EXPECT_EQ(at<uint32_t>(last(T('S', 'W', 'S', 'T')), 0), 2u);
    ClassStruct cls{};
    cls.classCode = 9;
    ASSERT_EQ(a->setClass(a, &cls), 0);
    EXPECT_EQ(at<uint32_t>(last(T('I', 'C', 'L', 'S')), 0), 9u);
    // The words are kept in writable arrays because console takes char* and not const char*.
    char w[3][8] = {"debug", "105", "1"};
    char* argv[3] = {w[0], w[1], w[2]};
    ASSERT_EQ(svc->console(svc, 3, argv), 0);
    b = last(T('G', 'N', 'R', 'L'));
    // The command word itself is not passed on: three arguments give a count of 2, and the first
    // text in the body is "105".
    EXPECT_EQ(at<uint32_t>(b, 0), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 4), "105");
}

// Rules and snapshot records the service does not take leave no hole: the next one it takes
// is the next entry. The full room of 18 records and a region of 30 points go out whole.
TEST_F(Anls_Park, ruleAndShotEntriesFollowEachOther) {
    VideoAnalyser* a = startPark();
    ASSERT_NE(a, nullptr);
    std::vector<AlgPoint> pts(30);
    // The x values start at -3 to show that the sign survives. The y values lie above 16 bits, so
    // that 0x10000 + 2 x j comes out as 2 x j.
    for (int j = 0; j < 30; ++j) pts[j] = AlgPoint{j - 3, 0x10000 + 2 * j};
    auto rules = ruleBlocks(18, 36);
    const uint8_t types[4] = {98, 83, 36, 155};  // the first one is no parking rule
    for (int k = 0; k < 18; ++k) {
        uint8_t* r = rules.data() + 512 * k;
        // The four types repeat, so type 98 falls on records 0, 4, 8, 12 and 16, and skipping has
        // to work at the start and in the middle alike.
        r[2] = types[k % 4];
        r[1] = static_cast<uint8_t>(k % 2);  // enable
        anls::writeAt<uint32_t>(r, PARK_RULE_REGION_NUM, k == 1 ? 30 : 2);
        anls::writeAt<const void*>(r, PARK_RULE_REGION_PTS, pts.data());
    }
    ASSERT_EQ(a->setRuleConfig(a, 18, rules.data()), 0);
    auto b = last(T('I', 'S', 'E', 'T'));
    ASSERT_EQ(b.size(), 2452u);
    EXPECT_EQ(at<uint32_t>(b, 0), 13u);  // 18 less the five of type 98
    // Entry 0 is the second record: 83 with its whole region of 30 points.
    EXPECT_EQ(b[4 + 0], 1);  // enabled
    EXPECT_EQ(b[4 + 1], 2);  // rule id
    EXPECT_EQ(b[4 + 2], 2);
    ASSERT_EQ(at<uint32_t>(b, 4 + 8), 30u);
    for (int j = 0; j < 30; ++j) {
        EXPECT_EQ(at<int16_t>(b, 4 + 12 + 4 * j), j - 3) << j;
        EXPECT_EQ(at<int16_t>(b, 4 + 14 + 4 * j), 2 * j) << j;  // narrowed to 16 bits
    }
    // Entry 1 is the third record: 36, not enabled, id 3, two points.
    EXPECT_EQ(b[4 + 136 + 0], 0);
    EXPECT_EQ(b[4 + 136 + 1], 3);
    EXPECT_EQ(b[4 + 136 + 2], 1);
    EXPECT_EQ(at<uint32_t>(b, 4 + 136 + 8), 2u);
    // Entry 2 is the fourth record, type 155; the two points it was given are not sent.
    EXPECT_EQ(b[4 + 2 * 136 + 2], 5);
    EXPECT_EQ(at<uint32_t>(b, 4 + 2 * 136 + 8), 0u);  // a manual rule has no region

    std::vector<SnapShotConfigRecord> cfg(18);
    for (size_t i = 0; i < cfg.size(); ++i) {
        // Skipping the very first record shows whether the entries are numbered by what was taken
        // or by the position in the input.
        cfg[i].ruleType = i == 0 ? 65 : 85;  // pedestrians: no parking snapshot type
        cfg[i].ruleId = static_cast<uint8_t>(i + 1);
        cfg[i].total = 1;
    }
    ASSERT_EQ(a->setSnapShotConfig(a, 18, cfg.data()), 0);
    b = last(T('S', 'H', 'O', 'T'));
    EXPECT_EQ(at<uint32_t>(b, 0), 17u);
    EXPECT_EQ(b[4 + 57], 2);  // the first entry is the second record's
    EXPECT_EQ(b[4 + 58], 4);
    // 17 entries were taken, so the last has index 16 and holds record 17, whose rule id is 18.
    EXPECT_EQ(b[4 + 16 * 64 + 57], 18);
}

// The commands the caller waits for fail when the workflow leaves them unanswered; the detection
// switch alone is answered with success all the same.
TEST_F(Anls_Park, unansweredCommandsFail) {
    VideoAnalyser* a = startPark();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* svc = service(a);
    // Shortens the wait for an answer on the service's node; with the usual wait each of the four
    // cases would take that long to fail.
    anlstest::ShortAnswerWait shortWait(anls::privAs<anls::SvcCore>(svc)->node, 50);
    ASSERT_TRUE(shortWait.ok());
    SceneStruct scene{};
    scene.type = 26;
    ModuleStruct module{};
    std::vector<ParkTargetRecord> targets(1);
    struct Case {
        uint32_t tag;
        // The calls capture the records above by reference, so those must be declared before the
        // table and live as long as it does.
        std::function<int()> call;
        int rc;
    } cases[] = {
        {T('I', 'S', 'C', 'E'), [&] { return svc->setScene(svc, &scene); }, -1},
        {T('I', 'S', 'C', 'N'), [&] { return a->setModuleConfig(a, 1, &module); }, -1},
        {T('S', 'N', 'P', 'O'), [&] { return a->setAnalyseObject(a, targets.data(), 1); }, -1},
        {T('S', 'N', 'P', 'V'), [&] { return a->enableParkingDetect(a, 1); }, 0},
    };
    for (const Case& c : cases) {
        // A new hold for each case: the hook keeps the workflow from answering, so the call can
        // end only by running out of time.
        HeldAnswer held;
        // Taken before the call because earlier commands with the same tag, such as the scene of
        // the start, are in the list already.
        size_t before = wf().commands(c.tag).size();
        wf().answer(c.tag, 0, held.hook());
        EXPECT_EQ(c.call(), c.rc) << anls::TagText(c.tag).text;
        held.release();
        EXPECT_TRUE(wf().waitCommand(c.tag, before + 1)) << anls::TagText(c.tag).text;
        // Puts the plain answer back before held goes out of scope, so that no later command runs
        // into its hook.
        wf().answer(c.tag, 0);
    }
    // The detection switch returns success, but the failed execution still shows in the log.
    EXPECT_EQ(m_log.count("IVF_nodeExecute(SNPV) failed!\n"), 1);
    EXPECT_EQ(m_log.count("IVF_nodeExecute(SNPO) failed!\n"), 1);
}

// A service object that has lost its private record refuses every command and sends nothing.
TEST_F(Anls_Park, everyCommandRefusedWithoutThePrivateRecord) {
    VideoAnalyser* a = startPark();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = service(a);
    // Without this, the first scene command could arrive between the two counts and look like one
    // sent by a refused call.
    last(T('I', 'S', 'C', 'E'));  // the scene of the start has come
    const uint32_t tags[] = {T('I', 'S', 'C', 'E'), T('S', 'C', 'A', 'L'), T('P', 'C', 'A', 'L'),
                             T('I', 'S', 'C', 'N'), T('M', 'O', 'D', 'E'), T('I', 'S', 'E', 'T'),
                             T('S', 'H', 'O', 'T'), T('I', 'C', 'L', 'S'), T('S', 'N', 'C', 'T'),
                             T('S', 'E', 'L', 'C'), T('S', 'W', 'S', 'T'), T('S', 'N', 'P', 'V'),
                             T('S', 'G', 'T', 'S'), T('S', 'N', 'P', 'O'), T('G', 'N', 'R', 'L')};
    // One total over all the tags is enough, because no call in the list may add a command of
    // whatever kind.
    auto sent = [&] {
        size_t n = 0;
        for (uint32_t t : tags) n += wf().commands(t).size();
        return n;
    };
    SceneStruct scene{};
    scene.type = 26;
    TrafficPtzCalibration ptz{1920, 1080, 1, 2, 3, 4};
    CalibrateAreaStruct area{};
    area.extra = &ptz;
    ModuleStruct module{};
    ModuleExStruct moduleEx{};
    auto rules = ruleBlocks(1, 155);
    SnapShotConfigRecord shot{};
    shot.ruleType = 36;
    ClassStruct cls{};
    ParkSnapCtrl ctrl{1, {}, 0};
    ParkLocCtrl loc{1, {}, 2};
    TrafficTrackRequest track{};
    // These are the smallest values that pass the request's own checks, so a refusal here comes
    // from the missing record and not from a zero id.
    track.trackState = 1, track.objId = 1, track.ruleId = 1, track.indexInGroup = 1;
    ParkTargetRecord target{};
    VideoAnalysePacket packet{};
    char w[2][8] = {"debug", "1"};
    char* argv[2] = {w[0], w[1]};
    const size_t before = sent();
    void* priv = s->priv;
    // The pointer is only set aside, not freed. No assertion may return from the test before it is
    // put back, so the results are collected first and compared later.
    s->priv = nullptr;
    // The elements of a braced list are evaluated from left to right, so an index in a failure
    // message names the call at that place.
    const int rc[] = {
        s->setScene(s, &scene),
        s->setCalibrateArea(s, 1, &area),
        s->setCalibratePixel(s, 100),
        s->setModuleConfig(s, 1, &module),
        s->videoanalyserEx->setModuleConfigEx(s, 1, &moduleEx),
        s->setRuleConfig(s, 1, rules.data()),
        s->setSnapShotConfig(s, 1, &shot),
        s->setClass(s, &cls),
        s->setSDTrafficSnapCtrl(s, &ctrl),
        s->setTrafficLocCtrl(s, &loc),
        s->setWorkState(s, 1),
        s->enableParkingDetect(s, 1),
        s->setGangedTrackState(s, &track),
        s->setAnalyseObject(s, &target, 1),
        s->console(s, 2, argv),
        s->getPacket(s, &packet),
    };
    s->priv = priv;
    for (size_t i = 0; i < sizeof rc / sizeof rc[0]; ++i) EXPECT_EQ(rc[i], -1) << i;
    EXPECT_EQ(sent(), before);
}

// Builds the bytes of one parking result section. A test fills the three lists, changes records as
// it needs and then calls section, which derives the counts and lengths from the lists.
struct ParkBlock {
    std::vector<ParkAlarm> alarms;
    std::vector<TrafficLinkTrack> links;
    std::vector<uint8_t> extra;
    // Appends an alarm with values that differ by position: the first gets rule id 1, vehicle id
    // 10 and plate text "P0", the second 2, 11 and "P1". The returned reference points into the
    // vector and is invalid after the next add, so finish with it before adding another alarm.
    ParkAlarm& add(bool plate, const char* uuid) {
        ParkAlarm a{};
        a.ruleId = static_cast<uint32_t>(alarms.size() + 1);
        a.algType = 2;
        a.indexInGroup = 1;
        a.mark = 3;
        a.byte29 = 0;
        std::snprintf(a.uuid, sizeof a.uuid, "%s", uuid);
        a.state = 1;
        // Bit value 2 announces a plate. The plate box and text are filled in either way, so an
        // alarm without the bit also shows that they are ignored.
        a.typeMask = plate ? 2 : 0;
        a.vehicleId = static_cast<uint32_t>(10 + alarms.size());
        a.vehicleType = 28;
        // The odd sums show the rounding of the centre: (100 + 301) >> 1 = 200 and (200 + 401) >>
        // 1 = 300. The plate's centre is (150 + 200) >> 1 = 175 and (350 + 370) >> 1 = 360.
        a.left = 100, a.top = 200, a.right = 301, a.bottom = 401;
        a.pLeft = 150, a.pTop = 350, a.pRight = 200, a.pBottom = 370;
        std::snprintf(a.plateText, sizeof a.plateText, "P%zu", alarms.size());
        std::memcpy(a.country, "DE", 2);
        a.pan = 1, a.tilt = 2, a.zoom = 3;
        a.taskType = 9;
        alarms.push_back(a);
        return alarms.back();
    }
    std::vector<uint8_t> section() {
        ParkResultHead h{};
        h.alarmNum = static_cast<uint32_t>(alarms.size());
        h.linkNum = static_cast<uint32_t>(links.size());
        h.frameSeq = 808;
        h.extraLen = static_cast<uint32_t>(extra.size());
        // The length covers what follows the head and leaves out the head itself.
        h.dataLen = static_cast<uint32_t>(alarms.size() * sizeof(ParkAlarm) +
                                          links.size() * sizeof(TrafficLinkTrack) + extra.size());
        std::vector<uint8_t> s(sizeof h);
        std::memcpy(s.data(), &h, sizeof h);
        // The records must follow in this order, alarms, linked tracks, extra data, because the
        // head gives only their numbers and not their positions.
        for (const ParkAlarm& a : alarms) {
            const auto* p = reinterpret_cast<const uint8_t*>(&a);
            s.insert(s.end(), p, p + sizeof a);
        }
        for (const TrafficLinkTrack& l : links) {
            const auto* p = reinterpret_cast<const uint8_t*>(&l);
            s.insert(s.end(), p, p + sizeof l);
        }
        s.insert(s.end(), extra.begin(), extra.end());
        return s;
    }
};

TEST_F(Anls_Park, alarmsAndLinkedTracks) {
    VideoAnalyser* a = startPark();
    ASSERT_NE(a, nullptr);
    ParkBlock blk;
    blk.add(true, "vehicle-uuid-0123456789");
    blk.add(true, "");
    blk.alarms[1].algType = 12;                              // unknown: reported as 36
    std::memcpy(blk.alarms[1].country, "ABCDEFGHIJKL", 12);  // the record's whole 12 bytes
    // Taken after the second add, so nothing moves the vector's contents while this reference is
    // in use.
    ParkAlarm& first = blk.alarms[0];
    first.indexInGroup = 6, first.mark = 3, first.byte29 = 7;
    first.colour = 0xaa332211;  // b 0x11, g 0x22, r 0x33; the high byte is not a colour
    first.logo = 41, first.series = 42, first.modelYear = 43;
    first.plateType = 7, first.plateColour = 7, first.plateEncoding = 2;
    blk.alarms[1].state = 2;
    blk.links.push_back(TrafficLinkTrack{4, 5, 77, 0, 2, 10, 20, 31, 41});
    blk.extra.assign(12, 0x21);
    // Cleared so that the flags compared below come from this packet alone.
    flags(a) = 0;
    ASSERT_EQ(feed(a, fmmBody({{0, blk.section()}})), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(flags(a), ANLS_PACKET_RT | ANLS_PACKET_NRT);
    EXPECT_EQ(p.frameSeq, 808u);
    EXPECT_EQ(p.dataALen, 12u);
    // Two alarms and one linked track. The objects are laid out as vehicle, plate, vehicle, plate,
    // linked vehicle, which gives the indexes 0 to 4 used below.
    ASSERT_EQ(p.eventNum, 3u);
    ASSERT_EQ(p.objectNum, 5u);
    EXPECT_EQ(p.events[0].ruleType, 83);
    EXPECT_EQ(p.events[1].ruleType, 36);
    EXPECT_EQ(p.events[0].objNumOfEvent, 2u);
    EXPECT_EQ(p.events[0].objIds[0], 10u);
    EXPECT_EQ(p.events[0].objectId, 10u);
    // A plate's id is its vehicle's id plus 3000000, here 3000000 + 10.
    EXPECT_EQ(p.events[0].objIds[1], 3000010u);
    const VideoAnalyseObject& v = p.objects[0];
    EXPECT_EQ(v.cx, 200);
    EXPECT_EQ(v.cy, 300);
    ASSERT_NE(v.track, nullptr);
    EXPECT_STREQ(v.track->uuid, "vehicle-uuid-01234567");  // 21 characters at most
    const uint8_t* ex = v.attr->bytes;
    EXPECT_EQ(anls::readAt<int32_t>(ex, anls::kExPtz), 1);
    EXPECT_EQ(anls::readAt<int32_t>(ex, anls::kExPtz + 4), 2);
    EXPECT_EQ(anls::readAt<int32_t>(ex, anls::kExPtz + 8), 3);
    const uint8_t* ext = anls::readAt<const uint8_t*>(ex, anls::kExEventExt);
    EXPECT_EQ(anls::readAt<uint32_t>(ext, 160), 9u);
    int setBytes = 0;  // the extension record holds the task type and nothing else
    // The task type 9 fits into one byte, so exactly one of the 256 bytes may differ from 0.
    for (int i = 0; i < 256; ++i) setBytes += ext[i] != 0 ? 1 : 0;
    EXPECT_EQ(setBytes, 1);
    // Vehicle type 28 of the alarm is reported as 12 in the application's numbering.
    EXPECT_EQ(anls::readAt<uint32_t>(ex, anls::kExVehType), 12u);
    // Two plated alarms: two plate objects, each with its own text.
    EXPECT_STREQ(p.objects[1].text, "P0");
    EXPECT_STREQ(p.objects[3].text, "P1");
    // The second alarm has an empty uuid, so its plate gets no track record at all, not one with
    // an empty text.
    EXPECT_EQ(p.objects[3].track, nullptr);
    EXPECT_STREQ(anls::readAt<const char*>(p.objects[1].attr->bytes, anls::kExPlateCountry), "DE");
    // The 12 characters fill the record's field without a terminator, so they must be copied to a
    // longer, terminated place to be readable as a string.
    EXPECT_STREQ(anls::readAt<const char*>(p.objects[3].attr->bytes, anls::kExPlateCountry),
                 "ABCDEFGHIJKL");
    const VideoAnalyseEvent& link = p.events[2];
    EXPECT_EQ(link.attribute, ANLS_EVENT_ATTR_LINKED);
    EXPECT_EQ(link.ruleType, 155);  // algorithm type 5
    EXPECT_EQ(link.ruleId, 4);
    EXPECT_EQ(link.indexInGroup, 0);
    EXPECT_EQ(link.eventKind, 0);
    EXPECT_EQ(p.objects[4].cx, 20);
    // The track's state is 2, reported as released 4, just as for the second alarm's vehicle.
    EXPECT_EQ(p.objects[4].released, 4);

    // The alarm's own fields reach its event and objects: group index, mark, byte 29; the
    // vehicle's state, colour, logo, series and model year; the plate's kind, colour, category
    // and encoding; the linked track's whole box; the extra data themselves.
    const VideoAnalyseEvent& e0 = p.events[0];
    EXPECT_EQ(e0.indexInGroup, 6);
    EXPECT_EQ(e0.eventKind, 3);
    EXPECT_EQ(e0.attribute, 7);
    EXPECT_EQ(v.released, 0);             // state 1
    EXPECT_EQ(p.objects[2].released, 4);  // state 2
    EXPECT_EQ(p.objects[2].kind, ANLS_OBJ_VEHICLE);
    EXPECT_EQ(anls::readAt<uint16_t>(&v, anls::kObjColour), 0x2211u);
    EXPECT_EQ(anls::readAt<uint8_t>(&v, anls::kObjColour + 2), 0x33u);
    EXPECT_EQ(anls::readAt<uint16_t>(ex, anls::kExLogo), 41u);
    EXPECT_EQ(anls::readAt<uint16_t>(ex, anls::kExSeries), 42u);
    EXPECT_EQ(anls::readAt<uint16_t>(ex, anls::kExModelYear), 43u);
    const VideoAnalyseObject& plate = p.objects[1];
    EXPECT_EQ(plate.kind, 5);
    // The plate points back to its vehicle by id.
    EXPECT_EQ(plate.relatedId, 10u);
    EXPECT_EQ(plate.released, 0);
    EXPECT_EQ(plate.cx, 175);
    EXPECT_EQ(plate.cy, 360);
    EXPECT_EQ(anls::readAt<uint16_t>(&plate, anls::kObjColour), 0u);  // plate colour 7: red
    EXPECT_EQ(anls::readAt<uint8_t>(&plate, anls::kObjColour + 2), 255u);
    EXPECT_EQ(plate.subType, 7);
    EXPECT_EQ(anls::readAt<uint8_t>(&plate, anls::kObjEncoding), 2u);
    ASSERT_NE(plate.track, nullptr);
    EXPECT_STREQ(plate.track->uuid, "vehicle-uuid-01234567");
    const VideoAnalyseObject& lo = p.objects[4];
    EXPECT_EQ(lo.id, 77u);
    EXPECT_EQ(lo.x1, 10);
    EXPECT_EQ(lo.y1, 20);
    EXPECT_EQ(lo.x2, 31);
    EXPECT_EQ(lo.y2, 41);
    // A linked track has a box but no attribute record, so attr must be checked before it is read
    // for objects of such events.
    EXPECT_EQ(lo.attr, nullptr);
    ASSERT_NE(p.dataA, nullptr);
    EXPECT_EQ(static_cast<const uint8_t*>(p.dataA)[0], 0x21);
    EXPECT_EQ(static_cast<const uint8_t*>(p.dataA)[11], 0x21);

    // Every algorithm type of an alarm names its application rule type.
    ParkBlock types;
    const uint8_t appTypes[9] = {36, 83, 84, 85, 155, 98, 99, 65, 33};
    for (uint32_t t = 1; t <= 9; ++t) {
        types.add(true, "u");
        // The types run from 1 to 9, and the expected rule type is found at index t - 1.
        types.alarms.back().algType = t;
    }
    ASSERT_EQ(feed(a, fmmBody({{0, types.section()}})), 0);
    // Cleared after the feed this time, so the flag seen below is set while the packet is fetched.
    flags(a) = 0;
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(flags(a), ANLS_PACKET_NRT);  // events without extra data: no real-time delivery
    ASSERT_EQ(p.eventNum, 9u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p.events[i].ruleType, appTypes[i]) << i + 1;

    // 49 alarms and 3 linked tracks: 50 events, the later tracks dropped.
    ParkBlock full;
    for (int i = 0; i < 49; ++i) full.add(true, "u");
    // Only one of the three tracks finds room behind the 49 alarms. The objects are 49 x 2 + 1 =
    // 99, and the two dropped tracks share one log line.
    for (int i = 0; i < 3; ++i) full.links.push_back(TrafficLinkTrack{1, 1, 5, 0, 1, 0, 0, 2, 2});
    ASSERT_EQ(feed(a, fmmBody({{0, full.section()}})), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 50u);
    EXPECT_EQ(p.objectNum, 99u);
    EXPECT_EQ(m_log.count("linked track dropped: 50 events at most"), 1);
    // Alarms announced beyond the section: cut, and no linked tracks read.
    auto sec = blk.section();
    // Overwrites the number of alarms in the head, so 70 are announced while the bytes hold two.
    // Those two are still reported; the linked track behind them is not.
    anls::writeAt<uint32_t>(sec.data(), 8, 70);
    ASSERT_EQ(feed(a, fmmBody({{0, sec}})), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 2u);
    // The same section under number 2 instead of 0 is refused as a whole.
    EXPECT_EQ(feed(a, fmmBody({{2, sec}})), -1);
}

// Alarms without a plate, more alarms than events, linked tracks without alarms, and records of
// two alarms kept apart.
TEST_F(Anls_Park, alarmsWithoutPlatesAndTheEventRoom) {
    VideoAnalyser* a = startPark();
    ASSERT_NE(a, nullptr);
    ParkBlock blk;
    ParkAlarm& bare = blk.add(false, "first-uuid");
    // The reference is used up here, before the second add may move the first alarm.
    bare.ruleId = 17, bare.taskType = 4;
    bare.left = -3, bare.top = -7, bare.right = 0, bare.bottom = 0;
    ParkAlarm& plated = blk.add(true, "second-uuid");
    plated.taskType = 5, plated.plateType = 2050;
    std::snprintf(plated.plateText, sizeof plated.plateText, "%s", "LONG-PLATE-TEXT-42");
    blk.links.push_back(TrafficLinkTrack{4, 1, 77, 0, 1, 10, 20, 31, 41});
    ASSERT_EQ(feed(a, fmmBody({{0, blk.section()}})), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.eventNum, 3u);
    ASSERT_EQ(p.objectNum, 4u);
    const VideoAnalyseEvent& e0 = p.events[0];
    EXPECT_EQ(e0.ruleId, 17);
    EXPECT_EQ(e0.objNumOfEvent, 1u);
    EXPECT_EQ(e0.objIds[0], 10u);
    EXPECT_EQ(p.objects[0].cx, -2);  // (-3 + 0) >> 1
    // (-7 + 0) >> 1 = -4: the shift rounds down, whereas a division by 2 would give -3.
    EXPECT_EQ(p.objects[0].cy, -4);
    // An alarm without a plate takes one object slot, not two with one left empty, so an object's
    // index cannot be worked out from the alarm's index alone.
    EXPECT_EQ(p.objects[1].kind, ANLS_OBJ_VEHICLE);  // the second alarm's vehicle comes next
    EXPECT_EQ(p.objects[1].id, 11u);
    EXPECT_EQ(p.objects[2].kind, 5);
    EXPECT_EQ(p.objects[2].subType, 91);  // plate type 2050 in the application's numbering
    EXPECT_STREQ(p.objects[2].text, "LONG-PLATE-TEXT-42");
    // Each alarm's task type in its own event extension record, each uuid in its own record.
    for (int i = 0; i < 2; ++i) {
        const uint8_t* ext =
            anls::readAt<const uint8_t*>(p.objects[i].attr->bytes, anls::kExEventExt);
        EXPECT_EQ(anls::readAt<uint32_t>(ext, 160), i == 0 ? 4u : 5u) << i;
    }
    ASSERT_NE(p.objects[0].track, nullptr);
    ASSERT_NE(p.objects[1].track, nullptr);
    EXPECT_STREQ(p.objects[0].track->uuid, "first-uuid");
    EXPECT_STREQ(p.objects[1].track->uuid, "second-uuid");
    const VideoAnalyseEvent& link = p.events[2];
    EXPECT_EQ(link.ruleType, 36);
    EXPECT_EQ(link.objNumOfEvent, 1u);
    EXPECT_EQ(link.objIds[0], 77u);
    EXPECT_EQ(link.objectId, 77u);
    EXPECT_EQ(p.objects[3].id, 77u);

    // 52 alarms: 50 events, the last two dropped.
    ParkBlock many;
    for (int i = 0; i < 52; ++i) many.add(false, "");
    ASSERT_EQ(feed(a, fmmBody({{0, many.section()}})), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.eventNum, 50u);
    EXPECT_EQ(p.objectNum, 50u);
    // Vehicle ids start at 10, so the fiftieth alarm has id 59; it is the last two alarms that are
    // lost, not the first two.
    EXPECT_EQ(p.events[49].objectId, 59u);

    // No alarms: the linked tracks start right after the head, all ten of them.
    ParkBlock links;
    for (uint32_t i = 0; i < 10; ++i)
        links.links.push_back(TrafficLinkTrack{i + 1, 2, 100 + i, 0, 1, 0, 0, 4, 4});
    ASSERT_EQ(feed(a, fmmBody({{0, links.section()}})), 0);
    // The packet is reused on purpose: its first ten slots held alarms with group index 1 and mark
    // 3 a moment ago, so the zeros below show that each slot is reset.
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.eventNum, 10u);
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(p.events[i].attribute, ANLS_EVENT_ATTR_LINKED) << i;
        EXPECT_EQ(p.events[i].ruleId, i + 1) << i;
        // Nothing of the earlier result's alarm in this slot stays behind.
        EXPECT_EQ(p.events[i].indexInGroup, 0) << i;
        EXPECT_EQ(p.events[i].eventKind, 0) << i;
        EXPECT_EQ(p.objects[i].attr, nullptr) << i;  // a linked track's vehicle has no extra record
        EXPECT_EQ(p.objects[i].id, 100 + i) << i;
    }
}

}  // namespace
}  // namespace anlstest
