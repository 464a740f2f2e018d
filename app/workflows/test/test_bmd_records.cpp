// The bytes the object-detection workflow writes for a DS result stay those it wrote before its
// records were given typed layouts: the track-information block of a mixed result (humans with
// faces, vehicles with plates, a non-motor vehicle, a lone face, a lone plate) is pinned by its
// length and checksum, taken from the byte-offset writer it replaced.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/workflows/test/WkflTestSupport.h"
#include "app/workflows/workflow_bmd_v2.h"
#include "platform/algplugins/zvivs_bmd.h"
#include "platform/sdk/zvop_inter_ai.h"
#include "shared/vds/zvivs_vds_api.h"

namespace {

struct Rel {
    uint8_t bytes[128];
};

// One object of the result: its type (1 human, 2 vehicle, 17 non-motor, 6 face, 5 plate alone),
// its id and state, its box and, for a main object, its face or plate box.
struct Given {
    int32_t type;
    uint32_t id;
    int32_t state;
    int16_t box[4];
    bool second;
};

struct DsResult {
    zvivs_vds_result_t rec{};
    std::vector<zvivs_pub_obj_info_t> objs;
    std::vector<Rel> rels;

    explicit DsResult(const std::vector<Given>& given)
        : objs(given.size()), rels(2 * given.size()) {
        for (size_t k = 0; k < given.size(); ++k) {
            const Given& s = given[k];
            zvivs_pub_obj_info_t& o = objs[k];
            o.byte_size = sizeof o, o.id = s.id, o.type = s.type, o.state = s.state;
            o.conf = 70 + static_cast<int32_t>(k);
            o.sub_type = s.type == 1 ? 5 : 0;
            const uint32_t kind = s.type == 1    ? 59
                                  : s.type == 2  ? 58
                                  : s.type == 17 ? 61
                                  : s.type == 6  ? 49
                                                 : 68;
            const uint32_t at = kind == 49   ? ZVBMD_FACEBOX_RECT
                                : kind == 68 ? ZVBMD_PTRACK_RECT
                                             : ZVBMD_TRACK_RECT;
            auto* a = reinterpret_cast<zvivs_obj_attr_t*>(rels[2 * k].bytes);
            a->byte_size = sizeof(Rel), a->attrType = kind;
            std::memcpy(rels[2 * k].bytes + at, s.box, 8);
            o.attr_num = 1, o.attr_data[0] = a;
            if (!s.second) continue;
            const bool plate = s.type == 2;
            const int16_t part[4] = {
                static_cast<int16_t>(s.box[0] + 10), static_cast<int16_t>(s.box[1] + 10),
                static_cast<int16_t>(s.box[0] + 40), static_cast<int16_t>(s.box[1] + 40)};
            auto* b = reinterpret_cast<zvivs_obj_attr_t*>(rels[2 * k + 1].bytes);
            b->byte_size = sizeof(Rel), b->attrType = plate ? 68 : 49;
            std::memcpy(rels[2 * k + 1].bytes + (plate ? ZVBMD_PTRACK_RECT : ZVBMD_FACEBOX_RECT),
                        part, 8);
            o.attr_num = 2, o.attr_data[1] = b;
        }
        rec.obj_nr = static_cast<int32_t>(objs.size()), rec.obj_ptr = objs.data();
    }
};

uint64_t fnv1a(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

struct TrackCtx {
    void* ctx = WKFL_bmdV2TrackCtx();
    ~TrackCtx() { WKFL_bmdV2TrackFree(ctx); }
};

// The track-information block of a result (frame sequence 77); empty when the writer refuses it.
template <class Result>
std::vector<uint8_t> trackBlock(TrackCtx& t, const Result& r) {
    std::vector<uint8_t> out(64 * 1024, 0);
    const uint32_t len =
        WKFL_bmdV2TrackBlockOf(t.ctx, &r.rec, 77, out.data(), static_cast<uint32_t>(out.size()));
    out.resize(len);
    return out;
}

// A result's track-information block and its overlay section (2), read in one place; the section
// points into the block, so both stay together.
struct Overlay {
    std::vector<uint8_t> block;
    wkfltest::FmmView view;
    const wkfltest::Section* s2 = nullptr;
};

// Fills `o` from a fresh tracker; a failed step is a fatal failure the caller passes on with
// ASSERT_NO_FATAL_FAILURE.
template <class Result>
void overlayOf(const Result& r, Overlay* o) {
    TrackCtx t;
    ASSERT_NE(t.ctx, nullptr);
    o->block = trackBlock(t, r);
    ASSERT_FALSE(o->block.empty());
    o->view = wkfltest::readFmm(o->block);
    ASSERT_TRUE(o->view.ok);
    o->s2 = o->view.find(2);
    ASSERT_NE(o->s2, nullptr);
}

}  // namespace

TEST(Od_Records, trackInformationBlockKeepsItsBytes) {
    const std::vector<Given> given = {
        {1, 11, 2, {100, 100, 160, 400}, true},   // human with face
        {1, 12, 1, {200, 120, 260, 420}, true},   // human with face, new
        {1, 13, 3, {300, 120, 360, 420}, false},  // human alone, leaving
        {2, 21, 2, {400, 500, 600, 700}, true},   // vehicle with plate
        {2, 22, 2, {610, 500, 800, 700}, false},  // vehicle alone
        {17, 31, 2, {820, 300, 900, 600}, true},  // non-motor with face
        {6, 41, 2, {50, 50, 80, 90}, false},      // a face alone
        {5, 51, 2, {900, 900, 960, 930}, false},  // a plate alone: dropped
    };
    const DsResult r(given);
    TrackCtx t;
    ASSERT_NE(t.ctx, nullptr);
    std::vector<uint8_t> out(64 * 1024, 0);
    const uint32_t len =
        WKFL_bmdV2TrackBlockOf(t.ctx, &r.rec, 77, out.data(), static_cast<uint32_t>(out.size()));
    ASSERT_GT(len, 0u);
    // Taken from the writer before the typed layouts.
    EXPECT_EQ(len, 644u);
    EXPECT_EQ(fnv1a(out.data(), len), 0x9569a50c28b93763ull);
}

namespace {

struct Pushed {
    uint16_t size = 0, blockNum = 0, flag = 0;
    uint32_t seq = 0, kind = 0;
    std::vector<ZVOP_INTER_AI_ENTRY> entries;
};
std::vector<Pushed> g_pushed;

int capturePush(const ZVOP_INTER_AI_RESULT* r) {
    Pushed p;
    p.size = r->size, p.blockNum = r->blockNum, p.seq = r->frmSeq;
    if (r->blockNum > 0) {
        p.flag = r->blocks[0].flag, p.kind = r->blocks[0].kind;
        p.entries.assign(r->blocks[0].entries, r->blocks[0].entries + r->blocks[0].entryNum);
    }
    g_pushed.push_back(p);
    return 0;
}

}  // namespace

// After each track-information block the platform gets face boxes (doubled about their centre,
// faces of leaving objects left out) or, with privacy masking, one box per person or non-motor
// rider chosen by the type mask (body before face) and widened by a quarter on each side.
TEST(Od_Records, thePlatformPushCarriesFaceBoxesOrPrivacyBoxesByTheTypeMask) {
    const DsResult r({
        {1, 11, 2, {100, 100, 160, 400}, true},    // human with face {110, 110, 140, 140}
        {1, 12, 3, {200, 120, 260, 420}, true},    // leaving human with face
        {6, 41, 1, {50, 50, 80, 90}, false},       // a face alone, new
        {2, 21, 2, {400, 500, 600, 700}, true},    // vehicle with plate
        {17, 31, 2, {700, 100, 800, 300}, false},  // non-motor, its own box only
    });
    struct Want {
        uint16_t part;
        uint32_t id;
        int32_t box[4];
    };
    struct Case {
        const char* what;
        uint8_t privacy;
        uint32_t mask;
        std::vector<Want> want;
    } cases[] = {
        {"face boxes",
         0,
         0x42,
         {{1, 100011, {760, 760, 1240, 1240}}, {1, 100041, {280, 240, 760, 880}}}},
        {"privacy by body",
         1,
         0x2,
         {{2, 11, {680, 200, 1400, 3800}}, {2, 31, {5400, 400, 6600, 2800}}}},
        // The non-motor without a face falls back to its body box.
        {"privacy by face",
         1,
         0x40,
         {{1, 11, {824, 824, 1176, 1176}}, {1, 31, {5400, 400, 6600, 2800}}}},
        {"body before face",
         1,
         0x42,
         {{2, 11, {680, 200, 1400, 3800}}, {2, 31, {5400, 400, 6600, 2800}}}},
        {"privacy without a type", 1, 0, {}},
    };
    TrackCtx t;
    ASSERT_NE(t.ctx, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pushed.clear();
        ASSERT_EQ(WKFL_bmdV2TrackPush(t.ctx, &r.rec, 77, c.privacy, c.mask, capturePush), 0);
        ASSERT_EQ(g_pushed.size(), 1u);
        const Pushed& p = g_pushed[0];
        EXPECT_EQ(p.size, 64);
        EXPECT_EQ(p.seq, 77u);
        EXPECT_EQ(p.blockNum, 1);
        EXPECT_EQ(p.flag, c.privacy);
        EXPECT_EQ(p.kind, ZVOP_INTER_AI_KIND_BOXES);
        ASSERT_EQ(p.entries.size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            const ZVOP_INTER_AI_ENTRY& e = p.entries[i];
            EXPECT_EQ(e.size, 88);
            EXPECT_EQ(e.objKind, c.want[i].part) << i;
            EXPECT_EQ(e.objId, c.want[i].id) << i;
            const int32_t got[4] = {e.x1, e.y1, e.x2, e.y2};
            for (int q = 0; q < 4; ++q) EXPECT_EQ(got[q], c.want[i].box[q]) << i << "," << q;
        }
    }
    // A person known only by its parts (kind 92: 1 head, 2 upper, 3 lower body): the body mask
    // takes the lowest part first, the face mask the head.
    zvivs_vds_result_t parts{};
    zvivs_pub_obj_info_t person{};
    Rel partRels[3] = {};
    const int16_t partBoxes[3][4] = {
        {300, 100, 340, 140}, {300, 200, 340, 280}, {300, 300, 340, 380}};
    for (uint32_t k = 0; k < 3; ++k) {
        auto* a = reinterpret_cast<zvivs_obj_attr_t*>(partRels[k].bytes);
        a->byte_size = sizeof(Rel), a->attrType = 92;
        const uint32_t sub = k + 1;
        std::memcpy(partRels[k].bytes + 16, &sub, 4);
        std::memcpy(partRels[k].bytes + 8, partBoxes[k], 8);
        person.attr_data[k] = a;
    }
    person.byte_size = sizeof person, person.id = 14, person.type = 1, person.state = 2;
    person.sub_type = 5, person.attr_num = 3;
    parts.obj_nr = 1, parts.obj_ptr = &person;
    const struct {
        uint32_t mask;
        Want want;
    } partCases[] = {{0x2, {2, 14, {2320, 2240, 2800, 3200}}},
                     {0x40, {1, 14, {2320, 720, 2800, 1200}}}};
    for (const auto& c : partCases) {
        SCOPED_TRACE(c.mask);
        g_pushed.clear();
        ASSERT_EQ(WKFL_bmdV2TrackPush(t.ctx, &parts, 79, 1, c.mask, capturePush), 0);
        ASSERT_EQ(g_pushed.size(), 1u);
        ASSERT_EQ(g_pushed[0].entries.size(), 1u);
        const ZVOP_INTER_AI_ENTRY& e = g_pushed[0].entries[0];
        EXPECT_EQ(e.objKind, c.want.part);
        EXPECT_EQ(e.objId, c.want.id);
        const int32_t got[4] = {e.x1, e.y1, e.x2, e.y2};
        for (int q = 0; q < 4; ++q) EXPECT_EQ(got[q], c.want.box[q]) << q;
    }
    g_pushed.clear();
    // Without the platform function nothing is pushed and the block is not affected.
    EXPECT_EQ(WKFL_bmdV2TrackPush(t.ctx, &r.rec, 78, 0, 0, nullptr), 0);
    EXPECT_TRUE(g_pushed.empty());
}

// A relation whose skip word is 1 makes no base entry: of a main object and its face or plate,
// only the other member is drawn (a plate left alone is dropped, a face left alone is drawn).
TEST(Od_Records, aRelationMarkedSkipMakesNoEntry) {
    struct Case {
        const char* what;
        Given object;
        bool second;   // the skip word is in the face or plate relation, else in the main one
        uint32_t off;  // of the skip word in that relation
        uint32_t elements;
        uint8_t firstType;  // of the first element drawn
    } cases[] = {
        {"human body", {1, 11, 2, {100, 100, 160, 400}, true}, false, 28, 1, 6},
        {"human body, second word", {1, 11, 2, {100, 100, 160, 400}, true}, false, 36, 1, 6},
        {"face box", {1, 11, 2, {100, 100, 160, 400}, true}, true, ZVBMD_FACEBOX_SKIP_A, 1, 1},
        {"face box, second word",
         {1, 11, 2, {100, 100, 160, 400}, true},
         true,
         ZVBMD_FACEBOX_SKIP_B,
         1,
         1},
        {"vehicle", {2, 21, 2, {400, 500, 600, 700}, true}, false, 28, 0, 0},
        {"vehicle, second word", {2, 21, 2, {400, 500, 600, 700}, true}, false, 40, 0, 0},
        {"plate", {2, 21, 2, {400, 500, 600, 700}, true}, true, 24, 1, 2},
        {"plate, second word", {2, 21, 2, {400, 500, 600, 700}, true}, true, 32, 1, 2},
        {"non-motor", {17, 31, 2, {820, 300, 900, 600}, true}, false, 28, 1, 6},
        {"non-motor, second word", {17, 31, 2, {820, 300, 900, 600}, true}, false, 40, 1, 6},
    };
    TrackCtx t;
    ASSERT_NE(t.ctx, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool skip : {false, true}) {
            DsResult r({c.object});
            if (skip) {
                const uint32_t one = 1;
                std::memcpy(r.rels[c.second ? 1 : 0].bytes + c.off, &one, 4);
            }
            const std::vector<uint8_t> out = trackBlock(t, r);
            ASSERT_FALSE(out.empty());
            const wkfltest::FmmView v = wkfltest::readFmm(out);
            ASSERT_TRUE(v.ok);
            const wkfltest::Section* s2 = v.find(2);
            const uint32_t elements = s2 != nullptr ? s2->data[4] : 0;
            EXPECT_EQ(elements, skip ? c.elements : 2u) << skip;
            if (skip && c.elements > 0 && s2 != nullptr) {
                EXPECT_EQ(s2->data[32 + 8], c.firstType);
            }
        }
    }
}

// The privacy box of a person is the first present of its candidates, in the order of the type
// mask: body, lower, upper, head part, face for the body mask; face, head, upper, lower part,
// body for the face mask.
TEST(Od_Records, thePrivacyBoxIsTheFirstPresentCandidateInTheMasksOrder) {
    enum { FACE = 1, HEAD = 2, UPPER = 4, LOWER = 8, BODY = 16 };
    // Each candidate its own 40 x 40 box, so the pushed box tells which one was taken.
    const int16_t boxes[5][4] = {{100, 100, 140, 140},
                                 {200, 100, 240, 140},
                                 {300, 100, 340, 140},
                                 {400, 100, 440, 140},
                                 {500, 100, 540, 140}};
    const struct {
        const char* what;
        uint32_t present, mask;
        int taken;  // index into boxes
        uint16_t part;
    } cases[] = {
        {"face mask without face or head", UPPER | LOWER, 0x40, 2, 1},
        {"face mask, head before body", HEAD | BODY, 0x40, 1, 1},
        {"face mask, lower part before body", LOWER | BODY, 0x40, 3, 1},
        {"face mask, body last", BODY, 0x40, 4, 1},
        {"body mask without body or lower", HEAD | UPPER | FACE, 0x2, 2, 2},
        {"body mask, lower before face", FACE | LOWER, 0x2, 3, 2},
        {"body mask, head before face", FACE | HEAD, 0x2, 1, 2},
        {"body mask, face last", FACE, 0x2, 0, 2},
    };
    TrackCtx t;
    ASSERT_NE(t.ctx, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zvivs_vds_result_t res{};
        zvivs_pub_obj_info_t person{};
        Rel rels[5] = {};
        uint32_t n = 0;
        for (int k = 0; k < 5; ++k) {
            if ((c.present & (1u << k)) == 0) continue;
            auto* a = reinterpret_cast<zvivs_obj_attr_t*>(rels[n].bytes);
            a->byte_size = sizeof(Rel);
            if (k == 0) {
                a->attrType = 49;
                std::memcpy(rels[n].bytes + ZVBMD_FACEBOX_RECT, boxes[k], 8);
            } else if (k == 4) {
                a->attrType = 59;
                std::memcpy(rels[n].bytes + ZVBMD_TRACK_RECT, boxes[k], 8);
            } else {
                a->attrType = 92;
                const uint32_t sub = static_cast<uint32_t>(k);
                std::memcpy(rels[n].bytes + ZVBMD_PART_KIND, &sub, 4);
                std::memcpy(rels[n].bytes + ZVBMD_PART_RECT, boxes[k], 8);
            }
            person.attr_data[n++] = a;
        }
        person.byte_size = sizeof person, person.id = 15, person.type = 1, person.state = 2;
        person.sub_type = 5, person.attr_num = static_cast<int32_t>(n);
        res.obj_nr = 1, res.obj_ptr = &person;
        g_pushed.clear();
        ASSERT_EQ(WKFL_bmdV2TrackPush(t.ctx, &res, 80, 1, c.mask, capturePush), 0);
        ASSERT_EQ(g_pushed.size(), 1u);
        ASSERT_EQ(g_pushed[0].entries.size(), 1u);
        const ZVOP_INTER_AI_ENTRY& e = g_pushed[0].entries[0];
        EXPECT_EQ(e.objKind, c.part);
        EXPECT_EQ(e.objId, 15u);
        // Widened by 10 (a quarter of 40) on each side, in the 8192 space.
        const int16_t* b = boxes[c.taken];
        const int32_t want[4] = {(b[0] - 10) * 8, (b[1] - 10) * 8, (b[2] + 10) * 8,
                                 (b[3] + 10) * 8};
        const int32_t got[4] = {e.x1, e.y1, e.x2, e.y2};
        for (int q = 0; q < 4; ++q) EXPECT_EQ(got[q], want[q]) << q;
    }
}

// Dropped lone plates leave no trace: the human list holds each kept human once, wherever the
// plates stood in the result.
TEST(Od_Records, droppedLonePlatesLeaveTheHumanListAsItIs) {
    const Given human{1, 11, 2, {100, 100, 160, 400}, true};
    const Given plate{5, 51, 2, {900, 900, 960, 930}, false};
    const Given plate2{5, 52, 2, {800, 900, 860, 930}, false};
    const struct {
        const char* what;
        std::vector<Given> given;
    } cases[] = {
        {"plate first", {plate, human}},
        {"plate last", {human, plate}},
        {"two plates first", {plate, plate2, human}},
    };
    TrackCtx t;
    ASSERT_NE(t.ctx, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DsResult r(c.given);
        const std::vector<uint8_t> out = trackBlock(t, r);
        ASSERT_FALSE(out.empty());
        const wkfltest::FmmView v = wkfltest::readFmm(out);
        ASSERT_TRUE(v.ok);
        const wkfltest::Section* s1 = v.find(1);
        ASSERT_NE(s1, nullptr);
        ASSERT_EQ(s1->len, 8u + 24u);
        uint32_t head[2], id = 0;
        std::memcpy(head, s1->data, 8);
        std::memcpy(&id, s1->data + 8, 4);
        EXPECT_EQ(head[0], 77u);
        EXPECT_EQ(head[1], 1u);
        EXPECT_EQ(id, 11u);
        // The human and its face; nothing of the plates.
        const wkfltest::Section* s2 = v.find(2);
        ASSERT_NE(s2, nullptr);
        EXPECT_EQ(s2->data[4], 2u);
        EXPECT_EQ(s2->len, 32u + 2 * 36u);
    }
}

// A face box doubled about its centre stays inside the 8192 space; a face is pushed wherever it
// stands in the result, also first.
TEST(Od_Records, pushedFaceBoxesStayInsideTheFrame) {
    const struct {
        const char* what;
        Given given;
        uint32_t id;
        int32_t box[4];
    } cases[] = {
        // Its face {10, 10, 40, 40}, 30 wide: 15 more on each side.
        {"top left", {1, 11, 2, {0, 0, 60, 300}, true}, 100011, {0, 0, 440, 440}},
        // Its face {1010, 1000, 1040, 1030}.
        {"bottom right",
         {1, 12, 1, {1000, 990, 1023, 1023}, true},
         100012,
         {7960, 7880, 8191, 8191}},
        {"a lone face first", {6, 41, 1, {50, 50, 80, 90}, false}, 100041, {280, 240, 760, 880}},
    };
    TrackCtx t;
    ASSERT_NE(t.ctx, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DsResult r({c.given});
        g_pushed.clear();
        ASSERT_EQ(WKFL_bmdV2TrackPush(t.ctx, &r.rec, 81, 0, 0, capturePush), 0);
        ASSERT_EQ(g_pushed.size(), 1u);
        ASSERT_EQ(g_pushed[0].entries.size(), 1u);
        const ZVOP_INTER_AI_ENTRY& e = g_pushed[0].entries[0];
        EXPECT_EQ(e.objKind, 1);
        EXPECT_EQ(e.objId, c.id);
        const int32_t got[4] = {e.x1, e.y1, e.x2, e.y2};
        for (int q = 0; q < 4; ++q) EXPECT_EQ(got[q], c.box[q]) << q;
    }
}

// A main object and its face pair up whatever order their relations come in: the face listed
// before the body still follows its human in the overlay and keeps the face id.
TEST(Od_Records, aFaceListedBeforeItsBodyStillPairsWithIt) {
    DsResult r({{1, 11, 2, {100, 100, 160, 400}, true}});
    std::swap(r.objs[0].attr_data[0], r.objs[0].attr_data[1]);
    Overlay o;
    ASSERT_NO_FATAL_FAILURE(overlayOf(r, &o));
    const wkfltest::Section* s2 = o.s2;
    ASSERT_EQ(s2->len, 32u + 2 * 36u);
    uint32_t ids[2];
    for (int k = 0; k < 2; ++k) std::memcpy(&ids[k], s2->data + 32 + 36 * k + 12, 4);
    EXPECT_EQ(s2->data[32 + 8], 1) << "the human first";
    EXPECT_EQ(ids[0], 11u);
    EXPECT_EQ(s2->data[32 + 36 + 8], 6) << "then its face";
    EXPECT_EQ(ids[1], 100011u);
}

// A pair holds one face: a second face of the same id, after the pair has its human and face, is
// drawn on its own and does not replace the first one.
TEST(Od_Records, aSecondFaceOfThePairsIdIsDrawnOnItsOwn) {
    const DsResult r({{6, 11, 2, {50, 50, 80, 90}, false}, {1, 11, 2, {100, 100, 160, 400}, true}});
    Overlay o;
    ASSERT_NO_FATAL_FAILURE(overlayOf(r, &o));
    const wkfltest::Section* s2 = o.s2;
    ASSERT_EQ(s2->data[4], 3u) << "the human, the face it paired with, the second face";
    ASSERT_EQ(s2->len, 32u + 3 * 36u);
    const uint8_t types[3] = {s2->data[32 + 8], s2->data[32 + 36 + 8], s2->data[32 + 72 + 8]};
    EXPECT_EQ(types[0], 1);
    EXPECT_EQ(types[1], 6);
    EXPECT_EQ(types[2], 6);
    // The pair's face is the first one (its box centre x: 4 x (50 + 80)).
    int16_t cx = 0;
    std::memcpy(&cx, s2->data + 32 + 36 + 28, 2);
    EXPECT_EQ(cx, 4 * (50 + 80));
}
