// The JPEG decoding wrapper over the program's decoder, and a pour service fed with "SFEP".
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/dsp/SiInternal.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/common_dec.h"
#include "app/dsp/test/DspTestSupport.h"

namespace dsptest {
namespace {

// Encodes a w x h buffer of pixels in the given libjpeg-turbo pixel format, at quality 95.
std::vector<uint8_t> compressPixels(const std::vector<uint8_t>& pixels, int w, int h,
                                    int pixelFormat, int sub) {
    tjhandle tj = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, pixels.data(), w, 0, h, pixelFormat, &jpeg, &size, sub, 95, 0);
    std::vector<uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

// A grey picture with a bright square, encoded by libjpeg-turbo (the test's oracle).
std::vector<uint8_t> makeJpeg(int w, int h, int sq0, int sq1, int sub = TJSAMP_420) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool in = x >= sq0 && x < sq1 && y >= sq0 && y < sq1;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = in ? 250 : 40;
            p[1] = in ? 250 : 60;
            p[2] = in ? 250 : 90;
        }
    return compressPixels(rgb, w, h, TJPF_RGB, sub);
}

class Common_Dec : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(COMMON_decInit(nullptr), 0); }
    void TearDown() override {
        if (m_h) COMMON_decDelete(m_h);
        COMMON_decDeInit();
    }
    void create(uint32_t layout, uint16_t maxW = 8192, uint16_t maxH = 8192, uint8_t pass = 0,
                uint16_t fixedSize = 0) {
        COMMON_DEC_CREATE_PARAM p{};
        p.passThrough = pass;
        p.fixedSize = fixedSize;
        p.maxWidth = maxW;
        p.maxHeight = maxH;
        p.layout = layout;
        ASSERT_EQ(COMMON_decCreate(&m_h, &p), 0);
    }
    // A request to decode jpeg into the whole of out, nothing else asked for.
    static COMMON_DEC_REQ requestFor(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& out) {
        COMMON_DEC_REQ r{};
        r.jpeg = jpeg.data();
        r.jpegLen = static_cast<uint32_t>(jpeg.size());
        r.out = out.data();
        r.outSize = static_cast<uint32_t>(out.size());
        return r;
    }
    // Decodes a 64 x 48 picture into out as even-sized NV12 (made with create(NV12)).
    void decodeNv12(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& out) {
        out.assign(64 * 48 * 3 / 2, 0);
        COMMON_DEC_REQ r = requestFor(jpeg, out);
        r.evenSize = 1;
        ASSERT_EQ(COMMON_decProcess(m_h, &r), 0);
        EXPECT_EQ(r.width, 64);
        EXPECT_EQ(r.height, 48);
        EXPECT_EQ(r.layoutCode, 3);
    }
    COMMON_DEC_HANDLE m_h = nullptr;
    LogRecorder m_log;
};

TEST_F(Common_Dec, decodesToTheRequestedLayoutAndSize) {
    struct Case {
        uint32_t layout;
        uint8_t code;
        uint16_t stride1, stride2;  // of the chroma
    } cases[] = {{COMMON_DEC_LAYOUT_NV12, 3, 64, 0},
                 {COMMON_DEC_LAYOUT_NV21, 4, 64, 0},
                 {COMMON_DEC_LAYOUT_I420, 1, 32, 32}};
    auto jpeg = makeJpeg(64, 48, 16, 32);
    for (const Case& c : cases) {
        create(c.layout);
        std::vector<uint8_t> out(64 * 48 * 3 / 2 + 1024);
        COMMON_DEC_REQ r = requestFor(jpeg, out);
        r.evenSize = 1;
        ASSERT_EQ(COMMON_decProcess(m_h, &r), 0) << c.layout;
        EXPECT_EQ(r.width, 64);
        EXPECT_EQ(r.height, 48);
        EXPECT_EQ(r.layoutCode, c.code);
        EXPECT_EQ(r.stride, 64);
        EXPECT_EQ(r.stride1, c.stride1) << c.layout;
        EXPECT_EQ(r.stride2, c.stride2) << c.layout;
        EXPECT_EQ(r.outSize, 64u * 48 * 3 / 2);
        EXPECT_GT(out[24 * 64 + 24], 230);  // inside the square
        EXPECT_LT(out[4 * 64 + 4], 80);
        uint8_t u = c.layout == COMMON_DEC_LAYOUT_I420
                        ? out[64 * 48 + 2 * 32 + 2]
                        : out[64 * 48 + 2 * 64 + 4 + (c.layout == COMMON_DEC_LAYOUT_NV21)];
        EXPECT_GT(u, 128 + 10) << c.layout;  // the blueish background has Cb above neutral
        uint8_t v = c.layout == COMMON_DEC_LAYOUT_I420
                        ? out[64 * 48 * 5 / 4 + 2 * 32 + 2]
                        : out[64 * 48 + 2 * 64 + 4 + (c.layout == COMMON_DEC_LAYOUT_NV12)];
        EXPECT_NEAR(v, 116, 6) << c.layout;  // and Cr below it
        COMMON_decDelete(m_h);
        m_h = nullptr;
    }
}

TEST_F(Common_Dec, sizesLimitsAndPassThrough) {
    create(COMMON_DEC_LAYOUT_NV12);
    auto jpeg = makeJpeg(1920, 1080, 100, 200);
    std::vector<uint8_t> out(1920 * 1088 * 3 / 2);
    COMMON_DEC_REQ r = requestFor(jpeg, out);
    ASSERT_EQ(COMMON_decProcess(m_h, &r), 0);
    EXPECT_EQ(r.height, 1072);  // multiples of 16 unless the even-size flag asks otherwise
    r.outSize = static_cast<uint32_t>(out.size());
    r.evenSize = 1;
    ASSERT_EQ(COMMON_decProcess(m_h, &r), 0);
    EXPECT_EQ(r.height, 1080);

    auto big = makeJpeg(3000, 3000, 0, 10);
    std::vector<uint8_t> bigOut(3008 * 3008 * 3 / 2);
    COMMON_DEC_REQ b{};
    b.jpeg = big.data();
    b.jpegLen = static_cast<uint32_t>(big.size());
    b.out = bigOut.data();
    b.outSize = static_cast<uint32_t>(bigOut.size());
    EXPECT_EQ(COMMON_decProcess(m_h, &b), -1);
    EXPECT_EQ(m_log.count("outputBuffer isn't enough!"), 1);
    // The 8 MiB decode buffer holds four planes of about two million pixels: 1920 x 1088 fits,
    // 2048 x 1088 does not, however large the output buffer.
    auto wide = makeJpeg(2048, 1080, 0, 10);
    b.jpeg = wide.data();
    b.jpegLen = static_cast<uint32_t>(wide.size());
    b.outSize = static_cast<uint32_t>(bigOut.size());
    EXPECT_EQ(COMMON_decProcess(m_h, &b), -1);
    EXPECT_EQ(m_log.count("outputBuffer isn't enough!"), 2);
    r.jpeg = nullptr;
    EXPECT_EQ(COMMON_decProcess(m_h, &r), -1);
    COMMON_decDelete(m_h);
    // A decoder made for at most 640 x 480 refuses a picture wider or higher than that (in
    // 16-pixel blocks), however small.
    create(COMMON_DEC_LAYOUT_NV12, 640, 480);
    for (auto size : {std::make_pair(656, 16), std::make_pair(16, 496)}) {
        auto odd = makeJpeg(size.first, size.second, 0, 10);
        b.jpeg = odd.data();
        b.jpegLen = static_cast<uint32_t>(odd.size());
        b.outSize = static_cast<uint32_t>(bigOut.size());
        m_log.clear();
        EXPECT_EQ(COMMON_decProcess(m_h, &b), -1) << size.first << "x" << size.second;
        EXPECT_EQ(m_log.count("lager than max"), 1) << size.first << "x" << size.second;
    }
    auto fits = makeJpeg(640, 480, 0, 10);
    b.jpeg = fits.data();
    b.jpegLen = static_cast<uint32_t>(fits.size());
    EXPECT_EQ(COMMON_decProcess(m_h, &b), 0);
    COMMON_decDelete(m_h);
    create(0, 0, 0, 1);
    r.jpeg = jpeg.data();
    std::memset(out.data(), 7, 16);
    EXPECT_EQ(COMMON_decProcess(m_h, &r), 0);
    EXPECT_EQ(out[0], 7);  // untouched
    COMMON_decDeInit();    // without the module, even a pass-through handle is refused
    EXPECT_EQ(COMMON_decProcess(m_h, &r), -1);
    EXPECT_EQ(m_log.count("common dec is not inited\n"), 1);
    ASSERT_EQ(COMMON_decInit(nullptr), 0);
    EXPECT_EQ(COMMON_decDelete(reinterpret_cast<COMMON_DEC_HANDLE>(out.data())), -1);
}

// Requests the wrapper refuses before decoding, each with its message: a decoded height beyond
// the maximal one (rounded up to whole blocks), an output buffer too small for a fixed output
// larger than the picture, an output type other than 0, a handle that is none of the wrapper's.
TEST_F(Common_Dec, refusalsBeforeTheDecode) {
    struct Case {
        const char* name;
        uint16_t maxW, maxH, fixedSize;
        uint8_t outType;
        int w, h;
        uint32_t outSize;
        const char* message;
    } cases[] = {
        {"height in blocks", 640, 488, 0, 0, 16, 481, 640 * 496 * 2, "lager than max"},
        {"fixed output", 136, 100, 1, 0, 64, 48, 128 * 96, "outputBuffer isn't enough!"},
        {"output type", 640, 480, 0, 1, 64, 48, 64 * 48 * 2, "unsupport outType 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COMMON_DEC_CREATE_PARAM p{};
        p.outType = c.outType;
        p.fixedSize = c.fixedSize;
        p.maxWidth = c.maxW;
        p.maxHeight = c.maxH;
        p.layout = COMMON_DEC_LAYOUT_NV12;
        COMMON_DEC_HANDLE h = nullptr;
        ASSERT_EQ(COMMON_decCreate(&h, &p), 0);
        auto jpeg = makeJpeg(c.w, c.h, 0, 8);
        std::vector<uint8_t> out(c.outSize + 64, 0x55);
        COMMON_DEC_REQ r = requestFor(jpeg, out);
        r.outSize = c.outSize;
        m_log.clear();
        EXPECT_EQ(COMMON_decProcess(h, &r), -1);
        EXPECT_EQ(m_log.count(c.message), 1) << c.message;
        EXPECT_EQ(out[c.outSize], 0x55);  // nothing written past the buffer given
        EXPECT_EQ(out[0], 0x55);
        COMMON_decDelete(h);
    }
    // Something that is no handle of the wrapper is refused before anything of it is read.
    std::vector<uint64_t> foreign(64, 0);
    auto jpeg = makeJpeg(64, 48, 0, 8);
    std::vector<uint8_t> out(64 * 48 * 2);
    COMMON_DEC_REQ r = requestFor(jpeg, out);
    m_log.clear();
    EXPECT_EQ(COMMON_decProcess(foreign.data(), &r), -1);
    EXPECT_EQ(m_log.count("hDec error!\n"), 1);
}

// A second initialisation keeps the first decode buffer: a smaller size asked later changes
// nothing, so a picture that fits the first buffer still decodes.
TEST_F(Common_Dec, theDecodeBufferIsAllocatedOnce) {
    COMMON_DEC_INIT_PARAM small{};
    small.bufSize = 64 * 1024;
    EXPECT_EQ(COMMON_decInit(&small), 0);
    create(COMMON_DEC_LAYOUT_NV12);
    auto jpeg = makeJpeg(640, 480, 0, 8);  // needs 4 x 640 x 480 bytes
    std::vector<uint8_t> out(640 * 480 * 3 / 2);
    COMMON_DEC_REQ r = requestFor(jpeg, out);
    EXPECT_EQ(COMMON_decProcess(m_h, &r), 0);
}

// With the fixed-size flag the output has the maximal size (each a multiple of 16) whatever the
// picture's; what lies beyond the decoded picture is black.
TEST_F(Common_Dec, aFixedOutputSizeIsKeptAndBlackBeyondThePicture) {
    struct Case {
        uint32_t layout;
        size_t u0, v0, step;  // first U and V sample of the chroma and the distance between two
    } cases[] = {{COMMON_DEC_LAYOUT_NV12, 0, 1, 2},
                 {COMMON_DEC_LAYOUT_NV21, 1, 0, 2},
                 {COMMON_DEC_LAYOUT_I420, 0, 64 * 48, 1}};
    auto jpeg = makeJpeg(64, 48, 16, 32);
    for (const Case& c : cases) {
        create(c.layout, 136, 100, 0, 1);  // an output of 128 x 96
        std::vector<uint8_t> out(128 * 96 * 3 / 2, 0x55);
        COMMON_DEC_REQ r = requestFor(jpeg, out);
        ASSERT_EQ(COMMON_decProcess(m_h, &r), 0) << c.layout;
        EXPECT_EQ(r.width, 128);
        EXPECT_EQ(r.height, 96);
        EXPECT_EQ(r.stride, 128);
        EXPECT_EQ(r.outSize, 128u * 96 * 3 / 2);
        EXPECT_GT(out[24 * 128 + 24], 230) << c.layout;  // the picture's square
        EXPECT_LT(out[4 * 128 + 4], 80) << c.layout;
        EXPECT_EQ(out[10 * 128 + 100], 0) << c.layout;  // right of the picture
        EXPECT_EQ(out[80 * 128 + 10], 0) << c.layout;   // below it
        EXPECT_EQ(out[48 * 128 + 10], 0) << c.layout;   // its first row below
        const uint8_t* chroma = out.data() + 128 * 96;
        size_t rowLen = c.layout == COMMON_DEC_LAYOUT_I420 ? 64 : 128;
        size_t inPic = 2 * rowLen + 2 * c.step, past = 40 * rowLen + 2 * c.step;  // rows 2, 40
        EXPECT_GT(chroma[inPic + c.u0], 128 + 10) << c.layout;  // the blueish background
        EXPECT_EQ(chroma[past + c.u0], 128) << c.layout;
        EXPECT_EQ(chroma[past + c.v0], 128) << c.layout;
        COMMON_decDelete(m_h);
        m_h = nullptr;
    }
}

// A CMYK picture (libjpeg-turbo stores it as YCCK) comes out as the YCbCr picture of the same
// colours: the ink values are taken as Adobe stores them (255 is no ink), the black plane scales
// the colour down. Luma and chroma are compared with the plain twin away from the square's edges.
std::vector<uint8_t> makeCmykJpeg(int w, int h, int sq0, int sq1, uint8_t black) {
    std::vector<uint8_t> cmyk(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool in = x >= sq0 && x < sq1 && y >= sq0 && y < sq1;
            uint8_t* p = &cmyk[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = in ? 250 : 40;
            p[1] = in ? 250 : 60;
            p[2] = in ? 250 : 90;
            p[3] = black;
        }
    return compressPixels(cmyk, w, h, TJPF_CMYK, TJSAMP_444);
}

TEST_F(Common_Dec, cmykAndGreyPicturesGiveTheLumaAndChromaOfTheirColours) {
    create(COMMON_DEC_LAYOUT_NV12);
    std::vector<uint8_t> plain, cmyk;
    decodeNv12(makeJpeg(64, 48, 16, 32, TJSAMP_444), plain);
    const struct {
        uint8_t black;
        double scale;  // of the colours, so of the luma and of the chroma's distance from 128
    } cases[] = {{255, 1.0}, {128, 128.0 / 255}};
    // Square, background, and the top row, which a pass past the picture's last row would spoil.
    const size_t luma[] = {24 * 64 + 24, 4 * 64 + 4, 40 * 64 + 56, 4, 60};
    const size_t chroma[] = {64 * 48 + 2 * 64 + 4,
                             64 * 48 + 2 * 64 + 5,  // U, V at (4, 4)
                             64 * 48 + 14 * 64 + 8,
                             64 * 48 + 14 * 64 + 9,  // (8, 28)
                             64 * 48 + 12 * 64 + 24,
                             64 * 48 + 12 * 64 + 25,  // the square
                             64 * 48 + 4,
                             64 * 48 + 5};  // the top row
    // A grey picture has no chroma of its own: it is delivered neutral.
    std::vector<uint8_t> grey;
    decodeNv12(makeJpeg(64, 48, 16, 32, TJSAMP_GRAY), grey);
    EXPECT_GT(grey[24 * 64 + 24], 230);
    for (size_t i : chroma) EXPECT_EQ(grey[i], 128) << i;
    for (const auto& c : cases) {
        decodeNv12(makeCmykJpeg(64, 48, 16, 32, c.black), cmyk);
        for (size_t i : luma)
            EXPECT_NEAR(cmyk[i], plain[i] * c.scale, 4) << int(c.black) << " " << i;
        for (size_t i : chroma)
            EXPECT_NEAR(cmyk[i], 128 + (plain[i] - 128) * c.scale, 4) << int(c.black) << " " << i;
    }
}

// A 4:4:4 picture of two colours (a square on a background), encoded by libjpeg-turbo.
std::vector<uint8_t> makeTwoColourJpeg(int w, int h, const uint8_t square[3],
                                       const uint8_t background[3]) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool in = x >= 16 && x < 32 && y >= 16 && y < 32;
            std::memcpy(&rgb[(static_cast<size_t>(y) * w + x) * 3], in ? square : background, 3);
        }
    return compressPixels(rgb, w, h, TJPF_RGB, TJSAMP_444);
}

// An RGB JPEG comes out as the YCbCr picture of the same colours. The RGB picture is made from a
// grey one by naming its three stored components R, G and B: a grey value g is stored as
// (g, 128, 128), so the RGB picture holds the colours (g, 128, 128), which its twin is encoded
// from.
TEST_F(Common_Dec, anRgbPictureGivesTheLumaAndChromaOfItsYcbcrTwin) {
    create(COMMON_DEC_LAYOUT_NV12);
    const uint8_t greySquare[3] = {220, 220, 220}, greyBack[3] = {30, 30, 30};
    std::vector<uint8_t> rgbJpeg = makeTwoColourJpeg(64, 48, greySquare, greyBack);
    size_t sof = 0;
    for (size_t i = 0; i + 1 < rgbJpeg.size() && sof == 0; ++i)
        if (rgbJpeg[i] == 0xFF && rgbJpeg[i + 1] == 0xC0) sof = i;
    ASSERT_NE(sof, 0u);
    ASSERT_EQ(rgbJpeg[sof + 9], 3);  // three components, each named by its first byte
    rgbJpeg[sof + 10] = 'R';
    rgbJpeg[sof + 13] = 'G';
    rgbJpeg[sof + 16] = 'B';
    size_t sos = 0;  // the scan names its components the same way
    for (size_t i = sof; i + 1 < rgbJpeg.size() && sos == 0; ++i)
        if (rgbJpeg[i] == 0xFF && rgbJpeg[i + 1] == 0xDA) sos = i;
    ASSERT_NE(sos, 0u);
    ASSERT_EQ(rgbJpeg[sos + 4], 3);
    rgbJpeg[sos + 5] = 'R';
    rgbJpeg[sos + 7] = 'G';
    rgbJpeg[sos + 9] = 'B';
    const uint8_t square[3] = {220, 128, 128}, back[3] = {30, 128, 128};
    std::vector<uint8_t> fromRgb, twin;
    decodeNv12(rgbJpeg, fromRgb);
    decodeNv12(makeTwoColourJpeg(64, 48, square, back), twin);
    // Luma at the square and the background, chroma (U, V) at both, away from the edges.
    for (size_t i : {size_t(24 * 64 + 24), size_t(4 * 64 + 4), size_t(40 * 64 + 56),
                     size_t(64 * 48 + 12 * 64 + 24), size_t(64 * 48 + 12 * 64 + 25),
                     size_t(64 * 48 + 2 * 64 + 4), size_t(64 * 48 + 2 * 64 + 5)})
        EXPECT_NEAR(fromRgb[i], twin[i], 3) << i;
    // Neither is the grey picture's own luma: the colours went through the conversion.
    EXPECT_NEAR(twin[24 * 64 + 24], 0.299 * 220 + 0.701 * 128, 3);
}

// A picture whose frame header gives no width or no height is refused, not decoded.
TEST_F(Common_Dec, aPictureWithoutWidthOrHeightIsRefused) {
    create(COMMON_DEC_LAYOUT_NV12);
    for (size_t field : {5u, 7u}) {  // the height, then the width, in the frame header
        auto jpeg = makeJpeg(64, 48, 16, 32);
        size_t sof = 0;
        for (size_t i = 0; i + 1 < jpeg.size() && sof == 0; ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) sof = i;
        ASSERT_NE(sof, 0u);
        jpeg[sof + field - 1] = 0;
        jpeg[sof + field] = 0;
        std::vector<uint8_t> out(64 * 48 * 3 / 2, 0x55);
        COMMON_DEC_REQ r = requestFor(jpeg, out);
        EXPECT_EQ(COMMON_decProcess(m_h, &r), -1) << field;
        EXPECT_EQ(out[0], 0x55) << field;
    }
}

class Dsp_Pour : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(m_root.path() + "/scenario/video.json", kSceneScenario);
        ZVOP_SCENE_reset();
        installPlugin(m_root.path());
        writeFile(m_root.path() + "/app/pd/sys_ai_pd_cfg", R"({"supWorkImgDec": 1})");
        writeFile(m_root.path() + "/app/pd/sys_ai_svc_cfg", R"({
          "dspRunCfg": [{"chnId": 0, "run": [{"sceneType": "videoAnalyseSceneNormal", "service": "Ivs", "cost": [1],
                                              "vigrp": "jpeg"}]}],
          "videoCfg": [{"tag": "jpeg", "video": {"mode": "pour", "media": "shm", "fps": 25}}]})");
        WkfBox row = testWorkflowRow();
        ANLS_wkfTableSet(1, &row);
        m_mem = ZVOP_SCENE_liveMemBlocks();
        ASSERT_EQ(DSP_start(), 0);
    }
    void TearDown() override {
        EXPECT_EQ(DSP_stop(), 0);
        ANLS_wkfTableSet(1, nullptr);
        EXPECT_EQ(ZVOP_SCENE_liveMemBlocks(), m_mem);
    }
    kv::test::ScopedCameraRoot m_root;
    LogRecorder m_log;
    int m_mem = 0;
};

TEST_F(Dsp_Pour, pouredPictureIsDecodedAndAnalysed) {
    AnalyserNode an;
    ASSERT_EQ(an.create(0, 0, 0), 0);
    auto jpeg = makeJpeg(640, 480, 96, 160);
    std::vector<uint8_t> body(sizeof(SI_SFEP_BODY));
    auto* b = reinterpret_cast<SI_SFEP_BODY*>(body.data());
    std::memcpy(b->picture, jpeg.data(), jpeg.size());
    b->picSize = static_cast<uint32_t>(jpeg.size());
    b->decMode = 1;
    ASSERT_EQ(an.execute(SI_TAG_SFEP, body.data(), static_cast<uint32_t>(body.size())), 0);
    ASSERT_TRUE(an.waitResults(1));
    BoxResult r = an.snapshot()[0];
    EXPECT_NEAR(r.box[0], 96, 2);
    EXPECT_NEAR(r.box[1], 96, 2);
    EXPECT_NEAR(r.box[2], 160, 2);
    EXPECT_NEAR(r.box[3], 160, 2);
    // Too large for the picture area: refused without touching the buffer.
    b->picSize = SI_SFEP_PIC_MAX + 1;
    EXPECT_EQ(an.execute(SI_TAG_SFEP, body.data(), static_cast<uint32_t>(body.size())), -1);
    EXPECT_EQ(m_log.count("imageSize(1048577) > 1048576, do not decode!!!\n"), 1);
    EXPECT_EQ(an.destroy(0, 0), 0);
}

// The pour source on its own: one buffer, so a second picture is refused until the first has
// been taken and released; pictures are numbered from 0 at each start; whatever the source still
// holds when it goes (a picture not yet taken) is freed with it.
TEST_F(Dsp_Pour, aPourSourceHoldsOnePictureAtATimeAndFreesWhatItHolds) {
    auto svc = std::make_unique<SI_SERVICE>();
    const SI_CHAN_OPT* op = SI_pourChanOpt();
    void* vsf = nullptr;
    ASSERT_EQ(op->OpCreate(svc.get(), &vsf), 0);
    svc->vsf = vsf;
    auto jpeg = makeJpeg(64, 48, 16, 32);
    std::vector<uint8_t> msg(sizeof(IVF_CMD_HDR) + sizeof(SI_SFEP_BODY));
    auto* cmd = reinterpret_cast<IVF_CMD_HDR*>(msg.data());
    cmd->tag = SI_TAG_SFEP;
    cmd->bodyLen = sizeof(SI_SFEP_BODY);
    auto* b = reinterpret_cast<SI_SFEP_BODY*>(cmd + 1);
    std::memcpy(b->picture, jpeg.data(), jpeg.size());
    b->picSize = static_cast<uint32_t>(jpeg.size());
    b->decMode = 1;
    auto pour = [&] {
        cmd->result = 7;
        int rc = SI_cmdSfepFunc(svc.get(), msg.data());
        EXPECT_EQ(cmd->result, rc);
        return rc;
    };
    ZVOP_YUV_FRAME f{};
    for (uint32_t seq = 0; seq < 2; ++seq) {
        ASSERT_EQ(pour(), 0) << seq;
        EXPECT_EQ(pour(), -1) << seq;  // the buffer holds the first picture
        ASSERT_EQ(op->OpGetData(vsf, &f), 0) << seq;
        EXPECT_EQ(f.frmSeq, seq);
        EXPECT_EQ(f.width, 64);
        EXPECT_EQ(f.height, 48);
        EXPECT_EQ(f.stride, 64);
        EXPECT_EQ(op->OpGetData(vsf, &f), -1) << seq;          // nothing more was poured
        EXPECT_EQ(op->OpReleaseData(vsf, seq + 5), 0) << seq;  // unknown: nothing happens
        EXPECT_EQ(pour(), -1) << seq;                          // still taken
        EXPECT_EQ(op->OpReleaseData(vsf, seq), 0) << seq;
    }
    EXPECT_EQ(m_log.count("get pYuvMemObj fail"), 4);
    // Decode mode 1 delivers multiples of 16, any other mode the even size of the picture.
    auto odd = makeJpeg(70, 50, 16, 32);
    std::memcpy(b->picture, odd.data(), odd.size());
    b->picSize = static_cast<uint32_t>(odd.size());
    const struct {
        uint32_t mode;
        uint16_t w, h;
    } modes[] = {{1, 64, 48}, {0, 70, 50}, {2, 70, 50}};
    for (const auto& m : modes) {
        b->decMode = m.mode;
        ASSERT_EQ(pour(), 0) << m.mode;
        ASSERT_EQ(op->OpGetData(vsf, &f), 0) << m.mode;
        EXPECT_EQ(f.width, m.w) << m.mode;
        EXPECT_EQ(f.height, m.h) << m.mode;
        EXPECT_EQ(op->OpReleaseData(vsf, f.frmSeq), 0);
    }
    // A picture the decoder refuses gives the buffer back: the next picture is decoded into it.
    const std::vector<uint8_t> picture(b->picture, b->picture + b->picSize);
    std::memset(b->picture, 0x5a, picture.size());
    EXPECT_EQ(pour(), -1);
    EXPECT_EQ(op->OpGetData(vsf, &f), -1);
    std::memcpy(b->picture, picture.data(), picture.size());
    ASSERT_EQ(pour(), 0);  // left waiting for the data thread
    EXPECT_EQ(op->OpDelete(vsf), 0);
    EXPECT_EQ(ZVOP_SCENE_liveMemBlocks(), m_mem);
}

}  // namespace
}  // namespace dsptest
