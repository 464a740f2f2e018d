// The JPEG decoding wrapper over the program's JPEG decoder. One module-wide decode buffer of
// four planes (4 bytes per pixel of the largest picture) and one mutex: decodes run one at a time
// and never allocate.
#include <cstring>
#include <mutex>

#include "app/dsp/common_dec.h"
#include "app/dsp/dsp_log.h"
#include "app/jpeg/JpegDecoder.h"

namespace {

struct DecModule {
    std::mutex m;
    bool inited = false;
    uint8_t* buf = nullptr;
    uint32_t size = 0;
} g_dec;

struct DecHandle {
    uint32_t tag;
    COMMON_DEC_CREATE_PARAM param;
    MJpegDecodeContext* dec;
    JpegParserRecord* parser;
};

// Colour-space types the decoder reports for pictures that are not YCbCr.
constexpr int32_t kCspCmyk = 9, kCspYcck = 10, kCspRgb = 13;

inline uint8_t clamp255(float v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Keeps the top-left sample of every 2 x 2 block in planes 1 and 2.
void COMMON_decChromaDecimate(uint8_t* p1, uint8_t* p2, int w, int h, int stride) {
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            p1[y * (w / 2) + x] = p1[2 * y * stride + 2 * x];
            p2[y * (w / 2) + x] = p2[2 * y * stride + 2 * x];
        }
}

void rgbToYcc(uint8_t* r, uint8_t* g, uint8_t* b, int w, int h, int stride) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int i = y * stride + x;
            float R = r[i], G = g[i], B = b[i];
            r[i] = clamp255(0.299f * R + 0.587f * G + 0.114f * B);
            g[i] = clamp255(-0.1687f * R - 0.3313f * G + 0.5f * B + 128);
            b[i] = clamp255(0.5f * R - 0.4187f * G - 0.0813f * B + 128);
        }
}

}  // namespace

extern "C" {

int COMMON_decInit(const COMMON_DEC_INIT_PARAM* param) {
    std::lock_guard<std::mutex> lock(g_dec.m);
    if (g_dec.inited) return 0;
    uint32_t size =
        (param != nullptr && param->bufSize != 0) ? param->bufSize : COMMON_DEC_DEFAULT_BUF;
    g_dec.buf = static_cast<uint8_t*>(OSA_memUAllocAlign(size, 0));
    if (g_dec.buf == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "[OSA_memAlloc]:fail!\n");
        return -1;
    }
    g_dec.size = size;
    g_dec.inited = true;
    return 0;
}

int COMMON_decDeInit(void) {
    std::lock_guard<std::mutex> lock(g_dec.m);
    if (g_dec.buf != nullptr && OSA_memUFree(g_dec.buf) != 0)
        DSP_LOG(OSA_LOG_ERR, "[OSA_memFree]:fail!\n");
    g_dec.buf = nullptr;
    g_dec.size = 0;
    g_dec.inited = false;
    return 0;
}

int COMMON_decCreate(COMMON_DEC_HANDLE* handle, const COMMON_DEC_CREATE_PARAM* param) {
    if (handle == nullptr || param == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "input invalid!\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_dec.m);
    const char* ver = JPEG_Dec_lib_svnVersion();
    DSP_LOG(OSA_LOG_INFO, "[%s][%d], %s\n", "COMMON_decCreate", __LINE__,
            ver != nullptr ? ver : "");
    if (JPEG_Dec_lib_checkVersion(0x3000000) != 0)
        DSP_LOG(OSA_LOG_WARN, "JPEG_Dec_lib version not match,.h=%#x,.a=%#x!\n", 0x3000000u,
                static_cast<unsigned>(JPEG_Dec_lib_getVersion()));
    auto* h = static_cast<DecHandle*>(OSA_memUCallocAlign(sizeof(DecHandle), 0));
    if (h == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "[OSA_memAlloc]:fail!\n");
        return -1;
    }
    h->tag = COMMON_DEC_TAG;
    h->param = *param;
    if (!param->passThrough) {
        JPEG_DEC_OPEN_PARAM_S op{param->maxWidth, param->maxHeight};
        h->dec = JPEG_Dec_Open(&op);
        if (h->dec == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "[JPEG_Dec_Open]:fail!\n");
            OSA_memUFree(h);
            return -1;
        }
        h->parser = JPEG_Parser_Open();
        if (h->parser == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "[JPEG_Parser_Open]:fail!\n");
            JPEG_Dec_Close(h->dec);
            OSA_memUFree(h);
            return -1;
        }
    }
    *handle = h;
    return 0;
}

int COMMON_decDelete(COMMON_DEC_HANDLE handle) {
    auto* h = static_cast<DecHandle*>(handle);
    if (h == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "input invalid!\n");
        return -1;
    }
    if (h->tag != COMMON_DEC_TAG) {
        DSP_LOG(OSA_LOG_ERR, "hDec error!\n");
        return -1;
    }
    if (!h->param.passThrough) {
        if (h->dec != nullptr) JPEG_Dec_Close(h->dec);
        if (h->parser != nullptr) JPEG_Parser_Close(h->parser);
    }
    h->tag = 0;
    OSA_memUFree(h);
    return 0;
}

int COMMON_decProcess(COMMON_DEC_HANDLE handle, COMMON_DEC_REQ* req) {
    auto* h = static_cast<DecHandle*>(handle);
    if (h == nullptr || req == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "input invalid!\n");
        return -1;
    }
    if (req->jpeg == nullptr || req->out == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "input buffer null!\n");
        return -1;
    }
    if (h->tag != COMMON_DEC_TAG) {
        DSP_LOG(OSA_LOG_ERR, "hDec error!\n");
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_dec.m);
    if (!g_dec.inited) {
        DSP_LOG(OSA_LOG_WARN, "common dec is not inited\n");
        return -1;
    }
    if (h->param.passThrough) return 0;
    std::memset(g_dec.buf, 0, g_dec.size);
    if (req->jpegLen > 0x7fffffffu) return -1;
    JPEG_DEC_PARAM_S pp{req->jpeg, static_cast<int32_t>(req->jpegLen), JPEG_OUT_TYPES,
                        JPEG_IDCT_ZV_DEFAULT};
    JPEG_PARSER_RESULT_S info{};
    int st = JPEG_Parser_Start(h->parser, &pp, &info);
    int32_t W = info.width, H = info.height;
    if (st != 0 || W <= 0 || H <= 0) {
        DSP_LOG(OSA_LOG_ERR, "[JPEG_Parser_Start]:fail!%d\n", st);
        return -1;
    }
    DSP_LOG(OSA_LOG_INFO, "[DecProcess]:[width %d][height %d]\n", W, H);
    int outW, outH;
    if (req->evenSize == 1) {
        outW = W & ~1, outH = H & ~1;
    } else if (h->param.fixedSize) {
        outW = h->param.maxWidth & ~15, outH = h->param.maxHeight & ~15;
    } else {
        outW = W & ~15, outH = H & ~15;
    }
    int decW = (W + 15) & ~15, decH = (H + 15) & ~15;
    if (decW > h->param.maxWidth || decH > h->param.maxHeight) {
        DSP_LOG(OSA_LOG_ERR, "input image reslution[%dx%d] lager than max[%dx%d]\n", decW, decH,
                h->param.maxWidth, h->param.maxHeight);
        return -1;
    }
    uint64_t decArea = static_cast<uint64_t>(decW) * decH,
             outArea = static_cast<uint64_t>(outW) * outH;
    if (g_dec.size < 4 * decArea || req->outSize < decArea * 3 / 2 ||
        req->outSize < outArea * 3 / 2) {
        DSP_LOG(OSA_LOG_ERR, "outputBuffer isn't enough![size %d][%dx%d]\n",
                static_cast<int>(req->outSize), decW, decH);
        return -1;
    }
    if (h->param.outType != 0) {
        DSP_LOG(OSA_LOG_ERR, "unsupport outType %d\n", h->param.outType);
        return -1;
    }
    // CMYK, YCCK and RGB pictures come in their own planes and are converted here; every other
    // picture is asked for as 4:2:0 YCbCr.
    bool ownLayout =
        info.jpeg_type == kCspCmyk || info.jpeg_type == kCspYcck || info.jpeg_type == kCspRgb;
    JPEG_DEC_PARAM_S in{req->jpeg, static_cast<int32_t>(req->jpegLen),
                        ownLayout ? JPEG_OUT_TYPES : JPEG_OUT_YUV420, JPEG_IDCT_ZV_DEFAULT};
    JPEG_DEC_OUTPUT_S out{};
    for (int i = 0; i < 4; ++i) {
        out.plane[i] = g_dec.buf + i * decArea;
        out.buffersize[i] = static_cast<int32_t>(decArea);
    }
    out.down_sample = 8;
    st = JPEG_Dec_Decode(h->dec, &in, &out);
    if (st < 0) {
        DSP_LOG(OSA_LOG_ERR, "[JPEG_Dec_Decode]:fail!%d\n", st);
        return -1;
    }
    const int32_t csp = ownLayout ? info.jpeg_type : 0;
    DSP_LOG(OSA_LOG_DBG,
            "[JPEG_Dec_Decode]:[width %d][height %d][csptype %d][stride %d %d %d %d]\n", out.width,
            out.height, csp, out.stride[0], out.stride[1], out.stride[2], out.stride[3]);
    int dw = out.width & ~1, dh = out.height & ~1;
    if (dw <= 0 || dh <= 0 || out.stride[0] <= 0) return -1;
    req->outSize = static_cast<uint32_t>(outArea * 3 / 2);
    // The copy reads inside the decoded picture only; an output larger than it (a fixed output
    // size) is black beyond it.
    const int copyW = outW < dw ? outW : dw, copyH = outH < dh ? outH : dh;
    uint8_t** p = out.plane;
    int s0 = out.stride[0];
    int c1 = out.stride[1], c2 = out.stride[2];
    if (csp == kCspYcck || csp == kCspCmyk || csp == kCspRgb) {
        if (csp == kCspYcck) {
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) {
                    int i = y * s0 + x;
                    float Y = p[0][i], Cb = p[1][i], Cr = p[2][i];
                    p[0][i] = static_cast<uint8_t>(255 - clamp255(Y + 1.402f * Cr - 178.956f));
                    p[1][i] = static_cast<uint8_t>(
                        255 - clamp255(Y - 0.34414f * Cb - 0.71414f * Cr + 135.95984f));
                    p[2][i] = static_cast<uint8_t>(255 - clamp255(Y + 1.772f * Cb - 226.316f));
                }
        }
        if (csp != kCspRgb) {
            for (int y = 0; y < dh; ++y)
                for (int x = 0; x < dw; ++x) {
                    int i = y * s0 + x;
                    float K = p[3][i] / 255.0f;
                    p[0][i] = static_cast<uint8_t>(p[0][i] * K);
                    p[1][i] = static_cast<uint8_t>(p[1][i] * K);
                    p[2][i] = static_cast<uint8_t>(p[2][i] * K);
                }
        }
        rgbToYcc(p[0], p[1], p[2], dw, dh, s0);
        COMMON_decChromaDecimate(p[1], p[2], dw, dh, s0);
        c1 = c2 = dw / 2;
    }
    if (info.jpeg_type == 6) {  // a grey picture has no chroma planes: neutral chroma
        std::memset(p[1], 128, static_cast<size_t>(decArea));
        std::memset(p[2], 128, static_cast<size_t>(decArea));
        c1 = c2 = dw / 2;
    }
    for (int y = 0; y < outH; ++y) {
        uint8_t* row = req->out + static_cast<size_t>(y) * outW;
        int n = y < copyH ? copyW : 0;
        if (n > 0) std::memcpy(row, p[0] + static_cast<size_t>(y) * s0, n);
        std::memset(row + n, 0, static_cast<size_t>(outW - n));
    }
    uint8_t* chroma = req->out + outArea;
    int cw = outW / 2, ch = outH / 2;
    const int ccw = copyW / 2, cch = copyH / 2;
    switch (h->param.layout) {
        case COMMON_DEC_LAYOUT_I420:
            for (int y = 0; y < ch; ++y) {
                uint8_t* u = chroma + static_cast<size_t>(y) * cw;
                uint8_t* v = chroma + outArea / 4 + static_cast<size_t>(y) * cw;
                int n = y < cch ? ccw : 0;
                if (n > 0) {
                    std::memcpy(u, p[1] + static_cast<size_t>(y) * c1, n);
                    std::memcpy(v, p[2] + static_cast<size_t>(y) * c2, n);
                }
                std::memset(u + n, 128, static_cast<size_t>(cw - n));
                std::memset(v + n, 128, static_cast<size_t>(cw - n));
            }
            req->stride1 = req->stride2 = static_cast<uint16_t>(cw);
            req->layoutCode = 1;
            break;
        case COMMON_DEC_LAYOUT_NV12:
        case COMMON_DEC_LAYOUT_NV21: {
            bool uFirst = h->param.layout == COMMON_DEC_LAYOUT_NV12;
            for (int y = 0; y < ch; ++y)
                for (int x = 0; x < cw; ++x) {
                    bool inside = y < cch && x < ccw;
                    uint8_t u = inside ? p[1][y * c1 + x] : 128,
                            v = inside ? p[2][y * c2 + x] : 128;
                    chroma[static_cast<size_t>(y) * outW + 2 * x] = uFirst ? u : v;
                    chroma[static_cast<size_t>(y) * outW + 2 * x + 1] = uFirst ? v : u;
                }
            req->stride1 = static_cast<uint16_t>(outW);
            req->stride2 = 0;
            req->layoutCode = uFirst ? 3 : 4;
            break;
        }
        default:
            DSP_LOG(OSA_LOG_WARN, "Unsupport feature pic type %d\n",
                    static_cast<int>(h->param.layout));
            return -1;
    }
    req->width = static_cast<uint16_t>(outW);
    req->height = static_cast<uint16_t>(outH);
    req->stride = static_cast<uint16_t>(outW);
    return 0;
}

}  // extern "C"
