/*
 * Tracks boxes with a constant-velocity Kalman filter and greedy IoU matching, keeping its state
 * in tracks_ between calls of update. Each call moves every track one frame ahead, matches the
 * predicted boxes with the detections in three stages, corrects the matched tracks, ages or drops
 * the others and starts new ones from strong detections left over. Calls must therefore come in
 * frame order, one for each frame, even when a frame has no detections.
 */
#include "plugins/ivs/tracker/test/mot_peer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace mottest {

namespace {

// The box (10, 20) to (50, 120) gives centre 30, 70, ratio 0.4 and height 100. A box without
// height gets ratio 0 instead of a division by zero.
void toXyah(const Box& b, double z[4]) {
    const double w = b.x1 - b.x0, h = b.y1 - b.y0;
    z[0] = (b.x0 + b.x1) / 2;
    z[1] = (b.y0 + b.y1) / 2;
    z[2] = h > 0 ? w / h : 0;
    z[3] = h;
}

Box fromXyah(const double* x) {
    const double w = x[2] * x[3], h = x[3];
    return {static_cast<float>(x[0] - w / 2), static_cast<float>(x[1] - h / 2),
            static_cast<float>(x[0] + w / 2), static_cast<float>(x[1] + h / 2)};
}

// 4x4 inverse by Gauss-Jordan with partial pivoting.
bool inv4(double a[4][4], double out[4][4]) {
    double m[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) m[i][j] = j < 4 ? a[i][j] : (j - 4 == i ? 1 : 0);
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
        // The pivot is the largest entry left in its column, so a tiny one means the matrix is
        // singular to working precision; out is then untouched.
        if (std::fabs(m[p][c]) < 1e-12) return false;
        for (int j = 0; j < 8; ++j) std::swap(m[c][j], m[p][j]);
        double d = m[c][c];
        for (int j = 0; j < 8; ++j) m[c][j] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                // The factor is copied first because the loop overwrites m[r][c] with zero on its
                // way.
                double f = m[r][c];
                for (int j = 0; j < 8; ++j) m[r][j] -= f * m[c][j];
            }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = m[i][j + 4];
    return true;
}

// Noise deviations as fractions of the box height: at height 100 a position gets 5 and a velocity
// 0.625.
constexpr double kPos = 1.0 / 20, kVel = 1.0 / 160;

}  // namespace

ByteTrackLike::ByteTrackLike(float high, float low, float new_thresh, int buffer)
    : high_(high), low_(low), new_thresh_(new_thresh), buffer_(buffer) {}

std::vector<Hyp> ByteTrackLike::update(const std::vector<Det>& dets) {
    // Predict.
    for (Track& t : tracks_) {
        const double h = t.x[3];
        double q[8] = {kPos * h, kPos * h, 1e-2, kPos * h, kVel * h, kVel * h, 1e-5, kVel * h};
        double nx[8];
        for (int i = 0; i < 4; ++i) {
            nx[i] = t.x[i] + t.x[i + 4];
            nx[i + 4] = t.x[i + 4];
        }
        std::memcpy(t.x, nx, sizeof(nx));
        double FP[8][8], P2[8][8];
        // Computes F P F^T without full products: F only adds each velocity row to its position
        // row, and the next loop does the same with the columns.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) FP[i][j] = t.P[i][j] + (i < 4 ? t.P[i + 4][j] : 0);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) P2[i][j] = FP[i][j] + (j < 4 ? FP[i][j + 4] : 0);
        for (int i = 0; i < 8; ++i) P2[i][i] += q[i] * q[i];
        std::memcpy(t.P, P2, sizeof(P2));
    }
    auto correct = [](Track& t, const Box& b) {
        double z[4];
        toXyah(b, z);
        const double h = t.x[3];
        double r[4] = {kPos * h, kPos * h, 1e-1, kPos * h};
        double S[4][4], Si[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) S[i][j] = t.P[i][j] + (i == j ? r[i] * r[i] : 0);
        // A singular S leaves the track at its prediction.
        if (!inv4(S, Si)) return;
        double K[8][4];
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += t.P[i][k] * Si[k][j];
                K[i][j] = s;
            }
        // The innovation is taken in full before x changes, since the update below would otherwise
        // feed back into it.
        double y[4];
        for (int i = 0; i < 4; ++i) y[i] = z[i] - t.x[i];
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) t.x[i] += K[i][j] * y[j];
        double P2[8][8];
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                double s = 0;
                for (int k = 0; k < 4; ++k) s += K[i][k] * t.P[k][j];
                P2[i][j] = t.P[i][j] - s;
            }
        std::memcpy(t.P, P2, sizeof(P2));
    };
    // Pairs are taken by falling IoU, each track and detection at most once, and minIou itself
    // does not qualify. Both index lists shrink to what stayed unmatched, which is how one stage
    // hands its leftovers to the next.
    auto greedy = [&](std::vector<size_t>& tidx, std::vector<size_t>& didx, float minIou,
                      std::vector<std::pair<size_t, size_t>>& out) {
        struct C {
            float v;
            size_t t, d;
        };
        std::vector<C> c;
        for (size_t a = 0; a < tidx.size(); ++a)
            for (size_t b = 0; b < didx.size(); ++b) {
                float v = boxIou(fromXyah(tracks_[tidx[a]].x), dets[didx[b]].box);
                if (v > minIou) c.push_back({v, a, b});
            }
        std::sort(c.begin(), c.end(), [](const C& x, const C& y) { return x.v > y.v; });
        std::vector<char> ut(tidx.size()), ud(didx.size());
        for (const C& x : c) {
            if (ut[x.t] || ud[x.d]) continue;
            ut[x.t] = ud[x.d] = 1;
            out.push_back({tidx[x.t], didx[x.d]});
        }
        std::vector<size_t> rt, rd;
        for (size_t a = 0; a < tidx.size(); ++a)
            if (!ut[a]) rt.push_back(tidx[a]);
        for (size_t b = 0; b < didx.size(); ++b)
            if (!ud[b]) rd.push_back(didx[b]);
        tidx.swap(rt);
        didx.swap(rd);
    };
    std::vector<size_t> high, lowd, confirmed, unconfirmed;
    for (size_t i = 0; i < dets.size(); ++i) {
        if (dets[i].score >= high_) {
            high.push_back(i);
        } else if (dets[i].score > low_) {
            lowd.push_back(i);
        }
    }
    for (size_t i = 0; i < tracks_.size(); ++i)
        (tracks_[i].confirmed ? confirmed : unconfirmed).push_back(i);
    std::vector<std::pair<size_t, size_t>> m1, m2, m3;
    // Confirmed tracks choose first among strong detections, then try the weak ones at a stricter
    // overlap. Unconfirmed tracks see only strong detections that remain. All stages compare
    // predicted boxes, as corrections come afterwards.
    greedy(confirmed, high, 0.2f, m1);
    greedy(confirmed, lowd, 0.5f, m2);
    greedy(unconfirmed, high, 0.3f, m3);
    std::vector<char> matched(tracks_.size(), 0);
    for (auto* m : {&m1, &m2, &m3})
        for (auto& p : *m) {
            correct(tracks_[p.first], dets[p.second].box);
            tracks_[p.first].lost = 0;
            ++tracks_[p.first].hits;
            tracks_[p.first].confirmed = true;
            matched[p.first] = 1;
        }
    std::vector<Track> keep;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        Track& t = tracks_[i];
        if (!matched[i]) {
            ++t.lost;
            // An unconfirmed track goes at its first miss. With a buffer of 30 a confirmed one
            // survives 30 misses in a row and goes at the 31st.
            if (!t.confirmed || t.lost > buffer_) continue;
        }
        keep.push_back(t);
    }
    std::vector<char> fresh(keep.size(), 0);
    for (size_t i = 0; i < keep.size(); ++i) fresh[i] = keep[i].lost == 0;
    // By now high holds only unmatched detections. With the default thresholds a score of 0.65 can
    // continue a track but not start one.
    for (size_t d : high) {
        if (dets[d].score < new_thresh_) continue;
        // Value initialisation zeroes the velocities, the off-diagonal covariance and the lost
        // count.
        Track t{};
        double z[4];
        toXyah(dets[d].box, z);
        for (int i = 0; i < 4; ++i) t.x[i] = z[i];
        const double h = z[3];
        double sd[8] = {2 * kPos * h,  2 * kPos * h,  1e-2, 2 * kPos * h,
                        10 * kVel * h, 10 * kVel * h, 1e-5, 10 * kVel * h};
        for (int i = 0; i < 8; ++i) t.P[i][i] = sd[i] * sd[i];
        t.id = next_id_++;
        t.confirmed = false;
        t.hits = 1;
        keep.push_back(t);
        fresh.push_back(0);
    }
    tracks_.swap(keep);
    std::vector<Hyp> out;
    // Only confirmed tracks matched in this frame are reported, so a new track first appears with
    // its second detection.
    for (size_t i = 0; i < tracks_.size(); ++i)
        if (fresh[i] && tracks_[i].confirmed)
            out.push_back({tracks_[i].id, fromXyah(tracks_[i].x)});
    return out;
}

}  // namespace mottest
