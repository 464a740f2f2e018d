// The face detection and recognition service on the real core with a scripted workflow row that
// answers as the face detection workflow does: its command bodies, the identity-card query and the
// conversion of the face result records.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/anls/ModuleRecords.h"
#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/VideoAnalyser.h"
#include "app/anls/anls_services.h"
#include "app/anls/faceals_service.h"
#include "app/anls/object_service.h"
#include "app/anls/test/AnlsTestSupport.h"

namespace anlstest {
namespace {

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::AlgPointArray;
using Zorvan::Intelli::ModuleStruct;
using Zorvan::Intelli::RuleDuplicateRemoval;
using Zorvan::Intelli::RuleSizeFilter;
using Zorvan::Intelli::VideoAnalyseRuleConfig;

// Lets waitCommand, commands and answer take a command tag spelled out letter by letter, as in
// T('I', 'S', 'C', 'E').
constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

// Copies the value out with memcpy, so odd offsets such as the 16-bit word at byte 61 of the rule
// body can be read. A read that would pass the end gives a zero value instead of failing, so an
// expected 0 also holds on a body that is too short; the size checks in the tests cover that case.
template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}
// Has no bounds check: the vector must already reach past off plus the size of V. The callers name
// V themselves, so the width written does not hang on the type of the literal.
template <typename V>
void put(std::vector<uint8_t>& b, size_t off, V v) {
    std::memcpy(b.data() + off, &v, sizeof v);
}

// One face of a test record, with defaults that convert into a new face with attributes. Tests
// change the fields they look at and hand the faces to record(), which places them at their byte
// offsets.
struct Face {
    // State 1 is a new face, which counts for the packet's event. State 2 comes out as released 1,
    // 3 as 3 and 4 as 4, while 5 is logged as unknown and comes out as 0.
    uint32_t state = 1, id = 1;
    // Left, top, width and height, not two corners: the default gives x2 = 100 + 50 = 150 and y2 =
    // 200 + 60 = 260 in the packet's object.
    int32_t box[4] = {100, 200, 50, 60};
    // Packed attributes: age in the low byte (30), glasses from bit 8 (3), gender from bit 12 (1).
    // 0x2000000 marks the word as valid; a face with 0x1ffffff, where the bits below it are set,
    // gets no attribute block.
    uint32_t attrA = 0x2000000u | (3u << 8) | 30u | (1u << 12);
    // Face colour in the low byte (2) and the eye value from bit 8 (1).
    uint32_t attrB = 2u | (1u << 8);
    // Written to the record as it stands, while record() fills at most 12 entries for it.
    uint32_t matches = 0;
    // Goes to byte 1904 of the face and comes out as svc80 of the object.
    uint8_t send = 0;
    // Its full size goes into the record but at most 1024 of its bytes, so a test can announce
    // 2000 bytes and look at how the service cuts them.
    std::vector<uint8_t> feature;
};

// A face result record: the 144-byte head, the faces, the track section.
std::vector<uint8_t> record(const std::vector<Face>& faces, uint32_t track = 0, uint32_t alert = 0,
                            uint8_t isSnap = 0, const char* uuid = nullptr,
                            uint32_t announced = UINT32_MAX) {
    // Starts out zeroed, so whatever is not set below reads as 0. The track section lies behind
    // the faces really held, whatever count is announced.
    std::vector<uint8_t> r(144 + FACE_RECORD_SIZE * faces.size() + track, 0);
    put<uint32_t>(r, 4, track);
    // UINT32_MAX stands for the true number of faces. Another value lets the head contradict the
    // data, for example 70 announced with one face present.
    put<uint32_t>(r, 8, announced == UINT32_MAX ? static_cast<uint32_t>(faces.size()) : announced);
    put<uint64_t>(r, 16, 4242);
    put<uint32_t>(r, 24, 1700000000);
    // Microseconds beside the seconds of the line before: 250000 comes out as utcMs 250.
    put<uint32_t>(r, 28, 250000);
    put<uint32_t>(r, 40, alert);
    // Becomes the ruleId of the packet's event, and the 77 that follows becomes frameSeq and the
    // frameId of the objects.
    put<uint32_t>(r, 44, 3);
    put<uint32_t>(r, 48, 77);
    r[59] = isSnap;
    // Copied without its terminator, which the zeroed buffer supplies. The identifier has 24 bytes
    // before the version text at 88, so it must stay shorter than that to remain a terminated
    // string of its own.
    if (uuid != nullptr) std::memcpy(&r[64], uuid, std::strlen(uuid));
    // The feature version, which reaches the attribute block when a snapshot's features are
    // transferred.
    std::memcpy(&r[88], "FV-1", 4);
    for (size_t i = 0; i < faces.size(); ++i) {
        size_t o = 144 + FACE_RECORD_SIZE * i;
        const Face& f = faces[i];
        put<uint32_t>(r, o, f.state);
        put<uint32_t>(r, o + 4, f.id);
        for (int k = 0; k < 4; ++k) put<int32_t>(r, o + 8 + 4 * k, f.box[k]);
        put<uint32_t>(r, o + 32, f.attrA);
        put<uint32_t>(r, o + 36, f.attrB);
        put<uint32_t>(r, o + 40, f.matches);
        // Entries are 12 bytes long and start at 44, so ten of them end at 44 + 120 = 164, exactly
        // where the pose bytes begin. Entries eleven and twelve run over the fields behind.
        for (uint32_t m = 0; m < f.matches && m < 12; ++m) {
            put<uint32_t>(r, o + 44 + 12 * m, 500 + m);
            // Byte 6 of the entry is expected at byte 8 of the converted 32-byte entry, behind the
            // two words 500 + m and 900 + m.
            r[o + 44 + 12 * m + 6] = 90;
            put<uint32_t>(r, o + 44 + 12 * m + 8, 900 + m);
        }
        // Has to come after the match loop: with 12 matches the eleventh entry covers bytes 164 to
        // 175, and writing the pose first would lose the 11 and 12 the tests expect.
        r[o + 164] = 11;
        r[o + 165] = 12;
        // Confidence in percent; the object carries it scaled to 255, so 100 gives 255 and 40
        // gives 102.
        r[o + 1340] = 100;
        r[o + 1904] = f.send;
        // Like the pose bytes, written after the matches because a twelfth entry would cover this
        // size field and the first feature bytes.
        put<uint16_t>(r, o + 178, static_cast<uint16_t>(f.feature.size()));
        if (!f.feature.empty())
            std::memcpy(&r[o + 180], f.feature.data(), std::min<size_t>(f.feature.size(), 1024));
    }
    // The bytes count up from 0 and wrap at 256, so a test can tell from the value at an index
    // whether the track was taken from the right place: byte 99 holds 99.
    for (uint32_t i = 0; i < track; ++i)
        r[144 + FACE_RECORD_SIZE * faces.size() + i] = static_cast<uint8_t>(i);
    return r;
}

// The "IRST" body the intake reads: {total, offset, fmm block}.
std::vector<uint8_t> body(const std::vector<uint8_t>& block) {
    std::vector<uint8_t> b(8 + block.size());
    // The total counts these 8 bytes as well, and the offset 0 means the block is given in one
    // piece from its start.
    uint32_t head[2] = {static_cast<uint32_t>(b.size()), 0};
    std::memcpy(b.data(), head, 8);
    std::memcpy(b.data() + 8, block.data(), block.size());
    return b;
}

// Fixture for the face service. A test calls startFace first, then analyser, and from there either
// sends commands and reads them back from the scripted workflow, or hands result blocks to feed
// and collects the packet with getPacket.
class Anls_Face : public AnlsCore {
protected:
    // alg is pasted in before the closing brace of the first configuration, so it must begin with
    // a comma and hold complete JSON members. Left empty, the switches such as isFilterRoll and
    // featureTransEn are absent.
    void startFace(const std::string& alg = "") {
        configure(R"({"supportScene": ["videoAnalyseSenceFaceDetection"])" + alg + "}",
                  R"({"dspRunCfg": [{"chnId": 0, "run": [
                      {"sceneType": "videoAnalyseSenceFaceDetection", "service": "Fd", "cost": [1]}]}]})");
        startServices({3});
    }
    // Creates the analyser and sets its scene, which already sends one "ISCE". A later setScene in
    // the same test therefore produces the second. Returns null if either step fails, so callers
    // check the result before using it.
    VideoAnalyser* analyser() {
        VideoAnalyser* a = create();
        if (a == nullptr) return nullptr;
        auto s = scene(8);
        s[ANLS_FACE_SCENE_FLAG] = 1;
        // Above the limit of 32 on purpose, so the command body shows the cut.
        s[ANLS_FACE_SCENE_LIMIT] = 40;
        s[ANLS_FACE_SCENE_YAW] = 30;
        s[ANLS_FACE_SCENE_PITCH] = 20;
        s[ANLS_FACE_SCENE_ROLL] = 25;
        s[ANLS_FACE_SCENE_PRIVACY] = 1;
        s[ANLS_FACE_SCENE_PRIVACY_MASK] = 6;
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    // Reaches the face service behind the analyser, for tests that call its methods directly
    // instead of through the analyser's forwarding.
    VideoAnalyser* service(VideoAnalyser* a) { return anls::CVideoAnalyser::of(a)->service; }
    // Calls the service's result intake directly on the test's own thread, so a packet can be
    // fetched as soon as it returns. The body ends with the call, which means that what getPacket
    // hands out later cannot rest on these bytes.
    int feed(VideoAnalyser* a, const std::vector<uint8_t>& block) {
        VideoAnalyser* s = service(a);
        auto b = body(block);
        return anls::svcHead(s)->onResult(s, b.data());
    }
    Scripted& wf() { return Scripted::get(); }
};

// Follows three settings into their command bodies: the scene ("ISCE"), the module ("ISCN") and
// the rule ("ISET"). Limits are tried on both sides, and refused input is checked by its return
// code and log line.
TEST_F(Anls_Face, sceneModuleAndRuleBodies) {
    startFace(
        R"(, "algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSenceFaceDetection",
                                                   "isFilterRoll": 1}]}])");
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // The setter may return before the workflow has the command, so the test waits for the number
    // of commands it expects and only then reads the body.
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 1));
    auto isce = wf().commands(T('I', 'S', 'C', 'E'))[0].body;
    ASSERT_EQ(isce.size(), 24u);
    EXPECT_EQ(at<uint32_t>(isce, 0), 1u);
    EXPECT_EQ(at<uint32_t>(isce, 4), 32u);  // limit at most 32
    // Bytes 8, 9 and 10 are yaw, pitch and roll. Roll passes here because the configuration sets
    // isFilterRoll; yaw needs no switch in this setup.
    EXPECT_EQ(isce[8], 30);
    EXPECT_EQ(isce[9], 0);  // pitch only with isFilterPitch
    EXPECT_EQ(isce[10], 25);
    EXPECT_EQ(at<uint32_t>(isce, 16), 1u);
    EXPECT_EQ(at<uint32_t>(isce, 20), 6u);
    // The first limit past 32 is taken down to 32 as well.
    {
        auto s = scene(8);
        s[ANLS_FACE_SCENE_LIMIT] = 33;
        ASSERT_EQ(a->setScene(a, s.data()), 0);
        ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 2));
        EXPECT_EQ(at<uint32_t>(wf().commands(T('I', 'S', 'C', 'E'))[1].body, 4), 32u);
    }

    // Module: a detect region of 2 or of 30 points becomes the whole frame.
    AlgPoint pts[30] = {};
    // Point i is (10i, 20i), so the second point's x of 10 tells the region's own points from the
    // whole-frame replacement.
    for (int i = 0; i < 30; ++i) pts[i] = AlgPoint{i * 10, i * 20};
    int32_t imageSize[2] = {320, 240};
    AlgPoint mp[3] = {{1, 2}, {3, 4}, {5, 6}};
    // The second mask claims 31 points over an array of 30, so the service has to drop it by its
    // count without reading the points.
    AlgPointArray masks[2] = {{3, mp}, {31, pts}};
    // The sensitivity is the level times ten, capped at 99, with 80 for level 0: level 3 gives 30,
    // level 9 gives 90, levels 10 and 12 give 99. The filter is held in 1 to 9, so 0 becomes 1 and
    // 12 becomes 9.
    struct Case {
        uint32_t points;
        uint8_t level;
        uint8_t filter;
        uint32_t wantPoints, wantSens, wantFilter;
    } cases[] = {{2, 12, 0, 4, 99, 1},
                 {30, 0, 12, 4, 80, 9},
                 {5, 3, 4, 5, 30, 4},
                 // the edges: 3 and 29 points are the region's own, level 10 is 99, filter 10 is 9
                 {3, 10, 10, 3, 99, 9},
                 {29, 9, 9, 29, 90, 9}};
    for (const Case& c : cases) {
        ModuleStruct m{};
        m.sensitivity = c.level;
        m.accuracy = c.filter;
        m.detectRegionPointNumber = c.points;
        m.detectRegionPoints = pts;
        m.maskRegionCount = 2;
        m.maskRegions = masks;
        m.objectImageSize = imageSize;
        // The count before the call makes the wait below ask for one command more, so back() is
        // this pass's body and not the one of the pass before.
        size_t before = wf().commands(T('I', 'S', 'C', 'N')).size();
        ASSERT_EQ(a->setModuleConfig(a, 1, &m), 0);
        ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), before + 1));
        auto b = wf().commands(T('I', 'S', 'C', 'N')).back().body;
        ASSERT_EQ(b.size(), 2968u);
        EXPECT_EQ(at<uint32_t>(b, 4), c.wantSens) << c.points;
        EXPECT_EQ(at<uint32_t>(b, 8), c.wantFilter);
        EXPECT_EQ(at<uint32_t>(b, 20), 320u);
        EXPECT_EQ(at<uint32_t>(b, 28), 2u);
        // A mask takes 244 bytes: a 4-byte count and 30 points of 8 bytes. With the first at 32,
        // the second starts at 276, and ten of them end at 2472, where the count of the detect
        // region stands.
        EXPECT_EQ(at<uint32_t>(b, 32), 3u);
        EXPECT_EQ(at<int32_t>(b, 36 + 8), 3);
        EXPECT_EQ(at<uint32_t>(b, 32 + 244), 0u);  // a mask over 30 points stays empty
        EXPECT_EQ(at<uint32_t>(b, 2472), c.wantPoints);
        // The frame replacement is recognised by its second point's y of 1023; a region taken as
        // given has the x of pts[1] at that point instead.
        if (c.wantPoints == 4)
            EXPECT_EQ(at<int32_t>(b, 2476 + 12), 1023);
        else
            EXPECT_EQ(at<int32_t>(b, 2476 + 8), 10);
    }
    EXPECT_EQ(m_log.count("detectRegion pointNum 2 is out region 30"), 1);
    // Mask-region counts: 1 to 10 are sent, any other count sends none.
    AlgPointArray many[11];
    for (auto& k : many) k = AlgPointArray{3, mp};
    // Ten masks are what the body has room for. Eleven are not cut to ten but dropped as a whole,
    // the same result as a count of 0.
    const struct { uint32_t count, sent; } maskCases[] = {{1, 1}, {10, 10}, {11, 0}, {0, 0}};
    for (const auto& c : maskCases) {
        ModuleStruct m{};
        m.detectRegionPointNumber = 5;
        m.detectRegionPoints = pts;
        m.maskRegionCount = c.count;
        m.maskRegions = many;
        m.objectImageSize = imageSize;
        size_t before = wf().commands(T('I', 'S', 'C', 'N')).size();
        ASSERT_EQ(a->setModuleConfig(a, 1, &m), 0);
        ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), before + 1));
        auto b = wf().commands(T('I', 'S', 'C', 'N')).back().body;
        EXPECT_EQ(at<uint32_t>(b, 28), c.sent) << c.count;
        // Looks at the last mask sent, at 32 + 244 * 9 = 2228 for ten masks, to show that the list
        // is filled to its end. When none is sent, the first slot must be empty.
        EXPECT_EQ(at<uint32_t>(b, 32 + 244 * (c.sent == 0 ? 0 : c.sent - 1)), c.sent == 0 ? 0u : 3u)
            << c.count;
    }
    // The image size is required: without it the call fails, whatever the other fields hold.
    ModuleStruct noSize{};
    EXPECT_EQ(a->setModuleConfig(a, 1, &noSize), -1);
    EXPECT_EQ(m_log.count("objectImageSize is null!"), 1);

    // Rules: count 2 is refused with nothing sent.
    VideoAnalyseRuleConfig r{};
    r.id = 4;
    RuleSizeFilter sf{0, {20, 20}, {600, 600}};
    // Both values lie outside their ranges: the time 5000 is cut to 1440 and the level 0 is raised
    // to 1.
    RuleDuplicateRemoval dd{1, 5000, 0, {}};
    FaceRuleLibrary libs[12] = {};
    // Twelve libraries numbered 100 to 111, two more than the body takes, so the last one to
    // arrive is 109.
    for (int i = 0; i < 12; ++i)
        libs[i] = FaceRuleLibrary{static_cast<uint32_t>(100 + i), 1, 2, 30};
    FaceRuleLibraries list{12, 0, libs};
    r.detail.face.sizeFilter = &sf;
    r.detail.face.triggerTargets = 2;
    r.detail.face.minQuality = 0;
    r.detail.face.duplicateRemoval = &dd;
    r.detail.face.analysisList = &list;
    r.detail.face.faceAnalysisMode = 1;
    // A rule count other than 1 fails before anything is posted, which is why the accepted call
    // below yields the first "ISET".
    EXPECT_EQ(a->setRuleConfig(a, 2, &r), -1);
    EXPECT_EQ(m_log.count("Invalid parameter 'count:2'."), 1);
    EXPECT_TRUE(wf().commands(T('I', 'S', 'E', 'T')).empty());
    ASSERT_EQ(a->setRuleConfig(a, 1, &r), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto b = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    ASSERT_EQ(b.size(), 948u);
    EXPECT_EQ(at<int32_t>(b, 0), 20);
    EXPECT_EQ(at<int32_t>(b, 4), 600);
    EXPECT_EQ(at<uint32_t>(b, 8), 2u);
    EXPECT_EQ(at<uint32_t>(b, 12), 4u);
    EXPECT_EQ(b[18], 1);
    EXPECT_EQ(b[19], 1);  // quality 0 becomes 1
    EXPECT_EQ(b[28], 1);
    EXPECT_EQ(at<uint32_t>(b, 32), 1440u);
    EXPECT_EQ(at<uint32_t>(b, 36), 1u);
    EXPECT_EQ(b[63], 1);
    EXPECT_EQ(at<uint32_t>(b, 64), 10u);  // at most 10 libraries
    // Library entries are 80 bytes long from 132 on, so the tenth starts at 132 + 720 = 852.
    EXPECT_EQ(at<uint32_t>(b, 132 + 80 * 9), 109u);
    EXPECT_EQ(at<uint16_t>(b, 132 + 80 * 9 + 10), 30);
    // A size filter of type 0 needs its minimum below its maximum and a maximum of at most 1024.
    const struct {
        int32_t min, max;
        int rc;
    } sizes[] = {{20, 1024, 0}, {20, 1025, -1}, {600, 600, -1}, {20, 2000, -1}};
    for (const auto& c : sizes) {
        // Emptied on each pass, so that the count below belongs to this case alone.
        m_log.clear();
        // r holds a pointer to sf, so changing sf in place changes the rule that the next call
        // passes. The heights stay at 20 and 600.
        sf.minSize.w = c.min;
        sf.maxSize.w = c.max;
        EXPECT_EQ(a->setRuleConfig(a, 1, &r), c.rc) << c.max;
        EXPECT_EQ(m_log.count("Invalid sizefillter!"), c.rc == 0 ? 0 : 1) << c.max;
    }
    // Duplicate removal off or missing: its flag 0, the time and level still in their ranges.
    sf.maxSize.w = 600;
    // Overwritten in place, as r may still point at it. The time 30 is within its range and stays,
    // the level 12 comes down to 10; without a record both become 1.
    dd = RuleDuplicateRemoval{0, 30, 12, {}};
    const struct {
        RuleDuplicateRemoval* dd;
        uint32_t time, level;
    } dedups[] = {{&dd, 30, 10}, {nullptr, 1, 1}};
    // Refused rules send nothing, so of the four size cases only the one with 1024 adds to the
    // count.
    size_t sent = 2;  // the first rule and the accepted size filter
    for (const auto& c : dedups) {
        r.detail.face.duplicateRemoval = c.dd;
        ASSERT_EQ(a->setRuleConfig(a, 1, &r), 0);
        ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), ++sent));
        b = wf().commands(T('I', 'S', 'E', 'T'))[sent - 1].body;
        EXPECT_EQ(b[28], 0) << c.time;
        EXPECT_EQ(at<uint32_t>(b, 32), c.time);
        EXPECT_EQ(at<uint32_t>(b, 36), c.level);
    }
}

// Starting the analyser sends the live analysers' states to the service's workflow: here one.
TEST_F(Anls_Face, startSendsTheAnalyserStates) {
    startFace();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->start(a), 0);
    ASSERT_TRUE(wf().waitCommand(T('A', 'N', 'L', 'S'), 1));
    auto b = wf().commands(T('A', 'N', 'L', 'S'))[0].body;
    // Eight list entries of 32 bytes, the count at 256, then the analyser's own state at 260: 256
    // + 4 + 32 = 292.
    ASSERT_EQ(b.size(), 292u);
    EXPECT_EQ(at<uint32_t>(b, 256), 1u);            // the count
    for (size_t base : {size_t(0), size_t(260)}) {  // the list's one entry, then the own state
        SCOPED_TRACE(base);
        EXPECT_EQ(at<uint32_t>(b, base + 4), 1u);  // enabled
        EXPECT_EQ(at<uint32_t>(b, base + 8), 8u);  // scene type
    }
    EXPECT_EQ(at<uint32_t>(b, 32 + 8), 0u);  // no second entry
}

// The console words: "help", "debugiva on|off", "wkfl" with the workflow's words (alone: -1).
TEST_F(Anls_Face, consoleWords) {
    startFace();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // Puts a first word in front, because the analyser's console takes its command from the second
    // place. The words are taken by value, so the pointers in argv stay good for the whole call.
    auto say = [&](std::vector<std::string> words) {
        std::vector<char*> argv = {const_cast<char*>("console")};
        for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        return a->console(a, static_cast<int>(argv.size()), argv.data());
    };
    EXPECT_EQ(say({"help"}), 0);
    EXPECT_EQ(say({"debugiva", "on"}), 0);
    EXPECT_EQ(m_log.count("<debugiva> isPrintIvaDebug = 1\n"), 1);
    EXPECT_EQ(say({"debugiva", "off"}), 0);
    EXPECT_EQ(m_log.count("<debugiva> isPrintIvaDebug = 0\n"), 1);
    EXPECT_EQ(say({"wkfl"}), -1);
    EXPECT_EQ(say({"wkfl", "dump", "7"}), 0);
    ASSERT_TRUE(wf().waitCommand(T('G', 'N', 'R', 'L'), 1));
    auto b = wf().commands(T('G', 'N', 'R', 'L'))[0].body;
    // The word "wkfl" itself is not passed on, so two words are counted. They stand in slots of 16
    // bytes behind the count, at 4 and 20.
    EXPECT_EQ(anls::readAt<uint32_t>(b.data(), 0), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 4), "dump");
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 20), "7");
}

// Goes through the remaining commands with values at or past what their bodies can hold, and with
// null or empty input. Calls go partly through the analyser and partly straight to its service.
TEST_F(Anls_Face, strategySnapshotAndSmallCommands) {
    startFace();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    uint8_t st[256] = {};
    st[0] = 9;
    st[1] = 3;  // snapMode
    anls::writeAt<uint16_t>(st, 4, 500);
    anls::writeAt<float>(st, 20, 1.5f);
    // Eight points make seven segments, two more than the body has places for.
    AlgPoint line[8] = {{0, 0},   {10, 10}, {20, 20}, {30, 30},
                        {40, 40}, {50, 50}, {60, 60}, {70, 70}};
    AlgPointArray arr{8, line};
    // The strategy record holds the address of the point array in 8 bytes, so arr and line must
    // stay alive until setSnapStrategy has returned.
    const void* ap = &arr;
    std::memcpy(st + 32, &ap, 8);
    st[40] = 2;
    anls::writeAt<uint16_t>(st, 44, 6);
    ASSERT_EQ(a->setSnapStrategy(a, st), 0);
    ASSERT_TRUE(wf().waitCommand(T('S', 'P', 'S', 'G'), 1));
    auto b = wf().commands(T('S', 'P', 'S', 'G'))[0].body;
    ASSERT_EQ(b.size(), 152u);
    EXPECT_EQ(at<uint32_t>(b, 0), 9u);
    EXPECT_EQ(at<uint32_t>(b, 4), 3u);
    // The optimal time of 500 is cut to 300.
    EXPECT_EQ(at<uint32_t>(b, 16), 300u);
    EXPECT_FLOAT_EQ(at<float>(b, 28), 1.5f);
    // A segment takes 20 bytes: the direction byte, then its start point at 4 and its end point at
    // 12. The fifth starts at 40 + 80 = 120 and is the last one, running from point 4 to point 5.
    EXPECT_EQ(b[40 + 20 * 4], 2);
    EXPECT_EQ(at<int32_t>(b, 40 + 20 * 4 + 12), 50);  // the fifth segment ends at the sixth point
    // The same 0x501 is expected for the two-point line in everyCommandFieldReachesItsBody, so it
    // does not depend on the number of segments.
    EXPECT_EQ(at<uint16_t>(b, 144), 0x501);
    EXPECT_EQ(at<uint16_t>(b, 146), 7);
    EXPECT_EQ(at<uint32_t>(b, 148), 6u);

    int32_t spts[16][2] = {};
    ObjDetailSnapRequest rq{};
    rq.channel = 2;
    // Fills the identifier completely, with no room for a terminator. The first 23 letters arrive
    // from byte 8 on, up to 'w' at 30, and the last one, 'x', goes to a byte of its own at 156.
    std::memcpy(rq.uuid, "abcdefghijklmnopqrstuvwx", 24);
    rq.pointNum = 16;
    rq.points = spts;
    // The fifteenth and sixteenth points carry different values, so the check at the end of the
    // list shows which one was kept.
    spts[14][1] = 99;
    spts[15][1] = 98;
    ASSERT_EQ(a->detailSnapShotEx(a, &rq), 0);  // more points than the body holds: cut to 15
    ASSERT_TRUE(wf().waitCommand(T('S', 'N', 'P', 'S'), 1));
    auto sn = wf().commands(T('S', 'N', 'P', 'S'))[0].body;
    ASSERT_EQ(sn.size(), 188u);
    EXPECT_EQ(at<uint16_t>(sn, 0), 2);
    EXPECT_EQ(sn[8], 'a');
    EXPECT_EQ(sn[30], 'w');
    EXPECT_EQ(sn[156], 'x');
    EXPECT_EQ(at<uint32_t>(sn, 32), 15u);
    // Fifteen points of 8 bytes from 36 on end at 156, directly before the identifier's last
    // letter.
    EXPECT_EQ(at<int32_t>(sn, 36 + 14 * 8 + 4), 99);

    FaceCalibrateBody cal{};
    VideoAnalyser* fs = service(a);
    // A null record is tried on the service itself, where the error is logged.
    EXPECT_EQ(fs->setFaceCalibrate(fs, nullptr), -1);
    EXPECT_EQ(m_log.count("error :thiz="), 1);
    cal.pointCount = 6;
    ASSERT_EQ(a->setFaceCalibrate(a, &cal), 0);
    // The cut from 6 to 4 is made in the caller's own record, which therefore changes during the
    // call.
    EXPECT_EQ(cal.pointCount, 4u);
    EXPECT_EQ(m_log.count("pointCount too large, pParam->pointCount=6"), 1);

    // One entry more than the list takes: 804 bytes are a 4-byte count and ten entries of 80. A
    // count of 11 is refused and not cut, unlike the libraries of a rule.
    FaceFeatureLibEntry libs[11] = {};
    std::strcpy(libs[0].name, "staff");
    libs[0].libraryId = 8;
    libs[0].similarity = 70;
    VideoAnalyser* s = service(a);
    EXPECT_EQ(anls::svcHead(s)->loadFeatureLib(s, libs, 11), -1);
    ASSERT_EQ(anls::svcHead(s)->loadFeatureLib(s, libs, 1), 0);
    ASSERT_TRUE(wf().waitCommand(T('F', 'D', 'F', 'T'), 1));
    auto fd = wf().commands(T('F', 'D', 'F', 'T'))[0].body;
    ASSERT_EQ(fd.size(), 804u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fd[4])), "staff");
    EXPECT_EQ(at<uint32_t>(fd, 68), 8u);
    // A missing list is logged but still reported as success, even with a count of 2.
    EXPECT_EQ(anls::svcHead(s)->loadFeatureLib(s, nullptr, 2), 0);
    EXPECT_EQ(m_log.count("FaceDtx pLib is null."), 1);

    ModuleStruct none{};
    uint8_t ex[512] = {};
    ex[4] = 1;
    anls::writeAt<uint32_t>(ex, 8, 3);
    // As with the rule, a count of 0 is refused; the same data with a count of 1 goes through.
    EXPECT_EQ(a->videoanalyserEx->setModuleConfigEx(a, 0, ex), -1);
    ASSERT_EQ(a->videoanalyserEx->setModuleConfigEx(a, 1, ex), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'C', 'E', 'X'), 1));
    EXPECT_EQ(at<uint32_t>(wf().commands(T('I', 'C', 'E', 'X'))[0].body, 0), 1u);  // enable
    EXPECT_EQ(at<uint32_t>(wf().commands(T('I', 'C', 'E', 'X'))[0].body, 4), 3u);
    (void)none;
    EXPECT_EQ(a->setWorkState(a, 1), 0);
    ASSERT_TRUE(wf().waitCommand(T('S', 'W', 'S', 'T'), 1));
    EXPECT_EQ(at<uint32_t>(wf().commands(T('S', 'W', 'S', 'T'))[0].body, 0), 1u);

    // Console: the workflow's debug words go out as "GNRL".
    const char* words[] = {"wkfl", "print", "on"};
    EXPECT_EQ(s->console(s, 3, const_cast<char**>(words)), 0);
    ASSERT_TRUE(wf().waitCommand(T('G', 'N', 'R', 'L'), 1));
    auto g = wf().commands(T('G', 'N', 'R', 'L'))[0].body;
    EXPECT_EQ(at<uint32_t>(g, 0), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&g[4])), "print");
    EXPECT_EQ(s->console(s, 1, const_cast<char**>(words)), -1);
    EXPECT_EQ(s->console(s, 0, nullptr), -1);
}

// Every field a command takes from its record, each with a value of its own.
TEST_F(Anls_Face, everyCommandFieldReachesItsBody) {
    startFace();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = service(a);
    // Waits for the n-th command of a tag and gives the newest body. n counts from the start of
    // the test, so callers keep their own running number. It uses EXPECT because ASSERT cannot
    // stand in a lambda that returns a value; on a missing command the body comes back empty.
    auto last = [&](uint32_t tag, size_t n) {
        EXPECT_TRUE(wf().waitCommand(tag, n));
        auto all = wf().commands(tag);
        return all.empty() ? std::vector<uint8_t>() : all.back().body;
    };

    // Module: the sensitivity from the range's low end when no level is given, kept in 1..99.
    AlgPoint pts[5] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    AlgPointArray masks[1] = {{3, pts}};
    int32_t imageSize[2] = {320, 240};
    // With the level left at 0 the low end of the range decides: 40 stays, 0 is raised to 1 and
    // 120 is cut to 99. Without a range, the level 0 gives 80, as the module cases of the first
    // test show.
    const struct {
        uint8_t low;
        uint32_t want;
    } ranges[] = {{40, 40}, {0, 1}, {120, 99}};
    size_t iscn = 0;
    for (const auto& c : ranges) {
        uint8_t range[2] = {c.low, 90};
        ModuleStruct m{};
        m.detectRegionPointNumber = 5;
        m.detectRegionPoints = pts;
        m.maskRegionCount = 1;
        m.maskRegions = masks;
        m.objectImageSize = imageSize;
        m.detectSensitivity = range;
        ASSERT_EQ(s->setModuleConfig(s, 1, &m), 0);
        auto b = last(T('I', 'S', 'C', 'N'), ++iscn);
        EXPECT_EQ(at<uint32_t>(b, 4), c.want) << int(c.low);
        EXPECT_EQ(at<uint32_t>(b, 24), 240u);
        EXPECT_EQ(at<int32_t>(b, 32 + 4 + 8 * 2 + 4), 6);  // the mask's third point, y
        EXPECT_EQ(at<int32_t>(b, 2476 + 8 * 4 + 4), 10);   // the detect region's fifth point, y
    }
    // The log line names both ends of the range as given, so just the first of the three matches
    // it.
    EXPECT_EQ(m_log.count("FACE detectSensitivity:(40~90)\n"), 1);
    ModuleStruct one{};
    one.objectImageSize = imageSize;
    EXPECT_EQ(s->setModuleConfig(s, 0, &one), -1);  // a count of 0
    EXPECT_EQ(s->setScene(s, nullptr), -1);
    // The module count of 0 and the missing scene log the same message, one time for either call.
    EXPECT_EQ(m_log.count("param is null!\n"), 2);
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'N')).size(), iscn);

    // Rule: every byte and word of the body.
    VideoAnalyseRuleConfig r{};
    r.id = 9;
    // Time 45 and level 7 lie inside their ranges and must arrive unchanged, unlike the values in
    // the first test.
    RuleDuplicateRemoval dd{1, 45, 7, {}};
    FaceRuleLibrary lib{321, 4, 5, 66};
    FaceRuleLibraries list{1, 0, &lib};
    auto& f = r.detail.face;
    // 513 is 0x201, with both low bytes in use, so a copy of a single byte would show. The other
    // wide values below have distinct bytes for the same reason.
    f.triggerTargets = 513;
    f.featureEnable = 1;
    f.minQuality = 150;  // above 100
    f.livenessFilter = 3;
    f.snapThreshold = 4;
    f.snapObjRectEnable = 5;
    f.featureExtractEnable = 6;
    f.minDuration = 0x01020304;
    f.featureFilter = 8;
    f.trackDuration = 0x0a0b;
    f.duplicateRemoval = &dd;
    f.analysisList = &list;
    f.faceAnalysisMode = 2;
    EXPECT_EQ(s->setRuleConfig(s, 1, nullptr), -1);
    EXPECT_EQ(m_log.count("FaceDtx rules is null.\n"), 1);
    // Size filters: none, or of another type, give 13 and 1024.
    RuleSizeFilter other{1, {20, 20}, {600, 600}};
    size_t iset = 0;
    // The cast gives both list elements one type, which the braced list needs. The second filter
    // has usable sizes, but its type is not 0, so its 20 and 600 must not appear.
    for (RuleSizeFilter* sf : {static_cast<RuleSizeFilter*>(nullptr), &other}) {
        f.sizeFilter = sf;
        ASSERT_EQ(s->setRuleConfig(s, 1, &r), 0);
        auto b = last(T('I', 'S', 'E', 'T'), ++iset);
        ASSERT_EQ(b.size(), 948u);
        EXPECT_EQ(at<int32_t>(b, 0), 13);
        EXPECT_EQ(at<int32_t>(b, 4), 1024);
        // Bytes 16 to 23 in one comparison: featureEnable at 16, the quality cut from 150 to 100
        // at 19, then 3, 4, 5 and 6 from the liveness filter to the feature extraction.
        const std::vector<uint8_t> bytes16(b.begin() + 16, b.begin() + 24);
        EXPECT_EQ(bytes16, (std::vector<uint8_t>{1, 0, 1, 100, 3, 4, 5, 6}));
        EXPECT_EQ(at<uint32_t>(b, 8), 513u);
        EXPECT_EQ(at<uint32_t>(b, 12), 9u);
        EXPECT_EQ(at<uint32_t>(b, 24), 0x01020304u);
        EXPECT_EQ(b[28], 1);
        EXPECT_EQ(at<uint32_t>(b, 32), 45u);
        EXPECT_EQ(at<uint32_t>(b, 36), 7u);
        EXPECT_EQ(b[60], 8);
        // The track duration sits at an odd offset, directly behind the feature filter's byte.
        EXPECT_EQ(at<uint16_t>(b, 61), 0x0a0b);
        EXPECT_EQ(b[63], 2);
        EXPECT_EQ(at<uint32_t>(b, 64), 1u);
        // The library number 321 is 0x141, stored low byte first as 0x41 and 1. The entry's three
        // small values follow at its bytes 8, 9 and 10.
        const std::vector<uint8_t> libBytes(b.begin() + 132, b.begin() + 144);
        EXPECT_EQ(libBytes, (std::vector<uint8_t>{0x41, 1, 0, 0, 0, 0, 0, 0, 4, 5, 66, 0}));
    }
    EXPECT_EQ(m_log.count("SizeFilter is null!\n"), 1);
    EXPECT_EQ(m_log.count("No SizeFilter from app, use default SizeFilter.type:1"), 1);

    // Strategy: an optimal time of 0 becomes 1; a line of two points is one segment.
    uint8_t st[256] = {};
    // Four single bytes with the values 11 to 14, which the body widens to 32-bit words.
    for (int i = 0; i < 4; ++i) st[i] = static_cast<uint8_t>(11 + i);
    // The two words change places on the way: the one at 6 goes to 26, while the one at 8 goes to
    // 20 and is widened to 32 bits.
    anls::writeAt<uint16_t>(st, 6, 0x0607);
    anls::writeAt<uint16_t>(st, 8, 0x0809);
    anls::writeAt<float>(st, 20, 1.25f);
    anls::writeAt<float>(st, 24, 2.5f);
    anls::writeAt<float>(st, 28, 3.75f);
    AlgPoint line[2] = {{100, 200}, {300, 400}};
    AlgPointArray arr{2, line};
    const void* ap = &arr;
    std::memcpy(st + 32, &ap, 8);
    st[40] = 1;
    ASSERT_EQ(s->setSnapStrategy(s, st), 0);
    auto sp = last(T('S', 'P', 'S', 'G'), 1);
    ASSERT_EQ(sp.size(), 152u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at<uint32_t>(sp, 4 * i), 11u + i);
    EXPECT_EQ(at<uint32_t>(sp, 16), 1u);
    EXPECT_EQ(at<uint32_t>(sp, 20), 0x0809u);
    EXPECT_EQ(at<uint16_t>(sp, 26), 0x0607);
    EXPECT_FLOAT_EQ(at<float>(sp, 28), 1.25f);
    EXPECT_FLOAT_EQ(at<float>(sp, 32), 2.5f);
    EXPECT_FLOAT_EQ(at<float>(sp, 36), 3.75f);
    const std::vector<int32_t> seg = {at<int32_t>(sp, 44), at<int32_t>(sp, 48), at<int32_t>(sp, 52),
                                      at<int32_t>(sp, 56)};
    EXPECT_EQ(seg, (std::vector<int32_t>{100, 200, 300, 400}));
    EXPECT_EQ(sp[40], 1);
    EXPECT_EQ(at<int32_t>(sp, 60 + 4), 0);  // no second segment
    EXPECT_EQ(at<uint16_t>(sp, 144), 0x501);

    // Calibration: the point records, the count and the next word, then 8 bytes.
    FaceCalibrateBody cal{};
    // 256 different byte values over four records of 64 bytes, so a misplaced copy shows at
    // whatever position it happens.
    for (int i = 0; i < 256; ++i) cal.points[i / 64][i % 64] = static_cast<uint8_t>(i);
    cal.pointCount = 3;
    cal.word = 0x11223344;
    std::memcpy(cal.next, "ABCDEFGH", 8);
    ASSERT_EQ(s->setFaceCalibrate(s, &cal), 0);
    auto sc = last(T('S', 'C', 'A', 'L'), 1);
    ASSERT_EQ(sc.size(), 284u);
    // The last byte of the third record. With a count of 3, the byte after it must be 0, although
    // the caller's record holds 192 there.
    EXPECT_EQ(sc[64 * 2 + 63], 64 * 2 + 63);
    EXPECT_EQ(sc[64 * 3], 0);  // the fourth record is not in use
    EXPECT_EQ(at<uint32_t>(sc, 256), 3u);
    EXPECT_EQ(at<uint32_t>(sc, 260), 0x11223344u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sc[264]), 8), "ABCDEFGH");

    // Focus: its byte and 16-bit value; the work state: 1 only for 1; the library similarity.
    uint8_t focus[4] = {3, 0, 0x34, 0x12};
    ASSERT_EQ(s->setFaceFocus(s, focus), 0);
    EXPECT_EQ(last(T('S', 'U', 'C', 'F'), 1), (std::vector<uint8_t>{3, 0, 0x34, 0x12}));
    // A state other than 1 counts as off: 3 is sent as 0.
    ASSERT_EQ(s->setWorkState(s, 3), 0);
    EXPECT_EQ(last(T('S', 'W', 'S', 'T'), 1), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(s->setFaceFocus(s, nullptr), -1);
    FaceFeatureLibEntry lib1{};
    std::memset(lib1.name, 'n', sizeof lib1.name);  // no terminator: the body's name gets one
    ASSERT_EQ(anls::svcHead(s)->loadFeatureLib(s, &lib1, 1), 0);
    auto named = last(T('F', 'D', 'F', 'T'), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&named[4])), std::string(63, 'n'));
    std::strcpy(lib1.name, "guests");
    lib1.libraryId = 5;
    lib1.similarity = 81;
    ASSERT_EQ(anls::svcHead(s)->loadFeatureLib(s, &lib1, 1), 0);
    auto fd = last(T('F', 'D', 'F', 'T'), 2);
    EXPECT_EQ(at<uint32_t>(fd, 0), 1u);
    EXPECT_EQ(at<uint32_t>(fd, 72), 81u);
    // One more than the eight entries the body holds. Nine are refused, and eight, the highest
    // count, pass with the analyser's own state behind them.
    ANLS_ANALYSER_STATE states[9] = {};
    // The list's first entry has type 4 and the own state 12, so the check at 260 tells which of
    // the two was copied there.
    states[0].algType = 4;
    ANLS_ANALYSER_STATE own{};
    own.algType = 12;
    EXPECT_EQ(anls::svcHead(s)->sendAnalyserState(s, states, 9, &own), -1);
    EXPECT_EQ(m_log.count("nAnlsNum is out of range!\n"), 1);
    ASSERT_EQ(anls::svcHead(s)->sendAnalyserState(s, states, 8, &own), 0);
    auto an = last(T('A', 'N', 'L', 'S'), 1);
    EXPECT_EQ(at<uint32_t>(an, 256), 8u);
    EXPECT_EQ(at<uint32_t>(an, 260 + offsetof(ANLS_ANALYSER_STATE, algType)), 12u);

    // Console: at most 10 words go to the workflow; other words and an empty call.
    std::vector<std::string> words = {"wkfl"};
    // Eleven words behind "wkfl": the eleventh is dropped with a log line, and the tenth, "w9",
    // fills the slot at 4 + 16 * 9 = 148.
    for (int i = 0; i < 11; ++i) words.push_back("w" + std::to_string(i));
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    ASSERT_EQ(s->console(s, static_cast<int>(argv.size()), argv.data()), 0);
    auto g = last(T('G', 'N', 'R', 'L'), 1);
    EXPECT_EQ(at<uint32_t>(g, 0), 10u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&g[4 + 16 * 9]), "w9");
    EXPECT_EQ(m_log.count("Parameter exceed 10\n"), 1);
    char unknown[] = "other";
    char* single[] = {unknown};
    // A word the service does not know is no error, but a call without words is, even with a valid
    // array.
    EXPECT_EQ(s->console(s, 1, single), 0);
    EXPECT_EQ(s->console(s, 0, single), -1);
    // A null word after "wkfl" sends nothing.
    char wkfl[] = "wkfl";
    // The call still returns 0, so the proof that nothing was sent is that the "dump" posted next
    // is the second "GNRL" and not the third.
    char* holed[] = {wkfl, nullptr};
    EXPECT_EQ(s->console(s, 2, holed), 0);
    EXPECT_EQ(m_log.count("param error!\n"), 1);
    char dump[] = "dump";
    char* whole[] = {wkfl, dump};
    ASSERT_EQ(s->console(s, 2, whole), 0);
    g = last(T('G', 'N', 'R', 'L'), 2);  // the posts arrive in order: this one is the second
    EXPECT_EQ(wf().commands(T('G', 'N', 'R', 'L')).size(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&g[4]), "dump");
    // Releasing a face: "CLPA" with the word 1.
    uint8_t face[8] = {};
    s->releaseFace(s, face);
    EXPECT_EQ(last(T('C', 'L', 'P', 'A'), 1), (std::vector<uint8_t>{1, 0, 0, 0}));
}

// Feeds face records and checks the packet made from them: the alert threshold, the conversion of
// a new and an updated face, and the cutting of counts larger than the record or the packet.
TEST_F(Anls_Face, resultRecordsIntoPackets) {
    startFace();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    VideoAnalysePacket p{};
    // Fewer faces than the alert threshold: track data, no objects.
    ASSERT_EQ(feed(a, makeBlock({{0, record({Face{}, Face{}}, 100, 3)}}, 1)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.objectNum, 0u);
    EXPECT_EQ(p.dataALen, 100u);
    EXPECT_EQ(static_cast<uint8_t*>(p.dataA)[99], 99);
    EXPECT_EQ(p.frameSeq, 77u);
    EXPECT_EQ(p.utcMs, 250);
    EXPECT_EQ(p.svcWord1, 0);  // the face packet has no -1 service word
    EXPECT_EQ(p.eventNum, 0u);
    EXPECT_EQ(a->getPacket(a, &p), -1);  // handed out once

    // Two faces: a new one with attributes and matches, one updated without a valid attribute word.
    Face f1;
    f1.id = 11;
    f1.matches = 12;  // cut to 10
    Face f2;
    f2.id = 12;
    f2.state = 2;
    // Has the bits below the valid mark set, so the missing attribute block is due to the mark and
    // not to an empty word.
    f2.attrA = 0x1ffffffu;
    ASSERT_EQ(feed(a, makeBlock({{0, record({f1, f2}, 0, 1, 0, "UUID-22")}}, 15)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.objectNum, 2u);
    const VideoAnalyseObject& o = p.objects[0];
    EXPECT_EQ(o.id, 11u);
    EXPECT_EQ(o.kind, ANLS_OBJ_FACE);
    EXPECT_EQ(o.x2, 150);
    EXPECT_EQ(o.y2, 260);
    EXPECT_EQ(o.svc40[0], 255);
    EXPECT_EQ(o.released, 0);
    ASSERT_NE(o.attr, nullptr);
    EXPECT_EQ(o.attr->bytes[0], 3);   // glasses
    EXPECT_EQ(o.attr->bytes[1], 30);  // age
    EXPECT_EQ(o.attr->bytes[2], 1);   // gender
    EXPECT_EQ(o.attr->bytes[3], 2);   // face colour
    EXPECT_EQ(o.attr->bytes[8], 1);   // eye
    EXPECT_EQ(o.attr->bytes[ANLS_ATTR_FACE_ENTRY_NUM], 10);
    // The attribute block holds the address of the match list, not the list. Its entries are 32
    // bytes long, so the tenth starts at 288 and carries 509 and 909 from match index 9.
    auto* m = anls::readAt<const uint8_t*>(o.attr->bytes, ANLS_ATTR_FACE_ENTRIES);
    EXPECT_EQ(anls::readAt<uint32_t>(m, 32 * 9), 509u);
    EXPECT_EQ(anls::readAt<uint32_t>(m, 32 * 9 + 4), 909u);
    EXPECT_EQ(m[8], 90);
    auto* pose = anls::readAt<const uint8_t*>(o.attr->bytes, ANLS_ATTR_FACE_QUALITY);
    // The first two pose values are exchanged against the record: byte 165 (12) comes first and
    // byte 164 (11) second.
    EXPECT_EQ(anls::readAt<int32_t>(pose, 0), 12);
    EXPECT_EQ(anls::readAt<int32_t>(pose, 4), 11);
    ASSERT_NE(o.track, nullptr);
    EXPECT_STREQ(o.track->uuid, "UUID-22");
    ASSERT_NE(p.extBlock, nullptr);
    EXPECT_EQ(p.objects[1].attr, nullptr);
    // State 2 of the record is given out as released 1.
    EXPECT_EQ(p.objects[1].released, 1);
    // One event covers the packet, and it counts the new faces: f1 is in state 1, f2 is not, so
    // the number is 1 and the id is 11.
    ASSERT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.events[0].ruleId, 3);
    EXPECT_EQ(p.events[0].ruleType, 127);  // face recognition area
    EXPECT_EQ(p.events[0].objNumOfEvent, 1);
    EXPECT_EQ(p.events[0].objectId, 11u);

    // Counts from the plug-in are cut to the record and the packet.
    ASSERT_EQ(feed(a, makeBlock({{0, record({f1}, 0, 0, 0, nullptr, 70)}}, 1)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.objectNum, 1u);
    EXPECT_EQ(m_log.count("Error: objNum 64, faceNum 70."), 1);
    // 9000 track bytes are honestly present here, so the cut to 8192 comes from the packet's side.
    // In the record after it, the limit is what the record holds.
    auto big = record({}, 9000);
    ASSERT_EQ(feed(a, makeBlock({{0, big}}, 1)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 8192u);
    auto lying = record({}, 100);
    put<uint32_t>(lying, 4, 5000);  // more track bytes announced than the record holds
    ASSERT_EQ(feed(a, makeBlock({{0, lying}}, 1)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 100u);
    EXPECT_EQ(m_log.count("ahInfo type error"), 0);
    // A wrong type is logged, but the record is still taken and the call succeeds.
    ASSERT_EQ(feed(a, makeBlock({{0, record({}, 4)}}, 7)), 0);
    EXPECT_EQ(m_log.count("ahInfo type error 7"), 1);
    // 100 bytes are less than the 144-byte head, so the record is refused before its fields count
    // for anything.
    EXPECT_EQ(feed(a, makeBlock({{0, std::vector<uint8_t>(100, 0)}}, 1)), -1);
    EXPECT_EQ(m_log.count("invalid pAnlyRzt pointer"), 1);
}

// The record's face count against its alert threshold, a record without tick time, and a block
// the fmm reader cannot open.
TEST_F(Anls_Face, alertThresholdTickAndBrokenBlocks) {
    startFace();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // The threshold is compared with the announced number before it is cut: 70 announced pass a
    // threshold of 65, although the packet takes at most 64 and one face is present. Equal numbers
    // pass, and a threshold of 0 lets three faces through.
    const struct {
        uint32_t present, announced, threshold, objects;
    } rows[] = {{2, 2, 2, 2}, {2, 2, 3, 0}, {3, 3, 0, 3}, {1, 70, 65, 1}, {1, 70, 71, 0}};
    VideoAnalysePacket p{};
    for (const auto& r : rows) {
        std::vector<Face> faces(r.present);
        for (uint32_t i = 0; i < r.present; ++i) faces[i].id = 20 + i;
        ASSERT_EQ(
            feed(a, makeBlock({{0, record(faces, 0, r.threshold, 0, nullptr, r.announced)}}, 1)),
            0);
        ASSERT_EQ(a->getPacket(a, &p), 0) << r.threshold;
        EXPECT_EQ(p.objectNum, r.objects) << r.announced << " faces, threshold " << r.threshold;
        // Without objects there is no event either; otherwise the default state 1 makes the faces
        // new, and one event covers them.
        EXPECT_EQ(p.eventNum, r.objects != 0 ? 1u : 0u) << r.threshold;
    }
    // A tick time of 0 still marks the packet as ready.
    auto rec = record({Face{}}, 0, 1);
    put<uint64_t>(rec, 16, 0);
    ASSERT_EQ(feed(a, makeBlock({{0, rec}}, 1)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_NE(p.resultData, nullptr);
    EXPECT_EQ(p.objectNum, 1u);
    // A block that is no fmm block: logged as a broken invariant, no packet, and the next
    // result is converted as before.
    EXPECT_EQ(feed(a, std::vector<uint8_t>(64, 0x5a)), -1);
    EXPECT_GE(m_log.count("ASSERT\r\n"), 1);
    // The failed block must leave no packet behind, neither a half-filled one nor the one already
    // handed out.
    EXPECT_EQ(a->getPacket(a, &p), -1);
    ASSERT_EQ(feed(a, makeBlock({{0, record({Face{}}, 0, 1)}}, 1)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.objectNum, 1u);
}

// Every field of a face record, each with a value of its own, at its place in the object, its
// attribute block and the blocks that block points to.
TEST_F(Anls_Face, everyRecordFieldReachesItsPlace) {
    startFace(
        R"(, "algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSenceFaceDetection",
                                                   "featureTransEn": 1}]}])");
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = service(a);
    ASSERT_EQ(s->setVideoSource(s, 6), 0);
    std::vector<Face> faces(6);
    // Five different states and a second 1 at the end, so that the event has two new faces which
    // are not next to each other. State 5 is unknown and comes out as action 0.
    const uint32_t states[6] = {1, 2, 3, 4, 5, 1};
    const uint8_t actions[6] = {0, 1, 3, 4, 0, 0};
    for (uint32_t i = 0; i < 6; ++i) {
        faces[i].id = 40 + i;
        faces[i].state = states[i];
        faces[i].matches = 3;
        // The left edge moves by one per face, and the height of 61 makes the sum for the vertical
        // centre odd: (200 + 261) / 2 is 230.
        faces[i].box[0] = 100 + static_cast<int32_t>(i), faces[i].box[1] = 200;
        faces[i].box[2] = 50, faces[i].box[3] = 61;
        faces[i].feature.assign(i == 0 ? 2000 : 10, static_cast<uint8_t>(0x30 + i));
    }
    // Age 0x2a, glasses 5 and gender 9, and 0x13 in the five bits from 20 up to the valid mark.
    faces[0].attrA = 0x02000000u | (0x13u << 20) | (0x9u << 12) | (0x5u << 8) | 0x2au;
    faces[0].attrB = 0xc7654321u;
    auto rec = record(faces, 0, 0, 1, nullptr);  // a snapshot record without identifier
    // Points into rec, so rec must not grow while the fields are being set.
    uint8_t* f0 = &rec[144];
    // Byte 7 of a match entry, which comes out at byte 12 of the converted entry.
    for (uint32_t m = 0; m < 3; ++m) f0[44 + 12 * m + 7] = static_cast<uint8_t>(60 + m);
    f0[166] = 13;                             // roll
    anls::writeAt<uint32_t>(f0, 168, 0x1f7);  // quality: its low byte
    f0[176] = 0x76;
    f0[1204] = 0x84;
    // An odd offset, hence the write through writeAt. The word comes out at 132 of the attribute
    // block, and the byte before it, 0x84, at 136.
    anls::writeAt<uint32_t>(f0, 1205, 0x05060708);
    for (int k = 0; k < 40; ++k) f0[1212 + k] = static_cast<uint8_t>(0xa0 + k);
    f0[1340] = 40;  // confidence
    f0[1341] = 0x66;
    // Left, top, width and height again; the attribute block gives the corners, 10 + 30 = 40 and
    // 20 + 44 = 64.
    const int32_t box2[4] = {10, 20, 30, 44};
    std::memcpy(f0 + 1888, box2, sizeof box2);
    ASSERT_EQ(feed(a, makeBlock({{0, rec}}, 1)), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.utc, 1700000000);
    EXPECT_EQ(p.videoSource, 6);
    EXPECT_EQ(p.extBlock, nullptr);  // no identifier
    ASSERT_EQ(p.objectNum, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        const VideoAnalyseObject& o = p.objects[i];
        EXPECT_EQ(o.id, 40 + i) << i;
        EXPECT_EQ(o.released, actions[i]) << i;
        EXPECT_EQ(o.cx, (100 + static_cast<int32_t>(i) + 150 + static_cast<int32_t>(i)) / 2) << i;
        EXPECT_EQ(o.cy, (200 + 261) / 2) << i;
        EXPECT_EQ(o.frameId, 77u) << i;
        EXPECT_EQ(o.track, nullptr) << i;
        // Snapshot features: at most 1024 bytes each.
        ASSERT_NE(o.extraData, nullptr) << i;
        // The first face announces 2000 bytes and gets 1024, the others keep their 10. The last
        // byte differs from face to face, so a mixed-up feature would show.
        EXPECT_EQ(o.extraLen, i == 0 ? 1024u : 10u) << i;
        EXPECT_EQ(static_cast<uint8_t*>(o.extraData)[o.extraLen - 1], 0x30 + i) << i;
    }
    EXPECT_EQ(m_log.count("Face action(5) is unknown!\n"), 1);
    const VideoAnalyseObject& o = p.objects[0];
    EXPECT_EQ(o.svc40[0], 40 * 255 / 100);
    ASSERT_NE(o.attr, nullptr);
    const uint8_t* at0 = o.attr->bytes;
    // attrB 0xc7654321 is taken apart here: 0x21 goes to byte 3, the digits 3 and 4 to bytes 8 and
    // 9, 5 and 6 to bytes 11 and 12, and 0xc7 to byte 10. 0x13 from attrA stands at byte 4.
    EXPECT_EQ(std::vector<uint8_t>(at0, at0 + 14),
              (std::vector<uint8_t>{5, 0x2a, 9, 0x21, 0x13, 0, 0, 0, 3, 4, 0xc7, 5, 6, 3}));
    auto* m = anls::readAt<const uint8_t*>(at0, ANLS_ATTR_FACE_ENTRIES);
    ASSERT_NE(m, nullptr);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(anls::readAt<uint32_t>(m, 32 * k), 500 + k);
        EXPECT_EQ(anls::readAt<uint32_t>(m, 32 * k + 4), 900 + k);
        EXPECT_EQ(m[32 * k + 8], 90);
        EXPECT_EQ(m[32 * k + 12], 60 + k);
    }
    EXPECT_EQ(at0[42], 0x66);
    auto* pose = anls::readAt<const uint8_t*>(at0, ANLS_ATTR_FACE_QUALITY);
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(anls::readAt<int32_t>(pose, 8), 13);
    EXPECT_EQ(pose[13], 0xf7);
    EXPECT_EQ(at0[82], 0x76);
    EXPECT_EQ(anls::readAt<uint32_t>(at0, 132), 0x05060708u);
    EXPECT_EQ(at0[136], 0x84);
    auto* body = anls::readAt<const uint8_t*>(at0, ANLS_ATTR_FACE_BODY_BOX);
    ASSERT_NE(body, nullptr);
    for (int k = 0; k < 40; ++k) EXPECT_EQ(body[k], 0xa0 + k) << k;
    const std::vector<int32_t> box = {
        anls::readAt<int32_t>(at0, 168), anls::readAt<int32_t>(at0, 172),
        anls::readAt<int32_t>(at0, 176), anls::readAt<int32_t>(at0, 180)};
    EXPECT_EQ(box, (std::vector<int32_t>{10, 20, 40, 64}));
    ASSERT_EQ(p.eventNum, 1u);
    // Faces 0 and 5 are the new ones, so the id list reads 40 and 45, and objectId repeats the
    // first of them.
    EXPECT_EQ(p.events[0].objNumOfEvent, 2);  // the faces in state 1
    ASSERT_NE(p.events[0].objIds, nullptr);
    EXPECT_EQ(p.events[0].objIds[0], 40u);
    EXPECT_EQ(p.events[0].objIds[1], 45u);
    EXPECT_EQ(p.events[0].objectId, 40u);
    // The next record's attribute block starts clean: no feature version of the snapshot before.
    ASSERT_EQ(feed(a, makeBlock({{0, record({faces[1]}, 0, 0, 0)}}, 1)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_NE(p.objects[0].attr, nullptr);
    EXPECT_EQ(p.objects[0].attr->bytes[ANLS_ATTR_FACE_FEATURE_VERSION], 0);
    // A snapshot record without new faces still has its event.
    ASSERT_EQ(feed(a, makeBlock({{0, record({}, 0, 0, 1)}}, 15)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.events[0].ruleType, 127);
    EXPECT_EQ(p.events[0].objNumOfEvent, 0);
    // Not a snapshot: no feature.
    ASSERT_EQ(feed(a, makeBlock({{0, record({faces[1]}, 0, 0, 0)}}, 1)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.objectNum, 1u);
    EXPECT_EQ(p.objects[0].extraData, nullptr);
    EXPECT_EQ(p.eventNum, 0u);  // state 2: no new face
    // 70 faces: 64 objects; the track behind the faces.
    std::vector<Face> many(70);
    for (uint32_t i = 0; i < 70; ++i) many[i].id = 1000 + i;
    auto big = record(many, 0);
    ASSERT_EQ(feed(a, makeBlock({{0, big}}, 1)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.objectNum, 64u);
    EXPECT_EQ(p.objects[63].id, 1063u);
    EXPECT_EQ(p.events[0].objNumOfEvent, 64);
    // A record announcing two faces but holding one: its track is looked for behind two faces.
    auto twoAnnounced = record({faces[1]}, 0, 0, 0, nullptr, 2);
    // The second face's place is filled with 0x11. A track taken from behind the first face would
    // begin with that value instead of 0xd0.
    twoAnnounced.resize(144 + FACE_RECORD_SIZE * 2, 0x11);
    for (int k = 0; k < 8; ++k) twoAnnounced.push_back(static_cast<uint8_t>(0xd0 + k));
    // record() was called without a track, so the length has to be entered here for the 8 bytes
    // just added.
    put<uint32_t>(twoAnnounced, 4, 8);
    ASSERT_EQ(feed(a, makeBlock({{0, twoAnnounced}}, 1)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.dataALen, 8u);
    EXPECT_EQ(static_cast<uint8_t*>(p.dataA)[0], 0xd0);
    // Announcing three but holding one: no track is read from behind the one.
    ASSERT_EQ(feed(a, makeBlock({{0, record({faces[1]}, 8, 0, 0, nullptr, 3)}}, 1)), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.dataALen, 0u);
    // An identity card of another size is refused.
    EXPECT_EQ(feed(a, makeBlock({{1, std::vector<uint8_t>(FACE_IDCARD_BYTES + 28, 0)}}, 1)), -1);
    EXPECT_EQ(m_log.count("dataSize is wrong, size 300\n"), 1);
}

// A snapshot with feature transfer switched on, with a feature of exactly 1024 bytes, the largest
// that passes whole. The send byte, the version text and the snapshot mark must come with it.
TEST_F(Anls_Face, snapshotFeaturesWithFeatureTransfer) {
    startFace(
        R"(, "algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSenceFaceDetection",
                                                   "featureTransEn": 1}]}])");
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    Face f;
    f.feature.assign(1024, 0x3c);
    f.send = 1;
    ASSERT_EQ(feed(a, makeBlock({{0, record({f}, 0, 0, 1)}}, 1)), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.objectNum, 1u);
    EXPECT_EQ(p.objects[0].extraLen, 1024u);
    EXPECT_EQ(static_cast<uint8_t*>(p.objects[0].extraData)[1023], 0x3c);
    EXPECT_EQ(p.objects[0].svc80, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.objects[0].attr->bytes +
                                                        ANLS_ATTR_FACE_FEATURE_VERSION)),
              "FV-1");
    // The block type here is 1; the records fed with type 15 in the other tests give 127 instead.
    EXPECT_EQ(p.events[0].ruleType, 23);
    EXPECT_EQ(p.events[0].snapMark, 1u);
}

// findFace sends "ICFT" and then waits for an identity card, which arrives through the result
// intake. Tried here are the wait without a card, cards that come while no query is running, and a
// card that ends the wait.
TEST_F(Anls_Face, findFaceWaitsItsTimeOut) {
    startFace();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // The face detection workflow refuses "ICFT" and never sends an identity card.
    wf().answer(T('I', 'C', 'F', 'T'), -1);
    FaceFindRequest rq{200, {}};
    FaceFindResult out{};
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(a->findFace(a, &rq, &out), -1);
    auto waited = std::chrono::steady_clock::now() - t0;
    // 190 leaves 10 ms of room below the 200 asked for.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 190);
    EXPECT_EQ(out.found, 0u);
    EXPECT_EQ(m_log.count("OSA_semPend failed !!!"), 1);
    // An identity card while nobody waits is kept; a wrong size is refused; both give no packet.
    std::vector<uint8_t> card(FACE_IDCARD_BYTES, 0x41);
    // A card makes the call return -1 even next to a face record in the same block, and no packet
    // comes from that record either.
    EXPECT_EQ(feed(a, makeBlock({{0, record({}, 0)}, {1, card}}, 1)), -1);
    EXPECT_EQ(feed(a, makeBlock({{1, std::vector<uint8_t>(100, 0)}}, 1)), -1);
    EXPECT_EQ(m_log.count("dataSize is wrong, size 100"), 1);
    VideoAnalysePacket p{};
    EXPECT_EQ(a->getPacket(a, &p), -1);
    // A card arriving while findFace waits wakes it.
    wf().answer(T('I', 'C', 'F', 'T'), 0, [&](uint8_t*, uint32_t) {
        wf().pushBlock(makeBlock({{1, card}}, 1));
    });
    // Far longer than a card needs, so that a success comes from the wake-up and not from the time
    // running out.
    rq.timeoutMs = 5000;
    ASSERT_EQ(a->findFace(a, &rq, &out), 0);
    EXPECT_EQ(out.found, 1u);
    ASSERT_NE(out.idCard, nullptr);
    EXPECT_EQ(out.idCard[271], 0x41);
}

// The answer may come before the query's own answer: it still wakes the query. Wake-ups left
// from an earlier query do not answer the next one.
TEST_F(Anls_Face, findFaceTakesAnAnswerThatOvertakesTheQuery) {
    startFace();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    std::vector<uint8_t> card(FACE_IDCARD_BYTES, 0x52);
    // The callback reads this by reference, so the test sets before a query how many cards arrive
    // during it.
    int cards = 1;
    FaceFindRequest rq{3000, {}};
    // Feeds the cards inside the answer to "ICFT", so they reach the service before that answer is
    // complete.
    wf().answer(T('I', 'C', 'F', 'T'), 0, [&](uint8_t* body, uint32_t len) {
        // The query carries the caller's request by its address.
        EXPECT_EQ(len, 32u);
        EXPECT_EQ(anls::readAt<void*>(body, 0), static_cast<void*>(&rq));
        for (int i = 0; i < cards; ++i) EXPECT_EQ(feed(a, makeBlock({{1, card}}, 1)), -1);
    });
    FaceFindResult out{};
    ASSERT_EQ(a->findFace(a, &rq, &out), 0);
    EXPECT_EQ(out.found, 1u);
    ASSERT_NE(out.idCard, nullptr);
    EXPECT_EQ(out.idCard[0], 0x52);
    // Two answers to one query: the second wake-up is left over.
    cards = 2;
    ASSERT_EQ(a->findFace(a, &rq, &out), 0);
    cards = 0;
    // Replaces the callback as well, so no card comes during the last query and only the left-over
    // wake-up could end it early.
    wf().answer(T('I', 'C', 'F', 'T'), -1);
    rq.timeoutMs = 200;
    // out still holds found 1 from the query before; cleared, a 1 afterwards could come only from
    // this query.
    out = FaceFindResult{};
    EXPECT_EQ(a->findFace(a, &rq, &out), -1);
    EXPECT_EQ(out.found, 0u);
    // The left-over wake-up is counted and dropped when the new query begins: one of the two cards
    // had been used, so the number is 1.
    EXPECT_EQ(m_log.count("idCardSem num is 1\n"), 1);
}

}  // namespace
}  // namespace anlstest
