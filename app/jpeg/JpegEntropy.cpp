// Entropy decoding: Huffman (sequential and progressive) and arithmetic coding (T.81 Annexes
// C, D, F and G), with the scan loops of DCT frames.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/jpeg/JpegDecoderContext.h"
#include "app/jpeg/JpegHuffBlock.h"
#include "app/jpeg/JpegLanes.h"

namespace JpegDec {

// Maps a zig-zag index to the natural position row * 8 + column: entry 2 is 8, so the third coded
// coefficient sits in row 1, column 0. There is no slack, so the index must stay within 0..63.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// The same order followed by sixteen entries of 63. The Huffman progressive decoders advance k by
// a coded run before they store, so k can pass 63; the extra entries turn such an index into a
// store inside the block instead of one beyond it.
const uint8_t kNaturalGuarded[80] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
    40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
    29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
    47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Prints to standard output and changes no decoder state; the caller still has to return its own
// error code.
void errorLine(const char* function, int line, const char* format, ...) {
    printf("%s,%d: ORBCODEC JPEGDEC error ret:\n", function, line);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
}

void warningLine(const char* function, int line, const char* format, ...) {
    printf("%s,%d: ORBCODEC JPEGDEC warning:\n", function, line);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
}

namespace {

// Why a table cannot be derived.
enum DeriveFault { kDerived = 0, kTooManyCodes, kCodeOverflow, kDcSymbol };

// Builds the lookup forms of one Huffman table from its length counts and symbols. The output is
// cleared first and filled as the steps go, so after any result but kDerived it may be half built
// and must not be decoded with.
DeriveFault derive(const HuffTable& table, bool isDc, HuffDerivedTable& out) {
    memset(&out, 0, sizeof(out));
    int count = 0;
    for (int l = 1; l <= 16; ++l) count += table.bits[l];
    // Must come before the codes are assigned: codes and sizes have 256 places and the loop below
    // writes one per counted symbol.
    if (count > 256) return kTooManyCodes;
    memcpy(out.vals, table.vals, 256);
    uint16_t codes[256];
    uint8_t sizes[256];
    int k = 0;
    uint32_t code = 0;
    for (int l = 1; l <= 16; ++l) {
        for (int i = 0; i < table.bits[l]; ++i) {
            sizes[k] = static_cast<uint8_t>(l);
            // Codes of one length are consecutive, and moving to the next length appends a zero
            // bit. With two codes of length 2 and one of length 3 this gives 00, 01 and then 100.
            codes[k++] = static_cast<uint16_t>(code++);
        }
        // the next code must still fit the length: a code of all one bits is refused
        if (code >= (1u << l)) return kCodeOverflow;
        // The check above left code below 1 << l, so the doubled value is below 1 << (l + 1) and
        // the next length starts within its range.
        code <<= 1;
    }
    k = 0;
    for (int l = 1; l <= 16; ++l) {
        if (table.bits[l]) {
            // Chosen so that value_offset[l] + code is the symbol's index in vals. In the example
            // above, length 3 starts at k = 2 with code 4, the offset is -2, and code 4 finds
            // symbol 2.
            out.value_offset[l] = k - codes[k];
            k += table.bits[l];
            out.max_code[l] = codes[k - 1];
        } else {
            // No code compares as at most -1, so the long decode passes over a length that has no
            // codes.
            out.max_code[l] = -1;
        }
    }
    out.max_code[17] = 0x7FFFFFFF;
    // Each code of up to 9 bits fills every 9-bit index that begins with it. Code 100 of length 3
    // has shift 6 and base 256 and fills entries 256 to 319. Entries left at length 0 send
    // decode() to the long path.
    for (int i = 0; i < count; ++i) {
        if (sizes[i] > 9) continue;
        int shift = 9 - sizes[i];
        int base = codes[i] << shift;
        for (int j = 0; j < (1 << shift); ++j) {
            out.lookNbits[base + j] = sizes[i];
            out.lookSym[base + j] = table.vals[i];
        }
    }
    if (isDc) {
        // A DC symbol is the bit count of the difference, and sizes above 15 are refused. This has
        // to precede the fast table, which gives the size four bits.
        for (int i = 0; i < count; ++i)
            if (table.vals[i] > 15) return kDcSymbol;
    }
    // The fast table is indexed by the next kFastBits bits and packs a whole step into one word:
    // bits to consume at the bottom, run from bit 8, size from bit 12 and, where it is already
    // known, the value from bit 16. Codes longer than kFastBits leave their entries zero.
    for (int i = 0; i < count; ++i) {
        const int l = sizes[i];
        if (l > kFastBits) continue;
        const int rs = table.vals[i];
        // A DC symbol is all size. An AC symbol holds the run of zeros in its high four bits and
        // the size in its low four.
        const int run = isDc ? 0 : rs >> 4, size = isDc ? rs : rs & 15;
        const int shift = kFastBits - l;
        for (int j = 0; j < (1 << shift); ++j) {
            uint32_t e = static_cast<uint32_t>(l) | static_cast<uint32_t>(run << 8) |
                         static_cast<uint32_t>(size << 12);
            if (size == 0) {
                // With size 0 there are no value bits to read. For DC it means a difference of
                // zero and for AC run 15 it means sixteen zeros, both complete steps; any other AC
                // run ends the block.
                e |= (isDc || run == 15) ? kFastValue : kFastEnd;
            } else if (l + size <= kFastBits) {
                // The index bits behind the code already contain the value bits, at the top of j.
                // With shift 6 and size 2, j = 37 (100101) gives v = 37 >> 4 = 2.
                const uint32_t v =
                    (static_cast<uint32_t>(j) >> (shift - size)) & ((1u << size) - 1);
                // The length now covers code and value bits together, so one skip consumes both. A
                // symbol whose value bits do not fit keeps the entry built above, with the code
                // length alone and no kFastValue, and its value has to be read separately.
                e = static_cast<uint32_t>(l + size) | kFastValue | static_cast<uint32_t>(run << 8) |
                    static_cast<uint32_t>(size << 12) |
                    (static_cast<uint32_t>(extendValue(v, size)) << 16);
            }
            out.fast[(static_cast<uint32_t>(codes[i]) << shift) | static_cast<uint32_t>(j)] = e;
        }
    }
    return kDerived;
}

}  // namespace

// The quiet form: it reports success or failure without a message and does not look at
// table.present.
bool buildDerived(const HuffTable& table, bool isDc, HuffDerivedTable& out) {
    return derive(table, isDc, out) == kDerived;
}

// Derives a table for a scan, printing which check refused it. Returns 0 on success and -114 both
// for an absent table and for one that cannot be derived.
int orb_jpegdec_jpeg_make_d_derived_tbl(const HuffTable& table, bool isDc, HuffDerivedTable& out) {
    static const char* fn = "orb_jpegdec_jpeg_make_d_derived_tbl";
    if (!table.present) {
        errorLine(fn, __LINE__, "JERR_NO_HUFF_TABLE,htblMEMORY NULL.");
        return -114;
    }
    switch (derive(table, isDc, out)) {
        case kDerived:
            return 0;
        case kTooManyCodes:
            errorLine(fn, __LINE__, "JERR_BAD_HUFF_TABLE,huffsize index error.");
            break;
        case kCodeOverflow:
            errorLine(fn, __LINE__, "JERR_BAD_HUFF_TABLE,code error.");
            break;
        case kDcSymbol:
            errorLine(fn, __LINE__, "JERR_BAD_HUFF_TABLE,sym error.");
            break;
    }
    return -114;
}

// Starts reading raw input in [begin, stop). Clearing copyBase is what selects the raw path in the
// fill, seek and consume methods, and restart_num 0 makes RST0 the first restart marker expected.
void BitReader::init(const uint8_t* begin, const uint8_t* stop) {
    p = begin;
    end = stop;
    bit_buffer = 0;
    bits_left = 0;
    padBits = 0;
    marker = 0;
    overrun = false;
    warnedMarker = false;
    restart_num = 0;
    mk = mkEnd = nullptr;
    mkAt = nullptr;
    copyBase = nullptr;
    copyInputEnd = nullptr;
}

// Starts reading the prepared copy of a scan, where stuffing is already gone and the markers are
// listed separately. init has to run first because it clears the copy fields set here.
void BitReader::initCopy(const ScanCopy& copy) {
    init(copy.data, copy.end);
    copyBase = copy.data;
    copyInputEnd = copy.inputEnd;
    mk = copy.markers;
    mkEnd = copy.markersEnd;
    // mkAt is null once the list is used up. No data pointer equals null, so the fill then treats
    // every remaining byte as data.
    mkAt = mk != mkEnd ? copyBase + mk->at : nullptr;
}

// Tells where parsing of the input should go on. With a copy, p points into the copy's own memory
// and means nothing to the caller, so the position comes from the marker list or from the recorded
// end of the input.
const uint8_t* BitReader::resumePosition() const {
    if (!copyBase) return p;
    // the next marker of the copy (the one pending, or the one the data reach next) in the input
    return mk != mkEnd ? mk->input : copyInputEnd;
}

// In the copy every byte is data except the 0xFF of a listed marker.
void BitReader::fillFromCopy() {
    // Adds whole bytes until at least 56 bits are held. Starting from 55 the last byte makes 63,
    // which is the most this loop can leave.
    while (bits_left < 56) {
        if (marker == 0 && p < end) {
            if (p != mkAt) {
                bit_buffer = (bit_buffer << 8) | *p++;
                bits_left += 8;
                continue;
            }
            marker = mk->code;  // p stays at the marker's 0xFF
        }
        // Past a marker or the end, zero bits are supplied so that reading can go on without a
        // bounds check per symbol. padBits counts them, which lets made-up bits be told from coded
        // ones.
        bit_buffer <<= 8;
        bits_left += 8;
        padBits += 8;
    }
}

// Tops up the bit buffer to between 56 and 63 bits. On raw input it removes stuffing and stops at
// markers: once marker is set, p no longer moves and only zero bits are added until the marker is
// consumed.
void BitReader::orb_jpegdec_fill_bits() {
    if (copyBase) {
        fillFromCopy();
        return;
    }
    while (bits_left < 56) {  // at most 63 bits: the block decoder shifts by the count
        uint32_t byte = 0;
        if (marker == 0 && p < end) {
            byte = *p;
            if (byte == 0xFF) {
                const uint8_t* q = p + 1;
                while (q < end && *q == 0xFF) ++q;
                // The data end inside a run of 0xFF with no code after it. This is recorded as an
                // EOI marker (0xD9), so later calls pad instead of reading further.
                if (q >= end) {
                    p = end;
                    marker = 0xD9;
                    byte = 0;
                    goto pad;
                }
                if (*q == 0x00) {
                    // 0xFF 0x00 stands for one data byte 0xFF: byte still holds 0xFF and goes into
                    // the buffer below, while p passes the zero.
                    p = q + 1;
                } else {
                    // The code is remembered but not passed. Leaving p on the last 0xFF before it
                    // drops any fill bytes and gives consumeMarker the position it expects.
                    marker = *q;
                    p = q - 1;  // stays at the marker's 0xFF
                    goto pad;
                }
            } else {
                ++p;
            }
            bit_buffer = (bit_buffer << 8) | byte;
            bits_left += 8;
            continue;
        }
    pad:
        if (marker != 0 && !warnedMarker) {
            warnedMarker = true;
        }
        bit_buffer <<= 8;
        bits_left += 8;
        padBits += 8;
    }
}

// Reads one symbol. Codes of up to 9 bits are answered from the lookup table; a stored length of 0
// means that no code that short matches, and the search goes on bit by bit from 9.
int BitReader::decode(const HuffDerivedTable& t) {
    uint32_t look = peek(9);
    int n = t.lookNbits[look];
    if (n) {
        skip(n);
        return t.lookSym[look];
    }
    return orb_jpegdec_huff_decode_long(t, 9);
}

// Lengthens the code one bit at a time until it is no larger than the greatest code of its length.
// If the first 10-bit code is 1000 and belongs to symbol 20, the offset is -980 and code 1001
// gives vals[21].
int BitReader::orb_jpegdec_huff_decode_long(const HuffDerivedTable& t, int l) {
    uint32_t code = get(l);
    while (static_cast<int32_t>(code) > t.max_code[l]) {
        code = (code << 1) | get(1);
        if (++l > 16) return 0;  // a corrupt code reads as symbol 0
    }
    int idx = t.value_offset[l] + static_cast<int>(code);
    // Keeps the index inside the 256 symbols whatever the bits and the table combine to; an index
    // outside reads as symbol 0, like a code that is too long.
    if (idx < 0 || idx > 255) return 0;
    return t.vals[idx];
}

// Begins a new restart interval. Bits still held belong to the old interval and are dropped before
// the marker is looked for. The caller resets the DC predictions and end-of-band runs itself.
bool BitReader::orb_jpegdec_huff_restart() {
    bits_left = 0;
    padBits = 0;
    bit_buffer = 0;
    if (!orb_jpegdec_read_restart()) return false;
    // When resynchronising left a marker pending, marker is still set. The flags then stay as they
    // are, and the coming interval is fed zero bits instead of data.
    if (marker == 0) {
        overrun = false;
        warnedMarker = false;
    }
    return true;
}

// Takes the expected restart marker, or lets the resync decide what to do with a different one.
// Returns false only when no marker could be found to settle on.
bool BitReader::orb_jpegdec_read_restart() {
    if (marker == 0 && !orb_jpegdec_seek_marker()) return false;
    if (marker == 0xD0 + restart_num)
        consumeMarker();
    else if (!orb_jpegdec_restart_resync(restart_num))
        return false;
    // Advances even when the marker found was left pending. If RST3 was due and RST4 is waiting, 4
    // is now expected and the next restart takes it as an exact match. The mask wraps 7 to 0.
    restart_num = (restart_num + 1) & 7;
    return true;
}

// Decides by distance from the expected number n. For n = 3, RST4 and RST5 stay pending, as does a
// marker from 0xC0 up that is no RST; RST1 and RST2 are late and are passed over. RST6, RST7 and
// RST0 are consumed and decoding resumes behind them, which is also what happens when the search
// reaches RST3 itself.
bool BitReader::orb_jpegdec_restart_resync(int n) {
    for (;;) {
        const int m = marker;
        const bool rst = m >= 0xD0 && m <= 0xD7;
        if (m < 0xC0) {
            // not a marker a scan can hold: look further
        } else if (!rst || m == 0xD0 + ((n + 1) & 7) || m == 0xD0 + ((n + 2) & 7)) {
            return true;  // it may belong further on: it stays pending
        } else if (m != 0xD0 + ((n + 7) & 7) && m != 0xD0 + ((n + 6) & 7)) {
            consumeMarker();  // too far off to tell: dropped
            return true;
        }
        // The marker has to be consumed before seeking, because the seek starts at p and would
        // find the same one again.
        consumeMarker();
        if (!orb_jpegdec_seek_marker()) return false;
    }
}

// Finds the next marker and makes it pending, with p on its 0xFF; it does not pass it. On failure
// p is moved to the end of the data.
bool BitReader::orb_jpegdec_seek_marker() {
    if (copyBase) {
        if (!mkAt) {
            p = end;
            return false;
        }
        // The list already gives the position, so the coded bytes in between are skipped without
        // being examined.
        p = mkAt;
        marker = mk->code;
        return true;
    }
    // p is on data or at a marker's 0xFF; 0xFF 0x00 is data and fill bytes lead to the code
    while (p + 1 < end) {
        // Looking at pairs makes a run of fill bytes resolve itself: in FF FF D0 the first pair is
        // rejected and the second one matches.
        if (p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF) {
            marker = p[1];
            return true;
        }
        ++p;
    }
    p = end;
    return false;
}

// Moves just past the next restart marker, whatever its number, and neither checks nor advances
// restart_num. A marker of another kind makes it fail and stays pending.
bool BitReader::skipRestartMarker() {
    bits_left = 0;
    padBits = 0;
    bit_buffer = 0;
    if (marker == 0 && !orb_jpegdec_seek_marker()) return false;
    if (marker < 0xD0 || marker > 0xD7) return false;
    consumeMarker();
    overrun = false;
    warnedMarker = false;
    return true;
}

// Passes the pending marker and clears it, so that the next fill reads data again.
void BitReader::consumeMarker() {
    if (copyBase) {
        // an RSTn's code is in the copy; the marker that ends the data has only its 0xFF there
        if (mkAt) {
            p = std::min(mkAt + 2, end);
            // mk has to advance before mkAt is worked out, since mkAt is the position of the entry
            // mk now points to.
            ++mk;
            mkAt = mk != mkEnd ? copyBase + mk->at : nullptr;
        } else {
            p = end;
        }
        marker = 0;
        return;
    }
    // p is at the marker's 0xFF, possibly preceded by fill bytes (or at the end of the data)
    while (p < end && *p == 0xFF) ++p;
    // In FF FF D3 the loop above stops on D3 and this step passes it, leaving p on the first byte
    // behind the marker.
    if (p < end) ++p;
    marker = 0;
}

// ---------------------------------------------------------------------------------------------
// Arithmetic decoder

namespace {
// One state of the probability estimator: qe is the width given to the less probable symbol, nlps
// and nmps are the states to enter after a less or a more probable one, and sw tells whether the
// less probable case also swaps which value counts as more probable.
struct QeEntry {
    uint16_t qe;
    uint8_t nlps, nmps, sw;
};
// The estimation states of T.81 Annex D plus a last one, 113, that leads to itself and so never
// adapts. A statistics byte indexes this table with its low seven bits, which must therefore stay
// at 113 or below.
const QeEntry kQe[114] = {
    {0x5a1d, 1, 1, 1},     {0x2586, 14, 2, 0},    {0x1114, 16, 3, 0},    {0x080b, 18, 4, 0},
    {0x03d8, 20, 5, 0},    {0x01da, 23, 6, 0},    {0x00e5, 25, 7, 0},    {0x006f, 28, 8, 0},
    {0x0036, 30, 9, 0},    {0x001a, 33, 10, 0},   {0x000d, 35, 11, 0},   {0x0006, 9, 12, 0},
    {0x0003, 10, 13, 0},   {0x0001, 12, 13, 0},   {0x5a7f, 15, 15, 1},   {0x3f25, 36, 16, 0},
    {0x2cf2, 38, 17, 0},   {0x207c, 39, 18, 0},   {0x17b9, 40, 19, 0},   {0x1182, 42, 20, 0},
    {0x0cef, 43, 21, 0},   {0x09a1, 45, 22, 0},   {0x072f, 46, 23, 0},   {0x055c, 48, 24, 0},
    {0x0406, 49, 25, 0},   {0x0303, 51, 26, 0},   {0x0240, 52, 27, 0},   {0x01b1, 54, 28, 0},
    {0x0144, 56, 29, 0},   {0x00f5, 57, 30, 0},   {0x00b7, 59, 31, 0},   {0x008a, 60, 32, 0},
    {0x0068, 62, 33, 0},   {0x004e, 63, 34, 0},   {0x003b, 32, 35, 0},   {0x002c, 33, 9, 0},
    {0x5ae1, 37, 37, 1},   {0x484c, 64, 38, 0},   {0x3a0d, 65, 39, 0},   {0x2ef1, 67, 40, 0},
    {0x261f, 68, 41, 0},   {0x1f33, 69, 42, 0},   {0x19a8, 70, 43, 0},   {0x1518, 72, 44, 0},
    {0x1177, 73, 45, 0},   {0x0e74, 74, 46, 0},   {0x0bfb, 75, 47, 0},   {0x09f8, 77, 48, 0},
    {0x0861, 78, 49, 0},   {0x0706, 79, 50, 0},   {0x05cd, 48, 51, 0},   {0x04de, 50, 52, 0},
    {0x040f, 50, 53, 0},   {0x0363, 51, 54, 0},   {0x02d4, 52, 55, 0},   {0x025c, 53, 56, 0},
    {0x01f8, 54, 57, 0},   {0x01a4, 55, 58, 0},   {0x0160, 56, 59, 0},   {0x0125, 57, 60, 0},
    {0x00f6, 58, 61, 0},   {0x00cb, 59, 62, 0},   {0x00ab, 61, 63, 0},   {0x008f, 61, 32, 0},
    {0x5b12, 65, 65, 1},   {0x4d04, 80, 66, 0},   {0x412c, 81, 67, 0},   {0x37d8, 82, 68, 0},
    {0x2fe8, 83, 69, 0},   {0x293c, 84, 70, 0},   {0x2379, 86, 71, 0},   {0x1edf, 87, 72, 0},
    {0x1aa9, 87, 73, 0},   {0x174e, 72, 74, 0},   {0x1424, 72, 75, 0},   {0x119c, 74, 76, 0},
    {0x0f6b, 74, 77, 0},   {0x0d51, 75, 78, 0},   {0x0bb6, 77, 79, 0},   {0x0a40, 77, 48, 0},
    {0x5832, 80, 81, 1},   {0x4d1c, 88, 82, 0},   {0x438e, 89, 83, 0},   {0x3bdd, 90, 84, 0},
    {0x34ee, 91, 85, 0},   {0x2eae, 92, 86, 0},   {0x299a, 93, 87, 0},   {0x2516, 86, 71, 0},
    {0x5570, 88, 89, 1},   {0x4ca9, 95, 90, 0},   {0x44d9, 96, 91, 0},   {0x3e22, 97, 92, 0},
    {0x3824, 99, 93, 0},   {0x32b4, 99, 94, 0},   {0x2e17, 93, 86, 0},   {0x56a8, 95, 96, 1},
    {0x4f46, 101, 97, 0},  {0x47e5, 102, 98, 0},  {0x41cf, 103, 99, 0},  {0x3c3d, 104, 100, 0},
    {0x375e, 99, 93, 0},   {0x5231, 105, 102, 0}, {0x4c0f, 106, 103, 0}, {0x4639, 107, 104, 0},
    {0x415e, 103, 99, 0},  {0x5627, 105, 106, 1}, {0x50e7, 108, 107, 0}, {0x4b85, 109, 103, 0},
    {0x5597, 110, 109, 0}, {0x504f, 111, 107, 0}, {0x5a10, 110, 111, 1}, {0x5522, 112, 109, 0},
    {0x59eb, 112, 111, 1}, {0x5a1d, 113, 113, 0}};
constexpr uint8_t kFixedBin = 113;  // the fixed 0.5 estimate of the sign decisions
}  // namespace

// Adds the next data byte to bits 8 to 15 of c, removing stuffing. At a marker or the end it adds
// nothing, which acts as a zero byte; the calls made after that point are counted in zeroBytes.
void ArithDecoder::byteIn() {
    if (marker != 0 || p >= end) {
        ++zeroBytes;
        return;
    }
    uint32_t b = *p;
    if (b == 0xFF) {
        const uint8_t* q = p + 1;
        while (q < end && *q == 0xFF) ++q;
        if (q < end && *q == 0x00) {
            // A stuffed pair counts as the single byte 0xFF, placed like any other byte, and p
            // passes both parts.
            c += 0xFF00;
            p = q + 1;
        } else if (q == end) {
            // the data ends inside the run: the 0xFF is data, the bytes after the end zeros
            c += 0xFF00;
            p = end;
        } else {
            // The marker stays pending with p on its 0xFF, where the restart code looks for it.
            // This call contributes a zero byte.
            marker = *q;
            p = q - 1;
        }
        return;
    }
    c += b << 8;
    ++p;
}

// Loads the first two bytes into the upper half of c: 0x12 and 0x34 give c = 0x12340000, so c >>
// 16 is 0x1234. With ct at 0, the first renormalising shift fetches the third byte.
void ArithDecoder::init(const uint8_t* begin, const uint8_t* stop) {
    p = begin;
    end = stop;
    marker = 0;
    zeroBytes = 0;
    broken = false;
    c = 0;
    byteIn();
    c <<= 8;
    byteIn();
    c <<= 8;
    ct = 0;
    a = 0x10000;
}

// st holds the state index in bits 0..6 and the MPS in bit 7.
int ArithDecoder::orb_jpegdec_arith_decode(uint8_t* st) {
    // Returns one binary decision and adapts *st. The more probable symbol owns the lower part of
    // the interval, of width a - qe, and the less probable one the qe above it. From a = 0x10000
    // in state 0, a becomes 0xA5E3; a code value of 0x1234 lies below it, and since a is still at
    // least 0x8000 the decision returns with no state change.
    int index = *st & 0x7F;
    int mps = *st >> 7;
    const QeEntry& e = kQe[index];
    uint32_t qe = e.qe;
    int d;
    a -= qe;
    if ((c >> 16) < a) {
        if (a >= 0x8000) return mps;
        // MPS exchange
        if (a < qe) {
            // The part left for the more probable symbol has become the smaller one, so the two
            // meanings are exchanged. A second decision in the example above gives a = 0x4BC6,
            // below qe = 0x5A1D, and yields the opposite of mps. d must be taken before mps is
            // flipped.
            d = 1 - mps;
            if (e.sw) mps = 1 - mps;
            index = e.nlps;
        } else {
            d = mps;
            index = e.nmps;
        }
    } else {
        // Moves the code value down to the base of the upper part. The comparison that follows
        // needs the old a, which is why a is set to qe only after it.
        c -= a << 16;
        if (a < qe) {
            d = mps;
            index = e.nmps;
        } else {
            d = 1 - mps;
            if (e.sw) mps = 1 - mps;
            index = e.nlps;
        }
        a = qe;
    }
    // State 113 leads only to itself without a swap, so there is nothing new to store for the
    // fixed bin.
    if (index != kFixedBin || (*st & 0x7F) != kFixedBin)
        *st = static_cast<uint8_t>(index | (mps << 7));
    // Each path that gets here has a below 0x8000, so at least one shift is due. A byte is fetched
    // every eight shifts and rises into the compared half of c as those shifts are made.
    do {
        if (ct == 0) {
            byteIn();
            ct = 8;
        }
        a <<= 1;
        c <<= 1;
        --ct;
    } while (a < 0x8000);
    return d;
}

// Moves to the next restart interval. Any of the eight restart markers is accepted without
// comparing its number; another marker fails and stays pending. The statistics are not touched, so
// the caller has to reset them after success.
bool ArithDecoder::orb_jpegdec_arith_restart() {
    if (marker == 0) {
        while (p + 1 < end) {
            if (p[0] == 0xFF && p[1] != 0x00 && p[1] != 0xFF) {
                marker = p[1];
                break;
            }
            ++p;
        }
    }
    if (marker >= 0xD0 && marker <= 0xD7) {
        while (p < end && *p == 0xFF) ++p;
        if (p < end) ++p;
        // Starting afresh behind the marker also clears marker, zeroBytes and broken, so a broken
        // interval ends here.
        init(p, end);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Scan loops of DCT frames

namespace {

// Describes how a scan's MCU is made up: for each block, the scan component it belongs to and its
// column and row inside that component's part of the MCU. The arrays have room for ten blocks.
struct ScanGeometry {
    int mcusX, mcusY;
    int blocksInMcu;
    int memb[10];  // scan component index per block
    int bx[10], by[10];
};

ScanGeometry scanGeometry(MJpegDecodeContext* s) {
    ScanGeometry g{};
    if (s->scan_nb_components == 1) {
        const Component& c = s->comp[s->scan[0].comp_index];
        // In a scan of one component the MCU is a single block and the grid is the component's
        // own, not that of the interleaved MCUs. bx and by keep the zeros they were initialised
        // with.
        g.mcusX = c.compBlocksW;
        g.mcusY = c.compBlocksH;
        g.blocksInMcu = 1;
        g.memb[0] = 0;
        return g;
    }
    g.mcusX = s->mb_width;
    g.mcusY = s->mb_height;
    int n = 0;
    for (int i = 0; i < s->scan_nb_components; ++i) {
        const Component& c = s->comp[s->scan[i].comp_index];
        // Blocks are listed in coding order: component by component, rows first. With counts of
        // 2x2, 1x1 and 1x1 there are six blocks, memb is 0,0,0,0,1,2 and the first four (bx, by)
        // are (0,0), (1,0), (0,1), (1,1).
        for (int y = 0; y < c.v_count; ++y)
            for (int x = 0; x < c.h_count; ++x) {
                g.memb[n] = i;
                g.bx[n] = x;
                g.by[n] = y;
                ++n;
            }
    }
    g.blocksInMcu = n;
    return g;
}

// Derives just the kinds of table the scan will read, so a table it does not use may be absent.
// Components that share a table derive it again with the same result.
bool prepareHuffman(MJpegDecodeContext* s, bool needDc, bool needAc) {
    for (int i = 0; i < s->scan_nb_components; ++i) {
        int dc = s->scan[i].dc_index, ac = s->scan[i].ac_index;
        if (needDc && orb_jpegdec_jpeg_make_d_derived_tbl(s->dc_huff_tbl_ptrs[dc], true,
                                                          s->dc_derived_tbls[dc]) < 0)
            return false;
        if (needAc && orb_jpegdec_jpeg_make_d_derived_tbl(s->ac_huff_tbl_ptrs[ac], false,
                                                          s->ac_derived_tbls[ac]) < 0)
            return false;
    }
    return true;
}

// Puts each adaptive bin back to state 0 with 0 as the more probable value and clears the
// predictions. It is needed at the start of a scan and after every restart, because the coder
// begins each interval from this state.
void resetArithStats(MJpegDecodeContext* s) {
    memset(s->dcStats, 0, sizeof(s->dcStats));
    memset(s->acStats, 0, sizeof(s->acStats));
    s->fixedBin = kFixedBin;
    for (int i = 0; i < 4; ++i) {
        s->comp[i].dc_pred = 0;
        s->comp[i].dc_context = 0;
    }
}

// Decodes one DC difference: zero or not, sign, magnitude class, then the lower bits. The first
// bins are picked by dc_context, which reflects the previous difference of the same component. On
// failure it returns -1 with broken set and leaves *diffOut and the context alone.
int arithDecodeDc(MJpegDecodeContext* s, ArithDecoder& ad, int sc, int* diffOut) {
    Component& c = s->comp[s->scan[sc].comp_index];
    int tbl = s->scan[sc].dc_index;
    uint8_t* st = s->dcStats[tbl] + c.dc_context;
    if (ad.orb_jpegdec_arith_decode(st) == 0) {
        c.dc_context = 0;
        *diffOut = 0;
        return 0;
    }
    int sign = ad.orb_jpegdec_arith_decode(st + 1);
    st += 2 + sign;
    int m = ad.orb_jpegdec_arith_decode(st);
    if (m != 0) {
        // Each further 1 doubles m and moves to the next bin. Three magnitude decisions of 1
        // followed by a 0 give m = 4 at bin 22.
        st = s->dcStats[tbl] + 20;
        while (ad.orb_jpegdec_arith_decode(st)) {
            // A magnitude class this large cannot be valid, so the interval is marked broken
            // instead of doubling on.
            if ((m <<= 1) == 0x8000) {
                ad.broken = true;
                return -1;
            }
            ++st;
        }
    }
    // Classes the difference as near zero, small or large for the next block, using the limits set
    // for this table. With L = 0 and U = 1, m of 0 or 1 is small and from 2 on large, so
    // differences of 3 and more in size count as large.
    if (m < ((1 << s->arithDcL[tbl]) >> 1))
        c.dc_context = 0;
    else if (m > ((1 << s->arithDcU[tbl]) >> 1))
        c.dc_context = 12 + sign * 4;
    else
        c.dc_context = 4 + sign * 4;
    int v = m;
    // The lower bits use the bin 14 places behind the class's bin. For m = 4 they are the bits
    // worth 2 and 1: reading 1 then 0 gives v = 6, and the final increment makes the size 7. With
    // m at 0 or 1 nothing is read.
    st += 14;
    while (m >>= 1)
        if (ad.orb_jpegdec_arith_decode(st)) v |= m;
    v += 1;
    *diffOut = sign ? -v : v;
    return 0;
}

// AC coefficients k in [ss, se] of one block; shift applied to the values.
int arithDecodeAc(MJpegDecodeContext* s, ArithDecoder& ad, int tbl, int16_t* coef, int ss, int se,
                  int shift) {
    // Each index k has three bins from 3 * (k - 1): end of block, zero or not, and magnitude. The
    // smallest k must therefore be 1. Coefficients already stored stay in place when decoding
    // fails.
    uint8_t* stats = s->acStats[tbl];
    for (int k = ss; k <= se; ++k) {
        uint8_t* st = stats + 3 * (k - 1);
        // Asked at the start and after each nonzero coefficient, but not after a zero, since a
        // block cannot end there; the loop below skips it for that reason.
        if (ad.orb_jpegdec_arith_decode(st)) break;  // EOB
        while (ad.orb_jpegdec_arith_decode(st + 1) == 0) {
            // st has to move together with k so that the bins keep matching the index. A zero run
            // that passes se cannot be valid and breaks the interval.
            st += 3;
            if (++k > se) {
                ad.broken = true;
                return -1;
            }
        }
        // Signs use the fixed bin, whose estimate does not adapt.
        int sign = ad.orb_jpegdec_arith_decode(&s->fixedBin);
        st += 2;
        int m = ad.orb_jpegdec_arith_decode(st);
        if (m != 0) {
            // The second magnitude decision shares the first one's bin. After that the bins depend
            // on frequency: one group for k up to the table's limit and another above it.
            if (ad.orb_jpegdec_arith_decode(st)) {
                m <<= 1;
                st = stats + (k <= s->arithAcK[tbl] ? 189 : 217);
                while (ad.orb_jpegdec_arith_decode(st)) {
                    if ((m <<= 1) == 0x8000) {
                        ad.broken = true;
                        return -1;
                    }
                    ++st;
                }
            }
        }
        int v = m;
        st += 14;
        while (m >>= 1)
            if (ad.orb_jpegdec_arith_decode(st)) v |= m;
        v += 1;
        if (sign) v = -v;
        // Multiplying rather than shifting keeps negative values well defined.
        coef[kZigzag[k]] = static_cast<int16_t>(v * (1 << shift));
    }
    return 0;
}

}  // namespace

namespace {

// The data of a sequential scan ran out before MCU (mx, my). A Huffman scan keeps what it decoded
// and warns; so does an arithmetic one, unless the data ended in its first MCU row or column.
template <bool kArith>
int dataRanOut(MJpegDecodeContext* s, int mx, int my, int mcusX) {
    const char* fn = kArith ? "orb_jpegdec_decode_scan_yuv" : "orb_jpegdec_decode_scan";
    // the last MCU decoded
    const int x = mx > 0 ? mx - 1 : mcusX - 1, y = mx > 0 ? my : my - 1;
    if (kArith && (x <= 0 || y <= 0)) {
        errorLine(fn, __LINE__, "%s: picture data is not enough to decode all MB!", fn);
        return kErrDataShort;
    }
    cutScanFrom(s, mx, my, s->down_sample);
    return dataEndedEarly(s, fn, __LINE__);
}

// The scan loop, compiled apart for Huffman and arithmetic coding.
template <bool kArith>
int sequentialScan(MJpegDecodeContext* s, const uint8_t* begin, const uint8_t** resume) {
    ScanGeometry g = scanGeometry(s);
    BitReader br;
    ArithDecoder ad;
    if constexpr (kArith) {
        resetArithStats(s);
        ad.init(begin, s->dataEnd);
    } else {
        if (!prepareHuffman(s, true, true)) {
            printf("%s,%d : orb_jpegdec_start_pass_huff_decoder error!\n",
                   "orb_jpegdec_decode_scan", __LINE__);
            return -114;
        }
        // the scan's copy (begin is where it was taken from)
        br.initCopy(s->scanCopy);
        for (int i = 0; i < 4; ++i) s->comp[i].dc_pred = 0;
    }
    // Set up once per scan. Each entry points to its component's prediction, so blocks of one
    // component in an MCU continue from one another in coding order.
    HuffBlockTables tables[10];
    for (int b = 0; b < g.blocksInMcu && !kArith; ++b) {
        const ScanComp& sc = s->scan[g.memb[b]];
        tables[b] = {&s->dc_derived_tbls[sc.dc_index], &s->ac_derived_tbls[sc.ac_index],
                     &s->comp[sc.comp_index].dc_pred};
    }
    int result = 0;
    // Counts MCUs across row ends. With an interval of 4, the marker is taken before MCUs 4, 8 and
    // so on, and none is expected before the first.
    int restartLeft = s->restart_interval;
    const bool bmi2 = s->huffBmi2;
    alignas(32) int16_t blocks[10][64];
    int coded[10];
    // where the blocks of an MCU go: for the MCU row, each block's place in the first MCU and its
    // pitch; along the row, a step of the MCU's width in the block's component
    int tq[10], pitch[10];
    uint8_t* rowDest[10];
    size_t step[10];
    for (int b = 0; b < g.blocksInMcu; ++b) {
        const Component& c = s->comp[s->scan[g.memb[b]].comp_index];
        tq[b] = c.quant_index;
        // A block yields down_sample output samples per row. With h_count 2 and down_sample 8,
        // neighbouring MCUs lie 16 bytes apart in that component.
        step[b] = static_cast<size_t>(s->scan_nb_components == 1 ? 1 : c.h_count) * s->down_sample;
    }
    // A break leaves just the loop along the row. This flag ends the outer loop as well, so every
    // such exit still reaches the line that sets *resume.
    bool stop = false;
    for (int my = 0; my < g.mcusY && !stop; ++my) {
        for (int b = 0; b < g.blocksInMcu; ++b) {
            const Component& c = s->comp[s->scan[g.memb[b]].comp_index];
            rowDest[b] =
                s->scan_nb_components == 1
                    ? blockDest(c, s->down_sample, 0, my, &pitch[b])
                    : blockDest(c, s->down_sample, g.bx[b], my * c.v_count + g.by[b], &pitch[b]);
        }
        for (int mx = 0; mx < g.mcusX; ++mx) {
            if (s->restart_interval) {
                if (restartLeft == 0) {
                    bool ok =
                        kArith ? ad.orb_jpegdec_arith_restart() : br.orb_jpegdec_huff_restart();
                    // a Huffman scan that ran out reads the EOI it met as the marker: its
                    // restart fails only when the rest of the data holds no marker at all
                    if (!ok && kArith && ad.atEnd()) {
                        result = dataRanOut<kArith>(s, mx, my, g.mcusX);
                        stop = true;
                        break;
                    }
                    if (!ok) {
                        errorLine("orb_jpegdec_decode_scan", __LINE__,
                                  "decode error at mb_y=%d mb_x=%d\n", my, mx);
                        result = -119;
                        stop = true;
                        break;
                    }
                    if (kArith)
                        resetArithStats(s);
                    else
                        for (int i = 0; i < 4; ++i) s->comp[i].dc_pred = 0;
                    restartLeft = s->restart_interval;
                }
                --restartLeft;
            }
            // Clearing is needed for every MCU: the buffers are reused, and the arithmetic decoder
            // stores nothing for a coefficient that is zero.
            memset(blocks, 0, sizeof(int16_t) * 64 * g.blocksInMcu);
            if (!kArith && br.skipping()) {
                // the interval ran into a marker that belongs further on: its other MCUs are
                // not in the data and come out as cleared blocks
                for (int b = 0; b < g.blocksInMcu; ++b) coded[b] = 1;
            } else if constexpr (kArith) {
                // in a broken interval the block where it broke keeps what it had decoded and
                // the blocks after it, up to the next restart, stay cleared
                for (int b = 0; b < g.blocksInMcu; ++b) {
                    // The arithmetic decoder does not report where a block ended, so the full
                    // count is given. It is set before the test for a broken interval because the
                    // transform also runs on blocks skipped there.
                    coded[b] = 64;
                    if (ad.broken) continue;
                    int sc = g.memb[b];
                    int diff = 0;
                    Component& c = s->comp[s->scan[sc].comp_index];
                    if (arithDecodeDc(s, ad, sc, &diff) < 0) continue;
                    c.dc_pred += diff;
                    blocks[b][0] = static_cast<int16_t>(c.dc_pred);
                    // The result can be ignored: a failure sets broken, which stops the remaining
                    // blocks up to the next restart.
                    arithDecodeAc(s, ad, s->scan[sc].ac_index, blocks[b], 1, 63, 0);
                }
            } else if (bmi2) {
                decodeMcuHuffBmi2(br, g.blocksInMcu, tables, blocks, coded);
            } else {
                decodeMcuHuffIn(br, g.blocksInMcu, tables, blocks, coded);
            }
            uint8_t* dest[10];
            for (int b = 0; b < g.blocksInMcu; ++b) dest[b] = rowDest[b] + mx * step[b];
            idctBlocks(s, g.blocksInMcu, blocks, tq, dest, pitch, coded);
            // Tested after the MCU has been written, so the one in which the data ran short is
            // still output and the cut begins at mx + 1.
            if (kArith ? ad.dataShort() : br.dataShort(s->restart_interval != 0)) {
                // the MCUs after this one were never coded: they keep what the output held
                result = dataRanOut<kArith>(s, mx + 1, my, g.mcusX);
                stop = true;
                break;
            }
        }
    }
    *resume = kArith ? ad.p : br.resumePosition();
    return result;
}

}  // namespace

// Chooses the coding once per scan, so the loop itself is compiled without that test. When a
// Huffman table is refused, -114 is returned before *resume is written.
int decodeSequentialScan(MJpegDecodeContext* s, const uint8_t* begin, const uint8_t** resume) {
    return s->arith_code ? sequentialScan<true>(s, begin, resume)
                         : sequentialScan<false>(s, begin, resume);
}

// ---------------------------------------------------------------------------------------------
// Progressive scans: coefficients gather in the components' buffers; the transform runs at the end.

namespace {

// Blocks are stored row by row with blocksW per row, 64 coefficients each. With blocksW 10, block
// (3, 2) starts at (2 * 10 + 3) * 64 = 1472.
int16_t* coefBlock(Component& c, int bx, int by) {
    return c.coefs + (static_cast<size_t>(by) * c.blocksW + bx) * 64;
}

// Checks the limits on progressive parameters: a DC scan has Se 0, an AC band is ordered, ends by
// 63 and holds one component, and a refinement adds exactly one bit, so Ah 2 requires Al 1. It
// reports a violation, and the caller decides whether to go on.
bool checkProgression(MJpegDecodeContext* s) {
    bool bad = false;
    if (s->Ss == 0) {
        if (s->Se != 0) bad = true;
    } else {
        if (s->Se < s->Ss || s->Se > 63 || s->scan_nb_components != 1) bad = true;
    }
    if (s->Ah != 0 && s->Ah - 1 != s->Al) bad = true;
    if (s->Al > 13) bad = true;
    if (bad) {
        errorLine("orb_jpegdec_decode_progressive", __LINE__,
                  "JERR_BAD_PROGRESSIONC, Ss:%d,  Se:%d,  Ah:%d,  Al:%d.\n", s->Ss, s->Se, s->Ah,
                  s->Al);
    }
    return !bad;
}

// The last zig-zag index of an AC band: a scan whose Se lies beyond the block is cut at 63.
int bandEnd(const MJpegDecodeContext* s) {
    return s->Se < 63 ? s->Se : 63;
}

// Huffman progressive block decoders (T.81 G.1.2).
void orb_jpegdec_decode_mcu_DC_first(MJpegDecodeContext* s, BitReader& br, int sc, int16_t* blk) {
    Component& c = s->comp[s->scan[sc].comp_index];
    int t = br.decode(s->dc_derived_tbls[s->scan[sc].dc_index]);
    int diff = t ? extendValue(br.get(t), t) : 0;
    // Added in 64 bits so that a sum outside the 32-bit range can be noticed and reported.
    const int64_t sum = int64_t{c.dc_pred} + diff;
    if (sum > INT32_MAX || sum < INT32_MIN)
        errorLine("orb_jpegdec_decode_mcu_DC_first", __LINE__, "JERR_BAD_DCT_COEF.");
    // the prediction goes on with the wrapped sum
    c.dc_pred = static_cast<int32_t>(static_cast<uint32_t>(sum));
    // Shifted as unsigned because the prediction may be negative: -3 with Al 1 gives -6.
    blk[0] = static_cast<int16_t>(static_cast<uint32_t>(c.dc_pred) << s->Al);
}

void orb_jpegdec_decode_mcu_DC_refine(MJpegDecodeContext* s, BitReader& br, int16_t* blk) {
    // DC refinement has no Huffman codes, just one bit per block. Setting the bit also works for
    // negative values in two's complement: -4 with Al 0 becomes -3.
    if (br.get(1)) blk[0] = static_cast<int16_t>(blk[0] | (1 << s->Al));
}

void orb_jpegdec_decode_mcu_AC_first(MJpegDecodeContext* s, BitReader& br, Component& c,
                                     const HuffDerivedTable& t, int16_t* blk) {
    // The block lies in an end-of-band run begun earlier. It has no bits of its own, so nothing
    // may be read for it.
    if (c.EOBRUN > 0) {
        --c.EOBRUN;
        return;
    }
    const int se = bandEnd(s);
    for (int k = s->Ss; k <= se; ++k) {
        int rs = br.decode(t);
        int r = rs >> 4, sz = rs & 15;
        if (sz) {
            k += r;
            // a run past the block's end (at most 78) lands on its last coefficient
            blk[kNaturalGuarded[k]] =
                static_cast<int16_t>(extendValue(br.get(sz), sz) * (1 << s->Al));
            if (k > 63) return;
        } else if (r == 15) {
            // Symbol 15/0 stands for sixteen zeros: fifteen are passed here and the sixteenth by
            // the loop's own step.
            k += 15;
            blk[kNaturalGuarded[k]] = 0;  // the run's last coefficient is one of its zeros
        } else {
            // The run counts this block too, so one less is kept for those that follow. With r = 3
            // and extra bits of 5 it covers 13 blocks and leaves 12.
            c.EOBRUN = (1 << r) - 1;
            if (r) c.EOBRUN += static_cast<int>(br.get(r));
            return;
        }
    }
}

void orb_jpegdec_decode_mcu_AC_refine(MJpegDecodeContext* s, BitReader& br, Component& c,
                                      const HuffDerivedTable& t, int16_t* blk) {
    const int p1 = 1 << s->Al;
    const int m1 = -p1;
    const int se = bandEnd(s);
    int k = s->Ss;
    // Corrects a coefficient that earlier scans made nonzero by moving it away from zero: with Al
    // 0, 6 becomes 7 and -6 becomes -7. The bit is read first in the condition because it is in
    // the stream even when the coefficient already has that bit set.
    auto refine = [&](int16_t& coef) {
        if (br.get(1) && (coef & p1) == 0)
            coef = static_cast<int16_t>(coef >= 0 ? coef + p1 : coef + m1);
    };
    if (c.EOBRUN == 0) {
        for (; k <= se; ++k) {
            int rs = br.decode(t);
            int r = rs >> 4, sz = rs & 15;
            int value = 0;
            if (sz) {
                // The new coefficient's sign comes before the correction bits of those passed on
                // the way to it. It is held in value until its place is known.
                value = br.get(1) ? p1 : m1;
            } else if (r != 15) {
                // Unlike in the first scan, the current block stays in the count, because the tail
                // of this function still has to correct the rest of it and then takes one off.
                c.EOBRUN = 1 << r;
                if (r) c.EOBRUN += static_cast<int>(br.get(r));
                break;
            }
            // Walks the band, correcting nonzero coefficients and counting only zeros against the
            // run. With r = 2 two zeros are passed and the walk stops on the third. For 15/0 it
            // stops on the sixteenth zero, which stays zero as value is 0.
            do {
                int16_t& coef = blk[kNaturalGuarded[k]];
                if (coef != 0) {
                    refine(coef);
                } else if (--r < 0) {
                    break;
                }
                ++k;
            } while (k <= se);
            // If the band ended before the run did, k is se + 1. For se 63 that is 64, which the
            // guarded table maps to 63.
            if (value) blk[kNaturalGuarded[k]] = static_cast<int16_t>(value);
        }
    }
    if (c.EOBRUN > 0) {
        // Within an end-of-band run no new coefficients appear, but each nonzero one from here to
        // the band's end still has its correction bit. k goes on from where the symbols stopped.
        for (; k <= se; ++k) {
            int16_t& coef = blk[kNaturalGuarded[k]];
            if (coef != 0) refine(coef);
        }
        --c.EOBRUN;
    }
}

// Arithmetic progressive blocks (T.81 G.1.3). DC first: false when the difference could not be
// decoded (the block is left as it is).
bool orb_jpegdec_arith_DC_first(MJpegDecodeContext* s, ArithDecoder& ad, int sc, Component& c,
                                int16_t* blk) {
    int diff = 0;
    // broken is tested first so that no decision is read from an interval that already failed.
    if (ad.broken || arithDecodeDc(s, ad, sc, &diff) < 0) return false;
    c.dc_pred += diff;
    blk[0] = static_cast<int16_t>(static_cast<uint32_t>(c.dc_pred) << s->Al);
    return true;
}

void orb_jpegdec_arith_DC_refine(MJpegDecodeContext* s, ArithDecoder& ad, int16_t* blk) {
    // The refinement bit is one decision with the fixed estimate, and no statistics adapt.
    if (ad.orb_jpegdec_arith_decode(&s->fixedBin))
        blk[0] = static_cast<int16_t>(blk[0] | (1 << s->Al));
}

void orb_jpegdec_arith_AC_first(MJpegDecodeContext* s, ArithDecoder& ad, int tbl, int16_t* blk) {
    // After a failure the blocks up to the next restart are left as they are.
    if (ad.broken) return;
    arithDecodeAc(s, ad, tbl, blk, s->Ss, s->Se, s->Al);
}

// AC refinement (T.81 G.1.3.3).
int orb_jpegdec_arith_AC_refine(MJpegDecodeContext* s, ArithDecoder& ad, int tbl, int16_t* blk) {
    if (ad.broken) return 0;
    const int p1 = 1 << s->Al;
    const int m1 = -p1;
    int kex;
    // Finds the last coefficient that earlier scans made nonzero. The block cannot end before it,
    // so end-of-block decisions are coded only beyond it: with kex = 10 the first comes at k = 11.
    // If none is nonzero, kex is 0 and the first k is already asked.
    for (kex = s->Se; kex > 0; --kex)
        if (blk[kZigzag[kex]]) break;
    uint8_t* stats = s->acStats[tbl];
    for (int k = s->Ss; k <= s->Se; ++k) {
        uint8_t* st = stats + 3 * (k - 1);
        if (k > kex && ad.orb_jpegdec_arith_decode(st)) break;
        for (;;) {
            int16_t& coef = blk[kZigzag[k]];
            // A nonzero coefficient has one correction decision in its third bin. A zero one has a
            // decision in the second bin on whether it becomes nonzero now, followed by its sign;
            // if it stays zero, the walk goes on to the next index without asking for the end of
            // the block.
            if (coef) {
                if (ad.orb_jpegdec_arith_decode(st + 2))
                    coef = static_cast<int16_t>(coef < 0 ? coef + m1 : coef + p1);
                break;
            }
            if (ad.orb_jpegdec_arith_decode(st + 1)) {
                coef = static_cast<int16_t>(ad.orb_jpegdec_arith_decode(&s->fixedBin) ? m1 : p1);
                break;
            }
            st += 3;
            // A chain of zeros must end in a new or corrected coefficient within the band, so
            // running past Se breaks the interval.
            if (++k > s->Se) {
                ad.broken = true;
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace

// Decodes one progressive scan into the coefficient buffers without producing samples. Data that
// end early still return 0, as the picture is then just less refined. -127 means refused
// parameters, -114 a refused table and -119 a failed restart. *resume is set first so that the
// early returns leave it at the scan's start.
int decodeProgressiveScan(MJpegDecodeContext* s, const uint8_t* begin, const uint8_t** resume) {
    *resume = begin;
    // a Huffman scan outside the limits is still decoded as its parameters say
    if (!checkProgression(s) && s->arith_code) return -127;
    ScanGeometry g = scanGeometry(s);
    BitReader br;
    ArithDecoder ad;
    const bool dc = s->Ss == 0;
    if (s->arith_code) {
        resetArithStats(s);
        ad.init(begin, s->dataEnd);
    } else {
        // A DC refinement reads plain bits and needs no table; both kinds of AC scan need the AC
        // one.
        if (!prepareHuffman(s, dc && s->Ah == 0, !dc)) return -114;
        br.init(begin, s->dataEnd);
    }
    for (int i = 0; i < 4; ++i) {
        s->comp[i].dc_pred = 0;
        s->comp[i].EOBRUN = 0;
    }
    int restartLeft = s->restart_interval;
    int result = 0;
    for (int my = 0; my < g.mcusY; ++my) {
        for (int mx = 0; mx < g.mcusX; ++mx) {
            if (s->restart_interval) {
                if (restartLeft == 0) {
                    bool ok = s->arith_code ? ad.orb_jpegdec_arith_restart()
                                            : br.orb_jpegdec_huff_restart();
                    if (!ok && s->arith_code && ad.atEnd()) {
                        // the blocks not reached keep what the earlier scans gave them
                        *resume = s->arith_code ? ad.p : br.resumePosition();
                        return 0;
                    }
                    if (!ok) {
                        if (s->arith_code)
                            errorLine("orb_jpegdec_decode_progressive", __LINE__,
                                      "error scan %d.\n", s->cur_scan - 1);
                        else
                            errorLine("orb_jpegdec_decode_progressive", __LINE__,
                                      "DC decode error mb_y=%d mb_x=%d\n", my, mx);
                        *resume = s->arith_code ? ad.p : br.resumePosition();
                        return -119;
                    }
                    if (s->arith_code) resetArithStats(s);
                    // Predictions and end-of-band runs do not carry over a restart. A leftover run
                    // would make the new interval skip blocks that are coded in it.
                    for (int i = 0; i < 4; ++i) {
                        s->comp[i].dc_pred = 0;
                        s->comp[i].EOBRUN = 0;
                    }
                    restartLeft = s->restart_interval;
                }
                --restartLeft;
            }
            for (int b = 0; b < g.blocksInMcu; ++b) {
                int sc = g.memb[b];
                Component& c = s->comp[s->scan[sc].comp_index];
                // With one component, MCU coordinates are block coordinates. Otherwise they are
                // scaled by the component's counts: h_count 2, mx 5 and bx 1 give block column 11.
                int bx = (s->scan_nb_components == 1) ? mx : mx * c.h_count + g.bx[b];
                int by = (s->scan_nb_components == 1) ? my : my * c.v_count + g.by[b];
                int16_t* blk = coefBlock(c, bx, by);
                if (s->arith_code) {
                    if (dc) {
                        if (s->Ah == 0) {
                            if (!orb_jpegdec_arith_DC_first(s, ad, sc, c, blk)) {
                                result = 0;
                                // Goes on to the next block, not out of the loop, so the restart
                                // countdown keeps matching the MCUs.
                                continue;
                            }
                        } else {
                            orb_jpegdec_arith_DC_refine(s, ad, blk);
                        }
                    } else if (s->Ah == 0) {
                        orb_jpegdec_arith_AC_first(s, ad, s->scan[sc].ac_index, blk);
                    } else {
                        orb_jpegdec_arith_AC_refine(s, ad, s->scan[sc].ac_index, blk);
                    }
                } else if (br.skipping() && !(dc && s->Ah != 0)) {
                    // not in the data up to the next restart: the block keeps what it has (a DC
                    // refinement reads its padding bits, which are zero and change nothing)
                } else if (dc) {
                    if (s->Ah == 0)
                        orb_jpegdec_decode_mcu_DC_first(s, br, sc, blk);
                    else
                        orb_jpegdec_decode_mcu_DC_refine(s, br, blk);
                } else {
                    const HuffDerivedTable& t = s->ac_derived_tbls[s->scan[sc].ac_index];
                    if (s->Ah == 0)
                        orb_jpegdec_decode_mcu_AC_first(s, br, c, t, blk);
                    else
                        orb_jpegdec_decode_mcu_AC_refine(s, br, c, t, blk);
                }
            }
            if (s->arith_code ? ad.dataShort() : br.dataShort(s->restart_interval != 0)) {
                // the blocks not reached keep what the earlier scans gave them
                *resume = s->arith_code ? ad.p : br.resumePosition();
                return 0;
            }
        }
    }
    *resume = s->arith_code ? ad.p : br.resumePosition();
    return result;
}

// Turns the gathered coefficients into samples. It belongs after the last scan, since a later one
// would still change the buffers it reads. Components without a coefficient buffer are passed
// over, and every block of the others is transformed, whether or not a scan reached it.
int orb_jpegdec_Progressive_Deq_Idct(MJpegDecodeContext* s) {
    for (int ci = 0; ci < s->nb_components; ++ci) {
        Component& c = s->comp[ci];
        if (!c.coefs) continue;
        for (int by = 0; by < c.blocksH; ++by)
            for (int bx = 0; bx < c.blocksW; ++bx) {
                int pitch;
                uint8_t* dest = blockDest(c, s->down_sample, bx, by, &pitch);
                idctBlock(s, coefBlock(c, bx, by), c.quant_index, dest, pitch);
            }
    }
    return 0;
}

// Decodes a DC difference symbol by symbol: first the bit count, then that many bits. A count of 0
// means no change and reads nothing more. Following T.81, a count of 3 with bits 010 stands for 2
// - 7 = -5.
int decodeDcSlow(BitReader& br, const HuffDerivedTable& dc) {
    const int t = br.decode(dc);
    return t ? extendValue(br.get(t), t) : 0;
}

// Gives the shared block decoder an ordinary callable form, built with this file's own compiler
// settings.
void decodeMcuHuff(BitReader& br, int blocksInMcu, const HuffBlockTables* tables,
                   int16_t (*blocks)[64], int* coded) {
    decodeMcuHuffIn(br, blocksInMcu, tables, blocks, coded);
}

#if !KV_JPEG_AVX2
// Keeps the BMI2 entry point available in builds without KV_JPEG_AVX2, so the scan loop can call
// it by name. It forwards to the ordinary form and yields the same result.
void decodeMcuHuffBmi2(BitReader& br, int blocksInMcu, const HuffBlockTables* tables,
                       int16_t (*blocks)[64], int* coded) {
    decodeMcuHuff(br, blocksInMcu, tables, blocks, coded);
}
#endif

}  // namespace JpegDec
