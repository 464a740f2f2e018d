// The object-detection service ("Bmd_V2") on the real core with the scripted workflow: command
// bodies and the conversion of snapshot-event and track-information blocks.
#include <gtest/gtest.h>

#include "app/anls/VideoAnalyseRuleConfig.h"
#include "app/anls/VideoAnalyser.h"
#include "app/anls/anls_services.h"
#include "app/anls/bmd_service.h"
#include "app/anls/object_service.h"
#include "app/anls/test/AnlsTestSupport.h"
#include "app/dsp/anls_cfg.h"
#include "app/workflows/workflow_bmd_v2_result.h"

namespace anlstest {
namespace {

using Zorvan::Intelli::AlgPoint;
using Zorvan::Intelli::RulePointList;
using Zorvan::Intelli::VideoAnalyseRuleConfig;

// A constexpr function around the tag macro lets a command tag be written as four characters, both
// in calls and in the table of expected digests.
constexpr uint32_t T(char a, char b, char c, char d) {
    return IVF_TAG(a, b, c, d);
}

// Reads a value at any byte offset. The copy avoids alignment demands on the body, and a read that
// would cross the end returns a zeroed value. An expected 0 therefore does not show that the body
// is long enough; where length matters, the tests compare size() as well.
template <typename V>
V at(const std::vector<uint8_t>& b, size_t off) {
    V v{};
    if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

class Anls_Object : public AnlsCore {
protected:
    // n is JSON text for the number of records per frame, put into the algorithm section of the
    // configuration. Without it the whole section is left out, so the service keeps its default.
    void startObj(const std::string& n = "") {
        std::string alg =
            n.empty()
                ? ""
                : R"(, "algCfg": [{"chnId": 0, "algCaps": [{"sceneType": "videoAnalyseSceneObjectDetect", "attrRstNumPerFrame": )" +
                      n + "}]}]";
        configure(R"({"supportScene": ["videoAnalyseSceneObjectDetect"])" + alg + "}");
        startServices({8});
    }
    // Creates an analyser on channel 0 and moves it into the scene that startObj() lists as
    // supported. A failure in either step gives null, so one check in the test covers both. The
    // scene change also makes the service send its ISCE command.
    VideoAnalyser* analyser(VideoAnalysePacketCallback rt = nullptr,
                            VideoAnalysePacketCallback nrt = nullptr, void* user = nullptr) {
        VideoAnalyser* a = create(0, rt, nrt, user);
        if (a == nullptr) return nullptr;
        auto s = scene(29);
        return a->setScene(a, s.data()) == 0 ? a : nullptr;
    }
    // The scripted workflow is one shared instance. It records the commands the service sends,
    // gives the answers a test sets up, and takes in the result blocks a test pushes.
    Scripted& wf() { return Scripted::get(); }
};

TEST_F(Anls_Object, commandBodies) {
    startObj();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // Scene, rule and strategy commands may reach the workflow after the call that caused them has
    // returned, so the test waits for the recorded count before it reads the body.
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 1));
    EXPECT_EQ(wf().commands(T('I', 'S', 'C', 'E'))[0].body.size(), 136u);

    // Four rules are given although the body holds three. Each is zeroed whole, so every field a
    // test leaves alone reaches the body as 0, and the fourth never gets a rule type because it
    // must not go out.
    std::vector<VideoAnalyseRuleConfig> rules(4);
    std::vector<AlgPoint> line = {{10, 20}, {30, 40}};
    for (size_t i = 0; i < rules.size(); ++i) {
        std::memset(&rules[i], 0, sizeof rules[i]);
        rules[i].id = static_cast<uint8_t>(i + 1);
        rules[i].enable = 1;
    }
    rules[0].setRuleType(151);
    rules[0].detail.humanTrait.faceSnapEnable = 1;
    rules[0].detail.humanTrait.faceFeatureExtractEnable = 1;
    rules[0].detail.humanTrait.optimalTime = 7;
    rules[1].setRuleType(152);
    // The point list only refers to the vector, so line has to stay alive and unchanged until
    // setRuleConfig() has returned.
    rules[1].detail.vehicle.detectLine = RulePointList{2, line.data()};
    rules[1].detail.vehicle.direction = 2;
    rules[1].detail.vehicle.vehWithPlate = 1;
    rules[2].setRuleType(153);
    rules[2].detail.nonMotor.headShoulderSnapEnable = 1;
    rules[2].detail.nonMotor.humanBodyFeatureExtractEnable = 1;
    ASSERT_EQ(a->setRuleConfig(a, 4, rules.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'E', 'T'), 1));
    auto b = wf().commands(T('I', 'S', 'E', 'T'))[0].body;
    // The body is an 8-byte head followed by three rule entries of 208 bytes: 8 + 3 * 208 = 632.
    // The offsets below are written as 8 + 208 * rule + field, so the third rule starts at 8 +
    // 416.
    ASSERT_EQ(b.size(), 632u);
    EXPECT_EQ(at<uint32_t>(b, 0), 3u);  // at most three rules
    EXPECT_EQ(b[8 + 2], 151);
    // The enable flags of a rule are packed into its byte 160. The two face switches of the first
    // rule give 1 | 8, and the two body switches of the third give 8 | 16.
    EXPECT_EQ(b[8 + 160], 1 | 8);
    EXPECT_EQ(at<uint16_t>(b, 8 + 6), 7u);
    EXPECT_EQ(at<int32_t>(b, 8 + 144 + 8), 1023);  // no size filter: 0, 0, 1023, 1023
    EXPECT_EQ(b[8 + 208 + 163], 1);
    EXPECT_EQ(b[8 + 208 + 165], 2);
    // The detect line is stored as 16-bit x, y pairs from byte 168 of the rule. The second point
    // begins at 172, so its y, 40, is at 174.
    EXPECT_EQ(at<int16_t>(b, 8 + 208 + 168 + 6), 40);
    EXPECT_EQ(b[8 + 416 + 160], 8 | 16);

    // The scene's 256-byte strategy record: the face-snapshot fields (optimal time at 4, interval
    // at 8, ratios at 20..28) with the object-type mask in its fourth word.
    uint8_t strategy[256] = {2, 1, 3, 0, 9, 0, 0, 0, 5, 0};
    uint32_t typeMask = 0xffffffefu;
    std::memcpy(strategy + 12, &typeMask, sizeof typeMask);
    // The three ratios show the three outcomes. 0.2 goes out as 1.0, 1.5 passes unchanged and -2.0
    // goes out as 0.0. They move from bytes 20, 24 and 28 of the record to 12, 16 and 20 of the
    // body.
    float f[3] = {0.2f, 1.5f, -2.0f};
    std::memcpy(strategy + 20, f, sizeof f);
    ASSERT_EQ(a->setSnapStrategy(a, strategy), 0);
    ASSERT_TRUE(wf().waitCommand(T('S', 'P', 'S', 'G'), 1));
    auto spsg = wf().commands(T('S', 'P', 'S', 'G'))[0].body;
    EXPECT_EQ(spsg.size(), 168u);
    EXPECT_EQ(at<uint32_t>(spsg, 8), typeMask);
    EXPECT_FLOAT_EQ(at<float>(spsg, 12), 1.0f);
    EXPECT_FLOAT_EQ(at<float>(spsg, 16), 1.5f);
    EXPECT_FLOAT_EQ(at<float>(spsg, 20), 0.0f);

    // Compare: the workflow answers with two results.
    wf().answer(T('F', 'T', 'C', 'P'), 0, [](uint8_t* body, uint32_t) {
        body[164648] = 2;
        ObjCmpEntry e[2] = {{11, 90}, {12, 80}};
        std::memcpy(body + 164656, e, sizeof e);
    });
    std::vector<uint8_t> feats(2 * OBJ_FEATURE_RECORD, 0);
    ObjCompareTargets targets{2, 0, feats.data()};
    ObjCompareResult result{};
    ASSERT_EQ(a->ftCmpProcess(a, nullptr, &targets, &result), 0);
    ASSERT_EQ(result.count, 2u);
    EXPECT_EQ(result.list[1].score, 80);
    // A compare the workflow refuses fails with -1.
    wf().answer(T('F', 'T', 'C', 'P'), -1);
    // The log is emptied so that the single failure line counted below belongs to this refused
    // compare.
    m_log.clear();
    EXPECT_EQ(a->ftCmpProcess(a, nullptr, &targets, &result), -1);
    EXPECT_EQ(m_log.count("IVF_nodeExecute(FTCP) failed!\n"), 1);
    // The workflow is set to succeed again, so the -1 for 21 targets comes from the service's own
    // limit. feats still holds just two records, which means the count has to be refused before
    // the records are read.
    wf().answer(T('F', 'T', 'C', 'P'), 0);
    targets.count = 21;
    EXPECT_EQ(a->ftCmpProcess(a, nullptr, &targets, &result), -1);

    // A local struct with the layout getFeature() reads: a count, four bytes of padding and the
    // pointer to the points.
    struct {
        uint32_t n, pad;
        const AlgPoint* pts;
    } region{2, 0, line.data()};
    EXPECT_EQ(a->getFeature(a, &region, nullptr), 0);
    // The body is read without a wait, so getFeature() must have sent its command before it
    // returns. The points start at byte 8 with 4 bytes each, which puts the second point's x, 30,
    // at byte 12.
    EXPECT_EQ(at<int16_t>(wf().commands(T('G', 'T', 'F', 'T'))[0].body, 8 + 4), 30);

    char w0[] = "console", w1[] = "wkfl";
    std::vector<char*> argv = {w0, w1};
    // Eleven words after the two fixed ones are one more than the limit of ten. argv holds
    // pointers into these strings, so words must not change once the loop has collected them.
    std::vector<std::string> words(11, "x");
    for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    EXPECT_EQ(a->console(a, static_cast<int>(argv.size()), argv.data()), -1);
    EXPECT_EQ(m_log.count("Parameter exceed 10\n"), 1);
    // A command that was not sent cannot be waited for. The short pause gives a wrongly sent GNRL
    // command time to turn up before its absence is checked.
    OSA_msleep(20);
    EXPECT_TRUE(wf().commands(T('G', 'N', 'R', 'L')).empty());
}

// Every command body the service sends, byte for byte (digests taken before the bodies were
// shared with the workflow): the scene, module, rules, strategy, snapshot and privacy bodies.
TEST_F(Anls_Object, commandBodiesKeepTheirBytes) {
    startObj();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // Sixty different values, 1, 4, 7 up to 178, make thirty points. No two are alike, so a point
    // that is shifted or taken from the wrong place changes the digest.
    std::vector<int32_t> pts;
    for (int i = 0; i < 60; ++i) pts.push_back(3 * i + 1);
    // Each mask is a count, padding and a pointer to x, y pairs. The first takes 4 points
    // beginning at the second point of pts, and the second uses all 30, the most one mask can
    // hold.
    struct MaskIn {
        uint32_t num, pad;
        const int32_t* pts;
    } masks[2] = {{4, 0, pts.data() + 2}, {30, 0, pts.data()}};
    // The module record is built by hand at fixed offsets: the region's point count at 8 and its
    // pointer at 16, the mask count at 24 and the mask pointer at 32, and a byte of switches at
    // 188.
    std::vector<uint8_t> module(192, 0);
    module[188] = 0x1d;
    anls::writeAt<uint32_t>(module.data(), 8, 5);
    anls::writeAt<const void*>(module.data(), 16, pts.data());
    anls::writeAt<uint32_t>(module.data(), 24, 2);
    anls::writeAt<const void*>(module.data(), 32, masks);
    ASSERT_EQ(a->setModuleConfig(a, 1, module.data()), 0);

    std::vector<VideoAnalyseRuleConfig> rules(3);
    std::vector<AlgPoint> line = {{11, 22}, {33, 44}};
    struct Link {
        int32_t chn, scene;
        uint8_t pad[16];
    } link[2] = {{3, 29, {}}, {6, 12, {}}};
    // The link list is laid out by hand, then handed over through a cast to the record type the
    // rule expects. Count, padding and pointer must stay in this order, and both local arrays must
    // outlive setRuleConfig().
    struct LinkList {
        uint32_t count, pad;
        const Link* entries;
    } linkList{2, 0, link};
    for (size_t i = 0; i < rules.size(); ++i) {
        std::memset(&rules[i], 0, sizeof rules[i]);
        rules[i].id = static_cast<uint8_t>(i + 4);
        rules[i].enable = 1;
    }
    rules[0].setRuleType(151);
    rules[0].linkClass = reinterpret_cast<Zorvan::Intelli::LinkClassRecord*>(&linkList);
    auto& h = rules[0].detail.humanTrait;
    h.integrityFilter = 1, h.snapThreshold = 60, h.optimalTime = 9, h.snapMode = 1;
    h.bodySnapEnable = 1, h.featureExtractEnable = 1;
    rules[1].setRuleType(152);
    auto& v = rules[1].detail.vehicle;
    v.detectLine = RulePointList{2, line.data()};
    v.direction = 1, v.vehWithPlate = 1, v.invalidPlate = 1, v.featureExtractEnable = 1;
    v.snapMode = 4, v.optimalTime = 3, v.snapThreshold = 70;
    rules[2].setRuleType(153);
    auto& n = rules[2].detail.nonMotor;
    n.faceSnapEnable = 1, n.featureExtractEnable = 1, n.snapThreshold = 40, n.optimalTime = 5;
    ASSERT_EQ(a->setRuleConfig(a, 3, rules.data()), 0);

    uint8_t strategy[256] = {2, 1, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x7f, 0, 0, 0};
    float f[3] = {1.5f, 2.25f, 0.5f};
    std::memcpy(strategy + 20, f, sizeof f);
    ASSERT_EQ(a->setSnapStrategy(a, strategy), 0);
    ASSERT_EQ(a->detailSnapShot(a, 3, 0x15), 0);
    ObjDetailSnapRequest req{};
    req.channel = 2, req.objType = 3, req.snapMask = 0x2a, req.pointNum = 7,
    req.points = pts.data();
    // All 22 characters are copied without a terminator; the request was zeroed at its definition,
    // so the bytes after them are whatever that left.
    std::memcpy(req.uuid, "0220240101120000012345", 22);
    ASSERT_EQ(a->detailSnapShotEx(a, &req), 0);
    uint8_t privacy[12] = {0, 0, 0, 0, 1, 0, 0, 0, 0x42, 0, 0, 0};
    ASSERT_EQ(a->videoanalyserEx->setModuleConfigEx(a, 1, privacy), 0);

    // The digest runs over the whole body, padding and unused tails included. Those bytes
    // therefore have to come out the same on every run, and a field added or moved in a body
    // changes its row here.
    const struct {
        uint32_t tag;
        size_t size;
        uint64_t digest;
    } want[] = {
        {T('I', 'S', 'C', 'E'), 136, 17391865011960387555ull},
        {T('I', 'S', 'C', 'N'), 1448, 1496381974761783519ull},
        {T('I', 'S', 'E', 'T'), 632, 5902687406139418468ull},
        {T('S', 'P', 'S', 'G'), 168, 11466844460599260485ull},
        {T('D', 'S', 'N', 'P'), 192, 2800254740580626373ull},
        {T('S', 'N', 'P', 'S'), 192, 6709365111945425198ull},
        {T('I', 'C', 'E', 'X'), 8, 16697360027494822624ull},
    };
    for (const auto& w : want) {
        ASSERT_TRUE(wf().waitCommand(w.tag, 1));
        // The latest command of each kind is compared. The ISCE body comes from the scene change
        // inside analyser(), the others from the calls above.
        const auto b = wf().commands(w.tag).back().body;
        EXPECT_EQ(b.size(), w.size) << anls::TagText(w.tag).text;
        EXPECT_EQ(digest(b), w.digest) << anls::TagText(w.tag).text;
    }
}

// Region counts beyond what a body holds are cut to it (30 points, 10 mask regions), never
// refused: the module, ganged-shot and feature-region commands still go out.
TEST_F(Anls_Object, regionCountsAreCutToTheBody) {
    startObj();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    std::vector<int32_t> pts;
    // Forty points are provided and the counts below claim 31, so the extra point is real data.
    // Point k is (2k + 1, 2k + 2), which makes the thirtieth (59, 60) and the one to be cut (61,
    // 62).
    for (int i = 0; i < 2 * 40; ++i) pts.push_back(i + 1);
    struct MaskIn {
        uint32_t num, pad;
        const int32_t* pts;
    };
    // All twelve masks share the same points and each claims 31, so both limits are exceeded at
    // once: the number of masks and the number of points in a mask.
    std::vector<MaskIn> masks(12, MaskIn{31, 0, pts.data()});
    std::vector<uint8_t> module(192, 0);
    anls::writeAt<uint32_t>(module.data(), 8, 31);
    anls::writeAt<const void*>(module.data(), 16, pts.data());
    anls::writeAt<uint32_t>(module.data(), 24, 12);
    anls::writeAt<const void*>(module.data(), 32, masks.data());
    ASSERT_EQ(a->setModuleConfig(a, 1, module.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), 1));
    auto iscn = wf().commands(T('I', 'S', 'C', 'N'))[0].body;
    // The head gives 10 masks and 30 region points. The region's points fill bytes 16 to 135, and
    // mask k starts at 136 + 128 * k with its own count and then 8 + 30 * 4 = 128 bytes in all, so
    // the tenth begins at 1288.
    EXPECT_EQ(at<uint16_t>(iscn, 6), 10u);
    EXPECT_EQ(at<uint32_t>(iscn, 8), 30u);
    EXPECT_EQ(at<int16_t>(iscn, 16 + 4 * 29 + 2), 60);  // the thirtieth point's y
    EXPECT_EQ(at<uint32_t>(iscn, 136 + 128 * 9), 30u);
    EXPECT_EQ(at<int16_t>(iscn, 136 + 128 * 9 + 8 + 4 * 29), 59);
    // A single mask region of 3 points goes out as it is.
    masks[0].num = 3;
    // The module record still points at the same vector, so changing the first mask and the count
    // is enough. The other eleven stay in memory with 31 points each, but must no longer be read.
    anls::writeAt<uint32_t>(module.data(), 24, 1);
    ASSERT_EQ(a->setModuleConfig(a, 1, module.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'N'), 2));
    iscn = wf().commands(T('I', 'S', 'C', 'N'))[1].body;
    EXPECT_EQ(at<uint16_t>(iscn, 6), 1u);
    EXPECT_EQ(at<uint32_t>(iscn, 136), 3u);
    // The third point's x, 2 * 2 + 1 = 5, shows the points are complete. The following mask slot
    // has count 0, so nothing of the previous command is carried over into this one.
    EXPECT_EQ(at<int16_t>(iscn, 136 + 8 + 4 * 2), 5);
    EXPECT_EQ(at<uint32_t>(iscn, 136 + 128), 0u);

    ObjDetailSnapRequest req{};
    req.pointNum = 31;
    req.points = pts.data();
    ASSERT_EQ(a->detailSnapShotEx(a, &req), 0);
    ASSERT_TRUE(wf().waitCommand(T('S', 'N', 'P', 'S'), 1));
    EXPECT_EQ(at<uint32_t>(wf().commands(T('S', 'N', 'P', 'S'))[0].body, 32), 30u);
    struct {
        uint32_t n, pad;
        const int32_t* pts;
    } region{31, 0, pts.data()};
    ASSERT_EQ(a->getFeature(a, &region, nullptr), 0);
    auto gtft = wf().commands(T('G', 'T', 'F', 'T'));
    // Exactly one feature command is expected, and its count and thirtieth point show the same cut
    // to 30 as the other two commands.
    ASSERT_EQ(gtft.size(), 1u);
    EXPECT_EQ(at<uint32_t>(gtft[0].body, 0), 30u);
    EXPECT_EQ(at<int16_t>(gtft[0].body, 8 + 4 * 29), 59);
}

// Builds a snapshot result block as the workflow would deliver it. A test fills hdr, adds records
// and features in the order they should appear, then calls bytes() and pushes the result. Records
// and features are joined by id, so a feature needs the id of the record it belongs to.
struct SnapBlock {
    BMDV2_RZT_HEADER hdr{};
    std::vector<BMDV2_RZT_RECORD> recs;
    std::vector<BMDV2_RZT_FEATURE> feats;
    // The reference returned points into the vector and is valid only until the next add(), which
    // may move the records. Fill in one record completely before adding another.
    BMDV2_RZT_RECORD& add(uint32_t type, uint32_t id, uint32_t related) {
        recs.emplace_back();
        BMDV2_RZT_RECORD& r = recs.back();
        std::memset(&r, 0, sizeof r);
        r.type = type;
        r.id = id;
        r.relatedId = related;
        r.box = BMDV2_RZT_BOX{100, 200, 300, 401};
        r.frmSeq = 600 + id;
        r.ruleId = 2;
        r.ruleType = 151;
        // Seventeen fixed characters and an id of at least five digits. Id 7 gives exactly 22
        // characters, while 100007 has six digits and gives 23, one more than the packet keeps.
        std::snprintf(r.uuid, sizeof r.uuid, "02202401011200000%05u", id);
        return r;
    }
    std::vector<uint8_t> bytes() {
        // The record count is set here from the vector, so a value a test puts into hdr.recordNum
        // is overwritten.
        hdr.recordNum = static_cast<uint16_t>(recs.size());
        std::vector<uint8_t> s0(sizeof hdr + sizeof(BMDV2_RZT_RECORD) * recs.size());
        std::memcpy(s0.data(), &hdr, sizeof hdr);
        if (!recs.empty())
            std::memcpy(s0.data() + sizeof hdr, recs.data(),
                        sizeof(BMDV2_RZT_RECORD) * recs.size());
        std::vector<std::pair<uint16_t, std::vector<uint8_t>>> secs = {{BMDV2_RZT_SEC_HEAD, s0}};
        // The feature section is added only when there are features. It starts with 8 bytes, the
        // first of which holds the count, and the entries follow directly.
        if (!feats.empty()) {
            std::vector<uint8_t> s3(8 + sizeof(BMDV2_RZT_FEATURE) * feats.size(), 0);
            s3[0] = static_cast<uint8_t>(feats.size());
            std::memcpy(s3.data() + 8, feats.data(), sizeof(BMDV2_RZT_FEATURE) * feats.size());
            secs.push_back({BMDV2_RZT_SEC_FEATURES, s3});
        }
        return makeBlock(secs);
    }
};

// A person and a face that name each other as related. Both must come out as separate objects with
// their own attributes, track and event, and the face's feature must end up on the face alone.
TEST_F(Anls_Object, aSnapshotPairKeepsOneCopyPerRecord) {
    startObj();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    SnapBlock blk;
    blk.hdr.frmSeq = 33;
    blk.hdr.seconds = 1700000000;
    auto& h = blk.add(BMDV2_RZT_HUMAN, 7, 100007);
    uint16_t bits = 1 | (2u << 2);  // gender 1, bag 2
    // The attribute constants count from the start of the record while attr begins at byte 72,
    // hence the subtraction wherever attr is indexed.
    std::memcpy(h.attr + BMDV2_HUM_BITS - 72, &bits, 2);
    const uint8_t upper[3] = {0x11, 0x22, 0x33}, lower[3] = {0x44, 0x55, 0x66};
    std::memcpy(h.attr + BMDV2_HUM_UPPER_COLOR - 72, upper, 3);
    std::memcpy(h.attr + BMDV2_HUM_LOWER_COLOR - 72, lower, 3);
    auto& fc = blk.add(BMDV2_RZT_FACE, 100007, 7);
    fc.attr[BMDV2_FACE_GENDER - 72] = 1;
    BMDV2_RZT_FEATURE feat{};
    // The feature is tied to the face by its id. Its last used byte, index 19 of 20, is marked so
    // the check below shows that the full length was carried over.
    feat.id = 100007;
    feat.length = 20;
    std::snprintf(feat.version, sizeof feat.version, "%s", "FACE-V1");
    feat.data[19] = 0x77;
    blk.feats.push_back(feat);
    wf().pushBlock(blk.bytes());
    VideoAnalysePacket p{};
    // The block is converted on another thread, so getPacket() is tried until it delivers. The
    // successful try fills p, so it must not be called again before the checks.
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    ASSERT_EQ(p.eventNum, 2u);
    ASSERT_EQ(p.objectNum, 2u);
    EXPECT_EQ(p.frameSeq, 33u);
    EXPECT_EQ(p.utc, 1700000000);
    EXPECT_EQ(p.objects[0].relatedId, 100007u);
    EXPECT_EQ(p.objects[1].relatedId, 7u);
    uint16_t hb;
    std::memcpy(&hb, p.objects[0].attr->bytes, 2);
    EXPECT_EQ(hb, (2u) | (1u << 10));           // bag in bits 0-1, gender in 10-11
    EXPECT_EQ(p.objects[1].attr->bytes[2], 2);  // face gender 1 becomes 2
    // Each colour has three bytes in a slot of four with the last one zero: the upper clothes at 8
    // to 10 and the lower at 12 to 14.
    EXPECT_EQ(std::vector<uint8_t>(p.objects[0].attr->bytes + 8, p.objects[0].attr->bytes + 16),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0}));
    ASSERT_EQ(p.objects[1].extraLen, 20u);
    EXPECT_EQ(static_cast<uint8_t*>(p.objects[1].extraData)[19], 0x77);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.objects[1].attr->bytes + 100), "FACE-V1");
    ASSERT_NE(p.objects[0].track, nullptr);
    ASSERT_NE(p.objects[1].track, nullptr);
    EXPECT_NE(p.objects[0].track, p.objects[1].track);  // each object its own uuid
    EXPECT_STREQ(p.objects[0].track->uuid, "0220240101120000000007");
    EXPECT_STREQ(p.objects[1].track->uuid, "0220240101120000010000");  // its first 22 characters
    EXPECT_EQ(p.events[0].snapMark, 1u);
    EXPECT_EQ(p.events[0].objectId, 7u);
    // The field keeps just the low byte of the record's frame number. 600 + 100007 = 100607, and
    // 100607 modulo 256 is 255.
    EXPECT_EQ(p.events[1].svc3, static_cast<uint8_t>(100607));
}

// The packet's time and marks come from the block; a vehicle has no related object; a face
// gender the table does not know is 0; a feature version is cut to 31 characters and its NUL.
TEST_F(Anls_Object, aSnapshotPacketCarriesItsTimeMarksAndMappedCodes) {
    startObj();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    SnapBlock blk;
    blk.hdr.seconds = 1700000001;
    // The packet has milliseconds, cut and not rounded: 123456 microseconds become 123.
    blk.hdr.microseconds = 123456;
    // The vehicle is given a related id of 99 so that the 0 expected in its object shows the id
    // was dropped and not merely absent. The face's id 5 in the same packet is passed on.
    auto& v = blk.add(BMDV2_RZT_VEHICLE, 5, 99);
    v.todSeconds = 45296;
    auto& fc = blk.add(BMDV2_RZT_FACE, 6, 5);
    fc.attr[BMDV2_FACE_GENDER - 72] = 3;
    BMDV2_RZT_FEATURE feat{};
    feat.id = 6;
    feat.length = 4;
    std::memset(feat.version, 'V', sizeof feat.version);  // no NUL of its own
    blk.feats.push_back(feat);
    wf().pushBlock(blk.bytes());
    VideoAnalysePacket p{};
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    ASSERT_EQ(p.objectNum, 2u);
    EXPECT_EQ(p.utc, 1700000001);
    EXPECT_EQ(p.utcMs, 123u);
    EXPECT_EQ(p.snapFlag, 1u);
    EXPECT_EQ(p.svcWord1, -1);
    EXPECT_EQ(p.events[0].action, 45296u);
    EXPECT_EQ(p.events[1].objNumOfEvent, 1u);  // each snapshot event names its one object
    EXPECT_EQ(p.objects[0].relatedId, 0u);     // a vehicle's related id is not passed
    EXPECT_EQ(p.objects[1].relatedId, 5u);
    EXPECT_EQ(p.objects[1].attr->bytes[2], 0u);
    // The string is built up to the first NUL, so its length of 31 also shows that a terminator
    // was written, although the source has none.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.objects[1].attr->bytes + 100)),
              std::string(31, 'V'));
}

// Two non-motor vehicles in one block each need plate storage of their own, and a block with a
// vehicle and a plate record then checks limits and the record types that are left out.
TEST_F(Anls_Object, vehiclesAndNonMotorsKeepTheirOwnPlates) {
    startObj();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    SnapBlock blk;
    for (uint32_t i = 0; i < 2; ++i) {
        auto& nm = blk.add(BMDV2_RZT_NONMOTOR, 10 + i, 0);
        nm.attr[BMDV2_NM_PLATE_TEXT - 72] = static_cast<uint8_t>('A' + i);
        nm.attr[BMDV2_NM_RIDER_AGE - 72] = 21;
        nm.attr[BMDV2_NM_RIDER_UPPER - 72] = 22;
        nm.attr[BMDV2_NM_RIDER_LOWER - 72] = 23;
        nm.attr[BMDV2_NM_RIDERS - 72] = 2;
        nm.attr[BMDV2_NM_RIDER_HAIR - 72] = 24;
    }
    wf().pushBlock(blk.bytes());
    VideoAnalysePacket p{};
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    ASSERT_EQ(p.objectNum, 2u);
    const char* texts[2];
    for (int i = 0; i < 2; ++i) {
        uint8_t* plate;
        // The attribute block stores the address of a plate block, which in turn stores the
        // address of its text. Both are copied out as 8-byte pointers.
        std::memcpy(&plate, p.objects[i].attr->bytes + ANLS_ATTR_NM_PLATE, 8);
        ASSERT_NE(plate, nullptr);
        // Both text pointers are collected before either is read. If the two objects shared one
        // plate, the first text would by then show the second one's 'B'.
        std::memcpy(&texts[i], plate + ANLS_ATTR_NM_PLATE_TEXT, 8);
    }
    EXPECT_EQ(texts[0][0], 'A');
    // Rider age, upper and lower clothes, rider count and hair style at bytes 6 to 10.
    EXPECT_EQ(std::vector<uint8_t>(p.objects[1].attr->bytes + 6, p.objects[1].attr->bytes + 11),
              (std::vector<uint8_t>{21, 22, 23, 2, 24}));
    EXPECT_EQ(texts[1][0], 'B');

    SnapBlock veh;
    auto& v = veh.add(BMDV2_RZT_VEHICLE, 20, 0);
    v.attr[BMDV2_VEH_WIDGET_NUM - 72] = 9;  // cut to 8
    v.attr[BMDV2_VEH_PLATE_ENCODING - 72] = 1;
    std::memset(v.attr + BMDV2_VEH_PLATE_TEXT - 72, 'Z', 64);
    v.attr[BMDV2_VEH_SMOKE_VALID - 72] = 1;
    v.attr[BMDV2_VEH_SMOKE_MASK - 72] = 2;
    v.attr[BMDV2_VEH_PHONE_VALID - 72] = 3;
    v.attr[BMDV2_VEH_PHONE_MASK - 72] = 1;
    veh.add(BMDV2_RZT_PLATE, 21, 0);  // not a snapshot type of the packet
    wf().pushBlock(veh.bytes());
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    ASSERT_EQ(p.objectNum, 1u);
    EXPECT_EQ(m_log.count("not support objType 5\n"), 1);
    EXPECT_EQ(p.objects[0].attr->bytes[31], 8);
    // Four two-bit values share this byte, from the lowest bits up: smoke valid 1, smoke mask 2,
    // phone valid 3, phone mask 1. Together 1 + 8 + 48 + 64 = 121.
    EXPECT_EQ(p.objects[0].attr->bytes[78], 1 | 2 << 2 | 3 << 4 | 1 << 6);
    EXPECT_EQ(p.objects[0].textFixed, 1);
    // The 64 letters fill the text without a terminator, so the comparison gives the length itself
    // and does not look for a NUL.
    EXPECT_EQ(std::string(p.objects[0].text, 64), std::string(64, 'Z'));
}

// The whole attribute block of each kind: every field the intake writes, at its place, and zeros
// everywhere else. The vehicle, second in its block, also takes a feature (its version through a
// pointer); the widgets and the non-motor plate block are checked whole too.
struct Attr {
    // The expected block starts as zeros, so whatever a test does not put there is required to be
    // 0. Offsets are not checked against the size; each value must end within ANLS_ATTR_SIZE.
    std::vector<uint8_t> b = std::vector<uint8_t>(ANLS_ATTR_SIZE, 0);
    template <typename V>
    Attr& put(size_t off, V v) {
        std::memcpy(b.data() + off, &v, sizeof v);
        return *this;
    }
    Attr& bytes(size_t off, std::initializer_list<uint8_t> v) {
        std::copy(v.begin(), v.end(), b.begin() + off);
        return *this;
    }
};
// Reads a pointer stored inside an attribute block. Its value is known only at run time, so the
// tests fetch it first, check it for null, and put the same pointer into the expected block before
// comparing all bytes.
template <typename V>
V ptrAt(const VideoAnalyseObject& o, size_t off) {
    V v;
    std::memcpy(&v, o.attr->bytes + off, sizeof v);
    return v;
}

// Nearly every source field has a value of its own, so two exchanged fields make the comparison
// fail. The comparisons cover whole blocks, which also catches a byte written where none is
// expected.
TEST_F(Anls_Object, attributeBlocksCarryEveryFieldInPlace) {
    startObj();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    SnapBlock pair;
    auto& h = pair.add(BMDV2_RZT_HUMAN, 3, 0);
    h.box = BMDV2_RZT_BOX{-5, 6, 700, 801};
    // gender 2, bag 1, umbrella 2, carried 3, hat 1, orientation 3
    h.human.person.bits = static_cast<uint16_t>(2 | 1 << 2 | 2 << 4 | 3 << 6 | 1 << 8 | 3 << 10);
    h.human.person.age = 31, h.human.person.hatType = 32, h.human.person.upper = 33;
    h.human.person.lower = 34, h.human.person.byte78 = 35, h.human.person.hair = 36;
    // The top byte of each colour is set on purpose: 0x0a0b0c0d must arrive as 0d 0c 0b and then
    // 0, so the fourth byte is cleared and not copied.
    h.human.person.upperColor = 0x0a0b0c0d, h.human.person.lowerColor = 0x01020304;
    auto& v = pair.add(BMDV2_RZT_VEHICLE, 4, 0);
    auto& va = v.vehicle;
    va.type = 0x1234, va.logo = 0x2345, va.series = 0x3456, va.year = 0x4567;
    va.color = 0x00c0b0a0, va.byte84 = 3, va.sideBits = 2, va.direction = 4, va.widgetNum = 2;
    va.widgetKinds[0] = 5, va.widgetKinds[1] = 7;
    va.widgetBoxes[0] = BMDV2_RZT_BOX{1, 2, 3, 4};
    va.widgetBoxes[1] = BMDV2_RZT_BOX{-10, 20, 30, 40};
    va.beltValid = 3, va.beltMask = 2, va.phoneValid = 2, va.phoneMask = 1;
    va.smokeValid = 1, va.smokeMask = 3;
    va.plateId = 200004;
    va.plateBox = BMDV2_RZT_BOX{100, 50, 201, 71};
    va.plate.encoding = 0, va.plate.color = 0x00332211, va.plate.type = 0x0102;
    BMDV2_RZT_FEATURE feat{};
    feat.id = 4;
    feat.length = 8;
    std::snprintf(feat.version, sizeof feat.version, "%s", "VEH-2");
    pair.feats.push_back(feat);
    wf().pushBlock(pair.bytes());
    VideoAnalysePacket p{};
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    ASSERT_EQ(p.objectNum, 2u);
    const VideoAnalyseObject& ho = p.objects[0];
    // The two-bit fields change places on the way. Gender leaves the lowest bits for bits 10 and
    // 11; bag, umbrella, carried item and hat move down to bits 0 to 7; orientation gets byte 52
    // to itself.
    EXPECT_EQ(std::vector<uint8_t>(ho.attr->bytes, ho.attr->bytes + ANLS_ATTR_SIZE),
              Attr{}
                  .put<uint16_t>(0, 1 | 2 << 2 | 3 << 4 | 1 << 6 | 2 << 10)
                  .bytes(2, {31, 33, 34, 35})
                  .bytes(8, {0x0d, 0x0c, 0x0b, 0, 0x04, 0x03, 0x02, 0})
                  .put<int32_t>(16, -5)
                  .put<int32_t>(20, 6)
                  .put<int32_t>(24, 700)
                  .put<int32_t>(28, 801)
                  .bytes(52, {3})
                  .bytes(55, {36})
                  .bytes(74, {32})
                  .b);
    // Centres are halved as integers: (-5 + 700) / 2 gives 347 and (6 + 801) / 2 gives 403, the
    // half dropped in both.
    EXPECT_EQ(ho.cx, 347);
    EXPECT_EQ(ho.cy, 403);

    const VideoAnalyseObject& vo = p.objects[1];
    auto* widgets = ptrAt<const uint8_t*>(vo, 32);
    auto* version = ptrAt<const char*>(vo, 128);
    ASSERT_NE(widgets, nullptr);
    ASSERT_NE(version, nullptr);
    // Belt valid and mask have bytes 76 and 77 to themselves, while smoke and phone share byte 78.
    // The plate's centre follows its box: (100 + 201) / 2 = 150 at byte 96 and (50 + 71) / 2 = 60
    // at byte 100.
    EXPECT_EQ(std::vector<uint8_t>(vo.attr->bytes, vo.attr->bytes + ANLS_ATTR_SIZE),
              Attr{}
                  .put<uint32_t>(16, 0x1234)
                  .put<uint32_t>(20, 4)
                  .put<uint16_t>(24, 0x2345)
                  .put<uint16_t>(26, 0x3456)
                  .bytes(28, {3, 2, 0, 2})
                  .put(32, widgets)
                  .put<uint16_t>(40, 0x4567)
                  .bytes(76, {3, 2, 1 | 3 << 2 | 2 << 4 | 1 << 6})
                  .put<int32_t>(80, 100)
                  .put<int32_t>(84, 50)
                  .put<int32_t>(88, 201)
                  .put<int32_t>(92, 71)
                  .put<int32_t>(96, 150)
                  .put<int32_t>(100, 60)
                  .put<uint16_t>(104, 0x0102)
                  .bytes(108, {0x11, 0x22, 0x33})
                  .put<uint32_t>(124, 200004)
                  .put(128, version)
                  .b);
    // All 32 bytes of the version are compared, so the space after the five characters must be
    // zero too.
    EXPECT_EQ(std::string(version, 32), std::string("VEH-2") + std::string(27, '\0'));
    // Each widget takes 64 bytes, its box first and its kind at byte 16, so the second starts at
    // 64. The helper's block is cut to the 128 bytes that two widgets fill.
    std::vector<uint8_t> w = Attr{}
                                 .put<int32_t>(0, 1)
                                 .put<int32_t>(4, 2)
                                 .put<int32_t>(8, 3)
                                 .put<int32_t>(12, 4)
                                 .put<uint32_t>(16, 5)
                                 .put<int32_t>(64, -10)
                                 .put<int32_t>(68, 20)
                                 .put<int32_t>(72, 30)
                                 .put<int32_t>(76, 40)
                                 .put<uint32_t>(80, 7)
                                 .b;
    w.resize(128);
    EXPECT_EQ(std::vector<uint8_t>(widgets, widgets + 128), w);
    EXPECT_EQ(std::vector<uint8_t>(vo.color, vo.color + 4),
              (std::vector<uint8_t>{0xa0, 0xb0, 0xc0, 0}));
    EXPECT_EQ(vo.extraLen, 8u);

    SnapBlock rider;
    auto& nm = rider.add(BMDV2_RZT_NONMOTOR, 8, 9);
    auto& na = nm.nonMotor;
    na.color = 0x00665544, na.type = 0x0203, na.riders = 2;
    // Rider bits have the same layout as a person's, but the output word at byte 4 carries bag 3
    // and gender 1 as 3 | 1 << 10, and orientation 2 goes to byte 11.
    na.rider.bits = static_cast<uint16_t>(1 | 3 << 2 | 2 << 10);  // gender 1, bag 3, orientation 2
    na.rider.age = 41, na.rider.hatType = 42, na.rider.upper = 43, na.rider.lower = 44;
    na.rider.hair = 46, na.rider.upperColor = 0x00070809, na.rider.lowerColor = 0x00040506;
    na.plateId = 200008, na.plateBox = BMDV2_RZT_BOX{11, 12, 13, 14}, na.plateCode = 0x4001;
    na.plateText[0] = 0x4eac;
    auto& fc = rider.add(BMDV2_RZT_FACE, 9, 8);
    auto& fa = fc.face;
    fa.gender = 2, fa.age = 51, fa.skin = 52, fa.glasses = 53, fa.expression = 54;
    // The face's packed byte is taken apart into four bytes: 1 and 2 at 8 and 9, then 3 and 1 at
    // 11 and 12, with attractive between them at 10. Gender 2 is mapped to 1, the reverse of the 1
    // to 2 mapping.
    fa.attractive = 55, fa.bits = static_cast<uint8_t>(1 | 2 << 2 | 3 << 4 | 1 << 6);
    wf().pushBlock(rider.bytes());
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    ASSERT_EQ(p.objectNum, 2u);
    const VideoAnalyseObject& no = p.objects[0];
    auto* plate = ptrAt<const uint8_t*>(no, 200);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(no.attr->bytes, no.attr->bytes + ANLS_ATTR_SIZE),
              Attr{}
                  .put<uint32_t>(0, 0x0203)
                  .put<uint16_t>(4, 3 | 1 << 10)
                  .bytes(6, {41, 43, 44, 2, 46, 2})
                  .bytes(12, {0x09, 0x08, 0x07, 0, 0x06, 0x05, 0x04, 0})
                  .bytes(34, {42})
                  .put(200, plate)
                  .b);
    const uint8_t* text;
    std::memcpy(&text, plate + 56, sizeof text);
    ASSERT_NE(text, nullptr);
    std::vector<uint8_t> pl = Attr{}
                                  .bytes(47, {0x40})
                                  .put<uint32_t>(48, 200008)
                                  .put(56, text)
                                  .put<int32_t>(64, 11)
                                  .put<int32_t>(68, 12)
                                  .put<int32_t>(72, 13)
                                  .put<int32_t>(76, 14)
                                  .b;
    EXPECT_EQ(std::vector<uint8_t>(plate, plate + 256), pl);
    // The first text unit is put together low byte first, so the 16-bit value must be stored in
    // little-endian order.
    EXPECT_EQ(text[0] | text[1] << 8, 0x4eac);
    EXPECT_EQ(std::vector<uint8_t>(no.color, no.color + 4),
              (std::vector<uint8_t>{0x44, 0x55, 0x66, 0}));
    EXPECT_EQ(no.relatedId, 9u);
    const VideoAnalyseObject& fo = p.objects[1];
    EXPECT_EQ(std::vector<uint8_t>(fo.attr->bytes, fo.attr->bytes + ANLS_ATTR_SIZE),
              Attr{}.bytes(0, {53, 51, 1, 52, 54, 0, 0, 0, 1, 2, 55, 3, 1}).b);
    EXPECT_EQ(fo.kind, ANLS_OBJ_FACE);
}

// With a limit of one record per frame, a related person and face are not kept together: one
// object is delivered and the overflow is logged once.
TEST_F(Anls_Object, oneRecordPerFrameCutsAPair) {
    startObj("1");
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    SnapBlock blk;
    blk.add(BMDV2_RZT_HUMAN, 1, 2);
    blk.add(BMDV2_RZT_FACE, 2, 1);
    wf().pushBlock(blk.bytes());
    VideoAnalysePacket p{};
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    EXPECT_EQ(p.objectNum, 1u);
    EXPECT_EQ(m_log.count("packet alert over size, objectNum:1 extraNum:1\n"), 1);
}

// A product value of 0 leaves the service three records a frame: three records fit and a fourth
// is cut; the packet carries the video source the service was given.
TEST_F(Anls_Object, threeRecordsPerFrameByDefaultAndTheVideoSource) {
    startObj("0");
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    // The video source is set on the inner service, reached from the application's handle. The
    // service is itself a table of calls and takes its own pointer as the first argument.
    VideoAnalyser* s = anls::CVideoAnalyser::of(a)->service;
    ASSERT_EQ(s->setVideoSource(s, 5), 0);
    SnapBlock blk;
    for (uint32_t id = 1; id <= 4; ++id) blk.add(BMDV2_RZT_HUMAN, id, 0);
    wf().pushBlock(blk.bytes());
    VideoAnalysePacket p{};
    ASSERT_TRUE(waitFor([&] { return a->getPacket(a, &p) == 0; }));
    EXPECT_EQ(p.objectNum, 3u);
    EXPECT_EQ(p.videoSource, 5u);
    EXPECT_EQ(a->getPacket(a, &p), -1);  // one result gives one packet
}

// A plate hint of more than 16 characters fills its 16 bytes and leaves the overlay bits after it.
TEST_F(Anls_Object, aLongPlateHintStaysInItsSixteenBytes) {
    startObj();
    // The scene record has to be changed before it is applied, so the analyser is created plainly
    // here and not through analyser(), which sets an unchanged scene.
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    auto s = scene(29);
    const char* province = "ABCDEFGHIJKLMNOPQRS";
    // The record holds a pointer to the hint, so the pointer's 8 bytes are copied and not the
    // text. The hint has 19 characters, A to S.
    std::memcpy(s.data() + ANLS_OBJ_SCENE_PROVINCE, &province, 8);
    // With these four bytes zero, byte 16 of the body has no reason to be set. A hint copied too
    // far would put its seventeenth character, Q, there.
    std::memset(s.data() + ANLS_OBJ_SCENE_RECT_EN, 0, 4);
    ASSERT_EQ(a->setScene(a, s.data()), 0);
    ASSERT_TRUE(wf().waitCommand(T('I', 'S', 'C', 'E'), 1));
    const auto b = wf().commands(T('I', 'S', 'C', 'E'))[0].body;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(b[16], 0);  // no overlay bits, and no seventeenth hint character
}

// The console's workflow word needs a word to pass on; compares take up to twenty targets, and an
// answer counting more than twenty results gives twenty.
TEST_F(Anls_Object, consoleAndCompareLimits) {
    startObj();
    VideoAnalyser* a = analyser();
    ASSERT_NE(a, nullptr);
    char w0[] = "console", w1[] = "wkfl";
    char* argv[] = {w0, w1};
    EXPECT_EQ(a->console(a, 2, argv), -1);

    wf().answer(T('F', 'T', 'C', 'P'), 0, [](uint8_t* body, uint32_t) {
        // The reply claims 25 entries and supplies them all, with ids from 100. The result must
        // stop at twenty, so its last id is 100 + 19 = 119.
        body[164648] = 25;
        for (uint32_t i = 0; i < 25; ++i) {
            ObjCmpEntry e{100 + i, static_cast<int32_t>(i)};
            std::memcpy(body + 164656 + 8 * i, &e, sizeof e);
        }
    });
    // The largest permitted compare needs real memory for all its targets, so one full feature
    // record is allocated for each.
    std::vector<uint8_t> feats(OBJ_CMP_MAX * OBJ_FEATURE_RECORD, 0);
    ObjCompareTargets targets{OBJ_CMP_MAX, 0, feats.data()};
    ObjCompareResult result{};
    ASSERT_EQ(a->ftCmpProcess(a, nullptr, &targets, &result), 0);
    ASSERT_EQ(wf().commands(T('F', 'T', 'C', 'P')).size(), 1u);
    EXPECT_EQ(wf().commands(T('F', 'T', 'C', 'P'))[0].body[0], OBJ_CMP_MAX);
    ASSERT_EQ(result.count, uint32_t{OBJ_CMP_MAX});
    EXPECT_EQ(result.list[OBJ_CMP_MAX - 1].id, 100u + OBJ_CMP_MAX - 1);
    OSA_msleep(20);
    EXPECT_TRUE(wf().commands(T('G', 'N', 'R', 'L')).empty());
}

// Collects what the callbacks saw for the test thread to read. The released bytes start at -1,
// which no state maps to, so an object that was never delivered cannot pass for one with value 0.
struct Counts {
    std::atomic<int> rt{0}, nrt{0};
    std::atomic<uint32_t> len{0}, events{0}, maxLen{0};
    std::atomic<int> released[5] = {{-1}, {-1}, {-1}, {-1}, {-1}};  // the objects' released bytes
    // The first event and object as the callback saw them (written before rt grows).
    VideoAnalyseEvent event0{};
    VideoAnalyseObject object0{};
};
int onRt(void* u, VideoAnalysePacket* p) {
    auto* c = static_cast<Counts*>(u);
    c->len = p->dataALen;
    c->events = p->eventNum;
    for (uint32_t i = 0; i < 5 && i < p->objectNum; ++i) c->released[i] = p->objects[i].released;
    // len shows the latest packet only. The maximum is kept beside it, so an over-long packet is
    // still noticed after a shorter one has followed.
    if (p->dataALen > c->maxLen) c->maxLen = p->dataALen;
    if (p->eventNum > 0) c->event0 = p->events[0];
    if (p->objectNum > 0) c->object0 = p->objects[0];
    // The count is raised last. event0 and object0 are plain members, and the test reads them only
    // after it has seen rt grow, so moving this line up would let it read them half written.
    c->rt++;
    return 0;
}
int onNrt(void* u, VideoAnalysePacket*) {
    static_cast<Counts*>(u)->nrt++;
    return 0;
}

TEST_F(Anls_Object, aTrackFrameGivesHumansAndOverlayBytes) {
    startObj();
    Counts c;
    VideoAnalyser* a = analyser(onRt, onNrt, &c);
    ASSERT_NE(a, nullptr);
    // Track frames have other sections than snapshots, so the block is put together by hand:
    // section 0 is the head without records, section 1 the humans and section 2 the overlay bytes.
    BMDV2_RZT_HEADER hdr{};
    hdr.frmSeq = 44;
    hdr.microseconds = 250000;
    std::vector<uint8_t> s0(sizeof hdr);
    std::memcpy(s0.data(), &hdr, sizeof hdr);
    // One human per state: 1, 2, 3, 4 and one the list does not know.
    std::vector<uint8_t> s1(8 + 6 * 24, 0);  // room for one entry more than counted
    // The human section begins with the frame number and the number of entries. The count of 5
    // decides how many are read, not the section's length, which leaves space for a sixth.
    uint32_t head[2] = {44, 5};
    std::memcpy(s1.data(), head, 8);
    // Each entry has its id, box, rule id 9, rule type 151 and then the state. The states come in
    // the order 2, 3, 1, 4, 7, so the result cannot be mistaken for a running number.
    BMDV2_RZT_HUMAN_ENTRY e[5] = {{5, 1, {1, 2, 3, 4}, 9, 151, 2, {}},
                                  {6, 1, {5, 6, 7, 8}, 9, 151, 3, {}},
                                  {7, 1, {5, 6, 7, 8}, 9, 151, 1, {}},
                                  {8, 1, {5, 6, 7, 8}, 9, 151, 4, {}},
                                  {9, 1, {5, 6, 7, 8}, 9, 151, 7, {}}};
    static_assert(sizeof e == 5 * 24, "human entries");
    std::memcpy(s1.data() + 8, e, sizeof e);
    std::vector<uint8_t> s2(120, 0x33);
    wf().pushBlock(makeBlock({{0, s0}, {1, s1}, {2, s2}}));
    // A frame with humans goes out both ways, so both callbacks are awaited before anything is
    // compared.
    ASSERT_TRUE(waitFor([&] { return c.rt.load() == 1 && c.nrt.load() == 1; }));
    EXPECT_EQ(c.len.load(), 120u);
    EXPECT_EQ(c.events.load(), 5u);
    EXPECT_EQ(c.released[0].load(), 1);  // state 2
    EXPECT_EQ(c.released[1].load(), 4);  // state 3
    EXPECT_EQ(c.released[2].load(), 0);  // state 1
    EXPECT_EQ(c.released[3].load(), 3);  // state 4
    EXPECT_EQ(c.released[4].load(), 1);  // any other state
    // Each human is one event of its rule and one object with its box, centre and frame.
    EXPECT_EQ(c.event0.ruleId, 9);
    EXPECT_EQ(c.event0.ruleType, 151);
    EXPECT_EQ(c.event0.objectId, 5u);
    EXPECT_EQ(c.event0.objNumOfEvent, 1);
    EXPECT_EQ(c.event0.attribute, 1);
    EXPECT_EQ(c.event0.svc3, 44);
    EXPECT_EQ(c.object0.id, 5u);
    EXPECT_EQ(c.object0.kind, ANLS_OBJ_HUMAN);
    EXPECT_EQ(c.object0.x1, 1);
    EXPECT_EQ(c.object0.y1, 2);
    EXPECT_EQ(c.object0.x2, 3);
    EXPECT_EQ(c.object0.y2, 4);
    // The centre of the box 1, 2, 3, 4 is (1 + 3) / 2 = 2 and (2 + 4) / 2 = 3.
    EXPECT_EQ(c.object0.cx, 2);
    EXPECT_EQ(c.object0.cy, 3);
    EXPECT_EQ(c.object0.frameId, 44u);
    EXPECT_EQ(c.object0.attr, nullptr);
    // Without humans only the real-time way is due.
    head[1] = 0;
    std::memcpy(s1.data(), head, 8);
    wf().pushBlock(
        makeBlock({{0, s0}, {1, std::vector<uint8_t>(s1.begin(), s1.begin() + 8)}, {2, s2}}));
    ASSERT_TRUE(waitFor([&] { return c.rt.load() == 2; }));
    // The non-real-time count must stay at 1, so a wrong second call is given 50 ms to arrive
    // before the check.
    OSA_msleep(50);
    EXPECT_EQ(c.nrt.load(), 1);
    EXPECT_EQ(c.events.load(), 0u);
    // The overlay bytes fill the 8 KB buffer at most: a longer section leaves them out, and its
    // packet, with nothing in it, is not handed out.
    int before = c.rt.load();
    // The maximum is reset because the earlier frames have already left 120 in it.
    c.maxLen = 0;
    // The first block is one byte over the limit and the second exactly at it, so the pair fixes
    // the limit from both sides. Neither has a human section, which is why the first has nothing
    // left to deliver once its overlay bytes are dropped.
    wf().pushBlock(makeBlock({{0, s0}, {2, std::vector<uint8_t>(OBJ_TRACK_BYTES + 1, 0x44)}}));
    wf().pushBlock(makeBlock({{0, s0}, {2, std::vector<uint8_t>(OBJ_TRACK_BYTES, 0x44)}}));
    ASSERT_TRUE(waitFor([&] { return c.len.load() == OBJ_TRACK_BYTES; }));
    EXPECT_EQ(c.maxLen.load(), uint32_t{OBJ_TRACK_BYTES});
    EXPECT_GE(c.rt.load(), before + 1);
    EXPECT_EQ(m_log.count("track buf is over size 8KB\n"), 1);
}

}  // namespace
}  // namespace anlstest
