#include "app/workflows/pds_recog.h"

#include <cstdlib>
#include <cstring>

#include "app/dsp/dsp_log.h"

namespace {

bool valid(const PDS_RECT& b) {
    return b.left < b.right && b.top < b.bottom;
}

int64_t area(const PDS_RECT& b) {
    return static_cast<int64_t>(b.right - b.left) * (b.bottom - b.top);
}

int64_t intersection(const PDS_RECT& a, const PDS_RECT& b) {
    const int l = a.left > b.left ? a.left : b.left, r = a.right < b.right ? a.right : b.right;
    const int t = a.top > b.top ? a.top : b.top, d = a.bottom < b.bottom ? a.bottom : b.bottom;
    return (l < r && t < d) ? static_cast<int64_t>(r - l) * (d - t) : 0;
}

// Intersection x 100 / the area of `of`.
int coverOf(const PDS_RECT& of, const PDS_RECT& other) {
    if (!valid(of) || !valid(other)) return 0;
    return static_cast<int>(intersection(of, other) * 100 / area(of));
}

int16_t clampPos(int64_t v) {
    return static_cast<int16_t>(v < 170 ? 170 : v > 853 ? 853 : v);
}

uint32_t limit(uint32_t n) {
    return n > PDS_MAX_RECORDS ? PDS_MAX_RECORDS : n;
}

void takePlate(PDS_VEHICLE_REC* to, const PDS_VEHICLE_REC& from) {
    to->plateBox = from.plateBox;
    to->plateType = from.plateType;
    to->plateColor = from.plateColor;
    memcpy(to->plateText, from.plateText, sizeof to->plateText);
    memcpy(to->country, from.country, sizeof to->country);
    to->plateConfidence = from.plateConfidence;
    to->plateEncoding = from.plateEncoding;
    to->typeMask |= 2u;
}

}  // namespace

extern "C" {

int PDS_rectOverlap(PDS_RECT a, PDS_RECT b, int t) {
    if (!valid(a) || !valid(b)) return 0;
    const int64_t inter = intersection(a, b);
    if (inter == 0) return 0;
    const int64_t A = area(a), B = area(b), m = A < B ? A : B, M = A < B ? B : A;
    if (m * 100 / M <= t) return 0;
    return static_cast<int>(inter * 100 / m);
}

void PDS_wantedPlatePos(PDS_RECT car, PDS_RECT plate, uint32_t targetZoom, uint32_t zoomBefore,
                        int16_t* x, int16_t* y) {
    const int64_t dx = (plate.left + plate.right) / 2 - (car.left + car.right) / 2;
    const int64_t dy = (plate.top + plate.bottom) / 2 - (car.top + car.bottom) / 2;
    if (zoomBefore == 0) {
        *x = 512;
        *y = 512;
        return;
    }
    // Taken as 16-bit values before the clamp, as the location service reads them.
    *x = clampPos(static_cast<int16_t>(dx * targetZoom / zoomBefore + 512));
    *y = clampPos(static_cast<int16_t>(dy * targetZoom / zoomBefore + 512));
}

int PDS_ruleSensitivity(int32_t chn, uint32_t s) {
    if (s == 0) return 1;
    if (s > 10) {
        DSP_LOG(OSA_LOG_ERR, "PDS[chn:%d] invalid sensitivity %d\n", chn, static_cast<int>(s));
        return 10;
    }
    return static_cast<int>(s);
}

int PDS_pickCentred(const PDS_VEHICLE_REC* recs, uint32_t n, int s) {
    const int offset = (s >= 1 && s <= 10) ? s * 512 / 10 : 0;
    int best = -1;
    int64_t bestD = 0;
    for (uint32_t i = 0; i < limit(n); ++i) {
        if (!(recs[i].typeMask & (1u | 4u | 8u))) continue;
        const int cx = (recs[i].box.left + recs[i].box.right) / 2,
                  cy = (recs[i].box.top + recs[i].box.bottom) / 2;
        if (offset &&
            !(cx > 512 - offset && cx < 512 + offset && cy > 512 - offset && cy < 512 + offset))
            continue;
        const int64_t d = static_cast<int64_t>(cx - 512) * (cx - 512) +
                          static_cast<int64_t>(cy - 512) * (cy - 512);
        if (best < 0 || d < bestD) {
            best = static_cast<int>(i);
            bestD = d;
            DSP_LOG(OSA_LOG_DBG, "carCenter:(%d,%d),carIndex:%d.\n", cx, cy, best);
        }
    }
    return best;
}

void PDS_findPartBoxes(const PDS_VEHICLE_REC* recs, uint32_t n, PDS_RECT box, int* i4096,
                       int* ov4096, int* i4097, int* ov4097) {
    *i4096 = *i4097 = -1;
    *ov4096 = *ov4097 = 0;
    for (uint32_t i = 0; i < limit(n); ++i) {
        const uint32_t m = recs[i].typeMask;
        if (!(m & (4u | 8u))) continue;
        const int ov = coverOf(recs[i].box, box);
        if (ov <= 69) continue;
        int* idx = (m & 4u) ? i4096 : i4097;
        int* best = (m & 4u) ? ov4096 : ov4097;
        if (*idx < 0 || ov > *best) {
            *idx = static_cast<int>(i);
            *best = ov;
        }
    }
}

void PDS_pickPlateForCar(PDS_VEHICLE_REC* recs, uint32_t n, uint32_t idx) {
    if (idx >= limit(n)) return;
    PDS_VEHICLE_REC* r = &recs[idx];
    if (r->typeMask & 2u) return;
    if (r->typeMask & 1u) {
        int i6, o6, i7, o7;
        PDS_findPartBoxes(recs, n, r->box, &i6, &o6, &i7, &o7);
        if (i7 >= 0 && (recs[i7].typeMask & 2u) && o7 > o6)
            takePlate(r, recs[i7]);
        else if (i6 >= 0 && (recs[i6].typeMask & 2u))
            takePlate(r, recs[i6]);
        return;
    }
    if (r->typeMask & (4u | 8u)) {
        int best = -1, bestOv = 69;
        for (uint32_t i = 0; i < limit(n); ++i) {
            if (!(recs[i].typeMask & 1u)) continue;
            const int ov = coverOf(r->box, recs[i].box);
            if (ov > bestOv) {
                best = static_cast<int>(i);
                bestOv = ov;
            }
        }
        if (best >= 0 && (recs[best].typeMask & 2u)) takePlate(r, recs[best]);
    }
}

// A 64-byte plate text of the plug-in, ended for printing (the plug-in need not end it).
struct PlateText {
    explicit PlateText(const char* t) {
        std::memcpy(c, t, 64);
        c[64] = '\0';
    }
    char c[65];
};

void PDS_updateBestPlate(PDS_VEHICLE_REC* store, uint32_t n, int* best, int* moved, int* votes) {
    struct Entry {
        const char* text;
        int index, votes, cx, cy, moved;
    } table[PDS_PLATE_STORE];
    int num = 0;
    if (n > PDS_PLATE_STORE) n = PDS_PLATE_STORE;
    for (uint32_t i = 0; i < n; ++i) {
        const PDS_VEHICLE_REC& r = store[i];
        if (!(r.plateBox.left < r.plateBox.right)) continue;
        const int cx = (r.plateBox.left + r.plateBox.right) / 2,
                  cy = (r.plateBox.top + r.plateBox.bottom) / 2;
        int k = 0;
        while (k < num && memcmp(table[k].text, r.plateText, sizeof r.plateText) != 0) ++k;
        if (k == num) {
            table[num++] = Entry{r.plateText, static_cast<int>(i), 1, cx, cy, 0};
            DSP_LOG(OSA_LOG_DBG, "plate:%s, index:%d, refTimes:%d\n", PlateText(r.plateText).c,
                    static_cast<int>(i), 1);
            continue;
        }
        Entry& e = table[k];
        ++e.votes;
        if (static_cast<int>(i) > e.index) e.index = static_cast<int>(i);
        if (!e.moved && (std::abs(cx - e.cx) > 64 || std::abs(cy - e.cy) > 56)) e.moved = 1;
        DSP_LOG(OSA_LOG_DBG, "plate:%s, index:%d refTimes:%d\n", PlateText(r.plateText).c, e.index,
                e.votes);
    }
    if (num == 0) {
        *best = 0;
        *moved = 0;
        *votes = 0;
        if (n > 0) store[0].plateConfidence = 0;
        return;
    }
    int w = 0;
    for (int k = 1; k < num; ++k)
        if (table[k].votes >= table[w].votes) w = k;
    *best = table[w].index;
    *moved = table[w].moved;
    *votes = table[w].votes;
    store[*best].plateConfidence = static_cast<uint16_t>(table[w].votes * 255 / 9);
}

void PDS_voteVehicleType(const PDS_VEHICLE_REC* store, uint32_t n, uint32_t* type,
                         uint32_t* votes) {
    uint32_t types[PDS_PLATE_STORE], counts[PDS_PLATE_STORE];
    uint32_t num = 0;
    if (n > PDS_PLATE_STORE) n = PDS_PLATE_STORE;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t k = 0;
        while (k < num && types[k] != store[i].vehicleType) ++k;
        if (k == num) {
            types[num] = store[i].vehicleType;
            counts[num++] = 1;
            DSP_LOG(OSA_LOG_DBG, "PDS new vehicleType:%d\n", static_cast<int>(types[k]));
        } else {
            ++counts[k];
            DSP_LOG(OSA_LOG_DBG, "PDS vehicleType:%d, refTimes:%d.\n", static_cast<int>(types[k]),
                    static_cast<int>(counts[k]));
        }
    }
    *type = 0;
    *votes = 0;
    for (uint32_t k = 0; k < num; ++k)
        if (counts[k] > *votes) {
            *type = types[k];
            *votes = counts[k];
        }
    if (num)
        DSP_LOG(OSA_LOG_DBG, "PDS mostlikely vehicleType:%d, maxRefTimes:%d.\n",
                static_cast<int>(*type), static_cast<int>(*votes));
}

}  // extern "C"
