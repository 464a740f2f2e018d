// The IVS service on the real core with the scripted workflow: the command bodies (read back with
// this test's own decoder, by byte position), the rule conversion and the result intake.
#include <gtest/gtest.h>

#include <chrono>

#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/VideoAnalyser.h"
#include "app/anls/anls_services.h"
#include "app/anls/ivs_service.h"
#include "app/anls/test/AnlsTestSupport.h"
#include "app/dsp/anls_cfg.h"
#include "app/workflows/workflow_ivs_result.h"

namespace anlstest {
namespace {

// A 64-bit digest (FNV-1a) of a body: pins whole records.
uint64_t bytesDigest(const std::vector<uint8_t>& b, uint64_t h = 1469598103934665603ull) {
    // The byte is XORed in before the multiplication, and the unsigned product wraps modulo 2^64,
    // which the hash relies on. Passing one digest as the start value of the next gives the digest
    // of the two bodies laid end to end, so a chained call pins several bodies, and their order,
    // with a single number.
    for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h;
}

using Zorvan::Intelli::VideoAnalyseRuleConfig;

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}
const uint32_t kIset = T('I', 'S', 'E', 'T');

// The test's decoder: little-endian values at byte positions.
template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    // A read that would pass the end gives zero instead of failing, so an expected zero alone does
    // not show that the body is long enough; several tests check the size first. The copy through
    // memcpy allows offsets that are not aligned for V.
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}
template <typename V>
void put(std::vector<uint8_t>& b, size_t off, V v) {
    // Nothing is checked here: the caller must have sized the buffer for off plus the value. V is
    // named at the calls because it decides how many bytes are written. When V is a pointer only
    // the address is stored, so the array it points to must live until the service has read the
    // record.
    std::memcpy(b.data() + off, &v, sizeof v);
}

// The fixture for the IVS tests. A test calls startIvs() first, then analyser(). Scripted::get()
// hands out one shared workflow double that keeps the commands it received, so a test that sends
// the same tag repeatedly notes the count before each call and reads its own command at that
// index.
class Anls_Ivs : public AnlsCore {
protected:
    void startIvs(const std::string& pdCfg = "") {
        configure(pdCfg);
        startServices({1});
    }
    // A polling analyser on scene 0.
    VideoAnalyser* analyser() {
        // The scene set here already sends one ISCE command, which tests that count scene commands
        // must allow for. A failed create or a refused scene both come back as nullptr, hence the
        // ASSERT_NE after each call.
        VideoAnalyser* a = create();
        if (a == nullptr) return nullptr;
        auto s = scene(0);
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    Scripted& wf() { return Scripted::get(); }
};

// ---- commands --------------------------------------------------------------------------------

TEST_F(Anls_Ivs, sceneAndModuleBodies) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    auto s = scene(0);
    s[2] = 4;  // first option byte
    s[3] = 6;  // second option byte
    uint8_t track[3] = {30, 40, 50};
    const uint8_t* tp = track;
    // Byte 40 of the scene record takes the address of the track bytes, not the bytes themselves,
    // and the copy of 8 assumes 64-bit pointers. The third track byte, 50, is looked for in the
    // body at 2068 + 36.
    std::memcpy(s.data() + 40, &tp, 8);
    ASSERT_EQ(a->setScene(a, s.data()), 0);
    // The first ISCE came from analyser(), so this scene is the second one and is read at index 1.
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 2));
    auto isce = wf().commands(T('I', 'S', 'C', 'E'))[1].body;
    ASSERT_EQ(isce.size(), 2400u);
    EXPECT_EQ(at<uint32_t>(isce, 0), 2352u);
    EXPECT_EQ(at<uint32_t>(isce, 8), 1u);
    EXPECT_EQ(at<uint32_t>(isce, 2064), 0x3A2u);
    EXPECT_EQ(at<uint32_t>(isce, 2068 + 4), 4u);
    EXPECT_EQ(at<uint32_t>(isce, 2068 + 20), 6u);
    EXPECT_EQ(at<uint32_t>(isce, 2068 + 36), 50u);

    // Two modules: an IVS one (class 7) with a size filter and a mask, and a skipped one.
    std::vector<uint8_t> mods(400, 0);
    // Three x, y pairs. The body narrows them to int16, four bytes a point from offset 20, so the
    // third point (500, 700) is at 20 + 8 and 20 + 10. The mask's points follow the same packing
    // from 148, which puts the second point's y, 4, at 148 + 6.
    int32_t det[6] = {10, 20, 1023, 0, 500, 700};
    int32_t maskPts[4] = {1, 2, 3, 4};
    struct {
        uint32_t count, pad;
        int32_t* pts;
    } masks[1] = {{2, 0, maskPts}};
    uint8_t sizeRec[64] = {};
    // Two module records of 200 bytes each, with the class in byte 178 of a record. Only class 7
    // is taken: the second record, of class 3, is logged and passed over, and the call still
    // succeeds and sends the first.
    mods[1] = 5;
    put<uint32_t>(mods, 8, 3);
    put<int32_t*>(mods, 16, det);
    put<uint32_t>(mods, 24, 1);
    put<void*>(mods, 32, masks);
    put<uint32_t>(mods, 56, 0);
    int32_t sizes[4] = {11, 12, 13, 14};
    std::memcpy(mods.data() + 60, sizes, sizeof sizes);
    put<void*>(mods, 104, sizeRec);
    mods[178] = 7;
    mods[200 + 178] = 3;
    ASSERT_EQ(a->setModuleConfig(a, 2, mods.data()), 0);
    EXPECT_EQ(m_log.count("count = 2 classType[1]=3 not ivs, continue!\n"), 1);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), 1));
    auto iscn = wf().commands(T('I', 'S', 'C', 'N'))[0].body;
    // The word at 8 tells which parts of the body are filled: 1 for a scene, 0xE for this module.
    // A module whose size filter type is unknown carries 0x6 instead, so bit 0x8 stands for the
    // size filter.
    EXPECT_EQ(at<uint32_t>(iscn, 8), 0xEu);
    EXPECT_EQ(at<uint32_t>(iscn, 2064), 0x5Du);
    EXPECT_EQ(at<uint32_t>(iscn, 2068), 50u);
    EXPECT_EQ(at<uint32_t>(iscn, 16), 3u);
    EXPECT_EQ(at<int16_t>(iscn, 20 + 8), 500);
    EXPECT_EQ(at<int16_t>(iscn, 20 + 10), 700);
    EXPECT_EQ(at<uint32_t>(iscn, 140), 1u);
    EXPECT_EQ(at<uint32_t>(iscn, 144), 2u);
    EXPECT_EQ(at<int16_t>(iscn, 148 + 6), 4);
    EXPECT_EQ(at<uint32_t>(iscn, 1416), 1u);
    EXPECT_EQ(at<uint32_t>(iscn, 1524), 1u);
    // With filter type 0 the four sizes travel as int16 values from 1532, so the fourth, 14, is at
    // 1532 + 6. Other filter types leave this place zero.
    EXPECT_EQ(at<int16_t>(iscn, 1532 + 6), 14);
    // The scene body is hashed first and its digest seeds that of the module body. A change to any
    // byte of either, also one that no field check above reads, is meant to show up here.
    EXPECT_EQ(bytesDigest(iscn, bytesDigest(isce)), 0xdb53e21be39d799bull)
        << "the scene and module bodies' bytes as they always were";

    // Regions that do not fit the body are refused before anything is sent.
    put<uint32_t>(mods, 8, 31);
    EXPECT_EQ(a->setModuleConfig(a, 1, mods.data()), -1);
    EXPECT_EQ(m_log.count("Invalid detect region point num(31)\n"), 1);
    // The point number is put back to 3 before the mask number is broken, so that each refusal has
    // exactly one cause.
    put<uint32_t>(mods, 8, 3);
    put<uint32_t>(mods, 24, 11);
    EXPECT_EQ(a->setModuleConfig(a, 1, mods.data()), -1);
    EXPECT_EQ(m_log.count("Invalid mask region number(11)!\n"), 1);
    // That nothing was sent cannot be waited for. The pause gives a command sent by mistake time
    // to arrive before the count is taken.
    OSA_msleep(30);
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'N')).size(), 1u);
    put<uint32_t>(mods, 24, 1);
    // A mask count without its list sends no mask region.
    put<void*>(mods, 32, nullptr);
    ASSERT_EQ(a->setModuleConfig(a, 1, mods.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), 2));
    EXPECT_EQ(at<uint32_t>(wf().commands(T('I', 'S', 'C', 'N'))[1].body, 140), 0u);
    put<void*>(mods, 32, masks);

    // The size filter by its type, and the module's extra record when its flag is set.
    int32_t extra[5] = {-7, 300, 40, 50, 9};
    // The record is reached through the pointer at 160 and used because the flag byte 147 is not
    // zero. Its first two values are narrowed to int16 at 2352, the next two stay 32-bit at 2356
    // and 2360, and the fifth goes to 2386 beside the flag at 2384.
    put<int32_t*>(mods, 160, extra);
    mods[147] = 2;
    const int32_t range[4] = {21, 22, 23, 24};
    std::memcpy(mods.data() + 60, range, sizeof range);
    // Type 1 keeps only the first and third of the four range values, 21 and 23, as 32-bit words,
    // with 2 in the kind word. Type 2 is unknown: it is logged and the filter's part bit and words
    // stay zero, yet the module with its extra record is still sent.
    struct {
        uint32_t type;
        uint32_t part, on, kind, a, b;
    } filters[] = {{1, 0xE, 1, 2, 21, 23}, {2, 0x6, 0, 0, 0, 0}};
    // Two ISCN commands are out by now, since the refused calls added none. Each pass raises the
    // number, waits for it and reads the command at sent - 1.
    size_t sent = 2;
    for (const auto& f : filters) {
        put<uint32_t>(mods, 56, f.type);
        ASSERT_EQ(a->setModuleConfig(a, 1, mods.data()), 0) << f.type;
        ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), ++sent)) << f.type;
        auto b = wf().commands(T('I', 'S', 'C', 'N'))[sent - 1].body;
        EXPECT_EQ(at<uint32_t>(b, 8), f.part) << f.type;
        EXPECT_EQ(at<uint32_t>(b, 1416), f.on) << f.type;
        EXPECT_EQ(at<uint32_t>(b, 1524), f.kind) << f.type;
        EXPECT_EQ(at<uint32_t>(b, 1540), f.a) << f.type;
        EXPECT_EQ(at<uint32_t>(b, 1544), f.b) << f.type;
        EXPECT_EQ(at<int16_t>(b, 1532), 0) << f.type;
        EXPECT_EQ(at<int16_t>(b, 2352), -7) << f.type;
        EXPECT_EQ(at<int16_t>(b, 2354), 300) << f.type;
        EXPECT_EQ(at<uint32_t>(b, 2356), 40u) << f.type;
        EXPECT_EQ(at<uint32_t>(b, 2360), 50u) << f.type;
        EXPECT_EQ(at<uint16_t>(b, 2384), 2u) << f.type;
        EXPECT_EQ(at<uint16_t>(b, 2386), 9u) << f.type;
    }
    EXPECT_EQ(m_log.count("Sizefilter Type Set Error: 2!\n"), 1);

    uint8_t ex[16] = {};
    ex[4] = 1;
    uint32_t mask = 0x30;
    std::memcpy(ex + 8, &mask, 4);
    // The extended call sits in a table of its own, reached through videoanalyserEx, and fills
    // only the tail of the body: byte 4 of the record arrives at 2392 and the mask word at 2396,
    // while the leading word stays 0.
    ASSERT_EQ(a->videoanalyserEx->setModuleConfigEx(a, 1, ex), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'C', 'E', 'X'), 1));
    auto icex = wf().commands(T('I', 'C', 'E', 'X'))[0].body;
    EXPECT_EQ(icex[2392], 1);
    EXPECT_EQ(at<uint32_t>(icex, 2396), 0x30u);
    EXPECT_EQ(at<uint32_t>(icex, 0), 0u);
}

// Calibration commands are read without waiting, because the calls return the workflow's own
// answer and so end only after the command was handled. The test covers both directions: what is
// packed into the body, and how an answer written into that body comes back to the caller.
TEST_F(Anls_Ivs, calibrationBodiesAndAnswers) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // One set: a triangle, a horizontal staff (type 1), two vertical staffs (type 2) and a
    // ground staff (type 0), which the calibration body has no place for.
    struct Staff {
        // Each staff record takes 32 bytes: five words, the type byte and 11 bytes of padding. The
        // array has ten entries although four are filled, so that the same storage can later hold
        // more staffs than the body takes.
        int32_t x1, y1, x2, y2, len;
        uint8_t type, pad[11];
    } staffs[10] = {{1, 2, 3, 4, 170, 1, {}},
                    {5, 6, 7, 8, 180, 2, {}},
                    {9, 10, 11, 12, 190, 2, {}},
                    {13, 14, 15, 16, 200, 0, {}}};
    int32_t poly[6] = {0, 0, 100, 0, 50, 80};
    std::vector<uint8_t> area(88, 0);
    put<uint32_t>(area, 8, 3);
    put<int32_t*>(area, 16, poly);
    put<uint32_t>(area, 24, 4);
    put<Staff*>(area, 32, staffs);
    ASSERT_EQ(a->setCalibrateArea(a, 1, area.data()), 0);
    auto scal = wf().commands(T('S', 'C', 'A', 'L'));
    ASSERT_EQ(scal.size(), 1u);
    const auto& b = scal[0].body;
    EXPECT_EQ(at<uint32_t>(b, 0), 1952u);
    EXPECT_EQ(at<uint32_t>(b, 4), 11u);
    EXPECT_EQ(at<uint32_t>(b, 8), 1u);
    EXPECT_EQ(at<uint32_t>(b, 12), 3u);
    // Staffs are grouped by type, and offsets count from the set's start at 12. The vertical group
    // has its number at 124, eight places of 8 bytes from 128 and eight lengths from 192. The
    // second vertical staff, x1 9 and length 190, is therefore at 128 + 8 and 192 + 4. The
    // horizontal group repeats this layout from 224.
    EXPECT_EQ(at<uint32_t>(b, 12 + 124), 2u);
    EXPECT_EQ(at<int16_t>(b, 12 + 128 + 8), 9);
    EXPECT_EQ(at<uint32_t>(b, 12 + 196), 190u);
    EXPECT_EQ(at<uint32_t>(b, 12 + 224), 1u);
    EXPECT_EQ(at<int16_t>(b, 12 + 228 + 6), 4);
    EXPECT_EQ(at<uint32_t>(b, 12 + 292), 170u);
    // A ninth vertical staff, five sets and a refused answer.
    for (int i = 3; i < 10; ++i) staffs[i] = staffs[1];
    // Entries 1 to 9 are now vertical, one more than the eight places of the group, so the call is
    // refused although ten staffs in all were given.
    put<uint32_t>(area, 24, 10);
    EXPECT_EQ(a->setCalibrateArea(a, 1, area.data()), -1);
    EXPECT_EQ(a->setCalibrateArea(a, 5, area.data()), -1);
    EXPECT_EQ(m_log.count("Invalid staff number(5)!\n"), 1);
    // Three staffs make the set valid again, so the -1 expected next can only come from the
    // workflow's scripted answer.
    put<uint32_t>(area, 24, 3);
    wf().answer(T('S', 'C', 'A', 'L'), -1);
    EXPECT_EQ(a->setCalibrateArea(a, 1, area.data()), -1);

    // Screen-point test: the workflow answers 250 cm.
    wf().answer(T('T', 'C', 'A', 'L'), 0, [](uint8_t* body, uint32_t) {
        // The answer is written into the command's own body, where the service reads it back: the
        // length in centimetres at 1956 and the end point at 1964. It stays in force for the later
        // TCAL commands, which is why the metric-length test finds (300, 400) as its end point.
        uint32_t len = 250;
        std::memcpy(body + 1956, &len, 4);
        int16_t end[2] = {300, 400};
        std::memcpy(body + 1964, end, 4);
    });
    float m = 0;
    // The caller gets metres: the answered 250 centimetres become 2.5. The kind word at 1952 is 2
    // for type 1 and 1 for type 0, and type 2 is refused. The start point (10, 20) is at 1960, so
    // its y is read at 1962.
    EXPECT_EQ(a->testCalibrateWithScreenPoints(a, 1, ANLS_PACK_POINT(10, 20),
                                               ANLS_PACK_POINT(30, 40), &m, 0),
              0);
    EXPECT_FLOAT_EQ(m, 2.5f);
    auto tcal = wf().commands(T('T', 'C', 'A', 'L'));
    ASSERT_EQ(tcal.size(), 1u);
    EXPECT_EQ(at<uint16_t>(tcal[0].body, 1952), 2u);
    EXPECT_EQ(at<int16_t>(tcal[0].body, 1962), 20);
    EXPECT_EQ(a->testCalibrateWithScreenPoints(a, 2, 0, 0, &m, 0), -1);
    EXPECT_EQ(wf().commands(T('T', 'C', 'A', 'L')).size(), 1u);  // nothing sent
    // Metric-length tests from (1, 2) to (3, 4): the record sent as the count-th, of kind 0,
    // carries the length's type and its centimetres.
    int32_t end[2] = {};
    // The lambda writes into the shared end array, so the caller can tell an answered call, which
    // leaves 300 and 400 there, from a refused one, which leaves what was there before.
    auto metric = [&](int32_t type, float metres) {
        return a->testCalibrateWithMetricLength(a, type, ANLS_PACK_POINT(1, 2),
                                                ANLS_PACK_POINT(3, 4), end, metres, 0);
    };
    // A failed ASSERT inside a lambda leaves only the lambda, so the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the test itself. The lambda also refreshes tcal, which is
    // read again after the last call.
    auto expectMetricSent = [&](size_t count, uint16_t type, uint32_t cm) {
        tcal = wf().commands(T('T', 'C', 'A', 'L'));
        ASSERT_EQ(tcal.size(), count);
        EXPECT_EQ(at<uint16_t>(tcal.back().body, 1952), 0u);
        EXPECT_EQ(at<uint16_t>(tcal.back().body, 1954), type);
        EXPECT_EQ(at<uint32_t>(tcal.back().body, 1956), cm);
    };
    EXPECT_EQ(metric(1, 1.25f), 0);
    ASSERT_NO_FATAL_FAILURE(expectMetricSent(2, 1, 125));
    EXPECT_EQ(end[0], 300);
    EXPECT_EQ(end[1], 400);
    // A metric length of an unknown type is refused before anything is sent.
    end[0] = end[1] = -7;
    // The type is checked before sending: the command count stays at two and both -7 marks
    // survive, so a refused call does not touch the caller's end point.
    EXPECT_EQ(metric(2, 1.25f), -1);
    EXPECT_EQ(wf().commands(T('T', 'C', 'A', 'L')).size(), 2u);
    EXPECT_EQ(end[0], -7);
    EXPECT_EQ(end[1], -7);
    // The horizontal screen-point test, and a metric length of type 0 (centimetres truncated).
    EXPECT_EQ(a->testCalibrateWithScreenPoints(a, 0, ANLS_PACK_POINT(10, 20),
                                               ANLS_PACK_POINT(30, 40), &m, 0),
              0);
    // 0.509 metres are 50.9 centimetres and are sent as 50, not rounded to 51. This is the fourth
    // TCAL command; the third is the screen-point test just before it, which is why tcal[2] is
    // read for kind 1.
    EXPECT_EQ(metric(0, 0.509f), 0);
    ASSERT_NO_FATAL_FAILURE(expectMetricSent(4, 0, 50));
    EXPECT_EQ(at<uint16_t>(tcal[2].body, 1952), 1u);
    // No staff set at all is refused like five, before anything is sent.
    const size_t calibrations = wf().commands(T('S', 'C', 'A', 'L')).size();
    EXPECT_EQ(a->setCalibrateArea(a, 0, area.data()), -1);
    EXPECT_EQ(m_log.count("Invalid staff number(0)!\n"), 1);
    EXPECT_EQ(wf().commands(T('S', 'C', 'A', 'L')).size(), calibrations);
}

TEST_F(Anls_Ivs, wordsStateAndConsole) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // The text takes 22 characters and its terminator from offset 8. The field ends at 32, where
    // the last word, 5, follows, which gives the body of 36 bytes.
    IvsUserObject obj{3, 1, "0220240101120000000011", 5};
    EXPECT_EQ(a->setAnalyseObject(a, &obj, 1), 0);
    uint32_t cls[16] = {42};
    EXPECT_EQ(a->setClass(a, cls), 0);
    EXPECT_EQ(a->setMode(a, 0), 0);
    EXPECT_EQ(a->setWorkState(a, 2), 0);
    // Only the last command of the group is waited for. The others were issued before it and are
    // then read at index 0, which depends on commands reaching the workflow in the order of the
    // calls.
    ASSERT_TRUE(wf().waitCommand(T('S', 'W', 'S', 'T'), 1));
    auto snpo = wf().commands(T('S', 'N', 'P', 'O'))[0].body;
    ASSERT_EQ(snpo.size(), 36u);
    EXPECT_EQ(at<uint32_t>(snpo, 0), 3u);
    EXPECT_EQ(at<uint32_t>(snpo, 4), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(snpo.data() + 8)),
              "0220240101120000000011");
    EXPECT_EQ(at<uint32_t>(snpo, 32), 5u);
    EXPECT_EQ(at<uint32_t>(wf().commands(T('I', 'C', 'L', 'S'))[0].body, 0), 42u);
    EXPECT_EQ(at<uint32_t>(wf().commands(T('S', 'T', 'M', 'D'))[0].body, 0), 0u);

    // The 9 makes it visible that the state is written also on failure: when the workflow answers
    // STAT with -1, the call still returns 0, logs the failure and reports state 0.
    uint32_t state = 9;
    wf().answer(T('S', 'T', 'A', 'T'), -1);
    EXPECT_EQ(a->getVideoAnalyseState(a, &state), 0);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(m_log.count("IVF_nodeExecute(STAT) failed! retVal:-1\n"), 1);
    wf().answer(T('S', 'T', 'A', 'T'), 0, [](uint8_t* body, uint32_t) { body[0] = 5; });
    EXPECT_EQ(a->getVideoAnalyseState(a, &state), 0);
    EXPECT_EQ(state, 5u);

    // Each row gives the words after the command name, the return code and one log line. Unknown
    // words and an unknown print argument are only logged and return 0; too many words and the
    // missing start operation return -1.
    struct Case {
        std::vector<std::string> words;
        int rc;
        const char* log;
    } cases[] = {
        {{"debug", "alg", "help"}, 0, "<ANLS_ivsVdsConsole> debug ....."},
        {{"debug", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
         -1,
         "Parameter exceed 10\n"},
        {{"print", "packet"}, 0, "set print packet.\n"},
        {{"print", "loud"}, 0, "Unsupport print cmd[loud]\n"},
        {{"start"}, -1, "the service has no start operation"},
        {{"whatever"}, 0, "ANLS_ivsVdsConsole end\n"},
    };
    // The first argument is the command's own name, as in a main function, so the row of twelve
    // words arrives as thirteen arguments. The pointers lead into the row's strings, which outlive
    // the call. The log is cleared for each row so that a count of 1 belongs to that row alone.
    for (const Case& c : cases) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("console"));
        for (auto& w : c.words) argv.push_back(const_cast<char*>(w.c_str()));
        m_log.clear();
        EXPECT_EQ(a->console(a, static_cast<int>(argv.size()), argv.data()), c.rc) << c.words[0];
        EXPECT_EQ(m_log.count(c.log), 1) << c.words[0];
    }
    // Of all the rows only the debug one with "alg help" reaches the workflow. Its body starts
    // with the number of words, 2, followed by slots of 16 bytes from offset 4, so the second
    // word, "help", is read at 4 + 16.
    ASSERT_TRUE(wf().waitCommand(T('G', 'N', 'R', 'L'), 1));
    auto gnrl = wf().commands(T('G', 'N', 'R', 'L'));
    ASSERT_EQ(gnrl.size(), 1u);
    EXPECT_EQ(at<uint32_t>(gnrl[0].body, 0), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(gnrl[0].body.data() + 4 + 16)), "help");
}

// A caller's missing object, arguments or record is refused with -1 and nothing is made or sent.
TEST_F(Anls_Ivs, missingArgumentsAreRefused) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // The service is taken from behind the core's object and called directly, so the refusals
    // checked here are its own and not those of the core in front of it.
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    ANLS_SVC_PARAM params{};
    int node = 0;
    void* object = nullptr;
    EXPECT_EQ(ANLS_ivsVdsCreate(nullptr, &object, &params), -1);
    EXPECT_EQ(ANLS_ivsVdsCreate(&node, nullptr, &params), -1);
    EXPECT_EQ(ANLS_ivsVdsCreate(&node, &object, nullptr), -1);
    EXPECT_EQ(object, nullptr);
    // The scene sent while the analyser was set up must have arrived first. Otherwise the count of
    // one at the end could be met or missed depending on timing.
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 1));  // the analyser's own scene
    EXPECT_EQ(s->setScene(s, nullptr), -1);
    auto sc = scene(0);
    EXPECT_EQ(s->setScene(nullptr, sc.data()), -1);
    uint8_t ex[16] = {};
    EXPECT_EQ(s->videoanalyserEx->setModuleConfigEx(nullptr, 1, ex), -1);
    EXPECT_EQ(s->videoanalyserEx->setModuleConfigEx(s, 0, ex), -1);
    OSA_msleep(30);
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'E')).size(), 1u);
    EXPECT_TRUE(wf().commands(T('I', 'C', 'E', 'X')).empty());
}

// ---- rules -----------------------------------------------------------------------------------

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::RulePointList;

// Builds the rule blocks and their point lists side by side: points[i] belongs to blocks[i]. The
// order is add() for each rule, then link(), then the call to the service, and the object must
// live through that call because the blocks point into its lists.
struct Rules {
    std::vector<VideoAnalyseRuleConfig> blocks;
    std::vector<std::vector<AlgPoint>> points;
    // The returned reference is good only until the next add(), which may move the blocks, so a
    // test fills in the detail at once. The points lie on a line, point i being (10i, 20i): the
    // default four end at (30, 60).
    VideoAnalyseRuleConfig& add(uint8_t type, uint8_t id, size_t pointNum = 4) {
        blocks.emplace_back();
        VideoAnalyseRuleConfig& r = blocks.back();
        std::memset(&r, 0, sizeof r);
        r.id = id;
        r.enable = 1;
        r.ruleType = type;
        r.objectTypeMask = 0x3;
        points.emplace_back();
        for (size_t i = 0; i < pointNum; ++i)
            points.back().push_back(AlgPoint{int32_t(i * 10), int32_t(i * 20)});
        return r;
    }
    // Points are linked once all blocks exist (the vectors no longer move).
    void link() {
        for (size_t i = 0; i < blocks.size(); ++i) {
            RulePointList pl{static_cast<uint32_t>(points[i].size()), points[i].data()};
            auto& d = blocks[i].detail;
            // The rule type decides which layout of the detail receives the list, and several
            // types share one: 3, 20 and 21 use the stay-in-area layout, 5 and 6 the wander
            // layout. The fence gets the same list for both of its lines. Types not listed, such
            // as 186 and 200, get no list.
            switch (blocks[i].ruleType) {
                case 0:
                    d.crossLine.line = pl;
                    break;
                case 1:
                    d.crossRegion.region = pl;
                    break;
                case 3:
                case 20:
                case 21:
                    d.areaStay.region = pl;
                    break;
                case 5:
                case 6:
                    d.wander.region = pl;
                    break;
                case 7:
                    d.move.region = pl;
                    break;
                case 9:
                    d.rioter.region = pl;
                    break;
                case 19:
                    d.crossFence.upstairsLine = pl;
                    d.crossFence.downstairsLine = pl;
                    break;
                default:
                    break;
            }
        }
    }
};

// Three rules of different types go in with one call and must come out as three ISET messages,
// each with its own index in byte 0 and the total, 3, in byte 1.
TEST_F(Anls_Ivs, rulesBecomeOneMessageEach) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    Rules rs;
    rs.add(0, 1).detail.crossLine.direction = 2;
    rs.blocks.back().detail.crossLine.sensitivity = 5;
    rs.add(1, 2).detail.crossRegion.actionMask = 0;
    rs.blocks.back().detail.crossRegion.sensitivity = 7;
    // This rule gets no points, so the region found in its message later is one that the service
    // supplied itself.
    auto& smd = rs.add(186, 3, 0);
    smd.detail.smartMotion.maxTargets = 0;
    smd.detail.smartMotion.mode = 1;
    rs.link();
    // Three posted rules with 100 ms after each take 300 ms; the check asks for 290 to leave a
    // little room for the clock. Only a lower limit is set, so a slow machine does not fail the
    // test.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(a->setRuleConfig(a, 3, rs.blocks.data()), 0);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    EXPECT_GE(ms, 290);  // 100 ms after each posted rule
    ASSERT_TRUE(wf().waitCommand(kIset, 3));
    auto iset = wf().commands(kIset);
    ASSERT_EQ(iset.size(), 3u);
    for (uint8_t i = 0; i < 3; ++i) {
        ASSERT_EQ(iset[i].body.size(), 852u);
        EXPECT_EQ(iset[i].body[0], i);
        EXPECT_EQ(iset[i].body[1], 3);
        EXPECT_EQ(iset[i].body[4], 5);
    }
    const auto& l = iset[0].body;
    EXPECT_EQ(at<uint32_t>(l, 24), 0u);
    EXPECT_EQ(at<uint32_t>(l, 28), 0x10001u);
    EXPECT_EQ(at<uint32_t>(l, 32), 160u);
    EXPECT_EQ(at<uint32_t>(l, 36), 4u);
    // Points are packed as two int16 values from offset 40, so the y of the last point, (30, 60),
    // is at 40 + 3 * 4 + 2.
    EXPECT_EQ(at<int16_t>(l, 40 + 3 * 4 + 2), 60);
    EXPECT_EQ(at<uint32_t>(l, 300), 292u);
    // Direction 2 means both ways: 5 is alarm bit 1 of direction 0 together with bit 4 of
    // direction 1. The rule's sensitivity of 5 is sent further down as 50, ten times its value.
    EXPECT_EQ(at<uint32_t>(l, 300 + 16), 5u);
    EXPECT_EQ(at<uint32_t>(l, 300 + 20), 3u);
    EXPECT_EQ(at<uint32_t>(l, 300 + 164), 50u);
    const auto& r = iset[1].body;
    EXPECT_EQ(at<uint32_t>(r, 300 + 16), 0u);  // no action bits, no alarm
    EXPECT_EQ(at<uint32_t>(r, 300 + 164 + 16), 70u);
    EXPECT_EQ(r[744], 1);
    EXPECT_EQ(r[746], 1);
    const auto& s = iset[2].body;
    EXPECT_EQ(at<uint32_t>(s, 28), 0x10049u);
    // No points were given, yet the message holds a region of four, whose second point has y 1024.
    EXPECT_EQ(at<uint32_t>(s, 36), 4u);
    EXPECT_EQ(at<int16_t>(s, 40 + 4 + 2), 1024);
    EXPECT_EQ(at<uint32_t>(s, 300 + 16), 0x8000000u);
    EXPECT_EQ(at<uint32_t>(s, 300 + 164 + 12), 100u);  // maximum 0 means 100
    EXPECT_EQ(at<uint32_t>(s, 848), 1u);
    EXPECT_EQ(s[8], 0);
    EXPECT_EQ(bytesDigest(s, bytesDigest(r, bytesDigest(l))), 0x792c8721ab04f7e6ull)
        << "the rule messages' bytes as they always were";
}

// One rule is sent at a time and the words that depend on its type are compared. The function
// record starts at 300 with its size; the alarm bits are at 316, the object mask at 320 and the
// function's own parameters from 464, that is 300 + 164.
TEST_F(Anls_Ivs, ruleTypesTable) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    struct Case {
        uint8_t type;
        std::function<void(VideoAnalyseRuleConfig&)> fill;
        uint32_t func, size, alarm, objMask, regionKind;
        // The index of the one parameter word to compare, counted in words from 464; -1 means that
        // the row checks no parameter.
        int pIndex;
        uint32_t pValue;
    } cases[] = {
        {0, [](VideoAnalyseRuleConfig& r) { r.detail.crossLine.direction = 0; }, 0x10001, 292, 1, 3,
         0, -1, 0},
        {0, [](VideoAnalyseRuleConfig& r) { r.detail.crossLine.direction = 1; }, 0x10001, 292, 4, 3,
         0, -1, 0},
        {0, [](VideoAnalyseRuleConfig& r) { r.detail.crossLine.direction = 3; }, 0x10001, 292, 0, 3,
         0, -1, 0},
        {1,
         [](VideoAnalyseRuleConfig& r) {
             // Action bit 4 gives alarm bit 0x10. Action bit 8 is a crossing and follows the
             // direction: 2, both ways, gives 0x2 and 0x8. Together that is the expected 0x1A.
             r.detail.crossRegion.actionMask = 4 | 8;
             r.detail.crossRegion.direction = 2;
             r.detail.crossRegion.minTargets = 2;
         },
         0x10002, 308, 0x1A, 3, 1, 2, 2},
        {3, [](VideoAnalyseRuleConfig& r) { r.detail.areaStay.minDuration = 9; }, 0x10003, 296,
         0x800, 3, 1, 0, 9},
        {1,
         [](VideoAnalyseRuleConfig& r) {
             // The crossing action alone with direction 0 leaves the single bit 0x2.
             r.detail.crossRegion.actionMask = 8;
             r.detail.crossRegion.direction = 0;
         },
         0x10002, 308, 0x2, 3, 1, -1, 0},
        {3, [](VideoAnalyseRuleConfig& r) { r.detail.areaStay.sensitivity = 6; }, 0x10003, 296,
         0x800, 3, 1, 2, 60},
        {20, nullptr, 0x10003, 296, 0x1000, 3, 1, -1, 0},
        {21, nullptr, 0x10003, 296, 0x4000, 4, 1, -1, 0},
        {6, [](VideoAnalyseRuleConfig& r) { r.detail.wander.triggerTargetsNumber = 3; }, 0x10006,
         272, 0x80, 2, 1, 2, 3},
        {6, [](VideoAnalyseRuleConfig& r) { r.detail.wander.sensitivity = 4; }, 0x10006, 272, 0x80,
         2, 1, 3, 40},
        {7, [](VideoAnalyseRuleConfig& r) { r.detail.move.triggerSpeed = 8; }, 0x10005, 308,
         0x20000, 3, 1, 2, 10},
        {7, [](VideoAnalyseRuleConfig& r) { r.detail.move.triggerSpeed = 8; }, 0x10005, 308,
         0x20000, 3, 1, 0, 8},
        {19, [](VideoAnalyseRuleConfig& r) { r.detail.crossFence.direction = 2; }, 0x1000B, 292, 5,
         2, 3, -1, 0},
    };
    for (const Case& c : cases) {
        Rules rs;
        auto& r = rs.add(c.type, 1);
        if (c.fill) c.fill(r);
        rs.link();
        size_t before = wf().commands(kIset).size();
        ASSERT_EQ(a->setRuleConfig(a, 1, rs.blocks.data()), 0);
        ASSERT_TRUE(wf().waitCommand(kIset, before + 1));
        auto b = wf().commands(kIset)[before].body;
        EXPECT_EQ(at<uint32_t>(b, 28), c.func) << int(c.type);
        EXPECT_EQ(at<uint32_t>(b, 300), c.size) << int(c.type);
        EXPECT_EQ(at<uint32_t>(b, 316), c.alarm) << int(c.type);
        EXPECT_EQ(at<uint32_t>(b, 320), c.objMask) << int(c.type);
        EXPECT_EQ(at<uint32_t>(b, 24), c.regionKind) << int(c.type);
        if (c.pIndex >= 0) {
            EXPECT_EQ(at<uint32_t>(b, 464 + 4 * c.pIndex), c.pValue) << int(c.type);
        }
    }
    // An unknown line direction does not stop the rule: it is logged once and the message goes out
    // with no alarm bit, as the row with direction 3 expects.
    EXPECT_EQ(m_log.count("Invalid detect region direction(3)\n"), 1);
    // Gathering uses the record its own way.
    Rules g;
    // For gathering, the sensitivity is sent as given, 6 and not 60, in the place where other
    // functions keep their alarm bits. The minimum rectangle follows as int16 values from 320, so
    // its third value, 77, is at 320 + 4, and the duration comes after it at 328.
    auto& rioter = g.add(9, 4);
    rioter.detail.rioter.sensitivity = 6;
    rioter.detail.rioter.minDuration = 12;
    rioter.detail.rioter.minDetectRect[2] = 77;
    g.link();
    size_t before = wf().commands(kIset).size();
    ASSERT_EQ(a->setRuleConfig(a, 1, g.blocks.data()), 0);
    ASSERT_TRUE(wf().waitCommand(kIset, before + 1));
    auto b = wf().commands(kIset)[before].body;
    EXPECT_EQ(at<uint32_t>(b, 300), 164u);
    EXPECT_EQ(at<uint32_t>(b, 316), 6u);
    EXPECT_EQ(at<int16_t>(b, 320 + 4), 77);
    EXPECT_EQ(at<uint32_t>(b, 328), 12u);
}

// The rule's trigger-position names reach the plug-in's rule record as its alarm position (body
// offset 12), in the plug-in's own numbering; several names are tested at the centre, with a
// warning (the level a default log shows) that says so; none leave the plug-in's configured choice
// (0).
TEST_F(Anls_Ivs, triggerPositionsBecomeThePluginsAlarmPosition) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // The numbering is not a shift of the bits: masks 1, 2, 4, 8 and 16 become 1, 8, 2, 16 and 4.
    // Masks 17 and 18 each have two bits and both fall back to 1, the centre. The last row sets
    // the same bits in a cross-region rule, where they are actions, and expects 0.
    const struct {
        uint8_t type;
        uint64_t mask;
        uint32_t alarmPos;
    } cases[] = {
        {0, 0, 0},       {0, 1, 1},  {0, 2, 8},   {0, 4, 2}, {0, 8, 16},
        {0, 16, 4},      {0, 17, 1}, {19, 16, 4}, {3, 4, 2}, {20, 8, 16},
        {21, 2 | 16, 1}, {5, 16, 4}, {6, 16, 4},  {7, 2, 8}, {1, 16, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("rule type " + std::to_string(c.type) + ", mask " + std::to_string(c.mask));
        Rules rs;
        auto& r = rs.add(c.type, 1);
        switch (c.type) {
            case 0:
                r.detail.crossLine.triggerPositionMask = c.mask;
                break;
            case 19:
                r.detail.crossFence.triggerPositionMask = c.mask;
                break;
            case 3:
            case 20:
            case 21:
                r.detail.areaStay.triggerPositionMask = c.mask;
                break;
            case 5:  // the stay rule reads the wander layout
            case 6:
                r.detail.wander.triggerPositionMask = c.mask;
                break;
            case 7:
                r.detail.move.triggerPositionMask = c.mask;
                break;
            default:  // the cross-region rule has no trigger position: its action bits
                r.detail.crossRegion.actionMask = c.mask;
                break;
        }
        rs.link();
        size_t before = wf().commands(kIset).size();
        ASSERT_EQ(a->setRuleConfig(a, 1, rs.blocks.data()), 0);
        ASSERT_TRUE(wf().waitCommand(kIset, before + 1));
        EXPECT_EQ(at<uint32_t>(wf().commands(kIset)[before].body, 12), c.alarmPos);
    }
    // Only the row with mask 17 writes 0x11; the other row with two positions has mask 18 and logs
    // 0x12. So one line is expected although two rows fall back to the centre.
    EXPECT_EQ(m_log.count("trigger positions 0x11: the centre is tested\n"), 1);
    EXPECT_EQ(m_log.countAt(OSA_LOG_WARN,
                            "ANLS_ivsVdsSetRules|0 - trigger positions 0x11: the "
                            "centre is tested\n"),
              1);
}

// The rule's track record in the function record: kind 0 is a box of its four values, kind 1 a
// pair of its first and third values, anything else no track; the smart-motion rule reads flag
// bits in the kind instead.
TEST_F(Anls_Ivs, trackRecordsBecomeTheFunctionRecordsTrack) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    using Zorvan::Intelli::RuleTrackRecord;
    // For the ordinary rules kind 0 gives track kind 1, the box, and kind 1 gives track kind 2,
    // the pair; kind 2 switches the track off. For type 186 the same two results need 0x10000 and
    // 0x20000, and the plain values 0 and 1 give no track.
    const struct {
        uint8_t type;
        bool given;
        uint32_t kind;
        uint32_t enable, trackKind;  // function record +24, +132
        bool box;                    // +140 4 x int16, else +148 the pair
    } cases[] = {
        {0, true, 0, 1, 1, true},         {0, true, 1, 1, 2, false},
        {0, true, 2, 0, 0, false},        {0, false, 0, 0, 0, false},
        {7, true, 0, 1, 1, true},         {19, true, 1, 1, 2, false},
        {186, true, 0x10000, 1, 1, true}, {186, true, 0x20000, 1, 2, false},
        {186, true, 0, 0, 0, false},      {186, true, 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("rule type " + std::to_string(c.type) + ", kind " + std::to_string(c.kind) +
                     (c.given ? "" : ", no record"));
        // The rule stores the address of this record, so it is declared outside the rule and
        // outlives the call. The negative first value shows that the sign survives both the
        // narrowing to int16 and the widening in the pair.
        RuleTrackRecord t{c.kind, {-7, 300, 511, 1023}};
        const RuleTrackRecord* tp = c.given ? &t : nullptr;
        Rules rs;
        auto& r = rs.add(c.type, 1);
        switch (c.type) {
            case 0:
                r.detail.crossLine.track = tp;
                break;
            case 7:
                r.detail.move.track = tp;
                break;
            case 19:
                r.detail.crossFence.track = tp;
                break;
            default:
                r.detail.smartMotion.track = tp;
                break;
        }
        rs.link();
        size_t before = wf().commands(kIset).size();
        ASSERT_EQ(a->setRuleConfig(a, 1, rs.blocks.data()), 0);
        ASSERT_TRUE(wf().waitCommand(kIset, before + 1));
        auto b = wf().commands(kIset)[before].body;
        EXPECT_EQ(at<uint32_t>(b, 300 + 24), c.enable);
        EXPECT_EQ(at<uint32_t>(b, 300 + 132), c.trackKind);
        // The box takes bytes 140 to 147 of the function record and the pair the two words from
        // 148. Every row checks both places, so a track written in the wrong form, or in both, is
        // noticed. The pair is the first and third value, -7 and 511.
        const int16_t box[4] = {-7, 300, 511, 1023}, none[4] = {};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(at<int16_t>(b, 300 + 140 + 2 * k), c.box ? box[k] : none[k]) << k;
        const bool pair = c.trackKind == 2;
        EXPECT_EQ(at<uint32_t>(b, 300 + 148), pair ? uint32_t(-7) : 0u);
        EXPECT_EQ(at<uint32_t>(b, 300 + 152), pair ? 511u : 0u);
    }
}

TEST_F(Anls_Ivs, stayRuleVehicleTypesAndExtraEntries) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // Records of 8 bytes: the sub-type, an enable byte and padding. Entries with an odd index are
    // enabled, so 214 at index 3 is selected while 106 at index 6 is listed but not enabled.
    struct VehType {
        uint32_t subType;
        uint8_t enable, pad[3];
    } types[15];
    for (uint32_t i = 0; i < 15; ++i)
        types[i] = VehType{i == 3 ? 214u : 100 + i, static_cast<uint8_t>(i & 1), {}};
    Rules rs;
    auto& r = rs.add(5, 1);
    // The stay layout read by the service: the wander fields, then the list.
    r.detail.wander.sensitivity = 4;
    uint8_t* raw = r.detail.raw;
    // The stay rule's list has no named fields here and is written by position: its number is the
    // byte right after patrolLinkage, and the pointer is at the next multiple of 8 behind that
    // byte. With the number at offset 33, for example, the pointer would go to (33 + 8) & ~7 = 40.
    size_t countAt = offsetof(Zorvan::Intelli::WanderRuleDetail, patrolLinkage) + 1;
    raw[countAt] = 15;
    const VehType* tp = types;
    std::memcpy(raw + ((countAt + 1 + 7) & ~size_t(7)), &tp, 8);
    // Six link entries {two words, 16 zero bytes}, behind the block's pointer at byte 24.
    struct Entry {
        // An entry takes 24 bytes. The body has room for five from offset 624, so of the six given
        // the last one kept is {9, 10}, and its second word is read at 624 + 4 * 24 + 4.
        uint32_t a, b;
        uint8_t zero[16];
    } entries[6] = {{1, 2, {}}, {3, 4, {}}, {5, 6, {}}, {7, 8, {}}, {9, 10, {}}, {11, 12, {}}};
    struct {
        uint32_t count, pad;
        Entry* entries;
    } links{6, 0, entries};
    const void* lp = &links;
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + 24, &lp, 8);
    rs.link();
    ASSERT_EQ(a->setRuleConfig(a, 1, rs.blocks.data()), 0);
    ASSERT_TRUE(wf().waitCommand(kIset, 1));
    auto b = wf().commands(kIset)[0].body;
    EXPECT_EQ(at<uint32_t>(b, 28), 0x10006u);
    EXPECT_EQ(at<uint32_t>(b, 316), 0x100u);
    // The stay rule sends its sensitivity unchanged, while the wander rule, with the same layout
    // and function, sends ten times the value: 4 there becomes 40.
    EXPECT_EQ(at<uint32_t>(b, 464 + 12), 4u);
    EXPECT_EQ(b[812], 15);  // the number given
    // Twelve entries fit: the enable bytes from 752 and the sub-types from 764, which end where
    // the number is kept at 812. The last one is entry 11, sub-type 100 + 11. The number still
    // says 15, and entries past the twelfth are not logged either.
    EXPECT_EQ(at<int32_t>(b, 764 + 11 * 4), 111);
    EXPECT_EQ(b[752 + 1], 1);
    const uint32_t filter[4] = {3, 1, 2, 73};  // 214 selected: the attribute filter
    for (int k = 0; k < 4; ++k) EXPECT_EQ(at<uint32_t>(b, 300 + 184 + 4 * k), filter[k]) << k;
    EXPECT_EQ(at<uint32_t>(b, 620), 5u);  // five entries fit the body
    EXPECT_EQ(at<uint32_t>(b, 624 + 4 * 24 + 4), 10u);
    EXPECT_EQ(m_log.count("14| vehicleSubType"), 0);
    EXPECT_EQ(m_log.count("11| vehicleSubType:111 En:1\n"), 1);
    // 106 asks for the filter too; a list with neither 214 nor 106 leaves it 0.
    types[6].subType = 160;  // the list's own 106
    // Index 3 is enabled and, with the list's own 106 replaced, is the only entry that can ask for
    // the filter. 106 brings back the 73 in the filter's last word, and 150 leaves it 0.
    for (uint32_t sub : {106u, 150u}) {
        types[3].subType = sub;
        const size_t before = wf().commands(kIset).size();
        ASSERT_EQ(a->setRuleConfig(a, 1, rs.blocks.data()), 0);
        ASSERT_TRUE(wf().waitCommand(kIset, before + 1));
        EXPECT_EQ(at<uint32_t>(wf().commands(kIset).back().body, 300 + 184 + 12),
                  sub == 106 ? 73u : 0u)
            << sub;
    }
}

// The call returns 0 even when a rule cannot be converted; the outcome shows in the messages.
// Rules before the bad one have been sent by then, and an all-zero message follows to clear the
// set.
TEST_F(Anls_Ivs, failuresEndInTheClearingMessage) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    struct Case {
        std::vector<std::pair<uint8_t, size_t>> rules;  // type, points
        // The messages expected for the call. A valid rule followed by a bad one gives two, the
        // rule's own and the closing one; a single unsupported rule, or no rule, gives only the
        // all-zero one.
        size_t messages;
        const char* log;
    } cases[] = {
        {{{0, 4}, {1, 31}}, 2, "Invalid detect region point num(31)\n"},
        // Every rule type refuses a 31st point the same way.
        {{{0, 4}, {0, 31}}, 2, "Invalid detect region point num(31)\n"},
        {{{0, 4}, {3, 31}}, 2, "Invalid detect region point num(31)\n"},
        {{{0, 4}, {20, 31}}, 2, "Invalid detect region point num(31)\n"},
        {{{0, 4}, {21, 31}}, 2, "Invalid detect region point num(31)\n"},
        {{{0, 4}, {5, 31}}, 2, "setRuleStayDetection point_num too large\n"},
        {{{0, 4}, {6, 31}}, 2, "Invalid detect region point num(31)\n"},
        {{{0, 4}, {19, 31}}, 2, "setRuleCrossFenceDetection point_num :31\n"},
        {{{0, 4}, {7, 31}}, 2, "ANLS_ivsVdsSetRules count:2\n"},
        {{{0, 4}, {9, 31}}, 2, "ANLS_ivsVdsSetRules count:2\n"},
        {{{200, 4}}, 1, "nonsupport rule type(200)\n"},
        {{{0, 4}, {200, 4}}, 2, "nonsupport rule type(200)\n"},
        {{}, 1, "ANLS_ivsVdsSetRules count:0\n"},
    };
    for (const Case& c : cases) {
        Rules rs;
        for (auto& r : c.rules) rs.add(r.first, 1, r.second);
        rs.link();
        size_t before = wf().commands(kIset).size();
        m_log.clear();
        ASSERT_EQ(a->setRuleConfig(a, static_cast<uint32_t>(rs.blocks.size()), rs.blocks.data()),
                  0);
        ASSERT_TRUE(wf().waitCommand(kIset, before + c.messages));
        // The wait above ends as soon as the expected number is there. The pause lets a surplus
        // message arrive, so that the exact count below means something.
        OSA_msleep(30);
        auto all = wf().commands(kIset);
        ASSERT_EQ(all.size(), before + c.messages) << c.log;
        EXPECT_EQ(m_log.count(c.log), 1) << c.log;
        const auto& last = all.back().body;
        bool zero = std::all_of(last.begin(), last.end(), [](uint8_t v) { return v == 0; });
        // A failure (or nothing to send) ends in the all-zero set; an unsupported rule after a
        // valid one goes out with its common bytes only.
        EXPECT_EQ(zero, c.rules.size() != 2 || c.rules[1].first != 200) << c.log;
    }
    {
        // A fence whose upstairs line is valid and whose downstairs line has 31 points.
        Rules rs;
        rs.add(19, 1, 31);
        rs.add(0, 2, 4);
        rs.link();
        // The fence borrows the valid four-point line of the second rule, whose block is then
        // removed. Only the block goes: its points stay in the other vector, so the borrowed
        // pointer remains good for the call.
        rs.blocks[0].detail.crossFence.upstairsLine = rs.blocks[1].detail.crossLine.line;
        rs.blocks.pop_back();
        size_t before = wf().commands(kIset).size();
        m_log.clear();
        ASSERT_EQ(a->setRuleConfig(a, 1, rs.blocks.data()), 0);
        ASSERT_TRUE(wf().waitCommand(kIset, before + 1));
        OSA_msleep(30);
        auto all = wf().commands(kIset);
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(m_log.count("setRuleCrossFenceDetection point_num :31\n"), 1);
        EXPECT_TRUE(std::all_of(all.back().body.begin(), all.back().body.end(),
                                [](uint8_t v) { return v == 0; }));
    }
    // Blocks that are announced but missing are refused with -1, unlike a rule that cannot be
    // converted, which ends in the clearing message and 0.
    EXPECT_EQ(a->setRuleConfig(a, 2, nullptr), -1);
    // A table without its private part, no table, or the service itself asked for rules it is
    // not given, sends nothing.
    VideoAnalyser bare{};
    size_t before = wf().commands(kIset).size();
    // Called past the core, the service refuses by itself. Only the empty table logs the missing
    // private part; in the other two calls the rules or the table itself are missing.
    EXPECT_EQ(ANLS_ivsVdsSetRules(anls::CVideoAnalyser::of(a)->service, 2, nullptr), -1);
    EXPECT_EQ(ANLS_ivsVdsSetRules(&bare, 0, nullptr), -1);
    EXPECT_EQ(ANLS_ivsVdsSetRules(nullptr, 0, nullptr), -1);
    EXPECT_EQ(m_log.count("thiz->priv is null!\n"), 1);
    OSA_msleep(30);
    EXPECT_EQ(wf().commands(kIset).size(), before);
}

// ---- results ---------------------------------------------------------------------------------

struct IvsBlock {
    // Tests set the header fields they need, except the alert count, which bytes() overwrites from
    // the number of alerts or with 0.
    IVS_RZT_HEADER hdr{};
    std::vector<IVS_RZT_ALERT> alerts;
    std::vector<uint8_t> objList;
    // Puts the analysis section under number 6, the second stage's, in place of 0. With vlmSection
    // both are present, and the service then has to choose between them.
    bool vlm = false;
    std::vector<IVS_RZT_LINKED_EVENT> linkedEvents;
    std::vector<IVS_RZT_LINKED_OBJ> linkedObjs;
    bool headerCountsAlerts = true;   // false: the records follow a header that counts none
    std::vector<uint8_t> vlmSection;  // a second-stage section beside section 0
    // The reference is good only until the next alert(), so a test changes the record before
    // adding another. The ids are built from the rule, 100 * ruleId + i: rule 2's fourth object is
    // 203. The count is stored as given, while only the ten object places of a record are filled.
    IVS_RZT_ALERT& alert(uint16_t ruleId, uint16_t func, uint32_t cause, uint16_t objs) {
        alerts.emplace_back();
        IVS_RZT_ALERT& a = alerts.back();
        std::memset(&a, 0, sizeof a);
        a.ruleId = ruleId;
        a.funcType = func;
        a.cause = cause;
        a.objNum = objs;
        for (uint16_t i = 0; i < objs && i < 10; ++i) {
            a.obj[i].id = 100u * ruleId + i;
            a.obj[i].type = 1;
            a.obj[i].cx = 500;
            a.obj[i].cy = 400;
            a.obj[i].width = 101;
            a.obj[i].height = 50;
            std::snprintf(a.obj[i].uuid, sizeof a.obj[i].uuid, "02202401011200000%05u",
                          a.obj[i].id);
        }
        return a;
    }
    std::vector<uint8_t> bytes() {
        hdr.alertNum = headerCountsAlerts ? static_cast<uint32_t>(alerts.size()) : 0;
        std::vector<uint8_t> s0(sizeof hdr + alerts.size() * sizeof(IVS_RZT_ALERT));
        std::memcpy(s0.data(), &hdr, sizeof hdr);
        if (!alerts.empty())
            std::memcpy(s0.data() + sizeof hdr, alerts.data(),
                        alerts.size() * sizeof(IVS_RZT_ALERT));
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> secs;
        secs.push_back({static_cast<uint16_t>(vlm ? 6 : 0), s0});
        if (!vlmSection.empty()) secs.push_back({6, vlmSection});
        if (!objList.empty()) secs.push_back({1, objList});
        // Sections 3 and 4 are added as a pair, also when one of them has no records. A test that
        // needs one alone, or a section cut short, has to build its block by hand. Section 3
        // starts with a count of 4 bytes, section 4 with a head of 8.
        if (!linkedEvents.empty() || !linkedObjs.empty()) {
            std::vector<uint8_t> s3(4 + 16 * linkedEvents.size()), s4(8 + 56 * linkedObjs.size());
            uint32_t n3 = static_cast<uint32_t>(linkedEvents.size()),
                     n4 = static_cast<uint32_t>(linkedObjs.size());
            std::memcpy(s3.data(), &n3, 4);
            std::memcpy(s4.data(), &n4, 4);
            // An empty vector may return a null data pointer, which must not be given to memcpy,
            // so the copies are made only when there are records.
            if (n3) std::memcpy(s3.data() + 4, linkedEvents.data(), 16 * n3);
            if (n4) std::memcpy(s4.data() + 8, linkedObjs.data(), 56 * n4);
            secs.push_back({3, s3});
            secs.push_back({4, s4});
        }
        return makeBlock(secs);
    }
};

class Anls_IvsResult : public Anls_Ivs {
protected:
    // Sends the block and polls the packet it becomes.
    bool deliver(IvsBlock& b, VideoAnalyser* a, VideoAnalysePacket& p) {
        // getPacket returns -1 until the block has been taken in and hands out a packet once, so
        // the successful poll is the one that fills p. After it nothing is left to fetch, and the
        // next deliver() waits for its own block.
        wf().pushBlock(b.bytes());
        return waitFor([&] { return a->getPacket(a, &p) == 0; });
    }
};

TEST_F(Anls_IvsResult, alertsAreCutToTheArrays) {
    startIvs(
        R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneNormal", "elemPerChn": 10}]}]})");
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    IvsBlock b;
    b.hdr.frmSeq = 77;
    b.hdr.nonRt = 1;
    b.hdr.modeBits = 0xF5;
    // Three alerts of four objects make twelve, while elemPerChn allows ten. All three events are
    // kept, and the last one's object count is lowered to the 2 that still had room.
    for (uint16_t r = 1; r <= 3; ++r) b.alert(r, 1, 4, 4);
    b.objList.assign(100, 0x5a);
    b.hdr.objListLen = 500;  // more than the section holds: cut to it
    VideoAnalyser* service = anls::CVideoAnalyser::of(a)->service;
    ASSERT_EQ(service->setVideoSource(service, 0x105), 0);  // its low byte goes into the packet
    VideoAnalysePacket p{};
    ASSERT_TRUE(deliver(b, a, p));
    EXPECT_EQ(p.eventNum, 3u);
    EXPECT_EQ(p.objectNum, 10u);
    EXPECT_EQ(m_log.count("obj buffer overflow, max size is 10 !!!\n"), 1);
    EXPECT_EQ(p.frameSeq, 77u);
    EXPECT_EQ(p.videoSource, 5);
    EXPECT_EQ(p.svcWord1, -1);
    EXPECT_EQ(p.svcFlags, 5);
    EXPECT_EQ(p.dataALen, 100u);
    EXPECT_EQ(static_cast<uint8_t*>(p.dataA)[99], 0x5a);
    EXPECT_EQ(p.events[2].objNumOfEvent, 2);
    EXPECT_EQ(p.events[0].ruleType, 0);
    EXPECT_EQ(p.events[0].action, 1u);  // cause 4 -> direction 1
    EXPECT_EQ(p.events[0].snapMark, 1u);
    EXPECT_EQ(p.events[1].objIds[3], 203u);
    EXPECT_EQ(p.events[1].objectId, 200u);
    const VideoAnalyseObject& o = p.objects[0];
    // The box is rebuilt from centre and size with whole-number halves: a width of 101 gives 500 -
    // 50 and 500 + 50, a height of 50 gives 400 - 25 and 400 + 25.
    EXPECT_EQ(o.x1, 450);
    EXPECT_EQ(o.x2, 550);
    EXPECT_EQ(o.y1, 375);
    EXPECT_EQ(o.y2, 425);
    EXPECT_EQ(o.cx, 500);
    EXPECT_EQ(o.cy, 400);
    EXPECT_EQ(o.frameId, 77u);
    ASSERT_NE(o.track, nullptr);
    EXPECT_STREQ(o.track->uuid, "0220240101120000000100");
    EXPECT_EQ(a->getPacket(a, &p), -1);  // taken once
}

// A packet with events is due on both ways of delivery, one without only on the real-time way.
TEST_F(Anls_IvsResult, onlyPacketsWithEventsGoNotRealTime) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // A reference to the flags in the service's own head. They are cleared before each block, so
    // the value read afterwards belongs to that delivery alone.
    uint32_t& flags = anls::svcHead(anls::CVideoAnalyser::of(a)->service)->packetFlags;
    for (uint16_t alerts : {0, 1}) {
        IvsBlock b;
        if (alerts != 0) b.alert(1, 1, 4, 1);
        flags = 0;
        VideoAnalysePacket p{};
        ASSERT_TRUE(deliver(b, a, p)) << alerts;
        EXPECT_EQ(p.eventNum, alerts);
        EXPECT_EQ(flags, alerts != 0 ? ANLS_PACKET_RT | ANLS_PACKET_NRT : ANLS_PACKET_RT) << alerts;
        if (alerts != 0) {
            EXPECT_EQ(p.events[0].snapMark, 0u);  // the header does not ask for a snapshot
        }
    }
}

// An element count of 0 gives arrays of 24 events.
TEST_F(Anls_IvsResult, anElementCountOf0Gives24Events) {
    startIvs(
        R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneNormal", "elemPerChn": 0}]}]})");
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    IvsBlock b;
    // One alert more than the 24 places, and without objects, so that only the event array can
    // overflow.
    for (int i = 0; i < 25; ++i) b.alert(1, 1, 4, 0);
    VideoAnalysePacket p{};
    ASSERT_TRUE(deliver(b, a, p));
    EXPECT_EQ(p.eventNum, 24u);
    EXPECT_EQ(m_log.count("event buffer overflow, max size is 24 !!!\n"), 1);
}

// The event type, flag word and direction of each alert, by its function and trigger cause.
TEST_F(Anls_IvsResult, eventTypeByFunctionAndCause) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // Line crossing mirrors the rule's directions: causes 1, 4 and 5 become actions 0, 1 and 2,
    // and an unknown cause gives 0. For function 2 the causes 0x2 and 0x8 are both action 8 and
    // differ in direction, 0 and 1; with both set, 0xA, the direction is 0. An unlisted function,
    // such as 9, gives event type 0.
    const struct {
        uint16_t func;
        uint32_t cause;
        uint8_t type;
        uint32_t action;
        uint8_t direction;
    } cases[] = {
        {1, 1, 0, 0, 0},      {1, 4, 0, 1, 0},     {1, 5, 0, 2, 0},       {1, 7, 0, 0, 0},
        {2, 0x2, 1, 0x8, 0},  {2, 0x8, 1, 0x8, 1}, {2, 0xA, 1, 0x8, 0},   {2, 0x10, 1, 0x4, 0},
        {2, 0x40, 1, 0x2, 0}, {3, 0x800, 3, 0, 0}, {3, 0x1000, 20, 0, 0}, {3, 0x2000, 4, 0, 0},
        {3, 0x1, 0, 0, 0},    {4, 0, 22, 0, 0},    {5, 0, 7, 0, 0},       {6, 0x80, 6, 0, 0},
        {6, 0x1, 0, 0, 0},    {7, 0, 9, 0, 0},     {11, 0, 19, 0, 0},     {9, 0, 0, 0, 0},
    };
    // All rows travel in one block and the events keep the order of the alerts, so event i answers
    // row i.
    IvsBlock b;
    for (const auto& c : cases) b.alert(1, c.func, c.cause, 0);
    VideoAnalysePacket p{};
    ASSERT_TRUE(deliver(b, a, p));
    ASSERT_EQ(p.eventNum, sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("function " + std::to_string(c.func) + ", cause " + std::to_string(c.cause));
        EXPECT_EQ(p.events[i].ruleType, c.type);
        EXPECT_EQ(p.events[i].action, c.action);
        EXPECT_EQ(p.events[i].direction, c.direction);
    }
}

TEST_F(Anls_IvsResult, eventTypesSecondStageAndTrajectories) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    IvsBlock b;
    b.alert(1, 2, 0x28, 1);         // cross region: crossing (direction 1) and entering
    b.alert(2, 6, 0x100, 0);        // stay
    b.alert(3, 3, 0x4000, 0);       // parking
    b.alert(4, 12, 0, 0);           // flag word 32
    auto& t = b.alert(5, 1, 1, 1);  // with a trajectory of 36 boxes
    // The record announces 40 boxes but holds 36, and the packet's count is cut to 36.
    t.obj[0].trajNum = 40;
    t.obj[0].frameRate = 25;
    for (int k = 0; k < 36; ++k) t.obj[0].traj[k] = IVS_RZT_TRAJ_BOX{k, k + 1, k + 2, k + 3};
    b.alert(6, 6, 0x200, 0);  // wander, by its second cause
    VideoAnalysePacket p{};
    ASSERT_TRUE(deliver(b, a, p));
    ASSERT_EQ(p.eventNum, 6u);
    EXPECT_EQ(p.events[5].ruleType, 6);
    EXPECT_EQ(p.events[0].ruleType, 1);
    // Cause 0x28 is 0x8, the crossing with action 8 and direction 1, together with 0x20, which
    // adds action 1.
    EXPECT_EQ(p.events[0].action, 0x9u);
    EXPECT_EQ(p.events[0].direction, 1);
    EXPECT_EQ(p.events[1].ruleType, 5);
    EXPECT_EQ(p.events[2].ruleType, 21);
    EXPECT_EQ(p.events[3].ruleType, 17);
    EXPECT_EQ(p.events[3].action, 32u);
    EXPECT_EQ(p.events[1].objNumOfEvent, 0);  // a user-snapshot-like alert: no objects
    // The three alerts between the first and this one bring no objects, so the fifth alert's
    // object is the second of the packet.
    const VideoAnalyseTrack* tr = p.objects[1].track;
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(tr->count, 36);
    EXPECT_EQ(tr->frameRate, 25);
    // The boxes are the service's copy: they outlive the result message.
    OSA_msleep(20);
    EXPECT_EQ(tr->boxes[35].y2, 38);

    IvsBlock v;
    v.vlm = true;
    auto& va = v.alert(7, 2, 0x20, 1);
    // The sub-type of an object of type 8 is passed on because the second stage confirmed the
    // alert. Another test sends the same object with a different verdict and expects 0.
    va.vlm = IVS_RZT_VLM_CONFIRMED;
    va.eventId = 12;
    va.obj[0].type = 8;
    va.obj[0].subType = 4;
    ASSERT_TRUE(deliver(v, a, p));
    ASSERT_EQ(p.eventNum, 1u);
    ASSERT_NE(p.events[0].extra, nullptr);
    EXPECT_EQ(p.events[0].extra->verdict, 3);
    EXPECT_EQ(p.events[0].extra->eventId, 12u);
    EXPECT_EQ(p.objects[0].subType, 4);  // an animal confirmed by the second stage
    // A user snapshot: no alert counted, a first record of function 196 gives one event.
    IvsBlock u;
    // The header counts no alerts, but a record follows it. The service looks at that first record
    // only for function 196; the same block with function 2 gives a packet without events.
    u.headerCountsAlerts = false;
    u.alert(9, 196, 0, 0);
    VideoAnalysePacket up{};
    ASSERT_TRUE(deliver(u, a, up));
    ASSERT_EQ(up.eventNum, 1u);
    EXPECT_EQ(up.events[0].ruleType, 196);
    EXPECT_EQ(up.events[0].ruleId, 9);
    EXPECT_EQ(up.events[0].objNumOfEvent, 0);
    IvsBlock n;
    n.headerCountsAlerts = false;
    n.alert(9, 2, 0x20, 1);  // another function: nothing
    ASSERT_TRUE(deliver(n, a, up));
    EXPECT_EQ(up.eventNum, 0u);

    // A block without analysis sections leaves the packet as it was.
    wf().pushBlock(makeBlock({{1, {1, 2}}}));
    // No packet will come, so the log line is the sign that the block was handled. Only after it
    // does the -1 from getPacket show that the block left nothing to fetch.
    ASSERT_TRUE(waitFor([&] { return m_log.count("Null pointer: [pAnalyseRzt:") == 1; }));
    EXPECT_EQ(a->getPacket(a, &p), -1);
}

// A vehicle's type reaches its attribute block; the next block's vehicle without one finds the
// block cleared, not the type of the object before.
TEST_F(Anls_IvsResult, vehicleTypeIsTheObjectsOwn) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    uint32_t type = 0;
    // {object type, sub type, vehicle type}: vehicles (2, 16, 106) only, any non-zero type.
    const uint32_t cases[][3] = {{2, 5, 5}, {2, 0, 0}, {16, 1, 1}, {106, 7, 7}, {1, 5, 0}};
    // The order matters: the vehicle without a type follows one with type 5, so a value left over
    // from the earlier block would be seen. The last row is no vehicle, and its sub-type 5 must
    // not be taken for one.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c[0] << " sub type " << c[1]);
        IvsBlock b;
        auto& al = b.alert(1, 1, 1, 1);
        al.obj[0].type = c[0];
        al.obj[0].subType = c[1];
        VideoAnalysePacket p{};
        ASSERT_TRUE(deliver(b, a, p));
        ASSERT_EQ(p.objectNum, 1u);
        ASSERT_NE(p.objects[0].attr, nullptr);
        std::memcpy(&type, p.objects[0].attr->bytes + 16, 4);
        EXPECT_EQ(type, c[2]);
    }
}

TEST_F(Anls_IvsResult, linkedEventsAndObjects) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    IvsBlock b;
    b.alert(1, 1, 1, 1);
    b.linkedEvents.push_back(IVS_RZT_LINKED_EVENT{1, 151, 1, 42, 9});
    IVS_RZT_LINKED_OBJ lo{};
    lo.frmSeq = 9;
    lo.id = 42;
    lo.type = 2;
    lo.moveState = 2;
    lo.state = 3;
    lo.x2 = 80;
    lo.timeMs = 123456;
    b.linkedObjs.push_back(lo);
    VideoAnalysePacket p{};
    ASSERT_TRUE(deliver(b, a, p));
    ASSERT_EQ(p.eventNum, 2u);
    EXPECT_EQ(p.events[1].attribute, ANLS_EVENT_ATTR_LINKED);
    EXPECT_EQ(p.events[1].ruleType, 151);
    EXPECT_EQ(p.events[1].objectId, 42u);
    ASSERT_EQ(p.objectNum, 2u);
    EXPECT_EQ(p.objects[1].released, 4);  // state 3: action 4
    EXPECT_EQ(p.objects[1].moving, 1);
    EXPECT_EQ(p.objects[1].x2, 80);
    uint64_t t = 0;
    // For a linked object the first 8 bytes behind track are its time in milliseconds, copied out
    // as raw bytes and not read through a named field.
    std::memcpy(&t, p.objects[1].track, 8);
    EXPECT_EQ(t, 123456u);
}

// Linked events and linked objects go in only while they fit below the arrays; each linked
// object's action follows its state. Alerts beyond the arrays are cut, and an object's whole
// type is kept in its three type fields.
TEST_F(Anls_IvsResult, linkedRecordsFitBelowTheArraysAndTakeTheirActionFromTheirState) {
    startIvs(
        R"({"algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneNormal", "elemPerChn": 10}]}]})");
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // The expected action for each state, by index: states 2, 3 and 4 give 1, 4 and 3. State 5 is
    // not supported and gives 255 with one log line.
    const uint8_t actions[] = {0, 0, 1, 4, 3, 255};
    auto block = [](uint32_t events, uint32_t objects) {
        IvsBlock b;
        // One alert with three objects comes first, so linked events start at index 1 and linked
        // objects at index 3. The type 0x12345601 is split over three fields: 0x01, then 0x56,
        // then 0x1234 for the upper half.
        b.alert(1, 1, 1, 3).obj[0].type = 0x12345601u;
        for (uint32_t i = 0; i < events; ++i)
            b.linkedEvents.push_back(IVS_RZT_LINKED_EVENT{2, 151, 1, 60 + i, 9});
        for (uint32_t s = 0; s < objects; ++s) {
            IVS_RZT_LINKED_OBJ lo{};
            // The states run through 0 to 5. Only the second object has move state 1, which must
            // become "not moving"; move state 2 becomes 1.
            lo.id = 50 + s, lo.type = 2, lo.state = s % 6, lo.moveState = s == 1 ? 1 : 2;
            b.linkedObjs.push_back(lo);
        }
        return b;
    };
    IvsBlock fits = block(8, 6);  // 1 + 8 and 3 + 6 stay below 10
    VideoAnalysePacket p{};
    ASSERT_TRUE(deliver(fits, a, p));
    EXPECT_EQ(p.snapFlag, 0u);
    ASSERT_EQ(p.eventNum, 9u);
    ASSERT_EQ(p.objectNum, 9u);
    EXPECT_EQ(p.events[8].objectId, 67u);
    EXPECT_EQ(p.events[8].attribute, ANLS_EVENT_ATTR_LINKED);
    for (uint32_t s = 0; s < 6; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(p.objects[3 + s].id, 50 + s);
        EXPECT_EQ(p.objects[3 + s].released, actions[s]);
        EXPECT_EQ(p.objects[3 + s].moving, s == 1 ? 0 : 1);
    }
    EXPECT_EQ(m_log.count("Unsupport state(5)"), 1);
    EXPECT_EQ(p.objects[0].kind, 0x01);
    EXPECT_EQ(p.objects[0].kindHi1, 0x56);
    EXPECT_EQ(p.objects[0].kindHi2, 0x1234);
    // The sum must stay below the size, so reaching 10 is already too many. A section that does
    // not fit is left out whole, not cut as alerts are: only the alert's event and its three
    // objects remain.
    IvsBlock full = block(9, 7);  // 1 + 9 and 3 + 7 reach 10: neither goes in
    ASSERT_TRUE(deliver(full, a, p));
    EXPECT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.objectNum, 3u);
    EXPECT_EQ(m_log.count("event buffer overflow, max elemPerChn is 10 !!!\n"), 1);
    EXPECT_EQ(m_log.count("obj buffer overflow, max elemPerChn is 10 !!!\n"), 1);
    IvsBlock many;
    for (uint16_t r = 1; r <= 11; ++r) many.alert(r, 5, 0, 0);
    ASSERT_TRUE(deliver(many, a, p));
    EXPECT_EQ(p.eventNum, 10u);
    EXPECT_EQ(p.events[9].ruleId, 10);
    EXPECT_EQ(m_log.count("event buffer overflow, max size is 10 !!!\n"), 1);
    // A linked-object section too short for its head adds no object; the linked events still go.
    std::vector<uint8_t> s3(4 + sizeof(IVS_RZT_LINKED_EVENT), 0);
    s3[0] = 1;
    const IVS_RZT_LINKED_EVENT le{3, 151, 1, 77, 9};
    std::memcpy(s3.data() + 4, &le, sizeof le);
    // The all-zero header counts no alerts, so the linked event becomes event 0. Section 4 has two
    // bytes, less than its head of 8, and is passed over without losing section 3.
    wf().pushBlock(
        makeBlock({{0, std::vector<uint8_t>(sizeof(IVS_RZT_HEADER), 0)}, {3, s3}, {4, {1, 0}}}));
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    EXPECT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.events[0].objectId, 77u);
    EXPECT_EQ(p.objectNum, 0u);
}

// Every packet field comes from the block (and the clock) of its own message: the analysis
// section wins over a second-stage one, the raw bytes are what the header says were used, the
// wall clock is read when the block arrives, and linked records keep each of their fields.
TEST_F(Anls_IvsResult, packetFieldsFollowTheirOwnBlock) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    IvsBlock b;
    b.hdr.frmSeq = 5;
    b.hdr.modeBits = 0xFD;  // only the low three bits (5) go into the packet
    b.objList.assign(100, 0x11);
    b.hdr.objListLen = 60;  // fewer than the section holds
    auto& animal = b.alert(1, 1, 1, 2);
    // The verdict byte reaches the event's extra record as it is, 0x05, while the object's
    // sub-type stays 0 because this is not a confirmation.
    animal.vlm = 0x05;  // verdict 2: the animal's sub type is not taken
    animal.eventId = 21;
    animal.obj[0].type = 8;
    animal.obj[0].subType = 4;
    animal.obj[1].trajNum = 2;
    animal.obj[1].frameRate = 12;
    animal.obj[1].traj[1] = IVS_RZT_TRAJ_BOX{7, 8, 9, 10};
    // A complete second-stage section for rule 99 stands beside section 0. It would be used if it
    // were alone; here no event of the packet may carry its rule.
    IVS_RZT_HEADER vlmHdr{};
    vlmHdr.alertNum = 1;
    IVS_RZT_ALERT vlmAlert{};
    vlmAlert.ruleId = 99;
    vlmAlert.funcType = 5;
    b.vlmSection.resize(sizeof vlmHdr + sizeof vlmAlert);
    std::memcpy(b.vlmSection.data(), &vlmHdr, sizeof vlmHdr);
    std::memcpy(b.vlmSection.data() + sizeof vlmHdr, &vlmAlert, sizeof vlmAlert);
    b.linkedEvents.push_back(IVS_RZT_LINKED_EVENT{4, 151, 3, 42, 9});
    IVS_RZT_LINKED_OBJ lo{};
    lo.frmSeq = 9;
    lo.id = 42;
    lo.type = 0x10002;
    lo.x1 = 11, lo.y1 = 12, lo.x2 = 13, lo.y2 = 14, lo.cx = 15, lo.cy = 16;
    b.linkedObjs.push_back(lo);
    // The two clock readings enclose the delivery, so the packet's time must lie between them. All
    // three are compared in whole milliseconds, since the packet keeps no finer part.
    OSA_TimeVal before{}, after{};
    OSA_getTimeOfDay(&before);
    VideoAnalysePacket p{};
    ASSERT_TRUE(deliver(b, a, p));
    OSA_getTimeOfDay(&after);
    const int64_t ms = static_cast<int64_t>(p.utc) * 1000 + p.utcMs;
    EXPECT_GE(ms, static_cast<int64_t>(before.tv_sec) * 1000 + before.tv_usec / 1000);
    EXPECT_LE(ms, static_cast<int64_t>(after.tv_sec) * 1000 + after.tv_usec / 1000);
    EXPECT_EQ(p.svcFlags, 5);
    EXPECT_EQ(p.dataALen, 60u);
    ASSERT_EQ(p.eventNum, 2u);
    EXPECT_EQ(p.events[0].ruleId, 1);  // section 0, not section 6
    EXPECT_EQ(p.events[0].ruleType, 0);
    EXPECT_EQ(p.events[0].extra->verdict, 0x05);
    EXPECT_EQ(p.objects[0].subType, 0);
    EXPECT_EQ(p.events[1].ruleId, 4);
    EXPECT_EQ(p.events[1].objNumOfEvent, 3);
    ASSERT_EQ(p.objectNum, 3u);
    ASSERT_NE(p.objects[1].track, nullptr);
    EXPECT_EQ(p.objects[1].track->count, 2);
    EXPECT_EQ(p.objects[1].track->boxes[1].x2, 9);
    const VideoAnalyseObject& l = p.objects[2];
    EXPECT_EQ(l.frameId, 9u);
    EXPECT_EQ(l.id, 42u);
    EXPECT_EQ(l.kind, 2);
    EXPECT_EQ(l.kindHi2, 1);
    EXPECT_EQ(std::vector<int32_t>({l.x1, l.y1, l.x2, l.y2, l.cx, l.cy}),
              std::vector<int32_t>({11, 12, 13, 14, 15, 16}));

    // The next blocks' records start clean: no verdict, trajectory or object of the one before.
    IvsBlock snap;
    snap.headerCountsAlerts = false;
    snap.alert(9, 196, 0, 0);
    ASSERT_TRUE(deliver(snap, a, p));
    ASSERT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.events[0].extra->verdict, 0);
    EXPECT_EQ(p.events[0].extra->eventId, 0u);
    IvsBlock next;
    next.alert(2, 1, 1, 2);
    ASSERT_TRUE(deliver(next, a, p));
    ASSERT_EQ(p.objectNum, 2u);
    ASSERT_NE(p.objects[1].track, nullptr);
    // The same object place held a trajectory of two boxes in the first block. The count, the
    // pointer and the frame rate must all be reset, or a reader would follow boxes that belong to
    // an earlier alert.
    EXPECT_EQ(p.objects[1].track->count, 0);
    EXPECT_EQ(p.objects[1].track->boxes, nullptr);
    EXPECT_EQ(p.objects[1].track->frameRate, 0);
    // Linked events count only beside their linked objects: section 3 alone adds nothing.
    std::vector<uint8_t> s3(4 + sizeof(IVS_RZT_LINKED_EVENT), 0);
    s3[0] = 1;
    const IVS_RZT_LINKED_EVENT le{3, 151, 1, 77, 9};
    std::memcpy(s3.data() + 4, &le, sizeof le);
    wf().pushBlock(makeBlock({{0, std::vector<uint8_t>(sizeof(IVS_RZT_HEADER), 0)}, {3, s3}}));
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    EXPECT_EQ(p.eventNum, 0u);
}

// A block without an analysis section, or one that cannot be opened, leaves the packet not yet
// fetched in place; the one that cannot be opened is refused.
TEST_F(Anls_IvsResult, anUnusableBlockLeavesThePacketInPlace) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    IvsBlock b;
    b.hdr.frmSeq = 31;
    b.alert(3, 1, 1, 1);
    wf().pushBlock(b.bytes());
    wf().pushBlock(makeBlock({{1, {1, 2}}}));
    // The log line comes from the second block, which was pushed after the good one, so once it is
    // seen the first block has been handled too. That is why getPacket can be called below without
    // polling.
    ASSERT_TRUE(waitFor([&] { return m_log.count("Null pointer: [pAnalyseRzt:") == 1; }));
    VideoAnalyser* service = anls::CVideoAnalyser::of(a)->service;
    // The first word is the message's whole length, 24, of which 8 bytes are the head. The block
    // is refused directly by the result function, and the waiting packet of frame 31 must survive
    // that as well.
    uint32_t tooShort[6] = {24, 0, 0, 0, 0, 0};  // 16 bytes of block: too small to open
    EXPECT_EQ(ANLS_ivsVdsResult(service, tooShort), -1);
    EXPECT_EQ(m_log.count("IVF_fmmCreate failed.\n"), 1);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.frameSeq, 31u);
    EXPECT_EQ(p.eventNum, 1u);
    EXPECT_EQ(p.events[0].ruleId, 3);
    EXPECT_EQ(a->getPacket(a, &p), -1);
}

// An alert without objects gives an event whose first object id is 0; linked-event and
// linked-object sections too short for their own counts add nothing.
TEST_F(Anls_IvsResult, anEmptyAlertAndLinkedSectionsWithoutTheirCounts) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    IvsBlock b;
    b.hdr.frmSeq = 12;
    b.alert(2, 1, 1, 0);
    b.alert(3, 1, 1, 1);
    // Set by hand because this block does not go through bytes(), which would fill in the count
    // but cannot produce the short sections needed here.
    b.hdr.alertNum = 2;
    std::vector<uint8_t> s0(sizeof b.hdr + 2 * sizeof(IVS_RZT_ALERT));
    std::memcpy(s0.data(), &b.hdr, sizeof b.hdr);
    std::memcpy(s0.data() + sizeof b.hdr, b.alerts.data(), 2 * sizeof(IVS_RZT_ALERT));
    // Sections 3 and 4 have two and three bytes, too few even for a count of four bytes. Their
    // leading 1 must not be taken as a record: the packet keeps just the two events and one object
    // of the alerts.
    wf().pushBlock(makeBlock({{0, s0}, {3, {1, 0}}, {4, {1, 0, 0}}}));
    VideoAnalysePacket p{};
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    EXPECT_EQ(p.frameSeq, 12u);
    ASSERT_EQ(p.eventNum, 2u);
    EXPECT_EQ(p.events[0].ruleId, 2);
    EXPECT_EQ(p.events[0].objNumOfEvent, 0);
    EXPECT_EQ(p.events[0].objectId, 0u);
    EXPECT_EQ(p.events[1].objectId, 300u);
    EXPECT_EQ(p.objectNum, 1u);
}

// A recorded trajectory is the service's copy: it stays as it was when the result message that
// carried it is overwritten.
TEST_F(Anls_IvsResult, aTrajectoryOutlivesItsResultMessage) {
    startIvs();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    IvsBlock b;
    auto& t = b.alert(5, 1, 1, 1);
    t.obj[0].trajNum = 36;
    t.obj[0].frameRate = 25;
    for (int k = 0; k < 36; ++k) t.obj[0].traj[k] = IVS_RZT_TRAJ_BOX{k, k + 1, k + 2, k + 3};
    const std::vector<uint8_t> block = b.bytes();
    std::vector<uint8_t> body(8 + block.size());
    // A result message has a head of two words, the total length with the head included and a
    // zero, followed by the block.
    const uint32_t head[2] = {static_cast<uint32_t>(body.size()), 0};
    std::memcpy(body.data(), head, 8);
    std::memcpy(body.data() + 8, block.data(), block.size());
    // The result is handed over directly, not through the workflow, so the test owns the message
    // and can overwrite it as soon as the call returns. Boxes still pointing into it would then
    // read as 0xee bytes, not as 0 and 35 + 3.
    ASSERT_EQ(ANLS_ivsVdsResult(anls::CVideoAnalyser::of(a)->service, body.data()), 0);
    std::fill(body.begin(), body.end(), 0xee);  // the node frees the message after the intake
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    ASSERT_EQ(p.objectNum, 1u);
    const VideoAnalyseTrack* tr = p.objects[0].track;
    ASSERT_NE(tr, nullptr);
    ASSERT_EQ(tr->count, 36);
    EXPECT_EQ(tr->boxes[0].x1, 0);
    EXPECT_EQ(tr->boxes[35].y2, 38);
}

// A missing service object or private part is refused.
TEST_F(Anls_IvsResult, aMissingServiceIsRefused) {
    // No service is started: both checks come before anything that would need one. The
    // value-initialised table has a null private part, which is refused separately from a missing
    // table and with a log line of its own.
    uint32_t body[2] = {4, 0};
    EXPECT_EQ(ANLS_ivsVdsResult(nullptr, body), -1);
    EXPECT_EQ(m_log.count("thiz is NULL!\n"), 1);
    VideoAnalyser bare{};
    EXPECT_EQ(ANLS_ivsVdsResult(&bare, body), -1);
    EXPECT_EQ(m_log.count("thiz->priv is NULL!\n"), 1);
}

}  // namespace
}  // namespace anlstest
