// Contour finding of the portable unit: a border-following scanner after Suzuki and Abe over a
// zero-framed binary copy of the image, with the retrieval modes' nesting and the approximations
// (all points, direction changes, Teh-Chin dominant points). The copy, the contour records and
// their points live in one block of the call: when a scan needs more room the block doubles and
// the scan starts again; the block is freed before the call returns.
#define KV_SOURCE_NAME "src/algutils/acc_unit/c/Contours_c"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "plugins/common/kernels/AlgUtilsCKernels.h"
#include "plugins/common/kernels/KernelCommon.h"
#include "plugins/common/kernels/src/KernelRows.h"

namespace {

using kvkern::Plane;

// Codes run counter-clockwise on the screen, with y downwards: 0 is right, 2 up, 4 left, 6 down.
// codeOf and the deltas in trace share this numbering, so all three must change together.
constexpr int kCodeDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kCodeDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

struct Point {
    int32_t x, y;
};

// Links are record indices and -1 ends a list. The rectangle is in work coordinates, which are one
// more than image coordinates because of the frame.
struct Info {
    int32_t firstPoint, count;
    int32_t parent;      // -1: the top level
    int32_t firstChild;  // -1: none
    int32_t next;        // next contour of the same level
    int32_t tableNext;   // next contour registered under the same marker
    int32_t rx, ry, rw, rh;
    int32_t isHole;
};

// Points grow from the start of the area, contour records from its end.
class Store {
public:
    Store(uint8_t* base, size_t bytes) : m_base(base), m_bytes(bytes) {}
    bool full() const { return m_full; }
    int32_t pointCount() const { return m_points; }
    int32_t infoCount() const { return m_infos; }
    Point* points() { return reinterpret_cast<Point*>(m_base); }
    // Record i lies i + 1 records below the end of the area, so its address depends only on i and
    // a reference stays valid while points and further records are added.
    Info& info(int32_t i) {
        return reinterpret_cast<Info*>(m_base + m_bytes)[-1 - static_cast<ptrdiff_t>(i)];
    }
    size_t freeBytes() const {
        const size_t used = static_cast<size_t>(m_points) * sizeof(Point) +
                            static_cast<size_t>(m_infos) * sizeof(Info);
        return used < m_bytes ? m_bytes - used : 0;
    }
    // A push without room only raises m_full and drops the point; full() is tested later, which
    // lets trace run its loop without a check at each pixel.
    void push(int32_t x, int32_t y) {
        if (freeBytes() < sizeof(Point)) {
            m_full = true;
            return;
        }
        points()[m_points++] = {x, y};
    }
    void truncatePoints(int32_t n) { m_points = n; }
    int32_t addInfo() {
        if (freeBytes() < sizeof(Info)) {
            m_full = true;
            return -1;
        }
        return m_infos++;
    }
    // Room above the points for temporary records of `bytes`.
    uint8_t* temporary(size_t bytes) {
        // The 16 spare bytes cover the rounding up to 8, which moves the start by at most 7. The
        // space is not reserved: the next push or addInfo may write over it.
        if (freeBytes() < bytes + 16) {
            m_full = true;
            return nullptr;
        }
        uintptr_t p =
            reinterpret_cast<uintptr_t>(m_base + static_cast<size_t>(m_points) * sizeof(Point));
        p = (p + 7) & ~static_cast<uintptr_t>(7);
        return reinterpret_cast<uint8_t*>(p);
    }
    void setFull() { m_full = true; }

private:
    uint8_t* m_base;
    size_t m_bytes;
    int32_t m_points = 0;
    int32_t m_infos = 0;
    bool m_full = false;
};

struct Record {
    Point pt;
    int32_t k;
    int32_t s;
    Record* next;
};

// Inverse of kCodeDx and kCodeDy: dx = 1, dy = -1 reads table[0][2], code 1. Both steps must lie
// in -1..1, and two equal points give -1.
inline int codeOf(int dx, int dy) {
    static const int8_t table[3][3] = {{3, 2, 1}, {4, -1, 0}, {5, 6, 7}};  // [dy + 1][dx + 1]
    return table[dy + 1][dx + 1];
}

inline int32_t floatBits(float f) {
    int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

// Teh-Chin dominant points of a closed chain whose points p_0..p_(len-1) are pts (p_0 the
// origin); writes the kept points over pts and returns their count.
int32_t tehChin(Point* pts, int32_t len, bool kcos, Record* array) {
    // Indexed by the code difference plus 7, this gives the turn in steps of 45 degrees, at most
    // 4. From code 7 to code 0 the difference is -7, entry 0, and the turn is 1, not 7.
    static const int absDiff[15] = {1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1};
    if (len <= 1) return len;
    // Successive points must be 8-neighbours to have a code, which is why trace stores every
    // border pixel for the Teh-Chin methods. The last point is joined to the first.
    auto code = [&](int32_t i) {
        const Point& a = pts[i];
        const Point& b = pts[i + 1 == len ? 0 : i + 1];
        return codeOf(b.x - a.x, b.y - a.y);
    };
    Record temp{};
    temp.next = nullptr;
    Record* current = &temp;
    int prevCode = code(len - 1);
    for (int32_t i = 0; i < len; ++i) {
        const int c = code(i);
        const int s = absDiff[c - prevCode + 7];
        prevCode = c;
        array[i].pt = pts[i];
        array[i].s = s;
        array[i].k = 0;
        array[i].next = nullptr;
        if (s != 0) current = current->next = array + i;
    }
    current->next = nullptr;
    if (!temp.next) {
        // A chain without curvature (not produced by a closed border) keeps its origin.
        return 1;
    }
    auto wrapIndex = [len](int32_t i) { return i < 0 ? i + len : (i >= len ? i - len : i); };

    // Region of support, and the k-cosine curvature where asked.
    for (current = temp.next; current; current = current->next) {
        const int32_t i = static_cast<int32_t>(current - array);
        const Point pt0 = array[i].pt;
        int32_t k = 1, l = 0, dNum = 0;
        for (;; ++k) {
            if (k > len) break;
            const int32_t i1 = wrapIndex(i - k), i2 = wrapIndex(i + k);
            const int32_t dx = array[i2].pt.x - array[i1].pt.x,
                          dy = array[i2].pt.y - array[i1].pt.y;
            const int32_t lk = dx * dx + dy * dy;
            const int32_t dkNum = (pt0.x - array[i1].pt.x) * dy - (pt0.y - array[i1].pt.y) * dx;
            // lk is the squared chord from p_(i-k) to p_(i+k) and dkNum a cross product with it,
            // so f compares dNum / l with dkNum / lk without dividing. Growth stops when the chord
            // no longer lengthens or, for a positive dNum, when dNum / l is not above dkNum / lk;
            // a negative dNum mirrors this.
            const float f =
                static_cast<float>(static_cast<double>(dNum) * lk - static_cast<double>(dkNum) * l);
            const int32_t fi = floatBits(f);
            if (k > 1 && (l >= lk || (dNum > 0 && fi <= 0) || (dNum < 0 && fi >= 0))) break;
            dNum = dkNum;
            l = lk;
        }
        current->k = --k;
        if (kcos) {
            int32_t s = 0;
            // Starting from the full support, j shrinks while the cosine between the two arms
            // rises, so s ends at the first peak. A sharper corner has a larger cosine: a straight
            // line gives -1, a right angle 0.
            for (int32_t j = k; j > 0; --j) {
                const int32_t i1 = wrapIndex(i - j), i2 = wrapIndex(i + j);
                const int32_t dx1 = array[i1].pt.x - pt0.x, dy1 = array[i1].pt.y - pt0.y;
                const int32_t dx2 = array[i2].pt.x - pt0.x, dy2 = array[i2].pt.y - pt0.y;
                if ((dx1 | dy1) == 0 || (dx2 | dy2) == 0) break;
                double num = static_cast<double>(dx1) * dx2 + static_cast<double>(dy1) * dy2;
                num = static_cast<float>(
                    num /
                    std::sqrt((static_cast<double>(dx1) * dx1 + static_cast<double>(dy1) * dy1) *
                              (static_cast<double>(dx2) * dx2 + static_cast<double>(dy2) * dy2)));
                // Adding 1.1 moves the cosine from -1..1 to about 0.1..2.1. The floats are then
                // positive, and their bit patterns order as integers just as the values do.
                const int32_t sk = floatBits(static_cast<float>(num + 1.1));
                if (j < k && sk <= s) break;
                s = sk;
            }
            current->s = s;
        }
    }

    // Non-maximum suppression over the region of support.
    Record* prev = &temp;
    for (current = temp.next; current; current = current->next) {
        // Neighbours up to half the support away are compared on both sides; with k = 1 the range
        // is empty and the point is left to the next pass. Only a larger s removes a point, so
        // equal neighbours do not suppress each other.
        const int32_t k2 = current->k >> 1;
        const int32_t s = current->s;
        const int32_t i = static_cast<int32_t>(current - array);
        int32_t j = 1;
        for (; j <= k2; ++j) {
            if (array[wrapIndex(i - j)].s > s) break;
            if (array[wrapIndex(i + j)].s > s) break;
        }
        if (j <= k2) {
            prev->next = current->next;
            current->s = 0;
        } else {
            prev = current;
        }
    }

    // Points with a support of one that are not above both neighbours.
    prev = &temp;
    for (current = temp.next; current; current = current->next) {
        if (current->k == 1) {
            const int32_t s = current->s;
            const int32_t i = static_cast<int32_t>(current - array);
            if (s <= array[wrapIndex(i - 1)].s || s <= array[wrapIndex(i + 1)].s) {
                prev->next = current->next;
                current->s = 0;
            } else {
                prev = current;
            }
        } else {
            prev = current;
        }
    }

    if (!kcos && temp.next) {
        // Clean-up of adjacent survivors.
        bool done = false;
        // Both ends of the array survive, so a run of survivors crosses the origin, and the walk
        // below does not wrap. With len = 10 and survivors 0, 1, 2, 8 and 9, i1 ends at 2 and i2
        // at 8: the list then goes from 2 to 8, and the points between them across the origin are
        // dropped.
        if (array[0].s != 0 && array[len - 1].s != 0) {
            int32_t i1 = 1;
            for (; i1 < len && array[i1].s != 0; ++i1) array[i1 - 1].s = 0;
            if (i1 == len) {
                done = true;
            } else {
                --i1;
                int32_t i2 = len - 2;
                for (; i2 > 0 && array[i2].s != 0; --i2) {
                    array[i2].next = nullptr;
                    array[i2 + 1].s = 0;
                }
                ++i2;
                // Here the run is just the last point and the origin. Copying the origin to
                // array[len] makes the two adjacent in memory, so the walk sees a pair; this is
                // why the caller provides len + 1 records.
                if (i1 == 0 && i2 == len - 1) {
                    i1 = static_cast<int32_t>(array[0].next - array);
                    array[len] = array[0];
                    array[len].next = nullptr;
                    array[len - 1].next = array + len;
                }
                temp.next = array + i1;
            }
        }
        if (!done) {
            current = temp.next;
            Record* first = &temp;
            prev = &temp;
            int count = 1;
            while (current) {
                if (!current->next || current->next - current != 1) {
                    if (count >= 2) {
                        if (count == 2) {
                            const int32_t s1 = prev->s, s2 = current->s;
                            if (s1 > s2 || (s1 == s2 && prev->k <= current->k))
                                prev->next = current->next;
                            else
                                first->next = current;
                        } else {
                            // Longer runs keep only their ends: for 4, 5, 6, 7, first->next is
                            // record 4 and its next becomes record 7.
                            first->next->next = current;
                        }
                    }
                    first = current;
                    count = 1;
                } else {
                    ++count;
                }
                prev = current;
                current = current->next;
            }
        }
    }

    int32_t n = 0;
    for (current = temp.next; current; current = current->next) pts[n++] = current->pt;
    return n;
}

// width and height are exclusive bounds, one above the image's columns and rows. The scan writes
// to img: 0 is background, 1 untouched foreground, and other values mark borders already followed.
struct Scan {
    int8_t* img;  // the framed copy: (rows + 2) x (cols + 2)
    int step;
    int width, height;  // scanned columns and rows: 1..cols, 1..rows
    int mode, method;
};

// Follows one border from i0 = (x0, y0) and records its points; the contour's bounding rectangle
// (work coordinates) covers every visited pixel.
void trace(const Scan& sc, int x0, int y0, bool hole, int8_t nbd, Store& store, Info& info) {
    const int step = sc.step;
    const int deltas[16] = {1, -step + 1, -step, -step - 1, -1, step - 1, step, step + 1,
                            1, -step + 1, -step, -step - 1, -1, step - 1, step, step + 1};
    int8_t* i0 = sc.img + static_cast<ptrdiff_t>(y0) * step + x0;
    int8_t* i1 = i0;
    // The search begins at the side known to be 0, the right neighbour for a hole and the left one
    // for an outer border, and turns clockwise. Coming back to that side means the pixel has no
    // foreground neighbour.
    int s = hole ? 0 : 4, sEnd = s;
    do {
        s = (s - 1) & 7;
        i1 = i0 + deltas[s];
    } while (*i1 == 0 && s != sEnd);
    // The top bit makes the marker negative. scanImage starts a hole only after a value of at
    // least 1, so a pixel marked this way does not start one again.
    const int8_t right = static_cast<int8_t>(nbd | 0x80);
    const int32_t start = store.pointCount();
    int px = x0, py = y0, minx = x0, maxx = x0, miny = y0, maxy = y0;
    const bool single = s == sEnd;
    if (single) {
        *i0 = right;
        store.push(px, py);
    } else {
        int8_t* i3 = i0;
        int8_t* i4 = i0;
        // Opposite of the direction to i1, which is the direction in which the border finally
        // comes back to its origin. The simple approximation therefore stores the origin only if
        // the border bends there.
        int prevS = s ^ 4;
        const bool simple = sc.method == ZVIVS_ALG_UTILS_CONTOUR_APPROX_SIMPLE;
        for (;;) {
            sEnd = s;
            while (s < 15) {
                i4 = i3 + deltas[++s];
                if (*i4 != 0) break;
            }
            s &= 7;
            // True when the search went past code 0 and found the right neighbour empty. From sEnd
            // = 6 it tries 7, 8, 9; stopping at 9 gives s = 1, and 0 < 6 holds. Stopping at 8
            // gives s = 0, and s - 1 wraps to the largest unsigned value, so the test fails.
            // Otherwise only an untouched pixel is marked, which keeps the markers of earlier
            // borders.
            if (static_cast<unsigned>(s - 1) < static_cast<unsigned>(sEnd))
                *i3 = right;
            else if (*i3 == 1)
                *i3 = nbd;
            if (!simple || s != prevS) store.push(px, py);
            prevS = s;
            minx = std::min(minx, px), maxx = std::max(maxx, px);
            miny = std::min(miny, py), maxy = std::max(maxy, py);
            px += kCodeDx[s];
            py += kCodeDy[s];
            // Reaching the origin is not enough to stop, because a border can pass through it more
            // than once; the pixel just left must also be i1, the neighbour found at the start.
            if (i4 == i0 && i3 == i1) break;
            i3 = i4;
            s = (s + 4) & 7;
        }
    }
    info.firstPoint = start;
    info.count = store.pointCount() - start;
    info.rx = minx;
    info.ry = miny;
    info.rw = maxx - minx + 1;
    info.rh = maxy - miny + 1;
    if (store.full()) return;
    if (sc.method == ZVIVS_ALG_UTILS_CONTOUR_APPROX_TC89_L1 ||
        sc.method == ZVIVS_ALG_UTILS_CONTOUR_APPROX_TC89_KCOS) {
        // A single-pixel border has no chain: its origin is its point.
        if (single) return;
        const int32_t len = info.count;
        auto* records = reinterpret_cast<Record*>(
            store.temporary((static_cast<size_t>(len) + 1) * sizeof(Record)));
        if (!records) return;
        info.count = tehChin(store.points() + start, len,
                             sc.method == ZVIVS_ALG_UTILS_CONTOUR_APPROX_TC89_KCOS, records);
        store.truncatePoints(start + info.count);
    }
}

// One scan of the framed copy; the contours' forest is linked by first child and next sibling.
int32_t scanImage(const Scan& sc, Store& store, int32_t* table /* 128 */) {
    for (int i = 0; i < 128; ++i) table[i] = -1;
    int32_t top = -1;
    int nbd = 2;
    const int step = sc.step;
    for (int y = 1; y < sc.height; ++y) {
        int8_t* row = sc.img + static_cast<ptrdiff_t>(y) * step;
        int prev = 0;
        int lnbdX = 0;
        const int lnbdY = y;
        for (int x = 1; x < sc.width; ++x) {
            int p = row[x];
            if (p == prev) continue;
            bool start = false, isHole = false;
            if (prev == 0 && p == 1) {
                start = true;
            } else if (p == 0 && prev >= 1) {
                if (prev & -2) lnbdX = x - 1;
                start = isHole = true;
            }
            const int8_t atLnbd = sc.img[static_cast<ptrdiff_t>(lnbdY) * step + lnbdX];
            // Holes are skipped outright in this mode. A positive marker at the last border means
            // the row is still inside an outer contour; a negative one means it has left on the
            // right, so a new outer border is accepted.
            if (start && sc.mode == ZVIVS_ALG_UTILS_CONTOUR_RETR_EXTERNAL && (isHole || atLnbd > 0))
                start = false;
            if (!start) {
                prev = p;
                if (prev & -2) lnbdX = x;
                continue;
            }
            int32_t parent = -1;  // the top level
            if (!(sc.mode <= ZVIVS_ALG_UTILS_CONTOUR_RETR_LIST ||
                  (!isHole && sc.mode == ZVIVS_ALG_UTILS_CONTOUR_RETR_CCOMP) || lnbdX <= 0)) {
                // Markers repeat after 127, so one table entry can lead to several contours. The
                // chain is walked from the newest until a rectangle contains the last border
                // pixel; each unsigned compare tests both bounds at once.
                int32_t owner = table[atLnbd & 0x7f];
                while (owner >= 0) {
                    const Info& o = store.info(owner);
                    if (static_cast<unsigned>(lnbdX - o.rx) < static_cast<unsigned>(o.rw) &&
                        static_cast<unsigned>(lnbdY - o.ry) < static_cast<unsigned>(o.rh))
                        break;
                    owner = o.tableNext;
                }
                if (owner < 0) {
                    std::printf("force previous contour to frame!\n");
                } else {
                    const Info& o = store.info(owner);
                    // Borders of the same kind are siblings and share a parent; otherwise the
                    // owner is the parent. A second hole in contour 0, met right after hole 1,
                    // thus takes parent 0.
                    parent = (o.isHole != 0) == isHole ? o.parent : owner;
                }
            }
            lnbdX = x - (isHole ? 1 : 0);
            const int32_t id = store.addInfo();
            if (id < 0) return ZVOP_EFAIL;
            int8_t marker = 2;
            if (sc.mode > ZVIVS_ALG_UTILS_CONTOUR_RETR_LIST) {
                marker = static_cast<int8_t>(nbd);
                // Markers run from 2 to 127 and then go on from 3, as 127 + 1 masks to 0. Values 0
                // and 1 stay free for background and untouched foreground, and the sign bit for
                // the right-hand side.
                nbd = (nbd + 1) & 127;
                nbd += nbd == 0 ? 3 : 0;
            }
            Info& info = store.info(id);
            info.parent = parent;
            info.firstChild = -1;
            info.isHole = isHole ? 1 : 0;
            trace(sc, x - (isHole ? 1 : 0), y, isHole, marker, store, info);
            if (store.full()) return ZVOP_EFAIL;
            if (sc.mode > ZVIVS_ALG_UTILS_CONTOUR_RETR_LIST) {
                info.tableNext = table[marker];
                table[marker] = id;
            } else {
                info.tableNext = -1;
            }
            // Each list holds its contours in the reverse order of discovery.
            if (parent < 0) {
                info.next = top;
                top = id;
            } else {
                Info& par = store.info(parent);
                info.next = par.firstChild;
                par.firstChild = id;
            }
            prev = row[x];  // tracing may have marked this pixel
        }
    }
    return top;
}

}  // namespace

int FindContours_c(IAlgUtils*, zvop_matrix_t src, zvop_buffer_t buf,
                   const zvivs_alg_utils_find_contours_param_tag* param,
                   zvivs_alg_utils_find_contours_result_tag* result) {
    // Cleared first, so the early returns below leave zero contours, including those that return 0
    // after printing a message.
    std::memset(result, 0, sizeof *result);
    if (ZVOP_Matrix_Type(src) != ZVOP_MATRIX_8U) return ZVOP_EFAIL;
    ZVOP_Matrix_Read(src);
    const Plane s = kvkern::planeOf(src);
    if (s.rows <= 0 || s.cols <= 0 || !s.data) return ZVOP_EFAIL;
    if (param->mode < 0 || param->mode >= ZVIVS_ALG_UTILS_CONTOUR_RETR_FLOODFILL) {
        std::printf(
            "[Start]FindContours supports only 8UC1 images when mode != CV_RETR_FLOODFILL "
            "otherwise supports 32SC1 images only\n");
        return 0;
    }
    if (param->method < ZVIVS_ALG_UTILS_CONTOUR_APPROX_NONE ||
        param->method > ZVIVS_ALG_UTILS_CONTOUR_APPROX_TC89_KCOS) {
        std::printf("invalid method!\n");
        return 0;
    }
    const int wcols = s.cols + 2, wrows = s.rows + 2;
    // Rounding to 16 keeps the store behind the copy aligned. A 100 x 50 image takes 102 * 52 =
    // 5304 bytes, rounded to 5312, and its store starts with 65536 bytes.
    const size_t imageBytes = (static_cast<size_t>(wrows) * wcols + 15) & ~static_cast<size_t>(15);
    size_t total = imageBytes + std::max<size_t>(imageBytes, 65536);
    kvkern::CallBlock block;
    for (;;) {
        uint8_t* base = block.reset(total);
        if (!base) {
            KERN_LOGE("FindContours", "create work matrix failed\n");
            return ZVOP_EFAIL;
        }
        // The copy is rebuilt on each attempt because the scan overwrites it with markers.
        auto* img = reinterpret_cast<int8_t*>(base);
        std::memset(img, 0, static_cast<size_t>(wcols));
        std::memset(img + static_cast<ptrdiff_t>(wrows - 1) * wcols, 0, static_cast<size_t>(wcols));
        for (int y = 0; y < s.rows; ++y) {
            int8_t* out = img + static_cast<ptrdiff_t>(y + 1) * wcols;
            const uint8_t* in = s.row<uint8_t>(y);
            out[0] = 0;
            out[wcols - 1] = 0;
            for (int x = 0; x < s.cols; ++x) out[x + 1] = in[x] != 0;
        }
        Store store(base + imageBytes, total - imageBytes);
        const Scan sc{img, wcols, s.cols + 1, s.rows + 1, param->mode, param->method};
        int32_t table[128];
        const int32_t top = scanImage(sc, store, table);
        if (store.full()) {
            total *= 2;
            continue;
        }

        // Depth-first pre-order of the forest numbers the contours.
        const int32_t count = store.infoCount();
        // The numbers go into the records' spare word: tableNext is no longer needed.
        int32_t number = 0;
        // No stack is needed: after a leaf the walk climbs the parent links until a contour has a
        // next sibling, and it ends on climbing past the top level.
        for (int32_t c = top; c >= 0;) {
            store.info(c).tableNext = number++;
            if (store.info(c).firstChild >= 0) {
                c = store.info(c).firstChild;
                continue;
            }
            while (c >= 0 && store.info(c).next < 0) c = store.info(c).parent;
            if (c >= 0) c = store.info(c).next;
        }
        const uint64_t need = static_cast<uint64_t>(count) * sizeof(zvivs_alg_utils_contour_t) +
                              static_cast<uint64_t>(store.pointCount()) * sizeof(Point);
        if (count == 0) {
            // No contour: the result still points at the caller's buffer.
            result->contours = static_cast<zvivs_alg_utils_contour_t*>(ZVOP_Buffer_Ptr(buf));
            return 0;
        }
        if (ZVOP_Buffer_Size(buf) < need) {
            if (ZVOP_Buffer_ReCreate(buf, need, nullptr, nullptr) != 0) {
                std::printf("Buffer_ReCreate failed!\n");
                return ZVOP_EFAIL;
            }
            if (ZVOP_Buffer_Size(buf) < need) {
                std::printf("ReCreate size error!\n");
                return ZVOP_EFAIL;
            }
        }
        ZVOP_Buffer_Write(buf);
        auto* out = static_cast<uint8_t*>(ZVOP_Buffer_Ptr(buf));
        if (!out) return ZVOP_EFAIL;
        auto* records = reinterpret_cast<zvivs_alg_utils_contour_t*>(out);
        auto* points = reinterpret_cast<zvivs_alg_utils_contour_point_t*>(
            out + static_cast<size_t>(count) * sizeof(zvivs_alg_utils_contour_t));
        // Records in pre-order, points after them in the same order.
        const int dx = param->offset_x - 1, dy = param->offset_y - 1;
        auto numberOf = [&](int32_t c) { return c < 0 ? -1 : store.info(c).tableNext; };
        size_t at = 0;
        for (int32_t c = top; c >= 0;) {
            const Info& info = store.info(c);
            zvivs_alg_utils_contour_t& rec = records[info.tableNext];
            // The pointer leads into buf itself, so it holds only while that buffer keeps its
            // memory.
            rec.points = points + at;
            rec.point_num = info.count;
            rec.next = numberOf(info.next);
            rec.prev = -1;
            rec.first_child = numberOf(info.firstChild);
            rec.parent = numberOf(info.parent);
            const Point* p = store.points() + info.firstPoint;
            // dx and dy also take off the frame: image column 0 is work column 1, and with an
            // offset of 10 it comes out as 1 + 9 = 10.
            for (int32_t k = 0; k < info.count; ++k) points[at + k] = {p[k].x + dx, p[k].y + dy};
            at += static_cast<size_t>(info.count);
            if (info.firstChild >= 0) {
                c = info.firstChild;
                continue;
            }
            while (c >= 0 && store.info(c).next < 0) c = store.info(c).parent;
            if (c >= 0) c = store.info(c).next;
        }
        // prev needs a pass of its own: the walk sets it to -1 in each record and reaches a next
        // sibling only after the record that names it.
        for (int32_t i = 0; i < count; ++i)
            if (records[i].next >= 0) records[records[i].next].prev = i;
        result->contours = records;
        result->contour_num = count;
        return 0;
    }
}

void kvkern::addContourRows(AlgUnitOps& ops) {
    ops.FindContours = &FindContours_c;
}
