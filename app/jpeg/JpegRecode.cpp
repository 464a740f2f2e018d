// Source parsing, MCU decoding to quantised coefficients, the text band and the combiner.
#include "app/jpeg/JpegRecode.h"

#include "platform/path/CameraPath.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/jpeg/JpegDecoderContext.h"
#include "app/jpeg/JpegEncoderCore.h"
#include "app/jpeg/JpegTextBand.h"

namespace {

void encError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void encError(const char* format, ...) {
    printf("Zorvan JPEGENC error ret:\n");
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
}

using Mcu = int16_t[6][64];

// A baseline 4:2:0 source taken apart: geometry, tables and every MCU as quantised zig-zag
// blocks with absolute DC values.
struct jpegenc_picture_t {
    int width = 0, height = 0;
    int ids[3] = {};
    int tq[3] = {};
    uint16_t quant[4][64] = {};  // natural order
    bool quantRead[4] = {};      // defined by a DQT of the file itself
    bool avid = false;           // an "AVID" comment: an EOI does not end the picture
    bool frame = false;
    int restart = 0;
    int mcusX = 0, mcusY = 0;
    int dcTbl[3] = {}, acTbl[3] = {};
    JpegDec::HuffTable dc[4] = {}, ac[4] = {};
    std::vector<int16_t> mcus;
    // The scan's entropy-coded data with the stuffing removed, up to its first marker, and the
    // bit position after its first MCU (a source without restart intervals).
    std::vector<uint8_t> scanBytes;
    size_t firstMcuEnd = 0;
    // The bit position after its last MCU: what follows is the source's padding.
    size_t lastMcuEnd = 0;

    const int16_t* mcu(int mx, int my) const { return &mcus[(size_t(my) * mcusX + mx) * 384]; }
};

int parseSof(jpegenc_picture_t& p, const uint8_t* s, const uint8_t* end) {
    auto u8 = [&](int o) { return s + o < end ? s[o] : 0; };
    if (u8(2) != 8) {
        encError("only 8 bits/component accepted");
        return -1;
    }
    p.height = (u8(3) << 8) | u8(4);
    p.width = (u8(5) << 8) | u8(6);
    if (!p.width || !p.height) {
        encError("picture size invalid (%ux%u)\n", p.width, p.height);
        return -1;
    }
    int n = u8(7);
    if (n < 1 || n > 4) return -1;
    uint32_t code = 0;
    for (int i = 0; i < n; ++i) {
        int hv = u8(9 + 3 * i);
        if (i < 4) code |= static_cast<uint32_t>(hv) << (24 - 8 * i);
        if (u8(10 + 3 * i) > 3) return -1;
        if (i < 3) {
            p.ids[i] = u8(8 + 3 * i);
            p.tq[i] = u8(10 + 3 * i);
        }
    }
    if (code != 0x22111100u || n != 3) {
        encError("Unhandled pixel format 0x%x\n", code);
        return -1;
    }
    p.mcusX = (p.width + 15) / 16;
    p.mcusY = (p.height + 15) / 16;
    p.frame = true;
    return 0;
}

int parseDht(jpegenc_picture_t& p, const uint8_t* s, const uint8_t* end) {
    int len = (s[0] << 8) | s[1];
    const uint8_t* q = s + 2;
    const uint8_t* stop = std::min(end, s + len);
    while (q < stop) {
        if (q + 17 > stop) return -1;  // a table cut short
        int tc = q[0] >> 4, th = q[0] & 15;
        if (tc > 1 || th > 3) return -1;
        JpegDec::HuffTable t{};
        int sum = 0;
        for (int l = 1; l <= 16; ++l) sum += (t.bits[l] = q[l]);
        if (sum > 256 || q + 17 + sum > stop) return -1;
        memcpy(t.vals, q + 17, static_cast<size_t>(sum));
        t.present = true;
        JpegDec::HuffDerivedTable probe;
        if (!JpegDec::buildDerived(t, tc == 0, probe)) {
            encError("incorrect codes");
            return -1;
        }
        (tc ? p.ac : p.dc)[th] = t;
        q += 17 + sum;
    }
    return 0;
}

void parseDqt(jpegenc_picture_t& p, const uint8_t* s, const uint8_t* end) {
    int len = (s[0] << 8) | s[1];
    const uint8_t* q = s + 2;
    const uint8_t* stop = std::min(end, s + len);
    int tables = 0;
    while (q + 65 <= stop) {
        if (q[0] >> 4) {
            encError("dqt: 16bit precision");
            return;
        }
        int t = q[0] & 15;
        if (t > 3) return;
        for (int k = 0; k < 64; ++k) p.quant[t][JpegEnc::kZigzag[k]] = q[1 + k];
        p.quantRead[t] = true;
        q += 65;
        ++tables;
    }
    // A lone table stands in for the tables the file has not given (yet); it never replaces one
    // the file gave, or a file with one DQT segment per table would code its chroma with the luma
    // table.
    if (tables == 1)
        for (int t = 1; t < 4; ++t)
            if (!p.quantRead[t]) memcpy(p.quant[t], p.quant[0], sizeof(p.quant[0]));
}

// Decodes every MCU of the scan at data.
// A source whose header was read but one of whose MCUs cannot be decoded.
constexpr int kMcuUndecodable = -3;
// A source whose decoded picture cannot be held.
constexpr int kNoMemory = -4;

// An MCU that cannot be decoded: a source with restart intervals names it as its own decoder
// does; one without names the first MCU apart and any other as the stitcher's decode error.
int mcuFailed(const jpegenc_picture_t& p, int my, int mx) {
    if (p.restart)
        encError("error y=%d x=%d\n", my, mx);
    else if (my == 0 && mx == 0)
        encError("error decode first mcu");
    else
        encError("decode error y=%d x=%d\n", my, mx);
    return kMcuUndecodable;
}

// One Huffman symbol; a code that no table entry claims makes the MCU undecodable (the picture
// decoder reads it as symbol 0 and goes on, but a re-coded picture would carry the damage on).
int decodeSymbol(JpegDec::BitReader& br, const JpegDec::HuffDerivedTable& t, bool& bad) {
    const uint32_t look = br.peek(9);
    if (const int n = t.lookNbits[look]) {
        br.skip(n);
        return t.lookSym[look];
    }
    uint32_t code = br.get(9);
    int l = 9;
    while (static_cast<int32_t>(code) > t.max_code[l]) {
        code = (code << 1) | br.get(1);
        if (++l > 16) {
            bad = true;
            return 0;
        }
    }
    const int idx = t.value_offset[l] + static_cast<int>(code);
    if (idx < 0 || idx > 255) {
        bad = true;
        return 0;
    }
    return t.vals[idx];
}

// Data bytes of the entropy-coded segment from data on, up to stop or its first marker: 0xFF 0x00
// (after any fill 0xFF bytes) is one 0xFF. out, when given, receives them.
size_t unstuff(const uint8_t* data, const uint8_t* stop, std::vector<uint8_t>* out) {
    size_t n = 0;
    for (const uint8_t* q = data; q < stop;) {
        if (*q != 0xFF) {
            if (out) out->push_back(*q);
            ++q;
            ++n;
            continue;
        }
        const uint8_t* r = q + 1;
        while (r < stop && *r == 0xFF) ++r;
        if (r >= stop || *r != 0x00) break;  // a marker
        if (out) out->push_back(0xFF);
        q = r + 1;
        ++n;
    }
    return n;
}

// One MCU (Y0 to Y3, Cb, Cr) of quantised coefficients, DC absolute, at m: 0, or -1 on an invalid
// code or a coefficient position past 63.
int jpegenc_decode_mcu(JpegDec::BitReader& br, const JpegDec::HuffDerivedTable* dcd,
                       const JpegDec::HuffDerivedTable* acd, int pred[3], int16_t* m) {
    static const int kComp[6] = {0, 0, 0, 0, 1, 2};
    for (int b = 0; b < 6; ++b) {
        int c = kComp[b];
        int16_t* blk = m + b * 64;
        bool bad = false;
        int t = decodeSymbol(br, dcd[c], bad);
        if (bad || t > 15) return -1;
        int diff = t ? JpegDec::extendValue(br.get(t), t) : 0;
        pred[c] += diff;
        blk[0] = static_cast<int16_t>(pred[c]);
        // k counts the zig-zag position of the last coefficient read
        for (int k = 0;;) {
            const int rs = decodeSymbol(br, acd[c], bad);
            // past the data only padding is read: the block can never end
            if (bad || br.overrun) return -1;
            if (rs == 0x00) break;  // EOB
            if (rs == 0xF0) {       // ZRL
                k += 16;
                continue;
            }
            k += (rs >> 4) + 1;
            const int sz = rs & 15;
            const int v = JpegDec::extendValue(br.get(sz), sz);
            if (k > 62) {
                if (k != 63) return -1;
                blk[63] = static_cast<int16_t>(v);
                break;
            }
            blk[k] = static_cast<int16_t>(v);
        }
    }
    return 0;
}

int decodeScan(jpegenc_picture_t& p, const uint8_t* data, const uint8_t* end) {
    JpegDec::HuffDerivedTable dcd[3], acd[3];
    for (int c = 0; c < 3; ++c)
        if (!JpegDec::buildDerived(p.dc[p.dcTbl[c]], true, dcd[c]) ||
            !JpegDec::buildDerived(p.ac[p.acTbl[c]], false, acd[c]))
            return -1;
    size_t count = size_t(p.mcusX) * p.mcusY;
    if (count * 384 * sizeof(int16_t) > (size_t{1} << 30)) {
        encError("not enough memory");
        printf("get decoder handle error\n");
        return kNoMemory;
    }
    try {
        p.mcus.assign(count * 384, 0);
    } catch (const std::bad_alloc&) {
        encError("not enough memory");
        printf("get decoder handle error\n");
        return kNoMemory;
    }
    JpegDec::BitReader br;
    br.init(data, end);
    int pred[3] = {0, 0, 0};
    int left = p.restart;
    for (int my = 0; my < p.mcusY; ++my)
        for (int mx = 0; mx < p.mcusX; ++mx) {
            if (p.restart) {
                if (left == 0) {
                    if (!br.skipRestartMarker()) {
                        return mcuFailed(p, my, mx);
                    }
                    pred[0] = pred[1] = pred[2] = 0;
                    left = p.restart;
                }
                --left;
            }
            int16_t* m = &p.mcus[(size_t(my) * p.mcusX + mx) * 384];
            if (jpegenc_decode_mcu(br, dcd, acd, pred, m) != 0) return mcuFailed(p, my, mx);
            if (br.overrun) {
                return mcuFailed(p, my, mx);
            }
            // the zero bits the reader made up past the data's end are not the source's either
            if (my == 0 && mx == 0 && !p.restart)
                p.firstMcuEnd =
                    8 * unstuff(data, br.p, nullptr) - size_t(br.bits_left - br.padBits);
        }
    if (!p.restart) {
        // the reader may hold zero bits of its own past the data's end: they are not the source's
        p.lastMcuEnd = 8 * unstuff(data, br.p, nullptr) - size_t(br.bits_left - br.padBits);
        try {
            unstuff(data, end, &p.scanBytes);
        } catch (const std::bad_alloc&) {
            encError("not enough memory");
            printf("get decoder handle error\n");
            return kNoMemory;
        }
    }
    return 0;
}

// The source's scan uses the standard tables of T.81 Annex K for every component: its bits stay
// valid under the header the band writes.
bool standardCoded(const jpegenc_picture_t& p) {
    for (int c = 0; c < 3; ++c) {
        const JpegDec::HuffTable* own[2] = {&p.dc[p.dcTbl[c]], &p.ac[p.acTbl[c]]};
        for (int k = 0; k < 2; ++k) {
            const JpegEnc::HuffTableDef& std = JpegEnc::standardTableDef(2 * k + (c ? 1 : 0));
            if (memcmp(own[k]->bits + 1, std.bits + 1, 16) != 0 ||
                memcmp(own[k]->vals, std.vals, static_cast<size_t>(std.count)) != 0)
                return false;
        }
    }
    return true;
}

// The marker loop; returns 0 with every MCU decoded, or a negative code.
int parsePicture(jpegenc_picture_t& p, const uint8_t* file, int length) {
    if (!file || length < 4) return -1;
    const uint8_t* end = file + length;
    const uint8_t* pos = file + 2;
    for (;;) {
        const uint8_t* m = pos;
        while (m + 1 < end && !(m[0] == 0xFF && m[1] >= 0xC0 && m[1] <= 0xFE)) ++m;
        if (m + 1 >= end) return -1;
        int code = m[1];
        const uint8_t* seg = m + 2;
        int len = seg + 1 < end ? ((seg[0] << 8) | seg[1]) : 0;
        const uint8_t* next = seg;
        bool hasLength = !(code >= 0xD0 && code <= 0xD9);
        if (hasLength) {
            if (len < 2 || seg + len > end) return -1;
            next = seg + len;
        }
        switch (code) {
            case 0xC0:
            case 0xC1:
                if (parseSof(p, seg, next) < 0) return -1;
                break;
            case 0xC2:
            case 0xC3:
            case 0xC5:
            case 0xC6:
            case 0xC7:
            case 0xC8:
            case 0xC9:
            case 0xCA:
            case 0xCB:
            case 0xCD:
            case 0xCE:
            case 0xCF:
            case 0xF7:
            case 0xF8:
                encError("mjpeg: unsupported coding type (%x)\n", code);
                break;
            case 0xC4:
                if (parseDht(p, seg, next) < 0) {
                    encError("huffman table decode error");
                    return -1;
                }
                break;
            case 0xDB:
                parseDqt(p, seg, next);
                break;
            case 0xDD:
                if (len == 4) p.restart = (seg[2] << 8) | seg[3];
                break;
            case 0xD9:
                // the picture ends here unless the file goes on past an early EOI
                if (p.frame && !p.avid && !p.restart) return -1;  // no scan
                break;
            case 0xFE:
                if (len - 2 >= 4 && memcmp(seg + 2, "AVID", 4) == 0) p.avid = true;
                break;
            case 0xDA: {
                if (!p.frame) {
                    pos = seg;  // no frame yet: search on right after the marker
                    continue;
                }
                int ns = len >= 3 ? seg[2] : 0;
                if (len != 6 + 2 * ns || ns != 3) {
                    encError("decode_sos: invalid len (%d)\n", len);
                    return -1;
                }
                for (int i = 0; i < 3; ++i) {
                    int id = seg[3 + 2 * i], t = seg[4 + 2 * i];
                    int c = -1;
                    for (int k = 0; k < 3; ++k)
                        if (p.ids[k] == id) c = k;
                    if (c != i) {
                        encError("decode_sos: index(%d) out of components\n", 3);
                        return -1;
                    }
                    p.dcTbl[i] = t >> 4;
                    p.acTbl[i] = t & 15;
                    if (p.dcTbl[i] > 3 || p.acTbl[i] > 3 || !p.dc[p.dcTbl[i]].present ||
                        !p.ac[p.acTbl[i]].present) {
                        encError("decode_sos: ac/dc index out of range");
                        return -1;
                    }
                }
                return decodeScan(p, next, end);
            }
            default:
                break;
        }
        pos = next;
    }
}

void zigzagTable(const uint16_t* natural, uint8_t* zz) {
    for (int k = 0; k < 64; ++k)
        zz[k] = static_cast<uint8_t>(
            std::min<int>(255, std::max<int>(1, natural[JpegEnc::kZigzag[k]])));
}

// Codes one MCU of zig-zag blocks with absolute DC values, differencing against pred.
void codeMcu(JpegEnc::BitWriter& bw, const int16_t* absolute, int pred[3]) {
    const JpegEnc::CodeTables& t = JpegEnc::standardTables();
    int16_t blk[64];
    for (int b = 0; b < 6; ++b) {
        memcpy(blk, absolute + b * 64, sizeof(blk));
        int c = b < 4 ? 0 : b - 3;
        int dc = blk[0];
        blk[0] = static_cast<int16_t>(dc - pred[c]);
        pred[c] = dc;
        int cls = b < 4 ? 0 : 1;
        JpegEnc::encodeBlock(bw, blk, t.dc[cls], t.ac[cls]);
    }
}

// Restart markers counted from the band's first MCU: after every interval-th coded MCU the bits
// are flushed, RSTn follows and the predictors start again, so a total that is a multiple of the
// interval ends with a marker right before the EOI.
struct RestartCounter {
    int interval = 0, coded = 0, index = 0;
    void after(JpegEnc::BitWriter& bw, int pred[3]) {
        if (!interval || ++coded < interval) return;
        coded = 0;
        bw.flush();
        bw.rawByte(0xFF);
        bw.rawByte(static_cast<uint8_t>(0xD0 + (index & 7)));
        index = (index + 1) & 7;
        pred[0] = pred[1] = pred[2] = 0;
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text band above an encoded picture

struct handle_add {
    int width = 0, height = 0, bandHeight = 0;
    uint32_t colour = 0;
    uint8_t background = 0;
    std::vector<uint8_t> y, cb, cr;
    int32_t lineEnds[JPEGENC_MAX_LINE_ENDS] = {};
};

extern "C" {

handle_add* jpegenc_get_add_handle(int32_t width, int32_t height, uint32_t colour,
                                   uint8_t background, int32_t bandHeight) {
    if (width <= 0 || height <= 0 || bandHeight <= 0 || width > 65535 || bandHeight > 65535) {
        printf("Error: get enc handle false\n");
        return nullptr;
    }
    auto* h = new (std::nothrow) handle_add();
    if (!h) {
        printf("Error: get handle_add false\n");
        return nullptr;
    }
    try {
        h->y.assign(size_t(width) * bandHeight, 0);
        h->cb.assign(size_t(width) * bandHeight / 4 + 1, 128);
        h->cr.assign(size_t(width) * bandHeight / 4 + 1, 128);
    } catch (const std::bad_alloc&) {
        printf("Error: malloc false\n");
        delete h;
        return nullptr;
    }
    h->width = width;
    h->height = height;
    h->bandHeight = bandHeight;
    h->colour = colour;
    h->background = background;
    jpegenc_init_huff_tables();
    return h;
}

}  // extern "C"

namespace {

// The band's MCU rows through the default transform and quantiser, coded at the writer; pred
// carries the band's last DC values on.
void jpegenc_encode_band(JpegEnc::BitWriter& bw, const handle_add* h, int bandHeight,
                         const uint32_t* rLuma, const uint32_t* rChroma, int pred[3],
                         RestartCounter& rst) {
    alignas(32) Mcu zz;
    for (int my = 0; my < bandHeight / 16; ++my)
        for (int mx = 0; mx < h->width / 16; ++mx) {
            JpegEnc::codeBandMcu(h->y.data(), h->cb.data(), h->cr.data(), h->width, bandHeight, mx,
                                 my, rLuma, rChroma, zz);
            codeMcu(bw, &zz[0][0], pred);
            rst.after(bw, pred);
        }
}

// The source's scan bits after its first MCU up to the end of its last one, unchanged, after the
// bits already written (the writer stuffs them again). Its own padding stays behind: with the
// writer's padding after it, it could make a whole byte of padding, which decoders report as
// corrupt data.
void jpegenc_append_scan(JpegEnc::BitWriter& bw, const jpegenc_picture_t& p) {
    const size_t total = std::min(8 * p.scanBytes.size(), p.lastMcuEnd);
    size_t bit = p.firstMcuEnd;
    while (bit < total && !bw.full) {
        const size_t byte = bit / 8;
        const int skip = static_cast<int>(bit % 8);
        uint32_t word = 0;
        int got = 0;
        for (size_t i = byte; i < p.scanBytes.size() && got < 32; ++i, got += 8)
            word = (word << 8) | p.scanBytes[i];
        // never past the last MCU's end, or the word's rest takes the source's padding along
        const int len =
            static_cast<int>(std::min<size_t>(size_t(std::min(got - skip, 24)), total - bit));
        bw.put((word >> (got - skip - len)) & ((1u << len) - 1), len);
        bit += size_t(len);
    }
}

}  // namespace

extern "C" {

void jpegenc_release_add_handle(handle_add* handle) {
    delete handle;
}

int32_t Zorvan_Jpeg_Osd_Add(handle_add* h, const char* text, const uint8_t* src, int32_t srcLength,
                            uint8_t* out, int32_t outCapacity, int32_t* outLength,
                            int32_t bandHeight, int32_t fontScale) {
    if (!h || !out || !outLength) return -1;
    *outLength = 0;
    // a band taller than the handle's buffers cannot even be drawn
    if (bandHeight <= 0 || bandHeight > h->bandHeight) {
        printf("Error: width and height isn't multiple of five\n");
        return -3;
    }
    Zorvan_JPEG_yuv420_print(h->y.data(), h->cb.data(), h->cr.data(), h->width, bandHeight, 0, 0,
                             fontScale, 0, h->colour, text, h->background, h->lineEnds,
                             JPEGENC_MAX_LINE_ENDS);
    if (FILE* f = fopen(kv::cameraPath("./osd.yuv").c_str(), "wb")) {
        // the band planes as one block: Y, then Cb and Cr of a quarter of its size each
        const size_t luma = size_t(h->width) * h->bandHeight;
        const size_t sizes[3] = {luma, luma / 4, luma / 4};
        const uint8_t* planes[3] = {h->y.data(), h->cb.data(), h->cr.data()};
        size_t left = 92160;
        for (int i = 0; i < 3; ++i) {
            size_t n = std::min(left, sizes[i]);
            fwrite(planes[i], 1, n, f);
            left -= n;
        }
        fclose(f);
    }
    jpegenc_picture_t p;
    const int parsed = parsePicture(p, src, srcLength);
    if (parsed == kNoMemory) {
        printf("Error: get decode handle\n");
        return -1;
    }
    if (parsed < 0) {
        printf("Error: decode false\n");
        return -2;
    }
    // The combined geometry is judged once the source is known. A band of part of an MCU row
    // would shift the picture under it, and a source of another width would come out broken.
    if (h->width % 16 || bandHeight % 16 || p.width != h->width || p.height + bandHeight > 65535) {
        printf("Error: width and height isn't multiple of five\n");
        return -3;
    }
    uint8_t qLuma[64], qChroma[64];
    zigzagTable(p.quant[p.tq[0]], qLuma);
    zigzagTable(p.quant[p.tq[1]], qChroma);
    uint32_t rLuma[64], rChroma[64];
    JpegEnc::reciprocalsFromZigzag(qLuma, rLuma);
    JpegEnc::reciprocalsFromZigzag(qChroma, rChroma);

    JpegEnc::BitWriter bw;
    bw.init(out, static_cast<size_t>(std::max(outCapacity, 0)));
    JpegEnc::jpegenc_write_headers(bw, h->width, bandHeight + p.height, qLuma, qChroma, nullptr,
                                   p.restart);
    int pred[3] = {0, 0, 0};
    RestartCounter rst;
    rst.interval = p.restart;
    jpegenc_encode_band(bw, h, bandHeight, rLuma, rChroma, pred, rst);
    if (!p.restart && standardCoded(p)) {
        // only the first MCU is coded again (its DC values now follow the band's); the rest of
        // the source's bits are taken as they are
        codeMcu(bw, p.mcu(0, 0), pred);
        jpegenc_append_scan(bw, p);
    } else {
        // restart markers counted from the band, or other Huffman tables: every MCU coded again
        for (int my = 0; my < p.mcusY; ++my)
            for (int mx = 0; mx < p.mcusX; ++mx) {
                codeMcu(bw, p.mcu(mx, my), pred);
                rst.after(bw, pred);
            }
    }
    bw.flush();
    bw.rawByte(0xFF);
    bw.rawByte(0xD9);
    if (bw.full) return -4;
    *outLength = static_cast<int32_t>(bw.length());
    return 0;
}

}  // extern "C"

// ---------------------------------------------------------------------------------------------
// Combiner

struct jpegenc_combiner_t {
    int mode = 0;
    int count = 0;
    int width = 0, height = 0;
};

namespace {

int roundUp16(int v) {
    return (v + 15) & ~15;
}

struct Pick {
    int source = -1;   // -1: grey
    int x = 0, y = 0;  // pixel position inside the source
    bool partial = false;
};

// The source of output position (x, y) in the layout; false for an unknown mode.
bool pickSource(int mode, const int* W, const int* H, int x, int y, Pick& pk) {
    auto upper = [&](int src, int px, int py) {
        pk.source = src;
        pk.x = px;
        pk.y = py;
        int left = H[src] - py;
        pk.partial = left >= 8 && left < 16;
    };
    auto plain = [&](int src, int px, int py) {
        pk.source = src;
        pk.x = px;
        pk.y = py;
        pk.partial = false;
    };
    switch (mode) {
        case 0:
            if (x < W[0])
                plain(0, x, y);
            else
                plain(1, x - W[0], y);
            return true;
        case 1:
            if (y < H[0])
                upper(0, x, y);
            else
                plain(1, x, y - roundUp16(H[0]));
            return true;
        case 2:
            if (x < W[0])
                plain(0, x, y);
            else if (x < W[0] + W[1])
                plain(1, x - W[0], y);
            else
                plain(2, x - W[0] - W[1], y);
            return true;
        case 3:
            if (y < roundUp16(H[0]))
                upper(0, x, y);
            else if (y < roundUp16(H[0]) + roundUp16(H[1]))
                upper(1, x, y - roundUp16(H[0]));
            else
                plain(2, x, y - roundUp16(H[0]) - roundUp16(H[1]));
            return true;
        case 4:
            if (y < H[0])
                upper(0, x, y);
            else if (x < W[1])
                plain(1, x, y - roundUp16(H[0]));
            else
                plain(2, x - W[1], y - roundUp16(H[0]));
            return true;
        case 5:
            if (y >= H[0])
                plain(2, x, y - roundUp16(H[0]));
            else if (x < W[0])
                upper(0, x, y);
            else
                upper(1, x - W[0], y);
            return true;
        case 6:
            if (y >= H[0]) {
                if (x < W[2])
                    plain(2, x, y - roundUp16(H[0]));
                else
                    plain(3, x - W[2], y - roundUp16(H[0]));
            } else if (x < W[0]) {
                upper(0, x, y);
            } else {
                upper(1, x - W[0], y);
            }
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" {

jpegenc_combiner_t* jpegenc_get_combiner_handle(const jpegenc_combiner_param_t* layout) {
    if (!layout) return nullptr;
    jpegenc_init_huff_tables();
    if (layout->out_width <= 0 || layout->out_width % 16 || layout->out_height <= 0 ||
        layout->out_width > 65535 || layout->out_height > 65535) {
        printf("Error: get enc handle false\n");
        return nullptr;
    }
    auto* h = new (std::nothrow) jpegenc_combiner_t();
    if (!h) {
        printf("Error: handle malloc false\n");
        return nullptr;
    }
    h->mode = layout->combiner_mode;
    h->count = layout->count;
    h->width = layout->out_width;
    h->height = layout->out_height;
    return h;
}

void jpegenc_release_combiner_handle(jpegenc_combiner_t* handle) {
    delete handle;
}

int32_t jpegenc_combine(jpegenc_combiner_t* h, const jpegenc_combiner_param_t* layout,
                        jpegenc_combiner_output_t* out) {
    if (!h || !layout || !out) return -1;
    out->length = -1;
    const int n = std::min(4, std::max(0, layout->count));
    std::vector<jpegenc_picture_t> src(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int parsed = parsePicture(src[i], layout->pictures[i], layout->lengths[i]);
        if (parsed == kMcuUndecodable) {
            printf("ERROR: dcac reorder false\n");
            return -1;
        }
        if (parsed < 0) {
            printf("Error: decode header false\n");
            printf("Error: jpeg %d decode header\n", i);
            return -1;
        }
        if (src[i].width != layout->widths[i] || src[i].height != layout->heights[i]) {
            printf("Error: combiner_mode:%d jpeg %d size\n", layout->combiner_mode, i);
            return -4;
        }
    }
    if (layout->out_width % 16 || layout->out_width <= 0 || layout->out_height <= 0 ||
        layout->out_width > 65535 || layout->out_height > 65535) {
        printf("Error: width and y_stride isn't multiple of 16\n");
        return -5;
    }
    int W[4] = {}, H[4] = {};
    for (int i = 0; i < n; ++i) {
        W[i] = src[i].width;
        H[i] = src[i].height;
    }
    const int qSource = (layout->combiner_mode == 1 && n > 1 && H[1] >= H[0]) ? 1 : 0;
    uint8_t qLuma[64], qChroma[64];
    if (n > 0) {
        zigzagTable(src[qSource].quant[src[qSource].tq[0]], qLuma);
        zigzagTable(src[qSource].quant[src[qSource].tq[1]], qChroma);
    } else {
        memset(qLuma, 1, 64);
        memset(qChroma, 1, 64);
    }
    JpegEnc::BitWriter bw;
    bw.init(out->buffer, static_cast<size_t>(std::max(out->capacity, 0)));
    JpegEnc::jpegenc_write_headers(bw, layout->out_width, layout->out_height, qLuma, qChroma,
                                   nullptr, 0);
    int pred[3] = {0, 0, 0};
    static const int16_t kGrey[384] = {};
    alignas(32) int16_t tmp[384];
    for (int y = 0; y < roundUp16(layout->out_height); y += 16)
        for (int x = 0; x < layout->out_width; x += 16) {
            Pick pk;
            if (!pickSource(layout->combiner_mode, W, H, x, y, pk)) {
                printf("ERROR: not combiner mode\n");
                printf("ERROR: dcac reorder false\n");
                return -1;
            }
            const int16_t* mcu = kGrey;
            if (pk.source >= 0 && pk.source < n) {
                const jpegenc_picture_t& s = src[pk.source];
                int mx = pk.x / 16, my = pk.y / 16;
                if (mx < s.mcusX && my < s.mcusY && pk.x >= 0 && pk.y >= 0) mcu = s.mcu(mx, my);
                if (pk.partial && mcu != kGrey) {
                    // the rows below the upper picture are shared with the next one: keep them dark
                    memcpy(tmp, mcu, sizeof(tmp));
                    memset(tmp + 128, 0, 128 * sizeof(int16_t));
                    for (int b = 4; b < 6; ++b) memset(tmp + b * 64 + 32, 0, 32 * sizeof(int16_t));
                    mcu = tmp;
                }
            }
            codeMcu(bw, mcu, pred);
        }
    bw.flush();
    bw.rawByte(0xFF);
    bw.rawByte(0xD9);
    if (bw.full) {
        printf("ERROR: dcac reorder false\n");
        return -1;
    }
    out->length = static_cast<int32_t>(bw.length());
    return 0;
}

}  // extern "C"
