/*
 * Scores tracks against truth in two ways over the same boxes. Within a frame, a greedy IoU
 * pairing decides the matches, and a truth id paired with another hypothesis id than at its last
 * match counts as a switch. Over the whole scene, the meetings of truth ids and hypothesis ids are
 * counted, and a one-to-one assignment of ids picks the pairs behind IDF1. Both use boxIou with a
 * cut of 0.5, while the crossing count reads the truth alone.
 */
#include "plugins/ivs/tracker/test/mot_score.h"

#include <algorithm>
#include <map>
#include <utility>

namespace mottest {

// Edges are plain coordinates with no extra pixel: (0, 0)-(10, 10) and (5, 0)-(15, 10) share 50 of
// a union of 150, so 0.333. Boxes that only touch give 0.
float boxIou(const Box& a, const Box& b) {
    float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    float h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    if (w <= 0 || h <= 0) return 0;
    float i = w * h;
    float u = (a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - i;
    return u > 0 ? i / u : 0;
}

namespace {

// Maximum-weight assignment (Hungarian on a square cost matrix of negated weights).
long long maxAssignment(const std::vector<std::vector<int>>& w) {
    const size_t n = w.size();
    if (n == 0) return 0;
    const size_t m = w[0].size();
    // Rows and columns beyond the real table keep cost 0, so a surplus id on either side is paired
    // with padding and adds nothing.
    const size_t N = std::max(n, m);
    std::vector<std::vector<long long>> a(N + 1, std::vector<long long>(N + 1, 0));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < m; ++j) a[i + 1][j + 1] = -w[i][j];
    const long long INF = (1LL << 60);
    std::vector<long long> u(N + 1), v(N + 1);
    std::vector<size_t> p(N + 1), way(N + 1);
    for (size_t i = 1; i <= N; ++i) {
        p[0] = i;
        size_t j0 = 0;
        std::vector<long long> minv(N + 1, INF);
        std::vector<char> used(N + 1, 0);
        // Grows a cheapest alternating path from row i, entered through the dummy column 0, until
        // it reaches a column no row holds.
        do {
            used[j0] = 1;
            size_t i0 = p[j0], j1 = 0;
            long long delta = INF;
            for (size_t j = 1; j <= N; ++j)
                if (!used[j]) {
                    long long cur = a[i0][j] - u[i0] - v[j];
                    if (cur < minv[j]) {
                        minv[j] = cur;
                        way[j] = j0;
                    }
                    if (minv[j] < delta) {
                        delta = minv[j];
                        j1 = j;
                    }
                }
            // Shifting the potentials by delta keeps the reduced costs non-negative and those of
            // the assigned pairs at zero, which the next row's search relies on.
            for (size_t j = 0; j <= N; ++j) {
                if (used[j]) {
                    u[p[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        // Walks the path back to column 0, moving each row on it one column along, so that row i
        // gets a place and no earlier row loses its own.
        do {
            size_t j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0);
    }
    long long total = 0;
    for (size_t j = 1; j <= N; ++j)
        if (p[j] >= 1 && p[j] <= n && j <= m) total += w[p[j] - 1][j - 1];
    return total;
}

// Per-frame matching of truth to hypotheses: greedy on IoU >= 0.5, largest first.
std::vector<std::pair<int, int>> frameMatches(const Frame& f, const std::vector<Hyp>& h) {
    struct C {
        float v;
        size_t t, k;
    };
    std::vector<C> c;
    for (size_t t = 0; t < f.truth.size(); ++t)
        for (size_t k = 0; k < h.size(); ++k) {
            float v = boxIou(f.truth[t].box, h[k].box);
            if (v >= 0.5f) c.push_back({v, t, k});
        }
    // The best overlap is taken first, even at the cost of a match: with truth 1 on A 0.9 and B
    // 0.6, and truth 2 on A 0.8 only, 1-A wins and truth 2 stays unmatched.
    std::sort(c.begin(), c.end(), [](const C& a, const C& b) { return a.v > b.v; });
    std::vector<char> ut(f.truth.size()), uh(h.size());
    std::vector<std::pair<int, int>> out;
    for (const C& x : c) {
        if (ut[x.t] || uh[x.k]) continue;
        ut[x.t] = uh[x.k] = 1;
        out.push_back({f.truth[x.t].id, h[x.k].id});
    }
    return out;
}

}  // namespace

Score scoreTracks(const std::vector<Frame>& scene, const std::vector<std::vector<Hyp>>& hyps) {
    Score s;
    std::map<int, int> lastHyp;
    std::map<int, size_t> gi, hi;
    std::map<std::pair<int, int>, int> both;
    int hypTotal = 0;
    for (size_t f = 0; f < scene.size() && f < hyps.size(); ++f) {
        s.gt += static_cast<int>(scene[f].truth.size());
        hypTotal += static_cast<int>(hyps[f].size());
        for (const auto& m : frameMatches(scene[f], hyps[f])) {
            ++s.matches;
            // The last id survives frames without a match, so A, a gap, then B is one switch.
            auto it = lastHyp.find(m.first);
            if (it != lastHyp.end() && it->second != m.second) ++s.switches;
            lastHyp[m.first] = m.second;
        }
        // Counts pairs at the cut whether or not the greedy pairing chose them, as the assignment
        // must weigh all candidate ids over the whole scene.
        for (const Truth& t : scene[f].truth)
            for (const Hyp& h : hyps[f])
                if (boxIou(t.box, h.box) >= 0.5f) ++both[{t.id, h.id}];
        // An id seen for the first time gets the next free index; emplace leaves a known id's
        // index alone.
        for (const Truth& t : scene[f].truth) gi.emplace(t.id, gi.size());
        for (const Hyp& h : hyps[f]) hi.emplace(h.id, hi.size());
    }
    std::vector<std::vector<int>> w(gi.size(), std::vector<int>(hi.size(), 0));
    for (const auto& b : both) w[gi[b.first.first]][hi[b.first.second]] = b.second;
    s.id_tp = static_cast<int>(maxAssignment(w));
    // With 10 truth boxes, 8 hypotheses and id_tp 6 this is 12 / 18 = 0.667.
    s.idf1 = (s.gt + hypTotal) > 0 ? 2.0 * s.id_tp / (s.gt + hypTotal) : 0.0;
    return s;
}

int crossings(const std::vector<Frame>& scene) {
    struct Span {
        float first_dx = 0, last_dx = 0;
    };
    std::map<std::pair<int, int>, Span> spans;
    for (const Frame& f : scene)
        for (size_t a = 0; a < f.truth.size(); ++a)
            for (size_t b = a + 1; b < f.truth.size(); ++b) {
                const Truth* p = &f.truth[a];
                const Truth* q = &f.truth[b];
                // Ordering the pair by id keeps the sign of dx comparable when the truth lists
                // people in another order.
                if (p->id > q->id) std::swap(p, q);
                if (boxIou(p->box, q->box) <= 0) continue;
                const float dx = (p->box.x0 + p->box.x1) - (q->box.x0 + q->box.x1);
                auto it = spans.find({p->id, q->id});
                if (it == spans.end()) {
                    spans[{p->id, q->id}] = Span{dx, dx};
                } else {
                    it->second.last_dx = dx;
                }
            }
    int n = 0;
    // Only the first and last overlapping frames count, even with gaps between them, so a pair
    // that overlaps in a single frame is no crossing.
    for (const auto& s : spans) n += (s.second.first_dx < 0) != (s.second.last_dx < 0);
    return n;
}

int switchesOf(const std::vector<Frame>& scene, const std::vector<std::vector<Hyp>>& hyps,
               int truth_id, int from, int to) {
    int last = -1, sw = 0;
    for (int f = 0; f < static_cast<int>(scene.size()) && f < static_cast<int>(hyps.size()); ++f)
        for (const auto& m :
             frameMatches(scene[static_cast<size_t>(f)], hyps[static_cast<size_t>(f)])) {
            if (m.first != truth_id) continue;
            // Matches before the window still set `last`, so a change that falls on frame `from`
            // itself is counted.
            if (last >= 0 && last != m.second && f >= from && f < to) ++sw;
            last = m.second;
        }
    return sw;
}

}  // namespace mottest
