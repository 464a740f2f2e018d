// The keyed record store, object traces and the simple object tracker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dsp/em_store.h"
#include "app/dsp/sot_trace.h"
#include "app/dsp/sot_tracker.h"
#include "app/dsp/test/DspTestSupport.h"

namespace dsptest {
namespace {

TEST(Em_Store, duplicateKeysAndStalePurge) {
    EM_PARAM p{2, 4, 1000, 7};
    EM_STORE* s = em_create(&p);
    ASSERT_NE(s, nullptr);
    int a = 1, b = 2, c = 3, out = 0;
    ASSERT_EQ(s->insert(s, 10, &a), 0);
    EXPECT_EQ(s->insert(s, 10, &b), -1);
    EXPECT_EQ(*static_cast<int*>(s->find(s, 10)), 1);  // the first record stays
    ASSERT_EQ(s->insert(s, 20, &b), 0);
    OSA_msleep(1100);
    ASSERT_NE(s->find(s, 20), nullptr);  // refreshed
    ASSERT_EQ(s->insert(s, 30, &c), 0);  // past capacity: 10 is stale and goes
    EXPECT_EQ(s->count(s), 2);
    EXPECT_EQ(s->find(s, 10), nullptr);
    EXPECT_EQ(s->take(s, 20, &out), 0);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(s->take(s, 20, &out), -1);
    int visited = 0;
    s->forEach(s, [](int32_t, uint64_t user, void*, int* action) {
        *action = user == 7 ? 2 : 0;
        return 0;
    });
    (void)visited;
    EXPECT_EQ(s->count(s), 0);
    EXPECT_EQ(s->destroy(s), 0);
}

// A store at its capacity keeps its stale records; the visitor sees the keys in order with the
// user value, and only action 2 removes a record.
TEST(Em_Store, capacityBoundAndVisitorActions) {
    std::vector<int32_t> seen;
    EM_PARAM p{2, 4, 1000, reinterpret_cast<uint64_t>(&seen)};
    EM_STORE* s = em_create(&p);
    ASSERT_NE(s, nullptr);
    int v = 5;
    ASSERT_EQ(s->insert(s, 30, &v), 0);
    OSA_msleep(1100);  // 30 is stale from here on; the later ones stay fresh for a second
    ASSERT_EQ(s->insert(s, 10, &v), 0);
    EXPECT_EQ(s->count(s), 2);  // at the capacity, not past it: nothing purged
    ASSERT_EQ(s->insert(s, -20, &v), 0);
    EXPECT_EQ(s->count(s), 2);  // past it: the stale 30 goes, the fresh ones stay above it
    EXPECT_EQ(s->find(s, 30), nullptr);
    const struct {
        int action;
        int left;  // records after the visit
    } visits[] = {{1, 2}, {3, 2}, {0, 2}, {2, 0}};
    for (const auto& visit : visits) {
        seen.clear();
        seen.push_back(visit.action);  // the visitor reads the action to answer from the front
        ASSERT_EQ(s->forEach(s,
                             [](int32_t key, uint64_t user, void*, int* action) {
                                 auto* keys = reinterpret_cast<std::vector<int32_t>*>(user);
                                 *action = keys->front();
                                 keys->push_back(key);
                                 return 0;
                             }),
                  0);
        EXPECT_EQ(seen, (std::vector<int32_t>{visit.action, -20, 10})) << visit.action;
        EXPECT_EQ(s->count(s), visit.left) << visit.action;
    }
    EXPECT_EQ(s->destroy(s), 0);
}

// Only records older than the expiry are stale: with an expiry of 0 the record just inserted,
// of age 0, survives the purge that its own insertion past the capacity starts.
TEST(Em_Store, aRecordOfTheExpiryAgeIsNotStale) {
    EM_PARAM p{0, 4, 0, 0};
    EM_STORE* s = em_create(&p);
    ASSERT_NE(s, nullptr);
    int v = 9;
    ASSERT_EQ(s->insert(s, 1, &v), 0);
    EXPECT_EQ(s->count(s), 1);
    ASSERT_NE(s->find(s, 1), nullptr);
    EXPECT_EQ(*static_cast<int*>(s->find(s, 1)), 9);
    LogRecorder log;  // the dump lists the keys, then its end
    EXPECT_EQ(s->dump(s), 0);
    EXPECT_EQ(log.countExact("id:1 \n"), 1);
    EXPECT_EQ(log.countExact("end\n"), 1);
    EXPECT_EQ(s->destroy(s), 0);
}

SOT_TRACE_OBJ obj(uint32_t id, uint8_t action, int16_t x, int16_t y, int32_t state) {
    SOT_TRACE_OBJ o{};
    o.objId = id;
    o.action = action;
    o.box = SOT_BOX{x, y, static_cast<int16_t>(x + 40), static_cast<int16_t>(y + 40)};
    o.state = state;
    return o;
}

// Every operation refuses a missing store; a taken record and a cleared store free their keys.
TEST(Em_Store, missingStoresTakeAndClear) {
    EXPECT_EQ(em_create(nullptr), nullptr);
    EM_PARAM none{2, 0, 1000, 0};
    EXPECT_EQ(em_create(&none), nullptr);  // records of no length
    EM_PARAM p{8, 4, 5000, 0};
    EM_STORE* s = em_create(&p);
    ASSERT_NE(s, nullptr);
    int v[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(s->insert(s, i, &v[i]), 0);
    EXPECT_EQ(s->take(s, 1, nullptr), 0);  // no destination: removed all the same
    EXPECT_EQ(s->count(s), 2);
    EXPECT_EQ(s->find(s, 1), nullptr);
    EXPECT_EQ(s->insert(s, 1, &v[1]), 0);
    EXPECT_EQ(s->clear(s), 0);
    EXPECT_EQ(s->count(s), 0);
    EXPECT_EQ(s->find(s, 0), nullptr);
    EXPECT_EQ(s->insert(s, 0, &v[2]), 0);
    EXPECT_EQ(*static_cast<int*>(s->find(s, 0)), 3);
    EXPECT_EQ(s->forEach(s, [](int32_t, uint64_t, void*, int*) { return 0; }), 0);  // keeps all
    EXPECT_EQ(s->count(s), 1);

    EM_STORE empty{};  // a table without a store behind it
    int out = 0;
    for (EM_STORE* bad : {static_cast<EM_STORE*>(nullptr), &empty}) {
        EXPECT_EQ(em_insert(bad, 5, &out), -1);
        EXPECT_EQ(em_find(bad, 0), nullptr);
        EXPECT_EQ(em_take(bad, 0, &out), -1);
        EXPECT_EQ(em_count(bad), -1);
        EXPECT_EQ(em_clear(bad), -1);
        EXPECT_EQ(em_forEach(bad, [](int32_t, uint64_t, void*, int*) { return 0; }), -1);
        EXPECT_EQ(em_dump(bad), -1);
    }
    EXPECT_EQ(em_forEach(s, nullptr), -1);
    EXPECT_EQ(em_insert(s, 9, nullptr), -1);
    EXPECT_EQ(em_destroy(nullptr), -1);
    EXPECT_EQ(s->count(s), 1);
    EXPECT_EQ(s->destroy(s), 0);
}

// A still object moves when neither corner of its box stays within 29 of the reference box's in
// x and in y; 29 on both coordinates is still near.
TEST(Sot_Trace, aStillObjectMovesAtThirtyUnits) {
    // grow: the box's far corner moves that much further while the near corner stays, so one
    // corner alone keeps the box near; the last two rows move the near corner by 40 and the far
    // one by 29 and by 30.
    const struct {
        int16_t dx, dy;
        int32_t motion;  // after the move
        int16_t grow;
    } cases[] = {{29, 29, 1, 0},   {30, 0, 2, 0},   {0, 30, 2, 0},  {-30, 0, 2, 0},
                 {-29, -29, 1, 0}, {0, 0, 1, 60},   {30, 0, 2, 60}, {40, 40, 1, -11},
                 {40, 40, 2, -10}, {29, 29, 1, 60}, {0, 29, 1, 60}};
    for (const auto& c : cases) {
        SOT_TRACE_PARAM p{5000, 4, 0, 16, 3};
        SOT_TRACE* t = nullptr;
        ASSERT_EQ(SOT_traceCreate(&p, &t), 0);
        SOT_TRACE_OBJ o = obj(7, 1, 200, 200, 1);
        for (int i = 0; i < 5; ++i) SOT_traceUpdate(t, &o, 1);  // still from the 4th near update
        int32_t motion = -1;
        ASSERT_EQ(SOT_traceGetMotion(t, 7, &motion), 0);
        ASSERT_EQ(motion, 1);
        o = obj(7, 2, static_cast<int16_t>(200 + c.dx), static_cast<int16_t>(200 + c.dy), 1);
        o.box.right = static_cast<int16_t>(o.box.right + c.grow);
        o.box.bottom = static_cast<int16_t>(o.box.bottom + c.grow);
        SOT_traceUpdate(t, &o, 1);
        ASSERT_EQ(SOT_traceGetMotion(t, 7, &motion), 0);
        EXPECT_EQ(motion, c.motion) << c.dx << "," << c.dy << " grown " << c.grow;
        SOT_traceDestroy(t);
    }
}

TEST(Sot_Trace, filtersMotionAndSpeed) {
    SOT_TRACE_PARAM p{5000, 4, 0, 16, 3};
    SOT_TRACE* t = nullptr;
    ASSERT_EQ(SOT_traceCreate(&p, &t), 0);
    SOT_SPEED sp{};
    SOT_TRACE_OBJ o = obj(1, 1, 100, 100, 2);
    SOT_traceUpdate(t, &o, 1);
    EXPECT_EQ(SOT_traceGetSpeed(t, 1, &sp), -1);  // one box only
    int32_t st = -1;
    o = obj(1, 2, 100, 100, 1);
    SOT_traceUpdate(t, &o, 1);
    // Two boxes are enough for a speed: the displacement of the centre between them.
    SOT_TRACE_OBJ two[2] = {obj(9, 1, 10, 10, 1), obj(9, 2, 16, -2, 1)};
    ASSERT_EQ(SOT_traceUpdate(t, &two[0], 1), 0);
    ASSERT_EQ(SOT_traceUpdate(t, &two[1], 1), 0);
    ASSERT_EQ(SOT_traceGetSpeed(t, 9, &sp), 0);
    EXPECT_EQ(sp.x, 6);
    EXPECT_EQ(sp.y, -12);
    EXPECT_EQ(SOT_traceUpdate(t, nullptr, 1), -1);
    EXPECT_EQ(SOT_traceUpdate(nullptr, two, 1), -1);
    SOT_traceGetState(t, 1, &st);
    EXPECT_EQ(st, 1);  // the first further update with state 1
    EXPECT_EQ(SOT_traceGetState(nullptr, 1, &st), -1);
    EXPECT_EQ(SOT_traceGetState(t, 1, nullptr), -1);
    int32_t none = -1;
    EXPECT_EQ(SOT_traceGetMotion(nullptr, 1, &none), -1);
    EXPECT_EQ(SOT_traceGetMotion(t, 1, nullptr), -1);
    EXPECT_EQ(SOT_traceGetSpeed(nullptr, 9, &sp), -1);
    EXPECT_EQ(SOT_traceGetSpeed(t, 9, nullptr), -1);
    for (int i = 0; i < 3; ++i) {
        o = obj(1, 2, 100, 100, 2);
        SOT_traceUpdate(t, &o, 1);
        SOT_traceGetState(t, 1, &st);
        EXPECT_EQ(st, 1);
    }
    int32_t motion = -1;
    SOT_traceGetMotion(t, 1, &motion);
    EXPECT_EQ(motion, 1);        // the fourth consecutive near update
    o = obj(1, 2, 129, 129, 2);  // 29 off: still near
    SOT_traceUpdate(t, &o, 1);
    SOT_traceGetState(t, 1, &st);
    EXPECT_EQ(st, 2);  // the fourth update with state 2
    SOT_traceGetMotion(t, 1, &motion);
    EXPECT_EQ(motion, 1);
    o = obj(1, 2, 160, 100, 2);  // 30 off on the corner that counts: moved
    SOT_traceUpdate(t, &o, 1);
    SOT_traceGetMotion(t, 1, &motion);
    EXPECT_EQ(motion, 2);
    // The ring keeps the last 4 boxes: x 100, 100, 129, 160 -> (160 - 100) / 3 = 20.
    ASSERT_EQ(SOT_traceGetSpeed(t, 1, &sp), 0);
    EXPECT_EQ(sp.x, 20);
    o = obj(1, 3, 0, 0, 0);
    SOT_traceUpdate(t, &o, 1);
    EXPECT_EQ(SOT_traceGetMotion(t, 1, &motion), -1);
    SOT_traceGetState(t, 1, &st);
    EXPECT_EQ(st, 0);
    SOT_traceDestroy(t);
    p.traceLen = 0;
    EXPECT_EQ(SOT_traceCreate(&p, &t), -1);
}

// The motion status: still after more than the hysteresis count of near updates in a row; a move
// starts the count again from nothing, whatever it had reached.
TEST(Sot_Trace, stillAfterConsecutiveNearUpdates) {
    SOT_TRACE_PARAM p{5000, 4, 0, 16, 3};
    SOT_TRACE* t = nullptr;
    ASSERT_EQ(SOT_traceCreate(&p, &t), 0);
    const struct {
        int16_t x;
        int32_t motion;  // after the update
    } steps[] = {
        {100, 0},                      // opens the trace
        {100, 0}, {100, 0},            // near: 1, 2
        {200, 2},                      // moved: the count starts again
        {200, 2}, {200, 2}, {200, 2},  // near: 1, 2, 3
        {200, 1},                      // 4 > 3: still
        {200, 1}, {210, 1},            // near while still
        {300, 2},                      // moved
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        SOT_TRACE_OBJ o = obj(6, 2, steps[i].x, 100, 1);
        ASSERT_EQ(SOT_traceUpdate(t, &o, 1), 0);
        int32_t motion = -1;
        ASSERT_EQ(SOT_traceGetMotion(t, 6, &motion), 0);
        EXPECT_EQ(motion, steps[i].motion) << i;
    }
    SOT_traceDestroy(t);
}

// The traces live in a store of the caller's capacity and expiry: past the capacity a trace not
// updated for longer than the expiry is dropped, a fresh one stays.
TEST(Sot_Trace, staleTracesGoPastTheCapacity) {
    SOT_TRACE_PARAM p{100, 4, 0, 1, 3};
    SOT_TRACE* t = nullptr;
    ASSERT_EQ(SOT_traceCreate(&p, &t), 0);
    SOT_TRACE_OBJ first = obj(1, 1, 10, 10, 1);
    ASSERT_EQ(SOT_traceUpdate(t, &first, 1), 0);
    OSA_msleep(150);  // older than the expiry, however slow the machine
    SOT_TRACE_OBJ second = obj(2, 1, 10, 10, 1);
    ASSERT_EQ(SOT_traceUpdate(t, &second, 1), 0);
    int32_t motion = -1;
    EXPECT_EQ(SOT_traceGetMotion(t, 1, &motion), -1);
    EXPECT_EQ(SOT_traceGetMotion(t, 2, &motion), 0);
    SOT_traceDestroy(t);
}

// In one list: a gone object that has no trace only logs, actions other than 1, 2 and 3 start no
// trace, and an object seen and gone in the same list leaves none.
TEST(Sot_Trace, goneObjectsAndOtherActions) {
    LogRecorder log;
    SOT_TRACE_PARAM p{5000, 4, 0, 16, 3};
    SOT_TRACE* t = nullptr;
    ASSERT_EQ(SOT_traceCreate(&p, &t), 0);
    const SOT_TRACE_OBJ list[] = {obj(1, 3, 0, 0, 1),   obj(2, 4, 10, 10, 1), obj(3, 0, 10, 10, 1),
                                  obj(4, 1, 10, 10, 1), obj(5, 2, 50, 50, 2), obj(4, 3, 0, 0, 1),
                                  obj(4, 3, 0, 0, 1)};
    ASSERT_EQ(SOT_traceUpdate(t, list, sizeof list / sizeof list[0]), 0);
    const struct {
        uint32_t id;
        int result;
        int gonePuts;  // "delete from rbtree fail" lines for the id
    } cases[] = {{1, -1, 1}, {2, -1, 0}, {3, -1, 0}, {4, -1, 1}, {5, 0, 0}};
    for (const auto& c : cases) {
        int32_t motion = -1;
        EXPECT_EQ(SOT_traceGetMotion(t, c.id, &motion), c.result) << c.id;
        EXPECT_EQ(log.count("delete from rbtree fail, objId:" + std::to_string(c.id) + "\n"),
                  c.gonePuts)
            << c.id;
    }
    SOT_traceDestroy(t);
}

// The filtered state at its edges: an input that agrees with the settled state is not counted
// again, a trace of one box still reports its state, and creation refuses missing arguments.
TEST(Sot_Trace, filteredStateEdges) {
    SOT_TRACE_PARAM p{5000, 4, 0, 16, 3};
    SOT_TRACE* t = nullptr;
    EXPECT_EQ(SOT_traceCreate(nullptr, &t), -1);
    EXPECT_EQ(SOT_traceCreate(&p, nullptr), -1);
    ASSERT_EQ(SOT_traceCreate(&p, &t), 0);
    int32_t st = -1;
    const struct {
        int32_t input, state;  // the filtered state after the update
    } steps[] = {
        {1, 0},  // the first element only opens the trace
        {1, 1},  // counter 4 > 3
        {2, 1},  // 2
        {1, 1},  // already 1: the counter stays at 2
        {2, 1},  // 1
        {2, 1},  // 0
        {2, 2},  // -1 < 0
        {1, 2},  // back from 0: 1
        {1, 2},  // 2
        {1, 2},  // 3
        {1, 1},  // 4 > 3
        {2, 1},  // from 3 again: 2
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        SOT_TRACE_OBJ o = obj(4, 2, 50, 50, steps[i].input);
        ASSERT_EQ(SOT_traceUpdate(t, &o, 1), 0);
        ASSERT_EQ(SOT_traceGetState(t, 4, &st), 0);
        EXPECT_EQ(st, steps[i].state) << i;
    }
    SOT_traceDestroy(t);
    SOT_TRACE_PARAM one{5000, 1, 0, 16, 3};  // a ring of one box
    ASSERT_EQ(SOT_traceCreate(&one, &t), 0);
    SOT_TRACE_OBJ o = obj(5, 1, 50, 50, 1);
    SOT_traceUpdate(t, &o, 1);
    SOT_traceUpdate(t, &o, 1);
    ASSERT_EQ(SOT_traceGetState(t, 5, &st), 0);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(SOT_traceDestroy(t), 0);
    EXPECT_EQ(SOT_traceDestroy(nullptr), -1);
}

// A full ring measures from its oldest box, wherever the head stands; a reset drops every trace,
// and an object without a trace has state 0 with a success.
TEST(Sot_Trace, aFullRingMeasuresFromItsOldestBoxAndResetDropsTraces) {
    SOT_TRACE_PARAM p{5000, 2, 0, 16, 3};
    SOT_TRACE* t = nullptr;
    ASSERT_EQ(SOT_traceCreate(&p, &t), 0);
    for (int16_t x : {0, 10, 40}) {  // the ring of two keeps 10 and 40, its head on the second slot
        SOT_TRACE_OBJ o = obj(7, 2, x, 0, 1);
        ASSERT_EQ(SOT_traceUpdate(t, &o, 1), 0);
    }
    SOT_SPEED sp{};
    ASSERT_EQ(SOT_traceGetSpeed(t, 7, &sp), 0);
    EXPECT_EQ(sp.x, 30);
    EXPECT_EQ(sp.y, 0);
    int32_t st = -1;
    EXPECT_EQ(SOT_traceGetState(t, 8, &st), 0);  // unknown
    EXPECT_EQ(st, 0);
    EXPECT_EQ(SOT_traceReset(t), 0);
    int32_t motion = -1;
    EXPECT_EQ(SOT_traceGetMotion(t, 7, &motion), -1);
    EXPECT_EQ(SOT_traceGetSpeed(t, 7, &sp), -1);
    SOT_TRACE_OBJ again = obj(7, 1, 0, 0, 1);  // the id is free again and opens a new trace
    ASSERT_EQ(SOT_traceUpdate(t, &again, 1), 0);
    EXPECT_EQ(SOT_traceGetMotion(t, 7, &motion), 0);
    EXPECT_EQ(motion, 0);
    EXPECT_EQ(SOT_traceReset(nullptr), -1);
    SOT_traceDestroy(t);
}

class Sot_Tracker : public ::testing::Test {
protected:
    void make(uint16_t fps, uint32_t confirm = 0, uint32_t lose = 0, uint8_t similarity = 0,
              uint32_t maxTracks = 8) {
        SOT_TRACKER_PARAM p{};
        p.similarity = similarity;
        p.frameRate = fps;
        p.confirmMs = confirm;
        p.loseMs = lose;
        p.maxTracks = maxTracks;
        ASSERT_EQ(SOT_createHandle(&m_t, &p), 0);
        m_items.resize(maxTracks == 0 ? 128 : maxTracks);
    }
    void TearDown() override { SOT_destroyHandle(m_t); }
    std::vector<SOT_OUT_ITEM> step(std::vector<SOT_RECT> boxes) {
        std::vector<SOT_DETECTION> d;
        for (auto& b : boxes) d.push_back(SOT_DETECTION{b, {}});
        SOT_DETECTIONS in{static_cast<uint32_t>(d.size()), d.data()};
        SOT_OUTPUT out{0, m_items.data()};
        EXPECT_EQ(m_t->process(m_t, &in, &out), 0);
        return std::vector<SOT_OUT_ITEM>(m_items.begin(), m_items.begin() + out.count);
    }
    SOT_TRACKER_IF* m_t = nullptr;
    std::vector<SOT_OUT_ITEM> m_items;
};

TEST_F(Sot_Tracker, confirmsAtTheConfirmationTimeAndReportsLossOnce) {
    make(25);
    SOT_RECT b{100, 100, 140, 140};
    for (int frame = 1; frame <= 25; ++frame) EXPECT_TRUE(step({b}).empty()) << frame;
    auto out = step({b});  // the 26th matched frame: timer 1000
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].state, SOT_ST_CONFIRMED);
    EXPECT_EQ(out[0].objId, 1u);
    out = step({b});
    EXPECT_EQ(out[0].state, SOT_ST_TRACKED);
    int missing = 0;
    for (int frame = 0; frame < 1000; ++frame) {  // bounded: a track that is never lost fails
        out = step({});
        ASSERT_EQ(out.size(), 1u);
        if (out[0].state == SOT_ST_LOST) break;
        ASSERT_EQ(out[0].state, SOT_ST_MISSING);
        ++missing;
    }
    EXPECT_EQ(missing, 125);  // 5000 ms in 40 ms steps, the last one reports the loss
    EXPECT_TRUE(step({}).empty());
}

// A track that went missing and is seen again is tracked again under its id; each output item
// carries the payload of the detection matched in its frame, none while missing.
TEST_F(Sot_Tracker, aMissingTrackSeenAgainIsTrackedWithItsDetectionsPayload) {
    make(25, 0, 1000);
    SOT_DETECTION det{{100, 100, 140, 140}, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}};
    auto frame = [&](bool seen) {
        SOT_DETECTIONS in{seen ? 1u : 0u, &det};
        SOT_OUTPUT out{0, m_items.data()};
        EXPECT_EQ(m_t->process(m_t, &in, &out), 0);
        return std::vector<SOT_OUT_ITEM>(m_items.begin(), m_items.begin() + out.count);
    };
    // Seen until confirmed (the default confirmation time), then tracked.
    std::vector<SOT_OUT_ITEM> out;
    for (int n = 0; n < 100 && out.empty(); ++n) out = frame(true);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].state, SOT_ST_CONFIRMED);
    const uint32_t id = out[0].objId;
    const struct {
        bool seen;
        uint32_t state;
    } frames[] = {{true, SOT_ST_TRACKED},
                  {false, SOT_ST_MISSING},
                  {false, SOT_ST_MISSING},
                  {true, SOT_ST_TRACKED},
                  {true, SOT_ST_TRACKED}};
    for (size_t i = 0; i < sizeof frames / sizeof frames[0]; ++i) {
        SCOPED_TRACE(i);
        out = frame(frames[i].seen);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].objId, id);
        EXPECT_EQ(out[0].state, frames[i].state);
        EXPECT_EQ(out[0].payload, frames[i].seen ? static_cast<const void*>(det.payload) : nullptr);
    }
}

TEST_F(Sot_Tracker, oneFrameDetectionsAndZeroRateNeverConfirm) {
    make(25);
    SOT_RECT b{10, 10, 50, 50};
    step({b});
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(step({}).empty());
    SOT_destroyHandle(m_t);
    make(0);
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(step({b}).empty());
}

TEST_F(Sot_Tracker, competitionCentresRegionsAndIds) {
    make(25, 1, 1000, 1);
    SOT_RECT a{100, 100, 200, 200};
    step({a});
    auto out = step({a});
    ASSERT_EQ(out.size(), 1u);
    uint32_t id = out[0].objId;
    // Two detections compete: the more similar one keeps the id, the other starts a new track.
    SOT_RECT close{102, 102, 202, 202}, worse{130, 130, 210, 210};
    out = step({worse, close});
    ASSERT_GE(out.size(), 1u);
    EXPECT_EQ(out[0].objId, id);
    EXPECT_EQ(out[0].box.left, 102);
    // A detection whose centre lies outside the track's box never matches it, whatever the overlap.
    SOT_RECT outside{180, 180, 280, 280};
    out = step({outside});
    for (auto& o : out) {
        if (o.objId == id) {
            EXPECT_EQ(o.state, SOT_ST_MISSING);
            EXPECT_EQ(o.box.left, 102);
        }
    }
    SOT_RECT shifted = close;
    SOT_RECT far{400, 400, 450, 450};
    SOT_REGION rg[2] = {};
    rg[0].id = 9;
    rg[0].pointNum = 4;
    rg[0].points[0] = {0, 0}, rg[0].points[1] = {300, 0}, rg[0].points[2] = {300, 300},
    rg[0].points[3] = {0, 300};
    // A small region around the box's centre (152, 152) only.
    rg[1].id = 10;
    rg[1].pointNum = 4;
    rg[1].points[0] = {140, 140}, rg[1].points[1] = {165, 140}, rg[1].points[2] = {165, 165},
    rg[1].points[3] = {140, 165};
    ASSERT_EQ(m_t->setRegions(m_t, 2, rg), 0);
    out = step({far, shifted});
    for (auto& o : out) {
        EXPECT_NE(o.box.left, 400);  // outside every region: ignored
        if (o.objId == id) {
            ASSERT_EQ(o.rgnCount, 2u);
            EXPECT_EQ(o.rgnIds[0], 9);
            EXPECT_EQ(o.rgnIds[1], 10);
        }
    }
    // A detection whose centre lies on the track's left edge still matches it (ends included).
    SOT_RECT onEdge{62, 102, 142, 202};  // centre (102, 152)
    out = step({onEdge});
    bool kept = false;
    for (auto& o : out) kept = kept || (o.objId == id && o.box.left == 62);
    EXPECT_TRUE(kept);
    EXPECT_EQ(m_t->setRegions(m_t, 33, rg), -1);
    EXPECT_EQ(m_t->setRegions(m_t, 1, nullptr), -1);
    EXPECT_EQ(SOT_reset(nullptr), -1);
    SOT_OUTPUT none{5, m_items.data()};
    EXPECT_EQ(m_t->process(m_t, nullptr, &none), -1);
    EXPECT_EQ(none.count, 0u);  // emptied before the arguments are refused
    ASSERT_EQ(m_t->reset(m_t), 0);
    step({a});
    out = step({a});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].objId, 1u);  // ids start again at 1
}

// The similarity threshold is inclusive: a detection exactly at the default 50 percent (half the
// track's box, its centre inside) still continues the track.
TEST_F(Sot_Tracker, aDetectionAtTheThresholdStillMatches) {
    make(25, 1, 1000);
    SOT_RECT a{100, 100, 200, 200};
    step({a});
    auto out = step({a});
    ASSERT_EQ(out.size(), 1u);
    const uint32_t id = out[0].objId;
    out = step({SOT_RECT{125, 125, 175, 175}});  // 2500 / sqrt(10000 x 2500): exactly 50
    bool kept = false;
    for (auto& o : out) kept = kept || (o.objId == id && o.box.left == 125);
    EXPECT_TRUE(kept);
}

// Two detections compete for one track: the more similar one takes it, whichever of the two
// the frame lists first, and the other starts a track of its own.
TEST_F(Sot_Tracker, theMoreSimilarDetectionWinsWhateverTheOrder) {
    const SOT_RECT a{100, 100, 200, 200}, close{102, 102, 202, 202}, worse{130, 130, 210, 210};
    const struct {
        const char* name;
        std::vector<SOT_RECT> frame;
    } cases[] = {{"more similar last", {worse, close}}, {"more similar first", {close, worse}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(25, 1, 1000, 1);
        step({a});
        auto out = step({a});
        ASSERT_EQ(out.size(), 1u);
        const uint32_t id = out[0].objId;
        out = step(c.frame);
        ASSERT_EQ(out.size(), 1u);  // the loser's new track is not confirmed yet
        EXPECT_EQ(out[0].objId, id);
        EXPECT_EQ(out[0].box.left, 102);
        out = step(c.frame);  // both seen again: the loser's track is confirmed under a new id
        ASSERT_EQ(out.size(), 2u);
        for (const SOT_OUT_ITEM& o : out)
            EXPECT_EQ(o.box.left, o.objId == id ? 102 : 130) << o.objId;
        SOT_destroyHandle(m_t);
        m_t = nullptr;
    }
}

// A track freed while it is confirming goes back to the free ones: more one-frame detections
// than the tracker holds tracks still leave room for a box that stays.
TEST_F(Sot_Tracker, tracksFreedWhileConfirmingAreTakenAgain) {
    make(25, 1, 1000);  // eight tracks
    for (int16_t i = 0; i < 20; ++i) {
        const int16_t x = static_cast<int16_t>(10 + 40 * (i % 10));
        const int16_t y = static_cast<int16_t>(i < 10 ? 10 : 300);
        EXPECT_TRUE(
            step({SOT_RECT{x, y, static_cast<int16_t>(x + 20), static_cast<int16_t>(y + 20)}})
                .empty())
            << i;
    }
    const SOT_RECT stays{500, 500, 560, 560};
    EXPECT_TRUE(step({stays}).empty());
    auto out = step({stays});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].state, SOT_ST_CONFIRMED);
    EXPECT_EQ(out[0].box.left, 500);
}

// Equal similarities keep the order in which their pairs were built: rows in active-list order,
// and the newest track stands at the front, so it wins a tie.
TEST_F(Sot_Tracker, aTieGoesToTheTrackAtTheFrontOfTheList) {
    make(25, 1, 1000, 1);
    SOT_RECT b{100, 100, 200, 200};
    step({b, b});  // ids 1 and 2; 2 is put in front of 1
    auto out = step({b, b});
    ASSERT_EQ(out.size(), 2u);
    out = step({b});
    ASSERT_EQ(out.size(), 2u);
    for (auto& o : out)
        EXPECT_EQ(o.state, o.objId == 2 ? SOT_ST_TRACKED : SOT_ST_MISSING) << o.objId;
}

// Every entry refuses a missing tracker or argument; a frame that claims detections without an
// array is refused instead of read.
TEST_F(Sot_Tracker, entriesRefuseMissingArguments) {
    make(25);
    SOT_REGION rg{};
    uint8_t flag = 1;
    SOT_TRACKER_IF none{};  // a table without a tracker behind it
    SOT_DETECTIONS noArray{1, nullptr};
    SOT_OUTPUT out{3, m_items.data()};
    EXPECT_EQ(m_t->process(m_t, &noArray, &out), -1);
    EXPECT_EQ(out.count, 0u);
    EXPECT_EQ(SOT_setRegions(nullptr, 1, &rg), -1);
    EXPECT_EQ(SOT_setRegions(&none, 1, &rg), -1);
    EXPECT_EQ(SOT_control(nullptr, 0, &flag), -1);
    EXPECT_EQ(SOT_control(m_t, 1, nullptr), -1);
    EXPECT_EQ(SOT_reset(&none), -1);
    EXPECT_EQ(SOT_destroyHandle(nullptr), -1);
    // The tracker is still whole: a box seen twice with a 1 ms confirmation is reported.
    SOT_TRACKER_IF* quick = nullptr;
    SOT_TRACKER_PARAM p{};
    p.frameRate = 25;
    p.confirmMs = 1;
    p.maxTracks = 8;
    ASSERT_EQ(SOT_createHandle(&quick, &p), 0);
    SOT_DETECTION d{SOT_RECT{10, 10, 50, 50}, {}};
    SOT_DETECTIONS in{1, &d};
    ASSERT_EQ(quick->process(quick, &in, &out), 0);
    ASSERT_EQ(quick->process(quick, &in, &out), 0);
    EXPECT_EQ(out.count, 1u);
    EXPECT_EQ(SOT_destroyHandle(quick), 0);
}

// The control codes: 1 sets the lose time, 2 only stores the frame rate (the timers keep the
// period of the creation), an unknown code is no failure; each answers 0.
TEST_F(Sot_Tracker, controlSetsTheLoseTimeAndKeepsThePeriod) {
    make(25, 1, 1000, 1);
    SOT_RECT b{100, 100, 200, 200};
    step({b});
    ASSERT_EQ(step({b}).size(), 1u);  // confirmed
    uint8_t debug = 1;
    uint32_t lose = 80;
    uint16_t rate = 5;  // a period of 200 ms, were it taken
    uint32_t other = 0;
    EXPECT_EQ(m_t->control(m_t, 0, &debug), 0);
    EXPECT_EQ(m_t->control(m_t, 1, &lose), 0);
    EXPECT_EQ(m_t->control(m_t, 2, &rate), 0);
    EXPECT_EQ(m_t->control(m_t, 9, &other), 0);
    debug = 0;
    EXPECT_EQ(m_t->control(m_t, 0, &debug), 0);
    int missing = 0;
    for (int frame = 0; frame < 10; ++frame) {
        auto out = step({});
        ASSERT_EQ(out.size(), 1u);
        if (out[0].state == SOT_ST_LOST) break;
        EXPECT_EQ(out[0].state, SOT_ST_MISSING);
        ++missing;
    }
    EXPECT_EQ(missing, 2);  // timers 0 and 40, then 80 reports the loss
    EXPECT_TRUE(step({}).empty());
}

// Up to 32 regions are taken, and a track inside all of them names all 32.
TEST_F(Sot_Tracker, thirtyTwoRegionsAreTakenAndNamed) {
    make(25, 1, 1000, 1);
    std::vector<SOT_REGION> rg(32);
    for (int i = 0; i < 32; ++i) {
        rg[i].id = 100 + i;
        rg[i].pointNum = 4;
        rg[i].points[0] = {0, 0}, rg[i].points[1] = {500, 0}, rg[i].points[2] = {500, 500},
        rg[i].points[3] = {0, 500};
    }
    ASSERT_EQ(m_t->setRegions(m_t, 32, rg.data()), 0);
    SOT_RECT b{100, 100, 200, 200};
    step({b});
    auto out = step({b});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].rgnCount, 32u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[0].rgnIds[i], 100 + i);
    ASSERT_EQ(m_t->setRegions(m_t, 0, nullptr), 0);  // cleared: every detection counts again
    out = step({b, SOT_RECT{600, 600, 700, 700}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].rgnCount, 0u);
}

// A tracker of another version is refused, and the caller's table pointer is left null.
TEST_F(Sot_Tracker, anotherVersionIsRefusedAndLeavesNoTable) {
    SOT_TRACKER_PARAM p{};
    p.version = 1;
    p.frameRate = 25;
    SOT_TRACKER_IF dummy{};
    SOT_TRACKER_IF* t = &dummy;
    EXPECT_EQ(SOT_createHandle(&t, &p), -1);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(SOT_createHandle(nullptr, &p), -1);
}

// A maximal track count of 0 means 100 tracks: 101 separate boxes seen twice give 100 reports.
TEST_F(Sot_Tracker, aZeroTrackCountHoldsOneHundredTracks) {
    make(25, 1, 1000, 0, 0);
    std::vector<SOT_RECT> boxes;
    for (int16_t i = 0; i < 101; ++i) {
        const int16_t x = static_cast<int16_t>(20 * (i % 20)),
                      y = static_cast<int16_t>(20 * (i / 20));
        boxes.push_back(SOT_RECT{x, y, static_cast<int16_t>(x + 10), static_cast<int16_t>(y + 10)});
    }
    EXPECT_TRUE(step(boxes).empty());
    auto out = step(boxes);
    ASSERT_EQ(out.size(), 100u);
    for (const SOT_OUT_ITEM& o : out) EXPECT_EQ(o.state, SOT_ST_CONFIRMED);
}

// A lose time set to 0 through the control reports a vanished tracked object as lost at once.
TEST_F(Sot_Tracker, aZeroLoseTimeReportsTheLossInTheFirstFrameWithout) {
    make(25, 1, 1000);
    const SOT_RECT b{100, 100, 200, 200};
    step({b});
    ASSERT_EQ(step({b}).size(), 1u);
    uint32_t lose = 0;
    ASSERT_EQ(m_t->control(m_t, 1, &lose), 0);
    auto out = step({});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].state, SOT_ST_LOST);
    EXPECT_TRUE(step({}).empty());
}

// The region filter looks at the box centre only: a box whose corners all lie outside the one
// region but whose centre lies inside it is tracked, one whose corner only is inside is not.
TEST_F(Sot_Tracker, theRegionFilterLooksAtTheCentre) {
    make(25, 1, 1000, 1);
    SOT_REGION rg{};
    rg.id = 4;
    rg.pointNum = 4;
    rg.points[0] = {140, 140}, rg.points[1] = {165, 140}, rg.points[2] = {165, 165},
    rg.points[3] = {140, 165};
    ASSERT_EQ(m_t->setRegions(m_t, 1, &rg), 0);
    const SOT_RECT around{100, 100, 200, 200}, corner{150, 150, 350, 350};  // centres 150, 250
    step({around, corner});
    auto out = step({around, corner});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].box.left, 100);
    ASSERT_EQ(out[0].rgnCount, 1u);
    EXPECT_EQ(out[0].rgnIds[0], 4);
}

// Each track keeps its own detection when a later pair is more similar than an earlier one: the
// newer track (first row) matches less well than the older one, and both stay tracked.
TEST_F(Sot_Tracker, aMoreSimilarLaterPairKeepsTheEarlierOne) {
    make(25, 1, 1000, 1);
    const SOT_RECT older{100, 100, 200, 200}, newer{400, 400, 500, 500};
    step({older});
    ASSERT_EQ(step({older}).size(), 1u);  // id 1, confirmed
    step({older, newer});
    auto out = step({older, newer});  // id 2 confirmed, at the front of the list
    ASSERT_EQ(out.size(), 2u);
    // The newer track's detection is shifted (similarity 81), the older one's exact (100).
    const SOT_RECT shifted{410, 410, 510, 510};
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        out = step({older, shifted});
        ASSERT_EQ(out.size(), 2u);
        for (const SOT_OUT_ITEM& o : out) {
            EXPECT_EQ(o.state, SOT_ST_TRACKED) << o.objId;
            EXPECT_EQ(o.box.left, o.objId == 1 ? 100 : 410) << o.objId;
        }
    }
}

}  // namespace
}  // namespace dsptest
