// The decoder's memory routines and the copy of a scan's data into the scan buffer.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/jpeg/JpegDecoderContext.h"

namespace JpegDec {

namespace {

constexpr size_t kAlign = 32;
constexpr size_t kMaxBlock = 0x7FFFFFDF;

bool sizeTaken(size_t n) {
    return n >= 1 && n <= kMaxBlock;
}

}  // namespace

void* orb_jpegdec_alloc_aligned(size_t n) {
    if (!sizeTaken(n)) return nullptr;
    auto* raw = static_cast<uint8_t*>(malloc(n + kAlign));
    if (!raw) return nullptr;
    // the first aligned address after the block's start: 1 to 32 bytes in
    const size_t distance = kAlign - (reinterpret_cast<uintptr_t>(raw) & (kAlign - 1));
    uint8_t* p = raw + distance;
    p[-1] = static_cast<uint8_t>(distance);
    return p;
}

void* orb_jpegdec_alloc_zeroed(size_t n) {
    void* p = orb_jpegdec_alloc_aligned(n);
    if (p) memset(p, 0, n);
    return p;
}

void* orb_jpegdec_realloc_aligned(void* p, size_t n) {
    if (!sizeTaken(n)) return nullptr;
    if (!p) return orb_jpegdec_alloc_aligned(n);
    auto* q = static_cast<uint8_t*>(p);
    const size_t distance = q[-1];
    auto* raw = static_cast<uint8_t*>(realloc(q - distance, n + distance));
    if (!raw) return nullptr;
    return raw + distance;
}

void orb_jpegdec_free_aligned(void* p) {
    if (!p) return;
    auto* q = static_cast<uint8_t*>(p);
    free(q - q[-1]);
}

void* orb_jpegdec_grow_buffer(void* p, int32_t* size, int32_t need) {
    if (need < 0) need = 0;
    if (p && *size >= need) {
        memset(p, 0, static_cast<size_t>(need));
        return p;
    }
    int64_t n = int64_t{need} * 17 / 16 + 32;
    if (n > INT32_MAX) n = need;
    void* q = orb_jpegdec_realloc_aligned(p, static_cast<size_t>(n));
    if (!q) {
        // the old contents are not kept: nothing of the block is left to the caller
        orb_jpegdec_free_aligned(p);
        *size = 0;
        return nullptr;
    }
    memset(q, 0, static_cast<size_t>(n));
    *size = static_cast<int32_t>(n);
    return q;
}

namespace {

// Where the data of a JPEG-LS interval starting at q ends: before the last 0xFF of a run of
// 0xFF bytes whose next byte has its top bit set (a marker; the run's other 0xFF bytes are data).
// An input that ends inside a run of 0xFF bytes ends its data before the run's last 0xFF, as a
// marker there would.
const uint8_t* lsDataEnd(const uint8_t* q, const uint8_t* lim) {
    while (q < lim) {
        if (*q++ != 0xFF) continue;
        while (q < lim && *q == 0xFF) ++q;
        if (q == lim || (*q & 0x80)) return q - 1;
        ++q;
    }
    return lim;
}

// The bits of a JPEG-LS interval from q to e, at out: 8 a byte, the low 7 of the byte after an
// 0xFF, most significant first, the last byte filled up with zero bits. Returns the bit count.
int64_t lsPackBits(const uint8_t* q, const uint8_t* e, uint8_t* out) {
    uint32_t acc = 0;
    int n = 0;
    int64_t bits = 0;
    for (bool ff = false; q < e; ++q) {
        const uint32_t byte = *q;
        if (ff) {
            // an escaped byte with its top bit set is malformed; its low bits count
            acc = (acc << 7) | (byte & 0x7F);
            n += 7;
            bits += 7;
        } else {
            acc = (acc << 8) | byte;
            n += 8;
            bits += 8;
        }
        ff = byte == 0xFF;
        while (n >= 8) {
            n -= 8;
            *out++ = static_cast<uint8_t>(acc >> n);
        }
    }
    if (n > 0) *out = static_cast<uint8_t>(acc << (8 - n));
    return bits;
}

int noMemory(const uint8_t** outData, int* outLen, int code) {
    *outData = nullptr;
    *outLen = 0;
    return code;
}

}  // namespace

int orb_jpegdec_unescape_sos(MJpegDecodeContext* s, const uint8_t** in, const uint8_t* end,
                             const uint8_t** outData, int* outLen, int code) {
    const uint8_t* src = *in;
    s->scanCopy = ScanCopy{};
    if (code != 0xDA || src >= end) {
        *outData = src;
        *outLen = static_cast<int>(end > src ? end - src : 0);
        s->scanCopy.data = src;
        s->scanCopy.end = src + *outLen;
        s->scanCopy.inputEnd = end;
        return code;
    }
    // the copy is never longer than the input; the zero bytes follow it
    Buffers::ScanBuffer& sb = s->buffers.scan;
    const int64_t need = int64_t{end - src} + kScanPadding;
    if (need > INT32_MAX) return noMemory(outData, outLen, code);
    if (!sb.data || sb.size < need) {
        sb.data = static_cast<uint8_t*>(
            orb_jpegdec_grow_buffer(sb.data, &sb.size, static_cast<int32_t>(need)));
        if (!sb.data) return noMemory(outData, outLen, code);
    }
    uint8_t* const buf = sb.data;
    uint8_t* dst = buf;
    // the marker and interval lists only grow; one that cannot is a scan without memory
    try {
        if (s->ls) {
            // every interval up to the first marker that is not an RSTm, each from a whole byte of
            // the copy, so that the intervals after a restart stay readable
            std::vector<LsInterval>& iv = s->buffers.lsIntervals;
            iv.clear();
            const uint8_t* b = src;
            for (;;) {
                const uint8_t* e = lsDataEnd(b, end);
                LsInterval v{static_cast<uint32_t>(dst - buf), 0, e};
                v.bits = lsPackBits(b, e, dst);
                dst += (v.bits + 7) / 8;
                iv.push_back(v);
                if (e + 1 >= end || (e[1] & 0xF8) != 0xD0) {
                    s->scanCopy.inputEnd = e;
                    break;
                }
                b = e + 2;
            }
            s->scanCopy.intervals = iv.data();
            s->scanCopy.intervalsEnd = iv.data() + iv.size();
        } else {
            // 0xFF 0x00 becomes 0xFF; an RSTn stays with its 0xFF; any other marker ends the data
            // after its 0xFF. Fill bytes before a marker go.
            std::vector<ScanMarker>& mk = s->buffers.scanMarkers;
            mk.clear();
            const uint8_t* stop = end;
            while (src < end) {
                const void* hit = memchr(src, 0xFF, static_cast<size_t>(end - src));
                const uint8_t* ff = hit ? static_cast<const uint8_t*>(hit) : end;
                memcpy(dst, src, static_cast<size_t>(ff - src));
                dst += ff - src;
                if (ff == end) break;
                src = ff + 1;
                *dst++ = 0xFF;
                uint32_t x = 0xFF;
                while (src < end && x == 0xFF) x = *src++;
                if (x == 0xFF) {
                    // the input ends in 0xFF bytes: read as the end of the data
                    mk.push_back({static_cast<uint32_t>(dst - 1 - buf), end, 0xD9});
                    stop = end;
                    break;
                }
                if (x == 0x00) continue;
                mk.push_back({static_cast<uint32_t>(dst - 1 - buf), src - 2, static_cast<int>(x)});
                if (x >= 0xD0 && x <= 0xD7) {
                    *dst++ = static_cast<uint8_t>(x);
                    continue;
                }
                stop = src - 2;
                break;
            }
            s->scanCopy.markers = mk.data();
            s->scanCopy.markersEnd = mk.data() + mk.size();
            s->scanCopy.inputEnd = stop;
        }
    } catch (const std::bad_alloc&) {
        s->scanCopy = ScanCopy{};
        return noMemory(outData, outLen, code);
    }
    memset(dst, 0, kScanPadding);
    s->scanCopy.data = buf;
    s->scanCopy.end = dst;
    *outData = buf;
    *outLen = static_cast<int>(dst - buf);
    *in = s->scanCopy.inputEnd;
    return code;
}

}  // namespace JpegDec
