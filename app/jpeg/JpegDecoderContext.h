// Internal state of the JPEG decoder, shared by its source files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "app/jpeg/JpegDecoder.h"

namespace JpegDec {

extern const uint8_t kZigzag[64];  // zig-zag index -> natural index
extern const uint8_t
    kNaturalGuarded[80];  // as kZigzag, then 16 entries of 63 for overshooting runs

// Message helpers: the two-line error/warning convention on standard output.
void errorLine(const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void warningLine(const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

struct HuffTable {
    uint8_t bits[17];  // bits[0] unused
    uint8_t vals[256];
    bool present;
};

// The fast table decodes, from the next kFastBits bits, a code and (when they fit too) its
// magnitude bits in one step: 11 bits take most codes of a finely quantised picture with their
// magnitude, and the two AC tables (8 KiB each) still stay in the first-level cache. Entry layout
// (bit 5 stays clear, so the entry's low six bits are the shift that takes its bits):
constexpr int kFastBits = 11;
enum : uint32_t {
    kFastLen =
        0x1F,  // bits taken: code and magnitude (kFastValue) or the code alone; 0: longer code
    kFastValue = 0x40,  // the entry holds the value (a ZRL: a run of 15 and the value 0)
    kFastEnd = 0x80,    // an AC code of size 0 other than ZRL: the end of the block
};
inline int fastRun(uint32_t e) {
    return static_cast<int>((e >> 8) & 15);
}
inline int fastSize(uint32_t e) {
    return static_cast<int>((e >> 12) & 15);
}
inline int fastValue(uint32_t e) {
    return static_cast<int32_t>(e) >> 16;
}

struct HuffDerivedTable {
    int32_t max_code[18];
    int32_t value_offset[18];
    uint8_t lookNbits[512];  // 0: code longer than 9 bits
    uint8_t lookSym[512];
    uint8_t vals[256];
    uint32_t fast[1 << kFastBits];
};

// The result of an arithmetic scan whose data ends in its first MCU row or column.
constexpr int kErrDataShort = -116;
// Zero bytes the arithmetic decoder may be fed after a complete scan (the encoder drops trailing
// zero bytes of its last code word, so a valid scan can ask for a few beyond its data); more mean
// the data ended early.
constexpr int kArithSlackBytes = 8;

// Builds the decoding table; false for a table whose counts overflow the code space.
bool buildDerived(const HuffTable& table, bool isDc, HuffDerivedTable& out);
// As buildDerived, with the error line of what is wrong with the table: 0 or -114.
int orb_jpegdec_jpeg_make_d_derived_tbl(const HuffTable& table, bool isDc, HuffDerivedTable& out);

// The decoder's allocator: blocks aligned to 32 bytes, each with the distance (1-32) from the
// start of its heap block in the byte before it. Sizes run from 1 to 0x7FFFFFDF bytes.
void* orb_jpegdec_alloc_aligned(size_t n);
void* orb_jpegdec_alloc_zeroed(size_t n);
// The same block resized (a null block: a new one); its alignment then holds only as far as the
// heap's own does.
void* orb_jpegdec_realloc_aligned(void* p, size_t n);
void orb_jpegdec_free_aligned(void* p);
template <class T>
void orb_jpegdec_free_and_clear(T** pp) {
    orb_jpegdec_free_aligned(*pp);
    *pp = nullptr;
}
// A block of at least need bytes whose first need bytes are cleared: p itself when *size already
// holds need, else a new block of need x 17 / 16 + 32 bytes, all cleared (the old contents are
// not kept), with *size set to it; nullptr with *size 0 when memory runs out (p is released then).
void* orb_jpegdec_grow_buffer(void* p, int32_t* size, int32_t need);

// A marker in the copy of a scan's data: where its 0xFF stands in the copy and in the input.
struct ScanMarker {
    uint32_t at;           // offset of the 0xFF in the copy
    const uint8_t* input;  // the marker's (last) 0xFF in the input
    int code;              // 0xD9 for an input that ends in 0xFF bytes
};
// An interval of a JPEG-LS scan in the copy: it starts on a byte and holds `bits` bits.
struct LsInterval {
    uint32_t at;
    int64_t bits;
    const uint8_t* inputEnd;  // the 0xFF of the marker after it in the input (or the input end)
};
// A scan's data copied out of the stream (orb_jpegdec_unescape_sos), read by the scan decoders:
// the bytes from `data` to `end`, 64 zero bytes after them, and the markers met on the way.
struct ScanCopy {
    const uint8_t* data = nullptr;
    const uint8_t* end = nullptr;
    const ScanMarker* markers = nullptr;  // in order; the last may end the data
    const ScanMarker* markersEnd = nullptr;
    const LsInterval* intervals = nullptr;  // JPEG-LS scans: every interval up to the end
    const LsInterval* intervalsEnd = nullptr;
    const uint8_t* inputEnd = nullptr;  // where the copied input ends
};

// Bits of Huffman-coded entropy data: read in place, it removes byte stuffing itself; read from a
// scan's copy (initCopy), the stuffing is gone and the copy's marker list tells the markers from
// data bytes of 0xFF. Either way it stops at markers and at the end of the data, and afterwards
// feeds zero bits (noting that the data ran short).
struct BitReader {
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    // read from a copy: the next marker of the copy and where it stands (null: no more)
    const ScanMarker* mk = nullptr;
    const ScanMarker* mkEnd = nullptr;
    const uint8_t* mkAt = nullptr;
    const uint8_t* copyBase = nullptr;  // null: read in place
    const uint8_t* copyInputEnd = nullptr;
    uint64_t bit_buffer = 0;
    int bits_left = 0;
    int padBits = 0;
    int marker = 0;  // marker met in the data, 0 while none
    bool overrun = false;
    bool warnedMarker = false;
    int restart_num = 0;  // number (0-7) of the next RSTn marker the scan expects

    void init(const uint8_t* begin, const uint8_t* stop);
    void initCopy(const ScanCopy& copy);
    void orb_jpegdec_fill_bits();
    void fillFromCopy();
    uint32_t peek(int n) {
        if (bits_left < n) orb_jpegdec_fill_bits();
        return static_cast<uint32_t>(bit_buffer >> (bits_left - n)) & ((1u << n) - 1);
    }
    void skip(int n) {
        bits_left -= n;
        if (bits_left < padBits) {
            overrun = true;
            padBits = bits_left;
        }
    }
    uint32_t get(int n) {
        if (n == 0) return 0;
        uint32_t v = peek(n);
        skip(n);
        return v;
    }
    int decode(const HuffDerivedTable& table);
    // Bit by bit from a code of length l on, for codes longer than the lookup table holds.
    int orb_jpegdec_huff_decode_long(const HuffDerivedTable& table, int l);
    // Drops the buffered bits and reads the next restart marker, resynchronising when it is not the
    // expected one (a marker that may belong further on is left pending); false when no marker is
    // left in the data.
    bool orb_jpegdec_huff_restart();
    // The restart marker at the reader (found first when none is pending), with the
    // resynchronisation of orb_jpegdec_restart_resync when it is not RST of restart_num.
    bool orb_jpegdec_read_restart();
    // Settles a pending marker that is not the expected RST of n: skips markers that belong to
    // intervals already passed, leaves one that may belong to a later interval pending and
    // discards any other RSTn; false when a skip finds no marker.
    bool orb_jpegdec_restart_resync(int n);
    // The next marker from the reader's position on, pending in `marker`; false when the data
    // holds none.
    bool orb_jpegdec_seek_marker();
    // The pending marker's bytes consumed.
    void consumeMarker();
    // Drops the buffered bits and consumes the next marker when it is an RSTn of any number: the
    // re-coding paths take the intervals in the order they come; false at any other marker.
    bool skipRestartMarker();
    // An MCU after one that ran into a pending marker: not decoded until a restart.
    bool skipping() const { return overrun && marker != 0; }
    // Position in the input where the next marker search starts after the scan.
    const uint8_t* resumePosition() const;
    // The data ran short: padding bits were decoded, and no restart marker follows that starts
    // a fresh interval.
    bool dataShort(bool restarts) const {
        return overrun && !(restarts && marker >= 0xD0 && marker <= 0xD7);
    }
    // The data ended (or reached EOI): a restart marker that is not there was cut off.
    bool atEnd() const { return marker == 0xD9 || p >= end; }
};

static inline int extendValue(uint32_t v, int s) {
    return (s == 0)
               ? 0
               : (v < (1u << (s - 1)) ? static_cast<int>(v) - (1 << s) + 1 : static_cast<int>(v));
}

// Arithmetic decoder of T.81 Annex D.
struct ArithDecoder {
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;
    uint32_t c = 0;
    uint32_t a = 0;
    int ct = 0;
    int marker = 0;
    int zeroBytes = 0;  // bytes fed as zeros at a marker or at the end of the data
    // a magnitude category of 2^15 or a zero run past the band: the data of the interval can no
    // longer be trusted, so nothing more is decoded until the next restart or scan
    bool broken = false;

    void init(const uint8_t* begin, const uint8_t* stop);
    bool dataShort() const { return zeroBytes > kArithSlackBytes; }
    bool atEnd() const { return marker == 0xD9 || p >= end; }
    void byteIn();
    int orb_jpegdec_arith_decode(uint8_t* st);
    bool orb_jpegdec_arith_restart();
};

struct Component {
    int component_id = 0;  // identifier from the frame header
    int h_count = 1, v_count = 1, quant_index = 0;
    int blocksW = 0, blocksH = 0;          // blocks allocated (whole MCUs)
    int compBlocksW = 0, compBlocksH = 0;  // blocks covering the component's samples
    uint8_t* plane = nullptr;  // internal samples, stride blocksW * 8 (packed layouts: see ctx)
    int planeStride = 0;
    // The first directRows sample rows go straight to the caller's plane (direct, with its pitch);
    // the plane holds only the rows after them (at their own offsets).
    uint8_t* direct = nullptr;
    int directPitch = 0;
    int directRows = 0;
    int16_t* coefs = nullptr;  // progressive frames: 64 coefficients a block
    // Samples the data did not reach (internal plane coordinates; packed layouts: pixels of this
    // channel): from column cutX of rows [cutY, cutY1), and every row from cutY1 on. The output
    // leaves them as the caller's plane held them.
    int cutX = 0, cutY = INT32_MAX, cutY1 = INT32_MAX;
    bool decodedAt(int x, int y) const { return y < cutY || (y < cutY1 && x < cutX); }
    void markCut(int x0, int y0, int y1) {
        if (y0 < cutY || (y0 == cutY && x0 < cutX)) {
            cutX = x0;
            cutY = y0;
            cutY1 = std::max(y0, y1);
        }
    }
    int dc_pred = 0;
    int dc_context = 0;
    int EOBRUN = 0;
};

struct ScanComp {
    int comp_index = 0;
    int dc_index = 0, ac_index = 0;
};

// Buffers a context keeps from picture to picture, so a warm context allocates nothing.
struct Buffers {
    std::vector<uint8_t> plane[4];
    std::vector<int16_t> coefs[4];
    std::vector<uint8_t> packed;
    std::vector<uint8_t> row;  // a line of file output, the zero line of JPEG-LS scans
    std::vector<int> lines;    // two lines of lossless RGB samples
    // The scan buffer the scans' data are copied into (orb_jpegdec_unescape_sos), from the
    // decoder's allocator; it only grows.
    struct ScanBuffer {
        uint8_t* data = nullptr;
        int32_t size = 0;
        ScanBuffer() = default;
        ScanBuffer(const ScanBuffer&) = delete;
        ScanBuffer& operator=(const ScanBuffer&) = delete;
        ScanBuffer(ScanBuffer&& o) noexcept : data(o.data), size(o.size) {
            o.data = nullptr;
            o.size = 0;
        }
        ScanBuffer& operator=(ScanBuffer&& o) noexcept {
            std::swap(data, o.data);
            std::swap(size, o.size);
            return *this;
        }
        ~ScanBuffer() { orb_jpegdec_free_aligned(data); }
    } scan;
    std::vector<ScanMarker> scanMarkers;
    std::vector<LsInterval> lsIntervals;
};

// The scan buffer's size at open.
constexpr int32_t kScanBufferBytes = 0x80000;
// Zero bytes after a scan's copy: the bit readers may fetch past its end without a check.
constexpr int kScanPadding = 64;

// n elements of v, which only grows, those from `from` on zeroed; nullptr when memory runs out.
template <class T>
T* zeroed(std::vector<T>& v, size_t n, size_t from = 0) {
    if (v.size() < n) {
        try {
            v.resize(n);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    if (from < n) memset(v.data() + from, 0, (n - from) * sizeof(T));
    return v.data();
}

}  // namespace JpegDec

struct MJpegDecodeContext {
    JpegDec::Buffers buffers;  // kept when a picture resets the rest
    // the Huffman blocks through the decoder compiled for BMI2 (set at open where the processor
    // has it; kept when a picture resets the rest)
    bool huffBmi2 = false;

    // tables (kept between pictures)
    JpegDec::HuffTable dc_huff_tbl_ptrs[4];
    JpegDec::HuffTable ac_huff_tbl_ptrs[4];
    JpegDec::HuffDerivedTable dc_derived_tbls[4];
    JpegDec::HuffDerivedTable ac_derived_tbls[4];
    uint16_t quant_tables[4][64];  // natural order
    int qscale[4];
    int32_t dctTableInt[4][64];  // fast integer multipliers, (Q x AAN scale + 2048) >> 12
    float dctTableFloat[4][64];  // float multipliers, Q x F(u) x F(v)
    uint8_t arithDcL[16], arithDcU[16], arithAcK[16];
    uint8_t dcStats[16][64];
    uint8_t acStats[16][256];
    uint8_t fixedBin;

    int maxWidth = 1920;

    // per picture
    const uint8_t* data = nullptr;
    const uint8_t* dataEnd = nullptr;
    int csptype = 5;
    int idctflag = 0;
    int down_sample = 8;
    bool use_file_out = false;
    FILE* outFile = nullptr;
    long file_start_offset = 0;
    uint8_t* outPlane[4] = {};
    int32_t buffersize[4] = {};
    int32_t configStride[4] = {};
    int32_t linesize[4] = {};
    JPEG_DEC_EXIF_S* exif = nullptr;

    bool got_soi = false, got_sof = false, got_sos = false, got_dqt = false, got_dht = false;
    bool progressive = false, arith_code = false, lossless = false, ls = false;
    int codingType = 0;
    int restart_interval = 0;
    bool avid_comment = false, cs_itu601 = false, intel_jpeg = false;
    bool adobe = false;
    int adobe_transform = 0xFF;
    int start_code = -1;
    int cur_scan = 0;
    int comps_decoded = 0;
    uint32_t compsScanned = 0;  // bit per frame component that a scan has covered
    bool dataEnded = false;     // the data ended before every sample was decoded
    bool frameReady = false;    // planes allocated for this frame

    // frame
    int bits = 8, width = 0, height = 0, nb_components = 0;
    int h_max = 1, v_max = 1;
    int mb_width = 0, mb_height = 0;  // MCUs of an interleaved scan
    int jpeg_type = 0;
    bool rgb = false, rct = false, pegasus_rct = false;
    JpegDec::Component comp[4];
    uint8_t* packed = nullptr;  // lossless RGB and JPEG-LS three components: 3 bytes a pixel
    int packedStride = 0;

    // scan
    int scan_nb_components = 0;
    JpegDec::ScanComp scan[4];
    int Ss = 0, Se = 63, Ah = 0, Al = 0;

    // JPEG-LS presets
    int lse_maxval = 0, lse_t1 = 0, lse_t2 = 0, lse_t3 = 0, lse_reset = 0;
    int palette_index = 0;
    int cur_bits = 8;            // precision of the frame header
    uint32_t palette[256] = {};  // JPEG-LS mapping table of a palette picture (layout 14)

    JpegDec::ScanCopy scanCopy;  // the current scan's copied data
    // scaled output of a lossless frame: where the writers put their lines (set by the output
    // stage)
    uint8_t* scaledPlane[4] = {};
    int scaledPitch[4] = {};
    int scaledW[4] = {}, scaledH[4] = {};
};

namespace JpegDec {

// Scan decoders; each returns 0 or a negative code and leaves *resume at the next unread byte.
int decodeSequentialScan(MJpegDecodeContext* s, const uint8_t* begin, const uint8_t** resume);
int decodeProgressiveScan(MJpegDecodeContext* s, const uint8_t* begin, const uint8_t** resume);
int orb_jpegdec_Progressive_Deq_Idct(MJpegDecodeContext* s);
int decodeLosslessScan(MJpegDecodeContext* s, const uint8_t* begin, const uint8_t** resume);
int decodeJpegLsScan(MJpegDecodeContext* s, const uint8_t* begin, const uint8_t** resume);
// The data of the scan whose marker code is `code`, from *in to end: for an SOS (0xDA) copied into
// the scan buffer with the stuffing removed (JPEG-LS: its 7-bit bytes packed), 64 zero bytes
// after it, and described in s->scanCopy; otherwise used in place. Returns the code; a scan
// buffer that cannot grow to the data leaves *outData null.
int orb_jpegdec_unescape_sos(MJpegDecodeContext* s, const uint8_t** in, const uint8_t* end,
                             const uint8_t** outData, int* outLen, int code);
// Scaled output of a lossless frame: line `line` of the frame's MCU rows (YUV: the components'
// lines of that MCU row, lines[c] at its first; RGB and JPEG-LS: one picture line) written by
// the writers' sampling for down_sample; 0, or -127 for a size they do not take.
int orb_jpegdec_downsample_mcu_line_to_data_lossess_yuv(MJpegDecodeContext* s, int line,
                                                        const uint8_t* const* lines);
int orb_jpegdec_downsample_mcu_line_to_data_lossess_rgb(MJpegDecodeContext* s, int line,
                                                        const uint8_t* pixels);
int orb_jpegdec_ff_jpegls_decode_lse(MJpegDecodeContext* s, const uint8_t* seg, int length);

// Where block (bx, by) of a component goes (samples of one block: blockSize), and its pitch.
inline uint8_t* blockDest(const Component& c, int blockSize, int bx, int by, int* pitch) {
    const size_t b = static_cast<size_t>(blockSize), x = static_cast<size_t>(bx) * b;
    const int y = by * blockSize;
    if (y < c.directRows) {
        *pitch = c.directPitch;
        return c.direct + static_cast<size_t>(y) * c.directPitch + x;
    }
    *pitch = c.planeStride;
    return c.plane + static_cast<size_t>(y) * c.planeStride + x;
}
// The MCUs of the current scan from MCU column mx of MCU row my on were not reached (samples of
// one block: blockSize; MCU grid of a one-component scan: the component's blocks).
void cutScanFrom(MJpegDecodeContext* s, int mx, int my, int blockSize);
// Notes a scan whose data ended early, with its warning; the picture decoded so far stands: 0.
int dataEndedEarly(MJpegDecodeContext* s, const char* function, int line);

// Inverse DCTs: coefficients in natural order; writes 8 x 8 samples at out with the pitch.
void idctAp922(const int16_t* coef, const uint16_t* quant, bool levelShiftInDc, uint8_t* out,
               int pitch);
// The accurate transform in vector lanes; idctIslowLanes is the 128-bit form of one block. A pair
// of blocks goes through the widest form this processor has (chosen once); idctIslowPairAvx2, two
// blocks in 256-bit lanes, runs only where JpegLanes::avx2Lanes() says so.
void idctIslow(const int16_t* coef, const uint16_t* quant, uint8_t* out, int pitch);
void idctIslowLanes(const int16_t* coef, const uint16_t* quant, uint8_t* out, int pitch);
void idctIslowPair(const int16_t* const coef[2], const uint16_t* const quant[2],
                   uint8_t* const out[2], const int pitch[2]);
void idctIslowPairAvx2(const int16_t* const coef[2], const uint16_t* const quant[2],
                       uint8_t* const out[2], const int pitch[2]);
void idctIslowScalar(const int16_t* coef, const uint16_t* quant, uint8_t* out, int pitch);
void idctIslowDc(int coef0, int quant0, uint8_t* out, int pitch);
void idctIfast(const int16_t* coef, const int32_t* table, uint8_t* out, int pitch);
void idctFloat(const int16_t* coef, const float* table, uint8_t* out, int pitch);
// coded: coefficients in zig-zag order up to the last one the block holds (1: DC alone), where
// known.
void idctBlock(MJpegDecodeContext* s, const int16_t* coef, int tq, uint8_t* out, int pitch,
               int coded = 64);
// Blocks [0, n) of an MCU, as idctBlock does each; neighbours that both take the full accurate
// transform go through it as a pair.
void idctBlocks(MJpegDecodeContext* s, int n, const int16_t (*coef)[64], const int* tq,
                uint8_t* const* out, const int* pitch, const int* coded);
// The multiplier tables of the fast integer and float transforms for quantisation table t.
void buildDctTables(MJpegDecodeContext* s, int t);

}  // namespace JpegDec
