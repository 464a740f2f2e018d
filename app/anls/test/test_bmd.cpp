// The body and vehicle detection service ("Bmd") on the real core with the scripted workflow: its
// command bodies and the conversion of the workflow's result block.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/VideoAnalyser.h"
#include "app/anls/anls_services.h"
#include "app/anls/bmd_service.h"
#include "app/anls/test/AnlsTestSupport.h"
#include "app/dsp/anls_cfg.h"
#include "app/workflows/workflow_bmd_result.h"

namespace anlstest {
namespace {

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::RulePointList;
using Zorvan::Intelli::VideoAnalyseRuleConfig;

constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

// The time drivenClock() reports, in milliseconds: the statistics cases step it from 1000 to 21000
// to cover a 20 s period. It is shared by the cases, so each fixture that uses it sets it again.
// It is atomic because a service thread may read it while the case writes.
std::atomic<uint64_t> g_now{1000};
uint64_t drivenClock() {
    return g_now.load();
}

// Copies the value out with memcpy, because the offsets of a command body need not be aligned for
// V. A value that would run past the end reads as zero instead of touching foreign memory, so an
// expectation of 0 says nothing about the length of the body; where the length matters, the cases
// check size() apart.
template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

class Anls_Bmd : public AnlsCore {
protected:
    // The text in extra is put inside the scene object just before its closing brace, so it has to
    // begin with a comma and carry whole members, as the "algCfg" text of the track case does. The
    // run configuration ties the object detection scene of channel 0 to "Bmd".
    void startBmd(const std::string& extra = "") {
        configure(R"({"supportScene": ["videoAnalyseSceneObjectDetect"])" + extra + "}",
                  R"({"dspRunCfg": [{"chnId": 0, "run": [
                      {"sceneType": "videoAnalyseSceneObjectDetect", "service": "Bmd", "cost": [1]}]}]})");
        startServices({7});
    }
    // Gives a ready analyser with scene 29 already set, or null if either step fails, hence the
    // ASSERT_NE in the cases. Setting the scene sends an ISCE command; a case that looks at ISCE
    // number 0 therefore calls create() and sets its own scene. Without callbacks the packets are
    // fetched with getPacket().
    VideoAnalyser* analyser(VideoAnalysePacketCallback rt = nullptr,
                            VideoAnalysePacketCallback nrt = nullptr, void* user = nullptr) {
        VideoAnalyser* a = create(0, rt, nrt, user);
        if (a == nullptr) return nullptr;
        auto s = scene(29);
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    Scripted& wf() { return Scripted::get(); }
    // The words on the analyser's console, behind the program name as a shell hands them over.
    static int sayToConsole(VideoAnalyser* a, std::vector<std::string> words) {
        std::vector<char*> argv = {const_cast<char*>("console")};
        // The loop variable has to be a reference: argv keeps the address of each string's text,
        // and a copy would be gone after its turn of the loop. The words themselves are a by-value
        // parameter and so outlive the console call.
        for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        return a->console(a, static_cast<int>(argv.size()), argv.data());
    }
    // Reaches the service behind the analyser that create() returned. The service is a
    // VideoAnalyser with entries of its own, so cases can feed it results or speak to its console
    // without passing through the outer analyser.
    VideoAnalyser* service(VideoAnalyser* a) { return anls::CVideoAnalyser::of(a)->service; }
    // Hands one block to the intake as the node does; the message is gone when the intake returns.
    int feed(VideoAnalyser* a, const std::vector<uint8_t>& block) {
        // The message is an 8-byte head followed by the block. The first head word is the length
        // of the whole message, head included, and the second is 0: a block of 64 bytes gives a
        // message of 72 bytes with the head {72, 0}.
        std::vector<uint8_t> body(8 + block.size());
        uint32_t head[2] = {static_cast<uint32_t>(body.size()), 0};
        std::memcpy(body.data(), head, 8);
        std::memcpy(body.data() + 8, block.data(), block.size());
        VideoAnalyser* s = service(a);
        // The intake runs on the calling thread, so a packet can be fetched right after feed()
        // without waiting, and cases that step the clock know which time each result saw.
        int rc = anls::svcHead(s)->onResult(s, body.data());
        // Overwrites the message before it is freed. If the packet kept a pointer into the message
        // instead of a copy, its plate text or track bytes would now read 0xee and the comparisons
        // would fail.
        std::fill(body.begin(), body.end(), 0xee);
        return rc;
    }
};

// Follows one request of each kind from the application's record to the bytes of its command:
// scene (ISCE), module configuration (ISCN), snap strategy (SPSG), record plates (SRPC) and work
// state (SWST). Between them it tries requests that must be refused.
TEST_F(Anls_Bmd, sceneModuleStrategyAndPlateBodies) {
    startBmd();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    auto s = scene(29);
    s[5] = 3;
    const char* province = "ABCD";
    // The scene record holds the address of the text, so the 8 bytes copied are the pointer itself
    // and not the letters. The same goes for the records below; each of them has to stay alive
    // until setScene() has read it.
    std::memcpy(s.data() + ANLS_OBJ_SCENE_PROVINCE, &province, 8);
    AnlsDedupRecord dedup{1, {}, 600, 80};
    const void* dp = &dedup;
    std::memcpy(s.data() + ANLS_OBJ_SCENE_DEDUP, &dp, 8);
    AnlsFaceFilter filter{1, {}, 30, 40, 0.5f, 0, 0, {}};
    uint8_t holder[32] = {};
    const void* fp = &filter;
    // The face filter is reached in two steps: the scene record points at the holder, and the
    // holder points at the filter.
    std::memcpy(holder + ANLS_OBJ_FILTER_IN_HOLDER, &fp, 8);
    const void* hp = holder;
    std::memcpy(s.data() + ANLS_OBJ_SCENE_FILTER_HOLDER, &hp, 8);
    std::memcpy(s.data() + ANLS_OBJ_SCENE_COUNTRY, "CN\0\1", 4);
    ASSERT_EQ(a->setScene(a, s.data()), 0);
    // The wait has to succeed before commands()[0] is read; indexing the list before the command
    // has arrived would read past its end.
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 1));
    auto isce = wf().commands(T('I', 'S', 'C', 'E'))[0].body;
    ASSERT_EQ(isce.size(), 92u);
    EXPECT_EQ(isce[2], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(isce.data() + 8), 4), "ABCD");
    EXPECT_EQ(at<uint32_t>(isce, 24), 3u);
    EXPECT_EQ(isce[36], 1);
    EXPECT_EQ(at<uint32_t>(isce, 68), 600u);
    EXPECT_EQ(at<uint32_t>(isce, 72), 80u);
    EXPECT_EQ(at<uint32_t>(isce, 80), 30u);
    EXPECT_FLOAT_EQ(at<float>(isce, 88), 0.5f);
    // Compared with memcmp over four bytes because the code contains a zero byte; a string
    // comparison would end after "CN" and miss the last byte.
    EXPECT_EQ(std::memcmp(isce.data() + 52, "CN\0\1", 4), 0);  // the country code

    std::vector<uint8_t> mod(200, 0);
    // Three points as x, y pairs: (1, 2), (300, 4) and (5, 600). The same array serves as the
    // detect region with count 3 and as the second mask with count 2.
    int32_t det[6] = {1, 2, 300, 4, 5, 600};
    // Holds 31 points of two values each, so the count of the first mask is truthful and is
    // refused for its size alone.
    int32_t big[62] = {};
    // One mask entry as the module record points at it: the count, four bytes of padding so that
    // the pointer falls on offset 8, then the points. Eleven entries are laid out although two are
    // used at first, so that the later count of 11 is still covered by real memory.
    struct {
        uint32_t count, pad;
        int32_t* pts;
    } masks[11] = {{31, 0, big}, {2, 0, det}};
    uint32_t three = 3, two = 2, eleven = 11;
    std::memcpy(mod.data() + 8, &three, 4);
    int32_t* dpnt = det;
    std::memcpy(mod.data() + 16, &dpnt, 8);
    std::memcpy(mod.data() + 24, &two, 4);
    void* mp = masks;
    std::memcpy(mod.data() + 32, &mp, 8);
    mod[188] = 0x9;
    // A mask with too many points is logged and dropped, but the call succeeds and the remaining
    // masks go out. A count of masks above the limit, as tried below with 11, refuses the whole
    // configuration.
    ASSERT_EQ(a->setModuleConfig(a, 1, mod.data()), 0);
    EXPECT_EQ(m_log.count("Invalid pstPoints number [31] of maskRegions [0].\n"), 1);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), 1));
    auto iscn = wf().commands(T('I', 'S', 'C', 'N'))[0].body;
    EXPECT_EQ(at<uint32_t>(iscn, 20), 1u);
    EXPECT_EQ(at<uint32_t>(iscn, 24), 3u);
    // The points start at byte 28 and take four bytes each, two 16-bit values. Offset 8 is the
    // third point and 2 more is its y, which is the 600 of det.
    EXPECT_EQ(at<int16_t>(iscn, 28 + 8 + 2), 600);
    EXPECT_EQ(at<uint32_t>(iscn, 1264), 1u);  // the mask of 31 points was skipped
    // This byte follows the mask table: ten masks of 124 bytes from 1268 end at 1268 + 1240 =
    // 2508. The table keeps its full size although one mask was sent, so the offset does not move
    // with the count.
    EXPECT_EQ(iscn[2508], 9);
    std::memcpy(mod.data() + 24, &eleven, 4);
    EXPECT_EQ(a->setModuleConfig(a, 1, mod.data()), -1);
    EXPECT_EQ(m_log.count("Invalid maskRegionNumber 11\n"), 1);

    // The application's 256-byte strategy record: optimal time at 4, the object-type mask in the
    // fourth word, the ratios at 20..28.
    uint8_t strategy[256] = {1, 2, 3, 4, 30, 0};
    uint32_t typeMask = 0x10;
    std::memcpy(strategy + 12, &typeMask, sizeof typeMask);
    float ratios[3] = {0.5f, 2.0f, -1.0f};
    std::memcpy(strategy + 20, ratios, sizeof ratios);
    ASSERT_EQ(a->setSnapStrategy(a, strategy), 0);
    ASSERT_TRUE(wf().waitCommand(T('S', 'P', 'S', 'G'), 1));
    auto spsg = wf().commands(T('S', 'P', 'S', 'G'))[0].body;
    EXPECT_EQ(at<uint32_t>(spsg, 4), 2u);
    EXPECT_EQ(at<uint32_t>(spsg, 20), typeMask);
    // The three ratios take three different ways: 0.5 goes out as 1.0, 2.0 goes out unchanged and
    // -1.0 goes out as 0.0.
    EXPECT_FLOAT_EQ(at<float>(spsg, 24), 1.0f);
    EXPECT_FLOAT_EQ(at<float>(spsg, 28), 2.0f);
    EXPECT_FLOAT_EQ(at<float>(spsg, 32), 0.0f);

    // The plate request as the application lays it out: two bytes, padding, the count at 4 and the
    // list pointer at 8.
    struct {
        uint8_t type, op, pad[2];
        uint32_t count;
        const uint8_t* plates;
    } req{1, 1, {}, 0, nullptr};
    EXPECT_EQ(a->videoanalyserEx->setRecordPlate(a, 1, &req), -1);
    EXPECT_EQ(m_log.count("recordOp = 1, plateNum = 0, or plateInfoList is Null\n"), 1);
    // Operation 4 works without a plate list. The count is still 0 and the pointer still null,
    // which operation 1 was refused for just above.
    req.op = 4;
    req.type = 7;
    EXPECT_EQ(a->videoanalyserEx->setRecordPlate(a, 1, &req), 0);
    auto srpc = wf().commands(T('S', 'R', 'P', 'C'));
    // One command in total shows that the refused request sent nothing. There is no wait here: the
    // command is expected to be with the workflow once setRecordPlate() has returned.
    ASSERT_EQ(srpc.size(), 1u);
    // The body has its full size even with no plates in it: the 24-byte head and 800000 bytes,
    // which is room for 10000 entries of 80 bytes.
    EXPECT_EQ(srpc[0].body.size(), 800024u);
    EXPECT_EQ(at<uint32_t>(srpc[0].body, 0), 7u);
    EXPECT_EQ(at<uint32_t>(srpc[0].body, 4), 4u);
    // Two plate entries of 80 bytes go out behind the 24-byte head.
    std::vector<uint8_t> plates(160);
    // The values 1 to 160 are all different and none is zero. A shifted copy would show, and the
    // zero expected at body byte 24 + 160 = 184 proves that the copy stopped after two entries.
    for (size_t i = 0; i < plates.size(); ++i) plates[i] = static_cast<uint8_t>(i + 1);
    req = {2, 1, {}, 2, plates.data()};
    EXPECT_EQ(a->videoanalyserEx->setRecordPlate(a, 1, &req), 0);
    srpc = wf().commands(T('S', 'R', 'P', 'C'));
    ASSERT_EQ(srpc.size(), 2u);
    EXPECT_EQ(at<uint32_t>(srpc[1].body, 8), 2u);
    EXPECT_TRUE(std::equal(plates.begin(), plates.end(), srpc[1].body.begin() + 24));
    EXPECT_EQ(srpc[1].body[24 + 160], 0);
    // More plates than the body holds, and no request at all, are refused and send nothing.
    req = {2, 1, {}, BMD_PLATES_MAX + 1, plates.data()};
    EXPECT_EQ(a->videoanalyserEx->setRecordPlate(a, 1, &req), -1);
    EXPECT_EQ(a->videoanalyserEx->setRecordPlate(a, 1, nullptr), -1);
    EXPECT_EQ(wf().commands(T('S', 'R', 'P', 'C')).size(), 2u);

    ASSERT_EQ(a->setWorkState(a, 3), 0);
    ASSERT_TRUE(wf().waitCommand(T('S', 'W', 'S', 'T'), 1));
    EXPECT_EQ(wf().commands(T('S', 'W', 'S', 'T'))[0].body, (std::vector<uint8_t>{3, 0, 0, 0}));
}

// Sends rule sets and reads them back from the ISET body, which is a count word followed by rule
// records of 2680 bytes. It covers the limit of four rules, the order of the snap line's points
// with the direction that depends on it, and the rule sets that must not go out.
TEST_F(Anls_Bmd, rulesAreCutToFourAndTheSnapLineRunsLeftToRight) {
    startBmd();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    std::vector<VideoAnalyseRuleConfig> rules(5);
    std::vector<AlgPoint> region = {{0, 0}, {100, 0}, {100, 100}};
    std::vector<AlgPoint> line = {{900, 10}, {100, 20}};  // right to left
    for (size_t i = 0; i < rules.size(); ++i) {
        VideoAnalyseRuleConfig& r = rules[i];
        // Zeroing comes first because it would wipe out the id and the type set below. It also
        // leaves the pointers and counts of the untouched rules null and 0.
        std::memset(&r, 0, sizeof r);
        r.id = static_cast<uint8_t>(i + 1);
        r.enable = 1;
        // The type says which member of detail is meant: rule 0 is filled in as a human rule (151)
        // and rule 1 as a vehicle rule (152) further down. Rule 2 is a non-motor rule (153).
        r.setRuleType(i == 1 ? 152 : i == 2 ? 153 : 151);
    }
    auto& v = rules[1].detail.vehicle;
    v.detectRegion = RulePointList{3, region.data()};
    v.detectLine = RulePointList{2, line.data()};
    v.direction = 0;
    v.vehWithPlate = 1;
    v.trackDuration = 300;
    auto& human = rules[0].detail.humanTrait;
    human.detectLine = RulePointList{2, line.data()};
    human.direction = 0;
    // Five rules do not fail the call: one log line is written and the first four go out, so the
    // count word is 4.
    ASSERT_EQ(a->setRuleConfig(a, 5, rules.data()), 0);
    EXPECT_EQ(m_log.count("count is error.\n"), 1);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto b = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    // The body has room for four rules whatever the count: 4 + 4 * 2680 = 10724 bytes.
    ASSERT_EQ(b.size(), 10724u);
    EXPECT_EQ(at<uint32_t>(b, 0), 4u);
    const size_t r1 = 4 + 2680;
    EXPECT_EQ(at<uint32_t>(b, r1 + 4), 2u);
    EXPECT_EQ(at<uint32_t>(b, r1 + 8), 152u);
    EXPECT_EQ(at<uint32_t>(b, r1 + 12 + 12), 1023u);  // no size filter: 0, 0, 0, 1023, 1023
    EXPECT_EQ(at<int16_t>(b, r1 + 36), 100);
    EXPECT_EQ(at<int16_t>(b, r1 + 40), 900);
    EXPECT_EQ(b[r1 + 35], 1);  // the swapped line inverts the direction
    EXPECT_EQ(b[4 + 35], 1);   // the human rule's snap line likewise
    EXPECT_EQ(at<int16_t>(b, 4 + 36), 100);
    EXPECT_EQ(at<int16_t>(b, 4 + 40), 900);
    EXPECT_EQ(at<uint32_t>(b, r1 + 184), 1u);
    EXPECT_EQ(at<uint32_t>(b, r1 + 188), 3u);
    // The duration travels in a single byte, so 300 arrives as 300 - 256 = 44.
    EXPECT_EQ(b[r1 + 2674], static_cast<uint8_t>(300 & 0xff));
    EXPECT_EQ(b[r1 + 2676], 1);

    // Each direction, with the line given right to left and left to right.
    std::vector<AlgPoint> forward = {{100, 20}, {900, 10}};
    // The line handed in, the direction handed in and the direction byte expected. A line from
    // right to left exchanges 0 and 1, while 2 is sent as 2 for either order of the points.
    const struct {
        std::vector<AlgPoint>* line;
        uint8_t direction, sent;
    } dirs[] = {{&line, 0, 1},    {&line, 1, 0},    {&line, 2, 2},
                {&forward, 0, 0}, {&forward, 1, 1}, {&forward, 2, 2}};
    // Counts the rule sets sent so far and starts at 1 for the one above. Each turn waits for one
    // more and then reads index isets - 1, which is the newest body; without the wait the check
    // could read the set before it.
    size_t isets = 1;
    for (const auto& d : dirs) {
        v.detectLine = RulePointList{2, d.line->data()};
        v.direction = d.direction;
        ASSERT_EQ(a->setRuleConfig(a, 2, rules.data()), 0);
        ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), ++isets));
        auto body = wf().commands(T('I', 'S', 'E', 'T'))[isets - 1].body;
        EXPECT_EQ(body[r1 + 35], d.sent) << int(d.direction);
        EXPECT_EQ(at<int16_t>(body, r1 + 36), 100) << int(d.direction);
        // Whole points change places, not just their x values. Both lines arrive as (100, 20) to
        // (900, 10); exchanging x alone would turn the right-to-left line into (100, 10) to (900,
        // 20).
        EXPECT_EQ(at<int16_t>(body, r1 + 38), 20) << int(d.direction);
        EXPECT_EQ(at<int16_t>(body, r1 + 40), 900) << int(d.direction);
        EXPECT_EQ(at<int16_t>(body, r1 + 42), 10) << int(d.direction);
    }

    // No rules at all: an empty rule set goes out; a count without its array is refused.
    ASSERT_EQ(a->setRuleConfig(a, 0, nullptr), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), ++isets));
    EXPECT_EQ(at<uint32_t>(wf().commands(T('I', 'S', 'E', 'T'))[isets - 1].body, 0), 0u);
    EXPECT_EQ(a->setRuleConfig(a, 1, nullptr), -1);
    // A detect region that does not fit the rule record sends nothing.
    std::vector<AlgPoint> many(31);
    v.detectRegion = RulePointList{31, many.data()};
    // One rule that does not fit refuses the whole call, even though rule 0 is unchanged and fits.
    // Too many rules, by contrast, are merely cut.
    EXPECT_EQ(a->setRuleConfig(a, 2, rules.data()), -1);
    // Gives a wrongly sent command time to arrive; counting at once could pass before it was seen.
    OSA_msleep(30);
    EXPECT_EQ(wf().commands(T('I', 'S', 'E', 'T')).size(), isets);
}

// The result block of the body and vehicle detection workflow.
struct BmdBlock {
    BMD_RZT_HEADER hdr{};
    std::vector<BMD_RZT_RECORD> recs;
    std::vector<BMD_RZT_FEATURE> features;
    std::vector<uint8_t> track;
    // The number of record slots in front of the track area. It has to agree with the number of
    // results per frame the service works with, because that decides where the track bytes are
    // looked for. The default configuration goes with 40; the track case configures 2 and sets n
    // to 2.
    uint32_t n = 40;
    bool trackCounted = true;  // the header counts the track elements
    // Appends a zeroed record and returns a reference into recs. The next add() may move the
    // vector's storage, so finish writing to one record before adding another.
    BMD_RZT_RECORD& add(uint32_t type, uint32_t id) {
        recs.emplace_back();
        BMD_RZT_RECORD& r = recs.back();
        std::memset(&r, 0, sizeof r);
        r.type = type;
        r.id = id;
        r.frmSeq = 500 + id;
        r.seconds = 1700000000 + id;  // the event time, apart from the frame sequence
        // The bottom edge is odd on purpose: the centre is (10 + 30) >> 1 = 20 across and (20 +
        // 41) >> 1 = 30 down, so the expected centre shows that the half is dropped.
        r.rect = BMD_RZT_RECT{10, 20, 30, 41};
        r.ruleId = 3;
        return r;
    }
    // Lays the section out and wraps it in a block. The counts and the track length are worked out
    // from the lists on each call and overwrite what a case wrote there; the other header fields
    // are kept, so one BmdBlock can be changed and sent again.
    std::vector<uint8_t> bytes() {
        hdr.numOfObject = static_cast<uint32_t>(recs.size());
        hdr.numOfFeature = static_cast<uint32_t>(features.size());
        hdr.trackLen = static_cast<uint32_t>(track.size());
        hdr.numOfDetect = track.empty() || !trackCounted ? 0 : 1;
        // Two layouts are possible. Without features the track bytes follow the n record slots;
        // with features these start at a fixed offset and the size takes no account of the track.
        // A case therefore gives track bytes or features, not both.
        size_t size = features.empty()
                          ? BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * n + track.size()
                          : BMD_RZT_FEATURE_OFFSET + BMD_RZT_FEATURE_SIZE * features.size();
        // A case may hold more records than slots. With n = 2 and three records the section grows
        // to the header and three records, so the copy below stays inside it.
        size = std::max(size, BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * recs.size());
        std::vector<uint8_t> s0(size, 0);
        std::memcpy(s0.data(), &hdr, sizeof hdr);
        for (size_t k = 0; k < recs.size(); ++k)
            std::memcpy(s0.data() + BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * k, &recs[k],
                        sizeof recs[k]);
        if (!track.empty())
            std::memcpy(s0.data() + BMD_RZT_HEADER_SIZE + BMD_RZT_RECORD_SIZE * n, track.data(),
                        track.size());
        for (size_t j = 0; j < features.size(); ++j)
            std::memcpy(s0.data() + BMD_RZT_FEATURE_OFFSET + BMD_RZT_FEATURE_SIZE * j, &features[j],
                        sizeof features[j]);
        return makeBlock({{BMD_RZT_SEC_ANALYSE, s0}});
    }
};

// ---- the fields of the records, byte by byte --------------------------------------------------

// A record whose every byte after the type and id holds a value of its own, so that each field
// that is carried over shows where it came from.
BMD_RZT_RECORD& patterned(BmdBlock& blk, uint32_t type, uint32_t id, uint8_t seed) {
    BMD_RZT_RECORD& r = blk.add(type, id);
    auto* b = reinterpret_cast<uint8_t*>(&r);
    // Leaves the type and the id in the first eight bytes alone. The factor 7 is odd, so the
    // values repeat after 256 bytes at the earliest; with seed 3, byte 12 is 12 * 7 + 3 = 87. The
    // pattern overwrites what add() filled in, so a case sets its special fields after this call.
    for (size_t i = 8; i < sizeof r; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
    // A patterned value here would mark the plate as two-row, and its text would then be handed
    // over as a fixed 64-byte field instead of a terminated string.
    r.twoRow = 0;
    return r;
}

// Reads a record by byte offset instead of by member name. The expected values are thus
// independent of the record's declaration, and a member that moved shows up as a difference.
struct RecordBytes {
    const uint8_t* b;
    uint16_t u16(size_t o) const { return anls::readAt<uint16_t>(b, static_cast<uint32_t>(o)); }
    int16_t i16(size_t o) const { return anls::readAt<int16_t>(b, static_cast<uint32_t>(o)); }
    uint32_t u32(size_t o) const { return anls::readAt<uint32_t>(b, static_cast<uint32_t>(o)); }
};

// The crossing value of the attribute block: record value 1 stays 1, 4 becomes 2 and anything else
// becomes 0. Human, non-motor and vehicle blocks carry it, each at its own byte; the face block
// does not.
uint8_t crossed(uint32_t v) {
    return v == 1 ? 1 : v == 4 ? 2 : 0;
}

// The attribute block each kind's record gives (pointer fields left 0).
std::vector<uint8_t> expectedAttr(const BMD_RZT_RECORD& rec) {
    RecordBytes r{reinterpret_cast<const uint8_t*>(&rec)};
    const uint8_t* b = r.b;
    std::vector<uint8_t> e(256, 0);
    auto put16 = [&](size_t o, uint16_t v) { std::memcpy(&e[o], &v, 2); };
    auto put32 = [&](size_t o, uint32_t v) { std::memcpy(&e[o], &v, 4); };
    // Stores a colour with its lowest byte first and forces the fourth byte to 0, so the record's
    // top byte is dropped: 0x123456 becomes 56 34 12 00.
    auto colourAt = [&](size_t o, uint32_t c) {
        e[o] = static_cast<uint8_t>(c), e[o + 1] = static_cast<uint8_t>(c >> 8);
        e[o + 2] = static_cast<uint8_t>(c >> 16), e[o + 3] = 0;
    };
    // Widens four 16-bit coordinates to 32 bits and keeps their sign. In the pattern with seed 5
    // the value at record byte 172 is 0xc0b9, which is -16199 and has to arrive as 0xffffc0b9.
    auto rectAt = [&](size_t o, size_t from) {
        for (int k = 0; k < 4; ++k)
            put32(o + 4 * k, static_cast<uint32_t>(int32_t{r.i16(from + 2 * k)}));
    };
    const uint32_t bits = r.u32(112);
    switch (rec.type) {
        case BMD_RZT_HUMAN:
            put16(0, static_cast<uint16_t>(bits & 0x3fff));
            for (int k = 0; k < 5; ++k) e[2 + k] = b[143 + k];
            colourAt(8, r.u32(152));
            colourAt(12, r.u32(156));
            rectAt(16, 160);
            rectAt(32, 172);
            put32(48, b[148]);
            e[52] = b[125];
            e[55] = b[124];
            e[74] = b[115];
            // Puts bits 16-17 and 18-19 of the attribute word side by side in one byte. Record
            // byte 114 holds those bits: 0x0e there means 2 and 3, which gives 2 | 3 << 2 = 0x0e
            // again, while its upper four bits are not carried.
            e[112] = static_cast<uint8_t>(((bits >> 16) & 3) | (((bits >> 18) & 3) << 2));
            e[151] = crossed(r.u32(36));
            break;
        case BMD_RZT_NONMOTOR:
            put32(0, r.u32(104));
            // Closes the gap between bit 11 and bit 16 to fit 16 bits. With 0xabc in the low bits,
            // 1 in bits 16-17 and 3 in bits 18-19, the result is 0xabc | 0x1000 | 0xc000 = 0xdabc.
            put16(4, static_cast<uint16_t>((bits & 0xfff) | (((bits >> 16) & 3) << 12) |
                                           (((bits >> 18) & 3) << 14)));
            e[6] = b[143], e[7] = b[144], e[8] = b[145], e[9] = b[108], e[10] = b[124];
            e[11] = b[125];
            colourAt(12, r.u32(152));
            colourAt(16, r.u32(156));
            e[34] = b[115];
            e[81] = crossed(r.u32(36));
            break;
        case BMD_RZT_FACE: {
            // The gender sits in bits 10-11. The values 1 and 2 change places, while 0 and 3 stay
            // as they are.
            const uint32_t g = (r.u16(112) >> 10) & 3;
            e[0] = b[146], e[1] = b[143], e[2] = static_cast<uint8_t>(g == 1 ? 2 : g == 2 ? 1 : g);
            e[3] = b[116];
            put32(4, b[148]);
            for (int k = 0; k < 5; ++k) e[8 + k] = b[117 + k];
            e[80] = b[123], e[81] = b[122];
            std::memcpy(&e[84], b + 128, 8);
            std::memcpy(&e[92], b + 136, 4);
            put32(96, b[140]);
            break;
        }
        case BMD_RZT_VEHICLE: {
            // The 16-bit value is widened without its sign, so the upper two bytes of the word are
            // 0 even when the top bit is set.
            put32(16, static_cast<uint16_t>(r.i16(110)));
            put16(24, r.u16(104));
            put16(26, r.u16(106));
            put16(40, r.u16(108));
            e[28] = b[157], e[29] = b[156];
            // Cut to the eight entries the decoration list has room for: 11 becomes 8.
            e[31] = static_cast<uint8_t>(std::min<uint32_t>(r.u32(176), 8));
            e[76] = b[126], e[77] = b[125];
            // Four two-bit values in one byte, with the highest record byte in the lowest bits.
            // The values 1, 2, 3 and 1 from byte 130 down to 127 give 1 | 2 << 2 | 3 << 4 | 1 << 6
            // = 0x79.
            e[78] = static_cast<uint8_t>((b[130] & 3) | ((b[129] & 3) << 2) | ((b[128] & 3) << 4) |
                                         ((b[127] & 3) << 6));
            e[79] = b[116];
            rectAt(80, 260);
            // The centre of the plate, from the same four coordinates that were just copied: 100
            // and 300 give 200.
            put32(96, static_cast<uint32_t>((r.i16(260) + r.i16(264)) >> 1));
            put32(100, static_cast<uint32_t>((r.i16(262) + r.i16(266)) >> 1));
            put16(104, r.u16(272));
            colourAt(108, r.u32(268));
            put32(124, r.u32(344));
            e[173] = b[114], e[174] = b[115];
            e[185] = crossed(r.u32(36));
            break;
        }
        default:
            break;
    }
    return e;
}

std::vector<uint8_t> attrBytes(const VideoAnalyseObject& o) {
    return std::vector<uint8_t>(o.attr->bytes, o.attr->bytes + sizeof o.attr->bytes);
}

// Sends six hand-made records through the workflow and checks the packet they become, mostly by
// the exact bytes of chosen fields. One record has id 0, so from there on the objects are numbered
// one lower than the records.
TEST_F(Anls_Bmd, recordsBecomeObjectsEventsAndAttributeBlocks) {
    startBmd();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    BmdBlock blk;
    blk.hdr.frmSeq = 900;
    blk.hdr.timeMs = 1234;
    auto& f = blk.add(BMD_RZT_FACE, 100001);
    // This flag decides the rule type of a face's event: 2 gives 153, and without it a face counts
    // as 151.
    f.relativeFlag = 2;
    f.attrBits = 1u << 10;  // gender 1
    f.face[0] = 7;
    reinterpret_cast<uint8_t*>(&f)[141] = 66;
    reinterpret_cast<uint8_t*>(&f)[BMD_RZT_EXPRESSION] = 12;
    reinterpret_cast<uint8_t*>(&f)[122] = 21;
    reinterpret_cast<uint8_t*>(&f)[123] = 31;
    reinterpret_cast<uint8_t*>(&f)[BMD_RZT_GLASSES] = 5;
    blk.add(BMD_RZT_HUMAN, 0);  // id 0: skipped
    auto& h = blk.add(BMD_RZT_HUMAN, 5);
    // Ties the human to the face above; it comes back as relatedId. A vehicle's relatedId is
    // expected to be 0.
    h.relativeId = 100001;
    h.upperColor = 0x123456;
    h.lowerColor = 0x010203;
    h.crossLine = 4;
    reinterpret_cast<uint8_t*>(&h)[146] = 46;
    reinterpret_cast<uint8_t*>(&h)[147] = 47;
    reinterpret_cast<uint8_t*>(&h)[148] = 48;
    auto& v = blk.add(BMD_RZT_VEHICLE, 100007);
    // A two-row plate hands over its whole 64-byte field with textFixed set. The text has no
    // terminator here, which is why it is read back with an explicit length.
    v.twoRow = 1;
    std::memset(v.plateText, 'P', 64);
    v.plateRect = BMD_RZT_RECT{100, 200, 300, 400};
    v.phoneMask = 2, v.phone = 1, v.smokingMask = 1, v.smoking = 2, v.beltMask = 3, v.belt = 1;
    v.decoType[0] = 4;
    v.decoType[1] = 9;  // unknown: code 0
    uint32_t deco = 2;
    std::memcpy(reinterpret_cast<uint8_t*>(&v) + BMD_RZT_DECO_NUM, &deco, 4);
    reinterpret_cast<uint8_t*>(&v)[114] = 0x5a;
    v.hatType = 0x5b;  // record byte 115
    auto& nm = blk.add(BMD_RZT_NONMOTOR, 9);
    nm.attrBits = 0xabc;
    nm.typeInfo[0] = 3;                                   // the non-motor vehicle type
    reinterpret_cast<uint8_t*>(&nm)[114] = 1 | (3 << 2);  // attribute bits 16-17 and 18-19
    nm.hatType = 5;
    nm.upperColor = 0x0a0b0c, nm.lowerColor = 0x010203;
    auto& f2 = blk.add(BMD_RZT_FACE, 100011);
    f2.attrBits = 2u << 10;  // gender 2
    uint8_t* f2b = reinterpret_cast<uint8_t*>(&f2);
    f2b[141] = 77;
    f2b[122] = 0x61, f2b[123] = 0x62, f2b[140] = 0x90;
    for (int k = 0; k < 12; ++k) f2b[128 + k] = static_cast<uint8_t>(0x70 + k);
    BMD_RZT_FEATURE feat{};
    feat.id = 100007;
    feat.valid = 1;
    feat.length = 300;
    // Marks the last of the 300 bytes, so that a copy cut short is noticed.
    feat.data[299] = 0x42;
    BMD_RZT_FEATURE other = feat;
    other.id = 77;  // matches no record: not delivered
    // The feature block that matches stands second, behind a foreign one. It has to be found by
    // its id and not by its place in the list.
    blk.features = {other, feat};
    wf().pushBlock(blk.bytes());
    VideoAnalysePacket p{};
    // The block travels through the workflow and arrives on another thread's time, so the case
    // polls until getPacket() has something to give.
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    ASSERT_EQ(p.objectNum, 5u);
    ASSERT_EQ(p.eventNum, 5u);
    EXPECT_EQ(p.frameSeq, 900u);
    EXPECT_EQ(p.utc, 1234);
    EXPECT_EQ(p.snapFlag, 1);
    // The word after the events is all ones: the events' "Source" reads it.
    EXPECT_EQ(p.svcWord0, ~uint64_t{0});
    EXPECT_EQ(p.svcWord1, 0);
    // The objects and what they point at do not belong to the case, so everything about them is
    // checked before the next block is pushed.
    const VideoAnalyseObject* o = p.objects;
    EXPECT_EQ(o[0].kind, ANLS_OBJ_FACE);
    EXPECT_EQ(o[0].attr->bytes[2], 2);  // gender 1 becomes 2
    uint8_t* quality = nullptr;
    std::memcpy(&quality, o[0].attr->bytes + 72, 8);
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality[15], 66);
    EXPECT_EQ(at<uint32_t>(attrBytes(o[0]), 4), 12u);  // the expression
    EXPECT_EQ(o[0].attr->bytes[80], 31);
    EXPECT_EQ(o[0].attr->bytes[81], 21);
    EXPECT_EQ(p.events[0].ruleType, 153);  // a face paired with a non-motor vehicle
    EXPECT_EQ(o[1].id, 5u);
    EXPECT_EQ(o[1].relatedId, 100001u);
    EXPECT_EQ(o[1].cx, 20);
    EXPECT_EQ(o[1].cy, 30);
    EXPECT_EQ(o[1].attr->bytes[8], 0x56);
    EXPECT_EQ(o[1].attr->bytes[10], 0x12);
    EXPECT_EQ(o[1].attr->bytes[151], 2);
    EXPECT_EQ(o[1].attr->bytes[5], 46);
    EXPECT_EQ(o[1].attr->bytes[6], 47);
    EXPECT_EQ(at<uint32_t>(attrBytes(o[1]), 48), 48u);  // record byte 148, widened
    EXPECT_EQ(std::vector<uint8_t>(o[1].attr->bytes + 8, o[1].attr->bytes + 16),
              (std::vector<uint8_t>{0x56, 0x34, 0x12, 0, 0x03, 0x02, 0x01, 0}));
    EXPECT_EQ(p.events[1].ruleType, 151);
    // One byte of the frame sequence: the record carries 500 + 5 = 505, which leaves 249.
    EXPECT_EQ(p.events[1].svc3, static_cast<uint8_t>(505));
    EXPECT_EQ(p.events[1].action, 1700000005u);  // the record's seconds
    EXPECT_EQ(p.events[1].objectId, 5u);
    EXPECT_EQ(p.events[1].ruleId, 3);
    EXPECT_EQ(o[2].kind, ANLS_OBJ_VEHICLE);
    EXPECT_EQ(o[2].textFixed, 1);
    ASSERT_NE(o[2].text, nullptr);
    EXPECT_EQ(std::string(o[2].text, 64), std::string(64, 'P'));
    EXPECT_EQ(o[2].relatedId, 0u);
    ASSERT_EQ(o[2].extraLen, 300u);
    EXPECT_EQ(static_cast<uint8_t*>(o[2].extraData)[299], 0x42);
    int32_t plateCx;
    std::memcpy(&plateCx, o[2].attr->bytes + 96, 4);
    EXPECT_EQ(plateCx, 200);
    EXPECT_EQ(o[2].attr->bytes[31], 2);
    EXPECT_EQ(o[2].attr->bytes[173], 0x5a);  // record bytes 114 and 115
    EXPECT_EQ(o[2].attr->bytes[174], 0x5b);
    uint8_t* decos = nullptr;
    std::memcpy(&decos, o[2].attr->bytes + 32, 8);
    ASSERT_NE(decos, nullptr);
    // Each list entry takes 64 bytes, with the rectangle in the first 16 and the code in the word
    // behind it.
    EXPECT_EQ(decos[16], 2);       // decoration type 4
    EXPECT_EQ(decos[64 + 16], 0);  // type 9
    EXPECT_EQ(m_log.count("unkown something found! ObjType: 9\n"), 1);
    EXPECT_EQ(p.events[2].ruleType, 152);
    EXPECT_EQ(o[3].attr->bytes[34], 5);
    EXPECT_EQ(std::vector<uint8_t>(o[3].attr->bytes + 12, o[3].attr->bytes + 20),
              (std::vector<uint8_t>{0x0c, 0x0b, 0x0a, 0, 0x03, 0x02, 0x01, 0}));
    EXPECT_EQ(o[0].attr->bytes[0], 5);  // glasses
    // Phone mask and bits, then smoking mask, smoking, belt mask and belt two bits each.
    EXPECT_EQ(std::vector<uint8_t>(o[2].attr->bytes + 76, o[2].attr->bytes + 79),
              (std::vector<uint8_t>{2, 1, 1 | 2 << 2 | 3 << 4 | 1 << 6}));
    // Non-motor bits 0-11 in place, bits 16-17 in 12-13, bits 18-19 in 14-15.
    EXPECT_EQ(at<uint16_t>(attrBytes(o[3]), 4), 0xdabcu);
    EXPECT_EQ(at<uint32_t>(attrBytes(o[3]), 0), 3u);
    // Each face has its own quality entry.
    uint8_t* quality2 = nullptr;
    std::memcpy(&quality2, o[4].attr->bytes + 72, 8);
    // The entries are 32 bytes each and go by object number, not by a count of faces. The second
    // face is object 4, so its entry lies 128 bytes behind that of object 0.
    EXPECT_EQ(quality2, quality + 32 * 4);  // the entry of object record 4
    EXPECT_EQ(quality2[15], 77);
    // Gender 2 becomes 1; record bytes 123, 122, 128..135, 136..139 and 140 at 80..99.
    EXPECT_EQ(o[4].attr->bytes[2], 1);
    EXPECT_EQ(std::vector<uint8_t>(o[4].attr->bytes + 80, o[4].attr->bytes + 100),
              (std::vector<uint8_t>{0x62, 0x61, 0,    0,    0x70, 0x71, 0x72, 0x73, 0x74, 0x75,
                                    0x76, 0x77, 0x78, 0x79, 0x7a, 0x7b, 0x90, 0,    0,    0}));
    // With feature blocks in the section every object points at its own feature buffer; one
    // without a block of its id has length 0.
    EXPECT_EQ(o[3].extraLen, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(o[3].extraData),
              static_cast<uint8_t*>(o[2].extraData) + BMD_FEATURE_BYTES);
    EXPECT_NE(o[0].extraData, nullptr);
    EXPECT_EQ(p.events[3].snapMark, 1u);
    // A packet is handed out once; a second fetch without a new result gives -1.
    EXPECT_EQ(a->getPacket(a, &p), -1);

    // Records all of id 0 give an empty packet.
    BmdBlock empty;
    empty.add(BMD_RZT_HUMAN, 0);
    wf().pushBlock(empty.bytes());
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    EXPECT_EQ(p.objectNum, 0u);
    EXPECT_EQ(p.eventNum, 0u);
    // The records of a new result start clean: no text left from the vehicle before.
    BmdBlock humans;
    for (uint32_t id = 1; id <= 3; ++id) humans.add(BMD_RZT_HUMAN, id);
    wf().pushBlock(humans.bytes());
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    ASSERT_EQ(p.objectNum, 3u);
    EXPECT_EQ(p.objects[2].text, nullptr);
    EXPECT_EQ(p.objects[2].textFixed, 0);
    // No feature blocks: no extra data.
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(p.objects[k].extraData, nullptr) << k;
}

// Compares the whole 256-byte attribute block of every object with what expectedAttr() works out
// from the patterned record, so a field copied from the wrong place cannot hide behind a zero.
TEST_F(Anls_Bmd, everyFieldOfTheRecordsReachesItsPlace) {
    startBmd();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    VideoAnalyser* s = service(a);
    ASSERT_EQ(s->setVideoSource(s, 5), 0);
    BmdBlock blk;
    blk.hdr.frmSeq = 77;
    const uint64_t time64 = 0x123456789ull;
    std::memcpy(reinterpret_cast<uint8_t*>(&blk.hdr) + 24, &time64, 8);
    // Arrives in the packet as 7: the remainder is dropped and 7999 is not rounded up to 8.
    const uint32_t ms = 7999;
    std::memcpy(reinterpret_cast<uint8_t*>(&blk.hdr) + 36, &ms, 4);
    patterned(blk, BMD_RZT_FACE, 100003, 3);
    auto& h = patterned(blk, BMD_RZT_HUMAN, 4, 5);
    h.crossLine = 4;
    reinterpret_cast<uint8_t*>(&h)[113] |= 0xc0;  // attribute bits 14-15, not carried
    reinterpret_cast<uint8_t*>(&h)[114] = 0x0e;   // bits 16-17 and 18-19
    patterned(blk, BMD_RZT_NONMOTOR, 6, 11).crossLine = 1;
    auto& v = patterned(blk, BMD_RZT_VEHICLE, 100008, 13);
    v.crossLine = 4;
    const uint32_t decorations = 11;  // cut to the list's 8 entries
    std::memcpy(reinterpret_cast<uint8_t*>(&v) + BMD_RZT_DECO_NUM, &decorations, 4);
    const uint8_t types[8] = {1, 4, 5, 7, 9, 1, 4, 5};
    std::memcpy(v.decoType, types, 8);
    auto& f = patterned(blk, BMD_RZT_FACE, 100009, 17);
    f.attrBits = static_cast<uint16_t>((f.attrBits & ~0xc00u) | (3u << 10));  // gender 3 stays 3
    // No track elements, but the section's time and a track length: the track area is taken.
    blk.track.assign(40, 0);
    for (size_t i = 0; i < blk.track.size(); ++i) blk.track[i] = static_cast<uint8_t>(0x80 + i);
    blk.trackCounted = false;
    ASSERT_EQ(feed(a, blk.bytes()), 0);
    VideoAnalysePacket p{};
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.resultData), time64);
    EXPECT_EQ(p.frameSeq, 77u);
    EXPECT_EQ(p.videoSource, 5);
    EXPECT_EQ(p.utcMs, 7);
    ASSERT_EQ(p.objectNum, 5u);
    ASSERT_EQ(p.eventNum, 5u);
    for (uint32_t k = 0; k < 5; ++k) {
        const BMD_RZT_RECORD& rec = blk.recs[k];
        RecordBytes r{reinterpret_cast<const uint8_t*>(&rec)};
        const VideoAnalyseObject& o = p.objects[k];
        const uint8_t kind = rec.type == BMD_RZT_FACE      ? ANLS_OBJ_FACE
                             : rec.type == BMD_RZT_HUMAN   ? ANLS_OBJ_HUMAN
                             : rec.type == BMD_RZT_VEHICLE ? ANLS_OBJ_VEHICLE
                                                           : ANLS_OBJ_NON_MOTOR;
        EXPECT_EQ(o.id, rec.id) << k;
        EXPECT_EQ(o.relatedId, kind == ANLS_OBJ_VEHICLE ? 0u : r.u32(8)) << k;
        EXPECT_EQ(o.kind, kind) << k;
        EXPECT_EQ(o.objClass, rec.type) << k;
        EXPECT_EQ(o.released, 0) << k;
        EXPECT_EQ(
            std::vector<int32_t>({o.x1, o.y1, o.x2, o.y2, o.cx, o.cy}),
            std::vector<int32_t>({r.i16(48), r.i16(50), r.i16(52), r.i16(54),
                                  (r.i16(48) + r.i16(52)) >> 1, (r.i16(50) + r.i16(54)) >> 1}))
            << k;
        EXPECT_EQ(std::vector<uint8_t>(o.color, o.color + 4),
                  std::vector<uint8_t>({r.b[56], r.b[57], r.b[58], 0}))
            << k;
        EXPECT_EQ(o.frameId, r.u32(12)) << k;
        EXPECT_EQ(o.track, nullptr) << k;
        EXPECT_EQ(o.extraData, nullptr) << k;  // no feature blocks in the section
        // The attribute blocks lie next to each other in the order of the objects.
        ASSERT_EQ(o.attr, p.objects[0].attr + k) << k;
        std::vector<uint8_t> got = attrBytes(o);
        std::vector<uint8_t> want = expectedAttr(rec);
        if (kind == ANLS_OBJ_FACE) {
            auto* quality = anls::readAt<uint8_t*>(o.attr->bytes, 72);
            ASSERT_NE(quality, nullptr) << k;
            EXPECT_EQ(quality[15], r.b[141]) << k;
            // The address cannot be foretold. It is checked for null and for what it leads to,
            // then put into the expected block so that all 256 bytes can still be compared. The
            // vehicle's list pointer is treated in the same way.
            std::memcpy(&want[72], &quality, 8);
        }
        if (kind == ANLS_OBJ_VEHICLE) {
            auto* list = anls::readAt<uint8_t*>(o.attr->bytes, 32);
            ASSERT_NE(list, nullptr);
            std::memcpy(&want[32], &list, 8);
            // The codes for the types 1, 4, 5, 7, 9, 1, 4 and 5 above. Type 9 is unknown and ends
            // up as 0, the same code as type 1.
            const uint32_t codes[8] = {0, 2, 3, 5, 0, 0, 2, 3};
            for (uint32_t i = 0; i < 8; ++i) {
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(anls::readAt<int32_t>(list, 64 * i + 4 * c),
                              r.i16(188 + 8 * i + 2 * c))
                        << i;
                EXPECT_EQ(anls::readAt<uint32_t>(list, 64 * i + 16), codes[i]) << i;
            }
            EXPECT_EQ(m_log.count("unkown something found! ObjType: 9\n"), 1);
            // A one-row plate: its 16 bytes and a terminator, copied out of the message.
            ASSERT_NE(o.text, nullptr);
            EXPECT_EQ(std::string(o.text), std::string(rec.plateText, 16));
            EXPECT_EQ(o.textFixed, 0);
        } else {
            EXPECT_EQ(o.text, nullptr) << k;
        }
        // Bytes that expectedAttr() does not set have to be 0. Whoever makes the conversion fill a
        // further byte has to add it there as well.
        for (size_t i = 0; i < 256; ++i)
            EXPECT_EQ(got[i], want[i]) << "object " << k << " byte " << i;
        const VideoAnalyseEvent& e = p.events[k];
        // The rule type follows from the kind of object: 151 for a human, 152 for a vehicle and
        // 153 for a non-motor vehicle. A face has none of its own and takes 153 or 151 by its
        // relative flag.
        const uint8_t type = kind == ANLS_OBJ_HUMAN       ? 151
                             : kind == ANLS_OBJ_NON_MOTOR ? 153
                             : kind == ANLS_OBJ_VEHICLE   ? 152
                             : r.u32(16) == 2             ? 153
                                                          : 151;
        EXPECT_EQ(e.ruleId, r.b[60]) << k;
        EXPECT_EQ(e.ruleType, type) << k;
        EXPECT_EQ(e.svc3, r.b[12]) << k;
        EXPECT_EQ(e.objectId, rec.id) << k;
        EXPECT_EQ(e.objNumOfEvent, 1) << k;
        EXPECT_EQ(e.objIds, nullptr) << k;
        EXPECT_EQ(e.snapMark, 1u) << k;
        EXPECT_EQ(e.eventKind, r.b[20]) << k;
        EXPECT_EQ(e.action, r.u32(96)) << k;
    }
    // The track area lies behind the N records.
    ASSERT_EQ(p.dataALen, 40u);
    EXPECT_EQ(static_cast<uint8_t*>(p.dataA)[0], 0x80);
    EXPECT_EQ(static_cast<uint8_t*>(p.dataA)[39], 0x80 + 39);

    // The next result starts clean: a human where the vehicle was has none of its bytes.
    BmdBlock next;
    for (uint32_t id = 1; id <= 4; ++id) next.add(BMD_RZT_HUMAN, id);
    next.hdr.frmSeq = 78;
    ASSERT_EQ(feed(a, next.bytes()), 0);
    // A second result before the first is fetched takes its place.
    next.hdr.frmSeq = 79;
    ASSERT_EQ(feed(a, next.bytes()), 0);
    ASSERT_EQ(a->getPacket(a, &p), 0);
    EXPECT_EQ(p.frameSeq, 79u);
    ASSERT_EQ(p.objectNum, 4u);
    EXPECT_EQ(attrBytes(p.objects[3]), expectedAttr(next.recs[3]));
    EXPECT_EQ(p.dataALen, 0u);
    EXPECT_NE(p.dataA, nullptr);  // the extra-data buffer, empty
    EXPECT_EQ(a->getPacket(a, &p), -1);

    // What the intake cannot read gives no packet.
    EXPECT_EQ(feed(a, std::vector<uint8_t>(64, 0x5a)), -1);
    // A well-formed block without the analyse section, whereas the bytes before it form no block
    // at all. Both are refused, and the log line below is expected once for the two together.
    EXPECT_EQ(feed(a, makeBlock({{BMD_RZT_SEC_EVENT, std::vector<uint8_t>(16, 0)}})), -1);
    EXPECT_EQ(m_log.count("pAnlyRzt is NULL!\n"), 1);
    EXPECT_EQ(a->getPacket(a, &p), -1);
}

// The statistics run on a clock the case drives.
class Anls_BmdStatistics : public Anls_Bmd {
protected:
    void SetUp() override {
        Anls_Bmd::SetUp();
        // The time is set before the clock is installed, so a reading left behind by an earlier
        // case is not seen.
        g_now = 1000;
        anls::setClockForTest(drivenClock);
    }
    void TearDown() override {
        // The base takes the core down first, while the driven clock is still in place; after that
        // the clock is given back for the cases that follow.
        Anls_Bmd::TearDown();
        anls::setClockForTest(nullptr);
    }
};

// The statistics period: 20 s from the first result; the class counters.
TEST_F(Anls_BmdStatistics, periodAndCounters) {
    startBmd();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    BmdBlock blk;
    blk.add(BMD_RZT_VEHICLE, 1);
    blk.add(BMD_RZT_HUMAN, 2);
    blk.add(BMD_RZT_HUMAN, 3);
    blk.add(BMD_RZT_NONMOTOR, 4);
    blk.add(BMD_RZT_FACE, 5);
    const char* stat = "bmdRztObjCnt:";
    g_now = 1000;
    ASSERT_EQ(feed(a, blk.bytes()), 0);
    // 19999 ms after the first result, one short of the period, so nothing is printed. At 21000
    // the 20000 ms are full and the line appears; the next period counts from there, which makes
    // 40999 one short again.
    g_now = 20999;
    ASSERT_EQ(feed(a, blk.bytes()), 0);
    EXPECT_EQ(m_log.count(stat), 0);
    g_now = 21000;
    ASSERT_EQ(feed(a, blk.bytes()), 0);
    EXPECT_EQ(m_log.count(stat), 1);  // printed once: the period starts again
    g_now = 40999;
    ASSERT_EQ(feed(a, blk.bytes()), 0);
    EXPECT_EQ(m_log.count(stat), 1);
    char word[] = "statcount";
    char* argv[] = {word};
    VideoAnalyser* s = service(a);
    ASSERT_EQ(s->console(s, 1, argv), 0);
    // Four results of five records each: 4 * 5 = 20 objects, of which 4 * 2 = 8 are humans and 4
    // each are of the other kinds. The periodic print in between has not set the counters back.
    EXPECT_EQ(m_log.count("bmdRztObjCnt:20, bmdRztVechCnt:4, bmdRztHumanCnt:8, bmdRztNonVechCnt:4, "
                          "bmdRztFaceCnt:4\n"),
              1);
}

// Filled in by the packet callbacks while the case polls the values from its own thread, hence the
// atomics.
struct Counts {
    std::atomic<int> rt{0}, nrt{0};
    std::atomic<uint32_t> trackLen{0}, events{0};
};
int countRt(void* u, VideoAnalysePacket* p) {
    static_cast<Counts*>(u)->rt++;
    static_cast<Counts*>(u)->trackLen = p->dataALen;
    return 0;
}
int countNrt(void* u, VideoAnalysePacket* p) {
    // The number of events is stored before the call is counted, so a case that has seen nrt reach
    // 1 reads the number that belongs to that call.
    static_cast<Counts*>(u)->events = p->eventNum;
    static_cast<Counts*>(u)->nrt++;
    return 0;
}

TEST_F(Anls_Bmd, aTrackFrameGoesRealTimeOnly) {
    // Two results per frame moves the track area directly behind the second record slot, which the
    // blocks below match with n = 2.
    startBmd(R"(, "algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneObjectDetect",
                                                   "attrRstNumPerFrame": 2}]}])");
    Counts c;
    VideoAnalyser* a = analyser(countRt, countNrt, &c);
    ASSERT_NE(a, nullptr);
    BmdBlock blk;
    blk.n = 2;
    blk.track.assign(9000, 0x11);  // cut to the 8192-byte buffer
    wf().pushBlock(blk.bytes());
    ASSERT_TRUE(waitFor([&] { return c.rt.load() == 1; }));
    EXPECT_EQ(c.trackLen.load(), 8192u);
    // Time for a wrong non-real-time call to arrive; checking at once would pass too early.
    OSA_msleep(50);
    EXPECT_EQ(c.nrt.load(), 0);
    // Records beyond N are not read.
    BmdBlock three;
    three.n = 2;
    three.add(BMD_RZT_HUMAN, 1);
    three.add(BMD_RZT_HUMAN, 2);
    three.add(BMD_RZT_HUMAN, 3);
    wf().pushBlock(three.bytes());
    ASSERT_TRUE(waitFor([&] { return c.nrt.load() == 1; }));
    EXPECT_EQ(c.events.load(), 2u);
}

}  // namespace
}  // namespace anlstest

namespace anlstest {
namespace {

TEST_F(Anls_Bmd, consoleWordsAndSnapFilterOverride) {
    startBmd();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    auto say = [&](std::vector<std::string> words) { return sayToConsole(a, std::move(words)); };
    EXPECT_EQ(say({"wkfl"}), -1);
    // Eleven words behind the command, one more than are taken.
    EXPECT_EQ(say({"wkfl", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}), -1);
    EXPECT_EQ(m_log.count("Parameter exceed 10\n"), 1);
    EXPECT_EQ(say({"wkfl", "dump"}), 0);
    ASSERT_TRUE(wf().waitCommand(T('G', 'N', 'R', 'L'), 1));
    EXPECT_EQ(say({"statcount"}), 0);
    EXPECT_EQ(say({"print", "off"}), 0);
    EXPECT_EQ(m_log.count("<ANLS_bmdConsole> isPrintIvaDebug = 0\n"), 1);
    EXPECT_EQ(say({"print", "on"}), 0);
    EXPECT_EQ(m_log.count("<ANLS_bmdConsole> isPrintIvaDebug = 1\n"), 1);
    // Printed by the statcount above; no result has arrived yet, so the counters are still 0.
    EXPECT_EQ(m_log.count("bmdRztObjCnt:0, bmdRztVechCnt:0"), 1);
    // Overrides: face snap filter on, body snap filter off for human rules.
    EXPECT_EQ(say({"snapFilter", "1", "on"}), 0);
    EXPECT_EQ(m_log.count("resultSnapDebugEn:1, humanFaceSnapFilter 1, bodySnapFilter 0"), 1);
    VideoAnalyseRuleConfig r;
    std::memset(&r, 0, sizeof r);
    r.id = 1;
    r.setRuleType(151);
    // The rule asks for the opposite of the override: the body filter on and the face filter left
    // at 0. The bytes 1 and 0 expected below can therefore only come from the override.
    r.detail.humanTrait.bodySnapEnable = 1;
    ASSERT_EQ(a->setRuleConfig(a, 1, &r), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto b = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    EXPECT_EQ(b[4 + 52], 1);
    EXPECT_EQ(b[4 + 53], 0);
    // The number alone prints the help: the override stays as it was.
    EXPECT_EQ(say({"snapFilter", "2"}), 0);
    ASSERT_EQ(a->setRuleConfig(a, 1, &r), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 2));
    b = wf().commands(T('I', 'S', 'E', 'T'))[1].body;
    EXPECT_EQ(b[4 + 52], 1);
    EXPECT_EQ(b[4 + 53], 0);
}

// The scene record's other values, each once in the body; the strategy's four leading bytes as
// words; the analysis state is the workflow's answer, 0 when it refuses.
TEST_F(Anls_Bmd, everySceneAndStrategyValueReachesItsWord) {
    startBmd();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    auto s = scene(29);
    s[ANLS_OBJ_SCENE_BYTE] = 0x5a;
    const uint32_t word = 0x01020304;
    std::memcpy(s.data() + ANLS_OBJ_SCENE_WORD, &word, 4);
    // Small values that all differ, so that exchanged bytes show. Three track bytes are given for
    // a group of four in the command; the fourth is expected to be 0.
    const uint8_t rects[4] = {1, 2, 3, 4}, tracks[3] = {5, 6, 7};
    std::memcpy(s.data() + ANLS_OBJ_SCENE_RECT_EN, rects, 4);
    std::memcpy(s.data() + ANLS_OBJ_SCENE_TRACK_EN, tracks, 3);
    s[ANLS_OBJ_SCENE_BEAUTY] = 8;
    s[ANLS_OBJ_SCENE_BEAUTY + 1] = 9;
    AnlsDedupRecord dedup{1, {}, 600, 80};
    const void* dp = &dedup;
    std::memcpy(s.data() + ANLS_OBJ_SCENE_DEDUP, &dp, 8);
    AnlsFaceFilter filter{1, {}, 30, 40, 0.5f, 0, 0, {}};
    uint8_t holder[32] = {};
    const void* fp = &filter;
    std::memcpy(holder + ANLS_OBJ_FILTER_IN_HOLDER, &fp, 8);
    const void* hp = holder;
    std::memcpy(s.data() + ANLS_OBJ_SCENE_FILTER_HOLDER, &hp, 8);
    ASSERT_EQ(a->setScene(a, s.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 1));
    auto b = wf().commands(T('I', 'S', 'C', 'E'))[0].body;
    EXPECT_EQ(b[28], 0x5a);
    EXPECT_EQ(at<uint32_t>(b, 32), word);
    // The duplicate removal a first time (36..44) and again (64..72).
    EXPECT_EQ(b[36], 1);
    EXPECT_EQ(at<uint32_t>(b, 40), 600u);
    EXPECT_EQ(at<uint32_t>(b, 44), 80u);
    EXPECT_EQ(b[64], 1);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 48, b.begin() + 52),
              std::vector<uint8_t>(rects, rects + 4));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 56, b.begin() + 60),
              (std::vector<uint8_t>{5, 6, 7, 0}));
    EXPECT_EQ(b[60], 8);
    EXPECT_EQ(b[61], 9);
    EXPECT_EQ(b[76], 1);
    EXPECT_EQ(at<uint32_t>(b, 84), 40u);

    uint8_t strategy[256] = {1, 2, 3, 4};
    ASSERT_EQ(a->setSnapStrategy(a, strategy), 0);
    ASSERT_TRUE(wf().waitCommand(T('S', 'P', 'S', 'G'), 1));
    auto spsg = wf().commands(T('S', 'P', 'S', 'G'))[0].body;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(at<uint32_t>(spsg, 4 * i), i + 1) << i;
    EXPECT_EQ(at<uint32_t>(spsg, 16), 0u);

    // Starts at a value that neither answer gives, so the 5 shows that the call wrote it. After
    // the refusal the call still returns 0 and has to replace the old 5 with 0.
    uint32_t state = 9;
    wf().answer(T('S', 'T', 'A', 'T'), 0, [](uint8_t* body, uint32_t) { body[0] = 5; });
    EXPECT_EQ(a->getVideoAnalyseState(a, &state), 0);
    EXPECT_EQ(state, 5u);
    wf().answer(T('S', 'T', 'A', 'T'), -1);
    EXPECT_EQ(a->getVideoAnalyseState(a, &state), 0);
    EXPECT_EQ(state, 0u);
}

// No configuration is refused; ten mask regions are taken, a mask of exactly 30 points is kept
// (31 is skipped).
TEST_F(Anls_Bmd, theModuleTakesTenMasksOfUpToThirtyPoints) {
    startBmd();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    std::vector<int32_t> pts(62);
    // Every value equals its index, so point k has the x value 2 * k and the thirtieth point, k =
    // 29, has 58.
    for (size_t i = 0; i < pts.size(); ++i) pts[i] = static_cast<int32_t>(i);
    struct {
        uint32_t count, pad;
        int32_t* pts;
    } masks[10];
    for (auto& m : masks) m = {3, 0, pts.data()};
    // The last mask gets the largest count, so its last point is also the last of the whole table:
    // 2384 + 4 + 29 * 4 = 2504, four bytes before the table ends at 2508.
    masks[9].count = 30;
    std::vector<uint8_t> mod(200, 0);
    uint32_t ten = 10;
    std::memcpy(mod.data() + 24, &ten, 4);
    void* mp = masks;
    std::memcpy(mod.data() + 32, &mp, 8);
    EXPECT_EQ(a->setModuleConfig(a, 0, mod.data()), -1) << "no configuration given";
    ASSERT_EQ(a->setModuleConfig(a, 1, mod.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), 1));
    auto iscn = wf().commands(T('I', 'S', 'C', 'N'))[0].body;
    EXPECT_EQ(at<uint32_t>(iscn, 1264), 10u);
    // A mask takes 4 bytes for its count and 30 * 4 for its points, 124 in all. The tenth starts
    // at 1268 + 9 * 124 = 2384.
    const size_t last = 1268 + 9 * 124;
    EXPECT_EQ(at<uint32_t>(iscn, last), 30u);
    EXPECT_EQ(at<int16_t>(iscn, last + 4 + 29 * 4), 58);  // the thirtieth point's x
}

// Every member of the three rule kinds lands on its byte of the rule record; the console's snap
// filter override replaces the face and body filters of human rules and the face and non-motor
// filters of non-motor rules only while it is on.
TEST_F(Anls_Bmd, everyRuleMemberReachesItsByteAndTheOverrideHoldsWhileOn) {
    startBmd();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    std::vector<AlgPoint> region = {{0, 0}, {100, 0}, {100, 100}};
    std::vector<AlgPoint> maskPts = {{1, 2}, {3, 4}, {5, 6}};
    RulePointList mask{3, maskPts.data()};
    Zorvan::Intelli::RuleSizeFilter size{2, {11, 12}, {500, 600}};
    std::vector<VideoAnalyseRuleConfig> rules(3);
    for (auto& r : rules) std::memset(&r, 0, sizeof r);
    rules[0].id = 1;
    rules[0].enable = 1;
    rules[0].setRuleType(151);
    auto& h = rules[0].detail.humanTrait;
    h.sizeFilter = &size;
    // The values run from 21 for the human rule, from 31 for the vehicle rule and from 41 for the
    // non-motor rule. A byte in the wrong place thus tells which rule and which member it came
    // from.
    h.integrityFilter = 21;
    h.snapThreshold = 22;
    h.faceFeatureExtractEnable = 23;
    h.featureExtractEnable = 24;
    h.faceSnapEnable = 25;
    h.bodySnapEnable = 26;
    h.snapMode = 27;
    h.directionStats = 28;
    h.detectRegion = RulePointList{3, region.data()};
    h.excludeRegions = &mask;
    h.excludeRegionNum = 1;
    rules[1].id = 2;
    rules[1].setRuleType(152);
    auto& v = rules[1].detail.vehicle;
    v.snapThreshold = 31;
    v.invalidPlate = 32;
    v.integrityFilter = 33;
    v.featureExtractEnable = 34;
    v.snapMode = 35;
    v.directionStats = 36;
    v.vehicleTrack = 37;
    v.trackScale = 38;
    v.plateList = 2;
    v.detectRegion = RulePointList{3, region.data()};
    rules[2].id = 3;
    rules[2].setRuleType(153);
    auto& n = rules[2].detail.nonMotor;
    n.sizeFilter = &size;
    n.integrityFilter = 41;
    n.snapThreshold = 42;
    n.faceFeatureExtractEnable = 43;
    n.featureExtractEnable = 44;
    n.faceSnapEnable = 45;
    n.snapMode = 46;
    n.directionStats = 47;
    n.snapSpeedAdaptation = 48;
    n.detectRegion = RulePointList{3, region.data()};
    ASSERT_EQ(a->setRuleConfig(a, 3, rules.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto b = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    const size_t r0 = 4, r1 = 4 + 2680, r2 = 4 + 2 * 2680;
    EXPECT_EQ(at<uint32_t>(b, r0), 1u);  // enabled
    EXPECT_EQ(at<uint32_t>(b, r1), 0u);
    const uint32_t sizes[5] = {2, 11, 12, 500, 600};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(at<uint32_t>(b, r0 + 12 + 4 * k), sizes[k]) << k;
        // The human and the non-motor rule share one size filter; the vehicle rule is given none.
        EXPECT_EQ(at<uint32_t>(b, r2 + 12 + 4 * k), sizes[k]) << k;
    }
    // Bytes 32 integrity, 33 snap threshold, 34 snap mode, 52 face filter, 53 body filter,
    // 54 non-motor filter, 55 other features, 56 face features, 58 direction statistics,
    // 59 speed adaptation.
    const struct {
        size_t rule, at;
        uint8_t value;
    } bytes[] = {{r0, 32, 21},   {r0, 33, 22},   {r0, 34, 27}, {r0, 52, 25},  {r0, 53, 26},
                 {r0, 55, 24},   {r0, 56, 23},   {r0, 58, 28}, {r1, 32, 33},  {r1, 33, 31},
                 {r1, 34, 35},   {r1, 55, 34},   {r1, 58, 36}, {r1, 2672, 2}, {r1, 2673, 37},
                 {r1, 2675, 38}, {r1, 2677, 32}, {r2, 32, 41}, {r2, 33, 42},  {r2, 34, 46},
                 {r2, 52, 45},   {r2, 54, 0},    {r2, 55, 44}, {r2, 56, 43},  {r2, 58, 47},
                 {r2, 59, 48}};
    for (const auto& k : bytes)
        EXPECT_EQ(b[k.rule + k.at], k.value) << (k.rule - 4) / 2680 << " byte " << k.at;
    EXPECT_EQ(at<uint32_t>(b, r0 + 1428), 1u);  // the mask region
    EXPECT_EQ(at<uint32_t>(b, r0 + 1432), 3u);
    // The mask's points start at 1436 with four bytes each, so 8 further on is the third point,
    // whose x is 5.
    EXPECT_EQ(at<int16_t>(b, r0 + 1436 + 8), 5);

    auto say = [&](std::vector<std::string> words) { return sayToConsole(a, std::move(words)); };
    // Bits 2 and 3: the non-motor face and non-motor filters on, the human ones off.
    const struct {
        const char* onOff;
        // The four filter bytes expected in the rule set. With "on" each is replaced by its bit of
        // 12 (binary 1100), even the human ones whose bits are 0. With "off" the rules' own 25, 26
        // and 45 return, and the non-motor filter is 0 again.
        uint8_t humanFace, body, nonMotorFace, nonMotor;
    } overrides[] = {{"on", 0, 0, 1, 1}, {"off", 25, 26, 45, 0}};
    size_t isets = 1;
    for (const auto& o : overrides) {
        ASSERT_EQ(say({"snapFilter", "12", o.onOff}), 0);
        // The override acts when a rule set is sent, so the same rules are set again after each
        // console command to see its effect.
        ASSERT_EQ(a->setRuleConfig(a, 3, rules.data()), 0);
        ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), ++isets));
        b = wf().commands(T('I', 'S', 'E', 'T'))[isets - 1].body;
        EXPECT_EQ(b[r0 + 52], o.humanFace) << o.onOff;
        EXPECT_EQ(b[r0 + 53], o.body) << o.onOff;
        EXPECT_EQ(b[r2 + 52], o.nonMotorFace) << o.onOff;
        EXPECT_EQ(b[r2 + 54], o.nonMotor) << o.onOff;
    }
}

}  // namespace
}  // namespace anlstest
