// The "JpegOperation" component through the registry: encode, text bands, combine, decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/jpeg/JpegOperation.h"
#include "app/jpeg/test/JpegTestUtil.h"
#include "platform/path/TestRoot.h"
#include "shared/base/Component.h"
#include "shared/base/LastError.h"
#include "shared/base/PacketManager.h"

using namespace JpegTest;
using namespace Zorvan;

namespace {

class JpegOperation_Component : public ::testing::Test {
protected:
    void SetUp() override {
        Memory::PacketManagerInternal::config(Memory::PacketManagerInternal::policySystem, nullptr,
                                              nullptr);
        Intelli::registerJpegOperation();
        m_op = Component::getComponentInstance<Intelli::IJpegOperation>(
            Component::ClassID::local, Component::ServerInfo::none);
        ASSERT_TRUE(m_op);
    }
    // A planar picture in the component's layout (W16 x H16 planes).
    static std::vector<uint8_t> picture(int w, int h, size_t extra = 0) {
        const size_t A = size_t((w + 15) & ~15) * ((h + 15) & ~15);
        std::vector<uint8_t> yuv(A * 3 / 2 + extra, 128);
        Picture g = naturalPicture(w, h, 1, 4);
        for (int y = 0; y < h; ++y)
            memcpy(&yuv[size_t(y) * ((w + 15) & ~15)], &g.pixels[size_t(y) * w], size_t(w));
        return yuv;
    }
    kv::test::ScopedCameraRoot
        m_root;  // text bands dump their band in the camera's working directory
    Component::TComPtr<Intelli::IJpegOperation> m_op;
};

TEST_F(JpegOperation_Component, registryVersionReservedAndSizes) {
    auto again = Component::getComponentInstance<Intelli::IJpegOperation>(
        Component::ClassID::local, Component::ServerInfo::none);
    EXPECT_EQ(again.get(), m_op.get());
    EXPECT_STREQ(m_op->getVersion().name, "CJpegOperation");
    Infra::setLastError(0);
    EXPECT_FALSE(m_op->reserved14());
    EXPECT_EQ(Infra::getLastError(), 0x10030010);
    EXPECT_TRUE(m_op->reserved15());
    EXPECT_TRUE(m_op->reserved16());
    unsigned size = 7;
    int layout = 0;
    EXPECT_TRUE(m_op->getYUVSize(&layout, 1920, 1080, &size));
    EXPECT_EQ(size, 3110400u);
    layout = 4;
    EXPECT_TRUE(m_op->getYUVSize(&layout, 1920, 1080, &size));
    EXPECT_EQ(size, 6220800u);
    layout = 6;
    EXPECT_FALSE(m_op->getYUVSize(&layout, 1920, 1080, &size));
    EXPECT_EQ(size, 6220800u);
    // every layout by its bytes per pixel: 4:2:0 and 4:2:2 pairs, then 4:4:4
    const unsigned sizes[6] = {153600, 153600, 204800, 204800, 307200, 307200};
    for (layout = -1; layout <= 6; ++layout) {
        SCOPED_TRACE(layout);
        size = 7;
        const bool known = layout >= 0 && layout <= 5;
        EXPECT_EQ(m_op->getYUVSize(&layout, 320, 320, &size), known);
        EXPECT_EQ(size, known ? sizes[layout] : 7u);
    }
}

TEST_F(JpegOperation_Component, packetEncodeParseAndDecodeRoundTrip) {
    const int W = 64, H = 40;
    std::vector<uint8_t> yuv = picture(W, H);
    // chroma of its own in each plane, so that a plane taken from elsewhere shows
    const size_t A = size_t(W) * 48;
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W / 2; ++x) {
            yuv[A + size_t(y) * 32 + x] = uint8_t(90 + 2 * x);
            yuv[A * 5 / 4 + size_t(y) * 32 + x] = uint8_t(170 - 3 * y);
        }
    Memory::CPacket pkt(yuv.size());
    ASSERT_TRUE(pkt.valid());
    pkt.setLength(0);  // a new packet counts its whole size as used
    ASSERT_EQ(pkt.putBuffer(yuv.data(), yuv.size()), yuv.size());
    ASSERT_TRUE(m_op->encodeYUV(pkt, W, H, 90, nullptr));
    std::vector<uint8_t> jpeg(pkt.getBuffer(), pkt.getBuffer() + pkt.getLength());
    ASSERT_GT(jpeg.size(), 100u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    int w = 0, h = 0;
    Intelli::JpegOutPara para{};
    EXPECT_TRUE(m_op->parserJpeg(pkt, &w, &h, &para));
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    EXPECT_EQ(para.csp, -1);
    EXPECT_EQ(para.profile, -1);

    Memory::CPacket out(8, 16);  // too small: replaced, extra data kept
    ASSERT_TRUE(out.valid());
    memset(out.getExtraData(), 0x42, 16);
    Memory::CPacket* jp = &pkt;
    Memory::CPacket* yp = &out;
    ASSERT_TRUE(m_op->decodeAutoSize(&jp, &yp));
    ASSERT_GE(out.getSize(), size_t(64 * 48 * 3 / 2));
    EXPECT_EQ(out.getExtraData()[15], 0x42);
    EXPECT_GT(psnr(out.getBuffer(), yuv.data(), size_t(W) * H), 35.0);
    EXPECT_GT(psnr(out.getBuffer() + A, yuv.data() + A, size_t(W / 2) * (H / 2)), 35.0);
    EXPECT_GT(psnr(out.getBuffer() + A * 5 / 4, yuv.data() + A * 5 / 4, size_t(W / 2) * (H / 2)),
              35.0);
    // rows below the height are black after decoding
    EXPECT_EQ(out.getBuffer()[size_t(W) * 44], 0);
    EXPECT_EQ(out.getBuffer()[size_t(W) * 48 + 32 * 22], 128);

    Memory::CPacket invalid;
    EXPECT_FALSE(m_op->encodeYUV(invalid, W, H, 90, nullptr));
    EXPECT_FALSE(m_op->decode(invalid, W, H, out));
    // a size of no picture is no picture decoded
    EXPECT_FALSE(m_op->decode(pkt, 0, H, out));
    EXPECT_FALSE(m_op->decode(pkt, W, 0, out));
}

TEST_F(JpegOperation_Component, filesWithTextBandsAndCombining) {
    TempDir dir;
    const int W = 64, H = 48;
    Json::Value cfg;
    cfg["OSDBlackRegion"]["OSDPosition"] = "BOTTOM";
    cfg["OSDBlackRegion"]["BackColor"] = Json::arrayValue;
    cfg["OSDWholeAttr"]["FontColor"][0] = 255;
    cfg["OSDWholeAttr"]["FontColor"][1] = 255;
    cfg["OSDWholeAttr"]["FontColor"][2] = 255;
    cfg["OSDWholeAttr"]["FontColor"][3] = 0;
    for (const char* position : {"TOP", "BOTTOM"}) {
        cfg["OSDBlackRegion"]["OSDPosition"] = position;
        std::vector<uint8_t> yuv = picture(W, H, size_t(W) * 32 * 3 / 2);
        const std::string path = dir.path(std::string(position) + ".jpg");
        ASSERT_TRUE(m_op->encodeYUV(yuv.data(), W, H, path.c_str(), 90, "AB 12", 32, 32, cfg));
        Planes d;
        ASSERT_TRUE(turboDecodePlanes(readFile(path), d));
        EXPECT_EQ(d.width, W);
        EXPECT_EQ(d.height, H + 32);
        const int bandTop = std::string(position) == "TOP" ? 0 : H;
        int bright = 0;
        for (int y = bandTop; y < bandTop + 32; ++y)
            for (int x = 0; x < W; ++x) bright += d.data[0][size_t(y) * W + x] > 150;
        EXPECT_GT(bright, 30) << position;
    }
    // a file that takes no byte (a full card) is no picture written
    {
        std::vector<uint8_t> full = picture(W, H);
        EXPECT_FALSE(m_op->encodeYUV(full.data(), W, H, "/dev/full", 80, nullptr, 0, 16, cfg));
    }
    // a font size of 0 is refused, in memory and for a file
    std::vector<uint8_t> yuv = picture(W, H, size_t(W) * 32 * 3 / 2);
    EXPECT_FALSE(m_op->appendOSD(yuv.data(), W, H, "x", 32, 0, cfg));
    EXPECT_FALSE(
        m_op->encodeYUV(yuv.data(), W, H, dir.path("zero.jpg").c_str(), 90, "x", 32, 0, cfg));
    // in memory, on top: the picture moves down by the band
    cfg["OSDBlackRegion"]["OSDPosition"] = "top";
    std::vector<uint8_t> before = yuv;
    ASSERT_TRUE(m_op->appendOSD(yuv.data(), W, H, "x", 32, 32, cfg));
    EXPECT_EQ(0, memcmp(&yuv[size_t(W) * 32], before.data(), size_t(W) * H));

    // combine two files side by side, and a band added to a file
    std::vector<uint8_t> a = picture(W, H), b = picture(W, H);
    const std::string pa = dir.path("a.jpg"), pb = dir.path("b.jpg"), po = dir.path("o.jpg"),
                      pt = dir.path("t.jpg");
    ASSERT_TRUE(m_op->encodeYUV(a.data(), W, H, pa.c_str(), 80, nullptr, 0, 16, cfg));
    ASSERT_TRUE(m_op->encodeYUV(b.data(), W, H, pb.c_str(), 80, nullptr, 0, 16, cfg));
    std::string args[] = {"combine", "0", "64", "48", "64", "48", pa, pb, po};
    char* argv[9];
    for (int i = 0; i < 9; ++i) argv[i] = &args[i][0];
    EXPECT_FALSE(m_op->combine(8, argv));
    ASSERT_TRUE(m_op->combine(9, argv));
    Planes c;
    ASSERT_TRUE(turboDecodePlanes(readFile(po), c));
    EXPECT_EQ(c.width, 128);
    EXPECT_EQ(c.height, 48);
    args[1] = "6";  // four pictures need more arguments than given
    argv[1] = &args[1][0];
    EXPECT_FALSE(m_op->combine(9, argv));
    ASSERT_TRUE(m_op->appendOSD("TEXT", W, H, pa.c_str(), pt.c_str(), 32, 1));
    Planes t;
    ASSERT_TRUE(turboDecodePlanes(readFile(pt), t));
    EXPECT_EQ(t.height, H + 32);
    EXPECT_FALSE(m_op->appendOSD("TEXT", W, H, dir.path("missing.jpg").c_str(), pt.c_str(), 32, 1));

    // decode from a file; a broken file leaves the picture black
    std::vector<uint8_t> back(size_t(W) * H * 3 / 2, 7);
    ASSERT_TRUE(m_op->decode(pa.c_str(), W, H, back.data()));
    EXPECT_GT(psnr(back.data(), a.data(), size_t(W) * H), 30.0);
    std::fill(back.begin(), back.end(), uint8_t(7));
    writeFile(dir.path("bad.jpg"), {0xFF, 0xD8, 0xFF, 0x00, 0x12});
    ASSERT_TRUE(m_op->decode(dir.path("bad.jpg").c_str(), W, H, back.data()));
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[size_t(W) * H], 128);
    EXPECT_EQ(back[size_t(W) * H * 5 / 4 + 7], 128);  // the second chroma plane as well
    EXPECT_FALSE(m_op->decode(dir.path("missing.jpg").c_str(), W, H, back.data()));
}

// Failures leave what they would have written as it was: a combine whose third input is missing
// writes no output, a band added to a file that is no JPEG writes no file, and a packet too
// small for its picture, or whose JPEG would be no smaller than the picture, keeps its bytes.
TEST_F(JpegOperation_Component, failuresLeaveTheirTargetsAsTheyWere) {
    TempDir dir;
    const int W = 64, H = 48;
    Json::Value cfg;
    std::vector<uint8_t> a = picture(W, H);
    const std::string pa = dir.path("a.jpg"), po = dir.path("o.jpg");
    ASSERT_TRUE(m_op->encodeYUV(a.data(), W, H, pa.c_str(), 80, nullptr, 0, 16, cfg));
    std::string args[] = {
        "combine", "2", "64", "48", "64", "48", "64", "48", pa, pa, dir.path("missing.jpg"), po};
    char* argv[12];
    for (int i = 0; i < 12; ++i) argv[i] = &args[i][0];
    auto exists = [](const std::string& path) {
        FILE* f = fopen(path.c_str(), "rb");
        if (f) fclose(f);
        return f != nullptr;
    };
    EXPECT_FALSE(m_op->combine(12, argv));
    EXPECT_FALSE(exists(po));
    args[10] = pa;
    ASSERT_TRUE(m_op->combine(12, argv));  // the premise: with all three it is written
    EXPECT_FALSE(readFile(po).empty());

    const std::string bad = dir.path("bad.jpg"), banded = dir.path("banded.jpg");
    writeFile(bad, {'n', 'o', ' ', 'j', 'p', 'e', 'g'});
    EXPECT_FALSE(m_op->appendOSD("TEXT", W, H, bad.c_str(), banded.c_str(), 32, 1));
    EXPECT_FALSE(exists(banded));

    for (int w : {W, 16}) {
        SCOPED_TRACE(w);
        const int h = w == W ? H : 16;
        std::vector<uint8_t> yuv = picture(w, h);
        if (w == 16)  // noise at quality 100: the JPEG is larger than the picture
            for (size_t i = 0; i < yuv.size(); ++i) yuv[i] = uint8_t(i * 151 + (i >> 3) * 77);
        const size_t size = w == W ? yuv.size() / 2 : yuv.size();  // W: luma and no chroma
        Memory::CPacket pkt(size);
        ASSERT_TRUE(pkt.valid());
        pkt.setLength(0);
        ASSERT_EQ(pkt.putBuffer(yuv.data(), size), size);
        EXPECT_FALSE(m_op->encodeYUV(pkt, w, h, 100, nullptr));
        ASSERT_EQ(pkt.getLength(), size);
        EXPECT_EQ(0, memcmp(pkt.getBuffer(), yuv.data(), size));
    }
}

// Every layout of combine: the output size follows the mode and the sizes on the command line.
// Heights of 40 leave 8 lines in the last MCU row, which the stacked layouts' 8 added lines fit.
TEST_F(JpegOperation_Component, combineLayoutsGiveTheirOutputSize) {
    struct Case {
        int mode;
        std::vector<std::pair<int, int>> sizes;
        int outWidth, outHeight;
    };
    const Case cases[] = {
        {0, {{64, 40}, {64, 40}}, 128, 40},
        {1, {{64, 40}, {64, 40}}, 64, 88},
        {2, {{32, 40}, {32, 40}, {32, 40}}, 96, 40},
        {3, {{64, 40}, {64, 40}, {64, 40}}, 64, 136},
        {4, {{64, 40}, {32, 40}, {32, 40}}, 64, 88},
        {5, {{32, 40}, {32, 40}, {64, 40}}, 64, 88},
        {6, {{32, 40}, {32, 40}, {32, 40}, {32, 40}}, 64, 88},
        {6, {{32, 40}, {32, 40}, {32, 24}, {32, 40}}, 64, 72},
    };
    Json::Value cfg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        std::vector<std::string> args = {"combine", std::to_string(c.mode)};
        for (const auto& wh : c.sizes) {
            args.push_back(std::to_string(wh.first));
            args.push_back(std::to_string(wh.second));
        }
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const std::string path = dir.path("in" + std::to_string(i) + ".jpg");
            std::vector<uint8_t> yuv = picture(c.sizes[i].first, c.sizes[i].second);
            ASSERT_TRUE(m_op->encodeYUV(yuv.data(), c.sizes[i].first, c.sizes[i].second,
                                        path.c_str(), 80, nullptr, 0, 16, cfg));
            args.push_back(path);
        }
        args.push_back(dir.path("out.jpg"));
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(&a[0]);
        ASSERT_TRUE(m_op->combine(int(argv.size()), argv.data()));
        Planes d;
        ASSERT_TRUE(turboDecodePlanes(readFile(dir.path("out.jpg")), d));
        EXPECT_EQ(d.width, c.outWidth);
        EXPECT_EQ(d.height, c.outHeight);
    }

    // a missing third input fails the call and writes no output
    TempDir dir;
    std::vector<uint8_t> yuv = picture(32, 40);
    const std::string p0 = dir.path("a.jpg"), p1 = dir.path("b.jpg"), out = dir.path("o.jpg");
    ASSERT_TRUE(m_op->encodeYUV(yuv.data(), 32, 40, p0.c_str(), 80, nullptr, 0, 16, cfg));
    ASSERT_TRUE(m_op->encodeYUV(yuv.data(), 32, 40, p1.c_str(), 80, nullptr, 0, 16, cfg));
    std::string args[] = {
        "combine", "2", "32", "40", "32", "40", "32", "40", p0, p1, dir.path("missing.jpg"), out};
    char* argv[12];
    for (int i = 0; i < 12; ++i) argv[i] = &args[i][0];
    EXPECT_FALSE(m_op->combine(12, argv));
    EXPECT_TRUE(readFile(out).empty());
}

// Every plane lands where the layout puts it: the chroma planes of a picture that takes a band in
// memory, the chroma of a picture encoded to a file, the text of a band added to a file (white
// on black) and the combined picture at the output name that follows the inputs.
TEST_F(JpegOperation_Component, planesAndFilesLandWhereTheLayoutSays) {
    const int W = 64, H = 48, font = 32;
    const size_t A = size_t(W) * H, Q = A / 4, B = size_t(W) * font, C = B / 4;
    auto coloured = [&](size_t extra) {
        std::vector<uint8_t> yuv = picture(W, H, extra);
        std::fill(yuv.begin() + A, yuv.begin() + A + Q, uint8_t(90));
        std::fill(yuv.begin() + A + Q, yuv.begin() + A + 2 * Q, uint8_t(170));
        return yuv;
    };
    auto all = [](const uint8_t* p, size_t n, uint8_t v) {
        return std::all_of(p, p + n, [v](uint8_t b) { return b == v; });
    };
    for (const char* position : {"TOP", "BOTTOM"}) {
        SCOPED_TRACE(position);
        Json::Value cfg;
        cfg["OSDBlackRegion"]["OSDPosition"] = position;
        cfg["OSDWholeAttr"]["FontColor"] = Json::arrayValue;
        std::vector<uint8_t> yuv = coloured(B * 3 / 2);
        ASSERT_TRUE(m_op->appendOSD(yuv.data(), W, H, "A", font, font, cfg));
        // the taller picture: Cb at A + B, Cr at (A + B) * 5 / 4, the band's chroma first on top
        const size_t band = std::string(position) == "TOP" ? C : 0;
        EXPECT_TRUE(all(&yuv[A + B + band], Q, 90));
        EXPECT_TRUE(all(&yuv[A + B + Q + C + band], Q, 170));
    }

    {
        // a band lower than one line of text is no band: the picture stays as it was
        Json::Value cfg;
        std::vector<uint8_t> yuv = coloured(B * 3 / 2);
        const std::vector<uint8_t> before = yuv;
        EXPECT_TRUE(m_op->appendOSD(yuv.data(), W, H, "A", font / 2, font, cfg));
        EXPECT_EQ(before, yuv);
    }
    TempDir dir;
    Json::Value grey;
    grey["OSDBlackRegion"]["OSDPosition"] = "TOP";
    for (int i = 0; i < 4; ++i) grey["OSDBlackRegion"]["BackColor"][i] = 128;
    for (int i = 0; i < 4; ++i) grey["OSDWholeAttr"]["FontColor"][i] = 255;
    {
        // to a file the band stays black whatever the back colour
        std::vector<uint8_t> yuv = coloured(B * 3 / 2);
        const std::string path = dir.path("grey.jpg");
        ASSERT_TRUE(m_op->encodeYUV(yuv.data(), W, H, path.c_str(), 95, "A", font, font, grey));
        Planes d;
        ASSERT_TRUE(turboDecodePlanes(readFile(path), d));
        ASSERT_EQ(d.height, H + font);
        EXPECT_LT(d.data[0][size_t(W) * 8 + W - 2], 20);
    }
    // without text the chroma planes are read from A and A * 5 / 4
    std::vector<uint8_t> yuv = coloured(0);
    const std::string plain = dir.path("plain.jpg");
    ASSERT_TRUE(m_op->encodeYUV(yuv.data(), W, H, plain.c_str(), 95, nullptr, 0, 16, grey));
    Planes d;
    ASSERT_TRUE(turboDecodePlanes(readFile(plain), d));
    ASSERT_EQ(d.count, 3);
    EXPECT_NEAR(d.data[1][size_t(d.w[1]) * 5 + 5], 90, 3);
    EXPECT_NEAR(d.data[2][size_t(d.w[2]) * 5 + 5], 170, 3);

    const std::string banded = dir.path("banded.jpg");
    ASSERT_TRUE(m_op->appendOSD("HH", W, H, plain.c_str(), banded.c_str(), 32, 1));
    Planes t;
    ASSERT_TRUE(turboDecodePlanes(readFile(banded), t));
    ASSERT_EQ(t.height, H + 32);
    EXPECT_GT(*std::max_element(t.data[0].begin(), t.data[0].begin() + W * 32), 200);
    EXPECT_LT(t.data[0][size_t(W) * 16 + W - 2], 20);

    // an argument after the output name is not the output
    const std::string out = dir.path("o.jpg"), extra = dir.path("extra.jpg");
    std::string args[] = {"combine", "0", "64", "48", "64", "48", plain, plain, out, extra};
    char* argv[10];
    for (int i = 0; i < 10; ++i) argv[i] = &args[i][0];
    ASSERT_TRUE(m_op->combine(10, argv));
    ASSERT_TRUE(turboDecodePlanes(readFile(out), d));
    EXPECT_EQ(d.width, 128);
    EXPECT_TRUE(readFile(extra).empty());
}

// The overlay configuration is used only when both objects and their tested members are there;
// the band's position and background follow it, and text bands drawn in memory leave the
// picture whole above or below the band.
TEST_F(JpegOperation_Component, overlayConfigurationPlacesAndColoursTheBand) {
    const int W = 64, H = 48, font = 32;
    auto config = [](const char* position, int back, bool whole) {
        Json::Value cfg;
        cfg["OSDBlackRegion"]["OSDPosition"] = position;
        if (back >= 0)
            for (int i = 0; i < 4; ++i) cfg["OSDBlackRegion"]["BackColor"][i] = back;
        if (whole)
            for (int i = 0; i < 4; ++i) cfg["OSDWholeAttr"]["FontColor"][i] = 255;
        return cfg;
    };
    Json::Value mixed = config("BOTTOM", 128, true);
    mixed["OSDBlackRegion"]["BackColor"][2] = 255;
    // the fourth back colour element is read and not used
    Json::Value whiteOpaque = config("BOTTOM", 255, true);
    whiteOpaque["OSDBlackRegion"]["BackColor"][3] = 0;
    // an attribute object without its font colour, or a region without its position, leaves the
    // whole configuration unused
    Json::Value noFont = config("BOTTOM", 128, false);
    noFont["OSDWholeAttr"]["FontSize"] = 32;
    Json::Value noPosition = config("BOTTOM", 255, true);
    noPosition["OSDBlackRegion"].removeMember("OSDPosition");
    struct Case {
        const char* name;
        Json::Value cfg;
        bool top;
        uint8_t background;
    };
    const Case cases[] = {
        {"no whole attributes", config("BOTTOM", 128, false), true, 0},
        {"lower-case bottom, grey", config("bottom", 128, true), true, 128},
        {"bottom, white", config("BOTTOM", 255, true), false, 255},
        {"bottom, no back colour", config("BOTTOM", -1, true), false, 0},
        {"bottom, mixed back colour", mixed, false, 0},
        {"bottom, white with a fourth element 0", whiteOpaque, false, 255},
        {"attributes without a font colour", noFont, true, 0},
        {"region without a position", noPosition, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> yuv = picture(W, H, size_t(W) * font * 3 / 2);
        const std::vector<uint8_t> before = yuv;
        ASSERT_TRUE(m_op->appendOSD(yuv.data(), W, H, "A", font, font, c.cfg));
        const size_t pictureAt = c.top ? size_t(W) * font : 0;
        const size_t bandAt = c.top ? 0 : size_t(W) * H;
        EXPECT_EQ(0, memcmp(&yuv[pictureAt], before.data(), size_t(W) * H));
        EXPECT_EQ(yuv[bandAt + W - 1], c.background);  // right of the text
    }
    // the font colour is 0xRRGGBB: red, green and blue text take their own (studio-range) luma
    const struct {
        int r, g, b;
        int luma;
    } colours[] = {{255, 0, 0, 81}, {0, 255, 0, 144}, {0, 0, 255, 40}};
    for (const auto& k : colours) {
        SCOPED_TRACE(k.luma);
        Json::Value cfg = config("TOP", 0, true);
        cfg["OSDWholeAttr"]["FontColor"][0] = k.r;
        cfg["OSDWholeAttr"]["FontColor"][1] = k.g;
        cfg["OSDWholeAttr"]["FontColor"][2] = k.b;
        std::vector<uint8_t> yuv = picture(W, H, size_t(W) * font * 3 / 2);
        ASSERT_TRUE(m_op->appendOSD(yuv.data(), W, H, "H", font, font, cfg));
        const uint8_t brightest = *std::max_element(yuv.begin(), yuv.begin() + W * font);
        EXPECT_NEAR(brightest, k.luma, 2);
    }
    // a short colour list reads its missing elements as 0: the white of the unused
    // configuration is no fallback for them
    const struct {
        const char* font;
        int luma;
    } shortLists[] = {{"[255]", 81}, {"[0, 255]", 144}};
    for (const auto& k : shortLists) {
        SCOPED_TRACE(k.font);
        Json::Value cfg = config("TOP", 0, false);
        ASSERT_TRUE(Json::Reader().parse(k.font, cfg["OSDWholeAttr"]["FontColor"]));
        std::vector<uint8_t> yuv = picture(W, H, size_t(W) * font * 3 / 2);
        ASSERT_TRUE(m_op->appendOSD(yuv.data(), W, H, "H", font, font, cfg));
        const uint8_t brightest = *std::max_element(yuv.begin(), yuv.begin() + W * font);
        EXPECT_NEAR(brightest, k.luma, 2);
    }
}

// Font colour elements are cut to their low 8 bits, in memory and for a file (where they are read
// as signed numbers first): -1 is 255, 511 is 255, 256 is 0. An element that is not there is 0.
TEST_F(JpegOperation_Component, fontColourElementsAreCutToEightBits) {
    const int W = 64, H = 48, font = 32;
    const struct {
        const char* colour;
        int luma;  // of the text, studio range
    } cases[] = {{"[-1, 0, 0, 0]", 81},
                 {"[511, 0, 0, 0]", 81},
                 {"[256, 255, 0, 0]", 144},
                 {"[0, 0, -1, 0]", 40},
                 // a colour that is no list reads as black text, never as a failure
                 {R"({"0": 255, "1": 255, "2": 255})", 16}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        Json::Value cfg;
        cfg["OSDBlackRegion"]["OSDPosition"] = "TOP";
        ASSERT_TRUE(Json::Reader().parse(c.colour, cfg["OSDWholeAttr"]["FontColor"]));
        std::vector<uint8_t> yuv = picture(W, H, size_t(W) * font * 3 / 2);
        ASSERT_TRUE(m_op->appendOSD(yuv.data(), W, H, "H", font, font, cfg));
        EXPECT_NEAR(*std::max_element(yuv.begin(), yuv.begin() + W * font), c.luma, 2);

        yuv = picture(W, H, size_t(W) * font * 3 / 2);
        const std::string path = dir.path("colour.jpg");
        ASSERT_TRUE(m_op->encodeYUV(yuv.data(), W, H, path.c_str(), 100, "H", font, font, cfg));
        Planes d;
        ASSERT_TRUE(turboDecodePlanes(readFile(path), d));
        ASSERT_EQ(d.height, H + font);
        EXPECT_NEAR(*std::max_element(d.data[0].begin(), d.data[0].begin() + W * font), c.luma, 12);
    }
}

// A height that is not a multiple of 16 leaves the rows below it black, also where the JPEG
// itself holds them: the caller's height is the picture's.
TEST_F(JpegOperation_Component, rowsBelowTheHeightAreBlackAfterDecoding) {
    TempDir dir;
    const int W = 64, H = 48;
    std::vector<uint8_t> bright(size_t(W) * H * 3 / 2, 200);
    const std::string jpg = dir.path("bright.jpg");
    Json::Value cfg;
    ASSERT_TRUE(m_op->encodeYUV(bright.data(), W, H, jpg.c_str(), 90, nullptr, 0, 16, cfg));
    for (int h : {40, 36}) {
        SCOPED_TRACE(h);
        std::vector<uint8_t> yuv(size_t(W) * H * 3 / 2, 7);
        ASSERT_TRUE(m_op->decode(jpg.c_str(), W, h, yuv.data()));
        const size_t A = size_t(W) * H;
        EXPECT_GT(yuv[size_t(W) * (h - 1)], 150);  // the last row of the picture
        EXPECT_EQ(yuv[size_t(W) * h], 0);
        EXPECT_EQ(yuv[A - 1], 0);
        EXPECT_EQ(yuv[A + size_t(W / 2) * (h / 2)], 128);
        EXPECT_EQ(yuv[A * 5 / 4 + size_t(W / 2) * (H / 2) - 1], 128);
    }
}

}  // namespace
