// The face workflow's snapshot choice called the way the face plug-in and the result thread call
// it: the snapshot gate, the decision of each snapshot mode on a track, and the output steps that
// set the send flags of a built record; and the face service's commands on the same small
// workflow, whose stand-in handle keeps the algorithm commands it takes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/workflows/workflow_fd_steps.h"
#include "platform/osa/osa.h"

namespace {

using namespace fd;

constexpr uint32_t kTrack = ZVIVS_FACE_SP_TRACK, kBest = ZVIVS_FACE_SP_BEST,
                   kSnap = ZVIVS_FACE_SP_SNAP, kLeave = ZVIVS_FACE_SP_LEAVE;

// The algorithm commands the stand-in handle of a Chooser took, in order (cleared by each
// Chooser).
std::vector<std::vector<uint8_t>> g_sent;
// The two blocks of the last regFilter command, copied while they lived.
FD_ALG_DETECT g_detect;
FD_ALG_MASKS g_masks;

// A workflow with only what the snapshot choice reads: the strategy, the rule's thresholds, the
// scene's angle filters, the product flags and the record nodes.
class Chooser {
public:
    Chooser() : o_(new Fd()), nodes_(8) {
        o_->f.magic = kMagic;
        o_->pd = &pd_;
        o_->nodes = nodes_.data();
        o_->nodeNum = static_cast<uint32_t>(nodes_.size());
        o_->fps = 5;
        OSA_mutexCreate(0, &o_->recMutex);
        g_sent.clear();
        g_detect = FD_ALG_DETECT{}, g_masks = FD_ALG_MASKS{};
    }
    ~Chooser() { OSA_mutexDelete(o_->recMutex); }
    Fd& fd() { return *o_; }
    ANLS_PD_FACE_CFG& pd() { return pd_; }

    // A command of the face service, to a plug-in that takes every algorithm command.
    int command(uint32_t tag, const std::vector<uint8_t>& body) {
        handle_.common.UpdateAlgorithmInfo = [](zvivs_common_interface_t*,
                                                zvivs_vds_algorithm_t* rec) -> int32_t {
            uint32_t size = 0;
            std::memcpy(&size, rec, sizeof size);
            const auto* b = reinterpret_cast<const uint8_t*>(rec);
            g_sent.emplace_back(b, b + size);
            const auto* regions = reinterpret_cast<const FD_ALG_REGIONS*>(rec);
            if (regions->head.code == 0x1004)
                g_detect = *regions->detect, g_masks = *regions->masks;
            return 0;
        };
        o_->alg.handle = &handle_;
        std::vector<uint8_t> cmd(sizeof(IVF_CMD_HDR), 0);
        cmd.insert(cmd.end(), body.begin(), body.end());
        auto* hdr = reinterpret_cast<IVF_CMD_HDR*>(cmd.data());
        hdr->tag = tag, hdr->bodyLen = static_cast<uint32_t>(body.size());
        return config(&o_->f, hdr);
    }
    // "SPSG" of a snapshot mode (and a snapshot limit at byte 148).
    int policy(uint32_t mode, uint16_t limit = 0) {
        std::vector<uint8_t> b(kSpsgBytes, 0);
        std::memcpy(b.data() + 4, &mode, sizeof mode);
        std::memcpy(b.data() + 148, &limit, sizeof limit);
        return command(IVF_TAG('S', 'P', 'S', 'G'), b);
    }
    // The last algorithm command of a code (empty when none was sent).
    static std::vector<uint8_t> sent(uint32_t code) {
        for (auto it = g_sent.rbegin(); it != g_sent.rend(); ++it) {
            uint32_t c = 0;
            if (it->size() >= 8) std::memcpy(&c, it->data() + 4, sizeof c);
            if (c == code) return *it;
        }
        return {};
    }

    // The mask the plug-in gets for one face on one frame (ctx may be null: no track yet).
    uint32_t ask(int action, zvivs_face_sp_ctx_t* ctx, int quality = 80, int yaw = 0,
                 int liveness = 1, uint32_t id = 7) {
        zvivs_face_sp_obj_t ob{};
        ob.obj_id = id, ob.action = action, ob.quality = quality, ob.yaw = yaw;
        ob.liveness = liveness;
        uint32_t mask = 0xFFFF;
        EXPECT_EQ(customSpCb(o_.get(), &ob, ctx, &mask), 0);
        return mask;
    }
    uint32_t usedNodes() const {
        uint32_t n = 0;
        for (const RecNode& r : nodes_) n += r.inUse;
        return n;
    }

private:
    std::unique_ptr<Fd> o_;
    ANLS_PD_FACE_CFG pd_{};
    zvivs_face_handle_t handle_{};
    std::vector<RecNode> nodes_;
};

// A face record of the result thread: its time and its faces {id, state, matches, send}.
struct Face {
    uint32_t id, state, matches;
    uint8_t send;
};
class Record {
public:
    // `stale` faces follow the record's own in its buffer, as an older record's do in a reused
    // slot.
    Record(uint64_t ms, const std::vector<Face>& faces, const std::vector<Face>& stale = {})
        : buf_(kHead + kFace * (faces.size() + stale.size()), 0) {
        FD_RZT_HEAD* h = headOf(buf_.data());
        h->faceNum = static_cast<uint32_t>(faces.size());
        std::memcpy(h->tick, &ms, sizeof ms);
        std::vector<Face> all = faces;
        all.insert(all.end(), stale.begin(), stale.end());
        for (size_t k = 0; k < all.size(); ++k) {
            FD_FACE* f = faceAt(buf_.data(), static_cast<uint32_t>(k));
            f->id = all[k].id, f->state = all[k].state, f->matchNum = all[k].matches;
            f->send = all[k].send;
        }
    }
    uint8_t* data() { return buf_.data(); }
    uint8_t sent(uint32_t k) { return faceAt(buf_.data(), k)->send; }

private:
    std::vector<uint8_t> buf_;
};

// The gate on a leaving face's track (analysis mode 1 without a limit: a leave always asks it):
// quality against the snapshot threshold, each angle filter against the angle either way, the
// liveness, and a track of quality 0 that was shot already.
TEST(Fd_SnapGate, eachRefusalAndAZeroFilterThatNeverRefuses) {
    const struct {
        const char* name;
        int quality, yaw, pitch, roll, snaps, liveness;
        uint8_t yawF, pitchF, rollF, live;
        bool pass;
    } cases[] = {
        {"passes", 60, 0, 0, 0, 0, 1, 30, 30, 30, 1, true},
        {"belowThreshold", 49, 0, 0, 0, 0, 1, 0, 0, 0, 0, false},
        {"atThreshold", 50, 0, 0, 0, 0, 1, 0, 0, 0, 0, true},
        {"yaw31", 60, 31, 0, 0, 0, 1, 30, 0, 0, 0, false},
        {"yawMinus31", 60, -31, 0, 0, 0, 1, 30, 0, 0, 0, false},
        {"yaw30", 60, 30, 0, 0, 0, 1, 30, 0, 0, 0, true},
        {"yawNoFilter", 60, 89, 0, 0, 0, 1, 0, 0, 0, 0, true},
        {"pitch", 60, 0, -21, 0, 0, 1, 0, 20, 0, 0, false},
        {"roll", 60, 0, 0, 21, 0, 1, 0, 0, 20, 0, false},
        {"notLive", 60, 0, 0, 0, 0, 2, 0, 0, 0, 1, false},
        {"notLiveUnchecked", 60, 0, 0, 0, 0, 2, 0, 0, 0, 0, true},
        {"zeroQualityShotAlready", 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, false},
        {"zeroQualityFirst", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Chooser s;
        Fd& o = s.fd();
        o.snapMode = 1, o.faceAnalysisMode = 1, o.maxSnapNum = 0xFFFF;
        o.snapThreshold = static_cast<uint8_t>(k.quality == 0 ? 0 : 50);
        o.yawFilter = k.yawF, o.pitchFilter = k.pitchF, o.rollFilter = k.rollF;
        o.livenessEnable = k.live;
        zvivs_face_sp_ctx_t c{};
        c.bestQuality = k.quality, c.yaw = k.yaw, c.pitch = k.pitch, c.roll = k.roll;
        c.snapNum = k.snaps, c.liveness = k.liveness;
        EXPECT_EQ(s.ask(3, &c), kLeave | (k.pass ? kSnap : 0u));
    }
}

// Arguments the callback cannot work with: -1; a mode beyond 10 answers -1 with a cleared mask.
TEST(Fd_SnapChoice, missingArgumentsAndAnUnknownModeAreRefused) {
    Chooser s;
    zvivs_face_sp_obj_t ob{};
    uint32_t mask = 0xFF;
    EXPECT_EQ(customSpCb(nullptr, &ob, nullptr, &mask), -1);
    EXPECT_EQ(customSpCb(&s.fd(), nullptr, nullptr, &mask), -1);
    s.fd().snapMode = 11;
    EXPECT_EQ(customSpCb(&s.fd(), &ob, nullptr, &mask), -1);
    EXPECT_EQ(mask, 0u);
    s.fd().snapMode = 10;
    EXPECT_EQ(s.ask(1, nullptr), 0u);  // a mode without a decision: no bits
}

// Mode 1: an appearing face is tracked; updates keep the best frame and the N-th counted frame
// (N = optimal time x frame rate) is shot when the gate passes; after N frames or a shot the
// track asks nothing more, and a leave only says so.
TEST(Fd_SnapChoice, modeOneShootsTheNthFrameOnceAndThenStops) {
    Chooser s;
    Fd& o = s.fd();
    o.snapMode = 1, o.optimalTime = 1, o.snapThreshold = 50;  // N = 5
    EXPECT_EQ(s.ask(1, nullptr), kTrack);
    EXPECT_EQ(s.ask(2, nullptr), kTrack);
    zvivs_face_sp_ctx_t c{};
    const int quality[5] = {60, 55, 70, 70, 65};
    const uint32_t want[5] = {kBest, 0, kBest, 0, kSnap};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.ask(2, &c, quality[i]), want[i]);
    }
    EXPECT_EQ(c.frames, 5);
    EXPECT_EQ(c.bestQuality, 70);
    EXPECT_EQ(s.ask(2, &c, 90), 0u);  // N frames counted: stopped
    EXPECT_EQ(c.frames, 5);
    EXPECT_EQ(s.ask(3, &c), kLeave);

    // A track that was shot already, or that the plug-in stopped, asks nothing more.
    zvivs_face_sp_ctx_t shot{};
    shot.snapNum = 1;
    EXPECT_EQ(s.ask(2, &shot, 90), 0u);
    zvivs_face_sp_ctx_t stopped{};
    stopped.stop = 1, stopped.frames = 4, stopped.bestQuality = 60;  // its 5th frame would shoot
    EXPECT_EQ(s.ask(4, &stopped), 0u);
    EXPECT_EQ(stopped.frames, 4);
    // Updates without a new quality count too; the gate decides on the best so far.
    zvivs_face_sp_ctx_t quiet{};
    quiet.bestQuality = 40;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.ask(4, &quiet), 0u);
    EXPECT_EQ(s.ask(4, &quiet), 0u) << "best quality 40 is below the threshold";
    EXPECT_EQ(quiet.frames, 5);
    // A leaving face whose track goes on is shot when the gate passes.
    zvivs_face_sp_ctx_t leaving{};
    leaving.bestQuality = 60, leaving.frames = 2;
    EXPECT_EQ(s.ask(3, &leaving), kLeave | kSnap);
}

// Mode 1 in face analysis mode 1 shoots every N-th frame until the snapshot limit (0 meaning 1,
// 0xFFFF none).
TEST(Fd_SnapChoice, analysisModeOneShootsEveryNthFrameUpToTheLimit) {
    const struct {
        uint16_t limit;
        int shots;
    } cases[] = {{0, 1}, {2, 2}, {0xFFFF, 4}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.limit);
        Chooser s;
        Fd& o = s.fd();
        o.snapMode = 1, o.faceAnalysisMode = 1, o.optimalTime = 1, o.fps = 2;  // N = 2
        o.maxSnapNum = k.limit;
        // No track yet: an update asks for one, others ask nothing (a leave only says so).
        EXPECT_EQ(s.ask(2, nullptr), kTrack);
        EXPECT_EQ(s.ask(4, nullptr), 0u);
        EXPECT_EQ(s.ask(3, nullptr), kLeave);
        zvivs_face_sp_ctx_t c{};
        int shots = 0;
        for (int i = 0; i < 8; ++i) {
            const uint32_t m = s.ask(i % 2 == 0 ? 2 : 4, &c, 60 + i);
            if (m & kSnap) c.snapNum++, shots++;  // the plug-in counts what it shot
        }
        EXPECT_EQ(shots, k.shots);
        // 0xFFFF is no limit at all, not one of 65535 snapshots.
        zvivs_face_sp_ctx_t many{};
        many.snapNum = 0xFFFF, many.bestQuality = 60, many.frames = 1;
        EXPECT_EQ(s.ask(4, &many) & kSnap, k.limit == 0xFFFF ? kSnap : 0u);
    }
}

// Mode 2: the fast snapshot takes a good frontal update at once (track, shoot and end); without
// it, a frame whose own quality reaches the rule's is kept and shot when it passes the gate.
TEST(Fd_SnapChoice, modeTwoFastAndByQuality) {
    const struct {
        const char* name;
        int quality, yaw;
        uint32_t want;
    } fast[] = {
        {"good", 65, 20, kTrack | kSnap | kLeave},  // 80 / 2 + 25 = 65
        {"tooLow", 64, 0, 0},
        {"turned", 90, -21, 0},
    };
    for (const auto& k : fast) {
        SCOPED_TRACE(k.name);
        Chooser s;
        s.fd().snapMode = 2, s.fd().quality = 80;
        s.pd().fastSnapEnable = 1;
        zvivs_face_sp_ctx_t c{};
        EXPECT_EQ(s.ask(2, &c, k.quality, k.yaw), k.want);
        EXPECT_EQ(s.ask(1, nullptr, 99), 0u);  // only updates
    }
    Chooser s;
    Fd& o = s.fd();
    o.snapMode = 2, o.quality = 80, o.snapThreshold = 50, o.optimalTime = 10;
    EXPECT_EQ(s.ask(1, nullptr, 85), kTrack | kBest | kSnap);
    EXPECT_EQ(s.ask(1, nullptr, 79), kTrack);
    zvivs_face_sp_ctx_t c{};
    EXPECT_EQ(s.ask(2, &c, 70), kBest);
    EXPECT_EQ(s.ask(2, &c, 82), kBest | kSnap);
    o.yawFilter = 10;
    EXPECT_EQ(s.ask(2, &c, 90, 15), kBest) << "the frame's own yaw fails the gate";
}

// Mode 3 with N = 50 (C = 10): every 5th counted frame is shot while the gate passes; a face
// that never passes is still shot on the frame that would be its node's C-th snapshot; the
// output step sends an unmatched face only once its node took C snapshots, a matched face at
// once, and a sent face's node shoots no more.
TEST(Fd_SnapChoice, modeThreeCountsSnapshotsPerNodeAndSendsOnce) {
    Chooser s;
    Fd& o = s.fd();
    o.snapMode = 3, o.optimalTime = 10;  // N = 50, C = 10
    o.snapThreshold = 50;
    EXPECT_EQ(s.ask(1, nullptr, 60, 0, 1, 7), kTrack);
    EXPECT_EQ(s.usedNodes(), 1u);
    zvivs_face_sp_ctx_t c{};
    c.bestQuality = 60;
    int shots = 0;
    for (int i = 1; i <= 20; ++i) {
        const uint32_t m = s.ask(4, &c, 60, 0, 1, 7);
        EXPECT_EQ(m & kSnap, i % 5 == 0 ? kSnap : 0u) << i;
        shots += (m & kSnap) != 0;
    }
    EXPECT_EQ(shots, 4);
    {
        Record r(1000, {{7, 2, 0, 1}});
        outputStep(&o, r.data());
        EXPECT_EQ(r.sent(0), 0) << "4 of 10 snapshots: not yet";
    }
    {
        Record r(1000, {{7, 2, 1, 1}});
        outputStep(&o, r.data());
        EXPECT_EQ(r.sent(0), 1) << "a matched face goes at once";
    }
    EXPECT_EQ(s.ask(4, &c, 60, 0, 1, 7) & kSnap, 0u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s.ask(4, &c, 60, 0, 1, 7) & kSnap, 0u) << "node done";

    // A face the gate never passes is never shot.
    Chooser t;
    Fd& p = t.fd();
    p.snapMode = 3, p.optimalTime = 10, p.snapThreshold = 50;
    EXPECT_EQ(t.ask(1, nullptr, 10, 0, 1, 9), kTrack);
    zvivs_face_sp_ctx_t low{};
    low.bestQuality = 10;
    for (int i = 1; i <= 49; ++i) EXPECT_EQ(t.ask(4, &low, 10, 0, 1, 9) & kSnap, 0u) << i;
    // Nine shots while the gate passes; the frame that makes the tenth is shot even when the gate
    // refuses it; then the output step sends the unmatched face.
    Chooser u;
    Fd& q = u.fd();
    q.snapMode = 3, q.optimalTime = 10, q.snapThreshold = 50;
    u.ask(1, nullptr, 60, 0, 1, 3);
    zvivs_face_sp_ctx_t good{};
    good.bestQuality = 60;
    int taken = 0;
    for (int i = 1; i <= 45; ++i) taken += (u.ask(4, &good, 60, 0, 1, 3) & kSnap) != 0;
    ASSERT_EQ(taken, 9);
    good.bestQuality = 10;
    for (int i = 46; i <= 49; ++i) EXPECT_EQ(u.ask(4, &good, 10, 0, 1, 3) & kSnap, 0u) << i;
    EXPECT_EQ(u.ask(4, &good, 10, 0, 1, 3) & kSnap, kSnap);  // the 50th frame, the 10th shot
    EXPECT_EQ(u.ask(4, &good, 60, 0, 1, 3), 0u);             // 5 x C frames: stopped
    Record r(2000, {{3, 2, 0, 1}});
    outputStep(&q, r.data());
    EXPECT_EQ(r.sent(0), 1);
    // Leaving: released; a later face of that id has no node and is not sent.
    Record gone(2100, {{3, 3, 0, 1}});
    outputStep(&q, gone.data());
    EXPECT_EQ(u.usedNodes(), 0u);
    Record after(2200, {{3, 2, 0, 1}});
    outputStep(&q, after.data());
    EXPECT_EQ(after.sent(0), 0);
}

// Mode 3 with N = 5 (C = 1): the one snapshot is taken on the 5th frame even when the gate
// refuses it; with N = 4 (C = 0) the output step sends no unmatched face.
TEST(Fd_SnapChoice, modeThreeWithFewFramesPerSnapshot) {
    Chooser s;
    Fd& o = s.fd();
    o.snapMode = 3, o.optimalTime = 1, o.snapThreshold = 50;  // fps 5: N = 5, C = 1
    EXPECT_EQ(s.ask(1, nullptr, 10, 0, 1, 4), kTrack);
    zvivs_face_sp_ctx_t c{};
    c.bestQuality = 10;
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.ask(4, &c, 10, 0, 1, 4) & kSnap, 0u) << i;
    EXPECT_EQ(s.ask(4, &c, 10, 0, 1, 4) & kSnap, kSnap);
    Chooser t;
    Fd& p = t.fd();
    p.snapMode = 3, p.optimalTime = 1, p.fps = 4;  // N = 4, C = 0
    EXPECT_EQ(t.ask(1, nullptr, 60, 0, 1, 6), kTrack);
    Record r(1000, {{6, 2, 0, 1}});
    outputStep(&p, r.data());
    EXPECT_EQ(r.sent(0), 0);
    Record matched(1000, {{6, 2, 1, 1}});
    outputStep(&p, matched.data());
    EXPECT_EQ(matched.sent(0), 1);
}

// Mode 3: a face whose first call is an update (its appearance went by) gets its node then, and
// is shot on its 5th counted frame like any other.
TEST(Fd_SnapChoice, modeThreeOpensTheNodeOfAFaceFirstSeenOnAnUpdate) {
    Chooser s;
    Fd& o = s.fd();
    o.snapMode = 3, o.optimalTime = 10, o.snapThreshold = 50;
    zvivs_face_sp_ctx_t c{};
    c.bestQuality = 60;
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.ask(2, &c, 60, 0, 1, 11) & kSnap, 0u) << i;
    EXPECT_EQ(s.usedNodes(), 1u);
    EXPECT_EQ(s.ask(2, &c, 60, 0, 1, 11) & kSnap, kSnap);
}

// Mode 0 without the interval sends every appearing face; with it at most one face a second: two
// faces appearing together send the first, the second on its first update once the second has
// passed; a leaving face's node goes.
TEST(Fd_SnapChoice, modeZeroSendsNewFacesAndTheIntervalOneASecond) {
    Chooser s;
    Fd& o = s.fd();
    o.snapMode = 0;
    {
        Record r(5000, {{1, 1, 0, 0}, {2, 2, 0, 1}, {3, 3, 0, 1}});
        outputStep(&o, r.data());
        EXPECT_EQ(r.sent(0), 1);
        EXPECT_EQ(r.sent(1), 0);
        EXPECT_EQ(r.sent(2), 0);
    }
    s.pd().intervalSnapEnable = 1;
    Record first(5000, {{1, 1, 0, 0}, {2, 1, 0, 0}});
    outputStep(&o, first.data());
    EXPECT_EQ(first.sent(0), 1);
    EXPECT_EQ(first.sent(1), 0);
    EXPECT_EQ(s.usedNodes(), 1u);  // the second waits in a node
    Record early(5900, {{1, 2, 0, 1}, {2, 2, 0, 1}});
    outputStep(&o, early.data());
    EXPECT_EQ(early.sent(0), 0);
    EXPECT_EQ(early.sent(1), 0);
    Record later(6100, {{1, 2, 0, 0}, {2, 2, 0, 0}});
    outputStep(&o, later.data());
    EXPECT_EQ(later.sent(0), 0);
    EXPECT_EQ(later.sent(1), 1);
    EXPECT_EQ(s.usedNodes(), 0u);
    // A waiting face that leaves gives its node back; one unseen for over 5 s loses it too.
    Record three(6200, {{4, 1, 0, 0}, {5, 1, 0, 0}});
    outputStep(&o, three.data());
    EXPECT_EQ(s.usedNodes(), 2u);
    Record leave(6300, {{4, 3, 0, 0}});
    outputStep(&o, leave.data());
    EXPECT_EQ(s.usedNodes(), 1u);
    Record quiet(11400, {});
    outputStep(&o, quiet.data());
    EXPECT_EQ(s.usedNodes(), 0u);
    // Only the record's own faces count: a waiting face's id behind them, left in the slot by an
    // older record, neither keeps its node nor is sent.
    Record wait(20000, {{5, 1, 0, 0}, {6, 1, 0, 0}});
    outputStep(&o, wait.data());
    EXPECT_EQ(wait.sent(0), 1);
    EXPECT_EQ(s.usedNodes(), 1u);  // 6 waits
    Record stale(25100, {}, {{6, 1, 0, 0}});
    outputStep(&o, stale.data());
    EXPECT_EQ(s.usedNodes(), 0u) << "6 unseen for more than 5 s";
}

// Mode 3: a leaving face whose node is not done yet is shot without asking the gate; a face
// without a node, or with a done one, is not. A track the plug-in ends (no mask) gives its node
// back, and so does a node no record has shown for more than 10 s.
TEST(Fd_SnapChoice, modeThreeLeavesAndEndedTracksGiveTheirNodesBack) {
    Chooser s;
    Fd& o = s.fd();
    o.snapMode = 3, o.optimalTime = 10, o.snapThreshold = 50;  // C = 10
    EXPECT_EQ(s.ask(1, nullptr, 10, 0, 1, 7), kTrack);
    zvivs_face_sp_ctx_t low{};
    low.bestQuality = 10, low.frames = 2;  // the gate refuses it
    EXPECT_EQ(s.ask(3, &low, 10, 0, 1, 7), kLeave | kSnap);
    EXPECT_EQ(s.ask(3, &low, 10, 0, 1, 8), kLeave) << "a face without a node";
    {
        Record r(1000, {{7, 2, 1, 1}});  // matched: sent, its node done
        outputStep(&o, r.data());
        EXPECT_EQ(r.sent(0), 1);
    }
    EXPECT_EQ(s.ask(3, &low, 10, 0, 1, 7), kLeave) << "a done node";
    zvivs_face_sp_obj_t ob{};
    ob.obj_id = 7;
    EXPECT_EQ(customSpCb(&o, &ob, &low, nullptr), 0);
    EXPECT_EQ(s.usedNodes(), 0u);

    EXPECT_EQ(s.ask(1, nullptr, 60, 0, 1, 9), kTrack);
    Record seen(50000, {{9, 2, 0, 0}});
    outputStep(&o, seen.data());
    Record quiet(60000, {});
    outputStep(&o, quiet.data());
    EXPECT_EQ(s.usedNodes(), 1u) << "10 s unseen";
    Record later(60001, {});
    outputStep(&o, later.data());
    EXPECT_EQ(s.usedNodes(), 0u) << "more than 10 s unseen";
}

// Mode 3 keeps, with the best frame's quality and angles, its word at 68 in the track's word at
// 28: the plug-in takes the snapshot of that frame.
TEST(Fd_SnapChoice, modeThreeKeepsTheBestFramesWord) {
    Chooser s;
    Fd& o = s.fd();
    o.snapMode = 3, o.optimalTime = 10, o.snapThreshold = 50;
    zvivs_face_sp_ctx_t c{};
    c.bestQuality = 60, c.word28 = 5;
    const struct {
        int quality, yaw, word;
        uint32_t best;
        int32_t keptWord, keptYaw;
    } frames[] = {
        {70, 3, 1234, kBest, 1234, 3}, {65, 9, 99, 0, 1234, 3}, {80, -4, 77, kBest, 77, -4}};
    for (const auto& k : frames) {
        SCOPED_TRACE(k.word);
        zvivs_face_sp_obj_t ob{};
        ob.obj_id = 4, ob.action = 2, ob.quality = k.quality, ob.yaw = k.yaw, ob.word68 = k.word;
        uint32_t mask = 0;
        ASSERT_EQ(customSpCb(&o, &ob, &c, &mask), 0);
        EXPECT_EQ(mask & kBest, k.best);
        EXPECT_EQ(c.word28, k.keptWord);
        EXPECT_EQ(c.yaw, k.keptYaw);
    }
}

// The snapshot policy starts modes 0 and 3 with every record node free; another mode keeps them.
TEST(Fd_SnapChoice, thePolicyOfModeZeroOrThreeFreesEveryNode) {
    const struct { uint32_t mode, left; } cases[] = {{0, 0}, {3, 0}, {1, 1}, {2, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        Chooser s;
        Fd& o = s.fd();
        o.snapMode = 3, o.optimalTime = 10;
        s.ask(1, nullptr, 60, 0, 1, 7);
        ASSERT_EQ(s.usedNodes(), 1u);
        EXPECT_EQ(s.policy(k.mode), 0);
        EXPECT_EQ(o.snapMode, k.mode);
        EXPECT_EQ(s.usedNodes(), k.left);
    }
}

// The scene command's angle filters (yaw at byte 8, pitch at 9, roll at 10) are the gate's: each
// refuses a face turned further by its own angle only.
TEST(Fd_SnapGate, theSceneCommandSetsEachAngleFilter) {
    const struct {
        const char* name;
        int yaw, pitch, roll;
        bool pass;
    } cases[] = {{"straight", 10, 20, 30, true},
                 {"yaw", 11, 0, 0, false},
                 {"pitch", 0, 21, 0, false},
                 {"roll", 0, 0, 31, false},
                 {"pitchWithinRoll", 0, 30, 0, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Chooser s;
        Fd& o = s.fd();
        std::vector<uint8_t> isce(24, 0);
        isce[8] = 10, isce[9] = 20, isce[10] = 30;
        ASSERT_EQ(s.command(IVF_TAG('I', 'S', 'C', 'E'), isce), 0);
        o.snapMode = 1, o.faceAnalysisMode = 1, o.maxSnapNum = 0xFFFF;
        zvivs_face_sp_ctx_t c{};
        c.bestQuality = 60, c.yaw = k.yaw, c.pitch = k.pitch, c.roll = k.roll;
        EXPECT_EQ(s.ask(3, &c), kLeave | (k.pass ? kSnap : 0u));
    }
}

// The rule's face sizes reach the plug-in as its size filter, the smallest first.
TEST(Fd_SnapChoice, theRuleSendsItsFaceSizesSmallestFirst) {
    Chooser s;
    std::vector<uint8_t> iset(64, 0);
    const uint32_t fmin = 24, fmax = 300;
    std::memcpy(iset.data(), &fmin, 4), std::memcpy(iset.data() + 4, &fmax, 4);
    ASSERT_EQ(s.command(IVF_TAG('I', 'S', 'E', 'T'), iset), 0);
    const std::vector<uint8_t> sz = Chooser::sent(0x1003);
    ASSERT_EQ(sz.size(), 128u);
    uint32_t w[2] = {};
    std::memcpy(w, sz.data() + 8, sizeof w);
    EXPECT_EQ(w[0], fmin);
    EXPECT_EQ(w[1], fmax);
}

// The snapshot limit of the policy (byte 148) is the one analysis mode 1 stops at.
TEST(Fd_SnapChoice, thePolicysSnapshotLimitStopsAnalysisModeOne) {
    const struct {
        uint16_t limit;
        bool shoots;
    } cases[] = {{2, true}, {1, false}, {0, false}, {0xFFFF, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.limit);
        Chooser s;
        Fd& o = s.fd();
        o.faceAnalysisMode = 1;
        ASSERT_EQ(s.policy(1, k.limit), 0);
        o.optimalTime = 1, o.fps = 1;  // N = 1
        zvivs_face_sp_ctx_t c{};
        c.bestQuality = 60, c.snapNum = 1;  // one snapshot taken
        EXPECT_EQ(s.ask(4, &c), k.shoots ? kSnap : 0u);
    }
}

// "ISCN"'s regions reach the plug-in as regFilter's blocks, each point as its x, then its y.
TEST(Fd_SnapChoice, theRegionsReachThePlugInPointByPoint) {
    Chooser s;
    std::vector<uint8_t> iscn(sizeof(FD_ISCN_BODY), 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(iscn.data() + at, &v, 4); };
    put(28, 1), put(32, 3);  // one mask region of three points
    const uint32_t mask[6] = {10, 20, 30, 40, 50, 60}, det[4] = {100, 200, 300, 400};
    for (int i = 0; i < 6; ++i) put(36 + 4 * i, mask[i]);
    put(2472, 2);
    for (int i = 0; i < 4; ++i) put(2476 + 4 * i, det[i]);
    ASSERT_EQ(s.command(IVF_TAG('I', 'S', 'C', 'N'), iscn), 0);
    ASSERT_EQ(Chooser::sent(0x1004).size(), 128u);
    EXPECT_EQ(g_detect.regionNum, 1u);
    ASSERT_EQ(g_detect.pointNum, 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(g_detect.points[i].x, det[2 * i]) << i;
        EXPECT_EQ(g_detect.points[i].y, det[2 * i + 1]) << i;
    }
    ASSERT_EQ(g_masks.regionNum, 1u);
    ASSERT_EQ(g_masks.regions[0].pointNum, 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_masks.regions[0].points[i].x, mask[2 * i]) << i;
        EXPECT_EQ(g_masks.regions[0].points[i].y, mask[2 * i + 1]) << i;
    }
}

}  // namespace
