#include "app/jpeg/JpegOperation.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/infra/File.h"
#include "app/jpeg/JpegDecoder.h"
#include "app/jpeg/JpegEncoder.h"
#include "app/jpeg/JpegRecode.h"
#include "app/jpeg/JpegTextBand.h"
#include "shared/base/Guard.h"
#include "shared/base/LastError.h"
#include "shared/base/Log.h"
#include "shared/base/Mutex.h"
#include "shared/base/Thread.h"

namespace Zorvan {
namespace Intelli {

namespace {

const char* const kModule = "IntelliApp";
#define JPEG_LOG(level, ...) Infra::logLibName(level, kModule, __VA_ARGS__)
enum { logError = 2, logWarn = 3, logInfo = 4, logDebug = 6 };

bool notProvided() {
    Infra::setLastError(Component::errorReservedOperation);
    return false;
}

int round16(int v) {
    return (v + 15) & ~15;
}

// The whole file, or false with the component's log lines. A short read keeps what arrived
// unless `exact` asks for every byte.
bool readWholeFile(const char* path, std::vector<uint8_t>& data, const char* openError,
                   const std::string& mallocError, bool exact) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        JPEG_LOG(openError ? logError : logInfo, "%s", openError ? openError : "");
        return false;
    }
    bool ok = false;
    long len = 0;
    if (fseek(f, 0, SEEK_END) != 0) {
        JPEG_LOG(logError, "CJpegOperation::combine fseek failed\n");
    } else if ((len = ftell(f)) < 0 || len > 0x7FFFFFFF) {
        JPEG_LOG(logError, "jpgfile len is negative!\n");
    } else if (fseek(f, 0, SEEK_SET) != 0) {
        JPEG_LOG(logError, "CJpegOperation::combine fseek failed\n");
    } else {
        try {
            data.resize(static_cast<size_t>(len));
            size_t n = fread(data.data(), 1, data.size(), f);
            if (exact && n != data.size()) {
                JPEG_LOG(logError, "Error: fread length  = %d\n", static_cast<int>(n));
            } else {
                data.resize(n);
                ok = true;
            }
        } catch (const std::bad_alloc&) {
            JPEG_LOG(logError, "%s", mallocError.c_str());
        }
    }
    fclose(f);
    return ok;
}

bool writeWholeFile(const char* path, const uint8_t* data, size_t length, const char* openError) {
    FILE* f = fopen(path, "wb");
    if (!f) {
        JPEG_LOG(logError, "%s", openError);
        return false;
    }
    bool ok = true;
    if (fwrite(data, length, 1, f) != 1) {
        if (fseek(f, 0, SEEK_SET) != 0) {
            JPEG_LOG(logError, "CJpegOperation::combine fseek failed\n");
            ok = false;
        } else if (fwrite(data, length, 1, f) != 1) {
            ok = false;
        }
    }
    if (fclose(f) != 0) ok = false;
    return ok;
}

// Guarded reads of the overlay configuration.
const Json::Value& member(const Json::Value& v, const char* name) {
    static const Json::Value null;
    return (v.isObject() && v.isMember(name)) ? v[name] : null;
}
uint8_t element8(const Json::Value& array, unsigned i, unsigned fallback, bool asSigned) {
    if (!array.isArray() || i >= array.size()) return static_cast<uint8_t>(fallback);
    const Json::Value& e = array[i];
    if (asSigned)
        return e.isInt() ? static_cast<uint8_t>(e.asInt()) : static_cast<uint8_t>(fallback);
    if (e.isUInt()) return static_cast<uint8_t>(e.asUInt());
    if (e.isInt()) return static_cast<uint8_t>(static_cast<unsigned>(e.asInt()));
    return static_cast<uint8_t>(fallback);
}

struct Overlay {
    bool bottom = false;
    uint32_t colour = 0xFFFFFF;
    uint8_t background = 0;
};

Overlay readOverlay(const CConfigTable* cfg, bool signedColour, bool useBackground) {
    Overlay o;
    if (!cfg || !cfg->isObject()) return o;
    const Json::Value& region = member(*cfg, "OSDBlackRegion");
    const Json::Value& whole = member(*cfg, "OSDWholeAttr");
    if (!region.isObject() || !region.isMember("OSDPosition") || !whole.isObject() ||
        !whole.isMember("FontColor"))
        return o;
    const Json::Value& pos = region["OSDPosition"];
    o.bottom = pos.isString() && pos.asString() == "BOTTOM";
    const Json::Value& font = whole["FontColor"];
    uint8_t f[4];
    // An element the list lacks reads as 0, as a missing back colour does; white is only the
    // colour of an overlay without configuration.
    for (unsigned i = 0; i < 4; ++i) f[i] = element8(font, i, 0, signedColour);
    o.colour = (uint32_t(f[0]) << 16) | (uint32_t(f[1]) << 8) | f[2];
    if (useBackground) {
        const Json::Value& back = member(region, "BackColor");
        uint8_t b[4];
        for (unsigned i = 0; i < 4; ++i) b[i] = element8(back, i, 0, false);
        if (b[0] == 255 && b[1] == 255 && b[2] == 255)
            o.background = 255;
        else if (b[0] == 128 && b[1] == 128 && b[2] == 128)
            o.background = 128;
    }
    return o;
}

// Moves the planes to make room for the band and draws it; the record's height grows.
bool drawBand(uint8_t* yuv, int width, int height, const char* text, int osdHeight, int fontSize,
              const Overlay& o, jpegenc_param_t& pic, uint8_t** cb, uint8_t** cr) {
    if (fontSize == 0) {
        JPEG_LOG(logError, "font_size:%d\n", fontSize);
        return false;
    }
    const int lines = osdHeight / fontSize;
    const int64_t W16 = round16(width), H16 = round16(height);
    const int64_t A = W16 * H16, B = int64_t(fontSize) * W16 * lines, C = B / 4, Q = A / 4;
    if (B < 0 || osdHeight < 0 || B > (int64_t{1} << 30)) {
        JPEG_LOG(logError, "font_size:%d\n", fontSize);
        return false;
    }
    jpegenc_osd_param_t osd{};
    osd.text = text;
    osd.colour = o.colour;
    osd.background = o.background;
    osd.scale = fontSize / 16;
    osd.lines = lines;
    if (o.bottom) {
        memmove(yuv + A * 5 / 4 + B + C, yuv + A * 5 / 4, size_t(Q));
        memmove(yuv + A + B, yuv + A, size_t(Q));
    } else {
        memmove(yuv + A * 5 / 4 + B + 2 * C, yuv + A * 5 / 4, size_t(Q));
        memmove(yuv + A + B + C, yuv + A, size_t(Q));
        memmove(yuv + B, yuv, size_t(A));
    }
    *cb = yuv + A + B;
    *cr = yuv + A * 5 / 4 + B + C;
    int r = o.bottom ? jpegenc_print_bottom(&osd, &pic, yuv, *cb, *cr)
                     : jpegenc_print_top(&osd, &pic, yuv, *cb, *cr);
    return r >= 0;
}

jpegenc_param_t pictureRecord(int width, int height, int quality) {
    jpegenc_param_t p{};
    p.y_stride = width;
    p.width = width;
    p.height = height;
    p.quality = quality;
    p.format = JPEGENC_FMT_I420;
    return p;
}

// Decodes into the planar buffer of the component's layout; the picture is black where the
// decoder wrote nothing.
bool decodeInto(const uint8_t* jpeg, uint32_t length, int width, int height, uint8_t* yuv,
                const char* openError) {
    const size_t W16 = size_t(round16(width)), H16 = size_t(round16(height)), A = W16 * H16;
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    if (!ctx) {
        JPEG_LOG(logError, "%s", openError);
        return false;
    }
    JPEG_DEC_PARAM_S param{jpeg, static_cast<int32_t>(std::min<uint32_t>(length, 0x7FFFFFFF)),
                           JPEG_OUT_YUV420, JPEG_IDCT_ZV_DEFAULT};
    JPEG_DEC_OUTPUT_S out{};
    out.plane[0] = yuv;
    out.plane[1] = yuv + A;
    out.plane[2] = yuv + A * 5 / 4;
    out.buffersize[0] = static_cast<int32_t>(std::min<size_t>(A, 0x7FFFFFFF));
    out.buffersize[1] = out.buffersize[2] =
        static_cast<int32_t>(std::min<size_t>(A / 4, 0x7FFFFFFF));
    out.down_sample = 0;
    JPEG_Dec_Decode(ctx, &param, &out);
    JPEG_Dec_Close(ctx);
    return true;
}

void clearBlack(uint8_t* yuv, int width, int height) {
    const size_t A = size_t(round16(width)) * round16(height);
    memset(yuv, 0, A);
    memset(yuv + A, 128, A / 2);
}

void clearBelow(uint8_t* yuv, int width, int height) {
    if (height % 16 == 0) return;
    const size_t W16 = size_t(round16(width)), H16 = size_t(round16(height)), A = W16 * H16;
    memset(yuv + size_t(height) * W16, 0, (H16 - size_t(height)) * W16);
    memset(yuv + A + size_t(height) * W16 / 4, 128, (H16 - size_t(height)) * W16 / 4);
    memset(yuv + A * 5 / 4 + size_t(height) * W16 / 4, 128, (H16 - size_t(height)) * W16 / 4);
}

class CJpegOperation : public IJpegOperation {
public:
    CJpegOperation() {
        JPEG_LOG(logInfo, "Jpeg svn-version = %s\n", JPEG_Dec_lib_svnVersion());
        jpegenc_init_huff_tables();
    }
    void destroy() override {}
    Infra::CVersion getVersion() override {
        return Infra::CVersion("CJpegOperation", 1, 0, 0, "", "May 23 2026");
    }

    bool combine(int argc, char** argv) override;
    bool appendOSD(const char* text, int width, int height, const char* srcPath,
                   const char* dstPath, int bandHeight, int fontScale) override;
    bool appendOSD(void* yuv, int width, int height, const char* text, int osdHeight, int fontSize,
                   const CConfigTable& cfg) override;
    bool encodeYUV(void* yuv, int width, int height, const char* path, int quality,
                   const char* text, int osdHeight, int fontSize, const CConfigTable& cfg) override;
    bool encodeYUV(Memory::CPacket& yuvPkt, int width, int height, int quality,
                   void* outBuffer) override;
    bool decode(const char* jpg, int width, int height, void* yuv) override;
    bool decode(Memory::CPacket& jpgPacket, int width, int height,
                Memory::CPacket& yuvPacket) override;
    bool decodeAutoSize(Memory::CPacket** jpg, Memory::CPacket** yuv) override;
    bool reserved15() override { return true; }
    bool reserved16() override { return true; }
    bool parserJpeg(Memory::CPacket& jpgPacket, int* width, int* height,
                    JpegOutPara* outPara) override;
    bool getYUVSize(const int* layout, unsigned width, unsigned height, unsigned* size) override;
};

bool CJpegOperation::combine(int argc, char** argv) {
    const char* usage =
        "Usage: %s mode width[0] height[0] width[1] height[1] [width[2] height[2] width[3] "
        "height[3]]\t\t\t\t"
        "inputfile0 inputfile1 [inputfile2 inputfile3]\n";
    if (argc <= 8 || !argv) {
        JPEG_LOG(logInfo, usage, (argc > 0 && argv && argv[0]) ? argv[0] : "");
        return false;
    }
    jpegenc_combiner_param_t rec{};
    rec.combiner_mode = atoi(argv[1]);
    static const int kCounts[7] = {2, 2, 3, 3, 3, 3, 4};
    const int n =
        (rec.combiner_mode >= 0 && rec.combiner_mode <= 6) ? kCounts[rec.combiner_mode] : 0;
    // every argument the layout names must be there
    if (argc < 2 + 3 * n + 1) {
        JPEG_LOG(logInfo, usage, argv[0] ? argv[0] : "");
        return false;
    }
    int w[4] = {}, h[4] = {};
    for (int i = 0; i < n; ++i) {
        w[i] = atoi(argv[2 + 2 * i]);
        h[i] = atoi(argv[3 + 2 * i]);
    }
    switch (rec.combiner_mode) {
        case 0:
            rec.out_width = w[0] + w[1];
            rec.out_height = h[0];
            break;
        case 1:
            rec.out_width = w[0];
            rec.out_height = h[0] + h[1] + 8;
            break;
        case 2:
            rec.out_width = w[0] + w[1] + w[2];
            rec.out_height = h[0];
            break;
        case 3:
            rec.out_width = w[0];
            rec.out_height = h[0] + h[1] + h[2] + 16;
            break;
        case 4:
            rec.out_width = w[0];
            rec.out_height = h[0] + h[1] + 8;
            break;
        case 5:
            rec.out_width = w[2];
            rec.out_height = h[0] + h[2] + 8;
            break;
        case 6:
            rec.out_width = w[0] + w[1];
            rec.out_height = h[0] + h[2] + 8;
            break;
        default:
            break;
    }
    rec.count = n;
    const int k = 2 * n;
    std::vector<std::vector<uint8_t>> inputs(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        FILE* probe = fopen(argv[2 + k + i], "rb");
        if (!probe) {
            JPEG_LOG(logInfo, "Error: open for jpeg%d\n", i);
            return false;
        }
        fclose(probe);
        const std::string mallocError = "Error: malloc for jpeg" + std::to_string(i) + "\n";
        if (!readWholeFile(argv[2 + k + i], inputs[size_t(i)], nullptr, mallocError, false))
            return false;
        rec.pictures[i] = inputs[size_t(i)].data();
        rec.widths[i] = w[i];
        rec.heights[i] = h[i];
        rec.lengths[i] = static_cast<int32_t>(inputs[size_t(i)].size());
    }
    const int64_t outSize = int64_t(std::max(rec.out_width, 0)) * std::max(rec.out_height, 0);
    std::vector<uint8_t> out;
    try {
        out.resize(static_cast<size_t>(std::min<int64_t>(outSize, 0x7FFFFFFF)));
    } catch (const std::bad_alloc&) {
        JPEG_LOG(logError, "Error: malloc for jpeg_out\n");
        return false;
    }
    jpegenc_combiner_t* handle = jpegenc_get_combiner_handle(&rec);
    if (!handle) {
        JPEG_LOG(logError, "Error: get add handle false\n");
        return false;
    }
    jpegenc_combiner_output_t result{out.data(), 0, static_cast<int32_t>(out.size())};
    int r = jpegenc_combine(handle, &rec, &result);
    jpegenc_release_combiner_handle(handle);
    if (r < 0 || result.length < 0) {
        JPEG_LOG(logError, "Error: jpeg combiner false\n");
        return false;
    }
    return writeWholeFile(argv[2 + k + n], out.data(), size_t(result.length),
                          "Error: open jpg_out false\n");
}

bool CJpegOperation::appendOSD(const char* text, int width, int height, const char* srcPath,
                               const char* dstPath, int bandHeight, int fontScale) {
    if (!srcPath || !dstPath) return false;
    std::vector<uint8_t> src;
    if (!readWholeFile(srcPath, src, "CJpegOperation::appendOSD open sorce file error\n",
                       "Error: malloc for jpeg\n", true))
        return false;
    std::vector<uint8_t> out;
    try {
        out.resize(src.size() * 2);
    } catch (const std::bad_alloc&) {
        JPEG_LOG(logError, "Error: malloc for output\n");
        return false;
    }
    handle_add* handle = jpegenc_get_add_handle(width, height, 0xFFFFFF, 0, bandHeight);
    if (!handle) {
        JPEG_LOG(logError, "Error: get add handle false\n");
        return false;
    }
    int32_t length = 0;
    int r =
        Zorvan_Jpeg_Osd_Add(handle, text, src.data(), static_cast<int32_t>(src.size()), out.data(),
                            static_cast<int32_t>(std::min<size_t>(out.size(), 0x7FFFFFFF)), &length,
                            bandHeight, fontScale);
    jpegenc_release_add_handle(handle);
    if (r != 0) {
        JPEG_LOG(logError, "Error: Zorvan_Jpeg_Osd_Add ret %d\n", r);
        return false;
    }
    return writeWholeFile(dstPath, out.data(), size_t(length), "Error: fopen jpg_out \n");
}

bool CJpegOperation::appendOSD(void* yuv, int width, int height, const char* text, int osdHeight,
                               int fontSize, const CConfigTable& cfg) {
    if (!yuv) return false;
    Overlay o = readOverlay(&cfg, false, true);
    jpegenc_param_t pic = pictureRecord(width, height, 100);
    uint8_t *cb = nullptr, *cr = nullptr;
    return drawBand(static_cast<uint8_t*>(yuv), width, height, text, osdHeight, fontSize, o, pic,
                    &cb, &cr);
}

bool CJpegOperation::encodeYUV(void* yuv, int width, int height, const char* path, int quality,
                               const char* text, int osdHeight, int fontSize,
                               const CConfigTable& cfg) {
    if (!yuv || !path || width <= 0 || height <= 0 || osdHeight < 0) return false;
    Infra::CFile file;
    if (!file.open(path, Infra::CFile::openWrite | Infra::CFile::openCreate)) {
        JPEG_LOG(logError, "CJpegOperation::encodeYUV open file failed!\n");
        return false;
    }
    // The picture goes out in one write: unbuffered, a full card shows in that write's count
    // and not only at a close that reports nothing.
    file.setvbuf(nullptr, _IONBF, 0);
    const int64_t size = osdHeight + int64_t(width) * (height + osdHeight) * 2;
    std::vector<uint8_t> out;
    try {
        out.assign(static_cast<size_t>(std::min<int64_t>(size, 0x7FFFFFFF)), 0);
    } catch (const std::bad_alloc&) {
        file.close();
        return false;
    }
    jpegenc_param_t pic = pictureRecord(width, height, quality);
    uint8_t* base = static_cast<uint8_t*>(yuv);
    const size_t A = size_t(round16(width)) * round16(height);
    uint8_t* cb = base + A;
    uint8_t* cr = base + A * 5 / 4;
    if (text) {
        Overlay o = readOverlay(&cfg, true, false);
        if (!drawBand(base, width, height, text, osdHeight, fontSize, o, pic, &cb, &cr)) {
            file.close();
            return false;
        }
    }
    pic.out_size = static_cast<int32_t>(out.size());
    jpegenc_handle_t* handle = Zorvan_jpeg_get_handle(&pic, out.data());
    if (!handle) {
        JPEG_LOG(logError, "CJpegOperation::encodeYUV: Zorvan_jpeg_get_handle failed!!!\r\n");
        file.close();
        return false;
    }
    int r = Zorvan_reset_jpeg_parameters(handle, &pic, out.data());
    if (r < 0) {
        JPEG_LOG(
            logError,
            "CJpegOperation::encodeYUV: Zorvan_reset_jpeg_parameters failed!!! error_msg[%d]\r\n",
            r);
        file.close();
        Zorvan_jpeg_release_handle(handle);
        return false;
    }
    int n = Zorvan_jpeg_enc_frame(handle, base, cb, cr);
    bool ok = n > 0;
    if (!ok || file.write(out.data(), static_cast<unsigned long>(n)) != n) {
        JPEG_LOG(logError, "CJpegOperation::encodeYUV write file failed!\n");
        ok = false;
    }
    file.close();
    Zorvan_jpeg_release_handle(handle);
    return ok;
}

bool CJpegOperation::encodeYUV(Memory::CPacket& yuvPkt, int width, int height, int quality,
                               void* outBuffer) {
    if (!yuvPkt.valid()) {
        JPEG_LOG(logWarn, "invalid packet!\n");
        return false;
    }
    if (width <= 0 || height <= 0) return false;
    const size_t size = 2 * (size_t(width) * (size_t(height) + 128) + 128);
    const size_t A = size_t(round16(width)) * round16(height);
    if (yuvPkt.getSize() < A * 3 / 2) {
        JPEG_LOG(logError, "invalid param jpegLength[%d], width[%d], height[%d]\n", 0, width,
                 height);
        return false;
    }
    std::vector<uint8_t> own;
    uint8_t* out = static_cast<uint8_t*>(outBuffer);
    if (!out) {
        try {
            own.resize(size);
        } catch (const std::bad_alloc&) {
            JPEG_LOG(logError, "new output_buffer failed, maybe mem use up\n");
            return false;
        }
        out = own.data();
    }
    memset(out, 0, size);
    jpegenc_param_t pic = pictureRecord(width, height, quality);
    pic.out_size = static_cast<int32_t>(std::min<size_t>(size, 0x7FFFFFFF));
    jpegenc_handle_t* handle = Zorvan_jpeg_get_handle(&pic, out);
    if (!handle) {
        JPEG_LOG(logError, "CJpegOperation::encodeYUV: Zorvan_jpeg_get_handle failed!!!\r\n");
        return false;
    }
    bool ok = false;
    int r = Zorvan_reset_jpeg_parameters(handle, &pic, out);
    if (r < 0) {
        JPEG_LOG(
            logError,
            "CJpegOperation::encodeYUV: Zorvan_reset_jpeg_parameters failed!!! error_msg[%d]\r\n",
            r);
    } else {
        uint8_t* base = yuvPkt.getBuffer();
        Infra::CThread::sleep(500);
        int n = Zorvan_jpeg_enc_frame(handle, base, base + A, base + A * 5 / 4);
        Infra::CThread::sleep(500);
        if (n <= 0) {
            JPEG_LOG(logError, "CJpegOperation::encodeYUV: Zorvan_jpeg_enc_frame failed!!!\r\n");
        } else if (int64_t(n) >= int64_t(width) * height * 3 / 2) {
            JPEG_LOG(logError, "invalid param jpegLength[%d], width[%d], height[%d]\n", n, width,
                     height);
        } else {
            yuvPkt.setLength(0);
            if (yuvPkt.putBuffer(out, uint64_t(n)) != uint64_t(n))
                JPEG_LOG(logError, "yuvPkt.putBuffer failed!\n");
            else
                ok = true;
        }
    }
    Zorvan_jpeg_release_handle(handle);
    return ok;
}

bool CJpegOperation::decode(const char* jpg, int width, int height, void* yuv) {
    if (!jpg || !yuv) {
        JPEG_LOG(logError, "CJpegOperation::decode, pointer jpg or yuv is null\n");
        return false;
    }
    if (width <= 0 || height <= 0) return false;
    Infra::CFile file;
    uint8_t* data = file.load(jpg);
    if (!data) {
        JPEG_LOG(logError, "CJpegOperation::decode load failure\n");
        return false;
    }
    uint8_t* out = static_cast<uint8_t*>(yuv);
    clearBlack(out, width, height);
    JPEG_LOG(logDebug, "appdebug3 jpegLenght[%u], width[%d], height[%d]\r\n", file.getLength(),
             width, height);
    JPEG_Dec_Prepare(0);
    if (!decodeInto(data, file.getLength(), width, height, out, "JPEG_Dec_Open failed!!\r\n")) {
        file.unload();
        return false;
    }
    clearBelow(out, width, height);
    file.unload();
    return true;
}

bool CJpegOperation::decode(Memory::CPacket& jpgPacket, int width, int height,
                            Memory::CPacket& yuvPacket) {
    if (!jpgPacket.valid() || !yuvPacket.valid()) {
        JPEG_LOG(logError, "jpgPacket or yuvPacket inValid\n");
        return false;
    }
    if (width <= 0 || height <= 0) return false;
    const uint64_t A = uint64_t(round16(width)) * round16(height);
    if (yuvPacket.getLength() < A * 3 / 2 || yuvPacket.getSize() < A * 3 / 2) {
        Memory::CPacket bigger(A * 3 / 2, yuvPacket.getExtraSize());
        if (!bigger.valid()) {
            JPEG_LOG(logError, "decode: no enough buffer!\r\n");
            return false;
        }
        if (yuvPacket.getExtraSize() && bigger.getExtraData() && yuvPacket.getExtraData())
            memcpy(bigger.getExtraData(), yuvPacket.getExtraData(),
                   size_t(yuvPacket.getExtraSize()));
        yuvPacket = bigger;
    }
    uint8_t* out = yuvPacket.getBuffer();
    clearBlack(out, width, height);
    JPEG_LOG(logDebug,
             "appdebug3 CJpegOperation::decode: jpegLenght[%d], width[%d], height[%d]\r\n",
             static_cast<int>(jpgPacket.getLength()), width, height);
    JPEG_Dec_Prepare(0);
    if (!decodeInto(jpgPacket.getBuffer(),
                    static_cast<uint32_t>(std::min<uint64_t>(jpgPacket.getLength(), 0x7FFFFFFF)),
                    width, height, out, "CJpegOperation::decode: JPEG_Dec_Open failed!!\r\n"))
        return false;
    clearBelow(out, width, height);
    return true;
}

bool CJpegOperation::decodeAutoSize(Memory::CPacket** jpg, Memory::CPacket** yuv) {
    if (!jpg || !yuv || !*jpg || !*yuv) return false;
    int w = 0, h = 0;
    if (!parserJpeg(**jpg, &w, &h, nullptr)) return false;
    return decode(**jpg, w, h, **yuv);
}

bool CJpegOperation::parserJpeg(Memory::CPacket& jpgPacket, int* width, int* height,
                                JpegOutPara* outPara) {
    JpegParserRecord* parser = JPEG_Parser_Open();
    if (!parser) {
        JPEG_LOG(logError, "pJpegParser is NULL\n");
        return false;
    }
    JPEG_DEC_PARAM_S param{
        jpgPacket.getBuffer(),
        static_cast<int32_t>(std::min<uint64_t>(jpgPacket.getLength(), 0x7FFFFFFF)), 0, 0};
    JPEG_PARSER_RESULT_S head{};
    int r = jpgPacket.valid() && param.data ? JPEG_Parser_Start(parser, &param, &head) : -101;
    if (r < 0) {
        JPEG_LOG(logError, "JPEG_Parser_Start err[%d]\n", r);
        JPEG_Parser_Close(parser);
        return false;
    }
    if (width) *width = head.width;
    if (height) *height = head.height;
    if (outPara) {
        outPara->nWidth = head.width;
        outPara->nHeight = head.height;
        JPEG_LOG(logWarn, "old decode lib, not support output more Para\n");
        outPara->csp = -1;
        outPara->profile = -1;
        JPEG_LOG(logDebug,
                 "appdebug1 outPara->nWidth %d, outPara->nHeight %d, outPara->csp %d, "
                 "outPara->profile %d\n",
                 outPara->nWidth, outPara->nHeight, outPara->csp, outPara->profile);
    }
    JPEG_Parser_Close(parser);
    return true;
}

bool CJpegOperation::getYUVSize(const int* layout, unsigned width, unsigned height,
                                unsigned* size) {
    static const unsigned kTotal[6] = {24, 24, 32, 32, 48, 48};
    if (!layout || !size || *layout < 0 || *layout > 5) return false;
    *size = width * height * kTotal[*layout] / 16;
    return true;
}

class CZV3JpegOperationFactory : public Component::TLocalFactory<IJpegOperation::IFactory> {
public:
    IJpegOperation* create() override {
        static Infra::CMutex mutex;
        static std::atomic<CJpegOperation*> instance{nullptr};
        CJpegOperation* p = instance.load(std::memory_order_acquire);
        if (!p) {
            Infra::CGuard guard(mutex);
            p = instance.load(std::memory_order_relaxed);
            if (!p) {
                p = new CJpegOperation();  // lives until process exit
                instance.store(p, std::memory_order_release);
            }
        }
        return p;
    }
};

}  // namespace

bool IJpegOperation::combine(int, char**) {
    return notProvided();
}
bool IJpegOperation::appendOSD(const char*, int, int, const char*, const char*, int, int) {
    return notProvided();
}
bool IJpegOperation::appendOSD(void*, int, int, const char*, int, int, const CConfigTable&) {
    return notProvided();
}
bool IJpegOperation::encodeYUV(void*, int, int, const char*, int, const char*, int, int,
                               const CConfigTable&) {
    return notProvided();
}
bool IJpegOperation::encodeYUV(Memory::CPacket&, int, int, int, void*) {
    return notProvided();
}
bool IJpegOperation::decode(const char*, int, int, void*) {
    return notProvided();
}
bool IJpegOperation::decode(Memory::CPacket&, int, int, Memory::CPacket&) {
    return notProvided();
}
bool IJpegOperation::decodeAutoSize(Memory::CPacket**, Memory::CPacket**) {
    return notProvided();
}
bool IJpegOperation::reserved14() {
    return notProvided();
}
bool IJpegOperation::reserved15() {
    return notProvided();
}
bool IJpegOperation::reserved16() {
    return notProvided();
}
bool IJpegOperation::parserJpeg(Memory::CPacket&, int*, int*, JpegOutPara*) {
    return notProvided();
}
bool IJpegOperation::getYUVSize(const int*, unsigned, unsigned, unsigned*) {
    return notProvided();
}

void registerJpegOperation() {
    static CZV3JpegOperationFactory factory;
}

}  // namespace Intelli
}  // namespace Zorvan
