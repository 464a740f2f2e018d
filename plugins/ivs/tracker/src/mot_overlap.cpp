/*
 * Measures how far two boxes overlap, as a whole percentage, and how well two plate strings agree
 * at their best alignment. The two box functions take corners or centre and size, and both end in
 * one routine where the mode picks the area to divide by. The functions keep no state, and null
 * input gives 0.
 */
#include <cstdio>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_geometry.h"

namespace zvmot {

static int32_t overlapCorners(int32_t al, int32_t at, int32_t ar, int32_t ab, int32_t bl,
                              int32_t bt, int32_t br, int32_t bb, int32_t mode) {
    int32_t top = at > bt ? at : bt;
    int32_t bottom = ab < bb ? ab : bb;
    int32_t left = al > bl ? al : bl;
    int32_t right = ar < br ? ar : br;
    // Boxes that share just one row or column count as apart, although the areas below include
    // both edge pixels.
    if (top >= bottom || left >= right) return 0;
    // For 0,0,9,9 and 5,0,14,9 the shared area is 5 * 10 = 50 and each box has 100. Mode 0 gives
    // 50 * 100 / 150 = 33, mode 1 gives 50. The 64-bit type keeps the products from overflowing.
    int64_t inter = int64_t(right - left + 1) * (bottom - top + 1);
    int64_t a1 = int64_t(ar - al + 1) * (ab - at + 1);
    int64_t a2 = int64_t(br - bl + 1) * (bb - bt + 1);
    int64_t den;
    switch (mode) {
        case 0:
            den = a1 + a2 - inter;
            break;
        case 1:
            den = a1;
            break;
        case 2:
            den = a2;
            break;
        case 3:
            den = a1 < a2 ? a1 : a2;
            break;
        case 4:
            den = a1 > a2 ? a1 : a2;
            break;
        default:
            return 0;
    }
    if (den == 0) return 0;
    return static_cast<int32_t>(inter * 100 / den);
}

int32_t mot_box_overlap_ratio(const int16_t* a, const int16_t* b, int32_t mode) {
    if (!a || !b) return 0;
    return overlapCorners(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], mode);
}

int32_t mot_box_overlap_ratio_cwh(const int16_t* a, const int16_t* b, int32_t mode) {
    if (!a || !b) {
        std::printf("rect0 is NULL or rect1 is NULL!");
        return 0;
    }
    int16_t ra[4], rb[4];
    // Halving by shift drops the odd pixel: centre 10 with width 5 or width 4 gives 8 to 12 in
    // both cases.
    ra[0] = static_cast<int16_t>(a[0] - (a[2] >> 1));
    ra[2] = static_cast<int16_t>(a[0] + (a[2] >> 1));
    ra[1] = static_cast<int16_t>(a[1] - (a[3] >> 1));
    ra[3] = static_cast<int16_t>(a[1] + (a[3] >> 1));
    rb[0] = static_cast<int16_t>(b[0] - (b[2] >> 1));
    rb[2] = static_cast<int16_t>(b[0] + (b[2] >> 1));
    rb[1] = static_cast<int16_t>(b[1] - (b[3] >> 1));
    rb[3] = static_cast<int16_t>(b[1] + (b[3] >> 1));
    return overlapCorners(ra[0], ra[1], ra[2], ra[3], rb[0], rb[1], rb[2], rb[3], mode);
}

// One alignment: pattern byte p meets text byte t. A lead byte at the very end of its string has
// the terminating NUL as its second byte, which never matches; the walk then ends.
static int32_t matchAligned(const unsigned char* pat, size_t plen, size_t p,
                            const unsigned char* txt, size_t tlen, size_t t) {
    int32_t count = 0;
    while (p < plen && t < tlen) {
        bool pWide = pat[p] >= 0x80;
        bool tWide = txt[t] >= 0x80;
        if (pWide) {
            if (tWide && pat[p] == txt[t] && pat[p + 1] != 0 && txt[t + 1] != 0) ++count;
            p += 2;
            t += 2;
        } else if (tWide) {
            // A two-byte character facing a single byte is no match, yet both sides move two bytes
            // to keep the alignment.
            p += 2;
            t += 2;
        } else {
            if (pat[p] == txt[t]) ++count;
            p += 1;
            t += 1;
        }
    }
    return count;
}

int32_t mot_plate_text_match(const char* pattern, const char* text) {
    if (!pattern || !text || pattern[0] == '\0') return 0;
    const auto* pat = reinterpret_cast<const unsigned char*>(pattern);
    const auto* txt = reinterpret_cast<const unsigned char*>(text);
    size_t plen = std::strlen(pattern), tlen = std::strlen(text);
    int32_t best = 0;
    // Shifts count bytes. For pattern AB12 and text XAB12, shift 0 matches nothing and shift 1
    // matches all 4. A shift past the end scores 0.
    for (size_t s = 0; s <= 4; ++s) {
        int32_t c = matchAligned(pat, plen, 0, txt, tlen, s);
        if (c > best) best = c;
    }
    // Here the pattern is shifted instead, starting at 1 because the unshifted case is done.
    for (size_t s = 1; s <= 4; ++s) {
        int32_t c = matchAligned(pat, plen, s, txt, tlen, 0);
        if (c > best) best = c;
    }
    return best;
}

int32_t mot_clamp(int32_t value, int32_t lo, int32_t hi) {
    if (value <= lo) return lo;
    return value < hi ? value : hi;
}

}  // namespace zvmot
