// The encoder's files decoded by libjpeg-turbo, byte identity with libjpeg-turbo where the DCT and
// quantisation are the same, and the encoder's refusals.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/jpeg/JpegDecoder.h"
#include "app/jpeg/JpegEncoder.h"
#include "app/jpeg/JpegEncoderCore.h"
#include "app/jpeg/JpegFdct.h"
#include "app/jpeg/JpegLanes.h"
#include "app/jpeg/test/JpegTestUtil.h"

using namespace JpegTest;

namespace {

struct Yuv {
    int w, h;
    std::vector<uint8_t> y, u, v;
};

// A natural-looking 4:2:0 picture (BT.601 from the generated RGB picture).
Yuv naturalYuv(int w, int h) {
    Picture rgb = naturalPicture(w, h, 3, 11);
    Yuv p{w, h, std::vector<uint8_t>(size_t(w) * h),
          std::vector<uint8_t>(size_t(w / 2) * ((h + 1) / 2)),
          std::vector<uint8_t>(size_t(w / 2) * ((h + 1) / 2))};
    auto px = [&](int x, int y, int c) {
        return double(rgb.pixels[(size_t(std::min(y, h - 1)) * w + x) * 3 + c]);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.y[size_t(y) * w + x] =
                uint8_t(0.299 * px(x, y, 0) + 0.587 * px(x, y, 1) + 0.114 * px(x, y, 2));
    for (int y = 0; y < (h + 1) / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            double r = px(2 * x, 2 * y, 0), g = px(2 * x, 2 * y, 1), b = px(2 * x, 2 * y, 2);
            p.u[size_t(y) * (w / 2) + x] = uint8_t(
                std::min(255.0, std::max(0.0, 128 - 0.168736 * r - 0.331264 * g + 0.5 * b)));
            p.v[size_t(y) * (w / 2) + x] = uint8_t(
                std::min(255.0, std::max(0.0, 128 + 0.5 * r - 0.418688 * g - 0.081312 * b)));
        }
    return p;
}

jpegenc_param_t params(int w, int h, int quality, int dctMode, uint32_t format = JPEGENC_FMT_I420) {
    jpegenc_param_t p{};
    p.y_stride = w;
    p.format = format;
    p.width = w;
    p.height = h;
    p.quality = quality;
    p.dct_mode = dctMode;
    p.out_size = 2 * (w * (h + 128) + 128);
    return p;
}

std::vector<uint8_t> encode(const jpegenc_param_t& p, const uint8_t* a, const uint8_t* b,
                            const uint8_t* c, int* result = nullptr) {
    std::vector<uint8_t> out(static_cast<size_t>(p.out_size) + 64, 0xA5);
    jpegenc_init_huff_tables();
    jpegenc_handle_t* h = Zorvan_jpeg_get_handle(&p, out.data());
    EXPECT_NE(h, nullptr);
    if (!h) return {};
    EXPECT_EQ(Zorvan_reset_jpeg_parameters(h, &p, out.data()), 0);
    int n = Zorvan_jpeg_enc_frame(h, a, b, c);
    Zorvan_jpeg_release_handle(h);
    if (result) *result = n;
    for (size_t i = static_cast<size_t>(p.out_size); i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

double psnrAgainst(const std::vector<uint8_t>& jpeg, const Yuv& src) {
    Planes d;
    if (!turboDecodePlanes(jpeg, d) || d.width != src.w || d.height != src.h) return 0;
    return psnr(d.data[0].data(), src.y.data(), src.y.size());
}

TEST(JpegEncode_Turbo, filesDecodeAboveFortyDecibelsInEveryInputLayout) {
    const int W = 112, H = 90;
    Yuv p = naturalYuv(W, H);
    // NV12 / NV21 and the full-pitch layout built from the same picture
    const int CH = (H + 1) / 2;
    std::vector<uint8_t> nv12(size_t(W) * CH), nv21(size_t(W) * CH), fullU(size_t(W) * CH),
        fullV(size_t(W) * CH);
    for (int y = 0; y < CH; ++y)
        for (int x = 0; x < W / 2; ++x) {
            uint8_t u = p.u[y * (W / 2) + x], v = p.v[y * (W / 2) + x];
            nv12[y * W + 2 * x] = u;
            nv12[y * W + 2 * x + 1] = v;
            nv21[y * W + 2 * x] = v;
            nv21[y * W + 2 * x + 1] = u;
            fullU[y * W + x] = u;
            fullV[y * W + x] = v;
        }
    struct Case {
        uint32_t format;
        const uint8_t *a, *b, *c;
    } cases[] = {{JPEGENC_FMT_I420, p.y.data(), p.u.data(), p.v.data()},
                 {JPEGENC_FMT_YUV420_FULL_CHROMA_PITCH, p.y.data(), fullU.data(), fullV.data()},
                 {JPEGENC_FMT_NV12, p.y.data(), nv12.data(), nullptr},
                 {JPEGENC_FMT_NV21, p.y.data(), nullptr, nv21.data()}};
    std::vector<uint8_t> first;
    for (const Case& c : cases)
        for (int mode : {0, 1, 2, 3}) {
            SCOPED_TRACE(c.format * 10 + mode);
            std::vector<uint8_t> jpeg = encode(params(W, H, 90, mode, c.format), c.a, c.b, c.c);
            ASSERT_FALSE(jpeg.empty());
            EXPECT_GT(psnrAgainst(jpeg, p), 40.0);
            if (mode == 0) {
                if (first.empty()) first = jpeg;
                EXPECT_EQ(jpeg, first);  // every layout codes the same picture
            }
        }
}

// Entropy-coded data from the end of the SOS header to the end of the file.
std::vector<uint8_t> scanData(const std::vector<uint8_t>& f) {
    for (size_t i = 0; i + 3 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == 0xDA) {
            size_t len = size_t(f[i + 2] << 8 | f[i + 3]);
            return std::vector<uint8_t>(f.begin() + long(i + 2 + len), f.end());
        }
    return {};
}

// The picture f(x, y, plane) in 4:2:0 planes.
template <class F>
Yuv yuvOf(int w, int h, F f) {
    Yuv p{w, h, std::vector<uint8_t>(size_t(w) * h), std::vector<uint8_t>(size_t(w / 2) * (h / 2)),
          std::vector<uint8_t>(size_t(w / 2) * (h / 2))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            p.y[size_t(y) * w + x] = f(x, y, 0);
            if (y < h / 2 && x < w / 2) {
                p.u[size_t(y) * (w / 2) + x] = f(x, y, 1);
                p.v[size_t(y) * (w / 2) + x] = f(x, y, 2);
            }
        }
    return p;
}

TEST(JpegEncode_Turbo, integerModesWriteLibjpegTurbosScanBytes) {
    // Same DCT (islow for mode 1, ifast for mode 2), same divisor quantisation, same quality
    // scaling and standard tables: the scan is byte for byte the one TurboJPEG writes. Besides the
    // natural picture, pictures of full swing (flat black and white, checkerboards of single
    // samples and of blocks, black and white noise) reach the largest values of each transform
    // step and of the quantised coefficients.
    const int W = 128, H = 96;
    uint32_t rng = 5;
    auto noise = [&rng](int, int, int) {
        rng = rng * 1664525u + 1013904223u;
        return uint8_t(rng >> 31 ? 255 : 0);
    };
    const Yuv pictures[] = {
        naturalYuv(W, H),
        yuvOf(W, H, [](int, int, int) { return uint8_t(0); }),
        yuvOf(W, H, [](int, int, int) { return uint8_t(255); }),
        yuvOf(W, H, [](int x, int y, int c) { return uint8_t((x + y + c) % 2 ? 255 : 0); }),
        yuvOf(W, H, [](int x, int y, int c) { return uint8_t((x / 8 + y / 8 + c) % 2 ? 255 : 0); }),
        yuvOf(W, H, [](int x, int y, int) { return uint8_t(x % 8 < 4 ? 255 : (y % 2) * 255); }),
        yuvOf(W, H, noise),
    };
    struct Mode {
        int dct, quality, flags;
    };
    std::vector<std::pair<size_t, Mode>> runs;
    for (size_t i = 0; i < std::size(pictures); ++i)
        for (const Mode& m : {Mode{1, 50, TJFLAG_ACCURATEDCT}, Mode{1, 90, TJFLAG_ACCURATEDCT},
                              Mode{1, 100, TJFLAG_ACCURATEDCT}, Mode{1, 1, TJFLAG_ACCURATEDCT},
                              Mode{2, 75, TJFLAG_FASTDCT}, Mode{2, 95, TJFLAG_FASTDCT}})
            runs.push_back({i, m});
    // the natural picture at every quality: the divisors' rounding cases and the scale table
    // entries that decide them (TurboJPEG takes the accurate transform from quality 96 on)
    for (int quality = 2; quality < 100; ++quality) {
        runs.push_back({0, Mode{1, quality, TJFLAG_ACCURATEDCT}});
        if (quality < 96) runs.push_back({0, Mode{2, quality, TJFLAG_FASTDCT}});
    }
    for (const auto& [i, m] : runs) {
        const Yuv& p = pictures[i];
        const int quality = m.quality;
        SCOPED_TRACE(int(i) * 100000 + m.dct * 1000 + quality);
        std::vector<uint8_t> ours =
            encode(params(W, H, quality, m.dct), p.y.data(), p.u.data(), p.v.data());
        tjhandle h = tjInitCompress();
        const unsigned char* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
        int strides[3] = {W, W / 2, W / 2};
        unsigned char* jpeg = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(tjCompressFromYUVPlanes(h, planes, W, strides, H, TJSAMP_420, &jpeg, &size,
                                          quality, m.flags),
                  0);
        std::vector<uint8_t> theirs(jpeg, jpeg + size);
        tjFree(jpeg);
        tjDestroy(h);
        EXPECT_EQ(scanData(ours), scanData(theirs));
    }
}

TEST(JpegEncode_Modes, optimalTablesAdaptiveQuantisationAndRestartsDecode) {
    const int W = 96, H = 64;
    Yuv p = naturalYuv(W, H);
    std::vector<uint8_t> standard = encode(params(W, H, 90, 0), p.y.data(), p.u.data(), p.v.data());
    jpegenc_param_t opt = params(W, H, 90, 0);
    opt.huff_mode = 1;
    std::vector<uint8_t> optimal = encode(opt, p.y.data(), p.u.data(), p.v.data());
    EXPECT_LT(optimal.size(), standard.size());
    EXPECT_GT(psnrAgainst(optimal, p), 40.0);
    opt.adaptive_quant = 1;
    std::vector<uint8_t> adaptive = encode(opt, p.y.data(), p.u.data(), p.v.data());
    EXPECT_GT(psnrAgainst(adaptive, p), 30.0);
    // the adaptive tables' second pass restarts its DC predictors at the same MCUs
    const struct {
        uint32_t huff, adaptive;
        double psnr;
    } restartCases[] = {{0, 0, 40.0}, {1, 0, 40.0}, {1, 1, 30.0}};
    for (const auto& c : restartCases) {
        SCOPED_TRACE(c.adaptive);
        jpegenc_param_t rst = params(W, H, 90, 0);
        rst.huff_mode = c.huff;
        rst.adaptive_quant = c.adaptive;
        rst.restart_interval = 5;
        std::vector<uint8_t> f = encode(rst, p.y.data(), p.u.data(), p.v.data());
        int markers = 0;
        for (size_t i = 0; i + 1 < f.size(); ++i)
            if (f[i] == 0xFF && f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7) ++markers;
        EXPECT_EQ(markers, (6 * 4 - 1) / 5);
        EXPECT_GT(psnrAgainst(f, p), c.psnr);
    }
    // huff_mode 5 is the standard mode; adaptive quantisation needs the two-pass mode
    jpegenc_param_t odd = params(W, H, 90, 0);
    odd.huff_mode = 5;
    odd.adaptive_quant = 1;
    EXPECT_EQ(encode(odd, p.y.data(), p.u.data(), p.v.data()), standard);
    // each transform mode writes its own scan; a mode the encoder does not know is the default
    std::vector<std::vector<uint8_t>> scans;
    for (int mode : {0, 1, 2, 3}) {
        std::vector<uint8_t> f = encode(params(W, H, 90, mode), p.y.data(), p.u.data(), p.v.data());
        EXPECT_GT(psnrAgainst(f, p), 40.0) << mode;
        for (const std::vector<uint8_t>& other : scans) EXPECT_NE(scanData(f), other) << mode;
        scans.push_back(scanData(f));
    }
    EXPECT_EQ(scanData(standard), scans[0]);
    for (int mode : {-1, 4})
        EXPECT_EQ(scanData(encode(params(W, H, 90, mode), p.y.data(), p.u.data(), p.v.data())),
                  scans[0])
            << mode;
}

// At quality 100 every entry is 1. A one-sample checkerboard puts all its energy in the highest
// frequency: the exact transforms give it back, while the fast one's divisor there,
// (1247 x 1 + 1024) >> 11, comes to 1 where the exact scaled value is 1247 / 2048, so its file
// keeps about that share of the swing (with the fast transform's own rounding, 64 -> 45): well
// short of the whole swing, and far from twice it.
TEST(JpegEncode_Modes, divisorsOfOneKeepTheHighestFrequencies) {
    const int W = 64, H = 32;
    Yuv board{W, H, std::vector<uint8_t>(size_t(W) * H),
              std::vector<uint8_t>(size_t(W / 2) * H / 2, 128),
              std::vector<uint8_t>(size_t(W / 2) * H / 2, 128)};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) board.y[size_t(y) * W + x] = (x + y) % 2 ? 192 : 64;
    for (int mode : {0, 1, 2, 3}) {
        std::vector<uint8_t> f =
            encode(params(W, H, 100, mode), board.y.data(), board.u.data(), board.v.data());
        Planes d;
        ASSERT_TRUE(turboDecodePlanes(f, d)) << mode;
        double swing = 0;
        for (uint8_t v : d.data[0]) swing += std::abs(int(v) - 128);
        swing /= double(d.data[0].size());
        if (mode == 2) {
            EXPECT_GT(swing, 35.0);
            EXPECT_LT(swing, 55.0);
        } else {
            EXPECT_NEAR(swing, 64.0, 3.0) << mode;
        }
    }
}

// The default quantiser divides by the entry through its reciprocal: at quality 1 every entry is
// 255, and a flat block 111 above mid-grey has the DC coefficient 8 x 111 = 888, 3.48 entries,
// which rounds to 3 and decodes to 128 + 3 x 255 / 8, about 224 (a reciprocal a little too large
// tips it to 4, a decoded 255).
TEST(JpegEncode_Modes, defaultQuantiserRoundsTheDcToTheNearestEntry) {
    const int W = 16, H = 16;
    Yuv flat{W, H, std::vector<uint8_t>(size_t(W) * H, 239),
             std::vector<uint8_t>(size_t(W / 2) * H / 2, 128),
             std::vector<uint8_t>(size_t(W / 2) * H / 2, 128)};
    std::vector<uint8_t> f =
        encode(params(W, H, 1, 0), flat.y.data(), flat.u.data(), flat.v.data());
    Planes d;
    ASSERT_TRUE(turboDecodePlanes(f, d));
    for (uint8_t v : d.data[0]) ASSERT_NEAR(v, 224, 1);
}

// A reset from the two-pass mode back to the standard one codes with the standard tables again,
// not with the last picture's own: the file is the one a fresh handle writes.
TEST(JpegEncode_Modes, resetFromOptimalToStandardTablesCodesAsAFreshHandle) {
    const int W = 96, H = 64;
    Yuv p = naturalYuv(W, H);
    const jpegenc_param_t standard = params(W, H, 90, 0);
    const std::vector<uint8_t> fresh = encode(standard, p.y.data(), p.u.data(), p.v.data());
    jpegenc_param_t opt = standard;
    opt.huff_mode = 1;
    std::vector<uint8_t> out(static_cast<size_t>(standard.out_size));
    jpegenc_init_huff_tables();
    jpegenc_handle_t* h = Zorvan_jpeg_get_handle(&opt, out.data());
    ASSERT_NE(h, nullptr);
    EXPECT_GT(Zorvan_jpeg_enc_frame(h, p.y.data(), p.u.data(), p.v.data()), 0);
    ASSERT_EQ(Zorvan_reset_jpeg_parameters(h, &standard, out.data()), 0);
    const int n = Zorvan_jpeg_enc_frame(h, p.y.data(), p.u.data(), p.v.data());
    Zorvan_jpeg_release_handle(h);
    ASSERT_GT(n, 0);
    out.resize(static_cast<size_t>(n));
    EXPECT_EQ(out, fresh);
}

// The adaptive tables divide the base entries by the picture's own factors before the quality
// scales them: a factor below 1 lifts an entry past what the base table can reach, so at quality
// 90 (a fifth of the base) the rarely excited high frequencies get entries above the 51 that a
// base entry of 255 would give, while the DC entries stay the scaled base (16 -> 3, 17 -> 3).
TEST(JpegEncode_Modes, adaptiveTablesScaleTheDividedEntriesByTheQuality) {
    const int W = 96, H = 64;
    Yuv p = naturalYuv(W, H);
    jpegenc_param_t opt = params(W, H, 90, 0);
    opt.huff_mode = 1;
    opt.adaptive_quant = 1;
    std::vector<uint8_t> file = encode(opt, p.y.data(), p.u.data(), p.v.data());
    ASSERT_GT(file.size(), 4u + 18 + 5 + 129);
    const uint8_t* dqt = file.data() + 2 + 18;
    ASSERT_EQ(dqt[0], 0xFF);
    ASSERT_EQ(dqt[1], 0xDB);
    const uint8_t* luma = dqt + 5;
    const uint8_t* chroma = dqt + 5 + 64 + 1;
    EXPECT_EQ(luma[0], 3);
    EXPECT_EQ(chroma[0], 3);
    EXPECT_GT(*std::max_element(luma + 1, luma + 64), 51);
    EXPECT_GT(*std::max_element(chroma + 1, chroma + 64), 51);
}

TEST(JpegEncode_Modes, ourDecoderReadsTheEncodersFilesLikeLibjpegTurbo) {
    const int W = 64, H = 40;
    Yuv p = naturalYuv(W, H);
    std::vector<uint8_t> jpeg = encode(params(W, H, 85, 0), p.y.data(), p.u.data(), p.v.data());
    Planes ref;
    ASSERT_TRUE(turboDecodePlanes(jpeg, ref));
    MJpegDecodeContext* ctx = JPEG_Dec_Open(nullptr);
    std::vector<uint8_t> y(W * H), u(W * H / 4), v(W * H / 4);
    JPEG_DEC_PARAM_S param{jpeg.data(), int32_t(jpeg.size()), JPEG_OUT_YUV420, JPEG_IDCT_ISLOW};
    JPEG_DEC_OUTPUT_S out{};
    out.plane[0] = y.data();
    out.plane[1] = u.data();
    out.plane[2] = v.data();
    out.buffersize[0] = W * H;
    out.buffersize[1] = out.buffersize[2] = W * H / 4;
    out.down_sample = 8;
    ASSERT_EQ(JPEG_Dec_Decode(ctx, &param, &out), 0);
    JPEG_Dec_Close(ctx);
    EXPECT_EQ(out.stride[0], W);
    EXPECT_EQ(y, ref.data[0]);
    EXPECT_EQ(u, ref.data[1]);
}

TEST(JpegEncode_Limits, refusalsClampingAndASmallOutputBuffer) {
    jpegenc_init_huff_tables();
    std::vector<uint8_t> out(1 << 20);
    struct Geometry {
        int width, stride;
        bool accepted;
    } geometries[] = {
        {1920, 1920, true}, {1080, 1080, false}, {1920, 1928, false}, {320, 336, true}};
    for (const Geometry& g : geometries) {
        jpegenc_param_t p = params(g.width, 1080, 80, 0);
        p.y_stride = g.stride;
        jpegenc_handle_t* h = Zorvan_jpeg_get_handle(&p, out.data());
        EXPECT_EQ(h != nullptr, g.accepted) << g.width << " " << g.stride;
        Zorvan_jpeg_release_handle(h ? h : nullptr);
    }

    uint8_t q[64];
    jpegenc_scale_qtable(JpegEnc::kBaseLuma, 50, q);
    EXPECT_EQ(0, memcmp(q, JpegEnc::kBaseLuma, 64));
    jpegenc_scale_qtable(JpegEnc::kBaseLuma, 100, q);
    EXPECT_EQ(q[0], 1);
    EXPECT_EQ(q[63], 1);
    jpegenc_scale_qtable(JpegEnc::kBaseLuma, 75, q);
    EXPECT_EQ(q[0], 8);
    // quality 0 scales like quality 1 and saturates every entry, the smallest base entry too
    for (int quality : {0, -5}) {
        jpegenc_scale_qtable(JpegEnc::kBaseLuma, quality, q);
        for (int i = 0; i < 64; ++i) EXPECT_EQ(q[i], 255) << quality << " " << i;
    }
    jpegenc_scale_qtable(JpegEnc::kBaseLuma, 250, q);
    EXPECT_EQ(q[5], 1);

    // a flat grey picture: every block is DC category 0 and EOB, and decodes to 128
    const int W = 32, H = 16;
    std::vector<uint8_t> grey(W * H, 128);
    std::vector<uint8_t> flat = encode(params(W, H, 80, 0), grey.data(), grey.data(), grey.data());
    std::vector<uint8_t> scan = scanData(flat);
    // 8 luma blocks of DC 00 + EOB 1010 and 4 chroma blocks of DC 00 + EOB 00: 64 bits, then EOI
    ASSERT_EQ(scan.size(), 8u + 2u);
    EXPECT_EQ(scan[0], 0x28);  // 001010 00...
    Planes grey8;
    ASSERT_TRUE(turboDecodePlanes(flat, grey8));
    for (uint8_t v : grey8.data[0]) ASSERT_EQ(v, 128);

    // output capacity: too small fails cleanly and writes nothing after the given size
    Yuv p = naturalYuv(64, 64);
    for (int cap : {10, 700, 1500}) {
        jpegenc_param_t small = params(64, 64, 95, 0);
        small.out_size = cap;
        int r = 0;
        encode(small, p.y.data(), p.u.data(), p.v.data(), &r);
        EXPECT_EQ(r, JPEGENC_ERR_OUTPUT_FULL) << cap;
    }
    EXPECT_EQ(Zorvan_jpeg_enc_frame(nullptr, grey.data(), grey.data(), grey.data()), 0);
    Zorvan_jpeg_release_handle(nullptr);
}

// A geometry the encoder cannot code (a width or a pitch off the 16-pixel grid, an empty
// picture, rows longer than their pitch, sizes a frame header cannot hold) is refused by create
// with the prefixed line and by reset with the bare line and -12; a refused reset leaves the
// handle coding its earlier picture as before.
TEST(JpegEncode_Limits, geometryRefusalsLeaveTheHandleAsItWas) {
    jpegenc_init_huff_tables();
    const Yuv pic = naturalYuv(64, 32);
    const jpegenc_param_t good = params(64, 32, 80, 0);
    const std::vector<uint8_t> ref = encode(good, pic.y.data(), pic.u.data(), pic.v.data());
    ASSERT_FALSE(ref.empty());
    struct Case {
        const char* name;
        int width, height, stride;
    } cases[] = {
        {"width off the grid", 72 - 4, 32, 80},
        {"pitch off the grid", 64, 32, 72},
        {"no width", 0, 32, 64},
        {"no rows", 64, 0, 64},
        {"negative rows", 64, -16, 64},
        {"pitch below the width", 64, 32, 48},
        {"too wide", 65536, 16, 65536},
        {"too high", 64, 65536, 64},
    };
    std::vector<uint8_t> out(size_t(good.out_size));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jpegenc_param_t p = params(64, 32, 80, 0);
        p.width = c.width;
        p.height = c.height;
        p.y_stride = c.stride;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Zorvan_jpeg_get_handle(&p, out.data()), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Zorvan JPEGENC error ret:\nwidth is not 16 multiple.\n");
        jpegenc_handle_t* h = Zorvan_jpeg_get_handle(&good, out.data());
        ASSERT_NE(h, nullptr);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Zorvan_reset_jpeg_parameters(h, &p, out.data()), JPEGENC_ERR_GEOMETRY);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "width is not 16 multiple.\n");
        const int n = Zorvan_jpeg_enc_frame(h, pic.y.data(), pic.u.data(), pic.v.data());
        Zorvan_jpeg_release_handle(h);
        ASSERT_GT(n, 0);
        EXPECT_TRUE(std::equal(ref.begin(), ref.end(), out.begin()) && size_t(n) == ref.size());
    }
    // a plane the layout reads is missing: nothing is coded; the plane it ignores may be null
    struct Planes {
        uint32_t format;
        bool y, p1, p2;
        bool coded;
    } planes[] = {
        {JPEGENC_FMT_I420, false, true, true, false}, {JPEGENC_FMT_I420, true, false, true, false},
        {JPEGENC_FMT_I420, true, true, false, false}, {JPEGENC_FMT_NV12, true, true, false, true},
        {JPEGENC_FMT_NV12, true, false, true, false}, {JPEGENC_FMT_NV21, true, false, true, true},
        {JPEGENC_FMT_NV21, true, true, false, false},
    };
    for (const Planes& c : planes) {
        const jpegenc_param_t p = params(64, 32, 80, 0, c.format);
        jpegenc_handle_t* h = Zorvan_jpeg_get_handle(&p, out.data());
        ASSERT_NE(h, nullptr);
        const int n =
            Zorvan_jpeg_enc_frame(h, c.y ? pic.y.data() : nullptr, c.p1 ? pic.y.data() : nullptr,
                                  c.p2 ? pic.y.data() : nullptr);
        Zorvan_jpeg_release_handle(h);
        EXPECT_EQ(n > 0, c.coded) << c.format << c.y << c.p1 << c.p2;
        if (!c.coded) {
            EXPECT_EQ(n, 0);
        }
    }
}

}  // namespace

// The block coder's forms write the same bytes: blocks from sparse to full, values of every
// category (long zero runs, 0xFF bytes to stuff), one writer for each form over the same blocks.
TEST(JpegEncode_BlockCoder, everyFormThisProcessorRunsWritesTheSameBytes) {
    uint32_t rng = 99;
    auto next = [&rng]() {
        rng = rng * 1664525u + 1013904223u;
        return rng >> 8;
    };
    const JpegEnc::CodeTables& t = JpegEnc::standardTables();
    using Form = void (*)(JpegEnc::BitWriter&, const int16_t*, int, uint64_t,
                          const JpegEnc::HuffCode*, const JpegEnc::HuffCode*);
    std::vector<Form> forms = {JpegEnc::codeNaturalBaseline};
    if (JpegLanes::bmi2()) forms.push_back(JpegEnc::codeNaturalBmi2);
    std::vector<std::vector<uint8_t>> out(forms.size(), std::vector<uint8_t>(1 << 20));
    std::vector<JpegEnc::BitWriter> bw(forms.size());
    for (size_t f = 0; f < forms.size(); ++f) bw[f].init(out[f].data(), out[f].size());
    for (int n = 0; n < 3000; ++n) {
        int16_t q[64] = {};
        const int set = n % 7 == 0 ? 64 : int(next() % 24);
        const int range = 1 << (1 + next() % 10);
        for (int i = 0; i < set; ++i)
            q[next() % 64] = static_cast<int16_t>(int(next() % (2 * range - 1)) - range + 1);
        uint64_t mask = 0;
        for (int k = 1; k < 64; ++k)
            if (q[JpegEnc::kZigzag[k]]) mask |= uint64_t{1} << k;
        const int dc = int(next() % 4095) - 2047;
        const int cls = n % 3 == 0 ? 1 : 0;
        for (size_t f = 0; f < forms.size(); ++f)
            forms[f](bw[f], q, dc, mask, t.dc[cls], t.ac[cls]);
    }
    for (size_t f = 0; f < forms.size(); ++f) {
        bw[f].flush();
        ASSERT_FALSE(bw[f].full);
        EXPECT_EQ(bw[f].length(), bw[0].length()) << f;
        EXPECT_EQ(memcmp(out[f].data(), out[0].data(), bw[0].length()), 0) << f;
    }
    EXPECT_GT(bw[0].length(), 50000u);
}

// The default and the accurate transform with their quantisers on two blocks at once give each
// block's own result: level-shifted samples from flat to full swing, divisors of quality 1 to 100,
// luma and chroma tables in one pair.
TEST(JpegEncode_Transform, pairOfBlocksMatchesEachBlockAlone) {
    if (!JpegLanes::avx2Lanes()) GTEST_SKIP() << "no 256-bit lanes here";
    uint32_t rng = 3;
    auto next = [&rng]() {
        rng = rng * 1664525u + 1013904223u;
        return rng >> 8;
    };
    for (int n = 0; n < 2000; ++n) {
        int16_t in[2][64];
        uint16_t recip8[2][64];
        uint16_t div[2][3][64];  // the accurate quantiser's reciprocal, correction and scale
        const int swing = n % 5 == 0 ? 255 : int(1 + next() % 255);
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < 64; ++i) {
                in[b][i] = static_cast<int16_t>(n % 11 == 0 ? (i % 2 ? 127 : -128)
                                                            : int(next() % (swing + 1)) - 128);
                const int q = int(1 + next() % 255);
                recip8[b][i] = static_cast<uint16_t>(65536 / (8 * q));
                const int d = 8 * q, bits = 31 - __builtin_clz(unsigned(d));
                div[b][0][i] = static_cast<uint16_t>((1u << (16 + bits)) / unsigned(d) + 1);
                div[b][1][i] = static_cast<uint16_t>(d / 2);
                div[b][2][i] = static_cast<uint16_t>(1u << (16 - bits));
            }
        int16_t pair[2][64], alone[2][64];
        JpegEnc::fdctQuantPairAvx2(in[0], in[1], recip8[0], recip8[1], pair[0], pair[1]);
        for (int b = 0; b < 2; ++b) JpegEnc::fdctQuantLanes(in[b], recip8[b], alone[b]);
        ASSERT_EQ(memcmp(pair, alone, sizeof(pair)), 0) << n;
        JpegEnc::fdctIslowQuantPairAvx2(in[0], in[1], div[0], div[1], pair[0], pair[1]);
        for (int b = 0; b < 2; ++b) JpegEnc::fdctIslowQuantLanes(in[b], div[b], alone[b]);
        ASSERT_EQ(memcmp(pair, alone, sizeof(pair)), 0) << n;
    }
}

// The default transform and quantiser against the flowgraph written out plainly: every product
// rounded where it is, the reciprocal quantiser rounding half up.
TEST(JpegEncode_Transform, defaultTransformIsTheFlowgraphToTheUnit) {
    auto rnd = [](int32_t sum) { return static_cast<int32_t>((int64_t{sum} + 32768) >> 16); };
    // one line of the flowgraph; pass 0 gives 2 sqrt 2 times the DCT, pass 1 the DCT / 8
    auto line = [&rnd](const int32_t* x, int32_t* y, int pass) {
        const int32_t s07 = x[0] + x[7], s16 = x[1] + x[6], s25 = x[2] + x[5], s34 = x[3] + x[4];
        const int32_t d07 = x[0] - x[7], d16 = x[1] - x[6], d25 = x[2] - x[5], d34 = x[3] - x[4];
        int32_t a, b;
        if (pass == 0) {
            y[0] = s07 + s16 + s25 + s34;
            y[4] = (s07 + s34) - (s16 + s25);
            y[2] = rnd(2 * (s07 - s34) * 42813 + 2 * (s16 - s25) * 17734);
            y[6] = rnd(2 * (s07 - s34) * 17734 - 2 * (s16 - s25) * 42813);
            a = rnd(2 * d07 * 46341);
            b = rnd(2 * d34 * 46341);
        } else {
            y[0] = (s07 + s16 + s25 + s34 + 4) >> 3;
            y[4] = (s07 + s34 - s16 - s25 + 4) >> 3;
            y[2] = rnd((s07 - s34) * 10703 + (s16 - s25) * 4433);
            y[6] = rnd((s07 - s34) * 4433 - (s16 - s25) * 10703);
            a = 2 * rnd(d07 * 46341);
            b = 2 * rnd(d34 * 46341);
        }
        const int32_t w = a + d16 + d25, B = b + d16 - d25, u = a - d16 - d25, t = b - d16 + d25;
        if (pass == 0) {
            y[1] = rnd(w * 64277 + B * 12785);
            y[7] = rnd(w * 12785 - B * 64277);
            y[3] = rnd(u * 54491 - t * 36410);
            y[5] = rnd(u * 36410 + t * 54491);
        } else {
            y[1] = rnd(w * 8034 + B * 1598);
            y[7] = rnd(w * 1598 - B * 8034);
            y[3] = rnd(u * 6811 - t * 4551);
            y[5] = rnd(u * 4551 + t * 6811);
        }
    };
    uint32_t rng = 11;
    auto next = [&rng]() {
        rng = rng * 1664525u + 1013904223u;
        return rng >> 8;
    };
    for (int n = 0; n < 3000; ++n) {
        int16_t in[64];
        uint16_t recip8[64];
        const int swing = n % 7 == 0 ? 255 : int(1 + next() % 255);
        for (int i = 0; i < 64; ++i) {
            in[i] = static_cast<int16_t>(n % 13 == 0 ? (i % 2 ? 127 : -128)
                                                     : int(next() % unsigned(swing + 1)) - 128);
            const int q = int(1 + next() % 255);
            recip8[i] = static_cast<uint16_t>(65536 / (8 * q));
        }
        int32_t tmp[64], res[64];
        for (int c = 0; c < 8; ++c) {
            int32_t x[8], y[8];
            for (int r = 0; r < 8; ++r) x[r] = in[r * 8 + c];
            line(x, y, 0);
            for (int r = 0; r < 8; ++r) tmp[r * 8 + c] = y[r];
        }
        for (int r = 0; r < 8; ++r) line(tmp + r * 8, res + r * 8, 1);
        int16_t expect[64], got[64];
        for (int i = 0; i < 64; ++i)
            expect[i] =
                static_cast<int16_t>((int64_t{res[i]} * (int64_t{recip8[i]} * 8) + 32768) >> 16);
        JpegEnc::fdctQuantLanes(in, recip8, got);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(got[i], expect[i]) << n << " at " << i;
    }
}

namespace {

TEST(JpegEncode_Memory, alignedBlocksKeepTheirDistanceAndABadPadByteIsNotFreed) {
    for (size_t size : {size_t(1), size_t(31), size_t(32), size_t(33), size_t(4000)}) {
        auto* p = static_cast<uint8_t*>(jpegenc_aligned_alloc(size));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u) << size;
        EXPECT_GE(p[-1], 1) << size;
        EXPECT_LE(p[-1], 32) << size;
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << size << " " << i;
        memset(p, 0xEE, size);  // the whole block is ours to write
        jpegenc_aligned_free(p);
    }
    // 0 bytes, and one more than the largest request
    EXPECT_EQ(jpegenc_aligned_alloc(0), nullptr);
    EXPECT_EQ(jpegenc_aligned_alloc(size_t(0x7FFFFFE0)), nullptr);
    jpegenc_aligned_free(nullptr);

    auto* p = static_cast<uint8_t*>(jpegenc_aligned_alloc(64));
    ASSERT_NE(p, nullptr);
    const uint8_t distance = p[-1];
    for (uint8_t bad : {uint8_t(0), uint8_t(33), uint8_t(255)}) {
        p[-1] = bad;
        testing::internal::CaptureStdout();
        jpegenc_aligned_free(p);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "ZV_JPEGENC:v>0 && v<=PADDING_SIZE failed at jpegenc_mem:78.\n");
    }
    // the refused frees left the block alone: it is freed once, now
    p[-1] = distance;
    jpegenc_aligned_free(p);
}

// Slice buffers in the caller's work memory: from its first 8-byte boundary, 1920 bytes an MCU of
// a slice, as many MCUs as the memory holds at 3840 bytes each (at most the row below 640
// pixels, 40 otherwise); too little memory is not used. The file is the same either way.
TEST(JpegEncode_Memory, slicesInTheCallersWorkMemoryCodeTheSameFile) {
    const struct Case {
        int width, height, workSize, mcusPerSlice;
        uint32_t format;
    } cases[] = {
        {1920, 40, 3847, 0, JPEGENC_FMT_I420},
        {1920, 40, 3848, 1, JPEGENC_FMT_I420},
        {1920, 40, 40000, 10, JPEGENC_FMT_I420},
        {1920, 40, 7 * 3840 + 8, 7, JPEGENC_FMT_I420},
        {1920, 24, 1 << 20, 40, JPEGENC_FMT_I420},
        {320, 40, 200000, 20, JPEGENC_FMT_I420},
        {112, 90, 3 * 3840 + 100, 3, JPEGENC_FMT_I420},
        {320, 32, 3975, 0, JPEGENC_FMT_YUYV422},
        {320, 32, 3976, 1, JPEGENC_FMT_YUYV422},
        {320, 32, 5 * 3968 + 8, 5, JPEGENC_FMT_YUYV422},
    };
    const struct Mode {
        int dct;
        uint32_t huff, adaptive;
    } modes[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {2, 1, 0}, {0, 1, 1}};
    for (const Case& c : cases) {
        Yuv pic = naturalYuv(c.width, c.height);
        for (const Mode& m : modes) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " work " << c.workSize
                                            << " format " << c.format << " dct " << m.dct
                                            << " huff " << m.huff << " adaptive " << m.adaptive);
            jpegenc_param_t p = params(c.width, c.height, 85, m.dct, c.format);
            p.huff_mode = m.huff;
            p.adaptive_quant = m.adaptive;
            const std::vector<uint8_t> plain = encode(p, pic.y.data(), pic.u.data(), pic.v.data());
            ASSERT_FALSE(plain.empty());
            // memory that starts off an 8-byte boundary, with a guard behind it
            std::vector<uint8_t> work(size_t(c.workSize) + 64, 0xA5);
            uint8_t* start = work.data() + (8 - reinterpret_cast<uintptr_t>(work.data()) % 8) + 3;
            p.work_buf = start;
            p.work_size = c.workSize;
            EXPECT_EQ(encode(p, pic.y.data(), pic.u.data(), pic.v.data()), plain);
            const size_t skip = 8 - reinterpret_cast<uintptr_t>(start) % 8;
            const size_t used = skip + size_t(1920) * c.mcusPerSlice;
            size_t first = work.size(), last = 0;
            for (size_t i = 0; i < work.size(); ++i)
                if (work[i] != 0xA5) first = std::min(first, i), last = i;
            const size_t at = static_cast<size_t>(start - work.data());
            if (c.mcusPerSlice == 0) {
                EXPECT_EQ(first, work.size());  // untouched
                continue;
            }
            EXPECT_GE(first, at + skip);
            EXPECT_LT(last, at + used);
            // the coefficient blocks end the slice buffers; the adaptive first pass keeps its
            // transform in the whole-picture buffer instead
            if (!m.adaptive) {
                EXPECT_GE(last, at + used - 128);
            }
        }
    }
}

// The two-pass buffers: 768 and 1536 bytes an MCU (plus 40) that the allocator can refuse, the
// quantised blocks' buffer asked for first.
TEST(JpegEncode_Memory, twoPassBuffersThatCannotBeHadRefuseTheHandleOrTheReset) {
    jpegenc_init_huff_tables();
    std::vector<uint8_t> out(1 << 16);
    const struct Case {
        int width, height;
        const char* text;
    } cases[] = {
        {65520, 65520, "qcofeff_whole_image malloc fail.\n"},  // 12.9 GB of blocks
        // 1.08 GB (never touched: the allocator's blocks come zeroed), then 2.15 GB
        {65520, 5472, "dct_codes_whole_image malloc fail.\n"},
    };
    Yuv pic = naturalYuv(64, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        jpegenc_param_t big = params(64, 32, 80, 0);  // its output size would overflow
        big.width = big.y_stride = c.width;
        big.height = c.height;
        big.huff_mode = 1;
        big.out_size = int32_t(out.size());
        testing::internal::CaptureStdout();
        EXPECT_EQ(Zorvan_jpeg_get_handle(&big, out.data()), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);

        // a working two-pass handle whose reset cannot have the buffers of the larger picture
        jpegenc_param_t small = params(64, 32, 80, 0);
        small.huff_mode = 1;
        small.out_size = int32_t(out.size());
        jpegenc_handle_t* h = Zorvan_jpeg_get_handle(&small, out.data());
        ASSERT_NE(h, nullptr);
        const int first = Zorvan_jpeg_enc_frame(h, pic.y.data(), pic.u.data(), pic.v.data());
        EXPECT_GT(first, 0);
        const std::vector<uint8_t> file(out.begin(), out.begin() + std::max(first, 0));
        testing::internal::CaptureStdout();
        EXPECT_EQ(Zorvan_reset_jpeg_parameters(h, &big, out.data()), JPEGENC_ERR_ALLOC);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
        // without them the frame is refused, not coded past their end
        EXPECT_EQ(Zorvan_jpeg_enc_frame(h, pic.y.data(), pic.u.data(), pic.v.data()),
                  JPEGENC_ERR_ALLOC);
        // the small picture again gets new buffers and the same file
        EXPECT_EQ(Zorvan_reset_jpeg_parameters(h, &small, out.data()), 0);
        ASSERT_EQ(Zorvan_jpeg_enc_frame(h, pic.y.data(), pic.u.data(), pic.v.data()), first);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + first), file);
        Zorvan_jpeg_release_handle(h);
    }
}

// A handle reset to a larger picture gets two-pass buffers that hold it; one reset to a smaller
// picture keeps those it has.
TEST(JpegEncode_Memory, resetToALargerTwoPassPictureCodesItWhole) {
    jpegenc_init_huff_tables();
    Yuv small = naturalYuv(32, 16), large = naturalYuv(320, 240);
    for (uint32_t adaptive : {0u, 1u}) {
        SCOPED_TRACE(adaptive);
        jpegenc_param_t ps = params(32, 16, 85, 0), pl = params(320, 240, 85, 0);
        ps.huff_mode = pl.huff_mode = 1;
        ps.adaptive_quant = pl.adaptive_quant = adaptive;
        const std::vector<uint8_t> expectLarge =
            encode(pl, large.y.data(), large.u.data(), large.v.data());
        const std::vector<uint8_t> expectSmall =
            encode(ps, small.y.data(), small.u.data(), small.v.data());
        std::vector<uint8_t> out(size_t(pl.out_size));
        jpegenc_handle_t* h = Zorvan_jpeg_get_handle(&ps, out.data());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(Zorvan_reset_jpeg_parameters(h, &pl, out.data()), 0);
        int n = Zorvan_jpeg_enc_frame(h, large.y.data(), large.u.data(), large.v.data());
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + std::max(n, 0)), expectLarge);
        ASSERT_EQ(Zorvan_reset_jpeg_parameters(h, &ps, out.data()), 0);
        n = Zorvan_jpeg_enc_frame(h, small.y.data(), small.u.data(), small.v.data());
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + std::max(n, 0)), expectSmall);
        Zorvan_jpeg_release_handle(h);
    }
}

}  // namespace

// Each case: symbol counts (16 or 256 entries) and the code lengths they must give, by symbol.
TEST(JpegEncode_OptimalTables, codeLengthsTieRuleAndTheSixteenBitLimit) {
    struct Case {
        const char* what;
        int entries;
        std::vector<uint32_t> counts;            // from symbol 0 on, the rest 0
        std::vector<std::pair<int, int>> codes;  // (symbol, length), in table order
    };
    // counts 2^i for symbols 0..19: a chain 20 codes deep
    std::vector<uint32_t> doubling;
    std::vector<std::pair<int, int>> limited;
    for (int i = 0; i < 20; ++i) doubling.push_back(1u << i);
    for (int l = 1; l <= 13; ++l) limited.emplace_back(20 - l, l);
    for (int s = 6; s >= 0; --s) limited.emplace_back(s, 16);
    const Case cases[] = {
        {"frequent symbols get short codes", 16, {4, 2, 1}, {{0, 1}, {1, 2}, {2, 3}}},
        // equal counts: the higher symbol is joined first, so it ends up with the longer code
        {"ties", 16, {1, 1, 1, 1}, {{0, 2}, {1, 2}, {2, 2}, {3, 3}}},
        // symbol 0, the least frequent once the reserved code is joined, heads the joined node,
        // which then loses the tie of three fives to symbols 2 and 3
        {"joined node", 16, {2, 2, 5, 5}, {{0, 2}, {2, 2}, {3, 2}, {1, 3}}},
        {"one symbol", 256, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, {{16, 1}}},
        {"no symbol", 16, {}, {}},
        // cut to 16 bits: lengths 14 and 15 empty, seven codes of 16, in the order of their
        // lengths before the cut
        {"limited", 256, doubling, limited},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> counts(c.entries, 0);
        std::copy(c.counts.begin(), c.counts.end(), counts.begin());
        JpegEnc::HuffTableDef def;
        JpegEnc::jpegenc_gen_optimal_table(counts.data(), c.entries, def);
        int total = 0, longest = 0;
        uint32_t kraft = 0;  // in units of 2^-16
        for (int l = 1; l <= 16; ++l) {
            total += def.bits[l];
            kraft += uint32_t(def.bits[l]) << (16 - l);
            if (def.bits[l]) longest = l;
        }
        ASSERT_EQ(total, def.count);
        const int used =
            int(std::count_if(counts.begin(), counts.end(), [](uint32_t n) { return n > 0; }));
        ASSERT_EQ(def.count, used);
        // complete but for the one all-ones code of the longest length
        if (longest) {
            EXPECT_EQ(kraft, 65536u - (1u << (16 - longest)));
        }
        std::vector<std::pair<int, int>> got;
        int k = 0;
        for (int l = 1; l <= 16; ++l)
            for (int i = 0; i < def.bits[l]; ++i) got.emplace_back(def.vals[k++], l);
        EXPECT_EQ(got, c.codes);
    }
}

// A flat grey picture codes every block as DC category 0 and EOB, with the standard tables and
// with the frame's own (one symbol in each of the four, one bit a code).
TEST(JpegEncode_OptimalTables, flatPictureCodesDcZeroAndEobInBothModes) {
    const int W = 32, H = 16;
    std::vector<uint8_t> y(W * H, 128), c(W * H / 4, 128);
    struct Case {
        uint32_t huff;
        std::vector<uint8_t> dht;   // the frame's own DHT segment, empty for the standard ones
        std::vector<uint8_t> scan;  // from after SOS to EOI
    };
    std::vector<uint8_t> own = {0xFF, 0xC4, 0x00, 70 + 4};
    for (uint8_t id : {0x00, 0x01, 0x10, 0x11}) {
        own.push_back(id);
        own.push_back(1);
        own.insert(own.end(), 15, 0);
        own.push_back(0);  // category 0 / EOB
    }
    const Case cases[] = {
        // luma 00 + 1010 four times, chroma 00 + 00 twice: 32 bits an MCU
        {0, {}, {0x28, 0xA2, 0x8A, 0x00, 0x28, 0xA2, 0x8A, 0x00}},
        // 0 + 0 for each of the twelve blocks: 24 zero bits, nothing left to pad
        {1, own, {0x00, 0x00, 0x00}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.huff);
        jpegenc_param_t p = params(W, H, 75, 0);
        p.huff_mode = k.huff;
        std::vector<uint8_t> f = encode(p, y.data(), c.data(), c.data());
        ASSERT_GT(f.size(), 20u);
        const uint8_t sos[] = {0xFF, 0xDA};
        auto at = std::search(f.begin(), f.end(), std::begin(sos), std::end(sos));
        ASSERT_NE(at, f.end());
        EXPECT_EQ(std::vector<uint8_t>(at + 14, f.end() - 2), k.scan);
        EXPECT_EQ(f[f.size() - 2], 0xFF);
        EXPECT_EQ(f.back(), 0xD9);
        const uint8_t dht[] = {0xFF, 0xC4};
        auto d = std::search(f.begin(), f.end(), std::begin(dht), std::end(dht));
        ASSERT_NE(d, f.end());
        if (!k.dht.empty()) {
            EXPECT_EQ(std::vector<uint8_t>(d, d + k.dht.size()), k.dht);
            EXPECT_EQ(d + k.dht.size(), at);
        }
    }
}
